// The tone generator: sine, triangle, sawtooth and square waves with an optional sweep shaped by a
// curve, and fades at both ends.
#include "zavosignal/audio_generators.h"

#include "zavokit/zk_curves.h"
#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

struct _TONEGENERATOR {
    double rate = 0;
    int32_t channels = 0;
    int64_t total = 0;
    int64_t remaining = 0;
    int64_t fadeLength = 0;
    double peak = 0;
    double amplitude = 0;
    double startFreq = 0;
    double endFreq = 0;
    double rotCos = 1;
    double rotSin = 0;
    long double oscX = 0;
    long double oscY = 1;
    int32_t sweep = TONEGENERATOR_SWEEP_LINEAR;
    _ZKCURVE curve{};
    double ratio = 1;
    double currentFreq = 0;
    uint32_t flavor = TONEGENERATOR_SINE;
    double phase = 0;
};

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Frames of rate x seconds in single precision, truncated; 0 when the product is not a
// representable positive count.
int64_t framesOf(double rate, float seconds) {
    const float product = float(rate) * seconds;
    if (!(product >= 1.0f) || !(product < 9.2e18f)) return 0;
    return int64_t(product);
}

double frequencyAt(const _TONEGENERATOR& g, int64_t k) {
    if (g.startFreq == g.endFreq) return g.startFreq;
    const double x = g.total < 1 ? 0.0 : double(k) / double(g.total);
    const double u = ZKCURVES_GetValue(&g.curve, x);
    double f = g.sweep == TONEGENERATOR_SWEEP_LOGARITHMIC ? g.startFreq * std::pow(g.ratio, u)
                                                          : g.startFreq + u * (g.endFreq - g.startFreq);
    const double low = std::min(g.startFreq, g.endFreq);
    const double lo = low > 0 ? low : 0.0;
    double hi = std::max(g.startFreq, g.endFreq);
    if (g.sweep == TONEGENERATOR_SWEEP_LOGARITHMIC) hi = std::min(hi, g.rate / 2);
    if (hi <= lo) return lo;
    return std::clamp(f, lo, hi);
}

void setRotation(_TONEGENERATOR& g, double f) {
    const double w = kTwoPi * f / g.rate;
    g.rotCos = std::cos(w);
    g.rotSin = std::sin(w);
}

// One waveform value at absolute frame k with amplitude a; advances the waveform state.
template <uint32_t Flavor> double step(_TONEGENERATOR& g, int64_t k, double a) {
    double value = 0;
    if constexpr (Flavor == TONEGENERATOR_SINE) {
        const double f = frequencyAt(g, k);
        value = a * std::sin(g.phase);
        g.phase += kTwoPi * f / g.rate;
        g.currentFreq = f;
    } else if constexpr (Flavor == TONEGENERATOR_TRIANGLE) {
        const double q = g.phase;
        const double sign = (int64_t(std::floor(q - 0.5)) & 1) ? -1.0 : 1.0;
        value = 2.0 * (q - std::floor(q + 0.5)) * sign * a;
        const double f = frequencyAt(g, k);
        g.phase += 2.0 * f / g.rate;
        g.currentFreq = f;
    } else if constexpr (Flavor == TONEGENERATOR_SAWTOOTH) {
        const double x = g.phase / g.rate + 0.5;
        value = (2.0 * (x - std::floor(x)) - 1.0) * a;
        const double f = frequencyAt(g, k + 1);
        g.phase += f;
        g.currentFreq = f;
    } else if constexpr (Flavor == TONEGENERATOR_SQUARE) {
        const double x = double(g.oscX * g.rotCos + g.oscY * g.rotSin);
        const double y = double(g.oscY * g.rotCos - g.oscX * g.rotSin);
        g.oscX = x;
        g.oscY = y;
        value = x > 0 ? a : -a;
        const double f = frequencyAt(g, k + 1);
        if (g.startFreq != g.endFreq) setRotation(g, f);
        g.currentFreq = f;
    } else {
        const long double x = g.oscX * g.rotCos + g.oscY * g.rotSin;
        const long double y = g.oscY * g.rotCos - g.oscX * g.rotSin;
        g.oscX = x;
        g.oscY = y;
        value = a * double(x);
        const double f = frequencyAt(g, k + 1);
        if (g.startFreq != g.endFreq) setRotation(g, f);
        g.currentFreq = f;
    }
    return value;
}

