/* The scales of a document's drawing: fixed-cell time readouts, the time ruler with its tick list
   and grid, the amplitude, frequency and power scales with their steps, tick lists, labels, grids
   and zero lines. Functions that take a draw object answer 0 (or -1 for the position queries)
   without one. */
#ifndef ZAVO_ZAVO_SCALES_H
#define ZAVO_ZAVO_SCALES_H

#include <stdbool.h>
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_paint.h"
#include "zavosignal/audio_smpte.h"

ZK_BEGIN_DECLS

/* ---- Time and value readouts ------------------------------------------------------------------ */

/* Readout flags. */
enum {
    ZAVODISPLAY_NEGATIVE = 0x1,
    ZAVODISPLAY_BLANK = 0x2,
    ZAVODISPLAY_NO_SIGN = 0x4,
    ZAVODISPLAY_MINUTES = 0x8,
    ZAVODISPLAY_SECONDS = 0x10,
    ZAVODISPLAY_NO_LEADING = 0x20
};

ZAVO_API int32_t ZAVODRAWCOMMON_DisplayTimeWidth(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags,
                                                 double seconds);
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayTime(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags, int32_t x,
                                            int32_t y, double seconds);
ZAVO_API int32_t ZAVODRAWCOMMON_DisplaySecondsWidth(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags,
                                                    double seconds);
ZAVO_API int ZAVODRAWCOMMON_DrawDisplaySeconds(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags, int32_t x,
                                               int32_t y, double seconds);
ZAVO_API int32_t ZAVODRAWCOMMON_DisplaySampleWidth(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags,
                                                   int64_t sample);
ZAVO_API int ZAVODRAWCOMMON_DrawDisplaySample(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags, int32_t x,
                                              int32_t y, int64_t sample);
ZAVO_API int32_t ZAVODRAWCOMMON_DisplayFrameWidth(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags,
                                                  int64_t frame, int64_t sample);
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayFrame(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags, int32_t x,
                                             int32_t y, int64_t frame, int64_t sample);
ZAVO_API int32_t ZAVODRAWCOMMON_DisplayBeatsWidth(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags,
                                                  int64_t bar, int32_t beat, int32_t tick);
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayBeats(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags, int32_t x,
                                             int32_t y, int64_t bar, int32_t beat, int32_t tick);
ZAVO_API int32_t ZAVODRAWCOMMON_DisplaySmpteWidth(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags,
                                                  const _AUDIOSMPTE* timecode);
ZAVO_API int ZAVODRAWCOMMON_DrawDisplaySmpte(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags, int32_t x,
                                             int32_t y, const _AUDIOSMPTE* timecode);
/* kind: a horizontal scale kind (1 sample, 2 time, 4 frame, 8 seconds, 16 beats, 32 SMPTE). */
ZAVO_API int ZAVODRAWCOMMON_DrawDisplayValue(_ZAVOCANVAS* canvas, const _ZAVORECT* rect, const _ZAVOCANVASFONT* font,
                                             int flags, int kind, _ZAVOAUDIO* document, double seconds);
ZAVO_API int ZAVODRAWCOMMON_DrawDurationValue(_ZAVOCANVAS* canvas, const _ZAVORECT* rect, const _ZAVOCANVASFONT* font,
                                              int flags, int kind, _ZAVOAUDIO* document, double seconds);
ZAVO_API int32_t ZAVODRAWCOMMON_DrawDisplayTimeWidth_OLD(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags);
ZAVO_API int32_t ZAVODRAWCOMMON_DrawDisplaySampleWidth_OLD(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font,
                                                           int flags);
ZAVO_API int32_t ZAVODRAWCOMMON_DrawDisplayFrameWidth_OLD(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font, int flags);

/* ---- Horizontal time scale -------------------------------------------------------------------- */

#define ZAVOHORZSCALE_MAX_TICKS 512

typedef struct _ZAVOHORZSCALETICK {
    int32_t x;      /* relative to the scale area's left edge */
    int64_t sample; /* without the timeline offset */
    bool labelled;
} _ZAVOHORZSCALETICK;

typedef struct _ZAVOHORZSCALEDATA {
    int64_t step; /* samples between ticks, at least 1 */
    int64_t count;
    int64_t limitBegin;
    int64_t spacing; /* x of tick 1 minus x of tick 0 */
    _ZAVOHORZSCALETICK ticks[ZAVOHORZSCALE_MAX_TICKS + 1];
} _ZAVOHORZSCALEDATA;

ZAVO_API void* ZAVODRAW_CreateHorzScaleDisplayData(void* draw);
ZAVO_API int ZAVODRAW_HorzScalePrepareDisplayData(void* draw);
ZAVO_API int64_t ZAVODRAW_GetHorzScaleStep(void* draw);
ZAVO_API int ZAVODRAW_HorzScaleGetDisplayXPos(void* draw, int64_t sample);
ZAVO_API int ZAVODRAW_DrawHorzScale(void* draw, int32_t x0, int32_t x1, bool full);
ZAVO_API int ZAVODRAW_DrawHorzScaleGrid(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawHorzScaleOvelays(void* draw);
/* The tick list last built (null without one). */
ZAVO_API const _ZAVOHORZSCALEDATA* _ZAVODRAW_HorzScaleData(void* draw);

/* ---- Vertical, spectral and power scales ------------------------------------------------------ */

ZAVO_API double ZAVODRAW_EvalVertScaleStep(const _ZAVOAREA* area, int kind, int bits);
ZAVO_API double ZAVODRAW_EvalSpecScaleStep(const _ZAVOAREA* area, int kind, double nyquist);
ZAVO_API double ZAVODRAW_EvalPowerScaleStep(const _ZAVOAREA* area, int kind, int flags);
ZAVO_API int ZAVODRAW_VerticalScaleString(void* draw, int channelKind, int withUnit, char* buffer, int size,
                                          double value);
ZAVO_API int ZAVODRAW_PowerScaleString(void* draw, int kind, int withUnit, char* buffer, int size, double value);
/* Lower and upper decibel bounds of an amplitude scale moved up onto the decibel grid. */
ZAVO_API void _ZAVODRAW_DecibelScaleBounds(double maxValue, double step, double* lower, double* upper);
/* Decibel values for the ticks of an amplitude scale between lower and upper; at most capacity
   (and never more than 256) values; answers the count. */
ZAVO_API int _ZAVODRAW_DecibelTicks(const _ZAVOAREA* area, double lower, double upper, double* values, int capacity);
/* Frequencies for the ticks of a logarithmic frequency scale (at most 256); answers the count. */
ZAVO_API int _ZAVODRAW_LogFrequencyTicks(const _ZAVOAREA* area, double span, double minDistance, double low,
                                         double high, double* values, int capacity);
ZAVO_API int ZAVODRAW_DrawVertScale(void* draw, int full);
ZAVO_API int ZAVODRAW_DrawVertScaleGrid(void* draw, int32_t x0, int32_t x1);
ZAVO_API bool ZAVODRAW_DrawZeroLineEx(void* draw, int32_t x0, int32_t x1, float alpha);
ZAVO_API int ZAVODRAW_DrawVertScaleOvelays(void* draw);

ZK_END_DECLS

#endif
