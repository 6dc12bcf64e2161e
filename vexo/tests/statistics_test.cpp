#include <gtest/gtest.h>

#include "dsp_test_support.h"
#include "vexo/vexo_statistics.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using dsptest::LogCapture;

namespace {

constexpr unsigned kAll = VEXO_STATISTICS_LEVELS | VEXO_STATISTICS_LOUDNESS;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct StateDeleter {
    void operator()(_VEXO_STATISTICS_STATE* s) const { VEXO_StatisticsDestroy(&s); }
};
using StatePtr = std::unique_ptr<_VEXO_STATISTICS_STATE, StateDeleter>;

std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> v;
    for (size_t i = 0; i < left.size(); ++i) {
        v.push_back(left[i]);
        v.push_back(right[i]);
    }
    return v;
}

void feed(_VEXO_STATISTICS_STATE* s, const std::vector<float>& frames, int channels) {
    const long count = static_cast<long>(frames.size() / channels);
    // Uneven pieces, as a meter would deliver them.
    for (long pos = 0, turn = 0; pos < count;) {
        const long n = std::min<long>(count - pos, turn++ % 2 ? 1000 : 77);
        ASSERT_EQ(VEXO_StatisticsAddFrames(s, frames.data() + pos * channels, n), n);
        pos += n;
    }
}

void writeFloatWav(const std::string& path, const std::vector<float>& frames, int channels, int rate) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(frames.size() * 4);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3); // IEEE float
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 4));
    u16(static_cast<uint16_t>(channels * 4));
    u16(32);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(frames.data()), bytes);
}

// The number after `key` in ffmpeg's ebur128 summary.
double summaryValue(const std::string& log, const std::string& key) {
    const size_t summary = log.rfind("Summary:");
    if (summary == std::string::npos) return NAN;
    const size_t at = log.find(key, summary);
    if (at == std::string::npos) return NAN;
    return std::strtod(log.c_str() + at + key.size(), nullptr);
}

} // namespace

TEST(Statistics, FullScaleSineLevels) {
    const auto tone = dsptest::sine(1000, 48000, 48000);
    const struct {
        int waveType;
        double rms;
    } cases[] = {{0, 0.0}, {1, -3.0103}, {2, 1.7609}, {7, 0.0}};
    for (const auto& c : cases) {
        StatePtr s(VEXO_StatisticsCreateEx(48000, 2, 24, VEXO_STATISTICS_LEVELS, c.waveType, true, 0.05));
        ASSERT_NE(s, nullptr);
        feed(s.get(), interleave(tone, tone), 2);
        for (unsigned ch = 0; ch < 2; ++ch) {
            double peak, avg, total, maxRms, minRms, dc;
            float maxSample, minSample;
            int64_t clipped;
            ASSERT_EQ(VEXO_StatisticsSamplePeak_dBFS(s.get(), ch, &peak, nullptr), 1);
            ASSERT_EQ(VEXO_StatisticsAverageRMSPower(s.get(), ch, &avg), 1);
            ASSERT_EQ(VEXO_StatisticsTotalRMSPower(s.get(), ch, &total), 1);
            ASSERT_EQ(VEXO_StatisticsMaximumRMSPower(s.get(), ch, &maxRms, nullptr, nullptr), 1);
            ASSERT_EQ(VEXO_StatisticsMinimumRMSPower(s.get(), ch, &minRms, nullptr, nullptr), 1);
            ASSERT_EQ(VEXO_StatisticsMaximumSampleValue(s.get(), ch, &maxSample, nullptr), 1);
            ASSERT_EQ(VEXO_StatisticsMinimumSampleValue(s.get(), ch, &minSample, nullptr), 1);
            ASSERT_EQ(VEXO_StatisticsPossibleClippedSamples(s.get(), ch, &clipped), 1);
            ASSERT_EQ(VEXO_StatisticsDCOffset(s.get(), ch, &dc), 1);
            EXPECT_NEAR(peak, 0.0, 1e-6);
            EXPECT_NEAR(avg, c.rms, 1e-3) << c.waveType;
            EXPECT_NEAR(total, c.rms, 1e-3) << c.waveType;
            EXPECT_NEAR(maxRms, c.rms, 1e-3);
            EXPECT_NEAR(minRms, c.rms, 1e-3);
            EXPECT_EQ(maxSample, 1.0f);
            EXPECT_EQ(minSample, -1.0f);
            EXPECT_EQ(clipped, 2000); // the two crest samples of each of the 1000 periods
            EXPECT_NEAR(dc, 0.0, 1e-6);
        }
        EXPECT_EQ(VEXO_StatisticsNumFrames(s.get()), 48000);
        EXPECT_DOUBLE_EQ(VEXO_StatisticsDuration(s.get()), 1.0);
    }
}

