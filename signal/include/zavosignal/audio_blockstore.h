/* The block store: samples and info records of blocks in 16 data files and 16 info files, addressed
   by a slot id. Two back ends share one operations table layout: "mmap" keeps the files mapped and
   blocks live in the mapping; "file" reads and writes whole records.
   Location (read when the store opens): AUDIO_SESSION_BLOCKS_DIR ("<dir>/data-N.bin",
   "<dir>/info-N.bin"), else per-process scratch files in AUDIO_CACHE_LOCATION, else temporary files. */
#ifndef ZAVOSIGNAL_AUDIO_BLOCKSTORE_H
#define ZAVOSIGNAL_AUDIO_BLOCKSTORE_H

#include "zavosignal/audio_blocks.h"

ZK_BEGIN_DECLS

enum {
    AUDIOBLOCKSTORE_FILES = 16,
    AUDIOBLOCKSTORE_HEADER_SIZE = 128,
    AUDIOBLOCKSTORE_DATA_RECORD_SIZE = 32768,
    AUDIOBLOCKSTORE_INFO_RECORD_SIZE = 280,
    AUDIOBLOCKSTORE_VERSION = 1
};

#define AUDIOBLOCKSTORE_MAGIC "ZAVOBLK1"

/* First 128 bytes of every data and info file, little-endian. */
typedef struct __attribute__((packed)) _AUDIOBLOCKSTOREHEADER {
    char magic[8];            /* "ZAVOBLK1" */
    uint32_t version;         /* 1 */
    uint32_t fileIndex;       /* 0..15 */
    uint32_t samplesPerBlock; /* 8192 */
    uint32_t infoRecordSize;  /* 280 (also in data files) */
    char sessionTag[36];      /* first 35 characters of AUDIO_SESSION_UUID, zero-padded */
    int64_t creationTime;     /* seconds since the epoch */
    uint8_t reserved[60];
} _AUDIOBLOCKSTOREHEADER;

/* Back-end operations; empty slots are null. counters: the 16 per-file slot counters. */
typedef struct _AUDIOBLOCKSTOREOPS {
    const char* name;
    int (*open)(const char* sessionDir, const char* sessionTag);
    void (*close)(const int64_t* counters);
    int (*prepareSlot)(int file, int64_t index);
    int (*describeFailure)(char* buffer, int size);
    int (*writeData)(int file, int64_t index, const float* samples);
    int (*readData)(int file, int64_t index, float* samples);
    int (*writeInfo)(int file, int64_t index, const _AUDIOBLOCKINFO* info);
    int (*readInfo)(int file, int64_t index, _AUDIOBLOCKINFO* info);
    float* (*dataPtr)(int file, int64_t index);
    _AUDIOBLOCKINFO* (*infoPtr)(int file, int64_t index);
    void (*flushAsync)(const int64_t* counters);
} _AUDIOBLOCKSTOREOPS;

AUDIO_API extern const _AUDIOBLOCKSTOREOPS AUDIOBLOCKSTORE_MMAP_OPS;
AUDIO_API extern const _AUDIOBLOCKSTOREOPS AUDIOBLOCKSTORE_FILE_OPS;

/* Slot id of (file, index) and back: id = file x 8 + (index & 7) + (index >> 3) x 128. */
AUDIO_API int64_t AUDIOBLOCKSTORE_SlotId(int file, int64_t index);
AUDIO_API int AUDIOBLOCKSTORE_SlotFile(int64_t id);
AUDIO_API int64_t AUDIOBLOCKSTORE_SlotIndex(int64_t id);

/* Opens once; 1 when open. */
AUDIO_API int AUDIOBLOCKSTORE_Open(void);
/* Closes the back end; mapped files are trimmed to the slots handed out since the open. */
AUDIO_API void AUDIOBLOCKSTORE_Close(void);
AUDIO_API int AUDIOBLOCKSTORE_IsMapped(void);
/* A new slot id, -1 on failure (opens when needed). */
AUDIO_API int64_t AUDIOBLOCKSTORE_AllocSlot(void);
/* 1 on success; 0 for a negative id, a null buffer, a store that cannot open or a missing record. */
AUDIO_API int AUDIOBLOCKSTORE_WriteDataRecord(int64_t id, const float* samples);
AUDIO_API int AUDIOBLOCKSTORE_ReadDataRecord(int64_t id, float* samples);
AUDIO_API int AUDIOBLOCKSTORE_WriteInfoRecord(int64_t id, const _AUDIOBLOCKINFO* info);
AUDIO_API int AUDIOBLOCKSTORE_ReadInfoRecord(int64_t id, _AUDIOBLOCKINFO* info);
/* Address of the record in the mapping; null for a negative id, a closed store or the file back end. */
AUDIO_API float* AUDIOBLOCKSTORE_DataPtr(int64_t id);
AUDIO_API _AUDIOBLOCKINFO* AUDIOBLOCKSTORE_InfoPtr(int64_t id);
/* Starts writing mapped pages back without waiting; no-op otherwise. Takes no lock. */
AUDIO_API void AUDIOBLOCKSTORE_FlushAsync(void);
/* Text of the last failure, always zero-terminated; 0 for a null buffer or size < 1. */
AUDIO_API int AUDIOBLOCKSTORE_DescribeLastFailure(char* buffer, int size);
/* 0 automatic, 1 plain file only, 2 mapped only: the back end of the next open. */
AUDIO_API int AUDIOBLOCKSTORE_SetPreferredBackend(int backend);
/* Seeds the generator that spreads slots over the files; the next open keeps that seed. */
AUDIO_API void AUDIOBLOCKSTORE_SeedShuffle(uint32_t seed);
/* Copies the 128 header bytes; 0 when size < 128. */
AUDIO_API int AUDIOBLOCKSTORE_SerializeHeader(const _AUDIOBLOCKSTOREHEADER* header, void* buffer,
                                              int64_t size);
/* Copies 128 bytes; 1 when magic and version 1 match. */
AUDIO_API int AUDIOBLOCKSTORE_DeserializeHeader(const void* bytes, int64_t size,
                                                _AUDIOBLOCKSTOREHEADER* header);
/* 1 when magic, version 1, file index and 8192 samples per block match. */
AUDIO_API int AUDIOBLOCKSTORE_ValidateHeader(const _AUDIOBLOCKSTOREHEADER* header, int fileIndex);

ZK_END_DECLS

#endif
