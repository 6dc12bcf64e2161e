// The drawing steps that belong to the draw object as a whole: backgrounds, frame, separators,
// grids, level guides, the memory image, the painting onto a widget and the dispatch of display
// data and drawing to the forms.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/pipe_internal.h"
#include "zavo/zavo_state.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;

namespace {

constexpr uint64_t kOptNoMargins = 0x40;
constexpr uint64_t kOptNavAbove = 0x200;
constexpr uint64_t kOptDisabled = 0x10000;
constexpr uint64_t kOptTransparent = 0x100000;
constexpr uint64_t kOptSystemBackground = 0x4000000;
constexpr uint64_t kOptGuidesOff = 0x4000000000ull;

uint64_t zpOptions(const DrawObject* d) { return d->last ? d->last->drawOptions : 0; }

void zpOrder(int32_t& x1, int32_t& x2) {
    if (x1 > x2) std::swap(x1, x2);
}

int zpFill(_ZAVOCANVAS* cv, uint32_t color, const _ZAVORECT& r) {
    ZAVOCANVAS_SelectColor(cv, color);
    return ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                               static_cast<float>(r.height));
}

// Whether the state asks for the gain preview: a gain other than 1 over at least one selection.
bool zpGainPreview(const _ZAVOSTATE* s) { return s && s->gainChange != 1.0f && !s->selections.empty(); }

// Three lines across a guide: a dark and a grey line one half pixel either side, a light one on it.
int zpGuideLines(_ZAVOCANVAS* cv, const _ZAVORECT& a, double y, bool upper, bool highlighted, bool active) {
    const float x0 = static_cast<float>(a.x), x1 = static_cast<float>(a.x + a.width);
    const float side = highlighted ? 1.0f : 0.6f;
    const float mid = highlighted ? 1.0f : (active ? 0.6f : 0.1f);
    const double dark = upper ? y - 0.5 : y + 0.5, grey = upper ? y + 0.5 : y - 0.5;
    int ok = ZAVOCANVAS_SetLineStyle(cv, 0, 1.0f);
    const struct {
        uint32_t color;
        double y;
        float alpha;
    } lines[3] = {{0xFF808080u, grey, side}, {0xFF424242u, dark, side}, {0xFFC0C0C0u, y, mid}};
    for (const auto& l : lines) {
        ZAVOCANVAS_SelectColor(cv, l.color);
        ZAVOCANVAS_SetAlphaFactor(cv, l.alpha);
        ok &= ZAVOCANVAS_DrawLineF(cv, x0, static_cast<float>(l.y), x1, static_cast<float>(l.y)) ? 1 : 0;
    }
    ZAVOCANVAS_SetAlphaFactor(cv, 1.0f);
    return ok;
}

} // namespace

extern "C" {

ZAVO_API uint32_t ZAVODRAW_BackgroundColor(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->config) return 0;
    return (zpOptions(d) & kOptSystemBackground) ? d->config->systemWindowBackground : d->config->windowBackground;
}

ZAVO_API int ZAVODRAW_DrawAudioFormBackground(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || !d->config) return 0;
    zpOrder(x1, x2);
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        int r = 1;
        switch (c.kind) {
        case ZAVODRAW_KIND_WAVEFORM:
        case ZAVODRAW_KIND_NAVIGATOR: r = ZPIPE_CALL(1, ZAVODRAW_DrawWaveFormBackground, d, &c, x1, x2); break;
        case ZAVODRAW_KIND_SPECTRAL: r = ZPIPE_CALL(1, ZAVODRAW_DrawSpectralFormBackground, d, &c, x1, x2); break;
        case 0:
        case 8:
        case 16: r = 0; break;
        default: break;
        }
        if (!r) return 0;
    }
    return 1;
}

ZAVO_API int ZAVODRAW_DrawPowerFormBackground(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!d->power.visible) return 1;
    zpOrder(x1, x2);
    switch (d->power.kind) {
    case ZAVODRAW_KIND_RMS: return ZPIPE_CALL(1, ZAVODRAW_DrawRmsFormBackground, d, &d->power, x1, x2);
    case 0:
    case 1:
    case 2:
    case 4:
    case 16: return 0;
    default: return 1;
    }
}

