// KISS FFT back end: every processor lives in its own memory descriptor and serialises its
// transforms on its own mutex, so one processor may be shared between threads.
#include "fft_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

struct KissState {
    _ZKMEMDESCR* memory;
    kiss_fftr_cfg cfg;
    std::mutex lock;
};

KissState* stateOf(_VEXO_FFTPROC* proc) {
    return proc ? static_cast<KissState*>(proc->state) : nullptr;
}

bool sameBuffer(const void* a, const void* b) {
    return a == b;
}

int kissExecute(_VEXO_FFTPROC* proc, const float* in, float* out) {
    KissState* s = stateOf(proc);
    if (!s || !in || !out) return 0;
    if (sameBuffer(in, out)) {
        ZKDEBUG_TerminalError(-1, "VEXO_FFTProcExecute: Input and output vectors must be different!");
        return 0;
    }
    std::lock_guard<std::mutex> guard(s->lock);
    kiss_fftr(s->cfg, in, reinterpret_cast<kiss_fft_cpx*>(out));
    return proc->length / 2 + 1;
}

int kissExecuteInverse(_VEXO_FFTPROC* proc, float* in, float* out, bool normalize) {
    KissState* s = stateOf(proc);
    if (!s || !in || !out) return 0;
    if (sameBuffer(in, out)) {
        ZKDEBUG_TerminalError(-1, "VEXO_IFFTProcExecute: Input and output vectors must be different!");
        return 0;
    }
    const int n = proc->length;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        kiss_fftri(s->cfg, reinterpret_cast<const kiss_fft_cpx*>(in), out);
    }
    if (normalize) {
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            out[i] *= scale;
    }
    return n;
}

int kissExecutePSD(_VEXO_FFTPROC* proc, const float* in, float* psd, float* /*scratch*/) {
    KissState* s = stateOf(proc);
    if (!s || !in || !psd) return 0;
    const int bins = proc->length / 2 + 1;
    auto* spectrum = static_cast<kiss_fft_cpx*>(std::malloc(sizeof(kiss_fft_cpx) * bins));
    if (!spectrum) return 0;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        kiss_fftr(s->cfg, in, spectrum);
    }
    vexo::powerSpectrum(reinterpret_cast<const float*>(spectrum), psd, bins);
    std::free(spectrum);
    return bins;
}

ReturnStatus releaseAligned(void* block) {
    std::free(block);
    return 1;
}

float* kissNewComplexVector(_VEXO_FFTPROC* proc) {
    if (!stateOf(proc)) return nullptr;
    const size_t bytes = sizeof(vexo::ComplexVectorHeader) + 8u * static_cast<size_t>(proc->length / 2 + 1);
    void* block = std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
    if (!block) return nullptr;
    float* data = vexo::complexVectorData(block, releaseAligned);
    std::fill(data, data + 2 * (proc->length / 2 + 1), 0.0f);
    return data;
}

ReturnStatus kissDestroy(_VEXO_FFTPROC* proc) {
    KissState* s = stateOf(proc);
    if (!s || !s->memory) return 0;
    _ZKMEMDESCR* memory = s->memory;
    s->~KissState();
    return ZKMEM_DisposeMemDescr(memory); // frees the processor, the state and the configuration
}

const _VEXO_FFTOPS kKissOps = {kissExecute, kissExecutePSD, kissExecuteInverse, kissNewComplexVector,
                               kissDestroy};

_VEXO_FFTPROC* kissCreate(int length, bool inverse, const char* /*config*/) {
    if (!vexo::validFftLength(length)) return nullptr;
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("FFT Mem Descriptor", 0, 0);
    if (!memory) return nullptr;
    auto* proc = static_cast<_VEXO_FFTPROC*>(ZKMEM_NewEx(memory, sizeof(_VEXO_FFTPROC), 0));
    void* stateMemory = ZKMEM_NewEx(memory, sizeof(KissState), 0);
    size_t cfgBytes = 0;
    kiss_fftr_alloc(length, inverse ? 1 : 0, nullptr, &cfgBytes);
    void* cfgMemory = cfgBytes > 0 ? ZKMEM_NewEx(memory, static_cast<int64_t>(cfgBytes), 0) : nullptr;
    kiss_fftr_cfg cfg = cfgMemory ? kiss_fftr_alloc(length, inverse ? 1 : 0, cfgMemory, &cfgBytes) : nullptr;
    if (!proc || !stateMemory || !cfg) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    auto* state = new (stateMemory) KissState{memory, cfg, {}};
    proc->length = length;
    proc->inverse = inverse ? 1 : 0;
    proc->ops = &kKissOps;
    proc->state = state;
    return proc;
}

bool kissSupports(int, bool, const char*) {
    return true;
}

} // namespace

extern "C" {
const _VEXO_FFTBACKEND VEXOFFTBackendKiss = {"kiss",  &kKissOps, kissCreate, kissSupports,
                                             nullptr, nullptr,   nullptr};
}
