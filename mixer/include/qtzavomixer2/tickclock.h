#pragma once
// The engine thread's block schedule on the monotonic clock, and thread priorities.

#include <QtGlobal>

#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT TickClock {
public:
    TickClock(int sampleRate, int blockFrames);
    ~TickClock();
    TickClock(const TickClock&) = delete;
    TickClock& operator=(const TickClock&) = delete;

    double baseNanos() const;
    // A scale below 0.5 counts as 1.0.
    qint64 periodNanos(double scale) const;
    void reset(qint64 nowNanos);
    // Moves the deadline on by one scaled period; a deadline already behind now counts an
    // overrun and restarts from now. Returns the new deadline.
    qint64 advance(double scale, qint64 nowNanos);
    qint64 deadlineNanos() const;
    bool nextDeadline(double scale);
    void waitUntil();
    qint64 overruns() const;
    void beginTimer();
    void endTimer();
    bool hiResTimerActive() const;

    // Nanoseconds of the steady clock.
    static qint64 nowNanos();

private:
    struct Data;
    Data* d;
};

QZAVOMIXER2_EXPORT bool promoteCurrentThreadToRealtime(int sampleRate, int blockFrames);
QZAVOMIXER2_EXPORT bool promoteCurrentThreadToHighPriority();

} // namespace QZavoMixer2
