/* On-canvas toolbars: sizes, rectangles of toolbars and their controls, placement of the canvas-row
   and area toolbars, and the per-draw update of which toolbars and controls are shown. */
#ifndef ZAVO_ZAVO_TOOLBAR_LAYOUT_H
#define ZAVO_ZAVO_TOOLBAR_LAYOUT_H

#include "zavo/zavo_base.h"
#include "zavo/zavo_util.h"

ZK_BEGIN_DECLS

/* Controls of id 2 or more whose state word is nonzero; 0 for a null draw object or a bad id. */
ZAVO_API int ZAVODRAW_CountVisibleTools(void* draw, int toolbar);
/* Pixels the toolbar needs; 0 for a null draw object, a bad id or a toolbar without controls. */
ZAVO_API int ZAVODRAW_EvalToolbarWidthEx(void* draw, int toolbar, int wanted);
ZAVO_API int ZAVODRAW_EvalToolbarWidth(void* draw, int toolbar);
ZAVO_API int ZAVODRAW_EvalToolbarHeightEx(void* draw, int toolbar, int wanted);
ZAVO_API int ZAVODRAW_EvalToolbarHeight(void* draw, int toolbar);
ZAVO_API int ZAVODRAW_EvalToolbarMinWidth(void* draw, int toolbar);
/* The toolbar's rectangle inside area, written to out (empty for a bad id); returns out. */
ZAVO_API _ZAVORECT* ZAVODRAW_MakeToolbarRect(_ZAVORECT* out, void* draw, int toolbar, const _ZAVORECT* area);
/* Control rectangles inside the toolbar's rectangle; 0 for a null draw object or a bad id. */
ZAVO_API int ZAVODRAW_EvalHorizontalToolbarControlsRect(void* draw, int toolbar, int mode, int shrink);
ZAVO_API int ZAVODRAW_EvalVerticalToolbarControlsRect(void* draw, int toolbar, int mode, int shrink);
ZAVO_API int ZAVODRAW_EvalToolbarControlsRect(void* draw, int toolbar, int shrink);
/* Placement and drawing of the canvas-row, spectrogram-area and waveform-area toolbars. */
ZAVO_API int ZAVODRAW_DrawCanvasToolbars(void* draw);
ZAVO_API int ZAVODRAW_DrawSpectrogramToolbars(void* draw);
ZAVO_API int ZAVODRAW_DrawWaveformToolbars(void* draw);

/* Decides which toolbars are shown and sets every control's state word; 0 for a null document. */
ZAVO_API ReturnStatus ZAVOAUDIO_UpdateControlsVisibility(_ZAVOAUDIO* h);

ZK_END_DECLS

#endif
