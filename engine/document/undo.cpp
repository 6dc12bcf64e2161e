// Undo scripts and the undo and redo stacks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>
#include <utility>
#include <unordered_map>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_paint.h"

using namespace zavo;

namespace {

enum Kind {
    kNoAction = 0,
    kTimes = 1,
    kBlocks = 2,
    kRegion = 3,
    kCreatedRegion = 4,
    kTrackRegions = 5,
    kSignal = 6,
    kSampleRate = 7,
    kSwapChannels = 8,
    kMetadata = 9,
    kSavedStamp = 10,
    kPastedSignal = 11,
    kTrack = 12,
    kCreatedTrack = 13,
    kTimecode = 14,
    kSamples = 15,
    kMaxKind = 15
};

// A region-track record kept by value; its label lives here, not in a signal's memory.
struct TrackCopy {
    _AUDIOREGIONTRACK record{};
    bool hasLabel = false;
    std::string label;
};

struct UndoAction {
    int kind = kNoAction;
    _ZKtime times[3] = {};
    _AUDIOSIGNAL* signal = nullptr; // kinds 6 and 11, owned
    _AUDIOMETADATA* metadata = nullptr; // kind 9, owned
    int64_t value = 0; // sample rate, saved stamp or timecode
    _AUDIOSIGNALSTATE blocks{}; // kind 2: lists owned by the action
    _AUDIOREGION* region = nullptr; // kinds 3 and 4: a reference
    _AUDIOREGION* regionCopy = nullptr; // kind 3: a copy of the top parent
    bool child = false;
    int track = 0; // kinds 5, 12, 13
    std::vector<_AUDIOREGION*> regions; // kind 5: references
    std::vector<_AUDIOREGION*> regionCopies; // kind 5: copies, parallel
    bool visible = false; // kinds 12 and 13
    bool hasTrack = false;
    TrackCopy trackCopy;
    std::vector<ZAVOSAMPLEENTRY> samples; // kind 15
};

} // namespace

struct _ZAVOUNDOSCRIPT {
    char label[256] = {0};
    _ZAVOSTATE* state = nullptr;
    std::vector<UndoAction> actions; // oldest first; run newest first
};

struct ZavoUndoStack {
    int capacity = 128;
    std::vector<_ZAVOUNDOSCRIPT*> undo; // oldest first
    std::vector<_ZAVOUNDOSCRIPT*> redo;
};


namespace {

void setLabel(_ZAVOUNDOSCRIPT* s, const char* text) {
    std::strncpy(s->label, text ? text : "", sizeof s->label - 1);
    s->label[sizeof s->label - 1] = 0;
}

_ZAVOUNDOSCRIPT* newScript(const char* label, _ZAVOSTATE* state) {
    auto* s = new (std::nothrow) _ZAVOUNDOSCRIPT();
    if (!s) return nullptr;
    char translated[sizeof s->label];
    setLabel(s, ZAVOtranslate(label ? label : "Undefined", translated, sizeof translated));
    if (state) {
        s->state = ZAVOSTATE_CreateUndoCopy(nullptr, state);
        if (!s->state) {
            delete s;
            return nullptr;
        }
        s->state->editions = 0;
    }
    return s;
}

void releaseAction(UndoAction& a) {
    if ((a.kind == kSignal || a.kind == kPastedSignal) && a.signal) AUDIOSIGNAL_Destroy(a.signal);
    if (a.kind == kMetadata && a.metadata) AUDIOMETADATA_Destroy(a.metadata);
    a.signal = nullptr;
    a.metadata = nullptr;
    for (auto*& l : a.blocks.blockLists) {
        if (l) AUDIOBLOCKSLIST_Destroy(l);
        l = nullptr;
    }
    if (a.region) AUDIOREGION_Dispose(&a.region);
    if (a.regionCopy) AUDIOREGION_Dispose(&a.regionCopy);
    for (auto*& r : a.regions)
        if (r) AUDIOREGION_Dispose(&r);
    for (auto*& r : a.regionCopies)
        if (r) AUDIOREGION_Dispose(&r);
    a.regions.clear();
    a.regionCopies.clear();
}

void destroyScript(_ZAVOUNDOSCRIPT* s) {
    if (!s) return;
    for (auto& a : s->actions) releaseAction(a);
    ZAVOSTATE_Destroy(s->state);
    delete s;
}

bool addAction(_ZAVOUNDOSCRIPT* s, UndoAction&& a) {
    try {
        s->actions.push_back(std::move(a));
        return true;
    } catch (...) {
        releaseAction(a);
        ZKDEBUG_Log(1, "ZAVOUNDO: out of memory recording an action");
        return false;
    }
}

bool recordTimes(_ZAVOUNDOSCRIPT* s, _AUDIOSIGNAL* signal) {
    if (!signal) return false;
    UndoAction a;
    a.kind = kTimes;
    for (int i = 0; i < 3; ++i) AUDIOSIGNAL_GetTime(&a.times[i], signal, i);
    return addAction(s, std::move(a));
}


// Every region of a track (all tracks for a negative index), deleted ones included.
std::vector<_AUDIOREGION*> regionsOfTrack(_AUDIOSIGNAL* signal, int track) {
    std::vector<_AUDIOREGION*> out;
    int n = track < 0 ? AUDIOSIGNAL_CountRegionsEx(signal, nullptr, 0, 0, false)
                      : AUDIOSIGNAL_CountRegionsOfTrackEx(signal, nullptr, 0, 0, track, false);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    int got = track < 0 ? AUDIOSIGNAL_GetRegionsEx(signal, out.data(), n, nullptr, 0, 0, false)
                        : AUDIOSIGNAL_GetRegionsOfTrackEx(signal, out.data(), n, nullptr, 0, 0, track, false);
    out.resize(static_cast<size_t>(std::max(got, 0)));
    return out;
}

bool recordRegion(_ZAVOUNDOSCRIPT* s, _AUDIOREGION* region) {
    _AUDIOREGION* top = AUDIOREGION_TopParent(region);
    if (!top) top = region;
    UndoAction a;
    a.kind = kRegion;
    a.child = top != region;
    a.region = AUDIOREGION_Reference(top);
    a.regionCopy = AUDIOREGION_Copy(top);
    if (!a.region || !a.regionCopy) {
        releaseAction(a);
        return false;
    }
    return addAction(s, std::move(a));
}

bool recordTrackRegions(_ZAVOUNDOSCRIPT* s, _AUDIOSIGNAL* signal, int track) {
    UndoAction a;
    a.kind = kTrackRegions;
    a.track = track < 0 ? -1 : track;
    try {
        for (_AUDIOREGION* r : regionsOfTrack(signal, a.track)) {
            a.regions.push_back(nullptr);
            a.regionCopies.push_back(nullptr);
            a.regions.back() = AUDIOREGION_Reference(r);
            a.regionCopies.back() = AUDIOREGION_Copy(r);
            if (!a.regions.back() || !a.regionCopies.back()) {
                releaseAction(a);
                return false;
            }
        }
    } catch (...) {
        releaseAction(a);
        return false;
    }
    return addAction(s, std::move(a));
}

bool copyTrack(_AUDIOSIGNAL* signal, int index, UndoAction& a) {
    _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, index);
    a.track = index;
    a.hasTrack = t != nullptr;
    a.visible = t && AUDIOREGIONTRACK_IsVisible(t);
    if (!t) return true;
    a.trackCopy.record = *t;
    a.trackCopy.record.label = nullptr;
    a.trackCopy.hasLabel = t->label != nullptr;
    if (t->label) a.trackCopy.label = t->label;
    return true;
}

