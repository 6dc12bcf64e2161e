/* Synthetic signals: the tone generator, the noise generator and the DTMF encoder. The format
   filters "TONE", "NOISE" and "DTMF" open them like files (tone[freq=1000,duration=5]).

   Every generator belongs to the caller that made it and is used by one thread at a time. Noise
   draws from a generator of its own inside the noise record, so records on several threads share
   nothing and a seed reproduces one record's output whatever other threads draw. */
#ifndef ZAVOSIGNAL_AUDIO_GENERATORS_H
#define ZAVOSIGNAL_AUDIO_GENERATORS_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

/* ---- Tone generator ------------------------------------------------------------------------ */

typedef struct _TONEGENERATOR _TONEGENERATOR;

enum {
    TONEGENERATOR_SINE = 0,
    TONEGENERATOR_TRIANGLE = 1,
    TONEGENERATOR_SAWTOOTH = 2,
    TONEGENERATOR_SQUARE = 3,
    TONEGENERATOR_ROTATION_SINE = 4 /* sine by a rotating oscillator in extended precision */
};
enum { TONEGENERATOR_SWEEP_LINEAR = 0, TONEGENERATOR_SWEEP_LOGARITHMIC = 1 };

/* Rate and channels come from format. Length: rate x duration in single precision, truncated (a
   negative or non-finite product gives 0 frames). With fades the level rises over the first and
   falls over the last min(10 ms, a tenth of the length) frames. A logarithmic sweep clamps both
   frequencies into [1 Hz, rate / 2]. curveName and curveParameter (may be null) name the curve
   that shapes the sweep (ZKCURVES_GetByName). Null for a null format or without memory. */
AUDIO_API _TONEGENERATOR* TONEGENERATOR_CreateEx(const _audio_format* format, uint32_t flavor, bool fades,
                                                 int sweepKind, const char* curveName,
                                                 const char* curveParameter, float gainDb, float startHz,
                                                 float endHz, float durationSeconds);
/* A linear sweep without a curve. */
AUDIO_API _TONEGENERATOR* TONEGENERATOR_Create(const _audio_format* format, uint32_t flavor, bool fades,
                                               float gainDb, float startHz, float endHz, float durationSeconds);
/* Writes min(frames, what remains) interleaved frames, every channel the same value; answers the
   count (0 for a null generator or output, or an unknown flavor). */
AUDIO_API int64_t TONEGENERATOR_Generate(_TONEGENERATOR* generator, float* output, int64_t frames);
/* Frames not yet produced; 0 for null. */
AUDIO_API int64_t TONEGENERATOR_Remaining(const _TONEGENERATOR* generator);
/* The frequency of the last step in Hz (the start frequency before the first); 0 for null. */
AUDIO_API double TONEGENERATOR_CurrentFrequency(const _TONEGENERATOR* generator);
/* Frees *generator and nulls it: 1, or 0 when either pointer is null. */
AUDIO_API int TONEGENERATOR_Destroy(_TONEGENERATOR** generator);

/* ---- Noise generator ----------------------------------------------------------------------- */

#define NOISE_MAX_CHANNELS 32

enum { NOISE_COLOR_NONE = 0, NOISE_COLOR_WHITE = 1, NOISE_COLOR_PINK = 2, NOISE_COLOR_BROWN = 3 };
enum { NOISE_DISTRIBUTION_UNIFORM = 0, NOISE_DISTRIBUTION_GAUSSIAN = 1 };

/* A record of fixed size, embedded by its users; set up by NOISE_InitGenerator. */
typedef struct _NOISEGENERATOR {
    uint32_t colour;
    int32_t distribution; /* NOISE_DISTRIBUTION_* */
    float rate;
    int32_t channels;
    double spread;     /* Gaussian: the variance v; uniform: the half-width sqrt(3 v) */
    double colourGain; /* white 1, pink 1.05033, brown sqrt(1 - p^2) / (1 - p), none 0 */
    double pink[NOISE_MAX_CHANNELS][6];
    double brown[NOISE_MAX_CHANNELS];
    double brownInputGain; /* 1 - p */
    double brownPole;      /* p = exp(-2 pi fc / rate) */
    uint64_t randomState;  /* the record's own generator of 31-bit values */
} _NOISEGENERATOR;

/* Sets up the record and clears every filter memory. The level puts the variance at
   10^(level / 10) / 2 (the power of a sine peaking at that level). seed: nonzero restarts the
   record's generator on that seed; 0 seeds it from the foundation library's random generator.
   A brown corner frequency that is not above 0 gives silence for brown noise. */
AUDIO_API void NOISE_InitGenerator(_NOISEGENERATOR* noise, int rate, int channels, uint32_t colour,
                                   int distribution, uint64_t seed, float fcHz, float levelDb);
/* Adds noise to the interleaved buffer. Answers frames; colour 0 leaves the buffer alone and
   still answers frames; 0 for an unknown colour or channels outside 1..32; -1 for a null record
   or buffer or frames below 1. */
AUDIO_API int64_t NOISE_Add(_NOISEGENERATOR* noise, float* buffer, int64_t frames);
/* Clears frames x channels floats, then NOISE_Add; -1 for a null buffer. */
AUDIO_API int64_t NOISE_Generate(_NOISEGENERATOR* noise, float* buffer, int64_t frames);
/* Lower-case the text in place, then "white" 1, "pink" 2, "brown" 3, anything else 0. */
AUDIO_API uint32_t NOISE_translateColor(char* name);
/* Lower-case the text in place, then "gaussian" 1, anything else 0. */
AUDIO_API int NOISE_translateDistribution(char* name);

/* ---- DTMF encoder -------------------------------------------------------------------------- */

typedef struct _DTMF_ENCODER _DTMF_ENCODER;

/* A new encoder with an empty queue of capacity digits, starting with one break. Tone, break and
   pause lengths are rate x seconds in single precision, truncated; with fades the level ramps
   over a tenth of the tone at both ends. Null for a rate or channel count below 1, more than 32
   channels, a capacity below 1, negative or non-finite lengths, lengths beyond 2^31 frames, or
   without memory. */
AUDIO_API _DTMF_ENCODER* DTMF_ENCODER_Init(int rate, int channels, bool fades, int capacity, float gainDb,
                                           float toneSeconds, float breakSeconds, float pauseSeconds);
/* Queues "0".."9", "A".."D", "*", "#" or the pause "_" (exact case): 1, or 0 for any other
   character or a full queue. */
AUDIO_API int DTMF_ENCODER_NewCifra(_DTMF_ENCODER* encoder, int character);
/* Produces frames until the request is met or the queue runs dry (the rest of the output is then
   zeroed and not counted). A null output advances the encoder the same way. */
AUDIO_API int64_t DTMF_ENCODER_Generate(_DTMF_ENCODER* encoder, float* output, int64_t frames);
/* One break plus, per queued symbol, its tone or pause and one break. */
AUDIO_API int64_t DTMF_ENCODER_Length(const _DTMF_ENCODER* encoder);
AUDIO_API void DTMF_ENCODER_Destroy(_DTMF_ENCODER* encoder);

ZK_END_DECLS

#endif
