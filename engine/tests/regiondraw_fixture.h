// A document with one sample per audio column, an offscreen canvas and a laid-out draw object, for
// the tests of the region, markers-strip and navigator drawing.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_regiondraw.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"

namespace rdtest {

constexpr uint64_t kWave = 0x1, kNoVScale = 0x10, kNoHScale = 0x8, kNoMargins = 0x40, kTracksHidden = 0x80;
constexpr uint64_t kNavAbove = 0x200, kNavBelow = 0x400;
constexpr uint64_t kMarkersArea = 0x200000, kShowRegions = 0x400000, kShowLoops = 0x800000, kShowMarkers = 0x1000000;

inline _AUDIOSIGNAL* FlatSignal(int64_t n, int channels) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", 48000, channels);
    std::vector<float> v(static_cast<size_t>(n * channels), 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    if (n > 0) _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    int width, height;
    explicit Fixture(int64_t n = 1000, int channels = 1, int w = 400, int ht = 300) : width(w), height(ht) {
        enginetest::GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(FlatSignal(n, channels), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, w, ht, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, w, ht);
        draw = ZAVODRAW_Create(h, nullptr);
        h->draw = draw;
        for (auto& t : h->state->tracks) t.shown = 0;
    }
    ~Fixture() {
        h->draw = nullptr;
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    _ZAVOSTATE* st() { return h->state; }
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
    // Lays out with the view [b, e) (whole document for e < 0).
    int layout(uint64_t options, int64_t b = 0, int64_t e = -1) {
        st()->canvasWidth = width;
        st()->canvasHeight = height;
        st()->drawOptions = options;
        st()->viewBegin = b;
        st()->viewEnd = e < 0 ? ZAVOAUDIO_NumSamples(h) : e;
        return _ZAVODRAW_LayoutState(draw, canvas, st());
    }
    // A custom track shown in its own row; its index.
    int track(const char* id) {
        ZAVOAUDIO_AddCustomTrackEx(h, id, id, nullptr);
        const int t = ZAVOAUDIO_FindCustomTrackIndex(h, id);
        if (t >= 0 && t < 24) st()->tracks[t].shown = 1;
        return t;
    }
    _AUDIOREGION* region(const char* trackId, int64_t b, int64_t e, const char* label = "r") {
        return ZAVOAUDIO_CreateRegionEx2(h, trackId, b, e, label, nullptr, nullptr, ZAVOREGION_CREATE_NOUNDO, nullptr);
    }
    _AUDIOREGION* marker(int64_t at, const char* label = "m") { return ZAVOAUDIO_AddMarkerToSample(h, at, label); }
    _AUDIOREGION* loop(int64_t b, int64_t e, const char* label = "l") {
        return ZAVOAUDIO_CreateLoopEx(h, b, e, label, ZAVOREGION_CREATE_NOUNDO, nullptr);
    }
    void begin() {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }
    QImage end() {
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
        QImage out = enginetest::BlankImage(width, height);
        QPainter p(&out);
        ZAVOCANVAS_Paint(canvas, &p, 0, 0, width, height);
        return out;
    }
    // Table records of a region.
    const zavo::render::VisibleRegion* record(_AUDIOREGION* r) {
        for (int i = 0; i < d()->numVisibleRegions; ++i)
            if (d()->visibleRegions[i].region == r) return &d()->visibleRegions[i];
        return nullptr;
    }
};

} // namespace rdtest
