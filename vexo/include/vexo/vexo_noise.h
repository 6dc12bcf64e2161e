/* Per-channel noise suppressor over WebRTC's suppressor, in 10 ms frames. */
#ifndef VEXO_VEXO_NOISE_H
#define VEXO_VEXO_NOISE_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

typedef struct _VEXO_NOISESUP _VEXO_NOISESUP;

/* sampleRate 8000, 16000 or 32000; intensity 0 (mild) to 3 (most aggressive). */
VEXO_API _VEXO_NOISESUP* VEXO_CreateNoiseSupEx(int sampleRate, int intensity);
VEXO_API ReturnStatus VEXO_DestroyNoiseSup(_VEXO_NOISESUP* ns);
/* Frame length: 80, 160 or 320 samples; -1 for null. */
VEXO_API int VEXO_NoiseSupBufferSize(_VEXO_NOISESUP* ns);
/* 0 for null or a refused policy (the previous one stays). */
VEXO_API ReturnStatus VEXO_SetNoiseSupIntensity(_VEXO_NOISESUP* ns, int intensity);
/* One frame; in and out may be the same buffer. */
VEXO_API ReturnStatus VEXO_DoNoiseSup(_VEXO_NOISESUP* ns, const float* in, float* out);
VEXO_API ReturnStatus VEXO_DoNoiseSup16(_VEXO_NOISESUP* ns, const int16_t* in, int16_t* out);

ZK_END_DECLS

#endif
