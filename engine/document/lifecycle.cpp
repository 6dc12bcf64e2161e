// Creating, opening, linking, renaming, reverting, resetting and closing documents.
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_config_apply.h"
#include "document/view_internal.h"
#include "zavo/zavo_proc.h"

// Services of later engine parts and of signal pipes; null until they are built in.
extern "C" {
__attribute__((weak)) int AUDIOSIGNAL_WaitUntilPipeClose(_AUDIOSIGNAL* signal);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ReadExternalRegions(_ZAVOAUDIO* h);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ZoomVerticalNormalized(_ZAVOAUDIO* h);
__attribute__((weak)) int ZAVOAUDIO_GetDrawProperty(_ZAVOAUDIO* h, int which);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_SetDrawProperty(_ZAVOAUDIO* h, int which, int value);
}

using namespace zavo;

namespace {

std::atomic<int> g_newCounter{0};

int signalParentCallback(void*, int, void*, const char*) { return 0; }

_ZAVOAUDIO* createHandle() {
    auto* h = new (std::nothrow) _ZAVOAUDIO();
    if (!h) return nullptr;
    h->state = ZAVOSTATE_Create();
    h->dispatcher = ZKNOTIFY_CreateDispatcher(h);
    h->lock = ReadWriteLock_Create();
    if (!h->state || !h->dispatcher || !h->lock) {
        ZAVOSTATE_Destroy(h->state);
        ZKNOTIFY_DestroyDispatcher(h->dispatcher);
        ReadWriteLock_Destroy(h->lock);
        delete h;
        return nullptr;
    }
    h->state->formatCheck = 0x3fffff80;
    h->zoombackSaveInterval =
        static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.zoomoptions.zoomback_save_interval=[1000]"));
    // The loaded draw configuration's track colours are the new state's defaults.
    if (const _ZAVODRAWCONFIG* c = ZAVOCONFIG_GetCurrentDrawConfig(); c && c->valid) {
        for (size_t i = 0; i < h->state->tracks.size(); ++i) {
            ZavoTrackDisplay& t = h->state->tracks[i];
            t.regionColor = c->regionFill[i];
            t.selectedColor = c->regionSelectedFill[i];
            t.borderColor = c->regionBorder[i];
            t.textColor = c->regionText[i];
        }
    }
    ZAVOCONFIG_ApplyStateConfigurationEx(h, h->state, 0);
    return h;
}

void destroyHandle(_ZAVOAUDIO* h) {
    UnregisterDocument(h);
    // Waits for registry calls into this document still running on other threads.
    ZAVOPROC_AudioDestroyed(h);
    ZKNOTIFY_DestroyDispatcher(h->dispatcher);
    h->dispatcher = nullptr;
    ReadWriteLock_WriteLock(h->lock);
    // The renderer reads the signal: it goes first.
    DestroyDrawObject(h);
    _AUDIOSIGNAL *signal, *pasted;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        signal = std::exchange(h->signal, nullptr);
        pasted = std::exchange(h->pastedSignal, nullptr);
    }
    if (signal) {
        AUDIOSIGNAL_SetParentObject(signal, nullptr, nullptr);
        AUDIOSIGNAL_Destroy(signal);
    }
    if (pasted) AUDIOSIGNAL_Destroy(pasted);
    DestroyUndoInternals(h);
    ReadWriteLock_WriteUnlock(h->lock);
    ReadWriteLock_Destroy(h->lock);
    ZAVOSTATE_Destroy(h->state);
    h->state = nullptr;
    h->version.store(0);
    delete h;
}

void nameNewDocument(_ZAVOAUDIO* h) {
    int n = g_newCounter.fetch_add(1);
    if (n == 0)
        std::strcpy(h->realFileName, "empty");
    else
        std::snprintf(h->realFileName, sizeof h->realFileName, "untitled #%d", n);
}

