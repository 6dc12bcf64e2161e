// The engine library's version text and numbers.
#include <cstdio>

#include "zavo/zavo_resources.h"

namespace {
constexpr int kVersionMajor = 3, kVersionMinor = 21, kVersionRevision = 0, kVersionBuild = 1;
} // namespace

extern "C" {

ZAVO_API const char* ZAVOVERSION_String(void) {
    // Filled once under the static-initialisation guard, so callers on any thread read a stable text.
    static const struct VersionText {
        char text[256];
        VersionText() {
            std::snprintf(text, sizeof text, "libzavo version %d.%d.%d.%d (built in %s)", kVersionMajor,
                          kVersionMinor, kVersionRevision, kVersionBuild, __DATE__);
        }
    } version;
    return version.text;
}

ZAVO_API void ZAVOVERSION_Number(int* major, int* minor, int* revision, int* build) {
    if (major) *major = kVersionMajor;
    if (minor) *minor = kVersionMinor;
    if (revision) *revision = kVersionRevision;
    if (build) *build = kVersionBuild;
}

} // extern "C"
