/* Noise profiles of the editor: a handle over the signal library's profile, and estimating one
   from a document's selections. */
#ifndef ZAVO_ZAVO_NOISE_H
#define ZAVO_ZAVO_NOISE_H

#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_format.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

typedef struct _ZAVO_NOISE_PROFILE _ZAVO_NOISE_PROFILE;

ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_Create(const char* params, _AUDIOFORMAT format);
ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_CreateCompatible(int sampleRate, int numChannels, const char* params);
ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_Load(const char* path);
ZAVO_API int ZAVONOISEPROFILE_Save(_ZAVO_NOISE_PROFILE* profile, const char* path);
ZAVO_API ReturnStatus ZAVONOISEPROFILE_Destroy(_ZAVO_NOISE_PROFILE** profile);
/* Feeds the document's selections (or its whole signal), read from one reference to its signal. */
ZAVO_API ReturnStatus ZAVONOISEPROFILE_UpdateProfile(_ZAVO_NOISE_PROFILE* profile, _ZAVOAUDIO* h, void* unused);
ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_EstimateProfile(_ZAVOAUDIO* h, const char* params);
ZAVO_API int ZAVONOISEPROFILE_UpdatePsd(_ZAVO_NOISE_PROFILE* profile, float* psd, int channel, int windows);
ZAVO_API const float* ZAVONOISEPROFILE_GetChannelProfile(_ZAVO_NOISE_PROFILE* profile, int channel);
ZAVO_API int ZAVONOISEPROFILE_GetSpectrumSize(_ZAVO_NOISE_PROFILE* profile);
ZAVO_API int ZAVONOISEPROFILE_GetSampleRate(_ZAVO_NOISE_PROFILE* profile);
ZAVO_API int ZAVONOISEPROFILE_GetNumberOfChannels(_ZAVO_NOISE_PROFILE* profile);
ZAVO_API int ZAVONOISEPROFILE_GetWindowSize(_ZAVO_NOISE_PROFILE* profile);
ZAVO_API int ZAVONOISEPROFILE_GetStepSizePerWindow(_ZAVO_NOISE_PROFILE* profile);
ZAVO_API int ZAVONOISEPROFILE_GetWindowType(_ZAVO_NOISE_PROFILE* profile);
ZAVO_API int ZAVONOISEPROFILE_GetMinimumWindowSize(void);

ZK_END_DECLS

#endif
