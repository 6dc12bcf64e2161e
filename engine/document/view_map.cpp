// Geometry of the view: canvas and viewport sizes, the sample-to-pixel mapping of the draw areas,
// vertical scales, and the document's draw object.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/view_internal.h"

using namespace zavo;

namespace {

constexpr _ZAVORECT kEmptyRect{0, 0, 0, 0, 0, 0};

bool mapAudioRect(void* draw, _ZAVORECT* r) {
    return ZAVODRAW_GetAudioDisplayRect(draw, r);
}
bool mapNavigatorRect(void* draw, _ZAVORECT* r) {
    return ZAVODRAW_GetNavigatorRect(draw, r);
}

// The pixel grid of an area: samples per pixel, the grid's origin, the half-pixel shift when
// zoomed in beyond one sample per pixel, and the mapped range whose end is the clamp's fast
// case. Recomputed here when its inputs changed; null when the handle or area cannot map. Kept
// out of line so the mapping calls need no stack frame on their fast path.
__attribute__((noinline)) const ZavoMapGrid* vmRefreshGrid(_ZAVOAUDIO* h, int area) {
    if (!h || std::memcmp(h->tag, "Ovaz", 4) != 0 || h->version.load(std::memory_order_relaxed) != 1 || !h->state ||
        !h->signal || (area != 0 && area != 1))
        return nullptr;
    _ZAVOSTATE* s = h->state;
    const int32_t w = h->draw ? ZAVOAUDIO_GetViewportWidth(h, area) : s->canvasWidth;
    int64_t rb, re;
    if (area == 0) {
        rb = s->viewBegin;
        re = s->viewEnd;
    } else {
        rb = s->limitedBegin < 0 ? 0 : s->limitedBegin;
        re = s->limitedEnd < 0 ? AUDIOSIGNAL_NumFrames(h->signal) : s->limitedEnd;
    }
    if (w <= 1 || re <= rb) return nullptr;
    ZavoMapGrid& c = s->mapGrid[area];
    if (c.rangeBegin != rb || c.rangeEnd != re || c.width != w) {
        c.rangeBegin = rb;
        c.rangeEnd = re;
        c.width = w;
        c.spp = (static_cast<double>(re) - static_cast<double>(rb)) / (w - 1);
        c.origin = std::trunc(static_cast<double>(rb) / c.spp) * c.spp;
        c.half = c.spp < 1 ? std::trunc(0.5 / c.spp) : 0.0;
    }
    return &c;
}

// Called for every pixel column and mouse move. The common case, the view's area of a live
// handle without a draw object whose kept grid still matches the view and canvas, is plain field
// reads: a grid is only kept for a valid range and width, so a match with width above 1 is one.
// Null sends the caller to its out-of-line path, which checks and recomputes everything.
__attribute__((always_inline)) inline const ZavoMapGrid* vmKeptGrid(_ZAVOAUDIO* h, int area) {
    if (h && area == 0 && std::memcmp(h->tag, "Ovaz", 4) == 0 && h->version.load(std::memory_order_relaxed) == 1 &&
        h->state && h->signal && !h->draw) {
        const _ZAVOSTATE* s = h->state;
        const ZavoMapGrid& c = s->mapGrid[0];
        if (c.width > 1 && c.width == s->canvasWidth && c.rangeBegin == s->viewBegin && c.rangeEnd == s->viewEnd)
            return &c;
    }
    return nullptr;
}

// The largest sample a pixel maps to: for the view, its end or the limited end; for the
// navigator, the limited end or the document's length.
int64_t mapClamp(_ZAVOAUDIO* h, int area) {
    const _ZAVOSTATE* s = h->state;
    const int64_t n = AUDIOSIGNAL_NumFrames(h->signal);
    const int64_t le = s->limitedEnd < 0 ? n : s->limitedEnd;
    return area == 0 ? std::max(s->viewEnd, le) : std::max(le, n);
}


__attribute__((noinline)) int32_t vmSlowSampleToPixel(_ZAVOAUDIO* h, int area, int64_t sample) {
    const ZavoMapGrid* g = vmRefreshGrid(h, area);
    return g ? GridPixel(*g, sample) : 0;
}

__attribute__((noinline)) int64_t vmSlowPixelToSample(_ZAVOAUDIO* h, int area, int32_t x) {
    const ZavoMapGrid* g = vmRefreshGrid(h, area);
    if (!g) return 0;
    const double s = GridSample(*g, x);
    if (s < static_cast<double>(g->rangeEnd)) return TruncI64(s);
    const int64_t clamp = mapClamp(h, area);
    return s < static_cast<double>(clamp) ? TruncI64(s) : clamp;
}

} // namespace

