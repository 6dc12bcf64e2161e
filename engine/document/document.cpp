// The document handle: validity, properties, change marks, events and the access locks.
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "document/document_internal.h"

namespace zavo {

namespace {
std::mutex g_registryMutex;
std::unordered_map<_ZAVOAUDIO*, uint64_t>& Registry() {
    static auto* map = new std::unordered_map<_ZAVOAUDIO*, uint64_t>(); // lives for the process
    return *map;
}
uint64_t g_nextSerial = 1;
std::atomic<int64_t (*)(void)> g_clock{nullptr};
std::atomic<int> g_failDuplicates{0};
std::atomic<int> g_failStacks{0};
} // namespace

bool TakeStackFailure() {
    int n = g_failStacks.load();
    while (n > 0) {
        if (g_failStacks.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

bool Alive(_ZAVOAUDIO* h) {
    return h && std::memcmp(h->tag, "Ovaz", 4) == 0 && h->version.load() == 1 && h->state;
}

uint32_t Status(_ZAVOAUDIO* h) { return h->state ? h->state->flags : 0; }

void SetStatus(_ZAVOAUDIO* h, uint32_t bits, bool on) {
    if (!h->state) return;
    if (on)
        h->state->flags |= bits;
    else
        h->state->flags &= ~bits;
}

int TranslateSignalError(int code) {
    switch (code) {
    case 0: return 0;
    case 1: return 3;
    case 2: return 1;
    case 16: return 14;
    case 32: return 4;
    case 64: return 2;
    case 128: return 10;
    case 256: return 9;
    case 2048: return 6;
    case 4096: return 7;
    case 8192: return 8;
    case 0x10000: return 11;
    case 0x20000: return 16;
    case 0x40000: return 17;
    case 0x80000: return 18;
    case 0x100000: return 23;
    case 0x200000: return 22;
    case 0x400000: return 24;
    default: return 12;
    }
}

_AUDIOSIGNAL* SignalReference(_ZAVOAUDIO* h) {
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->signal ? AUDIOSIGNAL_GetReference(h->signal) : nullptr;
}

void RegisterDocument(_ZAVOAUDIO* h) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    h->serial = g_nextSerial++;
    Registry()[h] = h->serial;
}

void UnregisterDocument(_ZAVOAUDIO* h) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    Registry().erase(h);
}

bool IsLiveDocument(const void* h) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    return Registry().count(static_cast<_ZAVOAUDIO*>(const_cast<void*>(h))) != 0;
}

bool IsRegistered(_ZAVOAUDIO* h, uint64_t serial) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    auto it = Registry().find(h);
    return it != Registry().end() && it->second == serial;
}

int64_t NowMs() {
    if (auto clock = g_clock.load()) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ZoomFull(_ZAVOAUDIO* h) {
    int64_t n = h->signal ? AUDIOSIGNAL_NumFrames(h->signal) : 0;
    h->state->viewBegin = 0;
    h->state->viewEnd = n > 0 ? n : 1;
    h->state->cursors[0].position = 0;
}

bool IsZoomed(_ZAVOAUDIO* h) {
    int64_t n = h->signal ? AUDIOSIGNAL_NumFrames(h->signal) : 0;
    return h->state->viewBegin != 0 || h->state->viewEnd != (n > 0 ? n : 1);
}

int64_t FileStamp(const char* path) {
    _ZKtime t = ZKIO_GetFileTime(path, 2);
    return ZKUTILS_ZKtimeToTimestamp(&t);
}

_AUDIOSIGNAL* Duplicate(_AUDIOSIGNAL* signal, int flags) {
    int n = g_failDuplicates.load();
    while (n > 0) {
        if (g_failDuplicates.compare_exchange_weak(n, n - 1)) return nullptr;
    }
    return AUDIOSIGNAL_DuplicateEx(signal, flags);
}

} // namespace zavo

using namespace zavo;

// Thin readers run under the mutex: the current signal cannot be released while it is current,
// so a playback thread may ask while an undo swaps signals.
namespace {
template <typename F>
auto withSignal(_ZAVOAUDIO* h, F f) -> decltype(f(static_cast<_AUDIOSIGNAL*>(nullptr))) {
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->signal ? f(h->signal) : 0;
}
} // namespace

