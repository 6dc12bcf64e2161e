/* Time records, stamps and time texts. */
#ifndef ZAVOKIT_ZK_TIME_H
#define ZAVOKIT_ZK_TIME_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Broken-down local time: 18 bytes, nine 16-bit fields. dayOfWeek is 1 (Sunday) to 7,
   dayOfYear 1 to 366. The all-zero record is the null time. */
typedef struct _ZKtime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t dayOfWeek;
    uint16_t dayOfYear;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
} _ZKtime;

/* Older name of the same record. */
typedef _ZKtime _BLtime;

/* Current local time into *out; 0 for a null pointer. */
ZK_API ReturnStatus ZKUTILS_GetZKtime(_ZKtime* out);
/* Milliseconds since the Unix epoch of a local time record; 0 for null or the null time. */
ZK_API int64_t ZKUTILS_ZKtimeToTimestamp(const _ZKtime* time);
/* Local time record of a stamp in milliseconds since the Unix epoch; 0 for a null pointer or
   a stamp outside the calendar. */
ZK_API ReturnStatus ZKUTILS_TimestampToZKtime(int64_t stamp, _ZKtime* out);

/* Milliseconds of a monotonic clock: never decreases, unrelated to the calendar. */
ZK_API uint64_t ZKUTILS_GetTimestamp(void);

/* The same pair under its other name. */
ZK_API ReturnStatus ZKUTILS_GetBLtime(_BLtime* out);
ZK_API int64_t ZKUTILS_BLtimeToTimestamp(const _BLtime* time);

/* Seconds as "HH:MM:SS.fff" with up to six decimals ("00:01:05.500", "00:00:00.333333", a leading
   "-" for negative values, more hour digits when needed). Never contains a comma and fits 16 bytes
   for times under 100 hours; with a smaller buffer fewer decimals are written. Answers buffer, or
   null for a null buffer, a value that is not finite or a buffer too small for whole seconds. */
ZK_API char* ZKUTILS_TimeInSecondsToString(double seconds, char* buffer, int size);
/* Reads "[-]H:MM:SS[.f]", "[-]M:SS[.f]" or plain "[-]S[.f]" seconds (surrounding blanks allowed;
   minutes and seconds below 60 in the colon forms). 0 for anything else, leaving *seconds. */
ZK_API ReturnStatus ZKUTILS_StrTimeToTimeInSeconds(const char* text, double* seconds);

ZK_END_DECLS

#endif
