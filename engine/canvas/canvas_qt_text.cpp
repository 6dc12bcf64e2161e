// Text of the canvas back end: fonts from records, lines of text, measures and size fitting.
#include "canvas_qt_internal.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace zavocanvas;

namespace cq_text {

int weightOf(int index) {
    static const int w[] = {400, 100, 200, 300, 500, 600, 700, 800, 900};
    return index >= 0 && index <= 8 ? w[index] : 400;
}

int stretchOf(int index) {
    static const int s[] = {100, 50, 62, 75, 87, 112, 125, 150, 200};
    return index >= 1 && index <= 8 ? s[index] : 100;
}

constexpr double kMinPoints = 0.25;
constexpr double kMaxPoints = 512;

double tightHeight(const QFont& f, const QString& t) { return QFontMetricsF(f).tightBoundingRect(t).height(); }
double tightWidth(const QFont& f, const QString& t) { return QFontMetricsF(f).tightBoundingRect(t).width(); }

bool setPoints(QFont& f, double size) {
    if (!(size >= kMinPoints && size <= kMaxPoints)) return false;
    f.setPointSizeF(size);
    return true;
}

} // namespace cq_text

using namespace cq_text;

QFont zavocanvas::fontFromRecord(const _ZAVOCANVASFONT* f) {
    const size_t n = strnlen(f->name, sizeof f->name);
    QFont font(QString::fromUtf8(f->name, static_cast<qsizetype>(n)));
    if (std::isfinite(f->size) && f->size > 0) font.setPointSizeF(std::min<double>(f->size, kMaxPoints));
    font.setWeight(static_cast<QFont::Weight>(weightOf(f->weight)));
    font.setStretch(stretchOf(f->stretch));
    return font;
}

