// Signals with given samples for the signal tests, and a recorder of signal notices.
#pragma once

#include "core/object/signal_internal.h"

#include "zavokit/zk_notify.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace sigtest {

struct SignalDeleter {
    void operator()(_AUDIOSIGNAL* s) const { AUDIOSIGNAL_Destroy(s); }
};
using SignalPtr = std::unique_ptr<_AUDIOSIGNAL, SignalDeleter>;

inline _AUDIOBLOCKSLIST* makeList(const std::vector<float>& samples) {
    _AUDIOBLOCKSLIST* list =
        AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(static_cast<int64_t>(samples.size())));
    if (!samples.empty()) {
        EXPECT_EQ(AUDIOBLOCKSLIST_AppendSamplesEx(list, samples.data(), int64_t(samples.size()), 0),
                  int64_t(samples.size()));
    }
    return list;
}

// A signal whose channel c holds channels[c]; installed the way an opened signal holds them.
inline SignalPtr makeSignal(int rate, const std::vector<std::vector<float>>& channels) {
    _audio_format f;
    AUDIO_FormatEx(&f, rate, int(channels.size()), 16);
    SignalPtr s(AUDIOSIGNAL_NewEx(f));
    for (size_t c = 0; c < channels.size(); ++c)
        s->channelBlocks[c] = makeList(channels[c]);
    zavo::signal::updateNumFrames(s.get());
    AUDIOSIGNAL_NotifyChange(s.get(), false);
    return s;
}

inline std::vector<float> ramp(int64_t n, float first = 0.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        v[size_t(i)] = first + float(i);
    return v;
}

// Records the signal-library notices (kinds 48 and up) reaching the default handlers, and refuses
// the n-th notice of one kind when asked.
class NoticeLog {
  public:
    NoticeLog() { ZKNOTIFY_AddDefaultHandler(&NoticeLog::handle, this, 0); }
    ~NoticeLog() { ZKNOTIFY_DelDefaultHandler(&NoticeLog::handle, this); }
    void refuse(int kind, int occurrence) {
        refuseKind_ = kind;
        refuseAt_ = occurrence;
    }
    std::vector<int> kinds() {
        std::lock_guard lock(mutex_);
        return kinds_;
    }
    std::vector<void*> firstPayloads() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }
    std::vector<std::pair<int32_t, int32_t>> intPayloads() {
        std::lock_guard lock(mutex_);
        return ints_;
    }

  private:
    static int handle(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<NoticeLog*>(context);
        if (e->kind < AUDIONOTIFY_FIRST_KIND) return 1;
        std::lock_guard lock(self->mutex_);
        self->kinds_.push_back(e->kind);
        self->payloads_.push_back(e->payload1);
        if (e->kind >= AUDIOSIGNAL_MIN_SAMPLE_RATE_EXCEEDED &&
            e->kind <= AUDIOSIGNAL_MAX_NUM_CHANNELS_EXCEEDED)
            self->ints_.emplace_back(*static_cast<int32_t*>(e->payload1),
                                     *static_cast<int32_t*>(e->payload2));
        if (e->kind == self->refuseKind_ && ++self->seen_ == self->refuseAt_) return 0;
        return 1;
    }
    std::mutex mutex_;
    std::vector<int> kinds_;
    std::vector<void*> payloads_;
    std::vector<std::pair<int32_t, int32_t>> ints_;
    int refuseKind_ = -1, refuseAt_ = 0, seen_ = 0;
};

} // namespace sigtest
