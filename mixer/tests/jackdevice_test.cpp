// The JACK back end against a private server (dummy driver, 48000 Hz, 256 frames, 2 in and 2 out),
// and through PipeWire's JACK library against a private PipeWire daemon.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qtzavomixer2/rtaudio.h>

#include "support/device_helpers.h"
#include "support/graph_servers.h"

using zavotest::capture;
using zavotest::jackServer;
using zavotest::pipewireServer;
using zavotest::Reports;
using zavotest::waitFor;

namespace {

const char* const kDisconnectText =
    "RtApiJack: the Jack server is shutting down this client ... stream stopped and closed!";

struct Tone {
    std::atomic<int> calls{0};
    int stopAt = -1;
    int result = 0;
    float value = 1.0f;
    bool onlyLast = false; // loud only in the call that returns the result
    unsigned channels = 1;
    // When set, the tone stays silent and uncounted until the gate reaches gateAt (a loaded
    // machine may take longer than a fixed count of cycles to connect a recorder).
    const std::atomic<int>* gate = nullptr;
    int gateAt = 0;
};

int toneCallback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    Tone& t = *(Tone*)data;
    float* o = (float*)out;
    if (t.gate && t.gate->load() < t.gateAt) {
        std::fill(o, o + frames * t.channels, 0.0f);
        return 0;
    }
    const int call = ++t.calls;
    const float v = !t.onlyLast || call == t.stopAt ? t.value : 0.0f;
    for (unsigned i = 0; i < frames * t.channels; ++i)
        o[i] = v;
    return call == t.stopAt ? t.result : 0;
}

// Input buffers kept as "nonzero or not", one entry per callback.
struct Recorder {
    std::mutex mutex;
    std::vector<bool> loud;
};

int recordCallback(void*, void* in, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    Recorder& r = *(Recorder*)data;
    const float* x = (const float*)in;
    bool loud = false;
    for (unsigned i = 0; i < frames; ++i)
        loud = loud || x[i] != 0.0f;
    std::lock_guard<std::mutex> lock(r.mutex);
    r.loud.push_back(loud);
    return 0;
}

std::vector<RtAudio::DeviceInfo> listDevices(RtAudio& audio)
{
    std::vector<RtAudio::DeviceInfo> list;
    for (unsigned id : audio.getDeviceIds())
        list.push_back(audio.getDeviceInfo(id));
    return list;
}

const RtAudio::DeviceInfo* byName(const std::vector<RtAudio::DeviceInfo>& list, const std::string& name)
{
    for (const auto& d : list)
        if (d.name == name)
            return &d;
    return nullptr;
}

unsigned idOf(RtAudio& audio, const std::string& name)
{
    const auto list = listDevices(audio);
    const RtAudio::DeviceInfo* d = byName(list, name);
    return d ? d->ID : 0;
}

// A child run of this program under another library or server: lists devices, and with "kill"
// plays until the daemon named by ZAVO_KILL_PID is killed.
struct JackChild {
    JackChild()
    {
        const char* mode = getenv("ZAVO_JACK_CHILD");
        if (!mode)
            return;
        setvbuf(stdout, nullptr, _IONBF, 0);
        Reports reports;
        {
            auto audio = std::make_unique<RtAudio>(RtAudio::UNIX_JACK, reports.callback());
            const auto list = listDevices(*audio);
            printf("devices=%zu\n", list.size());
            for (const auto& d : list)
                printf("device=%s %u/%u\n", d.name.c_str(), d.outputChannels, d.inputChannels);
            if (std::string(mode) == "kill" && !list.empty()) {
                Tone tone;
                RtAudio::StreamParameters out{audio->getDefaultOutputDevice(), 1, 0};
                const unsigned rate = list[0].preferredSampleRate;
                unsigned frames = 256;
                const bool opened =
                    audio->openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, toneCallback, &tone) ==
                        RTAUDIO_NO_ERROR &&
                    audio->startStream() == RTAUDIO_NO_ERROR;
                printf("opened=%d\n", opened);
                waitFor([&] { return tone.calls > 5; }, 3000);
                printf("calls=%d\n", tone.calls > 5);
                capture(std::string("kill -9 ") + getenv("ZAVO_KILL_PID"));
                waitFor([&] { return reports.count(RTAUDIO_DEVICE_DISCONNECT) > 0; }, 5000);
                audio.reset(); // the owner deletes at once
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                printf("disconnects=%d\n", reports.count(RTAUDIO_DEVICE_DISCONNECT));
            }
        }
        printf("report=%s\n", reports.last().c_str());
        fflush(stdout);
        _exit(0);
    }
} jackChild;

