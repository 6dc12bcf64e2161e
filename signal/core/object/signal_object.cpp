// The audio signal record: creation, references, destruction, parent link, read-only mark,
// change stamps, state snapshots, tempo and timelines.
#include "signal_internal.h"

#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_sha1.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionedit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace zavo::signal;

namespace {

bool validTimeIndex(int index) {
    return index >= 0 && index < 3;
}

void setTimeStamp(_ZKtime& time, int64_t stamp) {
    if (!ZKUTILS_TimestampToZKtime(stamp, &time)) time = _ZKtime{};
}

} // namespace

namespace zavo::signal {

_AUDIOSIGNAL* allocSignal() {
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("AUDIOSIGNAL Memory", 512, 8);
    if (!memory) return nullptr;
    void* raw = ZKMEM_NewEx(memory, sizeof(_AUDIOSIGNAL), alignof(_AUDIOSIGNAL));
    _ZKRWLOCK* lock = raw ? ReadWriteLock_Create() : nullptr;
    if (!lock) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    _AUDIOSIGNAL* s = new (raw) _AUDIOSIGNAL();
    s->memory = memory;
    s->rwLock = lock;
    s->timeReference = 0;
    s->sizeOnDisk = -1;
    s->bpm = -1.0;
    s->refCount = 1;
    s->masterTrack = -1;
    std::memcpy(s->hash, ZKSHA1_NullHash(), ZKSHA1_DIGEST_SIZE);
    for (auto& t : s->tracks) {
        t = _AUDIOREGIONTRACK{};
        t.uniqIdIndex = -1;
        t.linkedTo = -1;
        t.linkedFrom = -1;
    }
    AUDIOSIGNAL_AddRegionTrackEx(s, AUDIOREGIONTRACK_DEFAULT_ID, nullptr, 0,
                                 AUDIOREGIONTRACK_DEFAULT_OPTIONS);
    return s;
}

} // namespace zavo::signal

extern "C" {

_AUDIOSIGNAL* AUDIOSIGNAL_New(const char* format, ...) {
    std::string text;
    if (format && *format) {
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n > 0) {
            text.resize(static_cast<size_t>(n) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<size_t>(n));
        }
        va_end(args);
    }
    _audio_format f;
    AUDIO_GetFormatFromString(&f, text.c_str(), nullptr);
    return AUDIOSIGNAL_NewEx(f);
}

_AUDIOSIGNAL* AUDIOSIGNAL_NewEx(_audio_format format) {
    if (!AUDIOSIGNAL_SupportFormat(&format)) return nullptr;
    _AUDIOSIGNAL* s = allocSignal();
    if (!s) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_NewEx: unable to allocate the signal");
        return nullptr;
    }
    AUDIOSIGNAL_SetFormat(s, &format);
    AUDIOSIGNAL_NotifyChange(s, false);
    AUDIOSIGNAL_ResetChanges(s);
    return s;
}

_AUDIOSIGNAL* AUDIOSIGNAL_GetReference(_AUDIOSIGNAL* signal) {
    if (!signal) return nullptr;
    std::lock_guard lock(signal->mutex);
    ++signal->refCount;
    return signal;
}

