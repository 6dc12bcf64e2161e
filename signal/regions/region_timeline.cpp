// Region timeline edits: regions follow the shifts, clears, cuts, copies, pastes, splits,
// silences, reversals and rate changes of a signal's audio.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "regions/region_list.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_regiontree.h"
#include "zavosignal/audio_signal.h"

namespace {

using zavo::regions::notifyRegionsChanged;
using zavo::regions::regionList;
using zavo::regions::seconds;
using zavo::signal::regions_access::ReadAccess;
using zavo::signal::regions_access::WriteAccess;

// The largest frame index: "to the end of any signal".
constexpr int64_t kLastFrame = INT64_MAX;

// Top-level regions overlapping [first, last] (frames, boundaries included), in list order; one
// walk of the list. *unmoved (when given) receives the number of entries before the first one
// beginning at or after first: a clear or cut from first leaves those in order before the rest.
std::vector<_AUDIOREGION*> overlapping(_AUDIOSIGNAL* s, int64_t first, int64_t last,
                                       size_t* unmoved = nullptr) {
    std::vector<_AUDIOREGION*> all, out;
    if (unmoved) *unmoved = 0;
    if (!zavo::regions::topRegions(regionList(s), all)) return out;
    const double b = seconds(s, first), e = seconds(s, last);
    bool reached = false;
    for (size_t i = 0; i < all.size(); ++i) {
        _AUDIOREGION* r = all[i];
        if (unmoved && !reached && AUDIOREGION_Begin(r) >= b) {
            reached = true;
            *unmoved = i;
        }
        if (AUDIOREGION_IsBetween_Selector(r, static_cast<uint64_t>(first), b, e)) out.push_back(r);
    }
    if (unmoved && !reached) *unmoved = all.size();
    return out;
}

// Deleted regions keep their times and locked ones do not move: the list may need sorting.
void keepInOrder(_AUDIOSIGNAL* s, size_t unmoved = 0) {
    zavo::regions::sortList(regionList(s), unmoved);
}

void moveLeft(_AUDIOREGION* r, double by) {
    AUDIOREGION_SetBegin(r, AUDIOREGION_Begin(r) - by);
}

// Whether the part of r inside [b, e) is worth a copy: some length, or a point inside.
bool hasPartInside(_AUDIOREGION* r, double b, double e) {
    const double begin = AUDIOREGION_Begin(r), end = AUDIOREGION_End(r);
    if (end == begin) return begin >= b && begin < e;
    return std::min(end, e) - std::max(begin, b) > 0;
}

bool rangeOrdered(const char* function, int64_t first, int64_t last) {
    if (first <= last) return true;
    ZKDEBUG_Error(-1, "%s: the range begins after it ends (%lld > %lld)", function,
                  static_cast<long long>(first), static_cast<long long>(last));
    return false;
}

int trackIn(const int32_t* map, _AUDIOREGION* r) {
    const int t = AUDIOREGION_GetTrackIndex(r);
    return t >= 0 && t < AUDIOREGION_MAX_TRACKS ? map[t] : -1;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_OffsetAllRegions(_AUDIOSIGNAL* signal, int64_t position, int64_t frames) {
    if (!signal || position < 0 || position > AUDIOSIGNAL_NumFrames(signal)) return 0;
    {
        WriteAccess access(signal);
        _ZKLIST* list = regionList(signal);
        if (!list) return 1;
        std::vector<_AUDIOREGION*> all;
        if (!zavo::regions::topRegions(list, all)) return 0;
        const double tp = seconds(signal, position), td = seconds(signal, frames);
        for (_AUDIOREGION* r : all) {
            if (AUDIOREGION_Begin(r) >= tp)
                AUDIOREGION_SetBegin(r, AUDIOREGION_Begin(r) + td);
            else if (AUDIOREGION_End(r) > tp)
                AUDIOREGION_SetLength(r, AUDIOREGION_Length(r) + td);
        }
        keepInOrder(signal);
    }
    notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_ClearRegions(_AUDIOSIGNAL* signal, int64_t first, int64_t last) {
    if (!signal || !rangeOrdered("AUDIOSIGNAL_ClearRegions", first, last)) return 0;
    if (first == last) return 1;
    {
        WriteAccess access(signal);
        size_t unmoved = 0;
        const std::vector<_AUDIOREGION*> listed = overlapping(signal, first, kLastFrame, &unmoved);
        if (listed.empty()) return 1;
        const double b = seconds(signal, first), e = seconds(signal, last);
        for (_AUDIOREGION* r : listed) {
            if (AUDIOREGION_Begin(r) > e)
                moveLeft(r, e - b);
            else
                AUDIOREGION_Clear(r, b, e);
        }
        keepInOrder(signal, unmoved);
    }
    notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_CutRegions(_AUDIOSIGNAL* source, _AUDIOSIGNAL* destination, int64_t first,
                                    int64_t last) {
    if (!source || !destination || !rangeOrdered("AUDIOSIGNAL_CutRegions", first, last)) return 0;
    int32_t map[AUDIOREGION_MAX_TRACKS];
    std::fill(std::begin(map), std::end(map), -1);
    if (!AUDIOSIGNAL_CopyRegionTracks(source, destination, map)) return 0;
    {
        WriteAccess sourceAccess(source);
        WriteAccess destinationAccess(destination);
        size_t unmoved = 0;
        const std::vector<_AUDIOREGION*> listed = overlapping(source, first, kLastFrame, &unmoved);
        if (listed.empty()) return 1;
        const double b = seconds(source, first), e = seconds(source, last);
        for (_AUDIOREGION* r : listed) {
            if (AUDIOREGION_Begin(r) > e) {
                moveLeft(r, e - b);
                continue;
            }
            if (hasPartInside(r, b, e)) {
                _AUDIOREGION* copy = AUDIOREGION_CopyEx(r, b, e);
                if (copy && !AUDIOSIGNAL_InsertRegionEx(destination, copy, trackIn(map, r), -1, false,
                                                        AUDIOREGION_Begin(copy)))
                    AUDIOREGION_Dispose(&copy);
            }
            AUDIOREGION_Clear(r, b, e);
        }
        keepInOrder(source, unmoved);
    }
    notifyRegionsChanged(source);
    return 1;
}

ReturnStatus AUDIOSIGNAL_CopyRegionsEx2(_AUDIOSIGNAL* source, _AUDIOSIGNAL* destination, unsigned flags,
                                        int64_t first, int64_t last, int64_t offset, double scale) {
    if (!source || !destination || !rangeOrdered("AUDIOSIGNAL_CopyRegionsEx2", first, last)) return 0;
    int32_t map[AUDIOREGION_MAX_TRACKS];
    std::fill(std::begin(map), std::end(map), -1);
    if (!AUDIOSIGNAL_CopyRegionTracks(source, destination, map)) return 0;
    const double b = seconds(source, first), e = seconds(source, last);
    const double o = seconds(destination, offset);
    const std::vector<_AUDIOREGION*> listed = overlapping(source, first, last);
    if (listed.empty()) return 1;
    ReadAccess sourceAccess(source, source != destination);
    WriteAccess destinationAccess(destination);
    for (_AUDIOREGION* r : listed) {
        if (AUDIOREGION_HasParent(r)) continue;
        if ((flags & AUDIOSIGNAL_COPYREGIONS_INSIDE_ONLY) && AUDIOREGION_Begin(r) < b &&
            AUDIOREGION_End(r) > e)
            continue;
        if (!hasPartInside(r, b, e)) continue;
        _AUDIOREGION* copy = AUDIOREGION_CopyEx2(r, b, e, scale);
        if (copy && !AUDIOSIGNAL_InsertRegionEx(destination, copy, trackIn(map, r), -1, false,
                                                AUDIOREGION_Begin(copy) + o))
            AUDIOREGION_Dispose(&copy);
    }
    return 1;
}

ReturnStatus AUDIOSIGNAL_PasteRegions(_AUDIOSIGNAL* destination, _AUDIOSIGNAL* source, int64_t position) {
    if (!destination || !source || position < 0 || position > AUDIOSIGNAL_NumFrames(destination)) return 0;
    const double tp = seconds(destination, position);
    const double length = AUDIOSIGNAL_Length(source);
    const double frame = seconds(source, 1);
    _ZKLIST* list = regionList(destination);
    _ZKLIST* pasted = regionList(source);
    if (list) {
        std::vector<_AUDIOREGION*> all;
        if (!zavo::regions::topRegions(list, all)) return 0;
        for (_AUDIOREGION* r : all) {
            if (AUDIOREGION_Begin(r) > tp)
                AUDIOREGION_SetBegin(r, AUDIOREGION_Begin(r) + length);
            else if (tp < AUDIOREGION_End(r) - frame)
                AUDIOREGION_SetLength(r, AUDIOREGION_Length(r) + length);
        }
    }
    if (pasted) {
        int32_t map[AUDIOREGION_MAX_TRACKS];
        std::fill(std::begin(map), std::end(map), -1);
        if (!AUDIOSIGNAL_CopyRegionTracks(source, destination, map)) return 0;
        std::vector<_AUDIOREGION*> all;
        zavo::regions::topRegions(pasted, all);
        for (_AUDIOREGION* r : all) {
            if (AUDIOREGION_IsDeleted(r)) continue;
            _AUDIOREGION* copy = AUDIOREGION_Copy(r);
            if (copy && !AUDIOSIGNAL_InsertRegionEx(destination, copy, trackIn(map, r), -1, false,
                                                    AUDIOREGION_Begin(r) + tp))
                AUDIOREGION_Dispose(&copy);
        }
    }
    if (!list && !pasted) return 1;
    keepInOrder(destination);
    notifyRegionsChanged(destination);
    return 1;
}

ReturnStatus AUDIOSIGNAL_SplitRegions(_AUDIOSIGNAL* signal, int64_t position) {
    if (!signal) return 0;
    const double t = seconds(signal, position);
    std::vector<_AUDIOREGION*> listed = overlapping(signal, position, position);
    if (listed.empty()) return 1;
    {
        WriteAccess access(signal);
        for (_AUDIOREGION* r : listed) {
            // A split at an edge would leave an empty piece, and one of a locked region a copy.
            if (!AUDIOREGION_IsEditable(r) || t <= AUDIOREGION_Begin(r) || t >= AUDIOREGION_End(r)) continue;
            _AUDIOREGION* part = AUDIOREGION_Split(r, t);
            if (part && !AUDIOSIGNAL_InsertRegionEx(signal, part, AUDIOREGION_GetTrackIndex(part), -1, false,
                                                    AUDIOREGION_Begin(part)))
                AUDIOREGION_Dispose(&part);
        }
    }
    notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_SilenceRegions(_AUDIOSIGNAL* signal, int64_t first, int64_t last) {
    if (!signal || !rangeOrdered("AUDIOSIGNAL_SilenceRegions", first, last)) return 0;
    if (!AUDIOSIGNAL_SplitRegions(signal, first) || !AUDIOSIGNAL_SplitRegions(signal, last)) return 0;
    const int count = AUDIOSIGNAL_CountRegionsEx(signal, AUDIOREGION_IsBetween_Selector, first, last, true);
    if (count == 0) return 1;
    int listed = 0;
    {
        WriteAccess access(signal);
        std::vector<_AUDIOREGION*> inside(static_cast<size_t>(count));
        listed = AUDIOSIGNAL_GetRegionsEx(signal, inside.data(), count, AUDIOREGION_IsBetween_Selector,
                                          first + 1, last - 1, true);
        for (int i = 0; i < listed; ++i)
            AUDIOREGION_DeleteEx(inside[static_cast<size_t>(i)], 0);
    }
    if (listed > 0) notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_ReverseRegions(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    const int64_t frames = AUDIOSIGNAL_NumFrames(signal);
    const double total = seconds(signal, frames);
    const std::vector<_AUDIOREGION*> listed = overlapping(signal, 0, frames);
    for (_AUDIOREGION* r : listed) {
        // A region that cannot move keeps its children's order too.
        if (!AUDIOREGION_IsEditable(r)) continue;
        AUDIOREGION_SetBegin(r, total - AUDIOREGION_End(r));
        AUDIOREGION_RevertChilds(r);
    }
    if (listed.empty()) return 1;
    keepInOrder(signal);
    notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_AdjustRegionSampleRate(_AUDIOSIGNAL* signal, int oldRate, int newRate) {
    if (!signal) return 0;
    if (oldRate == newRate) return 1;
    if (oldRate <= 0 || newRate <= 0) return 0;
    _ZKLIST* list = regionList(signal);
    if (!list) return 1;
    std::vector<_AUDIOREGION*> all;
    if (!zavo::regions::topRegions(list, all)) return 0;
    const double factor = static_cast<double>(oldRate) / newRate;
    for (_AUDIOREGION* r : all) {
        const double begin = AUDIOREGION_Begin(r), length = AUDIOREGION_Length(r);
        AUDIOREGION_SetBegin(r, begin * factor);
        AUDIOREGION_SetLength(r, length * factor);
    }
    return 1;
}

} // extern "C"
