/* Meta filters: one descriptor per way a container keeps its tags, and the metadata file I/O that
   a fixed, ordered list of them drives (reading the tags of a file, writing them into a file just
   written, updating the tags of an existing file, estimating their size). Descriptors join the
   list by being defined: the list refers to each of them weakly. */
#ifndef ZAVOSIGNAL_AUDIO_METAFILTER_H
#define ZAVOSIGNAL_AUDIO_METAFILTER_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metadata.h"

ZK_BEGIN_DECLS

enum {
    AUDIOMETAFILTER_READ = 0x1,
    AUDIOMETAFILTER_WRITE = 0x2,
    AUDIOMETAFILTER_UPDATE = 0x4,
    AUDIOMETAFILTER_BEXT = 0x8,
    AUDIOMETAFILTER_CART = 0x10
};

/* Results of an update operation. */
enum { AUDIOMETAFILTER_UPDATE_FAILED = 0, AUDIOMETAFILTER_UPDATE_WRITTEN = 1, AUDIOMETAFILTER_UPDATE_IN_PLACE = 2 };

typedef struct _AUDIOMETAFILTER {
    int16_t containerTag; /* 0: any container, reading only */
    uint32_t flags;
    const char* description;
    const char* name;
    _AUDIOMETADATA* (*readFromPath)(const char* path, const char* parameters);
    _AUDIOMETADATA* (*readFromHandle)(_HFile* stream, const char* parameters);
    int (*writeToPath)(_AUDIOMETADATA* metadata, const char* path);
    int (*writeToHandle)(_AUDIOMETADATA* metadata, _HFile* stream);
    /* 0 failed, 1 written to destination, 2 source updated in place (destination unused). */
    int (*updateFile)(_AUDIOMETADATA* metadata, const char* source, const char* destination);
    int64_t (*estimateLength)(_AUDIOMETADATA* metadata);
} _AUDIOMETAFILTER;

/* Number of positions of the list (some may be empty in this build). */
#define AUDIOMETAFILTER_LIST_SIZE 35
/* The descriptor at a list position, or null when it is not part of this build. */
AUDIO_API const _AUDIOMETAFILTER* AUDIOMETADATA_GetFilter(int position);

/* 1 when a listed filter serves the container and has every flag bit of mask. */
AUDIO_API int AUDIOMETADATA_SupportsContainer(int containerTag, int mask);
/* Tags of the named file (null for a directory or a file without tags). */
AUDIO_API _AUDIOMETADATA* AUDIOMETADATA_Read(const char* path, int containerTag, const char* parameters);
/* Tags of an open file: every reading filter of the container (all of them for tag 0), merged in
   list order, then the tags the name carries as extra parameters. The result reports no change. */
AUDIO_API _AUDIOMETADATA* AUDIOMETADATA_ReadFromHandle(_HFile* stream, int containerTag, const char* parameters);
AUDIO_API int AUDIOMETADATA_Write(_AUDIOMETADATA* metadata, const char* path, int containerTag);
/* Writes the tags into a file whose audio has been written; 1 when at least one filter did (or
   when there was nothing to write). */
AUDIO_API int AUDIOMETADATA_WriteToHandle(_AUDIOMETADATA* metadata, _HFile* stream, int containerTag);
/* Rewrites the tags of an existing file, in place or through a unique temporary file beside it
   that then replaces it; 0 (the file as it was) when the container cannot be updated. */
AUDIO_API int AUDIOMETADATA_UpdateFile(_AUDIOMETADATA* metadata, const char* path, int containerTag,
                                       const char* parameters);
/* Bytes the tags will add to a file of the container (0 for none). */
AUDIO_API int64_t AUDIOMETADATA_EstimateLength(_AUDIOMETADATA* metadata, int containerTag);
/* Tags from a name's extra parameters ("title", "artist", "genre" escaped with
   ZKSTRING_EscapeFieldValue; "track", "total_tracks"), stored into metadata (created when needed).
   Answers the metadata, which reports no change. */
AUDIO_API _AUDIOMETADATA* AUDIOMETADATA_GetFromExtraParam(const char* text, _AUDIOMETADATA* metadata);

/* ---- WAVE INFO, bext and cart chunk bodies ---- */

/* One INFO entry as read: identifier bytes, text length, UTF-8 text. Free with free(). */
typedef struct _AUDIOWAVINFOTAG {
    char id[4];
    int length;
    char text[1];
} _AUDIOWAVINFOTAG;

AUDIO_API int AUDIOWAV_ReadInfoTag(_HFile* stream, _AUDIOWAVINFOTAG** tag);
/* The entries from the stream's position up to end (the end of the list body). */
AUDIO_API _AUDIOMETADATA* AUDIOWAV_ReadWaveInfoTags(_HFile* stream, int64_t end);
AUDIO_API int AUDIOWAV_WriteStringTag(_HFile* stream, const char* id, const char* text);
/* "INFO" and the entries: the bytes written, 0 when there was nothing to write (the stream is cut
   back), -1 when an entry could not be written (the others are still written). */
AUDIO_API int64_t AUDIOWAV_WriteWaveInfoBody(_HFile* stream, _AUDIOMETADATA* metadata);
/* A whole "LIST" chunk: 1 also when there was nothing to write, 0 when a write failed. */
AUDIO_API int AUDIOWAV_WriteWaveInfoTags(_HFile* stream, _AUDIOMETADATA* metadata);
AUDIO_API _AUDIOMETADATA* AUDIOWAV_ReadWaveBextChunk(_HFile* stream, int64_t size);
AUDIO_API int64_t AUDIOWAV_WriteWaveBextChunk(_HFile* stream, _AUDIOMETADATA* metadata);
AUDIO_API _AUDIOMETADATA* AUDIOWAV_ReadWaveCartChunk(_HFile* stream, int64_t size);
AUDIO_API int64_t AUDIOWAV_WriteWaveCartChunk(_HFile* stream, _AUDIOMETADATA* metadata);

/* ---- WAV and RF64 meta filters ---- */

AUDIO_API extern const _AUDIOMETAFILTER WAVINFOMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER WAVBEXTMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER WAVBEXTMetaFilterRF64;
AUDIO_API extern const _AUDIOMETAFILTER WAVCARTMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER WAVINFOMetaFilterRF64;
AUDIO_API extern const _AUDIOMETAFILTER WAVCARTMetaFilterRF64;
/* The update every WAV and RF64 filter shares. */
AUDIO_API int AUDIOWAVMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination);

/* ---- AIFF, AIFC, AU, WSIG and app-package meta filters ---- */

AUDIO_API extern const _AUDIOMETAFILTER AIFFMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER AIFCMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER AUMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER WSIGINFOMetaFilter;
/* Any container, reading only: names ending in ".ipa", or "archive://A|member", give the artwork
   and the property-list keys of the package A. */
AUDIO_API extern const _AUDIOMETAFILTER iTunesAppMetaFilter;
/* The update the AIFF, AIFC and AIFF ID3 filters share: text chunks and the ID3 chunk replaced at
   the end of the file in place (2), else through a rewritten copy at destination (1); 0 failed. */
AUDIO_API int AUDIOIFFMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination);

ZK_END_DECLS

#endif
