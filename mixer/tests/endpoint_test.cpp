// Sources and sinks: rings, clock errors, pumps, drops and varispeed.
#include <gtest/gtest.h>

#include "support/mixer_fakes.h"

#include <chrono>
#include <thread>

using namespace QZavoMixer2;
using mixertest::HandSink;
using mixertest::HandSource;
using namespace std::chrono_literals;

TEST(Names, Backends)
{
    EXPECT_EQ(convertStringToBackend(QStringLiteral("pipewire")), Backend::PipeWire);
    EXPECT_EQ(convertStringToBackend(QStringLiteral("PIPEWIRE")), Backend::PipeWire);
    EXPECT_EQ(convertStringToBackend(QStringLiteral("alsa")), Backend::Alsa);
    EXPECT_EQ(convertStringToBackend(QStringLiteral("Alsa2")), Backend::Auto);
    EXPECT_EQ(convertStringToBackend(QStringLiteral("Pulse ")), Backend::Auto);
    EXPECT_EQ(convertStringToBackend(QString()), Backend::Auto);
    EXPECT_TRUE(convertBackendToString(Backend::None).isEmpty());
    for (int v = 0; v <= 11; ++v)
        EXPECT_EQ(convertStringToBackend(convertBackendToString(static_cast<Backend>(v))), static_cast<Backend>(v));
    for (int bad : {12, -2}) {
        try {
            convertBackendToString(static_cast<Backend>(bad));
            ADD_FAILURE() << bad;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid backend");
        }
    }
    EXPECT_EQ(fromTypeString(QStringLiteral("Output")), Type::Output);
    EXPECT_EQ(fromTypeString(QString()), Type::Invalid);
    EXPECT_EQ(toString(Type::Invalid), QStringLiteral("invalid"));
    EXPECT_EQ(toString(static_cast<Type>(7)), QStringLiteral("invalid"));
    EXPECT_EQ(toString(Type::Loop), QStringLiteral("loop"));
    EXPECT_STREQ(endpointStateName(EndpointState::Degraded), "Degraded");
    EXPECT_STREQ(endpointStateName(static_cast<EndpointState>(5)), "?");
}

TEST(Endpoint, ConfigureOnceAndStateNotices)
{
    HandSource s(2, 64);
    s.configure(EndpointKind::Meter, 5);
    EXPECT_EQ(s.kind(), EndpointKind::Source);
    EXPECT_EQ(s.channels(), 2);
    std::vector<int> seen;
    QObject::connect(s.notifier(), &EndpointNotifier::stateChanged, [&](int v) { seen.push_back(v); });
    s.setState(EndpointState::Idle);
    s.setState(EndpointState::Active);
    s.setState(EndpointState::Active);
    EXPECT_EQ(seen, std::vector<int>{2});
    // Never started: returns at once, no state change.
    s.stopThread();
    EXPECT_EQ(s.state(), EndpointState::Active);
}

TEST(Endpoint, ClockErrorsAndSmoothing)
{
    HandSource src(2, 4096);
    src.fillConstant(1000, 0.0f);
    EXPECT_EQ(src.clockErrorFrames(), -1048);
    HandSink sink(2, 4096);
    std::vector<float> block(1000 * 2, 0.0f);
    EXPECT_EQ(sink.writeBlock(block.data(), 1000), 1000);
    EXPECT_EQ(sink.clockErrorFrames(), 1048);

    // Callback 1024, engine blocks 512: each read moves half way.
    HandSource s2(1, 4096);
    s2.noteSourceCallbackFrames(1024);
    s2.fillConstant(4096, 0.0f);
    std::vector<float> dst(512);
    s2.readBlock(dst.data(), 512); // starts at 3584 - 2048 = 1536
    EXPECT_EQ(s2.clockErrorFrames(), 1536);
    s2.readBlock(dst.data(), 512); // towards 1024: 1280
    EXPECT_EQ(s2.clockErrorFrames(), 1280);
    // Without a callback size the smoothed error is the last error.
    HandSource s3(1, 4096);
    s3.fillConstant(4096, 0.0f);
    s3.readBlock(dst.data(), 512);
    s3.readBlock(dst.data(), 512);
    EXPECT_EQ(s3.clockErrorFrames(), 1024);
}

TEST(Endpoint, DropThenDrainAndShortWrites)
{
    HandSink sink(2, 300);
    std::vector<float> block(512 * 2, 0.25f);
    EXPECT_EQ(sink.writeBlock(block.data(), 512), 300);
    sink.dropPendingOutput();
    std::vector<float> out(600);
    EXPECT_EQ(sink.drainRing(out.data(), 300), 0);
    EXPECT_EQ(sink.writeBlock(block.data(), 50), 50);
    EXPECT_EQ(sink.drainRing(out.data(), 300), 50);
    EXPECT_EQ(out[99], 0.25f);
    // A flush drops what is buffered at once.
    sink.writeBlock(block.data(), 10);
    sink.flushRing();
    EXPECT_EQ(sink.drainRing(out.data(), 300), 0);
    // The source side: fillRing stores what fits.
    HandSource src(2, 300);
    EXPECT_EQ(src.fillRing(block.data(), 512), 300);
    src.flushRing();
    EXPECT_EQ(src.readBlock(out.data(), 300), 0);
}

