// SMPTE time codes: positions to codes and back, frame counts, texts and names.
#include "zavosignal/audio_smpte.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const _AUDIOSMPTE& tc) {
    char buffer[32];
    return AUDIO_SMPTEToString(&tc, buffer, sizeof buffer);
}

const int kCodes[] = {24, 25, 30, 50, 60, 75, 2997, 5994, 23976, 29970, 59940, 1234};

} // namespace

TEST(Smpte, PositionsToCodes) {
    struct Case {
        int64_t position;
        int fps;
        double rate;
        const char* expected;
    } cases[] = {
        {48000, 25, 48000, "00:00:01:00"},
        {72000, 25, 48000, "00:00:01:13"}, // 12.5 frames round half away from zero
        {-48000, 25, 48000, "00:00:01:00"},
        {44100 * 3723 + 4 * 588, 75, 44100, "62:03:04"},
        {int64_t(3600.5 * 48000), 30, 48000, "01:00:00:15"},
        {48000 - 10, 2997, 48000, "00:00:01:00"}, // the rounded frame of a second's end carries
        {0, 29970, 48000, "00:00:00;00"},
        {int64_t(17982.0 * 1001 / 30000 * 48000) + 1, 29970, 48000, "00:10:00;00"},
        {int64_t(1800.0 * 1001 / 30000 * 48000) + 1, 29970, 48000, "00:01:00;02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(AUDIO_SamplesToSMPTE(c.position, c.fps, c.rate)), c.expected)
            << c.position << "@" << c.fps;
}

TEST(Smpte, FrameCounts) {
    _AUDIOSMPTE df{0, 10, 0, 0, 29970};
    EXPECT_EQ(AUDIO_SMPTEToFrames(&df), 30 * 600 - 2 * (10 - 1));
    _AUDIOSMPTE df60{0, 1, 0, 4, 59940};
    EXPECT_EQ(AUDIO_SMPTEToFrames(&df60), 3600 + 4 - 4);
    const std::pair<int, int64_t> perSecond[] = {{24, 24}, {25, 25},   {30, 30},   {50, 50},    {60, 60},
                                                 {75, 75}, {2997, 30}, {5994, 60}, {23976, 24}, {999, 30}};
    for (auto [fps, n] : perSecond) {
        _AUDIOSMPTE tc{1, 0, 2, 3, fps};
        EXPECT_EQ(AUDIO_SMPTEToFrames(&tc), n * 3602 + 3) << fps;
    }
    EXPECT_EQ(AUDIO_SMPTEToFrames(nullptr), 0);
}

// Every code: a time code turns into samples and back into the same code.
TEST(Smpte, RoundTripsForEveryCode) {
    for (int fps : kCodes) {
        for (double rate : {8000.0, 44100.0, 48000.0, 96000.0}) {
            for (const char* t : {"00:00:00:00", "00:00:01:05", "00:01:00:04", "00:09:59:19", "00:10:00:00",
                                  "01:23:45:12", "12:00:00:20"}) {
                const _AUDIOSMPTE tc = AUDIO_SMPTEFromString(t, fps);
                const _AUDIOSMPTE back = AUDIO_SamplesToSMPTE(AUDIO_SMPTEToSamples(&tc, rate), fps, rate);
                EXPECT_EQ(text(back), text(tc)) << t << " fps " << fps << " rate " << rate;
            }
        }
    }
}

TEST(Smpte, Parsing) {
    struct Case {
        const char* text;
        int fps;
        _AUDIOSMPTE expected;
    } cases[] = {
        {"01:02:03;04", 29970, {1, 2, 3, 4, 29970}},
        {"01:02:03;04", 30, {1, 2, 3, 4, 30}},
        {"  -01:02:03:04", 25, {1, 2, 3, 4, 25}},
        {"+62:03:04", 75, {0, 62, 3, 4, 75}},
        {"01:02", 25, {1, 2, 0, 0, 25}},
        {"garbage", 25, {0, 0, 0, 0, 25}},
        {nullptr, 60, {0, 0, 0, 0, 60}},
        {"99999999999999:1:2:3", 25, {2147483647, 1, 2, 3, 25}},
    };
    for (const Case& c : cases) {
        const _AUDIOSMPTE tc = AUDIO_SMPTEFromString(c.text, c.fps);
        EXPECT_EQ(tc.hours, c.expected.hours) << (c.text ? c.text : "null");
        EXPECT_EQ(tc.minutes, c.expected.minutes);
        EXPECT_EQ(tc.seconds, c.expected.seconds);
        EXPECT_EQ(tc.frames, c.expected.frames);
        EXPECT_EQ(tc.fps, c.fps);
    }
}

TEST(Smpte, TextsAndNames) {
    _AUDIOSMPTE cd{1, 2, 3, 4, 75};
    EXPECT_EQ(text(cd), "62:03:04");
    char small[15] = "untouched";
    EXPECT_STREQ(AUDIO_SMPTEToString(&cd, small, sizeof small), "");
    EXPECT_STREQ(small, "untouched");
    char buffer[16];
    EXPECT_STREQ(AUDIO_SMPTEToString(nullptr, buffer, sizeof buffer), "00:00:00:00");
    EXPECT_STREQ(AUDIO_SMPTE_FPS_ToString(29970), "29.97 fps (NTSC Drop-Frame)");
    EXPECT_STREQ(AUDIO_SMPTE_FPS_ToString(23976), "23.98 fps (NTSC)");
    EXPECT_STREQ(AUDIO_SMPTE_FPS_ToString(75), "CD / Red Book (M:S:F)");
    EXPECT_STREQ(AUDIO_SMPTE_FPS_ToString(7), "Unknown FPS");
}
