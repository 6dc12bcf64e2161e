/* On-wave tools of a document (fades, crossfade, ducking, level ramp, visual paste and cut): the
   tool record kept in the editor state, creating and reshaping a tool, and applying, cutting or
   cancelling it as one undo step. The record's derived values and its setters come from the tool
   layer of the renderer; while that layer is not built in, tools cannot be created (0). */
#ifndef ZAVO_ZAVO_VTOOLS_H
#define ZAVO_ZAVO_VTOOLS_H

#include "zavokit/zk_curves.h"
#include "zavosignal/audio_signal.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* Tool kinds (0: no tool open). */
enum {
    ZAVOVISUALTOOLS_NONE = 0,
    ZAVOVISUALTOOLS_CROSSFADE = 1,
    ZAVOVISUALTOOLS_FADEOUTFADEIN = 2,
    ZAVOVISUALTOOLS_FADEIN = 3,
    ZAVOVISUALTOOLS_FADEOUT = 4,
    ZAVOVISUALTOOLS_AUDIODUCKING = 5,
    ZAVOVISUALTOOLS_VISUALPASTE = 6,
    ZAVOVISUALTOOLS_LEVELRAMP = 7,
    ZAVOVISUALTOOLS_VISUALCUT = 8
};

/* Layer bit sets inside `layers` (value 1 the document's layer, 2 the pasted layer). */
#define ZAVOVISUALTOOLS_ACTIVE_MASK 0x03u
#define ZAVOVISUALTOOLS_SELECTED_MASK 0x0Cu
#define ZAVOVISUALTOOLS_HIGHLIGHT_MASK 0x30u
#define ZAVOVISUALTOOLS_FOCUS_MASK 0xC0u

/* Change masks of tool notices. */
#define ZAVOVISUALTOOLS_CHANGE_MASK 0x80000800u
#define ZAVOVISUALTOOLS_ACTION_MASK 0x80000000u

/* The tool record: a plain value, copied bytewise (times in seconds). */
typedef struct _ZAVOVISUALTOOLS {
    uint32_t kind;
    uint32_t layers;
    uint32_t activeControl;
    uint32_t action;
    double position;
    double duration; /* signed by kind */
    double gainFactor;
    double fadeOutShare;
    double fadeInShare;
    uint8_t syncCurves;
    _ZKCURVE fadeOutCurve;
    _ZKCURVE fadeInCurve;
    _ZKCURVE pairedFadeInCurve;
    double pastedDuration;
    double pasteOffset;
    double pastedGainFactor;
    double pastedFadeInShare;
    double pastedFadeOutShare;
    double pastedStartTrim;
    double pastedEndTrim;
    uint8_t pastedSyncCurves;
    _ZKCURVE pastedFadeInCurve;
    _ZKCURVE pastedFadeOutCurve;
    double rampStartGain;
    double rampEndGain;
    _ZKCURVE rampCurve;
    double previewPreRoll;
    double previewPostRoll;
} _ZAVOVISUALTOOLS;

/* ---- Creating ----------------------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_CreateVisualToolsEx(_ZAVOAUDIO* h, int kind, int action, int fadeOutCurve,
                                                   int fadeInCurve, bool synchronized, double duration,
                                                   double gain, double fadeOut, double fadeIn, bool quiet,
                                                   const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_CreateVisualLevelRampEx(_ZAVOAUDIO* h, int curve, bool quiet, const char* label,
                                                       double duration, double startGain, double endGain);
ZAVO_API ReturnStatus ZAVOAUDIO_CreateVisualPasteEx(_ZAVOAUDIO* h, int duckFadeOutCurve, int duckFadeInCurve,
                                                   bool duckSynchronized, _ZAVOAUDIO* source,
                                                   int pastedFadeInCurve, double duration, double duckGain,
                                                   double duckFadeOut, double duckFadeIn, double pasteOffset,
                                                   double pastedGain, double pastedFadeIn, double pastedFadeOut,
                                                   int pastedFadeOutCurve, bool pastedSynchronized, bool quiet,
                                                   const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_InitializeVisualToolsParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, int kind,
                                                               int action, int fadeOutCurve, int fadeInCurve,
                                                               double duration, double gain, double fadeOut,
                                                               double fadeIn, bool synchronized);
ZAVO_API ReturnStatus ZAVOAUDIO_InitializeVisualLevelRampParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out,
                                                                   int curve, double duration, double startGain,
                                                                   double endGain);
ZAVO_API ReturnStatus ZAVOAUDIO_InitializeVisualPasteParameters(
    _ZAVOAUDIO* h, _ZAVOVISUALTOOLS* out, int duckFadeOutCurve, int duckFadeInCurve, bool duckSynchronized,
    _ZAVOAUDIO* source, int pastedFadeInCurve, double duration, double duckGain, double duckFadeOut,
    double duckFadeIn, double pasteOffset, double pastedGain, double pastedFadeIn, double pastedFadeOut,
    int pastedFadeOutCurve, bool pastedSynchronized);

/* ---- Reading ------------------------------------------------------------------------------------ */

