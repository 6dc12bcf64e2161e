/* Region objects: regions, markers, loops and pregap markers on a signal's timeline.
   A handle (_AUDIOREGION) points at shared region data (_AUDIOREGIONCORE); copies share the data
   until one of them changes it, and the changed handle then gets a private copy with a new UUID.
   Times are in seconds. Every call accepts a null handle and answers 0, null or -1. */
#ifndef ZAVOSIGNAL_AUDIO_REGION_H
#define ZAVOSIGNAL_AUDIO_REGION_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOREGION _AUDIOREGION;
typedef struct _AUDIOREGIONCORE _AUDIOREGIONCORE;

/* Kind word: the low two bits give region (0), marker (1) or loop (2); 3 is never stored and
   means "any kind" to the kind selector. */
enum {
    AUDIOREGION_KIND_REGION = 0x0,
    AUDIOREGION_KIND_MARKER = 0x1,
    AUDIOREGION_KIND_LOOP = 0x2,
    AUDIOREGION_KIND_ANY = 0x3,
    AUDIOREGION_KIND_LOOP_FORWARD = 0x4,  /* with the loop bit: kind value 6 */
    AUDIOREGION_KIND_LOOP_BACKWARD = 0x8, /* with the loop bit: kind value 10 */
    AUDIOREGION_KIND_PREGAP = 0x11        /* a marker with bit 0x10 */
};

/* Flag bits of the shared data. */
enum {
    AUDIOREGION_FLAG_READONLY = 0x1,
    AUDIOREGION_FLAG_TEMPORARY = 0x2,
    AUDIOREGION_FLAG_HASPARENT = 0x4,
    AUDIOREGION_FLAG_CHANGED = 0x10,
    AUDIOREGION_FLAG_DELETED = 0x20,
    AUDIOREGION_FLAG_SAVED = 0x40,
    AUDIOREGION_FLAG_SELECTED = 0x100,
    AUDIOREGION_FLAG_HIGHLIGHTED = 0x200,
    AUDIOREGION_FLAG_LOCKED = 0x1000,
    AUDIOREGION_FLAG_HIDETEXT = 0x2000,
    AUDIOREGION_FLAG_HIDELABEL = 0x4000,
    AUDIOREGION_FLAG_EDITING = 0x8000,
    AUDIOREGION_FLAG_HIDDEN = 0x10000,
    /* View state: never carried into a private copy of the data. */
    AUDIOREGION_VIEW_FLAGS = 0x1F000
};

/* Delete and undelete: ignore the editable test. */
#define AUDIOREGION_DELETE_FORCE 0x10

/* Region tracks of a signal are numbered 0 to AUDIOREGION_MAX_TRACKS - 1. */
#define AUDIOREGION_MAX_TRACKS 24

/* The length that reaches beyond any signal (largest float). */
#define AUDIOREGION_MAX_TIME 3.4028234663852886e38

/* A predicate over a region, a parameter and a time window [begin, end] in seconds. */
typedef bool (*AUDIOREGION_SELECTOR)(_AUDIOREGION* region, uint64_t parameter, double begin, double end);

/* Life cycle. Initialize creates the process-wide lock of the reference counts; 1. */
AUDIO_API ReturnStatus AUDIOREGION_Initialize(void);
AUDIO_API ReturnStatus AUDIOREGION_Finalize(void);
/* New region with one owner, begin 0, channel -1 (all), track 0, marked changed. A length of
   exactly 0 makes a marker of any kind but a marker or pregap. The UUID is taken from the first 32
   hexadecimal digits of idText (other characters skipped, lower-cased, grouped 8-4-4-4-12);
   with fewer digits a random one is made. label null gives an empty label. */
AUDIO_API _AUDIOREGION* AUDIOREGION_CreateEx2(const char* label, const char* comment, const char* idText,
                                              int kind, double length);
/* Adds an owner; answers the handle. */
AUDIO_API _AUDIOREGION* AUDIOREGION_Reference(_AUDIOREGION* region);
/* Extra owners beyond the first. */
AUDIO_API int64_t AUDIOREGION_GetReferenceCount(_AUDIOREGION* region);
AUDIO_API _AUDIOREGION* AUDIOREGION_Pointer(_AUDIOREGION* region);
/* Drops one owner (the last frees the handle, its children, its user data and its share of the
   data) and sets *region to null. */
