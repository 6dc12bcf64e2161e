// Trimming, integer texts, "$name" variables, the character-class table and the stream census.
#include "zavokit/zk_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

constexpr unsigned char classOf(int c) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == ',' || c == ';')
        return ZKCHARSET_SEPARATOR;
    if (c >= '0' && c <= '9') return ZKCHARSET_DIGIT;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X') return ZKCHARSET_HEXLETTER;
    if (c == '+' || c == '-' || c == '.') return ZKCHARSET_NUMBERMARK;
    if (c > 32 && c < 127) return ZKCHARSET_TEXT;
    return ZKCHARSET_BINARY;
}

} // namespace

extern "C" {

#define ZK_C(i) classOf(i), classOf(i + 1), classOf(i + 2), classOf(i + 3)
#define ZK_C16(i) ZK_C(i), ZK_C(i + 4), ZK_C(i + 8), ZK_C(i + 12)
const unsigned char CharSet[256] = {
    ZK_C16(0),   ZK_C16(16),  ZK_C16(32),  ZK_C16(48),  ZK_C16(64),  ZK_C16(80),  ZK_C16(96),  ZK_C16(112),
    ZK_C16(128), ZK_C16(144), ZK_C16(160), ZK_C16(176), ZK_C16(192), ZK_C16(208), ZK_C16(224), ZK_C16(240)};
#undef ZK_C
#undef ZK_C16

ZK_API char* StripString(char* text) {
    if (!text) return nullptr;
    while (isBlank(*text))
        ++text;
    size_t n = std::strlen(text);
    while (n > 0 && isBlank(text[n - 1]))
        --n;
    text[n] = '\0';
    return text;
}

ZK_API int ZKSTRING_toInteger(const char* text) {
    if (!text) return 0;
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        base = 16;
        text += 2;
    }
    unsigned long long value = 0;
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, value, base);
    if (p == text) return 0;
    if (ec == std::errc::result_out_of_range) value = ULLONG_MAX;
    if (negative)
        return value >= static_cast<unsigned long long>(INT_MAX) + 1 ? INT_MIN : -static_cast<int>(value);
    return value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

ZK_API double ZKSTRING_toDouble(const char* text) {
    if (!text) return 0;
    while (isBlank(*text))
        ++text;
    if (*text == '+') ++text;
    double value = 0;
    auto [p, ec] = std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    if (p == text || ec != std::errc()) return 0;
    return value;
}

ZK_API char* ZKSTRING_ReplaceVariables(const char* text, char* buffer, int size,
                                       ZKSTRING_VARIABLE_CALLBACK callback, void* user) {
    if (!text || !buffer || size < 1 || !callback) return nullptr;
    try {
        std::string out, name;
        std::string value(4096, '\0');
        for (const char* p = text; *p;) {
            if (*p != '$') {
                out += *p++;
                continue;
            }
            if (p[1] == '$') {
                out += '$';
                p += 2;
                continue;
            }
            const bool braced = p[1] == '{';
            const char* start = p + (braced ? 2 : 1);
            const char* q = start;
            while (isNameChar(*q))
                ++q;
            if (q == start || (braced && *q != '}')) {
                if (braced) return nullptr; // "${" without a name and "}"
                out += *p++;
                continue;
            }
            name.assign(start, q);
            value[0] = '\0';
            if (!callback(user, name.c_str(), value.data(), static_cast<int>(value.size()))) return nullptr;
            value.back() = '\0';
            out += value.c_str();
            p = braced ? q + 1 : q;
        }
        if (out.size() + 1 > static_cast<size_t>(size)) return nullptr;
        std::memcpy(buffer, out.c_str(), out.size() + 1);
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

ZK_API int ZKIO_GetBlockFileCounts(_HFile* stream, int64_t bytes, _ZKBLOCKFILECOUNTS* counts) {
    if (!stream || !counts || bytes <= 0) return 0;
    std::memset(counts, 0, sizeof *counts);
    const int64_t start = ZKIO_FilePosition(stream);
    unsigned char chunk[4096];
    while (counts->bytes < bytes) {
        const int64_t n =
            ZKIO_ReadData(stream, chunk, std::min<int64_t>(sizeof chunk, bytes - counts->bytes));
        if (n <= 0) break;
        for (int64_t i = 0; i < n; ++i) {
            switch (CharSet[chunk[i]]) {
            case ZKCHARSET_SEPARATOR:
                ++counts->separators;
                break;
            case ZKCHARSET_DIGIT:
                ++counts->digits;
                break;
            case ZKCHARSET_HEXLETTER:
                ++counts->hexLetters;
                break;
            case ZKCHARSET_NUMBERMARK:
                ++counts->numberMarks;
                break;
            case ZKCHARSET_TEXT:
                ++counts->otherText;
                break;
            default:
                ++counts->binary;
                break;
            }
        }
        counts->bytes += n;
    }
    if (start >= 0 && ZKIO_IsSeekable(stream)) ZKIO_Seek(stream, start, 0);
    return counts->bytes > 0 ? 1 : 0;
}

} // extern "C"
