// Embedded annotations: the region tracks a flat region container cannot keep travel as one
// carrier region per top-level region, whose comment holds a JSON block.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "regions/region_filter_internal.h"
#include "regions/region_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dictwrite.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"

namespace {

constexpr const char* kCarrierLabel = "[zavoaudio] embedded annotations";
constexpr const char* kMarker = "--- ZAVOAUDIO EMBEDDED ANNOTATIONS V1 ---";
constexpr const char* kNotice =
    "This region contains embedded zavoaudio annotation metadata.\n"
    "Do not edit or remove this block unless you want to remove extra annotation tracks.\n"
    "Open this file in zavoaudio to view and edit these annotations correctly: https://zavoaudio.org\n";
constexpr const char* kInvalid = "Invalid embedded annotations detected. Falling back to raw region.";

// The track object of a write map entry, or null when the entry is not a valid embedded one.
_ZKDICT* trackObject(const int32_t* map, _ZKARRAY* tracks, int track) {
    if (!map || !tracks || track < 0 || track >= AUDIOREGION_MAX_TRACKS) return nullptr;
    const int32_t e = map[track];
    if (e < 0 || !(e & AUDIOREGION_EMBEDDED_ENTRY)) return nullptr;
    const int index = e - AUDIOREGION_EMBEDDED_ENTRY;
    if (index >= ZKARRAY_Count(tracks)) return nullptr;
    _ZKDICT* t = ZKARRAY_GetDict(tracks, index);
    const char* id = ZKDICT_GetString(t, "uniqid");
    return id && *id ? t : nullptr;
}

void setEntryTexts(_ZKDICT* entry, _AUDIOREGION* r) {
    const char* label = AUDIOREGION_GetLabel(r);
    const char* text = AUDIOREGION_GetComment(r);
    const char* uuid = AUDIOREGION_GetUUID(r);
    ZKDICT_SetString(entry, "label", label ? label : "");
    ZKDICT_SetString(entry, "text", text ? text : "");
    if (uuid && *uuid) ZKDICT_SetString(entry, "uuid", uuid);
}

double clamp01(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// Child entries, depth first in child order, each before its own children.
void addChildren(_AUDIOREGION* parent, double rootBegin, double rootLength, const int32_t* map,
                 _ZKARRAY* tracks, _ZKARRAY* entries) {
    for (_AUDIOREGION* c = parent->firstChild; c; c = c->sister) {
        _ZKDICT* t = trackObject(map, tracks, AUDIOREGION_GetTrackIndex(c));
        if (t && rootLength > 0) {
            const double b = clamp01((AUDIOREGION_Begin(c) - rootBegin) / rootLength);
            const double e = clamp01((AUDIOREGION_End(c) - rootBegin) / rootLength);
            if (b < e) {
                _ZKDICT* entry = ZKARRAY_AppendNewDict(entries);
                ZKDICT_SetString(entry, "track_uniqid", ZKDICT_GetString(t, "uniqid"));
                ZKDICT_SetString(entry, "role", "child");
                ZKDICT_SetReal(entry, "rel_begin", b);
                ZKDICT_SetReal(entry, "rel_end", e);
                setEntryTexts(entry, c);
            }
        }
        addChildren(c, rootBegin, rootLength, map, tracks, entries);
    }
}

// The carrier region for a region of an embedded track, or null.
_AUDIOREGION* makeCarrier(_AUDIOREGION* region, const int32_t* map, _ZKARRAY* tracks) {
    if (!region) return nullptr;
    _ZKDICT* rootTrack = trackObject(map, tracks, AUDIOREGION_GetTrackIndex(region));
    if (!rootTrack) return nullptr;
    _ZKDICT* doc = ZKDICT_Create();
    _ZKDICT* z = ZKDICT_SetNewDict(doc, "zavoaudio");
    ZKDICT_SetString(z, "type", "annotation_group");
    ZKDICT_SetInteger(z, "version", 1);
    ZKDICT_SetArrayCopy(z, "tracks", tracks);
    // Last member: the handle stays valid while entries are appended.
    _ZKARRAY* entries = ZKDICT_SetNewArray(z, "entries");
    _ZKDICT* root = ZKARRAY_AppendNewDict(entries);
    if (!root) {
        ZKDICT_Destroy(doc);
        return nullptr;
    }
    ZKDICT_SetString(root, "track_uniqid", ZKDICT_GetString(rootTrack, "uniqid"));
    ZKDICT_SetString(root, "role", "root");
    setEntryTexts(root, region);
    const double begin = AUDIOREGION_Begin(region), length = AUDIOREGION_Length(region);
    addChildren(region, begin, length, map, tracks, entries);

    const int64_t estimate = ZKDICT_EstimateSize(doc, ZKDICT_FORMAT_INDENTED);
    _HFile* memory = ZKIO_CreateMemoryStream("Region Comment", nullptr, 0);
    std::string comment;
    bool ok = estimate >= 0 && memory;
    if (ok) {
        comment.reserve(static_cast<size_t>(std::max<int64_t>(1024, (estimate + 287) * 3 / 2)));
        comment = kNotice;
        comment += kMarker;
        comment += '\n';
        ok = ZKDICT_SaveToHFile(doc, memory, ZKDICT_FORMAT_INDENTED) == 1;
        int64_t size = 0;
        const void* data = ok ? ZKIO_GetMemoryStreamData(memory, &size) : nullptr;
        if (data)
            comment.append(static_cast<const char*>(data), static_cast<size_t>(size));
        else
            ok = false;
    }
    if (memory) ZKIO_CloseFile(memory);
    ZKDICT_Destroy(doc);
    if (!ok) return nullptr;
    _AUDIOREGION* carrier =
        AUDIOREGION_CreateEx2(kCarrierLabel, comment.c_str(), AUDIOREGION_GetUUID(region), 0, length);
    if (carrier) AUDIOREGION_SetBegin(carrier, begin);
    return carrier;
}

bool isNumber(_ZKDICT* d, const char* key) {
    const int k = ZKDICT_KeyType(d, key);
    return k == ZKDICT_KIND_INTEGER || k == ZKDICT_KIND_REAL;
}

const char* nonEmpty(_ZKDICT* d, const char* key) {
    const char* s = ZKDICT_GetString(d, key);
    return s && *s ? s : nullptr;
}

// Copies "linked_to" from a track element: its non-empty text, or null when it says null.
void takeLinkedTo(_ZKDICT* value, _ZKDICT* element) {
    if (const char* l = nonEmpty(element, "linked_to"))
        ZKDICT_SetString(value, "linked_to", l);
    else if (ZKDICT_KeyType(element, "linked_to") == ZKDICT_KIND_NULL)
        ZKDICT_SetNull(value, "linked_to");
}

void addTrack(_AUDIOSIGNAL* signal, _ZKDICT* value, _ZKDICT* element, const char* id, const char* label,
              int32_t flags) {
    int index = -1;
    if (signal) {
        index = AUDIOSIGNAL_AddRegionTrackEx(signal, id, label, 0, static_cast<uint32_t>(flags));
        if (ZKDICT_KeyType(element, "color_hint") == ZKDICT_KIND_INTEGER)
            AUDIOCUSTOMTRACK_AdoptColorHint(
                id, static_cast<uint32_t>(ZKDICT_GetInteger(element, "color_hint", 0)));
        if (ZKDICT_KeyType(element, "text_color_hint") == ZKDICT_KIND_INTEGER)
            AUDIOCUSTOMTRACK_AdoptTextColorHint(
                id, static_cast<uint32_t>(ZKDICT_GetInteger(element, "text_color_hint", 0)));
    }
    ZKDICT_SetInteger(value, "track_index", index);
    ZKDICT_SetInteger(value, "parent_track_index", -1);
}

// Both passes over "tracks"; answers the number of valid elements.
int readTracks(_AUDIOSIGNAL* signal, _ZKARRAY* tracks, _ZKDICT* dict, int32_t flags) {
    int valid = 0;
    const int n = ZKARRAY_Count(tracks);
    for (int i = 0; i < n; ++i) {
        _ZKDICT* e = ZKARRAY_GetDict(tracks, i);
        const char* id = nonEmpty(e, "uniqid");
        const char* label = nonEmpty(e, "label");
        if (!id || !label) continue;
        _ZKDICT* v = ZKDICT_GetDict(dict, id);
        if (!v) {
            v = ZKDICT_SetNewDict(dict, id);
            if (!v) continue;
            ZKDICT_SetString(v, "uniqid", id);
            ZKDICT_SetString(v, "label", label);
            takeLinkedTo(v, e);
            addTrack(signal, v, e, id, label, flags);
        } else {
            if (!ZKDICT_GetString(v, "label")) ZKDICT_SetString(v, "label", label);
            if (ZKDICT_KeyType(v, "linked_to") == ZKDICT_KIND_NONE) takeLinkedTo(v, e);
            if (ZKDICT_KeyType(v, "track_index") != ZKDICT_KIND_INTEGER)
                addTrack(signal, v, e, id, label, flags);
        }
        ++valid;
    }
    if (!signal) return valid;
    for (int i = 0; i < n; ++i) {
        _ZKDICT* e = ZKARRAY_GetDict(tracks, i);
        const char* id = nonEmpty(e, "uniqid");
        _ZKDICT* v = id && nonEmpty(e, "label") ? ZKDICT_GetDict(dict, id) : nullptr;
        const char* linked = v ? nonEmpty(v, "linked_to") : nullptr;
        _ZKDICT* lv = linked ? ZKDICT_GetDict(dict, linked) : nullptr;
        if (!lv || ZKDICT_KeyType(v, "track_index") != ZKDICT_KIND_INTEGER ||
            ZKDICT_KeyType(lv, "track_index") != ZKDICT_KIND_INTEGER)
            continue;
        const int ti = static_cast<int>(ZKDICT_GetInteger(v, "track_index", -1));
        const int li = static_cast<int>(ZKDICT_GetInteger(lv, "track_index", -1));
        _AUDIOREGIONTRACK* t = ti >= 0 ? AUDIOSIGNAL_GetRegionTrack(signal, ti) : nullptr;
        _AUDIOREGIONTRACK* lt = li >= 0 ? AUDIOSIGNAL_GetRegionTrack(signal, li) : nullptr;
        if (!t || !lt || ti == li) continue; // a track linked to itself stays unlinked
        const int current = AUDIOSIGNAL_GetLinkedToIndex(signal, t);
        if (current == li || (current < 0 && AUDIOSIGNAL_LinkRegionTrack(signal, t, lt)))
            ZKDICT_SetInteger(v, "parent_track_index", li);
    }
    return valid;
}

void readEntries(_AUDIOSIGNAL* signal, _AUDIOREGION* carrier, _ZKARRAY* entries, _ZKDICT* dict) {
    const int n = ZKARRAY_Count(entries);
    int roots = 0;
    for (int i = 0; i < n; ++i) {
        const char* role = ZKDICT_GetString(ZKARRAY_GetDict(entries, i), "role");
        if (role && std::strcmp(role, "root") == 0) ++roots;
    }
    const double cb = AUDIOREGION_Begin(carrier), cl = AUDIOREGION_Length(carrier);
    if (roots != 1 || cl < 0) return;
    for (int i = 0; i < n; ++i) {
        _ZKDICT* e = ZKARRAY_GetDict(entries, i);
        const char* role = ZKDICT_GetString(e, "role");
        const bool isRoot = role && std::strcmp(role, "root") == 0;
        const char* id = nonEmpty(e, "track_uniqid");
        _ZKDICT* v = id ? ZKDICT_GetDict(dict, id) : nullptr;
        const int track = ZKDICT_KeyType(v, "track_index") == ZKDICT_KIND_INTEGER
                              ? static_cast<int>(ZKDICT_GetInteger(v, "track_index", -1))
                              : -1;
        if (!role || track < 0) {
            if (isRoot) return;
            continue;
        }
        const int parent = ZKDICT_KeyType(v, "parent_track_index") == ZKDICT_KIND_INTEGER
                               ? static_cast<int>(ZKDICT_GetInteger(v, "parent_track_index", -1))
                               : -1;
        double begin = cb, length = cl;
        if (!isRoot) {
            if (std::strcmp(role, "child") != 0 || !isNumber(e, "rel_begin") || !isNumber(e, "rel_end"))
                continue;
            const double rb = ZKDICT_GetReal(e, "rel_begin", 0), re = ZKDICT_GetReal(e, "rel_end", 0);
            if (!(rb >= 0 && rb <= 1 && re >= 0 && re <= 1 && rb < re)) continue;
            begin = cb + cl * rb;
            length = cl * (re - rb);
        }
        _AUDIOREGION* r = AUDIOREGION_CreateEx2(ZKDICT_GetString(e, "label"), ZKDICT_GetString(e, "text"),
                                                ZKDICT_GetString(e, "uuid"), 0, length);
        if (!r) return;
        AUDIOREGION_SetBegin(r, begin);
        AUDIOREGION_SetHasParent(r, parent >= 0);
        if (AUDIOSIGNAL_InsertRegionEx(signal, r, track, parent, true, begin)) {
            AUDIOREGION_SetSaved(r, true);
            AUDIOREGION_SetChanged(r, false);
        } else {
            AUDIOREGION_Dispose(&r);
            if (isRoot) return;
        }
    }
}

} // namespace

extern "C" {

AUDIO_API int32_t AUDIOSIGNAL_CollectEmbeddedTracks(_AUDIOSIGNAL* /*signal*/, _AUDIOREGIONTRACK* track,
                                                    _ZKARRAY** array) {
    if (!track || !array) return -1;
    const char* id = AUDIOREGIONTRACK_GetUniqId(track);
    if (!id || !*id) return -1;
    if (!*array) {
        *array = ZKARRAY_Create();
        if (!*array || !ZKARRAY_Reserve(*array, AUDIOREGION_MAX_TRACKS)) return -1;
    }
    const int index = ZKARRAY_Count(*array);
    _ZKDICT* t = ZKARRAY_AppendNewDict(*array);
    if (!t) return -1;
    const char* label = AUDIOREGIONTRACK_GetLabel(track);
    ZKDICT_SetString(t, "uniqid", id);
    ZKDICT_SetString(t, "label", label && *label ? label : id);
    if (const uint32_t c = AUDIOCUSTOMTRACK_RegionColor(id)) ZKDICT_SetInteger(t, "color_hint", c);
    if (const uint32_t c = AUDIOCUSTOMTRACK_RegionTextColor(id)) ZKDICT_SetInteger(t, "text_color_hint", c);
    ZKDICT_SetString(t, "linked_to", AUDIOREGIONTRACK_GetLinkToUniqId(track));
    ZKDICT_SetInteger(t, "display_order", index);
    return AUDIOREGION_EMBEDDED_ENTRY + index;
}

AUDIO_API int AUDIOSIGNAL_WriteEmbeddedRegion(_AUDIOSIGNAL* signal, _AUDIOREGIONFILTER* filter, void* writer,
                                              _AUDIOREGION* region, const int32_t* writeMap,
                                              _ZKARRAY* trackArray) {
    if (!signal || !filter || !writer || !filter->writeRegion) return 0;
    _AUDIOREGION* carrier = makeCarrier(region, writeMap, trackArray);
    if (!carrier) return 0;
    const int rs = filter->writeRegion(writer, 0, carrier);
    AUDIOREGION_Dispose(&carrier);
    return rs;
}

AUDIO_API int AUDIOSIGNAL_EstimateEmbeddedRegionSize(_AUDIOSIGNAL* signal, _AUDIOREGIONFILTER* filter,
                                                     _AUDIOREGION* region, const int32_t* writeMap,
                                                     _ZKARRAY* trackArray) {
    if (!signal || !filter || !filter->regionSize) return 0;
    _AUDIOREGION* carrier = makeCarrier(region, writeMap, trackArray);
    if (!carrier) return 0;
    const int size = filter->regionSize(carrier);
    AUDIOREGION_Dispose(&carrier);
    return size;
}

AUDIO_API int AUDIOSIGNAL_ExtractEmbeddedRegions(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                 _ZKDICT** trackDictionary, int32_t flags) {
    const char* comment = AUDIOREGION_GetComment(region);
    if (!comment || !*comment) return 0;
    const char* marker = std::strstr(comment, kMarker);
    if (!marker) return 0;
    const char* p = marker + std::strlen(kMarker);
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    _ZKDICT* doc = *p == '{' ? ZKDICT_Parse(p) : nullptr;
    _ZKDICT* z = ZKDICT_KeyType(doc, "zavoaudio") == ZKDICT_KIND_DICTIONARY ? ZKDICT_GetDict(doc, "zavoaudio")
                                                                            : nullptr;
    const char* type = ZKDICT_GetString(z, "type");
    const int entriesKind = ZKDICT_KeyType(z, "entries");
    const bool valid = z && type && std::strcmp(type, "annotation_group") == 0 && isNumber(z, "version") &&
                       ZKDICT_GetInteger(z, "version", 0) == 1 &&
                       ZKDICT_KeyType(z, "tracks") == ZKDICT_KIND_ARRAY &&
                       (entriesKind == ZKDICT_KIND_NONE || entriesKind == ZKDICT_KIND_ARRAY);
    if (!valid || !trackDictionary) {
        ZKDEBUG_Warning(-1, "%s", kInvalid);
        ZKDICT_Destroy(doc);
        return 0;
    }
    if (!*trackDictionary) *trackDictionary = ZKDICT_Create();
    if (!*trackDictionary || readTracks(signal, ZKDICT_GetArray(z, "tracks"), *trackDictionary, flags) == 0) {
        ZKDEBUG_Warning(-1, "%s", kInvalid);
        ZKDICT_Destroy(doc);
        return 0;
    }
    _ZKARRAY* entries = ZKDICT_GetArray(z, "entries");
    if (signal && ZKARRAY_Count(entries) > 0) readEntries(signal, region, entries, *trackDictionary);
    ZKDICT_Destroy(doc);
    return 1;
}

} // extern "C"
