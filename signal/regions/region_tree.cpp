// Region trees: shares, child lists, navigation, descendants, searches and the time edits that
// keep a tree consistent.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "regions/region_internal.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_regiontree.h"
#include "zavosignal/audio_signal.h"

namespace zavo::regions {

namespace {
std::atomic<uint64_t> epoch{1};
std::atomic<uint64_t> placedEpoch{1};
} // namespace

void touch() {
    epoch.fetch_add(1, std::memory_order_relaxed);
}

uint64_t changeEpoch() {
    return epoch.load(std::memory_order_relaxed);
}

void touchPlacedTimes() {
    placedEpoch.fetch_add(1, std::memory_order_release);
}

uint64_t placedTimesEpoch() {
    return placedEpoch.load(std::memory_order_acquire);
}

} // namespace zavo::regions

namespace {

using zavo::regions::flagsOf;

// Deleted by its own flag: children of a deleted region are reached only through it.
bool ownDeleted(const _AUDIOREGION* r) {
    return !r->core || (flagsOf(r->core) & AUDIOREGION_FLAG_DELETED) != 0;
}

int trackOf(const _AUDIOREGION* r) {
    return r->core ? r->core->trackIndex : -1;
}

int countVisible(const _AUDIOREGION* r) {
    int n = 0;
    for (const _AUDIOREGION* c = r->firstChild; c; c = c->sister)
        if (!ownDeleted(c)) n += 1 + countVisible(c);
    return n;
}

void collectVisible(_AUDIOREGION* r, _AUDIOREGION** out, int capacity, int& n) {
    for (_AUDIOREGION* c = r->firstChild; c && n < capacity; c = c->sister) {
        if (ownDeleted(c)) continue;
        out[n++] = c;
        collectVisible(c, out, capacity, n);
    }
}

int countAll(const _AUDIOREGION* r) {
    int n = 0;
    for (const _AUDIOREGION* c = r->firstChild; c; c = c->sister)
        n += 1 + countAll(c);
    return n;
}

void revert(_AUDIOREGION* r) {
    _AUDIOREGION* last = nullptr;
    for (_AUDIOREGION* c = r->firstChild; c;) {
        revert(c);
        _AUDIOREGION* next = c->sister;
        std::swap(c->brother, c->sister);
        last = c;
        c = next;
    }
    if (!last) return;
    r->firstChild = last;
    // Deleted children keep stale shares: counting them would open gaps between the others.
    double running = 0;
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (ownDeleted(c)) continue;
        c->beginShare = running;
        running += c->lengthShare;
    }
}

// Visits the matching descendants of r in the traversal order of the track rules; visit answers
// false to stop.
template <typename Visit>
bool visitChildren(_AUDIOREGION* r, AUDIOREGION_SELECTOR selector, uint64_t parameter, int track,
                   double begin, double end, Visit&& visit) {
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (!c->core) continue;
        const int t = trackOf(c);
        if (track < 0) {
            if ((!selector || selector(c, parameter, begin, end)) && !visit(c)) return false;
            if (!visitChildren(c, selector, parameter, track, begin, end, visit)) return false;
        } else if (t == track) {
            if ((!selector || selector(c, parameter, begin, end)) && !visit(c)) return false;
        } else if (t < track) {
            if (!visitChildren(c, selector, parameter, track, begin, end, visit)) return false;
        }
    }
    return true;
}

bool textEquals(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

_AUDIOREGION* findChild(_AUDIOREGION* r, int track, const char* label, const char* comment, double begin,
                        double end) {
    if (!r->firstChild || trackOf(r) >= track) return nullptr;
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (ownDeleted(c)) continue;
        const bool match = (begin < 0 || AUDIOREGION_Begin(c) == begin) &&
                           (end < 0 || AUDIOREGION_End(c) == end) && (track < 0 || trackOf(c) == track) &&
                           (!label || textEquals(c->core->label, label)) &&
                           (!comment || textEquals(c->core->comment, comment));
        if (match) return c;
        if (_AUDIOREGION* found = findChild(c, track, label, comment, begin, end)) return found;
    }
    return nullptr;
}

