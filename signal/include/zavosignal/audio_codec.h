/* Sample codecs: the codec descriptor and the process-wide codec registry.

   A codec is a static, writable descriptor record that carries its names, size limits and a table
   of hooks. Format filters never call the hooks: they create coder instances from codec strings
   ("PCM16", "PCM24[bigendian=1]") through audio_coder.h, which dispatches to the hooks.

   Counts: sample counts are interleaved values (frames x channels). Hook counts are passed by
   address: on entry they give what is available (input) or what fits (output), on return what was
   consumed and what was produced. */
#ifndef ZAVOSIGNAL_AUDIO_CODEC_H
#define ZAVOSIGNAL_AUDIO_CODEC_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOCODEC _AUDIOCODEC;
/* A decoder's channel layout; defined by the codecs that provide one. */
typedef struct _AUDIOCHANNELLAYOUT _AUDIOCHANNELLAYOUT;

/* Capability flags of a descriptor. */
enum { AUDIOCODEC_CAN_ENCODE = 0x1, AUDIOCODEC_CAN_DECODE = 0x2 };

#define AUDIO_MAX_CODECS 256

/* Hooks. A state is what a create hook answered. */
typedef int (*AUDIOCODEC_InitFn)(void);
typedef int (*AUDIOCODEC_StopFn)(void);
/* The format may be changed by the hook (the caller copies it back). */
typedef void* (*AUDIOCODEC_CreateFn)(const _AUDIOCODEC* codec, _audio_format* format, const char* params);
/* The data stays owned by the state. */
typedef int (*AUDIOCODEC_GetSpecificInfoFn)(void* state, const void** data, int* size);
typedef int (*AUDIOCODEC_EncodeFn)(void* state, const float* input, int* samples, uint8_t* output, int* bytes,
                                   int* side);
typedef int (*AUDIOCODEC_FlushFn)(void* state, uint8_t* output, int* bytes, int* side);
typedef int (*AUDIOCODEC_DestroyFn)(void* state);
/* The hook copies what it keeps. */
typedef int (*AUDIOCODEC_SetSpecificInfoFn)(void* state, const void* data, int size);
/* Nonzero once the decoder has learned the stream's format from its first bytes. */
typedef int (*AUDIOCODEC_ProbeStreamFn)(void* state, const uint8_t* data, int* bytes);
typedef int (*AUDIOCODEC_GetFormatFn)(void* state, _audio_format* format);
typedef int (*AUDIOCODEC_DecodeFn)(void* state, const uint8_t* input, int* bytes, float* output, int* samples,
                                   int side, bool end);
typedef const _AUDIOCHANNELLAYOUT* (*AUDIOCODEC_ChannelLayoutFn)(void* state);
typedef int (*AUDIOCODEC_SizeFn)(void* state);
typedef bool (*AUDIOCODEC_SupportsFormatFn)(const _audio_format* format);

struct _AUDIOCODEC {
    int32_t number;          /* registration number; 0 while not registered */
    const char* name;        /* name in codec strings ("PCM") */
    const char* description; /* "Linear PCM" */
    const char* tag;         /* second name that look-ups accept ("PCM16"); names the codec in messages */
    const char* extraText;   /* "" in the built-in codecs; not read */
    int32_t formatId;        /* coder tag written into a format by the coder functions */
    int32_t extraInteger;    /* 1 in the built-in codecs; not read */
    int32_t minSamplesPerFrame;
    int32_t maxSamplesPerFrame;
    int32_t minStreamBytes; /* bytes of the smallest coded frame */
    int32_t maxStreamBytes; /* bytes of the largest coded frame */
    float bitsPerSample;    /* written into an encoder's format (truncated); 0 when the codec has none */
    uint32_t capabilities;  /* AUDIOCODEC_CAN_* */

    AUDIOCODEC_InitFn init; /* once at registration; 0 refuses it */
    AUDIOCODEC_StopFn stop; /* at removal; 0: the codec could not stop */
    AUDIOCODEC_CreateFn encoderCreate;
    AUDIOCODEC_GetSpecificInfoFn encoderSpecificInfo;
    AUDIOCODEC_EncodeFn encode;
    AUDIOCODEC_FlushFn flush;
    AUDIOCODEC_DestroyFn encoderDestroy;
    AUDIOCODEC_CreateFn decoderCreate;
    AUDIOCODEC_SetSpecificInfoFn decoderSetSpecificInfo;
    AUDIOCODEC_ProbeStreamFn probeStream;
    AUDIOCODEC_GetFormatFn getFormat;
    AUDIOCODEC_DecodeFn decode;
    AUDIOCODEC_ChannelLayoutFn channelLayout;
    AUDIOCODEC_DestroyFn decoderDestroy;
    AUDIOCODEC_SizeFn minSamplesPerFrameOf;
    AUDIOCODEC_SizeFn maxSamplesPerFrameOf;
    AUDIOCODEC_SizeFn minStreamBytesOf;
    AUDIOCODEC_SizeFn maxStreamBytesOf;
    AUDIOCODEC_SizeFn encoderDelay; /* samples */
    AUDIOCODEC_SupportsFormatFn supportsFormat;
};

