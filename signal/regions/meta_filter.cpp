// Metadata file I/O over the ordered list of meta filters. Each descriptor is referenced weakly,
// so a container's tags join by defining its descriptor; missing ones leave their position empty.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#define ZAVO_WEAK_FILTER(name) __attribute__((weak)) extern const _AUDIOMETAFILTER name;

extern "C" {
ZAVO_WEAK_FILTER(ZavoMetaFilter)
ZAVO_WEAK_FILTER(ZAVORECOVERYMetaFilter)
ZAVO_WEAK_FILTER(WAVINFOMetaFilter)
ZAVO_WEAK_FILTER(WAVBEXTMetaFilter)
ZAVO_WEAK_FILTER(WAVBEXTMetaFilterRF64)
ZAVO_WEAK_FILTER(WAVCARTMetaFilter)
ZAVO_WEAK_FILTER(WAVINFOMetaFilterRF64)
ZAVO_WEAK_FILTER(WAVCARTMetaFilterRF64)
ZAVO_WEAK_FILTER(W64INFOMetaFilter)
ZAVO_WEAK_FILTER(W64SUMMARYMetaFilter)
ZAVO_WEAK_FILTER(W64BEXTMetaFilter)
ZAVO_WEAK_FILTER(W64ID3MetaFilter)
ZAVO_WEAK_FILTER(MP4MetaFilter)
ZAVO_WEAK_FILTER(FLACMetaFilter)
ZAVO_WEAK_FILTER(MP3MetaFilter)
ZAVO_WEAK_FILTER(WAVID3MetaFilter)
ZAVO_WEAK_FILTER(WAVID3MetaFilterRF64)
ZAVO_WEAK_FILTER(AIFFID3MetaFilter)
ZAVO_WEAK_FILTER(DSDMetaFilter)
ZAVO_WEAK_FILTER(OggMetaFilter)
ZAVO_WEAK_FILTER(OpusOggMetaFilter)
ZAVO_WEAK_FILTER(FLACOGGMetaFilter)
ZAVO_WEAK_FILTER(ASFMetaFilter)
ZAVO_WEAK_FILTER(MatroskaMetaFilter)
ZAVO_WEAK_FILTER(APEMetaFilter)
ZAVO_WEAK_FILTER(MPCAPEMetaFilter)
ZAVO_WEAK_FILTER(WVPACKMetaFilter)
ZAVO_WEAK_FILTER(AUMetaFilter)
ZAVO_WEAK_FILTER(CAFMetaFilter)
ZAVO_WEAK_FILTER(AIFFMetaFilter)
ZAVO_WEAK_FILTER(AIFCMetaFilter)
ZAVO_WEAK_FILTER(WSIGINFOMetaFilter)
ZAVO_WEAK_FILTER(iTunesAppMetaFilter)
ZAVO_WEAK_FILTER(imageMetaFilter)
ZAVO_WEAK_FILTER(DDP_MetaFilter)
}

namespace {

const _AUDIOMETAFILTER* const kList[AUDIOMETAFILTER_LIST_SIZE] = {
    &ZavoMetaFilter,        &ZAVORECOVERYMetaFilter, &WAVINFOMetaFilter,     &WAVBEXTMetaFilter,
    &WAVBEXTMetaFilterRF64, &WAVCARTMetaFilter,      &WAVINFOMetaFilterRF64, &WAVCARTMetaFilterRF64,
    &W64INFOMetaFilter,     &W64SUMMARYMetaFilter,   &W64BEXTMetaFilter,     &W64ID3MetaFilter,
    &MP4MetaFilter,         &FLACMetaFilter,         &MP3MetaFilter,         &WAVID3MetaFilter,
    &WAVID3MetaFilterRF64,  &AIFFID3MetaFilter,      &DSDMetaFilter,         &OggMetaFilter,
    &OpusOggMetaFilter,     &FLACOGGMetaFilter,      &ASFMetaFilter,         &MatroskaMetaFilter,
    &APEMetaFilter,         &MPCAPEMetaFilter,       &WVPACKMetaFilter,      &AUMetaFilter,
    &CAFMetaFilter,         &AIFFMetaFilter,         &AIFCMetaFilter,        &WSIGINFOMetaFilter,
    &iTunesAppMetaFilter,   &imageMetaFilter,        &DDP_MetaFilter};

bool hasFields(_AUDIOMETADATA* m) {
    return m && AUDIOMETADATA_NumFields(m) > 0;
}

// A unique empty file beside path with path's permission bits; empty on failure.
std::string temporaryBeside(const std::string& path) {
    std::string pattern = path + ".zavometa_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    close(fd);
    return std::string(name.data());
}

void removeUnless(const std::string& name, const std::string& keep) {
    if (!name.empty() && name != keep) ZKIOUTILS_DeleteFile(name.c_str());
}

} // namespace

