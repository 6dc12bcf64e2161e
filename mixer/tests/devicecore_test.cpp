// The device API front and base: name tables, back-end choice, argument checks, defaults, time.

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/rtapi_probe.h"

using zavotest::ProbeApi;

namespace {

int silentCallback(void*, void*, unsigned, double, RtAudioStreamStatus, void*) { return 0; }

// No sound server and no ALSA configuration of our own: nothing to find anywhere.
void noServers()
{
    static std::string dir;
    if (dir.empty()) {
        dir = std::filesystem::temp_directory_path().string() + "/zavo-noserver-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        std::ofstream(dir + "/client.conf") << "autospawn = no\n";
    }
    setenv("HOME", dir.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + dir + "/absent").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    snd_config_update_free_global();
}

RtAudio::DeviceInfo device(unsigned id, unsigned out, unsigned in, bool defOut = false)
{
    RtAudio::DeviceInfo d;
    d.ID = id;
    d.name = "dev" + std::to_string(id);
    d.outputChannels = out;
    d.inputChannels = in;
    d.isDefaultOutput = defOut;
    return d;
}

} // namespace

TEST(DeviceCore, NameTables)
{
    EXPECT_EQ(RtAudio::getVersion(), "6.0.1");
    EXPECT_EQ(RtAudio::NUM_APIS, 11);
    const char* shortNames[] = {"unspecified", "core", "alsa",   "jack", "pulse",   "oss",
                                "asio",        "wasapi", "ds",   "dummy", "pipewire"};
    const char* displayNames[] = {"Unknown", "CoreAudio",   "ALSA",  "Jack",     "Pulse",   "OpenSoundSystem",
                                  "ASIO",    "WASAPI",      "DirectSound", "Dummy", "PipeWire"};
    for (int i = 0; i < RtAudio::NUM_APIS; ++i) {
        EXPECT_EQ(RtAudio::getApiName((RtAudio::Api)i), shortNames[i]);
        EXPECT_EQ(RtAudio::getApiDisplayName((RtAudio::Api)i), displayNames[i]);
    }
    EXPECT_EQ(RtAudio::getApiName(RtAudio::NUM_APIS), "");
    EXPECT_EQ(RtAudio::getApiDisplayName(RtAudio::NUM_APIS), "Unknown");
    EXPECT_EQ(RtAudio::getApiDisplayName((RtAudio::Api)-3), "Unknown");

    std::vector<RtAudio::Api> apis{RtAudio::MACOSX_CORE};
    RtAudio::getCompiledApi(apis);
    const std::vector<RtAudio::Api> expected{RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE,
                                             RtAudio::LINUX_PIPEWIRE, RtAudio::RTAUDIO_DUMMY};
    EXPECT_EQ(apis, expected);
    EXPECT_EQ(rtaudio_num_compiled_apis, 5u);
    EXPECT_EQ(rtaudio_compiled_apis[5], RtAudio::UNSPECIFIED);
    EXPECT_EQ(RtAudio::getCompiledApiByName("core"), RtAudio::UNSPECIFIED);
    EXPECT_EQ(RtAudio::getCompiledApiByName("pulse"), RtAudio::LINUX_PULSE);
    EXPECT_EQ(RtAudio::getCompiledApiByName("Pulse"), RtAudio::UNSPECIFIED);
    EXPECT_EQ(RtAudio::getCompiledApiByDisplayName("ALSA"), RtAudio::LINUX_ALSA);
    EXPECT_EQ(RtApi::MAX_SAMPLE_RATES, 14u);
    EXPECT_EQ(RtApi::SAMPLE_RATES[0], 4000u);
    EXPECT_EQ(RtApi::SAMPLE_RATES[13], 192000u);
}

TEST(DeviceCore, WithoutServersTheDummyStaysWithNoDevices)
{
    noServers();
    std::vector<std::pair<RtAudioErrorType, std::string>> reports;
    RtAudio audio(RtAudio::UNSPECIFIED,
                  [&](RtAudioErrorType t, const std::string& text) { reports.emplace_back(t, text); });
    EXPECT_EQ(audio.getCurrentApi(), RtAudio::RTAUDIO_DUMMY);
    EXPECT_EQ(audio.getDeviceCount(), 0u);
    EXPECT_EQ(audio.getDefaultOutputDevice(), 0u);
    unsigned frames = 256;
    RtAudio::StreamParameters out{129, 2, 0};
    EXPECT_EQ(audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, 48000, &frames, silentCallback),
              RTAUDIO_INVALID_PARAMETER);
    EXPECT_FALSE(audio.isStreamOpen());
}

