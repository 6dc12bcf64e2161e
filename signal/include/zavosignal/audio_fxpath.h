/* Effect paths: an effect string ("FMTCONV[sr=48000]:GAIN[gain=6]") turned into a chain of effect
   instances for an input format, run either as a pipeline with one thread per stage between safe
   buffers, or synchronously block by block.

   Calling order for a threaded run: AUDIOFX_CreatePathEx; AUDIOFX_ConnectBuffers with the caller's
   input and output safe buffers; optional queries (block size, initial delay, formats, scale
   factor) to size the caller's side; AUDIOFX_ExecutePath; the caller feeds the input buffer from a
   thread of its own and finishes it, and drains the output buffer until it ends; AUDIOFX_Wait;
   collect extra tracks, regions and metadata; AUDIOFX_DestroyPath, which answers 0 when a stage
   failed. A caller that abandons a run cancels its own two buffers first (then AUDIOFX_Cancel or
   AUDIOFX_DestroyPath). A path runs once.

   Elements name registered descriptors (audio_effect.h). An unknown class or a format the
   effect refuses is logged and the element skipped; a failing Create fails the whole path. */
#ifndef ZAVOSIGNAL_AUDIO_FXPATH_H
#define ZAVOSIGNAL_AUDIO_FXPATH_H

#include "zavosignal/audio_effect.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOFXPATH _AUDIOFXPATH;

/* Keys that the path reads from or adds to an element's parameter text. */
AUDIO_API extern const char* const AUDIOFXPARAM_AllowReconfigure; /* "allow_reconfigure": added, 0 or 1 */
AUDIO_API extern const char* const AUDIOFXPARAM_Bypass;           /* "bypass": the stage starts bypassed */
AUDIO_API extern const char* const AUDIOFXPARAM_BufferTime;       /* "buffer_time": seconds of the stage's
                                                                     output buffer, default 5 */

#define AUDIOFX_MAX_STAGES 32

/* Path states. */
enum { AUDIOFX_STATE_BUILT = 0, AUDIOFX_STATE_RUNNING = 1, AUDIOFX_STATE_DRAINED = 2 };

/* Building. The chain is formatted printf-style. Null when no element was accepted, when a Create
   fails (every instance made so far is destroyed), for unbalanced brackets, and for a "buffer_time"
   below 1 or one whose buffer would not fit 2^31 bytes. At most 32 stages; the rest of the chain is
   ignored. */
AUDIO_API _AUDIOFXPATH* AUDIOFX_CreatePathEx(const _AUDIOFORMAT* input, bool allowReconfigure,
                                             const char* chainFormat, ...) ZK_PRINTF(3, 4);
/* Element i goes to stage i. Null for a null path or chain, or a path built without
   allowReconfigure; otherwise the path (failures of single elements are logged). */
AUDIO_API _AUDIOFXPATH* AUDIOFX_ReconfigurePath(_AUDIOFXPATH* path, const char* chainFormat, ...)
    ZK_PRINTF(2, 3);
/* Links the stages: the first reads input, the last writes output, inner buffers are created
   (never smaller than twice the largest lock a stage asks of them). 0 for a null path, input or
   output, a path that has run, or when an inner buffer cannot be made. The path never cancels or
   destroys the caller's buffers; any size works for them. */
AUDIO_API int AUDIOFX_ConnectBuffers(_AUDIOFXPATH* path, _SAFEBUFFER* input, _SAFEBUFFER* output);
AUDIO_API int AUDIOFX_GetBypass(_AUDIOFXPATH* path);
/* Sets the bypass of the path and of every stage; read anew by the stages for every block. */
AUDIO_API int AUDIOFX_SetBypass(_AUDIOFXPATH* path, int bypass);
/* Cancels the inner buffers, joins the stage threads, destroys every instance and the path.
   Answers 1 when every stage of the run ended well (also for a path never run), 0 when one
   failed or for a null path. */
AUDIO_API int AUDIOFX_DestroyPath(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_Reset(_AUDIOFXPATH* path);

/* Running. */
/* Starts one thread per stage. 0 for a null path, a path already run, an unconnected path, a
   Start slot that refuses, or a thread that cannot be started (no thread is then left). */
AUDIO_API int AUDIOFX_ExecutePath(_AUDIOFXPATH* path);
/* Join the stage threads (the results are kept for AUDIOFX_DestroyPath). AUDIOFX_Cancel also
   cancels the inner buffers first, so that the stages stop early. 0 for a null path or one that
   was never started. */
AUDIO_API int AUDIOFX_Wait(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_Cancel(_AUDIOFXPATH* path);
/* One block through every stage on the calling thread, without threads or buffers: no latency is
   trimmed and nothing is padded or flushed. *inFrames: input frames, then what the first stage
   consumed; *outFrames: room in out, then frames written. in and out may overlap for a one-stage
   copy. Meant for effects that keep the frame count and channel counts bounded by the two ends. */
AUDIO_API int AUDIOFX_ProcessSamples(_AUDIOFXPATH* path, const float* in, int64_t* inFrames, float* out,
                                     int64_t* outFrames, bool last);

/* Queries. */
AUDIO_API int AUDIOFX_GetState(_AUDIOFXPATH* path);            /* -1 for null */
AUDIO_API int AUDIOFX_SetState(_AUDIOFXPATH* path, int state); /* the signal core marks 2 */
AUDIO_API int AUDIOFX_IsRegionsOnly(_AUDIOFXPATH* path);       /* a stage has flag 0x2000 */
AUDIO_API int AUDIOFX_CountStages(_AUDIOFXPATH* path);
AUDIO_API _AUDIOFORMAT AUDIOFX_GetInputFormat(_AUDIOFXPATH* path);
AUDIO_API _AUDIOFORMAT AUDIOFX_GetOutputFormat(_AUDIOFXPATH* path);
AUDIO_API int64_t AUDIOFX_MapLengthToOutput(_AUDIOFXPATH* path, int64_t frames);
AUDIO_API int64_t AUDIOFX_MapInputToOutput(_AUDIOFXPATH* path, int64_t position);
AUDIO_API int64_t AUDIOFX_MapOutputToInput(_AUDIOFXPATH* path, int64_t position);
AUDIO_API double AUDIOFX_GetTailTime(_AUDIOFXPATH* path);
AUDIO_API double AUDIOFX_GetLatency(_AUDIOFXPATH* path);
AUDIO_API double AUDIOFX_GetScaleFactor(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_OutputRegions(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_InitialDelay(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_BlockSize(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_ContainsFX(_AUDIOFXPATH* path, void* handle);
/* Metadata of every stage merged into the first; the caller owns it. */
AUDIO_API _AUDIOMETADATA* AUDIOFX_GetMetadata(_AUDIOFXPATH* path);
/* Extra region tracks, numbered from 0 across the stages in chain order; count them first. */
AUDIO_API int AUDIOFX_CountExtraTracks(_AUDIOFXPATH* path);
AUDIO_API int AUDIOFX_GetExtraTrackUniqId(_AUDIOFXPATH* path, int index, char* buffer, int size);
AUDIO_API int AUDIOFX_GetExtraTrackLabel(_AUDIOFXPATH* path, int index, char* buffer, int size);
AUDIO_API int AUDIOFX_GetExtraTrackOptions(_AUDIOFXPATH* path, int index);
/* The next region of the stages, owned by the caller; call until null. trackIndex (or null)
   receives the path's track number of the region (0 for the signal's own track). */
AUDIO_API _AUDIOREGION* AUDIOFX_GetRegion(_AUDIOFXPATH* path, int* trackIndex);

ZK_END_DECLS

#endif
