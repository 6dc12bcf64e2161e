// The tick clock's schedule and the priority helpers.
#include <gtest/gtest.h>

#include <qtzavomixer2/tickclock.h>

#include <sys/resource.h>

#include <cerrno>
#include <thread>

using QZavoMixer2::TickClock;

TEST(TickClock, Periods)
{
    TickClock c(48000, 512);
    EXPECT_NEAR(c.baseNanos(), 10666666.67, 0.01);
    const qint64 base = c.periodNanos(1.0);
    EXPECT_EQ(base, 10666666);
    for (double s : {0.0, -1.0, 0.25})
        EXPECT_EQ(c.periodNanos(s), base) << s;
    EXPECT_EQ(c.periodNanos(0.5), 21333333);
    EXPECT_EQ(c.periodNanos(2.0), 5333333);
    EXPECT_FALSE(c.hiResTimerActive());
}

TEST(TickClock, AdvanceAndOverrun)
{
    TickClock c(1000, 1); // 1 ms
    const qint64 now = 1000000000;
    const struct {
        qint64 deadline, now;
        double scale;
        qint64 expected;
        qint64 overruns;
    } rows[] = {
        {now - 5000000, now, 1.0, now, 1},          // 5 ms behind: overrun, restart from now
        {-1, now, 1.0, now + 1000000, 1},           // again at the same now: 1 ms ahead
        {-1, now, 2.0, now + 1500000, 1},           // twice as fast: half a period
        {now, now + 2000000, 1.0, now + 2000000, 2}, // late by 1 ms
    };
    for (const auto& r : rows) {
        if (r.deadline >= 0)
            c.reset(r.deadline);
        EXPECT_EQ(c.advance(r.scale, r.now), r.expected);
        EXPECT_EQ(c.deadlineNanos(), r.expected);
        EXPECT_EQ(c.overruns(), r.overruns);
    }
}

TEST(TickClock, WaitsAndReturnsAtOnceWhenLate)
{
    TickClock c(1000, 5);
    c.beginTimer();
    const qint64 t0 = TickClock::nowNanos();
    c.reset(t0 - 1000000000);
    c.waitUntil();
    EXPECT_LT(TickClock::nowNanos() - t0, 2000000);
    c.reset(t0);
    EXPECT_FALSE(c.nextDeadline(1.0));
    c.waitUntil();
    EXPECT_GE(TickClock::nowNanos(), c.deadlineNanos());
}

TEST(TickClock, Priorities)
{
    // Either real-time scheduling is granted, or the nice value falls back to -10 where permitted.
    std::thread t([] {
        const bool rt = QZavoMixer2::promoteCurrentThreadToRealtime(48000, 512);
        if (!rt) {
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, 0);
            if (QZavoMixer2::promoteCurrentThreadToHighPriority()) {
                EXPECT_EQ(nice, -10);
            }
        }
    });
    t.join();
}
