// Region queries on a signal: counting, listing, finding, neighbours, edges, text search and
// bulk selection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "regions/region_list.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontree.h"
#include "zavosignal/audio_signal.h"

namespace {

using zavo::regions::regionList;
using zavo::regions::seconds;
using zavo::signal::regions_access::signalFormat;

int trackOf(_AUDIOREGION* r) {
    return AUDIOREGION_GetTrackIndex(r);
}

// Walks the top-level regions in list order; f answers false to stop. False when the list is
// absent or cannot be walked.
template <typename F> bool forEachTop(_AUDIOSIGNAL* s, F&& f) {
    _ZKLIST* list = regionList(s);
    if (!list) return false;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
    if (!it) return false;
    while (void* d = ZKLIST_IteratorNextData(it))
        if (!f(static_cast<_AUDIOREGION*>(d))) break;
    ZKLIST_IteratorEnd(it);
    return true;
}

// Walks the top-level regions backwards from the end.
template <typename F> bool forEachTopBackwards(_AUDIOSIGNAL* s, F&& f) {
    _ZKLIST* list = regionList(s);
    if (!list) return false;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStartAtEnd(list);
    if (!it) return false;
    while (void* d = ZKLIST_IteratorPrevData(it))
        if (!f(static_cast<_AUDIOREGION*>(d))) break;
    ZKLIST_IteratorEnd(it);
    return true;
}

int beginVersusRegion(const void* key, void* item) {
    const double t = *static_cast<const double*>(key);
    const double b = AUDIOREGION_Begin(static_cast<_AUDIOREGION*>(item));
    return t < b ? -1 : t > b ? 1 : 0;
}

// An iterator standing on the list entry equal to region; null when it is not in the list. The
// entry is looked for among the regions with its begin first, then along the whole list.
_ZKLISTITERATOR* iteratorAt(_AUDIOSIGNAL* s, _AUDIOREGION* region) {
    _ZKLIST* list = regionList(s);
    if (!list || !region) return nullptr;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
    if (!it) return nullptr;
    const double begin = AUDIOREGION_Begin(region);
    if (ZKLIST_IteratorSeek(it, &begin, beginVersusRegion)) {
        while (void* d = ZKLIST_IteratorNextData(it)) {
            auto* r = static_cast<_AUDIOREGION*>(d);
            if (AUDIOREGION_Compare(r, region)) return it;
            if (AUDIOREGION_Begin(r) > begin) break;
        }
    }
    ZKLIST_IteratorEnd(it);
    it = ZKLIST_IteratorStart(list);
    if (!it) return nullptr;
    while (void* d = ZKLIST_IteratorNextData(it))
        if (AUDIOREGION_Compare(static_cast<_AUDIOREGION*>(d), region)) return it;
    ZKLIST_IteratorEnd(it);
    return nullptr;
}

// From the list entry of start, the first region forward (or backward) that passes accept.
template <typename Accept>
_AUDIOREGION* walkFrom(_AUDIOSIGNAL* s, _AUDIOREGION* start, bool forward, Accept&& accept) {
    _ZKLISTITERATOR* it = iteratorAt(s, start);
    if (!it) return nullptr;
    _AUDIOREGION* found = nullptr;
    while (void* d = forward ? ZKLIST_IteratorNextData(it) : ZKLIST_IteratorPrevData(it)) {
        auto* r = static_cast<_AUDIOREGION*>(d);
        if (accept(r)) {
            found = r;
            break;
        }
    }
    ZKLIST_IteratorEnd(it);
    return found;
}

bool highlightOk(_AUDIOREGION* r, bool highlightedOnly) {
    return !highlightedOnly || AUDIOREGION_IsHighlighted(r);
}

// Counting and listing worker: visits matching regions in listing order.
template <typename Visit>
void visitRegions(_AUDIOSIGNAL* s, AUDIOREGION_SELECTOR selector, int64_t first, int64_t last, int track,
                  bool topLevelOnly, Visit&& visit) {
    const double b = seconds(s, first), e = seconds(s, last);
    const auto parameter = static_cast<uint64_t>(first);
    forEachTop(s, [&](_AUDIOREGION* r) {
        const int t = trackOf(r);
        if (track < 0) {
            if ((!selector || selector(r, parameter, b, e)) && !visit(r)) return false;
            if (!topLevelOnly) {
                const int n = AUDIOREGION_CountChildsOfTrack(r, selector, parameter, -1, b, e);
                if (n > 0) {
                    std::vector<_AUDIOREGION*> all(static_cast<size_t>(n));
                    const int got =
                        AUDIOREGION_GetChildsOfTrack(r, all.data(), n, selector, parameter, -1, b, e);
                    for (int i = 0; i < got; ++i)
                        if (!visit(all[i])) return false;
                }
            }
        } else if (t == track) {
            if ((!selector || selector(r, parameter, b, e)) && !visit(r)) return false;
        } else if (!topLevelOnly && t < track && AUDIOREGION_IsParent(r)) {
            const int n = AUDIOREGION_CountChildsOfTrack(r, selector, parameter, track, b, e);
            if (n > 0) {
                std::vector<_AUDIOREGION*> all(static_cast<size_t>(n));
                const int got =
                    AUDIOREGION_GetChildsOfTrack(r, all.data(), n, selector, parameter, track, b, e);
                for (int i = 0; i < got; ++i)
                    if (!visit(all[i])) return false;
            }
        }
        return true;
    });
}

int countWorker(_AUDIOSIGNAL* s, AUDIOREGION_SELECTOR selector, int64_t first, int64_t last, int track,
                bool topLevelOnly) {
    if (!s) return 0;
    int n = 0;
    visitRegions(s, selector, first, last, track, topLevelOnly, [&](_AUDIOREGION*) {
        ++n;
        return true;
    });
    return n;
}

int listWorker(_AUDIOSIGNAL* s, _AUDIOREGION** out, int capacity, AUDIOREGION_SELECTOR selector,
               int64_t first, int64_t last, int track, bool topLevelOnly) {
    if (!s || !out || capacity <= 0) return 0;
    int n = 0;
    visitRegions(s, selector, first, last, track, topLevelOnly, [&](_AUDIOREGION* r) {
        out[n++] = r;
        return n < capacity;
    });
    return n;
}

// Milliseconds truncated toward zero, kept inside the 32-bit range.
int32_t wholeMilliseconds(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (std::isnan(ms)) return 0;
    return static_cast<int32_t>(std::clamp(ms, -2147483648.0, 2147483647.0));
}

bool textEquals(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

_AUDIOREGION* findFirstOrLast(_AUDIOSIGNAL* s, int track, bool highlightedOnly, bool selectedOnly,
                              bool last) {
    if (!s || track >= AUDIOSIGNAL_NumRegionTracks(s)) return nullptr;
    _AUDIOREGION* found = nullptr;
    auto accept = [&](_AUDIOREGION* r) {
        if (AUDIOREGION_IsDeleted(r) || (track >= 0 && trackOf(r) != track)) return true;
        if (!highlightOk(r, highlightedOnly) || (selectedOnly && !AUDIOREGION_IsSelected(r))) return true;
        found = r;
        return false;
    };
    if (last)
        forEachTopBackwards(s, accept);
    else
        forEachTop(s, accept);
    return found;
}

bool trackShown(_AUDIOSIGNAL* s, int track) {
    const char* id = AUDIOREGIONTRACK_GetUniqId(AUDIOSIGNAL_GetRegionTrack(s, track));
    if (!id) return false;
    return AUDIOCUSTOMTRACK_UseAsGlobalDefault(id) || AUDIOCUSTOMTRACK_IsVisibleEx(id, false);
}

std::string lowered(const char* text) {
    std::string out(text);
    ZKSTRING_Strlwr(out.data());
    return out;
}

// Text-search rule: the joined label and comment hold the pattern.
bool matchesText(_AUDIOREGION* r, const std::string& pattern, bool caseSensitive) {
    if (pattern.empty()) return true;
    if (AUDIOREGION_IsDeleted(r)) return false;
    const char* label = AUDIOREGION_GetLabel(r);
    const char* comment = AUDIOREGION_GetComment(r);
    const size_t longest = std::max(label ? std::strlen(label) : 0, comment ? std::strlen(comment) : 0);
    if (longest < pattern.size()) return false;
    std::string text;
    if (label && comment)
        text = std::string(label) + "|" + comment;
    else
        text = label ? label : comment;
    if (!caseSensitive) text = lowered(text.c_str());
    return text.find(pattern) != std::string::npos;
}

// Bulk selection worker.
ReturnStatus applyToRegions(_AUDIOSIGNAL* s, int track, AUDIOREGION_SELECTOR selector,
                            AUDIOREGION_ACTION action, double begin, double end) {
    if (!s || !regionList(s)) return 0;
    bool ok = true;
    const bool walked = forEachTop(s, [&](_AUDIOREGION* r) {
        const int t = trackOf(r);
        const bool pass = !selector || selector(r, 0, begin, end);
        if (track == -1) {
            if (pass && !action(r)) ok = false;
            if (!AUDIOREGION_ProcessChilds(r, selector, action, -1, 0, begin, end)) ok = false;
        } else if (track >= 0 && t == track) {
            if (pass && !action(r)) ok = false;
        } else if (track >= 0 && t < track) {
            if (!AUDIOREGION_ProcessChilds(r, selector, action, track, 0, begin, end)) ok = false;
        }
        return true;
    });
    return walked && ok ? 1 : 0;
}

// Applies action to every region at every depth.
bool applyEverywhere(_AUDIOREGION* r, AUDIOREGION_ACTION action) {
    bool ok = action(r) != 0;
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister)
        if (!applyEverywhere(c, action)) ok = false;
    return ok;
}

int select(_AUDIOREGION* r) {
    return AUDIOREGION_Select(r);
}
int unselect(_AUDIOREGION* r) {
    return AUDIOREGION_Unselect(r);
}
int unhighlight(_AUDIOREGION* r) {
    return AUDIOREGION_UnHighlight(r);
}

} // namespace

