/* RIFF, WAVE and RF64 chunk layer, the WAVE `fmt ` record and its mapping to the audio format,
   shared by every format of the WAV family and by other RIFF-based formats.

   All integers on disk are little-endian. A chunk is a 4-byte identifier, a 32-bit payload size,
   the payload and one zero pad byte when the size is odd. Identifiers are compared as the 32-bit
   little-endian value of their four bytes (AUDIOWAV_FOURCC). */
#ifndef ZAVOSIGNAL_AUDIO_WAV_H
#define ZAVOSIGNAL_AUDIO_WAV_H

#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

#define AUDIOWAV_FOURCC(a, b, c, d)                                                                          \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) |               \
     ((uint32_t)(uint8_t)(d) << 24))

/* A chunk header as read: the identifier bytes (or the form type, see ReadChunkHeaderEx) and the
   payload size after the data-size repair. */
typedef struct _AUDIOWAVCHUNK {
    uint32_t id;
    uint64_t size;
} _AUDIOWAVCHUNK;

/* A chunk header to write. */
typedef struct _AUDIOWAVCHUNKHEADER {
    uint32_t id;
    uint32_t size;
} _AUDIOWAVCHUNKHEADER;

/* A GUID by value; data4 holds the last eight bytes as one big-endian integer. */
typedef struct _AUDIOGUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint64_t data4;
} _AUDIOGUID;

/* Contents of a `fmt ` chunk at their on-disk offsets (88 bytes). */
#pragma pack(push, 1)
typedef struct _AUDIOWAVFORMAT {
    int16_t formatTag; /* 0xFFFE (-2): extensible */
    int16_t channels;
    uint32_t sampleRate;
    uint32_t avgBytesPerSec;
    int16_t blockAlign;
    int16_t bitsPerSample;
    uint16_t extraSize;
    uint16_t samplesPerBlock; /* extensible: valid bits per sample */
    union {
        uint32_t channelMask; /* extensible: speaker mask */
        struct {
            int16_t numCoefs; /* MS ADPCM */
            int16_t coefs[33];
        } adpcm;
        uint8_t bytes[68]; /* the extension from offset 20 */
    } ext;
} _AUDIOWAVFORMAT;
#pragma pack(pop)

#define AUDIOWAV_FORMAT_SIZE 88
/* Offset of the extensible sub-format GUID inside the record. */
#define AUDIOWAV_SUBFORMAT_OFFSET 24

enum {
    AUDIOWAV_TAG_PCM = 1,
    AUDIOWAV_TAG_MSADPCM = 2,
    AUDIOWAV_TAG_FLOAT = 3,
    AUDIOWAV_TAG_ALAW = 6,
    AUDIOWAV_TAG_MULAW = 7,
    AUDIOWAV_TAG_IMAADPCM = 0x11,
    AUDIOWAV_TAG_GSM610 = 0x31,
    AUDIOWAV_TAG_EXTENSIBLE = 0xFFFE
};

/* Container numbers of the WAV family. */
enum { AUDIOWAV_CONTAINER_WAV = 3, AUDIOWAV_CONTAINER_RF64 = 12, AUDIOWAV_CONTAINER_W64 = 26 };

/* ---- Chunks. A null stream, file or record answers 0 (or -1 where a position is answered). ---- */

/* 1 when the stream starts with "RIFF"/"riff" (or, when the low byte of allowRF64 is set,
   "RF64"/"rf64") and form "WAVE"/"wave"; the stream is left after those 12 bytes. */
AUDIO_API int AUDIOWAV_CheckFileHeaderEx(_HFile* stream, int allowRF64);
/* Reads the next header, skipping a zero pad byte at an odd position. A "data" size is repaired
   to the bytes the file holds; "LIST"/"RIFF" chunks yield their form type (into formType, or into
   chunk->id without one) and a size that excludes it. */
AUDIO_API int AUDIOWAV_ReadChunkHeaderEx(_HFile* stream, _AUDIOWAVCHUNK* chunk, uint32_t* formType);
/* Offset from which the wanted chunk's header is read (the end of the previous chunk), -1 when a
   stopId chunk (0: none) or the end comes first. */
AUDIO_API int64_t AUDIOWAV_SearchChunkPositionEx(_HFile* stream, uint32_t wantedId, uint32_t stopId,
                                                 int32_t* size);
