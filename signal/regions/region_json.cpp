// The regions JSON file: the system's own lossless region file with a track table.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "regions/region_filter_internal.h"
#include "regions/region_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dictwrite.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_regiontrack.h"

namespace {

struct JsonReader {
    _ZKDICT* document = nullptr;
    _ZKDICT* annotations = nullptr;
    _ZKARRAY* tracks = nullptr;
    _ZKARRAY* regions = nullptr;
    int next = 0;
    _ZKtime fileTime{};
};

struct JsonWriter {
    std::string fileName;
    _ZKDICT* document = nullptr;
    _ZKARRAY* tracks = nullptr;
    _ZKARRAY* regions = nullptr;
    std::vector<std::string> trackIds;
    int numRegions = 0;
};

// Whether the stream's first non-blank byte opens an object; spares parsing (and its error log)
// for the binary files a content probe meets.
bool startsLikeObject(_HFile* stream) {
    uint8_t c = 0;
    for (int i = 0; i < 4096; ++i) {
        if (ZKIO_GetByte(stream, &c) != 1) return false;
        if (c == 0xEF || c == 0xBB || c == 0xBF || std::isspace(c)) continue; // BOM and blanks
        return c == '{';
    }
    return false;
}

_ZKDICT* parseStream(_HFile* stream) {
    if (!stream || !ZKIO_Seek(stream, 0, 0) || !startsLikeObject(stream) || !ZKIO_Seek(stream, 0, 0))
        return nullptr;
    return ZKDICT_ReadFromHFile(stream);
}

int copyText(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return 1;
}

// "1" when the member is true, a nonzero integer or a text whose integer value is nonzero.
int flagProperty(_ZKDICT* track, const char* key, char* buffer, int size) {
    bool on = false;
    switch (ZKDICT_KeyType(track, key)) {
    case ZKDICT_KIND_BOOLEAN:
        on = ZKDICT_GetBoolean(track, key, false);
        break;
    case ZKDICT_KIND_INTEGER:
        on = ZKDICT_GetInteger(track, key, 0) != 0;
        break;
    case ZKDICT_KIND_STRING:
        on = ZKSTRING_toInteger(ZKDICT_GetString(track, key)) != 0;
        break;
    default:
        break;
    }
    return on ? copyText(buffer, size, "1") : 0;
}

int numberProperty(_ZKDICT* track, const char* key, bool allowReal, bool asUnsigned, char* buffer, int size) {
    char text[64];
    switch (ZKDICT_KeyType(track, key)) {
    case ZKDICT_KIND_REAL:
        if (!allowReal) return 0;
        std::snprintf(text, sizeof text, "%g", ZKDICT_GetReal(track, key, 0.0));
        return copyText(buffer, size, text);
    case ZKDICT_KIND_INTEGER:
        if (asUnsigned)
            std::snprintf(text, sizeof text, "%llu",
                          static_cast<unsigned long long>(ZKDICT_GetInteger(track, key, 0)));
        else
            std::snprintf(text, sizeof text, "%d", static_cast<int>(ZKDICT_GetInteger(track, key, 0)));
        return copyText(buffer, size, text);
    case ZKDICT_KIND_STRING:
        return copyText(buffer, size, ZKDICT_GetString(track, key));
    default:
        return 0;
    }
}

int stringProperty(_ZKDICT* track, const char* key, char* buffer, int size) {
    const char* s = ZKDICT_GetString(track, key);
    return s ? copyText(buffer, size, s) : 0;
}

// ---- Reader slots -------------------------------------------------------------------------------

void* jsonOpenStream(_HFile* stream, const char* /*params*/) {
    _ZKDICT* doc = parseStream(stream);
    if (!doc) return nullptr;
    if (ZKDICT_KeyType(doc, "annotations") != ZKDICT_KIND_DICTIONARY) {
        ZKDICT_Destroy(doc);
        return nullptr;
    }
    auto* r = new (std::nothrow) JsonReader;
    if (!r) {
        ZKDICT_Destroy(doc);
        return nullptr;
    }
    r->document = doc;
    r->annotations = ZKDICT_GetDict(doc, "annotations");
    r->tracks = ZKDICT_GetArray(r->annotations, "tracks");
    r->regions = ZKDICT_GetArray(r->annotations, "regions");
    const char* name = ZKIO_GetFileName(stream);
    r->fileTime = name ? ZKIO_GetFileTime(name, 2) : _ZKtime{};
    return r;
}

void* jsonOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    void* r = jsonOpenStream(stream, params);
    ZKIO_CloseFile(stream);
    return r;
}

