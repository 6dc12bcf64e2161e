// The device back end against a private PulseAudio server (two null sinks, a null source), and
// through ALSA's pulse plug-in: loopback records, streams, the registry, capture of what plays.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/device_helpers.h"
#include "support/sound_server.h"

using namespace QZavoMixer2;
using zavotest::SoundServer;
using zavotest::waitFor;

namespace QZavoMixer2 {
// Delivers an error the way the device API does, through the stream's own handler.
struct RtAudioStreamTestAccess {
    static void report(RtAudioStream& s, RtAudioErrorType type) { s.handleError(type, "injected"); }
};
} // namespace QZavoMixer2

namespace {

const testing::Environment* const serverEnv = testing::AddGlobalTestEnvironment(new zavotest::SoundServerEnvironment);

const DeviceInfo* find(const QList<DeviceInfo>& list, const QString& name, bool loopback)
{
    for (const DeviceInfo& d : list)
        if (d.name == name && d.loopback == loopback)
            return &d;
    return nullptr;
}

// A sine of this many cycles a second and amplitude 0.5 on both channels, written block by block.
constexpr double kToneHz = 997.0;

struct Tone {
    double phase = 0.0;
    std::vector<float> block = std::vector<float>(256 * 2);
    int done = 256; // frames of block already taken
    // Offers the rest of the block to write (which may take part of it); false when it took nothing.
    template <class Write> bool feed(Write write)
    {
        if (done == 256) {
            for (size_t i = 0; i < 256; ++i) {
                block[2 * i] = block[2 * i + 1] = 0.5f * static_cast<float>(std::sin(phase));
                phase += 2.0 * M_PI * kToneHz / 48000.0;
            }
            done = 0;
        }
        const int n = write(block.data() + 2 * done, 256 - done);
        done += n;
        return n > 0;
    }
};

// Least-squares fit of the tone (free phase) to one window of the first channel: the fitted amplitude
// and what is left over (RMS). A gap, a repeat or a wrong rate leaves a large rest.
struct Fit {
    double amplitude;
    double rest;
};

Fit fitTone(const std::vector<float>& x, size_t from, size_t n)
{
    const double w = 2.0 * M_PI * kToneHz / 48000.0;
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i < n; ++i) {
        a += x[from + i] * std::cos(w * i);
        b += x[from + i] * std::sin(w * i);
    }
    a *= 2.0 / n;
    b *= 2.0 / n;
    double e = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double d = x[from + i] - (a * std::cos(w * i) + b * std::sin(w * i));
        e += d * d;
    }
    return {std::sqrt(a * a + b * b), std::sqrt(e / n)};
}

// Reads the first channel of cap until count samples after the tone appears.
std::vector<float> recordTone(CaptureSource& cap, size_t count)
{
    std::vector<float> got;
    std::vector<float> buf(512 * 2);
    bool heard = false;
    waitFor(
        [&] {
            // Drains the ring, as the engine does each tick.
            while (const int n = cap.readBlock(buf.data(), 512)) {
                for (int i = 0; i < n; ++i) {
                    heard = heard || std::fabs(buf[2 * static_cast<size_t>(i)]) > 0.2f;
                    if (heard)
                        got.push_back(buf[2 * static_cast<size_t>(i)]);
                }
            }
            return got.size() >= count;
        },
        15000);
    return got;
}

} // namespace