_ZAVOAUDIO* newOverSignal(_AUDIOSIGNAL* signal, bool quiet, bool clean) {
    _ZAVOAUDIO* h = createHandle();
    if (!h) {
        AUDIOSIGNAL_Destroy(signal);
        return nullptr;
    }
    if (quiet) h->flags.fetch_or(ZAVOAUDIO_FLAG_QUIET);
    nameNewDocument(h);
    ZAVOAUDIO_SetAudioSignal(h, signal);
    ZAVOCONFIG_ApplyStateConfigurationEx(h, h->state, 1);
    int64_t stamp = AUDIOSIGNAL_GetTimeStamp(signal, AUDIOSIGNAL_CHANGE_TIME);
    h->state->changeStamp = stamp;
    h->savedStamp = clean ? stamp : 0;
    ResetViewOfSignal(h);
    RegisterDocument(h);
    ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    return h;
}

bool tooLong(const char* text, size_t size) { return std::strlen(text) >= size; }

// "dir/name.ext" parts of a path.
std::string dirOf(const std::string& p) {
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}
std::string baseOf(const std::string& p) {
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
std::string extOf(const std::string& p) {
    std::string base = baseOf(p);
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0 || base.size() - dot > 17) return std::string();
    return base.substr(dot);
}

constexpr int kContainerLinkFile = 18;
constexpr int kContainerRecovery = 51;

// The options of a link file set or clear the editable flag.
void applyLinkOptions(_ZAVOAUDIO* h, const char* path) {
    _ZKINIFILE* ini = ZKINIFILE_Open(path);
    if (!ini) return;
    int32_t flags = static_cast<int32_t>(h->flags.load() & ZAVOAUDIO_FLAG_EDITABLE);
    flags = ZAVODEFINES_DecodeZavoOptions(flags, ZKINIFILE_ReadCStringValue(ini, "zavo.link", "options", ""));
    flags = ZAVODEFINES_DecodeZavoOptions(flags, ZKINIFILE_ReadCStringValue(ini, "zavo.link", "zavooptions", ""));
    ZKINIFILE_Close(ini);
    if (flags & 0x1)
        h->flags.fetch_or(ZAVOAUDIO_FLAG_EDITABLE);
    else
        h->flags.fetch_and(~static_cast<uint32_t>(ZAVOAUDIO_FLAG_EDITABLE));
}

int containerOf(_AUDIOSIGNAL* s) {
    const _audio_format* f = AUDIOSIGNAL_GetFormatRef(s);
    return f ? f->containerTag : -1;
}

// Sidecar subtitle files follow the audio file to its new name; answers whether all did.
bool renameSidecars(_ZAVOAUDIO* h, const std::string& from, const std::string& to, ZAVOAUDIO_RENAMEFUNCTION renameFile,
                    std::vector<std::pair<std::string, std::string>>& done) {
    bool allOk = true;
    std::vector<std::string> result;
    result.reserve(h->sidecarFiles.size());
    for (const std::string& name : h->sidecarFiles) {
        std::vector<char> labels(static_cast<size_t>(8 * AUDIOSRT_LABEL_SIZE), 0);
        int n = AUDIOSRT_ParseSidecarName(from.c_str(), name.c_str(), labels.data(), 8);
        if (n < 0) {
            result.push_back(name); // not a sidecar of this audio file
            continue;
        }
        std::vector<const char*> list;
        for (int i = 0; i < n && i < 8; ++i) list.push_back(labels.data() + i * AUDIOSRT_LABEL_SIZE);
        static const char* const kDefault[] = {"Subtitles"};
        char target[kZavoPathSize];
        bool built = n > 0 ? AUDIOSRT_BuildSidecarName(to.c_str(), list.data(), n, target, sizeof target)
                           : AUDIOSRT_BuildSidecarName(to.c_str(), kDefault, 1, target, sizeof target);
        if (!built || renameFile(name.c_str(), target) != 0) {
            allOk = false;
            result.push_back(name);
            continue;
        }
        done.emplace_back(name, target);
        result.push_back(target);
    }
    h->sidecarFiles = std::move(result);
    auto& d = h->externalFiles[3];
    if (d.present && !h->sidecarFiles.empty()) d.path = h->sidecarFiles.front();
    return allOk;
}

} // namespace

