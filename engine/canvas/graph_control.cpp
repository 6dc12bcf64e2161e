// Graph views (zoom, pan, selection), mouse and key control, and the state record.
#include "graph_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace graph_control {

bool isFiniteValue(double a) { return std::isfinite(a); }

int32_t clampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

ReturnStatus zoomAxis(_ZAVOGRAPH* g, int axis, double a, double b) {
    if (!g) return 0;
    if (!isFiniteValue(a) || !isFiniteValue(b)) return 0;
    _ZAVOGRAPHSTATE& s = g->state;
    double& vmin = axis == 0 ? s.viewHorzMin : s.viewVertMin;
    double& vmax = axis == 0 ? s.viewHorzMax : s.viewVertMax;
    const double amin = axis == 0 ? s.areaHorzMin : s.areaVertMin;
    const double amax = axis == 0 ? s.areaHorzMax : s.areaVertMax;
    const double lo = std::min(a, b), hi = std::max(a, b);
    if ((amax - amin) / 1000000.0 > hi - lo) return 0;
    if (lo == vmin && hi == vmax) return 1;
    s.redrawNeeded = 1;
    vmin = std::max(amin, lo);
    vmax = std::min(amax, hi);
    return 1;
}

double logOf(double v) { return v >= 1 ? std::log10(v) : 0.0; }

ReturnStatus zoomAxisByFactor(_ZAVOGRAPH* g, int axis, double anchor, double factor) {
    if (!g) return 0;
    if (!isFiniteValue(anchor) || !isFiniteValue(factor)) return 0;
    if (factor == 0) return 1;
    const _ZAVOGRAPHSTATE& s = g->state;
    const double mn = axis == 0 ? s.viewHorzMin : s.viewVertMin;
    const double mx = axis == 0 ? s.viewHorzMax : s.viewVertMax;
    const int kind = axis == 0 ? s.horzScaleKind : -1; // the vertical axis always zooms linearly
    if (kind == 1) {
        const double la = logOf(anchor), l0 = logOf(mn), l1 = logOf(mx);
        return zoomAxis(g, axis, std::pow(10.0, l0 + factor * (la - l0)), std::pow(10.0, l1 - factor * (l1 - la)));
    }
    return zoomAxis(g, axis, mn + (anchor - mn) * factor, mx - (mx - anchor) * factor);
}

void resetAxis(_ZAVOGRAPH* g, int axis) {
    g->state.redrawNeeded = 1;
    zavograph::RecomputeArea(g, axis);
    _ZAVOGRAPHSTATE& s = g->state;
    if (axis == 0) {
        s.viewHorzMin = s.areaHorzMin;
        s.viewHorzMax = s.areaHorzMax;
    } else {
        s.viewVertMin = s.areaVertMin;
        s.viewVertMax = s.areaVertMax;
    }
}

void offsetAxis(double& vmin, double& vmax, double amin, double amax, double d) {
    const double nmin = vmin + d, nmax = vmax + d;
    if (amin > nmin) {
        vmin = amin;
        vmax = nmax + (amin - nmin);
    } else if (nmax > amax) {
        vmin = nmin - (nmax - amax);
        vmax = amax;
    } else {
        vmin = nmin;
        vmax = nmax;
    }
}

bool updating(const _ZAVOGRAPHDRAW* d) { return d->last.updatingCount > 0; }

int send(_ZAVOGRAPHDRAW* d, int kind, int32_t* object) {
    return ZKNOTIFY_DispatcherSendEvent(d->graph->dispatcher, 0, kind, object, &d->control.panModifier);
}

bool inside(const ZavoGraphArea& a, int32_t x, int32_t y) { return ZAVOUTIL_IsInsideArea(&a.scale.area, x, y); }

// Data x and value at pixel offsets from an area's left and top edges.
double dataX(const ZavoGraphArea& a, int64_t column) { return ZAVOUTIL_ConvertDisplayXtoRealX(&a.scale, clampInt(column)); }
double dataY(const ZavoGraphArea& a, int64_t row) { return ZAVOUTIL_ConvertDisplayYtoValue(&a.scale, clampInt(row)); }

