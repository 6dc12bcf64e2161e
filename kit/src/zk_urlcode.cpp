// Percent codings of texts: URLs and parameter-safe values.
#include <cstdlib>
#include <cstring>

#include "zavokit/zk_string.h"

namespace {

bool urlSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool paramSafe(unsigned char c) {
    return c > 0x20 && c != 0x7f && !std::strchr("%,=[]\";", c);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char* percentEncode(const char* text, int length, bool (*safe)(unsigned char)) {
    if (!text) return nullptr;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    auto* out = static_cast<char*>(std::malloc(3 * n + 1));
    if (!out) return nullptr;
    static const char hex[] = "0123456789ABCDEF";
    char* o = out;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (safe(c)) {
            *o++ = static_cast<char>(c);
        } else {
            *o++ = '%';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 15];
        }
    }
    *o = '\0';
    return out;
}

int percentDecode(const char* text, size_t n, char* out, int size) {
    if (!text || !out || size < 1) return -1;
    int o = 0;
    for (size_t i = 0; i < n && o < size - 1; ++i) {
        if (text[i] == '%' && i + 2 < n && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out[o++] = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out[o++] = text[i];
        }
    }
    out[o] = '\0';
    return o;
}

} // namespace

extern "C" {

ZK_API char* ZKUTILS_EncodeUrl(const char* text, int length) {
    return percentEncode(text, length, urlSafe);
}

ZK_API int ZKUTILS_UrlDecode2(const char* text, int length, char* out, int size) {
    if (!text) return -1;
    return percentDecode(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length), out, size);
}

ZK_API char* ZKSTRING_Encode(const char* text, int length) {
    return percentEncode(text, length, paramSafe);
}

ZK_API int ZKSTRING_Decode(const char* text, char* out, int size) {
    if (!text) return -1;
    return percentDecode(text, std::strlen(text), out, size);
}

} // extern "C"