bool recordTrack(_ZAVOUNDOSCRIPT* s, _AUDIOSIGNAL* signal, int index, int kind) {
    UndoAction a;
    a.kind = kind;
    if (!copyTrack(signal, index, a)) return false;
    return addAction(s, std::move(a));
}

// Puts a kept track record back over the signal's record of that index.
bool restoreTrack(_AUDIOSIGNAL* signal, const UndoAction& a) {
    if (a.track < 0) return false;
    _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, a.track);
    if (!t) return false;
    if (!a.hasTrack) {
        AUDIOSIGNAL_SetRegionTrackLabel(signal, t, nullptr);
        char* keepLabel = t->label;
        *t = _AUDIOREGIONTRACK{};
        t->label = keepLabel;
        t->uniqIdIndex = -1;
        t->linkedTo = t->linkedFrom = -1;
        return true;
    }
    // The label goes through the signal, which owns its memory; the other fields are plain values.
    char* label = t->label;
    *t = a.trackCopy.record;
    t->label = label;
    if (!AUDIOSIGNAL_SetRegionTrackLabel(signal, t, a.trackCopy.hasLabel ? a.trackCopy.label.c_str() : nullptr) &&
        a.trackCopy.hasLabel)
        return false;
    t->modifiedStamp = a.trackCopy.record.modifiedStamp; // the label setter stamps a change
    return true;
}

// Writes single samples into the signal's own block lists (new blocks, so signals sharing the
// old ones keep their values).
bool writeSamples(_AUDIOSIGNAL* signal, const std::vector<ZAVOSAMPLEENTRY>& entries) {
    if (!signal) return false;
    if (!AUDIOSIGNAL_GetWriteAccess(signal)) return false;
    _AUDIOSIGNALSTATE st{};
    AUDIOSIGNAL_SaveState(signal, &st);
    bool ok = true;
    for (const auto& e : entries) {
        if (e.channel < 0 || e.channel >= st.numChannels || e.channel >= AUDIOSIGNAL_MAX_CHANNELS ||
            e.position < 0 || e.position >= st.numFrames || !st.blockLists[e.channel]) {
            ok = false;
            continue;
        }
        if (AUDIOBLOCKSLIST_ReplaceSamplesEx(st.blockLists[e.channel], &e.value, e.position, 1, 0) != 1) ok = false;
    }
    AUDIOSIGNAL_NotifyChange(signal, false);
    AUDIOSIGNAL_ReleaseWriteAccess(signal);
    return ok;
}

// Whether every action of the script can run on the document as it is.
bool runnable(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* s) {
    for (const auto& a : s->actions) {
        switch (a.kind) {
        case kNoAction:
        case kSavedStamp: break;
        case kSignal:
            if (!a.signal) return false;
            break;
        case kPastedSignal: break; // no signal: the slot was empty
        case kTimes:
        case kSampleRate:
        case kSwapChannels:
        case kMetadata:
        case kTimecode:
        case kSamples:
        case kTrackRegions:
        case kCreatedTrack:
            if (!h->signal) return false;
            break;
        case kBlocks:
            if (!h->signal || a.blocks.numChannels <= 0 ||
                a.blocks.numChannels != AUDIOSIGNAL_NumChannels(h->signal))
                return false;
            break;
        case kRegion:
            if (!h->signal || !a.region || !a.regionCopy) return false;
            break;
        case kCreatedRegion:
            if (!h->signal || !a.region) return false;
            break;
        case kTrack:
            if (!h->signal || a.track < 0) return false;
            break;
        default: return false; // kinds whose operations are not built in, or above 15
        }
    }
    return true;
}

