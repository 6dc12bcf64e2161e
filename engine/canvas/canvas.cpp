// The canvas interface: argument checks over the Qt painter back end, and the primitives that
// compute their geometry here (fitted rectangles, text boxes, character cells, tiles, frames).
#include "canvas_qt_internal.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zavo/zavo_color.h"
#include "zavo/zavo_defines.h"
#include "zavo/zavo_resources.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_list.h"
#include "zavokit/zk_mem.h"

struct _ZAVOCANVAS {
    int32_t width = 0;
    int32_t height = 0;
    double pixelRatio = 1;
    int kind = 0;
    _ZAVOCANVASQT* qt = nullptr;
    int32_t selected = -1;
};

namespace cq_iface {

double gLastRatio = 1.0;

// Corner value fitted to the rectangle, and the rectangle cut to the canvas.
template <typename T>
bool fit(_ZAVOCANVAS* cv, uint32_t flags, T* x, T* y, T* w, T* h, int* corner) {
    int32_t cw = 0, ch = 0;
    ZAVOCANVASQT_GetDimension(cv->qt, &cw, &ch);
    int m = 0;
    const uint32_t d = flags & 0x3ff;
    if (d) {
        double wl = *w, hl = *h;
        if (((flags & 0x50000) == 0x50000) || ((flags & 0xa0000) == 0xa0000)) wl *= 2;
        if (((flags & 0x30000) == 0x30000) || ((flags & 0xc0000) == 0xc0000)) hl *= 2;
        const double v = std::min({static_cast<double>(d), wl, hl});
        m = v > 0 ? static_cast<int>(v) & ~1 : 0;
    }
    if (m) {
        if (*x < -m) {
            *w = *x + *w + m;
            *x = -m;
        }
        if (*x + *w - m > cw) *w = cw - *x + m;
        if (*y < -m) {
            *h = *y + *h + m;
            *y = -m;
        }
        if (*y + *h - m > ch) *h = ch - *y + m;
    } else {
        if (*x < -2) {
            *w = *x + *w + 1;
            *x = -2;
        }
        if (*x + *w - 1 > cw) *w = cw - *x + 1;
        if (*y < -1) {
            *h = *y + *h + 1;
            *y = -1;
        }
        if (*y + *h - 1 > ch) *h = ch - *y + 1;
    }
    *corner = m;
    return *w >= 0 && *h >= 0;
}

bool finiteRect(float x, float y, float w, float h) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}

bool intRectOk(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Sums of these stay inside int32 while fitting.
    const int64_t lim = INT32_MAX / 4;
    return std::llabs(x) < lim && std::llabs(y) < lim && w < lim && h < lim;
}

} // namespace cq_iface

using namespace cq_iface;
using namespace zavocanvas;

#define ZC_BACKEND(cv) \
    if (!(cv) || !(cv)->qt) return 0