ZAVO_API int ZAVODRAW_DrawCanvas(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || !d->config) return 0;
    int ok = ZAVODRAW_DrawAudioFormBackground(d, x1, x2) ? 1 : 0;
    ok &= ZAVODRAW_DrawPowerFormBackground(d, x1, x2) ? 1 : 0;
    ok &= ZPIPE_CALL(1, ZAVODRAW_DrawCustomCanvas, d, std::min(x1, x2), std::max(x1, x2)) ? 1 : 0;
    const uint64_t o = zpOptions(d);
    if (!(o & kOptNoMargins)) {
        const _ZAVORECT r = (o & kOptNavAbove) ? ZAVODRAW_GetDrawAreaRect(d, 1, 0) : d->frame;
        ZAVOCANVAS_SelectColor(d->canvas, ZAVODRAW_IsActive(d) ? d->config->border : d->config->borderInactive);
        ok &= ZAVOCANVAS_ContourRect(d->canvas, 0, static_cast<float>(r.x), static_cast<float>(r.y),
                                     static_cast<float>(r.width), static_cast<float>(r.height))
                  ? 1
                  : 0;
    }
    return ok;
}

ZAVO_API ReturnStatus ZAVODRAW_PaintEx(void* draw, void* painter, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool dim) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || !painter) return 0;
    ZAVOCANVAS_Paint(d->canvas, painter, x, y, width, height);
    if (ZAVODRAW_IsActive(d) && !dim) return 1;
    if (!ZAVOCANVAS_SetPainter(d->canvas, painter)) return 0;
    if (d->config) zpFill(d->canvas, d->config->waveformInactiveOverlay, ZAVODRAW_GetDrawAreaRect(d, 1, 0));
    ZAVOCANVAS_ClearPainter(d->canvas);
    return 1;
}

ZAVO_API int ZAVODRAW_FullRedrawFromMemory(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas) return 0;
    const int copied = ZAVOCANVAS_CopyCanvas(d->canvas, ZAVOCANVAS_TARGET_MEMORY, ZAVOCANVAS_TARGET_MAIN);
    const int reset = ZAVOCANVAS_ResetOverlay(d->canvas);
    return copied && reset ? 1 : 0;
}

ZAVO_API int ZAVODRAW_RestoreMemoryCanvas(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas) return 0;
    zpOrder(x1, x2);
    const _ZAVORECT& av = d->audioView.scale.area;
    const int64_t w = static_cast<int64_t>(x2) - x1 + 1, x64 = static_cast<int64_t>(av.x) + x1;
    if (w > kMaxDimension || x64 < -kMaxDimension || x64 > kMaxDimension) return 0;
    const int32_t x = static_cast<int32_t>(x64);
    return ZAVOCANVAS_MoveBlock2(d->canvas, ZAVOCANVAS_TARGET_MEMORY, x, av.y, static_cast<int32_t>(w), av.height, 0,
                                 x, av.y);
}

ZAVO_API int ZAVODRAW_MoveAudioCanvas_DEPRECATED_CAN_BE_DELETED(void* draw, int32_t from, int32_t to, int32_t width) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || width <= 0) return 0;
    int ok = 1;
    auto moveRows = [&](const _ZAVORECT& r) {
        if (r.width <= 0 || r.height <= 0) return;
        ok &= ZAVOCANVAS_MoveBlock(d->canvas, r.x + from, r.y, width, r.height, r.x + to, r.y) ? 1 : 0;
    };
    moveRows(d->markers.scale.area);
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM) {
            moveRows(c.area.scale.area);
            if (c.data) ZPIPE_CALL(1, ZAVODRAW_WaveFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED, c.data, from, to, width);
        } else if (c.kind == ZAVODRAW_KIND_SPECTRAL && c.data) {
            ZPIPE_CALL(1, ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED, c.data, from, to, width);
        }
    }
    for (const auto& t : d->tracks) moveRows(t.scale.area);
    return ok;
}

ZAVO_API int ZAVODRAW_DrawSeparators(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (zpOptions(d) & kOptTransparent) return 1;
    if (!d->canvas || !d->config) return 0;
    const uint32_t color = d->config->showChannelSeparator ? d->config->channelSeparator : d->config->windowBackground;
    int result = 1;
    auto fill = [&](const _ZAVORECT& r) {
        if (!result || r.width <= 0 || r.height <= 0) return;
        result = zpFill(d->canvas, color, r);
    };
    for (int i = 0; i < d->separatorCounts[1] && 3 + i < 96; ++i) fill(d->separators[3 + i]);
    for (int t = 0; t < kCustomTracks; ++t) fill(d->separators[96 + t]);
    if (d->power.visible) fill(d->separators[2]);
    return result;
}

