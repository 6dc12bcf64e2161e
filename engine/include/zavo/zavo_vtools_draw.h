/* Previews of an open visual tool in the spectrogram and RMS forms, and the drawing of its controls
   (shading, curves, gain lines, knobs, handles and the toolbars beside it). */
#ifndef ZAVO_ZAVO_VTOOLS_DRAW_H
#define ZAVO_ZAVO_VTOOLS_DRAW_H
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_vtools.h"
ZK_BEGIN_DECLS
/* A channel's samples from start as the tool would make them; answers how many were written. */
ZAVO_API int _ZAVODRAW_GetPreviewSamples(_ZAVOAUDIO* document, int channel, const _ZAVOVISUALTOOLS* tool,
                                         int64_t start, float* buffer, int count);
/* The same for the ducking rule alone. */
ZAVO_API int _ZAVODRAW_GetDuckedSamples(_ZAVOAUDIO* document, int channel, const _ZAVOVISUALTOOLS* tool,
                                        int64_t start, float* buffer, int count);
/* RMS previews: worker entries taking the power channel's argument block (the RMS display data);
   0 without data or for a tool of size 0. */
ZAVO_API int _ZAVODRAW_ComputeRmsDuckingPreview(void* argument);
ZAVO_API int _ZAVODRAW_ComputeRmsFadePreview(void* argument);
ZAVO_API int _ZAVODRAW_ComputeRmsPastePreview(void* argument);
/* Control drawing (draw: the draw object). */
ZAVO_API int ZAVODRAW_GetVisualToolsControlsStyle(const _ZAVOVISUALTOOLS* vt, int layer, int channelKind,
                                                  float* alpha, float* width);
ZAVO_API int ZAVODRAW_DrawVisualToolsBackgrounds(void* draw, int first, int last);
ZAVO_API int ZAVODRAW_DrawCrossfadeControls(void* draw);
ZAVO_API int ZAVODRAW_DrawAudioDuckingControls(void* draw);
ZAVO_API int ZAVODRAW_DrawVisualToolsToolbars(void* draw);
ZAVO_API int ZAVODRAW_ConvertFromVisualToolsKind(int kind);
ZK_END_DECLS
#endif
