// The document's view of its regions: properties, sets, focus and current region, in-place
// editing, locks, hiding, highlights, navigation and selection.
#include <cstdlib>
#include <cstring>

#include "document/regions_internal.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_regions.h"

using namespace zavo;
using namespace zavo::rgn;

extern "C" {
// The renderer and the interaction controller, when built in.
__attribute__((weak)) void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ZoomEx2(_ZAVOAUDIO* h, int64_t begin, int64_t end, int flags,
                                                     int what);
__attribute__((weak)) _AUDIOREGION* ZAVOCONTROL_RegionOverMouse(void* draw);
__attribute__((weak)) _AUDIOREGION* ZAVOCONTROL_RegionDragged(void* draw);
__attribute__((weak)) _AUDIOREGION* ZAVOCONTROL_RegionOverPosition(void* draw, int x, int y);
__attribute__((weak)) bool ZAVOCONTROL_IsGrabbingRegion(void* draw);
__attribute__((weak)) bool ZAVOCONTROL_DragRegionEnter(void* draw, _AUDIOREGION* r);
__attribute__((weak)) bool ZAVOCONTROL_DragRegionMove(void* draw, _AUDIOREGION* r, int x, int y);
__attribute__((weak)) bool ZAVOCONTROL_DragRegionLeave(void* draw);
}

