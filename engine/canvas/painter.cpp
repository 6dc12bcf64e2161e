// Painting helpers on a QPainter: conversions, rectangles with selectively rounded corners,
// custom-track region boxes and their selection overlay, curves, and the RMS level colours.
#include "zavo/qzavo_paint.h"
#include "zavo/zavo_config.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

// Region colours, highlight mode, track options and fonts come from the region and configuration
// parts of the engine; until they are linked in, colours are 0 and the track has no font.
extern "C" {
__attribute__((weak)) uint32_t ZAVOAUDIO_GetRegionColor(_ZAVOAUDIO* document, int track);
__attribute__((weak)) uint32_t ZAVOAUDIO_GetRegionSelectedColor(_ZAVOAUDIO* document, int track);
__attribute__((weak)) uint32_t ZAVOAUDIO_GetRegionBorderColor(_ZAVOAUDIO* document, int track);
__attribute__((weak)) uint32_t ZAVOAUDIO_GetRegionTextColor(_ZAVOAUDIO* document, int track);
__attribute__((weak)) bool ZAVOAUDIO_GetRegionsHighlight(_ZAVOAUDIO* document);
__attribute__((weak)) int32_t ZAVOAUDIO_GetCustomTrackProperty(_ZAVOAUDIO* document, int track, int property);
__attribute__((weak)) bool ZAVOAUDIO_GetCustomTrackFont(_ZAVOAUDIO* document, int track, void* font);
bool ZAVOAUDIO_IsExternalRegionEditorVisible(_ZAVOAUDIO* document);
}

