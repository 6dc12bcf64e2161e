/* Region queries on a signal. A signal keeps its top-level regions in one list in ascending order
   of begin (equal begin and length: ascending track); children are reached through their
   parents. Positions are frames of the signal, converted with its format; times are seconds.
   A track of -1 (or any negative value where said) means every track. Deleted regions are left
   out by the selectors and the finders, not by the bare counting workers.
   None of these calls takes a lock: callers sharing the signal hold its access (the bulk
   selection and highlight calls change region flags and need write access). */
#ifndef ZAVOSIGNAL_AUDIO_REGIONQUERY_H
#define ZAVOSIGNAL_AUDIO_REGIONQUERY_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_region.h"

ZK_BEGIN_DECLS

/* ---- Counting and listing --------------------------------------------------------------------------
   The workers: first and last are frames (first is also the selector's parameter); topLevelOnly
   leaves children out. Listing writes each top-level region followed by its matching descendants. */
AUDIO_API int AUDIOSIGNAL_CountRegionsOfTrackEx(_AUDIOSIGNAL* signal, AUDIOREGION_SELECTOR selector,
                                                int64_t first, int64_t last, int track, bool topLevelOnly);
AUDIO_API int AUDIOSIGNAL_GetRegionsOfTrackEx(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                              AUDIOREGION_SELECTOR selector, int64_t first, int64_t last,
                                              int track, bool topLevelOnly);
AUDIO_API int AUDIOSIGNAL_CountRegionsEx(_AUDIOSIGNAL* signal, AUDIOREGION_SELECTOR selector, int64_t first,
                                         int64_t last, bool topLevelOnly);
AUDIO_API int AUDIOSIGNAL_GetRegionsEx(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                       AUDIOREGION_SELECTOR selector, int64_t first, int64_t last,
                                       bool topLevelOnly);

/* kind: AUDIOREGION_KIND_* low bits, 3 for any kind. */
AUDIO_API int AUDIOSIGNAL_CountRegions(_AUDIOSIGNAL* signal, int track, int kind);
AUDIO_API int AUDIOSIGNAL_GetRegions(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity, int track,
                                     int kind);
