#include "vexo/vexo_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<float> window(int type, int length) {
    std::vector<float> w(static_cast<size_t>(length), -7.0f);
    EXPECT_EQ(VEXO_CreateWindow(type, w.data(), length), 1);
    return w;
}

} // namespace

TEST(VexoWindow, NamesAndNumbers) {
    const char* names[] = {"Rectangular",      "Triangular", "Half-Triangular", "Hann",
                           "Hann-Periodic",    "Hamming",    "Blackman",        "Blackman-Harris",
                           "Blackman-Nuttall", "Nuttal",     "Flat-Top"};
    for (int t = 0; t < VEXO_WINDOW_COUNT; ++t) {
        EXPECT_STREQ(VEXO_GetWindowName(t), names[t]);
        EXPECT_EQ(VEXO_GetWindowType(names[t]), t);
    }
    EXPECT_EQ(VEXO_GetWindowName(11), nullptr);
    EXPECT_EQ(VEXO_GetWindowName(-1), nullptr);

    struct Case {
        const char* name;
        int type;
    } cases[] = {{"HANNING", 3},        {"hann", 3},    {"hanning-periodic", 4}, {"Hann-P", 0},
                 {"Hann-Periodics", 0}, {"nuttall", 0}, {"blackman-harris", 7},  {"", 0},
                 {"FLAT-TOP", 10}};
    for (const Case& c : cases)
        EXPECT_EQ(VEXO_GetWindowType(c.name), c.type) << c.name;
    EXPECT_EQ(VEXO_GetWindowType(nullptr), 0);
}

TEST(VexoWindow, UnknownTypeOrNullVectorFailsAndWritesNothing) {
    std::vector<float> w(8, 5.0f);
    for (int type : {11, -1, 1000}) {
        EXPECT_EQ(VEXO_CreateWindow(type, w.data(), 8), 0);
        for (float v : w)
            EXPECT_EQ(v, 5.0f);
    }
    EXPECT_EQ(VEXO_CreateWindow(3, nullptr, 8), 0);
    EXPECT_EQ(VEXO_CreateWindow(3, w.data(), 0), 1);
    EXPECT_EQ(VEXO_CreateWindow(3, w.data(), -4), 1);
    EXPECT_EQ(w[0], 5.0f);
}

TEST(VexoWindow, ShapesOfLengthEight) {
    const std::vector<float> hann = window(VEXO_WINDOW_HANN, 8);
    EXPECT_EQ(hann[0], 0.0f);
    EXPECT_EQ(hann[7], 0.0f);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(hann[n], hann[7 - n]);
    EXPECT_NEAR(hann[1], 0.5 * (1 - std::cos(2 * M_PI / 7)), 1e-7);

    const std::vector<float> periodic = window(VEXO_WINDOW_HANN_PERIODIC, 8);
    EXPECT_EQ(periodic[0], 0.0f);
    EXPECT_FLOAT_EQ(periodic[4], 1.0f);
    EXPECT_GT(periodic[7], 0.1f) << "periodic Hann is not symmetric";
    EXPECT_FLOAT_EQ(periodic[1], periodic[7]);

    const std::vector<float> blackman = window(VEXO_WINDOW_BLACKMAN, 8);
    EXPECT_NEAR(blackman[0], 0.0, 1e-7);
    EXPECT_EQ(blackman[3], blackman[4]);
    EXPECT_NEAR(blackman[3], 0.42 - 0.5 * std::cos(2 * M_PI * 3 / 8) + 0.08 * std::cos(4 * M_PI * 3 / 8),
                1e-7);

    const std::vector<float> tri = window(VEXO_WINDOW_TRIANGULAR, 8);
    const float triExpected[] = {0, 1.0f / 3, 2.0f / 3, 1, 1, 2.0f / 3, 1.0f / 3, 0};
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ(tri[n], triExpected[n]);

    const std::vector<float> ramp = window(VEXO_WINDOW_HALF_TRIANGULAR, 8);
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ(ramp[n], n / 7.0f);

    const std::vector<float> hamming = window(VEXO_WINDOW_HAMMING, 8);
    EXPECT_FLOAT_EQ(hamming[0], 0.08f);
    EXPECT_FLOAT_EQ(hamming[7], 0.08f);
}

