// Show/hide animations of the on-canvas toolbars, the document's animation status and the
// per-document control state words.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/tb2_internal.h"
#include "zavo/zavo_levels.h"
#include "zavo/zavo_overlays.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_util.h"
#include "zavo/zavo_view.h"
#include "zavokit/zk_debug.h"

// Tests may provide this to drive the animation clock.
extern "C" __attribute__((weak)) double zavo_toolbar_test_seconds(void);

namespace zavo::render {
double AnimationSeconds() {
    if (zavo_toolbar_test_seconds) return zavo_toolbar_test_seconds();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace zavo::render

namespace {
using namespace zavo::render;

constexpr uint32_t kTb2ControlsDisabled = 0x20;
constexpr uint32_t kTb2HoverPress = 0x100 | 0x200;
constexpr uint32_t kTb2Default = 0x400;

_ZKCURVE Tb2CurveOf(int kind) {
    _ZKCURVE c{};
    if (!ZAVOCURVES_Get(&c, kind)) c = _ZKCURVE{0, nullptr, nullptr};
    return c;
}

bool Tb2DocState(_ZAVOAUDIO* h) { return zavo::Alive(h) && h->state; }
} // namespace

extern "C" {

ZAVO_API int ZAVODRAWANIMATION_StartEx(void* anim, int direction, int curveKind, double seconds) {
    auto* a = static_cast<_ZAVODRAWANIMATION*>(anim);
    if (!a || !std::isfinite(seconds) || seconds < 0) {
        ZKDEBUG_Log(1, "ZAVODRAWANIMATION_StartEx: no animation or bad duration");
        return 0;
    }
    const double now = AnimationSeconds();
    if (!a->active) {
        a->direction = direction;
        a->progress = 0;
        a->active = 1;
        a->start = now;
        a->duration = seconds;
        a->curve = Tb2CurveOf(curveKind);
        return 1;
    }
    a->duration = seconds;
    if (a->direction == direction) {
        a->start = now - seconds * a->progress;
    } else {
        const double old = a->progress;
        a->direction = direction;
        a->progress = 1 - old;
        a->start = now - seconds * (1 - old);
    }
    return 1;
}

ZAVO_API int ZAVODRAWANIMATION_Stop(void* anim) {
    auto* a = static_cast<_ZAVODRAWANIMATION*>(anim);
    if (!a) return 0;
    a->active = 0;
    a->duration = -1;
    a->progress = 1;
    a->curve = Tb2CurveOf(0);
    return 1;
}

ZAVO_API int ZAVODRAWANIMATION_UpdateProgress(void* anim) {
    auto* a = static_cast<_ZAVODRAWANIMATION*>(anim);
    if (!a || !a->active) return 1;
    // A zero (or broken) duration ends at the first update instead of dividing by zero.
    if (!(a->duration > 0)) {
        ZAVODRAWANIMATION_Stop(a);
        return 0;
    }
    const double t = (AnimationSeconds() - a->start) / a->duration;
    if (!(t < 1) || t < 0) {
        ZAVODRAWANIMATION_Stop(a);
        return 0;
    }
    a->progress = t;
    return 1;
}

ZAVO_API int ZAVODRAWANIMATION_Revert(void* anim) {
    auto* a = static_cast<_ZAVODRAWANIMATION*>(anim);
    if (!a || !a->active) return 0;
    a->direction = a->direction == 1 ? 0 : 1;
    a->start = AnimationSeconds() - (1 - a->progress) * a->duration;
    return 1;
}

ZAVO_API int ZAVODRAWANIMATION_IsActive(const void* anim) {
    auto* a = static_cast<const _ZAVODRAWANIMATION*>(anim);
    return a && a->active ? 1 : 0;
}

ZAVO_API double ZAVODRAWANIMATION_Progress(const void* anim) {
    auto* a = static_cast<const _ZAVODRAWANIMATION*>(anim);
    if (!a || !a->active) return 1.0;
    return ZKCURVES_GetValue(&a->curve, a->direction == 1 ? 1 - a->progress : a->progress);
}

ZAVO_API void* ZAVOAUDIO_ToolbarAnimation(_ZAVOAUDIO* h, int t) {
    if (!Tb2DocState(h) || !ValidToolbar(t)) return nullptr;
    return &h->state->toolbarAnims[static_cast<size_t>(t)];
}

ZAVO_API int ZAVOAUDIO_UpdateAnimationRect(_ZAVOAUDIO* h, const _ZAVORECT* rect) {
    if (!Tb2DocState(h) || !rect) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_UpdateAnimationRect: missing document or rectangle");
        return 0;
    }
    ZavoRect& r = h->state->animationRect;
    _ZAVORECT cur{r.x, r.y, r.width, r.height, r.x + r.width - 1, r.y + r.height - 1};
    const _ZAVORECT u = ZAVOUTIL_ComposeRect(&cur, rect);
    r.x = u.x;
    r.y = u.y;
    r.width = u.width;
    r.height = u.height;
    return 1;
}

ZAVO_API int ZAVOAUDIO_UpdateAnimationStatus(_ZAVOAUDIO* h) {
    if (!Tb2DocState(h)) return 0;
    _ZAVOSTATE* s = h->state;
    const bool valid = s->animationRect.width > 0 && s->animationRect.height > 0;
    if (valid && !s->animating) {
        if (zavo::Send(h, ZAVOAUDIO_ANIMATION_STARTED)) s->animating = 1;
    } else if (!valid && s->animating) {
        zavo::Send(h, ZAVOAUDIO_ANIMATION_FINISHED);
        s->animating = 0;
    }
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsAnimating(_ZAVOAUDIO* h) { return Tb2DocState(h) && h->state->animating; }

ZAVO_API int ZAVOAUIDO_GetAnimationRect(_ZAVOAUDIO* h, _ZAVORECT* out) {
    if (!out || !Tb2DocState(h) || !h->state->animating) return 0;
    const ZavoRect& r = h->state->animationRect;
    *out = _ZAVORECT{r.x, r.y, r.width, r.height, r.x + r.width - 1, r.y + r.height - 1};
    return 1;
}

ZAVO_API int ZAVOAUDIO_GetToolbarAnimationRect(_ZAVOAUDIO* h, int t, _ZAVORECT* out) {
    if (!out || !Tb2DocState(h) || !ValidToolbar(t)) return 0;
    if (!(h->state->toolbars[static_cast<size_t>(t)][0] & 4)) return 0;
    const ZavoRect& r = h->state->animationRect;
    *out = _ZAVORECT{r.x, r.y, r.width, r.height, r.x + r.width - 1, r.y + r.height - 1};
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsToolbarVisible(_ZAVOAUDIO* h, int t) {
    return Tb2DocState(h) && ValidToolbar(t) && h->state->toolbars[static_cast<size_t>(t)][0] != 0;
}

ZAVO_API bool ZAVOAUDIO_IsToolControlEnabled(_ZAVOAUDIO* h, int t, int control) {
    return Tb2DocState(h) && ValidToolbar(t) && ZAVOSTATE_IsToolControlEnabled(h->state, t, control);
}

ZAVO_API int ZAVOAUDIO_UpdateControlsState(_ZAVOAUDIO* h, int t, int control, int bits) {
    if (!Tb2DocState(h) || !ValidToolbar(t) || control < 0 || control > kMaxControlIndex) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_UpdateControlsState: bad document, toolbar or control");
        return 0;
    }
    auto& tb = h->state->toolbars;
    const uint32_t m = bits < 0 ? 0u - static_cast<uint32_t>(bits) : static_cast<uint32_t>(bits);
    bool cleared = false;
    if (m & kTb2HoverPress)
        for (int s = 0; s < kZavoToolbarSlots; ++s)
            for (int i = 0; i < kZavoToolbarControls; ++i) {
                if (s == t && i == control) continue;
                uint32_t& w = tb[static_cast<size_t>(s)][static_cast<size_t>(1 + i)];
                if (w & kTb2HoverPress) {
                    w &= ~kTb2HoverPress;
                    cleared = true;
                }
            }
    if (m & kTb2Default)
        for (int i = 0; i < kZavoToolbarControls; ++i) {
            if (i == control) continue;
            uint32_t& w = tb[static_cast<size_t>(t)][static_cast<size_t>(1 + i)];
            if (w & kTb2Default) {
                w &= ~kTb2Default;
                cleared = true;
            }
        }
    if (control < ControlCount(t)) {
        uint32_t& w = tb[static_cast<size_t>(t)][static_cast<size_t>(1 + control)];
        const uint32_t low = w & 0xFFu;
        if (low != 0 && low != 2) {
            const uint32_t old = w;
            const uint32_t high = m & ~0xFFu;
            w = bits > 0 ? (w | high) : (w & ~high);
            if (w != old) return ZAVOSTATE_NotifyChanges(h, false, 0);
        }
    }
    if (cleared) return ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API int ZAVOAUDIO_SetToolbarLocked(_ZAVOAUDIO* h, int t, bool locked) {
    if (!Tb2DocState(h) || !ValidToolbar(t)) return 0;
    const bool was = ZAVOCONFIG_ToolbarLocked(t) != 0;
    if (!ZAVOCONFIG_SetToolbarLocked(t, locked)) return 0;
    if (was != locked) ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsToolbarLocked(_ZAVOAUDIO* h, int t) {
    return Tb2DocState(h) && ValidToolbar(t) && ZAVOCONFIG_ToolbarLocked(t) != 0;
}

ZAVO_API int ZAVOAUDIO_SetToolbarEditingState(_ZAVOAUDIO* h, int t, bool editing) {
    if (!Tb2DocState(h) || !ValidToolbar(t)) return 0;
    uint32_t& w = h->state->toolbars[static_cast<size_t>(t)][0];
    w = editing ? (w | 8u) : (w & ~8u);
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsAnySelectionToolbarEditing(_ZAVOAUDIO* h) {
    if (!Tb2DocState(h)) return false;
    for (int t = 1; t <= kMaxToolbarId; ++t)
        if (ToolbarKindOf(t) == 2 && (h->state->toolbars[static_cast<size_t>(t)][0] & 8)) return true;
    return false;
}

static int Tb2SetControlsDisabled(_ZAVOAUDIO* h, bool disabled, bool notify) {
    if (!zavo::Alive(h)) return 0;
    const uint32_t old = disabled ? h->flags.fetch_or(kTb2ControlsDisabled) : h->flags.fetch_and(~kTb2ControlsDisabled);
    const bool changed = ((old & kTb2ControlsDisabled) != 0) != disabled;
    if (changed && notify) return ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API int ZAVOAUDIO_EnableControls(_ZAVOAUDIO* h, bool notify) { return Tb2SetControlsDisabled(h, false, notify); }
ZAVO_API int ZAVOAUDIO_DisableControls(_ZAVOAUDIO* h, bool notify) { return Tb2SetControlsDisabled(h, true, notify); }
ZAVO_API bool ZAVOAUDIO_ControlsDisabled(_ZAVOAUDIO* h) {
    return zavo::Alive(h) && (h->flags.load() & kTb2ControlsDisabled) != 0;
}

ZAVO_API int ZAVOAUDIO_GetToolControlRect(_ZAVOAUDIO* h, int t, int control, _ZAVORECT* out) {
    if (!zavo::Alive(h) || !out) return 0;
    return ZAVODRAW_GetToolControlRect(ZAVOAUDIO_GetDrawObject(h), t, control, out);
}

ZAVO_API char* ZAVOAUDIO_GetToolControlText(_ZAVOAUDIO* h, int t, int control, char* buffer, int size) {
    if (!Tb2DocState(h)) return nullptr;
    return ZAVOSTATE_GetToolControlText(h->state, t, control, buffer, size);
}

ZAVO_API int ZAVOAUDIO_SetToolControlText(_ZAVOAUDIO* h, int, int control, const char* text) {
    if (!Tb2DocState(h) || !text) return 0;
    if (control == 31) return ZAVOAUDIO_SetGainChange(h, ZAVOUTIL_ConvertGainValue(text, h->state->gainChange));
    if (control == 51) {
        const double v = ZAVOUTIL_ConvertVertScaleValue(h->state->vScaleKind, text, h->state->levelGuides);
        return ZAVOAUDIO_SetLevelGuidesValueEx(h, 15, v);
    }
    return 0;
}

ZAVO_API const _ZAVOCANVASFONT* ZAVOAUDIO_GetToolControlFont(_ZAVOAUDIO* h, int, int control) {
    if (!zavo::Alive(h)) return nullptr;
    auto* d = Draw(ZAVOAUDIO_GetDrawObject(h));
    const _ZAVODRAWCONFIG* c = d && d->config ? d->config : ZAVOCONFIG_GetCurrentDrawConfig();
    if (!c) return nullptr;
    if (control == 31) return &c->toolControlFont;
    if (control == 51) return &c->overlayLabelFont;
    return nullptr;
}

ZAVO_API int ZAVOAUDIO_GetToolControlTextAlignment(_ZAVOAUDIO*, int, int control) {
    return control == 31 || control == 51 ? 130 : 0;
}

ZAVO_API int ZAVOAUDIO_PrintControlState(_ZAVOAUDIO* h, int t, int control) {
    const uint32_t w = Tb2DocState(h) ? ZAVOSTATE_GetControlState(h->state, t, control) : 0;
    std::fprintf(stderr, "ControlState: 0x%X\n", w);
    return 1;
}

} // extern "C"
