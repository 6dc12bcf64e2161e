// Custom tracks of a document: queries, changes with one undo step each, visibility, the master
// track, channel annotation tracks, display records and the track position.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document/regions_internal.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_regions.h"

using namespace zavo;
using namespace zavo::rgn;

extern "C" {
__attribute__((weak)) void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h);
__attribute__((weak)) int ZAVOCONTROL_CustomTrackOverPosition(void* draw, int x, int y);
}

namespace {

void* drawObject(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_GetDrawObject ? ZAVOAUDIO_GetDrawObject(h) : nullptr;
}

_AUDIOREGIONTRACK* record(_ZAVOAUDIO* h, int index) {
    return HasSignal(h) ? AUDIOSIGNAL_GetRegionTrack(h->signal, index) : nullptr;
}
_AUDIOREGIONTRACK* recordOf(_ZAVOAUDIO* h, const char* id) {
    return HasSignal(h) && id ? AUDIOSIGNAL_GetRegionTrackFromUniqId(h->signal, id) : nullptr;
}
int indexOf(_ZAVOAUDIO* h, const char* id) {
    return HasSignal(h) && id ? AUDIOSIGNAL_FindRegionTrackIndex(h->signal, id) : -1;
}
bool contains(_ZAVOAUDIO* h, const char* id) {
    return HasSignal(h) && id && AUDIOSIGNAL_ContainsTrackUniqId(h->signal, id);
}
int wasChanged(_ZAVOAUDIO* h) {
    return Send(h, ZAVOAUDIO_WAS_CHANGED);
}

// The common sequence of a track change with undo.
template <typename Same, typename Change>
ReturnStatus trackChange(_ZAVOAUDIO* h, const char* id, const char* label, const char* fallback,
                         bool refuseDefault, Same same, Change change) {
    if (!HasSignal(h) || !id) return 0;
    const int index = indexOf(h, id);
    if (index < 0 || (refuseDefault && index == 0)) return 0;
    _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(h->signal, index);
    if (same(t)) return 1;
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label ? label : fallback, h->state);
    if (!s || !ZAVOUNDO_AddRevertTrack(s, h->signal, index)) {
        if (s) ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    if (!change(t)) {
        ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    RaiseContent(h);
    ZAVOUNDO_PushUndoScript(h, s);
    wasChanged(h);
    return 1;
}

template <typename Change>
ReturnStatus linkChange(_ZAVOAUDIO* h, const char* id, const char* other, const char* label,
                        const char* fallback, Change change) {
    if (!HasSignal(h) || !id) return 0;
    const int a = indexOf(h, id), b = other ? indexOf(h, other) : a;
    if (a < 0 || b < 0) return 0;
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label ? label : fallback, h->state);
    if (!s || !ZAVOUNDO_AddRevertTrack(s, h->signal, a) ||
        (b != a && !ZAVOUNDO_AddRevertTrack(s, h->signal, b))) {
        if (s) ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    if (!change(AUDIOSIGNAL_GetRegionTrack(h->signal, a), AUDIOSIGNAL_GetRegionTrack(h->signal, b))) {
        ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    RaiseContent(h);
    ZAVOUNDO_PushUndoScript(h, s);
    const ReturnStatus notified = ZAVOSTATE_NotifyChanges(h, false, 0x80000000u);
    const int sent = wasChanged(h);
    return notified && sent;
}

ZavoTrackDisplay* display(_ZAVOAUDIO* h, int index) {
    if (!HasState(h) || index < 0 || index >= kZavoTrackDisplays) return nullptr;
    return &h->state->tracks[static_cast<size_t>(index)];
}

} // namespace

extern "C" {

// ---- Queries by index ---------------------------------------------------------------------------

ZAVO_API int ZAVOAUDIO_NumCustomTracks(_ZAVOAUDIO* h) {
    return HasSignal(h) ? AUDIOSIGNAL_NumRegionTracks(h->signal) : 0;
}
ZAVO_API _AUDIOREGIONTRACK* ZAVOAUDIO_CustomTrack(_ZAVOAUDIO* h, int index) {
    return record(h, index);
}
ZAVO_API const char* ZAVOAUDIO_CustomTrackUniqId(_ZAVOAUDIO* h, int index) {
    return AUDIOREGIONTRACK_GetUniqId(record(h, index));
}
ZAVO_API const char* ZAVOAUDIO_GetCustomTrackUniqId(_ZAVOAUDIO* h, int index) {
    return ZAVOAUDIO_CustomTrackUniqId(h, index);
}
ZAVO_API const char* ZAVOAUDIO_CustomTrackLabel(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    if (!t) return nullptr;
    const char* label = AUDIOREGIONTRACK_GetLabel(t);
    if (label && *label) return label;
    const char* id = AUDIOREGIONTRACK_GetUniqId(t);
    const char* hint = id ? AUDIOCUSTOMTRACK_LabelHint(id) : nullptr;
    return hint && *hint ? hint : id;
}
ZAVO_API bool ZAVOAUDIO_CustomTrackIsDeleted(_ZAVOAUDIO* h, int index) {
    return AUDIOREGIONTRACK_IsDeleted(record(h, index));
}
ZAVO_API bool ZAVOAUDIO_CustomTrackIsLinked(_ZAVOAUDIO* h, int index) {
    return AUDIOREGIONTRACK_IsLinked(record(h, index));
}
ZAVO_API bool ZAVOAUDIO_CustomTrackWasLinked(_ZAVOAUDIO* h, int index) {
    return AUDIOREGIONTRACK_WasLinked(record(h, index));
}
ZAVO_API int ZAVOAUDIO_CustomTrackLinkedToIndex(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t ? AUDIOSIGNAL_GetLinkedToIndex(h->signal, t) : -1;
}
ZAVO_API int ZAVOAUDIO_CustomTrackLinkedFromIndex(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t ? AUDIOSIGNAL_GetLinkedFromIndex(h->signal, t) : -1;
}
ZAVO_API const char* ZAVOAUDIO_CustomTrackLinkedToUniqId(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t && AUDIOREGIONTRACK_IsLinked(t) ? AUDIOSIGNAL_GetLinkedToUniqId(h->signal, t) : nullptr;
}
ZAVO_API int ZAVOAUDIO_CustomTrackPropertiesIndex(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t ? AUDIOSIGNAL_GetPropertiesTrackIndex(h->signal, t) : -1;
}
ZAVO_API int ZAVOAUDIO_GetLinkedTrackIndexes(_ZAVOAUDIO* h, int index, int* out, int capacity) {
    _AUDIOREGIONTRACK* t = record(h, index);
    if (!t || !out || capacity <= 0) return 0;
    _AUDIOLINKEDTRACKS* chain = AUDIOSIGNAL_GetLinkedTracks(h->signal, t);
    if (!chain) return 0;
    int n = 0;
    for (; n < chain->count && n < capacity; ++n)
        out[n] = chain->indexes[n];
    std::free(chain);
    return n;
}
ZAVO_API int ZAVOAUDIO_CustomTrackNumberOfLines(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t ? AUDIOSIGNAL_GetRegionTrackNumberOfLines(h->signal, t) : 0;
}
ZAVO_API float ZAVOAUDIO_CustomTrackFontSize(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t ? AUDIOSIGNAL_GetRegionTrackFontSize(h->signal, t) : -1.0f;
}
ZAVO_API int ZAVOAUDIO_CustomTrackFileType(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t ? AUDIOSIGNAL_GetRegionTrackFileType(h->signal, t) : -1;
}
ZAVO_API const char* ZAVOAUDIO_CustomTrackFileTypeLabel(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    const int kind = t ? AUDIOREGIONTRACK_FileType(t) : 0;
    return kind > 0 ? AUDIO_GetRegionTrackFileTypeLabel(kind) : nullptr;
}
ZAVO_API bool ZAVOAUDIO_CustomTrackCanStoreProperties(_ZAVOAUDIO* h, int index) {
    _AUDIOREGIONTRACK* t = record(h, index);
    return t && AUDIOSIGNAL_CanRegionTrackStoreProperties(h->signal, t);
}

// ---- Queries by id ------------------------------------------------------------------------------

ZAVO_API int ZAVOAUDIO_FindCustomTrackIndex(_ZAVOAUDIO* h, const char* id) {
    return indexOf(h, id);
}
ZAVO_API bool ZAVOAUDIO_ContainsCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return contains(h, id);
}
ZAVO_API bool ZAVOAUDIO_VisibleCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return contains(h, id) && AUDIOCUSTOMTRACK_IsVisibleEx(id, false);
}
ZAVO_API bool ZAVOAUDIO_CustomTrackIsTemporary(_ZAVOAUDIO* h, const char* id) {
    return contains(h, id) && AUDIOCUSTOMTRACK_IsTemporary(id);
}
ZAVO_API bool ZAVOAUDIO_CustomTrackReadOnly(_ZAVOAUDIO* h, const char* id) {
    return contains(h, id) && AUDIOCUSTOMTRACK_IsReadOnly(id);
}
ZAVO_API bool ZAVOAUDIO_EditableCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return !ZAVOAUDIO_CustomTrackReadOnly(h, id);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackTemporary(_ZAVOAUDIO* h, const char* id, bool on) {
    return contains(h, id) ? AUDIOCUSTOMTRACK_SetTemporary(id, on) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackReadOnly(_ZAVOAUDIO* h, const char* id, bool on) {
    return contains(h, id) ? AUDIOCUSTOMTRACK_SetReadOnly(id, on) : 0;
}
ZAVO_API bool ZAVOAUDIO_CanRenameCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return AUDIOREGIONTRACK_CanRename(recordOf(h, id));
}
ZAVO_API bool ZAVOAUDIO_CanRemoveCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return AUDIOREGIONTRACK_CanRemove(recordOf(h, id));
}
ZAVO_API bool ZAVOAUDIO_ExternalCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return AUDIOREGIONTRACK_IsExternal(recordOf(h, id));
}
ZAVO_API bool ZAVOAUDIO_CanUnlinkCustomTrack(_ZAVOAUDIO* h, const char* id) {
    _AUDIOREGIONTRACK* t = recordOf(h, id);
    return t && AUDIOSIGNAL_CanUnlinkRegionTrack(h->signal, t);
}
ZAVO_API bool ZAVOAUDIO_GetTrackUseAsGlobalDefault(_ZAVOAUDIO* h, const char* id) {
    if (!HasSignal(h)) return true;
    if (id && AUDIOCUSTOMTRACK_UseAsGlobalDefault(id)) return true;
    _AUDIOREGIONTRACK* t = recordOf(h, id);
    if (!t) return false;
    return AUDIOSIGNAL_GetRegionTrackFileType(h->signal, t) != AUDIOCUSTOMTRACK_FILETYPE_JSON;
}
ZAVO_API bool ZAVOAUDIO_GetTrackUseAsLinkedDefault(_ZAVOAUDIO* h, const char* id) {
    if (!HasSignal(h)) return true;
    return AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefault(h->signal, recordOf(h, id));
}
ZAVO_API float ZAVOAUDIO_GetTrackFontSize(_ZAVOAUDIO* h, const char* id) {
    return HasSignal(h) ? AUDIOSIGNAL_GetRegionTrackFontSize(h->signal, recordOf(h, id)) : -1.0f;
}
ZAVO_API int ZAVOAUDIO_GetTrackNumberOfLines(_ZAVOAUDIO* h, const char* id) {
    return HasSignal(h) ? AUDIOSIGNAL_GetRegionTrackNumberOfLines(h->signal, recordOf(h, id)) : 0;
}

