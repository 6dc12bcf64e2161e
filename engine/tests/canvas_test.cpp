// The drawing canvas over its Qt back end: lifecycle, targets, overlays, block copies, pixels of
// the primitives against plain QPainter references, text, images and bad input.
#include "zavo/zavo_canvas.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../canvas/canvas_qt_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"

namespace {

constexpr uint32_t kRed = 0xff0000ff;

struct CanvasFixture : testing::Test {
    void SetUp() override { enginetest::GuiApp(); }
};

// Draws through a fresh canvas and answers the main image painted onto a QImage.
QImage throughCanvas(int w, int h, double ratio, const std::function<void(_ZAVOCANVAS*)>& draw,
                     bool lowProfile = false) {
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, w, h, ratio);
    EXPECT_NE(cv, nullptr);
    if (!cv) return QImage();
    ZAVOCANVAS_ResizeCanvas(cv, w, h);
    ZAVOCANVAS_UseLowProfile(cv, lowProfile);
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN);
    draw(cv);
    ZAVOCANVAS_SelectTarget(cv, -1);
    ZAVOCANVAS_EndDraw(cv);
    QImage out = enginetest::BlankImage(w, h);
    {
        QPainter p(&out);
        EXPECT_EQ(ZAVOCANVAS_Paint(cv, &p, 0, 0, w, h), 1);
    }
    ZAVOCANVAS_DestroyCanvas(cv);
    return out;
}

