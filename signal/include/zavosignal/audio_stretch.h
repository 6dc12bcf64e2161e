/* Time stretch and pitch shift engines over interleaved float audio (put, receive, flush), and the
   tempo detector.

   Parameters (a printf-style text at creation, a plain text to Reconfigure):
     "backend"       AUDIOSTRETCH only: "signalsmith" (any case) selects the stretch layer of
                     libvexo, anything else SoundTouch; at most 63 characters (longer: refused)
     "tempo"         new tempo as a ratio of the input's, used when above 0
     "tempoChange"   tempo change in percent
     "rate"          AUDIOSTRETCH only: playback rate (tempo and pitch together), used when above 0
     "rateChange"    AUDIOSTRETCH only: rate change in percent
     "pitch"         pitch shift in semitones (held within -60 .. 60)
     "speech"        settings tuned for speech
     "quick"         SoundTouch only: quick seek
     "noantialiasing" SoundTouch only: no anti-alias filter
     "allow_reconfigure" AUDIOSTRETCH only: a mutex guards every operation; Reconfigure needs it

   Duration ratio (output length / input length): 1 / (T * R) from the tempo T and the rate R the
   engine really runs at, where a factor of 0 or below (or not finite) counts as 1; clamped to
   1/64 .. 64. Rates above 192000 Hz are refused. */
#ifndef ZAVOSIGNAL_AUDIO_STRETCH_H
#define ZAVOSIGNAL_AUDIO_STRETCH_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

#define AUDIOSTRETCH_MAX_SAMPLE_RATE 192000
#define AUDIOSTRETCH_MAX_CHANNELS 128
#define AUDIOSIGNALSMITH_MAX_CHANNELS 32

typedef struct _AUDIOSTRETCH _AUDIOSTRETCH;
typedef struct _AUDIOSIGNALSMITH _AUDIOSIGNALSMITH;
typedef struct _AUDIOBPMDETECT _AUDIOBPMDETECT;

/* SoundTouch (1 .. 128 channels, in banks of at most 4) or the stretch layer (1 .. 32 channels).
   Null for a null format, a bad channel count or rate, or when an engine cannot be made. */
AUDIO_API _AUDIOSTRETCH* AUDIOSTRETCH_Create(const _AUDIOFORMAT* format, const char* params, ...)
    ZK_PRINTF(2, 3);
/* 0 for an engine created without "allow_reconfigure". */
AUDIO_API int AUDIOSTRETCH_Reconfigure(_AUDIOSTRETCH* engine, const char* params);
/* Frames accepted; 0 for null samples or frames <= 0. */
AUDIO_API int AUDIOSTRETCH_PutSamples(_AUDIOSTRETCH* engine, const float* samples, int frames);
/* Frames written into out (at most frames). */
AUDIO_API int AUDIOSTRETCH_ReceiveSamples(_AUDIOSTRETCH* engine, float* out, int frames);
AUDIO_API int AUDIOSTRETCH_NumSamplesReady(_AUDIOSTRETCH* engine);
AUDIO_API int AUDIOSTRETCH_NumUnprocessedSamples(_AUDIOSTRETCH* engine);
/* 0 for null. */
AUDIO_API double AUDIOSTRETCH_DurationChange(_AUDIOSTRETCH* engine);
/* Pushes the input still held out; a second flush changes nothing (stretch layer). */
AUDIO_API int AUDIOSTRETCH_Flush(_AUDIOSTRETCH* engine);
/* Destroys *engine and clears it; 0 for a null pointer or handle. */
AUDIO_API int AUDIOSTRETCH_Destroy(_AUDIOSTRETCH** engine);
/* Number of SoundTouch banks (0 with the stretch layer or for null). */
AUDIO_API int AUDIOSTRETCH_NumBanks(_AUDIOSTRETCH* engine);

/* The stretch layer alone, tempo and pitch only; 1 .. 32 channels. No lock of its own. */
AUDIO_API _AUDIOSIGNALSMITH* AUDIOSIGNALSMITH_Create(const _AUDIOFORMAT* format, const char* params, ...)
    ZK_PRINTF(2, 3);
AUDIO_API int AUDIOSIGNALSMITH_Reconfigure(_AUDIOSIGNALSMITH* engine, const char* params);
AUDIO_API int AUDIOSIGNALSMITH_PutSamples(_AUDIOSIGNALSMITH* engine, const float* samples, int frames);
AUDIO_API int AUDIOSIGNALSMITH_ReceiveSamples(_AUDIOSIGNALSMITH* engine, float* out, int frames);
AUDIO_API int AUDIOSIGNALSMITH_NumSamplesReady(_AUDIOSIGNALSMITH* engine);
AUDIO_API int AUDIOSIGNALSMITH_NumUnprocessedSamples(_AUDIOSIGNALSMITH* engine);
/* 1.0 for null. */
AUDIO_API double AUDIOSIGNALSMITH_DurationChange(_AUDIOSIGNALSMITH* engine);
AUDIO_API int AUDIOSIGNALSMITH_Flush(_AUDIOSIGNALSMITH* engine);
AUDIO_API int AUDIOSIGNALSMITH_Destroy(_AUDIOSIGNALSMITH** engine);

/* Tempo of a mono float signal. Null only when memory runs out; a handle whose detector cannot be
   made (rate <= 0) answers 0 to every query. */
AUDIO_API _AUDIOBPMDETECT* AUDIOBPMDETECT_Create(int rate);
/* Feeds count samples and answers the new total; 0 for null samples, count <= 0 or no detector. */
AUDIO_API int64_t AUDIOBPMDETECT_PutSamples(_AUDIOBPMDETECT* handle, const float* samples, int count);
/* Beats per minute; 0 when none was found. */
AUDIO_API float AUDIOBPMDETECT_GetBpm(_AUDIOBPMDETECT* handle);
AUDIO_API int AUDIOBPMDETECT_GetNumBeats(_AUDIOBPMDETECT* handle);
/* Writes up to max positions (seconds) and strengths; answers the number written. */
AUDIO_API int AUDIOBPMDETECT_GetBeats(_AUDIOBPMDETECT* handle, float* positions, float* strengths, int max);
AUDIO_API int AUDIOBPMDETECT_Destroy(_AUDIOBPMDETECT** handle);

ZK_END_DECLS

#endif
