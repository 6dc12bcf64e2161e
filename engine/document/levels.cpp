// Gain change, sample values, channel extremes and sums, statistics and tone detection of
// documents, and the gain and offset transforms they apply.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "document/document_internal.h"
#include "document/edit_frame.h"
#include "zavo/zavo_edit.h"
#include "zavo/zavo_levels.h"
#include "zavo/zavo_regions.h"

using namespace zavo;
using namespace zavo::edit;

namespace {

constexpr uint64_t kDrawGainControl = 0x20000000ull;

// The physical channel of an index counted from the first active channel; -1 without one.
int physicalChannel(_ZAVOAUDIO* h, int index) {
    const int nc = AUDIOSIGNAL_NumChannels(h->signal);
    const uint64_t active = AUDIOSIGNAL_GetActiveChannelMask(h->signal);
    for (int c = 0; c < nc && c < 64; ++c)
        if (active & (1ull << c)) {
            const int p = c + index;
            return index >= 0 && p < nc ? p : -1;
        }
    return -1;
}

bool finiteAll(const float* v, int n) {
    if (!v) return true;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

ReturnStatus notifyState(_ZAVOAUDIO* h) { return ZAVOSTATE_NotifyChanges(h, false, kEditChangeMask); }

// Sum (or sum of squares) of one channel over the selections or the whole signal (read access held).
double channelSum(_ZAVOAUDIO* h, int index, bool squares) {
    const int c = physicalChannel(h, index);
    if (c < 0) return 0.0;
    auto sum = [&](int64_t b, int64_t n) {
        return squares ? AUDIOSIGNAL_GetChannelSamplesSum2(h->signal, c, b, n)
                       : AUDIOSIGNAL_GetChannelSamplesSum(h->signal, c, b, n);
    };
    if (h->state->selections.empty()) return sum(0, AUDIOSIGNAL_NumFrames(h->signal));
    double total = 0.0;
    for (auto& n : h->state->selections) {
        const int64_t b = TimeSample(h, n.begin);
        total += sum(b, TimeSample(h, n.end) - b);
    }
    return total;
}

} // namespace

extern "C" {

// ---- Gain and offset transforms -------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_LinearTransformSelectionEx2(_ZAVOAUDIO* h, const float* gains, const float* offsets,
                                                           const char* label, _ZAVOSELECTION* list, bool handOver) {
    auto done = [&](ReturnStatus r) {
        if (list && handOver) std::free(list);
        return r;
    };
    if (!Alive(h) || !h->signal) return done(0);
    if (!finiteAll(gains, 32) || !finiteAll(offsets, 32)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_LinearTransformSelectionEx2: a gain or offset is not finite");
        return done(0);
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return done(0);
    _AUDIOSIGNAL* dup = Duplicate(h->signal, 0);
    bool ok = dup && AttachSignal(h, dup);
    _ZAVOSELECTION* own = list ? nullptr : ZAVOSTATE_CopySelections(h->state);
    const _ZAVOSELECTION* walk = list ? list : own;
    if (ok && walk) {
        for (const _ZAVOSELECTION* n = walk; n && ok; n = n->next)
            ok = AUDIOSIGNAL_ApplyLinearEffect(dup, 0, SelBegin(h, n), SelEnd(h, n), gains, offsets);
    } else if (ok) {
        ok = AUDIOSIGNAL_ApplyLinearTransform(dup, gains, offsets);
    }
    std::free(own);
    _ZAVOUNDOSCRIPT* script = ok ? ZAVOUNDO_CreateUndoScript(h, label ? label : "Gain/Offset Transform", h->state)
                                 : nullptr;
    if (script) {
        ok = ZAVOUNDO_ReplaceSignal(script, AUDIOSIGNAL_GetReference(h->signal));
        ok = ok ? ZAVOUNDO_PushUndoScript(h, script) : (ZAVOUNDO_DestroyUndoScript(h, script), false);
    } else {
        ok = false;
    }
    if (!ok) {
        if (dup) AUDIOSIGNAL_Destroy(dup);
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_LinearTransformSelectionEx2: the transform failed");
        return done(0);
    }
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetAudioSignal(h, dup);
    if (previous) AUDIOSIGNAL_Destroy(previous);
    FitViewToSignal(h, 1.0);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ZAVOSTATE_NotifyChanges(h, true, kEditChangeMask);
    return done(1);
}

ZAVO_API ReturnStatus ZAVOAUDIO_LinearTransform(_ZAVOAUDIO* h, const float* gains, const float* offsets,
                                                const char* label) {
    if (!Alive(h) || !h->signal) return 0;
    if (!finiteAll(gains, 32) || !finiteAll(offsets, 32)) return 0;
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    _AUDIOSIGNAL* dup = Duplicate(h->signal, 0);
    bool ok = dup && AUDIOSIGNAL_ApplyLinearTransform(dup, gains, offsets);
    _ZAVOUNDOSCRIPT* script = ok ? ZAVOUNDO_CreateUndoScript(h, label ? label : "Change Gain/Offset", h->state)
                                 : nullptr;
    ok = script && (ZAVOUNDO_ReplaceSignal(script, AUDIOSIGNAL_GetReference(h->signal))
                        ? ZAVOUNDO_PushUndoScript(h, script)
                        : (ZAVOUNDO_DestroyUndoScript(h, script), false));
    if (!ok) {
        if (dup) AUDIOSIGNAL_Destroy(dup);
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_LinearTransform: the transform failed");
        return 0;
    }
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetAudioSignal(h, dup);
    if (previous) AUDIOSIGNAL_Destroy(previous);
    FitViewToSignal(h, 1.0);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ZAVOSTATE_NotifyChanges(h, true, kEditChangeMask);
    return 1;
}

// ---- Interactive gain change ----------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetGainChange(_ZAVOAUDIO* h, float factor) {
    if (!Alive(h) || !h->state) return 0;
    if (!std::isfinite(factor)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetGainChange: the factor is not finite");
        return 0;
    }
    _ZAVOSTATE* st = h->state;
    if (!ZAVOSTATE_IsGainChangeEnabled(st)) {
        st->gainChangeActive = 1;
        st->maxGainChange = 2.0f;
    }
    if (factor == st->gainChange) return 1;
    st->gainChange = factor;
    st->maxGainChange = std::max(st->maxGainChange, factor);
    float payload = factor;
    Send(h, ZAVOAUDIO_GAIN_CHANGED, &payload);
    return notifyState(h);
}

ZAVO_API float ZAVOAUDIO_GainChangeValue(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->state) return 0.0f;
    return ZAVOSTATE_IsGainChangeEnabled(h->state) ? h->state->gainChange : 1.0f;
}
ZAVO_API float ZAVOAUDIO_MaxGainChangeValue(_ZAVOAUDIO* h) {
    return Alive(h) && h->state ? h->state->maxGainChange : 0.0f;
}
ZAVO_API bool ZAVOAUDIO_GainChangeEnabled(_ZAVOAUDIO* h) {
    return Alive(h) && ZAVOSTATE_IsGainChangeEnabled(h->state);
}
ZAVO_API bool ZAVOAUDIO_IsGainChangeEnabled(_ZAVOAUDIO* h) {
    return Alive(h) && h->state && h->state->gainChangeActive;
}
ZAVO_API bool ZAVOAUDIO_GainChangeVisible(_ZAVOAUDIO* h) {
    return Alive(h) && h->state && (h->state->drawOptions & kDrawGainControl);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ResetGainChange(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->state) return 0;
    _ZAVOSTATE* st = h->state;
    if (!ZAVOSTATE_IsGainChangeEnabled(st)) {
        st->gainChangeActive = 0;
        return 1;
    }
    st->gainChange = 1.0f;
    st->maxGainChange = 2.0f;
    st->gainChangeActive = 0;
    float payload = 1.0f;
    Send(h, ZAVOAUDIO_GAIN_CHANGED, &payload);
    return notifyState(h);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ApplyGainChange(_ZAVOAUDIO* h) {
    if (!Alive(h) || !h->state || !ZAVOSTATE_IsGainChangeEnabled(h->state)) return 0;
    float factor = h->state->gainChange;
    ZAVOAUDIO_ResetGainChange(h);
    if (!Send(h, ZAVOAUDIO_APPLY_GAIN, &factor)) return 1;
    float gains[32];
    std::fill(gains, gains + 32, factor);
    return ZAVOAUDIO_LinearTransformSelectionEx2(h, gains, nullptr, "Change Gain", nullptr, false);
}

// ---- Sample values ---------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetSampleValue(_ZAVOAUDIO* h, int channel, int64_t position, double value) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    if (!std::isfinite(value)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetSampleValue: the value is not finite");
        return 0;
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    const ReturnStatus ok =
        AUDIOSIGNAL_SetSample(h->signal, channel, position, static_cast<float>(std::clamp(value, -1.0, 1.0)));
    ZAVOAUDIO_ReleaseEditAccess(h);
    if (ok) ZAVOSTATE_NotifyChanges(h, true, kEditChangeMask);
    return ok;
}

