// What the recovery-bundle readers share.
#ifndef ZAVOSIGNAL_FORMATS_RECOVERY_COMMON_H
#define ZAVOSIGNAL_FORMATS_RECOVERY_COMMON_H

#include <cstring>

namespace zavo::formats::recovery {

// Every name a manifest gives is a plain file name inside the bundle folder, as the bundle writer
// makes them: a manifest cannot point the reader at other files of the machine.
inline bool plainBundleName(const char* name) {
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

} // namespace zavo::formats::recovery

#endif
