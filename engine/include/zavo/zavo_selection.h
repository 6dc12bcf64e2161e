/* Selections, the selecting gesture, cursors, tempo, frames, timelines and the time texts of a
   document. Positions are sample frames; selection nodes keep seconds. */
#ifndef ZAVO_ZAVO_SELECTION_H
#define ZAVO_ZAVO_SELECTION_H

#include "zavokit/zk_mem.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_util.h"

ZK_BEGIN_DECLS

/* A selection node; its layout matches the signal library's _audio_selection. */
typedef struct _ZAVOSELECTION {
    double begin; /* seconds */
    double end;
    uint8_t active;
    int32_t track; /* region track, -1 for a plain audio selection */
    struct _ZAVOSELECTION* next;
    uint64_t disabledChannels;
} _ZAVOSELECTION;

typedef struct _audio_interval {
    int32_t kind; /* -1 none, 0 plain, 1 zoom back, 2 selection, 3 view, 4 full view */
    double begin;
    double end;
} _audio_interval;


/* Flags of the selection operations. */
enum {
    ZAVOSELECTION_NOTIFY = 0x1,
    ZAVOSELECTION_PASS = 0x2,
    ZAVOSELECTION_UNDO = 0x4,
    ZAVOSELECTION_MAKE_ACTIVE = 0x8
};

/* Horizontal scale kinds. */
enum {
    ZAVOSCALE_SAMPLES = 1,
    ZAVOSCALE_TIME = 2,
    ZAVOSCALE_FRAMES = 4,
    ZAVOSCALE_SECONDS = 8,
    ZAVOSCALE_BEATS = 16,
    ZAVOSCALE_SMPTE = 32,
    ZAVOSCALE_ERROR = 63
};

/* Cursor kinds. */
enum { ZAVOCURSOR_EDIT = 0, ZAVOCURSOR_PLAY = 1, ZAVOCURSOR_RECORD = 2, ZAVOCURSOR_INSERT = 3, ZAVOCURSOR_LINKED = 4 };

/* ---- Intervals ------------------------------------------------------------------------------ */

ZAVO_API _audio_interval ZAVOINTERVAL_Null(void);
ZAVO_API _audio_interval ZAVOINTERVAL_New(double begin, double end);
ZAVO_API _audio_interval ZAVOINTERVAL_ZoomBack(double begin, double end);
ZAVO_API _audio_interval ZAVOINTERVAL_Selection(double begin, double end);
ZAVO_API _audio_interval ZAVOINTERVAL_View(double begin, double end);
ZAVO_API _audio_interval ZAVOINTERVAL_FullView(double begin, double end);

/* ---- Nodes ---------------------------------------------------------------------------------- */

ZAVO_API _ZAVOSELECTION* ZAVOSELECTION_CreateAudioSelection(_ZKMEMDESCR* memory, int32_t track, bool active,
                                                            double begin, double end);
ZAVO_API _ZAVOSELECTION* ZAVOSELECTION_Define(_ZAVOSELECTION* node, double t1, double t2);
ZAVO_API int64_t ZAVOSELECTION_GetBegin(_ZAVOAUDIO* h, const _ZAVOSELECTION* node);
ZAVO_API int64_t ZAVOSELECTION_GetEnd(_ZAVOAUDIO* h, const _ZAVOSELECTION* node);
ZAVO_API int64_t ZAVOSELECTION_GetDuration(_ZAVOAUDIO* h, const _ZAVOSELECTION* node);
ZAVO_API ReturnStatus ZAVOSELECTION_SetBegin(_ZAVOAUDIO* h, _ZAVOSELECTION* node, int64_t sample);
ZAVO_API ReturnStatus ZAVOSELECTION_SetEnd(_ZAVOAUDIO* h, _ZAVOSELECTION* node, int64_t sample);
ZAVO_API double ZAVOSELECTION_GetBeginTime(const _ZAVOSELECTION* node);
ZAVO_API double ZAVOSELECTION_GetEndTime(const _ZAVOSELECTION* node);
ZAVO_API double ZAVOSELECTION_GetDurationTime(const _ZAVOSELECTION* node);
ZAVO_API ReturnStatus ZAVOSELECTION_SetBeginTime(_ZAVOSELECTION* node, double t);
ZAVO_API ReturnStatus ZAVOSELECTION_SetEndTime(_ZAVOSELECTION* node, double t);
ZAVO_API int32_t ZAVOSELECTION_GetTrackIndex(const _ZAVOSELECTION* node);
ZAVO_API ReturnStatus ZAVOSELECTION_SetTrackIndex(_ZAVOSELECTION* node, int32_t track);
ZAVO_API ReturnStatus ZAVOSELECTION_ClrTrackIndex(_ZAVOSELECTION* node);
ZAVO_API bool ZAVOSELECTION_IsActive(const _ZAVOSELECTION* node);
ZAVO_API ReturnStatus ZAVOSELECTION_SetActive(_ZAVOSELECTION* node, bool active);
ZAVO_API bool ZAVOSELECTION_Compare(const _ZAVOSELECTION* a, const _ZAVOSELECTION* b);
ZAVO_API bool ZAVOSELECTION_Overlap(const _ZAVOSELECTION* a, const _ZAVOSELECTION* b);

