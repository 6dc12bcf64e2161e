// The view of a document: reading it, zooming, scrolling, limits, zoom-back history and lock,
// vertical and spectral ranges, scroll-zoom mode, quick box and scale selections.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/view_internal.h"

using namespace zavo;

namespace {

int64_t vwLimitedBegin(_ZAVOAUDIO* h) { return ZAVOAUDIO_LimitedBegin(h); }
int64_t vwLimitedEnd(_ZAVOAUDIO* h) { return ZAVOAUDIO_LimitedEnd(h); }

double vwRate(_ZAVOAUDIO* h) {
    const int r = ZAVOAUDIO_SampleRate(h);
    return r > 0 ? r : 0.0;
}

bool vwFinite(double a, double b = 0.0) { return std::isfinite(a) && std::isfinite(b); }

// The margin kept between a position and the view's edges.
int64_t vwMargin(_ZAVOAUDIO* h) {
    const int64_t step = HorzScaleStep(h);
    if (step >= 0) return step;
    return TruncI64(static_cast<double>(SatSub(h->state->viewEnd, h->state->viewBegin)) * 0.05);
}

} // namespace

namespace zavo {

void ResetViewOfSignal(_ZAVOAUDIO* h) {
    _ZAVOSTATE* s = h->state;
    s->limitedBegin = s->limitedEnd = -1;
    ZoomFull(h);
    s->verticalMax = 1.0;
    s->verticalMin = -1.0;
    s->spectralMin = 0.0;
    s->spectralMax = vwRate(h) * 0.5;
}

} // namespace zavo

