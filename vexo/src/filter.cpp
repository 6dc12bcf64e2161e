// Filter objects: direct-form transfer functions and cascades of second-order sections.
#include "filter_internal.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

using vexo::filter::BiquadState;
using vexo::filter::DirectState;

namespace {

// Frames processed by a call: those starting at start + f * step that end within length.
int64_t frameCount(int length, int start, int step, int channels) {
    if (static_cast<int64_t>(start) + channels > length) return 0;
    return (static_cast<int64_t>(length) - channels - start) / step + 1;
}

// ---- direct form ----

void directProcess(_VEXO_FILTER* f, const float* in, float* out, int length, int start, int step) {
    auto* s = static_cast<DirectState*>(f->state);
    const int channels = f->channels;
    const int rows = s->order + 1;
    const int64_t frames = frameCount(length, start, step, channels);
    for (int64_t fr = 0; fr < frames; ++fr) {
        const int64_t base = start + fr * step;
        for (int c = 0; c < channels; ++c) {
            double w = in[base + c];
            double acc = 0.0;
            int row = s->ring;
            for (int k = 1; k <= s->order; ++k) {
                if (++row == rows) row = 0;
                const double past = s->memory[static_cast<size_t>(row) * channels + c];
                if (k <= s->na) w -= s->denominator[k - 1] * past;
                if (k <= s->nb) acc += s->numerator[k - 1] * past;
            }
            const float wf = static_cast<float>(w);
            s->memory[static_cast<size_t>(s->ring) * channels + c] = wf;
            out[base + c] = static_cast<float>(s->b0 * static_cast<double>(wf) + acc);
        }
        s->ring = s->ring == 0 ? s->order : s->ring - 1;
    }
}

void directReset(_VEXO_FILTER* f) {
    auto* s = static_cast<DirectState*>(f->state);
    std::fill(s->memory.begin(), s->memory.end(), 0.0f);
}

void directCopy(_VEXO_FILTER* dst, const _VEXO_FILTER* src) {
    auto* d = static_cast<DirectState*>(dst->state);
    const auto* s = static_cast<const DirectState*>(src->state);
    const size_t ch = static_cast<size_t>(dst->channels);
    const int common = std::min(s->order, d->order);
    for (int r = 0; r <= d->order; ++r) {
        float* row = d->memory.data() + r * ch;
        if (r <= common)
            std::memcpy(row, s->memory.data() + r * ch, ch * sizeof(float));
        else
            std::fill(row, row + ch, 0.0f);
    }
    d->ring = std::min(s->ring, d->order);
}

// ---- section cascade ----

struct Section {
    double a1, a2, b0, b1, b2;
};

// One sample through one section (direct form II); s1 and s2 are the section's memories.
template <bool Fma>
__attribute__((always_inline)) inline double sectionStep(const Section& c, double& s1, double& s2, double x) {
    double w0;
    if constexpr (Fma) {
        w0 = __builtin_fma(-c.a1, s1, __builtin_fma(-c.a2, s2, x));
        x = __builtin_fma(c.b0, w0, __builtin_fma(c.b1, s1, c.b2 * s2));
    } else {
        w0 = x - c.a1 * s1 - c.a2 * s2;
        x = c.b0 * w0 + c.b1 * s1 + c.b2 * s2;
    }
    s2 = s1;
    s1 = w0;
    return x;
}

// One channel over all its frames, with the section memories held in registers. The FMA form
// shortens the recursion's critical path (one fused step per section and sample).
template <int K, bool Fma>
__attribute__((always_inline)) inline void cascadeFixed(const Section* sec, double* w1, double* w2,
                                                        const float* in, float* out, int64_t first,
                                                        int64_t frames, int step) {
    std::array<Section, K> c;
    std::array<double, K> s1, s2;
    for (int k = 0; k < K; ++k) {
        c[k] = sec[k];
        s1[k] = w1[k];
        s2[k] = w2[k];
    }
    int64_t idx = first;
    for (int64_t f = 0; f < frames; ++f, idx += step) {
        double x = in[idx];
        for (int k = 0; k < K; ++k)
            x = sectionStep<Fma>(c[k], s1[k], s2[k], x);
        out[idx] = static_cast<float>(x);
    }
    for (int k = 0; k < K; ++k) {
        w1[k] = s1[k];
        w2[k] = s2[k];
    }
}

template <bool Fma>
__attribute__((always_inline)) inline void cascadeAny(const Section* sec, int K, double* w1, double* w2,
                                                      const float* in, float* out, int64_t first,
                                                      int64_t frames, int step) {
    int64_t idx = first;
    for (int64_t f = 0; f < frames; ++f, idx += step) {
        double x = in[idx];
        for (int k = 0; k < K; ++k)
            x = sectionStep<Fma>(sec[k], w1[k], w2[k], x);
        out[idx] = static_cast<float>(x);
    }
}

template <bool Fma>
__attribute__((always_inline)) inline void cascadeDispatch(const Section* sec, int K, double* w1, double* w2,
                                                           const float* in, float* out, int64_t first,
                                                           int64_t frames, int step) {
    switch (K) {
    case 1:
        return cascadeFixed<1, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 2:
        return cascadeFixed<2, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 3:
        return cascadeFixed<3, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 4:
        return cascadeFixed<4, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 5:
        return cascadeFixed<5, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 6:
        return cascadeFixed<6, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 7:
        return cascadeFixed<7, Fma>(sec, w1, w2, in, out, first, frames, step);
    case 8:
        return cascadeFixed<8, Fma>(sec, w1, w2, in, out, first, frames, step);
    default:
        return cascadeAny<Fma>(sec, K, w1, w2, in, out, first, frames, step);
    }
}

void cascadePlain(const Section* sec, int K, double* w1, double* w2, const float* in, float* out,
                  int64_t first, int64_t frames, int step) {
    cascadeDispatch<false>(sec, K, w1, w2, in, out, first, frames, step);
}

#if defined(__x86_64__)
__attribute__((target("fma"))) void cascadeFused(const Section* sec, int K, double* w1, double* w2,
                                                 const float* in, float* out, int64_t first, int64_t frames,
                                                 int step) {
    cascadeDispatch<true>(sec, K, w1, w2, in, out, first, frames, step);
}
#endif

using CascadeFn = void (*)(const Section*, int, double*, double*, const float*, float*, int64_t, int64_t,
                           int);

CascadeFn pickCascade() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("fma")) return cascadeFused;
#endif
    return cascadePlain;
}

