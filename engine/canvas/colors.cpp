// Colour words in the HSP model (hue, saturation, perceived brightness).
#include "zavo/zavo_color.h"

#include <cmath>

namespace {

constexpr double kPr = 0.299, kPg = 0.587, kPb = 0.114;

struct Rgb {
    double r, g, b;
};
struct Hsp {
    double h, s, p;
};

Rgb channels(uint32_t c) {
    return {(c & 0xffu) / 255.0, ((c >> 8) & 0xffu) / 255.0, ((c >> 16) & 0xffu) / 255.0};
}

uint32_t toByte(double v) {
    if (v < 0) return 0;
    if (v > 1) return 255;
    return static_cast<uint32_t>(v * 255.0);
}

uint32_t word(const Rgb& c, uint32_t alpha) {
    return toByte(c.r) | (toByte(c.g) << 8) | (toByte(c.b) << 16) | (alpha << 24);
}

double brightness(const Rgb& c) { return std::sqrt(kPr * c.r * c.r + kPg * c.g * c.g + kPb * c.b * c.b); }

Hsp toHsp(const Rgb& c) {
    Hsp o{0, 0, brightness(c)};
    const double r = c.r, g = c.g, b = c.b;
    if (r == g && g == b) return o;
    if (r >= g && r >= b) {
        if (b >= g) {
            o.h = 1 - (b - g) / (6 * (r - g));
            o.s = 1 - g / r;
        } else {
            o.h = (g - b) / (6 * (r - b));
            o.s = 1 - b / r;
        }
    } else if (r > g) {
        o.h = 4.0 / 6 + (r - g) / (6 * (b - g));
        o.s = 1 - g / b;
    } else if (g >= b) {
        if (r >= b) {
            o.h = 2.0 / 6 - (r - b) / (6 * (g - b));
            o.s = 1 - b / g;
        } else {
            o.h = 2.0 / 6 + (b - r) / (6 * (g - r));
            o.s = 1 - r / g;
        }
    } else {
        o.h = 4.0 / 6 - (g - r) / (6 * (b - r));
        o.s = 1 - r / b;
    }
    return o;
}

Rgb toRgb(const Hsp& in) {
    const double H = in.h, S = in.s, P = in.p;
    const double m = 1 - S;
    // Which channel is largest, middle and smallest in each sixth of the hue circle.
    double* big;
    double* mid;
    double* small;
    double wl, wm, ws, h;
    Rgb o{0, 0, 0};
    if (H < 1.0 / 6) {
        big = &o.r, mid = &o.g, small = &o.b, wl = kPr, wm = kPg, ws = kPb, h = 6 * H;
    } else if (H < 2.0 / 6) {
        big = &o.g, mid = &o.r, small = &o.b, wl = kPg, wm = kPr, ws = kPb, h = 6 * (2.0 / 6 - H);
    } else if (H < 3.0 / 6) {
        big = &o.g, mid = &o.b, small = &o.r, wl = kPg, wm = kPb, ws = kPr, h = 6 * (H - 2.0 / 6);
    } else if (H < 4.0 / 6) {
        big = &o.b, mid = &o.g, small = &o.r, wl = kPb, wm = kPg, ws = kPr, h = 6 * (4.0 / 6 - H);
    } else if (H < 5.0 / 6) {
        big = &o.b, mid = &o.r, small = &o.g, wl = kPb, wm = kPr, ws = kPg, h = 6 * (H - 4.0 / 6);
    } else {
        big = &o.r, mid = &o.b, small = &o.g, wl = kPr, wm = kPb, ws = kPg, h = 6 * (1 - H);
    }
    if (m > 0) {
        const double part = 1 + h * (1 / m - 1);
        *small = P / std::sqrt(wl / (m * m) + wm * part * part + ws);
        *big = *small / m;
        *mid = *small + h * (*big - *small);
    } else {
        *big = std::sqrt(P * P / (wl + wm * h * h));
        *mid = *big * h;
        *small = 0;
    }
    return o;
}

template <typename F>
uint32_t editHsp(uint32_t c, F f) {
    Hsp v = toHsp(channels(c));
    f(v);
    return word(toRgb(v), c >> 24);
}

} // namespace

