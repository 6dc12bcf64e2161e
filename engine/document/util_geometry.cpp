// Rectangles, hit tests, points, scale areas, logarithmic ticks and the gain and scale texts.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "zavo/zavo_util.h"
#include "zavokit/zk_debug.h"

namespace {

_ZAVORECT emptyRect() { return _ZAVORECT{0, 0, 0, 0, -1, -1}; }
_ZAVORECTF emptyRectF() { return _ZAVORECTF{0, 0, 0, 0, -1, -1}; }

// Cleans a typed number: digits and signs kept, ',' and '.' become the locale's decimal point.
// Marks: '%' percent, 'x', 'X', '*' factor (when marks are wanted). At most 256 characters read.
struct CleanText {
    char text[256 * 8 + 1];
    bool percent = false;
    bool factor = false;
};

void cleanNumber(const char* in, bool marks, CleanText& out) {
    const lconv* lc = std::localeconv();
    const char* point = (lc && lc->decimal_point && *lc->decimal_point) ? lc->decimal_point : nullptr;
    size_t n = 0;
    const size_t cap = sizeof out.text - 1;
    for (int i = 0; i < 256 && in[i]; ++i) {
        const char c = in[i];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
            if (n < cap) out.text[n++] = c;
        } else if (c == ',' || c == '.') {
            const char* p = point ? point : ".";
            for (; *p && n < cap; ++p) out.text[n++] = *p;
        } else if (marks && c == '%') {
            out.percent = true;
        } else if (marks && (c == 'x' || c == 'X' || c == '*')) {
            out.factor = true;
        }
    }
    out.text[n] = 0;
}

bool readNumber(const char* text, double& v) {
    char* end = nullptr;
    v = std::strtod(text, &end);
    return end != text && !std::isnan(v);
}

// a + b - 1 (sign 1) or a - b + 1 (sign -1); integer results saturate at the type's range so
// extreme coordinates never overflow.
template <typename T>
T edgeSum(T a, T b, int sign) {
    if constexpr (std::is_integral_v<T>) {
        const int64_t v = sign > 0 ? int64_t{a} + b - 1 : int64_t{a} - b + 1;
        return static_cast<T>(std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
        return sign > 0 ? a + b - 1 : a - b + 1;
    }
}

// Completes a rectangle from two of its descriptions: 1 position from corner and size, 2 size from
// the corners, 4 corner from position and size. Shared by the integer and float rectangles.
template <class Rect> int evalDimensions(Rect* r, int mode) {
    if (!r) return 0;
    switch (mode) {
    case 1:
        r->x = edgeSum(r->right, r->width, -1);
        r->y = edgeSum(r->bottom, r->height, -1);
        return 1;
    case 2:
        r->width = edgeSum(r->right, r->x, -1);
        r->height = edgeSum(r->bottom, r->y, -1);
        return r->width > 0 && r->height > 0;
    case 4:
        r->right = edgeSum(r->x, r->width, 1);
        r->bottom = edgeSum(r->y, r->height, 1);
        return 1;
    default:
        return 0;
    }
}

} // namespace

extern "C" {

ZAVO_API int ZAVOUTIL_EvalDimensions(_ZAVORECT* r, int mode) {
    return evalDimensions(r, mode);
}

ZAVO_API _ZAVORECT ZAVOUTIL_DefineRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    _ZAVORECT r{x, y, w, h, 0, 0};
    ZAVOUTIL_EvalDimensions(&r, 4);
    return r;
}

ZAVO_API _ZAVORECT ZAVOUTIL_ExtractRectFromArea(const _ZAVORECT* r) { return r ? *r : emptyRect(); }
ZAVO_API _ZAVORECT* ZAVOUTIL_ExtractRectPointerFromArea(_ZAVORECT* r) { return r; }

ZAVO_API int ZAVOUTIL_AdjustRect(_ZAVORECT* r, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
    if (!r) return 0;
    r->x += dl;
    r->y += dt;
    r->right += dr;
    r->bottom += db;
    ZAVOUTIL_EvalDimensions(r, 2);
    return 1;
}

