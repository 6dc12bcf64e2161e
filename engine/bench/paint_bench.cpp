// Painting helpers beside the plain Qt calls they stand on (peers in the same run):
// wrapped text (target <= 1.5x QPainter::drawText with word wrap), curves (<= 1.2x
// QPainter::drawPolyline of the same points), curve evaluation (<= 1.2x
// QEasingCurve::valueForProgress), the held colour table (< 20 ns) and a new shift (< 5 us).
#include "zavo/qzavo_paint.h"

#include <benchmark/benchmark.h>

#include "bench_gui.h"

#include <QEasingCurve>
#include <QImage>
#include <QPolygonF>

#include <cstdlib>

namespace {

QString sampleText() {
    QString s;
    const char* words[] = {"spectral", "region", "marker", "of", "the", "take", "with", "noise", "fade", "gain"};
    for (int i = 0; s.size() < 300; ++i) s += QString::fromLatin1(words[(i * 7) % 10]) + u' ';
    return s.left(300);
}

struct Canvas {
    QImage image;
    QPainter painter;
    Canvas(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::white);
        painter.begin(&image);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(9);
        painter.setFont(f);
        painter.setPen(Qt::black);
    }
};

void BM_DrawTextWrapped(benchmark::State& state) {
    Canvas c(400, 120);
    const QString text = sampleText();
    for (auto _ : state) QZAVOPAINTER_DrawText(&c.painter, QRect(0, 0, 400, 120), Qt::black, text, ZAVOFILLTEXT_LEFT);
}
BENCHMARK(BM_DrawTextWrapped);

void BM_Peer_QPainterDrawTextWordWrap(benchmark::State& state) {
    Canvas c(400, 120);
    const QString text = sampleText();
    for (auto _ : state) c.painter.drawText(QRect(0, 0, 400, 120), Qt::AlignLeft | Qt::TextWordWrap, text);
}
BENCHMARK(BM_Peer_QPainterDrawTextWordWrap);

void BM_DrawCurve(benchmark::State& state) {
    Canvas c(1000, 200);
    _ZKCURVE curve{};
    ZAVOCURVES_Get(&curve, 21); // sinusoidal, decelerating
    for (auto _ : state) ZAVOPAINTER_DrawCurve(&c.painter, QRect(0, 0, 1000, 200), &curve, false, false, QRect());
}
BENCHMARK(BM_DrawCurve);

// Each call with another geometry, so no kept points are reused (for information).
void BM_DrawCurveNewGeometry(benchmark::State& state) {
    Canvas c(1000, 200);
    _ZKCURVE curve{};
    ZAVOCURVES_Get(&curve, 21);
    int shift = 0;
    for (auto _ : state) {
        ZAVOPAINTER_DrawCurve(&c.painter, QRect(0, shift, 1000, 200), &curve, false, false, QRect());
        shift = (shift + 1) % 8;
    }
}
BENCHMARK(BM_DrawCurveNewGeometry);

void BM_Peer_QPainterDrawPolyline(benchmark::State& state) {
    Canvas c(1000, 200);
    _ZKCURVE curve{};
    ZAVOCURVES_Get(&curve, 21);
    QPolygonF points;
    for (int i = 0; i <= 1000; ++i) points << QPointF(i, 200 - 200 * ZKCURVES_GetValue(&curve, i / 1000.0));
    for (auto _ : state) c.painter.drawPolyline(points);
}
BENCHMARK(BM_Peer_QPainterDrawPolyline);

void BM_CurveValue(benchmark::State& state) {
    _ZKCURVE curve{};
    ZAVOCURVES_Get(&curve, 21);
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZKCURVES_GetValue(&curve, x));
        x += 0.001;
        if (x > 1) x = 0;
    }
}
BENCHMARK(BM_CurveValue);

void BM_Peer_EasingValueForProgress(benchmark::State& state) {
    const QEasingCurve curve(QEasingCurve::OutSine);
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.valueForProgress(x));
        x += 0.001;
        if (x > 1) x = 0;
    }
}
BENCHMARK(BM_Peer_EasingValueForProgress);

void BM_HeldColourTable(benchmark::State& state) {
    ZAVOCOLORMAP_GetMap(3, false);
    for (auto _ : state) benchmark::DoNotOptimize(ZAVOCOLORMAP_GetMap(3, false).constData());
}
BENCHMARK(BM_HeldColourTable);

void BM_NewShift(benchmark::State& state) {
    _ZAVOCUSTOMCOLORMAP* custom = nullptr;
    ZAVOCOLORMAP_GetMap(3, false);
    int shift = 0;
    for (auto _ : state) {
        ZAVOCOLORMAP_AdjustCustomMap(&custom, 3, false, shift);
        shift = (shift + 7) % 200 - 100;
    }
    ZAVOCOLORMAP_DisposeCustomMap(&custom);
}
BENCHMARK(BM_NewShift);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "paint_bench", [] { ZAVOCOLORMAP_Initialze(); });
}
