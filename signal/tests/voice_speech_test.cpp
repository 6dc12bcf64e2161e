// WebRTC echo canceller and gain control wrappers, and the NOISESUP, MCAEC, AGC and CONF effects.
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_voice.h"

#include "vexo/vexo_noise.h"

#include "support/fx_environment.h"
#include "support/log_capture.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

// espeak-ng speech at 16000 Hz (floats), the given gain applied.
std::vector<float> speech(const sigtest::ToolDir& dir, const std::string& name, const std::string& text,
                          const std::string& voice = "en") {
    EXPECT_TRUE(dir.run("espeak-ng -v " + voice + " -g 20 -w " + dir.path(name + ".wav") + " \"" + text + "\""));
    EXPECT_TRUE(dir.run("sox -D " + dir.path(name + ".wav") + " -r 16000 -c 1 -b 16 -e signed-integer -t raw " +
                        dir.path(name + ".raw")));
    std::vector<float> out;
    for (int16_t s : dir.readS16(name + ".raw"))
        out.push_back(float(s) / 32768.0f);
    return out;
}

double power(const std::vector<float>& v, size_t from, size_t to, size_t stride = 1, size_t offset = 0) {
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < to; ++i, ++n)
        s += double(v[i * stride + offset]) * v[i * stride + offset];
    return n ? s / double(n) : 0.0;
}

struct Instance {
    const _AUDIOEFFECTFILTER* d;
    void* h;
    Instance(const _AUDIOEFFECTFILTER& desc, int rate, int channels, const char* params = "")
        : d(&desc), h(nullptr) {
        const _AUDIOFORMAT f = fxtest::format(rate, channels);
        h = desc.Create(&desc, &f, params);
    }
    ~Instance() {
        if (h) d->Destroy(h);
    }
    // One Process call; answers its result, counts through the references.
    int run(const float* in, int64_t& inFrames, float* out, int64_t& outFrames, bool last = false) {
        return d->Process(h, in, &inFrames, out, &outFrames, last);
    }
};

// ---- WebRTC wrappers ---------------------------------------------------------------------------------

TEST(WebRtcWrappers, RefuseRatesOtherThan8And16kHz) {
    for (int rate : {44100, 32000, 48000, 11025}) {
        EXPECT_EQ(AUDIOAEC_CreateChannelEx(rate, 0), nullptr) << rate;
        EXPECT_EQ(AUDIOAGC_Create(0, 255, rate), nullptr) << rate;
    }
    for (int rate : {8000, 16000}) {
        _AUDIOAEC* aec = AUDIOAEC_CreateChannelEx(rate, 1);
        ASSERT_NE(aec, nullptr);
        EXPECT_EQ(AUDIOAEC_FrameSize(aec), rate / 100);
        AUDIOAEC_Destroy(&aec);
        EXPECT_EQ(aec, nullptr);
        _AUDIOAGC* agc = AUDIOAGC_Create(0, 255, rate);
        ASSERT_NE(agc, nullptr);
        EXPECT_EQ(AUDIOAGC_Destroy(agc), 0);
    }
    EXPECT_EQ(AUDIOAEC_FrameSize(nullptr), -1);
    EXPECT_EQ(AUDIOAGC_Destroy(nullptr), -1);
    int16_t frame[160] = {};
    int level = 0;
    EXPECT_EQ(AUDIOAGC_Process16(nullptr, 160, frame, frame, 50, &level, nullptr), -1);
    EXPECT_EQ(AUDIOAEC_ProcessFrame(nullptr, nullptr, nullptr, nullptr), 0);
    // A near-end count other than the frame size is refused (WebRTC works on whole frames).
    _AUDIOAEC* aec = AUDIOAEC_CreateChannelEx(16000, 0);
    ASSERT_NE(aec, nullptr);
    std::vector<float> in(160, 0.0f), out(160);
    EXPECT_EQ(AUDIOAEC_Process(aec, in.data(), out.data(), 80), 0);
    EXPECT_EQ(AUDIOAEC_Process16(aec, frame, frame, 100), 0);
    AUDIOAEC_Destroy(&aec);
}

