// Where a tool's controls sit on the canvas: body, edge handles, curve areas, gain lines and knobs,
// the pasted layer and the regions beside the tool, per display channel and draw-wide.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "document/state_internal.h"
#include "render/draw_internal.h"
#include "render/vtools_internal.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_vtools.h"

static_assert(sizeof(_ZAVOVISUALTOOLSCONTROLS) == sizeof(_ZAVORECT) * zavo::render::kVisualToolRects,
              "one control record per block of tool areas");
static_assert(ZAVOVISUALTOOLS_CONTROL_COUNT == zavo::render::kVisualToolRects, "control count");

namespace zavo::vtools {
namespace {

using render::DrawChannel;
using render::DrawObject;
using Controls = _ZAVOVISUALTOOLSCONTROLS;

int32_t ClampI(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
int32_t Sum(int64_t a) { return static_cast<int32_t>(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX)); }

_ZAVORECT Rect(int64_t x, int64_t y, int64_t w, int64_t h) { return render::MakeRect(Sum(x), Sum(y), Sum(w), Sum(h)); }
bool Empty(const _ZAVORECT& r) { return r.width <= 0 || r.height <= 0; }
_ZAVORECT Union(const _ZAVORECT& a, const _ZAVORECT& b) {
    if (Empty(a)) return Empty(b) ? a : b;
    if (Empty(b)) return a;
    const int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int64_t x1 = std::max<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t y1 = std::max<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}
// The part of r inside a; all zero when nothing is.
_ZAVORECT Cut(const _ZAVORECT& r, const _ZAVORECT& a) {
    const int64_t x0 = std::max(r.x, a.x), y0 = std::max(r.y, a.y);
    const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.width, int64_t{a.x} + a.width);
    const int64_t y1 = std::min<int64_t>(int64_t{r.y} + r.height, int64_t{a.y} + a.height);
    if (Empty(r) || x1 <= x0 || y1 <= y0) return render::EmptyRect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}
_ZAVORECT Widen(const _ZAVORECT& r, int d) {
    return Empty(r) ? r : Rect(int64_t{r.x} - d, r.y, int64_t{r.width} + 2 * d, r.height);
}
_ZAVORECT ShrinkV(const _ZAVORECT& r) { return Empty(r) ? r : Rect(r.x, int64_t{r.y} + 1, r.width, int64_t{r.height} - 2); }
// r with its top moved down by top and its bottom moved up by bottom.
_ZAVORECT Inset(const _ZAVORECT& r, int64_t top, int64_t bottom) {
    return Rect(r.x, int64_t{r.y} + top, r.width, int64_t{r.height} - top - bottom);
}

Controls Load(const _ZAVORECT* block) {
    Controls c;
    std::memcpy(&c, block, sizeof c);
    return c;
}
void Save(_ZAVORECT* block, const Controls& c) { std::memcpy(block, &c, sizeof c); }

bool Spectral(const DrawChannel& c) { return c.kind == ZAVODRAW_KIND_SPECTRAL; }
bool Joins(const DrawChannel& c) { return c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_SPECTRAL; }

// The tool of the last drawn state, null while no tool is enabled there.
const VT* Tool(DrawObject* d) {
    if (!d || !d->last || !ZAVOSTATE_IsVisualToolsEnabled(d->last)) return nullptr;
    return &d->last->vtParams;
}

using FrameGetter = int64_t (*)(_ZAVOAUDIO*, const VT*);
int32_t Column(void* draw, const _ZAVOTIMEBASE* tb, FrameGetter get, int plus) {
    DrawObject* d = render::Draw(draw);
    const VT* vt = Tool(d);
    if (!vt || !tb) return 0;
    const int64_t frame = get(d->document, vt);
    return Sum(int64_t{ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, tb, static_cast<double>(frame))} + plus);
}

// The band of a channel the fade and gain controls live in: zero row z and band height B over H rows.
void Band(const DrawChannel& c, int32_t H, int32_t* z, int32_t* B) {
    const double b = c.area.scale.bottomValue, s = c.area.scale.valueSpan;
    if (Spectral(c) || !(s > 0.0) || !std::isfinite(b) || !std::isfinite(s)) {
        *z = H / 2;
        *B = H;
        return;
    }
    *z = ClampI((b + s) * H / s);
    *B = ClampI(2.0 * H / s);
}

