// Selection overlays over an hour of stereo on a 2000 x 600 canvas (no peer; absolute targets):
// - dragging the selecting range by one column: exactly one column repainted, under 1 ms;
// - 100 committed selections with their handles and the border line: under 2 ms per frame;
// - beside it, one canvas fill of a single selection band (a row's height, 11 columns), the cost
//   every painted selection pays at least three times per row.
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "zavo/zavo_overlays.h"
#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"

#include "bench_gui.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 3600LL * kRate;
constexpr int kWidth = 2000, kHeight = 600;

struct Scene {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
    int64_t inside(int col) {
        return static_cast<int64_t>(ZAVODRAW_ConvertDisplayXtoRealX(draw, col)) +
               static_cast<int64_t>(_ZAVODRAW_MainTimeBase(draw)->step / 2);
    }
    _ZAVOSELECTION node(int c0, int c1) {
        return _ZAVOSELECTION{static_cast<double>(inside(c0)) / kRate, static_cast<double>(inside(c1)) / kRate, 0, -1,
                              nullptr, 0};
    }
    void fill(int target, uint32_t color) {
        ZAVOCANVAS_SelectTarget(canvas, target);
        ZAVOCANVAS_SelectColor(canvas, color);
        ZAVOCANVAS_FillRect(canvas, 0, 0, 0, kWidth, kHeight);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }
    QImage image() {
        ZAVOCANVAS_EndDraw(canvas);
        QImage out(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            ZAVOCANVAS_Paint(canvas, &p, 0, 0, kWidth, kHeight);
        }
        begin();
        return out;
    }
    void begin() {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MEMORY);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }
};

Scene* g_scene = nullptr;

Scene& scene() {
    if (g_scene) return *g_scene;
    g_scene = new Scene;
    Scene& s = *g_scene;
    _AUDIOSIGNAL* sig = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, 2);
    AUDIOSIGNAL_GetWriteAccess(sig);
    AUDIOSIGNAL_AppendSilence(sig, kFrames);
    AUDIOSIGNAL_ReleaseWriteAccess(sig);
    s.h = ZAVOAUDIO_NewFromSignalEx(sig, false, 0);
    s.canvas = ZAVOCANVAS_CreateCanvasEx(0, kWidth, kHeight, 1.0);
    ZAVOCANVAS_ResizeCanvas(s.canvas, kWidth, kHeight);
    s.draw = ZAVODRAW_Create(s.h, nullptr);
    _ZAVOSTATE* st = s.h->state;
    st->viewBegin = 0;
    st->viewEnd = kFrames;
    st->canvasWidth = kWidth;
    st->canvasHeight = kHeight;
    st->drawOptions = 0x1;
    _ZAVODRAW_LayoutState(s.draw, s.canvas, st);
    s.begin();
    s.fill(ZAVOCANVAS_TARGET_MEMORY, 0xFF303030);
    s.fill(ZAVOCANVAS_TARGET_MAIN, 0xFF303030);
    return s;
}

int changedColumns(const QImage& a, const QImage& b, int y) {
    int n = 0;
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// Alternately grows and shrinks the dragged range by one column at its moving end.
void BM_SelectingDragOneColumn(benchmark::State& state) {
    Scene& s = scene();
    _ZAVOSTATE* last = s.d()->last;
    last->selections.clear();
    last->selectingKind = 1;
    const _ZAVOSELECTION a = s.node(500, 1000), b = s.node(500, 1001);
    _ZAVOSTATE* next = ZAVOSTATE_CreateCopy(nullptr, last);
    const int y = s.d()->channels[0].area.scale.area.y + 20;
    // One checked step: exactly one column changes.
    last->selecting = a;
    next->selecting = b;
    const QImage before = s.image();
    ZAVODRAW_UpdateSelecting(s.draw, next);
    const int changed = changedColumns(before, s.image(), y);
    bool grow = false;
    for (auto _ : state) {
        last->selecting = grow ? a : b;
        next->selecting = grow ? b : a;
        benchmark::DoNotOptimize(ZAVODRAW_UpdateSelecting(s.draw, next));
        grow = !grow;
    }
    state.counters["columns_repainted"] = changed;
    if (changed != 1) state.SkipWithError("more than one column repainted");
    last->selecting = _ZAVOSELECTION{0, 0, 0, -1, nullptr, 0};
    ZAVOSTATE_Destroy(next);
}
BENCHMARK(BM_SelectingDragOneColumn)->Unit(benchmark::kMicrosecond);

// A frame of 100 committed selections: the layers, the border line and the handles, then the
// overlay taken away again as the next cheap update would.
void BM_HundredSelectionsWithHandles(benchmark::State& state) {
    Scene& s = scene();
    _ZAVOSTATE* last = s.d()->last;
    last->selections.clear();
    for (int i = 0; i < 100; ++i) last->selections.push_back(s.node(20 * i + 2, 20 * i + 12));
    ZAVOSTATE_SetActiveSelection(last, ZAVOSTATE_FirstSelection(last));
    last->activeBorder = 1;
    const int w = s.d()->audioWidth;
    int handles = 0;
    for (auto _ : state) {
        ZAVODRAW_DrawSelections(s.draw, nullptr, 0, w - 1, 0);
        ZAVODRAW_SelectionBorderHighlight(s.draw, 0, w - 1);
        ZAVODRAW_DrawSelectionsSlider(s.draw, 0, w - 1);
        ZAVOCANVAS_RestoreOverlay(s.canvas);
        handles = s.d()->numSelectionHandles;
    }
    state.counters["handle_records"] = handles;
    last->selections.clear();
}
BENCHMARK(BM_HundredSelectionsWithHandles)->Unit(benchmark::kMicrosecond);

void BM_Peer_CanvasFillOneBand(benchmark::State& state) {
    Scene& s = scene();
    const _ZAVORECT r = s.d()->channels[0].area.scale.area;
    for (auto _ : state) {
        ZAVOCANVAS_SelectColor(s.canvas, 0x80FF0000);
        benchmark::DoNotOptimize(ZAVOCANVAS_FillRect(s.canvas, 0, 100, static_cast<float>(r.y), 11,
                                                     static_cast<float>(r.height)));
    }
}
BENCHMARK(BM_Peer_CanvasFillOneBand)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "overlay_bench", [] { ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f); });
}
