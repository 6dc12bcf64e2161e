/* Sample edits of a signal: copy, cut, clear, trim, silence and seam smoothing; paste and mix
   paste; effect transforms; range effects, linear transforms and format-compatible copies.
   Structural edits never copy samples: they rebuild the channel block lists from shared block
   references. Frame ranges come in either order and are clipped to the signal. Long edits send
   the operation's own notice, START, PROGRESS and END (or INTERRUPT / FAIL) to the default
   handlers; a refusal cancels the edit before the signal changes. Notices are never sent while
   the edit holds write access. An edit given undefined flag bits or an unusable range leaves the
   signal and its regions untouched. */
#ifndef ZAVOSIGNAL_AUDIO_SIGNALEDIT_H
#define ZAVOSIGNAL_AUDIO_SIGNALEDIT_H

#include <stdarg.h>

#include "zavosignal/audio_signal.h"

ZK_BEGIN_DECLS

/* Edit flags. Bits 0-15 are a mask of channels to treat as disabled (read only together with
   AUDIOEDIT_USECHANNELMASK). */
#define AUDIOEDIT_CHANNELMASK 0xFFFF
#define AUDIOEDIT_USECHANNELMASK 0x10000 /* copy and cut: the mask replaces the disabled channels */
#define AUDIOEDIT_NOREGIONS 0x20000      /* regions are left alone */
#define AUDIOEDIT_NOMETADATA 0x40000     /* the result gets no copy of the metadata */
#define AUDIOEDIT_KEEPCHANGETIME 0x80000 /* the result keeps the source's change time and reads clean */
#define AUDIOEDIT_ALLCHANNELS 0x100000   /* copy and cut: every channel is active for the call */
#define AUDIOEDIT_KEEPPARENT 0x200000    /* the result gets the source's parent object */
#define AUDIOEDIT_SMOOTH 0x800000        /* cut and clear: smooth the seams left behind */
#define AUDIOEDIT_REFCHANNELS 0x1000000  /* compatible copy: the reference's full channel count */
#define AUDIOEDIT_SILENT 0x2000000       /* copy: no notices, no cancelling */
#define AUDIOEDIT_NOTIMELINES 0x4000000  /* duplicate: timelines and time reference are not copied */
#define AUDIOEDIT_ALLFLAGS                                                                                   \
    (AUDIOEDIT_CHANNELMASK | AUDIOEDIT_USECHANNELMASK | AUDIOEDIT_NOREGIONS | AUDIOEDIT_NOMETADATA |         \
     AUDIOEDIT_KEEPCHANGETIME | AUDIOEDIT_ALLCHANNELS | AUDIOEDIT_KEEPPARENT | AUDIOEDIT_SMOOTH |            \
     AUDIOEDIT_REFCHANNELS | AUDIOEDIT_SILENT | AUDIOEDIT_NOTIMELINES)

/* Error words of transforms, paste and compatible copies. */
#define AUDIOEDIT_ERROR_CANCELLED 0x1
#define AUDIOEDIT_ERROR_NOSIGNAL 0x10
#define AUDIOEDIT_ERROR_PIPEACTIVE 0x400
#define AUDIOEDIT_ERROR_EMPTYSIGNAL 0x20000
#define AUDIOEDIT_ERROR_EMPTYOUTPUT 0x40000

/* ---- Copy, cut, clear, silence, smoothing -------------------------------------------------- */

/* Copies [from, to) of the active channels into target (appended at its end) or a new signal. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CopyEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int flags,
                                           int64_t from, int64_t to);
/* New mono signal with one channel. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CopyChannelEx(_AUDIOSIGNAL* signal, int flags, int channel);
/* New signal with every channel, sharing all blocks. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_DuplicateEx(_AUDIOSIGNAL* signal, int flags);
/* Takes [from, to) out into target or a new signal. With a disabled channel the signal keeps its
   length and the active channels read silence over the range. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CutEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* target, int flags, int64_t from,
                                          int64_t to, double smoothTime);
/* Deletes [from, to); 1 at once when from equals to. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ClearEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to,
                                           double smoothTime);
/* Keeps only [from, to). */
AUDIO_API ReturnStatus AUDIOSIGNAL_TrimEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to);
/* Replaces [from, to) of the active channels by silence. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SilenceEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to);
/* Smooths the active channels over [from, to) with a moving average blended in by a raised cosine. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SmoothEx(_AUDIOSIGNAL* signal, int unused, int64_t from, int64_t to);

/* ---- Paste ----------------------------------------------------------------------------------- */

/* Replaces [from, to) by pasted (converted to the signal's rate and active channels first).
   pastedFrames receives the converted length; error the error word. */
AUDIO_API ReturnStatus AUDIOSIGNAL_PasteEx2(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags,
                                            int64_t from, int64_t to, int64_t* pastedFrames, int32_t* error);
/* Adds pasted x gains[k] (k: active channel index; null = 1.0) onto [from, to); what runs past the
   range is inserted, and the range's frames past the pasted length are kept. */
AUDIO_API ReturnStatus AUDIOSIGNAL_MixPasteEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags,
                                              int64_t from, int64_t to, const double* gains,
                                              int64_t* pastedFrames);

/* ---- Effect transforms ----------------------------------------------------------------------- */

/* Runs an effect string over the whole signal into a new signal. Variables: $numsamples,
   $normfactor, $normfactors, $normfactor_ch_N, $dcoffsets, $dcoffset_ch_N. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_ApplyTransformEx2(_AUDIOSIGNAL* signal, const char* effect,
                                                      double* scaleFactor, uint8_t* regionsCreated,
                                                      int32_t* error);
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_ApplyTransformV(_AUDIOSIGNAL* signal, const char* format, va_list args);
AUDIO_API ReturnStatus AUDIOSIGNAL_EvalTransformVariables(_AUDIOSIGNAL* signal, const char* effect,
                                                          char* buffer, int size);
/* Level in dB of one output channel of the transform (full-scale sine: 0 dB); minus infinity on
   failure. */
AUDIO_API double AUDIOSIGNAL_EvalTransformRMS(_AUDIOSIGNAL* signal, const char* effect, int channel);

/* ---- Range effects, linear transforms, compatible copies ------------------------------------- */

AUDIO_API ReturnStatus AUDIOSIGNAL_ApplyEffectEx2(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to,
                                                  const char* effect, double* scaleFactor, int32_t* error);
AUDIO_API ReturnStatus AUDIOSIGNAL_ApplyLinearEffect(_AUDIOSIGNAL* signal, int flags, int64_t from,
                                                     int64_t to, const float* gains, const float* offsets);
AUDIO_API ReturnStatus AUDIOSIGNAL_InvertEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to);
/* Whole signal, in place, folded into the entries' gain and bias. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ApplyLinearTransform(_AUDIOSIGNAL* signal, const float* gains,
                                                        const float* offsets);
AUDIO_API ReturnStatus AUDIOSIGNAL_SwapChannels(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_SwapChannels2(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to);
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_Normalized(_AUDIOSIGNAL* signal, double level);
AUDIO_API ReturnStatus AUDIOSIGNAL_NormalizeInPlace(_AUDIOSIGNAL* signal, double level);
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CompatibleFormatSignalEx2(_AUDIOSIGNAL* signal, int flags, int32_t* error,
                                                              _audio_format format);
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_CompatibleSignalEx2(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* reference,
                                                        int flags, void* parent, int32_t* error);

ZK_END_DECLS

#endif
