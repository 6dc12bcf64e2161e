// Overlays of the draw object: cursors in the rows and the navigator, the zoom-limit handles, the
// quick box, the position read-out, label-box placement and the selection duration label; and the
// toolbar control queries. Each overlay saves the pixels under it first so a cheap update can
// take it away again.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/state_internal.h"
#include "render/ovla_internal.h"
#include "zavo/zavo_audio.h"
#include "zavo/zavo_levels.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_view.h"
#include "zavo/zavo_vtools.h"
#include "zavokit/zk_debug.h"

using zavo::render::Draw;
using zavo::render::DrawObject;
using zavo::render::EmptyRect;
using zavo::render::MakeRect;

#define X 0xFFFFFFFFu
extern "C" {
const uint32_t ZAVOLeftArrow[15] = {X, 0, 0, X, X, 0, X, X, X, X, X, 0, X, 0, 0};
const uint32_t ZAVORightArrow[15] = {0, 0, X, 0, X, X, X, X, X, 0, X, X, 0, 0, X};
}
#undef X

namespace {

constexpr uint64_t kOvlCursorsHidden = 0x40000;

bool ovlReady(DrawObject* d) { return d && d->canvas && d->last && d->config; }

_ZAVORECT ovlSorted(const _ZAVORECT& b) {
    const int32_t l = std::min(b.x, b.right), r = std::max(b.x, b.right);
    const int32_t t = std::min(b.y, b.bottom), u = std::max(b.y, b.bottom);
    return MakeRect(l, t, r - l + 1, u - t + 1);
}

bool ovlContains(const _ZAVORECT& r, int32_t x, int32_t y) {
    return r.width > 0 && r.height > 0 && x >= r.x && x <= r.right && y >= r.y && y <= r.bottom;
}

_ZAVORECT ovlIntersect(const _ZAVORECT& a, const _ZAVORECT& b) {
    const int32_t l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int32_t r = std::min(a.right, b.right), u = std::min(a.bottom, b.bottom);
    if (r < l || u < t) return EmptyRect();
    return MakeRect(l, t, r - l + 1, u - t + 1);
}

// Width and offset of the pixels a cursor line saves.
void ovlCursorBand(const _ZAVODRAWCONFIG* c, int i, int32_t* width, int32_t* offset) {
    if (!c->cursorDrawBorder[i] && c->cursorDrawShadow[i]) {
        *width = 13;
        *offset = 6;
    } else {
        *width = 5;
        *offset = 2;
    }
}

// The cursor line over rows top..bottom at canvas column x.
int ovlCursorLine(DrawObject* d, int i, bool active, int32_t x, int32_t top, int32_t bottom) {
    const _ZAVODRAWCONFIG* c = d->config;
    _ZAVOCANVAS* cv = d->canvas;
    const int32_t h = bottom - top + 1;
    if (h <= 0) return 1;
    const uint32_t fill = active ? c->cursorActive[i] : c->cursorInactive[i];
    const uint32_t border = active ? c->cursorActiveBorder[i] : c->cursorInactiveBorder[i];
    int ok = 1;
    if (c->cursorDrawBorder[i]) {
        ok &= ZAVOCANVAS_SelectColor(cv, border) ? 1 : 0;
        ok &= ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(x), static_cast<float>(top), 2.0f, static_cast<float>(h))
                  ? 1 : 0;
        ok &= ZAVOCANVAS_SelectColor(cv, fill) ? 1 : 0;
        ok &= ZAVOCANVAS_DrawLineF(cv, x + 0.5f, static_cast<float>(top), x + 0.5f, static_cast<float>(bottom)) ? 1 : 0;
    } else {
        ok &= ZAVOCANVAS_SelectColor(cv, fill) ? 1 : 0;
        ok &= ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(x), static_cast<float>(top), 1.0f, static_cast<float>(h))
                  ? 1 : 0;
        if (active && c->cursorDrawShadow[i]) ok &= ZAVOCANVAS_OuterShadowRect(cv, x, top, 1, h, 6, 0x33AFF000) ? 1 : 0;
    }
    return ok;
}

} // namespace