// The same through a plain painter on a pixmap of that ratio, set up as the canvas sets it up.
QImage reference(int w, int h, double ratio, const std::function<void(QPainter&)>& draw) {
    QPixmap pm(static_cast<int>(w * ratio), static_cast<int>(h * ratio));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        QBrush b(QColor(255, 0, 0));
        p.setPen(QPen(b, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(b);
        draw(p);
    }
    QImage out = enginetest::BlankImage(w, h);
    QPainter p(&out);
    p.drawPixmap(QPointF(0, 0), pm, QRectF(0, 0, w * ratio, h * ratio));
    return out;
}

// Log lines reaching the default handlers while a scope runs.
struct LogCapture {
    static int handler(_EVENT_NOTIFICATION* n, void* user) {
        if (n && n->kind == 4 && n->payload2)
            static_cast<std::vector<std::string>*>(user)->push_back(static_cast<const char*>(n->payload2));
        return 0;
    }
    std::vector<std::string> lines;
    LogCapture() { ZKNOTIFY_AddDefaultHandler(handler, &lines, 0); }
    ~LogCapture() { ZKNOTIFY_DelDefaultHandler(handler, &lines); }
    bool contains(const std::string& s) const {
        for (const auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
};

TEST_F(CanvasFixture, Lifecycle) {
    // Size 0 answers null and still records the ratio.
    EXPECT_EQ(ZAVOCANVAS_CreateCanvasEx(0, 0, 10, 3.0), nullptr);
    EXPECT_EQ(ZAVOCANVAS_PixelRatio(nullptr), 3.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int kind, w, h;
        double ratio;
    } refused[] = {{1, 10, 10, 1}, {0, -1, 10, 1}, {0, 100000, 100000, 1}, {0, 10, 10, 0},
                   {0, 10, 10, nan}, {0, 10, 10, 1e9}, {0, 10, 10, -2}};
    for (const auto& r : refused) EXPECT_EQ(ZAVOCANVAS_CreateCanvasEx(r.kind, r.w, r.h, r.ratio), nullptr) << r.w;

    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 800, 600, 1.0);
    ASSERT_NE(cv, nullptr);
    int32_t w = -1, h = -1;
    EXPECT_EQ(ZAVOCANVAS_GetDimension(cv, &w, &h), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(ZAVOCANVAS_GetDimension(cv, &w, nullptr), 0);
    {
        LogCapture log;
        EXPECT_EQ(ZAVOCANVAS_ResizeCanvas(cv, 400, 300), 1);
        EXPECT_FALSE(log.contains("Canvas resized"));
    }
    ZAVOCANVAS_GetDimension(cv, &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    ZAVOCANVAS_GetMaxDimension(cv, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    {
        LogCapture log;
        EXPECT_EQ(ZAVOCANVAS_ResizeCanvas(cv, 1000, 300), 1);
        EXPECT_TRUE(log.contains("ZAVOCANVAS_ResizeCanvas: Canvas resized (1000,600)"));
    }
    ZAVOCANVAS_GetMaxDimension(cv, &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(ZAVOCANVAS_ResizeCanvas(cv, 0, 10), 0);
    // A growth the back end cannot hold keeps the old one.
    EXPECT_EQ(ZAVOCANVAS_ResizeCanvas(cv, 100000, 100000), 0);
    ZAVOCANVAS_GetMaxDimension(cv, &w, &h);
    EXPECT_EQ(w, 1000);

    // Guards without a pass; range checks of the float functions.
    EXPECT_EQ(ZAVOCANVAS_SetAlphaFactor(cv, 1.5f), -1.0f);
    EXPECT_EQ(ZAVOCANVAS_SetAlphaFactor(cv, -0.1f), -1.0f);
    EXPECT_EQ(ZAVOCANVAS_SetOpacity(cv, -0.5f), -1.0f);
    EXPECT_EQ(ZAVOCANVAS_SetAlphaFactor(cv, 0.5f), 1.0f);
    EXPECT_EQ(ZAVOCANVAS_SetAlphaFactor(cv, 0.5f), 0.5f);
    EXPECT_EQ(ZAVOCANVAS_DrawLine(cv, 0, 0, 1, 1), 0); // no pass
    EXPECT_EQ(ZAVOCANVAS_Opacity(nullptr), -1.0f);

    // Target 1 twice reaches the back end once: the clip of the first start survives.
    ASSERT_EQ(ZAVOCANVAS_BeginDraw(cv), 1);
    EXPECT_EQ(ZAVOCANVAS_SelectTarget(cv, 1), 1);
    _ZAVORECT r = ZAVOUTIL_DefineRect(0, 0, 10, 10);
    EXPECT_EQ(ZAVOCANVAS_SetDrawArea(cv, &r), 1);
    auto* p = static_cast<QPainter*>(ZAVOCANVAS_GetActivePainter(cv));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->hasClipping());
    EXPECT_EQ(ZAVOCANVAS_SelectTarget(cv, 1), 1);
    EXPECT_TRUE(p->hasClipping());
    EXPECT_EQ(ZAVOCANVAS_SelectTarget(cv, -1), 1);
    EXPECT_EQ(ZAVOCANVAS_SelectTarget(cv, 1), 1);
    EXPECT_FALSE(p->hasClipping());
    EXPECT_EQ(ZAVOCANVAS_ClearDrawArea(cv), 1);
    // A lent painter is refused while the own one exists.
    QImage other = enginetest::BlankImage(4, 4);
    QPainter lent(&other);
    EXPECT_EQ(ZAVOCANVAS_SetPainter(cv, &lent), 0);
    EXPECT_EQ(ZAVOCANVAS_ClearPainter(cv), 0);
    // Destroying with an open pass frees the own painter.
    EXPECT_EQ(ZAVOCANVAS_DestroyCanvas(cv), 1);
    lent.end();

    // Ratio 2: images twice the size, the polygon cache at ratio 1 with a border.
    _ZAVOCANVASQT* qt = ZAVOCANVASQT_CreateCanvas(0, 100, 50, 2.0);
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->main->size(), QSize(200, 100));
    EXPECT_EQ(qt->memory->size(), QSize(200, 100));
    EXPECT_EQ(qt->backup->size(), QSize(200, 100));
    EXPECT_EQ(qt->polyCache->size(), QSize(102, 52));
    EXPECT_EQ(qt->polyCache->devicePixelRatio(), 1.0);
    EXPECT_EQ(qt->lineOffset, 0.0f);
    EXPECT_EQ(qt->scale, 2.0);
    EXPECT_EQ(ZAVOCANVASQT_PixelRatio(qt), 2.0);
    ZAVOCANVASQT_DestroyCanvas(qt);
    qt = ZAVOCANVASQT_CreateCanvas(0, 100, 50, 0.5);
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->scale, 1.0);
    EXPECT_EQ(qt->lineOffset, 0.5f);
    ZAVOCANVASQT_DestroyCanvas(qt);
    EXPECT_EQ(ZAVOCANVASQT_PixelRatio(nullptr), 1.0);
}

TEST_F(CanvasFixture, PenAndBrushState) {
    _ZAVOCANVASQT* qt = ZAVOCANVASQT_CreateCanvas(0, 20, 20, 1.0);
    ASSERT_NE(qt, nullptr);
    ZAVOCANVASQT_BeginDraw(qt);
    ZAVOCANVASQT_SelectTarget(qt, 1);
    ZAVOCANVASQT_SetLineStyle(qt, 7, 2.0f);
    EXPECT_EQ(qt->pen.style(), Qt::SolidLine);
    EXPECT_EQ(qt->pen.widthF(), 2.0);
    ZAVOCANVASQT_SetLineStyle(qt, 1, 0);
    EXPECT_EQ(qt->pen.style(), Qt::DashLine);
    EXPECT_EQ(qt->pen.widthF(), 2.0);
    ZAVOCANVASQT_SetBrushPattern(qt, 18);
    EXPECT_EQ(qt->brush.style(), Qt::NoBrush);
    ZAVOCANVASQT_SetBrushPattern(qt, 15);
    EXPECT_EQ(qt->brush.style(), Qt::ConicalGradientPattern);
    ZAVOCANVASQT_SetBrushPattern(qt, 0);
    ZAVOCANVASQT_SelectColor(qt, kRed);
    const float xs[] = {1, 5, 1}, ys[] = {1, 1, 5};
    EXPECT_EQ(ZAVOCANVASQT_DrawPolygon(qt, xs, ys, 3, 0xff00ff00), 1);
    EXPECT_EQ(qt->brush.color(), qt->pen.color());
    ZAVOCANVASQT_SaveContext(qt);
    ZAVOCANVASQT_SelectFontColor(qt, 0xff00ff00);
    ZAVOCANVASQT_RestoreContext(qt);
    EXPECT_EQ(qt->fontColor, qt->pen.color());
    EXPECT_EQ(ZAVOCANVASQT_LineTo(qt, 3, 3), 0);
    EXPECT_EQ(ZAVOCANVASQT_InitPath(qt), 1);
    EXPECT_EQ(ZAVOCANVASQT_InitPath(qt), 0);
    EXPECT_EQ(ZAVOCANVASQT_LineTo(qt, 3, 3), 1);
    EXPECT_EQ(ZAVOCANVASQT_ClosePath(qt), 1);
    EXPECT_EQ(ZAVOCANVASQT_ClosePath(qt), 0);
    EXPECT_EQ(ZAVOCANVASQT_DrawAlphaRect(qt, 0, 0, 5, 5, 0x300), 0);
    EXPECT_EQ(ZAVOCANVASQT_MoveBlock(qt, 0, 0, 5, 5), 0);
    ZAVOCANVASQT_EndDraw(qt);
    ZAVOCANVASQT_DestroyCanvas(qt);
}

TEST_F(CanvasFixture, LinesMatchPlainPainter) {
    for (double ratio : {1.0, 2.0}) {
        const QImage got = throughCanvas(20, 10, ratio, [](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectColor(cv, kRed);
            ZAVOCANVAS_DrawLine(cv, 0, 0, 10, 0);
        });
        const QImage want = reference(20, 10, ratio, [](QPainter& p) { p.drawLine(QLineF(0.5, 0.5, 10.5, 0.5)); });
        EXPECT_EQ(got, want) << ratio;
        EXPECT_FALSE(enginetest::IsBlank(got));
    }
}

TEST_F(CanvasFixture, FittedRectangles) {
    // (flags, x, y, w, h) and the rectangle plus corner value the back end must receive.
    const struct {
        uint32_t flags;
        float x, y, w, h;
        QRectF drawn;
        int corner;
    } cases[] = {
        {18, 10, 10, 30, 10, QRectF(10, 10, 30, 10), 10},
        {18 | 0x30000, 10, 10, 30, 10, QRectF(10, 10, 30, 10), 18},
        {18, 10, 10, 30, 1, QRectF(10, 10, 30, 1), 0},
        {0, -50, 5, 70, 10, QRectF(-2, 5, 21, 10), 0},
        {0, 5, -50, 10, 70, QRectF(5, -1, 10, 21), 0},
        {8, -50, 5, 70, 20, QRectF(-8, 5, 28, 20), 8},
        {0, 90, 5, 30, 10, QRectF(90, 5, 11, 10), 0},
    };
    for (double ratio : {1.0, 2.0})
    for (const auto& k : cases) {
        const QImage got = throughCanvas(100, 40, ratio, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectColor(cv, kRed);
            EXPECT_EQ(ZAVOCANVAS_FillRect(cv, k.flags, k.x, k.y, k.w, k.h), 1);
        });
        const QImage want = reference(100, 40, ratio, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            if (!k.corner) p.drawRect(k.drawn);
            else {
                _ZAVOCANVASQT* qt = ZAVOCANVASQT_CreateCanvas(0, 1, 1, 1.0);
                ZAVOCANVASQT_SetPainter(qt, &p);
                ZAVOCANVASQT_SelectColor(qt, kRed);
                ZAVOCANVASQT_FillRect(qt, k.corner, k.flags & 0xf0000, 0, k.drawn.x(), k.drawn.y(), k.drawn.width(),
                                      k.drawn.height());
                ZAVOCANVASQT_ClearPainter(qt);
                ZAVOCANVASQT_DestroyCanvas(qt);
            }
        });
        EXPECT_EQ(got, want) << k.flags << " " << k.x << " " << k.y << " ratio " << ratio;
    }
    // A negative size draws nothing.
    throughCanvas(10, 10, 1.0, [](_ZAVOCANVAS* cv) { EXPECT_EQ(ZAVOCANVAS_FillRect(cv, 0, 0, 0, -1, 5), 0); });
}

TEST_F(CanvasFixture, ShadowSidesLeftOut) {
    // Left and top bands out: only the right and bottom bands and the bottom-right corner remain.
    for (double ratio : {1.0, 2.0}) {
        const QImage got = throughCanvas(60, 60, ratio, [](_ZAVOCANVAS* cv) {
            EXPECT_EQ(ZAVOCANVAS_OuterShadowColorRect(cv, 20, 20, 20, 20, 5, 0xff300000u, 0xff000000), 1);
        });
        EXPECT_EQ(qAlpha(got.pixel(17, 30)), 0) << ratio; // left
        EXPECT_EQ(qAlpha(got.pixel(30, 17)), 0) << ratio; // top
        EXPECT_EQ(qAlpha(got.pixel(17, 17)), 0) << ratio; // top-left corner
        EXPECT_EQ(qAlpha(got.pixel(42, 17)), 0) << ratio; // top-right corner
        EXPECT_EQ(qAlpha(got.pixel(17, 42)), 0) << ratio; // bottom-left corner
        EXPECT_GT(qAlpha(got.pixel(40, 30)), 0) << ratio; // right
        EXPECT_GT(qAlpha(got.pixel(30, 40)), 0) << ratio; // bottom
        EXPECT_GT(qAlpha(got.pixel(40, 40)), 0) << ratio; // bottom-right corner
    }
}

TEST_F(CanvasFixture, AlphaDirectionsAndColourBar) {
    const struct {
        int direction;
        QPoint dark, light;
    } cases[] = {{0x100, {18, 5}, {1, 5}}, {0x200, {1, 5}, {18, 5}}, {0x400, {5, 1}, {5, 18}}, {0x800, {5, 18}, {5, 1}}};
    for (double ratio : {1.0, 2.0})
        for (const auto& k : cases) {
            const QImage got = throughCanvas(20, 20, ratio, [&](_ZAVOCANVAS* cv) {
                EXPECT_EQ(ZAVOCANVAS_DrawAlphaRect(cv, 0, 0, 20, 20, k.direction), 1);
            });
            EXPECT_GT(qAlpha(got.pixel(k.dark)), qAlpha(got.pixel(k.light))) << k.direction << " ratio " << ratio;
        }
    // The zero line of -60..6 dB lies at int(n * (60/66)^(1/0.55)).
    const int n = 100;
    const int row = static_cast<int>(n * std::pow(60.0 / 66.0, 1.8181818181818181));
    const QImage bar = throughCanvas(10, n, 1.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawRMSColorBar(cv, 0, 0, 10, n, -60, 6), 1);
    }, true);
    EXPECT_EQ(bar.pixelColor(5, row), QColor(Qt::white));
    const QImage noLine = throughCanvas(10, n, 1.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawRMSColorBar(cv, 0, 0, 10, n, -60, 0), 1);
    });
    for (int y = 0; y < n; ++y) EXPECT_NE(noLine.pixelColor(5, y), QColor(Qt::white)) << y;
    // One row shows the lowest level, not a division by zero.
    throughCanvas(10, 1, 1.0, [&](_ZAVOCANVAS* cv) { EXPECT_EQ(ZAVOCANVAS_DrawRMSColorBar(cv, 0, 0, 10, 1, -60, 6), 1); });
}

