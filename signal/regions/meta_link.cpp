// Meta filters of tags that live outside an audio container: those written into a link file,
// those saved with a crash-recovery bundle, and a picture lying beside an audio file.
#include "formats/link_common.h"
#include "formats/recovery_common.h"

#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_recovery.h"

#include "zavokit/zk_base64.h"
#include "zavokit/zk_dict.h"
#include "zavokit/zk_dictwrite.h"
#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_textfile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFolderSize = 1300;
constexpr int64_t kMaxPicture = int64_t(64) << 20;

// ---- link files ----

_AUDIOMETADATA* linkFromHandle(_HFile* stream, const char*) {
    if (!zavo::formats::isLinkFile(stream)) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(stream);
    if (!ini) {
        AUDIOMETADATA_Destroy(m);
        return nullptr;
    }
    for (const char* key : {"audiofile", "audioformat", "regionkind", "regiondb", "regionfile", "regionformat"})
        if (ZKINIFILE_ExistSectionKey(ini, "zavo.link", key))
            AUDIOMETADATA_SetMetaData(m, ("zavo.link." + std::string(key)).c_str(),
                                      ZKINIFILE_ReadBStringValue(ini, "zavo.link", key, ""));
    if (!ZKINIFILE_ExistSection(ini, "zavo.metadata")) {
        ZKINIFILE_Close(ini);
        AUDIOMETADATA_Destroy(m);
        return nullptr;
    }
    const int keys = ZKINIFILE_KeyCount(ini, "zavo.metadata");
    for (int i = 0; i < keys; ++i) {
        const std::string key = ZKINIFILE_KeyName(ini, "zavo.metadata", i);
        const char* text = ZKINIFILE_ReadBStringValue(ini, "zavo.metadata", key.c_str(), "");
        auto number = [&] { return unsigned(ZKINIFILE_ReadIntegerValue(ini, "zavo.metadata", key.c_str(), 0)); };
        if (key == "title") AUDIOMETADATA_SetTitle(m, text);
        else if (key == "artist") AUDIOMETADATA_SetArtist(m, text);
        else if (key == "album_artist") AUDIOMETADATA_SetAlbumArtist(m, text);
        else if (key == "album_name") AUDIOMETADATA_SetAlbumName(m, text);
        else if (key == "composer") AUDIOMETADATA_SetComposer(m, text);
        else if (key == "genre") AUDIOMETADATA_SetGenre(m, text);
        else if (key == "track_num") AUDIOMETADATA_SetTrackNum(m, number());
        else if (key == "total_album_tracks") AUDIOMETADATA_SetTotalAlbumTracks(m, number());
        else if (key == "disc_num") AUDIOMETADATA_SetDiscNum(m, number());
        else if (key == "total_album_discs") AUDIOMETADATA_SetTotalAlbumDiscs(m, number());
        else AUDIOMETADATA_SetMetaData(m, key.c_str(), text);
    }
    ZKINIFILE_Close(ini);
    return m;
}

_AUDIOMETADATA* linkFromPath(const char* path, const char* params) {
    _HFile* stream = path ? ZKIO_Open(path, "r") : nullptr;
    if (!stream) return nullptr;
    _AUDIOMETADATA* m = linkFromHandle(stream, params);
    ZKIO_CloseFile(stream);
    return m;
}

int noWrite(_AUDIOMETADATA*, const char*) {
    return 0;
}

int noWriteHandle(_AUDIOMETADATA*, _HFile*) {
    return 0;
}

// ---- recovery bundles ----

// Reads a whole file of at most `limit` bytes; false when it cannot be read completely.
bool readWhole(const std::string& path, int64_t limit, std::vector<unsigned char>& out) {
    _HFile* f = ZKIO_Open(path.c_str(), "r");
    if (!f) return false;
    const int64_t size = ZKIO_FileSize(f);
    bool ok = size > 0 && size <= limit;
    if (ok) {
        out.resize(size_t(size));
        ok = ZKIO_ReadData(f, out.data(), size) == size;
    }
    ZKIO_CloseFile(f);
    return ok;
}

