// Paste and mix paste. The pasted signal is first brought to the target's rate and active
// channel count; paste then only rearranges shared block references, mix paste writes new blocks
// for the mixed samples only.
#include <exception>
#include <vector>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regiontimeline.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

void setError(int32_t* error, int32_t value) {
    if (error) *error = value;
}

void adoptMetadata(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags) {
    if ((flags & AUDIOEDIT_NOMETADATA) || signal->metadata || !pasted->metadata) return;
    signal->metadata = AUDIOMETADATA_DuplicateEx(pasted->metadata, false);
}

ReturnStatus paste(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags, int64_t from, int64_t to,
                   int64_t* pastedFrames, int32_t* error) {
    _AUDIOSIGNAL* converted = AUDIOSIGNAL_CompatibleSignalEx2(pasted, signal, 0, nullptr, error);
    if (!converted) return 0;
    NoticeRun run(signal, 0);
    if (!run.begin(AUDIOSIGNAL_EDIT_PASTE, signal->parent)) {
        run.interrupt();
        setError(error, AUDIOEDIT_ERROR_CANCELLED);
        AUDIOSIGNAL_Destroy(converted);
        return 0;
    }
    const int64_t S = converted->numFrames;
    Range r{};
    bool all = true, built = true;
    _AUDIOSIGNALSTATE old{};
    {
        WriteAccess write(signal);
        ReadAccess read(converted, true);
        r = normalize(signal, from, to);
        const int64_t n = signal->numFrames, L = r.hi - r.lo;
        all = allActive(signal);
        const int64_t activeTail = !all && L >= S ? L - S : 0;
        const int64_t disabledTail = !all && L < S ? S - L : 0;
        ListSet fresh;
        int k = 0;
        for (int c = 0; c < channelCount(signal) && built; ++c) {
            _AUDIOBLOCKSLIST* list = signal->channelBlocks[c];
            if (!all && channelDisabled(signal, c)) {
                fresh.lists[c] = buildList({whole(list), silence(disabledTail)});
            } else {
                _AUDIOBLOCKSLIST* src = k < channelCount(converted) ? converted->channelBlocks[k] : nullptr;
                ++k;
                fresh.lists[c] = buildList({Piece{list, 0, r.lo}, Piece{src, 0, S},
                                            Piece{list, r.hi, n - r.hi}, silence(activeTail)});
            }
            built = fresh.lists[c] != nullptr;
        }
        if (built) {
            if (n == 0) {
                if (signal->timelineOffsets[1] == 0.0) {
                    signal->timelineOffsets[1] = converted->timelineOffsets[1];
                    signal->currentTimeline = converted->currentTimeline;
                }
                signal->timeReference = AUDIOSIGNAL_GetTimeReference(converted);
            }
            installLists(signal, fresh, &old);
            if (all && r.lo == 0) signal->timeReference += S - r.hi;
        }
    }
    if (!built) {
        run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        AUDIOSIGNAL_Destroy(converted);
        return 0;
    }
    if (!(flags & AUDIOEDIT_NOREGIONS) && all) {
        if (r.hi > r.lo) AUDIOSIGNAL_ClearRegions(signal, r.lo, r.hi);
        AUDIOSIGNAL_PasteRegions(signal, converted, r.lo);
    }
    destroyStateLists(&old);
    adoptMetadata(signal, pasted, flags);
    run.end();
    if (pastedFrames) *pastedFrames = S;
    AUDIOSIGNAL_Destroy(converted);
    AUDIOSIGNAL_NotifyChange(signal, false);
    return 1;
}

// Mixes frames of target list (from at) and source list (from 0) into dest, scaled source.
class Mixer {
  public:
    Mixer(NoticeRun& run) : run_(run), a_(AUDIOBLOCK_SAMPLES), b_(AUDIOBLOCK_SAMPLES) {}

