// Sample reads of a signal: interleaved frames of all, active or masked channels as float, 16-bit
// or 8-bit samples, stepped reads, one channel, a mono mix, one sample and zero-crossing searches.
// Samples move entry by entry straight from the blocks into the caller's buffer.
#include "signal_internal.h"

#include <bit>
#include <cstring>
#include <vector>

using namespace zavo::signal;

namespace {

constexpr int64_t kCrossingWindow = 256;

_AUDIOBLOCKSLIST* listOf(_AUDIOSIGNAL* s, int c) {
    return c >= 0 && c < s->format.numChannels && c < AUDIOSIGNAL_MAX_CHANNELS ? s->channelBlocks[c]
                                                                               : nullptr;
}

template <class T> void zeroSlots(T* buffer, int64_t from, int64_t to, int64_t slot, int64_t stride) {
    for (int64_t f = from; f < to; ++f)
        buffer[f * stride + slot] = T{};
}

// One channel into slot `slot` of an interleaved buffer. Leading frames before frame 0 are zero.
// Frames past the data are zero when zeroTail is set, else left alone. Answers the frames delivered,
// leading silence included.
template <class T, class Read>
int64_t readChannel(_AUDIOBLOCKSLIST* list, int64_t start, T* buffer, int64_t n, int64_t slot, int64_t stride,
                    bool zeroTail, Read read) {
    _AUDIOPOINTER p;
    int64_t done = 0;
    if (AUDIOBLOCKSLIST_InitAudioPointer(list, &p, start)) {
        if (p.entryOffset < 0) {
            done = std::min(n, -p.entryOffset);
            zeroSlots(buffer, 0, done, slot, stride);
        }
        AUDIOBLOCKSLIST_OffsetAudioPointer(&p, done);
        while (p.entry && done < n) {
            const _AUDIOBLOCKSLISTENTRY* e = p.entry;
            const int64_t c = std::min(n - done, e->length - p.entryOffset);
            const int64_t got = read(e, p.entryOffset, buffer + done * stride, c);
            if (got < c) zeroSlots(buffer, done + std::max<int64_t>(got, 0), done + c, slot, stride);
            done += c;
            AUDIOBLOCKSLIST_OffsetAudioPointer(&p, c);
        }
    }
    if (zeroTail) zeroSlots(buffer, done, n, slot, stride);
    return done;
}

int64_t readFloat(_AUDIOBLOCKSLIST* list, int64_t start, float* buffer, int64_t n, int64_t slot,
                  int64_t stride) {
    return readChannel(list, start, buffer, n, slot, stride, true,
                       [&](const _AUDIOBLOCKSLISTENTRY* e, int64_t at, float* out, int64_t c) {
                           return AUDIOBLOCKS_GetSamplesInterleavedEx(e->block, out, e->offset, at, c, slot,
                                                                      e->gain, e->bias, stride, 1);
                       });
}

int64_t read16(_AUDIOBLOCKSLIST* list, int64_t start, int16_t* buffer, int64_t n, int64_t slot,
               int64_t stride) {
    return readChannel(list, start, buffer, n, slot, stride, false,
                       [&](const _AUDIOBLOCKSLISTENTRY* e, int64_t at, int16_t* out, int64_t c) {
                           return AUDIOBLOCKS_GetSamples16InterleavedEx(e->block, out, e->offset + at, c,
                                                                        slot, stride, e->gain, e->bias);
                       });
}

int64_t read8(_AUDIOBLOCKSLIST* list, int64_t start, int8_t* buffer, int64_t n, int64_t slot,
              int64_t stride) {
    return readChannel(list, start, buffer, n, slot, stride, false,
                       [&](const _AUDIOBLOCKSLISTENTRY* e, int64_t at, int8_t* out, int64_t c) {
                           return AUDIOBLOCKS_GetSamples8InterleavedEx(e->block, out, e->offset + at, c, slot,
                                                                       stride, e->gain, e->bias);
                       });
}

// Every step-th sample from start (backwards for a negative step) into slot `slot`.
int64_t readStepped(_AUDIOBLOCKSLIST* list, int64_t start, float* buffer, int64_t n, int64_t slot,
                    int64_t stride, int64_t step) {
    int64_t done = 0;
    const int64_t length = list ? list->numSamples : 0;
    if (step > 0) {
        if (start < 0) {
            done = std::min(n, (-start + step - 1) / step);
            zeroSlots(buffer, 0, done, slot, stride);
        }
        _AUDIOPOINTER p;
        if (done < n && AUDIOBLOCKSLIST_InitAudioPointer(list, &p, start + done * step)) {
            AUDIOBLOCKSLIST_OffsetAudioPointer(&p, 0);
            while (p.entry && done < n) {
                const _AUDIOBLOCKSLISTENTRY* e = p.entry;
                const int64_t take =
                    std::min(n - done, std::max<int64_t>(1, (e->length - p.entryOffset) / step));
                const int64_t got = AUDIOBLOCKS_GetSamplesInterleavedEx(e->block, buffer + done * stride,
                                                                        e->offset, p.entryOffset, take, slot,
                                                                        e->gain, e->bias, stride, step);
                if (got < take)
                    zeroSlots(buffer, done + std::max<int64_t>(got, 0), done + take, slot, stride);
                done += take;
                AUDIOBLOCKSLIST_OffsetAudioPointer(&p, take * step);
            }
        }
    } else if (step < 0 && start >= 0) {
        const int64_t back = -step;
        // Positions past the data read as leading silence.
        if (start >= length) {
            done = std::min(n, (start - length) / back + 1);
            zeroSlots(buffer, 0, done, slot, stride);
        }
        while (done < n) {
            const int64_t position = start - done * back;
            _AUDIOPOINTER p;
            if (position < 0 || !AUDIOBLOCKSLIST_InitAudioPointer(list, &p, position) || !p.entry) break;
            const _AUDIOBLOCKSLISTENTRY* e = p.entry;
            const int64_t take = std::min(n - done, p.entryOffset / back + 1);
            const int64_t got = AUDIOBLOCKS_GetSamplesInterleavedEx(e->block, buffer + done * stride,
                                                                    e->offset, p.entryOffset, take, slot,
                                                                    e->gain, e->bias, stride, step);
            if (got < take) zeroSlots(buffer, done + std::max<int64_t>(got, 0), done + take, slot, stride);
            done += take;
        }
    }
    zeroSlots(buffer, done, n, slot, stride);
    return done;
}

// Runs read(list, slot) for each channel of mask in index order; answers the last channel's count.
template <class Read> int64_t forChannels(_AUDIOSIGNAL* s, uint64_t mask, Read read) {
    int64_t answer = 0;
    int slot = 0;
    for (int c = 0; c < s->format.numChannels && c < AUDIOSIGNAL_MAX_CHANNELS; ++c) {
        if (!((mask >> c) & 1)) continue;
        if (_AUDIOBLOCKSLIST* list = s->channelBlocks[c]) answer = read(list, slot);
        ++slot;
    }
    return answer;
}

uint64_t allChannels(const _AUDIOSIGNAL* s) {
    const int n = s->format.numChannels;
    return n >= 64 ? ~0ull : (1ull << n) - 1;
}

int64_t strideOf(const _AUDIOSIGNAL* s, uint64_t mask) {
    return std::min<int64_t>(std::popcount(mask & allChannels(s)), s->format.numChannels);
}

bool usable(_AUDIOSIGNAL* s, const void* buffer, int64_t frames) {
    return s && buffer && frames > 0;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_InitAudioPointer(_AUDIOSIGNAL* signal, _AUDIOPOINTER* pointer, int64_t frame,
                                          int channel) {
    if (!signal || !pointer) return 0;
    _AUDIOBLOCKSLIST* list = listOf(signal, channel);
    if (!list) return 0;
    AUDIOBLOCKSLIST_InitAudioPointer(list, pointer, frame);
    return 1;
}

int64_t AUDIOSIGNAL_GetSamplesEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer, int64_t frames,
                                 bool lock) {
    return AUDIOSIGNAL_GetMaskedSamplesEx(signal, signal ? allChannels(signal) : 0, start, buffer, frames,
                                          lock);
}

int64_t AUDIOSIGNAL_GetActiveSamplesEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer, int64_t frames,
                                       bool lock) {
    if (!usable(signal, buffer, frames)) return 0;
    ReadAccess access(signal, lock);
    return AUDIOSIGNAL_GetMaskedSamplesEx(signal, AUDIOSIGNAL_GetActiveChannelMask(signal), start, buffer,
                                          frames, false);
}

