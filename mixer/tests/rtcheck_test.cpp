// The engine thread under the preloaded checker: after warm-up, no allocation, lock wait, futex
// wait or I/O inside a cycle while another thread routes and registers endpoints.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include "support/fake_device.h"
#include "support/graph_servers.h"

#include <qtzavomixer2/rtaudio.h>
#include "support/mixer_fakes.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace QZavoMixer2;
using namespace std::chrono_literals;

namespace {

// The checker interposes allocation and locking calls, which the sanitizers interpose themselves:
// under them it cannot be preloaded, and the cycles are checked in the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

// Runs the program again with the checker preloaded, unless it already is.
struct PreloadChecker {
    PreloadChecker()
    {
        if (kUnderSanitizer || dlsym(RTLD_DEFAULT, "zavo_rtcheck_counts") || getenv("ZAVO_RTCHECK_REEXEC"))
            return;
        setenv("ZAVO_RTCHECK_REEXEC", "1", 1);
        std::string preload = ZAVO_RTCHECK_LIB;
        if (const char* old = getenv("LD_PRELOAD"); old && *old)
            preload += std::string(":") + old;
        setenv("LD_PRELOAD", preload.c_str(), 1);
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<char*> argv;
        for (size_t i = 0; i < all.size(); i += std::strlen(&all[i]) + 1)
            argv.push_back(&all[i]);
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
    }
} preloadChecker;

using CountsFn = long (*)(long*);
using ResetFn = void (*)();

class SineSource : public Source {
public:
    SineSource(int channels, double freq) : Endpoint(), Source(channels, 4096), m_freq(freq) {}
    ~SineSource() override { finishThread(); }
    int produceBlock(float* dst, int frames) override
    {
        for (int i = 0; i < frames; ++i, ++m_pos)
            for (int c = 0; c < channels(); ++c)
                dst[i * channels() + c] = static_cast<float>(0.1 * std::sin(m_freq * m_pos));
        return frames;
    }

private:
    double m_freq;
    long m_pos = 0;
};

class DropSink : public Sink {
public:
    explicit DropSink(int channels) : Endpoint(), Sink(channels, 4096) {}
    ~DropSink() override { finishThread(); }
    void consumeBlock(const float*, int) override {}
};

} // namespace

TEST(RealTime, EngineCycleMakesNoForbiddenCalls)
{
    if (kUnderSanitizer) GTEST_SKIP() << "the checker cannot run beside a sanitizer";
    auto counts = reinterpret_cast<CountsFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_counts"));
    auto reset = reinterpret_cast<ResetFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_reset"));
    ASSERT_TRUE(counts && reset) << "the checker library is not preloaded";

    // The checker itself counts what it should.
    long c[4];
    reset();
    qzavomixer2_rt_enter();
    void* volatile p = malloc(64);
    free(p);
    qzavomixer2_rt_leave();
    EXPECT_EQ(counts(c), 1);
    EXPECT_GE(c[0], 1);
    reset();

    Engine e;
    ASSERT_TRUE(e.setFormat(48000, 128));
    std::vector<std::unique_ptr<SineSource>> sources;
    std::vector<int> sourceIds;
    for (int i = 0; i < 64; ++i) {
        sources.push_back(std::make_unique<SineSource>(2, 0.01 + 0.001 * i));
        sourceIds.push_back(e.addSource(sources.back().get()));
        sources.back()->startThread();
    }
    MeterSink truePeak(2, 8192), loudness(2, 8192);
    truePeak.setTruePeakEnabled(true);
    loudness.setLoudnessEnabled(true, {0, 0});
    DropSink out(2);
    const int tp = e.addSink(&truePeak), ld = e.addSink(&loudness), o = e.addSink(&out);
    for (Sink* s : std::initializer_list<Sink*>{&truePeak, &loudness, &out})
        s->startThread();
    for (int id : sourceIds)
        for (int sink : {tp, ld, o})
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE(e.route(id, ch, sink, ch, 0.1f, 480));
    e.setClockSlaving(true, 0.06);
    e.setClockMaster(o);
    e.start();
    std::this_thread::sleep_for(500ms); // warm-up
    reset();

    std::mt19937 rng(1);
    const auto until = std::chrono::steady_clock::now() + 5s;
    int routes = 0, churn = 0;
    while (std::chrono::steady_clock::now() < until) {
        const int id = sourceIds[rng() % sourceIds.size()];
        e.route(id, static_cast<int>(rng() % 2), o, static_cast<int>(rng() % 2), (rng() % 100) / 100.0f,
                static_cast<int>(rng() % 1000));
        ++routes;
        if (routes % 50 == 0) {
            mixertest::HandSource extra(2, 1024);
            mixertest::HandSink extraSink(2, 1024);
            const int a = e.addSource(&extra), b = e.addSink(&extraSink);
            e.route(a, 0, b, 1, 1.0f, 64);
            e.route(a, 1, o, 0, 0.5f, 0);
            std::this_thread::sleep_for(1ms);
            e.removeEndpoint(a);
            e.removeEndpoint(b);
            ++churn;
        }
        std::this_thread::sleep_for(1ms);
    }
    const long sections = counts(c);
    e.stop();
    for (int id : sourceIds)
        e.removeEndpoint(id);
    for (int id : {tp, ld, o})
        e.removeEndpoint(id);

    EXPECT_GT(sections, 1000) << "the cycles were not seen by the checker";
    EXPECT_GT(routes, 2000);
    EXPECT_GT(churn, 20);
    EXPECT_EQ(c[0], 0) << "allocations";
    EXPECT_EQ(c[1], 0) << "lock and condition waits";
    EXPECT_EQ(c[2], 0) << "futex waits";
    EXPECT_EQ(c[3], 0) << "file and socket I/O";
    MeterSink::Snapshot snap;
    truePeak.getSnapshot(snap);
    EXPECT_GT(snap.truePeakLevel[0], 0.0f);
}

