/* Undo scripts and the undo and redo stacks of a document. Recorders take no lock: the caller
   holds edit or write access. Undo never loses audio: a script that cannot run, or whose opposite
   cannot be built, is refused before anything changes. */
#ifndef ZAVO_ZAVO_UNDO_H
#define ZAVO_ZAVO_UNDO_H

#include "zavosignal/audio_region.h"
#include "zavosignal/audio_signal.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* One sample value to restore. */
typedef struct ZAVOSAMPLEENTRY {
    int32_t channel;
    int64_t position;
    float value;
} ZAVOSAMPLEENTRY;

/* ---- Recording ----------------------------------------------------------------------------- */

/* The pending script of an undoable operation when one is open; otherwise a new script over the
   state (with a first action keeping the signal's time records when h has a signal). */
ZAVO_API _ZAVOUNDOSCRIPT* ZAVOUNDO_CreateUndoScript(_ZAVOAUDIO* h, const char* label, _ZAVOSTATE* state);
ZAVO_API ReturnStatus ZAVOUNDO_ChangeUndoLabel(_ZAVOUNDOSCRIPT* script, const char* text);
ZAVO_API ReturnStatus ZAVOUNDO_AddNoAction(_ZAVOUNDOSCRIPT* script);
/* The script takes over the caller's reference. */
ZAVO_API ReturnStatus ZAVOUNDO_ReplaceSignal(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_ReplacePastedSignal(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_AddSetSampleRate(_ZAVOUNDOSCRIPT* script, int sampleRate);
ZAVO_API ReturnStatus ZAVOUNDO_AddSwapChannels(_ZAVOUNDOSCRIPT* script);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertMetaData(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertTimecode(_ZAVOUNDOSCRIPT* script, int64_t timecode);
/* Keeps the signal's block lists (sharing their blocks); undo puts them back in place. */
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAudioBlocks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertRegion(_ZAVOUNDOSCRIPT* script, _AUDIOREGION* region);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertCreateRegion(_ZAVOUNDOSCRIPT* script, _AUDIOREGION* region);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertCreateRegions(_ZAVOUNDOSCRIPT* script, _AUDIOREGION** regions, int count);
/* Every region of the track (deleted ones included); all tracks for AddRevertAllRegions. */
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllTrackRegions(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllRegions(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertTrack(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllTracks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertTracks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertAllLinkedTracks(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertCreateTrack(_ZAVOUNDOSCRIPT* script, _AUDIOSIGNAL* signal, int track);
ZAVO_API ReturnStatus ZAVOUNDO_AddRevertSamples(_ZAVOUNDOSCRIPT* script, int count, const ZAVOSAMPLEENTRY* entries);

/* ---- Stacks and scripts ---------------------------------------------------------------------- */

/* Clears the redo stack and appends the script; a script that cannot be pushed is destroyed.
   The pending script of an undoable operation is left where it is (1). */
ZAVO_API ReturnStatus ZAVOUNDO_PushUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script);
/* A script without actions, or one the stacks cannot take, is destroyed (0). */
ZAVO_API ReturnStatus ZAVOUNDO_AppendUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script);
ZAVO_API _ZAVOUNDOSCRIPT* ZAVOUNDO_PopUndoScript(_ZAVOAUDIO* h);
ZAVO_API _ZAVOUNDOSCRIPT* ZAVOUNDO_NextUndoScript(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOUNDO_ExecuteUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script);
ZAVO_API ReturnStatus ZAVOUNDO_DestroyUndoScript(_ZAVOAUDIO* h, _ZAVOUNDOSCRIPT* script);
ZAVO_API ReturnStatus ZAVOUNDO_DestroyStack(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOUNDO_SizeInMemory(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOUNDO_FreeMemory(_ZAVOAUDIO* h);
/* Counts of the two stacks (0 when absent). */
ZAVO_API int ZAVOUNDO_UndoCount(_ZAVOAUDIO* h);
ZAVO_API int ZAVOUNDO_RedoCount(_ZAVOAUDIO* h);
ZAVO_API int ZAVOUNDO_Capacity(_ZAVOAUDIO* h);

/* ---- Document level ---------------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_UndoEx(_ZAVOAUDIO* h, bool noRedo);
ZAVO_API ReturnStatus ZAVOAUDIO_Redo(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_NextUndoLabel(_ZAVOAUDIO* h, char* buffer, int size);
ZAVO_API ReturnStatus ZAVOAUDIO_NextRedoLabel(_ZAVOAUDIO* h, char* buffer, int size);
ZAVO_API ReturnStatus ZAVOAUDIO_SetNextUndoLabel(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_DestroyUndoStack(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_UndoCheckPastSaved(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetUndoCheckPastSaved(_ZAVOAUDIO* h, bool check);
ZAVO_API ReturnStatus ZAVOAUDIO_BeginUndoableOperation(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_PushUndoableOperation(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_CancelUndoableOperation(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasUndoableOperation(_ZAVOAUDIO* h);
ZAVO_API _ZAVOSTATE* ZAVOAUDIO_SaveState(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_RestoreState(_ZAVOAUDIO* h, _ZAVOSTATE* saved);
ZAVO_API ReturnStatus ZAVOAUDIO_CreateUndoEx(_ZAVOAUDIO* h, const char* label, bool tryLockOnly);
ZAVO_API ReturnStatus ZAVOAUDIO_CreateUndo(_ZAVOAUDIO* h, const char* label);
/* Keeps the current signal in a new undo step and installs a duplicate to be changed in place. */
ZAVO_API ReturnStatus ZAVOAUDIO_CreateSignalUndo(_ZAVOAUDIO* h, const char* label);
/* A "Move Sample" step restoring the entries; before: the signal's change time before the stroke,
   or null. The caller holds write access; no change notice is sent. */
ZAVO_API ReturnStatus ZAVOAUDIO_PushSamplesUndoEx(_ZAVOAUDIO* h, int count, const ZAVOSAMPLEENTRY* entries,
                                                 const _ZKtime* before);
ZAVO_API ReturnStatus ZAVOAUDIO_PushSamplesUndo(_ZAVOAUDIO* h, int count, const ZAVOSAMPLEENTRY* entries);
ZAVO_API ReturnStatus ZAVOAUDIO_PushSampleUndo(_ZAVOAUDIO* h, int channel, int64_t position, float value);

ZK_END_DECLS

#endif