// Adds to target the action that restores the present condition; called just before a runs.
bool addOpposite(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* target, const UndoAction& a) {
    UndoAction o;
    o.kind = a.kind;
    switch (a.kind) {
    case kNoAction: return addAction(target, std::move(o));
    case kTimes: return recordTimes(target, h->signal);
    case kSignal: {
        // The signal this step replaces, as it is when the step runs: no copy is made, and steps
        // of the same script that change a signal in place are undone on the very same object.
        if (!h->signal) return false;
        o.signal = AUDIOSIGNAL_GetReference(h->signal);
        return o.signal && addAction(target, std::move(o));
    }
    case kBlocks: {
        // The lists change in place on the same signal: keep a duplicate sharing its blocks.
        if (!h->signal) return false;
        o.kind = kSignal;
        o.signal = Duplicate(h->signal, AUDIOEDIT_KEEPCHANGETIME);
        return o.signal && addAction(target, std::move(o));
    }
    case kRegion:
    case kCreatedRegion:
        if (!a.region || !recordRegion(target, a.region)) return false;
        target->actions.back().child = a.child;
        return true;
    case kTrackRegions: return h->signal && recordTrackRegions(target, h->signal, a.track);
    case kTrack:
    case kCreatedTrack: return h->signal && recordTrack(target, h->signal, a.track, kTrack);
    case kSamples: {
        if (!h->signal) return false;
        try {
            o.samples = a.samples;
        } catch (...) {
            return false;
        }
        for (auto& e : o.samples)
            e.value = static_cast<float>(AUDIOSIGNAL_GetSampleEx(h->signal, e.channel, e.position, true));
        return addAction(target, std::move(o));
    }
    case kSampleRate:
        o.value = AUDIOSIGNAL_SampleRate(h->signal);
        return addAction(target, std::move(o));
    case kSwapChannels: return addAction(target, std::move(o));
    case kMetadata: {
        _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(h->signal);
        if (m && !(o.metadata = AUDIOMETADATA_DuplicateEx(m, true))) return false;
        return addAction(target, std::move(o));
    }
    case kSavedStamp: return true;
    case kPastedSignal: {
        // An empty slot is kept as no signal, so undoing a step that emptied it fills it again.
        std::lock_guard<std::mutex> guard(h->mutex);
        if (h->pastedSignal && !(o.signal = AUDIOSIGNAL_GetReference(h->pastedSignal))) return false;
        return addAction(target, std::move(o));
    }
    case kTimecode:
        o.value = AUDIOSIGNAL_GetTimeReference(h->signal);
        return addAction(target, std::move(o));
    default: return false;
    }
}

// Runs one action; marks audio changes.
bool runAction(_ZAVOAUDIO* h, UndoAction& a, bool& audioChanged) {
    switch (a.kind) {
    case kNoAction: return true;
    case kTimes:
        if (!h->signal) return false;
        for (int i = 0; i < 3; ++i) {
            // A record the signal never had (never saved, no file) stays as it is.
            static const _ZKtime kNull{};
            if (std::memcmp(&a.times[i], &kNull, sizeof kNull) == 0) continue;
            if (!AUDIOSIGNAL_SetTime(h->signal, i, &a.times[i])) return false;
        }
        return true;
    case kSignal: {
        if (!a.signal) return false;
        _AUDIOSIGNAL* old = ZAVOAUDIO_SetAudioSignal(h, a.signal);
        a.signal = nullptr;
        if (old) AUDIOSIGNAL_Destroy(old);
        audioChanged = true;
        return true;
    }
    case kSampleRate: {
        bool ok = h->signal && AUDIOSIGNAL_SetSampleRate(h->signal, static_cast<uint32_t>(a.value));
        audioChanged |= ok;
        return ok;
    }
    case kSwapChannels: {
        bool ok = h->signal && AUDIOSIGNAL_SwapChannels(h->signal);
        audioChanged |= ok;
        return ok;
    }
    case kMetadata:
        if (!h->signal) return false;
        return a.metadata ? AUDIOSIGNAL_ReplaceMetadata(h->signal, a.metadata) : AUDIOSIGNAL_RemoveMetadata(h->signal);
    case kSavedStamp: h->savedStamp = a.value; return true;
    case kPastedSignal: {
        _AUDIOSIGNAL* old;
        {
            std::lock_guard<std::mutex> guard(h->mutex);
            old = h->pastedSignal;
            h->pastedSignal = a.signal;
        }
        a.signal = nullptr;
        if (old) AUDIOSIGNAL_Destroy(old);
        return true;
    }
    case kTimecode: return h->signal && AUDIOSIGNAL_ResetTimeReferenceEx(h->signal, a.value);
    case kBlocks: {
        if (!h->signal || a.blocks.numChannels <= 0) return false;
        if (!AUDIOSIGNAL_GetWriteAccess(h->signal)) return false;
        _AUDIOSIGNALSTATE current{};
        AUDIOSIGNAL_SaveState(h->signal, &current);
        bool ok = AUDIOSIGNAL_RestoreState(h->signal, &a.blocks);
        if (ok) {
            for (int c = 0; c < current.numChannels && c < AUDIOSIGNAL_MAX_CHANNELS; ++c)
                if (current.blockLists[c] && current.blockLists[c] != a.blocks.blockLists[c])
                    AUDIOBLOCKSLIST_Destroy(current.blockLists[c]);
            AUDIOSIGNAL_ClearState(&a.blocks); // the signal owns the lists now
        }
        AUDIOSIGNAL_ReleaseWriteAccess(h->signal);
        audioChanged |= ok;
        return ok;
    }
    case kRegion:
        return h->signal && a.region && a.regionCopy &&
               AUDIOSIGNAL_ReplaceRegionEx(h->signal, a.regionCopy, a.region, a.child);
    case kCreatedRegion:
        return h->signal && a.region && AUDIOSIGNAL_DeleteRegion(h->signal, a.region, AUDIOSIGNAL_DELETEREGION_NORECORD);
    case kTrackRegions: {
        if (!h->signal) return false;
        std::vector<_AUDIOREGION*> current;
        try {
            current = regionsOfTrack(h->signal, a.track);
        } catch (...) {
            return false;
        }
        // Regions that compare equal share their data and so their UUID: the UUID finds the few
        // candidates, so a track of many regions is not searched once per region.
        std::unordered_multimap<std::string, size_t> byUuid;
        try {
            byUuid.reserve(a.regions.size());
            for (size_t i = 0; i < a.regions.size(); ++i) {
                const char* id = AUDIOREGION_GetUUID(a.regions[i]);
                byUuid.emplace(id ? id : "", i);
            }
        } catch (...) {
            return false;
        }
        _AUDIOREGION* touched = nullptr;
        for (_AUDIOREGION* r : current) {
            size_t i = a.regions.size();
            const char* id = AUDIOREGION_GetUUID(r);
            const auto range = byUuid.equal_range(id ? id : "");
            for (auto it = range.first; it != range.second; ++it)
                if (AUDIOREGION_Compare(r, a.regions[it->second]) && it->second < i) i = it->second;
            if (i < a.regions.size()) {
                _AUDIOREGION* copy = a.regionCopies[i];
                // Same place in the list: the data is put back without searching the list.
                if (AUDIOREGION_Begin(r) == AUDIOREGION_Begin(copy) && AUDIOREGION_Length(r) == AUDIOREGION_Length(copy) &&
                    AUDIOREGION_GetTrackIndex(r) == AUDIOREGION_GetTrackIndex(copy)) {
                    if (AUDIOREGION_ReplaceEx(copy, r, true)) touched = r;
                } else {
                    AUDIOSIGNAL_ReplaceRegion(h->signal, copy, r);
                }
            } else {
                AUDIOREGION_DeleteEx(r, 0);
            }
        }
        if (touched) AUDIOSIGNAL_SetRegionModified(h->signal, touched);
        AUDIOSIGNAL_AdjustRegionChildShares(h->signal);
        AUDIOSIGNAL_NotifyChange(h->signal, true);
        return true;
    }
    case kTrack: return h->signal && restoreTrack(h->signal, a);
    case kCreatedTrack: {
        if (!h->signal || a.track < 0) return false;
        UndoAction empty;
        empty.track = a.track;
        return restoreTrack(h->signal, empty);
    }
    case kSamples: {
        bool ok = writeSamples(h->signal, a.samples);
        audioChanged |= ok;
        return ok;
    }
    default: return false;
    }
}