int artworkKind(const char* mime) {
    const std::string m = mime ? mime : "image/jpeg";
    if (m.find("png") != std::string::npos) return AUDIOMETADATA_ARTWORK_PNG;
    if (m.find("bmp") != std::string::npos) return AUDIOMETADATA_ARTWORK_BMP;
    if (m.find("gif") != std::string::npos) return AUDIOMETADATA_ARTWORK_GIF;
    return AUDIOMETADATA_ARTWORK_JPG;
}

void loadArtworks(_AUDIOMETADATA* m, const std::string& folder) {
    _ZKDICT* manifest = ZKDICT_ReadFromJSON((folder + "/manifest.json").c_str());
    if (!manifest) return;
    _ZKDICT* aux = ZKDICT_GetDict(manifest, "auxiliary_files");
    _ZKARRAY* artworks = aux ? ZKDICT_GetArray(aux, "artworks") : nullptr;
    for (int i = 0; artworks && i < ZKARRAY_Count(artworks); ++i) {
        _ZKDICT* a = ZKARRAY_GetDict(artworks, i);
        const char* file = a ? ZKDICT_GetString(a, "file") : nullptr;
        if (!zavo::formats::recovery::plainBundleName(file)) continue;
        std::vector<unsigned char> bytes;
        if (readWhole(folder + "/" + file, kMaxPicture, bytes))
            AUDIOMETADATA_SetArtwork(m, bytes.data(), int64_t(bytes.size()), artworkKind(ZKDICT_GetString(a, "mime")));
    }
    ZKDICT_Destroy(manifest);
}

_AUDIOMETADATA* recoveryFromPath(const char* path, const char*) {
    _ZKDICT* d = path ? ZKDICT_ReadFromJSON(path) : nullptr;
    if (!d) return nullptr;
    if (ZKDICT_GetInteger(d, "schema", 0) != 2) {
        ZKDICT_Destroy(d);
        return nullptr;
    }
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) {
        ZKDICT_Destroy(d);
        return nullptr;
    }
    if (_ZKDICT* strings = ZKDICT_GetDict(d, "string_fields")) {
        _ZKDICTITERATOR* it = ZKDICTITERATOR_Create(strings);
        while (const char* key = ZKDICTITERATOR_NextKey(it))
            if (const char* text = ZKDICT_GetString(strings, key)) AUDIOMETADATA_SetMetaData(m, key, text);
        ZKDICTITERATOR_Destroy(it);
    }
    if (_ZKDICT* binary = ZKDICT_GetDict(d, "binary_fields")) {
        _ZKDICTITERATOR* it = ZKDICTITERATOR_Create(binary);
        while (const char* key = ZKDICTITERATOR_NextKey(it)) {
            const char* text = ZKDICT_GetString(binary, key);
            const int64_t length = text ? int64_t(std::strlen(text)) : 0;
            if (length < 1) continue;
            std::vector<unsigned char> bytes(size_t(length * 3 / 4 + 4));
            const int64_t n = ZKBASE64_DecodeVector(text, length, bytes.data(), int64_t(bytes.size()));
            if (n > 0) AUDIOMETADATA_SetBinaryMetaData(m, key, bytes.data(), n);
        }
        ZKDICTITERATOR_Destroy(it);
    }
    if (_ZKARRAY* mixed = ZKDICT_GetArray(d, "mixed_fields"))
        for (int i = 0; i < ZKARRAY_Count(mixed); ++i) {
            const char* key = ZKARRAY_GetString(mixed, i);
            if (key && *key) AUDIOMETADATA_SetMixedDataField(m, key);
        }
    ZKDICT_Destroy(d);
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash ? std::string(path, size_t(slash - path)).substr(0, kFolderSize - 1) : "";
    loadArtworks(m, folder);
    return m;
}

