/* Effect descriptors and their registry.

   Every effect an effect string can name ("GAIN[gain=6]") is described by one static record: its
   names, default block size, accepted formats, flags and thirty operation slots. The registry
   keeps pointers to registered records (it never copies them); effect paths find descriptors by
   class name and drive the instances only through the slots.

   Slot contract: "handle" is what Create answered; frame counts are signed 64-bit values passed by
   address, read on entry and rewritten on return; samples are interleaved 32-bit floats in the
   channel count of the format concerned; int and bool results are nonzero for success. An empty
   (null) slot means "not supported", with the default given beside it. */
#ifndef ZAVOSIGNAL_AUDIO_EFFECT_H
#define ZAVOSIGNAL_AUDIO_EFFECT_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

typedef struct _SAFEBUFFER _SAFEBUFFER;
typedef struct _AUDIOREGION _AUDIOREGION;
typedef struct _AUDIOEFFECTFILTER _AUDIOEFFECTFILTER;

/* Flags of a descriptor. */
enum {
    AUDIOFX_FLAG_PROCESS = 0x4,             /* has Process (required then) */
    AUDIOFX_FLAG_OWN_LOOP = 0x8,            /* runs ProcessLoop on its thread over the buffers handed to it */
    AUDIOFX_FLAG_FORMAT_CONV = 0x10,        /* the format converter; nothing reads it */
    AUDIOFX_FLAG_CHANGES_LENGTH = 0x20,     /* no count of held frames, nothing padded at the end */
    AUDIOFX_FLAG_REGIONS = 0x40,            /* produces regions through GetRegion */
    AUDIOFX_FLAG_MAIN_THREAD = 0x1000,      /* instances are created on the main thread */
    AUDIOFX_FLAG_REGIONS_ONLY = 0x2000,     /* the path keeps its input signal, adding only regions */
    AUDIOFX_FLAG_SYNCHRONOUS = 0x4000,      /* every block yields as many frames as it took */
    AUDIOFX_FLAG_OFFLINE_OFFTHREAD = 0x8000 /* with 0x1000: may be created off the main thread offline */
};

/* Format mask accepting every rate and channel count. */
#define AUDIOFX_ANY_FORMAT 0x3bffff80u
/* The rate and channel bits of a format mask. */
#define AUDIOFX_RATE_CHANNEL_BITS 0xffff80u

#define AUDIOFX_MAX_EFFECT_FILTERS 256
#define AUDIOFX_DESCRIPTOR_VERSION 0x10000

typedef int (*AUDIOFX_InitializeFn)(void);
typedef int (*AUDIOFX_FinalizeFn)(const _AUDIOEFFECTFILTER* descriptor);
typedef bool (*AUDIOFX_SupportsFormatFn)(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format,
                                         const char* params);
typedef void* (*AUDIOFX_CreateFn)(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format,
                                  const char* params);
typedef int (*AUDIOFX_ReconfigureFn)(void* handle, const char* params);
typedef int (*AUDIOFX_ProcessFn)(void* handle, const float* in, int64_t* inFrames, float* out,
                                 int64_t* outFrames, bool last);
typedef int (*AUDIOFX_AnalyzeFn)(void* handle, const float* in, int64_t* inFrames);
typedef int (*AUDIOFX_FlushFn)(void* handle, float* out, int64_t* outFrames);
typedef int (*AUDIOFX_HandleFn)(void* handle);
typedef bool (*AUDIOFX_StartFn)(void* handle);
typedef _AUDIOFORMAT* (*AUDIOFX_GetOutputFormatFn)(_AUDIOFORMAT* out, void* handle);
typedef int64_t (*AUDIOFX_MapFn)(void* handle, int64_t value);
typedef bool (*AUDIOFX_SetBufferFn)(void* handle, _SAFEBUFFER* buffer, int reserved);
typedef _AUDIOREGION* (*AUDIOFX_GetRegionFn)(void* handle);
typedef _AUDIOMETADATA* (*AUDIOFX_GetMetadataFn)(void* handle);
typedef double (*AUDIOFX_SecondsFn)(void* handle);
typedef bool (*AUDIOFX_ExtraTrackTextFn)(void* handle, int index, char* buffer, int size);
typedef int (*AUDIOFX_ExtraTrackOptionsFn)(void* handle, int index);

