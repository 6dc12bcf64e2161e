// Whole frames through the document's update on one hour of stereo 48 kHz and a 2000 x 600
// offscreen canvas, each ending with the paint onto a window-sized QImage:
// - waveform and spectrogram after scrolling by 1, 10 and 200 columns (target < 16 ms);
// - a colour-scheme, normalise or gain-preview change (< 10 ms, no FFT);
// - 10,000 regions, loops and markers on three custom tracks and the markers strip: a full redraw
//   (< 33 ms) and a hover-only frame (< 2 ms);
// - 100 committed selections with their handles: a frame after one of them moves and a frame of
//   the overlays only (< 2 ms each).
// No peer: the targets are absolute.
#include <benchmark/benchmark.h>

#include "bench_gui.h"
#include "bench_support.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"

namespace {

constexpr int kW = 2000, kH = 600, kRate = 48000;
constexpr int64_t kFrames = 3600LL * kRate;
constexpr int64_t kSpc = 512; // samples per column of the zoomed views

// One hour of stereo over a few shared blocks, as a long recording's block lists look.
_AUDIOSIGNAL* hourSignal() {
    return bench::sharedBlocksSignal(kRate, kFrames, 0);
}

struct Scene {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    QImage window{kW, kH, QImage::Format_ARGB32_Premultiplied};
    explicit Scene(uint64_t options, int64_t begin = 0, int64_t end = kFrames) {
        h = ZAVOAUDIO_NewFromSignalEx(hourSignal(), false, ZAVOAUDIO_NEW_QUIET);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, kW, kH);
        draw = ZAVODRAW_Create(h, canvas);
        ZAVODRAW_UpdateConfig(draw);
        h->draw = draw;
        _ZAVOSTATE* s = h->state;
        s->canvasWidth = kW;
        s->canvasHeight = kH;
        s->drawOptions = options;
        s->viewBegin = begin;
        s->viewEnd = end;
        s->verticalMin = -1;
        s->verticalMax = 1;
    }
    ~Scene() {
        h->draw = nullptr;
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    _ZAVOSTATE* st() { return h->state; }
    uint32_t lastMask = 0; // the change mask of the latest frame, before pending bits
    int frame(uint32_t pending = 0) {
        lastMask = ZAVOSTATE_EvalChanges(h, st(), zavo::render::Draw(draw)->last);
        st()->pendingMask = pending;
        ZAVOCANVAS_BeginDraw(canvas);
        const int r = ZAVODRAW_UpdateDraw(draw, canvas, st());
        ZAVOCANVAS_EndDraw(canvas);
        // Drawn: the pending changes and the full-redraw mark are cleared, as the document's draw does.
        ZAVOSTATE_ResetVisualChanges(h);
        QPainter p(&window);
        ZAVODRAW_PaintEx(draw, &p, 0, 0, kW, kH, false);
        return r;
    }
};

// Waveform and spectrogram of the two channels, scales and margins.
constexpr uint64_t kForms = 0x1 | 0x2;

void BM_ScrollFrame(benchmark::State& state) {
    const int64_t by = state.range(0) * kSpc;
    const int64_t begin = 600LL * kRate / kSpc * kSpc;
    Scene sc(kForms, begin, begin + kW * kSpc);
    int failed = !sc.frame(ZAVOSTATE_FULL_CHANGE_MASK);
    int64_t dir = 1;
    for (auto _ : state) {
        // Back and forth over an hour of audio: every frame uncovers by columns.
        if (sc.st()->viewEnd + by > kFrames || sc.st()->viewBegin - by < 0) dir = -dir;
        sc.st()->viewBegin += dir * by;
        sc.st()->viewEnd += dir * by;
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_ScrollFrame)->Arg(1)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

// A change of the spectrogram's look (0 colour scheme, 1 normalise, 2 gain preview).
void BM_LookChangeFrame(benchmark::State& state) {
    const int64_t begin = 600LL * kRate / kSpc * kSpc;
    Scene sc(kForms, begin, begin + kW * kSpc);
    int failed = !sc.frame(ZAVOSTATE_FULL_CHANGE_MASK);
    int k = 0;
    for (auto _ : state) {
        auto& sp = sc.st()->spectrogram;
        switch (state.range(0)) {
        case 0: sp.colorScheme = 1 + (k++ & 1); break;
        case 1: sp.normalize = (k++ & 1); break;
        default: sc.st()->gainChange = (k++ & 1) ? 0.5f : 1.0f; break;
        }
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
    state.counters["mask"] = sc.lastMask & 0x7FFFFFFF; // low bits; the top bit asks for a full redraw
    state.counters["full"] = sc.lastMask >> 31;
}
BENCHMARK(BM_LookChangeFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Custom tracks, markers strip and navigator above with 10,000 items in view.
struct RegionScene : Scene {
    std::vector<_AUDIOREGION*> items;
    RegionScene() : Scene(0x1 | 0x200 | 0x200000 | 0x400000 | 0x800000 | 0x1000000) {
        for (auto& t : st()->tracks) t.shown = 0;
        const char* ids[3] = {"frame_a", "frame_b", "frame_c"};
        for (const char* id : ids) {
            ZAVOAUDIO_AddCustomTrackEx(h, id, id, nullptr);
            const int t = ZAVOAUDIO_FindCustomTrackIndex(h, id);
            if (t < 0 || t >= 24) continue;
            st()->tracks[t].shown = 1;
            st()->tracks[t].regionColor = 0xc0408040u;
            ZAVOAUDIO_SetCustomTrackProperty(h, t, 0, 40);
            ZAVOAUDIO_SetCustomTrackProperty(h, t, 3, 0);
        }
        // 2,500 items on each custom track and 2,500 markers and loops in the strip.
        const int64_t step = kFrames / 2500;
        for (int i = 0; i < 2500; ++i) {
            const int64_t b = i * step;
            const std::string label = "item " + std::to_string(i);
            for (const char* id : ids)
                items.push_back(ZAVOAUDIO_CreateRegionEx2(h, id, b, b + step / 2, label.c_str(), nullptr, nullptr,
                                                          ZAVOREGION_CREATE_NOUNDO, nullptr));
            if (i % 2) items.push_back(ZAVOAUDIO_AddMarkerToSample(h, b + step / 3, label.c_str()));
            else items.push_back(ZAVOAUDIO_CreateLoopEx(h, b, b + step / 4, label.c_str(), ZAVOREGION_CREATE_NOUNDO, nullptr));
        }
        for (int i = 0; i < 200; ++i) ZAVOAUDIO_SelectRegionEx(h, items[static_cast<size_t>(i) * 37], false);
    }
    int records() { return zavo::render::Draw(draw)->numVisibleRegions; }
};

void BM_RegionsFullRedraw(benchmark::State& state) {
    RegionScene sc;
    int failed = 0;
    for (auto _ : state) failed += !sc.frame(ZAVOSTATE_FULL_CHANGE_MASK);
    state.counters["failed"] = failed;
    state.counters["records"] = sc.records();
}
BENCHMARK(BM_RegionsFullRedraw)->Unit(benchmark::kMillisecond);

void BM_RegionsHoverFrame(benchmark::State& state) {
    RegionScene sc;
    int failed = !sc.frame(ZAVOSTATE_FULL_CHANGE_MASK);
    size_t k = 0;
    for (auto _ : state) {
        // The pointer moves onto another item.
        ZAVOAUDIO_SetFocusOnRegion(sc.h, sc.items[(k++ * 97) % sc.items.size()]);
        failed += !sc.frame();
    }
    state.counters["mask"] = sc.lastMask & 0x7FFFFFFF; // low bits; the top bit asks for a full redraw
    state.counters["full"] = sc.lastMask >> 31;
    ZAVOAUDIO_SetFocusOnRegion(sc.h, nullptr);
    state.counters["failed"] = failed;
    state.counters["records"] = sc.records();
}
BENCHMARK(BM_RegionsHoverFrame)->Unit(benchmark::kMillisecond);

// 100 committed selections over the view (0: one of them moves by a column, 1: the pointer moves).
void BM_HundredSelectionsFrame(benchmark::State& state) {
    Scene sc(0x1);
    const double spc = static_cast<double>(kFrames) / kRate / kW; // seconds per column
    for (int i = 0; i < 100; ++i)
        sc.st()->selections.push_back({(20 * i + 2.5) * spc, (20 * i + 12.5) * spc, 0, -1, nullptr, 0});
    int failed = !sc.frame(ZAVOSTATE_FULL_CHANGE_MASK);
    int k = 0;
    for (auto _ : state) {
        if (state.range(0) == 0)
            sc.st()->selections[50].end = (1012.5 + (k++ & 1)) * spc;
        else
            sc.st()->trackX = 100 + (k++ & 15);
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
    state.counters["mask"] = sc.lastMask & 0x7FFFFFFF; // low bits; the top bit asks for a full redraw
    state.counters["full"] = sc.lastMask >> 31;
}
BENCHMARK(BM_HundredSelectionsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "frame_bench", [] { ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f); });
}
