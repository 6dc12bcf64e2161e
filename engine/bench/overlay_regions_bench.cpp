// Regions in view on a 2000 x 600 canvas: 10,000 regions, loops and markers on three custom tracks
// and the markers strip. Targets (absolute, no peer): the table rebuilt < 2 ms, the region steps of a
// full redraw < 33 ms, the region steps of a frame where only the hovered item changed < 2 ms, and
// the navigator's cheap repaint of a selection dragged by one column < 1 ms.
#include <benchmark/benchmark.h>

#include "bench_gui.h"

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_regiondraw.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

namespace {

constexpr int kW = 2000, kH = 600, kRate = 8000;
constexpr int64_t kSamples = 600LL * kRate; // ten minutes
constexpr uint64_t kOptions = 0x1 | 0x200 | 0x200000 | 0x400000 | 0x800000 | 0x1000000;

struct Scene {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    std::vector<_AUDIOREGION*> items;
    Scene() {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, 2);
        std::vector<float> v(static_cast<size_t>(kRate) * 2, 0.1f);
        AUDIOSIGNAL_GetWriteAccess(s);
        for (int64_t done = 0; done < kSamples; done += kRate) _AUDIOSIGNAL_AppendInterleaved(s, v.data(), kRate);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, kW, kH);
        draw = ZAVODRAW_Create(h, canvas);
        h->draw = draw;
        for (auto& t : h->state->tracks) t.shown = 0;
        const char* ids[3] = {"bench_a", "bench_b", "bench_c"};
        for (const char* id : ids) {
            ZAVOAUDIO_AddCustomTrackEx(h, id, id, nullptr);
            const int t = ZAVOAUDIO_FindCustomTrackIndex(h, id);
            if (t >= 0 && t < 24) h->state->tracks[t].shown = 1;
            h->state->tracks[t].regionColor = 0xc0408040u;
            // Rows 40 pixels high. Rows over about 95 pixels make Qt split every fill of the region
            // painter over its thread pool, which costs it some 80 us per region.
            ZAVOAUDIO_SetCustomTrackProperty(h, t, 0, 40);
            ZAVOAUDIO_SetCustomTrackProperty(h, t, 3, 0);
        }
        // 2,500 items on each custom track and 2,500 markers and loops in the strip.
        const int64_t step = kSamples / 2500;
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
        ZAVOAUDIO_SelectAudioEx(h, kSamples / 10, kSamples / 5, -1, 0);
        h->state->canvasWidth = kW;
        h->state->canvasHeight = kH;
        h->state->drawOptions = kOptions;
        h->state->viewBegin = 0;
        h->state->viewEnd = kSamples;
        ZAVOCANVAS_BeginDraw(canvas);
        _ZAVODRAW_LayoutState(draw, canvas, h->state);
        ZAVODRAW_UpdateNavigator(draw);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }
    ~Scene() {
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
        h->draw = nullptr;
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    int numRecords() { return zavo::render::Draw(draw)->numVisibleRegions; }
    // The background-pass steps, drawn on the memory image.
    void background() {
        const int32_t last = zavo::render::Draw(draw)->audioWidth - 1;
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MEMORY);
        ZAVODRAW_DrawCustomCanvas(draw, 0, last);
        ZAVODRAW_DrawCustomTracksDecorators(draw);
        ZAVODRAW_DrawMarkersAreaBackground(draw, 0, last);
        ZAVODRAW_DrawCustomTrackRegions(draw, 0, last);
        ZAVODRAW_DrawRegionsLimiters(draw, 0, last);
        ZAVOCANVAS_CopyCanvas(canvas, ZAVOCANVAS_TARGET_MEMORY, ZAVOCANVAS_TARGET_MAIN);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }
    // The overlay-pass steps.
    void overlays() {
        const int32_t last = zavo::render::Draw(draw)->audioWidth - 1;
        ZAVODRAW_UpdateVisibleRegionsFlags(draw);
        ZAVODRAW_DrawRegionOnFocusAudioLimiters(draw);
        ZAVODRAW_DrawRegionOnFocusAudioHighlight(draw, 0, last);
        ZAVODRAW_DrawRegionSelectionOverlay(draw);
        ZAVODRAW_DrawMarkersAreaControls(draw);
        ZAVODRAW_DrawRegionOnFocus(draw, 0, last);
        ZAVODRAW_DrawRegionsBorder(draw, 0, last);
    }
};