_ZAVORECT RightEdge(const _ZAVORECT& body, int e) { return Rect(body.right - 1, body.y + 1, e, int64_t{body.height} - 2); }
_ZAVORECT LeftEdge(const _ZAVORECT& body, int e) { return Rect(int64_t{body.x} - e, body.y + 1, e, int64_t{body.height} - 2); }

void CrossfadeChannel(DrawObject* d, DrawChannel& ch, const VT* vt, Controls& wide) {
    const _ZAVORECT A = ch.area.scale.area;
    const int32_t L = ZAVODRAW_VisualToolsLeftPosition(d, ch.timeBase);
    const int32_t R = ZAVODRAW_VisualToolsRightPosition(d, ch.timeBase);
    const int e = ZAVOVISUALTOOLS_IsLayerSelected(vt, 1) ? 10 : 2;
    const bool spec = Spectral(ch);
    Controls c{};
    c.body = Rect(int64_t{A.x} + L, A.y, std::max<int64_t>(int64_t{R} - L, 4), A.height);
    if (Joins(ch)) wide.body = Union(wide.body, c.body);
    int32_t z = 0, B = 0;
    const int32_t H = A.height - 2;
    Band(ch, H, &z, &B);
    const _ZAVORECT N = Rect(int64_t{A.x} + L + 2, int64_t{A.y} + z + 3 - B / 2,
                             std::max<int64_t>(int64_t{R} - L, 8) - 4, int64_t{B} - 5);
    const int32_t n = N.height / 2;
    const _ZAVORECT upper = Inset(N, 0, n), lower = Inset(N, n, 0);
    c.leftOutside = Rect(A.x, A.y, L, A.height);
    c.rightOutside = Rect(int64_t{A.x} + R, A.y, int64_t{A.width} - R, A.height);
    switch (vt->kind) {
    case 1: {
        c.fadeOutCurveArea = c.fadeInCurveArea = spec ? N : upper;
        if (!spec) c.fadeOutCurveAreaLower = c.fadeInCurveAreaLower = lower;
        const double T = DocumentDuration(d->document);
        const int64_t f0 = ToFrames(d->document, T - AbsD(vt)), f1 = ToFrames(d->document, T);
        const int32_t g0 = ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, ch.timeBase, static_cast<double>(f0));
        const int32_t g1 = ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, ch.timeBase, static_cast<double>(f1));
        c.crossfadeTail = Rect(int64_t{A.x} + g0, A.y, int64_t{g1} - g0, A.height);
        c.firstEdgeHandle = RightEdge(c.body, e);
        c.secondEdgeHandle = LeftEdge(c.body, e);
        break;
    }
    case 2: {
        const int32_t w = N.width / 2, hh = spec ? N.height : n;
        c.fadeOutCurveArea = Rect(N.x, N.y, w, hh);
        c.fadeInCurveArea = Rect(int64_t{c.fadeOutCurveArea.right} + 1, N.y, int64_t{N.width} - w, hh);
        if (!spec) {
            c.fadeOutCurveAreaLower = Rect(N.x, int64_t{N.y} + n, w, n);
            c.fadeInCurveAreaLower = Rect(int64_t{c.fadeOutCurveArea.right} + 1, int64_t{N.y} + n, int64_t{N.width} - w, n);
        }
        c.firstEdgeHandle = LeftEdge(c.body, e);
        c.secondEdgeHandle = RightEdge(c.body, e);
        const int32_t Xc = ZAVODRAW_VisualToolsCenterPosition(d, ch.timeBase);
        c.centreLine = Cut(Rect(int64_t{Xc} + A.x - 1, c.body.y + 1, 1, int64_t{c.body.height} - 2), A);
        break;
    }
    case 3:
        c.fadeInCurveArea = spec ? N : upper;
        if (!spec) c.fadeInCurveAreaLower = lower;
        c.firstEdgeHandle = RightEdge(c.body, e);
        c.secondEdgeHandle = LeftEdge(c.body, e);
        break;
    case 4:
        c.fadeOutCurveArea = spec ? N : upper;
        if (!spec) c.fadeOutCurveAreaLower = lower;
        c.firstEdgeHandle = LeftEdge(c.body, e);
        c.secondEdgeHandle = RightEdge(c.body, e);
        break;
    case 7: {
        const double g0 = vt->rampStartGain, g1 = vt->rampEndGain;
        const bool falls = ZAVOVISUALTOOLS_IsFadeOutRamp(vt);
        const double hi = falls ? g0 : g1, lo = falls ? g1 : g0;
        if (spec) {
            c.rampCurveArea = Inset(N, ClampI(N.height * (1 - hi)), ClampI(lo * N.height));
        } else {
            c.rampCurveArea = Inset(N, ClampI(n * (1 - hi)), ClampI(lo * n + n));
            c.rampCurveAreaLower = Inset(N, ClampI(lo * n + n), ClampI(n * (1 - hi)));
        }
        auto startHalf = [](const _ZAVORECT& r) {
            return Empty(r) ? r : Rect(r.x, r.y, int64_t{r.width} - r.width / 2, r.height);
        };
        auto endHalf = [](const _ZAVORECT& r) {
            return Empty(r) ? r : Rect(int64_t{r.x} + r.width / 2, r.y, int64_t{r.width} - r.width / 2, r.height);
        };
        c.rampStartKnob = startHalf(c.rampCurveArea);
        c.rampEndKnob = endHalf(c.rampCurveArea);
        c.rampStartKnobLower = startHalf(c.rampCurveAreaLower);
        c.rampEndKnobLower = endHalf(c.rampCurveAreaLower);
        c.firstEdgeHandle = LeftEdge(c.body, e);
        c.secondEdgeHandle = RightEdge(c.body, e);
        break;
    }
    case 8:
        c.leftOutside = c.rightOutside = render::EmptyRect();
        c.firstEdgeHandle = LeftEdge(c.body, e);
        c.secondEdgeHandle = RightEdge(c.body, e);
        break;
    default: break;
    }
    if (Joins(ch)) {
        wide.body = Union(wide.body, c.body);
        wide.hull = wide.body;
    }
    c.crossfadeTail = Cut(c.crossfadeTail, A);
    c.body = Cut(c.body, A);
    c.leftOutside = Cut(c.leftOutside, A);
    c.rightOutside = Cut(c.rightOutside, A);
    c.hull = Cut(Widen(Union(Union(c.body, c.firstEdgeHandle), c.secondEdgeHandle), 1), A);
    c.body = ShrinkV(c.body);
    Save(ch.toolAreas, c);
}

