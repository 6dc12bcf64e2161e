// Forward real FFT through the library's processors against the back ends called directly on the
// same plan (FFTW) or an equal configuration (KISS) and the same buffers; power spectra in dB.
#include "vexo/vexo_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fftr.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

struct Buffers {
    explicit Buffers(int n) : in(fftwf_alloc_real(n)), out(fftwf_alloc_complex(n / 2 + 1)) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-1, 1);
        for (int i = 0; i < n; ++i)
            in[i] = d(rng);
    }
    ~Buffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
    float* in;
    fftwf_complex* out;
};

void VexoFftw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _VEXO_FFTPROC* p = VEXO_FFTProcCreateEx(n, "backend=fftw");
    Buffers b(n);
    for (auto _ : state) {
        VEXO_FFTProcExecute(p, b.in, reinterpret_cast<float*>(b.out));
        benchmark::DoNotOptimize(b.out);
    }
    VEXO_FFTProcDestroy(p);
}

void DirectFftw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _VEXO_FFTPROC* p = VEXO_FFTProcCreateEx(n, "backend=fftw");
    // The FFTW processor's state begins with its plan: run that very plan.
    const fftwf_plan plan = *static_cast<fftwf_plan*>(p->state);
    Buffers b(n);
    for (auto _ : state) {
        fftwf_execute_dft_r2c(plan, b.in, b.out);
        benchmark::DoNotOptimize(b.out);
    }
    VEXO_FFTProcDestroy(p);
}

void VexoKiss(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _VEXO_FFTPROC* p = VEXO_FFTProcCreateEx(n, "backend=kiss");
    Buffers b(n);
    for (auto _ : state) {
        VEXO_FFTProcExecute(p, b.in, reinterpret_cast<float*>(b.out));
        benchmark::DoNotOptimize(b.out);
    }
    VEXO_FFTProcDestroy(p);
}

void DirectKiss(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    Buffers b(n);
    for (auto _ : state) {
        kiss_fftr(cfg, b.in, reinterpret_cast<kiss_fft_cpx*>(b.out));
        benchmark::DoNotOptimize(b.out);
    }
    kiss_fftr_free(cfg);
}

void PsdToDb(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    float* psd = fftwf_alloc_real(n / 2 + 1);
    float* db = fftwf_alloc_real(n / 2 + 1);
    float* weights = fftwf_alloc_real(n / 2 + 1);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(0, 12);
    for (int k = 0; k <= n / 2; ++k)
        psd[k] = std::pow(10.0f, d(rng) - 4);
    VEXO_CreatePreEmphAdjust(weights, n, 0.95);
    const bool weighted = state.range(1) != 0;
    for (auto _ : state) {
        VEXO_PSDtoDB(n, psd, db, weighted ? weights : nullptr, 0.375, 120.0);
        benchmark::DoNotOptimize(db);
    }
    fftwf_free(psd);
    fftwf_free(db);
    fftwf_free(weights);
}

// The two calls timed in alternating bursts within one run, so that both see the same machine load;
// the counter "ratio" is the library's time over the direct call's.
template <typename Library, typename Direct>
void alternate(benchmark::State& state, Library lib, Direct direct) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBurst = 16;
    double libTime = 0, directTime = 0;
    bool libFirst = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool runLib = (pass == 0) == libFirst;
            const auto t0 = Clock::now();
            for (int i = 0; i < kBurst; ++i)
                runLib ? lib() : direct();
            const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
            (runLib ? libTime : directTime) += dt;
        }
        libFirst = !libFirst;
    }
    state.counters["ratio"] = libTime / directTime;
    state.counters["lib_ns"] = 1e9 * libTime / (state.iterations() * kBurst);
    state.counters["direct_ns"] = 1e9 * directTime / (state.iterations() * kBurst);
}

void FftwRatio(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _VEXO_FFTPROC* p = VEXO_FFTProcCreateEx(n, "backend=fftw");
    const fftwf_plan plan = *static_cast<fftwf_plan*>(p->state);
    Buffers b(n);
    alternate(
        state, [&] { VEXO_FFTProcExecute(p, b.in, reinterpret_cast<float*>(b.out)); },
        [&] { fftwf_execute_dft_r2c(plan, b.in, b.out); });
    VEXO_FFTProcDestroy(p);
}

void KissRatio(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _VEXO_FFTPROC* p = VEXO_FFTProcCreateEx(n, "backend=kiss");
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    Buffers b(n);
    alternate(
        state, [&] { VEXO_FFTProcExecute(p, b.in, reinterpret_cast<float*>(b.out)); },
        [&] { kiss_fftr(cfg, b.in, reinterpret_cast<kiss_fft_cpx*>(b.out)); });
    kiss_fftr_free(cfg);
    VEXO_FFTProcDestroy(p);
}

// Power spectrum against the plain transform of the same processor: lib_ns - direct_ns is the cost of
// forming the N/2 + 1 powers.
void PowerSpectrumOverFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _VEXO_FFTPROC* p = VEXO_FFTProcCreateEx(n, "backend=fftw");
    float* scratch = VEXO_CreateComplexVector(p);
    float* psd = fftwf_alloc_real(n / 2 + 1);
    Buffers b(n);
    alternate(
        state, [&] { VEXO_FFTProcExecutePSDEx(p, b.in, psd, scratch); },
        [&] { VEXO_FFTProcExecute(p, b.in, reinterpret_cast<float*>(b.out)); });
    fftwf_free(psd);
    VEXO_DestroyComplexVector(scratch);
    VEXO_FFTProcDestroy(p);
}

} // namespace

BENCHMARK(PowerSpectrumOverFft)->Arg(4096);
BENCHMARK(FftwRatio)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(KissRatio)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(VexoFftw)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(DirectFftw)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(VexoKiss)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(DirectKiss)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(PsdToDb)->Args({4096, 0})->Args({4096, 1});

BENCHMARK_MAIN();
