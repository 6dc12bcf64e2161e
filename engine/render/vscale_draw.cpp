// The value scales right of the channels (amplitude, frequency, power), their horizontal grid
// lines, the zero lines and the scale-kind toolbars that sit in the scale column.
#include <algorithm>
#include <cmath>

#include "render/scales_internal.h"
#include "zavo/zavo_scales.h"

using namespace zavo::render;

namespace {

// Ticks walked per scale at most: far more than any canvas height can show.
constexpr int kMaxWalk = 20000;

struct Pen {
    _ZAVOCANVAS* cv;
    int ok = 1;
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        if (!ZAVOCANVAS_DrawLine(cv, x1, y1, x2, y2)) ok = 0;
    }
    void color(uint32_t c) {
        if (!ZAVOCANVAS_SelectColor(cv, c)) ok = 0;
    }
};

bool vsReady(DrawObject* d) { return d && d->canvas && d->config && d->last; }


int32_t textHeight(_ZAVOCANVAS* cv) { return std::max(0, ZAVOCANVAS_TextHeight(cv, "0")); }

struct Colors {
    uint32_t tick, label;
};
Colors channelColors(DrawObject* d, const DrawChannel& c) {
    const bool on = c.active && ZAVODRAW_IsActive(d);
    return {on ? d->config->scaleTick : d->config->scaleTickInactive,
            on ? d->config->scaleFont.color : d->config->scaleFont.inactiveColor};
}

// Background, selection band, left edge and end marks shared by the scales of a column.
void columnFrame(DrawObject* d, Pen& pen, const _ZAVORECT& S, const Colors& col, bool band, int32_t yA, int32_t yB) {
    _ZAVOCANVAS* cv = d->canvas;
    if (!ZAVOCANVAS_SelectFontColor(cv, col.label)) pen.ok = 0;
    ZAVOCANVAS_SetDrawArea(cv, &S);
    if (!(d->last->drawOptions & 0x100000)) {
        pen.color(d->config->scaleBackground);
        if (!ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(S.x + 1), static_cast<float>(S.y),
                                 static_cast<float>(S.width - 1), static_cast<float>(S.height)))
            pen.ok = 0;
    }
    if (band) {
        // Rows far outside the column are held just outside it.
        const int64_t a = std::clamp<int64_t>(yA, -1, S.height + 1), b = std::clamp<int64_t>(yB, -1, S.height + 1);
        const int32_t upper = static_cast<int32_t>(std::min(a, b)), dist = static_cast<int32_t>(std::llabs(a - b));
        if (dist > 3) {
            ZAVOCANVAS_SelectColor(cv, 0xffffffffu);
            ZAVOCANVAS_SetAlphaFactor(cv, 0.2f);
            ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(S.x + 1), static_cast<float>(S.y + upper),
                                static_cast<float>(S.width), static_cast<float>(dist));
            ZAVOCANVAS_SelectColor(cv, 0xff101000u);
            ZAVOCANVAS_SetAlphaFactor(cv, 0.5f);
            ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(S.x + 1), static_cast<float>(S.y + upper + 1),
                                static_cast<float>(S.width), static_cast<float>(dist - 2));
            ZAVOCANVAS_SetAlphaFactor(cv, 1.0f);
        }
    }
    pen.color(col.tick);
    pen.line(S.x, S.y, S.x, S.y + S.height);
    pen.line(S.x, S.y, S.x + 6, S.y);
    pen.line(S.x, S.y + S.height - 1, S.x + 6, S.y + S.height - 1);
}

void vsLabel(DrawObject* d, const _ZAVORECT& S, int32_t y, int32_t t, const char* text, bool inWidth) {
    if (inWidth)
        ZAVOCANVAS_TextOutInWidth(d->canvas, S.x + 7, S.y + y - t / 2, 47, text);
    else
        ZAVOCANVAS_TextOut(d->canvas, S.x + 7, S.y + y - t / 2, text);
}

bool labelFits(int32_t y, int32_t t, int32_t H) { return t / 2 <= y && y <= H - t / 2; }

