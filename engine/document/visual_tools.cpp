// On-wave tools: creating a tool with its first placement, reading and reshaping it, the pasted
// signal's slot and the position conversions while a tool changes the timeline.
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/edit_frame.h"
#include "document/visual_tools_internal.h"

using namespace zavo;
using namespace zavo::vt;

namespace zavo::vt {

void Clear(_ZAVOVISUALTOOLS* r) {
    if (ZAVOVISUALTOOLS_Clear) ZAVOVISUALTOOLS_Clear(r);
    else *r = ZavoIdleTools();
}

namespace {

template <typename R, typename F, typename... A>
R layerOr(F* f, R otherwise, A... a) {
    return f ? static_cast<R>(f(a...)) : otherwise;
}

_ZKCURVE curveOf(const _ZKCURVE* (*f)(const _ZAVOVISUALTOOLS*), const _ZAVOVISUALTOOLS* r) {
    const _ZKCURVE* c = f ? f(r) : nullptr;
    return c ? *c : _ZKCURVE{};
}

// The frame values the playback preview reads.
ZavoVisualTools frames(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS& rec) {
    ZavoVisualTools t;
    const _ZAVOVISUALTOOLS* r = &rec;
    if (rec.kind == 0) return t;
    t.activeLayers = layerOr<int>(ZAVOVISUALTOOLS_GetActiveLayers, static_cast<int>(rec.layers & 3u), r);
    t.fadeOutRamp = layerOr<bool>(ZAVOVISUALTOOLS_IsFadeOutRamp, false, r);
    t.left = layerOr<int64_t>(ZAVOVISUALTOOLS_GetLeftBoundarySample, int64_t{0}, h, r);
    t.right = layerOr<int64_t>(ZAVOVISUALTOOLS_GetRightBoundarySample, int64_t{0}, h, r);
    t.center = layerOr<int64_t>(ZAVOVISUALTOOLS_GetCenterSample, int64_t{0}, h, r);
    t.length = layerOr<int64_t>(ZAVOVISUALTOOLS_GetNumSamples, int64_t{0}, h, r);
    t.fadeOutEnd = layerOr<int64_t>(ZAVOVISUALTOOLS_GetFadeOutEndSample, int64_t{0}, h, r);
    t.fadeInStart = layerOr<int64_t>(ZAVOVISUALTOOLS_GetFadeInStartSample, int64_t{0}, h, r);
    t.pasteStart = layerOr<int64_t>(ZAVOVISUALTOOLS_GetStartPasteSample, int64_t{0}, h, r);
    t.pasteFadeInEnd = layerOr<int64_t>(ZAVOVISUALTOOLS_GetEndPasteFadeInSample, int64_t{0}, h, r);
    t.pasteFadeOutStart = layerOr<int64_t>(ZAVOVISUALTOOLS_GetStartPasteFadeOutSample, int64_t{0}, h, r);
    t.pasteEnd = layerOr<int64_t>(ZAVOVISUALTOOLS_GetEndPasteSample, int64_t{0}, h, r);
    t.pastedOrigin = layerOr<int64_t>(ZAVOVISUALTOOLS_GetPastedSignalStartSample, int64_t{0}, h, r);
    t.gain = layerOr<double>(ZAVOVISUALTOOLS_GetGainFactor, rec.gainFactor, r);
    t.pastedGain = layerOr<double>(ZAVOVISUALTOOLS_GetPastedGainFactor, rec.pastedGainFactor, r);
    t.rampStart = layerOr<double>(ZAVOVISUALTOOLS_GetLevelRampStartGain, rec.rampStartGain, r);
    t.rampEnd = layerOr<double>(ZAVOVISUALTOOLS_GetLevelRampEndGain, rec.rampEndGain, r);
    t.fadeOutCurve = curveOf(ZAVOVISUALTOOLS_GetFadeOutCurve, r);
    t.fadeInCurve = curveOf(ZAVOVISUALTOOLS_GetFadeInCurve, r);
    t.pastedFadeInCurve = curveOf(ZAVOVISUALTOOLS_GetPastedFadeInCurve, r);
    t.pastedFadeOutCurve = curveOf(ZAVOVISUALTOOLS_GetPastedFadeOutCurve, r);
    t.rampCurve = curveOf(ZAVOVISUALTOOLS_GetLevelRampCurve, r);
    return t;
}

} // namespace

void Store(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS& r) {
    const ZavoVisualTools t = frames(h, r);
    std::lock_guard<std::mutex> guard(h->mutex);
    h->state->vtParams = r;
    h->state->visualToolKind = static_cast<int32_t>(r.kind);
    h->state->tools = t;
}

void DropPasted(_ZAVOAUDIO* h) {
    _AUDIOSIGNAL* old;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        old = std::exchange(h->pastedSignal, nullptr);
    }
    if (old) AUDIOSIGNAL_Destroy(old);
}

void ClearAreas(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_GetDrawObject) return;
    if (void* d = ZAVOAUDIO_GetDrawObject(h)) ZAVODRAW_ClearVisualToolsAreas(d);
}

} // namespace zavo::vt

