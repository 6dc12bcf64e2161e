// Region edits on a signal: inserting, adding, deleting, disposing and changing single regions
// while the list stays in time order.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "regions/region_list.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontree.h"
#include "zavosignal/audio_signal.h"

namespace {

using zavo::regions::notifyRegionsChanged;
using zavo::regions::regionList;
using zavo::regions::resortRegion;
using zavo::regions::trackExists;
using zavo::signal::regions_access::WriteAccess;

struct Span {
    double begin;
    double length;
};

// The two times in order, inside [0, signal length].
Span clampedSpan(_AUDIOSIGNAL* s, double time1, double time2) {
    const double length = AUDIOSIGNAL_Length(s);
    const double begin = std::clamp(std::min(time1, time2), 0.0, length);
    const double end = std::clamp(std::max(time1, time2), begin, length);
    return {begin, end - begin};
}

// Creates and inserts one region over a span already clamped; null on failure.
_AUDIOREGION* addRegion(_AUDIOSIGNAL* s, unsigned flags, const char* label, const char* comment,
                        const char* idText, int track, Span span) {
    const bool loop = (flags & AUDIOSIGNAL_ADDREGION_LOOP) && span.length != 0.0 && track == 0;
    _AUDIOREGION* r =
        loop ? AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_LOOP, span.length)
             : AUDIOREGION_CreateEx2(label, comment, idText, AUDIOREGION_KIND_REGION, span.length);
    if (!r) return nullptr;
    AUDIOREGION_SetBegin(r, span.begin);
    if (flags & AUDIOSIGNAL_ADDREGION_TEMPORARY) AUDIOREGION_SetTemporary(r, true);
    if (!AUDIOSIGNAL_InsertRegionEx(s, r, track, -1, false, -1)) {
        AUDIOREGION_Dispose(&r);
        return nullptr;
    }
    if (flags & AUDIOSIGNAL_ADDREGION_READONLY) AUDIOREGION_SetReadOnly(r, true);
    return r;
}

// After a region edit: the edit's result, then the top-level ancestor back in order.
ReturnStatus resortAfter(_AUDIOSIGNAL* s, _AUDIOREGION* region, ReturnStatus edited) {
    if (!edited) return 0;
    return resortRegion(s, region) ? 1 : 0;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_InsertRegionEx(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int track,
                                        int parentTrack, bool refuseDuplicates, double begin) {
    if (!signal || !region) return 0;
    if (track < 0) track = AUDIOREGION_GetTrackIndex(region);
    if (!trackExists(signal, track)) return 0;
    const double signalLength = AUDIOSIGNAL_Length(signal);
    if (begin > signalLength) return 0;
    if (track != 0 && AUDIOREGION_IsMarker(region)) return 0;
    double length = AUDIOREGION_Length(region);
    if (begin < 0) begin = AUDIOREGION_Begin(region);
    if (length > 0) {
        if (signalLength - begin <= length) length = signalLength - begin;
        if (length <= 0) return 0;
    }

    WriteAccess access(signal);
    if (refuseDuplicates && AUDIOSIGNAL_FindRegion(signal, track, AUDIOREGION_GetLabel(region),
                                                   AUDIOREGION_GetComment(region), begin, begin + length))
        return 0;
    if (AUDIOREGION_HasParent(region) && track >= 1 && parentTrack >= 1) {
        _AUDIOREGION* parent = AUDIOSIGNAL_FindRegionBetween(signal, parentTrack, begin, begin + length);
        if (!parent) return 0;
        AUDIOREGION_SetBegin(region, begin);
        AUDIOREGION_SetLength(region, length);
        AUDIOREGION_SetTrackIndex(region, track);
        AUDIOSIGNAL_SetRegionModified(signal, region);
        return AUDIOREGION_SetParent(region, parent);
    }
    AUDIOREGION_SetBegin(region, begin);
    AUDIOREGION_SetLength(region, length);
    AUDIOREGION_SetTrackIndex(region, track);
    AUDIOSIGNAL_SetRegionModified(signal, region);
    _ZKLIST* list = zavo::regions::ensureRegionList(signal);
    if (!list) return 0;
    zavo::regions::markPlaced(region);
    const uint64_t changes = ZKLIST_ChangeCount(list);
    if (!ZKLIST_InsertSorted(list, region)) return 0;
    if (zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal))
        index->noteOrderedInsert(list, changes, region);
    return 1;
}

_AUDIOREGION* AUDIOSIGNAL_AddRegionToTrackEx2(_AUDIOSIGNAL* signal, unsigned flags, const char* label,
                                              const char* comment, const char* idText, int track,
                                              double time1, double time2) {
    if (!signal || !trackExists(signal, track)) return nullptr;
    _AUDIOREGION* r =
        addRegion(signal, flags, label, comment, idText, track, clampedSpan(signal, time1, time2));
    if (r) notifyRegionsChanged(signal);
    return r;
}

