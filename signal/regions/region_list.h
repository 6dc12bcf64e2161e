// The ordered list of a signal's top-level regions and what the region queries, edits and
// timeline edits share about it. Not a public header.
#ifndef ZAVOSIGNAL_REGIONS_REGION_LIST_H
#define ZAVOSIGNAL_REGIONS_REGION_LIST_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/object/signal_regions_access.h"
#include "regions/region_internal.h"
#include "zavokit/zk_list.h"

namespace zavo::regions {

// Derived data that answers the position queries in O(log n). Rebuilt when a region anywhere
// changed (changeEpoch), the list changed or the signal's rate changed.
class QueryIndex {
  public:
    // Regions of one filter in list order with the running maximum of a key, so that "the first
    // region in list order whose key reaches t" is a binary search.
    struct Sequence {
        std::vector<_AUDIOREGION*> regions;
        std::vector<double> runningMax;
        void add(_AUDIOREGION* r, double key);
        // Position of the first region whose key is >= t; size() when none.
        size_t firstReaching(double t) const;
    };

    // Runs f on the index, up to date for signal and list, under the index's own lock.
    template <typename F> auto with(_AUDIOSIGNAL* signal, _ZKLIST* list, F&& f) {
        std::lock_guard lock(mutex_);
        refresh(signal, list);
        return f(*this);
    }

    std::vector<double> edges;                       // begins and ends of non-deleted regions, sorted
    std::vector<int64_t> selectedBeginFrames;        // sorted
    std::vector<int64_t> selectedEndFrames;          // sorted
    Sequence plainByEnd[AUDIOREGION_MAX_TRACKS + 1]; // [0] any track, [t + 1] track t
    Sequence markersByBegin;

    // Where a search for the top-level regions that may hold a span ending at `end` starts: a
    // region beginning before `from` is longer than every region from there on, and those are
    // few: `early` gets them, in list order. False when the list is not in time order (the caller
    // walks it all then). Kept apart from the index above: it survives changes of regions outside
    // the list, so a reader inserting many regions does not rebuild it on every insert.
    bool containerCandidates(_ZKLIST* list, double end, double& from, std::vector<_AUDIOREGION*>& early);
    // region went into list by an ordered insert; changesBefore is the list's change count just
    // before. Keeps the bound without a rebuild when it was current.
    void noteOrderedInsert(_ZKLIST* list, uint64_t changesBefore, _AUDIOREGION* region);

  private:
    void refresh(_AUDIOSIGNAL* signal, _ZKLIST* list);

    void rebuildBound(_ZKLIST* list, uint64_t changes, uint64_t times);

    static constexpr size_t kLongRegions = 32;
    std::mutex boundMutex_;
    std::vector<_AUDIOREGION*> longRegions_; // longer than boundLength_, in list order
    bool boundValid_ = false;
    bool boundSorted_ = false;
    double boundLength_ = 0.0;
    uint64_t boundListChanges_ = 0;
    uint64_t boundTimes_ = 0;

    std::mutex mutex_;
    bool valid_ = false;
    uint64_t epoch_ = 0;
    uint64_t listChanges_ = 0;
    int32_t rate_ = 0;
};

} // namespace zavo::regions

// Lives in the signal's memory descriptor; the query index on the heap is freed by
// AUDIOSIGNAL_DisposeRegions, which the signal calls before it frees its memory.
struct _AUDIOREGIONLIST {
    _ZKLIST* list;
    std::atomic<zavo::regions::QueryIndex*> index;
};

namespace zavo::regions {

// The region-changed notice kind.
constexpr int kRegionsChanged = 87;

// The signal's list, or null before the first insert.
inline _ZKLIST* regionList(_AUDIOSIGNAL* s) {
    _AUDIOREGIONLIST* holder = s ? zavo::signal::regions_access::regionsOf(s) : nullptr;
    return holder ? holder->list : nullptr;
}
// The list, created on first use; null when out of memory. Caller holds write access.
_ZKLIST* ensureRegionList(_AUDIOSIGNAL* s);
// The up-to-date query index of a signal that has a list.
QueryIndex* queryIndex(_AUDIOSIGNAL* s);

// Marks region as standing in a signal's list; call before every insert into a signal's list.
inline void markPlaced(_AUDIOREGION* region) {
    region->placed = true;
}

// Order and equality of the list.
int regionOrder(void* a, void* b);
int regionEquality(void* a, void* b);

// Sends the region-changed notice; callers have released the signal's access.
void notifyRegionsChanged(_AUDIOSIGNAL* s);

inline double seconds(_AUDIOSIGNAL* s, int64_t frame) {
    return AUDIO_Sample2Time(&zavo::signal::regions_access::signalFormat(s), frame);
}

// The top-level regions in list order; false when the list cannot be walked.
bool topRegions(_ZKLIST* list, std::vector<_AUDIOREGION*>& out);

// Takes region's top-level ancestor out of the list and puts it back in order.
bool resortRegion(_AUDIOSIGNAL* s, _AUDIOREGION* region);
// Puts the list back in time order when it is not (begin, then length, then track). The first
// `from` entries are known to be in order and to begin before all later ones.
bool sortList(_ZKLIST* list, size_t from = 0);

// Whether track exists in the signal (removed records count as existing slots).
inline bool trackExists(_AUDIOSIGNAL* s, int track) {
    return AUDIOSIGNAL_GetRegionTrack(s, track) != nullptr;
}

} // namespace zavo::regions

#endif
