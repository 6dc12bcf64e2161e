/* Envelope edits (fades, crossfade, level ramp, ducking, visual paste), reverse, sample writes,
   appends and inserts of caller frames, silence, signals combined from mono signals, tempo and
   beats, and the power profile. Range edits copy the range, build the result with no lock held and
   paste it back: a refusal or failure before the paste leaves the signal untouched. Gain shapes
   come from curves (ZKCURVES_GetValue over [0, 1]); a null curve is linear. */
#ifndef ZAVOSIGNAL_AUDIO_SIGNALTOOLS_H
#define ZAVOSIGNAL_AUDIO_SIGNALTOOLS_H

#include "zavokit/zk_curves.h"
#include "zavosignal/audio_signaledit.h"

ZK_BEGIN_DECLS

/* ---- Envelope edits: 1 on success, 0 on failure --------------------------------------------- */

AUDIO_API ReturnStatus AUDIOSIGNAL_FadeInEx(_AUDIOSIGNAL* signal, int flags, int64_t position, int64_t length,
                                            const _ZKCURVE* curve);
AUDIO_API ReturnStatus AUDIOSIGNAL_FadeOutEx(_AUDIOSIGNAL* signal, int flags, int64_t position, int64_t length,
                                             const _ZKCURVE* curve);
/* Fades out over the first half of [centre - length / 2, centre + length - length / 2) and in over
   the rest. */
AUDIO_API ReturnStatus AUDIOSIGNAL_FadeOutFadeInEx(_AUDIOSIGNAL* signal, int flags, int64_t centre,
                                                   int64_t length, const _ZKCURVE* fadeOut,
                                                   const _ZKCURVE* fadeIn);
/* Replaces the 2h frames of [centre - n, centre + n) (clipped) by h frames blending the first half
   out and the second in; 0 when the clipped halves differ in length. */
AUDIO_API ReturnStatus AUDIOSIGNAL_CrossfadeEx(_AUDIOSIGNAL* signal, int flags, int64_t centre, int64_t n,
                                               const _ZKCURVE* fadeOut, const _ZKCURVE* fadeIn);
AUDIO_API ReturnStatus AUDIOSIGNAL_LevelRampEx(_AUDIOSIGNAL* signal, int flags, int64_t position,
                                               int64_t length, const _ZKCURVE* curve, double startGain,
                                               double endGain);
/* Ramps down to gain over fadeOutFrames, holds it (the entries' gain only, no new blocks) and ramps
   back up over fadeInFrames. */
AUDIO_API ReturnStatus AUDIOSIGNAL_AudioDuckingEx(_AUDIOSIGNAL* signal, int flags, int64_t position,
                                                  int64_t length, int64_t fadeOutFrames, int64_t fadeInFrames,
                                                  double gain, const _ZKCURVE* fadeOut, const _ZKCURVE* fadeIn);
/* Adds gain x pasted[startOffset, frames - endOffset) (ramped in and out) onto the signal from
   position; never extends the signal. 1 at once when nothing is left to paste. */
AUDIO_API ReturnStatus AUDIOSIGNAL_VisualPasteEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags,
                                                 int64_t position, int64_t startOffset, int64_t endOffset,
                                                 double gain, int64_t fadeInFrames, int64_t fadeOutFrames,
                                                 const _ZKCURVE* fadeIn, const _ZKCURVE* fadeOut);

/* ---- Reverse, sample writes, appends, silence ----------------------------------------------- */

AUDIO_API ReturnStatus AUDIOSIGNAL_ReverseEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to);
/* Writes the value read back at (channel, frame); a shared block is copied first. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetSample(_AUDIOSIGNAL* signal, int channel, int64_t frame, float value);
/* Interleaved frames of all channels; frames appended or 0. */
AUDIO_API int64_t AUDIOSIGNAL_AppendSamples(_AUDIOSIGNAL* signal, const float* frames, int64_t n);
/* Samples scaled by 2^-15. */
AUDIO_API int64_t AUDIOSIGNAL_AppendSamples16(_AUDIOSIGNAL* signal, const int16_t* frames, int64_t n);
/* Interleaved frames of the active channels inserted at position; frames inserted, 0 on failure. */
AUDIO_API int64_t AUDIOSIGNAL_InsertSamples(_AUDIOSIGNAL* signal, const float* frames, int64_t position,
                                            int64_t n);
AUDIO_API int64_t AUDIOSIGNAL_InsertSamples16(_AUDIOSIGNAL* signal, const int16_t* frames, int64_t position,
                                              int64_t n);
AUDIO_API int64_t AUDIOSIGNAL_PrependSamples(_AUDIOSIGNAL* signal, const float* frames, int64_t n);
/* Shared silent references; frames appended or 0. */
AUDIO_API int64_t AUDIOSIGNAL_AppendSilence(_AUDIOSIGNAL* signal, int64_t n);
/* Null when n <= 0. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CreateSilence(int64_t n, _audio_format format);

/* ---- Combining mono signals (blocks shared, the shorter padded with silence) ----------------- */

/* Differing rates ask the default handlers (kind 90, payloads int32* chosen rate, int32* right
   rate); without an accepting handler the answer is null. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CombineToStereoEx(_AUDIOSIGNAL* left, _AUDIOSIGNAL* right, int flags,
                                                      void* parent);
/* 2 to 32 mono signals at the highest rate among them (differing rates ask with kind 91). */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CombineToMultichannelEx(_AUDIOSIGNAL** sources, int count, int flags,
                                                            void* parent);

/* ---- Tempo, beats and power profile ---------------------------------------------------------- */

/* Recomputes the beats record unless it is current (or force). 1 when current or recomputed; 0 on
   failure or when cancelled (the record then stays as it was). */
AUDIO_API ReturnStatus AUDIOSIGNAL_UpdateBeats(_AUDIOSIGNAL* signal, uint8_t force);
/* The record's tempo after an update; 0.0 when none. */
AUDIO_API double AUDIOSIGNAL_DetectBPMEx(_AUDIOSIGNAL* signal, uint8_t force);
/* The record as it stands (no update); 0 without one. The arrays live until the next update. */
AUDIO_API ReturnStatus AUDIOSIGNAL_GetBeats(_AUDIOSIGNAL* signal, float* tempo, int32_t* numBeats,
                                            const float** positions, const float** strengths);
/* (hi - lo) / window + 1 levels in dB (-250 for silence), one per window of [from, to); the
   caller frees the array with free(). Null for an empty request, a window <= 0 or a cancel. */
AUDIO_API double* AUDIOSIGNAL_GetPowerProfile(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to,
                                              int64_t window, int32_t* count);

ZK_END_DECLS

#endif