ZAVO_API int ZAVODRAW_DrawScaleGrids(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    zpOrder(x1, x2);
    const int a = ZPIPE_CALL(1, ZAVODRAW_DrawHorzScaleGrid, d, x1, x2);
    const int b = ZPIPE_CALL(1, ZAVODRAW_DrawVertScaleGrid, d, x1, x2);
    const bool c = ZPIPE_CALL(true, ZAVODRAW_DrawZeroLineEx, d, x1, x2, 1.0f);
    return a && b && c ? 1 : 0;
}

ZAVO_API int ZAVODRAW_DrawLevelGuides(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || !d->config || !d->last) return 0;
    (void)x1;
    (void)x2;
    const _ZAVOSTATE* st = d->last;
    if (st->drawOptions & (kOptGuidesOff | kOptDisabled)) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    const double g = std::isfinite(st->levelGuides) ? st->levelGuides : 0.0;
    const bool highlighted = st->levelGuidesHighlight != 0;
    const float alpha = highlighted ? 0.1f : 0.05f;
    int ok = ZAVOCANVAS_SaveContext(cv);
    for (int i = 0; ok && i < d->numDisplay && i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible || c.kind != ZAVODRAW_KIND_WAVEFORM) continue;
        const _ZAVORECT a = c.area.scale.area;
        if (a.width <= 0 || a.height <= 0) continue;
        const uint32_t color = c.active ? d->config->levelGuidesBackground : d->config->levelGuidesBackgroundInactive;
        // Rows beyond the area act like its edges (keeps the sums below inside int32).
        const int32_t yu = std::clamp(ZAVOUTIL_ConvertValuetoDisplayY(&c.area.scale, g), -1, a.height + 1);
        const int32_t yl = std::clamp(ZAVOUTIL_ConvertValuetoDisplayY(&c.area.scale, -g), -1, a.height + 1);
        if (yu > 0) {
            ZAVOCANVAS_SetAlphaFactor(cv, alpha);
            ok &= zpFill(cv, color, MakeRect(a.x, a.y, a.width, std::min(yu, a.height)));
            ZAVOCANVAS_SetAlphaFactor(cv, 1.0f);
            if (yu < a.height) ok &= zpGuideLines(cv, a, static_cast<double>(a.y) + yu, true, highlighted, c.active);
        }
        if (yl < a.height) {
            const int32_t top = std::max(yl, 0);
            ZAVOCANVAS_SetAlphaFactor(cv, alpha);
            ok &= zpFill(cv, color, MakeRect(a.x, a.y + top, a.width, a.height - top));
            ZAVOCANVAS_SetAlphaFactor(cv, 1.0f);
            if (yl > 0) ok &= zpGuideLines(cv, a, static_cast<double>(a.y) + yl, false, highlighted, c.active);
        }
        if (st->levelGuideHighlighted[1] == i) {
            const _ZAVORECT box = MakeRect(a.x + a.width - 1 - 87, a.y + std::max(yu, 42) - 34, 80, 26);
            ZAVOCANVAS_SelectColor(cv, d->config->overlayBackground);
            ok &= ZAVOCANVAS_FillRect(cv, 15, static_cast<float>(box.x), static_cast<float>(box.y),
                                      static_cast<float>(box.width), static_cast<float>(box.height));
            char text[128] = {0};
            if (zp_ZAVODRAW_VerticalScaleString &&
                zp_ZAVODRAW_VerticalScaleString(d, ZAVODRAW_KIND_WAVEFORM, 1, text, sizeof text,
                                                ZAVOUTIL_AdjustVertScaleValue(st->vScaleKind, g))) {
                const _ZAVORECT tr = MakeRect(box.x, box.y + 1, box.width, box.height);
                ZAVOCANVAS_SelectFont(cv, &d->config->overlayLabelFont);
                ZAVOCANVAS_SelectFontColor(cv, d->config->overlayLabelFont.color);
                ZAVOCANVAS_FillRectangleText(cv, &tr, text, 0);
            }
        }
    }
    ZAVOCANVAS_SetAlphaFactor(cv, 1.0f);
    ZAVOCANVAS_RestoreContext(cv);
    return ok ? 1 : 0;
}

