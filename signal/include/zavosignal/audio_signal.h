/* The audio signal: an in-memory audio document with one float block list per channel, its format
   and channel identities, change stamps, a read-write lock, a content hash, metadata and region
   tracks. Every call takes the signal first and answers 0, null or the value named for a null one.
   Frame positions and counts are 64-bit. */
#ifndef ZAVOSIGNAL_AUDIO_SIGNAL_H
#define ZAVOSIGNAL_AUDIO_SIGNAL_H

#include "zavokit/zk_notify.h"
#include "zavokit/zk_sha1.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

#define AUDIOSIGNAL_MAX_CHANNELS 32

/* Entries of the three time records (GetTime, SetTime, GetTimeStamp). */
enum { AUDIOSIGNAL_CHANGE_TIME = 0, AUDIOSIGNAL_SAVED_CHANGE_TIME = 1, AUDIOSIGNAL_FILE_TIME = 2 };

/* Kinds of change asked of AUDIOSIGNAL_HasChangesEx. */
enum {
    AUDIOSIGNAL_CHANGES_SAMPLES = 0x1,
    AUDIOSIGNAL_CHANGES_METADATA = 0x2,
    AUDIOSIGNAL_CHANGES_REGIONS = 0x4
};

/* Timelines. */
enum {
    AUDIOSIGNAL_TIMELINE_DEFAULT = 0,
    AUDIOSIGNAL_TIMELINE_ALTERNATE = 1,
    AUDIOSIGNAL_TIMELINE_TIMECODE = 2,
    AUDIOSIGNAL_TIMELINE_CDTIME = 3
};

/* Container number of CD images (the CD-time timeline needs it). */
#define AUDIOSIGNAL_CDTIME_CONTAINER 52

/* Caller-owned snapshot of the sample state. The list pointers carry no reference: whoever keeps a
   snapshot owns the lists it names. */
typedef struct _AUDIOSIGNALSTATE {
    _AUDIOBLOCKSLIST* blockLists[AUDIOSIGNAL_MAX_CHANNELS];
    int64_t numFrames;
    int32_t numChannels;
    uint8_t hashValid;
    uint8_t hash[ZKSHA1_DIGEST_SIZE];
    _ZKtime changeTime;
} _AUDIOSIGNALSTATE;

/* The owner's callback: (parent, kind, pointer, text). */
typedef int (*AUDIOSIGNAL_PARENTCALLBACK)(void* parent, int kind, void* pointer, const char* text);

/* ---- Life cycle, parent, stamps and snapshots ----------------------------------------------- */

/* Format text as for AUDIO_GetFormatFromString ("sr=%d,nc=%d,nbits=%d"); empty or null gives
   8000 Hz mono 16 bits. Null when the format is refused. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_New(const char* format, ...) ZK_PRINTF(1, 2);
/* New empty, clean signal with one reference and the region track "default". */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_NewEx(_audio_format format);
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_GetReference(_AUDIOSIGNAL* signal);
/* Drops one reference; the last frees the signal (waiting for its lock). 1 when nothing failed. */
AUDIO_API ReturnStatus AUDIOSIGNAL_Destroy(_AUDIOSIGNAL* signal);
/* Destroy, and on success sets *signal to null. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DestroyEx(_AUDIOSIGNAL** signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetParentObject(_AUDIOSIGNAL* signal, void* parent,
                                                   AUDIOSIGNAL_PARENTCALLBACK callback);
AUDIO_API void* AUDIOSIGNAL_GetParent(_AUDIOSIGNAL* signal);
/* Always null: signal notices go to the default handlers. */
AUDIO_API _ZKDISPATCHER* AUDIOSIGNAL_GetDispatcher(_AUDIOSIGNAL* signal);
/* The callback's answer, or 0 when parent or callback is missing. */
AUDIO_API int AUDIOSIGNAL_ParentCallBack(_AUDIOSIGNAL* signal, int kind, void* pointer, const char* text);
AUDIO_API bool AUDIOSIGNAL_IsReadOnly(_AUDIOSIGNAL* signal);
/* The mark never goes back from 1 to 0 (0 for such a request). */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetReadOnly(_AUDIOSIGNAL* signal, bool readOnly);
/* Name of the stream inside a container, or null. */
AUDIO_API const char* AUDIOSIGNAL_SignalLabel(_AUDIOSIGNAL* signal);
/* Copies the label into the signal (null clears it). */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetSignalLabel(_AUDIOSIGNAL* signal, const char* label);
AUDIO_API int64_t AUDIOSIGNAL_NumFrames(_AUDIOSIGNAL* signal);
/* The channel's block list (no new reference); null outside 0 .. channels - 1 or before any. */
AUDIO_API _AUDIOBLOCKSLIST* AUDIOSIGNAL_GetChannelBlocksList(_AUDIOSIGNAL* signal, int channel);
/* Bytes of the file last read or written; -1 when unknown or for a null signal. */
AUDIO_API int64_t AUDIOSIGNAL_SizeInDisk(_AUDIOSIGNAL* signal);
/* Stamps a change; stamps strictly increase. A sample change (metadataOnly false) also drops
   the content hash. No notice is sent. */
