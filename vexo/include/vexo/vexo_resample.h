/* Sample-rate conversion of one channel of float samples, and interpolation over sorted tables. */
#ifndef VEXO_VEXO_RESAMPLE_H
#define VEXO_VEXO_RESAMPLE_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

typedef struct _VEXO_ResampleData _VEXO_ResampleData;

/* Converter kinds. */
enum { VEXO_RESAMPLE_POLYPHASE = 0, VEXO_RESAMPLE_ZOH = 1, VEXO_RESAMPLE_LANCZOS = 2 };

/* params: "type=polyphase|poly|lanczos|zoh,order=30,delaycompensation=1,alpha=5" (case-insensitive);
   null or "none" gives the polyphase kernel. Null on invalid rates or parameters. */
VEXO_API _VEXO_ResampleData* VEXO_ResampleInit(int inRate, int outRate, const char* params);
/* Converts count samples; out needs room for count * outRate / inRate + 1 values. Answers the number of
   samples written, -1 for an unusable converter or arguments. */
VEXO_API int VEXO_Resample(_VEXO_ResampleData* conv, const float* in, float* out, int count);
/* Samples a flush can still produce (0 for kernels without a flush), -1 for a null converter. */
VEXO_API int VEXO_ResampleFlushBufferSize(_VEXO_ResampleData* conv);
/* Writes at most max of the samples still held in the filter; may be called again for the rest.
   -1 for a null converter. */
VEXO_API int VEXO_ResampleFlushBuffersEx(_VEXO_ResampleData* conv, float* out, int max);
VEXO_API ReturnStatus VEXO_ResampleDestroy(_VEXO_ResampleData* conv);
/* Kind of a converter (VEXO_RESAMPLE_*), -1 for null. */
VEXO_API int VEXO_ResampleKind(const _VEXO_ResampleData* conv);

/* Second derivatives y2[0..n-1] of the cubic spline through (x, y), x increasing. A boundary slope above
   9.9e29 gives a natural end. */
VEXO_API void VEXOSPLINE_Estimate(const float* x, const float* y, int n, float* y2, float slope0,
                                  float slopeN);
VEXO_API float VEXOSPLINE_Interpolate(const float* x, const float* y, const float* y2, int n, float at);
/* Piecewise-linear value at `at`; the end segments extend beyond the table. */
VEXO_API float VEXOINTERPOLATE_Linear(const float* x, const float* y, int n, float at);

ZK_END_DECLS

#endif
