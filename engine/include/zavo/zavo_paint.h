/* Text and curve painting, curve types, timers and spectrogram colour maps, as plain functions.
   Painters are the canvas's active QPainter passed as an untyped pointer; the Qt-typed forms are
   in qzavo_paint.h. Everything here runs on the user interface's main thread, except curve
   evaluation, which may run anywhere. */
#ifndef ZAVO_ZAVO_PAINT_H
#define ZAVO_ZAVO_PAINT_H

#include <stdbool.h>
#include <stdint.h>

#include "zavokit/zk_curves.h"
#include "zavosignal/audio_region.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_util.h"

ZK_BEGIN_DECLS

#ifndef ZAVO_CANVASFONT_DEFINED
#define ZAVO_CANVASFONT_DEFINED
/* Font record: a plain value, filled in place. */
typedef struct _ZAVOCANVASFONT {
    char name[256]; /* UTF-8 family, zero-terminated */
    float size;     /* points */
    int32_t weight;
    int32_t stretch;
    uint8_t shadow;
    uint32_t color;
    uint32_t inactiveColor;
} _ZAVOCANVASFONT;
#endif

/* Text options: bits 0-1 alignment (0 centred, 2 right, else left), 4 partial text with ". . .",
   16 one line elided, 32 one-pixel black shadow. */
typedef uint32_t ZAVOFILLTEXTOPTIONS;
enum {
    ZAVOFILLTEXT_CENTER = 0,
    ZAVOFILLTEXT_LEFT = 1,
    ZAVOFILLTEXT_RIGHT = 2,
    ZAVOFILLTEXT_PARTIAL = 4,
    ZAVOFILLTEXT_ELIDED = 16,
    ZAVOFILLTEXT_SHADOW = 32
};

/* Colours are 0xAABBGGRR words. Rectangles are converted to the inclusive box (x, y) to
   (x + width - 1, y + height - 1). */
ZAVO_API ReturnStatus ZAVOPAINTER_DrawText(void* painter, const _ZAVORECT* rect, uint32_t color, const char* text,
                                           ZAVOFILLTEXTOPTIONS options);
ZAVO_API ReturnStatus ZAVOPAINTER_DrawCustomTrackRegion(void* painter, _ZAVOAUDIO* document, _AUDIOREGION* region,
                                                        const _ZAVORECT* rect, uint32_t flags);
ZAVO_API ReturnStatus ZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(void* painter, _ZAVOAUDIO* document,
                                                                        int track, const _ZAVORECT* rect,
                                                                        bool showPrompt);
/* clip may be null (the whole area). */
ZAVO_API ReturnStatus ZAVOPAINTER_DrawCurve(void* painter, const _ZAVORECT* area, const _ZKCURVE* curve,
                                            bool mirrored, bool downward, const _ZAVORECT* clip);

/* The translation of text (or text itself) into buffer, cut at a character boundary to at most
   size - 1 bytes and zero-terminated; nothing is written for a null buffer or size <= 0. */
ZAVO_API char* ZAVOtranslate(const char* text, char* buffer, int size);

/* Curve types: shape * 4 + movement. */
ZAVO_API ReturnStatus ZAVOCURVES_Initialize(void);
ZAVO_API ReturnStatus ZAVOCURVES_Finalize(void);
ZAVO_API _ZKCURVE* ZAVOCURVES_Get(_ZKCURVE* curve, int type);
ZAVO_API int ZAVOCURVES_GetType(const _ZKCURVE* curve);
ZAVO_API ReturnStatus ZAVOCURVE_EqualCurves(const _ZKCURVE* a, const _ZKCURVE* b);
ZAVO_API int ZAVOCURVES_GetCurveType(int shape, int movement);
ZAVO_API int ZAVOCURVES_GetCurveShape(int type);
ZAVO_API int ZAVOCURVES_GetCurveMovement(int type);
ZAVO_API int ZAVOCURVES_GetEqualGainMovement(unsigned movement);
ZAVO_API int ZAVOCURVES_GetEqualGainCurveType(int type);
ZAVO_API const char* ZAVOCURVES_GetCurveShapeName(int shape);
ZAVO_API const char* ZAVOCURVES_GetCurveShapeShortName(int shape);
ZAVO_API const char* ZAVOCURVES_GetCurveMovementName(int movement);
ZAVO_API const char* ZAVOCURVES_GetCurveMovementShortName(int movement);
ZAVO_API int ZAVOCURVES_GetCurveShapeFromName(const char* name);
ZAVO_API int ZAVOCURVES_GetCurveMovementFromName(const char* name);

/* Timers over the event loop of the creating thread. */
#ifdef __cplusplus
class ZAVO_QtTimer;
#else
typedef struct ZAVO_QtTimer ZAVO_QtTimer;
#endif
typedef ReturnStatus (*ZAVOTIMER_CALLBACK)(void* userData);
/* Running on return; first firing after firstDelay (the interval when firstDelay <= 0), then every
   interval counted from the end of each callback. Null for a null callback. */
ZAVO_API ZAVO_QtTimer* ZAVOTIMER_CreateDelayedTimerEx(int32_t firstDelay, int32_t interval,
                                                      ZAVOTIMER_CALLBACK callback, void* userData,
                                                      bool fireOnKill);
/* Stops the timer, fires it once when it never fired and fireOnKill is set, deletes it later and
   sets *timer to null. 0 for a null address or timer. */
ZAVO_API ReturnStatus ZAVOTIMER_KillTimer(ZAVO_QtTimer** timer);
ZAVO_API bool ZAVOTIMER_WasFired(ZAVO_QtTimer* timer);

/* Spectrogram colour maps: 0..27; any other number gives the ce2k map. */
typedef int32_t ZAVOCOLORMAP;
typedef struct _ZAVOCUSTOMCOLORMAP _ZAVOCUSTOMCOLORMAP;
ZAVO_API void ZAVOCOLORMAP_Initialze(void);
ZAVO_API void ZAVOCOLORMAP_Finalize(void);
/* map -1 disposes of *custom; a null address is accepted only with map -1. */
ZAVO_API ReturnStatus ZAVOCOLORMAP_AdjustCustomMap(_ZAVOCUSTOMCOLORMAP** custom, int map, bool invert, int shift);
ZAVO_API ReturnStatus ZAVOCOLORMAP_DisposeCustomMap(_ZAVOCUSTOMCOLORMAP** custom);

ZK_END_DECLS

#endif
