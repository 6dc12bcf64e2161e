// Region tracks of a signal: the 24 track records, links between tracks, display properties kept
// in the record or in the user's settings, external storage and the change stamps of external
// tracks.
#include "core/object/signal_regions_access.h"

#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_customtrack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using zavo::signal::regions_access::masterTrack;
using zavo::signal::regions_access::setMasterTrack;
using zavo::signal::regions_access::setTrackCount;
using zavo::signal::regions_access::signalFormat;
using zavo::signal::regions_access::signalMemory;
using zavo::signal::regions_access::trackCount;
using zavo::signal::regions_access::tracks;

constexpr int kMaxTracks = AUDIOREGION_MAX_TRACKS;
constexpr float kDefaultFontSize = 10.0f;
constexpr int kDefaultLines = 2;

const char* idOf(const _AUDIOREGIONTRACK* t) {
    return t && t->uniqIdIndex >= 0 ? AUDIOCUSTOMTRACK_GetUniqIdAtIndex(t->uniqIdIndex) : nullptr;
}

// Label for messages: the label, else the id.
const char* nameOf(const _AUDIOREGIONTRACK* t) {
    if (t->label) return t->label;
    const char* id = idOf(t);
    return id ? id : "";
}

int indexOfUid(const _AUDIOSIGNAL* s, int32_t uid) {
    if (uid < 0) return -1;
    for (int i = 0; i < trackCount(s); ++i)
        if (tracks(s)[i].uniqIdIndex == uid) return i;
    return -1;
}

_AUDIOREGIONTRACK* trackOfUid(_AUDIOSIGNAL* s, int32_t uid) {
    const int i = indexOfUid(s, uid);
    return i < 0 ? nullptr : &tracks(s)[i];
}

// Index of a record of this signal, matched by unique id.
int indexOf(const _AUDIOSIGNAL* s, const _AUDIOREGIONTRACK* t) {
    if (!s || !t || t->uniqIdIndex < 0) return -1;
    return indexOfUid(s, t->uniqIdIndex);
}

// A record of this signal, matched by address.
bool ownsRecord(const _AUDIOSIGNAL* s, const _AUDIOREGIONTRACK* t) {
    return s && t && t >= tracks(s) && t < tracks(s) + trackCount(s);
}

// Modified stamps of external tracks strictly increase, so that a change made in the same
// millisecond as a save or a read still shows as a change.
void stampNow(_AUDIOREGIONTRACK* t) {
    _ZKtime now{};
    ZKUTILS_GetZKtime(&now);
    const int64_t previous =
        std::max(ZKUTILS_ZKtimeToTimestamp(&t->modifiedStamp), ZKUTILS_ZKtimeToTimestamp(&t->savedStamp));
    if (ZKUTILS_ZKtimeToTimestamp(&now) <= previous) ZKUTILS_TimestampToZKtime(previous + 1, &now);
    t->modifiedStamp = now;
}

void stampIfExternal(_AUDIOREGIONTRACK* t) {
    if (t->options & AUDIOREGIONTRACK_OPTION_EXTERNAL) stampNow(t);
}

void touchSettings() {
    ZKSETTINGS_TouchSettingsEx(nullptr);
}

} // namespace

