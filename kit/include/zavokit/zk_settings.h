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
   already holds is no change: no notice. Untagged changes are saved to the store's default file;
   "#tag.key=value" saves key to the file bound under tag (an unknown tag is refused). Only this call
   takes a tag: keys beginning with "#" are refused everywhere else. */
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

typedef struct _ZKLIST _ZKLIST;

/* Private stores: reads of a private store see its own values only. Destroy ignores null and the
   process-wide store. */
ZK_API _ZKSETTINGS* ZKSETTINGS_Create(void);
ZK_API void ZKSETTINGS_Destroy(_ZKSETTINGS* store);

/* Binds a file to the store and loads its "key=value" lines (values escaped as \\, \n, \r, \xHH;
   "#" starts a comment). A missing file is bound empty and created by the first flush. Options:
   "default=0|1" (untagged changes are saved to the default file; without it the first bound file is)
   and "tag=NAME" (letters, digits, "_" and "-"); any other option is refused. Values of the default
   file win over those of a file loaded after it. Refused, binding nothing: a symbolic link, a file
   above 16 MiB or holding zero bytes, a path or tag bound before. Unreadable lines (not UTF-8, over
   256 KiB, no "=") are skipped with one log line. settingsFile: the file is written with mode 0600. */
ZK_API ReturnStatus ZKSETTINGS_LoadFromFileEx(_ZKSETTINGS* store, const char* fileName, bool settingsFile,
                                              const char* options);
/* Registers every line of a file of the same syntax as a default of the process-wide store. */
ZK_API ReturnStatus ZKSETTINGS_LoadDefaults(const char* fileName, bool settingsFile);

/* Secrets: "key=value" kept apart from every other value, for the whole process whatever the store:
   in the session's Secret Service when one answers on the session bus, else in the file "secrets" of
   the data location ($ZK_DATA_PATH, else $XDG_DATA_HOME/zavoaudio, else ~/.local/share/zavoaudio),
   mode 0600, replaced atomically, whose header says it is not encrypted. Never written to a settings
   file, never answered by the other reads, ExistsEx or ListSettingsEx, never logged; the change
   notice (kind 13) carries the key only. The read answers a per-thread text, valid until the
   thread's next call, or the inline default, or null. */
ZK_API ReturnStatus ZKSETTINGS_ChangeSecretEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
ZK_API const char* ZKSETTINGS_GetSecretStringEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);

/* Keys holding a value or a default that match a shell pattern ("*", "?", "[...]", ASCII case
   ignored); a null format lists all. A list of interned texts in key order, destroyed by the caller
   with ZKLIST_DestroyEx; null on failure. */
ZK_API _ZKLIST* ZKSETTINGS_ListSettingsEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* Back to the default (as ZKSETTINGS_DeleteEx). */
ZK_API ReturnStatus ZKSETTINGS_ResetValueEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* True when the key holds no value of its own, or one equal to its registered default. */
ZK_API bool ZKSETTINGS_IsDefault(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
/* The registered default, else the inline default, else 0. */
ZK_API int64_t ZKSETTINGS_GetDefaultIntEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);
ZK_API double ZKSETTINGS_GetDefaultFloatEx(_ZKSETTINGS* store, const char* format, ...) ZK_PRINTF(2, 3);

/* Whether a bound file has changes not yet written. */
ZK_API bool ZKSETTINGS_HasChanges(_ZKSETTINGS* store);
/* Writes every bound file with changes (force: the default file also without), each to a unique
   temporary file beside it that is synced and renamed over it; a symbolic link is never written
   through. 0 when a file could not be written: it keeps its changes, so the next flush retries. */
ZK_API ReturnStatus ZKSETTINGS_FlushEx(_ZKSETTINGS* store, bool force);

ZK_END_DECLS

#endif
