/* Noise profiles ("NRPF" files), the spectral noise reductor, and the voice activity detectors.

   A noise profile is the averaged one-sided power spectral density of a stretch of noise, per
   channel. The noise reductor compares each short-time spectrum with it and attenuates the bins
   it judges noise. The voice activity detector decides on 10 ms frames whether a mono signal
   carries voice (the G.729 Annex B detector behind a resampler to 8000 Hz).

   None of these objects takes a lock: one thread uses an object at a time. */
#ifndef ZAVOSIGNAL_AUDIO_DENOISE_H
#define ZAVOSIGNAL_AUDIO_DENOISE_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOSIGNAL _AUDIOSIGNAL;
typedef struct _AUDIONOISEPROFILE _AUDIONOISEPROFILE;
typedef struct _AUDIOFXNOISEREDUCTOR _AUDIOFXNOISEREDUCTOR;
typedef struct _AUDIOVAD _AUDIOVAD;
typedef struct _G729VAD _G729VAD;
typedef struct _HFile _HFile;

/* ---- Noise profiles ----------------------------------------------------------------------------- */

/* Keys: "window_size" (2048; a power of two 128 .. 8192), "step_per_window" (4), "window_type"
   ("Hann-Periodic"), "analysis_window_type", "decay_time" (seconds, 0 = plain average). */
AUDIO_API _AUDIONOISEPROFILE* AUDIONOISEPROFILE_Create(_AUDIOFORMAT format, const char* paramsFormat, ...)
    ZK_PRINTF(2, 3);
/* Frees the profile and clears the caller's pointer; 0 for null. */
AUDIO_API int AUDIONOISEPROFILE_Destroy(_AUDIONOISEPROFILE** profile);
/* Analyses interleaved frames; with flush also the held remainder, then folds all into the averages. */
AUDIO_API int AUDIONOISEPROFILE_ExtractStatistics(_AUDIONOISEPROFILE* profile, const float* samples,
                                                  int64_t frames, bool flush);
AUDIO_API int AUDIONOISEPROFILE_UpdateStatistics(_AUDIONOISEPROFILE* profile);
/* Folds a sum of `windows` raw power spectra into a channel's average; psd is scaled in place.
   windows = 0 folds nothing and answers 1. */
AUDIO_API int AUDIONOISEPROFILE_UpdatePsd(_AUDIONOISEPROFILE* profile, float* psd, int channel, int windows);
/* Frames begin <= f < end of a signal of the same channel count; end is clipped to the signal. */
AUDIO_API int AUDIONOISEPROFILE_ProcessAudioSignal(_AUDIONOISEPROFILE* profile, _AUDIOSIGNAL* signal,
                                                   int64_t begin, int64_t end);
/* Spectrum size values; a mono profile answers its channel for every index. */
AUDIO_API const float* AUDIONOISEPROFILE_GetChannelProfile(_AUDIONOISEPROFILE* profile, int channel);
AUDIO_API int AUDIONOISEPROFILE_CopyChannelProfile(_AUDIONOISEPROFILE* profile, int channel, float* out,
                                                   int count);
/* Window count of a channel (-1 for null or a channel outside the profile). */
AUDIO_API int AUDIONOISEPROFILE_GetWindowCount(_AUDIONOISEPROFILE* profile, int channel);
AUDIO_API int AUDIONOISEPROFILE_GetWindowSize(_AUDIONOISEPROFILE* profile);
AUDIO_API int AUDIONOISEPROFILE_GetWindowType(_AUDIONOISEPROFILE* profile);
AUDIO_API int AUDIONOISEPROFILE_GetSpectrumSize(_AUDIONOISEPROFILE* profile);
AUDIO_API int AUDIONOISEPROFILE_GetSampleRate(_AUDIONOISEPROFILE* profile);
AUDIO_API int AUDIONOISEPROFILE_GetNumberOfChannels(_AUDIONOISEPROFILE* profile);
AUDIO_API int AUDIONOISEPROFILE_GetStepSizePerWindow(_AUDIONOISEPROFILE* profile);
AUDIO_API int AUDIONOISEPROFILE_GetMininumWindowSize(void);
/* RIFF "NRPF" file. Save answers 0 for a profile without any analysed window (no file is
   written) and when writing fails; it writes a temporary file beside the target and moves it into
   place, so an existing file survives a failure. */
AUDIO_API int AUDIONOISEPROFILE_Save(_AUDIONOISEPROFILE* profile, const char* path);
/* Null for anything but a well-formed profile file; every field is checked before allocation. */
AUDIO_API _AUDIONOISEPROFILE* AUDIONOISEPROFILE_Load(const char* path);
/* The same from an open stream (read from its position; the stream stays open). */
AUDIO_API _AUDIONOISEPROFILE* AUDIONOISEPROFILE_LoadStream(_HFile* stream);

