// Replacing the tag chunks that end a file, in place. Not a public header.
#ifndef ZAVOSIGNAL_REGIONS_TAG_TAIL_H
#define ZAVOSIGNAL_REGIONS_TAG_TAIL_H

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"

#include <cstdint>
#include <vector>

namespace zavo::regions {

// Cuts the file at tail (its tag chunks run from there to end) and lets write() append the new
// ones. The old bytes stay in memory until then and are put back, with rewriteHeader(), when
// write() fails. True when the new tags are in place. May throw std::bad_alloc.
template <class Write, class RewriteHeader>
bool replaceTagTail(_HFile* s, int64_t tail, int64_t end, Write&& write, RewriteHeader&& rewriteHeader,
                    const char* who, const char* source) {
    std::vector<uint8_t> kept(size_t(end - tail));
    const int64_t n = int64_t(kept.size());
    if (!ZKIO_Seek(s, tail, 0) || (n && ZKIO_ReadData(s, kept.data(), n) != n) || !ZKIO_Truncate(s, tail))
        return false;
    if (write()) return true;
    const bool restored = ZKIO_Truncate(s, tail) && ZKIO_Seek(s, tail, 0) &&
                          (n == 0 || ZKIO_WriteData(s, kept.data(), n) == n) && rewriteHeader(s) && ZKIO_Flush(s);
    if (!restored) ZKDEBUG_Error(-1, "%s: the old tags of %s could not be written back", who, source);
    return false;
}

} // namespace zavo::regions

#endif
