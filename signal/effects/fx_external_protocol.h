// The answer side of the external-effect pipe protocol: a signed 32-bit frame count, then that
// many frames of 32-bit floats, all in the machine's byte order. Kept apart from the pipe so the
// reader can be fed from memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zavo::signal::fx {

// Largest frame count a command may announce in one answer.
constexpr int32_t kExternalMaxAnswerFrames = 1 << 24;

// Source: callable (void* buffer, int64_t bytes) -> bytes read (fewer only at the end or on a
// time-out, -1 on an error).
struct ExternalAnswer {
    int64_t frameBytes = 0;
    int64_t announced = 0; // frames announced but not read yet

    // Reads up to `room` announced frames into out; false when the source delivers fewer.
    template <class Source> bool readFrames(Source& source, float* out, int64_t room, int64_t* got) {
        const int64_t k = std::min(announced, room);
        *got = 0;
        if (k <= 0) return true;
        if (source(out, k * frameBytes) != k * frameBytes) return false;
        announced -= k;
        *got = k;
        return true;
    }

    // Reads the count of a new answer; false for a short read or a count outside
    // 0 .. kExternalMaxAnswerFrames.
    template <class Source> bool readCount(Source& source) {
        int32_t m = 0;
        if (source(&m, int64_t(sizeof m)) != int64_t(sizeof m)) return false;
        if (m < 0 || m > kExternalMaxAnswerFrames) return false;
        announced = m;
        return true;
    }
};

} // namespace zavo::signal::fx
