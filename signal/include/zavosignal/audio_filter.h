/* Format filters: the descriptor every file format implements, and the registry that selects
   the filter for a file to read or write. */
#ifndef ZAVOSIGNAL_AUDIO_FILTER_H
#define ZAVOSIGNAL_AUDIO_FILTER_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

/* Capability mask of a filter or a tag. */
enum {
    AUDIO_CAP_RAWSTREAM = 0x1,       /* the file handle runs a disk thread and a byte buffer */
    AUDIO_CAP_OWNIO = 0x2,           /* the filter does its own file I/O */
    AUDIO_CAP_GENERATOR = 0x4,       /* opens without a file */
    AUDIO_CAP_SELFDESCRIBING = 0x10, /* container with metadata and regions, plain MIME type */
    AUDIO_CAP_HEADERLESS = 0x20,     /* MIME type carries rate and channels */
    AUDIO_CAP_TEXTSAMPLES = 0x40,
    AUDIO_CAP_ANYRATE = 0x80, /* any rate other than the twelve below */
    AUDIO_CAP_192000HZ = 1 << 8,
    AUDIO_CAP_96000HZ = 1 << 9,
    AUDIO_CAP_48000HZ = 1 << 10,
    AUDIO_CAP_44100HZ = 1 << 11,
    AUDIO_CAP_32000HZ = 1 << 12,
    AUDIO_CAP_24000HZ = 1 << 13,
    AUDIO_CAP_22050HZ = 1 << 14,
    AUDIO_CAP_16000HZ = 1 << 15,
    AUDIO_CAP_12000HZ = 1 << 16,
    AUDIO_CAP_11025HZ = 1 << 17,
    AUDIO_CAP_8000HZ = 1 << 18,
    AUDIO_CAP_6000HZ = 1 << 19,
    AUDIO_CAP_RATES = 0xFFF80, /* bits 7 to 19 */
    AUDIO_CAP_STEREO = 1 << 20,
    AUDIO_CAP_MONO = 1 << 21,
    AUDIO_CAP_6CHANNELS = 1 << 22,
    AUDIO_CAP_ANYCHANNELS = 1 << 23,
    AUDIO_CAP_16BITS = 1 << 24,
    AUDIO_CAP_8BITS_SIGNED = 1 << 25,
    AUDIO_CAP_8BITS_UNSIGNED = 1 << 26,
    AUDIO_CAP_32BITS_INT = 1 << 27,
    AUDIO_CAP_24BITS = 1 << 28,
    AUDIO_CAP_32BITS = 1 << 29, /* the only resolution bit that is tested */
    AUDIO_CAP_INTEGER = 1 << 30
};

/* flags of a filter. */
enum {
    AUDIO_FILTER_READ = 0x1,
    AUDIO_FILTER_WRITE = 0x2,
    AUDIO_FILTER_PROBE = 0x10,        /* takes part in content probing */
    AUDIO_FILTER_PROBE_BY_EXT = 0x20, /* probing needs the file's extension in `extensions` */
    AUDIO_FILTER_LARGE = 0x80
};

/* flags of a tag. */
enum {
    AUDIO_TAG_READ = 0x1,
    AUDIO_TAG_WRITE = 0x2,
    AUDIO_TAG_WRITE_METADATA = 0x8 /* the writer opens through openWriteWithMetadata */
};

/* Selection directions. */
enum { AUDIO_FILTER_DIRECTION_READ = 0, AUDIO_FILTER_DIRECTION_WRITE = 1 };

#define AUDIO_FORMAT_TAG_NAME_SIZE 48

/* A named sub-format of a filter ("WAVPCM", "PCM16BE"); the name used in format strings. */
typedef struct _sAUDIOFormatTag {
    char name[AUDIO_FORMAT_TAG_NAME_SIZE]; /* upper case, terminated */
    uint16_t containerTag;
    uint16_t coderTag;       /* bit 15 = big-endian variant */
    const char* description; /* "-" marks an alias of an earlier tag of the same filter */
    uint32_t capabilities;
    uint32_t flags;            /* AUDIO_TAG_* */
    const char* mimeType;      /* the MIME type that denotes exactly this tag, or null */
    const char* defaultParams; /* parameters the tag implies, or null */
    const char* fileDialogFilter;
    const char* extensions; /* "|mpc|", or null */
} _sAUDIOFormatTag;

typedef struct _sAUDIOFormatFilter _sAUDIOFormatFilter;

/* Operation slots. Samples cross them as interleaved 32-bit floats, full scale +-1.0; a reader or
   writer handle is whatever the open slot answered. */
typedef int (*AUDIOFILTER_InitializeFn)(void);
typedef int (*AUDIOFILTER_FinalizeFn)(void);
/* The stream is positioned at byte 0. */
typedef bool (*AUDIOFILTER_ProbeFn)(_HFile* stream);
typedef void* (*AUDIOFILTER_OpenReadFn)(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file,
                                        _audio_format* format, const char* params, int* error);
