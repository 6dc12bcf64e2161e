// What a document shows: draw options and properties, scale kinds, the spectrogram record,
// on-canvas controls, the channel mask, the level guides and the time-stamp diagnostic.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "document/view_internal.h"

using namespace zavo;

namespace {

constexpr uint64_t kDoCallerMask = ~kDrawOptionComplete; // the pending-change mark is the state's own

bool doChange(_ZAVOAUDIO* h, uint64_t options) {
    _ZAVOSTATE* s = h->state;
    const uint64_t old = s->drawOptions;
    s->drawOptions = (options & kDoCallerMask) | (old & kDrawOptionComplete);
    const bool raised = RaiseCanvasToMinimums(h);
    return raised || s->drawOptions != old;
}

// Stores a scale kind in the state and the shared setting; notices only when the setting changed.
ReturnStatus doScaleKind(_ZAVOAUDIO* h, int32_t* kind, int value, const char* key, const char* text, int event) {
    if (value == *kind) return 1;
    if (!text || std::strcmp(text, "undef") == 0) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetDrawProperty: unknown scale kind %d", value);
        return 0;
    }
    *kind = value;
    const char* before = ZKSETTINGS_GetStringEx(nullptr, "%s", key);
    if (before && std::strcmp(before, text) == 0) return 1;
    if (!ZKSETTINGS_ChangeEx(nullptr, "%s=%s", key, text)) return 1;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    int32_t v = value;
    Send(h, event, &v);
    return 1;
}

int doSettingKind(const char* key, int (*decode)(const char*, int), int fallback) {
    const char* text = ZKSETTINGS_GetStringEx(nullptr, "%s", key);
    return text ? decode(text, fallback) : fallback;
}

ReturnStatus doCanvasSize(_ZAVOAUDIO* h, int32_t* field, int value, int32_t minimum, const char* what) {
    if (value > ZAVOVIEW_MAX_CANVAS) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetDrawProperty: %s %d above %d", what, value, ZAVOVIEW_MAX_CANVAS);
        return 0;
    }
    const int32_t v = std::max({value, minimum, 0});
    if (v != *field) {
        *field = v;
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return 1;
}

bool doHasSignal(_ZAVOAUDIO* h) { return ViewSignal(h); }

} // namespace

namespace zavo {

int32_t MinCanvasWidth(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    if (h->draw) return ZAVODRAW_MinDrawWidth(h->draw, h->state);
    return (h->state->drawOptions & ZAVODRAWOPT_NO_VERTSCALE) ? 30 : 86;
}

int32_t MinCanvasHeight(_ZAVOAUDIO* h) {
    if (!ViewAlive(h) || !h->draw) return 0;
    return ZAVODRAW_MinDrawHeight(h->draw, h->state);
}

bool RaiseCanvasToMinimums(_ZAVOAUDIO* h) {
    _ZAVOSTATE* s = h->state;
    bool changed = false;
    const int32_t w = MinCanvasWidth(h), ht = MinCanvasHeight(h);
    if (s->canvasWidth < w) {
        s->canvasWidth = std::min(w, ZAVOVIEW_MAX_CANVAS);
        changed = true;
    }
    if (s->canvasHeight < ht) {
        s->canvasHeight = std::min(ht, ZAVOVIEW_MAX_CANVAS);
        changed = true;
    }
    return changed;
}

} // namespace zavo

