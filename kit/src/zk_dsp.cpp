// Float vector helpers, the IIR block filter and sample-word conversions.
// Reductions keep kLanes independent accumulators so that the compiler can vectorise them without
// reassociating floating-point sums (no -ffast-math needed); the lanes are combined at the end.
#include "zavokit/zk_dsp.h"
#include "zavokit/zk_debug.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kLanes = 8;

// The word conversions clip with compares; GCC vectorises those only when it may assume that no
// code watches floating-point exception flags, which nothing in the library does.
#if defined(__GNUC__) && !defined(__clang__)
#define ZK_NO_FP_TRAPS __attribute__((optimize("no-trapping-math")))
#else
#define ZK_NO_FP_TRAPS
#endif

inline float absf(float v) {
    return std::fabs(v);
}
// Written as compare-and-select so that it maps onto vector min/max instructions.
inline float maxf(float a, float b) {
    return a < b ? b : a;
}
inline float minf(float a, float b) {
    return b < a ? b : a;
}

// Reduction of x[0..n) with Pick (min or max) over kLanes accumulators; n > 0.
template <float (*Pick)(float, float)> inline float reduceLanes(const float* x, int64_t n) {
    float acc[kLanes];
    for (float& a : acc)
        a = x[0];
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int64_t j = 0; j < kLanes; ++j)
            acc[j] = Pick(acc[j], x[i + j]);
    float m = x[0];
    for (; i < n; ++i)
        m = Pick(m, x[i]);
    for (float a : acc)
        m = Pick(m, a);
    return m;
}

// Rounds half away from zero and clips to the word range; NaN gives 0. scale is 2^(bits-1);
// top is the largest float not above the largest word (2^31 - 1 itself is not a float). The
// fraction is taken exactly in single precision, so no value rounds the wrong way.
ZK_NO_FP_TRAPS inline int32_t toWord(float x, float scale, float top, int32_t highest) {
    float v = x * scale;
    v = v > -scale ? v : -scale;
    const bool over = v >= scale;
    v = v < top ? v : top;
    int32_t r = int32_t(v);
    const float frac = v - float(r);
    r += int32_t(frac >= 0.5f) - int32_t(frac <= -0.5f);
    r = over ? highest : r;
    return x == x ? r : 0;
}

} // namespace

extern "C" {

double FVectorSumOfSquares(const float* x, int64_t n) {
    if (!x || n <= 0) return 0.0;
    double acc[kLanes] = {};
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int64_t j = 0; j < kLanes; ++j)
            acc[j] += double(x[i + j]) * double(x[i + j]);
    double sum = 0.0;
    for (; i < n; ++i)
        sum += double(x[i]) * double(x[i]);
    for (double a : acc)
        sum += a;
    return sum;
}

float FVectorAbsMax(const float* x, int64_t n) {
    if (!x || n <= 0) return 0.0f;
    float acc[kLanes] = {};
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int64_t j = 0; j < kLanes; ++j)
            acc[j] = maxf(acc[j], absf(x[i + j]));
    float m = 0.0f;
    for (; i < n; ++i)
        m = maxf(m, absf(x[i]));
    for (float a : acc)
        m = maxf(m, a);
    return m;
}

int64_t FVectorArgAbsMax(const float* x, int64_t n, float* value) {
    if (!x || n <= 0) {
        if (value) *value = 0.0f;
        return -1;
    }
    // The vectorised maximum first, then the first sample that reaches it.
    float m = FVectorAbsMax(x, n);
    int64_t index = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (absf(x[i]) == m) {
            index = i;
            break;
        }
    }
    if (value) *value = x[index];
    return index;
}

int64_t FVectorCountClips(const float* x, int64_t n, float upper, float lower) {
    if (!x || n <= 0) return 0;
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i)
        count += (x[i] > upper) | (x[i] < lower);
    return count;
}

void FVectorAdd(float* dst, const float* src, int64_t n) {
    if (!dst || !src) return;
    for (int64_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

void FVectorMulScalar(float* x, float scalar, int64_t n) {
    if (!x) return;
    for (int64_t i = 0; i < n; ++i)
        x[i] *= scalar;
}

float FVectorMin(const float* x, int64_t n) {
    if (!x || n <= 0) return 0.0f;
    return reduceLanes<minf>(x, n);
}

float FVectorMax(const float* x, int64_t n) {
    if (!x || n <= 0) return 0.0f;
    return reduceLanes<maxf>(x, n);
}

// Direct form I: state1 holds the last inputs and state2 the last outputs, newest first, so a long
// signal filtered block by block gives the same samples as in one call.
void FilterBlockFloat(const double* den, const double* num, int order, double* state1, double* state2,
                      const float* input, double* output, int count) {
    if (count <= 0) return;
    if (!den || !num || order < 0 || (order > 0 && (!state1 || !state2)) || !input || !output) {
        ZKDEBUG_Error(-1, "FilterBlockFloat: invalid arguments");
        return;
    }
    if (den[0] == 0.0 || !std::isfinite(den[0])) {
        ZKDEBUG_Error(-1, "FilterBlockFloat: first denominator coefficient is zero");
        std::memset(output, 0, sizeof(double) * size_t(count));
        return;
    }
    const double norm = 1.0 / den[0];
    for (int i = 0; i < count; ++i) {
        const double x = input[i];
        double acc = num[0] * x;
        for (int k = 1; k <= order; ++k)
            acc += num[k] * state1[k - 1] - den[k] * state2[k - 1];
        const double y = acc * norm;
        for (int k = order - 1; k > 0; --k) {
            state1[k] = state1[k - 1];
            state2[k] = state2[k - 1];
        }
        if (order > 0) {
            state1[0] = x;
            state2[0] = y;
        }
        output[i] = y;
    }
}

ZK_NO_FP_TRAPS void ZKUTILS_ConvertIEEEFloatToWord16(const float* in, int16_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = int16_t(toWord(in[i], 32768.0f, 32767.0f, 32767));
}

ZK_NO_FP_TRAPS void ZKUTILS_ConvertIEEEFloatToWord24(const float* in, int32_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = toWord(in[i], 8388608.0f, 8388607.0f, 8388607);
}

ZK_NO_FP_TRAPS void ZKUTILS_ConvertIEEEFloatToWord32(const float* in, int32_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = toWord(in[i], 2147483648.0f, 2147483520.0f, INT32_MAX);
}

void ZKUTILS_ConvertWord16ToIEEEFloat(const int16_t* in, float* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = float(in[i]) * (1.0f / 32768.0f);
}

void ZKUTILS_ConvertWord32ToIEEEFloat(const int32_t* in, float* out, int64_t count) {
    if (!in || !out) return;
    // Through double so that large words round once, not twice.
    for (int64_t i = 0; i < count; ++i)
        out[i] = float(double(in[i]) * (1.0 / 2147483648.0));
}

} // extern "C"
