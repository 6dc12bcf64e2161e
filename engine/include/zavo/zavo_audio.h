/* The document handle: one per open file, shared by the interface, job and playback threads.
   Every function takes the handle first; a null or destroyed handle answers 0, false, null, -1 or
   65520 as noted and never faults. Paths are at most 2047 bytes and format strings at most 4095:
   longer ones are refused with error 15, never cut. */
#ifndef ZAVO_ZAVO_AUDIO_H
#define ZAVO_ZAVO_AUDIO_H

#include "zavokit/zk_mem.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_signal.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* Document flags. */
enum {
    ZAVOAUDIO_FLAG_EDITABLE = 0x1,
    ZAVOAUDIO_FLAG_HIDDENFROMRECENT = 0x2,
    ZAVOAUDIO_FLAG_EXTERNALREGIONEDITOR = 0x4,
    ZAVOAUDIO_FLAG_NOTRACKCURSOR = 0x8,
    ZAVOAUDIO_FLAG_REGIONLABELEDITOR = 0x10,
    ZAVOAUDIO_FLAG_NORENAME = 0x40,
    ZAVOAUDIO_FLAG_NOPASTSAVEDCHECK = 0x80,
    ZAVOAUDIO_FLAG_QUIET = 0x100
};

/* Lifecycle status bits, kept in the editor state's flags word. */
enum {
    ZAVOAUDIO_STATUS_CHANGED = 0x2,
    ZAVOAUDIO_STATUS_FILEBOUND = 0x4,
    ZAVOAUDIO_STATUS_UNRESOLVEDLINK = 0x8,
    ZAVOAUDIO_STATUS_LINK = 0x10,
    ZAVOAUDIO_STATUS_RESETREQUESTED = 0x40,
    ZAVOAUDIO_STATUS_EXTERNALREGIONS = 0x80,
    ZAVOAUDIO_STATUS_READONLY = 0x100,
    ZAVOAUDIO_STATUS_SAVINGREGIONS = 0x200,
    ZAVOAUDIO_STATUS_RECOVERED = 0x400
};

/* Open flags; the engine always adds 0x2 and 0x4 (regions and metadata). */
enum { ZAVOAUDIO_OPEN_NORECENT = 0x1 };
/* NewFromSignalEx flag: a quiet document that sends no change notices. */
#define ZAVOAUDIO_NEW_QUIET 0x8000000

/* ---- Validity, signal, playback state ------------------------------------------------------ */