extern "C" {

int AUDIOSIGNAL_CountRegionsOfTrackEx(_AUDIOSIGNAL* signal, AUDIOREGION_SELECTOR selector, int64_t first,
                                      int64_t last, int track, bool topLevelOnly) {
    return countWorker(signal, selector, first, last, track, topLevelOnly);
}

int AUDIOSIGNAL_GetRegionsOfTrackEx(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                    AUDIOREGION_SELECTOR selector, int64_t first, int64_t last, int track,
                                    bool topLevelOnly) {
    return listWorker(signal, out, capacity, selector, first, last, track, topLevelOnly);
}

int AUDIOSIGNAL_CountRegionsEx(_AUDIOSIGNAL* signal, AUDIOREGION_SELECTOR selector, int64_t first,
                               int64_t last, bool topLevelOnly) {
    return countWorker(signal, selector, first, last, -1, topLevelOnly);
}

int AUDIOSIGNAL_GetRegionsEx(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                             AUDIOREGION_SELECTOR selector, int64_t first, int64_t last, bool topLevelOnly) {
    return listWorker(signal, out, capacity, selector, first, last, -1, topLevelOnly);
}

int AUDIOSIGNAL_CountRegions(_AUDIOSIGNAL* signal, int track, int kind) {
    return countWorker(signal, AUDIOREGION_IsRegionOfKind_Selector, kind, 0, track, false);
}

int AUDIOSIGNAL_GetRegions(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity, int track, int kind) {
    return listWorker(signal, out, capacity, AUDIOREGION_IsRegionOfKind_Selector, kind, 0, track, false);
}

int AUDIOSIGNAL_CountTotalRegions(_AUDIOSIGNAL* signal) {
    return countWorker(signal, AUDIOREGION_IsRegion_Selector, 0, 0, -1, false);
}

int AUDIOSIGNAL_CountTotalRegionsOfTrack(_AUDIOSIGNAL* signal, int track) {
    return countWorker(signal, AUDIOREGION_IsRegion_Selector, 0, 0, track, false);
}

int AUDIOSIGNAL_GetTotalRegionsOfTrack(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity, int track) {
    return listWorker(signal, out, capacity, AUDIOREGION_IsRegion_Selector, 0, 0, track, false);
}

int AUDIOSIGNAL_CountAudioMarkers(_AUDIOSIGNAL* signal) {
    return countWorker(signal, AUDIOREGION_IsMarker_Selector, 0, 0, 0, false);
}

int AUDIOSIGNAL_CountAudioMarkersOfTrack(_AUDIOSIGNAL* signal, int track) {
    return countWorker(signal, AUDIOREGION_IsMarker_Selector, 0, 0, track, false);
}

int AUDIOSIGNAL_CountAudioLoops(_AUDIOSIGNAL* signal) {
    return countWorker(signal, AUDIOREGION_IsLoop_Selector, 0, 0, 0, false);
}

int AUDIOSIGNAL_CountAudioRegions(_AUDIOSIGNAL* signal) {
    return countWorker(signal, AUDIOREGION_IsRegion_Selector, 0, 0, 0, false);
}

int AUDIOSIGNAL_CountValidRegions(_AUDIOSIGNAL* signal, int track) {
    return countWorker(signal, AUDIOREGION_IsValid_Selector, 0, 0, track, false);
}

int AUDIOSIGNAL_GetValidRegions(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity, int track) {
    return listWorker(signal, out, capacity, AUDIOREGION_IsValid_Selector, 0, 0, track, false);
}

int AUDIOSIGNAL_CountSelectedRegionsOfTrack(_AUDIOSIGNAL* signal, int track) {
    return countWorker(signal, AUDIOREGION_IsRegionSelected_Selector, 1, 0, track, false);
}

int AUDIOSIGNAL_GetSelectedRegions(_AUDIOSIGNAL* signal, int track, _AUDIOREGION** out, int capacity) {
    return listWorker(signal, out, capacity, AUDIOREGION_IsRegionSelected_Selector, 1, 0, track, false);
}

int AUDIOSIGNAL_CountSelectedRegions(_AUDIOSIGNAL* signal) {
    return countWorker(signal, AUDIOREGION_IsRegionSelected_Selector, 1, 0, -1, false);
}

int AUDIOSIGNAL_CountVisibleRegions(_AUDIOSIGNAL* signal, int64_t first, int64_t last) {
    return countWorker(signal, AUDIOREGION_IsVisible_Selector, first, last, -1, false);
}

int AUDIOSIGNAL_GetVisibleRegions(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity, int64_t first,
                                  int64_t last) {
    return listWorker(signal, out, capacity, AUDIOREGION_IsVisible_Selector, first, last, -1, false);
}

int AUDIOSIGNAL_CountVisibleRegionsOfTrack(_AUDIOSIGNAL* signal, int64_t first, int64_t last, int track,
                                           bool highlightedOnly) {
    return countWorker(
        signal, highlightedOnly ? AUDIOREGION_IsVisibleAndHighlight_Selector : AUDIOREGION_IsVisible_Selector,
        first, last, track, false);
}

int AUDIOSIGNAL_GetVisibleRegionsOfTrack(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                         int64_t first, int64_t last, int track, bool highlightedOnly) {
    return listWorker(signal, out, capacity,
                      highlightedOnly ? AUDIOREGION_IsVisibleAndHighlight_Selector
                                      : AUDIOREGION_IsVisible_Selector,
                      first, last, track, false);
}

int AUDIOSIGNAL_CountEmbeddedRegions(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    int n = 0;
    const int tracks = AUDIOSIGNAL_NumRegionTracks(signal);
    for (int t = 0; t < tracks; ++t)
        if (AUDIOREGIONTRACK_FileType(AUDIOSIGNAL_GetRegionTrack(signal, t)) == 0)
            n += AUDIOSIGNAL_CountValidRegions(signal, t);
    return n;
}

int AUDIOSIGNAL_CountDescendingRegions(_AUDIOSIGNAL* signal, _AUDIOREGION* region) {
    int n = 0;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        if (!AUDIOREGION_IsDeleted(r) && r->parent == region) ++n;
        return true;
    });
    return n;
}

