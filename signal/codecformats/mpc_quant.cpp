// Scale factors, noise-to-signal estimates and quantisers of the Musepack encoder.
#include "mpc_quant.h"

#include <algorithm>
#include <cmath>

namespace zavo::mpc {

namespace {

constexpr int kMpcHalfRange[kMaxResolution + 1] = {0,   1,   2,    3,    4,    7,    15,    31,    63,
                                                   127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr float kMpcCompensation[kMaxResolution + 1] = {1.0f,      0.884621f, 0.935711f, 0.970829f, 0.987941f,
                                                        0.994315f, 0.997826f, 0.999744f, 1, 1, 1, 1, 1, 1, 1, 1,
                                                        1,         1};
constexpr int kMpcPenalty[12] = {0, 2, 5, 9, 15, 23, 36, 54, 79, 116, 169, 246};

int mpcClampResolution(int r) {
    return std::clamp(r, 0, kMaxResolution);
}

// Nearest integer, ties to even (the default rounding mode).
float mpcRound(float v) {
    return std::nearbyint(v);
}

} // namespace

void Init_Skalenfaktoren(ScaleTables* t) {
    for (int i = -7; i <= 126; ++i) {
        t->down[i + 7] = float(std::pow(10.0, -i / 12.6));
        t->up[i + 7] = float(std::pow(10.0, i / 12.6));
    }
}

int halfRange(int r) {
    return kMpcHalfRange[mpcClampResolution(r)];
}

float quantScale(int r) {
    return float(2 * halfRange(r) + 1) / 65536.0f;
}

float quantStep(int r) {
    return 65536.0f / float(2 * halfRange(r) + 1);
}

float inputCompensation(int r) {
    return kMpcCompensation[mpcClampResolution(r)];
}

int combinationPenalty(int d) {
    return d < 0 || d > 11 ? 255 : kMpcPenalty[d];
}

void combineScaleFactors(int s[3], int budget) {
    const int s0 = s[0], s1 = s[1], s2 = s[2];
    auto pen = combinationPenalty;
    if (pen(s1 - s0) + pen(s2 - s0) <= budget) {
        s[1] = s[2] = s0;
    } else if (pen(s2 - s1) + pen(s0 - s1) <= budget) {
        s[0] = s[2] = s1;
    } else if (pen(s0 - s2) + pen(s1 - s2) <= budget) {
        s[0] = s[1] = s2;
    } else if (pen(s1 - s0) <= budget) {
        s[1] = s0;
    } else if (pen(s0 - s1) <= budget) {
        s[0] = s1;
    } else if (pen(s2 - s1) <= budget) {
        s[2] = s1;
    } else if (pen(s1 - s2) <= budget) {
        s[1] = s2;
    }
}

BandScale extractScaleFactors(float* x, int previous[3], int budget, const ScaleTables& t) {
    BandScale b{};
    int extracted[3];
    for (int k = 0; k < 3; ++k) {
        float e = 0, peak = 0;
        for (int n = 12 * k; n < 12 * k + 12; ++n) {
            e += x[n] * x[n];
            peak = std::max(peak, std::fabs(x[n]));
        }
        b.energy[k] = e;
        int s = previous[k];
        if (peak > 0 && std::isfinite(peak)) s = int(std::floor(-12.6 * std::log10(double(peak)) + 57.8945));
        if (s < kMinScale || s > kMaxScale) {
            s = std::clamp(s, kMinScale, kMaxScale);
            b.clipped = true;
        }
        extracted[k] = s;
        b.index[k] = s;
    }
    combineScaleFactors(b.index, budget);
    float sum = 0;
    for (int k = 0; k < 3; ++k) {
        const float f = t.up[std::clamp(extracted[k] - b.index[k] - 1, -7, 126) + 7];
        sum += f * f;
    }
    b.compensation = sum / 3;
    for (int k = 0; k < 3; ++k) {
        const float gain = t.up[b.index[k] - 1 + 7];
        for (int n = 12 * k; n < 12 * k + 12; ++n)
            x[n] *= gain;
        previous[k] = b.index[k];
    }
    if (b.clipped)
        for (int n = 0; n < 36; ++n)
            x[n] = std::clamp(x[n], -32767.0f, 32767.0f);
    return b;
}

namespace {

float mpcEstimate(const float* x, int count, int r, float k) {
    const float c = inputCompensation(r), scale = quantScale(r), step = quantStep(r);
    float noise = 1e-30f, signal = 1e-30f;
    for (int n = 0; n < count; ++n) {
        const float y = x[n] * c;
        const float q = mpcRound(y * scale);
        const float err = q * step - y;
        noise += err * err;
        signal += y * y;
    }
    return signal > noise ? noise / (signal * k) : noise / signal;
}

} // namespace

float ISNR_Schaetzer(const float* x, int r, float k) {
    return mpcEstimate(x, 36, r, k);
}

float ISNR_Schaetzer_Trans(const float* x, int r, float k) {
    return std::max({mpcEstimate(x, 12, r, k), mpcEstimate(x + 12, 12, r, k), mpcEstimate(x + 24, 12, r, k)});
}

void QuantizeSubband(uint16_t* out, const float* x, int r) {
    const int d = halfRange(r);
    const float scale = quantScale(r) * inputCompensation(r);
    for (int n = 0; n < 36; ++n) {
        const float q = std::clamp(mpcRound(x[n] * scale), float(-d), float(d));
        out[n] = uint16_t(int(q) + d);
    }
}

void QuantizeSubbandWithNoiseShaping(uint16_t* out, const float* x, int r, float* e, const float* a) {
    const int d = halfRange(r);
    const float c = inputCompensation(r), scale = quantScale(r), step = quantStep(r);
    std::fill_n(e, 6, 0.0f);
    for (int n = 0; n < 36; ++n) {
        float shaped = 0;
        for (int k = 1; k <= 6; ++k)
            shaped += a[k - 1] * e[6 + n - k];
        const float g = x[n] * c - shaped;
        const float q = mpcRound(g * scale);
        e[6 + n] = q * step - g * c;
        out[n] = uint16_t(int(std::clamp(q, float(-d), float(d))) + d);
    }
}

} // namespace zavo::mpc