extern "C" {

// ---- Reading the view ---------------------------------------------------------------------------

ZAVO_API int64_t ZAVOAUDIO_ViewBegin(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->viewBegin : -1; }
ZAVO_API int64_t ZAVOAUDIO_ViewEnd(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->viewEnd : -1; }
ZAVO_API int64_t ZAVOAUDIO_ViewLength(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? SatSub(h->state->viewEnd, h->state->viewBegin) : -1;
}
ZAVO_API int64_t ZAVOAUDIO_ViewCenter(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return -1;
    return SatAdd(h->state->viewBegin, SatSub(h->state->viewEnd, h->state->viewBegin) / 2);
}
ZAVO_API bool ZAVOAUDIO_PositionVisible(_ZAVOAUDIO* h, int64_t pos) {
    return ViewAlive(h) && h->state->viewBegin <= pos && pos <= h->state->viewEnd;
}
ZAVO_API int64_t ZAVOAUDIO_GetNextPagePosition(_ZAVOAUDIO* h, int64_t pos) {
    if (!ViewSignal(h) || !DrawOf(h)) return -1;
    return SatAdd(pos, std::max<int64_t>(ZAVOAUDIO_ViewLength(h), 1));
}
ZAVO_API int64_t ZAVOAUDIO_GetPrevPagePosition(_ZAVOAUDIO* h, int64_t pos) {
    if (!ViewSignal(h) || !DrawOf(h)) return -1;
    return SatSub(pos, std::max<int64_t>(ZAVOAUDIO_ViewLength(h), 1));
}
ZAVO_API _audio_interval ZAVOAUDIO_ViewInverval(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return ZAVOINTERVAL_Null();
    return ZAVOINTERVAL_View(SampleTime(h, h->state->viewBegin), SampleTime(h, h->state->viewEnd));
}
ZAVO_API _audio_interval ZAVOAUDIO_FullViewInverval(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return ZAVOINTERVAL_Null();
    return ZAVOINTERVAL_FullView(SampleTime(h, vwLimitedBegin(h)), SampleTime(h, vwLimitedEnd(h)));
}
ZAVO_API _audio_interval ZAVOAUDIO_ZoomBackInterval(_ZAVOAUDIO* h) {
    if (!ViewAlive(h) || h->state->zoomBackTop < 0) return ZAVOINTERVAL_Null();
    const ZavoSpan& e = h->state->zoomBack[h->state->zoomBackTop];
    return ZAVOINTERVAL_ZoomBack(SampleTime(h, e.begin), SampleTime(h, e.end));
}
ZAVO_API double ZAVOAUDIO_VerticalMax(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? std::max(h->state->verticalMax, h->state->verticalMin) : 0.0;
}
ZAVO_API double ZAVOAUDIO_VerticalMin(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? std::min(h->state->verticalMax, h->state->verticalMin) : 0.0;
}
ZAVO_API double ZAVOAUDIO_VerticalSpectralMax(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? std::max(h->state->spectralMax, h->state->spectralMin) : 0.0;
}
ZAVO_API double ZAVOAUDIO_VerticalSpectralMin(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? std::min(h->state->spectralMax, h->state->spectralMin) : 0.0;
}
ZAVO_API bool ZAVOAUDIO_CanZoomIn(_ZAVOAUDIO* h) { return ViewAlive(h) && ZAVOAUDIO_ViewLength(h) > 4; }
ZAVO_API bool ZAVOAUDIO_HasZoomEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection) {
    if (!ViewAlive(h) || ZAVOAUDIO_ViewLength(h) <= 3) return false;
    const _ZAVOSTATE* s = h->state;
    if (selection)
        return s->viewBegin == ZAVOSELECTION_GetBegin(h, selection) && s->viewEnd == ZAVOSELECTION_GetEnd(h, selection);
    return s->viewBegin != vwLimitedBegin(h) || s->viewEnd != vwLimitedEnd(h);
}
ZAVO_API bool ZAVOAUDIO_CanZoomOut(_ZAVOAUDIO* h) { return ZAVOAUDIO_HasZoomEx(h, nullptr); }
ZAVO_API bool ZAVOAUDIO_HasVerticalZoom(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return false;
    return std::fabs(h->state->verticalMax - 1.0) > 1e-5 || std::fabs(h->state->verticalMin + 1.0) > 1e-5;
}
ZAVO_API bool ZAVOAUDIO_HasSpectralZoom(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return false;
    return h->state->spectralMin != 0.0 || h->state->spectralMax != vwRate(h) * 0.5;
}
ZAVO_API bool ZAVOAUDIO_HasZoomLimit(_ZAVOAUDIO* h) {
    return ViewAlive(h) && (vwLimitedBegin(h) != 0 || vwLimitedEnd(h) != Length(h));
}
ZAVO_API bool ZAVOAUDIO_CanResetZoom(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_HasZoomEx(h, nullptr) || ZAVOAUDIO_HasVerticalZoom(h) || ZAVOAUDIO_HasSpectralZoom(h);
}
ZAVO_API bool ZAVOAUDIO_HasZoomBack(_ZAVOAUDIO* h) { return ViewSignal(h) && h->state->zoomBackTop >= 0; }
ZAVO_API bool ZAVOAUDIO_CanZoomBack(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_HasZoomBack(h)) return false;
    const ZavoSpan& e = h->state->zoomBack[h->state->zoomBackTop];
    return e.begin != h->state->viewBegin || e.end != h->state->viewEnd;
}
ZAVO_API bool ZAVOAUDIO_IsZoomLocked(_ZAVOAUDIO* h) { return ViewAlive(h) && h->state->zoomLockLength > 0; }

