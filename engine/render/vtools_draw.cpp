// Painting an open tool's controls: the shading around it, its curves, gain lines, knobs and
// handles (own and pasted layer), and the small toolbars placed beside it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/draw_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_util.h"
#include "zavo/zavo_vtools.h"
#include "zavo/zavo_vtools_draw.h"

extern "C" {
// Toolbar services that may not be built in: without them no tool toolbar is placed or drawn.
__attribute__((weak)) int ZAVOCONFIG_ToolbarKind(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPreferMinimalSize(int toolbar);
__attribute__((weak)) _ZAVORECT* ZAVODRAW_MakeToolbarRect(_ZAVORECT* out, void* draw, int toolbar,
                                                          const _ZAVORECT* area);
__attribute__((weak)) int ZAVODRAW_EvalToolbarControlsRect(void* draw, int toolbar, int shrink);
__attribute__((weak)) int ZAVODRAW_DrawToolbar(void* draw, int toolbar);
__attribute__((weak)) bool ZAVOAUDIO_IsToolbarVisible(_ZAVOAUDIO* h, int toolbar);
__attribute__((weak)) int ZAVOAUDIO_UpdateAnimationRect(_ZAVOAUDIO* h, const _ZAVORECT* rect);
}

using namespace zavo::render;

namespace {

using VTC = _ZAVOVISUALTOOLSCONTROLS;
constexpr uint32_t kVtdSpectralBody = 0x50204040u, kVtdPastedShade = 0x80000000u, kVtdCutBody = 0x08000000u;
constexpr uint32_t kVtdShadow1 = 0x19eff000u, kVtdShadow2 = 0x19bff000u;
constexpr int kVtdPasteTop = 18, kVtdPasteBottom = 19, kVtdFadeOutBar = 20, kVtdFadeInBar = 21;

bool VtdValid(const _ZAVORECT& r) { return r.width > 0 && r.height > 0; }
VTC VtdLoad(const _ZAVORECT* block) {
    VTC c;
    std::memcpy(&c, block, sizeof c);
    return c;
}
const _ZAVOVISUALTOOLS* VtdTool(DrawObject* d) {
    return d && d->last && ZAVOSTATE_VisualToolsKind(d->last) != 0 ? &d->last->vtParams : nullptr;
}
bool VtdPastedActive(const _ZAVOVISUALTOOLS* vt) {
    return vt && vt->kind == ZAVOVISUALTOOLS_VISUALPASTE && ZAVOVISUALTOOLS_GetActiveLayers(vt) == 2;
}
void VtdFill(_ZAVOCANVAS* cv, const _ZAVORECT& r) {
    ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                        static_cast<float>(r.height));
}
// A curve in its rectangle, clipped to the body; nothing for a null curve or an empty rectangle.
void VtdCurve(_ZAVOCANVAS* cv, const _ZAVORECT& area, const _ZKCURVE* curve, bool falling, bool lower,
              const _ZAVORECT& body) {
    if (!curve || !VtdValid(area)) return;
    ZAVOCANVAS_DrawCurveEx(cv, &area, curve, lower, falling, &body);
}
void VtdKnob(_ZAVOCANVAS* cv, const _ZAVORECT& r, float down) {
    if (!VtdValid(r)) return;
    ZAVOCANVAS_DrawEllipse(cv, static_cast<float>(r.x) + 4.0f, static_cast<float>(r.y) + down, 4.0f, 4.0f);
}
_ZAVORECT VtdArrowRect(int32_t x, int32_t y) {
    _ZAVORECT r{x, y, 5, 10, x + 5, y + 10};
    return r;
}
void VtdArrows(_ZAVOCANVAS* cv, bool left, int32_t x, const _ZAVORECT& body) {
    const _ZAVORECT a = VtdArrowRect(x, body.y + 8), b = VtdArrowRect(x, body.bottom - 18);
    if (left) {
        ZAVOCANVAS_DrawArrowLeft(cv, &a);
        ZAVOCANVAS_DrawArrowLeft(cv, &b);
    } else {
        ZAVOCANVAS_DrawArrowRight(cv, &a);
        ZAVOCANVAS_DrawArrowRight(cv, &b);
    }
}
// Handle boxes when the own layer is selected, else a faint border around the body.
void VtdEdges(DrawObject* d, const _ZAVOVISUALTOOLS* vt, const VTC& c, float alpha, float width) {
    const uint32_t border = d->config ? d->config->visualToolsBorder : 0xffffffffu;
    if (ZAVOVISUALTOOLS_IsLayerSelected(vt, 1)) {
        ZAVOCANVAS_DrawHandlerBox(d->canvas, &c.firstEdgeHandle, &c.secondEdgeHandle, &border);
        return;
    }
    ZAVOCANVAS_SetLineStyle(d->canvas, 0, width);
    ZAVOCANVAS_SelectColor(d->canvas, ZAVOCOLOR_ChangeAlpha(border, 2.0 * alpha));
    ZAVOCANVAS_BorderRect(d->canvas, 6, static_cast<float>(c.body.x), static_cast<float>(c.body.y),
                          static_cast<float>(c.body.width), static_cast<float>(c.body.height));
}
uint32_t VtdCurveColour(DrawObject* d, float alpha) {
    return ZAVOCOLOR_SetAlpha(d->config ? d->config->crossfadeCurve : 0xffffffffu, alpha);
}
bool VtdDrawnChannel(const DrawChannel& ch) {
    return ch.visible && ch.active && (ch.kind == ZAVODRAW_KIND_WAVEFORM || ch.kind == ZAVODRAW_KIND_SPECTRAL);
}

int VtdCrossfadeChannel(DrawObject* d, const _ZAVOVISUALTOOLS* vt, const DrawChannel& ch) {
    _ZAVOCANVAS* cv = d->canvas;
    const VTC c = VtdLoad(ch.toolAreas);
    ZAVOCANVAS_SaveOverlayRect(cv, &c.crossfadeTail);
    ZAVOCANVAS_SaveOverlayRect(cv, &c.hull);
    ZAVOCANVAS_SaveContext(cv);
    if (c.body.width > 2) {
        const bool spectral = ch.kind == ZAVODRAW_KIND_SPECTRAL;
        if (spectral) {
            ZAVOCANVAS_SelectColor(cv, kVtdSpectralBody);
            VtdFill(cv, c.body);
        }
        ZAVOCANVAS_SetDrawArea(cv, &c.hull);
        float alpha = 1.0f, width = 1.5f;
        ZAVODRAW_GetVisualToolsControlsStyle(vt, 1, ch.kind, &alpha, &width);
        ZAVOCANVAS_SetLineStyle(cv, 1, width);
        ZAVOCANVAS_SelectColor(cv, VtdCurveColour(d, alpha));
        const _ZKCURVE* fo = ZAVOVISUALTOOLS_GetFadeOutCurve(vt);
        const _ZKCURVE* fi = ZAVOVISUALTOOLS_GetFadeInCurve(vt);
        const _ZKCURVE* rc = ZAVOVISUALTOOLS_GetLevelRampCurve(vt);
        const bool rampFalls = ZAVOVISUALTOOLS_IsFadeOutRamp(vt);
        VtdCurve(cv, c.fadeOutCurveArea, fo, true, false, c.body);
        VtdCurve(cv, c.fadeInCurveArea, fi, false, false, c.body);
        VtdCurve(cv, c.rampCurveArea, rc, rampFalls, false, c.body);
        if (ch.kind == ZAVODRAW_KIND_WAVEFORM) {
            VtdCurve(cv, c.fadeOutCurveAreaLower, fo, true, true, c.body);
            VtdCurve(cv, c.fadeInCurveAreaLower, fi, false, true, c.body);
            VtdCurve(cv, c.rampCurveAreaLower, rc, rampFalls, true, c.body);
            if (VtdValid(c.centreLine)) {
                VtdArrows(cv, false, c.centreLine.x - 7, c.body);
                VtdArrows(cv, true, c.centreLine.x + 3, c.body);
                ZAVOCANVAS_DrawRectLeftBorderLine(cv, &c.centreLine);
            }
        }
        VtdEdges(d, vt, c, alpha, width);
        ZAVOCANVAS_ClearDrawArea(cv);
    }
    return ZAVOCANVAS_RestoreContext(cv) ? 1 : 0;
}

int VtdDuckingChannel(DrawObject* d, const _ZAVOVISUALTOOLS* vt, const DrawChannel& ch) {
    _ZAVOCANVAS* cv = d->canvas;
    const VTC c = VtdLoad(ch.toolAreas);
    const bool wave = ch.kind == ZAVODRAW_KIND_WAVEFORM;
    ZAVOCANVAS_SaveOverlayRect(cv, &c.hull);
    const int saved = ZAVOCANVAS_SaveContext(cv) ? 1 : 0;
    ZAVOCANVAS_SetDrawArea(cv, &c.hull);
    float alpha = 1.0f, width = 1.5f;
    if (vt->kind == ZAVOVISUALTOOLS_VISUALPASTE) {
        ZAVODRAW_GetVisualToolsControlsStyle(vt, 2, ch.kind, &alpha, &width);
        ZAVOCANVAS_SetLineStyle(cv, 1, width);
        ZAVOCANVAS_SelectColor(cv, VtdCurveColour(d, alpha));
        ZAVOCANVAS_DrawRectTopBorderLine(cv, &c.pastedGainLine);
        VtdKnob(cv, c.pastedFadeOutStartKnob, 3.5f);
        VtdKnob(cv, c.pastedFadeInEndKnob, 3.5f);
        ZAVOCANVAS_DrawRectBottomBorderLine(cv, &c.pastedGainLineLower);
        VtdKnob(cv, c.pastedFadeOutStartKnobLower, 4.5f);
        VtdKnob(cv, c.pastedFadeInEndKnobLower, 4.5f);
        const _ZKCURVE* pfo = ZAVOVISUALTOOLS_GetPastedFadeOutCurve(vt);
        const _ZKCURVE* pfi = ZAVOVISUALTOOLS_GetPastedFadeInCurve(vt);
        VtdCurve(cv, c.pastedFadeOutCurveArea, pfo, true, false, c.body);
        VtdCurve(cv, c.pastedFadeInCurveArea, pfi, false, false, c.body);
        if (wave) {
            VtdCurve(cv, c.pastedFadeOutCurveAreaLower, pfo, true, true, c.body);
            VtdCurve(cv, c.pastedFadeInCurveAreaLower, pfi, false, true, c.body);
        }
        const _ZAVORECT& s = c.pastedStartTrimHandle;
        ZAVOCANVAS_DrawRectLeftBorderLine(cv, &s);
        if (VtdValid(s)) {
            // Arrows pointing outwards only where trimmed audio lies beyond the handle.
            if (s.x > c.pastedStartLine.x + 8) VtdArrows(cv, true, s.x - 7, c.body);
            VtdArrows(cv, false, s.x + 3, c.body);
        }
        const _ZAVORECT& e = c.pastedEndTrimHandle;
        ZAVOCANVAS_DrawRectRightBorderLine(cv, &e);
        if (VtdValid(e)) {
            VtdArrows(cv, true, e.right - 7, c.body);
            if (c.pastedEndLine.right >= e.right + 9) VtdArrows(cv, false, e.right + 3, c.body);
        }
        ZAVOCANVAS_SetLineStyle(cv, 0, width);
        ZAVOCANVAS_DrawRectLeftBorderLine(cv, &c.pastedStartLine);
        ZAVOCANVAS_DrawRectRightBorderLine(cv, &c.pastedEndLine);
    }
    ZAVODRAW_GetVisualToolsControlsStyle(vt, 1, ch.kind, &alpha, &width);
    ZAVOCANVAS_SetLineStyle(cv, 1, width);
    ZAVOCANVAS_SelectColor(cv, VtdCurveColour(d, alpha));
    const _ZKCURVE* fo = ZAVOVISUALTOOLS_GetFadeOutCurve(vt);
    const _ZKCURVE* fi = ZAVOVISUALTOOLS_GetFadeInCurve(vt);
    VtdCurve(cv, c.fadeOutCurveArea, fo, true, false, c.body);
    VtdCurve(cv, c.fadeInCurveArea, fi, false, false, c.body);
    if (wave) {
        VtdCurve(cv, c.fadeOutCurveAreaLower, fo, true, true, c.body);
        VtdCurve(cv, c.fadeInCurveAreaLower, fi, false, true, c.body);
    }
    ZAVOCANVAS_DrawRectTopBorderLine(cv, &c.gainLine);
    VtdKnob(cv, c.fadeOutEndKnob, 4.5f);
    VtdKnob(cv, c.fadeInStartKnob, 4.5f);
    ZAVOCANVAS_DrawRectBottomBorderLine(cv, &c.gainLineLower);
    VtdKnob(cv, c.fadeOutEndKnobLower, 4.5f);
    VtdKnob(cv, c.fadeInStartKnobLower, 4.5f);
    const _ZAVORECT& b = c.body;
    ZAVOCANVAS_OuterShadowColorRect(cv, b.x, b.y, b.width, b.height, 15, 0, kVtdShadow1);
    ZAVOCANVAS_OuterShadowColorRect(cv, b.x, b.y, b.width, b.height, 15, 0, kVtdShadow2);
    VtdEdges(d, vt, c, alpha, width);
    ZAVOCANVAS_ClearDrawArea(cv);
    const int restored = ZAVOCANVAS_RestoreContext(cv) ? 1 : 0;
    return saved && restored;
}

bool VtdToolbarVisible(DrawObject* d, int t) {
    if (ZAVOAUDIO_IsToolbarVisible) return ZAVOAUDIO_IsToolbarVisible(d->document, t);
    return d->last && d->last->toolbars[static_cast<size_t>(t)][0] != 0;
}
void VtdSetRect(_ZAVORECT& r, int64_t x, int64_t y, int64_t w, int64_t h) {
    auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    r.x = c(x);
    r.y = c(y);
    r.width = c(w);
    r.height = c(h);
    r.right = c(int64_t{r.x} + r.width);
    r.bottom = c(int64_t{r.y} + r.height);
}
void VtdMoveX(_ZAVORECT& r, int64_t x) { VtdSetRect(r, x, r.y, r.width, r.height); }

// A side toolbar beside the anchor: on the left or on the right of it, fitted into the free height.
void VtdPlaceSide(_ZAVORECT& r, bool left, const _ZAVORECT& T, const _ZAVORECT& top, int32_t lo, int32_t hi,
                  int64_t u, int64_t t) {
    const int64_t h0 = r.height;
    const int64_t h = std::min<int64_t>(r.height, u);
    const int64_t y = int64_t{top.bottom} + 8 + (u - h) / 2;
    if (left) {
        VtdSetRect(r, std::max<int64_t>(lo, int64_t{T.x} - 18 - r.width), y, r.width, h);
        if (r.right <= top.x + 7) VtdSetRect(r, r.x, r.y, r.width, std::min(h0, t));
        if (!(r.right < T.right - 7)) r = _ZAVORECT{};
    } else {
        VtdSetRect(r, std::min<int64_t>(hi, int64_t{T.right} + 18 + r.width) - r.width, y, r.width, h);
        if (r.x > top.right + 8) VtdSetRect(r, r.x, r.y, r.width, std::min(h0, t));
        if (!(T.x + 7 < r.x)) r = _ZAVORECT{};
    }
}

} // namespace

