// Level statistics computed here, loudness statistics through libebur128.
#include "vexo/vexo_statistics.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr unsigned kLevels = VEXO_STATISTICS_LEVELS;
constexpr unsigned kBasic = VEXO_STATISTICS_BASIC_LEVELS;
constexpr unsigned kRms = VEXO_STATISTICS_RMS_LEVELS;
constexpr unsigned kLoudness = VEXO_STATISTICS_LOUDNESS;
constexpr int kMaxChannels = VEXO_STATISTICS_MAX_CHANNELS;

ebur128_state* meterOf(const _VEXO_STATISTICS_STATE* s) {
    return static_cast<ebur128_state*>(s->loudness);
}

void destroyMeter(_VEXO_STATISTICS_STATE* s) {
    auto* m = meterOf(s);
    if (m) ebur128_destroy(&m);
    s->loudness = nullptr;
}

double toDb(double linear) {
    return linear > 0 ? 20.0 * std::log10(linear) : -kInf;
}

// Energies of the pieces of audio between two short-term readings. libebur128 sums its whole 3-second
// buffer for every short-term reading; reading only the new piece (a window loudness of a whole number
// of milliseconds) and summing the pieces that make up exactly its 3 seconds gives the same loudness at
// a thirtieth of the cost. Whenever the pieces do not line up, the meter is asked directly.
struct ShortTermPieces {
    std::deque<std::pair<int64_t, double>> pieces; // frames, energy x frames
    int64_t frames = 0;
    void clear() {
        pieces.clear();
        frames = 0;
    }
};

ShortTermPieces* piecesOf(_VEXO_STATISTICS_STATE* s) {
    return static_cast<ShortTermPieces*>(s->internal);
}

bool readShortTerm(_VEXO_STATISTICS_STATE* s, int64_t newFrames, double* out) {
    ebur128_state* meter = meterOf(s);
    ShortTermPieces* cache = piecesOf(s);
    const int64_t rate = static_cast<int64_t>(s->sampleRate);
    const int64_t span = (rate + 5) / 10 * 30; // libebur128's short-term block
    bool lined = false, pushed = false;
    if (cache && span > 0 && newFrames > 0 && newFrames <= span && (newFrames * 1000) % rate == 0) {
        double l;
        if (ebur128_loudness_window(meter, static_cast<unsigned long>(newFrames * 1000 / rate), &l) ==
            EBUR128_SUCCESS) {
            const double energy = std::isinf(l) ? 0.0 : std::pow(10.0, (l + 0.691) / 10.0);
            cache->pieces.emplace_back(newFrames, energy * static_cast<double>(newFrames));
            cache->frames += newFrames;
            while (cache->frames - cache->pieces.front().first >= span) {
                cache->frames -= cache->pieces.front().first;
                cache->pieces.pop_front();
            }
            lined = cache->frames == span;
            pushed = true;
        }
    }
    if (cache && !pushed) cache->clear(); // a gap: the pieces no longer tile the last 3 seconds
    if (lined) {
        double sum = 0.0;
        for (const auto& piece : cache->pieces)
            sum += piece.second;
        const double energy = sum / static_cast<double>(span);
        *out = energy > 0 ? 10.0 * std::log10(energy) - 0.691 : -kInf;
        return true;
    }
    return ebur128_loudness_shortterm(meter, out) == EBUR128_SUCCESS;
}

double correctionFor(int waveType) {
    switch (waveType) {
    case 1:
        return 0.0;
    case 2:
        return 4.7712125472;
    default:
        return 3.010299956639812;
    }
}

int loudnessMode(unsigned mask) {
    int mode = 0;
    if (mask & VEXO_STATISTICS_MOMENTARY_LOUDNESS) mode |= EBUR128_MODE_M;
    if (mask & VEXO_STATISTICS_SHORTTERM_LOUDNESS) mode |= EBUR128_MODE_S;
    if (mask & VEXO_STATISTICS_INTEGRATED_LOUDNESS) mode |= EBUR128_MODE_I;
    if (mask & VEXO_STATISTICS_LOUDNESS_RANGE) mode |= EBUR128_MODE_LRA;
    if (mask & VEXO_STATISTICS_MOMENTARY_SAMPLE_PEAK) mode |= EBUR128_MODE_SAMPLE_PEAK;
    if (mask & VEXO_STATISTICS_TRUE_PEAK) mode |= EBUR128_MODE_TRUE_PEAK;
    return mode;
}