extern "C" {

// ---- Adding, finding, removing ----------------------------------------------------------------

int AUDIOSIGNAL_AddRegionTrackEx(_AUDIOSIGNAL* signal, const char* uniqId, const char* label, int fileType,
                                 uint32_t options) {
    if (!signal || trackCount(signal) >= kMaxTracks) return -1;
    const int uid = AUDIOCUSTOMTRACK_LookupUniqId(uniqId, true);
    if (uid < 0) return -1;
    const int existing = indexOfUid(signal, uid);
    if (existing >= 0) return existing;
    char* copy = nullptr;
    if (label && !(copy = ZKSTRING_DuplicateString(signalMemory(signal), label))) return -1;
    const int index = trackCount(signal);
    _AUDIOREGIONTRACK& t = tracks(signal)[index];
    t = _AUDIOREGIONTRACK{};
    t.uniqIdIndex = uid;
    t.options = options;
    t.fileType = fileType;
    t.linkedTo = -1;
    t.linkedFrom = -1;
    t.label = copy;
    stampIfExternal(&t);
    setTrackCount(signal, index + 1);
    touchSettings();
    return index;
}

int AUDIOSIGNAL_FindRegionTrackIndex(_AUDIOSIGNAL* signal, const char* uniqId) {
    if (!signal) return -1;
    return indexOfUid(signal, AUDIOCUSTOMTRACK_LookupUniqId(uniqId, false));
}

bool AUDIOSIGNAL_ContainsTrackUniqId(_AUDIOSIGNAL* signal, const char* uniqId) {
    return AUDIOSIGNAL_FindRegionTrackIndex(signal, uniqId) >= 0;
}

_AUDIOREGIONTRACK* AUDIOSIGNAL_GetRegionTrackFromUniqId(_AUDIOSIGNAL* signal, const char* uniqId) {
    const int i = AUDIOSIGNAL_FindRegionTrackIndex(signal, uniqId);
    return i < 0 ? nullptr : &tracks(signal)[i];
}

_AUDIOREGIONTRACK* AUDIOSIGNAL_GetRegionTrack(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index >= trackCount(signal)) return nullptr;
    return &tracks(signal)[index];
}

int AUDIOSIGNAL_IndexOfTrack(_AUDIOSIGNAL* signal, const _AUDIOREGIONTRACK* track) {
    return indexOf(signal, track);
}

int AUDIOSIGNAL_NumRegionTracks(_AUDIOSIGNAL* signal) {
    return signal ? trackCount(signal) : 0;
}

ReturnStatus AUDIOSIGNAL_RemoveRegionTrack(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index <= 0 || index >= trackCount(signal)) return 0;
    _AUDIOREGIONTRACK& t = tracks(signal)[index];
    if (t.uniqIdIndex < 0) return 0;
    if (t.linkedFrom != -1) {
        ZKDEBUG_Warning(
            -1, "AUDIOSIGNAL_RemoveRegionTrack: Track %s is linked by a track bellow and cannot be removed!",
            nameOf(&t));
        return 0;
    }
    if (t.linkedTo != -1) {
        ZKDEBUG_Warning(-1, "AUDIOSIGNAL_RemoveRegionTrack: Track %s is linked. Unlink before remove!",
                        nameOf(&t));
        return 0;
    }
    if (t.label) ZKMEM_Delete(signalMemory(signal), t.label);
    t.label = nullptr;
    t.uniqIdIndex = -1;
    stampIfExternal(&t);
    return 1;
}

ReturnStatus AUDIOSIGNAL_RemoveRegionTrackByUniqId(_AUDIOSIGNAL* signal, const char* uniqId) {
    return AUDIOSIGNAL_RemoveRegionTrack(signal, AUDIOSIGNAL_FindRegionTrackIndex(signal, uniqId));
}

bool AUDIOSIGNAL_HasChannelsExtraTracks(_AUDIOSIGNAL* signal) {
    if (!signal) return false;
    for (int c = 0; c < signalFormat(signal).numChannels; ++c)
        if (!AUDIOSIGNAL_GetChannelTrackUniqId(signal, c)) return false;
    return true;
}

const char* AUDIOSIGNAL_GetChannelTrackUniqId(_AUDIOSIGNAL* signal, int channel) {
    if (!signal || channel < 0 || channel >= signalFormat(signal).numChannels) return nullptr;
    char id[32];
    std::snprintf(id, sizeof id, "channel_%02d_track", channel);
    const int i = AUDIOSIGNAL_FindRegionTrackIndex(signal, id);
    return i < 0 ? nullptr : idOf(&tracks(signal)[i]);
}

