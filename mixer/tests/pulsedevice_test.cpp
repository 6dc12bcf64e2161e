// The PulseAudio back end against a private server with two null sinks and a null source.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include <qtzavomixer2/rtaudio.h>

#include "support/device_helpers.h"
#include "support/sound_server.h"

using zavotest::capture;
using zavotest::Reports;
using zavotest::SoundServer;
using zavotest::waitFor;

namespace {

const testing::Environment* const serverEnv = testing::AddGlobalTestEnvironment(new zavotest::SoundServerEnvironment);

int countLines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

const RtAudio::DeviceInfo* byName(const std::vector<RtAudio::DeviceInfo>& list, const std::string& name)
{
    for (const auto& d : list)
        if (d.name == name)
            return &d;
    return nullptr;
}

std::vector<RtAudio::DeviceInfo> listDevices(RtAudio& audio)
{
    std::vector<RtAudio::DeviceInfo> list;
    for (unsigned id : audio.getDeviceIds())
        list.push_back(audio.getDeviceInfo(id));
    return list;
}

unsigned idOf(RtAudio& audio, const std::string& name)
{
    for (const auto& d : listDevices(audio))
        if (d.name == name)
            return d.ID;
    return 0;
}

struct Counter {
    std::atomic<int> calls{0};
    int stopAfter = -1;
    int result = 0;
};

int countingCallback(void*, void*, unsigned, double, RtAudioStreamStatus, void* data)
{
    Counter& c = *(Counter*)data;
    const int call = ++c.calls;
    return call == c.stopAfter ? c.result : 0;
}

} // namespace

TEST(PulseDevice, SinksAndSourcesBecomeDevices)
{
    SoundServer::instance().usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    EXPECT_EQ(audio.getCurrentApi(), RtAudio::LINUX_PULSE);
    const auto list = listDevices(audio);
    ASSERT_EQ(list.size(), 4u) << reports.last();

    const RtAudio::DeviceInfo* a = byName(list, "ZavoCardA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->outputChannels, 2u);
    EXPECT_EQ(a->inputChannels, 2u);
    EXPECT_EQ(a->duplexChannels, 2u);
    EXPECT_TRUE(a->isDefaultOutput);
    EXPECT_TRUE(a->isDefaultInput);
    EXPECT_EQ(a->uid, "zavo_a");
    EXPECT_EQ(a->preferredSampleRate, 48000u);
    EXPECT_EQ(a->nativeFormats, RTAUDIO_SINT16 | RTAUDIO_SINT24 | RTAUDIO_SINT32 | RTAUDIO_FLOAT32);
    EXPECT_EQ(a->sampleRates, (std::vector<unsigned>{8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000}));

    const RtAudio::DeviceInfo* b = byName(list, "ZavoCardB");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->outputChannels, 2u);
    EXPECT_EQ(b->inputChannels, 0u);
    EXPECT_FALSE(b->isDefaultOutput);

    // Monitors keep their server names although they carry descriptions.
    for (const char* monitor : {"zavo_a.monitor", "zavo_b.monitor"}) {
        const RtAudio::DeviceInfo* m = byName(list, monitor);
        ASSERT_NE(m, nullptr) << monitor;
        EXPECT_EQ(m->inputChannels, 2u);
        EXPECT_EQ(m->outputChannels, 0u);
        EXPECT_EQ(m->uid, monitor);
    }
    EXPECT_EQ(audio.getDefaultOutputDevice(), a->ID);
    EXPECT_EQ(audio.getDefaultInputDevice(), a->ID);

    // A second probe keeps identifiers and adds nothing.
    const std::vector<unsigned> ids = audio.getDeviceIds();
    EXPECT_EQ(audio.getDeviceIds(), ids);
    EXPECT_EQ(reports.count(RTAUDIO_WARNING), 0) << reports.last();
}

