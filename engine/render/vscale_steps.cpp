// Steps between the labelled ticks of the amplitude, frequency and power scales (about 30 pixels
// apart), the decibel and logarithmic-frequency tick lists, and the label texts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/draw_internal.h"
#include "vexo/vexo_scale.h"
#include "zavo/zavo_scales.h"

using namespace zavo::render;

namespace {

constexpr double kSampleSteps[] = {200000, 100000, 50000, 20000, 10000, 7500, 5000, 2500, 2000, 1000, 500,
                                   250,    200,    100,   50,    25,    20,   10,   5,    2,    1};
constexpr double kPercentSteps[] = {25, 20, 10, 5, 2.5, 2, 1, 0.75, 0.5, 0.25, 0.2, 0.1, 0.05, 0.025, 0.01, 0.005};
constexpr double kNormalSteps[] = {0.5, 0.25, 0.2, 0.1, 0.05, 0.025, 0.01, 0.005, 0.0025, 0.002, 0.001};
constexpr double kHertzSteps[] = {200000, 100000, 50000, 20000, 10000, 5000, 2500, 2000, 1000, 500,
                                  250,    200,    100,   50,    25,    20,   10,   5,    2,    1};
constexpr double kMelSteps[] = {1000, 500, 250, 200, 100, 50, 25, 20, 10, 5, 2, 1};
constexpr double kBarkSteps[] = {5, 2, 1};
constexpr double kLogSteps[] = {5, 4, 3, 2, 1};

// The decibel table: -3 to -18, -24 to -54, -60 to -150 (steps of 3).
struct DecibelTable {
    double v[48];
    constexpr DecibelTable() : v{} {
        int n = 0;
        for (int d = -3; d >= -18; d -= 3) v[n++] = d;
        for (int d = -24; d >= -54; d -= 3) v[n++] = d;
        for (int d = -60; d >= -150; d -= 3) v[n++] = d;
    }
};
constexpr DecibelTable kDb;

constexpr int kMaxTicks = 256;

template <size_t N>
double linearStep(double c, double unit, double s0, const double (&table)[N]) {
    auto dist = [&](double s) { return s * c / unit; };
    double g = 1;
    for (int i = 0; i < 400 && dist(s0 * g) > 0 && dist(s0 * g) < 60; ++i) g *= 10;
    double best = s0, bestDist = std::fabs(dist(s0 * g) - 30);
    for (double k : table) {
        const double e = std::fabs(dist(k * g) - 30);
        if (e < bestDist) {
            best = k * g;
            bestDist = e;
        }
    }
    return best;
}

double decibelStep(double c) {
    double o = 0;
    for (int i = 0; i < 100; ++i) {
        const double d = c * std::pow(10.0, (-3 + o) / 20);
        if (!(d > 0 && d < 60)) break;
        o += 150;
    }
    double best = -3, bestDist = std::fabs(c * std::pow(10.0, (-3 + o) / 20) - 30);
    for (int i = 1; i < 48; ++i) {
        const double t = kDb.v[i] + o;
        const double e = std::fabs(c * std::pow(10.0, t / 20) - 30);
        if (e < bestDist) {
            best = t;
            bestDist = e;
        }
    }
    return std::pow(10.0, best / 20);
}

double amplitudeScale(const _ZAVOAREA* a) {
    return a->scale.area.height / std::fabs(a->scale.topValue - a->scale.bottomValue);
}

// Row of an amplitude given in decibels.
int32_t decibelRow(const _ZAVOAREA* a, double v) { return ZAVOUTIL_ConvertValuetoDisplayY(&a->scale, std::pow(10.0, v / 20)); }

// A decibel value moved up onto the decibel grid.
double onGrid(double v) {
    if (!std::isfinite(v)) v = v > 0 ? 1e6 : -9999999;
    v = std::clamp(v, -9999999.0, 1e6);
    double o = 0;
    if (v > -3) o = 150 * std::ceil((v + 3) / 150);
    if (v > -3 + o) o += 150; // rounding at an exact multiple
    for (int i = 1; i < 48; ++i)
        if (v > kDb.v[i] + o) return kDb.v[i - 1] + o;
    return v;
}

// Row of a frequency on the logarithmic mapping of an area that holds hertz.
int32_t logRow(const _ZAVOAREA* a, double f) {
    const double lo = a->scale.bottomValue, hi = a->scale.topValue;
    if (!(f > 0) || !(lo > 0) || !(hi > lo)) return 0;
    const double l0 = std::log10(lo), lr = std::log10(hi) - l0;
    const double y = std::trunc((std::log10(f) - l0) * a->scale.area.height / lr);
    return std::isfinite(y) ? static_cast<int32_t>(std::clamp(y, -1e9, 1e9)) : 0;
}

int logTicks(const _ZAVOAREA* a, double span, double minDist, double* values, int count, int capacity, double lo,
             double hi, double e, int depth) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(e) || !std::isfinite(span)) return count;
    if (hi <= lo || span < minDist || !(e > 0) || depth > 12 || count >= capacity) return count;
    while (e >= hi - lo && e > 0) e /= 10;
    if (!(e > 0)) return count;
    if (count == 0) values[count++] = e * std::nearbyint(lo / e);
    double p = values[count - 1];
    for (int i = 0; i < 10 && count < capacity; ++i) {
        const double v = p + e;
        if (v <= lo) {
            p = v;
            continue;
        }
        const double d = std::fabs(static_cast<double>(logRow(a, v)) - logRow(a, p));
        if (d < minDist) continue;
        count = logTicks(a, d, minDist, values, count, capacity, std::max(lo, p), v, e / 10, depth + 1);
        if (count >= capacity) break;
        values[count++] = v;
        if (v > hi) break;
        p = v;
    }
    return count;
}

} // namespace

