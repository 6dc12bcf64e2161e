/* MP4, M4A, 3GP and QuickTime files: the file layer the MP4 format, meta and region filters share
   (libavformat's mov demuxer over kit streams for tracks, sample tables and chapters), the
   gapless playback record, and the raw AAC filter.

   Filters: "MP4" (MP4FormatFilter, reading AAC, ALAC and AMR-NB tracks; AAC only while the setting
   "libmirva.use_legacy_mp4_decoder" is on), "MOV" (QTFormatFilter, brand "qt  "), the writers
   MP4AACFormatFilter, MP4ALACFormatFilter and MP4AMRFormatFilter, and AACFormatFilter (".aac").
   Tags, covers and free-form items through TagLib (MP4MetaFilter); chapters as markers through the
   MP4 region filter. */
#ifndef ZAVOSIGNAL_AUDIO_MP4_H
#define ZAVOSIGNAL_AUDIO_MP4_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOMP4FILE _AUDIOMP4FILE;

/* The I/O operations the layer runs on a stream or an audio file's stream. Answers: open a
   handle (null for a name the layer did not make); seek, read and write 0 on success (read and
   write set the count done, nonzero when fewer bytes moved); size in bytes; close frees the
   handle only (the stream stays open). */
typedef struct _AUDIOMP4PROVIDER {
    void* (*open)(const char* name, int mode);
    int (*seek)(void* handle, int64_t position);
    int (*read)(void* handle, void* buffer, int64_t size, int64_t* done);
    int (*write)(void* handle, const void* buffer, int64_t size, int64_t* done);
    int64_t (*size)(void* handle);
    int (*close)(void* handle);
} _AUDIOMP4PROVIDER;

/* Gapless data of a track, in frames. */
typedef struct _AUDIOMP4GAPLESS {
    uint32_t delay;
    uint32_t padding;
    uint64_t length;
    uint64_t total; /* delay + padding + length */
} _AUDIOMP4GAPLESS;

AUDIO_API _AUDIOMP4PROVIDER* AUDIOMP4_Provider(_AUDIOMP4PROVIDER* provider);
/* mode 0 reads (tracks, samples, chapters parsed), 1 creates a new file, 2 changes an existing
   one (the stream is only held). Null for another mode or a file that does not parse. */
AUDIO_API _AUDIOMP4FILE* AUDIOMP4_LinkHFile(_HFile* stream, int mode);
AUDIO_API _AUDIOMP4FILE* AUDIOMP4_LinkHAudioFile(_AUDIOFILE* file, int mode);
AUDIO_API int AUDIOMP4_Close(_AUDIOMP4FILE* file);
/* From the last "----" item holding an iTunes gapless text (whatever its name): 1 when one was
   parsed; the record is cleared first. */
AUDIO_API int AUDIOMP4_ReadGapLessInfo(_AUDIOMP4FILE* file, _AUDIOMP4GAPLESS* gapless);
/* The text of a gapless item (" 00000000 DDDDDDDD PPPPPPPP LLLLLLLLLLLLLLLL 00000000 ..."), into
   out (at least 120 bytes); answers its length. */
AUDIO_API int AUDIOMP4_FormatGapLessText(uint32_t delay, uint32_t padding, uint64_t length, char* out, int size);
/* Parses one gapless text; 1 when it matched the layout and delay + padding fit the total. */
AUDIO_API int AUDIOMP4_ParseGapLessText(const char* text, int length, _AUDIOMP4GAPLESS* gapless);

AUDIO_API extern const _AUDIOMETAFILTER MP4MetaFilter;

ZK_END_DECLS

#endif
