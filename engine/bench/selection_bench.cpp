// Selections, time texts and value utilities, with their peers in the same run:
// - 10,000 disjoint selections added in random order (target under 50 ms) and clearing them (under 1 ms);
// - a position text of each scale kind against snprintf of the same fields (target at most 2x);
// - reading "1:02:03.5" against sscanf of the same fields (target at most 2x);
// - 10^7 hit tests and scale-area conversions (no peer; target under 50 ms).
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "document/document_internal.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSelections = 10000;
constexpr int64_t kFrames = 3600LL * kRate; // an hour, so every field of the time text is used

_ZAVOAUDIO* g_doc = nullptr;
std::vector<int64_t> g_positions;

_ZAVOAUDIO* doc() {
    if (g_doc) return g_doc;
    _AUDIOSIGNAL* s = bench::silentSignal(kRate, 1, kFrames);
    g_doc = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    std::mt19937_64 rng(11);
    g_positions.resize(4096);
    for (auto& p : g_positions) p = static_cast<int64_t>(rng() % kFrames);
    return g_doc;
}

std::vector<int> shuffledOrder() {
    std::vector<int> order(kSelections);
    for (int i = 0; i < kSelections; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    return order;
}

void fill(_ZAVOAUDIO* h, const std::vector<int>& order) {
    for (int i : order) ZAVOAUDIO_AddSelectionEx(h, int64_t{i} * 1000, int64_t{i} * 1000 + 500, -1, 0);
}

void BM_AddDisjointSelections(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    const std::vector<int> order = shuffledOrder();
    for (auto _ : st) {
        ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
        const auto t0 = std::chrono::steady_clock::now();
        fill(h, order);
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (ZAVOAUDIO_CountSelections(h) != kSelections) st.SkipWithError("the selections did not stay apart");
}

void BM_ClearSelections(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    const std::vector<int> order = shuffledOrder();
    for (auto _ : st) {
        fill(h, order);
        const auto t0 = std::chrono::steady_clock::now();
        ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

// The engine's position text of a kind; the scale kind is set on the state record directly
// (its setter belongs to the view settings).
void BM_PositionText(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    h->state->hScaleKind = static_cast<int>(st.range(0));
    h->state->smpteFps = 25;
    h->state->beats.bpm = 120;
    char buf[64];
    size_t i = 0;
    for (auto _ : st) {
        ZAVOAUDIO_SampleToTimeStringEx(h, g_positions[i++ & 4095], buf, sizeof buf, true);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_SnprintfPeer(benchmark::State& st) {
    const int kind = static_cast<int>(st.range(0));
    char buf[64];
    size_t i = 0;
    for (auto _ : st) {
        const long long v = g_positions[i++ & 4095];
        switch (kind) {
        case 1: std::snprintf(buf, sizeof buf, "%lld", v); break;
        case 2: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", int(v % 7), int(v % 60), int(v % 59), int(v % 999)); break;
        case 4: std::snprintf(buf, sizeof buf, "%lld/%04lld", v / 441, v % 441); break;
        case 8: std::snprintf(buf, sizeof buf, "%lld.%03lld", v / 44100, v % 1000); break;
        case 16: std::snprintf(buf, sizeof buf, "%lld.%d.%d", v / 88200, int(v % 4) + 1, int(v % 3) + 1); break;
        default: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%c%02d", int(v % 7), int(v % 60), int(v % 59), ':', int(v % 25)); break;
        }
        benchmark::DoNotOptimize(buf);
    }
}

void BM_ParseTimeText(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    for (auto _ : st) {
        int64_t v = 0;
        ZAVOAUDIO_ConvertTimeStringToSample(h, "1:02:03.5", &v, 2);
        benchmark::DoNotOptimize(v);
    }
}

void BM_ParseTimeTextUtil(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(ZAVOUTIL_TimeStringToSample("1:02:03.5", kRate));
}

void BM_SscanfPeer(benchmark::State& st) {
    for (auto _ : st) {
        int hh = 0, mm = 0;
        double ss = 0;
        std::sscanf("1:02:03.5", "%d:%d:%lf", &hh, &mm, &ss);
        benchmark::DoNotOptimize(hh + mm + ss);
    }
}

void BM_HitTestsAndConversions(benchmark::State& st) {
    _ZAVORECT r = ZAVOUTIL_DefineRect(10, 10, 1000, 300);
    _ZAVOSCALEAREA a{};
    a.area = r;
    a.zeroRow = 160;
    a.originColumn = 10;
    a.valueSpan = 2.0;
    a.xSpan = 48000.0;
    for (auto _ : st) {
        int64_t acc = 0;
        for (int i = 0; i < 10000000; ++i) {
            // 10^7 calls in all: hit tests and conversions in turn.
            if (i & 1) acc += ZAVOUTIL_IsInsideRect(&r, i & 1023, (i >> 10) & 511);
            else acc += ZAVOUTIL_ConvertRealXtoDisplayX(&a, static_cast<double>(i & 65535));
        }
        benchmark::DoNotOptimize(acc);
    }
}

BENCHMARK(BM_AddDisjointSelections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClearSelections)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_PositionText)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_SnprintfPeer)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_ParseTimeText);
BENCHMARK(BM_ParseTimeTextUtil);
BENCHMARK(BM_SscanfPeer);
BENCHMARK(BM_HitTestsAndConversions)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_doc) ZAVOAUDIO_Close(g_doc);
    benchmark::Shutdown();
    return 0;
}
