// The draw-state fuzzers' byte reader: fields taken from the input, with menus of the values that
// matter (zero, one, the document's ends, the integer limits, NaN and infinities) most of the time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace drawfuzz {

constexpr int kRate = 48000;
constexpr int64_t kFrames = 4800;

// Reads the input as a stream of fields; past its end every field reads as zero.
struct Bytes {
    const uint8_t* p;
    size_t n;
    template <typename T>
    T take() {
        T v{};
        const size_t k = std::min(sizeof(T), n);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    int64_t position() {
        static const int64_t menu[] = {0, 1, -1, kFrames / 2, kFrames, kFrames + 1, -kFrames, INT64_MAX, INT64_MIN,
                                       kFrames * 1000};
        const uint8_t c = take<uint8_t>();
        return c < 200 ? menu[c % 10] : take<int64_t>();
    }
    double real() {
        static const double menu[] = {0.0, 1.0, -1.0, 0.5, std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      1e300, -1e-300, 24000.0};
        const uint8_t c = take<uint8_t>();
        return c < 200 ? menu[c % 10] : take<double>();
    }
    int32_t size() {
        static const int32_t menu[] = {0, 1, 2, 37, 64, 200, 600, 32767, -5, INT32_MAX};
        const uint8_t c = take<uint8_t>();
        return c < 200 ? menu[c % 10] : take<int32_t>();
    }
};

} // namespace drawfuzz