AUDIO_API ReturnStatus AUDIOSIGNAL_NotifyChange(_AUDIOSIGNAL* signal, bool metadataOnly);
/* Marks the signal clean. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ResetChanges(_AUDIOSIGNAL* signal);
/* Nonzero when a kind asked for (AUDIOSIGNAL_CHANGES_*) has changes, tested in bit order. */
AUDIO_API int AUDIOSIGNAL_HasChangesEx(_AUDIOSIGNAL* signal, uint32_t kinds);
/* Milliseconds stamp of time record index (0 .. 2); 0 for a null signal or another index. */
AUDIO_API int64_t AUDIOSIGNAL_GetTimeStamp(_AUDIOSIGNAL* signal, int index);
/* Copies time record index out; the null time and 0 for a null signal or another index. */
AUDIO_API ReturnStatus AUDIOSIGNAL_GetTime(_ZKtime* out, _AUDIOSIGNAL* signal, int index);
/* 0 for a missing or null time or another index. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetTime(_AUDIOSIGNAL* signal, int index, const _ZKtime* time);
AUDIO_API ReturnStatus AUDIOSIGNAL_SaveState(_AUDIOSIGNAL* signal, _AUDIOSIGNALSTATE* state);
/* Only for a snapshot of the same channel count; 0 and nothing changes otherwise. */
AUDIO_API ReturnStatus AUDIOSIGNAL_RestoreState(_AUDIOSIGNAL* signal, const _AUDIOSIGNALSTATE* state);
AUDIO_API ReturnStatus AUDIOSIGNAL_ClearState(_AUDIOSIGNALSTATE* state);

/* ---- Tempo and timelines --------------------------------------------------------------------- */