// ---- Cursors --------------------------------------------------------------------------------------

ZAVO_API int _ZAVODRAW_DrawCursor(void* draw, int cursor) {
    DrawObject* d = Draw(draw);
    if (!ovlReady(d) || cursor < 0 || cursor > 4) {
        ZKDEBUG_Log(1, "_ZAVODRAW_DrawCursor: no draw object, canvas or cursor %d", cursor);
        return 0;
    }
    const _ZAVOSTATE* st = d->last;
    const ZavoCursor& cur = st->cursors[static_cast<size_t>(cursor)];
    if ((st->drawOptions & kOvlCursorsHidden) || !cur.visible || cur.position < 0) return 1;
    const int32_t col = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(cur.position));
    if (col < 0 || col > d->audioWidth) return 1;
    const bool active = cur.visible;
    const _ZAVODRAWCONFIG* c = d->config;
    const _ZAVORECT& av = d->audioView.scale.area;
    const int32_t x = av.x + col;
    int32_t w = 5, off = 2;
    ovlCursorBand(c, cursor, &w, &off);
    _ZAVOCANVAS* cv = d->canvas;
    if (!ZAVOCANVAS_SaveOverlay(cv, x - off, av.y - 1, w, av.height + 2)) return 0;
    // The line covers the markers area too only while the navigator is above.
    const _ZAVORECT clip = d->navPosition == 1 ? av : d->frame;
    int32_t bottom = clip.bottom;
    const _ZAVORECT& hs = d->hscale.scale.area;
    const bool slider = c->cursorDrawSlider[cursor] && hs.height > 0;
    d->cursorRects[cursor] = d->cursorPointers[cursor] = EmptyRect();
    if (slider) {
        const _ZAVORECT box = MakeRect(x - 5, hs.y - 9, 11, 15);
        const int32_t room = cursor == 1 ? 80 : 4;
        const int32_t wl = std::clamp(box.x - av.x, 0, room), wr = std::clamp(av.right - box.right, 0, room);
        d->cursorRects[cursor] = box;
        d->cursorPointers[cursor] = MakeRect(box.x - wl, box.y, box.width + wl + wr, box.height + 10);
        if (!ZAVOCANVAS_SaveOverlayRect(cv, &box)) return 0;
        bottom -= 5;
    }
    if (!ZAVOCANVAS_SetDrawArea(cv, &clip)) return 0;
    int ok = ovlCursorLine(d, cursor, active, x, clip.y, bottom);
    ZAVOCANVAS_ClearDrawArea(cv);
    if (slider && active) {
        ZAVOCANVAS_ICON icon = cursor == 0 ? c->cursorSlider : c->cursorSliderRed;
        if (icon) ok &= ZAVOCANVAS_DrawIcon(cv, icon, x - 5, hs.y - 9, 11, 15, 0) ? 1 : 0;
    }
    return ok;
}

ZAVO_API int _ZAVODRAW_DrawNavigatorCursor(void* draw, int cursor) {
    DrawObject* d = Draw(draw);
    if (!ovlReady(d) || cursor < 0 || cursor > 1) {
        ZKDEBUG_Log(1, "_ZAVODRAW_DrawNavigatorCursor: no draw object, canvas or cursor %d", cursor);
        return 0;
    }
    const _ZAVOSTATE* st = d->last;
    const ZavoCursor& cur = st->cursors[static_cast<size_t>(cursor)];
    if (!(st->drawOptions & 0x600) || d->navPosition == 0 || (st->drawOptions & kOvlCursorsHidden) || !cur.visible)
        return 1;
    if (!d->navTb || cur.position < d->navTb->begin || cur.position > d->navTb->end) return 1;
    const _ZAVORECT win = d->navWindow;
    if (win.width <= 0 || win.height <= 0) return 1;
    const int32_t x = d->audioView.scale.area.x +
                      ZAVODRAW_ConvertNavigatorRealXtoDisplayX(d, static_cast<double>(cur.position));
    if (x < win.x || x > win.right) return 1;
    int32_t w = 5, off = 2;
    ovlCursorBand(d->config, cursor, &w, &off);
    if (!ZAVOCANVAS_SaveOverlay(d->canvas, x - off, win.y - 1, w, win.height + 2)) return 0;
    if (!ZAVOCANVAS_SetDrawArea(d->canvas, &win)) return 0;
    const int ok = ovlCursorLine(d, cursor, true, x, win.y, win.bottom);
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return ok;
}