extern "C" {

const _AUDIOMETAFILTER* AUDIOMETADATA_GetFilter(int position) {
    if (position < 0 || position >= AUDIOMETAFILTER_LIST_SIZE) return nullptr;
    return kList[position];
}

int AUDIOMETADATA_SupportsContainer(int containerTag, int mask) {
    for (const _AUDIOMETAFILTER* f : kList)
        if (f && f->containerTag == containerTag && (f->flags & uint32_t(mask)) == uint32_t(mask)) return 1;
    return 0;
}

_AUDIOMETADATA* AUDIOMETADATA_ReadFromHandle(_HFile* stream, int containerTag, const char* parameters) {
    if (!stream) return nullptr;
    _AUDIOMETADATA* accumulated = nullptr;
    for (const _AUDIOMETAFILTER* f : kList) {
        if (!f || !(f->flags & AUDIOMETAFILTER_READ) || !f->readFromHandle) continue;
        if (containerTag != 0 && f->containerTag != containerTag && f->containerTag != 0) continue;
        if (!ZKIO_Seek(stream, 0, 0)) break;
        _AUDIOMETADATA* result = f->readFromHandle(stream, parameters);
        if (!result) continue;
        if (!accumulated) {
            accumulated = result;
        } else {
            AUDIOMETADATA_Merge(accumulated, result);
            AUDIOMETADATA_Destroy(result);
        }
        AUDIOMETADATA_ResetChanges(accumulated);
    }
    return AUDIOMETADATA_GetFromExtraParam(ZKIO_GetExtraParams(stream), accumulated);
}

_AUDIOMETADATA* AUDIOMETADATA_Read(const char* path, int containerTag, const char* parameters) {
    if (!path || ZKIO_IsDirectory(path)) return nullptr;
    _HFile* stream = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!stream) {
        ZKDEBUG_Log(-1, "AUDIOMETADATA_Read: cannot open %s", path);
        return nullptr;
    }
    _AUDIOMETADATA* m = AUDIOMETADATA_ReadFromHandle(stream, containerTag, parameters);
    ZKIO_CloseFile(stream);
    return m;
}

int AUDIOMETADATA_Write(_AUDIOMETADATA* metadata, const char* path, int containerTag) {
    if (!metadata || !path) return 0;
    if (AUDIOMETADATA_NumFields(metadata) < 1) return 1;
    int written = 0;
    for (const _AUDIOMETAFILTER* f : kList) {
        if (!f || !(f->flags & AUDIOMETAFILTER_WRITE) || f->containerTag != containerTag || !f->writeToPath)
            continue;
        if (f->writeToPath(metadata, path)) {
            AUDIOMETADATA_ResetChanges(metadata);
            written = 1;
        }
    }
    if (!written) ZKDEBUG_Log(-1, "AUDIOMETADATA_Write: no filter wrote the tags of container %d", containerTag);
    return written;
}

int AUDIOMETADATA_WriteToHandle(_AUDIOMETADATA* metadata, _HFile* stream, int containerTag) {
    if (!metadata || !stream) return 0;
    if (AUDIOMETADATA_NumFields(metadata) < 1) {
        AUDIOMETADATA_ResetChanges(metadata);
        return 1;
    }
    int written = 0;
    for (const _AUDIOMETAFILTER* f : kList) {
        if (!f || !(f->flags & AUDIOMETAFILTER_WRITE) || f->containerTag != containerTag || !f->writeToHandle)
            continue;
        if (f->writeToHandle(metadata, stream)) {
            AUDIOMETADATA_ResetChanges(metadata);
            written = 1;
        }
    }
    if (!written)
        ZKDEBUG_Log(-1, "AUDIOMETADATA_WriteToHandle: no filter wrote the tags of container %d", containerTag);
    return written;
}

int64_t AUDIOMETADATA_EstimateLength(_AUDIOMETADATA* metadata, int containerTag) {
    if (!hasFields(metadata)) return 0;
    int64_t sum = 0;
    for (const _AUDIOMETAFILTER* f : kList)
        if (f && (f->flags & AUDIOMETAFILTER_WRITE) && f->containerTag == containerTag && f->estimateLength)
            sum += f->estimateLength(metadata);
    return sum;
}

