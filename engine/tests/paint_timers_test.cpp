// Timers that call plain functions from the event loop.
#include "zavo/qzavo_paint.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <vector>

#include "support/gui_app.h"

namespace {

struct Calls {
    QElapsedTimer clock;
    std::vector<qint64> at;
    ZAVO_QtTimer* self = nullptr;
    bool killInside = false;
};

ReturnStatus record(void* data) {
    auto* c = static_cast<Calls*>(data);
    c->at.push_back(c->clock.elapsed());
    if (c->killInside) {
        EXPECT_EQ(ZAVOTIMER_KillTimer(&c->self), 1);
    }
    return 1;
}

class Timers : public testing::Test {
protected:
    void SetUp() override { enginetest::GuiApp(); }
};

TEST_F(Timers, FirstDelayThenEveryInterval) {
    Calls c;
    c.clock.start();
    c.self = ZAVOTIMER_CreateDelayedTimerEx(300, 50, record, &c, false);
    ASSERT_NE(c.self, nullptr);
    EXPECT_FALSE(ZAVOTIMER_WasFired(c.self));
    QTest::qWait(250);
    EXPECT_TRUE(c.at.empty());
    QTest::qWait(250);
    ZAVO_QtTimer* t = c.self;
    EXPECT_TRUE(ZAVOTIMER_WasFired(t));
    EXPECT_EQ(ZAVOTIMER_KillTimer(&c.self), 1);
    EXPECT_EQ(c.self, nullptr);
    ASSERT_GE(c.at.size(), 2u);
    EXPECT_GE(c.at[0], 284); // coarse timers may fire up to 5 % early, plus a millisecond of rounding
    for (size_t i = 1; i < c.at.size(); ++i) EXPECT_GE(c.at[i] - c.at[i - 1], 45);
    EXPECT_LE(c.at.size(), 5u);
    const size_t n = c.at.size();
    QTest::qWait(120);
    EXPECT_EQ(c.at.size(), n); // nothing after the kill
}

TEST_F(Timers, ZeroOrNegativeFirstDelayWaitsOneInterval) {
    for (int first : {0, -5}) {
        Calls c;
        c.clock.start();
        c.self = ZAVOTIMER_CreateDelayedTimerEx(first, 100, record, &c, false);
        QTest::qWait(60);
        EXPECT_TRUE(c.at.empty()) << first;
        QTest::qWait(100);
        EXPECT_FALSE(c.at.empty()) << first;
        ZAVOTIMER_KillTimer(&c.self);
    }
}

TEST_F(Timers, KillBeforeFiring) {
    for (bool fireOnKill : {true, false}) {
        Calls c;
        c.clock.start();
        c.self = ZAVOTIMER_CreateDelayedTimerEx(1000, 1000, record, &c, fireOnKill);
        ZAVO_QtTimer* keep = c.self;
        EXPECT_EQ(ZAVOTIMER_KillTimer(&c.self), 1);
        EXPECT_EQ(c.at.size(), fireOnKill ? 1u : 0u); // inside the kill, synchronously
        EXPECT_EQ(keep->wasFired(), fireOnKill);       // still alive until the event loop runs
        QTest::qWait(30);
        EXPECT_EQ(c.at.size(), fireOnKill ? 1u : 0u);
    }
}

TEST_F(Timers, KillAfterFiringDoesNotFireAgain) {
    Calls c;
    c.clock.start();
    c.self = ZAVOTIMER_CreateDelayedTimerEx(10, 10000, record, &c, true);
    QTest::qWait(80);
    ASSERT_EQ(c.at.size(), 1u);
    EXPECT_EQ(ZAVOTIMER_KillTimer(&c.self), 1);
    EXPECT_EQ(c.at.size(), 1u);
}

TEST_F(Timers, SelfKillEndsTheRepetitionAlsoAtIntervalZero) {
    for (int interval : {0, 20}) {
        Calls c;
        c.clock.start();
        c.killInside = true;
        c.self = ZAVOTIMER_CreateDelayedTimerEx(10, interval, record, &c, true);
        QTest::qWait(150);
        EXPECT_EQ(c.at.size(), 1u) << interval;
        EXPECT_EQ(c.self, nullptr);
    }
}

TEST_F(Timers, RefusedArguments) {
    EXPECT_EQ(ZAVOTIMER_CreateDelayedTimerEx(10, 10, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(ZAVOTIMER_KillTimer(nullptr), 0);
    ZAVO_QtTimer* none = nullptr;
    EXPECT_EQ(ZAVOTIMER_KillTimer(&none), 0);
    EXPECT_FALSE(ZAVOTIMER_WasFired(nullptr));
}

} // namespace
