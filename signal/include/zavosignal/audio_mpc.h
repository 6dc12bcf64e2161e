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

/* Tuning of the Musepack encoder, all set from one quality number (0 to 10). */
typedef struct _MPCPSYPARAMS {
    int32_t maxBand;     /* highest coded subband, from the bandwidth and the rate */
    float sampleRate;
    int32_t profile;     /* integer part of the quality + 5 */
    float profileValue;  /* quality + 5 */
    float shortThresholdFactor; /* 1e9: the short-window threshold has no effect */
    int32_t minSnrVariant;
    int32_t earModel;    /* hundreds: threshold-in-quiet curve; remainder - 50: its tilt */
    float quietOffset;   /* dB */
    float tonalSnr;      /* dB */
    float noisySnr;      /* dB */
    float minSmr;        /* dB; 0 off */
    float quietMax;      /* dB */
    float bandwidth;     /* Hz */
    uint8_t temporalMasking;
    uint8_t voiceDetection; /* 0 off, 1 one search, 2 both */
    float adaptiveQuiet; /* 0 off */
    uint8_t msMode;      /* 0 left/right only */
    int32_t combinationPenalty;
    int32_t noiseShapingOrder; /* nonzero: on */
    float substitution;  /* noise substitution factor; 0 off */
    float transientFactor;
} _MPCPSYPARAMS;

/* Fills every profile parameter from the quality (clamped to 0..10); maxBand and sampleRate are
   not touched. */
AUDIO_API void SetQualityParams(_MPCPSYPARAMS* params, float quality);
/* The highest profile (5 to 15) whose demands the parameters meet; stored as the profile. */
AUDIO_API int TestProfileParams(_MPCPSYPARAMS* params);

/* Output of the Musepack encoder. The record must outlive the encoder. */
typedef struct _MPCENC_OUTPUT {
    void* user;
    /* Bytes written (0 or less: nothing was taken). */
    int64_t (*write)(void* user, const void* bytes, int64_t count);
    /* Current byte position, or -1. */
    int64_t (*tell)(void* user);
    /* whence 0 from the start, 1 from the current position, 2 from the end; 0 on success. */
    int (*seek)(void* user, int64_t offset, int whence);
} _MPCENC_OUTPUT;

typedef struct _MPCENCODER _MPCENCODER;

/* An encoder writing an SV8 stream at 32000, 37800, 44100 or 48000 Hz with 1 or 2 channels;
   quality 0 to 10 (clamped). Null for missing callbacks or an unsupported format. The header
   packets are written at once. */
AUDIO_API _MPCENCODER* MPCENC_Create(int rate, int channels, int replaygain, const _MPCENC_OUTPUT* output,
                                     float quality);
/* Takes interleaved samples (+-1.0 full scale); answers the frame count given, 0 for a null
   encoder or once an output write has failed for good. */
AUDIO_API int64_t MPCENC_EncodeInterleaved(_MPCENCODER* encoder, const float* samples, int64_t frames);
/* Completes the stream: 0 on success; 1 when there is nothing usable to finish or the output
   refused a write. */
AUDIO_API int MPCENC_Finish(_MPCENCODER* encoder);
/* 1 with the title level (dB on the analysis's own scale) and the peak (0 to 1) when the
   loudness analysis is on, else 0. */
AUDIO_API int MPCENC_GetReplayGain(_MPCENCODER* encoder, float* title, float* peak);
AUDIO_API void MPCENC_Destroy(_MPCENCODER* encoder);

ZK_END_DECLS

#endif
