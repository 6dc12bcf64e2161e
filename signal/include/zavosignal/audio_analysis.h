/* Analyses of a signal: power spectra, blind signal-to-noise ratio, level and loudness statistics
   with a text report, silence edges and DTMF key tones.

   Long analyses report progress through notifications; any answer but acceptance cancels them. */
#ifndef ZAVOSIGNAL_AUDIO_ANALYSIS_H
#define ZAVOSIGNAL_AUDIO_ANALYSIS_H

#include "zavosignal/audio_signal.h"

#include "vexo/vexo_statistics.h"

ZK_BEGIN_DECLS

/* ---- Power spectra ----------------------------------------------------------------------------- */

typedef struct _AUDIOFFTCONTEXT _AUDIOFFTCONTEXT;

/* Configuration from the settings "libmirva.fftconfig.*" and the keys "fftlen", "numbins", "winsize",
   "wintype" of config. Null when the window length is below 1 or the library refuses the lengths. */
AUDIO_API _AUDIOFFTCONTEXT* AUDIOFFT_CreateContext(const char* config);
/* 1 when unchanged or applied; 0 for null, while an estimate runs, or for lengths the library
   refuses (the context is then unchanged). */
AUDIO_API ReturnStatus AUDIOFFT_UpdateContext(_AUDIOFFTCONTEXT* context, const char* config);
AUDIO_API ReturnStatus AUDIOFFT_DestroyContext(_AUDIOFFTCONTEXT* context);
AUDIO_API int AUDIOFFT_GetFFTLen(_AUDIOFFTCONTEXT* context);
AUDIO_API int AUDIOFFT_GetWindowLen(_AUDIOFFTCONTEXT* context);
AUDIO_API int AUDIOFFT_GetWindowType(_AUDIOFFTCONTEXT* context);
/* out holds FFT length / 2 + 1 floats; answers the bins written, 0 on failure. */
AUDIO_API int AUDIOFFT_GetPSDEx(_AUDIOFFTCONTEXT* context, _AUDIOSIGNAL* signal, int channel, int64_t position,
                                float* out);
/* Ranges are normalised in place. */
AUDIO_API int AUDIOFFT_GetPSDAverage2Ex(_AUDIOFFTCONTEXT* context, _AUDIOSIGNAL* signal, int channel,
                                        int64_t* begins, int64_t* ends, int count, float* out);
AUDIO_API int AUDIOFFT_GetPSDAverageEx(_AUDIOFFTCONTEXT* context, _AUDIOSIGNAL* signal, int channel,
                                       int64_t begin, int64_t end, float* out);
AUDIO_API ReturnStatus AUDIOFFT_ConvertPSDtoDB(_AUDIOFFTCONTEXT* context, const float* in, float* out,
                                               float dynamicRange);
AUDIO_API float AUDIOFFT_DynamicRange(const char* config);

AUDIO_API int AUDIOSIGNAL_GetPSD(_AUDIOSIGNAL* signal, int channel, int64_t position, float* out,
                                 const char* config);
AUDIO_API int AUDIOSIGNAL_GetPSD_dB(_AUDIOSIGNAL* signal, int channel, int64_t position, float* out,
                                    const char* config);
AUDIO_API int AUDIOSIGNAL_GetPSDAverage(_AUDIOSIGNAL* signal, int channel, int64_t begin, int64_t end,
                                        float* out, const char* config);
AUDIO_API int AUDIOSIGNAL_GetPSDAverage_dB(_AUDIOSIGNAL* signal, int channel, int64_t begin, int64_t end,
                                           float* out, const char* config);

/* ---- Blind signal-to-noise ratio --------------------------------------------------------------- */

typedef struct _AUDIOSNRCONFIG {
    int64_t begin;
    int64_t end;
    int32_t channelMask;
    double blockDuration;
    float alpha;
} _AUDIOSNRCONFIG;

typedef struct _AUDIOSNRACC {
    double signalEnergy;
    double noiseEnergy;
} _AUDIOSNRACC;

AUDIO_API _AUDIOSNRCONFIG* AUDIOSIGNAL_DefaultSnrConfig(_AUDIOSNRCONFIG* config);
/* (0, 0) for null input, a block below one decision frame or a non-finite configuration value. */
AUDIO_API _AUDIOSNRACC AUDIOSIGNAL_EvalSNRAcc(const float* interleaved, int sampleRate, int channels,
                                              int64_t frames, const _AUDIOSNRCONFIG* config);
AUDIO_API _AUDIOSNRACC AUDIOSIGNAL_EvalAsigSNRAcc(_AUDIOSIGNAL* signal, const _AUDIOSNRCONFIG* config);
AUDIO_API _AUDIOSNRACC AUDIOSIGNAL_MergeSNRAcc(_AUDIOSNRACC a, _AUDIOSNRACC b);
AUDIO_API double AUDIOSIGNAL_EvalSNR(double signalEnergy, double noiseEnergy);
/* The decision table for alpha (121 entries, d = -20 .. 100 dB). */
AUDIO_API const double* AUDIOSIGNAL_WadaTable(float alpha);

/* ---- Statistics -------------------------------------------------------------------------------- */

