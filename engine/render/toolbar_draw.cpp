// Drawing of one on-canvas toolbar: its saved overlay, rounded background pieces and each control
// in the look of its type and state word.
#include <algorithm>
#include <cmath>

#include "render/tb2_internal.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_defines.h"
#include "zavo/zavo_overlays.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_scales.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_view.h"
#include "zavokit/zk_debug.h"

namespace tb2draw {
using namespace zavo::render;

constexpr int kAlignCentre = 0x84, kAlignLeft = 0x81, kAlignRight = 0x82;

bool Fill(_ZAVOCANVAS* cv, uint32_t colour, int radius, const _ZAVORECT& r) {
    if (r.width <= 0 || r.height <= 0) return true;
    ZAVOCANVAS_SelectColor(cv, colour);
    const uint32_t corner = static_cast<uint32_t>(std::clamp(radius, 0, 1023));
    return ZAVOCANVAS_FillRect(cv, corner, static_cast<float>(r.x), static_cast<float>(r.y),
                               static_cast<float>(r.width), static_cast<float>(r.height)) != 0;
}

_ZAVORECT Grown(const _ZAVORECT& r, int l, int t, int rt, int b) { return MakeRect(r.x - l, r.y - t, r.width + l + rt, r.height + t + b); }

bool Disabled(uint32_t s) { return (s & 0x22) != 0; }

struct Ctx {
    DrawObject* d;
    _ZAVOCANVAS* cv;
    const _ZAVODRAWCONFIG* c;
    int t, kind;
    float opacity; // the toolbar's opacity
};

void DrawIcon(Ctx& x, ZAVOCANVAS_ICON icon, const _ZAVORECT& r, int mode, int state, float factor) {
    if (!icon) return; // a missing icon draws nothing; the control keeps its rectangle
    ZAVOCANVAS_SetOpacity(x.cv, x.opacity * factor);
    ZAVOCANVAS_DrawIconEx(x.cv, icon, r.x, r.y, r.width, r.height, mode, state);
    ZAVOCANVAS_SetOpacity(x.cv, x.opacity);
}

// Icon controls: locker, button, toggle, drag source, timed button.
void IconControl(Ctx& x, int id, uint32_t s, _ZAVORECT& r) {
    if (id <= 0 || id >= ZAVOCONFIG_OVERLAY_ICONS) return;
    const ZAVOCANVAS_ICON icon = x.c->overlayIcons[id];
    const bool enabled = s & 0x1, on = s & 0x10, selected = s & 0x8;
    const bool active = s & 0x100, pressed = s & 0x200, focused = s & 0x400;
    const _ZAVORECT pill = Grown(r, 3, 3, 3, 3);
    if (enabled || on) {
        const int state = enabled ? 1 : 0;
        if (pressed) {
            Fill(x.cv, 0x7f7f7f7f, 12, pill);
            DrawIcon(x, icon, r, 2, state, 1.0f);
        } else if (active) {
            DrawIcon(x, icon, r, 2, state, 1.0f);
        } else {
            DrawIcon(x, icon, r, 0, state, focused ? 1.0f : 0.7f);
        }
    } else if (selected) {
        if (pressed) Fill(x.cv, 0x7f7f7f7f, 12, pill);
        DrawIcon(x, icon, r, 3, active ? 0 : 1, 1.0f);
    } else {
        DrawIcon(x, icon, r, 0, (s & 0x20) ? 0 : 1, 0.2f);
    }
    if (Disabled(s)) r = EmptyRect();
}

void Paste(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE img, int32_t x, int32_t y) {
    if (img) ZAVOCANVAS_PasteImage(cv, img, x, y);
}
void PasteScaled(_ZAVOCANVAS* cv, ZAVOCANVAS_IMAGE img, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (img && w > 0 && h > 0) ZAVOCANVAS_PasteImageScaled(cv, img, x, y, w, h);
}

void Slider(Ctx& x, int id, uint32_t s, _ZAVORECT& r) {
    double p = ZAVODRAW_GetToolControlSliderPosition(x.d, x.t, id);
    if (!(p >= 0)) p = 0;
    if (p > 1) p = 1;
    const bool dis = Disabled(s) || !(s & 0x19);
    auto* pc = x.c->sliderPieces;
    const int base = dis ? ZAVOCONFIG_SLIDER_BACKGROUND_LEFT_DISABLED : ZAVOCONFIG_SLIDER_BACKGROUND_LEFT;
    ZAVOCANVAS_IMAGE left = pc[base], onP = pc[base + 1], offP = pc[base + 2], right = pc[base + 3];
    ZAVOCANVAS_IMAGE thumb = dis ? pc[ZAVOCONFIG_SLIDER_THUMB_DISABLED]
                                 : pc[(s & 0x200) ? ZAVOCONFIG_SLIDER_THUMB_PRESSED : ZAVOCONFIG_SLIDER_THUMB];
    const int tw = thumb ? ZAVOCANVAS_ImageWidth(thumb) : 0, th = thumb ? ZAVOCANVAS_ImageHeight(thumb) : 0;
    const int bh = onP ? ZAVOCANVAS_ImageHeight(onP) : 0, lw = left ? ZAVOCANVAS_ImageWidth(left) : 0;
    const int x0 = r.x + tw / 2, x1 = r.x + r.width - tw + tw / 2;
    const int py = r.y + (r.height - bh) / 2, ty = r.y + (r.height - th) / 2;
    const int tx = r.x + lw + static_cast<int>((r.width - tw) * p);
    const int k = dis ? 1 : 2;
    Paste(x.cv, left, x0 - lw, py);
    PasteScaled(x.cv, onP, x0, py, tx + k - x0, bh);
    PasteScaled(x.cv, offP, tx + tw - k, py, x1 - tx - tw + k, bh);
    Paste(x.cv, right, x1, py);
    Paste(x.cv, thumb, tx, ty);
    if (dis) r = EmptyRect();
}

void Label(_ZAVOCANVAS* cv, const _ZAVORECT& r, const char* text, bool translate) {
    char buf[128];
    const char* s = translate ? ZAVOtranslate(text, buf, sizeof buf) : text;
    if (s) ZAVOCANVAS_DrawText(cv, &r, s, kAlignCentre);
}

void TextButton(Ctx& x, int index, uint32_t s, _ZAVORECT& r) {
    const char* label = ZAVOCONFIG_ToolControlLabel(x.t, index);
    if (!label) return;
    const bool dis = Disabled(s), active = s & 0x100, pressed = s & 0x200;
    if (x.kind & 0x200) {
        ZAVOCANVAS_SelectFont(x.cv, &x.c->channelIdFont);
        uint32_t colour, backing = 0;
        if (dis) {
            colour = x.c->scaleFont.inactiveColor;
        } else {
            colour = x.c->scaleFont.color;
            if (active) colour = ZAVOCOLOR_Lighter(colour, 1.2);
            colour = ZAVOCOLOR_SetAlpha(colour, (s & 0x400) ? 1.0 : 0.75);
            backing = pressed ? 0x28808080u : 0u;
            Fill(x.cv, backing, 6, r);
        }
        ZAVOCANVAS_SelectFontColor(x.cv, colour);
        Label(x.cv, Grown(r, 8, 8, 8, 6), label, true);
        ZAVOCANVAS_SelectFont(x.cv, &x.c->toolControlFont);
    } else {
        uint32_t text, fill;
        if (dis) {
            text = x.c->toolButtonText[ZAVOCONFIG_TB_TEXT_DISABLED];
            fill = x.c->toolButtonBackground[ZAVOCONFIG_TB_BG_DISABLED];
        } else if (active) {
            text = x.c->toolButtonText[ZAVOCONFIG_TB_TEXT_ACTIVE];
            fill = x.c->toolButtonBackground[ZAVOCONFIG_TB_BG_ACTIVE];
        } else {
            text = x.c->toolButtonText[ZAVOCONFIG_TB_TEXT_NORMAL];
            fill = x.c->toolButtonBackground[ZAVOCONFIG_TB_BG_NORMAL];
        }
        if (pressed && !dis) {
            text = ZAVOCOLOR_Lighter(text, 1.2);
            fill = ZAVOCOLOR_Lighter(fill, 1.2);
        }
        const int inset = (r.height - 16) / 2;
        const _ZAVORECT pill = MakeRect(r.x, r.y + inset, r.width, r.height - 2 * inset);
        if (Fill(x.cv, fill, 6, pill)) {
            ZAVOCANVAS_SelectFontColor(x.cv, text);
            Label(x.cv, pill, label, true);
        }
    }
    if (dis) r = EmptyRect();
}

void ScalePalette(const _ZAVODRAWCONFIG* c, uint32_t s, uint32_t& text, uint32_t& fill, uint32_t& ring) {
    const uint32_t* T = c->scaleToolButtonText;
    const uint32_t* B = c->scaleToolButtonBackground;
    const bool selected = s & 0x8, focused = s & 0x400, active = s & 0x100;
    const uint32_t border = c->scaleToolButtonBorder;
    if (Disabled(s)) {
        text = T[ZAVOCONFIG_TB_TEXT_DISABLED];
        fill = B[ZAVOCONFIG_STB_BG_DISABLED];
        ring = text;
        return;
    }
    if (selected) {
        text = focused ? T[ZAVOCONFIG_TB_TEXT_FOCUSED] : T[ZAVOCONFIG_TB_TEXT_SELECTED];
        fill = focused ? B[ZAVOCONFIG_STB_BG_FOCUSED] : B[ZAVOCONFIG_STB_BG_SELECTED];
        ring = fill;
    } else if (focused) {
        text = T[ZAVOCONFIG_TB_TEXT_FOCUSED];
        fill = B[ZAVOCONFIG_STB_BG_FOCUSED];
        ring = 0;
    } else {
        text = active ? T[ZAVOCONFIG_TB_TEXT_ACTIVE] : T[ZAVOCONFIG_TB_TEXT_NORMAL];
        fill = active ? B[ZAVOCONFIG_STB_BG_ACTIVE] : B[ZAVOCONFIG_STB_BG_NORMAL];
        ring = border ? border : fill;
    }
    if (s & 0x200) {
        text = ZAVOCOLOR_Lighter(text, 1.2);
        fill = ZAVOCOLOR_Lighter(fill, 1.2);
        ring = ZAVOCOLOR_Lighter(fill, 1.2);
    }
}

void TextToggle(Ctx& x, int index, uint32_t s, _ZAVORECT& r) {
    const char* label = ZAVOCONFIG_ToolControlLabel(x.t, index);
    if (!label) return;
    uint32_t text, fill, ring;
    ScalePalette(x.c, s, text, fill, ring);
    const bool selected = s & 0x8;
    bool ok = true;
    if (x.kind & 0x4) {
        if (selected) {
            ok = Fill(x.cv, fill, r.height, r);
        } else {
            ok = Fill(x.cv, ring, r.height, r) && Fill(x.cv, fill, r.height - 2, Grown(r, -1, -1, -1, -1));
        }
    } else if (x.kind & 0x200) {
        if (selected)
            ok = Fill(x.cv, fill, r.height, r);
        else if (s & 0x100)
            ok = Fill(x.cv, ring, r.height, r);
    } else {
        return;
    }
    if (ok) {
        ZAVOCANVAS_SelectFontColor(x.cv, text);
        Label(x.cv, Grown(r, 4, 4, 4, 4), label, true);
    }
    if (Disabled(s)) r = EmptyRect();
}

void TextEdit(Ctx& x, int id, uint32_t s, _ZAVORECT& r, uint32_t background) {
    if (s & 0x800) {
        Fill(x.cv, background, 10, MakeRect(r.x, r.y - 2, r.width, r.height + 4));
        return;
    }
    char buf[128];
    const char* text = ZAVODRAW_GetToolControlText(x.d, x.t, id, buf, sizeof buf);
    if (!text) return;
    const _ZAVOCANVASFONT* font = ZAVOAUDIO_GetToolControlFont(x.d->document, x.t, id);
    const _ZAVOCANVASFONT& tcf = x.c->toolControlFont;
    if (font) ZAVOCANVAS_SelectFont(x.cv, font);
    ZAVOCANVAS_SelectFontColor(x.cv, Disabled(s) ? tcf.inactiveColor : tcf.color);
    const _ZAVORECT box = MakeRect(r.x, r.y - 4, r.width - 4, r.height + 10);
    const int flags = ZAVODEFINES_FillTextOptionsfromTextAlignment(
        ZAVOAUDIO_GetToolControlTextAlignment(x.d->document, x.t, id));
    ZAVOCANVAS_DrawText(x.cv, &box, text, flags);
    ZAVOCANVAS_SelectFont(x.cv, &tcf);
    if (Disabled(s)) r = EmptyRect();
}

void TimeEdit(Ctx& x, int id, int type, uint32_t s, const _ZAVORECT& r, int pL, int pR) {
    if (s & 0x800) return;
    const double v = ZAVODRAW_GetToolControlFloatValue(x.d, x.t, id);
    const _ZAVORECT box = Grown(r, pL / 2, 2, pR / 2, 2);
    const int kind = ZAVOAUDIO_GetDrawProperty(x.d->document, 4);
    if (type == 9)
        ZAVODRAWCOMMON_DrawDisplayValue(x.cv, &box, &x.c->overlayLabelFont, 4, kind, x.d->document, v);
    else
        ZAVODRAWCOMMON_DrawDurationValue(x.cv, &box, &x.c->overlayLabelFont, 4, kind, x.d->document, v);
    ZAVOCANVAS_SelectFont(x.cv, &x.c->toolControlFont);
}

void TextLabel(Ctx& x, int index, uint32_t s, const _ZAVORECT& r) {
    const char* label = ZAVOCONFIG_ToolControlLabel(x.t, index);
    if (!label) return;
    const _ZAVOCANVASFONT& f = x.c->toolControlFont;
    ZAVOCANVAS_SelectFontColor(x.cv, Disabled(s) ? f.inactiveColor : f.color);
    const int a = (ZAVOCONFIG_ToolControlAlignment(x.t, index)) & 3;
    ZAVOCANVAS_DrawText(x.cv, &r, label, a == 2 ? kAlignRight : a == 3 ? kAlignCentre : kAlignLeft);
}

float ControlOpacity(int t, int index) {

    const float o = ZAVOCONFIG_ToolControlOpacity(t, index);
    return std::isfinite(o) ? std::clamp(o, 0.0f, 1.0f) : 1.0f;
}

// Rounded background pieces; a splitting space ends one piece and starts the next.
bool Background(Ctx& x, const _ZAVORECT& R, uint32_t colour, int n, bool vertical, int pStart, int pEnd, int dist) {
    bool ok = true;
    const auto& rects = x.d->controlRects[x.t];
    int start = vertical ? R.y : R.x, len = 0;
    auto flush = [&](int radius) {
        const _ZAVORECT piece = vertical ? MakeRect(R.x, start, R.width, len) : MakeRect(start, R.y, len, R.height);
        if (!Fill(x.cv, colour, radius, piece)) ok = false;
    };
    for (int i = 0; i < n; ++i) {
        const _ZAVORECT& c = rects[i];
        const int size = vertical ? c.height : c.width;
        if (size <= 0) continue;
        len += i == 0 ? pStart : dist;
        const int type = ZAVOCONFIG_ToolControlType(x.t, i);
        if (type == 16) {
            if (len > dist) flush(vertical ? 20 : R.height / 2);
            start = start + len + size + 1;
            len = 0;
        } else {
            const int edge = vertical ? c.y : c.x;
            if (start + len < edge) len = edge - start;
            len += size;
        }
    }
    if (len >= 1) {
        len += pEnd;
        flush(vertical ? 20 : R.height / 2);
    }
    return ok;
}
} // namespace tb2draw