ReturnStatus AUDIOSIGNAL_CopyRegionTracks(_AUDIOSIGNAL* source, _AUDIOSIGNAL* destination, int32_t* map) {
    if (!source || !destination) return 0;
    int32_t scratch[kMaxTracks];
    if (!map) map = scratch;
    const int n = trackCount(source);
    for (int i = 0; i < n; ++i) {
        const _AUDIOREGIONTRACK& t = tracks(source)[i];
        const char* id = idOf(&t);
        map[i] = id ? AUDIOSIGNAL_AddRegionTrackEx(destination, id, t.label, t.fileType,
                                                   t.options & AUDIOREGIONTRACK_OPTION_COPY_MASK)
                    : -1;
    }
    for (int i = 0; i < n; ++i) {
        if (map[i] < 0) continue;
        const _AUDIOREGIONTRACK& t = tracks(source)[i];
        _AUDIOREGIONTRACK& d = tracks(destination)[map[i]];
        d.linkedTo = indexOfUid(destination, t.linkedTo) >= 0 ? t.linkedTo : -1;
        d.linkedFrom = indexOfUid(destination, t.linkedFrom) >= 0 ? t.linkedFrom : -1;
    }
    for (int i = 0; i < n; ++i) {
        if (map[i] < 0) continue;
        _AUDIOREGIONTRACK* t = &tracks(source)[i];
        _AUDIOREGIONTRACK& d = tracks(destination)[map[i]];
        d.useAsLinkedDefault = AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefault(source, t) ? 1 : 0;
        d.fontSize = AUDIOSIGNAL_GetRegionTrackFontSize(source, t);
        d.numLines = AUDIOSIGNAL_GetRegionTrackNumberOfLines(source, t);
    }
    return 1;
}

// ---- Record properties ------------------------------------------------------------------------------

