// Playback bus source: windows onto inputs, resampled inputs, fades, masks, gains, the stretch
// tail, seeks and the input limit.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include "support/bus_inputs.h"

#include <cmath>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

using namespace QZavoMixer2;
using mixertest::countingFrames;
using mixertest::MemoryInput;

namespace {

constexpr int R = 48000;

// Runs the bus until it ends (or `maxBlocks`), collecting every frame it produced.
std::vector<float> playAll(AudioBusSource& bus, int channels, int block = 256, int maxBlocks = 100000,
                           std::vector<int>* sizes = nullptr)
{
    std::vector<float> all, out(static_cast<size_t>(block) * channels);
    for (int i = 0; i < maxBlocks; ++i) {
        const int n = bus.produceBlock(out.data(), block);
        if (sizes)
            sizes->push_back(n);
        if (n < 0)
            break;
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n) * channels);
    }
    return all;
}

// Passes frames through and reports a fixed delay, to exercise the tail.
class DelayStretch : public StretchProcessor {
public:
    explicit DelayStretch(int latency) : m_latency(latency) {}
    void setSpeed(double) override {}
    void setPitch(double) override {}
    double effectiveRatio() const override { return 1.0; }
    int latencySamples() const override { return m_latency; }
    void flush() override { ++flushes; }
    int inputFramesNeeded(int n) const override { return n; }
    int process(const float* in, int inFrames, float* out, int outFrames, int channels) override
    {
        const int n = std::min(inFrames, outFrames);
        for (int i = 0; i < n * channels; ++i)
            out[i] = in[i] + 1.0f;
        return n;
    }
    int flushes = 0;

private:
    int m_latency;
};

} // namespace

TEST(BusSource, ThreeSecondsCoveredExactly)
{
    MemoryInput in(2, 0, countingFrames(3 * R, 2));
    AudioBusSource bus(2, 4096, R);
    bus.timeline()->setLimits(0, 3);
    ASSERT_EQ(bus.addInput(&in, 0, 3, 1.0f), 0);
    std::vector<int> sizes;
    const std::vector<float> all = playAll(bus, 2, 256, 100000, &sizes);
    ASSERT_EQ(all.size(), static_cast<size_t>(3 * R * 2));
    for (int f = 0; f < 3 * R; ++f)
        ASSERT_EQ(all[static_cast<size_t>(f) * 2 + 1], f + 1 + 0.1f) << f;
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.back(), -1);
    EXPECT_EQ(sizes[sizes.size() - 2], 3 * R % 256);
    EXPECT_DOUBLE_EQ(bus.consumedPosition(), 3.0);
}

TEST(BusSource, LoopSeamIsHard)
{
    MemoryInput in(1, 0, countingFrames(1000, 1));
    AudioBusSource bus(1, 4096, 1000);
    bus.timeline()->setLimits(0, 1);
    bus.timeline()->setLooping(true);
    bus.addInput(&in, 0, 1, 1.0f);
    std::vector<int> sizes;
    std::vector<float> all = playAll(bus, 1, 256, 5, &sizes);
    EXPECT_EQ(sizes[3], 1000 - 768);
    EXPECT_EQ(sizes[4], 256);
    EXPECT_EQ(all[999], 1000.0f);
    EXPECT_EQ(all[1000], 1.0f);
    EXPECT_NEAR(bus.consumedPosition(), 0.256, 1e-12);
}

TEST(BusSource, FractionOfAFrameEnds)
{
    MemoryInput in(1, 0, countingFrames(10, 1));
    AudioBusSource bus(1, 4096, R);
    bus.timeline()->setLimits(0, 0.4 / R);
    bus.addInput(&in, 0, 1, 1.0f);
    std::vector<float> out(256);
    EXPECT_EQ(bus.produceBlock(out.data(), 256), 0);
    EXPECT_EQ(bus.produceBlock(out.data(), 256), -1);
}

