// Qt-typed painting helpers of the editor engine: colour, rectangle and font conversions, text,
// region boxes and curves drawn on a QPainter, the RMS colour bar, colour tables and timers.
// Main thread only, like every use of a QPainter on the canvas; curve evaluation may run anywhere.
#ifndef ZAVO_QZAVO_PAINT_H
#define ZAVO_QZAVO_PAINT_H

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QTimer>

#include "zavo/zavo_paint.h"

ZAVO_API QColor QZAVOPAINTER_toQColor(uint32_t color);
ZAVO_API QRect QZAVOPAINTER_toQRect(const _ZAVORECT* rect);
ZAVO_API QFont QZAVOPAINTER_toQFont(const _ZAVOCANVASFONT* font);

// Corners whose bit is set are square: 0x10000 top-left, 0x20000 top-right, 0x40000 bottom-left,
// 0x80000 bottom-right.
ZAVO_API void QZAVOPAINTER_FillRect(QPainter* painter, const QRectF& rect, unsigned diameter, int squareCorners);
ZAVO_API ReturnStatus QZAVOPAINTER_DrawText(QPainter* painter, const QRect& rect, const QColor& color,
                                            const QString& text, ZAVOFILLTEXTOPTIONS options);
ZAVO_API ReturnStatus QZAVOPAINTER_DrawCustomTrackRegion(QPainter* painter, _ZAVOAUDIO* document,
                                                         _AUDIOREGION* region, const QRect& rect, unsigned flags);
ZAVO_API ReturnStatus QZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(QPainter* painter, _ZAVOAUDIO* document,
                                                                         int track, const QRect& rect,
                                                                         bool showPrompt);
// A null clip draws the whole width of the area.
ZAVO_API ReturnStatus ZAVOPAINTER_DrawCurve(QPainter* painter, const QRect& area, const _ZKCURVE* curve,
                                            bool mirrored, bool downward, const QRect& clip);
ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int radius, const _ZKCURVE* curve, bool mirrored,
                                         bool downward, const QPen& pen, const QBrush& brush);
ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int radius, const _ZKCURVE& curve, bool mirrored,
                                         bool downward, const QPen& pen, const QBrush& brush);
ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int radius, const _ZKCURVE* curve, double fromLevel,
                                         double toLevel, const QPen& pen, const QBrush& brush);
ZAVO_API QPixmap ZAVOPAINTER_CurvePixmap(const QSize& size, int radius, const _ZKCURVE& curve, double fromLevel,
                                         double toLevel, const QPen& pen, const QBrush& brush);

// The user's key binding of an action as display text ("RETURN" shown as "ENTER"), or fallback.
// The answering handler allocates the text with malloc; the engine frees it.
ZAVO_API QString ZAVOPAINTER_KeySequenceString(const QString& actionId, const QString& fallback);

// Colour table of 256 entries for (map, invert); valid until the next call with other values.
ZAVO_API const QList<QRgb>& ZAVOCOLORMAP_GetMap(ZAVOCOLORMAP map, bool invert);
ZAVO_API const QList<QRgb>& ZAVOCOLORMAP_GetMap(const _ZAVOCUSTOMCOLORMAP* custom);

// A cached level-to-colour bar.
class ZAVO_API ColorBarCache {
public:
    virtual ~ColorBarCache();
    virtual QColor colorFromDb(double db) const = 0;

    QPixmap bar;
    int length = 0;
    double minDb = 0;
    double maxDb = 0;
};

class ZAVO_API RmsColorBarCache : public ColorBarCache {
public:
    ~RmsColorBarCache() override;
    // An invalid colour for a level that is not a number.
    QColor colorFromDb(double db) const override;
};

// A repeating timer that calls a plain function; created and killed through ZAVOTIMER_*.
class ZAVO_API ZAVO_QtTimer : public QObject {
    Q_OBJECT
public:
    ZAVO_QtTimer(int32_t firstDelay, int32_t interval, ZAVOTIMER_CALLBACK callback, void* userData,
                 bool fireOnKill);
    ~ZAVO_QtTimer() override;
    ReturnStatus fire();
    void stop();
    bool wasFired() const { return wasFired_; }
    bool fireOnKill() const { return fireOnKill_ && !wasFired_; }
    // Set by a kill: a callback that kills its own timer is never followed by a restart.
    void markKilled() { killed_ = true; }

public slots:
    void timeout();

private:
    QTimer timer_;
    ZAVOTIMER_CALLBACK callback_;
    void* userData_;
    int32_t interval_;
    bool wasFired_ = false;
    bool fireOnKill_;
    bool killed_ = false;
};

#endif
