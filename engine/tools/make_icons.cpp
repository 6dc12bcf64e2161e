// Draws the generic icon and image set of the editor's drawing configuration with QPainter, at
// 1x and @2x, and writes the resource file that compiles them into the engine library.
// Usage: make_icons <output folder>   (the folder holding "assets.qrc")
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&, double w, double h)>;

struct Asset {
    std::string name; // resource name, may hold one folder ("overlay/undo")
    int w, h;
    bool image; // image chain (":/ZAVO/resources/") rather than the icon folder (":/zavodraw/generic/")
    Draw draw;
};

const QColor kInk(208, 208, 208);
const QColor kDim(128, 128, 128);
const QColor kAccent(236, 152, 0);
const QColor kRed(220, 50, 50);
const QColor kGreen(60, 170, 90);

QPen pen(const QColor& c, double width) {
    QPen p(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return p;
}

// Glyph pieces on a unit box scaled to the asset (coordinates 0..1).
void magnifier(QPainter& p, double w, double h, int sign, bool vertical) {
    const double s = std::min(w, h);
    p.setPen(pen(kInk, s * 0.1));
    p.setBrush(Qt::NoBrush);
    const QPointF c(w * 0.42, h * 0.42);
    const double r = s * 0.28;
    p.drawEllipse(c, r, r);
    p.drawLine(QPointF(c.x() + r * 0.7, c.y() + r * 0.7), QPointF(w * 0.9, h * 0.9));
    p.setPen(pen(kInk, s * 0.08));
    if (sign != 0 && !vertical)
        p.drawLine(QPointF(c.x() - r * 0.55, c.y()), QPointF(c.x() + r * 0.55, c.y()));
    if (sign > 0 || (vertical && sign != 0)) {
        if (!vertical || sign > 0)
            p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.55));
    }
    if (vertical) {
        // small up/down arrow heads beside the lens
        p.drawLine(QPointF(c.x() - r * 0.3, c.y() - r * 0.3), QPointF(c.x(), c.y() - r * 0.6));
        p.drawLine(QPointF(c.x() + r * 0.3, c.y() - r * 0.3), QPointF(c.x(), c.y() - r * 0.6));
        p.drawLine(QPointF(c.x() - r * 0.3, c.y() + r * 0.3), QPointF(c.x(), c.y() + r * 0.6));
        p.drawLine(QPointF(c.x() + r * 0.3, c.y() + r * 0.3), QPointF(c.x(), c.y() + r * 0.6));
    }
}

void frameBox(QPainter& p, double w, double h, bool dashed) {
    QPen pn = pen(kInk, std::min(w, h) * 0.08);
    if (dashed) pn.setStyle(Qt::DashLine);
    p.setPen(pn);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(w * 0.18, h * 0.18, w * 0.64, h * 0.64));
}

void arrow(QPainter& p, double w, double h, double dx, double dy, const QColor& c) {
    // An arrow through the centre in direction (dx, dy).
    const QPointF m(w / 2, h / 2);
    const double s = std::min(w, h) * 0.34;
    const QPointF a(m.x() - dx * s, m.y() - dy * s), b(m.x() + dx * s, m.y() + dy * s);
    p.setPen(pen(c, std::min(w, h) * 0.1));
    p.drawLine(a, b);
    const QPointF n(-dy, dx);
    p.drawLine(b,
               QPointF(b.x() - dx * s * 0.55 + n.x() * s * 0.45, b.y() - dy * s * 0.55 + n.y() * s * 0.45));
    p.drawLine(b,
               QPointF(b.x() - dx * s * 0.55 - n.x() * s * 0.45, b.y() - dy * s * 0.55 - n.y() * s * 0.45));
}

void curvedArrow(QPainter& p, double w, double h, bool back) {
    const double s = std::min(w, h);
    p.setPen(pen(kInk, s * 0.1));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    const double x0 = back ? w * 0.8 : w * 0.2, x1 = back ? w * 0.2 : w * 0.8;
    path.moveTo(x0, h * 0.75);
    path.cubicTo(x0, h * 0.25, x1, h * 0.25, x1, h * 0.55);
    p.drawPath(path);
    const double d = back ? 1 : -1;
    p.drawLine(QPointF(x1, h * 0.6), QPointF(x1 + d * s * 0.15, h * 0.45));
    p.drawLine(QPointF(x1, h * 0.6), QPointF(x1 - d * s * 0.15, h * 0.45));
}

