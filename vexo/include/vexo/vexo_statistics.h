/* Level and loudness statistics of interleaved float frames, and a momentary-loudness envelope. */
#ifndef VEXO_VEXO_STATISTICS_H
#define VEXO_VEXO_STATISTICS_H

#include "vexo/vexo_base.h"
#include "zavokit/zk_mem.h"

ZK_BEGIN_DECLS

/* Measure bits. 0x1..0x10 basic levels, 0x20..0x100 RMS levels, 0x200..0x4000 loudness. */
enum {
    VEXO_STATISTICS_MAX_SAMPLE = 0x1,
    VEXO_STATISTICS_MIN_SAMPLE = 0x2,
    VEXO_STATISTICS_SAMPLE_PEAK = 0x4,
    VEXO_STATISTICS_CLIPPED = 0x8,
    VEXO_STATISTICS_DC_OFFSET = 0x10,
    VEXO_STATISTICS_AVERAGE_RMS = 0x20,
    VEXO_STATISTICS_TOTAL_RMS = 0x40,
    VEXO_STATISTICS_MIN_RMS = 0x80,
    VEXO_STATISTICS_MAX_RMS = 0x100,
    VEXO_STATISTICS_TRUE_PEAK = 0x200,
    VEXO_STATISTICS_MOMENTARY_LOUDNESS = 0x400,
    VEXO_STATISTICS_SHORTTERM_LOUDNESS = 0x800,
    VEXO_STATISTICS_INTEGRATED_LOUDNESS = 0x1000,
    VEXO_STATISTICS_LOUDNESS_RANGE = 0x2000,
    VEXO_STATISTICS_MOMENTARY_SAMPLE_PEAK = 0x4000,

    VEXO_STATISTICS_BASIC_LEVELS = 0x1F,
    VEXO_STATISTICS_RMS_LEVELS = 0x1E0,
    VEXO_STATISTICS_LEVELS = 0x1FF,
    VEXO_STATISTICS_LOUDNESS = 0x7E00
};

/* Level measures are kept for at most this many channels. */
#define VEXO_STATISTICS_MAX_CHANNELS 32

typedef enum _VEXO_CHANNEL_ROLE {
    VEXO_CHANNEL_ROLE_FRONT = 0,    /* weight 1 in loudness */
    VEXO_CHANNEL_ROLE_SURROUND = 1, /* +1.5 dB in loudness */
    VEXO_CHANNEL_ROLE_LFE = 2       /* not counted in loudness */
} _VEXO_CHANNEL_ROLE;

