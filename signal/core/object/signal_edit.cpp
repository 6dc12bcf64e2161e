// Copy, duplicate, cut, clear, trim, silence and smoothing. Ranges move as shared block
// references and silence as the shared silent block; only the smoother writes samples.
#include <exception>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_pipe.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_regiontrack.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

constexpr int kSmoothKind = 71; // smoothing has no named kind

// A new destination of a copy or cut: the active format, placed in time at lo of the source.
_AUDIOSIGNAL* newRangeSignal(_AUDIOSIGNAL* signal, const _audio_format& format, int64_t lo) {
    _AUDIOSIGNAL* dest = AUDIOSIGNAL_NewEx(format);
    if (!dest) return nullptr;
    dest->timelineOffsets[1] =
        signal->timelineOffsets[signal->currentTimeline & 3] + AUDIOSIGNAL_Time(signal, lo);
    dest->timeReference = AUDIOSIGNAL_GetTimeReference(signal) + lo;
    dest->currentTimeline = signal->currentTimeline;
    return dest;
}

// Gives a copy or cut its destination: the caller's target (format set to the active format) or
// a new signal. Null when the format cannot be set.
_AUDIOSIGNAL* prepareDestination(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int64_t lo) {
    _audio_format format;
    AUDIOSIGNAL_GetActiveFormat(&format, signal);
    if (!target) {
        _AUDIOSIGNAL* dest = newRangeSignal(signal, format, lo);
        if (dest && dest->format.numChannels > 0) return dest;
        AUDIOSIGNAL_Destroy(dest);
        return nullptr;
    }
    if (target->numFrames > 0 && target->format.numChannels != format.numChannels) return nullptr;
    if (!AUDIOSIGNAL_SetFormat(target, &format) || target->format.numChannels <= 0) return nullptr;
    return target;
}

// Installs the lists built for a destination; a caller's target gets them under its write access.
void installDestination(_AUDIOSIGNAL* dest, ListSet& lists) {
    _AUDIOSIGNALSTATE old{};
    {
        WriteAccess write(dest);
        installLists(dest, lists, &old);
    }
    destroyStateLists(&old);
    AUDIOSIGNAL_NotifyChange(dest, false);
}

enum class Op { Cut, Clear, Silence };

// Builds the new lists of an in-place edit and installs them, all under write access. cut (for
// Op::Cut) receives [lo, hi) of each active channel after the destination's own samples.
bool rebuild(_AUDIOSIGNAL* signal, Op op, const Range& r, int64_t smoothFrames, bool smooth,
             _AUDIOSIGNAL* dest, ListSet* cut, _AUDIOSIGNALSTATE* old) {
    ListSet fresh;
    WriteAccess write(signal);
    const bool all = allActive(signal);
    const int64_t n = signal->numFrames;
    const int64_t lo = r.lo, hi = r.hi;
    int k = 0;
    for (int c = 0; c < channelCount(signal); ++c) {
        _AUDIOBLOCKSLIST* list = signal->channelBlocks[c];
        const bool disabled = !all && channelDisabled(signal, c);
        if (!disabled && cut) {
            _AUDIOBLOCKSLIST* base = dest->channelBlocks[k];
            if (!(cut->lists[k] = buildList({whole(base), Piece{list, lo, list ? hi - lo : 0}})))
                return false;
        }
        if (!disabled) ++k;
        if (!list) continue;
        _AUDIOBLOCKSLIST* made = nullptr;
        if (disabled)
            made = buildList({whole(list)});
        else if (all && op != Op::Silence)
            made = buildList({Piece{list, 0, lo}, Piece{list, hi, n - hi}});
        else
            made = buildList({Piece{list, 0, lo}, silence(hi - lo), Piece{list, hi, n - hi}});
        if (!(fresh.lists[c] = made)) return false;
        if (smooth && op != Op::Silence && !disabled && smoothFrames > 1) {
            // a seam that has no room is left as it is
            smoothBoundary(made, lo, smoothFrames, 0);
            if (!all) smoothBoundary(made, hi, smoothFrames, 0);
        }
    }
    installLists(signal, fresh, old);
    return true;
}

int64_t smoothingFrames(_AUDIOSIGNAL* signal, double smoothTime) {
    if (!(smoothTime > 0.0)) return 0;
    return static_cast<int>(AUDIO_Time2Sample(&signal->format, smoothTime));
}

