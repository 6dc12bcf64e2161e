/* Read-write locks: any number of readers or one writer.
   - The writer may take the write side again and may take the read side; every take is
     released once (counted per thread).
   - A thread that already reads may read again without waiting, even while a writer waits.
   - Waiting writers hold back new readers, so writers are not starved.
   - A thread that reads cannot take the write side (0 at once: two such threads would deadlock).
   - Try variants never wait. Lock and unlock calls answer 1 on success, 0 on failure (with one log
     line when the call is a misuse, such as an unlock without a matching lock). */
#ifndef ZAVOKIT_ZK_RWLOCK_H
#define ZAVOKIT_ZK_RWLOCK_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKRWLOCK _ZKRWLOCK;

ZK_API _ZKRWLOCK* ReadWriteLock_Create(void);
/* The lock must be free; null is accepted. */
ZK_API void ReadWriteLock_Destroy(_ZKRWLOCK* lock);

ZK_API ReturnStatus ReadWriteLock_ReadLock(_ZKRWLOCK* lock);
ZK_API ReturnStatus ReadWriteLock_TryReadLock(_ZKRWLOCK* lock);
ZK_API ReturnStatus ReadWriteLock_ReadUnlock(_ZKRWLOCK* lock);
ZK_API ReturnStatus ReadWriteLock_WriteLock(_ZKRWLOCK* lock);
ZK_API ReturnStatus ReadWriteLock_TryWriteLock(_ZKRWLOCK* lock);
ZK_API ReturnStatus ReadWriteLock_WriteUnlock(_ZKRWLOCK* lock);
/* Whether the calling thread holds read access (also read access taken while writing). */
ZK_API bool ReadWriteLock_HasReadLock(_ZKRWLOCK* lock);
/* Whether the calling thread holds the write side. */
ZK_API bool ReadWriteLock_HasWriteLock(_ZKRWLOCK* lock);

ZK_END_DECLS

#endif
