// The signal's format: the format check, installing a format, channel identities from the channel
// mask, enabled and disabled channels, derived formats, ranges and frame/time conversions.
#include "signal_internal.h"

#include "zavosignal/audio_names.h"
#include "zavosignal/audio_regiontimeline.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kMaxSpeakerBits = 8;

// Speaker bits in the order channels take them. Bits 38 and 39 (front left/right of centre in WAVE
// masks) come before the back pair.
constexpr int kSpeakerWalk[] = {32, 33, 34, 35, 38, 39, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};

uint64_t defaultMask(int channels) {
    if (channels >= 32) return 0xFFFFFFFFull;
    if (channels == 31) return 0xBFFFFFFFull;
    return (1ull << channels) - 1;
}

int countBits(uint64_t mask, int channels) {
    return std::min(std::popcount(mask), channels);
}

void sendLimit(int kind, int32_t limit, int32_t value) {
    ZKNOTIFY_SendEvent(nullptr, 0, kind, &limit, &value);
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_SupportFormat(const _audio_format* format) {
    if (!format || format->numChannels <= 0) return 0;
    if (format->sampleRate < AUDIO_MIN_SAMPLE_RATE) {
        sendLimit(AUDIOSIGNAL_MIN_SAMPLE_RATE_EXCEEDED, AUDIO_MIN_SAMPLE_RATE, format->sampleRate);
        return 0;
    }
    if (format->numChannels > AUDIO_MAX_CHANNELS) {
        sendLimit(AUDIOSIGNAL_MAX_NUM_CHANNELS_EXCEEDED, AUDIO_MAX_CHANNELS, format->numChannels);
        return 0;
    }
    if (format->sampleRate > AUDIO_MAX_SAMPLE_RATE) {
        sendLimit(AUDIOSIGNAL_MAX_SAMPLE_RATE_EXCEEDED, AUDIO_MAX_SAMPLE_RATE, format->sampleRate);
        return 0;
    }
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetFormat(_AUDIOSIGNAL* signal, const _audio_format* format) {
    if (!signal || !format || !AUDIOSIGNAL_SupportFormat(format)) return 0;
    signal->format = *format;
    const int n = format->numChannels;
    if (format->channelMask == 0 || std::popcount(format->channelMask) != n)
        signal->format.channelMask = defaultMask(n);
    return AUDIOSIGNAL_IdentifyChannels(signal);
}

ReturnStatus AUDIOSIGNAL_IdentifyChannels(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    const uint64_t mask = signal->format.channelMask;
    const int bits = std::popcount(mask);
    if (mask == 0 || bits > AUDIOSIGNAL_MAX_CHANNELS) return 0;
    const int channels = std::min<int>(signal->format.numChannels, AUDIOSIGNAL_MAX_CHANNELS);
    uint64_t ids[AUDIOSIGNAL_MAX_CHANNELS] = {};
    int assigned = 0;
    auto give = [&](int bit) {
        if (assigned < channels && (mask >> bit) & 1) ids[assigned++] = 1ull << bit;
    };
    if ((mask >> 32) == 0) {
        for (int b = 0; b < 30; ++b)
            give(b);
        give(31);
        give(30);
    } else if (bits <= kMaxSpeakerBits && bits == channels) {
        // A WAVE mask stores its channels in ascending bit order. When it holds both the back pair
        // and the pair beside the centre, the walk would swap their labels, so that order wins.
        const bool bothPairs = (mask & (3ull << 36)) && (mask & (3ull << 38));
        if (bothPairs) {
            for (int b = 32; b <= 49; ++b)
                give(b);
        } else {
            for (int b : kSpeakerWalk)
                give(b);
        }
    } else {
        for (int c = 0; c < channels; ++c)
            ids[c] = 1ull << c;
        assigned = channels;
    }
    std::memcpy(signal->channelIds, ids, sizeof ids);
    return assigned == signal->format.numChannels ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_SetSampleRate(_AUDIOSIGNAL* signal, uint32_t sampleRate) {
    if (!signal || signal->pipe) return 0;
    if (!AUDIOSIGNAL_AdjustRegionSampleRate(signal, signal->format.sampleRate, static_cast<int>(sampleRate)))
        return 0;
    signal->format.sampleRate = static_cast<int32_t>(sampleRate);
    AUDIOSIGNAL_NotifyChange(signal, false);
    return 1;
}

int AUDIOSIGNAL_SampleRate(_AUDIOSIGNAL* signal) {
    return signal ? signal->format.sampleRate : 0;
}
int AUDIOSIGNAL_NumChannels(_AUDIOSIGNAL* signal) {
    return signal ? signal->format.numChannels : 0;
}
int AUDIOSIGNAL_BitsPerSample(_AUDIOSIGNAL* signal) {
    return signal ? signal->format.bitsPerSample : 0;
}

_audio_format* AUDIOSIGNAL_GetFormat(_audio_format* out, _AUDIOSIGNAL* signal) {
    if (!out) return out;
    if (!signal) return AUDIO_NullFormat(out);
    *out = signal->format;
    return out;
}

_audio_format* AUDIOSIGNAL_GetFormatRef(_AUDIOSIGNAL* signal) {
    return signal ? &signal->format : nullptr;
}

int AUDIOSIGNAL_GetFormatString(_AUDIOSIGNAL* signal, char* buffer, int size) {
    if (!signal) return 0;
    return AUDIO_ConvertFormatToString(&signal->format, buffer, size);
}

uint64_t AUDIOSIGNAL_GetChannelId(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index >= signal->format.numChannels) return 0;
    return signal->channelIds[index];
}

const char* AUDIOSIGNAL_GetChannelName(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index >= signal->format.numChannels) return nullptr;
    return AUDIODEF_ChannelString(signal->channelIds[index], signal->format.numChannels);
}

const char* AUDIOSIGNAL_GetChannelShortName(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index >= signal->format.numChannels) return nullptr;
    return AUDIODEF_ShortChannelString(signal->channelIds[index], signal->format.numChannels);
}

