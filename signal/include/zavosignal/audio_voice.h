/* Speech and meeting tools: the sample-by-sample NLMS echo canceller, the WebRTC echo canceller
   and gain control behind our own names, the multichannel activity detector's class reader, and
   the install functions of the voice-activity region effects.

   None of these objects takes a lock unless said: one thread uses an object at a time. */
#ifndef ZAVOSIGNAL_AUDIO_VOICE_H
#define ZAVOSIGNAL_AUDIO_VOICE_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

/* ---- NLMS echo canceller (1024 taps, step 0.05) -------------------------------------------------- */

typedef struct _AUDIOAECG165 _AUDIOAECG165;

/* Null for an invalid format or when memory runs out. The parameter text is formatted and unused. */
AUDIO_API _AUDIOAECG165* AUDIOAECG165_Create(_AUDIOFORMAT format, const char* paramsFormat, ...) ZK_PRINTF(2, 3);
/* Frees the canceller and clears the caller's pointer; 0 for null. */
AUDIO_API int AUDIOAECG165_Destroy(_AUDIOAECG165** aec);
/* Stores one reference and one near sample (the histories step back one place). */
AUDIO_API int AUDIOAECG165_UpdateMemory(_AUDIOAECG165* aec, float reference, float nearSample);
/* The echo estimate of the newest sample; changes nothing. */
AUDIO_API float AUDIOAECG165_Process(_AUDIOAECG165* aec);
/* Adapts the taps with that error unless the near energy exceeds the reference energy. */
AUDIO_API int AUDIOAECG165_UpdateFilter(_AUDIOAECG165* aec, float error);
/* The taps as raw host-order 32-bit floats. */
AUDIO_API int AUDIOAECG165_SaveFilter(_AUDIOAECG165* aec, const char* path);
AUDIO_API int AUDIOAECG165_OpenFileToSaveSamples(_AUDIOAECG165* aec, const char* path);
AUDIO_API int AUDIOAECG165_SaveSample(void);

/* ---- WebRTC echo canceller channels (8000 or 16000 Hz, 10 ms frames) ---------------------------- */

typedef struct _AUDIOAEC _AUDIOAEC;

AUDIO_API _AUDIOAEC* AUDIOAEC_CreateChannelEx(int rate, int delayLogging);
/* 80 or 160; -1 for null. */
AUDIO_API int AUDIOAEC_FrameSize(_AUDIOAEC* aec);
/* Samples normalised to +-1; count must be the frame size. */
AUDIO_API int AUDIOAEC_BufferFarend(_AUDIOAEC* aec, const float* samples, int count);
AUDIO_API int AUDIOAEC_Process(_AUDIOAEC* aec, const float* nearSamples, float* out, int count);
AUDIO_API int AUDIOAEC_ProcessFrame(_AUDIOAEC* aec, const float* farSamples, const float* nearSamples, float* out);
AUDIO_API int AUDIOAEC_BufferFarend16(_AUDIOAEC* aec, const int16_t* samples, int count);
AUDIO_API int AUDIOAEC_Process16(_AUDIOAEC* aec, const int16_t* nearSamples, int16_t* out, int count);
AUDIO_API int AUDIOAEC_ProcessFrame16(_AUDIOAEC* aec, const int16_t* farSamples, const int16_t* nearSamples,
                                      int16_t* out);
/* 1 only for a channel made with delay logging and a successful query. */
AUDIO_API int AUDIOAEC_GetDelayMetrics(_AUDIOAEC* aec, int* median, int* deviation);
AUDIO_API void AUDIOAEC_Destroy(_AUDIOAEC** aec);

/* ---- WebRTC gain control (8000 or 16000 Hz) ------------------------------------------------------- */

typedef struct _AUDIOAGC _AUDIOAGC;

AUDIO_API _AUDIOAGC* AUDIOAGC_Create(int minLevel, int maxLevel, int rate);
/* One frame (80 or 160 samples); in and out may be the same buffer. 0 on success, -1 for null
   arguments, else WebRTC's error. saturationWarning may be null. */
AUDIO_API int AUDIOAGC_Process16(_AUDIOAGC* agc, int samples, const int16_t* in, int16_t* out, int inMicLevel,
                                 int* outMicLevel, uint8_t* saturationWarning);
/* 0 on success; -1 for null. */
AUDIO_API int AUDIOAGC_Destroy(_AUDIOAGC* agc);

/* ---- Multichannel activity detector ("JMXCMCVAD" instances) -------------------------------------- */

/* Each class record holds 8 bytes per channel and window: byte 0 active, byte 1 raw decision.
   windows: in, room in windows; out, windows written. 0 for null or fewer than 2 channels. */
AUDIO_API int AUDIOFXKEPZMCVAD_GetClass(void* handle, const float* samples, int64_t* frames, uint8_t* classes,
                                        int64_t* windows, bool last);
AUDIO_API int AUDIOFXJMXCMCVAD_GetWindowStepSize(void* handle);
AUDIO_API int AUDIOFXJMXCMCVAD_GetNumberStepPerWindow(void* handle);
AUDIO_API int AUDIOFXJMXCMCVAD_GetMinimumNumberOfFramesToAnalyse(void* handle);
AUDIO_API int AUDIOFXJMXCMCVAD_GetNumberFramesToApplySmooth(void* handle);

/* ---- Voice-activity region effects ---------------------------------------------------------------- */

typedef struct _AUDIOEFFECTFILTER _AUDIOEFFECTFILTER;
/* "VAD" (mono) and "DEMUX" join the registry only through their install functions. */
AUDIO_API extern const _AUDIOEFFECTFILTER VADEffect;
AUDIO_API extern const _AUDIOEFFECTFILTER DemuxEffect;

AUDIO_API int AUDIO_InstallVADFXEffect(void);
AUDIO_API int AUDIO_UninstallVADFXEffect(void);
AUDIO_API int AUDIO_InstallMVadFXEffect(void);
AUDIO_API int AUDIO_UninstallMVadFXEffect(void);
AUDIO_API int AUDIO_InstallDemuxFXEffect(void);
AUDIO_API int AUDIO_UninstallDemuxFXEffect(void);

ZK_END_DECLS

#endif