namespace {

constexpr uint32_t kToolMask = ZAVOVISUALTOOLS_CHANGE_MASK;
constexpr uint32_t kFadeOutSelector = 0x10; // control 16 shown
constexpr uint32_t kFadeInSelector = 0x20;  // control 32 shown

bool isFiniteValue(double v) { return std::isfinite(v); }

bool toolOpen(_ZAVOAUDIO* h) { return HasState(h) && h->state->vtParams.kind != 0; }
int kindOf(_ZAVOAUDIO* h) { return HasState(h) ? static_cast<int>(h->state->vtParams.kind) : 0; }

// What placement reads of the document: its duration, the edit cursor's time and the single
// selection when there is exactly one.
struct Where {
    double T = 0, A = 0, B = 0, E = 0;
    size_t selections = 0;
    bool atEnd = false; // the selection ends at the document's end
};

Where where(_ZAVOAUDIO* h) {
    Where w;
    const int64_t n = Length(h);
    w.T = SampleTime(h, n);
    w.A = SampleTime(h, h->state->cursors[ZAVOCURSOR_EDIT].position);
    w.selections = h->state->selections.size();
    if (w.selections == 1) {
        const _ZAVOSELECTION& s = h->state->selections.front();
        w.B = std::min(s.begin, s.end);
        w.E = std::max(s.begin, s.end);
        w.atEnd = TimeSample(h, w.E) >= n;
    }
    return w;
}

// A fade length asked for a window: v >= 0 as given, v < 0 automatic (at most a quarter).
double fadeLength(double v, double window) { return v >= 0 ? v : std::min(-v, window * 0.25); }

// Whether the layer can open a tool of the kind and select it.
bool layerFor(int kind) {
    if (!ZAVOVISUALTOOLS_SetLayerSelected) return false;
    switch (kind) {
    case 1: return ZAVOVISUALTOOLS_InitializeCrossfadeParameters != nullptr;
    case 2: return ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters != nullptr;
    case 3: return ZAVOVISUALTOOLS_InitializeFadeInParameters != nullptr;
    case 4: return ZAVOVISUALTOOLS_InitializeFadeOutParameters != nullptr;
    case 5: return ZAVOVISUALTOOLS_InitializeAudioDuckingParameters != nullptr;
    case 6:
        return ZAVOVISUALTOOLS_InitializeAudioDuckingParameters && ZAVOVISUALTOOLS_InitializeVisualPasteParameters;
    case 7: return ZAVOVISUALTOOLS_InitializeLevelRampParameters != nullptr;
    case 8: return ZAVOVISUALTOOLS_InitializeVisualCutParameters != nullptr;
    default: return false;
    }
}

int placeTool(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, int kind, int action, int fadeOutCurve, int fadeInCurve,
              double d, double gain, double fadeOut, double fadeIn, bool sync) {
    Clear(out);
    if (!HasState(h) || kind < 1 || kind > 8 || kind == 6 || kind == 7) return 0;
    if (!isFiniteValue(d) || !isFiniteValue(gain) || !isFiniteValue(fadeOut) || !isFiniteValue(fadeIn)) return 0;
    if (!layerFor(kind)) return 0;
    const Where w = where(h);
    if (w.selections > 1) return 0;
    const bool sel = w.selections == 1;
    int ok = 0;
    switch (kind) {
    case 1: {
        double half, centre;
        if (sel) {
            half = std::min((w.E - w.B) / 2, w.T / 2);
            centre = w.atEnd ? w.E - half : w.B + half;
        } else {
            half = std::min(d / 2, w.T / 2);
            centre = w.A + half > w.T ? w.T - half : w.A;
            centre = std::max(centre, half);
        }
        ok = ZAVOVISUALTOOLS_InitializeCrossfadeParameters(h, out, fadeOutCurve, fadeInCurve, sync, centre, -half);
        break;
    }
    case 2: {
        const double L = sel ? w.E - w.B : std::min(d, w.T);
        double centre = sel ? std::max(w.B + L / 2, L / 2) : std::max(w.A, L / 2);
        if (centre + L / 2 > w.T) centre = w.T - L / 2;
        ok = ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(h, out, fadeOutCurve, fadeInCurve, sync, centre, L);
        break;
    }
    case 3: {
        const double L = sel ? w.E - w.B : std::min(d, w.T);
        const double start = sel ? w.B : std::min(w.T - L, w.A);
        ok = ZAVOVISUALTOOLS_InitializeFadeInParameters(h, out, fadeInCurve, start, L);
        break;
    }
    case 4: {
        const double L = sel ? w.E - w.B : std::min(d, w.T);
        const double end = sel ? w.E : std::max(w.A, L);
        ok = ZAVOVISUALTOOLS_InitializeFadeOutParameters(h, out, fadeOutCurve, end, -L);
        break;
    }
    case 5: {
        const double L = sel ? w.E - w.B : std::min(d, w.T);
        // A window centred on the cursor near the start begins at the start.
        const double start = sel ? w.B : std::max(0.0, std::min(w.T - L, w.A - L / 2));
        ok = ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, out, fadeOutCurve, fadeInCurve, sync, start, L, gain,
                                                              fadeLength(fadeOut, L), fadeLength(fadeIn, L));
        break;
    }
    case 8: {
        if (!sel) return 0;
        const double pre = ZKSETTINGS_GetFloatEx(nullptr, "app.zavoaudio.mixer.cut_preview.before_time=[1.0]");
        const double post = ZKSETTINGS_GetFloatEx(nullptr, "app.zavoaudio.mixer.cut_preview.after_time=[1.0]");
        ok = ZAVOVISUALTOOLS_InitializeVisualCutParameters(h, out, action, w.B, w.E - w.B, pre, post);
        break;
    }
    default: break;
    }
    if (!ok) Clear(out);
    return ok ? 1 : 0;
}