namespace {
class HalfGain : public InsertProcessor {
public:
    void process(float* block, int frames, int channels) override
    {
        for (int i = 0; i < frames * channels; ++i)
            block[i] *= 0.5f;
    }
};
} // namespace

TEST(RealTime, DeviceCallbackMakesNoForbiddenCalls)
{
    if (kUnderSanitizer) GTEST_SKIP() << "the checker cannot run beside a sanitizer";
    auto counts = reinterpret_cast<CountsFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_counts"));
    auto reset = reinterpret_cast<ResetFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_reset"));
    ASSERT_TRUE(counts && reset) << "the checker library is not preloaded";

    // 8 channels, engine 48 kHz, device 44.1 kHz, an insert on 2 channels, drift corrections,
    // catch-ups, fades and a callback of ten times the announced size.
    std::unique_ptr<mixertest::FakeBackend> backend(mixertest::makeFakeBackend());
    DeviceDescriptor device(mixertest::outputDevice({44100}, 0, 8));
    DeviceSink sink(8, 8192, backend.get());
    ASSERT_TRUE(sink.open(&device, 48000, 512));
    mixertest::FakeStream* stream = backend->last;
    HalfGain insert;
    sink.setInsertProcessor(&insert);
    sink.setRoutedChannels({2, 5});
    MemorySink probe(8, 1 << 16);
    sink.setOutputProbe(&probe);
    std::vector<float> block(256 * 8, 0.1f), out(5120 * 8);
    std::vector<float> warm;
    for (int i = 0; i < 40; ++i) {
        sink.writeBlock(block.data(), 256);
        stream->pump(warm, 512);
        stream->pump(warm, 5120);
        probe.flushRing();
    }
    // The stream's own buffer is sized once, outside the checked sections.
    warm.assign(5120 * 8, 0.0f);
    reset();
    long sections = 0;
    for (int i = 0; i < 4000; ++i) {
        const int writes = (i % 7 == 0) ? 0 : (i % 11 == 0 ? 4 : 2);
        for (int w = 0; w < writes; ++w)
            sink.writeBlock(block.data(), 256);
        if (i % 500 == 100)
            sink.catchUp(-1);
        if (i % 900 == 450)
            sink.fadeOutAndFlush();
        const int frames = (i % 97 == 0) ? 5120 : 512;
        sink.processCallback(warm.data(), frames);
        probe.flushRing();
    }
    long c[4];
    sections = counts(c);
    sink.setInsertProcessor(nullptr);
    sink.setOutputProbe(nullptr);
    EXPECT_GE(sections, 4000);
    EXPECT_EQ(c[0], 0) << "allocations";
    EXPECT_EQ(c[1], 0) << "lock and condition waits";
    EXPECT_EQ(c[2], 0) << "futex waits";
    EXPECT_EQ(c[3], 0) << "file and socket I/O";
    EXPECT_GT(sink.driftDrops() + sink.driftPads(), 0);
}