TEST(BusSource, LateInputLandsAtItsRoundedFrame)
{
    MemoryInput in(1, 0, countingFrames(R, 1));
    AudioBusSource bus(1, 4096, R);
    bus.timeline()->setLimits(0, 1.5);
    bus.addInput(&in, 1.0, 1.0, 1.0f);
    const std::vector<float> all = playAll(bus, 1);
    ASSERT_EQ(all.size(), static_cast<size_t>(1.5 * R));
    for (int f = 0; f < R; ++f)
        ASSERT_EQ(all[f], 0.0f) << f;
    EXPECT_EQ(all[R], 1.0f);
    EXPECT_EQ(all[R + 100], 101.0f);
}

TEST(BusSource, ResampledInputReadsOnWithoutReset)
{
    const int S = 44100;
    std::vector<float> src(static_cast<size_t>(S));
    for (int i = 0; i < S; ++i)
        src[i] = static_cast<float>(0.5 * std::sin(0.01 * i));
    MemoryInput in(1, S, src);
    AudioBusSource bus(1, 4096, R);
    bus.timeline()->setLimits(0, 1.0);
    bus.addInput(&in, 0, 1.0, 1.0f);
    EXPECT_GT(bus.busLatencySamples(), 0);
    const std::vector<float> all = playAll(bus, 1);

    Resampler ref(1, S, R);
    std::vector<float> expect(static_cast<size_t>(R) + 256);
    const int n = ref.process(src.data(), S, expect.data(), static_cast<int>(expect.size()));
    ASSERT_GT(n, R - 200);
    const int check = std::min<int>(n, static_cast<int>(all.size())) - 100;
    for (int i = 0; i < check; ++i)
        ASSERT_EQ(all[i], expect[i]) << i;

    // A seek resets the conversion: the output starts again from the input's start.
    bus.seek(0.0);
    std::vector<float> out(256);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], expect[i]);
}

TEST(BusSource, QueuedFadesAndRemovals)
{
    std::vector<float> ones(static_cast<size_t>(R) * 2, 1.0f);
    MemoryInput in(2, 0, ones);
    AudioBusSource bus(2, 4096, R);
    bus.timeline()->setLimits(0, 1);
    const int i = bus.queueAddInput(&in, 0, 1, 1.0f, 512);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(bus.inputActive(0));
    std::vector<float> out(512 * 2);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_TRUE(bus.inputActive(0));
    EXPECT_FLOAT_EQ(out[0], 1.0f / 512);
    EXPECT_FLOAT_EQ(out[255 * 2], 256.0f / 512);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_FLOAT_EQ(out[255 * 2], 1.0f);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_EQ(out[0], 1.0f);

    bus.queueRemoveInput(0, 512);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_TRUE(bus.inputActive(0));
    EXPECT_FLOAT_EQ(out[0], 511.0f / 512);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_FLOAT_EQ(out[255 * 2], 0.0f);
    EXPECT_FALSE(bus.inputActive(0));

    // Without a fade the removal completes at the next block; a fade from level 0 at once.
    const int j = bus.queueAddInput(&in, 0, 1, 1.0f, 0);
    bus.produceBlock(out.data(), 256);
    EXPECT_TRUE(bus.inputActive(j));
    bus.queueRemoveInput(j, 0);
    bus.produceBlock(out.data(), 256);
    EXPECT_FALSE(bus.inputActive(j));
    const int k = bus.queueAddInput(&in, 0, 1, 1.0f, 512);
    bus.queueRemoveInput(k, 512);
    bus.produceBlock(out.data(), 256);
    EXPECT_FALSE(bus.inputActive(k));
    EXPECT_EQ(out[0], 0.0f);
}

