// On-wave tools on a 20 minute 44.1 kHz document: a fade in over 10 minutes applied through the
// document (target <= 1.1x the peer: the signal library duplicating the signal and fading the same
// range), the undo of that apply (target < 5 ms), and the tool record's getters and setters
// (target < 100 ns a call; peer: the document's own time-to-frame conversion), and the control
// layout of a 32-channel document (target < 50 us; peer: the draw areas' own layout).
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

#include "bench_gui.h"
#include "bench_support.h"
#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t{20} * 60 * kRate;
constexpr int64_t kFadeBegin = int64_t{5} * 60 * kRate;
constexpr int64_t kFadeEnd = int64_t{15} * 60 * kRate;
_ZAVOAUDIO* g_doc = nullptr;

using bench::now;

_ZAVOAUDIO* doc() {
    if (!g_doc) g_doc = bench::noiseDocument(kRate, kFrames);
    return g_doc;
}

// Opens the fade in over [5 min, 15 min).
bool openFade(_ZAVOAUDIO* h) {
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    ZAVOAUDIO_AddSelectionEx(h, kFadeBegin, kFadeEnd, -1, 0);
    return ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade In") != 0;
}

void BM_ApplyFadeIn10Min(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    for (auto _ : state) {
        if (!openFade(h)) {
            state.SkipWithError("the tool cannot be opened");
            break;
        }
        const double t0 = now();
        const int ok = ZAVOAUDIO_ApplyVisualTools(h, 0);
        state.SetIterationTime(now() - t0);
        if (!ok) {
            state.SkipWithError("apply failed");
            break;
        }
        ZAVOAUDIO_UndoEx(h, true); // back to the open tool
        ZAVOAUDIO_UndoEx(h, true); // and to no tool
    }
}

void BM_PeerDuplicateFadeIn10Min(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignalReference(h);
    for (auto _ : state) {
        const double t0 = now();
        _AUDIOSIGNAL* dup = AUDIOSIGNAL_DuplicateEx(s, 0);
        const int ok = dup && AUDIOSIGNAL_FadeInEx(dup, 0, kFadeBegin, kFadeEnd - kFadeBegin, nullptr);
        state.SetIterationTime(now() - t0);
        if (dup) AUDIOSIGNAL_Destroy(dup);
        if (!ok) {
            state.SkipWithError("peer failed");
            break;
        }
    }
    AUDIOSIGNAL_Destroy(s);
}

void BM_UndoApply(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    for (auto _ : state) {
        if (!openFade(h) || !ZAVOAUDIO_ApplyVisualTools(h, 0)) {
            state.SkipWithError("apply failed");
            break;
        }
        const double t0 = now();
        const int ok = ZAVOAUDIO_UndoEx(h, true);
        state.SetIterationTime(now() - t0);
        ZAVOAUDIO_UndoEx(h, true);
        if (!ok) {
            state.SkipWithError("undo failed");
            break;
        }
    }
}

// A ducking over [5 min, 6 min) with 10 s fades.
_ZAVOVISUALTOOLS ducking(_ZAVOAUDIO* h) {
    _ZAVOVISUALTOOLS r{};
    ZAVOVISUALTOOLS_Clear(&r);
    ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, 1, 1, false, 300.0, 60.0, 0.5, 10.0, 10.0);
    return r;
}

void BM_PeerTimeToFrame(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    double t = 300.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOAUDIO_TimeToSample(h, t));
        t += 1e-6;
    }
}

void BM_GetFadeInStartFrame(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    const _ZAVOVISUALTOOLS r = ducking(h);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOVISUALTOOLS_GetFadeInStartSample(h, &r));
        benchmark::ClobberMemory();
    }
}

void BM_GetLeftBoundary(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    const _ZAVOVISUALTOOLS r = ducking(h);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOVISUALTOOLS_GetLeftBoundary(&r));
        benchmark::ClobberMemory();
    }
}

