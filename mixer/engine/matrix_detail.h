#pragma once
#include "qtzavomixer2/engine.h"

namespace QZavoMixer2::detail {
// Sets a cell's target and starts its ramp from the gain it has reached.
void startRamp(MatrixCell& cell, float gain, int rampFrames);
}