TEST(WebRtcWrappers, DelayMetricsNeedDelayLogging) {
    _AUDIOAEC* plain = AUDIOAEC_CreateChannelEx(16000, 0);
    ASSERT_NE(plain, nullptr);
    int median = -7, deviation = -7;
    LogCapture log;
    EXPECT_EQ(AUDIOAEC_GetDelayMetrics(plain, &median, &deviation), 0);
    EXPECT_TRUE(log.lines().empty());
    AUDIOAEC_Destroy(&plain);
    _AUDIOAEC* logging = AUDIOAEC_CreateChannelEx(16000, 1);
    ASSERT_NE(logging, nullptr);
    std::vector<float> far(160), near(160), out(160);
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.0f, 0.1f);
    for (int k = 0; k < 300; ++k) {
        for (int i = 0; i < 160; ++i)
            far[size_t(i)] = g(rng), near[size_t(i)] = 0.5f * far[size_t(i)];
        ASSERT_EQ(AUDIOAEC_ProcessFrame(logging, far.data(), near.data(), out.data()), 1);
    }
    EXPECT_EQ(AUDIOAEC_GetDelayMetrics(logging, &median, &deviation), 1);
    AUDIOAEC_Destroy(&logging);
}

TEST(WebRtcWrappers, SixteenBitOutputIsLimited) {
    _AUDIOAEC* aec = AUDIOAEC_CreateChannelEx(8000, 0);
    ASSERT_NE(aec, nullptr);
    std::vector<int16_t> far(80, 0), near(80), out(80);
    bool high = false, low = false;
    for (int k = 0; k < 50; ++k) {
        for (int i = 0; i < 80; ++i)
            near[size_t(i)] = (i / 4) % 2 ? int16_t(32767) : int16_t(-32768);
        ASSERT_EQ(AUDIOAEC_ProcessFrame16(aec, far.data(), near.data(), out.data()), 1);
        for (int16_t v : out)
            high |= v == 32767, low |= v == -32768;
    }
    // Full-scale input comes back within the 16-bit range, touching both limits.
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
    AUDIOAEC_Destroy(&aec);
}

TEST(WebRtcWrappers, EchoOfTheFarEndIsRemoved) {
    sigtest::ToolDir dir("voice");
    const std::vector<float> talk =
        speech(dir, "far", "The quick brown fox jumps over the lazy dog. Then the dog wakes up and runs away fast.");
    ASSERT_GT(talk.size(), 16000u * 3);
    _AUDIOAEC* aec = AUDIOAEC_CreateChannelEx(16000, 0);
    ASSERT_NE(aec, nullptr);
    const size_t frames = talk.size() / 160, delay = 320; // 20 ms
    std::vector<float> near(talk.size(), 0.0f), out(talk.size(), 0.0f);
    for (size_t i = delay; i < talk.size(); ++i)
        near[i] = 0.5f * talk[i - delay];
    for (size_t f = 0; f < frames; ++f)
        ASSERT_EQ(AUDIOAEC_ProcessFrame(aec, talk.data() + f * 160, near.data() + f * 160, out.data() + f * 160), 1);
    AUDIOAEC_Destroy(&aec);
    const size_t from = frames * 160 / 2, to = frames * 160;
    const double erle = 10 * std::log10(power(near, from, to) / std::max(power(out, from, to), 1e-20));
    EXPECT_GT(erle, 10.0) << erle;
}

TEST(WebRtcWrappers, GainControlLiftsQuietSpeech) {
    sigtest::ToolDir dir("voice");
    std::vector<float> one = speech(dir, "q", "Speak softly and carry a big stick, you will go far.");
    std::vector<float> talk;
    while (talk.size() < 16000u * 12)
        talk.insert(talk.end(), one.begin(), one.end());
    // Scale to -40 dBFS (RMS).
    const double rms = std::sqrt(power(talk, 0, talk.size()));
    for (float& v : talk)
        v = float(v * 0.01 / rms);
    _AUDIOAGC* agc = AUDIOAGC_Create(0, 255, 16000);
    ASSERT_NE(agc, nullptr);
    int level = 128, firstLevel = level;
    bool moved = false;
    std::vector<float> out(talk.size());
    std::vector<int16_t> frame(160);
    for (size_t f = 0; f + 160 <= talk.size(); f += 160) {
        const double gain = double(level) / firstLevel; // a simulated analog stage
        for (size_t i = 0; i < 160; ++i)
            frame[i] = int16_t(std::clamp(talk[f + i] * gain * 32768.0, -32768.0, 32767.0));
        int next = 0;
        ASSERT_EQ(AUDIOAGC_Process16(agc, 160, frame.data(), frame.data(), level, &next, nullptr), 0);
        moved |= next != level;
        level = next;
        for (size_t i = 0; i < 160; ++i)
            out[f + i] = float(frame[i]) / 32768.0f;
    }
    AUDIOAGC_Destroy(agc);
    EXPECT_TRUE(moved);
    const size_t from = talk.size() * 2 / 3, to = talk.size() / 160 * 160;
    const double lift = 10 * std::log10(power(out, from, to) / power(talk, from, to));
    EXPECT_GE(lift, 6.0) << lift;
}

// ---- NOISESUP --------------------------------------------------------------------------------------

