// Track templates: JSON files that describe a set of custom tracks, their checks, summaries,
// applying one to a document in one undoable step and saving a document's tracks as one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_metadata.h"
#include "zavo/zavo_regions.h"
#include "zavokit/zk_dictwrite.h"

using namespace zavo;

namespace {

constexpr const char* kFormat = "zavoaudio_track_template";
constexpr const char* kCreatedWith = "zavoaudio v3.21.0";
// More entries than any signal can hold; the pairwise checks below are quadratic.
constexpr int kMaxTemplateTracks = 1024;

struct Error {
    char* buffer;
    int size;
    Error(char* b, int s) : buffer(b && s > 0 ? b : nullptr), size(s) {
        if (buffer) buffer[0] = 0;
    }
    int fail(const char* text) const {
        if (buffer) std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
        return 0;
    }
    int failAt(const char* format, int index) const {
        char text[256];
        std::snprintf(text, sizeof text, format, index);
        return fail(text);
    }
};

struct DictDeleter {
    void operator()(_ZKDICT* d) const { ZKDICT_Destroy(d); }
};
using Dict = std::unique_ptr<_ZKDICT, DictDeleter>;

void copyText(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

bool isKind(_ZKDICT* d, const char* key, int kind) {
    return ZKDICT_KeyType(d, key) == kind;
}

// Reads the file; an empty name or unreadable JSON is reported.
Dict readTemplate(const char* file, const Error& e, bool& ok) {
    ok = false;
    if (!file || !*file) {
        e.fail("Invalid template filename");
        return nullptr;
    }
    Dict d(ZKDICT_ReadFromJSON(file));
    if (!d) {
        e.fail("Failed to read template JSON");
        return nullptr;
    }
    ok = true;
    return d;
}

int checkRoot(_ZKDICT* root, const Error& e) {
    if (!root) return e.fail("Invalid template root");
    if (!isKind(root, "format", ZKDICT_KIND_STRING)) return e.fail("Template field 'format' is missing");
    if (std::strcmp(ZKDICT_GetString(root, "format"), kFormat) != 0) return e.fail("Invalid template format");
    if (!isKind(root, "version", ZKDICT_KIND_INTEGER)) return e.fail("Template field 'version' is missing");
    if (ZKDICT_GetInteger(root, "version", 0) != 1) return e.fail("Unsupported template version");
    if (!isKind(root, "name", ZKDICT_KIND_STRING)) return e.fail("Template field 'name' is missing");
    if (!isKind(root, "tracks", ZKDICT_KIND_ARRAY)) return e.fail("Template field 'tracks' is missing");
    return 1;
}

int checkTracks(_ZKARRAY* tracks, const Error& e) {
    if (!tracks) return e.fail("Invalid tracks array");
    const int n = ZKARRAY_Count(tracks);
    if (n <= 0) return e.fail("Template contains no tracks");
    if (n > kMaxTemplateTracks) return e.fail("Template contains too many tracks");
    // Entry kinds and ids read once, so the pairwise scans below compare plain texts.
    std::vector<int> kinds(static_cast<size_t>(n), 0); // 0 not an object, 1 no string id, 2 usable
    std::vector<std::string_view> ids(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        if (ZKARRAY_ItemType(tracks, j) != ZKDICT_KIND_DICTIONARY) continue;
        _ZKDICT* u = ZKARRAY_GetDict(tracks, j);
        kinds[static_cast<size_t>(j)] = isKind(u, "id", ZKDICT_KIND_STRING) ? 2 : 1;
        if (kinds[static_cast<size_t>(j)] == 2) ids[static_cast<size_t>(j)] = ZKDICT_GetString(u, "id");
    }
    int defaults = 0;
    for (int i = 0; i < n; ++i) {
        if (ZKARRAY_ItemType(tracks, i) != ZKDICT_KIND_DICTIONARY)
            return e.failAt("Invalid track entry at index %d", i);
        _ZKDICT* t = ZKARRAY_GetDict(tracks, i);
        if (!isKind(t, "id", ZKDICT_KIND_STRING))
            return e.failAt("Track field 'id' is missing at index %d", i);
        if (!isKind(t, "label", ZKDICT_KIND_STRING))
            return e.failAt("Track field 'label' is missing at index %d", i);
        if (ZKDICT_HasKey(t, "linked_to") && !isKind(t, "linked_to", ZKDICT_KIND_STRING))
            return e.failAt("Track field 'linked_to' must be a string at index %d", i);
        if (ZKDICT_HasKey(t, "file_type") && !isKind(t, "file_type", ZKDICT_KIND_STRING))
            return e.failAt("Track field 'file_type' must be a string at index %d", i);
        if (ZKDICT_HasKey(t, "default") && !isKind(t, "default", ZKDICT_KIND_BOOLEAN))
            return e.failAt("Track field 'default' must be a boolean at index %d", i);
        if (ZKDICT_HasKey(t, "font_size") && !isKind(t, "font_size", ZKDICT_KIND_REAL) &&
            !isKind(t, "font_size", ZKDICT_KIND_INTEGER))
            return e.failAt("Track field 'font_size' must be numeric at index %d", i);
        if (ZKDICT_HasKey(t, "number_of_lines") && !isKind(t, "number_of_lines", ZKDICT_KIND_INTEGER))
            return e.failAt("Track field 'number_of_lines' must be an integer at index %d", i);
        if (isKind(t, "default", ZKDICT_KIND_BOOLEAN) && ZKDICT_GetBoolean(t, "default", false)) ++defaults;
        const std::string_view id = ids[static_cast<size_t>(i)];
        for (int j = i + 1; j < n; ++j) {
            const int kind = kinds[static_cast<size_t>(j)];
            if (kind == 0) return e.fail("Invalid track entry");
            if (kind == 1) return e.fail("Track field 'id' is missing");
            if (ids[static_cast<size_t>(j)] == id) return e.fail("Duplicate track id");
        }
        if (isKind(t, "linked_to", ZKDICT_KIND_STRING)) {
            const std::string_view link = ZKDICT_GetString(t, "linked_to");
            if (link == id) return e.fail("Track cannot link to itself");
            bool found = false;
            for (int j = 0; j < i && !found; ++j)
                found = ids[static_cast<size_t>(j)] == link;
            if (!found) return e.fail("Invalid 'linked_to' reference");
        }
    }
    if (defaults >= 2) return e.fail("Multiple default tracks are not allowed");
    return 1;
}

// A runtime id the document does not have yet: the template id made an identifier, then "_1",
// "_2" ... when taken.
bool runtimeId(_ZAVOAUDIO* h, const char* templateId, std::string& out) {
    char base[248];
    if (!AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(templateId, base, sizeof base)) return false;
    if (!ZAVOAUDIO_ContainsCustomTrack(h, base)) {
        out = base;
        return true;
    }
    for (int i = 1; i <= 999999; ++i) {
        char candidate[272];
        std::snprintf(candidate, sizeof candidate, "%s_%d", base, i);
        if (!ZAVOAUDIO_ContainsCustomTrack(h, candidate)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOAUDIO_ValidateTrackTemplateJSON(const char* file, char* error, int errorSize) {
    const Error e(error, errorSize);
    bool ok = false;
    Dict root = readTemplate(file, e, ok);
    if (!ok) return 0;
    if (!checkRoot(root.get(), e)) return 0;
    return checkTracks(ZKDICT_GetArray(root.get(), "tracks"), e);
}

ZAVO_API ReturnStatus ZAVOAUDIO_GetTrackTemplateNameJSON(const char* file, char* name, int nameSize,
                                                         char* error, int errorSize) {
    const Error e(error, errorSize);
    if (!name || nameSize <= 0) return e.fail("Invalid output buffer");
    name[0] = 0;
    bool ok = false;
    Dict root = readTemplate(file, e, ok);
    if (!ok || !checkRoot(root.get(), e)) return 0;
    copyText(name, static_cast<size_t>(nameSize), ZKDICT_GetString(root.get(), "name"));
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_GetTrackTemplateInfoJSON(const char* file, _ZAVOTRACKTEMPLATEINFO* info,
                                                         char* error, int errorSize) {
    const Error e(error, errorSize);
    bool ok = false;
    Dict root = readTemplate(file, e, ok);
    if (!ok) return 0;
    if (!info) return e.fail("Invalid arguments");
    std::memset(info, 0, sizeof *info);
    if (!checkRoot(root.get(), e)) return 0;
    _ZKDICT* r = root.get();
    copyText(info->name, sizeof info->name, ZKDICT_GetString(r, "name"));
    if (isKind(r, "description", ZKDICT_KIND_STRING))
        copyText(info->description, sizeof info->description, ZKDICT_GetString(r, "description"));
    _ZKDICT* meta = isKind(r, "metadata", ZKDICT_KIND_DICTIONARY) ? ZKDICT_GetDict(r, "metadata") : nullptr;
    if (meta && isKind(meta, "author", ZKDICT_KIND_STRING))
        copyText(info->author, sizeof info->author, ZKDICT_GetString(meta, "author"));
    _ZKARRAY* tracks = ZKDICT_GetArray(r, "tracks");
    info->numTracks = ZKARRAY_Count(tracks);
    for (int i = 0; i < info->numTracks; ++i) {
        _ZKDICT* t =
            ZKARRAY_ItemType(tracks, i) == ZKDICT_KIND_DICTIONARY ? ZKARRAY_GetDict(tracks, i) : nullptr;
        if (t && ZKDICT_HasKey(t, "linked_to")) info->hasLinks = 1;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ApplyTrackTemplateJSON(_ZAVOAUDIO* h, const char* file, int, char* error,
                                                       int errorSize) {
    const Error e(error, errorSize);
    if (!Alive(h) || !h->signal) return e.fail("Invalid audio object");
    bool ok = false;
    Dict root = readTemplate(file, e, ok);
    if (!ok || !checkRoot(root.get(), e)) return 0;
    _ZKARRAY* tracks = ZKDICT_GetArray(root.get(), "tracks");
    if (!checkTracks(tracks, e)) return 0;
    std::map<std::string, std::string> runtime;
    // The master track is not part of the undo step: it is put back by hand on a cancel.
    const std::string master = ZAVOAUDIO_GetMasterTrackUniqId(h);
    if (!ZAVOAUDIO_BeginUndoableOperation(h, "Add Tracks from Template")) return 0;
    auto cancel = [&](const char* text) {
        ZAVOAUDIO_CancelUndoableOperation(h);
        if (master != ZAVOAUDIO_GetMasterTrackUniqId(h)) ZAVOAUDIO_SetMasterTrackUniqId(h, master.c_str());
        return text ? e.fail(text) : 0;
    };
    const int n = ZKARRAY_Count(tracks);
    for (int i = 0; i < n; ++i) {
        _ZKDICT* t = ZKARRAY_GetDict(tracks, i);
        const char* id = ZKDICT_GetString(t, "id");
        if (!t || !id || !*id) return cancel("Invalid template track id");
        const char* label = ZKDICT_GetString(t, "label");
        const char* typeName =
            isKind(t, "file_type", ZKDICT_KIND_STRING) ? ZKDICT_GetString(t, "file_type") : "json";
        const int kind = AUDIOCUSTOMTRACK_FileTypeFromString(typeName);
        const double fontSize =
            (isKind(t, "font_size", ZKDICT_KIND_REAL) || isKind(t, "font_size", ZKDICT_KIND_INTEGER))
                ? ZKDICT_GetReal(t, "font_size", -1.0)
                : -1.0;
        const int64_t lines = isKind(t, "number_of_lines", ZKDICT_KIND_INTEGER)
                                  ? ZKDICT_GetInteger(t, "number_of_lines", -1)
                                  : -1;
        std::string rid;
        if (!runtimeId(h, id, rid)) return cancel("Failed to generate runtime track id");
        if (!ZAVOAUDIO_AddCustomTrackEx(h, rid.c_str(), label, nullptr)) return cancel(nullptr);
        try {
            runtime[id] = rid;
        } catch (...) {
            return cancel("Failed to store runtime track map");
        }
        if (kind < 0 || !ZAVOAUDIO_SetCustomTrackFileType(h, rid.c_str(), kind, nullptr))
            return cancel(nullptr);
        if (fontSize > 0 &&
            !ZAVOAUDIO_SetTrackFontSize(h, rid.c_str(), nullptr, static_cast<float>(fontSize)))
            return cancel(nullptr);
        if (lines > 0 && (lines > INT32_MAX ||
                          !ZAVOAUDIO_SetTrackNumberOfLines(h, rid.c_str(), static_cast<int>(lines), nullptr)))
            return cancel(nullptr);
    }
    for (int i = 0; i < n; ++i) {
        _ZKDICT* t = ZKARRAY_GetDict(tracks, i);
        const char* id = ZKDICT_GetString(t, "id");
        if (!id || !*id) return cancel("Invalid template track id");
        const auto found = runtime.find(id);
        if (found == runtime.end()) return cancel("Failed to resolve runtime track id");
        const char* link =
            isKind(t, "linked_to", ZKDICT_KIND_STRING) ? ZKDICT_GetString(t, "linked_to") : nullptr;
        if (link && *link) {
            const auto to = runtime.find(link);
            if (to == runtime.end()) return cancel("Failed to resolve linked runtime track id");
            if (!ZAVOAUDIO_LinkCustomTrack(h, found->second.c_str(), to->second.c_str(), nullptr))
                return cancel(nullptr);
        }
        if (isKind(t, "default", ZKDICT_KIND_BOOLEAN) && ZKDICT_GetBoolean(t, "default", false) &&
            !ZAVOAUDIO_SetMasterTrackUniqId(h, found->second.c_str()))
            return cancel(nullptr);
    }
    ZAVOAUDIO_PushUndoableOperation(h);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SaveTrackTemplateJSON(_ZAVOAUDIO* h, const char* file, const char* name,
                                                      const char* description, const char* author,
                                                      char* error, int errorSize) {
    const Error e(error, errorSize);
    if (!Alive(h) || !h->signal) return e.fail("Invalid audio object");
    const int n = ZAVOAUDIO_NumCustomTracks(h);
    if (n < 2) return e.fail("No tracks in audio");
    if (!file || !*file) return e.fail("Invalid template filename");
    Dict root(ZKDICT_Create());
    if (!root) return e.fail("Failed to allocate root dictionary");
    _ZKDICT* r = root.get();
    ZKDICT_SetString(r, "format", kFormat);
    ZKDICT_SetInteger(r, "version", 1);
    ZKDICT_SetString(r, "name", name ? name : "Track Template");
    ZKDICT_SetString(r, "description", description ? description : "Track Description");
    _ZKDICT* meta = ZKDICT_SetNewDict(r, "metadata");
    if (!meta) return e.fail("Failed to allocate root dictionary");
    ZKDICT_SetString(meta, "created_with", kCreatedWith);
    if (author && *author) ZKDICT_SetString(meta, "author", author);
    _ZKARRAY* tracks = ZKDICT_SetNewArray(r, "tracks");
    if (!tracks) return e.fail("Failed to allocate tracks array");
    for (int i = 1; i < n; ++i) {
        _ZKDICT* t = ZKARRAY_AppendNewDict(tracks);
        if (!t) return e.fail("Failed to allocate tracks array");
        ZKDICT_SetString(t, "id", ZAVOAUDIO_CustomTrackUniqId(h, i));
        ZKDICT_SetString(t, "label", ZAVOAUDIO_CustomTrackLabel(h, i));
        if (ZAVOAUDIO_CustomTrackIsLinked(h, i))
            ZKDICT_SetString(t, "linked_to", ZAVOAUDIO_CustomTrackLinkedToUniqId(h, i));
        ZKDICT_SetInteger(t, "number_of_lines", ZAVOAUDIO_CustomTrackNumberOfLines(h, i));
        ZKDICT_SetReal(t, "font_size", ZAVOAUDIO_CustomTrackFontSize(h, i));
        ZKDICT_SetString(t, "file_type",
                         AUDIOCUSTOMTRACK_FileTypeToString(ZAVOAUDIO_CustomTrackFileType(h, i)));
    }
    if (ZKDICT_SaveToJSON_Ex(r, file, 0) != 1) return e.fail("Failed to save template JSON");
    return 1;
}

} // extern "C"
