// The noise reductor and "NOISEREDUCTION": derived values, realignment, residue, depth against sox,
// and "PREEMPHASIS" against ffmpeg.
#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_fxpath.h"

#include "support/fx_environment.h"
#include "support/fx_runner.h"
#include "support/python_tool.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using fxtest::format;

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.05f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

// A saved profile of noise at that rate, window size and channel count.
std::string saveProfile(const sigtest::ToolDir& dir, int rate, int channels, const char* params = "",
                        unsigned seed = 11, float amplitude = 0.05f) {
    _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_Create(format(rate, channels), "%s", params);
    const std::vector<float> x = noise(size_t(rate * 2 * channels), seed, amplitude);
    AUDIONOISEPROFILE_ExtractStatistics(p, x.data(), rate * 2, true);
    const std::string path = dir.path("noise-" + std::to_string(rate) + "-" + std::to_string(channels) + ".nrpf");
    EXPECT_EQ(AUDIONOISEPROFILE_Save(p, path.c_str()), 1);
    AUDIONOISEPROFILE_Destroy(&p);
    return path;
}

// The whole input through the reductor in pieces, the last one flagged.
std::vector<float> reduce(_AUDIOFXNOISEREDUCTOR* r, const std::vector<float>& in, int channels, int64_t piece = 3000) {
    const int64_t frames = int64_t(in.size()) / channels;
    std::vector<float> out;
    std::vector<float> buffer(size_t((piece + 16384) * channels));
    for (int64_t pos = 0; pos < frames;) {
        int64_t n = std::min(piece, frames - pos), room = piece + 16384;
        const bool last = pos + n == frames;
        EXPECT_EQ(AUDIOFXNOISEREDUCTOR_ProcessSamples(r, in.data() + pos * channels, &n, buffer.data(), &room, last), 1);
        out.insert(out.end(), buffer.begin(), buffer.begin() + room * channels);
        pos += n;
    }
    for (;;) { // anything still waiting for room
        int64_t n = 0, room = 16384;
        EXPECT_EQ(AUDIOFXNOISEREDUCTOR_ProcessSamples(r, nullptr, &n, buffer.data(), &room, false), 1);
        if (room == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + room * channels);
    }
    return out;
}

