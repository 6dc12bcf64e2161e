/* The window onto a document: view, zoom limits, zoom-back history, zoom lock, vertical and
   spectral ranges, pixel mapping and the saved view text; draw options, draw properties, controls,
   channel masks and level guides; input and painting entries handed to the document's draw object.
   Main thread only. A null handle answers 0, false, -1, the null interval or an empty rectangle as
   noted. Position arithmetic saturates; non-finite values are refused. */
#ifndef ZAVO_ZAVO_VIEW_H
#define ZAVO_ZAVO_VIEW_H

#include <stddef.h>
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_util.h"

ZK_BEGIN_DECLS

/* Flags of ZAVOAUDIO_ZoomEx2 and ZAVOAUDIO_ZoomByFactorEx2. */
enum {
    ZAVOZOOM_NO_ZOOMBACK = 0x2,
    ZAVOZOOM_RESPECT_LOCK = 0x4,
    ZAVOZOOM_CENTER_FOCUS = 0x8,
    ZAVOZOOM_FORCE_ZOOMBACK = 0x10
};
/* Notification words: the lowest bit notifies the state change. */
enum { ZAVOZOOM_NOTIFY = 15, ZAVOZOOM_QUIET = 14 };

/* Scroll-zoom modes. */
enum { ZAVOSCROLLZOOM_MOUSE = 0, ZAVOSCROLLZOOM_CURSOR = 1, ZAVOSCROLLZOOM_CURSOR_CENTERED = 2, ZAVOSCROLLZOOM_CENTER = 3 };

/* Draw-option bits. */
#define ZAVODRAWOPT_WAVEFORM 0x1ull
#define ZAVODRAWOPT_SPECTRAL 0x2ull
#define ZAVODRAWOPT_POWERGRAPH 0x4ull
#define ZAVODRAWOPT_NO_HORZSCALE 0x8ull
#define ZAVODRAWOPT_NO_VERTSCALE 0x10ull
#define ZAVODRAWOPT_NO_GRID 0x20ull
#define ZAVODRAWOPT_NO_CUSTOMTRACKS 0x80ull
#define ZAVODRAWOPT_NAVIGATOR_A 0x200ull
#define ZAVODRAWOPT_NAVIGATOR_B 0x400ull
#define ZAVODRAWOPT_CHANNELMASK_EDIT 0x800ull
#define ZAVODRAWOPT_SELECTION_LABEL 0x1000ull
#define ZAVODRAWOPT_DISABLED 0x10000ull
#define ZAVODRAWOPT_VISIBLE 0x20000ull
#define ZAVODRAWOPT_BUSY 0x40000ull
#define ZAVODRAWOPT_BUSY_NOSLIDERS 0x80000ull
#define ZAVODRAWOPT_MARKERS_AREA 0x200000ull
#define ZAVODRAWOPT_ALT_BACKGROUND 0x4000000ull
#define ZAVODRAWOPT_NO_WHEEL 0x8000000ull
#define ZAVODRAWOPT_TOOLBARS 0x10000000ull
#define ZAVODRAWOPT_GAIN_CONTROL 0x20000000ull
#define ZAVODRAWOPT_SCALE_OVERLAYS 0x40000000ull
#define ZAVODRAWOPT_NO_TIMELINE_OFFSET 0x80000000ull
#define ZAVODRAWOPT_NO_LEVELGUIDES 0x4000000000ull
#define ZAVODRAWOPT_LEVELGUIDES_LOCKED 0x8000000000ull

/* Draw properties. */
enum {
    ZAVODRAWPROP_CANVAS_WIDTH = 0,
    ZAVODRAWPROP_CANVAS_HEIGHT = 1,
    ZAVODRAWPROP_VERTSCALE_KIND = 2,
    ZAVODRAWPROP_SPECSCALE_KIND = 3,
    ZAVODRAWPROP_HORZSCALE_KIND = 4,
    ZAVODRAWPROP_WAVEFORM_HEIGHT = 5,
    ZAVODRAWPROP_POWERGRAPH_HEIGHT = 6,
    ZAVODRAWPROP_NAVIGATOR_HEIGHT = 7
};
/* Canvas sizes above this are refused. */
#define ZAVOVIEW_MAX_CANVAS 32767

/* Control-visibility bits. */
enum {
    ZAVOCONTROLVIS_ZOOMLIMIT = 1,
    ZAVOCONTROLVIS_REPEAT = 4,
    ZAVOCONTROLVIS_PANEL = 8,
    ZAVOCONTROLVIS_FADEOUT_CURVE = 16,
    ZAVOCONTROLVIS_FADEIN_CURVE = 32
};

