/* Regions, markers and loops of a document: properties, focus and current region, navigation,
   selection, highlights, the edits that record one undo step each, custom tracks and the region
   files kept beside the audio file. Every function takes the document first and answers 0, false,
   null or -1 for a null handle or a document without a signal. Times are seconds, positions are
   sample frames of the document's format. Region kinds: 0 regions, 1 markers, 2 loops, 3 all. */
#ifndef ZAVO_ZAVO_REGIONS_H
#define ZAVO_ZAVO_REGIONS_H

#include "zavo/zavo_base.h"
#include "zavo/zavo_util.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regiontrack.h"

ZK_BEGIN_DECLS

/* ---- Region properties ----------------------------------------------------------------------- */

ZAVO_API bool ZAVOAUDIO_IsMarker(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsPregap(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsAudioLoop(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsAudioRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionSelected(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionDeleted(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionTemporary(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionReadOnly(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionTextHide(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionLabelHide(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_RegionHasLabel(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_RegionHasComment(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_RegionHasChanges(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionTextHide(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionLabelHide(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionChanged(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionReadOnly(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on);
ZAVO_API const char* ZAVOAUDIO_GetRegionLabel(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API const char* ZAVOAUDIO_GetRegionComment(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API int ZAVOAUDIO_GetRegionChannel(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API int ZAVOAUDIO_GetRegionTrackIndex(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API int64_t ZAVOAUDIO_GetRegionBeginSample(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API int64_t ZAVOAUDIO_GetRegionEndSample(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API int64_t ZAVOAUDIO_GetRegionNumSamples(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API double ZAVOAUDIO_GetRegionBegin(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API double ZAVOAUDIO_GetRegionEnd(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API double ZAVOAUDIO_GetRegionDuration(_ZAVOAUDIO* h, _AUDIOREGION* r);

/* ---- Region sets ------------------------------------------------------------------------------- */

ZAVO_API bool ZAVOAUDIO_HasRegions(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasRegionsInTrack(_ZAVOAUDIO* h, int track);
ZAVO_API int ZAVOAUDIO_CountRegions(_ZAVOAUDIO* h, int kind);
ZAVO_API int ZAVOAUDIO_CountRegionsOfTrack(_ZAVOAUDIO* h, int track, int kind);
ZAVO_API int ZAVOAUDIO_GetRegionsOfTrack(_ZAVOAUDIO* h, int track, int kind, _AUDIOREGION** out,
                                         int capacity);
ZAVO_API int ZAVOAUDIO_CountSelectedRegions(_ZAVOAUDIO* h, int track);
ZAVO_API int ZAVOAUDIO_GetSelectedRegions(_ZAVOAUDIO* h, int track, _AUDIOREGION** out, int capacity);
ZAVO_API int ZAVOAUDIO_CountVisibleRegions(_ZAVOAUDIO* h, int64_t begin, int64_t end, int track);
ZAVO_API int ZAVOAUDIO_GetVisibleRegions(_ZAVOAUDIO* h, int64_t begin, int64_t end, int track,
                                         _AUDIOREGION** out, int capacity);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetMarker(_ZAVOAUDIO* h, int index);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetRegion(_ZAVOAUDIO* h, int index);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetFirstRegion(_ZAVOAUDIO* h, const char* track);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetLastRegion(_ZAVOAUDIO* h, const char* track);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetFirstSelectedRegion(_ZAVOAUDIO* h, const char* track);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetLastSelectedRegion(_ZAVOAUDIO* h, const char* track);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_FindRegionOverPosition(_ZAVOAUDIO* h, const char* track, int64_t sample);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_FindRegion(_ZAVOAUDIO* h, const char* track, const char* label,
                                            const char* comment, double begin, double end);
ZAVO_API bool ZAVOAUDIO_CanMergeSelectedRegions(_ZAVOAUDIO* h);

/* ---- Focus, current region, in-place editing ---------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_SetFocusOnRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetRegionOnFocus(_ZAVOAUDIO* h);
/* A new reference (AUDIOREGION_Dispose it); null when read access is not free at once. */
ZAVO_API _AUDIOREGION* ZAVOAUDIO_ReferenceRegionOnFocus(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_EventOverFocusedRegion(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCurrentRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetCurrentRegion(_ZAVOAUDIO* h);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_ReferenceCurrentRegion(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetEditingRegion(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on);
ZAVO_API bool ZAVOAUDIO_IsEditingRegion(_ZAVOAUDIO* h);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetRegionOnEdit(_ZAVOAUDIO* h);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetEditingRegion(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionEditLabelMode(_ZAVOAUDIO* h, _AUDIOREGION* r, bool on);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTextOnEdit(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_CloseRegionEditor(_ZAVOAUDIO* h, _AUDIOREGION* r);

/* ---- Locks, hiding, visibility, highlights ------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_LockRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_UnlockRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_HideRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_UnhideRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_IsRegionVisible(_ZAVOAUDIO* h, _AUDIOREGION* r, bool fully);
ZAVO_API bool ZAVOAUDIO_IsRegionActive(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_SetHighlight(_ZAVOAUDIO* h, int64_t begin, int64_t end, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearHighlight(_ZAVOAUDIO* h);
/* The stored range and label (label may be null, size at least 256 when given). */
ZAVO_API ReturnStatus ZAVOAUDIO_GetHighlight(_ZAVOAUDIO* h, int64_t* begin, int64_t* end, char* label,
                                             int size);
ZAVO_API bool ZAVOAUDIO_RegionsContainsString(_ZAVOAUDIO* h, const char* text, bool caseSensitive);
ZAVO_API int ZAVOAUDIO_RegionsHighlightString(_ZAVOAUDIO* h, const char* text, bool caseSensitive);
ZAVO_API int ZAVOAUDIO_RegionsClearHighlight(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionsHighlight(_ZAVOAUDIO* h, bool on);
ZAVO_API bool ZAVOAUDIO_GetRegionsHighlight(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_ShowRegionInsertHighlight(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_HideRegionInsertHighlight(_ZAVOAUDIO* h);

/* ---- Navigation ---------------------------------------------------------------------------------- */

ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, bool hierarchical);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, bool hierarchical);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextTopLevelRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevTopLevelRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetNextMarkerFromPosition(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_GetPrevMarkerFromPosition(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API int64_t ZAVOAUDIO_GetNextMarkerSamplePosition(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API int64_t ZAVOAUDIO_GetPrevMarkerSamplePosition(_ZAVOAUDIO* h, int64_t sample);
/* The next marker number (1, 2, 3 ... per document). */
ZAVO_API int ZAVOAUDIO_MarkerCount(_ZAVOAUDIO* h);

/* ---- Selecting ------------------------------------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_SelectRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, bool show);
ZAVO_API ReturnStatus ZAVOAUDIO_UnselectRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_UnselectAllRegionsOfTrack(_ZAVOAUDIO* h, int track);
ZAVO_API ReturnStatus ZAVOAUDIO_UnselectAllRegions(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectRegions(_ZAVOAUDIO* h, _AUDIOREGION* from, _AUDIOREGION* to);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToFirstRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToLastRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAllRegionsEx(_ZAVOAUDIO* h, const char* track);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAudioFromAllRegions(_ZAVOAUDIO* h, const char* track);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAudioFromAllRegionsOnVisibleTracks(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectFocusedRegion(_ZAVOAUDIO* h);

/* ---- Renderer and controller forwards (0, null or -1 while none is built in) -------------------- */

ZAVO_API bool ZAVOAUDIO_GetRegionDrawRect(_ZAVOAUDIO* h, _AUDIOREGION* r, _ZAVORECT* rect);
ZAVO_API bool ZAVOAUDIO_GetMarkerLabelEditRect(_ZAVOAUDIO* h, _AUDIOREGION* r, _ZAVORECT* rect);
ZAVO_API int64_t ZAVOAUDIO_GetNearestVisibleRegionEdgePosition(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_RegionOverMouse(_ZAVOAUDIO* h);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_RegionDragged(_ZAVOAUDIO* h);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_RegionOverPosition(_ZAVOAUDIO* h, int x, int y);
ZAVO_API bool ZAVOAUDIO_IsGrabbingRegion(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_DragRegionStarted(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API bool ZAVOAUDIO_DragRegionMove(_ZAVOAUDIO* h, _AUDIOREGION* r, int x, int y);
ZAVO_API bool ZAVOAUDIO_DragRegionFinished(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_ConvertToMarkerCanvasPosition(_ZAVOAUDIO* h, int64_t sample);

/* ---- Edits, one undo step each ---------------------------------------------------------------------- */

/* Flags of ZAVOAUDIO_CreateRegionEx2 and ZAVOAUDIO_CreateLoopEx. */
enum {
    ZAVOREGION_CREATE_LOOP = 0x1,
    ZAVOREGION_CREATE_TEMPORARY = 0x2,
    ZAVOREGION_CREATE_READONLY = 0x4,
    ZAVOREGION_CREATE_FORCE = 0x10,
    ZAVOREGION_CREATE_NOUNDO = 0x40,
    ZAVOREGION_CREATE_APPENDUNDO = 0x80
};
/* Flags of the single delete and undelete. */
enum { ZAVOREGION_DELETE_FORCE = 0x10, ZAVOREGION_DELETE_NORECORD = 0x20 };

ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddMarkerToPosition(_ZAVOAUDIO* h, const char* label, double time);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddMarkerToSample(_ZAVOAUDIO* h, int64_t sample, const char* label);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddMarker(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_MoveMarker(_ZAVOAUDIO* h, _AUDIOREGION* r, int64_t sample);
ZAVO_API int ZAVOAUDIO_ImportRegions(_ZAVOAUDIO* h, const char* file, const char* format);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddRegion(_ZAVOAUDIO* h, const char* track, const char* label,
                                           const char* comment);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_AddLoop(_ZAVOAUDIO* h, const char* label);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_CreateRegionEx2(_ZAVOAUDIO* h, const char* track, int64_t begin, int64_t end,
                                                 const char* label, const char* comment, const char* uuid,
                                                 int flags, const char* undoLabel);
ZAVO_API _AUDIOREGION* ZAVOAUDIO_CreateLoopEx(_ZAVOAUDIO* h, int64_t begin, int64_t end, const char* label,
                                              int flags, const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_DeleteRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, int flags);
ZAVO_API ReturnStatus ZAVOAUDIO_UndeleteRegionEx(_ZAVOAUDIO* h, _AUDIOREGION* r, int flags);
ZAVO_API ReturnStatus ZAVOAUDIO_DelSelectedRegionsOfTrack(_ZAVOAUDIO* h, const char* track);
ZAVO_API ReturnStatus ZAVOAUDIO_DelSelectedRegions(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_DeleteRegions(_ZAVOAUDIO* h, _AUDIOREGION** regions, int count);
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertToLoop(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertToRegion(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertToMarkers(_ZAVOAUDIO* h, _AUDIOREGION* r);
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertMarkersToRegionEx(_ZAVOAUDIO* h, int track);
ZAVO_API ReturnStatus ZAVOAUDIO_MergeSelectedRegions(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionComment(_ZAVOAUDIO* h, _AUDIOREGION* r, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionLabel(_ZAVOAUDIO* h, _AUDIOREGION* r, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionChannel(_ZAVOAUDIO* h, _AUDIOREGION* r, int channel);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionTrackIndexEx(_ZAVOAUDIO* h, _AUDIOREGION* r, int track,
                                                      const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_MoveSelectedRegionsToTrack(_ZAVOAUDIO* h, const char* track,
                                                           const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_CopySelectedRegionsToTrack(_ZAVOAUDIO* h, const char* track,
                                                           const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_OffsetRegions(_ZAVOAUDIO* h, int64_t offset);
ZAVO_API ReturnStatus ZAVOAUDIO_MoveRegionBegin(_ZAVOAUDIO* h, _AUDIOREGION* r, double time);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeRegionBegin(_ZAVOAUDIO* h, _AUDIOREGION* r, int mode, double time);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeRegionEnd(_ZAVOAUDIO* h, _AUDIOREGION* r, int mode, double time);
ZAVO_API ReturnStatus ZAVOAUDIO_ResizeRegion(_ZAVOAUDIO* h, _AUDIOREGION* r, int mode, double begin,
                                             double end);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeOnFocusRegionBegin(_ZAVOAUDIO* h, int mode, double time);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeOnFocusRegionEnd(_ZAVOAUDIO* h, int mode, double time);

/* ---- Region files beside the audio ------------------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_ReadRegions(_ZAVOAUDIO* h, const char* file, const char* format);
ZAVO_API int ZAVOAUDIO_SaveRegionsAs(_ZAVOAUDIO* h, int kind, const char* file, const char* format,
                                     int flags);
ZAVO_API bool ZAVOAUDIO_FormatSupportRegions(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_FormatSupportMarkers(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasExternalRegions(_ZAVOAUDIO* h, int kind);
ZAVO_API bool ZAVOAUDIO_HasExternalRegionsChanges(_ZAVOAUDIO* h, int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_SaveExternalRegions(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ReadExternalRegions(_ZAVOAUDIO* h);

/* ---- Custom tracks ----------------------------------------------------------------------------------- */

ZAVO_API int ZAVOAUDIO_NumCustomTracks(_ZAVOAUDIO* h);
ZAVO_API _AUDIOREGIONTRACK* ZAVOAUDIO_CustomTrack(_ZAVOAUDIO* h, int index);
ZAVO_API const char* ZAVOAUDIO_CustomTrackUniqId(_ZAVOAUDIO* h, int index);
ZAVO_API const char* ZAVOAUDIO_GetCustomTrackUniqId(_ZAVOAUDIO* h, int index);
ZAVO_API const char* ZAVOAUDIO_CustomTrackLabel(_ZAVOAUDIO* h, int index);
ZAVO_API bool ZAVOAUDIO_CustomTrackIsDeleted(_ZAVOAUDIO* h, int index);
ZAVO_API bool ZAVOAUDIO_CustomTrackIsLinked(_ZAVOAUDIO* h, int index);
ZAVO_API bool ZAVOAUDIO_CustomTrackWasLinked(_ZAVOAUDIO* h, int index);
ZAVO_API int ZAVOAUDIO_CustomTrackLinkedToIndex(_ZAVOAUDIO* h, int index);
ZAVO_API int ZAVOAUDIO_CustomTrackLinkedFromIndex(_ZAVOAUDIO* h, int index);
ZAVO_API const char* ZAVOAUDIO_CustomTrackLinkedToUniqId(_ZAVOAUDIO* h, int index);
ZAVO_API int ZAVOAUDIO_CustomTrackPropertiesIndex(_ZAVOAUDIO* h, int index);
ZAVO_API int ZAVOAUDIO_GetLinkedTrackIndexes(_ZAVOAUDIO* h, int index, int* out, int capacity);
ZAVO_API int ZAVOAUDIO_CustomTrackNumberOfLines(_ZAVOAUDIO* h, int index);
ZAVO_API float ZAVOAUDIO_CustomTrackFontSize(_ZAVOAUDIO* h, int index);
ZAVO_API int ZAVOAUDIO_CustomTrackFileType(_ZAVOAUDIO* h, int index);
ZAVO_API const char* ZAVOAUDIO_CustomTrackFileTypeLabel(_ZAVOAUDIO* h, int index);
ZAVO_API bool ZAVOAUDIO_CustomTrackCanStoreProperties(_ZAVOAUDIO* h, int index);
ZAVO_API int ZAVOAUDIO_FindCustomTrackIndex(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_ContainsCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_VisibleCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_CustomTrackIsTemporary(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_CustomTrackReadOnly(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_EditableCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackTemporary(_ZAVOAUDIO* h, const char* id, bool on);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackReadOnly(_ZAVOAUDIO* h, const char* id, bool on);
ZAVO_API bool ZAVOAUDIO_CanRenameCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_CanRemoveCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_ExternalCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_CanUnlinkCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_GetTrackUseAsGlobalDefault(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_GetTrackUseAsLinkedDefault(_ZAVOAUDIO* h, const char* id);
ZAVO_API float ZAVOAUDIO_GetTrackFontSize(_ZAVOAUDIO* h, const char* id);
ZAVO_API int ZAVOAUDIO_GetTrackNumberOfLines(_ZAVOAUDIO* h, const char* id);
ZAVO_API const char* ZAVOAUDIO_GetChannelTrackUniqId(_ZAVOAUDIO* h, int channel);
ZAVO_API bool ZAVOAUDIO_HasChannelsExtraTracks(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_SelectionTrackUniqId(_ZAVOAUDIO* h, const struct _ZAVOSELECTION* selection);
ZAVO_API const char* ZAVOAUDIO_GetMasterTrackUniqId(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetMasterTrackUniqId(_ZAVOAUDIO* h, const char* id);
ZAVO_API bool ZAVOAUDIO_IsMasterTrackUniqId(_ZAVOAUDIO* h, const char* id);
ZAVO_API ReturnStatus ZAVOAUDIO_AddCustomTrackEx(_ZAVOAUDIO* h, const char* id, const char* label,
                                                 const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_RemoveCustomTrackEx(_ZAVOAUDIO* h, const char* id, const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_LinkCustomTrack(_ZAVOAUDIO* h, const char* id, const char* target,
                                                const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_UnlinkCustomTrack(_ZAVOAUDIO* h, const char* id, const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackLabelEx(_ZAVOAUDIO* h, const char* id, const char* label,
                                                const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackAsGlobalDefault(_ZAVOAUDIO* h, const char* id, bool on,
                                                        const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackUseAsLinkedDefault(_ZAVOAUDIO* h, const char* id, bool on,
                                                           const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackFontSize(_ZAVOAUDIO* h, const char* id, const char* undoLabel,
                                                 float size);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackNumberOfLines(_ZAVOAUDIO* h, const char* id, int lines,
                                                      const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackFileType(_ZAVOAUDIO* h, const char* id, int kind,
                                                       const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_ShowCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API ReturnStatus ZAVOAUDIO_HideCustomTrack(_ZAVOAUDIO* h, const char* id);
ZAVO_API ReturnStatus ZAVOAUDIO_CreateChannelAnnotationTrack(_ZAVOAUDIO* h, int channel,
                                                             const char* undoLabel);
ZAVO_API ReturnStatus ZAVOAUDIO_CreateChannelsExtraTracks(_ZAVOAUDIO* h, const char* undoLabel);
/* Display record properties: 0 minimum height, 1 draw options, 2 always 0, 3 lines, 4 font size x 100,
   5 font colour, 6 inactive font colour, 7 audio channel. */
ZAVO_API int32_t ZAVOAUDIO_GetCustomTrackProperty(_ZAVOAUDIO* h, int index, int property);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCustomTrackProperty(_ZAVOAUDIO* h, int index, int property, int32_t value);
ZAVO_API bool ZAVOAUDIO_IsCustomTrackVisible(_ZAVOAUDIO* h, int index);
ZAVO_API bool ZAVOAUDIO_GetCustomTrackFont(_ZAVOAUDIO* h, int index, void* font);
ZAVO_API int ZAVOAUDIO_CustomTrackOverPosition(_ZAVOAUDIO* h, int x, int y);
ZAVO_API uint32_t ZAVOAUDIO_GetRegionColor(_ZAVOAUDIO* h, int index);
ZAVO_API uint32_t ZAVOAUDIO_GetRegionSelectedColor(_ZAVOAUDIO* h, int index);
ZAVO_API uint32_t ZAVOAUDIO_GetRegionBorderColor(_ZAVOAUDIO* h, int index);
ZAVO_API uint32_t ZAVOAUDIO_GetRegionTextColor(_ZAVOAUDIO* h, int index);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackPosition(_ZAVOAUDIO* h, int x, int y);
ZAVO_API ReturnStatus ZAVOAUDIO_UnsetTrackPosition(_ZAVOAUDIO* h);

ZK_END_DECLS

#endif
