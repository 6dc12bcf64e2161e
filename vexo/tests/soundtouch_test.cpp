#include "vexo/vexo_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct StDeleter {
    void operator()(_VEXO_SOUNDTOUCH* h) const { VEXO_SoundTouchDestroy(h); }
};
using SoundTouch = std::unique_ptr<_VEXO_SOUNDTOUCH, StDeleter>;

constexpr int kRate = 44100;

// One second of a stereo sine in, everything out after a flush.
std::vector<float> process(_VEXO_SOUNDTOUCH* h, double freq) {
    std::vector<float> in(2 * kRate);
    for (int i = 0; i < kRate; ++i)
        in[2 * i] = in[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * freq * i / kRate));
    VEXO_SoundTouchPutSamples(h, in.data(), kRate);
    VEXO_SoundTouchFlush(h);
    std::vector<float> out, buf(2 * 4096);
    for (int got; (got = VEXO_SoundTouchReceiveSamples(h, buf.data(), 4096)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * got);
    return out;
}

double leftFrequency(const std::vector<float>& interleaved) {
    const size_t frames = interleaved.size() / 2;
    const size_t from = frames / 8, to = frames * 7 / 8;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (interleaved[2 * (i - 1)] < 0) != (interleaved[2 * i] < 0);
    return crossings / 2.0 / (static_cast<double>(to - from) / kRate);
}

} // namespace

TEST(VexoSoundTouch, CreationChecksItsArguments) {
    EXPECT_EQ(VEXO_SoundTouchCreate(0, 44100), nullptr);
    EXPECT_EQ(VEXO_SoundTouchCreate(2, 0), nullptr);
    EXPECT_EQ(VEXO_SoundTouchCreate(-2, 44100), nullptr);
    EXPECT_EQ(VEXO_SoundTouchCreate(1000, 44100), nullptr) << "SoundTouch refuses it (by throwing)";
    SoundTouch h(VEXO_SoundTouchCreate(2, kRate));
    ASSERT_TRUE(h);
    EXPECT_EQ(VEXO_SoundTouchNumChannels(h.get()), 2);
    EXPECT_GT(VEXO_SoundTouchInitialLatency(h.get()), 0);
    EXPECT_EQ(VEXO_SoundTouchInitialLatency(h.get()), VEXO_SoundTouchGetSetting(h.get(), 7));
}

TEST(VexoSoundTouch, Settings) {
    SoundTouch h(VEXO_SoundTouchCreate(2, kRate));
    EXPECT_EQ(VEXO_SoundTouchSetSetting(h.get(), 8, 1), 0);
    EXPECT_EQ(VEXO_SoundTouchSetSetting(h.get(), 1000, 1), 0);
    EXPECT_EQ(VEXO_SoundTouchGetSetting(h.get(), 8), 0);
    EXPECT_EQ(VEXO_SoundTouchSetSetting(h.get(), 1, 1), 1);
    EXPECT_EQ(VEXO_SoundTouchGetSetting(h.get(), 1), 1) << "quick seek on";
    EXPECT_EQ(VEXO_SoundTouchSetSetting(h.get(), 1, 0), 1);
    EXPECT_EQ(VEXO_SoundTouchGetSetting(h.get(), 1), 0);
    EXPECT_EQ(VEXO_SoundTouchSetSetting(h.get(), 2, 60), 1);
    EXPECT_EQ(VEXO_SoundTouchGetSetting(h.get(), 2), 60) << "sequence length";
    EXPECT_EQ(VEXO_SoundTouchSetSetting(h.get(), 0, 0), 1);
    EXPECT_EQ(VEXO_SoundTouchGetSetting(h.get(), 0), 0) << "anti-alias filter off";
    EXPECT_EQ(VEXO_SoundTouchSetSetting(nullptr, 1, 1), 0);
    EXPECT_EQ(VEXO_SoundTouchGetSetting(nullptr, 1), 0);
}

TEST(VexoSoundTouch, TempoRateAndPitch) {
    struct Case {
        void (*set)(_VEXO_SOUNDTOUCH*, double);
        double value;
        double length; // output length / input length
        double freq;   // output frequency of a 500 Hz input
    } cases[] = {
        {VEXO_SoundTouchSetTempo, 2.0, 0.5, 500},
        {VEXO_SoundTouchSetTempoChange, -50.0, 2.0, 500},
        {VEXO_SoundTouchSetRate, 2.0, 0.5, 1000},
        {VEXO_SoundTouchSetRateChange, 100.0, 0.5, 1000},
        {VEXO_SoundTouchSetPitch, 2.0, 1.0, 1000},
        {VEXO_SoundTouchSetPitchSemiTones, -12.0, 1.0, 250},
        // Values SoundTouch cannot use (they would divide by zero) are ignored.
        {VEXO_SoundTouchSetTempo, 0.0, 1.0, 500},
        {VEXO_SoundTouchSetRate, -1.0, 1.0, 500},
        {VEXO_SoundTouchSetTempoChange, -100.0, 1.0, 500},
        {VEXO_SoundTouchSetPitch, NAN, 1.0, 500},
        {VEXO_SoundTouchSetPitchSemiTones, INFINITY, 1.0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SoundTouch h(VEXO_SoundTouchCreate(2, kRate));
        c.set(h.get(), c.value);
        const std::vector<float> out = process(h.get(), 500.0);
        EXPECT_NEAR(out.size() / 2.0 / kRate, c.length, 0.05 * c.length);
        EXPECT_NEAR(leftFrequency(out), c.freq, 0.02 * c.freq);
    }
}

TEST(VexoSoundTouch, SampleQueues) {
    SoundTouch h(VEXO_SoundTouchCreate(1, kRate));
    std::vector<float> in(20000, 0.1f), out(20000);
    VEXO_SoundTouchPutSamples(h.get(), nullptr, 100);
    VEXO_SoundTouchPutSamples(h.get(), in.data(), 0);
    EXPECT_EQ(VEXO_SoundTouchNumSamplesReady(h.get()) + VEXO_SoundTouchNumUnprocessedSamples(h.get()), 0);
    VEXO_SoundTouchPutSamples(h.get(), in.data(), 20000);
    EXPECT_GT(VEXO_SoundTouchNumSamplesReady(h.get()), 0);
    EXPECT_EQ(VEXO_SoundTouchReceiveSamples(h.get(), nullptr, 100), 0);
    EXPECT_EQ(VEXO_SoundTouchReceiveSamples(h.get(), out.data(), 0), 0);
    EXPECT_EQ(VEXO_SoundTouchReceiveSamples(h.get(), out.data(), 10), 10);
    VEXO_SoundTouchClear(h.get());
    EXPECT_EQ(VEXO_SoundTouchNumSamplesReady(h.get()), 0);
    EXPECT_EQ(VEXO_SoundTouchNumUnprocessedSamples(h.get()), 0);

    // A null handle is ignored everywhere.
    VEXO_SoundTouchSetTempo(nullptr, 2.0);
    VEXO_SoundTouchPutSamples(nullptr, in.data(), 10);
    EXPECT_EQ(VEXO_SoundTouchReceiveSamples(nullptr, out.data(), 10), 0);
    EXPECT_EQ(VEXO_SoundTouchNumChannels(nullptr), 0);
    EXPECT_EQ(VEXO_SoundTouchNumSamplesReady(nullptr), 0);
    EXPECT_EQ(VEXO_SoundTouchInitialLatency(nullptr), 0);
    VEXO_SoundTouchFlush(nullptr);
    VEXO_SoundTouchClear(nullptr);
    VEXO_SoundTouchDestroy(nullptr);
}