void applyRoles(_VEXO_STATISTICS_STATE* s) {
    if (!s->loudness) return;
    const unsigned channels = static_cast<unsigned>(s->channels);
    if (s->rolesSet) {
        for (unsigned i = 0; i < channels; ++i) {
            const int role = i < kMaxChannels ? s->roles[i] : VEXO_CHANNEL_ROLE_FRONT;
            const int type = role == VEXO_CHANNEL_ROLE_SURROUND ? EBUR128_LEFT_SURROUND
                             : role == VEXO_CHANNEL_ROLE_LFE    ? EBUR128_UNUSED
                                                                : EBUR128_CENTER;
            ebur128_set_channel(meterOf(s), i, type);
        }
    } else if (channels >= 6) {
        static const int first[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                                     EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned i = 0; i < channels; ++i)
            ebur128_set_channel(meterOf(s), i,
                                i < 6 ? first[i]
                                      : ((i - 6) % 2 == 0 ? EBUR128_LEFT_SURROUND : EBUR128_RIGHT_SURROUND));
    }
}

// A fresh meter of the state's loudness measures; false when libebur128 cannot make one.
bool makeMeter(_VEXO_STATISTICS_STATE* s, unsigned mask) {
    ebur128_state* st = ebur128_init(static_cast<unsigned>(s->channels),
                                     static_cast<unsigned long>(s->sampleRate), loudnessMode(mask));
    if (!st) return false;
    destroyMeter(s);
    s->loudness = st;
    if (piecesOf(s)) piecesOf(s)->clear();
    applyRoles(s);
    s->shortTermCounter = 0;
    s->maxShortTermLoudness = -kInf;
    return true;
}

void clearExtremes(_VEXO_STATISTICS_STATE* s) {
    for (int c = 0; c < kMaxChannels; ++c) {
        s->maxSample[c] = -kInfF;
        s->minSample[c] = kInfF;
        s->maxWindowEnergy[c] = -kInf;
        s->minWindowEnergy[c] = kInf;
    }
}

// Buffers of the current window length, from a new memory descriptor.
bool allocateBuffers(_VEXO_STATISTICS_STATE* s) {
    s->memory = ZKMEM_CreateMemDescrEx("AUDIOstatistics State Memory", 0, 0);
    if (!s->memory) return false;
    const int64_t L = s->windowLength;
    s->windowBuffer = ZKMEM_NewFloatVector(s->memory, L * s->channels);
    if (!s->windowBuffer) return false;
    for (int c = 0; c < kMaxChannels; ++c)
        s->channelSamples[c] = s->squaresCurrent[c] = s->squaresPrevious[c] = nullptr;
    if (s->mask & kLevels) {
        for (int c = 0; c < s->channels && c < kMaxChannels; ++c) {
            s->channelSamples[c] = ZKMEM_NewFloatVector(s->memory, L);
            s->squaresCurrent[c] = ZKMEM_NewFloatVector(s->memory, L);
            s->squaresPrevious[c] = ZKMEM_NewFloatVector(s->memory, L);
            if (!s->channelSamples[c] || !s->squaresCurrent[c] || !s->squaresPrevious[c]) return false;
        }
    }
    return true;
}

void freeState(_VEXO_STATISTICS_STATE* s) {
    delete piecesOf(s);
    destroyMeter(s);
    if (s->memory) ZKMEM_DisposeMemDescr(s->memory);
    delete s;
}