// Minor marks at from + j * s / 5 for j in [j0, j1], wherever inside the column.
template <class Row>
void minors(Pen& pen, const _ZAVORECT& S, double from, double s, int j0, int j1, Row row) {
    for (int j = j0; j <= j1; ++j) {
        const int32_t y = row(from + j * s / 5);
        if (y > 0 && y < S.height) pen.line(S.x + 1, S.y + y, S.x + 2, S.y + y);
    }
}

// Decibel values of an amplitude scale's ticks.
int decibelTicks(const DrawChannel& c, double* values) {
    double lower = 0, upper = 0;
    _ZAVODRAW_DecibelScaleBounds(c.scaleArea.maxValue, c.vertStep, &lower, &upper);
    if (upper - lower < 3) {
        values[0] = lower;
        return 1;
    }
    return _ZAVODRAW_DecibelTicks(&c.area, lower, upper, values, 256);
}

void drawAmplitudeScale(DrawObject* d, Pen& pen, const DrawChannel& c) {
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVORECT& S = c.scaleArea.scale.area;
    const _ZAVOAREA& A = c.area;
    const int32_t H = A.scale.area.height;
    const int k = d->last->vScaleKind;
    const _audio_format fmt = ZAVOAUDIO_GetSignalFormat(d->document);
    const int32_t t = textHeight(cv);
    const Colors col = channelColors(d, c);
    auto row = [&](double v) { return ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(&A, k, &fmt, v); };
    const bool band = d->last->vScaleSelBegin != d->last->vScaleSelEnd;
    columnFrame(d, pen, S, col, band, band ? ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(&c.scaleArea, k, &fmt, d->last->vScaleSelBegin) : 0,
                band ? ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(&c.scaleArea, k, &fmt, d->last->vScaleSelEnd) : 0);
    const int32_t origin = c.scaleArea.scale.zeroRow;
    pen.line(S.x + 1, S.y + origin, S.x + 4, S.y + origin);
    char text[64];
    if (A.scale.zeroRow > 0 && A.scale.zeroRow < H && origin - t / 2 > t + 3) {
        ZAVOUTIL_VertScaleZeroString(k, 0, text, sizeof text);
        vsLabel(d, S, origin, t, text, false);
    }
    if (k == 1) {
        double values[256];
        const int n = decibelTicks(c, values);
        for (int i = 0; i < n; ++i) {
            const double amp = std::pow(10.0, values[i] / 20);
            ZAVOUTIL_VertScaleString(1, 0, text, sizeof text, values[i]);
            for (int sign = 1; sign >= -1; sign -= 2) {
                const int32_t y = ZAVOUTIL_ConvertValuetoDisplayY(&A.scale, sign * amp);
                const bool markable = sign > 0 ? (y >= 3 && y < H - 2) : (y > 2 && y < H - 2);
                if (markable) pen.line(S.x + 1, S.y + y, S.x + 4, S.y + y);
                if (markable && labelFits(y, t, H)) vsLabel(d, S, y, t, text, false);
            }
        }
    } else {
        const double s = c.vertStep, T = c.scaleArea.maxValue;
        double lastPos = 0, lastNeg = 0;
        if (s > 0 && std::isfinite(s)) {
            int walked = 0;
            for (double v = s; v < T && walked < kMaxWalk; v += s, ++walked) {
                for (int sign = 1; sign >= -1; sign -= 2) {
                    const int32_t y = row(sign * v);
                    if (!(y > 2 && y < H - 2)) continue;
                    pen.line(S.x + 1, S.y + y, S.x + 4, S.y + y);
                    if (labelFits(y, t, H)) {
                        ZAVOUTIL_VertScaleString(k, 0, text, sizeof text, sign * v);
                        vsLabel(d, S, y, t, text, true);
                    }
                    minors(pen, S, sign * (v - s), sign * s, 1, 4, row);
                    (sign > 0 ? lastPos : lastNeg) = sign * v;
                }
            }
            minors(pen, S, lastPos, s, 1, 4, row);
            minors(pen, S, lastNeg, -s, 1, 4, row);
        }
    }
    ZAVOCANVAS_ClearDrawArea(cv);
}