/* View-text flags. */
enum {
    ZAVOVIEWTEXT_SELECTIONS = 0x2, /* cursor and selections */
    ZAVOVIEWTEXT_VIEW = 0x4,
    ZAVOVIEWTEXT_TIMELINE = 0x8,
    ZAVOVIEWTEXT_LEVELGUIDES = 0x10
};

/* The spectrogram's display configuration, copied whole in and out. */
typedef struct _ZAVOSPECTRALCONFIG {
    int32_t fftLength;
    double dynamicRange;
    double preEmphasis;
    int32_t windowSize;
    uint8_t preEmphasisOn;
    int32_t windowKind;
    uint8_t normalize;
    uint8_t invert;
    int32_t colorScheme;
} _ZAVOSPECTRALCONFIG;

/* A vertical-scale reference converter of a draw area. */
typedef double (*ZAVOAUDIO_REFCONVERTER)(_ZAVOAUDIO* h, int area, double value);

/* ---- Reading the view ---------------------------------------------------------------------------- */

ZAVO_API int64_t ZAVOAUDIO_ViewBegin(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_ViewEnd(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_ViewLength(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_ViewCenter(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_PositionVisible(_ZAVOAUDIO* h, int64_t position);
/* -1 without a signal or a draw object. */
ZAVO_API int64_t ZAVOAUDIO_GetNextPagePosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetPrevPagePosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API _audio_interval ZAVOAUDIO_ViewInverval(_ZAVOAUDIO* h);
ZAVO_API _audio_interval ZAVOAUDIO_FullViewInverval(_ZAVOAUDIO* h);
ZAVO_API _audio_interval ZAVOAUDIO_ZoomBackInterval(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VerticalMax(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VerticalMin(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VerticalSpectralMax(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VerticalSpectralMin(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CanZoomIn(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasZoomEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API bool ZAVOAUDIO_CanZoomOut(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasVerticalZoom(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasSpectralZoom(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasZoomLimit(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CanResetZoom(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasZoomBack(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CanZoomBack(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsZoomLocked(_ZAVOAUDIO* h);

/* ---- Horizontal zoom and scrolling ------------------------------------------------------------- */

/* The one operation that changes the view; end < 0 means the limited end. */
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomEx2(_ZAVOAUDIO* h, int64_t begin, int64_t end, int flags, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomResetEx(_ZAVOAUDIO* h, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomFullResetEx(_ZAVOAUDIO* h, int flags);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomArea(_ZAVOAUDIO* h, int64_t begin, int64_t end, float value1, float value2);
ZAVO_API bool ZAVOAUDIO_ZoomOffsetView(_ZAVOAUDIO* h, int64_t offset, int64_t* newBegin, int64_t* newEnd);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomOffset(_ZAVOAUDIO* h, int64_t offset);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactorEx2(_ZAVOAUDIO* h, int64_t focus, int64_t begin, int64_t end, int flags,
                                                double factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactor(_ZAVOAUDIO* h, int64_t focus, double factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactorEx1(_ZAVOAUDIO* h, int64_t focus, int flags, double factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomByFactorEx(_ZAVOAUDIO* h, int64_t focus, int64_t begin, int64_t end, double factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomIn(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomOut(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_ZoomFocusPositionEx(_ZAVOAUDIO* h, int64_t fallback, bool useAnchor);
ZAVO_API int64_t ZAVOAUDIO_ZoomFocusPosition(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomCursor(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomPlayCursor(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSelectionEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API int64_t ZAVOAUDIO_BeginViewToKeepPositionCentered(_ZAVOAUDIO* h, int64_t position, int64_t length);
ZAVO_API int64_t ZAVOAUDIO_BeginViewToKeepPositionVisible(_ZAVOAUDIO* h, int64_t position, int64_t length);
ZAVO_API ReturnStatus ZAVOAUDIO_ScrollToKeepCursorVisible(_ZAVOAUDIO* h, int64_t position);

/* ---- Zoom limits, history and lock ------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_SetZoomLimitsEx(_ZAVOAUDIO* h, int64_t a, int64_t b, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ResetZoomLimitsEx(_ZAVOAUDIO* h, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_SetZoomLimitsToView(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetZoomLimitsToSelection(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SaveZoomBack(_ZAVOAUDIO* h, int64_t begin, int64_t end, bool force);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearZoomBack(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomBackEx(_ZAVOAUDIO* h, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomLock(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomUnlock(_ZAVOAUDIO* h);

/* ---- Vertical and spectral zoom ---------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalEx(_ZAVOAUDIO* h, int notify, float value1, float value2);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalResetEx(_ZAVOAUDIO* h, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalFactor(_ZAVOAUDIO* h, float factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalIn(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalOut(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalFactorAround(_ZAVOAUDIO* h, float value, float factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ScrollVertical(_ZAVOAUDIO* h, float delta);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomVerticalNormalized(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralEx(_ZAVOAUDIO* h, int notify, float value1, float value2);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralResetEx(_ZAVOAUDIO* h, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralFactor(_ZAVOAUDIO* h, float factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ZoomSpectralFactorAround(_ZAVOAUDIO* h, float value, float factor);
ZAVO_API ReturnStatus ZAVOAUDIO_ScrollSpectral(_ZAVOAUDIO* h, float delta);

/* ---- Mode, temporary zoom, boxes and scale selections ------------------------------------------ */

ZAVO_API int ZAVOAUDIO_ScrollZoomMode(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetScrollZoomMode(_ZAVOAUDIO* h, int mode);
ZAVO_API ReturnStatus ZAVOAUDIO_StartTemporaryZoomIn(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_StopTemporaryZoomIn(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_StartTemporaryZoomOut(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_StopTemporaryZoomOut(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_StartQuickBox(_ZAVOAUDIO* h, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOAUDIO_UpdateQuickBox(_ZAVOAUDIO* h, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearQuickBox(_ZAVOAUDIO* h);
/* The box: start x, start y, width, height, current x, current y (six values); 0 without state. */
ZAVO_API ReturnStatus ZAVOAUDIO_GetQuickBox(_ZAVOAUDIO* h, int32_t* values);
ZAVO_API ReturnStatus ZAVOAUDIO_StartVerticalScaleSelection(_ZAVOAUDIO* h, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_EndVerticalScaleSelection(_ZAVOAUDIO* h, double value);
ZAVO_API double ZAVOAUDIO_VertScaleBeginSelection(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VertScaleEndSelection(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_StartSpecScaleSelection(_ZAVOAUDIO* h, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_EndSpecScaleSelection(_ZAVOAUDIO* h, double value);
ZAVO_API double ZAVOAUDIO_SpecScaleBeginSelection(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_SpecScaleEndSelection(_ZAVOAUDIO* h);

/* ---- Geometry and mapping (area 0 the audio display, 1 the navigator) -------------------------- */

ZAVO_API int32_t ZAVOAUDIO_GetCanvasWidth(_ZAVOAUDIO* h);
ZAVO_API int32_t ZAVOAUDIO_GetCanvasHeight(_ZAVOAUDIO* h);
ZAVO_API int32_t ZAVOAUDIO_GetViewportWidth(_ZAVOAUDIO* h, int area);
ZAVO_API int32_t ZAVOAUDIO_GetViewportHeight(_ZAVOAUDIO* h, int area);
ZAVO_API _ZAVORECT ZAVOAUDIO_GetViewportRect(_ZAVOAUDIO* h, int area);
ZAVO_API int32_t ZAVOAUDIO_CanvasXToAreaX(_ZAVOAUDIO* h, int area, int32_t x);
ZAVO_API int32_t ZAVOAUDIO_SampleToPixel(_ZAVOAUDIO* h, int area, int64_t sample);
ZAVO_API int64_t ZAVOAUDIO_PixelToSample(_ZAVOAUDIO* h, int area, int32_t x);
ZAVO_API int64_t ZAVOAUDIO_CanvasXToSample(_ZAVOAUDIO* h, int area, int32_t canvasX);
ZAVO_API double ZAVOAUDIO_GetSamplesPerPixel(_ZAVOAUDIO* h, int area);
ZAVO_API int64_t ZAVOAUDIO_SamplesPerPixel(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_ConvertPositionToSample(_ZAVOAUDIO* h, int32_t x);
/* Vertical scales of draw-area records 0 .. 95. */
ZAVO_API _ZAVORECT ZAVOAUDIO_GetVertScaleRect(_ZAVOAUDIO* h, int area);
ZAVO_API double ZAVOAUDIO_GetVertScaleY1(_ZAVOAUDIO* h, int area);
ZAVO_API double ZAVOAUDIO_GetVertScaleYHeight(_ZAVOAUDIO* h, int area);
ZAVO_API double ZAVOAUDIO_PixelYToValue(_ZAVOAUDIO* h, int area, int32_t canvasY);
ZAVO_API double ZAVOAUDIO_PixelYToScaledValue(_ZAVOAUDIO* h, int area, int32_t canvasY);
ZAVO_API double ZAVOAUDIO_PixelYToValueOnAudioArea(_ZAVOAUDIO* h, int area, int32_t y);
ZAVO_API double ZAVOAUDIO_ApplyVertScaleRefConverter(_ZAVOAUDIO* h, int area, double value);
ZAVO_API double ZAVOAUDIO_PixelToSliderValue(_ZAVOAUDIO* h, int toolbar, int control, int32_t x);

/* ---- View text ----------------------------------------------------------------------------------- */

/* With a null buffer the handle's own text (valid until the next such call) holds the whole text;
   a caller's buffer receives whole key=value pairs only. Null when the document is not open. */
ZAVO_API const char* ZAVOAUDIO_GetViewPropertiesEx(_ZAVOAUDIO* h, int flags, char* buffer, int size);
/* Reads at most 100,000 pairs. */
ZAVO_API ReturnStatus ZAVOAUDIO_SetViewProperties(_ZAVOAUDIO* h, const char* text);

/* ---- Draw options and kinds ---------------------------------------------------------------------- */

ZAVO_API uint64_t ZAVOAUDIO_GetDrawOptions(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_ChkDrawOption(_ZAVOAUDIO* h, uint64_t mask);
ZAVO_API bool ZAVOAUDIO_HasOption(_ZAVOAUDIO* h, uint64_t mask);
ZAVO_API bool ZAVOAUDIO_IsVisible(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawOptionEx(_ZAVOAUDIO* h, uint64_t bits, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_ClrDrawOptionEx(_ZAVOAUDIO* h, uint64_t bits, int notify);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawOptions(_ZAVOAUDIO* h, uint64_t options);
ZAVO_API int ZAVOAUDIO_GetDrawKindOption(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawKindOption(_ZAVOAUDIO* h, int kind);
ZAVO_API bool ZAVOAUDIO_PowerGraphVisible(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetPowerGraphVisible(_ZAVOAUDIO* h, bool visible);
ZAVO_API float ZAVOAUDIO_PowerGraphHeight(_ZAVOAUDIO* h);
ZAVO_API float ZAVOAUDIO_WaveFormHeight(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetWaveFormHeight(_ZAVOAUDIO* h, float fraction);
ZAVO_API ReturnStatus ZAVOAUDIO_SetPowerGraphHeight(_ZAVOAUDIO* h, float fraction);
ZAVO_API int ZAVOAUDIO_GetDrawProperty(_ZAVOAUDIO* h, int which);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawProperty(_ZAVOAUDIO* h, int which, int value);
ZAVO_API int ZAVOAUDIO_VerticalScaleKind(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_SpectralScaleKind(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectNextHorzScaleKind(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectNextVertScaleKind(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectNextSpecScaleKind(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_GetDrawSpectralConfig(_ZAVOAUDIO* h, _ZAVOSPECTRALCONFIG* out);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDrawSpectralConfig(_ZAVOAUDIO* h, const _ZAVOSPECTRALCONFIG* config);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDynamicRange(_ZAVOAUDIO* h, float decibels);
ZAVO_API float ZAVOAUDIO_DynamicRangeValue(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_UpdateConfig(_ZAVOAUDIO* h);
ZAVO_API void* ZAVOAUDIO_GetDrawConfig(_ZAVOAUDIO* h);
ZAVO_API _ZAVORECT ZAVOAUDIO_GetDrawAreaRect(_ZAVOAUDIO* h, int kind, int index);
ZAVO_API int32_t ZAVOAUDIO_MinDrawHeight(_ZAVOAUDIO* h);
ZAVO_API int32_t ZAVOAUDIO_MinDrawWidth(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasActiveDraw(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_ActiveArea(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_GetChannelKind(_ZAVOAUDIO* h, int index);
/* The document's draw object; null until one is made (the renderer makes it). */
ZAVO_API void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h);

/* ---- Controls ------------------------------------------------------------------------------------ */

ZAVO_API bool ZAVOAUDIO_IsControlVisible(_ZAVOAUDIO* h, uint32_t bits);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeControlVisibility(_ZAVOAUDIO* h, uint32_t control, bool show);
ZAVO_API bool ZAVOAUDIO_IsChannelControlVisible(_ZAVOAUDIO* h, int index, uint32_t bits);
ZAVO_API uint32_t ZAVOAUDIO_ChangeChannelControlVisibility(_ZAVOAUDIO* h, int index, uint32_t bits, bool show);
ZAVO_API ReturnStatus ZAVOAUDIO_UpdatelControlsVisibility(_ZAVOAUDIO* h);

/* ---- Channels ------------------------------------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_SetChannelMask(_ZAVOAUDIO* h, uint64_t mask);
ZAVO_API uint64_t ZAVOAUDIO_GetChannelMask(_ZAVOAUDIO* h);
ZAVO_API uint64_t ZAVOAUDIO_ActiveChannelsMask(_ZAVOAUDIO* h);
ZAVO_API uint64_t ZAVOAUDIO_ActiveChannelMask(_ZAVOAUDIO* h);
ZAVO_API uint64_t ZAVOAUDIO_DisabledChannelMask(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_ChannelActive(_ZAVOAUDIO* h, int channel);
ZAVO_API int ZAVOAUDIO_NumActiveChannels(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_GetChannelId(_ZAVOAUDIO* h, int channel);

/* ---- Level guides -------------------------------------------------------------------------------- */

ZAVO_API double ZAVOAUDIO_LevelGuidesValue(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetLevelGuidesValueEx(_ZAVOAUDIO* h, int flags, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeLevelGuidesValueEx(_ZAVOAUDIO* h, int object, int channel, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_ResetLevelGuidesValue(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasLevelGuidesHighlight(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetLevelGuidesHighlightEx(_ZAVOAUDIO* h, bool on, int object, int channel);
ZAVO_API bool ZAVOAUDIO_IsLevelGuidesLocked(_ZAVOAUDIO* h);

/* ---- Diagnostics --------------------------------------------------------------------------------- */

/* One line to the logger with the label, the stamp and the document's stamps. */
ZAVO_API ReturnStatus ZAVOAUDIO_PrintTimeStampsEx(_ZAVOAUDIO* h, const char* label, int64_t stamp);

/* ---- Input and painting entries ------------------------------------------------------------------ */

/* Input state word: 2 Control, 4 Alt, 8 Shift, 16 Meta, 32 left, 64 middle, 128 right button. */
ZAVO_API int ZAVOAUDIO_MouseMove(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state);
ZAVO_API int ZAVOAUDIO_MouseDown(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state);
ZAVO_API int ZAVOAUDIO_MouseUp(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state);
ZAVO_API int ZAVOAUDIO_MouseDblClick(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state);
ZAVO_API int ZAVOAUDIO_MouseWheel(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state, double delta);
ZAVO_API int ZAVOAUDIO_MouseHWheel(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state, double delta);
ZAVO_API int ZAVOAUDIO_ZoomGestureStarted(_ZAVOAUDIO* h, int32_t x, int32_t y, double scale);
ZAVO_API int ZAVOAUDIO_ZoomGestureUpdated(_ZAVOAUDIO* h, int32_t x, int32_t y, double scale);
ZAVO_API int ZAVOAUDIO_ZoomGestureFinished(_ZAVOAUDIO* h, int32_t x, int32_t y, double scale);
/* 0 when the engine consumed the key, nonzero when the widget should handle it. */
ZAVO_API int ZAVOAUDIO_KeyPress(_ZAVOAUDIO* h, int32_t key);
ZAVO_API int ZAVOAUDIO_AccKeyDownEx(_ZAVOAUDIO* h, int32_t keys, bool* consumed);
ZAVO_API int ZAVOAUDIO_AccKeyUp(_ZAVOAUDIO* h, int32_t keys);
ZAVO_API int ZAVOAUDIO_AccKeyClear(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_DragStarted(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_DragMove(_ZAVOAUDIO* h, int32_t x, int32_t y);
ZAVO_API int ZAVOAUDIO_DragFinished(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_MouseEnter(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_MouseLeave(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_MouseUpdate(_ZAVOAUDIO* h);
ZAVO_API uint64_t ZAVOAUDIO_HitTestAt(_ZAVOAUDIO* h, int32_t x, int32_t y, uint32_t flags, int64_t* out1,
                                      int64_t* out2);
ZAVO_API int ZAVOAUDIO_ChannelOverPosition(_ZAVOAUDIO* h, int32_t x, int32_t y, bool byTrack);
ZAVO_API _ZAVOPOINT ZAVOAUDIO_DragStartPosition(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsDraggingSelection(_ZAVOAUDIO* h);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverMouse(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_RedrawNeeded(struct _ZAVOCANVAS* canvas, _ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_Redraw(_ZAVOAUDIO* h);
/* painter: the widget's QPainter. */
ZAVO_API ReturnStatus ZAVOAUDIO_PaintEx(_ZAVOAUDIO* h, void* painter, int32_t x, int32_t y, int32_t width,
                                        int32_t height, bool dim);
ZAVO_API bool ZAVOAUDIO_GetOverlayRect(_ZAVOAUDIO* h, int kind, _ZAVORECT* out);
/* Logs that the system does not translate these keys and answers null. */

ZK_END_DECLS

#endif
