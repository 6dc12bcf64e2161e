/* IIR filter objects over interleaved float frames, and a few small vector measures. */
#ifndef VEXO_VEXO_FILTER_H
#define VEXO_VEXO_FILTER_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

/* A filter runs on `channels` interleaved channels and keeps one set of memories per channel. */
typedef struct _VEXO_FILTER _VEXO_FILTER;

/* Design types stored in a filter (explicit coefficients and sections give 0). */
enum {
    VEXO_FILTER_LOWPASS = 0,
    VEXO_FILTER_HIGHPASS = 1,
    VEXO_FILTER_BANDPASS = 2,
    VEXO_FILTER_BANDSTOP = 3
};

/* Largest section count of a cascade. */
#define VEXO_FILTER_MAX_BIQUADS 65536
/* Largest channel count of a filter. */
#define VEXO_FILTER_MAX_CHANNELS 4096

/* Direct form b(z)/a(z); coefficients are divided by den[0]. Null for den[0] = 0, a count below 1,
   a null vector or a channel count outside 1..VEXO_FILTER_MAX_CHANNELS. */
VEXO_API _VEXO_FILTER* VEXO_CreateFilterFromCoefs(int channels, int numCount, const double* num, int denCount,
                                                  const double* den);
/* Cascade of `count` sections, five doubles each: a1, a2, b0, b1, b2 (a0 = 1). */
VEXO_API _VEXO_FILTER* VEXO_CreateFilterFromBiquads(int channels, int count, const double* sections);
/* New coefficients for a cascade of the same section count; memories are kept. */
VEXO_API ReturnStatus VEXO_UpdateFilterBiquads(_VEXO_FILTER* filter, int count, const double* sections);

/* Filters `length` interleaved values; in and out may be the same buffer. */
VEXO_API ReturnStatus VEXO_Filter(_VEXO_FILTER* filter, const float* in, float* out, int length);
/* Filters the frames that begin at value index start, start + step, ... while a whole frame fits in length.
 */
VEXO_API ReturnStatus VEXO_FilterEx(_VEXO_FILTER* filter, const float* in, float* out, int length, int start,
                                    int step);
VEXO_API ReturnStatus VEXO_ResetFilter(_VEXO_FILTER* filter);
/* Carries memories to a filter of the same form, channel count and type (so a parameter change does not
 * click). */
VEXO_API ReturnStatus VEXO_CopyFilterMemories(_VEXO_FILTER* dst, const _VEXO_FILTER* src);
VEXO_API ReturnStatus VEXO_DestroyFilter(_VEXO_FILTER* filter);

/* Design type (VEXO_FILTER_*) and channel count; -1 for null. */
VEXO_API int VEXO_FilterType(const _VEXO_FILTER* filter);
VEXO_API int VEXO_FilterNumChannels(const _VEXO_FILTER* filter);
/* Sections of a cascade (0 for the direct form or null); copies up to `capacity` rows of five doubles
   (a1, a2, b0, b1, b2) into sections when it is not null. */
VEXO_API int VEXO_FilterGetBiquads(const _VEXO_FILTER* filter, double* sections, int capacity);

/* 10 * log10(variance / 0.32768), 0 for a variance of 0 or less. */
VEXO_API float VEXO_CalcEnergy(const float* x, int n);
/* Sign changes between neighbours divided by n. */
VEXO_API float VEXO_CalcZeroCrossRate(const float* x, int n);
/* Fixed second-order high-pass, started from rest on every call. */
VEXO_API void VEXO_RemoveDC(const float* in, float* out, int n);
/* out[i] = a[i] * b[i] over n interleaved complex values (re, im). */
VEXO_API ReturnStatus VEXO_ComplexVectorMultiply(const float* a, const float* b, float* out, int n);

ZK_END_DECLS

#endif