int AUDIOSIGNAL_GetDescendingRegions(_AUDIOSIGNAL* signal, _AUDIOREGION* region, _AUDIOREGION** out,
                                     int capacity) {
    if (!out || capacity <= 0) return 0;
    int n = 0;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        if (!AUDIOREGION_IsDeleted(r) && r->parent == region) out[n++] = r;
        return n < capacity;
    });
    return n;
}

bool AUDIOSIGNAL_HasRegions(_AUDIOSIGNAL* signal) {
    bool found = false;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        found = AUDIOREGION_IsRegion(r) || AUDIOREGION_IsMarker(r) || AUDIOREGION_IsLoop(r);
        return !found;
    });
    return found;
}

bool AUDIOSIGNAL_HasRegionsInTrack(_AUDIOSIGNAL* signal, int track) {
    bool found = false;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        found = AUDIOREGION_IsRegion(r) && trackOf(r) == track;
        return !found;
    });
    return found;
}

bool AUDIOSIGNAL_ContainsRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region) {
    if (!region) return false;
    bool found = false;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        found = AUDIOREGION_Compare(r, region);
        return !found;
    });
    return found;
}

_AUDIOREGION* AUDIOSIGNAL_FindRegion(_AUDIOSIGNAL* signal, int track, const char* label, const char* comment,
                                     double begin, double end) {
    _AUDIOREGION* found = nullptr;
    const int32_t beginMs = wholeMilliseconds(begin), endMs = wholeMilliseconds(end);
    auto visit = [&](_AUDIOREGION* r) {
        if (AUDIOREGION_IsDeleted(r)) return true;
        const bool match = (begin < 0 || wholeMilliseconds(AUDIOREGION_Begin(r)) == beginMs) &&
                           (end < 0 || wholeMilliseconds(AUDIOREGION_End(r)) == endMs) &&
                           (track < 0 || trackOf(r) == track) &&
                           (!label || textEquals(AUDIOREGION_GetLabel(r), label)) &&
                           (!comment || textEquals(AUDIOREGION_GetComment(r), comment));
        if (match) {
            found = r;
            return false;
        }
        if (track >= 0 && trackOf(r) < track)
            found = AUDIOREGION_FindChildRegion(r, track, label, comment, begin, end);
        return found == nullptr;
    };
    // With both times given only the top regions that can hold the span are looked at (the
    // duplicate check of region file reads made them quadratic). Times match to the whole
    // millisecond, so the window is widened by two.
    _ZKLIST* list = begin >= 0 && end >= 0 ? regionList(signal) : nullptr;
    zavo::regions::QueryIndex* index = list ? zavo::regions::queryIndex(signal) : nullptr;
    std::vector<_AUDIOREGION*> early;
    double from = 0.0;
    if (list && index && index->containerCandidates(list, end - 0.002, from, early)) {
        for (_AUDIOREGION* r : early)
            if (!visit(r)) return found;
        _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
        if (it && ZKLIST_IteratorSeek(it, &from, beginVersusRegion)) {
            while (void* d = ZKLIST_IteratorNextData(it)) {
                auto* r = static_cast<_AUDIOREGION*>(d);
                if (AUDIOREGION_Begin(r) > begin + 0.002) break;
                if (!visit(r)) break;
            }
            ZKLIST_IteratorEnd(it);
            return found;
        }
        if (it) ZKLIST_IteratorEnd(it);
    }
    forEachTop(signal, visit);
    return found;
}