bool AUDIOSIGNAL_ChannelActive(_AUDIOSIGNAL* signal, int index) {
    return signal && index >= 0 && index < signal->format.numChannels &&
           !((signal->disabledChannels >> index) & 1);
}

bool AUDIOSIGNAL_ChannelIsActive(_AUDIOSIGNAL* signal, int index) {
    if (!signal) return false;
    if (index < 0 || index >= 32) return true;
    return !((static_cast<uint32_t>(signal->disabledChannels) >> index) & 1);
}

ReturnStatus AUDIOSIGNAL_EnableChannel(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index >= signal->format.numChannels) return 0;
    const uint64_t bit = 1ull << index;
    if (!(signal->disabledChannels & bit)) return 0;
    signal->disabledChannels &= ~bit;
    return 1;
}

ReturnStatus AUDIOSIGNAL_DisableChannel(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index >= signal->format.numChannels) return 0;
    const uint64_t bit = 1ull << index;
    if (signal->disabledChannels & bit) return 0;
    signal->disabledChannels |= bit;
    return 1;
}

uint64_t AUDIOSIGNAL_GetActiveChannelMask(_AUDIOSIGNAL* signal) {
    if (!signal || signal->format.numChannels <= 0) return 0;
    const int n = std::min<int>(signal->format.numChannels, 64);
    const uint64_t all = n >= 64 ? ~0ull : (1ull << n) - 1;
    return all & ~signal->disabledChannels;
}

int AUDIOSIGNAL_NumActiveChannels(_AUDIOSIGNAL* signal) {
    return signal ? std::popcount(AUDIOSIGNAL_GetActiveChannelMask(signal)) : 0;
}

uint64_t AUDIOSIGNAL_GetDisabledChannelMask(_AUDIOSIGNAL* signal) {
    return signal ? signal->disabledChannels : 0;
}

