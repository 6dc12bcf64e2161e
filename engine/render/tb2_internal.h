// The toolbar configuration services that drawing and control states reach through weak references
// (absent until built in: a toolbar then reads as empty and nothing is drawn).
#pragma once

#include "render/draw_internal.h"
#include "zavo/zavo_toolbar_draw.h"

extern "C" {
__attribute__((weak)) int ZAVOCONFIG_ToolbarKind(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarOrientation(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarFillBackground(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarSaveOverlay(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingTop(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingRight(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingBottom(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingLeft(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControlsDistance(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_NumToolbarControls(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControl(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControlIndex(int toolbar, int control);
__attribute__((weak)) int ZAVOCONFIG_ToolControlType(int toolbar, int index);
__attribute__((weak)) const char* ZAVOCONFIG_ToolControlLabel(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolControlAlignment(int toolbar, int index);
__attribute__((weak)) float ZAVOCONFIG_ToolControlOpacity(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolbarLocked(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_SetToolbarLocked(int toolbar, bool on);
__attribute__((weak)) char* ZAVOSTATE_GetToolControlText(_ZAVOSTATE* state, int toolbar, int control, char* buffer,
                                                         int size);
}

namespace zavo::render {
constexpr int kMaxToolbarId = 21;
constexpr int kMaxControlIndex = 108;
inline bool ValidToolbar(int t) { return t >= 0 && t <= kMaxToolbarId; }
inline int ToolbarKindOf(int t) { return ZAVOCONFIG_ToolbarKind && ValidToolbar(t) ? ZAVOCONFIG_ToolbarKind(t) : 0; }
inline int ControlCount(int t) {
    if (!ZAVOCONFIG_NumToolbarControls || !ValidToolbar(t)) return 0;
    const int n = ZAVOCONFIG_NumToolbarControls(t);
    return n < 0 ? 0 : (n > kMaxControlIndex + 1 ? kMaxControlIndex + 1 : n);
}
// Seconds of the animation clock.
double AnimationSeconds();
} // namespace zavo::render
