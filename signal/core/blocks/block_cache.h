// The block record and the cache calls that the block readers and lists use inside the library.
#pragma once

#include "zavosignal/audio_blocks.h"

#include <atomic>
#include <cstdint>

// Where a block's samples live.
enum class BlockHome : uint8_t {
    None,    // no samples yet, or pool samples given back (plain-file store)
    Pool,    // a buffer of the bounded data pool, loaded from and written to the store
    Mapped,  // a slot of the mapped store for the block's whole life; samples borrow a pool buffer
    Private, // memory-only samples that are never evicted
    Zero     // the shared silent block
};

// Samples and info of a block are reached through data and info. Readers pin them with a touch that
// takes no lock when the samples are resident: the counter is raised first and the pointer checked
// after, while an eviction clears the pointer first and checks the counter after (both sequentially
// consistent), so a reader either sees the samples pinned or falls back to the locked path.
struct _AUDIOBLOCK {
    int64_t cacheIndex = -1; // store slot, -1 when none
    int64_t refCount = 0;    // guarded by the cache mutex
    float maxValue = 0.0f;   // over all 8192 samples
    float minValue = 0.0f;
    std::atomic<float*> data{nullptr};
    std::atomic<_AUDIOBLOCKINFO*> info{nullptr};
    std::atomic<int32_t> dataTouches{0};
    std::atomic<int32_t> infoTouches{0};
    _AUDIOBLOCK* prev = nullptr; // used list, or free list (next only)
    _AUDIOBLOCK* next = nullptr;
    int32_t numSamples = 0;
    std::atomic<uint32_t> flags{0};
    std::atomic<BlockHome> home{BlockHome::None};
    bool inUsedList = false;
    int64_t poolIndex = -1; // data pool buffer owned, -1 when none
};

namespace zavo::blocks {

constexpr int64_t kSamples = AUDIOBLOCK_SAMPLES;
constexpr int64_t kChunk = AUDIOBLOCK_CHUNK_SAMPLES;
constexpr int kChunks = AUDIOBLOCK_CHUNKS;

bool ready();
// Whether a cache runs now (blocks of a finalised cache are gone and must not be released again).
bool running();

// Slow paths under the cache mutex: load the samples or the info record when they are not resident.
float* touchDataSlow(_AUDIOBLOCK* block);
_AUDIOBLOCKINFO* touchInfoSlow(_AUDIOBLOCK* block);

inline bool isZero(const _AUDIOBLOCK* block) {
    return block->flags.load(std::memory_order_relaxed) & AUDIOBLOCK_ZERO;
}

// Pins the samples of a block that is not the silent block and answers them (null when they cannot be
// loaded). Callers use the answered pointer: an eviction that loses the race restores the block's
// pointer only after a moment.
inline float* touchData(_AUDIOBLOCK* block) {
    block->dataTouches.fetch_add(1);
    if (float* data = block->data.load()) return data;
    block->dataTouches.fetch_sub(1);
    return touchDataSlow(block);
}
inline void untouchData(_AUDIOBLOCK* block) {
    block->dataTouches.fetch_sub(1);
}

inline _AUDIOBLOCKINFO* touchInfo(_AUDIOBLOCK* block) {
    block->infoTouches.fetch_add(1);
    if (_AUDIOBLOCKINFO* info = block->info.load()) {
        if (block->flags.load(std::memory_order_relaxed) & AUDIOBLOCK_INACTIVE)
            block->flags.fetch_and(~uint32_t{AUDIOBLOCK_INACTIVE});
        return info;
    }
    block->infoTouches.fetch_sub(1);
    return touchInfoSlow(block);
}
inline void untouchInfo(_AUDIOBLOCK* block) {
    block->infoTouches.fetch_sub(1);
}

// Pins the samples for a scope; the silent block needs no pin.
class DataPin {
  public:
    explicit DataPin(_AUDIOBLOCK* block) : block_(block) {
        if (isZero(block)) {
            data_ = block->data.load(std::memory_order_relaxed);
        } else {
            data_ = touchData(block);
            pinned_ = data_ != nullptr;
        }
    }
    ~DataPin() {
        if (pinned_) untouchData(block_);
    }
    DataPin(const DataPin&) = delete;
    DataPin& operator=(const DataPin&) = delete;
    explicit operator bool() const { return data_ != nullptr; }
    float* samples() const { return data_; }