// Whether the opposite of every action can be built once the script runs, and room for it.
bool prepareOpposite(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script, _ZAVOUNDOSCRIPT* opposite) {
    (void)h;
    for (auto it = script->actions.rbegin(); it != script->actions.rend(); ++it)
        if (it->kind > kMaxKind) return false;
    try {
        opposite->actions.reserve(script->actions.size() + 1); // no allocation while running
    } catch (...) {
        return false;
    }
    return true;
}

// Runs the actions newest first, building each one's opposite into opposite (when given) just
// before it runs, and assigns the saved state. false when an action failed; *oppositeOk tells
// whether the opposite script is whole.
bool runScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* s, bool keepViewAlways, bool& audioChanged,
               _ZAVOUNDOSCRIPT* opposite = nullptr, bool* oppositeOk = nullptr) {
    RaiseContent(h);
    bool ok = true;
    for (auto it = s->actions.rbegin(); it != s->actions.rend(); ++it) {
        if (opposite && *oppositeOk && !addOpposite(h, opposite, *it)) {
            ZKDEBUG_Log(1, "ZAVOUNDO: the opposite of a kind %d action cannot be kept", it->kind);
            *oppositeOk = false;
        }
        if (!runAction(h, *it, audioChanged)) {
            ZKDEBUG_Log(1, "ZAVOUNDO: action of kind %d failed in \"%s\"", it->kind, s->label);
            ok = false;
        }
    }
    if (s->state) {
        int64_t n = h->signal ? AUDIOSIGNAL_NumFrames(h->signal) : 0;
        bool keepView = keepViewAlways || n >= h->state->viewEnd;
        std::lock_guard<std::mutex> guard(h->mutex); // playback reads the tool kind under it
        ZAVOSTATE_AssignEx(s->state, &h->state, keepView);
    }
    return ok;
}

ZavoUndoStack* stacks(_ZAVOAUDIO* h) {
    if (h->undoStack) return h->undoStack;
    if (TakeStackFailure()) return nullptr;
    auto* st = new (std::nothrow) ZavoUndoStack();
    if (!st) return nullptr;
    int64_t n = ZKSETTINGS_GetIntEx(nullptr, "libzavo.editoptions.undo_stack_size=[128]");
    st->capacity = static_cast<int>(std::clamp<int64_t>(n, 4, 512));
    try {
        st->undo.reserve(st->capacity);
        st->redo.reserve(st->capacity);
    } catch (...) {
        delete st;
        return nullptr;
    }
    h->undoStack = st;
    return st;
}

void notifyStack(_ZAVOAUDIO* h) {
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_UNDOSTACKCHANGED, nullptr, nullptr, 0);
}

void pushBounded(_ZAVOAUDIO* h, std::vector<_ZAVOUNDOSCRIPT*>& v, _ZAVOUNDOSCRIPT* s) {
    if (static_cast<int>(v.size()) >= h->undoStack->capacity) {
        destroyScript(v.front());
        v.erase(v.begin());
    }
    v.push_back(s); // capacity was reserved: no allocation
}

void clearRedo(_ZAVOAUDIO* h) {
    if (!h->undoStack) return;
    auto& r = h->undoStack->redo;
    while (!r.empty()) {
        destroyScript(r.back());
        r.pop_back();
    }
}

bool zoomed(_ZAVOAUDIO* h) { return IsZoomed(h); }

} // namespace

namespace zavo {
void DestroyUndoInternals(_ZAVOAUDIO* h) {
    if (h->undoableOperation) {
        destroyScript(h->undoableOperation);
        h->undoableOperation = nullptr;
    }
    if (h->undoStack) {
        clearRedo(h);
        for (auto it = h->undoStack->undo.rbegin(); it != h->undoStack->undo.rend(); ++it) destroyScript(*it);
        delete h->undoStack;
        h->undoStack = nullptr;
    }
}
} // namespace zavo

