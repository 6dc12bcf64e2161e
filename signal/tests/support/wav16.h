// Minimal 16-bit PCM WAVE files for the tests that hand signals to command-line peers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wav16 {

struct Wave {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
};

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline bool write(const std::string& path, const Wave& w) {
    std::vector<uint8_t> b;
    const uint32_t data = uint32_t(w.samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, uint16_t(w.channels));
    put32(b, uint32_t(w.rate));
    put32(b, uint32_t(w.rate * w.channels * 2));
    put16(b, uint16_t(w.channels * 2));
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data);
    const size_t at = b.size();
    b.resize(at + data);
    std::memcpy(b.data() + at, w.samples.data(), data);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Reads the "fmt " and "data" chunks of a 16-bit PCM file; false for anything else.
inline bool read(const std::string& path, Wave& w) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    auto u32 = [&](size_t p) { return uint32_t(b[p]) | uint32_t(b[p + 1]) << 8 | uint32_t(b[p + 2]) << 16 | uint32_t(b[p + 3]) << 24; };
    auto u16 = [&](size_t p) { return uint16_t(b[p] | b[p + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    for (size_t p = 12; p + 8 <= b.size();) {
        const uint32_t size = u32(p + 4);
        const size_t body = p + 8;
        const size_t end = std::min(b.size(), body + size_t(size));
        if (std::memcmp(b.data() + p, "fmt ", 4) == 0 && end - body >= 16) {
            w.channels = u16(body + 2);
            w.rate = int(u32(body + 4));
            haveFormat = u16(body + 14) == 16;
        } else if (std::memcmp(b.data() + p, "data", 4) == 0 && haveFormat) {
            w.samples.resize((end - body) / 2);
            std::memcpy(w.samples.data(), b.data() + body, w.samples.size() * 2);
            return w.channels > 0;
        }
        p = body + size_t(size) + (size & 1);
    }
    return false;
}

} // namespace wav16
