/* Region trees: a region may be divided into children that cover it end to end. A child's times
   are fractions of its parent (shares), so moving or stretching a parent carries its children.
   Deleted children keep their last shares and are skipped by every reader; the other children's
   length shares add up to 1. A child lies on a higher-numbered track than its parent.
   None of these calls takes a lock: signal-level callers hold the signal's access. */
#ifndef ZAVOSIGNAL_AUDIO_REGIONTREE_H
#define ZAVOSIGNAL_AUDIO_REGIONTREE_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_region.h"

ZK_BEGIN_DECLS

/* An action over one region for AUDIOREGION_ProcessChilds: non-zero on success. */
typedef int (*AUDIOREGION_ACTION)(_AUDIOREGION* region);

/* ---- Shares and insertion ---------------------------------------------------------------------- */

/* Shares of the non-deleted children from their data lengths; when those lengths add up to 0 the
   children share the parent equally. 1, also for null or no children. */
AUDIO_API ReturnStatus AUDIOREGION_AdjustChildShares(_AUDIOREGION* region);
/* Writes each non-deleted child's current begin and length into its data (before a tree edit). */
AUDIO_API ReturnStatus AUDIOREGION_AdjustChildValues(_AUDIOREGION* region);
/* Links child into parent's children before the first one whose data begin is not below its own,
   then recomputes the shares. Does not set the child's parent pointer. 0 for a null argument. */
AUDIO_API ReturnStatus AUDIOREGION_InsertChildRegion(_AUDIOREGION* parent, _AUDIOREGION* child);
/* Gives region private data, inserts it under parent and sets its parent pointer; 1 at once when
   its parent already compares equal. For regions without parent. */
AUDIO_API ReturnStatus AUDIOREGION_SetParent(_AUDIOREGION* region, _AUDIOREGION* parent);
/* Reverses the order of the children at every depth (a reversed time axis). */
AUDIO_API ReturnStatus AUDIOREGION_RevertChilds(_AUDIOREGION* region);

/* ---- Navigation (null or false for null) ---------------------------------------------------------- */