// The bands of the ducking and paste layouts: over the full height, top row and height.
void FullBand(const DrawChannel& ch, int32_t* top, int32_t* B) {
    const _ZAVORECT A = ch.area.scale.area;
    int32_t z = 0;
    Band(ch, A.height, &z, B);
    *top = Sum(int64_t{A.y} + z - *B / 2 + 1);
}

void DuckingChannel(DrawObject* d, DrawChannel& ch, const VT* vt, Controls& wide) {
    const _ZAVORECT A = ch.area.scale.area;
    const int32_t L = ZAVODRAW_VisualToolsLeftPosition(d, ch.timeBase);
    const int32_t R = ZAVODRAW_VisualToolsRightPosition(d, ch.timeBase);
    const int32_t Fo = ZAVODRAW_VisualToolsFadeOutEndPosition(d, ch.timeBase);
    const int32_t Fi = ZAVODRAW_VisualToolsFadeInStartPosition(d, ch.timeBase);
    const double g = vt->gainFactor;
    const int e = ZAVOVISUALTOOLS_IsLayerSelected(vt, 1) ? 10 : 2;
    Controls c = Load(ch.toolAreas);
    c.body = Rect(int64_t{A.x} + L, A.y, int64_t{R} - L, A.height);
    int32_t top = 0, B = 0;
    FullBand(ch, &top, &B);
    const _ZAVORECT O = Rect(int64_t{A.x} + L + 1, top, int64_t{Fo} - L - 1, B);
    const _ZAVORECT I = Rect(int64_t{A.x} + Fi, top, int64_t{R} - Fi - 1, B);
    const int64_t lineW = int64_t{I.x} - O.right - 18;
    if (Spectral(ch)) {
        c.fadeOutCurveArea = Rect(O.x, O.y, O.width, ClampI(O.height * (1 - g)));
        c.fadeInCurveArea = Rect(I.x, I.y, I.width, ClampI(I.height * (1 - g)));
        c.gainLine = Cut(Rect(int64_t{c.fadeOutCurveArea.right} + 9, c.fadeOutCurveArea.bottom, lineW, 3), A);
        c.fadeOutEndKnob = Rect(int64_t{O.right} + 1, int64_t{c.fadeOutCurveArea.bottom} - 4, 8, 9);
        c.fadeInStartKnob = Rect(int64_t{I.x} - 9, int64_t{c.fadeOutCurveArea.bottom} - 4, 8, 9);
    } else {
        const int32_t u = ClampI(B * (1 - g) * 0.5);
        c.fadeOutCurveArea = Rect(O.x, O.y, O.width, u);
        c.fadeInCurveArea = Rect(I.x, I.y, I.width, u);
        c.fadeOutCurveAreaLower = Rect(O.x, int64_t{O.bottom} - u, O.width, u);
        c.fadeInCurveAreaLower = Rect(I.x, int64_t{I.bottom} - u, I.width, u);
        c.gainLine = Cut(Rect(int64_t{c.fadeOutCurveArea.right} + 9, c.fadeOutCurveArea.bottom, lineW, 3), A);
        c.gainLineLower =
            Cut(Rect(int64_t{c.fadeOutCurveAreaLower.right} + 9, int64_t{c.fadeOutCurveAreaLower.y} - 2, lineW, 3), A);
        c.fadeOutEndKnob = Rect(int64_t{O.right} + 1, int64_t{c.fadeOutCurveArea.bottom} - 4, 8, 9);
        c.fadeOutEndKnobLower = Rect(int64_t{O.right} + 1, int64_t{c.fadeOutCurveAreaLower.y} - 4, 8, 9);
        c.fadeInStartKnob = Rect(int64_t{I.x} - 9, int64_t{c.fadeOutCurveArea.bottom} - 4, 8, 9);
        c.fadeInStartKnobLower = Rect(int64_t{I.x} - 9, int64_t{c.fadeOutCurveAreaLower.y} - 4, 8, 9);
    }
    c.firstEdgeHandle = LeftEdge(c.body, e);
    c.secondEdgeHandle = RightEdge(c.body, e);
    c.leftOutside = Rect(A.x, A.y, L, A.height);
    c.rightOutside = Rect(int64_t{A.x} + R, A.y, int64_t{A.width} - R, A.height);
    c.hull = Widen(c.body, 17);
    if (Joins(ch)) {
        wide.body = Union(wide.body, c.body);
        wide.hull = Union(wide.hull, c.hull);
    }
    c.leftOutside = Cut(c.leftOutside, A);
    c.rightOutside = Cut(c.rightOutside, A);
    c.hull = Cut(Widen(Union(Union(c.hull, c.firstEdgeHandle), c.secondEdgeHandle), 1), A);
    c.body = ShrinkV(c.body);
    Save(ch.toolAreas, c);
}

