// The capture source over a fake input stream: silence measure, lanes, the engine gate, drift.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/fake_device.h"

using namespace QZavoMixer2;
using mixertest::FakeBackend;

namespace {

DeviceInfo inputDevice(int rate, int channels)
{
    DeviceInfo i;
    i.name = QStringLiteral("Fake in");
    i.inputChannels = channels;
    i.sampleRates = {rate};
    i.preferredSampleRate = rate;
    return i;
}

struct Rig {
    FakeBackend backend;
    DeviceDescriptor device;
    CaptureSource source;
    Rig(int deviceRate, int engineRate, int channels, int ring, int block = 256)
        : device(inputDevice(deviceRate, channels)), source(channels, ring, &backend)
    {
        EXPECT_TRUE(source.open(&device, engineRate, block));
    }
    mixertest::FakeStream* stream() { return backend.last; }
};

class Doubler : public InsertProcessor {
public:
    void process(float* block, int frames, int channels) override
    {
        lastChannels = channels;
        for (int i = 0; i < frames * channels; ++i)
            block[i] *= 2.0f;
    }
    int lastChannels = 0;
};

} // namespace

TEST(CaptureSource, OpenFailsWithoutRates)
{
    FakeBackend b;
    DeviceInfo i = inputDevice(48000, 2);
    i.sampleRates.clear();
    DeviceDescriptor d(i);
    CaptureSource s(2, 4096, &b);
    EXPECT_FALSE(s.open(&d, 48000, 256));
    EXPECT_EQ(s.state(), EndpointState::Failed);
    NullBackend none;
    CaptureSource t(2, 4096, &none);
    DeviceDescriptor ok(inputDevice(48000, 2));
    EXPECT_FALSE(t.open(&ok, 48000, 256));
}

TEST(CaptureSource, SilenceMeasure)
{
    Rig r(48000, 48000, 2, 1 << 20, 512);
    EXPECT_EQ(r.source.state(), EndpointState::Starting);
    ASSERT_TRUE(r.source.start());
    EXPECT_EQ(r.source.state(), EndpointState::Active);
    std::vector<float> zeros(512 * 2, 0.0f);
    for (int i = 0; i < 96000 / 512; ++i)
        r.stream()->feed(nullptr, zeros.data(), 512);
    r.stream()->feed(nullptr, zeros.data(), 96000 % 512);
    EXPECT_DOUBLE_EQ(r.source.digitalSilenceSeconds(), 2.0);
    std::vector<float> one = zeros;
    one[3] = std::numeric_limits<float>::quiet_NaN(); // not silence
    r.stream()->feed(nullptr, one.data(), 512);
    EXPECT_EQ(r.source.digitalSilenceSeconds(), 0.0);
    r.source.stop();
    EXPECT_EQ(r.source.state(), EndpointState::Idle);
}

TEST(CaptureSource, Lanes)
{
    Rig same(48000, 48000, 4, 8192);
    EXPECT_TRUE(same.source.converterIsIdentity());
    same.source.setActiveLanes({1});
    EXPECT_EQ(same.source.activeLanes(), 4);

    Rig r(44100, 48000, 4, 8192);
    EXPECT_FALSE(r.source.converterIsIdentity());
    EXPECT_EQ(r.source.activeLanes(), 4);
    r.source.setActiveLanes({3, 1, 3, 9});
    EXPECT_EQ(r.source.activeLanes(), 2);
    r.source.setActiveLanes({-1, 9});
    EXPECT_EQ(r.source.activeLanes(), 1);
    r.source.setActiveLanes(0);
    EXPECT_EQ(r.source.activeLanes(), 1);
    r.source.setActiveLanes(99);
    EXPECT_EQ(r.source.activeLanes(), 4);

    // Only lanes 3 and 1 carry samples; the others read zeros.
    r.source.setActiveLanes({3, 1});
    std::vector<float> in(256 * 4);
    for (int f = 0; f < 256; ++f)
        for (int c = 0; c < 4; ++c)
            in[f * 4 + c] = 0.25f * (c + 1);
    for (int i = 0; i < 40; ++i)
        r.stream()->feed(nullptr, in.data(), 256);
    std::vector<float> out(512 * 4);
    ASSERT_EQ(r.source.readBlock(out.data(), 512), 512);
    EXPECT_EQ(out[256 * 4 + 0], 0.0f);
    EXPECT_NEAR(out[256 * 4 + 1], 0.5f, 1e-3);
    EXPECT_EQ(out[256 * 4 + 2], 0.0f);
    EXPECT_NEAR(out[256 * 4 + 3], 1.0f, 1e-3);
}

TEST(CaptureSource, EngineGateHoldsUntilPrimed)
{
    Rig r(48000, 48000, 2, 4096);
    std::vector<float> in(256 * 2, 0.5f), out(256 * 2);
    EXPECT_EQ(r.source.readBlock(out.data(), 256), 0);
    EXPECT_EQ(r.source.primeHoldBlocks(), 1);
    for (int i = 0; i < 7; ++i)
        r.stream()->feed(nullptr, in.data(), 256);
    EXPECT_EQ(r.source.readBlock(out.data(), 256), 0);
    EXPECT_EQ(r.source.primeHoldBlocks(), 2);
    EXPECT_FALSE(r.source.engineGateOpen());
    r.stream()->feed(nullptr, in.data(), 256);
    EXPECT_EQ(r.source.readBlock(out.data(), 256), 256);
    EXPECT_TRUE(r.source.engineGateOpen());
    EXPECT_EQ(out[0], 0.5f);
}

TEST(CaptureSource, DriftDropsAndPads)
{
    Rig r(48000, 48000, 1, 1024, 64);
    std::vector<float> in(2048, 0.25f), out(1024);
    // Arm at half full, then overfill: a drop larger than the buffer discards it whole.
    for (int i = 0; i < 8; ++i)
        r.stream()->feed(nullptr, in.data(), 64);
    r.stream()->feed(nullptr, in.data(), 512);
    const qint64 drops = r.source.driftDrops();
    const int level = r.source.Source::sourceLatencySamples();
    r.stream()->feed(nullptr, in.data(), 16);
    EXPECT_GT(r.source.driftDrops(), drops);
    EXPECT_EQ(r.source.Source::sourceLatencySamples(), level); // the 16 frames went whole
    // Drain low: the next callback pads silence.
    ASSERT_GT(r.source.readBlock(out.data(), level - 8), 0);
    r.stream()->feed(nullptr, in.data(), 8);
    EXPECT_GT(r.source.driftPads(), 0);
}

TEST(CaptureSource, InsertOnRoutedChannelsAndOverflows)
{
    Rig r(48000, 48000, 3, 256);
    Doubler insert;
    r.source.setInsertProcessor(&insert);
    r.source.setRoutedChannels({2, 0});
    std::vector<float> in(64 * 3, 1.0f), out(64 * 3);
    r.stream()->feed(nullptr, in.data(), 64);
    EXPECT_EQ(insert.lastChannels, 2);
    r.source.setInsertBypass(true);
    for (int i = 0; i < 8; ++i)
        r.stream()->feed(nullptr, in.data(), 64);
    ASSERT_EQ(r.source.readBlock(out.data(), 64), 64);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 2.0f);
    r.source.setInsertProcessor(nullptr);
    EXPECT_GT(r.source.sourceLatencySamples(), 0);
}
