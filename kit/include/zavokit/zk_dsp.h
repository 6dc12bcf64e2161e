/* Float vector helpers and sample-word conversions (hot paths, written to vectorise). */
#ifndef ZAVOKIT_ZK_DSP_H
#define ZAVOKIT_ZK_DSP_H

#include "zk_base.h"

ZK_BEGIN_DECLS

ZK_API double FVectorSumOfSquares(const float* x, int64_t n);
ZK_API float FVectorAbsMax(const float* x, int64_t n);
/* Index of the largest magnitude (-1 for n <= 0); its value goes to *value when not null. */
ZK_API int64_t FVectorArgAbsMax(const float* x, int64_t n, float* value);
/* Samples above upper or below lower. */
ZK_API int64_t FVectorCountClips(const float* x, int64_t n, float upper, float lower);
/* dst += src */
ZK_API void FVectorAdd(float* dst, const float* src, int64_t n);
ZK_API void FVectorMulScalar(float* x, float scalar, int64_t n);
ZK_API float FVectorMin(const float* x, int64_t n);
ZK_API float FVectorMax(const float* x, int64_t n);

/* IIR step in direct form I: den[0..order], num[0..order] (den[0] normalises). state1 keeps the
   last order inputs and state2 the last order outputs between calls (at least order values each;
   zero them to start), so filtering block by block equals one call. count float inputs to double
   outputs. */
ZK_API void FilterBlockFloat(const double* den, const double* num, int order, double* state1, double* state2,
                             const float* input, double* output, int count);

/* Float in [-1, 1) to integer words, rounded and clipped. Word24 results are right-aligned in int32. */
ZK_API void ZKUTILS_ConvertIEEEFloatToWord16(const float* in, int16_t* out, int64_t count);
ZK_API void ZKUTILS_ConvertIEEEFloatToWord24(const float* in, int32_t* out, int64_t count);
ZK_API void ZKUTILS_ConvertIEEEFloatToWord32(const float* in, int32_t* out, int64_t count);
/* Integer words to float: x / 2^(bits-1). */
ZK_API void ZKUTILS_ConvertWord16ToIEEEFloat(const int16_t* in, float* out, int64_t count);
ZK_API void ZKUTILS_ConvertWord32ToIEEEFloat(const int32_t* in, float* out, int64_t count);

ZK_END_DECLS

#endif