const testing::Environment* const jackEnv = testing::AddGlobalTestEnvironment(new zavotest::JackEnvironment);

std::string runChild(const std::string& env)
{
    return capture("env " + env + " /proc/" + std::to_string(getpid()) + "/exe 2>/dev/null");
}

} // namespace

TEST(JackLoading, StubLackingOneFunctionIsRefused)
{
    const std::string out = runChild(std::string("ZAVO_JACK_CHILD=list RTAUDIO_JACK_LIBRARY=") + ZAVO_JACK_STUB);
    EXPECT_NE(out.find("devices=0"), std::string::npos) << out;
    const std::string real = runChild("ZAVO_JACK_CHILD=list RTAUDIO_JACK_LIBRARY=libjack.so.0");
    EXPECT_NE(real.find("device=system 2/2"), std::string::npos) << real;
}

TEST(JackDevices, PortPatternsAreEscaped)
{
    struct Case {
        std::string in, out;
    } cases[] = {{"a.b", "a\\.b"},
                 {"system", "system"},
                 {"()[]{}*+?$^.|\\", "\\(\\)\\[\\]\\{\\}\\*\\+\\?\\$\\^\\.\\|\\\\"},
                 {"", ""}};
    for (auto& c : cases)
        EXPECT_EQ(escapeJackPortRegex(c.in), c.out) << c.in;
}

TEST(JackDevices, ClientsWithPortsBecomeDevices)
{
    Reports reports;
    RtAudio audio(RtAudio::UNIX_JACK, reports.callback());
    EXPECT_EQ(audio.getCurrentApi(), RtAudio::UNIX_JACK);
    auto list = listDevices(audio);
    ASSERT_EQ(list.size(), 1u) << reports.last();
    EXPECT_EQ(list[0].name, "system");
    EXPECT_EQ(list[0].outputChannels, 2u);
    EXPECT_EQ(list[0].inputChannels, 2u);
    EXPECT_EQ(list[0].duplexChannels, 2u);
    EXPECT_TRUE(list[0].isDefaultOutput);
    EXPECT_TRUE(list[0].isDefaultInput);
    EXPECT_EQ(list[0].sampleRates, std::vector<unsigned>{48000});
    EXPECT_EQ(list[0].nativeFormats, RTAUDIO_FLOAT32);

    // Two clients, "a.b" and "aXb", with one output port each: a pattern left unescaped would count
    // both for "a.b".
    Tone tone;
    std::vector<std::unique_ptr<RtAudio>> clients;
    for (const char* name : {"a.b", "aXb"}) {
        clients.push_back(std::make_unique<RtAudio>(RtAudio::UNIX_JACK, reports.callback()));
        RtAudio::StreamParameters out{clients.back()->getDefaultOutputDevice(), 1, 0};
        RtAudio::StreamOptions options;
        options.streamName = name;
        options.flags = RTAUDIO_JACK_DONT_CONNECT;
        unsigned frames = 256;
        ASSERT_EQ(clients.back()->openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone,
                                             &options),
                  RTAUDIO_NO_ERROR)
            << reports.last();
    }
    list = listDevices(audio);
    ASSERT_EQ(list.size(), 3u);
    const RtAudio::DeviceInfo* ab = byName(list, "a.b");
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->inputChannels, 1u);
    EXPECT_EQ(ab->outputChannels, 0u);
    EXPECT_FALSE(ab->isDefaultInput);
    clients.clear();
    EXPECT_EQ(listDevices(audio).size(), 1u);
}

