// The tool record's read side: derived times, their frame twins, clearing, copying, comparing.
#include <cmath>
#include <cstdint>
#include <limits>

#include "document/document_internal.h"
#include "render/vtools_internal.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_vtools.h"

namespace zavo::vtools {

double DocumentDuration(_ZAVOAUDIO* h) {
    if (!h) return -1.0;
    const double t = ZAVOAUDIO_Duration(h);
    return std::isfinite(t) ? t : -1.0;
}

int64_t ToFrames(_ZAVOAUDIO* h, double t) {
    if (!h || !Alive(h) || !h->signal) return 0;
    const double rate = static_cast<double>(AUDIOSIGNAL_SampleRate(h->signal));
    const double frames = rate * t + 0.5;
    if (std::isnan(frames)) return 0;
    // 2^63 as a double; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (frames >= kLimit) return std::numeric_limits<int64_t>::max();
    if (frames <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(frames);
}

} // namespace zavo::vtools

using zavo::vtools::VT;
using zavo::vtools::Max0;
using zavo::vtools::AbsD;
using zavo::vtools::PastedActive;
using zavo::vtools::Trimmed;
using zavo::vtools::LayerIn;

extern "C" {

// ---- Whole record ----

ZAVO_API int ZAVOVISUALTOOLS_Clear(VT* vt) {
    if (!vt) return 0;
    const _ZKCURVE ramp = vt->rampCurve;
    *vt = VT{};
    vt->gainFactor = 1.0;
    ZAVOCURVES_Get(&vt->fadeOutCurve, 0);
    ZAVOCURVES_Get(&vt->fadeInCurve, 0);
    ZAVOCURVES_Get(&vt->pairedFadeInCurve, 0);
    ZAVOCURVES_Get(&vt->pastedFadeInCurve, 0);
    ZAVOCURVES_Get(&vt->pastedFadeOutCurve, 0);
    vt->rampStartGain = 0.0;
    vt->rampEndGain = 1.0;
    vt->rampCurve = ramp;
    return 1;
}

ZAVO_API int ZAVOVISUALTOOLS_Copy(const VT* src, VT* dst) {
    if (!src || !dst) return 0;
    if (src != dst) *dst = *src;
    return 1;
}

ZAVO_API int ZAVOVISUALTOOLS_EqualParameters(const VT* a, const VT* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (a->kind == 0) return b->kind == 0 ? 1 : 0;
    if (a->kind != b->kind || a->duration != b->duration || a->position != b->position) return 0;
    auto same = [&](const _ZKCURVE* (*get)(const VT*)) { return ZAVOCURVE_EqualCurves(get(a), get(b)) != 0; };
    switch (a->kind) {
    case 1:
    case 2: return same(ZAVOVISUALTOOLS_GetFadeInCurve) && same(ZAVOVISUALTOOLS_GetFadeOutCurve);
    case 3: return same(ZAVOVISUALTOOLS_GetFadeInCurve);
    case 4: return same(ZAVOVISUALTOOLS_GetFadeOutCurve);
    case 5:
    case 6: {
        const bool own = a->gainFactor == b->gainFactor && a->fadeOutShare == b->fadeOutShare &&
                         a->fadeInShare == b->fadeInShare && same(ZAVOVISUALTOOLS_GetFadeInCurve) &&
                         same(ZAVOVISUALTOOLS_GetFadeOutCurve);
        if (!own || a->kind == 5) return own;
        return a->pasteOffset == b->pasteOffset && a->pastedStartTrim == b->pastedStartTrim &&
               a->pastedEndTrim == b->pastedEndTrim && a->pastedGainFactor == b->pastedGainFactor &&
               a->pastedFadeInShare == b->pastedFadeInShare && a->pastedFadeOutShare == b->pastedFadeOutShare &&
               same(ZAVOVISUALTOOLS_GetPastedFadeInCurve) && same(ZAVOVISUALTOOLS_GetPastedFadeOutCurve);
    }
    case 7:
        return a->rampStartGain == b->rampStartGain && a->rampEndGain == b->rampEndGain &&
               same(ZAVOVISUALTOOLS_GetLevelRampCurve);
    default: return 1;
    }
}

// ---- Fields ----

ZAVO_API int ZAVOVISUALTOOLS_GetKind(const VT* vt) { return vt ? static_cast<int>(vt->kind) : 0; }
ZAVO_API int ZAVOVISUALTOOLS_GetAction(const VT* vt) { return vt ? static_cast<int>(vt->action) : 0; }
ZAVO_API int ZAVOVISUALTOOLS_GetActiveControl(const VT* vt) { return vt ? static_cast<int>(vt->activeControl) : 0; }
ZAVO_API int ZAVOVISUALTOOLS_GetActiveLayers(const VT* vt) { return vt ? static_cast<int>(vt->layers & 3u) : 0; }
ZAVO_API double ZAVOVISUALTOOLS_GetGainFactor(const VT* vt) { return vt ? vt->gainFactor : 0.0; }
ZAVO_API double ZAVOVISUALTOOLS_GetPastedGainFactor(const VT* vt) { return vt ? vt->pastedGainFactor : 0.0; }
ZAVO_API double ZAVOVISUALTOOLS_GetLevelRampStartGain(const VT* vt) { return vt ? vt->rampStartGain : 0.0; }
ZAVO_API double ZAVOVISUALTOOLS_GetLevelRampEndGain(const VT* vt) { return vt ? vt->rampEndGain : 0.0; }
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerActive(const VT* vt, int layers) { return LayerIn(vt, layers, 0); }
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerSelected(const VT* vt, int layers) { return LayerIn(vt, layers, 2); }
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerHighlighted(const VT* vt, int layers) { return LayerIn(vt, layers, 4); }
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerFocused(const VT* vt, int layers) { return LayerIn(vt, layers, 6); }
ZAVO_API bool ZAVOVISUALTOOLS_IsFadeOutRamp(const VT* vt) {
    return vt && vt->kind == 7 && vt->rampStartGain > vt->rampEndGain;
}
ZAVO_API bool ZAVOVISUALTOOLS_UseSynchronizedFadeCurves(const VT* vt) {
    if (!vt) return false;
    if (vt->kind == 6 && PastedActive(vt)) return vt->pastedSyncCurves != 0;
    switch (vt->kind) {
    case 1:
    case 2:
    case 5:
    case 6: return vt->syncCurves != 0;
    default: return false;
    }
}

// ---- Times ----

ZAVO_API double ZAVOVISUALTOOLS_GetLeftBoundary(const VT* vt) {
    if (!vt) return 0.0;
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return Max0(P + D / 2);
    case 2: return Max0(P - D / 2);
    case 4: return Max0(P + D);
    default: return Max0(P);
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetRightBoundary(const VT* vt) {
    if (!vt) return 0.0;
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return P - D / 2;
    case 2: return P + D / 2;
    case 3:
    case 5:
    case 6:
    case 7:
    case 8: return P + D;
    default: return P;
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetCenter(const VT* vt) {
    if (!vt) return 0.0;
    const double P = vt->position, D = vt->duration;
    if (vt->kind == 1) return P - D / 2;
    if (vt->kind >= 3 && vt->kind <= 8) return P + D / 2;
    return P;
}
ZAVO_API double ZAVOVISUALTOOLS_GetPosition(const VT* vt) {
    if (!vt) return 0.0;
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return P - D / 2;
    case 4: return P + D;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8: return P;
    default: return 0.0;
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetDuration(const VT* vt) { return vt ? AbsD(vt) : 0.0; }
ZAVO_API double ZAVOVISUALTOOLS_GetExtendedDuration(const VT* vt) {
    if (!vt || vt->kind == 0 || vt->kind > 8) return 0.0;
    return vt->kind == 1 ? 2 * AbsD(vt) : AbsD(vt);
}
ZAVO_API double ZAVOVISUALTOOLS_GetFadeOutDuration(const VT* vt) {
    if (!vt) return 0.0;
    switch (vt->kind) {
    case 1:
    case 4: return AbsD(vt);
    case 2: return std::fabs(vt->duration / 2);
    case 5:
    case 6: return vt->fadeOutShare * vt->duration;
    default: return 0.0;
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetFadeInDuration(const VT* vt) {
    if (!vt) return 0.0;
    switch (vt->kind) {
    case 1:
    case 3: return AbsD(vt);
    case 2: return std::fabs(vt->duration / 2);
    case 5:
    case 6: return (vt->syncCurves ? vt->fadeOutShare : vt->fadeInShare) * vt->duration;
    default: return 0.0;
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetFadeOutEndPosition(const VT* vt) {
    if (!vt) return 0.0;
    switch (vt->kind) {
    case 0:
    case 3:
    case 7:
    case 8: return 0.0;
    case 5:
    case 6: return Max0(vt->position + ZAVOVISUALTOOLS_GetFadeOutDuration(vt));
    default: return Max0(vt->position);
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetFadeInStartPosition(const VT* vt) {
    if (!vt) return 0.0;
    switch (vt->kind) {
    case 0:
    case 4:
    case 7:
    case 8: return 0.0;
    case 1: return Max0(vt->position + vt->duration);
    case 5:
    case 6: return Max0(vt->position + vt->duration - ZAVOVISUALTOOLS_GetFadeInDuration(vt));
    default: return Max0(vt->position);
    }
}
ZAVO_API double ZAVOVISUALTOOLS_GetPlayPreviewStart(const VT* vt) {
    if (!vt) return 0.0;
    const double left = ZAVOVISUALTOOLS_GetLeftBoundary(vt);
    return Max0(vt->kind == 8 ? left - vt->previewPreRoll : left);
}
ZAVO_API double ZAVOVISUALTOOLS_GetPlayPreviewStop(const VT* vt) {
    if (!vt) return 0.0;
    const double right = ZAVOVISUALTOOLS_GetRightBoundary(vt);
    return vt->kind == 8 ? right + vt->previewPostRoll : right;
}

// ---- The pasted layer ----

#define ZAVO_VT_PASTED(name, expr)                                                                                   \
    ZAVO_API double name(const VT* vt) {                                                                             \
        if (!vt || vt->kind != 6) return 0.0;                                                                        \
        const double P = vt->position, O = vt->pasteOffset, L = vt->pastedDuration;                                  \
        const double s = vt->pastedStartTrim, e = vt->pastedEndTrim;                                                 \
        (void)P, (void)O, (void)L, (void)s, (void)e;                                                                 \
        return (expr);                                                                                               \
    }

ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedSignalStartPosition, P + O)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedSignalEndPosition, P + O + L)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetStartPastePosition, P + O + s)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetEndPastePosition, P + O + L - e)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedDuration, L - (s + e))
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedStartOffset, PastedActive(vt) ? 0.0 : s)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedStartPosition, PastedActive(vt) ? 0.0 : s)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedEndOffset, PastedActive(vt) ? 0.0 : e)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedEndPosition, L - (PastedActive(vt) ? 0.0 : e))
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedFadeInDuration, Trimmed(vt) * vt->pastedFadeInShare)
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetPastedFadeOutDuration,
               Trimmed(vt) * (vt->pastedSyncCurves ? std::fmin(vt->pastedFadeInShare, 0.5) : vt->pastedFadeOutShare))
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetEndPasteFadeInPosition, P + O + s + ZAVOVISUALTOOLS_GetPastedFadeInDuration(vt))
ZAVO_VT_PASTED(ZAVOVISUALTOOLS_GetStartPasteFadeOutPosition,
               P + O + L - (ZAVOVISUALTOOLS_GetPastedFadeOutDuration(vt) + e))

