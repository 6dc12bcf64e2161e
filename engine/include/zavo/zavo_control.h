/* The canvas interaction controller: object codes that say what lies under a point of the editing
   canvas, their conversion to on-canvas toolbar controls, and diagnostic printers. */
#ifndef ZAVO_ZAVO_CONTROL_H
#define ZAVO_ZAVO_CONTROL_H

#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_util.h"

/* ---- Canvas object codes (unsigned 64-bit; 0 = nothing under the point) -------------------- */

#define oobjNONE UINT64_C(0)

/* Small fields in bits 0 to 23; their meaning depends on the kind bits. */
#define oobjINDEX_MASK UINT64_C(0xfff)            /* object index */
#define oobjNAVPART_MASK UINT64_C(0x3)            /* with oobjNAVAREA */
#define oobjTOOLBAR_MASK UINT64_C(0x1f00)         /* with oobjEDITCONTROLS */
#define oobjCONTROL_MASK UINT64_C(0xfe000)        /* with oobjEDITCONTROLS */
#define oobjFIRSTPART UINT64_C(0x1000)
#define oobjSECONDPART UINT64_C(0x2000)
#define oobjLEFTSIDE UINT64_C(0x10000)
#define oobjRIGHTSIDE UINT64_C(0x20000)
#define oobjHANDLE_MASK UINT64_C(0xfe0000)        /* with oobjVISUALTOOLS_HANDLE */
#define oobjPANECOPY_MASK UINT64_C(0xfff000)      /* with oobjSAMPLEPOINT */

/* Kind bits. */
#define oobjAUDIOFORM UINT64_C(0x1000000)
#define oobjAUDIOFORMCHANNEL UINT64_C(0x2000000)
#define oobjSCALE UINT64_C(0x4000000)
#define oobjHORZSCALE UINT64_C(0x4010000)
#define oobjVERTSCALE UINT64_C(0x4020000)
#define oobjCUSTOMTRACK UINT64_C(0x8000000)
#define oobjCUSTOMTRACKBUTTON UINT64_C(0x10000000)
#define oobjPOWERAREA UINT64_C(0x20000000)
#define oobjSAMPLEPOINT UINT64_C(0x40000000)
#define oobjREGION UINT64_C(0x100000000)
#define oobjREGIONLEFTBORDER UINT64_C(0x200000000)
#define oobjREGIONRIGHTBORDER UINT64_C(0x400000000)
#define oobjTRACKSOLO UINT64_C(0x800000000)
#define oobjSEPARATOR UINT64_C(0x1000000000)
#define oobjCHKINDSEPARATOR UINT64_C(0x1000001000)
#define oobjPOWERSEPARATOR UINT64_C(0x1000002000)
#define oobjNAVAREA UINT64_C(0x2000000000)
#define oobjNAVVIEW UINT64_C(0x2000000001)
#define oobjNAVVIEWBORDERLEFT UINT64_C(0x2000000002)
#define oobjNAVVIEWBORDERRIGHT UINT64_C(0x2000000003)
#define oobjLEVELGUIDES UINT64_C(0x4000000000)
#define oobjZOOMLIMIT UINT64_C(0x8000000000)
#define oobjZOOMLIMITLEFTBAR UINT64_C(0x8000001000)
#define oobjZOOMLIMITRIGHTBAR UINT64_C(0x8000002000)
#define oobjCHANNELID UINT64_C(0x10000000000)
#define oobjREPEATBTN UINT64_C(0x20000000000)
#define oobjSELECTION UINT64_C(0x40000000000)
#define oobjSLIDER UINT64_C(0x80000000000)
#define oobjBORDER UINT64_C(0x100000000000)
#define oobjMARKERAREA UINT64_C(0x200000000000)
#define oobjMARKERFOCUSAREA UINT64_C(0x400000000000)
#define oobjMARKERSLIDER UINT64_C(0xc00000000000)
#define oobjMARKERLABEL UINT64_C(0x1400000000000)
#define oobjMARKERCLOSE UINT64_C(0x1c00000000000)
#define oobjEDITCONTROLS UINT64_C(0x2000000000000)
#define oobjHORZTIMELINEOFFSETEDITOR UINT64_C(0x8000000000000)
#define oobjSPECTROGRAM_TOOLBAR_HOTAREA UINT64_C(0x10000000000000)
#define oobjRESERVED_HOTAREA UINT64_C(0x20000000000000) /* tested, never produced by a hit test */
#define oobjWAVEFORM_TOOLBAR_HOTAREA UINT64_C(0x40000000000000)
#define oobjVISUALTOOLS_HANDLE UINT64_C(0x80000000000000)
#define oobjVISUALTOOLS_AREA UINT64_C(0x180000000000000)