int placeRamp(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, int curve, double d, double g0, double g1) {
    Clear(out);
    if (!HasState(h) || !layerFor(7) || !isFiniteValue(d) || !isFiniteValue(g0) || !isFiniteValue(g1)) return 0;
    const Where w = where(h);
    double start, L;
    if (w.selections == 1) {
        start = w.B;
        L = w.E - w.B;
    } else {
        L = std::min(d, w.T);
        start = std::max(0.0, std::min(w.T - L, w.A - L / 2));
    }
    const int ok = ZAVOVISUALTOOLS_InitializeLevelRampParameters(h, out, curve, start, L, g0, g1);
    if (!ok) Clear(out);
    return ok ? 1 : 0;
}

struct PasteArgs {
    int duckOut, duckIn;
    bool duckSync;
    _ZAVOAUDIO* source;
    int pastedIn;
    double d, gain, duckFadeOut, duckFadeIn, offset, pastedGain, pastedFadeIn, pastedFadeOut;
    int pastedOut;
    bool pastedSync;
};

// The paste's placement without touching the slot; 0 when refused.
int placePaste(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, const PasteArgs& a) {
    Clear(out);
    if (!HasState(h) || !layerFor(6) || !a.source || !Alive(a.source) || !a.source->signal) return 0;
    for (double v : {a.d, a.gain, a.duckFadeOut, a.duckFadeIn, a.offset, a.pastedGain, a.pastedFadeIn, a.pastedFadeOut})
        if (!isFiniteValue(v)) return 0;
    const Where w = where(h);
    const double srcDuration = SampleTime(a.source, Length(a.source));
    if (srcDuration > w.T) return 0;
    double L = std::min(a.d, w.T);
    double start, offset = a.offset;
    if (w.selections == 1) {
        start = w.B;
        const double selLength = w.E - w.B;
        L = a.d > selLength ? L : selLength;
        offset = (L - srcDuration) / 2;
    } else {
        start = w.A;
    }
    if (start + L > w.T) start = w.T - L;
    start = std::max(0.0, start);
    offset = std::min(offset, w.T - L);
    int ok = ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, out, a.duckOut, a.duckIn, a.duckSync, start, L, a.gain,
                                                              fadeLength(a.duckFadeOut, L), fadeLength(a.duckFadeIn, L));
    if (ok)
        ok = ZAVOVISUALTOOLS_InitializeVisualPasteParameters(h, out, a.pastedIn, a.pastedOut, a.pastedSync, offset,
                                                             srcDuration, a.pastedGain, a.pastedFadeIn, a.pastedFadeOut);
    if (!ok) Clear(out);
    return ok ? 1 : 0;
}

// Puts a new reference of the source's signal into the slot (asking first); false when the slot
// ends empty.
bool fillSlot(_ZAVOAUDIO* h, _ZAVOAUDIO* source) {
    _AUDIOSIGNAL* s = SignalReference(source);
    if (!s) return false;
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetPastedAudioSignalEx(h, s, true);
    if (previous) AUDIOSIGNAL_Destroy(previous);
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->pastedSignal != nullptr;
}

// The undo point of a new tool. It goes onto the undo stack without touching the redo stack, so
// that a tool that then fails to open is taken back with both stacks as they were; an open tool
// clears the redo stack as any new step does.
class UndoPoint {
public:
    UndoPoint(_ZAVOAUDIO* h, const char* label) : h_(h) {
        if (!ReadWriteLock_TryWriteLock(h->lock)) return;
        _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label ? label : "Undefined", h->state);
        if (s && s == h->undoableOperation) {
            // Inside an undoable operation the step joins it; a failure restores the saved state.
            pending_ = true;
            saved_ = ZAVOAUDIO_SaveState(h);
            made_ = saved_ && ZAVOUNDO_AddNoAction(s);
        } else if (s) {
            if (ZAVOUNDO_AddNoAction(s)) made_ = ZAVOUNDO_AppendUndoScript(h, s) != 0; // dropped there on failure
            else ZAVOUNDO_DestroyUndoScript(h, s);
        }
        ReadWriteLock_WriteUnlock(h->lock);
    }
    ~UndoPoint() {
        if (saved_) ZAVOSTATE_Destroy(saved_);
    }
    bool made() const { return made_; }
    // The tool is open: the step becomes an ordinary new step.
    void keep() {
        if (pending_ || !ReadWriteLock_TryWriteLock(h_->lock)) return;
        if (_ZAVOUNDOSCRIPT* s = ZAVOUNDO_PopUndoScript(h_)) ZAVOUNDO_PushUndoScript(h_, s);
        ReadWriteLock_WriteUnlock(h_->lock);
    }
    // The tool could not be opened: back to the state before the point.
    void takeBack() {
        if (pending_) {
            ZAVOAUDIO_RestoreState(h_, std::exchange(saved_, nullptr));
        } else {
            ZAVOAUDIO_UndoEx(h_, true);
        }
    }

