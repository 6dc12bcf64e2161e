/* Sample blocks, the block cache and per-channel block lists.
   A block holds 8192 float samples and is shared by reference between list entries, lists, signals
   and undo copies. A block list is an ordered array of entries, each covering a run of samples of one
   block read through the entry's own gain and bias (value = gain x sample + bias). */
#ifndef ZAVOSIGNAL_AUDIO_BLOCKS_H
#define ZAVOSIGNAL_AUDIO_BLOCKS_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKMEMDESCR _ZKMEMDESCR;

enum {
    AUDIOBLOCK_SAMPLES = 8192,      /* samples per block */
    AUDIOBLOCK_CHUNK_SAMPLES = 256, /* samples per summary chunk */
    AUDIOBLOCK_CHUNKS = 32,         /* summary chunks per block */
    AUDIOBLOCKSLIST_MAX_ENTRIES = 33554431
};

/* Block flags (AUDIOBLOCKS_GetFlags). */
enum {
    AUDIOBLOCK_FRESH = 0x1,    /* never filled; only a fresh block accepts AUDIOBLOCKS_SetSamples */
    AUDIOBLOCK_STORED = 0x2,   /* its store records are current */
    AUDIOBLOCK_INACTIVE = 0x4, /* its lists are not shown; the cache may give its memory back */
    AUDIOBLOCK_ZERO = 0x8,     /* the shared silent block */
    AUDIOBLOCK_PIPED = 0x10    /* being filled by a pipe */
};

/* Opaque: made, shared and released only through the AUDIOBLOCKS_ calls. */
typedef struct _AUDIOBLOCK _AUDIOBLOCK;

/* Summary of one block; the same 280 bytes are the block store's info record. */
typedef struct _AUDIOBLOCKINFO {
    float chunkMax[32]; /* maximum of each 256-sample chunk */
    float chunkMin[32];
    double sum;       /* over all 8192 samples */
    double sum2;      /* sum of squares */
    int16_t freeMark; /* 1 = free record of the in-memory pool, 0 = in use (0 in stored records) */
    uint8_t padding[6];
} _AUDIOBLOCKINFO;

/* One run of samples of a block. Statistics are those of the raw covered samples. */
typedef struct _AUDIOBLOCKSLISTENTRY {
    int64_t position;   /* list position of the first sample */
    int64_t offset;     /* first sample inside the block */
    int64_t length;     /* samples covered; 0 in an empty entry */
    _AUDIOBLOCK* block; /* one counted reference; null only in empty entries */
    float gain;
    float bias;
    float maxValue;
    float minValue;
    double sum;
    double sum2;
} _AUDIOBLOCKSLISTENTRY;

typedef struct _AUDIOBLOCKSLIST {
    _ZKMEMDESCR* memory; /* "AUDIOBLOCKSLIST Memory" */
    _AUDIOBLOCKSLISTENTRY* entries;
    int64_t capacity;
    int64_t count;
    int64_t numSamples; /* sum of the entry lengths */
} _AUDIOBLOCKSLIST;

/* A read position in a list, owned by the caller. */
typedef struct _AUDIOPOINTER {
    int64_t index;         /* entry index */
    int64_t entryPosition; /* position of that entry */
    int64_t entryOffset;   /* position inside the entry; negative before the start of the list */
    _AUDIOBLOCKSLIST* list;
    _AUDIOBLOCKSLISTENTRY* entry; /* null once the pointer has run off either end */
} _AUDIOPOINTER;

/* Cache behaviour names ("libmirva.audioblocks.behavior"). */
AUDIO_API extern const char* const AUDIOBLOCKS_WRITETHROUGH;
AUDIO_API extern const char* const AUDIOBLOCKS_WRITEBACK;

/* ---- Block cache ---------------------------------------------------------------------------- */

/* Start-up hook of the library; answers 1. */
AUDIO_API int AUDIOBLOCKS_Initialize(void);
/* Starts the cache once (settings are read now); 1 when running. Every other block call starts it. */
AUDIO_API int AUDIOBLOCKS_Ready(void);
/* Stops the free-memory thread, closes the store and frees every block. No block or list may be
   used afterwards; a later block call starts a new cache. */
