// Byte rings: SAFEBUFFER (one writer thread, one reader thread) and ZKRINGBUFFER (one thread),
// both on one ring core that hands out contiguous areas.
#include "zavokit/zk_safebuffer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "zavokit/zk_debug.h"

namespace {

// Storage is the capacity plus a tail of maxSlice bytes. An area that crosses the end of the
// ring lies in the tail: a write there is copied to the start when committed, and a read that
// wraps first copies the start into the tail. Positions are running byte counters; the writer
// owns `written`, the reader owns `read`, and each side only reads the other's counter, so a
// writer and a reader thread can work on their areas at the same time.
class RingCore {
  public:
    bool init(int64_t capacity, int64_t maxSlice) {
        capacity_ = capacity;
        maxSlice_ = maxSlice;
        storage_ = static_cast<unsigned char*>(std::aligned_alloc(64, roundUp(capacity + maxSlice, 64)));
        return storage_ != nullptr;
    }
    ~RingCore() { std::free(storage_); }

    int64_t capacity() const { return capacity_; }
    int64_t maxSlice() const { return maxSlice_; }
    // Seen from the writer: bytes it may write.
    int64_t freeBytes() const {
        return capacity_ - (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }
    // Seen from the reader: bytes it may read.
    int64_t used() const {
        return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    }

    unsigned char* writeArea() { return storage_ + written_.load(std::memory_order_relaxed) % capacity_; }
    void commit(int64_t n) {
        const int64_t w = written_.load(std::memory_order_relaxed);
        const int64_t start = w % capacity_;
        if (start + n > capacity_) std::memcpy(storage_, storage_ + capacity_, start + n - capacity_);
        written_.store(w + n, std::memory_order_seq_cst);
    }
    // The n bytes at the read position, made contiguous.
    const unsigned char* readArea(int64_t n) {
        const int64_t start = read_.load(std::memory_order_relaxed) % capacity_;
        if (start + n > capacity_) std::memcpy(storage_ + capacity_, storage_, start + n - capacity_);
        return storage_ + start;
    }
    void release(int64_t n) {
        read_.store(read_.load(std::memory_order_relaxed) + n, std::memory_order_seq_cst);
    }
    void reset() {
        read_.store(0);
        written_.store(0);
    }

  private:
    static size_t roundUp(int64_t v, int64_t m) { return static_cast<size_t>((v + m - 1) / m * m); }
    unsigned char* storage_ = nullptr;
    int64_t capacity_ = 0, maxSlice_ = 0;
    alignas(64) std::atomic<int64_t> read_{0};
    alignas(64) std::atomic<int64_t> written_{0};
};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

struct _SAFEBUFFER {
    RingCore ring;
    std::mutex mutex; // only for sleeping and waking
    std::condition_variable canWrite, canRead;
    std::atomic<bool> writerWaiting{false}, readerWaiting{false};
    std::atomic<bool> finished{false}, cancelled{false};
    int64_t writeLocked = 0; // bytes of the writer's open lock (writer thread only)
    int64_t readLocked = 0;  // bytes of the reader's open lock (reader thread only)

