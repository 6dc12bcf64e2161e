/* The draw object of a document: the layout of its draw areas, the tables that map canvas columns
   to sample positions, and the geometric queries over the last layout. Every function takes the
   draw object (an opaque pointer) first and answers 0, -1, null or an empty rectangle without one. */
#ifndef ZAVO_ZAVO_DRAW_H
#define ZAVO_ZAVO_DRAW_H

#include <stdbool.h>
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_util.h"

ZK_BEGIN_DECLS

/* Sample position of each canvas column of an area: count columns plus one closing entry. */
typedef struct _ZAVOTIMEBASE {
    double* columns;
    int32_t count;
    int32_t capacity;
    double step; /* samples per column */
    int64_t begin;
    int64_t end;
    int32_t sampleRate;
} _ZAVOTIMEBASE;

/* A draw area: its value mapping (rectangle, origin row, value range) and its view range. */
typedef struct _ZAVOAREA {
    _ZAVOSCALEAREA scale;
    double viewBegin;
    double viewEnd;
    double limitBegin;
    double limitEnd;
    double maxValue;
    double unit;
} _ZAVOAREA;

/* Display-channel kinds. */
enum { ZAVODRAW_KIND_WAVEFORM = 1, ZAVODRAW_KIND_SPECTRAL = 2, ZAVODRAW_KIND_NAVIGATOR = 4, ZAVODRAW_KIND_RMS = 8 };

/* ---- Draw object ----------------------------------------------------------------------------- */