namespace {

enum : unsigned {
    kTopLeft = 0x10000,
    kTopRight = 0x20000,
    kBottomLeft = 0x40000,
    kBottomRight = 0x80000,
};

enum : int32_t {
    kSquareCorner = 0x20,
    kShowLabel = 0x80,
    kShowComment = 0x100,
    kAlignLabelLeft = 0x800,
    kAlignLabelRight = 0x1000,
    kAlignCommentLeft = 0x2000,
    kAlignCommentRight = 0x4000,
    kAllowPartial = 0x8000,
};

uint32_t regionColor(_ZAVOAUDIO* d, int track) { return ZAVOAUDIO_GetRegionColor ? ZAVOAUDIO_GetRegionColor(d, track) : 0; }

QFont regionTextFont() {
    _ZAVOCANVASFONT f{};
    if (ZAVOCONFIG_GetRegionTextFont(&f)) return QZAVOPAINTER_toQFont(&f);
    QFont font;
    const double size = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.RegionTextFont.Size");
    if (size > 0) font.setPointSizeF(size);
    return font;
}

QColor withAlpha(uint32_t word, double alpha) {
    QColor c = QZAVOPAINTER_toQColor(word);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

ZAVOFILLTEXTOPTIONS textOptions(int32_t options, int32_t left, int32_t right) {
    ZAVOFILLTEXTOPTIONS o = 0;
    if ((options & left) && !(options & right)) o = ZAVOFILLTEXT_LEFT;
    else if ((options & right) && !(options & left)) o = ZAVOFILLTEXT_RIGHT;
    if (options & kAllowPartial) o |= ZAVOFILLTEXT_PARTIAL;
    return o;
}

} // namespace

ZAVO_API QColor QZAVOPAINTER_toQColor(uint32_t c) {
    QColor q;
    q.setRgba64(QRgba64::fromRgba64(static_cast<quint16>((c & 0xff) * 257), static_cast<quint16>(((c >> 8) & 0xff) * 257),
                                    static_cast<quint16>(((c >> 16) & 0xff) * 257),
                                    static_cast<quint16>((c >> 24) * 257)));
    return q;
}

ZAVO_API QRect QZAVOPAINTER_toQRect(const _ZAVORECT* r) {
    if (!r) return QRect();
    return QRect(QPoint(r->x, r->y), QPoint(r->x + r->width - 1, r->y + r->height - 1));
}

ZAVO_API QFont QZAVOPAINTER_toQFont(const _ZAVOCANVASFONT* f) {
    if (!f) return QFont();
    const size_t n = strnlen(f->name, sizeof f->name);
    QFont font(QString::fromUtf8(f->name, static_cast<qsizetype>(n)));
    if (f->size > 0) font.setPointSizeF(f->size);
    font.setWeight(QFont::Normal);
    font.setStretch(100);
    return font;
}

ZAVO_API void QZAVOPAINTER_FillRect(QPainter* painter, const QRectF& rect, unsigned diameter, int mask) {
    if (!painter || rect.width() < 0 || rect.height() < 0) return;
    double dd = std::min<double>(diameter, rect.width());
    dd = std::min(dd, rect.height());
    int d = static_cast<int>(dd) & ~1;
    if (d < 2) d = 0;
    const QRect vp = painter->viewport();
    QRectF r = rect;
    if (d) {
        if (r.left() < -d) r.setLeft(-d);
        if (r.top() < -d) r.setTop(-d);
        if (r.right() > vp.width() + d) r.setRight(vp.width() + d);
        if (r.bottom() > vp.height() + d) r.setBottom(vp.height() + d);
    } else {
        if (r.left() < -2) r.setLeft(-2);
        if (r.top() < -1) r.setTop(-1);
        if (r.right() > vp.width() + 1) r.setRight(vp.width() + 1);
        if (r.bottom() > vp.height() + 1) r.setBottom(vp.height() + 1);
    }
    if (r.width() < 0 || r.height() < 0) return;
    if (!d) {
        painter->drawRects(&r, 1);
        return;
    }
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom(), h = d / 2.0;
    QPainterPath path;
    if (mask & kTopLeft) {
        path.moveTo(l, t);
    } else {
        path.moveTo(l, t + h);
        path.arcTo(QRectF(l, t, d, d), 180, -90);
    }
    if (mask & kTopRight) {
        path.lineTo(rt, t);
    } else {
        path.lineTo(rt - h, t);
        path.arcTo(QRectF(rt - d, t, d, d), 90, -90);
    }
    if (mask & kBottomRight) {
        path.lineTo(rt, b);
    } else {
        path.lineTo(rt, b - h);
        path.arcTo(QRectF(rt - d, b - d, d, d), 0, -90);
    }
    if (mask & kBottomLeft) {
        path.lineTo(l, b);
    } else {
        path.lineTo(l + h, b);
        path.arcTo(QRectF(l, b - d, d, d), 270, -90);
    }
    path.closeSubpath();
    painter->drawPath(path);
}

ZAVO_API ReturnStatus QZAVOPAINTER_DrawCustomTrackRegion(QPainter* painter, _ZAVOAUDIO* document,
                                                         _AUDIOREGION* region, const QRect& rect, unsigned flags) {
    if (rect.isNull() || !painter) return 0;
    const int track = region ? AUDIOREGION_GetTrackIndex(region) : 0;
    const bool selected = region && AUDIOREGION_IsSelected(region);
    uint32_t word = 0;
    if (selected && ZAVOAUDIO_GetRegionSelectedColor) word = ZAVOAUDIO_GetRegionSelectedColor(document, track);
    else if (!selected) word = regionColor(document, track);
    painter->save();
    QColor color = QZAVOPAINTER_toQColor(word);
    if (!(flags & (0x100 | 0x1000))) color.setAlphaF(0.75f);
    painter->setBrush(color);
    painter->setPen(color);

    const bool pixmapMode = (flags & 0x100) != 0;
    int32_t options = ZAVOAUDIO_GetCustomTrackProperty ? ZAVOAUDIO_GetCustomTrackProperty(document, track, 1) : 0;
    if (pixmapMode) {
        options = kShowComment;
    } else {
        const bool dimmed = region && ((ZAVOAUDIO_GetRegionsHighlight && ZAVOAUDIO_GetRegionsHighlight(document) &&
                                        !AUDIOREGION_IsHighlighted(region)) ||
                                       AUDIOREGION_IsHidden(region));
        if (dimmed) painter->setOpacity(0.2);
    }

    QRectF box(rect.left(), rect.top() + 1, rect.width(), rect.height() - 2.5);
    unsigned diameter = (!pixmapMode && (options & kSquareCorner)) ? 0 : 18;
    int mask = 0;
    if (!pixmapMode) {
        const bool current = static_cast<int>(flags & 0xff) == track && !(flags & 0x80000);
        if (current || (flags & 0x10000)) {
            mask |= kTopLeft | kTopRight;
            if (flags & 0x10000) box.setTop(box.top() - 1);
        }
        if (flags & 0x8000) {
            box.setHeight(box.height() + 1.5);
            mask |= kBottomLeft | kBottomRight;
        }
        if (flags & 0x20000) {
            box.setLeft(box.left() + 1.5);
            mask |= kTopLeft | kBottomLeft;
        }
        if (flags & 0x40000) {
            box.setWidth(box.width() - 1.5);
            mask |= kTopRight | kBottomRight;
        }
        if ((flags & 0x1000) && box.width() > 8) {
            box.adjust(3, 3, -3, -3);
            mask = 0;
            diameter = 14;
            if (flags & 0x800) box.setLeft(box.left() + 0.5);
            if (flags & 0x8000) box.setHeight(box.height() - 0.5);
        }
    }
    QZAVOPAINTER_FillRect(painter, box, diameter, mask);

    const QRect textRect(QPoint(rect.left() + 8, rect.top() + 2), QPoint(rect.right() - 8, rect.bottom() - 2));
    _ZAVOCANVASFONT font{};
    if (!ZAVOAUDIO_GetCustomTrackFont || !ZAVOAUDIO_GetCustomTrackFont(document, track, &font)) {
        painter->restore();
        return 0;
    }
    painter->setFont(QZAVOPAINTER_toQFont(&font));
    if (!region || ZAVOAUDIO_IsExternalRegionEditorVisible(document) || AUDIOREGION_HideText(region) ||
        textRect.isEmpty()) {
        painter->restore();
        return 1;
    }
    ReturnStatus result = 1;
    const bool label = options & kShowLabel, comment = options & kShowComment;
    if (label && !comment) {
        const uint32_t c = ZAVOCONFIG_GetProfileRegionTextColor(track);
        result = QZAVOPAINTER_DrawText(painter, textRect, QZAVOPAINTER_toQColor(c),
                                       QString::fromUtf8(AUDIOREGION_GetLabel(region)),
                                       textOptions(options, kAlignLabelLeft, kAlignLabelRight));
    } else if (comment && !label) {
        const uint32_t c = ZAVOAUDIO_GetRegionTextColor ? ZAVOAUDIO_GetRegionTextColor(document, track) : 0xff000000u;
        result = QZAVOPAINTER_DrawText(painter, textRect, QZAVOPAINTER_toQColor(c),
                                       QString::fromUtf8(AUDIOREGION_GetComment(region)),
                                       textOptions(options, kAlignCommentLeft, kAlignCommentRight));
    }
    painter->restore();
    return result;
}

ZAVO_API ReturnStatus QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(QPainter* painter, _ZAVOAUDIO* document,
                                                                         int track, const QRect& rect,
                                                                         bool showPrompt) {
    if (!painter || rect.isNull()) return 0;
    painter->setFont(regionTextFont());
    painter->setBrush(withAlpha(regionColor(document, track), 0.3));
    const uint32_t border = ZAVOAUDIO_GetRegionBorderColor ? ZAVOAUDIO_GetRegionBorderColor(document, track) : 0;
    QPen pen(withAlpha(border, 0.6), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    painter->drawRoundedRect(QRectF(rect.left() + 1, rect.top() + 1, rect.width() - 2, rect.height() - 2), 1.5, 1.5,
                             Qt::AbsoluteSize);
    if (!showPrompt) return 1;
    const QString prompt = QObject::tr("Press %1 to create!")
                               .arg(ZAVOPAINTER_KeySequenceString(QStringLiteral("zavocanvas.editSelectedRegion"),
                                                                  QStringLiteral("ENTER")));
    const QRect inner = rect.adjusted(4, 4, -4, -4);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QRect needed = painter->boundingRect(inner, flags, prompt);
    if (needed.width() <= inner.width() && needed.height() <= inner.height()) {
        painter->setPen(withAlpha(border, 0.8));
        painter->drawText(inner, flags, prompt);
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOPAINTER_DrawCurve(QPainter* painter, const QRect& area, const _ZKCURVE* curve,
                                            bool mirrored, bool downward, const QRect& clip) {
    if (area.isNull() || !painter) return 0;
    const int64_t W = area.width(), H = area.height();
    int64_t offset = 0, count = W;
    if (!clip.isNull()) {
        offset = std::max<int64_t>(0, static_cast<int64_t>(clip.left()) - area.left());
        count = std::min<int64_t>(clip.width(), W - offset);
    }
    if (count <= 1 || W <= 0) return 1;
    // The canvas redraws the same few curves every frame: their points are kept for reuse.
    struct CurveKey {
        int32_t type;
        void* data;
        ZKCURVE_EVALUATE evaluate;
        QRect area;
        int64_t offset, count;
        bool mirrored, downward;
        bool operator==(const CurveKey&) const = default;
    };
    struct CurvePoints {
        bool used = false;
        CurveKey key{};
        QPolygonF points;
    };
    thread_local std::array<CurvePoints, 4> cache;
    thread_local size_t nextSlot = 0;
    // Only curves of the engine's own table are kept: their values never change.
    static const ZKCURVE_EVALUATE own = [] {
        _ZKCURVE c{};
        ZAVOCURVES_Get(&c, 1);
        return c.evaluate;
    }();
    const bool keep = !curve || !curve->evaluate || curve->evaluate == own;
    const CurveKey key{curve ? curve->type : 0, curve ? curve->data : nullptr, curve ? curve->evaluate : nullptr,
                       area, offset, count, mirrored, downward};
    for (const CurvePoints& c : cache)
        if (keep && c.used && c.key == key) {
            painter->drawPolyline(c.points);
            return 1;
        }
    CurvePoints& slot = cache[nextSlot];
    nextSlot = (nextSlot + 1) % cache.size();
    slot.used = false;
    slot.points.resize(count + 1);
    QPointF* out = slot.points.data();
    const double bottom = static_cast<double>(area.bottom()) + 1;
    for (int64_t i = 0; i <= count; ++i) {
        const double p = static_cast<double>(offset + i) / static_cast<double>(W);
        const double v = ZKCURVES_GetValue(curve, mirrored ? 1 - p : p);
        const double y = downward ? area.top() + H * v : bottom - H * v;
        out[i] = QPointF(static_cast<double>(area.left() + offset + i), y);
    }
    slot.key = key;
    slot.used = keep;
    painter->drawPolyline(slot.points);
    return 1;
}

extern "C" ZAVO_API ReturnStatus ZAVOPAINTER_DrawCurve(void* painter, const _ZAVORECT* area, const _ZKCURVE* curve,
                                                       bool mirrored, bool downward, const _ZAVORECT* clip) {
    if (!painter || !area) {
        ZKDEBUG_Log(1, "ZAVOPAINTER_DrawCurve: no painter or area");
        return 0;
    }
    return ZAVOPAINTER_DrawCurve(static_cast<QPainter*>(painter), QZAVOPAINTER_toQRect(area), curve, mirrored,
                                 downward, QZAVOPAINTER_toQRect(clip));
}

namespace {

QPixmap curveBackground(const QSize& size, int radius, const QBrush& brush, QPainter& p, QPixmap& pm) {
    pm = QPixmap(qRound(2.0 * size.width()), qRound(2.0 * size.height()));
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    p.begin(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
    return pm;
}

} // namespace

ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int r, const _ZKCURVE* curve, bool mirrored,
                                         bool downward, const QPen& pen, const QBrush& brush) {
    QPixmap pm;
    QPainter p;
    curveBackground(size, r, brush, p, pm);
    p.setPen(pen);
    ZAVOPAINTER_DrawCurve(&p, QRect(QPoint(r, r), QPoint(size.width() - r - 1, size.height() - r - 1)), curve,
                          mirrored, downward, QRect(QPoint(0, 0), size));
    p.end();
    return pm;
}

ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int radius, const _ZKCURVE& curve, bool mirrored,
                                         bool downward, const QPen& pen, const QBrush& brush) {
    return ZAVOPAINTER_CurvePixmap(size, radius, &curve, mirrored, downward, pen, brush);
}

ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int r, const _ZKCURVE* curve, double from, double to,
                                         const QPen& pen, const QBrush& brush) {
    QPixmap pm;
    QPainter p;
    curveBackground(size, r, brush, p, pm);
    p.setPen(pen);
    const double u = size.height() - 2.0 * r;
    const double hi = std::max(from, to), lo = std::min(from, to);
    const int top = static_cast<int>((1 - hi) * u + r);
    const int bottom = top + static_cast<int>(u * (hi - lo)) - 1;
    ZAVOPAINTER_DrawCurve(&p, QRect(QPoint(r, top), QPoint(size.width() - r - 1, bottom)), curve, from > to, false,
                          QRect(QPoint(0, 0), size));
    p.end();
    return pm;
}

ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int radius, const _ZKCURVE& curve, double from,
                                         double to, const QPen& pen, const QBrush& brush) {
    return ZAVOPAINTER_CurvePixmap(size, radius, &curve, from, to, pen, brush);
}

ColorBarCache::~ColorBarCache() = default;
RmsColorBarCache::~RmsColorBarCache() = default;

QColor RmsColorBarCache::colorFromDb(double db) const {
    if (std::isnan(db)) return QColor();
    if (db >= 10) return QColor(120, 0, 0);
    if (db >= -10) return QColor(255 - static_cast<int>((db + 10) / 20 * 135), 0, 0);
    if (db >= -30) return QColor(255, static_cast<int>(255 * (1 - (db + 30) / 20)), 0);
    if (db >= -60) return QColor(static_cast<int>((db + 60) / 30 * 255), 255, 0);
    if (db >= -90) return QColor(0, static_cast<int>((db + 90) / 30 * 75 + 180), 0);
    const double t = (db + 250) / 160;
    if (t < 0) return QColor(0, 0, 0);
    return QColor(0, static_cast<int>(t * 180), 0);
}

extern "C" ZAVO_API ReturnStatus ZAVOPAINTER_DrawCustomTrackRegion(void* painter, _ZAVOAUDIO* document,
                                                                   _AUDIOREGION* region, const _ZAVORECT* rect,
                                                                   uint32_t flags) {
    return QZAVOPAINTER_DrawCustomTrackRegion(static_cast<QPainter*>(painter), document, region,
                                              QZAVOPAINTER_toQRect(rect), flags);
}

extern "C" ZAVO_API ReturnStatus ZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(void* painter,
                                                                                   _ZAVOAUDIO* document, int track,
                                                                                   const _ZAVORECT* rect,
                                                                                   bool showPrompt) {
    return QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(static_cast<QPainter*>(painter), document, track,
                                                              QZAVOPAINTER_toQRect(rect), showPrompt);
}