TEST(DeviceCore, UncompiledApiReportsAndFallsBack)
{
    noServers();
    std::vector<std::pair<RtAudioErrorType, std::string>> reports;
    RtAudio audio(RtAudio::LINUX_OSS,
                  [&](RtAudioErrorType t, const std::string& text) { reports.emplace_back(t, text); });
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().first, RTAUDIO_INVALID_USE);
    EXPECT_EQ(reports.front().second, "RtAudio: no compiled support for specified API argument!");
    EXPECT_EQ(audio.getCurrentApi(), RtAudio::RTAUDIO_DUMMY);

    RtAudio direct(RtAudio::RTAUDIO_DUMMY);
    EXPECT_EQ(direct.getCurrentApi(), RtAudio::RTAUDIO_DUMMY);
    EXPECT_EQ(direct.startStream(), RTAUDIO_NO_ERROR);
}

TEST(DeviceCore, OpenChecksInOrder)
{
    RtAudio::StreamParameters out0{129, 0, 0}, in0{129, 0, 0}, out{129, 2, 0}, in{130, 1, 0}, bad{999, 2, 0};
    unsigned frames = 256, zero = 0, huge = 8388608, largest = 8388607;
    struct Case {
        const char* name;
        RtAudio::StreamParameters* o;
        RtAudio::StreamParameters* i;
        RtAudioFormat format;
        unsigned* frames;
        RtAudioCallback cb;
        RtAudioErrorType type;
        const char* text;
    };
    const Case cases[] = {
        {"both zero channels", &out0, &in0, RTAUDIO_FLOAT32, &frames, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: a non-NULL output StreamParameters structure cannot have an nChannels value less than "
         "one."},
        {"input zero channels", &out, &in0, RTAUDIO_FLOAT32, &frames, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: a non-NULL input StreamParameters structure cannot have an nChannels value less than "
         "one."},
        {"none", nullptr, nullptr, RTAUDIO_FLOAT32, &frames, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: input and output StreamParameters structures are both NULL!"},
        {"format 0x40", &out, nullptr, 0x40, &frames, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: 'format' parameter value is undefined."},
        {"no callback", &out, nullptr, RTAUDIO_FLOAT32, &frames, nullptr, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: 'callback' parameter is NULL."},
        {"no frames", &out, nullptr, RTAUDIO_FLOAT32, nullptr, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: 'bufferFrames' parameter is NULL or absurdly large."},
        {"8388608 frames", &out, nullptr, RTAUDIO_FLOAT32, &huge, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: 'bufferFrames' parameter is NULL or absurdly large."},
        {"unknown output", &bad, &in, RTAUDIO_FLOAT32, &frames, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: output device ID is invalid."},
        {"unknown input", &out, &bad, RTAUDIO_FLOAT32, &frames, silentCallback, RTAUDIO_INVALID_PARAMETER,
         "RtApi::openStream: input device ID is invalid."},
        {"0 frames", &out, nullptr, RTAUDIO_FLOAT32, &zero, silentCallback, RTAUDIO_NO_ERROR, ""},
        {"8388607 frames", &out, &in, RTAUDIO_FLOAT32, &largest, silentCallback, RTAUDIO_NO_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeApi api;
        api.devices = {device(129, 2, 0), device(130, 0, 2)};
        EXPECT_EQ(api.openStream(c.o, c.i, c.format, 48000, c.frames, c.cb, nullptr, nullptr), c.type);
        if (c.type == RTAUDIO_NO_ERROR) {
            EXPECT_TRUE(api.reports.empty());
            EXPECT_TRUE(api.isStreamOpen());
            EXPECT_EQ(api.stream().state, RtApi::STREAM_STOPPED);
        } else {
            EXPECT_EQ(api.lastText(), c.text);
            EXPECT_FALSE(api.isStreamOpen());
            EXPECT_EQ(api.opens, 0);
        }
    }
    // The undefined format is first a warning of the size lookup.
    ProbeApi api;
    api.devices = {device(129, 2, 0)};
    api.openStream(&out, nullptr, 0x40, 48000, &frames, silentCallback, nullptr, nullptr);
    ASSERT_EQ(api.reports.size(), 2u);
    EXPECT_EQ(api.reports[0].first, RTAUDIO_WARNING);
    EXPECT_EQ(api.reports[0].second, "RtApi::formatBytes: undefined format.");
}

TEST(DeviceCore, OpenOnOpenStreamKeepsTheRecordAndBackEndFailureIsSystemError)
{
    ProbeApi api;
    api.devices = {device(129, 2, 2)};
    RtAudio::StreamParameters out{129, 2, 0};
    RtAudio::StreamOptions options;
    unsigned frames = 512;
    ASSERT_EQ(api.openStream(&out, nullptr, RTAUDIO_SINT16, 44100, &frames, silentCallback, nullptr, &options),
              RTAUDIO_NO_ERROR);
    EXPECT_EQ(options.numberOfBuffers, 3u);
    EXPECT_EQ(api.getStreamSampleRate(), 44100u);
    EXPECT_EQ(api.openStream(&out, nullptr, RTAUDIO_SINT16, 8000, &frames, silentCallback, nullptr, nullptr),
              RTAUDIO_INVALID_USE);
    EXPECT_EQ(api.lastText(), "RtApi::openStream: a stream is already open!");
    EXPECT_EQ(api.getStreamSampleRate(), 44100u);
    api.closeStream();
    EXPECT_EQ(api.getStreamSampleRate(), 0u);

    api.openResult = false;
    EXPECT_EQ(api.openStream(&out, nullptr, RTAUDIO_SINT16, 44100, &frames, silentCallback, nullptr, nullptr),
              RTAUDIO_SYSTEM_ERROR);
    EXPECT_EQ(api.lastText(), "probe refused");
    EXPECT_FALSE(api.isStreamOpen());
}

TEST(DeviceCore, DefaultsInfoTimeAndLatency)
{
    ProbeApi api;
    api.devices = {device(129, 0, 2), device(130, 2, 0), device(131, 2, 2)};
    EXPECT_EQ(api.getDefaultOutputDevice(), 130u);
    EXPECT_TRUE(api.list()[1].isDefaultOutput);
    EXPECT_EQ(api.getDefaultOutputDevice(), 130u);
    EXPECT_EQ(api.getDefaultInputDevice(), 129u);
    EXPECT_EQ(api.probes, 1);

    EXPECT_EQ(api.getDeviceInfo(131).name, "dev131");
    const RtAudio::DeviceInfo none = api.getDeviceInfo(7);
    EXPECT_EQ(none.ID, 0u);
    EXPECT_TRUE(none.name.empty());
    EXPECT_EQ(api.reports.back().first, RTAUDIO_INVALID_PARAMETER);
    EXPECT_EQ(api.lastText(), "RtApi::getDeviceInfo: deviceId argument not found.");
    EXPECT_EQ(api.getDeviceIds(), (std::vector<unsigned>{129, 130, 131}));

    EXPECT_EQ(api.getStreamLatency(), 0);
    EXPECT_EQ(api.getStreamSampleRate(), 0u);
    api.setStreamTime(2.5);
    api.setStreamTime(-1.0);
    api.setStreamTime(std::nan(""));
    EXPECT_EQ(api.getStreamTime(), 2.5);
    api.stream().mode = RtApi::DUPLEX;
    api.stream().latency[0] = 100;
    api.stream().latency[1] = 30;
    EXPECT_EQ(api.getStreamLatency(), 130);
    api.stream().mode = RtApi::INPUT;
    EXPECT_EQ(api.getStreamLatency(), 30);

    ProbeApi empty;
    empty.devices = {device(129, 0, 0)};
    EXPECT_EQ(empty.getDefaultOutputDevice(), 0u);
}

TEST(DeviceCore, ClearedStreamRecord)
{
    ProbeApi api;
    const auto& s = api.stream();
    EXPECT_EQ(s.mode, RtApi::UNINITIALIZED);
    EXPECT_EQ(s.state, RtApi::STREAM_CLOSED);
    EXPECT_EQ(s.deviceId[0], 11111u);
    EXPECT_EQ(s.deviceId[1], 11111u);
    EXPECT_TRUE(s.userInterleaved);
    EXPECT_TRUE(s.deviceInterleaved[0]);
    EXPECT_EQ(s.apiHandle, nullptr);
    EXPECT_FALSE(s.callbackInfo.isRunning);
}
