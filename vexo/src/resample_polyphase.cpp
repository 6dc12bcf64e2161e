// Windowed-sinc polyphase converter: up by L, filter, down by M, one phase of the prototype per output.
//
// Two ways to hold the prototype. For small L every phase gets its own row of taps (one dot product per
// output). For large L (awkward pairs such as 44100 -> 44101) that table would grow with L * taps, so the
// prototype is kept as piecewise cubics over a fixed number of sub-phases per tap, and each output
// evaluates its phase's taps from them; set-up and memory then no longer depend on L.
#include "resample_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

// Vectors only ever live inside always-inlined code here, so the ABI of passing them never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vexo::resample {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Coefficient table limit (doubles): keeps large orders and extreme down-sampling bounded.
constexpr int64_t kMaxCoefficients = int64_t{1} << 26;
// Cubic pieces per tap of the interpolated prototype (coefficient error about 5e-10 of the peak).
constexpr int kSubPhases = 64;
// Inputs taken into the work line at a time.
constexpr int kChunk = 4096;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEXO_RESAMPLE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VEXO_RESAMPLE_CLONES
#endif

typedef double v4d __attribute__((vector_size(32)));

// An unaligned load through memcpy: clang turns a reference to the under-aligned vector type into
// an aligned load, which faults on rows that are not 32-byte aligned. Always inlined, so no vector
// crosses a call (the clones would pass it by different conventions).
__attribute__((always_inline)) inline v4d load4(const double* p) {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline double sum4(const v4d& v) {
    return (v[0] + v[2]) + (v[1] + v[3]);
}

// 64-byte aligned doubles, zero-filled.
class AlignedDoubles {
  public:
    void assign(size_t n) {
        storage_.assign(n + 8, 0.0);
        const auto address = reinterpret_cast<uintptr_t>(storage_.data());
        data_ = storage_.data() + ((64 - address % 64) % 64) / sizeof(double);
    }
    double* data() { return data_; }
    const double* data() const { return data_; }

  private:
    std::vector<double> storage_;
    double* data_ = nullptr;
};

struct Polyphase {
    int64_t up = 0;   // L
    int64_t down = 0; // M
    int taps = 0;     // K
    int stride = 0;   // K rounded up to a multiple of 4; the first stride - K coefficients of a row are zero
    bool interpolated = false;
    // Table rows in reverse tap order, so that a row lines up with the oldest-first window of inputs.
    // Exact: L rows of `stride`. Interpolated: kSubPhases rows of four `stride` blocks (cubic coefficients
    // c0..c3 of each tap over its piece).
    AlignedDoubles table;
    // The last stride - 1 inputs followed by the inputs being converted: the window of an input is the
    // `stride` values ending at it.
    std::vector<double> line;
    int history = 0;   // stride - 1
    int64_t phase = 0; // 0 <= phase < L between inputs
    int skip = 0;
    int flushLeft = 0;
    bool flushPending = false; // a flushed zero sits after the history, its outputs not all taken yet
};

// Output of an exact phase row over a window of `stride` inputs.
inline double exactOutput(const double* row, const double* window, int stride) {
    v4d a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    int j = 0;
    for (; j + 16 <= stride; j += 16) {
        a0 += load4(window + j) * load4(row + j);
        a1 += load4(window + j + 4) * load4(row + j + 4);
        a2 += load4(window + j + 8) * load4(row + j + 8);
        a3 += load4(window + j + 12) * load4(row + j + 12);
    }
    for (; j < stride; j += 4)
        a0 += load4(window + j) * load4(row + j);
    return sum4((a0 + a1) + (a2 + a3));
}

// Output of an interpolated phase: each tap's coefficient is its cubic at t (0 <= t < 1) in the piece.
inline double interpolatedOutput(const double* piece, double t, const double* window, int stride) {
    const double* c0 = piece;
    const double* c1 = piece + stride;
    const double* c2 = piece + 2 * stride;
    const double* c3 = piece + 3 * stride;
    const v4d tv = {t, t, t, t};
    v4d a0 = {0, 0, 0, 0}, a1 = a0;
    int j = 0;
    for (; j + 8 <= stride; j += 8) {
        const v4d h0 = ((load4(c3 + j) * tv + load4(c2 + j)) * tv + load4(c1 + j)) * tv + load4(c0 + j);
        const v4d h1 =
            ((load4(c3 + j + 4) * tv + load4(c2 + j + 4)) * tv + load4(c1 + j + 4)) * tv + load4(c0 + j + 4);
        a0 += load4(window + j) * h0;
        a1 += load4(window + j + 4) * h1;
    }
    if (j < stride) {
        const v4d h0 = ((load4(c3 + j) * tv + load4(c2 + j)) * tv + load4(c1 + j)) * tv + load4(c0 + j);
        a0 += load4(window + j) * h0;
    }
    return sum4(a0 + a1);
}

inline double output(const Polyphase& s, const double* window) {
    if (!s.interpolated)
        return exactOutput(s.table.data() + static_cast<size_t>(s.phase) * s.stride, window, s.stride);
    const int64_t scaled = s.phase * kSubPhases;
    const int64_t piece = scaled / s.up;
    const double t = static_cast<double>(scaled - piece * s.up) / static_cast<double>(s.up);
    return interpolatedOutput(s.table.data() + static_cast<size_t>(piece) * 4 * s.stride, t, window,
                              s.stride);
}

// Converts the n inputs that follow the history in the line; answers the outputs written.
VEXO_RESAMPLE_CLONES int convertExact(Polyphase& s, int n, float* out) {
    const int64_t L = s.up, M = s.down;
    const int stride = s.stride;
    const double* rows = s.table.data();
    const double* window = s.line.data();
    int64_t phase = s.phase;
    int produced = 0;
    for (int i = 0; i < n; ++i, ++window) {
        for (; phase < L; phase += M) {
            if (s.skip > 0) {
                --s.skip;
                continue;
            }
            out[produced++] = static_cast<float>(exactOutput(rows + phase * stride, window, stride));
        }
        phase -= L;
    }
    s.phase = phase;
    return produced;
}

VEXO_RESAMPLE_CLONES int convertInterpolated(Polyphase& s, int n, float* out) {
    const int64_t L = s.up, M = s.down;
    const int stride = s.stride;
    const double* pieces = s.table.data();
    const double* window = s.line.data();
    const double inverseL = 1.0 / static_cast<double>(L);
    // The phase scaled by the pieces per tap, kept as piece and remainder: piece + remainder / L.
    const int64_t stepPiece = M * kSubPhases / L, stepRemainder = M * kSubPhases % L;
    int64_t phase = s.phase;
    int64_t piece = phase * kSubPhases / L, remainder = phase * kSubPhases % L;
    int produced = 0;
    for (int i = 0; i < n; ++i, ++window) {
        while (phase < L) {
            if (s.skip > 0)
                --s.skip;
            else
                out[produced++] = static_cast<float>(interpolatedOutput(
                    pieces + piece * 4 * stride, static_cast<double>(remainder) * inverseL, window, stride));
            phase += M;
            piece += stepPiece;
            remainder += stepRemainder;
            if (remainder >= L) {
                remainder -= L;
                ++piece;
            }
        }
        phase -= L;
        piece -= kSubPhases;
    }
    s.phase = phase;
    return produced;
}

VEXO_RESAMPLE_CLONES double outputAt(const Polyphase& s, const double* window) {
    return output(s, window);
}

// Drops the oldest `by` values so that the history ends at the newest input.
void shiftLine(Polyphase& s, int by) {
    std::memmove(s.line.data(), s.line.data() + by, static_cast<size_t>(s.history) * sizeof(double));
}

// A flushed zero whose outputs were not all taken becomes part of the history.
void settlePendingZero(Polyphase& s) {
    if (!s.flushPending) return;
    shiftLine(s, 1);
    s.flushPending = false;
}

int process(void* state, const float* in, float* out, int count) {
    auto& s = *static_cast<Polyphase*>(state);
    if (count <= 0) return 0;
    // The outputs of one call must be countable.
    if ((static_cast<int64_t>(count) * s.up + s.phase) / s.down >= INT32_MAX) {
        ZKDEBUG_Error(-1, "VEXO_Resample: %d samples at this ratio give too many outputs for one call",
                      count);
        return -1;
    }
    settlePendingZero(s);
    const int chunk = static_cast<int>(s.line.size()) - s.history;
    int produced = 0;
    for (int done = 0; done < count;) {
        const int n = std::min(chunk, count - done);
        std::copy(in + done, in + done + n, s.line.begin() + s.history);
        produced +=
            s.interpolated ? convertInterpolated(s, n, out + produced) : convertExact(s, n, out + produced);
        shiftLine(s, n);
        done += n;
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
            s.line[static_cast<size_t>(s.history)] = 0.0;
            s.flushPending = true;
        }
        while (s.phase < s.up && written < limit) {
            if (s.skip > 0)
                --s.skip;
            else
                out[written++] = static_cast<float>(outputAt(s, s.line.data()));
            s.phase += s.down;
        }
        if (s.phase >= s.up) {
            s.phase -= s.up;
            settlePendingZero(s);
        }
    }
    s.flushLeft = std::max(0, s.flushLeft - written);
    return written;
}