#undef ZAVO_VT_PASTED

// ---- Curves ----

ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeOutCurve(const VT* vt) { return vt ? &vt->fadeOutCurve : nullptr; }
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeInCurve(const VT* vt) {
    if (!vt) return nullptr;
    if (ZAVOVISUALTOOLS_UseSynchronizedFadeCurves(vt)) {
        if (vt->kind == 1) return &vt->pairedFadeInCurve;
        if (vt->kind == 2 || vt->kind == 5 || vt->kind == 6) return &vt->fadeOutCurve;
    }
    return &vt->fadeInCurve;
}
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetPastedFadeInCurve(const VT* vt) {
    return vt ? &vt->pastedFadeInCurve : nullptr;
}
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetPastedFadeOutCurve(const VT* vt) {
    if (!vt) return nullptr;
    const bool family = vt->kind == 1 || vt->kind == 2 || vt->kind == 5 || vt->kind == 6;
    return family && ZAVOVISUALTOOLS_UseSynchronizedFadeCurves(vt) ? &vt->pastedFadeInCurve
                                                                    : &vt->pastedFadeOutCurve;
}
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetLevelRampCurve(const VT* vt) {
    return vt && vt->kind == 7 ? &vt->rampCurve : nullptr;
}
ZAVO_API int ZAVOVISUALTOOLS_GetFadeOutCurveType(const VT* vt) {
    return ZAVOCURVES_GetType(ZAVOVISUALTOOLS_GetFadeOutCurve(vt));
}
ZAVO_API int ZAVOVISUALTOOLS_GetFadeInCurveType(const VT* vt) {
    return ZAVOCURVES_GetType(ZAVOVISUALTOOLS_GetFadeInCurve(vt));
}
ZAVO_API int ZAVOVISUALTOOLS_GetPastedFadeInCurveType(const VT* vt) {
    return ZAVOCURVES_GetType(ZAVOVISUALTOOLS_GetPastedFadeInCurve(vt));
}
ZAVO_API int ZAVOVISUALTOOLS_GetPastedFadeOutCurveType(const VT* vt) {
    return ZAVOCURVES_GetType(ZAVOVISUALTOOLS_GetPastedFadeOutCurve(vt));
}
ZAVO_API int ZAVOVISUALTOOLS_GetLevelRampCurveType(const VT* vt) {
    return ZAVOCURVES_GetType(ZAVOVISUALTOOLS_GetLevelRampCurve(vt));
}

