#include "vexo/vexo_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct NoiseDeleter {
    void operator()(_VEXO_NOISESUP* p) const { VEXO_DestroyNoiseSup(p); }
};
using NoiseSup = std::unique_ptr<_VEXO_NOISESUP, NoiseDeleter>;

double energy(const std::vector<float>& v, size_t from) {
    double e = 0;
    for (size_t i = from; i < v.size(); ++i)
        e += v[i] * v[i];
    return e;
}

// Runs a whole signal through the suppressor frame by frame, in place.
void suppress(_VEXO_NOISESUP* ns, std::vector<float>& v) {
    const int n = VEXO_NoiseSupBufferSize(ns);
    for (size_t pos = 0; pos + n <= v.size(); pos += n)
        ASSERT_EQ(VEXO_DoNoiseSup(ns, v.data() + pos, v.data() + pos), 1);
}

std::vector<float> whiteNoise(size_t n, float amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

} // namespace

TEST(VexoNoiseSup, FrameLengthsAndRates) {
    struct Case {
        int rate;
        int frame;
    } cases[] = {{8000, 80}, {16000, 160}, {32000, 320}};
    for (const Case& c : cases) {
        NoiseSup ns(VEXO_CreateNoiseSupEx(c.rate, 1));
        ASSERT_TRUE(ns) << c.rate;
        EXPECT_EQ(VEXO_NoiseSupBufferSize(ns.get()), c.frame);
    }
    for (int rate : {44100, 48000, 0, -8000, 22050})
        EXPECT_EQ(VEXO_CreateNoiseSupEx(rate, 1), nullptr) << rate;
    EXPECT_EQ(VEXO_CreateNoiseSupEx(16000, 7), nullptr) << "a policy WebRTC refuses";
    EXPECT_EQ(VEXO_CreateNoiseSupEx(16000, -1), nullptr);
    EXPECT_EQ(VEXO_NoiseSupBufferSize(nullptr), -1);
    EXPECT_EQ(VEXO_DestroyNoiseSup(nullptr), 0);
}

TEST(VexoNoiseSup, SilenceStaysSilent) {
    for (int rate : {8000, 16000, 32000}) {
        NoiseSup ns(VEXO_CreateNoiseSupEx(rate, 2));
        std::vector<float> v(static_cast<size_t>(rate / 2), 0.0f);
        suppress(ns.get(), v);
        for (float x : v)
            ASSERT_EQ(x, 0.0f) << rate;
        std::vector<int16_t> s(static_cast<size_t>(rate / 100), 0), out(s.size(), 7);
        ASSERT_EQ(VEXO_DoNoiseSup16(ns.get(), s.data(), out.data()), 1);
        for (int16_t x : out)
            ASSERT_EQ(x, 0);
    }
}

TEST(VexoNoiseSup, StationaryNoiseIsReducedAndATonePasses) {
    for (int rate : {8000, 16000, 32000}) {
        SCOPED_TRACE(rate);
        NoiseSup ns(VEXO_CreateNoiseSupEx(rate, 2));
        std::vector<float> v = whiteNoise(static_cast<size_t>(rate) * 2, 0.05f, 3);
        const double before = energy(v, static_cast<size_t>(rate));
        suppress(ns.get(), v);
        EXPECT_LT(energy(v, static_cast<size_t>(rate)), 0.25 * before) << "at least 6 dB less noise";

        // Short tone bursts well above the noise (speech-like: they come and go) pass.
        std::vector<float> bursts = whiteNoise(static_cast<size_t>(rate) * 3, 0.01f, 4);
        const size_t period = static_cast<size_t>(rate) / 2, on = static_cast<size_t>(rate) * 3 / 20;
        for (size_t i = 0; i < bursts.size(); ++i)
            if (i % period < on)
                bursts[i] += 0.3f * std::sin(2 * M_PI * (400.0 + 150.0 * (i / period)) * i / rate);
        std::vector<float> original = bursts;
        NoiseSup ns2(VEXO_CreateNoiseSupEx(rate, 2));
        suppress(ns2.get(), bursts);
        double burstBefore = 0, burstAfter = 0;
        for (size_t i = static_cast<size_t>(rate); i < bursts.size(); ++i)
            if (i % period < on) {
                burstBefore += original[i] * original[i];
                burstAfter += bursts[i] * bursts[i];
            }
        EXPECT_GT(burstAfter, 0.5 * burstBefore);
    }
}

TEST(VexoNoiseSup, RefusedIntensityKeepsThePreviousPolicy) {
    NoiseSup a(VEXO_CreateNoiseSupEx(16000, 0));
    NoiseSup b(VEXO_CreateNoiseSupEx(16000, 0));
    NoiseSup c(VEXO_CreateNoiseSupEx(16000, 3));
    EXPECT_EQ(VEXO_SetNoiseSupIntensity(b.get(), 4), 0);
    EXPECT_EQ(VEXO_SetNoiseSupIntensity(b.get(), -1), 0);
    EXPECT_EQ(VEXO_SetNoiseSupIntensity(nullptr, 1), 0);
    std::vector<float> va = whiteNoise(16000, 0.05f, 9), vb = va, vc = va;
    suppress(a.get(), va);
    suppress(b.get(), vb);
    suppress(c.get(), vc);
    EXPECT_EQ(va, vb) << "b still runs policy 0";
    EXPECT_NE(va, vc);
    EXPECT_EQ(VEXO_SetNoiseSupIntensity(c.get(), 1), 1);
}

TEST(VexoNoiseSup, FullScaleInputSaturatesInsteadOfWrapping) {
    NoiseSup ns(VEXO_CreateNoiseSupEx(8000, 0));
    std::vector<int16_t> in(80), out(80);
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 80; ++i)
            in[i] = (i % 2) ? 32767 : -32768;
        ASSERT_EQ(VEXO_DoNoiseSup16(ns.get(), in.data(), out.data()), 1);
    }
    int sameSign = 0;
    for (int i = 0; i < 80; ++i)
        sameSign += (out[i] >= 0) == (in[i] >= 0);
    EXPECT_GT(sameSign, 70) << "no wrap-around";
    float buf[80];
    EXPECT_EQ(VEXO_DoNoiseSup(ns.get(), nullptr, buf), 0);
    EXPECT_EQ(VEXO_DoNoiseSup(nullptr, buf, buf), 0);
    EXPECT_EQ(VEXO_DoNoiseSup16(ns.get(), in.data(), nullptr), 0);
}