ZAVO_API int ZAVOAUDIO_VisualToolsKind(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_VisualToolsAction(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_VisualToolsActiveLayers(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_VisualToolsHasHighlight(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsVisualToolsEnabled(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsVisualToolsSelected(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_VisualToolsSynchronizeFadeCurves(_ZAVOAUDIO* h);
ZAVO_API _ZAVOVISUALTOOLS* ZAVOAUDIO_VisualToolsParameters(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsGainFactor(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsDuration(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsFadeInDuration(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsFadeOutDuration(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsLeftBoundary(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsRightBoundary(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsCenterPosition(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPlayPreviewStart(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPlayPreviewStop(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsFadeOutEndPosition(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsFadeInStartPosition(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedGainFactor(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedStartPosition(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedEndPosition(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedStartOffset(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedEndOffset(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedDuration(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedFadeInDuration(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsPastedFadeOutDuration(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsStartLevelGain(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_VisualToolsEndLevelGain(_ZAVOAUDIO* h);

/* ---- Changing: (h, notify, value); 0 when the layer refuses ---------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeInDurationEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeOutDurationEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsCenterPositionEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsLeftBoundaryEx(_ZAVOAUDIO* h, int notify, double value, double value2);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsRightBoundaryEx(_ZAVOAUDIO* h, int notify, double value,
                                                             double value2);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsGainFactorEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeOutEndPositionEx(_ZAVOAUDIO* h, int notify, double value,
                                                                  double value2);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFadeInStartPositionEx(_ZAVOAUDIO* h, int notify, double value,
                                                                   double value2);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsStartPastePositionEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsEndPastePositionEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedStartPositionEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedEndPositionEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedStartOffsetEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedEndOffsetEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedGainFactorEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeOutStartPositionEx(_ZAVOAUDIO* h, int notify,
                                                                          double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeInEndPositionEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeInDurationEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsPastedFadeOutDurationEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsStartLevelGainEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsEndLevelGainEx(_ZAVOAUDIO* h, int notify, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsDurationEx(_ZAVOAUDIO* h, int notify, double duration);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsStartPositionEx(_ZAVOAUDIO* h, int notify, double position);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsEndPositionEx(_ZAVOAUDIO* h, int notify, double position);
ZAVO_API ReturnStatus ZAVOAUDIO_OffsetVisualToolsPosition(_ZAVOAUDIO* h, double seconds);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCrossfadeCenterPosition(_ZAVOAUDIO* h, double seconds);

/* ---- Kind, action, layers, curves --------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsKind(_ZAVOAUDIO* h, int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsAction(_ZAVOAUDIO* h, int action);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsActiveLayer(_ZAVOAUDIO* h, int layers);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectVisualToolsLayerEx(_ZAVOAUDIO* h, int layers, bool quiet);
ZAVO_API ReturnStatus ZAVOAUDIO_UnselectVisualTools(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectVisualTools(_ZAVOAUDIO* h, bool quiet);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsHighlightToLayer(_ZAVOAUDIO* h, int layers);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsFocusToLayer(_ZAVOAUDIO* h, int layers);
ZAVO_API ReturnStatus ZAVOAUDIO_RemoveVisualToolsControlsHighlight(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsActiveControl(_ZAVOAUDIO* h, int control);
ZAVO_API int ZAVOAUDIO_VisualToolsCurveType(_ZAVOAUDIO* h, int which);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsCurveType(_ZAVOAUDIO* h, int which, int curveType);
ZAVO_API bool ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(_ZAVOAUDIO* h, int which);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisualToolsUseSynchronizedFadeCurves(_ZAVOAUDIO* h, bool on);
ZAVO_API ReturnStatus ZAVOAUDIO_VisualToolsSaveParameters(_ZAVOAUDIO* h);

/* ---- The pasted signal -------------------------------------------------------------------------- */

/* The signal in the slot, without a new reference; null for none. */
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_GetPastedAudioSignal(_ZAVOAUDIO* h);
/* Takes the caller's reference (converted to the document's format when it differs; with ask a
   handler of ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL answering 0 drops it) and answers the previous
   content, which the caller releases. */
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_SetPastedAudioSignalEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, bool ask);

/* ---- Positions while a tool changes the timeline ------------------------------------------------ */

ZAVO_API int64_t ZAVOAUDIO_ConvertToSignalPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_ConvertToCursorCanvasPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_ConvertFromCursorCanvasPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_AdjustVisualToolsCursorPosition(_ZAVOAUDIO* h, int64_t position);

/* ---- Applying, cutting, cancelling -------------------------------------------------------------- */

/* parameters: a record to apply, or null for the open tool; label null: "Visual Tools". */
ZAVO_API ReturnStatus ZAVOAUDIO_ApplyVisualToolsEx3(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* parameters, int ask,
                                                   const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_ApplyVisualTools(_ZAVOAUDIO* h, int ask);
/* With cutOut the removed audio is handed to the caller (a new signal); *cutOut is null otherwise. */
ZAVO_API ReturnStatus ZAVOAUDIO_ApplyVisualCut(_ZAVOAUDIO* h, _AUDIOSIGNAL** cutOut, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_CancelVisualTools(_ZAVOAUDIO* h, int ask);

ZK_END_DECLS

#endif
