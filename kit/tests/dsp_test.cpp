#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "zavokit/zk_dsp.h"

namespace {

std::vector<float> noise(size_t n, unsigned seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// y[n] = (sum b[k] x[n-k] - sum_{k>=1} a[k] y[n-k]) / a[0], over the whole signal at once.
std::vector<double> referenceFilter(const std::vector<double>& a, const std::vector<double>& b,
                                    const std::vector<float>& x) {
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double acc = 0.0;
        for (size_t k = 0; k < b.size() && k <= n; ++k)
            acc += b[k] * x[n - k];
        for (size_t k = 1; k < a.size() && k <= n; ++k)
            acc -= a[k] * y[n - k];
        y[n] = acc / a[0];
    }
    return y;
}

} // namespace

TEST(Dsp, FloatToWordRoundsAndClips) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int16_t w16;
        int32_t w24;
        int32_t w32;
    } cases[] = {
        {0.0f, 0, 0, 0},
        {0.5f, 16384, 4194304, 1073741824},
        {-0.5f, -16384, -4194304, -1073741824},
        {1.0f, 32767, 8388607, 2147483647},
        {-1.0f, -32768, -8388608, INT32_MIN},
        {1.5f, 32767, 8388607, 2147483647},
        {-7.0f, -32768, -8388608, INT32_MIN},
        {inf, 32767, 8388607, 2147483647},
        {-inf, -32768, -8388608, INT32_MIN},
        {nan, 0, 0, 0},
        {0.5f / 32768.0f, 1, 128, 32768}, // half a step rounds away from zero
        {-0.5f / 32768.0f, -1, -128, -32768},
        {std::nextafter(0.5f, 0.0f) / 32768.0f, 0, 128, 32768}, // just below half a step rounds down
        {32766.5f / 32768.0f, 32767, 8388224, 2147385344},
    };
    const size_t n = std::size(cases);
    std::vector<float> in(n);
    for (size_t i = 0; i < n; ++i)
        in[i] = cases[i].in;
    std::vector<int16_t> w16(n);
    std::vector<int32_t> w24(n), w32(n);
    ZKUTILS_ConvertIEEEFloatToWord16(in.data(), w16.data(), int64_t(n));
    ZKUTILS_ConvertIEEEFloatToWord24(in.data(), w24.data(), int64_t(n));
    ZKUTILS_ConvertIEEEFloatToWord32(in.data(), w32.data(), int64_t(n));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(w16[i], cases[i].w16) << "case " << i;
        EXPECT_EQ(w24[i], cases[i].w24) << "case " << i;
        EXPECT_EQ(w32[i], cases[i].w32) << "case " << i;
    }
}

TEST(Dsp, FloatToWordMatchesExactArithmeticOverAllMagnitudes) {
    // Every 2111th float bit pattern (NaN, infinities, subnormals and both signs included)
    // against rounding done in double, where it is exact.
    std::vector<float> in;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 2111) {
        uint32_t b = uint32_t(bits);
        float f;
        std::memcpy(&f, &b, sizeof f);
        in.push_back(f);
    }
    std::vector<int16_t> w16(in.size());
    std::vector<int32_t> w24(in.size()), w32(in.size());
    ZKUTILS_ConvertIEEEFloatToWord16(in.data(), w16.data(), int64_t(in.size()));
    ZKUTILS_ConvertIEEEFloatToWord24(in.data(), w24.data(), int64_t(in.size()));
    ZKUTILS_ConvertIEEEFloatToWord32(in.data(), w32.data(), int64_t(in.size()));
    auto exact = [](float x, double scale) -> int64_t {
        if (std::isnan(x)) return 0;
        double v = std::clamp(double(x) * scale, -scale, scale - 1.0);
        return int64_t(v + (v < 0.0 ? -0.5 : 0.5));
    };
    size_t bad = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        bad += w16[i] != exact(in[i], 32768.0);
        bad += w24[i] != exact(in[i], 8388608.0);
        bad += w32[i] != exact(in[i], 2147483648.0);
    }
    EXPECT_EQ(bad, 0u);
}

TEST(Dsp, WordsSurviveARoundTrip) {
    std::vector<int16_t> words(65536);
    for (int i = 0; i < 65536; ++i)
        words[size_t(i)] = int16_t(i - 32768);
    std::vector<float> f(words.size());
    ZKUTILS_ConvertWord16ToIEEEFloat(words.data(), f.data(), int64_t(words.size()));
    EXPECT_EQ(f.front(), -1.0f);
    EXPECT_EQ(f.back(), 32767.0f / 32768.0f);
    std::vector<int16_t> back(words.size());
    ZKUTILS_ConvertIEEEFloatToWord16(f.data(), back.data(), int64_t(f.size()));
    EXPECT_EQ(back, words);

    const int32_t w32[] = {INT32_MIN, -1, 0, 1 << 8, INT32_MAX};
    float f32[5];
    ZKUTILS_ConvertWord32ToIEEEFloat(w32, f32, 5);
    EXPECT_EQ(f32[0], -1.0f);
    EXPECT_EQ(f32[1], -1.0f / 2147483648.0f);
    EXPECT_EQ(f32[3], 256.0f / 2147483648.0f);
    EXPECT_EQ(f32[4], 1.0f);
}

