// Region filters of link files (the regions live in the region file the link names) and of
// crash-recovery bundles (the regions JSON file of the bundle, in sample frames).
#include "formats/link_common.h"
#include "formats/recovery_common.h"
#include "regions/region_labels.h"

#include "zavosignal/audio_param.h"
#include "zavosignal/audio_recovery.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include "zavokit/zk_dict.h"
#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// ---- link files ----

struct LinkRegions {
    _HFile* stream = nullptr;
    _AUDIOREGIONFILTER* inner = nullptr;
    void* reader = nullptr;
    ~LinkRegions() {
        if (reader && inner && inner->closeReader) inner->closeReader(reader);
        if (stream) ZKIO_CloseFile(stream);
    }
};

int answerOne() {
    return 1;
}

int linkProbe(_HFile* stream) {
    return zavo::formats::isLinkFile(stream) ? 1 : 0;
}

void* linkOpenStream(_HFile* link, const char* params) {
    if (!zavo::formats::isLinkFile(link)) return nullptr;
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(link);
    if (!ini) return nullptr;
    const std::string kind = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "regionkind", "file");
    const std::string param = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "regionparam", params ? params : "");
    const std::string tag = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "regiontag", "AUTO");
    const std::string format =
        ZKINIFILE_ReadCStringValue(ini, "zavo.link", "regionformat", (tag + "[" + param + "]").c_str());
    const std::string file = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "regionfile", "invalid://");
    const std::string db = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "regiondb", "");
    ZKINIFILE_Close(ini);
    if (kind.size() > 48 || tag.size() > 48 || param.size() > 1024 || format.size() > 1024 || file.size() > 256 ||
        db.size() > 256)
        return nullptr;
    char name[AUDIO_PARAM_NAME_SIZE] = {};
    std::string innerParams(format.size() + 1, '\0');
    if (!AUDIO_DecodeParameter(format.c_str(), name, innerParams.data(), int(innerParams.size())) && !name[0])
        return nullptr;
    auto* r = new (std::nothrow) LinkRegions;
    if (!r) return nullptr;
    if (kind == "file" && file != "invalid://" && !file.empty()) {
        const char* own = ZKIO_GetFileName(link);
        const std::string listed = std::string("list://") + (own ? own : "") + '|' + file;
        r->stream = ZKIO_Open(listed.c_str(), "r");
        if (r->stream) r->inner = AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, r->stream, name);
        if (r->inner && r->inner->openStream && ZKIO_Seek(r->stream, 0, 0))
            r->reader = r->inner->openStream(r->stream, innerParams.c_str());
    } else if (kind == "db" && !db.empty()) {
        r->inner = AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_OTHER, nullptr, name);
        if (r->inner && r->inner->openOther) r->reader = r->inner->openOther(db.c_str(), innerParams.c_str());
    }
    if (!r->reader) {
        delete r;
        return nullptr;
    }
    return r;
}

void* linkOpenFile(const char* name, const char* params) {
    _HFile* link = name ? ZKIO_Open(name, "r") : nullptr;
    if (!link) return nullptr;
    void* r = linkOpenStream(link, params);
    ZKIO_CloseFile(link);
    return r;
}

int64_t linkCountRegions(void* reader) {
    auto* r = static_cast<LinkRegions*>(reader);
    return r && r->inner->countRegions ? r->inner->countRegions(r->reader) : -1;
}

bool multiTrack(const LinkRegions* r) {
    return (r->inner->flags & AUDIOREGIONFILTER_MULTITRACK) && r->inner->countTracks && r->inner->getTrackProperty;
}

int linkCountTracks(void* reader) {
    auto* r = static_cast<LinkRegions*>(reader);
    return r && multiTrack(r) ? r->inner->countTracks(r->reader) : 0;
}

int linkTrackProperty(void* reader, int track, int property, char* buffer, int size) {
    auto* r = static_cast<LinkRegions*>(reader);
    return r && multiTrack(r) ? r->inner->getTrackProperty(r->reader, track, property, buffer, size) : 0;
}

int linkReadRegion(void* reader, _AUDIOREGION** region) {
    auto* r = static_cast<LinkRegions*>(reader);
    return r && r->inner->readRegion ? r->inner->readRegion(r->reader, region) : 0;
}

int linkClose(void* reader) {
    delete static_cast<LinkRegions*>(reader);
    return 1;
}

// ---- recovery bundles ----

constexpr int kFolderSize = 1300;

struct RecoveryRegions {
    _ZKDICT* manifest = nullptr;
    _ZKDICT* regionsFile = nullptr;
    _ZKARRAY* regions = nullptr;
    _ZKARRAY* tracks = nullptr;
    int count = 0;
    int next = 0;
    double rate = 0;
    ~RecoveryRegions() {
        if (regionsFile) ZKDICT_Destroy(regionsFile);
        if (manifest) ZKDICT_Destroy(manifest);
    }
};

