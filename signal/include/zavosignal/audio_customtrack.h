/* Custom tracks: how a region track with a given unique id looks and behaves, kept in the
   user's settings under "libzavo.customtrack.<id>.*"; the process-wide table that numbers unique
   ids; the names of the region file types. */
#ifndef ZAVOSIGNAL_AUDIO_CUSTOMTRACK_H
#define ZAVOSIGNAL_AUDIO_CUSTOMTRACK_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Where a track's regions are stored. */
enum {
    AUDIOCUSTOMTRACK_FILETYPE_EMBEDDED = 0,
    AUDIOCUSTOMTRACK_FILETYPE_JSON = 1,
    AUDIOCUSTOMTRACK_FILETYPE_TEXTGRID = 2,
    AUDIOCUSTOMTRACK_FILETYPE_SRT = 3,
    AUDIOCUSTOMTRACK_FILETYPE_CUE = 4,
    AUDIOCUSTOMTRACK_FILETYPE_RTTM = 5,
    AUDIOCUSTOMTRACK_FILETYPE_VRDDOC = 6
};

/* Unique ids are stored with spaces turned into "_" and lower-cased. */
#define AUDIOCUSTOMTRACK_MAX_UNIQ_IDS 2048

/* Puts "default" at index 0 of the unique-id table when it is empty; 1. */
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_Initialize(void);
/* Index of the normalised id, appended when absent and add is true. -1 for a null or empty id,
   an absent id without add, or a full table. Indexes never change for the life of the process. */
AUDIO_API int AUDIOCUSTOMTRACK_LookupUniqId(const char* id, bool add);
/* The stored id at index, or null outside the table. Valid for the life of the process. */
AUDIO_API const char* AUDIOCUSTOMTRACK_GetUniqIdAtIndex(int index);
/* True when both are null or both equal. */
AUDIO_API bool AUDIOCUSTOMTRACK_CompareUniqId(const char* a, const char* b);

/* "EMBEDDED", "JSON", "TEXTGRID", "SRT", "CUE", "RTTM", "VRDDOC"; "INVALID" otherwise. */
AUDIO_API const char* AUDIOCUSTOMTRACK_FileTypeToString(int fileType);
/* Whole-name match ignoring case; -1 otherwise. */
AUDIO_API int AUDIOCUSTOMTRACK_FileTypeFromString(const char* name);
/* Id from a label: letters and digits kept, each run of other characters between two of them
   becomes one "_", lower-cased, "unnamed" when nothing is kept. Answers buffer, or null (with a
   logged error) when it does not fit or size < 1. */
AUDIO_API char* AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(const char* label, char* buffer, int size);

AUDIO_API const char* AUDIOCUSTOMTRACK_GetMasterTrackUniqId(void);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetMasterTrackUniqId(const char* id);

/* Settings of a track. An id that is null, or that holds "=", "[", "]" or a control character
   (which would change which setting a key names), reads as false, 0, null or 0.0 and is not
   written (0). Writers answer the settings store's result. Colours are red in the lowest byte,
   then green, blue and alpha; 0 means no colour. */
AUDIO_API bool AUDIOCUSTOMTRACK_IsVisibleEx(const char* id, bool def);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetVisible(const char* id, bool on);
AUDIO_API bool AUDIOCUSTOMTRACK_IsReadOnly(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetReadOnly(const char* id, bool on);
AUDIO_API bool AUDIOCUSTOMTRACK_IsTranscriptionTrack(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetTranscriptionTrack(const char* id, bool on);
AUDIO_API bool AUDIOCUSTOMTRACK_IsTemporary(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetTemporary(const char* id, bool on);
/* Default 40. */
AUDIO_API int AUDIOCUSTOMTRACK_MinHeight(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetMinHeight(const char* id, int height);
/* Default -1 (all channels). */
AUDIO_API int AUDIOCUSTOMTRACK_AudioChannel(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetAudioChannel(const char* id, int channel);
/* Default: the id itself. */
AUDIO_API const char* AUDIOCUSTOMTRACK_LabelHint(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetLabelHint(const char* id, const char* hint);
AUDIO_API const char* AUDIOCUSTOMTRACK_Options(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetOptions(const char* id, const char* options);
AUDIO_API uint32_t AUDIOCUSTOMTRACK_RegionColor(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetRegionColor(const char* id, uint32_t color);
AUDIO_API uint32_t AUDIOCUSTOMTRACK_RegionSelectedColor(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetRegionSelectedColor(const char* id, uint32_t color);
AUDIO_API uint32_t AUDIOCUSTOMTRACK_RegionBorderColor(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetRegionBorderColor(const char* id, uint32_t color);
AUDIO_API uint32_t AUDIOCUSTOMTRACK_RegionTextColor(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetRegionTextColor(const char* id, uint32_t color);
/* Always true for "default"; default true for other ids. */
AUDIO_API bool AUDIOCUSTOMTRACK_UseAsGlobalDefault(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetUseAsGlobalDefault(const char* id, bool on);
/* Default true. */
AUDIO_API bool AUDIOCUSTOMTRACK_UseAsLinkedDefault(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetUseAsLinkedDefault(const char* id, bool on);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_ClearUseAsLinkedDefault(const char* id);
/* Default 2. */
AUDIO_API int AUDIOCUSTOMTRACK_NumLines(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetNumLines(const char* id, int lines);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetRegionNumLines(const char* id, int lines);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_ClearNumLines(const char* id);
/* Default: the setting "libzavo.draw.RegionTextFont.Size". */
AUDIO_API float AUDIOCUSTOMTRACK_FontSize(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetRegionFontSize(const char* id, float size);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_ClearFontSize(const char* id);
/* Default JSON; -1 for a stored name that is not a file type; 0 for a null id. */
AUDIO_API int AUDIOCUSTOMTRACK_FileType(const char* id);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_SetFileType(const char* id, int fileType);
/* Stores a non-zero colour only when the track has none yet; 1 when nothing had to be written. */
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_AdoptColorHint(const char* id, uint32_t color);
AUDIO_API ReturnStatus AUDIOCUSTOMTRACK_AdoptTextColorHint(const char* id, uint32_t color);

ZK_END_DECLS

#endif
