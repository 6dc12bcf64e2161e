// Voice activity detectors: the start and energy gates, frame gathering at any rate, the analysis
// tables against their closed forms, and the decisions against bcg729's encoder on speech.
#include "zavosignal/audio_denoise.h"

#include "support/tool_files.h"

extern "C" {
#include <bcg729/encoder.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Vad {
    _AUDIOVAD* v;
    explicit Vad(_AUDIOVAD* p) : v(p) {}
    ~Vad() { AUDIO_VAD_Destroy(&v); }
    Vad(const Vad&) = delete;
    Vad& operator=(const Vad&) = delete;
};

struct G729 {
    _G729VAD* v;
    explicit G729(float threshold) : v(G729VAD_Init(threshold)) {}
    ~G729() { G729VAD_Destroy(&v); }
    G729(const G729&) = delete;
    G729& operator=(const G729&) = delete;
};

std::vector<float> gaussian(size_t n, unsigned seed, double sigma) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, sigma);
    std::vector<float> v(n);
    for (float& x : v)
        x = float(d(rng));
    return v;
}

TEST(G729Vad, TablesEqualTheirClosedForms) {
    int n = 0;
    const float* w = G729VAD_Table(0, &n);
    ASSERT_EQ(n, 240);
    for (int i = 0; i < 240; ++i) {
        const double want = i < 200 ? 0.54 - 0.46 * std::cos(2 * M_PI * i / 399.0) : std::cos(2 * M_PI * (i - 200) / 159.0);
        ASSERT_NEAR(w[i], want, 1e-6) << i;
    }
    const float* lag = G729VAD_Table(1, &n);
    ASSERT_EQ(n, 12);
    for (int k = 1; k <= 12; ++k) {
        const double x = 2 * M_PI * 60.0 * k / 8000.0;
        ASSERT_NEAR(lag[k - 1], std::exp(-0.5 * x * x) / 1.0001, 1e-6) << k;
    }
    const float* grid = G729VAD_Table(2, &n);
    ASSERT_EQ(n, 61);
    EXPECT_NEAR(grid[0], 0.9997559, 1e-7);
    EXPECT_NEAR(grid[60], -0.9997559, 1e-7);
    for (int i = 1; i < 60; ++i)
        ASSERT_NEAR(grid[i], std::cos(M_PI * i / 60.0), 1e-6) << i;
    EXPECT_EQ(G729VAD_Table(3, &n), nullptr);
}

