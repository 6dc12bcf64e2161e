// Pieces shared by the FFT front end, its two back ends and the FFTW planning service.
#ifndef VEXO_SRC_FFT_INTERNAL_H
#define VEXO_SRC_FFT_INTERNAL_H

#include "vexo/vexo_fft.h"

#include <cstdint>

namespace vexo {

// Complex work vectors begin with this header; the caller sees the data 16 bytes further on.
constexpr uint32_t kComplexVectorTag = 0x46465458;
struct ComplexVectorHeader {
    uint32_t tag;
    uint32_t reserved;
    ReturnStatus (*release)(void* block);
};
static_assert(sizeof(ComplexVectorHeader) == 16);

inline float* complexVectorData(void* block, ReturnStatus (*release)(void*)) {
    auto* h = static_cast<ComplexVectorHeader*>(block);
    h->tag = kComplexVectorTag;
    h->reserved = 0;
    h->release = release;
    return reinterpret_cast<float*>(static_cast<char*>(block) + sizeof(ComplexVectorHeader));
}

// Lengths every back end accepts: even, at least 2, at most VEXO_FFT_MAX_LENGTH.
inline bool validFftLength(int length) {
    return length >= 2 && length % 2 == 0 && length <= VEXO_FFT_MAX_LENGTH;
}

inline bool aligned16(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// psd[k] = re^2 + im^2 for k = 0..bins-1 (spectrum and psd may overlap only when equal).
void powerSpectrum(const float* spectrum, float* psd, int bins);

// FFTW planning service (the FFTW back end's initialize/finalize/optimize and plan creation).
_VEXO_FFTPROC* fftwCreate(int length, bool inverse, const char* config);
// Plans a processor without starting the service or reading the knowledge file.
_VEXO_FFTPROC* fftwMakeProcessor(int length, bool inverse);
ReturnStatus fftwInitialize();
ReturnStatus fftwFinalize();
ReturnStatus fftwOptimize(bool wait);
extern const _VEXO_FFTOPS kFftwOps;

// RAII guard of the plan lock (does nothing while the lock is null).
class PlanLockGuard {
  public:
    PlanLockGuard();
    ~PlanLockGuard();
    PlanLockGuard(const PlanLockGuard&) = delete;
    PlanLockGuard& operator=(const PlanLockGuard&) = delete;

  private:
    _ZKMUTEX* lock_;
};

} // namespace vexo

#endif
