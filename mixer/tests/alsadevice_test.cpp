// The ALSA back end against a private PulseAudio server (through ALSA's pulse plug-in) and ALSA's
// file plug-in over the null PCM. No sound card is needed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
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

unsigned findDevice(RtAudio& audio, const std::string& name)
{
    for (unsigned id : audio.getDeviceIds())
        if (audio.getDeviceInfo(id).name == name)
            return id;
    return 0;
}

// Callback state shared by the stream tests.
struct Feed {
    std::atomic<int> calls{0};
    int stopAfter = -1; // the call that returns the result below
    int result = 0;
    RtAudioFormat format = RTAUDIO_FLOAT32;
    bool nonInterleaved = false;
    unsigned channels = 2;
    long long sample = 0; // running sample counter for patterns
    double phase = 0.0;
    bool sine = false;
};

// A deterministic pattern per sample index and channel, in the stream's format.
void writePattern(Feed& f, void* out, unsigned frames)
{
    for (unsigned i = 0; i < frames; ++i, ++f.sample) {
        for (unsigned c = 0; c < f.channels; ++c) {
            const size_t at = f.nonInterleaved ? (size_t)c * frames + i : (size_t)i * f.channels + c;
            const long long v = (f.sample * 37 + c * 1001) % 20000 - 10000;
            switch (f.format) {
            case RTAUDIO_SINT16: ((int16_t*)out)[at] = (int16_t)v; break;
            case RTAUDIO_SINT32: ((int32_t*)out)[at] = (int32_t)(v * 65536 + 123); break;
            case RTAUDIO_SINT24: {
                const int32_t w = (int32_t)(v * 256 + 17);
                unsigned char* p = (unsigned char*)out + at * 3;
                p[0] = (unsigned char)w;
                p[1] = (unsigned char)(w >> 8);
                p[2] = (unsigned char)(w >> 16);
                break;
            }
            default: ((float*)out)[at] = (float)v / 16384.0f; break;
            }
        }
    }
}

int feedCallback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    Feed& f = *(Feed*)data;
    const int call = ++f.calls;
    if (out) {
        if (f.sine) {
            float* o = (float*)out;
            for (unsigned i = 0; i < frames; ++i) {
                const float v = (float)(0.5 * std::sin(f.phase));
                f.phase += 2 * M_PI * 997.0 / 48000.0;
                for (unsigned c = 0; c < f.channels; ++c)
                    o[i * f.channels + c] = v;
            }
        } else {
            writePattern(f, out, frames);
        }
    }
    return call == f.stopAfter ? f.result : 0;
}

} // namespace

