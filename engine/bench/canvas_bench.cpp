// The canvas beside the plain Qt calls it stands on (peers in the same run): the envelope
// primitive (<= 1.5x QPainter::drawPolyline of the same outline), indexed buffers (<= 1.1x an
// indexed QImage and drawImage), overlay save and restore of a cursor and two edges (< 50 us), and
// a frame of one hour of stereo: the display reduction of both channels from the block summaries,
// two envelopes, memory to main and Paint onto a QImage (< 16 ms, ratios 1 and 2).
#include "zavo/qzavo_paint.h"
#include "zavo/zavo_canvas.h"
#include "zavosignal/zavosignal.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "bench_gui.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kW = 2000, kH = 400;

// Outline of a slow envelope over kW columns in one half of the height.
struct Envelope {
    std::vector<float> x, y;
    explicit Envelope(int top, int height) {
        const int n = kW * 2;
        x.resize(n);
        y.resize(n);
        const float mid = top + height / 2.0f;
        for (int k = 0; k < kW; ++k) {
            const float a = (height / 2.0f - 2) * (0.3f + 0.7f * std::fabs(std::sin(k * 0.003f))) *
                            (0.8f + 0.2f * std::sin(k * 0.7f));
            x[k] = static_cast<float>(k);
            y[k] = std::floor(mid - a);
            x[n - 1 - k] = static_cast<float>(k);
            y[n - 1 - k] = std::ceil(mid + a);
        }
    }
    QPolygonF polygon() const {
        QPolygonF p;
        for (size_t i = 0; i < x.size(); ++i) p.append(QPointF(x[i] + 0.5, y[i] + 0.5));
        p.append(p.first());
        return p;
    }
};

_ZAVOCANVAS* newCanvas(double ratio) {
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, ratio);
    ZAVOCANVAS_ResizeCanvas(cv, kW, kH);
    return cv;
}

void BM_Envelope(benchmark::State& state) {
    _ZAVOCANVAS* cv = newCanvas(1.0);
    const Envelope e(0, kH);
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, 1);
    ZAVOCANVAS_SelectColor(cv, 0xff206020);
    for (auto _ : state)
        ZAVOCANVAS_DrawSymetricPolygon(cv, nullptr, e.x.data(), e.y.data(), static_cast<int>(e.x.size()), 0xff40c040);
    ZAVOCANVAS_EndDraw(cv);
    ZAVOCANVAS_DestroyCanvas(cv);
}
BENCHMARK(BM_Envelope)->Unit(benchmark::kMicrosecond);

void BM_Peer_QPainterDrawPolyline(benchmark::State& state) {
    QPixmap pm(kW, kH);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(32, 96, 32));
    const QPolygonF poly = Envelope(0, kH).polygon();
    for (auto _ : state) p.drawPolyline(poly);
}
BENCHMARK(BM_Peer_QPainterDrawPolyline)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> indexBuffer(int w, int h) {
    const int stride = (w + 3) & ~3;
    std::vector<uint8_t> b(static_cast<size_t>(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b[static_cast<size_t>(y * stride + x)] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
    return b;
}

void BM_DrawIndexedImage(benchmark::State& state) {
    _ZAVOCANVAS* cv = newCanvas(1.0);
    const std::vector<uint8_t> b = indexBuffer(kW, 129);
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, 1);
    for (auto _ : state)
        ZAVOCANVAS_DrawIndexedImage(cv, 0, 0, kW, 200, b.data(), kW, 129, 0, 0, kW, 129, 3, false, nullptr);
    ZAVOCANVAS_EndDraw(cv);
    ZAVOCANVAS_DestroyCanvas(cv);
}
BENCHMARK(BM_DrawIndexedImage)->Unit(benchmark::kMicrosecond);

void BM_Peer_IndexedQImageDrawImage(benchmark::State& state) {
    QPixmap pm(kW, kH);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const std::vector<uint8_t> b = indexBuffer(kW, 129);
    const QList<QRgb>& table = ZAVOCOLORMAP_GetMap(3, false);
    for (auto _ : state) {
        QImage img(b.data(), kW, 129, (kW + 3) & ~3, QImage::Format_Indexed8);
        img.setColorTable(table);
        p.drawImage(QRectF(0, 0, kW, 200), img, QRectF(0, 0, kW, 129));
    }
}
BENCHMARK(BM_Peer_IndexedQImageDrawImage)->Unit(benchmark::kMicrosecond);

void BM_OverlaySaveRestore(benchmark::State& state) {
    _ZAVOCANVAS* cv = newCanvas(static_cast<double>(state.range(0)));
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, 1);
    ZAVOCANVAS_SelectColor(cv, 0xffffffff);
    for (auto _ : state) {
        ZAVOCANVAS_SaveOverlay(cv, 700, 0, 1, kH);
        ZAVOCANVAS_SaveOverlay(cv, 300, 0, 2, kH);
        ZAVOCANVAS_SaveOverlay(cv, 1200, 0, 2, kH);
        ZAVOCANVAS_DrawLine(cv, 700, 0, 700, kH);
        ZAVOCANVAS_RestoreOverlay(cv);
    }
    ZAVOCANVAS_EndDraw(cv);
    ZAVOCANVAS_DestroyCanvas(cv);
}
BENCHMARK(BM_OverlaySaveRestore)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One hour of stereo 48 kHz as a long recording's lists look: entries over a few shared blocks of
// a tone under a slow swell (the reduction reads entry statistics and block summaries only).
_AUDIOSIGNAL* hourSignal() {
    static _AUDIOSIGNAL* s = bench::sharedBlocksSignal(48000, 3600LL * 48000, 0);
    return s;
}