// ---- Horizontal zoom ------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomEx2(_ZAVOAUDIO* h, int64_t begin, int64_t end, int flags, int notify) {
    if (!ViewSignal(h)) return 0;
    _ZAVOSTATE* s = h->state;
    const int64_t lb = vwLimitedBegin(h), le = vwLimitedEnd(h);
    const int64_t b = std::max<int64_t>(begin, 0);
    int64_t nb, ne;
    if (end >= 0) {
        nb = std::min(b, end);
        ne = std::min(le, std::max(b, end));
    } else {
        nb = b;
        ne = le;
    }
    nb = std::max(nb, lb);
    if (nb == ne) return 0;
    if (nb == s->viewBegin && ne == s->viewEnd) return SatSub(ne, nb) < 4 ? 1 : 0;
    const int64_t length = SatSub(ne, nb);
    if (s->zoomLockLength > 0 && s->zoomLockLength != length && (flags & ZAVOZOOM_RESPECT_LOCK)) return 0;
    double t0 = SampleTime(h, nb), t1 = SampleTime(h, ne);
    if (!Send(h, ZAVOAUDIO_BEFORE_HORZ_ZOOM_CHANGE, &t0, &t1) || nb >= ne) return 0;
    if (!(flags & ZAVOZOOM_NO_ZOOMBACK) &&
        !ZAVOAUDIO_SaveZoomBack(h, s->viewBegin, s->viewEnd, (flags & ZAVOZOOM_FORCE_ZOOMBACK) != 0))
        return 0;
    // The lock follows a zoom that does not respect it; changed only once nothing can refuse.
    if (s->zoomLockLength > 0) s->zoomLockLength = length;
    s->viewBegin = nb;
    s->viewEnd = ne;
    NotifyIf(h, notify);
    t0 = SampleTime(h, nb);
    t1 = SampleTime(h, ne);
    Send(h, ZAVOAUDIO_HORZ_ZOOM_CHANGE, &t0, &t1);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomResetEx(_ZAVOAUDIO* h, int notify) {
    if (!ViewSignal(h)) return 0;
    return ZAVOAUDIO_ZoomEx2(h, vwLimitedBegin(h), vwLimitedEnd(h), ZAVOZOOM_FORCE_ZOOMBACK, notify);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomFullResetEx(_ZAVOAUDIO* h, int flags) {
    if (!ViewSignal(h)) return 0;
    const int quiet = flags & ~1;
    const bool a = ZAVOAUDIO_ZoomResetEx(h, quiet);
    const bool b = ZAVOAUDIO_ZoomVerticalResetEx(h, quiet);
    const bool c = ZAVOAUDIO_ZoomSpectralResetEx(h, quiet);
    NotifyIf(h, flags);
    return a && b && c;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomArea(_ZAVOAUDIO* h, int64_t begin, int64_t end, float v1, float v2) {
    const bool a = ZAVOAUDIO_ZoomEx2(h, begin, end, 0, ZAVOZOOM_NOTIFY);
    const bool b = ZAVOAUDIO_ZoomVerticalEx(h, ZAVOZOOM_NOTIFY, v1, v2);
    return a && b;
}

ZAVO_API bool ZAVOAUDIO_ZoomOffsetView(_ZAVOAUDIO* h, int64_t offset, int64_t* newBegin, int64_t* newEnd) {
    if (!ViewSignal(h)) return false;
    const _ZAVOSTATE* s = h->state;
    const int64_t lb = vwLimitedBegin(h), le = vwLimitedEnd(h);
    if (offset > 0) {
        if (!(s->viewEnd < le)) return false;
        offset = std::min(offset, SatSub(le, s->viewEnd));
    } else if (offset < 0) {
        if (!(lb < s->viewBegin)) return false;
        offset = std::max(offset, SatSub(lb, s->viewBegin));
    }
    if (newBegin) *newBegin = SatAdd(s->viewBegin, offset);
    if (newEnd) *newEnd = SatAdd(s->viewEnd, offset);
    return true;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomOffset(_ZAVOAUDIO* h, int64_t offset) {
    int64_t b, e;
    if (!ZAVOAUDIO_ZoomOffsetView(h, offset, &b, &e)) return 0;
    return ZAVOAUDIO_ZoomEx2(h, b, e, 0, ZAVOZOOM_NOTIFY);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactorEx2(_ZAVOAUDIO* h, int64_t focus, int64_t begin, int64_t end, int flags,
                                                double factor) {
    if (!ViewSignal(h)) return 0;
    if (!std::isfinite(factor) || factor <= -1e300) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ZoomByFactorEx2: factor not finite");
        return 0;
    }
    const double length = static_cast<double>(end) - static_cast<double>(begin);
    if (!(length > 0)) return 0;
    double f = static_cast<double>(focus);
    auto near = [&](int64_t p) { return std::fabs(f - static_cast<double>(p)) / length < 0.01; };
    const int64_t c = h->state->cursors[0].position;
    if (near(c)) {
        f = static_cast<double>(c);
    } else {
        const int64_t r = ZAVOAUDIO_GetNearestVisibleRegionEdgePosition(h, focus);
        if (r > 0 && near(r)) {
            f = static_cast<double>(r);
        } else {
            const int64_t sb = ZAVOAUDIO_GetNearestVisibleSelectionBorderPosition(h, focus);
            if (sb > 0 && near(sb)) f = static_cast<double>(sb);
        }
    }
    double m = (f - static_cast<double>(begin)) / length;
    if (flags & ZAVOZOOM_CENTER_FOCUS) {
        double rate = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.scroll_zoom.center_focus_rate=[0.15]");
        if (!std::isfinite(rate)) rate = 0.15;
        if (m < 0.495)
            m += rate * (0.5 - m);
        else if (m > 0.505)
            m -= rate * (m - 0.5);
    }
    const double nl = factor > 0 ? length / (1.0 + factor) : length * (1.0 - factor);
    const double p = std::trunc(nl * 0.01);
    const double left = std::max(std::trunc(m * nl + 0.5), p);
    const double right = std::max(std::trunc((1.0 - m) * nl + 0.5), p);
    int64_t nb = TruncI64(f - left), ne = TruncI64(f + right);
    if (nb == begin && ne == end) {
        if (factor < 0) {
            nb = SatSub(nb, 1);
            ne = SatAdd(ne, 1);
        } else {
            nb = SatAdd(nb, 1);
            ne = SatSub(ne, 1);
        }
    }
    return ZAVOAUDIO_ZoomEx2(h, nb, ne, flags, ZAVOZOOM_NOTIFY);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactor(_ZAVOAUDIO* h, int64_t focus, double factor) {
    if (!ViewAlive(h)) return 0;
    return ZAVOAUDIO_ZoomByFactorEx2(h, focus, h->state->viewBegin, h->state->viewEnd, 0, factor);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactorEx1(_ZAVOAUDIO* h, int64_t focus, int flags, double factor) {
    if (!ViewAlive(h)) return 0;
    return ZAVOAUDIO_ZoomByFactorEx2(h, focus, h->state->viewBegin, h->state->viewEnd, flags, factor);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactorEx(_ZAVOAUDIO* h, int64_t focus, int64_t begin, int64_t end,
                                               double factor) {
    return ZAVOAUDIO_ZoomByFactorEx2(h, focus, begin, end, 0, factor);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomIn(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_ZoomByFactor(h, ZAVOAUDIO_ZoomFocusPosition(h), 0.2);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomOut(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_ZoomByFactor(h, ZAVOAUDIO_ZoomFocusPosition(h), -0.2);
}

ZAVO_API int64_t ZAVOAUDIO_ZoomFocusPositionEx(_ZAVOAUDIO* h, int64_t fallback, bool useAnchor) {
    if (!ViewAlive(h)) return -1;
    if (ZAVOAUDIO_CursorVisible(h)) return h->state->cursors[0].position;
    if (!ZAVOAUDIO_GetReadAccessEx(h, true)) return fallback;
    int64_t result = fallback;
    if (!h->state->selections.empty()) {
        const _ZAVOSELECTION* active = ZAVOSTATE_GetActiveSelection(h->state);
        switch (ZAVOSTATE_GetActiveSelectionBorder(h->state)) {
        case 1:
            if (active) result = ZAVOSELECTION_GetBegin(h, active);
            break;
        case 2:
            if (active) result = ZAVOSELECTION_GetEnd(h, active);
            break;
        case 0: {
            const _ZAVOSELECTION& first = h->state->selections.front();
            const int64_t b = TimeSample(h, first.begin);
            const int64_t cursor = h->state->cursors[0].position;
            result = useAnchor ? (b == cursor ? TimeSample(h, first.end) : b) : cursor;
            break;
        }
        default: break;
        }
    }
    ZAVOAUDIO_ReleaseReadAccess(h);
    return result;
}
ZAVO_API int64_t ZAVOAUDIO_ZoomFocusPosition(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_ZoomFocusPositionEx(h, ZAVOAUDIO_ViewCenter(h), false);
}

static ReturnStatus vwCenterOn(_ZAVOAUDIO* h, int64_t c) {
    if (!ViewSignal(h)) return 0;
    const int64_t len = ZAVOAUDIO_ViewLength(h), n = Length(h);
    int64_t b = SatSub(c, len / 2), e = SatAdd(c, len / 2);
    if (b < 0) {
        b = 0;
        e = len;
    } else if (e > n) {
        b = SatSub(n, len);
        e = n;
    }
    return ZAVOAUDIO_ZoomEx2(h, b, e, 0, ZAVOZOOM_NOTIFY);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomCursor(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? vwCenterOn(h, h->state->cursors[0].position) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomPlayCursor(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? vwCenterOn(h, h->state->cursors[1].position) : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSelectionEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection) {
    if (!ViewSignal(h)) return 0;
    int64_t b, e;
    if (selection) {
        b = ZAVOSELECTION_GetBegin(h, selection);
        e = ZAVOSELECTION_GetEnd(h, selection);
    } else {
        if (h->state->selections.empty()) return 0;
        b = ZAVOAUDIO_SelectionBegin(h);
        e = ZAVOAUDIO_SelectionEnd(h);
    }
    const int64_t ob = h->state->viewBegin, oe = h->state->viewEnd;
    if (!ZAVOAUDIO_ZoomEx2(h, b, e, ZAVOZOOM_NO_ZOOMBACK, ZAVOZOOM_NOTIFY)) return 0;
    return ZAVOAUDIO_SaveZoomBack(h, ob, oe, true);
}

ZAVO_API int64_t ZAVOAUDIO_BeginViewToKeepPositionCentered(_ZAVOAUDIO* h, int64_t pos, int64_t len) {
    if (!ViewAlive(h)) return -1;
    return std::max<int64_t>(0, SatSub(pos, SatSub(ZAVOAUDIO_ViewLength(h), len) / 2));
}

ZAVO_API int64_t ZAVOAUDIO_BeginViewToKeepPositionVisible(_ZAVOAUDIO* h, int64_t pos, int64_t len) {
    if (!ViewAlive(h)) return -1;
    const _ZAVOSTATE* s = h->state;
    const int64_t margin = vwMargin(h);
    const int64_t left = SatAdd(s->viewBegin, margin);
    const int64_t last = SatAdd(pos, len);
    int64_t offset = 0;
    if (SatSub(s->viewEnd, margin) < last)
        offset = SatSub(SatAdd(last, margin), s->viewEnd);
    else if (pos < left)
        offset = SatSub(pos, left);
    int64_t b;
    return ZAVOAUDIO_ZoomOffsetView(h, offset, &b, nullptr) ? b : s->viewBegin;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ScrollToKeepCursorVisible(_ZAVOAUDIO* h, int64_t pos) {
    if (!ViewAlive(h)) return 0;
    const int64_t margin = vwMargin(h);
    const int64_t left = SatAdd(h->state->viewBegin, margin), right = SatSub(h->state->viewEnd, margin);
    if (pos < left && pos <= right) return ZAVOAUDIO_ZoomOffset(h, SatSub(pos, left));
    if (pos > right) return ZAVOAUDIO_ZoomOffset(h, SatSub(pos, right));
    return 1;
}

// ---- Limits, history, lock ------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetZoomLimitsEx(_ZAVOAUDIO* h, int64_t a, int64_t b, int notify) {
    if (!ViewSignal(h)) return 0;
    const int64_t la = b > 0 ? std::min(a, b) : a, lb = b > 0 ? std::max(a, b) : b;
    double t0 = SampleTime(h, la), t1 = SampleTime(h, lb);
    if (!Send(h, ZAVOAUDIO_BEFORE_HORZ_ZOOM_LIMIT_CHANGE, &t0, &t1)) return 0;
    h->state->limitedBegin = la;
    h->state->limitedEnd = lb;
    const int64_t nb = vwLimitedBegin(h), ne = vwLimitedEnd(h);
    // A view that already shows the new range is a success, not a refusal.
    const bool already = h->state->viewBegin == nb && h->state->viewEnd == ne;
    const bool moved = ZAVOAUDIO_ZoomEx2(h, nb, ne, ZAVOZOOM_NO_ZOOMBACK, 0) != 0;
    NotifyIf(h, notify);
    t0 = SampleTime(h, nb);
    t1 = SampleTime(h, ne);
    Send(h, ZAVOAUDIO_HORZ_ZOOM_LIMIT_CHANGED, &t0, &t1);
    return moved || already;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ResetZoomLimitsEx(_ZAVOAUDIO* h, int notify) {
    return ZAVOAUDIO_SetZoomLimitsEx(h, -1, -1, notify);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetZoomLimitsToView(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    return ZAVOAUDIO_SetZoomLimitsEx(h, h->state->viewBegin, h->state->viewEnd, ZAVOZOOM_NOTIFY);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetZoomLimitsToSelection(_ZAVOAUDIO* h) {
    if (!ViewSignal(h) || h->state->selections.empty()) return 0;
    const int64_t b = ZAVOAUDIO_SelectionBegin(h), e = ZAVOAUDIO_SelectionEnd(h);
    if (SatSub(e, b) <= 0) return 0;
    return ZAVOAUDIO_SetZoomLimitsEx(h, b, e, ZAVOZOOM_NOTIFY);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SaveZoomBack(_ZAVOAUDIO* h, int64_t begin, int64_t end, bool force) {
    if (!ViewAlive(h)) return 0;
    _ZAVOSTATE* s = h->state;
    const int64_t now = NowMs();
    auto& zb = s->zoomBack;
    if (s->zoomBackTop < 0) {
        zb[0] = {begin, end};
        s->zoomBackTop = 0;
    } else if (!force && SatSub(now, s->zoomBackTime) < h->zoombackSaveInterval) {
        // Rapid steps collapse into the view from before the first of them.
    } else if (SatSub(zb[s->zoomBackTop].end, zb[s->zoomBackTop].begin) == SatSub(end, begin)) {
        zb[s->zoomBackTop] = {begin, end}; // a scroll replaces rather than stacks
    } else if (s->zoomBackTop < kZavoZoomBackEntries - 1) {
        zb[++s->zoomBackTop] = {begin, end};
    } else {
        std::move(zb.begin() + 1, zb.end(), zb.begin());
        zb[kZavoZoomBackEntries - 1] = {begin, end};
    }
    s->zoomBackTime = now;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ClearZoomBack(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    _ZAVOSTATE* s = h->state;
    if (s->zoomBackTop >= 0) s->zoomBack[s->zoomBackTop--] = ZavoSpan{};
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomBackEx(_ZAVOAUDIO* h, int notify) {
    if (!ZAVOAUDIO_HasZoomBack(h)) return 0;
    _ZAVOSTATE* s = h->state;
    const ZavoSpan e = s->zoomBack[s->zoomBackTop];
    if (!ZAVOAUDIO_ZoomEx2(h, e.begin, e.end, ZAVOZOOM_NO_ZOOMBACK, notify)) return 0;
    if (s->zoomBackTop >= 0) s->zoomBack[s->zoomBackTop--] = ZavoSpan{};
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomLock(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    h->state->zoomLockLength = ZAVOAUDIO_ViewLength(h);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomUnlock(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    h->state->zoomLockLength = 0;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

// ---- Vertical and spectral ranges ------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalEx(_ZAVOAUDIO* h, int notify, float v1, float v2) {
    if (!ViewSignal(h)) return 0;
    if (!vwFinite(v1, v2)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ZoomVerticalEx: value not finite");
        return 0;
    }
    float top = std::clamp(std::max(v1, v2), -32768.0f, 32768.0f);
    float bottom = std::clamp(std::min(v1, v2), -32768.0f, 32768.0f);
    if (!(bottom < top)) return 0;
    _ZAVOSTATE* s = h->state;
    if (s->verticalMax == top && s->verticalMin == bottom) return 1;
    if (!Send(h, ZAVOAUDIO_BEFORE_VERT_ZOOM_CHANGE, &top, &bottom)) return 0;
    s->verticalMax = top;
    s->verticalMin = bottom;
    NotifyIf(h, notify);
    Send(h, ZAVOAUDIO_VERT_ZOOM_CHANGE, &top, &bottom);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalResetEx(_ZAVOAUDIO* h, int notify) {
    return ZAVOAUDIO_ZoomVerticalEx(h, notify, -1.0f, 1.0f);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalFactor(_ZAVOAUDIO* h, float factor) {
    if (!ViewAlive(h)) return 0;
    return ZAVOAUDIO_ZoomVerticalEx(h, ZAVOZOOM_NOTIFY, static_cast<float>(h->state->verticalMax * factor),
                                    static_cast<float>(h->state->verticalMin * factor));
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalIn(_ZAVOAUDIO* h) { return ZAVOAUDIO_ZoomVerticalFactor(h, 0.9f); }
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalOut(_ZAVOAUDIO* h) { return ZAVOAUDIO_ZoomVerticalFactor(h, 1.1f); }
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalFactorAround(_ZAVOAUDIO* h, float value, float factor) {
    if (!ViewSignal(h) || !vwFinite(value, factor)) return 0;
    const _ZAVOSTATE* s = h->state;
    if (value < ZAVOAUDIO_VerticalMin(h) || value > ZAVOAUDIO_VerticalMax(h) || s->zoomLockLength > 0) return 0;
    return ZAVOAUDIO_ZoomVerticalEx(h, ZAVOZOOM_NOTIFY, static_cast<float>(value + (s->verticalMax - value) * factor),
                                    static_cast<float>(value + (s->verticalMin - value) * factor));
}
ZAVO_API ReturnStatus ZAVOAUDIO_ScrollVertical(_ZAVOAUDIO* h, float delta) {
    if (!ViewAlive(h)) return 0;
    return ZAVOAUDIO_ZoomVerticalEx(h, ZAVOZOOM_NOTIFY, static_cast<float>(h->state->verticalMax + delta),
                                    static_cast<float>(h->state->verticalMin + delta));
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalNormalized(_ZAVOAUDIO* h) {
    if (!ViewSignal(h)) return 0;
    double f = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zoom.normalized_factor=[0.9]");
    if (!(f > 0) || !std::isfinite(f)) f = 0.9;
    const int64_t b = std::max<int64_t>(h->state->viewBegin, 0);
    const int64_t count = SatSub(h->state->viewEnd, b);
    double n = count > 0 ? AUDIOSIGNAL_GetNormalizationFactor(h->signal, b, count) : 1.0;
    if (!(n > 0) || !std::isfinite(n)) n = 1.0;
    const float v = static_cast<float>(1.0 / (f * n));
    return ZAVOAUDIO_ZoomVerticalEx(h, ZAVOZOOM_NOTIFY, -v, v);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralEx(_ZAVOAUDIO* h, int notify, float v1, float v2) {
    if (!ViewSignal(h)) return 0;
    if (!vwFinite(v1, v2)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ZoomSpectralEx: value not finite");
        return 0;
    }
    const float nyquist = static_cast<float>(vwRate(h) * 0.5);
    float low = std::max(std::min(v1, v2), 0.0f);
    float high = std::max(v1, v2);
    if (high >= nyquist) high = nyquist;
    _ZAVOSTATE* s = h->state;
    if (s->spectralMin == low && s->spectralMax == high) return 1;
    if (!(high - low >= 5.0f)) {
        NotifyIf(h, notify, 8);
        return 0;
    }
    if (!Send(h, ZAVOAUDIO_BEFORE_SPECTRAL_ZOOM_CHANGE, &low, &high)) return 0;
    s->spectralMin = low;
    s->spectralMax = high;
    NotifyIf(h, notify);
    Send(h, ZAVOAUDIO_SPECTRAL_ZOOM_CHANGE, &low, &high);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralResetEx(_ZAVOAUDIO* h, int notify) {
    if (!ViewSignal(h)) return 0;
    return ZAVOAUDIO_ZoomSpectralEx(h, notify, 0.0f, static_cast<float>(vwRate(h) * 0.5));
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralFactor(_ZAVOAUDIO* h, float factor) {
    if (!ViewSignal(h)) return 0;
    const double low = h->state->spectralMin, high = h->state->spectralMax;
    const double w = (high - low) * factor;
    if (!(w >= 5.0) || !std::isfinite(w)) return 0;
    double b = 0, e = w;
    if (low != 0.0 && low > w / 2) {
        b = low - w / 2;
        e = low + w / 2;
    }
    return ZAVOAUDIO_ZoomSpectralEx(h, ZAVOZOOM_NOTIFY, static_cast<float>(b), static_cast<float>(e));
}
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralFactorAround(_ZAVOAUDIO* h, float value, float factor) {
    if (!ViewSignal(h) || !vwFinite(value, factor)) return 0;
    const double low = h->state->spectralMin, high = h->state->spectralMax;
    if (value < low || value > high) return 0;
    return ZAVOAUDIO_ZoomSpectralEx(h, ZAVOZOOM_NOTIFY, static_cast<float>(value + (low - value) * factor),
                                    static_cast<float>(value + (high - value) * factor));
}
ZAVO_API ReturnStatus ZAVOAUDIO_ScrollSpectral(_ZAVOAUDIO* h, float delta) {
    if (!ViewSignal(h) || !vwFinite(delta)) return 0;
    const double low = h->state->spectralMin, high = h->state->spectralMax, nyquist = vwRate(h) * 0.5;
    double d = delta;
    if (low + d < 0) d = -low;
    if (high + d > nyquist) d = nyquist - high;
    return ZAVOAUDIO_ZoomSpectralEx(h, ZAVOZOOM_NOTIFY, static_cast<float>(low + d), static_cast<float>(high + d));
}

// ---- Mode, temporary zoom, boxes, scale selections -------------------------------------------------

ZAVO_API int ZAVOAUDIO_ScrollZoomMode(_ZAVOAUDIO*) {
    const char* text = ZKSETTINGS_GetStringEx(nullptr, "libzavo.draw.scroll_zoom.mode=[mouse]");
    const int mode = ZAVOCONFIG_DecodeScrollZoomMode(text ? text : "mouse", 0);
    return mode >= 0 && mode <= 3 ? mode : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetScrollZoomMode(_ZAVOAUDIO*, int mode) {
    if (mode < 0 || mode > 3) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetScrollZoomMode: unknown mode %d", mode);
        return 0;
    }
    return ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.scroll_zoom.mode=%s",
                               ZAVOCONFIG_EncodeScrollZoomMode(static_cast<unsigned>(mode)));
}
ZAVO_API ReturnStatus ZAVOAUDIO_StartTemporaryZoomIn(_ZAVOAUDIO* h) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_StartTemporaryZoomIn);
}
ZAVO_API ReturnStatus ZAVOAUDIO_StopTemporaryZoomIn(_ZAVOAUDIO* h) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_StopTemporaryZoomIn);
}
ZAVO_API ReturnStatus ZAVOAUDIO_StartTemporaryZoomOut(_ZAVOAUDIO*) { return 0; }
ZAVO_API ReturnStatus ZAVOAUDIO_StopTemporaryZoomOut(_ZAVOAUDIO*) { return 0; }

ZAVO_API ReturnStatus ZAVOAUDIO_StartQuickBox(_ZAVOAUDIO* h, int32_t x, int32_t y) {
    if (!ViewAlive(h)) return 0;
    _ZAVOSTATE* s = h->state;
    s->quickBox = ZavoRect{x, y, 0, 0};
    s->quickCurrentX = x;
    s->quickCurrentY = y;
    Send(h, ZAVOAUDIO_QUICKSELECTION_START, &x, &y);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UpdateQuickBox(_ZAVOAUDIO* h, int32_t x, int32_t y) {
    if (!ViewAlive(h)) return 0;
    _ZAVOSTATE* s = h->state;
    s->quickCurrentX = x;
    s->quickCurrentY = y;
    s->quickBox.width = TruncI32(static_cast<double>(x) - s->quickBox.x + 1);
    s->quickBox.height = TruncI32(static_cast<double>(y) - s->quickBox.y + 1);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ClearQuickBox(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    h->state->quickBox = ZavoRect{};
    h->state->quickCurrentX = h->state->quickCurrentY = 0;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    Send(h, ZAVOAUDIO_QUICKSELECTION_FINISH);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_GetQuickBox(_ZAVOAUDIO* h, int32_t* v) {
    if (!ViewAlive(h) || !v) return 0;
    const _ZAVOSTATE* s = h->state;
    const int32_t values[6] = {s->quickBox.x, s->quickBox.y, s->quickBox.width, s->quickBox.height, s->quickCurrentX,
                               s->quickCurrentY};
    std::memcpy(v, values, sizeof values);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_StartVerticalScaleSelection(_ZAVOAUDIO* h, double value) {
    if (!ViewAlive(h)) return 0;
    h->state->vScaleSelBegin = h->state->vScaleSelEnd = value;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_EndVerticalScaleSelection(_ZAVOAUDIO* h, double value) {
    if (!ViewAlive(h)) return 0;
    h->state->vScaleSelEnd = value;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API double ZAVOAUDIO_VertScaleBeginSelection(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->vScaleSelBegin : 0; }
ZAVO_API double ZAVOAUDIO_VertScaleEndSelection(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->vScaleSelEnd : 0; }
ZAVO_API ReturnStatus ZAVOAUDIO_StartSpecScaleSelection(_ZAVOAUDIO* h, double value) {
    if (!ViewAlive(h)) return 0;
    h->state->sScaleSelBegin = h->state->sScaleSelEnd = value;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_EndSpecScaleSelection(_ZAVOAUDIO* h, double value) {
    if (!ViewAlive(h)) return 0;
    h->state->sScaleSelEnd = value;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API double ZAVOAUDIO_SpecScaleBeginSelection(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->sScaleSelBegin : 0; }
ZAVO_API double ZAVOAUDIO_SpecScaleEndSelection(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->sScaleSelEnd : 0; }

} // extern "C"
