// The "ddp" scheme: a fileset name opens its main stream; a track name opens the same stream with
// the track's byte window as extra parameters. Reading and the rest are the kit's own stream
// functions on the opened stream.
#include "formats/ddp_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace zavo::ddpscheme {

namespace {

using zavo::ddp::SplitName;
using zavo::ddp::splitName;
using zavo::ddp::trackOf;

_HFile* inner(void* handle) {
    return static_cast<_HFile*>(handle);
}

void* schemeOpen(const _ZKIOHANDLER*, const char* name, ZKIOOPENMODE mode, const char*) {
    try {
        if (!name || (mode & ~ZKIO_MODE_READ) != 0) return nullptr;
        const SplitName split = splitName(name);
        if (!split.scheme || split.inner.empty()) return nullptr;
        const bool track = AUDIODDP_IsTrackUrl(name);
        if (!track) {
            _AUDIODDPIMAGE image;
            const int resolved = AUDIODDP_Resolve(split.inner.c_str(), &image);
            if ((resolved != AUDIODDP_OK && resolved != AUDIODDP_NOT_AUDIO) || !image.streamPath[0]) return nullptr;
            return ZKIO_Open(image.streamPath, "r");
        }
        if (trackOf(split) <= 0) return nullptr;
        _AUDIODDPTRACKINFO info;
        if (!AUDIODDP_GetTrackInfo(name, &info) || !info.image.pqPath[0]) return nullptr;
        const int64_t frameBytes = int64_t(info.image.numChannels) * info.image.bitsPerSample / 8;
        if (frameBytes <= 0) return nullptr;
        const int64_t size = ZKIO_FileSizeOnDiskEx(info.image.streamPath, 2);
        if (size < 0) return nullptr;
        // The window of the track on the disc: from its own start, not from its offset.
        _AUDIODDPTRACK* tracks = nullptr;
        const int count = AUDIORGNddp_ParseTracks(info.image.pqPath, &tracks);
        double start = -1;
        for (int i = 0; i < count; ++i)
            if (tracks[i].number == uint32_t(info.trackNumber)) {
                start = tracks[i].start;
                break;
            }
        AUDIORGNddp_FreeTracks(tracks);
        if (start < 0) return nullptr;
        const double rate = info.image.sampleRate;
        const int64_t offset = std::min(frameBytes * int64_t(std::llround(start * rate)), size);
        const int64_t window = info.duration >= 0
                                   ? std::min(frameBytes * int64_t(std::llround(info.duration * rate)), size - offset)
                                   : size - offset;
        _HFile* stream = ZKIO_Open(info.image.streamPath, "r");
        if (!stream) return nullptr;
        char params[128];
        std::snprintf(params, sizeof params, "%s=%" PRId64 ",%s=%" PRId64, "ddp-offset-bytes", offset,
                      "ddp-window-bytes", std::max<int64_t>(window, 0));
        ZKIO_SetExtraParams(stream, params);
        return stream;
    } catch (...) {
        return nullptr;
    }
}

int schemeClose(void* handle) {
    return ZKIO_CloseFile(inner(handle));
}
int64_t schemeRead(void* handle, void* buffer, int64_t count) {
    return ZKIO_ReadData(inner(handle), buffer, count);
}
int64_t schemeWrite(void* handle, const void* buffer, int64_t count) {
    return ZKIO_WriteData(inner(handle), buffer, count);
}
int schemeSeek(void* handle, int64_t offset, int origin) {
    return ZKIO_Seek(inner(handle), offset, origin);
}
int64_t schemeSize(void* handle) {
    return ZKIO_FileSize(inner(handle));
}
int64_t schemePosition(void* handle) {
    return ZKIO_FilePosition(inner(handle));
}
int schemeEnd(void* handle) {
    return ZKIO_IsEndOfFile(inner(handle));
}
int schemeEmpty(void* handle) {
    return ZKIO_IsEmpty(inner(handle));
}
int schemeTruncate(void* handle, int64_t length) {
    return ZKIO_Truncate(inner(handle), length);
}
int schemeFlush(void* handle) {
    return ZKIO_Flush(inner(handle));
}
int64_t schemeTimeToLive(void* handle) {
    return ZKIO_GetTimeToLive(inner(handle));
}
int schemeInfo(void* handle, _ZKIOINFO* info) {
    return ZKIO_GetInfo(inner(handle), info);
}
const char* schemeMime(void*) {
    return "application/x-ddp";
}
const char* schemeExtra(void* handle) {
    return ZKIO_GetExtraParams(inner(handle));
}
int schemeInitialize() {
    return AUDIODDP_Initialize();
}

// Only "ddp://" names; the inner path of another scheme is checked through its "DDPID".
int schemeExists(const char* name) {
    try {
        if (!name) return 0;
        const SplitName split = splitName(name);
        if (!split.scheme || split.inner.empty()) return 0;
        std::string target = split.inner;
        if (target.find("://") != std::string::npos) {
            if (target.size() < 5 || target.compare(target.size() - 5, 5, "DDPID") != 0) {
                char joined[2 * AUDIODDP_PATH_SIZE];
                AUDIODDP_JoinInnerPath(joined, int(sizeof joined), target.c_str(), "DDPID");
                target = joined;
            }
            if (zavo::ddp::refusedInner(target)) return 0;
        }
        return ZKIO_FileKind(target.c_str()) != ZKIO_KIND_MISSING ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int schemeKind(const char* name) {
    return schemeExists(name) ? ZKIO_KIND_FOLDER : ZKIO_KIND_MISSING;
}

int schemeInfoByName(const char* name, _ZKIOINFO* info) {
    try {
        if (!name || !info) return 0;
        const SplitName split = splitName(name);
        if (!split.scheme || split.inner.empty() || zavo::ddp::refusedInner(split.inner)) return 0;
        return ZKIO_GetInfoByName(split.inner.c_str(), info);
    } catch (...) {
        return 0;
    }
}

const _ZKIOHANDLER kHandler = {
    .scheme = "ddp",
    .options = {.sequential = 0, .duplex = 0, .reserved = 0, .buffered = 0, .bufferSize = 0},
    .openModeMask = ZKIO_MODE_READ,
    .open = schemeOpen,
    .close = schemeClose,
    .read = schemeRead,
    .write = schemeWrite,
    .seek = schemeSeek,
    .size = schemeSize,
    .position = schemePosition,
    .bytesReady = nullptr,
    .endOfFile = schemeEnd,
    .isEmpty = schemeEmpty,
    .truncate = schemeTruncate,
    .flush = schemeFlush,
    .timeToLive = schemeTimeToLive,
    .info = schemeInfo,
    .fileName = nullptr,
    .mimeType = schemeMime,
    .extraParams = schemeExtra,
    .initialize = schemeInitialize,
    .unused22 = nullptr,
    .exists = schemeExists,
    .kind = schemeKind,
    .infoByName = schemeInfoByName,
    .unused26 = nullptr,
};

} // namespace

} // namespace zavo::ddpscheme

extern "C" int AUDIODDP_InstallIOHandler(void) {
    AUDIODDP_Initialize();
    return ZKIO_AddIOHandler(&zavo::ddpscheme::kHandler);
}
