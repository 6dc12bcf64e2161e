/* Dictionaries read from JSON. A dictionary is a JSON object, an array a JSON array. Only a
   dictionary made by a reader is destroyed; dictionaries and arrays got from it belong to it and
   stay valid until it is destroyed. Texts answered are owned likewise. Files are read through
   ZKIO, so every stream scheme works. Input of more than 64 MiB or nested deeper than 512 levels
   is refused. One dictionary is used by one thread at a time. */
#ifndef ZAVOKIT_ZK_DICT_H
#define ZAVOKIT_ZK_DICT_H

#include "zk_base.h"
#include "zk_io.h"

ZK_BEGIN_DECLS

typedef struct _ZKDICT _ZKDICT;
typedef struct _ZKARRAY _ZKARRAY;

/* Entry kinds. */
enum {
    ZKDICT_KIND_NONE = 0,
    ZKDICT_KIND_NULL = 1,
    ZKDICT_KIND_INTEGER = 3,
    ZKDICT_KIND_REAL = 4,
    ZKDICT_KIND_BOOLEAN = 5,
    ZKDICT_KIND_DICTIONARY = 7,
    ZKDICT_KIND_STRING = 8,
    ZKDICT_KIND_ARRAY = 9
};

/* The top level must be an object. Null with one log line on failure. */
ZK_API _ZKDICT* ZKDICT_ReadFromJSON(const char* name);
/* A property list (XML or binary, at most 16 MiB) whose top level is a dictionary; dates become
   texts "YYYY-MM-DDTHH:MM:SSZ" (UTC), data blocks null entries. */
ZK_API _ZKDICT* ZKDICT_ReadFromPList(const char* name);
/* The date of a text entry that begins "YYYY-MM-DD"; 1, or 0 when there is none. Out pointers may
   be null. */
ZK_API int ZKDICT_GetDate(_ZKDICT* dict, const char* key, int* year, int* month, int* day);
ZK_API _ZKDICT* ZKDICT_ReadFromHFile(_HFile* stream); /* from the current position to the end */
ZK_API _ZKDICT* ZKDICT_Parse(const char* text);
ZK_API void ZKDICT_Destroy(_ZKDICT* dict);

ZK_API int ZKDICT_Count(_ZKDICT* dict);
ZK_API bool ZKDICT_HasKey(_ZKDICT* dict, const char* key);
ZK_API int ZKDICT_KeyType(_ZKDICT* dict, const char* key);
/* Null when absent or not a string. */
ZK_API const char* ZKDICT_GetString(_ZKDICT* dict, const char* key);
/* def when absent or not a number (a real is truncated toward zero; out of range gives def). */
ZK_API int64_t ZKDICT_GetInteger(_ZKDICT* dict, const char* key, int64_t def);
ZK_API double ZKDICT_GetReal(_ZKDICT* dict, const char* key, double def);
ZK_API bool ZKDICT_GetBoolean(_ZKDICT* dict, const char* key, bool def);
ZK_API _ZKDICT* ZKDICT_GetDict(_ZKDICT* dict, const char* key);
ZK_API _ZKARRAY* ZKDICT_GetArray(_ZKDICT* dict, const char* key);

ZK_API int ZKARRAY_Count(_ZKARRAY* array);
ZK_API int ZKARRAY_ItemType(_ZKARRAY* array, int index);
ZK_API const char* ZKARRAY_GetString(_ZKARRAY* array, int index);
ZK_API int64_t ZKARRAY_GetInteger(_ZKARRAY* array, int index); /* 0 when not a number */
ZK_API double ZKARRAY_GetReal(_ZKARRAY* array, int index);     /* 0 when not a number */
ZK_API _ZKDICT* ZKARRAY_GetDict(_ZKARRAY* array, int index);
ZK_API _ZKARRAY* ZKARRAY_GetArray(_ZKARRAY* array, int index);

/* The keys of a dictionary in file order. The iterator belongs to the caller; the keys it answers
   belong to the dictionary. */
typedef struct _ZKDICTITERATOR _ZKDICTITERATOR;
ZK_API _ZKDICTITERATOR* ZKDICTITERATOR_Create(_ZKDICT* dict); /* null for a null dictionary */
ZK_API const char* ZKDICTITERATOR_NextKey(_ZKDICTITERATOR* iterator); /* null after the last */
ZK_API void ZKDICTITERATOR_Destroy(_ZKDICTITERATOR* iterator);

ZK_END_DECLS

#endif
