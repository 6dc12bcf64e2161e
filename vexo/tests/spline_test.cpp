#include <gtest/gtest.h>

#include "dsp_test_support.h"
#include "vexo/vexo_resample.h"

#include <cmath>
#include <vector>

namespace {
constexpr float kNatural = 1e30f;
}

TEST(Spline, TwoNaturalPointsMakeAStraightLine) {
    const float x[] = {1.0f, 3.0f}, y[] = {2.0f, 6.0f};
    float y2[2] = {7.0f, 7.0f};
    VEXOSPLINE_Estimate(x, y, 2, y2, kNatural, kNatural);
    EXPECT_EQ(y2[0], 0.0f);
    EXPECT_EQ(y2[1], 0.0f);
    for (float at : {1.0f, 1.5f, 2.0f, 2.75f, 3.0f})
        EXPECT_FLOAT_EQ(VEXOSPLINE_Interpolate(x, y, y2, 2, at), 2.0f * at);
}

TEST(Spline, ValuesMatchHandComputedReferences) {
    // Natural spline through (0,0), (1,1), (2,0): y2 = 0, -3, 0, so on [0, 1] it is 1.5 t - 0.5 t^3.
    const float x[] = {0, 1, 2}, y[] = {0, 1, 0};
    float y2[3];
    VEXOSPLINE_Estimate(x, y, 3, y2, kNatural, kNatural);
    EXPECT_FLOAT_EQ(y2[0], 0.0f);
    EXPECT_FLOAT_EQ(y2[1], -3.0f);
    EXPECT_FLOAT_EQ(y2[2], 0.0f);
    const struct {
        float at, expected;
    } cases[] = {
        {0.5f, 0.6875f}, {1.5f, 0.6875f}, {1.0f, 1.0f}, {0.25f, 1.5f * 0.25f - 0.5f * 0.25f * 0.25f * 0.25f}};
    for (const auto& c : cases)
        EXPECT_NEAR(VEXOSPLINE_Interpolate(x, y, y2, 3, c.at), c.expected, 1e-6) << c.at;
}

TEST(Spline, ClampedSplineReproducesACubic) {
    // With the true end slopes, the spline through samples of a cubic is that cubic.
    auto f = [](double t) { return t * t * t - 2.0 * t * t + 0.5 * t + 1.0; };
    auto df = [](double t) { return 3.0 * t * t - 4.0 * t + 0.5; };
    const std::vector<float> x = {-1.0f, -0.25f, 0.5f, 0.75f, 1.5f, 2.0f, 3.25f};
    std::vector<float> y, y2(x.size());
    for (float t : x)
        y.push_back(static_cast<float>(f(t)));
    VEXOSPLINE_Estimate(x.data(), y.data(), static_cast<int>(x.size()), y2.data(),
                        static_cast<float>(df(x.front())), static_cast<float>(df(x.back())));
    for (int i = 0; i <= 100; ++i) {
        const double t = -1.0 + 4.25 * i / 100.0;
        EXPECT_NEAR(VEXOSPLINE_Interpolate(x.data(), y.data(), y2.data(), static_cast<int>(x.size()),
                                           static_cast<float>(t)),
                    f(t), 2e-4)
            << t;
    }
}

TEST(Spline, TooFewPointsAreReported) {
    dsptest::LogCapture log;
    const float x[] = {0}, y[] = {1};
    float y2[1] = {5.0f};
    VEXOSPLINE_Estimate(x, y, 1, y2, kNatural, kNatural);
    EXPECT_EQ(y2[0], 5.0f);
    EXPECT_TRUE(log.contains("VEXOSPLINE_Estimate: Spline estimation must have 2 or more points"));
}

TEST(Interpolate, LinearInsideAndBeyondTheTable) {
    const float x[] = {0, 1, 3, 4}, y[] = {0, 2, 3, -1};
    const struct {
        float at, expected;
    } cases[] = {
        {0.0f, 0.0f},   {0.5f, 1.0f},  {1.0f, 2.0f},  {2.0f, 2.5f},
        {3.5f, 1.0f},   {4.0f, -1.0f}, {5.0f, -5.0f}, // the last segment extended
        {-1.0f, -2.0f},                               // the first segment extended
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(VEXOINTERPOLATE_Linear(x, y, 4, c.at), c.expected) << c.at;
    EXPECT_EQ(VEXOINTERPOLATE_Linear(x, y, 1, 9.0f), 0.0f);
}