int jsonProbe(_HFile* stream) {
    _ZKDICT* doc = parseStream(stream);
    if (!doc) return 0;
    const bool ok = ZKDICT_KeyType(doc, "annotations") == ZKDICT_KIND_DICTIONARY;
    ZKDICT_Destroy(doc);
    return ok ? 1 : 0;
}

int64_t jsonCountRegions(void* reader) {
    auto* r = static_cast<JsonReader*>(reader);
    return r ? ZKARRAY_Count(r->regions) : -1;
}

int jsonFileTime(_ZKtime* out, void* reader) {
    if (!out) return 0;
    auto* r = static_cast<JsonReader*>(reader);
    if (r) {
        *out = r->fileTime;
        return 1;
    }
    return ZKUTILS_GetZKtime(out);
}

int jsonCountTracks(void* reader) {
    auto* r = static_cast<JsonReader*>(reader);
    return r ? ZKARRAY_Count(r->tracks) : 0;
}

int jsonGetTrackProperty(void* reader, int track, int property, char* buffer, int size) {
    auto* r = static_cast<JsonReader*>(reader);
    if (!r) return 0;
    _ZKDICT* t = ZKARRAY_GetDict(r->tracks, track);
    if (!t) return 0;
    switch (property) {
    case AUDIOREGIONFILTER_PROP_LABEL:
        return stringProperty(t, "label", buffer, size);
    case AUDIOREGIONFILTER_PROP_UNIQID:
        return stringProperty(t, "uniqid", buffer, size);
    case AUDIOREGIONFILTER_PROP_LINKEDTO:
        return stringProperty(t, "linked_to", buffer, size);
    case AUDIOREGIONFILTER_PROP_LINKEDDEFAULT:
        return flagProperty(t, "use_as_linked_default", buffer, size);
    case AUDIOREGIONFILTER_PROP_FONTSIZE:
        return numberProperty(t, "font_size", true, false, buffer, size);
    case AUDIOREGIONFILTER_PROP_NUMLINES:
        return numberProperty(t, "num_lines", false, false, buffer, size);
    case AUDIOREGIONFILTER_PROP_MASTER:
        return flagProperty(t, "is_master_track", buffer, size);
    case AUDIOREGIONFILTER_PROP_COLOR:
        return numberProperty(t, "color_hint", false, true, buffer, size);
    case AUDIOREGIONFILTER_PROP_TEXTCOLOR:
        return numberProperty(t, "text_color_hint", false, true, buffer, size);
    default:
        return 0;
    }
}

int jsonGetTrackOptions(void* reader, int /*track*/, int32_t* options) {
    if (!reader || !options) return 0;
    *options |= AUDIOREGIONTRACK_OPTION_STOREPROPERTIES;
    return 1;
}

// The file track of a region object: the track object named by "track_uniqid", else
// "track_index"; -1 when that is no valid track number.
int regionTrack(JsonReader* r, _ZKDICT* o) {
    const char* id = ZKDICT_GetString(o, "track_uniqid");
    if (r->tracks && id) {
        const int n = ZKARRAY_Count(r->tracks);
        for (int i = 0; i < n; ++i) {
            const char* tid = ZKDICT_GetString(ZKARRAY_GetDict(r->tracks, i), "uniqid");
            if (tid && std::strcmp(tid, id) == 0) return i < AUDIOREGION_MAX_TRACKS ? i : -1;
        }
    }
    const int64_t t = ZKDICT_GetInteger(o, "track_index", 0);
    return t >= 0 && t < AUDIOREGION_MAX_TRACKS ? static_cast<int>(t) : -1;
}

int jsonReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<JsonReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    for (;;) {
        _ZKDICT* o = ZKARRAY_GetDict(r->regions, r->next);
        if (!o) return 1; // end of input (or an element that is no object)
        ++r->next;
        const int track = regionTrack(r, o);
        if (track < 0) {
            // A track number the signal cannot hold: the region is left out.
            ZKDEBUG_Log(4, "AUDIORGN: JSON region %d names no valid track; skipped", r->next - 1);
            continue;
        }
        const char* label = ZKDICT_GetString(o, "label");
        const double length = ZKDICT_GetReal(o, "length", 0.0);
        _AUDIOREGION* region = AUDIOREGION_CreateEx2(label ? label : "", ZKDICT_GetString(o, "text"),
                                                     ZKDICT_GetString(o, "uuid"), 0, length);
        if (!region) return 0;
        AUDIOREGION_SetBegin(region, ZKDICT_GetReal(o, "begin", 0.0));
        AUDIOREGION_SetTrackIndex(region, track);
        AUDIOREGION_SetHasParent(region, ZKDICT_GetBoolean(o, "has_parent", false));
        if (ZKDICT_KeyType(o, "channel") == ZKDICT_KIND_INTEGER) {
            const int64_t c = ZKDICT_GetInteger(o, "channel", -1);
            if (c >= -1 && c < 64) AUDIOREGION_SetChannel(region, static_cast<int>(c));
        }
        *out = region;
        return 1;
    }
}

int jsonCloseReader(void* reader) {
    auto* r = static_cast<JsonReader*>(reader);
    if (!r) return 0;
    ZKDICT_Destroy(r->document);
    delete r;
    return 1;
}

// ---- Writer slots -------------------------------------------------------------------------------

void* jsonCreateFile(const char* name, const char* params) {
    if (!name || std::strlen(name) > 511) return nullptr;
    auto* w = new (std::nothrow) JsonWriter;
    if (!w) return nullptr;
    try {
        w->fileName = name;
    } catch (...) {
        delete w;
        return nullptr;
    }
    int hint = params ? ZKSTRING_GetIntegerValueFromString(params, "numregionshint", 128) : 128;
    if (hint < 0 || hint > (1 << 24)) hint = 128;
    w->document = ZKDICT_Create();
    _ZKDICT* annotations = ZKDICT_SetNewDict(w->document, "annotations");
    // Handles are taken once both members exist: the object gets no further members.
    ZKDICT_SetNewArray(annotations, "tracks");
    ZKDICT_SetNewArray(annotations, "regions");
    w->tracks = ZKDICT_GetArray(annotations, "tracks");
    w->regions = ZKDICT_GetArray(annotations, "regions");
    if (!w->tracks || !w->regions || !ZKARRAY_Reserve(w->tracks, AUDIOREGION_MAX_TRACKS) ||
        !ZKARRAY_Reserve(w->regions, hint)) {
        ZKDICT_Destroy(w->document);
        delete w;
        return nullptr;
    }
    return w;
}

int jsonAddTrack(void* writer, const char* uniqId) {
    auto* w = static_cast<JsonWriter*>(writer);
    if (!w || !uniqId || !w->tracks) return -1;
    _ZKDICT* t = ZKARRAY_AppendNewDict(w->tracks);
    if (!t || !ZKDICT_SetString(t, "uniqid", uniqId)) return -1;
    try {
        w->trackIds.emplace_back(uniqId);
    } catch (...) {
        return -1;
    }
    return static_cast<int>(w->trackIds.size()) - 1;
}

int jsonSetTrackProperty(void* writer, int track, int property, const char* text) {
    auto* w = static_cast<JsonWriter*>(writer);
    if (!w || !text || !w->tracks || track < 0 || track >= static_cast<int>(w->trackIds.size())) return 0;
    _ZKDICT* t = ZKARRAY_GetDict(w->tracks, track);
    switch (property) {
    case AUDIOREGIONFILTER_PROP_LABEL:
        ZKDICT_SetString(t, "label", text);
        break;
    case AUDIOREGIONFILTER_PROP_UNIQID:
        ZKDICT_SetString(t, "uniqid", text);
        w->trackIds[static_cast<size_t>(track)] = text;
        break;
    case AUDIOREGIONFILTER_PROP_LINKEDTO:
        ZKDICT_SetString(t, "linked_to", text);
        break;
    case AUDIOREGIONFILTER_PROP_LINKEDDEFAULT:
        if (ZKSTRING_toInteger(text) != 0) ZKDICT_SetBoolean(t, "use_as_linked_default", true);
        break;
    case AUDIOREGIONFILTER_PROP_FONTSIZE:
        ZKDICT_SetReal(t, "font_size", ZKSTRING_toDouble(text));
        break;
    case AUDIOREGIONFILTER_PROP_NUMLINES:
        ZKDICT_SetInteger(t, "num_lines", ZKSTRING_toInteger(text));
        break;
    case AUDIOREGIONFILTER_PROP_MASTER:
        if (ZKSTRING_toInteger(text) != 0) ZKDICT_SetBoolean(t, "is_master_track", true);
        break;
    case AUDIOREGIONFILTER_PROP_COLOR:
    case AUDIOREGIONFILTER_PROP_TEXTCOLOR: {
        const double v = ZKSTRING_toDouble(text);
        const int64_t c = std::isfinite(v) && v >= 0 && v <= 4294967295.0 ? static_cast<int64_t>(v) : 0;
        ZKDICT_SetInteger(t, property == AUDIOREGIONFILTER_PROP_COLOR ? "color_hint" : "text_color_hint", c);
        break;
    }
    default:
        break;
    }
    return 1;
}

