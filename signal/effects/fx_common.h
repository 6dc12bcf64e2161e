// Helpers shared by the built-in effects: instance memory and parameter vectors.
#pragma once

#include "zavosignal/audio_effect.h"

#include "zavokit/zk_mem.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <new>

namespace zavo::signal::fx {

// An instance state T placed in a fresh "FXData Memory" descriptor, which owns it and every block
// the instance allocates later; destroying the descriptor frees them all.
template <class T> T* newInstance() {
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("FXData Memory", 4096, 8);
    if (!memory) return nullptr;
    void* block = ZKMEM_NewEx(memory, int64_t(sizeof(T)), int(alignof(T)));
    if (!block) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    T* state = new (block) T{};
    state->memory = memory;
    return state;
}

// Frees an instance made by newInstance (T must be trivially destructible).
template <class T> int deleteInstance(T* state) {
    return state ? ZKMEM_DisposeMemDescr(state->memory) : 0;
}

// A descriptor with the fields every built-in shares and every slot empty; the effect's module
// fills its slots in a constant expression, so the exported record is ready before any code runs.
constexpr _AUDIOEFFECTFILTER describeEffect(const char* displayName, const char* className,
                                            const char* description, int32_t blockSize, uint32_t formatMask,
                                            uint32_t flags) {
    _AUDIOEFFECTFILTER d{};
    d.displayName = displayName;
    d.className = className;
    d.description = description;
    d.version = AUDIOFX_DESCRIPTOR_VERSION;
    d.blockSize = blockSize;
    d.count1 = d.count2 = 1;
    d.formatMask = formatMask;
    d.flags = flags;
    return d;
}

// out[i] = in[i] * k + o over n samples, at the widest vector width of the processor; a unity
// gain without offset is a plain copy. in and out may be the same buffer.
void scaleAdd(const float* in, float* out, int64_t n, float k, float o);

// Linear quantizer of 1 to 24 bits: x (NaN as 0, clamped to [-1, 1]) times 2^(bits-1), truncated
// toward zero, capped at 2^(bits-1) - 1 and scaled back. in and out may be the same buffer.
void quantizeLinear(const float* in, float* out, int64_t n, int bits);

// Number of entries of a vector parameter, at most limit; 0 when absent or malformed.
inline int vectorCount(const char* params, const char* key, int limit) {
    int count = 0;
    if (!ZKSTRING_HasParam(params, key) || !ZKSTRING_GetVectorSizeFromString(params, key, &count)) return 0;
    return std::clamp(count, 0, limit);
}

} // namespace zavo::signal::fx