extern "C" {

ZAVO_API double ZAVODRAW_EvalVertScaleStep(const _ZAVOAREA* a, int kind, int bits) {
    if (!a) return 0;
    const double c = amplitudeScale(a);
    switch (kind) {
    case 0: return linearStep(c, std::ldexp(1.0, std::clamp(bits, 1, 64) - 1), 500000, kSampleSteps);
    case 1: return decibelStep(c);
    case 2: return linearStep(c, 100, 50, kPercentSteps);
    case 3: return linearStep(c, 1, 1, kNormalSteps);
    default: return 0;
    }
}

ZAVO_API double ZAVODRAW_EvalSpecScaleStep(const _ZAVOAREA* a, int kind, double fmax) {
    if (!a || kind < 0 || kind > 3) return 0;
    const double c = a->scale.area.height * a->maxValue / std::fabs(a->scale.topValue - a->scale.bottomValue);
    switch (kind) {
    case 0: return linearStep(c, fmax, 500000, kHertzSteps);
    case 1: return linearStep(c, VEXOUTIL_Freq2Mels(fmax), 2000, kMelSteps);
    case 2: return linearStep(c, VEXOUTIL_Freq2Bark(fmax), 10, kBarkSteps);
    default: return linearStep(c, VEXOUTIL_Freq2LogFreq(fmax), 6, kLogSteps);
    }
}

ZAVO_API double ZAVODRAW_EvalPowerScaleStep(const _ZAVOAREA* a, int kind, int) {
    if (!a || kind != ZAVODRAW_KIND_RMS) return 0;
    const double c = a->scale.area.height / (a->scale.topValue - a->scale.bottomValue);
    double best = -3, bestDist = std::fabs(std::fabs(-3 * c) - 30);
    for (int i = 1; i < 48; ++i) {
        const double e = std::fabs(std::fabs(kDb.v[i] * c) - 30);
        if (!(e < bestDist)) break;
        best = kDb.v[i];
        bestDist = e;
    }
    return best;
}

ZAVO_API int ZAVODRAW_VerticalScaleString(void* draw, int channelKind, int withUnit, char* buffer, int size,
                                          double value) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last || !buffer || size <= 0) return 0;
    if (channelKind == ZAVODRAW_KIND_SPECTRAL) {
        ZAVOUTIL_SpecScaleString(d->last->sScaleKind, withUnit, buffer, size, value);
        return 1;
    }
    if (channelKind == ZAVODRAW_KIND_WAVEFORM) {
        ZAVOUTIL_VertScaleString(d->last->vScaleKind, withUnit, buffer, size, value);
        return 1;
    }
    return 0;
}

ZAVO_API int ZAVODRAW_PowerScaleString(void*, int kind, int withUnit, char* buffer, int size, double value) {
    if (kind != ZAVODRAW_KIND_RMS || !buffer || size <= 0) return 0;
    const char* unit = ZAVOUTIL_VertScaleUnit(1);
    if (withUnit && unit && *unit)
        std::snprintf(buffer, static_cast<size_t>(size), "%+3.1f %s", value, unit);
    else
        std::snprintf(buffer, static_cast<size_t>(size), "%+3.0f", value);
    return 1;
}

ZAVO_API void _ZAVODRAW_DecibelScaleBounds(double maxValue, double step, double* lower, double* upper) {
    const double u = maxValue > 0 ? 20 * std::log10(maxValue) : -9999999;
    const double l = step > 0 ? 20 * std::log10(step) : -9999999;
    if (upper) *upper = onGrid(u);
    if (lower) *lower = onGrid(l);
}

ZAVO_API int _ZAVODRAW_DecibelTicks(const _ZAVOAREA* a, double lower, double upper, double* values, int capacity) {
    capacity = std::min(capacity, kMaxTicks);
    if (!a || !values || capacity <= 0 || !std::isfinite(lower) || !std::isfinite(upper)) return 0;
    // Decibel values far outside any amplitude keep whole steps of 6 exact.
    lower = std::clamp(lower, -1e7, 1e7);
    upper = std::clamp(upper, -1e7, 1e7);
    const double first = -6 * std::floor(lower / -6);
    int n = 0;
    values[n++] = first;
    int64_t yLast = decibelRow(a, first);
    // Far below the top every row is the same: the walk is bounded all the same.
    double a0 = first + 6;
    if (upper + 3 - a0 > 6.0 * 200000) a0 = first + 6 * std::floor((upper + 3 - 6.0 * 200000 - first) / 6);
    int walked = 0;
    for (double v = a0; v <= upper + 3 && n < capacity && walked <= 200001; v += 6, ++walked) {
        const int64_t y = decibelRow(a, v);
        if (yLast - y < 16) continue;
        const int64_t yMid = decibelRow(a, v - 3);
        if (yLast - yMid > 30 && yMid - y > 30 && n + 1 < capacity) values[n++] = v - 3;
        values[n++] = v;
        yLast = y;
    }
    return n;
}

ZAVO_API int _ZAVODRAW_LogFrequencyTicks(const _ZAVOAREA* a, double span, double minDist, double low, double high,
                                         double* values, int capacity) {
    capacity = std::min(capacity, kMaxTicks);
    if (!a || !values || capacity <= 0 || !std::isfinite(low) || !std::isfinite(high) || !(high > 0)) return 0;
    if (!(minDist > 0)) return 0;
    const double e = std::pow(10.0, std::floor(std::log10(high)));
    return logTicks(a, span, minDist, values, 0, capacity, low, high, e, 0);
}

} // extern "C"
