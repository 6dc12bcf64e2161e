// Selections painted over the forms: the committed list, the range being dragged out (repainted
// column by column while it moves), the handles on the horizontal scale with their hit table, the
// active-border line, the duration label and the highlight box with its label.
#include <algorithm>

#include "document/state_internal.h"
#include "render/ovla_internal.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"
#include "zavokit/zk_debug.h"

using zavo::render::Draw;
using zavo::render::DrawChannel;
using zavo::render::DrawObject;
using zavo::render::EmptyRect;
using zavo::render::MakeRect;
using zavo::render::OvlColumn;

namespace {

constexpr uint64_t kSelHidden = 0x80000;
constexpr uint32_t kSelNoAudioSelection = 0x10; // custom-track option keeping selections off it
constexpr int kSelShade = 6;

bool selReady(DrawObject* d) { return d && d->canvas && d->last && d->config; }

int64_t selBegin(DrawObject* d, const _ZAVOSELECTION* n) { return ZAVOSELECTION_GetBegin(d->document, n); }
int64_t selEnd(DrawObject* d, const _ZAVOSELECTION* n) { return ZAVOSELECTION_GetEnd(d->document, n); }

int selFill(_ZAVOCANVAS* cv, int32_t x, int32_t y, int32_t w, int32_t h) {
    return ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                               static_cast<float>(h)) ? 1 : 0;
}

// One layer: the list over columns a..b of the target area.
int selLayer(DrawObject* d, const _ZAVORECT& area, const _ZAVOSELECTION* node, int32_t a, int32_t b, int kind) {
    if (!node || area.width <= 0 || area.height <= 0) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    int ok = ZAVOCANVAS_SetDrawArea(cv, &area) ? 1 : 0;
    const uint32_t color = ZAVODRAW_SelectTransparencyColor(d, kind);
    int32_t dcol = std::max(a, OvlColumn(d, selBegin(d, node)));
    while (node && dcol <= b) {
        if (selBegin(d, node) == selEnd(d, node)) break;
        const int32_t f = std::min(b, OvlColumn(d, selEnd(d, node)));
        const _ZAVOSELECTION* next = node->next;
        const int32_t g = next ? std::max(a, OvlColumn(d, selBegin(d, next))) : b;
        if (dcol <= f) {
            ok &= ZAVOCANVAS_SelectColor(cv, color) ? 1 : 0;
            ok &= selFill(cv, area.x + dcol, area.y, f - dcol + 1, area.height);
        }
        if (kind == 0) {
            if (dcol > a) {
                const int32_t w = std::min(dcol - a, kSelShade);
                ok &= ZAVOCANVAS_DrawAlphaRect(cv, area.x + dcol - w, area.y, w, area.height, 256) ? 1 : 0;
            }
            if (f < g && f >= a) {
                const int32_t w = std::min(g - f, kSelShade);
                if (f + w <= b) ok &= ZAVOCANVAS_DrawAlphaRect(cv, area.x + f + 1, area.y, w, area.height, 512) ? 1 : 0;
            }
        }
        if (next && f < area.width && f - g + 1 >= 0 && f - g + 1 <= 2) {
            ok &= ZAVOCANVAS_SelectColor(cv, d->config->selectionBorder) ? 1 : 0;
            ok &= selFill(cv, area.x + f, area.y, 2, area.height);
        }
        if (f > a) a = f;
        dcol = g;
        node = next;
    }
    ZAVOCANVAS_ClearDrawArea(cv);
    return ok;
}

// Columns x1..x2 of the audio view back from the memory image.
int selRestore(DrawObject* d, int32_t x1, int32_t x2) {
    if (x2 < x1) return 1;
    return ZAVODRAW_RestoreMemoryCanvas(d, x1, x2);
}

// Columns c..e restored and the committed list of state painted over them.
int selRedrawCommitted(DrawObject* d, _ZAVOSTATE* state, int32_t c, int32_t e) {
    if (e < c) return 1;
    int ok = selRestore(d, c, e);
    const _ZAVOSELECTION* first = ZAVOSTATE_FirstSelection(state);
    if (first) ok &= ZAVODRAW_DrawSelections(d, first, c, e, 0);
    return ok;
}

bool selEmpty(DrawObject* d, const _ZAVOSELECTION* s) { return selBegin(d, s) == selEnd(d, s); }

} // namespace

