// Per-channel noise suppressor: 10 ms frames, 32 kHz split into two 16 kHz bands.
#include "vexo/vexo_noise.h"

#include "noise_webrtc.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"
#include "zavokit/zk_mem.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kBandLength = 160;

struct BandFilter {
    int16_t bands[2 * kBandLength]; // low band, then high band
    int32_t state1[6];
    int32_t state2[6];
};

} // namespace

struct _VEXO_NOISESUP {
    _ZKMEMDESCR* memory;
    NsHandle* suppressor;
    int sampleRate;
    int frameLength;
    int16_t* input;
    int16_t* output;
    BandFilter* analysis;
    BandFilter* synthesis;
};

namespace {

int16_t saturate(float v) {
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(v); // truncation toward zero
}

void processFrame(_VEXO_NOISESUP* ns) {
    float in[2][kBandLength] = {};
    float out[2][kBandLength] = {};
    const float* inBands[2] = {in[0], in[1]};
    float* outBands[2] = {out[0], out[1]};
    if (ns->sampleRate == 32000) {
        BandFilter* a = ns->analysis;
        WebRtcSpl_AnalysisQMF(ns->input, 2 * kBandLength, a->bands, a->bands + kBandLength, a->state1,
                              a->state2);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < kBandLength; ++i)
                in[b][i] = a->bands[b * kBandLength + i];
        WebRtcNs_Analyze(ns->suppressor, in[0]);
        WebRtcNs_Process(ns->suppressor, inBands, 2, outBands);
        BandFilter* s = ns->synthesis;
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < kBandLength; ++i)
                s->bands[b * kBandLength + i] = saturate(out[b][i]);
        WebRtcSpl_SynthesisQMF(s->bands, s->bands + kBandLength, kBandLength, ns->output, s->state1,
                               s->state2);
        return;
    }
    const int n = ns->frameLength;
    for (int i = 0; i < n; ++i)
        in[0][i] = ns->input[i];
    WebRtcNs_Analyze(ns->suppressor, in[0]);
    WebRtcNs_Process(ns->suppressor, inBands, 1, outBands);
    for (int i = 0; i < n; ++i)
        ns->output[i] = saturate(out[0][i]);
}

} // namespace

extern "C" {

_VEXO_NOISESUP* VEXO_CreateNoiseSupEx(int sampleRate, int intensity) {
    if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000) {
        ZKDEBUG_Error(-1, "VEXO_CreateNoiseSup: Invalid sample rate.");
        return nullptr;
    }
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("Noise suppressor memory", 0, 0);
    if (!memory) return nullptr;
    auto* ns = static_cast<_VEXO_NOISESUP*>(ZKMEM_NewEx(memory, sizeof(_VEXO_NOISESUP), 0));
    if (!ns) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    ns->memory = memory;
    ns->sampleRate = sampleRate;
    ns->frameLength = sampleRate / 100;
    ns->input = static_cast<int16_t*>(ZKMEM_NewEx(memory, sizeof(int16_t) * ns->frameLength, 0));
    ns->output = static_cast<int16_t*>(ZKMEM_NewEx(memory, sizeof(int16_t) * ns->frameLength, 0));
    bool ok = ns->input && ns->output;
    if (ok && sampleRate == 32000) {
        ns->analysis = static_cast<BandFilter*>(ZKMEM_NewEx(memory, sizeof(BandFilter), 0));
        ns->synthesis = static_cast<BandFilter*>(ZKMEM_NewEx(memory, sizeof(BandFilter), 0));
        ok = ns->analysis && ns->synthesis;
    }
    if (ok) {
        ns->suppressor = WebRtcNs_Create();
        ok = ns->suppressor && WebRtcNs_Init(ns->suppressor, static_cast<uint32_t>(sampleRate)) == 0 &&
             WebRtcNs_set_policy(ns->suppressor, intensity) == 0;
    }
    if (!ok) {
        ZKDEBUG_Error(-1, "VEXO_CreateNoiseSup: cannot set up the suppressor (rate %d, intensity %d)",
                      sampleRate, intensity);
        if (ns->suppressor) WebRtcNs_Free(ns->suppressor);
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    return ns;
}

int VEXO_NoiseSupBufferSize(_VEXO_NOISESUP* ns) {
    return ns ? ns->frameLength : -1;
}

ReturnStatus VEXO_SetNoiseSupIntensity(_VEXO_NOISESUP* ns, int intensity) {
    if (!ns) return 0;
    return WebRtcNs_set_policy(ns->suppressor, intensity) == 0 ? 1 : 0;
}

ReturnStatus VEXO_DoNoiseSup(_VEXO_NOISESUP* ns, const float* in, float* out) {
    if (!ns || !in || !out) return 0;
    ZKUTILS_ConvertIEEEFloatToWord16(in, ns->input, ns->frameLength);
    processFrame(ns);
    ZKUTILS_ConvertWord16ToIEEEFloat(ns->output, out, ns->frameLength);
    return 1;
}

ReturnStatus VEXO_DoNoiseSup16(_VEXO_NOISESUP* ns, const int16_t* in, int16_t* out) {
    if (!ns || !in || !out) return 0;
    std::memcpy(ns->input, in, sizeof(int16_t) * ns->frameLength);
    processFrame(ns);
    std::memcpy(out, ns->output, sizeof(int16_t) * ns->frameLength);
    return 1;
}

ReturnStatus VEXO_DestroyNoiseSup(_VEXO_NOISESUP* ns) {
    if (!ns) return 0;
    WebRtcNs_Free(ns->suppressor);
    return ZKMEM_DisposeMemDescr(ns->memory) ? 1 : 0;
}

} // extern "C"
