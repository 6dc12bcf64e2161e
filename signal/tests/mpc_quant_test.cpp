// The Musepack encoder's scale factors, noise estimates and quantisers.
#include "mpc_quant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace zavo::mpc;

TEST(MpcScaleFactors, CombinationRulesByBudget) {
    int a[3] = {20, 21, 22};
    combineScaleFactors(a, 24); // quality 0: 2 + 5 fits
    EXPECT_EQ(a[0], 20);
    EXPECT_EQ(a[1], 20);
    EXPECT_EQ(a[2], 20);
    int b[3] = {20, 21, 22};
    combineScaleFactors(b, 4); // quality 8: only the middle one moves
    EXPECT_EQ(b[0], 20);
    EXPECT_EQ(b[1], 20);
    EXPECT_EQ(b[2], 22);
    int c[3] = {20, 40, 60};
    combineScaleFactors(c, 24);
    EXPECT_EQ(c[0], 20);
    EXPECT_EQ(c[1], 40);
    EXPECT_EQ(c[2], 60);
    EXPECT_EQ(combinationPenalty(-1), 255);
    EXPECT_EQ(combinationPenalty(12), 255);
    EXPECT_EQ(combinationPenalty(11), 246);
}

TEST(MpcScaleFactors, ExtractionClippingAndSilentSubBlocks) {
    ScaleTables t;
    Init_Skalenfaktoren(&t);
    std::vector<float> x(36, 0.0f);
    x[0] = 1.2e5f; // above 10^(63.8945 / 12.6)
    x[1] = -1.2e5f;
    x[20] = 1000.0f;
    int previous[3] = {30, 31, 50};
    const BandScale b = extractScaleFactors(x.data(), previous, 0, t);
    EXPECT_EQ(b.index[0], -6);
    EXPECT_TRUE(b.clipped);
    EXPECT_EQ(b.index[1], int(std::floor(-12.6 * 3 + 57.8945)));
    EXPECT_EQ(b.index[2], 50); // silent: the index the band ended the last frame with
    for (float v : x)
        ASSERT_LE(std::fabs(v), 32767.0f);
    EXPECT_EQ(x[0], 32767.0f);
    EXPECT_EQ(x[1], -32767.0f);
    EXPECT_EQ(previous[2], 50);
    EXPECT_EQ(previous[1], b.index[1]);
    // A sub-block normalised by its own index peaks near 10^(56.89 / 12.6).
    EXPECT_NEAR(x[20], 1000.0f * std::pow(10.0, (b.index[1] - 1) / 12.6), 0.5);
    EXPECT_GT(x[20], 20000.0f);
    EXPECT_LT(x[20], 32768.0f);
}

TEST(MpcQuantiser, RangesRoundingAndEstimates) {
    std::vector<float> x(36);
    for (int n = 0; n < 36; ++n)
        x[n] = float(30000 * std::sin(0.7 * n));
    std::vector<uint16_t> q(36);
    for (int r : {1, 2, 5, 15}) {
        QuantizeSubband(q.data(), x.data(), r);
        for (uint16_t v : q)
            ASSERT_LE(v, 2 * halfRange(r)) << r;
    }
    // Fine resolutions reconstruct closely.
    QuantizeSubband(q.data(), x.data(), 15);
    for (int n = 0; n < 36; ++n)
        EXPECT_NEAR((int(q[n]) - halfRange(15)) * quantStep(15), x[n] * inputCompensation(15), quantStep(15));
    for (int r = 1; r <= 15; ++r)
        EXPECT_LE(ISNR_Schaetzer(x.data(), r, 1.0f), ISNR_Schaetzer_Trans(x.data(), r, 1.0f) * 1.0001f) << r;
    EXPECT_LT(ISNR_Schaetzer(x.data(), 15, 1.0f), ISNR_Schaetzer(x.data(), 8, 1.0f));
    EXPECT_LT(ISNR_Schaetzer(x.data(), 8, 1.0f), ISNR_Schaetzer(x.data(), 1, 1.0f));
    EXPECT_LT(ISNR_Schaetzer(x.data(), 15, 1.0f), 1e-7f);
    // Zero shaping coefficients quantise like the plain quantiser.
    const float none[6] = {0, 0, 0, 0, 0, 0};
    std::vector<float> error(42, 5.0f);
    std::vector<uint16_t> shaped(36);
    for (int r : {1, 4, 9}) {
        QuantizeSubband(q.data(), x.data(), r);
        QuantizeSubbandWithNoiseShaping(shaped.data(), x.data(), r, error.data(), none);
        EXPECT_EQ(q, shaped) << r;
        EXPECT_EQ(error[0], 0.0f); // every band starts from a zero history
    }
}

} // namespace
