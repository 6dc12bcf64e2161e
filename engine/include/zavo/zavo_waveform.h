/* The waveform picture of a display channel: per-column display data kept between redraws, its
   computation from the samples (also with the preview of an on-wave tool), and its drawing in a
   style. A channel argument points to a display channel of the draw object (waveform rows and
   navigator strips). */
#ifndef ZAVO_ZAVO_WAVEFORM_H
#define ZAVO_ZAVO_WAVEFORM_H

#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_vtools.h"

ZK_BEGIN_DECLS

/* How a layer is drawn. A null style: colour 0, no alpha, gain 1, not dimmed. */
typedef struct _ZAVOFORMSTYLE {
    uint8_t dimmed;
    int32_t colorIndex; /* 0..4, clamped */
    float alpha;        /* applied when above 0 */
    float gain;         /* linear factor on the values */
} _ZAVOFORMSTYLE;

/* Display data of one channel: four layers of per-column values and the keys they were computed
   with. One block: this header, then max 0, min 0 .. max 3, min 3 (capacity floats each), then the
   two point buffers (pointCapacity floats each). */
typedef struct _ZAVOWAVEFORMDATA {
    float* maxLayers[4];
    float* minLayers[4];
    int32_t splineMode; /* 1: maxLayers spline values per column, minLayers raw samples of the view */
    _ZAVOVISUALTOOLS toolParameters;
    _AUDIOSIGNAL* pastedSignalKey;
    int32_t toolKindKey;
    int32_t capacity;
    int32_t columnCount;
    int64_t firstPositionKey;
    int64_t lastPositionKey;
    int64_t changeTimeKey;
    int32_t xOffset;
    int32_t pointCapacity;
    float* pointsX;
    float* pointsY;
} _ZAVOWAVEFORMDATA;

ZAVO_API void* ZAVODRAW_CreateWaveFormDisplayData(void* draw, void* data);
ZAVO_API int ZAVODRAW_DestroyWaveFormDisplayData(void* draw, void* data);
/* Brings a channel's display data up to date for columns first..last (nothing when its keys
   still hold). 1 also when nothing was done; 0 for an unknown tool kind or a failed computation. */
ZAVO_API int ZAVODRAW_ProcessWaveFormToDisplay(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_DrawWaveForm(void* draw, void* channel, const _ZAVOFORMSTYLE* style, int first, int last,
                                   int layer);
ZAVO_API int ZAVODRAW_DrawWaveFormWithGainChange(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_DrawWaveFormWithVisualTools(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_FlushWaveForm(void* draw);
ZAVO_API int ZAVODRAW_DrawWaveFormBackground(void* draw, void* channel, int first, int last);
/* Smallest and largest layer-0 value over the columns start <= c < end. */
ZAVO_API int ZAVODRAW_GetWaveFormMinMax(void* draw, void* channel, int start, int end, float* min, float* max);
ZAVO_API int ZAVODRAW_WaveFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(void* data, int from, int to, int count);

/* Rows (inside the channel area) above and below the waveform over columns start..end, with a
   10-pixel margin; the highlight label drawn above top. */
ZAVO_API int _ZAVODRAW_WaveFormHighlightExtent(void* draw, void* channel, int start, int end, int* top,
                                               int* bottom);
ZAVO_API int _ZAVODRAW_WaveFormHighlightLabel(void* draw, const _ZAVORECT* rect, int* top, int start, int end,
                                              int yOffset);

ZK_END_DECLS

#endif