_AUDIOREGION* AUDIOSIGNAL_AddRegion(_AUDIOSIGNAL* signal, const char* label, const char* comment,
                                    double begin, double end) {
    return AUDIOSIGNAL_AddRegionToTrackEx2(signal, 0, label, comment, nullptr, 0, begin, end);
}

_AUDIOREGION* AUDIOSIGNAL_AddMarker(_AUDIOSIGNAL* signal, const char* label, double time) {
    return AUDIOSIGNAL_AddRegion(signal, label, nullptr, time, time);
}

_AUDIOREGION* AUDIOSIGNAL_AddLoop(_AUDIOSIGNAL* signal, const char* label, double begin, double end) {
    return AUDIOSIGNAL_AddRegionToTrackEx2(signal, AUDIOSIGNAL_ADDREGION_LOOP, label, nullptr, nullptr, 0,
                                           begin, end);
}

int AUDIOSIGNAL_CreateRegionsOnTrack(_AUDIOSIGNAL* signal, unsigned flags, const char* label,
                                     const char* comment, const char* idText, int track, double time1,
                                     double time2, _AUDIOREGION** out) {
    if (!signal || !out || !trackExists(signal, track)) return 0;
    const Span span = clampedSpan(signal, time1, time2);
    if (track == 0) {
        out[0] = addRegion(signal, flags, label, comment, idText, 0, span);
        if (!out[0]) return 0;
        notifyRegionsChanged(signal);
        return 1;
    }
    _AUDIOLINKEDTRACKS* chain =
        AUDIOSIGNAL_GetLinkedTracks(signal, AUDIOSIGNAL_GetRegionTrack(signal, track));
    if (!chain) return 0;
    const int n = std::min<int>(chain->count, AUDIOREGION_MAX_TRACKS);
    int wanted = 0;
    for (int i = 0; i < n; ++i) {
        _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, i == 0 ? comment : nullptr, i == 0 ? idText : nullptr,
                                                AUDIOREGION_KIND_REGION, span.length);
        bool inserted = false;
        if (r) {
            if (flags & AUDIOSIGNAL_ADDREGION_TEMPORARY) AUDIOREGION_SetTemporary(r, true);
            if (i > 0) AUDIOREGION_SetHasParent(r, true);
            inserted = AUDIOSIGNAL_InsertRegionEx(signal, r, chain->indexes[i],
                                                  i > 0 ? chain->indexes[i - 1] : -1, false, span.begin);
        }
        if (!inserted) {
            AUDIOREGION_Dispose(&r);
            if (i > 0) {
                // Disposing the top region disposes those already inserted beneath it.
                WriteAccess access(signal);
                if (_ZKLIST* list = regionList(signal); list && ZKLIST_Remove(list, out[0]) == out[0])
                    AUDIOREGION_Dispose(&out[0]);
            }
            for (int k = 0; k <= i; ++k)
                out[k] = nullptr;
            std::free(chain);
            return 0;
        }
        if (flags & AUDIOSIGNAL_ADDREGION_READONLY) AUDIOREGION_SetReadOnly(r, true);
        out[i] = r;
        if (chain->indexes[i] == track) wanted = i;
    }
    std::free(chain);
    if (wanted != 0) std::swap(out[0], out[wanted]);
    notifyRegionsChanged(signal);
    return n;
}

ReturnStatus AUDIOSIGNAL_ReadRegionsFromChaptersMetadata(_AUDIOSIGNAL* signal, _AUDIOMETADATA* metadata) {
    if (!signal) return 0;
    const unsigned last = AUDIOMETADATA_GetChaperLastIndex(metadata);
    for (unsigned i = 1; i <= last; ++i) {
        double seconds = 0;
        if (const char* name = AUDIOMETADATA_GetChapter(metadata, i, &seconds))
            AUDIOSIGNAL_AddMarker(signal, name, seconds);
    }
    return 1;
}

static ReturnStatus deleteOrUndelete(_AUDIOSIGNAL* signal, _AUDIOREGION* region, unsigned flags,
                                     bool undelete) {
    if (!signal || !region) return 0;
    ReturnStatus result = 1;
    {
        WriteAccess access(signal);
        if (!(undelete ? AUDIOREGION_UndeleteEx(region, flags) : AUDIOREGION_DeleteEx(region, flags)))
            return 0;
        if (_AUDIOREGION* parent = region->parent) {
            AUDIOREGION_AdjustChildValues(parent);
            AUDIOREGION_AdjustChildShares(parent);
        }
        if (!(flags & AUDIOSIGNAL_DELETEREGION_NORECORD)) {
            const ReturnStatus recorded = AUDIOSIGNAL_SetRegionModified(signal, region);
            if (!undelete) result = recorded;
        }
    }
    notifyRegionsChanged(signal);
    return result;
}

