// Loudness analysis after the ReplayGain method: equal-loudness filtering, 50 ms mean squares,
// and the 95th percentile of their levels in three nested accumulators.
#include "zavosignal/audio_mpc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace {

#include "replaygain_tables.inc"

constexpr int kRgOrder = 10;
constexpr int kRgBins = 12000;
constexpr size_t kRgChunk = 4096;
constexpr int kRgRates[9] = {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

struct RgChannel {
    double in[kRgOrder + kRgChunk];
    double yule[kRgOrder + kRgChunk];
    double out[kRgOrder + kRgChunk];
};

} // namespace

struct _GAINANALYSIS {
    RgChannel ch[2];
    int window = 0;
    int filled = 0;
    double sum[2] = {0, 0};
    int rate = -1;
    bool fresh = true;
    uint32_t chapter[kRgBins];
    uint32_t title[kRgBins];
    uint32_t album[kRgBins];
};

namespace {

void rgClearFilters(_GAINANALYSIS* s) {
    for (RgChannel& c : s->ch) {
        std::fill_n(c.in, kRgOrder, 0.0);
        std::fill_n(c.yule, kRgOrder, 0.0);
        std::fill_n(c.out, kRgOrder, 0.0);
    }
    s->filled = 0;
    s->sum[0] = s->sum[1] = 0;
}

// Runs both filters over n samples already placed after the histories, then keeps the last ten
// values of each stage as the next call's histories.
void rgFilterChunk(RgChannel& c, int rate, size_t n) {
    const double* b = kRgYuleB[rate];
    const double* a = kRgYuleA[rate];
    const double* bb = kRgButterB[rate];
    const double* ab = kRgButterA[rate];
    for (size_t i = kRgOrder; i < kRgOrder + n; ++i) {
        double y = 1e-10;
        for (int k = 0; k <= kRgOrder; ++k)
            y += b[k] * c.in[i - size_t(k)];
        for (int k = 1; k <= kRgOrder; ++k)
            y -= a[k - 1] * c.yule[i - size_t(k)];
        c.yule[i] = y;
        c.out[i] = bb[0] * y + bb[1] * c.yule[i - 1] + bb[2] * c.yule[i - 2] - ab[0] * c.out[i - 1] -
                   ab[1] * c.out[i - 2];
    }
}

void rgKeepHistory(RgChannel& c, size_t n) {
    std::memmove(c.in, c.in + n, kRgOrder * sizeof(double));
    std::memmove(c.yule, c.yule + n, kRgOrder * sizeof(double));
    std::memmove(c.out, c.out + n, kRgOrder * sizeof(double));
}

double rgLevelOf(const uint32_t* h) {
    uint64_t n = 0;
    for (int b = 0; b < kRgBins; ++b)
        n += h[b];
    if (n == 0) return GAIN_NOT_ENOUGH_SAMPLES;
    // The loudest 5 %, rounded up, in integers: the floating form overshoots at multiples of 20.
    int64_t upper = int64_t((n + 19) / 20);
    int b = kRgBins;
    while (b-- > 0)
        if ((upper -= int64_t(h[b])) <= 0) break;
    return double(std::max(b, 0)) / 100.0;
}

} // namespace

extern "C" {

_GAINANALYSIS* gain_create_analysis(void) {
    auto* s = new (std::nothrow) _GAINANALYSIS;
    if (s) std::memset(static_cast<void*>(s), 0, sizeof *s), s->rate = -1, s->fresh = true;
    return s;
}

void gain_destroy_analysis(_GAINANALYSIS* state) {
    delete state;
}

int gain_init_analysis(_GAINANALYSIS* state, int rate) {
    if (!state) return 0;
    const int* at = std::find(std::begin(kRgRates), std::end(kRgRates), rate);
    if (at == std::end(kRgRates)) return 0;
    state->rate = int(at - kRgRates);
    state->window = int(std::ceil(double(rate) * 0.05));
    rgClearFilters(state);
    std::fill_n(state->chapter, kRgBins, 0u);
    std::fill_n(state->title, kRgBins, 0u);
    std::fill_n(state->album, kRgBins, 0u);
    state->fresh = true;
    return 1;
}

int gain_analyze_samples(_GAINANALYSIS* state, const double* left, const double* right, size_t count, int channels) {
    if (!state || state->rate < 0) return 0;
    if (count == 0) return 1;
    if ((channels != 1 && channels != 2) || !left || (channels == 2 && !right)) return 0;
    const int rate = state->rate;
    for (size_t at = 0; at < count;) {
        const size_t n = std::min(kRgChunk, count - at);
        std::memcpy(state->ch[0].in + kRgOrder, left + at, n * sizeof(double));
        rgFilterChunk(state->ch[0], rate, n);
        if (channels == 2) {
            std::memcpy(state->ch[1].in + kRgOrder, right + at, n * sizeof(double));
            rgFilterChunk(state->ch[1], rate, n);
        }
        const double* l = state->ch[0].out + kRgOrder;
        const double* r = channels == 2 ? state->ch[1].out + kRgOrder : l;
        for (size_t i = 0; i < n;) {
            const size_t take = std::min(n - i, size_t(state->window - state->filled));
            double sl = 0, sr = 0;
            for (size_t k = i; k < i + take; ++k) {
                sl += l[k] * l[k];
                sr += r[k] * r[k];
            }
            state->sum[0] += sl;
            state->sum[1] += sr;
            state->filled += int(take);
            i += take;
            if (state->filled == state->window) {
                const double mean = (state->sum[0] + state->sum[1]) / double(state->window) / 2.0 + 1e-37;
                const int bin = int(std::clamp(std::floor(1000.0 * std::log10(mean)), 0.0, double(kRgBins - 1)));
                ++state->chapter[bin];
                state->sum[0] = state->sum[1] = 0;
                state->filled = 0;
            }
        }
        rgKeepHistory(state->ch[0], n);
        if (channels == 2) rgKeepHistory(state->ch[1], n);
        at += n;
    }
    state->fresh = false;
    return 1;
}

double gain_get_chapter(_GAINANALYSIS* state) {
    if (!state) return GAIN_NOT_ENOUGH_SAMPLES;
    const double level = rgLevelOf(state->chapter);
    for (int b = 0; b < kRgBins; ++b)
        state->title[b] += state->chapter[b];
    std::fill_n(state->chapter, kRgBins, 0u);
    rgClearFilters(state);
    state->fresh = true;
    return level;
}

double gain_get_title(_GAINANALYSIS* state) {
    if (!state) return GAIN_NOT_ENOUGH_SAMPLES;
    if (!state->fresh) gain_get_chapter(state);
    const double level = rgLevelOf(state->title);
    for (int b = 0; b < kRgBins; ++b)
        state->album[b] += state->title[b];
    std::fill_n(state->title, kRgBins, 0u);
    return level;
}

double gain_get_album(_GAINANALYSIS* state) {
    return state ? rgLevelOf(state->album) : GAIN_NOT_ENOUGH_SAMPLES;
}

} // extern "C"