bool ancestorHasBrother(const _AUDIOREGION* p) {
    for (; p; p = p->parent)
        if (p->brother) return true;
    return false;
}

bool ancestorHasSister(const _AUDIOREGION* p) {
    for (; p; p = p->parent)
        if (p->sister) return true;
    return false;
}

// Adds delta to the data length of a region whose data holds its absolute times.
void growLength(_AUDIOREGION* r, double delta) {
    if (r && r->core) AUDIOREGION_SetLength(r, r->core->length + delta);
}

double signalLength(_AUDIOSIGNAL* signal) {
    return AUDIOSIGNAL_Length(signal);
}

// One edge of a region: its begin (the siblings before it are brothers) or its end (sisters).
// The expressions are those of each side written out, so both sides compute exactly as before.
struct Edge {
    bool end;

    _AUDIOREGION* neighbour(const _AUDIOREGION* r) const { return end ? r->sister : r->brother; }
    bool ancestorHasNeighbour(const _AUDIOREGION* p) const {
        return end ? ancestorHasSister(p) : ancestorHasBrother(p);
    }
    double at(_AUDIOREGION* r) const { return end ? AUDIOREGION_End(r) : AUDIOREGION_Begin(r); }
    // How much a region grows when this edge moves from `from` to `to`.
    double growth(double from, double to) const { return end ? to - from : from - to; }
    // The edge moved outward by d.
    double outward(double edge, double d) const { return end ? edge + d : edge - d; }
    // x kept within the neighbour's far edge.
    double limit(double x, double far) const { return end ? std::min(x, far) : std::max(x, far); }
    ReturnStatus change(_AUDIOREGION* r, int mode, _AUDIOSIGNAL* signal, double x) const {
        return end ? AUDIOREGION_ChangeEnd(r, mode, signal, x) : AUDIOREGION_ChangeBegin(r, mode, signal, x);
    }
};

// Moves one edge of a child region to x. Mode 0 takes the room from the neighbour, or moves the
// parent's edge along; mode 1 stretches the parent; other modes fail where they would be needed.
ReturnStatus moveChildEdge(const Edge& edge, _AUDIOREGION* region, int mode, _AUDIOSIGNAL* signal, double x) {
    _AUDIOREGION* parent = region->parent;
    bool stretch = false;
    if (_AUDIOREGION* neighbour = edge.neighbour(region)) {
        if (mode == 1) {
            stretch = true;
        } else if (mode == 0) {
            x = edge.limit(x, edge.at(neighbour));
            const double d = edge.growth(edge.at(region), x);
            AUDIOREGION_AdjustChildValues(parent);
            growLength(region, d);
            growLength(neighbour, -d);
            zavo::regions::adjustChildShares(parent);
        } else {
            return 0;
        }
    } else if (!edge.ancestorHasNeighbour(parent)) {
        const double d = edge.growth(edge.at(region), x);
        AUDIOREGION_AdjustChildValues(parent);
        growLength(region, d);
        if (!edge.change(parent, mode, signal, x)) return 0;
        zavo::regions::adjustChildShares(parent);
    } else if (mode == 0) {
        const double was = edge.at(region);
        AUDIOREGION_AdjustChildValues(parent);
        if (!edge.change(parent, 0, signal, x)) return 0;
        growLength(region, edge.growth(was, x));
        zavo::regions::adjustChildShares(parent);
    } else if (mode == 1) {
        stretch = true;
    } else {
        return 0;
    }
    if (stretch) {
        const double d = edge.growth(edge.at(region), x);
        const double pe = edge.at(parent);
        AUDIOREGION_AdjustChildValues(parent);
        if (!edge.change(parent, 1, signal, edge.outward(pe, d))) return 0;
        growLength(region, edge.growth(pe, edge.at(parent)));
        zavo::regions::adjustChildShares(parent);
    }
    return AUDIOSIGNAL_SetRegionModified(signal, region);
}

} // namespace

