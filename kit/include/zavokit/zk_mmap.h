/* Memory maps of files that grow without moving: the whole address range is reserved at open,
   and the file is mapped over its committed part as it grows, so the base address stays fixed
   while the map is open. Every byte below the committed size is readable and writable, and
   writes are writes of the file. One map is used by one thread at a time, except ZKMMAP_Flush. */
#ifndef ZAVOKIT_ZK_MMAP_H
#define ZAVOKIT_ZK_MMAP_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKMMAP _ZKMMAP;

/* Flags of ZKMMAP_Open. */
enum {
    ZKMMAP_SCRATCH = 1 /* the file is removed when the map closes, unsynced; flushes skip it */
};

/* Advice of ZKMMAP_Advise. */
enum {
    ZKMMAP_ADVICE_NORMAL = 0,
    ZKMMAP_ADVICE_RANDOM = 1,
    ZKMMAP_ADVICE_SEQUENTIAL = 2,
    ZKMMAP_ADVICE_WILLNEED = 3
};

/* Opens or creates path (mode 0600 when created). reserve: bytes of address space (the most the
   map can ever commit); growthStep: the committed size grows in multiples of it (rounded up to
   the page size). An existing file is committed whole (rounded up to the step; it must not exceed
   the reserve). Null on failure: ZKMMAP_DescribeFailure(null, ...) then tells why. */
ZK_API _ZKMMAP* ZKMMAP_Open(const char* path, int64_t reserve, int64_t growthStep, int flags);
ZK_API void* ZKMMAP_BaseAddress(_ZKMMAP* map);
/* Committed bytes (also the file's size while it is open). */
ZK_API int64_t ZKMMAP_Capacity(_ZKMMAP* map);
ZK_API int64_t ZKMMAP_Reserve(_ZKMMAP* map);
/* Grows the committed size to at least bytes; 1 when it is (already) that large. */
ZK_API ReturnStatus ZKMMAP_EnsureCapacity(_ZKMMAP* map, int64_t bytes);
/* Writes pages of [offset, offset + length) back to the file: mode 0 starts it without waiting,
   mode 1 waits. length < 0: to the committed end. */
ZK_API ReturnStatus ZKMMAP_Flush(_ZKMMAP* map, int64_t offset, int64_t length, int mode);
ZK_API ReturnStatus ZKMMAP_Advise(_ZKMMAP* map, int64_t offset, int64_t length, int advice);
/* Flushes and unmaps, cuts the file to finalSize (below 0: keeps the committed size) and closes.
   A scratch file is removed instead, without a flush. Null is accepted. */
ZK_API ReturnStatus ZKMMAP_TrimAndClose(_ZKMMAP* map, int64_t finalSize);
/* The last failure of map (null: of the calling thread's last ZKMMAP_Open): the name of the step
   that failed ("open", "stat", "reserve", "grow", "map", "flush", "advise", "trim", "limit") and
   the operating-system error. 0 when there was none. */
ZK_API ReturnStatus ZKMMAP_DescribeFailure(_ZKMMAP* map, const char** site, unsigned* osError);

ZK_END_DECLS

#endif
