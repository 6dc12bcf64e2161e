// The PipeWire back end against a private daemon (dummy driver, two null sinks and a virtual source
// with one description), and its pure parts: the metadata name reader and the link plan.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qtzavomixer2/rtaudio.h>

#include "support/device_helpers.h"
#include "support/graph_servers.h"

using zavotest::capture;
using zavotest::pipewireServer;
using zavotest::Reports;
using zavotest::waitFor;

namespace {

// A child run of this program that opens the back end under another environment and prints what it
// saw: "devices=N" and the last report.
struct LoaderChild {
    LoaderChild()
    {
        if (!getenv("ZAVO_PW_LOADER_CHILD"))
            return;
        Reports reports;
        {
            RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
            const unsigned before = (unsigned)zavotest::countThreads("rtaudio-pw");
            const unsigned n = audio.getDeviceCount();
            printf("devices=%u\nthreads=%u/%d\nreport=%s\n", n, before, zavotest::countThreads("rtaudio-pw"),
                   reports.last().c_str());
        }
        fflush(stdout);
        _exit(0);
    }
} loaderChild;

const testing::Environment* const serverEnv = testing::AddGlobalTestEnvironment(new zavotest::PipeWireEnvironment);

std::string runChild(const std::string& env)
{
    return capture("env " + env + " ZAVO_PW_LOADER_CHILD=1 /proc/" + std::to_string(getpid()) + "/exe 2>/dev/null");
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

struct Sine {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> calls;
    double phase = 0.0;
    unsigned channels = 2;
    int stopAt = -1;
    int result = 0;
    bool silent = false;
    bool int16 = false;
};

int sineCallback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    Sine& s = *(Sine*)data;
    float* o = (float*)out;
    for (unsigned i = 0; i < frames; ++i) {
        const float v = s.silent ? 0.0f : 0.5f * (float)std::sin(s.phase);
        s.phase += 2.0 * M_PI * 440.0 / 48000.0;
        for (unsigned c = 0; c < s.channels; ++c) {
            if (s.int16)
                ((int16_t*)out)[i * s.channels + c] = (int16_t)(v * 32767.0f);
            else
                o[i * s.channels + c] = v;
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(std::chrono::steady_clock::now());
    return (int)s.calls.size() == s.stopAt ? s.result : 0;
}

void setSetting(const std::string& key, const std::string& value)
{
    capture("pw-metadata -n settings 0 " + key + " " + value + " >/dev/null 2>&1");
}

} // namespace

TEST(PipeWireLoading, LibrariesAreNotLinked)
{
    const std::string dyn = capture(std::string("readelf -d ") + ZAVO_MIXER_LIBRARY);
    ASSERT_NE(dyn.find("NEEDED"), std::string::npos) << "readelf gave nothing";
    EXPECT_EQ(dyn.find("libpipewire"), std::string::npos);
    EXPECT_EQ(dyn.find("libjack"), std::string::npos);
}

TEST(PipeWireLoading, UnusableLibrariesAreRefused)
{
    const std::string text = "report=RtApiPipeWire: no usable libpipewire-0.3 on this host.";
    const std::string textFile = pipewireServer().dir() + "/not-a-library.so";
    std::ofstream(textFile) << "not a library\n";
    for (const std::string& path : {std::string("/nonexistent/libpipewire-0.3.so.0"), textFile,
                                    std::string(ZAVO_PIPEWIRE_STUB)}) {
        const std::string out = runChild("RTAUDIO_PIPEWIRE_LIBRARY=" + path);
        EXPECT_NE(out.find("devices=0"), std::string::npos) << path << ": " << out;
        EXPECT_NE(out.find(text), std::string::npos) << path << ": " << out;
    }
    // The real library under the variable works.
    const std::string out = runChild("RTAUDIO_PIPEWIRE_LIBRARY=libpipewire-0.3.so.0");
    EXPECT_EQ(out.find("devices=0"), std::string::npos) << out;
}

TEST(PipeWireLoading, NoDaemonLeavesNoThread)
{
    const std::string empty = pipewireServer().dir() + "/empty-runtime";
    mkdir(empty.c_str(), 0700);
    const std::string out =
        runChild("XDG_RUNTIME_DIR=" + empty + " PIPEWIRE_RUNTIME_DIR=" + empty + " PIPEWIRE_REMOTE=nothing-here");
    EXPECT_NE(out.find("devices=0"), std::string::npos) << out;
    EXPECT_NE(out.find("report=RtApiPipeWire: could not connect to a PipeWire daemon."), std::string::npos) << out;
    EXPECT_NE(out.find("threads=0/0"), std::string::npos) << out;
}

TEST(PipeWireLoading, ConnectingTwiceMakesOneLoop)
{
    RtApiPipeWire api;
    ASSERT_TRUE(api.connectGraph());
    EXPECT_EQ(zavotest::countThreads("rtaudio-pw"), 1);
    ASSERT_TRUE(api.connectGraph());
    EXPECT_EQ(zavotest::countThreads("rtaudio-pw"), 1);
    api.disconnectGraph();
    EXPECT_EQ(zavotest::countThreads("rtaudio-pw"), 0);
}

TEST(PipeWireProbe, NodesBecomeDevices)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    EXPECT_EQ(audio.getCurrentApi(), RtAudio::LINUX_PIPEWIRE);
    const auto list = listDevices(audio);
    ASSERT_EQ(list.size(), 4u) << reports.last();
    const RtAudio::DeviceInfo* card = byName(list, "ZavoCard");
    const RtAudio::DeviceInfo* second = byName(list, "ZavoCard [zavo_b]");
    const RtAudio::DeviceInfo* monA = byName(list, "Monitor of zavo_a");
    const RtAudio::DeviceInfo* monB = byName(list, "Monitor of zavo_b");
    ASSERT_TRUE(card && second && monA && monB);
    // The sink and the source of one description merge into one duplex device.
    EXPECT_EQ(card->outputChannels, 2u);
    EXPECT_EQ(card->inputChannels, 2u);
    EXPECT_EQ(card->duplexChannels, 2u);
    EXPECT_EQ(card->uid, "zavo_a");
    EXPECT_TRUE(card->isDefaultOutput);
    EXPECT_TRUE(card->isDefaultInput);
    EXPECT_EQ(second->outputChannels, 2u);
    EXPECT_EQ(second->inputChannels, 0u);
    EXPECT_EQ(monB->inputChannels, 2u);
    EXPECT_EQ(monB->uid, "zavo_b.monitor");
    EXPECT_EQ(card->currentSampleRate, 48000u);
    EXPECT_EQ(card->preferredSampleRate, 48000u);
    EXPECT_EQ(card->nativeFormats, 0x1Eu);
    EXPECT_EQ(audio.getDefaultOutputDevice(), card->ID);

    // Defaults follow the metadata; IDs stay with names.
    capture("pw-metadata 0 default.audio.sink '{\"name\":\"zavo_b\"}' Spa:String:JSON >/dev/null 2>&1");
    capture("pw-metadata 0 default.audio.source '{\"name\":\"zavo_in\"}' Spa:String:JSON >/dev/null 2>&1");
    ASSERT_TRUE(waitFor(
        [&] {
            const auto l = listDevices(audio);
            const auto* d = byName(l, "ZavoCard [zavo_b]");
            return d && d->isDefaultOutput;
        },
        3000));
    const auto again = listDevices(audio);
    EXPECT_EQ(byName(again, "ZavoCard [zavo_b]")->ID, second->ID);
    EXPECT_EQ(byName(again, "ZavoCard")->ID, card->ID);
    EXPECT_FALSE(byName(again, "ZavoCard")->isDefaultOutput);
    EXPECT_TRUE(byName(again, "ZavoCard")->isDefaultInput);
    capture("pw-metadata 0 default.audio.sink '{\"name\":\"zavo_a\"}' Spa:String:JSON >/dev/null 2>&1");
}

TEST(PipeWireProbe, GraphRateComesFromSettings)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    setSetting("clock.rate", "44100");
    EXPECT_TRUE(waitFor(
        [&] {
            const auto l = listDevices(audio);
            return !l.empty() && l[0].currentSampleRate == 44100;
        },
        3000));
    setSetting("clock.rate", "48000");
    EXPECT_TRUE(waitFor(
        [&] {
            const auto l = listDevices(audio);
            return !l.empty() && l[0].currentSampleRate == 48000;
        },
        3000));
}