_AUDIOMETADATA* recoveryFromHandle(_HFile* stream, const char* params) {
    char folder[kFolderSize];
    _ZKDICT* manifest = AUDIORECOVERY_LoadBundleManifest(stream, params, folder, kFolderSize);
    if (!manifest) return nullptr;
    _ZKDICT* aux = ZKDICT_GetDict(manifest, "auxiliary_files");
    const char* name = aux ? ZKDICT_GetString(aux, "metadata") : nullptr;
    _AUDIOMETADATA* m = nullptr;
    if (name && *name) {
        const std::string path = std::string(folder) + "/" + name;
        if (zavo::formats::recovery::plainBundleName(name) && path.size() < size_t(kFolderSize))
            m = recoveryFromPath(path.c_str(), params);
    } else {
        m = AUDIOMETADATA_Create();
        if (m) loadArtworks(m, folder);
    }
    ZKDICT_Destroy(manifest);
    return m;
}

// ---- a picture beside the audio file ----

_AUDIOMETADATA* imageFromPath(const char* path, const char*) {
    if (!path || ZKIO_FileKind(path) == ZKIO_KIND_PIPE || !ZKIO_ShouldProbeSidecars(path) ||
        std::strncmp(path, "ddp://", 6) == 0)
        return nullptr;
    std::string name = path;
    if (name.compare(0, 9, "stream://") == 0) {
        name = name.substr(9);
        const size_t bar = name.find_last_of('|');
        if (bar != std::string::npos) name.resize(bar);
    }
    std::vector<char> canonical(name.size() * 2 + 1);
    if (!ZKIO_ExtractCanonicalFileName(name.c_str(), canonical.data(), int(canonical.size()))) return nullptr;
    struct Candidate {
        const char* extension;
        int kind;
    };
    const Candidate candidates[] = {{".png", AUDIOMETADATA_ARTWORK_PNG}, {".jpg", AUDIOMETADATA_ARTWORK_JPG},
                                    {".jpeg", AUDIOMETADATA_ARTWORK_JPG}, {".gif", AUDIOMETADATA_ARTWORK_GIF},
                                    {".bmp", AUDIOMETADATA_ARTWORK_BMP}};
    std::vector<char> picture(canonical.size() + 8);
    for (const Candidate& c : candidates) {
        if (!ZKSTRING_ChangeFileExt(canonical.data(), c.extension, picture.data(), int(picture.size())) ||
            !ZKIO_FileExists(picture.data()))
            continue;
        // Pictures over 64 MiB are no cover art; they are skipped rather than read whole.
        std::vector<unsigned char> bytes;
        if (!readWhole(picture.data(), kMaxPicture, bytes)) return nullptr;
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        if (m) AUDIOMETADATA_SetArtwork(m, bytes.data(), int64_t(bytes.size()), c.kind);
        return m;
    }
    return nullptr;
}

_AUDIOMETADATA* imageFromHandle(_HFile* stream, const char* params) {
    const char* name = stream ? ZKIO_GetFileName(stream) : nullptr;
    return name ? imageFromPath(name, params) : nullptr;
}

} // namespace

extern "C" {

extern const _AUDIOMETAFILTER ZavoMetaFilter = {18,      0x1,     "ZavoLink metadata filter", "ZAVOLINK", linkFromPath,
                                         linkFromHandle, noWrite, noWriteHandle, nullptr, nullptr};
extern const _AUDIOMETAFILTER ZAVORECOVERYMetaFilter = {51,      0x1,     "ZAVOaudio Recovery Metadata", "ZAVORECOVERY",
                                                 recoveryFromPath, recoveryFromHandle, nullptr, nullptr, nullptr,
                                                 nullptr};
extern const _AUDIOMETAFILTER imageMetaFilter = {0,       0x1,     "Image meta filter", "IMAGE", imageFromPath,
                                          imageFromHandle, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