int AUDIOMETADATA_UpdateFile(_AUDIOMETADATA* metadata, const char* path, int containerTag,
                             const char* parameters) {
    if (!metadata || !path || !*path) return 0;
    try {
        std::vector<int (*)(_AUDIOMETADATA*, const char*, const char*)> updates;
        for (const _AUDIOMETAFILTER* f : kList) {
            if (!f || f->containerTag != containerTag) continue;
            if ((f->flags & AUDIOMETAFILTER_UPDATE) && f->updateFile) {
                bool seen = false;
                for (auto* u : updates)
                    seen = seen || u == f->updateFile;
                if (!seen) updates.push_back(f->updateFile);
            } else if (f->readFromPath) {
                // Tags that no update can rewrite: the caller must write the whole file.
                _AUDIOMETADATA* found = f->readFromPath(path, parameters);
                const bool keeps = hasFields(found);
                if (found) AUDIOMETADATA_Destroy(found);
                if (keeps) {
                    ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: %s holds tags (%s) that cannot be updated", path,
                                f->name ? f->name : "?");
                    return 0;
                }
            }
        }
        if (updates.empty()) {
            ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: container %d cannot be updated", containerTag);
            return 0;
        }
        const std::string target(path);
        std::string source = target;
        std::string destination = temporaryBeside(target);
        if (destination.empty()) {
            ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: no temporary file beside %s", path);
            return 0;
        }
        for (auto* update : updates) {
            const int r = update(metadata, source.c_str(), destination.c_str());
            if (r == AUDIOMETAFILTER_UPDATE_IN_PLACE) continue;
            if (r == AUDIOMETAFILTER_UPDATE_WRITTEN) {
                removeUnless(source, target);
                source = destination;
                destination = temporaryBeside(target);
                if (destination.empty()) {
                    removeUnless(source, target);
                    ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: no temporary file beside %s", path);
                    return 0;
                }
                continue;
            }
            removeUnless(source, target);
            removeUnless(destination, target);
            ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: updating %s failed", path);
            return 0;
        }
        removeUnless(destination, target);
        if (source != target && !ZKIOUTILS_MoveFileSafe(source.c_str(), target.c_str())) {
            removeUnless(source, target);
            ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: cannot put the updated file in place of %s", path);
            return 0;
        }
        AUDIOMETADATA_ResetChanges(metadata);
        return 1;
    } catch (...) {
        ZKDEBUG_Log(-1, "AUDIOMETADATA_UpdateFile: out of memory");
        return 0;
    }
}

_AUDIOMETADATA* AUDIOMETADATA_GetFromExtraParam(const char* text, _AUDIOMETADATA* metadata) {
    if (!text) return metadata;
    const int titleLength = ZKSTRING_GetStringLengthFromString(text, "title");
    const int artistLength = ZKSTRING_GetStringLengthFromString(text, "artist");
    const int genreLength = ZKSTRING_GetStringLengthFromString(text, "genre");
    const int track = ZKSTRING_GetIntegerValueFromString(text, "track", -1);
    const int total = ZKSTRING_GetIntegerValueFromString(text, "total_tracks", -1);
    const bool hasTitle = titleLength > 0, hasArtist = artistLength > 0, hasGenre = genreLength > 0;
    auto storeText = [&](const char* key, int length, ReturnStatus (*set)(_AUDIOMETADATA*, const char*)) {
        std::vector<char> buffer(size_t(length) + 2, '\0');
        ZKSTRING_GetStringValueFromString(text, key, "", buffer.data(), int(buffer.size()));
        ZKSTRING_UnescapeFieldValue(buffer.data());
        set(metadata, buffer.data());
    };
    try {
        if (!hasTitle && !hasArtist) {
            if (!hasGenre && track <= 0 && total <= 0) return metadata;
            if (!metadata) metadata = AUDIOMETADATA_Create();
            if (!metadata) return nullptr;
        } else if (!metadata) {
            metadata = AUDIOMETADATA_Create();
            if (!metadata) return nullptr;
        }
        if (hasTitle) storeText("title", titleLength, AUDIOMETADATA_SetTitle);
        if (hasArtist) storeText("artist", artistLength, AUDIOMETADATA_SetArtist);
        if (hasGenre) storeText("genre", genreLength, AUDIOMETADATA_SetGenre);
    } catch (...) {
        return metadata;
    }
    if (track > 0) AUDIOMETADATA_SetTrackNum(metadata, unsigned(track));
    if (total > 0) AUDIOMETADATA_SetTotalAlbumTracks(metadata, unsigned(total));
    AUDIOMETADATA_ResetChanges(metadata);
    return metadata;
}

} // extern "C"
