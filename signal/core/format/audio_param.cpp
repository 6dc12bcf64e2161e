// The outer grammar of parameter strings: NAME[parameters]:NAME[parameters]...
#include "zavosignal/audio_param.h"
#include "zavokit/zk_debug.h"

#include <cstring>

namespace {

constexpr int kMaxName = AUDIO_PARAM_NAME_SIZE - 1;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

extern "C" const char* AUDIO_DecodeParameter(const char* text, char* nameOut, char* paramsOut,
                                             int paramsSize) {
    if (nameOut) std::memset(nameOut, 0, AUDIO_PARAM_NAME_SIZE);
    if (paramsOut && paramsSize > 0) std::memset(paramsOut, 0, size_t(paramsSize));
    if (!text || *text == '\0') return nullptr;
    if (*text == ':') return text + 1;

    // End of the first element: the first ":" outside brackets. A "]" without its "[" or a "["
    // left open makes the text malformed.
    const char* end = text;
    long depth = 0;
    for (; *end; ++end) {
        if (*end == '[') {
            ++depth;
        } else if (*end == ']') {
            if (--depth < 0) return nullptr;
        } else if (*end == ':' && depth == 0) {
            break;
        }
    }
    if (depth != 0) return nullptr;

    const char* p = text;
    if (*p != '[') {
        int n = 0;
        while (p < end && *p != '[' && n < kMaxName) {
            if (nameOut) nameOut[n] = upper(*p);
            ++p;
            ++n;
        }
    }

    // The parameter text: after the "[" that opens it, up to its matching "]". A name longer than
    // the limit spills its tail into the parameter text.
    if (p < end && *p == '[') ++p;
    const bool copying = paramsOut && paramsSize > 0;
    const long limit = copying ? paramsSize : -1;
    long copied = 0;
    depth = 0;
    for (; p < end && copied != limit; ++p) {
        if (*p == '[') {
            ++depth;
        } else if (*p == ']') {
            if (depth == 0) break;
            --depth;
        }
        if (copying && copied < paramsSize - 1) paramsOut[copied] = *p;
        ++copied;
    }
    if (depth > 0) {
        ZKDEBUG_Error(-1, "AUDIO_DecodeParameter: Decode parameter error (expecting ']')");
        return nullptr;
    }
    return *end == ':' ? end + 1 : nullptr;
}