ZAVO_API void* ZAVODRAW_Create(_ZAVOAUDIO* h, _ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVODRAW_Destroy(void* draw);
ZAVO_API int ZAVODRAW_UpdateConfig(void* draw);
ZAVO_API void* ZAVODRAW_GetDrawConfig(void* draw);
ZAVO_API int ZAVODRAW_LoadConfig(void);
ZAVO_API int ZAVODRAW_SaveConfig(void);
ZAVO_API int64_t ZAVODRAW_SizeInMemory(void* draw);
ZAVO_API bool ZAVODRAW_IsActive(void* draw);
ZAVO_API int64_t ZAVODRAW_SamplesPerPixel(void* draw);
ZAVO_API int ZAVODRAW_MinDrawWidth(void* draw, _ZAVOSTATE* state);
ZAVO_API int ZAVODRAW_MinDrawHeight(void* draw, _ZAVOSTATE* state);
ZAVO_API int ZAVODRAW_ClearAudioFormProcessThreads(void* draw);
ZAVO_API int ZAVODRAW_ClearPowerFormProcessThreads(void* draw);
/* Whether a canvas is bound. */
ZAVO_API bool ZAVODRAW_HasCanvas(void* draw);

/* ---- Geometry -------------------------------------------------------------------------------- */

ZAVO_API int32_t ZAVODRAW_ConvertAreaXtoCanvasX(const _ZAVOAREA* area, int32_t x);
ZAVO_API int32_t ZAVODRAW_ConvertCanvasXtoAreaX(const _ZAVOAREA* area, int32_t x);
ZAVO_API int32_t ZAVODRAW_ConvertCanvasYtoAreaY(const _ZAVOAREA* area, int32_t y);
ZAVO_API int32_t ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(void* draw, const _ZAVOTIMEBASE* tb, double position);
ZAVO_API int32_t ZAVODRAW_ConvertRealXtoDisplayX(void* draw, double position);
ZAVO_API int32_t ZAVODRAW_ConvertNavigatorRealXtoDisplayX(void* draw, double position);
ZAVO_API double ZAVODRAW_ConvertDisplayXtoRealX_InTimebase(void* draw, const _ZAVOTIMEBASE* tb, int32_t x);
ZAVO_API double ZAVODRAW_ConvertDisplayXtoRealX(void* draw, int32_t x);
ZAVO_API double ZAVODRAW_ConvertNavigatorDisplayXtoRealX(void* draw, int32_t x);
ZAVO_API int32_t ZAVODRAW_XOffset(void* draw);
ZAVO_API int32_t ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(const _ZAVOAREA* area, int kind, const _AUDIOFORMAT* format,
                                                              double value);
ZAVO_API int32_t ZAVODRAW_ConvertSpecScaleKindRealYtoDisplayY(const _ZAVOAREA* area, int kind, const _AUDIOFORMAT* format,
                                                              double value);
ZAVO_API int ZAVODRAW_ConvertWavePercToHeight(void* draw, float share);
ZAVO_API float ZAVODRAW_ConvertWaveHeightToPerc(void* draw, int pixels);
ZAVO_API int ZAVODRAW_ConvertPowerPercToHeight(void* draw, float share);
ZAVO_API float ZAVODRAW_ConvertPowerHeightToPerc(void* draw, int pixels);
ZAVO_API _ZAVORECT ZAVODRAW_AudioRect(void* draw, int index, int64_t begin, int64_t end);
ZAVO_API _ZAVORECT ZAVODRAW_CustomTrackRect(void* draw, int64_t begin, int64_t end, int track);
ZAVO_API _ZAVORECT ZAVODRAW_SelectionRect(void* draw, const struct _ZAVOSELECTION* selection);
ZAVO_API _ZAVORECT ZAVODRAW_SelectionCustomTrackRect(void* draw, const struct _ZAVOSELECTION* selection, int track);
ZAVO_API bool ZAVODRAW_GetOverlayRect(void* draw, int index, _ZAVORECT* out);
/* Kinds 1 to 9: all draw areas, rows area, a waveform row, a custom track, the custom-tracks
   block, the horizontal scale, a vertical scale, the markers area, every display channel. */
ZAVO_API _ZAVORECT ZAVODRAW_GetDrawAreaRect(void* draw, int kind, int index);
ZAVO_API bool ZAVODRAW_IsOverCursor(void* draw, int32_t x, int32_t y);
ZAVO_API int ZAVODRAW_ChannelKind(void* draw, int index);
ZAVO_API int ZAVODRAW_ChannelNumber(void* draw, int index);
ZAVO_API bool ZAVODRAW_GetCustomTrackFont(void* draw, int track, _ZAVOCANVASFONT* out);
ZAVO_API int ZAVODRAW_CustomTrackHeight(void* draw, int track);

/* Lookups over the last draw's tables: the visible regions (by handle, or compared equal for the
   label editor), the nearest region edge or drawn selection border to a sample position (-1
   without entries), and a display channel's vertical-scale area. */
ZAVO_API _ZAVORECT ZAVODRAW_RegionRect(void* draw, struct _AUDIOREGION* region);
ZAVO_API bool ZAVODRAW_GetVisibleRegionRect(void* draw, struct _AUDIOREGION* region, _ZAVORECT* out);
ZAVO_API bool ZAVODRAW_GetVisibleMarkerLabelEditRect(void* draw, struct _AUDIOREGION* region, _ZAVORECT* out);
ZAVO_API int64_t ZAVODRAW_GetNearestVisibleRegionEdgePosition(void* draw, const _AUDIOFORMAT* format, int64_t position);
ZAVO_API int64_t ZAVODRAW_GetNearestVisibleSelectionBorderPosition(void* draw, const _AUDIOFORMAT* format,
                                                                   int64_t position);
ZAVO_API bool ZAVODRAW_GetAreaVertScale(void* draw, int index, _ZAVORECT* rect, double* y1, double* height);

/* Layout records read by the document: the audio view, the navigator area (false without one),
   the display channels' rectangles and value mappings. */
ZAVO_API bool ZAVODRAW_GetAudioDisplayRect(void* draw, _ZAVORECT* out);
ZAVO_API bool ZAVODRAW_GetNavigatorRect(void* draw, _ZAVORECT* out);
ZAVO_API int ZAVODRAW_NumAreaRecords(void* draw);
ZAVO_API bool ZAVODRAW_GetAreaRecordRect(void* draw, int index, _ZAVORECT* out);
ZAVO_API const _ZAVOSCALEAREA* ZAVODRAW_GetAreaScale(void* draw, int index);

/* ---- Layout ---------------------------------------------------------------------------------- */

ZAVO_API int ZAVODRAW_UpdateDrawAreas(void* draw, uint32_t changes);
ZAVO_API int ZAVODRAW_ClearVisualToolsAreas(void* draw);
/* Fills a time base for an area; 0 (logged) for an empty view or fewer than two columns. */
ZAVO_API int _ZAVODRAW_PrepareTimeBase(const _ZAVOAREA* area, double offset, _ZAVOTIMEBASE* tb);
/* The layout step of a full redraw: binds the canvas (when given), keeps a copy of the state,
   lays out every area and prepares the time bases. 1 without drawing for a zero-sized canvas. */
ZAVO_API int _ZAVODRAW_LayoutState(void* draw, _ZAVOCANVAS* canvas, _ZAVOSTATE* state);
/* The main and navigator time bases (null before the first layout). */
ZAVO_API const _ZAVOTIMEBASE* _ZAVODRAW_MainTimeBase(void* draw);
ZAVO_API const _ZAVOTIMEBASE* _ZAVODRAW_NavigatorTimeBase(void* draw);

/* ---- Update pipeline and painting ------------------------------------------------------------ */

/* Brings the canvas up to date with the state: a full redraw or one of the cheap paths. 1 on
   success (also for a zero-sized canvas, which draws nothing); 0 on failure, for a null draw object
   or canvas, or before the configuration copy was ever loaded. */
ZAVO_API int ZAVODRAW_UpdateDraw(void* draw, _ZAVOCANVAS* canvas, _ZAVOSTATE* state);
/* Backgrounds of the forms and custom tracks over columns x1..x2, then the frame. */
ZAVO_API int ZAVODRAW_DrawCanvas(void* draw, int32_t x1, int32_t x2);
/* Copies the visible image onto a widget's QPainter; dims it when inactive or asked to. */
ZAVO_API ReturnStatus ZAVODRAW_PaintEx(void* draw, void* painter, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool dim);
/* The memory image copied to the visible image, overlays forgotten. */
ZAVO_API int ZAVODRAW_FullRedrawFromMemory(void* draw);
/* Columns x1..x2 of the audio view back from the memory image, over its full height. */
ZAVO_API int ZAVODRAW_RestoreMemoryCanvas(void* draw, int32_t x1, int32_t x2);
ZAVO_API int ZAVODRAW_MoveAudioCanvas_DEPRECATED_CAN_BE_DELETED(void* draw, int32_t from, int32_t to, int32_t width);
ZAVO_API uint32_t ZAVODRAW_BackgroundColor(void* draw);
ZAVO_API int ZAVODRAW_DrawAudioFormBackground(void* draw, int32_t x1, int32_t x2);
ZAVO_API int ZAVODRAW_DrawPowerFormBackground(void* draw, int32_t x1, int32_t x2);
ZAVO_API int ZAVODRAW_DrawSeparators(void* draw);
ZAVO_API int ZAVODRAW_DrawScaleGrids(void* draw, int32_t x1, int32_t x2);
ZAVO_API int ZAVODRAW_DrawLevelGuides(void* draw, int32_t x1, int32_t x2);
/* Display data of the visible rows (may start workers) and of the power channel. */
ZAVO_API int ZAVODRAW_ProcessAudioToDisplay(void* draw, int32_t x1, int32_t x2);
ZAVO_API int ZAVODRAW_ProcessPowerToDisplay(void* draw, int32_t x1, int32_t x2);
/* Each visible row in its form, and the power channel. */
ZAVO_API int ZAVODRAW_DrawAudioForm(void* draw, int32_t x1, int32_t x2);
ZAVO_API int ZAVODRAW_DrawPowerForm(void* draw, int32_t x1, int32_t x2);

ZK_END_DECLS

#endif