int64_t AUDIOSIGNAL_GetMaskedSamplesEx(_AUDIOSIGNAL* signal, uint64_t mask, int64_t start, float* buffer,
                                       int64_t frames, bool lock) {
    if (!usable(signal, buffer, frames)) return 0;
    ReadAccess access(signal, lock);
    const int64_t stride = strideOf(signal, mask);
    return forChannels(signal, mask, [&](_AUDIOBLOCKSLIST* list, int slot) {
        return readFloat(list, start, buffer, frames, slot, stride);
    });
}

int64_t AUDIOSIGNAL_GetSamplesWithStepEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer, int64_t frames,
                                         int step, bool lock) {
    return AUDIOSIGNAL_GetMaskedSamplesWithStepEx(signal, signal ? allChannels(signal) : 0, start, buffer,
                                                  frames, step, lock);
}

int64_t AUDIOSIGNAL_GetMaskedSamplesWithStepEx(_AUDIOSIGNAL* signal, uint64_t mask, int64_t start,
                                               float* buffer, int64_t frames, int step, bool lock) {
    if (!usable(signal, buffer, frames) || step == 0) return 0;
    ReadAccess access(signal, lock);
    const int64_t stride = strideOf(signal, mask);
    return forChannels(signal, mask, [&](_AUDIOBLOCKSLIST* list, int slot) {
        return readStepped(list, start, buffer, frames, slot, stride, step);
    });
}

