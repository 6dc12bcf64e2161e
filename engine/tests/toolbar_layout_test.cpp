// Toolbar sizes, rectangles and the per-draw show and control-state rules, over a small
// stand-in toolbar table.
#include <gtest/gtest.h>

#include <vector>

#include "overlay_fixture.h"
#include "zavo/zavo_audio.h"
#include "zavo/zavo_defines.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_toolbar_layout.h"

namespace {

struct Ctl {
    int id, type, w, mw;
};
struct Bar {
    int kind = 0, orient = 0, align = 1;
    int pT = 3, pR = 4, pB = 2, pL = 4, dist = 6, H = 21, cw = 21;
    int locked = 0;
    std::vector<Ctl> c;
};
Bar g_bars[22];
bool g_disabled = false;
int g_alignSet = -1;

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
    g_alignSet = a;
    return 1;
}
int ZAVOCONFIG_ToolbarLocked(int t) { return B(t) ? B(t)->locked : 0; }
int ZAVOCONFIG_NumToolbarControls(int t) { return B(t) ? static_cast<int>(B(t)->c.size()) : 0; }
int ZAVOCONFIG_ToolbarControl(int t, int i) { return C(t, i) ? C(t, i)->id : 0; }
int ZAVOCONFIG_ToolbarControlIndex(int t, int id) {
    if (!B(t)) return -1;
    for (size_t i = 0; i < B(t)->c.size(); ++i)
        if (B(t)->c[i].id == id) return static_cast<int>(i);
    return -1;
}
int ZAVOCONFIG_ToolControlType(int t, int i) { return C(t, i) ? C(t, i)->type : 0; }
int ZAVOCONFIG_ToolControlWidth(int t, int i) {
    const Ctl* c = C(t, i);
    if (!c) return 0;
    return c->id == 1 || c->w > 0 ? c->w : B(t)->cw;
}
int ZAVOCONFIG_ToolControlMinWidth(int t, int i) {
    const Ctl* c = C(t, i);
    if (!c) return 0;
    if (c->id == 1) return c->mw;
    return c->mw > 0 ? c->mw : c->w > 0 ? c->w : B(t)->cw;
}
int ZAVOCONFIG_ToolControlHeight(int t) { return B(t) ? B(t)->H : 0; }
int ZAVOCONFIG_ToolbarPaddingTop(int t) { return B(t) ? B(t)->pT : 0; }
int ZAVOCONFIG_ToolbarPaddingRight(int t) { return B(t) ? B(t)->pR : 0; }
int ZAVOCONFIG_ToolbarPaddingBottom(int t) { return B(t) ? B(t)->pB : 0; }
int ZAVOCONFIG_ToolbarPaddingLeft(int t) { return B(t) ? B(t)->pL : 0; }
int ZAVOCONFIG_ToolbarControlsDistance(int t) { return B(t) ? B(t)->dist : 0; }
int ZAVOCONFIG_ToolbarHeightEx(int t, _ZAVOSTATE*) { return B(t) ? B(t)->pT + B(t)->pB + B(t)->H : 0; }
int ZAVOCONFIG_ToolbarWidthEx(int t, _ZAVOSTATE*) { return B(t) ? B(t)->pL + B(t)->pR + B(t)->cw : 0; }
bool ZAVOAUDIO_ControlsDisabled(_ZAVOAUDIO*) { return g_disabled; }
}

// Animation stand-ins: a slide runs until the test ends it.
namespace {
struct Slide {
    int active = 0, direction = -1;
    double seconds = 0;
};
Slide g_slides[22];
} // namespace
extern "C" {
void* ZAVOAUDIO_ToolbarAnimation(_ZAVOAUDIO*, int t) { return t >= 0 && t < 22 ? &g_slides[t] : nullptr; }
int ZAVODRAWANIMATION_StartEx(void* a, int direction, int, double seconds) {
    auto* s = static_cast<Slide*>(a);
    s->active = 1;
    s->direction = direction;
    s->seconds = seconds;
    return 1;
}
int ZAVODRAWANIMATION_UpdateProgress(void* a) { return static_cast<Slide*>(a)->active; }
int ZAVODRAWANIMATION_IsActive(const void* a) { return static_cast<const Slide*>(a)->active; }
}

