// The tool layer the on-wave tools stand on (record getters, setters and initialisers), and the
// renderer's seams they touch. All are weak: until those parts are built in they are null and the
// tools answer 0.
#pragma once

#include <cstdint>

#include "document/document_internal.h"
#include "zavo/zavo_draw.h"

extern "C" {
using VTRec = _ZAVOVISUALTOOLS;

// Record readers.
__attribute__((weak)) int ZAVOVISUALTOOLS_Clear(VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_Copy(const VTRec* src, VTRec* dst);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetKind(const VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetActiveLayers(const VTRec* vt);
__attribute__((weak)) bool ZAVOVISUALTOOLS_UseSynchronizedFadeCurves(const VTRec* vt);
__attribute__((weak)) bool ZAVOVISUALTOOLS_IsFadeOutRamp(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetGainFactor(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedGainFactor(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetLevelRampStartGain(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetLevelRampEndGain(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetLeftBoundary(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetRightBoundary(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetCenter(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetDuration(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetFadeOutDuration(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetFadeInDuration(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPlayPreviewStart(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPlayPreviewStop(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetFadeOutEndPosition(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetFadeInStartPosition(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedStartPosition(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedEndPosition(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedStartOffset(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedEndOffset(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedDuration(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedFadeInDuration(const VTRec* vt);
__attribute__((weak)) double ZAVOVISUALTOOLS_GetPastedFadeOutDuration(const VTRec* vt);
__attribute__((weak)) const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeOutCurve(const VTRec* vt);
__attribute__((weak)) const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeInCurve(const VTRec* vt);
__attribute__((weak)) const _ZKCURVE* ZAVOVISUALTOOLS_GetPastedFadeInCurve(const VTRec* vt);
__attribute__((weak)) const _ZKCURVE* ZAVOVISUALTOOLS_GetPastedFadeOutCurve(const VTRec* vt);
__attribute__((weak)) const _ZKCURVE* ZAVOVISUALTOOLS_GetLevelRampCurve(const VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetFadeOutCurveType(const VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetFadeInCurveType(const VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetPastedFadeInCurveType(const VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetPastedFadeOutCurveType(const VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_GetLevelRampCurveType(const VTRec* vt);

// Sample positions and lengths in frames of the document.
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetLeftBoundarySample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetRightBoundarySample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetCenterSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPositionSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetNumSamples(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetExtendedNumSamples(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetFadeOutEndSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetFadeInStartSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetFadeOutNumSamples(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetFadeInNumSamples(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPastedSignalStartSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetStartPasteSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetEndPasteSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetEndPasteFadeInSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetStartPasteFadeOutSample(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPastedFadeInNumSamples(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPastedFadeOutNumSamples(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPastedStartSampleOffset(_ZAVOAUDIO* h, const VTRec* vt);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPastedEndSampleOffset(_ZAVOAUDIO* h, const VTRec* vt);

// Initialisers (the caller clears the record first).
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeCrossfadeParameters(_ZAVOAUDIO* h, VTRec* vt, int fadeOut,
                                                                         int fadeIn, bool sync, double x, double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(_ZAVOAUDIO* h, VTRec* vt, int fadeOut,
                                                                             int fadeIn, bool sync, double x,
                                                                             double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeFadeInParameters(_ZAVOAUDIO* h, VTRec* vt, int curve, double x,
                                                                      double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeFadeOutParameters(_ZAVOAUDIO* h, VTRec* vt, int curve, double x,
                                                                       double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(_ZAVOAUDIO* h, VTRec* vt, int fadeOut,
                                                                            int fadeIn, bool sync, double x, double d,
                                                                            double gain, double fadeOutLength,
                                                                            double fadeInLength);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeLevelRampParameters(_ZAVOAUDIO* h, VTRec* vt, int curve,
                                                                         double x, double d, double startGain,
                                                                         double endGain);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeVisualCutParameters(_ZAVOAUDIO* h, VTRec* vt, int action,
                                                                          double x, double d, double preRoll,
                                                                          double postRoll);
__attribute__((weak)) int ZAVOVISUALTOOLS_InitializeVisualPasteParameters(_ZAVOAUDIO* h, VTRec* vt, int fadeIn,
                                                                           int fadeOut, bool sync, double offset,
                                                                           double duration, double gain,
                                                                           double fadeInLength,
                                                                           double fadeOutLength);

// Setters: 0 when refused.
typedef int (*ZavoVTSetter)(_ZAVOAUDIO* h, VTRec* vt, double value);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetLeftBoundary(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetRightBoundary(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFadeOutEndPosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFadeInStartPosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetCenter(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetDuration(_ZAVOAUDIO* h, VTRec* vt, double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFadeInDuration(_ZAVOAUDIO* h, VTRec* vt, double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFadeOutDuration(_ZAVOAUDIO* h, VTRec* vt, double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetGainFactor(_ZAVOAUDIO* h, VTRec* vt, double g);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetStartPastePosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetEndPastePosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedStartPosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedEndPosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedStartOffset(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedEndOffset(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedGainFactor(_ZAVOAUDIO* h, VTRec* vt, double g);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetStartPasteFadeOutPosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetEndPasteFadeInPosition(_ZAVOAUDIO* h, VTRec* vt, double x);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedFadeInDuration(_ZAVOAUDIO* h, VTRec* vt, double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedFadeOutDuration(_ZAVOAUDIO* h, VTRec* vt, double d);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetLevelRampStartGain(_ZAVOAUDIO* h, VTRec* vt, double g);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetLevelRampEndGain(_ZAVOAUDIO* h, VTRec* vt, double g);
__attribute__((weak)) int ZAVOVISUALTOOLS_OffsetPosition(_ZAVOAUDIO* h, VTRec* vt, double dx);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetVisualToolsKind(_ZAVOAUDIO* h, VTRec* vt, int kind);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetLayerSelected(_ZAVOAUDIO* h, VTRec* vt, int layers);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetLayerActive(_ZAVOAUDIO* h, VTRec* vt, int layers);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetHighlightToLayer(_ZAVOAUDIO* h, VTRec* vt, int layers);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFocusToLayer(_ZAVOAUDIO* h, VTRec* vt, int layers);
__attribute__((weak)) int ZAVOVISUALTOOLS_RemoveLayersHighlight(_ZAVOAUDIO* h, VTRec* vt);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetUseSynchronizedFadeCurves(_ZAVOAUDIO* h, VTRec* vt, bool on);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFadeOutCurveType(_ZAVOAUDIO* h, VTRec* vt, int type);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetFadeInCurveType(_ZAVOAUDIO* h, VTRec* vt, int type);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedFadeInCurveType(_ZAVOAUDIO* h, VTRec* vt, int type);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetPastedFadeOutCurveType(_ZAVOAUDIO* h, VTRec* vt, int type);
__attribute__((weak)) int ZAVOVISUALTOOLS_SetLevelRampCurveType(_ZAVOAUDIO* h, VTRec* vt, int type);

// The renderer: its draw object and the laid-out tool areas it keeps.
__attribute__((weak)) void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h);
}

namespace zavo::vt {

// The record cleared to no tool (through the layer when it is built in).
void Clear(_ZAVOVISUALTOOLS* r);
// Writes the state's record under the document mutex and refreshes the frame values the preview
// reads from it.
void Store(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS& r);
// Empties the pasted-signal slot (under the mutex) and releases its signal.
void DropPasted(_ZAVOAUDIO* h);
// Forgets the renderer's laid-out tool areas.
void ClearAreas(_ZAVOAUDIO* h);
// Whether the document has a live state.
inline bool HasState(_ZAVOAUDIO* h) { return Alive(h) && h->state; }

} // namespace zavo::vt
