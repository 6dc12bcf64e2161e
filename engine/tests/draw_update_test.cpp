// The canvas update: which path a change takes, how failures and zero sizes are answered, the
// level guides, separators and painting on real canvases, and the document's drawing entry.
#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_draw.h"

using namespace enginetest;
using zavo::render::DrawObject;

// Stand-ins for a few steps of the later renderer parts: they count their calls (the library sees
// them because this program is linked with -rdynamic).
namespace {
struct Counts {
    int selecting = 0, quickBox = 0, fullPath = 0, selections = 0, vertScale = 0, cursors = 0;
    bool operator==(const Counts&) const = default;
};
Counts g_counts;
bool g_failSelecting = false;
} // namespace

extern "C" {
int ZAVODRAW_UpdateSelecting(void*, _ZAVOSTATE*) {
    ++g_counts.selecting;
    return g_failSelecting ? 0 : 1;
}
int ZAVODRAW_ShowQuickBox(void*, const _ZAVORECT*) { return ++g_counts.quickBox, 1; }
int ZAVODRAW_UpdateVisibleRegion(void*) { return ++g_counts.fullPath, 1; }
int ZAVODRAW_DrawSelections(void*, const _ZAVOSELECTION*, int32_t, int32_t, int) { return ++g_counts.selections, 1; }
int ZAVODRAW_DrawVertScale(void*, int) { return ++g_counts.vertScale, 1; }
int _ZAVODRAW_DrawCursor(void*, int) { return ++g_counts.cursors, 1; }
}

namespace {

_AUDIOSIGNAL* flatSignal(int64_t n, int channels) {
    return enginetest::ConstantSignal(48000, channels, n, 0.25f);
}

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    explicit Fixture(int64_t n = 48000, int channels = 1, int w = 200, int ht = 150, uint64_t options = 1) {
        GuiApp();
        EXPECT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
        h = ZAVOAUDIO_NewFromSignalEx(flatSignal(n, channels), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, w, ht, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, w, ht);
        draw = ZAVODRAW_Create(h, canvas);
        ZAVODRAW_UpdateConfig(draw);
        st()->canvasWidth = w;
        st()->canvasHeight = ht;
        st()->drawOptions = options;
        st()->viewBegin = 0;
        st()->viewEnd = n > 0 ? n : 1;
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    _ZAVOSTATE* st() { return h->state; }
    DrawObject* d() { return zavo::render::Draw(draw); }
    // One update, then the state's pending changes are marked drawn (as the document's draw does).
    int update(_ZAVOCANVAS* cv = nullptr) {
        cv = cv ? cv : canvas;
        ZAVOCANVAS_BeginDraw(cv);
        const int r = ZAVODRAW_UpdateDraw(draw, cv, st());
        ZAVOCANVAS_EndDraw(cv);
        st()->pendingMask = 0;
        return r;
    }
    // Counts of one update after a settled full one.
    Counts countAfter(const std::function<void(_ZAVOSTATE*)>& change) {
        EXPECT_EQ(update(), 1);
        g_counts = {};
        change(st());
        EXPECT_EQ(update(), 1);
        return g_counts;
    }
    QImage image() {
        int32_t w = 0, ht = 0;
        ZAVOCANVAS_GetDimension(canvas, &w, &ht);
        QImage out = BlankImage(w, ht);
        QPainter p(&out);
        ZAVOCANVAS_Paint(canvas, &p, 0, 0, w, ht);
        return out;
    }
    // Runs fn on the visible image after filling it with white.
    void onWhite(const std::function<void()>& fn) {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        ZAVOCANVAS_SelectColor(canvas, 0xFFFFFFFFu);
        ZAVOCANVAS_FillRect(canvas, 0, 0, 0, 4000, 4000);
        fn();
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
    }
};

QColor fromWord(uint32_t c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, (c >> 24) & 0xff); }

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 && std::abs(qBlue(a) - qBlue(b)) <= 1;
}

