// Builds CD master filesets byte by byte for the tests and the benchmark: the identification
// file, the map, the PQ descriptor, CD-TEXT packs and the main stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ddpfiles {

inline void put(std::vector<uint8_t>& bytes, size_t offset, const std::string& text) {
    if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), ' ');
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

inline bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// "DDPID": level at 0 (8), UPC/EAN at 8 (13), master identifier at 38 (48); 128 bytes.
inline std::vector<uint8_t> ddpid(const std::string& level, const std::string& upc, const std::string& master,
                                  size_t size = 128) {
    std::vector<uint8_t> b(size, ' ');
    put(b, 0, level.substr(0, 8));
    put(b, 8, upc.substr(0, 13));
    put(b, 38, master.substr(0, 48));
    b.resize(size);
    return b;
}

// One 128-byte map packet: "VVVM", stream type at 4, descriptor at 30, CD mode at 38, name at 74.
inline std::vector<uint8_t> mapPacket(const std::string& type, const std::string& descriptor,
                                      const std::string& mode, const std::string& name,
                                      const std::string& marker = "VVVM") {
    std::vector<uint8_t> b(128, ' ');
    put(b, 0, marker);
    put(b, 4, type);
    put(b, 30, descriptor);
    put(b, 38, mode);
    put(b, 74, name.substr(0, 17));
    return b;
}

// The usual map: main stream, PQ descriptor and CD-TEXT.
inline std::vector<uint8_t> standardMap(const std::string& mode = "DA", const std::string& image = "IMAGE.DAT") {
    std::vector<uint8_t> out;
    for (const auto& p : {mapPacket("D0", "", mode, image), mapPacket("S0", "PQ DESCR", "", "PQDESCR"),
                          mapPacket("S0", "RW", "", "CDTEXT.BIN")})
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One 64-byte PQ entry: track ("01", or "AA" for the lead-out), index, time mm:ss:ff, ISRC.
inline std::vector<uint8_t> pqEntry(const std::string& track, const std::string& index, int mm, int ss, int ff,
                                    const std::string& isrc = "") {
    std::vector<uint8_t> b(64, ' ');
    char time[16];
    std::snprintf(time, sizeof time, "00%02d%02d%02d", mm, ss, ff);
    put(b, 0, "VVVS");
    put(b, 4, track);
    put(b, 6, index);
    put(b, 8, time);
    put(b, 20, isrc.substr(0, 12));
    return b;
}

inline void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& what) {
    to.insert(to.end(), what.begin(), what.end());
}

// CD-TEXT packs of one type: the texts of tracks first, first + 1, ... each ended by a zero byte,
// cut into 12-byte pieces; each pack names the track of its first character.
inline std::vector<uint8_t> textPacks(uint8_t type, const std::vector<std::string>& texts, int first = 0) {
    std::vector<uint8_t> stream;
    std::vector<int> owner;
    for (size_t i = 0; i < texts.size(); ++i) {
        for (char c : texts[i]) {
            stream.push_back(uint8_t(c));
            owner.push_back(first + int(i));
        }
        stream.push_back(0);
        owner.push_back(first + int(i));
    }
    std::vector<uint8_t> out;
    for (size_t at = 0; at < stream.size(); at += 12) {
        uint8_t pack[18] = {type, uint8_t(owner[at]), uint8_t(out.size() / 18), 0};
        for (size_t k = 0; k < 12 && at + k < stream.size(); ++k)
            pack[4 + k] = stream[at + k];
        out.insert(out.end(), pack, pack + 18);
    }
    return out;
}

// A genre pack: code, then text.
inline std::vector<uint8_t> genrePack(int code, const std::string& text = "") {
    uint8_t pack[18] = {0x87, 0, 0, 0, uint8_t(code >> 8), uint8_t(code & 0xff)};
    for (size_t k = 0; k < 10 && k < text.size(); ++k)
        pack[6 + k] = uint8_t(text[k]);
    return std::vector<uint8_t>(pack, pack + 18);
}

// Stereo 16-bit frames whose left sample is the frame index (mod 32768) and right its negative.
inline std::vector<uint8_t> rampFrames(int64_t frames) {
    std::vector<uint8_t> b(size_t(frames) * 4);
    for (int64_t i = 0; i < frames; ++i) {
        const int16_t l = int16_t(i % 32768), r = int16_t(-l);
        std::memcpy(&b[size_t(i) * 4], &l, 2);
        std::memcpy(&b[size_t(i) * 4 + 2], &r, 2);
    }
    return b;
}

} // namespace ddpfiles
