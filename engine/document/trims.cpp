// Trims, silence detection and channel operations of documents.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <utility>
#include <vector>

#include "document/document_internal.h"
#include "document/edit_frame.h"
#include "zavo/zavo_edit.h"

using namespace zavo;
using namespace zavo::edit;

namespace {

constexpr int kMaxCombined = 32;

int64_t* heapArray(size_t n) { return static_cast<int64_t*>(std::malloc(std::max<size_t>(n, 1) * sizeof(int64_t))); }

// Hands two range arrays to the caller; -1 when they cannot be had.
int handOver(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t** begins, int64_t** ends) {
    int64_t* b = heapArray(ranges.size());
    int64_t* e = heapArray(ranges.size());
    if (!b || !e) {
        std::free(b);
        std::free(e);
        return -1;
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        b[i] = ranges[i].first;
        e[i] = ranges[i].second;
    }
    *begins = b;
    *ends = e;
    return static_cast<int>(ranges.size());
}

ReturnStatus selectRanges(_ZAVOAUDIO* h, const int64_t* b, const int64_t* e, int n) {
    if (!ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11)) return 0;
    ReturnStatus ok = 1;
    for (int i = 0; i < n; ++i)
        if (!ZAVOAUDIO_AddSelectionEx(h, b[i], e[i], -1, 7)) ok = 0;
    return ok;
}

_AUDIOSIGNAL* applyChain(_AUDIOSIGNAL* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    _AUDIOSIGNAL* r = AUDIOSIGNAL_ApplyTransformV(s, format, args);
    va_end(args);
    return r;
}

// Removal without smoothing, as every trim does.
bool removeRange(_AUDIOSIGNAL* s, int64_t from, int64_t to) {
    return from >= to || AUDIOSIGNAL_ClearEx(s, 0, from, to, 0.0);
}

} // namespace

extern "C" {

// ---- Trims --------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_Trim(_ZAVOAUDIO* h, const char* label) {
    if (!ZAVOAUDIO_IsEditable(h)) return 0;
    Frame f(h, "ZAVOAUDIO_Trim");
    if (!f.Begin(0, true) || !f.selections()) return 0;
    const int64_t length = f.oldLength();
    if (ZAVOSTATE_SelectionsLength(h, f.selections()) >= length) return 0;
    int64_t removed = 0, at = 0;
    for (const _ZAVOSELECTION* n = f.selections(); n; n = n->next) {
        const int64_t b = SelBegin(h, n);
        if (!removeRange(f.dup(), at - removed, b - removed)) return 0;
        removed += std::max<int64_t>(0, b - at);
        at = SelEnd(h, n);
    }
    if (!removeRange(f.dup(), at - removed, length - removed)) return 0;
    if (!f.Install(label ? label : "Trim")) return 0;
    if (Length(h) != length) ZAVOAUDIO_SelectAll(h);
    f.Finish();
    return 1;
}

ZAVO_API int64_t ZAVOAUDIO_TrimLeftPosition(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return -1;
    int64_t p = h->state->cursors[ZAVOCURSOR_EDIT].position;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return p;
    if (!h->state->selections.empty()) p = TimeSample(h, h->state->selections.front().begin);
    else if (_AUDIOREGION* r = AUDIOSIGNAL_FindFirstSelectedRegion(h->signal, -1, false))
        p = AUDIOREGION_BeginSample(r, AUDIOSIGNAL_GetFormatRef(h->signal));
    ZAVOAUDIO_ReleaseReadAccess(h);
    return p;
}

ZAVO_API int64_t ZAVOAUDIO_TrimRightPosition(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->signal) return -1;
    int64_t p = h->state->cursors[ZAVOCURSOR_EDIT].position;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return p;
    if (!h->state->selections.empty()) p = TimeSample(h, h->state->selections.back().end);
    else if (_AUDIOREGION* r = AUDIOSIGNAL_FindLastSelectedRegion(h->signal, -1, false))
        p = AUDIOREGION_EndSample(r, AUDIOSIGNAL_GetFormatRef(h->signal));
    ZAVOAUDIO_ReleaseReadAccess(h);
    return p;
}

