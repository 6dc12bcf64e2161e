// Shared tests of the format filter selection and the catalogue.
#pragma once

#include "zavosignal/audio_filter.h"

#include <string>
#include <string_view>

namespace zavo::signal {

// The MIME type of a MIME text: before the first ";", without surrounding blanks.
std::string_view mimeTypeOf(std::string_view mime);
// Whether the filter's `mimeTypes` list holds the type of mime, ignoring case.
bool filterHasMimeType(const _sAUDIOFormatFilter* filter, const char* mime);
// The tag of the filter named name (byte-exact), or null.
const _sAUDIOFormatTag* findTag(const _sAUDIOFormatFilter* filter, std::string_view name);
// What to tell a user whose file no filter recognised: a headerless file (known by an extension
// that only headerless filters list) cannot be recognised, only named by a format string.
std::string unrecognisedFileHint(std::string_view extension);

} // namespace zavo::signal