ReturnStatus AUDIOSIGNAL_SetRegionTrackLabel(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                             const char* label) {
    if (indexOf(signal, track) < 0 || track->uniqIdIndex == 0) return 0;
    if (track->label && !ZKMEM_Delete(signalMemory(signal), track->label)) return 0;
    track->label = label ? ZKSTRING_DuplicateString(signalMemory(signal), label) : nullptr;
    stampIfExternal(track);
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackOptions(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                               uint32_t options) {
    if (indexOf(signal, track) < 0) return 0;
    track->options = options;
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackFileType(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                int fileType) {
    if (indexOf(signal, track) < 0) return 0;
    if (AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(signal, track))
        AUDIOCUSTOMTRACK_SetFileType(idOf(track), fileType);
    if (fileType == -1 || fileType == 7 || fileType == 255) return 0;
    const int previous = track->fileType;
    if (fileType == AUDIOCUSTOMTRACK_FILETYPE_EMBEDDED) {
        track->options &= ~uint32_t(AUDIOREGIONTRACK_OPTION_EXTERNAL);
        if (track->uniqIdIndex != 0) track->options &= ~uint32_t(AUDIOREGIONTRACK_OPTION_STOREPROPERTIES);
        AUDIOSIGNAL_NotifyChange(signal, true);
    } else {
        if (fileType == AUDIOCUSTOMTRACK_FILETYPE_JSON)
            track->options |= AUDIOREGIONTRACK_OPTION_EXTERNAL | AUDIOREGIONTRACK_OPTION_STOREPROPERTIES;
        else if (fileType >= 2 && fileType <= 6)
            track->options |= AUDIOREGIONTRACK_OPTION_EXTERNAL;
        // The audio file itself changes only when regions move out of it.
        if (previous == AUDIOCUSTOMTRACK_FILETYPE_EMBEDDED) AUDIOSIGNAL_NotifyChange(signal, true);
    }
    track->fileType = fileType;
    stampIfExternal(track);
    touchSettings();
    return 1;
}

int AUDIOSIGNAL_GetRegionTrackFileType(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!signal || !track) return -1;
    return track->fileType >= 0 ? track->fileType : AUDIOCUSTOMTRACK_FileType(idOf(track));
}

bool AUDIOSIGNAL_CanRegionTrackStoreProperties(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!signal || !track) return false;
    if (track->options & AUDIOREGIONTRACK_OPTION_STOREPROPERTIES) return true;
    if (track->uniqIdIndex <= 0) return false;
    return AUDIOSIGNAL_GetRegionTrackFileType(signal, track) == AUDIOCUSTOMTRACK_FILETYPE_EMBEDDED;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackUseAsLinkedDefault(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                          bool on) {
    if (indexOf(signal, track) < 0) return 0;
    if (AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(signal, track)) {
        AUDIOCUSTOMTRACK_SetUseAsLinkedDefault(idOf(track), on);
    } else {
        track->useAsLinkedDefault = on ? 1 : 0;
        stampIfExternal(track);
    }
    touchSettings();
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackNumberOfLines(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                     int lines) {
    if (indexOf(signal, track) < 0) return 0;
    if (AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(signal, track)) {
        AUDIOCUSTOMTRACK_SetRegionNumLines(idOf(track), lines);
    } else {
        track->numLines = lines;
        stampIfExternal(track);
    }
    touchSettings();
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackFontSize(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track, float size) {
    if (indexOf(signal, track) < 0) return 0;
    if (AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(signal, track)) {
        AUDIOCUSTOMTRACK_SetRegionFontSize(idOf(track), size);
    } else {
        track->fontSize = size;
        stampIfExternal(track);
    }
    touchSettings();
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackUseAsGlobalDefault(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                          bool on) {
    if (indexOf(signal, track) < 0) return 0;
    const char* id = idOf(track);
    if (on) {
        AUDIOCUSTOMTRACK_SetUseAsLinkedDefault(id, track->useAsLinkedDefault != 0);
        if (track->fontSize > 0.0f)
            AUDIOCUSTOMTRACK_SetRegionFontSize(id, track->fontSize);
        else
            AUDIOCUSTOMTRACK_ClearFontSize(id);
        if (track->numLines > 0)
            AUDIOCUSTOMTRACK_SetRegionNumLines(id, track->numLines);
        else
            AUDIOCUSTOMTRACK_ClearNumLines(id);
        AUDIOCUSTOMTRACK_SetUseAsGlobalDefault(id, true);
    } else {
        track->useAsLinkedDefault = AUDIOCUSTOMTRACK_UseAsLinkedDefault(id) ? 1 : 0;
        track->fontSize = AUDIOCUSTOMTRACK_FontSize(id);
        track->numLines = AUDIOCUSTOMTRACK_NumLines(id);
        AUDIOCUSTOMTRACK_SetUseAsGlobalDefault(id, false);
        stampIfExternal(track);
    }
    touchSettings();
    return 1;
}

bool AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefaultEx(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                    bool followLinks) {
    if (!signal || !track) return false;
    for (int guard = 0; followLinks && track->linkedTo != -1; ++guard) {
        track = trackOfUid(signal, track->linkedTo);
        if (!track || guard > kMaxTracks) return false;
    }
    const char* id = idOf(track);
    if (!id) return false;
    if (!AUDIOCUSTOMTRACK_UseAsGlobalDefault(id) && track->useAsLinkedDefault) return true;
    return AUDIOCUSTOMTRACK_UseAsLinkedDefault(id);
}

bool AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefault(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefaultEx(signal, track, false);
}

bool AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefaultEx(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                    bool followLinks) {
    if (!signal || !track) return false;
    for (int guard = 0; followLinks && track->linkedTo != -1 &&
                        AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefaultEx(signal, track, true);
         ++guard) {
        track = trackOfUid(signal, track->linkedTo);
        if (!track || guard > kMaxTracks) return false;
    }
    return AUDIOCUSTOMTRACK_UseAsGlobalDefault(idOf(track));
}

bool AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefaultEx(signal, track, false);
}

} // extern "C"

namespace {

// The track whose display properties apply: up the links while the track above lends its own.
_AUDIOREGIONTRACK* propertiesSource(_AUDIOSIGNAL* s, _AUDIOREGIONTRACK* t) {
    for (int guard = 0; t->linkedTo != -1 && guard <= kMaxTracks; ++guard) {
        _AUDIOREGIONTRACK* above = trackOfUid(s, t->linkedTo);
        if (!above || !AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefaultEx(s, above, true)) break;
        t = above;
    }
    return t;
}

} // namespace

extern "C" {

int AUDIOSIGNAL_GetRegionTrackNumberOfLines(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!signal || !track) return kDefaultLines;
    track = propertiesSource(signal, track);
    const char* id = idOf(track);
    if (!AUDIOCUSTOMTRACK_UseAsGlobalDefault(id) && track->numLines > 0) return track->numLines;
    return id ? AUDIOCUSTOMTRACK_NumLines(id) : kDefaultLines;
}

float AUDIOSIGNAL_GetRegionTrackFontSize(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!signal || !track) return kDefaultFontSize;
    track = propertiesSource(signal, track);
    const char* id = idOf(track);
    if (!AUDIOCUSTOMTRACK_UseAsGlobalDefault(id) && track->fontSize > 0.0f) return track->fontSize;
    return id ? AUDIOCUSTOMTRACK_FontSize(id) : kDefaultFontSize;
}

int AUDIOSIGNAL_GetPropertiesTrackIndex(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    const int own = indexOf(signal, track);
    if (own < 0) return -1;
    int t = own;
    if (track->linkedTo != -1) {
        _AUDIOREGIONTRACK* above = trackOfUid(signal, track->linkedTo);
        if (above) t = AUDIOSIGNAL_GetPropertiesTrackIndex(signal, above);
    }
    if (t > 0) {
        const _AUDIOREGIONTRACK& r = tracks(signal)[t];
        if (r.useAsLinkedDefault) return t;
        const char* id = idOf(&r);
        if (id && AUDIOCUSTOMTRACK_UseAsGlobalDefault(id) && AUDIOCUSTOMTRACK_UseAsLinkedDefault(id))
            return t;
    }
    return own;
}

ReturnStatus AUDIOSIGNAL_SetRegionMasterTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (indexOf(signal, track) < 0) return 0;
    if (AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(signal, track) &&
        !AUDIOCUSTOMTRACK_SetMasterTrackUniqId(idOf(track)))
        return 0;
    setMasterTrack(signal, track->uniqIdIndex);
    return 1;
}