void BM_SetLeftBoundary(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    _ZAVOVISUALTOOLS r = ducking(h);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOVISUALTOOLS_SetLeftBoundary(h, &r, (i++ & 1) ? 290.0 : 310.0));
    }
}

void BM_SetFadeOutDuration(benchmark::State& state) {
    _ZAVOAUDIO* h = doc();
    _ZAVOVISUALTOOLS r = ducking(h);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOVISUALTOOLS_SetFadeOutDuration(h, &r, (i++ & 1) ? 5.0 : 20.0));
    }
}

// A 10 s document of 32 channels laid out at 1920 x 1080 (waveform and spectrogram rows) with a
// tool of kind k open.
struct Layout32 {
    _ZAVOAUDIO* h = nullptr;
    void* draw = nullptr;
    explicit Layout32(int kind) {
        h = ZAVOAUDIO_NewFromSignalEx(bench::silentSignal(48000, 32, 480000), false, ZAVOAUDIO_NEW_QUIET);
        draw = ZAVODRAW_Create(h, nullptr);
        _ZAVOVISUALTOOLS r{};
        ZAVOVISUALTOOLS_Clear(&r);
        if (kind == 1) ZAVOVISUALTOOLS_InitializeCrossfadeParameters(h, &r, 1, 1, false, 5.0, -1.0);
        else ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, 1, 1, false, 3.0, 4.0, 0.5, 1.0, 1.0);
        if (kind == 6) ZAVOVISUALTOOLS_InitializeVisualPasteParameters(h, &r, 1, 1, false, 0.5, 2.0, 1.0, 0.3, 0.3);
        h->state->vtParams = r;
        h->state->visualToolKind = kind;
        h->state->canvasWidth = 1920;
        h->state->canvasHeight = 1080;
        h->state->drawOptions = 0x3;
    }
    ~Layout32() {
        ZAVODRAW_Destroy(draw);
        ZAVOAUDIO_Close(h);
    }
    bool laidOut() { return _ZAVODRAW_LayoutState(draw, nullptr, h->state) != 0; }
    // Display channels whose tool body was laid out.
    double withBody() {
        const auto* d = zavo::render::Draw(draw);
        int n = 0;
        for (int i = 0; i < d->numDisplay; ++i) n += d->channels[i].toolAreas[1].width > 0;
        return n;
    }
};

void BM_PeerDrawAreaLayout32(benchmark::State& state) {
    Layout32 f(1);
    for (auto _ : state) {
        if (!f.laidOut()) {
            state.SkipWithError("layout failed");
            break;
        }
    }
}

void BM_CrossfadeControls32(benchmark::State& state) {
    Layout32 f(1);
    if (!f.laidOut()) state.SkipWithError("layout failed");
    for (auto _ : state) {
        ZAVODRAW_ClearVisualToolsAreas(f.draw);
        benchmark::DoNotOptimize(ZAVODRAW_UpdateCrossfadeControls(f.draw));
    }
    state.counters["channels"] = f.withBody();
}

void BM_PasteControls32(benchmark::State& state) {
    Layout32 f(6);
    if (!f.laidOut()) state.SkipWithError("layout failed");
    for (auto _ : state) {
        ZAVODRAW_ClearVisualToolsAreas(f.draw);
        benchmark::DoNotOptimize(ZAVODRAW_UpdateAudioDuckingControls(f.draw));
        benchmark::DoNotOptimize(ZAVODRAW_UpdateVisualPasteControls(f.draw));
    }
    state.counters["channels"] = f.withBody();
}

} // namespace

BENCHMARK(BM_PeerDrawAreaLayout32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossfadeControls32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteControls32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerTimeToFrame);
BENCHMARK(BM_GetFadeInStartFrame);
BENCHMARK(BM_GetLeftBoundary);
BENCHMARK(BM_SetLeftBoundary);
BENCHMARK(BM_SetFadeOutDuration);
BENCHMARK(BM_PeerDuplicateFadeIn10Min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ApplyFadeIn10Min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UndoApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) { return bench::runWithGui(argc, argv, "vtools_bench"); }