TEST(AlsaDevice, EnumeratesThePlugInsOnly)
{
    SoundServer::instance().usePulseAsoundrc();
    unsetenv("ZAVO_ALSA_PLUGIN_MAX_CHANNELS");
    RtAudio audio(RtAudio::LINUX_ALSA);
    EXPECT_EQ(audio.getCurrentApi(), RtAudio::LINUX_ALSA);
    const std::vector<std::string> expected{"Default ALSA Device", "PulseAudio Sound Server"};
    EXPECT_EQ(audio.getDeviceNames(), expected);
    const std::string listed = capture("aplay -L 2>/dev/null");
    EXPECT_NE(listed.find("\ndefault\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("\npulse\n"), std::string::npos) << listed;

    const unsigned def = findDevice(audio, "Default ALSA Device");
    const unsigned pulse = findDevice(audio, "PulseAudio Sound Server");
    const RtAudio::DeviceInfo info = audio.getDeviceInfo(def);
    EXPECT_TRUE(info.isDefaultOutput);
    EXPECT_TRUE(info.isDefaultInput);
    EXPECT_FALSE(audio.getDeviceInfo(pulse).isDefaultOutput);
    EXPECT_EQ(audio.getDefaultOutputDevice(), def);
    EXPECT_EQ(audio.getDefaultInputDevice(), def);
    EXPECT_EQ(info.outputChannels, 8u);
    EXPECT_EQ(info.inputChannels, 8u);
    EXPECT_EQ(info.duplexChannels, 8u);
    EXPECT_EQ(info.preferredSampleRate, 48000u);
    EXPECT_TRUE(info.nativeFormats & RTAUDIO_FLOAT32);
    EXPECT_TRUE(info.nativeFormats & RTAUDIO_SINT16);
    EXPECT_TRUE(info.uid.empty());

    // Identifiers stay across probes.
    const std::vector<unsigned> ids = audio.getDeviceIds();
    EXPECT_EQ(audio.getDeviceIds(), ids);
    EXPECT_EQ(audio.getDeviceIds(), (std::vector<unsigned>{129, 130}));
}

TEST(AlsaDevice, PlugInChannelCap)
{
    SoundServer::instance().usePulseAsoundrc();
    const std::pair<const char*, unsigned> cases[] = {
        {nullptr, 8}, {"0", 32}, {"16x", 16}, {"x16", 8}, {"4", 4}, {"", 8}, {"123456789012345678901234567890", 32}};
    for (auto [value, channels] : cases) {
        SCOPED_TRACE(value ? value : "(unset)");
        if (value)
            setenv("ZAVO_ALSA_PLUGIN_MAX_CHANNELS", value, 1);
        else
            unsetenv("ZAVO_ALSA_PLUGIN_MAX_CHANNELS");
        RtAudio audio(RtAudio::LINUX_ALSA);
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(findDevice(audio, "Default ALSA Device"));
        EXPECT_EQ(info.outputChannels, channels);
        EXPECT_EQ(info.inputChannels, channels);
    }
    // The cap changes the listing only: 12 channels still open on the plug-in.
    unsetenv("ZAVO_ALSA_PLUGIN_MAX_CHANNELS");
    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    Feed feed;
    feed.channels = 12;
    RtAudio::StreamParameters out{findDevice(audio, "Default ALSA Device"), 12, 0};
    unsigned frames = 256;
    EXPECT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed), RTAUDIO_NO_ERROR)
        << reports.last();
    audio.closeStream();
}

TEST(AlsaDevice, OpenFailuresKeepTheStreamClosed)
{
    SoundServer::instance().usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    const unsigned def = findDevice(audio, "Default ALSA Device");
    Feed feed;
    unsigned frames = 256;
    RtAudio::StreamParameters tooMany{def, 64, 0}, offset{def, 2, 31};
    EXPECT_EQ(audio.openStream(&tooMany, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(reports.last().rfind("RtApiAlsa::probeDeviceOpen: requested channel parameters not supported by device "
                                   "(default), ",
                                   0),
              0u)
        << reports.last();
    EXPECT_FALSE(audio.isStreamOpen());
    EXPECT_EQ(audio.openStream(&offset, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_FALSE(audio.isStreamOpen());
    RtAudio::StreamParameters unknown{4711, 2, 0};
    EXPECT_EQ(audio.openStream(&unknown, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed),
              RTAUDIO_INVALID_PARAMETER);
    // A failed second direction releases the first one too.
    RtAudio::StreamParameters out{def, 2, 0}, in{def, 64, 0};
    EXPECT_EQ(audio.openStream(&out, &in, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed), RTAUDIO_SYSTEM_ERROR);
    EXPECT_FALSE(audio.isStreamOpen());
    // And the stream opens afterwards.
    RtAudio::StreamParameters mono{def, 1, 0};
    EXPECT_EQ(audio.openStream(&out, &mono, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed), RTAUDIO_NO_ERROR)
        << reports.last();
    audio.closeStream();
    EXPECT_EQ(feed.calls, 0);
}

// A 997 Hz sine played through the pulse plug-in arrives in the sink's monitor as parec records it.
TEST(AlsaDevice, SineReachesTheMonitor)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    const std::string raw = server.dir() + "/monitor.raw", pidFile = server.dir() + "/parec.pid";
    const std::string cmd = "parec --device=zavo_a.monitor --format=s16le --rate=48000 --channels=2 --raw "
                            "--latency-msec=20 > "
                            + raw + " 2>/dev/null & echo $! > " + pidFile;
    ASSERT_EQ(server.run(cmd), 0) << "parec (pulseaudio-utils) is needed";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    Feed feed;
    feed.sine = true;
    RtAudio::StreamParameters out{findDevice(audio, "Default ALSA Device"), 2, 0};
    // Deep buffers: an underrun on a busy machine would break the sine.
    RtAudio::StreamOptions options;
    options.numberOfBuffers = 8;
    unsigned frames = 1024;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed, &options),
              RTAUDIO_NO_ERROR)
        << reports.last();
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return feed.calls > 60; }, 10000));
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    audio.closeStream();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.run("kill $(cat " + pidFile + ")");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::ifstream f(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t n = bytes.size() / 4;
    const int16_t* s = (const int16_t*)bytes.data();
    // The recording may start with silence (a sink still awake) or somewhere in the sine (the
    // monitor delivers nothing while the sink idles): skip to the sine, then find its phase (the
    // sequence repeats every 48000 samples).
    size_t first = 0;
    while (first < n && std::abs(s[2 * first]) < 1000)
        ++first;
    first += 2048;
    ASSERT_LT(first + 20000, n) << "the monitor recorded too little of the sine";
    auto expected = [](size_t k) { return 0.5 * std::sin(2 * M_PI * 997.0 / 48000.0 * (double)(k % 48000)) * 32768.0; };
    size_t phase = 0;
    double best = 1e300;
    for (size_t k = 0; k < 48000; ++k) {
        double err = 0;
        for (size_t j = 0; j < 64 && err < best; ++j)
            err += std::fabs(s[2 * (first + j)] - expected(k + j));
        if (err < best) {
            best = err;
            phase = k;
        }
    }
    int worst = 0;
    for (size_t j = 0; j < 20000; ++j) {
        const double v = expected(phase + j);
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, (int)std::ceil(std::fabs(s[2 * (first + j) + c] - v) - 1e-9));
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(reports.count(RTAUDIO_WARNING), 0) << reports.last();
}

