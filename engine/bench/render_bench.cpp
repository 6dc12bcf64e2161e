// Frames of the renderer over one hour of 16-bit stereo 48 kHz on a 2000 x 600 offscreen canvas, each
// ending with the paint onto a widget-sized QImage: a full redraw after a sample change (target
// < 16 ms), the cheap paths (selecting by one column, quick box, overlays only: < 2 ms each), and
// the draw object's memory at a 4096-pixel canvas (< 2 MiB, counter "draw_bytes"). Peer in the same
// run: the same frame as plain QPainter calls (two 2000-column envelopes from precomputed values,
// background, copy to the window).
#include <benchmark/benchmark.h>

#include "bench_gui.h"
#include "bench_support.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_levels.h"

namespace {

constexpr int kW = 2000, kH = 600, kRate = 48000;
constexpr int64_t kFrames = 3600LL * kRate;

// One hour of 16-bit stereo as a long recording's block lists look: entries over a few shared blocks.
_AUDIOSIGNAL* hourSignal() {
    return bench::sharedBlocksSignal(kRate, kFrames, 16);
}

struct Scene {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    QImage window{kW, kH, QImage::Format_ARGB32_Premultiplied};
    Scene(int w = kW, int ht = kH) {
        h = ZAVOAUDIO_NewFromSignalEx(hourSignal(), false, ZAVOAUDIO_NEW_QUIET);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, w, ht, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, w, ht);
        draw = ZAVODRAW_Create(h, canvas);
        ZAVODRAW_UpdateConfig(draw);
        _ZAVOSTATE* s = h->state;
        s->canvasWidth = w;
        s->canvasHeight = ht;
        s->drawOptions = 0x1; // waveform rows, scales, margins
        s->viewBegin = 0;
        s->viewEnd = kFrames;
        s->verticalMin = -1;
        s->verticalMax = 1;
        frame();
    }
    ~Scene() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    int frame() {
        ZAVOCANVAS_BeginDraw(canvas);
        const int r = ZAVODRAW_UpdateDraw(draw, canvas, h->state);
        ZAVOCANVAS_EndDraw(canvas);
        h->state->pendingMask = 0;
        QPainter p(&window);
        ZAVODRAW_PaintEx(draw, &p, 0, 0, kW, kH, false);
        return r;
    }
};

void BM_FullRedrawAfterSampleChange(benchmark::State& state) {
    Scene sc;
    int64_t at = 0;
    int failed = 0;
    for (auto _ : state) {
        // One sample written: the signal's change time moves, every channel is recomputed.
        ZAVOAUDIO_SetSampleValue(sc.h, 0, at, 0.5);
        at = (at + 977) % kFrames;
        sc.h->state->pendingMask = 0x80000000u;
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_FullRedrawAfterSampleChange)->Unit(benchmark::kMillisecond);

// Breakdown of the frame above: the full path with unchanged samples, and the sample write alone.
void BM_FullRedrawSameSamples(benchmark::State& state) {
    Scene sc;
    for (auto _ : state) {
        sc.h->state->pendingMask = 0x80000000u;
        sc.frame();
    }
}
BENCHMARK(BM_FullRedrawSameSamples)->Unit(benchmark::kMillisecond);

void BM_SampleWriteOnly(benchmark::State& state) {
    Scene sc;
    int64_t at = 0;
    for (auto _ : state) {
        ZAVOAUDIO_SetSampleValue(sc.h, 0, at, 0.5);
        at = (at + 977) % kFrames;
    }
}
BENCHMARK(BM_SampleWriteOnly)->Unit(benchmark::kMillisecond);

void BM_CheapSelectingByOneColumn(benchmark::State& state) {
    Scene sc;
    const double column = static_cast<double>(kFrames) / kRate / kW;
    sc.h->state->selecting.begin = 600.0;
    int k = 0, failed = 0;
    for (auto _ : state) {
        sc.h->state->selecting.end = 900.0 + column * (k++ & 1);
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_CheapSelectingByOneColumn)->Unit(benchmark::kMillisecond);

void BM_CheapQuickBox(benchmark::State& state) {
    Scene sc;
    int k = 0, failed = 0;
    for (auto _ : state) {
        sc.h->state->quickBox = {100, 50, 300 + (k++ & 7), 200};
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_CheapQuickBox)->Unit(benchmark::kMillisecond);

void BM_CheapOverlaysOnly(benchmark::State& state) {
    Scene sc;
    int k = 0, failed = 0;
    for (auto _ : state) {
        sc.h->state->trackX = 100 + (k++ & 15);
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_CheapOverlaysOnly)->Unit(benchmark::kMillisecond);

// A full update at a 4096-pixel canvas; the draw object's bytes (time bases, state copy, display
// data) as a counter.
void BM_DrawObjectAt4096(benchmark::State& state) {
    Scene sc(4096, 4096);
    int failed = 0;
    for (auto _ : state) {
        sc.h->state->pendingMask = 0x80000000u;
        failed += !sc.frame();
    }
    state.counters["failed"] = failed;
    state.counters["draw_bytes"] = static_cast<double>(ZAVODRAW_SizeInMemory(sc.draw));
}
BENCHMARK(BM_DrawObjectAt4096)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: the same frame as plain QPainter calls over precomputed column extremes.
void BM_Peer_QPainterFrame(benchmark::State& state) {
    QPixmap memory(kW, kH), main(kW, kH);
    QImage window(kW, kH, QImage::Format_ARGB32_Premultiplied);
    QPolygonF env[2];
    for (int c = 0; c < 2; ++c) {
        const double top = c * kH / 2.0, mid = top + kH / 4.0;
        for (int x = 0; x < kW; ++x) env[c] << QPointF(x, mid - 100 * std::fabs(std::sin(x * 0.01 + c)));
        for (int x = kW - 1; x >= 0; --x) env[c] << QPointF(x, mid + 100 * std::fabs(std::sin(x * 0.01 + c)));
    }
    for (auto _ : state) {
        {
            QPainter p(&memory);
            p.fillRect(0, 0, kW, kH, QColor(30, 30, 30));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(64, 192, 64));
            p.setBrush(QColor(32, 96, 32));
            for (auto& e : env) p.drawPolygon(e);
        }
        {
            QPainter p(&main);
            p.drawPixmap(0, 0, memory);
        }
        QPainter p(&window);
        p.drawPixmap(0, 0, main);
    }
}
BENCHMARK(BM_Peer_QPainterFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "render_bench", [] { ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f); });
}
