// The waveform form: display data kept per channel, the cache test that decides whether it must
// be computed again, and its drawing (outline, polyline with sample dots, previews of gain and of
// on-wave tools), the background and the highlight helpers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/wave_internal.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_levels.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_view.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;
using zavo::render::wave::Data;

namespace wfdraw {

constexpr float kFloatMax = 3.4028235e38f;

_ZAVOFORMSTYLE Style(uint8_t dimmed, int32_t index, float alpha) { return _ZAVOFORMSTYLE{dimmed, index, alpha, 1.0f}; }
const _ZAVOFORMSTYLE kDimmed = Style(1, 0, 0), kColour1 = Style(0, 1, 0), kColour2 = Style(0, 2, 0),
                     kColour3 = Style(0, 3, 0), kFaint = Style(0, 0, 0.2f), kQuarter = Style(0, 0, 0.25f),
                     kOpaque = Style(0, 0, 1.0f);

DrawChannel* Channel(void* p) { return static_cast<DrawChannel*>(p); }
Data* DataOf(const DrawChannel* c) { return c ? static_cast<Data*>(c->data) : nullptr; }

int ToolKind(const DrawObject* d) {
    if (!d->last) return 0;
    return ZAVOVISUALTOOLS_GetKind(&d->last->vtParams);
}

int64_t BlockBytes(int32_t w) {
    const int64_t header = (static_cast<int64_t>(sizeof(Data)) + 15) / 16 * 16;
    return header + 8ll * w * 4 + 2ll * (2ll * w + 4) * 4;
}

// Columns of a layer that a draw may read: inside the record and the channel.
int LastColumn(const Data* D, const DrawChannel* c, int last) {
    return std::min({last, D->capacity - 1, std::max(c->area.scale.area.width - 1, 0)});
}

// The x offset of sample dots in the channel's time base (the main one for waveform rows).
int32_t OffsetIn(DrawObject* d, const _ZAVOTIMEBASE* tb) {
    if (tb == d->mainTb) return ZAVODRAW_XOffset(d);
    if (!tb || !(tb->step > 0) || !(tb->step < 1.0)) return 0;
    return static_cast<int32_t>(std::min(std::trunc(0.5 / tb->step), 1e9));
}

} // namespace wfdraw

namespace zavo::render::wave {

int32_t DotOffset(DrawObject* d, const _ZAVOTIMEBASE* tb) { return wfdraw::OffsetIn(d, tb); }

} // namespace zavo::render::wave