    // Waits until ready() or a stop; spins briefly first, since the other side is usually
    // about to move. The waiting flag and the other side's counter are both sequentially
    // consistent, so a wake-up cannot be lost between the test and the sleep.
    template <typename Ready>
    void waitFor(Ready ready, std::atomic<bool>& waiting, std::condition_variable& cv) {
        for (int i = 0; i < 1000; ++i) {
            if (ready() || stopped()) return;
            cpuRelax();
        }
        std::unique_lock guard(mutex);
        waiting.store(true);
        while (!ready() && !stopped())
            cv.wait(guard);
        waiting.store(false);
    }
    bool stopped() const { return cancelled.load() || finished.load(); }
    void wake(std::atomic<bool>& waiting, std::condition_variable& cv) {
        if (waiting.load()) {
            { std::lock_guard guard(mutex); }
            cv.notify_one();
        }
    }
    void wakeAll() {
        { std::lock_guard guard(mutex); }
        canRead.notify_all();
        canWrite.notify_all();
    }
};

struct _ZKRINGBUFFER {
    RingCore ring;
};

extern "C" {

ZK_API _SAFEBUFFER* SAFEBUFFER_Create(int64_t bytes) {
    if (bytes < 2) {
        ZKDEBUG_Error(-1, "SAFEBUFFER_Create: invalid size %lld", static_cast<long long>(bytes));
        return nullptr;
    }
    auto* b = new (std::nothrow) _SAFEBUFFER;
    if (!b || !b->ring.init(bytes, bytes / 2)) {
        delete b;
        ZKDEBUG_Error(-1, "SAFEBUFFER_Create: out of memory for %lld bytes", static_cast<long long>(bytes));
        return nullptr;
    }
    return b;
}

ZK_API void SAFEBUFFER_Destroy(_SAFEBUFFER* buffer) {
    delete buffer;
}

ZK_API void* SAFEBUFFER_LockBufferWrite(_SAFEBUFFER* b, int64_t wanted) {
    if (!b) return nullptr;
    if (wanted < 0 || wanted > b->ring.maxSlice()) {
        ZKDEBUG_Error(-1, "SAFEBUFFER_LockBufferWrite: %lld bytes asked, at most %lld",
                      static_cast<long long>(wanted), static_cast<long long>(b->ring.maxSlice()));
        return nullptr;
    }
    if (b->ring.freeBytes() < wanted)
        b->waitFor([&] { return b->ring.freeBytes() >= wanted; }, b->writerWaiting, b->canWrite);
    if (b->stopped()) return nullptr;
    b->writeLocked = wanted;
    return b->ring.writeArea();
}

ZK_API ReturnStatus SAFEBUFFER_ReleaseBufferWrite(_SAFEBUFFER* b, int64_t bytes) {
    if (!b || b->cancelled.load()) return 0;
    if (bytes < 0 || bytes > b->writeLocked) {
        ZKDEBUG_Error(-1, "SAFEBUFFER_ReleaseBufferWrite: %lld bytes released, %lld locked",
                      static_cast<long long>(bytes), static_cast<long long>(b->writeLocked));
        return 0;
    }
    b->ring.commit(bytes);
    b->writeLocked = 0;
    b->wake(b->readerWaiting, b->canRead);
    return 1;
}

ZK_API void* SAFEBUFFER_LockBufferRead(_SAFEBUFFER* b, int64_t wanted, int64_t* available) {
    if (available) *available = 0;
    if (!b) return nullptr;
    wanted = std::clamp<int64_t>(wanted, 1, b->ring.maxSlice());
    if (b->ring.used() < wanted)
        b->waitFor([&] { return b->ring.used() >= wanted; }, b->readerWaiting, b->canRead);
    if (b->cancelled.load()) return nullptr;
    // Read the counter after the finish flag: everything written before the finish is seen.
    const bool finished = b->finished.load();
    const int64_t n = std::min(wanted, b->ring.used());
    if (n < wanted && !finished) return nullptr; // cannot happen: waited for it
    if (n == 0) return nullptr;                  // finished and drained
    b->readLocked = n;
    if (available) *available = n;
    return const_cast<unsigned char*>(b->ring.readArea(n));
}

ZK_API ReturnStatus SAFEBUFFER_ReleaseBufferRead(_SAFEBUFFER* b, int64_t bytes) {
    if (!b || b->cancelled.load()) return 0;
    if (bytes < 0 || bytes > b->readLocked) {
        ZKDEBUG_Error(-1, "SAFEBUFFER_ReleaseBufferRead: %lld bytes released, %lld locked",
                      static_cast<long long>(bytes), static_cast<long long>(b->readLocked));
        return 0;
    }
    b->ring.release(bytes);
    b->readLocked = 0;
    b->wake(b->writerWaiting, b->canWrite);
    return 1;
}

ZK_API ReturnStatus SAFEBUFFER_FinishBufferWrite(_SAFEBUFFER* b) {
    if (!b) return 0;
    b->finished.store(true);
    b->wakeAll();
    return 1;
}

ZK_API bool SAFEBUFFER_Finished(_SAFEBUFFER* b) {
    return !b || b->stopped();
}

ZK_API ReturnStatus SAFEBUFFER_CancelBuffer(_SAFEBUFFER* b) {
    if (!b) return 0;
    b->cancelled.store(true);
    b->wakeAll();
    return 1;
}

ZK_API bool SAFEBUFFER_IsCancelled(_SAFEBUFFER* b) {
    return b && b->cancelled.load();
}

ZK_API int64_t SAFEBUFFER_MaxRdWrSize(_SAFEBUFFER* b) {
    return b ? b->ring.maxSlice() : 0;
}

ZK_API int64_t SAFEBUFFER_BytesAvailable(_SAFEBUFFER* b) {
    return b ? b->ring.used() : 0;
}

ZK_API _ZKRINGBUFFER* ZKRINGBUFFER_NewEx(int64_t capacity, int64_t maxSlice) {
    if (capacity < 1) {
        ZKDEBUG_Error(-1, "ZKRINGBUFFER_NewEx: invalid capacity %lld", static_cast<long long>(capacity));
        return nullptr;
    }
    if (maxSlice <= 0 || maxSlice > capacity) maxSlice = capacity;
    auto* r = new (std::nothrow) _ZKRINGBUFFER;
    if (!r || !r->ring.init(capacity, maxSlice)) {
        delete r;
        ZKDEBUG_Error(-1, "ZKRINGBUFFER_NewEx: out of memory for %lld bytes",
                      static_cast<long long>(capacity));
        return nullptr;
    }
    return r;
}

ZK_API void ZKRINGBUFFER_Destroy(_ZKRINGBUFFER* ring) {
    delete ring;
}

ZK_API void* ZKRINGBUFFER_GetWriteArea(_ZKRINGBUFFER* r, int64_t* size) {
    if (size) *size = 0;
    if (!r) return nullptr;
    if (size) *size = std::min(r->ring.freeBytes(), r->ring.maxSlice());
    return r->ring.writeArea();
}

ZK_API ReturnStatus ZKRINGBUFFER_CommitWrite(_ZKRINGBUFFER* r, int64_t bytes) {
    if (!r || bytes < 0 || bytes > std::min(r->ring.freeBytes(), r->ring.maxSlice())) return 0;
    r->ring.commit(bytes);
    return 1;
}

ZK_API const void* ZKRINGBUFFER_GetReadArea(_ZKRINGBUFFER* r, int64_t* size) {
    if (size) *size = 0;
    if (!r) return nullptr;
    const int64_t n = std::min(r->ring.used(), r->ring.maxSlice());
    if (size) *size = n;
    return r->ring.readArea(n);
}

ZK_API ReturnStatus ZKRINGBUFFER_Release(_ZKRINGBUFFER* r, int64_t bytes) {
    if (!r || bytes < 0 || bytes > r->ring.used()) return 0;
    r->ring.release(bytes);
    return 1;
}

ZK_API int64_t ZKRINGBUFFER_Write(_ZKRINGBUFFER* r, const void* data, int64_t bytes) {
    if (!r || !data || bytes <= 0) return 0;
    int64_t done = 0;
    while (done < bytes) {
        const int64_t n = std::min({bytes - done, r->ring.freeBytes(), r->ring.maxSlice()});
        if (n <= 0) break;
        std::memcpy(r->ring.writeArea(), static_cast<const unsigned char*>(data) + done, n);
        r->ring.commit(n);
        done += n;
    }
    return done;
}

ZK_API int64_t ZKRINGBUFFER_Read(_ZKRINGBUFFER* r, void* data, int64_t bytes) {
    if (!r || !data || bytes <= 0) return 0;
    int64_t done = 0;
    while (done < bytes) {
        const int64_t n = std::min({bytes - done, r->ring.used(), r->ring.maxSlice()});
        if (n <= 0) break;
        std::memcpy(static_cast<unsigned char*>(data) + done, r->ring.readArea(n), n);
        r->ring.release(n);
        done += n;
    }
    return done;
}

ZK_API int64_t ZKRINGBUFFER_BytesReadable(_ZKRINGBUFFER* r) {
    return r ? r->ring.used() : 0;
}

ZK_API int64_t ZKRINGBUFFER_BytesWritable(_ZKRINGBUFFER* r) {
    return r ? r->ring.freeBytes() : 0;
}

ZK_API void ZKRINGBUFFER_Reset(_ZKRINGBUFFER* r) {
    if (r) r->ring.reset();
}

} // extern "C"
