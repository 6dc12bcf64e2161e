// On-canvas toolbars on a 2000 x 600 canvas (no peer; absolute targets):
// - drawing every shown toolbar (canvas row, selection, area and scale toolbars): under 2 ms per frame;
// - an animation frame: the animating toolbar drawn and only its rectangle repainted: under 2 ms.
// The toolbar configuration is stood in for by a table of the same shape as the built-in one.
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "zavo/zavo_toolbar_draw.h"
#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"

#include "bench_gui.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <vector>

namespace {
struct Ctl {
    int id, type, width;
    const char* label;
};
struct Bar {
    int kind = 0, fill = 0;
    std::vector<Ctl> controls;
};
Bar g_bars[22];
double g_now = 0;
} // namespace

extern "C" {
double zavo_toolbar_test_seconds(void) { return g_now; }
int ZAVOCONFIG_ToolbarKind(int t) { return t >= 0 && t < 22 ? g_bars[t].kind : 0; }
int ZAVOCONFIG_ToolbarOrientation(int) { return 0; }
int ZAVOCONFIG_ToolbarFillBackground(int t) { return g_bars[t].fill; }
int ZAVOCONFIG_ToolbarSaveOverlay(int) { return 1; }
int ZAVOCONFIG_ToolbarPaddingLeft(int) { return 6; }
int ZAVOCONFIG_ToolbarPaddingRight(int) { return 6; }
int ZAVOCONFIG_ToolbarControlsDistance(int) { return 6; }
int ZAVOCONFIG_NumToolbarControls(int t) { return t >= 0 && t < 22 ? static_cast<int>(g_bars[t].controls.size()) : 0; }
int ZAVOCONFIG_ToolbarControl(int t, int i) { return g_bars[t].controls[static_cast<size_t>(i)].id; }
int ZAVOCONFIG_ToolControlType(int t, int i) { return g_bars[t].controls[static_cast<size_t>(i)].type; }
const char* ZAVOCONFIG_ToolControlLabel(int t, int i) { return g_bars[t].controls[static_cast<size_t>(i)].label; }
}

