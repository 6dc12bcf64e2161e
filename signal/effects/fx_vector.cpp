// Sample loops shared by the built-in effects.
#include "effects/fx_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zavo::signal::fx {

namespace {

// Eight lanes a step; compiled once per instruction set and chosen when the library loads.
__attribute__((target_clones("avx512f", "avx2", "default"))) void scaleAddLanes(const float* in, float* out,
                                                                                int64_t n, float k, float o) {
    typedef float v8 __attribute__((vector_size(32)));
    const v8 kv = {k, k, k, k, k, k, k, k}, ov = {o, o, o, o, o, o, o, o};
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        v8 a, b, c, d;
        std::memcpy(&a, in + i, 32);
        std::memcpy(&b, in + i + 8, 32);
        std::memcpy(&c, in + i + 16, 32);
        std::memcpy(&d, in + i + 24, 32);
        a = a * kv + ov;
        b = b * kv + ov;
        c = c * kv + ov;
        d = d * kv + ov;
        std::memcpy(out + i, &a, 32);
        std::memcpy(out + i + 8, &b, 32);
        std::memcpy(out + i + 16, &c, 32);
        std::memcpy(out + i + 24, &d, 32);
    }
    for (; i < n; ++i)
        out[i] = in[i] * k + o;
}

// Eight lanes of the linear quantizer: NaN to 0, clamp to [-1, 1], scale by d, truncate toward
// zero, cap at d - 1, scale back.
__attribute__((target_clones("avx2", "default"))) void quantizeLanes(const float* in, float* out, int64_t n,
                                                                     float d) {
    typedef float v8 __attribute__((vector_size(32)));
    typedef int32_t i8 __attribute__((vector_size(32)));
    const v8 one = {1, 1, 1, 1, 1, 1, 1, 1}, dv = one * d, inv = one / d, lo = -one;
    const i8 top = __builtin_convertvector(dv, i8) - 1;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        v8 x;
        std::memcpy(&x, in + i, 32);
        x = x == x ? x : (one - one);
        x = x < lo ? lo : x;
        x = x > one ? one : x;
        i8 t = __builtin_convertvector(x * dv, i8);
        t = t > top ? top : t;
        const v8 y = __builtin_convertvector(t, v8) * inv;
        std::memcpy(out + i, &y, 32);
    }
    const int32_t cap = int32_t(d) - 1;
    for (; i < n; ++i) {
        float x = in[i];
        x = x == x ? x : 0.0f;
        x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        const int32_t t = std::min(int32_t(x * d), cap);
        out[i] = float(t) / d;
    }
}

} // namespace

void quantizeLinear(const float* in, float* out, int64_t n, int bits) {
    if (n > 0 && bits >= 1 && bits <= 24) quantizeLanes(in, out, n, std::ldexp(1.0f, bits - 1));
}

void scaleAdd(const float* in, float* out, int64_t n, float k, float o) {
    if (n <= 0) return;
    if (k == 1.0f && o == 0.0f) {
        if (in != out) std::memmove(out, in, size_t(n) * sizeof(float));
        return;
    }
    // Pieces of 16 KB: the copy pulls the input across at the speed of a memory copy, and the
    // arithmetic then runs on data already in the nearest cache.
    constexpr int64_t kPiece = 4096;
    for (int64_t i = 0; i < n; i += kPiece) {
        const int64_t m = std::min(kPiece, n - i);
        if (in != out) std::memmove(out + i, in + i, size_t(m) * sizeof(float));
        scaleAddLanes(out + i, out + i, m, k, o);
    }
}

} // namespace zavo::signal::fx
