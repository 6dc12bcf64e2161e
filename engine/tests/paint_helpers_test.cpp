// Painter helpers: conversions, rectangles with chosen corners, region boxes, the selection
// overlay, curves and the RMS level colours.
#include "zavo/qzavo_paint.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>

#include "support/gui_app.h"

// Stand-ins for the document's region colours and track options (the library reaches them
// through weak references).
static int32_t g_trackOptions = 0;
extern "C" {
__attribute__((visibility("default"))) uint32_t ZAVOAUDIO_GetRegionColor(_ZAVOAUDIO*, int) { return 0xff3060c0u; }
__attribute__((visibility("default"))) uint32_t ZAVOAUDIO_GetRegionSelectedColor(_ZAVOAUDIO*, int) { return 0xff00ff00u; }
__attribute__((visibility("default"))) uint32_t ZAVOAUDIO_GetRegionBorderColor(_ZAVOAUDIO*, int) { return 0xff0000ffu; }
__attribute__((visibility("default"))) int32_t ZAVOAUDIO_GetCustomTrackProperty(_ZAVOAUDIO*, int, int property) {
    return property == 1 ? g_trackOptions : 0;
}
}

namespace {

class Helpers : public testing::Test {
protected:
    void SetUp() override {
        enginetest::GuiApp();
        g_trackOptions = 0;
    }
    static QImage draw(int w, int h, const std::function<void(QPainter&)>& f) {
        QImage image = enginetest::BlankImage(w, h);
        QPainter p(&image);
        f(p);
        return image;
    }
};

TEST_F(Helpers, Conversions) {
    const QColor c = QZAVOPAINTER_toQColor(0x80112233u);
    EXPECT_EQ(c.rgba64().red(), 0x33 * 257);
    EXPECT_EQ(c.rgba64().green(), 0x22 * 257);
    EXPECT_EQ(c.rgba64().blue(), 0x11 * 257);
    EXPECT_EQ(c.rgba64().alpha(), 0x80 * 257);
    _ZAVORECT r{5, 6, 10, 4, 0, 0};
    EXPECT_EQ(QZAVOPAINTER_toQRect(&r), QRect(QPoint(5, 6), QPoint(14, 9)));
    EXPECT_TRUE(QZAVOPAINTER_toQRect(nullptr).isNull());
    _ZAVOCANVASFONT f{};
    std::snprintf(f.name, sizeof f.name, "DejaVu Sans");
    f.size = 11.5f;
    f.weight = 6;
    f.stretch = 3;
    const QFont q = QZAVOPAINTER_toQFont(&f);
    EXPECT_EQ(q.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(q.pointSizeF(), 11.5);
    EXPECT_EQ(q.weight(), QFont::Normal);
    EXPECT_EQ(q.stretch(), 100);
    std::memset(f.name, 'x', sizeof f.name); // no terminating zero: read to the end of the field
    EXPECT_EQ(QZAVOPAINTER_toQFont(&f).family().size(), 256);
}

TEST_F(Helpers, FillRectDiameters) {
    const QRectF r(10, 10, 5, 20);
    const auto fill = [&](unsigned d) {
        return draw(40, 40, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            QZAVOPAINTER_FillRect(&p, r, d, 0);
        });
    };
    const QImage rounded4 = draw(40, 40, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawRoundedRect(r, 2, 2);
    });
    EXPECT_TRUE(fill(7) == fill(4));
    EXPECT_TRUE(fill(4) == rounded4);
    EXPECT_TRUE(fill(6) == fill(4)); // limited to the width 5, then made even
    EXPECT_FALSE(fill(2) == fill(4));
    const QImage plain = draw(40, 40, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawRects(&r, 1);
    });
    EXPECT_TRUE(fill(1) == plain);
    EXPECT_FALSE(fill(4) == plain);
    // Negative sizes and a null painter draw nothing.
    EXPECT_TRUE(enginetest::IsBlank(draw(40, 40, [&](QPainter& p) {
        p.setBrush(Qt::red);
        QZAVOPAINTER_FillRect(&p, QRectF(10, 10, -5, 20), 4, 0);
    })));
    QZAVOPAINTER_FillRect(nullptr, r, 4, 0);
}