// ---- Channels, selections, master ----------------------------------------------------------------

ZAVO_API const char* ZAVOAUDIO_GetChannelTrackUniqId(_ZAVOAUDIO* h, int channel) {
    if (!HasSignal(h) || channel < 0 || channel >= AUDIOSIGNAL_NumChannels(h->signal)) return nullptr;
    char id[64];
    std::snprintf(id, sizeof id, "channel_%02d_track", channel);
    const int index = AUDIOSIGNAL_FindRegionTrackIndex(h->signal, id);
    return index >= 0 ? ZAVOAUDIO_CustomTrackUniqId(h, index) : nullptr;
}
ZAVO_API bool ZAVOAUDIO_HasChannelsExtraTracks(_ZAVOAUDIO* h) {
    return HasSignal(h) && AUDIOSIGNAL_HasChannelsExtraTracks(h->signal);
}
ZAVO_API const char* ZAVOAUDIO_SelectionTrackUniqId(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection) {
    if (!HasSignal(h) || !selection) return nullptr;
    return ZAVOAUDIO_CustomTrackUniqId(h, ZAVOSELECTION_GetTrackIndex(selection));
}
ZAVO_API const char* ZAVOAUDIO_GetMasterTrackUniqId(_ZAVOAUDIO* h) {
    if (!HasState(h) || !h->signal) return AUDIOREGIONTRACK_DEFAULT_ID;
    const char* id = ZAVOAUDIO_CustomTrackUniqId(h, AUDIOSIGNAL_GetRegionMasterTrackIndex(h->signal));
    return id ? id : AUDIOREGIONTRACK_DEFAULT_ID;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetMasterTrackUniqId(_ZAVOAUDIO* h, const char* id) {
    _AUDIOREGIONTRACK* t = recordOf(h, id);
    if (!t || AUDIOREGIONTRACK_IsDeleted(t)) return 0;
    if (!AUDIOSIGNAL_SetRegionMasterTrack(h->signal, t)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, 0x80000000u);
}
ZAVO_API bool ZAVOAUDIO_IsMasterTrackUniqId(_ZAVOAUDIO* h, const char* id) {
    return contains(h, id) && AUDIOSIGNAL_GetRegionMasterTrackIndex(h->signal) == indexOf(h, id);
}

// ---- Changes with undo ------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_AddCustomTrackEx(_ZAVOAUDIO* h, const char* id, const char* label,
                                                 const char* undoLabel) {
    if (!HasSignal(h) || !id) return 0;
    if (AUDIOSIGNAL_ContainsTrackUniqId(h->signal, id)) return 1;
    ReturnStatus result = 0;
    if (AUDIOCUSTOMTRACK_IsTemporary(id)) {
        result =
            AUDIOSIGNAL_AddRegionTrackEx(h->signal, id, label, -1, AUDIOREGIONTRACK_OPTION_EXTERNAL) >= 0;
    } else {
        _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, undoLabel ? undoLabel : "Add Track", h->state);
        const int index = AUDIOSIGNAL_AddRegionTrackEx(h->signal, id, label, AUDIOCUSTOMTRACK_FILETYPE_JSON,
                                                       AUDIOREGIONTRACK_OPTION_EXTERNAL);
        if (s && (index < 0 || !ZAVOUNDO_AddRevertCreateTrack(s, h->signal, index))) {
            ZAVOUNDO_DestroyUndoScript(h, s);
            s = nullptr;
        }
        if (index >= 0) {
            RaiseContent(h);
            if (s) ZAVOUNDO_PushUndoScript(h, s);
            result = 1;
        }
    }
    wasChanged(h);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_RemoveCustomTrackEx(_ZAVOAUDIO* h, const char* id, const char* undoLabel) {
    if (!HasSignal(h) || !id) return 0;
    const int index = indexOf(h, id);
    _AUDIOREGIONTRACK* t = index >= 0 ? AUDIOSIGNAL_GetRegionTrack(h->signal, index) : nullptr;
    if (!t) return 0;
    // The signal refuses these removals; refusing first leaves every region in place.
    if (index == 0 || AUDIOREGIONTRACK_IsDefault(t) || AUDIOREGIONTRACK_IsLinked(t) ||
        AUDIOREGIONTRACK_WasLinked(t) || AUDIOREGIONTRACK_IsDeleted(t))
        return 0;
    const bool regions = AUDIOSIGNAL_CountRegions(h->signal, index, AUDIOREGION_KIND_REGION) > 0;
    if (regions && !Send(h, ZAVOAUDIO_CONFIRM_DELETE_TRACK_WITH_REGIONS)) return 0;
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, undoLabel ? undoLabel : "Delete Track", h->state);
    bool ok = s && ZAVOUNDO_AddRevertTrack(s, h->signal, index);
    if (ok && regions)
        ok = ZAVOUNDO_AddRevertAllTrackRegions(s, h->signal, index) &&
             AUDIOSIGNAL_DeleteAllRegionsOfTrack(h->signal, index);
    if (ok) ok = AUDIOSIGNAL_RemoveRegionTrack(h->signal, index);
    if (!ok) {
        if (s) {
            // Anything already deleted is put back before the script goes.
            if (regions) ZAVOUNDO_ExecuteUndoScript(h, s);
            ZAVOUNDO_DestroyUndoScript(h, s);
        }
        return 0;
    }
    RaiseContent(h);
    ZAVOUNDO_PushUndoScript(h, s);
    wasChanged(h);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_LinkCustomTrack(_ZAVOAUDIO* h, const char* id, const char* target,
                                                const char* undoLabel) {
    if (!target) return 0;
    return linkChange(h, id, target, undoLabel, "Link Track",
                      [&](_AUDIOREGIONTRACK* a, _AUDIOREGIONTRACK* b) {
                          return AUDIOSIGNAL_LinkRegionTrack(h->signal, a, b) != 0;
                      });
}
ZAVO_API ReturnStatus ZAVOAUDIO_UnlinkCustomTrack(_ZAVOAUDIO* h, const char* id, const char* undoLabel) {
    return linkChange(h, id, nullptr, undoLabel, "Unlink Track",
                      [&](_AUDIOREGIONTRACK* a, _AUDIOREGIONTRACK*) {
                          return AUDIOSIGNAL_UnlinkRegionTrack(h->signal, a) != 0;
                      });
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackLabelEx(_ZAVOAUDIO* h, const char* id, const char* label,
                                                const char* undoLabel) {
    return trackChange(
        h, id, undoLabel, "Rename Track", false,
        [&](_AUDIOREGIONTRACK* t) {
            const char* old = AUDIOREGIONTRACK_GetLabel(t);
            return label && old && std::strcmp(old, label) == 0;
        },
        [&](_AUDIOREGIONTRACK* t) { return AUDIOSIGNAL_SetRegionTrackLabel(h->signal, t, label) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackAsGlobalDefault(_ZAVOAUDIO* h, const char* id, bool on,
                                                        const char* undoLabel) {
    return trackChange(
        h, id, undoLabel, "Use Linked Properties", true,
        [&](_AUDIOREGIONTRACK*) { return AUDIOCUSTOMTRACK_UseAsGlobalDefault(id) == on; },
        [&](_AUDIOREGIONTRACK* t) {
            return AUDIOSIGNAL_SetRegionTrackUseAsGlobalDefault(h->signal, t, on) != 0;
        });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackUseAsLinkedDefault(_ZAVOAUDIO* h, const char* id, bool on,
                                                           const char* undoLabel) {
    return trackChange(
        h, id, undoLabel, "Use Linked Properties", false,
        [&](_AUDIOREGIONTRACK* t) {
            return AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefault(h->signal, t) == on;
        },
        [&](_AUDIOREGIONTRACK* t) {
            return AUDIOSIGNAL_SetRegionTrackUseAsLinkedDefault(h->signal, t, on) != 0;
        });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackFontSize(_ZAVOAUDIO* h, const char* id, const char* undoLabel,
                                                 float size) {
    return trackChange(
        h, id, undoLabel, "Set Track Font Size", false,
        [&](_AUDIOREGIONTRACK* t) { return AUDIOSIGNAL_GetRegionTrackFontSize(h->signal, t) == size; },
        [&](_AUDIOREGIONTRACK* t) { return AUDIOSIGNAL_SetRegionTrackFontSize(h->signal, t, size) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackNumberOfLines(_ZAVOAUDIO* h, const char* id, int lines,
                                                      const char* undoLabel) {
    return trackChange(
        h, id, undoLabel, "Set Track Number of Lines", false,
        [&](_AUDIOREGIONTRACK* t) {
            return static_cast<float>(AUDIOSIGNAL_GetRegionTrackNumberOfLines(h->signal, t)) ==
                   static_cast<float>(lines);
        },
        [&](_AUDIOREGIONTRACK* t) {
            return AUDIOSIGNAL_SetRegionTrackNumberOfLines(h->signal, t, lines) != 0;
        });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackFileType(_ZAVOAUDIO* h, const char* id, int kind,
                                                       const char* undoLabel) {
    return trackChange(
        h, id, undoLabel, "Set Track Format", false,
        [&](_AUDIOREGIONTRACK* t) { return AUDIOSIGNAL_GetRegionTrackFileType(h->signal, t) == kind; },
        [&](_AUDIOREGIONTRACK* t) { return AUDIOSIGNAL_SetRegionTrackFileType(h->signal, t, kind) != 0; });
}

// ---- Visibility and channel tracks --------------------------------------------------------------------

static ReturnStatus setVisible(_ZAVOAUDIO* h, const char* id, bool on) {
    if (!HasState(h) || !contains(h, id)) return 0;
    if (!Send(h, ZAVOAUDIO_TRACK_VISIBILITY_WILL_CHANGE, const_cast<char*>(id))) return 0;
    if (!AUDIOCUSTOMTRACK_SetVisible(id, on)) return 0;
    return wasChanged(h);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ShowCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return setVisible(h, id, true);
}
ZAVO_API ReturnStatus ZAVOAUDIO_HideCustomTrack(_ZAVOAUDIO* h, const char* id) {
    return setVisible(h, id, false);
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateChannelAnnotationTrack(_ZAVOAUDIO* h, int channel,
                                                             const char* undoLabel) {
    if (!HasSignal(h) || channel < 0) return 0;
    char id[256], label[256];
    std::snprintf(id, sizeof id, "channel_%02d_track", channel);
    std::snprintf(label, sizeof label, "Channel %d", channel);
    return ZAVOAUDIO_AddCustomTrackEx(h, id, label, undoLabel) && ZAVOAUDIO_ShowCustomTrack(h, id);
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateChannelsExtraTracks(_ZAVOAUDIO* h, const char* undoLabel) {
    if (!HasSignal(h)) return 0;
    if (ZAVOAUDIO_BeginUndoableOperation(h, undoLabel ? undoLabel : "Create Channels Annotation Tracks") != 1)
        return 0;
    bool all = true;
    for (int c = 0; c < AUDIOSIGNAL_NumChannels(h->signal); ++c)
        if (!ZAVOAUDIO_CreateChannelAnnotationTrack(h, c, nullptr)) all = false;
    const bool pushed = ZAVOAUDIO_PushUndoableOperation(h);
    const int sent = wasChanged(h);
    return pushed && all ? sent : 0;
}

// ---- Display records ------------------------------------------------------------------------------------

ZAVO_API int32_t ZAVOAUDIO_GetCustomTrackProperty(_ZAVOAUDIO* h, int index, int property) {
    if (!HasState(h) || index < 0 || index >= ZAVOAUDIO_NumCustomTracks(h)) return 0;
    ZavoTrackDisplay* d = display(h, index);
    if (!d) return 0;
    switch (property) {
    case 0:
        return d->minHeight;
    case 1:
        return static_cast<int32_t>(d->drawOptions);
    case 3:
        return d->numLines;
    case 4:
        return static_cast<int32_t>(d->fontSize * 100.0f);
    case 5:
        return static_cast<int32_t>(d->fontColor);
    case 6:
        return static_cast<int32_t>(d->inactiveFontColor);
    case 7:
        return d->audioChannel;
    default:
        return 0;
    }
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackProperty(_ZAVOAUDIO* h, int index, int property,
                                                       int32_t value) {
    ZavoTrackDisplay* d = display(h, index);
    if (!d) return 0;
    switch (property) {
    case 0:
        d->minHeight = value;
        break;
    case 1:
        d->drawOptions = static_cast<uint32_t>(value);
        break;
    case 3:
        d->numLines = value;
        break;
    case 7:
        d->audioChannel = value;
        break;
    default:
        return 0;
    }
    void* draw = drawObject(h);
    if (draw) {
        const int w = ZAVODRAW_MinDrawWidth(draw, h->state);
        if (h->state->canvasWidth < w) h->state->canvasWidth = w;
    }
    if (draw) {
        const int ht = ZAVODRAW_MinDrawHeight(draw, h->state);
        if (h->state->canvasHeight < ht) h->state->canvasHeight = ht;
    }
    h->state->drawOptions |= kDrawOptionComplete;
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsCustomTrackVisible(_ZAVOAUDIO* h, int index) {
    ZavoTrackDisplay* d = display(h, index);
    return d && d->shown;
}
ZAVO_API bool ZAVOAUDIO_GetCustomTrackFont(_ZAVOAUDIO* h, int index, void* font) {
    void* draw = Alive(h) ? drawObject(h) : nullptr;
    return draw && font && ZAVODRAW_GetCustomTrackFont(draw, index, static_cast<_ZAVOCANVASFONT*>(font));
}
ZAVO_API int ZAVOAUDIO_CustomTrackOverPosition(_ZAVOAUDIO* h, int x, int y) {
    void* draw = Alive(h) ? drawObject(h) : nullptr;
    return draw && ZAVOCONTROL_CustomTrackOverPosition ? ZAVOCONTROL_CustomTrackOverPosition(draw, x, y) : -1;
}

// Without a state (or a draw configuration) a colour reads as 0.
ZAVO_API uint32_t ZAVOAUDIO_GetRegionColor(_ZAVOAUDIO* h, int index) {
    ZavoTrackDisplay* d = h ? display(h, index) : nullptr;
    return d ? d->regionColor : 0;
}
ZAVO_API uint32_t ZAVOAUDIO_GetRegionSelectedColor(_ZAVOAUDIO* h, int index) {
    ZavoTrackDisplay* d = h ? display(h, index) : nullptr;
    return d ? d->selectedColor : 0;
}
ZAVO_API uint32_t ZAVOAUDIO_GetRegionBorderColor(_ZAVOAUDIO* h, int index) {
    ZavoTrackDisplay* d = h ? display(h, index) : nullptr;
    return d ? d->borderColor : 0;
}
ZAVO_API uint32_t ZAVOAUDIO_GetRegionTextColor(_ZAVOAUDIO* h, int index) {
    ZavoTrackDisplay* d = h ? display(h, index) : nullptr;
    return d ? d->textColor : 0;
}

// ---- Track position -------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackPosition(_ZAVOAUDIO* h, int x, int y) {
    if (!HasState(h) || !ZAVOAUDIO_IsTrackCursorEnabled(h)) return 0;
    h->state->trackX = x;
    h->state->trackY = y;
    h->state->trackPositionShown = 1;
    ZAVOSTATE_NotifyChanges(h, false, 0x20000);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UnsetTrackPosition(_ZAVOAUDIO* h) {
    if (!HasState(h)) return 0;
    if (h->state->trackPositionShown) {
        h->state->trackPositionShown = 0;
        h->state->trackX = h->state->trackY = 0;
        ZAVOSTATE_NotifyChanges(h, false, 0x20000);
    }
    return 1;
}

} // extern "C"
