/* Region tracks of a signal: up to 24 records, record 0 the track "default". A track may be linked
   to a track above it (a lower index), may keep its regions in a file of its own (external), and
   carries display properties that can instead come from the user's settings of its id.
   Removed records keep their slot: indexes never change and the count never decreases. */
#ifndef ZAVOSIGNAL_AUDIO_REGIONTRACK_H
#define ZAVOSIGNAL_AUDIO_REGIONTRACK_H

#include "zavokit/zk_mem.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_region.h"

ZK_BEGIN_DECLS

/* Options of a track record. */
enum {
    AUDIOREGIONTRACK_OPTION_EXTERNAL = 0x8,
    AUDIOREGIONTRACK_OPTION_NORENAME = 0x2000,
    AUDIOREGIONTRACK_OPTION_NOREMOVE = 0x4000,
    AUDIOREGIONTRACK_OPTION_STOREPROPERTIES = 0x8000,
    /* Carried along when tracks are copied. */
    AUDIOREGIONTRACK_OPTION_COPY_MASK = 0xE
};

/* Options of the default track. */
#define AUDIOREGIONTRACK_DEFAULT_OPTIONS 0x6000
#define AUDIOREGIONTRACK_DEFAULT_ID "default"

/* One track record. Stamps are the foundation library's time records. */
typedef struct _AUDIOREGIONTRACK {
    int32_t uniqIdIndex; /* index in the unique-id table; 0 "default"; -1 removed */
    uint32_t options;
    int32_t fileType;   /* region file type; -1 = take it from the id's settings */
    int32_t linkedTo;   /* unique-id index of the track above, -1 for none */
    int32_t linkedFrom; /* unique-id index of the track linked below, -1 for none */
    char* label;        /* from the signal's memory descriptor; may be null */
    uint8_t useAsLinkedDefault;
    float fontSize;   /* <= 0: not set */
    int32_t numLines; /* <= 0: not set */
    _ZKtime modifiedStamp;
    _ZKtime savedStamp;
    _ZKtime fileStamp;
} _AUDIOREGIONTRACK;

/* A chain of linked tracks from the top down; one calloc block, freed with free(). */
typedef struct _AUDIOLINKEDTRACKS {
    _AUDIOSIGNAL* signal;
    int32_t count;
    int32_t indexes[];
} _AUDIOLINKEDTRACKS;

/* ---- Adding, finding, removing ---------------------------------------------------------------- */

/* Index of the track with that id (existing, or a new record); -1 when 24 records exist or the
   id cannot be registered. */
AUDIO_API int AUDIOSIGNAL_AddRegionTrackEx(_AUDIOSIGNAL* signal, const char* uniqId, const char* label,
                                           int fileType, uint32_t options);
AUDIO_API int AUDIOSIGNAL_FindRegionTrackIndex(_AUDIOSIGNAL* signal, const char* uniqId);
AUDIO_API bool AUDIOSIGNAL_ContainsTrackUniqId(_AUDIOSIGNAL* signal, const char* uniqId);
AUDIO_API _AUDIOREGIONTRACK* AUDIOSIGNAL_GetRegionTrackFromUniqId(_AUDIOSIGNAL* signal, const char* uniqId);
/* Removed records are returned too. */
AUDIO_API _AUDIOREGIONTRACK* AUDIOSIGNAL_GetRegionTrack(_AUDIOSIGNAL* signal, int index);
AUDIO_API int AUDIOSIGNAL_IndexOfTrack(_AUDIOSIGNAL* signal, const _AUDIOREGIONTRACK* track);
/* Removed records included. */
AUDIO_API int AUDIOSIGNAL_NumRegionTracks(_AUDIOSIGNAL* signal);
/* The default track and linked tracks cannot be removed; regions on the track are left alone. */
AUDIO_API ReturnStatus AUDIOSIGNAL_RemoveRegionTrack(_AUDIOSIGNAL* signal, int index);
AUDIO_API ReturnStatus AUDIOSIGNAL_RemoveRegionTrackByUniqId(_AUDIOSIGNAL* signal, const char* uniqId);
/* Every channel c has a track "channel_%02d_track". */
AUDIO_API bool AUDIOSIGNAL_HasChannelsExtraTracks(_AUDIOSIGNAL* signal);
AUDIO_API const char* AUDIOSIGNAL_GetChannelTrackUniqId(_AUDIOSIGNAL* signal, int channel);
/* Adds every track of source to destination with links and properties; map (one int32 per source
   track, may be null) receives the destination index of each (-1 for removed ones). */
AUDIO_API ReturnStatus AUDIOSIGNAL_CopyRegionTracks(_AUDIOSIGNAL* source, _AUDIOSIGNAL* destination,
                                                    int32_t* map);

/* ---- Record properties --------------------------------------------------------------------------- */

AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackLabel(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                       const char* label);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackOptions(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                         uint32_t options);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackFileType(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                          int fileType);
AUDIO_API int AUDIOSIGNAL_GetRegionTrackFileType(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOSIGNAL_CanRegionTrackStoreProperties(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackUseAsLinkedDefault(_AUDIOSIGNAL* signal,
                                                                    _AUDIOREGIONTRACK* track, bool on);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackNumberOfLines(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                               int lines);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackFontSize(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                          float size);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackUseAsGlobalDefault(_AUDIOSIGNAL* signal,
                                                                    _AUDIOREGIONTRACK* track, bool on);
AUDIO_API bool AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefaultEx(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                              bool followLinks);
AUDIO_API bool AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefault(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefaultEx(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                              bool followLinks);
AUDIO_API bool AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefault(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
/* 2 for a null signal or track. */
AUDIO_API int AUDIOSIGNAL_GetRegionTrackNumberOfLines(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
/* 10.0 for a null signal or track. */
AUDIO_API float AUDIOSIGNAL_GetRegionTrackFontSize(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
/* Index of the track whose properties apply; -1 for a record not in the signal. */
AUDIO_API int AUDIOSIGNAL_GetPropertiesTrackIndex(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionMasterTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API int AUDIOSIGNAL_GetRegionMasterTrackIndex(_AUDIOSIGNAL* signal);
AUDIO_API _AUDIOREGIONTRACK* AUDIOSIGNAL_GetRegionMasterTrack(_AUDIOSIGNAL* signal);

/* ---- Links ------------------------------------------------------------------------------------- */

/* Links track to above (a lower index); failures are logged. */
AUDIO_API ReturnStatus AUDIOSIGNAL_LinkRegionTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                   _AUDIOREGIONTRACK* above);
/* Chains are undone from the bottom up. */
AUDIO_API ReturnStatus AUDIOSIGNAL_UnlinkRegionTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOSIGNAL_CanUnlinkRegionTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API int AUDIOSIGNAL_GetLinkedToIndex(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API int AUDIOSIGNAL_GetLinkedFromIndex(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API _AUDIOREGIONTRACK* AUDIOSIGNAL_GetLinkedToTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API _AUDIOREGIONTRACK* AUDIOSIGNAL_GetLinkedFromTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API const char* AUDIOSIGNAL_GetLinkedToUniqId(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
/* The first track upward that is not linked; null when a track on the way is absent. */
AUDIO_API _AUDIOREGIONTRACK* AUDIOSIGNAL_GetTopLinkedTrack(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
/* The chain holding track, top first; free() the result. */
AUDIO_API _AUDIOLINKEDTRACKS* AUDIOSIGNAL_GetLinkedTracks(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);

/* ---- Change tracking ---------------------------------------------------------------------------- */

/* Records a change of region: an external top track gets a new modified stamp, otherwise the
   signal stamps a metadata-only change. A temporary region records nothing (1). */
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionModified(_AUDIOSIGNAL* signal, _AUDIOREGION* region);
AUDIO_API bool AUDIOSIGNAL_IsRegionExternal(_AUDIOSIGNAL* signal, _AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackModified(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API ReturnStatus AUDIOSIGNAL_SetRegionTrackTimestamps(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                            _ZKtime fileStamp, _ZKtime stamp);
/* With a track: its change answer; without: any external track (file type not 255) changed. */
AUDIO_API bool AUDIOSIGNAL_HasRegionsChangesEx(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API ReturnStatus AUDIOSIGNAL_ResetRegionsTrackChanges(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track);
AUDIO_API ReturnStatus AUDIOSIGNAL_ResetRegionsChanges(_AUDIOSIGNAL* signal);
AUDIO_API ReturnStatus AUDIOSIGNAL_ResetRegionsChangesEx(_AUDIOSIGNAL* signal, int fileType);

/* ---- One record (false, 0 or null for a null record) ---------------------------------------- */

AUDIO_API const char* AUDIOREGIONTRACK_GetUniqId(const _AUDIOREGIONTRACK* track);
AUDIO_API const char* AUDIOREGIONTRACK_GetLabel(const _AUDIOREGIONTRACK* track);
AUDIO_API uint32_t AUDIOREGIONTRACK_Options(const _AUDIOREGIONTRACK* track);
AUDIO_API int AUDIOREGIONTRACK_FileType(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_IsExternal(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_CanRename(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_CanRemove(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_CanStoreProperties(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_IsDefault(const _AUDIOREGIONTRACK* track);
/* True also for a null record. */
AUDIO_API bool AUDIOREGIONTRACK_IsDeleted(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_IsLinked(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_WasLinked(const _AUDIOREGIONTRACK* track);
AUDIO_API const char* AUDIOREGIONTRACK_GetLinkToUniqId(const _AUDIOREGIONTRACK* track);
AUDIO_API const char* AUDIOREGIONTRACK_GetLinkFromUniqId(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_IsVisible(const _AUDIOREGIONTRACK* track);
AUDIO_API bool AUDIOREGIONTRACK_HasChanges(const _AUDIOREGIONTRACK* track);
/* Copies every field; the destination's label is freed from and the new one duplicated into
   memory. */
AUDIO_API ReturnStatus AUDIOREGIONTRACK_Copy(const _AUDIOREGIONTRACK* source, _AUDIOREGIONTRACK* destination,
                                             _ZKMEMDESCR* memory);

ZK_END_DECLS

#endif
