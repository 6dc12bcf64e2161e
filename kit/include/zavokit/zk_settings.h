/* Settings store. Every call takes a store (null = the process-wide store) and a printf format;
   the formatted text is a key, optionally followed by "=" and a value or an inline default:
   "vexo.fftw.use_wisdom=[1]". Keys compare without regard to case.
   Reads: stored value, else registered default, else inline default; a value that does not read
   as the asked type is logged and the next one answers. The inline default is the text after the
   first "=", without its brackets when it starts with "[" (it then ends at the last "]").
   Malformed texts (unbalanced "[", empty key, key or value not UTF-8) are logged once per call.
   Thread-safe; reads allocate nothing once a text has been seen. */
#ifndef ZAVOKIT_ZK_SETTINGS_H
#define ZAVOKIT_ZK_SETTINGS_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKSETTINGS _ZKSETTINGS;

/* The process-wide store (created on first use, never destroyed). */
ZK_API _ZKSETTINGS* ZKSETTINGS_GlobalSettings(void);

/* "key=value": registers value as the key's default (a later registration replaces it). */
ZK_API ReturnStatus ZKSETTINGS_SetDefaultEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);

/* Integers: decimal with sign, "0x" hex, or colour text "rgba(r,g,b,a)" = r + g<<8 + b<<16 + a<<24. */
ZK_API int64_t ZKSETTINGS_GetIntEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* "1/0", "true/false", "yes/no", "on/off"; other numbers: nonzero is true. */
ZK_API bool ZKSETTINGS_GetBoolEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
ZK_API double ZKSETTINGS_GetFloatEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* Interned text valid for the process, or null when there is no value anywhere. */
ZK_API const char* ZKSETTINGS_GetStringEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);

/* "key=value": stores the value (taken as written, brackets included) and sends notice 13
   (payload 1: the key, payload 2: the value) after the store is unlocked. Writing the value the key
   already holds is no change: no notice. "#tag.key=value" writes key (files come later). */
ZK_API ReturnStatus ZKSETTINGS_ChangeEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* True for a stored value or a registered default. Anything from "=" on is ignored. */
ZK_API bool ZKSETTINGS_ExistsEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* Deletes the stored value so the default applies again; notice 13 (payload 2 null) when something
   was deleted. Answers 1 for any valid key, 0 for a malformed one. */
ZK_API ReturnStatus ZKSETTINGS_DeleteEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* Marks the store changed (its stamp grows). */
ZK_API void ZKSETTINGS_TouchSettingsEx(_ZKSETTINGS* store);
/* Grows with every change, deletion, default registration and touch. */
ZK_API uint64_t ZKSETTINGS_GetTimeStampEx(_ZKSETTINGS* store);

ZK_END_DECLS

#endif
