// Named memory descriptors, byte swaps and small memory helpers.
#include "zavokit/zk_mem.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "zavokit/zk_debug.h"

struct _ZKMEMDESCR {
    struct Block {
        void* raw;       // what the allocator returned
        int64_t bytes;   // what the caller asked for
        size_t rawBytes; // the size of raw for a big block, else 0
    };

    std::string name;
    std::mutex mutex;
    // Keyed by the caller's pointer, so a pointer that is not ours is recognised without
    // reading memory in front of it.
    std::unordered_map<void*, Block> blocks;
    std::atomic<int64_t> bytes{0};
};

namespace {

constexpr int64_t kMinAlignment = 16;
constexpr int64_t kMaxAlignment = int64_t{1} << 20;
// Far beyond any real block; bigger requests are corrupt sizes, refused before the allocator.
constexpr int64_t kMaxBlockBytes = int64_t{1} << 40;
// From this size on an aligned block comes from calloc with room to align inside it.
constexpr size_t kFreshPagesBytes = size_t{1} << 20;

int64_t effectiveAlignment(int alignment) {
    int64_t a = kMinAlignment;
    while (a < alignment)
        a <<= 1;
    return a;
}

#if defined(__SANITIZE_ADDRESS__)
#define ZKMEM_KEEP_BIG_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZKMEM_KEEP_BIG_BLOCKS 0
#endif
#endif
#ifndef ZKMEM_KEEP_BIG_BLOCKS
#define ZKMEM_KEEP_BIG_BLOCKS 1
#endif

// Freed big blocks kept for the next ones of about their size: a fresh page costs a fault and a
// kernel zero pass, far more than clearing memory already mapped, and the C heap gives big freed
// blocks back to the system at once. Bounded in count and bytes; the sanitizers see every free.
class BigBlockCache {
  public:
    // A kept block of at least bytes (and at most a quarter more), zeroed; null when none fits.
    void* take(size_t bytes, size_t* size) {
#if ZKMEM_KEEP_BIG_BLOCKS
        std::lock_guard lock(mutex_);
        size_t best = kept_.size();
        for (size_t i = 0; i < kept_.size(); ++i)
            if (kept_[i].size >= bytes && kept_[i].size - bytes <= bytes / 4 &&
                (best == kept_.size() || kept_[i].size < kept_[best].size))
                best = i;
        if (best == kept_.size()) return nullptr;
        void* raw = kept_[best].raw;
        *size = kept_[best].size;
        total_ -= *size;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
        std::memset(raw, 0, bytes);
        return raw;
#else
        (void)bytes;
        (void)size;
        return nullptr;
#endif
    }

    void give(void* raw, size_t size) {
#if ZKMEM_KEEP_BIG_BLOCKS
        if (size <= kMaxBytes) {
            std::vector<void*> drop;
            {
                std::lock_guard lock(mutex_);
                while (!kept_.empty() && (kept_.size() >= kMaxCount || total_ + size > kMaxBytes)) {
                    drop.push_back(kept_.front().raw);
                    total_ -= kept_.front().size;
                    kept_.erase(kept_.begin());
                }
                try {
                    kept_.push_back({raw, size});
                    total_ += size;
                    raw = nullptr;
                } catch (...) {
                }
            }
            for (void* d : drop)
                std::free(d);
        }
#endif
        std::free(raw);
    }

