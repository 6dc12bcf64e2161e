// Effects over the selections, whole-signal transforms, format and rate changes, normalising,
// DC removal and the fixed range edits of documents.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "document/edit_frame.h"
#include "zavo/zavo_edit.h"
#include "zavo/zavo_levels.h"
#include "zavo/zavo_transform.h"

extern "C" {
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ZoomSpectralResetEx(_ZAVOAUDIO* h, int flags);
}

using namespace zavo;
using namespace zavo::edit;

namespace {

constexpr uint64_t kDrawLevelGuidesOff = 0x4000000000ull;
constexpr int kMaxMatrix = 32;

// The matrix as the parameter reader takes it back: [[a,b],[c,d]], numbers in the C locale.
bool matrixText(const double* m, int rows, int cols, std::string& out) {
    out = "[";
    char buf[32];
    for (int r = 0; r < rows; ++r) {
        out += r ? ",[" : "[";
        for (int c = 0; c < cols; ++c) {
            const double v = m[r * cols + c];
            if (!std::isfinite(v)) return false;
            auto res = std::to_chars(buf, buf + sizeof buf, v);
            if (c) out += ',';
            out.append(buf, res.ptr);
        }
        out += ']';
    }
    out += ']';
    return true;
}

bool plainName(const char* t) {
    for (; *t; ++t)
        if (!std::isalnum(static_cast<unsigned char>(*t)) && *t != '_') return false;
    return true;
}

// Runs a range edit over the selections (or the whole signal) on a duplicate and installs it.
ReturnStatus rangeEdit(_ZAVOAUDIO* h, const char* fn, const char* label, _ZAVOSELECTION* list, bool handOver,
                       ReturnStatus (*edit)(_AUDIOSIGNAL*, int, int64_t, int64_t)) {
    Frame f(h, fn);
    bool ok = f.Begin(0, list == nullptr);
    const _ZAVOSELECTION* walk = list ? list : f.selections();
    if (ok && walk) {
        for (const _ZAVOSELECTION* n = walk; n && ok; n = n->next) ok = edit(f.dup(), 0, SelBegin(h, n), SelEnd(h, n));
    } else if (ok) {
        ok = edit(f.dup(), 0, 0, AUDIOSIGNAL_NumFrames(f.dup()));
    }
    if (list && handOver) std::free(list);
    if (!ok || !f.Install(label)) return 0;
    f.Finish();
    return 1;
}

ReturnStatus smoothEdit(_AUDIOSIGNAL* s, int flags, int64_t a, int64_t b) { return AUDIOSIGNAL_SmoothEx(s, flags, a, b); }

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOAUDIO_TransformSelectionEx2(_ZAVOAUDIO* h, const char* effect, const char* label,
                                                     _ZAVOSELECTION* list, bool handOver) {
    struct Owned {
        _ZAVOSELECTION* list;
        bool free;
        ~Owned() {
            if (free) std::free(list);
        }
    } owned{list, list && handOver};
    if (!effect || !Alive(h) || !h->signal) return 0;
    Frame f(h, "ZAVOAUDIO_TransformSelectionEx2");
    if (!f.Begin(0, list == nullptr)) return 0;
    const _ZAVOSELECTION* walk = list ? list : f.selections();
    double factor = 1.0;
    int32_t error = 0;
    std::vector<int64_t> changes; // one per selection, as long as the selections go
    int64_t shift = 0;
    bool ok = true;
    if (walk) {
        for (const _ZAVOSELECTION* n = walk; n && ok; n = n->next) {
            const int64_t before = AUDIOSIGNAL_NumFrames(f.dup());
            const ReturnStatus r = AUDIOSIGNAL_ApplyEffectEx2(f.dup(), 0, SelBegin(h, n) + shift, SelEnd(h, n) + shift,
                                                              effect, &factor, &error);
            ok = r != 0;
            if (ok && (n == walk || r == 1)) {
                const int64_t change = AUDIOSIGNAL_NumFrames(f.dup()) - before;
                changes.push_back(change);
                shift += change;
            }
        }
    } else {
        ok = AUDIOSIGNAL_ApplyEffectEx2(f.dup(), 0, 0, f.oldLength(), effect, &factor, &error) != 0;
        shift = AUDIOSIGNAL_NumFrames(f.dup()) - f.oldLength();
    }
    if (!ok) {
        h->lastError = error ? TranslateSignalError(error) : kErrorUnspecified;
        ZKDEBUG_Log(1, "ZAVOAUDIO_TransformSelectionEx2: the effect failed");
        return 0;
    }
    if (!f.Install(label ? label : "FX Transform")) return 0;
    _ZAVOSTATE* st = h->state;
    if (shift != 0) {
        Zoom(h, st->viewBegin, st->viewEnd + shift);
        if (walk && !st->selections.empty()) {
            int64_t sum = 0;
            const size_t n = std::min(st->selections.size(), changes.size());
            for (size_t i = 0; i < n; ++i) {
                _ZAVOSELECTION* node = &st->selections[i];
                const int64_t b = SelBegin(h, node), e = SelEnd(h, node);
                ZAVOSELECTION_SetBegin(h, node, b + sum);
                ZAVOSELECTION_SetEnd(h, node, e + sum + changes[i]);
                sum += changes[i];
            }
            RelinkSelections(st);
        }
    }
    f.Finish(factor);
    h->lastError = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Transform(_ZAVOAUDIO* h, const char* effect, const char* label) {
    if (!effect || !Alive(h) || !h->signal) return 0;
    h->lastError = 0;
    double factor = 1.0;
    int32_t error = 0;
    uint8_t regions = 0;
    Frame f(h, "ZAVOAUDIO_Transform");
    if (!f.BeginWith(
            [&](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_ApplyTransformEx2(s, effect, &factor, &regions, &error); },
            false)) {
        h->lastError = error ? TranslateSignalError(error) : kErrorUnspecified;
        return 0;
    }
    if (!f.Install(label ? label : "FX Trasnform")) return 0;
    f.Finish(factor);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ChangeAudioFormat(_ZAVOAUDIO* h, _audio_format* target, const char* type,
                                                 const double* matrix, int rows, int cols, const char* label) {
    if (!target || !ZAVOAUDIO_IsEditable(h)) return 0;
    const bool keepType = !type || !*type || std::strcmp(type, "NOCHANGES") == 0;
    if (!keepType && !plainName(type)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ChangeAudioFormat: the sample type \"%s\" is not a plain name", type);
        return 0;
    }
    if (matrix && (rows <= 0 || cols <= 0 || rows > kMaxMatrix || cols > kMaxMatrix)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_ChangeAudioFormat: a %d x %d matrix is refused", rows, cols);
        return 0;
    }
    _audio_format current;
    AUDIOSIGNAL_GetFormat(&current, h->signal);
    bool identity = true;
    if (matrix) {
        identity = rows == current.numChannels && cols == current.numChannels;
        for (int r = 0; identity && r < rows; ++r)
            for (int c = 0; identity && c < cols; ++c) identity = matrix[r * cols + c] == (r == c ? 1.0 : 0.0);
    }
    if (target->numChannels == current.numChannels && identity && target->sampleRate == current.sampleRate &&
        keepType) {
        Send(h, ZAVOAUDIO_CHANGE_TO_SAME_FORMAT, &current);
        return 1;
    }
    bool asked = false;
    if (!AUDIO_IsCompatible(target, h->state->formatCheck)) {
        asked = true;
        if (!Send(h, ZAVOAUDIO_CHANGE_TO_UNSUPPORTED_FORMAT, target, &current)) {
            *target = current;
            return 1;
        }
    }
    if (AUDIOSIGNAL_NumFrames(h->signal) == 0) {
        const _audio_format fmt = *target;
        Frame f(h, "ZAVOAUDIO_ChangeAudioFormat");
        if (!f.BeginWith([&](_AUDIOSIGNAL*) { return AUDIOSIGNAL_NewEx(fmt); }, true)) return 0;
        if (!f.Install(label ? label : "FX Trasnform")) return 0;
        f.Finish();
        return 1;
    }
    const double cursorTime = SampleTime(h, h->state->cursors[ZAVOCURSOR_EDIT].position);
    const double viewBegin = SampleTime(h, h->state->viewBegin), viewEnd = SampleTime(h, h->state->viewEnd);
    std::string fx = "fmtconv[sr=" + std::to_string(target->sampleRate) +
                     ",nc=" + std::to_string(target->numChannels);
    if (matrix) {
        std::string m;
        if (!matrixText(matrix, rows, cols, m)) return 0;
        fx += ",mixergains=" + m;
    }
    fx += "]";
    if (!keepType) fx += std::string(":quantizer[type=") + type + "]";
    ReturnStatus r = ZAVOAUDIO_Transform(h, fx.c_str(), label ? label : "Change Audio Format");
    if (r && target->sampleRate != current.sampleRate) {
        ZAVOAUDIO_SetCursorPositionEx2(h, ZAVOCURSOR_EDIT, ZAVOAUDIO_TimeToSample(h, cursorTime), 15);
        if (!h->state->selections.empty()) ZAVOAUDIO_HideCursor(h, ZAVOCURSOR_EDIT);
        if (ZAVOAUDIO_ZoomSpectralResetEx && !ZAVOAUDIO_ZoomSpectralResetEx(h, 15)) r = 0;
        Zoom(h, ZAVOAUDIO_TimeToSample(h, viewBegin), ZAVOAUDIO_TimeToSample(h, viewEnd));
    }
    if (r && target->numChannels != current.numChannels)
        h->state->channelMask = target->numChannels >= 64 ? ~0ull : (1ull << target->numChannels) - 1;
    if (r && asked) {
        SetStatus(h, ZAVOAUDIO_STATUS_READONLY, true);
        h->state->formatCheck = 0x3fffff80;
    }
    ZAVOSTATE_NotifyChanges(h, true, kEditChangeMask);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetSampleRateEx(_ZAVOAUDIO* h, int rate, const char* label, bool undo) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    const int old = AUDIOSIGNAL_SampleRate(h->signal);
    if (rate == old) return 1;
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE) return 0;
    _audio_format current, wanted;
    AUDIOSIGNAL_GetFormat(&current, h->signal);
    wanted = current;
    wanted.sampleRate = rate;
    bool asked = false;
    if (!AUDIO_IsCompatible(&wanted, h->state->formatCheck)) {
        asked = true;
        if (!Send(h, ZAVOAUDIO_CHANGE_TO_UNSUPPORTED_FORMAT, &wanted, &current)) return 0;
    }
    if (!ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    // The script keeps the state before the change; it is pushed only after the change succeeded,
    // so a failed change leaves both stacks as they were.
    _ZAVOUNDOSCRIPT* script =
        undo ? ZAVOUNDO_CreateUndoScript(h, label ? label : "Set Sample Rate", h->state) : nullptr;
    if (undo && (!script || !ZAVOUNDO_AddSetSampleRate(script, old))) {
        if (script) ZAVOUNDO_DestroyUndoScript(h, script);
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetSampleRateEx: cannot record the undo step");
        return 0;
    }
    if (!AUDIOSIGNAL_SetSampleRate(h->signal, static_cast<uint32_t>(rate))) {
        if (script) ZAVOUNDO_DestroyUndoScript(h, script);
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetSampleRateEx: the rate cannot be set");
        return 0;
    }
    ZAVOSTATE_AdjustSampleRate(h->state, old, rate);
    if (script && !ZAVOUNDO_PushUndoScript(h, script)) {
        AUDIOSIGNAL_SetSampleRate(h->signal, static_cast<uint32_t>(old));
        ZAVOSTATE_AdjustSampleRate(h->state, rate, old);
        ZAVOAUDIO_ReleaseEditAccess(h);
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetSampleRateEx: cannot record the undo step");
        return 0;
    }
    if (asked) {
        SetStatus(h, ZAVOAUDIO_STATUS_READONLY, true);
        h->state->formatCheck = 0x3fffff80;
    }
    ZAVOAUDIO_ReleaseEditAccess(h);
    if (undo) ZAVOSTATE_NotifyChanges(h, true, kEditChangeMask);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_NormalizeEx2(_ZAVOAUDIO* h, const char* label, _ZAVOSELECTION* list, bool handOver) {
    auto drop = [&](ReturnStatus r) {
        if (list && handOver) std::free(list);
        return r;
    };
    if (!Alive(h) || !h->signal) return drop(0);
    const int active = AUDIOSIGNAL_NumActiveChannels(h->signal);
    if (active <= 0) return drop(0);
    double peak = 0.0;
    for (int i = 0; i < active; ++i) {
        float lo = 0, hi = 0;
        if (!ZAVOAUDIO_GetChannelSelectionMinMaxEx(h, i, &lo, &hi, list)) return drop(0);
        peak = std::max({peak, std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(hi))});
    }
    if (!std::isfinite(peak)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_NormalizeEx2: the peak is not finite");
        return drop(0);
    }
    if (peak <= 0.0) return drop(1);
    double target = 1.0;
    if (ZKSETTINGS_GetBoolEx(nullptr, "libzavo.editoptions.normalize_to_levelguides=[0]") &&
        !(h->state->drawOptions & kDrawLevelGuidesOff))
        target = h->state->levelGuides;
    float gains[32];
    std::fill(gains, gains + 32, static_cast<float>(target / peak));
    return ZAVOAUDIO_LinearTransformSelectionEx2(h, gains, nullptr, label ? label : "Normalize", list, handOver);
}

ZAVO_API ReturnStatus ZAVOAUDIO_RemoveDC(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || !h->signal) return 0;
    const int64_t length = ZAVOAUDIO_HasSelection(h) ? ZAVOAUDIO_SelectionLength(h) : Length(h);
    if (length <= 0) return 1;
    float offsets[32] = {0};
    const int active = std::min(32, AUDIOSIGNAL_NumActiveChannels(h->signal));
    for (int i = 0; i < active; ++i)
        offsets[i] = static_cast<float>(-ZAVOAUDIO_GetChannelSamplesSum(h, i) / static_cast<double>(length));
    return ZAVOAUDIO_LinearTransformSelectionEx2(h, nullptr, offsets, label ? label : "Remove DC", nullptr, false);
}

ZAVO_API ReturnStatus ZAVOAUDIO_Silence(_ZAVOAUDIO* h, const char* label) {
    return rangeEdit(h, "ZAVOAUDIO_Silence", label ? label : "Silence", nullptr, false, AUDIOSIGNAL_SilenceEx);
}
ZAVO_API ReturnStatus ZAVOAUDIO_Invert(_ZAVOAUDIO* h, const char* label) {
    return rangeEdit(h, "ZAVOAUDIO_Invert", label ? label : "Invert", nullptr, false, AUDIOSIGNAL_InvertEx);
}
ZAVO_API ReturnStatus ZAVOAUDIO_Smooth(_ZAVOAUDIO* h, const char* label) {
    return rangeEdit(h, "ZAVOAUDIO_Smooth", label ? label : "Smooth", nullptr, false, smoothEdit);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ReverseEx2(_ZAVOAUDIO* h, const char* label, _ZAVOSELECTION* list, bool handOver) {
    return rangeEdit(h, "ZAVOAUDIO_ReverseEx2", label ? label : "Reverse", list, handOver, AUDIOSIGNAL_ReverseEx);
}

} // extern "C"
