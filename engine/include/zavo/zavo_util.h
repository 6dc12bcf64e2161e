/* Small value functions shared by drawing and interaction: rectangles, points, hit tests, scale
   areas, logarithmic ticks, gain and scale texts, and time texts. Plain, reentrant, lock-free. */
#ifndef ZAVO_ZAVO_UTIL_H
#define ZAVO_ZAVO_UTIL_H

#include <stddef.h>
#include <stdint.h>

#include "zavokit/zk_curves.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* Integer rectangle; right and bottom are the inclusive last column and row. */
typedef struct _ZAVORECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t right;
    int32_t bottom;
} _ZAVORECT;

typedef struct _ZAVORECTF {
    float x;
    float y;
    float width;
    float height;
    float right;
    float bottom;
} _ZAVORECTF;

typedef struct _ZAVOPOINT {
    int32_t x;
    int32_t y;
} _ZAVOPOINT;

typedef struct _ZAVOSCALEAREA _ZAVOSCALEAREA;
typedef double (*ZAVOSCALEAREA_VALUEHOOK)(const _ZAVOSCALEAREA* area, int32_t row, double exactRow, double value);
typedef double (*ZAVOSCALEAREA_FORWARDXHOOK)(const _ZAVOSCALEAREA* area, double position);
typedef double (*ZAVOSCALEAREA_INVERSEXHOOK)(const _ZAVOSCALEAREA* area, int32_t column, double linear, int32_t width);

/* A layout area mapping values to canvas coordinates. */
struct _ZAVOSCALEAREA {
    _ZAVORECT area;
    int32_t zeroRow;
    int32_t originColumn;
    double bottomValue;
    double valueSpan;
    double xSpan;
    double topValue;
    double splitRow;
    ZAVOSCALEAREA_VALUEHOOK valueHook;
    ZAVOSCALEAREA_FORWARDXHOOK forwardXHook;
    ZAVOSCALEAREA_INVERSEXHOOK inverseXHook;
};

/* ---- Rectangles ---------------------------------------------------------------------------- */

/* Mode 1 derives x, y; mode 2 width, height (1 only when both positive); mode 4 right, bottom. */
ZAVO_API int ZAVOUTIL_EvalDimensions(_ZAVORECT* rect, int mode);
ZAVO_API _ZAVORECT ZAVOUTIL_DefineRect(int32_t x, int32_t y, int32_t width, int32_t height);
ZAVO_API _ZAVORECT ZAVOUTIL_ExtractRectFromArea(const _ZAVORECT* rect);
ZAVO_API _ZAVORECT* ZAVOUTIL_ExtractRectPointerFromArea(_ZAVORECT* rect);
ZAVO_API int ZAVOUTIL_AdjustRect(_ZAVORECT* rect, int32_t dl, int32_t dt, int32_t dr, int32_t db);
ZAVO_API _ZAVORECT ZAVOUTIL_AdjustedRect(_ZAVORECT rect, int32_t dl, int32_t dt, int32_t dr, int32_t db);
ZAVO_API int ZAVOUTIL_ChangeRectWidth(_ZAVORECT* rect, int32_t width);
ZAVO_API int ZAVOUTIL_ChangeRectHeight(_ZAVORECT* rect, int32_t height);
ZAVO_API int ZAVOUTIL_ChangeRectLeft(_ZAVORECT* rect, int32_t column);
ZAVO_API int ZAVOUTIL_ChangeRectRight(_ZAVORECT* rect, int32_t column);
ZAVO_API int ZAVOUTIL_ChangeRectTop(_ZAVORECT* rect, int32_t row);
ZAVO_API int ZAVOUTIL_ChangeRectBottom(_ZAVORECT* rect, int32_t row);
ZAVO_API int ZAVOUTIL_MoveRectLeft(_ZAVORECT* rect, int32_t position);
ZAVO_API int ZAVOUTIL_MoveRectTop(_ZAVORECT* rect, int32_t position);
ZAVO_API int ZAVOUTIL_MoveRectRight(_ZAVORECT* rect, int32_t position);
ZAVO_API int ZAVOUTIL_MoveRectBottom(_ZAVORECT* rect, int32_t position);
ZAVO_API _ZAVORECT ZAVOUTIL_ComposeRect(const _ZAVORECT* a, const _ZAVORECT* b);
ZAVO_API _ZAVORECT ZAVOUTIL_InterectionRect(const _ZAVORECT* a, const _ZAVORECT* b);
ZAVO_API int32_t ZAVOUTIL_IntersectionWidth(int32_t a, int32_t la, int32_t b, int32_t lb);
ZAVO_API int ZAVOUTIL_CompareRect(const _ZAVORECT* a, const _ZAVORECT* b);
ZAVO_API int ZAVOUTIL_IsRectValid(const _ZAVORECT* rect);
ZAVO_API int ZAVOUTIL_PrintRect(const _ZAVORECT* rect);