TEST(PipeWireProbe, BrokenDefaultValuesFallBack)
{
    const std::string longValue = "'{\"name\":\"" + std::string(600, 'x') + "\"}'";
    for (const std::string& value : {std::string("'{\"name\": '"), std::string("'{\"name\": 12}'"), longValue}) {
        capture("pw-metadata 0 default.audio.sink " + value + " Spa:String:JSON >/dev/null 2>&1");
        Reports reports;
        RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
        const auto list = listDevices(audio);
        ASSERT_EQ(list.size(), 4u) << value;
        // No sink carries the name: the first device with outputs is the default.
        EXPECT_TRUE(byName(list, "ZavoCard")->isDefaultOutput) << value;
        EXPECT_FALSE(byName(list, "ZavoCard [zavo_b]")->isDefaultOutput) << value;
    }
    capture("pw-metadata 0 default.audio.sink '{\"name\":\"zavo_a\"}' Spa:String:JSON >/dev/null 2>&1");
}

TEST(PipeWireProbe, MetadataNames)
{
    struct Case {
        const char* value;
        std::string name;
    } cases[] = {
        {nullptr, ""},
        {"zavo_a", "zavo_a"},
        {"{\"name\":\"zavo_a\"}", "zavo_a"},
        {"{ \"other\": { \"name\": \"inner\" }, \"name\": \"outer\" }", "outer"},
        {"{\"name\":\"a\\\"b\\u00e9\"}", "a\"b\xc3\xa9"},
        {"{\"name\": 12}", "12"},
        {"{\"name\": ", ""},
        {"{}", ""},
        {"{\"nam\":\"x\"}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractMetadataName(c.value), c.name) << (c.value ? c.value : "(null)");
    // A member of 512 bytes or more is skipped, and the search goes on.
    const std::string big = "{\"name\":\"" + std::string(600, 'y') + "\",\"name\":\"short\"}";
    EXPECT_EQ(extractMetadataName(big.c_str()), "short");
}

TEST(PipeWireStreams, SineReachesTheSink)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    const unsigned id = idOf(audio, "ZavoCard [zavo_b]");
    ASSERT_NE(id, 0u);
    const std::string dir = pipewireServer().dir();
    const std::string wav = dir + "/sine.wav";
    // The recorder listens to the sink's monitor while the stream plays; it writes while the graph runs,
    // so a growing file says it is connected.
    capture("(pw-record --target zavo_b -P '{ stream.capture.sink = true }' --rate 48000 --channels 1 " + wav +
            " >/dev/null 2>&1 & echo $! > " + dir + "/record.pid)");
    auto fileSize = [&] {
        struct stat st {};
        return stat(wav.c_str(), &st) == 0 ? (long long)st.st_size : 0LL;
    };
    ASSERT_TRUE(waitFor([&] { return fileSize() > 48000; }, 15000)) << "the recorder did not start";
    Sine sine;
    RtAudio::StreamParameters out{id, 2, 0};
    unsigned frames = 512;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, sineCallback, &sine),
              RTAUDIO_NO_ERROR)
        << reports.last();
    EXPECT_EQ(frames, 512u);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    audio.closeStream();
    // The recorder writes its header when it ends.
    capture("p=$(cat " + dir + "/record.pid); kill -INT $p; for i in $(seq 1 200); do kill -0 $p 2>/dev/null || break; "
            "sleep 0.05; done");
    capture("sox " + wav + " -t f32 " + dir + "/sine.f32 2>&1");
    std::vector<float> rec;
    {
        std::ifstream in(dir + "/sine.f32", std::ios::binary);
        float v;
        while (in.read((char*)&v, sizeof v))
            rec.push_back(v);
    }
    // The period is the median distance between rising zero crossings of the loud part: a short
    // gap or a skipped quantum when the machine is busy moves a few crossings, not the median.
    std::vector<int> periods;
    float peak = 0.0f;
    long last = -1;
    for (size_t i = 1; i < rec.size(); ++i) {
        peak = std::max(peak, std::fabs(rec[i]));
        if (rec[i - 1] < 0.0f && rec[i] >= 0.0f && std::fabs(rec[i] - rec[i - 1]) < 0.2f) {
            if (last >= 0 && i - last < 480)
                periods.push_back((int)(i - last));
            last = (long)i;
        }
    }
    ASSERT_GT(periods.size(), 300u) << rec.size() << " samples recorded";
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    EXPECT_NEAR(48000.0 / periods[periods.size() / 2], 440.0, 5.0);
    // The recorder mixes the two equal channels down at 0.707 each.
    EXPECT_NEAR(peak, 0.5 * std::sqrt(2.0), 0.05);
    EXPECT_GT(sine.calls.size(), 60u);
}

