// The toolbar services the scales reach through weak references: absent until the toolbars are
// built in, and then no scale toolbar is drawn.
#pragma once

#include "render/draw_internal.h"

extern "C" {
__attribute__((weak)) int ZAVOCONFIG_ToolbarKind(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarAlignment(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarWidthEx(int toolbar, _ZAVOSTATE* state);
__attribute__((weak)) int ZAVOCONFIG_ToolbarHeightEx(int toolbar, _ZAVOSTATE* state);
__attribute__((weak)) int ZAVODRAW_EvalHorizontalToolbarControlsRect(void* draw, int toolbar, int mode, int shrink);
__attribute__((weak)) int ZAVODRAW_EvalVerticalToolbarControlsRect(void* draw, int toolbar, int mode, int shrink);
__attribute__((weak)) int ZAVODRAW_DrawToolbar(void* draw, int toolbar);
}

namespace zavo::render {

// Whether the toolbar services needed to place and draw a scale toolbar are present.
inline bool ScaleToolbarsAvailable() {
    return ZAVOCONFIG_ToolbarKind && ZAVOCONFIG_ToolbarAlignment && ZAVOCONFIG_ToolbarWidthEx &&
           ZAVOCONFIG_ToolbarHeightEx && ZAVODRAW_DrawToolbar;
}

// The state word of a toolbar slot in the last drawn state (0 for a bad slot).
inline uint32_t ToolbarStateWord(const DrawObject* d, int slot) {
    if (!d || !d->last || slot < 0 || slot >= kToolbarSlots) return 0;
    return d->last->toolbars[static_cast<size_t>(slot)][0];
}

} // namespace zavo::render
