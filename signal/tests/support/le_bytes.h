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

// A small PCM WAVE image, 16-bit mono at 48 kHz: the given chunks before "fmt " and after
// "data", and frames of a byte pattern that shows whether audio moved.
inline std::vector<uint8_t> smallWave(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                      size_t frames = 8) {
    std::vector<uint8_t> v;
    putId(v, "RIFF");
    put32(v, 0);
    putId(v, "WAVE");
    v.insert(v.end(), before.begin(), before.end());
    putId(v, "fmt ");
    put32(v, 16);
    put16(v, 1);
    put16(v, 1);
    put32(v, 48000);
    put32(v, 96000);
    put16(v, 2);
    put16(v, 16);
    putId(v, "data");
    put32(v, uint32_t(frames * 2));
    for (size_t i = 0; i < frames * 2; ++i)
        v.push_back(uint8_t(i * 7 + 1));
    v.insert(v.end(), after.begin(), after.end());
    const uint32_t riff = uint32_t(v.size() - 8);
    for (int i = 0; i < 4; ++i)
        v[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    return v;
}

} // namespace sigtest