extern "C" {

ReturnStatus AUDIOREGION_AdjustChildShares(_AUDIOREGION* region) {
    zavo::regions::adjustChildShares(region);
    return 1;
}

ReturnStatus AUDIOREGION_AdjustChildValues(_AUDIOREGION* region) {
    if (!region) return 1;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->sister) {
        if (ownDeleted(c)) continue;
        const double begin = AUDIOREGION_Begin(c), length = AUDIOREGION_Length(c);
        AUDIOREGION_SetBegin(c, begin);
        AUDIOREGION_SetLength(c, length);
    }
    return 1;
}

ReturnStatus AUDIOREGION_InsertChildRegion(_AUDIOREGION* parent, _AUDIOREGION* child) {
    if (!parent || !child || !child->core || parent == child) return 0;
    child->brother = nullptr;
    child->sister = nullptr;
    _AUDIOREGION* last = nullptr;
    _AUDIOREGION* x = parent->firstChild;
    for (; x; x = x->sister) {
        if (x->core && x->core->begin >= child->core->begin) break;
        last = x;
    }
    if (x) {
        child->sister = x;
        child->brother = x->brother;
        if (x->brother)
            x->brother->sister = child;
        else
            parent->firstChild = child;
        x->brother = child;
    } else if (last) {
        last->sister = child;
        child->brother = last;
    } else {
        parent->firstChild = child;
    }
    zavo::regions::adjustChildShares(parent);
    return 1;
}

ReturnStatus AUDIOREGION_SetParent(_AUDIOREGION* region, _AUDIOREGION* parent) {
    if (!region || !parent) return 0;
    if (AUDIOREGION_Compare(region->parent, parent)) return 1;
    if (!AUDIOREGION_Detach(region)) return 0;
    if (!AUDIOREGION_InsertChildRegion(parent, region)) return 0;
    region->parent = parent;
    return 1;
}

ReturnStatus AUDIOREGION_RevertChilds(_AUDIOREGION* region) {
    if (!region) return 0;
    revert(region);
    return 1;
}

_AUDIOREGION* AUDIOREGION_GetParent(_AUDIOREGION* region) {
    return region ? region->parent : nullptr;
}

_AUDIOREGION* AUDIOREGION_TopParent(_AUDIOREGION* region) {
    if (!region) return nullptr;
    while (region->parent)
        region = region->parent;
    return region;
}

_AUDIOREGION* AUDIOREGION_GetFirstChild(_AUDIOREGION* region) {
    if (!region) return nullptr;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->sister)
        if (!ownDeleted(c)) return c;
    return nullptr;
}

_AUDIOREGION* AUDIOREGION_GetLastChild(_AUDIOREGION* region) {
    _AUDIOREGION* last = nullptr;
    if (!region) return nullptr;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->sister)
        if (!ownDeleted(c)) last = c;
    return last;
}

_AUDIOREGION* AUDIOREGION_GetBrother(_AUDIOREGION* region) {
    if (!region) return nullptr;
    for (_AUDIOREGION* c = region->brother; c; c = c->brother)
        if (!ownDeleted(c)) return c;
    return nullptr;
}

_AUDIOREGION* AUDIOREGION_GetSister(_AUDIOREGION* region) {
    if (!region) return nullptr;
    for (_AUDIOREGION* c = region->sister; c; c = c->sister)
        if (!ownDeleted(c)) return c;
    return nullptr;
}

bool AUDIOREGION_IsParent(_AUDIOREGION* region) {
    return region && region->firstChild;
}

bool AUDIOREGION_IsChild(_AUDIOREGION* region) {
    return region && region->parent;
}

bool AUDIOREGION_HasParent(_AUDIOREGION* region) {
    if (!region) return false;
    return region->parent || (region->core && (flagsOf(region->core) & AUDIOREGION_FLAG_HASPARENT));
}

bool AUDIOREGION_HasBrother(_AUDIOREGION* region) {
    return AUDIOREGION_HasParent(region) && region->brother;
}

bool AUDIOREGION_HasSister(_AUDIOREGION* region) {
    return AUDIOREGION_HasParent(region) && region->sister;
}

