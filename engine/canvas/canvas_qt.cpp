// The Qt painter back end of the canvas: the record, its images, one painter moved between them,
// clipping, pen, brush, colours, overlays and block copies.
#include "canvas_qt_internal.h"
#include "zavo/zavo_config.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTransform>

#include <cmath>

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"

// The configuration's system font name; until it is linked in, the toolkit's font.

namespace zavocanvas {

bool guiReady(const char* fn) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    ZKDEBUG_Log(1, "%s: no graphical application", fn);
    return false;
}

QPainter* drawingPainter(_ZAVOCANVASQT* c) {
    if (!c) {
        ZKDEBUG_TerminalError(-1, "ZAVO CANVAS QT: Invalid Canvas");
        return nullptr;
    }
    if (!c->painter) {
        ZKDEBUG_TerminalError(-1, "ZAVO CANVAS QT: Missing ZAVOCANVAS_BeginDraw(...)");
        return nullptr;
    }
    return c->painter;
}

QPainter* activePainter(_ZAVOCANVASQT* c) {
    QPainter* p = drawingPainter(c);
    return p && p->isActive() ? p : nullptr;
}

void startPainter(_ZAVOCANVASQT* c, QPixmap* image) {
    QPainter* p = c->painter;
    if (!p) return;
    if (!c->external) {
        if (p->isActive()) p->end();
        if (c->kind == 0 && image && !image->isNull()) p->begin(image);
        c->device = image;
    }
    if (!p->isActive()) return;
    p->setRenderHint(QPainter::Antialiasing, !c->lowProfile);
    p->setRenderHint(QPainter::TextAntialiasing, !c->lowProfile);
    p->setRenderHint(QPainter::SmoothPixmapTransform, !c->lowProfile);
    p->setPen(c->pen);
    p->setBrush(c->brush);
    p->setFont(c->font);
}

QColor toColor(uint32_t color) { return QZAVOPAINTER_toQColor(color); }

bool finite(double v) { return std::isfinite(v); }

} // namespace zavocanvas

using namespace zavocanvas;

namespace cq_core {

// Images beyond these are refused rather than allocated (Qt's own limit is about 2 GiB).
constexpr double kMaxSide = 32768;
constexpr double kMaxBytes = 512.0 * 1024 * 1024;

bool sizeFits(double w, double h) {
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h * 4 <= kMaxBytes;
}

QPixmap* newImage(int w, int h, double ratio) {
    auto* pm = new QPixmap(w, h);
    if (pm->isNull()) {
        delete pm;
        return nullptr;
    }
    pm->setDevicePixelRatio(ratio);
    pm->fill(Qt::transparent);
    return pm;
}

QPixmap* targetImage(_ZAVOCANVASQT* c, int target) {
    switch (target) {
    case ZAVOCANVAS_TARGET_MAIN: return c->main;
    case ZAVOCANVAS_TARGET_MEMORY: return c->memory;
    case ZAVOCANVAS_TARGET_OVERLAY: return c->backup;
    default: return c->current;
    }
}

// Runs a pixel copy onto image with the painter in device pixels (so equal-sized copies stay
// plain blits), with a painter of its own when the canvas painter is lent (it is never moved).
template <typename F>
void onImage(_ZAVOCANVASQT* c, QPixmap* image, F draw) {
    if (!image || image->isNull()) return;
    const double d = image->devicePixelRatio();
    auto run = [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setTransform(QTransform::fromScale(1 / d, 1 / d));
        draw(p, d);
    };
    if (c->external || !c->painter) {
        QPainter p(image);
        run(p);
        return;
    }
    startPainter(c, image);
    if (!c->painter->isActive()) return;
    c->painter->save();
    run(*c->painter);
    c->painter->restore();
}

void copyRects(_ZAVOCANVASQT* c, const QRegion& region, QPixmap* from, QPixmap* to) {
    if (!from || !to || from == to) return;
    const double s = c->scale;
    onImage(c, to, [&](QPainter& p, double d) {
        for (const QRect& r : region)
            p.drawPixmap(QRectF(r.x() * d, r.y() * d, r.width() * d, r.height() * d), *from,
                         QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
    });
}

int displaySize(int height) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return height ? screen->size().height() : screen->size().width();
}

struct InstallDisplay {
    InstallDisplay() { ZKUTILS_SetDisplaySizeProvider(displaySize); }
} gInstallDisplay;

} // namespace cq_core

