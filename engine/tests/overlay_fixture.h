// A document, an offscreen canvas and a laid-out draw object for the overlay and selection
// tests, with helpers to set the drawn state and read the main image back.
#pragma once

#include <QImage>
#include <QPainter>

#include <vector>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_overlays.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"

namespace ovltest {

constexpr int kRate = 48000;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kGray = 0xFF808080, kGreen = 0xFF00FF00, kRed = 0xFF0000FF;

inline _AUDIOSIGNAL* FlatSignal(int64_t n, int channels) {
    return enginetest::ConstantSignal(kRate, channels, n, 0.25f);
}

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    int w, ht;
    Fixture(int width = 600, int height = 300, int channels = 1, int64_t n = 48000) : w(width), ht(height) {
        enginetest::GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(FlatSignal(n, channels), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, w, ht, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, w, ht);
        draw = ZAVODRAW_Create(h, nullptr);
        h->state->viewBegin = 0;
        h->state->viewEnd = n;
    }
    ~Fixture() {
        ZAVOCANVAS_EndDraw(canvas);
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
    _ZAVOSTATE* last() { return d()->last; }
    // Lays out with the options, then opens drawing on the main image filled black (the memory
    // image gray).
    int layout(uint64_t options, uint32_t background = kBlack) {
        h->state->canvasWidth = w;
        h->state->canvasHeight = ht;
        h->state->drawOptions = options;
        const int r = _ZAVODRAW_LayoutState(draw, canvas, h->state);
        ZAVOCANVAS_BeginDraw(canvas);
        fill(ZAVOCANVAS_TARGET_MEMORY, kGray);
        fill(ZAVOCANVAS_TARGET_MAIN, background);
        return r;
    }
    void fill(int target, uint32_t color) {
        ZAVOCANVAS_SelectTarget(canvas, target);
        ZAVOCANVAS_SelectColor(canvas, color);
        ZAVOCANVAS_FillRect(canvas, 0, 0, 0, static_cast<float>(w), static_cast<float>(ht));
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }
    // The main image; drawing goes on afterwards.
    QImage image() {
        ZAVOCANVAS_EndDraw(canvas);
        QImage out = enginetest::BlankImage(w, ht);
        {
            QPainter p(&out);
            ZAVOCANVAS_Paint(canvas, &p, 0, 0, w, ht);
        }
        ZAVOCANVAS_BeginDraw(canvas);
        // A new painter: select another target first so that selecting main starts it.
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MEMORY);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        return out;
    }
    // The first sample of a column of the audio view.
    int64_t sample(int col) { return static_cast<int64_t>(ZAVODRAW_ConvertDisplayXtoRealX(draw, col)); }
    // A sample well inside a column, so that seconds and back land in the same column.
    int64_t inside(int col) { return sample(col) + static_cast<int64_t>(_ZAVODRAW_MainTimeBase(draw)->step / 2); }
    _ZAVOSELECTION node(int c0, int c1) {
        return _ZAVOSELECTION{static_cast<double>(inside(c0)) / kRate, static_cast<double>(inside(c1)) / kRate, 0,
                              -1, nullptr, 0};
    }
    // Committed selections of the drawn state over the column spans given.
    void select(_ZAVOSTATE* st, const std::vector<std::pair<int, int>>& spans) {
        st->selections.clear();
        for (const auto& s : spans) st->selections.push_back(node(s.first, s.second));
    }
    const _ZAVORECT& audioView() { return d()->audioView.scale.area; }
    const _ZAVORECT& row(int i) { return d()->channels[i].area.scale.area; }
};

// Columns of one image row whose pixel differs between two images.
inline int ChangedColumns(const QImage& a, const QImage& b, int y) {
    int n = 0;
    for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

} // namespace ovltest