extern "C" {

ZAVO_API void* ZAVODRAW_CreateWaveFormDisplayData(void* draw, void* data) {
    DrawObject* d = Draw(draw);
    if (!d) return data;
    int32_t mw = 0, mh = 0;
    int32_t W = 0;
    if (d->canvas && ZAVOCANVAS_GetMaxDimension(d->canvas, &mw, &mh)) W = std::max(mw, mh);
    else W = ZAVOCANVAS_GetDisplayWidth() + 16;
    W = std::clamp(W, 16, kMaxDimension + 16);
    auto* old = static_cast<Data*>(data);
    if (old && old->capacity >= W) return old;
    if (old) ZKMEM_Delete(d->memory, old);
    const int64_t bytes = wfdraw::BlockBytes(W);
    void* block = ZKMEM_NewEx(d->memory, bytes, 16);
    if (!block) {
        ZKDEBUG_Error(-1, "ZAVODRAW_CreateWaveFormDisplayData: no memory for %d columns", W);
        return nullptr;
    }
    std::memset(block, 0, static_cast<size_t>(bytes));
    auto* D = new (block) Data{};
    auto* base = reinterpret_cast<float*>(static_cast<char*>(block) + (bytes - 8ll * W * 4 - 2ll * (2ll * W + 4) * 4));
    for (int k = 0; k < 4; ++k) {
        D->maxLayers[k] = base + (2 * k) * static_cast<int64_t>(W);
        D->minLayers[k] = base + (2 * k + 1) * static_cast<int64_t>(W);
    }
    D->capacity = W;
    D->pointCapacity = 2 * W + 4;
    D->pointsX = base + 8ll * W;
    D->pointsY = D->pointsX + D->pointCapacity;
    D->columnCount = 0;
    D->firstPositionKey = D->lastPositionKey = -1;
    D->changeTimeKey = 0;
    D->toolParameters = ZavoIdleTools();
    ZAVOVISUALTOOLS_Clear(&D->toolParameters);
    return D;
}

ZAVO_API int ZAVODRAW_DestroyWaveFormDisplayData(void* draw, void* data) {
    DrawObject* d = Draw(draw);
    if (!d || !data) return 0;
    return ZKMEM_Delete(d->memory, data);
}

ZAVO_API int ZAVODRAW_ProcessWaveFormToDisplay(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    DrawChannel* c = wfdraw::Channel(channel);
    if (!d || !c || !d->last || !d->document) return 1;
    Data* D = wfdraw::DataOf(c);
    const _ZAVOTIMEBASE* T = c->timeBase;
    const int32_t width = c->area.scale.area.width;
    if (!D || !T || !T->columns || width <= 0) return 1;
    _ZAVOSTATE* st = d->last;
    const int kind = c->active ? wfdraw::ToolKind(d) : 0;
    if (kind > 8) {
        ZKDEBUG_Error(-1, "ZAVODRAW_ProcessWaveFormToDisplay: unknown tool kind %d", kind);
        return 0;
    }
    _AUDIOSIGNAL* pasted = ZAVOAUDIO_GetPastedAudioSignal(d->document);

    // 1. The cache test, on whole 64-bit positions.
    if (D->columnCount == width && width <= T->count) {
        const bool positions = D->firstPositionKey == static_cast<int64_t>(T->columns[0]) &&
                               D->lastPositionKey == static_cast<int64_t>(T->columns[D->columnCount]);
        bool tool = D->toolKindKey == kind;
        if (tool && kind >= 1 && kind <= 7)
            tool = ZAVOVISUALTOOLS_EqualParameters(&D->toolParameters, &st->vtParams) != 0;
        if (positions && tool && D->changeTimeKey == ZAVOAUDIO_GetChangeTime(d->document) &&
            D->pastedSignalKey == pasted)
            return 1;
    }

    // 2-4. The job and its family.
    wave::Job j;
    j.d = d;
    j.c = c;
    j.D = D;
    j.first = first;
    j.last = last;
    j.B = st->viewBegin;
    j.E = st->viewEnd;
    if (c->kind == ZAVODRAW_KIND_NAVIGATOR) {
        j.B = static_cast<int64_t>(c->area.viewBegin);
        j.E = static_cast<int64_t>(c->area.viewEnd);
    }
    j.V = ZavoIdleTools();
    ZAVOVISUALTOOLS_Clear(&j.V);
    j.kind = kind;
    const bool in = wave::ZoomedIn(d, c);
    if (kind == 0 || kind == 8) return wave::ComputePlain(j, in);
    ZAVOVISUALTOOLS_Copy(&st->vtParams, &j.V);
    j.TL = wave::ToolPos(ZAVODRAW_VisualToolsLeftPosition, d, T);
    j.TS = wave::ToolPos(ZAVODRAW_VisualToolsSize, d, T);
    if (kind == 5 || kind == 6) return wave::ComputeDucking(j, in);
    return wave::ComputeFades(j, in);
}

ZAVO_API int ZAVODRAW_DrawWaveForm(void* draw, void* channel, const _ZAVOFORMSTYLE* style, int first, int last,
                                   int layer) {
    DrawObject* d = Draw(draw);
    DrawChannel* c = wfdraw::Channel(channel);
    if (!d || !c || !d->last) return 0;
    if (wave::ShownLength(c) <= 0 || d->last->viewEnd - d->last->viewBegin <= 0) return 0;
    Data* D = wfdraw::DataOf(c);
    if (ZAVOAUDIO_NumSamples(d->document) <= 0 || !D || first >= last || !d->config || !d->canvas) return 1;
    layer = std::clamp(layer, 0, 3);
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVODRAWCONFIG* cfg = d->config;

    // 1. Colours.
    uint32_t fill = cfg->waveform[0], contour = cfg->waveformContour[0];
    float g = 1.0f;
    if (style) {
        g = style->gain;
        if (c->active) {
            const int i = std::clamp(style->colorIndex, 0, ZAVOCONFIG_COLOR_SLOTS - 1);
            fill = cfg->waveform[i];
            contour = cfg->waveformContour[i];
            const uint32_t bgEnd = cfg->waveformBackgroundGradient[1];
            const bool flat = cfg->waveformBackgroundGradient[0] == bgEnd;
            if (style->dimmed) {
                contour = flat ? ZAVOCOLOR_Blend(fill, bgEnd, 0.25f) : ZAVOCOLOR_SetAlpha(contour, 0.2);
                fill = ZAVOCOLOR_SetAlpha(fill, 0.25);
            } else if (style->alpha > 0) {
                contour = flat ? ZAVOCOLOR_Blend(contour, bgEnd, style->alpha) : ZAVOCOLOR_SetAlpha(contour, style->alpha);
                fill = ZAVOCOLOR_SetAlpha(fill, style->alpha);
            }
        }
    }
    if (!c->active) {
        fill = cfg->waveformInactive;
        contour = cfg->waveformInactiveContour;
    }
    if (!std::isfinite(g)) g = 1.0f;
    const _ZAVORECT& A = c->area.scale.area;

    // 2. A bar for a channel too low to show a wave.
    if (A.height < 4) {
        ZAVOCANVAS_SelectColor(cv, fill);
        return ZAVOCANVAS_FillRect(cv, 0, A.x, A.y, A.width, A.height);
    }
    // Summed in float: a value far off the scale maps to a row at the int32 limit.
    auto yOf = [&](float v) {
        return static_cast<float>(A.y) + static_cast<float>(ZAVOUTIL_ConvertValuetoDisplayY(&c->area.scale, v * g));
    };
    const int lastCol = wfdraw::LastColumn(D, c, last);
    float* X = D->pointsX;
    float* Y = D->pointsY;

    if (wave::ZoomedIn(d, c)) {
        // 4. Polyline through the spline values, then the sample dots.
        ZAVOCANVAS_SetDrawArea(cv, &A);
        ZAVOCANVAS_SelectColor(cv, contour);
        const int from = std::max(first, 1) - 1;
        int n = 0;
        for (int col = from; col <= lastCol && n < D->pointCapacity; ++col, ++n) {
            X[n] = static_cast<float>(A.x + col);
            Y[n] = yOf(D->maxLayers[layer][col]);
        }
        ZAVOCANVAS_DrawPolyline(cv, X, Y, n);
        const double shown = wave::ShownLength(c);
        const int64_t r = shown >= 1 ? static_cast<int64_t>(d->audioWidth / static_cast<int64_t>(shown)) : 0;
        if (c->kind == ZAVODRAW_KIND_WAVEFORM && r > 8 && D->splineMode == 1) {
            const uint32_t dot = c->active ? fill : cfg->waveformInactive;
            const int size = r > 16 ? 7 : 5;
            if (r > 16) ZAVOCANVAS_SelectShadowColor(cv, dot);
            ZAVOCANVAS_SelectColor(cv, dot);
            const int64_t B = d->last->viewBegin;
            const int64_t count = std::min<int64_t>(static_cast<int64_t>(shown), D->capacity);
            for (int64_t jj = 0; jj < count; ++jj) {
                const int32_t col = ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, c->timeBase, static_cast<double>(B + jj)) +
                                    D->xOffset;
                if (col < first || col > last) continue;
                const float cy = yOf(D->minLayers[layer][jj]);
                // Dots off the row are clipped anyway; far off, their corner would not fit an int.
                if (!(cy >= A.y - size && cy <= A.y + A.height + size)) continue;
                const float dx = static_cast<float>(A.x + col - size / 2), dy = std::trunc(cy) - size / 2;
                // The canvas fills without a shadow: the shadow is drawn around the dot first.
                if (r > 16)
                    ZAVOCANVAS_OuterShadowRect(cv, static_cast<int32_t>(dx), static_cast<int32_t>(dy), size, size, 2,
                                               static_cast<uint32_t>(size - 1) | (0x60u << 24));
                ZAVOCANVAS_FillRect(cv, static_cast<uint32_t>(size - 1), dx, dy, static_cast<float>(size),
                                    static_cast<float>(size));
            }
            if (r > 16) ZAVOCANVAS_SelectShadowColor(cv, 0);
        }
    } else {
        // 5. The envelope between the minima and maxima of each column.
        first = std::max(first, 0);
        _ZAVORECT clip = A;
        clip.x = A.x + first;
        clip.right = A.x + last;
        ZAVOUTIL_EvalDimensions(&clip, 2);
        ZAVOCANVAS_SetDrawArea(cv, &clip);
        ZAVOCANVAS_SelectColor(cv, contour);
        const int n = lastCol - first + 1;
        if (n > 0) {
            const int N = std::min(2 * n + 4, D->pointCapacity);
            for (int jj = 1; jj <= n; ++jj) {
                const int col = first + jj - 1;
                const float x = static_cast<float>(A.x + col);
                X[jj] = x;
                Y[jj] = yOf(D->maxLayers[layer][col]);
                X[N - 1 - jj] = x;
                Y[N - 1 - jj] = yOf(D->minLayers[layer][col]);
            }
            X[n + 1] = X[n] + 1;
            Y[n + 1] = Y[n];
            X[N - 2 - n] = X[N - 1 - n] + 1;
            Y[N - 2 - n] = Y[N - 1 - n];
            X[0] = X[1] - 1;
            Y[0] = Y[1];
            X[N - 1] = X[N - 2] - 1;
            Y[N - 1] = Y[N - 2];
            ZAVOCANVAS_DrawSymetricPolygon(cv, &clip, X, Y, N, c->active ? fill : cfg->waveformInactive);
        }
    }
    ZAVOCANVAS_ClearDrawArea(cv);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawWaveFormWithGainChange(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    DrawChannel* c = wfdraw::Channel(channel);
    if (!d || !c || !d->last) return 0;
    _ZAVOFORMSTYLE gain = wfdraw::Style(0, 0, 0);
    gain.gain = d->last->gainChange;
    int ok = 1;
    for (const _ZAVOSELECTION& s : d->last->selections) {
        if (!(first < last)) break;
        const int32_t sx = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(ZAVOSELECTION_GetBegin(d->document, &s)));
        const int32_t ex = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(ZAVOSELECTION_GetEnd(d->document, &s)));
        if (ex <= 0 || sx >= last) continue;
        if (first < sx) {
            ok &= ZAVODRAW_DrawWaveForm(d, c, nullptr, first, sx, 0) != 0;
            first = sx;
        }
        const int e = std::min(ex, last);
        ok &= ZAVODRAW_DrawWaveForm(d, c, &wfdraw::kDimmed, first, e, 0) != 0;
        ok &= ZAVODRAW_DrawWaveForm(d, c, &gain, first, e, 0) != 0;
        first = std::max(first, e);
    }
    if (first < last) ok &= ZAVODRAW_DrawWaveForm(d, c, nullptr, first, last, 0) != 0;
    return ok;
}

