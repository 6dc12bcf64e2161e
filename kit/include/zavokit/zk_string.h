/* Parameter texts: key=value lists separated by "," at bracket depth 0 and outside double quotes.
   Values are plain text, double-quoted text (quotes removed), vectors "[1,2]" or matrices
   "[[a,b],[c,d]]". Keys match exactly; the first occurrence wins. Numeric readers evaluate a
   small arithmetic expression (+ - * / and parentheses), such as "0.8123*0.5". Readers never
   write past the given size; a malformed value gives the default. */
#ifndef ZAVOKIT_ZK_STRING_H
#define ZAVOKIT_ZK_STRING_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Copies the value (or def when absent) into buffer, zero-terminated, cut to size.
   Answers 1 when the key was present, 2 when the default was copied, 0 when absent with no default. */
ZK_API int ZKSTRING_GetStringValueFromString(const char* text, const char* key, const char* def, char* buffer,
                                             int size);
ZK_API int ZKSTRING_GetIntegerValueFromString(const char* text, const char* key, int def);
ZK_API bool ZKSTRING_GetBooleanValueFromString(const char* text, const char* key, bool def);
ZK_API double ZKSTRING_GetDoubleValueFromString(const char* text, const char* key, double def);
ZK_API float ZKSTRING_GetFloatValueFromString(const char* text, const char* key, float def);
ZK_API int64_t ZKSTRING_GetWord64ValueFromString(const char* text, const char* key, int64_t def);
ZK_API bool ZKSTRING_HasParam(const char* text, const char* key);
/* Length of the value; 0 or less when absent or empty. */
ZK_API int ZKSTRING_GetStringLengthFromString(const char* text, const char* key);

/* Vectors: a scalar counts as a vector of one. Answer 1 on success, 0 when absent or malformed. */
ZK_API int ZKSTRING_GetVectorSizeFromString(const char* text, const char* key, int* count);
ZK_API int ZKSTRING_GetFloatVectorValuesFromString(const char* text, const char* key, float* out, int count);
ZK_API int ZKSTRING_GetDoubleVectorValuesFromString(const char* text, const char* key, double* out, int count);
ZK_API int ZKSTRING_GetWord32VectorValuesFromString(const char* text, const char* key, uint32_t* out, int count);
/* Matrices (row-major): a vector counts as one row, a scalar as 1 x 1. */
ZK_API int ZKSTRING_GetMatrixSizeFromString(const char* text, const char* key, int* rows, int* cols);
ZK_API int ZKSTRING_GetFloatMatrixValuesFromString(const char* text, const char* key, float* out, int rows,
                                                   int cols);
ZK_API int ZKSTRING_GetDoubleMatrixValuesFromString(const char* text, const char* key, double* out, int rows,
                                                    int cols);
ZK_API int ZKSTRING_GetWord32MatrixValuesFromString(const char* text, const char* key, uint32_t* out, int rows,
                                                    int cols);

/* Replaces the key's value in text or appends ",key=value"; 0 when it would not fit in size. */
ZK_API ReturnStatus ZKSTRING_AddIntegerValueToString(char* text, int size, const char* key, int value);
ZK_API ReturnStatus ZKSTRING_AddBooleanValueToString(char* text, int size, const char* key, bool value);
ZK_API ReturnStatus ZKSTRING_AddDoubleValueToString(char* text, int size, const char* key, double value);
ZK_API ReturnStatus ZKSTRING_AddStringValueToString(char* text, int size, const char* key, const char* value);

/* 0 when the first n bytes are equal ignoring ASCII case; negative or positive like strncmp. */
ZK_API int ZKSTRING_CompareInsensitiveN(const char* a, const char* b, int n);
/* In place; ASCII only. Answer text. */
ZK_API char* ZKSTRING_Strlwr(char* text);
ZK_API char* ZKSTRING_Strupr(char* text);

ZK_END_DECLS

#endif
