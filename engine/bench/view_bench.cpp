// The view of an hour of stereo audio, with peers in the same run:
// - SampleToPixel + PixelToSample over 10^7 samples against a plain loop of the same arithmetic
//   (target at most 1.5x);
// - ZoomEx2 with two handlers and the change notice (target under 2 us);
// - 1,000 wheel steps of ZoomByFactorEx2 (target under 5 ms, one zoom-back entry);
// - the view text of 10,000 selections: write (target under 10 ms), read (target under 50 ms).
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "document/document_internal.h"
#include "document/view_internal.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 3600LL * kRate;
constexpr int64_t kMapped = 10000000;

_ZAVOAUDIO* g_doc = nullptr;

_ZAVOAUDIO* doc() {
    if (g_doc) return g_doc;
    _AUDIOSIGNAL* s = bench::silentSignal(kRate, 2, kFrames);
    g_doc = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    ZAVOAUDIO_SetDrawProperty(g_doc, 0, 2000);
    return g_doc;
}

void BM_MapSamplesAndPixels(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    ZAVOAUDIO_ZoomEx2(h, 0, kFrames, 2, 14);
    for (auto _ : st) {
        int64_t sum = 0;
        for (int64_t s = 0; s < kMapped; ++s) {
            const int32_t x = ZAVOAUDIO_SampleToPixel(h, 0, s * 7);
            sum += ZAVOAUDIO_PixelToSample(h, 0, x);
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kMapped);
}

// The same arithmetic on a grid held in a local: the same rounding and the same saturation of
// both conversions, and the clamp past the mapped range.
void BM_MapSamplesAndPixelsPeer(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    const int64_t vb = 0, ve = kFrames, clamp = kFrames;
    const int32_t w = ZAVOAUDIO_GetCanvasWidth(h);
    for (auto _ : st) {
        int64_t sum = 0;
        ZavoMapGrid g;
        g.rangeBegin = vb;
        g.rangeEnd = ve;
        g.width = w;
        g.spp = static_cast<double>(ve - vb) / (w - 1);
        g.origin = std::trunc(static_cast<double>(vb) / g.spp) * g.spp;
        g.half = g.spp < 1 ? std::trunc(0.5 / g.spp) : 0.0;
        benchmark::DoNotOptimize(g);
        for (int64_t s = 0; s < kMapped; ++s) {
            const int32_t x = zavo::GridPixel(g, s * 7);
            const double back = zavo::GridSample(g, x);
            sum += back < static_cast<double>(clamp) ? zavo::TruncI64(back) : clamp;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kMapped);
}

int handlerA(_EVENT_NOTIFICATION*, void*) { return 1; }
int handlerB(_EVENT_NOTIFICATION*, void*) { return 1; }

void BM_ZoomEx2TwoHandlers(benchmark::State& st) {
    const int notify = static_cast<int>(st.range(0));
    _ZAVOAUDIO* h = doc();
    ZAVOAUDIO_AddEventHandler(h, handlerA, nullptr);
    ZAVOAUDIO_AddEventHandler(h, handlerB, nullptr);
    int64_t i = 0;
    for (auto _ : st) {
        const int64_t b = (i++ % 1000) * 1000;
        benchmark::DoNotOptimize(ZAVOAUDIO_ZoomEx2(h, b, b + 441000, 2, notify));
    }
    ZAVOAUDIO_DelEventHandler(h, handlerA, nullptr);
    ZAVOAUDIO_DelEventHandler(h, handlerB, nullptr);
}

void BM_WheelSteps(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    int64_t entries = 0;
    for (auto _ : st) {
        st.PauseTiming();
        ZAVOAUDIO_ZoomEx2(h, 0, kFrames, 2, 14);
        while (ZAVOAUDIO_HasZoomBack(h)) ZAVOAUDIO_ClearZoomBack(h);
        h->state->zoomBackTime = 0;
        st.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            const double factor = i < 500 ? 0.02 : -0.02;
            ZAVOAUDIO_ZoomByFactorEx2(h, kFrames / 3, h->state->viewBegin, h->state->viewEnd, 0, factor);
        }
        entries = h->state->zoomBackTop + 1;
    }
    st.counters["zoomback_entries"] = static_cast<double>(entries);
}

void fillSelections(_ZAVOAUDIO* h) {
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    for (int i = 0; i < 10000; ++i) ZAVOAUDIO_AddSelectionEx(h, int64_t{i} * 10000, int64_t{i} * 10000 + 500, -1, 0);
}

void BM_ViewTextWrite(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    fillSelections(h);
    size_t size = 0;
    for (auto _ : st) {
        const char* t = ZAVOAUDIO_GetViewPropertiesEx(h, 2 | 4 | 8, nullptr, 0);
        size = std::strlen(t);
        benchmark::DoNotOptimize(t);
    }
    st.counters["bytes"] = static_cast<double>(size);
}

void BM_ViewTextRead(benchmark::State& st) {
    _ZAVOAUDIO* h = doc();
    fillSelections(h);
    const std::string text = ZAVOAUDIO_GetViewPropertiesEx(h, 2 | 4 | 8, nullptr, 0);
    int count = 0;
    for (auto _ : st) {
        ZAVOAUDIO_SetViewProperties(h, text.c_str());
        count = ZAVOAUDIO_CountSelections(h);
    }
    st.counters["selections"] = count;
}

} // namespace

BENCHMARK(BM_MapSamplesAndPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSamplesAndPixelsPeer)->Unit(benchmark::kMillisecond);
// 15: with the change notice (the target); 14: without it, for the split of the cost.
BENCHMARK(BM_ZoomEx2TwoHandlers)->Arg(15)->Arg(14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewTextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewTextRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
