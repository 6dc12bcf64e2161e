// Colour words in the HSP model and the words of visual options.
#include "zavo/zavo_color.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace {

uint32_t argb(uint32_t a, uint32_t b, uint32_t g, uint32_t r) { return a << 24 | b << 16 | g << 8 | r; }

void expectNear(uint32_t got, uint32_t want, const std::string& what) {
    for (int s = 0; s < 32; s += 8) {
        const int d = static_cast<int>((got >> s) & 0xff) - static_cast<int>((want >> s) & 0xff);
        EXPECT_LE(std::abs(d), 1) << what << std::hex << " got " << got << " want " << want;
    }
}

TEST(ColourWords, ChannelSwapsInversionAndAlpha) {
    const uint32_t c = 0x11223344u;
    EXPECT_EQ(ZAVOCOLOR_ToBGR(c), 0x11443322u);
    EXPECT_EQ(ZAVOCOLOR_ToGRB(c), 0x11224433u);
    EXPECT_EQ(ZAVOCOLOR_ToGBR(c), 0x11442233u);
    EXPECT_EQ(ZAVOCOLOR_InvertedColor(argb(128, 255, 0, 0)), argb(128, 0, 255, 255));
    EXPECT_EQ(ZAVOCOLOR_SetAlpha(c, 1.5) >> 24, 255u);
    EXPECT_EQ(ZAVOCOLOR_SetAlpha(c, -0.1) >> 24, 0u);
    EXPECT_EQ(ZAVOCOLOR_SetAlpha(c, 0.9) >> 24, 229u);
    EXPECT_EQ(ZAVOCOLOR_SetAlpha(c, 0.9) & 0xffffffu, c & 0xffffffu);
    EXPECT_EQ(ZAVOCOLOR_ChangeAlpha(argb(200, 1, 2, 3), 0.5) >> 24, 100u);
    EXPECT_DOUBLE_EQ(ZAVOCOLOR_Alpha(argb(51, 0, 0, 0)), 0.2);
}

TEST(ColourWords, BrightnessLightnessAndGreys) {
    EXPECT_DOUBLE_EQ(ZAVOCOLOR_Luminance(0xffffffffu), 1.0);
    EXPECT_DOUBLE_EQ(ZAVOCOLOR_Luminance(0xff000000u), 0.0);
    EXPECT_DOUBLE_EQ(ZAVOCOLOR_Lightness(argb(255, 0, 255, 0)), 0.7152);
    const uint32_t grey = argb(255, 90, 90, 90);
    EXPECT_EQ(ZAVOCOLOR_Hue(grey), 0.0);
    EXPECT_EQ(ZAVOCOLOR_Saturation(grey), 0.0);
    expectNear(ZAVOCOLOR_SetHue(grey, 0.4), grey, "grey keeps its colour");
}

TEST(ColourWords, BlendAndHueTurns) {
    const uint32_t under = argb(10, 30, 20, 10);
    EXPECT_EQ(ZAVOCOLOR_Blend(argb(0, 200, 200, 200), under, 1.0f), argb(255, 30, 20, 10));
    EXPECT_EQ(ZAVOCOLOR_Blend(argb(255, 200, 100, 50), under, 1.0f), argb(255, 200, 100, 50));
    const uint32_t c = argb(255, 40, 200, 120);
    expectNear(ZAVOCOLOR_NextColor(c, 360), c, "a full turn");
    const double h = ZAVOCOLOR_Hue(c);
    EXPECT_NEAR(ZAVOCOLOR_Hue(ZAVOCOLOR_NextColor(c, 54)), std::fmod(h + 0.15, 1.0), 0.01);
}