  private:
    _AUDIOBLOCK* block_;
    float* data_ = nullptr;
    bool pinned_ = false;
};

class InfoPin {
  public:
    explicit InfoPin(_AUDIOBLOCK* block) : block_(block) {
        if (isZero(block)) {
            info_ = block->info.load(std::memory_order_relaxed);
        } else {
            info_ = touchInfo(block);
            pinned_ = info_ != nullptr;
        }
    }
    ~InfoPin() {
        if (pinned_) untouchInfo(block_);
    }
    InfoPin(const InfoPin&) = delete;
    InfoPin& operator=(const InfoPin&) = delete;
    explicit operator bool() const { return info_ != nullptr; }
    _AUDIOBLOCKINFO* info() const { return info_; }

  private:
    _AUDIOBLOCK* block_;
    _AUDIOBLOCKINFO* info_ = nullptr;
    bool pinned_ = false;
};

// Takes one more reference for the block of every entry in one locked pass (entries without a block
// are skipped; a piped block is replaced by a copy). Answers how many entries were done; the entry
// at that index could not be referenced.
int64_t referenceEntries(_AUDIOBLOCKSLISTENTRY* entries, int64_t count);
// Drops the references of the blocks of the entries in one locked pass.
void releaseEntries(const _AUDIOBLOCKSLISTENTRY* entries, int64_t count);

// Raw statistics of block samples [from, from + n) (clipped to the block); false when the samples
// cannot be loaded. The silent block gives zeros.
bool rawStats(_AUDIOBLOCK* block, int64_t from, int64_t n, float& mn, float& mx, double& sum, double& sum2);

// Per-block summary of a full 8192-sample buffer.
void computeBlockInfo(const float* data, _AUDIOBLOCKINFO* info, float& mx, float& mn);

// The notify step of long operations: total / 1000, at most 100000.
int64_t idealNotifyStep(int64_t total);

// A fresh block's samples and info, pinned while the caller writes the samples. A block of the mapped
// store is filled in a staging buffer that is written to its slot at the end, without taking a pool
// buffer or faulting the slot's pages in.
struct BlockFill {
    float* data = nullptr;
    _AUDIOBLOCKINFO* info = nullptr;
    bool staged = false; // data is a staging buffer, not the block's own samples
};

// Pins a fresh block for filling; data is null when its samples cannot be had (nothing pinned).
BlockFill beginFill(_AUDIOBLOCK* block);
// Ends a fill of n samples (0..8192): zeroes the tail, computes the summary, writes the block
// through and unpins it. sum and sum2 (optional) receive the summary's sums over the whole block.
// False when the samples could not be kept.
bool finishFill(_AUDIOBLOCK* block, const BlockFill& fill, int64_t n, double* sum = nullptr,
                double* sum2 = nullptr);
// Unpins an unfinished fill and drops the block.
void abandonFill(_AUDIOBLOCK* block, const BlockFill& fill);

// Ends the fill of a new block of n samples (1..8192) and makes its list entry, with the statistics
// of exactly those samples (position left 0). On failure the block is dropped and false answered.
bool finishEntry(_AUDIOBLOCK* block, const BlockFill& fill, int64_t n, _AUDIOBLOCKSLISTENTRY* entry);
// Appends an entry made by finishEntry at the end of the list, which takes over its reference. On
// failure the block is dropped and false answered.
bool appendEntry(_AUDIOBLOCKSLIST* list, const _AUDIOBLOCKSLISTENTRY& entry);
// finishEntry then appendEntry.
bool appendFilled(_AUDIOBLOCKSLIST* list, _AUDIOBLOCK* block, const BlockFill& fill, int64_t n);

} // namespace zavo::blocks