// Window length in frames for a duration; 0 when it is below one frame or too large to hold.
int32_t windowFrames(double seconds, double rate, int channels) {
    const double frames = std::floor(seconds * rate);
    if (!(frames >= 1.0) || frames * channels > static_cast<double>(INT32_MAX)) return 0;
    return static_cast<int32_t>(frames);
}

// sum of sqrt(max(e, 0) / L) over n energies.
double sumOfRoots(const double* e, int64_t n, double invL) {
    double total = 0.0;
    int64_t k = 0;
#if defined(__SSE2__)
    __m128d acc = _mm_setzero_pd();
    const __m128d scale = _mm_set1_pd(invL), zero = _mm_setzero_pd();
    for (; k + 2 <= n; k += 2)
        acc = _mm_add_pd(acc, _mm_sqrt_pd(_mm_mul_pd(_mm_max_pd(_mm_loadu_pd(e + k), zero), scale)));
    double lanes[2];
    _mm_storeu_pd(lanes, acc);
    total = lanes[0] + lanes[1];
#endif
    for (; k < n; ++k)
        total += std::sqrt(std::max(e[k], 0.0) * invL);
    return total;
}

// Sum in double with four running sums (the additions do not wait on each other).
double sumOf(const float* x, int n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += x[k];
        s1 += x[k + 1];
        s2 += x[k + 2];
        s3 += x[k + 3];
    }
    for (; k < n; ++k)
        s0 += x[k];
    return (s0 + s1) + (s2 + s3);
}

bool channelGetterReady(const _VEXO_STATISTICS_STATE* s, unsigned channel, const void* out) {
    return s && out && channel < static_cast<unsigned>(s->channels);
}

bool measured(const _VEXO_STATISTICS_STATE* s, unsigned bit) {
    return s->frames > 0 && (static_cast<unsigned>(s->mask) & bit) != 0;
}

// Level fields exist for the first 32 channels only.
bool levelReady(const _VEXO_STATISTICS_STATE* s, unsigned channel, unsigned bit) {
    return measured(s, bit) && channel < static_cast<unsigned>(kMaxChannels);
}

} // namespace

extern "C" {

_VEXO_STATISTICS_STATE* VEXO_StatisticsCreateEx(int sampleRate, int channels, int resolution, unsigned mask,
                                                int rmsWaveType, bool removeDC, double windowSeconds) {
    if (sampleRate < 1 || channels < 1) {
        ZKDEBUG_Error(-1, "VEXO_StatisticsCreateEx: Invalid sample rate (%d) or number of channels (%d)",
                      sampleRate, channels);
        return nullptr;
    }
    if (channels > kMaxChannels && (mask & kLevels)) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR,
                  "VEXO_StatisticsCreateEx: Level statistics support at most %d channels (asked for %d)",
                  kMaxChannels, channels);
        return nullptr;
    }
    auto* s = new (std::nothrow) _VEXO_STATISTICS_STATE{};
    if (!s) return nullptr;
    s->channels = channels;
    s->sampleRate = sampleRate;
    s->resolution = resolution;
    if (!(windowSeconds >= 0.01)) windowSeconds = 0.01;
    if (windowSeconds > 0.5) windowSeconds = 0.5;
    s->rmsWindowSeconds = windowSeconds;
    s->rmsCorrection_dB = correctionFor(rmsWaveType);
    s->removeDC = removeDC ? 1.0 : 0.0;
    s->mask = static_cast<int32_t>(mask & kLevels);
    if ((mask & kRms) && removeDC) s->mask |= VEXO_STATISTICS_DC_OFFSET;
    clearExtremes(s);
    for (int c = 0; c < kMaxChannels; ++c)
        s->maxSamplePos[c] = s->minSamplePos[c] = s->peakPos[c] = -1;

    if ((mask & kLoudness) && makeMeter(s, mask)) {
        s->mask |= static_cast<int32_t>(mask & kLoudness);
        if (mask & VEXO_STATISTICS_SHORTTERM_LOUDNESS) s->internal = new (std::nothrow) ShortTermPieces;
    }
    if (s->mask == 0) {
        freeState(s);
        return nullptr;
    }
    // Very low rates would give an empty window; one frame is the least that advances.
    s->windowLength = std::max<int32_t>(1, static_cast<int32_t>(windowSeconds * sampleRate));
    if (!allocateBuffers(s)) {
        ZKDEBUG_Error(-1, "VEXO_StatisticsCreateEx: Out of memory");
        freeState(s);
        return nullptr;
    }
    return s;
}

