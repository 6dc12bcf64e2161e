// The regions JSON file with 100,000 regions on three linked tracks: writing a signal's regions
// and reading them into a fresh signal. Peer: parsing and printing the same text with
// nlohmann-json alone, the floor under both directions.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/object/signal_internal.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"

namespace {

constexpr int kGroups = 33334; // a sentence, a word and a phone each: 100,002 regions
constexpr int kRate = 1000;

struct SignalDeleter {
    void operator()(_AUDIOSIGNAL* s) const { AUDIOSIGNAL_Destroy(s); }
};
using SignalPtr = std::unique_ptr<_AUDIOSIGNAL, SignalDeleter>;

SignalPtr emptySignal() {
    _audio_format f;
    AUDIO_FormatEx(&f, kRate, 1, 16);
    SignalPtr s(AUDIOSIGNAL_NewEx(f));
    s->numFrames = static_cast<int64_t>(kGroups) * 4 * kRate;
    return s;
}

std::string filePath() {
    return (std::filesystem::temp_directory_path() / "zavo-regionjson-bench.json").string();
}

// nested: each word under its sentence and each phone under its word; otherwise all top-level.
// whole: one more region over the whole signal on the main track.
SignalPtr filledSignal(bool nested = true, bool whole = false) {
    SignalPtr s = emptySignal();
    if (whole) AUDIOSIGNAL_AddRegion(s.get(), "take", nullptr, 0, AUDIOSIGNAL_Length(s.get()));
    const char* ids[] = {"sentences", "words", "phones"};
    for (int i = 0; i < 3; ++i)
        AUDIOSIGNAL_AddRegionTrackEx(s.get(), ids[i], ids[i], 0, 0);
    for (int i = 2; i <= 3; ++i)
        AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), i),
                                    AUDIOSIGNAL_GetRegionTrack(s.get(), i - 1));
    for (int g = 0; g < kGroups; ++g) {
        const double b = g * 4.0;
        for (int t = 1; t <= 3; ++t) {
            _AUDIOREGION* r = AUDIOREGION_CreateEx2("label", "some comment text", nullptr, 0, 3.0);
            AUDIOREGION_SetBegin(r, b);
            AUDIOREGION_SetTrackIndex(r, t);
            const bool child = nested && t > 1;
            if (child) AUDIOREGION_SetHasParent(r, true);
            if (!AUDIOSIGNAL_InsertRegionEx(s.get(), r, t, child ? t - 1 : -1, false, b))
                AUDIOREGION_Dispose(&r);
        }
    }
    return s;
}

void BM_WriteRegionsJson(benchmark::State& state) {
    SignalPtr s = filledSignal();
    const std::string path = filePath();
    for (auto _ : state) {
        if (AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), "JSON",
                                     AUDIOREGION_WRITE_EXPORT) != 1)
            state.SkipWithError("write failed");
    }
    state.counters["regions"] = AUDIOSIGNAL_CountRegionsEx(s.get(), nullptr, 0, INT32_MAX, false);
}

// Argument 0: all top-level; 1: nested regions; 2: nested, and one region over the whole signal.
void BM_ReadRegionsJson(benchmark::State& state) {
    const std::string path = filePath();
    {
        SignalPtr s = filledSignal(state.range(0) != 0, state.range(0) == 2);
        AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), "JSON",
                                 AUDIOREGION_WRITE_EXPORT);
    }
    int64_t regions = 0;
    double heldBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SignalPtr s = emptySignal();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        if (AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "JSON", 0) != 1)
            state.SkipWithError("read failed");
        state.PauseTiming();
        heldBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
        regions = AUDIOSIGNAL_CountRegionsEx(s.get(), nullptr, 0, INT32_MAX, false);
        s.reset();
        state.ResumeTiming();
    }
    state.counters["regions"] = static_cast<double>(regions);
    // Heap still held by the signal's regions after the read, per region.
    state.counters["bytes_per_region"] = regions > 0 ? heldBytes / static_cast<double>(regions) : 0;
}

void BM_PeerParseAndPrint(benchmark::State& state) {
    const std::string path = filePath();
    {
        SignalPtr s = filledSignal();
        AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), "JSON",
                                 AUDIOREGION_WRITE_EXPORT);
    }
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    const std::string json = text.str();
    for (auto _ : state) {
        auto doc = nlohmann::ordered_json::parse(json);
        std::string out = doc.dump(2);
        benchmark::DoNotOptimize(out);
    }
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_WriteRegionsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRegionsJson)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerParseAndPrint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
