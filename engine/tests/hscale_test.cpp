// The time ruler: tick steps per kind, the tick list and its limits, display positions of samples,
// label fading at the edges and the grid drawn from the ticks.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_scales.h"
#include "zavo/zavo_toolbars.h"
#include "zavo/zavo_selection.h"

using namespace enginetest;
using zavo::render::DrawObject;

namespace {

_AUDIOSIGNAL* flatSignal(int64_t n) {
    return enginetest::ConstantSignal(48000, 1, n, 0.25f);
}

constexpr int kW = 400, kH = 200;
const double kCounts[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 25000,
                          50000, 100000};

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    explicit Fixture(int kind, int64_t begin = 0, int64_t end = 48000) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(flatSignal(96000), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, kW, kH);
        draw = ZAVODRAW_Create(h, nullptr);
        _ZAVOSTATE* st = h->state;
        st->viewBegin = begin;
        st->viewEnd = end;
        st->verticalMin = -1;
        st->verticalMax = 1;
        st->canvasWidth = kW;
        st->canvasHeight = kH;
        st->drawOptions = 0x1 | 0x8000;
        st->hScaleKind = kind;
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    DrawObject* d() { return zavo::render::Draw(draw); }
    _ZAVOHORZSCALEDATA* data() { return static_cast<_ZAVOHORZSCALEDATA*>(d()->hscaleData); }
    // Text is measured only while the canvas draws.
    template <class F>
    auto drawing(F body) {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        auto r = body();
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
        return r;
    }
    int rebuild() { return drawing([&] { return ZAVODRAW_HorzScalePrepareDisplayData(draw); }); }
    bool prepare() { return _ZAVODRAW_LayoutState(draw, canvas, h->state) == 1 && rebuild() == 1; }
    // The minimum tick spacing for a label template: half of its width plus 12.
    double minSpacing(const char* text) {
        const int w = drawing([&] {
            ZAVOCANVAS_SelectFont(canvas, &d()->config->scaleFont);
            return ZAVOCANVAS_TextWidth(canvas, text);
        });
        EXPECT_GT(w, 0);
        return (w + 12) / 2;
    }
    double minSpacingAt(int64_t position) {
        char buf[64] = {};
        ZAVOAUDIO_SampleToTimeString(h, position, buf, sizeof buf);
        for (char* p = buf; *p; ++p)
            if (*p >= '0' && *p <= '9') *p = '0';
        return minSpacing(buf);
    }
    double pixels(double samples) {
        const _ZAVOAREA& a = d()->hscale;
        return a.scale.area.width * samples / (a.viewEnd - a.viewBegin);
    }
    QImage paint(const std::function<void()>& body) {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        ZAVOCANVAS_Clear(canvas);
        body();
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
        QImage out = BlankImage(kW, kH);
        QPainter p(&out);
        ZAVOCANVAS_Paint(canvas, &p, 0, 0, kW, kH);
        return out;
    }
};

int maxGreenAlpha(const QImage& img, int x0, int x1, int y0, int y1) {
    int best = 0;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.green() > 3 * c.red() + 10 && c.green() > 3 * c.blue() + 10) best = std::max(best, c.alpha());
        }
    return best;
}