_VEXO_STATISTICS_STATE* VEXO_StatisticsCreate(int sampleRate, int channels, int resolution, unsigned mask) {
    return VEXO_StatisticsCreateEx(sampleRate, channels, resolution, mask, 0, true, 0.05);
}

ReturnStatus VEXO_StatisticsDestroy(_VEXO_STATISTICS_STATE** state) {
    if (!state || !*state) return 0;
    freeState(*state);
    *state = nullptr;
    return 1;
}

ReturnStatus VEXO_StatisticsReset(_VEXO_STATISTICS_STATE* s) {
    if (!s) return 0;
    s->frames = 0;
    s->aborted = 0;
    s->windowFill = 0;
    s->windowStart = 0;
    s->dcCount = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        s->peak_dBFS[c] = s->lastWindowPeak_dBFS[c] = 0;
        s->clipped[c] = 0;
        s->dcSum[c] = s->sumSquares[c] = 0;
        s->windowEnergy[c] = 0;
        s->rmsSum[c] = s->rmsCount[c] = 0;
    }
    clearExtremes(s);
    const size_t L = static_cast<size_t>(s->windowLength);
    for (int c = 0; c < s->channels && c < kMaxChannels; ++c) {
        if (s->squaresCurrent[c]) std::fill(s->squaresCurrent[c], s->squaresCurrent[c] + L, 0.0f);
        if (s->squaresPrevious[c]) std::fill(s->squaresPrevious[c], s->squaresPrevious[c] + L, 0.0f);
    }
    if (s->loudness) makeMeter(s, static_cast<unsigned>(s->mask));
    return 1;
}

ReturnStatus VEXO_StatisticsSetChannelRoles(_VEXO_STATISTICS_STATE* s, const int* roles, int count) {
    if (!s || !roles || count < 1) return 0;
    const int n = std::min({count, s->channels, kMaxChannels});
    for (int i = 0; i < kMaxChannels; ++i)
        s->roles[i] = i < n ? roles[i] : VEXO_CHANNEL_ROLE_FRONT;
    s->rolesSet = 1;
    applyRoles(s);
    return 1;
}

ReturnStatus VEXO_StatisticsSetRMSWindowDuration(_VEXO_STATISTICS_STATE* s, double milliseconds) {
    if (!s) return 0;
    const double seconds = milliseconds / 1000.0;
    if (seconds == s->rmsWindowSeconds) return 1;
    const int32_t L = windowFrames(seconds, s->sampleRate, s->channels);
    if (L < 1) {
        ZKDEBUG_Error(-1, "VEXO_StatisticsSetRMSWindowDuration: Invalid window duration (%g ms)",
                      milliseconds);
        return 0;
    }
    if (!ZKMEM_DisposeMemDescr(s->memory)) return 0;
    s->memory = nullptr;
    s->rmsWindowSeconds = seconds;
    s->windowLength = L;
    if (!allocateBuffers(s)) {
        ZKDEBUG_Error(-1, "VEXO_StatisticsSetRMSWindowDuration: Out of memory");
        return 0;
    }
    return VEXO_StatisticsReset(s);
}

ReturnStatus VEXO_StatisticsSetRMSWaveType(_VEXO_STATISTICS_STATE* s, int type) {
    if (!s) return 0;
    s->rmsCorrection_dB = correctionFor(type);
    return 1;
}

