// Services the overlay and selection painters reach in other parts of the renderer, the controller
// and the configuration. Each may be absent; callers check for null and then draw nothing.
#pragma once

#include <cstdint>

#include "render/draw_internal.h"
#include "zavo/zavo_toolbars.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_scales.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_waveform.h"
#include "zavo/zavo_overlays.h"

extern "C" {
}

namespace zavo::render {

// Column of a sample in the audio view, kept within one column either side of it so that ranges
// far outside the view stay small.
inline int32_t OvlColumn(DrawObject* d, int64_t sample) {
    const int32_t c = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(sample));
    if (c < -1) return -1;
    if (c > d->audioWidth) return d->audioWidth;
    return c;
}

} // namespace zavo::render