int64_t AUDIOSIGNAL_GetSamples16Ex(_AUDIOSIGNAL* signal, int64_t start, int16_t* buffer, int64_t frames,
                                   bool lock) {
    if (!usable(signal, buffer, frames)) return 0;
    ReadAccess access(signal, lock);
    const uint64_t mask = allChannels(signal);
    const int64_t stride = strideOf(signal, mask);
    return forChannels(signal, mask, [&](_AUDIOBLOCKSLIST* list, int slot) {
        return read16(list, start, buffer, frames, slot, stride);
    });
}

int64_t AUDIOSIGNAL_GetActiveSamples16Ex(_AUDIOSIGNAL* signal, int64_t start, int16_t* buffer, int64_t frames,
                                         bool lock) {
    if (!usable(signal, buffer, frames)) return 0;
    ReadAccess access(signal, lock);
    const uint64_t mask = AUDIOSIGNAL_GetActiveChannelMask(signal);
    const int64_t stride = std::popcount(mask);
    if (mask != allChannels(signal))
        std::memset(buffer, 0, sizeof(int16_t) * static_cast<size_t>(frames * stride));
    return forChannels(signal, mask, [&](_AUDIOBLOCKSLIST* list, int slot) {
        return read16(list, start, buffer, frames, slot, stride);
    });
}

int64_t AUDIOSIGNAL_GetSamples8Ex(_AUDIOSIGNAL* signal, int64_t start, signed char* buffer, int64_t frames,
                                  bool lock) {
    if (!usable(signal, buffer, frames)) return 0;
    ReadAccess access(signal, lock);
    const uint64_t mask = allChannels(signal);
    const int64_t stride = strideOf(signal, mask);
    return forChannels(signal, mask, [&](_AUDIOBLOCKSLIST* list, int slot) {
        return read8(list, start, reinterpret_cast<int8_t*>(buffer), frames, slot, stride);
    });
}

int64_t AUDIOSIGNAL_GetChannelSamplesEx(_AUDIOSIGNAL* signal, int channel, int64_t start, float* buffer,
                                        int64_t frames, bool lock) {
    if (!usable(signal, buffer, frames) || channel < 0 || channel >= signal->format.numChannels) return 0;
    ReadAccess access(signal, lock);
    _AUDIOPOINTER p;
    AUDIOBLOCKSLIST_InitAudioPointer(listOf(signal, channel), &p, start);
    return std::max<int64_t>(0, AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, buffer, frames, 0));
}

int64_t AUDIOSIGNAL_GetChannelSamples16Ex(_AUDIOSIGNAL* signal, int channel, int64_t start, int16_t* buffer,
                                          int64_t frames, bool lock) {
    if (!usable(signal, buffer, frames) || channel < 0 || channel >= signal->format.numChannels) return 0;
    ReadAccess access(signal, lock);
    _AUDIOPOINTER p;
    AUDIOBLOCKSLIST_InitAudioPointer(listOf(signal, channel), &p, start);
    return std::max<int64_t>(0, AUDIOBLOCKSLIST_GetSamples16FromPointerEx(&p, buffer, frames, 0));
}