TEST(VexoWindow, FourTermWindowsAreSymmetricAndPeakInTheMiddle) {
    // Odd length: the centre is sample 32, at angle pi.
    struct Case {
        int type;
        double centre;
    } cases[] = {{VEXO_WINDOW_BLACKMAN_HARRIS, 0.35875 + 0.48829 + 0.14128 + 0.01168},
                 {VEXO_WINDOW_BLACKMAN_NUTTALL, 0.355768 + 0.487396 + 0.144232 + 0.012604},
                 {VEXO_WINDOW_NUTTAL, 0.3635819 + 0.4891775 + 0.1365995 + 0.0106411},
                 {VEXO_WINDOW_FLAT_TOP, 1 + 1.93 + 1.29 + 0.388 + 0.028}};
    for (const Case& c : cases) {
        const std::vector<float> w = window(c.type, 65);
        EXPECT_NEAR(w[32], c.centre, 1e-6) << c.type;
        for (int n = 0; n < 65; ++n)
            ASSERT_EQ(w[n], w[64 - n]) << c.type;
    }
}

TEST(VexoWindow, DegenerateLengths) {
    // A single sample holds the formula at angle 0.
    EXPECT_EQ(window(VEXO_WINDOW_HANN, 1)[0], 0.0f);
    EXPECT_NEAR(window(VEXO_WINDOW_FLAT_TOP, 1)[0], 1 - 1.93 + 1.29 - 0.388 + 0.028, 1e-6);
    EXPECT_FLOAT_EQ(window(VEXO_WINDOW_HAMMING, 1)[0], 0.08f);
    // Zero denominators give not-a-number, without a failure.
    EXPECT_TRUE(std::isnan(window(VEXO_WINDOW_TRIANGULAR, 2)[0]));
    EXPECT_TRUE(std::isnan(window(VEXO_WINDOW_HALF_TRIANGULAR, 1)[0]));
    // Odd triangular windows peak at exactly 1.
    const std::vector<float> tri = window(VEXO_WINDOW_TRIANGULAR, 5);
    const float expected[] = {0, 0.5f, 1, 0.5f, 0};
    for (int n = 0; n < 5; ++n)
        EXPECT_FLOAT_EQ(tri[n], expected[n]);
}

TEST(VexoWindow, ApplyAndNormFactors) {
    std::vector<float> w = window(VEXO_WINDOW_HANN_PERIODIC, 16);
    std::vector<float> v(16, 2.0f);
    EXPECT_EQ(VEXO_ApplyWindow(w.data(), v.data(), 16), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], 2.0f * w[i]);
    EXPECT_EQ(VEXO_ApplyWindow(w.data(), v.data(), 0), 1);
    EXPECT_EQ(VEXO_ApplyWindow(w.data(), v.data(), -3), 1);

    EXPECT_NEAR(VEXO_GetWindowNormFactor(w.data(), 16), 0.5, 1e-7);
    EXPECT_NEAR(VEXO_GetTwoWindowNormFactor(w.data(), w.data(), 16), 0.375, 1e-7);
    EXPECT_EQ(VEXO_GetWindowNormFactor(nullptr, 16), 0.0);
    EXPECT_TRUE(std::isnan(VEXO_GetWindowNormFactor(w.data(), 0)));
    const double negative = VEXO_GetWindowNormFactor(w.data(), -2);
    EXPECT_EQ(negative, 0.0);
    EXPECT_TRUE(std::signbit(negative));
    EXPECT_EQ(VEXO_GetTwoWindowNormFactor(w.data(), nullptr, 16), 0.0);
    EXPECT_EQ(VEXO_GetTwoWindowNormFactor(w.data(), w.data(), 0), 0.0);
}

TEST(VexoWindow, TypeFromSettingsString) {
    struct Case {
        const char* config;
        int expected;
    } cases[] = {
        {"win=hamming", 5}, {"size=1024,win=Blackman-Harris", 7}, {"size=1024", 3}, {"win=foo", 0}, {"", 3},
        {nullptr, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(VEXO_GetWindowTypeFromStringConfig(c.config, "win", 3), c.expected)
            << (c.config ? c.config : "null");
}
