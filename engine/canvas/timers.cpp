// Delayed repeating timers that call plain functions, on the creating thread's event loop.
#include "zavo/qzavo_paint.h"

#include "zavokit/zk_debug.h"

ZAVO_QtTimer::ZAVO_QtTimer(int32_t firstDelay, int32_t interval, ZAVOTIMER_CALLBACK callback, void* userData,
                           bool fireOnKill)
    : QObject(nullptr), timer_(nullptr), callback_(callback), userData_(userData), interval_(interval),
      fireOnKill_(fireOnKill) {
    connect(&timer_, &QTimer::timeout, this, &ZAVO_QtTimer::timeout);
    timer_.setSingleShot(true);
    timer_.start(firstDelay > 0 ? firstDelay : interval);
}

ZAVO_QtTimer::~ZAVO_QtTimer() { timer_.stop(); }

ReturnStatus ZAVO_QtTimer::fire() {
    wasFired_ = true;
    return callback_ ? callback_(userData_) : 0;
}

void ZAVO_QtTimer::stop() {
    if (timer_.isActive()) timer_.stop();
}

void ZAVO_QtTimer::timeout() {
    if (killed_) return;
    fire();
    // The interval counts from the end of the callback; a kill inside it ends the repetition.
    if (!killed_) timer_.start(interval_);
}

extern "C" {

ZAVO_API ZAVO_QtTimer* ZAVOTIMER_CreateDelayedTimerEx(int32_t firstDelay, int32_t interval,
                                                      ZAVOTIMER_CALLBACK callback, void* userData,
                                                      bool fireOnKill) {
    if (!callback) {
        ZKDEBUG_Log(1, "ZAVOTIMER_CreateDelayedTimerEx: no callback");
        return nullptr;
    }
    try {
        return new ZAVO_QtTimer(firstDelay, interval, callback, userData, fireOnKill);
    } catch (...) {
        ZKDEBUG_Log(1, "ZAVOTIMER_CreateDelayedTimerEx: out of memory");
        return nullptr;
    }
}

ZAVO_API ReturnStatus ZAVOTIMER_KillTimer(ZAVO_QtTimer** timer) {
    if (!timer || !*timer) return 0;
    ZAVO_QtTimer* t = *timer;
    *timer = nullptr;
    t->stop();
    t->markKilled();
    if (t->fireOnKill()) t->fire();
    t->deleteLater();
    return 1;
}

ZAVO_API bool ZAVOTIMER_WasFired(ZAVO_QtTimer* timer) { return timer && timer->wasFired(); }

} // extern "C"