TEST(Statistics, WindowedRmsExtremesAndTheirPositions) {
    // Exact binary values keep the sliding sums exact: background 0.25, a loud window at 10000 and a
    // silent one at 18000 (L = 2400 at 48 kHz and 50 ms).
    std::vector<float> x(24000, 0.25f);
    std::fill(x.begin() + 10000, x.begin() + 12400, 0.5f);
    std::fill(x.begin() + 18000, x.begin() + 20400, 0.0f);
    StatePtr s(VEXO_StatisticsCreateEx(48000, 1, 16, VEXO_STATISTICS_LEVELS, 1, false, 0.05));
    ASSERT_NE(s, nullptr);
    feed(s.get(), x, 1);
    double dB, dc;
    int64_t start, end;
    ASSERT_EQ(VEXO_StatisticsMaximumRMSPower(s.get(), 0, &dB, &start, &end), 1);
    EXPECT_NEAR(dB, -6.0206, 1e-4);
    EXPECT_EQ(start, 10000);
    EXPECT_EQ(end, 12400);
    ASSERT_EQ(VEXO_StatisticsMinimumRMSPower(s.get(), 0, &dB, &start, &end), 1);
    EXPECT_EQ(dB, -kInf);
    EXPECT_EQ(start, 18000);
    EXPECT_EQ(end, 20400);
    ASSERT_EQ(VEXO_StatisticsDCOffset(s.get(), 0, &dc), 1);
    EXPECT_NEAR(dc, 100.0 * (0.25 * 19200 + 0.5 * 2400) / 24000, 1e-9);
    float low;
    ASSERT_EQ(VEXO_StatisticsMinimumSampleValue(s.get(), 0, &low, nullptr), 1);
    EXPECT_EQ(low, 0.0f);
    // Without RMS measures and with removeDC off the DC bit is not added.
    EXPECT_EQ(VEXO_Statistics(s.get()), static_cast<unsigned>(VEXO_STATISTICS_LEVELS));
}

TEST(Statistics, NothingIsReportedBeforeTheFirstWholeWindow) {
    StatePtr s(VEXO_StatisticsCreate(48000, 1, 16, kAll));
    ASSERT_NE(s, nullptr);
    const auto tone = dsptest::sine(1000, 48000, 2400, 0.5);
    ASSERT_EQ(VEXO_StatisticsAddFrames(s.get(), tone.data(), 2399), 2399);
    double v = 1;
    float f = 1;
    EXPECT_EQ(VEXO_StatisticsSamplePeak_dBFS(s.get(), 0, &v, nullptr), 0);
    EXPECT_EQ(v, 0.0); // cleared even on failure
    EXPECT_EQ(VEXO_StatisticsMaximumSampleValue(s.get(), 0, &f, nullptr), 0);
    EXPECT_EQ(VEXO_StatisticsAverageRMSPower(s.get(), 0, &v), 0);
    EXPECT_EQ(VEXO_StatisticsTruePeak_dBTP(s.get(), 0, &v), 0);
    EXPECT_EQ(VEXO_StatisticsMomentaryLoudness(s.get(), &v), 0);
    EXPECT_EQ(VEXO_StatisticsNumFrames(s.get()), 0);
    ASSERT_EQ(VEXO_StatisticsAddFrames(s.get(), tone.data() + 2399, 1), 1);
    EXPECT_EQ(VEXO_StatisticsNumFrames(s.get()), 2400);
    EXPECT_EQ(VEXO_StatisticsSamplePeak_dBFS(s.get(), 0, &v, nullptr), 1);
    EXPECT_EQ(VEXO_StatisticsMaximumSampleValue(s.get(), 0, &f, nullptr), 1);
    EXPECT_EQ(VEXO_StatisticsAverageRMSPower(s.get(), 0, &v), 1);
    EXPECT_EQ(VEXO_StatisticsTruePeak_dBTP(s.get(), 0, &v), 1);
    EXPECT_EQ(VEXO_StatisticsMomentaryLoudness(s.get(), &v), 1);
    // A channel beyond the state, or a measure that was not asked for, fails.
    EXPECT_EQ(VEXO_StatisticsSamplePeak_dBFS(s.get(), 1, &v, nullptr), 0);
    StatePtr peaksOnly(VEXO_StatisticsCreate(48000, 1, 16, VEXO_STATISTICS_SAMPLE_PEAK));
    VEXO_StatisticsAddFrames(peaksOnly.get(), tone.data(), 2400);
    EXPECT_EQ(VEXO_StatisticsSamplePeak_dBFS(peaksOnly.get(), 0, &v, nullptr), 1);
    EXPECT_EQ(VEXO_StatisticsTotalRMSPower(peaksOnly.get(), 0, &v), 0);
    EXPECT_EQ(VEXO_StatisticsIntegratedLoudness(peaksOnly.get(), &v), 0);
}

