// Thread-safe pseudo-random numbers: an atomic SplitMix64 sequence, lock-free and well mixed.
#include "zavokit/zk_random.h"

#include <atomic>
#include <chrono>
#include <new>

struct _ZKRANDOM {
    std::atomic<uint64_t> state;
};

namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

extern "C" {

ZK_API _ZKRANDOM* ZKRANDOM_Create(uint64_t seed) {
    auto* r = new (std::nothrow) _ZKRANDOM;
    if (r) r->state.store(seed);
    return r;
}

ZK_API void ZKRANDOM_Destroy(_ZKRANDOM* random) {
    delete random;
}

ZK_API ReturnStatus ZKRANDOM_Seed(_ZKRANDOM* random, uint64_t seed) {
    if (!random) return 0;
    random->state.store(seed);
    return 1;
}

ZK_API uint64_t ZKRANDOM_Next64(_ZKRANDOM* random) {
    if (!random) return 0;
    return mix(random->state.fetch_add(kGamma, std::memory_order_relaxed) + kGamma);
}

ZK_API uint32_t ZKRANDOM_Next32(_ZKRANDOM* random) {
    return static_cast<uint32_t>(ZKRANDOM_Next64(random) >> 32);
}

ZK_API double ZKRANDOM_NextDouble(_ZKRANDOM* random) {
    return static_cast<double>(ZKRANDOM_Next64(random) >> 11) * 0x1.0p-53;
}

ZK_API _ZKRANDOM* ZKRANDOM_Global(void) {
    static auto* global =
        ZKRANDOM_Create(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return global;
}

} // extern "C"