/* A plain record: the signal library's statistics code reads and writes its fields directly. */
typedef struct _VEXO_STATISTICS_STATE {
    int32_t channels;
    double sampleRate;
    int32_t resolution;
    int32_t mask;
    int64_t frames;
    uint8_t aborted;

    float maxSample[VEXO_STATISTICS_MAX_CHANNELS];
    float minSample[VEXO_STATISTICS_MAX_CHANNELS];
    double peak_dBFS[VEXO_STATISTICS_MAX_CHANNELS];
    double lastWindowPeak_dBFS[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t clipped[VEXO_STATISTICS_MAX_CHANNELS];
    double dcSum[VEXO_STATISTICS_MAX_CHANNELS];
    double sumSquares[VEXO_STATISTICS_MAX_CHANNELS];
    double windowEnergy[VEXO_STATISTICS_MAX_CHANNELS];
    double maxWindowEnergy[VEXO_STATISTICS_MAX_CHANNELS];
    double minWindowEnergy[VEXO_STATISTICS_MAX_CHANNELS];
    double rmsSum[VEXO_STATISTICS_MAX_CHANNELS];
    double rmsCount[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t maxSamplePos[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t minSamplePos[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t peakPos[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t maxRmsStart[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t minRmsStart[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t maxRmsEnd[VEXO_STATISTICS_MAX_CHANNELS];
    int64_t minRmsEnd[VEXO_STATISTICS_MAX_CHANNELS];

    double rmsCorrection_dB;
    double rmsWindowSeconds;
    double removeDC; /* 0 or 1 */
    double dcCount;  /* samples per channel counted into the DC mean */

    _ZKMEMDESCR* memory;  /* "AUDIOstatistics State Memory": owns the buffers below */
    int32_t windowLength; /* frames per RMS window */
    int32_t windowFill;
    float* windowBuffer; /* windowLength x channels, interleaved */

    float* channelSamples[VEXO_STATISTICS_MAX_CHANNELS];
    float* squaresCurrent[VEXO_STATISTICS_MAX_CHANNELS];
    float* squaresPrevious[VEXO_STATISTICS_MAX_CHANNELS];

    int64_t windowStart;

    void* loudness; /* the libebur128 meter (ebur128_state*), or null */
    int32_t shortTermCounter;
    double maxShortTermLoudness;

    uint8_t rolesSet;
    int32_t roles[VEXO_STATISTICS_MAX_CHANNELS]; /* _VEXO_CHANNEL_ROLE */

    void* internal; /* libvexo's own bookkeeping; not for callers */
} _VEXO_STATISTICS_STATE;

/* rmsWaveType: 1 reads RMS plainly, 2 so that a full-scale triangle reads 0 dB, anything else so that a
   full-scale sine reads 0 dB. windowSeconds is clamped to 0.01 .. 0.5. Null on bad arguments (more than
   32 channels with a level measure, no usable measure, a rate or channel count below 1). */
VEXO_API _VEXO_STATISTICS_STATE* VEXO_StatisticsCreateEx(int sampleRate, int channels, int resolution,
                                                         unsigned mask, int rmsWaveType, bool removeDC,
                                                         double windowSeconds);
/* Sine-referred RMS, DC removed, 50 ms window. */
VEXO_API _VEXO_STATISTICS_STATE* VEXO_StatisticsCreate(int sampleRate, int channels, int resolution,
                                                       unsigned mask);
VEXO_API ReturnStatus VEXO_StatisticsDestroy(_VEXO_STATISTICS_STATE** state);
VEXO_API ReturnStatus VEXO_StatisticsReset(_VEXO_STATISTICS_STATE* state);
VEXO_API ReturnStatus VEXO_StatisticsSetChannelRoles(_VEXO_STATISTICS_STATE* state, const int* roles,
                                                     int count);
/* Changes the RMS window and resets the state; refused (0) for a window shorter than one frame or one
   too large to hold. */
VEXO_API ReturnStatus VEXO_StatisticsSetRMSWindowDuration(_VEXO_STATISTICS_STATE* state, double milliseconds);
VEXO_API ReturnStatus VEXO_StatisticsSetRMSWaveType(_VEXO_STATISTICS_STATE* state, int type);
/* Takes all frames; measures advance window by window. */
VEXO_API long VEXO_StatisticsAddFrames(_VEXO_STATISTICS_STATE* state, const float* interleaved, long frames);
/* Processes the first n frames of the window buffer for the measures in mask; answers n. */
VEXO_API int VEXO_StatisticsUpdateAccumulators(_VEXO_STATISTICS_STATE* state, unsigned mask, int n);

VEXO_API unsigned VEXO_Statistics(const _VEXO_STATISTICS_STATE* state);
VEXO_API int VEXO_StatisticsNumChannels(const _VEXO_STATISTICS_STATE* state);
VEXO_API double VEXO_StatisticsSampleRate(const _VEXO_STATISTICS_STATE* state);
VEXO_API int VEXO_StatisticsResolution(const _VEXO_STATISTICS_STATE* state);
VEXO_API int64_t VEXO_StatisticsNumFrames(const _VEXO_STATISTICS_STATE* state);
VEXO_API double VEXO_StatisticsDuration(const _VEXO_STATISTICS_STATE* state);
VEXO_API double VEXO_StatisticsRMSWindowDuration(const _VEXO_STATISTICS_STATE* state);
VEXO_API ReturnStatus VEXO_StatisticsN(const _VEXO_STATISTICS_STATE* state, int64_t* frames);

/* Per-channel getters: 0 for a bad channel, no data yet or a measure that was not requested. */
VEXO_API ReturnStatus VEXO_StatisticsMaximumSampleValue(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                        float* value, int64_t* position);
VEXO_API ReturnStatus VEXO_StatisticsMinimumSampleValue(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                        float* value, int64_t* position);
VEXO_API ReturnStatus VEXO_StatisticsSamplePeak_dBFS(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                     double* dB, int64_t* position);
VEXO_API ReturnStatus VEXO_StatisticsLastWindowSamplePeak_dBFS(const _VEXO_STATISTICS_STATE* state,
                                                               unsigned channel, double* dB);
VEXO_API ReturnStatus VEXO_StatisticsPossibleClippedSamples(const _VEXO_STATISTICS_STATE* state,
                                                            unsigned channel, int64_t* count);
VEXO_API ReturnStatus VEXO_StatisticsDCOffset(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                              double* percent);
VEXO_API ReturnStatus VEXO_StatisticsAverageRMSPower(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                     double* dB);
VEXO_API ReturnStatus VEXO_StatisticsTotalRMSPower(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                   double* dB);
VEXO_API ReturnStatus VEXO_StatisticsMinimumRMSPower(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                     double* dB, int64_t* start, int64_t* end);
VEXO_API ReturnStatus VEXO_StatisticsMaximumRMSPower(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                     double* dB, int64_t* start, int64_t* end);
VEXO_API ReturnStatus VEXO_StatisticsTruePeak_dBTP(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                   double* dB);
VEXO_API ReturnStatus VEXO_StatisticsMomentaryTruePeak_dBTP(const _VEXO_STATISTICS_STATE* state,
                                                            unsigned channel, double* dB);
VEXO_API ReturnStatus VEXO_StatisticsMomentaryTruePeak(const _VEXO_STATISTICS_STATE* state, unsigned channel,
                                                       double* linear);
VEXO_API ReturnStatus VEXO_StatisticsMomentarySamplePeak_dBFS(const _VEXO_STATISTICS_STATE* state,
                                                              unsigned channel, double* dB);
VEXO_API ReturnStatus VEXO_StatisticsMomentarySamplePeak(const _VEXO_STATISTICS_STATE* state,
                                                         unsigned channel, double* linear);

/* Loudness getters (LUFS, LU). */
VEXO_API ReturnStatus VEXO_StatisticsMomentaryLoudness(const _VEXO_STATISTICS_STATE* state, double* lufs);
VEXO_API ReturnStatus VEXO_StatisticsShortTermLoudness(const _VEXO_STATISTICS_STATE* state, double* lufs);
VEXO_API ReturnStatus VEXO_StatisticsMaxShortTermLoudness(const _VEXO_STATISTICS_STATE* state, double* lufs);
VEXO_API ReturnStatus VEXO_StatisticsIntegratedLoudness(const _VEXO_STATISTICS_STATE* state, double* lufs);
VEXO_API ReturnStatus VEXO_StatisticsLoudnessRange(const _VEXO_STATISTICS_STATE* state, double* lu);

/* Momentary loudness of the last 400 ms, for meters. */
typedef struct _VEXO_MOMENTARY_LOUDNESS_ENV _VEXO_MOMENTARY_LOUDNESS_ENV;

VEXO_API _VEXO_MOMENTARY_LOUDNESS_ENV* VEXO_MomentaryLoudnessEnvCreate(int channels, int sampleRate);
VEXO_API ReturnStatus VEXO_MomentaryLoudnessEnvAddFrames(_VEXO_MOMENTARY_LOUDNESS_ENV* env,
                                                         const float* interleaved, int frames);
/* Never below -120 LUFS (also -120 when the meter fails). */
VEXO_API ReturnStatus VEXO_MomentaryLoudnessEnvGet(_VEXO_MOMENTARY_LOUDNESS_ENV* env, double* lufs);
VEXO_API void VEXO_MomentaryLoudnessEnvDestroy(_VEXO_MOMENTARY_LOUDNESS_ENV** env);

ZK_END_DECLS

#endif