/* The record belongs to whoever registers it and must stay valid while registered. */
struct _AUDIOEFFECTFILTER {
    const char* displayName; /* "Gain" */
    const char* className;   /* "GAIN": the name in effect strings, unique in the registry */
    const char* description; /* "Apply gain" */
    void* reserved;          /* null */
    int32_t version;         /* AUDIOFX_DESCRIPTOR_VERSION */
    int32_t blockSize;       /* default frames per block, used when the BlockSize slot is empty */
    int32_t count1, count2;  /* 1 and 1 */
    uint32_t formatMask;     /* accepted rate and channel bits (AUDIO_FormatFilterMaskFromAudioFormat) */
    uint32_t flags;          /* AUDIOFX_FLAG_* */

    /* Once by AUDIO_AddEffectFilter before the descriptor is added; 0 refuses the registration. */
    AUDIOFX_InitializeFn Initialize;
    /* By AUDIO_DelEffectFilter after the removal; its result is the removal's (1 when empty). */
    AUDIOFX_FinalizeFn Finalize;
    /* After the format-mask test; false refuses the format. Empty: the mask alone decides. */
    AUDIOFX_SupportsFormatFn SupportsFormat;
    /* Once per element of an effect string; params also hold "allow_reconfigure" 0 or 1. Required. */
    AUDIOFX_CreateFn Create;
    /* Empty: the element cannot be reconfigured. */
    AUDIOFX_ReconfigureFn Reconfigure;
    /* in-frames: input frames on entry, consumed on return; out-frames: room on entry, written on
       return. in is null with 0 frames when draining without a Flush slot. 0 fails the stage. */
    AUDIOFX_ProcessFn Process;
    /* For effects without Process: consumes input, the stage forwards it unchanged. */
    AUDIOFX_AnalyzeFn Analyze;
    /* After the end of input, repeatedly until it writes 0 frames. Empty: Process with null input. */
    AUDIOFX_FlushFn Flush;
    /* End of input of a sample-synchronous effect; its result is the stage's result. */
    AUDIOFX_HandleFn Finish;
    /* Required. */
    AUDIOFX_HandleFn Destroy;
    /* Once per run, for every stage before any thread starts; false refuses the run. */
    AUDIOFX_StartFn Start;
    AUDIOFX_HandleFn Reset;
    /* The instance's output format. Empty: the input format. */
    AUDIOFX_GetOutputFormatFn GetOutputFormat;
    /* Empty: MapInputToOutput. */
    AUDIOFX_MapFn MapLengthToOutput;
    /* Empty: unchanged. */
    AUDIOFX_MapFn MapInputToOutput;
    AUDIOFX_MapFn MapOutputToInput;
    /* With AUDIOFX_FLAG_OWN_LOOP: the body of the instance's thread; reads its input buffer to the
       end, writes and finishes its output buffer. */
    AUDIOFX_HandleFn ProcessLoop;
    AUDIOFX_SetBufferFn SetInputBuffer;
    AUDIOFX_SetBufferFn SetOutputBuffer;
    /* After the run, repeatedly until null; the caller owns each region. */
    AUDIOFX_GetRegionFn GetRegion;
    /* After the run; the caller owns the result. */
    AUDIOFX_GetMetadataFn GetMetadata;
    /* Frames; empty: 0. */
    AUDIOFX_HandleFn InitialDelay;
    /* Frames per input block; empty: blockSize. */
    AUDIOFX_HandleFn BlockSize;
    /* Seconds of output dropped from the start; empty: 0. */
    AUDIOFX_SecondsFn Latency;
    /* Seconds; empty: 0. */
    AUDIOFX_SecondsFn TailTime;
    /* Output length / input length; empty: 1. */
    AUDIOFX_SecondsFn ScaleFactor;
    /* Region tracks the effect adds; empty: 0. */
    AUDIOFX_HandleFn CountExtraTracks;
    AUDIOFX_ExtraTrackTextFn ExtraTrackUniqId;
    AUDIOFX_ExtraTrackTextFn ExtraTrackLabel;
    AUDIOFX_ExtraTrackOptionsFn ExtraTrackOptions;
};