    // False on failure or cancel (cancelled() tells which).
    bool mix(_AUDIOBLOCKSLIST* dest, _AUDIOBLOCKSLIST* target, int64_t at, _AUDIOBLOCKSLIST* source,
             int64_t frames, float gain) {
        for (int64_t done = 0; done < frames;) {
            const int64_t n = std::min<int64_t>(AUDIOBLOCK_SAMPLES, frames - done);
            std::fill(a_.begin(), a_.end(), 0.0f);
            std::fill(b_.begin(), b_.end(), 0.0f);
            if (target && AUDIOBLOCKSLIST_GetSamplesEx(target, a_.data(), at + done, n, 0) < 0) return false;
            if (source && AUDIOBLOCKSLIST_GetSamplesEx(source, b_.data(), done, n, 0) < 0) return false;
            for (int64_t i = 0; i < n; ++i)
                a_[i] += b_[i] * gain;
            if (AUDIOBLOCKSLIST_AppendSamplesEx(dest, a_.data(), n, 0) != n) return false;
            done += n;
            if (!count(n)) return false;
        }
        return true;
    }

    // The rest of the source, scaled through the entries' gain (shared blocks).
    bool tail(_AUDIOBLOCKSLIST* dest, _AUDIOBLOCKSLIST* source, int64_t from, int64_t frames, float gain) {
        if (frames <= 0) return true;
        if (!source) {
            if (AUDIOBLOCKSLIST_ZeroAppend(dest, frames) != frames) return false;
        } else {
            const int64_t n = std::min(frames, source->numSamples - from);
            if (n > 0 &&
                AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(source, from, n, dest, gain, 0.0f) != n)
                return false;
            if (n < frames && AUDIOBLOCKSLIST_ZeroAppend(dest, frames - n) != frames - n) return false;
        }
        return count(frames);
    }

    bool cancelled() const { return cancelled_; }

  private:
    bool count(int64_t n) {
        done_ += n;
        if (run_.progress(done_)) return true;
        cancelled_ = true;
        return false;
    }

    NoticeRun& run_;
    std::vector<float> a_, b_;
    int64_t done_ = 0;
    bool cancelled_ = false;
};