ZAVO_API _ZAVORECT ZAVOUTIL_AdjustedRect(_ZAVORECT r, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
    ZAVOUTIL_AdjustRect(&r, dl, dt, dr, db);
    return r;
}

ZAVO_API int ZAVOUTIL_ChangeRectWidth(_ZAVORECT* r, int32_t w) {
    if (!r) return 0;
    r->width = w;
    return ZAVOUTIL_EvalDimensions(r, 4);
}
ZAVO_API int ZAVOUTIL_ChangeRectHeight(_ZAVORECT* r, int32_t h) {
    if (!r) return 0;
    r->height = h;
    return ZAVOUTIL_EvalDimensions(r, 4);
}
ZAVO_API int ZAVOUTIL_ChangeRectLeft(_ZAVORECT* r, int32_t c) {
    if (!r) return 0;
    r->x = c < r->right ? c : r->right;
    return ZAVOUTIL_EvalDimensions(r, 2);
}
ZAVO_API int ZAVOUTIL_ChangeRectRight(_ZAVORECT* r, int32_t c) {
    if (!r) return 0;
    r->right = c > r->x ? c : r->x;
    return ZAVOUTIL_EvalDimensions(r, 2);
}
ZAVO_API int ZAVOUTIL_ChangeRectTop(_ZAVORECT* r, int32_t row) {
    if (!r) return 0;
    r->y = row < r->bottom ? row : r->bottom;
    return ZAVOUTIL_EvalDimensions(r, 2);
}
ZAVO_API int ZAVOUTIL_ChangeRectBottom(_ZAVORECT* r, int32_t row) {
    if (!r) return 0;
    r->bottom = row > r->y ? row : r->y;
    return ZAVOUTIL_EvalDimensions(r, 2);
}
ZAVO_API int ZAVOUTIL_MoveRectLeft(_ZAVORECT* r, int32_t p) {
    if (!r) return 0;
    r->x = p;
    return ZAVOUTIL_EvalDimensions(r, 4);
}
ZAVO_API int ZAVOUTIL_MoveRectTop(_ZAVORECT* r, int32_t p) {
    if (!r) return 0;
    r->y = p;
    return ZAVOUTIL_EvalDimensions(r, 4);
}
ZAVO_API int ZAVOUTIL_MoveRectRight(_ZAVORECT* r, int32_t p) {
    if (!r) return 0;
    r->right = p;
    return ZAVOUTIL_EvalDimensions(r, 1);
}
ZAVO_API int ZAVOUTIL_MoveRectBottom(_ZAVORECT* r, int32_t p) {
    if (!r) return 0;
    r->bottom = p;
    return ZAVOUTIL_EvalDimensions(r, 1);
}

ZAVO_API int ZAVOUTIL_IsRectValid(const _ZAVORECT* r) { return r && r->width > 0 && r->height > 0; }

ZAVO_API _ZAVORECT ZAVOUTIL_ComposeRect(const _ZAVORECT* a, const _ZAVORECT* b) {
    if (!ZAVOUTIL_IsRectValid(b)) return a ? *a : emptyRect();
    if (!ZAVOUTIL_IsRectValid(a)) return *b;
    _ZAVORECT r{};
    r.x = a->x < b->x ? a->x : b->x;
    r.y = a->y < b->y ? a->y : b->y;
    r.right = a->right > b->right ? a->right : b->right;
    r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
    ZAVOUTIL_EvalDimensions(&r, 2);
    return r;
}

ZAVO_API _ZAVORECT ZAVOUTIL_InterectionRect(const _ZAVORECT* a, const _ZAVORECT* b) {
    if (!a || !b) return emptyRect();
    _ZAVORECT r{};
    r.x = a->x > b->x ? a->x : b->x;
    r.y = a->y > b->y ? a->y : b->y;
    r.right = a->right < b->right ? a->right : b->right;
    r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    if (!ZAVOUTIL_EvalDimensions(&r, 2)) return emptyRect();
    return r;
}

ZAVO_API int32_t ZAVOUTIL_IntersectionWidth(int32_t a, int32_t la, int32_t b, int32_t lb) {
    int64_t a0 = a, a1 = static_cast<int64_t>(a) + la, b0 = b, b1 = static_cast<int64_t>(b) + lb;
    if (a1 < a0) std::swap(a0, a1);
    if (b1 < b0) std::swap(b0, b1);
    const int64_t lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
    return hi > lo ? static_cast<int32_t>(hi - lo) : 0;
}

