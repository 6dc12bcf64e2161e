/* Region edits on a signal: creating, inserting, deleting, disposing and changing regions one by
   one while the signal's list stays in time order. Times are seconds, displacements of
   AUDIOSIGNAL_OffsetRegion and AUDIOSIGNAL_OffsetSelectedRegions are frames.
   Deleting only marks a region deleted (an undo can revive it) until
   AUDIOSIGNAL_DisposeDeletedRegions frees it. Changes are recorded with
   AUDIOSIGNAL_SetRegionModified; most calls end with the region-changed notice, sent after the
   signal's access was released: ZKNOTIFY_SendEvent(signal, 0, AUDIOSIGNAL_NOTIFY_REGIONS_CHANGED,
   owner of the signal, null). */
#ifndef ZAVOSIGNAL_AUDIO_REGIONEDIT_H
#define ZAVOSIGNAL_AUDIO_REGIONEDIT_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_region.h"

ZK_BEGIN_DECLS

/* The region-changed notice: the signal's regions changed and must be redrawn or saved. */
#define AUDIOSIGNAL_NOTIFY_REGIONS_CHANGED 87

/* Flags of AUDIOSIGNAL_AddRegionToTrackEx2 and AUDIOSIGNAL_CreateRegionsOnTrack. */
enum {
    AUDIOSIGNAL_ADDREGION_LOOP = 0x1,
    AUDIOSIGNAL_ADDREGION_TEMPORARY = 0x2,
    AUDIOSIGNAL_ADDREGION_READONLY = 0x4
};
/* Flags of AUDIOSIGNAL_DeleteRegion and AUDIOSIGNAL_UndeleteRegion. */
enum { AUDIOSIGNAL_DELETEREGION_FORCE = 0x10, AUDIOSIGNAL_DELETEREGION_NORECORD = 0x20 };

/* ---- Creating and inserting ------------------------------------------------------------------------- */

/* Places region (kept by the caller on failure) on track (< 0: its own) at begin (< 0: its own),
   shortened to the signal's end: under a region of parentTrack containing it when the region has
   the has-parent flag and both tracks are >= 1, else in the list. Refuses a missing track, a
   begin past the end, a marker off track 0, nothing left inside the signal and, with
   refuseDuplicates, a region matching at whole milliseconds. Takes write access; no notice. */
AUDIO_API ReturnStatus AUDIOSIGNAL_InsertRegionEx(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int track,
                                                  int parentTrack, bool refuseDuplicates, double begin);
/* New region over the two times (either order) clamped to the signal; a marker for an empty
   range, a loop with AUDIOSIGNAL_ADDREGION_LOOP on track 0. Owned by the signal; null on failure. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_AddRegionToTrackEx2(_AUDIOSIGNAL* signal, unsigned flags,
                                                        const char* label, const char* comment,
                                                        const char* idText, int track, double time1,
                                                        double time2);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_AddRegion(_AUDIOSIGNAL* signal, const char* label, const char* comment,
                                              double begin, double end);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_AddMarker(_AUDIOSIGNAL* signal, const char* label, double time);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_AddLoop(_AUDIOSIGNAL* signal, const char* label, double begin,
                                            double end);
/* One region on every track of the linked chain holding track, each the only child of the one
   above; out (room for AUDIOREGION_MAX_TRACKS) gets them with the region on track first. The
   number created, 0 on failure (nothing is left behind). */
AUDIO_API int AUDIOSIGNAL_CreateRegionsOnTrack(_AUDIOSIGNAL* signal, unsigned flags, const char* label,
                                               const char* comment, const char* idText, int track,
                                               double time1, double time2, _AUDIOREGION** out);
/* A marker for every chapter found in metadata. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ReadRegionsFromChaptersMetadata(_AUDIOSIGNAL* signal,
                                                                   _AUDIOMETADATA* metadata);

/* ---- Deleting and disposing ------------------------------------------------------------------------------
 */

/* The siblings left share the parent by their lengths. Answers the recorded result (1 with
   AUDIOSIGNAL_DELETEREGION_NORECORD), 0 when the region refuses. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DeleteRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, unsigned flags);
AUDIO_API ReturnStatus AUDIOSIGNAL_UndeleteRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, unsigned flags);
/* Deletes the top-level regions of track whose first-child chain has nothing on the next track;
   0 for a missing track. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DeleteAllRegionsOfTrack(_AUDIOSIGNAL* signal, int track);
/* Frees every region (the signal does this when destroyed). No lock, no notice. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DisposeRegions(_AUDIOSIGNAL* signal);
/* Frees deleted regions at every depth. */
AUDIO_API ReturnStatus AUDIOSIGNAL_DisposeDeletedRegions(_AUDIOSIGNAL* signal);

/* ---- Changing one region
 * ------------------------------------------------------------------------------------ */

AUDIO_API ReturnStatus AUDIOSIGNAL_ChangeRegionLabel(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                     const char* label);
AUDIO_API ReturnStatus AUDIOSIGNAL_ChangeRegionComment(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                       const char* comment);
AUDIO_API ReturnStatus AUDIOSIGNAL_ChangeRegionChannel(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                       int channel);
/* Plain region: clears the comment, then makes it a loop (only on track 0). */
AUDIO_API ReturnStatus AUDIOSIGNAL_ConvertRegionToLoop(_AUDIOSIGNAL* signal, _AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOSIGNAL_ConvertLoopToRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOSIGNAL_ChangeRegionTrackIndex(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                          int track);
/* Moves the region's top-level ancestor so that region begins at begin, and re-sorts. */
AUDIO_API bool AUDIOSIGNAL_MoveRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, double begin);
/* AUDIOREGION_ChangeBegin / AUDIOREGION_ChangeEnd, then re-sorting. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ChangeRegionBegin(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int mode,
                                                     double seconds);
AUDIO_API ReturnStatus AUDIOSIGNAL_ChangeRegionEnd(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int mode,
                                                   double seconds);
AUDIO_API ReturnStatus AUDIOSIGNAL_OffsetRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region, int64_t frames);
/* Moves the selected editable top-level regions of track together, kept inside the signal, and
   puts them back in time order. No lock, no notice. */
AUDIO_API ReturnStatus AUDIOSIGNAL_OffsetSelectedRegions(_AUDIOSIGNAL* signal, int64_t frames, int track);
/* target takes source's data; the notice, then the change is recorded for target. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ReplaceRegionEx(_AUDIOSIGNAL* signal, _AUDIOREGION* source,
                                                   _AUDIOREGION* target, bool withChildren);
AUDIO_API ReturnStatus AUDIOSIGNAL_ReplaceRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* source,
                                                 _AUDIOREGION* target);
/* Moves the top-level regions of one track to another (locked ones stay); 0 for a missing track. */
AUDIO_API ReturnStatus AUDIOSIGNAL_MoveTrackRegions(_AUDIOSIGNAL* signal, int fromTrack, int toTrack);
AUDIO_API ReturnStatus AUDIOSIGNAL_AdjustRegionChildShares(_AUDIOSIGNAL* signal);
/* Merging is not offered: always 0. */
AUDIO_API ReturnStatus AUDIOSIGNAL_MergeRegions(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_CanMergeSelectedRegions(_AUDIOSIGNAL* signal);

ZK_END_DECLS

#endif