void evaluateHover(_ZAVOGRAPHDRAW* d) {
    ZavoGraphControl& c = d->control;
    const int32_t x = c.mouseX, y = c.mouseY;
    const int v = zavograph::ViewAt(d, x, y);
    int32_t code = 0;
    if (inside(d->left[v], x, y))
        code = ZAVOGRAPH_OBJ_LEFT_SCALE;
    else if (inside(d->right[v], x, y))
        code = ZAVOGRAPH_OBJ_RIGHT_SCALE;
    else if (inside(d->top, x, y))
        code = ZAVOGRAPH_OBJ_TOP_SCALE;
    else if (inside(d->bottom, x, y))
        code = ZAVOGRAPH_OBJ_BOTTOM_SCALE;
    else if (inside(d->plot[v], x, y))
        code = ZAVOGRAPH_OBJ_PLOT;
    else if (ZAVOUTIL_IsInsideArea(&d->titleRect, x, y))
        code = ZAVOGRAPH_OBJ_TITLE;
    if (code != c.hover) {
        if (c.idle) send(d, ZAVOGRAPHCONTROL_MOUSE_OVER_OBJECT, &code);
        c.hover = code;
    }
    if (c.hover == ZAVOGRAPH_OBJ_PLOT) {
        ZAVOGRAPH_SetMouseOverGraph(d->graph, true);
        ZAVOGRAPH_UpdatePositionTrack(d->graph, x, y);
    } else {
        ZAVOGRAPH_SetMouseOverGraph(d->graph, false);
    }
}

// The horizontal range a pan from the press shows; the vertical alike.
void panHorz(const _ZAVOGRAPHDRAW* d, int64_t dx, double* lo, double* hi) {
    const ZavoGraphArea& p = d->control.pressArea;
    *lo = dataX(p, dx);
    *hi = dataX(p, dx + p.scale.area.width);
    if (*lo > p.rightPan) {
        *lo = p.rightPan;
        *hi = d->last.areaHorzMax;
    } else if (*hi < p.leftPan) {
        *lo = d->last.areaHorzMin;
        *hi = p.leftPan;
    }
}

void panVert(const _ZAVOGRAPHDRAW* d, int64_t dy, double* lo, double* hi) {
    const ZavoGraphArea& p = d->control.pressArea;
    double top = dataY(p, dy), bottom = dataY(p, dy + p.scale.area.height);
    if (bottom > p.topPan) {
        bottom = p.topPan;
        top = d->last.areaVertMax;
    } else if (top < p.bottomPan) {
        bottom = d->last.areaVertMin;
        top = p.bottomPan;
    }
    *lo = bottom;
    *hi = top;
}

// Accelerator keys pressed (down) or released: 4 tracks the position, 2 is the pan modifier.
ReturnStatus accKey(_ZAVOGRAPHDRAW* d, uint32_t keys, bool down) {
    if (!d || updating(d)) return 0;
    if (keys & 4) {
        if (down)
            ZAVOGRAPH_EnablePositionTrack(d->graph);
        else
            ZAVOGRAPH_DisablePositionTrack(d->graph);
    }
    if (keys & 2) {
        d->control.panModifier = down ? 1 : 0;
        send(d, ZAVOGRAPHCONTROL_MOUSE_OVER_OBJECT, &d->control.hover);
    }
    evaluateHover(d);
    return 1;
}

} // namespace graph_control

using namespace graph_control;

namespace zavograph {

int ViewAt(const _ZAVOGRAPHDRAW* d, int32_t x, int32_t y) {
    for (int v = 0; v < d->views; ++v)
        if (inside(d->plot[v], x, y) || inside(d->left[v], x, y) || inside(d->right[v], x, y)) return v;
    return 0;
}

void RecomputeArea(_ZAVOGRAPH* g, int axis) {
    _ZAVOGRAPHSTATE& s = g->state;
    double a, b;
    const bool autoScale = axis == 0 ? g->horzAutoScale : g->vertAutoScale;
    double& amin = axis == 0 ? s.areaHorzMin : s.areaVertMin;
    double& amax = axis == 0 ? s.areaHorzMax : s.areaVertMax;
    if (autoScale) {
        const double margin = axis == 0 ? s.horzMargin : s.vertMargin;
        a = (axis == 0 ? g->minX : g->minY) - margin;
        b = (axis == 0 ? g->maxX : g->maxY) + margin;
    } else {
        a = amin;
        b = amax;
    }
    const double lmin = axis == 0 ? g->horzLimitMin : g->vertLimitMin;
    const double lmax = axis == 0 ? g->horzLimitMax : g->vertLimitMax;
    amin = std::max(std::min(a, b), lmin);
    amax = std::min(std::max(a, b), lmax);
}

} // namespace zavograph

