// Layout of the audio signal and the notice protocol of long signal operations, for the code of
// this library that opens, saves, edits and annotates signals. Not a public header.
#ifndef ZAVOSIGNAL_CORE_SIGNAL_INTERNAL_H
#define ZAVOSIGNAL_CORE_SIGNAL_INTERNAL_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "zavokit/zk_mem.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_rwlock.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_convert.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_signal.h"

// Defined by the pipe code.
typedef struct _AUDIOPIPE _AUDIOPIPE;
// The signal's top-level regions; defined by the region tree code, null until the first insert.
typedef struct _AUDIOREGIONLIST _AUDIOREGIONLIST;

// Fields are guarded by rwLock unless noted. The record is allocated from its own memory
// descriptor and built in place.
struct _AUDIOSIGNAL {
    _ZKMEMDESCR* memory; // "AUDIOSIGNAL Memory"; label and track labels live in it
    char* label;
    _audio_format format;
    double bpm; // -1.0 unknown
    int64_t timeReference;
    int32_t refCount; // guarded by mutex
    uint64_t disabledChannels;
    uint64_t channelIds[AUDIOSIGNAL_MAX_CHANNELS];
    _AUDIOBLOCKSLIST* channelBlocks[AUDIOSIGNAL_MAX_CHANNELS];
    int64_t numFrames;
    int64_t sizeOnDisk; // -1 unknown
    _ZKtime times[3];   // change, saved change, file
    uint8_t readOnly;
    std::mutex mutex; // refCount and the stored hash
    _ZKRWLOCK* rwLock;
    std::atomic<uint8_t> writeRequested;
    uint8_t hashValid;
    uint8_t hash[ZKSHA1_DIGEST_SIZE];
    _AUDIOPIPE* pipe; // edits refuse while one is active
    _AUDIOREGIONLIST* regions;
    int32_t numTracks;
    int32_t masterTrack; // unique-id index, -1 none
    _AUDIOREGIONTRACK tracks[AUDIOREGION_MAX_TRACKS];
    _AUDIOMETADATA* metadata;
    void* beats; // malloc'ed; its fourth 64-bit word holds the change stamp it was made for
    uint32_t currentTimeline;
    double timelineOffsets[4];
    _ZKDISPATCHER* dispatcher; // never created: notices go to the default handlers
    void* parent;
    AUDIOSIGNAL_PARENTCALLBACK parentCallback;
};

namespace zavo::signal {

// Shared by creation paths (new, open, copy): an empty signal with one reference, the default
// region track and no format checks. Null on failure.
_AUDIOSIGNAL* allocSignal();

// Stamp of the change time record.
inline int64_t changeStamp(const _AUDIOSIGNAL* s) {
    return ZKUTILS_ZKtimeToTimestamp(&s->times[0]);
}

// numFrames from the longest channel list (callers hold write access).
inline void updateNumFrames(_AUDIOSIGNAL* s) {
    int64_t n = 0;
    for (int c = 0; c < s->format.numChannels && c < AUDIOSIGNAL_MAX_CHANNELS; ++c)
        if (s->channelBlocks[c]) n = std::max(n, s->channelBlocks[c]->numSamples);
    s->numFrames = n;
}

// One run of a long operation: a fresh sender id, the operation's question and START, PROGRESS at
// most once per step of AUDIO_EvalIdealNotifyStep(total), and END or INTERRUPT. Every send goes to
// the default handlers; a send is accepted only when every handler answered 1.
class NoticeRun {
  public:
    NoticeRun(_AUDIOSIGNAL* signal, int64_t total)
        : signal_(signal), id_(ZKNOTIFY_GetUniqID()), total_(total), step_(AUDIO_EvalIdealNotifyStep(total)) {
    }

    uint64_t id() const { return id_; }

    bool send(int kind, void* payload1 = nullptr, void* payload2 = nullptr) {
        return ZKNOTIFY_DispatcherSendEvent(signal_ ? signal_->dispatcher : nullptr, id_, kind, payload1,
                                            payload2) == 1;
    }

    // The question (skipped when kind is 0), then START with the parent. False at the first
    // refusal; the caller then ends as its operation requires (interrupt(), end() or nothing).
    bool begin(int questionKind, void* payload1 = nullptr, void* payload2 = nullptr) {
        if (questionKind && !send(questionKind, payload1, payload2)) return false;
        return send(AUDIOSIGNAL_NOTIFY_START, signal_ ? signal_->parent : nullptr);
    }

    // Reports done units when more than one step passed since the last report. A refusal sends
    // INTERRUPT and answers false: the caller must stop before changing the signal.
    bool progress(int64_t done) {
        if (done - last_ <= step_) return true;
        last_ = done;
        int64_t total = total_;
        if (send(AUDIOSIGNAL_NOTIFY_PROGRESS, &done, &total)) return true;
        interrupt();
        return false;
    }

    void end(void* payload1 = nullptr, void* payload2 = nullptr) {
        send(AUDIOSIGNAL_NOTIFY_END, payload1, payload2);
    }
    void interrupt() { send(AUDIOSIGNAL_NOTIFY_INTERRUPT); }

  private:
    _AUDIOSIGNAL* signal_;
    uint64_t id_;
    int64_t total_;
    int64_t step_;
    int64_t last_ = 0;
};

// Holds read or write access for a scope; does nothing when lock is false.
class ReadAccess {
  public:
    ReadAccess(_AUDIOSIGNAL* s, bool lock) : s_(lock ? s : nullptr) {
        if (s_) AUDIOSIGNAL_GetReadAccess(s_);
    }
    ~ReadAccess() {
        if (s_) AUDIOSIGNAL_ReleaseReadAccess(s_);
    }
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;

  private:
    _AUDIOSIGNAL* s_;
};

class WriteAccess {
  public:
    explicit WriteAccess(_AUDIOSIGNAL* s) : s_(s) {
        if (s_) AUDIOSIGNAL_GetWriteAccess(s_);
    }
    ~WriteAccess() {
        if (s_) AUDIOSIGNAL_ReleaseWriteAccess(s_);
    }
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

  private:
    _AUDIOSIGNAL* s_;
};

} // namespace zavo::signal

#endif