TEST(BackendNames, Mapping)
{
    struct Case {
        const char* name;
        RtAudio::Api api;
    } cases[] = {{"Alsa", RtAudio::LINUX_ALSA},       {"ALSA", RtAudio::LINUX_ALSA},
                 {"PipeWire", RtAudio::LINUX_PIPEWIRE}, {"P.I.P.E.W.I.R.E", RtAudio::LINUX_PIPEWIRE},
                 {"Pulse", RtAudio::LINUX_PULSE},      {"Pulse-Audio", RtAudio::UNSPECIFIED},
                 {"PulseAudio", RtAudio::UNSPECIFIED}, {"Auto", RtAudio::UNSPECIFIED},
                 {"File", RtAudio::UNSPECIFIED},       {"", RtAudio::UNSPECIFIED},
                 {"jack", RtAudio::UNIX_JACK},         {"Core Audio", RtAudio::MACOSX_CORE},
                 {"WASAPI", RtAudio::WINDOWS_WASAPI},   {"asio", RtAudio::WINDOWS_ASIO},
                 {"DirectSound", RtAudio::WINDOWS_DS},  {"OSS", RtAudio::LINUX_OSS}};
    for (const Case& c : cases)
        EXPECT_EQ(RtAudioBackend::apiForBackendName(c.name), c.api) << c.name;
    // Fullwidth letters are letters above 127: kept (lowercased), so they never equal the ASCII names.
    EXPECT_EQ(RtAudioBackend::apiForBackendName(QString::fromUtf8("\xEF\xBC\xA1lsa")), RtAudio::UNSPECIFIED);
    EXPECT_EQ(RtAudioBackend::apiForBackendName(QString::fromUtf8("al\0sa", 5)), RtAudio::LINUX_ALSA);
    EXPECT_EQ(RtAudioBackend::apiForBackendName(QString(10240, QChar('a'))), RtAudio::UNSPECIFIED);
    EXPECT_EQ(RtAudioBackend::mappedApiName("Alsa"), "alsa");
    EXPECT_EQ(RtAudioBackend::mappedApiName("PipeWire"), "pipewire");
    EXPECT_EQ(RtAudioBackend::mappedApiName("PulseAudio"), "unspecified");
    EXPECT_EQ(RtAudioBackend::availableBackends(), QStringList({"Alsa", "Jack", "Pulse", "PipeWire"}));
    EXPECT_EQ(availableDeviceBackends(), RtAudioBackend::availableBackends());
    const Backend table[] = {Backend::None,  Backend::CoreAudio, Backend::Alsa,        Backend::Jack,
                             Backend::Pulse, Backend::None,      Backend::ASIO,        Backend::WASAPI,
                             Backend::DirectSound, Backend::None, Backend::PipeWire, Backend::None};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(RtAudioBackend::backendForApi(static_cast<RtAudio::Api>(i)), table[i]) << i;
    // No PipeWire server in this program.
    EXPECT_FALSE(pipeWireOwnsAudio());
}

TEST(PulseBackend, ProbeReplacesMonitorsByLoopbacks)
{
    RtAudioBackend b("Pulse");
    const QList<DeviceInfo> list = b.probe();
    EXPECT_FALSE(b.lastProbeFailed());
    const DeviceInfo* a = find(list, "ZavoCardA", false);
    const DeviceInfo* bb = find(list, "ZavoCardB", false);
    ASSERT_TRUE(a && bb);
    EXPECT_EQ(a->outputChannels, 2);
    EXPECT_EQ(a->inputChannels, 2);
    for (const char* name : {"ZavoCardA", "ZavoCardB"}) {
        const DeviceInfo* l = find(list, name, true);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_EQ(l->variantLabel, "Loopback");
        EXPECT_EQ(l->outputChannels, 0);
        EXPECT_EQ(l->inputChannels, 2);
        EXPECT_TRUE(l->loopbackTarget.endsWith(".monitor"));
    }
    for (const DeviceInfo& d : list)
        EXPECT_FALSE(d.uid.endsWith(".monitor")) << d.name.toStdString();
    // Loopback records come last.
    EXPECT_TRUE(list.last().loopback);
}

TEST(PulseBackend, StreamLifecycle)
{
    RtAudioBackend b("Pulse");
    const QList<DeviceInfo> list = b.probe();
    DeviceDescriptor dev(*find(list, "ZavoCardB", false));
    std::unique_ptr<DeviceStream> s(b.createStream());
    ASSERT_TRUE(s);
    s->stop();
    s->close();
    EXPECT_EQ(s->latencyFrames(), 0);
    std::atomic<int> calls{0};
    ASSERT_TRUE(s->open(DeviceStream::Direction::Output, &dev, 2, 48000, 0,
                        [&](float* out, const float* in, int frames) {
                            EXPECT_EQ(in, nullptr);
                            std::fill(out, out + frames * 2, 0.0f);
                            ++calls;
                        },
                        [](DeviceStream::Error) {}));
    EXPECT_EQ(s->openedSampleRate(), 48000);
    EXPECT_GT(s->openedBufferFrames(), 0);
    ASSERT_TRUE(s->start());
    EXPECT_TRUE(waitFor([&] { return calls.load() > 3; }, 5000));
    s->stop();
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), after);
    ASSERT_TRUE(s->start());
    EXPECT_TRUE(waitFor([&] { return calls.load() > after + 2; }, 5000));
    s->close();
    s->close();
    EXPECT_EQ(s->latencyFrames(), 0);
    EXPECT_EQ(s->openedSampleRate(), 48000);

    // A device that is gone does not open; nothing stays open.
    DeviceInfo gone = dev.info();
    gone.name = "NoSuchCard";
    DeviceDescriptor g(gone);
    EXPECT_FALSE(s->open(DeviceStream::Direction::Output, &g, 2, 48000, 256, {}, {}));
    EXPECT_FALSE(s->start());
}

