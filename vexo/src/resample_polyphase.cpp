// Windowed-sinc polyphase converter: up by L, filter, down by M, one phase row per output.
#include "resample_internal.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <numeric>
#include <vector>

namespace vexo::resample {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Coefficient table limit (doubles): keeps awkward rate pairs and large orders bounded.
constexpr int64_t kMaxCoefficients = int64_t{1} << 26;

struct Polyphase {
    int up = 0;                  // L
    int down = 0;                // M
    int taps = 0;                // K
    int stride = 0;              // K rounded up to a multiple of 4 (the extra coefficients are zero)
    std::vector<double> phases;  // L rows of `stride`
    std::vector<double> history; // 2K + stride: each value stored twice so that a window is contiguous
    int writeIndex = 0;
    int phase = 0;
    int skip = 0;
    int flushLeft = 0;
    bool flushPending = false; // a flushed zero whose outputs are not all taken yet
    std::vector<double> work;
    double (*dot)(const double*, const double*, int) = nullptr;
};

// n is a multiple of 4.
double dotPlain(const double* a, const double* b, int n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

#if defined(__x86_64__)
// n is a multiple of 4.
__attribute__((target("avx2,fma"))) double dotAvx2(const double* a, const double* b, int n) {
    // Four independent sums keep the fused multiply-adds from waiting on each other.
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd(), acc2 = _mm256_setzero_pd(),
            acc3 = _mm256_setzero_pd();
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        acc0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k), _mm256_loadu_pd(b + k), acc0);
        acc1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 4), _mm256_loadu_pd(b + k + 4), acc1);
        acc2 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 8), _mm256_loadu_pd(b + k + 8), acc2);
        acc3 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 12), _mm256_loadu_pd(b + k + 12), acc3);
    }
    if (k + 8 <= n) {
        acc0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k), _mm256_loadu_pd(b + k), acc0);
        acc1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 4), _mm256_loadu_pd(b + k + 4), acc1);
        k += 8;
    }
    if (k + 4 <= n) acc2 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k), _mm256_loadu_pd(b + k), acc2);
    acc0 = _mm256_add_pd(_mm256_add_pd(acc0, acc1), _mm256_add_pd(acc2, acc3));
    const __m128d half = _mm_add_pd(_mm256_castpd256_pd128(acc0), _mm256_extractf128_pd(acc0, 1));
    return _mm_cvtsd_f64(_mm_add_sd(half, _mm_unpackhi_pd(half, half)));
}
#endif

double (*pickDot())(const double*, const double*, int) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return dotAvx2;
#endif
    return dotPlain;
}

inline void push(Polyphase& s, double x) {
    s.writeIndex = s.writeIndex == 0 ? s.taps - 1 : s.writeIndex - 1;
    s.history[s.writeIndex] = x;
    s.history[s.writeIndex + s.taps] = x;
}

inline double output(const Polyphase& s) {
    return s.dot(s.history.data() + s.writeIndex, s.phases.data() + static_cast<size_t>(s.phase) * s.stride,
                 s.stride);
}

int process(void* state, const float* in, float* out, int count) {
    auto& s = *static_cast<Polyphase*>(state);
    if (count <= 0) return 0;
    if (s.work.size() < static_cast<size_t>(count)) s.work.resize(static_cast<size_t>(count));
    std::copy(in, in + count, s.work.begin());
    int produced = 0;
    const int L = s.up, M = s.down;
    for (int i = 0; i < count; ++i) {
        push(s, s.work[i]);
        while (s.phase < L) {
            if (s.skip > 0)
                --s.skip;
            else
                out[produced++] = static_cast<float>(output(s));
            s.phase += M;
        }
        s.phase -= L;
    }
    return produced;
}

int flushSize(void* state) {
    return static_cast<Polyphase*>(state)->flushLeft;
}

// Feeds zeros until the allowed number of samples is written; a later call continues where this stopped.
int flush(void* state, float* out, int max) {
    auto& s = *static_cast<Polyphase*>(state);
    const int limit = std::min(max, s.flushLeft);
    int written = 0;
    while (written < limit) {
        if (!s.flushPending) {
            push(s, 0.0);
            s.flushPending = true;
        }
        while (s.phase < s.up && written < limit) {
            if (s.skip > 0)
                --s.skip;
            else
                out[written++] = static_cast<float>(output(s));
            s.phase += s.down;
        }
        if (s.phase >= s.up) {
            s.phase -= s.up;
            s.flushPending = false;
        }
    }
    s.flushLeft = std::max(0, s.flushLeft - written);
    return written;
}

int destroy(void* state) {
    delete static_cast<Polyphase*>(state);
    return 1;
}

} // namespace

bool initPolyphase(_VEXO_ResampleData* conv, int inRate, int outRate, int order, bool delayCompensation) {
    if (order < 1) {
        ZKDEBUG_TerminalError(-1, "VEXO_ResampleInit: Parametros invalidos");
        return false;
    }
    const int g = std::gcd(inRate, outRate);
    const int64_t L = outRate / g, M = inRate / g;
    const int64_t T = 2 * static_cast<int64_t>(order) * std::max(L, M);
    const int64_t K = (T + 1 + L - 1) / L;
    const int64_t stride = (K + 3) / 4 * 4;
    if (T >= INT32_MAX || L * stride > kMaxCoefficients) {
        ZKDEBUG_Error(-1, "VEXO_ResampleInit: Parametros invalidos");
        return false;
    }
    auto* s = new Polyphase;
    s->up = static_cast<int>(L);
    s->down = static_cast<int>(M);
    s->taps = static_cast<int>(K);
    s->stride = static_cast<int>(stride);
    const int delay = static_cast<int>(std::roundf(static_cast<float>(T) / static_cast<float>(2 * M)));
    s->flushLeft = delay;
    s->skip = delayCompensation ? delay : 0;

    // Prototype h[0..T], symmetric about T/2, laid out directly as L phase rows of K taps.
    const double wc = 0.95 * std::min(kPi / static_cast<double>(L), kPi / static_cast<double>(M));
    const double centre =
        L > M ? 0.95 : 0.95 * static_cast<double>(static_cast<float>(L) / static_cast<float>(M));
    const int64_t half = T / 2;
    auto coefficient = [&](int64_t v) {
        if (v == half) return centre;
        const int64_t u = v < half ? v : T - v;
        const double x = static_cast<double>(u - half);
        const double a = 2.0 * kPi * static_cast<double>(u) / static_cast<double>(T + 1);
        const double window = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
        return window * static_cast<double>(L) * std::sin(wc * x) / (kPi * x);
    };
    s->phases.assign(static_cast<size_t>(L * stride), 0.0);
    for (int64_t p = 0; p < L; ++p)
        for (int64_t k = 0; k < K; ++k) {
            const int64_t v = p + k * L;
            if (v <= T) s->phases[static_cast<size_t>(p * stride + k)] = coefficient(v);
        }
    s->history.assign(static_cast<size_t>(2 * K + stride), 0.0);
    s->dot = pickDot();

    conv->state = s;
    conv->process = process;
    conv->flushSize = flushSize;
    conv->flush = flush;
    conv->destroy = destroy;
    return true;
}

} // namespace vexo::resample
