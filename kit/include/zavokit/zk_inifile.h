/* INI files: "[section]" lines, "key=value" lines, comments starting with ";" or "#", blank
   lines. Section and key names compare without regard to ASCII case; blanks around names and
   values are dropped, and one pair of double quotes around a value is removed. When a key occurs
   twice in a section the first one counts. A line that is none of these (or a file with zero
   bytes in it) is broken: opening fails with one log line. Files are read through ZKIO, so every
   stream scheme works. One INI object is used by one thread at a time. */
#ifndef ZAVOKIT_ZK_INIFILE_H
#define ZAVOKIT_ZK_INIFILE_H

#include "zk_base.h"
#include "zk_io.h"
#include "zk_mem.h"

ZK_BEGIN_DECLS

typedef struct _ZKINIFILE _ZKINIFILE;

ZK_API _ZKINIFILE* ZKINIFILE_Open(const char* name);
/* Reads the whole stream from its start (the position is put back when the stream can seek;
   otherwise it reads from the current position). */
ZK_API _ZKINIFILE* ZKINIFILE_OpenFromHandle(_HFile* stream);
ZK_API void ZKINIFILE_Close(_ZKINIFILE* ini);

ZK_API bool ZKINIFILE_ExistSection(_ZKINIFILE* ini, const char* section);
ZK_API bool ZKINIFILE_ExistSectionKey(_ZKINIFILE* ini, const char* section, const char* key);
/* The value, or def when the key is absent or (for numbers) does not read as one. */
ZK_API int ZKINIFILE_ReadIntegerValue(_ZKINIFILE* ini, const char* section, const char* key, int def);
ZK_API double ZKINIFILE_ReadFloatValue(_ZKINIFILE* ini, const char* section, const char* key, double def);
/* Text owned by the INI object (valid until it closes), or def. */
ZK_API const char* ZKINIFILE_ReadCStringValue(_ZKINIFILE* ini, const char* section, const char* key,
                                              const char* def);
/* Interned text (valid for the process, see GetBString), or the interned def (null stays null). */
ZK_API const char* ZKINIFILE_ReadBStringValue(_ZKINIFILE* ini, const char* section, const char* key,
                                              const char* def);
/* Sections and keys in file order; names owned by the INI object. */
ZK_API int ZKINIFILE_SectionCount(_ZKINIFILE* ini);
ZK_API const char* ZKINIFILE_SectionName(_ZKINIFILE* ini, int index);
ZK_API int ZKINIFILE_KeyCount(_ZKINIFILE* ini, const char* section);
ZK_API const char* ZKINIFILE_KeyName(_ZKINIFILE* ini, const char* section, int index);

/* Writing. An empty document (name is kept for nothing but the log); each write replaces the
   key's value or appends the key to its section (made when missing). Names must be non-empty
   single-line texts without "]" (sections) or "=" (keys), not starting with "[", ";" or "#";
   values single-line. Text values with blanks at an end or in double quotes are written quoted. */
ZK_API _ZKINIFILE* ZKINIFILE_Create(const char* name);
ZK_API ReturnStatus ZKINIFILE_WriteCStringValue(_ZKINIFILE* ini, const char* section, const char* key,
                                                const char* value);
/* Decimal, the whole 64 bits. */
ZK_API ReturnStatus ZKINIFILE_WriteIntegerValue(_ZKINIFILE* ini, const char* section, const char* key,
                                                int64_t value);
/* "true" or "false". */
ZK_API ReturnStatus ZKINIFILE_WriteBooleanValue(_ZKINIFILE* ini, const char* section, const char* key,
                                                bool value);
/* The shortest text that reads back as the same double. */
ZK_API ReturnStatus ZKINIFILE_WriteFloatValue(_ZKINIFILE* ini, const char* section, const char* key,
                                              double value);
/* Writes the document to a unique temporary file beside fileName, synced and renamed over it (never
   through a symbolic link); the old file stays whole on failure. flags: none yet (0). */
ZK_API ReturnStatus ZKINIFILE_SaveEx(_ZKINIFILE* ini, const char* fileName, int flags);

/* What a stored value looks like: -1 no such key, 0 empty, 1 a Boolean word (true, false, yes, no,
   on, off), 2 text, 3 an integer of 32 bits, 4 a decimal number, 10 text that was quoted,
   12 an integer beyond 32 bits that fits 64. */
ZK_API int ZKINIFILE_KeyType(_ZKINIFILE* ini, const char* section, const char* key);
/* The whole 64-bit value of an integer key, or def. */
ZK_API int64_t ZKINIFILE_ReadInteger64Value(_ZKINIFILE* ini, const char* section, const char* key, int64_t def);

/* Names of a section's keys, or of the sections, in file order, as a string list (zk_list.h)
   allocated from memory; null without document, section or memory. */
ZK_API char** ZKINIFILE_ReadSectionKeysEx(_ZKINIFILE* ini, const char* section, _ZKMEMDESCR* memory);
ZK_API char** ZKINIFILE_ReadSectionsEx(_ZKINIFILE* ini, _ZKMEMDESCR* memory);

/* One value straight from a stream (read as by ZKINIFILE_OpenFromHandle); def on any failure. */
ZK_API int ZKINIFILE_ReadIntegerValueFromHandle(_HFile* stream, const char* section, const char* key,
                                                int def);

ZK_END_DECLS

#endif
