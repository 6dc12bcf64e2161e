// Toolbar configuration, drawing and control-state services the toolbar layout and visibility
// rules reach through weak references: until they are built in, toolbars have no controls.
#pragma once

#include "render/draw_internal.h"

extern "C" {
__attribute__((weak)) int ZAVOCONFIG_ToolbarKind(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarOrientation(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarAlignment(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_SetToolbarAlignment(int toolbar, int alignment);
__attribute__((weak)) int ZAVOCONFIG_ToolbarLocked(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_NumToolbarControls(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControl(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControlIndex(int toolbar, int control);
__attribute__((weak)) int ZAVOCONFIG_ToolControlType(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolControlWidth(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolControlMinWidth(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolControlHeight(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingTop(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingRight(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingBottom(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarPaddingLeft(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControlsDistance(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarWidthEx(int toolbar, _ZAVOSTATE* state);
__attribute__((weak)) int ZAVOCONFIG_ToolbarHeightEx(int toolbar, _ZAVOSTATE* state);
__attribute__((weak)) int ZAVOCONFIG_ControlForCurveShape(int shape);
__attribute__((weak)) int ZAVOCONFIG_ControlForCurveMovement(int movement);
__attribute__((weak)) int ZAVODRAW_DrawToolbar(void* draw, int toolbar);
__attribute__((weak)) bool ZAVOAUDIO_ControlsDisabled(_ZAVOAUDIO* h);
// A toolbar's show/hide animation object, opaque here.
__attribute__((weak)) void* ZAVOAUDIO_ToolbarAnimation(_ZAVOAUDIO* h, int toolbar);
__attribute__((weak)) int ZAVODRAWANIMATION_StartEx(void* anim, int direction, int curveKind, double seconds);
__attribute__((weak)) int ZAVODRAWANIMATION_UpdateProgress(void* anim);
__attribute__((weak)) int ZAVODRAWANIMATION_IsActive(const void* anim);
}

namespace zavo::render::tb3 {

constexpr int kLastToolbar = 21;
constexpr int kLastControl = 108;

inline bool GoodToolbar(int t) { return t >= 0 && t <= kLastToolbar; }

// The configuration services every layout step needs.
inline bool ConfigPresent() {
    return ZAVOCONFIG_ToolbarKind && ZAVOCONFIG_ToolbarOrientation && ZAVOCONFIG_ToolbarAlignment &&
           ZAVOCONFIG_NumToolbarControls && ZAVOCONFIG_ToolbarControl && ZAVOCONFIG_ToolControlType &&
           ZAVOCONFIG_ToolControlWidth && ZAVOCONFIG_ToolControlMinWidth && ZAVOCONFIG_ToolControlHeight &&
           ZAVOCONFIG_ToolbarPaddingTop && ZAVOCONFIG_ToolbarPaddingRight && ZAVOCONFIG_ToolbarPaddingBottom &&
           ZAVOCONFIG_ToolbarPaddingLeft && ZAVOCONFIG_ToolbarControlsDistance;
}

// Number of controls of a toolbar, bounded by the table.
inline int ControlCount(int t) {
    if (!ConfigPresent() || !GoodToolbar(t)) return 0;
    const int n = ZAVOCONFIG_NumToolbarControls(t);
    return n < 0 ? 0 : (n > kLastControl + 1 ? kLastControl + 1 : n);
}

} // namespace zavo::render::tb3
