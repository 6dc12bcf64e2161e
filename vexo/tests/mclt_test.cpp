#include "vexo/vexo_mclt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct MlctDeleter {
    void operator()(_VEXO_FMCLTPROC* p) const { VEXO_FMCLTProcDestroy(p); }
};
using Fmclt = std::unique_ptr<_VEXO_FMCLTPROC, MlctDeleter>;

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

} // namespace

TEST(VexoFmclt, FrequencyWindow) {
    std::vector<float> w(10, 9.0f);
    VEXO_FMCLTFreqWindow(w.data(), 4);
    EXPECT_FLOAT_EQ(w[0], std::cos(M_PI / 4));
    EXPECT_FLOAT_EQ(w[1], -std::sin(M_PI / 4));
    for (int k = 0; k <= 4; ++k) {
        const double phi = 2 * M_PI * ((2.0 * k + 1) / 8 + k / 16.0);
        EXPECT_FLOAT_EQ(w[2 * k], static_cast<float>(std::cos(phi)));
        EXPECT_FLOAT_EQ(w[2 * k + 1], static_cast<float>(-std::sin(phi)));
    }
    std::vector<float> untouched(4, 9.0f);
    VEXO_FMCLTFreqWindow(untouched.data(), -1);
    EXPECT_EQ(untouched[0], 9.0f);
}

TEST(VexoFmclt, DirectThenInverseReconstructsWithOneBlockDelay) {
    for (int M : {4, 64, 100}) {
        SCOPED_TRACE(M);
        Fmclt p(VEXO_FMCLTProcCreate(M));
        ASSERT_TRUE(p);
        std::vector<float> window(2 * (M + 1));
        VEXO_FMCLTFreqWindow(window.data(), M);
        const int blocks = 12;
        const std::vector<float> in = noise(static_cast<size_t>(M) * blocks, 21);
        std::vector<float> prev(M, 0.0f), overlap(M, 0.0f), X(M), Y(M), out(static_cast<size_t>(M) * blocks);
        for (int b = 0; b < blocks; ++b) {
            VEXO_FMCLTDirect(p.get(), X.data(), Y.data(), in.data() + b * M, prev.data(), window.data());
            for (int i = 0; i < M; ++i)
                ASSERT_EQ(prev[i], in[b * M + i]) << "previous block updated";
            ASSERT_EQ(VEXO_FMCLTInverse(p.get(), X.data(), Y.data(), out.data() + b * M, overlap.data(),
                                        window.data()),
                      M);
        }
        for (int t = M; t < M * blocks; ++t)
            ASSERT_NEAR(out[t], in[t - M], 1e-5) << t;
    }
}

TEST(VexoFmclt, DstIv) {
    const int M = 16;
    Fmclt p(VEXO_FMCLTProcCreate(M));
    const std::vector<float> x = noise(M, 5);
    std::vector<float> v = x;
    VEXO_FMCLTCDTiv(p.get(), v.data());
    for (int k = 0; k < M; ++k) {
        double sum = 0;
        for (int j = 0; j < M; ++j)
            sum += x[j] * std::sin(M_PI * (j + 0.5) * (k + 0.5) / M);
        EXPECT_NEAR(v[k], 2 * sum / std::sqrt(2.0 * M), 1e-5) << k;
    }
    // Applied twice it gives the input back (the scaling makes it its own inverse).
    VEXO_FMCLTCDTiv(p.get(), v.data());
    for (int k = 0; k < M; ++k)
        EXPECT_NEAR(v[k], x[k], 1e-5);
}

TEST(VexoFmclt, BadInput) {
    EXPECT_EQ(VEXO_FMCLTProcCreate(0), nullptr);
    EXPECT_EQ(VEXO_FMCLTProcCreate(-5), nullptr);
    EXPECT_EQ(VEXO_FMCLTProcCreate(1 << 30), nullptr);
    EXPECT_EQ(VEXO_FMCLTProcDestroy(nullptr), 0);
    float v[8] = {};
    EXPECT_EQ(VEXO_FMCLTInverse(nullptr, v, v, v, v, v), 0);
    VEXO_FMCLTDirect(nullptr, v, v, v, v, v);
    VEXO_FMCLTCDTiv(nullptr, v);
}

namespace {

struct SolafsDeleter {
    void operator()(_VEXO_SOLAFS* s) const { VEXO_SolafsDestroy(s); }
};
using Solafs = std::unique_ptr<_VEXO_SOLAFS, SolafsDeleter>;

// Feeds the whole input at one ratio in chunks, draining the output as it goes.
std::vector<float> stretch(_VEXO_SOLAFS* s, const std::vector<float>& in, float ratio, int chunk = 1000) {
    std::vector<float> out, buf(8192);
    size_t pos = 0;
    while (pos < in.size()) {
        const int n = VEXO_SolafsInputData(s, 0, in.data() + pos,
                                           static_cast<int>(std::min<size_t>(chunk, in.size() - pos)), ratio);
        pos += static_cast<size_t>(n);
        const int got = VEXO_SolafsOutputData(s, 0, buf.data(), static_cast<int>(buf.size()));
        out.insert(out.end(), buf.begin(), buf.begin() + got);
        if (n == 0 && got == 0) break;
    }
    for (int got; (got = VEXO_SolafsOutputData(s, 0, buf.data(), static_cast<int>(buf.size()))) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    return out;
}

std::vector<float> sine(size_t n, double freq, double rate) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * freq * i / rate));
    return v;
}

double zeroCrossingFrequency(const std::vector<float>& v, size_t from, size_t to, double rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (v[i - 1] < 0) != (v[i] < 0);
    return crossings / 2.0 / ((to - from) / rate);
}

} // namespace

