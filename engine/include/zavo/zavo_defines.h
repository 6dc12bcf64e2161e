/* Small shared encodings: document option and custom-track draw option words, font weight and
   stretch names, text alignment to text-drawing options, the accelerator-key hook, and the
   process-wide application state word. */
#ifndef ZAVO_ZAVO_DEFINES_H
#define ZAVO_ZAVO_DEFINES_H

#include <stdint.h>

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* Word lists are "|"-separated, case-insensitive, with spaces and underscores ignored. */

/* flags with bit 0 set by "EDITABLE" and cleared by "NOEDITABLE" (which wins); other bits pass
   through, and a null text changes nothing. */
ZAVO_API int32_t ZAVODEFINES_DecodeZavoOptions(int32_t flags, const char* text);
/* A leading nonzero decimal number as is (its low 32 bits), else the OR of the words' bits;
   0 for null. */
ZAVO_API int32_t ZAVODEFINES_DecodeCustomTrackDrawOption(const char* text);
/* The words of the set bits, each between bars, cut to fit size bytes with its zero. 1, or 0 for
   a null buffer or a size below 1. */
ZAVO_API int ZAVODEFINES_EncodeCustomTrackDrawOption(int32_t flags, char* buffer, int size);

/* Font weights 0 to 8: normal, thin, extralight, light, medium, demibold, bold, extrabold, black.
   Stretches 0 to 8: unstretched, ultracondensed, extracondensed, condensed, semicondensed,
   semiexpanded, expanded, extraexpanded, ultraexpanded. Names match in full, ignoring case;
   unknown names give 0 and unknown numbers the name of 0. */
ZAVO_API uint32_t ZAVODEFINES_toFontWeight(const char* name);
ZAVO_API const char* ZAVODEFINES_fromFontWeight(uint32_t weight);
ZAVO_API uint32_t ZAVODEFINES_toFontStretch(const char* name);
ZAVO_API const char* ZAVODEFINES_fromFontStretch(uint32_t stretch);

/* 1 when bit 0 of the alignment is set, else 2 when bit 1 is, else 0. */
ZAVO_API int32_t ZAVODEFINES_FillTextOptionsfromTextAlignment(int32_t alignment);

/* Native accelerator-key translation: not supported here; logs a warning and answers null. */
ZAVO_API void* ZAVODEFINES_TranslateAccKeys(void* a, void* b, void* c, void* d, void* e, void* f);

/* Application state word, 0 at load. Bit 0: the application clipboard holds a document. */
#define ZAVOAPP_STATE_CLIPBOARD 0x1u
ZAVO_API uint32_t ZAVOAPP_ApplicationState(void);
ZAVO_API void ZAVOAPP_SetState(uint32_t bits);
ZAVO_API void ZAVOAPP_ClrState(uint32_t bits);

ZK_END_DECLS

#endif