AUDIO_API _VEXO_STATISTICS_STATE* AUDIOSTATISTICS_CreateEx(const _audio_format* format, uint32_t measures,
                                                           int waveType, bool accountDC, double rmsWindow);
AUDIO_API _VEXO_STATISTICS_STATE* AUDIOSTATISTICS_Create(const _audio_format* format, uint32_t measures);
AUDIO_API ReturnStatus AUDIOSTATISTICS_Destroy(_VEXO_STATISTICS_STATE** statistics);
/* 1 when the pass ran to its end or gave way to a waiting writer; 0 when cancelled or bad. */
AUDIO_API ReturnStatus AUDIOSTATISTICS_AddSignalRange(_VEXO_STATISTICS_STATE* statistics, _AUDIOSIGNAL* signal,
                                                      int64_t begin, int64_t length, void* notifier);
AUDIO_API ReturnStatus AUDIOSTATISTICS_AddSignal(_VEXO_STATISTICS_STATE* statistics, _AUDIOSIGNAL* signal,
                                                 void* notifier);
AUDIO_API int AUDIOSTATISTICS_ChannelRolesFromLayout(uint64_t mask, int channels, int* roles, int room);
AUDIO_API double AUDIOSTATISTICS_GetDouble(const _VEXO_STATISTICS_STATE* statistics,
                                           ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, double*),
                                           double def);
AUDIO_API uint64_t AUDIOSTATISTICS_GetWord64(const _VEXO_STATISTICS_STATE* statistics,
                                             ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, int64_t*),
                                             uint64_t def);
AUDIO_API double AUDIOSTATISTICS_GetChannelDouble(const _VEXO_STATISTICS_STATE* statistics,
                                                  ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, unsigned,
                                                                         double*),
                                                  int channel, double def);
AUDIO_API uint64_t AUDIOSTATISTICS_GetChannelWord64(const _VEXO_STATISTICS_STATE* statistics,
                                                    ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*,
                                                                           unsigned, int64_t*),
                                                    int channel, uint64_t def);
AUDIO_API float AUDIOSTATISTICS_GetChannelFloat(const _VEXO_STATISTICS_STATE* statistics,
                                                ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, unsigned,
                                                                       float*, int64_t*),
                                                int channel, float def);
/* 1 when every per-channel row was written; 0 for bad arguments, an incomplete report, or a failed
   write or close. */
AUDIO_API ReturnStatus AUDIOSTATISTICS_SaveStatistic(const _VEXO_STATISTICS_STATE* statistics, const char* path);
AUDIO_API ReturnStatus AUDIOSTATISTICS_SaveStatisticsToCSV(const _VEXO_STATISTICS_STATE* statistics,
                                                           const char* path);
AUDIO_API ReturnStatus AUDIOSTATISTICS_SaveStatisticsToXLS(const _VEXO_STATISTICS_STATE* statistics,
                                                           const char* path);

/* ---- Silence edges ------------------------------------------------------------------------------ */

typedef struct _AUDIOSILENCEEDGEPARAMS {
    int32_t level_mode;
    double window_ms;
    double hop_ms;
    double floor_margin_db;
    double peak_range_db;
    double min_dynamic_range_db;
    double silence_db;
    double hysteresis_db;
    double min_sound_ms;
    double preroll_ms;
    double release_ms;
    double floor_span_ms;
    double floor_band_db;
    double min_length_ms;
    uint8_t reserved_flag;
    double extension_range_db;
    double extension_floor_margin_db;
    double max_bridge_gap_ms;
    double min_bridge_run_ms;
} _AUDIOSILENCEEDGEPARAMS;

AUDIO_API _AUDIOSILENCEEDGEPARAMS* AUDIOSILENCEEDGE_DefaultParams(_AUDIOSILENCEEDGEPARAMS* params);
AUDIO_API int AUDIOSILENCEEDGE_GateScan(const double* levels, int count, const _AUDIOSILENCEEDGEPARAMS* params,
                                        int* first, int* end, bool* silent);
AUDIO_API int AUDIOSILENCEEDGE_DetectRange(_AUDIOSIGNAL* signal, int64_t begin, int64_t end,
                                           const _AUDIOSILENCEEDGEPARAMS* params, int64_t* outBegin,
                                           int64_t* outEnd, bool* silent);
AUDIO_API int AUDIOSILENCEEDGE_Detect(_AUDIOSIGNAL* signal, const _AUDIOSILENCEEDGEPARAMS* params,
                                      int64_t* outBegin, int64_t* outEnd, bool* silent);

/* ---- DTMF ---------------------------------------------------------------------------------------- */

/* Digits of each active channel, channels separated by one space. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DetectDtmf(_AUDIOSIGNAL* signal, int64_t begin, int64_t end, char* text,
                                              int size);

/* The fixed-point detector for 8000 Hz 16-bit samples (samples are changed in place). */
typedef struct _AUDIODTMFDETECTOR _AUDIODTMFDETECTOR;
AUDIO_API _AUDIODTMFDETECTOR* AUDIODTMF_CreateDetector(void);
AUDIO_API void AUDIODTMF_DestroyDetector(_AUDIODTMFDETECTOR* detector);
/* The digit reported during the call, or 0. */
AUDIO_API char AUDIODTMF_Detect(_AUDIODTMFDETECTOR* detector, int16_t* samples, int count);

ZK_END_DECLS

#endif
