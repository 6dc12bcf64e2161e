// Painting graphs: layout, ticks, scales, grids, curves and the overlays, redone only as far as the
// state changed since the previous paint.
#include "graph_internal.h"
#include "zavo/zavo_config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zavo/zavo_paint.h"
#include "zavokit/zk_time.h"

namespace graph_draw {

using zavograph::Identity;
using zavograph::LogForward;
using zavograph::LogInverse;

double forwardLinear(const _ZAVOSCALEAREA*, double p) { return p; }
double forwardLog(const _ZAVOSCALEAREA*, double p) { return LogForward(p); }
double inverseLinear(const _ZAVOSCALEAREA*, int32_t, double v, int32_t) { return v; }
double inverseLog(const _ZAVOSCALEAREA*, int32_t, double v, int32_t) { return LogInverse(v); }

int32_t sat(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int32_t sat64(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Offsets of a value inside an area, kept within two pixels of it.
int32_t offsetY(const ZavoGraphArea& a, double v) {
    if (std::isnan(v)) return a.scale.area.height + 2;
    return std::clamp(ZAVOUTIL_ConvertValuetoDisplayY(&a.scale, v), -2, a.scale.area.height + 2);
}
int32_t offsetX(const ZavoGraphArea& a, double v) {
    if (std::isnan(v)) return -2;
    return std::clamp(ZAVOUTIL_ConvertRealXtoDisplayX(&a.scale, v), -2, a.scale.area.width + 2);
}
// Unclamped offsets for tick positions, which are tested against the area before use.
int64_t rawY(const ZavoGraphArea& a, double v) { return ZAVOUTIL_ConvertValuetoDisplayY(&a.scale, v); }
int64_t rawX(const ZavoGraphArea& a, double v) { return ZAVOUTIL_ConvertRealXtoDisplayX(&a.scale, v); }

int64_t bottomOf(const _ZAVORECT& r) { return int64_t{r.y} + r.height; }
int64_t rightOf(const _ZAVORECT& r) { return int64_t{r.x} + r.width; }

// Fills an area's conversion fields from a state's view.
void setConversion(const _ZAVOGRAPHDRAW* d, ZavoGraphArea* a, const _ZAVOGRAPHSTATE& s) {
    const _ZAVORECT& r = a->scale.area;
    const double vspan = s.viewVertMax - s.viewVertMin;
    a->scale.zeroRow = vspan != 0 ? sat(std::trunc(r.height * s.viewVertMax / vspan)) : 0;
    a->scale.valueSpan = vspan;
    const double f0 = d->forward(s.viewHorzMin), f1 = d->forward(s.viewHorzMax);
    const double xspan = f1 - f0;
    a->scale.originColumn = xspan != 0 ? sat(std::trunc(r.width - r.width * f1 / xspan)) : 0;
    a->scale.xSpan = xspan;
    a->scale.valueHook = nullptr;
    const bool log = d->forward == LogForward;
    a->scale.forwardXHook = log ? forwardLog : forwardLinear;
    a->scale.inverseXHook = log ? inverseLog : inverseLinear;
    a->horzStart = f0;
    a->horzEnd = f1;
    a->vertStart = s.viewVertMin;
    a->vertEnd = s.viewVertMax;
}

void copyVertical(ZavoGraphArea* to, const ZavoGraphArea& from, double side) {
    to->scale.zeroRow = from.scale.zeroRow;
    to->scale.valueSpan = from.scale.valueSpan;
    to->scale.xSpan = side;
    to->vertStart = from.vertStart;
    to->vertEnd = from.vertEnd;
}

void copyHorizontal(ZavoGraphArea* to, const ZavoGraphArea& from, double side) {
    to->scale.originColumn = from.scale.originColumn;
    to->scale.xSpan = from.scale.xSpan;
    to->scale.forwardXHook = from.scale.forwardXHook;
    to->scale.inverseXHook = from.scale.inverseXHook;
    to->scale.valueSpan = side;
    to->horzStart = from.horzStart;
    to->horzEnd = from.horzEnd;
}

ZavoGraphTicks* newTicks(_ZAVOGRAPHDRAW* d, int32_t count, bool labels) {
    auto* t = static_cast<ZavoGraphTicks*>(ZKMEM_NewEx(d->tickMemory, sizeof(ZavoGraphTicks), 0));
    if (!t) return nullptr;
    t->values = static_cast<double*>(ZKMEM_NewEx(d->tickMemory, int64_t{std::max(count, 1)} * 8, 0));
    t->labels = labels ? static_cast<uint8_t*>(ZKMEM_NewEx(d->tickMemory, std::max(count, 1), 0)) : nullptr;
    if (!t->values || (labels && !t->labels)) return nullptr;
    t->count = count;
    return t;
}

// Ticks of a linear scale: a step near target pixels from the 1-2.5-5 series.
ZavoGraphTicks* linearTicks(_ZAVOGRAPHDRAW* d, int32_t pixels, double lo, double hi, double target, bool labels) {
    const double range = hi - lo;
    if (!std::isfinite(range) || !(range > 0) || pixels <= 0) return newTicks(d, 0, labels);
    const double p = pixels / std::fabs(range);
    double h = 1;
    for (int i = 0; i < 700 && std::fabs(p * h - target) < target; ++i)
        h *= 10;
    static const double kSteps[] = {1, 0.5, 0.25, 0.2, 0.1, 0.05, 0.025, 0.01, 0.005, 0.0025, 0.002, 0.001};
    double step = kSteps[0] * h, best = std::fabs(p * step - target);
    for (double c : kSteps) {
        const double dist = std::fabs(p * c * h - target);
        if (dist < best) {
            best = dist;
            step = c * h;
        }
    }
    const double n = std::trunc(range / step + 2);
    // At most one tick per two pixels.
    if (!std::isfinite(step) || !(step > 0) || !(n >= 0) || n > pixels / 2.0 + 2) return newTicks(d, 0, labels);
    const auto count = static_cast<int32_t>(n);
    ZavoGraphTicks* t = newTicks(d, count, labels);
    if (!t) return nullptr;
    t->step = step;
    const double first = std::trunc(lo / step) * step;
    for (int32_t i = 0; i < count; ++i) {
        t->values[i] = first + i * step;
        if (labels) t->labels[i] = i > 0;
    }
    return t;
}

double pixelOf(const _ZAVOSCALEAREA* a, double v) { return ZAVOUTIL_ConvertRealXtoDisplayX(a, v); }

ZavoGraphTicks* logTicks(_ZAVOGRAPHDRAW* d, const ZavoGraphArea& area) {
    const _ZAVOGRAPHSTATE& s = d->last;
    const int32_t width = area.scale.area.width;
    if (width <= 0) return newTicks(d, 0, true);
    const double lo = s.viewHorzMin, hi = s.viewHorzMax;
    ZAVOCANVAS_SelectFont(d->canvas, &d->config.scaleFont);
    char text[512];
    double spacing = 10;
    std::snprintf(text, sizeof text, "%.*f", s.horzDecimalPlaces, hi);
    int32_t w = ZAVOCANVAS_TextWidth(d->canvas, text);
    if (w > 4) spacing = w + 5;
    std::snprintf(text, sizeof text, "%.*f", s.horzDecimalPlaces, lo);
    w = ZAVOCANVAS_TextWidth(d->canvas, text);
    if (w + 5 >= spacing) spacing = w + 5;
    const double decade = std::pow(10.0, std::floor(std::log10(hi)));
    std::vector<double> values(static_cast<size_t>(width), 0.0);
    std::vector<uint8_t> labels(static_cast<size_t>(width), 0);
    const int n = ZAVOUTIL_CreateLogTicks(&area.scale, pixelOf, width, spacing, 0, values.data(), lo, hi, decade,
                                          labels.data(), width);
    const int count = std::clamp(n, 0, width);
    ZavoGraphTicks* t = newTicks(d, count, true);
    if (!t) return nullptr;
    t->step = 1.0;
    std::copy_n(values.begin(), count, t->values);
    std::copy_n(labels.begin(), count, t->labels);
    return t;
}

void layout(_ZAVOGRAPHDRAW* d) {
    const _ZAVOGRAPHSTATE& s = d->last;
    if (d->tickMemory) ZKMEM_DisposeMemDescr(d->tickMemory);
    d->tickMemory = ZKMEM_CreateMemDescrEx("GraphTicks Memory", 0, 0);
    std::memset(d->plot, 0, sizeof d->plot);
    std::memset(d->left, 0, sizeof d->left);
    std::memset(d->right, 0, sizeof d->right);
    std::memset(&d->top, 0, sizeof d->top);
    std::memset(&d->bottom, 0, sizeof d->bottom);
    const int32_t cw = std::max(s.canvasWidth, 0), ch = std::max(s.canvasHeight, 0);
    d->canvasRect = ZAVOUTIL_DefineRect(0, 0, cw, ch);
    const bool title = (s.flags & ZAVOGRAPH_FLAG_TITLE) && s.title[0];
    int32_t band = 0, reserve = 10;
    if (title) {
        ZAVOCANVAS_SelectFont(d->canvas, &d->config.titleFont);
        const int32_t th = std::clamp(ZAVOCANVAS_TextHeight(d->canvas, s.title), 0, 4096);
        band = th + 10;
        reserve = th + 20;
        d->titleRect = ZAVOUTIL_DefineRect(5, 5, std::max(cw - 10, 0), band);
    } else {
        d->titleRect = ZAVOUTIL_DefineRect(0, 0, 0, 0);
    }
    const int32_t rx = 53, rw = std::max(cw - 106, 0), ry = band + 25;
    const int32_t rh = std::max(ch - reserve - 40, 0);
    d->plotRegion = ZAVOUTIL_DefineRect(rx, ry, rw, rh);
    const int n = std::clamp(s.numberOfViews, 0, 32);
    d->views = n;
    const int32_t vh = n >= 2 ? std::max((rh - n + 1) / n, 0) : rh;
    d->forward = s.horzScaleKind == 1 ? LogForward : Identity;
    d->inverse = s.horzScaleKind == 1 ? LogInverse : Identity;
    int32_t lastBottom = ry + rh;
    for (int i = 0; i < n; ++i) {
        const int32_t top = ry + i * (vh + 1);
        ZavoGraphArea& p = d->plot[i];
        p.scale.area = ZAVOUTIL_DefineRect(rx, top, rw, vh);
        setConversion(d, &p, s);
        const int64_t w = rw, h = vh;
        p.leftPan = ZAVOUTIL_ConvertDisplayXtoRealX(&p.scale, sat64(rawX(p, s.areaHorzMin) + w));
        p.rightPan = ZAVOUTIL_ConvertDisplayXtoRealX(&p.scale, sat64(rawX(p, s.areaHorzMax) - w));
        p.bottomPan = ZAVOUTIL_ConvertDisplayYtoValue(&p.scale, sat64(rawY(p, s.areaVertMin) - h));
        p.topPan = ZAVOUTIL_ConvertDisplayYtoValue(&p.scale, sat64(rawY(p, s.areaVertMax) + h));
        d->left[i].scale.area = ZAVOUTIL_DefineRect(5, top, 48, vh);
        copyVertical(&d->left[i], p, 0);
        d->right[i].scale.area = ZAVOUTIL_DefineRect(rx + rw, top, 48, vh);
        copyVertical(&d->right[i], p, 48);
        lastBottom = top + vh;
    }
    d->top.scale.area = ZAVOUTIL_DefineRect(rx, band + 5, rw, 20);
    d->bottom.scale.area = ZAVOUTIL_DefineRect(rx, lastBottom, rw, 20);
    ZavoGraphArea reference{};
    reference.scale.area = d->plot[0].scale.area;
    if (n == 0) {
        reference.scale.area = ZAVOUTIL_DefineRect(rx, ry, rw, rh);
    }
    setConversion(d, &reference, s);
    copyHorizontal(&d->top, reference, 0);
    copyHorizontal(&d->bottom, reference, 20);
    for (int i = 0; i < n; ++i) {
        for (ZavoGraphArea* a : {&d->left[i], &d->right[i]})
            a->data = s.vertScaleKind == 0
                          ? linearTicks(d, a->scale.area.height, s.viewVertMin, s.viewVertMax, 30, false)
                          : newTicks(d, 0, false);
    }
    for (ZavoGraphArea* a : {&d->top, &d->bottom}) {
        if (s.horzScaleKind == 0)
            a->data = linearTicks(d, a->scale.area.width, s.viewHorzMin, s.viewHorzMax, 40, true);
        else if (s.horzScaleKind == 1)
            a->data = logTicks(d, *a);
        else
            a->data = nullptr;
    }
}

bool buildDisplay(_ZAVOGRAPHDRAW* d) {
    if (d->displayMemory) ZKMEM_DisposeMemDescr(d->displayMemory);
    d->displayMemory = ZKMEM_CreateMemDescrEx("GraphDisplayData Memory", 0, 0);
    if (!d->displayMemory) return false;
    _ZAVOGRAPH* g = d->graph;
    const ZavoGraphConfig& c = d->config;
    for (int v = 0; v < d->views; ++v) {
        ZavoGraphArea& p = d->plot[v];
        auto* dd = static_cast<ZavoGraphDisplay*>(ZKMEM_NewEx(d->displayMemory, sizeof(ZavoGraphDisplay), 0));
        p.data = dd;
        if (!dd) return false;
        const int32_t width = std::max(p.scale.area.width, 0);
        dd->width = width;
        const int32_t inView = ZAVOGRAPH_DataSetCountInView(g, v);
        dd->count = std::clamp(inView, 0, 32);
        int32_t id = ZAVOGRAPH_NextDataSetInView(g, -1, v);
        for (int i = 0; i < dd->count && id < g->nextId; ++i, id = ZAVOGRAPH_NextDataSetInView(g, id, v)) {
            ZavoGraphCurve& cv = dd->curves[i];
            _ZAVOGRAPHDATASET* s = zavograph::FindDataSet(g, id);
            if (!s) break;
            cv.id = id;
            cv.slot = s->channel >= 0 ? (s->channel & 31) : id % 32;
            cv.contour = c.contour[cv.slot];
            cv.fill = c.fill[cv.slot];
            cv.filled = s->properties & 1;
            cv.x = ZKMEM_NewFloatVector(d->displayMemory, width);
            cv.y = ZKMEM_NewFloatVector(d->displayMemory, width);
            cv.valid = false;
            if (cv.x && cv.y && s->dataType == 0)
                cv.valid = ZAVOGRAPH_ExtractDataWindowEx(g, d->inverse, id, cv.x, cv.y, width, p.horzStart,
                                                         p.horzEnd) != 0;
        }
    }
    return true;
}

struct Painter {
    _ZAVOGRAPHDRAW* d;
    _ZAVOCANVAS* cv;
    bool ok = true;
    void step(int r) { ok = ok && r != 0; }
    void text(int32_t x, int32_t y, const char* t) { step(ZAVOCANVAS_TextOut(cv, x, y, t)); }
    void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        step(ZAVOCANVAS_DrawLine(cv, sat64(x1), sat64(y1), sat64(x2), sat64(y2)));
    }
    // Selects the scales' border colour and font; returns the label height.
    int32_t scalePen() {
        step(ZAVOCANVAS_SelectColor(cv, d->config.scaleBorder));
        step(ZAVOCANVAS_SelectFont(cv, &d->config.scaleFont));
        return ZAVOCANVAS_TextHeight(cv, "\xC3\x82pple");
    }
};

void verticalScale(Painter& P, const ZavoGraphArea& a, bool leftSide) {
    const auto* t = static_cast<const ZavoGraphTicks*>(a.data);
    if (!t) return;
    _ZAVOGRAPHDRAW* d = P.d;
    const _ZAVOGRAPHSTATE& s = d->last;
    const int32_t th = P.scalePen();
    const _ZAVORECT& r = a.scale.area;
    const int64_t e = leftSide ? r.right : r.x;
    const int64_t dir = leftSide ? -1 : 1;
    const int64_t top = r.y, bottom = r.bottom;
    char label[64];
    if (t->count > 0) {
        int64_t prev = top + rawY(a, t->values[0] - t->step);
        for (int32_t i = 0; i < t->count; ++i) {
            const int64_t y = top + rawY(a, t->values[i]);
            if (top + th + th / 2 < y && y < bottom) {
                P.line(e, y, e + dir * 3, y);
                std::snprintf(label, sizeof label, "%5.*f", s.vertDecimalPlaces, t->values[i]);
                const int32_t w = ZAVOCANVAS_TextWidth(P.cv, label);
                const int64_t x = leftSide ? e - 6 - w : e + 6;
                P.text(sat64(x), sat64(y - th / 2), label);
            }
            const int64_t q = (y - prev) / 4;
            for (int k = 1; k <= 3; ++k) {
                const int64_t m = prev + k * q;
                if (top < m && m < bottom) P.line(e, m, e + dir, m);
            }
            prev = y;
        }
    }
    P.step(ZAVOCANVAS_SelectFontColor(P.cv, d->config.scaleUnit));
    if (s.vertUnit[0]) {
        const int32_t w = ZAVOCANVAS_TextWidth(P.cv, s.vertUnit);
        P.text(sat64(leftSide ? e - 6 - w : e + 6), sat64(top - 2), s.vertUnit);
    }
}

void horizontalScale(Painter& P, const ZavoGraphArea& a, bool bottomSide) {
    const auto* t = static_cast<const ZavoGraphTicks*>(a.data);
    if (!t) return;
    _ZAVOGRAPHDRAW* d = P.d;
    const _ZAVOGRAPHSTATE& s = d->last;
    const int32_t th = P.scalePen();
    const _ZAVORECT& r = a.scale.area;
    const int64_t e = bottomSide ? r.y : r.bottom;
    const int64_t dir = bottomSide ? 1 : -1;
    const int64_t labelY = bottomSide ? e + 4 : e - th - 4;
    const int32_t n = t->count;
    std::vector<std::string> texts(static_cast<size_t>(std::max(n, 0)));
    std::vector<int32_t> widths(texts.size(), 0);
    std::vector<uint8_t> flags(texts.size(), 0);
    char label[512];
    for (int32_t i = 0; i < n; ++i) {
        flags[i] = t->labels ? t->labels[i] : 0;
        if (i == 0) continue;
        std::snprintf(label, sizeof label, "%0.*f", s.horzDecimalPlaces, t->values[i]);
        texts[i] = label;
        widths[i] = ZAVOCANVAS_TextWidth(P.cv, label);
    }
    // One label for a run of equal texts.
    for (int32_t i = 1; i < n;) {
        int32_t j = i + 1;
        while (j < n && texts[j] == texts[i])
            ++j;
        const int32_t run = j - i;
        for (int32_t k = i + 1; k < j; ++k)
            flags[k] = 0;
        if (run >= 3) {
            flags[i] = 0;
            flags[i + (run - 1) / 2] = 1;
        }
        i = j;
    }
    const auto centre = [&](int32_t i) { return int64_t{r.x} + rawX(a, t->values[i]); };
    if (s.horzScaleKind == 0 && n >= 3) {
        for (;;) {
            int64_t gap = INT64_MAX, prevRight = 0;
            bool have = false;
            int flagged = 0;
            for (int32_t i = 1; i < n; ++i) {
                if (!flags[i]) continue;
                ++flagged;
                const int64_t x = centre(i);
                if (have) gap = std::min(gap, x - widths[i] / 2 - prevRight);
                prevRight = x + widths[i] / 2;
                have = true;
            }
            if (flagged < 2 || gap > 9) break;
            bool keep = true;
            for (int32_t i = 1; i < n; ++i)
                if (flags[i]) {
                    if (!keep) flags[i] = 0;
                    keep = !keep;
                }
        }
    }
    const int32_t unitWidth = s.horzUnit[0] ? ZAVOCANVAS_TextWidth(P.cv, s.horzUnit) : 0;
    const int64_t right = r.right;
    if (n > 0) {
        int64_t prev = centre(0);
        for (int32_t i = 1; i < n; ++i) {
            const int64_t x = centre(i);
            const int64_t half = widths[i] / 2;
            if (flags[i] && r.x < x - half && x + half < right - unitWidth)
                P.text(sat64(x - half), sat64(labelY), texts[i].c_str());
            if (r.x < x - 5 && x + 5 < right - unitWidth) P.line(x, e, x, e + dir * 3);
            if (s.horzScaleKind == 0 && x - prev > 11) {
                const int64_t q = (x - prev) / 4;
                for (int k = 1; k <= 3; ++k) {
                    const int64_t m = prev + k * q;
                    if (r.x < m && m < right) P.line(m, e, m, e + dir);
                }
            }
            prev = x;
        }
    }
    P.step(ZAVOCANVAS_SelectFontColor(P.cv, d->config.scaleUnit));
    if (s.horzUnit[0]) P.text(sat64(right - unitWidth), sat64(labelY), s.horzUnit);
}

// Grid lines across a plot area, drawn as one polyline: the segments that join them run two
// pixels outside the area, where the clip hides them (one translucent call instead of many).
void gridLines(Painter& P, const _ZAVORECT& r, const std::vector<int32_t>& at, bool horizontal) {
    if (at.empty()) return;
    std::vector<float> xs, ys;
    xs.reserve(at.size() * 2);
    ys.reserve(at.size() * 2);
    const float lo = static_cast<float>((horizontal ? r.x : r.y) - 2);
    const float hi = static_cast<float>(int64_t{horizontal ? r.right : r.bottom} + 2);
    for (size_t k = 0; k < at.size(); ++k) {
        const float a = k % 2 ? hi : lo, b = k % 2 ? lo : hi, c = static_cast<float>(at[k]);
        if (horizontal) {
            xs.insert(xs.end(), {a, b});
            ys.insert(ys.end(), {c, c});
        } else {
            xs.insert(xs.end(), {c, c});
            ys.insert(ys.end(), {a, b});
        }
    }
    P.step(ZAVOCANVAS_SetDrawArea(P.cv, &r));
    P.step(ZAVOCANVAS_DrawPolyline(P.cv, xs.data(), ys.data(), static_cast<int>(xs.size())));
    P.step(ZAVOCANVAS_ClearDrawArea(P.cv));
}

void picture(Painter& P) {
    _ZAVOGRAPHDRAW* d = P.d;
    const ZavoGraphConfig& c = d->config;
    const _ZAVOGRAPHSTATE& s = d->last;
    const _ZAVORECT& W = d->canvasRect;
    P.step(ZAVOCANVAS_SetDrawArea(P.cv, &W));
    P.step(ZAVOCANVAS_SelectColor(P.cv, s.windowBackground));
    if (W.width > 0 && W.height > 0) P.step(ZAVOCANVAS_FillRect(P.cv, 0, W.x, W.y, W.width, W.height));
    for (int v = 0; v < d->views; ++v) {
        const _ZAVORECT& r = d->plot[v].scale.area;
        P.step(ZAVOCANVAS_SelectColor(P.cv, c.graphBackground));
        if (r.width > 0 && r.height > 0) P.step(ZAVOCANVAS_FillRect(P.cv, 0, r.x, r.y, r.width, r.height));
        P.step(ZAVOCANVAS_SelectColor(P.cv, c.scaleBorder));
        P.step(ZAVOCANVAS_SetLineStyle(P.cv, 0, 1.0f));
        P.step(ZAVOCANVAS_BorderRect(P.cv, 0, r.x - 1, r.y - 1, r.width + 2, r.height + 2));
    }
    if ((s.flags & ZAVOGRAPH_FLAG_TITLE) && s.title[0] && d->titleRect.width > 0) {
        P.step(ZAVOCANVAS_SelectFont(P.cv, &c.titleFont));
        P.step(ZAVOCANVAS_FillRectangleText(P.cv, &d->titleRect, s.title, 4));
    }
    P.step(ZAVOCANVAS_ClearDrawArea(P.cv));
    for (int v = 0; v < d->views; ++v) {
        verticalScale(P, d->left[v], true);
        verticalScale(P, d->right[v], false);
    }
    horizontalScale(P, d->top, false);
    horizontalScale(P, d->bottom, true);
    // Grids.
    P.step(ZAVOCANVAS_SelectColor(P.cv, c.scaleGrid));
    for (int v = 0; v < d->views; ++v) {
        const ZavoGraphArea& p = d->plot[v];
        const ZavoGraphArea* scale = &d->left[v];
        auto* t = static_cast<const ZavoGraphTicks*>(scale->data);
        if (!t || t->count == 0) {
            scale = &d->right[v];
            t = static_cast<const ZavoGraphTicks*>(scale->data);
        }
        if (!t) continue;
        const _ZAVORECT& r = p.scale.area;
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < t->count; ++i) {
            const int64_t y = r.y + rawY(*scale, t->values[i]);
            if (r.y < y && y < r.bottom) rows.push_back(static_cast<int32_t>(y));
        }
        gridLines(P, r, rows, true);
    }
    {
        auto* t = static_cast<const ZavoGraphTicks*>(d->top.data);
        if (!t || t->count == 0) t = static_cast<const ZavoGraphTicks*>(d->bottom.data);
        if (t)
            for (int v = 0; v < d->views; ++v) {
                const ZavoGraphArea& p = d->plot[v];
                const _ZAVORECT& r = p.scale.area;
                std::vector<int32_t> columns;
                for (int32_t i = 0; i < t->count; ++i) {
                    const int64_t x = r.x + rawX(p, t->values[i]);
                    if (r.x < x && x < r.right) columns.push_back(static_cast<int32_t>(x));
                }
                gridLines(P, r, columns, false);
            }
    }
    // Curves.
    std::vector<float> xs, ys, fy;
    for (int v = 0; v < d->views; ++v) {
        const ZavoGraphArea& p = d->plot[v];
        const auto* dd = static_cast<const ZavoGraphDisplay*>(p.data);
        if (!dd) {
            P.ok = false;
            break;
        }
        const _ZAVORECT& r = p.scale.area;
        const int32_t w = dd->width;
        if (w <= 0) continue;
        P.step(ZAVOCANVAS_SetDrawArea(P.cv, &r));
        xs.resize(static_cast<size_t>(w) + 4);
        ys.resize(static_cast<size_t>(w) + 4);
        for (int32_t i = 0; i < dd->count; ++i) {
            const ZavoGraphCurve& cv = dd->curves[i];
            if (!cv.valid) continue;
            P.step(ZAVOCANVAS_SelectColor(P.cv, cv.contour));
            for (int32_t j = 0; j < w; ++j) {
                xs[j] = static_cast<float>(r.x + j);
                ys[j] = static_cast<float>(r.y + offsetY(p, cv.y[j]));
            }
            const float right1 = static_cast<float>(int64_t{r.right} + 1), bottom1 = static_cast<float>(int64_t{r.bottom} + 1);
            xs[w] = right1;
            ys[w] = ys[w - 1];
            xs[w + 1] = right1;
            ys[w + 1] = bottom1;
            xs[w + 2] = static_cast<float>(r.x - 1);
            ys[w + 2] = bottom1;
            xs[w + 3] = static_cast<float>(r.x - 1);
            ys[w + 3] = ys[0];
            if (cv.filled) {
                // The same polygon as the points above, as one point per column from the column left
                // of the plot to the one right of it, closed along the row below.
                fy.resize(static_cast<size_t>(w) + 2);
                fy[0] = ys[0];
                std::copy(ys.begin(), ys.begin() + w, fy.begin() + 1);
                fy[w + 1] = ys[w - 1];
                P.step(ZAVOCANVAS_DrawCurveArea(P.cv, r.x - 1, fy.data(), w + 2, bottom1, cv.fill));
            }
            P.step(ZAVOCANVAS_DrawPolyline(P.cv, xs.data(), ys.data(), w + 4));
        }
        P.step(ZAVOCANVAS_ClearDrawArea(P.cv));
    }
}

void saveRect(Painter& P, const _ZAVORECT& r) { P.step(ZAVOCANVAS_SaveOverlay(P.cv, r.x, r.y, r.width, r.height)); }
void fill(Painter& P, uint32_t flags, const _ZAVORECT& r) {
    if (r.width > 0 && r.height > 0) P.step(ZAVOCANVAS_FillRect(P.cv, flags, r.x, r.y, r.width, r.height));
}

void selectionOverlay(Painter& P) {
    _ZAVOGRAPHDRAW* d = P.d;
    const _ZAVOGRAPHSTATE& s = d->last;
    if (!(s.selHorzBegin < s.selHorzEnd && s.selVertBegin < s.selVertEnd) || d->views == 0) return;
    const ZavoGraphArea& p0 = d->plot[0];
    const int32_t x1 = offsetX(p0, s.selHorzBegin), x2 = offsetX(p0, s.selHorzEnd);
    const int32_t y1 = offsetY(p0, s.selVertEnd), y2 = offsetY(p0, s.selVertBegin);
    for (int v = 0; v < d->views; ++v) {
        const _ZAVORECT& a = d->plot[v].scale.area;
        const _ZAVORECT r = ZAVOUTIL_DefineRect(a.x + x1, a.y + y1, x2 - x1, y2 - y1);
        if (r.width <= 0 || r.height <= 0) continue;
        saveRect(P, r);
        P.step(ZAVOCANVAS_SelectColor(P.cv, 0xffffffffu));
        ZAVOCANVAS_SetAlphaFactor(P.cv, 0.25f);
        fill(P, 0, r);
        P.step(ZAVOCANVAS_SelectColor(P.cv, 0xff000000u));
        ZAVOCANVAS_SetAlphaFactor(P.cv, 0.15f);
        fill(P, 0, ZAVOUTIL_AdjustedRect(r, 1, 1, -1, -1));
        ZAVOCANVAS_SetAlphaFactor(P.cv, 1.0f);
    }
}

// Copies at most 15 bytes, cut before a partial character.
void cut15(char* text) {
    size_t n = std::strlen(text);
    if (n <= 15) return;
    n = 15;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text[n] = 0;
}

void cursorOverlay(Painter& P) {
    _ZAVOGRAPHDRAW* d = P.d;
    const _ZAVOGRAPHSTATE& s = d->last;
    const ZavoGraphConfig& c = d->config;
    if (!s.cursorVisible) return;
    const int64_t regionBottom = bottomOf(d->plotRegion);
    for (int v = 0; v < d->views; ++v) {
        const ZavoGraphArea& p = d->plot[v];
        const _ZAVORECT& a = p.scale.area;
        if (!ZAVOUTIL_IsInsideArea(&a, s.positionX, s.positionY)) continue;
        const int32_t dx = s.positionX - a.x, dy = s.positionY - a.y;
        const double x = ZAVOUTIL_ConvertDisplayXtoRealX(&p.scale, dx);
        const double value = ZAVOUTIL_ConvertDisplayYtoValue(&p.scale, dy);
        char xt[512], vt[512];
        std::snprintf(xt, sizeof xt, "%3.*f %s", s.horzDecimalPlaces, x, s.horzUnit);
        std::snprintf(vt, sizeof vt, "%3.*f %s", s.vertDecimalPlaces, value, s.vertUnit);
        cut15(xt);
        cut15(vt);
        const _ZAVORECT H = dx >= 15 ? ZAVOUTIL_DefineRect(a.x + 15, a.y + dy, dx - 14, 1)
                                     : ZAVOUTIL_DefineRect(a.x + 1, a.y + dy, dx, 1);
        const _ZAVORECT V = ZAVOUTIL_DefineRect(a.x + dx, a.y + dy + 1, 1,
                                                sat64(regionBottom - (int64_t{a.y} + dy) + 4));
        const bool before = P.ok;
        P.ok = true;
        saveRect(P, ZAVOUTIL_AdjustedRect(H, -1, -1, 1, 1));
        saveRect(P, ZAVOUTIL_AdjustedRect(V, -1, -1, 1, 1));
        if (P.ok) {
            P.step(ZAVOCANVAS_SelectColor(P.cv, c.trackPositionContour));
            fill(P, 0, ZAVOUTIL_DefineRect(H.x, H.y - 1, H.width, 1));
            fill(P, 0, ZAVOUTIL_DefineRect(H.x, H.y + 1, H.width, 1));
            fill(P, 0, ZAVOUTIL_DefineRect(V.x - 1, V.y, 1, V.height));
            fill(P, 0, ZAVOUTIL_DefineRect(V.x + 1, V.y, 1, V.height));
            P.step(ZAVOCANVAS_SelectColor(P.cv, c.trackPosition));
            fill(P, 0, H);
            fill(P, 0, V);
            P.step(ZAVOCANVAS_ClearDrawArea(P.cv));
        }
        const _ZAVORECT B1 = ZAVOUTIL_DefineRect(a.x - 48, a.y + dy - 8, 64, 15);
        const _ZAVORECT B2 = ZAVOUTIL_DefineRect(a.x + dx - 32, sat64(regionBottom + 5), 64, 15);
        if (P.ok) {
            P.step(ZAVOCANVAS_SelectColor(P.cv, c.trackBox));
            saveRect(P, B1);
            fill(P, 12, B1);
            saveRect(P, B2);
            fill(P, 12, B2);
        }
        if (P.ok) {
            P.step(ZAVOCANVAS_SelectFont(P.cv, &c.scaleFont));
            void* painter = ZAVOCANVAS_GetActivePainter(P.cv);
            const _ZAVORECT T1 = ZAVOUTIL_AdjustedRect(B1, -7, -5, 7, 5);
            const _ZAVORECT T2 = ZAVOUTIL_AdjustedRect(B2, -7, -5, 7, 5);
            P.step(ZAVOPAINTER_DrawText(painter, &T1, c.trackText, vt, 4));
            P.step(ZAVOPAINTER_DrawText(painter, &T2, c.trackText, xt, 4));
        }
        P.ok = P.ok && before;
    }
}

void progressBox(Painter& P) {
    _ZAVOGRAPHDRAW* d = P.d;
    const _ZAVOGRAPHSTATE& s = d->last;
    if (d->views == 0) return;
    const _ZAVORECT& a = d->plot[d->views - 1].scale.area;
    const int32_t b = std::min(static_cast<int32_t>(a.width * 0.7), 320);
    if (b <= 0) return;
    const bool withText = s.updateString[0] != 0;
    const int32_t x = a.x + (a.width - b) / 2;
    const int64_t bottom = bottomOf(a);
    const _ZAVORECT box = withText ? ZAVOUTIL_DefineRect(x, sat64(bottom - 55), b, 38)
                                   : ZAVOUTIL_DefineRect(x, sat64(bottom - 43), b, 26);
    const _ZAVORECT bar = ZAVOUTIL_AdjustedRect(box, 10, withText ? 20 : 8, -10, -8);
    saveRect(P, box);
    P.step(ZAVOCANVAS_SelectColor(P.cv, 0xff000000u));
    ZAVOCANVAS_SetAlphaFactor(P.cv, 0.4f);
    fill(P, 20, box);
    ZAVOCANVAS_SetAlphaFactor(P.cv, 1.0f);
    P.step(ZAVOCANVAS_SelectColor(P.cv, 0xffffffffu));
    P.step(ZAVOCANVAS_SetLineStyle(P.cv, 0, 1.0f));
    P.step(ZAVOCANVAS_BorderRect(P.cv, 20, box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1));
    const double progress = std::clamp(std::isfinite(s.updateProgress) ? s.updateProgress : 0.0, 0.0, 1.0);
    const double done = bar.width * progress;
    for (int32_t off = 0; off < bar.width && bar.height > 0; off += 4) {
        ZAVOCANVAS_SetAlphaFactor(P.cv, off < done ? 1.0f : 0.1f);
        fill(P, 0, ZAVOUTIL_DefineRect(bar.x + off, bar.y, std::min(2, bar.width - off), bar.height));
    }
    ZAVOCANVAS_SetAlphaFactor(P.cv, 1.0f);
    if (withText) {
        P.step(ZAVOCANVAS_SelectFont(P.cv, &d->config.progressFont));
        P.text(box.x + 10, box.y + 3, s.updateString);
    }
}

// True when the copy was refreshed.
bool refreshConfig(_ZAVOGRAPHDRAW* d) {
    zavograph::EnsureConfigLoaded();
    const ZavoGraphConfig& g = zavograph::GlobalConfig();
    if (d->config.generation == g.generation) return false;
    d->config = g;
    return true;
}

} // namespace graph_draw

