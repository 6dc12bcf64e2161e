// FFTW back end: one plan per processor, made under the process-wide plan lock; execution runs the
// plan on the caller's vectors (FFTW's new-array execution, safe from several threads at once).
#include "fft_internal.h"

#include "zavokit/zk_debug.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct FftwState {
    fftwf_plan plan;
};

FftwState* stateOf(_VEXO_FFTPROC* proc) {
    return proc ? static_cast<FftwState*>(proc->state) : nullptr;
}

// Runs the forward plan; vectors that lack the plan's 16-byte alignment go through aligned copies.
void runForward(_VEXO_FFTPROC* proc, const float* in, float* out) {
    fftwf_plan plan = stateOf(proc)->plan;
    const int n = proc->length;
    if (vexo::aligned16(in) && vexo::aligned16(out)) {
        fftwf_execute_dft_r2c(plan, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
        return;
    }
    float* a = fftwf_alloc_real(n);
    fftwf_complex* c = fftwf_alloc_complex(n / 2 + 1);
    if (a && c) {
        std::memcpy(a, in, sizeof(float) * n);
        fftwf_execute_dft_r2c(plan, a, c);
        std::memcpy(out, c, sizeof(fftwf_complex) * (n / 2 + 1));
    }
    fftwf_free(a);
    fftwf_free(c);
}

int fftwExecute(_VEXO_FFTPROC* proc, const float* in, float* out) {
    if (!stateOf(proc) || !in || !out) return 0;
    if (static_cast<const void*>(in) == out) {
        ZKDEBUG_TerminalError(-1, "VEXO_FFTProcExecute: Input and output vectors must be different!");
        return 0;
    }
    runForward(proc, in, out);
    return proc->length / 2 + 1;
}

int fftwExecuteInverse(_VEXO_FFTPROC* proc, float* in, float* out, bool normalize) {
    FftwState* s = stateOf(proc);
    if (!s || !in || !out) return 0;
    if (static_cast<const void*>(in) == out) {
        ZKDEBUG_TerminalError(-1, "VEXO_IFFTProcExecute: Input and output vectors must be different!");
        return 0;
    }
    const int n = proc->length;
    if (vexo::aligned16(in) && vexo::aligned16(out)) {
        fftwf_execute_dft_c2r(s->plan, reinterpret_cast<fftwf_complex*>(in), out);
    } else {
        fftwf_complex* c = fftwf_alloc_complex(n / 2 + 1);
        float* a = fftwf_alloc_real(n);
        if (a && c) {
            std::memcpy(c, in, sizeof(fftwf_complex) * (n / 2 + 1));
            fftwf_execute_dft_c2r(s->plan, c, a);
            std::memcpy(out, a, sizeof(float) * n);
        }
        fftwf_free(a);
        fftwf_free(c);
    }
    if (normalize) {
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            out[i] *= scale;
    }
    return n;
}

int fftwExecutePSD(_VEXO_FFTPROC* proc, const float* in, float* psd, float* scratch) {
    if (!stateOf(proc) || !in || !psd) return 0;
    const int bins = proc->length / 2 + 1;
    float* spectrum = scratch;
    if (!spectrum) {
        spectrum = reinterpret_cast<float*>(fftwf_alloc_complex(proc->length));
        if (!spectrum) return 0;
    }
    runForward(proc, in, spectrum);
    vexo::powerSpectrum(spectrum, psd, bins);
    if (spectrum != scratch) fftwf_free(spectrum);
    return bins;
}

ReturnStatus releaseFftw(void* block) {
    fftwf_free(block);
    return 1;
}

float* fftwNewComplexVector(_VEXO_FFTPROC* proc) {
    if (!stateOf(proc)) return nullptr;
    const size_t floats = 2u * static_cast<size_t>(proc->length);
    void* block = fftwf_malloc(sizeof(vexo::ComplexVectorHeader) + sizeof(float) * floats);
    if (!block) return nullptr;
    float* data = vexo::complexVectorData(block, releaseFftw);
    std::fill(data, data + floats, 0.0f);
    return data;
}

ReturnStatus fftwDestroy(_VEXO_FFTPROC* proc) {
    if (!proc) return 0;
    FftwState* s = stateOf(proc);
    if (!s) {
        delete proc;
        return 0;
    }
    {
        vexo::PlanLockGuard guard;
        fftwf_destroy_plan(s->plan);
    }
    delete s;
    delete proc;
    return 1;
}

bool fftwSupports(int, bool, const char*) {
    return true;
}

} // namespace

namespace vexo {

const _VEXO_FFTOPS kFftwOps = {fftwExecute, fftwExecutePSD, fftwExecuteInverse, fftwNewComplexVector,
                               fftwDestroy};

// Plans one processor; the caller has started the service (or runs inside it, as the warm-up does).
_VEXO_FFTPROC* fftwMakeProcessor(int length, bool inverse) {
    if (!validFftLength(length)) return nullptr;
    auto* proc = new (std::nothrow) _VEXO_FFTPROC{};
    auto* state = new (std::nothrow) FftwState{};
    float* real = fftwf_alloc_real(length);
    fftwf_complex* spectrum = fftwf_alloc_complex(length);
    if (proc && state && real && spectrum) {
        PlanLockGuard guard;
        state->plan = inverse ? fftwf_plan_dft_c2r_1d(length, spectrum, real, FFTW_ESTIMATE)
                              : fftwf_plan_dft_r2c_1d(length, real, spectrum, FFTW_ESTIMATE);
    }
    fftwf_free(real);
    fftwf_free(spectrum);
    if (!proc || !state || !state->plan) {
        delete state;
        delete proc;
        return nullptr;
    }
    proc->length = length;
    proc->inverse = inverse ? 1 : 0;
    proc->ops = &kFftwOps;
    proc->state = state;
    return proc;
}

} // namespace vexo

extern "C" {
const _VEXO_FFTBACKEND VEXOFFTBackendFFTW = {"fftw",
                                             &vexo::kFftwOps,
                                             vexo::fftwCreate,
                                             fftwSupports,
                                             vexo::fftwInitialize,
                                             vexo::fftwFinalize,
                                             vexo::fftwOptimize};
}
