// Zero-order-hold converter: repeat or drop samples, with a fixed elliptic low-pass at the higher rate.
#include "resample_internal.h"
#include "resample_zoh_table.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vexo::resample {
namespace {

struct ZeroOrderHold {
    int64_t P = 0; // out / gcd
    int64_t Q = 0; // in / gcd
    uint32_t phase = 0;
    bool upsampling = false;
    int order = 0;
    std::vector<double> den, num;
    std::vector<double> state1, state2;
    int64_t inputPosition = 0;
    std::vector<double> work;
};

// Repeats (or drops) each value so that Q inputs become P outputs.
template <typename T> int hold(ZeroOrderHold& s, const T* values, int count, float* out) {
    int produced = 0;
    for (int i = 0; i < count; ++i) {
        const float v = static_cast<float>(values[i]);
        while (s.phase < s.P) {
            out[produced++] = v;
            s.phase += static_cast<uint32_t>(s.Q);
        }
        s.phase -= static_cast<uint32_t>(s.P);
    }
    return produced;
}

int process(void* state, const float* in, float* out, int count) {
    auto& s = *static_cast<ZeroOrderHold*>(state);
    if (count <= 0) {
        if (s.upsampling)
            FilterBlockFloat(s.den.data(), s.num.data(), s.order, s.state1.data(), s.state2.data(), in,
                             s.work.data(), 0);
        return 0;
    }
    const size_t need = static_cast<size_t>(count) * static_cast<size_t>(s.P / s.Q + 1);
    if (s.work.size() < need) s.work.resize(need);
    int produced;
    if (!s.upsampling) {
        FilterBlockFloat(s.den.data(), s.num.data(), s.order, s.state1.data(), s.state2.data(), in,
                         s.work.data(), count);
        produced = hold(s, s.work.data(), count, out);
    } else {
        produced = hold(s, in, count, out);
        FilterBlockFloat(s.den.data(), s.num.data(), s.order, s.state1.data(), s.state2.data(), out,
                         s.work.data(), produced);
        std::transform(s.work.begin(), s.work.begin() + produced, out,
                       [](double v) { return static_cast<float>(v); });
    }
    s.inputPosition += count;
    return produced;
}

int destroy(void* state) {
    delete static_cast<ZeroOrderHold*>(state);
    return 1;
}

} // namespace

bool initZeroOrderHold(_VEXO_ResampleData* conv, int inRate, int outRate) {
    const int high = std::max(inRate, outRate), low = std::min(inRate, outRate);
    const ZohPair* pair = nullptr;
    for (const ZohPair& p : kZohPairs)
        if (p.high == high && p.low == low) {
            pair = &p;
            break;
        }
    if (!pair) {
        ZKDEBUG_TerminalError(-1, "VEXO_ZOHResampleInit: Unsuported sample rate convertion: %d to %d", inRate,
                              outRate);
        return false;
    }
    auto* s = new ZeroOrderHold;
    const int g = std::gcd(inRate, outRate);
    s->P = outRate / g;
    s->Q = inRate / g;
    s->upsampling = outRate >= inRate;
    s->order = pair->filter.order;
    s->den.assign(pair->filter.den, pair->filter.den + s->order + 1);
    s->num.assign(pair->filter.num, pair->filter.num + s->order + 1);
    s->state1.assign(static_cast<size_t>(s->order + 1), 0.0);
    s->state2.assign(static_cast<size_t>(s->order + 1), 0.0);
    s->work.resize(1);
    conv->state = s;
    conv->process = process;
    conv->flushSize = nullptr;
    conv->flush = nullptr;
    conv->destroy = destroy;
    return true;
}

} // namespace vexo::resample
