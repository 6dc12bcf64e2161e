// Layout of region handles and their shared data, for the region code of this library
// (trees, tracks, queries, edits and region I/O). Not a public header.
#ifndef ZAVOSIGNAL_REGIONS_REGION_INTERNAL_H
#define ZAVOSIGNAL_REGIONS_REGION_INTERNAL_H

#include <atomic>
#include <cstdint>

#include "zavosignal/audio_region.h"

struct _AUDIOREGIONCORE {
    // Handles beyond the first that use this record; 0 means one handle. Atomic because copies
    // of one region are made and released on several threads.
    std::atomic<int32_t> shareCount;
    int32_t trackIndex;
    uint32_t kind;
    char* label; // malloc'ed, may be null
    double begin;
    double length;
    char* comment; // malloc'ed, may be null
    int32_t loopCount;
    int32_t channel;
    // Atomic so that clearing view bits on a shared record never races with readers.
    std::atomic<uint32_t> flags;
    char uuid[37];
};

struct _AUDIOREGION {
    int64_t referenceCount; // extra owners; guarded by the region mutex
    double beginShare;      // child: begin inside the parent as a fraction of its length
    double lengthShare;     // child: length as a fraction of the parent's length
    int32_t userDataSize;
    int32_t userDataCapacity;
    _AUDIOREGIONCORE* core;
    _AUDIOREGION* parent;
    _AUDIOREGION* firstChild;
    _AUDIOREGION* brother; // previous sibling
    _AUDIOREGION* sister;  // next sibling
    void* userData;        // malloc'ed, owned by the handle
    // Set once the handle has stood in a signal's top-level list: only then do its time changes
    // matter to the list's cached bounds.
    bool placed;
};

namespace zavo::regions {

inline uint32_t flagsOf(const _AUDIOREGIONCORE* core) {
    return core->flags.load(std::memory_order_relaxed);
}

// Recomputes the shares of the non-deleted children of region from their data lengths, in list
// order. When those lengths add up to nothing, the children share the parent equally.
void adjustChildShares(_AUDIOREGION* region);

// Advanced on every change of a region's times, flags, kind or track anywhere in the process, so
// that data derived from regions (the query index of a signal) knows when to rebuild.
void touch();
uint64_t changeEpoch();
// Advanced when a region that has stood in a signal's list changes its begin or length, or its data
// is replaced: the per-list bound on region lengths is rebuilt then.
void touchPlacedTimes();
uint64_t placedTimesEpoch();

} // namespace zavo::regions

#endif
