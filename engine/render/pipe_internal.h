// The drawing steps of other renderer parts, the toolbar layer and the controller that the update
// pipeline and the form dispatch call. Each is a weak reference under a local name bound to the
// exported symbol (so these lines never clash with the owners' own headers in one translation
// unit); absent, a drawing step answers 1 and draws nothing, a query answers "no interaction".
#pragma once

#include <cstdint>

#include "render/draw_internal.h"
#include "zavo/zavo_selection.h"

#define ZPIPE_WEAK(ret, name, params) extern "C" ret zp_##name params __asm__(#name) __attribute__((weak))

// Forms (waveform, spectrogram, RMS): display data and drawing. channel is a DrawChannel*, style a
// form style record (null: plain).
ZPIPE_WEAK(int, ZAVODRAW_ProcessWaveFormToDisplay, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_ProcessSpectralFormToDisplay, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_ProcessRmsFormToDisplay, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawWaveFormBackground, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawSpectralFormBackground, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawRmsFormBackground, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawWaveForm,
           (void* draw, void* channel, const void* style, int32_t first, int32_t last, int layer));
ZPIPE_WEAK(int, ZAVODRAW_DrawWaveFormWithGainChange, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawWaveFormWithVisualTools, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_FlushWaveForm, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawSpectralForm, (void* draw, void* channel, const void* style, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawSpectralFormWithGainChange, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawRmsForm,
           (void* draw, void* channel, const void* style, int32_t first, int32_t last, int layer));
ZPIPE_WEAK(int, ZAVODRAW_DrawRmsFormWithGainChange, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_DrawRmsFormWithVisualTools, (void* draw, void* channel, int32_t first, int32_t last));
ZPIPE_WEAK(int, ZAVODRAW_FlushRmsForm, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_WaveFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED,
           (void* data, int32_t from, int32_t to, int32_t count));
ZPIPE_WEAK(int, ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED,
           (void* data, int32_t from, int32_t to, int32_t count));

// Scales.
ZPIPE_WEAK(int, ZAVODRAW_HorzScalePrepareDisplayData, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawHorzScale, (void* draw, int32_t x0, int32_t x1, int full));
ZPIPE_WEAK(int, ZAVODRAW_DrawHorzScaleGrid, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawHorzScaleOvelays, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawVertScale, (void* draw, int full));
ZPIPE_WEAK(int, ZAVODRAW_DrawVertScaleGrid, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawVertScaleOvelays, (void* draw));
ZPIPE_WEAK(bool, ZAVODRAW_DrawZeroLineEx, (void* draw, int32_t x0, int32_t x1, float alpha));
ZPIPE_WEAK(int, ZAVODRAW_VerticalScaleString,
           (void* draw, int kind, int unit, char* buffer, int size, double value));

// Selections, highlight and overlays.
ZPIPE_WEAK(int, ZAVODRAW_UpdateSelecting, (void* draw, _ZAVOSTATE* state));
ZPIPE_WEAK(int, ZAVODRAW_DrawSelections, (void* draw, const _ZAVOSELECTION* list, int32_t x0, int32_t x1, int kind));
ZPIPE_WEAK(int, ZAVODRAW_DrawSelectionsSlider, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_SelectionBorderHighlight, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawSelectionLabelOverlay, (void* draw, const _ZAVOSELECTION* selection));
ZPIPE_WEAK(int, ZAVODRAW_DrawHighlight, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawHighlightLabel, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_ShowQuickBox, (void* draw, const _ZAVORECT* box));
ZPIPE_WEAK(int, _ZAVODRAW_DrawCursor, (void* draw, int cursor));
ZPIPE_WEAK(int, _ZAVODRAW_DrawNavigatorCursor, (void* draw, int cursor));
ZPIPE_WEAK(int, _ZAVODRAW_DrawZoomLimitHandle, (void* draw, int side));
ZPIPE_WEAK(int, _ZAVODRAW_DrawPositionReadout, (void* draw));

// Regions, markers area, custom tracks, navigator.
ZPIPE_WEAK(int, ZAVODRAW_UpdateVisibleRegion, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_UpdateVisibleRegionsFlags, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawCustomTrackRegions, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawRegionOnFocus, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawRegionsBorder, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawRegionsLimiters, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawRegionOnFocusAudioLimiters, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawRegionOnFocusAudioHighlight, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawRegionSelectionOverlay, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawMarkersAreaBackground, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawMarkersAreaControls, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawCustomCanvas, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawCustomTracksDecorators, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_UpdateNavigator, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_UpdateNavigatorSelecting, (void* draw, _ZAVOSTATE* state));
ZPIPE_WEAK(int, ZAVODRAW_DrawNavigatorState, (void* draw));

// Visual-tool controls.
ZPIPE_WEAK(int, ZAVODRAW_UpdateCrossfadeControls, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_UpdateAudioDuckingControls, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_UpdateVisualPasteControls, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawCrossfadeControls, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawAudioDuckingControls, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawVisualToolsBackgrounds, (void* draw, int32_t x0, int32_t x1));
ZPIPE_WEAK(int, ZAVODRAW_DrawVisualToolsToolbars, (void* draw));

// Toolbars: configuration, layout and drawing.
ZPIPE_WEAK(int, ZAVOCONFIG_ToolbarKind, (int toolbar));
ZPIPE_WEAK(int, ZAVOCONFIG_ToolbarAlignment, (int toolbar));
ZPIPE_WEAK(int, ZAVOCONFIG_ToolbarOrientation, (int toolbar));
ZPIPE_WEAK(const int32_t*, ZAVOCONFIG_ToolbarMargin, (int toolbar));
ZPIPE_WEAK(int, ZAVOCONFIG_ToolbarMarginRight, (int toolbar));
ZPIPE_WEAK(int, ZAVOCONFIG_ToolbarHeightEx, (int toolbar, _ZAVOSTATE* state));
ZPIPE_WEAK(int, ZAVODRAW_CountVisibleTools, (void* draw, int toolbar));
ZPIPE_WEAK(int32_t, ZAVODRAW_EvalToolbarHeight, (void* draw, int toolbar));
ZPIPE_WEAK(int32_t, ZAVODRAW_EvalToolbarWidthEx, (void* draw, int toolbar, int32_t wanted));
ZPIPE_WEAK(int, ZAVODRAW_EvalVerticalToolbarControlsRect, (void* draw, int toolbar, int mode, int shrink));
ZPIPE_WEAK(int, ZAVODRAW_EvalHorizontalToolbarControlsRect, (void* draw, int toolbar, int mode, int shrink));
ZPIPE_WEAK(int, ZAVODRAW_DrawToolbar, (void* draw, int toolbar));
ZPIPE_WEAK(int, ZAVODRAW_DrawCanvasToolbars, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawSpectrogramToolbars, (void* draw));
ZPIPE_WEAK(int, ZAVODRAW_DrawWaveformToolbars, (void* draw));
ZPIPE_WEAK(int, ZAVOAUDIO_UpdateAnimationRect, (_ZAVOAUDIO * h, const _ZAVORECT* rect));

// Controller.
ZPIPE_WEAK(bool, ZAVOCONTROL_IsSelecting, (void* draw));
ZPIPE_WEAK(bool, ZAVOCONTROL_IsDraggingSelection, (void* draw));
ZPIPE_WEAK(int, ZAVOCONTROL_MouseUpdate, (void* draw));

// Calls a weak step: its answer, or `absent` when it is not built in.
#define ZPIPE_CALL(absent, name, ...) (zp_##name ? zp_##name(__VA_ARGS__) : (absent))
