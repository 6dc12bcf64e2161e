// The time ruler under the channels: its tick list (a step chosen so that labels do not touch), the
// ruler itself, the vertical grid lines through the channels and the overlays on the ruler.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/scales_internal.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_scales.h"
#include "zavo/zavo_selection.h"

using namespace zavo::render;

namespace {

constexpr double kMillis[] = {90000000, 72000000, 36000000, 18000000, 9800000, 7200000, 3600000, 1800000,
                              1200000,  600000,   450000,   300000,   150000,  120000,  90000,   60000,
                              30000,    20000,    15000,    10000,    5000,    2000,    1000,    500,
                              250,      200,      100,      50,       25,      20,      10,      5,
                              2,        1,        0.5,      0.2,      0.1,     0.05,    0.02,    0.01,
                              0.005,    0.002,    0.001,    0.0005,   0.0002,  0.0001};
constexpr double kCounts[] = {100000, 50000, 25000, 20000, 10000, 5000, 2500, 2000, 1000, 500,
                              250,    200,   100,   50,    25,    20,   10,   5,    2,    1};
// Steps stay far inside int64 so that twice a step and the tick bounds cannot overflow.
constexpr double kMaxStep = 4.0e15;

_ZAVOHORZSCALEDATA* hsData(DrawObject* d) { return d ? static_cast<_ZAVOHORZSCALEDATA*>(d->hscaleData) : nullptr; }

// The smallest candidate (times factor) whose distance reaches b; none: -1.
template <size_t N>
double smallest(const double (&list)[N], double factor, double b, double (*dist)(double, const void*), const void* ctx) {
    for (size_t i = N; i-- > 0;) {
        const double s = list[i] * factor;
        if (dist(s, ctx) >= b) return s;
    }
    return -1;
}

struct Span {
    double width, length;
};
double tickDistance(double s, const void* ctx) {
    const Span* sp = static_cast<const Span*>(ctx);
    return sp->width * s / sp->length;
}

double decade(const Span& sp, double unit) {
    double g = 1;
    for (int i = 0; i < 40; ++i) {
        const double d = tickDistance(100000 * g * unit, &sp);
        if (!(d > 0 && d < 80)) break;
        g *= 10;
    }
    return g;
}

// The tick step in samples for a kind (Algorithm of the step choice); 1 for an unknown kind.
double chooseStep(DrawObject* d, int kind, double b, const Span& sp) {
    _ZAVOAUDIO* h = d->document;
    switch (kind) {
    case ZAVOSCALE_TIME:
    case ZAVOSCALE_SECONDS:
    case ZAVOSCALE_SMPTE: {
        const double unit = ZAVOAUDIO_SampleRate(h) / 1000.0;
        const double s = smallest(kMillis, unit, b, tickDistance, &sp);
        return s >= 0 ? s : 180000000 * unit;
    }
    case ZAVOSCALE_SAMPLES: {
        const double s = smallest(kCounts, decade(sp, 1), b, tickDistance, &sp);
        return s >= 0 ? s : 100000;
    }
    case ZAVOSCALE_FRAMES: {
        const double f = static_cast<double>(std::max<int64_t>(1, ZAVOAUDIO_FrameLength(h)));
        double s = smallest(kCounts, decade(sp, f) * f, b, tickDistance, &sp);
        if (s < 0) return 100000 * f;
        double dist = tickDistance(s, &sp);
        if (s <= f && dist > b && s > 1) {
            for (int i = 0; i < 64 && dist > b && s > 1; ++i) {
                dist /= 2;
                if (dist >= b) s /= 2;
                else break;
            }
        }
        return s;
    }
    case ZAVOSCALE_BEATS: {
        const double bar = static_cast<double>(ZAVOAUDIO_ScaleBarLength(h));
        const int note = d->last ? d->last->beats.note : 0;
        if (note <= 0) return 4194304 * bar; // a note value that cannot divide takes the fallback
        for (int k = -5; k <= 22; ++k) {
            const double s = std::ldexp(1.0, k) / note * bar;
            if (tickDistance(s, &sp) >= b) return s;
        }
        return 4194304 * bar;
    }
    default: return 1;
    }
}

int64_t wholeStep(double r) {
    if (!(r + 0.5 >= 1)) return 1;
    const double s = std::floor(r + 0.5);
    return s >= kMaxStep ? static_cast<int64_t>(kMaxStep) : static_cast<int64_t>(s);
}

// A position as a whole sample, 0 for NaN, held far inside int64.
int64_t wholeSample(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(v), -4.0e18, 4.0e18));
}