_audio_format* AUDIOSIGNAL_GetActiveFormat(_audio_format* out, _AUDIOSIGNAL* signal) {
    if (!AUDIOSIGNAL_GetFormat(out, signal) || !signal) return out;
    const int active = AUDIOSIGNAL_NumActiveChannels(signal);
    if (active != signal->format.numChannels) {
        out->numChannels = static_cast<int16_t>(active);
        out->channelMask = 0;
    }
    return out;
}

_audio_format* AUDIOSIGNAL_GetMaskedFormat(_audio_format* out, _AUDIOSIGNAL* signal, uint64_t mask) {
    if (!AUDIOSIGNAL_GetFormat(out, signal) || !signal) return out;
    out->numChannels = static_cast<int16_t>(countBits(mask, signal->format.numChannels));
    return out;
}

int64_t AUDIOSIGNAL_ClearAudioBuffer(_AUDIOSIGNAL* signal, uint64_t mask, float* buffer, int64_t frames) {
    if (!signal || !buffer || frames <= 0) return 0;
    std::memset(buffer, 0,
                sizeof(float) * static_cast<size_t>(frames) *
                    static_cast<size_t>(countBits(mask, signal->format.numChannels)));
    return frames;
}

ReturnStatus AUDIOSIGNAL_CheckAdjustRange(_AUDIOSIGNAL* signal, int64_t* begin, int64_t* end) {
    if (!signal || !begin || !end) return 0;
    int64_t lo = std::min(*begin, *end), hi = std::max(*begin, *end);
    const int64_t n = signal->numFrames;
    if (lo < 0) {
        lo = 0;
        if (hi < 0) hi = 0;
    }
    if (hi >= n) {
        hi = n - 1;
        if (lo > hi) lo = hi;
    }
    if (n < lo || hi < 0 || lo == hi) return 0;
    *begin = lo;
    *end = hi;
    return 1;
}

double AUDIOSIGNAL_Length(_AUDIOSIGNAL* signal) {
    return signal ? AUDIO_Sample2Time(&signal->format, signal->numFrames) : 0.0;
}

double AUDIOSIGNAL_Time(_AUDIOSIGNAL* signal, int64_t frame) {
    return signal ? AUDIO_Sample2Time(&signal->format, frame) : -1.0;
}

int64_t AUDIOSIGNAL_Sample(_AUDIOSIGNAL* signal, double seconds) {
    return signal ? AUDIO_Time2Sample(&signal->format, seconds) : -1;
}

// ---- Access locks ---------------------------------------------------------------------------------

ReturnStatus AUDIOSIGNAL_GetReadAccess(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    return signal->rwLock ? ReadWriteLock_ReadLock(signal->rwLock) : 1;
}

ReturnStatus AUDIOSIGNAL_TryReadAccess(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    return signal->rwLock ? ReadWriteLock_TryReadLock(signal->rwLock) : 1;
}

ReturnStatus AUDIOSIGNAL_ReleaseReadAccess(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    return signal->rwLock ? ReadWriteLock_ReadUnlock(signal->rwLock) : 1;
}

ReturnStatus AUDIOSIGNAL_GetWriteAccess(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    if (!signal->rwLock) return 1;
    signal->writeRequested.store(1, std::memory_order_relaxed);
    const ReturnStatus r = ReadWriteLock_WriteLock(signal->rwLock);
    signal->writeRequested.store(0, std::memory_order_relaxed);
    return r;
}

ReturnStatus AUDIOSIGNAL_ReleaseWriteAccess(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    return signal->rwLock ? ReadWriteLock_WriteUnlock(signal->rwLock) : 1;
}

bool AUDIOSIGNAL_WriteAccessRequested(_AUDIOSIGNAL* signal) {
    return signal && signal->writeRequested.load(std::memory_order_relaxed);
}

} // extern "C"