namespace {
constexpr int kWidth = 2000, kHeight = 600;

struct Scene {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    ZAVOCANVAS_ICON icon = nullptr;
    std::vector<int> shown;
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
};
Scene* g_scene = nullptr;

void AddBar(Scene& s, int t, int kind, int fill, std::vector<Ctl> controls, int x, int y) {
    g_bars[t] = Bar{kind, fill, std::move(controls)};
    auto* d = s.d();
    _ZAVOSTATE* st = d->last;
    st->toolbars[t][0] = 1;
    int cx = x + 6;
    for (size_t i = 0; i < g_bars[t].controls.size(); ++i) {
        const Ctl& c = g_bars[t].controls[i];
        st->toolbars[t][1 + i] = c.type == 12 && i == 0 ? 0x9 : 0x1;
        d->controlRects[t][i] = zavo::render::MakeRect(cx, y + 4, c.width, 22);
        cx += c.width + 6;
    }
    d->toolbarRects[t] = zavo::render::MakeRect(x, y, cx - x, 30);
    s.shown.push_back(t);
}

Scene& scene() {
    if (g_scene) return *g_scene;
    g_scene = new Scene;
    Scene& s = *g_scene;
    _AUDIOSIGNAL* sig = AUDIOSIGNAL_New("sr=%d,nc=%d", 44100, 2);
    AUDIOSIGNAL_GetWriteAccess(sig);
    AUDIOSIGNAL_AppendSilence(sig, 44100 * 60);
    AUDIOSIGNAL_ReleaseWriteAccess(sig);
    s.h = ZAVOAUDIO_NewFromSignalEx(sig, false, 0);
    s.canvas = ZAVOCANVAS_CreateCanvasEx(0, kWidth, kHeight, 1.0);
    ZAVOCANVAS_ResizeCanvas(s.canvas, kWidth, kHeight);
    s.draw = ZAVODRAW_Create(s.h, nullptr);
    _ZAVOSTATE* st = s.h->state;
    st->viewBegin = 0;
    st->viewEnd = 44100 * 60;
    st->canvasWidth = kWidth;
    st->canvasHeight = kHeight;
    st->drawOptions = 0x1;
    _ZAVODRAW_LayoutState(s.draw, s.canvas, st);
    QImage sq(21, 21, QImage::Format_ARGB32);
    sq.fill(Qt::white);
    const QString path = QDir::temp().filePath("zavo_toolbar_bench_icon.png");
    sq.save(path);
    s.icon = ZAVOCANVAS_LoadIconFromFile(path.toUtf8().constData());
    for (int i = 0; i < ZAVOCONFIG_OVERLAY_ICONS; ++i) s.d()->config->overlayIcons[i] = s.icon;
    auto buttons = [](std::initializer_list<int> ids) {
        std::vector<Ctl> v;
        for (int id : ids) v.push_back({id, 2, 21, nullptr});
        return v;
    };
    AddBar(s, 8, 1, 1, buttons({5, 6, 7, 8, 9, 10, 11}), 10, 5);
    AddBar(s, 9, 1, 1, buttons({14, 15, 16, 12, 13, 34}), 220, 5);
    AddBar(s, 10, 1, 1, buttons({86, 87, 80, 81, 84, 83, 85, 82}), 400, 5);
    AddBar(s, 6, 1, 1, buttons({41}), 640, 5);
    AddBar(s, 7, 1, 1, buttons({42, 43, 44, 45}), 700, 5);
    AddBar(s, 5, 1, 1, buttons({17, 18, 20, 19, 21, 22, 23, 26, 49}), 1700, 5);
    AddBar(s, 3, 2, 1, {{34, 2, 21, nullptr}, {1, 16, 10, nullptr}, {30, 5, 160, nullptr}, {32, 2, 21, nullptr},
                        {33, 2, 21, nullptr}, {28, 4, 21, nullptr}, {24, 2, 21, nullptr}, {25, 2, 21, nullptr}},
           600, 200);
    AddBar(s, 11, 8, 1, buttons({3, 46, 47}), 1800, 400);
    AddBar(s, 12, 16, 1, buttons({3}), 1900, 100);
    AddBar(s, 14, 68, 0, {{53, 12, 23, "A"}, {54, 12, 23, "B"}, {55, 12, 68, "TIMECODE"}, {56, 12, 60, "CD TIME"}},
           1700, 560);
    AddBar(s, 15, 68, 0, {{57, 12, 32, "dec"}, {58, 12, 32, "sec"}, {59, 12, 32, "spl"}, {60, 12, 32, "frm"},
                          {61, 12, 44, "beats"}, {62, 12, 44, "smpte"}}, 10, 560);
    ZAVOCANVAS_BeginDraw(s.canvas);
    ZAVOCANVAS_SelectTarget(s.canvas, ZAVOCANVAS_TARGET_MEMORY);
    ZAVOCANVAS_SelectTarget(s.canvas, ZAVOCANVAS_TARGET_MAIN);
    return s;
}

void BM_DrawEveryShownToolbar(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        for (int t : s.shown) benchmark::DoNotOptimize(ZAVODRAW_DrawToolbar(s.draw, t));
    state.counters["toolbars"] = static_cast<double>(s.shown.size());
}
BENCHMARK(BM_DrawEveryShownToolbar)->Unit(benchmark::kMicrosecond);

// The selection toolbar slides in: each frame advances the clock, draws it at the animation's
// opacity and repaints only the reported rectangle.
void BM_AnimationFrame(benchmark::State& state) {
    Scene& s = scene();
    _ZAVOSTATE* st = s.d()->last;
    st->toolbars[3][0] = 1 | 4;
    QImage out(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto& a = st->toolbarAnims[3];
        if (!a.active) ZAVODRAWANIMATION_StartEx(&a, 0, 0, 0.3);
        g_now += 0.015;
        ZAVODRAWANIMATION_UpdateProgress(&a);
        s.h->state->animationRect = {};
        ZAVODRAW_DrawToolbar(s.draw, 3);
        const auto& r = s.h->state->animationRect;
        ZAVOCANVAS_EndDraw(s.canvas);
        {
            QPainter p(&out);
            ZAVOCANVAS_Paint(s.canvas, &p, r.x, r.y, r.width, r.height);
        }
        ZAVOCANVAS_BeginDraw(s.canvas);
        ZAVOCANVAS_SelectTarget(s.canvas, ZAVOCANVAS_TARGET_MEMORY);
        ZAVOCANVAS_SelectTarget(s.canvas, ZAVOCANVAS_TARGET_MAIN);
    }
    st->toolbars[3][0] = 1;
}
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return bench::runWithGui(argc, argv, "toolbar_bench"); }
