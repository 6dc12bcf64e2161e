// The signal's ordered region list: creation, order, walking, re-sorting, the region-changed
// notice and the query index.
#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "regions/region_list.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_regiontree.h"
#include "zavosignal/audio_signal.h"

namespace zavo::regions {

namespace {

using zavo::signal::regions_access::regionsOf;
using zavo::signal::regions_access::signalFormat;
using zavo::signal::regions_access::signalMemory;

// Guards the creation of query indexes by concurrent readers.
std::mutex& indexCreation() {
    static auto* m = new std::mutex;
    return *m;
}

} // namespace

int regionEquality(void* a, void* b) {
    return AUDIOREGION_Compare(static_cast<_AUDIOREGION*>(a), static_cast<_AUDIOREGION*>(b)) ? 0 : 1;
}

int regionOrder(void* pa, void* pb) {
    auto* a = static_cast<_AUDIOREGION*>(pa);
    auto* b = static_cast<_AUDIOREGION*>(pb);
    if (!a || !b || AUDIOREGION_Compare(a, b)) return 0;
    const double ba = AUDIOREGION_Begin(a), bb = AUDIOREGION_Begin(b);
    if (ba == bb && AUDIOREGION_Length(a) == AUDIOREGION_Length(b)) {
        const int ta = AUDIOREGION_GetTrackIndex(a), tb = AUDIOREGION_GetTrackIndex(b);
        return ta > tb ? 1 : ta < tb ? -1 : 0;
    }
    return ba > bb ? 1 : -1;
}

_ZKLIST* ensureRegionList(_AUDIOSIGNAL* s) {
    if (!s) return nullptr;
    if (_AUDIOREGIONLIST* holder = regionsOf(s)) return holder->list;
    void* mem = ZKMEM_NewEx(signalMemory(s), sizeof(_AUDIOREGIONLIST), 0);
    if (!mem) return nullptr;
    _ZKLIST* list = ZKLIST_CreateEx(signalMemory(s), regionEquality, regionOrder);
    if (!list) {
        ZKMEM_Delete(signalMemory(s), mem);
        return nullptr;
    }
    auto* holder = new (mem) _AUDIOREGIONLIST;
    holder->list = list;
    holder->index.store(nullptr);
    zavo::signal::regions_access::setRegions(s, holder);
    return list;
}

QueryIndex* queryIndex(_AUDIOSIGNAL* s) {
    _AUDIOREGIONLIST* holder = s ? regionsOf(s) : nullptr;
    if (!holder) return nullptr;
    QueryIndex* index = holder->index.load(std::memory_order_acquire);
    if (index) return index;
    std::lock_guard lock(indexCreation());
    index = holder->index.load(std::memory_order_acquire);
    if (!index) {
        index = new (std::nothrow) QueryIndex;
        holder->index.store(index, std::memory_order_release);
    }
    return index;
}

void notifyRegionsChanged(_AUDIOSIGNAL* s) {
    ZKNOTIFY_SendEvent(s, 0, kRegionsChanged, AUDIOSIGNAL_GetParent(s), nullptr);
}

bool topRegions(_ZKLIST* list, std::vector<_AUDIOREGION*>& out) {
    out.clear();
    if (!list) return false;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
    if (!it) return false;
    out.reserve(static_cast<size_t>(ZKLIST_Count(list)));
    while (void* d = ZKLIST_IteratorNextData(it))
        out.push_back(static_cast<_AUDIOREGION*>(d));
    ZKLIST_IteratorEnd(it);
    return true;
}

bool resortRegion(_AUDIOSIGNAL* s, _AUDIOREGION* region) {
    _ZKLIST* list = regionList(s);
    _AUDIOREGION* top = AUDIOREGION_TopParent(region);
    if (!list || !top) return false;
    if (!ZKLIST_Find(list, top)) return false;
    if (ZKLIST_Remove(list, top) != top) return false;
    markPlaced(top);
    return ZKLIST_InsertSorted(list, top) == 1;
}

bool sortList(_ZKLIST* list, size_t from) {
    std::vector<_AUDIOREGION*> all;
    if (!topRegions(list, all)) return false;
    if (from >= all.size()) return true;
    struct Key {
        double begin, length;
        int track;
        _AUDIOREGION* region;
    };
    std::vector<Key> keys;
    keys.reserve(all.size() - from);
    bool sorted = true;
    for (size_t i = from; i < all.size(); ++i) {
        _AUDIOREGION* r = all[i];
        keys.push_back({AUDIOREGION_Begin(r), AUDIOREGION_Length(r), AUDIOREGION_GetTrackIndex(r), r});
        if (keys.size() > 1 && keys.back().begin < keys[keys.size() - 2].begin) sorted = false;
    }
    if (sorted) return true;
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        if (a.length != b.length) return a.length < b.length;
        return a.track < b.track;
    });
    ZKLIST_Clear(list);
    bool ok = true;
    for (size_t i = 0; i < from; ++i)
        if (!ZKLIST_Append(list, all[i])) ok = false;
    for (const Key& k : keys)
        if (!ZKLIST_Append(list, k.region)) ok = false;
    return ok;
}

void QueryIndex::Sequence::add(_AUDIOREGION* r, double key) {
    regions.push_back(r);
    runningMax.push_back(runningMax.empty() ? key : std::max(runningMax.back(), key));
}