TEST(DrawUpdate, PathForEachChange) {
    struct Case {
        const char* name;
        std::function<void(_ZAVOSTATE*)> change;
        Counts want;
    };
    const std::vector<Case> cases = {
        {"nothing changed: overlays only", [](_ZAVOSTATE*) {}, {}},
        {"only the tracked position: overlays only", [](_ZAVOSTATE* s) { s->trackX += 5; }, {}},
        {"selecting range", [](_ZAVOSTATE* s) { s->selecting.end = 0.01; }, {.selecting = 1}},
        {"selecting range with the ignored bit 0x1000",
         [](_ZAVOSTATE* s) {
             s->selecting.end = 0.02;
             s->pendingMask = 0x1000;
         },
         {.selecting = 1}},
        {"committed selections", [](_ZAVOSTATE* s) { s->selections.push_back({0.0, 0.1, 0, -1, nullptr, 0}); },
         {.selections = 1}},
        {"quick box", [](_ZAVOSTATE* s) { s->quickBox = {10, 10, 30, 20}; }, {.quickBox = 1}},
        {"vertical-scale overlay values", [](_ZAVOSTATE* s) { s->vScaleSelEnd = 0.5; }, {.vertScale = 1}},
        {"view: full path", [](_ZAVOSTATE* s) { s->viewEnd = 24000; },
         {.fullPath = 1, .selections = 2, .vertScale = 1, .cursors = 5}},
        {"clear bit alone: full path", [](_ZAVOSTATE* s) { s->pendingMask = 0x400; },
         {.fullPath = 1, .selections = 2, .vertScale = 1, .cursors = 5}},
    };
    for (const auto& c : cases) {
        Fixture f;
        Counts got = f.countAfter(c.change);
        got.cursors = c.want.fullPath ? got.cursors : 0; // every active update draws the cursors
        EXPECT_TRUE(got == c.want) << c.name << ": selecting " << got.selecting << " quick " << got.quickBox
                                   << " full " << got.fullPath << " selections " << got.selections << " vscale "
                                   << got.vertScale << " cursors " << got.cursors;
    }
}