template <uint32_t Flavor> void run(_TONEGENERATOR& g, float* out, int64_t frames) {
    const int channels = g.channels;
    const int64_t first = g.total - g.remaining;
    const double fadeStep = g.fadeLength > 0 ? g.peak / double(g.fadeLength) : 0.0;
    for (int64_t n = 0; n < frames; ++n) {
        const int64_t k = first + n;
        const float value = float(step<Flavor>(g, k, g.amplitude));
        float* frame = out + n * channels;
        for (int c = 0; c < channels; ++c)
            frame[c] = value;
        if (k < g.fadeLength)
            g.amplitude = std::min(g.amplitude + fadeStep, g.peak);
        else if (g.remaining - n < g.fadeLength)
            g.amplitude = std::max(g.amplitude - fadeStep, 0.0);
    }
}

} // namespace

extern "C" {

_TONEGENERATOR* TONEGENERATOR_CreateEx(const _audio_format* format, uint32_t flavor, bool fades, int sweepKind,
                                       const char* curveName, const char* curveParameter, float gainDb,
                                       float startHz, float endHz, float durationSeconds) {
    if (!format) {
        ZKDEBUG_Error(-1, "TONEGENERATOR_CreateEx: null format");
        return nullptr;
    }
    auto* g = new (std::nothrow) _TONEGENERATOR;
    if (!g) {
        ZKDEBUG_Error(-1, "TONEGENERATOR_CreateEx: out of memory");
        return nullptr;
    }
    g->rate = format->sampleRate;
    g->channels = std::max<int32_t>(format->numChannels, 0);
    g->sweep = sweepKind == TONEGENERATOR_SWEEP_LOGARITHMIC ? TONEGENERATOR_SWEEP_LOGARITHMIC
                                                            : TONEGENERATOR_SWEEP_LINEAR;
    double start = startHz, end = endHz;
    if (g->sweep == TONEGENERATOR_SWEEP_LOGARITHMIC) {
        const double nyquist = double(float(g->rate / 2));
        start = std::clamp(start, 1.0, std::max(nyquist, 1.0));
        end = std::clamp(end, 1.0, std::max(nyquist, 1.0));
    }
    g->startFreq = start;
    g->endFreq = end;
    g->total = g->rate > 0 ? framesOf(g->rate, durationSeconds) : 0;
    g->remaining = g->total;
    g->peak = std::pow(10.0, double(gainDb) / 20.0);
    g->amplitude = g->peak;
    if (g->rate > 0) setRotation(*g, start);
    g->ratio = start > 0 ? end / start : 1.0;
    g->currentFreq = start;
    g->flavor = flavor;
    g->curve = ZKCURVES_GetByName(curveName, curveParameter);
    if (fades) {
        g->fadeLength = int64_t(std::min(g->rate * 0.01, double(g->total) * 0.1));
        // A tone too short for a fade plays at its level rather than not at all.
        if (g->fadeLength > 0) g->amplitude = 0;
    }
    return g;
}

_TONEGENERATOR* TONEGENERATOR_Create(const _audio_format* format, uint32_t flavor, bool fades, float gainDb,
                                     float startHz, float endHz, float durationSeconds) {
    return TONEGENERATOR_CreateEx(format, flavor, fades, TONEGENERATOR_SWEEP_LINEAR, nullptr, nullptr, gainDb,
                                  startHz, endHz, durationSeconds);
}

int64_t TONEGENERATOR_Generate(_TONEGENERATOR* generator, float* output, int64_t frames) {
    if (!generator || !output || frames <= 0 || generator->channels < 1) return 0;
    const int64_t n = std::min(frames, generator->remaining);
    if (n <= 0) return 0;
    switch (generator->flavor) {
    case TONEGENERATOR_SINE:
        run<TONEGENERATOR_SINE>(*generator, output, n);
        break;
    case TONEGENERATOR_TRIANGLE:
        run<TONEGENERATOR_TRIANGLE>(*generator, output, n);
        break;
    case TONEGENERATOR_SAWTOOTH:
        run<TONEGENERATOR_SAWTOOTH>(*generator, output, n);
        break;
    case TONEGENERATOR_SQUARE:
        run<TONEGENERATOR_SQUARE>(*generator, output, n);
        break;
    case TONEGENERATOR_ROTATION_SINE:
        run<TONEGENERATOR_ROTATION_SINE>(*generator, output, n);
        break;
    default:
        return 0;
    }
    generator->remaining -= n;
    return n;
}

int64_t TONEGENERATOR_Remaining(const _TONEGENERATOR* generator) {
    return generator ? generator->remaining : 0;
}

double TONEGENERATOR_CurrentFrequency(const _TONEGENERATOR* generator) {
    return generator ? generator->currentFreq : 0.0;
}

int TONEGENERATOR_Destroy(_TONEGENERATOR** generator) {
    if (!generator || !*generator) return 0;
    delete *generator;
    *generator = nullptr;
    return 1;
}

} // extern "C"