private:
    _ZAVOAUDIO* h_;
    _ZAVOSTATE* saved_ = nullptr;
    bool pending_ = false;
    bool made_ = false;
};

// Opens a placed tool: undo point, the record into the state, selection.
ReturnStatus openTool(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS& r, bool select, _ZAVOAUDIO* pasteSource, bool quiet,
                      const char* label, const char* fn) {
    UndoPoint point(h, label);
    if (!point.made()) {
        ZKDEBUG_Log(1, "%s: the undo point cannot be recorded", fn);
        return 0;
    }
    bool ok = !pasteSource || fillSlot(h, pasteSource);
    if (ok) {
        Store(h, r);
        if (select) ok = ZAVOAUDIO_SelectVisualTools(h, true) != 0;
    }
    if (!ok) {
        point.takeBack();
        ZKDEBUG_Log(1, "%s: the tool cannot be opened", fn);
        return 0;
    }
    point.keep();
    if (quiet) return Send(h, ZAVOAUDIO_VISUALTOOLS_CREATED);
    if (!ZAVOSTATE_NotifyChanges(h, false, kToolMask)) return 0;
    return Send(h, ZAVOAUDIO_VISUALTOOLS_CREATED) ? 1 : 0;
}

// Runs a layer setter on a copy of the state's record and stores the result.
template <typename F, typename... A>
int change(_ZAVOAUDIO* h, F* f, A... a) {
    if (!HasState(h) || !f) return 0;
    _ZAVOVISUALTOOLS r = h->state->vtParams;
    if (!f(h, &r, a...)) return 0;
    Store(h, r);
    return 1;
}

ReturnStatus notified(_ZAVOAUDIO* h, int notify, uint32_t mask = kToolMask) {
    if (notify & 0xFF) return ZAVOSTATE_NotifyChanges(h, false, mask);
    return 1;
}

template <typename F>
ReturnStatus setValue(_ZAVOAUDIO* h, int notify, F* f, double value) {
    if (!isFiniteValue(value) || !change(h, f, value)) return 0;
    return notified(h, notify);
}

template <typename F>
ReturnStatus setValue2(_ZAVOAUDIO* h, int notify, F* f, double value, double /*value2*/) {
    if (!isFiniteValue(value) || !change(h, f, value)) return 0;
    return notified(h, notify);
}

template <typename F>
double getValue(_ZAVOAUDIO* h, F* f) {
    if (!HasState(h) || !f) return 0.0;
    return f(&h->state->vtParams);
}

// Layers and changes reported by the layer: a change notifies, no change answers 1.
template <typename F, typename... A>
ReturnStatus layerChange(_ZAVOAUDIO* h, F* f, A... a) {
    if (!HasState(h) || !f) return 0;
    _ZAVOVISUALTOOLS r = h->state->vtParams;
    if (!f(h, &r, a...)) return 1;
    Store(h, r);
    return ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

bool synchronized(_ZAVOAUDIO* h) {
    if (!toolOpen(h)) return false;
    const _ZAVOVISUALTOOLS& r = h->state->vtParams;
    if (ZAVOVISUALTOOLS_UseSynchronizedFadeCurves) return ZAVOVISUALTOOLS_UseSynchronizedFadeCurves(&r);
    if (r.kind == 6 && (r.layers & 3u) == 2u) return r.pastedSyncCurves != 0;
    return (r.kind == 1 || r.kind == 2 || r.kind == 5 || r.kind == 6) && r.syncCurves;
}

// The curve slot which names: 0 fade out, 1 fade in, 2 pasted fade out, 3 pasted fade in, 4 ramp;
// -1 for none.
int slotOf(_ZAVOAUDIO* h, int which) {
    if (which != 0 && which != 1) return -1;
    const _ZAVOVISUALTOOLS& r = h->state->vtParams;
    if (r.kind == 7) return 4;
    if ((r.layers & 3u) == 2u) return which == 0 ? 2 : 3;
    return which;
}

} // namespace

extern "C" {

// ---- Creating ------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_InitializeVisualToolsParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, int kind,
                                                               int action, int fadeOutCurve, int fadeInCurve,
                                                               double duration, double gain, double fadeOut,
                                                               double fadeIn, bool synchronized) {
    if (!out) return 0;
    return placeTool(h, out, kind, action, fadeOutCurve, fadeInCurve, duration, gain, fadeOut, fadeIn, synchronized);
}

ZAVO_API ReturnStatus ZAVOAUDIO_InitializeVisualLevelRampParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out,
                                                                   int curve, double duration, double startGain,
                                                                   double endGain) {
    if (!out) return 0;
    return placeRamp(h, out, curve, duration, startGain, endGain);
}