AUDIO_API ReturnStatus AUDIOREGION_Dispose(_AUDIOREGION** region);
/* Gives the handle private data when the data is shared. */
AUDIO_API ReturnStatus AUDIOREGION_Detach(_AUDIOREGION* region);
/* True for the same handle or two handles sharing one data record. */
AUDIO_API bool AUDIOREGION_Compare(_AUDIOREGION* a, _AUDIOREGION* b);
/* New handle on the same data with copies of all children; same parent pointer, not inserted. */
AUDIO_API _AUDIOREGION* AUDIOREGION_Copy(_AUDIOREGION* region);
/* Copy of the part inside [from, to], times relative to from and multiplied by scale. */
AUDIO_API _AUDIOREGION* AUDIOREGION_CopyEx2(_AUDIOREGION* region, double from, double to, double scale);
AUDIO_API _AUDIOREGION* AUDIOREGION_CopyEx(_AUDIOREGION* region, double from, double to);
/* Splits a top-level region at time: the region keeps the left part, the new right part is
   returned (not inserted). Null outside [begin, end] or for a child. */
AUDIO_API _AUDIOREGION* AUDIOREGION_Split(_AUDIOREGION* region, double time);
/* target takes the source's data (and copies of its children); top-level regions only. */
AUDIO_API ReturnStatus AUDIOREGION_ReplaceEx(_AUDIOREGION* source, _AUDIOREGION* target, bool withChildren);
AUDIO_API ReturnStatus AUDIOREGION_Replace(_AUDIOREGION* source, _AUDIOREGION* target);