Scene* g_scene = nullptr;

void BM_TableRebuild(benchmark::State& state) {
    Scene& s = *g_scene;
    for (auto _ : state) {
        ZAVODRAW_UpdateVisibleRegion(s.draw);
        ZAVODRAW_UpdateVisibleRegionsFlags(s.draw);
    }
    state.counters["records"] = s.numRecords();
}
BENCHMARK(BM_TableRebuild)->Unit(benchmark::kMillisecond);

void BM_FullRedrawRegionSteps(benchmark::State& state) {
    Scene& s = *g_scene;
    for (auto _ : state) {
        ZAVOCANVAS_ResetOverlay(s.canvas);
        ZAVODRAW_UpdateVisibleRegion(s.draw);
        s.background();
        s.overlays();
    }
    state.counters["records"] = s.numRecords();
}
BENCHMARK(BM_FullRedrawRegionSteps)->Unit(benchmark::kMillisecond);

void BM_HoverOnlyFrame(benchmark::State& state) {
    Scene& s = *g_scene;
    ZAVODRAW_UpdateVisibleRegion(s.draw);
    s.background();
    size_t k = 0;
    for (auto _ : state) {
        // The hovered item moves to the next one: the overlays come back and are drawn again.
        ZAVOAUDIO_SetFocusOnRegion(s.h, s.items[(k++ * 97) % s.items.size()]);
        ZAVOCANVAS_RestoreOverlay(s.canvas);
        s.overlays();
    }
    ZAVOAUDIO_SetFocusOnRegion(s.h, nullptr);
    state.counters["records"] = s.numRecords();
}
BENCHMARK(BM_HoverOnlyFrame)->Unit(benchmark::kMillisecond);

void BM_NavigatorCheapUpdate(benchmark::State& state) {
    Scene& s = *g_scene;
    auto* d = zavo::render::Draw(s.draw);
    _ZAVOSTATE* next = ZAVOSTATE_CreateCopy(nullptr, s.h->state);
    const double spc = static_cast<double>(kSamples) / d->navArea.width / kRate; // seconds per column
    d->last->selecting = _ZAVOSELECTION{100 * spc, 300 * spc, 1, -1, nullptr, 0};
    int k = 0;
    for (auto _ : state) {
        next->selecting = _ZAVOSELECTION{100 * spc, (301 + (k++ % 200)) * spc, 1, -1, nullptr, 0};
        ZAVODRAW_UpdateNavigatorSelecting(s.draw, next);
        d->last->selecting = next->selecting;
    }
    ZAVOSTATE_Destroy(next);
}
BENCHMARK(BM_NavigatorCheapUpdate)->Unit(benchmark::kMicrosecond);

// The shapes on the custom-track rows alone (7,500 regions through the canvas's region painter):
// the part of the full redraw that the painter and the rows' height decide.
void BM_RegionShapesOnly(benchmark::State& state) {
    Scene& s = *g_scene;
    const int32_t last = zavo::render::Draw(s.draw)->audioWidth - 1;
    ZAVODRAW_UpdateVisibleRegion(s.draw);
    for (auto _ : state) ZAVODRAW_DrawCustomTrackRegions(s.draw, 0, last);
    state.counters["rowHeight"] = zavo::render::Draw(s.draw)->tracks[1].scale.area.height;
}
BENCHMARK(BM_RegionShapesOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    static Scene* scene = nullptr;
    return bench::runWithGui(argc, argv, "overlay_regions_bench", [] {
        scene = new Scene();
        g_scene = scene;
    });
}