_AUDIOSIGNAL* copyRange(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int flags, int64_t from, int64_t to) {
    const bool silent = flags & AUDIOEDIT_SILENT;
    const Range r = normalize(signal, from, to);
    ChannelOverride override(signal, flags);
    const int64_t total = (r.hi - r.lo) * AUDIOSIGNAL_NumActiveChannels(signal);
    NoticeRun run(signal, total);
    if (!silent && !run.begin(AUDIOSIGNAL_EDIT_COPY)) {
        run.interrupt();
        return nullptr;
    }
    _AUDIOSIGNAL* dest = prepareDestination(signal, target, r.lo);
    if (!dest) {
        if (!silent) run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        return nullptr;
    }
    const int64_t offset = target ? target->numFrames : 0;
    ListSet lists;
    bool cancelled = false;
    {
        ReadAccess read(signal, true);
        const int64_t chunk = total > 8191999999LL ? total / 1000 : 8192000;
        int64_t done = 0;
        int k = 0;
        for (int c = 0; c < channelCount(signal) && !cancelled; ++c) {
            if (channelDisabled(signal, c)) continue;
            _AUDIOBLOCKSLIST* src = signal->channelBlocks[c];
            _AUDIOBLOCKSLIST* base = target ? dest->channelBlocks[k] : nullptr;
            _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(
                1 + (base ? base->count : 0) + (src ? AUDIOBLOCKSLIST_NumBlocksInRange(src, r.lo, r.hi) : 0));
            lists.lists[k++] = list;
            if (!list || !appendPieces(list, {whole(base)})) {
                cancelled = true;
                break;
            }
            for (int64_t pos = r.lo; pos < r.hi; pos += chunk) {
                const int64_t n = std::min(chunk, r.hi - pos);
                if (src && !appendPieces(list, {Piece{src, pos, n}})) {
                    cancelled = true;
                    break;
                }
                done += n;
                if (!silent && !run.progress(done)) {
                    if (dest != target) AUDIOSIGNAL_Destroy(dest);
                    return nullptr;
                }
            }
        }
    }
    if (cancelled) {
        if (!silent) run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        if (dest != target) AUDIOSIGNAL_Destroy(dest);
        return nullptr;
    }
    installDestination(dest, lists);
    if ((flags & AUDIOEDIT_NOREGIONS) || !allActive(signal)) {
        if (!target) AUDIOSIGNAL_CopyRegionTracks(signal, dest, nullptr);
    } else if (r.hi > r.lo) {
        AUDIOSIGNAL_CopyRegionsEx2(signal, dest, 0, r.lo, r.hi, offset, 1.0);
    }
    if (!silent) run.end();
    finishResult(signal, dest, flags, !(flags & AUDIOEDIT_NOMETADATA));
    return dest;
}

_AUDIOSIGNAL* cutRange(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int flags, const Range& r,
                       double smoothTime) {
    ChannelOverride override(signal, flags);
    NoticeRun run(signal, 0);
    if (!run.begin(AUDIOSIGNAL_EDIT_CUT)) {
        run.interrupt();
        return nullptr;
    }
    _AUDIOSIGNAL* dest = prepareDestination(signal, target, r.lo);
    if (!dest) {
        run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        return nullptr;
    }
    const bool all = allActive(signal);
    const int64_t referenceBefore = signal->timeReference;
    ListSet cut;
    _AUDIOSIGNALSTATE old{};
    if (!rebuild(signal, Op::Cut, r, smoothingFrames(signal, smoothTime), flags & AUDIOEDIT_SMOOTH, dest,
                 &cut, &old)) {
        run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        if (dest != target) AUDIOSIGNAL_Destroy(dest);
        return nullptr;
    }
    installDestination(dest, cut);
    if (r.fromStart() && all) dest->timeReference = referenceBefore - r.hi;
    if (!(flags & AUDIOEDIT_NOREGIONS) && all) AUDIOSIGNAL_CutRegions(signal, dest, r.lo, r.hi);
    destroyStateLists(&old);
    run.end();
    AUDIOSIGNAL_NotifyChange(signal, false);
    finishResult(signal, dest, flags, true);
    return dest;
}

// Clear and silence: own kind, START, FAIL without an active channel, rebuild, regions, END.
ReturnStatus editInPlace(_AUDIOSIGNAL* signal, Op op, int flags, const Range& r, double smoothTime) {
    NoticeRun run(signal, 0);
    if (!run.begin(op == Op::Clear ? AUDIOSIGNAL_EDIT_CLEAR : AUDIOSIGNAL_FX_SILENCE)) {
        run.interrupt();
        return 0;
    }
    if (AUDIOSIGNAL_NumActiveChannels(signal) <= 0) {
        run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        return 0;
    }
    const bool all = allActive(signal);
    _AUDIOSIGNALSTATE old{};
    if (!rebuild(signal, op, r, smoothingFrames(signal, smoothTime), flags & AUDIOEDIT_SMOOTH, nullptr,
                 nullptr, &old)) {
        run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        return 0;
    }
    if (op == Op::Clear && r.fromStart() && all) {
        WriteAccess write(signal);
        signal->timeReference -= r.hi;
    }
    if (!(flags & AUDIOEDIT_NOREGIONS) && all) {
        if (op == Op::Clear)
            AUDIOSIGNAL_ClearRegions(signal, r.lo, r.hi);
        else
            AUDIOSIGNAL_SilenceRegions(signal, r.lo, r.hi);
    }
    destroyStateLists(&old);
    run.end();
    AUDIOSIGNAL_NotifyChange(signal, false);
    return 1;
}

