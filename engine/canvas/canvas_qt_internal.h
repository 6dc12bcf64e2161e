// The back-end record of a canvas and the helpers its source files share.
#ifndef ZAVO_CANVAS_QT_INTERNAL_H
#define ZAVO_CANVAS_QT_INTERNAL_H

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include "zavo/qzavo_paint.h"
#include "zavo/zavo_canvas.h"

struct _ZAVOCANVASQT {
    int kind = 0;
    int32_t curW = 0, curH = 0;
    int32_t allocW = 0, allocH = 0;
    double scale = 1;
    float lineOffset = 0.5f;
    float segOffset = 0.5f;
    void* drawObject = nullptr;
    float alphaFactor = 1.0f;
    bool pathOpen = false;
    bool external = false;
    uint32_t grad1 = 0, grad2 = 0;
    QPixmap* main = nullptr;
    QPixmap* memory = nullptr;
    QPixmap* backup = nullptr;
    QPaintDevice* device = nullptr;
    QPixmap* current = nullptr;
    QRegion* saved = nullptr;
    QPainter* painter = nullptr;
    QFont font;
    QColor fontColor;
    QPen pen;
    QBrush brush;
    uint32_t shadowColor = 0;
    bool textShadow = false;
    QList<QRectF> clipStack;
    QPointF point;
    bool lowProfile = false;
    QPixmap* polyCache = nullptr;
    int32_t boxL = 0, boxT = 0, boxR = -1, boxB = -1;
    RmsColorBarCache bar;
};

namespace zavocanvas {

// A rectangle from caller coordinates, each bounded far beyond any image so that Qt's edge
// arithmetic (x + w - 1) never overflows.
inline QRect boundedRect(double x, double y, double w, double h) {
    constexpr double lim = 1 << 28;
    auto b = [](double v) { return static_cast<int>(v != v ? 0.0 : (v < -lim ? -lim : (v > lim ? lim : v))); };
    return QRect(b(x), b(y), b(w), b(h));
}


// True when a QGuiApplication exists; else logs one line naming fn.
bool guiReady(const char* fn);
// Reports a missing record or painter; answers the painter or null.
QPainter* drawingPainter(_ZAVOCANVASQT* c);
// The same, and null without a report while the painter is on no image (nothing can be drawn).
QPainter* activePainter(_ZAVOCANVASQT* c);
// Restarts the painter on an image (a lent painter only gets pen, brush and font).
void startPainter(_ZAVOCANVASQT* c, QPixmap* image);
QColor toColor(uint32_t color);
// Phonetic escapes decoded code by code.
QString decodeText(const char* text);
QFont fontFromRecord(const _ZAVOCANVASFONT* f);
bool finite(double v);

} // namespace zavocanvas

#endif
