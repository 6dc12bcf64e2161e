// FFT front end: back-end choice, dispatch to the back end's operations, power spectra in decibels.
#include "fft_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace vexo {

void powerSpectrum(const float* spectrum, float* psd, int bins) {
    for (int k = 0; k < bins; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        psd[k] = re * re + im * im;
    }
}

} // namespace vexo

namespace {

using vexo::validFftLength;

bool sameName(const char* a, const char* b) {
    const size_t la = std::strlen(a);
    return la == std::strlen(b) && ZKSTRING_CompareInsensitiveN(a, b, static_cast<int>(la)) == 0;
}

_VEXO_FFTPROC* tryBackend(const _VEXO_FFTBACKEND& b, int length, bool inverse, const char* config) {
    if (!b.create) return nullptr;
    if (b.supports && !b.supports(length, inverse, config)) return nullptr;
    return b.create(length, inverse, config);
}

_VEXO_FFTPROC* createProc(const char* fn, int length, bool inverse, const char* config) {
    if (!validFftLength(length)) {
        ZKDEBUG_Error(-1, "%s: invalid FFT length %d (must be even, from 2 to %d)", fn, length,
                      VEXO_FFT_MAX_LENGTH);
        return nullptr;
    }
    const _VEXO_FFTBACKEND* backends[] = {&VEXOFFTBackendFFTW, &VEXOFFTBackendKiss};
    const _VEXO_FFTBACKEND* chosen = nullptr;
    if (config && *config) {
        char name[64];
        name[0] = 0;
        ZKSTRING_GetStringValueFromString(config, "backend", "", name, sizeof name);
        if (name[0]) {
            for (const _VEXO_FFTBACKEND* b : backends)
                if (sameName(name, b->name)) chosen = b;
            if (chosen)
                if (_VEXO_FFTPROC* p = tryBackend(*chosen, length, inverse, config)) return p;
        }
    }
    for (const _VEXO_FFTBACKEND* b : backends) {
        if (b == chosen) continue;
        if (_VEXO_FFTPROC* p = tryBackend(*b, length, inverse, config)) return p;
    }
    ZKDEBUG_Error(-1, "%s: no FFT back end could make a processor of length %d", fn, length);
    return nullptr;
}

// Natural logarithm for positive normal floats, free of branches so that loops over it vectorise:
// the exponent split puts the mantissa in [sqrt(1/2), sqrt(2)), then the classic single-precision
// minimax polynomial of log(1 + x) (about 1 ulp).
inline float fastLn(float v) {
    uint32_t ix = std::bit_cast<uint32_t>(v) + (0x3f800000u - 0x3f3504f3u);
    const float k = static_cast<float>(static_cast<int>(ix >> 23) - 0x7f);
    ix = (ix & 0x007fffffu) + 0x3f3504f3u;
    const float x = std::bit_cast<float>(ix) - 1.0f;
    const float z = x * x;
    float y = 7.0376836292E-2f;
    y = y * x - 1.1514610310E-1f;
    y = y * x + 1.1676998740E-1f;
    y = y * x - 1.2420140846E-1f;
    y = y * x + 1.4249322787E-1f;
    y = y * x - 1.6668057665E-1f;
    y = y * x + 2.0000714765E-1f;
    y = y * x - 2.4999993993E-1f;
    y = y * x + 3.3333331174E-1f;
    y = y * x * z;
    y += k * -2.12194440e-4f;
    y += -0.5f * z;
    return x + y + k * 0.693359375f;
}

inline float binToDb(float p, float w2, float scale, float floorValue) {
    constexpr float kTenOverLn10 = 4.342944819032518f;
    const float v = p * scale * w2;
    const float db = kTenOverLn10 * fastLn(v);
    const float clamped = db > floorValue ? db : floorValue;
    return v > 0.0f ? clamped : floorValue;
}

// Bins 0..count-1 in single precision (scale = a * b folded). The in-place form exists so that the
// separate-buffer form can promise the compiler that its vectors do not overlap.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEXO_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VEXO_VECTOR_CLONES
#endif

VEXO_VECTOR_CLONES
void psdToDbSeparate(const float* __restrict psd, float* __restrict out, const float* __restrict weights,
                     int count, float scale, float floorValue) {
    if (weights)
        for (int k = 0; k < count; ++k)
            out[k] = binToDb(psd[k], weights[k] * weights[k], scale, floorValue);
    else
        for (int k = 0; k < count; ++k)
            out[k] = binToDb(psd[k], 1.0f, scale, floorValue);
}

VEXO_VECTOR_CLONES
void psdToDbInPlace(float* io, const float* __restrict weights, int count, float scale, float floorValue) {
    if (weights)
        for (int k = 0; k < count; ++k)
            io[k] = binToDb(io[k], weights[k] * weights[k], scale, floorValue);
    else
        for (int k = 0; k < count; ++k)
            io[k] = binToDb(io[k], 1.0f, scale, floorValue);
}

} // namespace

