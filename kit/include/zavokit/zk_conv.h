/* Character sets (UTF-8, Latin-1, UTF-16) and text copies. */
#ifndef ZAVOKIT_ZK_CONV_H
#define ZAVOKIT_ZK_CONV_H

#include "zk_base.h"
#include "zk_mem.h"

ZK_BEGIN_DECLS

/* Copy of text allocated from descr (free it with ZKMEM_Delete), or with malloc when descr is
   null (free it with free). Null text gives null. */
ZK_API char* ZKSTRING_DuplicateString(_ZKMEMDESCR* descr, const char* text);

/* The converters below write a zero-terminated result into out (size bytes, terminator included)
   and answer the number of bytes written without the terminator. They answer 0, with out
   emptied when size allows, for null arguments, input that is not valid in its character set,
   text that the target cannot represent, or an output that would not fit. */

/* Latin-1 to UTF-8: size 2 * strlen(in) + 1 always suffices. */
ZK_API int ZKCONV_Latin1ToUtf8(const char* in, char* out, int size);
/* UTF-8 to Latin-1; fails when a character lies above U+00FF. */
ZK_API int ZKCONV_Utf8ToLatin1(const char* in, char* out, int size);

/* UTF-16 given as bytes: units code units (2 bytes each), ending early at a zero unit. A leading
   byte-order mark selects the byte order, big-endian without one. Unpaired surrogates become
   U+FFFD. */
ZK_API int ZKCONV_Utf16ToUtf8(const void* in, int units, char* out, int size);
/* UTF-8 to UTF-16 little-endian with a byte-order mark first and a 2-byte zero terminator; answers
   the bytes written including the mark and without the terminator. */
ZK_API int ZKCONV_Utf8ToUtf16(const char* in, void* out, int size);
/* UTF-16 little-endian without byte-order mark. */
ZK_API int ZKCONV_Utf16LEToUtf8(const void* in, int units, char* out, int size);
/* UTF-8 to UTF-16 little-endian without mark, with a 2-byte zero terminator; answers the bytes
   written without the terminator. */
ZK_API int ZKCONV_Utf8ToUtf16LE(const char* in, void* out, int size);

/* True for well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF). */
ZK_API bool ZKCONV_ValidateUTF8(const char* text);

/* Conversion between any two character sets that the C library's iconv knows, such as
   "UTF-16BE" to "UTF-8". A context may be used from several threads (calls are serialised). */
typedef struct _ZKICONV_CTX _ZKICONV_CTX;
/* Null when either name is unknown. */
ZK_API _ZKICONV_CTX* ZKICONV_CTX_Create(const char* from, const char* to);
/* Converts inBytes bytes into out (outBytes room, no terminator added); answers the bytes written,
   or -1 for invalid or truncated input or too little room. */
ZK_API int64_t ZKICONV_CTX_Convert(_ZKICONV_CTX* ctx, const void* in, int64_t inBytes, void* out,
                                   int64_t outBytes);
ZK_API void ZKICONV_CTX_Destroy(_ZKICONV_CTX* ctx);

ZK_END_DECLS

#endif