ZAVO_API ReturnStatus ZAVOAUDIO_InitializeVisualPasteParameters(
    _ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, int duckFadeOutCurve, int duckFadeInCurve, bool duckSynchronized,
    _ZAVOAUDIO* source, int pastedFadeInCurve, double duration, double duckGain, double duckFadeOut,
    double duckFadeIn, double pasteOffset, double pastedGain, double pastedFadeIn, double pastedFadeOut,
    int pastedFadeOutCurve, bool pastedSynchronized) {
    if (!out) return 0;
    const PasteArgs a{duckFadeOutCurve, duckFadeInCurve, duckSynchronized, source, pastedFadeInCurve, duration,
                      duckGain, duckFadeOut, duckFadeIn, pasteOffset, pastedGain, pastedFadeIn, pastedFadeOut,
                      pastedFadeOutCurve, pastedSynchronized};
    if (!placePaste(h, out, a)) return 0;
    // A paste without its signal has nothing to paste.
    if (!fillSlot(h, source)) {
        Clear(out);
        return 0;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateVisualToolsEx(_ZAVOAUDIO* h, int kind, int action, int fadeOutCurve,
                                                   int fadeInCurve, bool synchronized, double duration,
                                                   double gain, double fadeOut, double fadeIn, bool quiet,
                                                   const char* label) {
    if (!HasState(h) || toolOpen(h) || kind == 0) return 0;
    _ZAVOVISUALTOOLS r;
    if (!placeTool(h, &r, kind, action, fadeOutCurve, fadeInCurve, duration, gain, fadeOut, fadeIn, synchronized)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateVisualToolsEx: a tool of kind %d cannot be placed here", kind);
        return 0;
    }
    return openTool(h, r, true, nullptr, quiet, label, "ZAVOAUDIO_CreateVisualToolsEx");
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateVisualLevelRampEx(_ZAVOAUDIO* h, int curve, bool quiet, const char* label,
                                                       double duration, double startGain, double endGain) {
    if (!HasState(h) || toolOpen(h)) return 0;
    _ZAVOVISUALTOOLS r;
    if (!placeRamp(h, &r, curve, duration, startGain, endGain)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateVisualLevelRampEx: the ramp cannot be placed here");
        return 0;
    }
    return openTool(h, r, true, nullptr, quiet, label, "ZAVOAUDIO_CreateVisualLevelRampEx");
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateVisualPasteEx(_ZAVOAUDIO* h, int duckFadeOutCurve, int duckFadeInCurve,
                                                   bool duckSynchronized, _ZAVOAUDIO* source,
                                                   int pastedFadeInCurve, double duration, double duckGain,
                                                   double duckFadeOut, double duckFadeIn, double pasteOffset,
                                                   double pastedGain, double pastedFadeIn, double pastedFadeOut,
                                                   int pastedFadeOutCurve, bool pastedSynchronized, bool quiet,
                                                   const char* label) {
    if (!HasState(h) || toolOpen(h)) return 0;
    const PasteArgs a{duckFadeOutCurve, duckFadeInCurve, duckSynchronized, source, pastedFadeInCurve, duration,
                      duckGain, duckFadeOut, duckFadeIn, pasteOffset, pastedGain, pastedFadeIn, pastedFadeOut,
                      pastedFadeOutCurve, pastedSynchronized};
    _ZAVOVISUALTOOLS r;
    if (!placePaste(h, &r, a)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateVisualPasteEx: the paste cannot be placed here");
        return 0;
    }
    return openTool(h, r, false, source, quiet, label, "ZAVOAUDIO_CreateVisualPasteEx");
}

// ---- Reading -------------------------------------------------------------------------------------

ZAVO_API int ZAVOAUDIO_VisualToolsKind(_ZAVOAUDIO* h) { return kindOf(h); }
ZAVO_API int ZAVOAUDIO_VisualToolsAction(_ZAVOAUDIO* h) {
    return HasState(h) ? static_cast<int>(h->state->vtParams.action) : 0;
}
ZAVO_API int ZAVOAUDIO_VisualToolsActiveLayers(_ZAVOAUDIO* h) {
    return HasState(h) ? static_cast<int>(h->state->vtParams.layers & ZAVOVISUALTOOLS_ACTIVE_MASK) : 0;
}
ZAVO_API bool ZAVOAUDIO_VisualToolsHasHighlight(_ZAVOAUDIO* h) {
    return HasState(h) && (h->state->vtParams.layers & ZAVOVISUALTOOLS_HIGHLIGHT_MASK) != 0;
}
ZAVO_API bool ZAVOAUDIO_IsVisualToolsEnabled(_ZAVOAUDIO* h) { return toolOpen(h); }
ZAVO_API bool ZAVOAUDIO_IsVisualToolsSelected(_ZAVOAUDIO* h) {
    return toolOpen(h) && (h->state->vtParams.layers & ZAVOVISUALTOOLS_SELECTED_MASK) != 0;
}
ZAVO_API bool ZAVOAUDIO_VisualToolsSynchronizeFadeCurves(_ZAVOAUDIO* h) { return synchronized(h); }
ZAVO_API _ZAVOVISUALTOOLS* ZAVOAUDIO_VisualToolsParameters(_ZAVOAUDIO* h) {
    return HasState(h) ? &h->state->vtParams : nullptr;
}

ZAVO_API double ZAVOAUDIO_VisualToolsGainFactor(_ZAVOAUDIO* h) { return getValue(h, ZAVOVISUALTOOLS_GetGainFactor); }
ZAVO_API double ZAVOAUDIO_VisualToolsDuration(_ZAVOAUDIO* h) { return getValue(h, ZAVOVISUALTOOLS_GetDuration); }
ZAVO_API double ZAVOAUDIO_VisualToolsFadeInDuration(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetFadeInDuration);
}
ZAVO_API double ZAVOAUDIO_VisualToolsFadeOutDuration(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetFadeOutDuration);
}
ZAVO_API double ZAVOAUDIO_VisualToolsLeftBoundary(_ZAVOAUDIO* h) { return getValue(h, ZAVOVISUALTOOLS_GetLeftBoundary); }
ZAVO_API double ZAVOAUDIO_VisualToolsRightBoundary(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetRightBoundary);
}
ZAVO_API double ZAVOAUDIO_VisualToolsCenterPosition(_ZAVOAUDIO* h) { return getValue(h, ZAVOVISUALTOOLS_GetCenter); }
ZAVO_API double ZAVOAUDIO_VisualToolsPlayPreviewStart(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPlayPreviewStart);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPlayPreviewStop(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPlayPreviewStop);
}
ZAVO_API double ZAVOAUDIO_VisualToolsFadeOutEndPosition(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetFadeOutEndPosition);
}
ZAVO_API double ZAVOAUDIO_VisualToolsFadeInStartPosition(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetFadeInStartPosition);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedGainFactor(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedGainFactor);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedStartPosition(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedStartPosition);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedEndPosition(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedEndPosition);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedStartOffset(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedStartOffset);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedEndOffset(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedEndOffset);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedDuration(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedDuration);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedFadeInDuration(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedFadeInDuration);
}
ZAVO_API double ZAVOAUDIO_VisualToolsPastedFadeOutDuration(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetPastedFadeOutDuration);
}
ZAVO_API double ZAVOAUDIO_VisualToolsStartLevelGain(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetLevelRampStartGain);
}
ZAVO_API double ZAVOAUDIO_VisualToolsEndLevelGain(_ZAVOAUDIO* h) {
    return getValue(h, ZAVOVISUALTOOLS_GetLevelRampEndGain);
}

