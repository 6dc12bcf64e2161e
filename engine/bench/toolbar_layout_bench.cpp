// On-canvas toolbars on a 2000 x 600 canvas, no peer (absolute targets):
// - the per-draw show and control-state update of a document with a selection: under 20 us;
// - the layout of every shown toolbar (canvas row, selection, area and scale toolbars), the
//   placing part of the 2 ms toolbar frame (drawing the toolbars is measured with the drawing).
// The toolbar configuration is a stand-in of the benchmark, about the size of the built-in one.
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "zavo/zavo_toolbar_layout.h"
#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"

#include "bench_gui.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Ctl {
    int id, type, w, mw;
};
struct Bar {
    int kind = 0, orient = 0, align = 1;
    std::vector<Ctl> c;
};
Bar g_bars[22];

Bar* B(int t) { return t >= 0 && t < 22 && g_bars[t].kind ? &g_bars[t] : nullptr; }
const Ctl* C(int t, int i) {
    Bar* b = B(t);
    return b && i >= 0 && i < static_cast<int>(b->c.size()) ? &b->c[static_cast<size_t>(i)] : nullptr;
}

} // namespace

extern "C" {
int ZAVOCONFIG_ToolbarKind(int t) { return B(t) ? B(t)->kind : 0; }
int ZAVOCONFIG_ToolbarOrientation(int t) { return B(t) ? B(t)->orient : 0; }
int ZAVOCONFIG_ToolbarAlignment(int t) { return B(t) ? B(t)->align : 0; }
int ZAVOCONFIG_SetToolbarAlignment(int t, int a) {
    if (!B(t)) return 0;
    B(t)->align = a;
    return 1;
}
int ZAVOCONFIG_ToolbarLocked(int) { return 0; }
int ZAVOCONFIG_NumToolbarControls(int t) { return B(t) ? static_cast<int>(B(t)->c.size()) : 0; }
int ZAVOCONFIG_ToolbarControl(int t, int i) { return C(t, i) ? C(t, i)->id : 0; }
int ZAVOCONFIG_ToolbarControlIndex(int t, int id) {
    if (!B(t)) return -1;
    for (size_t i = 0; i < B(t)->c.size(); ++i)
        if (B(t)->c[i].id == id) return static_cast<int>(i);
    return -1;
}
int ZAVOCONFIG_ToolControlType(int t, int i) { return C(t, i) ? C(t, i)->type : 0; }
int ZAVOCONFIG_ToolControlWidth(int t, int i) { return C(t, i) ? C(t, i)->w : 0; }
int ZAVOCONFIG_ToolControlMinWidth(int t, int i) { return C(t, i) ? C(t, i)->mw : 0; }
int ZAVOCONFIG_ToolControlHeight(int t) { return B(t) ? 21 : 0; }
int ZAVOCONFIG_ToolbarPaddingTop(int t) { return B(t) ? 3 : 0; }
int ZAVOCONFIG_ToolbarPaddingRight(int t) { return B(t) ? 4 : 0; }
int ZAVOCONFIG_ToolbarPaddingBottom(int t) { return B(t) ? 2 : 0; }
int ZAVOCONFIG_ToolbarPaddingLeft(int t) { return B(t) ? 4 : 0; }
int ZAVOCONFIG_ToolbarControlsDistance(int t) { return B(t) ? 6 : 0; }
int ZAVOCONFIG_ToolbarHeightEx(int t, _ZAVOSTATE*) { return B(t) ? 26 : 0; }
int ZAVOCONFIG_ToolbarWidthEx(int t, _ZAVOSTATE*) { return B(t) ? 29 : 0; }
}

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 600LL * kRate;
constexpr int kWidth = 2000, kHeight = 600;

void Add(int t, int kind, int align, std::vector<int> ids) {
    g_bars[t].kind = kind;
    g_bars[t].align = align;
    g_bars[t].c.push_back(Ctl{3, 1, 21, 21});
    for (int id : ids) g_bars[t].c.push_back(Ctl{id, 3, id == 30 ? 100 : 22, id == 30 ? 50 : 22});
}