AUDIO_API _AUDIOREGION* AUDIOREGION_GetParent(_AUDIOREGION* region);
/* The outermost ancestor; the region itself when top-level. */
AUDIO_API _AUDIOREGION* AUDIOREGION_TopParent(_AUDIOREGION* region);
/* First / last child that is not deleted. */
AUDIO_API _AUDIOREGION* AUDIOREGION_GetFirstChild(_AUDIOREGION* region);
AUDIO_API _AUDIOREGION* AUDIOREGION_GetLastChild(_AUDIOREGION* region);
/* Nearest previous / next sibling that is not deleted. */
AUDIO_API _AUDIOREGION* AUDIOREGION_GetBrother(_AUDIOREGION* region);
AUDIO_API _AUDIOREGION* AUDIOREGION_GetSister(_AUDIOREGION* region);
/* Has a child list (deleted children count). */
AUDIO_API bool AUDIOREGION_IsParent(_AUDIOREGION* region);
/* Has a parent pointer. */
AUDIO_API bool AUDIOREGION_IsChild(_AUDIOREGION* region);
/* The has-parent flag or a parent pointer. */
AUDIO_API bool AUDIOREGION_HasParent(_AUDIOREGION* region);
/* HasParent and a previous / next sibling pointer (deleted siblings count). */
AUDIO_API bool AUDIOREGION_HasBrother(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_HasSister(_AUDIOREGION* region);
/* -1 without parent; else the parent's non-deleted children that do not share the region's data. */
AUDIO_API int AUDIOREGION_GetNumSiblings(_AUDIOREGION* region);
/* Editable, and for a child at least one sibling: a parent never loses its last child. */
AUDIO_API bool AUDIOREGION_CanDelete(_AUDIOREGION* region);
/* Some non-deleted child is selected or can merge its own children. */
AUDIO_API bool AUDIOREGION_CanMergeChilds(_AUDIOREGION* region);
/* A region on track is found following first-child links down (deleted ones included). */
AUDIO_API bool AUDIOREGION_HasChildInTrack(_AUDIOREGION* region, int track);

/* ---- Descendants ----------------------------------------------------------------------------------- */

/* Descendants reached through non-deleted children. */
AUDIO_API int AUDIOREGION_GetNumDescendents(_AUDIOREGION* region);
/* Those descendants in pre-order, at most capacity; answers how many were written. */
AUDIO_API int AUDIOREGION_GetDescendents(_AUDIOREGION* region, _AUDIOREGION** out, int capacity);
/* All descendants at every depth, deleted ones included. */
AUDIO_API int AUDIOREGION_CountNumDescendents(_AUDIOREGION* region);
/* Unlinks and disposes every deleted child at every depth, with its subtree. */
AUDIO_API ReturnStatus AUDIOREGION_DisposeDeletedChilds(_AUDIOREGION* region);

/* ---- Track-filtered traversal ---------------------------------------------------------------------
   selector may be null (every region); track < 0 visits every child and descends into all of them;
   track >= 0 tests children on that track without descending into them, descends untested into
   children on lower tracks and skips children on higher tracks. begin and end (seconds) go to the
   selector unchanged; the selector, not these calls, decides about deleted regions. */

AUDIO_API int AUDIOREGION_CountChildsOfTrack(_AUDIOREGION* region, AUDIOREGION_SELECTOR selector,
                                             uint64_t parameter, int track, double begin, double end);
AUDIO_API int AUDIOREGION_GetChildsOfTrack(_AUDIOREGION* region, _AUDIOREGION** out, int capacity,
                                           AUDIOREGION_SELECTOR selector, uint64_t parameter, int track,
                                           double begin, double end);
/* Calls action on each matching descendant; 1 when every call answered non-zero. */
AUDIO_API ReturnStatus AUDIOREGION_ProcessChilds(_AUDIOREGION* region, AUDIOREGION_SELECTOR selector,
                                                 AUDIOREGION_ACTION action, int track, uint64_t parameter,
                                                 double begin, double end);

/* ---- Searches among children ----------------------------------------------------------------------- */

/* First descendant in pre-order (deleted subtrees skipped) with exactly that begin and end (when
   >= 0), on track (when >= 0), with that label and comment (when given). Searches only below a
   region whose track is below track: a negative track finds nothing. */
AUDIO_API _AUDIOREGION* AUDIOREGION_FindChildRegion(_AUDIOREGION* region, int track, const char* label,
                                                    const char* comment, double begin, double end);
/* Descends through the children containing [begin, end] to the one on track (>= 0); null when no
   child contains the interval. */
AUDIO_API _AUDIOREGION* AUDIOREGION_FindChildRegionBetween(_AUDIOREGION* region, int track, double begin,
                                                           double end);

/* ---- Time edits ---------------------------------------------------------------------------------------
   On success they answer AUDIOSIGNAL_SetRegionModified for the region (0 when nothing could be
   recorded, for example without a signal). Locked and read-only regions keep their times. */

/* Moves the region's outermost editable ancestor by seconds, kept inside [0, signal length]
   (no upper bound without a signal). A displacement of 0 answers 1 for an editable region. */
AUDIO_API ReturnStatus AUDIOREGION_Offset(_AUDIOREGION* region, _AUDIOSIGNAL* signal, double seconds);
/* Moves the begin / end edge. Mode 0 moves the boundary with the neighbouring sibling (or the
   parent's edge for an outer child); mode 1 stretches the parent instead. */
AUDIO_API ReturnStatus AUDIOREGION_ChangeBegin(_AUDIOREGION* region, int mode, _AUDIOSIGNAL* signal,
                                               double seconds);
AUDIO_API ReturnStatus AUDIOREGION_ChangeEnd(_AUDIOREGION* region, int mode, _AUDIOSIGNAL* signal,
                                             double seconds);
/* Cuts [from, to) out of the region and its children: a region inside the range is marked
   deleted (keeping its times), one across an edge is shortened, one after the range moves left.
   1; 0 for null, a region without data or from > to. */
AUDIO_API ReturnStatus AUDIOREGION_Clear(_AUDIOREGION* region, double from, double to);

ZK_END_DECLS

#endif
