// Saving documents and exporting copies of them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "document/document_internal.h"
#include "document/edit_frame.h"
#include "zavo/zavo_edit.h"
#include "zavo/zavo_save.h"

extern "C" {
__attribute__((weak)) ReturnStatus ZAVOAUDIO_SaveExternalRegions(_ZAVOAUDIO* h);
__attribute__((weak)) bool _ZAVOAUDIO_RefreshExternalRegionFiles(_ZAVOAUDIO* h);
__attribute__((weak)) bool ZAVOAUDIO_HasMetatags(_ZAVOAUDIO* h);
}

using namespace zavo;

namespace {

constexpr int kErrorTargetExists = 19;
constexpr int kParamsSize = 512;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The first element's parameters get the document's "nc" and "sr"; kept: the string to keep for
// the document after a conversion chain (empty when there is none).
std::string settleFormat(_ZAVOAUDIO* h, const char* format, std::string& kept) {
    kept.clear();
    if (!format) return {};
    std::vector<char> name(AUDIO_PARAM_NAME_SIZE), params(kParamsSize + 256);
    const char* rest = AUDIO_DecodeParameter(format, name.data(), params.data(), kParamsSize);
    if (!rest && !*params.data() && std::strchr(format, '[')) return format; // left to the writer to refuse
    std::string settled = format;
    _audio_format fmt;
    AUDIOSIGNAL_GetFormat(&fmt, h->signal);
    if (params[0]) {
        ZKSTRING_AddIntegerValueToString(params.data(), static_cast<int>(params.size()), "nc", fmt.numChannels);
        ZKSTRING_AddIntegerValueToString(params.data(), static_cast<int>(params.size()), "sr", fmt.sampleRate);
        settled = std::string(name.data()) + "[" + params.data() + "]";
        if (rest && *rest) settled += std::string(":") + rest;
    }
    // Later FMTCONV elements change the format the file will have.
    bool converted = false;
    _audio_format out = fmt;
    for (const char* r = rest; r && *r;) {
        std::vector<char> n(AUDIO_PARAM_NAME_SIZE), p(kParamsSize + 1);
        const char* next = AUDIO_DecodeParameter(r, n.data(), p.data(), kParamsSize);
        if (std::strcmp(n.data(), "FMTCONV") == 0) {
            _audio_format f2;
            if (AUDIO_GetFormatFromString(&f2, p.data(), &out)) out = f2;
            converted = true;
        }
        if (!next || next == r) break;
        r = next;
    }
    if (converted) {
        std::vector<char> p2(kParamsSize + 256);
        std::vector<char> n2(AUDIO_PARAM_NAME_SIZE);
        AUDIO_DecodeParameter(format, n2.data(), p2.data(), kParamsSize);
        if (p2[0]) {
            ZKSTRING_AddIntegerValueToString(p2.data(), static_cast<int>(p2.size()), "nc", out.numChannels);
            ZKSTRING_AddIntegerValueToString(p2.data(), static_cast<int>(p2.size()), "sr", out.sampleRate);
            kept = std::string(n2.data()) + "[" + p2.data() + "]";
        } else {
            kept = n2.data();
        }
        if (kept.size() > 647) kept.resize(647);
    }
    return settled;
}

const char* baseName(const char* path) {
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

// A quiet document over a signal the caller hands over, parented to h for progress.
_ZAVOAUDIO* quietCopy(_ZAVOAUDIO* h, _AUDIOSIGNAL* s) {
    if (!s) return nullptr;
    _ZAVOAUDIO* c = ZAVOAUDIO_NewFromSignalEx(s, false, ZAVOAUDIO_NEW_QUIET);
    if (!c) {
        AUDIOSIGNAL_Destroy(s);
        return nullptr;
    }
    AUDIOSIGNAL_SetParentObject(c->signal, h, nullptr);
    return c;
}

ReturnStatus saveAndClose(_ZAVOAUDIO* c, const std::string& path, const char* format, int flags) {
    if (!c) return 0;
    const ReturnStatus saved = _ZAVOAUDIO_SaveToFile(c, path.c_str(), format, flags);
    const ReturnStatus closed = ZAVOAUDIO_CloseEx(c, 0);
    return saved && closed;
}

std::string numbered(const char* path, int n) {
    const std::string p = path;
    const size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = p.size();
    char buf[32];
    std::snprintf(buf, sizeof buf, "_%d", n);
    return p.substr(0, dot) + buf + p.substr(dot);
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus _ZAVOAUDIO_SaveToFile(_ZAVOAUDIO* h, const char* path, const char* format, int flags) {
    if (!Alive(h) || !h->signal || !path || !*path) return 0;
    if (std::strlen(path) >= static_cast<size_t>(kZavoPathSize) ||
        (format && std::strlen(format) >= static_cast<size_t>(kZavoFormatSize))) {
        h->lastError = 15;
        return 0;
    }
    std::string kept;
    const std::string settled = settleFormat(h, format, kept);
    bool writeRegionFiles = true;
    if (format) {
        std::vector<char> name(AUDIO_PARAM_NAME_SIZE), params(kParamsSize + 1);
        AUDIO_DecodeParameter(format, name.data(), params.data(), kParamsSize);
        writeRegionFiles = !ZKSTRING_GetBooleanValueFromString(params.data(), "dont_save_external_regions", false);
    }
    const char* fmt = format ? settled.c_str() : nullptr;
    if (!(flags & 0x8) && AUDIOSIGNAL_HasRegions(h->signal) && fmt && !AUDIOSIGNAL_FormatConfigSupportRegion(fmt)) {
        if (ZKNOTIFY_SendEvent(nullptr, 0, ZAVOEVENT_SAVE_IGNORING_REGIONS, const_cast<char*>(path), nullptr) != 1) {
            ZKDEBUG_Log(1, "_ZAVOAUDIO_SaveToFile: saving without the regions was declined");
            return 0;
        }
        flags |= 0x40;
    }
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    int failure = 0;
    const int ok = AUDIOSIGNAL_SaveEx(h->signal, path, fmt, flags, &failure);
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!ok) {
        h->lastError = failure ? TranslateSignalError(failure) : 12;
        ZKDEBUG_Log(1, "_ZAVOAUDIO_SaveToFile: cannot write \"%s\"", path);
        return 0;
    }
    if (!ZAVOAUDIO_GetWriteAccessEx(h, false)) return 0;
    if (std::strcmp(h->realFileName, path) != 0) {
        // Region files beside the old name stay with it; the new name gets every external track.
        for (size_t k = 1; k < h->externalFiles.size(); ++k) h->externalFiles[k] = ZavoFileDescription();
        h->sidecarFiles.clear();
        for (int t = 1; t < AUDIOSIGNAL_NumRegionTracks(h->signal); ++t) {
            _AUDIOREGIONTRACK* track = AUDIOSIGNAL_GetRegionTrack(h->signal, t);
            if (!AUDIOREGIONTRACK_IsDeleted(track) && AUDIOREGIONTRACK_IsExternal(track))
                AUDIOSIGNAL_SetRegionTrackModified(h->signal, track);
        }
    }
    h->hasVisibleName = false;
    h->visibleName.clear();
    std::snprintf(h->realFileName, sizeof h->realFileName, "%s", path);
    const std::string& keep = kept.empty() ? settled : kept;
    std::snprintf(h->fileFormat, sizeof h->fileFormat, "%s", keep.c_str());
    h->fileKind = ZKIO_FileKind(path);
    int index = -1;
    const _sAUDIOFormatFilter* filter = fmt ? AUDIO_GetFormatDescrByName(fmt, &index) : nullptr;
    if (filter) h->state->formatCheck = filter->capabilities & 0x3fffff80;
    SetStatus(h, ZAVOAUDIO_STATUS_READONLY, false);
    SetStatus(h, ZAVOAUDIO_STATUS_FILEBOUND, true);
    h->hasDisplayName = true;
    h->displayName = baseName(path);
    if (!(flags & 0x8)) {
        ZAVOSTATE_ResetTimeStamps(h);
        h->fileStamp = AUDIOSIGNAL_GetTimeStamp(h->signal, AUDIOSIGNAL_FILE_TIME);
        h->fileSize = AUDIOSIGNAL_SizeInDisk(h->signal);
        SetStatus(h, ZAVOAUDIO_STATUS_RECOVERED, false);
    }
    ZAVOAUDIO_ReleaseWriteAccess(h);
    Send(h, ZAVOAUDIO_FILENAME_CHANGED, const_cast<char*>(path), const_cast<char*>(settled.c_str()));
    ZKNOTIFY_SendEvent(h, 0, ZAVODATABASE_UPDATE_AUDIO, h, nullptr);
    int64_t id = 0;
    ZKNOTIFY_SendEvent(h, 0, ZAVODATABASE_GET_FILE_ID, h, &id);
    if (!(flags & 0x1) && ZAVOAUDIO_ShowInRecent(h)) ZKNOTIFY_SendEvent(h, 0, ZAVODATABASE_UPDATE_RECENT_FILENAME, h, nullptr);
    // Region files beside the audio are written last.
    if (!(flags & 0x8) && writeRegionFiles && _ZAVOAUDIO_RefreshExternalRegionFiles && ZAVOAUDIO_SaveExternalRegions &&
        _ZAVOAUDIO_RefreshExternalRegionFiles(h))
        return ZAVOAUDIO_SaveExternalRegions(h);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SaveEx(_ZAVOAUDIO* h, int flags) {
    if (!Alive(h) || !h->signal || !(Status(h) & ZAVOAUDIO_STATUS_FILEBOUND) || (Status(h) & ZAVOAUDIO_STATUS_READONLY))
        return 0;
    if (!ZAVOAUDIO_HasChangesEx(h, AUDIOSIGNAL_CHANGES_SAMPLES) && !(Status(h) & ZAVOAUDIO_STATUS_CHANGED)) {
        if (AUDIOSIGNAL_HasChangesEx(h->signal, AUDIOSIGNAL_CHANGES_REGIONS) && ZAVOAUDIO_SaveExternalRegions) {
            const bool external = !_ZAVOAUDIO_RefreshExternalRegionFiles || _ZAVOAUDIO_RefreshExternalRegionFiles(h);
            if (external && !ZAVOAUDIO_SaveExternalRegions(h)) Send(h, ZAVOAUDIO_SAVE_EXTERNAL_REGION_FAIL);
        }
        if (AUDIOSIGNAL_HasChangesEx(h->signal, AUDIOSIGNAL_CHANGES_METADATA)) {
            if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
            ZAVOAUDIO_ProcessStart(h, true);
            const ReturnStatus updated = AUDIOSIGNAL_UpdateMetadata(h->signal, h->realFileName, h->fileFormat);
            ZAVOAUDIO_ReleaseReadAccess(h);
            if (updated) ZAVOAUDIO_ProcessFinish(h, false);
            if (updated) {
                if (ZAVOAUDIO_GetEditAccessEx(h, true)) {
                    ZAVOSTATE_ResetTimeStamps(h);
                    h->fileStamp = AUDIOSIGNAL_GetTimeStamp(h->signal, AUDIOSIGNAL_FILE_TIME);
                    h->fileSize = AUDIOSIGNAL_SizeInDisk(h->signal);
                    ZAVOAUDIO_ReleaseEditAccess(h);
                }
            } else if (!Send(h, ZAVOAUDIO_REWRITE_ON_SAVE_METADATA)) {
                ZAVOAUDIO_ProcessFinish(h, true);
                return 0;
            } else {
                ZAVOAUDIO_ProcessFinish(h, false);
            }
        }
        if (!ZAVOAUDIO_HasChangesEx(h, 7)) return 1;
    }
    if (ZKSETTINGS_GetBoolEx(nullptr, "libzavo.saveoptions.keeporiginalfile=[%d]", 0)) flags |= 0x20;
    const std::string path = h->realFileName, format = h->fileFormat;
    return _ZAVOAUDIO_SaveToFile(h, path.c_str(), format.empty() ? nullptr : format.c_str(), flags);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SaveAsEx(_ZAVOAUDIO* h, const char* path, const char* format, int flags) {
    if (!Alive(h) || !h->signal) return 0;
    return _ZAVOAUDIO_SaveToFile(h, path, format, flags);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ExportAsEx(_ZAVOAUDIO* h, const char* path, const char* format,
                                          _audio_format* formatOut, int flags) {
    if (!Alive(h) || !path) return 0;
    if (!h->signal) {
        if (!(Status(h) & ZAVOAUDIO_STATUS_FILEBOUND)) return 0;
        _audio_format out{};
        if (!AUDIO_ConvertEx2(h, h->realFileName, h->fileFormat, path, format, formatOut ? formatOut : &out, 0))
            return 0;
        std::snprintf(h->realFileName, sizeof h->realFileName, "%s", path);
        std::snprintf(h->fileFormat, sizeof h->fileFormat, "%s", format ? format : "");
        SetStatus(h, ZAVOAUDIO_STATUS_READONLY, false);
        return 1;
    }
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    _ZAVOAUDIO* c = ZAVOAUDIO_NewFromSignalEx(h->signal, true, ZAVOAUDIO_NEW_QUIET);
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!c) return 0;
    AUDIOSIGNAL_SetParentObject(c->signal, h, nullptr);
    ZAVOAUDIO_SetShowInRecent(c, ZAVOAUDIO_ShowInRecent(h));
    const ReturnStatus r = _ZAVOAUDIO_SaveToFile(c, path, format, flags | 0x8);
    if (r && formatOut) AUDIOSIGNAL_GetFormat(formatOut, h->signal);
    ZAVOAUDIO_CloseEx(c, 0);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ExportSelectionsEx(_ZAVOAUDIO* h, const char* path, const char* format, bool separate,
                                                  int flags) {
    if (!Alive(h) || !h->signal || !path) return 0;
    flags |= 0xe;
    if (!separate || ZAVOAUDIO_CountSelections(h) <= 1) {
        _AUDIOSIGNAL* s = ZAVOAUDIO_CopyEx(h, AUDIOEDIT_KEEPPARENT);
        return s ? saveAndClose(quietCopy(h, s), path, format, flags) : 0;
    }
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    _ZAVOSELECTION* list = ZAVOSTATE_CopySelections(h->state);
    ReturnStatus r = 1;
    // Numbered targets are all checked first, so a series never mixes old and new files.
    int n = 1;
    for (const _ZAVOSELECTION* s = list; s; s = s->next, ++n)
        if (exists(numbered(path, n))) {
            h->lastError = kErrorTargetExists;
            ZKDEBUG_Log(1, "ZAVOAUDIO_ExportSelectionsEx: \"%s\" exists", numbered(path, n).c_str());
            r = 0;
            break;
        }
    n = 1;
    for (const _ZAVOSELECTION* s = list; r && s; s = s->next, ++n) {
        _AUDIOSIGNAL* c = ZAVOAUDIO_CopySelectionEx(h, s, AUDIOEDIT_KEEPPARENT, 0);
        r = c ? saveAndClose(quietCopy(h, c), numbered(path, n), format, flags) : 0;
    }
    std::free(list);
    ZAVOAUDIO_ReleaseReadAccess(h);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SaveRegionsAudioEx(_ZAVOAUDIO* h, const char* path, const char* format, int track,
                                                 bool separate, int copyOptions) {
    if (!Alive(h) || !h->signal || !path) return 0;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    const int64_t n = AUDIOSIGNAL_NumFrames(h->signal);
    std::vector<_ZAVOSELECTION> list;
    const int count = AUDIOSIGNAL_CountVisibleRegionsOfTrack(h->signal, 0, n, track, false);
    if (count > 0) {
        std::vector<_AUDIOREGION*> regions(static_cast<size_t>(count));
        const int got = AUDIOSIGNAL_GetVisibleRegionsOfTrack(h->signal, regions.data(), count, 0, n, track, false);
        for (int i = 0; i < got; ++i) {
            _AUDIOREGION* r = regions[static_cast<size_t>(i)];
            if (AUDIOREGION_IsRegion(r))
                list.push_back({AUDIOREGION_Begin(r), AUDIOREGION_End(r), 0, -1, nullptr, 0});
        }
    }
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (list.empty()) return 0;
    for (size_t i = 0; i + 1 < list.size(); ++i) list[i].next = &list[i + 1];
    copyOptions |= AUDIOEDIT_KEEPPARENT;
    if (!separate) {
        _AUDIOSIGNAL* s = ZAVOAUDIO_CopySelectionsEx(h, list.data(), copyOptions, 0);
        _ZAVOAUDIO* c = quietCopy(h, s);
        if (!c) return 0;
        const ReturnStatus saved = ZAVOAUDIO_SaveAsEx(c, path, format, 0);
        return ZAVOAUDIO_CloseEx(c, 0) && saved;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (exists(numbered(path, static_cast<int>(i) + 1))) {
            h->lastError = kErrorTargetExists;
            return 0;
        }
    ReturnStatus r = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        _ZAVOSELECTION one = list[i];
        one.next = nullptr;
        _ZAVOAUDIO* c = quietCopy(h, ZAVOAUDIO_CopySelectionEx(h, &one, copyOptions, 0));
        if (!c) return 0;
        const ReturnStatus saved = ZAVOAUDIO_SaveAsEx(c, numbered(path, static_cast<int>(i) + 1).c_str(), format, 0);
        r = ZAVOAUDIO_CloseEx(c, 0) && saved;
        if (!r) return 0;
    }
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ExportSnippedEx(_ZAVOAUDIO* h, const char* path, const char* format, int copyOptions,
                                               double begin, double end) {
    if (!Alive(h) || !h->signal || !path || !(begin < end)) return 0;
    begin = std::max(0.0, begin);
    end = std::min(end, ZAVOAUDIO_Duration(h));
    _ZAVOSELECTION range{begin, end, 0, -1, nullptr, 0};
    _AUDIOSIGNAL* s = ZAVOAUDIO_CopySelectionEx(h, &range, copyOptions | AUDIOEDIT_KEEPPARENT, 0);
    return s ? saveAndClose(quietCopy(h, s), path, format, 14) : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ExportAsIphoneRingtoneEx(_ZAVOAUDIO* h, const char* path, const char* title, int fades,
                                                        double begin, double end, double silence) {
    if (!Alive(h) || !h->signal || !path) return 0;
    if (begin > end) std::swap(begin, end);
    begin = std::max(0.0, begin);
    end = std::min(end, ZAVOAUDIO_Duration(h));
    _ZAVOSELECTION range{begin, end, 0, -1, nullptr, 0};
    _AUDIOSIGNAL* s = ZAVOAUDIO_CopySelectionEx(h, &range, AUDIOEDIT_KEEPPARENT, 0);
    if (!s) return 0;
    if (fades & 3) {
        int in = 0, out = 0;
        _ZAVOAUDIO_RingtoneInstants(static_cast<double>(AUDIOSIGNAL_NumFrames(s)) / AUDIOSIGNAL_SampleRate(s), fades,
                                    &in, &out);
        char fx[160];
        std::snprintf(fx, sizeof fx,
                      "GAINENVELOPE[instants=[[0,%d,%d,100]],gains=[[0,1,1,0]],nsamples=$numsamples]", in, out);
        double factor = 1.0;
        int32_t error = 0;
        if (!AUDIOSIGNAL_ApplyEffectEx2(s, 0, 0, AUDIOSIGNAL_NumFrames(s), fx, &factor, &error)) {
            AUDIOSIGNAL_Destroy(s);
            return 0;
        }
    }
    ReturnStatus result = 1;
    if (silence > 0) {
        const int64_t n = static_cast<int64_t>(AUDIOSIGNAL_SampleRate(s) * silence);
        if (AUDIOSIGNAL_AppendSilence(s, n) != n) result = 0;
    }
    AUDIOSIGNAL_RemoveMetadata(s);
    AUDIOSIGNAL_CreateMetadata(s);
    AUDIOMETADATA_SetTitle(AUDIOSIGNAL_Metadata(s), title ? title : "Ringtone");
    int failure = 0;
    const int written = AUDIOSIGNAL_SaveEx(s, path, "MP4", 0, &failure);
    if (!written) h->lastError = failure ? TranslateSignalError(failure) : 12;
    const ReturnStatus released = AUDIOSIGNAL_Destroy(s);
    return written && released ? result : 0;
}

ZAVO_API void _ZAVOAUDIO_RingtoneInstants(double seconds, int fades, int* in, int* out) {
    double a = 0.0, b = 1.0;
    if (seconds > 0) {
        if (fades & 1) a = 1.0 / seconds;
        if (fades & 2) b = 1.0 - 1.0 / seconds;
    }
    if (a > b) {
        *in = *out = 50;
        return;
    }
    *in = static_cast<int>(a * 100.0);
    *out = static_cast<int>(b * 100.0);
}

ZAVO_API ReturnStatus ZAVOAUDIO_CheckSaveFormatCompability(_ZAVOAUDIO* h, const char* format) {
    if (!Alive(h) || !format) return 0;
    char name[256] = {0}, params[256] = {0};
    AUDIO_DecodeParameter(format, name, params, sizeof params);
    int index = -1;
    const _sAUDIOFormatFilter* filter = AUDIO_GetFormatDescrByName(name, &index);
    if (!filter || index < 0 || index >= filter->numTags) return 0;
    const int container = filter->tags[index].containerTag;
    if (ZAVOAUDIO_HasMetatags && ZAVOAUDIO_HasMetatags(h) && !AUDIOMETADATA_SupportsContainer(container, 2)) return 0;
    if (h->signal && AUDIOSIGNAL_HasRegions(h->signal)) return AUDIO_ContainerSupportRegions(container) ? 1 : 0;
    return 1;
}

} // extern "C"