extern "C" {

ZAVO_API double ZAVOCOLOR_Alpha(uint32_t c) { return (c >> 24) / 255.0; }
ZAVO_API double ZAVOCOLOR_Luminance(uint32_t c) { return brightness(channels(c)); }
ZAVO_API double ZAVOCOLOR_Lightness(uint32_t c) {
    const Rgb v = channels(c);
    return 0.2126 * v.r + 0.7152 * v.g + 0.0722 * v.b;
}
ZAVO_API double ZAVOCOLOR_Hue(uint32_t c) { return toHsp(channels(c)).h; }
ZAVO_API double ZAVOCOLOR_Saturation(uint32_t c) { return toHsp(channels(c)).s; }

ZAVO_API uint32_t ZAVOCOLOR_SetHue(uint32_t c, double hue) {
    return editHsp(c, [&](Hsp& v) { v.h = hue; });
}
ZAVO_API uint32_t ZAVOCOLOR_SetSaturation(uint32_t c, double saturation) {
    return editHsp(c, [&](Hsp& v) { v.s = saturation; });
}
ZAVO_API uint32_t ZAVOCOLOR_SetLuminance(uint32_t c, double b) {
    return editHsp(c, [&](Hsp& v) { v.p = std::fmin(b, 1.0); });
}
ZAVO_API uint32_t ZAVOCOLOR_Lighter(uint32_t c, double factor) {
    return editHsp(c, [&](Hsp& v) { v.p *= factor; });
}
ZAVO_API uint32_t ZAVOCOLOR_NextColor(uint32_t c, double degrees) {
    return editHsp(c, [&](Hsp& v) {
        double h = std::fmod(degrees / 360.0 + v.h, 1.0);
        if (!(h >= 0)) h = 0; // a negative or undefined turn falls in the first sector
        v.h = h;
    });
}

ZAVO_API uint32_t ZAVOCOLOR_SetAlpha(uint32_t c, double alpha) {
    uint32_t a;
    if (alpha < 0)
        a = 0;
    else if (alpha > 1)
        a = 255;
    else
        a = static_cast<uint32_t>(alpha * 255.0);
    return (c & 0x00ffffffu) | (a << 24);
}
ZAVO_API uint32_t ZAVOCOLOR_ChangeAlpha(uint32_t c, double factor) {
    return ZAVOCOLOR_SetAlpha(c, (c >> 24) / 255.0 * factor);
}
ZAVO_API uint32_t ZAVOCOLOR_InvertedColor(uint32_t c) { return (c & 0xff000000u) | (~c & 0x00ffffffu); }
ZAVO_API uint32_t ZAVOCOLOR_ToBGR(uint32_t c) {
    return (c & 0xff00ff00u) | ((c & 0xffu) << 16) | ((c >> 16) & 0xffu);
}
ZAVO_API uint32_t ZAVOCOLOR_ToGRB(uint32_t c) {
    return (c & 0xffff0000u) | ((c & 0xffu) << 8) | ((c >> 8) & 0xffu);
}
ZAVO_API uint32_t ZAVOCOLOR_ToGBR(uint32_t c) {
    const uint32_t r = c & 0xffu, g = (c >> 8) & 0xffu, b = (c >> 16) & 0xffu;
    return (c & 0xff000000u) | g | (b << 8) | (r << 16);
}
ZAVO_API uint32_t ZAVOCOLOR_Blend(uint32_t c, uint32_t under, float factor) {
    const float t = static_cast<float>(c >> 24) * factor / 255.0f;
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double v = ((under >> shift) & 0xffu) / 255.0 * (1 - t) + ((c >> shift) & 0xffu) / 255.0 * t;
        const uint32_t byte = v > 1 ? 255u : (v < 0 ? 0u : static_cast<uint32_t>(v * 255.0));
        out |= byte << shift;
    }
    return out;
}

} // extern "C"