ZAVO_API int ZAVOUTIL_CompareRect(const _ZAVORECT* a, const _ZAVORECT* b) {
    if (!a || !b) return 0;
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

ZAVO_API int ZAVOUTIL_PrintRect(const _ZAVORECT* r) {
    if (!r) return 0;
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "{ l:%d, t:%d, r:%d, b:%d, w:%d, h:%d}", r->x, r->y, r->right, r->bottom,
              r->width, r->height);
    return 1;
}

ZAVO_API int ZAVOUTIL_EvalDimensionsF(_ZAVORECTF* r, int mode) {
    return evalDimensions(r, mode);
}

ZAVO_API _ZAVORECTF ZAVOUTIL_DefineRectF(float x, float y, float w, float h) {
    _ZAVORECTF r{x, y, w, h, 0, 0};
    ZAVOUTIL_EvalDimensionsF(&r, 4);
    return r;
}

ZAVO_API _ZAVORECTF ZAVOUTIL_ConvertRectToFloat(const _ZAVORECT* r) {
    if (!r) return emptyRectF();
    return _ZAVORECTF{static_cast<float>(r->x),     static_cast<float>(r->y),     static_cast<float>(r->width),
                      static_cast<float>(r->height), static_cast<float>(r->right), static_cast<float>(r->bottom)};
}

ZAVO_API int ZAVOUTIL_AdjustRectF(_ZAVORECTF* r, float dl, float dt, float dr, float db) {
    if (!r) return 0;
    r->x += dl;
    r->y += dt;
    r->right += dr;
    r->bottom += db;
    ZAVOUTIL_EvalDimensionsF(r, 2);
    return 1;
}

ZAVO_API _ZAVORECTF ZAVOUTIL_AdjustedRectF(const _ZAVORECTF* r, float dl, float dt, float dr, float db) {
    if (!r) return emptyRectF();
    _ZAVORECTF c = *r;
    ZAVOUTIL_AdjustRectF(&c, dl, dt, dr, db);
    return c;
}

// ---- Hit tests (64-bit sums so extreme coordinates never wrap) ----

ZAVO_API int ZAVOUTIL_IsInsideRect(const _ZAVORECT* r, int32_t x, int32_t y) {
    if (!r) return 0;
    return x >= r->x && y >= r->y && x < int64_t{r->x} + r->width && y < int64_t{r->y} + r->height;
}
ZAVO_API int ZAVOUTIL_IsInsideArea(const _ZAVORECT* r, int32_t x, int32_t y) { return ZAVOUTIL_IsInsideRect(r, x, y); }

ZAVO_API int ZAVOUTIL_IsInsideRectEx(const _ZAVORECT* r, int32_t x, int32_t y, int32_t mx, int32_t my) {
    if (!r) return 0;
    return x >= int64_t{r->x} - mx && y >= int64_t{r->y} - my && x < int64_t{r->x} + r->width + 2 * int64_t{mx} &&
           y < int64_t{r->y} + r->height + 2 * int64_t{my};
}
ZAVO_API int ZAVOUTIL_IsInsideRectTop(const _ZAVORECT* r, int32_t band, int32_t x, int32_t y) {
    if (!r) return 0;
    return x >= r->x && y >= r->y && x < int64_t{r->x} + r->width && y < int64_t{r->y} + band;
}
ZAVO_API int ZAVOUTIL_IsInsideRectBottom(const _ZAVORECT* r, int32_t band, int32_t x, int32_t y) {
    if (!r) return 0;
    const int64_t e = int64_t{r->y} + r->height;
    return x >= r->x && x < int64_t{r->x} + r->width && y >= e - band && y < e;
}
ZAVO_API int ZAVOUTIL_IsInsideRectTopLeft(const _ZAVORECT* r, int32_t ch, int32_t cw, int32_t x, int32_t y) {
    if (!r) return 0;
    return x >= r->x && y >= r->y && x < int64_t{r->x} + cw && y < int64_t{r->y} + ch;
}
ZAVO_API int ZAVOUTIL_IsInsideRectTopRight(const _ZAVORECT* r, int32_t ch, int32_t cw, int32_t x, int32_t y) {
    if (!r) return 0;
    return x >= int64_t{r->right} - cw && x < r->right && y >= r->y && y < int64_t{r->y} + ch;
}
ZAVO_API int ZAVOUTIL_IsInsideEllipse(const _ZAVORECT* r, int32_t x, int32_t y) {
    if (!ZAVOUTIL_IsInsideRect(r, x, y)) return 0;
    const float a = r->width / 2.0f, b = r->height / 2.0f;
    const float cx = r->x + a, cy = r->y + b;
    const float dx = (x - cx) / a, dy = (y - cy) / b;
    return dx * dx + dy * dy <= 1.0f;
}

