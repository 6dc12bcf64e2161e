/* Overlays of the draw object (cursors, zoom-limit handles, quick box, position read-out, label
   boxes), the toolbar control queries, and the painting of selections and the highlight. Columns
   are relative to the audio view's left edge; rectangles are canvas coordinates. Every function
   takes the draw object first. */
#ifndef ZAVO_ZAVO_OVERLAYS_H
#define ZAVO_ZAVO_OVERLAYS_H

#include <stdbool.h>
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_selection.h"

ZK_BEGIN_DECLS

/* 3 by 5 arrow images, rows from the top: opaque white or transparent pixels. */
ZAVO_API extern const uint32_t ZAVOLeftArrow[15];
ZAVO_API extern const uint32_t ZAVORightArrow[15];

/* ---- Overlays -------------------------------------------------------------------------------- */

/* The quick box: start corner (x, y), opposite corner (right, bottom), either way round; no width
   or height means none. out: the box clipped to the row holding its start (relative to that row
   with areaCoordinates). 0 when no row holds the start. */
ZAVO_API int ZAVODRAW_AdjustQuickBox(void* draw, const _ZAVORECT* box, _ZAVORECT* out, int areaCoordinates);
ZAVO_API int ZAVODRAW_ShowQuickBox(void* draw, const _ZAVORECT* box);
/* Places a label box beside the columns left..right; side: 1 left, 2 right, 0 centred. */
ZAVO_API int ZAVODRAW_EvalOverlayRect(void* draw, int width, int spare, int height, int left, int right, int anchor,
                                      uint32_t flags, _ZAVORECT* out, const _ZAVORECT* other, int* side);
ZAVO_API int ZAVODRAW_DrawSelectionOverlay(void* draw, bool noText, _ZAVORECT* box, bool clear, double duration);
/* Cursor 0 main, 1 play, 2 capture, 3 insert, 4 linked. */
ZAVO_API int _ZAVODRAW_DrawCursor(void* draw, int cursor);
/* Cursor 0 main, 1 play. */
ZAVO_API int _ZAVODRAW_DrawNavigatorCursor(void* draw, int cursor);
/* Side 1 left, 2 right. */
ZAVO_API int _ZAVODRAW_DrawZoomLimitHandle(void* draw, int side);
ZAVO_API int _ZAVODRAW_DrawPositionReadout(void* draw);

/* ---- Toolbar control queries (slots 0 to 21) ------------------------------------------------- */

ZAVO_API int ZAVODRAW_GetToolbarRect(void* draw, int toolbar, _ZAVORECT* out);
ZAVO_API int ZAVODRAW_GetToolControlRect(void* draw, int toolbar, int control, _ZAVORECT* out);
ZAVO_API _ZAVORECT ZAVODRAW_ToolControlRect(void* draw, int toolbar, int control);
ZAVO_API bool ZAVODRAW_EditControSliderOverThumb(void* draw, int toolbar, int index, int32_t x, double value);
ZAVO_API double ZAVODRAW_EditControlSliderValue(void* draw, int toolbar, int index, int32_t x);
ZAVO_API double ZAVODRAW_GetToolControlSliderPosition(void* draw, int toolbar, int control);
ZAVO_API char* ZAVODRAW_GetToolControlText(void* draw, int toolbar, int control, char* buffer, int size);
ZAVO_API double ZAVODRAW_GetToolControlFloatValue(void* draw, int toolbar, int control);

/* ---- Selections and highlight ---------------------------------------------------------------- */

/* Fill colour of a selecting kind: 1 and 2 add, 3 delete, anything else committed. */
ZAVO_API uint32_t ZAVODRAW_SelectTransparencyColor(void* draw, int kind);
/* Paints list (the drawn state's committed list when null) over columns x0..x1; kind 0 committed,
   1 to 3 a selecting range. */
ZAVO_API int ZAVODRAW_DrawSelections(void* draw, const _ZAVOSELECTION* list, int32_t x0, int32_t x1, int kind);
/* Repaints only the columns whose look changes between the drawn selecting range and newState's. */
ZAVO_API int ZAVODRAW_UpdateSelecting(void* draw, _ZAVOSTATE* newState);
ZAVO_API int ZAVODRAW_UpdateSelections(void* draw, _ZAVOSTATE* newState, int32_t x0, int32_t x1);
/* Handles on the horizontal scale; fills the draw object's handle table (at most 128 records). */
ZAVO_API int ZAVODRAW_DrawSelectionsSlider(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_SelectionBorderHighlight(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawSelectionLabelOverlay(void* draw, const _ZAVOSELECTION* selection);
ZAVO_API int ZAVODRAW_DrawHighlight(void* draw, int32_t x0, int32_t x1);
ZAVO_API int ZAVODRAW_DrawHighlightLabel(void* draw, int32_t x0, int32_t x1);

ZK_END_DECLS

#endif
