// Files shared with independent tools (sox, ffmpeg) in a scratch folder: writing inputs, running a
// command, reading 16-bit results and the chunks of a WAVE file.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sigtest {

class ToolDir {
  public:
    explicit ToolDir(const std::string& tag)
        : dir_(std::filesystem::temp_directory_path() /
               ("zavo-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::create_directories(dir_);
    }
    ~ToolDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ToolDir(const ToolDir&) = delete;
    ToolDir& operator=(const ToolDir&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<int16_t> readS16(const std::string& name) const {
        const std::vector<uint8_t> raw = read(name);
        std::vector<int16_t> v(raw.size() / 2);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = int16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
        return v;
    }
    void writeS16(const std::string& name, const std::vector<int16_t>& values) const {
        std::vector<uint8_t> raw;
        for (int16_t x : values)
            raw.push_back(uint8_t(x & 0xFF)), raw.push_back(uint8_t((x >> 8) & 0xFF));
        write(name, raw);
    }
    // Runs a command line (the tool must exist: a missing tool fails the test).
    bool run(const std::string& command) const {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        EXPECT_EQ(status, 0) << "failed (is the tool installed?): " << command;
        return status == 0;
    }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path dir_;
};

// A 16-bit PCM WAVE image.
inline std::vector<uint8_t> pcmWav(const std::vector<int16_t>& samples, int channels, int rate) {
    std::vector<uint8_t> v;
    auto put16 = [&](uint32_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); };
    auto put32 = [&](uint32_t x) { put16(x & 0xFFFF), put16(x >> 16); };
    auto id = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(s[i]));
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    id("RIFF"), put32(36 + data), id("WAVE"), id("fmt "), put32(16), put16(1), put16(uint32_t(channels));
    put32(uint32_t(rate)), put32(uint32_t(rate * channels * 2)), put16(uint32_t(channels * 2)), put16(16);
    id("data"), put32(data);
    for (int16_t x : samples)
        put16(uint16_t(x));
    return v;
}

// A coded WAVE image: format tag, block size, bits and the extra fmt bytes given.
inline std::vector<uint8_t> codedWav(int tag, int channels, int rate, int blockAlign, int bits,
                                     const std::vector<uint8_t>& extra, const std::vector<uint8_t>& data,
                                     uint32_t frames = 0) {
    std::vector<uint8_t> v;
    auto put16 = [&](uint32_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); };
    auto put32 = [&](uint32_t x) { put16(x & 0xFFFF), put16(x >> 16); };
    auto id = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(s[i]));
    };
    const uint32_t fmtSize = 18 + uint32_t(extra.size());
    id("RIFF"), put32(0), id("WAVE"), id("fmt "), put32(fmtSize), put16(uint32_t(tag)), put16(uint32_t(channels));
    put32(uint32_t(rate)), put32(uint32_t(rate * blockAlign / 505 + 1)), put16(uint32_t(blockAlign)),
        put16(uint32_t(bits)), put16(uint32_t(extra.size()));
    v.insert(v.end(), extra.begin(), extra.end());
    if (frames) id("fact"), put32(4), put32(frames);
    id("data"), put32(uint32_t(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    if (data.size() & 1) v.push_back(0);
    const uint32_t riff = uint32_t(v.size() - 8);
    for (int i = 0; i < 4; ++i)
        v[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    return v;
}

// The fields of a WAVE file that the block decoders need.
struct WavInfo {
    int tag = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    std::vector<uint8_t> extra;
    std::vector<uint8_t> data;
};

inline WavInfo parseWav(const std::vector<uint8_t>& f) {
    WavInfo w;
    auto u16 = [&](size_t at) { return int(f[at] | (f[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    size_t at = 12;
    while (at + 8 <= f.size()) {
        const std::string id(f.begin() + long(at), f.begin() + long(at) + 4);
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            w.tag = u16(body), w.channels = u16(body + 2), w.rate = int(u32(body + 4));
            w.blockAlign = u16(body + 12), w.bits = u16(body + 14);
            if (size > 18) w.extra.assign(f.begin() + long(body) + 18, f.begin() + long(body + size));
        } else if (id == "data") {
            const size_t end = std::min(f.size(), body + size);
            w.data.assign(f.begin() + long(body), f.begin() + long(end));
        }
        at = body + size + (size & 1);
    }
    return w;
}

// A test signal: a few sines, a sweep and noise, so that every code and step size is met.
inline std::vector<int16_t> testSignal(size_t frames, int channels, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> v(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / 44100.0;
            double x = 9000.0 * std::sin(2 * M_PI * (220.0 + 40.0 * c) * t) +
                       6000.0 * std::sin(2 * M_PI * (3000.0 + 2000.0 * t) * t) + 1500.0 * noise(rng);
            if ((i / 4000) % 5 == 3) x *= 3.5; // loud bursts that clip
            if ((i / 4000) % 7 == 5) x *= 0.01; // near silence
            v[i * size_t(channels) + size_t(c)] = int16_t(std::max(-32768.0, std::min(32767.0, x)));
        }
    return v;
}

} // namespace sigtest