TEST_F(Helpers, FillRectFarLeftKeepsItsRightEdge) {
    // Shifted 10 pixels right, so the clipped left edge (-2 plain, -d rounded) shows.
    for (unsigned d : {0u, 6u}) {
        const QImage image = draw(80, 30, [&](QPainter& p) {
            p.translate(10, 0);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            QZAVOPAINTER_FillRect(&p, QRectF(-500, 5, 530, 20), d, 0x10000 | 0x20000 | 0x40000 | 0x80000);
        });
        const int left = d ? 10 - 6 : 10 - 2;
        EXPECT_EQ(qAlpha(image.pixel(left - 1, 15)), 0) << d;
        EXPECT_EQ(image.pixel(left, 15), qRgb(255, 0, 0)) << d;
        EXPECT_EQ(image.pixel(39, 15), qRgb(255, 0, 0)) << d;
        EXPECT_EQ(qAlpha(image.pixel(40, 15)), 0) << d;
    }
}

_AUDIOREGION* region(int track) {
    _AUDIOREGION* r = AUDIOREGION_CreateEx2("label", "comment", nullptr, 1, 1.0);
    AUDIOREGION_SetTrackIndex(r, track);
    return r;
}

TEST_F(Helpers, RegionBoxes) {
    _AUDIOREGION* r = region(0);
    const QRect rect(10, 10, 100, 30);
    const auto box = [&](_AUDIOREGION* reg, const QRect& at, unsigned flags, ReturnStatus* result = nullptr) {
        return draw(140, 60, [&](QPainter& p) {
            const ReturnStatus s = QZAVOPAINTER_DrawCustomTrackRegion(&p, nullptr, reg, at, flags);
            if (result) *result = s;
        });
    };
    ReturnStatus result = -1;
    // Current track (index 0 in the low byte): square top corners; rule switched off: rounded.
    const QImage current = box(r, rect, 0, &result);
    EXPECT_EQ(result, 0); // no font for the track's text yet
    EXPECT_GT(qAlpha(current.pixel(10, 11)), 150);
    EXPECT_LT(qAlpha(current.pixel(10, 11)), 255); // three quarters strength
    EXPECT_EQ(qAlpha(current.pixel(10, 37)), 0);   // bottom corners round
    const QImage other = box(r, rect, 0x80000);
    EXPECT_EQ(qAlpha(other.pixel(10, 11)), 0);
    EXPECT_GT(qAlpha(other.pixel(40, 20)), 150);
    g_trackOptions = 0x20; // square corners everywhere
    const QImage square = box(r, rect, 0x80000);
    EXPECT_GT(qAlpha(square.pixel(10, 11)), 150);
    EXPECT_GT(qAlpha(square.pixel(10, 37)), 150);
    g_trackOptions = 0;

    // Inset boxes: 9 pixels wide is inset, 8 is not.
    const QImage wide9 = box(r, QRect(10, 10, 9, 30), 0x1000 | 0x80000);
    const QImage wide8 = box(r, QRect(10, 10, 8, 30), 0x1000 | 0x80000);
    EXPECT_EQ(qAlpha(wide9.pixel(11, 25)), 0);
    EXPECT_EQ(qAlpha(wide9.pixel(14, 25)), 255); // full strength inside the inset
    EXPECT_EQ(qAlpha(wide8.pixel(11, 25)), 255);

    // Hidden region: dimmed on the canvas, full strength in pixmap mode.
    AUDIOREGION_Hide(r);
    EXPECT_LT(qAlpha(box(r, rect, 0x80000).pixel(40, 20)), 60);
    EXPECT_EQ(qAlpha(box(r, rect, 0x100).pixel(40, 20)), 255);
    EXPECT_EQ(qAlpha(box(r, rect, 0x100).pixel(10, 11)), 0); // all corners round in pixmap mode

    // A null rectangle draws nothing and answers 0.
    EXPECT_TRUE(enginetest::IsBlank(box(r, QRect(), 0, &result)));
    EXPECT_EQ(result, 0);
    _ZAVORECT neg{10, 10, -20, -5, 0, 0};
    draw(40, 40, [&](QPainter& p) { ZAVOPAINTER_DrawCustomTrackRegion(&p, nullptr, r, &neg, 0); });
    AUDIOREGION_Dispose(&r);
}

TEST_F(Helpers, SelectionOverlayPromptOnlyWhenItFits) {
    for (const QRect& rect : {QRect(0, 0, 30, 16), QRect(0, 0, 400, 60)}) {
        const QImage with = draw(400, 60, [&](QPainter& p) {
            EXPECT_EQ(QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(&p, nullptr, 0, rect, true), 1);
        });
        const QImage without = draw(400, 60, [&](QPainter& p) {
            QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(&p, nullptr, 0, rect, false);
        });
        EXPECT_FALSE(enginetest::IsBlank(without));
        EXPECT_EQ(with == without, rect.width() == 30) << rect.width();
    }
    draw(10, 10, [&](QPainter& p) { EXPECT_EQ(QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(&p, nullptr, 0, QRect(), true), 0); });
    EXPECT_EQ(QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(nullptr, nullptr, 0, QRect(0, 0, 9, 9), true), 0);
}