TEST(NoiseReductor, DerivedValues) {
    _AUDIOFORMAT f = format(44100, 2);
    _AUDIOFXNOISEREDUCTOR* r = AUDIOFXNOISEREDUCTOR_Create(&f, nullptr);
    ASSERT_NE(r, nullptr);
    _AUDIOFXNOISEREDUCTORINFO i{};
    ASSERT_EQ(AUDIOFXNOISEREDUCTOR_GetInfo(r, &i), 1);
    EXPECT_EQ(i.windowSize, 2048);
    EXPECT_EQ(i.hop, 512);
    EXPECT_EQ(i.windowsExamined, 5);
    EXPECT_EQ(i.centre, 2);
    EXPECT_EQ(i.attackWindows, 2);
    EXPECT_EQ(i.history, 5);
    EXPECT_EQ(i.releaseWindows, 9);
    EXPECT_NEAR(i.attenuation, 0.2512, 1e-4);
    EXPECT_NEAR(i.attackFactor, 0.5012, 1e-4);
    EXPECT_NEAR(i.releaseFactor, std::pow(10.0, -12.0 / 9.0 / 20.0), 1e-6);
    EXPECT_NEAR(i.sensitivityFactor, 6.0 * 2.302585092994046, 1e-5);
    EXPECT_EQ(i.startBin, 0);
    EXPECT_EQ(i.endBin, 1025);
    AUDIOFXNOISEREDUCTOR_Destroy(r);

    struct Case {
        int rate;
        const char* params;
        int attack, history, startBin, endBin;
        float gain;
    };
    const Case cases[] = {
        {48000, "attack_time=1", 94, 96, 0, 1025, 0.2512f},
        {48000, "attack_time=10", 128, 128, 0, 1025, 0.2512f},
        {48000, "attack_time=-1", 1, 5, 0, 1025, 0.2512f},
        {48000, "attack_time=0,release_time=-5", 1, 5, 0, 1025, 0.2512f},
        {44100, "start_frequency=5000,end_frequency=1000", 2, 5, int(1000 * 1025 / 22050), int(5000 * 1025 / 22050), 0.2512f},
        {44100, "start_frequency=-5,end_frequency=90000", 2, 5, 0, 1025, 0.2512f},
        {44100, "noise_gain=0", 2, 5, 0, 1025, 0.0f},
        {44100, "noise_gain_in_db=-6", 2, 5, 0, 1025, 0.5012f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        f = format(c.rate, 1);
        r = AUDIOFXNOISEREDUCTOR_Create(&f, "%s", c.params);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(AUDIOFXNOISEREDUCTOR_GetInfo(r, &i), 1);
        EXPECT_EQ(i.attackWindows, c.attack);
        EXPECT_EQ(i.history, c.history);
        EXPECT_GE(i.releaseWindows, 1);
        EXPECT_EQ(i.startBin, c.startBin);
        EXPECT_EQ(i.endBin, c.endBin);
        EXPECT_NEAR(i.attenuation, c.gain, 1e-4);
        AUDIOFXNOISEREDUCTOR_Destroy(r);
    }
}

TEST(NoiseReductor, WindowSizeMustMatchTheProfile) {
    sigtest::ToolDir dir("nr");
    const std::string path = saveProfile(dir, 44100, 1);
    _AUDIOFORMAT f = format(44100, 1);
    EXPECT_EQ(AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s,window_size=4096", path.c_str()), nullptr);
    _AUDIOFXNOISEREDUCTOR* r = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=\"file://%s\"", path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_GT(AUDIONOISEPROFILE_GetWindowCount(AUDIOFXNOISEREDUCTOR_GetNoiseProfile(r), 0), 0);
    // A failed reconfiguration keeps the running configuration (and its profile).
    EXPECT_EQ(AUDIOFXNOISEREDUCTOR_Reconfigure(r, "window_size=4096"), 0);
    _AUDIOFXNOISEREDUCTORINFO i{};
    AUDIOFXNOISEREDUCTOR_GetInfo(r, &i);
    EXPECT_EQ(i.windowSize, 2048);
    EXPECT_EQ(AUDIOFXNOISEREDUCTOR_Reconfigure(r, "noise_gain_in_db=-20"), 1);
    AUDIOFXNOISEREDUCTOR_GetInfo(r, &i);
    EXPECT_NEAR(i.attenuation, 0.1, 1e-6);
    const std::vector<float> x = noise(20000, 3);
    const std::vector<float> y = reduce(r, x, 1);
    EXPECT_EQ(y.size(), x.size());
    double in = 0, out = 0;
    for (size_t k = 4096; k < x.size() - 4096; ++k)
        in += double(x[k]) * x[k], out += double(y[k]) * y[k];
    EXPECT_LT(out, in * 0.05); // the profile's own noise is reduced by about 20 dB
    AUDIOFXNOISEREDUCTOR_Destroy(r);
    // Another rate's profile is ignored; other schemes are not opened.
    f = format(48000, 1);
    r = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s", path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(AUDIOFXNOISEREDUCTOR_GetNoiseProfile(r), 0), 0);
    AUDIOFXNOISEREDUCTOR_Destroy(r);
    f = format(44100, 1);
    r = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=\"stream://%s\"", path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(AUDIOFXNOISEREDUCTOR_GetNoiseProfile(r), 0), 0);
    AUDIOFXNOISEREDUCTOR_Destroy(r);
    EXPECT_EQ(AUDIOFXNOISEREDUCTOR_Create(nullptr, nullptr), nullptr);
    EXPECT_EQ(AUDIOFXNOISEREDUCTOR_Destroy(nullptr), 0);
    int64_t n = 0, room = 0;
    EXPECT_EQ(AUDIOFXNOISEREDUCTOR_ProcessSamples(nullptr, nullptr, &n, nullptr, &room, true), 0);
}

TEST(NoiseReductor, WithoutProfileOutputEqualsInput) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        _AUDIOFORMAT f = format(44100, channels);
        _AUDIOFXNOISEREDUCTOR* r = AUDIOFXNOISEREDUCTOR_Create(&f, nullptr);
        ASSERT_NE(r, nullptr);
        const std::vector<float> x = noise(size_t(30001 * channels), 9, 0.3f);
        const std::vector<float> y = reduce(r, x, channels, 1777);
        ASSERT_EQ(y.size(), x.size());
        float worst = 0;
        for (size_t k = 0; k < x.size(); ++k)
            worst = std::max(worst, std::fabs(y[k] - x[k]));
        EXPECT_LE(worst, 1e-5f);
        AUDIOFXNOISEREDUCTOR_Destroy(r);
    }
}

TEST(NoiseReductor, ReducedMinusResidueIsTheInput) {
    sigtest::ToolDir dir("nr");
    const std::string path = saveProfile(dir, 44100, 2);
    _AUDIOFORMAT f = format(44100, 2);
    std::vector<float> x = noise(44100 * 2, 21);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] += 0.2f * float(std::sin(0.05 * double(k / 2)));
    _AUDIOFXNOISEREDUCTOR* a = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s", path.c_str());
    _AUDIOFXNOISEREDUCTOR* b = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s,output_residue=1", path.c_str());
    ASSERT_TRUE(a && b);
    const std::vector<float> reduced = reduce(a, x, 2), residue = reduce(b, x, 2);
    ASSERT_EQ(reduced.size(), x.size());
    ASSERT_EQ(residue.size(), x.size());
    float worst = 0, removed = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        worst = std::max(worst, std::fabs(reduced[k] - residue[k] - x[k]));
        removed = std::max(removed, std::fabs(residue[k]));
    }
    EXPECT_LE(worst, 1e-5f);
    EXPECT_GT(removed, 0.01f);
    AUDIOFXNOISEREDUCTOR_Destroy(a);
    AUDIOFXNOISEREDUCTOR_Destroy(b);
}

