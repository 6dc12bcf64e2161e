// Read-write locks with a re-entrant writer, counted reads per thread and writer preference.
#include "zavokit/zk_rwlock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "zavokit/zk_debug.h"

struct _ZKRWLOCK {
    std::mutex mutex;
    std::condition_variable readersCv;
    std::condition_variable writersCv;
    int activeReaders = 0; // read holds of all threads, the writer's own included
    int waitingWriters = 0;
    std::thread::id writer;
    int writeDepth = 0;
};

namespace {

// Read holds of the calling thread, per lock. Entries leave when their count returns to 0,
// so a lock destroyed and re-created at the same address starts clean.
std::vector<std::pair<const _ZKRWLOCK*, int>>& readHolds() {
    thread_local std::vector<std::pair<const _ZKRWLOCK*, int>> holds;
    return holds;
}

int readCount(const _ZKRWLOCK* lock) {
    for (auto& [l, n] : readHolds())
        if (l == lock) return n;
    return 0;
}

void addRead(const _ZKRWLOCK* lock, int delta) {
    auto& holds = readHolds();
    for (auto it = holds.begin(); it != holds.end(); ++it) {
        if (it->first == lock) {
            it->second += delta;
            if (it->second <= 0) holds.erase(it);
            return;
        }
    }
    if (delta > 0) holds.emplace_back(lock, delta);
}

enum class Wait { No, Yes };

int takeRead(_ZKRWLOCK* lock, Wait wait) {
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(lock->mutex);
    // The writer and threads that already read go in at once: waiting would deadlock them.
    if (lock->writer != self && readCount(lock) == 0) {
        auto blocked = [&] { return lock->writeDepth > 0 || lock->waitingWriters > 0; };
        if (blocked()) {
            if (wait == Wait::No) return 0;
            lock->readersCv.wait(guard, [&] { return !blocked(); });
        }
    }
    ++lock->activeReaders;
    addRead(lock, 1);
    return 1;
}

int takeWrite(_ZKRWLOCK* lock, Wait wait, const char* caller) {
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(lock->mutex);
    if (lock->writeDepth > 0 && lock->writer == self) {
        ++lock->writeDepth;
        return 1;
    }
    if (readCount(lock) > 0) {
        guard.unlock();
        ZKDEBUG_Error(-1, "%s: the calling thread holds read access", caller);
        return 0;
    }
    auto busy = [&] { return lock->writeDepth > 0 || lock->activeReaders > 0; };
    if (busy()) {
        if (wait == Wait::No) return 0;
        ++lock->waitingWriters;
        lock->writersCv.wait(guard, [&] { return !busy(); });
        --lock->waitingWriters;
    }
    lock->writer = self;
    lock->writeDepth = 1;
    return 1;
}

} // namespace

extern "C" {

ZK_API _ZKRWLOCK* ReadWriteLock_Create(void) {
    try {
        return new _ZKRWLOCK;
    } catch (...) {
        ZKDEBUG_Error(-1, "ReadWriteLock_Create: out of memory");
        return nullptr;
    }
}

ZK_API void ReadWriteLock_Destroy(_ZKRWLOCK* lock) {
    if (!lock) return;
    addRead(lock, -readCount(lock));
    delete lock;
}

ZK_API ReturnStatus ReadWriteLock_ReadLock(_ZKRWLOCK* lock) {
    return lock ? takeRead(lock, Wait::Yes) : 0;
}

ZK_API ReturnStatus ReadWriteLock_TryReadLock(_ZKRWLOCK* lock) {
    return lock ? takeRead(lock, Wait::No) : 0;
}

ZK_API ReturnStatus ReadWriteLock_ReadUnlock(_ZKRWLOCK* lock) {
    if (!lock) return 0;
    std::unique_lock guard(lock->mutex);
    if (readCount(lock) == 0) {
        guard.unlock();
        ZKDEBUG_Error(-1, "ReadWriteLock_ReadUnlock: the calling thread holds no read access");
        return 0;
    }
    addRead(lock, -1);
    if (--lock->activeReaders == 0) {
        guard.unlock();
        lock->writersCv.notify_one();
    }
    return 1;
}

ZK_API ReturnStatus ReadWriteLock_WriteLock(_ZKRWLOCK* lock) {
    return lock ? takeWrite(lock, Wait::Yes, "ReadWriteLock_WriteLock") : 0;
}

ZK_API ReturnStatus ReadWriteLock_TryWriteLock(_ZKRWLOCK* lock) {
    return lock ? takeWrite(lock, Wait::No, "ReadWriteLock_TryWriteLock") : 0;
}

ZK_API ReturnStatus ReadWriteLock_WriteUnlock(_ZKRWLOCK* lock) {
    if (!lock) return 0;
    std::unique_lock guard(lock->mutex);
    if (lock->writeDepth == 0 || lock->writer != std::this_thread::get_id()) {
        guard.unlock();
        ZKDEBUG_Error(-1, "ReadWriteLock_WriteUnlock: the calling thread does not hold the write side");
        return 0;
    }
    if (--lock->writeDepth > 0) return 1;
    lock->writer = std::thread::id();
    const bool writersWait = lock->waitingWriters > 0;
    guard.unlock();
    // Waiting writers go first; readers are woken when the last writer leaves.
    if (writersWait)
        lock->writersCv.notify_one();
    else
        lock->readersCv.notify_all();
    return 1;
}

ZK_API bool ReadWriteLock_HasReadLock(_ZKRWLOCK* lock) {
    return lock && readCount(lock) > 0;
}

ZK_API bool ReadWriteLock_HasWriteLock(_ZKRWLOCK* lock) {
    if (!lock) return false;
    std::lock_guard guard(lock->mutex);
    return lock->writeDepth > 0 && lock->writer == std::this_thread::get_id();
}

} // extern "C"