// ---- Zoom-limit handles ---------------------------------------------------------------------------

namespace {
int ovlPasteArrow(_ZAVOCANVAS* cv, const uint32_t* pixels, int32_t x, int32_t y) {
    return ZAVOCANVAS_DrawRgbImage(cv, x, y, 3, 5, pixels, 3, 5, 0, 0, 3, 5) ? 1 : 0;
}
} // namespace

ZAVO_API int _ZAVODRAW_DrawZoomLimitHandle(void* draw, int side) {
    DrawObject* d = Draw(draw);
    if (!ovlReady(d) || (side != 1 && side != 2)) {
        ZKDEBUG_Log(1, "_ZAVODRAW_DrawZoomLimitHandle: no draw object, canvas or side %d", side);
        return 0;
    }
    const _ZAVORECT& av = d->audioView.scale.area;
    const _ZAVORECT zone = d->zoomZones[side - 1];
    d->zoomHandles[side - 1] = EmptyRect();
    const int64_t pos = side == 1 ? ZAVOAUDIO_LimitedBegin(d->document) : ZAVOAUDIO_LimitedEnd(d->document);
    if (pos < 0 || zone.width <= 0 || zone.height <= 0) return 1;
    int32_t x = 0;
    if (side == 1) {
        x = std::max(av.x + ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(pos)), av.x);
    } else {
        x = av.x + ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(pos)) - 8;
        x = std::min(x, av.right - 8);
    }
    const _ZAVORECT hd = MakeRect(x, zone.y, 9, zone.height);
    d->zoomHandles[side - 1] = hd;
    _ZAVOCANVAS* cv = d->canvas;
    if (!ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN)) return 0;
    if (!ZAVOCANVAS_SaveOverlay(cv, side == 1 ? hd.x : hd.x - 5, hd.y, hd.width + 5, hd.height)) return 0;
    if (!ZAVOCANVAS_SetDrawArea(cv, &av)) return 0;
    ZAVOCANVAS_SetOpacity(cv, 0.4f);
    int ok = ZAVOCANVAS_SelectColor(cv, 0xFFFFFFFF) ? 1 : 0;
    auto fill = [&](int32_t fx, int32_t fy, int32_t fw, int32_t fh) {
        ok &= ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fw),
                                  static_cast<float>(fh)) ? 1 : 0;
    };
    fill(hd.x, hd.y, hd.width, hd.height);
    if (side == 1) {
        fill(hd.right, hd.y, 1, hd.height);
        fill(hd.right - 8, hd.y, 1, hd.height);
    } else {
        fill(hd.x, hd.y, 1, hd.height);
        fill(hd.x + 8, hd.y, 1, hd.height);
    }
    fill(hd.x, hd.y, hd.width, 1);
    fill(hd.x, hd.bottom, hd.width, 1);
    ok &= ZAVOCANVAS_OuterShadowRect(cv, hd.x, hd.y, hd.width, hd.height, 5, side == 1 ? 0x66BFF000 : 0x66EFF000) ? 1
                                                                                                                  : 0;
    const int32_t ax = side == 1 ? hd.right - 5 : hd.x + 3;
    ok &= ovlPasteArrow(cv, ZAVOLeftArrow, ax, hd.bottom - 22);
    ok &= ovlPasteArrow(cv, ZAVOLeftArrow, ax, hd.y + 17);
    ok &= ovlPasteArrow(cv, ZAVORightArrow, ax, hd.bottom - 15);
    ok &= ovlPasteArrow(cv, ZAVORightArrow, ax, hd.y + 10);
    ZAVOCANVAS_SetOpacity(cv, 1.0f);
    ZAVOCANVAS_ClearDrawArea(cv);
    return ok;
}

// ---- Position read-out ----------------------------------------------------------------------------