namespace zavo {

void* EnsureDrawObject(_ZAVOAUDIO* h, _ZAVOCANVAS* canvas) {
    if (!ViewAlive(h)) return nullptr;
    if (h->draw) return h->draw;
    if (!h->signal) return nullptr;
    h->draw = ZAVODRAW_Create(h, canvas);
    return h->draw;
}

void DestroyDrawObject(_ZAVOAUDIO* h) {
    void* d = std::exchange(h->draw, nullptr);
    if (d) ZAVODRAW_Destroy(d);
}

} // namespace zavo

extern "C" {

ZAVO_API void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h) { return DrawOf(h); }

ZAVO_API int32_t ZAVOAUDIO_GetCanvasWidth(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->canvasWidth : 0; }
ZAVO_API int32_t ZAVOAUDIO_GetCanvasHeight(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->canvasHeight : 0; }

ZAVO_API int32_t ZAVOAUDIO_GetViewportWidth(_ZAVOAUDIO* h, int area) {
    if (!ViewAlive(h)) return 0;
    void* d = h->draw;
    if (!d) return h->state->canvasWidth;
    _ZAVORECT r = kEmptyRect;
    if (area == 0) return mapAudioRect(d, &r) ? r.width : h->state->canvasWidth;
    if (area == 1) return mapNavigatorRect(d, &r) ? r.width : h->state->canvasWidth;
    return 0;
}

ZAVO_API int32_t ZAVOAUDIO_GetViewportHeight(_ZAVOAUDIO* h, int area) {
    if (!ViewAlive(h)) return 0;
    void* d = h->draw;
    if (!d) return h->state->canvasHeight;
    _ZAVORECT r = kEmptyRect;
    if (area == 0) return mapAudioRect(d, &r) ? r.height : h->state->canvasHeight;
    if (area == 1) return mapNavigatorRect(d, &r) ? r.height : h->state->viewportHeight;
    return 0;
}

ZAVO_API _ZAVORECT ZAVOAUDIO_GetViewportRect(_ZAVOAUDIO* h, int area) {
    void* d = DrawOf(h);
    _ZAVORECT r = kEmptyRect;
    if (!d) return r;
    if (area == 0 && mapAudioRect(d, &r)) return r;
    if (area == 1 && mapNavigatorRect(d, &r)) return r;
    return kEmptyRect;
}

ZAVO_API int32_t ZAVOAUDIO_CanvasXToAreaX(_ZAVOAUDIO* h, int area, int32_t x) {
    const _ZAVORECT r = ZAVOAUDIO_GetViewportRect(h, area);
    return r.x < x ? TruncI32(static_cast<double>(x) - r.x) : 0;
}

ZAVO_API int32_t ZAVOAUDIO_SampleToPixel(_ZAVOAUDIO* h, int area, int64_t sample) {
    if (const ZavoMapGrid* g = vmKeptGrid(h, area)) return GridPixel(*g, sample);
    return vmSlowSampleToPixel(h, area, sample);
}

ZAVO_API int64_t ZAVOAUDIO_PixelToSample(_ZAVOAUDIO* h, int area, int32_t x) {
    if (const ZavoMapGrid* g = vmKeptGrid(h, area)) {
        const double s = GridSample(*g, x);
        // Inside the mapped range the clamp (never below its end) cannot apply.
        if (s < static_cast<double>(g->rangeEnd)) return TruncI64(s);
    }
    return vmSlowPixelToSample(h, area, x);
}

ZAVO_API int64_t ZAVOAUDIO_CanvasXToSample(_ZAVOAUDIO* h, int area, int32_t canvasX) {
    return ZAVOAUDIO_PixelToSample(h, area, ZAVOAUDIO_CanvasXToAreaX(h, area, canvasX));
}

ZAVO_API double ZAVOAUDIO_GetSamplesPerPixel(_ZAVOAUDIO* h, int area) {
    const ZavoMapGrid* g = vmRefreshGrid(h, area);
    return g ? g->spp : 1.0;
}