void zavo::SettleFormatString(_ZAVOAUDIO* h) {
    const _audio_format* f = AUDIOSIGNAL_GetFormatRef(h->signal);
    int tagIndex = -1;
    const _sAUDIOFormatFilter* filter = f ? AUDIO_GetFormatDescrEx(f, &tagIndex, 2) : nullptr;
    if (!filter) return;
    h->state->formatCheck = filter->capabilities & 0x3fffff80;
    if (tagIndex < 0 || tagIndex >= filter->numTags) return;
    const char* tag = filter->tags[tagIndex].name;
    std::string current = h->fileFormat;
    std::string result;
    if (current == "AUTO" || current == tag) {
        result = tag;
        const char* params = f->formatParams;
        if (params && *params) {
            if (std::strpbrk(params, "[]:")) {
                // A file cannot chain an effect or a nested option into the save format.
                ZKDEBUG_Log(1, "ZAVOAUDIO_OpenLinkEx: format parameters \"%s\" not kept in the format string", params);
            } else {
                result += "[";
                result += params;
                result += "]";
            }
        }
    } else {
        size_t pos = 0;
        result = current;
        while ((pos = result.find("AUTO", pos)) != std::string::npos) {
            result.replace(pos, 4, tag);
            pos += std::strlen(tag);
        }
    }
    if (result.size() < kZavoFormatSize) std::strcpy(h->fileFormat, result.c_str());
}


extern "C" {

ZAVO_API void _ZAVOTEST_ApplyLinkOptions(_ZAVOAUDIO* h, const char* linkFile) {
    if (Alive(h) && linkFile) applyLinkOptions(h, linkFile);
}

ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_New(const char* format) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("%s", format ? format : "");
    if (!s) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_New: the signal \"%s\" cannot be created", format ? format : "");
        return nullptr;
    }
    return newOverSignal(s, false, true);
}

ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_NewFromSignalEx(_AUDIOSIGNAL* signal, bool duplicate, int flags) {
    if (!signal) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_NewFromSignalEx: no signal");
        return nullptr;
    }
    _AUDIOSIGNAL* s = signal;
    if (duplicate) {
        s = Duplicate(signal, flags & ~ZAVOAUDIO_NEW_QUIET & AUDIOEDIT_ALLFLAGS);
        if (!s) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_NewFromSignalEx: the signal cannot be duplicated");
            return nullptr;
        }
    }
    return newOverSignal(s, flags & ZAVOAUDIO_NEW_QUIET, false);
}

ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_CreateUnresolvedLink(void) {
    _ZAVOAUDIO* h = createHandle();
    if (!h) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateUnresolvedLink: out of memory");
        return nullptr;
    }
    SetStatus(h, ZAVOAUDIO_STATUS_UNRESOLVEDLINK, true);
    RegisterDocument(h);
    return h;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Link(_ZAVOAUDIO* h, const char* path, const char* format) {
    if (!Alive(h)) return 0;
    if (!path || !format || tooLong(path, kZavoPathSize) || tooLong(format, kZavoFormatSize)) {
        h->lastError = ZAVOAUDIOERROR_MISSINGARGUMENT;
        ZKDEBUG_Log(1, "ZAVOAUDIO_Link: missing or over-long path or format");
        return 0;
    }
    if (ZAVOAUDIO_HasAudioSignal(h) || !(Status(h) & ZAVOAUDIO_STATUS_UNRESOLVEDLINK)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_Link: not an unresolved link");
        return 0;
    }
    char canonical[kZavoPathSize];
    if (!ZKIO_ExtractCanonicalFileName(path, canonical, sizeof canonical)) {
        h->lastError = ZAVOAUDIOERROR_MISSINGARGUMENT;
        ZKDEBUG_Log(1, "ZAVOAUDIO_Link: the path is too long once made absolute");
        return 0;
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    std::strcpy(h->realFileName, canonical);
    path = h->realFileName;
    std::strcpy(h->fileFormat, format);
    h->fileKind = ZKIO_FileKind(path);
    SetStatus(h, ZAVOAUDIO_STATUS_UNRESOLVEDLINK, false);
    SetStatus(h, ZAVOAUDIO_STATUS_FILEBOUND | ZAVOAUDIO_STATUS_LINK, true);
    h->fileStamp = FileStamp(path);
    h->fileSize = ZKIO_FileSizeOnDiskEx(path, 2);
    ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_GET_FILE_ID, h, &h->state->fileId);
    ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_GET_AUDIO_PROPERTIES, h, nullptr);
    ZAVOAUDIO_ReleaseEditAccess(h);
    return 1;
}

ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_CreateLink(const char* path, const char* format) {
    if (!path || !format) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateLink: missing path or format");
        return nullptr;
    }
    _ZAVOAUDIO* h = ZAVOAUDIO_CreateUnresolvedLink();
    if (h) ZAVOAUDIO_Link(h, path, format);
    return h;
}