ZAVO_API int _ZAVODRAW_DrawPositionReadout(void* draw) {
    DrawObject* d = Draw(draw);
    if (!ovlReady(d)) {
        ZKDEBUG_Log(1, "_ZAVODRAW_DrawPositionReadout: no draw object or canvas");
        return 0;
    }
    const _ZAVOSTATE* st = d->last;
    if (!st->trackPositionShown) return 1;
    const int32_t px = st->trackX, py = st->trackY;
    const zavo::render::DrawChannel* row = nullptr;
    for (int i = 0; i < d->numDisplay && !row; ++i) {
        const auto& c = d->channels[i];
        if (c.visible && (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_SPECTRAL) &&
            ovlContains(c.area.scale.area, px, py))
            row = &c;
    }
    if (!row) return 1;
    const _ZAVORECT& a = row->area.scale.area;
    const _ZAVORECT& hs = d->hscale.scale.area;
    const double p = ZAVOUTIL_ConvertDisplayXtoRealX(&row->area.scale, px - a.x);
    double v = ZAVOUTIL_ConvertDisplayYtoValue(&row->area.scale, py - a.y);
    if (row->kind == ZAVODRAW_KIND_WAVEFORM) v = ZAVOUTIL_AdjustVertScaleValue(st->vScaleKind, v);
    char timeText[64] = {0}, valueText[64] = {0};
    ZAVOAUDIO_SampleToTimeString(d->document, static_cast<int64_t>(p), timeText, sizeof timeText);
    ZAVODRAW_VerticalScaleString(d, row->kind, 1, valueText, sizeof valueText, v);
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVODRAWCONFIG* c = d->config;
    const int32_t hx1 = (px - a.x < 15 || a.right - px < 6) ? a.right : a.right - 6;
    const int32_t vy1 = hs.height > 0 ? hs.y + 4 : a.bottom;
    int ok = 1;
    // Everything drawn here is saved before any of it is drawn, with a pixel to spare around the
    // hairs for their smoothed ends: a later save over drawn pixels would bring them back on restore.
    ok &= ZAVOCANVAS_SaveOverlay(cv, px - 1, py - 1, std::max(0, hx1 - px + 3), 5) ? 1 : 0;
    ok &= ZAVOCANVAS_SaveOverlay(cv, px - 1, py - 1, 5, std::max(0, vy1 - py + 3)) ? 1 : 0;
    if (c->crossCursor) ok &= ZAVOCANVAS_SaveOverlay(cv, px - 8, py - 8, 17, 17) ? 1 : 0;
    // Hairs: black one and two pixels off, white between them.
    ok &= ZAVOCANVAS_SelectColor(cv, 0xFF000000) ? 1 : 0;
    for (int k = 1; k <= 2; ++k) {
        ok &= ZAVOCANVAS_DrawLine(cv, px, py + k, hx1, py + k) ? 1 : 0;
        ok &= ZAVOCANVAS_DrawLine(cv, px + k, py, px + k, vy1) ? 1 : 0;
    }
    ok &= ZAVOCANVAS_SelectColor(cv, 0xFFFFFFFF) ? 1 : 0;
    ok &= ZAVOCANVAS_DrawLineF(cv, static_cast<float>(px), py + 1.5f, static_cast<float>(hx1), py + 1.5f) ? 1 : 0;
    ok &= ZAVOCANVAS_DrawLineF(cv, px + 1.5f, static_cast<float>(py), px + 1.5f, static_cast<float>(vy1)) ? 1 : 0;
    if (c->crossCursor) ok &= ZAVOCANVAS_DrawIcon(cv, c->crossCursor, px - 8, py - 8, 17, 17, 0) ? 1 : 0;
    const _ZAVORECT boxes[2] = {MakeRect(a.right - 6, py - 7, 56, 15), MakeRect(px - 35, hs.y + 4, 70, 15)};
    const char* texts[2] = {valueText, timeText};
    ZAVOCANVAS_SelectFont(cv, &c->scaleFont);
    for (int k = 0; k < 2; ++k) {
        const _ZAVORECT& b = boxes[k];
        ok &= ZAVOCANVAS_SaveOverlayRect(cv, &b) ? 1 : 0;
        ok &= ZAVOCANVAS_SelectColor(cv, c->trackGridBox) ? 1 : 0;
        ok &= ZAVOCANVAS_FillRect(cv, 12, static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                                  static_cast<float>(b.height)) ? 1 : 0;
        const _ZAVORECT g = MakeRect(b.x - 7, b.y - 5, b.width + 14, b.height + 10);
        void* painter = ZAVOCANVAS_GetActivePainter(cv);
        if (painter && texts[k][0]) ok &= ZAVOPAINTER_DrawText(painter, &g, c->trackGridBoxText, texts[k], 4) ? 1 : 0;
    }
    return ok;
}