TEST_F(Helpers, Curves) {
    _ZKCURVE linear{};
    ZAVOCURVES_Get(&linear, 0);
    const QRect area(5, 7, 100, 50);
    const QImage got = draw(120, 70, [&](QPainter& p) {
        p.setPen(Qt::black);
        EXPECT_EQ(ZAVOPAINTER_DrawCurve(&p, area, &linear, false, false, QRect()), 1);
    });
    const QImage want = draw(120, 70, [&](QPainter& p) {
        p.setPen(Qt::black);
        QPolygonF points;
        for (int i = 0; i <= 100; ++i) points << QPointF(5 + i, 57 - 50 * (i / 100.0));
        p.drawPolyline(points);
    });
    EXPECT_TRUE(got == want);
    // The plain form with a clip draws only the clipped columns.
    _ZAVORECT a{5, 7, 100, 50, 104, 56}, clip{55, 0, 10, 70, 64, 69};
    const QImage clipped = draw(120, 70, [&](QPainter& p) {
        p.setPen(Qt::black);
        ZAVOPAINTER_DrawCurve(&p, &a, &linear, true, true, &clip);
    });
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 70; ++y)
            if (qAlpha(clipped.pixel(x, y))) {
                EXPECT_TRUE(x >= 55 && x <= 65) << x;
            }
    EXPECT_FALSE(enginetest::IsBlank(clipped));
    // One pixel wide: nothing drawn, still 1; no area: 0.
    const QImage thin = draw(20, 20, [&](QPainter& p) {
        EXPECT_EQ(ZAVOPAINTER_DrawCurve(&p, QRect(3, 3, 1, 10), &linear, false, false, QRect()), 1);
    });
    EXPECT_TRUE(enginetest::IsBlank(thin));
    EXPECT_EQ(ZAVOPAINTER_DrawCurve(nullptr, &a, &linear, false, false, nullptr), 0);
    draw(20, 20, [&](QPainter& p) { EXPECT_EQ(ZAVOPAINTER_DrawCurve(&p, QRect(), &linear, false, false, QRect()), 0); });

    // A curve of another provider may change behind the same record: it is evaluated every time.
    double level = 0.2;
    _ZKCURVE flat{};
    ZKCURVES_Initialize(&flat, 99, &level, [](void* d, double) { return *static_cast<double*>(d); });
    const auto drawFlat = [&] {
        return draw(120, 70, [&](QPainter& p) {
            p.setPen(Qt::black);
            ZAVOPAINTER_DrawCurve(&p, area, &flat, false, false, QRect());
        });
    };
    const QImage low = drawFlat();
    level = 0.8;
    EXPECT_FALSE(low == drawFlat());
    EXPECT_EQ(qAlpha(drawFlat().pixel(50, 57 - 40)), 255);

    const QPixmap pm = ZAVOPAINTER_CurvePixmap(QSize(40, 20), 2, linear, false, false, QPen(Qt::black), QBrush(Qt::white));
    EXPECT_EQ(pm.size(), QSize(80, 40));
    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0);
    EXPECT_EQ(pm.toImage().pixelColor(40, 20).alpha(), 255);
    const QPixmap levels = ZAVOPAINTER_CurvePixmap(QSize(40, 20), 2, &linear, 0.8, 0.2, QPen(Qt::black), QBrush(Qt::white));
    EXPECT_EQ(levels.size(), QSize(80, 40));
}

TEST_F(Helpers, RmsColours) {
    const RmsColorBarCache bar;
    const struct {
        double db;
        QColor want;
    } cases[] = {{10, QColor(120, 0, 0)},   {50, QColor(120, 0, 0)},  {0, QColor(255 - 67, 0, 0)},
                 {-10, QColor(255, 0, 0)},  {-20, QColor(255, 127, 0)}, {-30, QColor(255, 255, 0)},
                 {-45, QColor(127, 255, 0)}, {-60, QColor(0, 255, 0)},  {-90, QColor(0, 180, 0)},
                 {-170, QColor(0, 90, 0)},  {-250, QColor(0, 0, 0)},  {-1e9, QColor(0, 0, 0)},
                 {-INFINITY, QColor(0, 0, 0)}, {INFINITY, QColor(120, 0, 0)}};
    for (const auto& c : cases) EXPECT_EQ(bar.colorFromDb(c.db), c.want) << c.db;
    EXPECT_FALSE(bar.colorFromDb(NAN).isValid());
    const ColorBarCache& base = bar;
    EXPECT_EQ(base.colorFromDb(-30), QColor(255, 255, 0));
}

} // namespace
