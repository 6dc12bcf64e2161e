/* ID3 tags: ID3v2 and ID3v1 tags rendered from and read into metadata over the foundation
   library's streams (through id3lib), the meta filters of the containers that carry them (MP3,
   WAV and RF64 "id3 " chunks, AIFF "ID3 " chunks, DSF and DSDIFF), and MP3 chapters (ID3v2
   "CHAP" frames through TagLib) with the MP3 region filter that turns them into markers. */
#ifndef ZAVOSIGNAL_AUDIO_ID3_H
#define ZAVOSIGNAL_AUDIO_ID3_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

/* ---- Tags ---- */

/* Renders an ID3v2 tag at the stream's position; answers the end-of-file position minus the start
   position (0 for null arguments). */
AUDIO_API int64_t ID3Tag_WriteV2ToHFile(_AUDIOMETADATA* metadata, _HFile* stream);
/* Writes a 128-byte ID3v1.1 tag at the stream's position: 128, or 0 (nothing written) when none of
   title, artist, album, year, comments and genre is present and the track number is 0. */
AUDIO_API int64_t ID3Tag_WriteV1ToHFile(_AUDIOMETADATA* metadata, _HFile* stream);
/* A file holding only an ID3v2 tag; 0 (no file left) when nothing was written. */
AUDIO_API int ID3Tag_SaveToFile(_AUDIOMETADATA* metadata, const char* path);
/* The tags of a window of the stream (size below 0: to the end of the file): the ID3v1 tag at the
   end of the file first, then the ID3v2 tag of the window over it. Null when nothing was read. The
   stream is left at start. */
AUDIO_API _AUDIOMETADATA* ID3Tag_ReadFromHFileChunk(_HFile* stream, int64_t start, int64_t size);
AUDIO_API _AUDIOMETADATA* ID3Tag_ReadFromHFile(_HFile* stream);
AUDIO_API _AUDIOMETADATA* ID3Tag_LoadFromFile(const char* path);
/* 1 when the file ends with an ID3v1 tag (size 128); the position is kept. */
AUDIO_API int ID3_HasId3V1Tags(_HFile* stream, int64_t* size);
/* 1 when the file begins with an ID3v2 header; size is the tag size with its 10-byte header. The
   position is kept. */
AUDIO_API int ID3_HasId3V2Tags(_HFile* stream, int64_t* size);

/* ---- Meta filters ---- */

AUDIO_API extern const _AUDIOMETAFILTER MP3MetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER WAVID3MetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER WAVID3MetaFilterRF64;
AUDIO_API extern const _AUDIOMETAFILTER AIFFID3MetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER DSDMetaFilter;

/* ---- MP3 chapters ---- */

typedef struct _TAGLIB_CHAPTER {
    char* title; /* UTF-8, owned by the record; may be null */
    double start; /* seconds */
    double end;   /* seconds */
} _TAGLIB_CHAPTER;

typedef struct _TAGLIB_CHAPTERS {
    int32_t count;
    int32_t capacity;
    _TAGLIB_CHAPTER entries[1]; /* capacity entries */
} _TAGLIB_CHAPTERS;

/* 1; the first call silences TagLib's diagnostics. */
AUDIO_API int TAGLIB_Initialize(void);
/* A zero-filled record with that capacity and count 0; null when memory fails. */
AUDIO_API _TAGLIB_CHAPTERS* TAGLIB_MPEG_AllocChapters(int capacity);
AUDIO_API int TAGLIB_MPEG_FreeChapters(_TAGLIB_CHAPTERS* chapters);
/* The "CHAP" frames of the MPEG file's ID3v2 tag in tag order; null without any. */
AUDIO_API _TAGLIB_CHAPTERS* TAGLIB_MPEG_ReadChaptersFromHFile(_HFile* stream);
/* Replaces the chapters of the file's ID3v2 tag ("chap0".."chapN"), saving only the ID3v2 tag;
   1 on success. */
AUDIO_API int TAGLIB_MPEG_WriteChaptersToHFile(_HFile* stream, _TAGLIB_CHAPTERS* chapters);
/* The ID3v1, APE and ID3v2 tags of an MPEG file as TagLib reads them; null without any. */
AUDIO_API _AUDIOMETADATA* TAGLIB_MPEG_ReadFromHFile(_HFile* stream);

ZK_END_DECLS

#endif
