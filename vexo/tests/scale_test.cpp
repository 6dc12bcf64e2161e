#include "vexo/vexo_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST(VexoScale, Conversions) {
    struct Case {
        double (*fn)(double);
        double in;
        double out;
    } cases[] = {
        {VEXOUTIL_Freq2LogFreq, 0.5, 1.0},
        {VEXOUTIL_Freq2LogFreq, 1.0, 0.0},
        {VEXOUTIL_Freq2LogFreq, 1000.0, 3.0},
        {VEXOUTIL_LogFreq2Freq, 3.0, 1000.0},
        {VEXOUTIL_Freq2Mels, 700.0, 1127.01048 * std::log(2.0)},
        {VEXOUTIL_Mels2Freq, 1127.01048 * std::log(2.0), 700.0},
        {VEXOUTIL_Freq2Mels, 0.0, 0.0},
        {VEXOUTIL_Freq2Bark, 0.0, 0.009880060319993549},
        {VEXOUTIL_Freq2Bark, 0.999, 0.009880060319993549},
        {VEXOUTIL_Freq2Bark, 1000.0, 13 * std::atan(0.76) + 3.5 * std::atan(std::pow(1000.0 / 7500, 2))},
        {VEXOUTIL_Bark2Freq, 0.0, 0.0},
        {VEXOUTIL_Bark2Freq, 2.5, 200.0},
        {VEXOUTIL_Bark2Freq, 9.0, 1000.0},
        {VEXOUTIL_Bark2Freq, 24.0, 13500.0},
        {VEXOUTIL_Bark2Freq, 30.0, 31500.0},
        {VEXOUTIL_Bark2Freq, -0.5, -30.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.fn(c.in), c.out, 1e-9 * std::max(1.0, std::fabs(c.out))) << c.in;
    EXPECT_TRUE(std::isfinite(VEXOUTIL_Bark2Freq(1e300)));
    // Mel conversions are exact inverses; bark ones are not.
    for (double f : {50.0, 440.0, 8000.0})
        EXPECT_NEAR(VEXOUTIL_Mels2Freq(VEXOUTIL_Freq2Mels(f)), f, 1e-9);
}

namespace {

struct XcorrDeleter {
    void operator()(_VEXO_XCORRPROC* p) const { VEXO_XcorrProcDestroy(p); }
};
using Xcorr = std::unique_ptr<_VEXO_XCORRPROC, XcorrDeleter>;

} // namespace

TEST(VexoXcorr, ImpulseGivesOneQuarterAtLagZero) {
    Xcorr p(VEXO_XcorrProcCreate(4, 4));
    ASSERT_TRUE(p);
    ASSERT_EQ(VEXO_XcorrVectorLength(p.get()), 7);
    const float x[] = {1, 0, 0, 0};
    float out[7];
    ASSERT_EQ(VEXO_XcorrProcExecute(p.get(), x, x, out), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(out[i], i == 3 ? 0.25f : 0.0f, 1e-7) << i;
}

TEST(VexoXcorr, MatchesTheDirectSumForUnequalLengths) {
    const int lenX = 37, lenY = 50, M = 50;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> x(lenX), y(lenY);
    for (float& v : x)
        v = d(rng);
    for (float& v : y)
        v = d(rng);
    Xcorr p(VEXO_XcorrProcCreate(lenX, lenY));
    std::vector<float> out(2 * M - 1);
    ASSERT_EQ(VEXO_XcorrProcExecute(p.get(), x.data(), y.data(), out.data()), 2 * M - 1);
    for (int tau = -(M - 1); tau <= M - 1; ++tau) {
        double sum = 0;
        for (int n = 0; n < lenY; ++n)
            if (n + tau >= 0 && n + tau < lenX) sum += x[n + tau] * y[n];
        EXPECT_NEAR(out[tau + M - 1], sum / M, 1e-5) << tau;
    }
}

TEST(VexoXcorr, DelayOfTwoSamples) {
    const int n = 64;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> y(n, 0.0f), x(n, 0.0f);
    for (int i = 0; i < n - 2; ++i)
        y[i] = d(rng); // equal energy after the shift
    for (int i = 0; i < n - 2; ++i)
        x[i + 2] = y[i];
    int lag = 0;
    EXPECT_NEAR(VEXO_XcorrCoef(x.data(), n, y.data(), n, &lag), 1.0, 1e-5);
    EXPECT_EQ(lag, 2);
    EXPECT_NEAR(VEXO_XcorrCoef(y.data(), n, x.data(), n, &lag), 1.0, 1e-5);
    EXPECT_EQ(lag, -2);
    EXPECT_NEAR(VEXO_XcorrCoef(x.data(), n, y.data(), n, nullptr), 1.0, 1e-5);

    // The phase transform whitens the spectrum: a sharp peak at the same lag.
    Xcorr p(VEXO_XcorrProcCreate(n, n));
    std::vector<float> out(2 * n - 1);
    ASSERT_EQ(VEXO_XcorrPhatProcess(p.get(), x.data(), y.data(), out.data()), 2 * n - 1);
    int peak = 0;
    for (int i = 1; i < 2 * n - 1; ++i)
        if (out[i] > out[peak]) peak = i;
    EXPECT_EQ(peak - (n - 1), 2);
    EXPECT_GT(out[peak], 0.5f);
}

TEST(VexoXcorr, BadInput) {
    const float x[4] = {1, 2, 3, 4};
    int lag = 12345;
    EXPECT_EQ(VEXO_XcorrCoef(nullptr, 4, x, 4, &lag), -1.0);
    EXPECT_EQ(VEXO_XcorrCoef(x, 4, nullptr, 4, &lag), -1.0);
    EXPECT_EQ(lag, 12345);
    EXPECT_EQ(VEXO_XcorrCoef(x, 0, x, 4, &lag), -1.0);
    for (auto [a, b] : {std::pair{0, 4}, {4, -1}, {1 << 30, 4}, {0x7fffffff, 0x7fffffff}})
        EXPECT_EQ(VEXO_XcorrProcCreate(a, b), nullptr) << a << " " << b;
    EXPECT_EQ(VEXO_XcorrVectorLength(nullptr), -1);
    EXPECT_EQ(VEXO_XcorrProcDestroy(nullptr), 0);
    Xcorr p(VEXO_XcorrProcCreate(4, 4));
    float out[7];
    EXPECT_EQ(VEXO_XcorrProcExecute(p.get(), x, nullptr, out), 0);
    EXPECT_EQ(VEXO_XcorrProcExecute(nullptr, x, x, out), 0);
}