// ---- Quick box ------------------------------------------------------------------------------------

ZAVO_API int ZAVODRAW_AdjustQuickBox(void* draw, const _ZAVORECT* box, _ZAVORECT* out, int areaCoordinates) {
    DrawObject* d = Draw(draw);
    if (!d || !box || !out || !d->canvas || box->width == 0 || box->height == 0) {
        ZKDEBUG_Log(1, "ZAVODRAW_AdjustQuickBox: missing argument, canvas or an empty box");
        return 0;
    }
    for (int i = 0; i < d->numDisplay; ++i) {
        const auto& c = d->channels[i];
        if (!c.visible || c.kind == ZAVODRAW_KIND_NAVIGATOR) continue;
        const _ZAVORECT& a = c.area.scale.area;
        if (!ovlContains(a, box->x, box->y)) continue;
        _ZAVORECT r = ovlIntersect(ovlSorted(*box), a);
        if (areaCoordinates) r = MakeRect(r.x - a.x, r.y - a.y, r.width, r.height);
        *out = r;
        return 1;
    }
    return 0;
}

ZAVO_API int ZAVODRAW_ShowQuickBox(void* draw, const _ZAVORECT* box) {
    _ZAVORECT r{};
    if (!ZAVODRAW_AdjustQuickBox(draw, box, &r, 0)) return 0;
    _ZAVOCANVAS* cv = Draw(draw)->canvas;
    int ok = 1;
    ZAVOCANVAS_SetOpacity(cv, 0.25f);
    ok &= ZAVOCANVAS_SelectColor(cv, 0xFFFFFFFF) ? 1 : 0;
    ok &= ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                              static_cast<float>(r.height)) ? 1 : 0;
    ZAVOCANVAS_SetOpacity(cv, 0.15f);
    ok &= ZAVOCANVAS_SelectColor(cv, 0xFF000000) ? 1 : 0;
    if (r.width > 2 && r.height > 2)
        ok &= ZAVOCANVAS_FillRect(cv, 0, r.x + 1.0f, r.y + 1.0f, r.width - 2.0f, r.height - 2.0f) ? 1 : 0;
    ZAVOCANVAS_SetOpacity(cv, 1.0f);
    return ok;
}

// ---- Label placement ------------------------------------------------------------------------------