namespace zavo::rgn {

int TrackIndex(_ZAVOAUDIO* h, const char* id) {
    if (!id) return 0;
    return AUDIOSIGNAL_FindRegionTrackIndex(h->signal, id);
}

bool TrackEditable(_ZAVOAUDIO* h, int track) {
    const char* id = AUDIOREGIONTRACK_GetUniqId(AUDIOSIGNAL_GetRegionTrack(h->signal, track));
    return !id || !AUDIOCUSTOMTRACK_IsReadOnly(id);
}

uint32_t TrackDrawOptions(_ZAVOAUDIO* h, int track) {
    if (!h->state || track < 0 || track >= kZavoTrackDisplays) return 0;
    return h->state->tracks[static_cast<size_t>(track)].drawOptions;
}

ReturnStatus ZoomTo(_ZAVOAUDIO* h, int64_t begin, int64_t end) {
    if (ZAVOAUDIO_ZoomEx2) return ZAVOAUDIO_ZoomEx2(h, begin, end, 0, 15);
    if (!h->state || begin >= end) return 0;
    h->state->viewBegin = begin;
    h->state->viewEnd = end;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

} // namespace zavo::rgn

namespace {

void* drawObject(_ZAVOAUDIO* h) {
    return Alive(h) && ZAVOAUDIO_GetDrawObject ? ZAVOAUDIO_GetDrawObject(h) : nullptr;
}

bool highlightOnly(_ZAVOAUDIO* h) {
    return h->state && h->state->regionsHighlight;
}

int trackOrAny(_ZAVOAUDIO* h, const char* id) {
    if (!id) return -1;
    return AUDIOSIGNAL_FindRegionTrackIndex(h->signal, id);
}

// The same region as the one stored (same handle or shared data).
bool same(void* stored, _AUDIOREGION* r) {
    return stored && r && AUDIOREGION_Compare(static_cast<_AUDIOREGION*>(stored), r);
}

_AUDIOREGION* referenceTried(_ZAVOAUDIO* h, void* _ZAVOSTATE::*slot) {
    if (!HasState(h)) return nullptr;
    if (!ZAVOAUDIO_GetReadAccessEx(h, true)) return nullptr;
    auto* r = static_cast<_AUDIOREGION*>(h->state->*slot);
    _AUDIOREGION* ref = r ? AUDIOREGION_Reference(r) : nullptr;
    ZAVOAUDIO_ReleaseReadAccess(h);
    return ref;
}

} // namespace

extern "C" {

// ---- Properties -------------------------------------------------------------------------------

#define ZAVO_REGION_BOOL(name, expr)                                                                         \
    ZAVO_API bool name(_ZAVOAUDIO* h, _AUDIOREGION* r) {                                                     \
        return Alive(h) && r && (expr);                                                                      \
    }
ZAVO_REGION_BOOL(ZAVOAUDIO_IsMarker, AUDIOREGION_IsMarker(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsPregap, AUDIOREGION_IsPregap(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsAudioLoop, AUDIOREGION_IsLoop(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsAudioRegion, AUDIOREGION_IsRegion(r) && AUDIOREGION_GetTrackIndex(r) == 0)
ZAVO_REGION_BOOL(ZAVOAUDIO_IsRegionSelected, AUDIOREGION_IsSelected(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsRegionDeleted, AUDIOREGION_IsDeleted(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsRegionTemporary, AUDIOREGION_IsTemporary(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsRegionReadOnly, AUDIOREGION_IsReadOnly(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsRegionTextHide, AUDIOREGION_HideText(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_IsRegionLabelHide, AUDIOREGION_HideLabel(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_RegionHasLabel, AUDIOREGION_HasLabel(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_RegionHasComment, AUDIOREGION_HasComment(r))
ZAVO_REGION_BOOL(ZAVOAUDIO_RegionHasChanges, AUDIOREGION_HasChanges(r))
#undef ZAVO_REGION_BOOL

ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionTextHide(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on) {
    return Alive(h) && r && AUDIOREGION_SetHideText(r, on);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionLabelHide(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on) {
    return Alive(h) && r && AUDIOREGION_SetHideLabel(r, on);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionChanged(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on) {
    return Alive(h) && r && AUDIOREGION_SetChanged(r, on);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionReadOnly(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on) {
    return Alive(h) && r && AUDIOREGION_SetReadOnly(r, on);
}
ZAVO_API const char* ZAVOAUDIO_GetRegionLabel(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_GetLabel(r) : nullptr;
}
ZAVO_API const char* ZAVOAUDIO_GetRegionComment(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_GetComment(r) : nullptr;
}
ZAVO_API int ZAVOAUDIO_GetRegionChannel(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_GetChannel(r) : -1;
}
ZAVO_API int ZAVOAUDIO_GetRegionTrackIndex(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_GetTrackIndex(r) : -1;
}
ZAVO_API int64_t ZAVOAUDIO_GetRegionBeginSample(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return HasSignal(h) && r ? AUDIOREGION_BeginSample(r, Format(h)) : -1;
}
ZAVO_API int64_t ZAVOAUDIO_GetRegionEndSample(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return HasSignal(h) && r ? AUDIOREGION_EndSample(r, Format(h)) : -1;
}
ZAVO_API int64_t ZAVOAUDIO_GetRegionNumSamples(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return HasSignal(h) && r ? AUDIOREGION_NumSamples(r, Format(h)) : -1;
}
ZAVO_API double ZAVOAUDIO_GetRegionBegin(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_Begin(r) : -1.0;
}
ZAVO_API double ZAVOAUDIO_GetRegionEnd(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_End(r) : -1.0;
}
ZAVO_API double ZAVOAUDIO_GetRegionDuration(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return Alive(h) && r ? AUDIOREGION_Length(r) : -1.0;
}

// ---- Sets -------------------------------------------------------------------------------------

ZAVO_API bool ZAVOAUDIO_HasRegions(_ZAVOAUDIO* h) {
    return HasSignal(h) && AUDIOSIGNAL_HasRegions(h->signal);
}
ZAVO_API bool ZAVOAUDIO_HasRegionsInTrack(_ZAVOAUDIO* h, int track) {
    return HasSignal(h) && AUDIOSIGNAL_HasRegionsInTrack(h->signal, track);
}
ZAVO_API int ZAVOAUDIO_CountRegions(_ZAVOAUDIO* h, int kind) {
    return HasSignal(h) ? AUDIOSIGNAL_CountRegions(h->signal, -1, kind) : 0;
}
ZAVO_API int ZAVOAUDIO_CountRegionsOfTrack(_ZAVOAUDIO* h, int track, int kind) {
    return HasSignal(h) ? AUDIOSIGNAL_CountRegions(h->signal, track, kind) : 0;
}
ZAVO_API int ZAVOAUDIO_GetRegionsOfTrack(_ZAVOAUDIO* h, int track, int kind, _AUDIOREGION** out,
                                         int capacity) {
    return HasSignal(h) && out && capacity > 0 ? AUDIOSIGNAL_GetRegions(h->signal, out, capacity, track, kind)
                                               : 0;
}
ZAVO_API int ZAVOAUDIO_CountSelectedRegions(_ZAVOAUDIO* h, int track) {
    return HasSignal(h) ? AUDIOSIGNAL_CountSelectedRegionsOfTrack(h->signal, track) : 0;
}
ZAVO_API int ZAVOAUDIO_GetSelectedRegions(_ZAVOAUDIO* h, int track, _AUDIOREGION** out, int capacity) {
    return HasSignal(h) && out && capacity > 0
               ? AUDIOSIGNAL_GetSelectedRegions(h->signal, track, out, capacity)
               : 0;
}
ZAVO_API int ZAVOAUDIO_CountVisibleRegions(_ZAVOAUDIO* h, int64_t begin, int64_t end, int track) {
    return HasSignal(h)
               ? AUDIOSIGNAL_CountVisibleRegionsOfTrack(h->signal, begin, end, track, highlightOnly(h))
               : 0;
}
ZAVO_API int ZAVOAUDIO_GetVisibleRegions(_ZAVOAUDIO* h, int64_t begin, int64_t end, int track,
                                         _AUDIOREGION** out, int capacity) {
    if (!HasSignal(h) || !out || capacity <= 0) return 0;
    return AUDIOSIGNAL_GetVisibleRegionsOfTrack(h->signal, out, capacity, begin, end, track,
                                                highlightOnly(h));
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetMarker(_ZAVOAUDIO* h, int index) {
    return HasSignal(h) ? AUDIOSIGNAL_GetAudioMarker(h->signal, index) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetRegion(_ZAVOAUDIO* h, int index) {
    return HasSignal(h) ? AUDIOSIGNAL_GetAudioRegion(h->signal, index) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetFirstRegion(_ZAVOAUDIO* h, const char* track) {
    return HasSignal(h) ? AUDIOSIGNAL_FindFirstRegion(h->signal, trackOrAny(h, track), highlightOnly(h))
                        : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetLastRegion(_ZAVOAUDIO* h, const char* track) {
    return HasSignal(h) ? AUDIOSIGNAL_FindLastRegion(h->signal, trackOrAny(h, track), highlightOnly(h))
                        : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetFirstSelectedRegion(_ZAVOAUDIO* h, const char* track) {
    return HasSignal(h)
               ? AUDIOSIGNAL_FindFirstSelectedRegion(h->signal, trackOrAny(h, track), highlightOnly(h))
               : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetLastSelectedRegion(_ZAVOAUDIO* h, const char* track) {
    return HasSignal(h)
               ? AUDIOSIGNAL_FindLastSelectedRegion(h->signal, trackOrAny(h, track), highlightOnly(h))
               : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_FindRegionOverPosition(_ZAVOAUDIO* h, const char* track, int64_t sample) {
    if (!HasSignal(h)) return nullptr;
    const int t = trackOrAny(h, track);
    if (track && t < 0) return nullptr;
    return AUDIOSIGNAL_FindRegionOverPositionEx(h->signal, t, sample);
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_FindRegion(_ZAVOAUDIO* h, const char* track, const char* label,
                                            const char* comment, double begin, double end) {
    if (!HasSignal(h)) return nullptr;
    const int t = trackOrAny(h, track);
    if (track && t < 0) return nullptr;
    return AUDIOSIGNAL_FindRegion(h->signal, t, label, comment, begin, end);
}
ZAVO_API bool ZAVOAUDIO_CanMergeSelectedRegions(_ZAVOAUDIO* h) {
    if (!HasSignal(h) || !ZAVOAUDIO_GetReadAccessEx(h, false)) return false;
    const bool r = AUDIOSIGNAL_CanMergeSelectedRegions(h->signal);
    ZAVOAUDIO_ReleaseReadAccess(h);
    return r;
}

// ---- Focus and current region -----------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetFocusOnRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasState(h)) return 0;
    _AUDIOREGION* old = Focus(h);
    if (r && AUDIOREGION_IsEditing(r)) return 0;
    // The focus does not leave a region being edited.
    if (old && !AUDIOREGION_IsDeleted(old) && AUDIOREGION_IsEditing(old)) return 0;
    if (same(old, r) || (!old && !r)) return 1;
    if (r) {
        if (!Send(h, ZAVOAUDIO_REGION_GET_FOCUS, r, old)) return 1;
        Store(h->state->focusRegion, r);
    } else {
        Send(h, ZAVOAUDIO_REGION_LOST_FOCUS, old, nullptr);
        DropRegion(h->state->focusRegion);
    }
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetRegionOnFocus(_ZAVOAUDIO* h) {
    return HasState(h) ? Focus(h) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_ReferenceRegionOnFocus(_ZAVOAUDIO* h) {
    return referenceTried(h, &_ZAVOSTATE::focusRegion);
}
ZAVO_API ReturnStatus ZAVOAUDIO_EventOverFocusedRegion(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    ZAVOSTATE_NotifyChanges(h, false, 0x40);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetCurrentRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasState(h)) return 0;
    _AUDIOREGION* old = Current(h);
    if (same(old, r) || (!old && !r)) return 1;
    if (!r) {
        DropRegion(h->state->currentRegion);
        ZAVOSTATE_NotifyChanges(h, false, 0);
        return 1;
    }
    if (!Send(h, ZAVOAUDIO_REGION_CHANGE_CURRENT, r, old)) return 0;
    double begin = AUDIOREGION_Begin(r), end = AUDIOREGION_End(r);
    Store(h->state->currentRegion, r);
    if (h->signal) {
        const int64_t b = AUDIOREGION_BeginSample(r, Format(h)), e = AUDIOREGION_EndSample(r, Format(h));
        int64_t& p = h->state->cursors[ZAVOCURSOR_EDIT].position;
        if (p < b)
            p = b;
        else if (p > e)
            p = e;
    }
    Send(h, ZAVOAUDIO_REGION_SELECTED, &begin, &end);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetCurrentRegion(_ZAVOAUDIO* h) {
    return HasState(h) ? Current(h) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_ReferenceCurrentRegion(_ZAVOAUDIO* h) {
    return referenceTried(h, &_ZAVOSTATE::currentRegion);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetEditingRegion(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on) {
    if (!HasState(h) || !r) return 0;
    AUDIOREGION_SetEditMode(r, on);
    DropRegion(h->state->editingRegion);
    if (on) h->state->editingRegion = AUDIOREGION_Reference(r);
    return 1;
}
ZAVO_API bool ZAVOAUDIO_IsEditingRegion(_ZAVOAUDIO* h) {
    return HasState(h) && h->state->editingRegion;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetRegionOnEdit(_ZAVOAUDIO* h) {
    return HasState(h) ? static_cast<_AUDIOREGION*>(h->state->editingRegion) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetEditingRegion(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_GetRegionOnEdit(h);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetTextOnEdit(_ZAVOAUDIO* h, const char* text) {
    if (!HasState(h) || !ZAVOSTATE_SetTextOnEdit(h->state, text)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, 0);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionEditLabelMode(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on) {
    if (!HasState(h) || !r) return 0;
    if (on) {
        if (AUDIOREGION_IsEditing(r)) return 1;
        if (!AUDIOREGION_SetEditMode(r, true)) return 0;
        if (!AUDIOREGION_SetHideLabel(r, true)) {
            AUDIOREGION_SetEditMode(r, false);
            return 0;
        }
        if (ZAVOSTATE_SetTextOnEdit(h->state, AUDIOREGION_GetLabel(r)))
            return ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    const bool a = AUDIOREGION_SetEditMode(r, false);
    const bool b = AUDIOREGION_SetHideLabel(r, false);
    const bool c = ZAVOSTATE_SetTextOnEdit(h->state, nullptr);
    const bool n = ZAVOSTATE_NotifyChanges(h, false, 0);
    return on ? 0 : (a && b && c && n);
}

ZAVO_API ReturnStatus ZAVOAUDIO_CloseRegionEditor(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!Alive(h) || !r) return 0;
    return Send(h, ZAVOAUDIO_DISCARD_REGION_ON_EDIT, r);
}

// ---- Locks and hiding ---------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_LockRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!Alive(h) || !r || AUDIOREGION_IsLocked(r)) return 0;
    if (!AUDIOREGION_Lock(r)) return 0;
    // An in-place editor claims the lock by answering 0; an unclaimed lock is undone.
    if (Send(h, ZAVOAUDIO_REGION_LOCKED, r) == 0) return 1;
    AUDIOREGION_Unlock(r);
    return 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UnlockRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!Alive(h) || !r || !AUDIOREGION_IsLocked(r)) return 0;
    if (Send(h, ZAVOAUDIO_REGION_UNLOCKED, r) != 0) return 0;
    return AUDIOREGION_Unlock(r);
}
ZAVO_API ReturnStatus ZAVOAUDIO_HideRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasSignal(h) || !r) return 0;
    if (AUDIOREGION_IsHidden(r)) return 1;
    if (!AUDIOREGION_Hide(r)) return 0;
    ZAVOAUDIO_SetFocusOnRegion(h, nullptr);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UnhideRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasSignal(h) || !r) return 0;
    if (!AUDIOREGION_IsHidden(r)) return 1;
    if (!AUDIOREGION_Unhide(r)) return 0;
    ZAVOAUDIO_SetFocusOnRegion(h, nullptr);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsRegionVisible(_ZAVOAUDIO* h, _AUDIOREGION* r, bool fully) {
    if (!HasSignal(h) || !h->state || !r || AUDIOREGION_IsDeleted(r)) return false;
    const double vb = AUDIOSIGNAL_Time(h->signal, h->state->viewBegin);
    const double ve = AUDIOSIGNAL_Time(h->signal, h->state->viewEnd);
    const double b = AUDIOREGION_Begin(r), e = AUDIOREGION_End(r);
    if (fully) return b > vb && e < ve;
    return b <= ve && e >= vb;
}
ZAVO_API bool ZAVOAUDIO_IsRegionActive(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasState(h) || !r) return false;
    if (!h->state->regionsHighlight) return true;
    return !AUDIOREGION_IsDeleted(r) && AUDIOREGION_IsHighlighted(r);
}

// ---- Highlights -----------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetHighlight(_ZAVOAUDIO* h, int64_t begin, int64_t end, const char* label) {
    if (!HasSignal(h) || !h->state) return 0;
    _ZAVOSTATE* s = h->state;
    const char* text = label ? label : "";
    const int64_t lo = begin < end ? begin : end, hi = begin < end ? end : begin;
    if (lo == s->highlightBegin && hi == s->highlightEnd && std::strncmp(text, s->highlightLabel, 256) == 0)
        return 1;
    s->highlightBegin = begin;
    s->highlightEnd = end;
    std::strncpy(s->highlightLabel, text, sizeof s->highlightLabel - 1);
    s->highlightLabel[sizeof s->highlightLabel - 1] = 0;
    ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ClearHighlight(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_SetHighlight(h, -1, -1, nullptr);
}
ZAVO_API ReturnStatus ZAVOAUDIO_GetHighlight(_ZAVOAUDIO* h, int64_t* begin, int64_t* end, char* label,
                                             int size) {
    if (!HasState(h)) return 0;
    if (begin) *begin = h->state->highlightBegin;
    if (end) *end = h->state->highlightEnd;
    if (label && size > 0) {
        std::strncpy(label, h->state->highlightLabel, static_cast<size_t>(size) - 1);
        label[size - 1] = 0;
    }
    return 1;
}
ZAVO_API bool ZAVOAUDIO_RegionsContainsString(_ZAVOAUDIO* h, const char* text, bool caseSensitive) {
    return HasSignal(h) && AUDIOSIGNAL_RegionsContainString(h->signal, text, caseSensitive);
}
ZAVO_API int ZAVOAUDIO_RegionsHighlightString(_ZAVOAUDIO* h, const char* text, bool caseSensitive) {
    if (!HasSignal(h)) return 0;
    const int n = AUDIOSIGNAL_RegionsHighlightString(h->signal, text, caseSensitive);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return n;
}
ZAVO_API int ZAVOAUDIO_RegionsClearHighlight(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return 0;
    const int n = AUDIOSIGNAL_RegionsClearHighlight(h->signal);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return n;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionsHighlight(_ZAVOAUDIO* h, bool on) {
    if (!HasState(h)) return 0;
    if (static_cast<bool>(h->state->regionsHighlight) != on) {
        h->state->regionsHighlight = on ? 1 : 0;
        ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    }
    return 1;
}
ZAVO_API bool ZAVOAUDIO_GetRegionsHighlight(_ZAVOAUDIO* h) {
    return HasState(h) && h->state->regionsHighlight;
}
ZAVO_API bool ZAVOAUDIO_ShowRegionInsertHighlight(_ZAVOAUDIO* h, _AUDIOREGION*) {
    return HasSignal(h) && h->state;
}
ZAVO_API bool ZAVOAUDIO_HideRegionInsertHighlight(_ZAVOAUDIO* h) {
    return HasSignal(h) && h->state;
}

// ---- Navigation ---------------------------------------------------------------------------------------

ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, bool hierarchical) {
    if (!HasSignal(h) || !r) return nullptr;
    return hierarchical ? AUDIOSIGNAL_FindNextRegion(h->signal, r, highlightOnly(h))
                        : AUDIOSIGNAL_FindNextOnTrackRegion(h->signal, r, highlightOnly(h));
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, bool hierarchical) {
    if (!HasSignal(h) || !r) return nullptr;
    return hierarchical ? AUDIOSIGNAL_FindPrevRegion(h->signal, r, highlightOnly(h))
                        : AUDIOSIGNAL_FindPrevOnTrackRegion(h->signal, r, highlightOnly(h));
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return ZAVOAUDIO_GetNextRegionEx(h, r, false);
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return ZAVOAUDIO_GetPrevRegionEx(h, r, false);
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextTopLevelRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return HasSignal(h) && r ? AUDIOSIGNAL_FindNextTopLevelRegion(h->signal, r, highlightOnly(h)) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevTopLevelRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return HasSignal(h) && r ? AUDIOSIGNAL_FindPrevTopLevelRegion(h->signal, r, highlightOnly(h)) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextMarkerFromPosition(_ZAVOAUDIO* h, int64_t sample) {
    return HasSignal(h) ? AUDIOSIGNAL_FindNextMarkerFromPosition(h->signal, sample) : nullptr;
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevMarkerFromPosition(_ZAVOAUDIO* h, int64_t sample) {
    return HasSignal(h) ? AUDIOSIGNAL_FindPrevMarkerFromPosition(h->signal, sample) : nullptr;
}
ZAVO_API int64_t ZAVOAUDIO_GetNextMarkerSamplePosition(_ZAVOAUDIO* h, int64_t sample) {
    return HasSignal(h) ? AUDIOSIGNAL_GetNextMarkerPosition(h->signal, sample) : -1;
}
ZAVO_API int64_t ZAVOAUDIO_GetPrevMarkerSamplePosition(_ZAVOAUDIO* h, int64_t sample) {
    return HasSignal(h) ? AUDIOSIGNAL_GetPrevMarkerPosition(h->signal, sample) : -1;
}
ZAVO_API int ZAVOAUDIO_MarkerCount(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->nextMarkerNumber++;
}

// ---- Selecting ------------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SelectRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, bool show) {
    if (!HasSignal(h) || !h->state || !r || AUDIOREGION_IsDeleted(r)) return 0;
    if (!AUDIOREGION_IsSelected(r)) {
        if (!AUDIOREGION_Select(r)) return 0;
        ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    }
    h->state->cursors[ZAVOCURSOR_EDIT].visible = false;
    ZAVOAUDIO_SetCurrentRegion(h, r);
    if (!show || (TrackDrawOptions(h, AUDIOREGION_GetTrackIndex(r)) & 0x400) ||
        ZAVOAUDIO_IsRegionVisible(h, r, true))
        return 1;
    const int64_t vb = h->state->viewBegin, ve = h->state->viewEnd, len = ve - vb;
    const int64_t b = AUDIOREGION_BeginSample(r, Format(h)), e = AUDIOREGION_EndSample(r, Format(h));
    int64_t margin = static_cast<int64_t>(static_cast<double>(len) * 0.025);
    int64_t shift;
    if (e > ve)
        shift = e - ve;
    else if (b < vb) {
        shift = b - vb;
        margin = -margin;
    } else
        return 1;
    if (shift == 0) return 1;
    const int64_t m = margin < 0 ? -margin : margin;
    int64_t nb, ne;
    if (len < (e - b) + 2 * m) {
        nb = b - m;
        ne = e + m;
    } else {
        nb = vb + shift + margin;
        ne = ve + shift + margin;
    }
    const int64_t n = AUDIOSIGNAL_NumFrames(h->signal), newLen = ne - nb;
    if (ne > n) {
        ne = n - 1;
        nb = ne - newLen;
    }
    if (nb < 0) {
        nb = 0;
        ne = newLen;
    }
    return ZoomTo(h, nb, ne);
}

ZAVO_API ReturnStatus ZAVOAUDIO_UnselectRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasSignal(h) || !r) return 0;
    if (!AUDIOREGION_IsSelected(r)) return 1;
    if (!AUDIOREGION_Unselect(r)) return 0;
    ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UnselectAllRegionsOfTrack(_ZAVOAUDIO* h, int track) {
    if (!HasSignal(h)) return 0;
    if (AUDIOSIGNAL_CountSelectedRegionsOfTrack(h->signal, track) == 0) return 1;
    if (!AUDIOSIGNAL_UnselectAllRegionsOfTrack(h->signal, track)) return 0;
    ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UnselectAllRegions(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return 0;
    if (AUDIOSIGNAL_CountSelectedRegions(h->signal) == 0) return 1;
    if (!AUDIOSIGNAL_UnselectAllRegions(h->signal)) return 0;
    ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SelectRegions(_ZAVOAUDIO* h, _AUDIOREGION* from, _AUDIOREGION* to) {
    if (!HasSignal(h) || !from || !to) return 0;
    const bool back = AUDIOREGION_BeginSample(to, Format(h)) < AUDIOREGION_BeginSample(from, Format(h));
    for (_AUDIOREGION* r = from; r;) {
        if (!AUDIOREGION_IsSelected(r)) ZAVOAUDIO_SelectRegionEx(h, r, true);
        if (AUDIOREGION_Compare(r, to)) break;
        r = back ? ZAVOAUDIO_GetPrevRegion(h, r) : ZAVOAUDIO_GetNextRegion(h, r);
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToFirstRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasState(h) || !h->signal) return 0;
    if (!r) r = Current(h);
    if (!r) return 0;
    _AUDIOREGION* first =
        AUDIOSIGNAL_FindFirstRegion(h->signal, AUDIOREGION_GetTrackIndex(r), highlightOnly(h));
    return first ? ZAVOAUDIO_SelectRegions(h, r, first) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToLastRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasState(h) || !h->signal) return 0;
    if (!r) r = Current(h);
    if (!r) return 0;
    _AUDIOREGION* last =
        AUDIOSIGNAL_FindLastRegion(h->signal, AUDIOREGION_GetTrackIndex(r), highlightOnly(h));
    return last ? ZAVOAUDIO_SelectRegions(h, r, last) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAllRegionsEx(_ZAVOAUDIO* h, const char* track) {
    if (!HasSignal(h)) return 0;
    _AUDIOREGION* first = ZAVOAUDIO_GetFirstRegion(h, track);
    _AUDIOREGION* last = ZAVOAUDIO_GetLastRegion(h, track);
    return first && last ? ZAVOAUDIO_SelectRegions(h, first, last) : 0;
}

namespace {
void addRegionSelections(_ZAVOAUDIO* h, int track) {
    const int64_t n = AUDIOSIGNAL_NumFrames(h->signal);
    const int count = AUDIOSIGNAL_CountVisibleRegionsOfTrack(h->signal, 0, n, track, highlightOnly(h));
    if (count <= 0) return;
    auto* list = static_cast<_AUDIOREGION**>(std::calloc(static_cast<size_t>(count), sizeof(_AUDIOREGION*)));
    if (!list) return;
    const int got =
        AUDIOSIGNAL_GetVisibleRegionsOfTrack(h->signal, list, count, 0, n, track, highlightOnly(h));
    for (int i = 0; i < got; ++i) {
        _AUDIOREGION* r = list[i];
        if (AUDIOREGION_Kind(r) & 3) continue; // markers and loops select nothing
        ZAVOAUDIO_AddSelectionEx(h, AUDIOREGION_BeginSample(r, Format(h)),
                                 AUDIOREGION_EndSample(r, Format(h)), -1, 7);
    }
    std::free(list);
}
} // namespace

ZAVO_API ReturnStatus ZAVOAUDIO_SelectAudioFromAllRegions(_ZAVOAUDIO* h, const char* track) {
    if (!HasSignal(h) || !h->state) return 0;
    int t = track ? AUDIOSIGNAL_FindRegionTrackIndex(h->signal, track) : 0;
    if (t < 0) t = 0;
    const int64_t n = AUDIOSIGNAL_NumFrames(h->signal);
    if (AUDIOSIGNAL_CountVisibleRegionsOfTrack(h->signal, 0, n, t, highlightOnly(h)) <= 0) return 0;
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11);
    addRegionSelections(h, t);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAudioFromAllRegionsOnVisibleTracks(_ZAVOAUDIO* h) {
    if (!HasSignal(h) || !h->state) return 0;
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11);
    for (int t = 0; t < AUDIOSIGNAL_NumRegionTracks(h->signal); ++t) {
        _AUDIOREGIONTRACK* rec = AUDIOSIGNAL_GetRegionTrack(h->signal, t);
        const char* id = AUDIOREGIONTRACK_GetUniqId(rec);
        if (AUDIOREGIONTRACK_IsDeleted(rec) || !id || !AUDIOCUSTOMTRACK_IsVisibleEx(id, false)) continue;
        addRegionSelections(h, t);
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectFocusedRegion(_ZAVOAUDIO* h) {
    if (!HasSignal(h) || !h->state || !Focus(h)) return 0;
    _AUDIOREGION* r = Focus(h);
    const int64_t b = AUDIOREGION_BeginSample(r, Format(h)), e = AUDIOREGION_EndSample(r, Format(h));
    const bool selected = ZAVOAUDIO_SelectAudioEx(h, b, e, -1, 7);
    const bool moved = ZAVOAUDIO_SetCursorPositionEx2(h, 0, b, 15);
    return selected && moved;
}

// ---- Forwards to the renderer and the controller ------------------------------------------------------

ZAVO_API bool ZAVOAUDIO_GetRegionDrawRect(_ZAVOAUDIO* h, _AUDIOREGION* r, _ZAVORECT* rect) {
    void* d = drawObject(h);
    return d && ZAVODRAW_GetVisibleRegionRect(d, r, rect);
}
ZAVO_API bool ZAVOAUDIO_GetMarkerLabelEditRect(_ZAVOAUDIO* h, _AUDIOREGION* r, _ZAVORECT* rect) {
    void* d = drawObject(h);
    return d && ZAVODRAW_GetVisibleMarkerLabelEditRect(d, r, rect);
}
ZAVO_API int64_t ZAVOAUDIO_GetNearestVisibleRegionEdgePosition(_ZAVOAUDIO* h, int64_t sample) {
    void* d = drawObject(h);
    if (!d || !HasSignal(h)) return -1;
    return ZAVODRAW_GetNearestVisibleRegionEdgePosition(d, Format(h), sample);
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_RegionOverMouse(_ZAVOAUDIO* h) {
    return CallDraw(drawObject(h), ZAVOCONTROL_RegionOverMouse);
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_RegionDragged(_ZAVOAUDIO* h) {
    return CallDraw(drawObject(h), ZAVOCONTROL_RegionDragged);
}
ZAVO_API _AUDIOREGION* ZAVOAUDIO_RegionOverPosition(_ZAVOAUDIO* h, int x, int y) {
    return CallDraw(drawObject(h), ZAVOCONTROL_RegionOverPosition, x, y);
}
ZAVO_API bool ZAVOAUDIO_IsGrabbingRegion(_ZAVOAUDIO* h) {
    return CallDraw(drawObject(h), ZAVOCONTROL_IsGrabbingRegion);
}
ZAVO_API bool ZAVOAUDIO_DragRegionStarted(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return CallDraw(HasSignal(h) ? drawObject(h) : nullptr, ZAVOCONTROL_DragRegionEnter, r);
}
ZAVO_API bool ZAVOAUDIO_DragRegionMove(_ZAVOAUDIO* h, _AUDIOREGION* r, int x, int y) {
    return CallDraw(HasSignal(h) ? drawObject(h) : nullptr, ZAVOCONTROL_DragRegionMove, r, x, y);
}
ZAVO_API bool ZAVOAUDIO_DragRegionFinished(_ZAVOAUDIO* h) {
    return CallDraw(HasSignal(h) ? drawObject(h) : nullptr, ZAVOCONTROL_DragRegionLeave);
}
ZAVO_API int64_t ZAVOAUDIO_ConvertToMarkerCanvasPosition(_ZAVOAUDIO* h, int64_t sample) {
    if (!HasState(h) || sample < 0) return -1;
    const _ZAVOSTATE* s = h->state;
    if (s->visualToolKind == 1 && sample > s->tools.right) return sample - s->tools.length;
    return sample;
}

} // extern "C"
