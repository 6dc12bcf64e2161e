// The tempo detector handle: totals, beats, bad input.
#include "zavosignal/audio_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Clicks of 20 ms at 1 kHz every 60 / bpm seconds.
std::vector<float> clicks(int rate, double bpm, double seconds) {
    std::vector<float> x(size_t(rate * seconds), 0.0f);
    const double period = 60.0 / bpm * rate;
    for (double start = 0.0; start < double(x.size()); start += period)
        for (int i = 0; i < rate / 50 && size_t(start) + size_t(i) < x.size(); ++i)
            x[size_t(start) + size_t(i)] = float(0.8 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
    return x;
}

TEST(TempoDetector, FindsTheTempoAndItsBeats) {
    const int rate = 44100;
    _AUDIOBPMDETECT* d = AUDIOBPMDETECT_Create(rate);
    ASSERT_NE(d, nullptr);
    const std::vector<float> x = clicks(rate, 120.0, 20.0);
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, x.data(), int(x.size() / 2)), int64_t(x.size() / 2));
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, x.data() + x.size() / 2, int(x.size() - x.size() / 2)),
              int64_t(x.size()));
    // Nothing fed: the total stays and the answer is 0.
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, x.data(), 0), 0);
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, x.data(), -5), 0);
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, nullptr, 100), 0);
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, x.data(), 1), int64_t(x.size()) + 1);
    EXPECT_NEAR(AUDIOBPMDETECT_GetBpm(d), 120.0f, 1.0f);

    const int count = AUDIOBPMDETECT_GetNumBeats(d);
    ASSERT_GT(count, 3);
    std::vector<float> positions(size_t(count) + 4, -1.0f), strengths(size_t(count) + 4, -1.0f);
    // max below the count writes max; nothing past it is touched.
    EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, positions.data(), strengths.data(), 2), 2);
    EXPECT_GE(positions[0], 0.0f);
    EXPECT_EQ(positions[2], -1.0f);
    EXPECT_EQ(strengths[2], -1.0f);
    EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, positions.data(), strengths.data(), count + 4), count);
    EXPECT_EQ(positions[size_t(count)], -1.0f);
    EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, positions.data(), strengths.data(), 0), 0);
    EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, positions.data(), strengths.data(), -1), 0);
    EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, nullptr, strengths.data(), 4), 0);
    EXPECT_EQ(AUDIOBPMDETECT_Destroy(&d), 1);
    EXPECT_EQ(d, nullptr);
}

TEST(TempoDetector, WithoutADetectorEveryQueryGivesZero) {
    for (int rate : {0, -44100}) {
        _AUDIOBPMDETECT* d = AUDIOBPMDETECT_Create(rate);
        ASSERT_NE(d, nullptr);
        const float x[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        float p[4], s[4];
        EXPECT_EQ(AUDIOBPMDETECT_PutSamples(d, x, 4), 0);
        EXPECT_EQ(AUDIOBPMDETECT_GetBpm(d), 0.0f);
        EXPECT_EQ(AUDIOBPMDETECT_GetNumBeats(d), 0);
        EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, p, s, 4), 0);
        EXPECT_EQ(AUDIOBPMDETECT_Destroy(&d), 1);
    }
    // Silence and nothing at all.
    _AUDIOBPMDETECT* d = AUDIOBPMDETECT_Create(8000);
    EXPECT_EQ(AUDIOBPMDETECT_GetBpm(d), 0.0f);
    EXPECT_EQ(AUDIOBPMDETECT_GetNumBeats(d), 0);
    AUDIOBPMDETECT_Destroy(&d);
    EXPECT_EQ(AUDIOBPMDETECT_PutSamples(nullptr, nullptr, 1), 0);
    EXPECT_EQ(AUDIOBPMDETECT_GetBpm(nullptr), 0.0f);
    EXPECT_EQ(AUDIOBPMDETECT_GetNumBeats(nullptr), 0);
    EXPECT_EQ(AUDIOBPMDETECT_GetBeats(nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(AUDIOBPMDETECT_Destroy(nullptr), 0);
    _AUDIOBPMDETECT* none = nullptr;
    EXPECT_EQ(AUDIOBPMDETECT_Destroy(&none), 0);
}

} // namespace