int64_t AUDIOSIGNAL_GetMixedSamplesEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer, int64_t frames,
                                      bool lock) {
    if (!usable(signal, buffer, frames)) return 0;
    ReadAccess access(signal, lock);
    std::fill(buffer, buffer + frames, 0.0f);
    for (int c = 0; c < signal->format.numChannels && c < AUDIOSIGNAL_MAX_CHANNELS; ++c) {
        _AUDIOPOINTER p;
        if (!AUDIOBLOCKSLIST_InitAudioPointer(signal->channelBlocks[c], &p, start)) continue;
        int64_t done = p.entryOffset < 0 ? std::min(frames, -p.entryOffset) : 0;
        AUDIOBLOCKSLIST_OffsetAudioPointer(&p, done);
        while (p.entry && done < frames) {
            const _AUDIOBLOCKSLISTENTRY* e = p.entry;
            const int64_t n = std::min(frames - done, e->length - p.entryOffset);
            AUDIOBLOCKS_GetSamplesMixedEx(e->block, buffer + done, e->offset, p.entryOffset, n, 1, e->gain,
                                          e->bias);
            done += n;
            AUDIOBLOCKSLIST_OffsetAudioPointer(&p, n);
        }
    }
    const float scale = 1.0f / static_cast<float>(signal->format.numChannels);
    for (int64_t i = 0; i < frames; ++i)
        buffer[i] *= scale;
    return frames;
}

double AUDIOSIGNAL_GetSampleEx(_AUDIOSIGNAL* signal, int channel, int64_t frame, bool lock) {
    if (!signal || channel < 0 || channel >= signal->format.numChannels) return 0.0;
    ReadAccess access(signal, lock);
    float v = 0.0f;
    _AUDIOBLOCKSLIST* list = listOf(signal, channel);
    if (!list || AUDIOBLOCKSLIST_GetSamplesEx(list, &v, frame, 1, 0) != 1) return 0.0;
    return v;
}

int64_t AUDIOSIGNAL_GetNextZeroCrossingEx(_AUDIOSIGNAL* signal, int channel, int64_t from) {
    if (!signal || channel < 0 || channel >= signal->format.numChannels) return -1;
    // A search from before the signal starts at its first sample.
    from = std::max<int64_t>(from, 0);
    const int64_t end = signal->numFrames;
    if (from >= end) return -1;
    float window[kCrossingWindow];
    float previous = 0.0f;
    bool havePrevious = false;
    for (int64_t at = from; at < end; at += kCrossingWindow) {
        const int64_t n = std::min(kCrossingWindow, end - at);
        if (AUDIOSIGNAL_GetChannelSamplesEx(signal, channel, at, window, n, true) <= 0) return -1;
        for (int64_t i = 0; i < n; ++i) {
            if (havePrevious && previous * window[i] < 0.0f) return at + i;
            previous = window[i];
            havePrevious = true;
        }
    }
    return -1;
}

int64_t AUDIOSIGNAL_GetPrevZeroCrossingEx(_AUDIOSIGNAL* signal, int channel, int64_t from) {
    if (!signal || channel < 0 || channel >= signal->format.numChannels || from < 0) return -1;
    const int64_t end = signal->numFrames;
    if (end <= 0) return -1;
    if (from >= end) from = end - 1;
    // Candidates p run from from - 1 down to 1; window [lo, hi) holds samples p - 1 and p.
    float window[kCrossingWindow];
    for (int64_t hi = from; hi >= 2;) {
        const int64_t lo = std::max<int64_t>(0, hi - kCrossingWindow);
        const int64_t n = hi - lo;
        if (AUDIOSIGNAL_GetChannelSamplesEx(signal, channel, lo, window, n, true) <= 0) return -1;
        for (int64_t i = n - 1; i >= 1; --i)
            if (window[i - 1] * window[i] < 0.0f) return lo + i;
        hi = lo + 1; // the next window ends with this window's first sample
    }
    return -1;
}

int64_t AUDIOSIGNAL_GetNextZeroCrossing(_AUDIOSIGNAL* signal, int64_t from) {
    if (!signal) return -1;
    int64_t best = -1;
    for (int c = 0; c < signal->format.numChannels; ++c) {
        const int64_t p = AUDIOSIGNAL_GetNextZeroCrossingEx(signal, c, from);
        if (p >= 0 && (best < 0 || p < best)) best = p;
    }
    return best;
}

int64_t AUDIOSIGNAL_GetPrevZeroCrossing(_AUDIOSIGNAL* signal, int64_t from) {
    if (!signal) return -1;
    int64_t best = -1;
    for (int c = 0; c < signal->format.numChannels; ++c)
        best = std::max(best, AUDIOSIGNAL_GetPrevZeroCrossingEx(signal, c, from));
    return best;
}

} // extern "C"
