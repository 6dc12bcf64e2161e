// Gain change, sample values, extremes, sums and statistics of documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_ZAVOAUDIO* document(const std::vector<float>& frames, int channels = 1, int rate = 8000) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, frames.data(), static_cast<int64_t>(frames.size()) / channels);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

std::string undoLabel(_ZAVOAUDIO* h) {
    char buf[64] = {0};
    return ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf) ? buf : "";
}

struct NoSelectionUndo {
    NoSelectionUndo() { ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 0); }
    ~NoSelectionUndo() { ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 1); }
};

} // namespace

TEST(GainChange, FactorsNoticesAndReset) {
    _ZAVOAUDIO* h = document(std::vector<float>(1000, 0.5f));
    Recorder rec(h);
    EXPECT_FLOAT_EQ(ZAVOAUDIO_GainChangeValue(h), 1.0f);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    for (float f : {1.5f, 3.0f, 1.2f, 1.2f}) EXPECT_TRUE(ZAVOAUDIO_SetGainChange(h, f));
    EXPECT_FLOAT_EQ(ZAVOAUDIO_GainChangeValue(h), 1.2f);
    EXPECT_FLOAT_EQ(ZAVOAUDIO_MaxGainChangeValue(h), 3.0f);
    EXPECT_EQ(rec.count(ZAVOAUDIO_GAIN_CHANGED), 3);
    EXPECT_EQ(ZAVOAUDIO_SetGainChange(h, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(ZAVOAUDIO_SetGainChange(h, std::numeric_limits<float>::infinity()), 0);
    EXPECT_FLOAT_EQ(ZAVOAUDIO_GainChangeValue(h), 1.2f);
    ASSERT_TRUE(ZAVOAUDIO_ResetGainChange(h));
    EXPECT_FLOAT_EQ(ZAVOAUDIO_GainChangeValue(h), 1.0f);
    EXPECT_FALSE(ZAVOAUDIO_IsGainChangeEnabled(h));
    EXPECT_EQ(ZAVOAUDIO_ResetGainChange(h), 1);
    ZAVOAUDIO_Close(h);
}

TEST(GainChange, ApplyingScalesTheSelectionsOnceOrIsRefused) {
    NoSelectionUndo quiet;
    for (bool refuse : {false, true}) {
        _ZAVOAUDIO* h = document(std::vector<float>(1000, 0.5f));
        Recorder rec(h);
        if (refuse) rec.answer(ZAVOAUDIO_APPLY_GAIN, 0);
        ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
        ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 400, 500, -1, 0));
        ASSERT_TRUE(ZAVOAUDIO_SetGainChange(h, 0.5f));
        EXPECT_EQ(ZAVOAUDIO_ApplyGainChange(h), 1);
        auto out = Samples(h);
        const float inside = refuse ? 0.5f : 0.25f;
        EXPECT_EQ(out[150], inside);
        EXPECT_EQ(out[450], inside);
        EXPECT_EQ(out[300], 0.5f);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), refuse ? 0 : 1);
        if (!refuse) {
            EXPECT_EQ(undoLabel(h), "Change Gain");
        }
        EXPECT_FALSE(ZAVOAUDIO_IsGainChangeEnabled(h));
        ZAVOAUDIO_Close(h);
    }
}

TEST(Levels, NonFiniteGainsAreRefused) {
    _ZAVOAUDIO* h = document(std::vector<float>(100, 0.5f));
    float gains[32];
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::fill(gains, gains + 32, 1.0f);
        gains[0] = bad;
        EXPECT_EQ(ZAVOAUDIO_LinearTransformSelectionEx2(h, gains, nullptr, nullptr, nullptr, false), 0);
        EXPECT_EQ(ZAVOAUDIO_LinearTransform(h, nullptr, gains, nullptr), 0);
    }
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    std::fill(gains, gains + 32, 2.0f);
    ASSERT_EQ(ZAVOAUDIO_LinearTransform(h, gains, nullptr, nullptr), 1);
    EXPECT_EQ(Samples(h)[10], 1.0f);
    EXPECT_EQ(undoLabel(h), "Change Gain/Offset");
    ZAVOAUDIO_Close(h);
}

