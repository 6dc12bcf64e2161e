/* Wave64 chunk services: the header test, 64-bit chunk headers with their 8-byte padding, and the
   tag chunks (INFO list, summary list, bext, id3) that the Wave64 meta filters read and write. */
#ifndef ZAVOSIGNAL_AUDIO_W64_H
#define ZAVOSIGNAL_AUDIO_W64_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_wav.h"

ZK_BEGIN_DECLS

/* n rounded up to a multiple of 8. */
AUDIO_API uint64_t AUDIOW64_AlignedSize(uint64_t n);
/* 1 when the stream holds, from offset 0, the riff GUID, a file size and the wave GUID; the stream
   is then at offset 40. reserved is not used. */
AUDIO_API int AUDIOW64_CheckFileHeader(_HFile* stream, void* reserved);
/* Reads a chunk's GUID and size; payload receives the size less the 24 header bytes. 0 when a
   read fails, an argument is null or the size is below 24. */
AUDIO_API int AUDIOW64_ReadChunkHeader(_HFile* stream, _AUDIOGUID* guid, int64_t* payload);
/* Seeks over a payload and its padding. */
AUDIO_API int AUDIOW64_SkipChunkPayload(_HFile* stream, int64_t payload);
AUDIO_API int AUDIOW64_WriteChunkHeader(_HFile* stream, _AUDIOGUID guid, int64_t payload);
/* The zero bytes that bring a chunk of this payload to a multiple of 8. */
AUDIO_API int AUDIOW64_WritePadding(_HFile* stream, int64_t payload);
/* Writes the stream's length into the file size field (offset 16). */
AUDIO_API int AUDIOW64_RewriteFileHeader(_HFile* stream);

/* The tag chunk writers write at the stream's position and answer the bytes added (padding
   included), 0 when the metadata holds nothing for their chunk, -1 after a failure (the stream is
   then cut back to where the chunk began). */

/* Summary list entries of tags this library does not map, kept through an update. */
typedef struct _AUDIOW64FOREIGNENTRY {
    uint32_t tag;
    uint32_t length;
    uint8_t* value;
    struct _AUDIOW64FOREIGNENTRY* next;
} _AUDIOW64FOREIGNENTRY;

typedef struct _AUDIOW64FOREIGNSUMMARY {
    _AUDIOW64FOREIGNENTRY* first;
} _AUDIOW64FOREIGNSUMMARY;

AUDIO_API int64_t AUDIOW64_WriteInfoChunk(_HFile* stream, _AUDIOMETADATA* metadata);
AUDIO_API int64_t AUDIOW64_WriteSummaryChunk(_HFile* stream, _AUDIOMETADATA* metadata,
                                             const _AUDIOW64FOREIGNSUMMARY* foreign);
AUDIO_API int64_t AUDIOW64_WriteBextChunk(_HFile* stream, _AUDIOMETADATA* metadata);
AUDIO_API int64_t AUDIOW64_WriteId3Chunk(_HFile* stream, _AUDIOMETADATA* metadata);
/* Foreign entries of the file's first summary list, in file order; null when there are none. */
AUDIO_API _AUDIOW64FOREIGNSUMMARY* AUDIOW64_ReadForeignSummaryEntries(const char* path);
AUDIO_API void AUDIOW64_FreeForeignSummary(_AUDIOW64FOREIGNSUMMARY* foreign);

/* Replaces the tag chunks of source: 2 when done in place (destination unused), 1 when a copy with
   the new tags was written to destination, 0 on failure (source unchanged, no destination). */
AUDIO_API int AUDIOW64META_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination);

AUDIO_API extern const _AUDIOMETAFILTER W64INFOMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER W64SUMMARYMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER W64BEXTMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER W64ID3MetaFilter;

ZK_END_DECLS

#endif
