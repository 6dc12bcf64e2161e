// FFT-based cross-correlation (plain and with phase transform) and the correlation coefficient.
#include "vexo/vexo_fft.h"
#include "vexo/vexo_scale.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"
#include "zavokit/zk_mem.h"

#include <cmath>
#include <cstring>

// Half the largest FFT length: every correlator vector stays within it.
constexpr int kMaxCorrelationLength = VEXO_FFT_MAX_LENGTH / 2;

struct _VEXO_XCORRPROC {
    _ZKMEMDESCR* memory;
    int fftLength; // L = 2M
    int bins;      // M + 1
    int lenX;
    int lenY;
    _VEXO_FFTPROC* forward;
    _VEXO_FFTPROC* inverse;
    float* workX;
    float* workY;
    float* specX;
    float* specY;
};

namespace {

enum class Weighting { Plain, PhaseTransform };

int correlate(_VEXO_XCORRPROC* p, const float* x, const float* y, float* out, Weighting weighting) {
    if (!p || !x || !y || !out) return 0;
    const int L = p->fftLength;
    const int M = L / 2;
    std::memset(p->workX, 0, sizeof(float) * L);
    std::memset(p->workY, 0, sizeof(float) * L);
    std::memset(p->specX, 0, sizeof(float) * 2 * p->bins);
    std::memset(p->specY, 0, sizeof(float) * 2 * p->bins);
    std::memcpy(p->workX, x, sizeof(float) * p->lenX);
    std::memcpy(p->workY, y, sizeof(float) * p->lenY);
    if (!VEXO_FFTProcExecute(p->forward, p->workX, p->specX) ||
        !VEXO_FFTProcExecute(p->forward, p->workY, p->specY))
        return 0;
    float* sx = p->specX;
    const float* sy = p->specY;
    if (weighting == Weighting::Plain) {
        const float s = 1.0f / (static_cast<float>(M) * static_cast<float>(L));
        for (int k = 0; k <= M; ++k) {
            const float ar = sx[2 * k], ai = sx[2 * k + 1], br = sy[2 * k], bi = sy[2 * k + 1];
            sx[2 * k] = (ar * br + ai * bi) * s;
            sx[2 * k + 1] = (ai * br - ar * bi) * s;
        }
    } else {
        const float invL = 1.0f / static_cast<float>(L);
        for (int k = 0; k <= M; ++k) {
            const float ar = sx[2 * k], ai = sx[2 * k + 1], br = sy[2 * k], bi = sy[2 * k + 1];
            const float zr = ar * br + ai * bi;
            const float zi = ai * br - ar * bi;
            const float mag = std::sqrt(zr * zr + zi * zi);
            if (mag > 0.0f) {
                sx[2 * k] = zr * invL / mag;
                sx[2 * k + 1] = zi * invL / mag;
            } else {
                sx[2 * k] = zr;
                sx[2 * k + 1] = zi;
            }
        }
    }
    if (!VEXO_IFFTProcExecuteEx(p->inverse, p->specX, p->workX, false)) return 0;
    // Negative lags first: r[M+1 .. 2M-1], then r[0 .. M-1].
    std::memcpy(out, p->workX + M + 1, sizeof(float) * (M - 1));
    std::memcpy(out + M - 1, p->workX, sizeof(float) * M);
    return L - 1;
}

} // namespace

