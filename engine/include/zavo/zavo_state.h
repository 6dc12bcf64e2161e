/* The editor state of a document: selections, cursors, view, display options and the change
   bookkeeping that drives redraws and change notices. */
#ifndef ZAVO_ZAVO_STATE_H
#define ZAVO_ZAVO_STATE_H

#include "zavokit/zk_mem.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* State flag bits besides the lifecycle status bits of zavo_audio.h. */
enum { ZAVOSTATE_VISUAL_CHANGE_PENDING = 0x1, ZAVOSTATE_MODIFIED = 0x2 };

ZAVO_API _ZAVOSTATE* ZAVOSTATE_Create(void);
ZAVO_API ReturnStatus ZAVOSTATE_Destroy(_ZAVOSTATE* state);
ZAVO_API ReturnStatus ZAVOSTATE_ClearRegions(_ZAVOSTATE* state);
ZAVO_API ReturnStatus ZAVOSTATE_ResetRegionsState(_ZAVOAUDIO* h);
/* Snapshots; the copy owns its memory (memory is accepted for compatibility and not used). */
ZAVO_API _ZAVOSTATE* ZAVOSTATE_CreateCopy(_ZKMEMDESCR* memory, _ZAVOSTATE* state);
ZAVO_API _ZAVOSTATE* ZAVOSTATE_CreateUndoCopy(_ZKMEMDESCR* memory, _ZAVOSTATE* state);
/* Copies source over *destination, keeping the destination's view-local fields. */
ZAVO_API ReturnStatus ZAVOSTATE_AssignEx(_ZAVOSTATE* source, _ZAVOSTATE** destination, bool keepView);
/* The change mask between two states (ZAVOSTATE_FULL_CHANGE_MASK when either is missing). */
ZAVO_API uint32_t ZAVOSTATE_EvalChanges(_ZAVOAUDIO* h, _ZAVOSTATE* current, _ZAVOSTATE* previous);
/* Announces a change on the main thread (posted there from other threads); 1. */
ZAVO_API ReturnStatus ZAVOSTATE_NotifyChanges(_ZAVOAUDIO* h, bool force, uint32_t mask);
ZAVO_API ReturnStatus ZAVOSTATE_NotifyChangesEx(_ZAVOAUDIO* h, bool force, uint32_t mask, void* payload);
ZAVO_API ReturnStatus ZAVOSTATE_SetChanged(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOSTATE_ResetTimeStamps(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOSTATE_ResetVisualChanges(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOSTATE_SetTextOnEdit(_ZAVOSTATE* state, const char* text);
ZAVO_API ReturnStatus ZAVOSTATE_ResetSelectedControl(_ZAVOSTATE* state);
/* On-canvas toolbars: 22 slots, each with its own state word and one word per control 0 .. 108.
   While a toolbar's word is 0 (hidden) or 2, every control of it reads that value. */
ZAVO_API bool ZAVOSTATE_IsToolbarVisible(_ZAVOSTATE* state, int slot);
ZAVO_API uint32_t ZAVOSTATE_GetControlState(_ZAVOSTATE* state, int slot, int control);
/* By control identifier, through the visual configuration (false while none is built in). */
ZAVO_API bool ZAVOSTATE_IsToolControlEnabled(_ZAVOSTATE* state, int slot, int controlId);
/* The description of a hidden toolbar: 512 zero bytes. */
typedef struct _ZAVOTOOLBAR _ZAVOTOOLBAR;
ZAVO_API const _ZAVOTOOLBAR* ZAVOTOOLBAR_Hiden(void);
ZAVO_API int ZAVOSTATE_VisualToolsKind(_ZAVOSTATE* state);
ZAVO_API bool ZAVOSTATE_IsVisualToolsEnabled(_ZAVOSTATE* state);
ZAVO_API bool ZAVOSTATE_IsGainChangeEnabled(_ZAVOSTATE* state);
ZAVO_API bool ZAVOAUDIO_HasState(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_BeginEdition(_ZAVOAUDIO* h, uint32_t bits);
ZAVO_API ReturnStatus ZAVOAUDIO_EndEdition(_ZAVOAUDIO* h, uint32_t bits);
/* Native accelerator-key translation: not supported here; logs a warning and answers null. */
ZAVO_API void* ZAVOAUDIO_TranslateAccKeys(void* a, void* b, void* c, void* d, void* e, void* f);

ZK_END_DECLS

#endif