AUDIO_API uint32_t AUDIOWAV_CheckAndFixDataChunkSize(_HFile* stream, uint32_t size);
AUDIO_API int64_t AUDIOWAV_CheckAndFixDataChunkSize64(_HFile* stream, int64_t size);
/* A 32-bit size that wrapped past 4 GiB, raised by whole 2^32 steps towards remaining. */
AUDIO_API int64_t AUDIOWAV_CorrectDataSizeOverlfow(int64_t size, int64_t remaining);
/* Header at an even offset (a zero pad byte first when the position is odd); formType 0 = none.
   position (may be null) receives the header's offset. */
AUDIO_API int AUDIOWAV_WriteChunkHeaderEx(_HFile* stream, _AUDIOWAVCHUNKHEADER header, uint32_t formType,
                                          int64_t* position);
AUDIO_API int AUDIOWAV_WriteChunkHeaderEx2(_HFile* stream, uint32_t id, uint32_t size, uint32_t formType,
                                           int64_t* position);
/* The same through an audio file being written (its direct write). */
AUDIO_API int AUDIOWAV_WriteAudioChunkHeaderEx(_AUDIOFILE* file, _AUDIOWAVCHUNKHEADER header,
                                               uint32_t formType);
AUDIO_API int AUDIOWAV_WriteAudioChunkHeaderEx2(_AUDIOFILE* file, uint32_t id, uint32_t size,
                                                uint32_t formType);
/* Brings the RIFF or RF64 (ds64 riffSize) size fields up to the stream's length. */
AUDIO_API int AUDIOWAV_RewriteFileHeader(_HFile* stream);
/* Final sizes of a written WAVE file whose audio is the "data" chunk: dataBytes payload bytes
   holding frames frames; pads the file to even and fills a "fact" chunk before "data". A RIFF file that
   outgrows 32-bit sizes becomes RF64, its first "JUNK" chunk of 28 bytes or more before "data" turning into
   "ds64"; without such a chunk it answers 0 rather than write wrapped sizes. 1 on success. */
AUDIO_API int AUDIOWAV_FinishFileHeader(_HFile* stream, int64_t dataBytes, int64_t frames);
AUDIO_API int AUDIOWAV_ReadGUID(_HFile* stream, _AUDIOGUID* guid);
AUDIO_API int AUDIOWAV_WriteGUID(_HFile* stream, _AUDIOGUID guid);
AUDIO_API int AUDIOWAV_WriteAudioGUID(_AUDIOFILE* file, _AUDIOGUID guid);
AUDIO_API bool AUDIOWAV_CompareGUID(_AUDIOGUID a, _AUDIOGUID b);

/* ---- The `fmt ` record ---- */

/* Reads a payload of size bytes (at most 88 kept, the rest skipped) into a zeroed record. */
AUDIO_API int AUDIOWAV_ReadFormat(_HFile* stream, _AUDIOWAVFORMAT* record, int64_t size);
/* The audio format the record describes (the null format for a null record or an unusable
   coding); container is the container number to set. Answers result. */
AUDIO_API _audio_format* AUDIOWAV_ConvertToAudioFormat(_audio_format* result, const _AUDIOWAVFORMAT* record,
                                                       int container);
AUDIO_API _AUDIOCODER* AUDIOWAV_CreateWaveDecoder(const _AUDIOWAVFORMAT* record);
/* An encoder for format's coder tag (updated with the codec's), filling record (may be null)
   with the `fmt ` contents to write; params (may be null) is the caller's parameter text. */
AUDIO_API _AUDIOCODER* AUDIOWAV_CreateWaveEncoder(_audio_format* format, _AUDIOWAVFORMAT* record,
                                                  const char* params);

/* Wave64 chunk names (the published identifiers). */
AUDIO_API extern const _AUDIOGUID AUDIOW64_RIFF_GUID, AUDIOW64_LIST_GUID, AUDIOW64_WAVE_GUID, AUDIOW64_FMT_GUID,
    AUDIOW64_FACT_GUID, AUDIOW64_DATA_GUID, AUDIOW64_LEVL_GUID, AUDIOW64_JUNK_GUID, AUDIOW64_BEXT_GUID,
    AUDIOW64_MARK_GUID, AUDIOW64_SUMM_GUID, AUDIOW64_ID3_GUID;

ZK_END_DECLS

#endif
