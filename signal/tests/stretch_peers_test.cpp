// The time stretch effects and the tempo detector against the tools of their engines' own projects
// (soundstretch, rubberband) and a click track made by sox. A missing tool fails the test.
#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_stretch.h"

#include "support/fx_environment.h"
#include "support/stretch_signals.h"
#include "support/wav16.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using stretchtest::frequency;
using stretchtest::tones;

std::string scratch(const std::string& name) {
    return testing::TempDir() + "zavo_stretch_" + std::to_string(getpid()) + "_" + name;
}

bool haveTool(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0;
}

// Standard output and error of a command, with its exit status.
std::string runTool(const std::string& command, int& status) {
    std::string text;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return text;
    }
    char line[512];
    while (std::fgets(line, sizeof line, p))
        text += line;
    status = pclose(p);
    return text;
}

std::vector<int16_t> toPcm16(const std::vector<float>& x) {
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = int16_t(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f)); // as soundstretch writes
    return out;
}

std::vector<float> toFloat(const std::vector<int16_t>& x) {
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = float(x[i]) / 32768.0f;
    return out;
}

// The whole signal through a one-effect path, synchronously.
std::vector<float> stretch(const char* chain, const std::vector<float>& in, int rate, int channels) {
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, rate, channels, 16);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&format, false, "%s", chain);
    EXPECT_NE(path, nullptr);
    std::vector<float> out, room(size_t(65536 * channels));
    if (!path) return out;
    const int64_t frames = int64_t(in.size()) / channels;
    for (int64_t pos = 0; pos < frames;) {
        int64_t n = std::min<int64_t>(8192, frames - pos), got = 65536;
        EXPECT_EQ(AUDIOFX_ProcessSamples(path, in.data() + pos * channels, &n, room.data(), &got, false), 1);
        out.insert(out.end(), room.begin(), room.begin() + got * channels);
        pos += n;
    }
    for (;;) {
        int64_t none = 0, got = 65536;
        EXPECT_EQ(AUDIOFX_ProcessSamples(path, nullptr, &none, room.data(), &got, true), 1);
        if (got == 0) break;
        out.insert(out.end(), room.begin(), room.begin() + got * channels);
    }
    AUDIOFX_DestroyPath(path);
    return out;
}

// A music-like test signal: two tones with a slow swell, and a click now and then.
std::vector<int16_t> testSignal(int rate, int seconds) {
    std::vector<float> x = tones(int64_t(rate) * seconds, rate, {330.0, 495.0}, 0.3);
    for (size_t f = 0; f < x.size() / 2; ++f) {
        const float swell = float(0.6 + 0.4 * std::sin(2.0 * M_PI * 0.7 * double(f) / rate));
        x[2 * f] *= swell;
        x[2 * f + 1] *= swell;
        if (f % size_t(rate / 3) < 40) x[2 * f] += 0.2f;
    }
    return toPcm16(x);
}

TEST(StretchPeers, StretchMatchesSoundstretch) {
    ASSERT_TRUE(haveTool("soundstretch")) << "soundstretch (Debian package soundstretch) is missing";
    const int rate = 44100;
    const wav16::Wave in{rate, 2, testSignal(rate, 4)};
    const std::string inPath = scratch("st_in.wav"), outPath = scratch("st_out.wav");
    ASSERT_TRUE(wav16::write(inPath, in));
    int status = 0;
    const std::string log = runTool("soundstretch " + inPath + " " + outPath + " -tempo=100", status);
    ASSERT_EQ(status, 0) << log;
    wav16::Wave peer;
    ASSERT_TRUE(wav16::read(outPath, peer));
    ASSERT_EQ(peer.channels, 2);

    const std::vector<int16_t> ours = toPcm16(stretch("STRETCH[tempoChange=100]", toFloat(in.samples), rate, 2));
    const int64_t ourFrames = int64_t(ours.size()) / 2, peerFrames = int64_t(peer.samples.size()) / 2;
    EXPECT_NEAR(double(ourFrames), double(peerFrames), 1.0);
    int worst = 0;
    const int64_t common = std::min(ourFrames, peerFrames) * 2;
    for (int64_t i = 0; i < common; ++i)
        worst = std::max(worst, std::abs(int(ours[size_t(i)]) - int(peer.samples[size_t(i)])));
    EXPECT_LE(worst, 2);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
}