// ---- Changing ------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeInDurationEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetFadeInDuration, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeOutDurationEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetFadeOutDuration, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsCenterPositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetCenter, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsLeftBoundaryEx(_ZAVOAUDIO* h, int notify, double v, double v2) {
    return setValue2(h, notify, ZAVOVISUALTOOLS_SetLeftBoundary, v, v2);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsRightBoundaryEx(_ZAVOAUDIO* h, int notify, double v, double v2) {
    return setValue2(h, notify, ZAVOVISUALTOOLS_SetRightBoundary, v, v2);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsGainFactorEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetGainFactor, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeOutEndPositionEx(_ZAVOAUDIO* h, int notify, double v, double v2) {
    return setValue2(h, notify, ZAVOVISUALTOOLS_SetFadeOutEndPosition, v, v2);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeInStartPositionEx(_ZAVOAUDIO* h, int notify, double v, double v2) {
    return setValue2(h, notify, ZAVOVISUALTOOLS_SetFadeInStartPosition, v, v2);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsStartPastePositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetStartPastePosition, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsEndPastePositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetEndPastePosition, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedStartPositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedStartPosition, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedEndPositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedEndPosition, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedStartOffsetEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedStartOffset, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedEndOffsetEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedEndOffset, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedGainFactorEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedGainFactor, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeOutStartPositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetStartPasteFadeOutPosition, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeInEndPositionEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetEndPasteFadeInPosition, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeInDurationEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedFadeInDuration, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeOutDurationEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetPastedFadeOutDuration, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsStartLevelGainEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetLevelRampStartGain, v);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsEndLevelGainEx(_ZAVOAUDIO* h, int notify, double v) {
    return setValue(h, notify, ZAVOVISUALTOOLS_SetLevelRampEndGain, v);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsDurationEx(_ZAVOAUDIO* h, int notify, double duration) {
    const int kind = kindOf(h);
    if (kind == 0 || !isFiniteValue(duration)) return 0;
    int ok;
    if (kind == 1) {
        if (!ZAVOVISUALTOOLS_GetRightBoundary) return 0;
        const double right = ZAVOVISUALTOOLS_GetRightBoundary(&h->state->vtParams);
        ok = change(h, ZAVOVISUALTOOLS_SetLeftBoundary, right - duration);
    } else {
        ok = change(h, ZAVOVISUALTOOLS_SetDuration, kind == 4 ? -duration : duration);
    }
    return ok ? notified(h, notify) : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsStartPositionEx(_ZAVOAUDIO* h, int notify, double position) {
    const int kind = kindOf(h);
    if (kind == 0 || !isFiniteValue(position)) return 0;
    if (kind != 1 && kind != 3) {
        if (!change(h, ZAVOVISUALTOOLS_SetLeftBoundary, position)) return 0;
        return notified(h, notify);
    }
    if (!change(h, ZAVOVISUALTOOLS_SetRightBoundary, position)) return 0;
    if (kind == 1 && ZAVOVISUALTOOLS_GetRightBoundary) {
        // The view follows by what the layer held back of the requested position.
        const double actual = ZAVOVISUALTOOLS_GetRightBoundary(&h->state->vtParams);
        const int64_t shift = TimeSample(h, actual) - TimeSample(h, position);
        if (shift != 0) {
            _ZAVOSTATE* s = h->state;
            const int64_t n = Length(h), width = s->viewEnd - s->viewBegin;
            int64_t begin = std::max<int64_t>(0, s->viewBegin + shift);
            int64_t end = std::min<int64_t>(n, begin + width);
            begin = std::max<int64_t>(0, end - width);
            if (end > begin) edit::Zoom(h, begin, end);
        }
    }
    return notified(h, notify);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsEndPositionEx(_ZAVOAUDIO* h, int notify, double position) {
    const int kind = kindOf(h);
    if (kind == 0 || !isFiniteValue(position)) return 0;
    const bool left = kind == 1 || kind == 3;
    if (!change(h, left ? ZAVOVISUALTOOLS_SetLeftBoundary : ZAVOVISUALTOOLS_SetRightBoundary, position)) return 0;
    return notified(h, notify);
}

ZAVO_API ReturnStatus ZAVOAUDIO_OffsetVisualToolsPosition(_ZAVOAUDIO* h, double seconds) {
    if (!isFiniteValue(seconds) || !change(h, ZAVOVISUALTOOLS_OffsetPosition, seconds)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetCrossfadeCenterPosition(_ZAVOAUDIO* h, double seconds) {
    if (!toolOpen(h) || !isFiniteValue(seconds) || !change(h, ZAVOVISUALTOOLS_SetCenter, seconds)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

// ---- Kind, action, layers, curves ---------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsKind(_ZAVOAUDIO* h, int kind) {
    if (!toolOpen(h) || !change(h, ZAVOVISUALTOOLS_SetVisualToolsKind, kind)) return 0;
    uint32_t& shown = h->state->controlVisibility;
    if (kind == 4 && (shown & kFadeInSelector)) {
        shown = (shown & ~kFadeInSelector) | kFadeOutSelector;
    } else if ((kind == 3 || kind == 7) && (shown & kFadeOutSelector)) {
        shown = (shown & ~kFadeOutSelector) | kFadeInSelector;
    }
    return ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsAction(_ZAVOAUDIO* h, int action) {
    if (kindOf(h) != 8) return 0;
    _ZAVOVISUALTOOLS r = h->state->vtParams;
    r.action = static_cast<uint32_t>(action);
    Store(h, r);
    return ZAVOSTATE_NotifyChanges(h, false, ZAVOVISUALTOOLS_ACTION_MASK);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsActiveLayer(_ZAVOAUDIO* h, int layers) {
    if (kindOf(h) != 6 || !change(h, ZAVOVISUALTOOLS_SetLayerActive, layers)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SelectVisualToolsLayerEx(_ZAVOAUDIO* h, int layers, bool quiet) {
    const int kind = kindOf(h);
    if (kind == 0) return 0;
    const int mask = layers & (kind == 6 ? 3 : 1);
    if (!change(h, ZAVOVISUALTOOLS_SetLayerSelected, mask)) return 0;
    return quiet ? 1 : ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

ZAVO_API ReturnStatus ZAVOAUDIO_UnselectVisualTools(_ZAVOAUDIO* h) { return ZAVOAUDIO_SelectVisualToolsLayerEx(h, 0, false); }

ZAVO_API ReturnStatus ZAVOAUDIO_SelectVisualTools(_ZAVOAUDIO* h, bool quiet) {
    const bool selected = ZAVOAUDIO_SelectVisualToolsLayerEx(h, 1, quiet) != 0;
    const bool hidden = ZAVOAUDIO_HideCursor(h, 0) != 0;
    const bool cleared = ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11) != 0;
    return selected && hidden && cleared;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsHighlightToLayer(_ZAVOAUDIO* h, int layers) {
    return layerChange(h, ZAVOVISUALTOOLS_SetHighlightToLayer, layers & 3);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFocusToLayer(_ZAVOAUDIO* h, int layers) {
    return layerChange(h, ZAVOVISUALTOOLS_SetFocusToLayer, layers);
}
ZAVO_API ReturnStatus ZAVOAUDIO_RemoveVisualToolsControlsHighlight(_ZAVOAUDIO* h) {
    return layerChange(h, ZAVOVISUALTOOLS_RemoveLayersHighlight);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsActiveControl(_ZAVOAUDIO* h, int control) {
    if (!HasState(h)) return 0;
    _ZAVOVISUALTOOLS r = h->state->vtParams;
    r.activeControl = static_cast<uint32_t>(control);
    Store(h, r);
    return 1;
}

ZAVO_API int ZAVOAUDIO_VisualToolsCurveType(_ZAVOAUDIO* h, int which) {
    if (!toolOpen(h)) return 0;
    const _ZAVOVISUALTOOLS* r = &h->state->vtParams;
    switch (slotOf(h, which)) {
    case 0: return layerOr<int>(ZAVOVISUALTOOLS_GetFadeOutCurveType, r->fadeOutCurve.type, r);
    case 1: return layerOr<int>(ZAVOVISUALTOOLS_GetFadeInCurveType, r->fadeInCurve.type, r);
    case 2: return layerOr<int>(ZAVOVISUALTOOLS_GetPastedFadeOutCurveType, r->pastedFadeOutCurve.type, r);
    case 3: return layerOr<int>(ZAVOVISUALTOOLS_GetPastedFadeInCurveType, r->pastedFadeInCurve.type, r);
    case 4: return layerOr<int>(ZAVOVISUALTOOLS_GetLevelRampCurveType, r->rampCurve.type, r);
    default: return 0;
    }
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsCurveType(_ZAVOAUDIO* h, int which, int curveType) {
    if (!toolOpen(h)) return 0;
    int ok = 0;
    switch (slotOf(h, which)) {
    case 0: ok = change(h, ZAVOVISUALTOOLS_SetFadeOutCurveType, curveType); break;
    case 1: ok = change(h, ZAVOVISUALTOOLS_SetFadeInCurveType, curveType); break;
    case 2: ok = change(h, ZAVOVISUALTOOLS_SetPastedFadeOutCurveType, curveType); break;
    case 3: ok = change(h, ZAVOVISUALTOOLS_SetPastedFadeInCurveType, curveType); break;
    case 4: ok = change(h, ZAVOVISUALTOOLS_SetLevelRampCurveType, curveType); break;
    default: return 0;
    }
    if (!ok || !ZAVOSTATE_NotifyChanges(h, false, kToolMask)) return 0;
    return Send(h, ZAVOAUDIO_VISUALTOOLS_CHANGED) ? 1 : 0;
}

ZAVO_API bool ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(_ZAVOAUDIO* h, int which) {
    const int kind = kindOf(h);
    switch (kind) {
    case 3:
    case 7: return which == 1;
    case 4: return which == 0;
    case 1:
    case 2:
    case 5:
    case 6: {
        const bool pastedOnly = kind == 6 && (h->state->vtParams.layers & 3u) == 2u;
        const int mirrored = pastedOnly ? 0 : 1;
        return which != mirrored || !synchronized(h);
    }
    default: return false;
    }
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsUseSynchronizedFadeCurves(_ZAVOAUDIO* h, bool on) {
    if (!toolOpen(h) || !change(h, ZAVOVISUALTOOLS_SetUseSynchronizedFadeCurves, on)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, kToolMask);
}

ZAVO_API ReturnStatus ZAVOAUDIO_VisualToolsSaveParameters(_ZAVOAUDIO* h) {
    if (!toolOpen(h)) return 0;
    if (h->savedTools.kind == 0) h->savedTools = h->state->vtParams;
    return 1;
}

// ---- The pasted signal ------------------------------------------------------------------------

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_GetPastedAudioSignal(_ZAVOAUDIO* h) {
    if (!Alive(h)) return nullptr;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->pastedSignal;
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_SetPastedAudioSignalEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, bool ask) {
    if (!Alive(h)) {
        if (signal) AUDIOSIGNAL_Destroy(signal);
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(h->mutex);
    _AUDIOSIGNAL* reference = h->signal ? AUDIOSIGNAL_GetReference(h->signal) : nullptr;
    const bool differs = signal && reference &&
                         (AUDIOSIGNAL_NumChannels(signal) != AUDIOSIGNAL_NumChannels(reference) ||
                          AUDIOSIGNAL_SampleRate(signal) != AUDIOSIGNAL_SampleRate(reference));
    if (!differs) {
        _AUDIOSIGNAL* previous = std::exchange(h->pastedSignal, signal);
        lock.unlock();
        if (reference) AUDIOSIGNAL_Destroy(reference);
        return previous;
    }
    _AUDIOSIGNAL* previous = std::exchange(h->pastedSignal, nullptr);
    lock.unlock();
    if (ask && !Send(h, ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL, signal)) {
        AUDIOSIGNAL_Destroy(signal);
        AUDIOSIGNAL_Destroy(reference);
        return previous;
    }
    int32_t error = 0;
    _AUDIOSIGNAL* converted = AUDIOSIGNAL_CompatibleSignalEx2(signal, reference, 0, nullptr, &error);
    AUDIOSIGNAL_Destroy(signal);
    AUDIOSIGNAL_Destroy(reference);
    if (!converted) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetPastedAudioSignalEx: the signal cannot be converted (error %d)", error);
        return previous;
    }
    _AUDIOSIGNAL* meanwhile;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        meanwhile = std::exchange(h->pastedSignal, converted);
    }
    if (meanwhile) AUDIOSIGNAL_Destroy(meanwhile);
    ZAVOSTATE_NotifyChanges(h, false, kToolMask);
    return previous;
}

// ---- Positions ------------------------------------------------------------------------------------

ZAVO_API int64_t ZAVOAUDIO_ConvertToSignalPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!HasState(h) || p < 0) return -1;
    const _ZAVOSTATE* s = h->state;
    if (s->visualToolKind == 1 && p >= s->tools.right) return p + s->tools.length;
    return p;
}

ZAVO_API int64_t ZAVOAUDIO_ConvertToCursorCanvasPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!HasState(h) || p < 0) return -1;
    const _ZAVOSTATE* s = h->state;
    if (s->visualToolKind == 8) return p >= s->tools.left ? p + s->tools.length : p;
    return std::min(p, Length(h));
}

ZAVO_API int64_t ZAVOAUDIO_ConvertFromCursorCanvasPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!HasState(h) || p < 0) return -1;
    const _ZAVOSTATE* s = h->state;
    if (s->visualToolKind == 8) return p >= s->tools.right ? p - s->tools.length : p;
    return std::min(p, Length(h));
}

ZAVO_API int64_t ZAVOAUDIO_AdjustVisualToolsCursorPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!HasState(h) || p < 0) return -1;
    const _ZAVOSTATE* s = h->state;
    if (s->visualToolKind == 8 && p > s->tools.left && p < s->tools.right) return s->tools.left;
    return p;
}

} // extern "C"