typedef int (*AUDIOFILTER_CloseFn)(void* handle);
typedef int (*AUDIOFILTER_SeekReadFn)(void* reader, int64_t frame);
/* Frames delivered; fewer than wanted ends the audio. */
typedef int64_t (*AUDIOFILTER_ReadFn)(void* reader, float* buffer, int64_t frames);
typedef double (*AUDIOFILTER_ReadProgressFn)(void* reader);
typedef int (*AUDIOFILTER_RewindFn)(void* reader);
/* Below 1 = unknown. */
typedef int64_t (*AUDIOFILTER_NumSamplesFn)(void* reader);
typedef const char* (*AUDIOFILTER_ExtraFormatInfoFn)(void* reader);
typedef uint64_t (*AUDIOFILTER_ChannelLayoutFn)(void* reader);
typedef void* (*AUDIOFILTER_OpenWriteFn)(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag,
                                         _AUDIOFILE* file, _audio_format* format, const char* params,
                                         int* error);
typedef void* (*AUDIOFILTER_OpenWriteWithMetadataFn)(const _sAUDIOFormatFilter* filter,
                                                     const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                                                     _audio_format* format, const char* params,
                                                     _AUDIOMETADATA* metadata, int* error);
typedef _AUDIOMETADATA* (*AUDIOFILTER_OutputMetadataFn)(void* writer);
/* Frames taken; 0 or less stops the writer. */
typedef int64_t (*AUDIOFILTER_WriteFn)(void* writer, const float* buffer, int64_t frames);
/* Called with the format and null. */
typedef bool (*AUDIOFILTER_CheckFormatFn)(const _audio_format* format, void* reserved);

/* A constant record defined by each filter; the registry keeps pointers. A null slot means the
   operation is not supported. */
struct _sAUDIOFormatFilter {
    const char* name; /* display name; unique among run-time additions */
    const char* description;
    const char* fileDialogFilter; /* "PCM Raw File (*.pcm;*.raw)|*.pcm;*.raw" */
    const char* fileTypeLabel;
    const char* extensions; /* "|pcm|flt|raw|", or null */
    const char* mimeTypes;  /* "|audio/l16|audio/l32f|", or null */
    const char* auxText;
    const _sAUDIOFormatTag* tags;
    int32_t numTags;
    int32_t reserved;      /* 0x00010000 */
    int32_t blockSize;     /* preferred frames per transfer */
    uint32_t capabilities; /* AUDIO_CAP_* */
    uint32_t flags;        /* AUDIO_FILTER_* */
    AUDIOFILTER_InitializeFn initialize;
    AUDIOFILTER_FinalizeFn finalize;
    AUDIOFILTER_ProbeFn probe;
    AUDIOFILTER_OpenReadFn openRead;
    AUDIOFILTER_CloseFn closeRead;
    AUDIOFILTER_SeekReadFn seekRead;
    AUDIOFILTER_ReadFn read;
    AUDIOFILTER_ReadProgressFn readProgress;
    AUDIOFILTER_RewindFn rewind;
    AUDIOFILTER_NumSamplesFn numSamples;
    AUDIOFILTER_ExtraFormatInfoFn extraFormatInfo;
    AUDIOFILTER_ChannelLayoutFn channelLayout;
    AUDIOFILTER_OpenWriteFn openWrite;
    AUDIOFILTER_OpenWriteWithMetadataFn openWriteWithMetadata;
    AUDIOFILTER_CloseFn closeWrite;
    AUDIOFILTER_OutputMetadataFn outputMetadata;
    AUDIOFILTER_WriteFn write;
    AUDIOFILTER_CheckFormatFn checkFormat;
};

typedef _sAUDIOFormatFilter _AUDIOFORMATFILTER;
typedef _sAUDIOFormatTag _AUDIOFORMATTAG;

#define AUDIO_MAX_RUNTIME_FORMAT_FILTERS 128

/* Registry. Indexes run over the built-in filters (fixed order) and then the run-time filters.
   Run-time changes are meant for start-up, while no selection runs. */

/* Appends a run-time filter and answers its initialize slot (1 without one). 0 for null, a
   full list, or a name already registered (the filter is then not initialised). */
AUDIO_API int AUDIO_AddFormatFilter(const _sAUDIOFormatFilter* filter);
/* Removes a run-time filter (the last entry takes its place) and answers its finalize slot
   (1 without one); 0 when it is not registered at run time. */
AUDIO_API int AUDIO_DelFormatFilter(const _sAUDIOFormatFilter* filter);
/* Start and stop of every filter: run-time ones first, then the built-in ones. */
AUDIO_API int AUDIO_LoadFormatFiltres(void);
AUDIO_API int AUDIO_InitializeFormatFilters(void);
AUDIO_API int AUDIO_FinalizeFormatFilters(void);
AUDIO_API int AUDIO_CountFormatFilters(void);
AUDIO_API const _sAUDIOFormatFilter* AUDIO_GetFormatFilter(int index);
/* Filters having all the capability bits and all the flag bits, built-in first; the first
   `capacity` go to out; answers the number of all matches. */