ZAVO_API ReturnStatus ZAVOAUDIO_OpenLinkEx(_ZAVOAUDIO* h, _ZAVOAUDIO* owner, int flags) {
    if (!Alive(h)) return 0;
    if (ZAVOAUDIO_HasAudioSignal(h) ||
        (Status(h) & (ZAVOAUDIO_STATUS_FILEBOUND | ZAVOAUDIO_STATUS_LINK)) !=
            (ZAVOAUDIO_STATUS_FILEBOUND | ZAVOAUDIO_STATUS_LINK)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_OpenLinkEx: not a link");
        return 0;
    }
    if (!ReadWriteLock_WriteLock(h->lock)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_OpenLinkEx: write access refused");
        return 0;
    }
    SetStatus(h, ZAVOAUDIO_STATUS_LINK, false);
    int failure = 0;
    void* parent = owner ? static_cast<void*>(owner) : static_cast<void*>(h);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(h->realFileName, h->fileFormat, flags | 6, parent,
                                         owner ? nullptr : signalParentCallback, &failure);
    if (!s) {
        h->lastError = TranslateSignalError(failure);
        ReadWriteLock_WriteUnlock(h->lock);
        ZKNOTIFY_SendEvent(h, 0, ZAVOEVENT_PROCESS_CANCELED, nullptr, nullptr);
        SetStatus(h, ZAVOAUDIO_STATUS_LINK, true);
        ZKDEBUG_Log(1, "ZAVOAUDIO_OpenLinkEx: \"%s\" cannot be opened (error %d)", h->realFileName, h->lastError);
        return 0;
    }
    auto& region0 = h->externalFiles[0];
    if (region0.present) {
        if (ZKNOTIFY_SendEvent(h, 0, ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE, const_cast<char*>(region0.path.c_str()),
                               const_cast<char*>(region0.format.c_str()))) {
            if (AUDIOSIGNAL_ReadRegionsEx(s, region0.path.c_str(), region0.format.c_str(), 8))
                SetStatus(h, ZAVOAUDIO_STATUS_EXTERNALREGIONS, true);
            else
                region0 = ZavoFileDescription();
        }
    }
    _AUDIOSIGNAL* old = ZAVOAUDIO_SetAudioSignal(h, s);
    if (old) AUDIOSIGNAL_Destroy(old);
    if (owner) AUDIOSIGNAL_SetParentObject(s, owner, nullptr);
    if (const char* label = AUDIOSIGNAL_SignalLabel(s)) {
        h->displayName = baseOf(label);
        h->hasDisplayName = true;
    }
    SettleFormatString(h);
    if (!AUDIO_SupportFormat(1, h->fileFormat)) AUDIOSIGNAL_SetReadOnly(s, true);
    int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s, AUDIOSIGNAL_CHANGE_TIME);
    h->state->changeStamp = stamp;
    h->state->notifiedStamp = stamp;
    h->savedStamp = stamp;
    h->fileStamp = AUDIOSIGNAL_GetTimeStamp(s, AUDIOSIGNAL_FILE_TIME);
    h->fileSize = AUDIOSIGNAL_SizeInDisk(s);
    ResetViewOfSignal(h);
    ZAVOSTATE_ResetRegionsState(h);
    if (ZKSETTINGS_GetBoolEx(nullptr, "libzavo.zoom.normalized_on_open=[0]") && ZAVOAUDIO_ZoomVerticalNormalized)
        ZAVOAUDIO_ZoomVerticalNormalized(h);
    const int container = containerOf(s);
    if (container == kContainerLinkFile) applyLinkOptions(h, h->realFileName);
    if (AUDIOSIGNAL_GetFormatRef(s)->bitsPerSample > 16 && ZAVOAUDIO_GetDrawProperty && ZAVOAUDIO_SetDrawProperty &&
        ZAVOAUDIO_GetDrawProperty(h, 2) == 0)
        ZAVOAUDIO_SetDrawProperty(h, 2, 3);
    SetStatus(h, ZAVOAUDIO_STATUS_READONLY, AUDIOSIGNAL_IsReadOnly(s));
    bool resetRequested = Status(h) & ZAVOAUDIO_STATUS_RESETREQUESTED;
    SetStatus(h, ZAVOAUDIO_STATUS_RESETREQUESTED, false);
    ZAVOCONFIG_ApplyStateConfigurationEx(h, h->state, 1);
    ReadWriteLock_WriteUnlock(h->lock);
    if (container != kContainerLinkFile && container != kContainerRecovery && ZAVOAUDIO_ReadExternalRegions)
        ZAVOAUDIO_ReadExternalRegions(h);
    if (resetRequested) ZAVOAUDIO_Reset(h);
    if (_AUDIOMETADATA* meta = AUDIOSIGNAL_Metadata(s))
        h->state->beats.bpm = AUDIOMETADATA_GetBeatsPerMinuteEx(meta, static_cast<float>(h->state->beats.bpm));
    ZKNOTIFY_SendEvent(h, 0, ZAVOEVENT_PROCESS_FINISHED, nullptr, nullptr);
    if (!resetRequested) {
        ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_UPDATE_AUDIO, h, nullptr);
        ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_GET_FILE_ID, h, &h->state->fileId);
        ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_GET_AUDIO_PROPERTIES, h, nullptr);
        if (!(flags & ZAVOAUDIO_OPEN_NORECENT) && ZAVOAUDIO_ShowInRecent(h))
            ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_UPDATE_RECENT_FILENAME, h, nullptr);
    }
    return 1;
}

ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_OpenEx(const char* path, const char* format, int flags) {
    _ZAVOAUDIO* h = ZAVOAUDIO_CreateLink(path, format);
    if (!h) return nullptr;
    if (!ZAVOAUDIO_OpenLinkEx(h, nullptr, flags)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_OpenEx: \"%s\" not opened (error %d)", path, h->lastError);
        destroyHandle(h);
        return nullptr;
    }
    return h;
}