ZAVO_API int ZAVODRAW_ProcessAudioToDisplay(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!d->document || !ZAVOAUDIO_GetAudioSignal(d->document)) return 1;
    zpOrder(x1, x2);
    int ok = 1;
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_NAVIGATOR)
            ok &= ZPIPE_CALL(1, ZAVODRAW_ProcessWaveFormToDisplay, d, &c, x1, x2) ? 1 : 0;
        else if (c.kind == ZAVODRAW_KIND_SPECTRAL)
            ok &= ZPIPE_CALL(1, ZAVODRAW_ProcessSpectralFormToDisplay, d, &c, x1, x2) ? 1 : 0;
    }
    return ok;
}

ZAVO_API int ZAVODRAW_ProcessPowerToDisplay(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!d->document || !ZAVOAUDIO_GetAudioSignal(d->document)) return 1;
    if (!d->power.visible || d->power.kind != ZAVODRAW_KIND_RMS) return 1;
    zpOrder(x1, x2);
    return ZPIPE_CALL(1, ZAVODRAW_ProcessRmsFormToDisplay, d, &d->power, x1, x2);
}

ZAVO_API int ZAVODRAW_DrawAudioForm(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas) return 0;
    if (!ZAVOCANVAS_InitializePolygonCache(d->canvas)) return 0;
    zpOrder(x1, x2);
    const int tools = ZAVOSTATE_VisualToolsKind(d->last);
    const bool gain = zpGainPreview(d->last);
    int ok = 1;
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        const bool withTools = c.active && tools != 0;
        int r = 1;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_NAVIGATOR) {
            if (withTools) {
                if (tools > 8) continue;
                r = ZPIPE_CALL(1, ZAVODRAW_DrawWaveFormWithVisualTools, d, &c, x1, x2);
            } else if (c.kind == ZAVODRAW_KIND_WAVEFORM && gain && c.active) {
                r = ZPIPE_CALL(1, ZAVODRAW_DrawWaveFormWithGainChange, d, &c, x1, x2);
            } else {
                r = ZPIPE_CALL(1, ZAVODRAW_DrawWaveForm, d, &c, nullptr, x1, x2, 0);
            }
        } else if (c.kind == ZAVODRAW_KIND_SPECTRAL) {
            r = gain ? ZPIPE_CALL(1, ZAVODRAW_DrawSpectralFormWithGainChange, d, &c, x1, x2)
                     : ZPIPE_CALL(1, ZAVODRAW_DrawSpectralForm, d, &c, nullptr, x1, x2);
        }
        ok &= r ? 1 : 0;
    }
    ok &= ZPIPE_CALL(1, ZAVODRAW_FlushWaveForm, d) ? 1 : 0;
    return ok;
}

ZAVO_API int ZAVODRAW_DrawPowerForm(void* draw, int32_t x1, int32_t x2) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!ZAVODRAW_ClearPowerFormProcessThreads(d)) return 0;
    if (!d->power.visible) return 1;
    if (!d->canvas || !ZAVOCANVAS_InitializePolygonCache(d->canvas)) return 0;
    zpOrder(x1, x2);
    DrawChannel& p = d->power;
    if (p.kind == ZAVODRAW_KIND_RMS) {
        const int tools = ZAVOSTATE_VisualToolsKind(d->last);
        int r = 1;
        if (tools >= 1 && tools <= 7)
            r = ZPIPE_CALL(1, ZAVODRAW_DrawRmsFormWithVisualTools, d, &p, x1, x2);
        else if (tools <= 8)
            r = zpGainPreview(d->last) ? ZPIPE_CALL(1, ZAVODRAW_DrawRmsFormWithGainChange, d, &p, x1, x2)
                                       : ZPIPE_CALL(1, ZAVODRAW_DrawRmsForm, d, &p, nullptr, x1, x2, 0);
        const int f = ZPIPE_CALL(1, ZAVODRAW_FlushRmsForm, d);
        return r && f ? 1 : 0;
    }
    const int f = ZPIPE_CALL(1, ZAVODRAW_FlushRmsForm, d);
    if (p.kind == 0 || p.kind == 1 || p.kind == 2 || p.kind == 4) return 0;
    return f;
}

} // extern "C"
