// What the link-file readers share: the header test and the rule that a linked format stays one
// format element.
#ifndef ZAVOSIGNAL_FORMATS_LINK_COMMON_H
#define ZAVOSIGNAL_FORMATS_LINK_COMMON_H

#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"

#include <cctype>
#include <cstring>

namespace zavo::formats {

// The first six bytes, in any letter case, are "[zavo]" and the "zavo" section's version is above
// 0. The stream is left at byte 0.
inline bool isLinkFile(_HFile* stream) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return false;
    char head[6];
    if (ZKIO_ReadData(stream, head, 6) != 6) return false;
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (std::memcmp(head, "[zavo]", 6) != 0) return false;
    const int version = ZKINIFILE_ReadIntegerValueFromHandle(stream, "zavo", "version", 0);
    ZKIO_Seek(stream, 0, 0);
    return version > 0;
}

// Link files come from anywhere: the format they name must be one element, never a chain that
// could add effects (an outside program among them). No ':' may stand outside brackets and the
// brackets must balance.
inline bool isSingleFormatElement(const char* text) {
    if (!text) return false;
    int depth = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '[') {
            ++depth;
        } else if (*p == ']') {
            if (--depth < 0) return false;
        } else if (*p == ':' && depth == 0) {
            return false;
        }
    }
    return depth == 0;
}

// A tag or a parameter list placed inside "%s[%s]" must not open or close brackets itself.
inline bool hasNoBrackets(const char* text) {
    return text && !std::strpbrk(text, "[]");
}

} // namespace zavo::formats

#endif