// Offset of the ruler's positions from the document's (the timeline offset in samples).
int64_t timelineShift(DrawObject* d) {
    const double s = d->hscale.viewBegin - d->audioView.viewBegin;
    return wholeSample(s);
}

bool hsReady(DrawObject* d) { return d && d->canvas && d->config && d->document && hsData(d) && d->last; }

uint32_t tickColor(DrawObject* d, bool active) { return active ? d->config->scaleTick : d->config->scaleTickInactive; }

} // namespace

extern "C" {

ZAVO_API void* ZAVODRAW_CreateHorzScaleDisplayData(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->memory) return nullptr;
    void* block = ZKMEM_NewEx(d->memory, sizeof(_ZAVOHORZSCALEDATA), 16);
    if (block) std::memset(block, 0, sizeof(_ZAVOHORZSCALEDATA));
    return block;
}

ZAVO_API const _ZAVOHORZSCALEDATA* _ZAVODRAW_HorzScaleData(void* draw) { return hsData(Draw(draw)); }

ZAVO_API int ZAVODRAW_HorzScalePrepareDisplayData(void* draw) {
    DrawObject* d = Draw(draw);
    if (!hsReady(d) || !ZAVOAUDIO_GetAudioSignal(d->document)) return 0;
    _ZAVOHORZSCALEDATA* hd = hsData(d);
    const _ZAVOAREA& area = d->hscale;
    const double B = area.viewBegin, E = area.viewEnd;
    const int64_t shift = timelineShift(d);
    const int kind = d->last->hScaleKind;

    // Minimum tick spacing from the widest label.
    _ZAVOCANVASFONT font = d->config->scaleFont;
    ZAVOCANVAS_SelectFont(d->canvas, &font);
    char label[64] = "0.00.00";
    if (kind != ZAVOSCALE_BEATS) {
        label[0] = 0;
        ZAVOAUDIO_SampleToTimeString(d->document, wholeSample(E - static_cast<double>(shift)), label, sizeof label);
        for (char* p = label; *p; ++p)
            if (*p >= '0' && *p <= '9') *p = '0';
    }
    const int32_t w = std::max(0, ZAVOCANVAS_TextWidth(d->canvas, label));
    const int64_t b = (static_cast<int64_t>(w) + 12) / 2;

    Span sp{static_cast<double>(area.scale.area.width), E - B};
    if (!(sp.length > 0) || !std::isfinite(sp.length)) sp.length = 1;
    const double r = chooseStep(d, kind, static_cast<double>(b), sp);
    const int64_t step = wholeStep(std::isfinite(r) ? std::min(r, kMaxStep) : 1);
    hd->step = step;

    // Tick list.
    hd->count = 0;
    hd->spacing = 0;
    hd->limitBegin = std::max<int64_t>(0, d->last->limitedBegin);
    const int64_t Bi = wholeSample(B), Ei = wholeSample(E);
    const int64_t start = step * (Bi / step - 1);
    const int64_t end = step * ((Ei + step) / step);
    const int32_t width = d->audioWidth;
    for (int64_t v = start; v < end && hd->count < ZAVOHORZSCALE_MAX_TICKS; v += step) {
        const int64_t sample = v - shift;
        const int32_t x = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(sample));
        if (x >= width) break;
        if (x < -4 * b) {
            // Far left of the view: go on from just before the first column.
            const _ZAVOTIMEBASE* tb = d->mainTb;
            if (tb && tb->columns && tb->count > 0) {
                const int64_t jump = (wholeSample(tb->columns[0]) + shift) / step * step - 2 * step;
                if (jump > v) v = jump - step;
            }
            continue;
        }
        _ZAVOHORZSCALETICK& t = hd->ticks[hd->count++];
        t.x = x;
        t.sample = sample;
        t.labelled = v % (2 * step) == 0;
    }
    if (hd->count >= 2) hd->spacing = static_cast<int64_t>(hd->ticks[1].x) - hd->ticks[0].x;
    _ZAVOHORZSCALETICK& closing = hd->ticks[hd->count];
    closing.x = hd->count > 0 ? static_cast<int32_t>(std::clamp<int64_t>(hd->ticks[hd->count - 1].x + hd->spacing,
                                                                          INT32_MIN, INT32_MAX))
                              : 0;
    closing.sample = 0;
    closing.labelled = false;
    return 1;
}

