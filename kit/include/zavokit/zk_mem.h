/* Named memory descriptors: objects allocate from one and release it as a whole. Thread-safe. */
#ifndef ZAVOKIT_ZK_MEM_H
#define ZAVOKIT_ZK_MEM_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKMEMDESCR _ZKMEMDESCR;

/* name is copied; sizeHint and flags are hints only (block size, alignment or flags). */
ZK_API _ZKMEMDESCR* ZKMEM_CreateMemDescrEx(const char* name, int64_t sizeHint, int flags);
/* Zero-filled block of bytes (0 bytes gives a distinct block); alignment 0 means 16, others
   round up to a power of two, at least 16. Null on failure or bytes < 0. */
ZK_API void* ZKMEM_NewEx(_ZKMEMDESCR* descr, int64_t bytes, int alignment);
ZK_API void* ZKMEM_NewAligned(_ZKMEMDESCR* descr, int64_t bytes, int alignment);
/* Zero-filled float vector. */
ZK_API float* ZKMEM_NewFloatVector(_ZKMEMDESCR* descr, int64_t count);
/* Frees one block of the descriptor; 0 when ptr is not one of its blocks. */
ZK_API ReturnStatus ZKMEM_Delete(_ZKMEMDESCR* descr, void* ptr);
/* Frees the descriptor and every block still allocated from it. */
ZK_API ReturnStatus ZKMEM_DisposeMemDescr(_ZKMEMDESCR* descr);
/* Bytes currently held by the descriptor's blocks. */
ZK_API int64_t ZKMEM_SizeInMemory(_ZKMEMDESCR* descr);
ZK_API const char* ZKMEM_DescrName(_ZKMEMDESCR* descr);
/* Gives back what the descriptor keeps beyond its live blocks (its block table shrinks to fit);
   0 for null. */
ZK_API ReturnStatus ZKMEM_FreeUnusedMemory(_ZKMEMDESCR* descr);

/* value rounded up to a multiple of multiple (multiple <= 0 leaves value). */
ZK_API int64_t ZKMEM_Align(int64_t value, int64_t multiple);
ZK_API void ZKMEM_OverlapMemCopy(void* dst, const void* src, int64_t bytes);

ZK_API uint16_t ZKMEM_Swap16(uint16_t value);
ZK_API uint32_t ZKMEM_Swap32(uint32_t value);
ZK_API uint64_t ZKMEM_Swap64(uint64_t value);
/* In-place byte swap of count elements. */
ZK_API void ZKMEM_VectorSwap16(void* vector, int64_t count);
ZK_API void ZKMEM_VectorSwap32(void* vector, int64_t count);
ZK_API void ZKMEM_VectorSwap64(void* vector, int64_t count);

ZK_END_DECLS

#endif