ZAVO_API int ZAVODRAW_EvalOverlayRect(void* draw, int width, int, int height, int left, int right, int anchor,
                                      uint32_t flags, _ZAVORECT* out, const _ZAVORECT* other, int* side) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    const int W = d->audioWidth;
    if (width + 9 >= W) return 0;
    const bool last = flags & 2;
    const zavo::render::DrawChannel* row = nullptr;
    for (int i = 0; i < d->numDisplay; ++i) {
        const auto& c = d->channels[i];
        if (!c.visible || !c.active || (c.kind != ZAVODRAW_KIND_WAVEFORM && c.kind != ZAVODRAW_KIND_SPECTRAL)) continue;
        row = &c;
        if (!last) break;
    }
    if (!row) return 0;
    const _ZAVORECT& ra = row->area.scale.area;
    int y = last ? ra.bottom - (height + 8) : ra.y + 8;
    const int step = last ? -(height + 8) : height + 8;
    int s = 0;
    if ((flags & 4) && (flags & 8)) s = 0;
    else if (flags & 4) s = 1;
    else if (flags & 8) s = 2;
    else {
        const bool nearRight = (right - anchor) < (anchor - left);
        s = (flags & 0x20) ? ((anchor - left) <= (right - anchor) ? 2 : 1) : (nearRight ? 2 : 1);
    }
    const int av = d->audioView.scale.area.x;
    const bool otherHere = (flags & 0x80) && other && other->width > 0 && other->y == y;
    int x = 0, start = 0, limit = W;
    if (s == 2) {
        limit = (flags & 0x100) ? right : W;
        x = right - width - 8;
        bool check = false;
        if (flags & 0x40) {
            x = std::max(x, left + 5 + (right - left) / 2);
            check = true;
        } else if (otherHere) {
            x = std::max(x, other->right - av);
            check = true;
        }
        if (check && x + width >= limit - 7) {
            if (flags & 0x200) width = std::max(0, limit - 8 - x);
            else y += step;
        }
        x = std::max(x, left + 8);
    } else if (s == 1) {
        start = (flags & 0x100) ? left : 0;
        x = left + 8;
        if ((flags & 0x40) || otherHere) {
            int end = std::min(x + width - 1, left + 7 + width);
            end = std::min(end, (flags & 0x40) ? left - 5 + (right - left) / 2 : other->x - av - 10);
            x = end - width + 1;
            if (x <= start + 7) {
                if (flags & 0x200) {
                    x = start + 8;
                    width = std::max(0, end - x + 1);
                } else {
                    y += step;
                }
            }
        }
    } else {
        x = left + (right - left - width) / 2;
    }
    x = std::max(x, start + 8);
    if (x + width > limit - 8) x = limit - 8 - width;
    if (out) *out = MakeRect(x + av, y, width, height);
    if (side) *side = s;
    return 1;
}

ZAVO_API int ZAVODRAW_DrawSelectionOverlay(void* draw, bool noText, _ZAVORECT* box, bool clear, double duration) {
    DrawObject* d = Draw(draw);
    if (!box) return 0;
    if (clear) {
        *box = EmptyRect();
        return 1;
    }
    if (!ovlReady(d)) {
        ZKDEBUG_Log(1, "ZAVODRAW_DrawSelectionOverlay: no draw object or canvas");
        return 0;
    }
    _ZAVOCANVAS* cv = d->canvas;
    if (!ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN) || !ZAVOCANVAS_SaveOverlayRect(cv, box) ||
        !ZAVOCANVAS_SelectColor(cv, d->config->overlayBackground) ||
        !ZAVOCANVAS_FillRect(cv, static_cast<uint32_t>(std::clamp(box->height / 2, 0, 1023)), static_cast<float>(box->x),
                             static_cast<float>(box->y), static_cast<float>(box->width),
                             static_cast<float>(box->height)))
        return 0;
    if (noText) return 1;
    const _ZAVORECT inner = MakeRect(box->x + 3, box->y + 3, box->width - 6, box->height - 6);
    return ZAVODRAWCOMMON_DrawDurationValue(cv, &inner, &d->config->overlayLabelFont, 4,
                                            ZAVOAUDIO_GetDrawProperty(d->document, 4), d->document, duration);
}

// ---- Toolbar control queries ----------------------------------------------------------------------

namespace {
bool ovlSlot(DrawObject* d, int toolbar) { return d && toolbar >= 0 && toolbar < zavo::render::kToolbarSlots; }

int ovlControlCount(int toolbar) {
    const int n = ZAVOCONFIG_NumToolbarControls(toolbar);
    return std::clamp(n, 0, zavo::render::kToolbarControls);
}

int ovlControlIndex(int toolbar, int control) {
    const int i = ZAVOCONFIG_ToolbarControlIndex(toolbar, control);
    return i < ovlControlCount(toolbar) ? i : -1;
}

int32_t ovlImageWidth(ZAVOCANVAS_IMAGE image) { return image ? ZAVOCANVAS_ImageWidth(image) : 0; }
} // namespace

ZAVO_API int ZAVODRAW_GetToolbarRect(void* draw, int toolbar, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!ovlSlot(d, toolbar)) return 0;
    if (out) *out = d->toolbarRects[toolbar];
    return 1;
}