extern "C" {

// ---- Draw options ---------------------------------------------------------------------------------

ZAVO_API uint64_t ZAVOAUDIO_GetDrawOptions(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->drawOptions : 0; }
ZAVO_API bool ZAVOAUDIO_ChkDrawOption(_ZAVOAUDIO* h, uint64_t mask) {
    return ViewAlive(h) && (h->state->drawOptions & mask) != 0;
}
ZAVO_API bool ZAVOAUDIO_HasOption(_ZAVOAUDIO* h, uint64_t mask) { return ZAVOAUDIO_ChkDrawOption(h, mask); }
ZAVO_API bool ZAVOAUDIO_IsVisible(_ZAVOAUDIO* h) { return ZAVOAUDIO_ChkDrawOption(h, ZAVODRAWOPT_VISIBLE); }

static ReturnStatus doSetOrClear(_ZAVOAUDIO* h, uint64_t bits, bool set, int notify) {
    if (!ViewAlive(h)) return 0;
    const uint64_t o = h->state->drawOptions;
    if (doChange(h, set ? (o | bits) : (o & ~bits))) {
        if (notify & 0xFF)
            ZAVOSTATE_NotifyChanges(h, false, 0);
        else
            h->state->flags |= ZAVOSTATE_VISUAL_CHANGE_PENDING;
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawOptionEx(_ZAVOAUDIO* h, uint64_t bits, int notify) {
    return doSetOrClear(h, bits, true, notify);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ClrDrawOptionEx(_ZAVOAUDIO* h, uint64_t bits, int notify) {
    return doSetOrClear(h, bits, false, notify);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawOptions(_ZAVOAUDIO* h, uint64_t options) {
    if (!ViewAlive(h)) return 0;
    EnsureDrawObject(h, nullptr);
    _ZAVOSTATE* s = h->state;
    const uint64_t next = (options & kDoCallerMask) | (s->drawOptions & kDrawOptionComplete);
    if (next != s->drawOptions) {
        s->drawOptions = next;
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    const int32_t w = MinCanvasWidth(h), ht = MinCanvasHeight(h);
    if (s->canvasWidth < w) {
        s->canvasWidth = std::min(w, ZAVOVIEW_MAX_CANVAS);
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    if (s->canvasHeight < ht) {
        s->canvasHeight = std::min(ht, ZAVOVIEW_MAX_CANVAS);
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return 1;
}

ZAVO_API int ZAVOAUDIO_GetDrawKindOption(_ZAVOAUDIO* h) {
    return ViewAlive(h) ? static_cast<int>(h->state->drawOptions & 3) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawKindOption(_ZAVOAUDIO* h, int kind) {
    if (!ViewAlive(h)) return 0;
    if (kind < 1 || kind > 3) {
        // Other bits of the word are not the kind's to change.
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetDrawKindOption: kind %d is not 1, 2 or 3", kind);
        return 0;
    }
    h->state->drawOptions = (h->state->drawOptions & ~3ull) | static_cast<uint64_t>(kind);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    Send(h, ZAVOAUDIO_DRAWKINDCHANGED);
    return 1;
}
ZAVO_API bool ZAVOAUDIO_PowerGraphVisible(_ZAVOAUDIO* h) { return ZAVOAUDIO_ChkDrawOption(h, ZAVODRAWOPT_POWERGRAPH); }
ZAVO_API ReturnStatus ZAVOAUDIO_SetPowerGraphVisible(_ZAVOAUDIO* h, bool visible) {
    if (!ViewAlive(h)) return 0;
    if (visible)
        h->state->drawOptions |= ZAVODRAWOPT_POWERGRAPH;
    else
        h->state->drawOptions &= ~ZAVODRAWOPT_POWERGRAPH;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    Send(h, ZAVOAUDIO_DRAWKINDCHANGED);
    return 1;
}
ZAVO_API float ZAVOAUDIO_PowerGraphHeight(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->powerGraphHeight : 0.0f; }
ZAVO_API float ZAVOAUDIO_WaveFormHeight(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->waveformHeight : 0.0f; }

static ReturnStatus doHeight(_ZAVOAUDIO* h, float* field, float value, float lo, float hi, int event,
                             const char* name) {
    if (!ViewAlive(h)) return 0;
    if (!std::isfinite(value)) {
        ZKDEBUG_Log(1, "%s: value not finite", name);
        return 0;
    }
    const float v = std::clamp(value, lo, hi);
    if (v != *field) {
        *field = v;
        ZAVOSTATE_NotifyChanges(h, false, 0);
        Send(h, event);
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetWaveFormHeight(_ZAVOAUDIO* h, float fraction) {
    if (!ViewAlive(h)) return 0;
    return doHeight(h, &h->state->waveformHeight, fraction, 0.2f, 0.8f, ZAVOAUDIO_WAVEFORMHEIGHTCHANGED,
                    "ZAVOAUDIO_SetWaveFormHeight");
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetPowerGraphHeight(_ZAVOAUDIO* h, float fraction) {
    if (!ViewAlive(h)) return 0;
    return doHeight(h, &h->state->powerGraphHeight, fraction, 0.05f, 0.8f, ZAVOAUDIO_POWERHEIGHTCHANGED,
                    "ZAVOAUDIO_SetPowerGraphHeight");
}

// ---- Draw properties --------------------------------------------------------------------------------

ZAVO_API int ZAVOAUDIO_GetDrawProperty(_ZAVOAUDIO* h, int which) {
    if (!ViewAlive(h)) return 0;
    _ZAVOSTATE* s = h->state;
    void* d = h->draw;
    switch (which) {
    case ZAVODRAWPROP_CANVAS_WIDTH: return s->canvasWidth;
    case ZAVODRAWPROP_CANVAS_HEIGHT: return s->canvasHeight;
    case ZAVODRAWPROP_VERTSCALE_KIND:
        return doSettingKind("libzavo.draw.vertscalekind", ZAVOCONFIG_DecodeVertScaleKind, s->vScaleKind);
    case ZAVODRAWPROP_SPECSCALE_KIND:
        return doSettingKind("libzavo.draw.specscalekind", ZAVOCONFIG_DecodeSpecScaleKind, s->sScaleKind);
    case ZAVODRAWPROP_HORZSCALE_KIND:
        return doSettingKind("libzavo.draw.horzscalekind", ZAVOCONFIG_DecodeHorzScaleKind, s->hScaleKind);
    case ZAVODRAWPROP_WAVEFORM_HEIGHT:
        return d ? ZAVODRAW_ConvertWavePercToHeight(d, s->waveformHeight) : 0;
    case ZAVODRAWPROP_POWERGRAPH_HEIGHT:
        return d ? ZAVODRAW_ConvertPowerPercToHeight(d, s->powerGraphHeight) : 0;
    default: return 0;
    }
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawProperty(_ZAVOAUDIO* h, int which, int value) {
    if (!ViewAlive(h)) return 0;
    void* d = EnsureDrawObject(h, nullptr);
    _ZAVOSTATE* s = h->state;
    switch (which) {
    case ZAVODRAWPROP_CANVAS_WIDTH: return doCanvasSize(h, &s->canvasWidth, value, MinCanvasWidth(h), "width");
    case ZAVODRAWPROP_CANVAS_HEIGHT: return doCanvasSize(h, &s->canvasHeight, value, MinCanvasHeight(h), "height");
    case ZAVODRAWPROP_VERTSCALE_KIND:
        return doScaleKind(h, &s->vScaleKind, value, "libzavo.draw.vertscalekind",
                           value >= 0 ? ZAVOCONFIG_EncodeVertScaleKind(static_cast<unsigned>(value)) : nullptr,
                           ZAVOAUDIO_VERTSCALEKINDCHANGED);
    case ZAVODRAWPROP_SPECSCALE_KIND:
        return doScaleKind(h, &s->sScaleKind, value, "libzavo.draw.specscalekind",
                           value >= 0 ? ZAVOCONFIG_EncodeSpecScaleKind(static_cast<unsigned>(value)) : nullptr,
                           ZAVOAUDIO_SPECSCALEKINDCHANGED);
    case ZAVODRAWPROP_HORZSCALE_KIND:
        return doScaleKind(h, &s->hScaleKind, value, "libzavo.draw.horzscalekind",
                           value >= 0 ? ZAVOCONFIG_EncodeHorzScaleKind(static_cast<unsigned>(value)) : nullptr,
                           ZAVOAUDIO_HORZSCALEKINDCHANGED);
    case ZAVODRAWPROP_WAVEFORM_HEIGHT:
        if (d)
            return ZAVOAUDIO_SetWaveFormHeight(h, ZAVODRAW_ConvertWaveHeightToPerc(d, value));
        return 1;
    case ZAVODRAWPROP_POWERGRAPH_HEIGHT:
        if (d)
            return ZAVOAUDIO_SetPowerGraphHeight(h, ZAVODRAW_ConvertPowerHeightToPerc(d, value));
        return 1;
    case ZAVODRAWPROP_NAVIGATOR_HEIGHT:
        if (value < 0 || value > ZAVOVIEW_MAX_CANVAS) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_SetDrawProperty: navigator height %d out of range", value);
            return 0;
        }
        if (value != s->viewportHeight) {
            s->viewportHeight = value;
            ZAVOSTATE_NotifyChanges(h, false, 0);
        }
        return 1;
    default: return 1;
    }
}

ZAVO_API int ZAVOAUDIO_VerticalScaleKind(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->vScaleKind : 0; }
ZAVO_API int ZAVOAUDIO_SpectralScaleKind(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->sScaleKind : 0; }

ZAVO_API ReturnStatus ZAVOAUDIO_SelectNextHorzScaleKind(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    switch (h->state->hScaleKind) {
    case 1: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_HORZSCALE_KIND, 2);
    case 2: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_HORZSCALE_KIND, 8);
    case 8: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_HORZSCALE_KIND, 4);
    case 4: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_HORZSCALE_KIND, 1);
    case 16:
    case 32: return 1;
    default: return 0;
    }
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectNextVertScaleKind(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    switch (h->state->vScaleKind) {
    case 0: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_VERTSCALE_KIND, 1);
    case 1: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_VERTSCALE_KIND, 3);
    case 3: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_VERTSCALE_KIND, 2);
    case 2: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_VERTSCALE_KIND, 0);
    default: return 0;
    }
}
ZAVO_API ReturnStatus ZAVOAUDIO_SelectNextSpecScaleKind(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    switch (h->state->sScaleKind) {
    case 0: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_SPECSCALE_KIND, 1);
    case 1: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_SPECSCALE_KIND, 2);
    case 2: return ZAVOAUDIO_SetDrawProperty(h, ZAVODRAWPROP_SPECSCALE_KIND, 0);
    case 3: return 1;
    default: return 0;
    }
}

// ---- Spectrogram record and dynamic range ---------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_GetDrawSpectralConfig(_ZAVOAUDIO* h, _ZAVOSPECTRALCONFIG* out) {
    if (!ViewAlive(h) || !out) return 0;
    const ZavoSpectrogram& c = h->state->spectrogram;
    std::memset(out, 0, sizeof *out);
    out->fftLength = c.fftLength;
    out->dynamicRange = c.dynamicRange;
    out->preEmphasis = c.preEmphasis;
    out->windowSize = c.windowSize;
    out->preEmphasisOn = c.preEmphasisOn;
    out->windowKind = c.windowKind;
    out->normalize = c.normalize;
    out->invert = c.invert;
    out->colorScheme = c.colorScheme;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawSpectralConfig(_ZAVOAUDIO* h, const _ZAVOSPECTRALCONFIG* in) {
    if (!ViewAlive(h) || !in) return 0;
    ZavoSpectrogram& c = h->state->spectrogram;
    // Field by field: padding bytes never count as a change.
    if (c.fftLength == in->fftLength && c.dynamicRange == in->dynamicRange && c.preEmphasis == in->preEmphasis &&
        c.windowSize == in->windowSize && c.preEmphasisOn == in->preEmphasisOn && c.windowKind == in->windowKind &&
        c.normalize == in->normalize && c.invert == in->invert && c.colorScheme == in->colorScheme)
        return 1;
    c.fftLength = in->fftLength;
    c.dynamicRange = in->dynamicRange;
    c.preEmphasis = in->preEmphasis;
    c.windowSize = in->windowSize;
    c.preEmphasisOn = in->preEmphasisOn;
    c.windowKind = in->windowKind;
    c.normalize = in->normalize;
    c.invert = in->invert;
    c.colorScheme = in->colorScheme;
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetDynamicRange(_ZAVOAUDIO* h, float decibels) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    if (!std::isfinite(decibels)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetDynamicRange: value not finite");
        return 0;
    }
    if (!ZAVOCONFIG_SetDynamicRange(decibels)) return 1;
    h->state->dynamicRangeControl = decibels;
    return ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
}
ZAVO_API float ZAVOAUDIO_DynamicRangeValue(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return 0.0f;
    const float own = h->state->dynamicRangeControl;
    return ZAVOCONFIG_DynamicRangeValueEx(own);
}

// ---- Renderer records --------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_UpdateConfig(_ZAVOAUDIO* h) {
    void* d = DrawOf(h);
    if (!d) return 0;
    if (!ZAVODRAW_UpdateConfig(d)) return 1;
    return ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
}
ZAVO_API void* ZAVOAUDIO_GetDrawConfig(_ZAVOAUDIO* h) {
    void* d = DrawOf(h);
    return d ? ZAVODRAW_GetDrawConfig(d) : nullptr;
}
ZAVO_API _ZAVORECT ZAVOAUDIO_GetDrawAreaRect(_ZAVOAUDIO* h, int kind, int index) {
    void* d = DrawOf(h);
    if (d) return ZAVODRAW_GetDrawAreaRect(d, kind, index);
    return _ZAVORECT{0, 0, 0, 0, 0, 0};
}
ZAVO_API int32_t ZAVOAUDIO_MinDrawHeight(_ZAVOAUDIO* h) { return MinCanvasHeight(h); }
ZAVO_API int32_t ZAVOAUDIO_MinDrawWidth(_ZAVOAUDIO* h) { return MinCanvasWidth(h); }
ZAVO_API bool ZAVOAUDIO_HasActiveDraw(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return false;
    void* d = h->draw;
    if (d) return ZAVODRAW_IsActive(d);
    return Length(h) > 0 || !(h->state->drawOptions & ZAVODRAWOPT_DISABLED);
}
ZAVO_API int ZAVOAUDIO_ActiveArea(_ZAVOAUDIO* h) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_ActiveArea);
}
ZAVO_API int ZAVOAUDIO_GetChannelKind(_ZAVOAUDIO* h, int index) {
    void* d = DrawOf(h);
    if (!d || index < 0 || index >= kZavoAreaRecords) return 0;
    return ZAVODRAW_ChannelKind(d, index);
}

