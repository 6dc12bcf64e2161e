// The navigator strip: the window of the main view over the whole document, the dimming outside
// it and the selections repeated in its rows, with a cheap repaint while a selection is dragged.
#include <algorithm>

#include "render/ovlb_internal.h"
#include "zavo/zavo_audio.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"

using namespace zavo::render;

namespace {

constexpr uint32_t kNavShadow = 0x33aff000u;

bool navOn(const DrawObject* d) { return d->navPosition != 0 && (Options(d) & 0x600) && ZAVOUTIL_IsRectValid(&d->navArea); }

int32_t navColumn(DrawObject* d, int64_t sample) { return ZAVODRAW_ConvertNavigatorRealXtoDisplayX(d, static_cast<double>(sample)); }

// Paints a list of selections into the navigator rows between navigator columns a and b.
int navPaintSelections(DrawObject* d, const _ZAVOSELECTION* node, int32_t a, int32_t b, int kind) {
    if (!node || !d->canvas || !d->config || b < a) return 1;
    _ZAVOCANVAS* c = d->canvas;
    const _ZAVORECT& na = d->navArea;
    const uint32_t color = ZAVODRAW_SelectTransparencyColor(d, kind);
    const float boost = na.height <= 5 ? 0.2f : 0.0f;
    const float previous = ZAVOCANVAS_SetAlphaFactor(c, 1.0f);
    const int n = std::clamp(d->numChannels, 0, kMaxAudioChannels);
    int result = 1;
    int32_t dcol = std::max(a, navColumn(d, ZAVOSELECTION_GetBegin(d->document, node)));
    // Each step moves to the next node, so the walk ends with the list.
    while (node && dcol <= b) {
        if (ZAVOSELECTION_GetBegin(d->document, node) == ZAVOSELECTION_GetEnd(d->document, node)) break;
        const int32_t f = std::min(b, navColumn(d, ZAVOSELECTION_GetEnd(d->document, node)));
        node = node->next;
        const int32_t g = node ? std::max(a, navColumn(d, ZAVOSELECTION_GetBegin(d->document, node))) : b;
        for (int k = 0; k < n; ++k) {
            const DrawChannel& row = d->channels[2 * n + k];
            if (row.kind != ZAVODRAW_KIND_NAVIGATOR || !row.visible || (!row.active && boost == 0.0f)) continue;
            const _ZAVORECT& r = row.area.scale.area;
            if (f >= dcol) {
                ZAVOCANVAS_SelectColor(c, color);
                ZAVOCANVAS_SetAlphaFactor(c, std::min(1.0f, (color >> 24) / 255.0f + boost));
                if (!ZAVOCANVAS_FillRect(c, 0, static_cast<float>(r.x + dcol), static_cast<float>(r.y),
                                         static_cast<float>(f - dcol + 1), static_cast<float>(r.height)))
                    result = 0;
                ZAVOCANVAS_SetAlphaFactor(c, 1.0f);
            }
            if (kind == 0) {
                if (dcol > a) {
                    const int32_t w = std::min(dcol - a, 6);
                    ZAVOCANVAS_DrawAlphaRect(c, r.x + dcol - w, r.y, w, r.height, 256);
                }
                if (f < g && f >= a && f + std::min(g - f, 6) <= b)
                    ZAVOCANVAS_DrawAlphaRect(c, r.x + f + 1, r.y, std::min(g - f, 6), r.height, 512);
            }
            if (node && f < na.width && f - g + 1 >= 0 && f - g + 1 <= 2) {
                const uint32_t edge = d->config->selectionBorder;
                ZAVOCANVAS_SelectColor(c, edge);
                ZAVOCANVAS_SetAlphaFactor(c, (edge >> 24) / 255.0f);
                if (!ZAVOCANVAS_FillRect(c, 0, static_cast<float>(r.x + f), static_cast<float>(r.y), 2.0f,
                                         static_cast<float>(r.height)))
                    result = 0;
                ZAVOCANVAS_SetAlphaFactor(c, 1.0f);
            }
        }
        if (f > a) a = f;
        dcol = g;
    }
    ZAVOCANVAS_SetAlphaFactor(c, previous < 0 ? 1.0f : previous);
    return result;
}

// Dims the strip outside the view window within clip and draws the window's shadow.
int navDim(DrawObject* d, const _ZAVORECT& clip) {
    _ZAVOCANVAS* c = d->canvas;
    const _ZAVORECT& na = d->navArea;
    const _ZAVORECT& w = d->navWindow;
    const int32_t right = w.x + w.width; // the window's right edge column
    int result = 1;
    ZAVOCANVAS_SetDrawArea(c, &clip);
    ZAVOCANVAS_SetAlphaFactor(c, 1.0f);
    ZAVOCANVAS_SelectColor(c, d->config->waveformInactiveOverlay);
    auto fill = [&](int64_t x0, int64_t x1, int32_t y, int32_t h) {
        x0 = std::max<int64_t>(x0, clip.x);
        x1 = std::min<int64_t>(x1, clip.right);
        if (x1 < x0 || h <= 0) return;
        if (!ZAVOCANVAS_FillRect(c, 0, static_cast<float>(x0), static_cast<float>(y), static_cast<float>(x1 - x0 + 1),
                                 static_cast<float>(h)))
            result = 0;
    };
    fill(na.x, static_cast<int64_t>(w.x) - 1, na.y, na.height);
    fill(static_cast<int64_t>(right) + 1, na.right, na.y, na.height);
    fill(static_cast<int64_t>(w.x) - 1, static_cast<int64_t>(w.x) - 1, w.y, w.height);
    fill(right, right, w.y, w.height);
    if (!ZAVOCANVAS_OuterShadowColorRect(c, w.x - 1, w.y, w.width + 2, w.height, 6, 0, kNavShadow)) result = 0;
    ZAVOCANVAS_SetAlphaFactor(c, 1.0f);
    ZAVOCANVAS_ClearDrawArea(c);
    return result;
}

} // namespace

