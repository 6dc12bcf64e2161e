// Millisecond stamps for measuring intervals.
#include "zavokit/zk_time.h"

#include <chrono>

extern "C" uint64_t ZKUTILS_GetTimestamp(void) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