TEST_F(CanvasFixture, Overlays) {
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 40, 20, 1.0);
    ASSERT_NE(cv, nullptr);
    ZAVOCANVAS_ResizeCanvas(cv, 40, 20);
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, 1);
    ZAVOCANVAS_SelectColor(cv, 0xff00ff00);
    ZAVOCANVAS_FillRect(cv, 0, 0, 0, 40, 20);
    // Two overlapping saves: the overlap is copied once, so the picture from before both stays.
    EXPECT_EQ(ZAVOCANVAS_SaveOverlay(cv, 0, 0, 10, 10), 1);
    ZAVOCANVAS_SelectColor(cv, kRed);
    ZAVOCANVAS_FillRect(cv, 0, 0, 0, 10, 10);
    EXPECT_EQ(ZAVOCANVAS_SaveOverlay(cv, 5, 5, 10, 10), 1);
    ZAVOCANVAS_FillRect(cv, 0, 5, 5, 10, 10);
    EXPECT_EQ(ZAVOCANVAS_RestoreOverlay(cv), 1);
    EXPECT_EQ(ZAVOCANVAS_RestoreOverlay(cv), 1); // nothing saved: draws nothing
    ZAVOCANVAS_SelectTarget(cv, -1);
    ZAVOCANVAS_EndDraw(cv);
    QImage out = enginetest::BlankImage(40, 20);
    {
        QPainter p(&out);
        ZAVOCANVAS_Paint(cv, &p, 0, 0, 40, 20);
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(out.pixelColor(x, y), QColor(0, 255, 0)) << x << "," << y;

    // A restore within a rectangle outside the saved area draws nothing and keeps it.
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, 1);
    ZAVOCANVAS_SaveOverlay(cv, 0, 0, 5, 5);
    ZAVOCANVAS_SelectColor(cv, kRed);
    ZAVOCANVAS_FillRect(cv, 0, 0, 0, 5, 5);
    _ZAVORECT far = ZAVOUTIL_DefineRect(30, 10, 5, 5);
    EXPECT_EQ(ZAVOCANVAS_RestoreOverlayRect(cv, &far), 1);
    _ZAVORECT bad = ZAVOUTIL_DefineRect(0, 0, 0, 5);
    EXPECT_EQ(ZAVOCANVAS_SaveOverlayRect(cv, &bad), 1);
    EXPECT_EQ(ZAVOCANVAS_RestoreOverlay(cv), 1);
    ZAVOCANVAS_SelectTarget(cv, -1);
    ZAVOCANVAS_EndDraw(cv);
    {
        QPainter p(&out);
        ZAVOCANVAS_Paint(cv, &p, 0, 0, 40, 20);
    }
    EXPECT_EQ(out.pixelColor(2, 2), QColor(0, 255, 0));
    ZAVOCANVAS_DestroyCanvas(cv);
}

TEST_F(CanvasFixture, MoveBlockEqualsCopyOutAndBack) {
    auto scene = [](_ZAVOCANVAS* cv) {
        ZAVOCANVAS_SelectColor(cv, kRed);
        ZAVOCANVAS_FillRect(cv, 0, 2, 2, 12, 8);
        ZAVOCANVAS_SelectColor(cv, 0xffff0000);
        ZAVOCANVAS_FillRect(cv, 0, 6, 4, 3, 3);
    };
    for (double ratio : {1.0, 2.0}) {
        const QImage moved = throughCanvas(40, 20, ratio, [&](_ZAVOCANVAS* cv) {
            scene(cv);
            EXPECT_EQ(ZAVOCANVAS_MoveBlock2(cv, 1, 0, 0, 20, 12, 1, 10, 0), 1);
        });
        const QImage copied = throughCanvas(40, 20, ratio, [&](_ZAVOCANVAS* cv) {
            scene(cv);
            EXPECT_EQ(ZAVOCANVAS_MoveBlock2(cv, 1, 0, 0, 20, 12, 2, 0, 0), 1);
            EXPECT_EQ(ZAVOCANVAS_MoveBlock2(cv, 2, 0, 0, 20, 12, 1, 10, 0), 1);
        });
        EXPECT_EQ(moved, copied) << ratio;
        EXPECT_EQ(moved.pixelColor(14, 5), QColor(255, 0, 0));
    }
    // Blocks far outside the image copy nothing and allocate nothing.
    throughCanvas(10, 10, 1.0, [](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_MoveBlock2(cv, 1, -2000000000, 0, 2000000000, 2000000000, 1, 0, 0), 1);
        EXPECT_EQ(ZAVOCANVAS_MoveBlock2(cv, 1, 0, 0, 0, 5, 1, 0, 0), 0);
        EXPECT_EQ(ZAVOCANVAS_MoveBlock(cv, 0, 0, 5, 5, 1, 1), 0);
    });
}