int jsonWriteRegion(void* writer, int track, _AUDIOREGION* region) {
    auto* w = static_cast<JsonWriter*>(writer);
    const int numTracks = w ? static_cast<int>(w->trackIds.size()) : 0;
    if (!w || !region || !w->regions || track < 0 || (track > 0 && track >= numTracks)) return 0;
    _ZKDICT* o = ZKARRAY_AppendNewDict(w->regions);
    if (!o) return 0;
    const char* label = AUDIOREGION_GetLabel(region);
    const char* text = AUDIOREGION_GetComment(region);
    const bool hasParent =
        region->parent || (zavo::regions::flagsOf(region->core) & AUDIOREGION_FLAG_HASPARENT) != 0;
    bool ok = ZKDICT_SetInteger(o, "track_index", track);
    if (track < numTracks)
        ok = ok && ZKDICT_SetString(o, "track_uniqid", w->trackIds[static_cast<size_t>(track)].c_str());
    ok = ok && ZKDICT_SetString(o, "label", label ? label : "") &&
         ZKDICT_SetString(o, "text", text ? text : "") &&
         ZKDICT_SetReal(o, "begin", AUDIOREGION_Begin(region)) &&
         ZKDICT_SetReal(o, "length", AUDIOREGION_Length(region)) &&
         ZKDICT_SetString(o, "uuid", AUDIOREGION_GetUUID(region)) &&
         ZKDICT_SetBoolean(o, "has_parent", hasParent);
    // Channel 0 is written too: leaving it out would turn the region into an all-channel one.
    const int channel = AUDIOREGION_GetChannel(region);
    if (ok && channel >= 0) ok = ZKDICT_SetInteger(o, "channel", channel);
    if (!ok) return 0;
    ++w->numRegions;
    return 1;
}

int jsonCloseWriter(void* writer) {
    auto* w = static_cast<JsonWriter*>(writer);
    if (!w) return 0;
    int ok = w->tracks && w->regions ? ZKDICT_SaveToJSON_Ex(w->document, w->fileName.c_str(), 0) : 0;
    ZKDICT_Destroy(w->document);
    delete w;
    return ok ? 1 : 0;
}

int answerOne() {
    return 1;
}

_AUDIOREGIONFILTER makeJson() {
    _AUDIOREGIONFILTER f{};
    std::strcpy(f.name, "JSON");
    f.description = "JSon";
    f.fileTypeLabel = "Default";
    f.longDescription = "JSon File";
    f.dialogFilter = "JSon File (*.json)";
    f.extensions = "json";
    f.fileType = 1;
    f.flags = 0x01CB;
    f.writeSelection = 0x1FFFFF;
    f.initialize = answerOne;
    f.finalize = answerOne;
    f.openFile = jsonOpenFile;
    f.openStream = jsonOpenStream;
    f.probe = jsonProbe;
    f.countRegions = jsonCountRegions;
    f.fileTime = jsonFileTime;
    f.countTracks = jsonCountTracks;
    f.getTrackProperty = jsonGetTrackProperty;
    f.getTrackOptions = jsonGetTrackOptions;
    f.readRegion = jsonReadRegion;
    f.closeReader = jsonCloseReader;
    f.createFile = jsonCreateFile;
    f.writeRegion = jsonWriteRegion;
    f.addTrack = jsonAddTrack;
    f.setTrackProperty = jsonSetTrackProperty;
    f.closeWriter = jsonCloseWriter;
    return f;
}

} // namespace

extern "C" {
AUDIO_API _AUDIOREGIONFILTER JSonRegionFilter = makeJson();
}
