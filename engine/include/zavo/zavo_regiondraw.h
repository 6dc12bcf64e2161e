/* Regions on the canvas: the table of the regions in view, their shapes, outlines and limit lines,
   the markers strip with its items, the custom-track rows and the navigator strip. Every function
   takes the draw object first; drawing functions answer 1 when there is nothing to draw and 0 for a
   missing draw object, signal or failed primitive. Columns x0..x1 are audio-view columns. */
#ifndef ZAVO_ZAVO_REGIONDRAW_H
#define ZAVO_ZAVO_REGIONDRAW_H

#include <stdbool.h>
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavosignal/audio_region.h"

ZK_BEGIN_DECLS

/* ---- Visible-region table and region drawing ------------------------------------------------- */

/* Record flags of the visible-region table. */
enum {
    ZAVODRAW_RGN_TRACK0 = 0x200,
    ZAVODRAW_RGN_VISIBLETRACK = 0x400,
    ZAVODRAW_RGN_SELECTED = 0x800,
    ZAVODRAW_RGN_FOCUSED = 0x1000,
    ZAVODRAW_RGN_MASTER = 0x2000,
    ZAVODRAW_RGN_EDITHIDDEN = 0x4000,
    ZAVODRAW_RGN_PARENT = 0x8000,
    ZAVODRAW_RGN_CHILD = 0x10000,
    ZAVODRAW_RGN_BROTHER = 0x20000,
    ZAVODRAW_RGN_SISTER = 0x40000
};

ZAVO_API int ZAVODRAW_UpdateVisibleRegion(void* draw);
ZAVO_API int ZAVODRAW_UpdateVisibleRegionsFlags(void* draw);
/* Drops the references the records hold; the count stays. */
ZAVO_API int ZAVODRAW_ReleaseVisibleRegions(void* draw);
/* Colours of region track 0..23 (0 above); draw may be null (the configuration's tables). */
ZAVO_API uint32_t ZAVODRAW_GetRegionColor(void* draw, int track);
ZAVO_API uint32_t ZAVODRAW_GetRegionSelectedColor(void* draw, int track);
ZAVO_API int ZAVODRAW_DrawCustomTrackRegions(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawRegionOnFocus(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawRegionsBorder(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawRegionsLimiters(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawRegionOnFocusAudioLimiters(void* draw);
ZAVO_API int ZAVODRAW_DrawRegionOnFocusAudioHighlight(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawRegionSelectionOverlay(void* draw);
/* Repaints where one region of the table moved since the table was built; 0 when it is not there. */
ZAVO_API int ZAVODRAW_UpdateChangedRegion(void* draw, _AUDIOREGION* region);

/* ---- Markers area and custom-track rows -------------------------------------------------------- */

ZAVO_API int ZAVODRAW_DrawMarkersAreaBackground(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawMarkersAreaControls(void* draw);
ZAVO_API int ZAVODRAW_DrawCustomCanvas(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawCustomTracksDecorators(void* draw);

/* ---- Navigator --------------------------------------------------------------------------------- */

ZAVO_API int ZAVODRAW_UpdateNavigator(void* draw);
ZAVO_API int ZAVODRAW_DrawNavigatorState(void* draw);
/* newState null: paints the drawn state's selecting range only. */
ZAVO_API int ZAVODRAW_UpdateNavigatorSelecting(void* draw, _ZAVOSTATE* newState);

ZK_END_DECLS

#endif
