// Tempo estimate from a beat detector's autocorrelation, for when the detector finds no tempo.
// Header-only so that tests can run it on a detector's state directly.
#ifndef VEXO_SRC_TEMPO_ESTIMATE_H
#define VEXO_SRC_TEMPO_ESTIMATE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo {

constexpr double kMinBpm = 45.0;
constexpr double kMaxBpm = 190.0;

// xcorr: windowLen values indexed by lag in decimated samples; lags from windowStart are valid.
inline double estimateBpm(const float* xcorr, int windowStart, int windowLen, int sampleRate,
                          int decimateBy) {
    if (!xcorr || windowLen <= 0 || sampleRate <= 0 || decimateBy <= 0) return 0.0;
    const double c = 60.0 * sampleRate / decimateBy; // BPM = c / lag
    const int first = std::max(windowStart, static_cast<int>(std::floor(c / kMaxBpm)) + 1);
    if (first >= windowLen - 1) return 0.0;
    // 15-tap moving average, clipped at both ends.
    std::vector<double> smooth(static_cast<size_t>(windowLen), 0.0);
    for (int i = first; i < windowLen; ++i) {
        const int lo = std::max(first, i - 7);
        const int hi = std::min(windowLen, i + 8);
        double sum = 0.0;
        for (int j = lo; j < hi; ++j)
            sum += xcorr[j];
        smooth[i] = sum / (hi - lo);
    }
    int best = first;
    for (int i = first + 1; i < windowLen; ++i)
        if (smooth[i] > smooth[best]) best = i;
    if (!(smooth[best] > 0.0)) return 0.0;
    double lag = best;
    if (best > first && best < windowLen - 1) {
        const double curvature = smooth[best - 1] - 2.0 * smooth[best] + smooth[best + 1];
        if (curvature < 0.0) lag += 0.5 * (smooth[best - 1] - smooth[best + 1]) / curvature;
    }
    const double bpm = static_cast<float>(c / lag);
    return (bpm >= kMinBpm && bpm <= kMaxBpm) ? bpm : 0.0;
}

} // namespace vexo

#endif
