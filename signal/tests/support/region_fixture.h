// Signals of a given length, region trees and checks of tree and list consistency for the region
// tree, query, edit and timeline tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/object/signal_internal.h"
#include "regions/region_list.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_regiontree.h"

namespace regiontest {

struct SignalDeleter {
    void operator()(_AUDIOSIGNAL* s) const { AUDIOSIGNAL_Destroy(s); }
};
using SignalPtr = std::unique_ptr<_AUDIOSIGNAL, SignalDeleter>;

// A mono signal of the given length with no sample data: regions only need its format and length.
inline SignalPtr makeSignal(double seconds, int rate = 1000) {
    _audio_format f;
    AUDIO_FormatEx(&f, rate, 1, 16);
    SignalPtr s(AUDIOSIGNAL_NewEx(f));
    s->numFrames = static_cast<int64_t>(std::llround(seconds * rate));
    return s;
}

struct RegionDeleter {
    void operator()(_AUDIOREGION* r) const { AUDIOREGION_Dispose(&r); }
};
using RegionPtr = std::unique_ptr<_AUDIOREGION, RegionDeleter>;

// A free region over [begin, end] on track.
inline _AUDIOREGION* region(double begin, double end, int track = 0, const char* label = "r") {
    _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_REGION, end - begin);
    AUDIOREGION_SetBegin(r, begin);
    if (track) AUDIOREGION_SetTrackIndex(r, track);
    return r;
}

// Adds a child over [begin, end] (data times) under parent.
inline _AUDIOREGION* child(_AUDIOREGION* parent, double begin, double end, int track = 1,
                           const char* label = "c") {
    _AUDIOREGION* c = region(begin, end, track, label);
    AUDIOREGION_SetHasParent(c, true);
    EXPECT_EQ(AUDIOREGION_SetParent(c, parent), 1);
    return c;
}

inline std::pair<double, double> span(_AUDIOREGION* r) {
    return {AUDIOREGION_Begin(r), AUDIOREGION_End(r)};
}

#define EXPECT_SPAN(r, b, e)                                                                                 \
    do {                                                                                                     \
        EXPECT_NEAR(AUDIOREGION_Begin(r), (b), 1e-9) << "begin";                                             \
        EXPECT_NEAR(AUDIOREGION_End(r), (e), 1e-9) << "end";                                                 \
    } while (0)

// Shares of every non-deleted child list add up to 1 and tile the parent; links are mutual.
inline ::testing::AssertionResult treeConsistent(_AUDIOREGION* r) {
    double running = 0;
    int visible = 0;
    _AUDIOREGION* previous = nullptr;
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (c->parent != r) return ::testing::AssertionFailure() << "child with a foreign parent";
        if (c->brother != previous) return ::testing::AssertionFailure() << "broken sibling links";
        previous = c;
        if (zavo::regions::flagsOf(c->core) & AUDIOREGION_FLAG_DELETED) continue;
        ++visible;
        if (std::fabs(c->beginShare - running) > 1e-9)
            return ::testing::AssertionFailure() << "gap or overlap at share " << running;
        if (!(c->lengthShare >= 0)) return ::testing::AssertionFailure() << "negative or NaN share";
        running += c->lengthShare;
        if (auto inner = treeConsistent(c); !inner) return inner;
    }
    if (visible && std::fabs(running - 1.0) > 1e-9)
        return ::testing::AssertionFailure() << "shares add up to " << running;
    return ::testing::AssertionSuccess();
}

// The signal's top-level regions in list order.
inline std::vector<_AUDIOREGION*> listed(_AUDIOSIGNAL* s) {
    std::vector<_AUDIOREGION*> out;
    if (!s->regions) return out;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(s->regions->list);
    while (void* d = ZKLIST_IteratorNextData(it))
        out.push_back(static_cast<_AUDIOREGION*>(d));
    ZKLIST_IteratorEnd(it);
    return out;
}

inline ::testing::AssertionResult listInTimeOrder(_AUDIOSIGNAL* s) {
    const auto all = listed(s);
    for (size_t i = 1; i < all.size(); ++i)
        if (AUDIOREGION_Begin(all[i]) < AUDIOREGION_Begin(all[i - 1]))
            return ::testing::AssertionFailure() << "entry " << i << " begins before entry " << i - 1;
    for (_AUDIOREGION* r : all)
        if (auto tree = treeConsistent(r); !tree) return tree;
    return ::testing::AssertionSuccess();
}

// Counts region-changed notices and notes whether any came while the signal was write-locked.
class RegionNotices {
  public:
    explicit RegionNotices(_AUDIOSIGNAL* watched = nullptr) : watched_(watched) {
        ZKNOTIFY_AddDefaultHandler(&RegionNotices::handle, this, 0);
    }
    ~RegionNotices() { ZKNOTIFY_DelDefaultHandler(&RegionNotices::handle, this); }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool sentUnderLock() {
        std::lock_guard lock(mutex_);
        return underLock_;
    }

  private:
    static int handle(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<RegionNotices*>(context);
        if (e->kind != AUDIOSIGNAL_NOTIFY_REGIONS_CHANGED) return 1;
        std::lock_guard lock(self->mutex_);
        ++self->count_;
        if (self->watched_ && ReadWriteLock_HasWriteLock(self->watched_->rwLock)) self->underLock_ = true;
        return 1;
    }
    _AUDIOSIGNAL* watched_;
    std::mutex mutex_;
    int count_ = 0;
    bool underLock_ = false;
};

} // namespace regiontest
