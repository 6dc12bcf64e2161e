// Resampler, statistics and filter speed, each beside its peer measured in the same run.
#include <benchmark/benchmark.h>

#include "vexo/vexo_iir.h"
#include "vexo/vexo_resample.h"
#include "vexo/vexo_statistics.h"

#include <ebur128.h>
#include <soxr.h>

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> testSignal(size_t n, double rate, int channels = 1) {
    std::vector<float> v(n * channels);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<int32_t>(seed) / 2147483648.0;
            v[i * channels + c] =
                static_cast<float>(0.4 * std::sin(2 * kPi * 997 * i / rate + c) + 0.1 * noise);
        }
    return v;
}

// Ten seconds of mono audio through the library's polyphase converter, set-up included (target: within 2x
// of soxr's very-high quality on both pairs).
void resampleVexo(benchmark::State& state, int inRate, int outRate) {
    const auto in = testSignal(static_cast<size_t>(inRate) * 10, inRate);
    std::vector<float> out(4096 * static_cast<size_t>(outRate) / inRate + 2);
    for (auto _ : state) {
        _VEXO_ResampleData* conv = VEXO_ResampleInit(inRate, outRate, nullptr);
        for (size_t pos = 0; pos < in.size(); pos += 4096) {
            const int n = static_cast<int>(std::min<size_t>(4096, in.size() - pos));
            benchmark::DoNotOptimize(VEXO_Resample(conv, in.data() + pos, out.data(), n));
        }
        std::vector<float> tail(static_cast<size_t>(VEXO_ResampleFlushBufferSize(conv)) + 1);
        VEXO_ResampleFlushBuffersEx(conv, tail.data(), static_cast<int>(tail.size()));
        VEXO_ResampleDestroy(conv);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(in.size()) / inRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void resampleSoxr(benchmark::State& state, int inRate, int outRate) {
    const auto in = testSignal(static_cast<size_t>(inRate) * 10, inRate);
    std::vector<float> out(4096 * static_cast<size_t>(outRate) / inRate + 4096);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    for (auto _ : state) {
        soxr_error_t error = nullptr;
        soxr_t conv = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
        size_t done = 0, made = 0;
        for (size_t pos = 0; pos < in.size(); pos += done) {
            soxr_process(conv, in.data() + pos, std::min<size_t>(4096, in.size() - pos), &done, out.data(),
                         out.size(), &made);
            benchmark::DoNotOptimize(made);
        }
        do
            soxr_process(conv, nullptr, 0, nullptr, out.data(), out.size(), &made);
        while (made > 0);
        soxr_delete(conv);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(in.size()) / inRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Resample44100To48000(benchmark::State& s) {
    resampleVexo(s, 44100, 48000);
}
void BM_Resample44100To48000_SoxrVHQ(benchmark::State& s) {
    resampleSoxr(s, 44100, 48000);
}
void BM_Resample44100To44101(benchmark::State& s) {
    resampleVexo(s, 44100, 44101);
}
void BM_Resample44100To44101_SoxrVHQ(benchmark::State& s) {
    resampleSoxr(s, 44100, 44101);
}
BENCHMARK(BM_Resample44100To48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample44100To48000_SoxrVHQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample44100To44101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample44100To44101_SoxrVHQ)->Unit(benchmark::kMillisecond);

// Set-up time and memory of one converter, beside soxr's very-high quality set-up.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void setupVexo(benchmark::State& state, int inRate, int outRate) {
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        _VEXO_ResampleData* conv = VEXO_ResampleInit(inRate, outRate, nullptr);
        bytes = heapInUse() - before;
        VEXO_ResampleDestroy(conv);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void setupSoxr(benchmark::State& state, int inRate, int outRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    std::vector<float> in(64, 0.0f), out(256);
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        soxr_error_t error = nullptr;
        soxr_t conv = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
        // soxr builds its filters on the first samples.
        size_t done = 0, made = 0;
        soxr_process(conv, in.data(), in.size(), &done, out.data(), out.size(), &made);
        bytes = heapInUse() - before;
        soxr_delete(conv);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ResampleSetup44100To48000(benchmark::State& s) {
    setupVexo(s, 44100, 48000);
}
void BM_ResampleSetup44100To48000_SoxrVHQ(benchmark::State& s) {
    setupSoxr(s, 44100, 48000);
}
void BM_ResampleSetup44100To44101(benchmark::State& s) {
    setupVexo(s, 44100, 44101);
}
void BM_ResampleSetup44100To44101_SoxrVHQ(benchmark::State& s) {
    setupSoxr(s, 44100, 44101);
}
BENCHMARK(BM_ResampleSetup44100To48000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResampleSetup44100To48000_SoxrVHQ)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResampleSetup44100To44101)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResampleSetup44100To44101_SoxrVHQ)->Unit(benchmark::kMicrosecond);

// One hour of stereo 48 kHz, fed as ten-second pieces.
constexpr int kRate = 48000;
constexpr int kPieces = 360;
constexpr unsigned kLoudnessBits = VEXO_STATISTICS_LOUDNESS;

void statisticsOneHour(benchmark::State& state, unsigned mask) {
    const auto piece = testSignal(static_cast<size_t>(kRate) * 10, kRate, 2);
    for (auto _ : state) {
        _VEXO_STATISTICS_STATE* s = VEXO_StatisticsCreate(kRate, 2, 24, mask);
        for (int i = 0; i < kPieces; ++i)
            VEXO_StatisticsAddFrames(s, piece.data(), static_cast<long>(piece.size() / 2));
        double lufs;
        VEXO_StatisticsIntegratedLoudness(s, &lufs);
        benchmark::DoNotOptimize(lufs);
        VEXO_StatisticsDestroy(&s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(piece.size() / 2) * kPieces);
}

void BM_StatisticsOneHourStereo(benchmark::State& s) {
    statisticsOneHour(s, VEXO_STATISTICS_LEVELS | kLoudnessBits);
}
// The same without the maximum short-term loudness, which asks libebur128 for the 3-second loudness
// ten times a second.
void BM_StatisticsOneHourStereo_NoShortTermMax(benchmark::State& s) {
    statisticsOneHour(s, VEXO_STATISTICS_LEVELS |
                             (kLoudnessBits & ~unsigned{VEXO_STATISTICS_SHORTTERM_LOUDNESS}));
}

void BM_StatisticsOneHourStereo_Ebur128Alone(benchmark::State& state) {
    const auto piece = testSignal(static_cast<size_t>(kRate) * 10, kRate, 2);
    const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                     EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
    for (auto _ : state) {
        ebur128_state* st = ebur128_init(2, kRate, mode);
        for (int i = 0; i < kPieces; ++i)
            ebur128_add_frames_float(st, piece.data(), piece.size() / 2);
        double lufs;
        ebur128_loudness_global(st, &lufs);
        benchmark::DoNotOptimize(lufs);
        ebur128_destroy(&st);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(piece.size() / 2) * kPieces);
}
BENCHMARK(BM_StatisticsOneHourStereo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatisticsOneHourStereo_NoShortTermMax)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatisticsOneHourStereo_Ebur128Alone)->Unit(benchmark::kMillisecond)->Iterations(1);

// Four-section cascade (an order-8 design) over blocks of 4096 frames; items are samples.
void BM_Biquad4(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    _VEXO_FILTER* f = VEXO_CreateFilter(
        "type=lp,approximation=ellip,fpass=0.2,fstop=0.25,Ap=1,As=70,order=8,nc=%d", channels);
    if (!f || VEXO_FilterGetBiquads(f, nullptr, 0) != 4) {
        state.SkipWithError("design did not give four sections");
        return;
    }
    auto block = testSignal(4096, 48000, channels);
    for (auto _ : state) {
        VEXO_Filter(f, block.data(), block.data(), static_cast<int>(block.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(block.size()));
    VEXO_DestroyFilter(f);
}
BENCHMARK(BM_Biquad4)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