namespace {

using ovltest::Fixture;

void Reset() {
    for (auto& b : g_bars) b = Bar{};
    g_disabled = false;
    g_alignSet = -1;
    for (auto& a : g_slides) a = Slide{};
}

// Every control of the toolbar laid out (word 1) in the drawn state, the toolbar shown.
void ShowAll(Fixture& f, int t) {
    f.last()->toolbars[static_cast<size_t>(t)][0] = 1;
    for (size_t i = 0; i < g_bars[t].c.size(); ++i) f.last()->toolbars[static_cast<size_t>(t)][1 + i] = 1;
}
_ZAVORECT& Ctrl(Fixture& f, int t, int i) { return f.d()->controlRects[t][i]; }
_ZAVORECT& Tb(Fixture& f, int t) { return f.d()->toolbarRects[t]; }

// A selection toolbar: paddings 6, gaps 6, nine controls around a flexible space of min width 0.
void SelectionTop() {
    Bar& b = g_bars[3];
    b.kind = 2;
    b.pL = b.pR = 6;
    const int w[9] = {22, 160, 56, 22, 22, 116, 22, 22, 22};
    for (int i = 0; i < 9; ++i) {
        b.c.push_back(Ctl{30 + i, 7, w[i], w[i]});
        if (i == 2) b.c.push_back(Ctl{1, 15, 0, 0});
    }
}

TEST(ToolbarLayout, WidthOfSelectionToolbarAndExtraAfterFlexibleSpace) {
    Reset();
    SelectionTop();
    Fixture f;
    f.layout(0x10000001);
    ShowAll(f, 3);
    EXPECT_EQ(ZAVODRAW_EvalToolbarWidth(f.draw, 3), 524);
    EXPECT_EQ(ZAVODRAW_EvalToolbarWidthEx(f.draw, 3, 700), 700); // controls after the space
    Tb(f, 3) = zavo::render::MakeRect(10, 20, 524, 30);
    ASSERT_EQ(ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, 3, 1, 0), 1);
    std::vector<int> tight;
    for (int i = 0; i < 10; ++i) tight.push_back(Ctrl(f, 3, i).x);
    EXPECT_EQ(Ctrl(f, 3, 0).x, 16);
    EXPECT_EQ(Ctrl(f, 3, 9).x + Ctrl(f, 3, 9).width, 10 + 524 - 6);
    Tb(f, 3) = zavo::render::MakeRect(10, 20, 600, 30);
    ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, 3, 1, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Ctrl(f, 3, i).x, tight[static_cast<size_t>(i)] + (i >= 3 ? 76 : 0)) << i;
    // A hidden control takes no room and gets no rectangle.
    f.last()->toolbars[3][1 + 5] = 0;
    EXPECT_EQ(ZAVODRAW_EvalToolbarWidth(f.draw, 3), 524 - 22 - 6);
    ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, 3, 1, 0);
    EXPECT_EQ(Ctrl(f, 3, 5).right, -1);
    EXPECT_EQ(ZAVODRAW_CountVisibleTools(f.draw, 3), 8);
}

