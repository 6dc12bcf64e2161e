// Dynamic noise-shaping weights for the look-ahead ADPCM encoder: the balance between the level of
// the high-band residual and the level of the low band's slope, frame by frame.
#include "zavosignal/audio_adpcm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kLowPass[8] = {0.33366033, 0.26543272, 0.11776258, 0.0, -0.03449186, -0.01703392, 0.0, 0.00150031};
constexpr int kHalfWindow = 50;

// Running root-mean-square over [max(0, i - 50), min(size, i + 51)), in place.
void runningRms(std::vector<float>& v) {
    const int size = int(v.size());
    std::vector<float> out(v.size());
    double sum = 0.0;
    int lo = 0, hi = 0; // current window [lo, hi)
    for (int i = 0; i < size; ++i) {
        const int wantLo = std::max(0, i - kHalfWindow), wantHi = std::min(size, i + kHalfWindow + 1);
        while (hi < wantHi) {
            sum += double(v[size_t(hi)]) * v[size_t(hi)];
            ++hi;
        }
        while (lo < wantLo) {
            sum -= double(v[size_t(lo)]) * v[size_t(lo)];
            ++lo;
        }
        if (sum < 0.0) sum = 0.0;
        out[size_t(i)] = float(std::sqrt(sum / double(hi - lo)));
    }
    v.swap(out);
}

} // namespace

extern "C" void generate_dns_values(const int16_t* in, int n, int channels, int, int16_t* weights, int minWeight,
                                    int lastWeight) {
    if (!weights || n <= 0) return;
    std::fill(weights, weights + n, int16_t(0));
    if (n <= 14 || !in || channels < 1 || channels > 2) return;
    const int count = n - 14;
    auto input = [&](int j) { return channels == 2 ? double(in[2 * j] + in[2 * j + 1]) : double(in[j]); };
    std::vector<float> lp(static_cast<size_t>(count)), hp(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int j = i + 7;
        double sum = kLowPass[0] * input(j);
        for (int d = 1; d < 8; ++d)
            if (kLowPass[d] != 0.0) sum += kLowPass[d] * (input(j - d) + input(j + d));
        lp[size_t(i)] = float(sum);
        hp[size_t(i)] = float(input(j) - sum);
    }
    // The low band's slope; with a single value it stays the filtered value itself.
    for (int i = count - 1; i >= 1; --i)
        lp[size_t(i)] -= lp[size_t(i - 1)];
    if (count > 1) lp[0] = lp[1];
    runningRms(lp);
    runningRms(hp);

    const double floorRatio = std::pow(10.0, (double(minWeight) / 64.0 - 7.3) / 20.0);
    for (int i = 0; i < count; ++i) {
        if (!(hp[size_t(i)] > 1.0f && lp[size_t(i)] > 1.0f)) continue;
        const double r = double(hp[size_t(i)]) / double(lp[size_t(i)]);
        int w;
        if (r >= 2.7227013)
            w = 1024;
        else if (r <= floorRatio)
            w = minWeight;
        else
            w = int(std::floor((20.0 * std::log10(r) + 7.3) * 64.0 + 0.5));
        weights[i + 7] = int16_t(w);
    }
    for (int k = 0; k < 7; ++k)
        weights[k] = int16_t((weights[7] * (k + 1) + lastWeight * (7 - k) + 3) / 8);
    for (int k = n - 7; k < n; ++k)
        weights[k] = weights[n - 8];
}
