// Sample-by-sample NLMS echo canceller with a power-comparison double-talk guard.
#include "zavosignal/audio_voice.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kTaps = 1024;
constexpr float kStep = 0.05f;

typedef float g165V4f __attribute__((vector_size(16)));
typedef double g165V4d __attribute__((vector_size(32)));

// Sum of float products a[k] * b[k] accumulated in double.
__attribute__((target_clones("arch=x86-64-v3", "default"))) double g165Dot(const float* a, const float* b, int n) {
    g165V4d acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        g165V4f a0, b0, a1, b1;
        std::memcpy(&a0, a + k, 16);
        std::memcpy(&b0, b + k, 16);
        std::memcpy(&a1, a + k + 4, 16);
        std::memcpy(&b1, b + k + 4, 16);
        acc0 += __builtin_convertvector(a0 * b0, g165V4d);
        acc1 += __builtin_convertvector(a1 * b1, g165V4d);
    }
    const g165V4d acc = acc0 + acc1;
    double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (; k < n; ++k)
        sum += double(a[k] * b[k]);
    return sum;
}

// h[k] += g * x[k]: the product rounded to float before the sum, as a separate add would.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void g165Update(float* __restrict h,
                                                                             const float* __restrict x, float g,
                                                                             int n) {
    for (int k = 0; k < n; ++k)
        h[k] += g * x[k];
}

// The deferred update of the previous sample fused with the next estimate, in one pass over the
// taps: h[k] += g * older[k], then the sum of h[k] * newer[k] in double, where older = newer + 1.
__attribute__((target_clones("arch=x86-64-v3", "default"))) double g165UpdateDot(float* __restrict h,
                                                                                  const float* __restrict newer,
                                                                                  float g, int n) {
    g165V4d acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        g165V4f h0, h1, o0, o1, x0, x1;
        std::memcpy(&h0, h + k, 16);
        std::memcpy(&h1, h + k + 4, 16);
        std::memcpy(&o0, newer + k + 1, 16);
        std::memcpy(&o1, newer + k + 5, 16);
        std::memcpy(&x0, newer + k, 16);
        std::memcpy(&x1, newer + k + 4, 16);
        h0 += g * o0;
        h1 += g * o1;
        std::memcpy(h + k, &h0, 16);
        std::memcpy(h + k + 4, &h1, 16);
        acc0 += __builtin_convertvector(h0 * x0, g165V4d);
        acc1 += __builtin_convertvector(h1 * x1, g165V4d);
    }
    const g165V4d acc = acc0 + acc1;
    double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (; k < n; ++k) {
        h[k] += g * newer[k + 1];
        sum += double(h[k] * newer[k]);
    }
    return sum;
}

} // namespace

struct _AUDIOAECG165 {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    int length;
    float step;
    float* coefficients;
    // Reference history stored twice (index i and i + N), so that every run of N ages is contiguous.
    float* reference;
    int position;
    // An adaptation not yet applied to the taps: it is folded into the next estimate's pass.
    bool pending;
    float pendingGain;
    int pendingPosition;
    float pendingOldest; // the sample the next store replaced, still part of the pending update
    float* scratch;
    double referenceEnergy;
    float* nearHistory;
    double nearEnergy;
    FILE* sampleFile;
};

namespace {

// Applies the pending adaptation with the reference ages it was computed on.
void g165Flush(_AUDIOAECG165* aec) {
    if (!aec->pending) return;
    const int n = aec->length, p = aec->pendingPosition;
    g165Update(aec->coefficients, aec->reference + p, aec->pendingGain, n - 1);
    // The oldest age may have been overwritten by one store since.
    const float oldest = aec->position == p ? aec->reference[p + n - 1] : aec->pendingOldest;
    aec->coefficients[n - 1] += aec->pendingGain * oldest;
    aec->pending = false;
}

} // namespace