ZAVO_API uint32_t ZAVODRAW_SelectTransparencyColor(void* draw, int kind) {
    DrawObject* d = Draw(draw);
    if (!d || !d->config) return 0;
    if (kind == 1 || kind == 2) return d->config->selectionAdd;
    if (kind == 3) return d->config->selectionDelete;
    return d->config->selection;
}

ZAVO_API int ZAVODRAW_DrawSelections(void* draw, const _ZAVOSELECTION* list, int32_t x0, int32_t x1, int kind) {
    DrawObject* d = Draw(draw);
    if (!selReady(d)) {
        ZKDEBUG_Log(1, "ZAVODRAW_DrawSelections: no draw object, canvas or drawn state");
        return 0;
    }
    _ZAVOSTATE* st = d->last;
    const uint64_t o = st->drawOptions;
    if (o & kSelHidden) return 1;
    if (!list) list = ZAVOSTATE_FirstSelection(st);
    if (!list) return 1;
    const int32_t a = std::min(x0, x1), b = std::max(x0, x1);
    int result = 1;
    bool inactive = false;
    for (int i = 0; i < d->numDisplay; ++i) {
        const DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        if (!c.active) {
            inactive = true;
            continue;
        }
        if (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_SPECTRAL)
            result = selLayer(d, c.area.scale.area, list, a, b, kind);
    }
    if ((o & 0x200000) && (o & 0x600)) result = selLayer(d, d->markers.scale.area, list, a, b, kind);
    if ((o & 0x4) && d->power.visible) result = selLayer(d, d->power.area.scale.area, list, a, b, kind);
    if (inactive || (o & 0x80)) return result;
    const int n = std::clamp(ZAVOAUDIO_NumCustomTracks(d->document), 0, zavo::render::kCustomTracks);
    for (int t = 0; t < n; ++t) {
        const ZavoTrackDisplay& td = st->tracks[static_cast<size_t>(t)];
        if (!td.shown || (td.drawOptions & kSelNoAudioSelection)) continue;
        result = selLayer(d, d->tracks[t].scale.area, list, a, b, kind);
    }
    return result;
}

ZAVO_API int ZAVODRAW_UpdateSelecting(void* draw, _ZAVOSTATE* newState) {
    DrawObject* d = Draw(draw);
    if (!selReady(d)) {
        ZKDEBUG_Log(1, "ZAVODRAW_UpdateSelecting: no draw object, canvas or drawn state");
        return 0;
    }
    _ZAVOSTATE* old = d->last;
    const _ZAVOSELECTION* os = &old->selecting;
    const int32_t m = OvlColumn(d, selBegin(d, os)), o = OvlColumn(d, selEnd(d, os));
    if (!newState) return selEmpty(d, os) ? 1 : ZAVODRAW_DrawSelections(d, os, m, o, old->selectingKind);
    const _ZAVOSELECTION* ns = &newState->selecting;
    const int kind = newState->selectingKind;
    const int32_t a = OvlColumn(d, selBegin(d, ns)), b = OvlColumn(d, selEnd(d, ns));
    const bool oldEmpty = selEmpty(d, os), newEmpty = selEmpty(d, ns);
    if (oldEmpty && newEmpty) return 1;
    if (oldEmpty) return ZAVODRAW_DrawSelections(d, ns, a, b, kind);
    if (newEmpty) return selRedrawCommitted(d, newState, m, o);
    int ok = 1;
    if ((m == b || o == a) && m != o && a != b) {
        // The drag crossed its anchor: the old range goes, the new one is painted whole.
        ok &= selRedrawCommitted(d, newState, m, o);
        ok &= ZAVODRAW_DrawSelections(d, ns, a, b, kind);
        return ok;
    }
    if (o < b) ok &= ZAVODRAW_DrawSelections(d, ns, o + 1, b, kind);
    if (b < o) ok &= selRedrawCommitted(d, newState, b + 1, o);
    if (a < m) ok &= ZAVODRAW_DrawSelections(d, ns, a, m - 1, kind);
    if (m < a) ok &= selRedrawCommitted(d, newState, m, a - 1);
    return ok;
}

