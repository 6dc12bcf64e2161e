// Device sink through a fake back end: opening, priming, drift correction, catch-up, fades,
// underruns, the insert and its routed channels, and the probe.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include "support/fake_device.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace QZavoMixer2;
using namespace mixertest;

namespace {

struct Rig {
    explicit Rig(int channels = 2, int ring = 4096, QList<int> rates = {48000}, int block = 512, int engineRate = 48000)
        : backend(makeFakeBackend()), device(outputDevice(rates, 0, channels)),
          sink(std::make_unique<DeviceSink>(channels, ring, backend.get()))
    {
        opened = sink->open(&device, engineRate, block);
        stream = backend->last;
    }
    ~Rig() { sink.reset(); }
    void fill(int frames, float value)
    {
        std::vector<float> v(static_cast<size_t>(frames) * sink->channels(), value);
        sink->writeBlock(v.data(), frames);
    }
    int ringLevel() const { return sink->Sink::sinkLatencySamples(); }
    std::unique_ptr<FakeBackend> backend;
    DeviceDescriptor device;
    std::unique_ptr<DeviceSink> sink;
    FakeStream* stream = nullptr;
    bool opened = false;
    std::vector<float> out;
};

bool allEqual(const std::vector<float>& v, float x)
{
    for (float s : v)
        if (s != x)
            return false;
    return true;
}

} // namespace

TEST(DeviceSink, OpensAtTheCandidateRate)
{
    {
        Rig r(2, 4096, {});
        EXPECT_FALSE(r.opened);
        EXPECT_EQ(r.sink->state(), EndpointState::Failed);
    }
    {
        Rig r(2, 4096, {44100, 48000});
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.sink->deviceSampleRate(), 44100);
        EXPECT_EQ(r.sink->deviceBufferFrames(), 512);
        EXPECT_EQ(r.sink->state(), EndpointState::Starting);
        EXPECT_TRUE(r.sink->start());
        EXPECT_EQ(r.sink->state(), EndpointState::Active);
        r.stream->fail();
        EXPECT_EQ(r.sink->state(), EndpointState::Failed);
        r.sink->stop();
        EXPECT_EQ(r.sink->state(), EndpointState::Idle);
    }
    {
        NullBackend none;
        DeviceDescriptor dev(outputDevice({48000}));
        DeviceSink s(2, 4096, &none);
        EXPECT_FALSE(s.open(&dev, 48000, 512));
        EXPECT_EQ(s.state(), EndpointState::Failed);
        EXPECT_FALSE(s.start());
    }
    {
        auto b = std::unique_ptr<FakeBackend>(makeFakeBackend());
        b->refuseRates = {48000};
        DeviceDescriptor dev(outputDevice({48000}));
        DeviceSink s(2, 4096, b.get());
        EXPECT_FALSE(s.open(&dev, 48000, 512));
        EXPECT_EQ(s.deviceBufferFrames(), 0);
    }
}

TEST(DeviceSink, PrimesUntilHalfTheRingAtMostTwoRings)
{
    Rig r(2, 4096);
    r.fill(1000, 0.5f);
    int silent = 0;
    for (int i = 0; i < 100; ++i) {
        r.stream->pump(r.out, 256);
        if (!allEqual(r.out, 0.0f))
            break;
        silent += 256;
    }
    EXPECT_EQ(silent, 2 * 4096);
    // The low ring also asks for 32 frames of padding first.
    EXPECT_EQ(r.out[31 * 2], 0.0f);
    EXPECT_EQ(r.out[32 * 2], 0.5f);

    Rig q(2, 4096);
    q.fill(2047, 0.25f);
    q.stream->pump(q.out, 256);
    EXPECT_TRUE(allEqual(q.out, 0.0f));
    q.fill(1, 0.25f);
    q.stream->pump(q.out, 256);
    EXPECT_TRUE(allEqual(q.out, 0.25f));
    EXPECT_EQ(q.sink->callbackUnderruns(), 0);
}