void wave(QPainter& p, double x, double y, double w, double h, const QColor& c, double width) {
    QPainterPath path;
    for (int i = 0; i <= 24; ++i) {
        const double t = i / 24.0;
        const double v = std::sin(t * 6.283 * 2) * (0.35 + 0.6 * std::sin(t * 3.1416));
        const QPointF q(x + t * w, y + h / 2 - v * h / 2);
        if (i == 0)
            path.moveTo(q);
        else
            path.lineTo(q);
    }
    p.setPen(pen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void ramp(QPainter& p, double w, double h, bool up, bool curved) {
    const double s = std::min(w, h);
    p.setPen(pen(kInk, s * 0.1));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    const double y0 = up ? h * 0.8 : h * 0.2, y1 = up ? h * 0.2 : h * 0.8;
    path.moveTo(w * 0.15, y0);
    if (curved)
        path.cubicTo(w * 0.5, y0, w * 0.5, y1, w * 0.85, y1);
    else
        path.lineTo(w * 0.85, y1);
    p.drawPath(path);
    p.setPen(pen(kDim, s * 0.06));
    p.drawLine(QPointF(w * 0.15, h * 0.85), QPointF(w * 0.85, h * 0.85));
}

void letters(QPainter& p, double w, double h, const char* text) {
    QFont f = p.font();
    f.setPixelSize(std::max(4, static_cast<int>(h * 0.5)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QString::fromLatin1(text));
}

void check(QPainter& p, double w, double h, const QColor& c) {
    p.setPen(pen(c, std::min(w, h) * 0.12));
    QPainterPath path;
    path.moveTo(w * 0.2, h * 0.55);
    path.lineTo(w * 0.42, h * 0.75);
    path.lineTo(w * 0.8, h * 0.28);
    p.drawPath(path);
}

void cross(QPainter& p, double w, double h, const QColor& c, double k = 0.25) {
    p.setPen(pen(c, std::min(w, h) * 0.12));
    p.drawLine(QPointF(w * k, h * k), QPointF(w * (1 - k), h * (1 - k)));
    p.drawLine(QPointF(w * (1 - k), h * k), QPointF(w * k, h * (1 - k)));
}

void lock(QPainter& p, double w, double h) {
    const double s = std::min(w, h);
    p.setPen(pen(kInk, s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(w * 0.32, h * 0.15, w * 0.36, h * 0.45), 0, 180 * 16);
    p.drawLine(QPointF(w * 0.32, h * 0.38), QPointF(w * 0.32, h * 0.45));
    p.drawLine(QPointF(w * 0.68, h * 0.38), QPointF(w * 0.68, h * 0.45));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(w * 0.25, h * 0.45, w * 0.5, h * 0.4), s * 0.06, s * 0.06);
}

void slider(QPainter& p, double w, double h, const QColor& c, bool down) {
    // A small pointer: a box with a tip toward the line it marks.
    QPainterPath path;
    if (down) {
        path.moveTo(0.5, 0.5);
        path.lineTo(w - 0.5, 0.5);
        path.lineTo(w - 0.5, h * 0.55);
        path.lineTo(w / 2, h - 0.5);
        path.lineTo(0.5, h * 0.55);
    } else {
        path.moveTo(w / 2, 0.5);
        path.lineTo(w - 0.5, h * 0.45);
        path.lineTo(w - 0.5, h - 0.5);
        path.lineTo(0.5, h - 0.5);
        path.lineTo(0.5, h * 0.45);
    }
    path.closeSubpath();
    p.setPen(pen(c.darker(160), 1));
    p.setBrush(c);
    p.drawPath(path);
}

void speaker(QPainter& p, double w, double h, int level) {
    const double s = std::min(w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    QPainterPath body;
    body.moveTo(w * 0.1, h * 0.38);
    body.lineTo(w * 0.28, h * 0.38);
    body.lineTo(w * 0.5, h * 0.15);
    body.lineTo(w * 0.5, h * 0.85);
    body.lineTo(w * 0.28, h * 0.62);
    body.lineTo(w * 0.1, h * 0.62);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    if (level < 0) {
        p.setPen(pen(kRed, s * 0.08));
        p.drawLine(QPointF(w * 0.6, h * 0.35), QPointF(w * 0.88, h * 0.65));
        p.drawLine(QPointF(w * 0.88, h * 0.35), QPointF(w * 0.6, h * 0.65));
        return;
    }
    p.setPen(pen(kInk, s * 0.07));
    for (int i = 0; i < level; ++i) {
        const double r = s * (0.14 + 0.13 * i);
        p.drawArc(QRectF(w * 0.5 - r, h * 0.5 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

// Solid fill in c, no outline.
void solid(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

void triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& color) {
    QPainterPath t;
    t.moveTo(a);
    t.lineTo(b);
    t.lineTo(c);
    t.closeSubpath();
    solid(p, color);
    p.drawPath(t);
}

void play(QPainter& p, double w, double h, const QColor& c) {
    triangle(p, {w * 0.25, h * 0.15}, {w * 0.85, h * 0.5}, {w * 0.25, h * 0.85}, c);
}

void infinity(QPainter& p, double w, double h, const QColor& c) {
    p.setPen(pen(c, std::min(w, h) * 0.14));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(w * 0.5, h * 0.5);
    path.cubicTo(w * 0.7, h * 0.05, w * 0.98, h * 0.2, w * 0.95, h * 0.5);
    path.cubicTo(w * 0.98, h * 0.8, w * 0.7, h * 0.95, w * 0.5, h * 0.5);
    path.cubicTo(w * 0.3, h * 0.05, w * 0.02, h * 0.2, w * 0.05, h * 0.5);
    path.cubicTo(w * 0.02, h * 0.8, w * 0.3, h * 0.95, w * 0.5, h * 0.5);
    p.drawPath(path);
}

void scissors(QPainter& p, double w, double h) {
    const double s = std::min(w, h);
    p.setPen(pen(kInk, s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w * 0.3, h * 0.75), s * 0.13, s * 0.13);
    p.drawEllipse(QPointF(w * 0.7, h * 0.75), s * 0.13, s * 0.13);
    p.drawLine(QPointF(w * 0.36, h * 0.64), QPointF(w * 0.72, h * 0.15));
    p.drawLine(QPointF(w * 0.64, h * 0.64), QPointF(w * 0.28, h * 0.15));
}

void pages(QPainter& p, double w, double h, bool two) {
    const double s = std::min(w, h);
    p.setPen(pen(kInk, s * 0.08));
    p.setBrush(Qt::NoBrush);
    if (two) p.drawRect(QRectF(w * 0.18, h * 0.12, w * 0.45, h * 0.55));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(w * 0.37, h * 0.33, w * 0.45, h * 0.55));
}

void bars(QPainter& p, double w, double h, const std::vector<double>& heights, const QColor& c) {
    solid(p, c);
    const double bw = w / (heights.size() * 1.6 + 0.6);
    for (size_t i = 0; i < heights.size(); ++i) {
        const double x = bw * 0.6 + i * bw * 1.6;
        p.drawRect(QRectF(x, h * (0.9 - heights[i] * 0.8), bw, h * heights[i] * 0.8));
    }
}

void grid(QPainter& p, double w, double h, const QColor& c) {
    solid(p, c);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            p.drawEllipse(QPointF(w * (0.38 + 0.24 * x), h * (0.25 + 0.25 * y)), w * 0.07, w * 0.07);
}

// Bevelled region frames. A whole frame is drawn on a plate 40 rows high (12 of top edge, 12 of
// side, 16 of bottom edge with its shadow), with caps 12 wide (round) or 2 wide (square) beside a
// 12-wide middle; each piece is the plate moved so that its part lands at the origin.
void regionPlate(QPainter& p, bool round, bool selected) {
    const double cap = round ? 12 : 2, w = cap * 2 + 12, h = 40;
    const double inset = round ? 3.5 : 0.75, radius = round ? 5 : 0;
    const QRectF body(inset, 1.5, w - 2 * inset, h - 11);
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, w, h));
    QPainterPath inside;
    inside.addRoundedRect(body, radius, radius);
    // A soft shadow below the body, kept off its inside so the region's own colours show through.
    p.save();
    p.setClipPath(outside.subtracted(inside));
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 6; ++i) {
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(body.translated(0, i).adjusted(0.5, 0, -0.5, 0), radius, radius);
    }
    p.restore();
    // Light upper edge and dark lower edge give the bevel.
    QLinearGradient g(0, body.top(), 0, body.bottom());
    g.setColorAt(0, QColor(255, 255, 255, 110));
    g.setColorAt(1, QColor(0, 0, 0, 90));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(g), 1.0));
    p.drawRoundedRect(body.adjusted(1.5, 1.5, -1.5, -1.5), std::max(0.0, radius - 1.5), std::max(0.0, radius - 1.5));
    p.setPen(QPen(selected ? kAccent : QColor(24, 24, 24, 210), selected ? 2.0 : 1.5));
    p.drawRoundedRect(body, radius, radius);
}

Draw platePiece(bool round, bool selected, double px, double py) {
    return [=](QPainter& p, double, double) {
        p.translate(-px, -py);
        regionPlate(p, round, selected);
    };
}

// A torn edge where a region runs on past the view: teeth pointing outwards (left or right).
void raggedEdge(QPainter& p, double w, double h, bool left) {
    QPainterPath z;
    const double tooth = 4;
    const double in = left ? w - 1.5 : 1.5, out = left ? 1.5 : w - 1.5;
    z.moveTo(in, 0);
    for (double y = 0; y < h; y += tooth) {
        z.lineTo(out, y + tooth / 2);
        z.lineTo(in, std::min(h, y + tooth));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(0, 0, 0, 120), 2.0));
    p.drawPath(z.translated(0, 1));
    p.setPen(pen(kInk, 1.0));
    p.drawPath(z);
}

std::vector<Asset> assets() {
    std::vector<Asset> a;
    auto icon = [&](const std::string& n, int w, int h, Draw d) {
        a.push_back({n, w, h, false, std::move(d)});
    };
    auto image = [&](const std::string& n, int w, int h, Draw d) {
        a.push_back({n, w, h, true, std::move(d)});
    };

    // Zoom buttons of the scale corner.
    icon("ZoomFull", 16, 16, [](QPainter& p, double w, double h) {
        frameBox(p, w, h, false);
        arrow(p, w, h, 1, 0, kInk);
    });
    icon("ZoomIn", 16, 16, [](QPainter& p, double w, double h) { magnifier(p, w, h, 1, false); });
    icon("ZoomOut", 16, 16, [](QPainter& p, double w, double h) { magnifier(p, w, h, -1, false); });
    icon("ZoomSelection", 16, 16, [](QPainter& p, double w, double h) {
        frameBox(p, w, h, true);
        magnifier(p, w, h, 0, false);
    });
    icon("ZoomVertIn", 16, 16, [](QPainter& p, double w, double h) { magnifier(p, w, h, 1, true); });
    icon("ZoomVertOut", 16, 16, [](QPainter& p, double w, double h) { magnifier(p, w, h, -1, true); });
    // Cursors and sliders.
    icon("cross_cursor", 16, 16, [](QPainter& p, double w, double h) {
        p.setPen(pen(Qt::white, 1.5));
        p.drawLine(QPointF(w / 2, 1), QPointF(w / 2, h - 1));
        p.drawLine(QPointF(1, h / 2), QPointF(w - 1, h / 2));
    });
    icon("CursorSlider", 11, 9,
         [](QPainter& p, double w, double h) { slider(p, w, h, QColor(240, 240, 240), true); });
    icon("CursorSliderRed", 11, 9, [](QPainter& p, double w, double h) { slider(p, w, h, kRed, true); });
    icon("SelectionSlider", 11, 9,
         [](QPainter& p, double w, double h) { slider(p, w, h, QColor(180, 180, 180), false); });
    icon("ActiveSelectionSlider", 11, 9,
         [](QPainter& p, double w, double h) { slider(p, w, h, QColor(255, 255, 255), false); });
    icon("RegionSlider", 11, 9,
         [](QPainter& p, double w, double h) { slider(p, w, h, QColor(255, 80, 80), false); });
    icon("LoopSlider", 11, 9,
         [](QPainter& p, double w, double h) { slider(p, w, h, QColor(80, 160, 255), false); });
    icon("MarkerSlider", 11, 9, [](QPainter& p, double w, double h) { slider(p, w, h, kAccent, false); });
    icon("overlay/grip_gray", 8, 20, [](QPainter& p, double w, double h) { grid(p, w, h, kDim); });

    // On-canvas tool controls.
    const double T = 20;
    auto tool = [&](const std::string& n, Draw d) {
        icon("overlay/" + n, static_cast<int>(T), static_cast<int>(T), std::move(d));
    };
    tool("toolbar_lock", [](QPainter& p, double w, double h) { lock(p, w, h); });
    tool("undo", [](QPainter& p, double w, double h) { curvedArrow(p, w, h, true); });
    tool("redo", [](QPainter& p, double w, double h) { curvedArrow(p, w, h, false); });
    tool("cut", [](QPainter& p, double w, double h) { scissors(p, w, h); });
    tool("copy", [](QPainter& p, double w, double h) { pages(p, w, h, true); });
    tool("paste", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(w * 0.2, h * 0.18, w * 0.6, h * 0.7));
        p.setBrush(kInk);
        p.drawRect(QRectF(w * 0.36, h * 0.1, w * 0.28, h * 0.14));
    });
    tool("clear", [](QPainter& p, double w, double h) { cross(p, w, h, kInk); });
    tool("trim", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.08));
        p.drawLine(QPointF(w * 0.25, h * 0.15), QPointF(w * 0.25, h * 0.85));
        p.drawLine(QPointF(w * 0.75, h * 0.15), QPointF(w * 0.75, h * 0.85));
        wave(p, w * 0.25, h * 0.3, w * 0.5, h * 0.4, kAccent, w * 0.07);
    });
    tool("fadein", [](QPainter& p, double w, double h) { ramp(p, w, h, true, false); });
    tool("fadeout", [](QPainter& p, double w, double h) { ramp(p, w, h, false, false); });
    tool("normalize", [](QPainter& p, double w, double h) {
        p.setPen(pen(kDim, w * 0.06));
        p.drawLine(QPointF(w * 0.1, h * 0.15), QPointF(w * 0.9, h * 0.15));
        p.drawLine(QPointF(w * 0.1, h * 0.85), QPointF(w * 0.9, h * 0.85));
        wave(p, w * 0.1, h * 0.15, w * 0.8, h * 0.7, kInk, w * 0.08);
    });
    tool("silence", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.1));
        p.drawLine(QPointF(w * 0.15, h * 0.5), QPointF(w * 0.85, h * 0.5));
    });
    tool("reverse", [](QPainter& p, double w, double h) { arrow(p, w, h, -1, 0, kInk); });
    tool("zoom_in", [](QPainter& p, double w, double h) { magnifier(p, w, h, 1, false); });
    tool("zoom_out", [](QPainter& p, double w, double h) { magnifier(p, w, h, -1, false); });
    tool("zoom_restore", [](QPainter& p, double w, double h) { frameBox(p, w, h, false); });
    tool("zoom_selection", [](QPainter& p, double w, double h) {
        frameBox(p, w, h, true);
        magnifier(p, w, h, 0, false);
    });
    tool("zoom_back", [](QPainter& p, double w, double h) {
        magnifier(p, w, h, 0, false);
        curvedArrow(p, w * 0.6, h * 0.6, true);
    });
    tool("zoom_in_vert", [](QPainter& p, double w, double h) { magnifier(p, w, h, 1, true); });
    tool("zoom_out_vert", [](QPainter& p, double w, double h) { magnifier(p, w, h, -1, true); });
    tool("zoom", [](QPainter& p, double w, double h) { magnifier(p, w, h, 0, false); });
    tool("zoom_return", [](QPainter& p, double w, double h) {
        curvedArrow(p, w, h, true);
        magnifier(p, w * 0.55, h * 0.55, 0, false);
    });
    tool("zoom_lock", [](QPainter& p, double w, double h) {
        magnifier(p, w, h, 0, false);
        lock(p, w * 0.5, h * 0.5);
    });
    tool("drag", [](QPainter& p, double w, double h) {
        arrow(p, w, h, 1, 0, kInk);
        arrow(p, w, h, 0, 1, kInk);
    });
    tool("drag_screenshot", [](QPainter& p, double w, double h) {
        frameBox(p, w, h, false);
        wave(p, w * 0.2, h * 0.3, w * 0.6, h * 0.4, kAccent, w * 0.07);
    });
    tool("speed", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(w * 0.12, h * 0.2, w * 0.76, h * 0.76), 0, 180 * 16);
        p.drawLine(QPointF(w * 0.5, h * 0.58), QPointF(w * 0.72, h * 0.32));
    });
    tool("apply", [](QPainter& p, double w, double h) { check(p, w, h, kGreen); });
    tool("cancel", [](QPainter& p, double w, double h) { cross(p, w, h, kRed); });
    tool("volume", [](QPainter& p, double w, double h) { speaker(p, w, h, 2); });
    tool("save", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(w * 0.18, h * 0.18, w * 0.64, h * 0.64));
        p.setBrush(kInk);
        p.drawRect(QRectF(w * 0.32, h * 0.18, w * 0.36, h * 0.2));
    });
    tool("waveform", [](QPainter& p, double w, double h) {
        wave(p, w * 0.1, h * 0.15, w * 0.8, h * 0.7, kInk, w * 0.08);
    });
    tool("spectrogram", [](QPainter& p, double w, double h) {
        bars(p, w, h, {0.3, 0.7, 0.9, 0.5, 0.2}, kAccent);
    });
    tool("wavespec", [](QPainter& p, double w, double h) {
        wave(p, w * 0.1, h * 0.05, w * 0.8, h * 0.45, kInk, w * 0.07);
        bars(p, w, h * 0.95, {0.2, 0.35, 0.45, 0.3, 0.15}, kAccent);
    });
    tool("powerform", [](QPainter& p, double w, double h) {
        bars(p, w, h, {0.6, 0.8, 0.5, 0.9, 0.4}, kInk);
    });
    tool("spectrogram_config", [](QPainter& p, double w, double h) {
        bars(p, w, h, {0.3, 0.7, 0.9, 0.5, 0.2}, kDim);
        p.setPen(pen(kInk, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(w * 0.7, h * 0.3), w * 0.16, w * 0.16);
    });
    tool("dynamic_range", [](QPainter& p, double w, double h) {
        arrow(p, w, h, 0, -1, kInk);
        arrow(p, w, h, 0, 1, kInk);
    });
    tool("level_meter", [](QPainter& p, double w, double h) { bars(p, w, h, {0.5, 0.85}, kGreen); });
    tool("reset", [](QPainter& p, double w, double h) { curvedArrow(p, w, h, true); });
    tool("select_fadein_curve", [](QPainter& p, double w, double h) { ramp(p, w, h, true, true); });
    tool("select_fadeout_curve", [](QPainter& p, double w, double h) { ramp(p, w, h, false, true); });
    tool("link_curves", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(w * 0.1, h * 0.35, w * 0.45, h * 0.3), w * 0.14, w * 0.14);
        p.drawRoundedRect(QRectF(w * 0.45, h * 0.35, w * 0.45, h * 0.3), w * 0.14, w * 0.14);
    });
    tool("cutmode", [](QPainter& p, double w, double h) {
        scissors(p, w, h);
        letters(p, w * 0.6, h * 0.6, "M");
    });
    tool("clearmode", [](QPainter& p, double w, double h) {
        cross(p, w, h, kInk, 0.3);
        letters(p, w * 0.6, h * 0.6, "M");
    });
    tool("fade_in_curve", [](QPainter& p, double w, double h) { ramp(p, w, h, true, true); });
    tool("fade_out_curve", [](QPainter& p, double w, double h) { ramp(p, w, h, false, true); });
    tool("levelramp", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.1));
        p.drawLine(QPointF(w * 0.15, h * 0.6), QPointF(w * 0.85, h * 0.3));
        p.setPen(pen(kDim, w * 0.06));
        p.drawLine(QPointF(w * 0.15, h * 0.85), QPointF(w * 0.85, h * 0.85));
    });
    tool("fadeout_fadein_curve", [](QPainter& p, double w, double h) {
        ramp(p, w * 0.5, h, false, true);
        p.translate(w * 0.5, 0);
        ramp(p, w * 0.5, h, true, true);
    });
    tool("crossfade_curve", [](QPainter& p, double w, double h) {
        ramp(p, w, h, true, true);
        ramp(p, w, h, false, true);
    });
    tool("audioducking", [](QPainter& p, double w, double h) {
        p.setPen(pen(kInk, w * 0.1));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(w * 0.1, h * 0.3);
        path.lineTo(w * 0.3, h * 0.3);
        path.lineTo(w * 0.4, h * 0.7);
        path.lineTo(w * 0.6, h * 0.7);
        path.lineTo(w * 0.7, h * 0.3);
        path.lineTo(w * 0.9, h * 0.3);
        p.drawPath(path);
    });
    tool("visualpaste", [](QPainter& p, double w, double h) {
        pages(p, w, h, false);
        wave(p, w * 0.4, h * 0.45, w * 0.38, h * 0.3, kAccent, w * 0.06);
    });
    tool("visualcut", [](QPainter& p, double w, double h) {
        scissors(p, w, h);
        wave(p, w * 0.1, h * 0.05, w * 0.8, h * 0.3, kAccent, w * 0.06);
    });
    tool("visualpaste_all_layers", [](QPainter& p, double w, double h) { pages(p, w, h, true); });
    tool("visualpaste_signal_layer", [](QPainter& p, double w, double h) {
        wave(p, w * 0.1, h * 0.15, w * 0.8, h * 0.7, kInk, w * 0.08);
    });
    tool("visualpaste_pasted_layer", [](QPainter& p, double w, double h) {
        wave(p, w * 0.1, h * 0.15, w * 0.8, h * 0.7, kAccent, w * 0.08);
    });

    icon("objects/remove_marker", 12, 12, [](QPainter& p, double w, double h) { cross(p, w, h, kAccent); });
    icon("objects/remove_region", 12, 12, [](QPainter& p, double w, double h) { cross(p, w, h, kRed); });

    // Slider pieces (images).
    auto track = [](const QColor& fill, bool disabled, int side) {
        return [fill, disabled, side](QPainter& p, double w, double h) {
            QColor c = disabled ? QColor(110, 110, 110) : fill;
            solid(p, c);
            const QRectF r(side < 0 ? w * 0.5 : 0, h * 0.3, side == 0 ? w : w * 0.5, h * 0.4);
            p.drawRect(r);
            if (side != 0) p.drawEllipse(QRectF(side < 0 ? 0 : 0, h * 0.3, w, h * 0.4));
        };
    };
    image("slider/background_left", 6, 8, track(kAccent, false, -1));
    image("slider/background_on", 8, 8, track(kAccent, false, 0));
    image("slider/background_off", 8, 8, track(QColor(80, 80, 80), false, 0));
    image("slider/background_right", 6, 8, track(QColor(80, 80, 80), false, 1));
    auto thumb = [](const QColor& c) {
        return [c](QPainter& p, double w, double h) {
            p.setPen(pen(c.darker(170), 1));
            p.setBrush(c);
            p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
        };
    };
    image("slider/thumb", 12, 12, thumb(QColor(235, 235, 235)));
    image("slider/thumb_pressed", 12, 12, thumb(QColor(200, 200, 200)));
    image("slider/background_left_disabled", 6, 8, track(kAccent, true, -1));
    image("slider/background_on_disabled", 8, 8, track(kAccent, true, 0));
    image("slider/background_off_disabled", 8, 8, track(QColor(80, 80, 80), true, 0));
    image("slider/background_right_disabled", 6, 8, track(QColor(80, 80, 80), true, 1));
    image("slider/thumb_disabled", 12, 12, thumb(QColor(130, 130, 130)));
    image("objects/arrow_left", 8, 10, [](QPainter& p, double w, double h) {
        triangle(p, {w * 0.85, h * 0.1}, {w * 0.15, h * 0.5}, {w * 0.85, h * 0.9}, kInk);
    });
    image("objects/arrow_right", 8, 10, [](QPainter& p, double w, double h) { play(p, w, h, kInk); });
    image("Volume33", 16, 16, [](QPainter& p, double w, double h) { speaker(p, w, h, 1); });
    image("Volume66", 16, 16, [](QPainter& p, double w, double h) { speaker(p, w, h, 2); });
    image("VolumeOff", 16, 16, [](QPainter& p, double w, double h) { speaker(p, w, h, -1); });
    image("VolumeOn", 16, 16, [](QPainter& p, double w, double h) { speaker(p, w, h, 3); });
    image("power_level", 16, 16, [](QPainter& p, double w, double h) {
        bars(p, w, h, {0.3, 0.55, 0.8, 1.0}, kGreen);
    });
    // Display images.
    image("Infinity_Active", 18, 10, [](QPainter& p, double w, double h) { infinity(p, w, h, kAccent); });
    image("Infinity_Inactive", 18, 10,
          [](QPainter& p, double w, double h) { infinity(p, w, h, QColor(64, 72, 72)); });
    image("PauseIconSmall", 10, 10, [](QPainter& p, double w, double h) {
        solid(p, kAccent);
        p.drawRect(QRectF(w * 0.2, h * 0.15, w * 0.22, h * 0.7));
        p.drawRect(QRectF(w * 0.58, h * 0.15, w * 0.22, h * 0.7));
    });
    image("PlayIconSmall", 10, 10, [](QPainter& p, double w, double h) { play(p, w, h, kAccent); });
    image("PlayIconSmallOff", 10, 10,
          [](QPainter& p, double w, double h) { play(p, w, h, QColor(64, 72, 72)); });
    // Region and selection frame pieces, pasted around regions by the canvas.
    for (int sel = 0; sel < 2; ++sel) {
        const bool s = sel == 1;
        const std::string pre = s ? "SelRegion" : "Region";
        struct Piece {
            const char* name;
            bool round;
            double x, y, w, h;
            bool both; // also drawn selected
        };
        const Piece pieces[] = {
            {"RoundTopLeftOpen", true, 0, 0, 12, 12, true},      {"RoundLeftOpen", true, 0, 12, 12, 12, true},
            {"RoundBottomLeftOpen", true, 0, 24, 12, 16, true},  {"RoundTopRightOpen", true, 24, 0, 12, 12, true},
            {"RoundRightOpen", true, 24, 12, 12, 12, true},      {"RoundBottomRightOpen", true, 24, 24, 12, 16, true},
            {"RectTopOpen", true, 12, 0, 12, 12, true},          {"RectBottomOpen", true, 12, 24, 12, 16, true},
            {"RectOpen", true, 12, 0, 12, 40, true},             {"RectLeft", false, 0, 12, 2, 12, true},
            {"RectRight", false, 14, 12, 2, 12, true},           {"RectTopLeft", false, 0, 0, 2, 12, false},
            {"RectBottomLeft", false, 0, 24, 2, 16, false},      {"RectTopRight", false, 14, 0, 2, 12, false},
            {"RectBottomRight", false, 14, 24, 2, 16, false},
        };
        for (const Piece& pc : pieces) {
            if (s && !pc.both) continue;
            image(pre + pc.name, static_cast<int>(pc.w), static_cast<int>(pc.h), platePiece(pc.round, s, pc.x, pc.y));
        }
    }
    image("RegionRaggedLeft", 6, 16, [](QPainter& p, double w, double h) { raggedEdge(p, w, h, true); });
    image("RegionRaggedRight", 6, 16, [](QPainter& p, double w, double h) { raggedEdge(p, w, h, false); });
    return a;
}