TEST(VexoSolafs, SizesOfTwentyMillisecondsAt44100) {
    Solafs s(VEXO_SolafsCreate(20, 44100, 1));
    ASSERT_TRUE(s);
    // L = 440 samples of silence already sit in the 44100-sample buffer.
    std::vector<float> in(50000, 0.25f), out(5000);
    EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, in.data(), 50000, 1.0f), 44100 - 440);
    EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, in.data(), 10, 1.0f), 0) << "full";
    const int got = VEXO_SolafsOutputData(s.get(), 0, out.data(), 4999);
    EXPECT_GT(got, 0);
    EXPECT_EQ(got % 440, 0);
    EXPECT_EQ(VEXO_SolafsOutputData(s.get(), 0, out.data(), 439), 0) << "whole blocks only";
}

TEST(VexoSolafs, RatioOneIsTheIdentityOnInterleavedData) {
    const int frames = 20000;
    const std::vector<float> mono = noise(frames, 8);
    std::vector<float> interleaved(2 * frames, 0.0f);
    for (int i = 0; i < frames; ++i)
        interleaved[2 * i + 1] = mono[i];
    Solafs s(VEXO_SolafsCreate(20, 16000, 2));
    ASSERT_TRUE(s);
    std::vector<float> out(2 * frames, -9.0f);
    int pos = 0, written = 0;
    while (pos < frames) {
        const int n =
            VEXO_SolafsInputData(s.get(), 2 * pos + 1, interleaved.data(), std::min(777, frames - pos), 1.0f);
        pos += n;
        written += VEXO_SolafsOutputData(s.get(), 2 * written + 1, out.data(), frames - written);
    }
    ASSERT_GT(written, frames / 2);
    for (int t = 0; t < written; ++t) {
        ASSERT_NEAR(out[2 * t + 1], mono[t], 1e-6) << t;
        ASSERT_EQ(out[2 * t], -9.0f) << "other channel untouched";
    }
}

TEST(VexoSolafs, StretchKeepsThePitchAndTranslatesCursors) {
    const double rate = 16000;
    const std::vector<float> in = sine(32000, 440.0, rate);
    struct Case {
        float ratio;
    } cases[] = {{0.5f}, {1.5f}, {2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Solafs s(VEXO_SolafsCreate(30, static_cast<int>(rate), 1));
        const std::vector<float> out = stretch(s.get(), in, c.ratio);
        const double expected = in.size() / c.ratio;
        EXPECT_NEAR(out.size(), expected, 0.1 * expected);
        EXPECT_NEAR(zeroCrossingFrequency(out, 1000, out.size() - 1000, rate), 440.0, 440.0 * 0.03);
        EXPECT_EQ(VEXO_SolafsTranslateCursorPosition(s.get(), 1000), static_cast<int64_t>(1000 * c.ratio));
    }
}

TEST(VexoSolafs, RatioChangesAreTracked) {
    Solafs s(VEXO_SolafsCreate(20, 44100, 1));
    EXPECT_EQ(VEXO_SolafsTranslateCursorPosition(s.get(), 500), 0) << "no input yet";
    const std::vector<float> in = sine(8800, 300.0, 44100);
    EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, in.data(), 8800, 1.0f), 8800);
    EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, in.data(), 8800, 2.0f), 8800);
    EXPECT_EQ(VEXO_SolafsTranslateCursorPosition(s.get(), 1000), 1000);
    EXPECT_EQ(VEXO_SolafsTranslateCursorPosition(s.get(), 10000), 8800 + 2 * 1200);
    EXPECT_EQ(VEXO_SolafsTranslateCursorPosition(s.get(), 20000), 8800 + 2 * (20000 - 8800))
        << "past the end";

    // Many more changes than the table holds, while the output keeps up.
    Solafs t(VEXO_SolafsCreate(10, 16000, 1));
    const std::vector<float> chunk = sine(400, 300.0, 16000);
    std::vector<float> buf(8192);
    int64_t taken = 0, produced = 0;
    for (int i = 0; i < 600; ++i) {
        taken += VEXO_SolafsInputData(t.get(), 0, chunk.data(), 400, (i % 2) ? 1.25f : 0.8f);
        produced += VEXO_SolafsOutputData(t.get(), 0, buf.data(), 8192);
    }
    EXPECT_EQ(taken, 600 * 400);
    EXPECT_GT(produced, 200000);
}

TEST(VexoSolafs, BadInput) {
    for (auto [ms, rate, stride] : {std::tuple{0, 44100, 1},
                                    {20, 0, 1},
                                    {20, 44100, 0},
                                    {-5, 44100, 1},
                                    {1, 1000, 1},
                                    {100000, 44100, 1},
                                    {20, 0x7fffffff, 1}})
        EXPECT_EQ(VEXO_SolafsCreate(ms, rate, stride), nullptr) << ms << " " << rate << " " << stride;
    Solafs s(VEXO_SolafsCreate(20, 8000, 1));
    float data[64] = {};
    for (float ratio : {0.0f, -1.0f, NAN, INFINITY, 100.0f})
        EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, data, 64, ratio), 0) << ratio;
    EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, nullptr, 64, 1.0f), 0);
    EXPECT_EQ(VEXO_SolafsInputData(s.get(), 0, data, -3, 1.0f), 0);
    EXPECT_EQ(VEXO_SolafsInputData(nullptr, 0, data, 64, 1.0f), 0);
    EXPECT_EQ(VEXO_SolafsOutputData(s.get(), 0, nullptr, 64), 0);
    EXPECT_EQ(VEXO_SolafsOutputData(nullptr, 0, data, 64), 0);
    EXPECT_EQ(VEXO_SolafsTranslateCursorPosition(nullptr, 5), 0);
    VEXO_SolafsDestroy(nullptr);
}