ZAVO_API bool ZAVOAUDIO_IsValid(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasAudioSignal(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsOpen(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsLink(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsUnresolvedLink(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsRecovered(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasFileName(_ZAVOAUDIO* h);
/* Borrowed: valid while the caller reads the document or knows no edit runs. */
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_GetAudioSignal(_ZAVOAUDIO* h);
/* A new reference (release it with AUDIOSIGNAL_Destroy), taken under read access. */
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_GetAudioSignalReference(_ZAVOAUDIO* h);
/* Installs s (the document takes the caller's reference); answers the previous signal, which the
   caller now owns. */
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_SetAudioSignal(_ZAVOAUDIO* h, _AUDIOSIGNAL* s);

ZAVO_API ReturnStatus ZAVOAUDIO_SetPlaybackStateEx(_ZAVOAUDIO* h, int32_t state, int notify);
ZAVO_API int32_t ZAVOAUDIO_GetPlaybackState(_ZAVOAUDIO* h); /* 65520 without a handle */
ZAVO_API bool ZAVOAUDIO_IsPlaying(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsPaused(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetCaptureState(_ZAVOAUDIO* h, int32_t state);
ZAVO_API int32_t ZAVOAUDIO_GetCaptureState(_ZAVOAUDIO* h); /* 65520 without a handle */
ZAVO_API bool ZAVOAUDIO_IsRecording(_ZAVOAUDIO* h);

/* ---- File binding ---------------------------------------------------------------------------- */

ZAVO_API const char* ZAVOAUDIO_GetFileName(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetDisplayName(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetFileFormatString(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetVisibleFileName(_ZAVOAUDIO* h, const char* name);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRealFileName(_ZAVOAUDIO* h, const char* path);
ZAVO_API ReturnStatus ZAVOAUDIO_SetFileFormat(_ZAVOAUDIO* h, const char* format);
ZAVO_API _ZKtime ZAVOAUDIO_GetFileCreationTime(_ZAVOAUDIO* h);
ZAVO_API _ZKtime ZAVOAUDIO_GetFileModificationTime(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_GetFileTime(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_GetChangeTime(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ResetAudioFileStamp(_ZAVOAUDIO* h);
/* 0 no handle, 1 unchanged (or not a local file), 2 changed on disk, 3 changed on disk and here,
   4 removed, 5 removed and changed here. */
ZAVO_API int ZAVOAUDIO_GetExternalChangeStatus(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasLocalPath(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CanRename(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRenameDisabled(_ZAVOAUDIO* h, bool on);
ZAVO_API int64_t ZAVOAUDIO_GetFileId(_ZAVOAUDIO* h); /* -1 without a handle */
ZAVO_API bool ZAVOAUDIO_ShowInRecent(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetShowInRecent(_ZAVOAUDIO* h, bool show);
ZAVO_API uint32_t ZAVOAUDIO_GetFavoriteTag(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetFavoriteTag(_ZAVOAUDIO* h, uint32_t tag); /* 0 .. 3 */
ZAVO_API int64_t ZAVOAUDIO_GetFileSize(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_GetFileBitRate(_ZAVOAUDIO* h);

/* ---- Signal properties ----------------------------------------------------------------------- */

ZAVO_API int64_t ZAVOAUDIO_NumSamples(_ZAVOAUDIO* h); /* -1 without a handle */
ZAVO_API int ZAVOAUDIO_SampleRate(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_NumChannels(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_Resolution(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_GetFormatString(_ZAVOAUDIO* h, char* buffer, int size);
ZAVO_API _audio_format ZAVOAUDIO_GetSignalFormat(_ZAVOAUDIO* h);
ZAVO_API _audio_format* ZAVOAUDIO_GetSignalFormatRef(_ZAVOAUDIO* h);
ZAVO_API uint32_t ZAVOAUDIO_FormatFilterMask(_ZAVOAUDIO* h);
/* 0 sample rate, 1 channels, 2 active channels, 3 bits per sample, 4 the signal pointer. */
ZAVO_API ReturnStatus ZAVOAUDIO_GetAudioProperty(_ZAVOAUDIO* h, int which, void* out);
ZAVO_API const char* ZAVOAUDIO_GetChannelName(_ZAVOAUDIO* h, int channel);
ZAVO_API const char* ZAVOAUDIO_GetChannelShortName(_ZAVOAUDIO* h, int channel);
ZAVO_API bool ZAVOAUDIO_HasValidHash(_ZAVOAUDIO* h);
/* Copies the samples hash into hash (20 bytes); 0 without a signal. */
ZAVO_API ReturnStatus ZAVOAUDIO_GetSignalHash(_ZAVOAUDIO* h, uint8_t* hash);
/* The human-readable format label, kept in the document until the next call; null without a signal. */
ZAVO_API const char* ZAVOAUDIO_GetFileFormatLabel(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetFileContainerLabel(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetAudioCodecLabel(_ZAVOAUDIO* h);

/* ---- Editing status and change marks --------------------------------------------------------- */

ZAVO_API bool ZAVOAUDIO_IsEditable(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetEditable(_ZAVOAUDIO* h, bool on);
ZAVO_API bool ZAVOAUDIO_IsReadOnly(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsEmpty(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasChangesEx(_ZAVOAUDIO* h, uint32_t kinds);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearChangedStateEx(_ZAVOAUDIO* h, uint32_t what);
ZAVO_API bool ZAVOAUDIO_IsEditing(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsSavingRegions(_ZAVOAUDIO* h);
/* false while no interaction controller is built in. */
ZAVO_API bool ZAVOAUDIO_IsInteracting(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsExternalRegionEditorVisible(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetExternalRegionEditorVisible(_ZAVOAUDIO* h, bool on);
ZAVO_API bool ZAVOAUDIO_IsRegionLabelEditorActive(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRegionLabelEditorActive(_ZAVOAUDIO* h, bool on);
ZAVO_API bool ZAVOAUDIO_IsTrackCursorEnabled(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackCursorEnabled(_ZAVOAUDIO* h, bool on);

/* ---- Events ------------------------------------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_AddEventHandler(_ZAVOAUDIO* h, ZKNOTIFY_HANDLER handler, void* context);
ZAVO_API ReturnStatus ZAVOAUDIO_DelEventHandler(_ZAVOAUDIO* h, ZKNOTIFY_HANDLER handler, void* context);
ZAVO_API _ZKDISPATCHER* ZAVOAUDIO_Dispatcher(_ZAVOAUDIO* h);

/* ---- Access ------------------------------------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_GetReadAccessEx(_ZAVOAUDIO* h, bool tryOnly);
ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseReadAccess(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasReadAccess(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_GetWriteAccessEx(_ZAVOAUDIO* h, bool tryOnly);
ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseWriteAccess(_ZAVOAUDIO* h);
/* Refused without force while the document is not editable. */
ZAVO_API ReturnStatus ZAVOAUDIO_GetEditAccessEx(_ZAVOAUDIO* h, bool force);
ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseEditAccess(_ZAVOAUDIO* h);
/* Four tries of the write lock, 1 ms apart; nested accesses gather one change notice. */
ZAVO_API ReturnStatus ZAVOAUDIO_GetSelectionWriteAccess(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ReleaseSelectionWriteAccessEx(_ZAVOAUDIO* h, bool notify, uint32_t mask);

/* ---- Creating, opening, linking, closing ------------------------------------------------------- */

ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_New(const char* format);
ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_NewFromSignalEx(_AUDIOSIGNAL* signal, bool duplicate, int flags);
ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_CreateUnresolvedLink(void);
ZAVO_API ReturnStatus ZAVOAUDIO_Link(_ZAVOAUDIO* h, const char* path, const char* format);
/* The link is returned even when linking failed; null for a null argument. */
ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_CreateLink(const char* path, const char* format);
/* owner: the document the file is opened for (its parent object), or null for h itself. */
ZAVO_API ReturnStatus ZAVOAUDIO_OpenLinkEx(_ZAVOAUDIO* h, _ZAVOAUDIO* owner, int flags);
ZAVO_API _ZAVOAUDIO* ZAVOAUDIO_OpenEx(const char* path, const char* format, int flags);
ZAVO_API int ZAVOAUDIO_CanOpenEx(const char* path, const char* format, int* error);
ZAVO_API int ZAVOAUDIO_ProbeFileEx(const char* path, const char* format, _audio_format* formatOut,
                                   int64_t* framesOut, int* error);
/* renameFile answers 0 on success. */
typedef int (*ZAVOAUDIO_RENAMEFUNCTION)(const char* from, const char* to);
ZAVO_API ReturnStatus ZAVOAUDIO_RenameEx(_ZAVOAUDIO* h, const char* newName, ZAVOAUDIO_RENAMEFUNCTION renameFile,
                                         int* error);
ZAVO_API ReturnStatus ZAVOAUDIO_RevertToSaved(_ZAVOAUDIO* h);
enum { ZAVOAUDIO_RESET_RECOVERED = 0x40 };
ZAVO_API ReturnStatus ZAVOAUDIO_ResetEx(_ZAVOAUDIO* h, int options);
ZAVO_API ReturnStatus ZAVOAUDIO_Reset(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_SizeInMemory(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_FreeMemory(_ZAVOAUDIO* h);
/* 1 at once while the signal library has no recording pipes. */
ZAVO_API ReturnStatus ZAVOAUDIO_WaitUntilPipeClose(_ZAVOAUDIO* h);
/* mode 0 closes and destroys (a changed document asks first); mode 1 unloads an unchanged,
   file-bound document back into a link. */
ZAVO_API ReturnStatus ZAVOAUDIO_CloseEx(_ZAVOAUDIO* h, int mode);
ZAVO_API ReturnStatus ZAVOAUDIO_Close(_ZAVOAUDIO* h);

/* A region file that belongs to a document: path and region-file format, both copies kept in the
   same block as the record (free it with ZKMEM_Delete on the memory it came from). */
typedef struct ZAVOFILEDESCRIPTION {
    char* path;
    char* format;
} ZAVOFILEDESCRIPTION;
/* Null when an argument is missing or the memory cannot be had. */
ZAVO_API ZAVOFILEDESCRIPTION* ZAVOAUDIO_CreateFileDescription(_ZKMEMDESCR* memory, const char* path,
                                                              const char* format);
/* The external region file of that type beside audioPath, as the signal library names it; null
   when there is none. */
ZAVO_API ZAVOFILEDESCRIPTION* ZAVOAUDIO_CreateFileDescriptionFromType(_ZKMEMDESCR* memory, const char* audioPath,
                                                                      int type);

/* ---- Operation progress and last error --------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessStarted(_ZAVOAUDIO* h, int64_t id);
ZAVO_API ReturnStatus ZAVOAUDIO_ProcessStartEx(_ZAVOAUDIO* h, bool unknownProgress, int64_t id);
ZAVO_API ReturnStatus ZAVOAUDIO_ProcessStart(_ZAVOAUDIO* h, bool unknownProgress);
ZAVO_API ReturnStatus ZAVOAUDIO_ProcessFinished(_ZAVOAUDIO* h, bool wasCanceled);
ZAVO_API ReturnStatus ZAVOAUDIO_ProcessFinish(_ZAVOAUDIO* h, bool wasCanceled);
/* 0 tells the worker to stop. */
ZAVO_API ReturnStatus ZAVOAUDIO_ProcessUpdateProgress(_ZAVOAUDIO* h, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetProcessProgress(_ZAVOAUDIO* h, double value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetProcessLabel(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetProcessStateLabel(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_ProcessCancel(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_ProcessProgress(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_ProcessInProgress(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_ProcessWasCanceled(_ZAVOAUDIO* h);
ZAVO_API char* ZAVOAUDIO_ProcessLabel(_ZAVOAUDIO* h, char* buffer, int size);
ZAVO_API char* ZAVOAUDIO_ProcessStateLabel(_ZAVOAUDIO* h, char* buffer, int size);
ZAVO_API int32_t ZAVOAUDIO_ProcessTime(_ZAVOAUDIO* h);          /* -1 for an invalid handle */
ZAVO_API int32_t ZAVOAUDIO_ProcessRemainingTime(_ZAVOAUDIO* h); /* -1 while no estimate */
ZAVO_API int ZAVOAUDIO_GetLastError(_ZAVOAUDIO* h, bool clear); /* 13 without a handle */
/* The document's copy of the text, valid until the error changes. */
ZAVO_API const char* ZAVOAUDIO_GetLastErrorMessage(_ZAVOAUDIO* h, bool clear);
/* Copies text; sets the last error to 21. */
ZAVO_API ReturnStatus ZAVOAUDIO_SetErrorMessage(_ZAVOAUDIO* h, const char* text);

/* ---- Playback and display ---------------------------------------------------------------------- */

/* Interleaved float frames from position; answers the frames written. Takes no document lock. */
ZAVO_API int64_t ZAVOAUDIO_GetSamples(_ZAVOAUDIO* h, int64_t position, float* buffer, int64_t frames);
/* 0 while no renderer is built in. */
ZAVO_API ReturnStatus ZAVOAUDIO_Draw(_ZAVOAUDIO* h, void* canvas);

ZK_END_DECLS

#endif