/* ---- The state's list ------------------------------------------------------------------------- */

/* Node pointers into the list stay valid until the list next changes. */
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_FirstSelection(_ZAVOSTATE* state);
ZAVO_API int ZAVOSTATE_CountSelections(const _ZAVOSELECTION* first);
ZAVO_API int64_t ZAVOSTATE_SelectionsLength(_ZAVOAUDIO* h, const _ZAVOSELECTION* first);
/* One heap block, linked in order; free it with free(). Null without selections. */
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_CopySelections(_ZAVOSTATE* state);
ZAVO_API bool ZAVOSTATE_CheckSelection(_ZAVOSTATE* state, const _ZAVOSELECTION* node);
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetCurrentSelection(_ZAVOSTATE* state, double time);
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetPrevSelection(_ZAVOSTATE* state, double time);
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetNextSelection(_ZAVOSTATE* state, double time);
ZAVO_API _ZAVOSELECTION* ZAVOSTATE_GetActiveSelection(_ZAVOSTATE* state);
ZAVO_API ReturnStatus ZAVOSTATE_SetActiveSelection(_ZAVOSTATE* state, const _ZAVOSELECTION* node);
ZAVO_API int ZAVOSTATE_GetActiveSelectionBorder(_ZAVOSTATE* state);
ZAVO_API ReturnStatus ZAVOSTATE_SetActiveSelectionBorder(_ZAVOSTATE* state, int border);
ZAVO_API ReturnStatus ZAVOSTATE_ClearSelectionEx(_ZAVOSTATE** state, const _ZAVOSELECTION* removed);
ZAVO_API _ZAVOSTATE* ZAVOSTATE_InvertSelection(_ZAVOSTATE* state, double duration);
ZAVO_API ReturnStatus ZAVOSTATE_OffsetSelection(_ZAVOSTATE* state, double delta, double time);
ZAVO_API ReturnStatus ZAVOSTATE_AdjustSampleRate(_ZAVOSTATE* state, double oldRate, double newRate);

/* ---- Document selections ---------------------------------------------------------------------- */