void PasteChannel(DrawObject* d, DrawChannel& ch, const VT* vt, Controls& wide) {
    const _ZAVORECT A = ch.area.scale.area;
    const _ZAVOTIMEBASE* tb = ch.timeBase;
    const int32_t Ps = ZAVODRAW_VisualToolsStartPastePosition(d, tb), Pe = ZAVODRAW_VisualToolsEndPastePosition(d, tb);
    const int32_t Fi = ZAVODRAW_VisualToolsEndPasteFadeInPosition(d, tb);
    const int32_t Fo = ZAVODRAW_VisualToolsStartPasteFadeOutPosition(d, tb);
    const double q = vt->pastedGainFactor;
    Controls c = Load(ch.toolAreas);
    c.pastedBody = Rect(int64_t{A.x} + Ps, A.y, int64_t{Pe} - Ps, A.height);
    int32_t top = 0, B = 0;
    FullBand(ch, &top, &B);
    const _ZAVORECT I = Rect(int64_t{A.x} + Ps + 1, top, int64_t{Fi} - Ps - 2, B);
    const _ZAVORECT O = Rect(int64_t{A.x} + Fo, top, int64_t{Pe} - Fo - 2, B);
    const int64_t lineW = int64_t{O.x} - I.right - 18;
    if (Spectral(ch)) {
        const int32_t hi = ClampI(I.height * q), ho = ClampI(O.height * q);
        c.pastedFadeInCurveArea = Rect(I.x, int64_t{I.bottom} - hi, I.width, hi);
        c.pastedFadeOutCurveArea = Rect(O.x, int64_t{O.bottom} - ho, O.width, ho);
        c.pastedGainLine =
            Cut(Rect(int64_t{c.pastedFadeInCurveArea.right} + 9, int64_t{c.pastedFadeInCurveArea.y} - 1, lineW, 3), A);
        c.pastedFadeInEndKnob = Rect(int64_t{I.right} + 1, int64_t{c.pastedFadeInCurveArea.y} - 4, 8, 9);
        c.pastedFadeOutStartKnob = Rect(int64_t{O.x} - 9, int64_t{c.pastedFadeInCurveArea.y} - 4, 8, 9);
    } else {
        const int32_t j = ClampI(B * 0.5 * q), m = B / 2;
        c.pastedFadeInCurveArea = Rect(I.x, int64_t{I.y} + m - j, I.width, j);
        c.pastedFadeOutCurveArea = Rect(O.x, int64_t{O.y} + m - j, O.width, j);
        c.pastedFadeInCurveAreaLower = Rect(I.x, int64_t{I.bottom} - m, I.width, j);
        c.pastedFadeOutCurveAreaLower = Rect(O.x, int64_t{O.bottom} - m, O.width, j);
        c.pastedGainLine =
            Cut(Rect(int64_t{c.pastedFadeInCurveArea.right} + 9, int64_t{c.pastedFadeInCurveArea.y} - 1, lineW, 3), A);
        c.pastedGainLineLower = Cut(Rect(int64_t{c.pastedFadeInCurveAreaLower.right} + 9,
                                         int64_t{c.pastedFadeInCurveAreaLower.bottom} - 1, lineW, 3),
                                    A);
        c.pastedFadeInEndKnob = Rect(int64_t{I.right} + 1, int64_t{c.pastedFadeInCurveArea.y} - 4, 8, 9);
        c.pastedFadeInEndKnobLower = Rect(int64_t{I.right} + 1, int64_t{c.pastedFadeInCurveAreaLower.bottom} - 4, 8, 9);
        c.pastedFadeOutStartKnob = Rect(int64_t{O.x} - 9, int64_t{c.pastedFadeInCurveArea.y} - 4, 8, 9);
        c.pastedFadeOutStartKnobLower = Rect(int64_t{O.x} - 9, int64_t{c.pastedFadeInCurveAreaLower.bottom} - 4, 8, 9);
    }
    if (ZAVOVISUALTOOLS_IsLayerActive(vt, 2)) {
        c.pastedStartTrimHandle = Rect(c.pastedBody.x, c.pastedBody.y, 3, c.pastedBody.height);
        c.pastedEndTrimHandle = Rect(int64_t{c.pastedBody.right} - 4, c.pastedBody.y, 3, c.pastedBody.height);
        const int32_t Ss = ZAVODRAW_VisualToolsPastedSignalStartPosition(d, tb);
        const int32_t Se = ZAVODRAW_VisualToolsPastedSignalEndPosition(d, tb);
        c.pastedBody = Rect(int64_t{A.x} + Ss, A.y, int64_t{Se} - Ss, A.height);
        c.pastedStartLine = Rect(int64_t{A.x} + Ss, A.y, 1, A.height);
        c.pastedEndLine = Rect(int64_t{A.x} + Se - 2, A.y, 1, A.height);
    } else {
        c.pastedStartLine = Rect(c.pastedBody.x, A.y, 1, A.height);
        c.pastedEndLine = Rect(int64_t{c.pastedBody.right} - 2, A.y, 1, A.height);
    }
    c.hull = Union(c.hull, c.pastedBody);
    if (Joins(ch)) {
        wide.pastedBody = Union(wide.pastedBody, c.pastedBody);
        wide.hull = Union(wide.hull, c.hull);
    }
    c.pastedStartLine = Cut(c.pastedStartLine, A);
    c.pastedEndLine = Cut(c.pastedEndLine, A);
    c.pastedStartTrimHandle = Cut(c.pastedStartTrimHandle, A);
    c.pastedEndTrimHandle = Cut(c.pastedEndTrimHandle, A);
    c.hull = Cut(c.hull, A);
    c.pastedBody = Cut(c.pastedBody, A);
    Save(ch.toolAreas, c);
}