AUDIO_API int AUDIO_GetFormatFiltersEx(uint32_t capabilities, uint32_t flags, const _sAUDIOFormatFilter** out,
                                       int capacity);
AUDIO_API int AUDIO_CountFormatFiltersEx(uint32_t capabilities, uint32_t flags);

/* Picks the filter for reading (direction 0) or writing (1). stream: the opened file or null;
   extension with or without its "."; mimeType may carry ";" parameters; tagName: an upper-case
   tag name, "AUTO" (detect) or "EXT" (by extension). A read selection that finds nothing answers
   fallback; a stream that cannot be positioned at byte 0 gives null. */
AUDIO_API const _sAUDIOFormatFilter* AUDIO_SelectFormatFilter(int direction, _HFile* stream,
                                                              const char* extension, const char* mimeType,
                                                              const char* tagName,
                                                              const _sAUDIOFormatFilter* fallback);
/* Whether a filter reads (0) or writes (1) the format named by the first element of text. */
AUDIO_API bool AUDIO_SupportFormat(int direction, const char* text);

/* The built-in filters in their fixed order: the order of the built-in selection passes and of
   every listing. Each is an exported constant defined by its format's module; one that is not
   part of the library yet has no entry in the registry. */
// clang-format off
#define AUDIO_BUILTIN_FORMAT_FILTERS(X) \
    X(PCMLinearFormatFilter) \
    X(ALAWFormatFilter) \
    X(MULAWFormatFilter) \
    X(CAFFormatFilter) \
    X(ASIGFormatFilter) \
    X(WavePCMFormatFilter) \
    X(W64FormatFilter) \
    X(W64XLAWFormatFilter) \
    X(W64IMAFormatFilter) \
    X(W64GSM610FormatFilter) \
    X(W64ADPCMFormatFilter) \
    X(WaveLinearFormatFilter) \
    X(WaveALAWFormatFilter) \
    X(WaveMULAWFormatFilter) \
    X(WaveIEEEFloatFormatFilter) \
    X(WavePCMFormatFilterRF64) \
    X(WaveVorbisFormatFilter) \
    X(WaveIMAFormatFilter) \
    X(WaveVOXFormatFilter) \
    X(WaveADPCMFormatFilter) \
    X(WaveGSM610FormatFilter) \
    X(WaveCTADPCMFormatFilter) \
    X(WaveG72xFormatFilter) \
    X(DigitroDatFormatFilter) \
    X(NextSunFormatFilter) \
    X(AiffFormatFilter) \
    X(AifcFormatFilter) \
    X(NSPFormatFilter) \
    X(WSigFormatFilter) \
    X(VOCFormatFilter) \
    X(AD4FormatFilter) \
    X(GSMAMRFormatFilter) \
    X(AACFormatFilter) \
    X(MP3FormatFilter) \
    X(MP2ReadFormatFilter) \
    X(WAVMP3FormatFilter) \
    X(MP2FormatFilter) \
    X(MP4AACFormatFilter) \
    X(MP4ALACFormatFilter) \
    X(MP4AMRFormatFilter) \
    X(MP4FormatFilter) \
    X(QTFormatFilter) \
    X(VORBISFormatFilter) \
    X(OPUSFormatFilter) \
    X(FLACFormatFilter) \
    X(OGGFLACFormatFilter) \
    X(WAVPACKFormatFilter) \
    X(MPCFormatFilter) \
    X(TTAFormatFilter) \
    X(APEFormatFilter) \
    X(AC3FormatFilter) \
    X(DTSFormatFilter) \
    X(FFMPEGFormatFilter) \
    X(MKVVorbisFormatFilter) \
    X(MKVTTAFormatFilter) \
    X(LibSndFileDWVWRawFilter) \
    X(LibSndFileFormatFilter) \
    X(ZAVOFormatFilter) \
    X(ZAVORECOVERYFormatFilter) \
    X(DDPFormatFilter) \
    X(RawADPCMFormatFilter) \
    X(RawIMAFormatFilter) \
    X(RawVOXFormatFilter) \
    X(RawGSM610FormatFilter) \
    X(RawCTADPCMFormatFilter) \
    X(RawG722FormatFilter) \
    X(RawG72xFormatFilter) \
    X(RawADPCM4FormatFilter) \
    X(TxtTextFormatFilter) \
    X(DecTextFormatFilter) \
    X(HexTextFormatFilter) \
    X(OctTextFormatFilter) \
    X(FltTextFormatFilter) \
    X(DTMFFormatFilter) \
    X(TONEFormatFilter) \
    X(NOISEFormatFilter)
// clang-format on

#define AUDIO_BUILTIN_FORMAT_FILTER_COUNT 76

#define AUDIO_DECLARE_BUILTIN_FORMAT_FILTER(descriptor) AUDIO_API extern const _sAUDIOFormatFilter descriptor;
AUDIO_BUILTIN_FORMAT_FILTERS(AUDIO_DECLARE_BUILTIN_FORMAT_FILTER)
#undef AUDIO_DECLARE_BUILTIN_FORMAT_FILTER

ZK_END_DECLS

#endif