TEST(JackStreams, RateAndBufferFollowTheServer)
{
    Reports reports;
    RtAudio audio(RtAudio::UNIX_JACK, reports.callback());
    Tone tone;
    RtAudio::StreamParameters out{idOf(audio, "system"), 2, 0};
    unsigned frames = 512;
    EXPECT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 44100, &frames, toneCallback, &tone),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "RtApiJack::probeDeviceOpen: the requested sample rate (44100) is different than the "
                              "JACK server rate (48000).");
    RtAudio::StreamParameters many{idOf(audio, "system"), 2, 1};
    EXPECT_EQ(audio.openStream(&many, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "RtApiJack::probeDeviceOpen: requested number of channels (2) + offset (1) not found "
                              "for specified device (system).");
    EXPECT_FALSE(audio.isStreamOpen());
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_SINT16, 48000, &frames, toneCallback, &tone), RTAUDIO_NO_ERROR);
    EXPECT_EQ(frames, 256u);
    EXPECT_EQ(audio.getStreamSampleRate(), 48000u);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    const std::string lsp = capture("jack_lsp -c 2>&1");
    EXPECT_NE(lsp.find("RtApiJack:outport 0\n   system:playback_1"), std::string::npos) << lsp;
    EXPECT_NE(lsp.find("RtApiJack:outport 1\n   system:playback_2"), std::string::npos) << lsp;
    EXPECT_TRUE(waitFor([&] { return tone.calls > 5; }, 2000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(audio.stopStream(), RTAUDIO_WARNING);
    EXPECT_EQ(reports.last(), "RtApiJack::stopStream(): the stream is already stopped!");
    audio.closeStream();
}

TEST(JackStreams, ResultOnePlaysOneBufferThenTwoSilentOnes)
{
    Reports reports;
    // The source: a client named zsrc whose output port is left unconnected.
    RtAudio source(RtAudio::UNIX_JACK, reports.callback());
    Tone tone;
    tone.stopAt = 60;
    tone.result = 1;
    tone.onlyLast = true;
    RtAudio::StreamParameters out{idOf(source, "system"), 1, 0};
    RtAudio::StreamOptions options;
    options.streamName = "zsrc";
    options.flags = RTAUDIO_JACK_DONT_CONNECT;
    unsigned frames = 256;
    ASSERT_EQ(source.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone, &options),
              RTAUDIO_NO_ERROR);
    // The recorder reads zsrc's port.
    RtAudio sink(RtAudio::UNIX_JACK, reports.callback());
    Recorder rec;
    RtAudio::StreamParameters in{idOf(sink, "zsrc"), 1, 0};
    RtAudio::StreamOptions sinkOptions;
    sinkOptions.streamName = "zrec";
    ASSERT_EQ(sink.openStream(nullptr, &in, RTAUDIO_FLOAT32, 48000, &frames, recordCallback, &rec, &sinkOptions),
              RTAUDIO_NO_ERROR)
        << reports.last();
    std::atomic<int> connected{0};
    tone.gate = &connected; // the tone counts once the recorder's port is connected
    tone.gateAt = 1;
    ASSERT_EQ(source.startStream(), RTAUDIO_NO_ERROR);
    ASSERT_EQ(sink.startStream(), RTAUDIO_NO_ERROR) << reports.last();
    connected = 1;
    EXPECT_TRUE(waitFor([&] { return !source.isStreamRunning(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink.stopStream();
    EXPECT_EQ(tone.calls, 60);
    std::lock_guard<std::mutex> lock(rec.mutex);
    // The last buffer is heard once; the drain cycles after it carry zeros.
    int loud = 0;
    size_t last = 0;
    for (size_t i = 0; i < rec.loud.size(); ++i)
        if (rec.loud[i]) {
            ++loud;
            last = i;
        }
    EXPECT_EQ(loud, 1);
    EXPECT_GE(rec.loud.size(), last + 3);
    source.closeStream();
    sink.closeStream();
}

TEST(JackStreams, ResultTwoStopsAtOnce)
{
    Reports reports;
    RtAudio audio(RtAudio::UNIX_JACK, reports.callback());
    Tone tone;
    tone.stopAt = 2;
    tone.result = 2;
    RtAudio::StreamParameters out{idOf(audio, "system"), 1, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone),
              RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning() && !audio.api()->closingInProgress(); }, 2000));
    EXPECT_EQ(tone.calls, 2);
    audio.closeStream();
}

TEST(JackStreams, BufferSizeChangeStopsProcessing)
{
    Reports reports;
    RtAudio audio(RtAudio::UNIX_JACK, reports.callback());
    Tone tone;
    RtAudio::StreamParameters out{idOf(audio, "system"), 1, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone),
              RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return tone.calls > 3; }, 2000));
    capture("jack_bufsize 512 >/dev/null 2>&1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int calls = tone.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(tone.calls, calls);
    audio.closeStream();
    capture("jack_bufsize 256 >/dev/null 2>&1");
    // A new stream takes the server's period again.
    RtAudio again(RtAudio::UNIX_JACK, reports.callback());
    frames = 1024;
    ASSERT_EQ(again.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone),
              RTAUDIO_NO_ERROR);
    EXPECT_EQ(frames, 256u);
    again.closeStream();
}