template <typename F>
int EachVisible(void* draw, F f) {
    DrawObject* d = render::Draw(draw);
    if (!d) return 0;
    const VT* vt = Tool(d);
    if (!vt) return 1;
    Controls wide = Load(d->toolRects);
    const int n = std::clamp(d->numDisplay, 0, render::kDisplayChannels);
    for (int i = 0; i < n; ++i)
        if (d->channels[i].visible) f(d, d->channels[i], vt, wide);
    Save(d->toolRects, wide);
    return 1;
}

} // namespace
} // namespace zavo::vtools

extern "C" {

using zavo::vtools::Column;

ZAVO_API int32_t ZAVODRAW_VisualToolsLeftPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetLeftBoundarySample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsRightPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetRightBoundarySample, 1);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsCenterPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetCenterSample, 1);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsFadeOutEndPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetFadeOutEndSample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsFadeInStartPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetFadeInStartSample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsPastedSignalStartPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetPastedSignalStartSample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsPastedSignalEndPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetPastedLayerEndSample, 1);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsStartPastePosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetStartPasteSample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsEndPastePosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetEndPasteSample, 1);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsEndPasteFadeInPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetEndPasteFadeInSample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsStartPasteFadeOutPosition(void* draw, const _ZAVOTIMEBASE* tb) {
    return Column(draw, tb, ZAVOVISUALTOOLS_GetStartPasteFadeOutSample, 0);
}
ZAVO_API int32_t ZAVODRAW_VisualToolsSize(void* draw, const _ZAVOTIMEBASE* tb) {
    const int64_t w = int64_t{ZAVODRAW_VisualToolsRightPosition(draw, tb)} - ZAVODRAW_VisualToolsLeftPosition(draw, tb);
    return zavo::vtools::Sum(w);
}
ZAVO_API double ZAVODRAW_VisualToolsGainFactor(void* draw) {
    const _ZAVOVISUALTOOLS* vt = zavo::vtools::Tool(zavo::render::Draw(draw));
    return vt ? vt->gainFactor : 0.0;
}
ZAVO_API double ZAVODRAW_VisualToolsPastedGainFactor(void* draw) {
    const _ZAVOVISUALTOOLS* vt = zavo::vtools::Tool(zavo::render::Draw(draw));
    return vt ? vt->pastedGainFactor : 0.0;
}