AUDIO_API void AUDIOBLOCKS_Finalize(void);

/* A fresh block with one reference, or null. */
AUDIO_API _AUDIOBLOCK* AUDIOBLOCKS_NewBlock(void);
/* The shared silent block (references to it are free); null when the cache cannot start. */
AUDIO_API _AUDIOBLOCK* AUDIOBLOCKS_ZeroBlock(void);
/* The block with one more reference; a piped block yields a copy; the silent block is unchanged. */
AUDIO_API _AUDIOBLOCK* AUDIOBLOCKS_GetReference(_AUDIOBLOCK* block);
/* Drop one reference each; 1 when every element was a live, unpiped block. */
AUDIO_API int AUDIOBLOCKS_Delete(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_DeleteList(_AUDIOBLOCK** blocks, int64_t count);
/* Mark blocks inactive (silent and piped blocks are skipped); 0 when an element is null. */
AUDIO_API int AUDIOBLOCKS_SetInactive(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_SetInactiveList(_AUDIOBLOCK** blocks, int64_t count);
/* 1 when every block but the silent block has at least one reference. */
AUDIO_API int AUDIOBLOCKS_CheckList(_AUDIOBLOCK** blocks, int64_t count);
/* Pin and unpin the samples / the info record in memory; touches nest. Untouch fails at 0. */
AUDIO_API int AUDIOBLOCKS_TouchData(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_UntouchData(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_TouchInfo(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_UntouchInfo(_AUDIOBLOCK* block);
/* Fills a fresh block with min(n, 8192) samples (the rest zero); answers the count taken, 0 for a
   block that is not fresh, negative on failure. */
AUDIO_API int AUDIOBLOCKS_SetSamples(_AUDIOBLOCK* block, const float* samples, int64_t n);
/* Writes one sample, copying a shared block first; answers the block written (the copy, whose
   reference the caller puts in place of its old one) or null. */
AUDIO_API _AUDIOBLOCK* AUDIOBLOCKS_SetSample(_AUDIOBLOCK* block, int64_t index, float value);
/* Incremental filling by pipes. */
AUDIO_API int AUDIOBLOCKS_PipeBlock(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_PipeBlockAppendSamplesInterleaved(_AUDIOBLOCK* block, const float* source,
                                                            int channel, int64_t n, int channels);
AUDIO_API int AUDIOBLOCKS_PipeBlockAppendSamples(_AUDIOBLOCK* block, const float* source, int64_t n);
AUDIO_API int AUDIOBLOCKS_UnpipeBlock(_AUDIOBLOCK* block);
/* Slot id of the block in the block store while its store records are current, else -1. */
AUDIO_API int64_t AUDIOBLOCKS_GetCacheIndex(_AUDIOBLOCK* block);
/* Reference count, samples written (0..8192) and flags; 0 for null. */
AUDIO_API int64_t AUDIOBLOCKS_GetReferenceCount(_AUDIOBLOCK* block);
AUDIO_API int AUDIOBLOCKS_GetNumSamples(_AUDIOBLOCK* block);
AUDIO_API unsigned AUDIOBLOCKS_GetFlags(_AUDIOBLOCK* block);

/* ---- Block readers and statistics (value = gain x raw + bias) -------------------------------- */

/* min(n, 8192 - from) transformed samples; a null buffer only answers the count. */
AUDIO_API int64_t AUDIOBLOCKS_GetSamplesEx(_AUDIOBLOCK* block, float* buffer, int64_t from, int64_t n,
                                           float gain, float bias);
/* From base + offset every step samples (backwards for step <= 0, never below base) into
   buffer[index + k x stride]; answers samples written, -1 when the samples cannot be loaded. */
AUDIO_API int64_t AUDIOBLOCKS_GetSamplesInterleavedEx(_AUDIOBLOCK* block, float* buffer, int64_t base,
                                                      int64_t offset, int64_t n, int64_t index, float gain,
                                                      float bias, int64_t stride, int64_t step);
/* As above into consecutive places, adding to what is there. */
AUDIO_API int64_t AUDIOBLOCKS_GetSamplesMixedEx(_AUDIOBLOCK* block, float* buffer, int64_t base,
                                                int64_t offset, int64_t n, int64_t step, float gain,
                                                float bias);
/* (gain x raw + bias) x 32768 clipped to -32768..32767 and truncated. */
AUDIO_API int64_t AUDIOBLOCKS_GetSamples16InterleavedEx(_AUDIOBLOCK* block, int16_t* buffer, int64_t from,
                                                        int64_t n, int64_t index, int64_t stride, float gain,
                                                        float bias);
AUDIO_API int64_t AUDIOBLOCKS_GetSamples16Ex(_AUDIOBLOCK* block, int16_t* buffer, int64_t from, int64_t n,
                                             float gain, float bias);
/* x 128 clipped to -128..127. */
AUDIO_API int64_t AUDIOBLOCKS_GetSamples8InterleavedEx(_AUDIOBLOCK* block, int8_t* buffer, int64_t from,
                                                       int64_t n, int64_t index, int64_t stride, float gain,
                                                       float bias);
AUDIO_API float AUDIOBLOCKS_GetMaxEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias);
AUDIO_API float AUDIOBLOCKS_GetMinEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias);
/* Widens *min and *max with the range. */
AUDIO_API int AUDIOBLOCKS_GetMinMaxEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float* min, float* max,
                                      float gain, float bias);
/* Widens *min and *max for drawing; with exact 0 whole 256-sample chunks are used when the range
   rounded out to chunks stays within lowLimit..highLimit. */
AUDIO_API int AUDIOBLOCKS_DisplayMinMaxEx(_AUDIOBLOCK* block, int64_t from, int64_t n, int64_t lowLimit,
                                          int64_t highLimit, int exact, float gain, float bias, float* min,
                                          float* max);
/* Samples whose transformed magnitude exceeds 0.9999. */
AUDIO_API int64_t AUDIOBLOCKS_GetNumClipsEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain,
                                            float bias);
/* Offset from max(from, 0) of the first sample whose transformed value equals value; 0 when none. */
AUDIO_API int64_t AUDIOBLOCKS_GetSamplePosition(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain,
                                                float bias, float value);
AUDIO_API double AUDIOBLOCKS_GetSumEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias);
AUDIO_API double AUDIOBLOCKS_GetSum2Ex(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias);
/* Raw minimum, maximum, sum and sum of squares (sums only below the samples written). */
AUDIO_API int AUDIOBLOCKS_GetStats(_AUDIOBLOCK* block, int64_t from, int64_t n, float* min, float* max,
                                   double* sum, double* sum2);

/* ---- Block lists ---------------------------------------------------------------------------- */
/* A null list, pointer or buffer yields 0 unless stated. sender: a notice sender identifier
   (ZKNOTIFY_GetUniqID) or 0; with one, the writers and readers send the AUDIOBLOCKSLIST_NOTIFY_
   kinds to the default handlers, and a refusal cancels (-1). */

AUDIO_API _AUDIOBLOCKSLIST* AUDIOBLOCKSLIST_Create(int64_t capacity);
AUDIO_API int AUDIOBLOCKSLIST_Destroy(_AUDIOBLOCKSLIST* list);
AUDIO_API int AUDIOBLOCKSLIST_Desactive(_AUDIOBLOCKSLIST* list);
AUDIO_API int64_t AUDIOBLOCKSLIST_SizeInMemory(_AUDIOBLOCKSLIST* list);
AUDIO_API int AUDIOBLOCKSLIST_FreeUnusedMemory(_AUDIOBLOCKSLIST* list);
/* samples / 8192 + 1; 1024 when samples <= 0 or >= 274,877,898,752. */
AUDIO_API int64_t AUDIOBLOCKSLIST_Samples2Blocks(int64_t samples);
AUDIO_API int AUDIOBLOCKSLIST_AddCapacityEx(_AUDIOBLOCKSLIST* list, int64_t extra, int trim);
AUDIO_API int AUDIOBLOCKSLIST_RequestCapacityEx(_AUDIOBLOCKSLIST* list, int64_t entries, int trim);
AUDIO_API _AUDIOPOINTER* AUDIOBLOCKSLIST_InitAudioPointer(_AUDIOBLOCKSLIST* list, _AUDIOPOINTER* pointer,
                                                          int64_t position);
AUDIO_API int AUDIOBLOCKSLIST_OffsetAudioPointer(_AUDIOPOINTER* pointer, int64_t delta);
AUDIO_API int64_t AUDIOBLOCKSLIST_NumBlocksInRange(_AUDIOBLOCKSLIST* list, int64_t from, int64_t to);
/* Index of the entry that starts at position (splitting one entry if needed); -1 on failure. */
AUDIO_API int64_t AUDIOBLOCKSLIST_SplitList(_AUDIOBLOCKSLIST* list, int64_t position);
AUDIO_API int64_t AUDIOBLOCKSLIST_InsertBlocks(_AUDIOBLOCKSLIST* list, int64_t index, int64_t n);
AUDIO_API int64_t AUDIOBLOCKSLIST_RemoveBlocks(_AUDIOBLOCKSLIST* list, int64_t index, int64_t n);
AUDIO_API _AUDIOPOINTER* AUDIOBLOCKLIST_StartInsertionPointer(_AUDIOBLOCKSLIST* list, _AUDIOPOINTER* pointer,
                                                              int64_t position, int64_t n);
AUDIO_API int64_t AUDIOBLOCKSLIST_CopyAppend(_AUDIOBLOCKSLIST* source, int64_t position, int64_t n,
                                             _AUDIOBLOCKSLIST* destination);
AUDIO_API int64_t AUDIOBLOCKSLIST_CopyAppendFromPointerEx(_AUDIOPOINTER* pointer, int64_t n,
                                                          _AUDIOBLOCKSLIST* destination, float gain,
                                                          float bias);
AUDIO_API int64_t AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(_AUDIOBLOCKSLIST* source, int64_t position,
                                                                int64_t n, _AUDIOBLOCKSLIST* destination,
                                                                float gain, float bias);
AUDIO_API int64_t AUDIOBLOCKSLIST_ZeroAppend(_AUDIOBLOCKSLIST* list, int64_t n);
AUDIO_API int AUDIOBLOCKSLIST_OffsetBlocks(_AUDIOBLOCKSLIST* list, int64_t n);
AUDIO_API int64_t AUDIOBLOCKSLIST_AppendSamplesEx(_AUDIOBLOCKSLIST* list, const float* samples, int64_t n,
                                                  uint64_t sender);
AUDIO_API int64_t AUDIOBLOCKSLIST_InsertSamplesEx(_AUDIOBLOCKSLIST* list, const float* samples,
                                                  int64_t position, int64_t n, uint64_t sender);
AUDIO_API int64_t AUDIOBLOCKSLIST_ReplaceSamplesEx(_AUDIOBLOCKSLIST* list, const float* samples,
                                                   int64_t position, int64_t n, uint64_t sender);
AUDIO_API int AUDIOBLOCKSLIST_Reverse(_AUDIOBLOCKSLIST* list);
/* Reads n samples (zeros outside the list); answers n, -1 on cancel. */
AUDIO_API int64_t AUDIOBLOCKSLIST_GetSamplesFromPointerEx(_AUDIOPOINTER* pointer, float* buffer, int64_t n,
                                                          uint64_t sender);
AUDIO_API int64_t AUDIOBLOCKSLIST_GetSamplesEx(_AUDIOBLOCKSLIST* list, float* buffer, int64_t position,
                                               int64_t n, uint64_t sender);
/* 16-bit reads; answer the leading zeros plus the samples read (the trailing fill is not counted). */
AUDIO_API int64_t AUDIOBLOCKSLIST_GetSamples16FromPointerEx(_AUDIOPOINTER* pointer, int16_t* buffer,
                                                            int64_t n, uint64_t sender);
AUDIO_API int64_t AUDIOBLOCKSLIST_GetSamples16Ex(_AUDIOBLOCKSLIST* list, int16_t* buffer, int64_t position,
                                                 int64_t n, uint64_t sender);
AUDIO_API int AUDIOBLOCKSLIST_Check(_AUDIOBLOCKSLIST* list);
/* Composes (gain, bias) after every entry's transform; no sample is touched. */
AUDIO_API int AUDIOBLOCKS_ApplyLinearTransform(_AUDIOBLOCKSLIST* list, float gain, float bias);

ZK_END_DECLS

#endif
