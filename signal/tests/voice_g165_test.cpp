// The NLMS echo canceller: its edge cases, a numpy model of the same update, and its echo return
// loss enhancement beside ffmpeg's anlms filter.
#include "zavosignal/audio_voice.h"

#include "support/python_tool.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace {

_AUDIOFORMAT monoFormat(int rate) {
    _AUDIOFORMAT f{};
    AUDIO_FormatEx(&f, rate, 1, 16);
    return f;
}

std::vector<float> taps(_AUDIOAECG165* aec, const sigtest::ToolDir& dir) {
    const std::string path = dir.path("taps.bin");
    EXPECT_EQ(AUDIOAECG165_SaveFilter(aec, path.c_str()), 1);
    return readFloatFile(path);
}

// Runs the canceller over reference x and near d, adapting on every sample; answers the errors.
std::vector<float> cancel(_AUDIOAECG165* aec, const std::vector<float>& x, const std::vector<float>& d) {
    std::vector<float> e(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        AUDIOAECG165_UpdateMemory(aec, x[i], d[i]);
        e[i] = d[i] - AUDIOAECG165_Process(aec);
        AUDIOAECG165_UpdateFilter(aec, e[i]);
    }
    return e;
}

double power(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return s / double(to - from);
}

// White noise and its echo through a decaying 300-tap path.
void echoPair(size_t n, std::vector<float>& x, std::vector<float>& d) {
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 0.1f);
    x.resize(n);
    for (float& v : x)
        v = g(rng);
    std::vector<float> path(300);
    for (size_t k = 0; k < path.size(); ++k)
        path[k] = 0.1f * std::exp(-float(k) / 60.0f) * (k % 2 ? -1.0f : 1.0f) * (0.5f + float((k * 37) % 11) / 11.0f);
    d.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < path.size() && k <= i; ++k)
            d[i] += path[k] * x[i - k];
}

TEST(G165, NullAndInvalidArguments) {
    _AUDIOFORMAT bad{};
    EXPECT_EQ(AUDIOAECG165_Create(bad, "x=%d", 1), nullptr);
    EXPECT_EQ(AUDIOAECG165_UpdateMemory(nullptr, 1, 1), 0);
    EXPECT_EQ(AUDIOAECG165_Process(nullptr), 0.0f);
    EXPECT_EQ(AUDIOAECG165_UpdateFilter(nullptr, 1), 0);
    EXPECT_EQ(AUDIOAECG165_SaveFilter(nullptr, "/tmp/x"), 0);
    EXPECT_EQ(AUDIOAECG165_Destroy(nullptr), 0);
    _AUDIOAECG165* none = nullptr;
    EXPECT_EQ(AUDIOAECG165_Destroy(&none), 0);
    EXPECT_EQ(AUDIOAECG165_SaveSample(), 0);
    _AUDIOAECG165* aec = AUDIOAECG165_Create(monoFormat(8000), "%s", "ignored");
    ASSERT_NE(aec, nullptr);
    EXPECT_EQ(AUDIOAECG165_SaveFilter(aec, nullptr), 0);
    EXPECT_EQ(AUDIOAECG165_SaveFilter(aec, "/nonexistent-folder/taps.bin"), 0);
    EXPECT_EQ(AUDIOAECG165_OpenFileToSaveSamples(aec, "/nonexistent-folder/s.bin"), 0);
    EXPECT_EQ(AUDIOAECG165_Destroy(&aec), 1);
    EXPECT_EQ(aec, nullptr);
}

TEST(G165, NewCancellerSavesZeroTapsAndFirstUpdateKeepsThem) {
    sigtest::ToolDir dir("g165");
    _AUDIOAECG165* aec = AUDIOAECG165_Create(monoFormat(16000), "%s", "");
    ASSERT_NE(aec, nullptr);
    const std::vector<float> t0 = taps(aec, dir);
    ASSERT_EQ(t0.size(), 1024u);
    EXPECT_EQ(dir.read("taps.bin").size(), 4096u);
    for (float v : t0)
        ASSERT_EQ(v, 0.0f);
    // Zero histories: the first update (0 >= 0) runs with a huge gain but moves nothing.
    EXPECT_EQ(AUDIOAECG165_UpdateFilter(aec, 1.0f), 1);
    for (float v : taps(aec, dir))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(AUDIOAECG165_OpenFileToSaveSamples(aec, dir.path("samples.bin").c_str()), 1);
    EXPECT_EQ(AUDIOAECG165_Destroy(&aec), 1);
}

TEST(G165, LouderNearSignalFreezesTheTaps) {
    sigtest::ToolDir dir("g165");
    _AUDIOAECG165* aec = AUDIOAECG165_Create(monoFormat(8000), "%s", "");
    ASSERT_NE(aec, nullptr);
    for (int i = 0; i < 1024; ++i)
        AUDIOAECG165_UpdateMemory(aec, 0.1f * float(i % 7 - 3), 0.5f * float(i % 5 - 2));
    AUDIOAECG165_UpdateFilter(aec, 0.3f);
    for (float v : taps(aec, dir))
        ASSERT_EQ(v, 0.0f);
    // A quiet near side over the whole span lets the taps move again.
    for (int i = 0; i < 1024; ++i)
        AUDIOAECG165_UpdateMemory(aec, 0.1f * float(i % 7 - 3), 0.0f);
    AUDIOAECG165_UpdateFilter(aec, 0.3f);
    int moved = 0;
    for (float v : taps(aec, dir))
        moved += v != 0.0f;
    EXPECT_GT(moved, 0);
    AUDIOAECG165_Destroy(&aec);
}