TEST(ToolbarLayout, ModesShrinkAndVertical) {
    Reset();
    Bar& b4 = g_bars[4]; // begin edit, splitting space of min width 8, end edit
    b4.kind = 2;
    b4.c = {{38, 9, 100, 100}, {1, 16, 8, 8}, {39, 9, 100, 100}};
    Bar& b5 = g_bars[5];
    b5.kind = 1;
    b5.c = {{17, 3, 22, 22}, {30, 5, 100, 50}, {31, 7, 60, 30}};
    Bar& b13 = g_bars[13];
    b13.kind = 32;
    b13.orient = 1;
    b13.align = 4;
    b13.dist = 3;
    b13.c = {{50, 3, 21, 21}, {51, 3, 21, 21}, {52, 3, 21, 21}};
    Fixture f;
    f.layout(0x10000001);
    for (int t : {4, 5, 13}) ShowAll(f, t);

    // Toolbar 4 wider than its need: begin at the left, end pR before the right edge.
    const int need = ZAVODRAW_EvalToolbarWidth(f.draw, 4);
    EXPECT_EQ(need, 4 + 4 + 100 + 8 + 8 + 100);
    Tb(f, 4) = zavo::render::MakeRect(50, 10, 400, 30);
    ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, 4, 1, 0);
    EXPECT_EQ(Ctrl(f, 4, 0).x, 54);
    EXPECT_EQ(Ctrl(f, 4, 2).x + Ctrl(f, 4, 2).width, 50 + 400 - 4);
    EXPECT_EQ(Ctrl(f, 4, 1).width, 8 + 400 - need);

    struct Case {
        int mode, shrink;
        int w0, w1, w2;
    };
    const Case cases[] = {{1, 0, 22, 100, 60}, {1, 10, 22, 90, 60}, {3, 60, 22, 50, 50}, {2, 10, 22, 90, 60}};
    Tb(f, 5) = zavo::render::MakeRect(100, 0, 300, 30);
    for (const Case& c : cases) {
        ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, 5, c.mode, c.shrink);
        EXPECT_EQ(Ctrl(f, 5, 0).width, c.w0) << c.mode << " " << c.shrink;
        EXPECT_EQ(Ctrl(f, 5, 1).width, c.w1) << c.mode << " " << c.shrink;
        EXPECT_EQ(Ctrl(f, 5, 2).width, c.w2) << c.mode << " " << c.shrink;
    }
    // Mode 2 puts the first control at the right end.
    EXPECT_EQ(Ctrl(f, 5, 0).right, Tb(f, 5).right - 4 - 1);
    EXPECT_LT(Ctrl(f, 5, 1).x, Ctrl(f, 5, 0).x);
    // Modes 0 and garbage lay out nothing.
    for (int mode : {0, 7, -5, 0x7fffffff}) {
        ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, 5, mode, 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Ctrl(f, 5, i).right, -1) << mode;
    }

    // Vertical top down: the toolbar ends pB below its last control.
    Tb(f, 13) = zavo::render::MakeRect(20, 30, 30, 300);
    ZAVODRAW_EvalVerticalToolbarControlsRect(f.draw, 13, 4, 0);
    EXPECT_EQ(Ctrl(f, 13, 0).y, 33);
    EXPECT_EQ(Ctrl(f, 13, 2).y, 33 + 2 * (21 + 3));
    EXPECT_EQ(Tb(f, 13).bottom, Ctrl(f, 13, 2).y + 21 + 2);
    for (int mode : {0, 12}) {
        ZAVODRAW_EvalVerticalToolbarControlsRect(f.draw, 13, mode, 0);
        EXPECT_EQ(Ctrl(f, 13, 0).right, -1);
    }
    EXPECT_EQ(ZAVODRAW_EvalToolbarHeight(f.draw, 13), 3 + 2 + 3 * 21 + 2 * 3);
    EXPECT_EQ(ZAVODRAW_EvalToolbarWidth(f.draw, 13), 4 + 4 + 21);
}