// Errors arriving from another thread while the owner closes: the handler never reads an instance
// being torn down (this test also runs under ThreadSanitizer), and reports at most once.
TEST(PulseBackend, CloseAgainstConcurrentErrors)
{
    RtAudioBackend b("Pulse");
    const QList<DeviceInfo> list = b.probe();
    DeviceDescriptor dev(*find(list, "ZavoCardB", false));
    RtAudioStream s(RtAudio::LINUX_PULSE);
    for (int round = 0; round < 8; ++round) {
        std::atomic<int> failures{0};
        ASSERT_TRUE(s.open(DeviceStream::Direction::Output, &dev, 2, 48000, 256,
                           [](float* out, const float*, int frames) { std::fill(out, out + frames * 2, 0.0f); },
                           [&](DeviceStream::Error) { ++failures; }));
        ASSERT_TRUE(s.start());
        std::atomic<bool> go{false}, done{false};
        std::thread reporter([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; !done.load() || i < 1000; ++i)
                RtAudioStreamTestAccess::report(s, i % 2 ? RTAUDIO_DRIVER_ERROR : RTAUDIO_SYSTEM_ERROR);
        });
        go = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        s.close();
        done = true;
        reporter.join();
        EXPECT_LE(failures.load(), 1) << "round " << round;
        EXPECT_EQ(s.latencyFrames(), 0);
    }
}

TEST(PulseBackend, LocalIdsFollowNamesAndCounts)
{
    RtAudioBackend b("Pulse");
    RtAudioStream s(RtAudio::LINUX_PULSE);
    DeviceInfo a = *find(b.probe(), "ZavoCardA", false);
    DeviceDescriptor dev(a);
    ASSERT_TRUE(s.open(DeviceStream::Direction::Input, &dev, 2, 48000, 256, [](float*, const float*, int) {}, {}));
    EXPECT_NE(s.resolveLocalDeviceId(a), 0u);
    DeviceInfo other = a;
    other.inputChannels = 7; // no count match: the first of that name
    EXPECT_EQ(s.resolveLocalDeviceId(other), s.resolveLocalDeviceId(a));
    other.name = "Nothing";
    EXPECT_EQ(s.resolveLocalDeviceId(other), 0u);
}

TEST(PulseBackend, LoopbackCapturesWhatASinkPlays)
{
    RtAudioBackend b("Pulse");
    const QList<DeviceInfo> list = b.probe();
    DeviceDescriptor out(*find(list, "ZavoCardB", false));
    DeviceDescriptor loop(*find(list, "ZavoCardB", true));
    DeviceSink sink(2, 8192, &b);
    CaptureSource cap(2, 8192, &b);
    ASSERT_TRUE(sink.open(&out, 48000, 512));
    ASSERT_TRUE(cap.open(&loop, 48000, 512));
    ASSERT_TRUE(cap.start());
    ASSERT_TRUE(sink.start());
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        Tone tone;
        while (!stop.load())
            if (sink.sinkLatencySamples() >= 4096 ||
                !tone.feed([&](const float* p, int n) { return sink.writeBlock(p, n); }))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    // One second from the tone's start, in windows of 50 ms: each is the played tone, whole.
    const std::vector<float> got = recordTone(cap, 48000 + 4800);
    stop.store(true);
    feeder.join();
    ASSERT_GE(got.size(), 48000u + 4800u);
    for (size_t from = 4800; from + 2400 <= got.size(); from += 2400) {
        const Fit f = fitTone(got, from, 2400);
        EXPECT_NEAR(f.amplitude, 0.5, 0.02) << "at " << from;
        EXPECT_LT(f.rest, 0.01) << "at " << from;
    }
    sink.close();
    cap.close();
}

TEST(PulseBackend, RegistryFollowsTheServer)
{
    RtAudioBackend b("Pulse");
    DeviceRegistry r(&b);
    int changes = 0;
    QObject::connect(&r, &DeviceRegistry::deviceListChanged, [&] { ++changes; });
    r.refresh();
    EXPECT_EQ(changes, 1);
    const int before = static_cast<int>(r.devices().size());
    const std::string id = zavotest::capture(
        "pactl load-module module-null-sink sink_name=zavo_c sink_properties=device.description=ZavoCardC");
    ASSERT_FALSE(id.empty());
    r.refresh();
    EXPECT_EQ(changes, 2);
    DeviceDescriptor* c = r.device(DeviceKind::Output, "ZavoCardC");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->info().name, "ZavoCardC");
    EXPECT_EQ(static_cast<int>(r.devices().size()), before + 2); // the sink and its loopback
    // The device API keeps a listed sink's default flag across probes: the descriptors stay, unchanged.
    ASSERT_EQ(SoundServer::instance().run("pactl set-default-sink zavo_c"), 0);
    r.refresh();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(r.device(DeviceKind::Output, "ZavoCardC"), c);
    ASSERT_EQ(SoundServer::instance().run("pactl unload-module " + id), 0);
    r.refresh();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(static_cast<int>(r.devices().size()), before);
    EXPECT_NE(r.device(DeviceKind::Output, "ZavoCardC")->info().name, "ZavoCardC");
}

