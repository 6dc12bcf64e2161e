// Shapes of the canvas back end: lines, rounded rectangles, gradients, shadows, the colour bar,
// arrows, ellipses, polygons, the polygon cache and the waveform envelope.
#include "canvas_qt_internal.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zavokit/zk_debug.h"

using namespace zavocanvas;

namespace cq_shape {

bool pointsOk(const float* x, const float* y, int n) {
    if (!x || !y || n < 0) return false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    return true;
}

// Qt's raster engine hands a blended fill of more than about a hundred rows to its thread pool;
// for a narrow or short area the hand-off costs ten times the fill. Such whole-pixel rectangles
// are filled in bands that stay on this thread; large areas keep the pool.
void fillInBands(QPainter* p, const QRectF& r) {
    const QTransform& t = p->transform();
    const double area = r.width() * r.height() * t.m11() * t.m22();
    const bool whole = r.x() == std::floor(r.x()) && r.y() == std::floor(r.y()) && r.width() == std::floor(r.width()) &&
                       r.height() == std::floor(r.height());
    const double band = std::floor(64.0 / std::max(1.0, t.m22()));
    if (t.type() > QTransform::TxScale || !whole || band < 1 || r.height() <= band || area > 512.0 * 1024.0) {
        p->drawRect(r);
        return;
    }
    for (double y = r.top(); y < r.bottom(); y += band)
        p->drawRect(QRectF(r.x(), y, r.width(), std::min(band, r.bottom() - y)));
}

QPainterPath rounded(int d, uint32_t square, const QRectF& r) {
    QPainterPath path;
    if (d == 0) {
        path.addRect(r);
        return path;
    }
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height(), hd = d / 2.0;
    if (square & 0x10000) path.moveTo(x, y);
    else {
        path.moveTo(x, y + hd);
        path.arcTo(QRectF(x, y, d, d), 180, -90);
    }
    if (square & 0x20000) path.lineTo(x + w, y);
    else {
        path.lineTo(x + w - hd, y);
        path.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
    }
    if (square & 0x80000) path.lineTo(x + w, y + h);
    else {
        path.lineTo(x + w, y + h - hd);
        path.arcTo(QRectF(x + w - d, y + h - d, d, d), 0, -90);
    }
    if (square & 0x40000) path.lineTo(x, y + h);
    else {
        path.lineTo(x + hd, y + h);
        path.arcTo(QRectF(x, y + h - d, d, d), -90, -90);
    }
    path.closeSubpath();
    return path;
}

QPolygonF shifted(const float* x, const float* y, int n, double off) {
    QPolygonF poly(n);
    QPointF* out = poly.data();
    for (int i = 0; i < n; ++i) out[i] = QPointF(x[i] + off, y[i] + off);
    return poly;
}

void growBox(_ZAVOCANVASQT* c, int l, int t, int r, int b) {
    if (c->boxR < c->boxL || c->boxB < c->boxT) {
        c->boxL = l, c->boxT = t, c->boxR = r, c->boxB = b;
    } else {
        c->boxL = std::min(c->boxL, l), c->boxT = std::min(c->boxT, t);
        c->boxR = std::max(c->boxR, r), c->boxB = std::max(c->boxB, b);
    }
    // The box never leaves the cache image.
    const int cw = c->polyCache ? c->polyCache->width() : 0, ch = c->polyCache ? c->polyCache->height() : 0;
    c->boxL = std::max(c->boxL, 0), c->boxT = std::max(c->boxT, 0);
    c->boxR = std::min(c->boxR, cw - 1), c->boxB = std::min(c->boxB, ch - 1);
}

void wholeCache(_ZAVOCANVASQT* c) {
    c->boxL = 0, c->boxT = 0;
    c->boxR = c->polyCache ? c->polyCache->width() - 1 : -1;
    c->boxB = c->polyCache ? c->polyCache->height() - 1 : -1;
}

void shadow(_ZAVOCANVASQT* c, QPainter* p, double x, double y, double w, double h, double s, int d,
            uint32_t corners, uint32_t sides, int alpha, uint32_t color, bool inner) {
    if (!(s > 0) || !std::isfinite(s)) return; // a shadow needs a positive size
    QColor sc = toColor(color);
    sc.setAlpha(std::clamp(alpha, 0, 255));
    QColor tc = sc;
    tc.setAlpha(0);
    const QColor c0 = inner ? tc : sc, c1 = inner ? sc : tc;
    if (inner) {
        x += s, y += s, w -= 2 * s, h -= 2 * s;
    }
    const double r = d / 2.0;
    auto rnd = [&](uint32_t bit) { return d > 0 && !(corners & bit); };
    p->save();
    p->setPen(Qt::NoPen);
    const bool left = !(sides & 0x100000), top = !(sides & 0x200000), right = !(sides & 0x400000),
               bottom = !(sides & 0x800000);
    auto band = [&](const QRectF& rect, QPointF a, QPointF b) {
        if (rect.width() <= 0 || rect.height() <= 0) return;
        QLinearGradient g(a, b);
        g.setColorAt(0, c0);
        g.setColorAt(1, c1);
        p->fillRect(rect, g);
    };
    const double tl = rnd(0x10000) ? r : 0, tr = rnd(0x20000) ? r : 0, bl = rnd(0x40000) ? r : 0,
                 br = rnd(0x80000) ? r : 0;
    if (inner) {
        // Inside: the bands lie within the rectangle, darkest at its outer edge.
        if (left) band(QRectF(x - s, y + tl, s, h - tl - bl), QPointF(x, 0), QPointF(x - s, 0));
        if (top) band(QRectF(x + tl, y - s, w - tl - tr, s), QPointF(0, y), QPointF(0, y - s));
        if (right) band(QRectF(x + w, y + tr, s, h - tr - br), QPointF(x + w, 0), QPointF(x + w + s, 0));
        if (bottom) band(QRectF(x + bl, y + h, w - bl - br, s), QPointF(0, y + h), QPointF(0, y + h + s));
    } else {
        if (left) band(QRectF(x - s, y + tl, s, h - tl - bl), QPointF(x, 0), QPointF(x - s, 0));
        if (top) band(QRectF(x + tl, y - s, w - tl - tr, s), QPointF(0, y), QPointF(0, y - s));
        if (right) band(QRectF(x + w, y + tr, s, h - tr - br), QPointF(x + w, 0), QPointF(x + w + s, 0));
        if (bottom) band(QRectF(x + bl, y + h, w - bl - br, s), QPointF(0, y + h), QPointF(0, y + h + s));
    }
    struct Corner {
        uint32_t own, square;
        bool a, b;
        double px, py, cx, cy, start;
    } cs[] = {{0x1000, 0x10000, left, top, x, y, x + r, y + r, 90},
              {0x2000, 0x20000, right, top, x + w, y, x + w - r, y + r, 0},
              {0x4000, 0x40000, left, bottom, x, y + h, x + r, y + h - r, 180},
              {0x8000, 0x80000, right, bottom, x + w, y + h, x + w - r, y + h - r, 270}};
    for (const Corner& k : cs) {
        if (!k.a || !k.b || (corners & k.own)) continue;
        QPainterPath path;
        if (!rnd(k.square)) {
            QRadialGradient g(QPointF(k.px, k.py), s);
            g.setColorAt(0, c0);
            g.setColorAt(1, c1);
            path.moveTo(k.px, k.py);
            path.arcTo(QRectF(k.px - s, k.py - s, 2 * s, 2 * s), k.start, 90);
            path.closeSubpath();
            p->fillPath(path, g);
        } else {
            const double ro = r + s;
            QRadialGradient g(QPointF(k.cx, k.cy), ro);
            const double mid = r / ro;
            g.setColorAt(0, c0);
            g.setColorAt(mid, c0);
            g.setColorAt(1, c1);
            path.arcMoveTo(QRectF(k.cx - ro, k.cy - ro, 2 * ro, 2 * ro), k.start);
            path.arcTo(QRectF(k.cx - ro, k.cy - ro, 2 * ro, 2 * ro), k.start, 90);
            path.arcTo(QRectF(k.cx - r, k.cy - r, 2 * r, 2 * r), k.start + 90, -90);
            path.closeSubpath();
            p->fillPath(path, g);
        }
    }
    p->restore();
    (void)c;
}

// The fill lines of one envelope, then its closed outline.
void envelopeLines(QPainter& p, const float* X, const float* Y, int n, std::vector<QLineF>* lines) {
    const int cols = n / 2;
    lines->clear();
    lines->reserve(static_cast<size_t>(cols));
    auto top = [&](int k) { return static_cast<double>(Y[k]); };
    auto bot = [&](int k) { return static_cast<double>(Y[n - 1 - k]); };
    auto xs = [&](int k) { return X[k] + 0.5; };
    if (cols >= 1 && Y[0] < Y[n - 1]) lines->emplace_back(xs(0), top(0) - 0.5, xs(0), bot(0) + 0.5);
    for (int k = 1; k <= cols - 2; ++k) {
        const double t0 = top(k), b0 = bot(k);
        const int t = (top(k - 1) >= t0 || top(k + 1) >= t0) ? 1 : 0;
        const int u = (b0 >= bot(k - 1) || b0 >= bot(k + 1)) ? 1 : 0;
        if (b0 - u >= t0 + t) lines->emplace_back(xs(k), t0 + t - 0.5, xs(k), b0 - u + 0.5);
    }
    if (cols >= 1 && Y[cols - 1] < Y[cols])
        lines->emplace_back(xs(cols - 1), top(cols - 1) - 0.5, xs(cols - 1), Y[cols] + 0.5);
    (void)p;
}

// Horizontal strips of a histogram of columns left to right (a column's x is the previous one's
// plus one; a height of 0 ends a run): put(x0, x1, from, to) covers columns x0..x1-1 at heights
// from..to-1. Each strip is as wide as the columns allow, and together they cover each column's
// heights once.
struct Strips {
    struct Run {
        int x, h;
    };
    std::vector<Run> stack;
    template <class Put> void column(int x, int h, Put&& put) {
        int start = x;
        while (!stack.empty() && stack.back().h > h) {
            const Run e = stack.back();
            stack.pop_back();
            put(e.x, x, stack.empty() ? h : std::max(h, stack.back().h), e.h);
            start = e.x;
        }
        if (h > 0 && (stack.empty() || stack.back().h < h)) stack.push_back({start, h});
    }
};

// One-pixel columns (top row, height) in x order painted as the same pixels in wide rectangles:
// the columns that cross a middle row split there into a histogram rising above it and one
// hanging below it, each cut into horizontal strips. A thin-column fill costs a span per pixel; the
// strips cost about a span per row and edge. Columns that miss the middle row, or that do not run
// left to right, keep their own rectangles.
// The split row m is given: columns that share an end row are best split on it.
void wideColumnsAt(const std::vector<QRect>& cols, int m, std::vector<QRect>* out) {
    out->clear();
    if (cols.empty()) return;
    for (size_t i = 1; i < cols.size(); ++i)
        if (cols[i].x() <= cols[i - 1].x()) {
            *out = cols;
            return;
        }
    out->reserve(cols.size());
    thread_local Strips up, down;
    up.stack.clear(), down.stack.clear();
    auto above = [&](int x0, int x1, int from, int to) { out->emplace_back(x0, m - to, x1 - x0, to - from); };
    auto below = [&](int x0, int x1, int from, int to) { out->emplace_back(x0, m + from, x1 - x0, to - from); };
    int next = cols.front().x();
    for (const QRect& r : cols) {
        if (r.x() != next) { // a gap ends both runs
            up.column(next, 0, above);
            down.column(next, 0, below);
        }
        const int t = r.y(), b = r.y() + r.height();
        if (t <= m && m < b) {
            up.column(r.x(), m - t, above);
            down.column(r.x(), b - m, below);
        } else {
            up.column(r.x(), 0, above);
            down.column(r.x(), 0, below);
            out->push_back(r);
        }
        next = r.x() + 1;
    }
    up.column(next, 0, above);
    down.column(next, 0, below);
}

// Split on the median of the columns' middle rows.
void wideColumns(const std::vector<QRect>& cols, std::vector<QRect>* out) {
    out->clear();
    if (cols.empty()) return;
    thread_local std::vector<int> mids;
    mids.clear();
    mids.reserve(cols.size());
    for (const QRect& r : cols) mids.push_back(r.y() + r.height() / 2);
    std::nth_element(mids.begin(), mids.begin() + mids.size() / 2, mids.end());
    wideColumnsAt(cols, mids[mids.size() / 2], out);
}

// The pixels that square-capped one-pixel vertical lines cover (rows whose centres lie in the
// line's extent), filled as one-pixel-wide rectangles: cheaper than stroking each line.
void fillLines(QPainter& p, const std::vector<QLineF>& lines, const QColor& col) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QTransform::TransformationType tx = p.transform().type();
    if (tx <= QTransform::TxTranslate) {
        // Without scaling the rectangles land on whole device pixels: one batched call paints
        // the same pixels as a fill per column at a fraction of the per-call cost.
        // Bounded far outside any image so the integers stay defined for huge coordinates.
        auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e7, 1e7)); };
        // Scratch kept between calls: an envelope is drawn per channel and frame.
        thread_local std::vector<QRect> rects, wide;
        rects.clear();
        rects.reserve(lines.size());
        for (const QLineF& l : lines) {
            const double y0 = std::min(l.y1(), l.y2()), y1 = std::max(l.y1(), l.y2());
            const int top = whole(std::ceil(y0 - 1.0));
            const int bottom = whole(std::ceil(y1)) - 1;
            if (bottom >= top) rects.emplace_back(whole(std::floor(l.x1())), top, 1, bottom - top + 1);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        wideColumns(rects, &wide);
        if (!wide.empty()) p.drawRects(wide.data(), static_cast<int>(wide.size()));
        p.restore();
        return;
    }
    const bool plain = tx <= QTransform::TxScale;
    for (const QLineF& l : lines) {
        const double y0 = std::min(l.y1(), l.y2()), y1 = std::max(l.y1(), l.y2());
        if (plain) {
            const QRect r = boundedRect(std::floor(l.x1()), std::ceil(y0 - 1.0), 1, std::ceil(y1) - std::ceil(y0 - 1.0));
            if (r.height() > 0) p.fillRect(r, col);
        } else {
            p.fillRect(QRectF(l.x1() - 0.5, y0 - 0.5, 1.0, y1 - y0 + 1.0), col);
        }
    }
    p.restore();
}

} // namespace cq_shape

