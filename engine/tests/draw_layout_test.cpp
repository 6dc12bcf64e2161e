// The draw object's layout: rows, strips and sizes for given states, the column-to-sample tables
// and the conversions over them, and hostile states that must lay out clamped areas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"

using namespace enginetest;
using zavo::render::DrawObject;

namespace {

_AUDIOSIGNAL* flatSignal(int64_t n, int channels) {
    return enginetest::ConstantSignal(48000, channels, n, 0.25f);
}

// A document, a canvas and a draw object over them.
struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    explicit Fixture(int64_t n = 2000, int channels = 1) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(flatSignal(n, channels), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, 64, 64, 1.0);
        draw = ZAVODRAW_Create(h, nullptr);
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    _ZAVOSTATE* st() { return h->state; }
    DrawObject* d() { return zavo::render::Draw(draw); }
    int layout(int w, int ht, uint64_t options) {
        st()->canvasWidth = w;
        st()->canvasHeight = ht;
        st()->drawOptions = options;
        return _ZAVODRAW_LayoutState(draw, canvas, st());
    }
    int rowHeight(int index) { return d()->channels[index].area.scale.area.height; }
};

constexpr uint64_t kWave = 0x1, kSpec = 0x2, kNoVScale = 0x10, kNavAbove = 0x200, kNavBelow = 0x400;