int AUDIOSIGNAL_GetRegionMasterTrackIndex(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    int uid = masterTrack(signal);
    if (uid < 0) uid = AUDIOCUSTOMTRACK_LookupUniqId(AUDIOCUSTOMTRACK_GetMasterTrackUniqId(), false);
    const int i = indexOfUid(signal, uid);
    return i < 0 ? 0 : i;
}

_AUDIOREGIONTRACK* AUDIOSIGNAL_GetRegionMasterTrack(_AUDIOSIGNAL* signal) {
    return signal ? AUDIOSIGNAL_GetRegionTrack(signal, AUDIOSIGNAL_GetRegionMasterTrackIndex(signal))
                  : nullptr;
}

// ---- Links ------------------------------------------------------------------------------------------

ReturnStatus AUDIOSIGNAL_LinkRegionTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                         _AUDIOREGIONTRACK* above) {
    const int t = indexOf(signal, track), a = indexOf(signal, above);
    if (t < 0 || a < 0) return 0;
    if (t == a) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_LinkRegionTrack: A track cannot be linked to itself.");
        return 0;
    }
    if (t < a) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_LinkRegionTrack: A track can only be linked to a track above it.");
        return 0;
    }
    if (above->linkedFrom != -1) {
        ZKDEBUG_Error(-1,
                      "AUDIOSIGNAL_LinkRegionTrack: This track is already linked to another track below it.");
        return 0;
    }
    if (track->linkedTo != -1) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_LinkRegionTrack: This track is already linked to another track.");
        return 0;
    }
    track->linkedTo = above->uniqIdIndex;
    above->linkedFrom = track->uniqIdIndex;
    stampIfExternal(track);
    stampIfExternal(above);
    return 1;
}