TEST(ToolbarLayout, CanvasRowShrinksAndAlignments) {
    Reset();
    Bar& b5 = g_bars[5];
    b5.kind = 1;
    b5.c = {{30, 5, 100, 40}, {17, 3, 22, 22}};
    Fixture f;
    f.layout(0x10000001);
    ShowAll(f, 5);
    f.d()->toolbarRow = zavo::render::MakeRect(0, 0, 120, 30);
    EXPECT_EQ(ZAVODRAW_EvalToolbarMinWidth(f.draw, 5), 4 + 40 + 6 + 22 + 4);
    ASSERT_EQ(ZAVODRAW_DrawCanvasToolbars(f.draw), 1);
    EXPECT_EQ(Tb(f, 5).x, 0);
    EXPECT_EQ(Tb(f, 5).width, 119);
    EXPECT_EQ(Ctrl(f, 5, 0).width, 100 - (136 - 119));
    EXPECT_EQ(Ctrl(f, 5, 1).width, 22);
    // A row narrower than the minimum: the toolbar takes its minimum; a control whose full width
    // passes the toolbar's right edge is left out before any shrinking, the next one moves up.
    // The row then overruns its end: the left group slides left by the overlap.
    f.d()->toolbarRow = zavo::render::MakeRect(0, 0, 50, 30);
    ZAVODRAW_DrawCanvasToolbars(f.draw);
    EXPECT_EQ(Tb(f, 5).width, 76);
    EXPECT_EQ(f.d()->toolbarRowShift, -((76 + 10 - 5) - (49 + 5)));
    EXPECT_EQ(Tb(f, 5).x, f.d()->toolbarRowShift);
    EXPECT_EQ(Ctrl(f, 5, 0).width, 0); // left out (drawing may clear it again)
    EXPECT_EQ(Ctrl(f, 5, 1).x, Tb(f, 5).x + 4);
    EXPECT_EQ(Ctrl(f, 5, 1).width, 22);
    // Without the canvas-tools option nothing moves.
    f.last()->drawOptions &= ~0x10000000ull;
    Tb(f, 5) = zavo::render::MakeRect(0, 0, 0, 0);
    EXPECT_EQ(ZAVODRAW_DrawCanvasToolbars(f.draw), 1);
    EXPECT_EQ(Tb(f, 5).width, 0);
    f.last()->drawOptions |= 0x10000000ull;

    // Alignment 0 and 3 in the row: no rectangle.
    for (int a : {0, 3}) {
        b5.align = a;
        ZAVODRAW_DrawCanvasToolbars(f.draw);
        EXPECT_EQ(Tb(f, 5).right, -1) << a;
    }
    // Rectangles in an area by alignment; garbage alignments still give an answer inside the table.
    const _ZAVORECT area = zavo::render::MakeRect(100, 200, 400, 100);
    struct Case {
        int align, x, y;
    };
    const int w = 136, h = 3 + 2 + 21;
    const Case cases[] = {{0, 108, 208},
                          {3, 100 + (400 - w) / 2, 208},
                          {2 | 8, area.right - w - 8, area.bottom - h - 8},
                          {1 | 12, 108, 200 + (100 - h) / 2},
                          {-1, 100 + (400 - w) / 2, 200 + (100 - h) / 2}};
    for (const Case& c : cases) {
        b5.align = c.align;
        _ZAVORECT out{};
        ASSERT_EQ(ZAVODRAW_MakeToolbarRect(&out, f.draw, 5, &area), &out);
        EXPECT_EQ(out.x, c.x) << c.align;
        EXPECT_EQ(out.y, c.y) << c.align;
        EXPECT_EQ(out.width, w);
    }
    // Alignment 3 lays out controls like 1.
    b5.align = 3;
    Tb(f, 5) = zavo::render::MakeRect(10, 10, 200, 30);
    ASSERT_EQ(ZAVODRAW_EvalToolbarControlsRect(f.draw, 5, 0), 1);
    EXPECT_EQ(Ctrl(f, 5, 0).x, 14);
    // Bad ids and a null draw object.
    _ZAVORECT out{1, 1, 1, 1, 1, 1};
    ZAVODRAW_MakeToolbarRect(&out, f.draw, 22, &area);
    EXPECT_EQ(out.right, -1);
    for (int t : {22, -1, 1000}) {
        EXPECT_EQ(ZAVODRAW_EvalToolbarWidth(f.draw, t), 0);
        EXPECT_EQ(ZAVODRAW_EvalHorizontalToolbarControlsRect(f.draw, t, 1, 0), 0);
        EXPECT_EQ(ZAVODRAW_CountVisibleTools(f.draw, t), 0);
    }
    EXPECT_EQ(ZAVODRAW_EvalToolbarHeight(nullptr, 5), 0);
    EXPECT_EQ(ZAVODRAW_DrawCanvasToolbars(nullptr), 0);
}

// ---- show and control-state rules ----------------------------------------------------------------