void spectralScale(DrawObject* d, Pen& pen, const DrawChannel& c) {
    _ZAVOCANVAS* cv = d->canvas;
    const _ZAVORECT& S = c.scaleArea.scale.area;
    const _ZAVOAREA& A = c.area;
    const int32_t H = A.scale.area.height;
    const int f = d->last->sScaleKind;
    const _audio_format fmt = ZAVOAUDIO_GetSignalFormat(d->document);
    const int32_t t = textHeight(cv);
    const Colors col = channelColors(d, c);
    auto row = [&](double v) { return ZAVODRAW_ConvertSpecScaleKindRealYtoDisplayY(&A, f, &fmt, v); };
    const bool band = d->last->sScaleSelBegin != d->last->sScaleSelEnd;
    columnFrame(d, pen, S, col, band,
                band ? ZAVODRAW_ConvertSpecScaleKindRealYtoDisplayY(&c.scaleArea, f, &fmt, d->last->sScaleSelBegin) : 0,
                band ? ZAVODRAW_ConvertSpecScaleKindRealYtoDisplayY(&c.scaleArea, f, &fmt, d->last->sScaleSelEnd) : 0);
    char text[64];
    if (f == 3) {
        const double lo = c.scaleArea.scale.bottomValue, hi = c.scaleArea.scale.topValue;
        double values[256];
        const int n = _ZAVODRAW_LogFrequencyTicks(&A, H, 2.0 * t, lo, hi, values, 256);
        const double l0 = lo > 0 ? std::log10(lo) : 0, lr = hi > 0 && lo > 0 ? std::log10(hi) - l0 : 0;
        int32_t yLabel = 0;
        for (int i = 0; i < n; ++i) {
            const double v = values[i];
            if (v > hi) continue;
            int32_t y = H;
            if (v > 0 && lr != 0) {
                const double r = std::trunc((std::log10(v) - l0) * H / lr);
                y = std::isfinite(r) ? H - static_cast<int32_t>(std::clamp(r, -1e9, 1e9)) : H;
            }
            if (y > 2 && y < H - 2 && labelFits(y, t, H) && std::abs(y - yLabel) > t) {
                pen.line(S.x + 1, S.y + y, S.x + 4, S.y + y);
                ZAVOUTIL_SpecScaleString(f, 0, text, sizeof text, v);
                vsLabel(d, S, y, t, text, false);
                yLabel = y;
            }
        }
    } else {
        const double s = c.vertStep, T = c.scaleArea.maxValue;
        double last = 0;
        if (s > 0 && std::isfinite(s)) {
            int walked = 0;
            for (double v = s; v < T && walked < kMaxWalk; v += s, ++walked) {
                const int32_t y = row(v);
                if (!(y > 2 && y < H - 2)) continue;
                pen.line(S.x + 1, S.y + y, S.x + 4, S.y + y);
                if (labelFits(y, t, H)) {
                    ZAVOUTIL_SpecScaleString(f, 0, text, sizeof text, v);
                    vsLabel(d, S, y, t, text, false);
                }
                minors(pen, S, v - s, s, 1, 4, row);
                last = v;
            }
            minors(pen, S, last, s, 1, 4, row);
        }
    }
    ZAVOCANVAS_ClearDrawArea(cv);
}

void powerScale(DrawObject* d, Pen& pen) {
    _ZAVOCANVAS* cv = d->canvas;
    const DrawChannel& P = d->power;
    const _ZAVORECT& S = P.scaleArea.scale.area;
    const _ZAVOAREA& A = P.area;
    const int32_t H = A.scale.area.height;
    const int32_t t = textHeight(cv);
    const Colors col = channelColors(d, P);
    auto row = [&](double v) { return ZAVOUTIL_ConvertValuetoDisplayY(&A.scale, v); };
    columnFrame(d, pen, S, col, false, 0, 0);
    const double s = P.vertStep, B = P.scaleArea.maxValue;
    double last = 0;
    char text[64];
    if (s < 0 && std::isfinite(s)) {
        int walked = 0;
        for (double v = s; v > B && walked < kMaxWalk; v += s, ++walked) {
            const int32_t y = row(v);
            if (!(y > 2 && y < H - 2)) continue;
            pen.line(S.x + 1, S.y + y, S.x + 4, S.y + y);
            if (labelFits(y, t, H)) {
                ZAVOUTIL_VertScaleString(d->last->vScaleKind, 0, text, sizeof text, v);
                vsLabel(d, S, y, t, text, true);
            }
            minors(pen, S, v - s, s, 1, 4, row);
            last = v;
        }
        minors(pen, S, last, s, 0, 5, row);
    }
    ZAVOCANVAS_ClearDrawArea(cv);
}