TEST(NoiseSupEffect, RefusesOtherRatesWithItsMessage) {
    LogCapture log;
    Instance fx(NoiseSupEffect, 44100, 1);
    EXPECT_EQ(fx.h, nullptr);
    bool found = false;
    for (const std::string& line : log.lines())
        found |= line.find("(AUDIOFXNOISESUP)_Create: Invalid sample rate!") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(NoiseSupEffect, EqualsTheSuppressorRunDirectly) {
    const int rate = 16000, channels = 2, frames = 16000 + 100;
    std::mt19937 rng(9);
    std::normal_distribution<float> hiss(0.0f, 0.02f);
    std::vector<float> in(size_t(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            in[size_t(i * channels + c)] = 0.3f * std::sin(0.05f * float(i) * float(c + 1)) + hiss(rng);
    Instance fx(NoiseSupEffect, rate, channels, "intensity=1");
    ASSERT_NE(fx.h, nullptr);
    std::vector<float> out(in.size(), 9.0f);
    int64_t done = 0;
    while (done < frames) {
        int64_t n = std::min<int64_t>(320, frames - done), room = 320;
        ASSERT_EQ(fx.run(in.data() + done * channels, n, out.data() + done * channels, room, done + 320 >= frames), 1);
        ASSERT_EQ(n, room);
        ASSERT_GT(n, 0);
        done += n;
    }
    for (int c = 0; c < channels; ++c) {
        _VEXO_NOISESUP* ns = VEXO_CreateNoiseSupEx(rate, 1);
        ASSERT_NE(ns, nullptr);
        const int f = VEXO_NoiseSupBufferSize(ns);
        std::vector<float> frame(static_cast<size_t>(f));
        for (int at = 0; at < frames; at += f) {
            for (int i = 0; i < f; ++i)
                frame[size_t(i)] = at + i < frames ? in[size_t((at + i) * channels + c)] : 0.0f;
            VEXO_DoNoiseSup(ns, frame.data(), frame.data());
            for (int i = 0; i < f && at + i < frames; ++i)
                ASSERT_EQ(out[size_t((at + i) * channels + c)], frame[size_t(i)]) << "frame " << at + i;
        }
        VEXO_DestroyNoiseSup(ns);
    }
}

// ---- MCAEC and AGC -----------------------------------------------------------------------------------

TEST(FramedEffects, HoldPartialFramesAndProcessWholeBlocksInOneCall) {
    for (const _AUDIOEFFECTFILTER* d : {&MultiChannelAECEffect, &AGCEffect}) {
        Instance fx(*d, 16000, 2);
        ASSERT_NE(fx.h, nullptr) << d->className;
        const std::vector<float> in(2 * 400, 0.01f);
        std::vector<float> out(2 * 400);
        int64_t n = 160, room = 160;
        ASSERT_EQ(fx.run(in.data(), n, out.data(), room), 1);
        EXPECT_EQ(n, 160);
        EXPECT_EQ(room, 160) << d->className;
        n = 100, room = 100;
        ASSERT_EQ(fx.run(in.data(), n, out.data(), room), 1);
        EXPECT_EQ(n, 100);
        EXPECT_EQ(room, 0) << d->className;
        n = 60, room = 200;
        ASSERT_EQ(fx.run(in.data(), n, out.data(), room), 1);
        EXPECT_EQ(n, 60);
        EXPECT_EQ(room, 160) << d->className;
        n = 100, room = 50; // less room than input
        EXPECT_EQ(fx.run(in.data(), n, out.data(), room), 0);
    }
}

TEST(FramedEffects, RefuseMoreThan32ChannelsAndOtherRates) {
    for (const _AUDIOEFFECTFILTER* d : {&MultiChannelAECEffect, &AGCEffect, &ConferenceEffect, &NoiseSupEffect}) {
        _AUDIOFORMAT f{};
        f.sampleRate = 16000;
        f.numChannels = 33;
        f.bitsPerSample = 16;
        EXPECT_EQ(d->Create(d, &f, ""), nullptr) << d->className;
        EXPECT_EQ(d->Create(d, nullptr, ""), nullptr) << d->className;
    }
    for (const _AUDIOEFFECTFILTER* d : {&MultiChannelAECEffect, &AGCEffect}) {
        Instance fx(*d, 44100, 2);
        EXPECT_EQ(fx.h, nullptr) << d->className;
    }
    // Gain control levels outside 0 .. max_gain are refused rather than failing every frame.
    for (const char* params : {"ref_gain=300", "max_gain=0", "ref_gain=-5"}) {
        Instance fx(AGCEffect, 16000, 1, params);
        EXPECT_EQ(fx.h, nullptr) << params;
    }
}

TEST(MultiChannelAec, CutsLeakageBetweenTwoTalkers) {
    sigtest::ToolDir dir("voice");
    const std::vector<float> a =
        speech(dir, "a", "Good morning everyone, thank you for joining the meeting today. Let us begin.", "en");
    const std::vector<float> b =
        speech(dir, "b", "Thanks. I have three points about the budget, the plan and the people.", "en+f3");
    // A talks, then B: each microphone hears its talker and the other one 30 ms later at -12 dB.
    const size_t na = a.size(), total = na + b.size(), lag = 480;
    const float G = 0.25f;
    std::vector<float> src0(total, 0.0f), src1(total, 0.0f);
    std::copy(a.begin(), a.end(), src0.begin());
    std::copy(b.begin(), b.end(), src1.begin() + long(na));
    std::vector<float> in(total * 2, 0.0f);
    for (size_t i = 0; i < total; ++i) {
        const float leak1 = i >= lag ? G * src1[i - lag] : 0.0f, leak0 = i >= lag ? G * src0[i - lag] : 0.0f;
        in[2 * i] = src0[i] + leak1;
        in[2 * i + 1] = src1[i] + leak0;
    }
    Instance fx(MultiChannelAECEffect, 16000, 2);
    ASSERT_NE(fx.h, nullptr);
    std::vector<float> out(in.size(), 0.0f);
    int64_t n = int64_t(total), room = int64_t(total);
    ASSERT_EQ(fx.run(in.data(), n, out.data(), room, true), 1);
    ASSERT_EQ(room, int64_t(total));
    // Channel 1 while only A talks (last third of the turn): leakage before and after.
    const size_t from = na * 2 / 3, to = na;
    const double cut = 10 * std::log10(power(in, from, to, 2, 1) / std::max(power(out, from, to, 2, 1), 1e-20));
    EXPECT_GE(cut, 10.0);
    std::printf("leakage cut by %.1f dB\n", cut);
}

// ---- CONF --------------------------------------------------------------------------------------------

TEST(ConferenceEffect, LoudestChannelTakesOverAfterTheHoldTime) {
    const int rate = 8000, block = 160, blocks = 50;
    Instance fx(ConferenceEffect, rate, 2);
    ASSERT_NE(fx.h, nullptr);
    std::vector<float> in(size_t(block * blocks * 2)), out(in.size());
    for (int i = 0; i < block * blocks; ++i) {
        in[size_t(2 * i)] = 0.3f * std::sin(0.1f * float(i));
        in[size_t(2 * i + 1)] = (i >= block * 10 ? 0.8f : 0.05f) * std::sin(0.07f * float(i));
    }
    int64_t n = int64_t(block * blocks), room = n;
    ASSERT_EQ(fx.run(in.data(), n, out.data(), room), 1);
    EXPECT_EQ(room, n);
    for (int k = 0; k < blocks; ++k) {
        const int active = k < 30 ? 0 : 1;
        for (int i = k * block; i < (k + 1) * block; ++i) {
            ASSERT_EQ(out[size_t(2 * i + active)], in[size_t(2 * i + active)]) << "block " << k;
            const float noise = out[size_t(2 * i + 1 - active)];
            ASSERT_GE(noise, 0.0f);
            ASSERT_LE(noise, 0.0003f);
        }
    }
}

TEST(ConferenceEffect, SilenceKeepsChannelZeroAndLeavesRandUntouched) {
    std::srand(1);
    std::vector<int> before;
    for (int i = 0; i < 8; ++i)
        before.push_back(std::rand());
    std::srand(1);
    Instance fx(ConferenceEffect, 16000, 3);
    ASSERT_NE(fx.h, nullptr);
    std::vector<float> in(3 * 4000, 0.0f), out(in.size(), 1.0f);
    int64_t n = 4000, room = 4000;
    ASSERT_EQ(fx.run(in.data(), n, out.data(), room), 1);
    bool someNoise = false;
    for (int i = 0; i < 4000; ++i) {
        ASSERT_EQ(out[size_t(3 * i)], 0.0f);
        for (int c = 1; c < 3; ++c) {
            ASSERT_GE(out[size_t(3 * i + c)], 0.0f);
            ASSERT_LE(out[size_t(3 * i + c)], 0.0003f);
            someNoise |= out[size_t(3 * i + c)] > 0;
        }
    }
    EXPECT_TRUE(someNoise);
    std::vector<int> after;
    for (int i = 0; i < 8; ++i)
        after.push_back(std::rand());
    EXPECT_EQ(before, after);
    n = 10, room = 5;
    EXPECT_EQ(fx.run(in.data(), n, out.data(), room), 0);
    EXPECT_EQ(ConferenceEffect.Process(nullptr, in.data(), &n, out.data(), &room, false), 0);
}

} // namespace