TEST(StretchPeers, SignalsmithStretchMatchesRubberbandDuration) {
    ASSERT_TRUE(haveTool("rubberband")) << "rubberband (Debian package rubberband-cli) is missing";
    const int rate = 44100;
    const std::vector<float> tone = tones(int64_t(rate) * 6, rate, {440.0, 440.0}, 0.4);
    const wav16::Wave in{rate, 2, toPcm16(tone)};
    const std::string inPath = scratch("rb_in.wav"), outPath = scratch("rb_out.wav");
    ASSERT_TRUE(wav16::write(inPath, in));
    int status = 0;
    const std::string log = runTool("rubberband -3 -T 2 " + inPath + " " + outPath, status);
    ASSERT_EQ(status, 0) << log;
    wav16::Wave peer;
    ASSERT_TRUE(wav16::read(outPath, peer));
    const int64_t peerFrames = int64_t(peer.samples.size()) / 2;

    const std::vector<float> ours = stretch("SSTRETCH[tempo=2]", toFloat(in.samples), rate, 2);
    const int64_t frames = int64_t(ours.size()) / 2;
    EXPECT_NEAR(double(frames), double(peerFrames), 8192.0);
    EXPECT_NEAR(frequency(ours, 2, 0, rate, frames / 4, frames * 3 / 4), 440.0, 2.0);
    EXPECT_NEAR(frequency(ours, 2, 1, rate, frames / 4, frames * 3 / 4), 440.0, 2.0);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
}

TEST(TempoDetector, ClickTrackAt120Bpm) {
    ASSERT_TRUE(haveTool("sox")) << "sox is missing";
    ASSERT_TRUE(haveTool("soundstretch")) << "soundstretch (Debian package soundstretch) is missing";
    const std::string path = scratch("click.wav");
    int status = 0;
    std::string log = runTool("sox -n -r 44100 -c 1 -b 16 " + path +
                                  " synth 0.02 sine 1000 pad 0 0.48 repeat 39",
                              status);
    ASSERT_EQ(status, 0) << log;
    wav16::Wave click;
    ASSERT_TRUE(wav16::read(path, click));
    ASSERT_EQ(click.channels, 1);

    _AUDIOBPMDETECT* d = AUDIOBPMDETECT_Create(click.rate);
    ASSERT_NE(d, nullptr);
    const std::vector<float> x = toFloat(click.samples);
    int64_t total = 0;
    for (size_t pos = 0; pos < x.size(); pos += 4096) {
        const int n = int(std::min<size_t>(4096, x.size() - pos));
        total = AUDIOBPMDETECT_PutSamples(d, x.data() + pos, n);
    }
    EXPECT_EQ(total, int64_t(x.size()));
    const float bpm = AUDIOBPMDETECT_GetBpm(d);
    EXPECT_NEAR(bpm, 120.0, 1.0);

    log = runTool("soundstretch " + path + " -bpm", status);
    ASSERT_EQ(status, 0) << log;
    const size_t at = log.find("Detected BPM rate ");
    ASSERT_NE(at, std::string::npos) << log;
    const double peer = std::atof(log.c_str() + at + 18);
    EXPECT_NEAR(bpm, peer, 0.5);

    const int beats = AUDIOBPMDETECT_GetNumBeats(d);
    EXPECT_GT(beats, 0);
    if (beats > 2) {
        std::vector<float> positions(static_cast<size_t>(beats)), strengths(static_cast<size_t>(beats));
        EXPECT_EQ(AUDIOBPMDETECT_GetBeats(d, positions.data(), strengths.data(), beats), beats);
        EXPECT_GE(positions[1], positions[0]);
    }
    AUDIOBPMDETECT_Destroy(&d);
    EXPECT_EQ(d, nullptr);
    std::remove(path.c_str());
}

} // namespace