namespace {

class CountingStretch : public StretchProcessor {
public:
    explicit CountingStretch(int* flushes, int* deleted) : m_flushes(flushes), m_deleted(deleted) {}
    ~CountingStretch() override { ++*m_deleted; }
    void setSpeed(double s) override { speed = s; }
    void setPitch(double) override {}
    double effectiveRatio() const override { return speed; }
    int latencySamples() const override { return 7; }
    void flush() override { ++*m_flushes; }
    int inputFramesNeeded(int n) const override { return n; }
    int process(const float* in, int inFrames, float* out, int outFrames, int channels) override
    {
        const int n = std::min(inFrames, outFrames);
        std::copy(in, in + n * channels, out);
        return n;
    }
    double speed = 1.0;

private:
    int* m_flushes;
    int* m_deleted;
};

} // namespace

TEST(Endpoint, Varispeed)
{
    int flushes = 0, deleted = 0;
    {
        HandSink sink(1, 300);
        sink.setVarispeedProcessor(new CountingStretch(&flushes, &deleted), 0.06);
        sink.setVarispeedActive(true);
        std::vector<float> block(512, 0.5f);
        EXPECT_EQ(sink.writeBlock(block.data(), 512), 512); // the whole block counts as taken
        EXPECT_EQ(sink.overflows(), 1u);
        EXPECT_EQ(flushes, 1);
        EXPECT_GT(sink.varispeedRatio(), 1.0); // the ring was empty: the producer must run faster
        EXPECT_EQ(sink.sinkLatencySamples(), 300 + 7);
        sink.setVarispeedActive(false);
        sink.flushRing();
        EXPECT_EQ(sink.writeBlock(block.data(), 10), 10);
        EXPECT_EQ(sink.varispeedRatio(), 1.0);
        sink.setVarispeedActive(true);
        sink.writeBlock(block.data(), 10);
        EXPECT_EQ(flushes, 2);
        sink.setVarispeedProcessor(new CountingStretch(&flushes, &deleted), 0.06);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2); // the sink owns its processor
}

namespace {

class ScriptedSource : public Source {
public:
    ScriptedSource() : Endpoint(), Source(1, 1024) {}
    ~ScriptedSource() override { finishThread(); }
    int produceBlock(float* dst, int frames) override
    {
        if (sleepFor.count() > 0) {
            std::this_thread::sleep_for(sleepFor);
            returned.store(true);
            return 0;
        }
        if (produced >= 300)
            return -1;
        const int n = std::min(frames, 100);
        std::fill(dst, dst + n, 1.0f);
        produced += n;
        return n;
    }
    int produced = 0;
    std::chrono::milliseconds sleepFor{0};
    std::atomic<bool> returned{false};
};

} // namespace

TEST(Endpoint, PumpEndsOnNegativeAndRestarts)
{
    ScriptedSource s;
    s.startThread();
    for (int i = 0; i < 2000 && s.threadRunning(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(s.threadRunning());
    EXPECT_EQ(s.state(), EndpointState::Idle);
    EXPECT_EQ(s.sourceLatencySamples(), 300);
    s.produced = 0;
    std::vector<float> dst(1024);
    EXPECT_EQ(s.readBlock(dst.data(), 1024), 300);
    s.startThread(); // joins the old thread, starts a new one
    for (int i = 0; i < 2000 && s.threadRunning(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(s.readBlock(dst.data(), 1024), 300);
}

TEST(Endpoint, HungPumpIsAbandonedAndWaitedFor)
{
    auto* s = new ScriptedSource;
    s->sleepFor = 3000ms;
    s->startThread();
    std::this_thread::sleep_for(50ms);
    const auto t0 = std::chrono::steady_clock::now();
    s->stopThread();
    const auto stopped = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(stopped, 1990ms);
    EXPECT_LT(stopped, 2900ms);
    EXPECT_EQ(s->state(), EndpointState::Failed);
    EXPECT_FALSE(s->returned.load());
    delete s; // waits until produceBlock has returned
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 2900ms);
}

TEST(Endpoint, FlushesRacingReadsKeepTheBounds)
{
    HandSource src(2, 256);
    HandSink sink(2, 256);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::vector<float> block(64 * 2, 0.5f);
        for (int i = 0; !stop.load(); ++i) {
            src.fillRing(block.data(), 64);
            sink.writeBlock(block.data(), 64);
            if (i % 3 == 0) {
                src.flushRing();
                sink.dropPendingOutput();
            }
        }
    });
    std::vector<float> out(512 * 2);
    const auto until = std::chrono::steady_clock::now() + 300ms;
    long reads = 0;
    while (std::chrono::steady_clock::now() < until) {
        const int a = src.readBlock(out.data(), 200);
        const int b = sink.drainRing(out.data(), 200);
        ASSERT_GE(a, 0);
        ASSERT_LE(a, 200);
        ASSERT_GE(b, 0);
        ASSERT_LE(b, 200);
        const int lat = src.sourceLatencySamples();
        ASSERT_GE(lat, 0);
        ASSERT_LE(lat, 256);
        ++reads;
    }
    stop.store(true);
    producer.join();
    EXPECT_GT(reads, 100);
}