ZAVO_API int ZAVOUTIL_IsOverRectBorderEx(const _ZAVORECT* r, uint32_t f, int32_t x, int32_t y, int32_t t) {
    if (!r) return 0;
    const int64_t h = t / 2, in = int64_t{t} - h;
    if (f & (4 | 8)) {
        if (!(f & 0x10) && x < r->x) return 0;
        if (!(f & 0x20) && x > r->right) return 0;
        if (f & 4) return y >= r->y - h && y <= r->y + in;
        const int64_t e = int64_t{r->y} + r->height;
        return y >= e - in && y <= e + h;
    }
    if (!(f & (1 | 2))) return 0;
    if (!(f & 0x40) && y < r->y) return 0;
    if (!(f & 0x80) && y > r->bottom) return 0;
    if (f & 1) return x >= r->x - h && x <= r->x + in;
    const int64_t e = int64_t{r->x} + r->width;
    return x >= e - in && x <= e + h;
}

ZAVO_API int ZAVOUTIL_IsOverAreaBorder(const _ZAVORECT* r, uint32_t flags, int32_t x, int32_t y) {
    return ZAVOUTIL_IsInsideRect(r, x, y) && ZAVOUTIL_IsOverRectBorderEx(r, flags, x, y, 3);
}

ZAVO_API int ZAVOUTIL_IsOverCurve(const _ZAVORECT* r, const _ZKCURVE* curve, int mirrored, int fromTop, int32_t x,
                                  int32_t y, double tolerance) {
    if (!curve || !ZAVOUTIL_IsInsideRect(r, x, y)) return 0;
    const double u = static_cast<double>(x - r->x) / r->width;
    const double v = ZKCURVES_GetValue(curve, mirrored ? 1.0 - u : u);
    const double ph = fromTop ? static_cast<double>(y - r->y) / r->height
                              : static_cast<double>(int64_t{r->y} + r->height - y) / r->height;
    return std::fabs(ph - v) < tolerance / r->height;
}

// ---- Points and ranges ----

ZAVO_API _ZAVOPOINT ZAVOUTIL_DefinePoint(int32_t x, int32_t y) { return _ZAVOPOINT{x, y}; }
ZAVO_API _ZAVOPOINT ZAVOUTIL_RectCenter(const _ZAVORECT* r) {
    if (!r) return _ZAVOPOINT{0x8000000, 0x8000000};
    return _ZAVOPOINT{r->x + r->width / 2, r->y + r->height / 2};
}
ZAVO_API int ZAVOUTIL_IsPointValid(const _ZAVOPOINT* p) {
    return p && !(p->x == INT32_MIN && p->y == INT32_MIN);
}
ZAVO_API double ZAVOUTIL_PositionOnRange(double v, double lo, double hi) {
    if (v <= lo) return 0.0;
    if (v >= hi) return 1.0;
    return (v - lo) / (hi - lo);
}
ZAVO_API double ZAVOUTIL_RangeOnPosition(double t, double lo, double hi) {
    if (t >= 1) return hi;
    if (t <= 0) return lo;
    return lo + (hi - lo) * t;
}

// ---- Scale areas ----

static int32_t toInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

