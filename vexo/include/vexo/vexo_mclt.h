/* Fast modulated complex lapped transform (FMCLT) and SOLAFS time-scale modification. */
#ifndef VEXO_VEXO_MCLT_H
#define VEXO_VEXO_MCLT_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

typedef struct _VEXO_FMCLTPROC _VEXO_FMCLTPROC;

/* M bands (blocks of 2M samples); null for M < 1. */
VEXO_API _VEXO_FMCLTPROC* VEXO_FMCLTProcCreate(int M);
VEXO_API ReturnStatus VEXO_FMCLTProcDestroy(_VEXO_FMCLTPROC* proc);
/* M + 1 complex values (2M + 2 floats). */
VEXO_API void VEXO_FMCLTFreqWindow(float* window, int M);
/* One analysis step: X, Y get M values each; previousBlock becomes newBlock. */
VEXO_API void VEXO_FMCLTDirect(_VEXO_FMCLTPROC* proc, float* X, float* Y, const float* newBlock,
                               float* previousBlock, const float* window);
/* One synthesis step: M samples to out, the next overlap to overlap; answers M (0 for null). */
VEXO_API int VEXO_FMCLTInverse(_VEXO_FMCLTPROC* proc, const float* X, const float* Y, float* out,
                               float* overlap, const float* window);
/* In-place DST-IV of M values scaled by 1/sqrt(2M). */
VEXO_API void VEXO_FMCLTCDTiv(_VEXO_FMCLTPROC* proc, float* values);

typedef struct _VEXO_SOLAFS _VEXO_SOLAFS;

/* One channel of interleaved audio (stride = distance between its samples). Null on bad sizes. */
VEXO_API _VEXO_SOLAFS* VEXO_SolafsCreate(int windowMs, int sampleRate, int stride);
VEXO_API void VEXO_SolafsDestroy(_VEXO_SOLAFS* s);
/* Stores up to frames samples data[offset + i * stride] at ratio (input samples per output sample,
   > 0); answers the number taken. */
VEXO_API int VEXO_SolafsInputData(_VEXO_SOLAFS* s, int offset, const float* data, int frames, float ratio);
/* Writes whole blocks to out[offset + i * stride]; answers the frames written. */
VEXO_API int VEXO_SolafsOutputData(_VEXO_SOLAFS* s, int offset, float* out, int maxFrames);
/* Input position that produced an output position (0 before any input). */
VEXO_API int64_t VEXO_SolafsTranslateCursorPosition(_VEXO_SOLAFS* s, int64_t outputPos);

ZK_END_DECLS

#endif