TEST(NoiseReductionEffect, PathKeepsTheLength) {
    sigtest::ToolDir dir("nr");
    const std::string path = saveProfile(dir, 48000, 2, "", 5);
    const _AUDIOFORMAT f = format(48000, 2);
    for (int64_t frames : {int64_t(8192 * 3), int64_t(8192 * 3 + 100), int64_t(700)}) {
        SCOPED_TRACE(frames);
        const std::vector<float> in = noise(size_t(frames * 2), 8);
        _AUDIOFXPATH* p = AUDIOFX_CreatePathEx(&f, false, "NOISEREDUCTION[noise_profile=\"%s\"]", path.c_str());
        ASSERT_NE(p, nullptr);
        const PathRun run = runPath(p, in, {.feedFrames = 8192});
        EXPECT_TRUE(run.executed);
        EXPECT_EQ(run.destroyed, 1);
        EXPECT_EQ(int64_t(run.out.size()), frames * 2);
    }
}

TEST(NoiseReductionEffect, KeepOnlyNoiseKeepsNoise) {
    sigtest::ToolDir dir("nr");
    const std::string path = saveProfile(dir, 44100, 1, "", 13);
    _AUDIOFORMAT f = format(44100, 1);
    _AUDIOFXNOISEREDUCTOR* r = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s,keep_only_noise=1", path.c_str());
    ASSERT_NE(r, nullptr);
    const std::vector<float> x = noise(44100, 14);
    const std::vector<float> y = reduce(r, x, 1);
    ASSERT_EQ(y.size(), x.size());
    double in = 0, diff = 0;
    for (size_t k = 0; k < x.size(); ++k)
        in += double(x[k]) * x[k], diff += double(y[k] - x[k]) * (y[k] - x[k]);
    EXPECT_LT(diff, in * 0.05);
    AUDIOFXNOISEREDUCTOR_Destroy(r);
}

// Tone plus white noise: the floor falls at least 10 dB and as far as sox's noisered 0.21; the tone stays.
TEST(NoiseReductionEffect, DeeperThanSoxAndKeepsTheTone) {
    sigtest::ToolDir dir("nr");
    const int rate = 48000;
    const std::vector<float> learn = noise(size_t(rate * 2), 31, 0.01f);
    std::vector<float> x = noise(size_t(rate * 6), 32, 0.01f);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] += 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(k) / rate));
    _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_Create(format(rate, 1), nullptr);
    AUDIONOISEPROFILE_ExtractStatistics(p, learn.data(), int64_t(learn.size()), true);
    const std::string profile = dir.path("p.nrpf");
    ASSERT_EQ(AUDIONOISEPROFILE_Save(p, profile.c_str()), 1);
    AUDIONOISEPROFILE_Destroy(&p);
    _AUDIOFORMAT f = format(rate, 1);
    _AUDIOFXNOISEREDUCTOR* r = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s", profile.c_str());
    ASSERT_NE(r, nullptr);
    const std::vector<float> ours = reduce(r, x, 1, 8192);
    AUDIOFXNOISEREDUCTOR_Destroy(r);
    // sox removes noise bins completely: the same setting here ("noise_gain" 0) is compared with it.
    r = AUDIOFXNOISEREDUCTOR_Create(&f, "noise_profile=%s,noise_gain=0", profile.c_str());
    ASSERT_NE(r, nullptr);
    const std::vector<float> removed = reduce(r, x, 1, 8192);
    AUDIOFXNOISEREDUCTOR_Destroy(r);
    writeFloatFile(dir.path("removed.f32"), removed);
    writeFloatFile(dir.path("learn.f32"), learn);
    writeFloatFile(dir.path("x.f32"), x);
    writeFloatFile(dir.path("ours.f32"), ours);
    const std::string raw = "-t raw -e floating-point -b 32 -r 48000 -c 1 ";
    ASSERT_TRUE(dir.run("sox " + raw + dir.path("learn.f32") + " -n noiseprof " + dir.path("sox.prof")));
    ASSERT_TRUE(dir.run("sox " + raw + dir.path("x.f32") + " " + raw + dir.path("sox.f32") + " noisered " +
                        dir.path("sox.prof") + " 0.21"));
    // Welch spectra over the middle; floor = median away from the tone, tone = peak power near 1 kHz.
    const int status = runNumpy(
        "def spec(v):\n"
        " v=v[24000:-24000];N=4096;w=np.hanning(N)\n"
        " return np.mean([np.abs(np.fft.rfft(v[i:i+N]*w))**2 for i in range(0,len(v)-N,N//2)],axis=0)\n"
        "x,o,s,z=[spec(np.fromfile(a,dtype=np.float32).astype(np.float64)) for a in sys.argv[1:5]]\n"
        "f=np.arange(len(x))*48000.0/4096;away=(np.abs(f-1000)>200)&(f>100)\n"
        "tone=lambda p: 10*np.log10(np.sum(p[(np.abs(f-1000)<30)]))\n"
        "floor=lambda p: 10*np.log10(np.median(p[away]))\n"
        "np.array([floor(x)-floor(o),floor(x)-floor(s),tone(o)-tone(x),floor(x)-floor(z),tone(z)-tone(x),tone(s)-tone(x)]).tofile(sys.argv[5])\n",
        {dir.path("x.f32"), dir.path("ours.f32"), dir.path("sox.f32"), dir.path("removed.f32"), dir.path("r.f64")});
    ASSERT_EQ(status, 0) << "python3 with numpy is a test dependency";
    const std::vector<double> m = readDoubleFile(dir.path("r.f64"));
    ASSERT_EQ(m.size(), 6u);
    std::printf("floor drop %.2f dB (noise removed %.2f, sox %.2f); tone %.3f dB (removed %.3f, sox %.3f)\n", m[0],
                m[3], m[1], m[2], m[4], m[5]);
    EXPECT_GE(m[0], 10.0) << "floor drop";
    EXPECT_LE(std::fabs(m[2]), 0.5) << "tone change";
    EXPECT_GE(m[3], m[1] - 0.5) << "sox drops the floor by " << m[1] << " dB, ours by " << m[3];
    EXPECT_LE(std::fabs(m[4]), 0.5) << "tone change with noise removed (sox: " << m[5] << ")";
}