int AUDIOREGION_GetNumSiblings(_AUDIOREGION* region) {
    if (!AUDIOREGION_HasParent(region) || !region->parent) return -1;
    int n = 0;
    for (_AUDIOREGION* c = region->parent->firstChild; c; c = c->sister)
        if (!ownDeleted(c) && c->core != region->core) ++n;
    return n;
}

bool AUDIOREGION_CanDelete(_AUDIOREGION* region) {
    if (!AUDIOREGION_IsEditable(region)) return false;
    return !region->parent || AUDIOREGION_GetNumSiblings(region) != 0;
}

bool AUDIOREGION_CanMergeChilds(_AUDIOREGION* region) {
    if (!region) return false;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->sister) {
        if (ownDeleted(c)) continue;
        if (AUDIOREGION_IsSelected(c) || AUDIOREGION_CanMergeChilds(c)) return true;
    }
    return false;
}

bool AUDIOREGION_HasChildInTrack(_AUDIOREGION* region, int track) {
    if (!region) return false;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->firstChild)
        if (trackOf(c) == track) return true;
    return false;
}

int AUDIOREGION_GetNumDescendents(_AUDIOREGION* region) {
    return region ? countVisible(region) : 0;
}

int AUDIOREGION_GetDescendents(_AUDIOREGION* region, _AUDIOREGION** out, int capacity) {
    if (!region || !out || capacity <= 0) return 0;
    int n = 0;
    collectVisible(region, out, capacity, n);
    return n;
}

int AUDIOREGION_CountNumDescendents(_AUDIOREGION* region) {
    return region ? countAll(region) : 0;
}

ReturnStatus AUDIOREGION_DisposeDeletedChilds(_AUDIOREGION* region) {
    if (!region) return 0;
    for (_AUDIOREGION* c = region->firstChild; c;) {
        _AUDIOREGION* next = c->sister;
        if (ownDeleted(c)) {
            if (c->brother)
                c->brother->sister = c->sister;
            else
                region->firstChild = c->sister;
            if (c->sister) c->sister->brother = c->brother;
            c->brother = c->sister = nullptr;
            c->parent = nullptr;
            AUDIOREGION_Dispose(&c);
        } else {
            AUDIOREGION_DisposeDeletedChilds(c);
        }
        c = next;
    }
    return 1;
}

int AUDIOREGION_CountChildsOfTrack(_AUDIOREGION* region, AUDIOREGION_SELECTOR selector, uint64_t parameter,
                                   int track, double begin, double end) {
    if (!region) return 0;
    int n = 0;
    visitChildren(region, selector, parameter, track, begin, end, [&](_AUDIOREGION*) {
        ++n;
        return true;
    });
    return n;
}

int AUDIOREGION_GetChildsOfTrack(_AUDIOREGION* region, _AUDIOREGION** out, int capacity,
                                 AUDIOREGION_SELECTOR selector, uint64_t parameter, int track, double begin,
                                 double end) {
    if (!region || !out || capacity <= 0) return 0;
    int n = 0;
    visitChildren(region, selector, parameter, track, begin, end, [&](_AUDIOREGION* c) {
        out[n++] = c;
        return n < capacity;
    });
    return n;
}

ReturnStatus AUDIOREGION_ProcessChilds(_AUDIOREGION* region, AUDIOREGION_SELECTOR selector,
                                       AUDIOREGION_ACTION action, int track, uint64_t parameter, double begin,
                                       double end) {
    if (!region || !action) return 1;
    bool ok = true;
    visitChildren(region, selector, parameter, track, begin, end, [&](_AUDIOREGION* c) {
        if (!action(c)) ok = false;
        return true;
    });
    return ok ? 1 : 0;
}

_AUDIOREGION* AUDIOREGION_FindChildRegion(_AUDIOREGION* region, int track, const char* label,
                                          const char* comment, double begin, double end) {
    if (!region || !region->core) return nullptr;
    return findChild(region, track, label, comment, begin, end);
}