TEST(PipeWireStreams, QueuesMatchBufferToQuantum)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    const unsigned id = idOf(audio, "ZavoCard [zavo_b]");
    ASSERT_NE(id, 0u);
    struct Case {
        const char* quantum;
        unsigned buffer;
        double backToBack; // share of callbacks that follow the previous one within half a buffer's time
    } cases[] = {{"256", 1024, 0.0}, {"2048", 512, 0.75}};
    for (const auto& c : cases) {
        setSetting("clock.force-quantum", c.quantum);
        Sine sine;
        RtAudio::StreamParameters out{id, 2, 0};
        unsigned frames = c.buffer;
        ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, sineCallback, &sine),
                  RTAUDIO_NO_ERROR)
            << reports.last();
        ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
        // Wait for calls rather than time: a busy machine starts the stream late.
        waitFor([&] {
            std::lock_guard<std::mutex> lock(sine.mutex);
            return sine.calls.size() >= 100;
        }, 15000);
        audio.stopStream();
        audio.closeStream();
        std::lock_guard<std::mutex> lock(sine.mutex);
        ASSERT_GE(sine.calls.size(), 100u) << c.quantum;
        // Skip the start, when the graph may still run another quantum.
        const auto half = std::chrono::microseconds(c.buffer * 1000000LL / 48000 / 2);
        int close = 0, total = 0;
        for (size_t i = 12; i < sine.calls.size(); ++i, ++total)
            close += sine.calls[i] - sine.calls[i - 1] < half;
        EXPECT_NEAR((double)close / total, c.backToBack, 0.1) << c.quantum;
        // 48000 frames a second, whatever the quantum: the median time of the calls that fill one
        // quantum (or one call), so a cycle the busy machine skips does not count. The timer driven
        // graph itself runs up to a quarter slow on a loaded machine; a queue that asks for a wrong
        // multiple of the quantum is off by half or more.
        const size_t k = std::max(1u, (unsigned)std::atoi(c.quantum) / c.buffer);
        std::vector<double> spans;
        for (size_t i = 12; i + k < sine.calls.size(); ++i)
            spans.push_back(std::chrono::duration<double>(sine.calls[i + k] - sine.calls[i]).count());
        std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
        const double rate = k * c.buffer / spans[spans.size() / 2];
        EXPECT_GT(rate, 48000.0 * 0.65) << c.quantum;
        EXPECT_LT(rate, 48000.0 * 1.2) << c.quantum;
    }
    setSetting("clock.force-quantum", "0");
}