using namespace graph_draw;

namespace zavograph {

double Identity(double v) { return v; }
double LogForward(double v) { return v >= 1 ? std::log10(v) : 0.0; }
double LogInverse(double v) { return std::pow(10.0, v); }

} // namespace zavograph

extern "C" {

ZAVO_API _ZAVOGRAPHDRAW* ZAVOGRAPHDRAW_Create(_ZAVOGRAPH* g) {
    if (!g) return nullptr;
    _ZKMEMDESCR* m = ZKMEM_CreateMemDescrEx("ZAVOGRAPHDRAW Memory", 0, 0);
    if (!m) return nullptr;
    auto* d = static_cast<_ZAVOGRAPHDRAW*>(ZKMEM_NewEx(m, sizeof(_ZAVOGRAPHDRAW), 0));
    if (!d) {
        ZKMEM_DisposeMemDescr(m);
        return nullptr;
    }
    d->memory = m;
    d->graph = g;
    d->forward = d->inverse = Identity;
    ZAVOGRAPHCONTROL_Reset(d);
    refreshConfig(d);
    return d;
}

ZAVO_API ReturnStatus ZAVOGRAPHDRAW_Destroy(_ZAVOGRAPHDRAW* d) {
    if (!d) return 0;
    if (d->displayMemory) ZKMEM_DisposeMemDescr(d->displayMemory);
    if (d->tickMemory) ZKMEM_DisposeMemDescr(d->tickMemory);
    return ZKMEM_DisposeMemDescr(d->memory);
}

ZAVO_API ReturnStatus ZAVOGRAPH_Draw(_ZAVOCANVAS* canvas, _ZAVOGRAPH* g) {
    if (!canvas || !g) return 0;
    if (!g->draw) g->draw = ZAVOGRAPHDRAW_Create(g);
    if (!g->draw) return 0;
    _ZAVOGRAPHSTATE& s = g->state;
    for (int axis = 0; axis < 2; ++axis) {
        zavograph::RecomputeArea(g, axis);
        double& vmin = axis == 0 ? s.viewHorzMin : s.viewVertMin;
        double& vmax = axis == 0 ? s.viewHorzMax : s.viewVertMax;
        const double amin = axis == 0 ? s.areaHorzMin : s.areaVertMin;
        const double amax = axis == 0 ? s.areaHorzMax : s.areaVertMax;
        if (vmin == vmax) {
            vmin = amin;
            vmax = amax;
        } else {
            vmin = std::min(std::max(vmin, amin), amax);
            vmax = std::max(std::min(vmax, amax), amin);
        }
    }
    s.cursorVisible = (s.positionTrackEnabled || g->displayCursorPosition) ? s.mouseOverGraph : 0;
    ZAVOGRAPHDRAW_Update(g->draw, &s, canvas);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHDRAW_Update(_ZAVOGRAPHDRAW* d, const _ZAVOGRAPHSTATE* state, _ZAVOCANVAS* canvas) {
    if (!d || !canvas || !state) return 0;
    d->canvas = canvas;
    int32_t w = 0, h = 0;
    ZAVOCANVAS_GetDimension(canvas, &w, &h);
    ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    const bool recoloured = refreshConfig(d);
    _ZAVOGRAPHSTATE copy = *state;
    copy.canvasWidth = w;
    copy.canvasHeight = h;
    copy.windowBackground = ZAVOCONFIG_WindowBackgroundColor();
    if (copy.updatingCount > 0 && ZKUTILS_GetTimestamp() - copy.updateStartStamp < 200) copy.updatingCount = 0;
    // New colours or fonts: everything is painted again (the state does not show them).
    const int changes = recoloured ? -1 : ZAVOGRAPHSTATE_EvalChanges(&d->last, &copy);
    const bool sized = w > 0 && h > 0;
    if (changes == 0) {
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_CURRENT);
        return sized ? 1 : 0;
    }
    d->last = copy;
    Painter P{d, canvas};
    if (changes == -1) layout(d);
    P.step(ZAVOCANVAS_RestoreOverlay(canvas));
    const bool updating = d->last.updatingCount > 0;
    if (updating && changes == 0x10) {
        progressBox(P);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_CURRENT);
        return P.ok && sized;
    }
    if (changes != 2 && changes != 8 && changes != 10) {
        if (!buildDisplay(d)) P.ok = false;
        picture(P);
    }
    if (updating) {
        P.step(ZAVOCANVAS_SelectColor(canvas, 0x9a000000u));
        for (int v = 0; v < d->views; ++v)
            fill(P, 0, d->plot[v].scale.area);
        progressBox(P);
    } else {
        selectionOverlay(P);
        cursorOverlay(P);
    }
    ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_CURRENT);
    return P.ok && sized;
}

} // extern "C"