TEST(G165, HistoryWrapsAfter1024Samples) {
    _AUDIOAECG165* aec = AUDIOAECG165_Create(monoFormat(8000), "%s", "");
    ASSERT_NE(aec, nullptr);
    sigtest::ToolDir dir("g165");
    // One unit tap at delay 0 is learnt from an impulse; its estimate then follows the newest sample.
    AUDIOAECG165_UpdateMemory(aec, 1.0f, 0.0f);
    AUDIOAECG165_UpdateFilter(aec, 1.0f); // g = 0.05 / (1 + 1e-4)
    const float tap = taps(aec, dir)[0];
    EXPECT_NEAR(tap, 0.05f / 1.0001f, 1e-7);
    for (int i = 0; i < 1023; ++i)
        AUDIOAECG165_UpdateMemory(aec, 0.0f, 0.0f);
    EXPECT_EQ(AUDIOAECG165_Process(aec), 0.0f); // the impulse is 1023 steps old, tap 1023 is 0
    AUDIOAECG165_UpdateMemory(aec, 2.0f, 0.0f); // position back at 0: the impulse is replaced
    EXPECT_NEAR(AUDIOAECG165_Process(aec), 2.0f * tap, 1e-7);
    AUDIOAECG165_Destroy(&aec);
}

TEST(G165, MatchesNumpyModel) {
    sigtest::ToolDir dir("g165");
    std::vector<float> x, d;
    echoPair(10000, x, d);
    _AUDIOAECG165* aec = AUDIOAECG165_Create(monoFormat(8000), "%s", "");
    ASSERT_NE(aec, nullptr);
    const std::vector<float> e = cancel(aec, x, d);
    AUDIOAECG165_Destroy(&aec);
    writeFloatFile(dir.path("x.f32"), x);
    writeFloatFile(dir.path("d.f32"), d);
    const char* script = R"(
x = np.fromfile(sys.argv[1], dtype=np.float32); d = np.fromfile(sys.argv[2], dtype=np.float32)
N = 1024; mu = np.float32(0.05)
h = np.zeros(N, np.float32); xa = np.zeros(N, np.float32); za = np.zeros(N, np.float32)
ex = 0.0; ez = 0.0; out = np.zeros(len(x), np.float32)
for i in range(len(x)):
    r = x[i]; v = d[i]
    ex += float(r * r) - float(xa[-1] * xa[-1]); ez += float(v * v) - float(za[-1] * za[-1])
    xa = np.roll(xa, 1); xa[0] = r; za = np.roll(za, 1); za[0] = v
    y = np.float32(np.sum((h * xa).astype(np.float64)))
    e = np.float32(v - y); out[i] = e
    if not ez > ex:
        g = np.float32(float(np.float32(e * mu)) / (ex + 0.0001))
        h = (h + g * xa).astype(np.float32)
out.tofile(sys.argv[3])
)";
    ASSERT_EQ(runNumpy(script, {dir.path("x.f32"), dir.path("d.f32"), dir.path("e.f32")}), 0);
    const std::vector<float> want = readFloatFile(dir.path("e.f32"));
    ASSERT_EQ(want.size(), e.size());
    for (size_t i = 0; i < e.size(); ++i)
        ASSERT_NEAR(e[i], want[i], 1e-4) << "sample " << i;
}

TEST(G165, EchoReturnLossEnhancementBesideFfmpegAnlms) {
    sigtest::ToolDir dir("g165");
    const int rate = 16000;
    std::vector<float> x, d;
    echoPair(size_t(rate) * 6, x, d);
    _AUDIOAECG165* aec = AUDIOAECG165_Create(monoFormat(rate), "%s", "");
    ASSERT_NE(aec, nullptr);
    const std::vector<float> e = cancel(aec, x, d);
    AUDIOAECG165_Destroy(&aec);
    const size_t from = size_t(rate) * 5, to = size_t(rate) * 6;
    const double erle = 10 * std::log10(power(d, from, to) / power(e, from, to));
    EXPECT_GT(erle, 20.0);

    writeFloatFile(dir.path("x.f32"), x);
    writeFloatFile(dir.path("d.f32"), d);
    ASSERT_TRUE(dir.run("ffmpeg -y -hide_banner -f f32le -ar 16000 -ac 1 -i " + dir.path("x.f32") +
                        " -f f32le -ar 16000 -ac 1 -i " + dir.path("d.f32") +
                        " -filter_complex '[0:a][1:a]anlms=order=1024:mu=0.05:eps=0.0001:out_mode=n' -f f32le " +
                        dir.path("peer.f32")));
    const std::vector<float> peer = readFloatFile(dir.path("peer.f32"));
    ASSERT_GE(peer.size(), to);
    // The peer's "noise" output is the error: the desired signal minus the estimate.
    const double peerErle = 10 * std::log10(power(d, from, to) / power(peer, from, to));
    EXPECT_NEAR(erle, peerErle, 3.0) << "ours " << erle << " dB, anlms " << peerErle << " dB";
}

} // namespace