TEST(TimeRuler, Steps) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"unknown kind: step 1 and only the first 512 ticks",
         [] {
             Fixture f(3);
             ASSERT_TRUE(f.prepare());
             EXPECT_EQ(ZAVODRAW_GetHorzScaleStep(f.draw), 1);
             EXPECT_EQ(f.data()->count, 512);
             EXPECT_EQ(f.data()->ticks[0].sample, -1);
             EXPECT_EQ(f.data()->ticks[511].sample, 510);
         }},
        {"samples far zoomed out: the candidates grow by the decade factor",
         [] {
             Fixture f(1);
             ASSERT_TRUE(f.prepare());
             f.d()->hscale.viewEnd = 2.0e9; // a half-day view at 48 kHz
             ASSERT_EQ(f.rebuild(), 1);
             double g = 1;
             while (f.pixels(100000 * g) < 80) g *= 10;
             EXPECT_GT(g, 1);
             const double b = f.minSpacingAt(2000000000);
             double want = 0;
             for (double k : kCounts)
                 if (f.pixels(k * g) >= b) {
                     want = k * g;
                     break;
                 }
             EXPECT_EQ(ZAVODRAW_GetHorzScaleStep(f.draw), static_cast<int64_t>(want));
             EXPECT_LE(f.data()->count, 512);
         }},
        {"frames at high zoom: halves and quarters of a frame, whole samples",
         [] {
             Fixture f(4, 0, 100);
             ASSERT_TRUE(f.prepare());
             const double frame = static_cast<double>(ZAVOAUDIO_FrameLength(f.h));
             const double b = f.minSpacingAt(100);
             double step = frame, dist = f.pixels(frame);
             while (dist > b && step > 1) {
                 dist /= 2;
                 if (dist < b) break;
                 step /= 2;
             }
             EXPECT_LT(step, frame);
             EXPECT_EQ(ZAVODRAW_GetHorzScaleStep(f.draw), static_cast<int64_t>(std::floor(step + 0.5)));
             EXPECT_GE(ZAVODRAW_GetHorzScaleStep(f.draw), 1);
         }},
        {"beats in 6/8: candidates are powers of two over 8 bars",
         [] {
             Fixture f(16);
             ASSERT_EQ(ZAVOAUDIO_SetBeatsConfigEx(f.h, 6, 8, false, 0, 120.0), 1);
             ASSERT_TRUE(f.prepare());
             ASSERT_EQ(f.d()->last->beats.note, 8);
             const double bar = static_cast<double>(ZAVOAUDIO_ScaleBarLength(f.h));
             const double b = f.minSpacing("0.00.00");
             double want = 4194304 * bar;
             for (int k = -5; k <= 22; ++k)
                 if (f.pixels(std::ldexp(1.0, k) / 8 * bar) >= b) {
                     want = std::ldexp(1.0, k) / 8 * bar;
                     break;
                 }
             EXPECT_EQ(ZAVODRAW_GetHorzScaleStep(f.draw), static_cast<int64_t>(std::floor(want + 0.5)));
             // A note value that cannot divide takes the fallback, still a whole positive step.
             f.d()->last->beats.note = 0;
             ASSERT_EQ(f.rebuild(), 1);
             EXPECT_EQ(ZAVODRAW_GetHorzScaleStep(f.draw), static_cast<int64_t>(std::floor(4194304 * bar + 0.5)));
             f.d()->last->beats.note = -4;
             ASSERT_EQ(f.rebuild(), 1);
             EXPECT_GE(ZAVODRAW_GetHorzScaleStep(f.draw), 1);
         }},
        {"time: labels on every second tick, ticks spaced as the step",
         [] {
             Fixture f(2);
             ASSERT_TRUE(f.prepare());
             const _ZAVOHORZSCALEDATA* hd = f.data();
             ASSERT_GE(hd->count, 2);
             EXPECT_EQ(hd->spacing, hd->ticks[1].x - hd->ticks[0].x);
             EXPECT_GE(hd->spacing, f.minSpacingAt(48000) - 1);
             for (int64_t i = 0; i < hd->count; ++i) {
                 EXPECT_EQ(hd->ticks[i].labelled, hd->ticks[i].sample % (2 * hd->step) == 0);
                 if (i) {
                     EXPECT_EQ(hd->ticks[i].sample - hd->ticks[i - 1].sample, hd->step);
                 }
             }
             EXPECT_EQ(hd->ticks[hd->count].x, hd->ticks[hd->count - 1].x + hd->spacing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(TimeRuler, PositionsAndEmptyList) {
    Fixture f(2);
    ASSERT_TRUE(f.prepare());
    const _ZAVOHORZSCALEDATA* hd = f.data();
    ASSERT_GE(hd->count, 3);
    EXPECT_EQ(ZAVODRAW_HorzScaleGetDisplayXPos(f.draw, hd->ticks[1].sample), hd->ticks[1].x);
    EXPECT_EQ(ZAVODRAW_HorzScaleGetDisplayXPos(f.draw, hd->ticks[0].sample - 1), -1);
    EXPECT_EQ(ZAVODRAW_HorzScaleGetDisplayXPos(f.draw, hd->ticks[hd->count - 1].sample + 1), -1);
    EXPECT_EQ(ZAVODRAW_HorzScaleGetDisplayXPos(nullptr, 0), -1);
    EXPECT_EQ(ZAVODRAW_GetHorzScaleStep(nullptr), -1);

    // A view whose end lies before its start: no ticks, and the grid draws nothing.
    f.d()->hscale.viewBegin = 40000;
    f.d()->hscale.viewEnd = 0;
    ASSERT_EQ(f.rebuild(), 1);
    EXPECT_EQ(hd->count, 0);
    EXPECT_EQ(hd->ticks[0].x, 0);
    EXPECT_EQ(ZAVODRAW_HorzScaleGetDisplayXPos(f.draw, 0), -1);
    const QImage img = f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawHorzScaleGrid(f.draw, 0, kW), 1); });
    EXPECT_TRUE(IsBlank(img));
}