ZAVO_API int ZAVODRAW_DrawWaveFormWithVisualTools(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    DrawChannel* c = wfdraw::Channel(channel);
    if (!d || !c || !d->last) return 0;
    const _ZAVOVISUALTOOLS* vt = &d->last->vtParams;
    const _ZAVOTIMEBASE* T = c->timeBase;
    const int kind = wfdraw::ToolKind(d);
    // Positions are cut to just outside the drawn columns, so no sum below can overflow.
    const int64_t lo = -1, hi = static_cast<int64_t>(std::max(last, 0)) + 1;
    auto cut = [&](int64_t p) { return static_cast<int>(std::clamp(p, lo, hi)); };
    const int64_t L64 = wave::ToolPos(ZAVODRAW_VisualToolsLeftPosition, d, T);
    const int64_t R64 = wave::ToolPos(ZAVODRAW_VisualToolsRightPosition, d, T);
    const int L = cut(L64), R = cut(R64), M = cut(R64 - (R64 - L64) / 2);
    const bool pastedActive = kind == 6 && ZAVOVISUALTOOLS_IsLayerActive(vt, 2);
    const _ZAVOFORMSTYLE* Q = pastedActive ? &wfdraw::kFaint : nullptr;
    int ok = 1;
    auto draw1 = [&](const _ZAVOFORMSTYLE* s, int a, int b, int layer) {
        ok &= ZAVODRAW_DrawWaveForm(d, c, s, a, b, layer) != 0;
    };
    int h = first;
    if (first < L) {
        h = std::min(last, L);
        draw1(Q, first, h - 1, 0);
    }
    if (L >= last) return ok;
    const int Rp = std::min(R, last);
    const int after = std::max(Rp, 0);
    switch (kind) {
    case 0: draw1(Q, h, last, 0); break;
    case 1: {
        draw1(&wfdraw::kDimmed, h, Rp - 1, 3);
        const int control = ZAVOVISUALTOOLS_GetActiveControl(vt);
        if (control % 2 != 0) {
            draw1(&wfdraw::kColour2, h, Rp - 1, 1);
            draw1(nullptr, h, Rp - 1, 0);
        } else {
            draw1(nullptr, h, Rp - 1, 0);
            draw1(&wfdraw::kColour2, h, Rp - 1, 1);
        }
        draw1(&wfdraw::kColour2, after, last, 1);
        break;
    }
    case 2: {
        draw1(&wfdraw::kDimmed, h, Rp - 1, 3);
        const int m = std::min(M, last);
        draw1(nullptr, h, m - 1, 0);
        draw1(nullptr, std::max(m, 0), Rp - 1, 0);
        draw1(Q, after, last, 0);
        break;
    }
    case 3:
    case 4:
    case 7:
        draw1(&wfdraw::kDimmed, h, Rp - 1, 3);
        draw1(nullptr, h, Rp - 1, 0);
        draw1(Q, after, last, 0);
        break;
    case 5:
        draw1(&wfdraw::kDimmed, h, Rp - 1, 0);
        draw1(nullptr, h, Rp - 1, 3);
        draw1(Q, after, last, 0);
        break;
    case 6: {
        const int PS = cut(wave::ToolPos(ZAVODRAW_VisualToolsStartPastePosition, d, T));
        const int PE = cut(wave::ToolPos(ZAVODRAW_VisualToolsEndPastePosition, d, T));
        const int psC = std::clamp(PS, first, last), peC = std::min(PE, last) - 1;
        if (pastedActive) {
            const int P0 = cut(wave::ToolPos(ZAVODRAW_VisualToolsPastedSignalStartPosition, d, T));
            const int P1 = cut(wave::ToolPos(ZAVODRAW_VisualToolsPastedSignalEndPosition, d, T));
            draw1(&wfdraw::kFaint, h, Rp - 1, 3);
            draw1(&wfdraw::kColour3, std::min(std::max(first, P0), last), std::min(P1, last) - 1, 2);
            draw1(&wfdraw::kOpaque, psC, peC, 1);
            draw1(&wfdraw::kQuarter, after, last, 0);
        } else {
            draw1(&wfdraw::kDimmed, h, Rp - 1, 0);
            draw1(nullptr, h, Rp - 1, 3);
            draw1(&wfdraw::kColour1, psC, peC, 1);
            draw1(Q, after, last, 0);
        }
        break;
    }
    case 8:
        draw1(&wfdraw::kDimmed, h, Rp - 1, 0);
        draw1(Q, after, last, 0);
        break;
    default: return 0;
    }
    return ok;
}

