// Little-endian byte writers for building file images in tests.
#pragma once

#include <cstdint>
#include <vector>

namespace sigtest {

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
inline void put64(std::vector<uint8_t>& v, uint64_t x) {
    put32(v, uint32_t(x)), put32(v, uint32_t(x >> 32));
}
// A four-character chunk identifier.
inline void putId(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(id[i]));
}

} // namespace sigtest
