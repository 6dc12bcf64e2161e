/* Frequency scales (log, mel, bark) and FFT-based cross-correlation. */
#ifndef VEXO_VEXO_SCALE_H
#define VEXO_VEXO_SCALE_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

/* log10(f) for f >= 1, else 1. */
VEXO_API double VEXOUTIL_Freq2LogFreq(double f);
VEXO_API double VEXOUTIL_LogFreq2Freq(double x);
VEXO_API double VEXOUTIL_Freq2Mels(double f);
VEXO_API double VEXOUTIL_Mels2Freq(double m);
VEXO_API double VEXOUTIL_Freq2Bark(double f);
/* Piecewise linear over the 25 bark band edges (not the exact inverse of VEXOUTIL_Freq2Bark). */
VEXO_API double VEXOUTIL_Bark2Freq(double z);

typedef struct _VEXO_XCORRPROC _VEXO_XCORRPROC;

/* Correlator of vectors of lenX and lenY values; M = max(lenX, lenY). */
VEXO_API _VEXO_XCORRPROC* VEXO_XcorrProcCreate(int lenX, int lenY);
VEXO_API ReturnStatus VEXO_XcorrProcDestroy(_VEXO_XCORRPROC* proc);
/* 2M - 1 (values written by an execute); -1 for null. */
VEXO_API int VEXO_XcorrVectorLength(_VEXO_XCORRPROC* proc);
/* out[tau + M - 1] = (1/M) sum_n x[n + tau] y[n], tau = -(M-1)..M-1; answers 2M - 1, 0 on failure. */
VEXO_API int VEXO_XcorrProcExecute(_VEXO_XCORRPROC* proc, const float* x, const float* y, float* out);
/* Cross-correlation with phase transform (whitened spectrum). */
VEXO_API int VEXO_XcorrPhatProcess(_VEXO_XCORRPROC* proc, const float* x, const float* y, float* out);
/* Normalised correlation at the peak; the peak's lag (x relative to y) goes to *lag. -1 on failure. */
VEXO_API double VEXO_XcorrCoef(const float* x, int lenX, const float* y, int lenY, int* lag);

ZK_END_DECLS

#endif