/* Registry: a table of AUDIOFX_MAX_EFFECT_FILTERS pointers in registration order. Registration and
   removal happen while libraries start and end; look-ups may come from any thread. */

/* 1 when added. 0 for null, a full table or a class name already registered (byte-exact), without
   a message; 0 with "AUDIO_AddEffectFilter: Invalid or malformed effect filter %s!" for a record
   without class name, Create or Destroy, with flag 0x4 and no Process, with flag 0x8 and a missing
   ProcessLoop, SetInputBuffer or SetOutputBuffer, or whose Initialize answers 0. */
AUDIO_API int AUDIO_AddEffectFilter(const _AUDIOEFFECTFILTER* descriptor);
/* Removes the very record (the last entry takes its place) and answers its Finalize (1 when empty);
   0 when it is not registered. */
AUDIO_API int AUDIO_DelEffectFilter(const _AUDIOEFFECTFILTER* descriptor);
/* Registers the built-in descriptors of this build in their fixed order; answers the result of
   the last registration. */
AUDIO_API int AUDIO_InitializeEffectFilters(void);
/* Removes every descriptor, each Finalize running once. */
AUDIO_API void AUDIO_FinalizeEffectFilters(void);
/* The first registered descriptor whose class name equals name ignoring case; null when none. */
AUDIO_API const _AUDIOEFFECTFILTER* AUDIO_GetEffectFilterByShortName(const char* name);
/* Number of registered descriptors and the one at an index (null outside 0 .. count-1). */
AUDIO_API int AUDIO_CountEffectFilters(void);
AUDIO_API const _AUDIOEFFECTFILTER* AUDIO_GetEffectFilter(int index);
/* Whether the effect string (printf-style) can run on format: every element (at most 32) names a
   registered class that accepts the format (mask, then SupportsFormat). Every element is tested
   against the same format. With a null format only the classes are checked. 0 for an empty or
   null chain. */
AUDIO_API int AUDIO_SupportEffectFilters(const _AUDIOFORMAT* format, const char* chainFormat, ...)
    ZK_PRINTF(2, 3);

/* The built-in descriptors in their fixed registration order. Each is an exported constant defined
   by its effect's module; an effect that is not part of this build yet is simply left out, so an
   effect joins the built-ins by defining its descriptor. */
// clang-format off
#define AUDIO_BUILTIN_EFFECT_FILTERS(X) \
    X(FormatConversorEffect) \
    X(QuantizerEffect) \
    X(GainEffect) \
    X(AroEffect) \
    X(GainEnvelopeEffect) \
    X(FadeEffect) \
    X(FilterEffect) \
    X(EqEffect) \
    X(DelayEffect) \
    X(HardLimitEffect) \
    X(DynamicsEffect) \
    X(AddNoiseEffect) \
    X(MixEffect) \
    X(ToneSuppressEffect) \
    X(NoiseSupEffect) \
    X(AGCEffect) \
    X(MultiChannelAECEffect) \
    X(KepzMultiChannelVad) \
    X(KepzEchoCancelator) \
    X(ConferenceEffect) \
    X(DetectDtmfEffect) \
    X(AddRegionEffect) \
    X(NoiseReductionEffect) \
    X(PreEmphasisEffect) \
    X(ANREffect) \
    X(ExternalEffect) \
    X(StretchEffect) \
    X(SignalSmithStretchEffect) \
    X(MVadEffect)
// clang-format on

#define AUDIO_BUILTIN_EFFECT_FILTER_COUNT 29

#define AUDIO_DECLARE_BUILTIN_EFFECT_FILTER(descriptor) AUDIO_API extern const _AUDIOEFFECTFILTER descriptor;
AUDIO_BUILTIN_EFFECT_FILTERS(AUDIO_DECLARE_BUILTIN_EFFECT_FILTER)
#undef AUDIO_DECLARE_BUILTIN_EFFECT_FILTER

ZK_END_DECLS

#endif