TEST(PulseDevice, NoServerKeepsTheList)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    const std::vector<std::string> names = audio.getDeviceNames();
    ASSERT_EQ(names.size(), 4u);
    setenv("PULSE_SERVER", ("unix:" + server.dir() + "/absent").c_str(), 1);
    EXPECT_EQ(audio.getDeviceNames(), names);
    server.usePulseAsoundrc();
    ASSERT_EQ(reports.count(RTAUDIO_WARNING), 1);
    const std::string text = reports.last();
    EXPECT_TRUE(text.rfind("RtApiPulse::probeDevices: pa_context_connect() failed: ", 0) == 0
                || text == "RtApiPulse::probeDevices: could not get server info.")
        << text;
}

TEST(PulseDevice, OpenRefusals)
{
    SoundServer::instance().usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    Counter counter;
    unsigned frames = 256;
    RtAudio::StreamParameters offset{idOf(audio, "ZavoCardA"), 1, 1};
    EXPECT_EQ(audio.openStream(&offset, nullptr, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "PulseAudio does not support channel offset mapping.");
    RtAudio::StreamParameters three{idOf(audio, "ZavoCardA"), 3, 0};
    EXPECT_EQ(audio.openStream(&three, nullptr, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "PulseAudio device does not support requested output channel count.");
    RtAudio::StreamParameters out{idOf(audio, "ZavoCardA"), 2, 0}, noInput{idOf(audio, "ZavoCardB"), 1, 0};
    EXPECT_EQ(audio.openStream(&out, &noInput, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last(), "PulseAudio device does not support requested input channel count.");
    EXPECT_FALSE(audio.isStreamOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(countLines(capture("pactl list short sink-inputs")), 0); // the output side went too
    EXPECT_EQ(counter.calls, 0);
}

TEST(PulseDevice, DuplexUsesTwoConnections)
{
    SoundServer::instance().usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    Counter counter;
    const unsigned a = idOf(audio, "ZavoCardA");
    RtAudio::StreamParameters out{a, 2, 0}, in{a, 2, 0};
    RtAudio::StreamOptions options;
    options.streamName = "zavo duplex";
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, &in, RTAUDIO_SINT16, 48000, &frames, countingCallback, &counter, &options),
              RTAUDIO_NO_ERROR)
        << reports.last();
    EXPECT_EQ(frames, 256u);
    const std::string sinkInputs = capture("pactl list short sink-inputs");
    const std::string sourceOutputs = capture("pactl list short source-outputs");
    EXPECT_EQ(countLines(sinkInputs), 1) << sinkInputs;
    EXPECT_EQ(countLines(sourceOutputs), 1) << sourceOutputs;
    // The input reads the merged source, not the monitor.
    const std::string sources = capture("pactl list short sources");
    const std::string sourceIndex = sourceOutputs.substr(sourceOutputs.find('\t') + 1, 1);
    EXPECT_NE(sources.find(sourceIndex + "\tzavo_a_in"), std::string::npos) << sources << sourceOutputs;
    EXPECT_NE(capture("pactl list sink-inputs").find("zavo duplex"), std::string::npos);

    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return counter.calls > 20; }, 10000));
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    EXPECT_EQ(audio.stopStream(), RTAUDIO_WARNING);
    EXPECT_EQ(reports.last(), "RtApiPulse::stopStream(): the stream is already stopped!");
    EXPECT_GT(audio.getStreamTime(), 0.0);
    audio.closeStream();
    EXPECT_FALSE(audio.isStreamOpen());
    EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 0) << reports.last();
}

