/* Building and saving JSON dictionaries. ZKDICT_Create makes an empty top-level object that
   ZKDICT_Destroy frees like one made by a reader; the setters change it in place. A handle got
   from a dictionary or an array (readers, ZKDICT_SetNewDict, ZKARRAY_AppendNewDict ...) stays
   valid until the next member is added to the same container or the tree is destroyed.
   Setting a key that exists replaces its value in place. */
#ifndef ZAVOKIT_ZK_DICTWRITE_H
#define ZAVOKIT_ZK_DICTWRITE_H

#include "zk_base.h"
#include "zk_dict.h"
#include "zk_io.h"

ZK_BEGIN_DECLS

/* Text layout of the savers: compact, or indented by two spaces. */
enum { ZKDICT_FORMAT_COMPACT = 0, ZKDICT_FORMAT_INDENTED = 3 };

ZK_API _ZKDICT* ZKDICT_Create(void);
/* false for a null handle or key; a null text stores JSON null. */
ZK_API bool ZKDICT_SetString(_ZKDICT* dict, const char* key, const char* value);
ZK_API bool ZKDICT_SetInteger(_ZKDICT* dict, const char* key, int64_t value);
/* A value that is not finite is stored as null. */
ZK_API bool ZKDICT_SetReal(_ZKDICT* dict, const char* key, double value);
ZK_API bool ZKDICT_SetBoolean(_ZKDICT* dict, const char* key, bool value);
ZK_API bool ZKDICT_SetNull(_ZKDICT* dict, const char* key);
/* A new empty object or array under key; null on failure. */
ZK_API _ZKDICT* ZKDICT_SetNewDict(_ZKDICT* dict, const char* key);
ZK_API _ZKARRAY* ZKDICT_SetNewArray(_ZKDICT* dict, const char* key);
/* A deep copy of source under key. */
ZK_API bool ZKDICT_SetArrayCopy(_ZKDICT* dict, const char* key, _ZKARRAY* source);
ZK_API bool ZKDICT_Remove(_ZKDICT* dict, const char* key);

/* Arrays: room for count items, and appends. */
ZK_API bool ZKARRAY_Reserve(_ZKARRAY* array, int count);
ZK_API _ZKDICT* ZKARRAY_AppendNewDict(_ZKARRAY* array);

/* Detached arrays, for lists built before they find their place in a tree; freed with
   ZKARRAY_Destroy (only those made by ZKARRAY_Create). */
ZK_API _ZKARRAY* ZKARRAY_Create(void);
ZK_API void ZKARRAY_Destroy(_ZKARRAY* array);

/* Bytes the text would take in the given layout; -1 for a null handle. */
ZK_API int64_t ZKDICT_EstimateSize(_ZKDICT* dict, int format);
/* Writes the text at the stream's position; 1 on success. */
ZK_API int ZKDICT_SaveToHFile(_ZKDICT* dict, _HFile* stream, int format);
/* Writes the text to the named file (any stream scheme), indented; flags is reserved (0). 1 on
   success; a failure is logged. */
ZK_API int ZKDICT_SaveToJSON_Ex(_ZKDICT* dict, const char* name, int flags);

/* Whether region or subtitle files beside an audio file may be looked for: plain paths and
   "file://" or web names; never names of other stream schemes. */
ZK_API bool ZKIO_ShouldProbeSidecars(const char* audioFile);

ZK_END_DECLS

#endif