ZAVO_API int32_t ZAVOUTIL_ConvertValuetoDisplayY(const _ZAVOSCALEAREA* a, double value) {
    if (!a) return 0;
    const double exact = a->zeroRow - a->area.height * value / a->valueSpan;
    const int32_t row = toInt(exact);
    if (a->valueHook) return toInt(a->valueHook(a, row, exact, value));
    return row;
}
ZAVO_API double ZAVOUTIL_ConvertDisplayYtoValue(const _ZAVOSCALEAREA* a, int32_t row) {
    if (!a || a->area.height == 0) return 0.0;
    return (static_cast<double>(a->zeroRow) - row) * a->valueSpan / a->area.height;
}
ZAVO_API double ZAVOUTIL_ConvertDisplayYtoScaledValue(const _ZAVOSCALEAREA* a, int32_t row) {
    if (!a) return 0.0;
    if (row <= a->splitRow) {
        if (a->splitRow == 0) return 0.0;
        return a->topValue * (a->splitRow - row) / a->splitRow;
    }
    if (a->area.height == a->zeroRow) return 0.0;
    return a->bottomValue * (static_cast<double>(row) - a->zeroRow) / (static_cast<double>(a->area.height) - a->zeroRow);
}
ZAVO_API int32_t ZAVOUTIL_ConvertRealXtoDisplayX(const _ZAVOSCALEAREA* a, double position) {
    if (!a) return 0;
    const double p = a->forwardXHook ? a->forwardXHook(a, position) : position;
    if (a->xSpan == 0) return 0;
    return toInt(p * a->area.width / a->xSpan + a->originColumn);
}
ZAVO_API double ZAVOUTIL_ConvertDisplayXtoRealX(const _ZAVOSCALEAREA* a, int32_t column) {
    if (!a || a->area.width == 0) return 0.0;
    const int32_t rel = static_cast<int32_t>(static_cast<int64_t>(column) - a->originColumn);
    const double v = static_cast<double>(rel) * a->xSpan / a->area.width;
    if (a->inverseXHook) return a->inverseXHook(a, rel, v, a->area.width);
    return v;
}

// ---- Logarithmic ticks ----

static int logTicks(const _ZAVOSCALEAREA* area, ZAVOUTIL_PIXELFUNCTION px, double span, double minSpacing, int count,
                    double* values, double low, double high, double step, uint8_t* labels, int capacity,
                    int depth) {
    const double range = high - low;
    if (!std::isfinite(range) || !std::isfinite(span) || !std::isfinite(step) || !std::isfinite(low) ||
        range <= 0 || span < minSpacing || step <= 0 || depth > 24)
        return count;
    for (;;) {
        const double pps = span / (range / step);
        if (!(pps >= 10)) return count;
        if (step < range) break;
        step /= 10;
        if (!(step > 0)) return count;
    }
    const double nd = range / step + 4;
    if (!(nd < 1e6)) return count;
    const int n = static_cast<int>(nd);
    double current;
    if (!(std::fabs(low / step) < 9e18)) return count;
    current = static_cast<double>(static_cast<int64_t>(low / step)) * step;
    if (count == 0 || current > low) {
        if (count >= capacity) return count;
        const bool label = count == 0 ? minSpacing < span : minSpacing < px(area, current) - px(area, values[count - 1]);
        values[count] = current;
        if (labels) labels[count] = label;
        ++count;
    } else {
        current = values[count - 1];
    }
    for (int i = 1; i < n && count < capacity; ++i) {
        const double v = current + step;
        const double last = values[count - 1];
        const double d = px(area, v) - px(area, last);
        count = logTicks(area, px, d, minSpacing, count, values, last, v, step / 10, labels, capacity, depth + 1);
        if (v >= high || count >= capacity) break;
        values[count] = v;
        if (labels) labels[count] = minSpacing <= d;
        ++count;
        current = v;
    }
    return count == 0 ? 1 : count;
}

ZAVO_API int ZAVOUTIL_CreateLogTicks(const _ZAVOSCALEAREA* area, ZAVOUTIL_PIXELFUNCTION px, double span,
                                     double minSpacing, int count, double* values, double low, double high,
                                     double step, uint8_t* labels, int capacity) {
    if (!px || !values || count < 0 || capacity <= 0 || count > capacity) return count;
    return logTicks(area, px, span, minSpacing, count, values, low, high, step, labels, capacity, 0);
}