// ---- Frame twins ----

#define ZAVO_VT_FRAMES(name, getter)                                                                                 \
    ZAVO_API int64_t name(_ZAVOAUDIO* h, const VT* vt) {                                                             \
        return vt ? zavo::vtools::ToFrames(h, getter(vt)) : 0;                                                       \
    }

ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetLeftBoundarySample, ZAVOVISUALTOOLS_GetLeftBoundary)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetRightBoundarySample, ZAVOVISUALTOOLS_GetRightBoundary)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetCenterSample, ZAVOVISUALTOOLS_GetCenter)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPositionSample, ZAVOVISUALTOOLS_GetPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetNumSamples, ZAVOVISUALTOOLS_GetDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetExtendedNumSamples, ZAVOVISUALTOOLS_GetExtendedDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetFadeOutEndSample, ZAVOVISUALTOOLS_GetFadeOutEndPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetFadeInStartSample, ZAVOVISUALTOOLS_GetFadeInStartPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetFadeOutNumSamples, ZAVOVISUALTOOLS_GetFadeOutDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetFadeInNumSamples, ZAVOVISUALTOOLS_GetFadeInDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedSignalStartSample, ZAVOVISUALTOOLS_GetPastedSignalStartPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedLayerEndSample, ZAVOVISUALTOOLS_GetPastedSignalEndPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetStartPasteSample, ZAVOVISUALTOOLS_GetStartPastePosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetEndPasteSample, ZAVOVISUALTOOLS_GetEndPastePosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetEndPasteFadeInSample, ZAVOVISUALTOOLS_GetEndPasteFadeInPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetStartPasteFadeOutSample, ZAVOVISUALTOOLS_GetStartPasteFadeOutPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedFadeInNumSamples, ZAVOVISUALTOOLS_GetPastedFadeInDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedFadeOutNumSamples, ZAVOVISUALTOOLS_GetPastedFadeOutDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedNumSamples, ZAVOVISUALTOOLS_GetPastedDuration)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedStartSample, ZAVOVISUALTOOLS_GetPastedStartPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedEndSample, ZAVOVISUALTOOLS_GetPastedEndPosition)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedStartSampleOffset, ZAVOVISUALTOOLS_GetPastedStartOffset)
ZAVO_VT_FRAMES(ZAVOVISUALTOOLS_GetPastedEndSampleOffset, ZAVOVISUALTOOLS_GetPastedEndOffset)

#undef ZAVO_VT_FRAMES

} // extern "C"
