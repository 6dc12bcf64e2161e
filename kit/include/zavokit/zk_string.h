/* Parameter texts: key=value lists separated by "," at bracket depth 0 and outside double quotes.
   Values are plain text, double-quoted text (quotes removed), vectors "[1,2]" or matrices
   "[[a,b],[c,d]]". Keys match exactly; the first occurrence wins; blanks around keys and values are
   ignored. A key without "=" is a flag: present, with an empty value, true for the Boolean reader.
   Inside quotes \" and \\ stand for " and \. Numeric readers evaluate a small arithmetic expression
   (+ - * / and parentheses, "0x" hex), such as "0.8123*0.5", independently of the locale; scalar
   readers also take "[x]". Integer readers truncate a fractional value toward zero. Readers never
   write past the given size. An absent key, a flag or an empty value gives the default; a value
   that cannot be read (or does not fit the type) gives the default and one warning line. */
#ifndef ZAVOKIT_ZK_STRING_H
#define ZAVOKIT_ZK_STRING_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Copies the value (or def when absent or malformed) into buffer, zero-terminated, cut to size.
   Answers 1 when the key was present, 2 when the default was copied, 0 when absent with no default
   (buffer then holds "") or when buffer is null or size < 1. */
ZK_API int ZKSTRING_GetStringValueFromString(const char* text, const char* key, const char* def, char* buffer,
                                             int size);
ZK_API int ZKSTRING_GetIntegerValueFromString(const char* text, const char* key, int def);
ZK_API bool ZKSTRING_GetBooleanValueFromString(const char* text, const char* key, bool def);
ZK_API double ZKSTRING_GetDoubleValueFromString(const char* text, const char* key, double def);
ZK_API float ZKSTRING_GetFloatValueFromString(const char* text, const char* key, float def);
ZK_API int64_t ZKSTRING_GetWord64ValueFromString(const char* text, const char* key, int64_t def);
ZK_API bool ZKSTRING_HasParam(const char* text, const char* key);
/* Length of the value as the string reader copies it: 0 when empty, -1 when absent or malformed. */
ZK_API int ZKSTRING_GetStringLengthFromString(const char* text, const char* key);

/* Vectors: a scalar counts as a vector of one, a one-row matrix as a vector, "[]" is empty.
   Answer 1 on success, 0 when absent or malformed. The size reader answers 1 only when every
   element is a number. Value readers write the first min(count, size) values; Word32 takes
   -2^31 .. 2^32-1 (negative values keep their two's complement bits). */
ZK_API int ZKSTRING_GetVectorSizeFromString(const char* text, const char* key, int* count);
ZK_API int ZKSTRING_GetFloatVectorValuesFromString(const char* text, const char* key, float* out, int count);
ZK_API int ZKSTRING_GetDoubleVectorValuesFromString(const char* text, const char* key, double* out, int count);
ZK_API int ZKSTRING_GetWord32VectorValuesFromString(const char* text, const char* key, uint32_t* out, int count);
/* Matrices (row-major): a vector counts as one row, a scalar as 1 x 1; rows must be equally long.
   Value readers fill the overlap of the stored matrix and rows x cols at out[r * cols + c]. */
ZK_API int ZKSTRING_GetMatrixSizeFromString(const char* text, const char* key, int* rows, int* cols);
ZK_API int ZKSTRING_GetFloatMatrixValuesFromString(const char* text, const char* key, float* out, int rows,
                                                   int cols);
ZK_API int ZKSTRING_GetDoubleMatrixValuesFromString(const char* text, const char* key, double* out, int rows,
                                                    int cols);
ZK_API int ZKSTRING_GetWord32MatrixValuesFromString(const char* text, const char* key, uint32_t* out, int rows,
                                                    int cols);

/* Replaces the key's first pair in text or appends ",key=value"; 0 (text unchanged) when it would
   not fit in size, when the key holds , = [ ] " or edge blanks, or when text ends inside brackets
   or quotes. Doubles are written in the shortest form that reads back exactly; Booleans as 1/0;
   strings are quoted when they would not read back unchanged otherwise. */
ZK_API ReturnStatus ZKSTRING_AddIntegerValueToString(char* text, int size, const char* key, int value);
ZK_API ReturnStatus ZKSTRING_AddBooleanValueToString(char* text, int size, const char* key, bool value);
ZK_API ReturnStatus ZKSTRING_AddDoubleValueToString(char* text, int size, const char* key, double value);
ZK_API ReturnStatus ZKSTRING_AddStringValueToString(char* text, int size, const char* key, const char* value);

/* Field values inside a parameter text: Escape writes text with every byte that the parameter
   grammar or a "name|params" file name would take as syntax (, = [ ] " \ | % and bytes below
   0x20) as "%XX" (two upper-case hex digits). It answers the length written, or -1 (out emptied
   when size allows) when out is too small; 3 * strlen(text) + 1 always suffices. Unescape decodes
   "%XX" in place; a "%" not followed by two hex digits is kept as it stands and the answer is 0
   (1 when every escape was well formed, 0 also for null text). */
ZK_API int ZKSTRING_EscapeFieldValue(const char* text, char* out, int size);
ZK_API int ZKSTRING_UnescapeFieldValue(char* text);

/* URL coding (RFC 3986): every byte but A-Z a-z 0-9 - . _ ~ becomes "%XX". EncodeUrl answers a new
   text (free it with free), null for null text or no memory. UrlDecode2 decodes "%XX" (other bytes,
   "+" included, stay) into out, cut to size and terminated; answers the decoded length, -1 for a
   null argument or size < 1. */
ZK_API char* ZKUTILS_EncodeUrl(const char* text, int length);
ZK_API int ZKUTILS_UrlDecode2(const char* text, int length, char* out, int size);
/* Parameter-safe coding of a text: "%", ",", "=", "[", "]", """, ";", blanks and control bytes
   become "%XX", so the result can stand as one value of a key=value list. Encode answers a new
   text (free it with free); Decode writes into out, cut to size, and answers the decoded length, or
   -1 for a null argument or size < 1. */
ZK_API char* ZKSTRING_Encode(const char* text, int length);
ZK_API int ZKSTRING_Decode(const char* text, char* out, int size);

/* 0 when the first n bytes are equal ignoring ASCII case; negative or positive like strncmp. */
/* directory, "/" (unless directory is empty or ends with one), baseName, then "." and extension
   (unless extension is empty; a leading "." of it is not doubled) into buffer of size bytes;
   1, or 0 for a null base name or a buffer too small. */
ZK_API int ZKSTRING_ComposeFileName(const char* directory, const char* baseName, const char* extension,
                                    char* buffer, int size);
ZK_API int ZKSTRING_CompareInsensitiveN(const char* a, const char* b, int n);
/* In place; ASCII only. Answer text. */
ZK_API char* ZKSTRING_Strlwr(char* text);
ZK_API char* ZKSTRING_Strupr(char* text);

ZK_END_DECLS

#endif