ZAVO_API int ZAVODRAW_UpdateSelections(void* draw, _ZAVOSTATE* newState, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!selReady(d) || !newState) {
        ZKDEBUG_Log(1, "ZAVODRAW_UpdateSelections: no draw object, canvas or state");
        return 0;
    }
    _ZAVOSTATE* old = d->last;
    const int32_t lo = std::min(x0, x1), hi = std::max(x0, x1);
    int ok = 1;
    // Whatever of the old selecting range shows goes first.
    const _ZAVOSELECTION* os = &old->selecting;
    if (!selEmpty(d, os) && selEnd(d, os) > old->viewBegin && selBegin(d, os) < old->viewEnd) {
        const int32_t c = std::max(lo, OvlColumn(d, selBegin(d, os))), e = std::min(hi, OvlColumn(d, selEnd(d, os)));
        ok &= selRedrawCommitted(d, old, c, e);
    }
    const int64_t vb = newState->viewBegin, ve = newState->viewEnd;
    auto inView = [&](const _ZAVOSELECTION* s) { return selBegin(d, s) < ve && selEnd(d, s) > vb; };
    auto nextInView = [&](const _ZAVOSELECTION* s) {
        while (s && !inView(s)) s = s->next;
        return s;
    };
    auto repaint = [&](int32_t c, int32_t e) {
        c = std::max(c, lo);
        e = std::min(e, hi);
        if (e >= c) ok &= selRedrawCommitted(d, newState, c, e);
    };
    const _ZAVOSELECTION* p = nextInView(ZAVOSTATE_FirstSelection(old));
    const _ZAVOSELECTION* q = nextInView(ZAVOSTATE_FirstSelection(newState));
    while (p && q) {
        const int64_t pb = selBegin(d, p), pe = selEnd(d, p), qb = selBegin(d, q), qe = selEnd(d, q);
        if (pb == qb && pe == qe) {
        } else if (pb == qb || pe == qe) {
            // One border moved: the span between the old and new border, with the shade beside it.
            const int64_t s0 = pb == qb ? std::min(pe, qe) : std::min(pb, qb);
            const int64_t s1 = pb == qb ? std::max(pe, qe) : std::max(pb, qb);
            repaint(OvlColumn(d, s0) - kSelShade, OvlColumn(d, s1) + kSelShade);
        } else {
            repaint(OvlColumn(d, pb) - kSelShade, OvlColumn(d, pe) + kSelShade);
            repaint(OvlColumn(d, qb) - kSelShade, OvlColumn(d, qe) + kSelShade);
        }
        p = nextInView(p->next);
        q = nextInView(q->next);
    }
    for (; p; p = nextInView(p->next)) repaint(OvlColumn(d, selBegin(d, p)) - kSelShade, OvlColumn(d, selEnd(d, p)) + kSelShade);
    if (q) {
        const _ZAVOSELECTION* first = ZAVOSTATE_FirstSelection(newState);
        ok &= ZAVODRAW_DrawSelections(d, first, lo, hi, 0);
    }
    return ok;
}

namespace {

// One handle at column c: the cursor icon when the border sits on the main cursor. Answers the hit
// rectangle; the icon is drawn only when the configuration has it.
_ZAVORECT selHandle(DrawObject* d, int32_t c, int64_t sample, int64_t cursor, int* ok) {
    const _ZAVORECT& hs = d->hscale.scale.area;
    const bool onCursor = sample == cursor;
    const _ZAVORECT icon = onCursor ? MakeRect(hs.x + c - 5, hs.y - 9, 11, 15) : MakeRect(hs.x + c - 5, hs.y - 6, 11, 10);
    ZAVOCANVAS_ICON image = onCursor ? d->config->cursorSlider : d->config->activeSelectionSlider;
    if (!ZAVOCANVAS_SaveOverlayRect(d->canvas, &icon)) *ok = 0;
    if (image && !ZAVOCANVAS_DrawIcon(d->canvas, image, icon.x, icon.y, icon.width, icon.height, 0)) *ok = 0;
    return MakeRect(icon.x - 1, icon.y - 1, icon.width + 2, icon.height + 3);
}

} // namespace

