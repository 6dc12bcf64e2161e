/* Keyed field container for metadata. Every field has a text key, a type tag and an optional
   byte value; the container, its keys and values live in one memory descriptor, so disposing
   that descriptor frees everything. Fields are enumerated in the order they were created.
   Not locked: a container is used by one thread at a time, or under its owner's lock. */
#ifndef ZAVOKIT_ZK_META_H
#define ZAVOKIT_ZK_META_H

#include "zk_base.h"
#include "zk_mem.h"

ZK_BEGIN_DECLS

typedef struct _ZKMETA _ZKMETA;
typedef struct _ZKMETAFIELD _ZKMETAFIELD;

/* Type tags in use: a byte vector, and a marker without value for keys whose sources differ. */
enum { ZKMETA_FIELD_VECTOR = 0x2001, ZKMETA_FIELD_MIXED = 0x8000 };

/* Empty container allocated from descr; null for a null descriptor or when memory runs out. */
ZK_API _ZKMETA* ZKMETA_CreateMetaData(_ZKMEMDESCR* descr);
/* Frees the container's blocks without disposing its descriptor. */
ZK_API ReturnStatus ZKMETA_DestroyMetaData(_ZKMETA* meta);

/* New field without value. Null when the key is null, empty or already present. */
ZK_API _ZKMETAFIELD* ZKMETA_CreateField(_ZKMETA* meta, const char* key, uint32_t type);
/* New field with a zero-filled value of length bytes, to be filled through ZKMETA_FieldData.
   Null when the key is null, empty or already present, or length is negative. */
ZK_API _ZKMETAFIELD* ZKMETA_CreateVectorField(_ZKMETA* meta, const char* key, uint32_t type, int64_t length);
ZK_API _ZKMETAFIELD* ZKMETA_GetField(const _ZKMETA* meta, const char* key);
ZK_API bool ZKMETA_ContainsField(const _ZKMETA* meta, const char* key);
/* 0 when the key is not present. */
ZK_API ReturnStatus ZKMETA_DeleteField(_ZKMETA* meta, const char* key);

/* The key text stays valid while the field exists. */
ZK_API const char* ZKMETA_FieldKey(const _ZKMETAFIELD* field);
ZK_API uint32_t ZKMETA_FieldType(const _ZKMETAFIELD* field);
/* Value length in bytes; 0 for a field without value, -1 for null. */
ZK_API int64_t ZKMETA_FieldLength(const _ZKMETAFIELD* field);
/* Value bytes, or null for a field without value. */
ZK_API void* ZKMETA_FieldData(const _ZKMETAFIELD* field);

/* -1 for a null container. */
ZK_API int ZKMETA_NumFields(const _ZKMETA* meta);
/* Writes up to capacity key pointers in creation order; answers how many were written. */
ZK_API int ZKMETA_GetFields(const _ZKMETA* meta, const char** keys, int capacity);
ZK_API int ZKMETA_CountFieldsStartingBy(const _ZKMETA* meta, const char* prefix);
ZK_API int ZKMETA_GetFieldsStartingBy(const _ZKMETA* meta, const char* prefix, const char** keys,
                                      int capacity);

/* Makes dst an exact copy of src (fields of dst that src lacks are removed). On failure dst may
   hold part of the copy. */
ZK_API ReturnStatus ZKMETA_CopyMetaData(const _ZKMETA* src, _ZKMETA* dst);
/* Adds every field of src to dst; a field of the same key in dst is replaced by the source's.
   On failure dst may hold part of the merge. */
ZK_API ReturnStatus ZKMETA_MergeMetaData(_ZKMETA* dst, const _ZKMETA* src);

ZK_END_DECLS

#endif