extern "C" {

// ---- Recording -------------------------------------------------------------------------------------

ZAVO_API _ZAVOUNDOSCRIPT* ZAVOUNDO_CreateUndoScript(_ZAVOAUDIO* h, const char* label, _ZAVOSTATE* state) {
    if (h && !Alive(h)) return nullptr;
    if (h && h->undoableOperation) return h->undoableOperation;
    if (!state) return nullptr;
    _ZAVOUNDOSCRIPT* s = newScript(label, state);
    if (!s) {
        ZKDEBUG_Log(1, "ZAVOUNDO_CreateUndoScript: out of memory");
        return nullptr;
    }
    if (h && h->signal && !recordTimes(s, h->signal)) {
        destroyScript(s);
        return nullptr;
    }
    return s;
}

ZAVO_API ReturnStatus ZAVOUNDO_ChangeUndoLabel(_ZAVOUNDOSCRIPT* script, const char* text) {
    if (!script) return 0;
    setLabel(script, text);
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_AddNoAction(_ZAVOUNDOSCRIPT* script) {
    return script && addAction(script, UndoAction{});
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAudioBlocks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    if (!script || !signal) return 0;
    // The action keeps lists of its own, sharing the blocks: whatever the caller then does with
    // the signal's lists, each list has exactly one owner.
    UndoAction a;
    a.kind = kBlocks;
    if (!AUDIOSIGNAL_GetReadAccess(signal)) return 0;
    _AUDIOSIGNALSTATE st{};
    AUDIOSIGNAL_SaveState(signal, &st);
    a.blocks = st;
    bool ok = st.numChannels > 0;
    for (int c = 0; c < AUDIOSIGNAL_MAX_CHANNELS; ++c) {
        _AUDIOBLOCKSLIST* src = st.blockLists[c];
        a.blocks.blockLists[c] = nullptr;
        if (!src || c >= st.numChannels) continue;
        _AUDIOBLOCKSLIST* copy = AUDIOBLOCKSLIST_Create(1);
        if (!copy || AUDIOBLOCKSLIST_CopyAppend(src, 0, src->numSamples, copy) != src->numSamples) {
            if (copy) AUDIOBLOCKSLIST_Destroy(copy);
            ok = false;
            break;
        }
        a.blocks.blockLists[c] = copy;
    }
    AUDIOSIGNAL_ReleaseReadAccess(signal);
    if (!ok) {
        releaseAction(a);
        ZKDEBUG_Log(1, "ZAVOUNDO_AddRevertAudioBlocks: the block lists cannot be kept");
        return 0;
    }
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertCreateRegion(_ZAVOUNDOSCRIPT* script, _AUDIOREGION* region) {
    if (!script || !region) return 0;
    UndoAction a;
    a.kind = kCreatedRegion;
    a.region = AUDIOREGION_Reference(region);
    return a.region && addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertCreateRegions(_ZAVOUNDOSCRIPT* script, _AUDIOREGION** regions, int count) {
    if (!script || !regions || count < 0) return 0;
    for (int i = 0; i < count; ++i)
        if (regions[i] && !ZAVOUNDO_AddRevertCreateRegion(script, regions[i])) return 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertRegion(_ZAVOUNDOSCRIPT* script, _AUDIOREGION* region) {
    return script && region && recordRegion(script, region);
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllTrackRegions(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track) {
    return script && signal && recordTrackRegions(script, signal, track);
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllRegions(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    return script && signal && recordTrackRegions(script, signal, -1);
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertTrack(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track) {
    if (!script || !signal || track < 0) return 0;
    _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, track);
    if (track == 0 || (t && AUDIOREGIONTRACK_IsDefault(t))) return 1;
    if (t && !recordTrack(script, signal, track, kTrack)) return 0;
    _AUDIOREGIONTRACK* top = t ? AUDIOSIGNAL_GetTopLinkedTrack(signal, t) : nullptr;
    int topIndex = top ? AUDIOSIGNAL_IndexOfTrack(signal, top) : -1;
    if (top && top != t && topIndex >= 0 && !recordTrack(script, signal, topIndex, kTrack)) return 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllTracks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    if (!script || !signal) return 0;
    for (int i = 1; i < AUDIOSIGNAL_NumRegionTracks(signal); ++i) {
        _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, i);
        if (!t || AUDIOREGIONTRACK_IsDeleted(t) || AUDIOREGIONTRACK_IsDefault(t)) continue;
        if (!recordTrack(script, signal, i, kTrack)) return 0;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertTracks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    if (!script || !signal) return 0;
    for (int i = 1; i < AUDIOSIGNAL_NumRegionTracks(signal); ++i) {
        _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, i);
        if (!t || AUDIOREGIONTRACK_IsDefault(t)) continue;
        if (!recordTrack(script, signal, i, kTrack)) return 0;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllLinkedTracks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track) {
    if (!script || !signal) return 0;
    if (track == 0) return 1;
    _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, track);
    if (!t || AUDIOREGIONTRACK_IsDeleted(t)) return 0;
    _AUDIOLINKEDTRACKS* chain = AUDIOSIGNAL_GetLinkedTracks(signal, t);
    if (!chain) return 0;
    bool ok = true;
    for (int i = 0; i < chain->count && ok; ++i)
        if (AUDIOSIGNAL_GetRegionTrack(signal, chain->indexes[i]))
            ok = recordTrack(script, signal, chain->indexes[i], kTrack);
    std::free(chain);
    return ok ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertCreateTrack(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track) {
    if (!script || !signal || track < 0) return 0;
    return recordTrack(script, signal, track, kCreatedTrack);
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertSamples(_ZAVOUNDOSCRIPT* script, int count, const ZAVOSAMPLEENTRY* entries) {
    if (!script || count <= 0 || !entries) return 0;
    UndoAction a;
    a.kind = kSamples;
    try {
        a.samples.assign(entries, entries + count);
    } catch (...) {
        return 0;
    }
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_ReplaceSignal(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    if (!script || !signal) return 0;
    UndoAction a;
    a.kind = kSignal;
    a.signal = signal;
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_ReplacePastedSignal(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    if (!script || !signal) return 0;
    UndoAction a;
    a.kind = kPastedSignal;
    a.signal = signal;
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_AddSetSampleRate(_ZAVOUNDOSCRIPT* script, int sampleRate) {
    if (!script) return 0;
    UndoAction a;
    a.kind = kSampleRate;
    a.value = sampleRate;
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_AddSwapChannels(_ZAVOUNDOSCRIPT* script) {
    if (!script) return 0;
    UndoAction a;
    a.kind = kSwapChannels;
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertMetaData(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal) {
    if (!script || !signal) return 0;
    UndoAction a;
    a.kind = kMetadata;
    if (_AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(signal)) {
        a.metadata = AUDIOMETADATA_DuplicateEx(m, true);
        if (!a.metadata) return 0;
    }
    return addAction(script, std::move(a));
}

ZAVO_API ReturnStatus ZAVOUNDO_AddRevertTimecode(_ZAVOUNDOSCRIPT* script, int64_t timecode) {
    if (!script) return 0;
    UndoAction a;
    a.kind = kTimecode;
    a.value = timecode;
    return addAction(script, std::move(a));
}

// ---- Stacks ------------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOUNDO_AppendUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script) {
    if (!Alive(h) || !script) return 0;
    if (script->actions.empty()) {
        destroyScript(script);
        ZKDEBUG_Log(1, "ZAVOUNDO_AppendUndoScript: a script without actions is dropped");
        return 0;
    }
    if (!stacks(h)) {
        destroyScript(script);
        ZKDEBUG_Log(1, "ZAVOUNDO_AppendUndoScript: the stacks cannot be allocated");
        return 0;
    }
    pushBounded(h, h->undoStack->undo, script);
    notifyStack(h);
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_PushUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script) {
    if (!Alive(h) || !script) return 0;
    if (script == h->undoableOperation) return 1;
    clearRedo(h);
    return ZAVOUNDO_AppendUndoScript(h, script);
}

ZAVO_API _ZAVOUNDOSCRIPT* ZAVOUNDO_PopUndoScript(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->undoStack || h->undoStack->undo.empty()) return nullptr;
    _ZAVOUNDOSCRIPT* s = h->undoStack->undo.back();
    h->undoStack->undo.pop_back();
    notifyStack(h);
    return s;
}

ZAVO_API _ZAVOUNDOSCRIPT* ZAVOUNDO_NextUndoScript(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->undoStack || h->undoStack->undo.empty()) return nullptr;
    return h->undoStack->undo.back();
}

ZAVO_API ReturnStatus ZAVOUNDO_ExecuteUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script) {
    if (!Alive(h) || !script) return 0;
    if (!ZAVOAUDIO_WaitUntilPipeClose(h) || !ReadWriteLock_WriteLock(h->lock)) {
        ZKDEBUG_Log(1, "ZAVOUNDO_ExecuteUndoScript: the document cannot be taken");
        return 0;
    }
    if (!runnable(h, script)) {
        ReadWriteLock_WriteUnlock(h->lock);
        ZKDEBUG_Log(1, "ZAVOUNDO_ExecuteUndoScript: \"%s\" cannot run", script->label);
        return 0;
    }
    bool audio = false;
    bool ok = runScript(h, script, false, audio);
    ReadWriteLock_WriteUnlock(h->lock);
    ZAVOSTATE_NotifyChanges(h, audio, ZAVOSTATE_FULL_CHANGE_MASK);
    int sent = ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, nullptr, nullptr, 0);
    return ok ? sent : 0;
}

ZAVO_API ReturnStatus ZAVOUNDO_DestroyUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script) {
    if (!script) return 0;
    if (h && Alive(h) && script == h->undoableOperation) return 1;
    destroyScript(script);
    return 1;
}

ZAVO_API ReturnStatus ZAVOUNDO_DestroyStack(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0;
    if (!h->undoStack) return 1;
    clearRedo(h);
    for (auto it = h->undoStack->undo.rbegin(); it != h->undoStack->undo.rend(); ++it) destroyScript(*it);
    delete h->undoStack;
    h->undoStack = nullptr;
    notifyStack(h);
    return 1;
}

ZAVO_API int64_t ZAVOUNDO_SizeInMemory(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->undoStack) return 0;
    int64_t size = 0;
    for (auto* s : h->undoStack->undo) {
        size += static_cast<int64_t>(sizeof(*s) + sizeof(_ZAVOSTATE) + s->actions.capacity() * sizeof(UndoAction));
        for (auto& a : s->actions) {
            if (a.signal) {
                int64_t n = AUDIOSIGNAL_SizeInMemory(a.signal);
                if (n > 0) size += n;
            }
            for (auto* l : a.blocks.blockLists)
                if (l) {
                    int64_t n = AUDIOBLOCKSLIST_SizeInMemory(l);
                    if (n > 0) size += n;
                }
        }
    }
    return size;
}

ZAVO_API ReturnStatus ZAVOUNDO_FreeMemory(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->undoStack || h->undoStack->undo.empty()) return 0;
    bool ok = true;
    for (auto* s : h->undoStack->undo)
        for (auto& a : s->actions)
            if (a.signal) ok = AUDIOSIGNAL_FreeDataMemory(a.signal) && ok;
    return ok ? 1 : 0;
}

ZAVO_API int ZAVOUNDO_UndoCount(_ZAVOAUDIO* h) {
    return Alive(h) && h->undoStack ? static_cast<int>(h->undoStack->undo.size()) : 0;
}
ZAVO_API int ZAVOUNDO_RedoCount(_ZAVOAUDIO* h) {
    return Alive(h) && h->undoStack ? static_cast<int>(h->undoStack->redo.size()) : 0;
}
ZAVO_API int ZAVOUNDO_Capacity(_ZAVOAUDIO* h) { return Alive(h) && h->undoStack ? h->undoStack->capacity : 0; }

// ---- Undo and redo ---------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_UndoEx(_ZAVOAUDIO* h, bool noRedo) {
    if (!Alive(h)) return 0;
    if (!ZAVOAUDIO_WaitUntilPipeClose(h)) return 0;
    if (!ReadWriteLock_ReadLock(h->lock)) return 0;
    _ZAVOUNDOSCRIPT* next = ZAVOUNDO_NextUndoScript(h);
    if (!next) {
        ReadWriteLock_ReadUnlock(h->lock);
        return 0;
    }
    _audio_format before = ZAVOAUDIO_GetSignalFormat(h);
    bool wasZoomed = zoomed(h);
    bool pastSaved = next->state && static_cast<uint64_t>(next->state->changeStamp) < static_cast<uint64_t>(h->savedStamp);
    if (pastSaved && ZAVOAUDIO_UndoCheckPastSaved(h) &&
        ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_PASTSAVED_UNDO, nullptr, nullptr, 0) != 1) {
        ReadWriteLock_ReadUnlock(h->lock);
        return 0;
    }
    ReadWriteLock_ReadUnlock(h->lock);
    if (!ReadWriteLock_WriteLock(h->lock)) return 0;
    _ZAVOUNDOSCRIPT* script = ZAVOUNDO_NextUndoScript(h);
    if (!script) {
        ReadWriteLock_WriteUnlock(h->lock);
        return 0;
    }
    if (!runnable(h, script)) {
        ReadWriteLock_WriteUnlock(h->lock);
        ZKDEBUG_Log(1, "ZAVOAUDIO_UndoEx: \"%s\" cannot run; nothing was changed", script->label);
        return 0;
    }
    _ZAVOUNDOSCRIPT* redo = nullptr;
    if (!noRedo) {
        redo = newScript(nullptr, h->state);
        if (!redo || !prepareOpposite(h, script, redo)) {
            destroyScript(redo);
            ReadWriteLock_WriteUnlock(h->lock);
            ZKDEBUG_Log(1, "ZAVOAUDIO_UndoEx: the redo step cannot be built; nothing was changed");
            return 0;
        }
        setLabel(redo, script->label);
    }
    ZAVOUNDO_PopUndoScript(h);
    if (pastSaved) h->savedStamp = 0;
    const int64_t stampForRedo = h->savedStamp;
    bool audio = false, redoOk = true;
    bool ran = runScript(h, script, false, audio, redo, &redoOk);
    if (redo) {
        UndoAction stamp;
        stamp.kind = kSavedStamp;
        stamp.value = stampForRedo; // added last: it runs first when redone
        if (redoOk && addAction(redo, std::move(stamp))) {
            pushBounded(h, h->undoStack->redo, redo);
            notifyStack(h);
        } else {
            destroyScript(redo);
            ZKDEBUG_Log(1, "ZAVOAUDIO_UndoEx: undone, but the redo step could not be kept");
        }
    }
    if (!wasZoomed) ZoomFull(h);
    destroyScript(script);
    _audio_format after = ZAVOAUDIO_GetSignalFormat(h);
    ReadWriteLock_WriteUnlock(h->lock);
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WASUNDONE, &before, &after, 0);
    ZAVOSTATE_NotifyChanges(h, audio, ZAVOSTATE_FULL_CHANGE_MASK);
    int sent = ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, nullptr, nullptr, 0);
    return ran ? sent : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Redo(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ReadWriteLock_WriteLock(h->lock)) return 0;
    if (!h->undoStack || h->undoStack->redo.empty()) {
        ReadWriteLock_WriteUnlock(h->lock);
        return 0;
    }
    _ZAVOUNDOSCRIPT* script = h->undoStack->redo.back();
    if (!runnable(h, script)) {
        ReadWriteLock_WriteUnlock(h->lock);
        ZKDEBUG_Log(1, "ZAVOAUDIO_Redo: \"%s\" cannot run; nothing was changed", script->label);
        return 0;
    }
    _audio_format before = ZAVOAUDIO_GetSignalFormat(h);
    bool wasZoomed = zoomed(h);
    _ZAVOUNDOSCRIPT* undo = newScript(nullptr, h->state);
    if (!undo || !prepareOpposite(h, script, undo)) {
        destroyScript(undo);
        ReadWriteLock_WriteUnlock(h->lock);
        ZKDEBUG_Log(1, "ZAVOAUDIO_Redo: the undo step cannot be built; nothing was changed");
        return 0;
    }
    setLabel(undo, script->label);
    h->undoStack->redo.pop_back();
    notifyStack(h);
    const int64_t stampForUndo = h->savedStamp;
    bool audio = false, undoOk = true;
    bool ran = runScript(h, script, true, audio, undo, &undoOk);
    UndoAction stamp;
    stamp.kind = kSavedStamp;
    stamp.value = stampForUndo;
    if (undoOk && addAction(undo, std::move(stamp))) {
        pushBounded(h, h->undoStack->undo, undo);
        notifyStack(h);
    } else {
        destroyScript(undo);
        ZKDEBUG_Log(1, "ZAVOAUDIO_Redo: redone, but the undo step could not be kept");
    }
    if (!wasZoomed) ZoomFull(h);
    h->state->notifiedStamp = INT64_MAX; // the next notice reports the change
    destroyScript(script);
    _audio_format after = ZAVOAUDIO_GetSignalFormat(h);
    ReadWriteLock_WriteUnlock(h->lock);
    ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WASUNDONE, &before, &after, 0);
    ZAVOSTATE_NotifyChanges(h, audio, ZAVOSTATE_FULL_CHANGE_MASK);
    int sent = ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, ZAVOAUDIO_WAS_CHANGED, nullptr, nullptr, 0);
    return ran ? sent : 0;
}