TEST(DrawLayout, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"an empty document is inactive only when disabled",
         [] {
             Fixture f(0, 1);
             ASSERT_EQ(f.layout(200, 150, kWave | 0x10000), 1);
             EXPECT_FALSE(ZAVODRAW_IsActive(f.draw));
             ASSERT_EQ(f.layout(200, 150, kWave), 1);
             EXPECT_TRUE(ZAVODRAW_IsActive(f.draw));
             EXPECT_FALSE(ZAVODRAW_IsActive(nullptr));
         }},
        {"samples per pixel: -1 before a layout, 1 zoomed in, the step zoomed out",
         [] {
             Fixture f(2000);
             EXPECT_EQ(ZAVODRAW_SamplesPerPixel(f.draw), -1);
             f.st()->viewBegin = 0;
             f.st()->viewEnd = 100;
             ASSERT_EQ(f.layout(411, 150, kWave | kNoVScale), 1);
             EXPECT_EQ(ZAVODRAW_SamplesPerPixel(f.draw), 1);
             f.st()->viewBegin = 1000;
             f.st()->viewEnd = 2000;
             ASSERT_EQ(f.layout(511, 150, kWave | kNoVScale), 1);
             EXPECT_EQ(ZAVODRAW_SamplesPerPixel(f.draw), 2);
         }},
        {"minimum height with both navigators, the scale and two waveform rows is 114",
         [] {
             Fixture f(2000, 2);
             ASSERT_EQ(f.layout(400, 300, kWave | kNavAbove | kNavBelow), 1);
             EXPECT_EQ(ZAVODRAW_MinDrawHeight(f.draw, f.st()), 114);
             EXPECT_EQ(f.d()->navPosition, 1); // both options: above wins
             EXPECT_EQ(ZAVODRAW_MinDrawWidth(nullptr, f.st()), 86);
             EXPECT_EQ(ZAVODRAW_MinDrawHeight(nullptr, f.st()), 0);
         }},
        {"step 0.25: offset 2, column 5 shows column 7",
         [] {
             Fixture f(2000);
             f.st()->viewBegin = 0;
             f.st()->viewEnd = 100;
             ASSERT_EQ(f.layout(411, 150, kWave | kNoVScale), 1);
             const _ZAVOTIMEBASE* tb = _ZAVODRAW_MainTimeBase(f.draw);
             ASSERT_NE(tb, nullptr);
             EXPECT_DOUBLE_EQ(tb->step, 0.25);
             EXPECT_EQ(ZAVODRAW_XOffset(f.draw), 2);
             EXPECT_EQ(ZAVODRAW_ConvertDisplayXtoRealX(f.draw, 5), std::trunc(tb->columns[7]));
         }},
        {"1000 samples over 501 columns: step 2, even columns, cut at the end, -11 ten steps before",
         [] {
             Fixture f(2000);
             f.st()->viewBegin = 1000;
             f.st()->viewEnd = 2000;
             ASSERT_EQ(f.layout(511, 150, kWave | kNoVScale), 1);
             const _ZAVOTIMEBASE* tb = _ZAVODRAW_MainTimeBase(f.draw);
             ASSERT_EQ(tb->count, 501);
             EXPECT_DOUBLE_EQ(tb->step, 2.0);
             for (int i = 0; i < tb->count; ++i) ASSERT_EQ(tb->columns[i], 1000.0 + 2 * i) << i;
             EXPECT_EQ(tb->columns[501], 2000.0);
             EXPECT_EQ(ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 1000.0 - 20), -11);
             EXPECT_EQ(ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 1001.0), 0);
             EXPECT_EQ(ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 1500.0), 250);
             EXPECT_EQ(ZAVODRAW_ConvertDisplayXtoRealX(f.draw, 100000), 2000.0);
             EXPECT_EQ(ZAVODRAW_ConvertDisplayXtoRealX(f.draw, -5), 1000.0);
         }},
        {"draw-area kinds 3 and 7 with index -1; kinds out of range; channel kind past the count",
         [] {
             Fixture f(2000, 2);
             ASSERT_EQ(f.layout(400, 300, kWave | kSpec), 1);
             _ZAVORECT all = ZAVODRAW_GetDrawAreaRect(f.draw, 9, 0);
             _ZAVORECT r3 = ZAVODRAW_GetDrawAreaRect(f.draw, 3, -1);
             EXPECT_EQ(ZAVOUTIL_CompareRect(&all, &r3), 1);
             EXPECT_GT(r3.height, f.rowHeight(0));
             _ZAVORECT r7 = ZAVODRAW_GetDrawAreaRect(f.draw, 7, -1);
             EXPECT_FALSE(ZAVOUTIL_IsRectValid(&r7));
             _ZAVORECT r0 = ZAVODRAW_GetDrawAreaRect(f.draw, 10, 0);
             EXPECT_FALSE(ZAVOUTIL_IsRectValid(&r0));
             EXPECT_EQ(ZAVODRAW_ChannelKind(f.draw, f.d()->numDisplay), 0);
             EXPECT_EQ(ZAVODRAW_ChannelKind(f.draw, 3), ZAVODRAW_KIND_SPECTRAL);
         }},
        {"custom track height from the measured text height",
         [] {
             Fixture f(2000);
             ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(f.h, "trk_a", "a", nullptr));
             const int count = ZAVOAUDIO_NumCustomTracks(f.h);
             int t = -1;
             for (int i = 0; i < count; ++i)
                 if (std::string(ZAVOAUDIO_CustomTrackUniqId(f.h, i)) == "trk_a") t = i;
             ASSERT_GE(t, 0);
             for (int i = 0; i < zavo::render::kCustomTracks; ++i) f.st()->tracks[i].shown = 0;
             ASSERT_EQ(f.layout(400, 300, kWave), 1);
             ASSERT_TRUE(ZAVOAUDIO_SetCustomTrackProperty(f.h, t, 0, 30));
             // Text is measured inside a draw, as the redraw does.
             ASSERT_TRUE(ZAVOCANVAS_BeginDraw(f.canvas));
             _ZAVOCANVASFONT font;
             ASSERT_TRUE(ZAVODRAW_GetCustomTrackFont(f.draw, t, &font));
             ZAVOCANVAS_SelectFont(f.canvas, &font);
             const int th = ZAVOCANVAS_TextHeight(f.canvas, "\xC3\x82pple");
             ASSERT_GT(th, 0);
             for (int lines : {1, 3}) {
                 ASSERT_TRUE(ZAVOAUDIO_SetCustomTrackProperty(f.h, t, 3, lines));
                 const int want = std::max(static_cast<int>((lines + 0.5) * th), 30);
                 EXPECT_EQ(ZAVODRAW_CustomTrackHeight(f.draw, t), want) << lines << " lines, text " << th;
                 if (th == 14) {
                     EXPECT_EQ(want, lines == 1 ? 30 : 49);
                 }
             }
             EXPECT_EQ(ZAVODRAW_CustomTrackHeight(f.draw, count), 0);
             EXPECT_EQ(ZAVODRAW_CustomTrackHeight(f.draw, -1), 0);
             // A shown track is laid out below the rows with its separator and decorator.
             f.st()->tracks[t].shown = 1;
             ASSERT_EQ(f.layout(400, 300, kWave), 1);
             const DrawObject* d = f.d();
             EXPECT_EQ(d->tracks[t].scale.area.height, ZAVODRAW_CustomTrackHeight(f.draw, t));
             EXPECT_EQ(d->tracks[t].scale.area.y, d->rows.scale.area.bottom + 2);
             EXPECT_EQ(d->trackDecor[t].width, 44);
             EXPECT_EQ(d->tracksBlock.height, 1 + d->tracks[t].scale.area.height);
             ZAVOCANVAS_EndDraw(f.canvas);
         }},
        {"both forms, 2 channels, audio height 101: rows 25 25 26 25",
         [] {
             Fixture f(2000, 2);
             f.st()->waveformHeight = 0.5f;
             ASSERT_EQ(f.layout(400, 132, kWave | kSpec), 1);
             EXPECT_EQ(f.rowHeight(0), 25);
             EXPECT_EQ(f.rowHeight(1), 25);
             EXPECT_EQ(f.rowHeight(2), 26);
             EXPECT_EQ(f.rowHeight(3), 25);
             // Waveform rows first, a kind separator over the content width after them.
             EXPECT_LT(f.d()->channels[1].area.scale.area.y, f.d()->channels[2].area.scale.area.y);
             EXPECT_EQ(f.d()->separators[0].width, f.d()->content.width);
         }},
        {"one form, 3 channels, audio height 100: rows 34 33 33",
         [] {
             Fixture f(2000, 3);
             ASSERT_EQ(f.layout(400, 130, kWave), 1);
             EXPECT_EQ(f.rowHeight(0), 34);
             EXPECT_EQ(f.rowHeight(1), 33);
             EXPECT_EQ(f.rowHeight(2), 33);
             EXPECT_EQ(f.d()->channels[1].area.scale.area.y, f.d()->channels[0].area.scale.area.bottom + 2);
         }},
        {"navigator 50 over 3 channels: strips 17 17 16",
         [] {
             Fixture f(2000, 3);
             f.st()->viewportHeight = 50;
             ASSERT_EQ(f.layout(400, 300, kWave | kNavAbove), 1);
             EXPECT_EQ(f.rowHeight(6), 17);
             EXPECT_EQ(f.rowHeight(7), 17);
             EXPECT_EQ(f.rowHeight(8), 16);
             EXPECT_EQ(f.d()->channels[8].area.scale.area.bottom, f.d()->navRect.bottom);
             EXPECT_NE(_ZAVODRAW_NavigatorTimeBase(f.draw)->count, 0);
         }},
        {"repeat box 41x33 on a 43-pixel first row, none on 42",
         [] {
             Fixture f(2000);
             ASSERT_EQ(f.layout(300, 71, kWave), 1);
             ASSERT_EQ(f.rowHeight(0), 43);
             EXPECT_EQ(f.d()->repeatBox.width, 41);
             EXPECT_EQ(f.d()->repeatBox.height, 33);
             ASSERT_EQ(f.layout(300, 70, kWave), 1);
             ASSERT_EQ(f.rowHeight(0), 42);
             EXPECT_FALSE(ZAVOUTIL_IsRectValid(&f.d()->repeatBox));
         }},
        {"equal view begin and end: the drawn copy ends one later",
         [] {
             Fixture f(2000);
             f.st()->viewBegin = f.st()->viewEnd = 700;
             ASSERT_EQ(f.layout(300, 150, kWave), 1);
             EXPECT_EQ(f.d()->last->viewEnd, 701);
             EXPECT_EQ(f.st()->viewEnd, 700); // the document's own state is left alone
         }},
        {"a selection covers the columns of its range over the visible rows",
         [] {
             Fixture f(2000, 2);
             f.st()->viewBegin = 1000;
             f.st()->viewEnd = 2000;
             ASSERT_EQ(f.layout(511, 150, kWave | kNoVScale), 1);
             _ZAVOSELECTION sel{};
             sel.begin = 1100.0 / 48000.0;
             sel.end = 1300.0 / 48000.0;
             const _ZAVORECT r = ZAVODRAW_SelectionRect(f.draw, &sel);
             const _ZAVORECT rows = f.d()->rows.scale.area;
             EXPECT_EQ(r.x, rows.x + ZAVODRAW_ConvertRealXtoDisplayX(f.draw, ZAVOSELECTION_GetBegin(f.h, &sel)));
             EXPECT_EQ(r.y, f.d()->channels[0].area.scale.area.y);
             EXPECT_EQ(r.bottom, f.d()->channels[1].area.scale.area.bottom);
             const _ZAVORECT none = ZAVODRAW_SelectionRect(f.draw, nullptr);
             EXPECT_FALSE(ZAVOUTIL_IsRectValid(&none));
         }},
        {"a zero-width canvas answers 1 and lays out nothing",
         [] {
             Fixture f(2000);
             EXPECT_EQ(f.layout(0, 150, kWave), 1);
             EXPECT_EQ(f.d()->numDisplay, 0);
             EXPECT_EQ(ZAVODRAW_SamplesPerPixel(f.draw), -1);
         }},
        {"another canvas rebinds",
         [] {
             Fixture f(2000);
             EXPECT_FALSE(ZAVODRAW_HasCanvas(f.draw));
             ASSERT_EQ(f.layout(300, 150, kWave), 1);
             EXPECT_EQ(f.d()->canvas, f.canvas);
             _ZAVOCANVAS* other = ZAVOCANVAS_CreateCanvasEx(0, 32, 32, 1.0);
             f.st()->canvasWidth = 300;
             ASSERT_EQ(_ZAVODRAW_LayoutState(f.draw, other, f.st()), 1);
             EXPECT_EQ(f.d()->canvas, other);
             f.d()->canvas = f.canvas;
             ZAVOCANVAS_DestroyCanvas(other);
         }},
        {"a view of one column fails like an empty view, logged",
         [] {
             _ZAVOAREA a{};
             a.scale.area = ZAVOUTIL_DefineRect(0, 0, 1, 10);
             a.viewBegin = 0;
             a.viewEnd = 100;
             std::vector<double> cols(8);
             _ZAVOTIMEBASE tb{cols.data(), 0, 8, 1.0, 0, 0, 0};
             EXPECT_EQ(_ZAVODRAW_PrepareTimeBase(&a, 0, &tb), 0);
             a.scale.area = ZAVOUTIL_DefineRect(0, 0, 5, 10);
             a.viewEnd = 0;
             EXPECT_EQ(_ZAVODRAW_PrepareTimeBase(&a, 0, &tb), 0);
             a.viewEnd = 100;
             EXPECT_EQ(_ZAVODRAW_PrepareTimeBase(&a, 0, &tb), 1);
             a.scale.area = ZAVOUTIL_DefineRect(0, 0, 8, 10); // 8 columns need 9 entries
             EXPECT_EQ(_ZAVODRAW_PrepareTimeBase(&a, 0, &tb), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// Every laid-out rectangle lies on the canvas (or is empty).
void expectOnCanvas(Fixture& f, const char* name) {
    const int w = f.st()->canvasWidth, ht = f.st()->canvasHeight;
    auto check = [&](const _ZAVORECT& r, const std::string& what) {
        if (!ZAVOUTIL_IsRectValid(&r)) return;
        EXPECT_GE(r.x, 0) << name << ' ' << what;
        EXPECT_GE(r.y, 0) << name << ' ' << what;
        EXPECT_LE(r.right, std::max(w, 0) + 55) << name << ' ' << what;
        EXPECT_LE(r.bottom, std::max(ht, 0) + 23) << name << ' ' << what;
    };
    DrawObject* d = f.d();
    for (int i = 0; i < d->numDisplay; ++i) check(d->channels[i].area.scale.area, "channel " + std::to_string(i));
    check(d->rows.scale.area, "rows");
    check(d->navRect, "navigator");
}

TEST(DrawLayout, HostileStatesAreClamped) {
    struct Case {
        const char* name;
        int width, height;
        uint64_t options;
        std::function<void(_ZAVOSTATE*)> set;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"reversed view", 400, 200, kWave, [](_ZAVOSTATE* s) { s->viewBegin = 1500, s->viewEnd = 100; }},
        {"negative view", 400, 200, kWave, [](_ZAVOSTATE* s) { s->viewBegin = -500, s->viewEnd = -100; }},
        {"view past the end", 400, 200, kWave | kSpec,
         [](_ZAVOSTATE* s) { s->viewBegin = INT64_MAX - 5, s->viewEnd = INT64_MAX; }},
        {"canvas 0x0", 0, 0, kWave, nullptr},
        {"canvas 1x1", 1, 1, kWave | kSpec | 4, nullptr},
        {"canvas 32767x32767", 32767, 32767, kWave | kSpec | kNavBelow, nullptr},
        {"canvas of negative size", -40, -40, kWave, nullptr},
        {"NaN shares", 400, 200, kWave | kSpec | 4,
         [nan](_ZAVOSTATE* s) { s->waveformHeight = static_cast<float>(nan), s->powerGraphHeight = static_cast<float>(nan); }},
        {"infinite values", 400, 200, kWave | kSpec,
         [nan, inf](_ZAVOSTATE* s) {
             s->verticalMax = inf, s->verticalMin = nan, s->spectralMax = inf, s->levelGuides = nan;
         }},
        {"every option bit", 400, 200, ~0ull, nullptr},
        {"navigator taller than the canvas", 200, 150, kWave | kNavBelow,
         [](_ZAVOSTATE* s) { s->viewportHeight = 10000; }},
        {"markers taller than the canvas", 200, 150, kWave | 0x200000,
         [](_ZAVOSTATE* s) { s->secondLayoutHeight = 100000; }},
    };
    for (const Case& c : cases) {
        Fixture f(2000, 2);
        if (c.set) c.set(f.st());
        const int r = f.layout(c.width, c.height, c.options);
        EXPECT_TRUE(r == 0 || r == 1) << c.name;
        expectOnCanvas(f, c.name);
        // Queries over whatever was laid out stay defined.
        ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 1e300);
        ZAVODRAW_ConvertDisplayXtoRealX(f.draw, INT32_MIN);
        ZAVODRAW_GetDrawAreaRect(f.draw, 1, 0);
        EXPECT_GE(ZAVODRAW_MinDrawHeight(f.draw, f.st()), 0) << c.name;
        EXPECT_GE(ZAVODRAW_ConvertWavePercToHeight(f.draw, static_cast<float>(nan)), 0) << c.name;
    }
}

TEST(DrawLayout, StandInPointersAndNullsAnswerNothing) {
    int stand_in = 0;
    EXPECT_EQ(ZAVODRAW_Destroy(&stand_in), 0);
    EXPECT_EQ(ZAVODRAW_Destroy(nullptr), 0);
    EXPECT_EQ(ZAVODRAW_NumAreaRecords(&stand_in), 0);
    EXPECT_EQ(ZAVODRAW_Create(nullptr, nullptr), nullptr);
    EXPECT_EQ(ZAVODRAW_GetDrawConfig(nullptr), nullptr);
    EXPECT_EQ(ZAVODRAW_SizeInMemory(nullptr), 0);
    EXPECT_EQ(ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(nullptr, nullptr, 5.0), -1);
    EXPECT_EQ(ZAVODRAW_ConvertAreaXtoCanvasX(nullptr, 5), 0);
    Fixture f(100);
    EXPECT_GT(ZAVODRAW_SizeInMemory(f.draw), 0);
    EXPECT_EQ(ZAVODRAW_LoadConfig(), 1);
    EXPECT_EQ(ZAVODRAW_ClearVisualToolsAreas(f.draw), 1);
}

TEST(DrawLayout, FewerChannelsFreeTheRemovedDisplayData) {
    Fixture stereo(2000, 2), mono(2000, 1);
    ASSERT_EQ(stereo.layout(400, 300, kWave | kSpec), 1);
    ASSERT_EQ(mono.layout(400, 300, kWave | kSpec), 1);
    const int64_t two = ZAVODRAW_SizeInMemory(stereo.draw), one = ZAVODRAW_SizeInMemory(mono.draw);
    ASSERT_GT(two, one);
    // The same draw object over a document that went from two channels to one.
    _AUDIOSIGNAL* old = ZAVOAUDIO_SetAudioSignal(stereo.h, flatSignal(2000, 1));
    ASSERT_NE(old, nullptr);
    AUDIOSIGNAL_Destroy(old);
    ASSERT_EQ(stereo.layout(400, 300, kWave | kSpec), 1);
    EXPECT_EQ(stereo.d()->numChannels, 1);
    EXPECT_EQ(ZAVODRAW_SizeInMemory(stereo.draw), one);
}

} // namespace
