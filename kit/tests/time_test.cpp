#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "zavokit/zk_time.h"

TEST(TimeText, WritesAndReadsBack) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "00:00:00.000"},          {65.5, "00:01:05.500"},      {3725.25, "01:02:05.250"},
        {1.0 / 3.0, "00:00:00.333333"}, {-2.5, "-00:00:02.500"},     {359999.999, "99:59:59.999"},
        {360001.0, "100:00:01.000"},    {0.0000004, "00:00:00.000"},
    };
    for (const Case& c : cases) {
        char buf[16];
        ASSERT_NE(ZKUTILS_TimeInSecondsToString(c.seconds, buf, sizeof buf), nullptr) << c.seconds;
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(std::strchr(buf, ','), nullptr);
        double back = -1;
        ASSERT_EQ(ZKUTILS_StrTimeToTimeInSeconds(buf, &back), 1) << buf;
        EXPECT_NEAR(back, c.seconds, 5e-7) << buf;
    }
}

TEST(TimeText, SampleAlignedTimesKeepTheirFrame) {
    // Every frame of a second at 192 kHz comes back as the same frame.
    for (int frame = 0; frame < 192000; frame += 37) {
        double t = 3600.0 + frame / 192000.0;
        char buf[16];
        ASSERT_NE(ZKUTILS_TimeInSecondsToString(t, buf, sizeof buf), nullptr);
        double back = 0;
        ASSERT_EQ(ZKUTILS_StrTimeToTimeInSeconds(buf, &back), 1);
        EXPECT_EQ(static_cast<long long>((back - 3600.0) * 192000.0 + 0.5), frame) << buf;
    }
}

TEST(TimeText, SmallBuffersAndBadValues) {
    char buf[16];
    ASSERT_NE(ZKUTILS_TimeInSecondsToString(1.5, buf, 12), nullptr);
    EXPECT_STREQ(buf, "00:00:01.50");
    ASSERT_NE(ZKUTILS_TimeInSecondsToString(1.5, buf, 9), nullptr);
    EXPECT_STREQ(buf, "00:00:02"); // whole seconds, rounded
    EXPECT_EQ(ZKUTILS_TimeInSecondsToString(1.5, buf, 8), nullptr);
    EXPECT_EQ(ZKUTILS_TimeInSecondsToString(NAN, buf, sizeof buf), nullptr);
    EXPECT_EQ(ZKUTILS_TimeInSecondsToString(INFINITY, buf, sizeof buf), nullptr);
    EXPECT_EQ(ZKUTILS_TimeInSecondsToString(1.0, nullptr, 16), nullptr);
    char big[256];
    ASSERT_NE(ZKUTILS_TimeInSecondsToString(1e9, big, sizeof big), nullptr);
    EXPECT_STREQ(big, "277777:46:40.000");
}

TEST(TimeText, ReadsTheAcceptedForms) {
    struct Case {
        const char* text;
        double seconds;
    } good[] = {
        {"1:02:03.5", 3723.5}, {"02:03", 123.0}, {"12.25", 12.25}, {" 7 ", 7.0},
        {"-0:01", -1.0},       {"5.", 5.0},      {".5", 0.5},      {"100:00:00", 360000.0},
    };
    for (const Case& c : good) {
        double v = -99;
        EXPECT_EQ(ZKUTILS_StrTimeToTimeInSeconds(c.text, &v), 1) << c.text;
        EXPECT_DOUBLE_EQ(v, c.seconds) << c.text;
    }
    const char* bad[] = {"",      "abc", "1:60", "1:60:00", "00:00:60", "1,5",   "1:2:3:4",
                         "1e3",   "nan", "--1",  "1:",      ":5",       "1.2.3", ".",
                         "12:3a", "inf", "0x10", "1 : 2",   nullptr};
    for (const char* text : bad) {
        double v = -99;
        EXPECT_EQ(ZKUTILS_StrTimeToTimeInSeconds(text, &v), 0) << (text ? text : "(null)");
        EXPECT_EQ(v, -99);
    }
    EXPECT_EQ(ZKUTILS_StrTimeToTimeInSeconds("1", nullptr), 0);
}

TEST(TimeRecord, CurrentTimeAndStamps) {
    _ZKtime now{};
    ASSERT_EQ(ZKUTILS_GetZKtime(&now), 1);
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.dayOfWeek >= 1 && now.dayOfWeek <= 7);
    EXPECT_TRUE(now.dayOfYear >= 1 && now.dayOfYear <= 366);
    EXPECT_LT(now.millisecond, 1000);
    int64_t stamp = ZKUTILS_ZKtimeToTimestamp(&now);
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(std::time(nullptr)) * 1000.0, 5000.0);

    for (int64_t s : {int64_t{1700000000123}, int64_t{0} + 86400000, int64_t{951782400999}}) {
        _ZKtime rec{};
        ASSERT_EQ(ZKUTILS_TimestampToZKtime(s, &rec), 1);
        EXPECT_EQ(ZKUTILS_ZKtimeToTimestamp(&rec), s);
        EXPECT_EQ(ZKUTILS_BLtimeToTimestamp(&rec), s);
    }
    _ZKtime null{};
    EXPECT_EQ(ZKUTILS_ZKtimeToTimestamp(&null), 0);
    EXPECT_EQ(ZKUTILS_ZKtimeToTimestamp(nullptr), 0);
    EXPECT_EQ(ZKUTILS_GetZKtime(nullptr), 0);
    _BLtime other{};
    ASSERT_EQ(ZKUTILS_GetBLtime(&other), 1);
    EXPECT_GE(ZKUTILS_BLtimeToTimestamp(&other), stamp);
    static_assert(sizeof(_ZKtime) == 18);
}