ZAVO_API int ZAVODRAW_FlushWaveForm(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas) return 0;
    return ZAVOCANVAS_DrawCachedPolygons(d->canvas);
}

ZAVO_API int ZAVODRAW_DrawWaveFormBackground(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    DrawChannel* c = wfdraw::Channel(channel);
    if (!d || !c || !d->last || !d->config || !d->canvas) return 0;
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVODRAWCONFIG* cfg = d->config;
    const _ZAVORECT& A = c->area.scale.area;
    int32_t x = A.x, y = A.y, w = A.width, h = A.height;
    if (d->last->drawOptions & 0x100000) {
        ZAVOCANVAS_SelectColor(cv, 0xff000000u);
        ZAVOCANVAS_SetAlphaFactor(cv, 0.0f);
        ZAVOCANVAS_FillRect(cv, 0, x, y, w, h);
        ZAVOCANVAS_SetAlphaFactor(cv, 1.0f);
        return 1;
    }
    if (!(first == 0 && last == d->audioWidth - 1)) {
        x = A.x + first;
        w = last - first + 1;
    }
    if (w <= 0 || h <= 0) return 1;
    const int32_t s = c->area.scale.zeroRow;
    int ok = 1;
    if (s > 0) {
        ok &= ZAVOCANVAS_SelectGradient(cv, cfg->waveformBackgroundGradient[0], cfg->waveformBackgroundGradient[1]) != 0;
        ok &= ZAVOCANVAS_FillVertGradientRect(cv, x, y, w, std::min(h, s), 0) != 0;
        if (s >= h) return ok;
    }
    const int32_t top = std::max(s, 0);
    ok &= ZAVOCANVAS_SelectGradient(cv, cfg->waveformBackgroundGradient[2], cfg->waveformBackgroundGradient[3]) != 0;
    ok &= ZAVOCANVAS_FillVertGradientRect(cv, x, y + top, w, h - top, 0) != 0;
    return ok;
}

