// Selections: nodes, the state's sorted list (merge on insert, split on removal, clear, invert,
// shift), the document operations under selection write access, the queries and the gesture.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "document/document_internal.h"
#include "zavo/zavo_draw.h"

// Later engine parts: the renderer, the interaction controller, zoom and region selection.
extern "C" {
__attribute__((weak)) void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h);
__attribute__((weak)) int64_t ZAVODRAW_GetHorzScaleStep(void* draw);
__attribute__((weak)) _ZAVORECT ZAVODRAW_GetSelectionVisibleRect(void* draw, const _ZAVOSELECTION* selection);
__attribute__((weak)) _ZAVOSELECTION* ZAVOCONTROL_SelectionOverPosition(void* controller, int x, int y);
__attribute__((weak)) bool ZAVOCONTROL_IsSelecting(void* controller);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ZoomEx2(_ZAVOAUDIO* h, int64_t begin, int64_t end, int flags, int what);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ApplyGainChange(_ZAVOAUDIO* h);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ResetGainChange(_ZAVOAUDIO* h);
}

namespace {

std::atomic<int64_t> g_scaleStep{-2};
std::atomic<int> g_failPastes{0};

using List = std::vector<ZavoSelection>;

ZavoSelection makeNode(double b, double e, bool active, int32_t track) {
    return ZavoSelection{b, e, static_cast<uint8_t>(active ? 1 : 0), track, nullptr, 0};
}

// Index of the first node whose end is at or after t (ends are sorted: the list is disjoint).
size_t firstEndingAtOrAfter(const List& l, double t) {
    return static_cast<size_t>(std::partition_point(l.begin(), l.end(), [t](const ZavoSelection& s) {
                                   return s.end < t;
                               }) - l.begin());
}

// Insert with merge; nodes that touch or overlap the range join it.
void insertRange(_ZAVOSTATE* s, double t0, double t1, int32_t track, bool active) {
    List& l = s->selections;
    size_t i = firstEndingAtOrAfter(l, t0);
    if (i == l.size()) {
        l.push_back(makeNode(t0, t1, active, track));
    } else if (l[i].begin > t1) {
        l.insert(l.begin() + static_cast<ptrdiff_t>(i), makeNode(t0, t1, active, track));
    } else {
        ZavoSelection& n = l[i];
        n.begin = std::min(n.begin, t0);
        n.end = std::max(n.end, t1);
        n.active = active ? 1 : 0;
        size_t j = i + 1;
        while (j < l.size() && l[j].begin <= n.end) {
            n.end = std::max(n.end, l[j].end);
            ++j;
        }
        l.erase(l.begin() + static_cast<ptrdiff_t>(i + 1), l.begin() + static_cast<ptrdiff_t>(j));
    }
    zavo::RelinkSelections(s, i ? i - 1 : 0);
}

// Removal with split.
void removeRange(_ZAVOSTATE* s, double t0, double t1) {
    List& l = s->selections;
    List out;
    out.reserve(l.size() + 1);
    for (const ZavoSelection& n : l) {
        if (n.begin > t1 || n.end < t0) {
            out.push_back(n);
        } else if (n.begin >= t0 && n.end <= t1) {
            // inside: removed
        } else if (n.begin >= t0) {
            ZavoSelection c = n;
            c.begin = t1;
            out.push_back(c);
        } else if (n.end <= t1) {
            ZavoSelection c = n;
            c.end = t0;
            out.push_back(c);
        } else {
            ZavoSelection a = n;
            a.end = t0;
            out.push_back(a);
            out.push_back(makeNode(t1, n.end, false, -1));
        }
    }
    l.swap(out);
    zavo::RelinkSelections(s);
}

// Keeps the list sorted, ordered and apart after a shift: empty nodes go, touching ones merge.
void normalize(_ZAVOSTATE* s) {
    List& l = s->selections;
    List out;
    out.reserve(l.size());
    for (ZavoSelection n : l) {
        if (n.end < n.begin) n.end = n.begin;
        if (!out.empty() && n.begin <= out.back().end) {
            out.back().end = std::max(out.back().end, n.end);
            continue;
        }
        out.push_back(n);
    }
    l.swap(out);
    zavo::RelinkSelections(s);
}

bool readAccess(_ZAVOAUDIO* h) { return zavo::Alive(h) && ZAVOAUDIO_GetReadAccessEx(h, true); }
void releaseRead(_ZAVOAUDIO* h) { ZAVOAUDIO_ReleaseReadAccess(h); }

int64_t limitedBegin(_ZAVOSTATE* s) { return s->limitedBegin < 0 ? 0 : s->limitedBegin; }
int64_t limitedEnd(_ZAVOAUDIO* h) {
    return h->state->limitedEnd < 0 ? zavo::Length(h) : h->state->limitedEnd;
}

void clearHighlight(_ZAVOAUDIO* h) {
    h->state->highlightBegin = h->state->highlightEnd = -1;
}

_ZAVOSELECTION* nodeAt(_ZAVOSTATE* s, size_t i) {
    zavo::RelinkSelections(s);
    return i < s->selections.size() ? &s->selections[i] : nullptr;
}

} // namespace

