// Decoded frames lent straight from a reading handle's read-ahead buffer, for readers inside the
// library that consume them in place instead of copying them out first.
#pragma once

#include "zavosignal/audio_file.h"

#include <cstdint>

namespace zavo::signal {

// Up to frames interleaved float frames at *data (the handle's output format); 0 at the end or on
// failure. Every lend that answered frames is ended by returnFrames before the next one.
int64_t lendFrames(_AUDIOFILE* file, int64_t frames, const float** data);
// Gives back the first `used` frames of the last lend (the rest is offered again) and advances
// the handle's position as a read would.
void returnFrames(_AUDIOFILE* file, int64_t used);

} // namespace zavo::signal