ZAVO_API int64_t ZAVODRAW_GetHorzScaleStep(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !hsData(d)) return -1;
    return hsData(d)->step;
}

ZAVO_API int ZAVODRAW_HorzScaleGetDisplayXPos(void* draw, int64_t sample) {
    DrawObject* d = Draw(draw);
    const _ZAVOHORZSCALEDATA* hd = hsData(d);
    if (!hd || hd->count < 1 || hd->step < 1) return -1;
    const _ZAVOHORZSCALETICK& first = hd->ticks[0];
    if (sample < first.sample || sample > hd->ticks[hd->count - 1].sample) return -1;
    const float u = static_cast<float>(sample - first.sample) / static_cast<float>(hd->step);
    if (!(u < static_cast<float>(hd->count))) return -1;
    const float whole = std::floor(u);
    const auto i = static_cast<int64_t>(whole);
    return static_cast<int>(std::trunc((u - whole) * static_cast<float>(hd->spacing) + hd->ticks[i].x));
}

ZAVO_API int ZAVODRAW_DrawHorzScale(void* draw, int32_t x0, int32_t x1, bool full) {
    DrawObject* d = Draw(draw);
    if (!hsReady(d)) return 0;
    const uint64_t o = d->last->drawOptions;
    if (o & 0x8) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVODRAWCONFIG& cfg = *d->config;
    const _ZAVOHORZSCALEDATA* hd = hsData(d);
    const _ZAVORECT& r = d->hscale.scale.area;
    const _ZAVORECT clip = (o & 0x10) ? r : MakeRect(r.x, r.y, r.width + 55, r.height);
    const bool active = ZAVODRAW_IsActive(d);
    const uint32_t tick = tickColor(d, active);
    const uint32_t labelColor = active ? cfg.scaleFont.color : cfg.scaleFont.inactiveColor;
    const int32_t sx = r.x, y = r.y;
    if (!full) {
        ZAVOCANVAS_SelectColor(cv, tick);
        return ZAVOCANVAS_DrawLine(cv, sx + x0, y, sx + x1, y);
    }
    _ZAVOCANVASFONT font = cfg.scaleFont;
    if (o & 0x100000) {
        font.shadow = 0;
    } else {
        ZAVOCANVAS_SelectColor(cv, cfg.scaleBackground);
        ZAVOCANVAS_FillRect(cv, 0x3000b, static_cast<float>(clip.x + x0), static_cast<float>(clip.y + 1),
                            static_cast<float>(clip.width), static_cast<float>(clip.height - 1));
    }
    ZAVOCANVAS_SelectColor(cv, tick);
    ZAVOCANVAS_DrawLine(cv, sx + x0, y, sx + x1, y);
    ZAVOCANVAS_SelectFont(cv, &font);
    ZAVOCANVAS_SelectFontColor(cv, labelColor);
    if (!ZAVOCANVAS_SelectColor(cv, tick)) return 0;
    auto marks = [&](double from, double t) {
        for (int k = 0; k < 4; ++k) {
            const double u = from + k * t;
            if (!(u > x0 && u < x1)) continue;
            const int32_t X = sx + static_cast<int32_t>(std::trunc(u + 0.5));
            ZAVOCANVAS_DrawLine(cv, X, y, X, y + 2);
        }
    };
    if (hd->count > 0 && hd->ticks[0].x > 0) {
        const double t = static_cast<double>(hd->spacing) / 5;
        marks(hd->ticks[0].x - static_cast<double>(hd->spacing) + t, t);
    }
    ZAVOCANVAS_SetDrawArea(cv, &clip);
    _ZAVORECT labels = MakeRect(r.x, r.y - 5, r.width + 100, r.height + 10);
    char text[64];
    for (int64_t i = 0; i < hd->count; ++i) {
        const _ZAVOHORZSCALETICK& tk = hd->ticks[i];
        if (tk.x < x1) {
            ZAVOCANVAS_SelectFontColor(cv, labelColor);
            ZAVOCANVAS_SelectColor(cv, tick);
            ZAVOCANVAS_DrawLine(cv, sx + tk.x, y + 2, sx + tk.x, y);
            text[0] = 0;
            ZAVOAUDIO_SampleToTimeString(d->document, tk.sample, text, sizeof text);
            const int32_t w = ZAVOCANVAS_TextWidth(cv, text);
            if (tk.labelled) {
                ZAVOCANVAS_DrawLine(cv, sx + tk.x, y + 8, sx + tk.x, y + 2);
                const int64_t right = static_cast<int64_t>(sx) + tk.x + 4 + w;
                const int64_t beyond = right - (static_cast<int64_t>(r.x) + r.width);
                double alpha = -1;
                if (beyond > 0 && w > 0) alpha = 1.0 - static_cast<double>(beyond) / w;
                if (tk.x < 0 && w > 0) alpha = static_cast<double>(tk.x + w) / w;
                if (alpha >= -0.5)
                    ZAVOCANVAS_SelectFontColor(cv, ZAVOCOLOR_SetAlpha(labelColor, std::clamp(alpha, 0.0, 1.0)));
                const int32_t left = sx + tk.x + 4;
                _ZAVORECT lr = MakeRect(left, labels.y, labels.x + labels.width - left, labels.height);
                ZAVOCANVAS_DrawText(cv, &lr, text, 0x81);
            }
        }
        ZAVOCANVAS_SelectColor(cv, tick);
        const double t = static_cast<double>(static_cast<int64_t>(hd->ticks[i + 1].x) - tk.x) / 5;
        marks(tk.x + t, t);
    }
    ZAVOCANVAS_ClearDrawArea(cv);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawHorzScaleGrid(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!hsReady(d)) return 0;
    const uint64_t o = d->last->drawOptions;
    if (o & 0x20) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVOHORZSCALEDATA* hd = hsData(d);
    int ok = ZAVOCANVAS_SelectColor(cv, d->config->scaleGrid) ? 1 : 0;
    auto line = [&](int32_t X, const _ZAVORECT& a) {
        if (a.height <= 0) return;
        if (!ZAVOCANVAS_DrawLine(cv, X, a.y, X, a.y + a.height - 1)) ok = 0;
    };
    const int numTracks = std::clamp(ZAVOAUDIO_NumCustomTracks(d->document), 0, kCustomTracks);
    for (int64_t i = 0; i < hd->count; ++i) {
        const int32_t x = hd->ticks[i].x;
        if (x < x0 || x > x1) continue;
        const int32_t X = d->hscale.scale.area.x + x;
        for (int c = 0; c < d->numDisplay && c < kDisplayChannels; ++c) {
            const DrawChannel& ch = d->channels[c];
            if (ch.visible && ch.timeGrid) line(X, ch.area.scale.area);
        }
        if (d->power.visible && d->power.timeGrid) line(X, d->power.area.scale.area);
        if (!(o & 0x80))
            for (int t = 0; t < numTracks; ++t)
                if (d->last->tracks[static_cast<size_t>(t)].shown) line(X, d->tracks[t].scale.area);
    }
    return ok;
}