TEST_F(CanvasFixture, DecodingTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\bsef", "\\ef"},
        {"a\\ae", "a\xC3\xA6"},
        {"x\\zz", "x?"},
        {"ab\\", "ab"},
        {"\\'a", "?"},
        {"\\' b", "\xCA\xBC b"},
        {"\\'", "\xCA\xBC"},
        {"\\a", "?"},
        {"plain", "plain"},
    };
    for (const auto& k : cases) {
        char* got = ZAVOCANVASQT_DecodeText(k.in);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, k.out) << k.in;
        EXPECT_LE(std::strlen(got), std::strlen(k.in));
        std::free(got);
    }
}

_ZAVOCANVASFONT pinnedFont(float size, int stretch = 0, uint8_t shadow = 0) {
    _ZAVOCANVASFONT f{};
    std::snprintf(f.name, sizeof f.name, "DejaVu Sans");
    f.size = size;
    f.stretch = stretch;
    f.shadow = shadow;
    f.color = 0xff0000ff;
    return f;
}

TEST_F(CanvasFixture, TextLines) {
    const _ZAVOCANVASFONT f = pinnedFont(10, 0, 1);
    QFont qf(QStringLiteral("DejaVu Sans"));
    qf.setPointSizeF(10);
    qf.setWeight(QFont::Normal);
    qf.setStretch(100);
    const QImage got = throughCanvas(120, 40, 1.0, [&](_ZAVOCANVAS* cv) {
        ZAVOCANVAS_SelectFont(cv, &f);
        EXPECT_EQ(ZAVOCANVAS_TextOut(cv, 10, 20 - 13, "Hag"), 1);
        EXPECT_EQ(ZAVOCANVAS_TextHeight(cv, "x"), QFontMetrics(qf).height() + 2);
        EXPECT_EQ(ZAVOCANVAS_TextWidth(cv, "\\ae"), QFontMetrics(qf).horizontalAdvance(QString(QChar(0xE6))));
    });
    const QImage want = reference(120, 40, 1.0, [&](QPainter& p) {
        p.setFont(qf);
        const int base = 7 + p.fontMetrics().ascent() + 1;
        p.setPen(Qt::black);
        p.drawText(QPointF(11, base + 1), QStringLiteral("Hag"));
        p.setPen(QColor(255, 0, 0));
        p.drawText(QPointF(10, base), QStringLiteral("Hag"));
    });
    EXPECT_EQ(got, want);
    // A narrow width condenses to three quarters of the stretch.
    for (const auto& [index, stretch] : {std::pair{0, 75}, std::pair{1, 37}}) {
        const _ZAVOCANVASFONT g = pinnedFont(10, index);
        const QImage narrow = throughCanvas(120, 40, 1.0, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectFont(cv, &g);
            ZAVOCANVAS_TextOutInWidth(cv, 0, 0, 5, "Wide text");
        });
        const QImage expect = reference(120, 40, 1.0, [&](QPainter& p) {
            QFont h(QStringLiteral("DejaVu Sans"));
            h.setPointSizeF(10);
            h.setWeight(QFont::Normal);
            h.setStretch(stretch);
            p.setFont(h);
            p.setPen(QColor(255, 0, 0));
            p.drawText(QPointF(0, p.fontMetrics().ascent() + 1), QStringLiteral("Wide text"));
        });
        EXPECT_EQ(narrow, expect) << stretch;
    }
}

TEST_F(CanvasFixture, FontFitting) {
    _ZAVOCANVASFONT f = pinnedFont(10);
    ASSERT_EQ(ZAVOCANVAS_AdjustFontSizeForHeight(&f, "Hg", 30), 1);
    QFont q(QStringLiteral("DejaVu Sans"));
    q.setPointSizeF(f.size);
    const double h = QFontMetricsF(q).tightBoundingRect(QStringLiteral("Hg")).height();
    EXPECT_NEAR(h, 30, 0.08 * 30 + 1);
    q.setPointSizeF(f.size + 0.25);
    EXPECT_NE(QFontMetricsF(q).tightBoundingRect(QStringLiteral("Hg")).height(), h);
    _ZAVOCANVASFONT g = pinnedFont(10);
    ASSERT_EQ(ZAVOCANVAS_AdjustFontSize(&g, "Long label", 40, 30), 1);
    q.setPointSizeF(g.size);
    EXPECT_LE(QFontMetricsF(q).tightBoundingRect(QStringLiteral("Long label")).width(), 40);
    // Boxes that are not positive or finite and empty texts keep the size.
    _ZAVOCANVASFONT k = pinnedFont(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {0.0, -5.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ZAVOCANVAS_AdjustFontSizeForHeight(&k, "x", bad), 0);
    EXPECT_EQ(ZAVOCANVAS_AdjustFontSizeForHeight(&k, "", 20), 0);
    EXPECT_EQ(ZAVOCANVAS_AdjustFontSize(&k, "x", -1, 20), 0);
    EXPECT_EQ(k.size, 10.0f);
    // A huge box stops at the largest size.
    ASSERT_EQ(ZAVOCANVAS_AdjustFontSizeForHeight(&k, "x", 1e9), 1);
    EXPECT_LE(k.size, 512.0f);
}

TEST_F(CanvasFixture, TextBoxes) {
    const _ZAVOCANVASFONT f = pinnedFont(10);
    throughCanvas(200, 100, 1.0, [&](_ZAVOCANVAS* cv) {
        ZAVOCANVAS_SelectFont(cv, &f);
        const int th = ZAVOCANVAS_TextHeight(cv, "");
        _ZAVORECT oneLine = ZAVOUTIL_DefineRect(0, 0, 200, th);
        EXPECT_EQ(ZAVOCANVAS_FillRectangleText(cv, &oneLine, "drawn nowhere", 0), 1);
        EXPECT_EQ(ZAVOCANVAS_FillRectangleText(cv, &oneLine, nullptr, 0), 1);
        const int32_t x = 10;
        const int32_t one = ZAVOCANVAS_TextWidth(cv, "1");
        EXPECT_EQ(ZAVOCANVAS_DrawChar(cv, x, 0, '1', one + 4), x + one + 4);
        EXPECT_EQ(ZAVOCANVAS_CharWidth(cv, '1', 0), one);
    });
    // Three lines into a two-line box: one line and an ellipsis with 0x4, nothing without.
    const char* text = "alpha beta gamma";
    auto box = [&](uint32_t flags) {
        return throughCanvas(200, 100, 1.0, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectFont(cv, &f);
            const int th = ZAVOCANVAS_TextHeight(cv, "");
            const int ww = ZAVOCANVAS_TextWidth(cv, "gamma") + 2;
            _ZAVORECT r = ZAVOUTIL_DefineRect(0, 0, ww, 2 * th + 1);
            EXPECT_EQ(ZAVOCANVAS_FillRectangleText(cv, &r, text, flags), 1);
        });
    };
    EXPECT_TRUE(enginetest::IsBlank(box(1)));
    EXPECT_FALSE(enginetest::IsBlank(box(1 | 4)));
}