TEST(SampleValues, ClampedAndRefused) {
    _ZAVOAUDIO* h = document(std::vector<float>(100, 0.0f));
    struct { double in, out; } cases[] = {{1.7, 1.0}, {-3.0, -1.0}, {0.25, 0.25}};
    for (auto c : cases) {
        ASSERT_EQ(ZAVOAUDIO_SetSampleValue(h, 0, 10, c.in), 1);
        EXPECT_DOUBLE_EQ(ZAVOAUDIO_GetSampleValue(h, 0, 10), c.out);
    }
    EXPECT_EQ(ZAVOAUDIO_SetSampleValue(h, 0, 10, std::nan("")), 0);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_GetSampleValue(h, 0, 10), 0.25);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    ZAVOAUDIO_Close(h);
}

TEST(Extremes, ActiveChannelsSelectionsAndSums) {
    std::vector<float> frames(3 * 1000, 0.0f);
    for (int i = 0; i < 1000; ++i) {
        frames[3 * i] = 0.9f;
        frames[3 * i + 1] = (i >= 100 && i < 200) ? -0.3f : 0.1f;
        frames[3 * i + 2] = (i >= 400 && i < 500) ? -0.6f : 0.2f;
    }
    frames[3 * 450 + 1] = -0.6f;
    _ZAVOAUDIO* h = document(frames, 3);
    AUDIOSIGNAL_DisableChannel(h->signal, 0);
    float lo = 0, hi = 0;
    ASSERT_EQ(ZAVOAUDIO_GetChannelSelectionMinMaxEx(h, 0, &lo, &hi, nullptr), 1); // whole signal, channel 1
    EXPECT_FLOAT_EQ(lo, -0.6f);
    EXPECT_FLOAT_EQ(hi, 0.1f);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 400, 500, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_GetChannelSelectionMinMaxEx(h, 1, &lo, &hi, nullptr), 1); // channel 2
    EXPECT_FLOAT_EQ(lo, -0.6f);
    EXPECT_FLOAT_EQ(hi, 0.2f);
    EXPECT_NEAR(ZAVOAUDIO_GetChannelSamplesSum(h, 1), 100 * 0.2 + 100 * -0.6, 1e-3);
    EXPECT_NEAR(ZAVOAUDIO_GetChannelSamplesSum2(h, 0), 100 * 0.09 + 99 * 0.01 + 0.36, 1e-3);
    EXPECT_EQ(ZAVOAUDIO_GetChannelSelectionMinMaxEx(h, 2, &lo, &hi, nullptr), 0); // past the active channels
    ZAVOAUDIO_Close(h);
}

namespace {
std::string capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}
// The number after the last occurrence of key in text.
double lastNumber(const std::string& text, const std::string& key) {
    const size_t at = text.rfind(key);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + key.size(), nullptr);
}
} // namespace

TEST(Statistics, PeakAndLoudnessOfASelectionAgreeWithFfmpeg) {
    TempDir dir;
    const std::string wav = dir.path("tone.wav");
    enginetest::Run("sox -q -n -r 48000 -c 2 -b 16 '" + wav + "' synth 3 sine 440 sine 1000 vol 0.5 fade 0 3 1.5");
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(wav.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    _VEXO_STATISTICS_STATE* st = ZAVOAUDIO_GetStatistics(h, 0x7FFF, nullptr);
    ASSERT_NE(st, nullptr);
    AUDIOSTATISTICS_Destroy(&st);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 48000, 96000, -1, 0));
    st = ZAVOAUDIO_GetStatistics(h, 0x7FFF, nullptr);
    ASSERT_NE(st, nullptr);
    double peak = 0, lufs = 0;
    ASSERT_TRUE(VEXO_StatisticsSamplePeak_dBFS(st, 0, &peak, nullptr));
    ASSERT_TRUE(VEXO_StatisticsIntegratedLoudness(st, &lufs));
    AUDIOSTATISTICS_Destroy(&st);
    const std::string out = capture("ffmpeg -hide_banner -nostats -i '" + wav +
                                    "' -af atrim=start_sample=48000:end_sample=96000,astats,ebur128 -f null - 2>&1");
    const double ffPeak = lastNumber(out.substr(0, out.find("Overall")), "Peak level dB:");
    const double ffLufs = lastNumber(out, "I:");
    ASSERT_FALSE(std::isnan(ffPeak)) << out;
    EXPECT_NEAR(peak, ffPeak, 0.1);
    EXPECT_NEAR(lufs, ffLufs, 0.1);
    ZAVOAUDIO_Close(h);
}
