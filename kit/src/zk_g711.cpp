// G.711 A-law and mu-law (ITU-T G.711): decoding tables and table-driven encoders, all built
// at compile time from the recommendation's rules.
#include "zavokit/zk_g711.h"

#include <algorithm>
#include <array>

namespace {

// A-law decoding to 16 bits: segment, mantissa, half-step reconstruction, even bits inverted.
constexpr int alawExpand16(int code) {
    int ix = (code ^ 0x55) & 0x7F;
    const int exponent = ix >> 4;
    int mantissa = ix & 0x0F;
    if (exponent > 0) mantissa += 16;
    mantissa = (mantissa << 4) + 8;
    if (exponent > 1) mantissa <<= exponent - 1;
    return code > 127 ? mantissa : -mantissa;
}

// A-law code of a 16-bit sample; only its top 12 bits and sign count (one's complement for
// negative values, so -1 falls into the smallest negative step).
constexpr unsigned char alawCompress16(int sample) {
    int ix = sample < 0 ? (~sample) >> 4 : sample >> 4;
    if (ix > 15) {
        int exponent = 1;
        while (ix > 16 + 15) {
            ix >>= 1;
            ++exponent;
        }
        ix -= 16;
        ix += exponent << 4;
    }
    if (sample >= 0) ix |= 0x80;
    return static_cast<unsigned char>(ix ^ 0x55);
}

// mu-law decoding to 16 bits (bias 33 in 14-bit units).
constexpr int mulawExpand16(int code) {
    const int sign = code < 0x80 ? -1 : 1;
    int mantissa = ~code;
    const int exponent = (mantissa >> 4) & 0x07;
    const int segment = exponent + 1;
    mantissa &= 0x0F;
    const int step = 4 << segment;
    return sign * ((0x80 << exponent) + step * mantissa + step / 2 - 4 * 33);
}

// mu-law code of a 14-bit sample.
constexpr unsigned char mulawCompress14(int sample) {
    int absno = (sample < 0 ? ~sample : sample) + 33;
    if (absno > 0x1FFF) absno = 0x1FFF;
    int i = absno >> 6;
    int segment = 1;
    while (i != 0) {
        ++segment;
        i >>= 1;
    }
    const int high = 8 - segment;
    const int low = 0x0F - ((absno >> segment) & 0x0F);
    int code = (high << 4) | low;
    if (sample >= 0) code |= 0x80;
    return static_cast<unsigned char>(code);
}

constexpr auto makeAlawTable() {
    std::array<int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<int16_t>(alawExpand16(c) / 8);
    return t;
}
constexpr auto makeMulawTable() {
    std::array<int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<int16_t>(mulawExpand16(c) / 4);
    return t;
}
// Encoders indexed by the bits that matter: 12 bits of the 16-bit A-law input, 14 bits of mu-law.
constexpr auto makeAlawEncoder() {
    std::array<unsigned char, 4096> t{};
    for (int i = 0; i < 4096; ++i)
        t[i] = alawCompress16(static_cast<int16_t>(i << 4));
    return t;
}
constexpr auto makeMulawEncoder() {
    std::array<unsigned char, 16384> t{};
    for (int i = 0; i < 16384; ++i)
        t[i] = mulawCompress14(i < 8192 ? i : i - 16384);
    return t;
}

constexpr auto kAlawTable = makeAlawTable();
constexpr auto kMulawTable = makeMulawTable();
constexpr auto kAlawEncoder = makeAlawEncoder();
constexpr auto kMulawEncoder = makeMulawEncoder();

inline unsigned char alawOf16(int16_t s) {
    return kAlawEncoder[static_cast<uint16_t>(s) >> 4];
}
inline unsigned char mulawOf14(int s) {
    return kMulawEncoder[static_cast<unsigned>(s) & 0x3FFF];
}

} // namespace

extern "C" {

const int16_t alaw_table[256] = {
#define ZK_ROW(i) kAlawTable[i], kAlawTable[i + 1], kAlawTable[i + 2], kAlawTable[i + 3]
#define ZK_ROW16(i) ZK_ROW(i), ZK_ROW(i + 4), ZK_ROW(i + 8), ZK_ROW(i + 12)
    ZK_ROW16(0),   ZK_ROW16(16),  ZK_ROW16(32),  ZK_ROW16(48),  ZK_ROW16(64),  ZK_ROW16(80),
    ZK_ROW16(96),  ZK_ROW16(112), ZK_ROW16(128), ZK_ROW16(144), ZK_ROW16(160), ZK_ROW16(176),
    ZK_ROW16(192), ZK_ROW16(208), ZK_ROW16(224), ZK_ROW16(240)
#undef ZK_ROW
#undef ZK_ROW16
};

const int16_t mulaw_table[256] = {
#define ZK_ROW(i) kMulawTable[i], kMulawTable[i + 1], kMulawTable[i + 2], kMulawTable[i + 3]
#define ZK_ROW16(i) ZK_ROW(i), ZK_ROW(i + 4), ZK_ROW(i + 8), ZK_ROW(i + 12)
    ZK_ROW16(0),   ZK_ROW16(16),  ZK_ROW16(32),  ZK_ROW16(48),  ZK_ROW16(64),  ZK_ROW16(80),
    ZK_ROW16(96),  ZK_ROW16(112), ZK_ROW16(128), ZK_ROW16(144), ZK_ROW16(160), ZK_ROW16(176),
    ZK_ROW16(192), ZK_ROW16(208), ZK_ROW16(224), ZK_ROW16(240)
#undef ZK_ROW
#undef ZK_ROW16
};

ZK_API unsigned char ZKALAW_alawfxn(int sample) {
    return alawOf16(static_cast<int16_t>(std::clamp(sample, -32768, 32767)));
}

ZK_API unsigned char mulawfxn(int sample) {
    return mulawOf14(std::clamp(sample, -8192, 8191));
}

ZK_API void ZKALAW_EncodeVector(const int16_t* in, uint8_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = alawOf16(in[i]);
}

ZK_API void ZKALAW_DecodeVector(const uint8_t* in, int16_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(kAlawTable[in[i]] * 8);
}

ZK_API void ZKMULAW_EncodeVector(const int16_t* in, uint8_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = mulawOf14(in[i] >> 2);
}

ZK_API void ZKMULAW_DecodeVector(const uint8_t* in, int16_t* out, int64_t count) {
    if (!in || !out) return;
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(kMulawTable[in[i]] * 4);
}

} // extern "C"