// The filter is reached by its container tag through the bundle's own format filter. Probing
// accepts only a bundle's manifest: claiming every stream would keep an automatic selection from
// ever reaching the label and subtitle readers that follow it.
int recoveryProbe(_HFile* stream) {
    const char* name = stream ? ZKIO_GetFileName(stream) : nullptr;
    if (!name) return 0;
    const std::string path = name;
    const std::string tail = "/manifest.json";
    if (path.size() <= tail.size() || path.compare(path.size() - tail.size(), tail.size(), tail) != 0) return 0;
    const std::string folder = path.substr(0, path.size() - tail.size());
    return folder.compare(folder.find_last_of('/') + 1, 6, "audio_") == 0 ? 1 : 0;
}

void* recoveryOpen(_ZKDICT* manifest, const char* folder) {
    if (!manifest) return nullptr;
    auto* r = new (std::nothrow) RecoveryRegions;
    if (!r) {
        ZKDICT_Destroy(manifest);
        return nullptr;
    }
    r->manifest = manifest;
    _ZKDICT* format = ZKDICT_GetDict(manifest, "format");
    r->rate = format ? double(ZKDICT_GetInteger(format, "sample_rate", 0)) : 0;
    r->tracks = ZKDICT_GetArray(manifest, "tracks");
    if (!(r->rate > 0)) {
        delete r;
        return nullptr;
    }
    _ZKDICT* aux = ZKDICT_GetDict(manifest, "auxiliary_files");
    const char* name = aux ? ZKDICT_GetString(aux, "regions") : nullptr;
    if (!name || !*name) return r;
    const std::string path = std::string(folder) + "/" + name;
    if (!zavo::formats::recovery::plainBundleName(name) || path.size() >= size_t(kFolderSize)) {
        delete r;
        return nullptr;
    }
    r->regionsFile = ZKDICT_ReadFromJSON(path.c_str());
    r->regions = r->regionsFile ? ZKDICT_GetArray(r->regionsFile, "regions") : nullptr;
    if (!r->regionsFile || ZKDICT_GetInteger(r->regionsFile, "schema", 0) != 1 || !r->regions) {
        delete r;
        return nullptr;
    }
    r->count = ZKARRAY_Count(r->regions);
    return r;
}

void* recoveryOpenStream(_HFile* stream, const char* params) {
    char folder[kFolderSize];
    _ZKDICT* manifest = AUDIORECOVERY_LoadBundleManifest(stream, params, folder, kFolderSize);
    return recoveryOpen(manifest, folder);
}

void* recoveryOpenFile(const char* name, const char*) {
    char folder[kFolderSize];
    _ZKDICT* manifest = AUDIORECOVERY_LoadBundleManifestFromPath(name, folder, kFolderSize);
    return recoveryOpen(manifest, folder);
}

int64_t recoveryCountRegions(void* reader) {
    auto* r = static_cast<RecoveryRegions*>(reader);
    return r ? r->count : 0;
}

int recoveryCountTracks(void* reader) {
    auto* r = static_cast<RecoveryRegions*>(reader);
    return r && r->tracks ? ZKARRAY_Count(r->tracks) : 0;
}

int copyText(const char* text, char* buffer, int size) {
    if (!text || !*text || !buffer || size < 1) return 0;
    std::snprintf(buffer, size_t(size), "%s", text);
    return 1;
}

int recoveryTrackProperty(void* reader, int track, int property, char* buffer, int size) {
    auto* r = static_cast<RecoveryRegions*>(reader);
    _ZKDICT* t = r && r->tracks ? ZKARRAY_GetDict(r->tracks, track) : nullptr;
    if (!t) return 0;
    switch (property) {
    case AUDIOREGIONFILTER_PROP_LABEL: return copyText(ZKDICT_GetString(t, "label_hint"), buffer, size);
    case AUDIOREGIONFILTER_PROP_UNIQID: return copyText(ZKDICT_GetString(t, "uniq_id"), buffer, size);
    case AUDIOREGIONFILTER_PROP_LINKEDTO: return copyText(ZKDICT_GetString(t, "linked_to"), buffer, size);
    case AUDIOREGIONFILTER_PROP_FILETYPE: return copyText(ZKDICT_GetString(t, "filetype"), buffer, size);
    case AUDIOREGIONFILTER_PROP_MASTER: {
        bool master = false;
        switch (ZKDICT_KeyType(t, "master")) {
        case ZKDICT_KIND_BOOLEAN: master = ZKDICT_GetBoolean(t, "master", false); break;
        case ZKDICT_KIND_INTEGER: master = ZKDICT_GetInteger(t, "master", 0) != 0; break;
        case ZKDICT_KIND_STRING: {
            const char* s = ZKDICT_GetString(t, "master");
            char* end = nullptr;
            const long long v = std::strtoll(s, &end, 10);
            master = end != s && *end == '\0' && v != 0;
            break;
        }
        default: break;
        }
        return master ? copyText("1", buffer, size) : 0;
    }
    default: return 0;
    }
}

