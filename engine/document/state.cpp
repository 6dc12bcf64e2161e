// The editor state: creation, snapshots, assignment, the change mask and the change notices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "document/document_internal.h"
#include "zavo/zavo_canvas.h"

// The visual configuration's toolbar table comes later; until then no toolbar has controls.
extern "C" {
__attribute__((weak)) int ZAVOCONFIG_NumToolbarControls(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControl(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControlIndex(int toolbar, int control);
}

using namespace zavo;

namespace {

void readSettings(_ZAVOSTATE* s) {
    auto clampDb = [](double v) { return v < -250 ? -250.0 : v > 18 ? 18.0 : v; };
    s->powerTop = clampDb(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zavocanvas.power_graph.max_value=[0]"));
    s->powerBottom = clampDb(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zavocanvas.power_graph.min_value=[-60]"));
    s->levelGuides = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zavocanvas.levelguides.value=[0.8]");
    s->frameDuration = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.general.scaleframeduration=[0.01]");
    s->beats.bpm = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zavocanvas.beatsconfig.bpm=[60]");
    s->beats.beatsPerBar = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.zavocanvas.beatsconfig.beats_per_bar=[4]"));
    s->beats.note = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.zavocanvas.beatsconfig.note=[4]"));
    s->beats.isAuto = ZKSETTINGS_GetBoolEx(nullptr, "libzavo.zavocanvas.beatsconfig.is_auto=[0]") ? 1 : 0;
    // Tempo settings that cannot divide fall back to the defaults.
    if (!(s->beats.bpm > 0) || !std::isfinite(s->beats.bpm)) s->beats.bpm = 60;
    if (s->beats.beatsPerBar <= 0) s->beats.beatsPerBar = 4;
    if (s->beats.note <= 0) s->beats.note = 4;
    if (!(s->frameDuration > 0) || !std::isfinite(s->frameDuration)) s->frameDuration = 0.01;
    s->smpteFps = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.zavocanvas.smpte_fps=[30]"));
    const char* preset = ZKSETTINGS_GetStringEx(nullptr, "libzavo.spectral.preset=[narrow]");
    char key[160];
    std::snprintf(key, sizeof key, "libzavo.spectral.%s.dynrange=[130]", preset ? preset : "narrow");
    s->dynamicRangeControl = static_cast<float>(ZKSETTINGS_GetFloatEx(nullptr, "%s", key));
    for (auto& t : s->tracks) {
        t.fontSize = static_cast<float>(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.RegionTextFont.Size"));
        t.fontColor = static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.RegionTextFont.Color"));
        t.inactiveFontColor = static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.RegionTextFont.Inactive"));
    }
}

_ZAVOSTATE* copyState(_ZAVOSTATE* src) {
    if (!src) return nullptr;
    auto* c = new (std::nothrow) _ZAVOSTATE(*src);
    if (!c) return nullptr;
    c->snapshot = true;
    RelinkSelections(c);
    return c;
}

int64_t toSamples(_ZAVOAUDIO* h, double seconds) {
    if (h && Alive(h) && h->signal) return AUDIOSIGNAL_Sample(h->signal, seconds);
    return static_cast<int64_t>(seconds * 1e6); // no rate: compare on a microsecond grid
}

ReturnStatus postedNotify(void* a1, void* a2, void* a3) {
    auto* h = static_cast<_ZAVOAUDIO*>(a1);
    auto serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a2));
    auto word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a3));
    // The document may have been closed since the notice was posted.
    if (!IsRegistered(h, serial)) return 0;
    return ZAVOSTATE_NotifyChangesEx(h, (word >> 32) & 1, static_cast<uint32_t>(word), nullptr);
}

} // namespace

extern "C" {

ZAVO_API _ZAVOSTATE* ZAVOSTATE_Create(void) {
    auto* s = new (std::nothrow) _ZAVOSTATE();
    if (!s) return nullptr;
    readSettings(s);
    return s;
}

ZAVO_API ReturnStatus ZAVOSTATE_Destroy(_ZAVOSTATE* state) {
    if (!state) return 0;
    ZAVOSTATE_ClearRegions(state);
    delete state;
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_ClearRegions(_ZAVOSTATE* state) {
    if (!state) return 0;
    for (void** slot : {&state->focusRegion, &state->currentRegion, &state->editingRegion}) {
        auto* r = static_cast<_AUDIOREGION*>(*slot);
        // Only a live state owns its references; a snapshot merely forgets them.
        if (r && !state->snapshot) AUDIOREGION_Dispose(&r);
        *slot = nullptr;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_ResetRegionsState(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    return ZAVOSTATE_ClearRegions(h->state);
}

ZAVO_API _ZAVOSTATE* ZAVOSTATE_CreateCopy(_ZKMEMDESCR*, _ZAVOSTATE* state) { return copyState(state); }

ZAVO_API _ZAVOSTATE* ZAVOSTATE_CreateUndoCopy(_ZKMEMDESCR*, _ZAVOSTATE* state) {
    _ZAVOSTATE* c = copyState(state);
    if (c) ZAVOSTATE_ClearRegions(c);
    return c;
}

ZAVO_API ReturnStatus ZAVOSTATE_AssignEx(_ZAVOSTATE* source, _ZAVOSTATE** destination, bool keepView) {
    if (!source || !destination || !*destination || source == *destination) return 0;
    _ZAVOSTATE* d = *destination;
    _ZAVOSTATE saved(*d);
    try {
        *d = *source;
    } catch (...) {
        ZKDEBUG_Log(1, "ZAVOSTATE_AssignEx: out of memory");
        return 0;
    }
    // The destination keeps its own references until they are cleared below.
    d->focusRegion = saved.focusRegion;
    d->currentRegion = saved.currentRegion;
    d->editingRegion = saved.editingRegion;
    d->snapshot = saved.snapshot;
    ZAVOSTATE_ClearRegions(d);
    d->snapshot = false;
    d->canvasWidth = saved.canvasWidth;
    d->canvasHeight = saved.canvasHeight;
    d->viewportHeight = saved.viewportHeight;
    d->drawOptions = saved.drawOptions;
    d->timeline = saved.timeline;
    d->hScaleKind = saved.hScaleKind;
    d->vScaleKind = saved.vScaleKind;
    d->sScaleKind = saved.sScaleKind;
    d->spectrogram = saved.spectrogram;
    d->waveformHeight = saved.waveformHeight;
    d->powerGraphHeight = saved.powerGraphHeight;
    d->controlVisibility = saved.controlVisibility;
    d->frameDuration = saved.frameDuration;
    for (int i = 1; i <= 3; ++i) d->cursors[i] = saved.cursors[i];
    d->cursors[0].positionChanged = saved.cursors[0].positionChanged;
    d->levelGuides = saved.levelGuides;
    d->levelGuidesHighlight = saved.levelGuidesHighlight;
    d->levelGuideHighlighted[0] = saved.levelGuideHighlighted[0];
    d->levelGuideHighlighted[1] = saved.levelGuideHighlighted[1];
    if (keepView) {
        d->viewBegin = saved.viewBegin;
        d->viewEnd = saved.viewEnd;
        d->limitedBegin = saved.limitedBegin;
        d->limitedEnd = saved.limitedEnd;
        d->verticalMin = saved.verticalMin;
        d->verticalMax = saved.verticalMax;
        d->spectralMin = saved.spectralMin;
        d->spectralMax = saved.spectralMax;
    }
    ZAVOSTATE_ClearRegions(d);
    d->gainChangeActive = 0;
    d->gainChange = 1.0f;
    d->maxGainChange = 2.0f;
    for (auto& sel : d->selections) sel.active = false;
    RelinkSelections(d);
    for (int i = 0; i < kZavoTrackDisplays; ++i) {
        d->tracks[i].shown = saved.tracks[i].shown;
        d->tracks[i].drawOptions = saved.tracks[i].drawOptions;
        d->tracks[i].minHeight = saved.tracks[i].minHeight;
        d->tracks[i].numLines = saved.tracks[i].numLines;
    }
    // The lifecycle status belongs to the document, not to the restored edit.
    constexpr uint32_t kLifecycle = 0x7FC;
    d->flags = (d->flags & ~kLifecycle) | (saved.flags & kLifecycle);
    // Controls of the configured toolbars keep only their low bits (no hover or press survives).
    if (ZAVOCONFIG_NumToolbarControls)
        for (int slot = 0; slot < kZavoToolbarSlots; ++slot) {
            const int n = std::min(ZAVOCONFIG_NumToolbarControls(slot), kZavoToolbarControls);
            for (int i = 0; i < n; ++i) d->toolbars[slot][1 + i] &= 0xFFu;
        }
    d->configStamp = 0;
    return 1;
}

ZAVO_API uint32_t ZAVOSTATE_EvalChanges(_ZAVOAUDIO* h, _ZAVOSTATE* cur, _ZAVOSTATE* prev) {
    constexpr uint32_t kFull = ZAVOSTATE_FULL_CHANGE_MASK;
    if (!cur || !prev) return kFull;
    if (cur == prev) return 0;
    if (prev->drawOptions & kDrawOptionComplete) return kFull;
    if (cur->canvasWidth != prev->canvasWidth || cur->canvasHeight != prev->canvasHeight ||
        cur->viewportHeight != prev->viewportHeight || cur->levelGuides != prev->levelGuides ||
        cur->levelGuidesHighlight != prev->levelGuidesHighlight || cur->drawOptions != prev->drawOptions)
        return kFull;
    uint32_t view = 0;
    if (cur->waveformHeight != prev->waveformHeight || cur->powerGraphHeight != prev->powerGraphHeight)
        view |= 0x80001418;
    const auto& a = cur->spectrogram;
    const auto& b = prev->spectrogram;
    if ((cur->drawOptions & 2) &&
        (a.dynamicRange != b.dynamicRange || a.fftLength != b.fftLength || a.normalize != b.normalize ||
         a.preEmphasis != b.preEmphasis || a.windowSize != b.windowSize || a.windowKind != b.windowKind ||
         a.colorScheme != b.colorScheme))
        view |= 0x80000000;
    if (cur->timeline != prev->timeline || cur->hScaleKind != prev->hScaleKind) view |= 0x80000010;
    if (cur->vScaleKind != prev->vScaleKind || cur->sScaleKind != prev->sScaleKind) view |= 0x80000008;
    if (cur->viewBegin != prev->viewBegin || cur->viewEnd != prev->viewEnd || cur->limitedBegin != prev->limitedBegin ||
        cur->limitedEnd != prev->limitedEnd)
        view |= 0x80000810;
    if (cur->verticalMin != prev->verticalMin || cur->verticalMax != prev->verticalMax ||
        cur->spectralMin != prev->spectralMin || cur->spectralMax != prev->spectralMax)
        view |= 0x80000008;
    if ((cur->hScaleKind == 4 || prev->hScaleKind == 4) && cur->frameDuration != prev->frameDuration)
        view |= 0x80000010;
    if (cur->channelMask != prev->channelMask) return 0x80000008;
    if (cur->gainChange != prev->gainChange) return 0x80000000;
    if (view) return view;

    uint32_t mask = 0;
    if (!(cur->quickBox == prev->quickBox)) mask |= 0x200;
    bool selDiff = cur->selections.size() != prev->selections.size();
    for (size_t i = 0; !selDiff && i < cur->selections.size(); ++i)
        selDiff = toSamples(h, cur->selections[i].begin) != toSamples(h, prev->selections[i].begin) ||
                  toSamples(h, cur->selections[i].end) != toSamples(h, prev->selections[i].end);
    if (selDiff) mask |= 0x4;
    if (toSamples(h, cur->selecting.begin) != toSamples(h, prev->selecting.begin) ||
        toSamples(h, cur->selecting.end) != toSamples(h, prev->selecting.end) ||
        cur->selectingKind != prev->selectingKind)
        mask |= 0x2;
    if (cur->vScaleSelBegin != prev->vScaleSelBegin || cur->vScaleSelEnd != prev->vScaleSelEnd ||
        cur->sScaleSelBegin != prev->sScaleSelBegin || cur->sScaleSelEnd != prev->sScaleSelEnd)
        mask |= 0x4000;
    if (cur->focusRegion != prev->focusRegion) mask |= 0x40;
    if (cur->regionsHighlight != prev->regionsHighlight) mask |= 0x2000;
    for (int i = 0; i < kZavoTrackDisplays; ++i) {
        const auto& x = cur->tracks[i];
        const auto& y = prev->tracks[i];
        if (x.shown != y.shown || x.drawOptions != y.drawOptions || x.minHeight != y.minHeight ||
            x.numLines != y.numLines || x.fontSize != y.fontSize)
            mask |= kFull;
        else if (x.fontColor != y.fontColor || x.inactiveFontColor != y.inactiveFontColor)
            mask |= 0x2000;
    }
    if (cur->trackPositionShown != prev->trackPositionShown || cur->trackX != prev->trackX || cur->trackY != prev->trackY)
        mask |= 0x20000;
    return mask;
}

ZAVO_API ReturnStatus ZAVOSTATE_NotifyChanges(_ZAVOAUDIO* h, bool force, uint32_t mask) {
    if (!Alive(h)) return 0;
    if (h->flags.load() & ZAVOAUDIO_FLAG_QUIET) return 1;
    if (ZKTHREAD_IsRunningInMainThread()) return ZAVOSTATE_NotifyChangesEx(h, force, mask, nullptr);
    uint64_t word = mask | (force ? (1ull << 32) : 0);
    ZKTHREAD_PostToMainThread3(postedNotify, h, reinterpret_cast<void*>(static_cast<uintptr_t>(h->serial)),
                               reinterpret_cast<void*>(static_cast<uintptr_t>(word)));
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_NotifyChangesEx(_ZAVOAUDIO* h, bool force, uint32_t mask, void* payload) {
    if (!Alive(h)) return 0;
    if (h->flags.load() & ZAVOAUDIO_FLAG_QUIET) return 1;
    _AUDIOSIGNAL* signal;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        if (!h->signal || h->editDepth > 0) return 0;
        signal = h->signal;
    }
    _ZAVOSTATE* s = h->state;
    int64_t stamp = AUDIOSIGNAL_GetTimeStamp(signal, AUDIOSIGNAL_CHANGE_TIME);
    int forceFlag = force ? 1 : 0;
    if (stamp != h->savedStamp) {
        s->fileId = -1;
        s->flags |= ZAVOSTATE_VISUAL_CHANGE_PENDING | ZAVOSTATE_MODIFIED;
        s->pendingMask |= mask;
        s->changeStamp = stamp;
        if (force || stamp != s->notifiedStamp) {
            s->notifiedStamp = stamp;
            int differs = 1;
            ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, &forceFlag, &differs, 0);
        }
    } else {
        s->flags |= ZAVOSTATE_VISUAL_CHANGE_PENDING;
        s->pendingMask |= mask;
        s->changeStamp = stamp;
        bool send = force;
        if (stamp != s->notifiedStamp) {
            s->notifiedStamp = stamp;
            send = true;
        }
        if (send) {
            int differs = 0;
            ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, &forceFlag, &differs, 0);
        }
    }
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_NEEDREDRAW, payload, nullptr, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_SetChanged(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    h->state->flags |= ZAVOSTATE_MODIFIED;
    h->fileStamp = 0;
    int a = 1, b = 1;
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, &a, &b, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_ResetTimeStamps(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    AUDIOSIGNAL_ResetChanges(h->signal);
    h->state->flags &= ~ZAVOSTATE_MODIFIED;
    int64_t stamp = AUDIOSIGNAL_GetTimeStamp(h->signal, AUDIOSIGNAL_CHANGE_TIME);
    h->state->notifiedStamp = stamp;
    h->state->changeStamp = stamp;
    h->savedStamp = stamp;
    int a = 0, b = 0;
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, &a, &b, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_ResetVisualChanges(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    h->state->flags &= ~ZAVOSTATE_VISUAL_CHANGE_PENDING;
    h->state->pendingMask = 0;
    h->state->drawOptions &= ~kDrawOptionComplete;
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_SetTextOnEdit(_ZAVOSTATE* state, const char* text) {
    if (!state || state->snapshot) return 0;
    try {
        if (text)
            state->editText.assign(text);
        else
            std::string().swap(state->editText);
    } catch (...) {
        ZKDEBUG_Log(1, "ZAVOSTATE_SetTextOnEdit: out of memory");
        return 0;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_ResetSelectedControl(_ZAVOSTATE*) { return 1; }

ZAVO_API bool ZAVOSTATE_IsToolbarVisible(_ZAVOSTATE* state, int slot) {
    return state && slot >= 0 && slot < kZavoToolbarSlots && state->toolbars[slot][0] != 0;
}

ZAVO_API uint32_t ZAVOSTATE_GetControlState(_ZAVOSTATE* state, int slot, int control) {
    if (!state || slot < 0 || slot >= kZavoToolbarSlots || control < 0 || control >= kZavoToolbarControls) return 0;
    const uint32_t toolbar = state->toolbars[slot][0];
    if (toolbar == 0 || toolbar == 2) return toolbar;
    if (ZAVOCONFIG_ToolbarControl) {
        const int id = ZAVOCONFIG_ToolbarControl(slot, control);
        if (id == 1 || id == 2) return 1; // spaces read as shown
    }
    return state->toolbars[slot][1 + control];
}

ZAVO_API bool ZAVOSTATE_IsToolControlEnabled(_ZAVOSTATE* state, int slot, int controlId) {
    if (!state || !ZAVOCONFIG_ToolbarControlIndex) return false;
    const int index = ZAVOCONFIG_ToolbarControlIndex(slot, controlId);
    if (index < 0) return false;
    return (ZAVOSTATE_GetControlState(state, slot, index) & (0x1 | 0x8 | 0x10)) != 0;
}

ZAVO_API const _ZAVOTOOLBAR* ZAVOTOOLBAR_Hiden(void) {
    alignas(16) static const unsigned char hidden[512] = {0};
    return reinterpret_cast<const _ZAVOTOOLBAR*>(hidden);
}
ZAVO_API int ZAVOSTATE_VisualToolsKind(_ZAVOSTATE* state) { return state ? state->visualToolKind : 0; }
ZAVO_API bool ZAVOSTATE_IsVisualToolsEnabled(_ZAVOSTATE* state) { return ZAVOSTATE_VisualToolsKind(state) != 0; }
ZAVO_API bool ZAVOSTATE_IsGainChangeEnabled(_ZAVOSTATE* state) {
    return state && state->gainChangeActive && !state->selections.empty();
}
ZAVO_API bool ZAVOAUDIO_HasState(_ZAVOAUDIO* h) { return Alive(h); }
ZAVO_API ReturnStatus ZAVOAUDIO_BeginEdition(_ZAVOAUDIO* h, uint32_t bits) {
    if (!Alive(h)) return 0;
    h->state->editions |= bits;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_EndEdition(_ZAVOAUDIO* h, uint32_t bits) {
    if (!Alive(h)) return 0;
    h->state->editions &= ~bits;
    return 1;
}
ZAVO_API void* ZAVOAUDIO_TranslateAccKeys(void* a, void* b, void* c, void* d, void* e, void* f) {
    return ZAVOCANVAS_TranslateAccKeys(a, b, c, d, e, f);
}

} // extern "C"
