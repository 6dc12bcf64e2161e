// The process-wide block cache: block records, references, touches, the data pool of the plain-file
// store, the info record pool, pipes and the free-memory thread.
#include "block_cache.h"

#include "block_math.h"
#include "zavosignal/audio_blockstore.h"
#include "zavosignal/audio_notify.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_thread.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <strings.h>
#include <thread>
#include <vector>

using namespace zavo::blocks;

extern "C" {
const char* const AUDIOBLOCKS_WRITETHROUGH = "WRITETHROUGH";
const char* const AUDIOBLOCKS_WRITEBACK = "WRITEBACK";
}

namespace {

constexpr int kStoreCode = 1001;
constexpr int64_t kDataBytes = kSamples * int64_t{sizeof(float)};
constexpr int kInfoPerChunk = 1000;
constexpr int64_t kRecordsPerSlab = 1024;
constexpr int64_t kBuffersPerRun = 32768;
constexpr size_t kStagingKept = 64;

// Records of the info pool, in chunks of 1000.
class InfoPool {
  public:
    explicit InfoPool(_ZKMEMDESCR* memory) : memory_(memory) {}

    _AUDIOBLOCKINFO* alloc() {
        if (withRoom_.empty() && !addChunk()) return nullptr;
        Chunk& c = chunks_.at(*withRoom_.begin());
        for (int k = 0; k < kInfoPerChunk; ++k) {
            const int i = (c.hint + k) % kInfoPerChunk;
            _AUDIOBLOCKINFO* r = c.records + i;
            if (r->freeMark != 1) continue;
            std::memset(r, 0, sizeof *r);
            if (--c.freeCount == 0) withRoom_.erase(reinterpret_cast<uintptr_t>(c.records));
            c.hint = (i + 1) % kInfoPerChunk;
            return r;
        }
        return nullptr;
    }

    void release(_AUDIOBLOCKINFO* r) {
        const auto key = reinterpret_cast<uintptr_t>(r);
        auto it = chunks_.upper_bound(key);
        if (it == chunks_.begin()) return;
        --it;
        Chunk& c = it->second;
        const int64_t i = r - c.records;
        if (i < 0 || i >= kInfoPerChunk || r->freeMark == 1) return;
        r->freeMark = 1;
        c.hint = std::min(c.hint, static_cast<int>(i));
        if (++c.freeCount == 1) withRoom_.insert(it->first);
        if (c.freeCount == kInfoPerChunk) {
            withRoom_.erase(it->first);
            ZKMEM_Delete(memory_, c.records);
            chunks_.erase(it);
        }
    }

  private:
    struct Chunk {
        _AUDIOBLOCKINFO* records = nullptr;
        int freeCount = 0;
        int hint = 0;
    };

    bool addChunk() {
        auto* records = static_cast<_AUDIOBLOCKINFO*>(
            ZKMEM_NewEx(memory_, int64_t{kInfoPerChunk} * int64_t{sizeof(_AUDIOBLOCKINFO)}, 64));
        if (!records) return false;
        for (int i = 0; i < kInfoPerChunk; ++i)
            records[i].freeMark = 1;
        const auto key = reinterpret_cast<uintptr_t>(records);
        chunks_.emplace(key, Chunk{records, kInfoPerChunk, 0});
        withRoom_.insert(key);
        return true;
    }

    _ZKMEMDESCR* memory_;
    std::map<uintptr_t, Chunk> chunks_;
    std::set<uintptr_t> withRoom_;
};

struct Cache {
    std::recursive_mutex mutex;
    _ZKMEMDESCR* blockMemory = nullptr;
    _ZKMEMDESCR* dataMemory = nullptr;
    _ZKMEMDESCR* infoMemory = nullptr;
    InfoPool* infoPool = nullptr;

    _AUDIOBLOCK* usedHead = nullptr;
    _AUDIOBLOCK* usedTail = nullptr;
    int64_t usedCount = 0;
    _AUDIOBLOCK* freeHead = nullptr;
    int64_t freeCount = 0;

    int64_t listChanges = 0;
    int64_t newlyInactive = 0;
    int64_t everInactive = 0;
    int64_t pipedCount = 0;
    int64_t deadOwners = 0; // pool buffers whose owner record was released
    bool slabFailed = false;
    bool storeUnavailableReported = false;
    bool storeRefused = false; // the store could not open: not tried again for every block

    int64_t poolSize = 512;
    bool poolCreated = false;
    std::vector<float*> poolBuffers;
    std::vector<_AUDIOBLOCK*> poolOwners;
    int64_t nextUnused = 0;
    int64_t hand = 0;

    bool writeBack = false;
    int64_t clearIntervalMs = 30001;

    std::mutex stagingMutex; // staging buffers of mapped fills, kept for reuse
    std::vector<float*> staging;