// The display reduction: min and max of each of kW columns of a channel, read through the entry
// statistics and block summaries, as the outline of an envelope in a band of the height.
void reduce(_AUDIOSIGNAL* s, int channel, int top, int height, std::vector<float>* x, std::vector<float>* y) {
    const int64_t frames = AUDIOSIGNAL_NumFrames(s);
    const int n = 2 * kW;
    x->resize(n);
    y->resize(n);
    const float mid = top + height / 2.0f, half = height / 2.0f - 1;
    _AUDIOPOINTER p;
    AUDIOSIGNAL_InitAudioPointer(s, &p, 0, channel);
    for (int k = 0; k < kW; ++k) {
        const int64_t a = frames * k / kW, b = frames * (k + 1) / kW;
        float mn = 0, mx = 0;
        AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s, &p, a, b - a, &mn, &mx);
        (*x)[k] = (*x)[n - 1 - k] = static_cast<float>(k);
        (*y)[k] = std::floor(mid - mx * half);
        (*y)[n - 1 - k] = std::ceil(mid - mn * half);
    }
}

void BM_DisplayReduction(benchmark::State& state) {
    _AUDIOSIGNAL* s = hourSignal();
    std::vector<float> x, y;
    for (auto _ : state)
        for (int c = 0; c < 2; ++c) {
            reduce(s, c, c * kH / 2, kH / 2, &x, &y);
            benchmark::DoNotOptimize(y.data());
        }
    // Proof of a real reduction: the hour's frames and the mean column height in pixels.
    double rows = 0;
    for (int k = 0; k < kW; ++k) rows += y[2 * kW - 1 - k] - y[k];
    state.counters["frames"] = static_cast<double>(AUDIOSIGNAL_NumFrames(s));
    state.counters["mean_rows"] = rows / kW;
}
BENCHMARK(BM_DisplayReduction)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    _ZAVOCANVAS* cv = newCanvas(ratio);
    _AUDIOSIGNAL* s = hourSignal();
    std::vector<float> x[2], y[2];
    QImage window(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const _ZAVORECT area = ZAVOUTIL_DefineRect(0, 0, kW, kH);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) reduce(s, c, c * kH / 2, kH / 2, &x[c], &y[c]);
        ZAVOCANVAS_BeginDraw(cv);
        ZAVOCANVAS_SelectTarget(cv, 2);
        ZAVOCANVAS_Clear(cv);
        ZAVOCANVAS_InitializePolygonCache(cv);
        ZAVOCANVAS_SelectColor(cv, 0xff206020);
        for (int c = 0; c < 2; ++c)
            ZAVOCANVAS_DrawSymetricPolygon(cv, &area, x[c].data(), y[c].data(), static_cast<int>(x[c].size()), 0xff40c040);
        ZAVOCANVAS_DrawCachedPolygons(cv);
        ZAVOCANVAS_CopyCanvas(cv, 2, 1);
        ZAVOCANVAS_SelectTarget(cv, -1);
        ZAVOCANVAS_EndDraw(cv);
        QPainter p(&window);
        ZAVOCANVAS_Paint(cv, &p, 0, 0, kW, kH);
    }
    ZAVOCANVAS_DestroyCanvas(cv);
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "canvas_bench");
}