_AUDIOREGION* AUDIOREGION_FindChildRegionBetween(_AUDIOREGION* region, int track, double begin, double end) {
    if (!region || track < 0) return nullptr;
    _AUDIOREGION* r = region;
    while (r && r->core && trackOf(r) < track) {
        _AUDIOREGION* container = nullptr;
        for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
            if (ownDeleted(c)) continue;
            if (AUDIOREGION_Begin(c) <= begin && AUDIOREGION_End(c) >= end) {
                container = c;
                break;
            }
        }
        if (!container) return nullptr;
        if (trackOf(container) == track) return container;
        r = container;
    }
    return nullptr;
}

ReturnStatus AUDIOREGION_Offset(_AUDIOREGION* region, _AUDIOSIGNAL* signal, double seconds) {
    if (seconds == 0.0) return region && AUDIOREGION_IsEditable(region) ? 1 : 0;
    _AUDIOREGION* top = region;
    while (top && AUDIOREGION_IsEditable(top) && AUDIOREGION_HasParent(top) && top->parent)
        top = top->parent;
    if (!top || !AUDIOREGION_IsEditable(top)) return 0;
    const double bound = signal ? signalLength(signal) : AUDIOREGION_MAX_TIME;
    double d = seconds;
    const double begin = AUDIOREGION_Begin(top);
    if (begin + d < 0) d = -begin;
    if (AUDIOREGION_End(top) + d > bound) d = bound - AUDIOREGION_End(top);
    AUDIOREGION_SetBegin(top, begin + d);
    return AUDIOSIGNAL_SetRegionModified(signal, top);
}

ReturnStatus AUDIOREGION_ChangeBegin(_AUDIOREGION* region, int mode, _AUDIOSIGNAL* signal, double seconds) {
    if (!signal || !region || !AUDIOREGION_IsEditable(region)) return 0;
    double b = std::max(0.0, seconds);
    double e = AUDIOREGION_End(region);
    if (AUDIOREGION_IsMarker(region)) {
        b = std::min(b, signalLength(signal));
        e = b;
    } else {
        b = std::min(b, e);
    }
    if (!region->parent) {
        AUDIOREGION_SetBegin(region, b);
        AUDIOREGION_SetEnd(region, e);
        return AUDIOSIGNAL_SetRegionModified(signal, region);
    }
    return moveChildEdge(Edge{false}, region, mode, signal, b);
}

ReturnStatus AUDIOREGION_ChangeEnd(_AUDIOREGION* region, int mode, _AUDIOSIGNAL* signal, double seconds) {
    if (!region || !signal || !AUDIOREGION_IsEditable(region)) return 0;
    double e = std::min(seconds, signalLength(signal));
    e = std::max(e, AUDIOREGION_Begin(region));
    if (!region->parent) {
        AUDIOREGION_SetEnd(region, e);
        return AUDIOSIGNAL_SetRegionModified(signal, region);
    }
    return moveChildEdge(Edge{true}, region, mode, signal, e);
}

ReturnStatus AUDIOREGION_Clear(_AUDIOREGION* region, double from, double to) {
    if (!region || !region->core || from > to) return 0;
    if (region->firstChild) {
        AUDIOREGION_AdjustChildValues(region);
        for (_AUDIOREGION* c = region->firstChild; c; c = c->sister) {
            if (!c->core) continue;
            const double cb = c->core->begin, ce = cb + c->core->length;
            if (std::min(to, ce) - std::max(from, cb) > 0) AUDIOREGION_Clear(c, from, to);
        }
    }
    const double c = region->core->begin, l = region->core->length;
    if (from <= c && c + l <= to) {
        AUDIOREGION_DeleteEx(region, 0);
    } else if (from <= c) {
        // A region after the whole range only moves left; one across its end loses the part inside.
        const double cut = std::min(to, c) - from;
        const double inside = std::max(0.0, to - c);
        AUDIOREGION_SetLength(region, l - inside);
        AUDIOREGION_SetBegin(region, c - cut);
    } else {
        AUDIOREGION_SetLength(region, l - (std::min(to, c + l) - from));
    }
    if (region->firstChild) zavo::regions::adjustChildShares(region);
    return 1;
}

} // extern "C"