using namespace cq_shape;

extern "C" {

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawLine(_ZAVOCANVASQT* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    const double o = c->segOffset;
    p->drawLine(QLineF(x1 + o, y1 + o, x2 + o, y2 + o));
    c->point = QPointF(x2, y2);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawLineF(_ZAVOCANVASQT* c, float x1, float y1, float x2, float y2) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return 0;
    p->drawLine(QLineF(x1, y1, x2, y2));
    c->point = QPointF(x2, y2);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_MoveTo(_ZAVOCANVASQT* c, int32_t x, int32_t y) {
    if (!c) return 0;
    c->point = QPointF(x, y);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_LineTo(_ZAVOCANVASQT* c, int32_t x, int32_t y) {
    QPainter* p = activePainter(c);
    if (!p || !c->pathOpen) return 0;
    const double o = c->lineOffset;
    p->drawLine(QLineF(c->point.x() + o, c->point.y() + o, x + o, y + o));
    c->point = QPointF(x, y);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_InitPath(_ZAVOCANVASQT* c) {
    if (!c || c->pathOpen) return 0;
    c->pathOpen = true;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_ClosePath(_ZAVOCANVASQT* c) {
    if (!c || !c->pathOpen) return 0;
    c->pathOpen = false;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPoint(_ZAVOCANVASQT* c, int32_t x, int32_t y, uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    if (x > c->allocW || y > c->allocH) return 0;
    p->save();
    QPen pen = p->pen();
    pen.setColor(toColor(color));
    p->setPen(pen);
    p->drawPoint(QPoint(x, y));
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_FillRect(_ZAVOCANVASQT* c, int corner, uint32_t square, uint32_t, float x,
                                            float y, float w, float h) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    p->save();
    p->setPen(Qt::NoPen);
    if (c->alphaFactor < 1) {
        QBrush b = p->brush();
        QColor col = b.color();
        col.setAlphaF(c->alphaFactor);
        b.setColor(col);
        p->setBrush(b);
    }
    if (corner == 0) fillInBands(p, QRectF(x, y, w, h));
    else p->drawPath(rounded(corner, square, QRectF(x, y, w, h)));
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_BorderRect(_ZAVOCANVASQT* c, int corner, uint32_t square, uint32_t, float x,
                                              float y, float w, float h) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    p->save();
    if (c->alphaFactor < 1) {
        QPen pen = p->pen();
        QColor col = pen.color();
        col.setAlphaF(c->alphaFactor);
        pen.setColor(col);
        p->setPen(pen);
    }
    p->setBrush(Qt::NoBrush);
    const double o = c->lineOffset;
    p->drawPath(rounded(corner, square, QRectF(x + o, y + o, w, h)));
    p->restore();
    return 1;
}

static ReturnStatus gradientRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags,
                                 bool vertical) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    p->save();
    QLinearGradient g(QPointF(x, y), vertical ? QPointF(x, y + h) : QPointF(x + w, y));
    g.setColorAt(0, toColor(c->grad1));
    g.setColorAt(1, toColor(c->grad2));
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    if ((flags & 0x3ff) == 0) fillInBands(p, QRectF(x, y, w, h));
    else p->drawPath(rounded(static_cast<int>(flags & 0x3ff), flags & 0xffc00, QRectF(x, y, w, h)));
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_FillVertGradientRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                        uint32_t flags) {
    return gradientRect(c, x, y, w, h, flags, true);
}

ZAVO_API ReturnStatus ZAVOCANVASQT_FillHorzGradientRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                        uint32_t flags) {
    return gradientRect(c, x, y, w, h, flags, false);
}

ZAVO_API ReturnStatus ZAVOCANVASQT_OuterShadowColorRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                        int32_t s, int d, uint32_t corners, uint32_t sides, int alpha,
                                                        uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    shadow(c, p, x, y, w, h, s, d, corners, sides, alpha, color, false);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_InnerShadowColorRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                        int32_t s, int d, uint32_t corners, uint32_t sides, int alpha,
                                                        uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    shadow(c, p, x, y, w, h, s, d, corners, sides, alpha, color, true);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_OuterShadowRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                   int32_t s, int d, uint32_t corners, uint32_t sides, int alpha) {
    return ZAVOCANVASQT_OuterShadowColorRect(c, x, y, w, h, s, d, corners, sides, alpha, c ? c->shadowColor : 0);
}

ZAVO_API ReturnStatus ZAVOCANVASQT_InnerShadowRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                   int32_t s, int d, uint32_t corners, uint32_t sides, int alpha) {
    return ZAVOCANVASQT_InnerShadowColorRect(c, x, y, w, h, s, d, corners, sides, alpha, c ? c->shadowColor : 0);
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawAlphaRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                 int direction) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    const QColor clear(0, 0, 0, 0), dark(0, 0, 0, 50);
    QLinearGradient g;
    switch (direction) {
    case 0x100: g = QLinearGradient(x, y, x + w, y), g.setColorAt(0, clear), g.setColorAt(1, dark); break;
    case 0x200: g = QLinearGradient(x, y, x + w, y), g.setColorAt(0, dark), g.setColorAt(1, clear); break;
    case 0x400: g = QLinearGradient(x, y + h, x, y), g.setColorAt(0, clear), g.setColorAt(1, dark); break;
    case 0x800: g = QLinearGradient(x, y + h, x, y), g.setColorAt(0, dark), g.setColorAt(1, clear); break;
    default: return 0;
    }
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    fillInBands(p, QRectF(x, y, w, h));
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawRMSColorBar(_ZAVOCANVASQT* c, double x, double y, double w, double rows,
                                                   double lo, double hi) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    const int n = static_cast<int>(rows);
    if (n <= 0 || n > 65536 || !std::isfinite(lo) || !std::isfinite(hi)) return 0;
    RmsColorBarCache& bar = c->bar;
    if (bar.length != n || bar.minDb != lo || bar.maxDb != hi || bar.bar.isNull()) {
        QImage col(1, n, QImage::Format_ARGB32_Premultiplied);
        col.fill(Qt::transparent);
        for (int i = 0; i < n; ++i) {
            // One row has no spread: it shows the lowest level.
            const double f = n > 1 ? std::pow(static_cast<double>(i) / (n - 1), 0.55) : 0.0;
            const QColor q = bar.colorFromDb(lo + (hi - lo) * f);
            if (q.isValid()) col.setPixelColor(0, i, q);
        }
        bar.bar = QPixmap::fromImage(col);
        bar.length = n;
        bar.minDb = lo;
        bar.maxDb = hi;
    }
    p->drawPixmap(QRectF(x, y, w, n), bar.bar, QRectF(0, 0, 1, n));
    if (hi > 0 && lo <= 0) {
        const double row = y + static_cast<int>(n * std::pow(-lo / (hi - lo), 1.8181818181818181));
        p->setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->drawLine(QLineF(x, row, x + w - 1, row));
    }
    return 1;
}