long VEXO_StatisticsAddFrames(_VEXO_STATISTICS_STATE* s, const float* interleaved, long frames) {
    if (!s || !interleaved || frames <= 0 || !s->windowBuffer) return 0;
    const int channels = s->channels;
    const int32_t L = s->windowLength;
    long taken = 0;
    while (taken < frames) {
        const long n = std::min<long>(L - s->windowFill, frames - taken);
        std::memcpy(s->windowBuffer + static_cast<size_t>(s->windowFill) * channels,
                    interleaved + static_cast<size_t>(taken) * channels, sizeof(float) * n * channels);
        s->windowFill += static_cast<int32_t>(n);
        taken += n;
        if (s->windowFill == L) {
            VEXO_StatisticsUpdateAccumulators(s, static_cast<unsigned>(s->mask), L);
            s->windowStart += L;
            s->windowFill = 0;
        }
    }
    return frames;
}

int VEXO_StatisticsUpdateAccumulators(_VEXO_STATISTICS_STATE* s, unsigned mask, int n) {
    if (!s || !s->windowBuffer || n <= 0 || n > s->windowLength) return 0;
    const int channels = s->channels;
    const int32_t L = s->windowLength;
    const unsigned stateMask = static_cast<unsigned>(s->mask);

    if (mask & kLevels) {
        for (int c = 0; c < channels && c < kMaxChannels; ++c) {
            float* dst = s->channelSamples[c];
            if (!dst) return 0;
            const float* src = s->windowBuffer + c;
            for (int k = 0; k < n; ++k)
                dst[k] = src[static_cast<size_t>(k) * channels];
        }
    }

    if (mask & kBasic) {
        for (int c = 0; c < channels && c < kMaxChannels; ++c) {
            const float* x = s->channelSamples[c];
            float blockMax = -kInfF, blockMin = kInfF;
            if (mask & (VEXO_STATISTICS_MAX_SAMPLE | VEXO_STATISTICS_SAMPLE_PEAK)) {
                blockMax = FVectorMax(x, n);
                s->maxSample[c] = std::max(s->maxSample[c], blockMax);
            }
            if (mask & (VEXO_STATISTICS_MIN_SAMPLE | VEXO_STATISTICS_SAMPLE_PEAK)) {
                blockMin = FVectorMin(x, n);
                s->minSample[c] = std::min(s->minSample[c], blockMin);
            }
            if (mask & VEXO_STATISTICS_SAMPLE_PEAK) {
                s->peak_dBFS[c] = toDb(std::max(std::fabs(s->maxSample[c]), std::fabs(s->minSample[c])));
                s->lastWindowPeak_dBFS[c] = toDb(std::max(std::fabs(blockMax), std::fabs(blockMin)));
            }
            if (stateMask & VEXO_STATISTICS_DC_OFFSET) {
                s->dcSum[c] += sumOf(x, n);
            }
            if (stateMask & VEXO_STATISTICS_CLIPPED)
                s->clipped[c] += FVectorCountClips(x, n, 0.9999f, -0.9999f);
        }
        s->dcCount += n;
    }

    if (mask & kRms) {
        const double invL = 1.0 / L;
        const bool firstWindow = s->frames < L;
        for (int c = 0; c < channels && c < kMaxChannels; ++c) {
            const float* x = s->channelSamples[c];
            float* sq = s->squaresCurrent[c];
            const float* prev = s->squaresPrevious[c];
            const float mean =
                (s->removeDC != 0.0 && s->dcCount > 0) ? static_cast<float>(s->dcSum[c] / s->dcCount) : 0.0f;
            for (int k = 0; k < n; ++k) {
                const float d = x[k] - mean;
                sq[k] = d * d;
            }
            const double total = sumOf(sq, n);
            double E;
            if (firstWindow) {
                E = total;
                s->maxWindowEnergy[c] = s->minWindowEnergy[c] = E;
                s->maxRmsStart[c] = s->minRmsStart[c] = s->windowStart;
                s->rmsSum[c] = std::sqrt(std::max(E, 0.0) * invL);
                s->rmsCount[c] = 1;
            } else {
                // Sliding window: E covers the L frames that end at frame windowStart + k.
                E = s->windowEnergy[c];
                double maxE = s->maxWindowEnergy[c], minE = s->minWindowEnergy[c];
                constexpr int kChunk = 512;
                double e[kChunk];
                double roots = 0.0;
                for (int k0 = 0; k0 < n; k0 += kChunk) {
                    const int m = std::min(kChunk, n - k0);
                    for (int i = 0; i < m; ++i) {
                        const int k = k0 + i;
                        E += static_cast<double>(sq[k]) - static_cast<double>(prev[k]);
                        e[i] = E;
                        if (E > maxE) {
                            maxE = E;
                            s->maxRmsStart[c] = s->windowStart + k - L + 1;
                            if (E < minE) {
                                minE = E;
                                s->minRmsStart[c] = s->maxRmsStart[c];
                            }
                        } else if (E < minE) {
                            minE = E;
                            s->minRmsStart[c] = s->windowStart + k - L + 1;
                        }
                    }
                    roots += sumOfRoots(e, m, invL);
                }
                s->maxWindowEnergy[c] = maxE;
                s->minWindowEnergy[c] = minE;
                s->rmsSum[c] += roots;
                s->rmsCount[c] += n;
            }
            s->maxRmsEnd[c] = s->maxRmsStart[c] + L;
            s->minRmsEnd[c] = s->minRmsStart[c] + L;
            s->sumSquares[c] += total;
            s->windowEnergy[c] = E;
            std::swap(s->squaresCurrent[c], s->squaresPrevious[c]);
        }
    }

    if ((mask & kLoudness) && s->loudness) {
        ebur128_add_frames_float(meterOf(s), s->windowBuffer, static_cast<size_t>(L));
        if (stateMask & VEXO_STATISTICS_SHORTTERM_LOUDNESS) {
            s->shortTermCounter += L;
            const int64_t threeSeconds = static_cast<int64_t>(std::floor(3.0 * s->sampleRate));
            const int32_t tenth = std::max<int32_t>(1, static_cast<int32_t>(std::floor(0.1 * s->sampleRate)));
            if (s->frames + L >= threeSeconds && s->shortTermCounter >= tenth) {
                double v;
                if (readShortTerm(s, s->shortTermCounter, &v))
                    s->maxShortTermLoudness = std::max(s->maxShortTermLoudness, v);
                s->shortTermCounter = 0;
            }
        }
    }

    s->frames += n;
    return n;
}