ZAVO_API int ZAVODRAW_GetWaveFormMinMax(void* draw, void* channel, int start, int end, float* min, float* max) {
    DrawChannel* c = wfdraw::Channel(channel);
    if (!Draw(draw) || !c || c->kind != ZAVODRAW_KIND_WAVEFORM) return 0;
    const Data* D = wfdraw::DataOf(c);
    if (!D) return 0;
    start = std::max(start, 0);
    end = std::min({end, D->columnCount, D->capacity});
    if (start >= end) return 0;
    float lo = wfdraw::kFloatMax, hi = -wfdraw::kFloatMax;
    const float* lows = D->splineMode == 1 ? D->maxLayers[0] : D->minLayers[0];
    for (int i = start; i < end; ++i) {
        hi = std::max(hi, D->maxLayers[0][i]);
        lo = std::min(lo, lows[i]);
    }
    if (min) *min = lo;
    if (max) *max = hi;
    return 1;
}

ZAVO_API int ZAVODRAW_WaveFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(void* data, int from, int to, int count) {
    auto* D = static_cast<Data*>(data);
    if (!D || count <= 0 || from < 0 || to < 0) return 1;
    const int64_t n = std::min<int64_t>({count, static_cast<int64_t>(D->capacity) - from,
                                         static_cast<int64_t>(D->capacity) - to});
    if (n <= 0) return 1;
    for (int k = 0; k < 4; ++k) {
        std::memmove(D->maxLayers[k] + to, D->maxLayers[k] + from, static_cast<size_t>(n) * sizeof(float));
        std::memmove(D->minLayers[k] + to, D->minLayers[k] + from, static_cast<size_t>(n) * sizeof(float));
    }
    return 1;
}