ReturnStatus AUDIOSIGNAL_UnlinkRegionTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (indexOf(signal, track) < 0) return 0;
    if (track->linkedTo == -1) {
        ZKDEBUG_Error(-1, track->linkedFrom == -1
                              ? "AUDIOSIGNAL_UnlinkRegionTrack: This track is not linked to any other track."
                              : "AUDIOSIGNAL_UnlinkRegionTrack: This track is not linked to a track above.");
        return 0;
    }
    if (track->linkedFrom != -1) {
        ZKDEBUG_Error(
            -1, "AUDIOSIGNAL_UnlinkRegionTrack: This track is part of a chain. Unlink the track below it "
                "before unlinking this one.");
        return 0;
    }
    _AUDIOREGIONTRACK* above = trackOfUid(signal, track->linkedTo);
    if (!above) return 0;
    if (above->linkedFrom != track->uniqIdIndex) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_UnlinkRegionTrack: Invalid linked state.");
        return 0;
    }
    track->linkedTo = -1;
    above->linkedFrom = -1;
    stampIfExternal(track);
    stampIfExternal(above);
    return 1;
}

bool AUDIOSIGNAL_CanUnlinkRegionTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (indexOf(signal, track) < 0 || track->linkedTo == -1 || track->linkedFrom != -1) return false;
    const _AUDIOREGIONTRACK* above = trackOfUid(signal, track->linkedTo);
    return above && above->linkedFrom == track->uniqIdIndex;
}

int AUDIOSIGNAL_GetLinkedToIndex(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return signal && track ? indexOfUid(signal, track->linkedTo) : -1;
}

int AUDIOSIGNAL_GetLinkedFromIndex(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return signal && track ? indexOfUid(signal, track->linkedFrom) : -1;
}

_AUDIOREGIONTRACK* AUDIOSIGNAL_GetLinkedToTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return signal && track ? trackOfUid(signal, track->linkedTo) : nullptr;
}

_AUDIOREGIONTRACK* AUDIOSIGNAL_GetLinkedFromTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return signal && track ? trackOfUid(signal, track->linkedFrom) : nullptr;
}

const char* AUDIOSIGNAL_GetLinkedToUniqId(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    return idOf(AUDIOSIGNAL_GetLinkedToTrack(signal, track));
}

_AUDIOREGIONTRACK* AUDIOSIGNAL_GetTopLinkedTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!signal || !track) return nullptr;
    for (int guard = 0; track->linkedTo != -1; ++guard) {
        track = trackOfUid(signal, track->linkedTo);
        if (!track || guard > kMaxTracks) return nullptr;
    }
    return track;
}

_AUDIOLINKEDTRACKS* AUDIOSIGNAL_GetLinkedTracks(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    _AUDIOREGIONTRACK* top = AUDIOSIGNAL_GetTopLinkedTrack(signal, track);
    const int topIndex = indexOf(signal, top);
    if (topIndex < 0) return nullptr;
    int32_t chain[kMaxTracks];
    int n = 0;
    chain[n++] = topIndex;
    for (const _AUDIOREGIONTRACK* t = top; n < kMaxTracks;) {
        const int below = indexOfUid(signal, t->linkedFrom);
        if (below <= 0) break;
        chain[n++] = below;
        t = &tracks(signal)[below];
    }
    auto* result = static_cast<_AUDIOLINKEDTRACKS*>(
        std::calloc(1, sizeof(_AUDIOLINKEDTRACKS) + sizeof(int32_t) * size_t(n)));
    if (!result) return nullptr;
    result->signal = signal;
    result->count = n;
    std::memcpy(result->indexes, chain, sizeof(int32_t) * size_t(n));
    return result;
}

// ---- Change tracking --------------------------------------------------------------------------------

ReturnStatus AUDIOSIGNAL_SetRegionModified(_AUDIOSIGNAL* signal, _AUDIOREGION* region) {
    if (!signal || !region) return 0;
    if (AUDIOREGION_IsTemporary(region)) return 1;
    const int index = AUDIOREGION_GetTrackIndex(region);
    if (index < 0) return 0;
    if (index > 0) {
        _AUDIOREGIONTRACK* top =
            AUDIOSIGNAL_GetTopLinkedTrack(signal, AUDIOSIGNAL_GetRegionTrack(signal, index));
        if (!top) return 0;
        if (AUDIOREGIONTRACK_IsExternal(top)) return AUDIOSIGNAL_SetRegionTrackModified(signal, top);
    }
    return AUDIOSIGNAL_NotifyChange(signal, true);
}

