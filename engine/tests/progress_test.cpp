// The running-operation record: clamping, cancelling, the remaining time and the last error.
#include <gtest/gtest.h>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {
int64_t g_now = 0;
int64_t fakeClock() { return g_now; }

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        _ZAVOTEST_SetClock(fakeClock);
        g_now = 1000000;
        h = ZAVOAUDIO_New("sr=8000,nc=1");
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        ZAVOAUDIO_Close(h);
        _ZAVOTEST_SetClock(nullptr);
    }
    _ZAVOAUDIO* h = nullptr;
};
} // namespace

TEST_F(Progress, ReportsAreClamped) {
    ASSERT_EQ(ZAVOAUDIO_ProcessStart(h, false), 1);
    struct { double in, stored; } cases[] = {{1.5, 1.0}, {-0.2, -1.0}, {0.25, 0.25}, {0.0, 0.0}, {1.0, 1.0}};
    for (auto c : cases) {
        EXPECT_EQ(ZAVOAUDIO_ProcessUpdateProgress(h, c.in), 1);
        EXPECT_DOUBLE_EQ(ZAVOAUDIO_ProcessProgress(h), c.stored) << c.in;
    }
    ASSERT_EQ(ZAVOAUDIO_ProcessStart(h, true), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_ProcessProgress(h), -1.0);
}

TEST_F(Progress, ACancelMakesTheNextReportZero) {
    Recorder all;
    ASSERT_EQ(ZAVOAUDIO_ProcessStartEx(h, false, 77), 1);
    EXPECT_TRUE(ZAVOAUDIO_ProcessInProgress(h));
    EXPECT_EQ(ZAVOAUDIO_ProcessCancel(h), 1);
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_CANCEL_REQUESTED), 1);
    EXPECT_EQ(ZAVOAUDIO_ProcessStarted(h, 78), 0); // a start while a cancel is pending
    EXPECT_EQ(ZAVOAUDIO_ProcessUpdateProgress(h, 0.3), 0);
    EXPECT_TRUE(ZAVOAUDIO_ProcessWasCanceled(h));
    EXPECT_EQ(ZAVOAUDIO_ProcessUpdateProgress(h, 0.4), 1);
    EXPECT_EQ(ZAVOAUDIO_ProcessFinished(h, true), 1);
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_CANCELED), 1);
    EXPECT_FALSE(ZAVOAUDIO_ProcessInProgress(h));
    // A state label answers like a report.
    ASSERT_EQ(ZAVOAUDIO_ProcessStart(h, false), 1);
    EXPECT_FALSE(ZAVOAUDIO_ProcessWasCanceled(h));
    ZAVOAUDIO_ProcessCancel(h);
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_CANCEL_REQUESTED), 1); // id 0: no notice
    EXPECT_EQ(ZAVOAUDIO_SetProcessStateLabel(h, "step 2"), 0);
    char buf[16];
    EXPECT_STREQ(ZAVOAUDIO_ProcessStateLabel(h, buf, sizeof buf), "step 2");
    EXPECT_STREQ(ZAVOAUDIO_ProcessStateLabel(h, buf, 3), "st");
    EXPECT_EQ(ZAVOAUDIO_ProcessLabel(h, nullptr, 3), nullptr);
    ZAVOAUDIO_ProcessFinish(h, false);
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_FINISHED), 1);
}

TEST_F(Progress, RemainingTimeIsSmoothed) {
    ASSERT_EQ(ZAVOAUDIO_ProcessStart(h, false), 1);
    ZAVOAUDIO_ProcessUpdateProgress(h, 0.5);
    g_now += 400;
    EXPECT_EQ(ZAVOAUDIO_ProcessRemainingTime(h), -1); // within the first 500 ms
    g_now += 9600;
    ZAVOAUDIO_ProcessUpdateProgress(h, 0.005);
    EXPECT_EQ(ZAVOAUDIO_ProcessRemainingTime(h), -1); // progress too small
    ZAVOAUDIO_ProcessUpdateProgress(h, 0.5);
    EXPECT_EQ(ZAVOAUDIO_ProcessRemainingTime(h), 10500);
    g_now += 2000;
    ZAVOAUDIO_ProcessUpdateProgress(h, 0.6);
    EXPECT_EQ(ZAVOAUDIO_ProcessRemainingTime(h), 10300);
    EXPECT_EQ(ZAVOAUDIO_ProcessTime(h), 12000);
}

TEST_F(Progress, LabelBeforeTheStartCountsTheElapsedTime) {
    ZAVOAUDIO_SetProcessLabel(h, "Saving");
    g_now += 250;
    ASSERT_EQ(ZAVOAUDIO_ProcessStart(h, false), 1);
    EXPECT_EQ(ZAVOAUDIO_ProcessTime(h), 0); // not in progress before: the start resets it
    g_now += 100;
    ASSERT_EQ(ZAVOAUDIO_ProcessStart(h, false), 1); // a restart keeps it running
    EXPECT_EQ(ZAVOAUDIO_ProcessTime(h), 100);
    char buf[32];
    EXPECT_STREQ(ZAVOAUDIO_ProcessLabel(h, buf, sizeof buf), "Saving");
}

TEST_F(Progress, LastErrorAndItsCopiedMessage) {
    std::string text = "disk is full";
    ASSERT_EQ(ZAVOAUDIO_SetErrorMessage(h, text.c_str()), 1);
    text.assign("overwritten");
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, true), 21);
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, true), 21); // kept
    EXPECT_STREQ(ZAVOAUDIO_GetLastErrorMessage(h, false), "disk is full");
    EXPECT_STREQ(ZAVOAUDIO_GetLastErrorMessage(h, true), "disk is full");
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, false), 0);
    EXPECT_EQ(ZAVOAUDIO_GetLastErrorMessage(h, false), nullptr);
    EXPECT_EQ(ZAVOAUDIO_SetErrorMessage(h, nullptr), 0);
}