TEST(DeviceSink, DriftCorrectionTable)
{
    // Ring 4096: half 2048, quarter 1024; level = ring level - 128 for 256-frame callbacks.
    struct Case {
        int ring;
        qint64 drops, pads;
    };
    for (const Case& c : {Case{2048 + 128, 0, 0}, Case{3072 + 128, 0, 0}, Case{3073 + 128, 32, 0},
                          Case{3090 + 128, 32, 0}, Case{4096, 32, 0}, Case{1024 + 128, 0, 0},
                          Case{1023 + 128, 0, 32}, Case{1030 + 128, 0, 0}, Case{100, 0, 32}}) {
        Rig r(2, 4096);
        r.fill(2048, 0.5f);
        r.stream->pump(r.out, 256); // primed
        ASSERT_EQ(r.sink->driftDrops() + r.sink->driftPads(), 0);
        r.sink->flushRing();
        r.fill(c.ring, 0.5f);
        r.stream->pump(r.out, 256);
        EXPECT_EQ(r.sink->driftDrops(), c.drops) << c.ring;
        EXPECT_EQ(r.sink->driftPads(), c.pads) << c.ring;
        if (c.pads > 0) {
            EXPECT_EQ(r.out[31 * 2], 0.0f);
            EXPECT_EQ(r.out[32 * 2], 0.5f);
        }
    }
}

TEST(DeviceSink, CatchUpTargets)
{
    {
        Rig r(2, 32768);
        r.fill(20000, 0.5f);
        r.sink->catchUp(-1);
        r.stream->pump(r.out, 512);
        EXPECT_EQ(r.ringLevel(), 8448 - 512);
    }
    {
        Rig r(2, 32768);
        r.fill(30000, 0.5f);
        r.sink->setVarispeedProcessor(new FractionalResampler(2), 0.06);
        r.sink->setVarispeedActive(true);
        r.sink->catchUp(-1);
        r.stream->pump(r.out, 512);
        EXPECT_EQ(r.ringLevel(), 16384 - 512);
    }
    {
        Rig r(2, 4096);
        r.fill(2100, 0.5f);
        r.sink->catchUp(3000); // at or above the level: consumed, nothing changes
        r.stream->pump(r.out, 256);
        EXPECT_EQ(r.ringLevel(), 2100 - 256);
        EXPECT_TRUE(allEqual(r.out, 0.5f));
    }
}

TEST(DeviceSink, CatchUpCrossFadesFromTheLastFrame)
{
    for (bool declick : {true, false}) {
        Rig r(1, 4096);
        r.sink->setTransitionDeclick(declick);
        r.fill(2100, 1.0f);
        r.stream->pump(r.out, 256);
        r.fill(2000, -1.0f);
        r.sink->catchUp(2000);
        r.stream->pump(r.out, 256);
        if (declick) {
            EXPECT_EQ(r.out[0], 1.0f);
            EXPECT_FLOAT_EQ(r.out[128], 1.0f + 0.5f * (-2.0f));
        } else {
            EXPECT_EQ(r.out[0], -1.0f);
        }
    }
}