// The file plug-in receives exactly the samples of our buffers.
TEST(AlsaDevice, FilePlugInReceivesOurSamples)
{
    SoundServer& server = SoundServer::instance();
    struct Case {
        RtAudioFormat format;
        bool nonInterleaved;
        unsigned bytes;
    };
    const Case cases[] = {{RTAUDIO_SINT16, false, 2},
                          {RTAUDIO_SINT32, false, 4},
                          {RTAUDIO_SINT24, false, 3}, // packed, as the PCM is set up
                          {RTAUDIO_FLOAT32, false, 4},
                          {RTAUDIO_FLOAT32, true, 4},
                          {RTAUDIO_SINT16, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + (c.nonInterleaved ? " non-interleaved" : ""));
        std::remove(server.fileOutput().c_str());
        server.useFileAsoundrc();
        Reports reports;
        {
            RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
            ASSERT_EQ(audio.getDeviceNames(), std::vector<std::string>{"Default ALSA Device"});
            Feed feed;
            feed.format = c.format;
            feed.nonInterleaved = c.nonInterleaved;
            feed.stopAfter = 8;
            feed.result = 1;
            RtAudio::StreamParameters out{findDevice(audio, "Default ALSA Device"), 2, 0};
            RtAudio::StreamOptions options;
            options.flags = c.nonInterleaved ? RTAUDIO_NONINTERLEAVED : 0;
            unsigned frames = 256;
            ASSERT_EQ(audio.openStream(&out, nullptr, c.format, 48000, &frames, feedCallback, &feed, &options),
                      RTAUDIO_NO_ERROR)
                << reports.last();
            ASSERT_EQ(frames, 256u);
            ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
            ASSERT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
            EXPECT_EQ(feed.calls, 8);
            audio.closeStream();
        }
        server.usePulseAsoundrc();
        std::ifstream f(server.fileOutput(), std::ios::binary);
        std::vector<char> got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // What the callback wrote, as interleaved frames.
        Feed expect;
        expect.format = c.format;
        std::vector<char> want((size_t)8 * 256 * 2 * c.bytes);
        writePattern(expect, want.data(), 8 * 256);
        ASSERT_GE(got.size(), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
        EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 0) << reports.last();
    }
}