void RuleBars() {
    Reset();
    auto add = [](int t, int kind, std::vector<int> ids) {
        g_bars[t].kind = kind;
        for (int id : ids) g_bars[t].c.push_back(Ctl{id, 3, 22, 22});
    };
    add(1, 2, {27});
    add(2, 2, {40});
    add(3, 2, {24, 25, 28, 30, 31, 32, 33, 34, 35, 40});
    add(4, 2, {38, 1, 39});
    add(5, 1, {17, 18, 19, 20, 21, 22, 23, 26, 49});
    add(6, 1, {41});
    add(7, 1, {42, 43, 44, 45});
    add(8, 1, {5, 6, 7, 8, 9, 10, 11});
    add(9, 1, {14, 15, 16, 12, 13, 34});
    add(10, 1, {80, 81, 82, 83, 84, 85, 86, 87});
    add(11, 8, {3, 46, 47, 48});
    add(12, 16, {3});
    add(18, 512, {71, 72, 73, 74, 77, 78, 79, 91, 92, 93});
    g_bars[18].locked = 1;
}

uint32_t Word(_ZAVOAUDIO* h, int t, int id) {
    const int i = ZAVOCONFIG_ToolbarControlIndex(t, id);
    return i < 0 ? 0xDEAD : h->state->toolbars[static_cast<size_t>(t)][static_cast<size_t>(1 + i)];
}