TEST(PulseDevice, RateAndFormatPassUnchanged)
{
    SoundServer::instance().usePulseAsoundrc();
    struct Case {
        RtAudioFormat format;
        unsigned rate;
        unsigned flags;
        const char* serverFormat;
    };
    const Case cases[] = {{RTAUDIO_FLOAT32, 11025, 0, "float32le 2ch 11025Hz"},
                          {RTAUDIO_SINT8, 48000, 0, "float32le 2ch 48000Hz"},
                          {RTAUDIO_SINT24, 22050, RTAUDIO_NONINTERLEAVED, "s24le 2ch 22050Hz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverFormat);
        Reports reports;
        RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
        Counter counter;
        RtAudio::StreamParameters out{idOf(audio, "ZavoCardB"), 2, 0};
        RtAudio::StreamOptions options;
        options.flags = c.flags;
        unsigned frames = 512;
        ASSERT_EQ(audio.openStream(&out, nullptr, c.format, c.rate, &frames, countingCallback, &counter, &options),
                  RTAUDIO_NO_ERROR)
            << reports.last();
        EXPECT_EQ(audio.getStreamSampleRate(), c.rate);
        const std::string inputs = capture("pactl list short sink-inputs");
        EXPECT_NE(inputs.find(c.serverFormat), std::string::npos) << inputs;
        ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
        EXPECT_TRUE(waitFor([&] { return counter.calls > 5; }, 10000));
        EXPECT_EQ(audio.abortStream(), RTAUDIO_NO_ERROR);
        audio.closeStream();
        EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 0) << reports.last();
    }
}

TEST(PulseDevice, CallbackResultsStopAndAbort)
{
    SoundServer::instance().usePulseAsoundrc();
    for (int result : {1, 2}) {
        SCOPED_TRACE(result);
        Reports reports;
        RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
        Counter counter;
        counter.stopAfter = 4;
        counter.result = result;
        RtAudio::StreamParameters out{audio.getDefaultOutputDevice(), 2, 0};
        unsigned frames = 256;
        ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
                  RTAUDIO_NO_ERROR);
        ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
        EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(counter.calls, 4);
        audio.closeStream();
        EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 0) << reports.last();
    }
}

TEST(PulseDevice, StopReturnsWithTheSinkSuspended)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    Counter counter;
    RtAudio::StreamParameters out{idOf(audio, "ZavoCardA"), 2, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
              RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return counter.calls > 5; }, 10000));
    ASSERT_EQ(server.run("pactl suspend-sink zavo_a 1"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    audio.stopStream();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_FALSE(audio.isStreamRunning());
    audio.closeStream();
    server.run("pactl suspend-sink zavo_a 0");
}

// Runs last: it takes the sinks away from the server.
TEST(PulseDevice, ZzSinkUnloadedMidStream)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    Counter counter;
    RtAudio::StreamParameters out{idOf(audio, "ZavoCardB"), 2, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
              RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return counter.calls > 5; }, 10000));
    ASSERT_EQ(server.run("pactl unload-module module-null-sink"), 0);
    EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 1);
    EXPECT_EQ(reports.last().rfind("RtApiPulse::callbackEvent: audio write error, ", 0), 0u) << reports.last();
    const int calls = counter.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(counter.calls, calls);
    // Stopping a failed stream leaves the connection alone.
    EXPECT_EQ(audio.stopStream(), RTAUDIO_WARNING);
    audio.closeStream();
    EXPECT_FALSE(audio.isStreamOpen());
    // The removed devices leave the list.
    EXPECT_EQ(audio.getDeviceNames(), (std::vector<std::string>{"ZavoCardA"}));
    // The next test needs the sinks back: a fresh server.
    server.stop();
    ASSERT_TRUE(server.start());
}

// The server dies under a running duplex stream: one system error, stopped, closed cleanly.
TEST(PulseDevice, ZzzServerKilledMidStream)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_PULSE, reports.callback());
    Counter counter;
    const unsigned id = audio.getDefaultOutputDevice();
    RtAudio::StreamParameters out{id, 2, 0}, in{id, 1, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, &in, RTAUDIO_FLOAT32, 48000, &frames, countingCallback, &counter),
              RTAUDIO_NO_ERROR)
        << reports.last();
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return counter.calls > 5; }, 10000));
    server.stop();
    EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 1) << reports.last();
    EXPECT_EQ(audio.startStream(), RTAUDIO_NO_ERROR); // runs again and fails again at once
    EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
    audio.closeStream();
    EXPECT_FALSE(audio.isStreamOpen());
    ASSERT_TRUE(server.start());
}