extern "C" {

ZAVO_API int ZAVODRAW_GetVisualToolsControlsStyle(const _ZAVOVISUALTOOLS* vt, int layer, int channelKind,
                                                  float* alpha, float* width) {
    if (!vt) return 0;
    float a = 1.0f, w = 1.5f;
    if (channelKind == ZAVODRAW_KIND_SPECTRAL) {
        a = ZAVOVISUALTOOLS_IsLayerHighlighted(vt, layer) ? 1.0f : 0.7f;
        w = 2.0f;
    } else if (ZAVOVISUALTOOLS_IsLayerHighlighted(vt, layer)) {
        a = 0.8f;
    } else if (ZAVOVISUALTOOLS_IsLayerFocused(vt, layer)) {
        a = 0.4f;
    } else if (layer == 1) {
        a = 0.2f;
    } else if (layer == 2) {
        a = ZAVOVISUALTOOLS_IsLayerActive(vt, 2) ? 0.4f : 0.2f;
    }
    if (alpha) *alpha = a;
    if (width) *width = w;
    return 1;
}

ZAVO_API int ZAVODRAW_DrawVisualToolsBackgrounds(void* draw, int, int) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    const _ZAVOVISUALTOOLS* vt = VtdTool(d);
    if (!vt || !d->canvas) return 1;
    const int kind = static_cast<int>(vt->kind);
    _ZAVOCANVAS* cv = d->canvas;
    const uint32_t background = d->config ? d->config->crossfadeBackground : 0x40000000u;
    const uint32_t zero = d->config ? d->config->crossfadeZero : 0x40000000u;
    ZAVOCANVAS_SaveContext(cv);
    const int n = std::clamp(d->numDisplay, 0, kDisplayChannels);
    for (int i = 0; i < n; ++i) {
        const DrawChannel& ch = d->channels[i];
        if (!ch.visible || !ch.active) continue;
        const VTC c = VtdLoad(ch.toolAreas);
        if (kind != ZAVOVISUALTOOLS_VISUALCUT) {
            if (kind == ZAVOVISUALTOOLS_VISUALPASTE && VtdPastedActive(vt)) {
                ZAVOCANVAS_SetBrushPattern(cv, 2);
                ZAVOCANVAS_SelectColor(cv, kVtdPastedShade);
            } else {
                ZAVOCANVAS_SetBrushPattern(cv, kind == ZAVOVISUALTOOLS_VISUALPASTE ? 13 : 0);
                ZAVOCANVAS_SelectColor(cv, background);
            }
            if (VtdValid(c.leftOutside)) VtdFill(cv, c.leftOutside);
            if (VtdValid(c.rightOutside)) VtdFill(cv, c.rightOutside);
        }
        if (VtdValid(c.crossfadeTail)) {
            ZAVOCANVAS_SetBrushPattern(cv, 12);
            ZAVOCANVAS_SelectColor(cv, zero);
            VtdFill(cv, c.crossfadeTail);
        }
        if (kind == ZAVOVISUALTOOLS_VISUALCUT && VtdValid(c.body)) {
            ZAVOCANVAS_SetBrushPattern(cv, 0);
            ZAVOCANVAS_SelectColor(cv, kVtdCutBody);
            VtdFill(cv, c.body);
        }
    }
    ZAVOCANVAS_RestoreContext(cv);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawCrossfadeControls(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    const _ZAVOVISUALTOOLS* vt = VtdTool(d);
    if (!vt || !d->canvas) return 1;
    int result = 1;
    const int n = std::clamp(d->numDisplay, 0, kDisplayChannels);
    for (int i = 0; i < n; ++i)
        if (VtdDrawnChannel(d->channels[i])) result = VtdCrossfadeChannel(d, vt, d->channels[i]);
    return result;
}

ZAVO_API int ZAVODRAW_DrawAudioDuckingControls(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    const _ZAVOVISUALTOOLS* vt = VtdTool(d);
    if (!vt || !d->canvas) return 1;
    int result = 1;
    const int n = std::clamp(d->numDisplay, 0, kDisplayChannels);
    for (int i = 0; i < n; ++i) {
        const DrawChannel& ch = d->channels[i];
        if (VtdDrawnChannel(ch) && VtdValid(VtdLoad(ch.toolAreas).body)) result = VtdDuckingChannel(d, vt, ch);
    }
    return result;
}

ZAVO_API int ZAVODRAW_DrawVisualToolsToolbars(void* draw) {
    DrawObject* d = Draw(draw);
    const _ZAVOVISUALTOOLS* vt = VtdTool(d);
    if (!vt || !ZAVOCONFIG_ToolbarKind || !ZAVODRAW_MakeToolbarRect) return 1;
    const VTC wide = VtdLoad(d->toolRects);
    const _ZAVORECT T = VtdPastedActive(vt) ? wide.pastedBody : wide.body;
    const _ZAVORECT& view = d->audioView.scale.area;
    const int64_t c = std::min<int64_t>(T.right, view.right) - std::max<int64_t>(T.x, view.x);
    if (c <= 0) return 1;
    for (int t = 0; t < kToolbarSlots; ++t)
        if (ZAVOCONFIG_ToolbarKind(t) == 512) ZAVODRAW_MakeToolbarRect(&d->toolbarRects[t], d, t, &T);
    const int32_t lo = view.x + 8, hi = view.right - 8;
    for (int t : {kVtdPasteTop, kVtdPasteBottom}) {
        _ZAVORECT& r = d->toolbarRects[t];
        if (r.x < lo) VtdMoveX(r, lo);
        if (r.right > hi) VtdMoveX(r, int64_t{hi} - r.width);
        const bool minimal = t == kVtdPasteBottom && ZAVOCONFIG_ToolbarPreferMinimalSize &&
                             ZAVOCONFIG_ToolbarPreferMinimalSize(t);
        if (!minimal && r.width < c - 15) VtdSetRect(r, r.x, r.y, c - 16, r.height);
    }
    const _ZAVORECT& top = d->toolbarRects[kVtdPasteTop];
    const _ZAVORECT& bottom = d->toolbarRects[kVtdPasteBottom];
    int64_t u = int64_t{view.height} - 16, tt = u;
    if (VtdValid(top)) {
        u = int64_t{bottom.y} - top.bottom - 16;
        tt = int64_t{bottom.bottom} - top.bottom - 8;
    }
    const bool pasted = VtdPastedActive(vt);
    if (VtdToolbarVisible(d, kVtdFadeOutBar))
        VtdPlaceSide(d->toolbarRects[kVtdFadeOutBar], !pasted, T, top, lo, hi, u, tt);
    if (VtdToolbarVisible(d, kVtdFadeInBar))
        VtdPlaceSide(d->toolbarRects[kVtdFadeInBar], pasted, T, top, lo, hi, u, tt);
    for (int t = 0; t < kToolbarSlots; ++t) {
        if (ZAVOCONFIG_ToolbarKind(t) != 512 || !VtdToolbarVisible(d, t) || !d->last) continue;
        const uint32_t flags = d->last->toolbars[static_cast<size_t>(t)][0];
        if (flags == 0) continue;
        const bool animating = (flags & 0x4u) != 0;
        // The animation's opacity is applied by the toolbar drawing itself while its record is kept there.
        if (ZAVODRAW_EvalToolbarControlsRect && ZAVODRAW_DrawToolbar && ZAVODRAW_EvalToolbarControlsRect(d, t, 0))
            ZAVODRAW_DrawToolbar(d, t);
        if (animating && ZAVOAUDIO_UpdateAnimationRect) ZAVOAUDIO_UpdateAnimationRect(d->document, &d->toolbarRects[t]);
    }
    return 1;
}

ZAVO_API int ZAVODRAW_ConvertFromVisualToolsKind(int kind) {
    if (kind >= 1 && kind <= 4) return 1536;
    return kind == 5 ? 2560 : 0;
}

} // extern "C"
