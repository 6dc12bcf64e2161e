/* Core Audio Format chunks: the file header, chunk headers and the bodies the CAF format, metadata
   and region filters read and write. Every number on file is big-endian; the records below hold
   them in host order. Readers bound every count and offset by the chunk body they were given and
   answer null (or 0) for a short or inconsistent body. Records are one malloc block each unless
   a free function is named. */
#ifndef ZAVOSIGNAL_AUDIO_CAF_H
#define ZAVOSIGNAL_AUDIO_CAF_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

#define AUDIOCAF_ID(s)                                                                                          \
    ((uint32_t)(uint8_t)(s)[0] << 24 | (uint32_t)(uint8_t)(s)[1] << 16 | (uint32_t)(uint8_t)(s)[2] << 8 |     \
     (uint32_t)(uint8_t)(s)[3])

/* The largest cookie a reader takes. */
#define AUDIOCAF_MAX_KUKI (1 << 20)

typedef struct _AUDIOCAFCHUNK {
    uint32_t type; /* AUDIOCAF_ID("desc") ... */
    int64_t size;  /* -1: a data chunk running to the end of the file */
} _AUDIOCAFCHUNK;

typedef struct _AUDIOCAFDESC {
    double sampleRate;
    uint32_t formatId; /* AUDIOCAF_ID("lpcm") ... */
    uint32_t formatFlags; /* 0x1 float, 0x2 little-endian */
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
} _AUDIOCAFDESC;

typedef struct _AUDIOCAFPACKETTABLE {
    int64_t numPackets;
    int64_t validFrames;
    int32_t primingFrames;
    int32_t remainderFrames;
    int64_t cursor; /* entries appended (writing) or the next packet (reading) */
    int64_t* entries;
    int64_t capacity; /* room for entries */
} _AUDIOCAFPACKETTABLE;

typedef struct _AUDIOCAFINFOENTRY {
    const char* key;
    const char* value;
} _AUDIOCAFINFOENTRY;

typedef struct _AUDIOCAFINFO {
    int32_t count;
    int32_t capacity;
    int64_t bodySize;
    _AUDIOCAFINFOENTRY* entries;
} _AUDIOCAFINFO;

typedef struct _AUDIOCAFSTRING {
    uint32_t id;
    int64_t offset;
    const char* text;
} _AUDIOCAFSTRING;

typedef struct _AUDIOCAFSTRINGS {
    uint32_t count;
    int64_t dataSize;
    _AUDIOCAFSTRING* entries;
} _AUDIOCAFSTRINGS;

typedef struct _AUDIOCAFMARKER {
    uint32_t type; /* AUDIOCAF_ID("rbeg") ..., 0 for a plain marker */
    double framePosition;
    int32_t markerId;
    uint8_t hours, minutes, seconds, frames;
    uint32_t subFrameOffset;
    uint32_t channel;
} _AUDIOCAFMARKER;

typedef struct _AUDIOCAFMARKERS {
    uint32_t smpteType;
    uint32_t count;
    _AUDIOCAFMARKER* markers;
} _AUDIOCAFMARKERS;

typedef struct _AUDIOCAFREGION {
    uint32_t id;
    uint32_t flags; /* 2 play forward, 4 play backward */
    uint32_t numMarkers;
    _AUDIOCAFMARKER* markers; /* owned by the region */
} _AUDIOCAFREGION;

typedef struct _AUDIOCAFREGIONS {
    uint32_t smpteType;
    uint32_t count;
    _AUDIOCAFREGION* regions;
} _AUDIOCAFREGIONS;

typedef struct _AUDIOCAFCHANNELDESC {
    uint32_t label;
    uint32_t flags;
    float coordinates[3];
} _AUDIOCAFCHANNELDESC;

typedef struct _AUDIOCAFCHANNELLAYOUT {
    uint32_t tag;
    uint32_t bitmap;
    uint32_t numDescriptions;
    _AUDIOCAFCHANNELDESC descriptions[1];
} _AUDIOCAFCHANNELLAYOUT;

AUDIO_API int AUDIOCAF_CheckFileHeader(_HFile* stream);
AUDIO_API int AUDIOCAF_ReadChunkHeader(_HFile* stream, _AUDIOCAFCHUNK* chunk);
/* error: 16 no stream, 512 no record, 4 short read. */
AUDIO_API int AUDIOCAF_ReadAudioFormat(_HFile* stream, _AUDIOCAFDESC* desc, int* error);

