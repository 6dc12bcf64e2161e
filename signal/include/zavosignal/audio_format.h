/* The audio format record, frame/byte/time arithmetic and the textual forms of a format. */
#ifndef ZAVOSIGNAL_AUDIO_FORMAT_H
#define ZAVOSIGNAL_AUDIO_FORMAT_H

#include "zavokit/zk_mem.h"
#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Copied whole by assignment. Both texts are interned (GetBString) and live as long as the
   process, so copies never own or free them. */
typedef struct _audio_format {
    int32_t sampleRate;    /* frames per second */
    int16_t numChannels;   /* 1 .. 32 in a valid format */
    int16_t bitsPerSample; /* nominal resolution of the coded samples; samples in memory are float */
    uint64_t channelMask;  /* speaker positions (AUDIODEF_ChannelString); 0 = no layout */
    uint16_t containerTag; /* container number (AUDIODEF_ContainerString) */
    uint16_t coderTag;     /* sample coding number (AUDIODEF_AudioFormatString); bit 15 = big-endian */
    const char* mimeType;
    const char* formatParams; /* comma-separated key=value pairs, or null */
} _audio_format;

typedef _audio_format _AUDIOFORMAT;

#define AUDIO_MIN_SAMPLE_RATE 10
#define AUDIO_MAX_SAMPLE_RATE 512000
#define AUDIO_MAX_CHANNELS 32
#define AUDIO_CODER_BIGENDIAN 0x8000

/* Constructors and checks. Each answers its out argument. */
AUDIO_API _audio_format* AUDIO_NullFormat(_audio_format* out);
/* 8000 Hz, mono, 16 bits, "application/octet-stream". */
AUDIO_API _audio_format* AUDIO_DefaultFormat(_audio_format* out);
/* The null format when the rate is outside 10 .. 512000 or the channels outside 1 .. 32. */
AUDIO_API _audio_format* AUDIO_FormatEx(_audio_format* out, int sampleRate, int numChannels,
                                        int bitsPerSample);
AUDIO_API bool AUDIO_IsValidFormat(const _audio_format* format);
/* Tags as unsigned 16-bit numbers; -1 for a null pointer. */
AUDIO_API int AUDIO_FormatContainer(const _audio_format* format);
AUDIO_API int AUDIO_FormatAudioCoder(const _audio_format* format);

/* Frame, byte and time arithmetic, in 64 bits. A frame is one sample per channel. */
AUDIO_API int64_t AUDIO_BufferSize(const _audio_format* format, int64_t frames);   /* coded bytes */
AUDIO_API int64_t AUDIO_SamplesSize(const _audio_format* format, int64_t bytes);   /* coded bytes -> frames */
AUDIO_API int64_t AUDIO_BufferSize32(const _audio_format* format, int64_t frames); /* float bytes */
AUDIO_API int64_t AUDIO_SamplesSize32(const _audio_format* format, int64_t bytes);
AUDIO_API int64_t AUDIO_BufferSize16(const _audio_format* format, int64_t frames); /* 16-bit bytes */
AUDIO_API int64_t AUDIO_SamplesSize16(const _audio_format* format, int64_t bytes);
/* Interleaved float buffer of frames x channels from the descriptor; null for a null format. */
AUDIO_API float* AUDIO_New(_ZKMEMDESCR* memory, const _audio_format* format, int64_t frames);
/* First sample of frame `frames` in an interleaved float buffer; null for a null buffer. */
AUDIO_API float* AUDIO_Offset(float* buffer, const _audio_format* format, int64_t frames);
/* Integer part of sampleRate x seconds + 0.5. */
AUDIO_API int64_t AUDIO_Time2Sample(const _audio_format* format, double seconds);
/* 0 when the rate is not positive. */
AUDIO_API double AUDIO_Sample2Time(const _audio_format* format, int64_t frames);

/* Texts, always cut to size and terminated. */
/* "sr=%d,nc=%d,nbits=%d" */
AUDIO_API int AUDIO_ConvertFormatToString(const _audio_format* format, char* buffer, int size);
/* "%s[sr=%d,nc=%d,nbits=%d]" */
AUDIO_API int AUDIO_ConvertDescrToString(const char* name, const _audio_format* format, char* buffer,
                                         int size);
/* "44100Hz/stereo/16 bits"; answers buffer. */
AUDIO_API char* AUDIO_PrintableFormatString(const _audio_format* format, char* buffer, int size);
/* Three lines "Sample Rate     = %d" ... to a stream. */
AUDIO_API int AUDIO_ShowFormat(_HFile* stream, const _audio_format* format);

/* Parses rate, channels and bits from a key=value list over base (or the default format).
   Keys: "bitspersample", "nb", "nbits", "bits", "bps"; "rate", "fs", "sr", "samplerate";
   "channels" (a vector gives its element count), "nc", "nch", "numchannels". Answers out. */
AUDIO_API _audio_format* AUDIO_GetFormatFromString(_audio_format* out, const char* text,
                                                   const _audio_format* base);
/* name, or name[sr=..,nc=..,nbits=..,old parameters]; numbers <= 0 are left out, and rate,
   channel and bit keys already inside the name's brackets win. Null for a null name or out. */
AUDIO_API char* AUDIO_ComposeFormatString(const char* name, int sampleRate, int numChannels,
                                          int bitsPerSample, char* out, int size);

typedef struct _sAUDIOFormatTag _sAUDIOFormatTag;
/* coderTag of the first of count tags named tagName (byte-exact); 0 when none. */
AUDIO_API int AUDIO_TranslateFormatTag(const char* tagName, const _sAUDIOFormatTag* tags, int count);
/* "bitrate" or "brate" of params, else of the format's formatParams, else def. */
AUDIO_API int AUDIO_EvalBitRate(const _audio_format* format, const char* params, int def);

ZK_END_DECLS

#endif