/* Visual-tool handle codes (bits 17 to 23: handle number * 0x80000 + 0x20000). */
#define oobjVISUALTOOLS_HANDLE_CODE(n) ((uint64_t)(n) * UINT64_C(0x80000) + UINT64_C(0x20000))
#define oobjVISUALTOOLS_START_CONTROL UINT64_C(0x120000)
#define oobjVISUALTOOLS_END_CONTROL UINT64_C(0x1a0000)
#define oobjVISUALTOOLS_MOVE_CONTROL UINT64_C(0x220000)
#define oobjVISUALTOOLS_FADEIN_RESIZER_CONTROL UINT64_C(0x2a0000)
#define oobjVISUALTOOLS_FADEOUT_RESIZER_CONTROL UINT64_C(0x320000)
#define oobjVISUALTOOLS_GAIN_CONTROL UINT64_C(0x3a0000)
#define oobjVISUALTOOLS_GAIN_CONTROL_INVERTED UINT64_C(0x420000)
#define oobjVISUALTOOLS_FADEOUT_CURVE_CONTROL UINT64_C(0x4a0000)
#define oobjVISUALTOOLS_FADEOUT_CURVE_CONTROL_INVERTED UINT64_C(0x520000)
#define oobjVISUALTOOLS_FADEIN_CURVE_CONTROL UINT64_C(0x5a0000)
#define oobjVISUALTOOLS_FADEIN_CURVE_CONTROL_INVERTED UINT64_C(0x620000)
#define oobjVISUALTOOLS_PASTED_MOVE_START_CONTROL UINT64_C(0x6a0000)
#define oobjVISUALTOOLS_PASTED_MOVE_END_CONTROL UINT64_C(0x720000)
#define oobjVISUALTOOLS_PASTED_RESIZE_START_CONTROL UINT64_C(0x7a0000)
#define oobjVISUALTOOLS_PASTED_RESIZE_END_CONTROL UINT64_C(0x820000)
#define oobjVISUALTOOLS_PASTED_GAIN_CONTROL UINT64_C(0x8a0000)
#define oobjVISUALTOOLS_PASTED_GAIN_CONTROL_INVERTED UINT64_C(0x920000)
#define oobjVISUALTOOLS_PASTED_FADEIN_RESIZER_CONTROL UINT64_C(0x9a0000)
#define oobjVISUALTOOLS_PASTED_FADEOUT_RESIZER_CONTROL UINT64_C(0xa20000)
#define oobjVISUALTOOLS_PASTED_FADEIN_CURVE_CONTROL UINT64_C(0xaa0000)
#define oobjVISUALTOOLS_PASTED_FADEIN_CURVE_CONTROL_INVERTED UINT64_C(0xb20000)
#define oobjVISUALTOOLS_PASTED_FADEOUT_CURVE_CONTROL UINT64_C(0xba0000)
#define oobjVISUALTOOLS_PASTED_FADEOUT_CURVE_CONTROL_INVERTED UINT64_C(0xc20000)
#define oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE UINT64_C(0xca0000)
#define oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE_INVERTED UINT64_C(0xd20000)
#define oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE UINT64_C(0xda0000)
#define oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE_INVERTED UINT64_C(0xe20000)

ZK_BEGIN_DECLS

/* One readable line for an object code on the default logger (standard error unless another
   logger is set). Any 64-bit value is accepted. */