extern "C" {

// ---- Views ----

ZAVO_API ReturnStatus ZAVOGRAPH_ZoomHorz(_ZAVOGRAPH* g, double a, double b) { return zoomAxis(g, 0, a, b); }
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomVert(_ZAVOGRAPH* g, double a, double b) { return zoomAxis(g, 1, a, b); }

ZAVO_API ReturnStatus ZAVOGRAPH_Zoom(_ZAVOGRAPH* g, double x1, double x2, double y1, double y2) {
    if (!g || !ZAVOGRAPH_ZoomVert(g, y1, y2)) return 0;
    return ZAVOGRAPH_ZoomHorz(g, x1, x2);
}

ZAVO_API ReturnStatus ZAVOGRAPH_ZoomSelection(_ZAVOGRAPH* g) {
    if (!g) return 0;
    const _ZAVOGRAPHSTATE& s = g->state;
    if (s.selHorzBegin == s.selHorzEnd || s.selVertBegin == s.selVertEnd) return 0;
    return ZAVOGRAPH_Zoom(g, s.selHorzBegin, s.selHorzEnd, s.selVertBegin, s.selVertEnd);
}

ZAVO_API ReturnStatus ZAVOGRAPH_ZoomHorzByFactor(_ZAVOGRAPH* g, double anchor, double factor) {
    return zoomAxisByFactor(g, 0, anchor, factor);
}
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomVertByFactor(_ZAVOGRAPH* g, double anchor, double factor) {
    return zoomAxisByFactor(g, 1, anchor, factor);
}
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomByFactor(_ZAVOGRAPH* g, double xAnchor, double yAnchor, double factor) {
    if (!g || !ZAVOGRAPH_ZoomVertByFactor(g, yAnchor, factor)) return 0;
    return ZAVOGRAPH_ZoomHorzByFactor(g, xAnchor, factor);
}

ZAVO_API ReturnStatus ZAVOGRAPH_ResetZoomHorz(_ZAVOGRAPH* g) {
    if (!g) return 0;
    resetAxis(g, 0);
    return 1;
}
ZAVO_API ReturnStatus ZAVOGRAPH_ResetZoomVert(_ZAVOGRAPH* g) {
    if (!g) return 0;
    resetAxis(g, 1);
    return 1;
}
ZAVO_API ReturnStatus ZAVOGRAPH_ResetZoom(_ZAVOGRAPH* g) {
    if (!g) return 0;
    resetAxis(g, 0);
    resetAxis(g, 1);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_Offset(_ZAVOGRAPH* g, double dx, double dy) {
    if (!g || !isFiniteValue(dx) || !isFiniteValue(dy)) return 0;
    _ZAVOGRAPHSTATE& s = g->state;
    offsetAxis(s.viewHorzMin, s.viewHorzMax, s.areaHorzMin, s.areaHorzMax, dx);
    offsetAxis(s.viewVertMin, s.viewVertMax, s.areaVertMin, s.areaVertMax, dy);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_UpdateSelection(_ZAVOGRAPH* g, double x1, double x2, double y1, double y2) {
    if (!g || !isFiniteValue(x1) || !isFiniteValue(x2) || !isFiniteValue(y1) || !isFiniteValue(y2)) return 0;
    _ZAVOGRAPHSTATE& s = g->state;
    s.selHorzBegin = std::max(std::min(x1, x2), s.viewHorzMin);
    s.selHorzEnd = std::min(std::max(x1, x2), s.viewHorzMax);
    s.selVertBegin = std::max(std::min(y1, y2), s.viewVertMin);
    s.selVertEnd = std::min(std::max(y1, y2), s.viewVertMax);
    s.redrawNeeded = 1;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_ClearSelection(_ZAVOGRAPH* g) {
    if (!g) return 0;
    g->state.selHorzBegin = g->state.selHorzEnd = g->state.selVertBegin = g->state.selVertEnd = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetMouseOverGraph(_ZAVOGRAPH* g, bool on) {
    if (!g) return 0;
    if (g->state.mouseOverGraph != on) {
        g->state.mouseOverGraph = on;
        g->state.redrawNeeded = 1;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_EnablePositionTrack(_ZAVOGRAPH* g) {
    if (!g) return 0;
    if (!g->state.positionTrackEnabled) {
        g->state.positionTrackEnabled = 1;
        g->state.redrawNeeded = 1;
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOGRAPH_DisablePositionTrack(_ZAVOGRAPH* g) {
    if (!g) return 0;
    if (g->state.positionTrackEnabled) {
        g->state.positionTrackEnabled = 0;
        g->state.redrawNeeded = 1;
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOGRAPH_UpdatePositionTrack(_ZAVOGRAPH* g, int32_t x, int32_t y) {
    if (!g) return 0;
    g->state.positionX = x;
    g->state.positionY = y;
    g->state.redrawNeeded = 1;
    return 1;
}

// ---- Input on the graph ----

ZAVO_API ReturnStatus ZAVOGRAPH_MouseDown(_ZAVOGRAPH* g, int32_t x, int32_t y, uint32_t buttons) {
    return g && g->draw ? ZAVOGRAPHCONTROL_MouseDown(g->draw, x, y, buttons) : 0;
}
ZAVO_API ReturnStatus ZAVOGRAPH_MouseMove(_ZAVOGRAPH* g, int32_t x, int32_t y, uint32_t buttons) {
    return g && g->draw ? ZAVOGRAPHCONTROL_MouseMove(g->draw, x, y, buttons) : 0;
}
ZAVO_API ReturnStatus ZAVOGRAPH_MouseUp(_ZAVOGRAPH* g, int32_t x, int32_t y, uint32_t buttons) {
    return g && g->draw ? ZAVOGRAPHCONTROL_MouseUp(g->draw, x, y, buttons) : 0;
}
static int32_t graphWheelDelta(double delta) {
    if (!std::isfinite(delta)) return 0;
    return static_cast<int32_t>(std::clamp(delta, -2147483648.0, 2147483647.0));
}
ZAVO_API ReturnStatus ZAVOGRAPH_MouseWheel(_ZAVOGRAPH* g, int32_t x, int32_t y, uint32_t buttons, double delta) {
    return g && g->draw ? ZAVOGRAPHCONTROL_MouseWheel(g->draw, x, y, graphWheelDelta(delta), buttons) : 0;
}
ZAVO_API ReturnStatus ZAVOGRAPH_MouseHWheel(_ZAVOGRAPH* g, int32_t x, int32_t y, uint32_t buttons, double delta) {
    return g && g->draw ? ZAVOGRAPHCONTROL_MouseHWheel(g->draw, x, y, graphWheelDelta(delta), buttons) : 0;
}
ZAVO_API ReturnStatus ZAVOGRAPH_MouseDblClick(_ZAVOGRAPH* g, int32_t x, int32_t y, uint32_t buttons) {
    return g && g->draw ? ZAVOGRAPHCONTROL_MouseDblClick(g->draw, x, y, buttons) : 0;
}
ZAVO_API ReturnStatus ZAVOGRAPH_AccKeyDown(_ZAVOGRAPH* g, uint32_t keys) {
    return g && g->draw ? ZAVOGRAPHCONTROL_AccKeyDown(g->draw, keys) : 0;
}
ZAVO_API ReturnStatus ZAVOGRAPH_AccKeyUp(_ZAVOGRAPH* g, uint32_t keys) {
    return g && g->draw ? ZAVOGRAPHCONTROL_AccKeyUp(g->draw, keys) : 0;
}

// ---- Control ----

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_Reset(_ZAVOGRAPHDRAW* d) {
    if (!d) return 0;
    std::memset(&d->control, 0, sizeof d->control);
    d->control.idle = 1;
    d->control.panModifier = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_Stop(_ZAVOGRAPHDRAW* d) { return d ? 1 : 0; }

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MousePositionUpdated(_ZAVOGRAPHDRAW* d) {
    if (!d) return 0;
    evaluateHover(d);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseDown(_ZAVOGRAPHDRAW* d, int32_t x, int32_t y, uint32_t buttons) {
    if (!d) return 0;
    ZavoGraphControl& c = d->control;
    if (c.busy || updating(d)) return 0;
    c.busy = 1;
    c.mouseX = x;
    c.mouseY = y;
    evaluateHover(d);
    const int v = zavograph::ViewAt(d, x, y);
    c.pressX = x;
    c.pressY = y;
    c.pressObject = c.hover;
    c.pressArea = d->plot[v];
    c.idle = 0;
    send(d, ZAVOGRAPHCONTROL_MOUSE_DOWN_OVER_OBJECT, &c.pressObject);
    if (buttons & 0x20) {
        if (c.hover == ZAVOGRAPH_OBJ_PLOT)
            c.dragMode = c.panModifier == 1 ? 2 : 1;
        else if (c.hover & 0x100)
            c.dragMode = (c.hover & 0x10) ? 3 : 4;
    }
    c.busy = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseMove(_ZAVOGRAPHDRAW* d, int32_t x, int32_t y, uint32_t) {
    if (!d) return 0;
    ZavoGraphControl& c = d->control;
    if (c.busy || updating(d)) return 0;
    c.busy = 1;
    const ZavoGraphArea& a = d->plot[zavograph::ViewAt(d, x, y)];
    c.mouseX = x;
    c.mouseY = y;
    evaluateHover(d);
    if (!c.idle) {
        const int64_t dx = int64_t{c.pressX} - x, dy = int64_t{c.pressY} - y;
        double x1, x2, y1, y2;
        switch (c.dragMode) {
        case 1:
            ZAVOGRAPH_UpdateSelection(d->graph, dataX(a, int64_t{x} - a.scale.area.x),
                                      dataX(a, int64_t{c.pressX} - a.scale.area.x),
                                      dataY(a, int64_t{y} - a.scale.area.y),
                                      dataY(a, int64_t{c.pressY} - a.scale.area.y));
            break;
        case 2:
            panHorz(d, dx, &x1, &x2);
            panVert(d, dy, &y1, &y2);
            ZAVOGRAPH_Zoom(d->graph, x1, x2, y1, y2);
            break;
        case 3:
            panHorz(d, dx, &x1, &x2);
            ZAVOGRAPH_ZoomHorz(d->graph, x1, x2);
            break;
        case 4:
            panVert(d, dy, &y1, &y2);
            ZAVOGRAPH_ZoomVert(d->graph, y1, y2);
            break;
        default:
            break;
        }
    }
    c.busy = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseUp(_ZAVOGRAPHDRAW* d, int32_t, int32_t, uint32_t) {
    if (!d) return 0;
    ZavoGraphControl& c = d->control;
    if (c.busy || updating(d)) return 0;
    c.busy = 1;
    if (c.dragMode == 1) {
        ZAVOGRAPH_ZoomSelection(d->graph);
        ZAVOGRAPH_ClearSelection(d->graph);
    }
    c.pressX = c.pressY = 0;
    c.idle = 1;
    c.dragMode = 0;
    send(d, ZAVOGRAPHCONTROL_MOUSE_UP_OVER_OBJECT, &c.hover);
    c.busy = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseWheel(_ZAVOGRAPHDRAW* d, int32_t x, int32_t y, int32_t delta, uint32_t) {
    if (!d) return 0;
    ZavoGraphControl& c = d->control;
    if (updating(d)) return 0;
    const int64_t total = int64_t{delta} + c.wheelRemainder;
    c.wheelRemainder = static_cast<int32_t>(total & 3);
    const int64_t steps = total >> 2;
    const double factor = 0.3 * static_cast<double>(steps) / 31.0;
    if (c.hover == ZAVOGRAPH_OBJ_PLOT) {
        const ZavoGraphArea& a = d->plot[zavograph::ViewAt(d, x, y)];
        ZAVOGRAPH_ZoomByFactor(d->graph, dataX(a, int64_t{x} - a.scale.area.x), dataY(a, int64_t{y} - a.scale.area.y),
                               factor);
    } else if ((c.hover & 0x110) == 0x110) {
        ZAVOGRAPH_ZoomHorzByFactor(d->graph, dataX(d->bottom, int64_t{x} - d->bottom.scale.area.x), factor);
    } else if ((c.hover & 0x120) == 0x120) {
        const ZavoGraphArea& a = d->left[zavograph::ViewAt(d, x, y)];
        ZAVOGRAPH_ZoomVertByFactor(d->graph, dataY(a, int64_t{y} - a.scale.area.y), factor);
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseHWheel(_ZAVOGRAPHDRAW* d, int32_t, int32_t, int32_t, uint32_t) {
    if (!d || updating(d)) return 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseDblClick(_ZAVOGRAPHDRAW* d, int32_t, int32_t, uint32_t) {
    if (!d) return 0;
    if (d->control.busy || updating(d)) return 0;
    const int32_t h = d->control.hover;
    if ((h & 0x120) == 0x120)
        ZAVOGRAPH_ResetZoomVert(d->graph);
    else if ((h & 0x110) == 0x110)
        ZAVOGRAPH_ResetZoomHorz(d->graph);
    else if (h == ZAVOGRAPH_OBJ_PLOT)
        ZAVOGRAPH_ResetZoom(d->graph);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_AccKeyDown(_ZAVOGRAPHDRAW* d, uint32_t keys) { return accKey(d, keys, true); }

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_AccKeyUp(_ZAVOGRAPHDRAW* d, uint32_t keys) { return accKey(d, keys, false); }

// ---- State ----

ZAVO_API ReturnStatus ZAVOGRAPHSTATE_Reset(_ZAVOGRAPHSTATE* s) {
    if (!s) return 0;
    std::memset(s, 0, sizeof *s);
    s->redrawNeeded = 1;
    s->numberOfViews = 1;
    s->horzDecimalPlaces = s->vertDecimalPlaces = 2;
    return 1;
}

static bool graphDiffers(double a, double b) { return a != b || std::isnan(a) || std::isnan(b); }

ZAVO_API int ZAVOGRAPHSTATE_EvalChanges(const _ZAVOGRAPHSTATE* o, const _ZAVOGRAPHSTATE* n) {
    if (!o || !n) return 0;
    if (o->dataStamp != n->dataStamp || o->canvasWidth != n->canvasWidth || o->canvasHeight != n->canvasHeight ||
        o->windowBackground != n->windowBackground || graphDiffers(o->viewHorzMin, n->viewHorzMin) ||
        graphDiffers(o->viewHorzMax, n->viewHorzMax) || graphDiffers(o->viewVertMin, n->viewVertMin) ||
        graphDiffers(o->viewVertMax, n->viewVertMax) || o->vertScaleKind != n->vertScaleKind ||
        o->horzScaleKind != n->horzScaleKind || o->flags != n->flags || o->numberOfViews != n->numberOfViews ||
        o->updatingCount != n->updatingCount)
        return -1;
    int mask = 0;
    if (graphDiffers(o->updateProgress, n->updateProgress)) mask |= 0x10;
    if (std::strncmp(o->title, n->title, sizeof o->title) != 0) mask |= 4;
    if (o->cursorVisible != n->cursorVisible ||
        (o->cursorVisible && (o->positionX != n->positionX || o->positionY != n->positionY)))
        mask |= 2;
    if (graphDiffers(o->selHorzBegin, n->selHorzBegin) || graphDiffers(o->selVertBegin, n->selVertBegin) ||
        graphDiffers(o->selHorzEnd, n->selHorzEnd) || graphDiffers(o->selVertEnd, n->selVertEnd))
        mask |= 8;
    return mask;
}

} // extern "C"