ReturnStatus AUDIOSIGNAL_DeleteRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, unsigned flags) {
    return deleteOrUndelete(signal, region, flags, false);
}

ReturnStatus AUDIOSIGNAL_UndeleteRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, unsigned flags) {
    return deleteOrUndelete(signal, region, flags, true);
}

ReturnStatus AUDIOSIGNAL_DeleteAllRegionsOfTrack(_AUDIOSIGNAL* signal, int track) {
    if (!signal || !trackExists(signal, track)) return 0;
    bool any = false;
    {
        WriteAccess access(signal);
        std::vector<_AUDIOREGION*> all;
        zavo::regions::topRegions(regionList(signal), all);
        _AUDIOREGION* firstDeleted = nullptr;
        for (_AUDIOREGION* r : all) {
            if (AUDIOREGION_GetTrackIndex(r) != track || AUDIOREGION_HasChildInTrack(r, track + 1)) continue;
            any = true;
            if (AUDIOREGION_DeleteEx(r, 0) && !firstDeleted) firstDeleted = r;
        }
        if (firstDeleted) AUDIOSIGNAL_SetRegionModified(signal, firstDeleted);
    }
    if (any) notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_DisposeRegions(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    _AUDIOREGIONLIST* holder = zavo::signal::regions_access::regionsOf(signal);
    if (!holder) return 1;
    bool ok = true;
    while (void* d = ZKLIST_Pop(holder->list)) {
        auto* r = static_cast<_AUDIOREGION*>(d);
        if (!AUDIOREGION_Dispose(&r)) ok = false;
    }
    delete holder->index.exchange(nullptr);
    return ok ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_DisposeDeletedRegions(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    WriteAccess access(signal);
    std::vector<_AUDIOREGION*> all;
    _ZKLIST* list = regionList(signal);
    zavo::regions::topRegions(list, all);
    for (_AUDIOREGION* r : all) {
        if (AUDIOREGION_IsDeleted(r)) {
            if (ZKLIST_Remove(list, r) == r) AUDIOREGION_Dispose(&r);
        } else {
            AUDIOREGION_DisposeDeletedChilds(r);
        }
    }
    return 1;
}

ReturnStatus AUDIOSIGNAL_ChangeRegionLabel(_AUDIOSIGNAL* signal, _AUDIOREGION* region, const char* label) {
    return AUDIOREGION_SetLabel(region, label) ? AUDIOSIGNAL_SetRegionModified(signal, region) : 0;
}

ReturnStatus AUDIOSIGNAL_ChangeRegionComment(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                             const char* comment) {
    return AUDIOREGION_SetComment(region, comment) ? AUDIOSIGNAL_SetRegionModified(signal, region) : 0;
}

ReturnStatus AUDIOSIGNAL_ChangeRegionChannel(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int channel) {
    return AUDIOREGION_SetChannel(region, channel) ? AUDIOSIGNAL_SetRegionModified(signal, region) : 0;
}

ReturnStatus AUDIOSIGNAL_ConvertRegionToLoop(_AUDIOSIGNAL* signal, _AUDIOREGION* region) {
    if (!AUDIOREGION_IsRegion(region)) return 0;
    if (!AUDIOREGION_SetComment(region, "") || !AUDIOREGION_SetLoopFlag(region, true)) return 0;
    return AUDIOSIGNAL_SetRegionModified(signal, region);
}

ReturnStatus AUDIOSIGNAL_ConvertLoopToRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region) {
    if (!AUDIOREGION_IsLoop(region) || !AUDIOREGION_SetLoopFlag(region, false)) return 0;
    return AUDIOSIGNAL_SetRegionModified(signal, region);
}

ReturnStatus AUDIOSIGNAL_ChangeRegionTrackIndex(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int track) {
    if (!AUDIOSIGNAL_SetRegionModified(signal, region)) return 0;
    if (!AUDIOREGION_SetTrackIndex(region, track)) return 0;
    return AUDIOSIGNAL_SetRegionModified(signal, region);
}

bool AUDIOSIGNAL_MoveRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, double begin) {
    if (!signal || !region) return false;
    if (!resortAfter(signal, region, AUDIOREGION_Offset(region, signal, begin - AUDIOREGION_Begin(region))))
        return false;
    return AUDIOSIGNAL_SetRegionModified(signal, region) != 0;
}

