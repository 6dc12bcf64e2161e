// The duplex endpoint over a fake duplex stream: monitor tables, priming, lanes, capture.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "support/fake_device.h"

using namespace QZavoMixer2;
using mixertest::FakeBackend;

namespace {

DeviceInfo duplexDevice(int rate, int channels)
{
    DeviceInfo i;
    i.name = QStringLiteral("Fake duplex");
    i.inputChannels = channels;
    i.outputChannels = channels;
    i.sampleRates = {rate};
    i.preferredSampleRate = rate;
    return i;
}

struct Rig {
    FakeBackend backend;
    DeviceDescriptor device;
    DuplexEndpoint endpoint;
    Rig(int deviceRate, int engineRate, int channels, int ring)
        : device(duplexDevice(deviceRate, channels)), endpoint(channels, ring, &backend)
    {
        EXPECT_TRUE(endpoint.open(&device, engineRate, 64));
    }
    mixertest::FakeStream* stream() { return backend.last; }
};

} // namespace

TEST(Duplex, SanitizeAndApply)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MonitorCell cells[] = {{0, 1, 1.0f}, {2, 0, 1.0f}, {-1, 0, 1.0f}, {0, 2, 1.0f}, {1, 0, 0.0f}, {1, 1, nan}};
    MonitorCell out[6];
    const int n = sanitizeMonitorTable(cells, 6, 2, out);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0].destination, 1);
    EXPECT_TRUE(std::isnan(out[1].gain));

    const float in[] = {1.0f, 2.0f, 3.0f, 4.0f};
    float o[] = {0.0f, 0.0f, 0.0f, 0.0f};
    const MonitorCell swap[] = {{0, 1, 0.5f}, {1, 0, 0.0f}};
    applyMonitorCells(o, in, 2, 2, swap, 2, 2.0f);
    EXPECT_EQ(o[0], 0.0f);
    EXPECT_EQ(o[1], 1.0f);
    EXPECT_EQ(o[3], 3.0f);
}

TEST(Duplex, MonitorTableAndGain)
{
    Rig r(48000, 48000, 2, 4096);
    ASSERT_TRUE(r.endpoint.start());
    std::vector<float> in(64 * 2), out(64 * 2);
    for (int f = 0; f < 64; ++f) {
        in[f * 2] = 0.5f;
        in[f * 2 + 1] = -0.25f;
    }
    // Before any table, a positive gain monitors each channel onto itself; the output is primed silence.
    r.endpoint.setMonitorGain(0.5f);
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], -0.125f);
    EXPECT_EQ(r.endpoint.capturedFrames(), 64u);

    r.endpoint.setMonitorTable({{1, 0, 1.0f}, {0, 2, 1.0f}, {-1, 0, 1.0f}, {0, 1, 0.0f}});
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(out[0], -0.125f);
    EXPECT_EQ(out[1], 0.0f);

    r.endpoint.setMonitorTable({});
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(out[0], 0.0f);

    r.endpoint.setMonitorTable({{0, 0, 1.0f}});
    for (float g : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        r.endpoint.setMonitorGain(g);
        r.stream()->feed(out.data(), in.data(), 64);
        EXPECT_EQ(out[0], 0.0f);
    }
    // A table of more cells than channels squared keeps only the first channels squared.
    std::vector<MonitorCell> many(100, MonitorCell{0, 0, 0.1f});
    r.endpoint.setMonitorTable(many);
    r.endpoint.setMonitorGain(1.0f);
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_NEAR(out[0], 0.2f, 1e-6);
}

TEST(Duplex, PrimingThenPlayback)
{
    Rig r(48000, 48000, 1, 256);
    std::vector<float> in(64, 0.0f), out(64), block(256, 0.75f);
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(r.endpoint.callbackUnderruns(), 0u);
    ASSERT_EQ(r.endpoint.writeBlock(block.data(), 200), 200);
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(out[0], 0.75f);
    for (int i = 0; i < 4; ++i)
        r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(r.endpoint.callbackUnderruns(), 1u);
    r.endpoint.rearmPriming();
    r.stream()->feed(out.data(), in.data(), 64);
    EXPECT_EQ(r.endpoint.callbackUnderruns(), 1u);
    std::vector<float> src(64);
    EXPECT_EQ(r.endpoint.readBlock(src.data(), 64), 64);
}

TEST(Duplex, LanesPerDirection)
{
    Rig same(48000, 48000, 4, 4096);
    EXPECT_TRUE(same.endpoint.convertersAreIdentity());
    same.endpoint.setActiveLanes(1, 1);
    EXPECT_EQ(same.endpoint.activeOutputLanes(), 4);

    Rig r(44100, 48000, 4, 4096);
    EXPECT_FALSE(r.endpoint.convertersAreIdentity());
    r.endpoint.setActiveLanes({0, 1, 2, 3}, {2, 9, 2});
    EXPECT_EQ(r.endpoint.activeOutputLanes(), 4);
    EXPECT_EQ(r.endpoint.activeInputLanes(), 1);
    r.endpoint.setActiveLanes(0, 9);
    EXPECT_EQ(r.endpoint.activeOutputLanes(), 1);
    EXPECT_EQ(r.endpoint.activeInputLanes(), 4);
    std::vector<float> in(64 * 4, 0.1f), out(64 * 4);
    r.stream()->feed(out.data(), in.data(), 64);
    r.stream()->feed(out.data(), nullptr, 64);
    r.endpoint.close();
    EXPECT_EQ(r.endpoint.activeOutputLanes(), 0);
}

TEST(Duplex, TableChangesWhileCallbacksRun)
{
    Rig r(48000, 48000, 2, 4096);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<float> in(64 * 2, 1.0f), out(64 * 2);
        while (!stop.load())
            r.stream()->feed(out.data(), in.data(), 64);
    });
    r.endpoint.setMonitorGain(1.0f);
    for (int i = 0; i < 2000; ++i)
        r.endpoint.setMonitorTable({{i % 2, 1 - i % 2, 0.5f}, {0, 0, 0.25f}});
    stop.store(true);
    device.join();
}
