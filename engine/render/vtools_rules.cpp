// How the tool record changes: setters, the rule that keeps a tool inside its document, kind
// conversion and the initialisers. Non-finite requests are refused and leave the record as it was.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/vtools_internal.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_vtools.h"

using zavo::vtools::AbsD;
using zavo::vtools::Max0;
using zavo::vtools::PastedActive;
using zavo::vtools::Trimmed;
using zavo::vtools::VT;

namespace zavo::vtools {
namespace {

constexpr double kEps = 1e-8;

bool Finite(double v) { return std::isfinite(v); }

bool FiniteRecord(const VT& r) {
    const double v[] = {r.position,         r.duration,         r.gainFactor,       r.fadeOutShare,
                        r.fadeInShare,      r.pastedDuration,   r.pasteOffset,      r.pastedGainFactor,
                        r.pastedFadeInShare, r.pastedFadeOutShare, r.pastedStartTrim, r.pastedEndTrim,
                        r.rampStartGain,    r.rampEndGain,      r.previewPreRoll,   r.previewPostRoll};
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// The document's length for a placement (0 for a document without audio); negative: no document.
double Length(_ZAVOAUDIO* h) {
    const double t = DocumentDuration(h);
    return t < 0.0 ? -1.0 : t;
}

// Extent [a, b] a tool of kind k with (P, D) covers.
void Extent(uint32_t k, double P, double D, double* a, double* b) {
    switch (k) {
    case 1: {
        const double J = P - D / 2, h = std::fabs(D);
        *a = J - h, *b = J + h;
        return;
    }
    case 2: *a = P - D / 2, *b = P + D / 2; return;
    case 4: *a = P + D, *b = P; return;
    default: *a = P, *b = P + D; return;
    }
}

// Last resort when the rule's formulas leave a tool partly outside [0, T] (a tool longer than the
// document, an anchor past its end): the anchor is pulled inside and the length cut to fit.
void Contain(uint32_t k, double T, double* P, double* D) {
    double a = 0, b = 0;
    Extent(k, *P, *D, &a, &b);
    const double tol = 1e-9 * std::max(1.0, T);
    if (a >= -tol && b <= T + tol && a <= b + tol) return;
    switch (k) {
    case 1: {
        const double J = std::clamp(*P - *D / 2, 0.0, T);
        const double h = std::min({std::fabs(*D), J, T - J});
        *D = -h;
        *P = J - h / 2;
        return;
    }
    case 2: {
        const double c = std::clamp(*P, 0.0, T);
        const double h = std::min({Max0(*D) / 2, c, T - c});
        *P = c;
        *D = 2 * h;
        return;
    }
    case 4: {
        *P = std::clamp(*P, 0.0, T);
        *D = std::clamp(*D, -*P, 0.0);
        return;
    }
    default: {
        *P = std::clamp(*P, 0.0, T);
        *D = std::clamp(*D, 0.0, T - *P);
        return;
    }
    }
}

// The placement rule: stores the kind, position and duration that keep the tool inside [0, T].
int Place(_ZAVOAUDIO* h, VT* vt, double P, double D) {
    if (!vt || vt->kind == 0) return 0;
    if (!Finite(P) || !Finite(D)) return 0;
    if (vt->kind > 8) {
        vt->position = P, vt->duration = D;
        return 1;
    }
    const double T = Length(h);
    if (T < 0.0) return 0;
    uint32_t k = vt->kind;
    const double P0 = vt->position, D0 = vt->duration;
    if (k >= 5) D = Max0(D);
    // A change of sign turns a crossfade into a fade-out-fade-in and back, a fade in into a fade
    // out and back. A fresh record (length 0) converts on the new sign alone.
    if (k == 1 && D > kEps && D0 <= kEps) {
        k = 2;
        P = P - D / 2;
        D = 2 * D;
    } else if (k == 2 && D < -kEps && D0 >= -kEps) {
        k = 1;
        P = (D0 > kEps ? P0 : P) + D / 2;
    } else if (k == 3 && D < -kEps && D0 >= -kEps) {
        k = 4;
    } else if (k == 4 && D > kEps && D0 <= kEps) {
        k = 3;
    }
    double pasteOffset = vt->pasteOffset;
    if (k == 1) {
        const bool move = D == D0;
        const double J = P - D / 2;
        if (J <= T + D) {
            if (J + D < 0) {
                if (move) P = -D / 2;
                else D = -J, P = J / 2;
            }
        } else {
            if (move) P = 1.5 * D + T;
            else D = J - T, P = (J - T) / 2 + J;
        }
    } else if (k == 2) {
        const double half = D / 2;
        if (P == P0) {
            if (P + half > T) D = 2 * (T - P);
            if (P - D / 2 < 0) D = 2 * P;
        } else {
            if (P + half > T) P = T - half;
            if (P - half < 0) P = half;
        }
    } else if (k == 3 || k == 7 || k == 8) {
        if (P == P0) {
            if (P + D > T) D = T - P;
        } else {
            P = P + D <= T ? Max0(P) : T - D;
        }
    } else if (k == 4) {
        if (P == P0) {
            if (P + D < 0) D = -P0;
        } else {
            if (P > T) P = T;
            else if (P + D < 0) P = -D;
        }
    }
    if (k == 6 && D != D0) {
        const double s = vt->pastedStartTrim;
        const double pd = Trimmed(vt);
        if (D < pd) {
            pasteOffset = -s;
            if (P != P0) P = P - (pd - D);
            D = pd;
        } else if (P == P0) {
            const double w = ZAVOVISUALTOOLS_GetEndPastePosition(vt) - ZAVOVISUALTOOLS_GetLeftBoundary(vt);
            if (D < w) pasteOffset -= w - D;
        } else {
            const double w = ZAVOVISUALTOOLS_GetRightBoundary(vt) - ZAVOVISUALTOOLS_GetStartPastePosition(vt);
            if (D < w) pasteOffset -= w - D;
            else pasteOffset += P0 - P;
        }
        pasteOffset = std::max(pasteOffset, -s);
    }
    if (k == 5 || k == 6) {
        P = Max0(P);
        if (P + D > T) {
            P -= P + D - T;
            if (P < 0) P = 0, D = T;
        }
    }
    Contain(k, T, &P, &D);
    if (!Finite(P) || !Finite(D) || !Finite(pasteOffset)) return 0;
    vt->kind = k;
    vt->position = P;
    vt->duration = D;
    vt->pasteOffset = pasteOffset;
    return 1;
}

// The share rule: a fade length becomes a share of base; synchronised fades share one value.
void Share(double f, double base, bool sync, double* asked, double* other, double* single) {
    const double r = base > 0.0 ? Max0(f) / base : 0.0;
    if (sync) {
        *single = std::min(r, 0.5);
        return;
    }
    *asked = std::min(r, 1.0);
    *other = r > 1.0 ? 0.0 : std::min(*other, 1.0 - r);
}

// Fills an empty curve slot from another.
void Fill(_ZKCURVE* slot, const _ZKCURVE& from) {
    if (ZAVOCURVES_GetType(slot) == 0) *slot = from;
}

// Runs a change on a copy and keeps it only when it succeeded with finite fields.
template <typename F>
int Guarded(VT* vt, F f) {
    VT r = *vt;
    const int ok = f(&r);
    if (!ok || !FiniteRecord(r)) return 0;
    *vt = r;
    return ok;
}

void Defaults(VT* vt) {
    vt->action = 0;
    vt->gainFactor = 0.5;
    vt->fadeOutShare = 0.15;
    vt->fadeInShare = 0.15;
    vt->syncCurves = 0;
    vt->rampStartGain = 0.0;
    vt->rampEndGain = 1.0;
    vt->previewPreRoll = 0.0;
    vt->previewPostRoll = 0.0;
    ZAVOCURVES_Get(&vt->fadeOutCurve, 0);
    ZAVOCURVES_Get(&vt->fadeInCurve, 0);
    ZAVOCURVES_Get(&vt->pairedFadeInCurve, 0);
}

// Opens a tool of kind k at (x, d) after fill wrote its fields; all on a copy.
template <typename F>
int Open(_ZAVOAUDIO* h, VT* vt, uint32_t k, double x, double d, F fill) {
    if (!h || !vt || !Finite(x) || !Finite(d) || Length(h) < 0.0) return 0;
    return Guarded(vt, [&](VT* r) {
        r->kind = k;
        fill(r);
        return Place(h, r, x, d);
    });
}

bool FinitePair(double a, double b) { return Finite(a) && Finite(b); }

} // namespace
} // namespace zavo::vtools

using zavo::vtools::Guarded;
using zavo::vtools::Place;

extern "C" {

// ---- Simple setters ----

ZAVO_API int ZAVOVISUALTOOLS_SetAction(_ZAVOAUDIO* h, VT* vt, int action) {
    if (!h || !vt) return 0;
    vt->action = static_cast<uint32_t>(action);
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetActiveControl(_ZAVOAUDIO* h, VT* vt, int control) {
    if (!h || !vt) return 0;
    vt->activeControl = static_cast<uint32_t>(control);
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetGainFactor(_ZAVOAUDIO*, VT* vt, double g) {
    if (!vt || !std::isfinite(g)) return 0;
    vt->gainFactor = Max0(g);
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedGainFactor(_ZAVOAUDIO*, VT* vt, double g) {
    if (!vt || !std::isfinite(g)) return 0;
    vt->pastedGainFactor = Max0(g);
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetLevelRampStartGain(_ZAVOAUDIO* h, VT* vt, double g) {
    if (!h || !vt || !std::isfinite(g)) return 0;
    vt->rampStartGain = g;
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetLevelRampEndGain(_ZAVOAUDIO* h, VT* vt, double g) {
    if (!h || !vt || !std::isfinite(g)) return 0;
    vt->rampEndGain = g;
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetFadeOutCurveType(_ZAVOAUDIO* h, VT* vt, int type) {
    if (!h || !vt) return 0;
    ZAVOCURVES_Get(&vt->fadeOutCurve, type);
    ZAVOCURVES_Get(&vt->pairedFadeInCurve, ZAVOCURVES_GetEqualGainCurveType(ZAVOCURVES_GetType(&vt->fadeOutCurve)));
    return 1;
}
#define ZAVO_VT_CURVE_SETTER(name, field)                                                                            \
    ZAVO_API int name(_ZAVOAUDIO* h, VT* vt, int type) {                                                             \
        if (!h || !vt) return 0;                                                                                     \
        ZAVOCURVES_Get(&vt->field, type);                                                                            \
        return 1;                                                                                                    \
    }
ZAVO_VT_CURVE_SETTER(ZAVOVISUALTOOLS_SetFadeInCurveType, fadeInCurve)
ZAVO_VT_CURVE_SETTER(ZAVOVISUALTOOLS_SetPastedFadeInCurveType, pastedFadeInCurve)
ZAVO_VT_CURVE_SETTER(ZAVOVISUALTOOLS_SetPastedFadeOutCurveType, pastedFadeOutCurve)
ZAVO_VT_CURVE_SETTER(ZAVOVISUALTOOLS_SetLevelRampCurveType, rampCurve)
#undef ZAVO_VT_CURVE_SETTER

ZAVO_API int ZAVOVISUALTOOLS_SetUseSynchronizedFadeCurves(_ZAVOAUDIO* h, VT* vt, bool on) {
    if (!h || !vt) return 0;
    switch (vt->kind) {
    case 1:
    case 2: vt->syncCurves = on; break;
    case 5:
    case 6:
        if (vt->kind == 6 && PastedActive(vt)) {
            vt->pastedSyncCurves = on;
            if (on) vt->pastedFadeInShare = std::min(vt->pastedFadeInShare, 0.5);
        } else {
            vt->syncCurves = on;
            if (on) vt->fadeOutShare = std::min(vt->fadeOutShare, 0.5);
        }
        break;
    default: break;
    }
    return 1;
}

// ---- Layer sets ----

namespace {
int vtSetLayerSet(_ZAVOAUDIO* h, VT* vt, int layers, int shift) {
    if (!h || !vt) return 0;
    const uint32_t m = static_cast<uint32_t>(layers) & 3u, set = (vt->layers >> shift) & 3u;
    if (set == m) return 0;
    if (m) vt->layers |= m << shift;
    else vt->layers &= ~(3u << shift);
    return 1;
}
} // namespace

ZAVO_API int ZAVOVISUALTOOLS_SetHighlightToLayer(_ZAVOAUDIO* h, VT* vt, int layers) {
    return vtSetLayerSet(h, vt, layers, 4);
}
ZAVO_API int ZAVOVISUALTOOLS_SetFocusToLayer(_ZAVOAUDIO* h, VT* vt, int layers) { return vtSetLayerSet(h, vt, layers, 6); }
ZAVO_API int ZAVOVISUALTOOLS_SetLayerSelected(_ZAVOAUDIO* h, VT* vt, int layers) {
    return vtSetLayerSet(h, vt, layers, 2);
}
ZAVO_API int ZAVOVISUALTOOLS_RemoveLayersHighlight(_ZAVOAUDIO* h, VT* vt) {
    if (!h || !vt || !(vt->layers & 0x30u)) return 0;
    vt->layers &= ~0x30u;
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetLayerActive(_ZAVOAUDIO* h, VT* vt, int layers) {
    if (!h || !vt) return 0;
    const uint32_t m = static_cast<uint32_t>(layers) & 3u;
    if (m == 0) {
        vt->layers &= ~3u;
        return 1;
    }
    if (m == 2 && (vt->layers & 3u) != 2u) {
        vt->layers |= 2u;
        return 1;
    }
    return 0;
}

// ---- Geometry ----

ZAVO_API int ZAVOVISUALTOOLS_SetLeftBoundary(_ZAVOAUDIO* h, VT* vt, double x) {
    if (!h || !vt || !std::isfinite(x) || vt->kind == 0 || vt->kind > 8) return 0;
    const double P = vt->position, D = vt->duration, left = ZAVOVISUALTOOLS_GetLeftBoundary(vt);
    const double x1 = Max0(x), c = x1 - left;
    switch (vt->kind) {
    case 1: return Place(h, vt, P + c / 2, D + c);
    case 2: return Place(h, vt, P, 2 * (P - x1));
    case 3: return Place(h, vt, x1, D - c);
    case 4: return Place(h, vt, P, D + c);
    default: {
        const double a = std::min(ZAVOVISUALTOOLS_GetRightBoundary(vt), x1);
        return Place(h, vt, a, D - (a - left));
    }
    }
}
ZAVO_API int ZAVOVISUALTOOLS_SetRightBoundary(_ZAVOAUDIO* h, VT* vt, double x) {
    if (!h || !vt || !std::isfinite(x) || vt->kind == 0 || vt->kind > 8) return 0;
    const double T = zavo::vtools::DocumentDuration(h);
    if (T < 0.0) return 0;
    x = std::min(x, T);
    const double P = vt->position, D = vt->duration, right = ZAVOVISUALTOOLS_GetRightBoundary(vt);
    const double c = x - right;
    switch (vt->kind) {
    case 1: {
        const double c1 = right - x;
        return Place(h, vt, P + c1 / 2, D + c1);
    }
    case 2: return Place(h, vt, P, 2 * (x - P));
    case 4: return Place(h, vt, x, D - c);
    default: return Place(h, vt, P, D + c);
    }
}
ZAVO_API int ZAVOVISUALTOOLS_SetDuration(_ZAVOAUDIO* h, VT* vt, double d) {
    if (!h || !vt || !std::isfinite(d) || vt->kind == 0) return 0;
    return Place(h, vt, vt->position, d);
}
ZAVO_API int ZAVOVISUALTOOLS_SetCenter(_ZAVOAUDIO* h, VT* vt, double x) {
    if (!h || !vt || !std::isfinite(x) || vt->kind == 0 || vt->kind > 8) return 0;
    if (vt->kind <= 4) return Place(h, vt, x, vt->duration);
    return Place(h, vt, x - vt->duration / 2, Max0(vt->duration));
}
ZAVO_API int ZAVOVISUALTOOLS_OffsetPosition(_ZAVOAUDIO* h, VT* vt, double dx) {
    if (!h || !vt || !std::isfinite(dx) || vt->kind == 0 || vt->kind > 8) return 0;
    if ((vt->layers & 3u) == 2u)
        return ZAVOVISUALTOOLS_SetStartPastePosition(h, vt, ZAVOVISUALTOOLS_GetStartPastePosition(vt) + dx);
    return Place(h, vt, vt->position + dx, vt->duration);
}
ZAVO_API int ZAVOVISUALTOOLS_SetFadeOutDuration(_ZAVOAUDIO* h, VT* vt, double f) {
    if (!h || !vt || !std::isfinite(f)) return 0;
    switch (vt->kind) {
    case 1:
    case 4: return ZAVOVISUALTOOLS_SetDuration(h, vt, -f);
    case 2: return ZAVOVISUALTOOLS_SetDuration(h, vt, 2 * f);
    case 5:
    case 6:
        zavo::vtools::Share(f, vt->duration, vt->syncCurves, &vt->fadeOutShare, &vt->fadeInShare,
                            &vt->fadeOutShare);
        return 1;
    case 0:
    case 3:
    case 7:
    case 8: return 0;
    default: return 1;
    }
}
ZAVO_API int ZAVOVISUALTOOLS_SetFadeInDuration(_ZAVOAUDIO* h, VT* vt, double f) {
    if (!h || !vt || !std::isfinite(f)) return 0;
    switch (vt->kind) {
    case 1: return ZAVOVISUALTOOLS_SetDuration(h, vt, -f);
    case 2: return ZAVOVISUALTOOLS_SetDuration(h, vt, 2 * f);
    case 3:
    case 7: return ZAVOVISUALTOOLS_SetDuration(h, vt, f);
    case 5:
    case 6:
        zavo::vtools::Share(f, vt->duration, vt->syncCurves, &vt->fadeInShare, &vt->fadeOutShare,
                            &vt->fadeOutShare);
        return 1;
    case 0:
    case 4:
    case 8: return 0;
    default: return 1;
    }
}
ZAVO_API int ZAVOVISUALTOOLS_SetFadeOutEndPosition(_ZAVOAUDIO* h, VT* vt, double x) {
    if (!h || !vt || !std::isfinite(x)) return 0;
    switch (vt->kind) {
    case 1:
    case 4: return ZAVOVISUALTOOLS_SetLeftBoundary(h, vt, x);
    case 5:
    case 6: return ZAVOVISUALTOOLS_SetFadeOutDuration(h, vt, x - vt->position);
    case 0:
    case 2:
    case 3:
    case 7:
    case 8: return 0;
    default: return 1;
    }
}
ZAVO_API int ZAVOVISUALTOOLS_SetFadeInStartPosition(_ZAVOAUDIO* h, VT* vt, double x) {
    if (!h || !vt || !std::isfinite(x)) return 0;
    switch (vt->kind) {
    case 1: return ZAVOVISUALTOOLS_SetRightBoundary(h, vt, x);
    case 3: return ZAVOVISUALTOOLS_SetLeftBoundary(h, vt, x);
    case 5:
    case 6: return ZAVOVISUALTOOLS_SetFadeInDuration(h, vt, vt->position + vt->duration - x);
    case 0:
    case 2:
    case 4:
    case 7:
    case 8: return 0;
    default: return 1;
    }
}

// ---- The pasted layer ----

// Kind 6 runs the change; above 8 the request is accepted without effect; else refused.
#define ZAVO_VT_PASTED_GUARD(h, vt, x)                                                                               \
    if (!(h) || !(vt) || !std::isfinite(x)) return 0;                                                                \
    if ((vt)->kind != 6) return (vt)->kind > 8 ? 1 : 0;

ZAVO_API int ZAVOVISUALTOOLS_SetStartPastePosition(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    const double T = zavo::vtools::DocumentDuration(h);
    if (T < 0.0) return 0;
    return Guarded(vt, [&](VT* r) {
        const double left = ZAVOVISUALTOOLS_GetLeftBoundary(r), right = ZAVOVISUALTOOLS_GetRightBoundary(r);
        const double lo = Max0(left - r->pastedStartTrim), hi = std::min(right + r->pastedEndTrim, T);
        r->pasteOffset = std::min(std::max(lo, x) - left, hi - left - r->pastedDuration);
        return 1;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_SetEndPastePosition(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    const double T = zavo::vtools::DocumentDuration(h);
    if (T < 0.0) return 0;
    return Guarded(vt, [&](VT* r) {
        const double left = ZAVOVISUALTOOLS_GetLeftBoundary(r), right = ZAVOVISUALTOOLS_GetRightBoundary(r);
        const double hi = std::min(right + r->pastedEndTrim, T);
        r->pasteOffset = std::max(std::min(hi, x) - left - r->pastedDuration, -r->pastedStartTrim);
        return 1;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedStartPosition(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    return Guarded(vt, [&](VT* r) {
        const double start = ZAVOVISUALTOOLS_GetPastedSignalStartPosition(r);
        r->pastedStartTrim = std::min(std::max(start, x) - start, r->pastedDuration - r->pastedEndTrim);
        const double at = ZAVOVISUALTOOLS_GetStartPastePosition(r);
        if (at < ZAVOVISUALTOOLS_GetLeftBoundary(r)) ZAVOVISUALTOOLS_SetLeftBoundary(h, r, at);
        return 1;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedEndPosition(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    return Guarded(vt, [&](VT* r) {
        const double end = ZAVOVISUALTOOLS_GetPastedSignalEndPosition(r);
        r->pastedEndTrim = std::min(end - std::min(end, x), r->pastedDuration - r->pastedStartTrim);
        const double at = ZAVOVISUALTOOLS_GetEndPastePosition(r);
        if (at > ZAVOVISUALTOOLS_GetRightBoundary(r)) ZAVOVISUALTOOLS_SetRightBoundary(h, r, at);
        return 1;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedStartOffset(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    vt->pastedStartTrim = x;
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedEndOffset(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    vt->pastedEndTrim = x;
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedFadeInDuration(_ZAVOAUDIO* h, VT* vt, double f) {
    ZAVO_VT_PASTED_GUARD(h, vt, f)
    zavo::vtools::Share(f, Trimmed(vt), vt->pastedSyncCurves, &vt->pastedFadeInShare, &vt->pastedFadeOutShare,
                        &vt->pastedFadeInShare);
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetPastedFadeOutDuration(_ZAVOAUDIO* h, VT* vt, double f) {
    ZAVO_VT_PASTED_GUARD(h, vt, f)
    zavo::vtools::Share(f, Trimmed(vt), vt->pastedSyncCurves, &vt->pastedFadeOutShare, &vt->pastedFadeInShare,
                        &vt->pastedFadeInShare);
    return 1;
}
ZAVO_API int ZAVOVISUALTOOLS_SetEndPasteFadeInPosition(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    return ZAVOVISUALTOOLS_SetPastedFadeInDuration(h, vt, x - ZAVOVISUALTOOLS_GetStartPastePosition(vt));
}
ZAVO_API int ZAVOVISUALTOOLS_SetStartPasteFadeOutPosition(_ZAVOAUDIO* h, VT* vt, double x) {
    ZAVO_VT_PASTED_GUARD(h, vt, x)
    return ZAVOVISUALTOOLS_SetPastedFadeOutDuration(h, vt, ZAVOVISUALTOOLS_GetEndPastePosition(vt) - x);
}

#undef ZAVO_VT_PASTED_GUARD

// ---- Kind conversion ----

ZAVO_API int ZAVOVISUALTOOLS_SetVisualToolsKind(_ZAVOAUDIO* h, VT* vt, int kind) {
    if (!h || !vt) return 0;
    if (kind >= 0 && static_cast<uint32_t>(kind) == vt->kind) return 1;
    auto converts = [](int k) { return k == 1 || k == 2 || k == 3 || k == 4 || k == 5 || k == 7; };
    const int from = static_cast<int>(vt->kind);
    if (vt->kind > 8 || !converts(from) || !converts(kind)) return 0;
    const double T = zavo::vtools::DocumentDuration(h);
    if (T < 0.0) return 0;
    return Guarded(vt, [&](VT* r) {
        const double P = r->position, D = r->duration;
        double nP = P, nD = D;
        using zavo::vtools::Fill;
        switch (from) {
        case 1:
            if (kind == 2) nP = P - D / 2, nD = -D;
            else if (kind == 4) nP = P - D;
            else nD = -D;
            if (kind == 7) Fill(&r->rampCurve, r->fadeInCurve);
            break;
        case 2:
            if (kind == 1) {
                if (T - (P + D / 2) < D) return 0;
                nP = P - D / 2, nD = -D;
            } else if (kind == 4) {
                nP = P + D / 2, nD = -D;
            } else {
                nP = P - D / 2;
            }
            if (kind == 7) Fill(&r->rampCurve, r->fadeInCurve);
            break;
        case 3:
        case 5:
        case 7:
            if (kind == 1) {
                if (T - (P + D) < D) nP = T - 2 * D;
                nD = -D;
            } else if (kind == 2) {
                nP = P + D / 2;
            } else if (kind == 4) {
                nP = P + D, nD = -D;
            }
            if (from == 3) {
                if (kind == 7) Fill(&r->rampCurve, r->fadeInCurve);
                else Fill(&r->fadeOutCurve, r->fadeInCurve);
            } else if (from == 5) {
                if (kind == 7) Fill(&r->rampCurve, r->fadeInCurve);
            } else {
                if (kind != 4) Fill(&r->fadeInCurve, r->rampCurve);
                if (kind != 3) Fill(&r->fadeOutCurve, r->rampCurve);
            }
            break;
        case 4:
            if (kind == 1) {
                if (T - P < -D) nP = T + D;
                nP = nP + D;
            } else if (kind == 2) {
                nP = P + D / 2, nD = -D;
            } else {
                nP = P + D, nD = -D;
            }
            if (kind == 7) Fill(&r->rampCurve, r->fadeOutCurve);
            else Fill(&r->fadeInCurve, r->fadeOutCurve);
            break;
        default: return 0;
        }
        r->kind = static_cast<uint32_t>(kind);
        r->position = nP;
        r->duration = nD;
        return 1;
    });
}

// ---- Initialisers ----

ZAVO_API int ZAVOVISUALTOOLS_InitializeCrossfadeParameters(_ZAVOAUDIO* h, VT* vt, int fadeOut, int fadeIn, bool sync,
                                                           double x, double d) {
    if (!zavo::vtools::FinitePair(x, d)) return 0;
    return zavo::vtools::Open(h, vt, 1, x + d / 2, d, [&](VT* r) {
        zavo::vtools::Defaults(r);
        ZAVOCURVES_Get(&r->fadeOutCurve, fadeOut);
        ZAVOCURVES_Get(&r->fadeInCurve, fadeIn);
        ZAVOCURVES_Get(&r->pairedFadeInCurve, ZAVOCURVES_GetEqualGainCurveType(ZAVOCURVES_GetType(&r->fadeOutCurve)));
        r->syncCurves = sync;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(_ZAVOAUDIO* h, VT* vt, int fadeOut, int fadeIn,
                                                               bool sync, double x, double d) {
    return zavo::vtools::Open(h, vt, 2, x, d, [&](VT* r) {
        zavo::vtools::Defaults(r);
        ZAVOCURVES_Get(&r->fadeOutCurve, fadeOut);
        ZAVOCURVES_Get(&r->fadeInCurve, fadeIn);
        ZAVOCURVES_Get(&r->pairedFadeInCurve, ZAVOCURVES_GetEqualGainCurveType(ZAVOCURVES_GetType(&r->fadeOutCurve)));
        r->syncCurves = sync;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeFadeInParameters(_ZAVOAUDIO* h, VT* vt, int curve, double x, double d) {
    return zavo::vtools::Open(h, vt, 3, x, d, [&](VT* r) {
        zavo::vtools::Defaults(r);
        ZAVOCURVES_Get(&r->fadeInCurve, curve);
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeFadeOutParameters(_ZAVOAUDIO* h, VT* vt, int curve, double x, double d) {
    return zavo::vtools::Open(h, vt, 4, x, d, [&](VT* r) {
        zavo::vtools::Defaults(r);
        ZAVOCURVES_Get(&r->fadeOutCurve, curve);
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(_ZAVOAUDIO* h, VT* vt, int fadeOut, int fadeIn,
                                                              bool sync, double x, double d, double gain,
                                                              double fadeOutLength, double fadeInLength) {
    if (!std::isfinite(gain) || !zavo::vtools::FinitePair(fadeOutLength, fadeInLength)) return 0;
    return zavo::vtools::Open(h, vt, 5, x, d, [&](VT* r) {
        zavo::vtools::Defaults(r);
        ZAVOCURVES_Get(&r->fadeOutCurve, fadeOut);
        ZAVOCURVES_Get(&r->fadeInCurve, fadeIn);
        r->syncCurves = sync;
        r->gainFactor = Max0(gain);
        // A tool of no length has no fades; shares stay within 0..1.
        r->fadeOutShare = d > 0.0 ? std::clamp(fadeOutLength / d, 0.0, 1.0) : 0.0;
        r->fadeInShare = d > 0.0 ? std::clamp(fadeInLength / d, 0.0, 1.0) : 0.0;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeLevelRampParameters(_ZAVOAUDIO* h, VT* vt, int curve, double x, double d,
                                                           double startGain, double endGain) {
    if (!zavo::vtools::FinitePair(startGain, endGain)) return 0;
    return zavo::vtools::Open(h, vt, 7, x, d, [&](VT* r) {
        zavo::vtools::Defaults(r);
        ZAVOCURVES_Get(&r->rampCurve, curve);
        r->rampStartGain = startGain;
        r->rampEndGain = endGain;
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeVisualCutParameters(_ZAVOAUDIO* h, VT* vt, int action, double x, double d,
                                                           double preRoll, double postRoll) {
    if (!zavo::vtools::FinitePair(preRoll, postRoll)) return 0;
    return zavo::vtools::Open(h, vt, 8, x, d, [&](VT* r) {
        r->action = static_cast<uint32_t>(action);
        ZAVOCURVES_Get(&r->fadeOutCurve, 0);
        ZAVOCURVES_Get(&r->fadeInCurve, 0);
        ZAVOCURVES_Get(&r->pairedFadeInCurve, 0);
        r->gainFactor = 1.0;
        r->fadeOutShare = r->fadeInShare = 0.0;
        r->rampStartGain = r->rampEndGain = 1.0;
        r->previewPreRoll = Max0(preRoll);
        r->previewPostRoll = Max0(postRoll);
    });
}
ZAVO_API int ZAVOVISUALTOOLS_InitializeVisualPasteParameters(_ZAVOAUDIO* h, VT* vt, int fadeIn, int fadeOut,
                                                             bool sync, double offset, double duration, double gain,
                                                             double fadeInLength, double fadeOutLength) {
    if (!h || !vt) return 0;
    const double v[] = {offset, duration, gain, fadeInLength, fadeOutLength};
    for (double x : v)
        if (!std::isfinite(x)) return 0;
    return Guarded(vt, [&](VT* r) {
        r->kind = 6;
        r->action = 0;
        r->pasteOffset = offset;
        r->pastedDuration = Max0(duration);
        ZAVOCURVES_Get(&r->pastedFadeInCurve, fadeIn);
        ZAVOCURVES_Get(&r->pastedFadeOutCurve, fadeOut);
        r->pastedSyncCurves = sync;
        r->pastedStartTrim = r->pastedEndTrim = 0.0;
        r->pastedGainFactor = Max0(gain);
        r->rampStartGain = 0.0;
        r->rampEndGain = 1.0;
        r->previewPreRoll = r->previewPostRoll = 0.0;
        const double L = r->pastedDuration;
        const double a = L > 0.0 ? std::fabs(fadeInLength / L) : 0.0;
        const double b = L > 0.0 ? std::fabs(fadeOutLength / L) : 0.0;
        if (sync) {
            r->pastedFadeInShare = std::min(a, 0.5);
            r->pastedFadeOutShare = std::min(b, 0.5);
        } else {
            r->pastedFadeInShare = a > 0.0 ? std::min(a, (a + b) / a) : 0.0;
            r->pastedFadeOutShare = b > 0.0 ? std::min(b, (a + b) / b) : 0.0;
        }
        // Shares stay within 0..1.
        r->pastedFadeInShare = std::min(r->pastedFadeInShare, 1.0);
        r->pastedFadeOutShare = std::min(r->pastedFadeOutShare, 1.0);
        return 1;
    });
}

} // extern "C"