TEST(AlsaBackend, ThroughThePulsePlugin)
{
    RtAudioBackend b("Alsa");
    const QList<DeviceInfo> list = b.probe();
    ASSERT_FALSE(list.isEmpty());
    const DeviceInfo* out = nullptr;
    for (const DeviceInfo& d : list)
        if (d.outputChannels > 0 && !out)
            out = &d;
    ASSERT_NE(out, nullptr);
    for (const DeviceInfo& d : list)
        EXPECT_FALSE(d.loopback); // ALSA lists no monitor sources
    DeviceDescriptor dev(*out);
    std::unique_ptr<DeviceStream> s(b.createStream());
    std::atomic<int> calls{0};
    ASSERT_TRUE(s->open(DeviceStream::Direction::Output, &dev, 2, 48000, 512,
                        [&](float* o, const float*, int frames) {
                            std::fill(o, o + frames * 2, 0.0f);
                            ++calls;
                        },
                        {}));
    ASSERT_TRUE(s->start());
    EXPECT_TRUE(waitFor([&] { return calls.load() > 2; }, 5000));
    s->close();
}

TEST(PulseManager, SwapBetweenNullSinksWhilePlaying)
{
    static int argc = 1;
    static char name[] = "devicespulse_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    RtAudioBackend b("Pulse");
    DeviceManager m(&b);
    m.setOpenFormat(48000, 512, 8192);
    m.refresh();
    std::mutex lock;
    DeviceSink* target = nullptr;
    int swaps = 0;
    // Moved before the old sink stops, as the mixer front end does with the engine.
    QObject::connect(&m, &DeviceManager::activeSinkChanged, [&](DeviceSink*, DeviceSink* now) {
        std::lock_guard<std::mutex> g(lock);
        target = now;
        ++swaps;
    });
    m.setActivation(DeviceKind::Output, m.device(DeviceKind::Output, "ZavoCardA")->uniqueName());
    ASSERT_NE(m.activeSink(), nullptr);
    ASSERT_TRUE(m.activeSinkUniqueName().startsWith("ZavoCardA"));
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        Tone tone;
        while (!stop.load()) {
            bool fed;
            {
                std::lock_guard<std::mutex> g(lock);
                fed = !target || (target->sinkLatencySamples() < 4096 &&
                                  tone.feed([&](const float* p, int n) { return target->writeBlock(p, n); }));
            }
            if (!fed)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    DeviceDescriptor* loopB = nullptr;
    for (DeviceDescriptor* x : m.devices())
        if (x->info().loopback && x->info().name == "ZavoCardB")
            loopB = x;
    ASSERT_NE(loopB, nullptr);
    CaptureSource cap(2, 8192, &b);
    ASSERT_TRUE(cap.open(loopB, 48000, 512));
    ASSERT_TRUE(cap.start());
    m.setActivation(DeviceKind::Output, m.device(DeviceKind::Output, "ZavoCardB")->uniqueName());
    EXPECT_TRUE(m.waitForPendingSwap(5000));
    EXPECT_TRUE(m.activeSinkUniqueName().startsWith("ZavoCardB"));
    EXPECT_EQ(swaps, 2);
    // The new sink's monitor carries the tone without a gap: every 50 ms window of a second is whole.
    const std::vector<float> got = recordTone(cap, 48000 + 4800);
    ASSERT_GE(got.size(), 48000u + 4800u);
    for (size_t from = 4800; from + 2400 <= got.size(); from += 2400) {
        const Fit f = fitTone(got, from, 2400);
        EXPECT_NEAR(f.amplitude, 0.5, 0.02) << "at " << from;
        EXPECT_LT(f.rest, 0.01) << "at " << from;
    }
    m.setActivation(DeviceKind::Output, "null");
    stop.store(true);
    feeder.join();
    EXPECT_EQ(target, nullptr);
    cap.close();
}
