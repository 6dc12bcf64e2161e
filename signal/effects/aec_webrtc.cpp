// Thin wrappers over WebRTC's legacy echo canceller and gain control, 10 ms frames at 8 or 16 kHz.
#include "effects/webrtc_legacy.h"

#include "zavosignal/audio_voice.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <new>

struct _AUDIOAEC {
    void* canceller;
    uint8_t delayLogging;
    int sampleRate;
    int frameSize;
};

struct _AUDIOAGC {
    void* instance;
};

namespace {

constexpr int kMaxFrame = 160;

bool webrtcRate(int rate) {
    return rate == 8000 || rate == 16000;
}

int16_t clampWord(float v) {
    const float r = std::nearbyint(v);
    if (!(r > -32768.0f)) return r != r ? 0 : -32768; // NaN as 0
    if (r > 32767.0f) return 32767;
    return int16_t(r);
}

} // namespace

extern "C" {

_AUDIOAEC* AUDIOAEC_CreateChannelEx(int rate, int delayLogging) {
    if (!webrtcRate(rate)) {
        ZKDEBUG_Error(-1, "AUDIOAEC_CreateChannelEx: unsupported rate %d", rate);
        return nullptr;
    }
    void* inst = WebRtcAec_Create();
    if (!inst) {
        ZKDEBUG_Error(-1, "AUDIOAEC_CreateChannelEx: cannot create the canceller");
        return nullptr;
    }
    if (WebRtcAec_Init(inst, rate, rate) != 0) {
        WebRtcAec_Free(inst);
        ZKDEBUG_Error(-1, "AUDIOAEC_CreateChannelEx: cannot initialise the canceller");
        return nullptr;
    }
    WebRtcLegacyAecConfig config{};
    config.nlpMode = 1;
    config.skewMode = 0;
    config.metricsMode = 0;
    config.delay_logging = delayLogging ? 1 : 0;
    WebRtcAec_set_config(inst, config);
    auto* aec = new (std::nothrow) _AUDIOAEC{};
    if (!aec) {
        WebRtcAec_Free(inst);
        return nullptr;
    }
    aec->canceller = inst;
    aec->delayLogging = delayLogging ? 1 : 0;
    aec->sampleRate = rate;
    aec->frameSize = rate / 100;
    return aec;
}

int AUDIOAEC_FrameSize(_AUDIOAEC* aec) {
    return aec ? aec->frameSize : -1;
}

int AUDIOAEC_BufferFarend(_AUDIOAEC* aec, const float* samples, int count) {
    if (!aec || !samples || count <= 0 || count > kMaxFrame) return 0;
    float buffer[kMaxFrame];
    for (int i = 0; i < count; ++i)
        buffer[i] = samples[i] * 32768.0f;
    return WebRtcAec_BufferFarend(aec->canceller, buffer, size_t(count)) == 0 ? 1 : 0;
}

int AUDIOAEC_Process(_AUDIOAEC* aec, const float* nearSamples, float* out, int count) {
    // WebRTC reads and writes one whole frame.
    if (!aec || !nearSamples || !out || count != aec->frameSize) return 0;
    float buffer[kMaxFrame];
    for (int i = 0; i < count; ++i)
        buffer[i] = nearSamples[i] * 32768.0f;
    const float* nearBands[1] = {buffer};
    float* outBands[1] = {out};
    if (WebRtcAec_Process(aec->canceller, nearBands, 1, outBands, size_t(aec->frameSize), 0, 0) != 0) return 0;
    for (int i = 0; i < aec->frameSize; ++i)
        out[i] *= 1.0f / 32768.0f;
    return 1;
}

int AUDIOAEC_ProcessFrame(_AUDIOAEC* aec, const float* farSamples, const float* nearSamples, float* out) {
    if (!aec) return 0;
    return AUDIOAEC_BufferFarend(aec, farSamples, aec->frameSize) &&
           AUDIOAEC_Process(aec, nearSamples, out, aec->frameSize);
}

int AUDIOAEC_BufferFarend16(_AUDIOAEC* aec, const int16_t* samples, int count) {
    if (!aec || !samples || count <= 0 || count > kMaxFrame) return 0;
    float buffer[kMaxFrame];
    for (int i = 0; i < count; ++i)
        buffer[i] = float(samples[i]);
    return WebRtcAec_BufferFarend(aec->canceller, buffer, size_t(count)) == 0 ? 1 : 0;
}

int AUDIOAEC_Process16(_AUDIOAEC* aec, const int16_t* nearSamples, int16_t* out, int count) {
    if (!aec || !nearSamples || !out || count != aec->frameSize) return 0;
    float in[kMaxFrame], result[kMaxFrame];
    for (int i = 0; i < count; ++i)
        in[i] = float(nearSamples[i]);
    const float* nearBands[1] = {in};
    float* outBands[1] = {result};
    if (WebRtcAec_Process(aec->canceller, nearBands, 1, outBands, size_t(aec->frameSize), 0, 0) != 0) return 0;
    for (int i = 0; i < aec->frameSize; ++i)
        out[i] = clampWord(result[i]);
    return 1;
}

int AUDIOAEC_ProcessFrame16(_AUDIOAEC* aec, const int16_t* farSamples, const int16_t* nearSamples, int16_t* out) {
    if (!aec) return 0;
    return AUDIOAEC_BufferFarend16(aec, farSamples, aec->frameSize) &&
           AUDIOAEC_Process16(aec, nearSamples, out, aec->frameSize);
}

int AUDIOAEC_GetDelayMetrics(_AUDIOAEC* aec, int* median, int* deviation) {
    if (!aec || !aec->delayLogging || !median || !deviation) return 0;
    float poor = 0;
    return WebRtcAec_GetDelayMetrics(aec->canceller, median, deviation, &poor) == 0 ? 1 : 0;
}

void AUDIOAEC_Destroy(_AUDIOAEC** aec) {
    if (!aec || !*aec) return;
    WebRtcAec_Free((*aec)->canceller);
    delete *aec;
    *aec = nullptr;
}

_AUDIOAGC* AUDIOAGC_Create(int minLevel, int maxLevel, int rate) {
    if (!webrtcRate(rate)) {
        ZKDEBUG_Error(-1, "AUDIOAGC_Create: unsupported rate %d", rate);
        return nullptr;
    }
    void* inst = WebRtcAgc_Create();
    if (!inst) {
        ZKDEBUG_Error(-1, "AUDIOAGC_Create: cannot create the gain control");
        return nullptr;
    }
    if (WebRtcAgc_Init(inst, minLevel, maxLevel, 1, uint32_t(rate)) != 0) {
        WebRtcAgc_Free(inst);
        ZKDEBUG_Error(-1, "AUDIOAGC_Create: cannot initialise the gain control");
        return nullptr;
    }
    auto* agc = new (std::nothrow) _AUDIOAGC{inst};
    if (!agc) WebRtcAgc_Free(inst);
    return agc;
}

int AUDIOAGC_Process16(_AUDIOAGC* agc, int samples, const int16_t* in, int16_t* out, int inMicLevel,
                       int* outMicLevel, uint8_t* saturationWarning) {
    if (!agc || !agc->instance || !in || !out || !outMicLevel) return -1;
    if (samples != 80 && samples != 160) return -1;
    // WebRTC may scale the microphone band in place: it works on a copy, so `in` stays as given.
    int16_t mic[kMaxFrame];
    std::copy(in, in + samples, mic);
    int16_t* inBands[1] = {mic};
    const int added = WebRtcAgc_AddMic(agc->instance, inBands, 1, size_t(samples));
    if (added != 0) return added;
    int16_t* outBands[1] = {out};
    int32_t level = 0;
    uint8_t saturation = 0;
    const int r = WebRtcAgc_Process(agc->instance, inBands, 1, size_t(samples), outBands, inMicLevel, &level, 0,
                                    &saturation);
    *outMicLevel = level;
    if (saturationWarning) *saturationWarning = saturation;
    return r;
}

int AUDIOAGC_Destroy(_AUDIOAGC* agc) {
    if (!agc) return -1;
    if (agc->instance) WebRtcAgc_Free(agc->instance);
    delete agc;
    return 0;
}

} // extern "C"
