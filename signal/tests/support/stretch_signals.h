// Tones and measures shared by the time stretch and tempo tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace stretchtest {

// Interleaved tones: channel c carries frequencies[c] at the given amplitude.
inline std::vector<float> tones(int64_t frames, int rate, const std::vector<double>& frequencies,
                                double amplitude = 0.5) {
    const int channels = int(frequencies.size());
    std::vector<float> x(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            x[size_t(f * channels + c)] =
                float(amplitude * std::sin(2.0 * M_PI * frequencies[size_t(c)] * double(f) / rate));
    return x;
}

// Frequency of the tone in one channel of frames [begin, end), from its rising zero crossings.
inline double frequency(const std::vector<float>& x, int channels, int channel, int rate, int64_t begin,
                        int64_t end) {
    double first = -1.0, last = -1.0;
    int64_t crossings = 0;
    for (int64_t f = begin + 1; f < end; ++f) {
        const double a = x[size_t((f - 1) * channels + channel)];
        const double b = x[size_t(f * channels + channel)];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(f - 1) + a / (a - b);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) * rate / (last - first);
}

// Root mean square of one channel over frames [begin, end).
inline double rms(const std::vector<float>& x, int channels, int channel, int64_t begin, int64_t end) {
    double sum = 0.0;
    for (int64_t f = begin; f < end; ++f)
        sum += double(x[size_t(f * channels + channel)]) * x[size_t(f * channels + channel)];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

} // namespace stretchtest