// ---- Gain and scale texts ----

ZAVO_API float ZAVOUTIL_ConvertGainValue(const char* text, float current) {
    if (!text) return current;
    CleanText c;
    cleanNumber(text, true, c);
    double v = 0;
    if (!readNumber(c.text, v)) return current;
    double g;
    if (c.percent) {
        g = (c.text[0] == '+' || c.text[0] == '-') ? (v / 100 + 1) * current : v / 100;
    } else if (c.factor) {
        g = v;
    } else {
        g = v <= -99 ? 0.0 : std::pow(10.0, v / 20);
    }
    if (!(g <= 16)) g = 16;
    return static_cast<float>(g);
}

ZAVO_API double ZAVOUTIL_ConvertVertScaleValue(int kind, const char* text, double def) {
    if (!text) return def;
    CleanText c;
    cleanNumber(text, false, c);
    double v = 0;
    if (!readNumber(c.text, v)) return def;
    switch (kind) {
    case 0: return v * 0.000030517578125;
    case 1: return v <= -99 ? 0.0 : std::pow(10.0, v / 20);
    case 2: return v / 100;
    case 3: return v;
    default: return def;
    }
}

ZAVO_API double ZAVOUTIL_AdjustVertScaleValue(int kind, double v) {
    switch (kind) {
    case 0: return std::trunc(v * 32768);
    case 1: return 20 * std::log10(std::fabs(v));
    case 2: return v * 100;
    default: return v;
    }
}

ZAVO_API const char* ZAVOUTIL_VertScaleUnit(int kind) { return kind == 1 ? "dB" : kind == 2 ? "%" : ""; }

ZAVO_API int ZAVOUTIL_VertScaleString(int kind, int withUnit, char* buf, int size, double v) {
    if (!buf || size <= 0) return 0;
    const char* unit = ZAVOUTIL_VertScaleUnit(kind);
    const bool u = withUnit && *unit;
    switch (kind) {
    case 0: return std::snprintf(buf, size, "%+3g", static_cast<double>(static_cast<float>(v)));
    case 1: return u ? std::snprintf(buf, size, "%+3.1f %s", v, unit) : std::snprintf(buf, size, "%+3.0f", v);
    case 2:
        if (v >= 0) return u ? std::snprintf(buf, size, "+%5.1f %s", v, unit) : std::snprintf(buf, size, "+%5.1f", v);
        return u ? std::snprintf(buf, size, "-%5.1f %s", -v, unit) : std::snprintf(buf, size, "-%5.1f", -v);
    case 3: return std::snprintf(buf, size, "%+3.2f", v);
    default: return std::snprintf(buf, size, "##error##");
    }
}

ZAVO_API int ZAVOUTIL_VertScaleZeroString(int kind, int withUnit, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    const char* unit = ZAVOUTIL_VertScaleUnit(kind);
    const bool u = withUnit && *unit;
    switch (kind) {
    case 0: return std::snprintf(buf, size, "%+g", 0.0);
    case 1: return u ? std::snprintf(buf, size, "-inf %s", unit) : std::snprintf(buf, size, "-inf");
    case 2: return u ? std::snprintf(buf, size, "+%5.1f %s", 0.0, unit) : std::snprintf(buf, size, "+%5.1f", 0.0);
    case 3: return std::snprintf(buf, size, "+%3.2f", 0.0);
    default: return std::snprintf(buf, size, "##error##");
    }
}

ZAVO_API const char* ZAVOUTIL_SpecScaleUnit(int kind) {
    switch (kind) {
    case 0: return "Hz";
    case 1: return "Mels";
    case 2: return "Bark";
    case 3: return "Log(Hz)";
    default: return "";
    }
}

ZAVO_API int ZAVOUTIL_SpecScaleString(int kind, int withUnit, char* buf, int size, double v) {
    if (!buf || size <= 0) return 0;
    if (kind < 0 || kind > 3) return std::snprintf(buf, size, "##error##");
    if (withUnit) return std::snprintf(buf, size, "%d %s", toInt(v), ZAVOUTIL_SpecScaleUnit(kind));
    return std::snprintf(buf, size, "%d", toInt(v));
}

} // extern "C"