    _ZKTHREAD* thread = nullptr;
    std::mutex sleepMutex;
    std::condition_variable sleepCv;
    bool stop = false;
};

Cache* g_cache = nullptr;
std::atomic<bool> g_running{false};
bool g_memoryFailReported = false;

std::mutex& startMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

alignas(64) float g_zeroSamples[kSamples];
_AUDIOBLOCKINFO g_zeroInfo;
_AUDIOBLOCK g_zero;

// Notices raised under the cache mutex go out once the outermost lock of the thread is released.
struct Notice {
    int kind;
    void* payload;
};
thread_local int t_lockDepth = 0;
thread_local std::vector<Notice> t_pending;

class CacheLock {
  public:
    CacheLock() {
        g_cache->mutex.lock();
        ++t_lockDepth;
    }
    ~CacheLock() {
        std::vector<Notice> out;
        if (--t_lockDepth == 0) out.swap(t_pending);
        g_cache->mutex.unlock();
        for (const Notice& n : out)
            ZKNOTIFY_SendEvent(nullptr, 0, n.kind, n.payload, nullptr);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

void postNotice(int kind, void* payload) {
    try {
        t_pending.push_back({kind, payload});
    } catch (...) {
        // A notice that cannot be queued is dropped; the failure itself was logged.
    }
}

void reportMemoryFailure() {
    if (g_memoryFailReported) return;
    g_memoryFailReported = true;
    postNotice(AUDIOSIGNAL_NOTIFY_MEMORY_FAIL, nullptr);
}

bool trace() {
    return AUDIO_DEBUG_LEVEL & AUDIO_TRACE_BLOCK_CACHE;
}

// ---- record lists -------------------------------------------------------------------------------

void pushUsed(Cache* c, _AUDIOBLOCK* b) {
    b->prev = c->usedTail;
    b->next = nullptr;
    if (c->usedTail)
        c->usedTail->next = b;
    else
        c->usedHead = b;
    c->usedTail = b;
    b->inUsedList = true;
    ++c->usedCount;
    ++c->listChanges;
}

void removeUsed(Cache* c, _AUDIOBLOCK* b) {
    if (b->prev)
        b->prev->next = b->next;
    else
        c->usedHead = b->next;
    if (b->next)
        b->next->prev = b->prev;
    else
        c->usedTail = b->prev;
    b->prev = b->next = nullptr;
    b->inUsedList = false;
    --c->usedCount;
    ++c->listChanges;
}

void pushFree(Cache* c, _AUDIOBLOCK* b) {
    b->prev = nullptr;
    b->next = c->freeHead;
    c->freeHead = b;
    ++c->freeCount;
}

_AUDIOBLOCK* takeRecord(Cache* c) {
    if (!c->freeHead) {
        void* slab = ZKMEM_NewEx(c->blockMemory, kRecordsPerSlab * int64_t{sizeof(_AUDIOBLOCK)}, 64);
        if (!slab) return nullptr;
        auto* records = static_cast<_AUDIOBLOCK*>(slab);
        for (int64_t i = kRecordsPerSlab - 1; i >= 0; --i)
            pushFree(c, new (records + i) _AUDIOBLOCK);
    }
    _AUDIOBLOCK* b = c->freeHead;
    c->freeHead = b->next;
    b->next = nullptr;
    --c->freeCount;
    return b;
}

// Memory-only samples and info for a block; false when memory is short.
bool makePrivate(Cache* c, _AUDIOBLOCK* b) {
    auto* data = static_cast<float*>(ZKMEM_NewEx(c->dataMemory, kDataBytes, 64));
    _AUDIOBLOCKINFO* info = data ? c->infoPool->alloc() : nullptr;
    if (!info) {
        if (data) ZKMEM_Delete(c->dataMemory, data);
        reportMemoryFailure();
        return false;
    }
    b->data.store(data);
    b->info.store(info);
    b->home.store(BlockHome::Private);
    return true;
}

void reportStoreUnavailable(Cache* c, _AUDIOBLOCK* b) {
    if (c->storeUnavailableReported) return;
    c->storeUnavailableReported = true;
    char text[256];
    AUDIOBLOCKSTORE_DescribeLastFailure(text, sizeof text);
    ZKDEBUG_Error(
        kStoreCode,
        "AUDIOBLOCKS: block store full (%s); new blocks are memory-only (autosave incomplete for this "
        "session)",
        text);
    postNotice(AUDIOBLOCK_CACHE_WRITE_FAIL, b);
}

_AUDIOBLOCK* newBlockLocked(Cache* c) {
    _AUDIOBLOCK* b = takeRecord(c);
    if (!b) {
        reportMemoryFailure();
        return nullptr;
    }
    if (b->poolIndex >= 0) --c->deadOwners;
    b->refCount = 1;
    b->flags.store(AUDIOBLOCK_FRESH);
    b->numSamples = 0;
    b->maxValue = b->minValue = 0.0f;
    const bool open = !c->storeRefused && AUDIOBLOCKSTORE_Open();
    if (!open) c->storeRefused = true;
    const bool mapped = open && AUDIOBLOCKSTORE_IsMapped();
    if (mapped && b->home.load() != BlockHome::Mapped && b->home.load() != BlockHome::Private) {
        const int64_t slot = AUDIOBLOCKSTORE_AllocSlot();
        float* data = slot >= 0 ? AUDIOBLOCKSTORE_DataPtr(slot) : nullptr;
        _AUDIOBLOCKINFO* info = slot >= 0 ? AUDIOBLOCKSTORE_InfoPtr(slot) : nullptr;
        if (data && info) {
            // The samples come into a pool buffer when first touched; a fill writes them to the slot.
            b->info.store(info);
            b->cacheIndex = slot;
            b->home.store(BlockHome::Mapped);
        } else {
            reportStoreUnavailable(c, b);
            if (!makePrivate(c, b)) {
                pushFree(c, b);
                return nullptr;
            }
        }
    } else if (!open && b->home.load() == BlockHome::None) {
        reportStoreUnavailable(c, b);
        if (!makePrivate(c, b)) {
            pushFree(c, b);
            return nullptr;
        }
    }
    if (b->home.load() == BlockHome::Mapped) {
        b->flags.fetch_or(AUDIOBLOCK_STORED);
        std::memset(b->info.load(), 0, sizeof(_AUDIOBLOCKINFO));
    }
    pushUsed(c, b);
    return b;
}

// Drops one reference; false for a null, piped or dead block.
bool releaseOne(Cache* c, _AUDIOBLOCK* b) {
    if (!b) return false;
    const uint32_t flags = b->flags.load();
    if (flags & AUDIOBLOCK_ZERO) return true;
    if (flags & AUDIOBLOCK_PIPED) return false;
    if (b->refCount <= 0) return false;
    if (b->refCount > 1) {
        --b->refCount;
        return true;
    }
    if (!b->inUsedList) {
        ZKDEBUG_Warning(0, "AUDIOBLOCKS_DeleteBlock: Audioblock reference was lost! LEAKING!!!!");
        b->refCount = 0;
        return true;
    }
    removeUsed(c, b);
    const BlockHome home = b->home.load();
    if (home != BlockHome::Mapped) {
        if (_AUDIOBLOCKINFO* info = b->info.exchange(nullptr)) c->infoPool->release(info);
    }
    if (home == BlockHome::Private) {
        if (float* data = b->data.exchange(nullptr)) ZKMEM_Delete(c->dataMemory, data);
        b->home.store(BlockHome::None);
    }
    b->flags.store(AUDIOBLOCK_FRESH);
    b->refCount = 0;
    b->dataTouches.store(0);
    b->infoTouches.store(0);
    b->maxValue = b->minValue = 0.0f;
    b->numSamples = 0;
    if (b->poolIndex >= 0) ++c->deadOwners;
    pushFree(c, b);
    return true;
}

// ---- store writes and the data pool -------------------------------------------------------------

// Writes the block's records; a failure keeps the block unstored and raises notice 119.
bool writeBlock(_AUDIOBLOCK* b, const float* data) {
    if (b->cacheIndex < 0) b->cacheIndex = AUDIOBLOCKSTORE_AllocSlot();
    const _AUDIOBLOCKINFO* info = b->info.load();
    const bool ok = b->cacheIndex >= 0 && AUDIOBLOCKSTORE_WriteDataRecord(b->cacheIndex, data) &&
                    (!info || AUDIOBLOCKSTORE_WriteInfoRecord(b->cacheIndex, info));
    if (ok) {
        b->flags.fetch_or(AUDIOBLOCK_STORED);
        return true;
    }
    b->flags.fetch_and(~uint32_t{AUDIOBLOCK_STORED});
    ZKDEBUG_Error(kStoreCode, "AUDIOBLOCKS: cannot write a block to the store; it stays in memory");
    postNotice(AUDIOBLOCK_CACHE_WRITE_FAIL, b);
    return false;
}

// Moves pool samples into memory-only samples (the caller keeps the block pinned or unreachable).
bool detachFromPool(Cache* c, _AUDIOBLOCK* b, const float* samples) {
    auto* data = static_cast<float*>(ZKMEM_NewEx(c->dataMemory, kDataBytes, 64));
    if (!data) {
        reportMemoryFailure();
        return false;
    }
    std::memcpy(data, samples, kDataBytes);
    if (b->poolIndex >= 0) c->poolOwners[static_cast<size_t>(b->poolIndex)] = nullptr;
    b->poolIndex = -1;
    if (!b->info.load()) {
        _AUDIOBLOCKINFO* info = c->infoPool->alloc();
        if (!info) {
            ZKMEM_Delete(c->dataMemory, data);
            reportMemoryFailure();
            return false;
        }
        b->info.store(info);
    }
    b->data.store(data);
    b->home.store(BlockHome::Private);
    return true;
}

bool ensurePool(Cache* c) {
    if (c->poolCreated) return true;
    if (c->slabFailed) return false;
    std::vector<void*> runs;
    bool ok = true;
    try {
        c->poolBuffers.assign(static_cast<size_t>(c->poolSize), nullptr);
        c->poolOwners.assign(static_cast<size_t>(c->poolSize), nullptr);
        for (int64_t i = 0; i < c->poolSize && ok; i += kBuffersPerRun) {
            const int64_t run = std::min(kBuffersPerRun, c->poolSize - i);
            auto* mem = static_cast<float*>(ZKMEM_NewEx(c->dataMemory, run * kDataBytes, 64));
            if (!mem) {
                ok = false;
                break;
            }
            runs.push_back(mem);
            for (int64_t k = 0; k < run; ++k)
                c->poolBuffers[static_cast<size_t>(i + k)] = mem + k * kSamples;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        for (void* r : runs)
            ZKMEM_Delete(c->dataMemory, r);
        c->poolBuffers.clear();
        c->poolOwners.clear();
        c->slabFailed = true;
        ZKDEBUG_Error(-1, "AUDIOBLOCKS_TouchData: cannot allocate the data pool of %lld blocks",
                      static_cast<long long>(c->poolSize));
        reportMemoryFailure();
        return false;
    }
    c->poolCreated = true;
    ZKDEBUG_Log(0, "(AUDIOBLOCKS)_EnsureSlab: Total Number of Blocks: %d (%d MB)",
                static_cast<int>(c->poolSize), static_cast<int>(c->poolSize * kDataBytes / 1048576));
    return true;
}

// Takes the buffer away from its owner; false when a reader pinned it meanwhile or its samples
// cannot be kept.
bool evict(Cache* c, int64_t i) {
    _AUDIOBLOCK* v = c->poolOwners[static_cast<size_t>(i)];
    if (!v) return true;
    float* old = v->data.exchange(nullptr);
    if (v->dataTouches.load() != 0) {
        v->data.store(old);
        return false;
    }
    if (v->home.load() == BlockHome::Mapped) {
        // Written to its slot at every change: the buffer goes without a write.
        if (v->refCount <= 0) --c->deadOwners;
        c->poolOwners[static_cast<size_t>(i)] = nullptr;
        v->poolIndex = -1;
        if (trace())
            ZKDEBUG_Log(0, "AUDIOBLOCKS_TouchData: released the mapped block of slot %lld from entry %lld",
                        static_cast<long long>(v->cacheIndex), static_cast<long long>(i));
        return true;
    }
    const uint32_t flags = v->flags.load();
    if (old && v->refCount > 0 && !(flags & AUDIOBLOCK_FRESH) && !(flags & AUDIOBLOCK_STORED)) {
        if (!c->writeBack) ZKDEBUG_Warning(0, "AUDIOBLOCKS_TouchData: AUDIO CACHE MISS DETECTED!");
        if (!writeBlock(v, old)) {
            ZKDEBUG_Error(kStoreCode, "AUDIOBLOCKS_TouchData: AUDIO CACHE FAIL DETECTED!");
            if (!detachFromPool(c, v, old)) {
                v->data.store(old);
                return false;
            }
            return true; // detachFromPool gave the buffer up
        }
    }
    if (v->refCount <= 0) --c->deadOwners;
    if (trace())
        ZKDEBUG_Log(0, "AUDIOBLOCKS_TouchData: evicted the block of slot %lld from buffer %lld",
                    static_cast<long long>(v->cacheIndex), static_cast<long long>(i));
    c->poolOwners[static_cast<size_t>(i)] = nullptr;
    v->poolIndex = -1;
    return true;
}

// Rank of an eviction candidate (lower wins); -1 when it cannot be taken.
int victimRank(const Cache* c, const _AUDIOBLOCK* v) {
    if (!v || v->refCount <= 0) return 0;
    if (v->dataTouches.load() != 0) return -1;
    const uint32_t flags = v->flags.load();
    const bool inactive = flags & AUDIOBLOCK_INACTIVE;
    if (c->writeBack) {
        if (inactive && (flags & AUDIOBLOCK_STORED)) return 1;
        return inactive ? 2 : 3;
    }
    return inactive ? 1 : 3;
}

int64_t acquireBuffer(Cache* c) {
    if (c->nextUnused < c->poolSize) return c->nextUnused++;
    std::vector<_AUDIOBLOCK*> refused;
    for (int attempt = 0; attempt < 8; ++attempt) {
        int64_t best = -1;
        int bestRank = 99;
        // Without released or inactive blocks the first untouched one in clock order is the answer.
        const int goodEnough = c->deadOwners > 0 ? 0 : c->everInactive > 0 ? 1 : 3;
        for (int64_t k = 0; k < c->poolSize; ++k) {
            const int64_t i = (c->hand + k) % c->poolSize;
            _AUDIOBLOCK* owner = c->poolOwners[static_cast<size_t>(i)];
            const int rank = victimRank(c, owner);
            if (rank < 0 || std::find(refused.begin(), refused.end(), owner) != refused.end()) continue;
            if (rank < bestRank) {
                best = i;
                bestRank = rank;
                if (rank <= goodEnough) break;
            }
        }
        if (best < 0) break;
        if (evict(c, best)) {
            c->hand = (best + 1) % c->poolSize;
            return best;
        }
        refused.push_back(c->poolOwners[static_cast<size_t>(best)]);
    }
    ZKDEBUG_Error(-1, "AUDIOBLOCKS_TouchData: No free blocks to load data from cache!");
    return -1;
}

bool writeStaged(_AUDIOBLOCK* b, const float* data);

// Writes a changed mapped block to its slot at once (false when that fails), and a changed pool block
// when the behaviour asks for it (slotOnly: whenever it has a slot); a failed write of a pool block keeps
// the samples in memory. False only when they could not be kept.
bool writeThrough(_AUDIOBLOCK* b, const float* data, bool slotOnly) {
    if (b->home.load() == BlockHome::Mapped) return writeStaged(b, data);
    if (b->home.load() != BlockHome::Pool) return true;
    Cache* c = g_cache;
    CacheLock lock;
    const bool write = slotOnly ? b->cacheIndex >= 0 : !c->writeBack;
    if (!write) {
        b->flags.fetch_and(~uint32_t{AUDIOBLOCK_STORED});
        return true;
    }
    if (writeBlock(b, data)) return true;
    return detachFromPool(c, b, data);
}

_AUDIOBLOCK* copyBlock(_AUDIOBLOCK* src);

// Writes a fresh pool block that its filler still pins without taking the cache lock: nothing
// else reaches such a block (eviction skips pinned blocks), so fillers on several threads do not
// queue behind one another's writes. False when the block must take the locked path, which also
// reports and handles a failed write.
bool writeFresh(_AUDIOBLOCK* b, const float* data) {
    if (b->home.load() != BlockHome::Pool || g_cache->writeBack) return false;
    if (!(b->flags.load() & AUDIOBLOCK_FRESH) || b->dataTouches.load() <= 0) return false;
    if (b->cacheIndex < 0) b->cacheIndex = AUDIOBLOCKSTORE_AllocSlot();
    const _AUDIOBLOCKINFO* info = b->info.load();
    if (b->cacheIndex < 0 || !AUDIOBLOCKSTORE_WriteDataRecord(b->cacheIndex, data) ||
        (info && !AUDIOBLOCKSTORE_WriteInfoRecord(b->cacheIndex, info)))
        return false;
    b->flags.fetch_or(AUDIOBLOCK_STORED);
    return true;
}

// A staging buffer for a mapped fill; null when memory is short.
float* takeStaging() {
    Cache* c = g_cache;
    {
        std::lock_guard lock(c->stagingMutex);
        if (!c->staging.empty()) {
            float* buffer = c->staging.back();
            c->staging.pop_back();
            return buffer;
        }
    }
    return static_cast<float*>(::operator new (kDataBytes, std::align_val_t{64}, std::nothrow));
}

void giveStaging(float* buffer) {
    Cache* c = g_cache;
    {
        std::lock_guard lock(c->stagingMutex);
        if (c->staging.size() < kStagingKept) {
            c->staging.push_back(buffer);
            return;
        }
    }
    ::operator delete (buffer, std::align_val_t{64});
}

// Writes the samples of a mapped block into its slot without the cache lock: the slot is the block's
// own, and its writers are serialised by the signal's locks (a fill's block is not reachable at all).
bool writeStaged(_AUDIOBLOCK* b, const float* data) {
    if (AUDIOBLOCKSTORE_WriteDataRecord(b->cacheIndex, data)) return true;
    CacheLock lock;
    ZKDEBUG_Error(kStoreCode, "AUDIOBLOCKS: cannot write a block to the store slot %lld",
                  static_cast<long long>(b->cacheIndex));
    postNotice(AUDIOBLOCK_CACHE_WRITE_FAIL, b);
    return false;
}

// ---- free-memory thread -------------------------------------------------------------------------

void memoryPass(Cache* c) {
    for (int round = 0; round < 8; ++round) {
        CacheLock lock;
        if (c->newlyInactive == 0) return;
        c->newlyInactive = 0;
        const int64_t seen = c->listChanges;
        int64_t piped = 0, steps = 0;
        bool restart = false;
        for (_AUDIOBLOCK* b = c->usedHead; b;) {
            const uint32_t flags = b->flags.load();
            if (flags & AUDIOBLOCK_PIPED) {
                ++piped;
            } else if (flags & AUDIOBLOCK_INACTIVE) {
                const BlockHome home = b->home.load();
                if (home == BlockHome::Mapped) {
                    // An inactive list's blocks give their buffers back unless a reader holds them.
                    if (b->poolIndex >= 0 && b->dataTouches.load() == 0) evict(c, b->poolIndex);
                    b->flags.fetch_and(~uint32_t{AUDIOBLOCK_INACTIVE});
                } else if ((flags & AUDIOBLOCK_STORED) && home == BlockHome::Pool &&
                           b->infoTouches.load() == 0) {
                    _AUDIOBLOCKINFO* info = b->info.exchange(nullptr);
                    if (b->infoTouches.load() != 0) {
                        b->info.store(info);
                    } else {
                        if (info) c->infoPool->release(info);
                        b->flags.fetch_and(~uint32_t{AUDIOBLOCK_INACTIVE});
                    }
                }
            }
            b = b->next;
            if (b && ++steps % 256 == 0) {
                // Let block operations through; a changed list is walked again.
                c->mutex.unlock();
                std::this_thread::yield();
                c->mutex.lock();
                if (c->listChanges != seen) {
                    ++c->newlyInactive;
                    restart = true;
                    break;
                }
            }
        }
        if (AUDIO_DEBUG_LEVEL & 16) {
            ZKDEBUG_Log(256, "(AUDIOBLOCKS)_FreqMemoryThread: Number of used blocks: %d",
                        static_cast<int>(c->usedCount));
            ZKDEBUG_Log(256, "(AUDIOBLOCKS)_FreqMemoryThread: Number of free blocks: %d",
                        static_cast<int>(c->freeCount));
            if (piped)
                ZKDEBUG_Log(256, "(AUDIOBLOCKS)_FreqMemoryThread: Number of piped blocks: %d",
                            static_cast<int>(piped));
        }
        if (!restart && c->newlyInactive == 0) return;
    }
}

int memoryThread(void* argument) {
    auto* c = static_cast<Cache*>(argument);
    for (;;) {
        {
            std::unique_lock lock(c->sleepMutex);
            if (c->sleepCv.wait_for(lock, std::chrono::milliseconds(c->clearIntervalMs),
                                    [c] { return c->stop; }))
                return 0;
        }
        ZKDEBUG_Log(256, "(AUDIOBLOCKS)_FreqMemoryThread: Starting free memory thread check!");
        try {
            memoryPass(c);
        } catch (...) {
            // Memory is short; the next pass tries again.
        }
    }
}

// ---- start and stop -----------------------------------------------------------------------------

void destroyCache(Cache* c) {
    if (!c) return;
    for (float* buffer : c->staging)
        ::operator delete (buffer, std::align_val_t{64});
    delete c->infoPool;
    ZKMEM_DisposeMemDescr(c->infoMemory);
    ZKMEM_DisposeMemDescr(c->dataMemory);
    ZKMEM_DisposeMemDescr(c->blockMemory);
    delete c;
}

void resetZeroBlock() {
    g_zero.cacheIndex = -1;
    g_zero.refCount = 0;
    g_zero.maxValue = g_zero.minValue = 0.0f;
    g_zero.data.store(g_zeroSamples);
    g_zero.info.store(&g_zeroInfo);
    g_zero.numSamples = static_cast<int32_t>(kSamples);
    g_zero.flags.store(AUDIOBLOCK_ZERO);
    g_zero.home.store(BlockHome::Zero);
}

bool startCache() {
    auto* c = new (std::nothrow) Cache;
    if (!c) return false;
    int64_t pool = ZKSETTINGS_GetIntEx(nullptr, "libmirva.audioblocks.maxblocksinmemory=[512]");
    const int64_t mb = ZKSETTINGS_GetIntEx(nullptr, "libmirva.audioblocks.maxblockmemorysize_inMB=[-1]");
    if (mb > 2) pool = mb > INT64_MAX / 32 ? INT64_MAX : mb * 32;
    c->poolSize = std::clamp<int64_t>(pool, 64, 134217728);
    const char* behavior = ZKSETTINGS_GetStringEx(nullptr, "libmirva.audioblocks.behavior=[WRITETHROUGH]");
    c->writeBack = behavior && strcasecmp(behavior, AUDIOBLOCKS_WRITEBACK) == 0;
    c->clearIntervalMs =
        std::clamp<int64_t>(ZKSETTINGS_GetIntEx(nullptr, "libmirva.audioblocks.cacheclearinterval=[30001]"),
                            1, int64_t{24} * 3600 * 1000);
    c->blockMemory = ZKMEM_CreateMemDescrEx("AUDIOBLOCKS Memory", 0, 0);
    c->dataMemory = ZKMEM_CreateMemDescrEx("AUDIOBLOCKS DATA Memory", 0, 0);
    c->infoMemory = ZKMEM_CreateMemDescrEx("AUDIOBLOCKS INFO Memory", 0, 0);
    if (c->infoMemory) c->infoPool = new (std::nothrow) InfoPool(c->infoMemory);
    if (!c->blockMemory || !c->dataMemory || !c->infoPool) {
        destroyCache(c);
        return false;
    }
    resetZeroBlock();
    g_cache = c;
    c->thread = ZKTHREAD_AddThread(memoryThread, c);
    if (!c->thread) {
        g_cache = nullptr;
        destroyCache(c);
        return false;
    }
    ZKDEBUG_Log(0, "(AUDIOBLOCKS)_Initialize: Cache behavior: %s",
                c->writeBack ? AUDIOBLOCKS_WRITEBACK : AUDIOBLOCKS_WRITETHROUGH);
    g_running.store(true, std::memory_order_release);
    return true;
}

} // namespace

// ---- calls used inside the library --------------------------------------------------------------

namespace zavo::blocks {

bool ready() {
    return g_running.load(std::memory_order_acquire) || AUDIOBLOCKS_Ready();
}

bool running() {
    return g_running.load(std::memory_order_acquire);
}

float* touchDataSlow(_AUDIOBLOCK* b) {
    Cache* c = g_cache;
    CacheLock lock;
    if (isZero(b)) return b->data.load();
    if (float* data = b->data.load()) {
        b->dataTouches.fetch_add(1);
        return data;
    }
    const BlockHome home = b->home.load();
    const uint32_t flags = b->flags.load();
    if (home == BlockHome::Private || (!(flags & AUDIOBLOCK_FRESH) && b->cacheIndex < 0)) {
        ZKDEBUG_Error(-1, "AUDIOBLOCKS_TouchData: Unexpected null pointer!");
        return nullptr;
    }
    if (!ensurePool(c)) return nullptr;
    const int64_t i = acquireBuffer(c);
    if (i < 0) return nullptr;
    float* buffer = c->poolBuffers[static_cast<size_t>(i)];
    if (!(flags & AUDIOBLOCK_FRESH) && !AUDIOBLOCKSTORE_ReadDataRecord(b->cacheIndex, buffer)) {
        ZKDEBUG_Error(-1, "AUDIOBLOCKS_TouchData: Read Data From Disk Error!");
        return nullptr;
    }
    c->poolOwners[static_cast<size_t>(i)] = b;
    b->poolIndex = i;
    // A mapped block keeps its slot for life and only borrows the buffer.
    if (home != BlockHome::Mapped) b->home.store(BlockHome::Pool);
    b->dataTouches.fetch_add(1);
    b->data.store(buffer);
    return buffer;
}

_AUDIOBLOCKINFO* touchInfoSlow(_AUDIOBLOCK* b) {
    Cache* c = g_cache;
    CacheLock lock;
    if (isZero(b)) return b->info.load();
    _AUDIOBLOCKINFO* info = b->info.load();
    if (!info) {
        _AUDIOBLOCKINFO* record = c->infoPool->alloc();
        if (!record) {
            reportMemoryFailure();
            return nullptr;
        }
        if (!(b->flags.load() & AUDIOBLOCK_FRESH)) {
            if (b->cacheIndex < 0 || !AUDIOBLOCKSTORE_ReadInfoRecord(b->cacheIndex, record)) {
                c->infoPool->release(record);
                ZKDEBUG_Error(-1, "AUDIOBLOCKS_TouchInfo: cannot read the info record of slot %lld",
                              static_cast<long long>(b->cacheIndex));
                return nullptr;
            }
            record->freeMark = 0;
        }
        b->info.store(record);
        info = record;
    }
    b->infoTouches.fetch_add(1);
    b->flags.fetch_and(~uint32_t{AUDIOBLOCK_INACTIVE});
    return info;
}

int64_t referenceEntries(_AUDIOBLOCKSLISTENTRY* entries, int64_t count) {
    if (count <= 0) return 0;
    CacheLock lock;
    for (int64_t i = 0; i < count; ++i) {
        _AUDIOBLOCK* b = entries[i].block;
        if (!b || isZero(b)) continue;
        if (b->flags.load() & AUDIOBLOCK_PIPED) {
            _AUDIOBLOCK* copy = copyBlock(b);
            if (!copy) return i;
            entries[i].block = copy;
            continue;
        }
        if (b->refCount <= 0) return i;
        ++b->refCount;
    }
    return count;
}

void releaseEntries(const _AUDIOBLOCKSLISTENTRY* entries, int64_t count) {
    if (count <= 0) return;
    Cache* c = g_cache;
    CacheLock lock;
    for (int64_t i = 0; i < count; ++i)
        if (entries[i].block) releaseOne(c, entries[i].block);
}

void computeBlockInfo(const float* data, _AUDIOBLOCKINFO* info, float& mx, float& mn) {
    float hi = -FLT_MAX, lo = FLT_MAX;
    for (int k = 0; k < kChunks; ++k) {
        float cmn, cmx;
        rangeMinMax(data + k * kChunk, kChunk, cmn, cmx);
        info->chunkMax[k] = cmx;
        info->chunkMin[k] = cmn;
        hi = std::max(hi, cmx);
        lo = std::min(lo, cmn);
    }
    rangeSums(data, kSamples, info->sum, info->sum2);
    info->freeMark = 0;
    mx = hi;
    mn = lo;
}

bool rawStats(_AUDIOBLOCK* block, int64_t from, int64_t n, float& mn, float& mx, double& sum, double& sum2) {
    mn = mx = 0.0f;
    sum = sum2 = 0.0;
    if (!block || isZero(block)) return true;
    if (from < 0) {
        n += from;
        from = 0;
    }
    n = std::min(n, kSamples - from);
    if (n <= 0) return true;
    DataPin pin(block);
    if (!pin) return false;
    rangeMinMax(pin.samples() + from, n, mn, mx);
    rangeSums(pin.samples() + from, n, sum, sum2);
    return true;
}

int64_t idealNotifyStep(int64_t total) {
    return std::min<int64_t>(total / 1000, 100000);
}

BlockFill beginFill(_AUDIOBLOCK* block) {
    if (block->home.load() == BlockHome::Mapped && !block->data.load() &&
        (block->flags.load() & AUDIOBLOCK_FRESH)) {
        float* staging = takeStaging();
        if (!staging) return {};
        _AUDIOBLOCKINFO* info = touchInfo(block);
        if (!info) {
            giveStaging(staging);
            return {};
        }
        return {staging, info, true};
    }
    float* data = touchData(block);
    if (!data) return {};
    _AUDIOBLOCKINFO* info = touchInfo(block);
    if (!info) {
        untouchData(block);
        return {};
    }
    return {data, info};
}

bool finishFill(_AUDIOBLOCK* block, const BlockFill& fill, int64_t n, double* sum, double* sum2) {
    const int64_t count = std::clamp<int64_t>(n, 0, kSamples);
    std::memset(fill.data + count, 0, static_cast<size_t>(kSamples - count) * sizeof(float));
    block->numSamples = static_cast<int32_t>(count);
    computeBlockInfo(fill.data, fill.info, block->maxValue, block->minValue);
    if (sum) *sum = fill.info->sum;
    if (sum2) *sum2 = fill.info->sum2;
    bool kept = false;
    try {
        kept = fill.staged ? writeStaged(block, fill.data)
                           : writeFresh(block, fill.data) || writeThrough(block, fill.data, false);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOBLOCKS: out of memory");
    }
    if (kept) block->flags.fetch_and(~uint32_t{AUDIOBLOCK_FRESH});
    untouchInfo(block);
    if (fill.staged)
        giveStaging(fill.data);
    else
        untouchData(block);
    return kept;
}

void abandonFill(_AUDIOBLOCK* block, const BlockFill& fill) {
    if (fill.data) {
        untouchInfo(block);
        if (fill.staged)
            giveStaging(fill.data);
        else
            untouchData(block);
    }
    AUDIOBLOCKS_Delete(block);
}

} // namespace zavo::blocks

namespace {

_AUDIOBLOCK* copyBlock(_AUDIOBLOCK* src) {
    Cache* c = g_cache;
    _AUDIOBLOCK* nb = nullptr;
    {
        CacheLock lock;
        nb = newBlockLocked(c);
    }
    if (!nb) return nullptr;
    bool ok = false;
    {
        DataPin srcData(src);
        InfoPin srcInfo(src);
        float* data = srcData && srcInfo ? touchData(nb) : nullptr;
        if (data) {
            if (_AUDIOBLOCKINFO* info = touchInfo(nb)) {
                std::memcpy(data, srcData.samples(), kDataBytes);
                std::memcpy(info, srcInfo.info(), sizeof *info);
                info->freeMark = 0;
                nb->maxValue = src->maxValue;
                nb->minValue = src->minValue;
                nb->numSamples = isZero(src) ? 0 : src->numSamples;
                nb->flags.fetch_and(~uint32_t{AUDIOBLOCK_FRESH});
                ok = writeThrough(nb, data, false);
                untouchInfo(nb);
            }
            untouchData(nb);
        }
    }
    if (!ok) {
        CacheLock lock;
        releaseOne(c, nb);
        return nullptr;
    }
    return nb;
}

template <class Fn> auto guarded(Fn&& fn, decltype(fn()) failure) noexcept -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOBLOCKS: out of memory");
        return failure;
    }
}

} // namespace

// ---- exported calls -----------------------------------------------------------------------------

extern "C" {

int AUDIOBLOCKS_Initialize(void) {
    startMutex();
    return 1;
}

int AUDIOBLOCKS_Ready(void) {
    if (g_running.load(std::memory_order_acquire)) return 1;
    std::lock_guard lock(startMutex());
    if (g_running.load()) return 1;
    if (startCache()) return 1;
    ZKDEBUG_Error(-1, "AUDIOBLOCKS_Ready: the block cache cannot start");
    if (!g_memoryFailReported) {
        g_memoryFailReported = true;
        ZKNOTIFY_SendEvent(nullptr, 0, AUDIOSIGNAL_NOTIFY_MEMORY_FAIL, nullptr, nullptr);
    }
    return 0;
}

void AUDIOBLOCKS_Finalize(void) {
    std::lock_guard start(startMutex());
    Cache* c = g_cache;
    if (!c) return;
    {
        std::lock_guard lock(c->sleepMutex);
        c->stop = true;
    }
    c->sleepCv.notify_all();
    ZKTHREAD_JoinThreadEx(c->thread, 0);
    g_running.store(false);
    AUDIOBLOCKSTORE_Close();
    g_cache = nullptr;
    destroyCache(c);
}

_AUDIOBLOCK* AUDIOBLOCKS_NewBlock(void) {
    if (!ready()) return nullptr;
    return guarded(
        []() -> _AUDIOBLOCK* {
            CacheLock lock;
            return newBlockLocked(g_cache);
        },
        nullptr);
}

_AUDIOBLOCK* AUDIOBLOCKS_ZeroBlock(void) {
    return ready() ? &g_zero : nullptr;
}

_AUDIOBLOCK* AUDIOBLOCKS_GetReference(_AUDIOBLOCK* block) {
    if (!block || !ready()) return nullptr;
    if (isZero(block)) return block;
    return guarded(
        [block]() -> _AUDIOBLOCK* {
            CacheLock lock;
            if (block->flags.load() & AUDIOBLOCK_PIPED) return copyBlock(block);
            if (block->refCount <= 0) return nullptr;
            ++block->refCount;
            return block;
        },
        nullptr);
}

int AUDIOBLOCKS_Delete(_AUDIOBLOCK* block) {
    return AUDIOBLOCKS_DeleteList(&block, 1);
}

int AUDIOBLOCKS_DeleteList(_AUDIOBLOCK** blocks, int64_t count) {
    if (!blocks || count < 0 || !ready()) return 0;
    return guarded(
        [&]() -> int {
            CacheLock lock;
            int result = 1;
            for (int64_t i = 0; i < count; ++i)
                if (!releaseOne(g_cache, blocks[i])) result = 0;
            return result;
        },
        0);
}

int AUDIOBLOCKS_SetInactive(_AUDIOBLOCK* block) {
    return AUDIOBLOCKS_SetInactiveList(&block, 1);
}

int AUDIOBLOCKS_SetInactiveList(_AUDIOBLOCK** blocks, int64_t count) {
    if (!blocks || count < 0 || !ready()) return 0;
    return guarded(
        [&]() -> int {
            Cache* c = g_cache;
            CacheLock lock;
            int result = 1;
            for (int64_t i = 0; i < count; ++i) {
                _AUDIOBLOCK* b = blocks[i];
                if (!b) {
                    result = 0;
                    continue;
                }
                const uint32_t flags = b->flags.load();
                if (flags & (AUDIOBLOCK_ZERO | AUDIOBLOCK_PIPED | AUDIOBLOCK_INACTIVE)) continue;
                b->flags.fetch_or(AUDIOBLOCK_INACTIVE);
                ++c->newlyInactive;
                ++c->everInactive;
            }
            return result;
        },
        0);
}

int AUDIOBLOCKS_CheckList(_AUDIOBLOCK** blocks, int64_t count) {
    if (!blocks || count < 0 || !ready()) return 0;
    return guarded(
        [&]() -> int {
            CacheLock lock;
            for (int64_t i = 0; i < count; ++i) {
                if (!blocks[i]) return 0;
                if (!isZero(blocks[i]) && blocks[i]->refCount < 1) return 0;
            }
            return 1;
        },
        0);
}

int AUDIOBLOCKS_TouchData(_AUDIOBLOCK* block) {
    if (!block || !ready()) return 0;
    if (isZero(block)) return 1;
    return guarded([block] { return touchData(block) ? 1 : 0; }, 0);
}

int AUDIOBLOCKS_UntouchData(_AUDIOBLOCK* block) {
    if (!block) return 0;
    if (isZero(block)) return 1;
    int32_t n = block->dataTouches.load();
    while (n > 0)
        if (block->dataTouches.compare_exchange_weak(n, n - 1)) return 1;
    return 0;
}

int AUDIOBLOCKS_TouchInfo(_AUDIOBLOCK* block) {
    if (!block || !ready()) return 0;
    if (isZero(block)) return 1;
    return guarded([block] { return touchInfo(block) ? 1 : 0; }, 0);
}

int AUDIOBLOCKS_UntouchInfo(_AUDIOBLOCK* block) {
    if (!block) return 0;
    if (isZero(block)) return 1;
    int32_t n = block->infoTouches.load();
    while (n > 0)
        if (block->infoTouches.compare_exchange_weak(n, n - 1)) return 1;
    return 0;
}

int AUDIOBLOCKS_SetSamples(_AUDIOBLOCK* block, const float* samples, int64_t n) {
    if (!block || !ready()) return 0;
    const uint32_t flags = block->flags.load();
    if (!(flags & AUDIOBLOCK_FRESH) || (flags & (AUDIOBLOCK_ZERO | AUDIOBLOCK_PIPED))) return 0;
    if (n > 0 && !samples) return 0;
    return guarded(
        [&]() -> int {
            const BlockFill fill = beginFill(block);
            if (!fill.data) return -1;
            const int64_t count = std::clamp<int64_t>(n, 0, kSamples);
            if (count > 0) std::memcpy(fill.data, samples, static_cast<size_t>(count) * sizeof(float));
            return finishFill(block, fill, count) ? static_cast<int>(count) : -1;
        },
        -1);
}

_AUDIOBLOCK* AUDIOBLOCKS_SetSample(_AUDIOBLOCK* block, int64_t index, float value) {
    if (!block || index < 0 || index >= kSamples || !ready()) return nullptr;
    return guarded(
        [&]() -> _AUDIOBLOCK* {
            bool shared;
            {
                CacheLock lock;
                shared = isZero(block) || block->refCount != 1;
            }
            _AUDIOBLOCK* target = shared ? copyBlock(block) : block;
            if (!target) return nullptr;
            bool ok = false;
            if (float* data = touchData(target)) {
                if (_AUDIOBLOCKINFO* info = touchInfo(target)) {
                    data[index] = value;
                    target->numSamples =
                        std::max<int32_t>(target->numSamples, static_cast<int32_t>(index + 1));
                    computeBlockInfo(data, info, target->maxValue, target->minValue);
                    ok = writeThrough(target, data, true);
                    target->flags.fetch_and(~uint32_t{AUDIOBLOCK_FRESH});
                    untouchInfo(target);
                }
                untouchData(target);
            }
            if (!ok && target != block) {
                CacheLock lock;
                releaseOne(g_cache, target);
            }
            return ok ? target : nullptr;
        },
        nullptr);
}

int AUDIOBLOCKS_PipeBlock(_AUDIOBLOCK* block) {
    if (!block || !ready() || isZero(block)) return 0;
    if (block->flags.load() & AUDIOBLOCK_PIPED) return 0;
    return guarded(
        [block]() -> int {
            float* data = touchData(block);
            if (!data) return 0;
            _AUDIOBLOCKINFO* info = touchInfo(block);
            if (!info) {
                untouchData(block);
                return 0;
            }
            std::memset(data, 0, kDataBytes);
            std::memset(info, 0, sizeof(_AUDIOBLOCKINFO));
            block->numSamples = 0;
            block->maxValue = -FLT_MAX;
            block->minValue = FLT_MAX;
            block->flags.fetch_or(AUDIOBLOCK_PIPED);
            CacheLock lock;
            ++g_cache->pipedCount;
            return 1;
        },
        0);
}

int AUDIOBLOCKS_PipeBlockAppendSamplesInterleaved(_AUDIOBLOCK* block, const float* source, int channel,
                                                  int64_t n, int channels) {
    if (!block || !source || channels < 1 || channel < 0 || channel >= channels || n <= 0) return 0;
    if (!(block->flags.load() & AUDIOBLOCK_PIPED)) return 0;
    const int64_t start = block->numSamples;
    const int64_t take = std::min<int64_t>(n, kSamples - start);
    if (take <= 0) return 0;
    float* data = block->data.load() + start;
    if (channels == 1) {
        std::memcpy(data, source, static_cast<size_t>(take) * sizeof(float));
    } else {
        for (int64_t k = 0; k < take; ++k)
            data[k] = source[channel + k * channels];
    }
    _AUDIOBLOCKINFO* info = block->info.load();
    for (int64_t chunkStart = start / kChunk * kChunk; chunkStart < start + take; chunkStart += kChunk) {
        const int64_t from = std::max(chunkStart, start);
        const int64_t to = std::min(chunkStart + kChunk, start + take);
        float mn, mx;
        rangeMinMax(block->data.load() + from, to - from, mn, mx);
        const int c = static_cast<int>(chunkStart / kChunk);
        info->chunkMax[c] = std::max(info->chunkMax[c], mx);
        info->chunkMin[c] = std::min(info->chunkMin[c], mn);
        block->maxValue = std::max(block->maxValue, mx);
        block->minValue = std::min(block->minValue, mn);
    }
    block->flags.fetch_and(~uint32_t{AUDIOBLOCK_FRESH});
    block->numSamples = static_cast<int32_t>(start + take);
    return static_cast<int>(take);
}

int AUDIOBLOCKS_PipeBlockAppendSamples(_AUDIOBLOCK* block, const float* source, int64_t n) {
    return AUDIOBLOCKS_PipeBlockAppendSamplesInterleaved(block, source, 0, n, 1);
}

int AUDIOBLOCKS_UnpipeBlock(_AUDIOBLOCK* block) {
    if (!block || !ready()) return 0;
    if (!(block->flags.load() & AUDIOBLOCK_PIPED)) return 0;
    return guarded(
        [block]() -> int {
            // A piped block stays pinned from PipeBlock on, so its pointers are steady.
            float* data = block->data.load();
            computeBlockInfo(data, block->info.load(), block->maxValue, block->minValue);
            const bool ok = writeThrough(block, data, false);
            {
                CacheLock lock;
                block->flags.fetch_and(~uint32_t{AUDIOBLOCK_PIPED});
                --g_cache->pipedCount;
            }
            untouchInfo(block);
            untouchData(block);
            return ok ? 1 : 0;
        },
        0);
}

int64_t AUDIOBLOCKS_GetCacheIndex(_AUDIOBLOCK* block) {
    if (!block || isZero(block)) return -1;
    // Only blocks of the data pool get their slot later, under the cache mutex.
    if (block->home.load() == BlockHome::Pool && g_running.load()) {
        CacheLock lock;
        return (block->flags.load() & AUDIOBLOCK_STORED) ? block->cacheIndex : -1;
    }
    return (block->flags.load() & AUDIOBLOCK_STORED) ? block->cacheIndex : -1;
}

int64_t AUDIOBLOCKS_GetReferenceCount(_AUDIOBLOCK* block) {
    if (!block || !g_running.load()) return 0;
    CacheLock lock;
    return block->refCount;
}

int AUDIOBLOCKS_GetNumSamples(_AUDIOBLOCK* block) {
    return block ? block->numSamples : 0;
}

unsigned AUDIOBLOCKS_GetFlags(_AUDIOBLOCK* block) {
    return block ? block->flags.load() : 0;
}

} // extern "C"
