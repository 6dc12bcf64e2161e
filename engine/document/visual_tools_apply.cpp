// Ending an on-wave tool: applying it to the signal, cutting its range, or cancelling it. Apply
// and cut follow the edit frame (duplicate, compute unlocked, install with one undo step).
#include <algorithm>
#include <utility>

#include "document/edit_frame.h"
#include "document/visual_tools_internal.h"

using namespace zavo;
using namespace zavo::vt;

namespace {

constexpr const char* kApplyLabel = "Visual Tools";
constexpr const char* kCancelLabel = "Cancel Visual Tool";
constexpr double kJoinSeconds = 0.004;

// Whether the layer's sample getters an apply reads are built in.
bool vtLayerReady() {
    return ZAVOVISUALTOOLS_GetLeftBoundarySample && ZAVOVISUALTOOLS_GetRightBoundarySample &&
           ZAVOVISUALTOOLS_GetPositionSample && ZAVOVISUALTOOLS_GetNumSamples;
}

template <typename R, typename F, typename... A>
R vtOr(F* f, R otherwise, A... a) {
    return f ? static_cast<R>(f(a...)) : otherwise;
}

const _ZKCURVE* vtCurve(const _ZKCURVE* (*f)(const _ZAVOVISUALTOOLS*), const _ZAVOVISUALTOOLS* r) {
    return f ? f(r) : nullptr;
}

// The pasted signal with a new reference (null when the slot is empty).
_AUDIOSIGNAL* pastedReference(_ZAVOAUDIO* h) {
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->pastedSignal ? AUDIOSIGNAL_GetReference(h->pastedSignal) : nullptr;
}

// Renders the tool into the duplicate; *right becomes *left for a cut.
bool vtRender(_ZAVOAUDIO* h, _AUDIOSIGNAL* dup, const _ZAVOVISUALTOOLS& rec, _AUDIOSIGNAL* pasted, int64_t left,
              int64_t* right) {
    const _ZAVOVISUALTOOLS* r = &rec;
    const int64_t pos = ZAVOVISUALTOOLS_GetPositionSample(h, r);
    const int64_t n = ZAVOVISUALTOOLS_GetNumSamples(h, r);
    const _ZKCURVE* fadeOut = vtCurve(ZAVOVISUALTOOLS_GetFadeOutCurve, r);
    const _ZKCURVE* fadeIn = vtCurve(ZAVOVISUALTOOLS_GetFadeInCurve, r);
    auto duck = [&] {
        return AUDIOSIGNAL_AudioDuckingEx(dup, 0, left, n, vtOr<int64_t>(ZAVOVISUALTOOLS_GetFadeOutNumSamples, 0, h, r),
                                          vtOr<int64_t>(ZAVOVISUALTOOLS_GetFadeInNumSamples, 0, h, r),
                                          vtOr<double>(ZAVOVISUALTOOLS_GetGainFactor, rec.gainFactor, r), fadeOut,
                                          fadeIn) != 0;
    };
    switch (rec.kind) {
    case 1: return AUDIOSIGNAL_CrossfadeEx(dup, 0, pos, n, fadeOut, fadeIn) != 0;
    case 2: return AUDIOSIGNAL_FadeOutFadeInEx(dup, 0, pos, n, fadeOut, fadeIn) != 0;
    case 3: return AUDIOSIGNAL_FadeInEx(dup, 0, pos, n, fadeIn) != 0;
    case 4: return AUDIOSIGNAL_FadeOutEx(dup, 0, pos, n, fadeOut) != 0;
    case 5: return duck();
    case 6:
        if (!pasted || !duck()) return false;
        return AUDIOSIGNAL_VisualPasteEx(dup, pasted, 0, vtOr<int64_t>(ZAVOVISUALTOOLS_GetStartPasteSample, 0, h, r),
                                         vtOr<int64_t>(ZAVOVISUALTOOLS_GetPastedStartSampleOffset, 0, h, r),
                                         vtOr<int64_t>(ZAVOVISUALTOOLS_GetPastedEndSampleOffset, 0, h, r),
                                         vtOr<double>(ZAVOVISUALTOOLS_GetPastedGainFactor, rec.pastedGainFactor, r),
                                         vtOr<int64_t>(ZAVOVISUALTOOLS_GetPastedFadeInNumSamples, 0, h, r),
                                         vtOr<int64_t>(ZAVOVISUALTOOLS_GetPastedFadeOutNumSamples, 0, h, r),
                                         vtCurve(ZAVOVISUALTOOLS_GetPastedFadeInCurve, r),
                                         vtCurve(ZAVOVISUALTOOLS_GetPastedFadeOutCurve, r)) != 0;
    case 7:
        return AUDIOSIGNAL_LevelRampEx(dup, 0, pos, n, vtCurve(ZAVOVISUALTOOLS_GetLevelRampCurve, r),
                                       vtOr<double>(ZAVOVISUALTOOLS_GetLevelRampStartGain, rec.rampStartGain, r),
                                       vtOr<double>(ZAVOVISUALTOOLS_GetLevelRampEndGain, rec.rampEndGain, r)) != 0;
    case 8:
        *right = left;
        return AUDIOSIGNAL_ClearEx(dup, 0, pos, pos + n, kJoinSeconds) != 0;
    default: return false;
    }
}

// Ends the tool after its signal is installed: selection, no tool, empty slot, the notices. The
// edit stays applied whatever the notices answer.
void vtFinish(_ZAVOAUDIO* h, edit::Frame& f, int64_t left, int64_t right, const char* fn) {
    f.Release();
    // The tool is closed before the selection changes: a selection undo step recorded on the way
    // must not bring back a tool whose result is already in the signal.
    _ZAVOVISUALTOOLS idle;
    Clear(&idle);
    Store(h, idle);
    h->savedTools = ZavoIdleTools();
    DropPasted(h);
    ClearAreas(h);
    ZAVOAUDIO_SelectAudioEx(h, left, right, -1, 7);
    if (!ZAVOSTATE_NotifyChanges(h, true, edit::kEditChangeMask) || !Send(h, ZAVOAUDIO_VISUALTOOLS_FINISHED))
        ZKDEBUG_Log(1, "%s: the tool was applied but its end was not announced", fn);
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOAUDIO_ApplyVisualToolsEx3(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* parameters, int ask,
                                                   const char* label) {
    if (!HasState(h) || !h->signal) return 0;
    // Nothing to apply: no undo step is recorded for an unchanged copy.
    if ((parameters ? parameters->kind : h->state->vtParams.kind) == 0) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ApplyVisualToolsEx3: no tool to apply");
        return 0;
    }
    if (!vtLayerReady()) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ApplyVisualToolsEx3: no tool layer");
        return 0;
    }
    if ((ask & 0xFF) &&
        !Send(h, ZAVOAUDIO_APPLY_VISUALTOOLS, const_cast<_ZAVOVISUALTOOLS*>(parameters)))
        return 1;
    edit::Frame f(h, "ZAVOAUDIO_ApplyVisualToolsEx3");
    if (!f.Begin()) return 0;
    const _ZAVOVISUALTOOLS rec = parameters ? *parameters : h->state->vtParams;
    const int64_t left = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, &rec);
    int64_t right = ZAVOVISUALTOOLS_GetRightBoundarySample(h, &rec);
    _AUDIOSIGNAL* pasted = rec.kind == 6 ? pastedReference(h) : nullptr;
    const bool rendered = vtRender(h, f.dup(), rec, pasted, left, &right);
    if (pasted) AUDIOSIGNAL_Destroy(pasted);
    if (!rendered) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ApplyVisualToolsEx3: the tool of kind %u cannot be rendered", rec.kind);
        return 0;
    }
    auto keepPasted = [h](_ZAVOUNDOSCRIPT* script) {
        _AUDIOSIGNAL* p = pastedReference(h);
        return !p || ZAVOUNDO_ReplacePastedSignal(script, p) != 0;
    };
    if (!f.Install(label ? label : kApplyLabel, true, keepPasted)) return 0;
    vtFinish(h, f, left, right, "ZAVOAUDIO_ApplyVisualToolsEx3");
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ApplyVisualTools(_ZAVOAUDIO* h, int ask) {
    if (!h) return 0;
    return ZAVOAUDIO_ApplyVisualToolsEx3(h, nullptr, ask, nullptr);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ApplyVisualCut(_ZAVOAUDIO* h, _AUDIOSIGNAL** cutOut, const char* label) {
    if (cutOut) *cutOut = nullptr;
    if (!HasState(h) || !h->signal) return 0;
    if (h->state->vtParams.kind == 0) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ApplyVisualCut: no tool is open");
        return 0;
    }
    if (!vtLayerReady()) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ApplyVisualCut: no tool layer");
        return 0;
    }
    edit::Frame f(h, "ZAVOAUDIO_ApplyVisualCut");
    if (!f.Begin()) return 0;
    const _ZAVOVISUALTOOLS rec = h->state->vtParams;
    const int64_t left = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, &rec);
    const int64_t begin = ZAVOVISUALTOOLS_GetPositionSample(h, &rec);
    const int64_t end = begin + ZAVOVISUALTOOLS_GetNumSamples(h, &rec);
    _AUDIOSIGNAL* removed = nullptr;
    bool ok;
    if (cutOut) {
        removed = AUDIOSIGNAL_CutEx(f.dup(), nullptr, 0, begin, end, kJoinSeconds);
        ok = removed != nullptr;
    } else {
        ok = AUDIOSIGNAL_ClearEx(f.dup(), 0, begin, end, kJoinSeconds) != 0;
    }
    if (!ok) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ApplyVisualCut: the range cannot be removed");
        return 0;
    }
    if (!f.Install(label ? label : kApplyLabel, true, nullptr)) {
        if (removed) AUDIOSIGNAL_Destroy(removed);
        return 0;
    }
    vtFinish(h, f, left, left, "ZAVOAUDIO_ApplyVisualCut");
    if (cutOut) *cutOut = removed;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CancelVisualTools(_ZAVOAUDIO* h, int ask) {
    if (!HasState(h) || h->state->vtParams.kind == 0) return 0;
    if ((ask & 0xFF) && !Send(h, ZAVOAUDIO_CANCEL_VISUALTOOLS)) return 1;
    if (h->savedTools.kind != 0) {
        Store(h, h->savedTools);
        h->savedTools = ZavoIdleTools();
    }
    // The step brings the closed tool back; the cancel goes on without it when it cannot be kept.
    if (ZAVOAUDIO_GetEditAccessEx(h, true)) {
        if (_ZAVOUNDOSCRIPT* script = ZAVOUNDO_CreateUndoScript(h, kCancelLabel, h->state)) {
            ZAVOUNDO_AddNoAction(script);
            if (_AUDIOSIGNAL* p = pastedReference(h)) ZAVOUNDO_ReplacePastedSignal(script, p);
            ZAVOUNDO_PushUndoScript(h, script); // a script it cannot take is destroyed there
        }
        ZAVOAUDIO_ReleaseEditAccess(h);
    } else {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CancelVisualTools: the undo step cannot be recorded");
    }
    const _ZAVOVISUALTOOLS rec = h->state->vtParams;
    const int64_t left = vtOr<int64_t>(ZAVOVISUALTOOLS_GetLeftBoundarySample, h->state->tools.left, h, &rec);
    const int64_t n = vtOr<int64_t>(ZAVOVISUALTOOLS_GetExtendedNumSamples, h->state->tools.length, h, &rec);
    _ZAVOVISUALTOOLS idle;
    Clear(&idle);
    Store(h, idle);
    DropPasted(h);
    ClearAreas(h);
    ZAVOAUDIO_AddSelectionEx(h, left, left + n, -1, 7);
    if (!ZAVOSTATE_NotifyChanges(h, false, edit::kEditChangeMask)) return 0;
    return Send(h, ZAVOAUDIO_VISUALTOOLS_FINISHED) ? 1 : 0;
}

} // extern "C"