ZAVO_API int ZAVODRAW_DrawSelectionsSlider(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!selReady(d)) {
        ZKDEBUG_Log(1, "ZAVODRAW_DrawSelectionsSlider: no draw object, canvas or drawn state");
        return 0;
    }
    _ZAVOSTATE* st = d->last;
    if (st->drawOptions & kSelHidden) return 1;
    d->numSelectionHandles = 0;
    int32_t lo = std::min(x0, x1);
    const int32_t hi = std::max(x0, x1);
    const _ZAVORECT& av = d->audioView.scale.area;
    const _ZAVORECT& hs = d->hscale.scale.area;
    const int64_t cursor = ZAVOAUDIO_GetCursorPositionEx(d->document, 0);
    int ok = 1;
    for (_ZAVOSELECTION* n = ZAVOSTATE_FirstSelection(st); n; n = n->next) {
        const int64_t bs = selBegin(d, n), es = selEnd(d, n);
        if (bs == es || d->numSelectionHandles >= zavo::render::kMaxSelectionHandles) break;
        const int32_t bc = OvlColumn(d, bs), ec = OvlColumn(d, es);
        if (bc > hi) break;
        const int32_t nextc = n->next ? OvlColumn(d, selBegin(d, n->next)) : hi;
        zavo::render::SelectionHandle rec;
        rec.selection = n;
        int32_t left = av.x, right = av.right;
        bool drawn = false;
        if (bc >= lo && bc <= hi && !(ZAVOCONTROL_IsSlidingSelectionBegin(d, n))) {
            rec.beginHandle = selHandle(d, bc, bs, cursor, &ok);
            left = hs.x + bc;
            drawn = true;
        }
        if (ec <= nextc && ec >= lo && ec + std::min(std::max(nextc - ec, 0), 6) <= hi &&
            !(ZAVOCONTROL_IsSlidingSelectionEnd(d, n))) {
            rec.endHandle = selHandle(d, ec, es, cursor, &ok);
            right = hs.x + ec;
            drawn = true;
        }
        if (drawn || (bc <= lo && ec >= hi)) {
            rec.span = MakeRect(left, av.y, right - left + 1, av.height);
            d->selectionHandles[d->numSelectionHandles++] = rec;
        }
        lo = std::max(lo, ec);
    }
    if (ZAVOCONTROL_IsSlidingSelection(d)) {
        const int64_t s = ZAVOCONTROL_GetSlidingSelectionSample(d);
        if (s >= 0) {
            const _ZAVORECT icon = MakeRect(hs.x + OvlColumn(d, s) - 5, hs.y - 9, 11, 15);
            if (!ZAVOCANVAS_SaveOverlayRect(d->canvas, &icon)) ok = 0;
            if (d->config->cursorSlider &&
                !ZAVOCANVAS_DrawIcon(d->canvas, d->config->cursorSlider, icon.x, icon.y, 11, 15, 0))
                ok = 0;
        }
    }
    return ok;
}

ZAVO_API int ZAVODRAW_SelectionBorderHighlight(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!selReady(d)) {
        ZKDEBUG_Log(1, "ZAVODRAW_SelectionBorderHighlight: no draw object, canvas or drawn state");
        return 0;
    }
    _ZAVOSTATE* st = d->last;
    const _ZAVOSELECTION* s = ZAVOSTATE_GetActiveSelection(st);
    if (!ZAVOSTATE_FirstSelection(st) || !s || st->activeBorder == 0) return 1;
    if (st->activeBorder != 1 && st->activeBorder != 2) {
        ZKDEBUG_Log(1, "ZAVODRAW_SelectionBorderHighlight: active border %d", st->activeBorder);
        return 0;
    }
    const int32_t c = OvlColumn(d, st->activeBorder == 1 ? selBegin(d, s) : selEnd(d, s));
    if (c < x0 || c > x1) return 1;
    const _ZAVORECT& av = d->audioView.scale.area;
    _ZAVOCANVAS* cv = d->canvas;
    if (!ZAVOCANVAS_SaveOverlay(cv, av.x + c - 1, av.y, 2, av.height)) return 0;
    const float old = ZAVOCANVAS_SetOpacity(cv, 0.3f);
    int ok = ZAVOCANVAS_SelectColor(cv, d->config->cursorActive[0]) ? 1 : 0;
    ok &= selFill(cv, av.x + c, av.y, 1, av.height);
    ZAVOCANVAS_SetOpacity(cv, old > 0.0f ? old : 1.0f);
    return ok;
}