bool render(const Asset& a, int scale, const QString& path) {
    QImage img(a.w * scale, a.h * scale, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        a.draw(p, a.w, a.h);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return img.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <output folder>\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QFile qrc(out + "/assets.qrc");
    QDir().mkpath(out);
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream q(&qrc);
    // Icons under ":/zavodraw/generic/", images under ":/ZAVO/resources/" (the folder the image
    // chain reads without a profile).
    q << "<!DOCTYPE RCC><RCC version=\"1.0\">\n";
    const auto list = assets();
    for (int pass = 0; pass < 2; ++pass) {
        const bool images = pass == 1;
        q << (images ? "<qresource prefix=\"/ZAVO/resources\">\n"
                     : "<qresource prefix=\"/zavodraw/generic\">\n");
        for (const Asset& a : list) {
            if (a.image != images) continue;
            const QString base = QString::fromStdString(a.name);
            const QString dir = images ? "images/" : "icons/";
            for (int scale = 1; scale <= 2; ++scale) {
                const QString file = dir + base + (scale == 2 ? "@2x.png" : ".png");
                if (!render(a, scale, out + "/" + file)) {
                    std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
                    return 1;
                }
                q << "    <file alias=\"" << base << (scale == 2 ? "@2x.png" : ".png") << "\">" << file
                  << "</file>\n";
            }
        }
        q << "</qresource>\n";
    }
    q << "</RCC>\n";
    return 0;
}
