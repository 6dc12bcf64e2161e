// Region files kept beside a document's audio file: reading them at open or on request, writing
// the changed ones at save, and retiring files no track needs any more.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "document/regions_internal.h"
#include "zavo/zavo_regions.h"

using namespace zavo;
using namespace zavo::rgn;

namespace {

constexpr int kKinds = 7;
constexpr int kSrtKind = AUDIOCUSTOMTRACK_FILETYPE_SRT;
constexpr int kMaxSrtFiles = 8;

bool fileExists(const std::string& path) {
    return ZKIO_FileExists(path.c_str()) == 1;
}

// Moves a file no track needs to the first free backup name, so an older backup is never lost.
void retire(const std::string& path) {
    if (path.empty() || !fileExists(path)) return;
    std::string target = path + ".bkp";
    for (int i = 1; ZKIO_FileExists(target.c_str()) || ZKIO_IsDirectory(target.c_str()); ++i) {
        if (i > 100000) return;
        target = path + "." + std::to_string(i) + ".bkp";
    }
    if (!ZKIOUTILS_MoveFile(path.c_str(), target.c_str(), 0))
        ZKDEBUG_Log(1, "_RefreshExternalRegionFiles: cannot move \"%s\" aside", path.c_str());
}

ZavoFileDescription describe(const char* path, const char* format) {
    ZavoFileDescription d;
    d.present = true;
    d.path = path;
    d.format = format;
    return d;
}

bool ask(_ZAVOAUDIO* h, const std::string& path, const std::string& format) {
    return ZKNOTIFY_SendEvent(h, 0, ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE, const_cast<char*>(path.c_str()),
                              const_cast<char*>(format.c_str())) != 0;
}

std::atomic<uint32_t> g_tempCounter{0};

// Writes through a temporary file beside the target, moved into place only after a good write,
// so a failed write leaves the previous file as it was.
int writeRegionFile(_ZAVOAUDIO* h, int kind, const char* file, const char* format, int flags) {
    char temp[kZavoPathSize + 64];
    std::snprintf(temp, sizeof temp, "%s.zavotmp%d.%u", file, static_cast<int>(::getpid()),
                  g_tempCounter.fetch_add(1));
    if (std::strlen(file) >= static_cast<size_t>(kZavoPathSize)) return 0;
    if (fileExists(temp)) return 0;
    const int r = AUDIOSIGNAL_WriteRegions(h->signal, kind, temp, format, flags);
    if (!r) {
        ZKIOUTILS_DeleteFile(temp);
        return 0;
    }
    if (!fileExists(temp)) return r; // nothing to write
    // One rename replaces the old file (its permissions kept); syncing the data first would
    // cost more than the write itself on large files.
    struct stat old {};
    if (::stat(file, &old) == 0) ::chmod(temp, old.st_mode & 07777);
    if (!ZKIOUTILS_MoveFile(temp, file, 1)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SaveRegionsAs: cannot put the region file in place of \"%s\"", file);
        ZKIOUTILS_DeleteFile(temp);
        return 0;
    }
    return r;
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus _ZAVOAUDIO_ReadExternalRegionFiles(_ZAVOAUDIO* h);
ZAVO_API bool _ZAVOAUDIO_RefreshExternalRegionFiles(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus _ZAVOAUDIO_SaveSrtSidecarGroups(_ZAVOAUDIO* h);

ZAVO_API ReturnStatus ZAVOAUDIO_ReadRegions(_ZAVOAUDIO* h, const char* file, const char* format) {
    if (!Alive(h) || !file || !format) return 0;
    if (!h->signal && !(Status(h) & ZAVOAUDIO_STATUS_LINK)) return 0;
    h->externalFiles[0] = describe(file, format);
    SetStatus(h, ZAVOAUDIO_STATUS_EXTERNALREGIONS, true);
    if (!h->signal) return 1;
    const int r = AUDIOSIGNAL_ReadRegionsEx(h->signal, file, format, 8);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return r;
}

ZAVO_API int ZAVOAUDIO_SaveRegionsAs(_ZAVOAUDIO* h, int kind, const char* file, const char* format,
                                     int flags) {
    if (!HasSignal(h) || !file || !format) return 0;
    SetStatus(h, ZAVOAUDIO_STATUS_SAVINGREGIONS, true);
    const int r = writeRegionFile(h, kind, file, format, flags);
    SetStatus(h, ZAVOAUDIO_STATUS_SAVINGREGIONS, false);
    return r;
}

ZAVO_API bool ZAVOAUDIO_FormatSupportRegions(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return false;
    return !h->fileFormat[0] || AUDIOSIGNAL_FormatSupportRegion(h->signal, h->fileFormat, 0x200);
}
ZAVO_API bool ZAVOAUDIO_FormatSupportMarkers(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return false;
    return !h->fileFormat[0] || AUDIOSIGNAL_FormatSupportRegion(h->signal, h->fileFormat, 0x400);
}
ZAVO_API bool ZAVOAUDIO_HasExternalRegions(_ZAVOAUDIO* h, int kind) {
    return HasSignal(h) && AUDIOSIGNAL_HasExternalRegions(h->signal, kind);
}
ZAVO_API bool ZAVOAUDIO_HasExternalRegionsChanges(_ZAVOAUDIO* h, int kind) {
    return HasSignal(h) && AUDIOSIGNAL_HasExternalRegionsChanges(h->signal, kind);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ReadExternalRegions(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ZAVOAUDIO_GetWriteAccessEx(h, false)) return 0;
    if (!h->signal) {
        ZAVOAUDIO_ReleaseWriteAccess(h);
        return 0;
    }
    return _ZAVOAUDIO_ReadExternalRegionFiles(h);
}

// The caller holds write access; it is released here.
ZAVO_API ReturnStatus _ZAVOAUDIO_ReadExternalRegionFiles(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    const std::string audio = h->realFileName;
    if (h->signal && !audio.empty()) {
        for (int kind = 1; kind < kKinds; ++kind) {
            if (kind == kSrtKind) {
                if (!h->sidecarFiles.empty()) continue;
                std::vector<char> names(static_cast<size_t>(AUDIOSRT_NAME_SIZE) * kMaxSrtFiles);
                std::vector<char> formats(static_cast<size_t>(AUDIOSRT_FORMAT_SIZE) * kMaxSrtFiles);
                const int n =
                    AUDIOSRT_FindSidecarFiles(audio.c_str(), names.data(), formats.data(), kMaxSrtFiles);
                for (int i = 0; i < n && i < kMaxSrtFiles; ++i) {
                    const std::string name(&names[static_cast<size_t>(i) * AUDIOSRT_NAME_SIZE]);
                    const std::string format(&formats[static_cast<size_t>(i) * AUDIOSRT_FORMAT_SIZE]);
                    if (i == 0 && !h->externalFiles[kSrtKind].present)
                        h->externalFiles[kSrtKind] = describe(name.c_str(), format.c_str());
                    if (ask(h, name, format) &&
                        AUDIOSIGNAL_ReadRegionsEx(h->signal, name.c_str(), format.c_str(), 8)) {
                        SetStatus(h, ZAVOAUDIO_STATUS_EXTERNALREGIONS, true);
                        h->sidecarFiles.push_back(name);
                    }
                }
                continue;
            }
            char file[kZavoPathSize] = {0};
            char format[512] = {0};
            auto& slot = h->externalFiles[static_cast<size_t>(kind)];
            if (!AUDIO_HasExternalRegionFile(audio.c_str(), kind, file, sizeof file, format, sizeof format) ||
                !file[0]) {
                slot = ZavoFileDescription();
                continue;
            }
            if (slot.present) continue; // asked before (declined, or read already)
            slot = describe(file, format);
            if (!ask(h, slot.path, slot.format)) continue;
            if (AUDIOSIGNAL_ReadRegionsEx(h->signal, file, format, 8))
                SetStatus(h, ZAVOAUDIO_STATUS_EXTERNALREGIONS, true);
            else
                slot = ZavoFileDescription();
        }
    }
    ZAVOAUDIO_ReleaseWriteAccess(h);
    ZAVOSTATE_NotifyChanges(h, false, 0x2000);
    return 1;
}

ZAVO_API bool _ZAVOAUDIO_RefreshExternalRegionFiles(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return false;
    bool any = false;
    for (int kind = 0; kind < kKinds; ++kind) {
        auto& slot = h->externalFiles[static_cast<size_t>(kind)];
        if (!slot.present && h->realFileName[0]) {
            char file[kZavoPathSize] = {0};
            char format[256] = {0};
            if (AUDIO_GetRegionFileDescription(h->realFileName, kind, file, sizeof file, format,
                                               sizeof format) &&
                file[0])
                slot = describe(file, format);
        }
        if (ZAVOAUDIO_HasExternalRegions(h, kind)) {
            SetStatus(h, ZAVOAUDIO_STATUS_EXTERNALREGIONS, true);
            any = true;
            continue;
        }
        // A file the user named for reading (kind 0) is never moved aside.
        if (kind == 0) continue;
        if (kind == kSrtKind) {
            for (const auto& name : h->sidecarFiles)
                retire(name);
            h->sidecarFiles.clear();
        } else if (slot.present) {
            retire(slot.path);
        }
    }
    return any;
}

ZAVO_API ReturnStatus _ZAVOAUDIO_SaveSrtSidecarGroups(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return 0;
    int groups[kMaxSrtFiles];
    const int n = AUDIOSRT_ComputeGroups(h->signal, groups, kMaxSrtFiles);
    if (n < 0) return 0;
    std::vector<std::string> written;
    bool failed = false;
    for (int g = 0; g < n && g < kMaxSrtFiles; ++g) {
        _AUDIOREGIONTRACK* top = AUDIOSIGNAL_GetRegionTrack(h->signal, groups[g]);
        _AUDIOLINKEDTRACKS* chain = AUDIOSIGNAL_GetLinkedTracks(h->signal, top);
        if (!chain) continue;
        const char* labels[kMaxSrtFiles] = {};
        int count = 0;
        for (int i = 0; i < chain->count && count < kMaxSrtFiles; ++i) {
            const char* label = ZAVOAUDIO_CustomTrackLabel(h, chain->indexes[i]);
            labels[count++] = label ? label : "";
        }
        std::free(chain);
        char file[kZavoPathSize] = {0};
        char format[512] = {0};
        if (!AUDIOSRT_BuildSidecarName(h->realFileName, labels, count, file, sizeof file)) {
            failed = true;
            continue;
        }
        std::snprintf(format, sizeof format, "SRT[track=%s,linked=1]", AUDIOREGIONTRACK_GetUniqId(top));
        if (ZAVOAUDIO_SaveRegionsAs(h, kSrtKind, file, format, 0))
            written.emplace_back(file);
        else
            failed = true;
    }
    if (failed) {
        ZKDEBUG_Log(1,
                    "_SaveSrtSidecarGroups: at least one SRT sidecar failed to write; skipping retirement of "
                    "stale sidecars this round");
        return 0;
    }
    for (const auto& old : h->sidecarFiles) {
        bool kept = false;
        for (const auto& w : written)
            kept = kept || w == old;
        if (!kept) retire(old);
    }
    h->sidecarFiles = std::move(written);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SaveExternalRegions(_ZAVOAUDIO* h) {
    if (!HasSignal(h)) return 0;
    ReturnStatus result = 1;
    for (int kind = 0; kind < kKinds; ++kind) {
        if (kind == kSrtKind) {
            if (ZAVOAUDIO_HasExternalRegionsChanges(h, kind) && !_ZAVOAUDIO_SaveSrtSidecarGroups(h))
                result = 0;
            continue;
        }
        const auto slot = h->externalFiles[static_cast<size_t>(kind)];
        if (!slot.present || !ZAVOAUDIO_HasExternalRegionsChanges(h, kind)) continue;
        if (!ZAVOAUDIO_SaveRegionsAs(h, kind, slot.path.c_str(), slot.format.c_str(), 0)) result = 0;
    }
    return result;
}

} // extern "C"
