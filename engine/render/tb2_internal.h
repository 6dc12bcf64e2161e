// The toolbar configuration services that drawing and control states reach through weak references
// (absent until built in: a toolbar then reads as empty and nothing is drawn).
#pragma once

#include "render/draw_internal.h"
#include "zavo/zavo_toolbars.h"
#include "zavo/zavo_toolbar_draw.h"

extern "C" {
}

namespace zavo::render {
constexpr int kMaxToolbarId = 21;
constexpr int kMaxControlIndex = 108;
inline bool ValidToolbar(int t) { return t >= 0 && t <= kMaxToolbarId; }
inline int ToolbarKindOf(int t) { return ValidToolbar(t) ? ZAVOCONFIG_ToolbarKind(t) : 0; }
inline int ControlCount(int t) {
    if (!ValidToolbar(t)) return 0;
    const int n = ZAVOCONFIG_NumToolbarControls(t);
    return n < 0 ? 0 : (n > kMaxControlIndex + 1 ? kMaxControlIndex + 1 : n);
}
// Seconds of the animation clock.
double AnimationSeconds();
} // namespace zavo::render
