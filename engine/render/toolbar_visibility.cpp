// The per-draw decision of which on-canvas toolbars are shown and what state each of their
// controls is in, from the document, its selections, the draw options and the controller.
#include <cmath>
#include <cstdint>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/tb3_internal.h"
#include "zavo/zavo_audio.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_defines.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_toolbar_layout.h"
#include "zavo/zavo_undo.h"
#include "zavo/zavo_view.h"
#include "zavo/zavo_vtools.h"

namespace {

using zavo::render::tb3::kLastToolbar;

constexpr uint32_t kHidden = 0, kEnabled = 1, kDisabled = 2, kOn = 8;
constexpr double kSlideSeconds = 0.3;

struct Rules {
    _ZAVOAUDIO* h;
    _ZAVOSTATE* st;

    uint32_t& toolbar(int t) { return st->toolbars[static_cast<size_t>(t)][0]; }

    // A missing control is skipped; disabling drops every high bit, anything else keeps them.
    void set(int t, int id, uint32_t v) {
        const int i = ZAVOCONFIG_ToolbarControlIndex(t, id);
        if (i < 0 || i > zavo::render::tb3::kLastControl) return;
        uint32_t& w = st->toolbars[static_cast<size_t>(t)][static_cast<size_t>(1 + i)];
        w = v == kDisabled ? kDisabled : ((w & ~0xFFu) | v);
    }
    uint32_t get(int t, int id) {

        const int i = ZAVOCONFIG_ToolbarControlIndex(t, id);
        if (i < 0 || i > zavo::render::tb3::kLastControl) return 0;
        return st->toolbars[static_cast<size_t>(t)][static_cast<size_t>(1 + i)];
    }
    bool shown(int t) { return (toolbar(t) & 3u) != 0; }

    // A lock-gated toolbar appears only while locked; one being edited stays. A change between
    // hidden and shown slides when asked to; otherwise a running slide advances.
    void show(int t, bool on, bool lockGated, bool animate = true) {
        if (on && lockGated) on = ZAVOCONFIG_ToolbarLocked(t) != 0;
        uint32_t& w = toolbar(t);
        const uint32_t wanted = (w & 8u) ? 1u : (on ? 1u : 0u);
        void* anim = ZAVOAUDIO_ToolbarAnimation(h, t);
        if ((w & 3u) != wanted) {
            const bool wasShown = (w & 3u) != 0;
            w = wanted;
            if (animate && anim && wasShown != (wanted != 0) &&
                ZAVODRAWANIMATION_StartEx(anim, wanted ? 0 : 1, 0, kSlideSeconds))
                w |= 4u;
            return;
        }
        if (!anim) return;
        ZAVODRAWANIMATION_UpdateProgress(anim);
        if (!ZAVODRAWANIMATION_IsActive(anim)) w &= ~4u;
    }
};

bool Locked(int t) { return ZAVOCONFIG_ToolbarLocked(t) != 0; }

double Length(const _ZAVOSELECTION* s) { return s ? s->end - s->begin : 0.0; }

} // namespace