unsigned VEXO_Statistics(const _VEXO_STATISTICS_STATE* s) {
    return s ? static_cast<unsigned>(s->mask) : 0;
}
int VEXO_StatisticsNumChannels(const _VEXO_STATISTICS_STATE* s) {
    return s ? s->channels : 0;
}
double VEXO_StatisticsSampleRate(const _VEXO_STATISTICS_STATE* s) {
    return s ? s->sampleRate : 0.0;
}
int VEXO_StatisticsResolution(const _VEXO_STATISTICS_STATE* s) {
    return s ? s->resolution : 0;
}
int64_t VEXO_StatisticsNumFrames(const _VEXO_STATISTICS_STATE* s) {
    return s ? s->frames : 0;
}
double VEXO_StatisticsDuration(const _VEXO_STATISTICS_STATE* s) {
    return s && s->sampleRate > 0 ? static_cast<double>(s->frames) / s->sampleRate : 0.0;
}
double VEXO_StatisticsRMSWindowDuration(const _VEXO_STATISTICS_STATE* s) {
    return s ? s->rmsWindowSeconds * 1000.0 : 0.0;
}
ReturnStatus VEXO_StatisticsN(const _VEXO_STATISTICS_STATE* s, int64_t* frames) {
    if (!s || !frames) return 0;
    *frames = s->frames;
    return 1;
}

ReturnStatus VEXO_StatisticsMaximumSampleValue(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                               float* value, int64_t* position) {
    if (!channelGetterReady(s, channel, value)) return 0;
    *value = 0;
    if (position) *position = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_MAX_SAMPLE)) return 0;
    *value = s->maxSample[channel];
    if (position) *position = s->maxSamplePos[channel];
    return 1;
}