TEST(DeviceSink, FadeOutFlushesAndFadesBackIn)
{
    Rig off(1, 4096);
    off.sink->setTransitionDeclick(false);
    off.fill(3000, 1.0f);
    off.sink->fadeOutAndFlush();
    off.stream->pump(off.out, 100);
    EXPECT_TRUE(allEqual(off.out, 1.0f));

    Rig r(1, 4096);
    r.fill(3000, 1.0f);
    r.sink->fadeOutAndFlush();
    std::vector<float> all;
    for (int i = 0; i < 3; ++i) {
        r.stream->pump(r.out, 100);
        all.insert(all.end(), r.out.begin(), r.out.end());
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(all[i], 1.0f - i / 256.0f) << i;
    for (int i = 256; i < 300; ++i)
        ASSERT_EQ(all[i], 0.0f) << i;
    EXPECT_EQ(r.ringLevel(), 0);
    // Priming again, then a fade-in from silence.
    r.fill(2100, 1.0f);
    r.stream->pump(r.out, 256);
    EXPECT_EQ(r.out[0], 0.0f);
    EXPECT_FLOAT_EQ(r.out[128], 0.5f);
    EXPECT_EQ(r.out[255], 255.0f / 256);
    r.stream->pump(r.out, 256);
    EXPECT_EQ(r.out[0], 1.0f);
}

TEST(DeviceSink, UnderrunsOnlyForEmptyCallbacks)
{
    Rig r(2, 4096);
    r.fill(2100, 0.5f);
    r.stream->pump(r.out, 256);
    EXPECT_TRUE(allEqual(r.out, 0.5f));
    r.sink->flushRing();
    r.fill(100, 0.5f);
    r.stream->pump(r.out, 256); // pad, 100 frames, zeros
    EXPECT_EQ(r.out[32 * 2], 0.5f);
    EXPECT_EQ(r.out[131 * 2], 0.5f);
    EXPECT_EQ(r.out[132 * 2], 0.0f);
    EXPECT_EQ(r.sink->callbackUnderruns(), 0);
    r.stream->pump(r.out, 256);
    EXPECT_EQ(r.sink->callbackUnderruns(), 1);
    EXPECT_TRUE(allEqual(r.out, 0.0f));
    r.stream->pump(r.out, 0);
    EXPECT_EQ(r.sink->callbackUnderruns(), 1);
}

namespace {

class RecordingInsert : public InsertProcessor {
public:
    ~RecordingInsert() override { alive = 0; }
    void process(float* block, int frames, int channels) override
    {
        if (alive != 0x5a5a)
            ++misuse;
        lastChannels = channels;
        for (int i = 0; i < frames * channels; ++i)
            block[i] *= 2.0f;
    }
    int alive = 0x5a5a;
    int lastChannels = 0;
    static std::atomic<int> misuse;
};
std::atomic<int> RecordingInsert::misuse{0};

} // namespace

TEST(DeviceSink, InsertSeesRoutedChannelsOnly)
{
    Rig r(4, 4096);
    RecordingInsert insert;
    r.sink->setInsertProcessor(&insert);
    struct Case {
        std::vector<int> routed;
        int channels;
        std::vector<float> gains;
    };
    for (const Case& c : {Case{{2, 2, 9, -1}, 1, {1, 1, 2, 1}}, Case{{}, 4, {2, 2, 2, 2}},
                          Case{{0, 1, 2, 3}, 4, {2, 2, 2, 2}}, Case{{3, 0}, 2, {2, 1, 1, 2}}}) {
        r.sink->setRoutedChannels(c.routed);
        r.fill(2100, 1.0f);
        r.stream->pump(r.out, 64);
        EXPECT_EQ(insert.lastChannels, c.channels);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(r.out[ch], c.gains[ch]) << ch;
        r.sink->flushRing();
    }
    r.sink->setInsertBypass(true);
    r.fill(2100, 1.0f);
    r.stream->pump(r.out, 64);
    EXPECT_EQ(r.out[0], 1.0f);
    r.sink->setInsertProcessor(nullptr);
}

TEST(DeviceSink, InsertReplacedDuringCallbacks)
{
    Rig r(2, 4096, {44100});
    RecordingInsert::misuse = 0;
    std::atomic<bool> stop{false};
    std::atomic<long> callbacks{0};
    std::thread device([&] {
        std::vector<float> out, block(256 * 2, 0.1f);
        while (!stop.load()) {
            r.sink->writeBlock(block.data(), 256);
            r.stream->pump(out, 235);
            ++callbacks;
        }
    });
    while (callbacks.load() < 10)
        std::this_thread::yield();
    const long before = callbacks.load();
    RecordingInsert* current = nullptr;
    // At least 10,000 swaps, and on until the device thread has run 100 callbacks beside them:
    // a loaded machine may starve that thread for a while.
    for (long i = 0; i < 10000 || (callbacks.load() - before <= 100 && i < 50000000); ++i) {
        auto* next = new RecordingInsert;
        r.sink->setInsertProcessor(next);
        r.sink->setRoutedChannels(i % 3 == 0 ? std::vector<int>{} : std::vector<int>{int(i % 2)});
        delete current;
        current = next;
    }
    r.sink->setInsertProcessor(nullptr);
    delete current;
    const long during = callbacks.load() - before;
    stop = true;
    device.join();
    EXPECT_EQ(RecordingInsert::misuse.load(), 0);
    EXPECT_GT(during, 100);
}

TEST(DeviceSink, ProbeAndOversizedCallbacks)
{
    Rig r(2, 8192, {44100}, 256);
    struct Probe : Sink {
        Probe() : Endpoint(), Sink(2, 65536) {}
        void consumeBlock(const float*, int) override {}
    } probe;
    r.sink->setOutputProbe(&probe);
    std::vector<float> v(4096 * 2, 0.5f);
    r.sink->writeBlock(v.data(), 4096);
    r.sink->writeBlock(v.data(), 1000);
    r.stream->pump(r.out, 2560); // ten times the announced size
    EXPECT_EQ(probe.sinkLatencySamples(), 2560);
    int nonzero = 0;
    for (size_t i = 0; i < r.out.size(); ++i)
        nonzero += r.out[i] != 0.0f;
    EXPECT_GT(nonzero, 2000 * 2);
    for (float s : r.out)
        ASSERT_TRUE(std::isfinite(s));
    r.sink->setOutputProbe(nullptr);
    // NaN samples pass through without harm.
    std::vector<float> nan(512 * 2, std::nanf(""));
    r.sink->writeBlock(nan.data(), 512);
    r.stream->pump(r.out, 256);
    EXPECT_EQ(r.out.size(), 512u);
}

TEST(DeviceSink, RingStaysCentredWithTheDeviceClockOff)
{
    // One hour at 48 kHz: the engine writes 64-frame blocks 200 ppm slower than the device
    // takes its 512-frame buffers.
    Rig r(2, 8192);
    r.fill(4096, 0.1f);
    std::vector<float> block(64 * 2, 0.1f);
    double engineDebt = 0.0;
    int minLevel = 1 << 30, maxLevel = 0;
    qint64 lastDrops = 0, lastPads = 0;
    const long long callbacks = 48000LL * 3600 / 512;
    for (long long i = 0; i < callbacks; ++i) {
        engineDebt += 512.0 * (1.0 - 200e-6);
        while (engineDebt >= 64.0) {
            r.sink->writeBlock(block.data(), 64);
            engineDebt -= 64.0;
        }
        const int level = r.ringLevel();
        r.stream->pump(r.out, 512);
        if (i > 100) {
            minLevel = std::min(minLevel, level);
            maxLevel = std::max(maxLevel, level);
        }
        ASSERT_LE(r.sink->driftDrops() - lastDrops, 32);
        ASSERT_LE(r.sink->driftPads() - lastPads, 32);
        lastDrops = r.sink->driftDrops();
        lastPads = r.sink->driftPads();
    }
    // Half the ring, plus or minus a quarter, seen from the middle of each callback; a correction
    // starts once the level has left that band, so by at most one engine block.
    EXPECT_GE(minLevel - 256, 4096 - 2048 - 64);
    EXPECT_LE(maxLevel - 256, 4096 + 2048 + 64);
    EXPECT_GT(r.sink->driftPads(), 0);
    EXPECT_EQ(r.sink->callbackUnderruns(), 0);
}
