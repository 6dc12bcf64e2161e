/* TTA and Monkey's Audio: the exported codec glue of the TTA (".tta") and Monkey's Audio (".ape")
   format filters and the APEv2 tag functions of APE and Musepack files.

   TTA: our own TTA1 codec. Readers take 8-, 16- and 24-bit streams of 1 to 6 channels; writers
   write 24-bit for a target above 16 bits, 16-bit otherwise. Failures print the codec's error
   text to the standard error stream ("TTA: Not compatible file format\n", ...). A writer given
   fewer frames than announced fills the rest with silence; more are refused.

   APE: read through libavformat and libavcodec; there is no encoder (APEEncoderNew logs and
   answers null). */
#ifndef ZAVOSIGNAL_AUDIO_TTA_H
#define ZAVOSIGNAL_AUDIO_TTA_H

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

typedef struct _TTADecoder _TTADecoder;
typedef struct _TTAEncoder _TTAEncoder;

/* Reads the header at the stream's current position (a leading ID3v2 tag is skipped). */
AUDIO_API _TTADecoder* TTADecoderNew(_HFile* stream);
AUDIO_API _audio_format* TTADecoderFormat(_audio_format* out, _TTADecoder* decoder);
AUDIO_API int64_t TTADecoderLength(_TTADecoder* decoder);
/* Frames decoded into interleaved floats; -1 on failure. */
AUDIO_API int64_t TTADecoderDecode(_TTADecoder* decoder, float* out, int64_t frames);
/* Back to the first frame (the stream is read again from byte 0). */
AUDIO_API int TTADecoderReset(_TTADecoder* decoder);
AUDIO_API int TTADecoderDelete(_TTADecoder* decoder);

/* totalFrames is written into the header; at most 2,147,483,647. */
AUDIO_API _TTAEncoder* TTAEncoderNew(_AUDIOFILE* file, int64_t totalFrames, _audio_format format);
/* frames, or -1 on failure (also for frames beyond the announced total). */
AUDIO_API int64_t TTAEncoderEncode(_TTAEncoder* encoder, const float* in, int64_t frames);
/* Writes the last frame and the seek table; 0 when that failed. */
AUDIO_API int TTAEncoderDelete(_TTAEncoder* encoder);

typedef struct _APEDecoder _APEDecoder;
typedef struct _APEEncoder _APEEncoder;

AUDIO_API _APEDecoder* APEDecoderNew(_HFile* stream);
AUDIO_API _audio_format* APEDecoderFormat(_audio_format* out, _APEDecoder* decoder);
AUDIO_API int64_t APEDecoderLength(_APEDecoder* decoder);
/* Frames delivered; 0 at the end or on a decoding error, -1 without a decoder. */
AUDIO_API int64_t APEDecoderDecode(_APEDecoder* decoder, float* out, int64_t frames);
AUDIO_API int APEDecoderReset(_APEDecoder* decoder);
AUDIO_API int APEDecoderDelete(_APEDecoder* decoder);
/* "fast" 0, "normal" 1, "high" 2, "extra_high" 3, "insane" 4 (any letter case); else 1. */
AUDIO_API int APECompressionLevelFromString(const char* text);
/* No encoder is available: null. */
AUDIO_API _APEEncoder* APEEncoderNew(_AUDIOFILE* file, int64_t totalFrames, int level, _audio_format format);
AUDIO_API int64_t APEEncoderEncode(_APEEncoder* encoder, const float* in, int64_t frames);
AUDIO_API int APEEncoderDelete(_APEEncoder* encoder);

/* APEv2 tags. Reading: null without a tag. Writing replaces the mapped fields the metadata holds
   and keeps every other item; the update also removes mapped fields the metadata lacks. A failed
   write puts the old bytes back. */
AUDIO_API _AUDIOMETADATA* APEReadMetadata(_HFile* stream);
AUDIO_API int APEWriteMetadata(_AUDIOMETADATA* metadata, _HFile* stream);
AUDIO_API int APERemoveMetadata(_HFile* stream);
/* 2 when the file was changed in place, 0 on failure. */
AUDIO_API int AUDIOAPEMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* name, const char* unused);

AUDIO_API extern const _AUDIOMETAFILTER APEMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER MPCAPEMetaFilter;

ZK_END_DECLS

#endif