ZAVO_API int64_t ZAVOAUDIO_SamplesPerPixel(_ZAVOAUDIO* h) {
    void* d = DrawOf(h);
    return d ? ZAVODRAW_SamplesPerPixel(d) : -1;
}

ZAVO_API int64_t ZAVOAUDIO_ConvertPositionToSample(_ZAVOAUDIO* h, int32_t x) {
    void* d = DrawOf(h);
    if (!d) return -1;
    _ZAVORECT r = kEmptyRect;
    mapAudioRect(d, &r);
    return TruncI64(ZAVODRAW_ConvertDisplayXtoRealX(d, TruncI32(static_cast<double>(x) - r.x)));
}

ZAVO_API _ZAVORECT ZAVOAUDIO_GetVertScaleRect(_ZAVOAUDIO* h, int area) {
    void* d = DrawOf(h);
    _ZAVORECT r = kEmptyRect;
    double y1 = 0, height = 0;
    if (!d || area < 0 || area >= kZavoAreaRecords ||
        !ZAVODRAW_GetAreaVertScale(d, area, &r, &y1, &height))
        return kEmptyRect;
    return r;
}

static bool vmVertScale(_ZAVOAUDIO* h, int area, double* y1, double* height) {
    void* d = DrawOf(h);
    _ZAVORECT r = kEmptyRect;
    return d && area >= 0 && area < kZavoAreaRecords &&
           ZAVODRAW_GetAreaVertScale(d, area, &r, y1, height);
}
ZAVO_API double ZAVOAUDIO_GetVertScaleY1(_ZAVOAUDIO* h, int area) {
    double y1 = 0, height = 0;
    return vmVertScale(h, area, &y1, &height) ? y1 : 0.0;
}
ZAVO_API double ZAVOAUDIO_GetVertScaleYHeight(_ZAVOAUDIO* h, int area) {
    double y1 = 0, height = 0;
    return vmVertScale(h, area, &y1, &height) ? height : 0.0;
}

static const _ZAVOSCALEAREA* vmScale(_ZAVOAUDIO* h, int area) {
    void* d = DrawOf(h);
    if (!d || area < 0 || area >= kZavoAreaRecords) return nullptr;
    return ZAVODRAW_GetAreaScale(d, area);
}
ZAVO_API double ZAVOAUDIO_PixelYToValue(_ZAVOAUDIO* h, int area, int32_t canvasY) {
    const _ZAVOSCALEAREA* a = vmScale(h, area);
    return a ? ZAVOUTIL_ConvertDisplayYtoValue(a, TruncI32(static_cast<double>(canvasY) - a->area.y)) : 0.0;
}
ZAVO_API double ZAVOAUDIO_PixelYToScaledValue(_ZAVOAUDIO* h, int area, int32_t canvasY) {
    const _ZAVOSCALEAREA* a = vmScale(h, area);
    return a ? ZAVOUTIL_ConvertDisplayYtoScaledValue(a, TruncI32(static_cast<double>(canvasY) - a->area.y)) : 0.0;
}
ZAVO_API double ZAVOAUDIO_PixelYToValueOnAudioArea(_ZAVOAUDIO* h, int area, int32_t y) {
    const _ZAVOSCALEAREA* a = vmScale(h, area);
    return a ? ZAVOUTIL_ConvertDisplayYtoValue(a, y) : 0.0;
}
ZAVO_API double ZAVOAUDIO_ApplyVertScaleRefConverter(_ZAVOAUDIO* h, int area, double value) {
    void* d = DrawOf(h);
    if (!d || area < 0 || area >= kZavoAreaRecords || !ZAVODRAW_GetAreaRefConverter) return value;
    ZAVOAUDIO_REFCONVERTER f = ZAVODRAW_GetAreaRefConverter(d, area);
    return f ? f(h, area, value) : value;
}
ZAVO_API double ZAVOAUDIO_PixelToSliderValue(_ZAVOAUDIO* h, int toolbar, int control, int32_t x) {
    void* d = DrawOf(h);
    return d && ZAVODRAW_EditControlSliderValue ? ZAVODRAW_EditControlSliderValue(d, toolbar, control, x) : 0.0;
}

} // extern "C"