template <typename F> auto guarded(const char* function, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "%s: %s", function, e.what());
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: unexpected failure", function);
    }
    return {};
}

} // namespace

extern "C" {

_AUDIOSIGNAL* AUDIOSIGNAL_CopyEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int flags, int64_t from,
                                 int64_t to) {
    if (!signal || target == signal || from == to || !flagsValid("AUDIOSIGNAL_CopyEx", flags)) return nullptr;
    return guarded("AUDIOSIGNAL_CopyEx", [&] { return copyRange(signal, target, flags, from, to); });
}

_AUDIOSIGNAL* AUDIOSIGNAL_CopyChannelEx(_AUDIOSIGNAL* signal, int flags, int channel) {
    if (!signal || pipeActive(signal) || channel < 0 || channel >= channelCount(signal) ||
        !flagsValid("AUDIOSIGNAL_CopyChannelEx", flags))
        return nullptr;
    return guarded("AUDIOSIGNAL_CopyChannelEx", [&]() -> _AUDIOSIGNAL* {
        _audio_format format = signal->format;
        format.numChannels = 1;
        format.channelMask = 1;
        _AUDIOSIGNAL* dest = AUDIOSIGNAL_NewEx(format);
        if (!dest) return nullptr;
        dest->timelineOffsets[1] = signal->timelineOffsets[signal->currentTimeline & 3];
        dest->currentTimeline = signal->currentTimeline;
        dest->timeReference = signal->timeReference;
        ListSet lists;
        {
            ReadAccess read(signal, true);
            _AUDIOBLOCKSLIST* src = signal->channelBlocks[channel];
            if (src && !(lists.lists[0] = buildList({whole(src)}))) {
                AUDIOSIGNAL_Destroy(dest);
                return nullptr;
            }
        }
        installDestination(dest, lists);
        finishResult(signal, dest, flags, true);
        return dest;
    });
}

_AUDIOSIGNAL* AUDIOSIGNAL_DuplicateEx(_AUDIOSIGNAL* signal, int flags) {
    if (!signal || !flagsValid("AUDIOSIGNAL_DuplicateEx", flags)) return nullptr;
    // A recording in progress is waited for rather than copied half-way.
    if (!AUDIOSIGNAL_WaitUntilPipeClose(signal)) return nullptr;
    return guarded("AUDIOSIGNAL_DuplicateEx", [&]() -> _AUDIOSIGNAL* {
        _AUDIOSIGNAL* dest = AUDIOSIGNAL_NewEx(signal->format);
        if (!dest) return nullptr;
        {
            ReadAccess read(signal, true);
            dest->format.channelMask = signal->format.channelMask;
            dest->format.bitsPerSample = signal->format.bitsPerSample;
            if (!(flags & AUDIOEDIT_NOTIMELINES)) {
                std::copy(std::begin(signal->timelineOffsets), std::end(signal->timelineOffsets),
                          dest->timelineOffsets);
                dest->timeReference = AUDIO_Time2Sample(
                    &dest->format, AUDIO_Sample2Time(&signal->format, signal->timeReference));
                dest->currentTimeline = signal->currentTimeline;
            }
            std::copy(std::begin(signal->channelIds), std::end(signal->channelIds), dest->channelIds);
            for (int c = 0; c < channelCount(signal); ++c) {
                _AUDIOBLOCKSLIST* src = signal->channelBlocks[c];
                if (src && !(dest->channelBlocks[c] = buildList({whole(src)}))) {
                    AUDIOSIGNAL_Destroy(dest);
                    return nullptr;
                }
            }
            dest->numFrames = signal->numFrames;
            dest->bpm = signal->bpm;
            std::copy(std::begin(signal->times), std::end(signal->times), dest->times);
        }
        if (!(flags & AUDIOEDIT_NOREGIONS))
            AUDIOSIGNAL_CopyRegionsEx2(signal, dest, 0, 0, signal->numFrames, 0, 1.0);
        finishResult(signal, dest, flags, !(flags & AUDIOEDIT_NOMETADATA));
        dest->disabledChannels = signal->disabledChannels;
        return dest;
    });
}

