/* Float to integer sample conversion with dither, for every writer of integer samples.

   A converter belongs to one output stream: it knows the channel count of the interleaved buffers,
   the output width (1 to 32 bits) and the kind of dither, and keeps the noise history of each
   channel between calls, so consecutive buffers of one stream continue one noise sequence.
   Samples are scaled by 2^(bits-1), dithered, rounded to nearest (ties to even) and clipped to
   [-2^(bits-1), 2^(bits-1) - 1]. A converter is used by one thread at a time.

   How a writer picks the kind: it reads the key "dither" of its parameter text with the default
   text "default" (at most 127 characters) and passes AUDIODITHER_KindFromString of it; without the
   key it passes AUDIODITHER_DEFAULT, so the setting "libmirva.dither.default" decides. */
#ifndef ZAVOSIGNAL_AUDIO_DITHER_H
#define ZAVOSIGNAL_AUDIO_DITHER_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

typedef struct _AUDIODITHER _AUDIODITHER;

/* Dither kinds and the texts that name them. */
enum {
    AUDIODITHER_NONE = 0,             /* "no": any text not listed below */
    AUDIODITHER_DEFAULT = 1,          /* "default": resolved through the setting at creation */
    AUDIODITHER_RECTANGULAR = 2,      /* "rectangular", also "retangular": uniform noise of one step */
    AUDIODITHER_TRIANGULAR = 3,       /* "triangular": high-pass triangular noise r(n) - r(n-1) */
    AUDIODITHER_SHAPED = 4,           /* "shaped": filtered half-step noise */
    AUDIODITHER_TRIANGULAR_SHAPED = 5 /* "triangular_shaped": triangular noise with error feedback */
};

#define AUDIODITHER_MAX_CHANNELS 32

/* channels 1 to 32, bits 1 to 32; any kind value (unknown values mean no dither). Null for
   other widths or channel counts (logged) and when out of memory. */
AUDIO_API _AUDIODITHER* AUDIODITHER_Create(int channels, int bits, int kind);
/* 1, or 0 for null. */
AUDIO_API int AUDIODITHER_Destroy(_AUDIODITHER* converter);
/* One sample of a channel (0 to channels-1; others are taken modulo the count), as an integer of
   the converter's width. 0 for a null converter. */
AUDIO_API int AUDIODITHER_ConvertSample(_AUDIODITHER* converter, int channel, float x);
/* Converts frames x channels interleaved samples, frame by frame, and packs them little-endian
   into out: 1 byte (signed 8-bit), 2, 3 (low, middle, high) or 4 bytes per sample. Answers the
   bytes written, -1 when converter, in or out is null or frames is negative. */
AUDIO_API int AUDIODITHER_ConvertBuffer(_AUDIODITHER* converter, const float* in, void* out, int frames);
/* 1 for 1-8 bits, 2 for 9-16, 3 for 17-24, 4 for 25-32; 0 for null. */
AUDIO_API int AUDIODITHER_BytesPerSample(const _AUDIODITHER* converter);
/* The kind the converter runs after resolving AUDIODITHER_DEFAULT; -1 for null. */
AUDIO_API int AUDIODITHER_Kind(const _AUDIODITHER* converter);

/* "no", "default", "rectangular", "triangular", "shaped", "triangular_shaped"; "default" for any
   value above 5 (and "no" below 0). */
AUDIO_API const char* AUDIODITHER_KindToString(int kind);
/* Whole-word match ignoring case; 0 for any other text and for null. */
AUDIO_API int AUDIODITHER_KindFromString(const char* text);
/* The kind named by the setting "libmirva.dither.default" (default "rectangular"). */
AUDIO_API int AUDIODITHER_DefaultKind(void);

ZK_END_DECLS

#endif
