// What lies under a canvas point: a fixed order of tests over the layout of the last draw. Many
// visible regions are found through a column index of their table, so a point looks only at the
// records that reach its column, in list order, and answers what a scan of the whole list answers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/control_internal.h"
#include "control/edit_controls.h"
#include "document/visual_tools_internal.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_view.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_settings.h"

using namespace zavo::render;

namespace zavo::control {

namespace {

// Rectangle tests in 64 bits: coordinates anywhere in the 32-bit range never overflow.
inline bool hitIn(const _ZAVORECT& r, int64_t px, int64_t py) {
    return r.x <= px && px < int64_t{r.x} + r.width && r.y <= py && py < int64_t{r.y} + r.height;
}
inline bool hitInEx(const _ZAVORECT& r, int64_t px, int64_t py, int64_t mx, int64_t my) {
    return int64_t{r.x} - mx <= px && px < int64_t{r.x} + r.width + 2 * mx && int64_t{r.y} - my <= py &&
           py < int64_t{r.y} + r.height + 2 * my;
}
inline bool hitBox(int64_t x, int64_t y, int64_t w, int64_t h, int64_t px, int64_t py) {
    return x <= px && px < x + w && y <= py && py < y + h;
}
// Over the left (mode 1) or right (mode 2) edge with a tolerance; 0x40 drops y <= py, 0x80 py <= bottom.
inline bool hitEdge(const _ZAVORECT& r, uint32_t mode, int64_t px, int64_t py, int64_t t) {
    const int64_t h = t / 2, k = t - h;
    if (!(mode & 0x40) && py < r.y) return false;
    if (!(mode & 0x80) && py > int64_t{r.y} + r.height - 1) return false;
    if (mode & 1) return int64_t{r.x} - h <= px && px <= int64_t{r.x} + k;
    const int64_t right = int64_t{r.x} + r.width;
    return right - k <= px && px <= right + h;
}
inline bool hitTopLeft(const _ZAVORECT& r, int64_t a, int64_t b, int64_t px, int64_t py) {
    return r.x <= px && px < r.x + b && r.y <= py && py < r.y + a;
}
inline bool hitTopRight(const _ZAVORECT& r, int64_t a, int64_t b, int64_t px, int64_t py) {
    const int64_t right = int64_t{r.x} + r.width - 1;
    return right - b <= px && px < right && r.y <= py && py < r.y + a;
}
inline uint64_t withIndex(uint64_t c, int64_t index) {
    return (c & ~oobjINDEX_MASK) | (static_cast<uint64_t>(index) & oobjINDEX_MASK);
}

bool toolbarShown(_ZAVOAUDIO* doc, int slot) {
    if (ZAVOAUDIO_IsToolbarVisible) return ZAVOAUDIO_IsToolbarVisible(doc, slot);
    return doc && ZAVOSTATE_IsToolbarVisible(doc->state, slot);
}

// T1: whether toolbar slot t takes the point; *control receives the control under it or -1.
bool toolbarHit(const DrawObject* d, int t, int64_t px, int64_t py, int* control) {
    *control = -1;
    if (!d->document || !ZAVOSTATE_IsToolbarVisible(d->document->state, t)) return false;
    if (!hitIn(d->toolbarRects[t], px, py)) return false;
    const int n = ZAVOCONFIG_NumToolbarControls ? std::clamp(ZAVOCONFIG_NumToolbarControls(t), 0, kToolbarControls) : 0;
    for (int i = 0; i < n; ++i) {
        const _ZAVORECT& cr = d->controlRects[t][i];
        if (!hitIn(cr, px, py)) continue;
        *control = i;
        if (ZAVOCONFIG_ToolControlIsSpacer && ZAVOCONFIG_ToolControlIsSpacer(t, i))
            return ZAVOCONFIG_ToolControlMinWidth && cr.width == ZAVOCONFIG_ToolControlMinWidth(t, i);
        return true;
    }
    return true;
}

// T2: the code of toolbar slot t with the control found by T1.
uint64_t toolbarCode(int t, int control) {
    if (t == 0) return oobjEDITCONTROLS;
    uint64_t code = oobjEDITCONTROLS | zavo::EditToolbarCode(static_cast<uint32_t>(t));
    if (control >= 0) {
        const int type = ZAVOCONFIG_ToolControlType ? ZAVOCONFIG_ToolControlType(t, control) : 0;
        const int number = ZAVOCONFIG_ToolbarControl ? ZAVOCONFIG_ToolbarControl(t, control) : 0;
        if (type != 11 && type != 14 && number > 0) code |= zavo::EditControlCode(static_cast<uint32_t>(number));
    }
    return code;
}

// ---- Column index of the visible-region table ---------------------------------------------------

constexpr int kMaxBuckets = 4096;
constexpr int kWideBuckets = 256; // a record over more buckets goes to the list every column sees
constexpr int64_t kMargin = 3;   // the widest edge tolerance reaches 2 pixels out, 3 in

void extentOf(const VisibleRegion& v, int64_t& lo, int64_t& hi) {
    lo = int64_t{v.rect.x} - kMargin;
    hi = int64_t{v.rect.x} + std::max<int32_t>(v.rect.width, 0) + kMargin;
    for (const _ZAVORECT* r : {&v.labelBox, &v.body, &v.beginHandle, &v.endHandle, &v.removeButton, &v.text}) {
        if (r->width <= 0 || r->height <= 0) continue;
        lo = std::min(lo, int64_t{r->x} - kMargin);
        hi = std::max(hi, int64_t{r->x} + r->width + kMargin);
    }
}

void freeIndex(DrawObject* d, RegionIndex& ix) {
    if (ix.starts) ZKMEM_Delete(d->memory, ix.starts);
    ix.starts = nullptr;
    ix.ids = nullptr;
    ix.capacity = 0;
}

// Rebuilds the index when the table changed; false when it cannot be used (plain scans then).
bool ensureIndex(DrawObject* d) {
    RegionIndex& ix = d->controller.regionIndex;
    const int32_t n = d->visibleRegions ? std::max(d->numVisibleRegions, 0) : 0;
    if (ix.version == d->visibleRegionsVersion && ix.table == d->visibleRegions && ix.count == n) return ix.usable;
    ix.version = d->visibleRegionsVersion;
    ix.table = d->visibleRegions;
    ix.count = n;
    ix.usable = 0;
    ix.buckets = 0;
    ix.wide = 0;
    if (n == 0) {
        ix.usable = 1;
        return true;
    }
    std::vector<std::pair<int64_t, int64_t>> extents(static_cast<size_t>(n));
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int32_t i = 0; i < n; ++i) {
        auto& [a, b] = extents[static_cast<size_t>(i)];
        extentOf(d->visibleRegions[i], a, b);
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    // The column width that makes a point see the fewest records: a bucket's share of the entries
    // plus the wide list, with at most 64 entries per record (wider columns always get there).
    int32_t first = 0;
    while (((hi - lo) >> first) >= kMaxBuckets) ++first;
    int32_t shift = -1, last = first;
    double bestCost = 0;
    for (int32_t sh = first; sh < first + 16 && sh < 40; ++sh) {
        int64_t e = 0, w = 0;
        for (const auto& [a, b] : extents) {
            const int64_t span = ((b - lo) >> sh) - ((a - lo) >> sh) + 1;
            if (span > kWideBuckets)
                ++w;
            else
                e += span;
        }
        last = sh;
        const bool fits = e <= 64 * int64_t{n};
        const double cost = static_cast<double>(e) / static_cast<double>(((hi - lo) >> sh) + 1) + static_cast<double>(w);
        if (fits && (shift < 0 || cost < bestCost)) {
            bestCost = cost;
            shift = sh;
        }
        if (fits && w == 0) break; // wider columns only add records to each
    }
    if (shift < 0) shift = last;
    const int32_t buckets = static_cast<int32_t>(((hi - lo) >> shift) + 1);
    // Count first, then place: ids of a bucket stay in list order.
    int64_t entries = 0;
    int32_t wide = 0;
    std::vector<int32_t> counts(static_cast<size_t>(buckets) + 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const auto [a, b] = extents[static_cast<size_t>(i)];
        const int64_t b0 = (a - lo) >> shift, b1 = (b - lo) >> shift;
        if (b1 - b0 + 1 > kWideBuckets) {
            ++wide;
            continue;
        }
        for (int64_t k = b0; k <= b1; ++k) ++counts[static_cast<size_t>(k)];
        entries += b1 - b0 + 1;
    }
    const int64_t hotSlots = (static_cast<int64_t>(sizeof(RegionHitRec)) * n + 3) / 4 + 2;
    const int64_t need = int64_t{buckets} + 1 + entries + wide + hotSlots;
    if (need > ix.capacity) {
        freeIndex(d, ix);
        const int64_t cap = need + need / 2;
        void* block = ZKMEM_NewEx(d->memory, cap * static_cast<int64_t>(sizeof(int32_t)), 16);
        if (!block) return false;
        ix.starts = static_cast<int32_t*>(block);
        ix.capacity = cap;
    }
    ix.ids = ix.starts + buckets + 1;
    int32_t sum = 0;
    for (int32_t k = 0; k < buckets; ++k) {
        ix.starts[k] = sum;
        sum += counts[static_cast<size_t>(k)];
    }
    ix.starts[buckets] = sum;
    std::fill(counts.begin(), counts.end(), 0);
    int32_t* wideIds = ix.ids + sum;
    {
        // Aligned for the records' 64-bit fields.
        auto raw = reinterpret_cast<uintptr_t>(wideIds + wide);
        raw = (raw + 7) & ~uintptr_t{7};
        ix.hot = reinterpret_cast<RegionHitRec*>(raw);
    }
    for (int32_t i = 0; i < n; ++i) {
        {
            const VisibleRegion& v = d->visibleRegions[i];
            RegionHitRec& h = ix.hot[i];
            h = RegionHitRec{v.rect.x, v.rect.y, v.rect.width, v.rect.height, INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
            for (const _ZAVORECT* r : {&v.body, &v.beginHandle, &v.endHandle, &v.removeButton, &v.text}) {
                if (r->width <= 0 || r->height <= 0) continue;
                h.x0 = std::min(h.x0, int64_t{r->x});
                h.y0 = std::min(h.y0, int64_t{r->y});
                h.x1 = std::max(h.x1, int64_t{r->x} + r->width);
                h.y1 = std::max(h.y1, int64_t{r->y} + r->height);
            }
        }
        const auto [a, b] = extents[static_cast<size_t>(i)];
        const int64_t b0 = (a - lo) >> shift, b1 = (b - lo) >> shift;
        if (b1 - b0 + 1 > kWideBuckets) {
            *wideIds++ = i;
            continue;
        }
        for (int64_t k = b0; k <= b1; ++k) {
            const size_t kk = static_cast<size_t>(k);
            ix.ids[ix.starts[kk] + counts[kk]++] = i;
        }
    }
    ix.minX = lo;
    ix.maxX = hi;
    ix.shift = shift;
    ix.buckets = buckets;
    ix.wide = wide;
    ix.usable = 1;
    return true;
}

// The records a point may touch, in list order: every record, or the merge of the point's column
// bucket with the wide list.
struct Candidates {
    const int32_t* a = nullptr;
    const int32_t* aEnd = nullptr;
    const int32_t* b = nullptr;
    const int32_t* bEnd = nullptr;
    int32_t next = 0, count = 0;
    bool all = true;

    int32_t pop() {
        if (all) return next < count ? next++ : -1;
        if (b >= bEnd) return a < aEnd ? *a++ : -1;
        if (a < aEnd && *a < *b) return *a++;
        return *b++;
    }
};

Candidates candidatesAt(const DrawObject* d, bool indexed, int64_t px) {
    Candidates c;
    c.count = d->visibleRegions ? std::max(d->numVisibleRegions, 0) : 0;
    if (!indexed) return c;
    const RegionIndex& ix = d->controller.regionIndex;
    c.all = false;
    if (c.count == 0 || px < ix.minX || px > ix.maxX) return c;
    const size_t k = static_cast<size_t>((px - ix.minX) >> ix.shift);
    c.a = ix.ids + ix.starts[k];
    c.aEnd = ix.ids + ix.starts[k + 1];
    c.b = ix.ids + ix.starts[ix.buckets];
    c.bEnd = c.b + ix.wide;
    return c;
}

// Conservative first looks: false only when none of the record's tests can hold at the point.
inline bool mayHitStrip(const RegionHitRec* hot, int32_t i, int64_t x, int64_t y) {
    if (!hot) return true;
    const RegionHitRec& h = hot[i];
    return h.x0 <= x && x < h.x1 && h.y0 <= y && y < h.y1;
}
inline bool mayHitTrack(const RegionHitRec* hot, int32_t i, int64_t x, int64_t y) {
    if (!hot) return true;
    const RegionHitRec& h = hot[i];
    return h.y <= y && y < int64_t{h.y} + h.h && int64_t{h.x} - 2 <= x &&
           x <= int64_t{h.x} + std::max(h.w, 0) + 2;
}
inline bool mayHitEdgeLine(const RegionHitRec* hot, int32_t i, int64_t x) {
    if (!hot) return true;
    const RegionHitRec& h = hot[i];
    const int64_t right = int64_t{h.x} + h.w;
    return (int64_t{h.x} - 2 <= x && x <= int64_t{h.x} + 3) || (right - 3 <= x && x <= right + 2);
}

// Scanned every time: the renderer updates the focus flags without rebuilding the table.
int32_t firstFocused(const DrawObject* d) {
    const int32_t n = d->visibleRegions ? std::max(d->numVisibleRegions, 0) : 0;
    for (int32_t i = 0; i < n; ++i)
        if (d->visibleRegions[i].flags & 0x1000) return i;
    return -1;
}

// ---- Steps over panes ------------------------------------------------------------------------

uint64_t samplePoint(DrawObject* d, const DrawChannel& pane, int v, int64_t x, int64_t y, int64_t* sampleOut) {
    _ZAVOAUDIO* doc = d->document;
    const int64_t len = ZAVOAUDIO_ViewLength(doc);
    if (len < 1 || d->audioWidth / len <= 16) return 0;
    const int32_t ax = ZAVOAUDIO_CanvasXToAreaX(doc, 0, static_cast<int32_t>(x));
    const int64_t s0 = ZAVOAUDIO_PixelToSample(doc, 0, ax);
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(doc);
    const int64_t n = signal ? AUDIOSIGNAL_NumFrames(signal) : 0;
    int64_t best = -1, bestDist = INT64_MAX;
    const int32_t xoff = ZAVODRAW_XOffset(d);
    for (int64_t s = std::max<int64_t>(s0 - 2, 0); s <= s0 + 2 && s < n; ++s) {
        const int64_t dist = std::llabs(int64_t{ax} - (int64_t{ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(s))} + xoff));
        if (dist < bestDist) {
            bestDist = dist;
            best = s;
        }
    }
    if (best < 0 || bestDist > 5) return 0;
    const double value = AUDIOSIGNAL_GetSampleEx(signal, pane.channel, best, true);
    const int64_t row = int64_t{ZAVOUTIL_ConvertValuetoDisplayY(&pane.area.scale, value)} + pane.area.scale.area.y;
    if (std::llabs(y - row) > 5) return 0;
    if (sampleOut) *sampleOut = best;
    return oobjSAMPLEPOINT | static_cast<uint64_t>(v) | (static_cast<uint64_t>(v) << 12);
}

uint64_t waveformHotArea(const DrawChannel& pane, int64_t x, int64_t y) {
    const _ZAVORECT& plot = pane.pointerArea;
    const _ZAVORECT& g = pane.guides[0];
    if (g.width > 0 && g.height > 0) {
        int64_t top = int64_t{g.y} - 4, bottom = int64_t{g.y} + g.height - 1 + 4;
        if (hitBox(g.x, top, g.width, bottom - top + 1, x, y)) return oobjWAVEFORM_TOOLBAR_HOTAREA;
        top -= 44;
        bottom -= 12;
        if (top < plot.y) {
            bottom += plot.y - top;
            top = plot.y;
        }
        const int64_t right = int64_t{g.x} + g.width - 1;
        return right - 160 <= x && x < right && top <= y && y < top + 56 ? oobjWAVEFORM_TOOLBAR_HOTAREA : 0;
    }
    return hitTopRight(plot, 56, 160, x, y) ? oobjWAVEFORM_TOOLBAR_HOTAREA : 0;
}

bool overCurve(const _ZAVORECT& r, const _ZKCURVE* curve, bool mirrored, bool inverted, int64_t x, int64_t y, double t) {
    if (!curve || !hitIn(r, x, y)) return false;
    return ZAVOUTIL_IsOverCurve(&r, curve, mirrored, inverted, static_cast<int32_t>(x), static_cast<int32_t>(y), t) != 0;
}

uint64_t visualToolHandle(DrawObject* d, const VisualToolHit& th, int64_t x, int64_t y, int64_t* sampleOut) {
    _ZAVOAUDIO* doc = d->document;
    const _ZAVOVISUALTOOLS* vt = ZAVOAUDIO_VisualToolsParameters(doc);
    const int kind = vt && ZAVOVISUALTOOLS_GetKind ? ZAVOVISUALTOOLS_GetKind(vt) : 0;
    using Getter = int64_t (*)(_ZAVOAUDIO*, const VTRec*);
    auto sample = [&](Getter g) {
        if (sampleOut && kind != 0 && g) *sampleOut = g(doc, vt);
    };
    auto in = [&](int slot) { return hitInEx(th.rects[slot], x, y, 1, 0); };
    auto inGain = [&](int slot) { return hitInEx(th.rects[slot], x, y, 0, 1); };
    const bool rightFirst = kind == 1 || kind == 3;
    if (in(kVtPasteResizeStart)) {
        sample(ZAVOVISUALTOOLS_GetStartPasteSample);
        return oobjVISUALTOOLS_PASTED_RESIZE_START_CONTROL;
    }
    if (in(kVtPasteResizeEnd)) {
        sample(ZAVOVISUALTOOLS_GetEndPasteSample);
        return oobjVISUALTOOLS_PASTED_RESIZE_END_CONTROL;
    }
    if (in(kVtStart)) {
        sample(rightFirst ? ZAVOVISUALTOOLS_GetRightBoundarySample : ZAVOVISUALTOOLS_GetLeftBoundarySample);
        return oobjVISUALTOOLS_START_CONTROL;
    }
    if (in(kVtEnd)) {
        sample(rightFirst ? ZAVOVISUALTOOLS_GetLeftBoundarySample : ZAVOVISUALTOOLS_GetRightBoundarySample);
        return oobjVISUALTOOLS_END_CONTROL;
    }
    if (in(kVtMove)) {
        sample(ZAVOVISUALTOOLS_GetCenterSample);
        return oobjVISUALTOOLS_MOVE_CONTROL;
    }
    if (in(kVtPastedMoveStart)) {
        sample(ZAVOVISUALTOOLS_GetPastedSignalStartSample);
        return oobjVISUALTOOLS_PASTED_MOVE_START_CONTROL;
    }
    if (in(kVtPastedMoveEnd)) {
        sample(ZAVOVISUALTOOLS_GetPastedLayerEndSample);
        return oobjVISUALTOOLS_PASTED_MOVE_END_CONTROL;
    }
    if (inGain(kVtGain)) return oobjVISUALTOOLS_GAIN_CONTROL;
    if (inGain(kVtGainInverted)) return oobjVISUALTOOLS_GAIN_CONTROL_INVERTED;
    if (inGain(kVtPastedGain)) return oobjVISUALTOOLS_PASTED_GAIN_CONTROL;
    if (inGain(kVtPastedGainInverted)) return oobjVISUALTOOLS_PASTED_GAIN_CONTROL_INVERTED;
    struct CurveTest {
        int rect, grip;
        const _ZKCURVE* (*curve)(const VTRec*);
        bool mirrored, inverted;
        uint64_t code;
    };
    const CurveTest curves[] = {
        {kVtFadeOutCurve, kVtFadeOutGrip, ZAVOVISUALTOOLS_GetFadeOutCurve, true, false,
         oobjVISUALTOOLS_FADEOUT_CURVE_CONTROL},
        {kVtFadeOutCurveInverted, kVtFadeOutGripInverted, ZAVOVISUALTOOLS_GetFadeOutCurve, true, true,
         oobjVISUALTOOLS_FADEOUT_CURVE_CONTROL_INVERTED},
        {kVtFadeInCurve, kVtFadeInGrip, ZAVOVISUALTOOLS_GetFadeInCurve, false, false, oobjVISUALTOOLS_FADEIN_CURVE_CONTROL},
        {kVtFadeInCurveInverted, kVtFadeInGripInverted, ZAVOVISUALTOOLS_GetFadeInCurve, false, true,
         oobjVISUALTOOLS_FADEIN_CURVE_CONTROL_INVERTED},
        {kVtPastedFadeOutCurve, kVtPastedFadeOutGrip, ZAVOVISUALTOOLS_GetPastedFadeOutCurve, true, false,
         oobjVISUALTOOLS_PASTED_FADEOUT_CURVE_CONTROL},
        {kVtPastedFadeOutCurveInverted, kVtPastedFadeOutGripInverted, ZAVOVISUALTOOLS_GetPastedFadeOutCurve, true, true,
         oobjVISUALTOOLS_PASTED_FADEOUT_CURVE_CONTROL_INVERTED},
        {kVtPastedFadeInCurve, kVtPastedFadeInGrip, ZAVOVISUALTOOLS_GetPastedFadeInCurve, false, false,
         oobjVISUALTOOLS_PASTED_FADEIN_CURVE_CONTROL},
        {kVtPastedFadeInCurveInverted, kVtPastedFadeInGripInverted, ZAVOVISUALTOOLS_GetPastedFadeInCurve, false, true,
         oobjVISUALTOOLS_PASTED_FADEIN_CURVE_CONTROL_INVERTED},
    };
    for (const CurveTest& t : curves) {
        const _ZKCURVE* curve = vt && t.curve ? t.curve(vt) : nullptr;
        if (overCurve(th.rects[t.rect], curve, t.mirrored, t.inverted, x, y, 4.0) || in(t.grip)) return t.code;
    }
    const _ZKCURVE* ramp = vt && ZAVOVISUALTOOLS_GetLevelRampCurve ? ZAVOVISUALTOOLS_GetLevelRampCurve(vt) : nullptr;
    const bool falling = vt && ZAVOVISUALTOOLS_IsFadeOutRamp && ZAVOVISUALTOOLS_IsFadeOutRamp(vt);
    if (in(kVtRampStartZone) && overCurve(th.rects[kVtRampCurve], ramp, falling, false, x, y, 8.0))
        return oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE;
    if (in(kVtRampStartZoneInverted) && overCurve(th.rects[kVtRampCurveInverted], ramp, falling, true, x, y, 8.0))
        return oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE_INVERTED;
    if (in(kVtRampEndZone) && overCurve(th.rects[kVtRampCurve], ramp, falling, false, x, y, 8.0))
        return oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE;
    if (in(kVtRampEndZoneInverted) && overCurve(th.rects[kVtRampCurveInverted], ramp, falling, true, x, y, 8.0))
        return oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE_INVERTED;
    return 0;
}

uint64_t paneHit(DrawObject* d, int v, uint64_t c, int64_t x, int64_t y, uint32_t modifiers, int64_t* sampleOut) {
    const DrawChannel& pane = d->channels[v];
    _ZAVOAUDIO* doc = d->document;
    c |= oobjAUDIOFORMCHANNEL | static_cast<uint64_t>(v);
    if (pane.kind == ZAVODRAW_KIND_WAVEFORM) c |= samplePoint(d, pane, v, x, y, sampleOut);
    if (pane.channel == 0) {
        if (pane.kind == ZAVODRAW_KIND_SPECTRAL) {
            if (hitTopLeft(pane.pointerArea, 64, pane.pointerArea.width / 2, x, y)) c |= oobjSPECTROGRAM_TOOLBAR_HOTAREA;
        } else if (pane.kind == ZAVODRAW_KIND_WAVEFORM) {
            c |= waveformHotArea(pane, x, y);
        }
    }
    const VisualToolHit& th = d->toolHits[v];
    if (hitInEx(th.area, x, y, 1, 0)) {
        c |= oobjVISUALTOOLS_AREA | visualToolHandle(d, th, x, y, sampleOut);
    } else if (!ZAVOAUDIO_IsLevelGuidesLocked(doc)) {
        if (hitIn(pane.guides[0], x, y))
            c |= oobjLEVELGUIDES | oobjFIRSTPART;
        else if (hitIn(pane.guides[1], x, y))
            c |= oobjLEVELGUIDES | oobjSECONDPART;
    }
    const int views = d->numChannels;
    if ((c & UINT64_C(0xfff000)) == 0 && views >= 2 && (!ZAVOAUDIO_HasOption(doc, 0x2000000) || views == 2) &&
        (d->controller.settings.alwaysAllowMasking || !ZAVOAUDIO_HasOption(doc, 1) || !ZAVOAUDIO_HasOption(doc, 2) ||
         (modifiers & 0x02))) {
        const _ZAVORECT& vr = pane.area.scale.area;
        const int64_t hs = std::min<int64_t>(50, static_cast<int64_t>(0.3 * vr.height));
        const int channels = ZAVOAUDIO_NumChannels(doc);
        const bool top = hitBox(vr.x, vr.y, vr.width, hs, x, y);
        const bool bottom = hitBox(vr.x, int64_t{vr.y} + vr.height - hs, vr.width, hs, x, y);
        if (channels >= 3) {
            if (top) c |= oobjTRACKSOLO | oobjFIRSTPART;
        } else if (channels == 2) {
            if (pane.channel <= 0 && top)
                c |= oobjTRACKSOLO | oobjFIRSTPART;
            else if (pane.channel == 1 && bottom)
                c |= oobjTRACKSOLO | oobjSECONDPART;
        }
    }
    return c;
}

// Step 13.f: the marker strip. Answers true when the marker-focus bit ends the step early.
uint64_t markerStrip(DrawObject* d, uint64_t c, int64_t x, int64_t y, bool indexed) {
    _ZAVOAUDIO* doc = d->document;
    const VisibleRegion* table = d->visibleRegions;
    if (hitIn(d->markers.scale.area, x, y)) c |= oobjMARKERAREA;
    const RegionHitRec* hot = indexed ? d->controller.regionIndex.hot : nullptr;
    int32_t f = -1;
    if (!indexed) {
        f = firstFocused(d);
    } else {
        // Only a focused record under the point can act, and only when no focused record comes
        // before it: look among the records under the point, then before the one found.
        Candidates it = candidatesAt(d, indexed, x);
        for (int32_t i; (i = it.pop()) >= 0;)
            if (mayHitStrip(hot, i, x, y) && (table[i].flags & 0x1000)) {
                f = i;
                break;
            }
        for (int32_t j = 0; j < f; ++j)
            if (table[j].flags & 0x1000) {
                f = -1; // an earlier focused record decides, and it is not under the point
                break;
            }
    }
    if (f >= 0) {
        const VisibleRegion& v = table[f];
        bool done = false;
        if (!ZAVOAUDIO_IsMarker(doc, v.region)) {
            if (hitIn(v.beginHandle, x, y)) {
                c = withIndex(c, f) | oobjREGIONLEFTBORDER | oobjMARKERFOCUSAREA;
                done = true;
            } else if (hitIn(v.endHandle, x, y)) {
                c = withIndex(c, f) | oobjREGIONRIGHTBORDER | oobjMARKERFOCUSAREA;
                done = true;
            }
        }
        if (!done && hitIn(v.body, x, y)) {
            c = withIndex(c, f);
            if (!(d->controller.moveFlags & 0x02) && hitIn(v.text, x, y))
                c |= oobjREGION | oobjMARKERLABEL;
            else if (hitIn(v.removeButton, x, y))
                c |= oobjREGION | oobjMARKERCLOSE;
            else
                c |= oobjREGION | oobjMARKERFOCUSAREA;
        }
    }
    if (c & oobjMARKERFOCUSAREA) return c;
    Candidates it = candidatesAt(d, indexed, x);
    for (int32_t i; (i = it.pop()) >= 0;) {
        if (!mayHitStrip(hot, i, x, y)) continue;
        const VisibleRegion& v = table[i];
        // Geometry first: the document is asked only about records under the point.
        if (!hitIn(v.body, x, y) && !hitIn(v.beginHandle, x, y) && !hitIn(v.endHandle, x, y)) continue;
        if (!ZAVOAUDIO_IsRegionActive(doc, v.region)) continue;
        if (ZAVOAUDIO_IsMarker(doc, v.region)) {
            if (!hitIn(v.body, x, y)) continue;
            c &= ~oobjINDEX_MASK;
            if (hitIn(v.beginHandle, x, y))
                c = withIndex(c, i) | oobjMARKERSLIDER;
            else if (hitIn(v.removeButton, x, y))
                c = withIndex(c, i) | oobjMARKERCLOSE;
            else if (hitIn(v.text, x, y))
                c = withIndex(c, i) | oobjMARKERLABEL;
            break;
        }
        if (hitIn(v.beginHandle, x, y)) {
            c = withIndex(c, i) | oobjREGIONLEFTBORDER;
            break;
        }
        if (hitIn(v.endHandle, x, y)) {
            c = withIndex(c, i) | oobjREGIONRIGHTBORDER;
            break;
        }
    }
    if (c & oobjMARKERFOCUSAREA) return c;
    it = candidatesAt(d, indexed, x);
    for (int32_t i; (i = it.pop()) >= 0;) {
        if (!mayHitStrip(hot, i, x, y)) continue;
        const VisibleRegion& v = table[i];
        if (hitIn(v.body, x, y) && ZAVOAUDIO_IsRegionActive(doc, v.region) && ZAVOAUDIO_IsMarker(doc, v.region))
            c = withIndex(c, i) | oobjMARKERFOCUSAREA;
    }
    if (c & oobjMARKERFOCUSAREA) return c;
    it = candidatesAt(d, indexed, x);
    for (int32_t i; (i = it.pop()) >= 0;) {
        if (!mayHitStrip(hot, i, x, y)) continue;
        const VisibleRegion& v = table[i];
        if (hitIn(v.body, x, y) && ZAVOAUDIO_IsRegionActive(doc, v.region) && !ZAVOAUDIO_IsMarker(doc, v.region))
            return withIndex(c, i) | oobjREGION;
    }
    return c;
}

// Step 13.g: regions on custom tracks in four passes over the list; one walk keeps the first hit
// of every pass and the lowest pass with a hit answers.
uint64_t trackRegions(DrawObject* d, uint64_t c, int64_t x, int64_t y, bool indexed) {
    _ZAVOAUDIO* doc = d->document;
    const VisibleRegion* table = d->visibleRegions;
    const RegionHitRec* hot = indexed ? d->controller.regionIndex.hot : nullptr;
    int32_t first[4] = {-1, -1, -1, -1};
    uint64_t edge[2] = {0, 0};
    Candidates it = candidatesAt(d, indexed, x);
    for (int32_t i; (i = it.pop()) >= 0 && first[0] < 0;) {
        if (!mayHitTrack(hot, i, x, y)) continue;
        const VisibleRegion& v = table[i];
        if (!(v.flags & 0x400)) continue;
        const bool selected = v.flags & 0x800;
        int8_t active = -1; // asked once, when needed
        auto isActive = [&] {
            if (active < 0) active = ZAVOAUDIO_IsRegionActive(doc, v.region) ? 1 : 0;
            return active == 1;
        };
        const int pe = selected ? 0 : 1;
        if (first[pe] < 0 && v.rect.width > 30) {
            const bool left = hitEdge(v.rect, 1, x, y, 5), right = !left && hitEdge(v.rect, 2, x, y, 5);
            if ((left || right) && (pe == 0 || isActive())) {
                first[pe] = i;
                edge[pe] = left ? oobjREGIONLEFTBORDER : oobjREGIONRIGHTBORDER;
            }
        }
        const int pr = selected ? 2 : 3;
        if (first[pr] < 0 && hitIn(v.rect, x, y) && (pr == 2 || isActive())) first[pr] = i;
    }
    for (int p = 0; p < 4; ++p)
        if (first[p] >= 0) return withIndex(c, first[p]) | (p < 2 ? edge[p] : oobjREGION);
    return c;
}

const SelectionHandle* selectionAt(const DrawObject* d, int64_t x, int64_t y) {
    const int n = std::clamp(d->numSelectionHandles, 0, kMaxSelectionHandles);
    for (int i = 0; i < n; ++i)
        if (hitIn(d->selectionHandles[i].span, x, y)) return &d->selectionHandles[i];
    return nullptr;
}

uint64_t trackSelection(const DrawObject* d, uint64_t c, int64_t x, int64_t y) {
    const SelectionHandle* s = selectionAt(d, x, y);
    const int32_t track = s ? ZAVOSELECTION_GetTrackIndex(s->selection) : -1;
    return track == static_cast<int32_t>(c & oobjINDEX_MASK) ? c | oobjSELECTION : c;
}

} // namespace

uint64_t HitTest(DrawObject* d, int32_t px, int32_t py, uint32_t modifiers, _ZAVOSELECTION** selectionOut,
                 int64_t* sampleOut, bool useIndex) {
    if (!d || !d->last) return 0;
    if (selectionOut) *selectionOut = nullptr;
    if (sampleOut) *sampleOut = -1;
    _ZAVOAUDIO* doc = d->document;
    const int64_t x = px, y = py;

    // 2. Cursor sliders, the higher slot first.
    for (int slot = 4; slot >= 0; --slot)
        if (hitIn(d->cursorRects[slot], x, y) && ZAVOAUDIO_IsCursorVisible(doc, slot))
            return oobjSLIDER | oobjFIRSTPART | static_cast<uint64_t>(slot);

    // 3-4. Toolbars.
    if (ZAVOCONFIG_ToolbarKind) {
        for (int t = 0; t < kToolbarSlots; ++t) {
            if (!hitIn(d->toolbarRects[t], x, y) || !toolbarShown(doc, t)) continue;
            const int kind = ZAVOCONFIG_ToolbarKind(t);
            bool tested = false;
            uint64_t extra = 0;
            switch (kind) {
            case 8: case 16: tested = true; break;
            case 32: tested = !ZAVOAUDIO_HasOption(doc, UINT64_C(0x4000000000)); break;
            case 1: tested = ZAVOAUDIO_HasOption(doc, 0x10000000); break;
            case 68: case 132: case 260: tested = ZAVOAUDIO_HasOption(doc, 0x40000000); break;
            case 512: case 1536: case 2560:
                tested = true;
                extra = oobjAUDIOFORM | oobjVISUALTOOLS_AREA;
                break;
            default: break;
            }
            int control;
            if (tested && toolbarHit(d, t, x, y, &control)) return toolbarCode(t, control) | extra;
        }
        if (d->numSelectionHandles > 0) {
            for (int t = 0; t < kToolbarSlots; ++t) {
                if (!hitIn(d->toolbarRects[t], x, y) || !toolbarShown(doc, t) || ZAVOCONFIG_ToolbarKind(t) != 2) continue;
                int control;
                if (toolbarHit(d, t, x, y, &control)) return toolbarCode(t, control) | oobjAUDIOFORM;
            }
        }
    }

    // 5. Timeline offset box.
    if (hitIn(d->offsetBox, x, y)) return hitIn(d->offsetField, x, y) ? oobjHORZTIMELINEOFFSETEDITOR : oobjHORZSCALE;

    // 6. Selection edges and sliders.
    const int selections = std::clamp(d->numSelectionHandles, 0, kMaxSelectionHandles);
    if (selections > 0) {
        bool edges = ZAVOAUDIO_NumActiveChannels(doc) == d->numChannels;
        for (int v = 0; !edges && v < std::min(d->numDisplay, kDisplayChannels); ++v)
            edges = d->channels[v].kind != ZAVODRAW_KIND_NAVIGATOR && d->channels[v].active;
        const int border = edges ? ZAVOAUDIO_ActiveSelectionBorder(doc) : 0;
        for (int i = 0; i < selections; ++i) {
            const SelectionHandle& s = d->selectionHandles[i];
            if (edges) {
                const int64_t right = int64_t{s.span.x} + s.span.width - 1;
                if (hitBox(right - 10, s.span.y, border == 2 ? 18 : 12, s.span.height, x, y))
                    return UINT64_C(0x100001021000) + static_cast<uint64_t>(i);
                if (border == 1 ? hitBox(int64_t{s.span.x} - 7, s.span.y, 18, s.span.height, x, y)
                                : hitBox(int64_t{s.span.x} - 1, s.span.y, 12, s.span.height, x, y))
                    return UINT64_C(0x100001011000) + static_cast<uint64_t>(i);
            }
            if (hitIn(s.endHandle, x, y)) return UINT64_C(0x180000023000) + static_cast<uint64_t>(i);
            if (hitIn(s.beginHandle, x, y)) return UINT64_C(0x180000013000) + static_cast<uint64_t>(i);
        }
    }

    // 7. Navigator.
    if (d->navPosition != 0 && hitIn(d->navArea, x, y)) {
        if (hitEdge(d->navWindow, 1, x, y, 3)) return oobjNAVVIEWBORDERLEFT;
        if (hitEdge(d->navWindow, 2, x, y, 3)) return oobjNAVVIEWBORDERRIGHT;
        if (hitIn(d->navWindow, x, y) && ZAVOAUDIO_HasZoomEx(doc, nullptr)) return oobjNAVVIEW;
        return oobjNAVAREA;
    }

    // 8-10. The audio form and the separators.
    uint64_t c = hitIn(d->audioView.scale.area, x, y) ? oobjAUDIOFORM : 0;
    for (int j = 0; j < std::clamp(d->separatorCounts[0], 0, 2); ++j) {
        const _ZAVORECT& s = d->separators[j];
        if (hitBox(s.x, int64_t{s.y} - 2, s.width, int64_t{s.height} + 4, x, y))
            return c | oobjCHKINDSEPARATOR | static_cast<uint64_t>(j);
    }
    {
        const _ZAVORECT& s = d->separators[2];
        if (hitBox(s.x, int64_t{s.y} - 2, s.width, int64_t{s.height} + 4, x, y)) return c | oobjPOWERSEPARATOR;
    }

    // 11-12. Panes.
    const int panes = std::clamp(d->numDisplay, 0, kDisplayChannels);
    for (int v = 0; v < panes; ++v) {
        const DrawChannel& pane = d->channels[v];
        if (!pane.visible || pane.kind == ZAVODRAW_KIND_NAVIGATOR) continue;
        if (hitIn(pane.pointerArea, x, y) && !hitIn(d->markersFull, x, y)) {
            c = paneHit(d, v, c, x, y, modifiers, sampleOut);
            break;
        }
        if (hitIn(pane.scaleArea.scale.area, x, y)) {
            c |= oobjVERTSCALE | static_cast<uint64_t>(v) |
                 (pane.kind == ZAVODRAW_KIND_SPECTRAL ? oobjSECONDPART : oobjFIRSTPART);
            break;
        }
    }

    // 13. Common tests.
    if (hitIn(d->power.area.scale.area, x, y)) c |= oobjPOWERAREA;
    if (hitIn(d->repeatBox, x, y) && ZAVOAUDIO_IsControlVisible(doc, 4)) c |= oobjREPEATBTN;
    const int views = std::clamp(d->numChannels, 0, kMaxAudioChannels);
    for (int i = 0; i < views; ++i) {
        // The index names the label's pane (pane i shows channel i's waveform).
        if (hitIn(d->channelLabels[i], x, y))
            c = withIndex(c & ~(oobjAUDIOFORM | oobjAUDIOFORMCHANNEL), i) | oobjCHANNELID;
    }
    {
        const _ZAVORECT& h = d->hscale.scale.area;
        if (hitIn(h, x, y)) {
            const int64_t w = int64_t{h.width} - static_cast<int64_t>(0.33 * h.width);
            c |= oobjHORZSCALE | (hitBox(h.x, h.y, w, h.height, x, y) ? oobjFIRSTPART : oobjSECONDPART);
        }
    }
    for (int t = 0; t < kCustomTracks; ++t) {
        const bool inArea = hitIn(d->tracks[t].scale.area, x, y);
        const bool inButton = !inArea && hitIn(d->trackMark[t], x, y);
        if (!inArea && !inButton) continue;
        if (!ZAVOAUDIO_IsCustomTrackVisible(doc, t)) continue;
        c = withIndex(c, t) | (inArea ? oobjCUSTOMTRACK : oobjCUSTOMTRACKBUTTON);
        break;
    }
    const bool indexed = useIndex && d->visibleRegions && d->numVisibleRegions > 0 && ensureIndex(d);
    if (hitIn(d->markersFull, x, y)) {
        c = markerStrip(d, c, x, y, indexed);
    } else if (c & oobjCUSTOMTRACK) {
        c = trackRegions(d, c, x, y, indexed);
    }

    // 14. Zoom limits.
    if ((c & oobjAUDIOFORMCHANNEL) && (hitIn(d->zoomZones[0], x, y) || hitIn(d->zoomZones[1], x, y)) &&
        ZAVOAUDIO_HasZoomLimit(doc))
        c |= oobjZOOMLIMIT;
    if ((c & oobjZOOMLIMIT) && ZAVOAUDIO_IsControlVisible(doc, 1)) {
        if (hitIn(d->zoomHandles[0], x, y))
            c |= oobjFIRSTPART;
        else if (hitIn(d->zoomHandles[1], x, y))
            c |= oobjSECONDPART;
    }

    // 15-16. Selections and edge lines over the audio form.
    if (!(c & oobjAUDIOFORM)) return (c & oobjCUSTOMTRACK) ? trackSelection(d, c, x, y) : c;
    bool skipTrack = false;
    if ((d->controller.heldKeys & 0x1f) == 4 && selectionOut) {
        const SelectionHandle* s = selectionAt(d, x, y);
        *selectionOut = s ? s->selection : nullptr;
        if (*selectionOut && ZKSETTINGS_GetBoolEx(nullptr, "libzavo.draw.AudioDragActive=[false]")) {
            c |= oobjSELECTION;
            skipTrack = true;
        }
    }
    if (!skipTrack && (c & oobjCUSTOMTRACK)) c = trackSelection(d, c, x, y);
    const bool markerLines = ZAVOAUDIO_HasOption(doc, 0x1000000);
    const bool loopEdges = ZAVOAUDIO_HasOption(doc, 0x800000);
    const bool regionEdges = ZAVOAUDIO_HasOption(doc, 0x400000);
    if (!markerLines && !loopEdges && !regionEdges) return c;
    const RegionHitRec* hot = indexed ? d->controller.regionIndex.hot : nullptr;
    Candidates it = candidatesAt(d, indexed, x);
    for (int32_t i; (i = it.pop()) >= 0;) {
        // Every edge test below lies inside these two column bands.
        if (!mayHitEdgeLine(hot, i, x)) continue;
        const VisibleRegion& v = d->visibleRegions[i];
        if (!hitEdge(v.rect, 0xc1, x, y, 5) && !hitEdge(v.rect, 0xc2, x, y, 5)) continue;
        if (markerLines && v.region && AUDIOREGION_IsMarker(v.region)) {
            if (hitEdge(v.rect, 0xc1, x, y, 5)) return withIndex(c, i) | oobjMARKERSLIDER;
        } else if (loopEdges && v.rect.width > 30 && v.region && AUDIOREGION_IsLoop(v.region)) {
            if (hitEdge(v.rect, 0xc1, x, y, 5)) return withIndex(c, i) | oobjREGIONLEFTBORDER;
            if (hitEdge(v.rect, 0xc2, x, y, 5)) return withIndex(c, i) | oobjREGIONRIGHTBORDER;
        } else if (regionEdges && v.rect.width > 30 && (v.flags & 0x2000)) {
            if (hitEdge(v.rect, 0x41, x, y, 5)) return withIndex(c, i) | oobjREGIONLEFTBORDER;
            if (hitEdge(v.rect, 0x42, x, y, 5)) return withIndex(c, i) | oobjREGIONRIGHTBORDER;
        }
    }
    return c;
}

} // namespace zavo::control

extern "C" ZAVO_API uint64_t ZAVOCONTROL_HitTestAt(void* draw, int32_t x, int32_t y, uint32_t modifiers,
                                                   int64_t* selectionOut, int64_t* sampleOut) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last) return 0;
    _ZAVOSELECTION* selection = nullptr;
    const uint64_t code =
        zavo::control::HitTest(d, x, y, modifiers, selectionOut ? &selection : nullptr, sampleOut, true);
    if (selectionOut) *selectionOut = static_cast<int64_t>(reinterpret_cast<intptr_t>(selection));
    return code;
}
