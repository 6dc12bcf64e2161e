/* IFF structure of AIFF and AIFC files: the FORM header, chunk headers and look-up, and the COMM,
   MARK, COMT, FVER and text chunks. Numbers inside chunks are big-endian. Chunk identifiers are
   32-bit values whose four bytes in memory are the characters in file order (AUDIOIFF_ID).

   Every function works on an open stream and moves its position; nothing keeps state between
   calls. Failures answer 0 or null and log nothing: callers report their own messages. */
#ifndef ZAVOSIGNAL_AUDIO_IFF_H
#define ZAVOSIGNAL_AUDIO_IFF_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* The identifier of four characters, bytes in file order (host-independent). */
static inline uint32_t AUDIOIFF_ID(const char* text) {
    uint32_t v = 0;
    __builtin_memcpy(&v, text, 4);
    return v;
}

/* A chunk header; on reading the size is the stored one rounded up to even. */
typedef struct _AUDIOIFFCHUNK {
    uint32_t ckID;
    uint32_t ckSize;
} _AUDIOIFFCHUNK;

/* A COMM chunk (zero-filled before reading). For AIFC "GSM " numSampleFrames counts samples, for
   "ima4" 64-frame packets. */
typedef struct _AUDIOIFFCOMMON {
    int16_t numChannels;
    uint32_t numSampleFrames;
    int16_t sampleSize;
    double sampleRate;
    uint32_t compressionType; /* AIFC only; 0 for AIFF */
    char compressionName[256];
} _AUDIOIFFCOMMON;

typedef struct _AUDIOIFFMARKER {
    int16_t id;
    uint32_t position;
    char markerName[256];
} _AUDIOIFFMARKER;

/* One allocation, released with free(). */
typedef struct _AUDIOIFFMARKERS {
    uint16_t numMarkers;
    _AUDIOIFFMARKER markers[1];
} _AUDIOIFFMARKERS;

typedef struct _AUDIOIFFCOMMENT {
    uint32_t timeStamp;
    int16_t marker;
    uint16_t count;
    char* text; /* into the table's text area; a null text writes count zero bytes */
} _AUDIOIFFCOMMENT;

/* One allocation (entries, then the texts, each NUL-terminated), released with free(). */
typedef struct _AUDIOIFFCOMMENTS {
    uint16_t numComments;
    _AUDIOIFFCOMMENT comments[1];
} _AUDIOIFFCOMMENTS;

/* Bytes of a marker or comment table of n entries, without the text area. */
#define AUDIOIFF_MARKERS_SIZE(n) (sizeof(_AUDIOIFFMARKERS) + ((n) > 0 ? (n) - 1 : 0) * sizeof(_AUDIOIFFMARKER))
#define AUDIOIFF_COMMENTS_SIZE(n)                                                                             \
    (sizeof(_AUDIOIFFCOMMENTS) + ((n) > 0 ? (n) - 1 : 0) * sizeof(_AUDIOIFFCOMMENT))

/* The AIFC version 1 time stamp of the FVER chunk. */
#define AUDIOIFF_AIFC_VERSION1 0xA2805140u

/* "FORM", any size, "AIFF" or "AIFC" at byte 0; isAifc (may be null) 1 for "AIFC". Leaves the
   stream after the 12 bytes. */
AUDIO_API ReturnStatus AUDIOIFF_CheckFileHeader(_HFile* stream, uint8_t* isAifc);
AUDIO_API ReturnStatus AUDIOIFF_ReadChunkHeader(_HFile* stream, _AUDIOIFFCHUNK* chunk);
/* Checks the header, then calls callback for each chunk (stream at its body); true goes on with the
   next chunk, false ends the walk. Success whenever the header was valid. */
typedef bool (*AUDIOIFF_ChunkCallback)(_HFile* stream, void* userValue, const _AUDIOIFFCHUNK* chunk);
AUDIO_API ReturnStatus AUDIOIFF_ScanChunks(_HFile* stream, AUDIOIFF_ChunkCallback callback, void* userValue);
/* Lists the chunks through the logger (a debugging aid). */
AUDIO_API ReturnStatus AUDIOIFF_PrintChunks(_HFile* stream);
/* The first chunk of that identifier from offset 12; the stream at its body, out (may be null)
   its header. */
AUDIO_API ReturnStatus AUDIOIFF_FindChunk(_HFile* stream, uint32_t ckID, _AUDIOIFFCHUNK* out);
AUDIO_API ReturnStatus AUDIOIFF_ReadCommonChunk(_HFile* stream, _AUDIOIFFCOMMON* out);
/* Null when missing, empty or shorter than its count. */
AUDIO_API _AUDIOIFFMARKERS* AUDIOIFF_ReadMarkerChunk(_HFile* stream);
AUDIO_API _AUDIOIFFCOMMENTS* AUDIOIFF_ReadCommentsChunk(_HFile* stream);

/* FORM size = end of the stream - 8; written at byte 0. */
AUDIO_API ReturnStatus AUDIOIFF_WriteFileHeader(_HFile* stream, bool isAifc);
/* The size as given (not rounded). */
AUDIO_API ReturnStatus AUDIOIFF_WriteChunkHeader(_HFile* stream, const _AUDIOIFFCHUNK* chunk);
AUDIO_API ReturnStatus AUDIOIFF_WriteVersionChunk(_HFile* stream);
/* Rewrites an existing COMM in place (fails when it is too small), else appends one. */
AUDIO_API ReturnStatus AUDIOIFF_WriteCommonChunk(_HFile* stream, const _AUDIOIFFCOMMON* common, bool isAifc);
/* A text chunk at the current position: the text and one or two zero bytes. Fails for an empty
   text. */
AUDIO_API ReturnStatus AUDIOIFF_WriteTagString(_HFile* stream, uint32_t ckID, const char* text);
AUDIO_API ReturnStatus AUDIOIFF_WriteMarkerChunk(_HFile* stream, const _AUDIOIFFMARKERS* markers);
AUDIO_API ReturnStatus AUDIOIFF_WriteCommentsChunk(_HFile* stream, const _AUDIOIFFCOMMENTS* comments);

/* The 80-bit extended value of a rate, and back. */
AUDIO_API void AUDIOIFF_DoubleToExtended(double value, uint8_t bytes[10]);
AUDIO_API double AUDIOIFF_ExtendedToDouble(const uint8_t bytes[10]);

ZK_END_DECLS

#endif