TEST(ToolbarVisibility, RulesOverDocumentStates) {
    RuleBars();
    Fixture f;
    _ZAVOAUDIO* h = f.h;
    auto* st = h->state;
    auto tb = [&](int t) { return st->toolbars[static_cast<size_t>(t)][0]; };
    auto run = [&](uint64_t options) {
        st->drawOptions = options;
        return ZAVOAUDIO_UpdateControlsVisibility(h);
    };
    ZAVOAPP_ClrState(~0u);
    ZAVOAUDIO_ClearChangedStateEx(h, 7);
    ASSERT_FALSE(ZAVOAUDIO_HasFileName(h));
    st->cursors[0].position = 0.3 * ovltest::kRate;

    // Controls disabled: canvas toolbars shown disabled, the rest hidden.
    g_disabled = true;
    st->toolbars[3][0] = 1;
    ASSERT_EQ(run(0x10000001), 1);
    EXPECT_EQ(tb(3), 0u);
    EXPECT_EQ(tb(5), 2u);
    EXPECT_EQ(tb(12), 0u);
    g_disabled = false;

    // Canvas tools, no selection: edit toolbar follows undo labels and the clipboard bit.
    run(0x10000001);
    EXPECT_EQ(tb(8), 1u);
    EXPECT_EQ(Word(h, 8, 5), 2u);  // nothing to undo
    EXPECT_EQ(Word(h, 8, 9), 2u);  // empty clipboard
    EXPECT_EQ(Word(h, 8, 7), 2u);  // no selection
    EXPECT_EQ(Word(h, 6, 41), 2u); // nameless, unchanged
    EXPECT_EQ(Word(h, 9, 14), 2u);
    EXPECT_EQ(Word(h, 10, 80), 2u);
    ZAVOAPP_SetState(1);
    ZAVOSTATE_SetChanged(h);
    run(0x10000001);
    EXPECT_EQ(Word(h, 8, 9), 1u);
    EXPECT_EQ(Word(h, 6, 41), 1u);
    ZAVOAPP_ClrState(1);
    run(0x1);
    EXPECT_EQ(tb(8), 0u); // canvas tools off

    // Spectrogram toolbar: lock-gated away from its area; hiding it slides out over 0.3 s.
    run(0x10000002);
    EXPECT_EQ(tb(11), 0u);
    EXPECT_EQ(g_slides[11].active, 0);
    g_bars[11].locked = 1;
    run(0x10000002);
    EXPECT_EQ(tb(11), 1u | 4u);
    EXPECT_EQ(g_slides[11].direction, 0);
    EXPECT_EQ(Word(h, 11, 3), 8u); // lock control on
    g_slides[11].active = 0;
    run(0x10000002);
    EXPECT_EQ(tb(11), 1u); // slide over
    g_bars[11].locked = 0;
    run(0x10000002);
    EXPECT_EQ(tb(11), 4u); // hidden, still sliding out
    EXPECT_EQ(g_slides[11].direction, 1);
    EXPECT_DOUBLE_EQ(g_slides[11].seconds, 0.3);
    run(0x10000002);
    EXPECT_EQ(tb(11), 4u);
    g_slides[11].active = 0;
    run(0x10000002);
    EXPECT_EQ(tb(11), 0u);
    // Canvas toolbars switch at once.
    EXPECT_EQ(g_slides[8].active, 0);

    // A selection: bottom toolbar by the begin and end options; selection toolbar controls.
    st->selections.push_back(_ZAVOSELECTION{0.1, 0.5, 1, -1, nullptr, 0});
    struct Case {
        uint64_t options;
        uint32_t bottom;
        int align;
    };
    const Case cases[] = {{0x10004001, 1, 11}, {0x10004001 | 0x200000000ull, 1, 10},
                          {0x10004001 | 0x400000000ull, 1, 9}, {0x10004001 | 0x600000000ull, 0, -1}};
    for (const Case& c : cases) {
        g_alignSet = -1;
        run(c.options);
        EXPECT_EQ(tb(4) & 3u, c.bottom) << std::hex << c.options;
        EXPECT_EQ(g_alignSet, c.align) << std::hex << c.options;
    }
    run(0x10004001);
    EXPECT_EQ(tb(3) & 3u, 1u);
    EXPECT_EQ(Word(h, 3, 35), 1u);
    EXPECT_EQ(Word(h, 3, 30), 0u);          // gain slider needs the gain control
    EXPECT_EQ(Word(h, 3, 32) & 0x400u, 0x400u); // apply is the default
    EXPECT_EQ(Word(h, 8, 7), 1u);
    EXPECT_EQ(Word(h, 9, 14), 1u);
    EXPECT_EQ(Word(h, 10, 80), 1u);
    EXPECT_EQ(Word(h, 10, 87), 1u); // exactly one selection
    run(0x10004001 | 0x20000000);
    EXPECT_EQ(Word(h, 3, 34), 8u);
    EXPECT_EQ(Word(h, 9, 34), 8u);
    run(0x10004001 | 0x2000000000ull);
    EXPECT_EQ(tb(10) & 3u, 0u); // visual-tool buttons hidden

    // Read-only, overlay on: the duration toolbar instead of the top and bottom ones.
    ZAVOAUDIO_SetEditable(h, false);
    run(0x10004001);
    EXPECT_EQ(tb(2) & 3u, 1u);
    EXPECT_EQ(tb(3) & 3u, 0u);
    EXPECT_EQ(tb(4) & 3u, 0u);
    EXPECT_EQ(Word(h, 8, 7), 2u);
    EXPECT_EQ(Word(h, 8, 9), 2u);
    ZAVOAUDIO_SetEditable(h, true);

    // A toolbar being edited stays whatever the rules say.
    st->selections.clear();
    st->toolbars[3][0] = 1 | 8;
    run(0x10004001);
    EXPECT_EQ(tb(3) & 3u, 1u);
    st->toolbars[3][0] = 1;
    run(0x10004001);
    EXPECT_EQ(tb(3) & 3u, 0u);

    // A visual cut running: its button on, the other tool buttons disabled, the action toggles.
    st->selections.push_back(_ZAVOSELECTION{0.1, 0.5, 1, -1, nullptr, 0});
    st->vtParams.kind = 8;
    st->visualToolKind = 8;
    for (int action : {1, 2}) {
        st->vtParams.action = static_cast<decltype(st->vtParams.action)>(action);
        run(0x10004001);
        EXPECT_EQ(Word(h, 10, 87), 8u);
        EXPECT_EQ(Word(h, 10, 80), 2u);
        EXPECT_EQ(Word(h, 10, 86), 2u);
        EXPECT_EQ(tb(18) & 3u, 1u); // locked, so shown away from its area
        EXPECT_EQ(Word(h, 18, 78), action == 1 ? 8u : 1u);
        EXPECT_EQ(Word(h, 18, 79), action == 1 ? 1u : 8u);
        EXPECT_EQ(Word(h, 18, 73), 0u);
        EXPECT_EQ(Word(h, 18, 92), 0x401u);
    }
    st->vtParams.kind = 0;
    st->visualToolKind = 0;

    EXPECT_EQ(ZAVOAUDIO_UpdateControlsVisibility(nullptr), 0);
}

} // namespace
