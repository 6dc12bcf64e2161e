/* Time stretch and pitch shift, SoundTouch's tempo/rate/pitch processor and tempo (BPM) detection. */
#ifndef VEXO_VEXO_STRETCH_H
#define VEXO_VEXO_STRETCH_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

/* ---- Time stretch ---- */
typedef struct _VEXO_STRETCH _VEXO_STRETCH;

/* Null unless all four values are positive. */
VEXO_API _VEXO_STRETCH* VEXO_StretchCreate(int channels, int sampleRate, int blockSamples,
                                           int intervalSamples);
/* shortBlocks: 40 ms blocks, 15 ms intervals; otherwise the default preset (120 ms, 30 ms). */
VEXO_API _VEXO_STRETCH* VEXO_StretchCreateDefault(int channels, int sampleRate, bool shortBlocks);
VEXO_API void VEXO_StretchDestroy(_VEXO_STRETCH* h);
/* Forgets buffered audio and history. */
VEXO_API void VEXO_StretchReset(_VEXO_STRETCH* h);
/* Frequency factor (2 = one octave up); 0 or below is ignored. */
VEXO_API void VEXO_StretchSetPitchRatio(_VEXO_STRETCH* h, double ratio);
/* Fraction of the sample rate above which content is treated as noise; negative = no limit. */
VEXO_API void VEXO_StretchSetTonalityLimit(_VEXO_STRETCH* h, double limit);
/* Consumes all inputFrames (planar) and writes exactly outputFrames (planar); time ratio is
   outputFrames / inputFrames. 0 on success, -1 null handle or vectors, -2 negative count,
   -3 engine failure. */
VEXO_API int VEXO_StretchProcess(_VEXO_STRETCH* h, const float* const* inputs, int inputFrames,
                                 float* const* outputs, int outputFrames);
/* Input position p appears at output position p * ratio + input latency * ratio + output latency. */
VEXO_API int VEXO_StretchInputLatency(_VEXO_STRETCH* h);
VEXO_API int VEXO_StretchOutputLatency(_VEXO_STRETCH* h);
/* 2^(semitones / 12). */
VEXO_API double VEXO_StretchRatioFromSemitones(double semitones);

/* ---- SoundTouch processor ---- */
typedef struct _VEXO_SOUNDTOUCH _VEXO_SOUNDTOUCH;

/* Setting indices of VEXO_SoundTouchSetSetting / GetSetting. */
enum {
    VEXO_SOUNDTOUCH_USE_AA_FILTER = 0,
    VEXO_SOUNDTOUCH_USE_QUICKSEEK = 1,
    VEXO_SOUNDTOUCH_SEQUENCE_MS = 2,
    VEXO_SOUNDTOUCH_SEEKWINDOW_MS = 3,
    VEXO_SOUNDTOUCH_OVERLAP_MS = 4,
    VEXO_SOUNDTOUCH_NOMINAL_INPUT_SEQUENCE = 5,
    VEXO_SOUNDTOUCH_NOMINAL_OUTPUT_SEQUENCE = 6,
    VEXO_SOUNDTOUCH_INITIAL_LATENCY = 7,
    VEXO_SOUNDTOUCH_SETTING_COUNT = 8
};

VEXO_API _VEXO_SOUNDTOUCH* VEXO_SoundTouchCreate(int channels, int sampleRate);
VEXO_API void VEXO_SoundTouchDestroy(_VEXO_SOUNDTOUCH* h);
/* Factors must be positive and finite (others are ignored); changes are in percent (> -100). */
VEXO_API void VEXO_SoundTouchSetTempo(_VEXO_SOUNDTOUCH* h, double tempo);
VEXO_API void VEXO_SoundTouchSetRate(_VEXO_SOUNDTOUCH* h, double rate);
VEXO_API void VEXO_SoundTouchSetTempoChange(_VEXO_SOUNDTOUCH* h, double percent);
VEXO_API void VEXO_SoundTouchSetRateChange(_VEXO_SOUNDTOUCH* h, double percent);
VEXO_API void VEXO_SoundTouchSetPitch(_VEXO_SOUNDTOUCH* h, double pitch);
VEXO_API void VEXO_SoundTouchSetPitchSemiTones(_VEXO_SOUNDTOUCH* h, double semitones);
VEXO_API ReturnStatus VEXO_SoundTouchSetSetting(_VEXO_SOUNDTOUCH* h, unsigned index, int value);
VEXO_API int VEXO_SoundTouchGetSetting(_VEXO_SOUNDTOUCH* h, unsigned index);
VEXO_API int VEXO_SoundTouchInitialLatency(_VEXO_SOUNDTOUCH* h);
VEXO_API int VEXO_SoundTouchNumChannels(_VEXO_SOUNDTOUCH* h);
VEXO_API int VEXO_SoundTouchNumSamplesReady(_VEXO_SOUNDTOUCH* h);
VEXO_API int VEXO_SoundTouchNumUnprocessedSamples(_VEXO_SOUNDTOUCH* h);
VEXO_API void VEXO_SoundTouchPutSamples(_VEXO_SOUNDTOUCH* h, const float* interleaved, int frames);
VEXO_API int VEXO_SoundTouchReceiveSamples(_VEXO_SOUNDTOUCH* h, float* interleaved, int maxFrames);
VEXO_API void VEXO_SoundTouchFlush(_VEXO_SOUNDTOUCH* h);
VEXO_API void VEXO_SoundTouchClear(_VEXO_SOUNDTOUCH* h);

/* ---- Tempo detection ---- */
typedef struct _VEXO_SOUNDTOUCHBPM _VEXO_SOUNDTOUCHBPM;

VEXO_API _VEXO_SOUNDTOUCHBPM* VEXO_SoundTouchBpmCreate(int channels, int sampleRate);
VEXO_API void VEXO_SoundTouchBpmDestroy(_VEXO_SOUNDTOUCHBPM* d);
VEXO_API void VEXO_SoundTouchBpmInputSamples(_VEXO_SOUNDTOUCHBPM* d, const float* interleaved, int frames);
/* Beats per minute, 0 when no tempo is found (45 to 190 BPM from the fallback estimate). */
VEXO_API double VEXO_SoundTouchBpmGetBpm(_VEXO_SOUNDTOUCHBPM* d);
/* Number of beats found; copies up to max positions (seconds) and strengths when both are given. */
VEXO_API int VEXO_SoundTouchBpmGetBeats(_VEXO_SOUNDTOUCHBPM* d, float* positions, float* strengths, int max);

ZK_END_DECLS

#endif