  private:
    static constexpr size_t kMaxCount = 16;
    static constexpr size_t kMaxBytes = size_t{64} << 20;
    struct Kept {
        void* raw;
        size_t size;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
    size_t total_ = 0;
};

BigBlockCache& bigBlocks() {
    static auto* cache = new BigBlockCache; // never destroyed: blocks may be freed during exit
    return *cache;
}

void releaseRaw(const _ZKMEMDESCR::Block& block) {
    if (block.rawBytes)
        bigBlocks().give(block.raw, block.rawBytes);
    else
        std::free(block.raw);
}

void* allocateZeroed(size_t bytes, size_t alignment, void** raw, size_t* rawBytes) {
    if (bytes == 0) bytes = 1; // every block is a distinct pointer
    *rawBytes = 0;
    if (bytes >= kFreshPagesBytes) {
        // Big blocks are mostly overwritten by their owner: calloc maps fresh pages without writing
        // them, so neither the time nor the resident memory of a zero pass is paid up front.
        size_t padded = 0;
        if (__builtin_add_overflow(bytes, alignment - 1, &padded)) return nullptr;
        size_t size = padded;
        *raw = bigBlocks().take(padded, &size);
        if (!*raw) *raw = std::calloc(1, padded);
        if (!*raw) return nullptr;
        *rawBytes = size;
        const auto at = (reinterpret_cast<uintptr_t>(*raw) + alignment - 1) & ~uintptr_t{alignment - 1};
        return reinterpret_cast<void*>(at);
    }
    if (alignment <= alignof(std::max_align_t)) {
        *raw = std::calloc(1, bytes);
        return *raw;
    }
    size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    if (rounded < bytes) return nullptr;
    *raw = std::aligned_alloc(alignment, rounded);
    if (*raw) std::memset(*raw, 0, rounded);
    return *raw;
}

void* newBlock(const char* function, _ZKMEMDESCR* descr, int64_t bytes, int alignment) {
    if (!descr) {
        ZKDEBUG_Error(-1, "%s: no memory descriptor", function);
        return nullptr;
    }
    if (bytes < 0) {
        ZKDEBUG_Error(-1, "%s: negative size %lld for \"%s\"", function, static_cast<long long>(bytes),
                      descr->name.c_str());
        return nullptr;
    }
    if (alignment > kMaxAlignment) {
        ZKDEBUG_Error(-1, "%s: alignment %d is too large", function, alignment);
        return nullptr;
    }
    void* raw = nullptr;
    void* block = nullptr;
    size_t rawBytes = 0;
    if (bytes <= kMaxBlockBytes)
        block = allocateZeroed(static_cast<size_t>(bytes), static_cast<size_t>(effectiveAlignment(alignment)),
                               &raw, &rawBytes);
    if (!block) {
        ZKDEBUG_Error(-1, "%s: cannot allocate %lld bytes for \"%s\"", function,
                      static_cast<long long>(bytes), descr->name.c_str());
        return nullptr;
    }
    try {
        std::lock_guard lock(descr->mutex);
        descr->blocks.emplace(block, _ZKMEMDESCR::Block{raw, bytes, rawBytes});
    } catch (...) {
        std::free(raw);
        ZKDEBUG_Error(-1, "%s: out of memory for \"%s\"", function, descr->name.c_str());
        return nullptr;
    }
    descr->bytes.fetch_add(bytes);
    return block;
}

} // namespace

extern "C" {

_ZKMEMDESCR* ZKMEM_CreateMemDescrEx(const char* name, int64_t /*sizeHint*/, int /*flags*/) {
    auto* descr = new (std::nothrow) _ZKMEMDESCR;
    if (!descr) {
        ZKDEBUG_Error(-1, "ZKMEM_CreateMemDescrEx: out of memory");
        return nullptr;
    }
    try {
        descr->name = name ? name : "";
    } catch (...) {
        delete descr;
        ZKDEBUG_Error(-1, "ZKMEM_CreateMemDescrEx: out of memory");
        return nullptr;
    }
    return descr;
}

void* ZKMEM_NewEx(_ZKMEMDESCR* descr, int64_t bytes, int alignment) {
    return newBlock("ZKMEM_NewEx", descr, bytes, alignment);
}

void* ZKMEM_NewAligned(_ZKMEMDESCR* descr, int64_t bytes, int alignment) {
    return newBlock("ZKMEM_NewAligned", descr, bytes, alignment);
}

float* ZKMEM_NewFloatVector(_ZKMEMDESCR* descr, int64_t count) {
    if (count < 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(float))) {
        ZKDEBUG_Error(-1, "ZKMEM_NewFloatVector: invalid count %lld", static_cast<long long>(count));
        return nullptr;
    }
    return static_cast<float*>(newBlock("ZKMEM_NewFloatVector", descr, count * int64_t{sizeof(float)}, 0));
}

ReturnStatus ZKMEM_Delete(_ZKMEMDESCR* descr, void* ptr) {
    if (!descr || !ptr) return 0;
    _ZKMEMDESCR::Block block{};
    {
        std::lock_guard lock(descr->mutex);
        auto it = descr->blocks.find(ptr);
        if (it == descr->blocks.end()) {
            block.raw = nullptr;
        } else {
            block = it->second;
            descr->blocks.erase(it);
        }
    }
    if (!block.raw) {
        ZKDEBUG_Error(-1, "ZKMEM_Delete: %p is not a block of \"%s\"", ptr, descr->name.c_str());
        return 0;
    }
    descr->bytes.fetch_sub(block.bytes);
    releaseRaw(block);
    return 1;
}

ReturnStatus ZKMEM_DisposeMemDescr(_ZKMEMDESCR* descr) {
    if (!descr) return 0;
    // Objects often live in a block of their own descriptor: nothing is read after the frees.
    for (auto& [ptr, block] : descr->blocks)
        releaseRaw(block);
    delete descr;
    return 1;
}

int64_t ZKMEM_SizeInMemory(_ZKMEMDESCR* descr) {
    return descr ? descr->bytes.load() : 0;
}

const char* ZKMEM_DescrName(_ZKMEMDESCR* descr) {
    return descr ? descr->name.c_str() : nullptr;
}

ReturnStatus ZKMEM_FreeUnusedMemory(_ZKMEMDESCR* descr) {
    if (!descr) return 0;
    std::lock_guard lock(descr->mutex);
    try {
        descr->blocks.rehash(0);
    } catch (...) {
        // A table that cannot be rebuilt keeps its size: nothing is lost.
    }
    return 1;
}

int64_t ZKMEM_Align(int64_t value, int64_t multiple) {
    if (multiple <= 0) return value;
    int64_t rest = value % multiple;
    if (rest == 0) return value;
    int64_t step = rest > 0 ? multiple - rest : -rest;
    int64_t result;
    if (__builtin_add_overflow(value, step, &result)) return value;
    return result;
}

void ZKMEM_OverlapMemCopy(void* dst, const void* src, int64_t bytes) {
    if (!dst || !src || bytes <= 0) return;
    std::memmove(dst, src, static_cast<size_t>(bytes));
}

uint16_t ZKMEM_Swap16(uint16_t value) {
    return __builtin_bswap16(value);
}
uint32_t ZKMEM_Swap32(uint32_t value) {
    return __builtin_bswap32(value);
}
uint64_t ZKMEM_Swap64(uint64_t value) {
    return __builtin_bswap64(value);
}

// Elements may sit at any address (codecs swap inside byte buffers), hence the memcpy.
void ZKMEM_VectorSwap16(void* vector, int64_t count) {
    if (!vector || count <= 0) return;
    auto* p = static_cast<unsigned char*>(vector);
    for (int64_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, p + i * 2, 2);
        v = __builtin_bswap16(v);
        std::memcpy(p + i * 2, &v, 2);
    }
}

void ZKMEM_VectorSwap32(void* vector, int64_t count) {
    if (!vector || count <= 0) return;
    auto* p = static_cast<unsigned char*>(vector);
    for (int64_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, p + i * 4, 4);
        v = __builtin_bswap32(v);
        std::memcpy(p + i * 4, &v, 4);
    }
}

void ZKMEM_VectorSwap64(void* vector, int64_t count) {
    if (!vector || count <= 0) return;
    auto* p = static_cast<unsigned char*>(vector);
    for (int64_t i = 0; i < count; ++i) {
        uint64_t v;
        std::memcpy(&v, p + i * 8, 8);
        v = __builtin_bswap64(v);
        std::memcpy(p + i * 8, &v, 8);
    }
}

} // extern "C"
