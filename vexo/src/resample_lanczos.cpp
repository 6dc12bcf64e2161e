// Lanczos interpolating converter with a normalised kernel sum.
#include "resample_internal.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo::resample {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxHalfWidth = 1 << 22; // bounds the history for extreme down-sampling ratios

struct Lanczos {
    double ratio = 1.0; // r = out / in
    double scale = 1.0; // s = min(r, 1)
    int alpha = 5;
    int halfWidth = 0; // W
    std::vector<float> history;
    int historyLength = 0;
    int64_t inputCount = 0;
    int64_t outputCount = 0;
    std::vector<float> work;
};

inline double weight(double x, double a) {
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return std::sin(px) * std::sin(px / a) / (px * px / a);
}

// Normalised kernel sum at input position t over indices lo..hi that the data (starting at input index
// base) holds.
double sample(const Lanczos& s, const float* data, int64_t base, int64_t size, double t, int64_t lo,
              int64_t hi) {
    double S = 0.0, Lsum = 0.0;
    const int64_t from = std::max(lo, base), to = std::min(hi, base + size - 1);
    for (int64_t k = from; k <= to; ++k) {
        const double l = weight((t - static_cast<double>(k)) * s.scale, s.alpha);
        S += data[k - base] * l;
        Lsum += l;
    }
    return Lsum > 0 ? S / Lsum : 0.0;
}

int process(void* state, const float* in, float* out, int count) {
    auto& s = *static_cast<Lanczos*>(state);
    if (count <= 0) return 0;
    const int64_t A = s.inputCount, H = s.historyLength, n = count;
    s.work.resize(static_cast<size_t>(H + n));
    std::copy(s.history.begin(), s.history.begin() + H, s.work.begin());
    std::copy(in, in + n, s.work.begin() + H);
    const int64_t base = A - H;
    int produced = 0;
    for (;;) {
        const int64_t j = s.outputCount + produced;
        const double t = static_cast<double>(j) / s.ratio;
        const int64_t hi = static_cast<int64_t>(std::floor(t + s.halfWidth));
        if (hi >= A + n) break;
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(t - s.halfWidth)));
        out[produced++] = static_cast<float>(sample(s, s.work.data(), base, H + n, t, lo, hi));
    }
    s.outputCount += produced;
    const int64_t keep = std::min<int64_t>(2 * s.halfWidth, A + n);
    std::copy(s.work.end() - keep, s.work.end(), s.history.begin());
    s.historyLength = static_cast<int>(keep);
    s.inputCount += n;
    return produced;
}

int64_t flushEnd(const Lanczos& s) {
    return std::llround(static_cast<double>(s.inputCount) * s.ratio);
}

int flushSize(void* state) {
    const auto& s = *static_cast<Lanczos*>(state);
    return static_cast<int>(std::clamp<int64_t>(flushEnd(s) - s.outputCount, 0, INT32_MAX));
}

int flush(void* state, float* out, int max) {
    auto& s = *static_cast<Lanczos*>(state);
    const int64_t end = std::min(flushEnd(s), s.outputCount + max);
    const int64_t base = s.inputCount - s.historyLength;
    int written = 0;
    for (int64_t j = s.outputCount; j < end; ++j) {
        const double t = static_cast<double>(j) / s.ratio;
        const int64_t hi = std::min(static_cast<int64_t>(std::floor(t + s.halfWidth)), s.inputCount - 1);
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(t - s.halfWidth)));
        out[written++] = static_cast<float>(sample(s, s.history.data(), base, s.historyLength, t, lo, hi));
    }
    s.outputCount += written;
    // The history is kept until the last flushed sample, so a flush may come in several calls.
    if (s.outputCount >= flushEnd(s)) s.historyLength = 0;
    return written;
}

int destroy(void* state) {
    delete static_cast<Lanczos*>(state);
    return 1;
}

} // namespace

bool initLanczos(_VEXO_ResampleData* conv, int inRate, int outRate, int alpha) {
    const double ratio = static_cast<double>(outRate) / static_cast<double>(inRate);
    const double scale = std::min(ratio, 1.0);
    if (alpha < 1 || std::ceil(alpha / scale) > kMaxHalfWidth) {
        ZKDEBUG_Error(-1, "LanczosResampleInit: invalid parameters");
        return false;
    }
    auto* s = new Lanczos;
    s->ratio = ratio;
    s->scale = scale;
    s->alpha = alpha;
    s->halfWidth = static_cast<int>(std::ceil(alpha / scale));
    s->history.assign(static_cast<size_t>(2 * s->halfWidth), 0.0f);
    conv->state = s;
    conv->process = process;
    conv->flushSize = flushSize;
    conv->flush = flush;
    conv->destroy = destroy;
    return true;
}

} // namespace vexo::resample