ZAVO_API int ZAVODRAW_DrawHorzScaleOvelays(void* draw) {
    DrawObject* d = Draw(draw);
    if (!hsReady(d)) return 0;
    const uint64_t o = d->last->drawOptions;
    if (!(o & 0x40000000)) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVODRAWCONFIG& cfg = *d->config;
    const _ZAVORECT& sr = d->hscale.scale.area;

    // Scale toolbars (kind 68).
    if (ScaleToolbarsAvailable()) {
        for (int t = 0; t < kToolbarSlots; ++t) {
            if (ZAVOCONFIG_ToolbarKind(t) != 68 || ToolbarStateWord(d, t) == 0) continue;
            const int align = ZAVOCONFIG_ToolbarAlignment(t);
            const int32_t w = ZAVOCONFIG_ToolbarWidthEx(t, d->last), h = ZAVOCONFIG_ToolbarHeightEx(t, d->last);
            const _ZAVORECT R = MakeRect(align == 2 ? sr.x + sr.width - w : sr.x, sr.y + 1, w, h);
            d->toolbarRects[t] = R;
            if (ZAVODRAW_EvalHorizontalToolbarControlsRect) ZAVODRAW_EvalHorizontalToolbarControlsRect(d, t, 1, 0);
            const _ZAVORECT S = align == 2 ? MakeRect(R.x - 46, R.y, R.width + 92, R.height)
                                           : MakeRect(R.x, R.y, R.width + 46, R.height);
            const _ZAVORECT F = align == 2 ? MakeRect(R.x + 6, R.y, R.width - 12, R.height)
                                           : MakeRect(R.x, R.y, R.width - 6, R.height);
            ZAVOCANVAS_SaveOverlayRect(cv, &S);
            ZAVOCANVAS_SelectColor(cv, cfg.scaleBackground);
            ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(F.x), static_cast<float>(F.y), static_cast<float>(F.width),
                                static_cast<float>(F.height));
            ZAVOCANVAS_OuterShadowColorRect(cv, F.x, F.y, F.width, F.height, 50, align == 2 ? 0xffaff000u : 0xffbff000u,
                                            cfg.scaleBackground);
            ZAVODRAW_DrawToolbar(d, t);
        }
    }

    // The timeline-offset box.
    d->overlays[0] = d->overlays[1] = EmptyRect();
    const bool editing = d->document->state && (d->document->state->editions & 1);
    if (ToolbarStateWord(d, 14) == 0 && !editing) return 1;
    const bool right = ScaleToolbarsAvailable() && ZAVOCONFIG_ToolbarAlignment(14) == 2;
    const _ZAVORECT box = MakeRect(right ? sr.x + sr.width - 128 : sr.x + 8, sr.y - 50, 120, 41);
    ZAVOCANVAS_SaveOverlayRect(cv, &box);
    ZAVOCANVAS_SelectColor(cv, cfg.overlayBackground);
    ZAVOCANVAS_FillRect(cv, 8, static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.width),
                        static_cast<float>(box.height));
    char caption[32];
    const char* name = ZAVOAUDIO_GetHorizontalTimelineLabel(d->document);
    std::snprintf(caption, sizeof caption, "Start of %s", name ? name : "");
    ZAVOCANVAS_SelectFont(cv, &cfg.toolControlFont);
    const _ZAVORECT captionRect = MakeRect(box.x + 5, box.y - 3, box.width - 10, 25);
    ZAVOCANVAS_FillRectangleText(cv, &captionRect, caption, 2);
    const _ZAVORECT value = MakeRect(box.x, box.y + 15, box.width, box.height - 15);
    if (!editing) {
        const double offset = ZAVOAUDIO_GetHorizontalTimelineOffset(d->document);
        ZAVODRAWCOMMON_DrawDisplayValue(cv, &value, &cfg.overlayLabelFont, offset >= 0 ? ZAVODISPLAY_NO_SIGN : 0,
                                        d->last->hScaleKind, d->document, offset);
    }
    d->overlays[1] = value;
    if (ZAVOAUDIO_CanChangeHorizontalTimelineOffset(d->document))
        d->overlays[0] = ZAVOUTIL_ComposeRect(&box, &d->toolbarRects[14]);
    return 1;
}

} // extern "C"
