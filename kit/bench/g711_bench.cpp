// G.711 coding throughput per core.
#include <benchmark/benchmark.h>

#include <vector>

#include "zavokit/zk_g711.h"

namespace {

constexpr int64_t kSamples = 1 << 20;

std::vector<int16_t> samples() {
    std::vector<int16_t> s(kSamples);
    uint32_t x = 1;
    for (auto& v : s) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<int16_t>(x >> 16);
    }
    return s;
}

void BM_AlawEncode(benchmark::State& state) {
    const auto in = samples();
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        ZKALAW_EncodeVector(in.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AlawEncode);

void BM_AlawDecode(benchmark::State& state) {
    std::vector<uint8_t> in(kSamples);
    ZKALAW_EncodeVector(samples().data(), in.data(), kSamples);
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        ZKALAW_DecodeVector(in.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AlawDecode);

void BM_MulawEncode(benchmark::State& state) {
    const auto in = samples();
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        ZKMULAW_EncodeVector(in.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MulawEncode);

void BM_MulawDecode(benchmark::State& state) {
    std::vector<uint8_t> in(kSamples);
    ZKMULAW_EncodeVector(samples().data(), in.data(), kSamples);
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        ZKMULAW_DecodeVector(in.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MulawDecode);

// The per-sample calls that format writers make, through the library's exported symbols.
void BM_AlawPerSampleCall(benchmark::State& state) {
    const auto in = samples();
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (int64_t i = 0; i < kSamples; ++i)
            out[i] = ZKALAW_alawfxn(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AlawPerSampleCall);

void BM_MulawTableDecodeInline(benchmark::State& state) {
    std::vector<uint8_t> in(kSamples);
    ZKMULAW_EncodeVector(samples().data(), in.data(), kSamples);
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        for (int64_t i = 0; i < kSamples; ++i)
            out[i] = mulaw_table[in[i]] * (4.0f / 32768.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MulawTableDecodeInline);

} // namespace

BENCHMARK_MAIN();
