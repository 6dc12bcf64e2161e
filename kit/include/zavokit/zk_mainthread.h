/* Running routines on the main thread (the thread that started the process, the GUI thread).
   The kit has no main loop of its own: it sends a notification to the default handlers, and the
   host's handler (the Qt layer) runs or posts the routine on its main loop.

   Kind 5 (ZKNOTIFY_RUNINMAINTHREAD): payload 1 is a FUNCTION_ROUTINE, payload 2 its argument. The
   handler runs payload1(payload2) on the main thread, waits for it and answers its result.
   Kind 12 (ZKNOTIFY_POSTTOMAINTHREAD3): payload 1 is a FUNCTION_POST_ROUTINE_3, payload 2 points to
   a _ZKPOSTEDCALL that lives only during the send. A handler that takes the call copies the three
   arguments, sets `accepted` to 1 and answers 1; it later runs the routine on the main thread. */
#ifndef ZAVOKIT_ZK_MAINTHREAD_H
#define ZAVOKIT_ZK_MAINTHREAD_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Payload types of the kinds 5 to 9. */
typedef bool (*FUNCTION_ROUTINE)(void* argument);
typedef bool (*FUNCTION_ROUTINE_2)(void* a1, void* a2);
typedef bool (*FUNCTION_ROUTINE_3)(void* a1, void* a2, void* a3);
typedef void* (*FUNCTION_WITH_RETURN_1_ROUTINE)(void* argument);
typedef void* (*FUNCTION_WITH_RETURN_2_ROUTINE)(void* a1, void* a2);
/* Routine of kind 12. */
typedef ReturnStatus (*FUNCTION_POST_ROUTINE_3)(void* a1, void* a2, void* a3);

/* Payload 2 of kind 12: the arguments first, so it also reads as an array of three pointers. */
typedef struct _ZKPOSTEDCALL {
    void* arguments[3];
    int32_t accepted;
} _ZKPOSTEDCALL;

/* Runs routine(argument) on the main thread and waits. On the main thread it is called directly.
   Answers the routine's result, or 0 when it could not be run there: a null routine, or no
   default handler ran it (for instance before the host's main loop installed its handler); the
   caller may then run it on its own thread. */
ZK_API int ZKTHREAD_RunInMainThread(FUNCTION_ROUTINE routine, void* argument);

/* Posts routine(a1, a2, a3) to the main thread without waiting. On the main thread it is called
   directly and its result answered. Elsewhere answers 1 when a default handler accepted the call,
   0 when none did (the routine then never runs) or the routine is null. */
ZK_API ReturnStatus ZKTHREAD_PostToMainThread3(FUNCTION_POST_ROUTINE_3 routine, void* a1, void* a2, void* a3);

ZK_END_DECLS

#endif
