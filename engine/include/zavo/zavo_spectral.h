/* The spectrogram form of a display channel and the RMS power form: display data kept per channel,
   computed on worker threads (one per channel) and drawn from memory. Channel arguments point to
   the draw object's display-channel records; styles are the forms' layer styles (only their gain
   is read here). */
#ifndef ZAVO_ZAVO_SPECTRAL_H
#define ZAVO_ZAVO_SPECTRAL_H

#include <stdint.h>

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

typedef struct _ZAVOFORMSTYLE _ZAVOFORMSTYLE;

/* ---- Spectrogram ----------------------------------------------------------------------------- */

/* The display data to use for a spectrogram channel given the one it had (may be null). */
ZAVO_API void* ZAVODRAW_CreateSpectralFormDisplayData(void* draw, void* data);
ZAVO_API int ZAVODRAW_DestroySpectralFormDisplayData(void* draw, void* data);
/* Brings columns first..last (and the one after) up to date; 1, 0 for a visual-tool kind above 8. */
ZAVO_API int ZAVODRAW_ProcessSpectralFormToDisplay(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_DrawSpectralForm(void* draw, void* channel, const _ZAVOFORMSTYLE* style, int first, int last);
ZAVO_API int ZAVODRAW_DrawSpectralFormWithGainChange(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_DrawSpectralFormBackground(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(void* data, int from, int to, int count);
/* FFTs computed by the spectrogram since the process started (all channels). */
ZAVO_API uint64_t ZAVODRAW_SpectralFormFFTCount(void);

/* ---- RMS power form -------------------------------------------------------------------------- */

ZAVO_API void* ZAVODRAW_CreateRmsFormDisplayData(void* draw, void* data);
ZAVO_API int ZAVODRAW_DestroyRmsFormDisplayData(void* draw, void* data);
ZAVO_API int ZAVODRAW_ProcessRmsFormToDisplay(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_DrawRmsForm(void* draw, void* channel, const _ZAVOFORMSTYLE* style, int first, int last,
                                  int layer);
ZAVO_API int ZAVODRAW_DrawRmsFormWithGainChange(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_DrawRmsFormWithVisualTools(void* draw, void* channel, int first, int last);
ZAVO_API int ZAVODRAW_FlushRmsForm(void* draw);
ZAVO_API int ZAVODRAW_DrawRmsFormBackground(void* draw, void* channel, int first, int last);

ZK_END_DECLS

#endif