extern "C" {

ZAVO_API int ZAVODRAW_UpdateNavigator(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!(Options(d) & 0x600)) {
        d->navPosition = 0;
        return 1;
    }
    const _ZAVORECT& na = d->navArea;
    const int64_t samples = d->document ? ZAVOAUDIO_NumSamples(d->document) : 0;
    if (samples <= 0 || !d->last) {
        d->navWindow = na;
        return 1;
    }
    const int32_t first = navColumn(d, d->last->viewBegin);
    const int32_t last = d->last->viewEnd >= samples ? na.width : navColumn(d, d->last->viewEnd);
    d->navWindow = MakeRect(na.x + first, na.y, last - first, na.height);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawNavigatorState(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!navOn(d)) return 1;
    if (!d->canvas || !d->config || !d->last) return 0;
    int result = navDim(d, d->navArea);
    if (!navPaintSelections(d, ZAVOSTATE_FirstSelection(d->last), 0, d->navArea.width, 0)) result = 0;
    return result;
}

ZAVO_API int ZAVODRAW_UpdateNavigatorSelecting(void* draw, _ZAVOSTATE* newState) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!navOn(d)) return 1;
    if (!d->canvas || !d->config || !d->last) return 0;
    _ZAVOSELECTION drawn = d->last->selecting;
    drawn.next = nullptr;
    auto paintRange = [&](_ZAVOSTATE* s) {
        _ZAVOSELECTION r = s->selecting;
        r.next = nullptr;
        if (ZAVOSELECTION_GetBegin(d->document, &r) == ZAVOSELECTION_GetEnd(d->document, &r)) return 1;
        return navPaintSelections(d, &r, navColumn(d, ZAVOSELECTION_GetBegin(d->document, &r)),
                                  navColumn(d, ZAVOSELECTION_GetEnd(d->document, &r)), s->selectingKind);
    };
    if (!newState) return paintRange(d->last);
    const _ZAVORECT& na = d->navArea;
    int32_t a = navColumn(d, ZAVOSELECTION_GetBegin(d->document, &drawn));
    int32_t b = navColumn(d, ZAVOSELECTION_GetEnd(d->document, &drawn));
    if (b < a) std::swap(a, b);
    a = std::max(a, 0);
    b = std::min(b, na.width - 1);
    int result = 1;
    if (b >= a) {
        ZAVOCANVAS_MoveBlock2(d->canvas, ZAVOCANVAS_TARGET_MEMORY, na.x + a, na.y, b - a + 1, na.height,
                              ZAVOCANVAS_TARGET_MAIN, na.x + a, na.y);
        // Dimmed first and in the same colour as the full repaint, so that repainted columns match
        // their neighbours.
        if (!navDim(d, MakeRect(na.x + a, na.y, b - a + 1, na.height))) result = 0;
        if (!navPaintSelections(d, ZAVOSTATE_FirstSelection(newState), a, b, 0)) result = 0;
    }
    if (!paintRange(newState)) result = 0;
    return result;
}

} // extern "C"
