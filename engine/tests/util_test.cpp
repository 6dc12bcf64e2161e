// Rectangles, hit tests, scale areas, ticks, gain and scale texts, and the plain time texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zavo/zavo.h"

namespace {

TEST(Rects, DefineChangeComposeIntersect) {
    _ZAVORECT r = ZAVOUTIL_DefineRect(10, 20, 0, 0);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(r.bottom, 19);
    EXPECT_FALSE(ZAVOUTIL_IsRectValid(&r));
    // Edges beyond the integer range stop at its ends.
    const _ZAVORECT far = ZAVOUTIL_DefineRect(INT32_MIN, INT32_MAX, -1, 2);
    EXPECT_EQ(far.right, INT32_MIN);
    EXPECT_EQ(far.bottom, INT32_MAX);

    _ZAVORECT a = ZAVOUTIL_DefineRect(0, 0, 10, 5);
    EXPECT_EQ(ZAVOUTIL_ChangeRectLeft(&a, 50), 1);
    EXPECT_EQ(a.x, 9);
    EXPECT_EQ(a.width, 1);

    _ZAVORECT l = ZAVOUTIL_DefineRect(0, 0, 10, 10), rr = ZAVOUTIL_DefineRect(10, 0, 10, 10);
    _ZAVORECT i = ZAVOUTIL_InterectionRect(&l, &rr);
    EXPECT_EQ(i.width, 0);
    EXPECT_EQ(i.right, -1);
    _ZAVORECT o = ZAVOUTIL_DefineRect(5, 5, 10, 10);
    i = ZAVOUTIL_InterectionRect(&l, &o);
    EXPECT_EQ(i.x, 5);
    EXPECT_EQ(i.width, 5);

    _ZAVORECT bad1 = ZAVOUTIL_DefineRect(3, 4, -2, 7), bad2 = ZAVOUTIL_DefineRect(1, 1, 0, 9);
    _ZAVORECT c = ZAVOUTIL_ComposeRect(&bad1, &bad2);
    EXPECT_TRUE(ZAVOUTIL_CompareRect(&c, &bad1));
    c = ZAVOUTIL_ComposeRect(&l, &o);
    EXPECT_EQ(c.right, 14);
    EXPECT_EQ(c.width, 15);
    c = ZAVOUTIL_ComposeRect(nullptr, &bad2);
    EXPECT_EQ(c.right, -1);
    EXPECT_EQ(ZAVOUTIL_IntersectionWidth(10, -5, 6, 2), 2);
    EXPECT_EQ(ZAVOUTIL_IntersectionWidth(0, 5, 7, 2), 0);

    // Corners past the integer range saturate instead of overflowing.
    _ZAVORECT huge = ZAVOUTIL_DefineRect(INT32_MAX - 5, INT32_MIN, INT32_MAX, INT32_MIN);
    EXPECT_EQ(huge.right, INT32_MAX);
    EXPECT_EQ(huge.bottom, INT32_MIN);
    _ZAVORECT back{0, 0, 0, 0, INT32_MAX, INT32_MIN};
    back.x = INT32_MIN;
    back.y = INT32_MAX;
    EXPECT_EQ(ZAVOUTIL_EvalDimensions(&back, 2), 0);
    EXPECT_EQ(back.width, INT32_MAX);
    EXPECT_EQ(back.height, INT32_MIN);
}

TEST(Rects, HitTests) {
    _ZAVORECT r = ZAVOUTIL_DefineRect(10, 10, 20, 10); // right 29, bottom 19
    struct Case {
        const char* name;
        int got, want;
    } cases[] = {
        {"inside", ZAVOUTIL_IsInsideRect(&r, 10, 10), 1},
        {"past right", ZAVOUTIL_IsInsideRect(&r, 30, 10), 0},
        {"top right last column", ZAVOUTIL_IsInsideRectTopRight(&r, 5, 5, 29, 10), 0},
        {"top right before last", ZAVOUTIL_IsInsideRectTopRight(&r, 5, 5, 28, 10), 1},
        {"border left -2", ZAVOUTIL_IsOverRectBorderEx(&r, 1, 8, 12, 5), 1},
        {"border left -3", ZAVOUTIL_IsOverRectBorderEx(&r, 1, 7, 12, 5), 0},
        {"border left +3", ZAVOUTIL_IsOverRectBorderEx(&r, 1, 13, 12, 5), 1},
        {"border left +4", ZAVOUTIL_IsOverRectBorderEx(&r, 1, 14, 12, 5), 0},
        {"border above needs 0x40", ZAVOUTIL_IsOverRectBorderEx(&r, 1, 10, 9, 5), 0},
        {"border above allowed", ZAVOUTIL_IsOverRectBorderEx(&r, 0x41, 10, 9, 5), 1},
        {"ellipse centre", ZAVOUTIL_IsInsideEllipse(&r, 20, 15), 1},
        {"ellipse corner", ZAVOUTIL_IsInsideEllipse(&r, 10, 10), 0},
        {"null", ZAVOUTIL_IsInsideRect(nullptr, 0, 0), 0},
        {"margins grow twice", ZAVOUTIL_IsInsideRectEx(&r, 33, 10, 2, 0), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    _ZAVOPOINT p = ZAVOUTIL_RectCenter(nullptr);
    EXPECT_EQ(p.x, 0x8000000);
    EXPECT_TRUE(ZAVOUTIL_IsPointValid(&p));
    p = ZAVOUTIL_DefinePoint(INT32_MIN, INT32_MIN);
    EXPECT_FALSE(ZAVOUTIL_IsPointValid(&p));
}

TEST(ScaleArea, ConversionsAndZeroWidth) {
    _ZAVOSCALEAREA a{};
    a.area = ZAVOUTIL_DefineRect(0, 0, 100, 200);
    a.zeroRow = 100;
    a.originColumn = 10;
    a.valueSpan = 2.0;
    a.xSpan = 1000.0;
    EXPECT_EQ(ZAVOUTIL_ConvertValuetoDisplayY(&a, 0.5), 50);
    EXPECT_DOUBLE_EQ(ZAVOUTIL_ConvertDisplayYtoValue(&a, 50), 0.5);
    EXPECT_EQ(ZAVOUTIL_ConvertRealXtoDisplayX(&a, 500.0), 60);
    EXPECT_DOUBLE_EQ(ZAVOUTIL_ConvertDisplayXtoRealX(&a, 60), 500.0);
    a.area.width = 0;
    EXPECT_EQ(ZAVOUTIL_ConvertDisplayXtoRealX(&a, 60), 0.0);
}

double logPixel(const _ZAVOSCALEAREA*, double v) { return 100.0 * std::log10(v); }

TEST(LogTicks, CapacityAndEmptyRange) {
    double values[8];
    uint8_t labels[8];
    EXPECT_EQ(ZAVOUTIL_CreateLogTicks(nullptr, logPixel, 300, 20, 3, values, 10, 10, 1, labels, 8), 3);
    EXPECT_EQ(ZAVOUTIL_CreateLogTicks(nullptr, logPixel, 300, 20, 0, values, NAN, 1000, 1, labels, 8), 0);
    for (int cap : {1, 3, 8}) {
        std::vector<double> v(static_cast<size_t>(cap) + 4, -7.0);
        int n = ZAVOUTIL_CreateLogTicks(nullptr, logPixel, 300, 20, 0, v.data(), 1, 1000, 100, nullptr, cap);
        EXPECT_LE(n, cap);
        for (size_t k = static_cast<size_t>(cap); k < v.size(); ++k) EXPECT_EQ(v[k], -7.0) << "capacity " << cap;
    }
    std::vector<double> big(4096);
    const int n = ZAVOUTIL_CreateLogTicks(nullptr, logPixel, 300, 20, 0, big.data(), 1, 1000, 100, nullptr, 4096);
    EXPECT_GT(n, 3);
    for (int k = 1; k < n; ++k) EXPECT_GT(big[static_cast<size_t>(k)], big[static_cast<size_t>(k - 1)]);
}

TEST(GainText, Table) {
    const std::string longText(10000, '9');
    struct Case {
        const char* text;
        float current, want, tol;
    } cases[] = {
        {"-6", 1.0f, 0.501f, 0.001f},   {"150%", 1.0f, 1.5f, 1e-6f}, {"+10%", 2.0f, 2.2f, 1e-6f},
        {"x3", 1.0f, 3.0f, 1e-6f},      {"40", 1.0f, 16.0f, 0},      {"-120", 1.0f, 0.0f, 0},
        {"abc", 0.7f, 0.7f, 0},         {"%%%", 0.7f, 0.7f, 0},      {"x", 0.7f, 0.7f, 0},
        {longText.c_str(), 0.7f, 16.0f, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(ZAVOUTIL_ConvertGainValue(c.text, c.current), c.want, c.tol) << c.text;
    EXPECT_EQ(ZAVOUTIL_ConvertGainValue(nullptr, 0.3f), 0.3f);
    EXPECT_NEAR(ZAVOUTIL_ConvertVertScaleValue(0, "16384", 9), 0.5, 1e-12);
    EXPECT_EQ(ZAVOUTIL_ConvertVertScaleValue(7, "1", 9), 9);
}

TEST(ScaleText, VerticalAndSpectral) {
    char b[64];
    ZAVOUTIL_VertScaleString(2, 0, b, sizeof b, -3.5);
    EXPECT_STREQ(b, "-  3.5");
    ZAVOUTIL_VertScaleString(1, 1, b, sizeof b, -6);
    EXPECT_STREQ(b, "-6.0 dB");
    ZAVOUTIL_VertScaleString(9, 1, b, sizeof b, 1);
    EXPECT_STREQ(b, "##error##");
    ZAVOUTIL_VertScaleZeroString(1, 1, b, sizeof b);
    EXPECT_STREQ(b, "-inf dB");
    ZAVOUTIL_SpecScaleString(1, 1, b, sizeof b, 440.9);
    EXPECT_STREQ(b, "440 Mels");
    EXPECT_DOUBLE_EQ(ZAVOUTIL_AdjustVertScaleValue(0, 0.5), 16384);
}

TEST(TimeText, PlainFormatsAndReader) {
    char b[64];
    struct Case {
        int64_t value, reference;
        const char* want;
    } fmt[] = {{1500, 7200000, "00:00:01.500"}, {1500, 300000, "00:01.500"}, {1500, 30000, "1.500"}, {250, 500, "0.250"}};
    for (const auto& c : fmt) {
        ZAVOUTIL_MsTimeToBuffer(c.value, c.reference, b, sizeof b);
        EXPECT_STREQ(b, c.want);
    }
    EXPECT_EQ(ZAVOUTIL_TimeStringToMs("90"), 90000);
    EXPECT_EQ(ZAVOUTIL_TimeStringToMs("1:75"), 135000);
    const char constant[] = "1:02:03.5";
    EXPECT_EQ(ZAVOUTIL_TimeStringToSample(constant, 44100), static_cast<int64_t>((62 * 60 + 3.5) * 44100));
    EXPECT_STREQ(constant, "1:02:03.5"); // the caller's text is left alone
    int64_t h, m, s, ms;
    ASSERT_TRUE(ZAVOUTIL_DecomposeStringTime("0.5", &h, &m, &s, &ms));
    EXPECT_EQ(ms, 500);
    ASSERT_TRUE(ZAVOUTIL_DecomposeStringTime("0.1234", &h, &m, &s, &ms));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(ms, 234);
    for (const char* bad : {"inf", "nan", "1:nan", "99999999999999999999999999999999999999:1", "1e999:99999999999999999999"})
        EXPECT_EQ(ZAVOUTIL_TimeStringToMs(bad), -1) << bad;
    _ZAVOBEATSCONFIG beats{120, 4, 4, 0};
    ZAVOUTIL_SamplesToBeatsString(4.25 * 44100, 0, 44100, &beats, b, sizeof b);
    EXPECT_STREQ(b, "3.1.3");
    ZAVOUTIL_SamplesToDurationBeatsString(4.25 * 44100, 0, 44100, &beats, b, sizeof b);
    EXPECT_STREQ(b, "2.0.2");
    ZAVOUTIL_SamplesToBeatsString(4 * 44100, 0, 44100, &beats, b, sizeof b);
    EXPECT_STREQ(b, "3");
    ZAVOUTIL_SamplesToBeatsString(4 * 44100, 4 * 44100, 44100, &beats, b, sizeof b);
    EXPECT_STREQ(b, "3.1.1");
}

} // namespace