ReturnStatus AUDIOSIGNAL_Destroy(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    int32_t count = 0;
    {
        std::lock_guard lock(signal->mutex);
        count = signal->refCount;
        if (count > 0) signal->refCount = count - 1;
    }
    if (count >= 2) return 1;
    if (count <= 0) {
        // A count already spent means a second destroy of a signal being freed: never free twice.
        // Logged with no lock held, since log handlers may call back into the library.
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_Destroy: the signal has no reference left (count %d)", int(count));
        return 0;
    }
    _ZKRWLOCK* lock = signal->rwLock;
    if (lock) ReadWriteLock_WriteLock(lock);
    bool ok = true;
    if (signal->dispatcher) ZKNOTIFY_DestroyDispatcher(signal->dispatcher);
    for (auto*& list : signal->channelBlocks) {
        if (list && !AUDIOBLOCKSLIST_Destroy(list)) ok = false;
        list = nullptr;
    }
    if (!AUDIOSIGNAL_DisposeRegions(signal)) ok = false;
    if (signal->metadata) AUDIOMETADATA_Destroy(signal->metadata);
    std::free(signal->beats);
    _ZKMEMDESCR* memory = signal->memory;
    signal->~_AUDIOSIGNAL();
    ZKMEM_DisposeMemDescr(memory);
    if (lock) {
        ReadWriteLock_WriteUnlock(lock);
        ReadWriteLock_Destroy(lock);
    }
    return ok ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_DestroyEx(_AUDIOSIGNAL** signal) {
    if (!signal) return 0;
    const ReturnStatus r = AUDIOSIGNAL_Destroy(*signal);
    if (r) *signal = nullptr;
    return r;
}

ReturnStatus AUDIOSIGNAL_SetParentObject(_AUDIOSIGNAL* signal, void* parent,
                                         AUDIOSIGNAL_PARENTCALLBACK callback) {
    if (!signal) return 0;
    signal->parent = parent;
    signal->parentCallback = callback;
    return 1;
}

void* AUDIOSIGNAL_GetParent(_AUDIOSIGNAL* signal) {
    return signal ? signal->parent : nullptr;
}

_ZKDISPATCHER* AUDIOSIGNAL_GetDispatcher(_AUDIOSIGNAL* signal) {
    return signal ? signal->dispatcher : nullptr;
}

int AUDIOSIGNAL_ParentCallBack(_AUDIOSIGNAL* signal, int kind, void* pointer, const char* text) {
    if (!signal || !signal->parent || !signal->parentCallback) return 0;
    return signal->parentCallback(signal->parent, kind, pointer, text);
}

bool AUDIOSIGNAL_IsReadOnly(_AUDIOSIGNAL* signal) {
    return signal && signal->readOnly;
}

ReturnStatus AUDIOSIGNAL_SetReadOnly(_AUDIOSIGNAL* signal, bool readOnly) {
    if (!signal) return 0;
    if (signal->readOnly && !readOnly) return 0;
    signal->readOnly = readOnly ? 1 : 0;
    return 1;
}

const char* AUDIOSIGNAL_SignalLabel(_AUDIOSIGNAL* signal) {
    return signal ? signal->label : nullptr;
}

ReturnStatus AUDIOSIGNAL_SetSignalLabel(_AUDIOSIGNAL* signal, const char* label) {
    if (!signal) return 0;
    char* copy = nullptr;
    if (label && !(copy = ZKSTRING_DuplicateString(signal->memory, label))) return 0;
    if (signal->label) ZKMEM_Delete(signal->memory, signal->label);
    signal->label = copy;
    return 1;
}

int64_t AUDIOSIGNAL_NumFrames(_AUDIOSIGNAL* signal) {
    return signal ? signal->numFrames : 0;
}

_AUDIOBLOCKSLIST* AUDIOSIGNAL_GetChannelBlocksList(_AUDIOSIGNAL* signal, int channel) {
    if (!signal || channel < 0 || channel >= signal->format.numChannels ||
        channel >= AUDIOSIGNAL_MAX_CHANNELS)
        return nullptr;
    return signal->channelBlocks[channel];
}

int64_t AUDIOSIGNAL_SizeInDisk(_AUDIOSIGNAL* signal) {
    return signal ? signal->sizeOnDisk : -1;
}

ReturnStatus AUDIOSIGNAL_NotifyChange(_AUDIOSIGNAL* signal, bool metadataOnly) {
    if (!signal) return 0;
    const int64_t old = changeStamp(signal);
    _ZKtime now{};
    ZKUTILS_GetZKtime(&now);
    if (old >= ZKUTILS_ZKtimeToTimestamp(&now))
        setTimeStamp(signal->times[0], old + 1);
    else
        signal->times[0] = now;
    if (!metadataOnly) {
        std::lock_guard lock(signal->mutex);
        signal->hashValid = 0;
        std::memcpy(signal->hash, ZKSHA1_NullHash(), ZKSHA1_DIGEST_SIZE);
    }
    return 1;
}

ReturnStatus AUDIOSIGNAL_ResetChanges(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    signal->times[1] = signal->times[0];
    return 1;
}

int AUDIOSIGNAL_HasChangesEx(_AUDIOSIGNAL* signal, uint32_t kinds) {
    if (!signal) return 0;
    if ((kinds & AUDIOSIGNAL_CHANGES_SAMPLES) &&
        ZKUTILS_ZKtimeToTimestamp(&signal->times[0]) != ZKUTILS_ZKtimeToTimestamp(&signal->times[1]))
        return 1;
    if ((kinds & AUDIOSIGNAL_CHANGES_METADATA) && signal->metadata &&
        AUDIOMETADATA_HasChanges(signal->metadata))
        return 1;
    if (kinds & AUDIOSIGNAL_CHANGES_REGIONS) return AUDIOSIGNAL_HasRegionsChangesEx(signal, nullptr) ? 1 : 0;
    return 0;
}

int64_t AUDIOSIGNAL_GetTimeStamp(_AUDIOSIGNAL* signal, int index) {
    if (!signal || !validTimeIndex(index)) return 0;
    return ZKUTILS_ZKtimeToTimestamp(&signal->times[index]);
}

ReturnStatus AUDIOSIGNAL_GetTime(_ZKtime* out, _AUDIOSIGNAL* signal, int index) {
    if (!out) return 0;
    if (!signal || !validTimeIndex(index)) {
        *out = _ZKtime{};
        return 0;
    }
    *out = signal->times[index];
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetTime(_AUDIOSIGNAL* signal, int index, const _ZKtime* time) {
    if (!signal || !time || !validTimeIndex(index)) return 0;
    if (ZKUTILS_ZKtimeToTimestamp(time) == 0) return 0;
    signal->times[index] = *time;
    return 1;
}

ReturnStatus AUDIOSIGNAL_SaveState(_AUDIOSIGNAL* signal, _AUDIOSIGNALSTATE* state) {
    if (!signal || !state) return 0;
    *state = _AUDIOSIGNALSTATE{};
    state->numChannels = signal->format.numChannels;
    state->numFrames = signal->numFrames;
    state->changeTime = signal->times[0];
    {
        std::lock_guard lock(signal->mutex);
        state->hashValid = signal->hashValid;
        std::memcpy(state->hash, signal->hash, ZKSHA1_DIGEST_SIZE);
    }
    for (int c = 0; c < state->numChannels && c < AUDIOSIGNAL_MAX_CHANNELS; ++c)
        state->blockLists[c] = signal->channelBlocks[c];
    return 1;
}

ReturnStatus AUDIOSIGNAL_RestoreState(_AUDIOSIGNAL* signal, const _AUDIOSIGNALSTATE* state) {
    if (!signal || !state || state->numChannels != signal->format.numChannels) return 0;
    for (int c = 0; c < state->numChannels && c < AUDIOSIGNAL_MAX_CHANNELS; ++c)
        signal->channelBlocks[c] = state->blockLists[c];
    signal->numFrames = state->numFrames;
    signal->times[0] = state->changeTime;
    std::lock_guard lock(signal->mutex);
    signal->hashValid = state->hashValid;
    std::memcpy(signal->hash, state->hash, ZKSHA1_DIGEST_SIZE);
    return 1;
}

ReturnStatus AUDIOSIGNAL_ClearState(_AUDIOSIGNALSTATE* state) {
    if (!state) return 0;
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    return 1;
}

double AUDIOSIGNAL_Bpm(_AUDIOSIGNAL* signal) {
    return signal ? signal->bpm : -1.0;
}

ReturnStatus AUDIOSIGNAL_SetBpm(_AUDIOSIGNAL* signal, double bpm) {
    if (!signal) return 0;
    signal->bpm = bpm;
    return 1;
}

int AUDIOSIGNAL_EvalBpm(_AUDIOSIGNAL*) {
    return 0;
}

bool AUDIOSIGNAL_BeatsNeedUpdate(_AUDIOSIGNAL* signal) {
    if (!signal) return false;
    if (!signal->beats) return true;
    int64_t stamp = 0;
    std::memcpy(&stamp, static_cast<const char*>(signal->beats) + 3 * sizeof(int64_t), sizeof stamp);
    return stamp != changeStamp(signal);
}

int64_t AUDIOSIGNAL_GetTimeReference(_AUDIOSIGNAL* signal) {
    return signal ? std::max<int64_t>(signal->timeReference, 0) : 0;
}

ReturnStatus AUDIOSIGNAL_ResetTimeReferenceEx(_AUDIOSIGNAL* signal, int64_t frame) {
    if (!signal) return 0;
    signal->timeReference = frame;
    AUDIOSIGNAL_NotifyChange(signal, true);
    return 1;
}

bool AUDIOSIGNAL_SupportsTimecode(_AUDIOSIGNAL* signal) {
    if (!signal || !signal->metadata) return false;
    return AUDIOMETADATA_GetIntegerMetaDataEx(signal->metadata, "libmirva.metafield.bext.enabled", 0) != 0 &&
           AUDIOMETADATA_ContainsField(signal->metadata, "libmirva.metafield.bext.time_reference");
}

bool AUDIOSIGNAL_SupportsCDTime(_AUDIOSIGNAL* signal) {
    return signal && signal->format.containerTag == AUDIOSIGNAL_CDTIME_CONTAINER;
}

uint32_t AUDIOSIGNAL_GetCurrentTimeline(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    const uint32_t t = signal->currentTimeline;
    if (t == AUDIOSIGNAL_TIMELINE_TIMECODE && !AUDIOSIGNAL_SupportsTimecode(signal)) return 0;
    if (t == AUDIOSIGNAL_TIMELINE_CDTIME && !AUDIOSIGNAL_SupportsCDTime(signal)) return 0;
    return t;
}

ReturnStatus AUDIOSIGNAL_SetCurrentTimeline(_AUDIOSIGNAL* signal, uint32_t timeline) {
    if (!signal || timeline > 3) return 0;
    signal->currentTimeline = timeline;
    return 1;
}

ReturnStatus AUDIOSIGNAL_SetTimelineOffset(_AUDIOSIGNAL* signal, int index, double seconds) {
    if (!signal || index < 0 || index > 3) return 0;
    if (index == AUDIOSIGNAL_TIMELINE_TIMECODE)
        AUDIOSIGNAL_ResetTimeReferenceEx(signal, AUDIO_Time2Sample(&signal->format, seconds));
    signal->timelineOffsets[index] = seconds;
    return 1;
}

double AUDIOSIGNAL_GetTimelineOffset(_AUDIOSIGNAL* signal, int index) {
    if (!signal || index < 0 || index > 3) return 0.0;
    if (index == AUDIOSIGNAL_TIMELINE_TIMECODE) return AUDIOSIGNAL_Time(signal, signal->timeReference);
    return signal->timelineOffsets[index];
}

} // extern "C"