TEST(AlsaDevice, CallbackResultsStopAndAbort)
{
    SoundServer::instance().usePulseAsoundrc();
    for (int result : {1, 2}) {
        SCOPED_TRACE(result);
        Reports reports;
        RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
        Feed feed;
        feed.stopAfter = 5;
        feed.result = result;
        RtAudio::StreamParameters out{audio.getDefaultOutputDevice(), 2, 0};
        unsigned frames = 256;
        ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed),
                  RTAUDIO_NO_ERROR);
        ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
        EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
        EXPECT_TRUE(audio.isStreamOpen());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(feed.calls, 5);
        EXPECT_GT(audio.getStreamTime(), 0.0);
        // Stopped streams start again.
        feed.stopAfter = -1;
        ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
        EXPECT_TRUE(waitFor([&] { return feed.calls > 10; }, 10000));
        EXPECT_EQ(audio.abortStream(), RTAUDIO_NO_ERROR);
        EXPECT_EQ(audio.abortStream(), RTAUDIO_WARNING);
        EXPECT_EQ(reports.last(), "RtApiAlsa::abortStream(): the stream is already stopped!");
        EXPECT_EQ(audio.stopStream(), RTAUDIO_WARNING);
        audio.closeStream();
        EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 0) << reports.last();
    }
}

TEST(AlsaDevice, DuplexThroughThePlugIn)
{
    SoundServer::instance().usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    const unsigned def = audio.getDefaultOutputDevice();
    Feed feed;
    feed.format = RTAUDIO_SINT16;
    RtAudio::StreamParameters out{def, 2, 0}, in{def, 1, 0};
    unsigned frames = 512;
    ASSERT_EQ(audio.openStream(&out, &in, RTAUDIO_SINT16, 48000, &frames, feedCallback, &feed), RTAUDIO_NO_ERROR)
        << reports.last();
    EXPECT_EQ(audio.getStreamSampleRate(), 48000u);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return feed.calls > 20; }, 10000));
    EXPECT_EQ(audio.stopStream(), RTAUDIO_NO_ERROR);
    EXPECT_GT(audio.getStreamLatency(), 0);
    audio.closeStream();
    EXPECT_EQ(audio.getStreamSampleRate(), 0u);
}

TEST(AlsaDevice, StopReturnsWithTheSinkSuspended)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    Feed feed;
    RtAudio::StreamParameters out{audio.getDefaultOutputDevice(), 2, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed), RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return feed.calls > 5; }, 10000));
    ASSERT_EQ(server.run("pactl suspend-sink zavo_a 1"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    audio.stopStream();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    EXPECT_FALSE(audio.isStreamRunning());
    audio.closeStream();
    server.run("pactl suspend-sink zavo_a 0");
}

// Runs last: it takes the sinks away from the server.
TEST(AlsaDevice, ZzSinkUnloadedMidStream)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    Feed feed;
    RtAudio::StreamParameters out{audio.getDefaultOutputDevice(), 2, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed), RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return feed.calls > 5; }, 10000));
    // Without another sink to move to, the server ends the stream.
    ASSERT_EQ(server.run("pactl unload-module module-null-sink"), 0);
    EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 1);
    EXPECT_NE(reports.last().find("device gone"), std::string::npos) << reports.last();
    const int calls = feed.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(feed.calls, calls); // the thread is parked
    audio.closeStream();
    EXPECT_FALSE(audio.isStreamOpen());
    // The next test needs the sinks back: a fresh server.
    server.stop();
    ASSERT_TRUE(server.start());
}

// The server dies under a running stream: one report, the stream stops, close ends the thread.
TEST(AlsaDevice, ZzzServerKilledMidStream)
{
    SoundServer& server = SoundServer::instance();
    server.usePulseAsoundrc();
    Reports reports;
    RtAudio audio(RtAudio::LINUX_ALSA, reports.callback());
    Feed feed;
    RtAudio::StreamParameters out{findDevice(audio, "Default ALSA Device"), 2, 0};
    unsigned frames = 256;
    ASSERT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, feedCallback, &feed), RTAUDIO_NO_ERROR);
    ASSERT_EQ(audio.startStream(), RTAUDIO_NO_ERROR);
    EXPECT_TRUE(waitFor([&] { return feed.calls > 5; }, 10000));
    server.stop();
    EXPECT_TRUE(waitFor([&] { return !audio.isStreamRunning(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.count(RTAUDIO_SYSTEM_ERROR), 1) << reports.last();
    audio.closeStream();
    EXPECT_FALSE(audio.isStreamOpen());
    ASSERT_TRUE(server.start());
}
