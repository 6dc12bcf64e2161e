// The few functions of Debian's libwebrtc-audio-processing (0.3) that the noise suppressor calls.
// The library exports them but installs no header for them.
#ifndef VEXO_SRC_NOISE_WEBRTC_H
#define VEXO_SRC_NOISE_WEBRTC_H

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct NsHandleT NsHandle;

// Legacy floating-point noise suppressor. Init accepts 8000, 16000, 32000 and 48000 Hz and answers
// 0 on success; set_policy accepts modes 0 to 3. Analyze must see the low band of a frame before
// Process handles that frame's bands (160 samples each, or 80 at 8 kHz; values in 16-bit scale).
NsHandle* WebRtcNs_Create();
void WebRtcNs_Free(NsHandle* ns);
int WebRtcNs_Init(NsHandle* ns, uint32_t fs);
int WebRtcNs_set_policy(NsHandle* ns, int mode);
void WebRtcNs_Analyze(NsHandle* ns, const float* spframe);
void WebRtcNs_Process(NsHandle* ns, const float* const* spframe, size_t num_bands, float* const* outframe);

// Two-band QMF filter bank; each state vector holds six words.
void WebRtcSpl_AnalysisQMF(const int16_t* in_data, size_t in_data_length, int16_t* low_band,
                           int16_t* high_band, int32_t* filter_state1, int32_t* filter_state2);
void WebRtcSpl_SynthesisQMF(const int16_t* low_band, const int16_t* high_band, size_t band_length,
                            int16_t* out_data, int32_t* filter_state1, int32_t* filter_state2);
}

#endif
