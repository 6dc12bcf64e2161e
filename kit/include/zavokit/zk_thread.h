/* Threads and mutexes. */
#ifndef ZAVOKIT_ZK_THREAD_H
#define ZAVOKIT_ZK_THREAD_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKMUTEX _ZKMUTEX;
typedef struct _ZKTHREAD _ZKTHREAD;
typedef int (*ZKTHREAD_FUNCTION)(void* argument);

/* Both kinds are re-entrant for the thread that holds them. */
ZK_API _ZKMUTEX* MutexInit(void);
ZK_API _ZKMUTEX* MutexRecursiveInit(void);
ZK_API ReturnStatus MutexLock(_ZKMUTEX* mutex);
ZK_API ReturnStatus MutexTryLock(_ZKMUTEX* mutex);
ZK_API ReturnStatus MutexUnlock(_ZKMUTEX* mutex);
ZK_API void MutexDestroy(_ZKMUTEX* mutex);

/* Starts function(argument) on a new thread; an optional third argument (flags) is ignored.
   Null on failure. */
ZK_API _ZKTHREAD* ZKTHREAD_AddThread(ZKTHREAD_FUNCTION function, void* argument, ...);
/* Waits for the thread's end, releases the handle and answers the function's result
   (0 for a null handle). flags: pass 0. A handle is joined once. */
ZK_API int ZKTHREAD_JoinThreadEx(_ZKTHREAD* thread, int flags);
/* True on the thread that started the process. */
ZK_API bool ZKTHREAD_IsRunningInMainThread(void);

ZK_END_DECLS

#endif