/* A range that clamps to nothing is refused (0). */
ZAVO_API ReturnStatus ZAVOAUDIO_AddSelectionEx(_ZAVOAUDIO* h, int64_t from, int64_t to, int32_t track, uint32_t flags);
ZAVO_API ReturnStatus ZAVOAUDIO_DelSelection(_ZAVOAUDIO* h, int64_t from, int64_t to);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearSelectionEx2(_ZAVOAUDIO* h, const _ZAVOSELECTION* removed, uint32_t flags);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAudioEx(_ZAVOAUDIO* h, int64_t from, int64_t to, int32_t track, uint32_t flags);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectAll(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToStart(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectToEnd(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectVisible(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_InvertSelection(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_OffsetSelectionsFromPosition(_ZAVOAUDIO* h, int64_t delta, int64_t position);
/* Any failed cut or paste fails the whole move; nothing is installed. */
ZAVO_API ReturnStatus ZAVOAUDIO_MoveSelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selections, int64_t position,
                                                 int cutFlags, int altCutFlags, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_ClrSelectionTrackIndex(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API ReturnStatus ZAVOAUDIO_SetActiveSelection(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API ReturnStatus ZAVOAUDIO_SetActiveSelectionBorderEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection, int border,
                                                           bool* changed);
ZAVO_API ReturnStatus ZAVOAUDIO_SetActiveSelectionBorder(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection, int border);
ZAVO_API bool ZAVOAUDIO_HasSelection(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_CountSelections(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_SelectionBegin(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_SelectionEnd(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_SelectionLength(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_SelectionAnchor(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectionInverval(_ZAVOAUDIO* h, _audio_interval* out);
ZAVO_API ReturnStatus ZAVOAUDIO_Selection(_ZAVOAUDIO* h, _ZAVOSELECTION* out, int index);
ZAVO_API ReturnStatus ZAVOAUDIO_FirstSelection(_ZAVOAUDIO* h, _ZAVOSELECTION* out);
ZAVO_API ReturnStatus ZAVOAUDIO_LastSelection(_ZAVOAUDIO* h, _ZAVOSELECTION* out);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_ActiveSelectionEx(_ZAVOAUDIO* h, int slot);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_ActiveSelection(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ActiveSelectionSnapshot(_ZAVOAUDIO* h, _ZAVOSELECTION* out);
ZAVO_API int ZAVOAUDIO_ActiveSelectionBorder(_ZAVOAUDIO* h);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_CurrentSelection(_ZAVOAUDIO* h);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_PrevSelection(_ZAVOAUDIO* h);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_NextSelection(_ZAVOAUDIO* h);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverTime(_ZAVOAUDIO* h, double time);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverSample(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverPosition(_ZAVOAUDIO* h, int x, int y);
ZAVO_API int64_t ZAVOAUDIO_GetSelectionResizeBorder(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API int64_t ZAVOAUDIO_GetNearestVisibleSelectionBorderPosition(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API _ZAVORECT ZAVOAUDIO_GetSelectionVisibleRect(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API bool ZAVOAUDIO_CheckSelection(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API float ZAVOAUDIO_SelectionGain(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection);
ZAVO_API int64_t ZAVOAUDIO_LimitedBegin(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_LimitedEnd(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_LimitedLength(_ZAVOAUDIO* h);

/* ---- The selecting gesture -------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_UpdateSelecting(_ZAVOAUDIO* h, int64_t anchor, int64_t moving);
ZAVO_API ReturnStatus ZAVOAUDIO_SetSelectingKind(_ZAVOAUDIO* h, int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_SetSelectingTrackIndex(_ZAVOAUDIO* h, int32_t track);
ZAVO_API ReturnStatus ZAVOAUDIO_CommitSelectingEx(_ZAVOAUDIO* h, int32_t track);
ZAVO_API ReturnStatus ZAVOAUDIO_CancelSelecting(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_GetSelectingBegin(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_GetSelectingEnd(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_GetSelectingLength(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsSelecting(_ZAVOAUDIO* h);

/* ---- Cursors ------------------------------------------------------------------------------------ */

ZAVO_API ReturnStatus ZAVOAUDIO_SetCursorPositionEx2(_ZAVOAUDIO* h, int cursor, int64_t position, uint32_t flags);
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeCursorPositionEx(_ZAVOAUDIO* h, int64_t position, uint32_t flags);
ZAVO_API int64_t ZAVOAUDIO_GetCursorPositionEx(_ZAVOAUDIO* h, int cursor);
ZAVO_API int64_t ZAVOAUDIO_SelectionCursor(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_GetDisplayTime(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CursorPositionChanged(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_GetCursorChangedPosition(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CursorVisible(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetSelectionCursorEx(_ZAVOAUDIO* h, int64_t position, uint32_t flags);
ZAVO_API bool ZAVOAUDIO_IsCursorVisible(_ZAVOAUDIO* h, int cursor);
ZAVO_API ReturnStatus ZAVOAUDIO_ShowCursor(_ZAVOAUDIO* h, int cursor);
ZAVO_API ReturnStatus ZAVOAUDIO_HideCursor(_ZAVOAUDIO* h, int cursor);
ZAVO_API int64_t ZAVOAUDIO_SetPlayCursorPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_UpdatePlayCursorEx(_ZAVOAUDIO* h, int64_t position, int64_t viewBegin, int64_t viewEnd,
                                              uint8_t flag);
ZAVO_API int64_t ZAVOAUDIO_UpdatePlayCursor(_ZAVOAUDIO* h, int64_t position, int64_t viewBegin, int64_t viewEnd);
ZAVO_API int64_t ZAVOAUDIO_UpdatePlaySelectingEx(_ZAVOAUDIO* h, int64_t position, int64_t anchor,
                                                 int64_t restartAnchor, int64_t unused, int64_t viewBegin,
                                                 int64_t viewEnd, uint8_t flag);
ZAVO_API int64_t ZAVOAUDIO_UpdatePlaySelecting(_ZAVOAUDIO* h, int64_t position, int64_t anchor, int64_t restartAnchor,
                                               int64_t unused, int64_t viewBegin, int64_t viewEnd);
ZAVO_API int64_t ZAVOAUDIO_GetPlayCursorPosition(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_PlayCursorVisible(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsMovingPlayCursor(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsMovingCursor(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_SetInsertCursorPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetInsertCursorPosition(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetRecordPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetRecordPosition(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_UpdateLinkedCursor(_ZAVOAUDIO* h, int64_t position);
ZAVO_API bool ZAVOAUDIO_LinkedCursorVisible(_ZAVOAUDIO* h);
/* -1 while no renderer gives the scale step. */
ZAVO_API int64_t ZAVOAUDIO_GetNextPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetPrevPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetNextTickPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetPrevTickPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetNextZeroCrossingPosition(_ZAVOAUDIO* h, int64_t position);
ZAVO_API int64_t ZAVOAUDIO_GetPrevZeroCrossingPosition(_ZAVOAUDIO* h, int64_t position);

/* ---- Tempo, frames, timelines ------------------------------------------------------------------- */

ZAVO_API _ZAVOBEATSCONFIG* ZAVOAUDIO_BeatsConfig(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_BPM(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_BeatsPerBar(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_Note(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsBpmAutoDetected(_ZAVOAUDIO* h);
/* Refuses values that are not positive and finite. */
ZAVO_API ReturnStatus ZAVOAUDIO_SetBeatsConfigEx(_ZAVOAUDIO* h, int beatsPerBar, int note, bool automatic,
                                                 uint32_t flags, double bpm);
ZAVO_API ReturnStatus ZAVOAUDIO_SetBPM(_ZAVOAUDIO* h, double bpm);
ZAVO_API ReturnStatus ZAVOAUDIO_SetBeatsPerBar(_ZAVOAUDIO* h, int beatsPerBar);
ZAVO_API ReturnStatus ZAVOAUDIO_SetNote(_ZAVOAUDIO* h, int note);
ZAVO_API double ZAVOAUDIO_BeatsToTime(_ZAVOAUDIO* h, int64_t bar, int beat, int sub);
ZAVO_API double ZAVOAUDIO_BeatsToDuration(_ZAVOAUDIO* h, int64_t bars, int beats, int subs);
ZAVO_API ReturnStatus ZAVOAUDIO_DurationToBeats(_ZAVOAUDIO* h, int64_t* bars, int* beats, int* subs, double seconds);
ZAVO_API ReturnStatus ZAVOAUDIO_TimeToBeats(_ZAVOAUDIO* h, int64_t* bars, int* beats, int* subs, double seconds);
ZAVO_API int64_t ZAVOAUDIO_ScaleBarLength(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_GetSmpteFPS(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetSmpteFPSEx(_ZAVOAUDIO* h, int fps, uint32_t flags);
ZAVO_API double ZAVOAUDIO_FrameDuration(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetFrameDurationEx(_ZAVOAUDIO* h, uint32_t flags, double seconds);
ZAVO_API int64_t ZAVOAUDIO_FrameLength(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_TimeToFrame(_ZAVOAUDIO* h, double seconds);
ZAVO_API int64_t ZAVOAUDIO_TimeToFrameSample(_ZAVOAUDIO* h, double seconds);
ZAVO_API double ZAVOAUDIO_SampleToTime(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API int64_t ZAVOAUDIO_TimeToSample(_ZAVOAUDIO* h, double seconds);
ZAVO_API double ZAVOAUDIO_Duration(_ZAVOAUDIO* h);
ZAVO_API int ZAVOAUDIO_GetHorizontalTimeline(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_GetTimelineOffset(_ZAVOAUDIO* h, int timeline);
ZAVO_API ReturnStatus ZAVOAUDIO_SetHorizontalTimeline(_ZAVOAUDIO* h, int timeline);
ZAVO_API int64_t ZAVOAUDIO_GetHorizontalTimelineSampleOffset(_ZAVOAUDIO* h);
ZAVO_API double ZAVOAUDIO_GetHorizontalTimelineOffset(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_CanChangeHorizontalTimelineOffset(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetHorizontalTimelineLabel(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTimelineOffset(_ZAVOAUDIO* h, int timeline, double seconds);
ZAVO_API ReturnStatus ZAVOAUDIO_SetHorizontalTimelineOffset(_ZAVOAUDIO* h, int64_t sample);
ZAVO_API int64_t ZAVOAUDIO_GetTimecode(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTimecode(_ZAVOAUDIO* h, int64_t sample, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_ResetTimecode(_ZAVOAUDIO* h, const char* label);
ZAVO_API bool ZAVOAUDIO_SupportsTimecode(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_SupportsCDTime(_ZAVOAUDIO* h);

/* ---- Time texts --------------------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_SampleToTimeStringEx(_ZAVOAUDIO* h, int64_t sample, char* buffer, int size,
                                                     bool useSpan);
ZAVO_API ReturnStatus ZAVOAUDIO_SampleToTimeString(_ZAVOAUDIO* h, int64_t sample, char* buffer, int size);
ZAVO_API ReturnStatus ZAVOAUDIO_RealSampleToTimeString(_ZAVOAUDIO* h, int64_t sample, int64_t reference, char* buffer,
                                                       int size);
ZAVO_API ReturnStatus ZAVOAUDIO_SampleToDurationString(_ZAVOAUDIO* h, int64_t samples, char* buffer, int size);
ZAVO_API ReturnStatus ZAVOAUDIO_HorzScaleLabelKindString(_ZAVOAUDIO* h, char* buffer, int size);
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertTimeStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result, int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_TimeStringToSampleEx(_ZAVOAUDIO* h, const char* text, int64_t* result, int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_TimeStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result);
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertDurationStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result,
                                                              int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_DurationStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result);

ZK_END_DECLS

#endif