TEST(Statistics, CreationMasksAndChannelLimits) {
    const struct {
        int channels;
        unsigned mask;
        bool removeDC;
        unsigned expected; // 0: no state
    } cases[] = {
        {1, VEXO_STATISTICS_AVERAGE_RMS, true, 0x30},
        {1, VEXO_STATISTICS_AVERAGE_RMS, false, 0x20},
        {2, VEXO_STATISTICS_TRUE_PEAK | VEXO_STATISTICS_MAX_SAMPLE, true, 0x201},
        {33, VEXO_STATISTICS_MAX_SAMPLE, true, 0},
        {33, VEXO_STATISTICS_INTEGRATED_LOUDNESS | VEXO_STATISTICS_MAX_SAMPLE, true, 0},
        {33, VEXO_STATISTICS_INTEGRATED_LOUDNESS, true, 0x1000},
        {32, kAll, true, kAll},
        {1, 0x8000, true, 0},
        {0, VEXO_STATISTICS_MAX_SAMPLE, true, 0},
    };
    for (const auto& c : cases) {
        LogCapture log;
        StatePtr s(VEXO_StatisticsCreateEx(48000, c.channels, 16, c.mask, 0, c.removeDC, 0.05));
        EXPECT_EQ(VEXO_Statistics(s.get()), c.expected) << c.channels << " channels, mask " << c.mask;
        if (c.channels == 33 && !c.expected) {
            EXPECT_TRUE(log.contains("VEXO_StatisticsCreateEx:"));
        }
    }
    LogCapture log;
    StatePtr none(VEXO_StatisticsCreate(0, 2, 16, kAll));
    EXPECT_EQ(none, nullptr);
    // The window at creation is kept within 10 .. 500 ms.
    for (const auto& [asked, kept] : {std::pair{2.0, 500.0}, std::pair{0.001, 10.0}, std::pair{0.2, 200.0}}) {
        StatePtr w(VEXO_StatisticsCreateEx(48000, 1, 16, VEXO_STATISTICS_TOTAL_RMS, 0, true, asked));
        EXPECT_DOUBLE_EQ(VEXO_StatisticsRMSWindowDuration(w.get()), kept);
        EXPECT_EQ(w->windowLength, static_cast<int>(kept * 48));
    }

    // 33 channels measure loudness; without roles, channels from the seventh on alternate between left
    // and right surround (+1.5 dB), so the 33rd is a left surround.
    StatePtr wide(VEXO_StatisticsCreate(48000, 33, 16, VEXO_STATISTICS_INTEGRATED_LOUDNESS));
    std::vector<float> frames(33 * 48000);
    const auto tone = dsptest::sine(1000, 48000, 48000, 0.1);
    for (size_t i = 0; i < tone.size(); ++i)
        frames[i * 33 + 32] = tone[i];
    feed(wide.get(), frames, 33);
    double lufs;
    ASSERT_EQ(VEXO_StatisticsIntegratedLoudness(wide.get(), &lufs), 1);
    // A 0.1 sine is 20 dB below the -3.01 LUFS of a full-scale one; surround weight 1.41.
    EXPECT_NEAR(lufs, -23.01 + 10 * std::log10(1.41), 0.1);
}