extern "C" {

ZAVO_API char* ZAVOCANVASQT_DecodeText(const char* text) {
    if (!text) return nullptr;
    const QByteArray bytes = decodeText(text).toUtf8();
    char* out = static_cast<char*>(std::calloc(1, static_cast<size_t>(bytes.size()) + 1));
    if (out) std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
    return out;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectFont(_ZAVOCANVASQT* c, const _ZAVOCANVASFONT* font) {
    QPainter* p = drawingPainter(c);
    if (!p || !font) return 0;
    c->font = fontFromRecord(font);
    c->fontColor = toColor(font->color);
    c->textShadow = font->shadow != 0;
    if (p->isActive()) p->setFont(c->font);
    return 1;
}

static ReturnStatus textLine(_ZAVOCANVASQT* c, int32_t x, int32_t y, const char* text, int32_t width) {
    QPainter* p = activePainter(c);
    if (!p || !text) return 0;
    const QString t = decodeText(text);
    p->save();
    if (width >= 0) {
        const QRect tight = QFontMetrics(p->font()).tightBoundingRect(t);
        if (width < tight.right() - tight.left() + 1) {
            QFont f = p->font();
            f.setStretch(std::max(1, static_cast<int>(f.stretch() * 0.75)));
            p->setFont(f);
        }
    }
    // Floating point: positions at the ends of the integer range do not overflow.
    const double baseline = static_cast<double>(y) + QFontMetrics(p->font()).ascent() + 1;
    if (c->textShadow) {
        p->setPen(QColor(0, 0, 0));
        p->drawText(QPointF(x + 1.0, baseline + 1), t);
    }
    p->setPen(QPen(c->fontColor));
    p->drawText(QPointF(x, baseline), t);
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_TextOut(_ZAVOCANVASQT* c, int32_t x, int32_t y, const char* text) {
    return textLine(c, x, y, text, -1);
}

ZAVO_API ReturnStatus ZAVOCANVASQT_TextOutInWidth(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                  const char* text) {
    return textLine(c, x, y, text, std::max(width, 0));
}

ZAVO_API ReturnStatus ZAVOCANVASQT_TextOutVertical(_ZAVOCANVASQT* c, int32_t x, int32_t y, const char* text) {
    QPainter* p = activePainter(c);
    if (!p || !text) return 0;
    const QString t = decodeText(text);
    p->save();
    p->translate(x, y);
    p->rotate(90);
    const int a = QFontMetrics(p->font()).ascent();
    if (c->textShadow) {
        p->setPen(QColor(0, 0, 0));
        p->drawText(QPointF(1, a + 2), t);
    }
    p->setPen(QPen(c->fontColor));
    p->drawText(QPointF(0, a + 1), t);
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawText(_ZAVOCANVASQT* c, const _ZAVORECT* rect, const char* text, int flags) {
    QPainter* p = activePainter(c);
    if (!p || !rect || !text) return 0;
    p->setPen(c->fontColor);
    p->drawText(boundedRect(rect->x, rect->y, rect->width, rect->height), flags, QString::fromUtf8(text));
    return 1;
}

ZAVO_API int32_t ZAVOCANVASQT_TextWidth(_ZAVOCANVASQT* c, const char* text) {
    QPainter* p = drawingPainter(c);
    if (!p || !text) return 0;
    return QFontMetrics(p->isActive() ? p->font() : c->font).horizontalAdvance(decodeText(text));
}

ZAVO_API int32_t ZAVOCANVASQT_TextHeight(_ZAVOCANVASQT* c) {
    QPainter* p = drawingPainter(c);
    if (!p) return 0;
    return QFontMetrics(p->isActive() ? p->font() : c->font).height() + 2;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_FillRectangleText(_ZAVOCANVASQT* c, const _ZAVORECT* rect, const char* text,
                                                     uint32_t flags) {
    QPainter* p = activePainter(c);
    if (!p || !rect || !text) return 0;
    const QString t = decodeText(text);
    p->save();
    const QString shown = QFontMetrics(p->font()).elidedText(t, Qt::ElideRight, std::max(rect->width, 0));
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (flags & 3) {
    case 0: align |= Qt::AlignHCenter; break;
    case 2: align |= Qt::AlignRight; break;
    default: align |= Qt::AlignLeft; break;
    }
    const QRect r = boundedRect(rect->x, rect->y, rect->width, rect->height);
    if (c->textShadow) {
        p->setPen(QColor(0, 0, 0));
        p->drawText(r.translated(1, 1), align, shown);
    }
    p->setPen(QPen(c->fontColor));
    p->drawText(r, align, shown);
    p->restore();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_AdjustFontSizeForHeight(_ZAVOCANVASFONT* record, const char* text, double height) {
    if (!record || !text || !*text || !std::isfinite(height) || height <= 0) return 0;
    if (!guiReady("ZAVOCANVASQT_AdjustFontSizeForHeight")) return 0;
    const QString t = QString::fromUtf8(text);
    QFont f = fontFromRecord(record);
    double size = f.pointSizeF();
    if (!(size >= kMinPoints)) size = 12;
    setPoints(f, std::min(size, kMaxPoints));
    size = f.pointSizeF();
    double h = tightHeight(f, t);
    int stalls = 0;
    for (int i = 0; i < 100; ++i) {
        const double diff = height - h;
        if (std::fabs(diff) <= 0.08 * height) break;
        const double next = size + (diff > 0 ? 0.5 : -0.5);
        if (!setPoints(f, next)) break; // the size range ends the search
        const double h2 = tightHeight(f, t);
        stalls = h2 == h ? stalls + 1 : 0;
        if (stalls > 10) {
            setPoints(f, size);
            break;
        }
        size = next;
        h = h2;
    }
    setPoints(f, size);
    const double hs = tightHeight(f, t);
    while (size + 0.25 <= kMaxPoints) {
        QFont g = f;
        g.setPointSizeF(size + 0.25);
        if (tightHeight(g, t) != hs) break;
        size += 0.25;
    }
    record->size = static_cast<float>(size);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_AdjustFontSize(_ZAVOCANVASFONT* record, const char* text, double width,
                                                  double height) {
    if (!record || !text || !*text || !std::isfinite(width) || width <= 0) return 0;
    if (!ZAVOCANVASQT_AdjustFontSizeForHeight(record, text, height)) return 0;
    const QString t = QString::fromUtf8(text);
    QFont f = fontFromRecord(record);
    double size = record->size;
    double w = tightWidth(f, t);
    int stalls = 0;
    for (int i = 0; i < 100 && w > width; ++i) {
        const double next = size - 0.25;
        if (!setPoints(f, next)) break;
        const double w2 = tightWidth(f, t);
        stalls = w2 == w ? stalls + 1 : 0;
        if (stalls > 10) break;
        size = next;
        w = w2;
    }
    record->size = static_cast<float>(size);
    return 1;
}

} // extern "C"
