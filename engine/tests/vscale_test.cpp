// Value scales: the steps between labelled ticks, the decibel and logarithmic tick lists, the label
// texts, and what the scale column, grid and zero line draw for chosen layouts.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_scales.h"

using namespace enginetest;
using zavo::render::DrawObject;

// Stand-ins for the toolbar services (the library reaches them through weak references): slot 16
// is an amplitude-scale toolbar 40 x 20 aligned at the bottom.
namespace {
int toolbarsDrawn = 0;
}
extern "C" {
__attribute__((visibility("default"))) int ZAVOCONFIG_ToolbarKind(int t) { return t == 16 ? 132 : 0; }
__attribute__((visibility("default"))) int ZAVOCONFIG_ToolbarAlignment(int) { return 8; }
__attribute__((visibility("default"))) int ZAVOCONFIG_ToolbarWidthEx(int, _ZAVOSTATE*) { return 40; }
__attribute__((visibility("default"))) int ZAVOCONFIG_ToolbarHeightEx(int, _ZAVOSTATE*) { return 20; }
__attribute__((visibility("default"))) int ZAVODRAW_DrawToolbar(void*, int) { return ++toolbarsDrawn; }
}

namespace {

// An area H pixels high showing values bottom..top, with the origin row the layout gives it.
_ZAVOAREA area(int32_t h, double top, double bottom, double maxValue) {
    _ZAVOAREA a{};
    a.scale.area = _ZAVORECT{0, 0, 100, h, 99, h - 1};
    a.scale.topValue = top;
    a.scale.bottomValue = bottom;
    a.scale.valueSpan = top - bottom;
    a.scale.zeroRow = top != bottom ? static_cast<int32_t>(std::trunc(bottom * h / (top - bottom) + h)) : h / 2;
    a.scale.splitRow = a.scale.zeroRow;
    a.maxValue = maxValue;
    return a;
}

double db(double v) { return std::pow(10.0, v / 20); }

TEST(ValueScaleSteps, Table) {
    struct Case {
        const char* name;
        double got, want;
    };
    const _ZAVOAREA full100 = area(100, 1, -1, 1), tall = area(1000, 1, -1, 1), low = area(40, 1, -1, 1);
    const _ZAVOAREA power = area(100, 0, -90, -90), hertz = area(200, 24000, 0, 24000);
    const Case cases[] = {
        {"normalised, 100 px over -1..1: 0.5 (25 px)", ZAVODRAW_EvalVertScaleStep(&full100, 3, 16), 0.5},
        {"percent, same channel: 50", ZAVODRAW_EvalVertScaleStep(&full100, 2, 16), 50},
        {"16-bit samples, c = 50: 20000", ZAVODRAW_EvalVertScaleStep(&full100, 0, 16), 20000},
        {"decibels, c = 50: 0 dB", ZAVODRAW_EvalVertScaleStep(&full100, 1, 16), 1.0},
        {"decibels, c = 500: -24 dB", ZAVODRAW_EvalVertScaleStep(&tall, 1, 16), db(-24)},
        {"decibels, c = 20: +3 dB", ZAVODRAW_EvalVertScaleStep(&low, 1, 16), db(3)},
        {"power, 100 px over 90 dB: -27", ZAVODRAW_EvalPowerScaleStep(&power, 8, 0), -27},
        {"hertz, 200 px over 0..24000: 2500",
         ZAVODRAW_EvalSpecScaleStep(&hertz, 0, 24000), 2500},
        {"vertical kind 4: 0", ZAVODRAW_EvalVertScaleStep(&full100, 4, 16), 0},
        {"vertical kind -1: 0", ZAVODRAW_EvalVertScaleStep(&full100, -1, 16), 0},
        {"spectral kind 4: 0", ZAVODRAW_EvalSpecScaleStep(&full100, 4, 24000), 0},
        {"power kind 16: 0", ZAVODRAW_EvalPowerScaleStep(&full100, 16, 0), 0},
        {"no area: 0", ZAVODRAW_EvalVertScaleStep(nullptr, 3, 16), 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9 * std::max(1.0, std::fabs(c.want))) << c.name;
}

TEST(ValueScaleSteps, DegenerateAreasGiveFiniteSteps) {
    // Empty, inverted and non-finite ranges, bad bit depths and rates: never a hang or a NaN step.
    const _ZAVOAREA areas[] = {area(100, 1, 1, 1),       area(100, -1, 1, 1),     area(0, 1, -1, 1),
                               area(100, NAN, -1, 1),    area(100, 1e300, -1e300, 1e300),
                               area(100, 1e-300, 0, 1e-300), area(30000, 24000, 23999, 24000)};
    for (const _ZAVOAREA& a : areas) {
        for (int k = 0; k < 4; ++k) {
            for (int bits : {0, 16, 64, 1000}) EXPECT_FALSE(std::isnan(ZAVODRAW_EvalVertScaleStep(&a, k, bits)));
            for (double f : {0.0, -1.0, 24000.0, 1e300, static_cast<double>(NAN)})
                EXPECT_FALSE(std::isnan(ZAVODRAW_EvalSpecScaleStep(&a, k, f)));
        }
        EXPECT_FALSE(std::isnan(ZAVODRAW_EvalPowerScaleStep(&a, 8, 0)));
    }
}

TEST(ValueScaleSteps, LabelTexts) {
    char buf[64];
    ASSERT_EQ(ZAVODRAW_PowerScaleString(nullptr, 8, 1, buf, sizeof buf, -6), 1);
    EXPECT_STREQ(buf, "-6.0 dB");
    ASSERT_EQ(ZAVODRAW_PowerScaleString(nullptr, 8, 0, buf, sizeof buf, -6), 1);
    EXPECT_STREQ(buf, " -6"); // the three-character field pads the two characters
    EXPECT_EQ(ZAVODRAW_PowerScaleString(nullptr, 1, 1, buf, sizeof buf, -6), 0);
    EXPECT_EQ(ZAVODRAW_PowerScaleString(nullptr, 8, 1, nullptr, 64, -6), 0);
    EXPECT_EQ(ZAVODRAW_VerticalScaleString(nullptr, 1, 0, buf, sizeof buf, 1), 0);
}

TEST(ValueScaleSteps, DecibelBoundsAndTicks) {
    double lower = 0, upper = 0;
    _ZAVODRAW_DecibelScaleBounds(1.0, db(-25), &lower, &upper);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(lower, -24); // moved up to the next grid value
    _ZAVODRAW_DecibelScaleBounds(0.0, -1.0, &lower, &upper);
    EXPECT_EQ(lower, -9999999);
    EXPECT_EQ(upper, -9999999);

    // 400 px over -1..1: rows 200 - 200 * amplitude; -18 is within 16 px of -24, -3 fits between -6 and 0.
    const _ZAVOAREA a = area(400, 1, -1, 1);
    double v[256];
    const int n = _ZAVODRAW_DecibelTicks(&a, -24, 0, v, 256);
    EXPECT_EQ(std::vector<double>(v, v + n), (std::vector<double>{-24, -12, -6, -3, 0}));
    EXPECT_LE(_ZAVODRAW_DecibelTicks(&a, -24, 0, v, 3), 3);
    EXPECT_EQ(_ZAVODRAW_DecibelTicks(&a, NAN, 0, v, 256), 0);
    EXPECT_EQ(_ZAVODRAW_DecibelTicks(&a, -INFINITY, 0, v, 256), 0);
    // A bound far below the grid still ends quickly with at most 256 values.
    EXPECT_LE(_ZAVODRAW_DecibelTicks(&a, -9999999, 1e6, v, 256), 256);
}

TEST(ValueScaleSteps, LogarithmicTicks) {
    // 300 px over 100..10000 Hz: 150 px per decade, ticks at least 30 px apart.
    const _ZAVOAREA a = area(300, 10000, 100, 10000);
    double v[256];
    const int n = _ZAVODRAW_LogFrequencyTicks(&a, 300, 30, 100, 10000, v, 256);
    EXPECT_EQ(std::vector<double>(v, v + n), (std::vector<double>{0, 200, 1000, 2000}));
    EXPECT_EQ(_ZAVODRAW_LogFrequencyTicks(&a, 300, 30, NAN, 10000, v, 256), 0);
    EXPECT_EQ(_ZAVODRAW_LogFrequencyTicks(&a, 300, 30, 100, INFINITY, v, 256), 0);
    EXPECT_EQ(_ZAVODRAW_LogFrequencyTicks(&a, 300, 30, 5000, 100, v, 256), 0); // inverted
    EXPECT_EQ(_ZAVODRAW_LogFrequencyTicks(&a, 300, 0, 100, 10000, v, 256), 0);  // no minimum distance
    // A tall area with a tiny minimum distance fills at most the capacity.
    const _ZAVOAREA tall = area(30000, 24000, 1, 24000);
    EXPECT_LE(_ZAVODRAW_LogFrequencyTicks(&tall, 30000, 1, 1, 24000, v, 256), 256);
    std::vector<double> few(8);
    EXPECT_LE(_ZAVODRAW_LogFrequencyTicks(&tall, 30000, 1, 1, 24000, few.data(), 8), 8);
}

// ---- Drawing ----

_AUDIOSIGNAL* flatSignal(int64_t n, int channels) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", 48000, channels);
    std::vector<float> v(static_cast<size_t>(n * channels), 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

constexpr int kW = 300, kH = 200;

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    explicit Fixture(int channels = 1) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(flatSignal(48000, channels), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, kW, kH);
        draw = ZAVODRAW_Create(h, nullptr);
        _ZAVOSTATE* st = h->state;
        st->viewBegin = 0;
        st->viewEnd = 48000;
        st->verticalMin = -1;
        st->verticalMax = 1;
        st->canvasWidth = kW;
        st->canvasHeight = kH;
        st->drawOptions = 0x1 | 0x8 | 0x8000;
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    DrawObject* d() { return zavo::render::Draw(draw); }
    bool layout() { return _ZAVODRAW_LayoutState(draw, canvas, h->state) == 1; }
    // Draws on a cleared canvas and answers the picture.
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

// Rows of an image region that hold a pixel close to an opaque colour (0xAABBGGRR word).
std::vector<int> rowsWith(const QImage& img, const _ZAVORECT& r, uint32_t color) {
    const QColor want(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
    std::vector<int> rows;
    for (int y = std::max(0, r.y); y < std::min(img.height(), r.y + r.height); ++y) {
        for (int x = std::max(0, r.x); x < std::min(img.width(), r.x + r.width); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - want.red()) < 8 && std::abs(c.green() - want.green()) < 8 &&
                std::abs(c.blue() - want.blue()) < 8) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST(ValueScaleDrawing, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"hidden vertical scale: nothing drawn, result 1",
         [] {
             Fixture f;
             f.h->state->drawOptions |= 0x10;
             ASSERT_TRUE(f.layout());
             int rc = 0;
             const QImage img = f.paint([&] { rc = ZAVODRAW_DrawVertScale(f.draw, 1); });
             EXPECT_EQ(rc, 1);
             EXPECT_TRUE(IsBlank(img));
         }},
        {"zero line at the origin row, none at the top edge",
         [] {
             Fixture f;
             ASSERT_TRUE(f.layout());
             DrawObject* d = f.d();
             d->config->zeroLine = 0xff0000ff;
             d->config->inactiveZeroLine = 0xff0000ff;
             const _ZAVORECT a = d->channels[0].area.scale.area;
             const int origin = d->channels[0].area.scale.zeroRow;
             QImage img = f.paint([&] { EXPECT_TRUE(ZAVODRAW_DrawZeroLineEx(f.draw, 0, a.width - 1, 1.0f)); });
             EXPECT_EQ(rowsWith(img, a, 0xff0000ff), std::vector<int>{a.y + origin});
             d->channels[0].area.scale.zeroRow = 0;
             img = f.paint([&] { EXPECT_TRUE(ZAVODRAW_DrawZeroLineEx(f.draw, 0, a.width - 1, 1.0f)); });
             EXPECT_TRUE(rowsWith(img, a, 0xff0000ff).empty());
             d->channels[0].area.scale.zeroRow = a.height;
             img = f.paint([&] { EXPECT_TRUE(ZAVODRAW_DrawZeroLineEx(f.draw, 0, a.width - 1, 1.0f)); });
             EXPECT_TRUE(rowsWith(img, a, 0xff0000ff).empty());
         }},
        {"a selection band of 3 px or less is left out, a wider one drawn",
         [] {
             Fixture f;
             f.h->state->vScaleKind = 3;
             f.h->state->drawOptions |= 0x100000; // no background: only the band fills the column
             ASSERT_TRUE(f.layout());
             DrawObject* d = f.d();
             const _ZAVORECT s = d->channels[0].scaleArea.scale.area;
             const _ZAVORECT inner{s.x + 8, s.y, s.width - 8, s.height, s.right, s.bottom};
             auto bandRows = [&](double a, double b) {
                 f.h->state->vScaleSelBegin = a;
                 f.h->state->vScaleSelEnd = b;
                 f.layout();
                 const QImage img = f.paint([&] { ZAVODRAW_DrawVertScale(f.draw, 1); });
                 int rows = 0;
                 for (int y = inner.y; y < inner.y + inner.height; ++y)
                     if (img.pixelColor(inner.x + inner.width - 2, y).alpha() > 0) ++rows;
                 return rows;
             };
             const double perRow = 2.0 / s.height;
             EXPECT_EQ(bandRows(0.5, 0.5 + 2.5 * perRow), 0);
             EXPECT_GT(bandRows(0.5, 0.5 + 20 * perRow), 15);
         }},
        {"no zero label when the origin is too close to the top",
         [] {
             Fixture f;
             f.h->state->vScaleKind = 3;
             f.h->state->verticalMax = 0.05; // origin a few pixels below the top
             f.h->state->verticalMin = -1;
             ASSERT_TRUE(f.layout());
             DrawObject* d = f.d();
             d->config->scaleFont.color = d->config->scaleFont.inactiveColor = 0xff00ff00;
             const _ZAVORECT s = d->channels[0].scaleArea.scale.area;
             const int origin = d->channels[0].scaleArea.scale.zeroRow;
             const QImage img = f.paint([&] { ZAVODRAW_DrawVertScale(f.draw, 1); });
             const _ZAVORECT top{s.x + 7, s.y, s.width - 7, origin + 12, 0, 0};
             EXPECT_TRUE(rowsWith(img, top, 0xff00ff00).empty());
             // The same channel with its origin in the middle carries the label there.
             f.h->state->verticalMax = 1;
             ASSERT_TRUE(f.layout());
             const int mid = d->channels[0].scaleArea.scale.zeroRow;
             const QImage labelled = f.paint([&] { ZAVODRAW_DrawVertScale(f.draw, 1); });
             const _ZAVORECT around{s.x + 7, s.y + mid - 12, s.width - 7, 24, 0, 0};
             EXPECT_FALSE(rowsWith(labelled, around, 0xff00ff00).empty());
         }},
        {"log frequency labels stay more than a text height apart",
         [] {
             Fixture f;
             f.h->state->drawOptions = 0x2 | 0x8 | 0x8000 | 0x100000;
             f.h->state->sScaleKind = 3;
             f.h->state->spectralMin = 100;
             f.h->state->spectralMax = 24000;
             ASSERT_TRUE(f.layout());
             DrawObject* d = f.d();
             _ZAVOCANVASFONT& font = d->config->scaleFont;
             std::snprintf(font.name, sizeof font.name, "DejaVu Sans");
             font.size = 7;
             font.shadow = 0;
             font.color = font.inactiveColor = 0xff00ff00;
             const _ZAVORECT s = d->channels[1].scaleArea.scale.area;
             ASSERT_GT(s.height, 100);
             const QImage img = f.paint([&] { ZAVODRAW_DrawVertScale(f.draw, 1); });
             const std::vector<int> rows = rowsWith(img, _ZAVORECT{s.x + 7, s.y, s.width - 7, s.height, 0, 0}, 0xff00ff00);
             std::vector<std::pair<int, int>> labels; // first and last row of each label
             for (int y : rows) {
                 if (labels.empty() || y != labels.back().second + 1) labels.push_back({y, y});
                 else labels.back().second = y;
             }
             EXPECT_GE(labels.size(), 2u);
             const int height = labels.empty() ? 0 : labels[0].second - labels[0].first + 1;
             for (size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].first - labels[i - 1].first, height);
         }},
        {"a bottom-aligned amplitude toolbar follows the last waveform channel",
         [] {
             Fixture f(2);
             f.h->state->drawOptions |= 0x40000000;
             ASSERT_TRUE(f.layout());
             DrawObject* d = f.d();
             f.h->state->toolbars[16][0] = 1;
             ASSERT_TRUE(f.layout());
             ASSERT_TRUE(d->channels[1].visible);
             const _ZAVORECT s = d->channels[1].scaleArea.scale.area;
             toolbarsDrawn = 0;
             f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawVertScaleOvelays(f.draw), 1); });
             EXPECT_EQ(toolbarsDrawn, 1);
             EXPECT_EQ(d->toolbarRects[16].x, s.x + 1);
             EXPECT_EQ(d->toolbarRects[16].y, s.y + s.height - 1 - 20 - 1);
             EXPECT_EQ(d->toolbarRects[16].width, 40);
         }},
        {"a string of a waveform channel follows the vertical kind",
         [] {
             Fixture f;
             f.h->state->vScaleKind = 1;
             ASSERT_TRUE(f.layout());
             char buf[64];
             ASSERT_EQ(ZAVODRAW_VerticalScaleString(f.draw, 1, 0, buf, sizeof buf, -6), 1);
             EXPECT_STREQ(buf, " -6");
             EXPECT_EQ(ZAVODRAW_VerticalScaleString(f.draw, 4, 0, buf, sizeof buf, -6), 0);
         }},
        {"every kind draws without fault over a degenerate range",
         [] {
             Fixture f;
             f.h->state->drawOptions = 0x3 | 0x4 | 0x8000 | 0x40000000;
             f.h->state->verticalMax = f.h->state->verticalMin = 0;
             f.h->state->spectralMin = 30000;
             f.h->state->spectralMax = 10;
             for (int k = -1; k < 6; ++k) {
                 f.h->state->vScaleKind = k;
                 f.h->state->sScaleKind = k;
                 ASSERT_TRUE(f.layout());
                 f.paint([&] {
                     ZAVODRAW_DrawVertScale(f.draw, 1);
                     ZAVODRAW_DrawVertScaleGrid(f.draw, 0, 200);
                     ZAVODRAW_DrawZeroLineEx(f.draw, 0, 200, 0.05f);
                     EXPECT_EQ(ZAVODRAW_DrawVertScaleOvelays(f.draw), 1);
                 });
             }
             EXPECT_EQ(ZAVODRAW_DrawVertScale(nullptr, 1), 0);
             EXPECT_EQ(ZAVODRAW_DrawVertScaleOvelays(nullptr), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

} // namespace