/* Registry: a table of AUDIO_MAX_CODECS descriptors in registration order, guarded by one mutex.
   Descriptors are not copied. */

/* Installs the built-in codec families of this build in their fixed order (AUDIO_BUILTIN_CODEC_
   FAMILIES); does nothing when the registry is already initialised. */
AUDIO_API void AUDIO_InitializeCodecs(void);
/* Uninstalls the built-in families in the same order; does nothing when not initialised. */
AUDIO_API void AUDIO_FinalizeCodecs(void);
/* 1 registered (the descriptor gets the next number, counting from 1 and never reused), 0 for null,
   a full table or a descriptor already registered (silently), and, with "AUDIO_AddCodec: Invalid or
   malformed codec %s!", for an encoder without encoderCreate, encode, encoderDestroy or
   supportsFormat, a decoder without decoderCreate, decode or decoderDestroy, or a failing init. */
AUDIO_API int AUDIO_AddCodec(_AUDIOCODEC* codec);
/* Removes the descriptor (the last one takes its place), clears its number and runs its stop hook:
   1, or 0 when it is not registered or the stop hook answers 0 (it stays removed). */
AUDIO_API int AUDIO_DelCodec(_AUDIOCODEC* codec);
/* The first registered descriptor whose name or else tag equals name ignoring case (whole text)
   and that has every capability bit asked for; null when none. */
AUDIO_API _AUDIOCODEC* AUDIOCODEC_FindCodec(const char* name, uint32_t capabilities);
/* Number of registered descriptors and the one at an index (null outside 0 .. count-1). */
AUDIO_API int AUDIOCODEC_CountCodecs(void);
AUDIO_API _AUDIOCODEC* AUDIOCODEC_GetCodec(int index);

/* Built-in codec families in their installation order: the order decides which descriptor a
   look-up finds first when two share a name or tag. Each family exports an install and an
   uninstall function (AUDIOCODEC_Install<family>, AUDIOCODEC_Uninstall<family>) that answer the
   result of their last AUDIO_AddCodec or AUDIO_DelCodec; a family that is not part of this build
   yet is skipped, so a codec module joins the built-ins by defining its two functions. */
// clang-format off
#define AUDIO_BUILTIN_CODEC_FAMILIES(X) \
    X(PCMCodecs) \
    X(xLawCodecs) \
    X(G722Codecs) \
    X(G72xCodecs) \
    X(IMAADPCMCodec) \
    X(MSADPCMCodec) \
    X(GSM610Codec) \
    X(IMA4Codec) \
    X(MP3Codecs) \
    X(AACCodec) \
    X(FDKAACCodec)
// clang-format on

#define AUDIO_DECLARE_CODEC_FAMILY(family)                                                                   \
    AUDIO_API int AUDIOCODEC_Install##family(void);                                                          \
    AUDIO_API int AUDIOCODEC_Uninstall##family(void);
AUDIO_BUILTIN_CODEC_FAMILIES(AUDIO_DECLARE_CODEC_FAMILY)
#undef AUDIO_DECLARE_CODEC_FAMILY

/* Built-in descriptors of the PCM and G.711 families.
   PCM parameters: "bigendian", overridden by "be" when present, overridden by "motorola" when
   present; "dither" (8 to 24-bit encoders: a kind name of audio_dither.h; default "default"). */
AUDIO_API extern _AUDIOCODEC PCM16AudioCodec;    /* "PCM" / "PCM16", format id 1 */
AUDIO_API extern _AUDIOCODEC PCM32AudioCodec;    /* "PCM32", 2 */
AUDIO_API extern _AUDIOCODEC PCM24AudioCodec;    /* "PCM24", 3 */
AUDIO_API extern _AUDIOCODEC PCM8SAudioCodec;    /* "PCM8S", 4 */
AUDIO_API extern _AUDIOCODEC PCM8UAudioCodec;    /* "PCM8U", 5 */
AUDIO_API extern _AUDIOCODEC PCMLFT32AudioCodec; /* "PCMFLT32", 6 */
AUDIO_API extern _AUDIOCODEC PCMFLT64AudioCodec; /* "PCMFLT64", 7 */
AUDIO_API extern _AUDIOCODEC aLawAudioCodec;     /* "ALAW", 8 */
AUDIO_API extern _AUDIOCODEC uLawAudioCodec;     /* "ULAW", 9 */

ZK_END_DECLS

#endif
