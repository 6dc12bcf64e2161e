// Sample loops shared by the built-in effects.
#include "effects/fx_common.h"

#include <algorithm>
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

} // namespace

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
