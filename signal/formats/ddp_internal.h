// What the fileset, scheme, format filter, track and metadata code share. Not a public header.
#ifndef ZAVOSIGNAL_FORMATS_DDP_INTERNAL_H
#define ZAVOSIGNAL_FORMATS_DDP_INTERNAL_H

#include "zavosignal/audio_ddp.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::ddp {

// Map, PQ and CD-TEXT streams are small; anything beyond this is not read.
constexpr int64_t kMaxSideStreamBytes = 1 << 20;

// A "ddp://" name split into its inner path and its parameters (the text after the last "|"
// when a "=" follows it).
struct SplitName {
    bool scheme = false; // began with "ddp://"
    std::string inner;
    std::string params;
};
SplitName splitName(std::string_view name);

// Inner paths never used: another "ddp://" name (one level only) and the schemes that run
// programs or reach raw addresses, which a name from a file or a user must never reach.
bool refusedInner(std::string_view inner);

// The track number of a name's parameters (0 when none).
int trackOf(const SplitName& name);

// Up to max bytes of a stream from its start; false when it cannot be opened.
bool readHead(const char* path, const char* mode, int64_t max, std::vector<uint8_t>& out);

// Copies text into a C buffer of size bytes (cut to fit); the characters written.
int copyText(char* buffer, int size, std::string_view text);

} // namespace zavo::ddp

#endif
