/* Notifications: synchronous delivery to handlers of a dispatcher and to the default handlers.
   A handler answers 1 to accept, 0 to refuse (any nonzero answer counts as 1); a send answers 1
   only when every handler that was called accepted (1 with no handler). Every handler is called,
   also after a refusal, in registration order. Thread-safe. */
#ifndef ZAVOKIT_ZK_NOTIFY_H
#define ZAVOKIT_ZK_NOTIFY_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Valid only during the handler call. */
typedef struct _EVENT_NOTIFICATION {
    int32_t kind;
    void* sender;       /* dispatcher's owner, or the first argument of ZKNOTIFY_SendEvent */
    uint64_t senderId;  /* operation identifier */
    void* payload1;
    void* payload2;
    uint64_t flags;
} _EVENT_NOTIFICATION, *LPEVENT_NOTIFICATION;

typedef int (*ZKNOTIFY_HANDLER)(_EVENT_NOTIFICATION* event, void* context);
typedef struct _ZKDISPATCHER _ZKDISPATCHER;

/* Kinds of the foundation library (all below 41). */
enum {
    ZKNOTIFY_TERMINALERROR = 1,
    ZKNOTIFY_ERROR = 2,
    ZKNOTIFY_WARNING = 3,
    ZKNOTIFY_LOG = 4,
    ZKNOTIFY_RUNINMAINTHREAD = 5,
    ZKNOTIFY_RUNINMAINTHREAD2 = 6,
    ZKNOTIFY_RUNINMAINTHREAD3 = 7,
    ZKNOTIFY_CALLINMAINTHREAD1 = 8,
    ZKNOTIFY_CALLINMAINTHREAD2 = 9,
    ZKNOTIFY_POSTTOMAINTHREAD = 10,
    ZKNOTIFY_POSTTOMAINTHREAD2 = 11,
    ZKNOTIFY_POSTTOMAINTHREAD3 = 12,
    ZKNOTIFY_SETTINGCHANGED = 13,
    ZKNOTIFY_FILECOPYPROGRESS = 15,
    ZKNOTIFY_MAXKIND = 40
};

/* owner becomes the sender of every notice sent through the dispatcher. */
ZK_API _ZKDISPATCHER* ZKNOTIFY_CreateDispatcher(void* owner);
/* Waits for calls in flight on other threads to end. */
ZK_API void ZKNOTIFY_DestroyDispatcher(_ZKDISPATCHER* dispatcher);

ZK_API ReturnStatus ZKNOTIFY_AddHandler(_ZKDISPATCHER* dispatcher, ZKNOTIFY_HANDLER handler, void* context);
/* Does not return while another thread is still inside that handler; a handler may remove itself. */
ZK_API ReturnStatus ZKNOTIFY_DelHandler(_ZKDISPATCHER* dispatcher, ZKNOTIFY_HANDLER handler, void* context);
/* Default handlers receive every notice, through any dispatcher or none. flags: pass 0. */
ZK_API ReturnStatus ZKNOTIFY_AddDefaultHandler(ZKNOTIFY_HANDLER handler, void* context, int flags);
ZK_API ReturnStatus ZKNOTIFY_DelDefaultHandler(ZKNOTIFY_HANDLER handler, void* context);

/* To the default handlers; when source is a live dispatcher, delivered as a dispatcher send. */
ZK_API int ZKNOTIFY_SendEvent(void* source, uint64_t senderId, int kind, void* payload1, void* payload2);
/* To the dispatcher's handlers (none for a null dispatcher), then to the default handlers. */
ZK_API int ZKNOTIFY_DispatcherSendEvent(_ZKDISPATCHER* dispatcher, uint64_t senderId, int kind, void* payload1,
                                        void* payload2);
ZK_API int ZKNOTIFY_DispatcherSendEventEx(_ZKDISPATCHER* dispatcher, uint64_t senderId, int kind, void* payload1,
                                          void* payload2, uint64_t flags);

/* Fresh, non-zero, process-unique identifier. */
ZK_API uint64_t ZKNOTIFY_GetUniqID(void);
/* Name of a kit kind (below 41), or null. */
ZK_API const char* ZKNOTIFY_TranslateEventKind(int kind);

ZK_END_DECLS

#endif