ZAVO_API int ZAVOAUDIO_CanOpenEx(const char* path, const char* format, int* error) {
    int failure = 0;
    int ok = AUDIOSIGNAL_CanOpenEx(path, format, &failure);
    if (!ok && error) *error = TranslateSignalError(failure);
    return ok;
}

ZAVO_API int ZAVOAUDIO_ProbeFileEx(const char* path, const char* format, _audio_format* formatOut,
                                   int64_t* framesOut, int* error) {
    int failure = 0;
    int ok = AUDIOSIGNAL_ProbeFileEx(path, format, formatOut, framesOut, &failure);
    if (!ok && error) *error = TranslateSignalError(failure);
    return ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_RenameEx(_ZAVOAUDIO* h, const char* newName, ZAVOAUDIO_RENAMEFUNCTION renameFile,
                                         int* error) {
    auto fail = [&](int code, const char* why) {
        if (error) *error = code;
        ZKDEBUG_Log(1, "ZAVOAUDIO_RenameEx: %s", why);
        return 0;
    };
    if (!Alive(h)) return fail(ZAVOAUDIOERROR_NODOCUMENT, "no document");
    if (!newName) return fail(ZAVOAUDIOERROR_MISSINGARGUMENT, "no name");
    if (error) *error = 0;
    std::string current = h->realFileName;
    bool local = h->fileKind == ZKIO_KIND_FILE;
    if (!local || !renameFile) {
        if (baseOf(current) == newName) return 1;
        if (tooLong(newName, kZavoPathSize)) return fail(ZAVOAUDIOERROR_MISSINGARGUMENT, "name too long");
        std::strcpy(h->realFileName, newName);
        h->displayName = newName;
        h->hasDisplayName = true;
        h->hasVisibleName = false;
        SetStatus(h, ZAVOAUDIO_STATUS_FILEBOUND | ZAVOAUDIO_STATUS_READONLY, false);
        ZAVOSTATE_SetChanged(h);
        ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_FILENAME_CHANGED, h->realFileName, h->fileFormat, 0);
        return 1;
    }
    std::string target = dirOf(current) + newName + extOf(current);
    if (target.size() >= kZavoPathSize) return fail(ZAVOAUDIOERROR_MISSINGARGUMENT, "name too long");
    if (target == current) return 1;
    if (ZKIO_FileKind(target.c_str()) != ZKIO_KIND_MISSING) return fail(ZAVOAUDIOERROR_FILEEXISTS, "target exists");
    std::array<std::string, 7> newPaths;
    for (int t = 0; t < 7; ++t) {
        const auto& d = h->externalFiles[t];
        if (t == 3 || !d.present) continue;
        newPaths[t] = dirOf(d.path) + newName + extOf(d.path);
        if (ZKIO_FileKind(newPaths[t].c_str()) != ZKIO_KIND_MISSING)
            return fail(ZAVOAUDIOERROR_REGIONFILEEXISTS, "a region file with the target name exists");
    }
    // Renamed so far, to be moved back newest first when a later step fails.
    std::vector<std::pair<std::string, std::string>> done;
    auto rollBack = [&]() {
        bool audioBack = true;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            bool ok = renameFile(it->second.c_str(), it->first.c_str()) == 0;
            if (it->first == current) audioBack = ok;
            if (!ok) continue; // the descriptions already name the file where it is
            for (auto& d : h->externalFiles)
                if (d.present && d.path == it->second) d.path = it->first;
            for (auto& name : h->sidecarFiles)
                if (name == it->second) name = it->first;
        }
        if (!audioBack) {
            // The audio file stays under its new name: the document follows it.
            std::strcpy(h->realFileName, target.c_str());
            h->displayName = newName;
            h->hasDisplayName = true;
            h->hasVisibleName = false;
        }
        return fail(ZAVOAUDIOERROR_FAILED, "a file could not be renamed");
    };
    if (renameFile(current.c_str(), target.c_str()) != 0) return fail(ZAVOAUDIOERROR_FAILED, "the audio file could not be renamed");
    done.emplace_back(current, target);
    for (int t = 0; t < 7; ++t) {
        auto& d = h->externalFiles[t];
        if (t == 3) {
            if (!renameSidecars(h, current, target, renameFile, done)) return rollBack();
            continue;
        }
        if (!d.present) continue;
        if (renameFile(d.path.c_str(), newPaths[t].c_str()) != 0) return rollBack();
        done.emplace_back(d.path, newPaths[t]);
        d.path = newPaths[t];
    }
    ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_RENAME_RECENT_FILENAME, const_cast<char*>(current.c_str()),
                       const_cast<char*>(target.c_str()));
    std::strcpy(h->realFileName, target.c_str());
    h->displayName = newName;
    h->hasDisplayName = true;
    h->hasVisibleName = false;
    ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_RENAME_AUDIO, h, &h->state->fileId);
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_FILENAME_CHANGED, h->realFileName, h->fileFormat, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_RevertToSaved(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ZAVOAUDIO_HasAudioSignal(h) || !(Status(h) & ZAVOAUDIO_STATUS_FILEBOUND)) return 0;
    int failure = 0;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(h->realFileName, h->fileFormat, 6, h, signalParentCallback, &failure);
    if (!s) {
        h->lastError = TranslateSignalError(failure);
        ZKDEBUG_Log(1, "ZAVOAUDIO_RevertToSaved: \"%s\" cannot be read (error %d)", h->realFileName, h->lastError);
        return 0;
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) {
        AUDIOSIGNAL_Destroy(s);
        return 0;
    }
    _AUDIOSIGNAL* old = ZAVOAUDIO_SetAudioSignal(h, s);
    if (old) AUDIOSIGNAL_Destroy(old);
    ZAVOSTATE_ResetRegionsState(h);
    ZAVOUNDO_DestroyStack(h);
    ResetViewOfSignal(h);
    int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s, AUDIOSIGNAL_CHANGE_TIME);
    h->state->changeStamp = stamp;
    h->savedStamp = stamp;
    h->state->flags &= ~ZAVOSTATE_MODIFIED;
    h->fileStamp = AUDIOSIGNAL_GetTimeStamp(s, AUDIOSIGNAL_FILE_TIME);
    h->fileSize = AUDIOSIGNAL_SizeInDisk(s);
    SetStatus(h, ZAVOAUDIO_STATUS_READONLY, AUDIOSIGNAL_IsReadOnly(s));
    ZAVOAUDIO_ReleaseEditAccess(h);
    ZAVOSTATE_NotifyChanges(h, true, ZAVOSTATE_FULL_CHANGE_MASK);
    ZKNOTIFY_SendEvent(nullptr, 0, ZAVODATABASE_UPDATE_AUDIO, h, nullptr);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ResetEx(_ZAVOAUDIO* h, int options) {
    if (!Alive(h)) return 0;
    if (ZAVOAUDIO_HasAudioSignal(h) && !(Status(h) & ZAVOAUDIO_STATUS_LINK)) {
        h->savedStamp = 0;
        SetStatus(h, ZAVOAUDIO_STATUS_FILEBOUND, false);
        if (options & ZAVOAUDIO_RESET_RECOVERED) SetStatus(h, ZAVOAUDIO_STATUS_RECOVERED, true);
        ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
        return 1;
    }
    if (Status(h) & (ZAVOAUDIO_STATUS_LINK | ZAVOAUDIO_STATUS_UNRESOLVEDLINK)) {
        SetStatus(h, ZAVOAUDIO_STATUS_RESETREQUESTED, true);
        return 1;
    }
    return 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Reset(_ZAVOAUDIO* h) { return ZAVOAUDIO_ResetEx(h, 0); }

ZAVO_API int64_t ZAVOAUDIO_SizeInMemory(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ReadWriteLock_TryReadLock(h->lock)) return 0;
    int64_t size = static_cast<int64_t>(sizeof(_ZAVOAUDIO) + sizeof(_ZAVOSTATE));
    if (h->signal) {
        int64_t s = AUDIOSIGNAL_SizeInMemory(h->signal);
        if (s > 0) size += s;
    }
    size += ZAVOUNDO_SizeInMemory(h);
    ReadWriteLock_ReadUnlock(h->lock);
    return size;
}

