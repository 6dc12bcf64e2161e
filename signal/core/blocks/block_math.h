// Hot loops over block samples: extremes, sums, transformed copies and clip counts.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zavo::blocks {

// Extremes of x[0..n); n > 0.
inline void rangeMinMax(const float* x, int64_t n, float& mn, float& mx) {
    int64_t i = 0;
    float lo = x[0], hi = x[0];
#if defined(__SSE2__)
    if (n >= 16) {
        __m128 vlo0 = _mm_loadu_ps(x), vhi0 = vlo0;
        __m128 vlo1 = _mm_loadu_ps(x + 4), vhi1 = vlo1;
        for (i = 8; i + 8 <= n; i += 8) {
            const __m128 a = _mm_loadu_ps(x + i), b = _mm_loadu_ps(x + i + 4);
            vlo0 = _mm_min_ps(vlo0, a);
            vhi0 = _mm_max_ps(vhi0, a);
            vlo1 = _mm_min_ps(vlo1, b);
            vhi1 = _mm_max_ps(vhi1, b);
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, _mm_min_ps(vlo0, vlo1));
        _mm_store_ps(h, _mm_max_ps(vhi0, vhi1));
        lo = l[0];
        hi = h[0];
        for (int k = 1; k < 4; ++k) {
            lo = l[k] < lo ? l[k] : lo;
            hi = h[k] > hi ? h[k] : hi;
        }
    }
#endif
    for (const float* p = x + i; p < x + n; ++p) {
        lo = *p < lo ? *p : lo;
        hi = *p > hi ? *p : hi;
    }
    mn = lo;
    mx = hi;
}

// Sum and sum of squares of x[0..n) in double precision.
inline void rangeSums(const float* x, int64_t n, double& sum, double& sum2) {
    int64_t i = 0;
    double s = 0.0, q = 0.0;
#if defined(__SSE2__)
    __m128d s0 = _mm_setzero_pd(), s1 = s0, q0 = s0, q1 = s0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128d a = _mm_cvtps_pd(v);
        const __m128d b = _mm_cvtps_pd(_mm_movehl_ps(v, v));
        s0 = _mm_add_pd(s0, a);
        s1 = _mm_add_pd(s1, b);
        q0 = _mm_add_pd(q0, _mm_mul_pd(a, a));
        q1 = _mm_add_pd(q1, _mm_mul_pd(b, b));
    }
    alignas(16) double ts[2], tq[2];
    _mm_store_pd(ts, _mm_add_pd(s0, s1));
    _mm_store_pd(tq, _mm_add_pd(q0, q1));
    s = ts[0] + ts[1];
    q = tq[0] + tq[1];
#endif
    for (const float* p = x + i; p < x + n; ++p) {
        const double v = *p;
        s += v;
        q += v * v;
    }
    sum = s;
    sum2 = q;
}

// dst[k] = gain * src[k] + bias; a plain copy for the identity.
inline void transformCopy(float* __restrict dst, const float* __restrict src, int64_t n, float gain,
                          float bias) {
    if (gain == 1.0f && bias == 0.0f) {
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain), b = _mm_set1_ps(bias);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(src + i), g), b));
#endif
    for (; i < n; ++i)
        dst[i] = gain * src[i] + bias;
}

// Samples whose transformed magnitude exceeds limit.
inline int64_t countClips(const float* x, int64_t n, float gain, float bias, float limit) {
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float v = gain * x[i] + bias;
        count += (v > limit || v < -limit) ? 1 : 0;
    }
    return count;
}

} // namespace zavo::blocks
