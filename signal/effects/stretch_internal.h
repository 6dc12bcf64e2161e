// What the STRETCH effect asks of its engine beyond the exported functions.
#pragma once

#include "zavosignal/audio_stretch.h"

#include <cstdint>

namespace zavo::signal::fx {

// Output frames SoundTouch may give beyond input length * ratio when it flushes a short input:
// one of its sequences. 0 for the stretch layer, whose output never runs past that length.
int64_t stretchFlushMargin(_AUDIOSTRETCH* engine);

} // namespace zavo::signal::fx