using namespace cq_core;

extern "C" {

ZAVO_API _ZAVOCANVASQT* ZAVOCANVASQT_CreateCanvas(int kind, int32_t width, int32_t height, double ratio) {
    if (kind != 0) return nullptr;
    if (!guiReady("ZAVOCANVASQT_CreateCanvas")) return nullptr;
    if (!std::isfinite(ratio) || ratio <= 0 || width <= 0 || height <= 0 ||
        !sizeFits(std::floor(width * ratio), std::floor(height * ratio)) || !sizeFits(width + 2.0, height + 2.0)) {
        ZKDEBUG_Log(1, "ZAVOCANVASQT_CreateCanvas: refused size %d x %d at ratio %g", width, height, ratio);
        return nullptr;
    }
    auto* c = new _ZAVOCANVASQT();
    c->kind = kind;
    c->brush = QBrush(QColor(0, 0, 0, 0), Qt::SolidPattern);
    c->pen = QPen(c->brush, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const char* systemFont = ZAVOCONFIG_DefaultSystemFont();
    if (systemFont && *systemFont) c->font = QFont(QString::fromUtf8(systemFont));
    else c->font = QGuiApplication::font();
    const int pw = static_cast<int>(width * ratio), ph = static_cast<int>(height * ratio);
    c->main = newImage(pw, ph, ratio);
    c->memory = newImage(pw, ph, ratio);
    c->backup = newImage(pw, ph, ratio);
    c->polyCache = newImage(width + 2, height + 2, 1.0);
    if (!c->main || !c->memory || !c->backup || !c->polyCache) {
        ZKDEBUG_Log(1, "ZAVOCANVASQT_CreateCanvas: no images of %d x %d", pw, ph);
        ZAVOCANVASQT_DestroyCanvas(c);
        return nullptr;
    }
    c->scale = ratio > 1 ? ratio : 1;
    c->lineOffset = ratio > 1 ? 0.0f : 0.5f;
    c->allocW = width;
    c->allocH = height;
    return c;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DestroyCanvas(_ZAVOCANVASQT* c) {
    if (!c) return 0;
    if (c->painter && !c->external) {
        if (c->painter->isActive()) c->painter->end();
        delete c->painter;
    }
    delete c->main;
    delete c->memory;
    delete c->backup;
    delete c->polyCache;
    delete c->saved;
    delete c;
    return 1;
}

ZAVO_API double ZAVOCANVASQT_PixelRatio(_ZAVOCANVASQT* c) {
    if (!c || c->kind != 0 || !c->main) return 1.0;
    return c->main->devicePixelRatio();
}

ZAVO_API ReturnStatus ZAVOCANVASQT_ResizeCanvas(_ZAVOCANVASQT* c, int32_t width, int32_t height) {
    if (!c) return 0;
    c->curW = std::min(width, c->allocW);
    c->curH = std::min(height, c->allocH);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_GetDimension(_ZAVOCANVASQT* c, int32_t* w, int32_t* h) {
    if (!c || !w || !h) return 0;
    *w = c->curW;
    *h = c->curH;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_GetDimensionF(_ZAVOCANVASQT* c, float* w, float* h) {
    if (!c || !w || !h) return 0;
    *w = static_cast<float>(c->curW);
    *h = static_cast<float>(c->curH);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_GetMaxDimension(_ZAVOCANVASQT* c, int32_t* w, int32_t* h) {
    if (!c || !w || !h) return 0;
    *w = c->allocW;
    *h = c->allocH;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_BeginDraw(_ZAVOCANVASQT* c) {
    if (!c) return 0;
    if (c->painter && !c->external) {
        if (c->painter->isActive()) c->painter->end();
        delete c->painter;
    }
    c->painter = new QPainter();
    c->external = false;
    c->device = nullptr;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_EndDraw(_ZAVOCANVASQT* c) {
    if (!c) return 0;
    if (c->painter && !c->external) {
        if (c->painter->isActive()) c->painter->end();
        delete c->painter;
    }
    c->painter = nullptr;
    c->external = false;
    c->device = nullptr;
    c->clipStack.clear();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SetPainter(_ZAVOCANVASQT* c, void* painter) {
    if (!c || !painter || c->painter) return 0;
    c->painter = static_cast<QPainter*>(painter);
    c->external = true;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_ClearPainter(_ZAVOCANVASQT* c) {
    if (!c || !c->external) return 0;
    c->painter = nullptr;
    c->external = false;
    c->clipStack.clear();
    return 1;
}

ZAVO_API void* ZAVOCANVASQT_GetActivePainter(_ZAVOCANVASQT* c) { return drawingPainter(c); }

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectTarget(_ZAVOCANVASQT* c, int target) {
    if (!drawingPainter(c)) return 0;
    c->current = targetImage(c, target);
    startPainter(c, c->current);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_Paint(_ZAVOCANVASQT* c, void* painter, int32_t x, int32_t y, int32_t w,
                                         int32_t h) {
    if (!c || !painter || c->kind != 0 || !c->main) return 0;
    auto* p = static_cast<QPainter*>(painter);
    if (!p->isActive()) return 0;
    const double m = c->main->devicePixelRatio();
    p->drawPixmap(QPointF(x, y), *c->main, QRectF(x * m, y * m, w * m, h * m));
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_UseLowProfile(_ZAVOCANVASQT* c, bool flag) {
    if (!c) return 0;
    c->lowProfile = flag;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SetDrawObject(_ZAVOCANVASQT* c, void* object) {
    if (!c) return 0;
    c->drawObject = object;
    return 1;
}

ZAVO_API void* ZAVOCANVASQT_GetDrawObject(_ZAVOCANVASQT* c) { return c ? c->drawObject : nullptr; }

ZAVO_API ReturnStatus ZAVOCANVASQT_Clear(_ZAVOCANVASQT* c) {
    if (!drawingPainter(c)) return 0;
    if (c->kind == 0 && c->current) {
        QPixmap* cur = c->current;
        onImage(c, cur, [&](QPainter& p, double) {
            p.setClipping(false);
            p.fillRect(QRect(0, 0, cur->width(), cur->height()), Qt::transparent);
        });
        if (!c->external) startPainter(c, c->current);
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_CopyCanvas(_ZAVOCANVASQT* c, int source, int destination) {
    if (!drawingPainter(c)) return 0;
    if (c->kind != 0) return 0;
    QPixmap* from = targetImage(c, source);
    QPixmap* to = targetImage(c, destination);
    if (from && to && from != to)
        onImage(c, to, [&](QPainter& p, double d) {
            const double k = d / from->devicePixelRatio();
            p.drawPixmap(QRectF(0, 0, from->width() * k, from->height() * k), *from, QRectF(from->rect()));
        });
    if (!c->external) startPainter(c, c->current);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SaveContext(_ZAVOCANVASQT* c) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    p->save();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_RestoreContext(_ZAVOCANVASQT* c) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    p->restore();
    c->font = p->font();
    c->fontColor = p->pen().color();
    c->pen = p->pen();
    c->brush = p->brush();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SetDrawArea(_ZAVOCANVASQT* c, const _ZAVORECT* rect) {
    QPainter* p = activePainter(c);
    if (!p || !rect) return 0;
    QRectF area(rect->x, rect->y, rect->width, rect->height);
    if (p->hasClipping()) {
        const QRectF cur = p->clipBoundingRect();
        c->clipStack.append(cur);
        area = area.intersected(cur);
    }
    p->setClipRect(area, Qt::ReplaceClip);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_ClearDrawArea(_ZAVOCANVASQT* c) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    if (!p->hasClipping()) return 1;
    if (c->clipStack.isEmpty()) p->setClipping(false);
    else p->setClipRect(c->clipStack.takeLast(), Qt::ReplaceClip);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SetLineStyle(_ZAVOCANVASQT* c, int style, float width) {
    QPainter* p = drawingPainter(c);
    if (!p) return 0;
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    if (style >= 0 && style <= 4) c->pen.setStyle(styles[style]);
    if (width > 0 && std::isfinite(width)) c->pen.setWidthF(std::min(width, 1000.0f));
    if (p->isActive()) p->setPen(c->pen);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SetBrushPattern(_ZAVOCANVASQT* c, int pattern) {
    QPainter* p = drawingPainter(c);
    if (!p) return 0;
    static const Qt::BrushStyle styles[] = {
        Qt::SolidPattern,          Qt::Dense1Pattern,         Qt::Dense2Pattern, Qt::Dense3Pattern,
        Qt::Dense4Pattern,         Qt::Dense5Pattern,         Qt::Dense6Pattern, Qt::Dense7Pattern,
        Qt::HorPattern,            Qt::VerPattern,            Qt::CrossPattern,  Qt::BDiagPattern,
        Qt::FDiagPattern,          Qt::DiagCrossPattern,      Qt::LinearGradientPattern,
        Qt::ConicalGradientPattern, Qt::RadialGradientPattern, Qt::TexturePattern};
    const Qt::BrushStyle style = pattern >= 0 && pattern <= 17 ? styles[pattern] : Qt::NoBrush;
    // Gradient and texture styles cannot be set on a plain brush; keep the colour with the style word.
    if (style == Qt::LinearGradientPattern || style == Qt::ConicalGradientPattern ||
        style == Qt::RadialGradientPattern || style == Qt::TexturePattern) {
        const QColor col = c->brush.color();
        if (style == Qt::LinearGradientPattern) c->brush = QBrush(QLinearGradient());
        else if (style == Qt::ConicalGradientPattern) c->brush = QBrush(QConicalGradient());
        else if (style == Qt::RadialGradientPattern) c->brush = QBrush(QRadialGradient());
        else {
            QPixmap tex(8, 8);
            tex.fill(col);
            c->brush = QBrush(col, tex);
        }
    } else {
        c->brush.setStyle(style);
    }
    if (p->isActive()) p->setBrush(c->brush);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectColor(_ZAVOCANVASQT* c, uint32_t color) {
    QPainter* p = drawingPainter(c);
    if (!p) return 0;
    const QColor q = toColor(color);
    c->brush.setColor(q);
    c->pen.setColor(q);
    if (p->isActive()) {
        p->setPen(c->pen);
        p->setBrush(c->brush);
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectShadowColor(_ZAVOCANVASQT* c, uint32_t color) {
    if (!c) return 0;
    c->shadowColor = color;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectFontColor(_ZAVOCANVASQT* c, uint32_t color) {
    if (!c) return 0;
    c->fontColor = toColor(color);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectGradient(_ZAVOCANVASQT* c, uint32_t first, uint32_t second) {
    if (!c) return 0;
    c->grad1 = first;
    c->grad2 = second;
    return 1;
}

ZAVO_API float ZAVOCANVASQT_SetAlphaFactor(_ZAVOCANVASQT* c, float factor) {
    if (!c) return -1;
    const float previous = c->alphaFactor;
    if (factor != previous) {
        QColor col = c->pen.color();
        col.setAlphaF(factor);
        c->pen.setColor(col);
        c->alphaFactor = factor;
        if (c->painter && c->painter->isActive()) c->painter->setPen(c->pen);
    }
    return previous;
}

ZAVO_API float ZAVOCANVASQT_Opacity(_ZAVOCANVASQT* c) {
    if (c && c->painter && c->painter->isActive()) return static_cast<float>(c->painter->opacity());
    return 1.0f;
}

ZAVO_API float ZAVOCANVASQT_SetOpacity(_ZAVOCANVASQT* c, float opacity) {
    if (c && c->painter && c->painter->isActive()) {
        const float previous = static_cast<float>(c->painter->opacity());
        c->painter->setOpacity(opacity);
        return previous;
    }
    return opacity;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SaveOverlay(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h) {
    QPainter* p = drawingPainter(c);
    if (!p) return 0;
    QRegion n(boundedRect(x, y, std::max(w, 0), std::max(h, 0)));
    if (c->saved) {
        n = n.subtracted(*c->saved);
        *c->saved = c->saved->united(n);
    } else {
        c->saved = new QRegion(n);
    }
    const double opacity = p->isActive() ? p->opacity() : 1.0;
    if (c->kind == 0 && !n.isEmpty()) copyRects(c, n, c->current, c->backup);
    if (!c->external) startPainter(c, c->current);
    if (p->isActive()) p->setOpacity(opacity);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_RestoreOverlay(_ZAVOCANVASQT* c) {
    QPainter* p = drawingPainter(c);
    if (!p) return 0;
    if (!c->saved) return 1;
    if (c->kind == 0) {
        copyRects(c, *c->saved, c->backup, c->current);
        if (!c->external) startPainter(c, c->current);
    }
    delete c->saved;
    c->saved = nullptr;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_RestoreOverlayRect(_ZAVOCANVASQT* c, const _ZAVORECT* rect) {
    QPainter* p = drawingPainter(c);
    if (!p || !rect) return 0;
    if (!c->saved) return 1;
    const QRegion part = c->saved->intersected(boundedRect(rect->x, rect->y, std::max(rect->width, 0),
                                                     std::max(rect->height, 0)));
    if (c->kind == 0 && !part.isEmpty()) {
        copyRects(c, part, c->backup, c->current);
        if (!c->external) startPainter(c, c->current);
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_ResetOverlay(_ZAVOCANVASQT* c) {
    if (!drawingPainter(c)) return 0;
    delete c->saved;
    c->saved = nullptr;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_MoveBlock(_ZAVOCANVASQT* c, int32_t, int32_t, int32_t, int32_t) {
    drawingPainter(c);
    return 0;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_MoveBlock2(_ZAVOCANVASQT* c, int source, int32_t x, int32_t y, int32_t w,
                                              int32_t h, int destination, int32_t nx, int32_t ny) {
    if (!drawingPainter(c)) return 0;
    if (c->kind != 0) return 0;
    QPixmap* from = targetImage(c, source);
    QPixmap* to = targetImage(c, destination);
    if (!from || !to || w <= 0 || h <= 0) return 1;
    // Only the part inside the source image is copied, so the temporary image stays bounded.
    const QRect bounds(0, 0, c->allocW, c->allocH);
    const QRect src = boundedRect(x, y, w, h).intersected(bounds);
    if (src.isEmpty()) return 1;
    // Wide: a target at the end of the integer range does not overflow.
    const double tx = static_cast<double>(nx) + src.x() - x, ty = static_cast<double>(ny) + src.y() - y;
    const double s = c->scale;
    QPixmap tmp(static_cast<int>(src.width() * s), static_cast<int>(src.height() * s));
    if (tmp.isNull()) return 0;
    tmp.setDevicePixelRatio(s);
    tmp.fill(Qt::transparent);
    {
        QPainter tp(&tmp);
        tp.setCompositionMode(QPainter::CompositionMode_Source);
        tp.setTransform(QTransform::fromScale(1 / s, 1 / s));
        tp.drawPixmap(QRectF(0, 0, tmp.width(), tmp.height()), *from,
                      QRectF(src.x() * s, src.y() * s, src.width() * s, src.height() * s));
    }
    onImage(c, to, [&](QPainter& p, double d) {
        p.drawPixmap(QRectF(tx * d, ty * d, src.width() * d, src.height() * d), tmp, QRectF(tmp.rect()));
    });
    if (!c->external) startPainter(c, c->current);
    return 1;
}

} // extern "C"
