// Sizes and rectangles of the on-canvas toolbars and their controls, and the placement of the
// canvas-row and area toolbars.
#include <algorithm>
#include <cstdint>

#include "render/tb3_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_toolbar_layout.h"

using zavo::render::DrawObject;
using zavo::render::MakeRect;

namespace zavo::render::tb3 {
namespace {

// Not shown: zero size, right and bottom one before the origin.
_ZAVORECT NoRect() { return MakeRect(0, 0, 0, 0); }

// What one toolbar's layout reads from the configuration, fetched once.
struct Bar {
    int t = 0, n = 0, orient = 0, align = 0;
    int pL = 0, pT = 0, pR = 0, pB = 0, dist = 0, H = 0;
    _ZAVOSTATE* state = nullptr;

    int id(int i) const { return ZAVOCONFIG_ToolbarControl(t, i); }
    int type(int i) const { return ZAVOCONFIG_ToolControlType(t, i); }
    int w(int i) const { return ZAVOCONFIG_ToolControlWidth(t, i); }
    int mw(int i) const { return ZAVOCONFIG_ToolControlMinWidth(t, i); }
    uint32_t word(int i) const { return ZAVOSTATE_GetControlState(state, t, i); }
    bool laidOut(int i) const { return (word(i) & 0xFFu) != 0; }
    bool flexible(int i) const { return id(i) == 1; }
    bool space(int i) const { const int k = type(i); return k == 15 || k == 16; }
};

bool Load(DrawObject* d, int t, Bar* b) {
    if (!d || !GoodToolbar(t) || !ConfigPresent()) return false;
    b->t = t;
    b->n = ControlCount(t);
    b->orient = ZAVOCONFIG_ToolbarOrientation(t);
    b->align = ZAVOCONFIG_ToolbarAlignment(t);
    b->pL = ZAVOCONFIG_ToolbarPaddingLeft(t);
    b->pT = ZAVOCONFIG_ToolbarPaddingTop(t);
    b->pR = ZAVOCONFIG_ToolbarPaddingRight(t);
    b->pB = ZAVOCONFIG_ToolbarPaddingBottom(t);
    b->dist = ZAVOCONFIG_ToolbarControlsDistance(t);
    b->H = ZAVOCONFIG_ToolControlHeight(t);
    b->state = d->last;
    return true;
}

bool Valid(const _ZAVORECT& r) { return r.width > 0 && r.height > 0; }

void ClearControls(DrawObject* d, int t, int from) {
    for (int i = std::max(from, 0); i < kToolbarControls; ++i) d->controlRects[t][i] = NoRect();
}

// Shrinks a control of width w and min width mw by what is still to take (*s).
int Shrunk(int w, int mw, int* s) {
    if (*s <= 0 || w <= mw) return w;
    const int dd = w - mw;
    if (*s >= dd) {
        *s -= dd;
        return mw;
    }
    const int r = w - *s;
    *s = 0;
    return r;
}

// Width (horizontal axis) or height (vertical axis) along the toolbar's direction of flow.
int FlowSize(const Bar& b, bool horizontal, int wanted) {
    int sum = 0, gap = 0, last = -1, space = -1;
    for (int i = 0; i < b.n; ++i) {
        if (!b.laidOut(i)) continue;
        if (b.flexible(i)) {
            const int mw = b.mw(i);
            if (mw > 0) sum += mw;
            if (b.type(i) == 16 && mw > 0)
                gap = horizontal ? b.pL + b.pR : b.pT + b.pB;
            else
                gap = b.dist;
            space = last = i;
        } else {
            sum += gap + (horizontal ? b.w(i) : b.H);
            gap = b.dist;
            last = i;
        }
    }
    int r = (horizontal ? b.pL + b.pR : b.pT + b.pB) + sum;
    if (space >= 0 && space < last) r = std::max(r, wanted);
    return r;
}

void Move(DrawObject* d, int t, int dx) {
    _ZAVORECT& r = d->toolbarRects[t];
    r = MakeRect(r.x + dx, r.y, r.width, r.height);
    for (int i = 0; i < kToolbarControls; ++i) {
        _ZAVORECT& c = d->controlRects[t][i];
        if (Valid(c)) c = MakeRect(c.x + dx, c.y, c.width, c.height);
    }
}

uint32_t Word(const DrawObject* d, int t) { return d->last ? d->last->toolbars[static_cast<size_t>(t)][0] : 0; }

// The height a toolbar of the row takes: from the configuration when it is there.
int RowHeight(DrawObject* d, int t) {
    return ZAVOCONFIG_ToolbarHeightEx(t, nullptr);
    return ZAVODRAW_EvalToolbarHeight(d, t);
}

// Places the toolbars of one kind along a row from left and right, then slides the row when
// the two groups meet. Returns the shift applied to the row.
// In an area (row null) toolbars stack at the top or above the limit; in the canvas row each is
// centred in the row.
void PlaceRow(DrawObject* d, int kind, int top, int* left, int* right, int limit, const _ZAVORECT* row) {
    for (int t = 0; t <= kLastToolbar; ++t) {
        if (ZAVOCONFIG_ToolbarKind(t) != kind || !(Word(d, t) & 3u)) continue;
        if (ZAVODRAW_CountVisibleTools(d, t) == 0) {
            d->toolbarRects[t] = NoRect();
            ClearControls(d, t, 0);
            continue;
        }
        const int h = RowHeight(d, t);
        int y = 0;
        if (row) {
            y = row->y + (row->height - h) / 2 + 1;
        } else {
            y = limit > top + h + 8 ? limit - h - 8 : top;
            top = y;
        }
        int w = ZAVODRAW_EvalToolbarWidth(d, t), shrink = 0;
        if (*right - *left < w) {
            const int nw = std::max(*right - *left, ZAVODRAW_EvalToolbarMinWidth(d, t));
            shrink = w - nw;
            w = nw;
        }
        const int a = ZAVOCONFIG_ToolbarAlignment(t) & 3;
        if (a == 1) {
            d->toolbarRects[t] = MakeRect(*left, y, w, h);
            *left += w + 10;
        } else if (a == 2) {
            d->toolbarRects[t] = MakeRect(*right - w, y, w, h);
            *right -= w + 10;
        } else {
            d->toolbarRects[t] = NoRect();
            ClearControls(d, t, 0);
            continue;
        }
        ZAVODRAW_EvalHorizontalToolbarControlsRect(d, t, 1, shrink);
    }
    d->toolbarRowShift = 0;
    if (*left - 5 > *right + 5) {
        const int dd = (*left - 5) - (*right + 5);
        for (int t = 0; t <= kLastToolbar; ++t)
            if (ZAVOCONFIG_ToolbarKind(t) == kind && (Word(d, t) & 3u) && (ZAVOCONFIG_ToolbarAlignment(t) & 3) == 2 &&
                Valid(d->toolbarRects[t]))
                Move(d, t, dd);
        d->toolbarRowShift = -dd;
    }
}

// Shifts the placed toolbars of a kind by the row shift and draws them inside the clip.
void DrawRow(DrawObject* d, int kind, const _ZAVORECT& clip, uint32_t wordMask) {
    if (d->canvas) ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
    for (int t = 0; t <= kLastToolbar; ++t) {
        if (ZAVOCONFIG_ToolbarKind(t) != kind || !(Word(d, t) & wordMask)) continue;
        if (Valid(d->toolbarRects[t]) && d->toolbarRowShift) Move(d, t, d->toolbarRowShift);
        if (ZAVODRAW_DrawToolbar) ZAVODRAW_DrawToolbar(d, t);
    }
    if (d->canvas) ZAVOCANVAS_ClearDrawArea(d->canvas);
}

int DrawAreaToolbars(DrawObject* d, int areaKind, int toolbarKind) {
    if (!ConfigPresent() || !d->last) return 1;
    int found = -1;
    for (int i = 0; i < std::clamp(d->numDisplay, 0, kDisplayChannels); ++i) {
        const DrawChannel& c = d->channels[i];
        if (c.active && c.visible && c.kind == areaKind) {
            found = i;
            break;
        }
    }
    if (found < 0) return 1;
    const DrawChannel& c = d->channels[found];
    const _ZAVORECT& A = c.area.scale.area;
    int top = A.y + 8, left = A.x + 8, right = A.right - 8;
    const int limit = toolbarKind == 32 ? std::min(c.guides[0].y, c.guides[1].y) : 0;
    d->toolbarRowShift = 0;
    if (c.channel >= 0 && c.channel < kMaxAudioChannels) {
        const _ZAVORECT& label = d->channelLabels[c.channel];
        if (Valid(label) && label.y == top) left = label.right + 8;
    }
    const _ZAVORECT clip = MakeRect(left, top, right - left, RowHeight(d, 11));
    PlaceRow(d, toolbarKind, top, &left, &right, limit, nullptr);
    DrawRow(d, toolbarKind, clip, ~0u);
    return 1;
}

} // namespace
} // namespace zavo::render::tb3