ReturnStatus AUDIOSIGNAL_ChangeRegionBegin(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int mode,
                                           double seconds) {
    if (!signal || !region) return 0;
    return resortAfter(signal, region, AUDIOREGION_ChangeBegin(region, mode, signal, seconds));
}

ReturnStatus AUDIOSIGNAL_ChangeRegionEnd(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int mode,
                                         double seconds) {
    if (!signal || !region) return 0;
    return resortAfter(signal, region, AUDIOREGION_ChangeEnd(region, mode, signal, seconds));
}

ReturnStatus AUDIOSIGNAL_OffsetRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int64_t frames) {
    if (!signal || !region) return 0;
    const double d = std::max(zavo::regions::seconds(signal, frames), -AUDIOREGION_Begin(region));
    return resortAfter(signal, region, AUDIOREGION_Offset(region, signal, d));
}

ReturnStatus AUDIOSIGNAL_OffsetSelectedRegions(_AUDIOSIGNAL* signal, int64_t frames, int track) {
    _ZKLIST* list = regionList(signal);
    if (!list) return 0;
    std::vector<_AUDIOREGION*> all, moved;
    if (!zavo::regions::topRegions(list, all)) return 0;
    double lowest = 0, highest = 0;
    for (_AUDIOREGION* r : all) {
        if (AUDIOREGION_IsDeleted(r) || !AUDIOREGION_IsEditable(r) || AUDIOREGION_GetTrackIndex(r) != track ||
            !AUDIOREGION_IsSelected(r))
            continue;
        const double b = AUDIOREGION_Begin(r), e = AUDIOREGION_End(r);
        lowest = moved.empty() ? b : std::min(lowest, b);
        highest = moved.empty() ? e : std::max(highest, e);
        moved.push_back(r);
    }
    if (moved.empty()) return 1;
    double d = zavo::regions::seconds(signal, frames);
    if (lowest + d < 0) d = -lowest;
    if (highest + d > AUDIOSIGNAL_Length(signal)) d = AUDIOSIGNAL_Length(signal) - highest;
    bool ok = true;
    for (_AUDIOREGION* r : moved)
        if (!AUDIOREGION_Offset(r, signal, d)) ok = false;
    // Queries take list order as time order: the moved regions go back to their places.
    if (moved.size() <= 16) {
        // All out first: the rest of the list is in order for the binary searches of the inserts.
        for (_AUDIOREGION* r : moved)
            if (ZKLIST_Remove(list, r) != r) ok = false;
        for (_AUDIOREGION* r : moved) {
            zavo::regions::markPlaced(r);
            if (!ZKLIST_InsertSorted(list, r)) ok = false;
        }
    } else if (!zavo::regions::sortList(list)) {
        ok = false;
    }
    return ok ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_ReplaceRegionEx(_AUDIOSIGNAL* signal, _AUDIOREGION* source, _AUDIOREGION* target,
                                         bool withChildren) {
    if (!signal || !AUDIOREGION_ReplaceEx(source, target, withChildren)) return 0;
    // The target took the source's times: keep the list in order.
    if (ZKLIST_Find(regionList(signal), target)) resortRegion(signal, target);
    notifyRegionsChanged(signal);
    return AUDIOSIGNAL_SetRegionModified(signal, target);
}

ReturnStatus AUDIOSIGNAL_ReplaceRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* source, _AUDIOREGION* target) {
    return AUDIOSIGNAL_ReplaceRegionEx(signal, source, target, true);
}

ReturnStatus AUDIOSIGNAL_MoveTrackRegions(_AUDIOSIGNAL* signal, int fromTrack, int toTrack) {
    if (!signal || !trackExists(signal, fromTrack) || !trackExists(signal, toTrack)) return 0;
    bool any = false;
    {
        WriteAccess access(signal);
        std::vector<_AUDIOREGION*> all;
        zavo::regions::topRegions(regionList(signal), all);
        for (_AUDIOREGION* r : all) {
            if (AUDIOREGION_GetTrackIndex(r) != fromTrack) continue;
            any = true;
            AUDIOREGION_SetTrackIndex(r, toTrack);
        }
    }
    if (any) notifyRegionsChanged(signal);
    return 1;
}

ReturnStatus AUDIOSIGNAL_AdjustRegionChildShares(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    std::vector<_AUDIOREGION*> all;
    zavo::regions::topRegions(regionList(signal), all);
    for (_AUDIOREGION* r : all)
        AUDIOREGION_AdjustChildShares(r);
    return 1;
}

ReturnStatus AUDIOSIGNAL_MergeRegions(_AUDIOSIGNAL*) {
    return 0;
}

ReturnStatus AUDIOSIGNAL_CanMergeSelectedRegions(_AUDIOSIGNAL*) {
    return 0;
}

} // extern "C"
