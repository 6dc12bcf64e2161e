// ASCII case helpers.
#include "zavokit/zk_string.h"

#include <cstdio>
#include <cstring>

namespace {

unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
unsigned char upperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

} // namespace

extern "C" {

int ZKSTRING_ComposeFileName(const char* directory, const char* baseName, const char* extension, char* buffer,
                             int size) {
    if (!baseName || !buffer || size <= 0) return 0;
    const char* dir = directory ? directory : "";
    const char* ext = extension ? extension : "";
    if (*ext == '.') ++ext;
    const size_t dirLength = std::strlen(dir);
    const bool slash = dirLength > 0 && dir[dirLength - 1] != '/';
    const size_t need = dirLength + (slash ? 1 : 0) + std::strlen(baseName) + (*ext ? 1 + std::strlen(ext) : 0);
    if (need + 1 > static_cast<size_t>(size)) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s%s%s%s%s", dir, slash ? "/" : "", baseName, *ext ? "." : "",
                  ext);
    return 1;
}

int ZKSTRING_CompareInsensitiveN(const char* a, const char* b, int n) {
    // A null text sorts before any other text.
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    for (int i = 0; i < n; ++i) {
        int ca = lowerAscii(static_cast<unsigned char>(a[i]));
        int cb = lowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) break;
    }
    return 0;
}

char* ZKSTRING_Strlwr(char* text) {
    if (text)
        for (char* p = text; *p; ++p)
            *p = char(lowerAscii(static_cast<unsigned char>(*p)));
    return text;
}

char* ZKSTRING_Strupr(char* text) {
    if (text)
        for (char* p = text; *p; ++p)
            *p = char(upperAscii(static_cast<unsigned char>(*p)));
    return text;
}

} // extern "C"
