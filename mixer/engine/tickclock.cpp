#include "qtzavomixer2/tickclock.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace QZavoMixer2 {

struct TickClock::Data {
    double period = 0.0;
    qint64 deadline = 0;
    qint64 overrunCount = 0;
};

TickClock::TickClock(int sampleRate, int blockFrames) : d(new Data)
{
    d->period = static_cast<double>(blockFrames) * 1e9 / static_cast<double>(sampleRate);
}

TickClock::~TickClock()
{
    endTimer();
    delete d;
}

qint64 TickClock::nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double TickClock::baseNanos() const { return d->period; }

qint64 TickClock::periodNanos(double scale) const
{
    if (!(scale >= 0.5))
        scale = 1.0;
    return static_cast<qint64>(d->period / scale);
}

void TickClock::reset(qint64 now) { d->deadline = now; }

qint64 TickClock::advance(double scale, qint64 now)
{
    d->deadline += periodNanos(scale);
    if (d->deadline < now) {
        ++d->overrunCount;
        d->deadline = now;
    }
    return d->deadline;
}

qint64 TickClock::deadlineNanos() const { return d->deadline; }

bool TickClock::nextDeadline(double scale)
{
    const qint64 before = d->overrunCount;
    advance(scale, nowNanos());
    return d->overrunCount != before;
}

void TickClock::waitUntil()
{
    const qint64 now = nowNanos();
    if (d->deadline <= now)
        return;
    const qint64 diff = d->deadline - now;
    timespec req{static_cast<time_t>(diff / 1000000000), static_cast<long>(diff % 1000000000)};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

qint64 TickClock::overruns() const { return d->overrunCount; }

void TickClock::beginTimer() { reset(nowNanos()); }

void TickClock::endTimer() {}

bool TickClock::hiResTimerActive() const { return false; }

bool promoteCurrentThreadToRealtime(int sampleRate, int blockFrames)
{
    Q_UNUSED(sampleRate);
    Q_UNUSED(blockFrames);
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = lo + (hi - lo) / 2;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return true;
    promoteCurrentThreadToHighPriority();
    return false;
}

bool promoteCurrentThreadToHighPriority()
{
    // On Linux the identifier 0 addresses the calling thread.
    return setpriority(PRIO_PROCESS, 0, -10) == 0;
}

} // namespace QZavoMixer2
