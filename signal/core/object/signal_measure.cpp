// Channel measures over a frame range and the two reductions the waveform renderer draws a pixel
// column from. Entries wholly inside the range are answered from their cached statistics; only
// the partly covered entries at the ends touch samples.
#include "signal_internal.h"

#include <cfloat>
#include <cmath>
#include <limits>

using namespace zavo::signal;

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr int64_t kExactDisplayLimit = 256;

_AUDIOBLOCKSLIST* listOf(_AUDIOSIGNAL* s, int c) {
    return s && c >= 0 && c < s->format.numChannels && c < AUDIOSIGNAL_MAX_CHANNELS ? s->channelBlocks[c]
                                                                                    : nullptr;
}

// Cached extremes of an entry through its transform; a negative gain swaps them.
void entryExtremes(const _AUDIOBLOCKSLISTENTRY* e, float& mn, float& mx) {
    const float a = e->gain * e->minValue + e->bias, b = e->gain * e->maxValue + e->bias;
    mn = e->gain >= 0.0f ? a : b;
    mx = e->gain >= 0.0f ? b : a;
}

double entrySum(const _AUDIOBLOCKSLISTENTRY* e) {
    return double(e->gain) * e->sum + double(e->bias) * double(e->length);
}

double entrySum2(const _AUDIOBLOCKSLISTENTRY* e) {
    const double g = e->gain, b = e->bias;
    return 2.0 * g * b * e->sum + g * g * e->sum2 + double(e->length) * b * b;
}

// A part of the range inside one entry.
struct Part {
    const _AUDIOBLOCKSLISTENTRY* entry;
    int64_t frame; // first frame of the part
    int64_t from;  // first sample inside the block
    int64_t count;
    bool whole;
};

// Walks [start, start + count) entry by entry with the pointer p, which ends on the range's end.
template <class Visit> void walkRange(_AUDIOPOINTER& p, int64_t count, Visit visit) {
    int64_t left = count;
    if (p.entry && p.entryOffset < 0) {
        const int64_t skip = std::min(left, -p.entryOffset);
        left -= skip;
        AUDIOBLOCKSLIST_OffsetAudioPointer(&p, skip);
    }
    AUDIOBLOCKSLIST_OffsetAudioPointer(&p, 0);
    while (left > 0 && p.entry) {
        const _AUDIOBLOCKSLISTENTRY* e = p.entry;
        const int64_t n = std::min(left, e->length - p.entryOffset);
        if (n <= 0) break;
        visit(Part{e, p.entryPosition + p.entryOffset, e->offset + p.entryOffset, n,
                   p.entryOffset == 0 && n == e->length});
        left -= n;
        AUDIOBLOCKSLIST_OffsetAudioPointer(&p, n);
    }
}

// Puts a renderer's pointer on frame start, walking forward from where it stands when it can.
bool placePointer(_AUDIOBLOCKSLIST* list, _AUDIOPOINTER* pointer, int64_t start) {
    if (pointer->entry && pointer->list == list) {
        const int64_t delta = start - (pointer->entryPosition + pointer->entryOffset);
        if (delta >= 0) return AUDIOBLOCKSLIST_OffsetAudioPointer(pointer, delta);
    }
    return AUDIOBLOCKSLIST_InitAudioPointer(list, pointer, start) != nullptr;
}

// Frames of [start, start + count) that lie in the signal.
int64_t cutCount(const _AUDIOSIGNAL* s, int64_t start, int64_t count) {
    return std::max<int64_t>(0, std::min(count, s->numFrames - start));
}

double sumOf(_AUDIOSIGNAL* s, int channel, int64_t start, int64_t count, bool squares) {
    _AUDIOBLOCKSLIST* list = listOf(s, channel);
    count = s ? cutCount(s, start, count) : 0;
    _AUDIOPOINTER p;
    if (!list || count <= 0 || !AUDIOBLOCKSLIST_InitAudioPointer(list, &p, start)) return 0.0;
    double total = 0.0;
    walkRange(p, count, [&](const Part& part) {
        const _AUDIOBLOCKSLISTENTRY* e = part.entry;
        if (part.whole)
            total += squares ? entrySum2(e) : entrySum(e);
        else
            total += squares ? AUDIOBLOCKS_GetSum2Ex(e->block, part.from, part.count, e->gain, e->bias)
                             : AUDIOBLOCKS_GetSumEx(e->block, part.from, part.count, e->gain, e->bias);
    });
    return total;
}