ZAVO_API int _ZAVODRAW_WaveFormHighlightExtent(void* draw, void* channel, int start, int end, int* top, int* bottom) {
    DrawObject* d = Draw(draw);
    DrawChannel* c = wfdraw::Channel(channel);
    if (!d || !c || !d->last) return 0;
    float lo = 0, hi = 0;
    if (!(start >= 0 && end <= c->area.scale.area.width && ZAVODRAW_GetWaveFormMinMax(d, c, start, end, &lo, &hi))) {
        _ZAVOSELECTION range{};
        range.begin = ZAVOAUDIO_SampleToTime(d->document, d->last->highlightBegin);
        range.end = ZAVOAUDIO_SampleToTime(d->document, d->last->highlightEnd);
        range.active = 1;
        range.track = -1;
        if (!ZAVOAUDIO_GetChannelSelectionMinMaxEx(d->document, c->channel, &lo, &hi, &range)) return 0;
    }
    if (top) *top = ZAVOUTIL_ConvertValuetoDisplayY(&c->area.scale, hi) - 10;
    if (bottom) *bottom = ZAVOUTIL_ConvertValuetoDisplayY(&c->area.scale, lo) + 10;
    return 1;
}

ZAVO_API int _ZAVODRAW_WaveFormHighlightLabel(void* draw, const _ZAVORECT* rect, int* top, int start, int end,
                                              int yOffset) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last || !rect || !top || !d->canvas || !d->config) return 0;
    const char* text = d->last->highlightLabel;
    if (!text[0]) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    int ok = ZAVOCANVAS_SelectFont(cv, &d->config->highlightLabelFont) != 0;
    ok &= ZAVOCANVAS_SelectFontColor(cv, d->config->highlightLabel) != 0;
    const int32_t h = ZAVOCANVAS_TextHeight(cv, text);
    const int32_t w = ZAVOCANVAS_TextWidth(cv, text) + 20;
    const int32_t x = start + (end - start) / 2 + rect->x - w / 2;
    const _ZAVORECT box = MakeRect(x, *top + yOffset - h, w, h);
    ok &= ZAVOCANVAS_DrawText(cv, &box, text, 36) != 0;
    return ok;
}

} // extern "C"
