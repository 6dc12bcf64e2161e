/* Names of notification kinds for logs: the engine's own (1067 to 1221), the signal library's
   and the foundation library's below. */
#ifndef ZAVO_ZAVO_NOTIFY_H
#define ZAVO_ZAVO_NOTIFY_H

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* A constant name, or null for a kind without one (1066, above 1221). */
ZAVO_API const char* ZAVONOTIFY_TranslateEventKind(int kind);

ZK_END_DECLS

#endif
