// Reading a whole stream into memory for the kit's parsers, with a size limit.
#ifndef ZAVOKIT_SRC_ZK_READALL_H
#define ZAVOKIT_SRC_ZK_READALL_H

#include <cstdint>
#include <string>

#include "zavokit/zk_io.h"

namespace zk {

enum class ReadAll { Ok, Error, TooLarge };

// Appends the stream's bytes from its current position to its end.
inline ReadAll readAll(_HFile* stream, std::string& out, int64_t limit) {
    char chunk[65536];
    for (;;) {
        const int64_t n = ZKIO_ReadData(stream, chunk, sizeof chunk);
        if (n < 0) return ReadAll::Error;
        if (n == 0) return ReadAll::Ok;
        if (static_cast<int64_t>(out.size()) + n > limit) return ReadAll::TooLarge;
        out.append(chunk, static_cast<size_t>(n));
    }
}

} // namespace zk

#endif
