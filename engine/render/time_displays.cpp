// Fixed-cell digital readouts of a time position or duration: every character sits in a cell of a
// fixed width, leading zeros are dim (or left out) and the digits light up from the first
// significant one.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/draw_internal.h"
#include "zavo/zavo_scales.h"
#include "zavo/zavo_selection.h"

namespace {

// What one readout looks like: its text, which characters are separators, which digit is always
// lit (-1: none) and whether the font shrinks after each drawn separator.
struct ReadoutText {
    char text[64] = {};
    const char* separators = "";
    int alwaysLit = -1;
    bool shrinks = false;
};

// Index of the character before the first c in text, -1 without one.
int before(const char* text, char c) {
    const char* p = std::strchr(text, c);
    return p && p != text ? static_cast<int>(p - text) - 1 : -1;
}

// Clamped magnitude of a value that goes into a fixed layout.
int64_t magnitude(int64_t v) { return v < 0 ? (v == INT64_MIN ? INT64_MAX : -v) : v; }

int64_t millis(double seconds) {
    double ms = std::fabs(seconds) * 1000.0 + 0.5;
    if (!std::isfinite(ms)) ms = 0;
    if (ms > 9.0e15) ms = 9.0e15;
    return static_cast<int64_t>(ms);
}

ReadoutText timeText(int flags, double seconds) {
    ReadoutText r;
    r.separators = " .:";
    const bool blank = flags & ZAVODISPLAY_BLANK;
    const int64_t ms = blank ? 0 : millis(seconds);
    int64_t hours = 0;
    int minutes = 0, secs = 0, milli = 0;
    ZAVOUTIL_DecomposeMsTime(ms, &hours, &minutes, &secs, &milli);
    if (flags & ZAVODISPLAY_SECONDS)
        std::snprintf(r.text, sizeof r.text, "  %08lld.%03d", static_cast<long long>(ms / 1000), milli);
    else if (flags & ZAVODISPLAY_MINUTES)
        std::snprintf(r.text, sizeof r.text, " %06lld:%02d.%03d", static_cast<long long>(hours * 60 + minutes), secs,
                      milli);
    else
        std::snprintf(r.text, sizeof r.text, "%04lld:%02d:%02d.%03d", static_cast<long long>(hours), minutes, secs,
                      milli);
    r.alwaysLit = before(r.text, '.');
    return r;
}

ReadoutText secondsText(int flags, double seconds) {
    ReadoutText r;
    r.separators = " .";
    const int64_t ms = (flags & ZAVODISPLAY_BLANK) ? 0 : millis(seconds);
    std::snprintf(r.text, sizeof r.text, "  %08lld.%03d", static_cast<long long>(ms / 1000), static_cast<int>(ms % 1000));
    r.alwaysLit = before(r.text, '.');
    return r;
}

ReadoutText sampleText(int flags, int64_t sample) {
    ReadoutText r;
    std::snprintf(r.text, sizeof r.text, "%012lld",
                  static_cast<long long>((flags & ZAVODISPLAY_BLANK) ? 0 : magnitude(sample)));
    r.alwaysLit = static_cast<int>(std::strlen(r.text)) - 1;
    return r;
}

ReadoutText frameText(int flags, int64_t frame, int64_t sample) {
    ReadoutText r;
    r.separators = " -.:";
    r.shrinks = true;
    const bool blank = flags & ZAVODISPLAY_BLANK;
    std::snprintf(r.text, sizeof r.text, "%08lld %04lld", static_cast<long long>(blank ? 0 : magnitude(frame)),
                  static_cast<long long>(blank ? 0 : magnitude(sample)));
    r.alwaysLit = before(r.text, ' ');
    return r;
}

ReadoutText beatsText(int flags, int64_t bar, int32_t beat, int32_t tick) {
    ReadoutText r;
    r.separators = " -.:";
    const bool blank = flags & ZAVODISPLAY_BLANK;
    std::snprintf(r.text, sizeof r.text, "%08lld.%01d.%01d", static_cast<long long>(blank ? 0 : magnitude(bar)),
                  blank ? 0 : static_cast<int>(magnitude(beat)), blank ? 0 : static_cast<int>(magnitude(tick)));
    r.alwaysLit = before(r.text, '.');
    return r;
}

ReadoutText smpteText(int flags, const _AUDIOSMPTE* tc) {
    ReadoutText r;
    r.separators = " :;";
    _AUDIOSMPTE none{0, 0, 0, 0, tc ? tc->fps : 30};
    AUDIO_SMPTEToString((flags & ZAVODISPLAY_BLANK) || !tc ? &none : tc, r.text, sizeof r.text);
    return r;
}

// Draws (or only measures) a readout at (x, y). Answers the width when measuring, else the result
// of the last font selection.
int32_t runReadout(_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* font, int flags, int32_t x, int32_t y,
                   const ReadoutText& r, bool draw) {
    if (!cv || !font) return 0;
    _ZAVOCANVASFONT copy = *font;
    copy.color = font->inactiveColor;
    int32_t selected = ZAVOCANVAS_SelectFont(cv, &copy);
    int32_t digitCell = ZAVOCANVAS_CharWidth(cv, '0', 0);
    const int32_t sepCell = ZAVOCANVAS_CharWidth(cv, ':', 0);
    const int32_t signCell = ZAVOCANVAS_CharWidth(cv, '-', 0);
    const bool blank = flags & ZAVODISPLAY_BLANK;
    const bool skipLeading = flags & ZAVODISPLAY_NO_LEADING;
    const int32_t start = x;
    if (!(flags & ZAVODISPLAY_NO_SIGN)) {
        if (draw && (flags & 3) != 1) ZAVOCANVAS_DrawChar(cv, x, y, '-', signCell);
        x += signCell;
    }
    bool lit = false;
    for (int i = 0; r.text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(r.text[i]);
        if (std::strchr(r.separators, c)) {
            if (!lit && skipLeading) continue;
            x = draw ? ZAVOCANVAS_DrawChar(cv, x, y, c, sepCell) : x + ZAVOCANVAS_CharWidth(cv, c, sepCell);
            if (r.shrinks) {
                copy.size *= 0.75f;
                selected = ZAVOCANVAS_SelectFont(cv, &copy);
                digitCell = ZAVOCANVAS_CharWidth(cv, '0', 0);
            }
            continue;
        }
        if (blank) {
            if (skipLeading) continue;
        } else if (!lit) {
            if (c != '0' || i == r.alwaysLit) {
                lit = true;
                copy.color = font->color;
                selected = ZAVOCANVAS_SelectFont(cv, &copy);
            } else if (skipLeading) {
                continue;
            }
        }
        x = draw ? ZAVOCANVAS_DrawChar(cv, x, y, c, digitCell) : x + ZAVOCANVAS_CharWidth(cv, c, digitCell);
    }
    if (draw && (flags & 7) == 1) ZAVOCANVAS_DrawChar(cv, start, y, '-', signCell);
    return draw ? selected : x - start;
}

using Canvas = _ZAVOCANVAS;
using Font = _ZAVOCANVASFONT;

// Font selected for measuring, and the vertical position of a readout in a rectangle.
bool prepare(Canvas* cv, const _ZAVORECT* rect, const Font* font, int32_t* y) {
    if (!cv || !rect || !font) return false;
    if (!ZAVOCANVAS_SelectFont(cv, font)) return false;
    const int32_t t = ZAVOCANVAS_TextHeight(cv, "0");
    *y = rect->y + (rect->height - t + 3) / 2;
    return true;
}

int32_t rightAligned(const _ZAVORECT* rect, int32_t width) { return rect->x + rect->width - width - 6; }

} // namespace

