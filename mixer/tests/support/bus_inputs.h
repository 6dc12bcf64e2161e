#pragma once
// Inputs for the bus tests: interleaved frames held in memory, read at their own rate.

#include <qtzavomixer2/qtzavomixer2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mixertest {

class MemoryInput : public QZavoMixer2::BusInput {
public:
    MemoryInput(int channels, int rate, std::vector<float> frames)
        : m_channels(channels), m_rate(rate), m_data(std::move(frames)) {}
    int channels() const override { return m_channels; }
    int nativeSampleRate() const override { return m_rate; }
    int read(float* buffer, int frames, double position, int sampleRate) override
    {
        ++reads;
        const long long total = static_cast<long long>(m_data.size()) / m_channels;
        const long long start = std::llround(position * sampleRate);
        if (start < 0 || start >= total || frames <= 0)
            return 0;
        const int n = static_cast<int>(std::min<long long>(frames, total - start));
        std::memcpy(buffer, m_data.data() + start * m_channels, sizeof(float) * static_cast<size_t>(n) * m_channels);
        return n;
    }
    int reads = 0;

private:
    int m_channels;
    int m_rate;
    std::vector<float> m_data;
};

// Frame f of channel c holds f + 1 + c / 10 (never 0, so silence is told apart).
inline std::vector<float> countingFrames(int frames, int channels)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(f) * channels + c] = static_cast<float>(f + 1) + c / 10.0f;
    return v;
}

} // namespace mixertest