// File-local helpers live in a named namespace: in a unity batch they meet other files' names.
extern "C" ZAVO_API int ZAVODRAW_DrawToolbar(void* draw, int t) {
    using namespace tb2draw;
    DrawObject* d = Draw(draw);
    if (!d) {
        ZKDEBUG_Log(1, "ZAVODRAW_DrawToolbar: no draw object");
        return 0;
    }
    if (!ValidToolbar(t) || !d->canvas || !d->last) return 1;
    const int n = ControlCount(t);
    const _ZAVORECT R = d->toolbarRects[t];
    if (n <= 0 || R.width <= 0 || R.height <= 0) return 1;
    const _ZAVODRAWCONFIG* c = d->config ? d->config : ZAVOCONFIG_GetCurrentDrawConfig();
    if (!c) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    Ctx x{d, cv, c, t, ToolbarKindOf(t), 1.0f};
    ZAVOCANVAS_SelectTarget(cv, 1);
    ZAVOCANVAS_SelectFont(cv, &c->toolControlFont);
    const uint32_t word = d->last->toolbars[static_cast<size_t>(t)][0];
    const bool animating = (word & 4) != 0;
    float kept = 1.0f;
    if (animating) {
        kept = ZAVOCANVAS_Opacity(cv);
        x.opacity = static_cast<float>(ZAVODRAWANIMATION_Progress(&d->last->toolbarAnims[static_cast<size_t>(t)]));
        ZAVOCANVAS_SetOpacity(cv, x.opacity);
    } else {
        x.opacity = ZAVOCANVAS_Opacity(cv);
    }
    int result = 1;
    if (ZAVOCONFIG_ToolbarSaveOverlay(t))
        if (!ZAVOCANVAS_SaveOverlay(cv, R.x - 3, R.y - 3, R.width + 7, R.height + 7)) result = 0;
    const int pL = ZAVOCONFIG_ToolbarPaddingLeft(t);
    const int pR = ZAVOCONFIG_ToolbarPaddingRight(t);
    const int pT = ZAVOCONFIG_ToolbarPaddingTop(t);
    const int pB = ZAVOCONFIG_ToolbarPaddingBottom(t);
    const int dist = ZAVOCONFIG_ToolbarControlsDistance(t);
    const bool vertical = ZAVOCONFIG_ToolbarOrientation(t) != 0;
    const uint32_t background =
        x.kind == 1 ? ((word & 2) ? c->toolbarDisabledBackground : c->toolbarBackground) : c->overlayBackground;
    if (ZAVOCONFIG_ToolbarFillBackground(t))
        if (!Background(x, R, background, n, vertical, vertical ? pT : pL, vertical ? pB : pR, dist)) result = 0;

    for (int i = 0; i < n; ++i) {
        _ZAVORECT& r = d->controlRects[t][i];
        const uint32_t s = ZAVOSTATE_GetControlState(d->last, t, i);
        if (s == 0 || r.width <= 0 || r.height <= 0) {
            r = EmptyRect();
            continue;
        }
        if (r.x + r.width - 1 < 0) continue;
        const int id = ZAVOCONFIG_ToolbarControl(t, i);
        const int type = ZAVOCONFIG_ToolControlType(t, i);
        const float toolbarOpacity = x.opacity;
        if (x.kind == 1 && r.x < d->toolbarRow.x) {
            const double f = std::max(0.0, 0.8 - static_cast<double>(d->toolbarRow.x - r.x) / r.width);
            x.opacity = static_cast<float>(toolbarOpacity * f);
            ZAVOCANVAS_SetOpacity(cv, x.opacity);
        }
        switch (type) {
        case 1: case 2: case 3: case 4: case 6: IconControl(x, id, s, r); break;
        case 5: Slider(x, id, s, r); break;
        case 7: TextButton(x, i, s, r); break;
        case 8: TextEdit(x, id, s, r, background); break;
        case 9: case 10: TimeEdit(x, id, type, s, r, pL, pR); break;
        case 11: TextLabel(x, i, s, r); break;
        case 12: TextToggle(x, i, s, r); break;
        case 13:
            if (id != 0)
                DrawIcon(x, c->toolbarGrip, r, 0, 1, ControlOpacity(t, i) * ((s & 0x100) ? 1.0f : 0.7f));
            break;
        case 14:
            if (id > 0 && id < ZAVOCONFIG_OVERLAY_ICONS) DrawIcon(x, c->overlayIcons[id], r, 0, 1, ControlOpacity(t, i));
            break;
        default: break;
        }
        x.opacity = toolbarOpacity;
        ZAVOCANVAS_SetOpacity(cv, x.opacity);
    }
    if (animating) {
        ZAVOCANVAS_SetOpacity(cv, kept);
        ZAVOAUDIO_UpdateAnimationRect(d->document, &R);
    }
    return result;
}