void cascadeChannel(const Section* sec, int K, double* w1, double* w2, const float* in, float* out,
                    int64_t first, int64_t frames, int step) {
    static const CascadeFn run = pickCascade();
    run(sec, K, w1, w2, in, out, first, frames, step);
}

void biquadProcess(_VEXO_FILTER* f, const float* in, float* out, int length, int start, int step) {
    auto* s = static_cast<BiquadState*>(f->state);
    const int channels = f->channels;
    const int K = s->sections;
    const int64_t frames = frameCount(length, start, step, channels);
    if (frames <= 0) return;
    const auto* sec = reinterpret_cast<const Section*>(s->coefficients.data());
    const int r1 = (s->ring + 1) & 3, r2 = (s->ring + 2) & 3;
    if (K == 0) {
        for (int64_t fr = 0; fr < frames; ++fr)
            for (int c = 0; c < channels; ++c)
                out[start + fr * step + c] = in[start + fr * step + c];
    } else if (step >= channels) {
        // Frames do not overlap, so each channel can run through the whole block on its own.
        std::vector<double> w1(static_cast<size_t>(K)), w2(static_cast<size_t>(K));
        for (int c = 0; c < channels; ++c) {
            for (int k = 0; k < K; ++k) {
                w1[k] = s->mem(r1, channels, c, k);
                w2[k] = s->mem(r2, channels, c, k);
            }
            cascadeChannel(sec, K, w1.data(), w2.data(), in, out, start + c, frames, step);
            // Rows ring+1 and ring+2 of the final ring position hold the two newest values.
            const int ring = static_cast<int>((s->ring - frames % 4 + 4) & 3);
            for (int k = 0; k < K; ++k) {
                s->mem((ring + 1) & 3, channels, c, k) = w1[k];
                s->mem((ring + 2) & 3, channels, c, k) = w2[k];
            }
        }
    } else {
        // Overlapping frames: keep the strict frame order.
        int ring = s->ring;
        for (int64_t fr = 0; fr < frames; ++fr) {
            const int64_t base = start + fr * step;
            const int q1 = (ring + 1) & 3, q2 = (ring + 2) & 3;
            for (int c = 0; c < channels; ++c) {
                double x = in[base + c];
                for (int k = 0; k < K; ++k) {
                    const double m1 = s->mem(q1, channels, c, k), m2 = s->mem(q2, channels, c, k);
                    const double w0 = x - sec[k].a1 * m1 - sec[k].a2 * m2;
                    s->mem(ring, channels, c, k) = w0;
                    x = sec[k].b0 * w0 + sec[k].b1 * m1 + sec[k].b2 * m2;
                }
                out[base + c] = static_cast<float>(x);
            }
            ring = (ring + 3) & 3;
        }
    }
    s->ring = static_cast<int>((s->ring - frames % 4 + 4) & 3);
}