TEST(DrawUpdate, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"a failed cheap update leaves a pending redraw: the same state next takes the full path",
         [] {
             Fixture f;
             ASSERT_EQ(f.update(), 1);
             g_failSelecting = true;
             f.st()->selecting.end = 0.01;
             EXPECT_EQ(f.update(), 0);
             g_failSelecting = false;
             EXPECT_NE(f.d()->last->drawOptions & (1ull << 61), 0u);
             g_counts = {};
             EXPECT_EQ(f.update(), 1);
             EXPECT_EQ(g_counts.fullPath, 1);
             EXPECT_EQ(f.d()->last->drawOptions & (1ull << 61), 0u);
         }},
        {"another canvas takes the full path and is bound",
         [] {
             Fixture f;
             ASSERT_EQ(f.update(), 1);
             _ZAVOCANVAS* other = ZAVOCANVAS_CreateCanvasEx(0, 200, 150, 1.0);
             ZAVOCANVAS_ResizeCanvas(other, 200, 150);
             g_counts = {};
             EXPECT_EQ(f.update(other), 1);
             EXPECT_EQ(g_counts.fullPath, 1);
             EXPECT_EQ(ZAVOCANVAS_GetDrawObject(other), f.draw);
             EXPECT_EQ(f.d()->canvas, other);
             g_counts = {};
             EXPECT_EQ(f.update(other), 1);
             EXPECT_EQ(g_counts.fullPath, 0);
             ZAVOCANVAS_DestroyCanvas(other);
         }},
        {"width 0 answers 1, draws nothing and keeps the last drawn state",
         [] {
             Fixture f;
             ASSERT_EQ(f.update(), 1);
             _ZAVOSTATE* last = f.d()->last;
             f.st()->canvasWidth = 0;
             g_counts = {};
             EXPECT_EQ(f.update(), 1);
             EXPECT_EQ(f.d()->last, last);
             EXPECT_TRUE(g_counts == Counts{});
         }},
        {"an inactive empty document: drawn, no cursors",
         [] {
             Fixture f(0, 1, 200, 150, 1 | 0x10000);
             g_counts = {};
             EXPECT_EQ(f.update(), 1);
             EXPECT_FALSE(ZAVODRAW_IsActive(f.draw));
             EXPECT_EQ(g_counts.cursors, 0);
             f.st()->drawOptions = 1;
             g_counts = {};
             EXPECT_EQ(f.update(), 1);
             EXPECT_TRUE(ZAVODRAW_IsActive(f.draw));
             EXPECT_EQ(g_counts.cursors, 5);
         }},
        {"limits past the end of the document: the navigator spans the document",
         [] {
             Fixture f(48000, 1, 200, 150, 1 | 0x400);
             f.st()->limitedBegin = INT64_MIN;
             f.st()->limitedEnd = INT64_MAX;
             EXPECT_EQ(f.update(), 1);
             const _ZAVOTIMEBASE* nav = _ZAVODRAW_NavigatorTimeBase(f.draw);
             ASSERT_NE(nav, nullptr);
             EXPECT_EQ(nav->begin, 0);
             EXPECT_EQ(nav->end, 48000);
         }},
        {"null draw object or canvas, or a configuration never loaded, answer 0",
         [] {
             Fixture f;
             EXPECT_EQ(ZAVODRAW_UpdateDraw(nullptr, f.canvas, f.st()), 0);
             EXPECT_EQ(ZAVODRAW_UpdateDraw(f.draw, nullptr, f.st()), 0);
             f.d()->config->valid = 0;
             EXPECT_EQ(f.update(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(DrawPaint, LevelGuideAtHalfShadesTheOuterQuarters) {
    // No margins, no scales: one waveform row of exactly 100 rows from the top.
    Fixture f(48000, 1, 120, 100, 0x1 | 0x8 | 0x10 | 0x40);
    f.st()->verticalMin = -1;
    f.st()->verticalMax = 1;
    f.st()->levelGuides = 0.5;
    ASSERT_EQ(_ZAVODRAW_LayoutState(f.draw, f.canvas, f.st()), 1);
    const _ZAVORECT row = f.d()->channels[0].area.scale.area;
    ASSERT_EQ(row.y, 0);
    ASSERT_EQ(row.height, 100);
    int r = 0;
    f.onWhite([&] { r = ZAVODRAW_DrawLevelGuides(f.draw, 0, row.width - 1); });
    EXPECT_EQ(r, 1);
    const QImage got = f.image();
    QImage shade = BlankImage(1, 1);
    shade.fill(Qt::white);
    {
        QPainter p(&shade);
        QColor c = fromWord(f.d()->config->levelGuidesBackground);
        c.setAlphaF(0.05f);
        p.fillRect(0, 0, 1, 1, c);
    }
    const QRgb s = shade.pixel(0, 0), white = qRgb(255, 255, 255);
    const int x = row.x + row.width / 2;
    for (int y = 0; y < 100; ++y) {
        const QRgb p = got.pixel(x, y);
        if (y <= 23 || y >= 76) {
            EXPECT_TRUE(near(p, s)) << "row " << y << " " << std::hex << p << " want " << s;
        } else if (y >= 27 && y <= 72) {
            EXPECT_TRUE(near(p, white)) << "row " << y;
        } else if (y == 24 || y == 75) {
            EXPECT_FALSE(near(p, white)) << "row " << y;
        }
    }
}

TEST(DrawPaint, SeparatorsWithTransparentBackgroundDrawNothing) {
    for (const bool transparent : {true, false}) {
        Fixture f(48000, 2, 120, 100, 0x1 | 0x8 | 0x10 | 0x40 | (transparent ? 0x100000 : 0));
        f.d()->config->showChannelSeparator = 1;
        f.d()->config->channelSeparator = 0xFF0000FFu; // red
        ASSERT_EQ(_ZAVODRAW_LayoutState(f.draw, f.canvas, f.st()), 1);
        const _ZAVORECT sep = f.d()->separators[3];
        ASSERT_GT(sep.width, 0);
        int r = 0;
        f.onWhite([&] { r = ZAVODRAW_DrawSeparators(f.draw); });
        EXPECT_EQ(r, 1);
        const QRgb p = f.image().pixel(sep.x + 5, sep.y);
        EXPECT_EQ(near(p, qRgb(255, 255, 255)), transparent) << std::hex << p;
        EXPECT_EQ(near(p, qRgb(255, 0, 0)), !transparent) << std::hex << p;
    }
}

TEST(DrawPaint, PaintOfAnActiveObjectOnlyCopies) {
    Fixture f(48000, 1, 80, 60);
    ASSERT_EQ(f.update(), 1);
    ASSERT_TRUE(ZAVODRAW_IsActive(f.draw));
    const QImage plain = f.image();
    for (const bool dim : {false, true}) {
        QImage out = BlankImage(80, 60);
        {
            QPainter p(&out);
            EXPECT_EQ(ZAVODRAW_PaintEx(f.draw, &p, 0, 0, 80, 60, dim), 1);
        }
        EXPECT_EQ(out == plain, !dim);
    }
    EXPECT_EQ(ZAVODRAW_PaintEx(nullptr, nullptr, 0, 0, 1, 1, false), 0);
}

// Document drawing entry.
struct WarningLog {
    std::vector<std::string> lines;
    static int handler(_EVENT_NOTIFICATION* e, void* ctx) {
        if (e->kind == ZKNOTIFY_WARNING && e->payload2)
            static_cast<WarningLog*>(ctx)->lines.emplace_back(static_cast<const char*>(e->payload2));
        return 1;
    }
};

struct Reentry {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    int inner = -1;
    static int handler(_EVENT_NOTIFICATION* e, void* ctx) {
        auto* r = static_cast<Reentry*>(ctx);
        if (e->kind == ZAVOAUDIO_BEFORE_DRAW && r->inner < 0) r->inner = ZAVOAUDIO_Draw(r->h, r->canvas);
        return 1;
    }
};

TEST(DocumentDraw, DrawsRefusesReentryAndNeverWaits) {
    GuiApp();
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(flatSignal(48000, 2), false, 0);
    _ZAVOCANVAS* canvas = ZAVOCANVAS_CreateCanvasEx(0, 300, 200, 1.0);
    ZAVOCANVAS_ResizeCanvas(canvas, 300, 200);
    EXPECT_EQ(ZAVOAUDIO_Draw(h, canvas), 1);
    EXPECT_EQ(h->state->canvasWidth, 300);
    EXPECT_EQ(ZAVOCANVAS_GetDrawObject(canvas), ZAVOAUDIO_GetDrawObject(h));

    WarningLog log;
    Reentry re{h, canvas};
    ZKNOTIFY_AddDefaultHandler(WarningLog::handler, &log, 0);
    ZAVOAUDIO_AddEventHandler(h, Reentry::handler, &re);
    EXPECT_EQ(ZAVOAUDIO_Draw(h, canvas), 1);
    ZAVOAUDIO_DelEventHandler(h, Reentry::handler, &re);
    ZKNOTIFY_DelDefaultHandler(WarningLog::handler, &log);
    EXPECT_EQ(re.inner, 0);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "ZAVOAUDIO_Draw: Recursive call to ZAVOAUDIO_Draw!"), 1);

    std::atomic<bool> held{false}, done{false};
    std::thread editor([&] {
        ZAVOAUDIO_GetWriteAccessEx(h, false);
        held = true;
        while (!done) std::this_thread::yield();
        ZAVOAUDIO_ReleaseWriteAccess(h);
    });
    while (!held) std::this_thread::yield();
    EXPECT_EQ(ZAVOAUDIO_Draw(h, canvas), 0);
    done = true;
    editor.join();
    EXPECT_EQ(ZAVOAUDIO_Draw(h, canvas), 1);
    ZAVOAUDIO_Close(h);
    ZAVOCANVAS_DestroyCanvas(canvas);
}

} // namespace