// Horizontal extent of a line across an area.
void lineExtent(const _ZAVORECT& a, int32_t x0, int32_t x1, int32_t* from, int32_t* to) {
    if (static_cast<int64_t>(a.right) >= static_cast<int64_t>(a.x) + x1 + 1) {
        *from = a.x + x0;
        *to = a.x + x1;
    } else {
        *from = a.x;
        *to = a.right - 1;
    }
}

bool valueRow(const DrawChannel& c) {
    return c.visible && (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_NAVIGATOR);
}

} // namespace

extern "C" {

ZAVO_API int ZAVODRAW_DrawVertScale(void* draw, int full) {
    DrawObject* d = Draw(draw);
    if (!vsReady(d)) return 0;
    if (d->last->drawOptions & 0x10) return 1;
    _ZAVOCANVASFONT font = d->config->scaleFont;
    if (d->last->drawOptions & 0x100000) font.shadow = 0;
    Pen pen{d->canvas};
    if (!ZAVOCANVAS_SelectFont(d->canvas, &font)) pen.ok = 0;
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        const DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM) {
            drawAmplitudeScale(d, pen, c);
        } else if (c.kind == ZAVODRAW_KIND_SPECTRAL) {
            if (full) {
                spectralScale(d, pen, c);
            } else {
                const _ZAVORECT& S = c.scaleArea.scale.area;
                pen.color(channelColors(d, c).tick);
                pen.line(S.x, S.y, S.x, S.y + S.height);
            }
        }
    }
    if (d->power.visible && d->power.valueGrid) powerScale(d, pen);
    return pen.ok;
}

ZAVO_API int ZAVODRAW_DrawVertScaleGrid(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!vsReady(d)) return 0;
    if (d->last->drawOptions & 0x20) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    Pen pen{cv};
    if (!ZAVOCANVAS_SelectFont(cv, &d->config->scaleFont)) pen.ok = 0;
    const int32_t t = textHeight(cv);
    pen.color(d->config->scaleGrid);
    const int k = d->last->vScaleKind;
    const _audio_format fmt = ZAVOAUDIO_GetSignalFormat(d->document);
    auto hline = [&](const _ZAVOAREA& A, int32_t y) {
        if (!labelFits(y, t, A.scale.area.height)) return;
        int32_t from = 0, to = 0;
        lineExtent(A.scale.area, x0, x1, &from, &to);
        pen.line(from, A.scale.area.y + y, to, A.scale.area.y + y);
    };
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        const DrawChannel& c = d->channels[i];
        if (!valueRow(c) || !c.valueGrid) continue;
        const _ZAVOAREA& A = c.area;
        if (k == 1) {
            double values[256];
            const int n = decibelTicks(c, values);
            for (int j = 0; j < n; ++j) {
                const double amp = std::pow(10.0, values[j] / 20);
                hline(A, ZAVOUTIL_ConvertValuetoDisplayY(&A.scale, amp));
                hline(A, ZAVOUTIL_ConvertValuetoDisplayY(&A.scale, -amp));
            }
        } else if (c.vertStep > 0 && std::isfinite(c.vertStep)) {
            int walked = 0;
            for (double v = c.vertStep; v < c.scaleArea.maxValue && walked < kMaxWalk; v += c.vertStep, ++walked) {
                hline(A, ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(&A, k, &fmt, v));
                hline(A, ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(&A, k, &fmt, -v));
            }
        }
    }
    const DrawChannel& P = d->power;
    if (P.visible && P.valueGrid && P.vertStep < 0 && std::isfinite(P.vertStep)) {
        int walked = 0;
        for (double v = P.vertStep; v > P.scaleArea.maxValue && walked < kMaxWalk; v += P.vertStep, ++walked)
            hline(P.area, ZAVOUTIL_ConvertValuetoDisplayY(&P.area.scale, v));
    }
    return pen.ok;
}