extern "C" {

_VEXO_FFTPROC* VEXO_FFTProcCreate(int length) {
    return createProc("VEXO_FFTProcCreate", length, false, nullptr);
}
_VEXO_FFTPROC* VEXO_FFTProcCreateEx(int length, const char* config) {
    return createProc("VEXO_FFTProcCreateEx", length, false, config);
}
_VEXO_FFTPROC* VEXO_IFFTProcCreate(int length) {
    return createProc("VEXO_IFFTProcCreate", length, true, nullptr);
}
_VEXO_FFTPROC* VEXO_IFFTProcCreateEx(int length, const char* config) {
    return createProc("VEXO_IFFTProcCreateEx", length, true, config);
}

int VEXO_FFTProcExecute(_VEXO_FFTPROC* proc, const float* in, float* outComplex) {
    if (!proc || !proc->ops || !proc->ops->execute) return 0;
    return proc->ops->execute(proc, in, outComplex);
}

int VEXO_IFFTProcExecuteEx(_VEXO_FFTPROC* proc, float* inComplex, float* out, bool normalize) {
    if (!proc || !proc->ops || !proc->ops->executeInverse) return 0;
    return proc->ops->executeInverse(proc, inComplex, out, normalize);
}

int VEXO_FFTProcExecutePSDEx(_VEXO_FFTPROC* proc, const float* in, float* psd, float* scratchComplex) {
    if (!proc || !proc->ops || !proc->ops->executePSD) return 0;
    return proc->ops->executePSD(proc, in, psd, scratchComplex);
}

float* VEXO_CreateComplexVector(_VEXO_FFTPROC* proc) {
    if (!proc || !proc->ops || !proc->ops->newComplexVector) return nullptr;
    return proc->ops->newComplexVector(proc);
}

ReturnStatus VEXO_DestroyComplexVector(void* data) {
    if (!data) return 0;
    void* block = static_cast<char*>(data) - sizeof(vexo::ComplexVectorHeader);
    auto* header = static_cast<vexo::ComplexVectorHeader*>(block);
    if (header->tag != vexo::kComplexVectorTag || !header->release) return 0;
    header->tag = 0; // a second destroy of the same vector is refused instead of freeing twice
    return header->release(block);
}

ReturnStatus VEXO_FFTProcDestroy(_VEXO_FFTPROC* proc) {
    if (!proc || !proc->ops || !proc->ops->destroy) return 0;
    return proc->ops->destroy(proc);
}

ReturnStatus VEXO_InitializeFFT(void) {
    for (const _VEXO_FFTBACKEND* b : {&VEXOFFTBackendFFTW, &VEXOFFTBackendKiss})
        if (b->initialize && !b->initialize()) return 0;
    return 1;
}

ReturnStatus VEXO_FinalizeFFT(void) {
    for (const _VEXO_FFTBACKEND* b : {&VEXOFFTBackendKiss, &VEXOFFTBackendFFTW})
        if (b->finalize && !b->finalize()) return 0;
    return 1;
}

ReturnStatus VEXO_OptimizeFFT(bool wait) {
    for (const _VEXO_FFTBACKEND* b : {&VEXOFFTBackendFFTW, &VEXOFFTBackendKiss})
        if (b->optimize && !b->optimize(wait)) return 0;
    return 1;
}

ReturnStatus VEXO_PSDtoDB(int fftLength, const float* psd, float* outDb, const float* weights,
                          double windowNorm, double floorDb) {
    if (fftLength < 1 || !psd || !outDb) return 0;
    const int half = fftLength / 2;
    const float a = static_cast<float>(1.0 / (static_cast<double>(half) * half));
    const float b = static_cast<float>(1.0 / std::sqrt(windowNorm));
    const double floorValue = -floorDb;
    // Same association as (psd * a) * w^2 * b up to one rounding; keeps the inner loop short.
    const float scale = a * b;
    if (psd == outDb)
        psdToDbInPlace(outDb, weights, half, scale, static_cast<float>(floorValue));
    else
        psdToDbSeparate(psd, outDb, weights, half, scale, static_cast<float>(floorValue));
    // The last bin in double precision.
    double v = static_cast<double>(psd[half]) * a;
    if (weights) v *= static_cast<double>(weights[half]) * weights[half];
    v *= b;
    outDb[half] = static_cast<float>(v > 0.0 ? std::max(10.0 * std::log10(v), floorValue) : floorValue);
    return 1;
}

ReturnStatus VEXO_CreatePreEmphAdjust(float* values, int fftLength, double alpha) {
    if (!values) return 1;
    const int half = fftLength / 2;
    for (int i = 0; i <= half; ++i) {
        const double c = half > 0 ? std::cos(M_PI * i / half) : 1.0;
        values[i] = static_cast<float>(std::sqrt(alpha * alpha + 1.0 - 2.0 * alpha * c));
    }
    return 1;
}

} // extern "C"