// One line in a wide box: the alignment bits move the same ink by whole pixels.
TEST_F(CanvasFixture, TextBoxAlignment) {
    const _ZAVOCANVASFONT f = pinnedFont(10);
    constexpr int W = 200;
    int tw = 0;
    auto leftInk = [&](uint32_t flags) {
        const QImage img = throughCanvas(W, 40, 1.0, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectFont(cv, &f);
            tw = ZAVOCANVAS_TextWidth(cv, "Hxy");
            _ZAVORECT r = ZAVOUTIL_DefineRect(0, 0, W, 40);
            EXPECT_EQ(ZAVOCANVAS_FillRectangleText(cv, &r, "Hxy", flags), 1);
        });
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < 40; ++y)
                if (qAlpha(img.pixel(x, y)) > 0) return x;
        return -1;
    };
    const int left = leftInk(1);
    ASSERT_GE(left, 0);
    struct Row { uint32_t flags; int shift; };
    for (const Row& row : {Row{3, 0}, Row{0, W / 2 - tw / 2}, Row{2, W - tw}})
        EXPECT_EQ(leftInk(row.flags), left + row.shift) << row.flags;
}

// Each variant file serves its own mode and state; every other pair shows the base file.
TEST_F(CanvasFixture, IconVariants) {
    enginetest::TempDir dir;
    auto save = [&](const std::string& path, QColor c) {
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(c);
        ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
    };
    struct Row { const char* suffix; int mode, state; };
    const Row rows[] = {{"_on.png", 0, 0},       {"_selected.png", 3, 1}, {"_selected_on.png", 3, 0},
                        {"_active.png", 2, 1},   {"_active_on.png", 2, 0}, {"_disabled.png", 1, 1},
                        {"_disabled_on.png", 1, 0}};
    for (const Row& row : rows) {
        enginetest::TempDir here;
        const std::string base = here.path("icon.png");
        save(base, Qt::red);
        save(here.path(std::string("icon") + row.suffix), Qt::green);
        ZAVOCANVAS_ICON icon = ZAVOCANVAS_LoadIconFromFile(base.c_str());
        ASSERT_NE(icon, nullptr) << row.suffix;
        // Pairs in the on state without a file of their own follow Qt's nearest match: only the
        // off state, which the interface paints, is pinned for them.
        for (int mode = 0; mode < 4; ++mode)
            for (int state = 0; state < 2; ++state) {
                if (state == 0 && !(mode == row.mode && state == row.state)) continue;
                const QImage got = throughCanvas(8, 8, 1.0, [&](_ZAVOCANVAS* cv) {
                    EXPECT_EQ(ZAVOCANVAS_DrawIconEx(cv, icon, 0, 0, 8, 8, mode, state), 1);
                });
                const bool variant = mode == row.mode && state == row.state;
                EXPECT_EQ(QColor(got.pixel(4, 4)), variant ? QColor(Qt::green) : QColor(Qt::red))
                    << row.suffix << " mode " << mode << " state " << state;
            }
        ZAVOCANVAS_DestroyIcon(icon);
    }
    // Without ".png" in the path every pair gets the file itself.
    const std::string plain = dir.path("plainicon");
    save(plain, Qt::blue);
    ZAVOCANVAS_ICON icon = ZAVOCANVAS_LoadIconFromFile(plain.c_str());
    ASSERT_NE(icon, nullptr);
    for (int mode = 0; mode < 4; ++mode) {
        const QImage got = throughCanvas(8, 8, 1.0, [&](_ZAVOCANVAS* cv) { ZAVOCANVAS_DrawIcon(cv, icon, 0, 0, 8, 8, mode); });
        EXPECT_EQ(QColor(got.pixel(4, 4)), QColor(Qt::blue)) << mode;
    }
    ZAVOCANVAS_DestroyIcon(icon);
}

TEST_F(CanvasFixture, PixelBuffers) {
    // A 3 x 5 buffer: first row on top when drawn unscaled.
    std::vector<uint32_t> rgb(15);
    for (int i = 0; i < 15; ++i) rgb[static_cast<size_t>(i)] = 0xff000000u | static_cast<uint32_t>(i * 16);
    const QImage got = throughCanvas(20, 20, 1.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawRgbImage(cv, 10, 10, 3, 5, rgb.data(), 3, 5, 0, 0, 3, 5), 1);
        EXPECT_EQ(ZAVOCANVAS_DrawRgbImage(cv, 0, 0, 3, 5, nullptr, 3, 5, 0, 0, 3, 5), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawRgbImage(cv, 0, 0, 3, 5, rgb.data(), 3, 5, 100, 100, 3, 5), 1); // outside
        EXPECT_EQ(ZAVOCANVAS_DrawRgbImage(cv, 0, 0, 3, 5, rgb.data(), -1, 5, 0, 0, 3, 5), 0);
    });
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(got.pixel(10 + x, 10 + y), rgb[static_cast<size_t>(y * 3 + x)]);

    // Indexed: rows padded to 4 bytes, source rows counted from the bottom.
    const int iw = 3, ih = 4, stride = 4;
    std::vector<uint8_t> idx(static_cast<size_t>(stride * ih), 0);
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) idx[static_cast<size_t>(y * stride + x)] = static_cast<uint8_t>(y * 60 + x * 10);
    const QList<QRgb> table = ZAVOCOLORMAP_GetMap(3, false);
    const QImage ind = throughCanvas(20, 20, 1.0, [&](_ZAVOCANVAS* cv) {
        // The bottom two rows of the buffer.
        EXPECT_EQ(ZAVOCANVAS_DrawIndexedImage(cv, 0, 0, 3, 2, idx.data(), iw, ih, 0, 0, 3, 2, 3, false, nullptr), 1);
    });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < iw; ++x)
            EXPECT_EQ(ind.pixel(x, y), table[idx[static_cast<size_t>((y + 2) * stride + x)]] | 0xff000000u);
}

TEST_F(CanvasFixture, EnvelopeColumns) {
    // Upper edge left to right, lower edge right to left; columns 0..3.
    const float X[] = {0, 1, 2, 3, 3, 2, 1, 0};
    const float Y[] = {2, 5, 3, 4, 8, 9, 7, 6};
    const QImage got = throughCanvas(10, 12, 1.0, [&](_ZAVOCANVAS* cv) {
        ZAVOCANVAS_SetLineStyle(cv, 0, 1);
        ZAVOCANVAS_SelectColor(cv, 0x00000000); // outline invisible: only the fill lines show
        EXPECT_EQ(ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, X, Y, 8, kRed), 1);
        EXPECT_EQ(ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, nullptr, Y, 8, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, X, Y, -1, kRed), 0);
    });
    for (int k = 0; k < 4; ++k) {
        int first = -1, last = -1;
        for (int y = 0; y < 12; ++y)
            if (qAlpha(got.pixel(k, y)) == 255) {
                if (first < 0) first = y;
                last = y;
            }
        // The fill reaches at most one row past the outline rows, and covers everything between.
        EXPECT_GE(first, static_cast<int>(Y[k]) - 1) << k;
        EXPECT_LE(first, static_cast<int>(Y[k]) + 1) << k;
        EXPECT_LE(last, static_cast<int>(Y[7 - k]) + 1) << k;
        EXPECT_GE(last, static_cast<int>(Y[7 - k]) - 1) << k;
    }
    // At ratio 2 the envelope goes to the polygon cache and shows once the cache is copied out.
    bool hidden = false;
    const QImage cached = throughCanvas(10, 12, 2.0, [&](_ZAVOCANVAS* cv) {
        ZAVOCANVAS_SetLineStyle(cv, 0, 1);
        ZAVOCANVAS_SelectColor(cv, 0x00000000);
        EXPECT_EQ(ZAVOCANVAS_InitializePolygonCache(cv), 1);
        EXPECT_EQ(ZAVOCANVAS_DrawCachedPolygons(cv), 1);
        EXPECT_EQ(ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, X, Y, 8, kRed), 1);
        QImage now = enginetest::BlankImage(10, 12);
        {
            QPainter p(&now);
            ZAVOCANVAS_Paint(cv, &p, 0, 0, 10, 12);
        }
        hidden = enginetest::IsBlank(now);
        EXPECT_EQ(ZAVOCANVAS_DrawCachedPolygons(cv), 1);
    });
    EXPECT_TRUE(hidden);
    // The cache holds logical pixels and is scaled up smoothly onto the target: the pixels of the
    // ratio-1 fill stay mostly opaque, the others at most a quarter covered.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x) {
            if (qAlpha(got.pixel(x, y)) == 255) EXPECT_GE(qAlpha(cached.pixel(x, y)), 128) << x << "," << y;
            else EXPECT_LE(qAlpha(cached.pixel(x, y)), 64) << x << "," << y;
        }
}

