// Region edits of a document: each change of the signal's regions is recorded as one undo step.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/regions_internal.h"
#include "zavo/zavo_regions.h"

using namespace zavo;
using namespace zavo::rgn;

namespace {

constexpr uint32_t kMaskRegions = 0x2000;
constexpr uint32_t kMaskBounds = 0x100;
constexpr uint32_t kMaskMoved = 0x80;
constexpr uint32_t kMaskMarker = 0x8000;

_ZAVOUNDOSCRIPT* newScript(_ZAVOAUDIO* h, const char* label) {
    return ZAVOUNDO_CreateUndoScript(h, label, h->state);
}
void drop(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT*& s) {
    if (s) ZAVOUNDO_DestroyUndoScript(h, s);
    s = nullptr;
}
bool editAccess(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_GetEditAccessEx(h, true);
}
void release(_ZAVOAUDIO* h) {
    ZAVOAUDIO_ReleaseEditAccess(h);
}
bool external(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return r && AUDIOSIGNAL_IsRegionExternal(h->signal, r);
}
bool trackExternal(_ZAVOAUDIO* h, int t) {
    return AUDIOREGIONTRACK_IsExternal(AUDIOSIGNAL_GetRegionTrack(h->signal, t));
}
void externalChanged(_ZAVOAUDIO* h) {
    Send(h, ZAVOAUDIO_EXTERNAL_REGION_CHANGED);
}
bool regionEditable(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    return TrackEditable(h, AUDIOREGION_GetTrackIndex(r));
}
bool interacting(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_IsInteracting(h);
}

// Releases the focus reference without an event when it names r.
void forgetFocus(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (h->state && Focus(h) && AUDIOREGION_Compare(Focus(h), r)) DropRegion(h->state->focusRegion);
}
void forgetCurrent(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (h->state && Current(h) && AUDIOREGION_Compare(Current(h), r)) ZAVOAUDIO_SetCurrentRegion(h, nullptr);
}

std::vector<_AUDIOREGION*> selectedRegions(_ZAVOAUDIO* h, int track) {
    const int n = AUDIOSIGNAL_CountSelectedRegionsOfTrack(h->signal, track);
    std::vector<_AUDIOREGION*> v(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) v.resize(static_cast<size_t>(AUDIOSIGNAL_GetSelectedRegions(h->signal, track, v.data(), n)));
    return v;
}

// Comment, label, channel and the kind conversions: script first, change, push only when the
// signal accepted the change.
template <typename F>
ReturnStatus recordedChange(_ZAVOAUDIO* h, _AUDIOREGION* r, const char* label, bool withTrack, F change) {
    _ZAVOUNDOSCRIPT* s = newScript(h, label);
    if (!s) return 0;
    if ((withTrack && !ZAVOUNDO_AddRevertTrack(s, h->signal, AUDIOREGION_GetTrackIndex(r))) ||
        !ZAVOUNDO_AddRevertRegion(s, r) || !editAccess(h)) {
        drop(h, s);
        return 0;
    }
    const bool changed = change();
    bool pushed = false;
    if (changed)
        pushed = ZAVOUNDO_PushUndoScript(h, s);
    else
        drop(h, s);
    release(h);
    if (external(h, r)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return changed && pushed;
}

// Begin, end, move and resize: access first; no script during an interaction; a refused change
// leaves nothing.
template <typename F>
ReturnStatus boundsChange(_ZAVOAUDIO* h, _AUDIOREGION* r, const char* label, bool alwaysRecord, uint32_t mask,
                          bool sendExternal, F change) {
    if (!HasSignal(h) || !r || !regionEditable(h, r)) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = nullptr;
    if (alwaysRecord || !interacting(h)) {
        s = newScript(h, label);
        if (!s || !ZAVOUNDO_AddRevertTrack(s, h->signal, AUDIOREGION_GetTrackIndex(r)) ||
            !ZAVOUNDO_AddRevertRegion(s, r)) {
            drop(h, s);
            release(h);
            return 0;
        }
    }
    if (!change()) {
        drop(h, s);
        release(h);
        return 0;
    }
    ReturnStatus ok = 1;
    if (s) ok = ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (sendExternal && external(h, r)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, mask);
    return ok;
}

// Runs a script that was never pushed (undoing what it recorded) and destroys it; the focus and
// current region survive the state the script puts back.
void revertAndDrop(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT*& s) {
    _AUDIOREGION* focus = h->state && Focus(h) ? AUDIOREGION_Reference(Focus(h)) : nullptr;
    _AUDIOREGION* current = h->state && Current(h) ? AUDIOREGION_Reference(Current(h)) : nullptr;
    ZAVOUNDO_ExecuteUndoScript(h, s);
    drop(h, s);
    if (h->state) {
        if (focus && !Focus(h)) Store(h->state->focusRegion, focus);
        if (current && !Current(h)) Store(h->state->currentRegion, current);
    }
    if (focus) AUDIOREGION_Dispose(&focus);
    if (current) AUDIOREGION_Dispose(&current);
}

} // namespace

extern "C" {

// ---- Markers ------------------------------------------------------------------------------------

ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddMarkerToPosition(_ZAVOAUDIO* h, const char* label, double time) {
    if (!HasSignal(h) || !h->state) return nullptr;
    char name[64];
    if (!label) {
        std::snprintf(name, sizeof name, "marker %d", ZAVOAUDIO_MarkerCount(h));
        label = name;
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return nullptr;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Add Marker");
    _AUDIOREGION* m = s ? AUDIOSIGNAL_AddMarker(h->signal, label, time) : nullptr;
    if (!m || !ZAVOUNDO_AddRevertCreateRegion(s, m)) {
        if (m) AUDIOSIGNAL_DeleteRegion(h->signal, m, AUDIOSIGNAL_DELETEREGION_FORCE);
        drop(h, s);
        release(h);
        return nullptr;
    }
    ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (external(h, m)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return m;
}

ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddMarkerToSample(_ZAVOAUDIO* h, int64_t sample, const char* label) {
    if (!HasSignal(h)) return nullptr;
    return ZAVOAUDIO_AddMarkerToPosition(h, label, AUDIOSIGNAL_Time(h->signal, sample));
}

ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddMarker(_ZAVOAUDIO* h, const char* label) {
    if (!HasSignal(h) || !h->state) return nullptr;
    int64_t p;
    if (ZAVOAUDIO_IsRecording(h))
        p = ZAVOAUDIO_GetRecordPosition(h);
    else if (ZAVOAUDIO_IsPlaying(h))
        p = ZAVOAUDIO_GetPlayCursorPosition(h);
    else
        p = ZAVOAUDIO_GetCursorPositionEx(h, ZAVOCURSOR_EDIT);
    return ZAVOAUDIO_AddMarkerToSample(h, p, label);
}

ZAVO_API ReturnStatus ZAVOAUDIO_MoveMarker(_ZAVOAUDIO* h, _AUDIOREGION* r, int64_t sample) {
    if (!HasSignal(h) || !h->state) return 0;
    const double t = AUDIOSIGNAL_Time(h->signal, sample);
    return boundsChange(h, r, "Move Marker", false, kMaskMarker, false,
                        [&] { return AUDIOSIGNAL_MoveRegion(h->signal, r, t); });
}

// ---- Importing ----------------------------------------------------------------------------------

ZAVO_API int ZAVOAUDIO_ImportRegions(_ZAVOAUDIO* h, const char* file, const char* format) {
    if (!HasSignal(h) || !file || !format) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Import Regions");
    if (!s || !ZAVOUNDO_AddRevertAllRegions(s, h->signal)) {
        drop(h, s);
        release(h);
        return 0;
    }
    const int r = AUDIOSIGNAL_ReadRegionsEx(h->signal, file, format, 0x100);
    if (r) {
        ZAVOUNDO_PushUndoScript(h, s);
        release(h);
    } else {
        // Whatever the failed read left is reverted; both stacks stay as they were.
        release(h);
        revertAndDrop(h, s);
    }
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return r;
}

// ---- Creating -------------------------------------------------------------------------------------

ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddRegion(_ZAVOAUDIO* h, const char* track, const char* label,
                                           const char* comment) {
    if (!HasSignal(h) || !h->state || h->state->selections.empty()) return nullptr;
    const int t = TrackIndex(h, track);
    if (t < 0 || !TrackEditable(h, t) || !editAccess(h)) return nullptr;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Add Region");
    if (!s || !ZAVOUNDO_AddRevertAllLinkedTracks(s, h->signal, t)) {
        drop(h, s);
        release(h);
        return nullptr;
    }
    _AUDIOREGION* last = nullptr;
    bool ext = false;
    const std::vector<_ZAVOSELECTION> sels = h->state->selections;
    for (const auto& sel : sels) {
        _AUDIOREGION* r = AUDIOSIGNAL_AddRegionToTrackEx2(h->signal, 0, label ? label : "undef", comment,
                                                          nullptr, t, sel.begin, sel.end);
        if (!r) continue;
        ZAVOUNDO_AddRevertCreateRegion(s, r);
        ext = ext || external(h, r);
        last = r;
    }
    if (last)
        ZAVOUNDO_PushUndoScript(h, s);
    else
        drop(h, s);
    release(h);
    if (ext) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return last;
}

ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddLoop(_ZAVOAUDIO* h, const char* label) {
    if (!HasSignal(h) || !h->state || h->state->selections.empty() || !TrackEditable(h, 0)) return nullptr;
    if (!editAccess(h)) return nullptr;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Add Loop");
    if (!s || !ZAVOUNDO_AddRevertTrack(s, h->signal, 0)) {
        drop(h, s);
        release(h);
        return nullptr;
    }
    _AUDIOREGION* last = nullptr;
    const std::vector<_ZAVOSELECTION> sels = h->state->selections;
    for (const auto& sel : sels) {
        _AUDIOREGION* r = AUDIOSIGNAL_AddLoop(h->signal, label ? label : "undef", sel.begin, sel.end);
        if (!r) continue;
        ZAVOUNDO_AddRevertCreateRegion(s, r);
        last = r;
    }
    if (last)
        ZAVOUNDO_PushUndoScript(h, s);
    else
        drop(h, s);
    release(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return last;
}

namespace {

// The format questions before a region or marker the file format cannot keep; false when refused.
bool askFormat(_ZAVOAUDIO* h, bool marker, bool externalTrack, bool& accepted) {
    accepted = false;
    if (Status(h) & ZAVOAUDIO_STATUS_READONLY) return true;
    if (marker && !ZAVOAUDIO_FormatSupportMarkers(h)) {
        if (!Send(h, ZAVOAUDIO_FORMAT_DONT_SUPPORT_MARKERS)) return false;
        accepted = true;
    } else if (!marker && !externalTrack && !ZAVOAUDIO_FormatSupportRegions(h)) {
        if (!Send(h, ZAVOAUDIO_FORMAT_DONT_SUPPORT_REGIONS)) return false;
        accepted = true;
    }
    return true;
}

// The script chosen by the no-undo and append flags; owned tells whether it is new.
_ZAVOUNDOSCRIPT* chooseScript(_ZAVOAUDIO* h, int flags, const char* label, bool& owned) {
    owned = false;
    if (flags & ZAVOREGION_CREATE_NOUNDO) return nullptr;
    if (flags & ZAVOREGION_CREATE_APPENDUNDO) {
        if (_ZAVOUNDOSCRIPT* s = ZAVOUNDO_NextUndoScript(h)) return s;
    }
    owned = true;
    return newScript(h, label ? label : "Add Region");
}

} // namespace

ZAVO_API _AUDIOREGION* ZAVOAUDIO_CreateRegionEx2(_ZAVOAUDIO* h, const char* track, int64_t begin, int64_t end,
                                                 const char* label, const char* comment, const char* uuid,
                                                 int flags, const char* undoLabel) {
    if (!HasSignal(h) || !h->state || !track) return nullptr;
    const int t = AUDIOSIGNAL_FindRegionTrackIndex(h->signal, track);
    if (t < 0) return nullptr;
    if (!(flags & ZAVOREGION_CREATE_FORCE) && !TrackEditable(h, t)) return nullptr;
    bool accepted = false;
    if (!askFormat(h, begin == end, trackExternal(h, t), accepted)) return nullptr;
    if (AUDIOCUSTOMTRACK_IsTemporary(track)) flags |= ZAVOREGION_CREATE_TEMPORARY;
    if (!ZAVOAUDIO_GetWriteAccessEx(h, false)) return nullptr;
    bool owned = false;
    _ZAVOUNDOSCRIPT* s = chooseScript(h, flags, undoLabel, owned);
    if (s && !ZAVOUNDO_AddRevertAllLinkedTracks(s, h->signal, t)) {
        if (owned) drop(h, s);
        ZAVOAUDIO_ReleaseWriteAccess(h);
        return nullptr;
    }
    _AUDIOREGION* out[AUDIOREGION_MAX_TRACKS] = {};
    const int n = AUDIOSIGNAL_CreateRegionsOnTrack(
        h->signal, static_cast<unsigned>(flags), label ? label : "undef", comment, uuid, t,
        AUDIOSIGNAL_Time(h->signal, begin), AUDIOSIGNAL_Time(h->signal, end), out);
    if (n <= 0) {
        if (owned) drop(h, s);
        ZAVOAUDIO_ReleaseWriteAccess(h);
        return nullptr;
    }
    if (s) {
        ZAVOUNDO_AddRevertCreateRegions(s, out, n);
        if (owned) ZAVOUNDO_PushUndoScript(h, s);
    }
    if (accepted) SetStatus(h, ZAVOAUDIO_STATUS_READONLY, true);
    RaiseContent(h);
    ZAVOAUDIO_ReleaseWriteAccess(h);
    if (external(h, out[0])) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return out[0];
}

ZAVO_API _AUDIOREGION* ZAVOAUDIO_CreateLoopEx(_ZAVOAUDIO* h, int64_t begin, int64_t end, const char* label,
                                              int flags, const char* undoLabel) {
    if (!HasSignal(h) || !h->state) return nullptr;
    if (!(flags & ZAVOREGION_CREATE_FORCE) && !TrackEditable(h, 0)) return nullptr;
    bool accepted = false;
    if (!askFormat(h, begin == end, false, accepted)) return nullptr;
    if (!ZAVOAUDIO_GetWriteAccessEx(h, false)) return nullptr;
    bool owned = false;
    _ZAVOUNDOSCRIPT* s = chooseScript(h, flags, undoLabel, owned);
    if (s && !ZAVOUNDO_AddRevertTrack(s, h->signal, 0)) {
        if (owned) drop(h, s);
        ZAVOAUDIO_ReleaseWriteAccess(h);
        return nullptr;
    }
    _AUDIOREGION* r =
        AUDIOSIGNAL_AddLoop(h->signal, label ? label : "undef", AUDIOSIGNAL_Time(h->signal, begin),
                            AUDIOSIGNAL_Time(h->signal, end));
    if (!r) {
        if (owned) drop(h, s);
        ZAVOAUDIO_ReleaseWriteAccess(h);
        return nullptr;
    }
    if (s) {
        ZAVOUNDO_AddRevertCreateRegion(s, r);
        if (owned) ZAVOUNDO_PushUndoScript(h, s);
    }
    if (accepted) SetStatus(h, ZAVOAUDIO_STATUS_READONLY, true);
    RaiseContent(h);
    ZAVOAUDIO_ReleaseWriteAccess(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return r;
}

// ---- Deleting -----------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_DeleteRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, int flags) {
    if (!HasSignal(h) || !r || !AUDIOREGION_CanDelete(r)) return 0;
    const bool force = flags & ZAVOREGION_DELETE_FORCE;
    if (!force && !regionEditable(h, r)) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = force ? nullptr : newScript(h, "Delete Region");
    if (!force && !s) {
        release(h);
        return 0;
    }
    forgetCurrent(h, r);
    if (s) ZAVOUNDO_AddRevertTrack(s, h->signal, AUDIOREGION_GetTrackIndex(r));
    ReturnStatus result = 1;
    if (AUDIOREGION_CanDelete(r)) {
        forgetFocus(h, r);
        if (s) ZAVOUNDO_AddRevertRegion(s, r);
        if (AUDIOSIGNAL_DeleteRegion(h->signal, r, static_cast<unsigned>(flags))) {
            if (s) result = ZAVOUNDO_PushUndoScript(h, s);
            s = nullptr;
        }
    }
    drop(h, s);
    release(h);
    if (external(h, r)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_UndeleteRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, int flags) {
    if (!HasSignal(h) || !r) return 0;
    const bool force = flags & ZAVOREGION_DELETE_FORCE;
    if (!force && !regionEditable(h, r)) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = force ? nullptr : newScript(h, "Undelete Region");
    forgetCurrent(h, r);
    ReturnStatus result = 1;
    if (s && !ZAVOUNDO_AddRevertTrack(s, h->signal, AUDIOREGION_GetTrackIndex(r))) result = 0;
    if (result && (AUDIOREGION_IsDeleted(r) || force)) {
        if (s) ZAVOUNDO_AddRevertRegion(s, r);
        if (AUDIOSIGNAL_UndeleteRegion(h->signal, r, static_cast<unsigned>(flags)) && s) {
            result = ZAVOUNDO_PushUndoScript(h, s);
            s = nullptr;
        }
    }
    drop(h, s);
    release(h);
    if (external(h, r)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return force ? 1 : result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_DelSelectedRegions(_ZAVOAUDIO* h) {
    if (!HasSignal(h) || !h->state) return 0;
    if (AUDIOSIGNAL_CountSelectedRegions(h->signal) == 0) return 1;
    bool eligible[AUDIOREGION_MAX_TRACKS] = {};
    for (int t = 0; t < AUDIOSIGNAL_NumRegionTracks(h->signal) && t < AUDIOREGION_MAX_TRACKS; ++t) {
        _AUDIOREGIONTRACK* rec = AUDIOSIGNAL_GetRegionTrack(h->signal, t);
        const char* id = AUDIOREGIONTRACK_GetUniqId(rec);
        eligible[t] = !AUDIOREGIONTRACK_IsDeleted(rec) && TrackEditable(h, t) &&
                      (t == 0 || ZAVOAUDIO_VisibleCustomTrack(h, id));
    }
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Delete Regions");
    if (!s || !ZAVOUNDO_AddRevertTracks(s, h->signal)) {
        drop(h, s);
        release(h);
        return 0;
    }
    const std::vector<_AUDIOREGION*> sel = selectedRegions(h, -1);
    _AUDIOREGION* next = sel.empty() ? nullptr : ZAVOAUDIO_GetNextRegion(h, sel.back());
    if (!next && !sel.empty()) next = ZAVOAUDIO_GetPrevRegion(h, sel.front());
    // The region to select afterwards must survive the deletion.
    if (next && AUDIOREGION_IsSelected(next)) next = nullptr;
    ReturnStatus result = 1;
    bool ext = false;
    for (_AUDIOREGION* r : sel) {
        const int t = AUDIOREGION_GetTrackIndex(r);
        if (t < 0 || t >= AUDIOREGION_MAX_TRACKS || !eligible[t]) continue;
        ext = ext || external(h, r);
        if (!AUDIOREGION_CanDelete(r)) {
            result = 0;
            continue;
        }
        forgetFocus(h, r);
        forgetCurrent(h, r);
        ZAVOUNDO_AddRevertRegion(s, r);
        AUDIOSIGNAL_DeleteRegion(h->signal, r, 0);
    }
    if (!result)
        ZAVOAUDIO_SetErrorMessage(
            h, "One or more regions cannot be deleted because they have a parent and no siblings");
    ZAVOUNDO_PushUndoScript(h, s);
    if (next)
        ZAVOAUDIO_SelectRegionEx(h, next, true);
    else
        ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    release(h);
    if (ext) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_DelSelectedRegionsOfTrack(_ZAVOAUDIO* h, const char* track) {
    if (!HasSignal(h) || !h->state || !track) return 0;
    const int t = AUDIOSIGNAL_FindRegionTrackIndex(h->signal, track);
    if (t < 0 || !TrackEditable(h, t)) return 0;
    const std::vector<_AUDIOREGION*> sel = selectedRegions(h, t);
    if (sel.empty()) return 1;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Delete Regions");
    if (!s || !ZAVOUNDO_AddRevertTrack(s, h->signal, t)) {
        drop(h, s);
        release(h);
        return 0;
    }
    ReturnStatus result = 1;
    for (_AUDIOREGION* r : sel) {
        if (!AUDIOREGION_CanDelete(r)) {
            result = 0;
            continue;
        }
        forgetFocus(h, r);
        ZAVOUNDO_AddRevertRegion(s, r);
        if (!AUDIOSIGNAL_DeleteRegion(h->signal, r, 0)) result = 0;
    }
    ZAVOUNDO_PushUndoScript(h, s);
    ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    release(h);
    if (trackExternal(h, t)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_DeleteRegions(_ZAVOAUDIO* h, _AUDIOREGION** regions, int count) {
    if (!HasSignal(h) || !h->state) return 0;
    if (count < 1) return 1;
    if (!regions) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Delete Regions");
    if (!s) {
        release(h);
        return 0;
    }
    ReturnStatus result = 1;
    bool ext = false;
    for (int i = 0; i < count; ++i) {
        _AUDIOREGION* r = regions[i];
        if (!r) continue;
        const int t = AUDIOREGION_GetTrackIndex(r);
        if (AUDIOREGIONTRACK_IsDeleted(AUDIOSIGNAL_GetRegionTrack(h->signal, t)) || !TrackEditable(h, t))
            continue;
        if (!AUDIOREGION_CanDelete(r)) {
            result = 0;
            continue;
        }
        ext = ext || external(h, r);
        forgetFocus(h, r);
        ZAVOUNDO_AddRevertRegion(s, r);
        if (!AUDIOSIGNAL_DeleteRegion(h->signal, r, 0)) result = 0;
    }
    ZAVOUNDO_PushUndoScript(h, s);
    ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    release(h);
    if (ext) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return result;
}

// ---- Conversions ----------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_ConvertToLoop(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasSignal(h) || !r || !AUDIOREGION_IsRegion(r) || AUDIOREGION_GetTrackIndex(r) != 0) return 0;
    if (!regionEditable(h, r) || !Send(h, ZAVOAUDIO_CONVERT_REGION_TO_LOOP, r)) return 0;
    return recordedChange(h, r, "Convert Region to Loop", false,
                          [&] { return AUDIOSIGNAL_ConvertRegionToLoop(h->signal, r) != 0; });
}

ZAVO_API ReturnStatus ZAVOAUDIO_ConvertToRegion(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasSignal(h) || !r || !AUDIOREGION_IsLoop(r)) return 0;
    if (!regionEditable(h, r) || !Send(h, ZAVOAUDIO_CONVERT_LOOP_TO_REGION, r)) return 0;
    return recordedChange(h, r, "Convert Loop to Region", false,
                          [&] { return AUDIOSIGNAL_ConvertLoopToRegion(h->signal, r) != 0; });
}

ZAVO_API ReturnStatus ZAVOAUDIO_ConvertToMarkers(_ZAVOAUDIO* h, _AUDIOREGION* r) {
    if (!HasSignal(h) || !r || !(AUDIOREGION_IsLoop(r) || AUDIOREGION_IsRegion(r))) return 0;
    if (!regionEditable(h, r) || !Send(h, ZAVOAUDIO_CONVERT_TO_MARKERS, r)) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Convert to Markers");
    if (!s) {
        release(h);
        return 0;
    }
    const std::string label = AUDIOREGION_GetLabel(r) ? AUDIOREGION_GetLabel(r) : "";
    const std::string endLabel = label + " (end)";
    const int t = AUDIOREGION_GetTrackIndex(r);
    const double b = AUDIOREGION_Begin(r), e = AUDIOREGION_End(r);
    _AUDIOREGION* m1 =
        AUDIOSIGNAL_AddRegionToTrackEx2(h->signal, 0, label.c_str(), nullptr, nullptr, t, b, b);
    if (m1) ZAVOUNDO_AddRevertCreateRegion(s, m1);
    _AUDIOREGION* m2 =
        AUDIOSIGNAL_AddRegionToTrackEx2(h->signal, 0, endLabel.c_str(), nullptr, nullptr, t, e, e);
    if (m2) ZAVOUNDO_AddRevertCreateRegion(s, m2);
    if (AUDIOREGION_CanDelete(r)) {
        forgetFocus(h, r);
        forgetCurrent(h, r);
        ZAVOUNDO_AddRevertRegion(s, r);
        AUDIOSIGNAL_DeleteRegion(h->signal, r, 0);
    }
    const ReturnStatus ok = ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (external(h, r)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ConvertMarkersToRegionEx(_ZAVOAUDIO* h, int track) {
    if (!HasSignal(h) || !h->state) return 0;
    int count = AUDIOSIGNAL_CountRegions(h->signal, track, AUDIOREGION_KIND_MARKER);
    if (count <= 0 || !TrackEditable(h, track)) return 0;
    if (!Send(h, ZAVOAUDIO_CONVERT_MARKERS_TO_REGIONS, &count)) return 0;
    if (!editAccess(h)) return 0;
    std::vector<_AUDIOREGION*> markers(static_cast<size_t>(count));
    markers.resize(static_cast<size_t>(
        AUDIOSIGNAL_GetRegions(h->signal, markers.data(), count, track, AUDIOREGION_KIND_MARKER)));
    _ZAVOUNDOSCRIPT* s = newScript(h, "Convert Markers to Regions");
    if (!s || markers.empty() || !ZAVOUNDO_AddRevertTrack(s, h->signal, track) ||
        !ZAVOUNDO_AddRevertAllTrackRegions(s, h->signal, track)) {
        drop(h, s);
        release(h);
        return 0;
    }
    auto labelOf = [](_AUDIOREGION* r) {
        const char* l = AUDIOREGION_GetLabel(r);
        return std::string(l ? l : "");
    };
    const double first = AUDIOREGION_Begin(markers.front());
    if (first > 0) AUDIOSIGNAL_AddRegion(h->signal, "Region 1", nullptr, 0, first);
    for (size_t i = 1; i < markers.size(); ++i) {
        _AUDIOREGION* prev = markers[i - 1];
        AUDIOSIGNAL_AddRegion(h->signal, labelOf(prev).c_str(), nullptr, AUDIOREGION_Begin(prev),
                              AUDIOREGION_Begin(markers[i]));
        forgetFocus(h, prev);
        forgetCurrent(h, prev);
        AUDIOSIGNAL_DeleteRegion(h->signal, prev, 0);
    }
    _AUDIOREGION* last = markers.back();
    const double length = AUDIOSIGNAL_Time(h->signal, AUDIOSIGNAL_NumFrames(h->signal));
    if (length > AUDIOREGION_Begin(last))
        AUDIOSIGNAL_AddRegion(h->signal, labelOf(last).c_str(), nullptr, AUDIOREGION_Begin(last), length);
    forgetFocus(h, last);
    forgetCurrent(h, last);
    AUDIOSIGNAL_DeleteRegion(h->signal, last, 0);
    const ReturnStatus ok = ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (trackExternal(h, track)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return ok;
}

// ---- Merging -----------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_MergeSelectedRegions(_ZAVOAUDIO* h) {
    if (!HasSignal(h) || !h->state) return 0;
    if (AUDIOSIGNAL_CountSelectedRegions(h->signal) == 0) return 1;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, "Merge Regions");
    if (!s || !ZAVOUNDO_AddRevertAllRegions(s, h->signal)) {
        drop(h, s);
        release(h);
        return 0;
    }
    ReturnStatus result = 1;
    bool merged = false, ext = false;
    for (int t = 0; t < AUDIOSIGNAL_NumRegionTracks(h->signal) && result; ++t) {
        _AUDIOREGIONTRACK* rec = AUDIOSIGNAL_GetRegionTrack(h->signal, t);
        if (AUDIOREGIONTRACK_IsDeleted(rec) || AUDIOSIGNAL_CountSelectedRegionsOfTrack(h->signal, t) < 2 ||
            !TrackEditable(h, t) ||
            (t > 0 && !ZAVOAUDIO_VisibleCustomTrack(h, AUDIOREGIONTRACK_GetUniqId(rec))))
            continue;
        merged = true;
        ext = ext || AUDIOREGIONTRACK_IsExternal(rec);
        result = AUDIOSIGNAL_MergeRegions(h->signal);
    }
    if (!result || !merged) {
        // Nothing merged: whatever was touched is reverted and both stacks stay as they were.
        release(h);
        revertAndDrop(h, s);
    } else {
        ZAVOUNDO_PushUndoScript(h, s);
        release(h);
    }
    if (result) ZAVOAUDIO_SetCurrentRegion(h, nullptr);
    if (ext) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return result;
}

// ---- Texts, channel, track ---------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionComment(_ZAVOAUDIO* h, _AUDIOREGION* r, const char* text) {
    if (!HasSignal(h) || !r || !regionEditable(h, r)) return 0;
    if (!Send(h, ZAVOAUDIO_CHANGE_REGION_COMMENT, r, const_cast<char*>(text))) return 0;
    const char* old = AUDIOREGION_GetComment(r);
    if (text && old && std::strcmp(old, text) == 0) return 1;
    return recordedChange(h, r, "Change Region Comment", true,
                          [&] { return AUDIOSIGNAL_ChangeRegionComment(h->signal, r, text) != 0; });
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionLabel(_ZAVOAUDIO* h, _AUDIOREGION* r, const char* text) {
    if (!HasSignal(h) || !r || !regionEditable(h, r)) return 0;
    const char* old = AUDIOREGION_GetLabel(r);
    if (text && old && std::strcmp(old, text) == 0) return 1;
    return recordedChange(h, r, "Change Region Label", true,
                          [&] { return AUDIOSIGNAL_ChangeRegionLabel(h->signal, r, text) != 0; });
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionChannel(_ZAVOAUDIO* h, _AUDIOREGION* r, int channel) {
    if (!HasSignal(h) || !r || !regionEditable(h, r)) return 0;
    if (AUDIOREGION_GetChannel(r) == channel) return 1;
    return recordedChange(h, r, "Change Region Channel", true,
                          [&] { return AUDIOSIGNAL_ChangeRegionChannel(h->signal, r, channel) != 0; });
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionTrackIndexEx(_ZAVOAUDIO* h, _AUDIOREGION* r, int track,
                                                      const char* undoLabel) {
    if (!HasSignal(h) || !r) return 0;
    const int from = AUDIOREGION_GetTrackIndex(r);
    if (from == track) return 1;
    if (!TrackEditable(h, from) || !TrackEditable(h, track) || !AUDIOSIGNAL_GetRegionTrack(h->signal, track))
        return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, undoLabel ? undoLabel : "Change Region Track");
    bool ok = s && ZAVOUNDO_AddRevertTrack(s, h->signal, track) &&
              ZAVOUNDO_AddRevertTrack(s, h->signal, from) && ZAVOUNDO_AddRevertRegion(s, r);
    ok = ok && AUDIOSIGNAL_ChangeRegionTrackIndex(h->signal, r, track);
    if (ok)
        ok = ZAVOUNDO_PushUndoScript(h, s);
    else
        drop(h, s);
    release(h);
    if (external(h, r) || trackExternal(h, from)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_MoveSelectedRegionsToTrack(_ZAVOAUDIO* h, const char* track,
                                                           const char* undoLabel) {
    if (!HasSignal(h) || !h->state || !track) return 0;
    if (AUDIOSIGNAL_CountSelectedRegions(h->signal) == 0) return 1;
    const int target = AUDIOSIGNAL_FindRegionTrackIndex(h->signal, track);
    if (target < 0 || !TrackEditable(h, target)) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, undoLabel ? undoLabel : "Move Regions");
    if (!s || !ZAVOUNDO_AddRevertAllTracks(s, h->signal)) {
        drop(h, s);
        release(h);
        return 0;
    }
    ReturnStatus result = 1;
    bool ext = trackExternal(h, target);
    for (_AUDIOREGION* r : selectedRegions(h, -1)) {
        const int t = AUDIOREGION_GetTrackIndex(r);
        if (t == target || !TrackEditable(h, t)) continue;
        ext = ext || trackExternal(h, t);
        if (!ZAVOUNDO_AddRevertRegion(s, r) || !AUDIOSIGNAL_ChangeRegionTrackIndex(h->signal, r, target))
            result = 0;
    }
    ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (ext) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CopySelectedRegionsToTrack(_ZAVOAUDIO* h, const char* track,
                                                           const char* undoLabel) {
    if (!HasSignal(h) || !h->state || !track) return 0;
    if (AUDIOSIGNAL_CountSelectedRegions(h->signal) == 0) return 1;
    const int target = AUDIOSIGNAL_FindRegionTrackIndex(h->signal, track);
    if (target < 0 || !TrackEditable(h, target)) return 0;
    if (!editAccess(h)) return 0;
    _ZAVOUNDOSCRIPT* s = newScript(h, undoLabel ? undoLabel : "Copy Regions");
    if (!s || !ZAVOUNDO_AddRevertAllTracks(s, h->signal)) {
        drop(h, s);
        release(h);
        return 0;
    }
    for (_AUDIOREGION* r : selectedRegions(h, -1)) {
        if (AUDIOREGION_GetTrackIndex(r) == target) continue;
        const char* l = AUDIOREGION_GetLabel(r);
        _AUDIOREGION* c =
            AUDIOSIGNAL_AddRegionToTrackEx2(h->signal, 0, l && *l ? l : "undef", AUDIOREGION_GetComment(r),
                                            nullptr, target, AUDIOREGION_Begin(r), AUDIOREGION_End(r));
        if (c) ZAVOUNDO_AddRevertCreateRegion(s, c);
    }
    ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (trackExternal(h, target)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, kMaskRegions);
    return 1;
}

// ---- Moving and resizing -----------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_OffsetRegions(_ZAVOAUDIO* h, int64_t offset) {
    if (!HasSignal(h) || !h->state || !Focus(h)) return 0;
    _AUDIOREGION* r = Focus(h);
    const int t = AUDIOREGION_GetTrackIndex(r);
    if (!TrackEditable(h, t)) return 0;
    const int64_t vb = h->state->viewBegin, ve = h->state->viewEnd, n = AUDIOSIGNAL_NumFrames(h->signal);
    const int64_t b = AUDIOREGION_BeginSample(r, Format(h)), e = AUDIOREGION_EndSample(r, Format(h));
    int64_t shift = 0;
    if (!(TrackDrawOptions(h, t) & 0x200) && b <= ve && e >= vb && (e - b) < (ve - vb)) {
        if (offset > 0 && e + offset > ve)
            shift = std::min(e + offset - ve, n - ve);
        else if (offset < 0 && b + offset < vb)
            shift = std::max(b + offset - vb, -vb);
        if ((offset > 0 && shift < 0) || (offset < 0 && shift > 0)) shift = 0;
    }
    if (offset == 0) return 1;
    if (!editAccess(h)) return 0;
    const bool group = AUDIOREGION_IsSelected(r) && AUDIOSIGNAL_CountSelectedRegionsOfTrack(h->signal, t) > 1;
    _ZAVOUNDOSCRIPT* s = nullptr;
    if (!interacting(h)) {
        s = newScript(h, "Move Region");
        const bool rec =
            s && ZAVOUNDO_AddRevertTrack(s, h->signal, t) &&
            (group ? ZAVOUNDO_AddRevertAllTrackRegions(s, h->signal, t) : ZAVOUNDO_AddRevertRegion(s, r));
        if (!rec) {
            drop(h, s);
            release(h);
            return 0;
        }
    }
    const bool moved = group ? AUDIOSIGNAL_OffsetSelectedRegions(h->signal, offset, t)
                             : AUDIOSIGNAL_OffsetRegion(h->signal, r, offset);
    if (!moved) {
        drop(h, s);
        release(h);
        return 0;
    }
    ReturnStatus result = 1;
    if (s) result = ZAVOUNDO_PushUndoScript(h, s);
    release(h);
    if (shift != 0) result = ZoomTo(h, vb + shift, ve + shift);
    if (external(h, r)) externalChanged(h);
    ZAVOSTATE_NotifyChanges(h, false, group ? kMaskRegions : kMaskMoved);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_MoveRegionBegin(_ZAVOAUDIO* h, _AUDIOREGION* r, double time) {
    return boundsChange(h, r, "Move Region Begin", true, kMaskBounds, true,
                        [&] { return AUDIOSIGNAL_MoveRegion(h->signal, r, time); });
}
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeRegionBegin(_ZAVOAUDIO* h, _AUDIOREGION* r, int mode, double time) {
    return boundsChange(h, r, "Change Region Begin", false, kMaskBounds, true,
                        [&] { return AUDIOSIGNAL_ChangeRegionBegin(h->signal, r, mode, time) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeRegionEnd(_ZAVOAUDIO* h, _AUDIOREGION* r, int mode, double time) {
    return boundsChange(h, r, "Change Region End", false, kMaskBounds, true,
                        [&] { return AUDIOSIGNAL_ChangeRegionEnd(h->signal, r, mode, time) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_ResizeRegion(_ZAVOAUDIO* h, _AUDIOREGION* r, int mode, double begin,
                                             double end) {
    return boundsChange(h, r, "Resize Region", false, kMaskBounds, true, [&] {
        const double old = AUDIOREGION_Begin(r);
        if (!AUDIOSIGNAL_ChangeRegionBegin(h->signal, r, mode, begin)) return false;
        if (AUDIOSIGNAL_ChangeRegionEnd(h->signal, r, mode, end)) return true;
        // A refused end leaves the region as it was, not half resized.
        AUDIOSIGNAL_ChangeRegionBegin(h->signal, r, mode, old);
        return false;
    });
}
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeOnFocusRegionBegin(_ZAVOAUDIO* h, int mode, double time) {
    return HasState(h) ? ZAVOAUDIO_ChangeRegionBegin(h, Focus(h), mode, time) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeOnFocusRegionEnd(_ZAVOAUDIO* h, int mode, double time) {
    return HasState(h) ? ZAVOAUDIO_ChangeRegionEnd(h, Focus(h), mode, time) : 0;
}

} // extern "C"
