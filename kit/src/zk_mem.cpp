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

#include "zavokit/zk_debug.h"

struct _ZKMEMDESCR {
    struct Block {
        void* raw;     // what the allocator returned
        int64_t bytes; // what the caller asked for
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

void* allocateZeroed(size_t bytes, size_t alignment, void** raw) {
    if (bytes == 0) bytes = 1; // every block is a distinct pointer
    if (alignment <= alignof(std::max_align_t)) {
        // calloc hands out fresh pages without touching them, which matters for big blocks.
        *raw = std::calloc(1, bytes);
        return *raw;
    }
    if (bytes >= kFreshPagesBytes) {
        // Big blocks are mostly overwritten by their owner: calloc maps fresh pages without writing
        // them, so neither the time nor the resident memory of a zero pass is paid up front.
        size_t padded = 0;
        if (__builtin_add_overflow(bytes, alignment - 1, &padded)) return nullptr;
        *raw = std::calloc(1, padded);
        if (!*raw) return nullptr;
        const auto at = (reinterpret_cast<uintptr_t>(*raw) + alignment - 1) & ~uintptr_t{alignment - 1};
        return reinterpret_cast<void*>(at);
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
    if (bytes <= kMaxBlockBytes)
        block = allocateZeroed(static_cast<size_t>(bytes), static_cast<size_t>(effectiveAlignment(alignment)),
                               &raw);
    if (!block) {
        ZKDEBUG_Error(-1, "%s: cannot allocate %lld bytes for \"%s\"", function,
                      static_cast<long long>(bytes), descr->name.c_str());
        return nullptr;
    }
    try {
        std::lock_guard lock(descr->mutex);
        descr->blocks.emplace(block, _ZKMEMDESCR::Block{raw, bytes});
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
    std::free(block.raw);
    return 1;
}

ReturnStatus ZKMEM_DisposeMemDescr(_ZKMEMDESCR* descr) {
    if (!descr) return 0;
    // Objects often live in a block of their own descriptor: nothing is read after the frees.
    for (auto& [ptr, block] : descr->blocks)
        std::free(block.raw);
    delete descr;
    return 1;
}

int64_t ZKMEM_SizeInMemory(_ZKMEMDESCR* descr) {
    return descr ? descr->bytes.load() : 0;
}

const char* ZKMEM_DescrName(_ZKMEMDESCR* descr) {
    return descr ? descr->name.c_str() : nullptr;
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