_AUDIOREGION* AUDIOSIGNAL_FindRegionBetween(_AUDIOSIGNAL* signal, int track, double begin, double end) {
    if (!signal || track < 0 || track >= AUDIOSIGNAL_NumRegionTracks(signal)) return nullptr;
    _AUDIOREGION* found = nullptr;
    auto consider = [&](_AUDIOREGION* r) {
        if (AUDIOREGION_IsDeleted(r) || trackOf(r) > track) return;
        if (AUDIOREGION_Begin(r) <= begin && AUDIOREGION_End(r) >= end)
            found = trackOf(r) == track ? r : AUDIOREGION_FindChildRegionBetween(r, track, begin, end);
    };
    // In a list in time order only a few long regions and the regions beginning between end minus
    // the longest of the others and begin can hold the span: walking the list from its start
    // instead made reading nested region files quadratic.
    _ZKLIST* list = regionList(signal);
    zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal);
    std::vector<_AUDIOREGION*> early;
    double from = 0.0;
    if (list && index && index->containerCandidates(list, end, from, early)) {
        for (_AUDIOREGION* r : early) {
            consider(r);
            if (found) return found;
        }
        _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
        if (it && ZKLIST_IteratorSeek(it, &from, beginVersusRegion)) {
            while (void* d = ZKLIST_IteratorNextData(it)) {
                auto* r = static_cast<_AUDIOREGION*>(d);
                if (AUDIOREGION_Begin(r) > begin) break;
                consider(r);
                if (found) break;
            }
            ZKLIST_IteratorEnd(it);
            return found;
        }
        if (it) ZKLIST_IteratorEnd(it);
    }
    forEachTop(signal, [&](_AUDIOREGION* r) {
        consider(r);
        return found == nullptr;
    });
    return found;
}