void biquadReset(_VEXO_FILTER* f) {
    auto* s = static_cast<BiquadState*>(f->state);
    std::fill(s->memory.begin(), s->memory.end(), 0.0);
}

void biquadCopy(_VEXO_FILTER* dst, const _VEXO_FILTER* src) {
    auto* d = static_cast<BiquadState*>(dst->state);
    const auto* s = static_cast<const BiquadState*>(src->state);
    if (s->sections == 0) {
        std::fill(d->memory.begin(), d->memory.end(), 0.0);
        d->ring = 0;
        return;
    }
    if (s->sections == d->sections) {
        d->memory = s->memory;
    } else {
        const int common = std::min(s->sections, d->sections);
        const int channels = dst->channels;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < d->sections; ++k)
                    d->mem(r, channels, c, k) =
                        k < common ? s->memory[(static_cast<size_t>(r) * channels + c) * s->sections + k]
                                   : 0.0;
    }
    d->ring = s->ring;
}

bool channelsValid(const char* function, int channels) {
    if (channels >= 1 && channels <= VEXO_FILTER_MAX_CHANNELS) return true;
    ZKDEBUG_Error(-1, "%s: Invalid number of channels (%d)", function, channels);
    return false;
}

bool biquadCountFits(int count) {
    if (count <= VEXO_FILTER_MAX_BIQUADS) return true;
    ZKDEBUG_Error(-1, "VEXO_CreateFilterFromBiquads: Too many biquads (%u)\n", static_cast<unsigned>(count));
    return false;
}

bool isDirect(const _VEXO_FILTER* f) {
    return f->process == directProcess;
}
bool isBiquad(const _VEXO_FILTER* f) {
    return f->process == biquadProcess;
}

} // namespace

namespace vexo::filter {

// Also used by the design code, which fills in the type afterwards.
_VEXO_FILTER* makeBiquadFilter(int channels, int count, const double* sections) {
    auto* state = new BiquadState;
    state->sections = count;
    state->coefficients.assign(sections, sections + static_cast<size_t>(count) * 5);
    state->memory.assign(static_cast<size_t>(4) * channels * count, 0.0);
    return new _VEXO_FILTER{biquadProcess, biquadReset, biquadCopy, state, 0, channels};
}

} // namespace vexo::filter

extern "C" {

_VEXO_FILTER* VEXO_CreateFilterFromCoefs(int channels, int numCount, const double* num, int denCount,
                                         const double* den) {
    if (!num || !den || numCount < 1 || denCount < 1) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilterFromCoefs: Invalid coefficients");
        return nullptr;
    }
    if (!channelsValid("VEXO_CreateFilterFromCoefs", channels)) return nullptr;
    if (den[0] == 0.0) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilterFromCoefs: The first denominator coefficient is zero");
        return nullptr;
    }
    try {
        auto* s = new DirectState;
        s->nb = numCount - 1;
        s->na = denCount - 1;
        s->order = std::max(s->nb, s->na);
        s->b0 = static_cast<float>(num[0] / den[0]);
        for (int k = 1; k < numCount; ++k)
            s->numerator.push_back(static_cast<float>(num[k] / den[0]));
        for (int k = 1; k < denCount; ++k)
            s->denominator.push_back(static_cast<float>(den[k] / den[0]));
        s->memory.assign(static_cast<size_t>(s->order + 1) * channels, 0.0f);
        return new _VEXO_FILTER{directProcess, directReset, directCopy, s, 0, channels};
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilterFromCoefs: Out of memory");
        return nullptr;
    }
}

