// Toolbar configuration, drawing and control-state services the toolbar layout and visibility
// rules reach through weak references: until they are built in, toolbars have no controls.
#pragma once

#include "render/draw_internal.h"
#include "zavo/zavo_toolbars.h"
#include "zavo/zavo_toolbar_draw.h"

extern "C" {
__attribute__((weak)) int ZAVODRAW_DrawToolbar(void* draw, int toolbar);
// A toolbar's show/hide animation object, opaque here.
}

namespace zavo::render::tb3 {

constexpr int kLastToolbar = 21;
constexpr int kLastControl = 108;

inline bool GoodToolbar(int t) { return t >= 0 && t <= kLastToolbar; }

// The configuration services every layout step needs.
inline bool ConfigPresent() {
    return true;
}

// Number of controls of a toolbar, bounded by the table.
inline int ControlCount(int t) {
    if (!ConfigPresent() || !GoodToolbar(t)) return 0;
    const int n = ZAVOCONFIG_NumToolbarControls(t);
    return n < 0 ? 0 : (n > kLastControl + 1 ? kLastControl + 1 : n);
}

} // namespace zavo::render::tb3