_AUDIOSIGNAL* AUDIOSIGNAL_CutEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int flags, int64_t from,
                                int64_t to, double smoothTime) {
    if (!signal || target == signal || pipeActive(signal) || signal->format.numChannels <= 0 || from == to ||
        !flagsValid("AUDIOSIGNAL_CutEx", flags))
        return nullptr;
    const Range r = normalize(signal, from, to);
    if (r.hi <= r.lo) return nullptr;
    return guarded("AUDIOSIGNAL_CutEx", [&] { return cutRange(signal, target, flags, r, smoothTime); });
}

ReturnStatus AUDIOSIGNAL_ClearEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to,
                                 double smoothTime) {
    if (!signal || pipeActive(signal) || !flagsValid("AUDIOSIGNAL_ClearEx", flags)) return 0;
    const Range r = normalize(signal, from, to);
    if (from == to || r.hi <= r.lo) return 1; // nothing to clear
    return guarded("AUDIOSIGNAL_ClearEx",
                   [&] { return editInPlace(signal, Op::Clear, flags, r, smoothTime); });
}

ReturnStatus AUDIOSIGNAL_TrimEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to) {
    if (!signal || from == to) return 0;
    const int64_t end = std::max(from, to), begin = std::min(from, to);
    const int64_t n = signal->numFrames;
    const ReturnStatus tail = AUDIOSIGNAL_ClearEx(signal, flags, std::min(end, n), n, 0.004);
    if (!tail) return 0;
    return AUDIOSIGNAL_ClearEx(signal, flags, 0, std::max<int64_t>(begin, 0), 0.004);
}

ReturnStatus AUDIOSIGNAL_SilenceEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to) {
    if (!signal || pipeActive(signal) || from == to || signal->numFrames <= 0 ||
        !flagsValid("AUDIOSIGNAL_SilenceEx", flags))
        return 0;
    const Range r = normalize(signal, from, to);
    if (r.hi <= r.lo) return 0;
    return guarded("AUDIOSIGNAL_SilenceEx", [&] { return editInPlace(signal, Op::Silence, flags, r, 0.0); });
}

ReturnStatus AUDIOSIGNAL_SmoothEx(_AUDIOSIGNAL* signal, int, int64_t from, int64_t to) {
    if (!signal || pipeActive(signal)) return 0;
    const Range r = normalize(signal, from, to);
    if (r.hi <= r.lo) return 0;
    return guarded("AUDIOSIGNAL_SmoothEx", [&]() -> ReturnStatus {
        const int64_t count = r.hi - r.lo;
        const int64_t centre = r.lo + count / 2;
        const int64_t total = count * AUDIOSIGNAL_NumActiveChannels(signal);
        NoticeRun run(signal, total);
        if (!run.begin(kSmoothKind)) {
            run.interrupt();
            return 0;
        }
        // Smooth private copies of the active lists without any lock, then swap them in.
        ListSet copies;
        _AUDIOBLOCKSLIST* originals[AUDIOSIGNAL_MAX_CHANNELS] = {};
        {
            ReadAccess read(signal, true);
            for (int c = 0; c < channelCount(signal); ++c) {
                if (channelDisabled(signal, c) || !signal->channelBlocks[c]) continue;
                originals[c] = signal->channelBlocks[c];
                if (!(copies.lists[c] = buildList({whole(originals[c])}))) {
                    run.interrupt();
                    return 0;
                }
            }
        }
        int64_t base = 0;
        for (int c = 0; c < channelCount(signal); ++c) {
            if (!copies.lists[c]) continue;
            if (!smoothBoundary(copies.lists[c], centre, count, run.id())) {
                run.interrupt();
                return 0;
            }
            base += count;
            if (!run.progress(base)) return 0;
        }
        _AUDIOBLOCKSLIST* old[AUDIOSIGNAL_MAX_CHANNELS] = {};
        bool changed = false;
        {
            WriteAccess write(signal);
            for (int c = 0; c < channelCount(signal); ++c)
                changed = changed || (copies.lists[c] && signal->channelBlocks[c] != originals[c]);
            for (int c = 0; c < channelCount(signal) && !changed; ++c)
                if (copies.lists[c]) {
                    old[c] = signal->channelBlocks[c];
                    signal->channelBlocks[c] = copies.release(c);
                }
            if (!changed) updateNumFrames(signal);
        }
        if (changed) {
            // another edit replaced the lists meanwhile: nothing is swapped in
            ZKDEBUG_Warning(-1, "AUDIOSIGNAL_SmoothEx: the signal changed during smoothing");
            run.interrupt();
            return 0;
        }
        for (auto* l : old)
            if (l) AUDIOBLOCKSLIST_Destroy(l);
        AUDIOSIGNAL_NotifyChange(signal, false);
        return run.send(AUDIOSIGNAL_NOTIFY_END) ? 1 : 0;
    });
}

} // extern "C"