// A curve closed along a base row paints, per column, the rows a non-antialiased polygon fill of
// the same points paints (within a pixel at the curve and the base), each pixel once in a
// translucent colour and nothing outside; the end columns sit on the polygon's vertical sides.
TEST_F(CanvasFixture, CurveAreaMatchesPolygonFill) {
    constexpr int W = 140, H = 90, x0 = 5;
    struct Case {
        const char* name;
        int base;
        std::function<float(int)> y;
        bool empty = false;
    };
    std::mt19937 rng(11);
    std::vector<float> noise(120);
    for (float& v : noise) v = static_cast<float>(rng() % 70) + 5;
    const Case cases[] = {
        {"jagged", 80, [&](int i) { return noise[i]; }},
        {"smooth", 70, [](int i) { return 40 + 25 * std::sin(i * 0.08f); }},
        {"below the base too", 45, [&](int i) { return noise[i]; }},
        {"fractions", 75, [&](int i) { return noise[i] + 0.3f * (i % 4); }},
        {"flat on the base", 50, [](int) { return 50.0f; }, true},
    };
    const QColor fill(255, 0, 0, 128);
    for (const Case& c : cases) {
        const int n = static_cast<int>(noise.size());
        std::vector<float> y(n);
        for (int i = 0; i < n; ++i) y[i] = c.y(i);
        const QImage got = throughCanvas(W, H, 1.0, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectColor(cv, 0x00000000); // outline invisible: only the fill shows
            EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, x0, y.data(), n, static_cast<float>(c.base), 0x800000ffu), 1);
        });
        const QImage ref = reference(W, H, 1.0, [&](QPainter& p) {
            QPolygonF poly;
            for (int i = 0; i < n; ++i) poly << QPointF(x0 + i + 0.5, y[i] + 0.5);
            poly << QPointF(x0 + n - 1 + 0.5, c.base + 0.5) << QPointF(x0 + 0.5, c.base + 0.5);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(poly, Qt::OddEvenFill);
        });
        QRgb once = 0; // a pixel painted once
        for (int k = 0; k < W * H && !qAlpha(once); ++k) once = ref.pixel(k % W, k / W);
        EXPECT_EQ(qAlpha(once) == 0, c.empty) << c.name;
        int exact = 0; // Qt breaks ties at the points by its own rounding: a few columns differ
        for (int x = 0; x < W; ++x) {
            int gotFrom = -1, gotTo = -2, refFrom = -1, refTo = -2;
            for (int yy = 0; yy < H; ++yy) {
                const QRgb a = got.pixel(x, yy);
                if (qAlpha(a)) {
                    EXPECT_EQ(a, once) << c.name << " " << x << "," << yy;
                    EXPECT_TRUE(gotFrom < 0 || gotTo == yy - 1) << c.name << " one run in column " << x;
                    if (gotFrom < 0) gotFrom = yy;
                    gotTo = yy;
                }
                if (qAlpha(ref.pixel(x, yy))) {
                    if (refFrom < 0) refFrom = yy;
                    refTo = yy;
                }
            }
            if (x < x0 || x >= x0 + n) {
                EXPECT_LT(gotFrom, 0) << c.name << " outside in column " << x;
            } else if (x > x0 && x < x0 + n - 1) {
                EXPECT_LE(std::abs(gotTo - gotFrom - (refTo - refFrom)), 2) << c.name << " column " << x;
                exact += gotFrom == refFrom && gotTo == refTo;
                if (refFrom >= 0 && gotFrom >= 0) {
                    EXPECT_LE(std::abs(gotFrom - refFrom), 1) << c.name << " column " << x;
                    EXPECT_LE(std::abs(gotTo - refTo), 1) << c.name << " column " << x;
                }
            }
        }
        EXPECT_GE(exact * 10, (n - 2) * 9) << c.name;
    }
    // Refused points; none at all is fine.
    const float nan = std::numeric_limits<float>::quiet_NaN(), ok[] = {1, 2};
    throughCanvas(10, 10, 1.0, [&](_ZAVOCANVAS* cv) {
        const float bad[] = {1, nan};
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 0, bad, 2, 5, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 0, ok, 2, nan, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 0, nullptr, 2, 5, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 0, ok, -1, 5, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 0, ok, 0, 5, kRed), 1);
    });
    EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(nullptr, 0, ok, 2, 5, kRed), 0);
    // Points far off the image fill whole columns without costing strips for the rows beyond it.
    const float far[] = {-1e30f, 1e30f, -3e9f};
    const QImage tall = throughCanvas(10, 10, 1.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 2, far, 3, 2e9f, kRed), 1);
    });
    for (int yy = 0; yy < 10; ++yy) {
        EXPECT_NE(qAlpha(tall.pixel(2, yy)), 0) << yy;
        EXPECT_EQ(qAlpha(tall.pixel(3, yy)), 0) << yy; // the curve and the base both below
        EXPECT_NE(qAlpha(tall.pixel(4, yy)), 0) << yy;
        EXPECT_EQ(qAlpha(tall.pixel(5, yy)), 0) << yy;
    }
    // Scaled pixels keep the polygon fill.
    const QImage scaled = throughCanvas(10, 10, 2.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawCurveArea(cv, 1, ok, 2, 8, kRed), 1);
    });
    EXPECT_NE(qAlpha(scaled.pixel(2, 6)), 0);
}

