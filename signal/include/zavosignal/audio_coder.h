/* Coder instances: encoders and decoders made from codec strings over the codec registry.

   A codec string is a codec name or tag followed by an optional bracketed key=value list:
   "PCM16", "pcm24[bigendian=1]", "PCM16[dither=no]". Only its first ":"-element is read.
   An instance belongs to one caller at a time and carries no lock.

   Counts are interleaved sample values and bytes, passed by address: on entry what is available
   (input) or what fits (output), on return what was consumed and what was produced. A hook that
   fails inside encode or decode is counted in the instance's error count and answered with 0. */
#ifndef ZAVOSIGNAL_AUDIO_CODER_H
#define ZAVOSIGNAL_AUDIO_CODER_H

#include "zavosignal/audio_codec.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOCODER _AUDIOCODER;

/* Encoders. format (may be null: the default format is used) is copied back changed on success:
   coder tag = the codec's format id, bits = its bits per sample, and whatever the codec sets.
   Null for a null or unknown codec string, a codec that cannot encode, a format the codec does not
   support, or a failing create hook; the caller's format is then left unchanged. */
AUDIO_API _AUDIOCODER* AUDIOCODER_Create(_audio_format* format, const char* codecFormat, ...) ZK_PRINTF(2, 3);
/* The hook's answer; 1 when the codec has none; 0 for a decoder or null arguments. */
AUDIO_API int AUDIOCODER_GetSpecificInfo(_AUDIOCODER* encoder, const void** data, int* size);
/* The codec's format id; 0 for null. */
AUDIO_API int AUDIOCODER_GetFormatId(_AUDIOCODER* encoder);
/* 1 or 0. side may be null. */
AUDIO_API int AUDIOCODER_Encode(_AUDIOCODER* encoder, const float* input, int* samples, uint8_t* output,
                                int* bytes, int* side);
/* Without a flush hook: *bytes = 0 and 1. */
AUDIO_API int AUDIOCODER_Flush(_AUDIOCODER* encoder, uint8_t* output, int* bytes, int* side);
/* 1; 0 for null or a decoder. */
AUDIO_API int AUDIOCODER_Destroy(_AUDIOCODER* encoder);

/* Decoders. format (may be null) is copied back as the create hook left it; the decoder does not
   set the coder tag itself (AUDIODECOD_GetAudioFormat does). */
AUDIO_API _AUDIOCODER* AUDIODECOD_Create(_audio_format* format, const char* codecFormat, ...) ZK_PRINTF(2, 3);
/* The hook's answer; 1 when the codec has none; 0 for an encoder or null arguments. */
AUDIO_API int AUDIODECOD_SetSpecificInfo(_AUDIOCODER* decoder, const void* data, int size);
/* The hook's answer; 0 when the codec has none. */
AUDIO_API int AUDIODECOD_ProbeStream(_AUDIOCODER* decoder, const uint8_t* data, int* bytes);
/* Writes the format id into format's coder tag, then answers the hook (1 without one). */
AUDIO_API int AUDIODECOD_GetAudioFormat(_AUDIOCODER* decoder, _audio_format* format);
/* 1 or 0. A null bytes pointer zero-fills *samples floats of output, sets *samples to 0 and answers
   0 without counting an error. */
AUDIO_API int AUDIODECOD_Decode(_AUDIOCODER* decoder, const uint8_t* input, int* bytes, float* output,
                                int* samples, int side, bool end);
AUDIO_API const _AUDIOCHANNELLAYOUT* AUDIODECOD_GetChannelLayout(_AUDIOCODER* decoder);
/* 1; 0 for null or an encoder. */
AUDIO_API int AUDIODECOD_Destroy(_AUDIOCODER* decoder);

/* Either kind. Size getters answer the hook with the instance's state, else the descriptor's value;
   -1 for null. */
AUDIO_API int AUDIOCODEC_GetMinSamplesPerFrame(_AUDIOCODER* coder);
AUDIO_API int AUDIOCODEC_GetMaxSamplesPerFrame(_AUDIOCODER* coder);
AUDIO_API int AUDIOCODEC_GetMinStreamBytes(_AUDIOCODER* coder);
AUDIO_API int AUDIOCODEC_GetMaxStreamBytes(_AUDIOCODER* coder);
/* Samples; 0 without a hook; -1 for null. */
AUDIO_API int AUDIOCODEC_GetEncoderDelay(_AUDIOCODER* coder);
/* Coded bytes for samples values: 0 below one minimum frame; the largest frame's bytes (with its
   samples in *samplesPerFrame, when given) for fixed-size frames or more than the largest frame;
   otherwise the bytes of the whole minimum frames in samples. 0 for null. */
AUDIO_API int AUDIOCODEC_StreamSize(_AUDIOCODER* coder, int samples, int* samplesPerFrame);
/* Encode or decode steps whose hook failed; -1 for null. */
AUDIO_API int AUDIOCODEC_GetErrorCount(_AUDIOCODER* coder);
/* The descriptor of an instance; null for null. */
AUDIO_API const _AUDIOCODEC* AUDIOCODEC_GetCoderCodec(_AUDIOCODER* coder);

ZK_END_DECLS

#endif