extern "C" {

ZAVO_API _ZAVOCANVAS* ZAVOCANVAS_CreateCanvasEx(int kind, int32_t width, int32_t height, double ratio) {
    gLastRatio = ratio;
    if (width <= 0 || height <= 0) return nullptr;
    auto* cv = new _ZAVOCANVAS();
    cv->qt = ZAVOCANVASQT_CreateCanvas(kind, width, height, ratio);
    cv->width = width;
    cv->height = height;
    cv->selected = -1;
    cv->kind = kind;
    if (!cv->qt) {
        delete cv;
        return nullptr;
    }
    cv->pixelRatio = ZAVOCANVASQT_PixelRatio(cv->qt);
    ZAVORESOURCES_Load();
    return cv;
}

ZAVO_API ReturnStatus ZAVOCANVAS_DestroyCanvas(_ZAVOCANVAS* cv) {
    if (!cv) return 0;
    ZAVOCANVASQT_DestroyCanvas(cv->qt);
    delete cv;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVAS_ResizeCanvas(_ZAVOCANVAS* cv, int32_t width, int32_t height) {
    if (!cv || width <= 0 || height <= 0 || !cv->qt) return 0;
    if (width > cv->width || height > cv->height) {
        const int32_t nw = std::max(width, cv->width), nh = std::max(height, cv->height);
        // The larger back end is made first; on failure the old one stays.
        _ZAVOCANVASQT* fresh = ZAVOCANVASQT_CreateCanvas(0, nw, nh, cv->pixelRatio);
        if (!fresh) {
            ZKDEBUG_TerminalError(-1, "ZAVOCANVAS_ResizeCanvas: Unable to create new canvas with dimensions = (%d,%d)",
                                  nw, nh);
            return 0;
        }
        if (cv->qt->painter && !cv->qt->external) ZAVOCANVASQT_EndDraw(cv->qt);
        ZAVOCANVASQT_DestroyCanvas(cv->qt);
        cv->qt = fresh;
        cv->width = nw;
        cv->height = nh;
        cv->selected = -1;
        ZKDEBUG_Log(1, "ZAVOCANVAS_ResizeCanvas: Canvas resized (%d,%d)", nw, nh);
    }
    return ZAVOCANVASQT_ResizeCanvas(cv->qt, width, height);
}

ZAVO_API double ZAVOCANVAS_PixelRatio(_ZAVOCANVAS* cv) { return cv ? cv->pixelRatio : gLastRatio; }

ZAVO_API ReturnStatus ZAVOCANVAS_GetDimension(_ZAVOCANVAS* cv, int32_t* w, int32_t* h) {
    ZC_BACKEND(cv);
    if (!w || !h) return 0;
    return ZAVOCANVASQT_GetDimension(cv->qt, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_GetDimensionF(_ZAVOCANVAS* cv, float* w, float* h) {
    ZC_BACKEND(cv);
    if (!w || !h) return 0;
    return ZAVOCANVASQT_GetDimensionF(cv->qt, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_GetMaxDimension(_ZAVOCANVAS* cv, int32_t* w, int32_t* h) {
    ZC_BACKEND(cv);
    if (!w || !h) return 0;
    return ZAVOCANVASQT_GetMaxDimension(cv->qt, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_BeginDraw(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_BeginDraw(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_EndDraw(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_EndDraw(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_SetPainter(_ZAVOCANVAS* cv, void* painter) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SetPainter(cv->qt, painter);
}
ZAVO_API ReturnStatus ZAVOCANVAS_ClearPainter(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_ClearPainter(cv->qt); }
ZAVO_API void* ZAVOCANVAS_GetActivePainter(_ZAVOCANVAS* cv) {
    if (!cv || !cv->qt) return nullptr;
    return ZAVOCANVASQT_GetActivePainter(cv->qt);
}

ZAVO_API ReturnStatus ZAVOCANVAS_SelectTarget(_ZAVOCANVAS* cv, int target) {
    ZC_BACKEND(cv);
    if (target == cv->selected) return 1;
    const ReturnStatus r = ZAVOCANVASQT_SelectTarget(cv->qt, target);
    if (r) cv->selected = target;
    return r;
}

ZAVO_API ReturnStatus ZAVOCANVAS_Paint(_ZAVOCANVAS* cv, void* painter, int32_t x, int32_t y, int32_t w, int32_t h) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_Paint(cv->qt, painter, x, y, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_UseLowProfile(_ZAVOCANVAS* cv, bool flag) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_UseLowProfile(cv->qt, flag);
}

ZAVO_API ReturnStatus ZAVOCANVAS_SetDrawObject(_ZAVOCANVAS* cv, void* object) {
    ZC_BACKEND(cv);
    if (!object) return 0;
    return ZAVOCANVASQT_SetDrawObject(cv->qt, object);
}

ZAVO_API void* ZAVOCANVAS_GetDrawObject(_ZAVOCANVAS* cv) {
    if (!cv || !cv->qt) return nullptr;
    return ZAVOCANVASQT_GetDrawObject(cv->qt);
}

ZAVO_API ReturnStatus ZAVOCANVAS_Clear(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_Clear(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_CopyCanvas(_ZAVOCANVAS* cv, int source, int destination) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_CopyCanvas(cv->qt, source, destination);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SaveContext(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_SaveContext(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_RestoreContext(_ZAVOCANVAS* cv) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_RestoreContext(cv->qt);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SetDrawArea(_ZAVOCANVAS* cv, const _ZAVORECT* rect) {
    ZC_BACKEND(cv);
    if (!rect) return 0;
    return ZAVOCANVASQT_SetDrawArea(cv->qt, rect);
}
ZAVO_API ReturnStatus ZAVOCANVAS_ClearDrawArea(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_ClearDrawArea(cv->qt); }

ZAVO_API ReturnStatus ZAVOCANVAS_SaveOverlay(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SaveOverlay(cv->qt, x, y, w, h);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SaveOverlayRect(_ZAVOCANVAS* cv, const _ZAVORECT* r) {
    ZC_BACKEND(cv);
    if (!r) return 0;
    if (!ZAVOUTIL_IsRectValid(r)) return 1;
    return ZAVOCANVASQT_SaveOverlay(cv->qt, r->x, r->y, r->width, r->height);
}
ZAVO_API ReturnStatus ZAVOCANVAS_RestoreOverlay(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_RestoreOverlay(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_RestoreOverlayRect(_ZAVOCANVAS* cv, const _ZAVORECT* r) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_RestoreOverlayRect(cv->qt, r);
}
ZAVO_API ReturnStatus ZAVOCANVAS_ResetOverlay(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_ResetOverlay(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_MoveBlock(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h, int32_t,
                                           int32_t) {
    ZC_BACKEND(cv);
    if (w <= 0 || h <= 0) return 0;
    return ZAVOCANVASQT_MoveBlock(cv->qt, x, y, w, h);
}
ZAVO_API ReturnStatus ZAVOCANVAS_MoveBlock2(_ZAVOCANVAS* cv, int source, int32_t x, int32_t y, int32_t w, int32_t h,
                                            int destination, int32_t nx, int32_t ny) {
    ZC_BACKEND(cv);
    if (w <= 0 || h <= 0) return 0;
    return ZAVOCANVASQT_MoveBlock2(cv->qt, source, x, y, w, h, destination, nx, ny);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawPoint(_ZAVOCANVAS* cv, int32_t x, int32_t y, uint32_t color) {
    ZC_BACKEND(cv);
    if (x < 0 || y < 0) return 0;
    return ZAVOCANVASQT_DrawPoint(cv->qt, x, y, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_InitPath(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_InitPath(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_ClosePath(_ZAVOCANVAS* cv) { ZC_BACKEND(cv); return ZAVOCANVASQT_ClosePath(cv->qt); }
ZAVO_API ReturnStatus ZAVOCANVAS_MoveTo(_ZAVOCANVAS* cv, int32_t x, int32_t y) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_MoveTo(cv->qt, x, y);
}
ZAVO_API ReturnStatus ZAVOCANVAS_LineTo(_ZAVOCANVAS* cv, int32_t x, int32_t y) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_LineTo(cv->qt, x, y);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawLine(_ZAVOCANVAS* cv, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawLine(cv->qt, x1, y1, x2, y2);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawLineF(_ZAVOCANVAS* cv, float x1, float y1, float x2, float y2) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawLineF(cv->qt, x1, y1, x2, y2);
}

static ReturnStatus borderLine(_ZAVOCANVAS* cv, const _ZAVORECT* r, int side) {
    ZC_BACKEND(cv);
    if (!ZAVOUTIL_IsRectValid(r)) return 1;
    switch (side) {
    case 0: return ZAVOCANVASQT_DrawLine(cv->qt, r->x, r->y, r->x, r->bottom);
    case 1: return ZAVOCANVASQT_DrawLine(cv->qt, r->right, r->y, r->right, r->bottom);
    case 2: return ZAVOCANVASQT_DrawLine(cv->qt, r->x, r->y, r->right, r->y);
    default: return ZAVOCANVASQT_DrawLine(cv->qt, r->x, r->bottom, r->right, r->bottom);
    }
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectLeftBorderLine(_ZAVOCANVAS* cv, const _ZAVORECT* r) { return borderLine(cv, r, 0); }
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectRightBorderLine(_ZAVOCANVAS* cv, const _ZAVORECT* r) { return borderLine(cv, r, 1); }
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectTopBorderLine(_ZAVOCANVAS* cv, const _ZAVORECT* r) { return borderLine(cv, r, 2); }
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectBottomBorderLine(_ZAVOCANVAS* cv, const _ZAVORECT* r) { return borderLine(cv, r, 3); }

ZAVO_API ReturnStatus ZAVOCANVAS_SetLineStyle(_ZAVOCANVAS* cv, int style, float width) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SetLineStyle(cv->qt, style, width);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SetBrushPattern(_ZAVOCANVAS* cv, int pattern) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SetBrushPattern(cv->qt, pattern);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolyline(_ZAVOCANVAS* cv, const float* x, const float* y, int n) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawPolyline(cv->qt, x, y, n);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolyline2(_ZAVOCANVAS* cv, const float* x, const float* y, int n) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawPolyline2(cv->qt, x, y, n);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolygon(_ZAVOCANVAS* cv, const float* x, const float* y, int n, uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawPolygon(cv->qt, x, y, n, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCurveArea(_ZAVOCANVAS* cv, int32_t x, const float* y, int n, float base,
                                               uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawCurveArea(cv->qt, x, y, n, base, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawSymetricPolygon(_ZAVOCANVAS* cv, const _ZAVORECT* area, const float* x,
                                                     const float* y, int n, uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawSymetricPolygon(cv->qt, area, x, y, n, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_InitializePolygonCache(_ZAVOCANVAS* cv) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_InitializePolygonCache(cv->qt);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolygonToCache(_ZAVOCANVAS* cv, const _ZAVORECT* area, const float* x,
                                                    const float* y, int n, uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawPolygonToCache(cv->qt, area, x, y, n, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCachedPolygons(_ZAVOCANVAS* cv) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawCachedPolygons(cv->qt);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawEllipse(_ZAVOCANVAS* cv, float cx, float cy, float rx, float ry) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawEllipse(cv->qt, cx, cy, rx, ry);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowLeft(_ZAVOCANVAS* cv, const _ZAVORECT* r) {
    ZC_BACKEND(cv);
    if (!r) return 0;
    return ZAVOCANVASQT_DrawArrowLeft(cv->qt, r);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowRight(_ZAVOCANVAS* cv, const _ZAVORECT* r) {
    ZC_BACKEND(cv);
    if (!r) return 0;
    return ZAVOCANVASQT_DrawArrowRight(cv->qt, r);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowUp(_ZAVOCANVAS* cv, const _ZAVORECT* r) {
    ZC_BACKEND(cv);
    if (!r) return 0;
    return ZAVOCANVASQT_DrawArrowUp(cv->qt, r);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowDown(_ZAVOCANVAS* cv, const _ZAVORECT* r) {
    ZC_BACKEND(cv);
    if (!r) return 0;
    return ZAVOCANVASQT_DrawArrowDown(cv->qt, r);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCurveEx(_ZAVOCANVAS* cv, const _ZAVORECT* area, const _ZKCURVE* curve,
                                             bool mirrored, bool downward, const _ZAVORECT* clip) {
    ZC_BACKEND(cv);
    void* p = ZAVOCANVASQT_GetActivePainter(cv->qt);
    if (!p) return 0;
    return ZAVOPAINTER_DrawCurve(p, area, curve, mirrored, downward, clip);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCurve(_ZAVOCANVAS* cv, const _ZAVORECT* area, const _ZKCURVE* curve,
                                           bool mirrored) {
    return ZAVOCANVAS_DrawCurveEx(cv, area, curve, mirrored, false, nullptr);
}

ZAVO_API ReturnStatus ZAVOCANVAS_SelectColor(_ZAVOCANVAS* cv, uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SelectColor(cv->qt, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SelectShadowColor(_ZAVOCANVAS* cv, uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SelectShadowColor(cv->qt, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SelectFontColor(_ZAVOCANVAS* cv, uint32_t color) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SelectFontColor(cv->qt, color);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SelectGradient(_ZAVOCANVAS* cv, uint32_t a, uint32_t b) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_SelectGradient(cv->qt, a, b);
}
ZAVO_API float ZAVOCANVAS_SetAlphaFactor(_ZAVOCANVAS* cv, float factor) {
    if (!cv || !cv->qt || !(factor >= 0 && factor <= 1)) return -1;
    return ZAVOCANVASQT_SetAlphaFactor(cv->qt, factor);
}
ZAVO_API float ZAVOCANVAS_Opacity(_ZAVOCANVAS* cv) {
    if (!cv || !cv->qt) return -1;
    return ZAVOCANVASQT_Opacity(cv->qt);
}
ZAVO_API float ZAVOCANVAS_SetOpacity(_ZAVOCANVAS* cv, float opacity) {
    if (!cv || !cv->qt || !(opacity >= 0)) return -1;
    return ZAVOCANVASQT_SetOpacity(cv->qt, opacity);
}

// ---- Fitted rectangles ----

ZAVO_API ReturnStatus ZAVOCANVAS_FillRect(_ZAVOCANVAS* cv, uint32_t flags, float x, float y, float w, float h) {
    ZC_BACKEND(cv);
    if (!finiteRect(x, y, w, h) || w < 0 || h < 0) return 0;
    int m = 0;
    if (!fit(cv, flags, &x, &y, &w, &h, &m)) return 0;
    return ZAVOCANVASQT_FillRect(cv->qt, m, flags & 0xf0000, flags & ~0x7ffu, x, y, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_BorderRect(_ZAVOCANVAS* cv, uint32_t flags, float x, float y, float w, float h) {
    ZC_BACKEND(cv);
    if (!finiteRect(x, y, w, h) || w < 0 || h < 0) return 0;
    int m = 0;
    if (!fit(cv, flags, &x, &y, &w, &h, &m)) return 0;
    return ZAVOCANVASQT_BorderRect(cv->qt, m, flags & 0xf0000, flags & ~0x7ffu, x, y, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_ContourRect(_ZAVOCANVAS* cv, uint32_t flags, float x, float y, float w, float h) {
    ZC_BACKEND(cv);
    if (!finiteRect(x, y, w, h) || w < 0 || h < 0) return 0;
    int m = 0;
    if (!fit(cv, flags, &x, &y, &w, &h, &m)) return 0;
    const float d = static_cast<float>(1.0 / cv->pixelRatio);
    return ZAVOCANVASQT_BorderRect(cv->qt, m, flags & 0xf0000, flags & ~0x7ffu, x - d, y - d, w + d, h + d);
}

static ReturnStatus gradient(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, bool vert) {
    ZC_BACKEND(cv);
    if (w < 0 || h < 0 || !intRectOk(x, y, w, h)) return 0;
    int m = 0;
    if (!fit(cv, flags, &x, &y, &w, &h, &m)) return 0;
    const uint32_t f = static_cast<uint32_t>(m) | (flags & 0xffc00);
    return vert ? ZAVOCANVASQT_FillVertGradientRect(cv->qt, x, y, w, h, f)
                : ZAVOCANVASQT_FillHorzGradientRect(cv->qt, x, y, w, h, f);
}
ZAVO_API ReturnStatus ZAVOCANVAS_FillHorzGradientRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                      uint32_t flags) {
    return gradient(cv, x, y, w, h, flags, false);
}
ZAVO_API ReturnStatus ZAVOCANVAS_FillVertGradientRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                      uint32_t flags) {
    return gradient(cv, x, y, w, h, flags, true);
}

static ReturnStatus shadowRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h, int32_t s, uint32_t flags,
                               const uint32_t* color, bool inner) {
    ZC_BACKEND(cv);
    if (w < 0 || h < 0 || !intRectOk(x, y, w, h) || std::abs(static_cast<int64_t>(s)) > 4096) return 0;
    if (color) {
        if (s == 0) return 0;
        if (inner && (static_cast<uint32_t>(w) < 2u * static_cast<uint32_t>(s) ||
                      static_cast<uint32_t>(h) < 2u * static_cast<uint32_t>(s)))
            return 0;
    } else {
        if (s <= 0) return 0;
        if (inner && std::min(w, h) < 2 * s) return 0;
    }
    int m = 0;
    if (!fit(cv, flags, &x, &y, &w, &h, &m)) return 0;
    const uint32_t corners = flags & 0xffc00, sides = flags & 0xf00000;
    const int alpha = static_cast<int>(flags >> 24);
    if (inner)
        return color ? ZAVOCANVASQT_InnerShadowColorRect(cv->qt, x, y, w, h, s, m, corners, sides, alpha, *color)
                     : ZAVOCANVASQT_InnerShadowRect(cv->qt, x, y, w, h, s, m, corners, sides, alpha);
    return color ? ZAVOCANVASQT_OuterShadowColorRect(cv->qt, x, y, w, h, s, m, corners, sides, alpha, *color)
                 : ZAVOCANVASQT_OuterShadowRect(cv->qt, x, y, w, h, s, m, corners, sides, alpha);
}
ZAVO_API ReturnStatus ZAVOCANVAS_OuterShadowColorRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                      int32_t s, uint32_t flags, uint32_t color) {
    return shadowRect(cv, x, y, w, h, s, flags, &color, false);
}
ZAVO_API ReturnStatus ZAVOCANVAS_InnerShadowColorRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                      int32_t s, uint32_t flags, uint32_t color) {
    return shadowRect(cv, x, y, w, h, s, flags, &color, true);
}
ZAVO_API ReturnStatus ZAVOCANVAS_OuterShadowRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                 int32_t s, uint32_t flags) {
    return shadowRect(cv, x, y, w, h, s, flags, nullptr, false);
}
ZAVO_API ReturnStatus ZAVOCANVAS_InnerShadowRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                 int32_t s, uint32_t flags) {
    return shadowRect(cv, x, y, w, h, s, flags, nullptr, true);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawAlphaRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                               int direction) {
    ZC_BACKEND(cv);
    if (w <= 0 || h <= 0) return 0;
    return ZAVOCANVASQT_DrawAlphaRect(cv->qt, x, y, w, h, direction);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawRMSColorBar(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                 double lo, double hi) {
    ZC_BACKEND(cv);
    if (w <= 0 || h <= 0) return 0;
    return ZAVOCANVASQT_DrawRMSColorBar(cv->qt, x, y, w, h, lo, hi);
}

// ---- Text ----

ZAVO_API ReturnStatus ZAVOCANVAS_SelectFont(_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) {
    ZC_BACKEND(cv);
    if (!f) return 0;
    return ZAVOCANVASQT_SelectFont(cv->qt, f);
}
ZAVO_API ReturnStatus ZAVOCANVAS_TextOut(_ZAVOCANVAS* cv, int32_t x, int32_t y, const char* text) {
    ZC_BACKEND(cv);
    if (!text) return 0;
    return ZAVOCANVASQT_TextOut(cv->qt, x, y, text);
}
ZAVO_API ReturnStatus ZAVOCANVAS_TextOutInWidth(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, const char* text) {
    ZC_BACKEND(cv);
    if (!text) return 0;
    return ZAVOCANVASQT_TextOutInWidth(cv->qt, x, y, w, text);
}
ZAVO_API ReturnStatus ZAVOCANVAS_TextOutVertical(_ZAVOCANVAS* cv, int32_t x, int32_t y, const char* text) {
    ZC_BACKEND(cv);
    if (!text) return 0;
    return ZAVOCANVASQT_TextOutVertical(cv->qt, x, y, text);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawText(_ZAVOCANVAS* cv, const _ZAVORECT* r, const char* text, int flags) {
    ZC_BACKEND(cv);
    if (!text || !r) return 0;
    return ZAVOCANVASQT_DrawText(cv->qt, r, text, flags);
}
ZAVO_API int32_t ZAVOCANVAS_TextWidth(_ZAVOCANVAS* cv, const char* text) {
    ZC_BACKEND(cv);
    if (!text) return 0;
    return ZAVOCANVASQT_TextWidth(cv->qt, text);
}
ZAVO_API int32_t ZAVOCANVAS_TextHeight(_ZAVOCANVAS* cv, const char* text) {
    ZC_BACKEND(cv);
    if (!text) return 0;
    return ZAVOCANVASQT_TextHeight(cv->qt);
}

ZAVO_API ReturnStatus ZAVOCANVAS_AdjustFontSizeForHeight(_ZAVOCANVASFONT* f, const char* text, double height) {
    if (!f || !text) return 0;
    return ZAVOCANVASQT_AdjustFontSizeForHeight(f, text, height);
}
ZAVO_API ReturnStatus ZAVOCANVAS_AdjustFontSize(_ZAVOCANVASFONT* f, const char* text, double width, double height) {
    if (!f || !text) return 0;
    return ZAVOCANVASQT_AdjustFontSize(f, text, width, height);
}

static int32_t alignedX(const _ZAVORECT* r, int32_t width, uint32_t flags) {
    switch (flags & 3) {
    case 0: return r->x + r->width / 2 - width / 2;
    case 2: return r->x + r->width - width;
    default: return r->x;
    }
}

ZAVO_API ReturnStatus ZAVOCANVAS_FillRectangleText(_ZAVOCANVAS* cv, const _ZAVORECT* r, const char* text,
                                                   uint32_t flags) {
    ZC_BACKEND(cv);
    if (!text) return 1;
    if (!r) return 0;
    if (!intRectOk(r->x, r->y, r->width, r->height) || r->width < -(INT32_MAX / 4) || r->height < -(INT32_MAX / 4)) {
        ZKDEBUG_Log(1, "ZAVOCANVAS_FillRectangleText: rectangle out of range");
        return 0;
    }
    if (flags & 0x10) return ZAVOCANVASQT_FillRectangleText(cv->qt, r, text, flags);
    const int32_t W = r->width, H = r->height;
    const int32_t th = ZAVOCANVAS_TextHeight(cv, text);
    const int32_t tw = ZAVOCANVAS_TextWidth(cv, text);
    static const char kDotsText[] = ". . .";
    const int32_t ew = ZAVOCANVAS_TextWidth(cv, kDotsText);
    if (th <= 0 || H <= th) return 1;
    if (tw <= W) return ZAVOCANVAS_TextOut(cv, alignedX(r, tw, flags), r->y + H / 2 - th / 2, text);
    if (W <= ew) return 1;
    _ZKMEMDESCR* mem = ZKMEM_CreateMemDescrEx("Text Op", 16384, 0);
    char** words = CreateStringListFromString(mem, text);
    ReturnStatus ok = 1;
    const int nwords = GetStringListLength(words);
    std::vector<int32_t> widths(static_cast<size_t>(nwords));
    bool tooWide = false;
    for (int i = 0; i < nwords; ++i) {
        widths[static_cast<size_t>(i)] = ZAVOCANVAS_TextWidth(cv, words[i]);
        if (widths[static_cast<size_t>(i)] > W) tooWide = true;
    }
    if (!words) ok = 1;
    else if (tooWide) {
        if (flags & 0x4) ok = ZAVOCANVAS_TextOut(cv, alignedX(r, ew, flags), r->y + H / 2 - th / 2, kDotsText);
    } else {
        const int32_t sp = ZAVOCANVAS_TextWidth(cv, " ");
        // Greedy lines: first word index and width of each.
        std::vector<std::pair<int, int32_t>> lines;
        std::vector<int> ends;
        int32_t lw = 0;
        for (int i = 0; i < nwords; ++i) {
            const int32_t ww = widths[static_cast<size_t>(i)];
            if (!lines.empty() && lw + sp + ww <= W) {
                lw += sp + ww;
                lines.back().second = lw;
                ends.back() = i + 1;
            } else {
                lines.emplace_back(i, ww);
                ends.push_back(i + 1);
                lw = ww;
            }
        }
        const int fitLines = H / th;
        const int total = static_cast<int>(lines.size());
        int drawn = total, block = total * th;
        bool dots = false;
        if (total > fitLines) {
            drawn = fitLines - 1;
            block = fitLines * th;
            dots = (flags & 0x4) != 0;
            if (!dots) drawn = 0;
        }
        if (drawn > 0 || dots) {
            int32_t ly = r->y + (H - block) / 2;
            std::string line;
            line.reserve(std::strlen(text) + 1);
            for (int l = 0; l < drawn; ++l, ly += th) {
                line.clear();
                for (int i = lines[static_cast<size_t>(l)].first; i < ends[static_cast<size_t>(l)]; ++i) {
                    if (!line.empty()) line += ' ';
                    line += words[i];
                }
                if (!ZAVOCANVAS_TextOut(cv, alignedX(r, lines[static_cast<size_t>(l)].second, flags), ly, line.c_str()))
                    ok = 0;
            }
            if (dots && !ZAVOCANVAS_TextOut(cv, alignedX(r, ew, flags), ly, kDotsText)) ok = 0;
        }
    }
    ZKMEM_DisposeMemDescr(mem);
    return ok;
}

static int32_t charWidth(_ZAVOCANVAS* cv, uint32_t ch) {
    const char32_t cp = static_cast<char32_t>(ch);
    const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
    return ZAVOCANVASQT_TextWidth(cv->qt, utf8.constData());
}

ZAVO_API int32_t ZAVOCANVAS_CharWidth(_ZAVOCANVAS* cv, uint32_t ch, int32_t minimum) {
    ZC_BACKEND(cv);
    return std::max(charWidth(cv, ch), minimum);
}

ZAVO_API int32_t ZAVOCANVAS_DrawChar(_ZAVOCANVAS* cv, int32_t x, int32_t y, uint32_t ch, int32_t minimum) {
    ZC_BACKEND(cv);
    const int32_t w = charWidth(cv, ch);
    const int32_t cell = std::max(w, minimum);
    const char32_t cp = static_cast<char32_t>(ch);
    const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
    ZAVOCANVASQT_TextOut(cv->qt, x + (cell - w) / 2, y, utf8.constData());
    return x + cell;
}

// ---- Images ----

ZAVO_API ZAVOCANVAS_ICON ZAVOCANVAS_LoadIconFromFile(const char* path) { return ZAVOCANVASQT_LoadIconFromFile(path); }
ZAVO_API ReturnStatus ZAVOCANVAS_DestroyIcon(ZAVOCANVAS_ICON icon) { return ZAVOCANVASQT_DestroyIcon(icon); }
ZAVO_API ReturnStatus ZAVOCANVAS_DrawIconEx(_ZAVOCANVAS* cv, ZAVOCANVAS_ICON icon, int32_t x, int32_t y, int32_t w,
                                            int32_t h, int mode, int state) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawIcon(cv->qt, icon, x, y, w, h, mode, state);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DrawIcon(_ZAVOCANVAS* cv, ZAVOCANVAS_ICON icon, int32_t x, int32_t y, int32_t w,
                                          int32_t h, int mode) {
    return ZAVOCANVAS_DrawIconEx(cv, icon, x, y, w, h, mode, 1);
}
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVAS_LoadImageFromFileEx(const char* path, double ratio) {
    return ZAVOCANVASQT_LoadImageFromFile(path, ratio);
}
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVAS_CreateImage(_ZAVOCANVAS* cv, int32_t w, int32_t h) {
    if (!cv || !cv->qt || w <= 0 || h <= 0) return nullptr;
    return ZAVOCANVASQT_CreateImage(cv->qt, w, h);
}
ZAVO_API ReturnStatus ZAVOCANVAS_DestroyImage(ZAVOCANVAS_IMAGE image) {
    if (!image) return 0;
    return ZAVOCANVASQT_DestroyImage(image);
}
ZAVO_API int32_t ZAVOCANVAS_ImageWidth(ZAVOCANVAS_IMAGE image) { return ZAVOCANVASQT_ImageWidth(image); }
ZAVO_API int32_t ZAVOCANVAS_ImageHeight(ZAVOCANVAS_IMAGE image) { return ZAVOCANVASQT_ImageHeight(image); }
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImage(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y) {
    ZC_BACKEND(cv);
    if (!image) return 0;
    return ZAVOCANVASQT_PasteImage(cv->qt, image, x, y);
}
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImageWithAlpha(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y,
                                                     double opacity) {
    ZC_BACKEND(cv);
    if (!image) return 0;
    return ZAVOCANVASQT_PasteImageWithAlpha(cv->qt, image, x, y, opacity);
}
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImageScaledEx(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE image, int32_t sx, int32_t sy,
                                                    int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w,
                                                    int32_t h) {
    ZC_BACKEND(cv);
    if (!image) return 0;
    return ZAVOCANVASQT_PasteImageScaled(cv->qt, image, sx, sy, sw, sh, x, y, w, h);
}
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImageScaled(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y,
                                                  int32_t w, int32_t h) {
    return ZAVOCANVAS_PasteImageScaledEx(cv, image, 0, 0, ZAVOCANVAS_ImageWidth(image), ZAVOCANVAS_ImageHeight(image),
                                         x, y, w, h);
}

ZAVO_API ReturnStatus ZAVOCANVAS_TileImage(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE image, _ZAVORECT r) {
    ZC_BACKEND(cv);
    const int32_t iw = ZAVOCANVAS_ImageWidth(image), ih = ZAVOCANVAS_ImageHeight(image);
    if (iw <= 0 || ih <= 0 || r.width <= 0 || r.height <= 0) return 0;
    if (!ZAVOCANVAS_SetDrawArea(cv, &r)) return 0;
    // Only tiles that meet the canvas are pasted.
    int32_t cw = 0, ch = 0;
    ZAVOCANVASQT_GetMaxDimension(cv->qt, &cw, &ch);
    const int64_t x0 = std::max<int64_t>(0, (-static_cast<int64_t>(r.x)) / iw);
    const int64_t y0 = std::max<int64_t>(0, (-static_cast<int64_t>(r.y)) / ih);
    const int64_t xEnd = std::min<int64_t>(r.width, static_cast<int64_t>(cw) - r.x);
    const int64_t yEnd = std::min<int64_t>(r.height, static_cast<int64_t>(ch) - r.y);
    bool ok = true;
    for (int64_t i = x0 * iw; ok && i < xEnd; i += iw)
        for (int64_t j = y0 * ih; ok && j < yEnd; j += ih)
            ok = ZAVOCANVASQT_PasteImage(cv->qt, image, static_cast<int32_t>(r.x + i), static_cast<int32_t>(r.y + j));
    if (!ok) return 0;
    return ZAVOCANVAS_ClearDrawArea(cv);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawRgbImage(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                              const uint32_t* pixels, int32_t iw, int32_t ih, int32_t sx, int32_t sy,
                                              int32_t sw, int32_t sh) {
    ZC_BACKEND(cv);
    if (!pixels) return 0;
    return ZAVOCANVASQT_DrawRgbImage(cv->qt, x, y, w, h, pixels, iw, ih, sx, sy, sw, sh);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawIndexedImage(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                                  const uint8_t* pixels, int32_t iw, int32_t ih, int32_t sx, int32_t sy,
                                                  int32_t sw, int32_t sh, ZAVOCOLORMAP map, bool invert,
                                                  const _ZAVOCUSTOMCOLORMAP* custom) {
    ZC_BACKEND(cv);
    if (!pixels) return 0;
    return ZAVOCANVASQT_DrawIndexedImage(cv->qt, x, y, w, h, pixels, iw, ih, sx, sy, sw, sh, map, invert, custom);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawImage(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h,
                                           const char* path) {
    ZC_BACKEND(cv);
    return ZAVOCANVASQT_DrawImage(cv->qt, x, y, w, h, path);
}

// ---- Frames and handles ----

static ReturnStatus bevel(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h, bool selected) {
    ZC_BACKEND(cv);
    if (w < 0 || h < 0 || !intRectOk(x, y, w, h)) return 0;
    const uint32_t d = static_cast<uint32_t>(std::min({w, h, 32})) & ~1u;
    int m = 0;
    if (!fit(cv, d, &x, &y, &w, &h, &m)) return 0;
    auto img = [&](const char* name) { return ZAVORESOURCES_GetImage(name); };
    bool ok = true;
    auto paste = [&](const char* name, int32_t px, int32_t py) {
        ZAVOCANVAS_IMAGE i = img(name);
        ok = i && ZAVOCANVASQT_PasteImage(cv->qt, i, px, py) && ok;
    };
    auto scaled = [&](const char* name, int32_t px, int32_t py, int32_t pw, int32_t ph) {
        ok = ZAVOCANVAS_PasteImageScaled(cv, img(name), px, py, pw, ph) && ok;
    };
    const int32_t t = y - 3, sideH = h - 17, bottom = y + h - 8;
    const bool narrow = w < 13;
    const std::string pre = selected ? "Img_SelRegion" : "Img_Region";
    auto n = [&](const char* rest) { return pre + rest; };
    if (narrow) {
        paste(n(selected ? "RoundTopLeftOpen" : "RectTopLeft").c_str(), x, t);
        scaled(n("RectLeft").c_str(), x, y + 9, 2, sideH);
        paste(n(selected ? "RoundBottomLeftOpen" : "RectBottomLeft").c_str(), x, bottom);
        paste(n(selected ? "RoundTopRightOpen" : "RectTopRight").c_str(), x + w - 2, t);
        scaled(n("RectRight").c_str(), x + w - 2, y + 9, 2, sideH);
        paste(n(selected ? "RoundBottomRightOpen" : "RectBottomRight").c_str(), x + w - 2, bottom);
        x += 2, w -= 4;
    } else {
        paste(n("RoundTopLeftOpen").c_str(), x - 6, t);
        scaled(n("RoundLeftOpen").c_str(), x - 6, y + 9, 12, sideH);
        paste(n("RoundBottomLeftOpen").c_str(), x - 6, bottom);
        paste(n("RoundTopRightOpen").c_str(), x + w - 6, t);
        scaled(n("RoundRightOpen").c_str(), x + w - 6, y + 9, 12, sideH);
        paste(n("RoundBottomRightOpen").c_str(), x + w - 6, bottom);
        x += 6, w -= 12;
    }
    scaled(n("RectTopOpen").c_str(), x, t, w, 12);
    scaled(n("RectBottomOpen").c_str(), x, bottom, w, 16);
    return ok ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOCANVAS_BevelRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h) {
    return bevel(cv, x, y, w, h, false);
}
ZAVO_API ReturnStatus ZAVOCANVAS_SelectedBevelRect(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h) {
    return bevel(cv, x, y, w, h, true);
}

ZAVO_API ReturnStatus ZAVOCANVAS_DrawHandlerBox(_ZAVOCANVAS* cv, const _ZAVORECT* first, const _ZAVORECT* second,
                                                const uint32_t* color) {
    ZC_BACKEND(cv);
    if (!first || !second || !color) return 0;
    const _ZAVORECT* a = first;
    const _ZAVORECT* b = second;
    const int32_t g = static_cast<int32_t>(std::min<int64_t>(int64_t{a->height} - 18, 24));
    if (a->right > b->x) std::swap(a, b);
    const uint32_t c = *color;
    bool ok = true;
    auto step = [&ok](ReturnStatus r) { ok = r && ok; };
    step(ZAVOCANVAS_SetLineStyle(cv, 0, 1.5f));
    step(ZAVOCANVAS_SelectColor(cv, c));
    step(ZAVOCANVAS_FillRect(cv, 0xa0012, a->x, a->y, a->width, a->height));
    step(ZAVOCANVAS_FillRect(cv, 0x50012, b->x, b->y, b->width, b->height));
    const double l = ZAVOCOLOR_Luminance(c);
    step(ZAVOCANVAS_SelectColor(cv, ZAVOCOLOR_SetLuminance(c, l > 0.5 ? l * 0.8 : l * 1.25)));
    step(ZAVOCANVAS_DrawLineF(cv, a->right, a->y + 0.25f, b->x, a->y + 0.25f));
    step(ZAVOCANVAS_DrawLineF(cv, a->right, a->bottom + 0.75f, b->x, a->bottom + 0.75f));
    step(ZAVOCANVAS_SetLineStyle(cv, 0, 1.0f));
    step(ZAVOCANVAS_BorderRect(cv, 0xa0012, a->x, a->y, a->width, a->height));
    step(ZAVOCANVAS_BorderRect(cv, 0x50012, b->x, b->y, b->width, b->height));
    if (g > 4) {
        auto grip = [&](const _ZAVORECT* r, float dx) {
            const float mid = r->y + r->height * 0.5f;
            step(ZAVOCANVAS_DrawLineF(cv, r->x + dx, mid - g / 2.0f, r->x + dx, mid + g / 2.0f));
        };
        step(ZAVOCANVAS_SetLineStyle(cv, 0, 1.0f));
        step(ZAVOCANVAS_SelectColor(cv, ZAVOCOLOR_SetLuminance(c, 0.4)));
        for (float dx : {2.75f, 6.25f}) grip(a, dx), grip(b, dx);
        step(ZAVOCANVAS_SelectColor(cv, ZAVOCOLOR_SetLuminance(c, 0.8)));
        for (float dx : {3.75f, 7.25f}) grip(a, dx), grip(b, dx);
    }
    return ok ? 1 : 0;
}

ZAVO_API int ZAVOCANVAS_GetDisplayWidth(void) { return ZKUTILS_GetDisplayWidth(); }
ZAVO_API int ZAVOCANVAS_GetDisplayHeight(void) { return ZKUTILS_GetDisplayHeight(); }
ZAVO_API void* ZAVOCANVAS_TranslateAccKeys(void* a, void* b, void* c, void* d, void* e, void* f) {
    return ZAVODEFINES_TranslateAccKeys(a, b, c, d, e, f);
}

} // extern "C"