TEST(PreEmphasis, AlphaAndConstantInput) {
    struct Case {
        const char* params;
        float second; // output after the first frame for a constant 1.0
    };
    const Case cases[] = {{"", 0.03f}, {"alpha=1.5", 0.0f}, {"alpha=-0.2", 1.0f}, {"alpha=0.5", 0.5f}};
    const _AUDIOFORMAT f = format(44100, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        _AUDIOFXPATH* p = AUDIOFX_CreatePathEx(&f, false, "PREEMPHASIS[%s]", c.params);
        ASSERT_NE(p, nullptr);
        std::vector<float> in(20000 * 2, 1.0f), out(in.size());
        for (int64_t pos = 0; pos < 20000;) {
            int64_t n = std::min<int64_t>(3000, 20000 - pos), room = n;
            ASSERT_EQ(AUDIOFX_ProcessSamples(p, in.data() + pos * 2, &n, out.data() + pos * 2, &room, false), 1);
            ASSERT_EQ(room, n);
            pos += n;
        }
        EXPECT_FLOAT_EQ(out[0], 1.0f);
        EXPECT_FLOAT_EQ(out[1], 1.0f);
        for (size_t k = 2; k < out.size(); ++k)
            ASSERT_NEAR(out[k], c.second, 1e-6) << k;
        int64_t none = 0, room = 10;
        EXPECT_EQ(AUDIOFX_ProcessSamples(p, nullptr, &none, out.data(), &room, true), 1); // the empty drain call
        AUDIOFX_DestroyPath(p);
    }
}

TEST(PreEmphasis, MatchesFfmpegBiquad) {
    sigtest::ToolDir dir("pre");
    const std::vector<float> x = noise(48000 * 2, 41, 0.2f);
    writeFloatFile(dir.path("x.f32"), x);
    ASSERT_TRUE(dir.run("ffmpeg -y -f f32le -ar 48000 -ac 2 -i " + dir.path("x.f32") +
                        " -af biquad=b0=1:b1=-0.97:b2=0:a0=1:a1=0:a2=0 -f f32le " + dir.path("ff.f32")));
    const std::vector<float> theirs = readFloatFile(dir.path("ff.f32"));
    const _AUDIOFORMAT f = format(48000, 2);
    const PathRun run = runPath(AUDIOFX_CreatePathEx(&f, false, "PREEMPHASIS"), x);
    ASSERT_EQ(run.out.size(), x.size());
    ASSERT_EQ(theirs.size(), x.size());
    float worst = 0;
    for (size_t k = 0; k < x.size(); ++k)
        worst = std::max(worst, std::fabs(run.out[k] - theirs[k]));
    EXPECT_LE(worst, 1e-6f);
}

} // namespace