ReturnStatus VEXO_StatisticsMinimumSampleValue(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                               float* value, int64_t* position) {
    if (!channelGetterReady(s, channel, value)) return 0;
    *value = 0;
    if (position) *position = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_MIN_SAMPLE)) return 0;
    *value = s->minSample[channel];
    if (position) *position = s->minSamplePos[channel];
    return 1;
}

ReturnStatus VEXO_StatisticsSamplePeak_dBFS(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* dB,
                                            int64_t* position) {
    if (!channelGetterReady(s, channel, dB)) return 0;
    *dB = 0;
    if (position) *position = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_SAMPLE_PEAK)) return 0;
    *dB = s->peak_dBFS[channel];
    if (position) *position = s->peakPos[channel];
    return 1;
}

ReturnStatus VEXO_StatisticsLastWindowSamplePeak_dBFS(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                                      double* dB) {
    if (!channelGetterReady(s, channel, dB)) return 0;
    *dB = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_SAMPLE_PEAK)) return 0;
    *dB = s->lastWindowPeak_dBFS[channel];
    return 1;
}

ReturnStatus VEXO_StatisticsPossibleClippedSamples(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                                   int64_t* count) {
    if (!channelGetterReady(s, channel, count)) return 0;
    *count = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_CLIPPED)) return 0;
    *count = s->clipped[channel];
    return 1;
}

ReturnStatus VEXO_StatisticsDCOffset(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* percent) {
    if (!channelGetterReady(s, channel, percent)) return 0;
    *percent = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_DC_OFFSET)) return 0;
    *percent = s->dcSum[channel] * 100.0 / static_cast<double>(s->frames);
    return 1;
}

ReturnStatus VEXO_StatisticsAverageRMSPower(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* dB) {
    if (!channelGetterReady(s, channel, dB)) return 0;
    *dB = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_AVERAGE_RMS)) return 0;
    const double sum = s->rmsSum[channel];
    *dB =
        sum > 0 && s->rmsCount[channel] > 0 ? toDb(sum / s->rmsCount[channel]) + s->rmsCorrection_dB : -kInf;
    return 1;
}

ReturnStatus VEXO_StatisticsTotalRMSPower(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* dB) {
    if (!channelGetterReady(s, channel, dB)) return 0;
    *dB = 0;
    if (!levelReady(s, channel, VEXO_STATISTICS_TOTAL_RMS)) return 0;
    const double sum = s->sumSquares[channel];
    *dB = sum > 0 ? toDb(std::sqrt(sum / static_cast<double>(s->frames))) + s->rmsCorrection_dB : -kInf;
    return 1;
}

namespace {
ReturnStatus windowRms(const _VEXO_STATISTICS_STATE* s, unsigned channel, unsigned bit, bool maximum,
                       double* dB, int64_t* start, int64_t* end) {
    if (!channelGetterReady(s, channel, dB)) return 0;
    *dB = 0;
    if (start) *start = 0;
    if (end) *end = 0;
    if (!levelReady(s, channel, bit)) return 0;
    const double e = maximum ? s->maxWindowEnergy[channel] : s->minWindowEnergy[channel];
    *dB = e > 0 ? toDb(std::sqrt(e / s->windowLength)) + s->rmsCorrection_dB : -kInf;
    if (start) *start = maximum ? s->maxRmsStart[channel] : s->minRmsStart[channel];
    if (end) *end = maximum ? s->maxRmsEnd[channel] : s->minRmsEnd[channel];
    return 1;
}

using PeakReader = int (*)(ebur128_state*, unsigned int, double*);

ReturnStatus meterPeak(const _VEXO_STATISTICS_STATE* s, unsigned channel, unsigned bit, PeakReader read,
                       bool inDb, double* out) {
    if (!channelGetterReady(s, channel, out)) return 0;
    *out = 0;
    if (!measured(s, bit) || !s->loudness) return 0;
    double v;
    if (read(meterOf(s), channel, &v) != EBUR128_SUCCESS) return 0;
    *out = inDb ? toDb(v) : v;
    return 1;
}

using LoudnessReader = int (*)(ebur128_state*, double*);

ReturnStatus meterLoudness(const _VEXO_STATISTICS_STATE* s, unsigned bit, LoudnessReader read, double* out) {
    if (!s || !out) return 0;
    *out = 0;
    if (!measured(s, bit) || !s->loudness) return 0;
    double v;
    if (read(meterOf(s), &v) != EBUR128_SUCCESS) return 0;
    *out = v;
    return 1;
}
} // namespace

