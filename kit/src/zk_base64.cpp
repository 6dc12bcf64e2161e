// Base64 of byte vectors.
#include "zavokit/zk_base64.h"

#include "zavokit/zk_debug.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> decodeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr std::array<int8_t, 256> kDecode = decodeTable();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

extern "C" {

ZK_API int64_t ZKBASE64_EncodedSize(int64_t bytes) {
    return bytes < 0 ? 0 : (bytes + 2) / 3 * 4 + 1;
}

ZK_API int64_t ZKBASE64_EncodeVector(const void* data, int64_t bytes, char* out, int64_t capacity) {
    if ((!data && bytes > 0) || !out || bytes < 0 || capacity < ZKBASE64_EncodedSize(bytes)) {
        ZKDEBUG_Error(-1, "ZKBASE64_EncodeVector: invalid arguments (%lld bytes into %lld)",
                      static_cast<long long>(bytes), static_cast<long long>(capacity));
        return -1;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    char* o = out;
    int64_t i = 0;
    for (; i + 3 <= bytes; i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (const int64_t rest = bytes - i; rest > 0) {
        const uint32_t v = uint32_t(in[i]) << 16 | (rest > 1 ? uint32_t(in[i + 1]) << 8 : 0u);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    *o = '\0';
    return o - out;
}

ZK_API int64_t ZKBASE64_DecodeVector(const char* text, int64_t length, void* out, int64_t capacity) {
    if (!text || (!out && capacity > 0) || capacity < 0) {
        ZKDEBUG_Error(-1, "ZKBASE64_DecodeVector: invalid arguments");
        return -1;
    }
    if (length < 0) length = int64_t(std::strlen(text));
    auto* o = static_cast<unsigned char*>(out);
    int64_t written = 0;
    uint32_t acc = 0;
    int bits = 0, padding = 0;
    auto fail = [](const char* why) {
        ZKDEBUG_Error(-1, "ZKBASE64_DecodeVector: %s", why);
        return int64_t(-1);
    };
    for (int64_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (isBlank(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding) return fail("data after padding");
        const int8_t v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0) return fail("invalid character");
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (written >= capacity) return fail("output too small");
            o[written++] = static_cast<unsigned char>(acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    // A lone sixth of a byte cannot come from an encoding.
    if (bits >= 6 || padding > 2) return fail("truncated text");
    return written;
}

} // extern "C"