static ReturnStatus nextLabel(_ZAVOAUDIO* h, bool redo, char* buffer, int size) {
    if (!Alive(h) || !ReadWriteLock_TryReadLock(h->lock)) return 0;
    _ZAVOUNDOSCRIPT* s = nullptr;
    if (h->undoStack) {
        auto& v = redo ? h->undoStack->redo : h->undoStack->undo;
        if (!v.empty()) s = v.back();
    }
    if (s && buffer && size > 0) {
        std::strncpy(buffer, s->label, static_cast<size_t>(size - 1));
        buffer[size - 1] = 0;
    }
    ReadWriteLock_ReadUnlock(h->lock);
    return s ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_NextUndoLabel(_ZAVOAUDIO* h, char* buffer, int size) {
    return nextLabel(h, false, buffer, size);
}
ZAVO_API ReturnStatus ZAVOAUDIO_NextRedoLabel(_ZAVOAUDIO* h, char* buffer, int size) {
    return nextLabel(h, true, buffer, size);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetNextUndoLabel(_ZAVOAUDIO* h, const char* text) {
    if (!Alive(h) || !ReadWriteLock_WriteLock(h->lock)) return 0;
    bool ok = ZAVOUNDO_ChangeUndoLabel(ZAVOUNDO_NextUndoScript(h), text);
    ReadWriteLock_WriteUnlock(h->lock);
    if (ok) notifyStack(h);
    return ok ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_DestroyUndoStack(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ReadWriteLock_WriteLock(h->lock)) return 0;
    ReturnStatus r = ZAVOUNDO_DestroyStack(h);
    ReadWriteLock_WriteUnlock(h->lock);
    return r;
}

ZAVO_API bool ZAVOAUDIO_UndoCheckPastSaved(_ZAVOAUDIO* h) {
    return Alive(h) && !(h->flags.load() & ZAVOAUDIO_FLAG_NOPASTSAVEDCHECK);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetUndoCheckPastSaved(_ZAVOAUDIO* h, bool check) {
    if (!Alive(h)) return 0;
    if (check)
        h->flags.fetch_and(~static_cast<uint32_t>(ZAVOAUDIO_FLAG_NOPASTSAVEDCHECK));
    else
        h->flags.fetch_or(ZAVOAUDIO_FLAG_NOPASTSAVEDCHECK);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_BeginUndoableOperation(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || h->undoableOperation) return 0;
    h->undoableOperation = ZAVOUNDO_CreateUndoScript(h, label ? label : "Undefined", h->state);
    return h->undoableOperation ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PushUndoableOperation(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->undoableOperation) return 0;
    _ZAVOUNDOSCRIPT* s = std::exchange(h->undoableOperation, nullptr);
    if (!ZAVOUNDO_PushUndoScript(h, s)) return 0;
    ZAVOSTATE_NotifyChanges(h, true, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CancelUndoableOperation(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->undoableOperation) return 0;
    _ZAVOUNDOSCRIPT* s = std::exchange(h->undoableOperation, nullptr);
    if (!ZAVOUNDO_ExecuteUndoScript(h, s)) {
        h->undoableOperation = s; // kept: nothing of it is lost
        return 0;
    }
    destroyScript(s);
    return 1;
}

ZAVO_API bool ZAVOAUDIO_HasUndoableOperation(_ZAVOAUDIO* h) { return Alive(h) && h->undoableOperation; }

ZAVO_API _ZAVOSTATE* ZAVOAUDIO_SaveState(_ZAVOAUDIO* h) {
    return Alive(h) ? ZAVOSTATE_CreateCopy(nullptr, h->state) : nullptr;
}

ZAVO_API ReturnStatus ZAVOAUDIO_RestoreState(_ZAVOAUDIO* h, _ZAVOSTATE* saved) {
    if (!Alive(h) || !saved) return 0;
    bool ok;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        ok = ZAVOSTATE_AssignEx(saved, &h->state, false);
    }
    return ZAVOSTATE_Destroy(saved) && ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateUndoEx(_ZAVOAUDIO* h, const char* label, bool tryLockOnly) {
    if (!Alive(h)) return 0;
    if (tryLockOnly ? !ReadWriteLock_TryWriteLock(h->lock) : !ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label ? label : "Undefined", h->state);
    bool ok = false;
    if (s) {
        if (ZAVOUNDO_AddNoAction(s))
            ok = ZAVOUNDO_PushUndoScript(h, s); // a script that cannot be pushed is destroyed there
        else
            ZAVOUNDO_DestroyUndoScript(h, s);
    }
    if (tryLockOnly) {
        ReadWriteLock_WriteUnlock(h->lock);
    } else {
        ZAVOAUDIO_ReleaseEditAccess(h);
        if (ok) ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return ok ? 1 : 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateUndo(_ZAVOAUDIO* h, const char* label) {
    return ZAVOAUDIO_CreateUndoEx(h, label, false);
}

ZAVO_API ReturnStatus ZAVOAUDIO_CreateSignalUndo(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || !ReadWriteLock_WriteLock(h->lock)) return 0;
    if (!h->signal) {
        ReadWriteLock_WriteUnlock(h->lock);
        return 0;
    }
    _AUDIOSIGNAL* dup = Duplicate(h->signal, 0);
    if (!dup) {
        ReadWriteLock_WriteUnlock(h->lock);
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateSignalUndo: the signal cannot be duplicated");
        return 0;
    }
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label ? label : "Undefined", h->state);
    if (!s) {
        AUDIOSIGNAL_Destroy(dup);
        ReadWriteLock_WriteUnlock(h->lock);
        return 0;
    }
    _AUDIOSIGNAL* old = ZAVOAUDIO_SetAudioSignal(h, dup);
    _AUDIOSIGNAL* keep = AUDIOSIGNAL_GetReference(old); // to put back when the step cannot be kept
    bool ok = false;
    if (ZAVOUNDO_ReplaceSignal(s, old))
        ok = ZAVOUNDO_PushUndoScript(h, s); // a script that cannot be pushed is destroyed there
    else
        ZAVOUNDO_DestroyUndoScript(h, s);
    if (!ok) {
        _AUDIOSIGNAL* replaced = ZAVOAUDIO_SetAudioSignal(h, keep);
        if (replaced) AUDIOSIGNAL_Destroy(replaced);
        ReadWriteLock_WriteUnlock(h->lock);
        ZKDEBUG_Log(1, "ZAVOAUDIO_CreateSignalUndo: the undo step cannot be recorded");
        return 0;
    }
    AUDIOSIGNAL_Destroy(keep);
    ReadWriteLock_WriteUnlock(h->lock);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PushSamplesUndoEx(_ZAVOAUDIO* h, int count, const ZAVOSAMPLEENTRY* entries,
                                                 const _ZKtime* before) {
    if (!Alive(h) || !entries || count <= 0) return 0;
    _ZAVOUNDOSCRIPT* s;
    if (before && h->signal && h->state) {
        // The step describes the document as it was before the stroke.
        _ZKtime keptTime{};
        AUDIOSIGNAL_GetTime(&keptTime, h->signal, 0);
        const int64_t keptStamp = h->state->changeStamp;
        const uint32_t keptFlags = h->state->flags;
        AUDIOSIGNAL_SetTime(h->signal, 0, before);
        h->state->changeStamp = ZKUTILS_ZKtimeToTimestamp(before);
        if (h->state->changeStamp == h->savedStamp) h->state->flags &= ~ZAVOSTATE_MODIFIED;
        s = ZAVOUNDO_CreateUndoScript(h, "Move Sample", h->state);
        AUDIOSIGNAL_SetTime(h->signal, 0, &keptTime);
        h->state->changeStamp = keptStamp;
        h->state->flags = keptFlags;
    } else {
        s = ZAVOUNDO_CreateUndoScript(h, "Move Sample", h->state);
    }
    if (!s) return 0;
    if (!ZAVOUNDO_AddRevertSamples(s, count, entries)) {
        ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    return ZAVOUNDO_PushUndoScript(h, s);
}

ZAVO_API ReturnStatus ZAVOAUDIO_PushSamplesUndo(_ZAVOAUDIO* h, int count, const ZAVOSAMPLEENTRY* entries) {
    return ZAVOAUDIO_PushSamplesUndoEx(h, count, entries, nullptr);
}

ZAVO_API ReturnStatus ZAVOAUDIO_PushSampleUndo(_ZAVOAUDIO* h, int channel, int64_t position, float value) {
    ZAVOSAMPLEENTRY e{channel, position, value};
    return ZAVOAUDIO_PushSamplesUndoEx(h, 1, &e, nullptr);
}

} // extern "C"