ZAVO_API ReturnStatus ZAVOAUDIO_FreeMemory(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    if (ReadWriteLock_HasReadLock(h->lock)) return 1;
    if (!ReadWriteLock_TryWriteLock(h->lock)) return 0;
    int64_t before = ZAVOAUDIO_SizeInMemory(h);
    bool ok = true;
    if (h->signal) ok = AUDIOSIGNAL_FreeDataMemory(h->signal) && ok;
    if (ZAVOUNDO_UndoCount(h) > 0) ok = ZAVOUNDO_FreeMemory(h) && ok;
    int64_t after = ZAVOAUDIO_SizeInMemory(h);
    ok = ReadWriteLock_WriteUnlock(h->lock) && ok;
    ZKDEBUG_Log(512, "Size change: %ld -> %ld (%d bytes freed)", static_cast<long>(before), static_cast<long>(after),
                static_cast<int>(before - after));
    return ok ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_WaitUntilPipeClose(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ReadWriteLock_ReadLock(h->lock)) return 0;
    _AUDIOSIGNAL* s = SignalReference(h);
    ReadWriteLock_ReadUnlock(h->lock);
    if (!s) return 0;
    int result = AUDIOSIGNAL_WaitUntilPipeClose ? AUDIOSIGNAL_WaitUntilPipeClose(s) : 1;
    AUDIOSIGNAL_Destroy(s);
    return result;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CloseEx(_ZAVOAUDIO* h, int mode) {
    if (!Alive(h)) return 0;
    if (mode == 0) {
        if (ZAVOAUDIO_HasChangesEx(h, 7) &&
            ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_CLOSE_CHANGED_FILE, h, nullptr, 0) != 1) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_CloseEx: closing refused");
            return 0;
        }
        {
            std::lock_guard<std::mutex> guard(h->mutex);
            if (h->closing) return 1;
            h->closing = true;
        }
        destroyHandle(h);
        return 1;
    }
    if (mode == 1) {
        if (!(Status(h) & ZAVOAUDIO_STATUS_FILEBOUND) || !ZAVOAUDIO_HasAudioSignal(h) ||
            (Status(h) & ZAVOAUDIO_STATUS_LINK) || ZAVOAUDIO_HasChangesEx(h, 7)) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_CloseEx: only an unchanged file-bound document unloads into a link");
            return 0;
        }
        ReadWriteLock_WriteLock(h->lock);
        h->state->selections.clear();
        _AUDIOSIGNAL* old = ZAVOAUDIO_SetAudioSignal(h, nullptr);
        DestroyUndoInternals(h);
        ZAVOSTATE_ClearRegions(h->state);
        h->fileStamp = FileStamp(h->realFileName);
        h->fileSize = ZKIO_FileSizeOnDiskEx(h->realFileName, 2);
        h->state->flags = ZAVOAUDIO_STATUS_FILEBOUND | ZAVOAUDIO_STATUS_LINK;
        ReadWriteLock_WriteUnlock(h->lock);
        if (old) AUDIOSIGNAL_Destroy(old);
        return 1;
    }
    ZKDEBUG_Log(1, "ZAVOAUDIO_CloseEx: unknown mode %d", mode);
    return 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Close(_ZAVOAUDIO* h) { return ZAVOAUDIO_CloseEx(h, 0); }

