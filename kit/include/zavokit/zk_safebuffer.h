/* Byte buffers between threads.

   SAFEBUFFER: one writer thread and one reader thread hand contiguous byte runs to each other.
   - LockBufferWrite(wanted) waits for `wanted` bytes of contiguous room and answers a pointer to
     it; null once the buffer is cancelled or finished, or when wanted exceeds MaxRdWrSize.
     ReleaseBufferWrite(n) commits the first n bytes of that room.
   - LockBufferRead(wanted, &available) waits until `wanted` bytes are readable or the writer
     finished; it answers a pointer to `available` contiguous bytes (fewer than wanted only at
     the end; wanted is clamped to MaxRdWrSize). It answers null once the writer finished and
     everything was read, or after a cancel. ReleaseBufferRead(n) consumes n <= available bytes;
     the rest is offered again by the next lock.
   - FinishBufferWrite marks the end of the data; the reader drains what is left.
   - CancelBuffer wakes every waiter on either side; every later lock answers null.
   - Finished answers true once the writer finished or the buffer was cancelled.
   - MaxRdWrSize (half the capacity) is the largest single lock.

   ZKRINGBUFFER: the same ring without locking, for one thread (callers serialise): write area,
   commit, read area, release. */
#ifndef ZAVOKIT_ZK_SAFEBUFFER_H
#define ZAVOKIT_ZK_SAFEBUFFER_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _SAFEBUFFER _SAFEBUFFER;

/* Capacity in bytes (> 1); null on failure. */
ZK_API _SAFEBUFFER* SAFEBUFFER_Create(int64_t bytes);
/* Neither side may be inside a lock any more; null is accepted. */
ZK_API void SAFEBUFFER_Destroy(_SAFEBUFFER* buffer);

ZK_API void* SAFEBUFFER_LockBufferWrite(_SAFEBUFFER* buffer, int64_t wanted);
ZK_API ReturnStatus SAFEBUFFER_ReleaseBufferWrite(_SAFEBUFFER* buffer, int64_t bytes);
ZK_API void* SAFEBUFFER_LockBufferRead(_SAFEBUFFER* buffer, int64_t wanted, int64_t* available);
ZK_API ReturnStatus SAFEBUFFER_ReleaseBufferRead(_SAFEBUFFER* buffer, int64_t bytes);
ZK_API ReturnStatus SAFEBUFFER_FinishBufferWrite(_SAFEBUFFER* buffer);
ZK_API bool SAFEBUFFER_Finished(_SAFEBUFFER* buffer);
ZK_API ReturnStatus SAFEBUFFER_CancelBuffer(_SAFEBUFFER* buffer);
ZK_API bool SAFEBUFFER_IsCancelled(_SAFEBUFFER* buffer);
ZK_API int64_t SAFEBUFFER_MaxRdWrSize(_SAFEBUFFER* buffer);
/* Bytes committed and not yet consumed (a snapshot). */
ZK_API int64_t SAFEBUFFER_BytesAvailable(_SAFEBUFFER* buffer);

typedef struct _ZKRINGBUFFER _ZKRINGBUFFER;

/* capacity bytes; maxSlice is the largest contiguous area handed out (0 or less: the capacity). */
ZK_API _ZKRINGBUFFER* ZKRINGBUFFER_NewEx(int64_t capacity, int64_t maxSlice);
ZK_API void ZKRINGBUFFER_Destroy(_ZKRINGBUFFER* ring);
/* Contiguous room for writing: *size receives its length (free bytes, at most maxSlice). */
ZK_API void* ZKRINGBUFFER_GetWriteArea(_ZKRINGBUFFER* ring, int64_t* size);
/* Makes the first bytes of the write area readable; 0 when bytes exceeds that area. */
ZK_API ReturnStatus ZKRINGBUFFER_CommitWrite(_ZKRINGBUFFER* ring, int64_t bytes);
/* Contiguous readable bytes: *size receives their count (at most maxSlice). */
ZK_API const void* ZKRINGBUFFER_GetReadArea(_ZKRINGBUFFER* ring, int64_t* size);
/* Drops bytes from the front; 0 when more than are readable. */
ZK_API ReturnStatus ZKRINGBUFFER_Release(_ZKRINGBUFFER* ring, int64_t bytes);
/* Copying forms: answer the bytes moved. */
ZK_API int64_t ZKRINGBUFFER_Write(_ZKRINGBUFFER* ring, const void* data, int64_t bytes);
ZK_API int64_t ZKRINGBUFFER_Read(_ZKRINGBUFFER* ring, void* data, int64_t bytes);
ZK_API int64_t ZKRINGBUFFER_BytesReadable(_ZKRINGBUFFER* ring);
ZK_API int64_t ZKRINGBUFFER_BytesWritable(_ZKRINGBUFFER* ring);
ZK_API void ZKRINGBUFFER_Reset(_ZKRINGBUFFER* ring);

ZK_END_DECLS

#endif
