// Range effects (copy the range, process the copy, paste it back), linear transforms folded into
// the entries' gain and bias, channel swapping, normalisation and format-compatible copies.
#include <cstdio>
#include <exception>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

template <typename R, typename F> R guarded(const char* function, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "%s: %s", function, e.what());
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: unexpected failure", function);
    }
    return R{};
}

// Copy [lo, hi), process the copy into a result, paste the result back over the range.
template <typename Process>
ReturnStatus processRange(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to, int32_t* error,
                          Process&& process) {
    const Range r = normalize(signal, from, to);
    _AUDIOSIGNAL* copy = AUDIOSIGNAL_CopyEx(signal, nullptr, AUDIOEDIT_KEEPPARENT, r.lo, r.hi);
    if (!copy) return 0;
    bool regionsCreated = false;
    _AUDIOSIGNAL* result = process(copy, &regionsCreated);
    if (!result) {
        AUDIOSIGNAL_Destroy(copy);
        return 0;
    }
    const int pasteFlags = regionsCreated ? flags : flags | AUDIOEDIT_NOREGIONS;
    const ReturnStatus pasted = AUDIOSIGNAL_PasteEx2(signal, result, pasteFlags, r.lo, r.hi, nullptr, error);
    if (pasted && r.rawLo <= 0 && r.hi == signal->numFrames)
        signal->format.bitsPerSample = result->format.bitsPerSample;
    ReturnStatus released = 1;
    if (result != copy) released = AUDIOSIGNAL_Destroy(result);
    released = AUDIOSIGNAL_Destroy(copy) && released;
    return pasted && released ? 1 : 0;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_ApplyLinearTransform(_AUDIOSIGNAL* signal, const float* gains,
                                              const float* offsets) {
    if (!signal || pipeActive(signal)) return 0;
    return guarded<ReturnStatus>("AUDIOSIGNAL_ApplyLinearTransform", [&]() -> ReturnStatus {
        NoticeRun run(signal, 0);
        if (!run.begin(AUDIOSIGNAL_FX_LINEAR_TRANSFORM)) {
            run.interrupt();
            return 0;
        }
        bool ok = true;
        {
            WriteAccess write(signal);
            int k = 0;
            for (int c = 0; c < channelCount(signal) && ok; ++c) {
                if (channelDisabled(signal, c)) continue;
                const float gain = gains ? gains[k] : 1.0f;
                const float offset = offsets ? offsets[k] : 0.0f;
                ++k;
                if (signal->channelBlocks[c])
                    ok = AUDIOBLOCKS_ApplyLinearTransform(signal->channelBlocks[c], gain, offset) != 0;
            }
        }
        run.send(ok ? AUDIOSIGNAL_NOTIFY_END : AUDIOSIGNAL_NOTIFY_FAIL);
        AUDIOSIGNAL_NotifyChange(signal, false);
        return ok ? 1 : 0;
    });
}

ReturnStatus AUDIOSIGNAL_ApplyLinearEffect(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to,
                                           const float* gains, const float* offsets) {
    if (!signal || from == to || pipeActive(signal) || !flagsValid("AUDIOSIGNAL_ApplyLinearEffect", flags))
        return 0;
    return guarded<ReturnStatus>("AUDIOSIGNAL_ApplyLinearEffect", [&] {
        return processRange(
            signal, flags, from, to, nullptr, [&](_AUDIOSIGNAL* copy, bool*) -> _AUDIOSIGNAL* {
                return AUDIOSIGNAL_ApplyLinearTransform(copy, gains, offsets) ? copy : nullptr;
            });
    });
}

ReturnStatus AUDIOSIGNAL_InvertEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to) {
    float gains[AUDIOSIGNAL_MAX_CHANNELS];
    std::fill(std::begin(gains), std::end(gains), -1.0f);
    return AUDIOSIGNAL_ApplyLinearEffect(signal, flags, from, to, gains, nullptr);
}

ReturnStatus AUDIOSIGNAL_ApplyEffectEx2(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to,
                                        const char* effect, double* scaleFactor, int32_t* error) {
    if (!signal || from == to || pipeActive(signal) || !flagsValid("AUDIOSIGNAL_ApplyEffectEx2", flags))
        return 0;
    return guarded<ReturnStatus>("AUDIOSIGNAL_ApplyEffectEx2", [&] {
        return processRange(signal, flags, from, to, error, [&](_AUDIOSIGNAL* copy, bool* regions) {
            uint8_t created = 0;
            _AUDIOSIGNAL* result = AUDIOSIGNAL_ApplyTransformEx2(copy, effect, scaleFactor, &created, error);
            *regions = created != 0;
            return result;
        });
    });
}