/* ---- Noise reductor ----------------------------------------------------------------------------- */

AUDIO_API _AUDIOFXNOISEREDUCTOR* AUDIOFXNOISEREDUCTOR_Create(const _AUDIOFORMAT* format, const char* paramsFormat,
                                                             ...) ZK_PRINTF(2, 3);
/* Takes every input frame; writes the frames that are ready (realigned: in total as many as taken
   once `last` was given). 0 only for a null instance or bad arguments. */
AUDIO_API int AUDIOFXNOISEREDUCTOR_ProcessSamples(_AUDIOFXNOISEREDUCTOR* reductor, const float* in,
                                                  int64_t* inFrames, float* out, int64_t* outFrames, bool last);
/* Runs the configuration again with the current values as defaults; on failure the running
   configuration stays in force and 0 is answered. */
AUDIO_API int AUDIOFXNOISEREDUCTOR_Reconfigure(_AUDIOFXNOISEREDUCTOR* reductor, const char* params);
AUDIO_API _AUDIONOISEPROFILE* AUDIOFXNOISEREDUCTOR_GetNoiseProfile(_AUDIOFXNOISEREDUCTOR* reductor);
AUDIO_API int AUDIOFXNOISEREDUCTOR_Destroy(_AUDIOFXNOISEREDUCTOR* reductor);

/* Values derived by the configuration, for inspection. */
typedef struct _AUDIOFXNOISEREDUCTORINFO {
    int32_t windowSize, hop, steps, windowsExamined, history, centre;
    int32_t attackWindows, releaseWindows, startBin, endBin, spectrumSize;
    float attenuation, attackFactor, releaseFactor, noiseGainDb, sensitivityFactor;
} _AUDIOFXNOISEREDUCTORINFO;
AUDIO_API int AUDIOFXNOISEREDUCTOR_GetInfo(_AUDIOFXNOISEREDUCTOR* reductor, _AUDIOFXNOISEREDUCTORINFO* info);

/* "ANR" alone joins or leaves the effect registry. */
AUDIO_API int AUDIO_InstallANRFXEffect(void);
AUDIO_API int AUDIO_UninstallANRFXEffect(void);
/* The adaptive profile of an "ANR" instance (the handle its Create answered). */
AUDIO_API _AUDIONOISEPROFILE* AUDIOFXANR_GetNoiseProfile(void* instance);

/* ---- Voice activity detectors ------------------------------------------------------------------- */

/* G.729 Annex B detector on 80-sample frames at 8000 Hz in the 16-bit range; threshold in dB. */
AUDIO_API _G729VAD* G729VAD_Init(float threshold);
/* 1 voice, 0 no voice; energy (optional) receives the frame energy in dB. */
AUDIO_API int G729VAD_ProcessF(_G729VAD* vad, const float* frame, float* energy);
/* -1 for a null frame or detector. */
AUDIO_API int G729VAD_Process(_G729VAD* vad, const int16_t* frame, float* energy);
/* Frames counted since the start gate opened (0 while it is closed); -1 for null. */
AUDIO_API int G729VAD_FrameCount(const _G729VAD* vad);
AUDIO_API void G729VAD_Destroy(_G729VAD** vad);
/* The analysis tables, for checks: window (240), lag window (12), grid (61). */
AUDIO_API const float* G729VAD_Table(int which, int* count);

/* Detector for any rate. "energy_threshold" (dB, default 45). Null for a rate outside the signal
   limits or when memory runs out. */
AUDIO_API _AUDIOVAD* AUDIO_VAD_Init(int rate, const char* params);
AUDIO_API void AUDIO_VAD_Destroy(_AUDIOVAD** vad);
AUDIO_API double AUDIO_VAD_FrameDuration(void);
AUDIO_API int AUDIO_VAD_FrameNumSamples(const _AUDIOVAD* vad);
/* count in: offered, out: taken. -1 null detector, 2 frame not complete, else the decision 0/1. */
AUDIO_API int AUDIO_VAD_ProcessFloat(_AUDIOVAD* vad, int* count, const float* samples, float* energy);
AUDIO_API int AUDIO_VAD_ProcessIEEEFloat(_AUDIOVAD* vad, int* count, const float* samples, float* energy);
AUDIO_API int AUDIO_VAD_Process16(_AUDIOVAD* vad, int* count, const int16_t* samples, float* energy);

ZK_END_DECLS

#endif