TEST(PipeWireStreams, NonzeroResultStopsUntilStopped)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    const unsigned id = idOf(audio, "ZavoCard [zavo_b]");
    Sine sine;
    sine.stopAt = 5;
    sine.result = 1;
    sine.int16 = true;
    RtAudio::StreamParameters out{id, 2, 0};
    unsigned frames = 256;
    RtAudio::StreamOptions options;
    options.streamName = "zavo-stop-test";
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_SINT16, 48000, &frames, sineCallback, &sine, &options),
              RTAUDIO_NO_ERROR)
        << reports.last();
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    {
        std::lock_guard<std::mutex> lock(sine.mutex);
        EXPECT_EQ(sine.calls.size(), 5u);
    }
    EXPECT_TRUE(audio.isStreamRunning());
    EXPECT_EQ(audio.startStream(), RTAUDIO_WARNING);
    EXPECT_EQ(reports.last(), "RtApiPipeWire::startStream(): the stream is already running!");
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    EXPECT_EQ(audio.stopStream(), RTAUDIO_WARNING);
    EXPECT_EQ(reports.last(), "RtApiPipeWire::stopStream(): the stream is not running!");
    sine.stopAt = -1;
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { std::lock_guard<std::mutex> l(sine.mutex); return sine.calls.size() > 10; }, 2000));
    audio.closeStream();
}