ZAVO_API ZAVOFILEDESCRIPTION* ZAVOAUDIO_CreateFileDescription(_ZKMEMDESCR* memory, const char* path,
                                                              const char* format) {
    if (!memory || !path || !format) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateFileDescription: missing argument");
        return nullptr;
    }
    const size_t pathLength = std::strlen(path), formatLength = std::strlen(format);
    const int64_t bytes = static_cast<int64_t>(sizeof(ZAVOFILEDESCRIPTION) + pathLength + formatLength + 2);
    auto* d = static_cast<ZAVOFILEDESCRIPTION*>(ZKMEM_NewEx(memory, bytes, 8));
    if (!d) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateFileDescription: out of memory");
        return nullptr;
    }
    d->path = reinterpret_cast<char*>(d + 1);
    std::memcpy(d->path, path, pathLength + 1);
    d->format = d->path + pathLength + 1;
    std::memcpy(d->format, format, formatLength + 1);
    return d;
}

ZAVO_API ZAVOFILEDESCRIPTION* ZAVOAUDIO_CreateFileDescriptionFromType(_ZKMEMDESCR* memory, const char* audioPath,
                                                                      int type) {
    if (!memory || !audioPath) return nullptr;
    char path[kZavoPathSize] = {0};
    char format[256] = {0};
    if (!AUDIO_GetRegionFileDescription(audioPath, type, path, sizeof path, format, sizeof format) || !path[0])
        return nullptr;
    return ZAVOAUDIO_CreateFileDescription(memory, path, format);
}

} // extern "C"