_VEXO_FILTER* VEXO_CreateFilterFromBiquads(int channels, int count, const double* sections) {
    if (!sections) return nullptr;
    if (count < 0) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilterFromBiquads: Invalid number of biquads (%d)", count);
        return nullptr;
    }
    if (!biquadCountFits(count)) return nullptr;
    if (!channelsValid("VEXO_CreateFilterFromBiquads", channels)) return nullptr;
    try {
        return vexo::filter::makeBiquadFilter(channels, count, sections);
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilterFromBiquads: Out of memory");
        return nullptr;
    }
}

ReturnStatus VEXO_UpdateFilterBiquads(_VEXO_FILTER* filter, int count, const double* sections) {
    if (!biquadCountFits(count)) return 0;
    if (!filter || !sections || !filter->state || !isBiquad(filter)) return 0;
    auto* s = static_cast<BiquadState*>(filter->state);
    if (s->sections != count) return 0;
    std::copy(sections, sections + static_cast<size_t>(count) * 5, s->coefficients.begin());
    return 1;
}

ReturnStatus VEXO_FilterEx(_VEXO_FILTER* filter, const float* in, float* out, int length, int start,
                           int step) {
    if (!filter || !in || !out || !filter->state || !filter->process) return 0;
    if (start < 0 || step < 1) {
        ZKDEBUG_Error(-1, "VEXO_FilterEx: Invalid start (%d) or step (%d)", start, step);
        return 0;
    }
    filter->process(filter, in, out, length, start, step);
    return 1;
}

ReturnStatus VEXO_Filter(_VEXO_FILTER* filter, const float* in, float* out, int length) {
    if (!filter) return 0;
    return VEXO_FilterEx(filter, in, out, length, 0, filter->channels);
}

ReturnStatus VEXO_ResetFilter(_VEXO_FILTER* filter) {
    if (!filter || !filter->state || !filter->reset) return 0;
    filter->reset(filter);
    return 1;
}

ReturnStatus VEXO_CopyFilterMemories(_VEXO_FILTER* dst, const _VEXO_FILTER* src) {
    if (!dst || !src || !dst->state || !src->state) return 0;
    if (dst->process != src->process || dst->channels != src->channels || dst->type != src->type) return 0;
    if (!isDirect(dst) && !isBiquad(dst)) return 0;
    dst->copyMemories(dst, src);
    return 1;
}

ReturnStatus VEXO_DestroyFilter(_VEXO_FILTER* filter) {
    if (!filter) return 0;
    if (!filter->state) {
        ZKDEBUG_Error(-1, "VEXO_DestroyFilter: Filter state is NULL!");
    } else if (isDirect(filter)) {
        delete static_cast<DirectState*>(filter->state);
    } else if (isBiquad(filter)) {
        delete static_cast<BiquadState*>(filter->state);
    } else {
        ZKDEBUG_Error(-1, "VEXO_DestroyFilter: Invalid filter type!");
    }
    delete filter;
    return 1;
}

int VEXO_FilterType(const _VEXO_FILTER* filter) {
    return filter ? filter->type : -1;
}

int VEXO_FilterNumChannels(const _VEXO_FILTER* filter) {
    return filter ? filter->channels : -1;
}

int VEXO_FilterGetBiquads(const _VEXO_FILTER* filter, double* sections, int capacity) {
    if (!filter || !filter->state || !isBiquad(filter)) return 0;
    const auto* s = static_cast<const BiquadState*>(filter->state);
    if (sections && capacity > 0) {
        const size_t rows = static_cast<size_t>(std::min(capacity, s->sections));
        std::copy(s->coefficients.begin(), s->coefficients.begin() + rows * 5, sections);
    }
    return s->sections;
}

} // extern "C"
