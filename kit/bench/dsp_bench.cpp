// Float vector helpers and word conversions against the plain loops they replace.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zavokit/zk_dsp.h"

namespace {

constexpr int64_t kN = 8192;

std::vector<float> signal() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
    std::vector<float> v(kN);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

template <class F> void run(benchmark::State& state, F body) {
    for (auto _ : state)
        body();
    state.SetItemsProcessed(state.iterations() * kN);
}

void SumOfSquares_Kit(benchmark::State& s) {
    auto x = signal();
    run(s, [&] { benchmark::DoNotOptimize(FVectorSumOfSquares(x.data(), kN)); });
}
void SumOfSquares_Plain(benchmark::State& s) {
    auto x = signal();
    run(s, [&] {
        double sum = 0.0;
        for (int64_t i = 0; i < kN; ++i)
            sum += double(x[size_t(i)]) * x[size_t(i)];
        benchmark::DoNotOptimize(sum);
    });
}

void AbsMax_Kit(benchmark::State& s) {
    auto x = signal();
    run(s, [&] { benchmark::DoNotOptimize(FVectorAbsMax(x.data(), kN)); });
}
void AbsMax_Plain(benchmark::State& s) {
    auto x = signal();
    run(s, [&] {
        float m = 0.0f;
        for (int64_t i = 0; i < kN; ++i)
            m = std::max(m, std::fabs(x[size_t(i)]));
        benchmark::DoNotOptimize(m);
    });
}

void Max_Kit(benchmark::State& s) {
    auto x = signal();
    run(s, [&] { benchmark::DoNotOptimize(FVectorMax(x.data(), kN)); });
}
void Max_Plain(benchmark::State& s) {
    auto x = signal();
    run(s, [&] {
        float m = x[0];
        for (int64_t i = 0; i < kN; ++i)
            m = std::max(m, x[size_t(i)]);
        benchmark::DoNotOptimize(m);
    });
}

void CountClips_Kit(benchmark::State& s) {
    auto x = signal();
    run(s, [&] { benchmark::DoNotOptimize(FVectorCountClips(x.data(), kN, 0.9999f, -0.9999f)); });
}
void CountClips_Plain(benchmark::State& s) {
    auto x = signal();
    run(s, [&] {
        int64_t n = 0;
        for (int64_t i = 0; i < kN; ++i)
            if (x[size_t(i)] > 0.9999f || x[size_t(i)] < -0.9999f) ++n;
        benchmark::DoNotOptimize(n);
    });
}

void Add_Kit(benchmark::State& s) {
    auto x = signal(), y = signal();
    run(s, [&] {
        FVectorAdd(y.data(), x.data(), kN);
        benchmark::ClobberMemory();
    });
}
void Add_Plain(benchmark::State& s) {
    auto x = signal(), y = signal();
    run(s, [&] {
        float* dst = y.data();
        const float* src = x.data();
        benchmark::DoNotOptimize(dst);
        for (int64_t i = 0; i < kN; ++i)
            dst[i] += src[i];
        benchmark::ClobberMemory();
    });
}

void ToWord16_Kit(benchmark::State& s) {
    auto x = signal();
    std::vector<int16_t> w(kN);
    run(s, [&] {
        ZKUTILS_ConvertIEEEFloatToWord16(x.data(), w.data(), kN);
        benchmark::ClobberMemory();
    });
}
void ToWord16_Plain(benchmark::State& s) {
    auto x = signal();
    std::vector<int16_t> w(kN);
    run(s, [&] {
        for (int64_t i = 0; i < kN; ++i) {
            long v = std::lround(double(x[size_t(i)]) * 32768.0);
            w[size_t(i)] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        benchmark::ClobberMemory();
    });
}

void ToWord32_Kit(benchmark::State& s) {
    auto x = signal();
    std::vector<int32_t> w(kN);
    run(s, [&] {
        ZKUTILS_ConvertIEEEFloatToWord32(x.data(), w.data(), kN);
        benchmark::ClobberMemory();
    });
}
void ToWord32_Plain(benchmark::State& s) {
    auto x = signal();
    std::vector<int32_t> w(kN);
    run(s, [&] {
        for (int64_t i = 0; i < kN; ++i) {
            long long v = std::llround(double(x[size_t(i)]) * 2147483648.0);
            w[size_t(i)] = int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
        }
        benchmark::ClobberMemory();
    });
}

void FromWord16_Kit(benchmark::State& s) {
    std::vector<int16_t> w(kN);
    ZKUTILS_ConvertIEEEFloatToWord16(signal().data(), w.data(), kN);
    std::vector<float> x(kN);
    run(s, [&] {
        ZKUTILS_ConvertWord16ToIEEEFloat(w.data(), x.data(), kN);
        benchmark::ClobberMemory();
    });
}
void FromWord16_Plain(benchmark::State& s) {
    std::vector<int16_t> w(kN);
    ZKUTILS_ConvertIEEEFloatToWord16(signal().data(), w.data(), kN);
    std::vector<float> x(kN);
    run(s, [&] {
        for (int64_t i = 0; i < kN; ++i)
            x[size_t(i)] = w[size_t(i)] / 32768.0f;
        benchmark::ClobberMemory();
    });
}

} // namespace

BENCHMARK(SumOfSquares_Kit);
BENCHMARK(SumOfSquares_Plain);
BENCHMARK(AbsMax_Kit);
BENCHMARK(AbsMax_Plain);
BENCHMARK(Max_Kit);
BENCHMARK(Max_Plain);
BENCHMARK(CountClips_Kit);
BENCHMARK(CountClips_Plain);
BENCHMARK(Add_Kit);
BENCHMARK(Add_Plain);
BENCHMARK(ToWord16_Kit);
BENCHMARK(ToWord16_Plain);
BENCHMARK(ToWord32_Kit);
BENCHMARK(ToWord32_Plain);
BENCHMARK(FromWord16_Kit);
BENCHMARK(FromWord16_Plain);

BENCHMARK_MAIN();
