// The legacy echo canceller and gain control of Debian's libwebrtc-audio-processing (0.3). The
// library exports them but installs no header for them; these are the 0.3 signatures.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Echo canceller. nlpMode 0 conservative, 1 moderate, 2 aggressive; the other fields 0 or 1.
struct WebRtcLegacyAecConfig {
    int16_t nlpMode;
    int16_t skewMode;
    int16_t metricsMode;
    int delay_logging;
};

void* WebRtcAec_Create();
void WebRtcAec_Free(void* aecInst);
// Answers 0 on success (sample rates 8000, 16000, 32000 or 48000 Hz).
int32_t WebRtcAec_Init(void* aecInst, int32_t sampFreq, int32_t scSampFreq);
int32_t WebRtcAec_BufferFarend(void* aecInst, const float* farend, size_t nrOfSamples);
int32_t WebRtcAec_Process(void* aecInst, const float* const* nearend, size_t num_bands, float* const* out,
                          size_t nrOfSamples, int16_t msInSndCardBuf, int32_t skew);
int WebRtcAec_set_config(void* handle, WebRtcLegacyAecConfig config);
int WebRtcAec_GetDelayMetrics(void* handle, int* median, int* std, float* fraction_poor_delays);

// Gain control. agcMode 0 unchanged, 1 adaptive analog, 2 adaptive digital, 3 fixed digital.
void* WebRtcAgc_Create();
void WebRtcAgc_Free(void* agcInst);
int WebRtcAgc_Init(void* agcInst, int32_t minLevel, int32_t maxLevel, int16_t agcMode, uint32_t fs);
int WebRtcAgc_AddMic(void* agcInst, int16_t* const* inMic, size_t num_bands, size_t samples);
int WebRtcAgc_Process(void* agcInst, const int16_t* const* inNear, size_t num_bands, size_t samples,
                      int16_t* const* out, int32_t inMicLevel, int32_t* outMicLevel, int16_t echo,
                      uint8_t* saturationWarning);
}