ZAVO_API int ZAVODRAW_GetToolControlRect(void* draw, int toolbar, int control, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!ovlSlot(d, toolbar)) return 0;
    const int i = ovlControlIndex(toolbar, control);
    if (i < 0) return 0;
    if (out) *out = d->controlRects[toolbar][i];
    return 1;
}

ZAVO_API _ZAVORECT ZAVODRAW_ToolControlRect(void* draw, int toolbar, int control) {
    _ZAVORECT r = EmptyRect();
    return ZAVODRAW_GetToolControlRect(draw, toolbar, control, &r) ? r : EmptyRect();
}

ZAVO_API bool ZAVODRAW_EditControSliderOverThumb(void* draw, int toolbar, int index, int32_t x, double value) {
    DrawObject* d = Draw(draw);
    if (!ovlSlot(d, toolbar) || index < 0 || index >= ovlControlCount(toolbar) || !d->config) return false;
    const _ZAVORECT& r = d->controlRects[toolbar][index];
    const int32_t t = ovlImageWidth(d->config->sliderPieces[ZAVOCONFIG_SLIDER_THUMB]);
    const int32_t cap = ovlImageWidth(d->config->sliderPieces[ZAVOCONFIG_SLIDER_BACKGROUND_LEFT]);
    const int64_t left = static_cast<int64_t>(r.x) + cap + static_cast<int64_t>((r.width - t) * value);
    return left < x && x <= left + t;
}

ZAVO_API double ZAVODRAW_EditControlSliderValue(void* draw, int toolbar, int index, int32_t x) {
    DrawObject* d = Draw(draw);
    if (!ovlSlot(d, toolbar) || index < 0 || index >= ovlControlCount(toolbar) || !d->config) return 0.0;
    const _ZAVORECT& r = d->controlRects[toolbar][index];
    const int32_t t = ovlImageWidth(d->config->sliderPieces[ZAVOCONFIG_SLIDER_THUMB]);
    const double lo = r.x + t / 2, hi = r.right + 1 - t / 2;
    if (x <= lo) return 0.0;
    if (x >= hi) return 1.0;
    return (x - lo) / (hi - lo);
}

ZAVO_API double ZAVODRAW_GetToolControlSliderPosition(void* draw, int toolbar, int control) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last) return 0.0;
    return ZAVOSTATE_GetToolControlSliderPosition(d->last, toolbar, control);
}

ZAVO_API char* ZAVODRAW_GetToolControlText(void* draw, int toolbar, int control, char* buffer, int size) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last) return nullptr;
    return ZAVOSTATE_GetToolControlText(d->last, toolbar, control, buffer, size);
}

ZAVO_API double ZAVODRAW_GetToolControlFloatValue(void* draw, int toolbar, int control) {
    DrawObject* d = Draw(draw);
    if (!ovlSlot(d, toolbar) || !d->last) return 0.0;
    if (control >= 38 && control <= 40) {
        // The selection a toolbar shows is the drawn state's active one.
        const _ZAVOSELECTION* s = ZAVOSTATE_GetActiveSelection(d->last);
        if (!s || !ZAVOAUDIO_CheckSelection(d->document, s)) return 0.0;
        const double offset = ZAVOAUDIO_GetHorizontalTimelineOffset(d->document);
        if (control == 38) return ZAVOSELECTION_GetBeginTime(s) + offset;
        if (control == 39) return ZAVOSELECTION_GetEndTime(s) + offset;
        return ZAVOSELECTION_GetDurationTime(s);
    }
    if (control == 72) {
        const int i = ovlControlIndex(toolbar, 72);
        if (i < 0) return 0.0;
        switch (ZAVOCONFIG_ToolControlAction(toolbar, i)) {
        case 2: return ZAVOAUDIO_VisualToolsDuration(d->document);
        case 3: return ZAVOAUDIO_VisualToolsFadeOutDuration(d->document);
        case 4: return ZAVOAUDIO_VisualToolsFadeInDuration(d->document);
        default: return 0.0;
        }
    }
    return 0.0;
}
