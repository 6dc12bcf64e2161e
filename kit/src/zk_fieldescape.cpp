// Escaping of field values carried in parameter texts (such as the tags of "name|title=..." names).
#include "zavokit/zk_string.h"

#include <cstring>

namespace {

bool needsEscape(unsigned char c) {
    return c < 0x20 || c == ',' || c == '=' || c == '[' || c == ']' || c == '"' || c == '\\' || c == '|' ||
           c == '%';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

extern "C" {

ZK_API int ZKSTRING_EscapeFieldValue(const char* text, char* out, int size) {
    if (!text || !out || size < 1) return -1;
    static const char kHex[] = "0123456789ABCDEF";
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int need = needsEscape(*p) ? 3 : 1;
        if (n + need >= size) {
            out[0] = '\0';
            return -1;
        }
        if (need == 3) {
            out[n++] = '%';
            out[n++] = kHex[*p >> 4];
            out[n++] = kHex[*p & 15];
        } else {
            out[n++] = char(*p);
        }
    }
    out[n] = '\0';
    return n;
}

ZK_API int ZKSTRING_UnescapeFieldValue(char* text) {
    if (!text) return 0;
    int ok = 1;
    char* w = text;
    for (const char* r = text; *r;) {
        if (*r == '%') {
            const int hi = r[1] ? hexValue(r[1]) : -1;
            const int lo = hi >= 0 && r[2] ? hexValue(r[2]) : -1;
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                *w++ = char(hi * 16 + lo);
                r += 3;
                continue;
            }
            ok = 0; // kept literally; "%00" too, so the value is never cut short
        }
        *w++ = *r++;
    }
    *w = '\0';
    return ok;
}

} // extern "C"