// Largest magnitude of a channel's extremes; false when they cannot be read.
bool channelPeak(_AUDIOSIGNAL* s, int channel, int64_t start, int64_t count, double& peak) {
    float mn = 0.0f, mx = 0.0f;
    if (!AUDIOSIGNAL_GetChannelMinMaxEx(s, channel, start, count, &mn, &mx, nullptr, nullptr)) return false;
    peak = std::max(std::fabs(double(mn)), std::fabs(double(mx)));
    return true;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_GetChannelMinMaxEx(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count,
                                            float* min, float* max, uint64_t* minPosition,
                                            uint64_t* maxPosition) {
    _AUDIOBLOCKSLIST* list = listOf(signal, channel);
    if (!list || !min || !max) return 0;
    if (count <= 0) {
        *min = *max = 0.0f;
        return 1;
    }
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    Part minPart{}, maxPart{};
    bool haveMin = false, haveMax = false;
    _AUDIOPOINTER p;
    if (AUDIOBLOCKSLIST_InitAudioPointer(list, &p, start)) {
        walkRange(p, count, [&](const Part& part) {
            const _AUDIOBLOCKSLISTENTRY* e = part.entry;
            float mn, mx;
            if (part.whole) {
                entryExtremes(e, mn, mx);
            } else {
                mn = std::numeric_limits<float>::infinity();
                mx = -std::numeric_limits<float>::infinity();
                AUDIOBLOCKS_GetMinMaxEx(e->block, part.from, part.count, &mn, &mx, e->gain, e->bias);
            }
            if (mx > hi) {
                hi = mx;
                maxPart = part;
                haveMax = true;
            }
            if (mn < lo) {
                lo = mn;
                minPart = part;
                haveMin = true;
            }
        });
    }
    auto position = [](bool have, const Part& part, float value) -> uint64_t {
        if (!have) return static_cast<uint64_t>(-1);
        const _AUDIOBLOCKSLISTENTRY* e = part.entry;
        return static_cast<uint64_t>(part.frame + AUDIOBLOCKS_GetSamplePosition(e->block, part.from,
                                                                                part.count, e->gain, e->bias,
                                                                                value));
    };
    if (minPosition) *minPosition = position(haveMin, minPart, lo);
    if (maxPosition) *maxPosition = position(haveMax, maxPart, hi);
    *max = hi <= -99990.0f ? 0.0f : hi;
    *min = lo >= 99999.0f ? 0.0f : lo;
    return 1;
}

int64_t AUDIOSIGNAL_GetChannelNumSamplesClipped(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                int64_t count) {
    _AUDIOBLOCKSLIST* list = listOf(signal, channel);
    count = signal ? cutCount(signal, start, count) : 0;
    _AUDIOPOINTER p;
    if (!list || count <= 0 || !AUDIOBLOCKSLIST_InitAudioPointer(list, &p, start)) return 0;
    int64_t clips = 0;
    walkRange(p, count, [&](const Part& part) {
        const _AUDIOBLOCKSLISTENTRY* e = part.entry;
        clips += AUDIOBLOCKS_GetNumClipsEx(e->block, part.from, part.count, e->gain, e->bias);
    });
    return clips;
}

double AUDIOSIGNAL_GetChannelSamplesSum(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count) {
    return sumOf(signal, channel, start, count, false);
}

double AUDIOSIGNAL_GetChannelSamplesSum2(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count) {
    return sumOf(signal, channel, start, count, true);
}

double AUDIOSIGNAL_GetChannelPeakAmplitude(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count) {
    double peak = 0.0;
    if (count <= 0 || !channelPeak(signal, channel, start, count, peak) || peak <= 0.0) return kMinusInfinity;
    return 20.0 * std::log10(peak);
}

double AUDIOSIGNAL_GetChannelDCOffset(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count) {
    if (!signal || count <= 0) return 0.0;
    return 100.0 * AUDIOSIGNAL_GetChannelSamplesSum(signal, channel, start, count) / double(count);
}

double AUDIOSIGNAL_GetChannelTotalRMS(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count,
                                      bool plus3dB) {
    if (!signal) return kMinusInfinity;
    if (count <= 0) return 0.0;
    const double sum2 = AUDIOSIGNAL_GetChannelSamplesSum2(signal, channel, start, count);
    if (!(sum2 > 0.0)) return kMinusInfinity;
    return 20.0 * std::log10(std::sqrt(sum2 / double(count))) + (plus3dB ? 3.010299956639812 : 0.0);
}

double AUDIOSIGNAL_GetChannelEnergy(_AUDIOSIGNAL* signal, int channel, int64_t start, int64_t count) {
    if (!signal) return kMinusInfinity;
    if (count <= 0) return 0.0;
    const double sum2 = AUDIOSIGNAL_GetChannelSamplesSum2(signal, channel, start, count);
    if (!(sum2 > 0.0)) return kMinusInfinity;
    return 10.0 * std::log10(sum2 / double(count));
}

double AUDIOSIGNAL_GetNormalizationFactor(_AUDIOSIGNAL* signal, int64_t start, int64_t count) {
    if (!signal) return 0.0;
    double peak = 0.0;
    for (int c = 0; c < signal->format.numChannels; ++c) {
        double p = 0.0;
        if (!channelPeak(signal, c, start, count, p)) return 0.0;
        peak = std::max(peak, p);
    }
    return peak > 0.0 ? 1.0 / peak : 1.0;
}

double AUDIOSIGNAL_GetNormalizationChannelFactor(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                 int64_t count) {
    double peak = 0.0;
    if (!channelPeak(signal, channel, start, count, peak)) return 0.0;
    return peak > 0.0 ? 1.0 / peak : 1.0;
}

ReturnStatus AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(_AUDIOSIGNAL* signal, _AUDIOPOINTER* pointer,
                                                       int64_t start, int64_t count, float* min, float* max) {
    if (!signal || !pointer || !min || !max) return 0;
    if (count <= 0 || start > signal->numFrames) {
        *min = *max = 0.0f;
        return 1;
    }
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    if (placePointer(pointer->list, pointer, start)) {
        const int exact = count < kExactDisplayLimit ? 1 : 0;
        walkRange(*pointer, count, [&](const Part& part) {
            const _AUDIOBLOCKSLISTENTRY* e = part.entry;
            if (part.whole) {
                float mn, mx;
                entryExtremes(e, mn, mx);
                lo = std::min(lo, mn);
                hi = std::max(hi, mx);
            } else {
                AUDIOBLOCKS_DisplayMinMaxEx(e->block, part.from, part.count, e->offset, e->offset + e->length,
                                            exact, e->gain, e->bias, &lo, &hi);
            }
        });
    }
    auto clean = [](float v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? v : 0.0f; };
    lo = clean(lo);
    hi = clean(hi);
    if (hi < lo) std::swap(lo, hi);
    *min = lo;
    *max = hi;
    return 1;
}

ReturnStatus AUDIOSIGNAL_DisplaySum2FromAudioPointer(_AUDIOSIGNAL* signal, _AUDIOPOINTER* pointer,
                                                     int64_t start, int64_t count, double* sum2) {
    if (!signal || !pointer || !sum2) return 0;
    double total = 0.0;
    if (count > 0 && start >= 0 && start < signal->numFrames && placePointer(pointer->list, pointer, start)) {
        walkRange(*pointer, count, [&](const Part& part) {
            const _AUDIOBLOCKSLISTENTRY* e = part.entry;
            if (part.whole) {
                total += entrySum2(e);
            } else if (2 * part.count > e->length) {
                // Most of the entry: its cached sum less the smaller rest, so a column edge inside
                // an entry never costs more than half of it.
                const int64_t head = part.from - e->offset;
                const int64_t tail = e->length - head - part.count;
                total += entrySum2(e) - AUDIOBLOCKS_GetSum2Ex(e->block, e->offset, head, e->gain, e->bias) -
                         AUDIOBLOCKS_GetSum2Ex(e->block, part.from + part.count, tail, e->gain, e->bias);
            } else {
                total += AUDIOBLOCKS_GetSum2Ex(e->block, part.from, part.count, e->gain, e->bias);
            }
        });
    }
    *sum2 = std::isfinite(total) ? total : -250.0;
    return 1;
}

} // extern "C"