ZAVO_API ReturnStatus ZAVOAUDIO_TrimLeft(_ZAVOAUDIO* h, const char* label) {
    if (!ZAVOAUDIO_IsEditable(h)) return 0;
    const int64_t p = ZAVOAUDIO_TrimLeftPosition(h);
    if (p < 1) return 1;
    const bool regionsSelected = h->signal && AUDIOSIGNAL_CountSelectedRegions(h->signal) > 0;
    Frame f(h, "ZAVOAUDIO_TrimLeft");
    if (!f.Begin() || !removeRange(f.dup(), 0, p)) return 0;
    if (!f.Install(label ? label : "Trim Left")) return 0;
    _ZAVOSELECTION* kept = ZAVOSTATE_CopySelections(h->state);
    if (kept) {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const _ZAVOSELECTION* n = kept; n; n = n->next)
            ranges.emplace_back(SelBegin(h, n) - p, SelEnd(h, n) - p);
        std::free(kept);
        ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11);
        ZAVOAUDIO_SetCursorPositionEx2(h, ZAVOCURSOR_EDIT,
                                       std::max<int64_t>(0, h->state->cursors[ZAVOCURSOR_EDIT].position - p), 15);
        for (auto& r : ranges) ZAVOAUDIO_AddSelectionEx(h, r.first, r.second, -1, 7);
    } else if (!regionsSelected) {
        ZAVOAUDIO_SetCursorPositionEx2(h, ZAVOCURSOR_EDIT, 0, 15);
    }
    f.Finish();
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_TrimRight(_ZAVOAUDIO* h, const char* label) {
    if (!ZAVOAUDIO_IsEditable(h)) return 0;
    const int64_t p = ZAVOAUDIO_TrimRightPosition(h);
    if (p < 0) return 0;
    if (p >= Length(h)) return 1;
    Frame f(h, "ZAVOAUDIO_TrimRight");
    if (!f.Begin() || !removeRange(f.dup(), p, f.oldLength())) return 0;
    if (!f.Install(label ? label : "Trim Right")) return 0;
    f.Finish();
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_TrimEdgeSilence(_ZAVOAUDIO* h, int64_t keepBegin, int64_t keepEnd, const char* label) {
    if (!ZAVOAUDIO_IsEditable(h)) return 0;
    const int64_t length = Length(h);
    keepEnd = std::min(keepEnd, length);
    keepBegin = std::max<int64_t>(0, keepBegin);
    if ((keepBegin == 0 && keepEnd >= length) || keepBegin >= keepEnd) return 1;
    Frame f(h, "ZAVOAUDIO_TrimEdgeSilence");
    if (!f.Begin()) return 0;
    if (!removeRange(f.dup(), keepEnd, f.oldLength()) || !removeRange(f.dup(), 0, keepBegin)) return 0;
    if (!f.Install(label ? label : "Trim Edge Silence")) return 0;
    ZAVOAUDIO_SetCursorPositionEx2(h, ZAVOCURSOR_EDIT, 0, 15);
    f.Finish();
    return 1;
}

// ---- Silence detection ----------------------------------------------------------------------------

ZAVO_API _AUDIOSILENCEEDGEPARAMS* ZAVOAUDIO_DefaultEdgeSilenceParams(_AUDIOSILENCEEDGEPARAMS* p) {
    if (!p || !AUDIOSILENCEEDGE_DefaultParams(p)) return nullptr;
    p->release_ms = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.edgesilence.release_ms=[%.17g]", p->release_ms);
    p->preroll_ms = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.edgesilence.preroll_ms=[%.17g]", p->preroll_ms);
    p->extension_range_db =
        ZKSETTINGS_GetFloatEx(nullptr, "libzavo.edgesilence.extension_range_db=[%.17g]", p->extension_range_db);
    p->max_bridge_gap_ms =
        ZKSETTINGS_GetFloatEx(nullptr, "libzavo.edgesilence.max_bridge_gap_ms=[%.17g]", p->max_bridge_gap_ms);
    return p;
}

ZAVO_API ReturnStatus ZAVOAUDIO_DetectEdgeSilence(_ZAVOAUDIO* h, const _AUDIOSILENCEEDGEPARAMS* params,
                                                  int64_t* soundBegin, int64_t* soundEnd, bool* allSilent) {
    if (!Alive(h) || !h->signal || !soundBegin || !soundEnd || !allSilent) return 0;
    _AUDIOSILENCEEDGEPARAMS defaults;
    if (!params) params = AUDIOSILENCEEDGE_DefaultParams(&defaults);
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    const int r = AUDIOSILENCEEDGE_Detect(h->signal, params, soundBegin, soundEnd, allSilent);
    ZAVOAUDIO_ReleaseReadAccess(h);
    return r ? 1 : 0;
}

ZAVO_API int ZAVOAUDIO_ComputeEdgeSilenceSelections(_ZAVOAUDIO* h, const _AUDIOSILENCEEDGEPARAMS* params,
                                                    int64_t** begins, int64_t** ends) {
    if (!begins || !ends) return -1;
    int64_t a = 0, b = 0;
    bool silent = false;
    if (!ZAVOAUDIO_DetectEdgeSilence(h, params, &a, &b, &silent)) return -1;
    const int64_t n = Length(h);
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (silent) {
        ranges.emplace_back(0, n);
    } else {
        if (a > 0) ranges.emplace_back(0, a);
        if (b < n) ranges.emplace_back(b, n);
    }
    return handOver(ranges, begins, ends);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SelectEdgeSilence(_ZAVOAUDIO* h, const _AUDIOSILENCEEDGEPARAMS* params) {
    int64_t *b = nullptr, *e = nullptr;
    const int n = ZAVOAUDIO_ComputeEdgeSilenceSelections(h, params, &b, &e);
    const ReturnStatus r = n >= 0 && selectRanges(h, b, e, n);
    std::free(b);
    std::free(e);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ComputeAdjustSelectionToSilences(_ZAVOAUDIO* h, int64_t begin, int64_t end,
                                                                 int64_t* newBegin, int64_t* newEnd, bool* noSound) {
    if (noSound) *noSound = false;
    if (!newBegin || !newEnd) return 0;
    *newBegin = *newEnd = 0;
    if (begin == end || !Alive(h) || !h->signal) return 0;
    if (begin > end) std::swap(begin, end);
    _AUDIOSILENCEEDGEPARAMS p;
    if (!ZAVOAUDIO_DefaultEdgeSilenceParams(&p) || !ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    int64_t a = 0, b = 0;
    bool silent = false;
    const int ran = AUDIOSILENCEEDGE_DetectRange(h->signal, begin, end, &p, &a, &b, &silent);
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!ran) return 0;
    if (noSound) *noSound = silent;
    if (silent || a >= b) return 0;
    *newBegin = a;
    *newEnd = b;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_AdjustSelectionToSilences(_ZAVOAUDIO* h, int64_t begin, int64_t end) {
    int64_t a = 0, b = 0;
    bool none = false;
    if (!ZAVOAUDIO_ComputeAdjustSelectionToSilences(h, begin, end, &a, &b, &none)) return none ? 1 : 0;
    return selectRanges(h, &a, &b, 1);
}

ZAVO_API int ZAVOAUDIO_ComputeSilenceSelectionsEx(_ZAVOAUDIO* h, int64_t begin, int64_t end, int64_t** begins,
                                                  int64_t** ends) {
    if (!Alive(h) || !h->signal || !begins || !ends) return -1;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return -1;
    _AUDIOSIGNAL* copy = AUDIOSIGNAL_CopyEx(h->signal, nullptr, AUDIOEDIT_NOREGIONS, begin, end);
    const int64_t length = AUDIOSIGNAL_NumFrames(h->signal);
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!copy) return -1;
    AUDIOSIGNAL_SetParentObject(copy, h, nullptr);
    const char* chain = ZKSETTINGS_GetStringEx(nullptr, "libzavo.selection.select_effect");
    _AUDIOSIGNAL* voiced = chain && *chain ? applyChain(copy, "%s", chain) : nullptr;
    std::vector<std::pair<int64_t, int64_t>> parts;
    if (voiced) {
        _audio_format fmt;
        AUDIOSIGNAL_GetFormat(&fmt, voiced);
        for (int t = 0; t < AUDIOSIGNAL_NumRegionTracks(voiced); ++t) {
            const int n = AUDIOSIGNAL_CountRegions(voiced, t, 3);
            if (n <= 0) continue;
            std::vector<_AUDIOREGION*> rs(static_cast<size_t>(n));
            const int got = AUDIOSIGNAL_GetRegions(voiced, rs.data(), n, t, 3);
            for (int i = 0; i < got; ++i)
                parts.emplace_back(AUDIOREGION_BeginSample(rs[static_cast<size_t>(i)], &fmt) + begin,
                                   AUDIOREGION_EndSample(rs[static_cast<size_t>(i)], &fmt) + begin);
        }
        AUDIOSIGNAL_Destroy(voiced);
    }
    AUDIOSIGNAL_Destroy(copy);
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (parts.empty()) {
        ranges.emplace_back(0, length);
    } else {
        std::sort(parts.begin(), parts.end());
        int64_t at = begin;
        for (auto& p : parts) {
            if (at < p.first) ranges.emplace_back(at, p.first);
            at = std::max(at, p.second);
        }
        const int64_t last = std::min(length, end);
        if (at < last) ranges.emplace_back(at, last);
    }
    return handOver(ranges, begins, ends);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SelectSilencesEx(_ZAVOAUDIO* h, int64_t begin, int64_t end) {
    int64_t *b = nullptr, *e = nullptr;
    const int n = ZAVOAUDIO_ComputeSilenceSelectionsEx(h, begin, end, &b, &e);
    const ReturnStatus r = n >= 0 && selectRanges(h, b, e, n);
    std::free(b);
    std::free(e);
    return r;
}

// ---- Channels -----------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SwapChannels(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || !h->signal || AUDIOSIGNAL_NumChannels(h->signal) != 2 || !ZAVOAUDIO_IsEditable(h)) return 0;
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    // Change first and record after, so a failed swap leaves both stacks as they were.
    if (!AUDIOSIGNAL_SwapChannels(h->signal)) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_SwapChannels: the swap failed");
        return 0;
    }
    _ZAVOUNDOSCRIPT* script = ZAVOUNDO_CreateUndoScript(h, label ? label : "Swap Channels", h->state);
    bool recorded = false;
    if (script) {
        if (ZAVOUNDO_AddSwapChannels(script)) recorded = ZAVOUNDO_PushUndoScript(h, script);
        else ZAVOUNDO_DestroyUndoScript(h, script);
    }
    if (!recorded) {
        AUDIOSIGNAL_SwapChannels(h->signal);
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_SwapChannels: cannot record the undo step");
        return 0;
    }
    ZAVOAUDIO_ReleaseEditAccess(h);
    ZAVOSTATE_NotifyChanges(h, true, kEditChangeMask);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SwapChannelsFromSelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* list, int options,
                                                             const char* label) {
    if (!list || !Alive(h) || !h->signal || AUDIOSIGNAL_NumChannels(h->signal) != 2 || !ZAVOAUDIO_IsEditable(h))
        return 0;
    Frame f(h, "ZAVOAUDIO_SwapChannelsFromSelectionsEx");
    if (!f.Begin()) return 0;
    for (const _ZAVOSELECTION* n = list; n; n = n->next)
        if (!AUDIOSIGNAL_SwapChannels2(f.dup(), options, SelBegin(h, n), SelEnd(h, n))) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_SwapChannelsFromSelectionsEx: a swap failed");
            return 0;
        }
    if (!f.Install(label ? label : "Swap Channels")) return 0;
    f.Finish(1.0, false);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SwapChannels2(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || !h->state || !ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    _ZAVOSELECTION* list = ZAVOSTATE_CopySelections(h->state);
    ZAVOAUDIO_ReleaseReadAccess(h);
    const ReturnStatus r = list ? ZAVOAUDIO_SwapChannelsFromSelectionsEx(h, list, 0, label) : 0;
    std::free(list);
    return r;
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CombineToStereo(_ZAVOAUDIO* first, _ZAVOAUDIO* second) {
    if (!Alive(first) || !Alive(second) || !first->signal || !second->signal) return nullptr;
    if (!ZAVOAUDIO_GetReadAccessEx(first, false)) return nullptr;
    if (!ZAVOAUDIO_GetReadAccessEx(second, false)) {
        ZAVOAUDIO_ReleaseReadAccess(first);
        return nullptr;
    }
    _AUDIOSIGNAL* r = AUDIOSIGNAL_CombineToStereoEx(first->signal, second->signal, 0, nullptr);
    ZAVOAUDIO_ReleaseReadAccess(second);
    ZAVOAUDIO_ReleaseReadAccess(first);
    return r;
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CombineToMultichannel(_ZAVOAUDIO** docs, int count) {
    if (!docs || count <= 0 || count > kMaxCombined) return nullptr;
    std::vector<_AUDIOSIGNAL*> signals;
    int held = 0;
    bool ok = true;
    for (; held < count; ++held) {
        _ZAVOAUDIO* d = docs[held];
        if (!Alive(d) || !d->signal || !ZAVOAUDIO_GetReadAccessEx(d, false)) {
            ok = false;
            break;
        }
        signals.push_back(d->signal);
    }
    _AUDIOSIGNAL* r = ok ? AUDIOSIGNAL_CombineToMultichannelEx(signals.data(), count, 0, nullptr) : nullptr;
    for (int i = 0; i < held; ++i) ZAVOAUDIO_ReleaseReadAccess(docs[i]);
    return r;
}

} // extern "C"