extern "C" ZAVO_API ReturnStatus ZAVOAUDIO_UpdateControlsVisibility(_ZAVOAUDIO* h) {
    if (!h || !h->state) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_UpdateControlsVisibility: no document");
        return 0;
    }
    Rules r{h, h->state};
    _ZAVOSTATE* st = h->state;
    if (ZAVOAUDIO_ControlsDisabled(h)) {
        for (int t = 1; t <= kLastToolbar; ++t) r.toolbar(t) = (t >= 5 && t <= 10) ? kDisabled : kHidden;
        return 1;
    }
    void* draw = h->draw;
    const uint64_t o = st->drawOptions;
    const bool changed = ZAVOAUDIO_HasChangesEx(h, 7);
    const bool valid = ZAVOAUDIO_IsValid(h);
    const bool empty = ZAVOAUDIO_IsEmpty(h);
    const bool editable = valid && ZAVOAUDIO_IsEditable(h);
    const bool S = ZAVOAUDIO_HasSelection(h);
    const bool CS = draw && ZAVOCONTROL_IsSelecting(draw);
    const bool SNE = CS && std::fabs(st->selecting.end - st->selecting.begin) > 0.0;
    const bool D = draw && ZAVOCONTROL_IsDraggingSelection(draw);
    const bool G = (o & 0x20000000ull) != 0;
    const bool overlay = (o & 0x4000ull) != 0;
    const bool LH = ZAVOAUDIO_HasLevelGuidesHighlight(h);
    const _ZAVOSELECTION* active = ZAVOAUDIO_ActiveSelectionEx(h, 0);
    const bool AD = Length(active) > 0.0;
    const bool CD = Length(ZAVOAUDIO_CurrentSelection(h)) > 0.0;
    const int kind = ZAVOAUDIO_VisualToolsKind(h);
    const bool VT = kind != 0 && !SNE;
    const int area = draw ? ZAVOCONTROL_ActiveArea(draw) : 0;
    const bool interacting = draw && ZAVOCONTROL_IsInteracting(draw);
    const bool canvasTools = (o & 0x10000000ull) != 0;
    const bool beginHidden = (o & 0x200000000ull) != 0, endHidden = (o & 0x400000000ull) != 0;
    const bool durationHidden = (o & 0x800000000ull) != 0, dragHidden = (o & 0x1000000000ull) != 0;
    const bool buttonsHidden = (o & 0x2000000000ull) != 0, guidesHidden = (o & 0x4000000000ull) != 0;
    const bool W = !D && !CS && ((S && G) || (overlay && AD));

    r.show(3, W && S && editable && !LH, false);
    r.show(4, !D && overlay && S && AD && !CS && editable && !(beginHidden && endHidden), false);
    r.show(1, S && !SNE && !dragHidden, false);
    r.show(2, !D && !editable && overlay && !durationHidden && CD && !SNE, false, false);
    r.show(11, (o & 2) && canvasTools && !S && !SNE, area != 8);
    r.show(13, !empty && !W && (o & 1) && !guidesHidden && !SNE && !LH, area != 9);
    for (int t = 5; t <= 9; ++t) r.show(t, canvasTools, false, false);
    r.show(10, canvasTools && !buttonsHidden, false, false);
    r.show(14, canvasTools && !(o & 0x80000000ull) && !interacting, area != 4);
    r.show(15, canvasTools && !interacting, area != 3);
    r.show(16, canvasTools && !interacting, area != 5);
    r.show(17, canvasTools && !interacting, area != 6);
    const bool vtFree = area == 10 && !ZAVOAUDIO_VisualToolsHasHighlight(h);
    r.show(18, VT, !vtFree);
    r.show(19, VT, !vtFree);
    r.show(20, VT && ZAVOAUDIO_IsControlVisible(h, 16), false);
    r.show(21, VT && ZAVOAUDIO_IsControlVisible(h, 32), false);

    const bool gain = ZAVOSTATE_IsGainChangeEnabled(st);
    if (r.shown(3)) {
        const bool zoomed = S && ZAVOAUDIO_HasZoomEx(h, active);
        const bool tools = overlay && editable && !gain;
        r.set(3, 24, S && !zoomed && tools ? kEnabled : kHidden);
        r.set(3, 25, S && zoomed && tools ? kEnabled : kHidden);
        r.set(3, 34, S && editable ? (G ? kOn : kEnabled) : kHidden);
        r.set(3, 35, S && editable ? kEnabled : kHidden);
        r.set(3, 30, S && G ? kEnabled : kHidden);
        r.set(3, 31, S && G ? kEnabled : kHidden);
        r.set(3, 32, gain ? kEnabled : kHidden);
        r.set(3, 33, gain ? kEnabled : kHidden);
        r.set(3, 28, S && overlay && !dragHidden && editable && !gain ? kEnabled : kHidden);
        bool anyDefault = false;
        for (int id = 30; id <= 33; ++id) anyDefault = anyDefault || (r.get(3, id) & 0x400u);
        if (!anyDefault) {
            const int i = ZAVOCONFIG_ToolbarControlIndex(3, 32);
            if (i >= 0 && i <= zavo::render::tb3::kLastControl) st->toolbars[3][static_cast<size_t>(1 + i)] |= 0x400u;
        }
        r.set(3, 40, S && editable && !G && !durationHidden ? kEnabled : kHidden);
    }
    if (r.shown(4)) {
        r.set(4, 38, beginHidden ? kHidden : kEnabled);
        r.set(4, 39, endHidden ? kHidden : kEnabled);
        r.set(4, 1, beginHidden || endHidden ? kHidden : kEnabled);
        ZAVOCONFIG_SetToolbarAlignment(4, beginHidden ? 10 : endHidden ? 9 : 11);
    }
    if (r.shown(1)) r.set(1, 27, S && overlay && !dragHidden ? kEnabled : kHidden);
    if (r.shown(2)) r.set(2, 40, kEnabled);
    if (r.shown(11)) {
        const bool range = (o & 0x100000000ull) != 0;
        r.set(11, 46, kEnabled);
        r.set(11, 47, range ? kOn : kEnabled);
        r.set(11, 48, range ? kEnabled : kHidden);
    }
    if (r.shown(13)) {
        r.set(13, 50, ZAVOAUDIO_IsLevelGuidesLocked(h) ? kOn : kEnabled);
        r.set(13, 51, kEnabled);
        r.set(13, 52, kEnabled);
    }
    if (r.shown(9)) {
        const bool on = S && editable;
        for (int id : {14, 15, 16, 12, 13}) r.set(9, id, on ? kEnabled : kDisabled);
        r.set(9, 34, on ? (G ? kOn : kEnabled) : kDisabled);
    }
    const uint32_t app = ZAVOAPP_ApplicationState();
    if (r.shown(8)) {
        char label[256];
        label[0] = 0;
        r.set(8, 5, ZAVOAUDIO_NextUndoLabel(h, label, sizeof label) && label[0] ? kEnabled : kDisabled);
        label[0] = 0;
        r.set(8, 6, ZAVOAUDIO_NextRedoLabel(h, label, sizeof label) && label[0] ? kEnabled : kDisabled);
        for (int id : {7, 8, 10, 11}) r.set(8, id, S && editable ? kEnabled : kDisabled);
        r.set(8, 9, editable && (app & 1u) ? kEnabled : kDisabled); // the clipboard's bit
    }
    if (r.shown(5)) {
        r.set(5, 17, empty ? kDisabled : ZAVOAUDIO_CanZoomIn(h) ? kEnabled : kDisabled);
        r.set(5, 18, empty ? kDisabled : ZAVOAUDIO_CanZoomOut(h) ? kEnabled : kDisabled);
        r.set(5, 20, S && !empty ? kEnabled : kDisabled);
        r.set(5, 21, !empty && ZAVOAUDIO_CanZoomBack(h) ? kEnabled : kDisabled);
        r.set(5, 26, empty ? kDisabled : ZAVOAUDIO_IsZoomLocked(h) ? kOn : kEnabled);
        r.set(5, 19, !valid ? kDisabled : ZAVOAUDIO_CanResetZoom(h) ? kEnabled : kDisabled);
        r.set(5, 22, valid ? kEnabled : kDisabled);
        r.set(5, 23, valid ? kEnabled : kDisabled);
        r.set(5, 49, kEnabled);
    }
    if (r.shown(6)) {
        if (ZAVOAUDIO_HasFileName(h) && !ZAVOAUDIO_IsReadOnly(h))
            r.set(6, 41, changed ? 16u : 32u);
        else
            r.set(6, 41, changed ? kEnabled : kDisabled);
    }
    if (r.shown(7)) {
        const int dk = ZAVOAUDIO_GetDrawKindOption(h);
        const int ids[3] = {42, 43, 44};
        for (int k = 0; k < 3; ++k) r.set(7, ids[k], !valid ? kDisabled : dk == k + 1 ? kOn : kEnabled);
        r.set(7, 45, !valid ? kDisabled : ZAVOAUDIO_PowerGraphVisible(h) ? kOn : kEnabled);
    }
    if (r.shown(14)) {
        r.set(14, 53, st->timeline == 0 ? kOn : kEnabled);
        r.set(14, 54, st->timeline == 1 ? kOn : kEnabled);
        // No document here offers the two extra time lines: they stay hidden.
        r.set(14, 55, kHidden);
        r.set(14, 56, kHidden);
    }
    if (r.shown(15)) {
        const int hk = st->hScaleKind & 63;
        const int ids[6] = {57, 59, 60, 58, 61, 62}, kinds[6] = {2, 1, 4, 8, 16, 32};
        for (int k = 0; k < 6; ++k) r.set(15, ids[k], hk == kinds[k] ? kOn : kEnabled);
    }
    if (r.shown(16))
        for (int k = 0; k < 4; ++k) r.set(16, 63 + k, st->vScaleKind == k ? kOn : kEnabled);
    if (r.shown(17)) {
        const int kinds[4] = {0, 3, 1, 2};
        for (int k = 0; k < 4; ++k) r.set(17, 67 + k, st->sScaleKind == kinds[k] ? kOn : kEnabled);
    }
    if (r.shown(10)) {
        if (buttonsHidden) {
            for (int id = 80; id <= 87; ++id) r.set(10, id, kHidden);
        } else if (empty) {
            for (int id = 80; id <= 87; ++id) r.set(10, id, kDisabled);
        } else if (kind != 0) {
            static const int kButton[9] = {0, 84, 83, 80, 81, 85, 86, 82, 87};
            const int running = kind >= 1 && kind <= 8 ? kButton[kind] : 0;
            for (int id = 80; id <= 87; ++id) {
                uint32_t v = id <= 85 ? ((kind == 6 || kind == 8) ? kDisabled : kEnabled) : kDisabled;
                if (id == running) v = kOn;
                r.set(10, id, v);
            }
        } else if (S && editable) {
            for (int id = 80; id <= 85; ++id) r.set(10, id, kEnabled);
            r.set(10, 86, (app & 1u) ? kEnabled : kDisabled);
            r.set(10, 87, st->selections.size() == 1 ? kEnabled : kDisabled);
        } else {
            for (int id = 80; id <= 87; ++id) r.set(10, id, kDisabled);
        }
    }
    if (kind != 0) {
        const bool sync = ZAVOAUDIO_VisualToolsSynchronizeFadeCurves(h);
        const bool sel = ZAVOAUDIO_IsVisualToolsSelected(h);
        const bool open16 = ZAVOAUDIO_IsControlVisible(h, 16), open32 = ZAVOAUDIO_IsControlVisible(h, 32);
        const bool bothLayers = (ZAVOAUDIO_VisualToolsActiveLayers(h) & 3) == 3;
        const uint32_t fadeOut = open32 ? kOn : sel && sync ? kDisabled : sel ? kEnabled : kHidden;
        const uint32_t whenSel = sel ? kEnabled : kHidden;
        for (int t : {10, 18, 19}) {
            if (!r.shown(t)) continue;
            r.set(t, 71, whenSel);
            r.set(t, 72, kEnabled);
            r.set(t, 92, kEnabled);
            {
                const int i = ZAVOCONFIG_ToolbarControlIndex(t, 92);
                if (i >= 0 && i <= zavo::render::tb3::kLastControl)
                    st->toolbars[static_cast<size_t>(t)][static_cast<size_t>(1 + i)] |= 0x400u;
            }
            r.set(t, 93, kEnabled);
            if (kind != 8) {
                r.set(t, 78, kHidden);
                r.set(t, 79, kHidden);
            }
            switch (kind) {
            case 1:
            case 2:
            case 5:
                r.set(t, 73, fadeOut);
                r.set(t, 74, open16 ? kOn : whenSel);
                r.set(t, 77, sel && sync ? kOn : whenSel);
                r.set(t, 91, kHidden);
                break;
            case 3:
            case 7:
                r.set(t, 73, open32 ? kOn : whenSel);
                r.set(t, 74, open16 ? kOn : kHidden);
                r.set(t, 77, kHidden);
                r.set(t, 91, kHidden);
                break;
            case 4:
                r.set(t, 73, open32 ? kOn : kHidden);
                r.set(t, 74, open16 ? kOn : whenSel);
                r.set(t, 77, kHidden);
                r.set(t, 91, kHidden);
                break;
            case 6:
                if (bothLayers) {
                    r.set(t, 73, kHidden);
                    r.set(t, 74, kHidden);
                    r.set(t, 75, open32 ? kOn : kEnabled);
                    r.set(t, 76, open16 ? kOn : fadeOut);
                } else {
                    r.set(t, 74, open16 ? kOn : kEnabled);
                    r.set(t, 73, fadeOut);
                    r.set(t, 75, kHidden);
                    r.set(t, 76, kHidden);
                }
                r.set(t, 77, sync ? kOn : kEnabled);
                r.set(t, 91, bothLayers ? kOn : kEnabled);
                break;
            case 8: {
                const bool one = ZAVOAUDIO_VisualToolsAction(h) == 1;
                for (int id : {73, 74, 77, 91}) r.set(t, id, kHidden);
                r.set(t, 78, one ? kOn : kEnabled);
                r.set(t, 79, one ? kEnabled : kOn);
                break;
            }
            default: break;
            }
        }
    }
    const bool needCurves = ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(h, 0);
    for (int curve = 0; curve < 2; ++curve) {
        const int t = 20 + curve;
        if (!r.shown(t)) continue;
        const int type = ZAVOAUDIO_VisualToolsCurveType(h, curve);
        for (int id = 94; id <= 108; ++id) r.set(t, id, needCurves ? kEnabled : kDisabled);
        if (needCurves) {
            const int shape = ZAVOCONFIG_ControlForCurveShape(ZAVOCURVES_GetCurveShape(type));
            if (shape >= 94) r.set(t, shape, kOn);
            if (type != 0) {
                const int move = ZAVOCONFIG_ControlForCurveMovement(ZAVOCURVES_GetCurveMovement(type));
                if (move >= 105) r.set(t, move, kOn);
            }
        }
        if (type == 0)
            for (int id = 105; id <= 108; ++id) r.set(t, id, kDisabled);
    }
    for (int t = 1; t <= kLastToolbar; ++t)
        if (r.shown(t)) r.set(t, 3, Locked(t) ? kOn : kEnabled);
    return 1;
}