AUDIO_API _AUDIOCAFPACKETTABLE* AUDIOCAF_CreatePacketTable(int64_t capacity);
/* Entries beyond the packet count are ignored; a cut last entry ends the table. */
AUDIO_API _AUDIOCAFPACKETTABLE* AUDIOCAF_ReadPacketTable(_HFile* stream, int64_t bodySize);
AUDIO_API int AUDIOCAF_FreePacketTable(_AUDIOCAFPACKETTABLE* table);
/* The body size AUDIOCAF_WriteAudioPacketTable gives the table. */
AUDIO_API int64_t AUDIOCAF_PacketTableSize(const _AUDIOCAFPACKETTABLE* table, int largestPacket);
AUDIO_API int AUDIOCAF_WriteAudioPacketTable(_AUDIOFILE* file, const _AUDIOCAFPACKETTABLE* table, int largestPacket);
/* The same on a plain stream. */
AUDIO_API int AUDIOCAF_WritePacketTable(_HFile* stream, const _AUDIOCAFPACKETTABLE* table, int largestPacket);
/* Bytes of the variable-length form of the low 32 bits of value into out (5 bytes of room). */
AUDIO_API int AUDIOCAF_EncodeVarInt(int64_t value, uint8_t* out);

AUDIO_API int AUDIOCAF_WriteFileHeader(_HFile* stream);
AUDIO_API int AUDIOCAF_WriteAudioFileHeader(_AUDIOFILE* file, const _AUDIOCAFDESC* desc);
AUDIO_API int AUDIOCAF_WriteChunkHeader(_HFile* stream, uint32_t type, int64_t size);
AUDIO_API int AUDIOCAF_WriteAudioChunkHeader(_AUDIOFILE* file, uint32_t type, int64_t size);
AUDIO_API int AUDIOCAF_WriteAudioKuki(_AUDIOFILE* file, const void* cookie, int64_t length);
AUDIO_API int AUDIOCAF_WriteFreeChunk(_HFile* stream, int64_t n);
AUDIO_API int AUDIOCAF_WriteAudioFreeChunk(_AUDIOFILE* file, int64_t n);
/* Turns the chunk whose header is at offset into a free chunk of the same size; the position
   afterwards is unspecified. */
AUDIO_API int AUDIOCAF_RetireChunk(_HFile* stream, int64_t offset);

AUDIO_API _AUDIOCAFCHANNELLAYOUT* AUDIOCAF_ReadChannelLayoutChunk(_HFile* stream, int64_t bodySize);

AUDIO_API _AUDIOCAFINFO* AUDIOCAF_CreateInfoString(int32_t capacity);
AUDIO_API int64_t AUDIOCAF_InfoStringsSize(const _AUDIOCAFINFO* info);
AUDIO_API int AUDIOCAF_WriteInfoStrings(_HFile* stream, const _AUDIOCAFINFO* info);
/* Pairs past the body are dropped: the count is cut to the pairs the body holds. */
AUDIO_API _AUDIOCAFINFO* AUDIOCAF_ReadInfoStrings(_HFile* stream, int64_t bodySize);

/* Entries whose offset lies outside the string data get an empty text. */
AUDIO_API _AUDIOCAFSTRINGS* AUDIOCAF_ReadStrings(_HFile* stream, int64_t bodySize);
AUDIO_API const char* AUDIOCAF_findString(const _AUDIOCAFSTRINGS* strings, uint32_t id);
AUDIO_API int64_t AUDIOCAF_StringsSize(const _AUDIOCAFSTRINGS* strings);
AUDIO_API int AUDIOCAF_WriteStrings(_HFile* stream, const _AUDIOCAFSTRINGS* strings);

/* bodySize bounds the counts. */
AUDIO_API _AUDIOCAFMARKERS* AUDIOCAF_ReadMarkerChunk(_HFile* stream, int64_t bodySize);
AUDIO_API int64_t AUDIOCAF_MarkerChunkSize(const _AUDIOCAFMARKERS* markers);
AUDIO_API int AUDIOCAF_WriteMarkerChunk(_HFile* stream, const _AUDIOCAFMARKERS* markers);
AUDIO_API _AUDIOCAFREGIONS* AUDIOCAF_ReadRegionChunk(_HFile* stream, int64_t bodySize);
AUDIO_API int64_t AUDIOCAF_RegionChunkSize(const _AUDIOCAFREGIONS* regions);
AUDIO_API int AUDIOCAF_WriteRegionChunk(_HFile* stream, const _AUDIOCAFREGIONS* regions);
AUDIO_API int AUDIOCAF_FreeRegionChunk(_AUDIOCAFREGIONS* regions);

/* Tags in the info chunk: written into the free chunk before the audio, or by a rewritten copy. */
AUDIO_API extern const _AUDIOMETAFILTER CAFMetaFilter;

ZK_END_DECLS

#endif