// Last of the JACK server's tests: it is killed under a running stream, then started again.
TEST(JackZLifecycle, ServerKilledMidStream)
{
    Reports reports;
    auto audio = std::make_unique<RtAudio>(RtAudio::UNIX_JACK, reports.callback());
    Tone tone;
    RtAudio::StreamParameters out{idOf(*audio, "system"), 2, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio->openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, toneCallback, &tone),
              RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio->startStream(), RTAUDIO_NO_ERROR);
    ASSERT_TRUE(waitFor([&] { return tone.calls > 5; }, 2000));
    capture("kill -9 $(cat " + jackServer().pidFile() + ")");
    ASSERT_TRUE(waitFor([&] { return reports.count(RTAUDIO_DEVICE_DISCONNECT) > 0; }, 5000));
    EXPECT_TRUE(audio->api()->teardownOrphaned());
    audio.reset(); // the owner deletes at once
    EXPECT_EQ(reports.count(RTAUDIO_DEVICE_DISCONNECT), 1);
    EXPECT_EQ(reports.last(), kDisconnectText);
    jackServer().stop();
    ASSERT_TRUE(jackServer().start());
}

TEST(JackThroughPipeWire, ListsPlaysAndSurvivesTheDaemon)
{
    ASSERT_TRUE(pipewireServer().start()) << "the private PipeWire daemon did not start";
    const std::string runtime = pipewireServer().dir() + "/runtime";
    const std::string env = "-u JACK_DEFAULT_SERVER RTAUDIO_JACK_LIBRARY=/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack/libjack.so.0"
                            " XDG_RUNTIME_DIR=" +
                            runtime + " PIPEWIRE_RUNTIME_DIR=" + runtime + " ZAVO_KILL_PID=$(cat " +
                            pipewireServer().dir() + "/daemon.pid)";
    const std::string list = runChild(env + " ZAVO_JACK_CHILD=list");
    EXPECT_NE(list.find("device=ZavoCard"), std::string::npos) << list;
    const std::string killed = runChild(env + " ZAVO_JACK_CHILD=kill");
    EXPECT_NE(killed.find("opened=1"), std::string::npos) << killed;
    EXPECT_NE(killed.find("calls=1"), std::string::npos) << killed;
    EXPECT_NE(killed.find("disconnects=1"), std::string::npos) << killed;
    EXPECT_NE(killed.find(std::string("report=") + kDisconnectText), std::string::npos) << killed;
    pipewireServer().remove();
}
