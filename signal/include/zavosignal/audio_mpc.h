/* Musepack support: the loudness analysis (ReplayGain method) that the Musepack writer runs over
   the samples it codes. The analysis keeps three nested accumulators: chapter, title and album.
   Levels are loudness levels in dB on the analysis's own scale (no reference level subtracted). */
#ifndef ZAVOSIGNAL_AUDIO_MPC_H
#define ZAVOSIGNAL_AUDIO_MPC_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

typedef struct _GAINANALYSIS _GAINANALYSIS;

/* The answer of the level functions when the accumulator holds no complete 50 ms window. */
#define GAIN_NOT_ENOUGH_SAMPLES (-24601.0)

/* A zero-filled analysis state; null without memory. Call gain_init_analysis before use. */
AUDIO_API _GAINANALYSIS* gain_create_analysis(void);
AUDIO_API void gain_destroy_analysis(_GAINANALYSIS* state);

/* 1, or 0 for a null state or a rate other than 48000, 44100, 32000, 24000, 22050, 16000, 12000,
   11025 and 8000 Hz. Clears the filters, the window and all three accumulators. */
AUDIO_API int gain_init_analysis(_GAINANALYSIS* state, int rate);
/* Samples on the 16-bit scale (+-32768); with one channel right is not read. 1 on success, 0 for
   a channel count other than 1 or 2 or an uninitialised state; a count of 0 answers 1. */
AUDIO_API int gain_analyze_samples(_GAINANALYSIS* state, const double* left, const double* right, size_t count,
                                   int channels);
/* Level of the chapter so far, then moved into the title; the filters restart. */
AUDIO_API double gain_get_chapter(_GAINANALYSIS* state);
/* Level of the title (closing an open chapter first), then moved into the album. */
AUDIO_API double gain_get_title(_GAINANALYSIS* state);
/* Level of every title so far; nothing changes. */
AUDIO_API double gain_get_album(_GAINANALYSIS* state);

ZK_END_DECLS

#endif
