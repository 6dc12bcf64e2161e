// Shared helpers of the configuration sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zavo/zavo_config.h"

namespace zavoconfig {
// Copies src (null: empty) into dst of size bytes, cut at a UTF-8 character boundary.
void copyFontName(char* dst, size_t size, const char* src);
} // namespace zavoconfig

namespace zavoconfig {
// First colour of the generated region palette; each next one turns the hue by 54 degrees.
constexpr uint32_t kPaletteFirst = 0xcc84b020u;
// Dynamic ranges a spectrogram can use: (0, 1000] dB; the registered default.
constexpr double kMaxDynamicRange = 1000.0;
constexpr double kDefaultDynamicRange = 110.0;
constexpr int kSchemeColorCount = 260;
constexpr int kSchemeOptionCount = 21;
constexpr int kDerivedCount = 12;
// Longest profile name taken from settings; longer ones would only form oversized keys.
constexpr size_t kMaxProfileName = 128;

struct OptionKey {
    const char* key;
    int fallback; // the value a profile gets when its base has none
};
struct DerivedKey {
    const char* key;
    const char* source;
};

// Lower-case keys after "color." / "option." of a profile.
extern const char* const kSchemeColorKeys[kSchemeColorCount];
extern const OptionKey kSchemeOptionKeys[kSchemeOptionCount];
extern const DerivedKey kDerivedKeys[kDerivedCount];

// A name that may form profile keys: not empty, at most kMaxProfileName bytes, without "=", "[",
// "]", "%" or control characters (they would form other keys or formats).
bool validProfileName(const char* name);
} // namespace zavoconfig