// Columns of any shape paint exactly their rows, each pixel once: jagged edges, columns left out,
// columns that miss the others' middle, right-to-left order, and a translucent colour.
TEST_F(CanvasFixture, EnvelopeFillCoversEachColumnOnce) {
    constexpr int W = 40, H = 60;
    struct Case {
        const char* name;
        std::function<int(int)> x, top, bottom; // per column; the outline rows
        uint32_t color;
    };
    auto jag = [](int k) { return (k * 37 % 11) - 5; };
    const Case cases[] = {
        {"jagged", [](int k) { return k; }, [&](int k) { return 20 + jag(k); }, [&](int k) { return 40 - jag(k + 3); }, kRed},
        {"gaps", [](int k) { return k + k / 7; }, [&](int k) { return 25 + jag(k) / 2; }, [&](int k) { return 33 + jag(k); }, kRed},
        {"apart", [](int k) { return k; }, [](int k) { return k % 8 < 4 ? 2 + k % 3 : 40; },
         [](int k) { return k % 8 < 4 ? 12 + k % 5 : 55 - k % 4; }, kRed},
        {"right to left", [](int k) { return 30 - k; }, [&](int k) { return 20 + jag(k); }, [&](int k) { return 30 + jag(k); }, kRed},
        {"translucent", [](int k) { return k; }, [&](int k) { return 15 + jag(k); }, [&](int k) { return 45 + jag(k * 3); },
         0x800000ffu},
    };
    constexpr int cols = 30;
    for (const Case& c : cases) {
        std::vector<float> X(2 * cols), Y(2 * cols);
        for (int k = 0; k < cols; ++k) {
            X[k] = X[2 * cols - 1 - k] = static_cast<float>(c.x(k));
            Y[k] = static_cast<float>(c.top(k));
            Y[2 * cols - 1 - k] = static_cast<float>(c.bottom(k));
        }
        const QImage got = throughCanvas(W, H, 1.0, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SetLineStyle(cv, 0, 1);
            ZAVOCANVAS_SelectColor(cv, 0x00000000); // outline invisible: only the fill shows
            EXPECT_EQ(ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, X.data(), Y.data(), 2 * cols, c.color), 1);
        });
        std::vector<int> rowsFrom(W, 1), rowsTo(W, 0); // per pixel column, empty by default
        for (int k = 0; k < cols; ++k) {
            int from = c.top(k) - 1, to = c.bottom(k);
            if (k > 0 && k < cols - 1) {
                from += (c.top(k - 1) >= c.top(k) || c.top(k + 1) >= c.top(k)) ? 1 : 0;
                to -= (c.bottom(k) >= c.bottom(k - 1) || c.bottom(k) >= c.bottom(k + 1)) ? 1 : 0;
            }
            if (k == 0 || k == cols - 1 ? c.top(k) >= c.bottom(k) : to < from + 1) continue;
            rowsFrom[c.x(k)] = from, rowsTo[c.x(k)] = to;
        }
        QRgb painted = 0;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y) {
                const QRgb px = got.pixel(x, y);
                if (y >= rowsFrom[x] && y <= rowsTo[x]) {
                    if (!painted) painted = px;
                    EXPECT_EQ(px, painted) << c.name << " " << x << "," << y;
                } else {
                    EXPECT_EQ(qAlpha(px), 0) << c.name << " " << x << "," << y;
                }
            }
        EXPECT_NE(qAlpha(painted), 0) << c.name;
    }
}

// A sox-made minute of stereo with a slow envelope: numpy's min and max per column give the
// outline, each column paints exactly the rows of the fill rule, and ffmpeg's picture of the same
// file covers the same rows within 2 pixels.
TEST_F(CanvasFixture, WaveformAgainstNumpyAndFfmpeg) {
    constexpr int W = 600, band = 100, H = 2 * band;
    enginetest::TempDir dir;
    const std::string wav = dir.path("slow.wav"), pic = dir.path("ffmpeg.png"), cols = dir.path("cols.txt");
    enginetest::Run("sox -q -n -r 8000 -c 2 -b 16 '" + wav + "' synth 60 sine 200 sine 310 fade h 30 60 30 vol 0.8");
    enginetest::Run("ffmpeg -v error -y -i '" + wav + "' -filter_complex 'showwavespic=s=" + std::to_string(W) + "x" +
                    std::to_string(H) + ":split_channels=1:colors=white|white:draw=full:filter=peak' -frames:v 1 '" +
                    pic + "'");
    enginetest::Run("/usr/bin/python3 -c \"import wave, numpy as np\n"
                    "w = wave.open('" + wav + "'); n = w.getnframes()\n"
                    "a = np.frombuffer(w.readframes(n), dtype='<i2').reshape(-1, 2)\n"
                    "for c in range(2):\n"
                    "    for k in range(" + std::to_string(W) + "):\n"
                    "        s = a[k * n // " + std::to_string(W) + ":(k + 1) * n // " + std::to_string(W) + ", c]\n"
                    "        print(s.min(), s.max())\n\" > '" + cols + "'");
    FILE* f = std::fopen(cols.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Outline of each channel: upper edge left to right, lower edge right to left.
    std::vector<float> X[2], Y[2];
    for (int c = 0; c < 2; ++c) {
        X[c].resize(2 * W);
        Y[c].resize(2 * W);
        const double mid = c * band + band / 2.0, half = band / 2.0 - 1;
        for (int k = 0; k < W; ++k) {
            int lo = 0, hi = 0;
            ASSERT_EQ(std::fscanf(f, "%d %d", &lo, &hi), 2) << "python3 with numpy must run";
            X[c][k] = X[c][2 * W - 1 - k] = static_cast<float>(k);
            Y[c][k] = static_cast<float>(std::floor(mid - hi * half / 32768.0));
            Y[c][2 * W - 1 - k] = static_cast<float>(std::ceil(mid - lo * half / 32768.0));
        }
    }
    std::fclose(f);
    const QImage got = throughCanvas(W, H, 1.0, [&](_ZAVOCANVAS* cv) {
        ZAVOCANVAS_SetLineStyle(cv, 0, 1);
        ZAVOCANVAS_SelectColor(cv, 0x00000000); // outline invisible: only the fill shows
        for (int c = 0; c < 2; ++c) EXPECT_EQ(ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, X[c].data(), Y[c].data(), 2 * W, kRed), 1);
    });
    const QImage ff = QImage(QString::fromStdString(pic)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ff.size(), QSize(W, H));
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& y = Y[c];
        auto top = [&](int k) { return static_cast<int>(y[k]); };
        auto bot = [&](int k) { return static_cast<int>(y[2 * W - 1 - k]); };
        for (int k = 0; k < W; ++k) {
            // Rows the fill rule paints: the column's extent, a row short at local peaks.
            int from = top(k) - 1, to = bot(k);
            if (k > 0 && k < W - 1) {
                from += (top(k - 1) >= top(k) || top(k + 1) >= top(k)) ? 1 : 0;
                to -= (bot(k) >= bot(k - 1) || bot(k) >= bot(k + 1)) ? 1 : 0;
            }
            if (k == 0 || k == W - 1 ? top(k) >= bot(k) : to < from + 1) from = to + 1; // nothing
            int first = -1, last = -1, ffFirst = -1, ffLast = -1;
            for (int r = c * band; r < (c + 1) * band; ++r) {
                const bool on = qAlpha(got.pixel(k, r)) == 255;
                EXPECT_EQ(on, r >= from && r <= to) << "channel " << c << " column " << k << " row " << r;
                if (on) {
                    if (first < 0) first = r;
                    last = r;
                }
                if (qGray(ff.pixel(k, r)) > 128) {
                    if (ffFirst < 0) ffFirst = r;
                    ffLast = r;
                }
            }
            if (first < 0 || ffFirst < 0) continue;
            EXPECT_NEAR(first, ffFirst, 2) << "channel " << c << " column " << k;
            EXPECT_NEAR(last, ffLast, 2) << "channel " << c << " column " << k;
        }
    }
}