TEST(G729Vad, QuietInputKeepsTheStartState) {
    G729 vad(45.0f);
    std::vector<float> silence(80, 0.0f);
    const std::vector<float> quiet = gaussian(80 * 50, 1, 20.0); // about 26 dB
    float energy = -5.0f;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(G729VAD_ProcessF(vad.v, silence.data(), &energy), 0);
        EXPECT_EQ(energy, 0.0f);
    }
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(G729VAD_ProcessF(vad.v, quiet.data() + 80 * i, &energy), 0);
        EXPECT_LE(energy, 30.0f);
    }
    EXPECT_EQ(G729VAD_FrameCount(vad.v), 0);
    const std::vector<float> loud = gaussian(80, 2, 300.0);
    G729VAD_ProcessF(vad.v, loud.data(), &energy);
    EXPECT_EQ(G729VAD_FrameCount(vad.v), 1);
    EXPECT_EQ(G729VAD_Process(vad.v, nullptr, nullptr), -1);
    EXPECT_EQ(G729VAD_Process(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(G729VAD_FrameCount(nullptr), -1);
}

// Frames of a loud voice-like burst followed by a quiet tail: the energy gate lets the tail stay
// voice only after 64 counted frames.
TEST(G729Vad, EnergyGateBeforeAndAfter64Frames) {
    struct Case {
        int loudFrames;
        bool tailMayStayVoice;
    };
    for (const Case c : {Case{20, false}, Case{100, true}}) {
        SCOPED_TRACE(c.loudFrames);
        G729 gated(45.0f), open(0.0f);
        std::vector<float> x;
        std::mt19937 rng(3);
        std::normal_distribution<double> d(0.0, 1.0);
        // Loud varying tone bursts, then a quiet (about 40 dB) buzz.
        for (int f = 0; f < c.loudFrames + 40; ++f)
            for (int i = 0; i < 80; ++i) {
                const double t = (f * 80 + i) / 8000.0;
                const double level = f < c.loudFrames ? 3000.0 * (1.0 + 0.5 * std::sin(f * 0.7)) : 100.0;
                x.push_back(float(level * (std::sin(2 * M_PI * (200 + 13 * (f % 7)) * t) + 0.3 * d(rng))));
            }
        int tailVoiceGated = 0;
        for (int f = 0; f < c.loudFrames + 40; ++f) {
            float energy = 0;
            const int a = G729VAD_ProcessF(gated.v, x.data() + 80 * f, &energy);
            const int b = G729VAD_ProcessF(open.v, x.data() + 80 * f, nullptr);
            if (a == 1) {
                EXPECT_EQ(b, 1) << f; // the gate only removes voice
            }
            if (f >= c.loudFrames + 3) { // the 240-sample window has left the loud part
                ASSERT_LT(energy, 45.0f);
                if (a == 1) {
                    ++tailVoiceGated;
                    EXPECT_GT(G729VAD_FrameCount(gated.v), 63);
                }
            }
        }
        if (!c.tailMayStayVoice) {
            EXPECT_EQ(tailVoiceGated, 0);
        }
    }
}

TEST(AudioVad, FramesAtEveryRate) {
    struct Case {
        int rate;
        int offered;
        int expectTaken; // first call; -1: about rate / 100
    };
    const Case cases[] = {{8000, 80, 80}, {44100, 441, -1}, {192000, 2000, 1920}, {48000, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Vad vad(AUDIO_VAD_Init(c.rate, "energy_threshold=0"));
        ASSERT_NE(vad.v, nullptr);
        EXPECT_EQ(AUDIO_VAD_FrameNumSamples(vad.v), int(c.rate * 0.01));
        const std::vector<float> x = gaussian(size_t(c.rate), 4, 0.1);
        int count = c.offered;
        const int r = AUDIO_VAD_ProcessIEEEFloat(vad.v, &count, x.data(), nullptr);
        if (c.expectTaken >= 0) {
            EXPECT_LE(count, c.expectTaken);
        }
        if (c.rate == 8000) {
            EXPECT_EQ(count, 80);
            EXPECT_NE(r, 2);
        } else if (c.rate == 44100) {
            EXPECT_NEAR(count, 441, 2);
        }
        EXPECT_LE(count, 1920);
        // Keep offering: every 10 ms of input completes about one frame.
        size_t pos = size_t(count);
        int decisions = r != 2 ? 1 : 0, calls = 0;
        while (pos + size_t(c.rate / 100) < x.size() && calls < 100000) {
            int n = int(std::min<size_t>(2000, x.size() - pos));
            const int d = AUDIO_VAD_ProcessIEEEFloat(vad.v, &n, x.data() + pos, nullptr);
            ASSERT_GE(n, 0);
            ASSERT_NE(d, -1);
            if (d != 2) ++decisions;
            pos += size_t(n);
            ++calls;
        }
        EXPECT_NEAR(decisions, 100, 3);
    }
    EXPECT_EQ(AUDIO_VAD_Init(5, nullptr), nullptr);
    EXPECT_EQ(AUDIO_VAD_Init(600000, nullptr), nullptr);
    EXPECT_EQ(AUDIO_VAD_FrameNumSamples(nullptr), -1);
    int count = 10;
    float x[10] = {};
    EXPECT_EQ(AUDIO_VAD_ProcessFloat(nullptr, &count, x, nullptr), -1);
    EXPECT_DOUBLE_EQ(AUDIO_VAD_FrameDuration(), 0.01);
    Vad low(AUDIO_VAD_Init(10, nullptr)); // 10 Hz: one sample makes 800 at 8000 Hz, queued safely
    ASSERT_NE(low.v, nullptr);
    for (int i = 0; i < 50; ++i) {
        int one = 1;
        const int d = AUDIO_VAD_ProcessFloat(low.v, &one, x, nullptr);
        ASSERT_GE(d, 0);
    }
    count = -3;
    EXPECT_EQ(AUDIO_VAD_ProcessFloat(low.v, &count, x, nullptr), 2);
    EXPECT_EQ(count, 0);
    int16_t s[80] = {};
    Vad eight(AUDIO_VAD_Init(8000, nullptr));
    count = 80;
    EXPECT_EQ(AUDIO_VAD_Process16(eight.v, &count, s, nullptr), 0);
    EXPECT_EQ(count, 80);
}

// Speech with pauses over faint noise at 8000 Hz: our decisions follow bcg729's frame types.
TEST(G729Vad, AgreesWithBcg729OnSpeech) {
    sigtest::ToolDir dir("vad");
    ASSERT_TRUE(dir.run("espeak-ng -g 60 -w " + dir.path("s.wav") +
                        " \"Hello there. This is a test of the voice activity detector. It listens, and then it waits."
                        " Pauses come between the phrases, and words. One, two, three, four.\""));
    ASSERT_TRUE(dir.run("sox -D " + dir.path("s.wav") + " -r 8000 -c 1 -b 16 -e signed-integer -t raw " +
                        dir.path("s.raw") + " pad 1.5 1.5 vol 0.5"));
    std::vector<int16_t> speech = dir.readS16("s.raw");
    ASSERT_GT(speech.size(), 8000u * 6);
    const std::vector<float> hiss = gaussian(speech.size(), 6, 60.0);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t(std::clamp(double(speech[i]) + hiss[i], -32768.0, 32767.0));
    const size_t frames = speech.size() / 80;

    bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(1);
    ASSERT_NE(encoder, nullptr);
    G729 ours(0.0f);
    int agree = 0, counted = 0, voiceOurs = 0, voiceTheirs = 0;
    for (size_t f = 0; f < frames; ++f) {
        uint8_t bits[10];
        uint8_t length = 0;
        bcg729Encoder(encoder, speech.data() + 80 * f, bits, &length);
        const int theirs = length == 10 ? 1 : 0;
        const int mine = G729VAD_Process(ours.v, speech.data() + 80 * f, nullptr);
        if (f < 100) continue;
        ++counted;
        agree += mine == theirs;
        voiceOurs += mine;
        voiceTheirs += theirs;
    }
    closeBcg729EncoderChannel(encoder);
    std::printf("agreement %d of %d frames; voice: ours %d, bcg729 %d\n", agree, counted, voiceOurs, voiceTheirs);
    EXPECT_GT(voiceTheirs, counted / 5);
    EXPECT_LT(voiceTheirs, counted * 9 / 10);
    // bcg729 follows G.729 Appendix II (six frames of inertia, no fourth smoothing stage, a 15 dB
    // floor while learning), this detector the Annex B floating-point reference: bcg729 holds voice
    // longer after speech, and the two agree on about 79% of these frames.
    EXPECT_GE(agree * 100, counted * 75);
}

} // namespace