namespace zavo {

void RelinkSelections(_ZAVOSTATE* s, size_t from) {
    if (!s) return;
    List& l = s->selections;
    for (size_t i = from; i < l.size(); ++i) l[i].next = i + 1 < l.size() ? &l[i + 1] : nullptr;
}

double SampleTime(_ZAVOAUDIO* h, int64_t sample) {
    return h && h->signal ? AUDIOSIGNAL_Time(h->signal, sample) : 0.0;
}
int64_t TimeSample(_ZAVOAUDIO* h, double seconds) {
    return h && h->signal ? AUDIOSIGNAL_Sample(h->signal, seconds) : 0;
}
int64_t Length(_ZAVOAUDIO* h) { return h && h->signal ? AUDIOSIGNAL_NumFrames(h->signal) : 0; }

int64_t HorzScaleStep(_ZAVOAUDIO* h) {
    const int64_t injected = g_scaleStep.load();
    if (injected != -2) return injected;
    if (!ZAVOAUDIO_GetDrawObject || !ZAVODRAW_GetHorzScaleStep) return -1;
    void* draw = ZAVOAUDIO_GetDrawObject(h);
    return draw ? ZAVODRAW_GetHorzScaleStep(draw) : -1;
}

int Send(_ZAVOAUDIO* h, int kind, void* p1, void* p2, uint64_t flags) {
    return ZKNOTIFY_DispatcherSendEventEx(h->dispatcher, 0, kind, p1, p2, flags);
}

} // namespace zavo

using namespace zavo;

namespace {

template <typename T, typename F>
T query(_ZAVOAUDIO* h, T failure, F f) {
    if (!Alive(h) || !h->state) return failure;
    if (!readAccess(h)) return failure;
    T r = f(h->state);
    releaseRead(h);
    return r;
}

} // namespace