TEST(Statistics, ChannelRolesWeightLoudness) {
    // Equal tones on both channels; momentary loudness relative to two front channels.
    const auto tone = dsptest::sine(1000, 48000, 48000, 0.25);
    const auto frames = interleave(tone, tone);
    auto momentary = [&](const std::vector<int>& roles) {
        StatePtr s(VEXO_StatisticsCreate(48000, 2, 16, VEXO_STATISTICS_MOMENTARY_LOUDNESS));
        if (!roles.empty()) {
            EXPECT_EQ(VEXO_StatisticsSetChannelRoles(s.get(), roles.data(), 2), 1);
        }
        feed(s.get(), frames, 2);
        double v = NAN;
        EXPECT_EQ(VEXO_StatisticsMomentaryLoudness(s.get(), &v), 1);
        return v;
    };
    const double front = momentary({VEXO_CHANNEL_ROLE_FRONT, VEXO_CHANNEL_ROLE_FRONT});
    EXPECT_NEAR(momentary({}), front, 1e-9);
    EXPECT_NEAR(momentary({VEXO_CHANNEL_ROLE_FRONT, VEXO_CHANNEL_ROLE_LFE}), front - 3.0103, 0.005);
    EXPECT_NEAR(momentary({VEXO_CHANNEL_ROLE_FRONT, VEXO_CHANNEL_ROLE_SURROUND}),
                front + 10 * std::log10((1 + 1.41) / 2.0), 0.005);
    int role = 0;
    EXPECT_EQ(VEXO_StatisticsSetChannelRoles(nullptr, &role, 1), 0);
}

TEST(Statistics, MaxShortTermLoudnessWaitsForThreeSeconds) {
    StatePtr s(VEXO_StatisticsCreate(48000, 1, 16, VEXO_STATISTICS_SHORTTERM_LOUDNESS));
    const auto tone = dsptest::sine(1000, 48000, 48000 * 4, 0.5);
    feed(s.get(), {tone.begin(), tone.begin() + 48000 * 2}, 1);
    double current, best;
    EXPECT_EQ(s->maxShortTermLoudness, -kInf);
    ASSERT_EQ(VEXO_StatisticsShortTermLoudness(s.get(), &current), 1);
    ASSERT_EQ(VEXO_StatisticsMaxShortTermLoudness(s.get(), &best), 1);
    EXPECT_EQ(best, current);
    feed(s.get(), {tone.begin() + 48000 * 2, tone.end()}, 1);
    EXPECT_NEAR(s->maxShortTermLoudness, -9.03, 0.1); // the 0.5 sine over full 3-second blocks
    ASSERT_EQ(VEXO_StatisticsMaxShortTermLoudness(s.get(), &best), 1);
    EXPECT_NEAR(best, -9.03, 0.1);
}

TEST(Statistics, MaxShortTermLoudnessMatchesTenReadingsASecond) {
    // Reference: a plain libebur128 meter fed window by window and read every tenth of a second once
    // three seconds have passed. Rates whose tenth is a whole number of windows, and one whose is not.
    // The level wanders and grows, so that the maximum comes late, where the readings are pieced together.
    for (int rate : {48000, 44100, 22050, 8000}) {
        SCOPED_TRACE(rate);
        std::vector<float> frames(static_cast<size_t>(rate) * 10 * 2);
        for (size_t i = 0; i < frames.size() / 2; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double g =
                (0.05 + 0.4 * std::fabs(std::sin(2.7 * t)) * (1 + static_cast<int>(t / 0.35) % 3)) *
                (0.2 + 0.08 * t);
            frames[2 * i] = static_cast<float>(g * std::sin(2 * dsptest::kPi * 700 * t));
            frames[2 * i + 1] = static_cast<float>(0.5 * g * std::sin(2 * dsptest::kPi * 1900 * t));
        }
        StatePtr s(VEXO_StatisticsCreate(rate, 2, 16, VEXO_STATISTICS_SHORTTERM_LOUDNESS));
        ASSERT_NE(s, nullptr);
        feed(s.get(), frames, 2);

        ebur128_state* meter = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_S);
        const long L = s->windowLength;
        const long tenth = std::max(1L, static_cast<long>(std::floor(0.1 * rate)));
        const long threeSeconds = static_cast<long>(std::floor(3.0 * rate));
        long counter = 0;
        double best = -kInf;
        for (long done = 0; done + L <= static_cast<long>(frames.size() / 2); done += L) {
            ebur128_add_frames_float(meter, frames.data() + 2 * done, static_cast<size_t>(L));
            counter += L;
            if (done + L >= threeSeconds && counter >= tenth) {
                double v;
                ASSERT_EQ(ebur128_loudness_shortterm(meter, &v), EBUR128_SUCCESS);
                best = std::max(best, v);
                counter = 0;
            }
        }
        ebur128_destroy(&meter);
        EXPECT_NEAR(s->maxShortTermLoudness, best, 1e-9);
    }
}