/* -1.0 when unknown or for a null signal. */
AUDIO_API double AUDIOSIGNAL_Bpm(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetBpm(_AUDIOSIGNAL* signal, double bpm);
/* No estimate is made here: always 0. */
AUDIO_API int AUDIOSIGNAL_EvalBpm(_AUDIOSIGNAL* signal);
/* 1 when there is no beat record or it was computed for another change stamp. */
AUDIO_API bool AUDIOSIGNAL_BeatsNeedUpdate(_AUDIOSIGNAL* signal);
/* Negative values read as 0. */
AUDIO_API int64_t AUDIOSIGNAL_GetTimeReference(_AUDIOSIGNAL* signal);
/* Sets the time reference frame and stamps a metadata-only change. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ResetTimeReferenceEx(_AUDIOSIGNAL* signal, int64_t frame);
AUDIO_API bool AUDIOSIGNAL_SupportsTimecode(_AUDIOSIGNAL* signal);
AUDIO_API bool AUDIOSIGNAL_SupportsCDTime(_AUDIOSIGNAL* signal);
AUDIO_API uint32_t AUDIOSIGNAL_GetCurrentTimeline(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetCurrentTimeline(_AUDIOSIGNAL* signal, uint32_t timeline);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetTimelineOffset(_AUDIOSIGNAL* signal, int index, double seconds);
AUDIO_API double AUDIOSIGNAL_GetTimelineOffset(_AUDIOSIGNAL* signal, int index);

/* ---- Format and channels --------------------------------------------------------------------- */

/* 1 for 1 .. 32 channels and 10 .. 512000 Hz; otherwise 0 after a notice (92, 94 or 93) for the
   first limit broken, payloads int32* limit and int32* value. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SupportFormat(const _audio_format* format);
/* Installs the format, fixes its channel mask and identifies the channels. Touches no samples. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetFormat(_AUDIOSIGNAL* signal, const _audio_format* format);
/* Channel identities from the format's channel mask; 1 when every channel got one. */
AUDIO_API ReturnStatus AUDIOSIGNAL_IdentifyChannels(_AUDIOSIGNAL* signal);
/* Relabels the rate (regions keep their frames); 0 while a pipe is active. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetSampleRate(_AUDIOSIGNAL* signal, uint32_t sampleRate);
AUDIO_API int AUDIOSIGNAL_SampleRate(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_NumChannels(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_BitsPerSample(_AUDIOSIGNAL* signal);
/* Copy of the format (the null format for a null signal); answers out. */
AUDIO_API _audio_format* AUDIOSIGNAL_GetFormat(_audio_format* out, _AUDIOSIGNAL* signal);
AUDIO_API _audio_format* AUDIOSIGNAL_GetFormatRef(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_GetFormatString(_AUDIOSIGNAL* signal, char* buffer, int size);
/* Mask bit naming the channel; 0 outside 0 .. channels - 1. */
AUDIO_API uint64_t AUDIOSIGNAL_GetChannelId(_AUDIOSIGNAL* signal, int index);
AUDIO_API const char* AUDIOSIGNAL_GetChannelName(_AUDIOSIGNAL* signal, int index);
AUDIO_API const char* AUDIOSIGNAL_GetChannelShortName(_AUDIOSIGNAL* signal, int index);
/* A channel of the signal that is not disabled. */
AUDIO_API bool AUDIOSIGNAL_ChannelActive(_AUDIOSIGNAL* signal, int index);
/* Bit index of the low 32 disabled bits is clear (no test against the channel count). */
AUDIO_API bool AUDIOSIGNAL_ChannelIsActive(_AUDIOSIGNAL* signal, int index);
/* 1 when the state changed. */
AUDIO_API ReturnStatus AUDIOSIGNAL_EnableChannel(_AUDIOSIGNAL* signal, int index);
AUDIO_API ReturnStatus AUDIOSIGNAL_DisableChannel(_AUDIOSIGNAL* signal, int index);
AUDIO_API int AUDIOSIGNAL_NumActiveChannels(_AUDIOSIGNAL* signal);
AUDIO_API uint64_t AUDIOSIGNAL_GetActiveChannelMask(_AUDIOSIGNAL* signal);
AUDIO_API uint64_t AUDIOSIGNAL_GetDisabledChannelMask(_AUDIOSIGNAL* signal);
/* The format with the active channels (mask 0 when some channel is disabled); answers out. */
AUDIO_API _audio_format* AUDIOSIGNAL_GetActiveFormat(_audio_format* out, _AUDIOSIGNAL* signal);
/* The format with min(bits in mask, channels) channels; answers out. */
AUDIO_API _audio_format* AUDIOSIGNAL_GetMaskedFormat(_audio_format* out, _AUDIOSIGNAL* signal, uint64_t mask);
/* Zeroes frames x min(bits in mask, channels) floats; answers frames. */
AUDIO_API int64_t AUDIOSIGNAL_ClearAudioBuffer(_AUDIOSIGNAL* signal, uint64_t mask, float* buffer,
                                               int64_t frames);
/* Orders and clamps [*begin, *end] to the signal; 1 when a usable range remains. */
AUDIO_API ReturnStatus AUDIOSIGNAL_CheckAdjustRange(_AUDIOSIGNAL* signal, int64_t* begin, int64_t* end);
/* Seconds of the signal (0.0 for null); seconds of a frame (-1.0); frame of a time (-1). */
AUDIO_API double AUDIOSIGNAL_Length(_AUDIOSIGNAL* signal);
AUDIO_API double AUDIOSIGNAL_Time(_AUDIOSIGNAL* signal, int64_t frame);
AUDIO_API int64_t AUDIOSIGNAL_Sample(_AUDIOSIGNAL* signal, double seconds);

/* ---- Access locks ------------------------------------------------------------------------------ */

/* Shared access for readers, exclusive for writers (re-entrant for the writing thread). A thread
   never takes read access twice through the readers below: pass lock = false while holding one. */
AUDIO_API ReturnStatus AUDIOSIGNAL_GetReadAccess(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_TryReadAccess(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_ReleaseReadAccess(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_GetWriteAccess(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_ReleaseWriteAccess(_AUDIOSIGNAL* signal);
/* A hint: 1 while a writer waits for the lock. Long readers poll it and yield. */
AUDIO_API bool AUDIOSIGNAL_WriteAccessRequested(_AUDIOSIGNAL* signal);

/* ---- Sample reads -------------------------------------------------------------------------------- */
/* lock = true holds read access for the call. Interleaved readers answer the frames the last
   channel delivered, counting leading silence before frame 0; float readers zero-fill what lies
   outside the signal, integer readers leave the tail past the end untouched. */

/* Sets a pointer on a channel's list at frame; 0 when the channel has no list. */
AUDIO_API ReturnStatus AUDIOSIGNAL_InitAudioPointer(_AUDIOSIGNAL* signal, _AUDIOPOINTER* pointer,
                                                    int64_t frame, int channel);
AUDIO_API int64_t AUDIOSIGNAL_GetSamplesEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer, int64_t frames,
                                           bool lock);
/* Active channels packed in index order. */
AUDIO_API int64_t AUDIOSIGNAL_GetActiveSamplesEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer,
                                                 int64_t frames, bool lock);
/* Channels of the mask packed in index order. */
AUDIO_API int64_t AUDIOSIGNAL_GetMaskedSamplesEx(_AUDIOSIGNAL* signal, uint64_t mask, int64_t start,
                                                 float* buffer, int64_t frames, bool lock);
/* Frame f is the sample at start + f x step (step < 0 reads backwards; 0 reads nothing). */
AUDIO_API int64_t AUDIOSIGNAL_GetSamplesWithStepEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer,
                                                   int64_t frames, int step, bool lock);
AUDIO_API int64_t AUDIOSIGNAL_GetMaskedSamplesWithStepEx(_AUDIOSIGNAL* signal, uint64_t mask, int64_t start,
                                                         float* buffer, int64_t frames, int step, bool lock);
AUDIO_API int64_t AUDIOSIGNAL_GetSamples16Ex(_AUDIOSIGNAL* signal, int64_t start, int16_t* buffer,
                                             int64_t frames, bool lock);
/* With a disabled channel the whole buffer (frames x active) is zeroed first. */
AUDIO_API int64_t AUDIOSIGNAL_GetActiveSamples16Ex(_AUDIOSIGNAL* signal, int64_t start, int16_t* buffer,
                                                   int64_t frames, bool lock);
/* 128 x sample truncated and clipped to -128 .. 127. */
AUDIO_API int64_t AUDIOSIGNAL_GetSamples8Ex(_AUDIOSIGNAL* signal, int64_t start, signed char* buffer,
                                            int64_t frames, bool lock);
AUDIO_API int64_t AUDIOSIGNAL_GetChannelSamplesEx(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                  float* buffer, int64_t frames, bool lock);
AUDIO_API int64_t AUDIOSIGNAL_GetChannelSamples16Ex(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                    int16_t* buffer, int64_t frames, bool lock);
/* Mean over all channels (disabled ones included); answers frames. */
AUDIO_API int64_t AUDIOSIGNAL_GetMixedSamplesEx(_AUDIOSIGNAL* signal, int64_t start, float* buffer,
                                                int64_t frames, bool lock);
AUDIO_API double AUDIOSIGNAL_GetSampleEx(_AUDIOSIGNAL* signal, int channel, int64_t frame, bool lock);
/* Zero crossings (samples at p - 1 and p of opposite sign); -1 when none. */
AUDIO_API int64_t AUDIOSIGNAL_GetNextZeroCrossingEx(_AUDIOSIGNAL* signal, int channel, int64_t from);
AUDIO_API int64_t AUDIOSIGNAL_GetNextZeroCrossing(_AUDIOSIGNAL* signal, int64_t from);
AUDIO_API int64_t AUDIOSIGNAL_GetPrevZeroCrossingEx(_AUDIOSIGNAL* signal, int channel, int64_t from);
AUDIO_API int64_t AUDIOSIGNAL_GetPrevZeroCrossing(_AUDIOSIGNAL* signal, int64_t from);

/* ---- Channel measures and display reduction (no lock taken: hold read access) ---------------- */

AUDIO_API ReturnStatus AUDIOSIGNAL_GetChannelMinMaxEx(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                      int64_t count, float* min, float* max,
                                                      uint64_t* minPosition, uint64_t* maxPosition);
/* Samples whose magnitude exceeds 0.9999. */
AUDIO_API int64_t AUDIOSIGNAL_GetChannelNumSamplesClipped(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                          int64_t count);
AUDIO_API double AUDIOSIGNAL_GetChannelSamplesSum(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                  int64_t count);
AUDIO_API double AUDIOSIGNAL_GetChannelSamplesSum2(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                   int64_t count);
/* dB; minus infinity for a peak of 0. */
AUDIO_API double AUDIOSIGNAL_GetChannelPeakAmplitude(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                     int64_t count);
/* Percent of full scale. */
AUDIO_API double AUDIOSIGNAL_GetChannelDCOffset(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                int64_t count);
AUDIO_API double AUDIOSIGNAL_GetChannelTotalRMS(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                int64_t count, bool plus3dB);
AUDIO_API double AUDIOSIGNAL_GetChannelEnergy(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                              int64_t count);
/* 1 / largest magnitude (1.0 for silence, 0.0 when a channel cannot be measured). */
AUDIO_API double AUDIOSIGNAL_GetNormalizationFactor(_AUDIOSIGNAL* signal, int64_t start, int64_t count);
AUDIO_API double AUDIOSIGNAL_GetNormalizationChannelFactor(_AUDIOSIGNAL* signal, int channel, int64_t start,
                                                           int64_t count);
/* One pixel column: the pointer is kept by the caller between columns and ends on the range's end. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(_AUDIOSIGNAL* signal, _AUDIOPOINTER* pointer,
                                                                 int64_t start, int64_t count, float* min,
                                                                 float* max);
AUDIO_API ReturnStatus AUDIOSIGNAL_DisplaySum2FromAudioPointer(_AUDIOSIGNAL* signal, _AUDIOPOINTER* pointer,
                                                               int64_t start, int64_t count, double* sum2);

/* ---- Hash, metadata, region summaries and memory --------------------------------------------- */

/* SHA-1 over the rate (int32 LE), the channels (int16 LE) and every interleaved sample as a signed
   byte; the null hash for a null signal or while a pipe is active. Answers 1 (0 for a null out). */
AUDIO_API ReturnStatus AUDIOSIGNAL_GetSignalHash(uint8_t hash[ZKSHA1_DIGEST_SIZE], _AUDIOSIGNAL* signal);
AUDIO_API bool AUDIOSIGNAL_HasValidHash(_AUDIOSIGNAL* signal);
/* The metadata handle (no new reference), or null. */
AUDIO_API _AUDIOMETADATA* AUDIOSIGNAL_Metadata(_AUDIOSIGNAL* signal);
AUDIO_API _AUDIOMETADATA* AUDIOSIGNAL_MetadataRef(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_CreateMetadata(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_ClearMetadata(_AUDIOSIGNAL* signal);
/* Installs a duplicate of metadata (or none) and sends 86 with the parent. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ReplaceMetadata(_AUDIOSIGNAL* signal, _AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOSIGNAL_RemoveMetadata(_AUDIOSIGNAL* signal);
/* Whether saving with formatText keeps the metadata (false without metadata). */
AUDIO_API bool AUDIOSIGNAL_CanSaveMetadata(_AUDIOSIGNAL* signal, const char* formatText);
/* Rewrites the metadata of the existing file in place, between START and END (payload 1 of END
   points at the int result). 0 without metadata or fields, when START is refused, or when no
   metadata writer takes the container; the file's time and size are then left as they were. */
AUDIO_API ReturnStatus AUDIOSIGNAL_UpdateMetadata(_AUDIOSIGNAL* signal, const char* fileName,
                                                  const char* formatText);
AUDIO_API int AUDIOSIGNAL_NumEmbeddedRegions(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_NumRegions(_AUDIOSIGNAL* signal, int kind);
/* External region tracks of a region file type. */
AUDIO_API bool AUDIOSIGNAL_HasExternalRegions(_AUDIOSIGNAL* signal, int fileType);
AUDIO_API int AUDIOSIGNAL_HasExternalRegionsChanges(_AUDIOSIGNAL* signal, int fileType);
AUDIO_API uint64_t AUDIOSIGNAL_GetMaxExternalRegionsTimeStamp(_AUDIOSIGNAL* signal);
/* Bytes held; -1 when read access cannot be had. */
AUDIO_API int64_t AUDIOSIGNAL_SizeInMemory(_AUDIOSIGNAL* signal);
/* Lets the block cache give the sample memory back; 0 without waiting when read access is busy. */
AUDIO_API ReturnStatus AUDIOSIGNAL_FreeDataMemory(_AUDIOSIGNAL* signal);

ZK_END_DECLS

#endif