ZAVO_API int ZAVODRAW_UpdateCrossfadeControls(void* draw) {
    zavo::render::DrawObject* d = zavo::render::Draw(draw);
    if (!d) return 0;
    for (auto& c : d->channels) std::memset(c.toolAreas, 0, sizeof c.toolAreas);
    return zavo::vtools::EachVisible(draw, zavo::vtools::CrossfadeChannel);
}
ZAVO_API int ZAVODRAW_UpdateAudioDuckingControls(void* draw) {
    return zavo::vtools::EachVisible(draw, zavo::vtools::DuckingChannel);
}
ZAVO_API int ZAVODRAW_UpdateVisualPasteControls(void* draw) {
    return zavo::vtools::EachVisible(draw, zavo::vtools::PasteChannel);
}
ZAVO_API int ZAVODRAW_ClearVisualToolsDrawAreas(void* draw) {
    zavo::render::DrawObject* d = zavo::render::Draw(draw);
    if (!d) return 0;
    std::memset(d->toolRects, 0, sizeof d->toolRects);
    const int n = std::clamp(d->numDisplay, 0, zavo::render::kDisplayChannels);
    for (int i = 0; i < n; ++i) std::memset(d->channels[i].toolAreas, 0, sizeof d->channels[i].toolAreas);
    return 1;
}

} // extern "C"