extern "C" {

_VEXO_XCORRPROC* VEXO_XcorrProcCreate(int lenX, int lenY) {
    if (lenX < 1 || lenY < 1 || lenX > kMaxCorrelationLength || lenY > kMaxCorrelationLength) {
        ZKDEBUG_Error(-1, "VEXO_XcorrProcCreate: invalid lengths %d and %d", lenX, lenY);
        return nullptr;
    }
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("XCorr Memory", 0, 0);
    if (!memory) return nullptr;
    auto* p = static_cast<_VEXO_XCORRPROC*>(ZKMEM_NewEx(memory, sizeof(_VEXO_XCORRPROC), 0));
    if (!p) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    const int M = lenX > lenY ? lenX : lenY;
    p->memory = memory;
    p->fftLength = 2 * M;
    p->bins = M + 1;
    p->lenX = lenX;
    p->lenY = lenY;
    p->workX = ZKMEM_NewFloatVector(memory, p->fftLength);
    p->workY = ZKMEM_NewFloatVector(memory, p->fftLength);
    p->specX = ZKMEM_NewFloatVector(memory, 2 * static_cast<int64_t>(p->bins));
    p->specY = ZKMEM_NewFloatVector(memory, 2 * static_cast<int64_t>(p->bins));
    if (!p->workX || !p->workY || !p->specX || !p->specY) {
        ZKDEBUG_Error(-1, "VEXOXcorrProcCreate: Erro na alocacao dos vetores!\n");
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    p->forward = VEXO_FFTProcCreate(p->fftLength);
    p->inverse = VEXO_IFFTProcCreate(p->fftLength);
    if (!p->forward || !p->inverse) {
        VEXO_FFTProcDestroy(p->forward);
        VEXO_FFTProcDestroy(p->inverse);
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    return p;
}

ReturnStatus VEXO_XcorrProcDestroy(_VEXO_XCORRPROC* proc) {
    if (!proc) return 0;
    VEXO_FFTProcDestroy(proc->forward);
    VEXO_FFTProcDestroy(proc->inverse);
    ZKMEM_DisposeMemDescr(proc->memory);
    return 1;
}

int VEXO_XcorrVectorLength(_VEXO_XCORRPROC* proc) {
    return proc ? proc->fftLength - 1 : -1;
}

int VEXO_XcorrProcExecute(_VEXO_XCORRPROC* proc, const float* x, const float* y, float* out) {
    return correlate(proc, x, y, out, Weighting::Plain);
}

int VEXO_XcorrPhatProcess(_VEXO_XCORRPROC* proc, const float* x, const float* y, float* out) {
    return correlate(proc, x, y, out, Weighting::PhaseTransform);
}

double VEXO_XcorrCoef(const float* x, int lenX, const float* y, int lenY, int* lag) {
    if (!x) {
        ZKDEBUG_Error(-1, "VEXO_XcorrCoef: Invalid vector x\n");
        return -1.0;
    }
    if (!y) {
        ZKDEBUG_Error(-1, "VEXO_XcorrCoef: Invalid vector y\n");
        return -1.0;
    }
    _VEXO_XCORRPROC* proc = VEXO_XcorrProcCreate(lenX, lenY);
    if (!proc) return -1.0;
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("VEXO_XcorCoef local mem", 0, 0);
    float* cx = memory ? ZKMEM_NewFloatVector(memory, lenX) : nullptr;
    float* cy = memory ? ZKMEM_NewFloatVector(memory, lenY) : nullptr;
    const int count = VEXO_XcorrVectorLength(proc);
    float* r = memory ? ZKMEM_NewFloatVector(memory, count) : nullptr;
    double result = -1.0;
    if (cx && cy && r) {
        std::memcpy(cx, x, sizeof(float) * lenX);
        std::memcpy(cy, y, sizeof(float) * lenY);
        const double ex = FVectorSumOfSquares(cx, lenX);
        const double ey = FVectorSumOfSquares(cy, lenY);
        if (VEXO_XcorrProcExecute(proc, cx, cy, r)) {
            const int M = lenX > lenY ? lenX : lenY;
            float peak = 0.0f;
            if (lag) {
                const int64_t index = FVectorArgAbsMax(r, count, &peak);
                *lag = static_cast<int>(index) - (M - 1);
            } else {
                peak = FVectorAbsMax(r, count);
            }
            result = peak / std::sqrt((ex / lenX) * (ey / lenY));
        }
    }
    VEXO_XcorrProcDestroy(proc);
    if (memory) ZKMEM_DisposeMemDescr(memory);
    return result;
}

} // extern "C"