void BuildBars() {
    Add(1, 2, 1, {27});
    Add(2, 2, 1, {40});
    Add(3, 2, 1, {24, 25, 28, 30, 31, 32, 33, 34, 35, 40});
    Add(4, 2, 9, {38, 39});
    g_bars[4].c.insert(g_bars[4].c.begin() + 2, Ctl{1, 16, 8, 8});
    Add(5, 1, 2, {17, 18, 19, 20, 21, 22, 23, 26, 49});
    Add(6, 1, 1, {41});
    Add(7, 1, 2, {42, 43, 44, 45});
    Add(8, 1, 1, {5, 6, 7, 8, 9, 10, 11});
    Add(9, 1, 1, {14, 15, 16, 12, 13, 34});
    Add(10, 1, 1, {80, 81, 82, 83, 84, 85, 86, 87});
    Add(11, 8, 2, {46, 47, 48});
    Add(12, 16, 2, {});
    Add(13, 32, 2, {50, 51, 52});
    Add(14, 68, 1, {53, 54, 55, 56});
    Add(15, 68, 1, {57, 59, 60, 58, 61, 62});
    Add(16, 132, 4, {63, 64, 65, 66});
    g_bars[16].orient = 1;
    Add(17, 260, 4, {67, 68, 69, 70});
    g_bars[17].orient = 1;
}

struct Scene {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
};
Scene* g_scene = nullptr;

constexpr uint64_t kOptions = 0x10004003ull;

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
    st->drawOptions = kOptions;
    st->selections.push_back(_ZAVOSELECTION{10.0, 20.0, 1, -1, nullptr, 0});
    _ZAVODRAW_LayoutState(s.draw, s.canvas, st);
    ZAVOCANVAS_BeginDraw(s.canvas);
    return s;
}

void BM_UpdateControlsVisibility(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(ZAVOAUDIO_UpdateControlsVisibility(s.h));
    int shown = 0;
    for (int t = 1; t < 22; ++t) shown += s.h->state->toolbars[static_cast<size_t>(t)][0] != 0;
    state.counters["toolbars_shown"] = shown;
}
BENCHMARK(BM_UpdateControlsVisibility)->Unit(benchmark::kMicrosecond);

// The rows and areas place their toolbars; the selection and scale toolbars are made in an area
// and laid out, as their placers do.
void BM_LayoutShownToolbars(benchmark::State& state) {
    Scene& s = scene();
    ZAVOAUDIO_UpdateControlsVisibility(s.h);
    zavo::render::DrawObject* d = s.d();
    // The drawn state takes the toolbar words of the update.
    d->last->toolbars = s.h->state->toolbars;
    for (int t : {11, 13, 14, 15, 16, 17}) d->last->toolbars[static_cast<size_t>(t)][0] = 1;
    const _ZAVORECT area = zavo::render::MakeRect(0, 40, kWidth, kHeight - 80);
    int laid = 0;
    for (auto _ : state) {
        ZAVODRAW_DrawCanvasToolbars(s.draw);
        ZAVODRAW_DrawSpectrogramToolbars(s.draw);
        ZAVODRAW_DrawWaveformToolbars(s.draw);
        for (int t : {1, 2, 3, 4, 14, 15, 16, 17}) {
            ZAVODRAW_MakeToolbarRect(&d->toolbarRects[t], s.draw, t, &area);
            ZAVODRAW_EvalToolbarControlsRect(s.draw, t, 0);
        }
    }
    for (int t = 0; t < 22; ++t) laid += d->toolbarRects[t].width > 0;
    state.counters["toolbars_placed"] = laid;
}
BENCHMARK(BM_LayoutShownToolbars)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    BuildBars();
    return bench::runWithGui(argc, argv, "toolbar_layout_bench", [] { ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f); });
}