int destroy(void* state) {
    delete static_cast<Polyphase*>(state);
    return 1;
}

// The prototype h[v], v = 0 .. T: a Blackman-windowed sinc, symmetric about T/2, at real positions.
struct Prototype {
    int64_t T = 0;
    double L = 0, wc = 0, centre = 0;

    double operator()(double v) const {
        if (v < 0.0 || v > static_cast<double>(T)) return 0.0;
        const double half = static_cast<double>(T) / 2.0;
        if (v == half) return centre;
        const double u = v < half ? v : static_cast<double>(T) - v;
        const double x = u - half;
        const double c = std::cos(2.0 * kPi * u / static_cast<double>(T + 1));
        const double window = 0.42 - 0.5 * c + 0.08 * (2.0 * c * c - 1.0); // cos 2a = 2 cos^2 a - 1
        return window * L * std::sin(wc * x) / (kPi * x);
    }
};

void buildExactTable(Polyphase& s, const Prototype& h) {
    const int64_t L = s.up, T = h.T;
    // Each value of the symmetric prototype is computed once.
    std::vector<double> values(static_cast<size_t>(T / 2 + 1));
    for (int64_t v = 0; v <= T / 2; ++v)
        values[static_cast<size_t>(v)] = h(static_cast<double>(v));
    s.table.assign(static_cast<size_t>(L) * s.stride);
    for (int64_t p = 0; p < L; ++p) {
        double* row = s.table.data() + p * s.stride;
        for (int64_t k = 0; k < s.taps; ++k) {
            const int64_t v = p + k * L;
            if (v > T) break;
            row[s.stride - 1 - k] = values[static_cast<size_t>(std::min(v, T - v))];
        }
    }
}