TEST(Statistics, WindowDurationResetAndDirectWindows) {
    StatePtr s(
        VEXO_StatisticsCreate(48000, 1, 16, VEXO_STATISTICS_LEVELS | VEXO_STATISTICS_MOMENTARY_LOUDNESS));
    const auto tone = dsptest::sine(1000, 48000, 24000, 0.5);
    feed(s.get(), tone, 1);
    double before, after;
    ASSERT_EQ(VEXO_StatisticsTotalRMSPower(s.get(), 0, &before), 1);
    EXPECT_EQ(VEXO_StatisticsSetRMSWindowDuration(s.get(), 50), 1); // unchanged: the data stays
    EXPECT_EQ(VEXO_StatisticsNumFrames(s.get()), 24000);
    {
        LogCapture log;
        EXPECT_EQ(VEXO_StatisticsSetRMSWindowDuration(s.get(), 0), 0); // no frame in the window
        EXPECT_EQ(VEXO_StatisticsSetRMSWindowDuration(s.get(), -5), 0);
        EXPECT_EQ(VEXO_StatisticsNumFrames(s.get()), 24000);
    }
    ASSERT_EQ(VEXO_StatisticsSetRMSWindowDuration(s.get(), 100), 1);
    EXPECT_EQ(s->windowLength, 4800);
    EXPECT_DOUBLE_EQ(VEXO_StatisticsRMSWindowDuration(s.get()), 100.0);
    EXPECT_EQ(VEXO_StatisticsNumFrames(s.get()), 0);
    feed(s.get(), tone, 1);
    ASSERT_EQ(VEXO_StatisticsTotalRMSPower(s.get(), 0, &after), 1);
    EXPECT_NEAR(after, before, 1e-6);

    // The wave type only changes the correction added when reading.
    ASSERT_EQ(VEXO_StatisticsSetRMSWaveType(s.get(), 1), 1);
    ASSERT_EQ(VEXO_StatisticsTotalRMSPower(s.get(), 0, &after), 1);
    EXPECT_NEAR(after, before - 3.0103, 1e-4);
    ASSERT_EQ(VEXO_StatisticsSetRMSWaveType(s.get(), 0), 1);

    ASSERT_EQ(VEXO_StatisticsReset(s.get()), 1);
    EXPECT_EQ(VEXO_StatisticsTotalRMSPower(s.get(), 0, &after), 0);
    feed(s.get(), tone, 1);
    ASSERT_EQ(VEXO_StatisticsTotalRMSPower(s.get(), 0, &after), 1);
    EXPECT_NEAR(after, before, 1e-6);

    // The signal library's road: it fills the window buffer itself (a short last window zero-padded)
    // and passes the true length.
    StatePtr direct(VEXO_StatisticsCreateEx(48000, 1, 16, VEXO_STATISTICS_RMS_LEVELS, 1, false, 0.05));
    std::fill(direct->windowBuffer, direct->windowBuffer + 2400, 0.0f);
    std::fill(direct->windowBuffer, direct->windowBuffer + 1000, 0.5f);
    EXPECT_EQ(VEXO_StatisticsUpdateAccumulators(direct.get(), VEXO_STATISTICS_RMS_LEVELS, 1000), 1000);
    EXPECT_EQ(VEXO_StatisticsNumFrames(direct.get()), 1000);
    ASSERT_EQ(VEXO_StatisticsTotalRMSPower(direct.get(), 0, &after), 1);
    EXPECT_NEAR(after, -6.0206, 1e-4);
    EXPECT_EQ(VEXO_StatisticsUpdateAccumulators(direct.get(), VEXO_STATISTICS_RMS_LEVELS, 2401), 0);
    _VEXO_STATISTICS_STATE* raw = nullptr;
    EXPECT_EQ(VEXO_StatisticsDestroy(&raw), 0);
}