TEST(Dsp, FilterMatchesTheDifferenceEquationAcrossBlocks) {
    // A sixth-order elliptic low-pass stored as order 7 (the last coefficients are zero).
    const std::vector<double> den = {1,
                                     4.2885221720208655,
                                     8.017215251564679,
                                     8.305310755628911,
                                     5.0599138624699895,
                                     1.7436762341517453,
                                     0.27677380690635406,
                                     0};
    const std::vector<double> num = {
        0.41467523480641083, 2.4269568048017307, 5.978140847415679,  7.931702161078539,
        5.978140847415678,   2.4269568048017307, 0.4146752348064108, 0};
    // A filter whose first denominator coefficient is not 1, and the pure gain of order 0.
    const std::vector<double> den2 = {2.0, -0.5, 0.25}, num2 = {1.0, 0.3, -0.2};
    const std::vector<double> den0 = {4.0}, num0 = {2.0};
    struct Case {
        const std::vector<double>& a;
        const std::vector<double>& b;
    } cases[] = {{den, num}, {den2, num2}, {den0, num0}};

    const std::vector<float> x = noise(3001, 7);
    for (const auto& c : cases) {
        const int order = int(c.a.size()) - 1;
        const std::vector<double> expected = referenceFilter(c.a, c.b, x);
        // Callers keep order + 1 values per state vector.
        std::vector<double> s1(size_t(order) + 1, 0.0), s2(size_t(order) + 1, 0.0);
        std::vector<double> y(x.size(), -1.0);
        const int blocks[] = {0, 1, 17, 1000, 1983};
        size_t at = 0;
        for (int len : blocks) {
            FilterBlockFloat(c.a.data(), c.b.data(), order, s1.data(), s2.data(), x.data() + at,
                             y.data() + at, len);
            at += size_t(len);
        }
        ASSERT_EQ(at, x.size());
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::fabs(y[i] - expected[i]));
        EXPECT_LT(worst, 1e-9) << "order " << order;
    }
}

TEST(Dsp, VectorHelpersMatchPlainLoops) {
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(1027)}) {
        std::vector<float> x = noise(n, unsigned(n), 1.5f);
        if (n > 4) x[n / 2] = -2.0f, x[n - 1] = 2.0f; // a tie: the first one wins

        double sum = 0.0;
        float absMax = 0.0f, mn = x[0], mx = x[0];
        int64_t arg = 0, clips = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += double(x[i]) * x[i];
            if (std::fabs(x[i]) > absMax) absMax = std::fabs(x[i]), arg = int64_t(i);
            mn = std::min(mn, x[i]);
            mx = std::max(mx, x[i]);
            clips += x[i] > 0.9999f || x[i] < -0.9999f;
        }
        EXPECT_NEAR(FVectorSumOfSquares(x.data(), int64_t(n)), sum, 1e-12 * sum) << n;
        EXPECT_EQ(FVectorAbsMax(x.data(), int64_t(n)), absMax) << n;
        float value = 0.0f;
        EXPECT_EQ(FVectorArgAbsMax(x.data(), int64_t(n), &value), arg) << n;
        EXPECT_EQ(value, x[size_t(arg)]) << n;
        EXPECT_EQ(FVectorMin(x.data(), int64_t(n)), mn) << n;
        EXPECT_EQ(FVectorMax(x.data(), int64_t(n)), mx) << n;
        EXPECT_EQ(FVectorCountClips(x.data(), int64_t(n), 0.9999f, -0.9999f), clips) << n;

        std::vector<float> dst = noise(n, 99), expected = dst;
        for (size_t i = 0; i < n; ++i)
            expected[i] = (expected[i] + x[i]) * 0.25f;
        FVectorAdd(dst.data(), x.data(), int64_t(n));
        FVectorMulScalar(dst.data(), 0.25f, int64_t(n));
        EXPECT_EQ(dst, expected) << n;
    }
    float value = 5.0f;
    EXPECT_EQ(FVectorArgAbsMax(nullptr, 0, &value), -1);
    EXPECT_EQ(FVectorSumOfSquares(nullptr, 4), 0.0);
    EXPECT_EQ(FVectorCountClips(nullptr, 4, 1.0f, -1.0f), 0);
}
