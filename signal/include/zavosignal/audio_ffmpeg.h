/* The FFmpeg binding (start and end, the process-wide lock, I/O adapters over kit streams) and the
   FFmpeg format filter "Other Encoders/Decoders" (FFMPEGFormatFilter): its format table, tags and
   the checks the writer applies.

   Reading is confined to the chosen file: every demuxer is limited to the table's demuxers and
   decoders, and any nested open (playlists, scripts, data references) is refused.

   Reader parameters: "stream" (default "stream_idx", default "stream_id", default -1) names an
   audio stream by its identifier (for Matroska its index); "fftag=NAME" forces the demuxer of
   the first table row with that tag name. Setting "app.zavoaudio.import.dsd.target_rate"
   ("audible", "high", "max") picks the rate DSD streams are converted to.

   Writer parameters: every audio encoding option of the encoder and of its private class, by
   name; "bitrate"/"brate" (kbit/s), "vbr" and "quality" (MP3 rows), "dither" ("default",
   "rectangular", "triangular", "triangular_shaped", "shaped"), "print_options" (logs the
   encoder's options and refuses the open). */
#ifndef ZAVOSIGNAL_AUDIO_FFMPEG_H
#define ZAVOSIGNAL_AUDIO_FFMPEG_H

#include "zavosignal/audio_filter.h"

ZK_BEGIN_DECLS

/* Open error codes of the FFmpeg filters. */
enum {
    AUDIOFF_ERROR_STATE = 8,
    AUDIOFF_ERROR_OUTPUT = 32,
    AUDIOFF_ERROR_EMPTY = 64,
    AUDIOFF_ERROR_DECODER = 128,
    AUDIOFF_ERROR_RESAMPLER = 256,
    AUDIOFF_ERROR_PARAMETERS = 512,
    AUDIOFF_ERROR_CONTEXT = 1024,
    AUDIOFF_ERROR_UNSUPPORTED = 0x10000,
    AUDIOFF_ERROR_PROTECTED = 0x80000
};

/* Binding: counted start and end (always 1). The first start silences FFmpeg's log and makes
   the lock; the end that meets count 1 destroys it. */
AUDIO_API int AUDIOAVCODEC_Initilize(void);
AUDIO_API int AUDIOAVCODEC_Finalize(void);
/* 0 without taking anything while the binding is not started. */
AUDIO_API int AUDIOAVCODEC_Lock(void);
AUDIO_API int AUDIOAVCODEC_Unlock(void);
/* For a demuxer whose name contains "matroska", every stream's id becomes its index; other
   demuxers keep theirs. context is an AVFormatContext*. */
AUDIO_API void AUDIOAVCODEC_SynthesizeMatroskaStreamIds(void* context, const char* demuxerName);

/* I/O adapters; opaque is the _HFile*. */
AUDIO_API int AUDIOAVCODEC_ReadPlain(void* opaque, uint8_t* buffer, int size);
/* AVERROR_EOF for 0 bytes, AVERROR(EIO) for a read error. */
AUDIO_API int AUDIOAVCODEC_ReadChecked(void* opaque, uint8_t* buffer, int size);
/* AVERROR(EIO) unless every byte was written. */
AUDIO_API int AUDIOAVCODEC_WriteData(void* opaque, uint8_t* buffer, int size);
AUDIO_API int64_t AUDIOAVCODEC_SeekPlain(void* opaque, int64_t offset, int whence);
/* AVSEEK_SIZE answers the size without moving; AVSEEK_FORCE is ignored. */
AUDIO_API int64_t AUDIOAVCODEC_SeekSized(void* opaque, int64_t offset, int whence);
/* A buffered (32 KiB) AVIOContext* over stream with the checked read, sized seek and, when
   writable, the write adapter; free it with AUDIOAVCODEC_FreeIOContext. Null on failure. */
AUDIO_API void* AUDIOAVCODEC_CreateIOContext(_HFile* stream, int writable);
AUDIO_API void AUDIOAVCODEC_FreeIOContext(void* context);

/* One row of the format table. */
typedef struct _sFFmpegFormatEntry {
    int16_t container; /* 0: from the demuxer name */
    uint16_t coder;
    int32_t codec; /* AVCodecID */
    const char* muxer;
    const char* demuxers; /* "|avi|matroska,webm|" */
    const char* encoder;
    const char* tagName;
    const char* description;
    uint32_t mask;
    uint32_t direction; /* 1 read, 2 write, 8 metadata at open */
    const char* mimeType;
    const char* label;
    const char* extensions;
    int32_t flags; /* 1 experimental encoder, 2 "vbr"/"quality", 4 probed by extension */
} _sFFmpegFormatEntry;

AUDIO_API extern const _sFFmpegFormatEntry AUDIOffmpeg_FormatTable[];
AUDIO_API extern const int AUDIOffmpeg_FormatTableSize;

/* The tags of the named rows, built once; count receives their number. */
AUDIO_API const _sAUDIOFormatTag* AUDIOffmpeg_BuildFormatTags(int* count);
/* Container number of a full demuxer name ("matroska,webm" 30), 0 when unknown. */
AUDIO_API int AUDIOffmpeg_ContainerFromDemuxer(const char* demuxerName);
/* First readable row of codec whose demuxer list holds the name as a whole item. */
AUDIO_API const _sFFmpegFormatEntry* AUDIOffmpeg_ResolveRead(const char* demuxerName, int codec);
/* First writable row of container and coder. */
AUDIO_API const _sFFmpegFormatEntry* AUDIOffmpeg_ResolveWrite(int container, int coder);
/* Whether the format can be written: 1 also when no row writes it. flags 1 skips the rate test,
   flags 2 the channel test. The encoder's own rates and channel counts are asked too. */
AUDIO_API int AUDIO_ffCheckFormatSupport(const _audio_format* format, int flags);

/* Writer helpers: libswresample's dither method for a "dither" word (-1: left unset), the
   global quality of an MP3 "quality", and the options of an FFmpeg object (AVCodecContext* or
   private data) set from a parameter text. */
AUDIO_API int AUDIOffmpeg_DitherMethod(const char* word);
AUDIO_API int AUDIOffmpeg_GlobalQuality(double quality);
AUDIO_API void AUDIOffmpeg_SetCodecOptions(const char* params, void* object);

ZK_END_DECLS

#endif
