/* On-wave tools of a document (fades, crossfade, ducking, level ramp, visual paste and cut): the
   tool record kept in the editor state, creating and reshaping a tool, and applying, cutting or
   cancelling it as one undo step. The record's derived values and its setters come from the tool
   layer of the renderer; while that layer is not built in, tools cannot be created (0). */
#ifndef ZAVO_ZAVO_VTOOLS_H
#define ZAVO_ZAVO_VTOOLS_H

#include "zavokit/zk_curves.h"
#include "zavosignal/audio_signal.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_draw.h"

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

/* ---- The record's own layer (no canvas needed) --------------------------------------------------
   Null pointers give 0 (0.0, null). Times are seconds; sample values saturate at the int64 range.
   Setters answer 1 when the record changed or the request was accepted, 0 when refused; they
   refuse non-finite values and leave the record as it was. */

ZAVO_API int ZAVOVISUALTOOLS_Clear(_ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_Copy(const _ZAVOVISUALTOOLS* src, _ZAVOVISUALTOOLS* dst);
ZAVO_API int ZAVOVISUALTOOLS_EqualParameters(const _ZAVOVISUALTOOLS* a, const _ZAVOVISUALTOOLS* b);

ZAVO_API int ZAVOVISUALTOOLS_GetKind(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetAction(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetActiveControl(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetActiveLayers(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetGainFactor(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedGainFactor(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetLevelRampStartGain(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetLevelRampEndGain(const _ZAVOVISUALTOOLS* vt);
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerActive(const _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerSelected(const _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerHighlighted(const _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API bool ZAVOVISUALTOOLS_IsLayerFocused(const _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API bool ZAVOVISUALTOOLS_IsFadeOutRamp(const _ZAVOVISUALTOOLS* vt);
ZAVO_API bool ZAVOVISUALTOOLS_UseSynchronizedFadeCurves(const _ZAVOVISUALTOOLS* vt);

ZAVO_API double ZAVOVISUALTOOLS_GetLeftBoundary(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetRightBoundary(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetCenter(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetExtendedDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetFadeOutDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetFadeInDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetFadeOutEndPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetFadeInStartPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPlayPreviewStart(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPlayPreviewStop(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedSignalStartPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedSignalEndPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetStartPastePosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetEndPastePosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedStartOffset(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedStartPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedEndOffset(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedEndPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedFadeInDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetPastedFadeOutDuration(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetEndPasteFadeInPosition(const _ZAVOVISUALTOOLS* vt);
ZAVO_API double ZAVOVISUALTOOLS_GetStartPasteFadeOutPosition(const _ZAVOVISUALTOOLS* vt);

ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeOutCurve(const _ZAVOVISUALTOOLS* vt);
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeInCurve(const _ZAVOVISUALTOOLS* vt);
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetPastedFadeInCurve(const _ZAVOVISUALTOOLS* vt);
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetPastedFadeOutCurve(const _ZAVOVISUALTOOLS* vt);
ZAVO_API const _ZKCURVE* ZAVOVISUALTOOLS_GetLevelRampCurve(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetFadeOutCurveType(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetFadeInCurveType(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetPastedFadeInCurveType(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetPastedFadeOutCurveType(const _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_GetLevelRampCurveType(const _ZAVOVISUALTOOLS* vt);

ZAVO_API int64_t ZAVOVISUALTOOLS_GetLeftBoundarySample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetRightBoundarySample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetCenterSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPositionSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetExtendedNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetFadeOutEndSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetFadeInStartSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetFadeOutNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetFadeInNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedSignalStartSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedLayerEndSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetStartPasteSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetEndPasteSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetEndPasteFadeInSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetStartPasteFadeOutSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedFadeInNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedFadeOutNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedNumSamples(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedStartSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedEndSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedStartSampleOffset(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
ZAVO_API int64_t ZAVOVISUALTOOLS_GetPastedEndSampleOffset(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);

/* Simple setters. */
ZAVO_API int ZAVOVISUALTOOLS_SetAction(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int action);
ZAVO_API int ZAVOVISUALTOOLS_SetActiveControl(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int control);
ZAVO_API int ZAVOVISUALTOOLS_SetGainFactor(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double g);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedGainFactor(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double g);
ZAVO_API int ZAVOVISUALTOOLS_SetLevelRampStartGain(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double g);
ZAVO_API int ZAVOVISUALTOOLS_SetLevelRampEndGain(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double g);
ZAVO_API int ZAVOVISUALTOOLS_SetFadeOutCurveType(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int type);
ZAVO_API int ZAVOVISUALTOOLS_SetFadeInCurveType(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int type);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedFadeInCurveType(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int type);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedFadeOutCurveType(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int type);
ZAVO_API int ZAVOVISUALTOOLS_SetLevelRampCurveType(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int type);
ZAVO_API int ZAVOVISUALTOOLS_SetUseSynchronizedFadeCurves(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, bool on);

/* Layer sets (the mask is cut to 2 bits). */
ZAVO_API int ZAVOVISUALTOOLS_SetHighlightToLayer(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API int ZAVOVISUALTOOLS_SetFocusToLayer(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API int ZAVOVISUALTOOLS_SetLayerSelected(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int layers);
ZAVO_API int ZAVOVISUALTOOLS_RemoveLayersHighlight(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt);
ZAVO_API int ZAVOVISUALTOOLS_SetLayerActive(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int layers);

/* Geometry: every change keeps the tool inside the document. */
ZAVO_API int ZAVOVISUALTOOLS_SetLeftBoundary(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetRightBoundary(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetDuration(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double d);
ZAVO_API int ZAVOVISUALTOOLS_SetCenter(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_OffsetPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double dx);
ZAVO_API int ZAVOVISUALTOOLS_SetFadeOutDuration(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double f);
ZAVO_API int ZAVOVISUALTOOLS_SetFadeInDuration(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double f);
ZAVO_API int ZAVOVISUALTOOLS_SetFadeOutEndPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetFadeInStartPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);

/* The pasted layer (visual paste only). */
ZAVO_API int ZAVOVISUALTOOLS_SetStartPastePosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetEndPastePosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedStartPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedEndPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedStartOffset(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedEndOffset(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedFadeInDuration(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double f);
ZAVO_API int ZAVOVISUALTOOLS_SetPastedFadeOutDuration(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double f);
ZAVO_API int ZAVOVISUALTOOLS_SetEndPasteFadeInPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);
ZAVO_API int ZAVOVISUALTOOLS_SetStartPasteFadeOutPosition(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, double x);

/* Kind conversion and the initialisers (callers clear the record first). */
ZAVO_API int ZAVOVISUALTOOLS_SetVisualToolsKind(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int kind);
ZAVO_API int ZAVOVISUALTOOLS_InitializeCrossfadeParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int fadeOut,
                                                           int fadeIn, bool sync, double x, double d);
ZAVO_API int ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int fadeOut,
                                                               int fadeIn, bool sync, double x, double d);
ZAVO_API int ZAVOVISUALTOOLS_InitializeFadeInParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int curve, double x,
                                                        double d);
ZAVO_API int ZAVOVISUALTOOLS_InitializeFadeOutParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int curve, double x,
                                                         double d);
ZAVO_API int ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int fadeOut,
                                                              int fadeIn, bool sync, double x, double d,
                                                              double gain, double fadeOutLength,
                                                              double fadeInLength);
ZAVO_API int ZAVOVISUALTOOLS_InitializeLevelRampParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int curve,
                                                           double x, double d, double startGain, double endGain);
ZAVO_API int ZAVOVISUALTOOLS_InitializeVisualCutParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int action,
                                                           double x, double d, double preRoll, double postRoll);
ZAVO_API int ZAVOVISUALTOOLS_InitializeVisualPasteParameters(_ZAVOAUDIO* h, _ZAVOVISUALTOOLS* vt, int fadeIn,
                                                             int fadeOut, bool sync, double offset,
                                                             double duration, double gain, double fadeInLength,
                                                             double fadeOutLength);

/* ---- Control rectangles on the canvas ----------------------------------------------------------
   One record per display channel and one draw-wide (unions over waveform and spectrogram
   channels). A rectangle a kind does not use stays all zero. */
typedef struct _ZAVOVISUALTOOLSCONTROLS {
    _ZAVORECT hull;
    _ZAVORECT body;
    _ZAVORECT firstEdgeHandle;
    _ZAVORECT secondEdgeHandle;
    _ZAVORECT centreLine;
    _ZAVORECT fadeOutEndKnob;
    _ZAVORECT fadeOutEndKnobLower;
    _ZAVORECT fadeInStartKnob;
    _ZAVORECT fadeInStartKnobLower;
    _ZAVORECT gainLine;
    _ZAVORECT gainLineLower;
    _ZAVORECT fadeOutCurveArea;
    _ZAVORECT fadeOutCurveAreaLower;
    _ZAVORECT fadeInCurveArea;
    _ZAVORECT fadeInCurveAreaLower;
    _ZAVORECT rampCurveArea;
    _ZAVORECT rampCurveAreaLower;
    _ZAVORECT pastedBody;
    _ZAVORECT pastedStartLine;
    _ZAVORECT pastedEndLine;
    _ZAVORECT pastedStartTrimHandle;
    _ZAVORECT pastedEndTrimHandle;
    _ZAVORECT pastedFadeOutStartKnob;
    _ZAVORECT pastedFadeOutStartKnobLower;
    _ZAVORECT pastedFadeInEndKnob;
    _ZAVORECT pastedFadeInEndKnobLower;
    _ZAVORECT pastedGainLine;
    _ZAVORECT pastedGainLineLower;
    _ZAVORECT pastedFadeInCurveArea;
    _ZAVORECT pastedFadeInCurveAreaLower;
    _ZAVORECT pastedFadeOutCurveArea;
    _ZAVORECT pastedFadeOutCurveAreaLower;
    _ZAVORECT rampStartKnob;
    _ZAVORECT rampStartKnobLower;
    _ZAVORECT rampEndKnob;
    _ZAVORECT rampEndKnobLower;
    _ZAVORECT leftOutside;
    _ZAVORECT rightOutside;
    _ZAVORECT crossfadeTail;
} _ZAVOVISUALTOOLSCONTROLS;

#define ZAVOVISUALTOOLS_CONTROL_COUNT 39

/* Display x of the tool's positions in a time base, from the draw object's last drawn state (0
   without a tool); the ends of ranges are one past, so end minus start is a width. */
ZAVO_API int32_t ZAVODRAW_VisualToolsLeftPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsRightPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsCenterPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsFadeOutEndPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsFadeInStartPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsPastedSignalStartPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsPastedSignalEndPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsStartPastePosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsEndPastePosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsEndPasteFadeInPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsStartPasteFadeOutPosition(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API int32_t ZAVODRAW_VisualToolsSize(void* draw, const _ZAVOTIMEBASE* tb);
ZAVO_API double ZAVODRAW_VisualToolsGainFactor(void* draw);
ZAVO_API double ZAVODRAW_VisualToolsPastedGainFactor(void* draw);

/* Lay out the control rectangles of the visible display channels; 1, or 0 for a null draw object. */
ZAVO_API int ZAVODRAW_UpdateCrossfadeControls(void* draw);
ZAVO_API int ZAVODRAW_UpdateAudioDuckingControls(void* draw);
ZAVO_API int ZAVODRAW_UpdateVisualPasteControls(void* draw);
ZAVO_API int ZAVODRAW_ClearVisualToolsDrawAreas(void* draw);

ZK_END_DECLS


#endif