bool AUDIOSIGNAL_IsRegionExternal(_AUDIOSIGNAL* signal, _AUDIOREGION* region) {
    if (!signal || !region) return false;
    return AUDIOREGIONTRACK_IsExternal(AUDIOSIGNAL_GetRegionTrack(signal, AUDIOREGION_GetTrackIndex(region)));
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackModified(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!ownsRecord(signal, track) || !AUDIOREGIONTRACK_IsExternal(track)) return 0;
    stampNow(track);
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetRegionTrackTimestamps(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                  _ZKtime fileStamp, _ZKtime stamp) {
    if (!ownsRecord(signal, track)) return 0;
    track->fileStamp = fileStamp;
    track->modifiedStamp = stamp;
    track->savedStamp = stamp;
    return 1;
}

bool AUDIOSIGNAL_HasRegionsChangesEx(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!signal) return false;
    if (track) return ownsRecord(signal, track) && AUDIOREGIONTRACK_HasChanges(track);
    for (int i = 0; i < trackCount(signal); ++i) {
        const _AUDIOREGIONTRACK& t = tracks(signal)[i];
        if (t.uniqIdIndex >= 0 && t.fileType != 255 && AUDIOREGIONTRACK_HasChanges(&t)) return true;
    }
    return false;
}

ReturnStatus AUDIOSIGNAL_ResetRegionsTrackChanges(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track) {
    if (!ownsRecord(signal, track) || !AUDIOREGIONTRACK_IsExternal(track)) return 0;
    track->savedStamp = track->modifiedStamp;
    return 1;
}

ReturnStatus AUDIOSIGNAL_ResetRegionsChanges(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    for (int i = 0; i < trackCount(signal); ++i)
        if (AUDIOREGIONTRACK_IsExternal(&tracks(signal)[i]))
            tracks(signal)[i].savedStamp = tracks(signal)[i].modifiedStamp;
    return 1;
}

ReturnStatus AUDIOSIGNAL_ResetRegionsChangesEx(_AUDIOSIGNAL* signal, int fileType) {
    if (!signal) return 0;
    for (int i = 0; i < trackCount(signal); ++i) {
        _AUDIOREGIONTRACK& t = tracks(signal)[i];
        if (AUDIOREGIONTRACK_IsExternal(&t) && AUDIOSIGNAL_GetRegionTrackFileType(signal, &t) == fileType)
            t.savedStamp = t.modifiedStamp;
    }
    return 1;
}

// Summaries of external tracks for the signal's save and reload decisions.
bool AUDIOSIGNAL_HasExternalRegions(_AUDIOSIGNAL* signal, int fileType) {
    if (!signal) return false;
    for (int i = 0; i < trackCount(signal); ++i) {
        _AUDIOREGIONTRACK& t = tracks(signal)[i];
        if (t.uniqIdIndex >= 0 && AUDIOREGIONTRACK_IsExternal(&t) &&
            AUDIOSIGNAL_GetRegionTrackFileType(signal, &t) == fileType)
            return true;
    }
    return false;
}

int AUDIOSIGNAL_HasExternalRegionsChanges(_AUDIOSIGNAL* signal, int fileType) {
    if (!signal) return 0;
    for (int i = 0; i < trackCount(signal); ++i) {
        _AUDIOREGIONTRACK& t = tracks(signal)[i];
        if (t.uniqIdIndex >= 0 && AUDIOREGIONTRACK_IsExternal(&t) &&
            AUDIOSIGNAL_GetRegionTrackFileType(signal, &t) == fileType && AUDIOREGIONTRACK_HasChanges(&t))
            return 1;
    }
    return 0;
}