TEST(PipeWireStreams, OpenFailuresLeaveNothing)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    const unsigned monitor = idOf(audio, "Monitor of zavo_a");
    const unsigned card = idOf(audio, "ZavoCard");
    const unsigned second = idOf(audio, "ZavoCard [zavo_b]");
    Sine sine;
    unsigned frames = 256;
    struct Case {
        RtAudio::StreamParameters out;
        RtAudio::StreamParameters in;
        bool hasOut, hasIn;
        const char* text;
    } cases[] = {
        {{card, 2, 1}, {}, true, false, "RtApiPipeWire::probeDeviceOpen: channel offset mapping is not supported."},
        {{monitor, 2, 0}, {}, true, false,
         "RtApiPipeWire::probeDeviceOpen: requested output channel count not supported."},
        {{}, {second, 1, 0}, false, true,
         "RtApiPipeWire::probeDeviceOpen: the device has no endpoint in this direction."},
        {{card, 3, 0}, {}, true, false,
         "RtApiPipeWire::probeDeviceOpen: requested output channel count not supported."},
        {{}, {card, 3, 0}, false, true, "RtApiPipeWire::probeDeviceOpen: requested input channel count not supported."},
        // A monitor's ports are never capture ports of a link.
        {{card, 2, 0}, {monitor, 1, 0}, true, true,
         "RtApiPipeWire::probeDeviceOpen: the device does not expose a port for every duplex channel."},
    };
    for (auto& c : cases) {
        EXPECT_EQ(audio.openStream(c.hasOut ? &c.out : nullptr, c.hasIn ? &c.in : nullptr, RTAUDIO_FLOAT32, 48000,
                                   &frames, sineCallback, &sine),
                  RTAUDIO_SYSTEM_ERROR);
        EXPECT_EQ(reports.last(), c.text);
        // A failed duplex completion closes the output half too.
        EXPECT_FALSE(audio.isStreamOpen()) << c.text;
    }
    RtAudio::StreamParameters out{card, 2, 0}, in{card, 1, 0};
    EXPECT_EQ(audio.openStream(&out, &in, RTAUDIO_FLOAT32, 44100, &frames, sineCallback, &sine),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "RtApiPipeWire::probeDeviceOpen: the requested sample rate (44100) is different than "
                              "the PipeWire graph rate (48000); a duplex node carries no resampler.");
    EXPECT_FALSE(audio.isStreamOpen());
}

namespace {
struct Duplex {
    std::atomic<int> calls{0};
    std::atomic<int> loudInputs{0};
};
int duplexCallback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    Duplex& d = *(Duplex*)data;
    memset(out, 0, (size_t)frames * 2 * 4);
    bool loud = false;
    for (unsigned i = 0; in && i < frames; ++i)
        loud = loud || ((float*)in)[i] != 0.0f;
    d.loudInputs += loud;
    ++d.calls;
    return 0;
}
} // namespace

TEST(PipeWireDuplex, StereoOutMonoInMakesThreeLinks)
{
    // A loopback source: the virtual source of the fixture has monitor ports only.
    capture("(pw-loopback -n zavo-loop --capture-props='media.class=Audio/Sink node.name=zavo_lbsink' "
            "--playback-props='media.class=Audio/Source node.name=zavo_src node.description=ZavoSource' "
            ">/dev/null 2>&1 & echo $! > " + pipewireServer().dir() + "/loop.pid)");
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    ASSERT_TRUE(waitFor([&] { return idOf(audio, "ZavoSource") != 0; }, 3000));
    const unsigned card = idOf(audio, "ZavoCard");
    const unsigned source = idOf(audio, "ZavoSource");
    Duplex d;
    RtAudio::StreamParameters out{card, 2, 0}, in{source, 1, 0};
    unsigned frames = 1024;
    RtAudio::StreamOptions options;
    options.streamName = "zavo-duplex";
    ASSERT_EQ(audio.openStream(&out, &in, RTAUDIO_FLOAT32, 48000, &frames, duplexCallback, &d, &options),
              RTAUDIO_NO_ERROR)
        << reports.last();
    const std::string links = capture("pw-link -l 2>&1");
    EXPECT_NE(links.find(":output_1\n  |-> zavo_a:playback_FL"), std::string::npos) << links;
    EXPECT_NE(links.find(":output_2\n  |-> zavo_a:playback_FR"), std::string::npos) << links;
    EXPECT_NE(links.find("zavo_src:capture_FL\n  |-> "), std::string::npos) << links;
    EXPECT_EQ(links.find("zavo_src:capture_FR\n  |-> zavo-duplex"), std::string::npos) << links;
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return d.calls > 10; }, 3000));
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    audio.closeStream();
    EXPECT_EQ(capture("pw-link -l 2>&1").find("zavo-duplex"), std::string::npos);
    capture("kill $(cat " + pipewireServer().dir() + "/loop.pid)");
}