ZAVO_API bool ZAVODRAW_DrawZeroLineEx(void* draw, int32_t x0, int32_t x1, float alpha) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || !d->config) return false;
    Pen pen{d->canvas};
    const bool fade = alpha != 1.0f;
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        const DrawChannel& c = d->channels[i];
        if (!valueRow(c) || !c.valueGrid) continue;
        const _ZAVORECT& a = c.area.scale.area;
        const int32_t origin = c.area.scale.zeroRow;
        if (!(origin > 0 && origin < a.height)) continue;
        pen.color(c.active ? d->config->zeroLine : d->config->inactiveZeroLine);
        int32_t from = 0, to = 0;
        lineExtent(a, x0, x1, &from, &to);
        const float before = fade ? ZAVOCANVAS_SetAlphaFactor(d->canvas, alpha) : 1.0f;
        pen.line(from, a.y + origin, to, a.y + origin);
        if (fade) ZAVOCANVAS_SetAlphaFactor(d->canvas, before >= 0 ? before : 1.0f);
    }
    return pen.ok != 0;
}

ZAVO_API int ZAVODRAW_DrawVertScaleOvelays(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document) return 0;
    if (!d->last || !(d->last->drawOptions & 0x40000000)) return 1;
    if (!d->canvas || !d->config || !ScaleToolbarsAvailable()) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    for (int tb = 0; tb < kToolbarSlots; ++tb) {
        if (ToolbarStateWord(d, tb) == 0) continue;
        const int kind = ZAVOCONFIG_ToolbarKind(tb);
        const int channelKind = kind == 132 ? ZAVODRAW_KIND_WAVEFORM : kind == 260 ? ZAVODRAW_KIND_SPECTRAL : 0;
        if (!channelKind) continue;
        const bool bottom = ZAVOCONFIG_ToolbarAlignment(tb) == 8;
        const DrawChannel* host = nullptr;
        for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
            const DrawChannel& c = d->channels[i];
            if (!c.visible || c.kind != channelKind) continue;
            host = &c;
            if (!bottom) break;
        }
        if (!host) continue;
        const _ZAVORECT& S = host->scaleArea.scale.area;
        const int32_t w = ZAVOCONFIG_ToolbarWidthEx(tb, d->last), h = ZAVOCONFIG_ToolbarHeightEx(tb, d->last);
        const _ZAVORECT R = MakeRect(S.x + 1, bottom ? S.y + S.height - 1 - h - 1 : S.y + 1, w, h);
        d->toolbarRects[tb] = R;
        if (ZAVODRAW_EvalVerticalToolbarControlsRect) ZAVODRAW_EvalVerticalToolbarControlsRect(d, tb, 1, 0);
        const _ZAVORECT saved = bottom ? MakeRect(R.x, R.y - 46, R.width, R.height + 46)
                                       : MakeRect(R.x, R.y, R.width, R.height + 46);
        const _ZAVORECT F = bottom ? MakeRect(R.x, R.y + 6, R.width, R.height - 6) : MakeRect(R.x, R.y, R.width, R.height - 6);
        ZAVOCANVAS_SaveOverlayRect(cv, &saved);
        ZAVOCANVAS_SelectColor(cv, d->config->scaleBackground);
        ZAVOCANVAS_FillRect(cv, 0, static_cast<float>(F.x), static_cast<float>(F.y), static_cast<float>(F.width),
                            static_cast<float>(F.height));
        ZAVOCANVAS_OuterShadowColorRect(cv, F.x, F.y, F.width, F.height, 50, bottom ? 0xffdff000u : 0xff7ff000u,
                                        d->config->scaleBackground);
        ZAVODRAW_DrawToolbar(d, tb);
    }
    return 1;
}

} // extern "C"