extern "C" {

ZAVO_API void _ZAVOTEST_SetClock(int64_t (*clock)(void)) { zavo::g_clock.store(clock); }
ZAVO_API void _ZAVOTEST_FailDuplicates(int n) { zavo::g_failDuplicates.store(n); }
ZAVO_API void _ZAVOTEST_FailStackAllocations(int n) { zavo::g_failStacks.store(n); }
ZAVO_API void _ZAVOTEST_SettleFormatString(_ZAVOAUDIO* h) {
    if (Alive(h) && h->signal) zavo::SettleFormatString(h);
}
ZAVO_API int _ZAVOTEST_LiveDocuments(void) {
    std::lock_guard<std::mutex> guard(zavo::g_registryMutex);
    return static_cast<int>(zavo::Registry().size());
}

// ---- Validity and signal ------------------------------------------------------------------------

ZAVO_API bool ZAVOAUDIO_IsValid(_ZAVOAUDIO* h) {
    return Alive(h) && !(h->state->drawOptions & kDrawOptionViewDisabled);
}

ZAVO_API bool ZAVOAUDIO_HasAudioSignal(_ZAVOAUDIO* h) {
    if (!Alive(h)) return false;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->signal != nullptr;
}

ZAVO_API bool ZAVOAUDIO_IsOpen(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_HasAudioSignal(h) && !(Status(h) & ZAVOAUDIO_STATUS_LINK);
}
ZAVO_API bool ZAVOAUDIO_IsLink(_ZAVOAUDIO* h) { return Alive(h) && (Status(h) & ZAVOAUDIO_STATUS_LINK); }
ZAVO_API bool ZAVOAUDIO_IsUnresolvedLink(_ZAVOAUDIO* h) {
    return Alive(h) && (Status(h) & ZAVOAUDIO_STATUS_UNRESOLVEDLINK);
}
ZAVO_API bool ZAVOAUDIO_IsRecovered(_ZAVOAUDIO* h) {
    return Alive(h) && (Status(h) & ZAVOAUDIO_STATUS_RECOVERED);
}
ZAVO_API bool ZAVOAUDIO_HasFileName(_ZAVOAUDIO* h) {
    return Alive(h) && (Status(h) & ZAVOAUDIO_STATUS_FILEBOUND);
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_GetAudioSignal(_ZAVOAUDIO* h) { return Alive(h) ? h->signal : nullptr; }

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_GetAudioSignalReference(_ZAVOAUDIO* h) {
    if (!Alive(h)) return nullptr;
    if (!ReadWriteLock_ReadLock(h->lock)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_GetAudioSignalReference: read access refused");
        return nullptr;
    }
    _AUDIOSIGNAL* s = SignalReference(h);
    ReadWriteLock_ReadUnlock(h->lock);
    return s;
}

// The signal asks its document to rename a track (id, label) with one undo step.
static int parentCallback(void* parent, int kind, void* pointer, const char* text) {
    auto* h = static_cast<_ZAVOAUDIO*>(parent);
    if (!h) return 0;
    if (kind != AUDIOREGION_ASSIGN_TRACKLABEL) return 1;
    return ZAVOAUDIO_SetTrackLabelEx(h, static_cast<const char*>(pointer), text, nullptr);
}

extern "C++" ReturnStatus zavo::AttachSignal(_ZAVOAUDIO* h, _AUDIOSIGNAL* s) {
    return s && Alive(h) ? AUDIOSIGNAL_SetParentObject(s, h, parentCallback) : 0;
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_SetAudioSignal(_ZAVOAUDIO* h, _AUDIOSIGNAL* s) {
    if (!Alive(h)) return nullptr;
    std::lock_guard<std::mutex> guard(h->mutex);
    _AUDIOSIGNAL* old = h->signal;
    RaiseContent(h);
    if (old) AUDIOSIGNAL_SetParentObject(old, nullptr, nullptr);
    h->signal = s;
    if (s) AUDIOSIGNAL_SetParentObject(s, h, parentCallback);
    return old;
}

// ---- Playback and capture state -----------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetPlaybackStateEx(_ZAVOAUDIO* h, int32_t state, int notify) {
    if (!Alive(h)) return 0;
    if (h->playbackState.exchange(state) == state) return 1;
    if (notify & 1) ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API int32_t ZAVOAUDIO_GetPlaybackState(_ZAVOAUDIO* h) { return Alive(h) ? h->playbackState.load() : 65520; }
ZAVO_API bool ZAVOAUDIO_IsPlaying(_ZAVOAUDIO* h) {
    int32_t s = ZAVOAUDIO_GetPlaybackState(h);
    return s != 65520 && (s & 3);
}
ZAVO_API bool ZAVOAUDIO_IsPaused(_ZAVOAUDIO* h) {
    int32_t s = ZAVOAUDIO_GetPlaybackState(h);
    return s != 65520 && (s & 2);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetCaptureState(_ZAVOAUDIO* h, int32_t state) {
    if (!Alive(h)) return 0;
    if (h->captureState.exchange(state) != state) ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}
ZAVO_API int32_t ZAVOAUDIO_GetCaptureState(_ZAVOAUDIO* h) { return Alive(h) ? h->captureState.load() : 65520; }
ZAVO_API bool ZAVOAUDIO_IsRecording(_ZAVOAUDIO* h) {
    int32_t s = ZAVOAUDIO_GetCaptureState(h);
    return s != 65520 && (s & 1);
}

// ---- File binding -------------------------------------------------------------------------------

ZAVO_API const char* ZAVOAUDIO_GetFileName(_ZAVOAUDIO* h) {
    if (!Alive(h)) return nullptr;
    return h->hasVisibleName ? h->visibleName.c_str() : h->realFileName;
}
ZAVO_API const char* ZAVOAUDIO_GetDisplayName(_ZAVOAUDIO* h) {
    return Alive(h) && h->hasDisplayName ? h->displayName.c_str() : nullptr;
}
ZAVO_API const char* ZAVOAUDIO_GetFileFormatString(_ZAVOAUDIO* h) { return Alive(h) ? h->fileFormat : nullptr; }

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisibleFileName(_ZAVOAUDIO* h, const char* name) {
    if (!Alive(h) || !name) return 0;
    h->visibleName.assign(name); // a large enough buffer is reused
    h->hasVisibleName = true;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRealFileName(_ZAVOAUDIO* h, const char* path) {
    if (!Alive(h) || !path) return 0;
    if (std::strlen(path) >= kZavoPathSize) {
        h->lastError = ZAVOAUDIOERROR_MISSINGARGUMENT;
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetRealFileName: path longer than %d bytes refused", kZavoPathSize - 1);
        return 0;
    }
    std::strcpy(h->realFileName, path);
    h->hasVisibleName = false;
    h->visibleName.clear();
    h->visibleName.shrink_to_fit();
    h->fileKind = ZKIO_FileKind(path);
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_FILENAME_CHANGED, h->realFileName, h->fileFormat, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetFileFormat(_ZAVOAUDIO* h, const char* format) {
    if (!Alive(h) || !format) return 0;
    if (std::strlen(format) >= kZavoFormatSize) {
        h->lastError = ZAVOAUDIOERROR_MISSINGARGUMENT;
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetFileFormat: format longer than %d bytes refused", kZavoFormatSize - 1);
        return 0;
    }
    std::strcpy(h->fileFormat, format);
    if (h->signal && !(Status(h) & ZAVOAUDIO_STATUS_LINK)) {
        bool writable = AUDIO_SupportFormat(1, h->fileFormat);
        if (!writable) AUDIOSIGNAL_SetReadOnly(h->signal, true);
        SetStatus(h, ZAVOAUDIO_STATUS_READONLY, AUDIOSIGNAL_IsReadOnly(h->signal));
    }
    return 1;
}

ZAVO_API _ZKtime ZAVOAUDIO_GetFileCreationTime(_ZAVOAUDIO* h) {
    if (Alive(h) && h->realFileName[0] && (Status(h) & ZAVOAUDIO_STATUS_FILEBOUND))
        return ZKIO_GetFileTime(h->realFileName, 3);
    return _ZKtime{};
}
ZAVO_API _ZKtime ZAVOAUDIO_GetFileModificationTime(_ZAVOAUDIO* h) {
    if (Alive(h) && h->realFileName[0] && (Status(h) & ZAVOAUDIO_STATUS_FILEBOUND))
        return ZKIO_GetFileTime(h->realFileName, 2);
    return _ZKtime{};
}
ZAVO_API int64_t ZAVOAUDIO_GetFileTime(_ZAVOAUDIO* h) { return Alive(h) ? h->fileStamp : 0; }
ZAVO_API int64_t ZAVOAUDIO_GetChangeTime(_ZAVOAUDIO* h) { return Alive(h) ? h->state->changeStamp : 0; }

ZAVO_API ReturnStatus ZAVOAUDIO_ResetAudioFileStamp(_ZAVOAUDIO* h) {
    if (!Alive(h) || !(Status(h) & ZAVOAUDIO_STATUS_FILEBOUND)) return 0;
    h->fileStamp = FileStamp(h->realFileName);
    h->fileSize = ZKIO_FileSizeOnDiskEx(h->realFileName, 2);
    return 1;
}

ZAVO_API int ZAVOAUDIO_GetExternalChangeStatus(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    if (!(Status(h) & ZAVOAUDIO_STATUS_FILEBOUND)) return 1;
    bool changed = Status(h) & ZAVOAUDIO_STATUS_CHANGED;
    int kind = ZKIO_FileKind(h->realFileName);
    if (kind == ZKIO_KIND_FILE) {
        if (FileStamp(h->realFileName) == h->fileStamp &&
            ZKIO_FileSizeOnDiskEx(h->realFileName, 7) == h->fileSize)
            return 1;
        return changed ? 3 : 2;
    }
    if (kind == ZKIO_KIND_MISSING) return changed ? 5 : 4;
    return 1;
}

ZAVO_API bool ZAVOAUDIO_HasLocalPath(_ZAVOAUDIO* h) { return Alive(h) && h->fileKind == ZKIO_KIND_FILE; }

ZAVO_API bool ZAVOAUDIO_CanRename(_ZAVOAUDIO* h) {
    if (!Alive(h)) return false;
    if (h->fileKind == ZKIO_KIND_FILE) {
        const char* colon = std::strstr(h->realFileName, "://");
        if (colon && colon - h->realFileName <= 16) return false;
    }
    return !(h->flags.load() & ZAVOAUDIO_FLAG_NORENAME);
}

static ReturnStatus setFlag(_ZAVOAUDIO* h, uint32_t bit, bool on) {
    if (!Alive(h)) return 0;
    if (on)
        h->flags.fetch_or(bit);
    else
        h->flags.fetch_and(~bit);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRenameDisabled(_ZAVOAUDIO* h, bool on) {
    return setFlag(h, ZAVOAUDIO_FLAG_NORENAME, on);
}
ZAVO_API int64_t ZAVOAUDIO_GetFileId(_ZAVOAUDIO* h) { return Alive(h) ? h->state->fileId : -1; }
ZAVO_API bool ZAVOAUDIO_ShowInRecent(_ZAVOAUDIO* h) {
    return Alive(h) && !(h->flags.load() & ZAVOAUDIO_FLAG_HIDDENFROMRECENT);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetShowInRecent(_ZAVOAUDIO* h, bool show) {
    return setFlag(h, ZAVOAUDIO_FLAG_HIDDENFROMRECENT, !show);
}
ZAVO_API bool ZAVOAUDIO_IsSavingRegions(_ZAVOAUDIO* h) {
    return Alive(h) && (Status(h) & ZAVOAUDIO_STATUS_SAVINGREGIONS);
}
ZAVO_API bool ZAVOAUDIO_IsInteracting(_ZAVOAUDIO* h) {
    (void)h;
    return false; // no interaction controller is built in yet
}
ZAVO_API bool ZAVOAUDIO_IsExternalRegionEditorVisible(_ZAVOAUDIO* h) {
    return Alive(h) && (h->flags.load() & ZAVOAUDIO_FLAG_EXTERNALREGIONEDITOR);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetExternalRegionEditorVisible(_ZAVOAUDIO* h, bool on) {
    return setFlag(h, ZAVOAUDIO_FLAG_EXTERNALREGIONEDITOR, on);
}
ZAVO_API bool ZAVOAUDIO_IsRegionLabelEditorActive(_ZAVOAUDIO* h) {
    return Alive(h) && (h->flags.load() & ZAVOAUDIO_FLAG_REGIONLABELEDITOR);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionLabelEditorActive(_ZAVOAUDIO* h, bool on) {
    return setFlag(h, ZAVOAUDIO_FLAG_REGIONLABELEDITOR, on);
}
ZAVO_API bool ZAVOAUDIO_IsTrackCursorEnabled(_ZAVOAUDIO* h) {
    return Alive(h) && !(h->flags.load() & ZAVOAUDIO_FLAG_NOTRACKCURSOR);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackCursorEnabled(_ZAVOAUDIO* h, bool on) {
    return setFlag(h, ZAVOAUDIO_FLAG_NOTRACKCURSOR, !on);
}
ZAVO_API uint32_t ZAVOAUDIO_GetFavoriteTag(_ZAVOAUDIO* h) { return Alive(h) ? h->favoriteTag : 0; }
ZAVO_API ReturnStatus ZAVOAUDIO_SetFavoriteTag(_ZAVOAUDIO* h, uint32_t tag) {
    if (!Alive(h) || tag > 3) return 0;
    h->favoriteTag = tag;
    return 1;
}

ZAVO_API int64_t ZAVOAUDIO_GetFileSize(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return -1;
    int64_t size = AUDIOSIGNAL_SizeInDisk(h->signal);
    return size >= 0 ? size : ZKIO_FileSizeOnDiskEx(ZAVOAUDIO_GetFileName(h), 2);
}

ZAVO_API int ZAVOAUDIO_GetFileBitRate(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    const _audio_format* f = AUDIOSIGNAL_GetFormatRef(h->signal);
    if (!f || !f->formatParams) return 0;
    int rate = ZKSTRING_GetIntegerValueFromString(f->formatParams, "bitrate", 0);
    if (rate <= 0) rate = ZKSTRING_GetIntegerValueFromString(f->formatParams, "avg_bitrate", rate);
    return rate;
}

// ---- Signal properties --------------------------------------------------------------------------

ZAVO_API int64_t ZAVOAUDIO_NumSamples(_ZAVOAUDIO* h) {
    if (!Alive(h)) return -1;
    return withSignal(h, [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_NumFrames(s); });
}
ZAVO_API int ZAVOAUDIO_SampleRate(_ZAVOAUDIO* h) {
    return Alive(h) ? withSignal(h, [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_SampleRate(s); }) : 0;
}
ZAVO_API int ZAVOAUDIO_NumChannels(_ZAVOAUDIO* h) {
    return Alive(h) ? withSignal(h, [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_NumChannels(s); }) : 0;
}
ZAVO_API int ZAVOAUDIO_Resolution(_ZAVOAUDIO* h) {
    return Alive(h) ? withSignal(h, [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_BitsPerSample(s); }) : 0;
}
ZAVO_API int ZAVOAUDIO_GetFormatString(_ZAVOAUDIO* h, char* buffer, int size) {
    return Alive(h) && h->signal ? AUDIOSIGNAL_GetFormatString(h->signal, buffer, size) : 0;
}
ZAVO_API _audio_format ZAVOAUDIO_GetSignalFormat(_ZAVOAUDIO* h) {
    _audio_format f;
    if (Alive(h) && h->signal) return *AUDIOSIGNAL_GetFormat(&f, h->signal);
    return *AUDIO_NullFormat(&f);
}
ZAVO_API _audio_format* ZAVOAUDIO_GetSignalFormatRef(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal ? AUDIOSIGNAL_GetFormatRef(h->signal) : nullptr;
}
ZAVO_API uint32_t ZAVOAUDIO_FormatFilterMask(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal ? AUDIO_FormatFilterMaskFromAudioFormat(AUDIOSIGNAL_GetFormatRef(h->signal)) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_GetAudioProperty(_ZAVOAUDIO* h, int which, void* out) {
    if (!Alive(h) || !h->signal || !out) return 0;
    switch (which) {
    case 0: *static_cast<int*>(out) = AUDIOSIGNAL_SampleRate(h->signal); return 1;
    case 1: *static_cast<int*>(out) = AUDIOSIGNAL_NumChannels(h->signal); return 1;
    case 2: *static_cast<int*>(out) = AUDIOSIGNAL_NumActiveChannels(h->signal); return 1;
    case 3: *static_cast<int*>(out) = AUDIOSIGNAL_BitsPerSample(h->signal); return 1;
    case 4: *static_cast<_AUDIOSIGNAL**>(out) = h->signal; return 1;
    default: return 0;
    }
}
ZAVO_API const char* ZAVOAUDIO_GetChannelName(_ZAVOAUDIO* h, int channel) {
    return Alive(h) && h->signal ? AUDIOSIGNAL_GetChannelName(h->signal, channel) : nullptr;
}
ZAVO_API const char* ZAVOAUDIO_GetChannelShortName(_ZAVOAUDIO* h, int channel) {
    return Alive(h) && h->signal ? AUDIOSIGNAL_GetChannelShortName(h->signal, channel) : nullptr;
}
ZAVO_API bool ZAVOAUDIO_HasValidHash(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal && AUDIOSIGNAL_HasValidHash(h->signal);
}
ZAVO_API ReturnStatus ZAVOAUDIO_GetSignalHash(_ZAVOAUDIO* h, uint8_t* hash) {
    if (!Alive(h) || !hash) return 0;
    return withSignal(h, [hash](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_GetSignalHash(hash, s); });
}
ZAVO_API const char* ZAVOAUDIO_GetFileFormatLabel(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return nullptr;
    if (!AUDIODEF_ComposeFormatLabel(AUDIOSIGNAL_GetFormatRef(h->signal), h->formatLabel, sizeof h->formatLabel))
        return nullptr;
    return h->formatLabel;
}
ZAVO_API const char* ZAVOAUDIO_GetFileContainerLabel(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return nullptr;
    return AUDIODEF_ContainerStringExtended(AUDIOSIGNAL_GetFormatRef(h->signal)->containerTag);
}
ZAVO_API const char* ZAVOAUDIO_GetAudioCodecLabel(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return nullptr;
    return AUDIODEF_AudioFormatString(AUDIOSIGNAL_GetFormatRef(h->signal)->coderTag);
}

// ---- Editing status and change marks ------------------------------------------------------------

ZAVO_API bool ZAVOAUDIO_IsEditable(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal && h->state->visualToolKind == 0 && (h->flags.load() & ZAVOAUDIO_FLAG_EDITABLE);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetEditable(_ZAVOAUDIO* h, bool on) {
    if (!Alive(h) || !h->signal) return 0;
    return setFlag(h, ZAVOAUDIO_FLAG_EDITABLE, on);
}
ZAVO_API bool ZAVOAUDIO_IsReadOnly(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal && (Status(h) & ZAVOAUDIO_STATUS_READONLY);
}
ZAVO_API bool ZAVOAUDIO_IsEmpty(_ZAVOAUDIO* h) {
    if (!Alive(h)) return false;
    return !h->signal || AUDIOSIGNAL_NumFrames(h->signal) == 0;
}
ZAVO_API bool ZAVOAUDIO_HasChangesEx(_ZAVOAUDIO* h, uint32_t kinds) {
    if (!Alive(h)) return false;
    if (Status(h) & ZAVOAUDIO_STATUS_CHANGED) return true;
    return h->signal && AUDIOSIGNAL_HasChangesEx(h->signal, kinds);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ClearChangedStateEx(_ZAVOAUDIO* h, uint32_t what) {
    if (!Alive(h) || !h->signal) return 0;
    if ((what & 2) && AUDIOSIGNAL_Metadata(h->signal)) AUDIOMETADATA_ResetChanges(AUDIOSIGNAL_Metadata(h->signal));
    if (what & 4) AUDIOSIGNAL_ResetRegionsChanges(h->signal);
    if (what & 1) return ZAVOSTATE_ResetTimeStamps(h);
    if (!AUDIOSIGNAL_HasChangesEx(h->signal, 7)) SetStatus(h, ZAVOAUDIO_STATUS_CHANGED, false);
    int a = 0, b = 0;
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, &a, &b, 0);
    return 1;
}
ZAVO_API bool ZAVOAUDIO_IsEditing(_ZAVOAUDIO* h) {
    if (!Alive(h)) return false;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->editDepth > 0;
}

// ---- Events -------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_AddEventHandler(_ZAVOAUDIO* h, ZKNOTIFY_HANDLER handler, void* context) {
    return Alive(h) ? ZKNOTIFY_AddHandler(h->dispatcher, handler, context) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_DelEventHandler(_ZAVOAUDIO* h, ZKNOTIFY_HANDLER handler, void* context) {
    return Alive(h) ? ZKNOTIFY_DelHandler(h->dispatcher, handler, context) : 0;
}
ZAVO_API _ZKDISPATCHER* ZAVOAUDIO_Dispatcher(_ZAVOAUDIO* h) { return Alive(h) ? h->dispatcher : nullptr; }

// ---- Access -------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_GetReadAccessEx(_ZAVOAUDIO* h, bool tryOnly) {
    if (!Alive(h)) return 0;
    return tryOnly ? ReadWriteLock_TryReadLock(h->lock) : ReadWriteLock_ReadLock(h->lock);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseReadAccess(_ZAVOAUDIO* h) {
    return Alive(h) ? ReadWriteLock_ReadUnlock(h->lock) : 0;
}
ZAVO_API bool ZAVOAUDIO_HasReadAccess(_ZAVOAUDIO* h) { return Alive(h) && ReadWriteLock_HasReadLock(h->lock); }
ZAVO_API ReturnStatus ZAVOAUDIO_GetWriteAccessEx(_ZAVOAUDIO* h, bool tryOnly) {
    if (!Alive(h)) return 0;
    const ReturnStatus ok = tryOnly ? ReadWriteLock_TryWriteLock(h->lock) : ReadWriteLock_WriteLock(h->lock);
    if (ok) RaiseContent(h);
    return ok;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseWriteAccess(_ZAVOAUDIO* h) {
    return Alive(h) ? ReadWriteLock_WriteUnlock(h->lock) : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_GetEditAccessEx(_ZAVOAUDIO* h, bool force) {
    if (!Alive(h)) return 0;
    if (!force && !(h->flags.load() & ZAVOAUDIO_FLAG_EDITABLE)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_GetEditAccessEx: the document is not editable");
        return 0;
    }
    if (!ReadWriteLock_WriteLock(h->lock)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_GetEditAccessEx: write access refused");
        return 0;
    }
    RaiseContent(h);
    std::lock_guard<std::mutex> guard(h->mutex);
    ++h->editDepth;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseEditAccess(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        if (h->editDepth <= 0) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_ReleaseEditAccess: no edit access held");
            return 0;
        }
        --h->editDepth;
    }
    return ReadWriteLock_WriteUnlock(h->lock);
}

ZAVO_API ReturnStatus ZAVOAUDIO_GetSelectionWriteAccess(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ReadWriteLock_TryWriteLock(h->lock)) {
            ++h->selectionWriteDepth;
            return 1;
        }
    }
    ZKDEBUG_Log(1, "ZAVOAUDIO_GetSelectionWriteAccess: the document is busy");
    return 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseSelectionWriteAccessEx(_ZAVOAUDIO* h, bool notify, uint32_t mask) {
    if (!Alive(h) || h->selectionWriteDepth == 0 || !ReadWriteLock_HasWriteLock(h->lock)) return 0;
    if (notify) {
        h->pendingChanges |= mask;
        h->selectionNotifyPending = true;
    }
    if (--h->selectionWriteDepth == 0 && h->selectionNotifyPending) {
        uint32_t pending = h->pendingChanges;
        h->pendingChanges = 0;
        h->selectionNotifyPending = false;
        ReadWriteLock_WriteUnlock(h->lock);
        ZAVOSTATE_NotifyChanges(h, false, pending);
        return 1;
    }
    ReadWriteLock_WriteUnlock(h->lock);
    return 1;
}

} // extern "C"
