// The draw configuration beside its peers (same run):
// - ZAVOCONFIG_ResetConfiguration: < 30 ms, and <= 1.3x the same count of plain settings calls
//   (BM_PlainSettingsCalls makes as many registrations as the reset, measured through the store's
//   stamp, and as many reads as its profile copies make);
// - ZAVOCONFIG_GetDrawConfig with equal counters: < 20 ns; after a load (the whole record copied):
//   <= 1.2x a memcpy of the record (BM_MemcpyDrawConfig).
#include "zavo/zavo_config.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zavokit/zk_settings.h"

namespace {

const char* const kProfiles[] = {"classic",      "aqua",        "light",        "dark_aqua",
                                 "dark_classic", "dark_mojave", "dark_fusion",  "light_fusion",
                                 "light_mojave", "debug",       "blackandwhite"};

// Registrations one reset makes (the store's stamp grows by one with each).
uint64_t registrationsPerReset() {
    ZAVOCONFIG_ResetConfiguration();
    const uint64_t before = ZKSETTINGS_GetTimeStampEx(nullptr);
    ZAVOCONFIG_ResetConfiguration();
    return ZKSETTINGS_GetTimeStampEx(nullptr) - before;
}

void BM_ResetConfiguration(benchmark::State& state) {
    ZAVOCONFIG_ResetConfiguration();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAVOCONFIG_ResetConfiguration());
    state.counters["registrations"] = static_cast<double>(registrationsPerReset());
}
BENCHMARK(BM_ResetConfiguration)->Unit(benchmark::kMillisecond);

// The peer: the same number of registrations of profile-like keys, and the reads of ten profile
// copies (each base read for 260 colours and 21 options) plus the fallback and derived-key checks.
void BM_PlainSettingsCalls(benchmark::State& state) {
    const uint64_t registrations = registrationsPerReset();
    const size_t reads = 10 * 281 + 11 * 13;
    std::vector<std::string> keys;
    for (uint64_t i = 0; i < registrations; ++i) {
        char k[96];
        std::snprintf(k, sizeof k, "%s.color.bench_plain_key_%03u", kProfiles[i % 11],
                      static_cast<unsigned>(i / 11));
        keys.push_back(k);
    }
    for (auto _ : state) {
        for (const std::string& k : keys)
            ZKSETTINGS_SetDefaultEx(nullptr, "app.zavoaudio.interface.%s=%s", k.c_str(),
                                    "rgba(12,34,56,255)");
        for (size_t i = 0; i < reads; ++i)
            benchmark::DoNotOptimize(ZKSETTINGS_GetStringEx(
                nullptr, "app.zavoaudio.interface.%s=[rgba(0,0,0,0)]", keys[i % keys.size()].c_str()));
    }
    state.counters["registrations"] = static_cast<double>(registrations);
}
BENCHMARK(BM_PlainSettingsCalls)->Unit(benchmark::kMillisecond);

void BM_GetDrawConfigCurrent(benchmark::State& state) {
    auto copy = std::make_unique<_ZAVODRAWCONFIG>();
    ZAVOCONFIG_InitDrawConfig(copy.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOCONFIG_GetDrawConfig(copy.get()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GetDrawConfigCurrent);

void BM_GetDrawConfigAfterLoad(benchmark::State& state) {
    auto copy = std::make_unique<_ZAVODRAWCONFIG>();
    _ZAVODRAWCONFIG* current = ZAVOCONFIG_GetCurrentDrawConfig();
    const uint64_t saved = current->generation;
    for (auto _ : state) {
        ++current->generation; // what a load leaves behind
        benchmark::DoNotOptimize(ZAVOCONFIG_GetDrawConfig(copy.get()));
        benchmark::ClobberMemory();
    }
    current->generation = saved;
    state.counters["bytes"] = sizeof(_ZAVODRAWCONFIG);
}
BENCHMARK(BM_GetDrawConfigAfterLoad);

void BM_MemcpyDrawConfig(benchmark::State& state) {
    auto copy = std::make_unique<_ZAVODRAWCONFIG>();
    _ZAVODRAWCONFIG* current = ZAVOCONFIG_GetCurrentDrawConfig();
    for (auto _ : state) {
        benchmark::DoNotOptimize(current);
        std::memcpy(static_cast<void*>(copy.get()), current, sizeof(_ZAVODRAWCONFIG));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = sizeof(_ZAVODRAWCONFIG);
}
BENCHMARK(BM_MemcpyDrawConfig);

} // namespace

BENCHMARK_MAIN();
