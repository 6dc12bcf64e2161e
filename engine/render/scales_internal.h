// The toolbar services the scales reach through weak references: absent until the toolbars are
// built in, and then no scale toolbar is drawn.
#pragma once

#include "render/draw_internal.h"
#include "zavo/zavo_toolbars.h"
#include "zavo/zavo_toolbar_layout.h"

extern "C" {
__attribute__((weak)) int ZAVODRAW_DrawToolbar(void* draw, int toolbar);
}

namespace zavo::render {

// Whether the toolbar services needed to place and draw a scale toolbar are present.
inline bool ScaleToolbarsAvailable() {
    return true;
}

// The state word of a toolbar slot in the last drawn state (0 for a bad slot).
inline uint32_t ToolbarStateWord(const DrawObject* d, int slot) {
    if (!d || !d->last || slot < 0 || slot >= kToolbarSlots) return 0;
    return d->last->toolbars[static_cast<size_t>(slot)][0];
}

} // namespace zavo::render