extern "C" {

ZAVO_API void _ZAVOTEST_SetHorzScaleStep(int64_t step) { g_scaleStep.store(step); }
ZAVO_API void _ZAVOTEST_FailMovePastes(int n) { g_failPastes.store(n); }

// ---- Intervals ----

ZAVO_API _audio_interval ZAVOINTERVAL_Null(void) { return _audio_interval{-1, -1.0, -1.0}; }
ZAVO_API _audio_interval ZAVOINTERVAL_New(double b, double e) { return _audio_interval{0, b, e}; }
ZAVO_API _audio_interval ZAVOINTERVAL_ZoomBack(double b, double e) { return _audio_interval{1, b, e}; }
ZAVO_API _audio_interval ZAVOINTERVAL_Selection(double b, double e) { return _audio_interval{2, b, e}; }
ZAVO_API _audio_interval ZAVOINTERVAL_View(double b, double e) { return _audio_interval{3, b, e}; }
ZAVO_API _audio_interval ZAVOINTERVAL_FullView(double b, double e) { return _audio_interval{4, b, e}; }

// ---- Nodes ----

ZAVO_API _ZAVOSELECTION* ZAVOSELECTION_CreateAudioSelection(_ZKMEMDESCR* memory, int32_t track, bool active,
                                                            double begin, double end) {
    auto* n = static_cast<_ZAVOSELECTION*>(memory ? ZKMEM_NewEx(memory, sizeof(_ZAVOSELECTION), 8)
                                                  : std::calloc(1, sizeof(_ZAVOSELECTION)));
    if (!n) {
        ZKDEBUG_Log(1, "ZAVOSELECTION_CreateAudioSelection: out of memory");
        return nullptr;
    }
    *n = makeNode(begin, end, active, track);
    return n;
}

ZAVO_API _ZAVOSELECTION* ZAVOSELECTION_Define(_ZAVOSELECTION* n, double t1, double t2) {
    if (!n) return nullptr;
    *n = makeNode(std::min(t1, t2), std::max(t1, t2), false, -1);
    return n;
}

ZAVO_API int64_t ZAVOSELECTION_GetBegin(_ZAVOAUDIO* h, const _ZAVOSELECTION* n) {
    return n && Alive(h) ? TimeSample(h, n->begin) : 0;
}
ZAVO_API int64_t ZAVOSELECTION_GetEnd(_ZAVOAUDIO* h, const _ZAVOSELECTION* n) {
    return n && Alive(h) ? TimeSample(h, n->end) : 0;
}
ZAVO_API int64_t ZAVOSELECTION_GetDuration(_ZAVOAUDIO* h, const _ZAVOSELECTION* n) {
    return ZAVOSELECTION_GetEnd(h, n) - ZAVOSELECTION_GetBegin(h, n);
}
ZAVO_API ReturnStatus ZAVOSELECTION_SetBegin(_ZAVOAUDIO* h, _ZAVOSELECTION* n, int64_t sample) {
    if (!n || !Alive(h)) return 0;
    n->begin = SampleTime(h, sample);
    return 1;
}
ZAVO_API ReturnStatus ZAVOSELECTION_SetEnd(_ZAVOAUDIO* h, _ZAVOSELECTION* n, int64_t sample) {
    if (!n || !Alive(h)) return 0;
    n->end = SampleTime(h, sample);
    return 1;
}
ZAVO_API double ZAVOSELECTION_GetBeginTime(const _ZAVOSELECTION* n) { return n ? n->begin : 0.0; }
ZAVO_API double ZAVOSELECTION_GetEndTime(const _ZAVOSELECTION* n) { return n ? n->end : 0.0; }
ZAVO_API double ZAVOSELECTION_GetDurationTime(const _ZAVOSELECTION* n) { return n ? n->end - n->begin : 0.0; }
ZAVO_API ReturnStatus ZAVOSELECTION_SetBeginTime(_ZAVOSELECTION* n, double t) {
    if (!n) return 0;
    n->begin = t;
    return 1;
}
ZAVO_API ReturnStatus ZAVOSELECTION_SetEndTime(_ZAVOSELECTION* n, double t) {
    if (!n) return 0;
    n->end = t;
    return 1;
}
ZAVO_API int32_t ZAVOSELECTION_GetTrackIndex(const _ZAVOSELECTION* n) { return n ? n->track : -1; }
ZAVO_API ReturnStatus ZAVOSELECTION_SetTrackIndex(_ZAVOSELECTION* n, int32_t track) {
    if (!n) return 0;
    n->track = track;
    return 1;
}
ZAVO_API ReturnStatus ZAVOSELECTION_ClrTrackIndex(_ZAVOSELECTION* n) { return ZAVOSELECTION_SetTrackIndex(n, -1); }
ZAVO_API bool ZAVOSELECTION_IsActive(const _ZAVOSELECTION* n) { return n && n->active; }
ZAVO_API ReturnStatus ZAVOSELECTION_SetActive(_ZAVOSELECTION* n, bool active) {
    if (!n) return 0;
    n->active = active ? 1 : 0;
    return 1;
}
ZAVO_API bool ZAVOSELECTION_Compare(const _ZAVOSELECTION* a, const _ZAVOSELECTION* b) {
    if (a && a == b) return true;
    if (!a || !b) return false;
    return a->begin == b->begin && a->end == b->end;
}
ZAVO_API bool ZAVOSELECTION_Overlap(const _ZAVOSELECTION* a, const _ZAVOSELECTION* b) {
    if (a && a == b) return true;
    if (!a || !b) return false;
    return std::min(a->end, b->end) > std::max(a->begin, b->begin);
}

// ---- The state's list ----

ZAVO_API _ZAVOSELECTION* ZAVOSTATE_FirstSelection(_ZAVOSTATE* s) { return s ? nodeAt(s, 0) : nullptr; }

ZAVO_API int ZAVOSTATE_CountSelections(const _ZAVOSELECTION* n) {
    int c = 0;
    for (; n; n = n->next) ++c;
    return c;
}

ZAVO_API int64_t ZAVOSTATE_SelectionsLength(_ZAVOAUDIO* h, const _ZAVOSELECTION* n) {
    if (!Alive(h)) return 0;
    int64_t total = 0;
    for (; n; n = n->next) total += TimeSample(h, n->end) - TimeSample(h, n->begin);
    return total;
}

ZAVO_API _ZAVOSELECTION* ZAVOSTATE_CopySelections(_ZAVOSTATE* s) {
    if (!s || s->selections.empty()) return nullptr;
    const size_t n = s->selections.size();
    auto* out = static_cast<_ZAVOSELECTION*>(std::malloc(n * sizeof(_ZAVOSELECTION)));
    if (!out) {
        ZKDEBUG_Log(1, "ZAVOSTATE_CopySelections: out of memory");
        return nullptr;
    }
    for (size_t i = 0; i < n; ++i) {
        out[i] = s->selections[i];
        out[i].next = i + 1 < n ? &out[i + 1] : nullptr;
    }
    return out;
}

ZAVO_API bool ZAVOSTATE_CheckSelection(_ZAVOSTATE* s, const _ZAVOSELECTION* node) {
    if (!s || !node || s->selections.empty()) return false;
    return node >= s->selections.data() && node < s->selections.data() + s->selections.size();
}

static size_t findContaining(_ZAVOSTATE* s, double t) {
    const List& l = s->selections;
    const size_t i = firstEndingAtOrAfter(l, t);
    return i < l.size() && l[i].begin <= t ? i : SIZE_MAX;
}

ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetCurrentSelection(_ZAVOSTATE* s, double t) {
    if (!s) return nullptr;
    const size_t i = findContaining(s, t);
    return i == SIZE_MAX ? nullptr : nodeAt(s, i);
}
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetPrevSelection(_ZAVOSTATE* s, double t) {
    if (!s) return nullptr;
    const size_t i = findContaining(s, t);
    return i == SIZE_MAX || i == 0 ? nullptr : nodeAt(s, i - 1);
}
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetNextSelection(_ZAVOSTATE* s, double t) {
    if (!s) return nullptr;
    const size_t i = findContaining(s, t);
    return i == SIZE_MAX ? nullptr : nodeAt(s, i + 1);
}
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetActiveSelection(_ZAVOSTATE* s) {
    if (!s) return nullptr;
    for (size_t i = 0; i < s->selections.size(); ++i)
        if (s->selections[i].active) return nodeAt(s, i);
    return nullptr;
}
ZAVO_API ReturnStatus ZAVOSTATE_SetActiveSelection(_ZAVOSTATE* s, const _ZAVOSELECTION* node) {
    if (!s || s->snapshot || s->selections.empty()) return 0;
    bool found = false;
    for (auto& n : s->selections) {
        const bool me = !found && node && (&n == node || (n.begin == node->begin && n.end == node->end));
        n.active = me ? 1 : 0;
        found = found || me;
    }
    return found;
}
ZAVO_API int ZAVOSTATE_GetActiveSelectionBorder(_ZAVOSTATE* s) {
    return s && ZAVOSTATE_GetActiveSelection(s) ? s->activeBorder : 0;
}
ZAVO_API ReturnStatus ZAVOSTATE_SetActiveSelectionBorder(_ZAVOSTATE* s, int border) {
    if (!s || s->snapshot || s->selections.empty()) return 0;
    s->activeBorder = border;
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_ClearSelectionEx(_ZAVOSTATE** ps, const _ZAVOSELECTION* removed) {
    if (!ps || !*ps || (*ps)->snapshot) return 0;
    _ZAVOSTATE* s = *ps;
    const int nRemoved = ZAVOSTATE_CountSelections(removed);
    if (!removed || nRemoved >= static_cast<int>(s->selections.size())) {
        s->selections.clear();
        s->selections.shrink_to_fit();
        s->editText.clear();
        return 1;
    }
    List kept;
    double shift = 0;
    for (const ZavoSelection& n : s->selections) {
        const _ZAVOSELECTION* r = removed;
        while (r && r->begin != n.begin) r = r->next;
        if (r) {
            shift += r->end - r->begin;
            continue;
        }
        kept.push_back(makeNode(n.begin - shift, n.end - shift, false, -1));
    }
    s->selections.swap(kept);
    normalize(s);
    return 1;
}

ZAVO_API _ZAVOSTATE* ZAVOSTATE_InvertSelection(_ZAVOSTATE* s, double duration) {
    if (!s || s->snapshot) return nullptr;
    if (s->selections.empty()) return s;
    List gaps;
    double prev = 0;
    for (const ZavoSelection& n : s->selections) {
        if (n.begin > prev) gaps.push_back(makeNode(prev, n.begin, false, -1));
        prev = n.end;
    }
    if (duration > prev) gaps.push_back(makeNode(prev, duration, false, -1));
    s->selections.swap(gaps);
    RelinkSelections(s);
    return s;
}

ZAVO_API ReturnStatus ZAVOSTATE_OffsetSelection(_ZAVOSTATE* s, double delta, double t) {
    if (!s || s->snapshot) return 0;
    List& l = s->selections;
    size_t i = firstEndingAtOrAfter(l, t);
    if (i < l.size()) {
        ZavoSelection& n = l[i];
        const bool inside = n.begin < t && t < n.end;
        n.end += delta;
        if (!inside) n.begin += delta;
        for (size_t j = i + 1; j < l.size(); ++j) {
            l[j].begin += delta;
            l[j].end += delta;
        }
    }
    if (delta < 0) normalize(s);
    return 1;
}

ZAVO_API ReturnStatus ZAVOSTATE_AdjustSampleRate(_ZAVOSTATE* s, double oldRate, double newRate) {
    if (!s || s->snapshot || !(oldRate > 0) || !(newRate > 0)) return 0;
    const double k = oldRate / newRate;
    for (auto& n : s->selections) {
        n.begin *= k;
        n.end *= k;
    }
    s->selecting.begin *= k;
    s->selecting.end *= k;
    return 1;
}

// ---- Document operations ----

ZAVO_API ReturnStatus ZAVOAUDIO_AddSelectionEx(_ZAVOAUDIO* h, int64_t a, int64_t b, int32_t track, uint32_t flags) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    _ZAVOSTATE* s = h->state;
    clearHighlight(h);
    if (a == b) {
        ZAVOAUDIO_SetCursorPositionEx2(h, 0, a, 0);
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 1;
    }
    const int64_t lo = std::max(std::min(a, b), limitedBegin(s));
    const int64_t hi = std::min(std::max(a, b), limitedEnd(h));
    if (lo > hi) {
        // Wholly outside the limited range: nothing to select.
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 0;
    }
    double t0 = SampleTime(h, lo), t1 = SampleTime(h, hi);
    const int64_t target = std::clamp(b, lo, hi);
    if (!Send(h, ZAVOAUDIO_BEFORE_SELECTION_ADD, &t0, &t1, flags) || !(t0 <= t1)) {
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 0;
    }
    s->cursors[0].position = target;
    s->cursors[0].visible = false;
    const bool wasEmpty = s->selections.empty();
    insertRange(s, t0, t1, track, flags & ZAVOSELECTION_MAKE_ACTIVE);
    if (t0 != t1 || wasEmpty) Send(h, ZAVOAUDIO_SELECTION_ADDED, &t0, &t1, flags);
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, flags & ZAVOSELECTION_NOTIFY,
                                            s->gainChangeActive ? ZAVOSTATE_FULL_CHANGE_MASK : 4);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_DelSelection(_ZAVOAUDIO* h, int64_t a, int64_t b) {
    if (!Alive(h) || !h->signal) return 0;
    double t0 = SampleTime(h, std::max<int64_t>(std::min(a, b), 0));
    double t1 = SampleTime(h, std::min(std::max(a, b), Length(h)));
    if (t0 >= t1) return 1;
    if (!ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    double s0 = t0, s1 = t1;
    if (!Send(h, ZAVOAUDIO_BEFORE_SELECTION_DELETE, &s0, &s1, 0) || !(s0 < s1)) {
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 0;
    }
    removeRange(h->state, s0, s1);
    if (h->state->selections.empty()) {
        _ZAVOSTATE* st = h->state;
        ZAVOSTATE_ClearSelectionEx(&st, nullptr);
        DropRegion(h->state->focusRegion);
    }
    Send(h, ZAVOAUDIO_SELECTION_DELETED, &t0, &t1, 0);
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, true, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ClearSelectionEx2(_ZAVOAUDIO* h, const _ZAVOSELECTION* removed, uint32_t flags) {
    if (!Alive(h) || !h->signal || !h->state) return 0;
    if (h->state->selections.empty()) return 1;
    if (!ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    h->state->highlightBegin = h->state->highlightEnd = -1;
    if (!Send(h, ZAVOAUDIO_BEFORE_SELECTION_CLEAR, nullptr, nullptr, flags)) {
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 0;
    }
    if (h->state->gainChangeActive) {
        if (ZKSETTINGS_GetBoolEx(nullptr, "libzavo.editoptions.apply_gain_on_clear_selections=[1]")) {
            if (ZAVOAUDIO_ApplyGainChange) ZAVOAUDIO_ApplyGainChange(h);
        } else if (ZAVOAUDIO_ResetGainChange) {
            ZAVOAUDIO_ResetGainChange(h);
        }
    }
    if ((flags & ZAVOSELECTION_UNDO) &&
        ZKSETTINGS_GetBoolEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=[1]"))
        ZAVOAUDIO_CreateUndoEx(h, "Selection", true);
    _ZAVOSTATE* st = h->state;
    ZAVOSTATE_ClearSelectionEx(&st, removed);
    if (!h->state->selections.empty()) h->state->cursors[0].visible = false;
    if (flags & ZAVOSELECTION_NOTIFY) Send(h, ZAVOAUDIO_SELECTION_CLEAR, nullptr, nullptr, flags);
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, flags & ZAVOSELECTION_NOTIFY, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SelectAudioEx(_ZAVOAUDIO* h, int64_t from, int64_t to, int32_t track, uint32_t flags) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    ReturnStatus ok = ZAVOAUDIO_ClearSelectionEx2(h, nullptr, flags | 0xF);
    if (ok) {
        if (from == to) ok = ZAVOAUDIO_SetCursorPositionEx2(h, 0, from, flags & ZAVOSELECTION_NOTIFY);
        else ok = ZAVOAUDIO_AddSelectionEx(h, from, to, track, flags);
    }
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
    return ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SelectAll(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    if (h->state->currentRegion) {
        const int t = AUDIOREGION_GetTrackIndex(static_cast<_AUDIOREGION*>(h->state->currentRegion));
        return ZAVOAUDIO_SelectAllRegionsEx(h, ZAVOAUDIO_CustomTrackUniqId(h, t));
    }
    return ZAVOAUDIO_SelectAudioEx(h, 0, Length(h), -1, 7);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToStart(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    return ZAVOAUDIO_SelectAudioEx(h, h->state->cursors[0].position, 0, -1, 7);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToEnd(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    return ZAVOAUDIO_SelectAudioEx(h, h->state->cursors[0].position, Length(h), -1, 7);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectVisible(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    return ZAVOAUDIO_SelectAudioEx(h, h->state->viewBegin, h->state->viewEnd, -1, 7);
}

ZAVO_API ReturnStatus ZAVOAUDIO_InvertSelection(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    if (!Send(h, ZAVOAUDIO_BEFORE_SELECTION_INVERT)) {
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 0;
    }
    ZAVOSTATE_InvertSelection(h->state, AUDIOSIGNAL_Length(h->signal));
    Send(h, ZAVOAUDIO_SELECTION_INVERT);
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, true, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_OffsetSelectionsFromPosition(_ZAVOAUDIO* h, int64_t delta, int64_t position) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    const double t = SampleTime(h, position);
    const double d = SampleTime(h, position + delta) - t;
    ZAVOSTATE_OffsetSelection(h->state, d, t);
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_MoveSelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selections, int64_t p,
                                                 int cutFlags, int altCutFlags, const char* label) {
    if (!Alive(h) || !selections || !ZAVOAUDIO_IsEditable(h)) return 0;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    _AUDIOSIGNAL* dup = h->signal ? Duplicate(h->signal, 0) : nullptr;
    _AUDIOSIGNAL* old = dup ? AUDIOSIGNAL_GetReference(h->signal) : nullptr;
    const int64_t oldLength = Length(h);
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!dup || !old) {
        if (dup) AUDIOSIGNAL_Destroy(dup);
        ZKDEBUG_Log(1, "ZAVOAUDIO_MoveSelectionsEx: cannot duplicate the signal");
        return 0;
    }
    const int flags = altCutFlags ? (altCutFlags | 0x10000) : cutFlags;
    auto fail = [&](const char* why) {
        AUDIOSIGNAL_Destroy(dup);
        AUDIOSIGNAL_Destroy(old);
        ZKDEBUG_Log(1, "ZAVOAUDIO_MoveSelectionsEx: %s", why);
        return 0;
    };
    int64_t s = 0, insert = p, start = p;
    for (const _ZAVOSELECTION* n = selections; n; n = n->next) {
        int64_t b = AUDIOSIGNAL_Sample(dup, n->begin), e = AUDIOSIGNAL_Sample(dup, n->end);
        if (b < p) {
            b -= s;
            e -= s;
        }
        if (e <= b) continue;
        _AUDIOSIGNAL* piece = AUDIOSIGNAL_CutEx(dup, nullptr, flags, b, e, 0.0);
        if (!piece) return fail("a cut failed");
        const int64_t cut = e - b;
        if (b < insert) {
            insert -= cut;
            start -= cut;
        }
        int64_t pasted = 0;
        int32_t err = 0;
        int failNow = g_failPastes.load();
        bool ok = false;
        if (failNow > 0 && g_failPastes.compare_exchange_strong(failNow, failNow - 1)) ok = false;
        else ok = AUDIOSIGNAL_PasteEx2(dup, piece, 0, insert, insert, &pasted, &err);
        AUDIOSIGNAL_Destroy(piece);
        if (!ok) return fail("a paste failed");
        insert += pasted;
        s += pasted;
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return fail("no edit access");
    _ZAVOUNDOSCRIPT* script = ZAVOUNDO_CreateUndoScript(h, label ? label : "Move", h->state);
    if (!script || !ZAVOUNDO_ReplaceSignal(script, old)) {
        if (script) ZAVOUNDO_DestroyUndoScript(h, script);
        else AUDIOSIGNAL_Destroy(old);
        ZAVOAUDIO_ReleaseEditAccess(h);
        AUDIOSIGNAL_Destroy(dup);
        ZKDEBUG_Log(1, "ZAVOAUDIO_MoveSelectionsEx: cannot record the undo step");
        return 0;
    }
    if (!ZAVOUNDO_PushUndoScript(h, script)) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        AUDIOSIGNAL_Destroy(dup);
        ZKDEBUG_Log(1, "ZAVOAUDIO_MoveSelectionsEx: cannot push the undo step");
        return 0;
    }
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetAudioSignal(h, dup);
    if (previous) AUDIOSIGNAL_Destroy(previous);
    const int64_t length = Length(h);
    _ZAVOSTATE* st = h->state;
    if (length > oldLength && ZAVOAUDIO_ZoomEx2)
        ZAVOAUDIO_ZoomEx2(h, st->viewBegin, st->viewEnd + (length - oldLength), 0, 15);
    ZAVOAUDIO_ClearSelectionEx2(h, selections, 0xB);
    ZAVOSTATE_OffsetSelection(st, SampleTime(h, s), SampleTime(h, start));
    ZAVOAUDIO_AddSelectionEx(h, start, start + s, -1, 7);
    if (st->viewEnd > length) {
        const int64_t len = st->viewEnd - st->viewBegin;
        st->viewEnd = std::max<int64_t>(length, 1);
        st->viewBegin = std::max<int64_t>(0, st->viewEnd - len);
    }
    if (st->cursors[0].position > length) st->cursors[0].position = std::max<int64_t>(0, length - 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ZAVOSTATE_NotifyChanges(h, true, ZAVOSTATE_FULL_CHANGE_MASK);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ClrSelectionTrackIndex(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel) {
    if (!Alive(h) || !sel || !ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    bool found = false, cleared = false;
    for (auto& n : h->state->selections)
        if (ZAVOSELECTION_Compare(&n, sel)) {
            found = true;
            if (n.track > 0) {
                n.track = -1;
                cleared = true;
            }
            break;
        }
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, cleared, ZAVOSTATE_FULL_CHANGE_MASK);
    return found;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetActiveSelection(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel) {
    if (!Alive(h) || !h->state) return 0;
    if (sel && sel->active && ZAVOSTATE_CheckSelection(h->state, sel)) return 1;
    const ReturnStatus ok = ZAVOSTATE_SetActiveSelection(h->state, sel);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetActiveSelectionBorderEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel, int border,
                                                           bool* changed) {
    if (changed) *changed = false;
    if (!Alive(h) || !h->state) return 0;
    if (sel) {
        _ZAVOSELECTION* active = ZAVOSTATE_GetActiveSelection(h->state);
        if (!ZAVOSELECTION_Compare(active, sel)) return 1;
    } else {
        border = 0;
    }
    if (border != h->state->activeBorder) {
        h->state->activeBorder = border;
        if (changed) *changed = true;
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetActiveSelectionBorder(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel, int border) {
    return ZAVOAUDIO_SetActiveSelectionBorderEx(h, sel, border, nullptr);
}

// ---- Queries (non-blocking read access) ----


ZAVO_API bool ZAVOAUDIO_HasSelection(_ZAVOAUDIO* h) {
    return query(h, false, [](_ZAVOSTATE* s) { return !s->selections.empty(); });
}
ZAVO_API int ZAVOAUDIO_CountSelections(_ZAVOAUDIO* h) {
    if (Alive(h) && !h->state) return -1;
    return query(h, 0, [](_ZAVOSTATE* s) { return static_cast<int>(s->selections.size()); });
}
ZAVO_API int64_t ZAVOAUDIO_SelectionBegin(_ZAVOAUDIO* h) {
    return query(h, int64_t{-1}, [h](_ZAVOSTATE* s) {
        return s->selections.empty() ? -1 : TimeSample(h, s->selections.front().begin);
    });
}
ZAVO_API int64_t ZAVOAUDIO_SelectionEnd(_ZAVOAUDIO* h) {
    return query(h, int64_t{-1}, [h](_ZAVOSTATE* s) {
        return s->selections.empty() ? -1 : TimeSample(h, s->selections.back().end);
    });
}
ZAVO_API int64_t ZAVOAUDIO_SelectionLength(_ZAVOAUDIO* h) {
    return query(h, int64_t{0}, [h](_ZAVOSTATE* s) {
        int64_t t = 0;
        for (auto& n : s->selections) t += TimeSample(h, n.end) - TimeSample(h, n.begin);
        return t;
    });
}
ZAVO_API int64_t ZAVOAUDIO_SelectionAnchor(_ZAVOAUDIO* h) {
    return query(h, int64_t{-1}, [h](_ZAVOSTATE* s) -> int64_t {
        if (s->selections.empty()) return -1;
        const int64_t b = TimeSample(h, s->selections.front().begin);
        return b == s->cursors[0].position ? TimeSample(h, s->selections.front().end) : b;
    });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectionInverval(_ZAVOAUDIO* h, _audio_interval* out) {
    if (!out) return 0;
    *out = ZAVOINTERVAL_Null();
    return query(h, 0, [out](_ZAVOSTATE* s) {
        if (s->selections.empty()) return 0;
        *out = ZAVOINTERVAL_Selection(s->selections.front().begin, s->selections.back().end);
        return 1;
    });
}
ZAVO_API ReturnStatus ZAVOAUDIO_Selection(_ZAVOAUDIO* h, _ZAVOSELECTION* out, int index) {
    if (!out) return 0;
    return query(h, 0, [h, out, index](_ZAVOSTATE* s) {
        if (index < 0 || static_cast<size_t>(index) >= s->selections.size()) {
            *out = makeNode(-1, -1, false, -1);
            return 0;
        }
        *out = s->selections[static_cast<size_t>(index)];
        out->next = nullptr;
        out->disabledChannels = h->signal ? ~AUDIOSIGNAL_GetActiveChannelMask(h->signal) : 0;
        return 1;
    });
}
ZAVO_API ReturnStatus ZAVOAUDIO_FirstSelection(_ZAVOAUDIO* h, _ZAVOSELECTION* out) {
    if (!out) return 0;
    return query(h, 0, [out](_ZAVOSTATE* s) {
        if (s->selections.empty()) {
            *out = makeNode(-1, -1, false, -1);
            return 0;
        }
        *out = s->selections.front();
        out->next = nullptr;
        return 1;
    });
}
ZAVO_API ReturnStatus ZAVOAUDIO_LastSelection(_ZAVOAUDIO* h, _ZAVOSELECTION* out) {
    if (!out) return 0;
    return query(h, 0, [out](_ZAVOSTATE* s) {
        if (s->selections.empty()) {
            *out = makeNode(-1, -1, false, -1);
            return 0;
        }
        *out = s->selections.back();
        out->next = nullptr;
        return 1;
    });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_ActiveSelectionEx(_ZAVOAUDIO* h, int slot) {
    return query(h, static_cast<_ZAVOSELECTION*>(nullptr), [slot](_ZAVOSTATE* s) -> _ZAVOSELECTION* {
        (void)slot; // toolbars attached to a selection come with the visual configuration
        return ZAVOSTATE_GetActiveSelection(s);
    });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_ActiveSelection(_ZAVOAUDIO* h) { return ZAVOAUDIO_ActiveSelectionEx(h, 0); }
ZAVO_API ReturnStatus ZAVOAUDIO_ActiveSelectionSnapshot(_ZAVOAUDIO* h, _ZAVOSELECTION* out) {
    if (!out) return 0;
    return query(h, 0, [out](_ZAVOSTATE* s) {
        _ZAVOSELECTION* a = ZAVOSTATE_GetActiveSelection(s);
        if (!a) return 0;
        *out = *a;
        out->next = nullptr;
        return 1;
    });
}
ZAVO_API int ZAVOAUDIO_ActiveSelectionBorder(_ZAVOAUDIO* h) {
    return query(h, 0, [](_ZAVOSTATE* s) { return ZAVOSTATE_GetActiveSelectionBorder(s); });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_CurrentSelection(_ZAVOAUDIO* h) {
    return query(h, static_cast<_ZAVOSELECTION*>(nullptr), [h](_ZAVOSTATE* s) {
        return ZAVOSTATE_GetCurrentSelection(s, SampleTime(h, s->cursors[0].position));
    });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_PrevSelection(_ZAVOAUDIO* h) {
    return query(h, static_cast<_ZAVOSELECTION*>(nullptr), [h](_ZAVOSTATE* s) {
        return ZAVOSTATE_GetPrevSelection(s, SampleTime(h, s->cursors[0].position));
    });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_NextSelection(_ZAVOAUDIO* h) {
    return query(h, static_cast<_ZAVOSELECTION*>(nullptr), [h](_ZAVOSTATE* s) {
        return ZAVOSTATE_GetNextSelection(s, SampleTime(h, s->cursors[0].position));
    });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverTime(_ZAVOAUDIO* h, double t) {
    return query(h, static_cast<_ZAVOSELECTION*>(nullptr), [t](_ZAVOSTATE* s) {
        return ZAVOSTATE_GetCurrentSelection(s, t);
    });
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverSample(_ZAVOAUDIO* h, int64_t sample) {
    if (!Alive(h) || !h->signal) return nullptr;
    return ZAVOAUDIO_SelectionOverTime(h, SampleTime(h, sample));
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverPosition(_ZAVOAUDIO* h, int x, int y) {
    if (!Alive(h) || !ZAVOAUDIO_GetDrawObject || !ZAVOCONTROL_SelectionOverPosition) return nullptr;
    void* c = ZAVOAUDIO_GetDrawObject(h);
    return c ? ZAVOCONTROL_SelectionOverPosition(c, x, y) : nullptr;
}
ZAVO_API int64_t ZAVOAUDIO_GetSelectionResizeBorder(_ZAVOAUDIO* h, int64_t sample) {
    return query(h, int64_t{-1}, [h, sample](_ZAVOSTATE* s) -> int64_t {
        if (s->selections.size() != 1) return s->cursors[0].position;
        const int64_t b = TimeSample(h, s->selections[0].begin), e = TimeSample(h, s->selections[0].end);
        return std::llabs(sample - b) < std::llabs(sample - e) ? e : b;
    });
}
ZAVO_API int64_t ZAVOAUDIO_GetNearestVisibleSelectionBorderPosition(_ZAVOAUDIO* h, int64_t sample) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetDrawObject)
        return -1;
    void* d = ZAVOAUDIO_GetDrawObject(h);
    return d ? ZAVODRAW_GetNearestVisibleSelectionBorderPosition(d, AUDIOSIGNAL_GetFormatRef(h->signal), sample) : -1;
}
ZAVO_API _ZAVORECT ZAVOAUDIO_GetSelectionVisibleRect(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel) {
    if (Alive(h) && sel && ZAVOAUDIO_GetDrawObject && ZAVODRAW_GetSelectionVisibleRect) {
        void* d = ZAVOAUDIO_GetDrawObject(h);
        if (d) return ZAVODRAW_GetSelectionVisibleRect(d, sel);
    }
    return ZAVOUTIL_DefineRect(0, 0, 0, 0);
}
ZAVO_API bool ZAVOAUDIO_CheckSelection(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel) {
    if (!Alive(h) || !ZAVOAUDIO_GetDrawObject || !ZAVOAUDIO_GetDrawObject(h)) return false;
    return query(h, false, [sel](_ZAVOSTATE* s) { return ZAVOSTATE_CheckSelection(s, sel); });
}
ZAVO_API float ZAVOAUDIO_SelectionGain(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel) {
    if (!Alive(h) || !h->state || !sel) return 0.0f;
    _ZAVOSTATE* s = h->state;
    if (s->gainChangeActive && (s->gainChange == 1.0f || sel->active)) return s->gainChange;
    return 1.0f;
}
ZAVO_API int64_t ZAVOAUDIO_LimitedBegin(_ZAVOAUDIO* h) {
    return Alive(h) && h->state ? limitedBegin(h->state) : 0;
}
ZAVO_API int64_t ZAVOAUDIO_LimitedEnd(_ZAVOAUDIO* h) { return Alive(h) && h->state ? limitedEnd(h) : 0; }
ZAVO_API int64_t ZAVOAUDIO_LimitedLength(_ZAVOAUDIO* h) { return ZAVOAUDIO_LimitedEnd(h) - ZAVOAUDIO_LimitedBegin(h); }

// ---- The selecting gesture ----

ZAVO_API ReturnStatus ZAVOAUDIO_UpdateSelecting(_ZAVOAUDIO* h, int64_t a, int64_t b) {
    if (!Alive(h) || !h->signal) return 0;
    _ZAVOSTATE* s = h->state;
    const int64_t n = Length(h);
    int64_t lo = std::max<int64_t>(0, std::min(a, b)), hi = std::min(std::max(a, b), n);
    int64_t target = std::clamp<int64_t>(b, 0, n);
    if (s->visualToolKind == 8) {
        const int64_t l = s->tools.left, r = s->tools.right;
        if (b >= a && hi > l && hi < r) hi = target = l;
        if (b < a && lo > l && lo < r) lo = target = r;
    }
    s->selecting.begin = SampleTime(h, lo);
    s->selecting.end = SampleTime(h, hi);
    s->cursors[0].position = target;
    s->cursors[0].visible = false;
    DropRegion(s->focusRegion);
    Send(h, ZAVOAUDIO_SELECTING_UPDATE, &lo, &hi, 0);
    ZAVOSTATE_NotifyChanges(h, false, 2);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetSelectingKind(_ZAVOAUDIO* h, int kind) {
    if (!Alive(h) || !h->state) return 0;
    h->state->selectingKind = kind;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetSelectingTrackIndex(_ZAVOAUDIO* h, int32_t track) {
    if (!Alive(h) || !h->state) return 0;
    h->state->selecting.track = track;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CommitSelectingEx(_ZAVOAUDIO* h, int32_t track) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetSelectionWriteAccess(h)) return 0;
    _ZAVOSTATE* s = h->state;
    const int64_t b = TimeSample(h, s->selecting.begin), e = TimeSample(h, s->selecting.end);
    if (b == e) {
        if (s->selections.empty()) s->cursors[0].visible = true;
        ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
        return 1;
    }
    const int64_t cursor = s->cursors[0].position;
    const int64_t anchor = b == cursor ? e : b;
    ReturnStatus ok = 1;
    switch (s->selectingKind) {
    case 2: ok = ZAVOAUDIO_AddSelectionEx(h, anchor, cursor, track, 0); break;
    case 3: ok = ZAVOAUDIO_DelSelection(h, anchor, cursor); break;
    case 1: ok = ZAVOAUDIO_SelectAudioEx(h, anchor, cursor, track, 0); break;
    default: break;
    }
    s->selecting.begin = s->selecting.end = SampleTime(h, s->cursors[0].position);
    s->selecting.track = -1;
    if (!s->selections.empty()) ZAVOSTATE_SetActiveSelection(s, &s->selections.front());
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, true, 2);
    return ok;
}

ZAVO_API ReturnStatus ZAVOAUDIO_CancelSelecting(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    _ZAVOSTATE* s = h->state;
    s->selecting.begin = s->selecting.end = SampleTime(h, s->cursors[0].position);
    s->selecting.track = -1;
    s->selectingKind = 1;
    ZAVOSTATE_NotifyChanges(h, false, 2);
    return 1;
}

ZAVO_API int64_t ZAVOAUDIO_GetSelectingBegin(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    return TimeSample(h, std::min(h->state->selecting.begin, h->state->selecting.end));
}
ZAVO_API int64_t ZAVOAUDIO_GetSelectingEnd(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return 0;
    return TimeSample(h, std::max(h->state->selecting.begin, h->state->selecting.end));
}
ZAVO_API int64_t ZAVOAUDIO_GetSelectingLength(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_GetSelectingEnd(h) - ZAVOAUDIO_GetSelectingBegin(h);
}
ZAVO_API bool ZAVOAUDIO_IsSelecting(_ZAVOAUDIO* h) {
    if (!Alive(h) || !ZAVOAUDIO_GetDrawObject || !ZAVOCONTROL_IsSelecting) return false;
    void* c = ZAVOAUDIO_GetDrawObject(h);
    return c && ZAVOCONTROL_IsSelecting(c);
}

} // extern "C"
