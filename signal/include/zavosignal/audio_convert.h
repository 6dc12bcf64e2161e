/* Conversions between the sample representations, interleaving, per-channel gains and the
   progress step of long operations. "IEEE float" is float with full scale +-1.0 (the system's own),
   "Float" is float in the 16-bit range (+-32768), "16" is int16. Counts are samples unless named
   frames. Conversions answer 1, or 0 for a null buffer. */
#ifndef ZAVOSIGNAL_AUDIO_CONVERT_H
#define ZAVOSIGNAL_AUDIO_CONVERT_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* x 32768 in double precision, clipped to -32768 .. 32767, truncated toward zero. */
AUDIO_API ReturnStatus AUDIO_IEEEFloatToWord16(const float* source, int16_t* destination, int64_t count);
/* x 2^-15. */
AUDIO_API ReturnStatus AUDIO_Word16ToFloatIEEE(const int16_t* source, float* destination, int64_t count);
/* Clipped to -32768 .. 32767, truncated toward zero. */
AUDIO_API ReturnStatus AUDIO_FloatToWord16(const float* source, int16_t* destination, int64_t count);
/* Unscaled. */
AUDIO_API ReturnStatus AUDIO_Word16ToFloat(const int16_t* source, float* destination, int64_t count);

/* destination[i] = source[channel + i x stride]; answers destination (null for a null buffer). */
AUDIO_API float* AUDIO_DeInterleaveBuffer(const float* source, float* destination, int64_t frames,
                                          int channel, int stride);
/* destination[channel + i x stride] = source[i]; answers destination. */
AUDIO_API float* AUDIO_InterleaveBuffer(const float* source, float* destination, int64_t frames, int channel,
                                        int stride);
/* Multiplies every sample of interleaved channel c by gains[c]. */
AUDIO_API ReturnStatus AUDIO_ChangeGains(float* samples, int64_t frames, const double* gains,
                                         int numChannels);
/* Approaches the target gains smoothly: per channel, each sample is multiplied by g, then
   g = 0.99 g + 0.01 target; the last g is stored back into currentGains. */
AUDIO_API ReturnStatus AUDIO_ChangeGainsWidthFade(float* samples, int64_t frames, const double* targetGains,
                                                  double* currentGains, int numChannels);

/* Units between two progress notices of an operation over total units: total / 1000, or 100000
   when total exceeds 100000999. */
AUDIO_API int64_t AUDIO_EvalIdealNotifyStep(int64_t total);

ZK_END_DECLS

#endif
