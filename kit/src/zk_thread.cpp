// Threads and re-entrant mutexes.
#include "zavokit/zk_thread.h"

#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <pthread.h>
#include <unistd.h>

#include "zavokit/zk_debug.h"

// Re-entrant for its holder; an unlock by a thread that does not hold it is refused instead of
// corrupting the lock.
struct _ZKMUTEX {
    std::mutex mutex;
    std::atomic<std::thread::id> owner{};
    int depth = 0; // touched only by the owner
};

struct _ZKTHREAD {
    std::thread thread;
    int result = 0;
};

namespace {
thread_local int zkThreadIsMain = -1;
} // namespace

extern "C" {

_ZKMUTEX* MutexInit(void) {
    auto* m = new (std::nothrow) _ZKMUTEX;
    if (!m) ZKDEBUG_Error(-1, "MutexInit: out of memory");
    return m;
}

_ZKMUTEX* MutexRecursiveInit(void) {
    return MutexInit();
}

ReturnStatus MutexLock(_ZKMUTEX* m) {
    if (!m) return 0;
    const auto me = std::this_thread::get_id();
    if (m->owner.load(std::memory_order_relaxed) == me) {
        ++m->depth;
        return 1;
    }
    m->mutex.lock();
    m->owner.store(me, std::memory_order_relaxed);
    m->depth = 1;
    return 1;
}

ReturnStatus MutexTryLock(_ZKMUTEX* m) {
    if (!m) return 0;
    const auto me = std::this_thread::get_id();
    if (m->owner.load(std::memory_order_relaxed) == me) {
        ++m->depth;
        return 1;
    }
    if (!m->mutex.try_lock()) return 0;
    m->owner.store(me, std::memory_order_relaxed);
    m->depth = 1;
    return 1;
}

ReturnStatus MutexUnlock(_ZKMUTEX* m) {
    if (!m) return 0;
    if (m->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        ZKDEBUG_Error(-1, "MutexUnlock: the calling thread does not hold the mutex");
        return 0;
    }
    if (--m->depth == 0) {
        m->owner.store(std::thread::id{}, std::memory_order_relaxed);
        m->mutex.unlock();
    }
    return 1;
}

void MutexDestroy(_ZKMUTEX* m) {
    delete m;
}

_ZKTHREAD* ZKTHREAD_AddThread(ZKTHREAD_FUNCTION function, void* argument, ...) {
    if (!function) {
        ZKDEBUG_Error(-1, "ZKTHREAD_AddThread: no thread function");
        return nullptr;
    }
    auto* t = new (std::nothrow) _ZKTHREAD;
    if (!t) {
        ZKDEBUG_Error(-1, "ZKTHREAD_AddThread: out of memory");
        return nullptr;
    }
    try {
        t->thread = std::thread([t, function, argument] { t->result = function(argument); });
    } catch (const std::exception& e) {
        delete t;
        ZKDEBUG_Error(-1, "ZKTHREAD_AddThread: cannot start a thread: %s", e.what());
        return nullptr;
    }
    return t;
}

int ZKTHREAD_JoinThreadEx(_ZKTHREAD* t, int /*flags*/) {
    if (!t) return 0;
    if (t->thread.get_id() == std::this_thread::get_id()) {
        // The handle stays allocated: the thread still writes its result into it.
        ZKDEBUG_Error(-1, "ZKTHREAD_JoinThreadEx: a thread cannot join itself");
        return 0;
    }
    try {
        if (t->thread.joinable()) t->thread.join();
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "ZKTHREAD_JoinThreadEx: %s", e.what());
        return 0;
    }
    int result = t->result;
    delete t;
    return result;
}

bool ZKTHREAD_IsRunningInMainThread(void) {
    // Asked on every change notice: the answer is kept per thread (two system calls otherwise),
    // and forgotten in the child of a fork, whose only thread is its main one.
    static std::once_flag forkHook;
    std::call_once(forkHook, [] { pthread_atfork(nullptr, nullptr, [] { zkThreadIsMain = -1; }); });
    if (zkThreadIsMain < 0) zkThreadIsMain = gettid() == getpid() ? 1 : 0;
    return zkThreadIsMain == 1;
}

} // extern "C"