TEST(TimeRuler, GridFollowsTicks) {
    Fixture f(2);
    ASSERT_TRUE(f.prepare());
    DrawObject* d = f.d();
    d->config->scaleGrid = 0xff0000ff;
    const QImage img = f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawHorzScaleGrid(f.draw, 0, d->audioWidth - 1), 1); });
    const _ZAVORECT a = d->channels[0].area.scale.area;
    const _ZAVOHORZSCALEDATA* hd = f.data();
    for (int64_t i = 0; i < hd->count; ++i) {
        const int x = d->hscale.scale.area.x + hd->ticks[i].x;
        if (hd->ticks[i].x < 0 || x >= a.x + a.width) continue;
        const QColor c = img.pixelColor(x, a.y + a.height / 2);
        EXPECT_EQ(c.red(), 255) << "tick " << i;
    }
    EXPECT_EQ(img.pixelColor(d->hscale.scale.area.x + hd->ticks[1].x + 2, a.y + a.height / 2).alpha(), 0);
    // Hidden grids: nothing drawn, result 1.
    d->last->drawOptions |= 0x20;
    EXPECT_TRUE(IsBlank(f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawHorzScaleGrid(f.draw, 0, kW), 1); })));
}

TEST(TimeRuler, LabelsFadeAtTheEdges) {
    Fixture f(2);
    ASSERT_TRUE(f.prepare());
    DrawObject* d = f.d();
    d->config->scaleFont.color = d->config->scaleFont.inactiveColor = 0xff00ff00;
    d->config->scaleFont.shadow = 0;
    d->config->scaleBackground = 0;
    d->last->drawOptions |= 0x100000;
    _ZAVOHORZSCALEDATA* hd = f.data();
    const _ZAVORECT r = d->hscale.scale.area;
    // Three labelled ticks: fully inside, crossing the right edge, partly left of the left edge.
    hd->count = 3;
    hd->spacing = 0;
    hd->ticks[0] = {-30, 0, true};
    hd->ticks[1] = {150, 48000, true};
    hd->ticks[2] = {r.width - 20, 96000, true};
    hd->ticks[3] = {r.width + 100, 0, false};
    const QImage img = f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawHorzScale(f.draw, 0, r.width - 1, true), 1); });
    const int inside = maxGreenAlpha(img, r.x + 154, r.x + 150 + 120, r.y - 5, r.y + r.height + 5);
    const int right = maxGreenAlpha(img, r.x + r.width - 16, r.x + r.width + 55, r.y - 5, r.y + r.height + 5);
    const int left = maxGreenAlpha(img, r.x, r.x + 100, r.y - 5, r.y + r.height + 5);
    EXPECT_GT(inside, 240);
    EXPECT_GT(right, 0);
    EXPECT_LT(right, inside / 2);
    EXPECT_LT(left, inside);
}

TEST(TimeRuler, HostileViews) {
    // Half-day views, inverted and empty ones, every kind: bounded lists, whole steps of at least 1.
    for (int kind : {0, 1, 2, 4, 8, 16, 32, 63, 1000}) {
        Fixture f(kind);
        ASSERT_TRUE(f.prepare());
        const double views[][2] = {{0, 2.0e9}, {2.0e9, 0}, {5, 5}, {-1e18, 1e18}, {0, NAN}, {1e17, 1e17 + 10}};
        for (const auto& v : views) {
            for (int shifted = 0; shifted < 2; ++shifted) {
                f.d()->hscale.viewBegin = v[0];
                f.d()->hscale.viewEnd = v[1];
                // Unshifted, the view starts far left of the laid-out columns.
                f.d()->audioView.viewBegin = shifted ? 0 : v[0];
                ASSERT_EQ(f.rebuild(), 1);
                EXPECT_GE(ZAVODRAW_GetHorzScaleStep(f.draw), 1);
                EXPECT_LE(f.data()->count, 512);
                f.paint([&] {
                    ZAVODRAW_DrawHorzScale(f.draw, 0, kW, true);
                    ZAVODRAW_DrawHorzScaleGrid(f.draw, 0, kW);
                });
            }
        }
    }
}

TEST(TimeRuler, OffsetBox) {
    Fixture f(2);
    f.h->state->drawOptions |= 0x40000000;
    ASSERT_TRUE(f.prepare());
    DrawObject* d = f.d();
    EXPECT_EQ(ZAVODRAW_DrawHorzScaleOvelays(f.draw), 1);
    EXPECT_FALSE(ZAVOUTIL_IsRectValid(&d->overlays[1])); // no selector shown, no edit open
    d->last->toolbars[14][0] = 1;
    f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawHorzScaleOvelays(f.draw), 1); });
    const _ZAVORECT r = d->hscale.scale.area;
    // The box sits at the end of the ruler the time toolbar is aligned to.
    EXPECT_EQ(d->overlays[1].x, ZAVOCONFIG_ToolbarAlignment(14) == 2 ? r.x + r.width - 128 : r.x + 8);
    EXPECT_EQ(d->overlays[1].y, r.y - 50 + 15);
    EXPECT_EQ(d->overlays[1].width, 120);
    d->last->drawOptions &= ~0x40000000ull;
    d->overlays[1] = _ZAVORECT{};
    EXPECT_EQ(ZAVODRAW_DrawHorzScaleOvelays(f.draw), 1);
    EXPECT_FALSE(ZAVOUTIL_IsRectValid(&d->overlays[1]));
}

} // namespace