/* Readers. */
AUDIO_API const char* AUDIOREGION_GetLabel(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_HasLabel(_AUDIOREGION* region);
AUDIO_API const char* AUDIOREGION_GetComment(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_HasComment(_AUDIOREGION* region);
/* 36 lower-case characters, 8-4-4-4-12. */
AUDIO_API const char* AUDIOREGION_GetUUID(_AUDIOREGION* region);
AUDIO_API int AUDIOREGION_GetTrackIndex(_AUDIOREGION* region);
AUDIO_API int AUDIOREGION_GetChannel(_AUDIOREGION* region);
AUDIO_API unsigned AUDIOREGION_Kind(_AUDIOREGION* region);
/* 0 for anything but a loop; 2 backward, else 1. */
AUDIO_API int AUDIOREGION_LoopKind(_AUDIOREGION* region);
AUDIO_API int AUDIOREGION_LoopCount(_AUDIOREGION* region);
/* Through the parent chain for children. */
AUDIO_API double AUDIOREGION_Begin(_AUDIOREGION* region);
AUDIO_API double AUDIOREGION_Length(_AUDIOREGION* region);
AUDIO_API double AUDIOREGION_End(_AUDIOREGION* region);
/* Frame positions: rate x seconds + 0.5, truncated toward zero; 0 for a null format. */
AUDIO_API int64_t AUDIOREGION_BeginSample(_AUDIOREGION* region, const _AUDIOFORMAT* format);
AUDIO_API int64_t AUDIOREGION_NumSamples(_AUDIOREGION* region, const _AUDIOFORMAT* format);
AUDIO_API int64_t AUDIOREGION_EndSample(_AUDIOREGION* region, const _AUDIOFORMAT* format);
AUDIO_API bool AUDIOREGION_IsSelected(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsLocked(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsReadOnly(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsTemporary(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsSaved(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsEditing(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_HideText(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_HideLabel(_AUDIOREGION* region);
/* False for a deleted region. */
AUDIO_API bool AUDIOREGION_IsHighlighted(_AUDIOREGION* region);
/* Deleted itself or through an ancestor. */
AUDIO_API bool AUDIOREGION_IsDeleted(_AUDIOREGION* region);
/* Changed itself or through an ancestor. */
AUDIO_API bool AUDIOREGION_HasChanges(_AUDIOREGION* region);
/* Hidden itself or through an ancestor, and not deleted. */
AUDIO_API bool AUDIOREGION_IsHidden(_AUDIOREGION* region);
/* Not deleted, not read-only, not locked. */
AUDIO_API bool AUDIOREGION_IsEditable(_AUDIOREGION* region);
/* Only top-level regions move by themselves. */
AUDIO_API bool AUDIOREGION_CanOffset(_AUDIOREGION* region);
/* Markers, loops and pregaps count only on track 0 and when not deleted. */
AUDIO_API bool AUDIOREGION_IsMarker(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsLoop(_AUDIOREGION* region);
AUDIO_API bool AUDIOREGION_IsPregap(_AUDIOREGION* region);
/* Kind word 0 and not deleted, on any track. */
AUDIO_API bool AUDIOREGION_IsRegion(_AUDIOREGION* region);
/* The handle's user data block and its size (size may be null). */
AUDIO_API void* AUDIOREGION_UserDataEx(_AUDIOREGION* region, int32_t* size);

/* Flag setters: 1 when the flag already has the value, else the handle gets private data and
   the flag is changed. They do not need an editable region and do not mark it changed. */
AUDIO_API ReturnStatus AUDIOREGION_Select(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_Unselect(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_Highligh(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_UnHighlight(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_Lock(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_Unlock(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_Hide(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_Unhide(_AUDIOREGION* region);
AUDIO_API ReturnStatus AUDIOREGION_SetTemporary(_AUDIOREGION* region, bool on);
AUDIO_API ReturnStatus AUDIOREGION_SetHasParent(_AUDIOREGION* region, bool on);
AUDIO_API ReturnStatus AUDIOREGION_SetHideText(_AUDIOREGION* region, bool on);
AUDIO_API ReturnStatus AUDIOREGION_SetHideLabel(_AUDIOREGION* region, bool on);
AUDIO_API ReturnStatus AUDIOREGION_SetReadOnly(_AUDIOREGION* region, bool on);
AUDIO_API ReturnStatus AUDIOREGION_SetEditMode(_AUDIOREGION* region, bool on);
AUDIO_API ReturnStatus AUDIOREGION_SetSaved(_AUDIOREGION* region, bool on);
/* As the flag setters, but 1 for any non-null handle. */
AUDIO_API ReturnStatus AUDIOREGION_SetChanged(_AUDIOREGION* region, bool on);

/* Value setters: 0 unless the region is editable; 1 without change when the value is already
   set; otherwise the handle gets private data, the value is stored and the region is marked
   changed. */
AUDIO_API ReturnStatus AUDIOREGION_SetLabel(_AUDIOREGION* region, const char* label);
AUDIO_API ReturnStatus AUDIOREGION_SetComment(_AUDIOREGION* region, const char* comment);
/* 0 also when the channel is unchanged. */
AUDIO_API ReturnStatus AUDIOREGION_SetChannel(_AUDIOREGION* region, int channel);
/* 0 to AUDIOREGION_MAX_TRACKS - 1. */
AUDIO_API ReturnStatus AUDIOREGION_SetTrackIndex(_AUDIOREGION* region, int track);
AUDIO_API ReturnStatus AUDIOREGION_SetBegin(_AUDIOREGION* region, double seconds);
AUDIO_API ReturnStatus AUDIOREGION_SetLength(_AUDIOREGION* region, double seconds);
/* The length becomes end minus the region's begin. */
AUDIO_API ReturnStatus AUDIOREGION_SetEnd(_AUDIOREGION* region, double seconds);
/* Track 0 only. */
AUDIO_API ReturnStatus AUDIOREGION_SetLoopCount(_AUDIOREGION* region, int count);
/* Loops on track 0 only; 1 forward, 2 backward. Does not mark the region changed. */
AUDIO_API ReturnStatus AUDIOREGION_SetLoopKind(_AUDIOREGION* region, int loopKind);
/* Track 0, not a marker. True makes a plain loop; false turns a loop into a marker (length 0)
   or a region. */
AUDIO_API ReturnStatus AUDIOREGION_SetLoopFlag(_AUDIOREGION* region, bool on);

/* Deletion is a flag; flags may hold AUDIOREGION_DELETE_FORCE. */
AUDIO_API ReturnStatus AUDIOREGION_DeleteEx(_AUDIOREGION* region, unsigned flags);
AUDIO_API ReturnStatus AUDIOREGION_UndeleteEx(_AUDIOREGION* region, unsigned flags);

/* User data owned by the handle: a block of at least size bytes (contents not kept). */
AUDIO_API void* AUDIOREGION_CreateUserData(_AUDIOREGION* region, int32_t size);
AUDIO_API ReturnStatus AUDIOREGION_ClearUserData(_AUDIOREGION* region);

/* Selectors for the signal-level queries. */
AUDIO_API bool AUDIOREGION_IsValid_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                            double end);
/* parameter & 3: the kind, 3 for any kind; no track-0 rule. */
AUDIO_API bool AUDIOREGION_IsRegionOfKind_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                                   double end);
/* parameter: the wanted selection state. */
AUDIO_API bool AUDIOREGION_IsRegionSelected_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                                     double end);
AUDIO_API bool AUDIOREGION_IsMarker_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                             double end);
AUDIO_API bool AUDIOREGION_IsLoop_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                           double end);
AUDIO_API bool AUDIOREGION_IsRegion_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                             double end);
/* Overlaps [begin, end], boundaries included. */
AUDIO_API bool AUDIOREGION_IsBetween_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                              double end);
AUDIO_API bool AUDIOREGION_IsVisible_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                              double end);
/* Strictly inside (begin, end). */
AUDIO_API bool AUDIOREGION_IsFullVisible_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                                  double end);
AUDIO_API bool AUDIOREGION_IsRegionVisible_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                                    double end);
AUDIO_API bool AUDIOREGION_IsVisibleAndHighlight_Selector(_AUDIOREGION* region, uint64_t parameter,
                                                          double begin, double end);

ZK_END_DECLS

#endif