TEST(BusSource, InputLimitChannelsAndDirectAdds)
{
    MemoryInput in(2, 0, countingFrames(100, 2));
    MemoryInput mono(1, 0, countingFrames(100, 1));
    AudioBusSource bus(2, 4096, R);
    EXPECT_EQ(bus.addInput(&mono, 0, 1, 1.0f), -1);
    EXPECT_EQ(bus.queueAddInput(&mono, 0, 1, 1.0f, 0), -1);
    EXPECT_EQ(bus.addInput(nullptr, 0, 1, 1.0f), -1);
    EXPECT_EQ(bus.addInput(&in, 0, 1, 1.0f), 0);
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(bus.queueAddInput(&in, 0, 1, 1.0f, 0), i);
    // Direct adds refuse while adds are queued.
    EXPECT_EQ(bus.addInput(&in, 0, 1, 1.0f), -1);
    EXPECT_EQ(bus.queueAddInput(&in, 0, 1, 1.0f, 0), -1);
    bus.queueRemoveInput(3, 0);
    std::vector<float> out(512);
    bus.timeline()->setLimits(0, 1);
    bus.produceBlock(out.data(), 256);
    EXPECT_TRUE(bus.inputActive(63));
    EXPECT_FALSE(bus.inputActive(3));
    EXPECT_FALSE(bus.inputActive(64));
    EXPECT_FALSE(bus.inputActive(-1));
    EXPECT_EQ(bus.queueAddInput(&in, 0, 1, 1.0f, 0), -1);
    // Out-of-range commands are dropped.
    bus.setInputGain(99, 0.0f);
    bus.queueRemoveInput(-4, 10);
    bus.setInputMask(1000, 0);
    EXPECT_GE(bus.produceBlock(out.data(), 256), 0);
}

TEST(BusSource, MaskGainAndEnvelope)
{
    std::vector<float> ones(static_cast<size_t>(1000) * 2, 1.0f);
    MemoryInput in(2, 0, ones);
    AudioBusSource bus(2, 4096, 1000);
    bus.timeline()->setLimits(0, 1);
    bus.addInput(&in, 0, 1, 1.0f);
    bus.setInputMask(0, 1);
    bus.setBusGain(0.5f);
    std::vector<float> out(512);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.0f);
    bus.setInputGain(0, 0.25f);
    bus.setInputMask(0, ~0ULL);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_EQ(out[1], 0.125f);

    AmplitudeProcessor amp;
    amp.addSegment(0, 1, 0, 1);
    amp.addSegment(0.5, 1.5, 1, 0);
    amp.addSegment(1, 1, 0, 0);
    EXPECT_FLOAT_EQ(amp.gainAt(0.75), 0.5625f);
    EXPECT_FLOAT_EQ(amp.gainAt(1.0), 0.5f);
    EXPECT_FLOAT_EQ(amp.gainAt(2.0), 1.0f);
    bus.setInputProcessor(0, &amp);
    bus.setInputGain(0, 1.0f);
    bus.setBusGain(1.0f);
    bus.seek(0.75);
    ASSERT_EQ(bus.produceBlock(out.data(), 1), 1);
    EXPECT_FLOAT_EQ(out[0], 0.5625f);
    bus.setInputProcessor(0, nullptr);
}

TEST(BusSource, StretchTailOncePerSeek)
{
    MemoryInput in(1, 0, std::vector<float>(1000, 1.0f));
    DelayStretch stretch(2048);
    AudioBusSource bus(1, 4096, 1000);
    bus.timeline()->setLimits(0, 1);
    bus.addInput(&in, 0, 1, 1.0f);
    bus.setStretchProcessor(&stretch);
    bus.setBusGain(0.5f);
    std::vector<float> all = playAll(bus, 1);
    ASSERT_EQ(all.size(), 1000u + 2048u);
    EXPECT_EQ(all[0], 1.0f);      // (1 + 1) * 0.5
    EXPECT_EQ(all[1500], 0.5f);   // (0 + 1) * 0.5 in the tail
    std::vector<float> out(256);
    EXPECT_EQ(bus.produceBlock(out.data(), 256), -1);
    bus.seek(0.5);
    EXPECT_EQ(playAll(bus, 1).size(), 500u + 2048u);
    EXPECT_EQ(stretch.flushes, 1);
    bus.setStretchProcessor(nullptr);
}

