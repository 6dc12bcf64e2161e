/* Diagnostics. Each call writes one line to the default logger and reaches the default
   notification handlers as kinds 1 (terminal error), 2 (error), 3 (warning) and 4 (log),
   with payload 1 pointing at the int code and payload 2 at the text. Trailing line breaks of the
   format are dropped. A diagnostic raised inside a handler of kinds 1 to 4 goes to the logger
   only, and one raised inside a logger callback goes to standard error. Thread-safe. */
#ifndef ZAVOKIT_ZK_DEBUG_H
#define ZAVOKIT_ZK_DEBUG_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Logs and returns; the caller decides whether to stop. */
ZK_API void ZKDEBUG_TerminalError(int code, const char* format, ...) ZK_PRINTF(2, 3);
ZK_API void ZKDEBUG_Error(int code, const char* format, ...) ZK_PRINTF(2, 3);
ZK_API void ZKDEBUG_Warning(int code, const char* format, ...) ZK_PRINTF(2, 3);
/* Logged at ZKLOG_LEVEL_DEBUG; level travels as the notice's code. */
ZK_API void ZKDEBUG_Log(int level, const char* format, ...) ZK_PRINTF(2, 3);

/* Log levels of ZKLOG_Log. */
enum {
    ZKLOG_LEVEL_CRITICAL = 1,
    ZKLOG_LEVEL_ERROR = 2,
    ZKLOG_LEVEL_WARNING = 4,
    ZKLOG_LEVEL_INFO = 8,
    ZKLOG_LEVEL_DEBUG = 16
};

typedef struct _ZKLOGGER _ZKLOGGER;
typedef void (*ZKLOG_CALLBACK)(void* context, int level, const char* text);

/* logger null = the default logger (standard error until another is set). */
ZK_API void ZKLOG_Log(_ZKLOGGER* logger, int level, const char* format, ...) ZK_PRINTF(3, 4);
/* The callback may be called from any thread. */
ZK_API _ZKLOGGER* ZKLOG_CreateLogger(ZKLOG_CALLBACK callback, void* context);
/* Makes logger the default (null restores standard error) and answers the previous one (null
   for standard error). A closed logger is refused. */
ZK_API _ZKLOGGER* ZKLOG_SetDefaultLogger(_ZKLOGGER* logger);
/* Waits for callbacks still running on other threads; closing the default restores standard error. */
ZK_API void ZKLOG_CloseLogger(_ZKLOGGER* logger);

ZK_END_DECLS

#endif