// Tap k of phase p is h((k + p / L) * L): piece r of tap k covers p / L in [r, r + 1) / kSubPhases. Each
// piece is the cubic through the prototype at the piece's ends and thirds.
void buildInterpolatedTable(Polyphase& s, const Prototype& h) {
    const double L = static_cast<double>(s.up);
    const int stride = s.stride;
    constexpr int kNodes = 3 * kSubPhases;
    std::vector<double> grid(static_cast<size_t>(kNodes) + 1);
    s.table.assign(static_cast<size_t>(kSubPhases) * 4 * stride);
    for (int k = 0; k < s.taps; ++k) {
        for (int m = 0; m <= kNodes; ++m)
            grid[static_cast<size_t>(m)] = h((static_cast<double>(k) + static_cast<double>(m) / kNodes) * L);
        const int j = stride - 1 - k;
        for (int r = 0; r < kSubPhases; ++r) {
            const double* y = grid.data() + 3 * r;
            // Forward differences over the four nodes at t = 0, 1/3, 2/3, 1, expanded to powers of t.
            const double d1 = y[1] - y[0];
            const double d2 = y[2] - 2.0 * y[1] + y[0];
            const double d3 = y[3] - 3.0 * y[2] + 3.0 * y[1] - y[0];
            double* piece = s.table.data() + static_cast<size_t>(r) * 4 * stride;
            piece[j] = y[0];
            piece[stride + j] = 3.0 * (d1 - d2 / 2.0 + d3 / 3.0);
            piece[2 * stride + j] = 4.5 * (d2 - d3);
            piece[3 * stride + j] = 4.5 * d3;
        }
    }
}

} // namespace

bool initPolyphase(_VEXO_ResampleData* conv, int inRate, int outRate, int order, bool delayCompensation) {
    if (order < 1) {
        ZKDEBUG_TerminalError(-1, "VEXO_ResampleInit: Parametros invalidos");
        return false;
    }
    // Everything below in 64 bits: with rates up to 2^31 and any order, 2 * order * max(L, M) stays
    // below 2^63, and every limit is checked before a size is used.
    const int64_t g = std::gcd(inRate, outRate);
    const int64_t L = outRate / g, M = inRate / g;
    const int64_t T = 2 * static_cast<int64_t>(order) * std::max(L, M);
    const int64_t K = T / L + 1; // ceil((T + 1) / L)
    const int64_t stride = (K + 3) / 4 * 4;
    const float delay = std::roundf(static_cast<float>(T) / static_cast<float>(2 * M));
    const int64_t maxPhases = ZKSETTINGS_GetIntEx(nullptr, "libvexo.resample.polyphase.maxphases=[%d]", 1024);
    const bool interpolated = L > maxPhases;
    const int64_t tableSize = interpolated ? 4 * kSubPhases * stride : L * stride;
    if (stride > INT32_MAX / 2 || tableSize > kMaxCoefficients || !(delay < 2147483648.0f)) {
        ZKDEBUG_Error(-1, "VEXO_ResampleInit: Parametros invalidos");
        return false;
    }
    auto owner = std::make_unique<Polyphase>();
    Polyphase* s = owner.get();
    s->up = L;
    s->down = M;
    s->taps = static_cast<int>(K);
    s->stride = static_cast<int>(stride);
    s->interpolated = interpolated;
    s->flushLeft = static_cast<int>(delay);
    s->skip = delayCompensation ? s->flushLeft : 0;

    Prototype h;
    h.T = T;
    h.L = static_cast<double>(L);
    h.wc = 0.95 * std::min(kPi / static_cast<double>(L), kPi / static_cast<double>(M));
    h.centre = L > M ? 0.95 : 0.95 * static_cast<double>(static_cast<float>(L) / static_cast<float>(M));
    if (interpolated)
        buildInterpolatedTable(*s, h);
    else
        buildExactTable(*s, h);
    s->history = s->stride - 1;
    s->line.assign(static_cast<size_t>(s->history) + std::max(kChunk, s->history), 0.0);

    conv->state = owner.release();
    conv->process = process;
    conv->flushSize = flushSize;
    conv->flush = flush;
    conv->destroy = destroy;
    return true;
}

} // namespace vexo::resample
