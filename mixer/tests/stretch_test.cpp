// Speed processors: clamps, smoothing, the cubic varispeed and the two stretch engines.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace QZavoMixer2;

namespace {

// A base processor whose engine only counts.
class CountingEngine : public StretchProcessorBase {
public:
    CountingEngine() : StretchProcessorBase(1) {}
    int latencySamples() const override { return 0; }
    int inputFramesNeeded(int n) const override { return n; }
    int engineProcess(const float*, int, float*, int outFrames, int, double) override { return outFrames; }
    void engineSetPitchSemitones(double s) override { lastPitch = s, ++pitchCalls; }
    void engineReset() override { ++resets; }
    double lastPitch = 0;
    int pitchCalls = 0;
    int resets = 0;
};

} // namespace

TEST(Stretch, BaseClampsAndSmooths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double speed, factor;
    };
    for (const Case& c : {Case{0, 50}, Case{-3, 50}, Case{nan, 50}, Case{100, 0.05}, Case{1, 1}, Case{2, 0.5}}) {
        CountingEngine e;
        e.setSpeed(c.speed);
        EXPECT_EQ(e.effectiveRatio(), 1.0);
        e.flush();
        EXPECT_DOUBLE_EQ(e.currentFactor(), c.factor) << c.speed;
    }
    CountingEngine e;
    e.setSpeed(2);
    std::vector<float> out(20000);
    e.process(nullptr, 0, out.data(), 20000, 1);
    EXPECT_NEAR(e.currentFactor(), 0.5 + 0.5 * std::exp(-1.0), 1e-12);
    EXPECT_NEAR(e.effectiveRatio(), 1.0 / 0.684, 0.01);
    e.flush();
    EXPECT_EQ(e.currentFactor(), 0.5);
    EXPECT_EQ(e.resets, 1);
    e.setPitch(3);
    e.process(nullptr, 0, out.data(), 1, 1);
    e.process(nullptr, 0, out.data(), 1, 1);
    EXPECT_EQ(e.pitchCalls, 1);
    EXPECT_EQ(e.lastPitch, 3);
}

TEST(Stretch, FractionalClampsAndDelaysTheRampByTwo)
{
    FractionalResampler r(1);
    r.setSpeed(3);
    r.flush();
    EXPECT_EQ(r.effectiveRatio(), 2.0);
    r.setSpeed(0.1);
    r.flush();
    EXPECT_EQ(r.effectiveRatio(), 0.5);
    r.setSpeed(1);
    r.flush();
    EXPECT_EQ(r.latencySamples(), 2);

    std::vector<float> in(64), out(256);
    int k = 0;
    for (int block = 0; block < 10; ++block) {
        for (int i = 0; i < 64; ++i)
            in[i] = static_cast<float>(k + i);
        ASSERT_EQ(r.process(in.data(), 64, out.data(), 256, 1), 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ(out[i], static_cast<float>(std::max(0, k + i - 2))) << block << " " << i;
        k += 64;
    }
    EXPECT_EQ(r.process(in.data(), 64, out.data(), 256, 2), 0);
    EXPECT_EQ(r.process(in.data(), 0, out.data(), 256, 1), 0);
}

TEST(Stretch, FractionalAtSpeedTwoHalves)
{
    FractionalResampler r(2);
    r.setSpeed(2);
    r.flush();
    std::vector<float> in(128, 0.25f), out(512);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.process(in.data(), 64, out.data(), 256, 2), 32);
}

TEST(Stretch, SignalsmithPrimesFirst)
{
    SignalsmithStretchProcessor p(2, 48000, true);
    const int lat = p.latencySamples();
    ASSERT_GT(lat, 0);
    EXPECT_EQ(p.inputFramesNeeded(256), 256 + lat);
    std::vector<float> in(static_cast<size_t>(lat) * 2, 0.1f), out(4096);
    EXPECT_EQ(p.process(in.data(), lat - 1, out.data(), 256, 2), 0);
    EXPECT_EQ(p.inputFramesNeeded(256), 257);
    EXPECT_EQ(p.process(in.data(), 257, out.data(), 256, 2), 256);
    p.flush();
    EXPECT_EQ(p.inputFramesNeeded(10), 10 + lat);
}

TEST(Stretch, SoundTouchAsksForItsLatencyUntilItProduces)
{
    SoundTouchStretchProcessor p(2, 48000, false);
    const int lat = p.latencySamples();
    EXPECT_GT(lat, 0);
    EXPECT_EQ(p.inputFramesNeeded(256), 256 + lat);
    p.setSpeed(1.25);
    p.flush();
    // The input must hold what the processor asks for: the request plus its latency.
    const size_t room = static_cast<size_t>(std::max(4096, p.inputFramesNeeded(256)));
    std::vector<float> in(room * 2), out(4096 * 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i / 2)));
    int produced = 0;
    for (int i = 0; i < 20 && produced == 0; ++i)
        produced = p.process(in.data(), p.inputFramesNeeded(256), out.data(), 256, 2);
    EXPECT_GT(produced, 0);
    EXPECT_LE(p.inputFramesNeeded(256), static_cast<int>(std::ceil(256 * 1.25)));
    EXPECT_NEAR(p.effectiveRatio(), 1.25, 1e-9);
}