ZAVO_API int ZAVODRAW_DrawSelectionLabelOverlay(void* draw, const _ZAVOSELECTION* selection) {
    DrawObject* d = Draw(draw);
    if (!selReady(d) || !selection) return 1;
    if (!(d->last->drawOptions & 0x1000)) return 1;
    const double seconds = ZAVOSELECTION_GetDurationTime(selection);
    if (seconds == 0.0) return 1;
    const int32_t edge = std::max(0, d->audioWidth - 1);
    const int32_t b = std::max(0, OvlColumn(d, selBegin(d, selection)));
    const int32_t e = std::min(edge, OvlColumn(d, selEnd(d, selection)));
    const int32_t k = std::min(edge, std::max(0, OvlColumn(d, ZAVOAUDIO_GetCursorPositionEx(d->document, 0))));
    _ZAVORECT box = EmptyRect();
    int side = 0;
    if (!ZAVODRAW_EvalOverlayRect(d, 124, 0, 26, b, e, k, 0, &box, nullptr, &side)) return 1;
    return ZAVODRAW_DrawSelectionOverlay(d, false, &box, false, seconds);
}

namespace {

int selHighlight(void* draw, int32_t x0, int32_t x1, bool fill, const char* name) {
    DrawObject* d = Draw(draw);
    if (!selReady(d)) {
        ZKDEBUG_Log(1, "%s: no draw object, canvas or drawn state", name);
        return 0;
    }
    _ZAVOSTATE* st = d->last;
    if ((st->drawOptions & 0x100000) || st->highlightBegin == st->highlightEnd || st->highlightBegin < 0) return 1;
    if (!fill && !st->highlightLabel[0]) return 1;
    const int32_t h0 = OvlColumn(d, st->highlightBegin), h1 = OvlColumn(d, st->highlightEnd);
    _ZAVOCANVAS* cv = d->canvas;
    for (int i = 0; i < d->numDisplay; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible || c.kind != ZAVODRAW_KIND_WAVEFORM) continue;
        if (h1 < x0 || h0 > x1) continue;
        int top = 0, bottom = 0;
        if (!_ZAVODRAW_WaveFormHighlightExtent(d, &c, h0, h1, &top, &bottom)) continue;
        const _ZAVORECT& a = c.area.scale.area;
        const int32_t left = std::max(h0, x0 - 16), right = std::min(h1, x1 + 16);
        int ok = ZAVOCANVAS_SaveContext(cv) ? 1 : 0;
        ok &= ZAVOCANVAS_SetDrawArea(cv, &a) ? 1 : 0;
        if (fill) {
            ok &= ZAVOCANVAS_SelectColor(cv, d->config->highlight) ? 1 : 0;
            ok &= ZAVOCANVAS_FillRect(cv, 16, static_cast<float>(a.x + left + 1), static_cast<float>(a.y + top + 1),
                                      static_cast<float>(right - left - 2), static_cast<float>(bottom - top - 2)) ? 1 : 0;
        }
        ok &= ZAVOCANVAS_SelectColor(cv, d->config->highlightBorder) ? 1 : 0;
        ok &= ZAVOCANVAS_SetLineStyle(cv, 0, 1.0f) ? 1 : 0;
        ok &= ZAVOCANVAS_ContourRect(cv, 16, static_cast<float>(a.x + left), static_cast<float>(a.y + top),
                                     static_cast<float>(right - left), static_cast<float>(bottom - top)) ? 1 : 0;
        ok &= _ZAVODRAW_WaveFormHighlightLabel(d, &a, &top, h0, h1, a.y) ? 1 : 0;
        ZAVOCANVAS_ClearDrawArea(cv);
        ZAVOCANVAS_RestoreContext(cv);
        if (!ok) return 0;
    }
    return 1;
}

} // namespace

ZAVO_API int ZAVODRAW_DrawHighlight(void* draw, int32_t x0, int32_t x1) {
    return selHighlight(draw, x0, x1, true, "ZAVODRAW_DrawHighlight");
}

ZAVO_API int ZAVODRAW_DrawHighlightLabel(void* draw, int32_t x0, int32_t x1) {
    return selHighlight(draw, x0, x1, false, "ZAVODRAW_DrawHighlightLabel");
}
