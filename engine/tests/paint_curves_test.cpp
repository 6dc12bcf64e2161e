// Curve types: names, name lookup, equal-gain partners, records and evaluation.
#include "zavo/zavo.h"

#include <gtest/gtest.h>

#include <QEasingCurve>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(CurveTypes, Arithmetic) {
    EXPECT_EQ(ZAVOCURVES_GetCurveType(3, 6), 14);
    EXPECT_EQ(ZAVOCURVES_GetCurveShape(14), 3);
    EXPECT_EQ(ZAVOCURVES_GetCurveMovement(14), 2);
    EXPECT_EQ(ZAVOCURVES_GetCurveShape(-4), -1);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainCurveType(4 * 7 + 0), 4 * 7 + 1);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainCurveType(4 * 7 + 1), 4 * 7 + 0);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainCurveType(4 * 7 + 2), 4 * 7 + 2);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainCurveType(4 * 7 + 3), 4 * 7 + 3);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainMovement(0), 1);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainMovement(3), 3);
    EXPECT_EQ(ZAVOCURVES_GetEqualGainMovement(4), 0);
}

TEST(CurveTypes, Names) {
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeName(0), "Linear");
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeName(14), "Linear");
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeName(-1), "Linear");
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeName(12), "SineCurve");
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeShortName(5), "Sine");
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeShortName(13), "Cosine");
    EXPECT_STREQ(ZAVOCURVES_GetCurveShapeShortName(99), "Linear");
    EXPECT_STREQ(ZAVOCURVES_GetCurveMovementName(2), "Accelerating then Decelarating");
    EXPECT_STREQ(ZAVOCURVES_GetCurveMovementName(3), "Decelarating then Accelerating");
    EXPECT_STREQ(ZAVOCURVES_GetCurveMovementName(7), "Accelerating");
    EXPECT_STREQ(ZAVOCURVES_GetCurveMovementShortName(3), "Dec-Acc");
    EXPECT_STREQ(ZAVOCURVES_GetCurveMovementShortName(-1), "Accel");

    const std::string huge(10240, 'x');
    const std::vector<std::pair<const char*, int>> shapes = {
        {"Sine", 5}, {"sine", 5}, {"SINE", 5}, {"SineCurve", 12}, {"COSINE", 13}, {"quadr", 1},
        {"Bounce", 10}, {"", 0}, {nullptr, 0}, {"Wobble", 0}, {huge.c_str(), 0}};
    for (const auto& [name, shape] : shapes) EXPECT_EQ(ZAVOCURVES_GetCurveShapeFromName(name), shape) << (name ? name : "null");
    const std::vector<std::pair<const char*, int>> movements = {
        {"Decelerating then Accelerating", 3}, {"Decelarating then Accelerating", 3}, {"Dec-Acc", 3},
        {"accelerating then decelerating", 2}, {"decel", 1}, {"Accel", 0}, {"", 0}, {nullptr, 0},
        {"sideways", 0}, {huge.c_str(), 0}};
    for (const auto& [name, m] : movements) EXPECT_EQ(ZAVOCURVES_GetCurveMovementFromName(name), m) << (name ? name : "null");
}