TEST(PipeWireDuplex, DestroyedNodeBetweenProbeAndOpen)
{
    capture("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = zavo_tmp "
            "node.description = ZavoTemp media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true }'"
            " >/dev/null 2>&1");
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    ASSERT_TRUE(waitFor([&] { return idOf(audio, "ZavoTemp") != 0; }, 3000));
    const unsigned tmp = idOf(audio, "ZavoTemp");
    const unsigned card = idOf(audio, "ZavoCard");
    capture("pw-cli destroy zavo_tmp >/dev/null 2>&1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Duplex d;
    RtAudio::StreamParameters out{tmp, 2, 0}, in{card, 1, 0};
    unsigned frames = 256;
    EXPECT_EQ(audio.openStream(&out, &in, RTAUDIO_FLOAT32, 48000, &frames, duplexCallback, &d), RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "RtApiPipeWire::probeDeviceOpen: a duplex endpoint left the graph while opening.");
    EXPECT_FALSE(audio.isStreamOpen());
    // The connection stays usable.
    EXPECT_EQ(listDevices(audio).size(), 4u) << reports.last();
}

TEST(PipeWireLinkPlan, Table)
{
    using P = Rt::PipeWireLinkPlan::Port;
    // Filter node 50 (outputs 60, 61 by index 1, 0; input 62), sink 10 (inputs 30, 31 with index 1, 0,
    // monitor outputs 32, 33), source 20 (outputs 40 index 0, 41 index 1).
    const std::vector<P> ports = {
        {60, 50, 1, false, false}, {61, 50, 0, false, false}, {62, 50, 0, true, false},
        {30, 10, 1, true, false},  {31, 10, 0, true, false},  {32, 10, 0, false, true},
        {33, 10, 1, false, true},  {40, 20, 0, false, false}, {41, 20, 1, false, false},
    };
    struct Case {
        unsigned device;
        bool playback;
        unsigned count;
        bool ok;
        std::vector<std::array<uint32_t, 4>> links;
    } cases[] = {
        {10, true, 2, true, {{50, 61, 10, 31}, {50, 60, 10, 30}}},
        {10, true, 1, true, {{50, 61, 10, 31}}},
        {10, true, 3, false, {}},
        {20, false, 1, true, {{20, 40, 50, 62}}},
        {20, false, 2, false, {}}, // the filter has one input
        {10, false, 1, false, {}}, // monitors are no capture ports
        {10, true, 0, false, {}},
        {99, true, 1, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<Rt::PipeWireLinkPlan::Link> links = {{1, 2, 3, 4}};
        EXPECT_EQ(Rt::PipeWireLinkPlan::buildLinks(ports, 50, c.device, c.playback, c.count, links), c.ok)
            << c.device << " " << c.count;
        ASSERT_EQ(links.size(), c.links.size()) << c.device << " " << c.count;
        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].outputNode, c.links[i][0]);
            EXPECT_EQ(links[i].outputPort, c.links[i][1]);
            EXPECT_EQ(links[i].inputNode, c.links[i][2]);
            EXPECT_EQ(links[i].inputPort, c.links[i][3]);
        }
    }
}

// Last: the daemon dies under a running stream, then comes back.
TEST(PipeWireZLifecycle, DaemonKilledMidStream)
{
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PIPEWIRE, reports.callback());
    const unsigned id = idOf(audio, "ZavoCard [zavo_b]");
    Sine sine;
    RtAudio::StreamParameters out{id, 2, 0};
    unsigned frames = 512;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, sineCallback, &sine),
              RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    capture("kill -9 $(cat " + pipewireServer().dir() + "/daemon.pid)");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    audio.closeStream();
    // The probe that meets the failure reports it; the next drops the connection and tries a new
    // one: no daemon, no thread left.
    EXPECT_EQ(audio.getDeviceCount(), 0u);
    const std::string first = reports.last();
    EXPECT_TRUE(first == "RtApiPipeWire::probeDevices: the PipeWire connection failed." ||
                first == "RtApiPipeWire: could not connect to a PipeWire daemon.")
        << first;
    EXPECT_EQ(audio.getDeviceCount(), 0u);
    EXPECT_EQ(reports.last(), "RtApiPipeWire: could not connect to a PipeWire daemon.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    EXPECT_EQ(zavotest::countThreads("rtaudio-pw"), 0);

    // Back again: the same object lists the devices.
    pipewireServer().stop();
    ASSERT_TRUE(pipewireServer().start());
    EXPECT_EQ(audio.getDeviceCount(), 4u) << reports.last();
}
