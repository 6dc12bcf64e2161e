/* Small text helpers: trimming, integers, "$name" variables, the character-class table and the
   census of a stream's first bytes. */
#ifndef ZAVOKIT_ZK_TEXT_H
#define ZAVOKIT_ZK_TEXT_H

#include "zk_base.h"
#include "zk_io.h"

ZK_BEGIN_DECLS

/* Trims blanks (space, tab, CR, LF, VT, FF) in place: writes a zero after the last non-blank and
   answers a pointer to the first one. All blanks give "" (a pointer to the zero); null gives null. */
ZK_API char* StripString(char* text);

/* Integer of a text: blanks, an optional sign, then decimal digits or "0x" and hex digits; stops
   at the first other character. 0 for null or no digits; clamped to the int range. Independent
   of the locale. */
ZK_API int ZKSTRING_toInteger(const char* text);
/* The same as a double ("1.5", "-2e3", "inf" is not accepted); 0 when unreadable. */
ZK_API double ZKSTRING_toDouble(const char* text);

/* Answers the value of the variable `name` into out (size bytes, zero-terminated); false when
   the name is unknown. */
typedef bool (*ZKSTRING_VARIABLE_CALLBACK)(void* user, const char* name, char* out, int outSize);
/* Copies text into buffer with every "$name" or "${name}" (name: letters, digits, "_") replaced
   through the callback, called once per occurrence; "$$" gives "$" and a "$" not followed by a
   name stays. Answers buffer, or null when a name is unknown, a "${" is not closed, the result
   does not fit size, or an argument is null. */
ZK_API char* ZKSTRING_ReplaceVariables(const char* text, char* buffer, int size,
                                       ZKSTRING_VARIABLE_CALLBACK callback, void* user);

/* Character classes of CharSet (bits). */
enum {
    ZKCHARSET_SEPARATOR = 1,  /* blanks, tab, line ends, ',' and ';' separate numbers */
    ZKCHARSET_DIGIT = 2,      /* 0-9 */
    ZKCHARSET_HEXLETTER = 4,  /* a-f, A-F and the x of "0x" */
    ZKCHARSET_NUMBERMARK = 8, /* '+', '-', '.' */
    ZKCHARSET_TEXT = 16,      /* other printable ASCII */
    ZKCHARSET_BINARY = 32     /* control characters other than blanks, and bytes above 127 */
};
ZK_API extern const unsigned char CharSet[256];

/* Census of the first bytes of a stream, by the classes of CharSet. The first three counters are
   the ones text readers test: a file of numbers has binary == 0 and hexLetters >= otherText, and
   decimal numbers have hexLetters == 0. */
typedef struct _ZKBLOCKFILECOUNTS {
    int64_t hexLetters; /* first */
    int64_t otherText;  /* second */
    int64_t binary;     /* third */
    int64_t digits;
    int64_t separators;
    int64_t numberMarks;
    int64_t bytes; /* bytes examined */
} _ZKBLOCKFILECOUNTS;

/* Reads up to `bytes` bytes from the current position and counts them; the position is put back
   when the stream can seek. Answers 1, or 0 when nothing could be read. */
ZK_API int ZKIO_GetBlockFileCounts(_HFile* stream, int64_t bytes, _ZKBLOCKFILECOUNTS* counts);

ZK_END_DECLS

#endif