TEST(BusSource, Seeks)
{
    MemoryInput in(1, 0, countingFrames(3 * R, 1));
    AudioBusSource bus(1, 4096, R);
    bus.timeline()->setLimits(0, 3);
    bus.addInput(&in, 0, 3, 1.0f);
    std::vector<float> out(256);
    bus.produceBlock(out.data(), 256);
    bus.seek(2.0);
    EXPECT_TRUE(bus.seekPending());
    bus.seek(-1.0);
    EXPECT_FALSE(bus.seekPending());
    bus.seek(2.0);
    ASSERT_EQ(bus.produceBlock(out.data(), 256), 256);
    EXPECT_FALSE(bus.seekPending());
    EXPECT_EQ(out[0], 2 * R + 1.0f);
    EXPECT_DOUBLE_EQ(bus.consumedPosition(), 2.0 + 256.0 / R);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double s : {nan, std::numeric_limits<double>::infinity(), 1e300}) {
        bus.seek(s);
        EXPECT_LE(bus.produceBlock(out.data(), 256), 256);
    }
    for (double sp : {nan, 0.0, -2.0, 1e30}) {
        SignalsmithStretchProcessor stretch(1, R, true);
        bus.setStretchProcessor(&stretch);
        bus.setSpeed(sp);
        bus.seek(0.5);
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(bus.produceBlock(out.data(), 256), 256);
        bus.setStretchProcessor(nullptr);
    }
}

namespace {
// Reads that lie: more than asked, negative, or partial.
class LyingInput : public BusInput {
public:
    explicit LyingInput(int mode) : m_mode(mode) {}
    int channels() const override { return 1; }
    int nativeSampleRate() const override { return m_mode == 2 ? 44100 : 0; }
    int read(float* buffer, int frames, double, int) override
    {
        const int n = std::max(frames / 2, 0);
        for (int i = 0; i < n; ++i)
            buffer[i] = 1.0f;
        if (m_mode == 0)
            return frames * 10;
        if (m_mode == 1)
            return -7;
        return n;
    }

private:
    int m_mode;
};
} // namespace

TEST(BusSource, BadReadsAreBounded)
{
    for (int mode : {0, 1, 2}) {
        LyingInput in(mode);
        AudioBusSource bus(1, 4096, R);
        bus.timeline()->setLimits(0, 0.1);
        ASSERT_EQ(bus.addInput(&in, 0, 0.1, 1.0f), 0);
        const std::vector<float> all = playAll(bus, 1);
        EXPECT_EQ(all.size(), static_cast<size_t>(0.1 * R)) << mode;
    }
}

TEST(BusSource, QueuedChangesWhileThePumpRuns)
{
    std::vector<float> ones(static_cast<size_t>(R) * 2, 1.0f);
    MemoryInput a(2, 0, ones), b(2, 44100, ones);
    AudioBusSource bus(2, 4096, R);
    bus.timeline()->setLimits(0, 1);
    bus.timeline()->setLooping(true);
    ASSERT_EQ(bus.addInput(&a, 0, 1, 1.0f), 0);
    bus.startThread();
    EXPECT_EQ(bus.addInput(&b, 0, 1, 1.0f), -1); // direct adds only before the pump runs
    std::vector<float> out(256 * 2);
    int added = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 0 && bus.queueAddInput(&b, 0, 1, 0.5f, 64) >= 0)
            ++added;
        if (i % 10 == 5)
            bus.queueRemoveInput(added, 64);
        bus.setInputGain(0, (i % 4) / 4.0f);
        bus.setBusGain(0.9f);
        if (i % 50 == 0)
            bus.seek(0.25);
        bus.readBlock(out.data(), 256);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bus.stopThread();
    EXPECT_GT(added, 0);
    EXPECT_TRUE(bus.inputActive(0));
}
