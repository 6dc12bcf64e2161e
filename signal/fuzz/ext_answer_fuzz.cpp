// The external effect's answer reader fed from memory: counts and frames in any order of rooms.
#include "effects/fx_external_protocol.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    zavo::signal::fx::ExternalAnswer answer;
    answer.frameBytes = int64_t(1 + data[0] % 8) * 4;
    const int64_t room = 1 + data[1];
    size_t at = 2;
    auto source = [&](void* buffer, int64_t bytes) -> int64_t {
        const int64_t n = std::min<int64_t>(bytes, int64_t(size - at));
        std::memcpy(buffer, data + at, size_t(n));
        at += size_t(n);
        return n;
    };
    std::vector<float> out(size_t(room * answer.frameBytes / 4));
    for (int calls = 0; calls < 64 && at < size; ++calls) {
        int64_t got = 0;
        if (!answer.readFrames(source, out.data(), room, &got)) break;
        if (answer.announced == 0 && !answer.readCount(source)) break;
    }
    return 0;
}