using namespace zavo::render::tb3;


extern "C" {

ZAVO_API int ZAVODRAW_CountVisibleTools(void* draw, int toolbar) {
    Bar b;
    if (!Load(zavo::render::Draw(draw), toolbar, &b)) return 0;
    int n = 0;
    for (int i = 0; i < b.n; ++i)
        if (b.id(i) >= 2 && b.word(i) != 0) ++n;
    return n;
}

ZAVO_API int ZAVODRAW_EvalToolbarWidthEx(void* draw, int toolbar, int wanted) {
    Bar b;
    if (!Load(zavo::render::Draw(draw), toolbar, &b) || b.n == 0) return 0;
    if (b.orient != 0) {
        int widest = 0;
        for (int i = 0; i < b.n; ++i)
            if (b.laidOut(i) && !b.space(i)) widest = std::max(widest, b.w(i));
        return b.pL + b.pR + widest;
    }
    return FlowSize(b, true, wanted);
}
ZAVO_API int ZAVODRAW_EvalToolbarWidth(void* draw, int toolbar) { return ZAVODRAW_EvalToolbarWidthEx(draw, toolbar, 0); }

ZAVO_API int ZAVODRAW_EvalToolbarHeightEx(void* draw, int toolbar, int wanted) {
    Bar b;
    if (!Load(zavo::render::Draw(draw), toolbar, &b) || b.n == 0) return 0;
    if (b.orient != 1) {
        for (int i = 0; i < b.n; ++i)
            if (b.laidOut(i) && !b.space(i)) return b.pT + b.pB + b.H;
        return b.pT + b.pB;
    }
    return FlowSize(b, false, wanted);
}
ZAVO_API int ZAVODRAW_EvalToolbarHeight(void* draw, int toolbar) { return ZAVODRAW_EvalToolbarHeightEx(draw, toolbar, 0); }

ZAVO_API int ZAVODRAW_EvalToolbarMinWidth(void* draw, int toolbar) {
    Bar b;
    if (!Load(zavo::render::Draw(draw), toolbar, &b) || b.n == 0) return 0;
    int sum = 0, gap = 0;
    for (int i = 0; i < b.n; ++i) {
        if (!b.laidOut(i)) continue;
        if (b.flexible(i)) {
            const int mw = b.mw(i);
            if (mw > 0) sum += mw;
            if (b.type(i) == 16) sum += b.pR + b.pL;
            gap = 0;
        } else {
            sum += gap + b.mw(i);
            gap = b.dist;
        }
    }
    return b.pL + b.pR + sum;
}

ZAVO_API _ZAVORECT* ZAVODRAW_MakeToolbarRect(_ZAVORECT* out, void* draw, int toolbar, const _ZAVORECT* area) {
    if (!out) return out;
    *out = NoRect();
    Bar b;
    if (!area || !Load(zavo::render::Draw(draw), toolbar, &b)) return out;
    int width = 0, height = 0;
    if (b.orient == 1) {
        width = ZAVOCONFIG_ToolbarWidthEx(toolbar, nullptr);
        height = ZAVODRAW_EvalToolbarHeight(draw, toolbar);
    } else if (b.orient == 0) {
        width = ZAVODRAW_EvalToolbarWidth(draw, toolbar);
        height = ZAVOCONFIG_ToolbarHeightEx(toolbar, nullptr);
    } else {
        width = ZAVODRAW_EvalToolbarWidth(draw, toolbar);
        height = ZAVODRAW_EvalToolbarHeight(draw, toolbar);
    }
    int x = area->x + 8, y = area->y + 8;
    switch (b.align & 12) {
    case 8: y = area->bottom - height - 8; break;
    case 12: y = area->y + (area->height - height) / 2; break;
    default: break;
    }
    switch (b.align & 3) {
    case 2: x = area->right - width - 8; break;
    case 3: x = area->x + (area->width - width) / 2; break;
    default: break;
    }
    *out = MakeRect(x, y, width, height);
    return out;
}

ZAVO_API int ZAVODRAW_EvalHorizontalToolbarControlsRect(void* draw, int toolbar, int mode, int shrink) {
    DrawObject* d = zavo::render::Draw(draw);
    Bar b;
    if (!Load(d, toolbar, &b)) return 0;
    const _ZAVORECT R = d->toolbarRects[toolbar];
    if (b.n == 0 || !Valid(R)) return 1;
    _ZAVORECT* rc = d->controlRects[toolbar];
    ClearControls(d, toolbar, 0);
    const int top = R.y + b.pT;
    int extra = R.width - ZAVODRAW_EvalToolbarWidth(draw, toolbar);
    int S = shrink;
    if (mode == 1 || mode == 3) {
        int x = b.pL, gap = 0;
        for (int i = 0; i < b.n; ++i) {
            if (!b.laidOut(i)) continue;
            if (b.flexible(i)) {
                const int mw = b.mw(i);
                if (mw > 0) {
                    gap = b.dist;
                    if (b.type(i) == 16) {
                        x += b.pR;
                        gap = b.pL;
                    }
                    rc[i] = MakeRect(R.x + x, R.y, mw + extra, R.height);
                    x += mw + extra;
                } else if (b.type(i) == 16 && extra > b.pL + b.pR) {
                    rc[i] = MakeRect(R.x + x + b.pR, R.y, extra - b.pR, R.height);
                    x += extra;
                    gap = b.pL;
                    extra -= b.pR;
                } else {
                    rc[i] = MakeRect(R.x + x + extra, R.y, 0, R.height);
                    x += extra;
                    extra = 0;
                    gap = b.dist;
                }
                continue;
            }
            const int left = x + gap, w = b.w(i);
            if (left + w > R.right) continue; // does not fit: stays empty
            const int width = Shrunk(w, b.mw(i), &S);
            rc[i] = MakeRect(R.x + left, top, width, b.H);
            x = left + width;
            gap = b.dist;
        }
    } else if (mode == 2) {
        int x = R.right - b.pR;
        for (int i = 0; i < b.n; ++i) {
            if (!b.laidOut(i)) continue;
            const int w = b.w(i);
            if (b.flexible(i)) {
                x -= extra + w;
                rc[i] = MakeRect(x, top, extra + w, b.H);
                continue;
            }
            if (x - w + b.dist <= R.x) continue;
            const int width = Shrunk(w, b.mw(i), &S);
            const int left = x - width;
            rc[i] = MakeRect(left, top, width, b.H);
            x = left - b.dist;
        }
    }
    return 1;
}

ZAVO_API int ZAVODRAW_EvalVerticalToolbarControlsRect(void* draw, int toolbar, int mode, int /*shrink*/) {
    DrawObject* d = zavo::render::Draw(draw);
    Bar b;
    if (!Load(d, toolbar, &b)) return 0;
    _ZAVORECT& R = d->toolbarRects[toolbar];
    if (b.n == 0 || !Valid(R)) return 1;
    _ZAVORECT* rc = d->controlRects[toolbar];
    ClearControls(d, toolbar, 0);
    if (mode == 4) {
        int y = R.y + b.pT, gap = 0;
        for (int i = 0; i < b.n; ++i) {
            if (!b.laidOut(i)) continue;
            if (b.flexible(i)) {
                const int mw = b.mw(i);
                if (mw > 0) {
                    gap = b.dist;
                    if (b.type(i) == 16) {
                        y += b.pB;
                        gap = b.pT;
                    }
                    rc[i] = MakeRect(R.x, y, R.width, mw);
                    y += mw;
                } else {
                    rc[i] = MakeRect(R.x, y, R.width, 0);
                    gap = b.dist;
                }
                continue;
            }
            const int t0 = y + gap;
            if (t0 + b.H > R.bottom) continue;
            rc[i] = MakeRect(R.x + b.pL, t0, b.w(i), b.H);
            y = t0 + b.H;
            gap = b.dist;
        }
        const int bottom = std::max(y + b.pB, R.y);
        R = MakeRect(R.x, R.y, R.width, bottom - R.y + 1);
    } else if (mode == 8) {
        int y = R.bottom - b.pB;
        for (int i = 0; i < b.n; ++i) {
            if (!b.laidOut(i)) continue;
            const int t0 = y - b.H;
            if (t0 + b.dist <= R.y) continue;
            rc[i] = MakeRect(R.x + b.pL, t0, b.w(i), b.H);
            y = t0 - b.dist;
        }
    }
    return 1;
}

ZAVO_API int ZAVODRAW_EvalToolbarControlsRect(void* draw, int toolbar, int shrink) {
    DrawObject* d = zavo::render::Draw(draw);
    if (!d || !GoodToolbar(toolbar) || !ConfigPresent()) return 0;
    const int a = ZAVOCONFIG_ToolbarAlignment(toolbar);
    if (ZAVOCONFIG_ToolbarOrientation(toolbar) == 1)
        return ZAVODRAW_EvalVerticalToolbarControlsRect(draw, toolbar, a & 12, shrink);
    return ZAVODRAW_EvalHorizontalToolbarControlsRect(draw, toolbar, a & 3, shrink);
}

ZAVO_API int ZAVODRAW_DrawCanvasToolbars(void* draw) {
    DrawObject* d = zavo::render::Draw(draw);
    if (!d) return 0;
    if (!d->last || !(d->last->drawOptions & 0x10000000ull) || !ConfigPresent()) return 1;
    const _ZAVORECT row = d->toolbarRow;
    int left = row.x, right = row.right;
    PlaceRow(d, 1, 0, &left, &right, 0, &row);
    if (d->canvas) ZAVOCANVAS_SaveOverlay(d->canvas, row.x - 5, row.y, row.width + 10, row.height);
    DrawRow(d, 1, row, 3u);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawSpectrogramToolbars(void* draw) {
    DrawObject* d = zavo::render::Draw(draw);
    if (!d) return 0;
    return DrawAreaToolbars(d, 2, 8);
}

ZAVO_API int ZAVODRAW_DrawWaveformToolbars(void* draw) {
    DrawObject* d = zavo::render::Draw(draw);
    if (!d) return 0;
    if (DrawAreaToolbars(d, 1, 16) != 1) return 0;
    return DrawAreaToolbars(d, 1, 32);
}

} // extern "C"