TEST(Statistics, MomentaryLoudnessEnvelope) {
    EXPECT_EQ(VEXO_MomentaryLoudnessEnvCreate(0, 48000), nullptr);
    EXPECT_EQ(VEXO_MomentaryLoudnessEnvCreate(1, -1), nullptr);
    _VEXO_MOMENTARY_LOUDNESS_ENV* env = VEXO_MomentaryLoudnessEnvCreate(1, 48000);
    ASSERT_NE(env, nullptr);
    const std::vector<float> silence(48000, 0.0f);
    ASSERT_EQ(VEXO_MomentaryLoudnessEnvAddFrames(env, silence.data(), 48000), 1);
    double lufs = 0;
    ASSERT_EQ(VEXO_MomentaryLoudnessEnvGet(env, &lufs), 1);
    EXPECT_EQ(lufs, -120.0);
    const auto tone = dsptest::sine(1000, 48000, 48000);
    ASSERT_EQ(VEXO_MomentaryLoudnessEnvAddFrames(env, tone.data(), 48000), 1);
    ASSERT_EQ(VEXO_MomentaryLoudnessEnvGet(env, &lufs), 1);
    EXPECT_NEAR(lufs, -3.01, 0.1);
    EXPECT_EQ(VEXO_MomentaryLoudnessEnvAddFrames(env, tone.data(), 0), 0);
    VEXO_MomentaryLoudnessEnvDestroy(&env);
    EXPECT_EQ(env, nullptr);
    VEXO_MomentaryLoudnessEnvDestroy(&env);
}

TEST(Statistics, LoudnessAgreesWithFfmpeg) {
    // 24 s of stereo at 48 kHz: two tones held at -30 dB, then at -20 dB (long steady levels, so that the
    // loudness range does not depend on how often short-term loudness is sampled), and a 10 ms burst of
    // 12 kHz whose samples miss its crest by 3 dB (for the true peak).
    const int rate = 48000, seconds = 24;
    std::vector<float> left(static_cast<size_t>(rate) * seconds), right(left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double g = t < 12 ? std::pow(10.0, -30.0 / 20) : std::pow(10.0, -20.0 / 20);
        double v =
            g * (0.7 * std::sin(2 * dsptest::kPi * 440 * t) + 0.3 * std::sin(2 * dsptest::kPi * 3000 * t));
        if (t >= 6.0 && t < 6.01) v += 0.5 * std::sin(2 * dsptest::kPi * 12000 * t + dsptest::kPi / 4);
        left[i] = static_cast<float>(v);
        right[i] = static_cast<float>(0.7 * v);
    }
    const auto frames = interleave(left, right);

    StatePtr s(VEXO_StatisticsCreate(rate, 2, 32, kAll));
    ASSERT_NE(s, nullptr);
    feed(s.get(), frames, 2);
    double integrated, range, peak0, peak1;
    ASSERT_EQ(VEXO_StatisticsIntegratedLoudness(s.get(), &integrated), 1);
    ASSERT_EQ(VEXO_StatisticsLoudnessRange(s.get(), &range), 1);
    ASSERT_EQ(VEXO_StatisticsTruePeak_dBTP(s.get(), 0, &peak0), 1);
    ASSERT_EQ(VEXO_StatisticsTruePeak_dBTP(s.get(), 1, &peak1), 1);

    const std::string path =
        testing::TempDir() + "vexo_statistics_loudness_" + std::to_string(::getpid()) + ".wav";
    writeFloatWav(path, frames, 2, rate);
    const std::string command =
        "ffmpeg -hide_banner -nostats -i '" + path + "' -filter_complex ebur128=peak=true -f null - 2>&1";
    std::string log;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            log.append(buffer, n);
        pclose(p);
    }
    std::remove(path.c_str());
    const double ffIntegrated = summaryValue(log, "I:"), ffRange = summaryValue(log, "LRA:"),
                 ffPeak = summaryValue(log, "Peak:");
    ASSERT_FALSE(std::isnan(ffIntegrated) || std::isnan(ffRange) || std::isnan(ffPeak))
        << "ffmpeg gave no ebur128 summary:\n"
        << log;
    // ffmpeg prints one decimal.
    EXPECT_NEAR(integrated, ffIntegrated, 0.1 + 0.05);
    EXPECT_NEAR(range, ffRange, 0.1 + 0.05);
    EXPECT_NEAR(std::max(peak0, peak1), ffPeak, 0.2 + 0.05);
    EXPECT_NEAR(range, 10.0, 0.5);
    // The burst's samples stay 3 dB below its crest; the true peak sees it.
    double samplePeak;
    ASSERT_EQ(VEXO_StatisticsSamplePeak_dBFS(s.get(), 0, &samplePeak, nullptr), 1);
    EXPECT_GT(peak0 - samplePeak, 2.5);
}