TEST(CurveTypes, Records) {
    _ZKCURVE a{}, b{}, c{};
    EXPECT_EQ(ZAVOCURVES_Get(&a, 20), &a);
    EXPECT_EQ(ZAVOCURVES_GetType(&a), 20);
    ZAVOCURVES_Get(&b, 20);
    EXPECT_TRUE(ZAVOCURVE_EqualCurves(&a, &b));
    ZAVOCURVES_Get(&b, 1);
    ZAVOCURVES_Get(&c, 2);
    EXPECT_FALSE(ZAVOCURVE_EqualCurves(&b, &c));
    EXPECT_TRUE(ZAVOCURVE_EqualCurves(nullptr, nullptr));
    EXPECT_FALSE(ZAVOCURVE_EqualCurves(&a, nullptr));
    for (int t : {53, 54, 55, 1000}) {
        ZAVOCURVES_Get(&a, t);
        EXPECT_EQ(a.type, 0);
        EXPECT_EQ(a.evaluate, nullptr);
    }
    for (int t : {-1, -2147483647 - 1}) {
        ZAVOCURVES_Get(&a, t);
        EXPECT_EQ(a.type, t);
        EXPECT_EQ(a.evaluate, nullptr);
        EXPECT_DOUBLE_EQ(ZKCURVES_GetValue(&a, 0.3), 0.3);
    }
    ZAVOCURVES_Get(&a, 0);
    ZAVOCURVES_Get(&b, -3);
    EXPECT_TRUE(ZAVOCURVE_EqualCurves(&a, &b)); // records without evaluation data are alike
    EXPECT_EQ(ZAVOCURVES_GetType(nullptr), 0);
}

TEST(CurveTypes, ByNameThroughTheFoundationLibrary) {
    const _ZKCURVE c = ZKCURVES_GetByName("Sine", "Dec-Acc");
    EXPECT_EQ(c.type, 23);
    EXPECT_EQ(ZKCURVES_GetByName("nothing", "at all").type, 0);
}

TEST(CurveTypes, WithoutTheTableCurvesAreLinear) {
    ZAVOCURVES_Finalize();
    _ZKCURVE c{};
    ZAVOCURVES_Get(&c, 7);
    EXPECT_EQ(c.type, 7);
    EXPECT_DOUBLE_EQ(ZKCURVES_GetValue(&c, 0.25), 0.25);
    EXPECT_EQ(ZKCURVES_GetByName("Cubic", "Decel").type, 0); // no provider
    ZAVOCURVES_Initialize();
    ZAVOCURVES_Initialize(); // a second call creates nothing new
    ZAVOCURVES_Get(&c, 9);
    EXPECT_DOUBLE_EQ(ZKCURVES_GetValue(&c, 0.25), QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.25));
    EXPECT_EQ(ZKCURVES_GetByName("Cubic", "Decel").type, 9);
}

TEST(CurveTypes, QtTypesOfTheTable) {
    const std::vector<std::pair<int, QEasingCurve::Type>> table = {
        {1, QEasingCurve::Linear},     {4, QEasingCurve::InQuad},      {7, QEasingCurve::OutInQuad},
        {33, QEasingCurve::OutElastic}, {43, QEasingCurve::OutInBounce}, {44, QEasingCurve::InCurve},
        {45, QEasingCurve::OutCurve},  {46, QEasingCurve::Linear},     {48, QEasingCurve::SineCurve},
        {49, QEasingCurve::Linear},    {52, QEasingCurve::CosineCurve}};
    for (const auto& [type, qt] : table) {
        _ZKCURVE c{};
        ZAVOCURVES_Get(&c, type);
        const QEasingCurve ref(qt);
        for (double p : {0.0, 0.1, 0.37, 0.5, 0.81, 1.0})
            EXPECT_DOUBLE_EQ(ZKCURVES_GetValue(&c, p), ref.valueForProgress(p)) << type << " at " << p;
    }
}

// Shapes 1 to 10 at 101 points against the published equations, computed in Python.
TEST(CurveTypes, ShapesFollowThePublishedEquations) {
    FILE* f = popen("/usr/bin/python3 " ZAVO_TEST_DATA_DIR "/easing_reference.py", "r");
    ASSERT_TRUE(f) << "python3 with numpy must run";
    for (int type = 4; type < 44; ++type) {
        _ZKCURVE c{};
        ZAVOCURVES_Get(&c, type);
        for (int i = 0; i <= 100; ++i) {
            double want = 0;
            ASSERT_EQ(std::fscanf(f, "%lf", &want), 1) << "python3 with numpy must run";
            EXPECT_NEAR(ZKCURVES_GetValue(&c, i / 100.0), want, 1e-6) << "type " << type << " at " << i;
        }
    }
    EXPECT_EQ(pclose(f), 0);
}

} // namespace
