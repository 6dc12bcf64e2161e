// Positioning and writing of a caller's stream, for the few places of the format code that touch one.
#pragma once

#include "zavosignal/audio_base.h"

#include <string_view>

namespace zavo::signal {

// Current byte position, or -1 when it cannot be told.
int64_t streamPosition(_HFile* stream);
// Positions the stream at byte 0; false when it cannot.
bool streamRewind(_HFile* stream);
// Writes the text; false when the stream refuses it.
bool streamWrite(_HFile* stream, std::string_view text);

} // namespace zavo::signal