TEST(RealTime, CaptureAndDuplexCallbacksMakeNoForbiddenCalls)
{
    if (kUnderSanitizer) GTEST_SKIP() << "the checker cannot run beside a sanitizer";
    auto counts = reinterpret_cast<CountsFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_counts"));
    auto reset = reinterpret_cast<ResetFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_reset"));
    ASSERT_TRUE(counts && reset) << "the checker library is not preloaded";

    // 8 channels at 44.1 kHz into a 48 kHz engine, lanes changing, an insert on 2 channels, drift
    // corrections and callbacks of ten times the announced size.
    std::unique_ptr<mixertest::FakeBackend> backend(mixertest::makeFakeBackend());
    DeviceInfo info = mixertest::outputDevice({44100}, 0, 8);
    info.inputChannels = 8;
    DeviceDescriptor device(info);
    CaptureSource capture(8, 8192, backend.get());
    ASSERT_TRUE(capture.open(&device, 48000, 512));
    mixertest::FakeStream* captureStream = backend->last;
    DuplexEndpoint duplex(8, 8192, backend.get());
    ASSERT_TRUE(duplex.open(&device, 48000, 512));
    mixertest::FakeStream* duplexStream = backend->last;
    HalfGain insert;
    capture.setInsertProcessor(&insert);
    capture.setRoutedChannels({2, 5});
    duplex.setMonitorGain(0.5f);
    duplex.setMonitorTable({{0, 1, 1.0f}, {3, 3, 0.5f}});
    std::vector<float> in(5120 * 8, 0.1f), out(5120 * 8), read(4096 * 8), block(512 * 8, 0.1f);
    for (int i = 0; i < 40; ++i) {
        captureStream->feed(nullptr, in.data(), 512);
        duplexStream->feed(out.data(), in.data(), 512);
        duplex.writeBlock(block.data(), 512);
    }
    capture.setActiveLanes({1, 4});
    duplex.setActiveLanes({0, 2}, {1});
    reset();
    for (int i = 0; i < 3000; ++i) {
        const int frames = (i % 97 == 0) ? 5120 : 512;
        captureStream->feed(nullptr, in.data(), frames);
        duplexStream->feed(out.data(), in.data(), frames);
        if (i % 3 != 0)
            duplex.writeBlock(block.data(), 512);
        if (i % 2 == 0) {
            capture.Source::readBlock(read.data(), 600);
            duplex.Source::readBlock(read.data(), 600);
        }
    }
    long c[4];
    const long sections = counts(c);
    capture.setInsertProcessor(nullptr);
    EXPECT_GE(sections, 6000);
    EXPECT_EQ(c[0], 0) << "allocations";
    EXPECT_EQ(c[1], 0) << "lock and condition waits";
    EXPECT_EQ(c[2], 0) << "futex waits";
    EXPECT_EQ(c[3], 0) << "file and socket I/O";
    EXPECT_GT(capture.driftDrops() + capture.driftPads(), 0);
    EXPECT_GT(duplex.capturedFrames(), 0u);
}

namespace {
int pwSine(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    double& phase = *(double*)data;
    float* o = (float*)out;
    for (unsigned i = 0; o && i < frames; ++i, phase += 0.05)
        o[2 * i] = o[2 * i + 1] = 0.2f * (float)std::sin(phase);
    (void)in;
    return 0;
}
} // namespace

TEST(RealTime, PipeWireProcessEventsMakeNoForbiddenCalls)
{
    if (kUnderSanitizer) GTEST_SKIP() << "the checker cannot run beside a sanitizer";
    auto counts = reinterpret_cast<CountsFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_counts"));
    auto reset = reinterpret_cast<ResetFn>(dlsym(RTLD_DEFAULT, "zavo_rtcheck_reset"));
    ASSERT_TRUE(counts && reset) << "the checker library is not preloaded";
    ASSERT_TRUE(zavotest::pipewireServer().start()) << "the private PipeWire daemon did not start";
    zavotest::usePipeWireEnvironment();
    // Quantum 256 under a 1024-frame output buffer and a 512-frame capture buffer: the queues
    // take and give in every event.
    std::system("pw-metadata -n settings 0 clock.force-quantum 256 >/dev/null 2>&1");
    {
        RtAudio player(RtAudio::LINUX_PIPEWIRE), recorder(RtAudio::LINUX_PIPEWIRE);
        auto idOf = [](RtAudio& a, const std::string& name) {
            for (unsigned id : a.getDeviceIds())
                if (a.getDeviceInfo(id).name == name)
                    return id;
            return 0u;
        };
        double phase = 0.0, phase2 = 0.0;
        RtAudio::StreamParameters out{idOf(player, "ZavoCard [zavo_b]"), 2, 0};
        RtAudio::StreamParameters in{idOf(recorder, "Monitor of zavo_b"), 2, 0};
        unsigned frames = 1024, inFrames = 512;
        ASSERT_EQ(player.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, pwSine, &phase), RTAUDIO_NO_ERROR);
        ASSERT_EQ(recorder.openStream(nullptr, &in, RTAUDIO_SINT16, 48000, &inFrames, pwSine, &phase2),
                  RTAUDIO_NO_ERROR);
        ASSERT_EQ(player.startStream(), RTAUDIO_NO_ERROR);
        ASSERT_EQ(recorder.startStream(), RTAUDIO_NO_ERROR);
        std::this_thread::sleep_for(500ms); // warm-up
        reset();
        std::this_thread::sleep_for(2s);
        long c[4];
        const long sections = counts(c);
        player.closeStream();
        recorder.closeStream();
        EXPECT_GT(sections, 200) << "the process events were not seen by the checker";
        EXPECT_EQ(c[0], 0) << "allocations";
        EXPECT_EQ(c[1], 0) << "lock and condition waits";
        EXPECT_EQ(c[2], 0) << "futex waits";
        EXPECT_EQ(c[3], 0) << "file and socket I/O";
    }
    std::system("pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null 2>&1");
    zavotest::pipewireServer().remove();
}