ZAVO_API int ZAVOUTIL_EvalDimensionsF(_ZAVORECTF* rect, int mode);
ZAVO_API _ZAVORECTF ZAVOUTIL_DefineRectF(float x, float y, float width, float height);
ZAVO_API _ZAVORECTF ZAVOUTIL_ConvertRectToFloat(const _ZAVORECT* rect);
ZAVO_API int ZAVOUTIL_AdjustRectF(_ZAVORECTF* rect, float dl, float dt, float dr, float db);
ZAVO_API _ZAVORECTF ZAVOUTIL_AdjustedRectF(const _ZAVORECTF* rect, float dl, float dt, float dr, float db);

/* ---- Hit tests ----------------------------------------------------------------------------- */

ZAVO_API int ZAVOUTIL_IsInsideRect(const _ZAVORECT* rect, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsInsideArea(const _ZAVORECT* rect, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsInsideRectEx(const _ZAVORECT* rect, int32_t x, int32_t y, int32_t mx, int32_t my);
ZAVO_API int ZAVOUTIL_IsInsideRectTop(const _ZAVORECT* rect, int32_t band, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsInsideRectBottom(const _ZAVORECT* rect, int32_t band, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsInsideRectTopLeft(const _ZAVORECT* rect, int32_t ch, int32_t cw, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsInsideRectTopRight(const _ZAVORECT* rect, int32_t ch, int32_t cw, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsInsideEllipse(const _ZAVORECT* rect, int32_t x, int32_t y);
/* Border flags: 1 left, 2 right, 4 top, 8 bottom; 0x10/0x20 allow x left/right of the rectangle,
   0x40/0x80 allow y above/below it. */
ZAVO_API int ZAVOUTIL_IsOverRectBorderEx(const _ZAVORECT* rect, uint32_t flags, int32_t x, int32_t y, int32_t tolerance);
ZAVO_API int ZAVOUTIL_IsOverAreaBorder(const _ZAVORECT* rect, uint32_t flags, int32_t x, int32_t y);
ZAVO_API int ZAVOUTIL_IsOverCurve(const _ZAVORECT* rect, const _ZKCURVE* curve, int mirrored, int fromTop, int32_t x,
                                  int32_t y, double tolerance);

/* ---- Points and ranges --------------------------------------------------------------------- */

ZAVO_API _ZAVOPOINT ZAVOUTIL_DefinePoint(int32_t x, int32_t y);
ZAVO_API _ZAVOPOINT ZAVOUTIL_RectCenter(const _ZAVORECT* rect);
ZAVO_API int ZAVOUTIL_IsPointValid(const _ZAVOPOINT* point);
ZAVO_API double ZAVOUTIL_PositionOnRange(double value, double low, double high);
ZAVO_API double ZAVOUTIL_RangeOnPosition(double t, double low, double high);

/* ---- Scale areas --------------------------------------------------------------------------- */

ZAVO_API int32_t ZAVOUTIL_ConvertValuetoDisplayY(const _ZAVOSCALEAREA* area, double value);
ZAVO_API double ZAVOUTIL_ConvertDisplayYtoValue(const _ZAVOSCALEAREA* area, int32_t row);
ZAVO_API double ZAVOUTIL_ConvertDisplayYtoScaledValue(const _ZAVOSCALEAREA* area, int32_t row);
ZAVO_API int32_t ZAVOUTIL_ConvertRealXtoDisplayX(const _ZAVOSCALEAREA* area, double position);
/* 0 for a zero width. */
ZAVO_API double ZAVOUTIL_ConvertDisplayXtoRealX(const _ZAVOSCALEAREA* area, int32_t column);

/* ---- Ticks, gains and scale texts ---------------------------------------------------------- */

typedef double (*ZAVOUTIL_PIXELFUNCTION)(const _ZAVOSCALEAREA* area, double value);
/* Appends ticks of a logarithmic scale to values (and labels, when given) and answers the new
   count; never writes at or past capacity. */
ZAVO_API int ZAVOUTIL_CreateLogTicks(const _ZAVOSCALEAREA* area, ZAVOUTIL_PIXELFUNCTION pixel, double pixelSpan,
                                     double minSpacing, int count, double* values, double low, double high,
                                     double step, uint8_t* labels, int capacity);
/* Reads at most 256 characters of text. */
ZAVO_API float ZAVOUTIL_ConvertGainValue(const char* text, float currentGain);
ZAVO_API double ZAVOUTIL_ConvertVertScaleValue(int kind, const char* text, double defaultValue);
ZAVO_API double ZAVOUTIL_AdjustVertScaleValue(int kind, double value);
ZAVO_API const char* ZAVOUTIL_VertScaleUnit(int kind);
ZAVO_API int ZAVOUTIL_VertScaleString(int kind, int withUnit, char* buffer, int size, double value);
ZAVO_API int ZAVOUTIL_VertScaleZeroString(int kind, int withUnit, char* buffer, int size);
ZAVO_API const char* ZAVOUTIL_SpecScaleUnit(int kind);
ZAVO_API int ZAVOUTIL_SpecScaleString(int kind, int withUnit, char* buffer, int size, double value);

/* ---- Time texts ---------------------------------------------------------------------------- */

typedef struct _ZAVOBEATSCONFIG {
    double bpm;
    int32_t beatsPerBar;
    int32_t note;
    uint8_t isAuto;
} _ZAVOBEATSCONFIG;

ZAVO_API int ZAVOUTIL_DecomposeMsTime(int64_t ms, int64_t* hours, int* minutes, int* seconds, int* millis);
ZAVO_API int ZAVOUTIL_MsTimeToBuffer(int64_t value, int64_t reference, char* buffer, int size);
ZAVO_API int ZAVOUTIL_SamplesToTimeString(int64_t value, int64_t reference, double rate, char* buffer, int size);
ZAVO_API int ZAVOUTIL_SamplesToSecondString(int64_t value, int64_t reference, double rate, char* buffer, int size);
ZAVO_API int ZAVOUTIL_SamplesToBeatsString(int64_t value, int64_t reference, double rate,
                                           const _ZAVOBEATSCONFIG* beats, char* buffer, int size);
ZAVO_API int ZAVOUTIL_SamplesToDurationBeatsString(int64_t value, int64_t reference, double rate,
                                                   const _ZAVOBEATSCONFIG* beats, char* buffer, int size);
ZAVO_API int ZAVOUTIL_SamplesToSmpteString(int64_t value, int64_t reference, double rate, int fps, char* buffer,
                                           int size);
/* The readers work on a private copy of text (at most 255 characters); 0 when a field is not a
   finite number or the result does not fit. */
ZAVO_API int ZAVOUTIL_DecomposeStringTime(const char* text, int64_t* hours, int64_t* minutes, int64_t* seconds,
                                          int64_t* millis);
/* -1 when the text does not read. */
ZAVO_API int64_t ZAVOUTIL_TimeStringToMs(const char* text);
ZAVO_API int64_t ZAVOUTIL_TimeStringToSample(const char* text, double rate);

ZK_END_DECLS

#endif