extern "C" {

_AUDIOAECG165* AUDIOAECG165_Create(_AUDIOFORMAT format, const char* paramsFormat, ...) {
    if (paramsFormat) {
        va_list args;
        va_start(args, paramsFormat);
        char discarded[256];
        std::vsnprintf(discarded, sizeof discarded, paramsFormat, args);
        va_end(args);
    }
    if (!AUDIO_IsValidFormat(&format)) {
        ZKDEBUG_Error(-1, "AUDIOAECG165_Create: invalid format");
        return nullptr;
    }
    auto* aec = new (std::nothrow) _AUDIOAECG165{};
    if (!aec) return nullptr;
    aec->format = format;
    aec->length = kTaps;
    aec->step = kStep;
    aec->memory = ZKMEM_CreateMemDescrEx("AUDIOaecg165 Memory", 4 * kTaps * 4, 8);
    if (aec->memory) {
        aec->coefficients = ZKMEM_NewFloatVector(aec->memory, kTaps);
        aec->reference = ZKMEM_NewFloatVector(aec->memory, 2 * kTaps);
        aec->scratch = ZKMEM_NewFloatVector(aec->memory, kTaps);
        aec->nearHistory = ZKMEM_NewFloatVector(aec->memory, kTaps);
    }
    if (!aec->memory || !aec->coefficients || !aec->reference || !aec->scratch || !aec->nearHistory) {
        if (aec->memory) ZKMEM_DisposeMemDescr(aec->memory);
        delete aec;
        ZKDEBUG_Error(-1, "AUDIOAECG165_Create: out of memory");
        return nullptr;
    }
    return aec;
}

int AUDIOAECG165_Destroy(_AUDIOAECG165** aec) {
    if (!aec || !*aec) return 0;
    _AUDIOAECG165* a = *aec;
    if (!ZKMEM_DisposeMemDescr(a->memory)) {
        ZKDEBUG_Error(-1, "AUDIOAECG165_Destroy: cannot release the memory");
        return 0;
    }
    if (a->sampleFile) std::fclose(a->sampleFile);
    delete a;
    *aec = nullptr;
    return 1;
}

int AUDIOAECG165_UpdateMemory(_AUDIOAECG165* aec, float reference, float nearSample) {
    if (!aec) return 0;
    // A pending adaptation survives one store (its oldest sample is kept aside), not two.
    if (aec->pending && aec->position != aec->pendingPosition) g165Flush(aec);
    const int p = aec->position == 0 ? aec->length - 1 : aec->position - 1;
    if (aec->pending) aec->pendingOldest = aec->reference[p];
    aec->position = p;
    const float oldRef = aec->reference[p];
    const float oldNear = aec->nearHistory[p];
    aec->referenceEnergy += double(reference * reference) - double(oldRef * oldRef);
    aec->reference[p] = reference;
    aec->reference[p + aec->length] = reference;
    aec->nearEnergy += double(nearSample * nearSample) - double(oldNear * oldNear);
    aec->nearHistory[p] = nearSample;
    return 1;
}

float AUDIOAECG165_Process(_AUDIOAECG165* aec) {
    if (!aec) return 0.0f;
    // Tap k meets the sample k steps old, x[(p + k) mod N] = reference[p + k].
    const int n = aec->length, p = aec->position;
    if (aec->pending && p != aec->pendingPosition) {
        // One store since the adaptation: its ages are this run shifted by one, plus the sample
        // the store replaced.
        float* h = aec->coefficients;
        const float* x = aec->reference + p;
        double y = g165UpdateDot(h, x, aec->pendingGain, n - 1);
        h[n - 1] += aec->pendingGain * aec->pendingOldest;
        y += double(h[n - 1] * x[n - 1]);
        aec->pending = false;
        return float(y);
    }
    g165Flush(aec);
    return float(g165Dot(aec->coefficients, aec->reference + p, n));
}

int AUDIOAECG165_UpdateFilter(_AUDIOAECG165* aec, float error) {
    if (!aec) return 0;
    if (aec->nearEnergy > aec->referenceEnergy) return 1;
    const float g = float(double(error * aec->step) / (aec->referenceEnergy + 0.0001));
    g165Flush(aec);
    aec->pending = true;
    aec->pendingGain = g;
    aec->pendingPosition = aec->position;
    return 1;
}

int AUDIOAECG165_SaveFilter(_AUDIOAECG165* aec, const char* path) {
    if (!aec || !path) return 0;
    g165Flush(aec);
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        ZKDEBUG_Error(-1, "AUDIOAECG165_SaveFilter: cannot create %s", path);
        return 0;
    }
    const size_t written = std::fwrite(aec->coefficients, sizeof(float), size_t(aec->length), f);
    const bool closed = std::fclose(f) == 0;
    if (written != size_t(aec->length) || !closed) {
        ZKDEBUG_Error(-1, "AUDIOAECG165_SaveFilter: cannot write %s", path);
        return 0;
    }
    return 1;
}

int AUDIOAECG165_OpenFileToSaveSamples(_AUDIOAECG165* aec, const char* path) {
    if (!aec || !path) return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        ZKDEBUG_Error(-1, "AUDIOAECG165_OpenFileToSaveSamples: cannot create %s", path);
        return 0;
    }
    if (aec->sampleFile) std::fclose(aec->sampleFile);
    aec->sampleFile = f;
    return 1;
}

int AUDIOAECG165_SaveSample(void) {
    return 0;
}

} // extern "C"