// ---- Controls ---------------------------------------------------------------------------------------

ZAVO_API bool ZAVOAUDIO_IsControlVisible(_ZAVOAUDIO* h, uint32_t bits) {
    return ViewAlive(h) && (h->state->controlVisibility & bits) != 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeControlVisibility(_ZAVOAUDIO* h, uint32_t control, bool show) {
    if (!ViewAlive(h)) return 0;
    uint32_t& word = h->state->controlVisibility;
    switch (control) {
    case ZAVOCONTROLVIS_ZOOMLIMIT:
        if (show && !ZAVOAUDIO_HasZoomLimit(h)) return 1;
        [[fallthrough]];
    case ZAVOCONTROLVIS_REPEAT:
    case ZAVOCONTROLVIS_FADEOUT_CURVE:
    case ZAVOCONTROLVIS_FADEIN_CURVE: {
        const uint32_t next = show ? (word | control) : (word & ~control);
        if (next != word) {
            word = next;
            ZAVOSTATE_NotifyChanges(h, false, 0);
        }
        return 1;
    }
    case ZAVOCONTROLVIS_PANEL:
        word = show ? (word | control) : (word & ~control);
        return 1;
    default: return 0;
    }
}
ZAVO_API bool ZAVOAUDIO_IsChannelControlVisible(_ZAVOAUDIO* h, int index, uint32_t bits) {
    if (!ViewAlive(h) || index < 0 || index > 32) return false;
    return (h->state->areaControls[index] & bits) != 0;
}
ZAVO_API uint32_t ZAVOAUDIO_ChangeChannelControlVisibility(_ZAVOAUDIO* h, int index, uint32_t bits, bool show) {
    if (!ViewAlive(h) || index < 0 || index >= kZavoAreaRecords || !(bits & 1)) return 0;
    uint32_t& word = h->state->areaControls[index];
    const uint32_t next = show ? (word | 1u) : (word & ~1u);
    if (next != word) {
        word = next;
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_UpdatelControlsVisibility(_ZAVOAUDIO* h) {
    void* d = DrawOf(h);
    if (!d) return 0;
    if (h->state->drawOptions & 3) {
        int n = ZAVODRAW_NumAreaRecords(d);
        n = std::clamp(n, 0, kZavoAreaRecords);
        for (int i = 0; i < n; ++i) h->state->areaControls[i] &= ~1u;
    }
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

// ---- Channels ---------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetChannelMask(_ZAVOAUDIO* h, uint64_t mask) {
    if (!doHasSignal(h)) return 0;
    if (!(h->state->drawOptions & ZAVODRAWOPT_CHANNELMASK_EDIT)) return 1;
    const int n = std::min(AUDIOSIGNAL_NumChannels(h->signal), 64);
    const uint64_t present = n >= 64 ? ~0ull : ((1ull << n) - 1);
    if ((mask & present) == 0) {
        // A mask that leaves no channel of the signal would make every edit a no-op.
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetChannelMask: mask 0x%" PRIx64 " selects no channel", mask);
        return 0;
    }
    bool changed = false;
    for (int i = 0; i < n; ++i)
        changed |= (mask >> i) & 1 ? AUDIOSIGNAL_EnableChannel(h->signal, i) != 0
                                   : AUDIOSIGNAL_DisableChannel(h->signal, i) != 0;
    if (changed || mask != h->state->channelMask) {
        h->state->channelMask = mask;
        uint64_t m = mask;
        Send(h, ZAVOAUDIO_CHANNEL_MASK_CHANGED, &m);
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return 1;
}
ZAVO_API uint64_t ZAVOAUDIO_GetChannelMask(_ZAVOAUDIO* h) {
    return doHasSignal(h) ? AUDIOSIGNAL_GetActiveChannelMask(h->signal) : 0;
}
ZAVO_API uint64_t ZAVOAUDIO_ActiveChannelsMask(_ZAVOAUDIO* h) { return ZAVOAUDIO_GetChannelMask(h); }
ZAVO_API uint64_t ZAVOAUDIO_ActiveChannelMask(_ZAVOAUDIO* h) { return ZAVOAUDIO_GetChannelMask(h); }
ZAVO_API uint64_t ZAVOAUDIO_DisabledChannelMask(_ZAVOAUDIO* h) {
    return doHasSignal(h) ? AUDIOSIGNAL_GetDisabledChannelMask(h->signal) : 0;
}
ZAVO_API bool ZAVOAUDIO_ChannelActive(_ZAVOAUDIO* h, int channel) {
    return doHasSignal(h) && AUDIOSIGNAL_ChannelActive(h->signal, channel);
}
ZAVO_API int ZAVOAUDIO_NumActiveChannels(_ZAVOAUDIO* h) {
    return doHasSignal(h) ? AUDIOSIGNAL_NumActiveChannels(h->signal) : 0;
}
ZAVO_API int ZAVOAUDIO_GetChannelId(_ZAVOAUDIO* h, int channel) {
    return doHasSignal(h) ? static_cast<int>(AUDIOSIGNAL_GetChannelId(h->signal, channel)) : 0;
}

// ---- Level guides -----------------------------------------------------------------------------------

ZAVO_API double ZAVOAUDIO_LevelGuidesValue(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->state->levelGuides : -1.0; }
ZAVO_API ReturnStatus ZAVOAUDIO_SetLevelGuidesValueEx(_ZAVOAUDIO* h, int flags, double value) {
    if (!doHasSignal(h)) return 0;
    if (!std::isfinite(value)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetLevelGuidesValueEx: value not finite");
        return 0;
    }
    h->state->levelGuides = std::fabs(value);
    if (flags & 2) ZKSETTINGS_ChangeEx(nullptr, "libzavo.zavocanvas.levelguides.value=%.17g", h->state->levelGuides);
    if (flags & 1) return ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeLevelGuidesValueEx(_ZAVOAUDIO* h, int object, int channel, double value) {
    if (!doHasSignal(h)) return 0;
    _ZAVOSTATE* s = h->state;
    if (value == s->levelGuides && object == s->levelGuideHighlighted[0] && channel == s->levelGuideHighlighted[1])
        return 1;
    s->levelGuideHighlighted[0] = object;
    s->levelGuideHighlighted[1] = channel;
    return ZAVOAUDIO_SetLevelGuidesValueEx(h, 15, value);
}
ZAVO_API ReturnStatus ZAVOAUDIO_ResetLevelGuidesValue(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_SetLevelGuidesValueEx(h, 1,
                                           ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zavocanvas.levelguides.value=[0.8]"));
}
ZAVO_API bool ZAVOAUDIO_HasLevelGuidesHighlight(_ZAVOAUDIO* h) {
    if (!ViewAlive(h) || (h->state->drawOptions & ZAVODRAWOPT_NO_LEVELGUIDES)) return false;
    return h->state->levelGuidesHighlight != 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetLevelGuidesHighlightEx(_ZAVOAUDIO* h, bool on, int object, int channel) {
    if (!doHasSignal(h)) return 0;
    _ZAVOSTATE* s = h->state;
    if ((s->levelGuidesHighlight != 0) == on) return 1;
    s->levelGuidesHighlight = on ? 1 : 0;
    s->levelGuideHighlighted[0] = on ? object : -1;
    s->levelGuideHighlighted[1] = on ? channel : -1;
    return ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
}
ZAVO_API bool ZAVOAUDIO_IsLevelGuidesLocked(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_ChkDrawOption(h, ZAVODRAWOPT_LEVELGUIDES_LOCKED);
}

// ---- Diagnostics ------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_PrintTimeStampsEx(_ZAVOAUDIO* h, const char* label, int64_t stamp) {
    if (!ViewAlive(h)) return 0;
    if (label)
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO,
                  "%s: %" PRId64 " / AudioLoadStamp: %" PRId64 " / AudioFileStamp: %" PRId64
                  " / AudioChangeStamp: %" PRId64,
                  label, stamp, h->savedStamp, h->fileStamp, h->state->changeStamp);
    else
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO,
                  "AudioLoadStamp: %" PRId64 " / AudioFileStamp: %" PRId64 " / AudioChangeStamp: %" PRId64,
                  h->savedStamp, h->fileStamp, h->state->changeStamp);
    return 1;
}

} // extern "C"