static ReturnStatus arrow(_ZAVOCANVASQT* c, const _ZAVORECT* r, int kind) {
    QPainter* p = activePainter(c);
    if (!p || !r) return 0;
    const double x = r->x, y = r->y, w = r->width, h = r->height;
    QPolygonF t;
    switch (kind) {
    case 0: t << QPointF(x + w, y) << QPointF(x + w, y + h - 0.5) << QPointF(x, y + (h - 0.5) / 2); break;
    case 1: t << QPointF(x, y) << QPointF(x, y + h - 0.5) << QPointF(x + w, y + (h - 0.5) / 2); break;
    case 2: t << QPointF(x, y + h) << QPointF(x + w, y + h) << QPointF(x + w / 2, y); break;
    default: t << QPointF(x, y) << QPointF(x + w, y) << QPointF(x + w / 2, y + h); break;
    }
    const QPen pen = p->pen();
    p->setPen(Qt::NoPen);
    p->drawPolygon(t);
    p->setPen(pen);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowLeft(_ZAVOCANVASQT* c, const _ZAVORECT* r) { return arrow(c, r, 0); }
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowRight(_ZAVOCANVASQT* c, const _ZAVORECT* r) { return arrow(c, r, 1); }
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowUp(_ZAVOCANVASQT* c, const _ZAVORECT* r) { return arrow(c, r, 2); }
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowDown(_ZAVOCANVASQT* c, const _ZAVORECT* r) { return arrow(c, r, 3); }

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawEllipse(_ZAVOCANVASQT* c, float cx, float cy, float rx, float ry) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry)) return 0;
    const QPen pen = p->pen();
    p->setPen(Qt::NoPen);
    p->drawEllipse(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry));
    p->setPen(pen);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolyline(_ZAVOCANVASQT* c, const float* x, const float* y, int n) {
    QPainter* p = activePainter(c);
    if (!p || !pointsOk(x, y, n)) return 0;
    if (n < 2) return 1;
    const double o = c->lineOffset;
    std::vector<QLineF> lines;
    lines.reserve(static_cast<size_t>(n - 1));
    for (int i = 1; i < n; ++i) lines.emplace_back(x[i - 1] + o, y[i - 1] + o, x[i] + o, y[i] + o);
    p->drawLines(lines.data(), static_cast<int>(lines.size()));
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolyline2(_ZAVOCANVASQT* c, const float* x, const float* y, int n) {
    QPainter* p = activePainter(c);
    if (!p || !pointsOk(x, y, n)) return 0;
    if (n < 2) return 1;
    p->drawPolyline(shifted(x, y, n, c->lineOffset));
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolygon(_ZAVOCANVASQT* c, const float* x, const float* y, int n,
                                               uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p || !pointsOk(x, y, n)) return 0;
    p->save();
    c->brush.setColor(toColor(color));
    p->setBrush(c->brush);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->drawPolygon(shifted(x, y, n, c->lineOffset), Qt::OddEvenFill);
    c->brush.setColor(c->pen.color());
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawCurveArea(_ZAVOCANVASQT* c, int32_t x, const float* y, int n, float base,
                                                 uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    if (!y || n < 0 || !std::isfinite(base) || !std::all_of(y, y + n, [](float v) { return std::isfinite(v); })) {
        ZKDEBUG_Log(1, "ZAVOCANVASQT_DrawCurveArea: refused points");
        return 0;
    }
    if (n == 0) return 1;
    const double o = c->lineOffset;
    const QColor col = toColor(color);
    const bool flat = p->transform().type() <= QTransform::TxTranslate;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(col);
    if (flat) {
        // Each column holds the rows whose centres lie below the curve and down to the base
        // (the non-antialiased polygon rule), painted as wide strips split on the base row.
        auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e7, 1e7)); };
        thread_local std::vector<QRect> cols, wide, cut;
        cols.clear();
        cols.reserve(static_cast<size_t>(n));
        // Rows beyond the image are cut off first, so far-off points cost no strips.
        const QPaintDevice* dev = p->device();
        const int dy = whole(p->transform().dy());
        const int lo = -dy - 1, hi = (dev ? dev->height() : 0) - dy + 1;
        auto row = [&](double v) { return std::clamp(whole(std::floor(v + o - 0.5)), lo, hi); };
        const int b = row(base);
        for (int i = 0; i < n; ++i) {
            const int t = row(y[i]);
            const int from = std::min(t, b) + 1, to = std::max(t, b);
            if (to >= from) cols.emplace_back(whole(static_cast<double>(x) + i), from, 1, to - from + 1);
        }
        const QPen pen = p->pen();
        p->setPen(Qt::NoPen);
        wideColumnsAt(cols, b, &wide);
        // Qt hands a translucent fill of about 96 rows or more to its thread pool, and the hand-off
        // costs more than these fills: tall strips go as stacked strips of at most 64 rows.
        constexpr int kRows = 64;
        cut.clear();
        for (const QRect& r : wide)
            for (int t = r.top(); t <= r.bottom(); t += kRows)
                cut.emplace_back(r.x(), t, r.width(), std::min(kRows, r.bottom() - t + 1));
        if (!cut.empty()) p->drawRects(cut.data(), static_cast<int>(cut.size()));
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
    }
    // The outline (and, when scaled, the whole polygon) as the polygon fill draws it.
    QPolygonF poly(n + 2);
    QPointF* pts = poly.data();
    for (int i = 0; i < n; ++i) pts[i] = QPointF(static_cast<double>(x) + i + o, y[i] + o);
    pts[n] = QPointF(static_cast<double>(x) + (n - 1) + o, base + o);
    pts[n + 1] = QPointF(static_cast<double>(x) + o, base + o);
    p->drawPolygon(poly, Qt::OddEvenFill);
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_InitializePolygonCache(_ZAVOCANVASQT* c) {
    if (!c) return 0;
    if (c->polyCache) c->polyCache->fill(Qt::transparent);
    c->boxL = 0, c->boxT = 0, c->boxR = -1, c->boxB = -1;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolygonToCache(_ZAVOCANVASQT* c, const _ZAVORECT* area, const float* x,
                                                      const float* y, int n, uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p || !pointsOk(x, y, n) || !c->polyCache) return 0;
    if (n == 0) return 1;
    {
        QPainter cp(c->polyCache);
        cp.setRenderHint(QPainter::Antialiasing, true);
        cp.setBrush(QBrush(toColor(color)));
        cp.setPen(p->pen());
        cp.drawPolygon(shifted(x, y, n, c->lineOffset), Qt::OddEvenFill);
    }
    if (area) {
        const auto [mn, mx] = std::minmax_element(y, y + n);
        // In wide arithmetic, bounded: the box is cut to the cache anyway.
        auto bounded = [](double v) { return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9)); };
        const int top = bounded(std::max<double>(area->y, *mn));
        const double rows = std::trunc(std::min<double>(*mx, area->bottom) - *mn);
        growBox(c, area->x, top, area->right, bounded(top + rows - 1));
    } else {
        wholeCache(c);
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawCachedPolygons(_ZAVOCANVASQT* c) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    if (c->boxR < c->boxL || c->boxB < c->boxT || !c->polyCache) return 1;
    const QRect box(c->boxL, c->boxT, c->boxR - c->boxL + 1, c->boxB - c->boxT + 1);
    p->drawPixmap(QPointF(box.x(), box.y()), *c->polyCache, QRectF(box));
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawSymetricPolygon(_ZAVOCANVASQT* c, const _ZAVORECT* area, const float* X,
                                                       const float* Y, int n, uint32_t color) {
    QPainter* p = activePainter(c);
    if (!p || !pointsOk(X, Y, n)) return 0;
    if (n < 2) return 1;
    thread_local std::vector<QLineF> lines;
    envelopeLines(*p, X, Y, n, &lines);
    QPolygonF outline = shifted(X, Y, n, 0.5);
    outline.append(outline.first());
    const QColor col = toColor(color);
    const QPaintDevice* dev = p->device();
    if (c->kind == 0 && dev && dev->devicePixelRatio() > 1 && c->polyCache) {
        {
            QPainter cp(c->polyCache);
            if (area) cp.setClipRect(boundedRect(area->x, area->y, area->width, area->height));
            fillLines(cp, lines, col);
            cp.setRenderHint(QPainter::Antialiasing, true);
            cp.setPen(p->pen());
            cp.setBrush(p->brush());
            cp.drawPolyline(outline);
        }
        if (area) {
            const int cols = n / 2;
            const float top = *std::min_element(Y, Y + cols);
            const float bottom = *std::max_element(Y + cols, Y + n);
            auto bounded = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
            growBox(c, area->x, bounded(std::floor(top)), area->right, bounded(std::ceil(bottom)));
        } else {
            wholeCache(c);
        }
        return 1;
    }
    fillLines(*p, lines, col);
    p->drawPolyline(outline);
    return 1;
}

} // extern "C"