AUDIO_API int AUDIOSIGNAL_CountTotalRegions(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_CountTotalRegionsOfTrack(_AUDIOSIGNAL* signal, int track);
AUDIO_API int AUDIOSIGNAL_GetTotalRegionsOfTrack(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                                 int track);
AUDIO_API int AUDIOSIGNAL_CountAudioMarkers(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_CountAudioMarkersOfTrack(_AUDIOSIGNAL* signal, int track);
AUDIO_API int AUDIOSIGNAL_CountAudioLoops(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_CountAudioRegions(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_CountValidRegions(_AUDIOSIGNAL* signal, int track);
AUDIO_API int AUDIOSIGNAL_GetValidRegions(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity, int track);
AUDIO_API int AUDIOSIGNAL_CountSelectedRegionsOfTrack(_AUDIOSIGNAL* signal, int track);
AUDIO_API int AUDIOSIGNAL_GetSelectedRegions(_AUDIOSIGNAL* signal, int track, _AUDIOREGION** out,
                                             int capacity);
AUDIO_API int AUDIOSIGNAL_CountSelectedRegions(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_CountVisibleRegions(_AUDIOSIGNAL* signal, int64_t first, int64_t last);
AUDIO_API int AUDIOSIGNAL_GetVisibleRegions(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                            int64_t first, int64_t last);
AUDIO_API int AUDIOSIGNAL_CountVisibleRegionsOfTrack(_AUDIOSIGNAL* signal, int64_t first, int64_t last,
                                                     int track, bool highlightedOnly);
AUDIO_API int AUDIOSIGNAL_GetVisibleRegionsOfTrack(_AUDIOSIGNAL* signal, _AUDIOREGION** out, int capacity,
                                                   int64_t first, int64_t last, int track,
                                                   bool highlightedOnly);

/* Valid regions on the tracks whose stored file type is 0 (kept inside the audio file). */
AUDIO_API int AUDIOSIGNAL_CountEmbeddedRegions(_AUDIOSIGNAL* signal);
/* Non-deleted list regions whose parent is region (all top-level ones for null). */
AUDIO_API int AUDIOSIGNAL_CountDescendingRegions(_AUDIOSIGNAL* signal, _AUDIOREGION* region);
AUDIO_API int AUDIOSIGNAL_GetDescendingRegions(_AUDIOSIGNAL* signal, _AUDIOREGION* region, _AUDIOREGION** out,
                                               int capacity);
/* Some top-level region, marker or loop. */
AUDIO_API bool AUDIOSIGNAL_HasRegions(_AUDIOSIGNAL* signal);
/* Some top-level plain region on track. */
AUDIO_API bool AUDIOSIGNAL_HasRegionsInTrack(_AUDIOSIGNAL* signal, int track);
AUDIO_API bool AUDIOSIGNAL_ContainsRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region);

/* ---- Finding (null when nothing matches) ------------------------------------------------------------ */

/* Top-level regions match begin and end (when >= 0) at whole milliseconds, the track (when >= 0),
   label and comment (when given); below a region on a lower track, children match exactly. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindRegion(_AUDIOSIGNAL* signal, int track, const char* label,
                                               const char* comment, double begin, double end);
/* The first region on track (0 .. count - 1) containing [begin, end], searched through parents. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindRegionBetween(_AUDIOSIGNAL* signal, int track, double begin,
                                                      double end);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindFirstRegion(_AUDIOSIGNAL* signal, int track, bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindLastRegion(_AUDIOSIGNAL* signal, int track, bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindFirstSelectedRegion(_AUDIOSIGNAL* signal, int track,
                                                            bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindLastSelectedRegion(_AUDIOSIGNAL* signal, int track,
                                                           bool highlightedOnly);
/* The plain top-level region under the frame: the first in list order that ends at or after it,
   when it also begins at or before it. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindRegionOverPositionEx(_AUDIOSIGNAL* signal, int track,
                                                             int64_t position);
/* First marker beginning at or after the frame's time / last marker beginning before it. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindNextMarkerFromPosition(_AUDIOSIGNAL* signal, int64_t position);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindPrevMarkerFromPosition(_AUDIOSIGNAL* signal, int64_t position);
/* Neighbours in reading order through the tree / on the same track / among top-level regions on
   shown tracks; null when the walk's starting region is not in the signal. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindNextRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                   bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindPrevRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                   bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindNextOnTrackRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                          bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindPrevOnTrackRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                          bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindNextTopLevelRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                           bool highlightedOnly);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_FindPrevTopLevelRegion(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                           bool highlightedOnly);
/* Marker / plain region number n from 0; the last one when there are fewer; null for n < 0. */
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_GetAudioMarker(_AUDIOSIGNAL* signal, int n);
AUDIO_API _AUDIOREGION* AUDIOSIGNAL_GetAudioRegion(_AUDIOSIGNAL* signal, int n);
/* Frame of the nearest region edge after / before a frame (a selected region ending / beginning
   exactly there answers the frame itself); -1 for a null signal or a negative frame, the frame
   count / 0 when there is none. */
AUDIO_API int64_t AUDIOSIGNAL_GetNextMarkerPosition(_AUDIOSIGNAL* signal, int64_t position);
AUDIO_API int64_t AUDIOSIGNAL_GetPrevMarkerPosition(_AUDIOSIGNAL* signal, int64_t position);

/* ---- Text search --------------------------------------------------------------------------------------- */

/* Label and comment, joined by "|", contain text; an empty text matches every region. */
AUDIO_API bool AUDIOSIGNAL_RegionsContainString(_AUDIOSIGNAL* signal, const char* text, bool caseSensitive);
/* Highlights the matching top-level regions and clears the others; the number highlighted, -1
   for a null signal or text or no regions. */
AUDIO_API int AUDIOSIGNAL_RegionsHighlightString(_AUDIOSIGNAL* signal, const char* text, bool caseSensitive);

/* ---- Selection and highlight in bulk (1 when every change succeeded) ------------------------------ */

/* Regions of track (-1 all) overlapping [begin, end] seconds. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SelectRegions(_AUDIOSIGNAL* signal, int track, double begin, double end);
AUDIO_API ReturnStatus AUDIOSIGNAL_UnselectRegions(_AUDIOSIGNAL* signal, int track, double begin, double end);
/* Every region of track (-1 all), deleted ones included. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SelectAllRegions(_AUDIOSIGNAL* signal, int track);
AUDIO_API ReturnStatus AUDIOSIGNAL_UnselectAllRegionsOfTrack(_AUDIOSIGNAL* signal, int track);
AUDIO_API ReturnStatus AUDIOSIGNAL_UnselectAllRegions(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_RegionsClearHighlight(_AUDIOSIGNAL* signal);

ZK_END_DECLS

#endif