extern "C" {

ZAVO_API int32_t ZAVODRAWCOMMON_DisplayTimeWidth(Canvas* cv, const Font* font, int flags, double seconds) {
    return runReadout(cv, font, flags, 0, 0, timeText(flags, seconds), false);
}
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayTime(Canvas* cv, const Font* font, int flags, int32_t x, int32_t y,
                                            double seconds) {
    return runReadout(cv, font, flags, x, y, timeText(flags, seconds), true);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DisplaySecondsWidth(Canvas* cv, const Font* font, int flags, double seconds) {
    return runReadout(cv, font, flags, 0, 0, secondsText(flags, seconds), false);
}
ZAVO_API int ZAVODRAWCOMMON_DrawDisplaySeconds(Canvas* cv, const Font* font, int flags, int32_t x, int32_t y,
                                               double seconds) {
    return runReadout(cv, font, flags, x, y, secondsText(flags, seconds), true);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DisplaySampleWidth(Canvas* cv, const Font* font, int flags, int64_t sample) {
    return runReadout(cv, font, flags, 0, 0, sampleText(flags, sample), false);
}
ZAVO_API int ZAVODRAWCOMMON_DrawDisplaySample(Canvas* cv, const Font* font, int flags, int32_t x, int32_t y,
                                              int64_t sample) {
    return runReadout(cv, font, flags, x, y, sampleText(flags, sample), true);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DisplayFrameWidth(Canvas* cv, const Font* font, int flags, int64_t frame,
                                                  int64_t sample) {
    return runReadout(cv, font, flags, 0, 0, frameText(flags, frame, sample), false);
}
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayFrame(Canvas* cv, const Font* font, int flags, int32_t x, int32_t y,
                                             int64_t frame, int64_t sample) {
    return runReadout(cv, font, flags, x, y, frameText(flags, frame, sample), true);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DisplayBeatsWidth(Canvas* cv, const Font* font, int flags, int64_t bar, int32_t beat,
                                                  int32_t tick) {
    return runReadout(cv, font, flags, 0, 0, beatsText(flags, bar, beat, tick), false);
}
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayBeats(Canvas* cv, const Font* font, int flags, int32_t x, int32_t y,
                                             int64_t bar, int32_t beat, int32_t tick) {
    return runReadout(cv, font, flags, x, y, beatsText(flags, bar, beat, tick), true);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DisplaySmpteWidth(Canvas* cv, const Font* font, int flags, const _AUDIOSMPTE* tc) {
    return runReadout(cv, font, flags, 0, 0, smpteText(flags, tc), false);
}
ZAVO_API int ZAVODRAWCOMMON_DrawDisplaySmpte(Canvas* cv, const Font* font, int flags, int32_t x, int32_t y,
                                             const _AUDIOSMPTE* tc) {
    return runReadout(cv, font, flags, x, y, smpteText(flags, tc), true);
}

ZAVO_API int ZAVODRAWCOMMON_DrawDisplayValue(Canvas* cv, const _ZAVORECT* rect, const Font* font, int flags, int kind,
                                             _ZAVOAUDIO* h, double seconds) {
    int32_t y = 0;
    if (!prepare(cv, rect, font, &y)) return 0;
    switch (kind) {
    case ZAVOSCALE_TIME: {
        const int32_t w = ZAVODRAWCOMMON_DisplayTimeWidth(cv, font, flags, seconds);
        return ZAVODRAWCOMMON_DrawDisplayTime(cv, font, flags, rightAligned(rect, w), y, seconds);
    }
    case ZAVOSCALE_SECONDS: {
        const int32_t w = ZAVODRAWCOMMON_DisplaySecondsWidth(cv, font, flags, seconds);
        return ZAVODRAWCOMMON_DrawDisplaySeconds(cv, font, flags, rightAligned(rect, w), y, seconds);
    }
    case ZAVOSCALE_SAMPLES: {
        if (!h) return 0;
        const int64_t s = ZAVOAUDIO_TimeToSample(h, seconds);
        const int32_t w = ZAVODRAWCOMMON_DisplaySampleWidth(cv, font, flags, s);
        return ZAVODRAWCOMMON_DrawDisplaySample(cv, font, flags, rightAligned(rect, w), y, s);
    }
    case ZAVOSCALE_FRAMES: {
        if (!h) return 0;
        const int64_t f = ZAVOAUDIO_TimeToFrame(h, seconds), s = ZAVOAUDIO_TimeToFrameSample(h, seconds);
        const int32_t w = ZAVODRAWCOMMON_DisplayFrameWidth(cv, font, flags, f, s);
        return ZAVODRAWCOMMON_DrawDisplayFrame(cv, font, flags, rightAligned(rect, w), y, f, s);
    }
    case ZAVOSCALE_BEATS: {
        if (!h) return 0;
        int64_t bar = 0;
        int beat = 0, tick = 0;
        const int ok = ZAVOAUDIO_TimeToBeats(h, &bar, &beat, &tick, seconds);
        if (!ok) return ok;
        const int32_t w = ZAVODRAWCOMMON_DisplayBeatsWidth(cv, font, flags, bar, beat, tick);
        return ZAVODRAWCOMMON_DrawDisplayBeats(cv, font, flags, rightAligned(rect, w), y, bar, beat, tick);
    }
    case ZAVOSCALE_SMPTE: {
        if (!h) return 0;
        const _AUDIOSMPTE tc = AUDIO_SamplesToSMPTE(ZAVOAUDIO_TimeToSample(h, seconds), ZAVOAUDIO_GetSmpteFPS(h),
                                                    static_cast<double>(ZAVOAUDIO_SampleRate(h)));
        const int f = flags & ~ZAVODISPLAY_NO_LEADING; // a time code always shows its leading zeros
        const int32_t w = ZAVODRAWCOMMON_DisplaySmpteWidth(cv, font, f, &tc);
        return ZAVODRAWCOMMON_DrawDisplaySmpte(cv, font, f, rightAligned(rect, w), y, &tc);
    }
    default: return 0;
    }
}

ZAVO_API int ZAVODRAWCOMMON_DrawDurationValue(Canvas* cv, const _ZAVORECT* rect, const Font* font, int flags, int kind,
                                              _ZAVOAUDIO* h, double seconds) {
    if (kind != ZAVOSCALE_BEATS) return ZAVODRAWCOMMON_DrawDisplayValue(cv, rect, font, flags, kind, h, seconds);
    int32_t y = 0;
    if (!h || !prepare(cv, rect, font, &y)) return 0;
    int64_t bar = 0;
    int beat = 0, tick = 0;
    const int ok = ZAVOAUDIO_DurationToBeats(h, &bar, &beat, &tick, seconds);
    if (!ok) return ok;
    const int32_t w = ZAVODRAWCOMMON_DisplayBeatsWidth(cv, font, flags, bar, beat, tick);
    return ZAVODRAWCOMMON_DrawDisplayBeats(cv, font, flags, rightAligned(rect, w), y, bar, beat, tick);
}

static int32_t oldWidth(Canvas* cv, const Font* font, int flags, int digits, uint32_t extra, int extras) {
    if (!cv || !font || !ZAVOCANVAS_SelectFont(cv, font)) return 0;
    int32_t w = digits * ZAVOCANVAS_CharWidth(cv, '0', 0) + extras * ZAVOCANVAS_CharWidth(cv, extra, 0);
    if (!(flags & ZAVODISPLAY_NO_SIGN)) w += ZAVOCANVAS_CharWidth(cv, '-', 0);
    return w;
}
ZAVO_API int32_t ZAVODRAWCOMMON_DrawDisplayTimeWidth_OLD(Canvas* cv, const Font* font, int flags) {
    return oldWidth(cv, font, flags, 11, ':', 3);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DrawDisplaySampleWidth_OLD(Canvas* cv, const Font* font, int flags) {
    return oldWidth(cv, font, flags, 12, ':', 0);
}
ZAVO_API int32_t ZAVODRAWCOMMON_DrawDisplayFrameWidth_OLD(Canvas* cv, const Font* font, int flags) {
    return oldWidth(cv, font, flags, 11, '/', 1);
}

} // extern "C"