TEST_F(CanvasFixture, HandleBoxesAndTiles) {
    const uint32_t c = 0xff3080c0;
    for (int height : {22, 23, 43}) {
        _ZAVORECT a = ZAVOUTIL_DefineRect(10, 5, 10, height), b = ZAVOUTIL_DefineRect(20, 5, 10, height);
        const QImage lr = throughCanvas(40, 60, 1.0, [&](_ZAVOCANVAS* cv) { EXPECT_EQ(ZAVOCANVAS_DrawHandlerBox(cv, &a, &b, &c), 1); });
        const QImage rl = throughCanvas(40, 60, 1.0, [&](_ZAVOCANVAS* cv) { EXPECT_EQ(ZAVOCANVAS_DrawHandlerBox(cv, &b, &a, &c), 1); });
        EXPECT_EQ(lr, rl) << height;
    }
    throughCanvas(10, 10, 1.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawHandlerBox(cv, nullptr, nullptr, &c), 0);
        // A 1 x 1 image over a huge rectangle ends at once.
        ZAVOCANVAS_IMAGE img = ZAVOCANVAS_CreateImage(cv, 1, 1);
        ASSERT_NE(img, nullptr);
        static_cast<QPixmap*>(img)->fill(Qt::red);
        EXPECT_EQ(ZAVOCANVAS_TileImage(cv, img, ZAVOUTIL_DefineRect(-1000000000, -1000000000, 2000000000, 2000000000)), 1);
        EXPECT_EQ(ZAVOCANVAS_TileImage(cv, nullptr, ZAVOUTIL_DefineRect(0, 0, 5, 5)), 0);
        ZAVOCANVAS_DestroyImage(img);
        // Frames paste the shared pictures the library carries.
        EXPECT_EQ(ZAVOCANVAS_BevelRect(cv, 0, 0, 12, 30), 1);
        EXPECT_EQ(ZAVOCANVAS_SelectedBevelRect(cv, 0, 0, 12, 30), 1);
    });
}

TEST_F(CanvasFixture, BadImagesAndArguments) {
    // A truncated PNG and one whose header claims 60000 x 60000 pixels.
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "PNG");
    const std::string dir = testing::TempDir();
    auto write = [&](const std::string& name, const QByteArray& bytes) {
        const std::string path = dir + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
        std::fclose(f);
        return path;
    };
    const std::string ok = write("canvas_ok.png", png);
    const std::string cut = write("canvas_cut.png", png.left(30));
    QByteArray huge = png;
    const unsigned char dims[] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::memcpy(huge.data() + 16, dims, 8);
    const std::string big = write("canvas_big.png", huge);
    ZAVOCANVAS_IMAGE img = ZAVOCANVAS_LoadImageFromFileEx(ok.c_str(), 1.0);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(ZAVOCANVAS_ImageWidth(img), 4);
    ZAVOCANVAS_DestroyImage(img);
    EXPECT_EQ(ZAVOCANVAS_LoadImageFromFileEx(cut.c_str(), 1.0), nullptr);
    EXPECT_EQ(ZAVOCANVAS_LoadImageFromFileEx(big.c_str(), 1.0), nullptr);
    EXPECT_EQ(ZAVOCANVAS_LoadIconFromFile((dir + "missing.png").c_str()), nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float xs[] = {0, nan, 3}, ys[] = {0, 1, 2};
    throughCanvas(10, 10, 1.0, [&](_ZAVOCANVAS* cv) {
        EXPECT_EQ(ZAVOCANVAS_DrawPolyline(cv, nullptr, ys, 3), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawPolyline(cv, xs, ys, -1), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawPolyline2(cv, xs, ys, 3), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawPolygon(cv, xs, ys, 3, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawPolygonToCache(cv, nullptr, xs, ys, 3, kRed), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawPolyline(cv, ys, ys, 1), 1);
        EXPECT_EQ(ZAVOCANVAS_DrawLineF(cv, nan, 0, 1, 1), 0);
        EXPECT_EQ(ZAVOCANVAS_FillRect(cv, 0, nan, 0, 5, 5), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawEllipse(cv, 5, 5, nan, 2), 0);
        EXPECT_EQ(ZAVOCANVAS_PasteImageScaledEx(cv, nullptr, 0, 0, 1, 1, 0, 0, 1, 1), 0);
        EXPECT_EQ(ZAVOCANVAS_DrawImage(cv, 0, 0, 5, 5, cut.c_str()), 1);
        EXPECT_EQ(ZAVOCANVAS_InitializePolygonCache(cv), 1);
        EXPECT_EQ(ZAVOCANVAS_DrawCachedPolygons(cv), 1);
        // Coordinates at the ends of the integer range: refused or drawn, never overflowing.
        _ZAVORECT far = ZAVOUTIL_DefineRect(INT32_MAX, 0, INT32_MAX, 40);
        EXPECT_EQ(ZAVOCANVAS_FillRectangleText(cv, &far, "text", 0), 0);
        _ZAVORECT flat = ZAVOUTIL_DefineRect(0, 0, 10, INT32_MIN);
        EXPECT_EQ(ZAVOCANVAS_FillRectangleText(cv, &flat, "text", 0x10), 0);
        _ZAVORECT low = ZAVOUTIL_DefineRect(0, 0, 10, INT32_MIN), high = ZAVOUTIL_DefineRect(20, 0, 10, 30);
        const uint32_t c = 0xff3080c0;
        EXPECT_EQ(ZAVOCANVAS_DrawHandlerBox(cv, &low, &high, &c), 0); // a negative height is refused
        EXPECT_EQ(ZAVOCANVAS_SaveOverlay(cv, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), 1);
    });
}

// Tall fills are drawn in bands on the calling thread: the pixels are those of one painter call,
// for a translucent colour and for a gradient, at both pixel ratios.
TEST_F(CanvasFixture, TallFillsMatchOneFill) {
    const uint32_t half = 0x64ff0000, top = 0xff00ff00, bottom = 0x800000ff; // alpha, blue, green, red
    auto q = [](uint32_t c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24); };
    for (double ratio : {1.0, 2.0}) {
        const QImage got = throughCanvas(120, 300, ratio, [&](_ZAVOCANVAS* cv) {
            ZAVOCANVAS_SelectColor(cv, half);
            EXPECT_EQ(ZAVOCANVAS_FillRect(cv, 0, 3, 7, 40, 281), 1);
            ZAVOCANVAS_SelectGradient(cv, top, bottom);
            EXPECT_EQ(ZAVOCANVAS_FillVertGradientRect(cv, 50, 2, 60, 297, 0), 1);
        });
        const QImage want = reference(120, 300, ratio, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(q(half));
            p.drawRect(QRectF(3, 7, 40, 281));
            QLinearGradient g(QPointF(50, 2), QPointF(50, 299));
            g.setColorAt(0, q(top));
            g.setColorAt(1, q(bottom));
            p.setBrush(g);
            p.drawRect(QRectF(50, 2, 60, 297));
        });
        EXPECT_EQ(got, want) << "ratio " << ratio;
        EXPECT_EQ(got.pixelColor(20, 150).blue(), got.pixelColor(20, 10).blue()) << "one colour over the whole height";
    }
}

} // namespace
