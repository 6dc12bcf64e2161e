#include "core/format/stream_io.h"

#include "zavokit/zk_io.h"

namespace zavo::signal {

int64_t streamPosition(_HFile* stream) {
    return stream ? ZKIO_FilePosition(stream) : -1;
}

bool streamRewind(_HFile* stream) {
    return stream && ZKIO_Seek(stream, 0, 0) != 0;
}

bool streamWrite(_HFile* stream, std::string_view text) {
    if (!stream) return false;
    if (text.empty()) return true;
    return ZKIO_WriteData(stream, text.data(), int64_t(text.size())) == int64_t(text.size());
}

} // namespace zavo::signal