// 10,000 random colours through every HSP setter, against a separate implementation in Python.
TEST(ColourWords, HspSettersAgreeWithAReferenceImplementation) {
    std::mt19937 rng(52);
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_real_distribution<double> unit(0, 1), factor(0, 2.5), degrees(0, 720);
    std::ostringstream in;
    std::vector<std::array<double, 5>> params;
    std::vector<uint32_t> colours;
    for (int i = 0; i < 10000; ++i) {
        uint32_t c = word(rng);
        if (i % 50 == 0) c = (c & 0xff0000ffu) | (c & 0xff) << 8 | (c & 0xff) << 16; // some greys
        std::array<double, 5> p{unit(rng), unit(rng), unit(rng) * 1.2, factor(rng), degrees(rng)};
        colours.push_back(c);
        params.push_back(p);
        char line[256];
        std::snprintf(line, sizeof line, "%u %.17g %.17g %.17g %.17g %.17g\n", c, p[0], p[1], p[2], p[3], p[4]);
        in << line;
    }
    const std::string inPath = testing::TempDir() + "hsp_in.txt", outPath = testing::TempDir() + "hsp_out.txt";
    {
        FILE* f = std::fopen(inPath.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(in.str().c_str(), f);
        std::fclose(f);
    }
    const std::string cmd = "/usr/bin/python3 " ZAVO_TEST_DATA_DIR "/hsp_reference.py < " + inPath + " > " + outPath;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "python3 must run";
    FILE* f = std::fopen(outPath.c_str(), "r");
    ASSERT_TRUE(f);
    for (size_t i = 0; i < colours.size(); ++i) {
        unsigned long w[5];
        ASSERT_EQ(std::fscanf(f, "%lu %lu %lu %lu %lu", &w[0], &w[1], &w[2], &w[3], &w[4]), 5);
        const uint32_t c = colours[i];
        const auto& p = params[i];
        const std::string at = "colour " + std::to_string(i);
        expectNear(ZAVOCOLOR_SetHue(c, p[0]), static_cast<uint32_t>(w[0]), at + " hue");
        expectNear(ZAVOCOLOR_SetSaturation(c, p[1]), static_cast<uint32_t>(w[1]), at + " saturation");
        expectNear(ZAVOCOLOR_SetLuminance(c, p[2]), static_cast<uint32_t>(w[2]), at + " brightness");
        expectNear(ZAVOCOLOR_Lighter(c, p[3]), static_cast<uint32_t>(w[3]), at + " lighter");
        expectNear(ZAVOCOLOR_NextColor(c, p[4]), static_cast<uint32_t>(w[4]), at + " next");
        if (HasFailure()) break;
    }
    std::fclose(f);
}

struct WordCase {
    int (*decode)(const char*, int);
    const char* (*encode)(unsigned);
    std::vector<std::pair<const char*, int>> decoded; // text -> code
    std::vector<std::pair<unsigned, const char*>> encoded;
};

TEST(OptionWords, BothWays) {
    const std::vector<WordCase> cases = {
        {ZAVOCONFIG_DecodeWinType, ZAVOCONFIG_EncodeWinType,
         {{"rectangular", 0}, {"triangular", 1}, {"hann", 3}, {"hamming", 5}, {"blackman", 6},
          {"blackman-harris", 7}, {"blackman-nuttall", 8}, {"Hann", -9}, {"hann ", -9}, {"han", -9}},
         {{0, "rectangular"}, {1, "triangular"}, {2, "blackman"}, {3, "hann"}, {4, "blackman"}, {5, "hamming"},
          {6, "blackman"}, {7, "blackman-harris"}, {8, "blackman-nuttall"}, {0xffffffffu, "blackman"}}},
        {ZAVOCONFIG_DecodeHorzScaleKind, ZAVOCONFIG_EncodeHorzScaleKind,
         {{"sample", 1}, {"smpl", 1}, {"time", 2}, {"frame", 4}, {"frm", 4}, {"sec", 8}, {"seconds", 8},
          {"beats", 16}, {"bpm", 16}, {"smpte", 32}, {"Time", -9}},
         {{1, "sample"}, {2, "time"}, {3, "undef"}, {4, "frame"}, {8, "seconds"}, {16, "beats"}, {32, "smpte"},
          {0, "undef"}}},
        {ZAVOCONFIG_DecodeVertScaleKind, ZAVOCONFIG_EncodeVertScaleKind,
         {{"sample", 0}, {"smpl", 0}, {"smp", 0}, {"sample_value", 0}, {"db", 1}, {"percentual", 2}, {"perc", 2},
          {"%", 2}, {"%%", -9}, {"normalized", 3}, {"norm", 3}, {"dB", -9}},
         {{0, "sample"}, {1, "db"}, {2, "percentual"}, {3, "normalized"}, {4, "undef"}}},
        {ZAVOCONFIG_DecodeSpecScaleKind, ZAVOCONFIG_EncodeSpecScaleKind,
         {{"hz", 0}, {"hertz", 0}, {"mels", 1}, {"mel", 1}, {"bark", 2}, {"loghz", 3}, {"Hz", -9}},
         {{0, "hz"}, {1, "mels"}, {2, "bark"}, {3, "loghz"}, {9, "undef"}}},
        {ZAVOCONFIG_DecodeScrollZoomMode, ZAVOCONFIG_EncodeScrollZoomMode,
         {{"mouse", 0}, {"focus", 1}, {"cursor", 1}, {"cursor_centered", 2}, {"center", 3}, {"centre", -9}},
         {{0, "mouse"}, {1, "cursor"}, {2, "cursor_centered"}, {3, "center"}, {4, "mouse"}}},
        {ZAVOCONFIG_DecodeColorScheme, ZAVOCONFIG_EncodeColorScheme,
         {{"lineargrayscale", 0}, {"invlineargrayscale", 0}, {"grayscale", 1}, {"invgrayscale", 1}, {"ce2k", 2},
          {"viridis", 3}, {"turbo", 10}, {"copper", 11}, {"matter", 17}, {"vik", 23}, {"oceandeltagreen", 24},
          {"oceandeep", 27}, {"invviridis", -9}, {"Viridis", -9}},
         {{0, "lineargrayscale"}, {1, "grayscale"}, {2, "ce2k"}, {13, "bone"}, {26, "oceanthermal"},
          {27, "oceandeep"}, {28, "undef"}, {0x80000000u, "undef"}}},
    };
    for (const WordCase& c : cases) {
        EXPECT_EQ(c.decode(nullptr, 42), 42);
        EXPECT_EQ(c.decode("", 42), 42);
        for (const auto& [text, code] : c.decoded) EXPECT_EQ(c.decode(text, -9), code) << text;
        for (const auto& [code, text] : c.encoded) EXPECT_STREQ(c.encode(code), text) << code;
    }
}

} // namespace