size_t QueryIndex::Sequence::firstReaching(double t) const {
    return static_cast<size_t>(std::lower_bound(runningMax.begin(), runningMax.end(), t) -
                               runningMax.begin());
}

void QueryIndex::rebuildBound(_ZKLIST* list, uint64_t changes, uint64_t times) {
    std::vector<_AUDIOREGION*> all;
    boundValid_ = topRegions(list, all);
    boundSorted_ = true;
    boundLength_ = 0.0;
    longRegions_.clear();
    std::vector<double> lengths;
    lengths.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const double l = AUDIOREGION_Length(all[i]);
        // A length that is not a number bounds nothing.
        if (std::isnan(l)) boundSorted_ = false;
        lengths.push_back(l);
        if (i > 0 && regionOrder(all[i - 1], all[i]) > 0) boundSorted_ = false;
    }
    if (boundSorted_) {
        // The few longest regions are kept aside so that one region over the whole signal does not
        // widen every search to the start of the list.
        if (lengths.size() > kLongRegions) {
            std::vector<double> sorted = lengths;
            std::nth_element(sorted.begin(), sorted.begin() + kLongRegions, sorted.end(), std::greater<>());
            boundLength_ = std::max(sorted[kLongRegions], 0.0);
        }
        for (size_t i = 0; i < all.size(); ++i)
            if (lengths[i] > boundLength_) longRegions_.push_back(all[i]);
    }
    boundListChanges_ = changes;
    boundTimes_ = times;
}

bool QueryIndex::containerCandidates(_ZKLIST* list, double end, double& from,
                                     std::vector<_AUDIOREGION*>& early) {
    std::lock_guard lock(boundMutex_);
    const uint64_t times = placedTimesEpoch();
    const uint64_t changes = ZKLIST_ChangeCount(list);
    if (!boundValid_ || changes != boundListChanges_ || times != boundTimes_)
        rebuildBound(list, changes, times);
    if (!boundValid_ || !boundSorted_) return false;
    // A little below the exact difference so that rounding of begin + length keeps every candidate.
    from = end - boundLength_ - (std::fabs(end) + boundLength_) * 1e-12 - 1e-12;
    early.clear();
    for (_AUDIOREGION* r : longRegions_) {
        if (!(AUDIOREGION_Begin(r) < from)) break;
        early.push_back(r);
    }
    return true;
}

void QueryIndex::noteOrderedInsert(_ZKLIST* list, uint64_t changesBefore, _AUDIOREGION* region) {
    std::lock_guard lock(boundMutex_);
    if (!boundValid_ || !boundSorted_ || boundListChanges_ != changesBefore ||
        boundTimes_ != placedTimesEpoch())
        return;
    const double length = AUDIOREGION_Length(region);
    if (std::isnan(length)) {
        boundValid_ = false;
        return;
    }
    if (length > boundLength_) {
        // Kept in list order; a tie in begin or too many long regions rebuild from the list.
        const double begin = AUDIOREGION_Begin(region);
        auto at = std::lower_bound(longRegions_.begin(), longRegions_.end(), begin,
                                   [](_AUDIOREGION* r, double t) { return AUDIOREGION_Begin(r) < t; });
        if (longRegions_.size() >= 2 * kLongRegions ||
            (at != longRegions_.end() && AUDIOREGION_Begin(*at) == begin)) {
            boundValid_ = false;
            return;
        }
        longRegions_.insert(at, region);
    }
    boundListChanges_ = ZKLIST_ChangeCount(list);
}

void QueryIndex::refresh(_AUDIOSIGNAL* signal, _ZKLIST* list) {
    const uint64_t epoch = changeEpoch();
    const uint64_t changes = ZKLIST_ChangeCount(list);
    const int32_t rate = signalFormat(signal).sampleRate;
    if (valid_ && epoch == epoch_ && changes == listChanges_ && rate == rate_) return;

    edges.clear();
    selectedBeginFrames.clear();
    selectedEndFrames.clear();
    for (auto& s : plainByEnd)
        s = Sequence{};
    markersByBegin = Sequence{};

    std::vector<_AUDIOREGION*> all;
    valid_ = topRegions(list, all);
    for (_AUDIOREGION* r : all) {
        if (AUDIOREGION_IsDeleted(r)) continue;
        const double begin = AUDIOREGION_Begin(r), end = AUDIOREGION_End(r);
        edges.push_back(begin);
        edges.push_back(end);
        if (AUDIOREGION_IsSelected(r)) {
            selectedBeginFrames.push_back(AUDIOREGION_BeginSample(r, &signalFormat(signal)));
            selectedEndFrames.push_back(AUDIOREGION_EndSample(r, &signalFormat(signal)));
        }
        if (AUDIOREGION_IsRegion(r)) {
            plainByEnd[0].add(r, end);
            const int t = AUDIOREGION_GetTrackIndex(r);
            if (t >= 0 && t < AUDIOREGION_MAX_TRACKS) plainByEnd[t + 1].add(r, end);
        }
        if (AUDIOREGION_IsMarker(r)) markersByBegin.add(r, begin);
    }
    std::sort(edges.begin(), edges.end());
    std::sort(selectedBeginFrames.begin(), selectedBeginFrames.end());
    std::sort(selectedEndFrames.begin(), selectedEndFrames.end());
    // Anything that changed while building shows in a newer epoch and rebuilds next time.
    epoch_ = epoch;
    listChanges_ = changes;
    rate_ = rate;
}

} // namespace zavo::regions