ReturnStatus mixPaste(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags, int64_t from, int64_t to,
                      const double* gains, int64_t* pastedFrames) {
    _AUDIOSIGNAL* converted = AUDIOSIGNAL_CompatibleSignalEx2(pasted, signal, 0, nullptr, nullptr);
    if (!converted) return 0;
    const int64_t S = converted->numFrames;
    Range r = normalize(signal, from, to);
    const bool all = allActive(signal);
    int64_t total = std::max(S, r.hi - r.lo) * signal->format.numChannels;
    if (!all && r.lo + S > signal->numFrames) total = S * AUDIOSIGNAL_NumActiveChannels(signal);
    NoticeRun run(signal, total);
    if (!run.begin(AUDIOSIGNAL_EDIT_MIXPASTE)) {
        run.interrupt();
        AUDIOSIGNAL_Destroy(converted);
        return 0;
    }
    // Mix under read access (progress may be sent), then swap the lists in under write access
    // when nobody changed them meanwhile.
    ListSet fresh;
    _AUDIOBLOCKSLIST* originals[AUDIOSIGNAL_MAX_CHANNELS] = {};
    int64_t framesBefore = 0;
    bool built = true;
    Mixer mixer(run);
    {
        ReadAccess read(signal, true);
        ReadAccess readConverted(converted, true);
        r = normalize(signal, from, to);
        const int64_t n = signal->numFrames, L = r.hi - r.lo;
        framesBefore = n;
        int k = 0;
        for (int c = 0; c < channelCount(signal) && built; ++c) {
            _AUDIOBLOCKSLIST* list = originals[c] = signal->channelBlocks[c];
            _AUDIOBLOCKSLIST* made = nullptr;
            if (!all && channelDisabled(signal, c)) {
                made = buildList({whole(list), silence(std::max<int64_t>(0, r.lo + S - n))});
            } else {
                _AUDIOBLOCKSLIST* src = k < channelCount(converted) ? converted->channelBlocks[k] : nullptr;
                const float gain = gains ? static_cast<float>(gains[k]) : 1.0f;
                ++k;
                // all active: mix over the range, insert what runs past it, keep what the source
                // does not reach; otherwise the whole source is added from lo on
                const int64_t reach = all ? L : n - r.lo;
                const int64_t mixed = std::min(S, reach);
                made = buildList({Piece{list, 0, r.lo}});
                bool ok = made && mixer.mix(made, list, r.lo, src, mixed, gain) &&
                          mixer.tail(made, src, mixed, S - mixed, gain) &&
                          appendPieces(made, {Piece{list, r.lo + mixed, reach - mixed}}) &&
                          (!all || appendPieces(made, {Piece{list, r.hi, n - r.hi}}));
                if (!ok && made) {
                    AUDIOBLOCKSLIST_Destroy(made);
                    made = nullptr;
                }
            }
            built = (fresh.lists[c] = made) != nullptr;
        }
    }
    if (mixer.cancelled()) { // INTERRUPT already sent
        AUDIOSIGNAL_Destroy(converted);
        return 0;
    }
    _AUDIOSIGNALSTATE old{};
    bool changed = false;
    if (built) {
        WriteAccess write(signal);
        changed = signal->numFrames != framesBefore;
        for (int c = 0; c < channelCount(signal); ++c)
            changed = changed || signal->channelBlocks[c] != originals[c];
        if (!changed) {
            installLists(signal, fresh, &old);
            if (all && r.rawLo < 1) signal->timeReference += std::max<int64_t>(0, S - (r.hi - r.lo));
        }
    }
    if (!built || changed) {
        if (changed) ZKDEBUG_Warning(-1, "AUDIOSIGNAL_MixPasteEx: the signal changed during mixing");
        run.send(AUDIOSIGNAL_NOTIFY_FAIL);
        AUDIOSIGNAL_Destroy(converted);
        return 0;
    }
    if (!(flags & AUDIOEDIT_NOREGIONS) && all) {
        const int64_t L = r.hi - r.lo;
        if (L == 0) {
            AUDIOSIGNAL_PasteRegions(signal, converted, r.lo);
        } else {
            // only what ran past the range was inserted
            if (S > L) AUDIOSIGNAL_OffsetAllRegions(signal, r.hi, S - L);
            AUDIOSIGNAL_CopyRegionsEx2(converted, signal, 0, 0, S, r.lo, 1.0);
        }
    }
    destroyStateLists(&old);
    adoptMetadata(signal, pasted, flags);
    run.end();
    if (pastedFrames) *pastedFrames = S;
    AUDIOSIGNAL_Destroy(converted);
    AUDIOSIGNAL_NotifyChange(signal, false);
    return 1;
}

template <typename F> ReturnStatus guarded(const char* function, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "%s: %s", function, e.what());
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: unexpected failure", function);
    }
    return 0;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_PasteEx2(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags, int64_t from,
                                  int64_t to, int64_t* pastedFrames, int32_t* error) {
    setError(error, 0);
    if (!signal || !pasted) {
        setError(error, AUDIOEDIT_ERROR_NOSIGNAL);
        return 0;
    }
    if (pipeActive(signal)) {
        setError(error, AUDIOEDIT_ERROR_PIPEACTIVE);
        return 0;
    }
    if (!flagsValid("AUDIOSIGNAL_PasteEx2", flags)) return 0;
    return guarded("AUDIOSIGNAL_PasteEx2",
                   [&] { return paste(signal, pasted, flags, from, to, pastedFrames, error); });
}

ReturnStatus AUDIOSIGNAL_MixPasteEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags, int64_t from,
                                    int64_t to, const double* gains, int64_t* pastedFrames) {
    if (!signal || !pasted || pipeActive(signal) || !flagsValid("AUDIOSIGNAL_MixPasteEx", flags)) return 0;
    return guarded("AUDIOSIGNAL_MixPasteEx",
                   [&] { return mixPaste(signal, pasted, flags, from, to, gains, pastedFrames); });
}

} // extern "C"