uint64_t AUDIOSIGNAL_GetMaxExternalRegionsTimeStamp(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    uint64_t best = 0;
    for (int i = 0; i < trackCount(signal); ++i) {
        const _AUDIOREGIONTRACK& t = tracks(signal)[i];
        if (t.uniqIdIndex >= 0 && AUDIOREGIONTRACK_IsExternal(&t))
            best = std::max(best, static_cast<uint64_t>(ZKUTILS_ZKtimeToTimestamp(&t.fileStamp)));
    }
    return best;
}

// ---- One record ---------------------------------------------------------------------------------------

const char* AUDIOREGIONTRACK_GetUniqId(const _AUDIOREGIONTRACK* track) {
    return idOf(track);
}
const char* AUDIOREGIONTRACK_GetLabel(const _AUDIOREGIONTRACK* track) {
    return track ? track->label : nullptr;
}
uint32_t AUDIOREGIONTRACK_Options(const _AUDIOREGIONTRACK* track) {
    return track ? track->options : 0;
}
int AUDIOREGIONTRACK_FileType(const _AUDIOREGIONTRACK* track) {
    return track ? track->fileType : 0;
}

bool AUDIOREGIONTRACK_IsExternal(const _AUDIOREGIONTRACK* track) {
    return track && (track->options & AUDIOREGIONTRACK_OPTION_EXTERNAL);
}

bool AUDIOREGIONTRACK_CanRename(const _AUDIOREGIONTRACK* track) {
    return track && !(track->options & AUDIOREGIONTRACK_OPTION_NORENAME);
}

bool AUDIOREGIONTRACK_CanRemove(const _AUDIOREGIONTRACK* track) {
    return track && !(track->options & AUDIOREGIONTRACK_OPTION_NOREMOVE);
}

bool AUDIOREGIONTRACK_CanStoreProperties(const _AUDIOREGIONTRACK* track) {
    return track && (track->options & AUDIOREGIONTRACK_OPTION_STOREPROPERTIES);
}

bool AUDIOREGIONTRACK_IsDefault(const _AUDIOREGIONTRACK* track) {
    return track && track->uniqIdIndex == 0;
}
bool AUDIOREGIONTRACK_IsDeleted(const _AUDIOREGIONTRACK* track) {
    return !track || track->uniqIdIndex == -1;
}
bool AUDIOREGIONTRACK_IsLinked(const _AUDIOREGIONTRACK* track) {
    return track && track->linkedTo != -1;
}
bool AUDIOREGIONTRACK_WasLinked(const _AUDIOREGIONTRACK* track) {
    return track && track->linkedFrom != -1;
}

const char* AUDIOREGIONTRACK_GetLinkToUniqId(const _AUDIOREGIONTRACK* track) {
    return track && track->linkedTo >= 0 ? AUDIOCUSTOMTRACK_GetUniqIdAtIndex(track->linkedTo) : nullptr;
}

const char* AUDIOREGIONTRACK_GetLinkFromUniqId(const _AUDIOREGIONTRACK* track) {
    return track && track->linkedFrom >= 0 ? AUDIOCUSTOMTRACK_GetUniqIdAtIndex(track->linkedFrom) : nullptr;
}

bool AUDIOREGIONTRACK_IsVisible(const _AUDIOREGIONTRACK* track) {
    return track && AUDIOCUSTOMTRACK_IsVisibleEx(idOf(track), false);
}

bool AUDIOREGIONTRACK_HasChanges(const _AUDIOREGIONTRACK* track) {
    return AUDIOREGIONTRACK_IsExternal(track) &&
           ZKUTILS_ZKtimeToTimestamp(&track->modifiedStamp) != ZKUTILS_ZKtimeToTimestamp(&track->savedStamp);
}

ReturnStatus AUDIOREGIONTRACK_Copy(const _AUDIOREGIONTRACK* source, _AUDIOREGIONTRACK* destination,
                                   _ZKMEMDESCR* memory) {
    if (!source || !destination || !memory) return 0;
    if (source == destination) return 1;
    char* label = source->label ? ZKSTRING_DuplicateString(memory, source->label) : nullptr;
    if (source->label && !label) return 0;
    if (destination->label) ZKMEM_Delete(memory, destination->label);
    *destination = *source;
    destination->label = label;
    return 1;
}

} // extern "C"
