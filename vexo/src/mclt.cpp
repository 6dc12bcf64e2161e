// Fast modulated complex lapped transform (FMCLT) over FFTW plans made under the plan lock.
#include "vexo/vexo_mclt.h"

#include "fft_internal.h"

#include "zavokit/zk_debug.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <new>

struct _VEXO_FMCLTPROC {
    int size;              // M
    fftwf_complex* buffer; // M + 1 complex values
    fftwf_plan forward;    // real-to-complex, 2M, in place
    fftwf_plan inverse;    // complex-to-real, 2M, in place
    fftwf_plan dst4;       // DST-IV (RODFT11), M, in place
};

namespace {

constexpr int kMaxBands = VEXO_FFT_MAX_LENGTH / 2;
constexpr float kHalfInvSqrt2 = 0.3535533905932738f; // 1 / (2 sqrt 2)

void destroyPlans(_VEXO_FMCLTPROC* p) {
    vexo::PlanLockGuard guard;
    if (p->forward) fftwf_destroy_plan(p->forward);
    if (p->inverse) fftwf_destroy_plan(p->inverse);
    if (p->dst4) fftwf_destroy_plan(p->dst4);
}

} // namespace

extern "C" {

_VEXO_FMCLTPROC* VEXO_FMCLTProcCreate(int M) {
    if (M < 1 || M > kMaxBands) {
        ZKDEBUG_Error(-1, "VEXO_FMCLTProcCreate: invalid number of bands %d", M);
        return nullptr;
    }
    auto* p = new (std::nothrow) _VEXO_FMCLTPROC{};
    if (!p) return nullptr;
    p->size = M;
    p->buffer = fftwf_alloc_complex(M + 1);
    if (p->buffer) {
        std::memset(p->buffer, 0, sizeof(fftwf_complex) * (M + 1));
        auto* real = reinterpret_cast<float*>(p->buffer);
        vexo::PlanLockGuard guard;
        p->forward = fftwf_plan_dft_r2c_1d(2 * M, real, p->buffer, FFTW_ESTIMATE);
        p->inverse = fftwf_plan_dft_c2r_1d(2 * M, p->buffer, real, FFTW_ESTIMATE);
        p->dst4 = fftwf_plan_r2r_1d(M, real, real, FFTW_RODFT11, FFTW_ESTIMATE);
    }
    if (!p->buffer || !p->forward || !p->inverse || !p->dst4) {
        ZKDEBUG_Error(-1, "VEXO_FMCLTProcCreate: cannot plan %d bands", M);
        VEXO_FMCLTProcDestroy(p);
        return nullptr;
    }
    return p;
}

ReturnStatus VEXO_FMCLTProcDestroy(_VEXO_FMCLTPROC* proc) {
    if (!proc) return 0;
    destroyPlans(proc);
    fftwf_free(proc->buffer);
    delete proc;
    return 1;
}

void VEXO_FMCLTFreqWindow(float* window, int M) {
    if (!window || M < 0) return;
    for (int k = 0; k <= M; ++k) {
        const double phi = 2.0 * M_PI * ((2.0 * k + 1.0) / 8.0 + (k == 0 ? 0.0 : k / (4.0 * M)));
        window[2 * k] = static_cast<float>(std::cos(phi));
        window[2 * k + 1] = -static_cast<float>(std::sin(phi));
    }
}

void VEXO_FMCLTDirect(_VEXO_FMCLTPROC* proc, float* X, float* Y, const float* newBlock, float* previousBlock,
                      const float* window) {
    if (!proc || proc->size <= 0 || !X || !Y || !newBlock || !previousBlock || !window) return;
    const int M = proc->size;
    auto* real = reinterpret_cast<float*>(proc->buffer);
    std::memcpy(real, previousBlock, sizeof(float) * M);
    std::memcpy(real + M, newBlock, sizeof(float) * M);
    fftwf_execute(proc->forward);
    const float scale = std::sqrt(1.0f / (2.0f * static_cast<float>(M)));
    float* z = real; // the M + 1 bins, interleaved
    for (int k = 0; k <= M; ++k) {
        const float ar = z[2 * k] * scale, ai = z[2 * k + 1] * scale;
        const float wr = window[2 * k], wi = window[2 * k + 1];
        z[2 * k] = ar * wr - ai * wi;
        z[2 * k + 1] = ar * wi + ai * wr;
    }
    std::memmove(previousBlock, newBlock, sizeof(float) * M);
    for (int i = 0; i < M; ++i) {
        X[i] = z[2 * (i + 1)] - z[2 * i + 1];
        Y[i] = z[2 * i] + z[2 * (i + 1) + 1];
    }
}

int VEXO_FMCLTInverse(_VEXO_FMCLTPROC* proc, const float* X, const float* Y, float* out, float* overlap,
                      const float* window) {
    if (!proc || proc->size <= 0) return 0;
    if (!X || !Y || !out || !overlap || !window) return 0;
    const int M = proc->size;
    auto* u = reinterpret_cast<float*>(proc->buffer);
    u[0] = (X[0] + Y[0]) * kHalfInvSqrt2;
    u[1] = 0.0f;
    for (int k = 1; k < M; ++k) {
        const float c = X[k - 1] + Y[k];
        const float d = Y[k - 1] - X[k];
        const float wr = window[2 * k], wi = window[2 * k + 1];
        u[2 * k] = (wr * c + wi * d) / 4.0f;
        u[2 * k + 1] = (d * wr - c * wi) / 4.0f;
    }
    u[2 * M] = -(X[M - 1] + Y[M - 1]) * kHalfInvSqrt2;
    u[2 * M + 1] = 0.0f;
    const float gain = std::sqrt(2.0f * static_cast<float>(M));
    for (int k = 0; k < 2 * (M + 1); ++k)
        u[k] *= gain;
    fftwf_execute(proc->inverse);
    const float norm = 2.0f * static_cast<float>(M);
    for (int i = 0; i < M; ++i) {
        out[i] = u[i] / norm + overlap[i];
        overlap[i] = u[i + M] / norm;
    }
    return M;
}

void VEXO_FMCLTCDTiv(_VEXO_FMCLTPROC* proc, float* values) {
    if (!proc || proc->size <= 0 || !values) return;
    const int M = proc->size;
    auto* real = reinterpret_cast<float*>(proc->buffer);
    std::memcpy(real, values, sizeof(float) * M);
    fftwf_execute(proc->dst4);
    const float scale = std::sqrt(2.0f * static_cast<float>(M));
    for (int i = 0; i < M; ++i)
        values[i] = real[i] / scale;
}

} // extern "C"