_AUDIOREGION* AUDIOSIGNAL_FindFirstRegion(_AUDIOSIGNAL* signal, int track, bool highlightedOnly) {
    return findFirstOrLast(signal, track, highlightedOnly, false, false);
}

_AUDIOREGION* AUDIOSIGNAL_FindLastRegion(_AUDIOSIGNAL* signal, int track, bool highlightedOnly) {
    return findFirstOrLast(signal, track, highlightedOnly, false, true);
}

_AUDIOREGION* AUDIOSIGNAL_FindFirstSelectedRegion(_AUDIOSIGNAL* signal, int track, bool highlightedOnly) {
    return findFirstOrLast(signal, track, highlightedOnly, true, false);
}

_AUDIOREGION* AUDIOSIGNAL_FindLastSelectedRegion(_AUDIOSIGNAL* signal, int track, bool highlightedOnly) {
    return findFirstOrLast(signal, track, highlightedOnly, true, true);
}

_AUDIOREGION* AUDIOSIGNAL_FindRegionOverPositionEx(_AUDIOSIGNAL* signal, int track, int64_t position) {
    zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal);
    if (!index || track >= AUDIOREGION_MAX_TRACKS) return nullptr;
    const double t = seconds(signal, position);
    return index->with(signal, regionList(signal), [&](zavo::regions::QueryIndex& q) -> _AUDIOREGION* {
        const auto& seq = q.plainByEnd[track < 0 ? 0 : track + 1];
        const size_t i = seq.firstReaching(t);
        if (i >= seq.regions.size()) return nullptr;
        return AUDIOREGION_Begin(seq.regions[i]) <= t ? seq.regions[i] : nullptr;
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindNextMarkerFromPosition(_AUDIOSIGNAL* signal, int64_t position) {
    zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal);
    if (!index) return nullptr;
    const double t = seconds(signal, position);
    return index->with(signal, regionList(signal), [&](zavo::regions::QueryIndex& q) -> _AUDIOREGION* {
        const size_t i = q.markersByBegin.firstReaching(t);
        return i < q.markersByBegin.regions.size() ? q.markersByBegin.regions[i] : nullptr;
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindPrevMarkerFromPosition(_AUDIOSIGNAL* signal, int64_t position) {
    zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal);
    if (!index) return nullptr;
    const double t = seconds(signal, position);
    return index->with(signal, regionList(signal), [&](zavo::regions::QueryIndex& q) -> _AUDIOREGION* {
        const size_t i = q.markersByBegin.firstReaching(t);
        return i > 0 ? q.markersByBegin.regions[i - 1] : nullptr;
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindNextRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, bool highlightedOnly) {
    if (!signal || !region || !regionList(signal)) return nullptr;
    if (region->firstChild) return AUDIOREGION_GetFirstChild(region);
    if (AUDIOREGION_HasParent(region) && region->sister) return AUDIOREGION_GetSister(region);
    _AUDIOREGION* top = AUDIOREGION_TopParent(region);
    const int track = trackOf(top);
    return walkFrom(signal, top, true, [&](_AUDIOREGION* r) {
        return !AUDIOREGION_IsDeleted(r) && AUDIOREGION_IsRegion(r) && highlightOk(r, highlightedOnly) &&
               trackOf(r) == track;
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindPrevRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, bool highlightedOnly) {
    if (!signal || !region || !regionList(signal)) return nullptr;
    if (AUDIOREGION_HasBrother(region)) return AUDIOREGION_GetBrother(region);
    if (region->parent) return region->parent;
    const int track = trackOf(region);
    _AUDIOREGION* r = walkFrom(signal, region, false, [&](_AUDIOREGION* c) {
        return !AUDIOREGION_IsDeleted(c) && AUDIOREGION_IsRegion(c) && highlightOk(c, highlightedOnly) &&
               trackOf(c) == track;
    });
    while (r && r->firstChild) {
        _AUDIOREGION* last = AUDIOREGION_GetLastChild(r);
        if (!last) break;
        r = last;
    }
    return r;
}

_AUDIOREGION* AUDIOSIGNAL_FindNextOnTrackRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                bool highlightedOnly) {
    if (!signal || !region || !regionList(signal)) return nullptr;
    if (region->parent) {
        if (region->sister) return AUDIOREGION_GetSister(region);
        return AUDIOREGION_GetFirstChild(
            AUDIOSIGNAL_FindNextOnTrackRegion(signal, region->parent, highlightedOnly));
    }
    const int track = trackOf(region);
    return walkFrom(signal, region, true, [&](_AUDIOREGION* r) {
        return !AUDIOREGION_IsDeleted(r) && highlightOk(r, highlightedOnly) && trackOf(r) == track;
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindPrevOnTrackRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                bool highlightedOnly) {
    if (!signal || !region || !regionList(signal)) return nullptr;
    if (region->parent) {
        if (region->brother) return AUDIOREGION_GetBrother(region);
        return AUDIOREGION_GetLastChild(
            AUDIOSIGNAL_FindPrevOnTrackRegion(signal, region->parent, highlightedOnly));
    }
    const int track = trackOf(region);
    return walkFrom(signal, region, false, [&](_AUDIOREGION* r) {
        return !AUDIOREGION_IsDeleted(r) && highlightOk(r, highlightedOnly) && trackOf(r) == track;
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindNextTopLevelRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                 bool highlightedOnly) {
    if (!signal || !region || !regionList(signal)) return nullptr;
    return walkFrom(signal, AUDIOREGION_TopParent(region), true, [&](_AUDIOREGION* r) {
        return !AUDIOREGION_IsDeleted(r) && AUDIOREGION_IsRegion(r) && highlightOk(r, highlightedOnly) &&
               trackShown(signal, trackOf(r));
    });
}

_AUDIOREGION* AUDIOSIGNAL_FindPrevTopLevelRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                 bool highlightedOnly) {
    if (!signal || !region || !regionList(signal)) return nullptr;
    return walkFrom(signal, AUDIOREGION_TopParent(region), false, [&](_AUDIOREGION* r) {
        return !AUDIOREGION_IsDeleted(r) && AUDIOREGION_IsRegion(r) && highlightOk(r, highlightedOnly) &&
               trackShown(signal, trackOf(r));
    });
}

_AUDIOREGION* AUDIOSIGNAL_GetAudioMarker(_AUDIOSIGNAL* signal, int n) {
    if (n < 0) return nullptr;
    _AUDIOREGION* found = nullptr;
    int i = 0;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        if (!AUDIOREGION_IsMarker(r)) return true;
        found = r;
        return i++ < n;
    });
    return found;
}

_AUDIOREGION* AUDIOSIGNAL_GetAudioRegion(_AUDIOSIGNAL* signal, int n) {
    if (n < 0) return nullptr;
    _AUDIOREGION* found = nullptr;
    int i = 0;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        if (!AUDIOREGION_IsRegion(r)) return true;
        found = r;
        return i++ < n;
    });
    return found;
}

int64_t AUDIOSIGNAL_GetNextMarkerPosition(_AUDIOSIGNAL* signal, int64_t position) {
    if (!signal || position < 0 || position >= AUDIOSIGNAL_NumFrames(signal)) return -1;
    const int64_t frames = AUDIOSIGNAL_NumFrames(signal);
    zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal);
    if (!index) return frames;
    const double t = seconds(signal, position + 1);
    return index->with(signal, regionList(signal), [&](zavo::regions::QueryIndex& q) -> int64_t {
        if (std::binary_search(q.selectedEndFrames.begin(), q.selectedEndFrames.end(), position))
            return position;
        auto it = std::upper_bound(q.edges.begin(), q.edges.end(), t);
        if (it == q.edges.end()) return frames;
        return AUDIO_Time2Sample(&signalFormat(signal), *it);
    });
}

int64_t AUDIOSIGNAL_GetPrevMarkerPosition(_AUDIOSIGNAL* signal, int64_t position) {
    if (!signal || position < 0) return -1;
    const int64_t frames = AUDIOSIGNAL_NumFrames(signal);
    if (position >= frames) position = frames - 1;
    zavo::regions::QueryIndex* index = zavo::regions::queryIndex(signal);
    if (!index) return 0;
    const double t = seconds(signal, position - 1);
    return index->with(signal, regionList(signal), [&](zavo::regions::QueryIndex& q) -> int64_t {
        if (std::binary_search(q.selectedBeginFrames.begin(), q.selectedBeginFrames.end(), position))
            return position;
        auto it = std::lower_bound(q.edges.begin(), q.edges.end(), t);
        if (it == q.edges.begin()) return 0;
        return AUDIO_Time2Sample(&signalFormat(signal), *(it - 1));
    });
}

bool AUDIOSIGNAL_RegionsContainString(_AUDIOSIGNAL* signal, const char* text, bool caseSensitive) {
    if (!signal || !text) return false;
    const std::string pattern = caseSensitive ? std::string(text) : lowered(text);
    bool found = false;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        found = matchesText(r, pattern, caseSensitive);
        return !found;
    });
    return found;
}

int AUDIOSIGNAL_RegionsHighlightString(_AUDIOSIGNAL* signal, const char* text, bool caseSensitive) {
    if (!signal || !text || !regionList(signal)) return -1;
    const std::string pattern = caseSensitive ? std::string(text) : lowered(text);
    int n = 0;
    forEachTop(signal, [&](_AUDIOREGION* r) {
        if (matchesText(r, pattern, caseSensitive)) {
            AUDIOREGION_Highligh(r);
            ++n;
        } else {
            AUDIOREGION_UnHighlight(r);
        }
        return true;
    });
    return n;
}

ReturnStatus AUDIOSIGNAL_SelectRegions(_AUDIOSIGNAL* signal, int track, double begin, double end) {
    return applyToRegions(signal, track, AUDIOREGION_IsVisible_Selector, select, begin, end);
}

ReturnStatus AUDIOSIGNAL_UnselectRegions(_AUDIOSIGNAL* signal, int track, double begin, double end) {
    return applyToRegions(signal, track, AUDIOREGION_IsVisible_Selector, unselect, begin, end);
}

ReturnStatus AUDIOSIGNAL_SelectAllRegions(_AUDIOSIGNAL* signal, int track) {
    return applyToRegions(signal, track, nullptr, select, 0, 0);
}

ReturnStatus AUDIOSIGNAL_UnselectAllRegionsOfTrack(_AUDIOSIGNAL* signal, int track) {
    return applyToRegions(signal, track, nullptr, unselect, 0, 0);
}

ReturnStatus AUDIOSIGNAL_UnselectAllRegions(_AUDIOSIGNAL* signal) {
    if (!signal || !regionList(signal)) return 0;
    bool ok = true;
    const bool walked = forEachTop(signal, [&](_AUDIOREGION* r) {
        if (!applyEverywhere(r, unselect)) ok = false;
        return true;
    });
    return walked && ok ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_RegionsClearHighlight(_AUDIOSIGNAL* signal) {
    if (!signal || !regionList(signal)) return 0;
    bool ok = true;
    const bool walked = forEachTop(signal, [&](_AUDIOREGION* r) {
        if (!applyEverywhere(r, unhighlight)) ok = false;
        return true;
    });
    return walked && ok ? 1 : 0;
}

} // extern "C"