ZAVO_API double ZAVOAUDIO_GetSampleValue(_ZAVOAUDIO* h, int channel, int64_t position) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetReadAccessEx(h, false)) return 0.0;
    const double v = h->signal ? AUDIOSIGNAL_GetSampleEx(h->signal, channel, position, true) : 0.0;
    ZAVOAUDIO_ReleaseReadAccess(h);
    return v;
}

ZAVO_API ReturnStatus ZAVOAUDIO_GetChannelSelectionMinMaxEx(_ZAVOAUDIO* h, int index, float* outMin, float* outMax,
                                                            const _ZAVOSELECTION* list) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    _ZAVOSELECTION* own = list ? nullptr : ZAVOSTATE_CopySelections(h->state);
    const _ZAVOSELECTION* walk = list ? list : own;
    const int c = physicalChannel(h, index);
    ReturnStatus ok = c >= 0;
    if (ok && walk) {
        if (outMin) *outMin = std::numeric_limits<float>::infinity();
        if (outMax) *outMax = -std::numeric_limits<float>::infinity();
        for (const _ZAVOSELECTION* n = walk; n; n = n->next) {
            float lo = 0, hi = 0;
            const int64_t b = SelBegin(h, n);
            if (!AUDIOSIGNAL_GetChannelMinMaxEx(h->signal, c, b, SelEnd(h, n) - b, &lo, &hi, nullptr, nullptr)) {
                ok = 0;
                break;
            }
            if (outMin) *outMin = std::min(*outMin, lo);
            if (outMax) *outMax = std::max(*outMax, hi);
        }
    } else if (ok) {
        float lo = 0, hi = 0;
        ok = AUDIOSIGNAL_GetChannelMinMaxEx(h->signal, c, 0, AUDIOSIGNAL_NumFrames(h->signal), &lo, &hi, nullptr,
                                            nullptr);
        if (ok && outMin) *outMin = lo;
        if (ok && outMax) *outMax = hi;
    }
    std::free(own);
    ZAVOAUDIO_ReleaseReadAccess(h);
    return ok ? 1 : 0;
}