ReturnStatus VEXO_StatisticsMinimumRMSPower(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* dB,
                                            int64_t* start, int64_t* end) {
    return windowRms(s, channel, VEXO_STATISTICS_MIN_RMS, false, dB, start, end);
}

ReturnStatus VEXO_StatisticsMaximumRMSPower(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* dB,
                                            int64_t* start, int64_t* end) {
    return windowRms(s, channel, VEXO_STATISTICS_MAX_RMS, true, dB, start, end);
}

ReturnStatus VEXO_StatisticsTruePeak_dBTP(const _VEXO_STATISTICS_STATE* s, unsigned channel, double* dB) {
    return meterPeak(s, channel, VEXO_STATISTICS_TRUE_PEAK, ebur128_true_peak, true, dB);
}
ReturnStatus VEXO_StatisticsMomentaryTruePeak_dBTP(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                                   double* dB) {
    return meterPeak(s, channel, VEXO_STATISTICS_TRUE_PEAK, ebur128_prev_true_peak, true, dB);
}
ReturnStatus VEXO_StatisticsMomentaryTruePeak(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                              double* linear) {
    return meterPeak(s, channel, VEXO_STATISTICS_TRUE_PEAK, ebur128_prev_true_peak, false, linear);
}
ReturnStatus VEXO_StatisticsMomentarySamplePeak_dBFS(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                                     double* dB) {
    return meterPeak(s, channel, VEXO_STATISTICS_MOMENTARY_SAMPLE_PEAK, ebur128_prev_sample_peak, true, dB);
}
ReturnStatus VEXO_StatisticsMomentarySamplePeak(const _VEXO_STATISTICS_STATE* s, unsigned channel,
                                                double* linear) {
    return meterPeak(s, channel, VEXO_STATISTICS_MOMENTARY_SAMPLE_PEAK, ebur128_prev_sample_peak, false,
                     linear);
}

ReturnStatus VEXO_StatisticsMomentaryLoudness(const _VEXO_STATISTICS_STATE* s, double* lufs) {
    return meterLoudness(s, VEXO_STATISTICS_MOMENTARY_LOUDNESS, ebur128_loudness_momentary, lufs);
}
ReturnStatus VEXO_StatisticsShortTermLoudness(const _VEXO_STATISTICS_STATE* s, double* lufs) {
    return meterLoudness(s, VEXO_STATISTICS_SHORTTERM_LOUDNESS, ebur128_loudness_shortterm, lufs);
}
ReturnStatus VEXO_StatisticsIntegratedLoudness(const _VEXO_STATISTICS_STATE* s, double* lufs) {
    return meterLoudness(s, VEXO_STATISTICS_INTEGRATED_LOUDNESS, ebur128_loudness_global, lufs);
}
ReturnStatus VEXO_StatisticsLoudnessRange(const _VEXO_STATISTICS_STATE* s, double* lu) {
    return meterLoudness(s, VEXO_STATISTICS_LOUDNESS_RANGE, ebur128_loudness_range, lu);
}
ReturnStatus VEXO_StatisticsMaxShortTermLoudness(const _VEXO_STATISTICS_STATE* s, double* lufs) {
    double current;
    if (!meterLoudness(s, VEXO_STATISTICS_SHORTTERM_LOUDNESS, ebur128_loudness_shortterm, &current)) {
        if (lufs) *lufs = 0;
        return 0;
    }
    *lufs = std::max(s->maxShortTermLoudness, current);
    return 1;
}

} // extern "C"