ReturnStatus AUDIOSIGNAL_SwapChannels(_AUDIOSIGNAL* signal) {
    if (!signal || pipeActive(signal) || signal->format.numChannels != 2) return 0;
    {
        WriteAccess write(signal);
        std::swap(signal->channelBlocks[0], signal->channelBlocks[1]);
    }
    AUDIOSIGNAL_NotifyChange(signal, false);
    return 1;
}

ReturnStatus AUDIOSIGNAL_SwapChannels2(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to) {
    if (!signal || from > to || signal->format.numChannels != 2 ||
        !flagsValid("AUDIOSIGNAL_SwapChannels2", flags))
        return 0;
    flags |= AUDIOEDIT_NOREGIONS;
    _AUDIOSIGNAL* piece = AUDIOSIGNAL_CutEx(signal, nullptr, flags, from, to, 0.0);
    if (!piece) return 0;
    const int64_t at = normalize(signal, from, from).lo;
    ReturnStatus ok = AUDIOSIGNAL_SwapChannels(piece);
    if (ok) ok = AUDIOSIGNAL_PasteEx2(signal, piece, flags, at, at, nullptr, nullptr);
    AUDIOSIGNAL_Destroy(piece);
    return ok;
}

_AUDIOSIGNAL* AUDIOSIGNAL_Normalized(_AUDIOSIGNAL* signal, double level) {
    char effect[64];
    std::snprintf(effect, sizeof effect, "gain[lineargain=$normfactor*%12.8f]", level);
    return AUDIOSIGNAL_ApplyTransformEx2(signal, effect, nullptr, nullptr, nullptr);
}

ReturnStatus AUDIOSIGNAL_NormalizeInPlace(_AUDIOSIGNAL* signal, double level) {
    if (!signal || pipeActive(signal)) return 0;
    return guarded<ReturnStatus>("AUDIOSIGNAL_NormalizeInPlace", [&]() -> ReturnStatus {
        const int64_t frames = signal->numFrames;
        _AUDIOSIGNAL* copy = AUDIOSIGNAL_CopyEx(signal, nullptr, AUDIOEDIT_KEEPPARENT, 0, frames);
        if (!copy) return 0;
        _AUDIOSIGNAL* normalized = AUDIOSIGNAL_Normalized(copy, level);
        ReturnStatus ok =
            normalized ? AUDIOSIGNAL_PasteEx2(signal, normalized, 0, 0, frames, nullptr, nullptr) : 0;
        if (ok && signal->numFrames == frames)
            signal->format.bitsPerSample = normalized->format.bitsPerSample;
        if (normalized && !AUDIOSIGNAL_Destroy(normalized)) ok = 0;
        if (!AUDIOSIGNAL_Destroy(copy)) ok = 0;
        return ok;
    });
}

_AUDIOSIGNAL* AUDIOSIGNAL_CompatibleFormatSignalEx2(_AUDIOSIGNAL* signal, int flags, int32_t* error,
                                                    _audio_format format) {
    if (!signal || pipeActive(signal)) return nullptr;
    if (format.sampleRate == signal->format.sampleRate && format.numChannels == signal->format.numChannels)
        return AUDIOSIGNAL_DuplicateEx(signal, flags & ~AUDIOEDIT_REFCHANNELS);
    char effect[32];
    std::snprintf(effect, sizeof effect, "fmtconv[sr=%d,nch=%d]", format.sampleRate, format.numChannels);
    _AUDIOSIGNAL* result = AUDIOSIGNAL_ApplyTransformEx2(signal, effect, nullptr, nullptr, error);
    if (result && (flags & AUDIOEDIT_KEEPCHANGETIME))
        finishResult(signal, result, AUDIOEDIT_KEEPCHANGETIME, false);
    return result;
}

_AUDIOSIGNAL* AUDIOSIGNAL_CompatibleSignalEx2(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* reference, int flags,
                                              void* parent, int32_t* error) {
    if (!signal || !reference || pipeActive(signal)) return nullptr;
    if (signal == reference) return AUDIOSIGNAL_DuplicateEx(signal, flags & ~AUDIOEDIT_REFCHANNELS);
    _audio_format format = reference->format;
    if (!(flags & AUDIOEDIT_REFCHANNELS))
        format.numChannels = static_cast<int16_t>(AUDIOSIGNAL_NumActiveChannels(reference));
    void* noticeParent = parent ? parent : reference->parent;
    if (!noticeParent) return AUDIOSIGNAL_CompatibleFormatSignalEx2(signal, flags, error, format);
    void* before = signal->parent;
    signal->parent = noticeParent;
    _AUDIOSIGNAL* result = AUDIOSIGNAL_CompatibleFormatSignalEx2(signal, flags, error, format);
    if (before) signal->parent = before;
    return result;
}

} // extern "C"