ZAVO_API double ZAVOAUDIO_GetChannelSamplesSum(_ZAVOAUDIO* h, int index) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetReadAccessEx(h, false)) return 0.0;
    const double s = channelSum(h, index, false);
    ZAVOAUDIO_ReleaseReadAccess(h);
    return s;
}

ZAVO_API double ZAVOAUDIO_GetChannelSamplesSum2(_ZAVOAUDIO* h, int index) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetReadAccessEx(h, false)) return 0.0;
    const double s = channelSum(h, index, true);
    ZAVOAUDIO_ReleaseReadAccess(h);
    return s;
}

// ---- Statistics and tones ---------------------------------------------------------------------------

ZAVO_API _VEXO_STATISTICS_STATE* ZAVOAUDIO_GetStatisticsEx(_ZAVOAUDIO* h, uint32_t measures, double windowMs,
                                                           int option, int flag, void* progress) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetReadAccessEx(h, false)) return nullptr;
    _AUDIOSIGNAL* dup = Duplicate(h->signal, AUDIOEDIT_NOREGIONS | AUDIOEDIT_NOMETADATA | AUDIOEDIT_ALLCHANNELS);
    const int counted = static_cast<int>(h->state->selections.size());
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (auto& n : h->state->selections) ranges.emplace_back(TimeSample(h, n.begin), TimeSample(h, n.end));
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!dup) return nullptr;
    _audio_format fmt;
    AUDIOSIGNAL_GetFormat(&fmt, dup);
    _VEXO_STATISTICS_STATE* st = AUDIOSTATISTICS_CreateEx(&fmt, measures, option, flag != 0, windowMs / 1000.0);
    if (st && static_cast<int>(ranges.size()) < counted) {
        ZKDEBUG_Error(0, "ZAVOAUDIO_GetSignalStats: Inconsistences found in selections");
        AUDIOSTATISTICS_Destroy(&st);
    }
    if (st && !ranges.empty()) {
        for (auto& r : ranges) {
            const ReturnStatus res = AUDIOSTATISTICS_AddSignalRange(st, dup, r.first, r.second - r.first, progress);
            if (res == 0) {
                AUDIOSTATISTICS_Destroy(&st);
                break;
            }
            if (res != 1) break;
        }
    } else if (st && !AUDIOSTATISTICS_AddSignal(st, dup, progress)) {
        AUDIOSTATISTICS_Destroy(&st);
    }
    AUDIOSIGNAL_Destroy(dup);
    return st;
}

ZAVO_API _VEXO_STATISTICS_STATE* ZAVOAUDIO_GetStatistics(_ZAVOAUDIO* h, uint32_t measures, void* progress) {
    return ZAVOAUDIO_GetStatisticsEx(h, measures, 50.0, 0, 1, progress);
}

ZAVO_API ReturnStatus ZAVOAUDIO_DetectDtmfEx(_ZAVOAUDIO* h, bool makeRegion, char* digits, int size,
                                             const char* undoLabel, double beginTime, double endTime) {
    if (!Alive(h) || !h->signal || (!digits && !makeRegion)) return 0;
    if (digits && size <= 0) return 0;
    char local[256] = {0};
    char* out = digits ? digits : local;
    const int room = digits ? size : static_cast<int>(sizeof local);
    out[0] = 0;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    const int64_t b = ZAVOAUDIO_TimeToSample(h, beginTime), e = ZAVOAUDIO_TimeToSample(h, endTime);
    const ReturnStatus ok = AUDIOSIGNAL_DetectDtmf(h->signal, b, e, out, room);
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!ok) return 0;
    if (!makeRegion || !out[0]) return 1;
    char label[300];
    std::snprintf(label, sizeof label, "DTMF: %s", out);
    ZAVOAUDIO_CreateRegionEx2(h, "default", b, e, label, out, nullptr, 0, undoLabel);
    return 1;
}

} // extern "C"