int recoveryTrackOptions(void* reader, int, int32_t* options) {
    if (!reader || !options) return 0;
    *options |= 0x8000;
    return 1;
}

int recoveryReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<RecoveryRegions*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (!(r->rate > 0)) return 0;
    if (r->next >= r->count) return 1;
    _ZKDICT* o = ZKARRAY_GetDict(r->regions, r->next++);
    if (!o) return 0;
    const char* kindText = ZKDICT_GetString(o, "kind");
    const std::string kind = kindText ? kindText : "";
    const int64_t begin = ZKDICT_GetInteger(o, "sample_begin", 0), end = ZKDICT_GetInteger(o, "sample_end", 0);
    const double length = end > begin ? double(end - begin) / r->rate : 0.0;
    const int k = kind == "marker" ? AUDIOREGION_KIND_MARKER : kind == "loop" ? AUDIOREGION_KIND_LOOP
                                                                              : AUDIOREGION_KIND_REGION;
    const char* label = ZKDICT_GetString(o, "label");
    const char* comment = ZKDICT_GetString(o, "comment");
    _AUDIOREGION* region =
        AUDIOREGION_CreateEx2(label ? label : "", comment ? comment : "", ZKDICT_GetString(o, "uuid"), k, length);
    if (!region) return 0;
    if (k == AUDIOREGION_KIND_LOOP) AUDIOREGION_SetLoopFlag(region, true);
    AUDIOREGION_SetBegin(region, double(begin) / r->rate);
    AUDIOREGION_SetChannel(region, int(ZKDICT_GetInteger(o, "channel", -1)));
    const char* track = ZKDICT_GetString(o, "track_uniq_id");
    if (track && *track && r->tracks)
        for (int i = 0; i < ZKARRAY_Count(r->tracks); ++i) {
            _ZKDICT* t = ZKARRAY_GetDict(r->tracks, i);
            const char* id = t ? ZKDICT_GetString(t, "uniq_id") : nullptr;
            if (id && std::strcmp(id, track) == 0) {
                AUDIOREGION_SetTrackIndex(region, i);
                break;
            }
        }
    // Locking last: a locked region takes no further changes.
    if (ZKDICT_GetBoolean(o, "has_parent", false)) AUDIOREGION_SetHasParent(region, true);
    if (ZKDICT_GetBoolean(o, "hidden", false)) AUDIOREGION_Hide(region);
    if (ZKDICT_GetBoolean(o, "locked", false)) AUDIOREGION_Lock(region);
    *out = region;
    return 1;
}

int recoveryClose(void* reader) {
    delete static_cast<RecoveryRegions*>(reader);
    return 1;
}

_AUDIOREGIONFILTER describe(int16_t tag, const char* name, const char* description, const char* label,
                            const char* longDescription, uint32_t flags, uint32_t selection) {
    _AUDIOREGIONFILTER f{};
    f.containerTag = tag;
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.description = description;
    f.fileTypeLabel = label;
    f.longDescription = longDescription;
    f.flags = flags;
    f.writeSelection = selection;
    f.initialize = answerOne;
    f.finalize = answerOne;
    return f;
}

_AUDIOREGIONFILTER makeLink() {
    _AUDIOREGIONFILTER f = describe(18, "ZAVO", "Zavo Link", "ZavoLink", "Read Zavo Region Link", 0x0383, 0x1FFFFF);
    f.openFile = linkOpenFile;
    f.openStream = linkOpenStream;
    f.probe = linkProbe;
    f.countRegions = linkCountRegions;
    f.countTracks = linkCountTracks;
    f.getTrackProperty = linkTrackProperty;
    f.readRegion = linkReadRegion;
    f.closeReader = linkClose;
    return f;
}

_AUDIOREGIONFILTER makeRecovery() {
    _AUDIOREGIONFILTER f = describe(51, "ZAVORECOVERY", "ZAVOaudio Recovery Regions", "ZAVORECOVERY",
                                    "Read regions from ZAVORECOVERY autosave bundles.", 0x0F83, 0x1FFFFF);
    f.openFile = recoveryOpenFile;
    f.openStream = recoveryOpenStream;
    f.probe = recoveryProbe;
    f.countRegions = recoveryCountRegions;
    f.countTracks = recoveryCountTracks;
    f.getTrackProperty = recoveryTrackProperty;
    f.getTrackOptions = recoveryTrackOptions;
    f.readRegion = recoveryReadRegion;
    f.closeReader = recoveryClose;
    return f;
}

} // namespace

namespace zavo::regions {
_AUDIOREGIONFILTER ZAVORegionFilter = makeLink();
_AUDIOREGIONFILTER ZAVORECOVERYRegionFilter = makeRecovery();
} // namespace zavo::regions