ZAVO_API void ZAVOCONTROL_PrintObject(uint64_t code);
/* "Action: <name>" for a known controller action code; nothing for any other value. */
ZAVO_API void ZAVOCONTROL_PrintAction(uint32_t action);

/* The toolbar control number that an object code names, or 0. */
ZAVO_API uint32_t ZAVOCONTROL_ConvertObjectToEditControl(uint64_t code);
/* The on-canvas toolbar slot that an object code names, or 0. */
ZAVO_API uint32_t ZAVOCONTROL_ConvertObjectToEditControlToolBar(uint64_t code);

/* ---- Interaction record, queries and hit test ------------------------------------------------
   Every call takes the document's draw object (null allowed) and runs on the GUI thread. */

/* Controller action codes. */
#define ZAVOCONTROL_ACTION_NONE 0
#define ZAVOCONTROL_ACTION_SELECTING 1
#define ZAVOCONTROL_ACTION_GRABBINGSLIDER 2
#define ZAVOCONTROL_ACTION_SLIDINGSELECTION 3
#define ZAVOCONTROL_ACTION_CURSORMOVING 6
#define ZAVOCONTROL_ACTION_PLAYCURSORMOVING 7
#define ZAVOCONTROL_ACTION_REGIONMOVING 8
#define ZAVOCONTROL_ACTION_DRAGGINGSELECTION 20
#define ZAVOCONTROL_ACTION_AUTOSCROLL 0x10000

/* Restarts the record: stops it, clears the interaction and reads the "libzavo.draw." settings.
   0 for a null object. */
ZAVO_API int ZAVOCONTROL_Reset(void* draw);
/* Kills every timer (those that fire on kill and never fired fire now), ends the interaction and
   frees the sample-drag entries. 0 for a null object. */
ZAVO_API int ZAVOCONTROL_Stop(void* draw);

ZAVO_API bool ZAVOCONTROL_IsInteracting(void* draw);
ZAVO_API bool ZAVOCONTROL_IsSelecting(void* draw);
ZAVO_API bool ZAVOCONTROL_IsSelectingOnCustomTrack(void* draw, int32_t* track);
ZAVO_API bool ZAVOCONTROL_IsDraggingSelection(void* draw);
ZAVO_API bool ZAVOCONTROL_IsGrabbingRegion(void* draw);
ZAVO_API bool ZAVOCONTROL_IsMovingCursor(void* draw);
ZAVO_API bool ZAVOCONTROL_IsMovingPlayCursor(void* draw);
ZAVO_API bool ZAVOCONTROL_IsSlidingSelection(void* draw);
ZAVO_API bool ZAVOCONTROL_IsSlidingSelectionBegin(void* draw, const _ZAVOSELECTION* selection);
ZAVO_API bool ZAVOCONTROL_IsSlidingSelectionEnd(void* draw, const _ZAVOSELECTION* selection);
/* The sample of the slid selection border; -1 when no border is slid. */
ZAVO_API int64_t ZAVOCONTROL_GetSlidingSelectionSample(void* draw);
/* The area kind under the pointer (0 none). */
ZAVO_API int ZAVOCONTROL_ActiveArea(void* draw);
/* The press point; (0x8000000, 0x8000000) for a null object. */
ZAVO_API _ZAVOPOINT ZAVOCONTROL_DragStartPosition(void* draw);
/* The share (0..1, raised cosine) of a vertical drag of sample grabbed that sample s takes inside
   the span lower..upper. */
ZAVO_API double ZAVOCONTROL_SampleDragWeight(int64_t s, int64_t lower, int64_t grabbed, int64_t upper);

/* The object code under a canvas point, from the layout of the last draw. modifiers: the mouse
   flags of the event. selectionOut (optional) receives the address of a drawn selection
   (_ZAVOSELECTION*) or 0; sampleOut (optional) a sample or -1. Without an editor state: 0, and
   neither out-parameter is touched. */
ZAVO_API uint64_t ZAVOCONTROL_HitTestAt(void* draw, int32_t x, int32_t y, uint32_t modifiers, int64_t* selectionOut,
                                        int64_t* sampleOut);

ZK_END_DECLS

#endif
