/* Common definitions of libzavokit: export macro, result type, C linkage helpers. */
#ifndef ZAVOKIT_ZK_BASE_H
#define ZAVOKIT_ZK_BASE_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define ZK_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZK_BEGIN_DECLS extern "C" {
#define ZK_END_DECLS }
#else
#define ZK_BEGIN_DECLS
#define ZK_END_DECLS
#endif

#define ZK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

/* Nonzero means success, 0 failure. */
typedef int ReturnStatus;

#endif
