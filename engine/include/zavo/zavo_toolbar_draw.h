/* Drawing of the on-canvas toolbars, their show/hide animations and the per-document control states. */
#ifndef ZAVO_TOOLBAR_DRAW_H
#define ZAVO_TOOLBAR_DRAW_H

#include "zavo_base.h"
#include "zavo_canvas.h"
#include "zavo_util.h"
#include "zavokit/zk_curves.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A show/hide animation: progress runs 0..1 over duration seconds, forwards (direction 0) or
   backwards (1), eased by curve. */
typedef struct _ZAVODRAWANIMATION {
    uint8_t active;
    double start;
    double duration; /* -1 after a stop */
    int32_t direction;
    _ZKCURVE curve;
    double progress; /* raw progress; 1 after a stop */
} _ZAVODRAWANIMATION;

ZAVO_API int ZAVODRAW_DrawToolbar(void* draw, int toolbar);

/* anim: a _ZAVODRAWANIMATION, passed untyped so that callers may keep it opaque.
   Seconds: negative or non-finite are refused. */
ZAVO_API int ZAVODRAWANIMATION_StartEx(void* anim, int direction, int curveKind, double seconds);
ZAVO_API int ZAVODRAWANIMATION_Stop(void* anim);
/* 1 while running (or idle), 0 when this update ended it. A duration of 0 ends at once. */
ZAVO_API int ZAVODRAWANIMATION_UpdateProgress(void* anim);
ZAVO_API int ZAVODRAWANIMATION_Revert(void* anim);
ZAVO_API int ZAVODRAWANIMATION_IsActive(const void* anim);
ZAVO_API double ZAVODRAWANIMATION_Progress(const void* anim);

ZAVO_API int ZAVOAUDIO_UpdateAnimationRect(_ZAVOAUDIO* document, const _ZAVORECT* rect);
ZAVO_API int ZAVOAUDIO_UpdateAnimationStatus(_ZAVOAUDIO* document);
ZAVO_API bool ZAVOAUDIO_IsAnimating(_ZAVOAUDIO* document);
ZAVO_API int ZAVOAUIDO_GetAnimationRect(_ZAVOAUDIO* document, _ZAVORECT* out);
ZAVO_API int ZAVOAUDIO_GetToolbarAnimationRect(_ZAVOAUDIO* document, int toolbar, _ZAVORECT* out);
/* The animation record (a _ZAVODRAWANIMATION) of a toolbar slot 0..21 of the document, null otherwise. */
ZAVO_API void* ZAVOAUDIO_ToolbarAnimation(_ZAVOAUDIO* document, int toolbar);

ZAVO_API bool ZAVOAUDIO_IsToolbarVisible(_ZAVOAUDIO* document, int toolbar);
ZAVO_API bool ZAVOAUDIO_IsToolControlEnabled(_ZAVOAUDIO* document, int toolbar, int control);
/* bits > 0 set, bits < 0 clear the high bits of one control's word (control: an index 0..108). */
ZAVO_API int ZAVOAUDIO_UpdateControlsState(_ZAVOAUDIO* document, int toolbar, int control, int bits);
ZAVO_API int ZAVOAUDIO_SetToolbarLocked(_ZAVOAUDIO* document, int toolbar, bool locked);
ZAVO_API bool ZAVOAUDIO_IsToolbarLocked(_ZAVOAUDIO* document, int toolbar);
ZAVO_API int ZAVOAUDIO_SetToolbarEditingState(_ZAVOAUDIO* document, int toolbar, bool editing);
ZAVO_API bool ZAVOAUDIO_IsAnySelectionToolbarEditing(_ZAVOAUDIO* document);
ZAVO_API int ZAVOAUDIO_EnableControls(_ZAVOAUDIO* document, bool notify);
ZAVO_API int ZAVOAUDIO_DisableControls(_ZAVOAUDIO* document, bool notify);
ZAVO_API bool ZAVOAUDIO_ControlsDisabled(_ZAVOAUDIO* document);
ZAVO_API int ZAVOAUDIO_GetToolControlRect(_ZAVOAUDIO* document, int toolbar, int control, _ZAVORECT* out);
ZAVO_API char* ZAVOAUDIO_GetToolControlText(_ZAVOAUDIO* document, int toolbar, int control, char* buffer, int size);
ZAVO_API int ZAVOAUDIO_SetToolControlText(_ZAVOAUDIO* document, int toolbar, int control, const char* text);
ZAVO_API const _ZAVOCANVASFONT* ZAVOAUDIO_GetToolControlFont(_ZAVOAUDIO* document, int toolbar, int control);
ZAVO_API int ZAVOAUDIO_GetToolControlTextAlignment(_ZAVOAUDIO* document, int toolbar, int control);
ZAVO_API int ZAVOAUDIO_PrintControlState(_ZAVOAUDIO* document, int toolbar, int control);

#ifdef __cplusplus
}
#endif
#endif
