/* On-canvas toolbars: the process-wide table of 22 toolbar slots (ids 0..21), each with its layout
   settings and up to 109 controls in display order, the built-in toolbars installed when the
   library starts, the persistence of the locked flags and the values of the state-driven controls.
   Toolbar ids outside 0..21, control ids outside 0..108 and control indexes outside the toolbar's
   list are refused: setters answer 0, getters their neutral value. The table has no lock: it is
   built at start-up and changed afterwards only on the thread that handles the canvas. */
#ifndef ZAVO_ZAVO_TOOLBARS_H
#define ZAVO_ZAVO_TOOLBARS_H

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

enum {
    ZAVOTOOLBAR_SLOTS = 22,
    ZAVOTOOLBAR_MAX_CONTROLS = 109,
    /* Control ids with a meaning of their own in the table. */
    ZAVOTOOLCONTROL_FLEXIBLE_SPACE = 1,
    ZAVOTOOLCONTROL_FIXED_SPACE = 2,
    ZAVOTOOLCONTROL_LOCKER = 3
};

/* Toolbars. Adding fills a free slot with the default settings (control size 21 x 21, padding
   3, 4, 2, 4, margins 8, distance 6 horizontal or 3 vertical, no flags); on a used slot it warns,
   changes nothing and answers 0. Removing frees a used slot (a free one warns and answers 0). */
ZAVO_API int ZAVOCONFIG_AddToolbar(int toolbar, int kind, int orientation, int alignment);
ZAVO_API int ZAVOCONFIG_RemoveToolbar(int toolbar);
/* Empties every slot; 1. */
ZAVO_API int ZAVOCONFIG_ClearToolContols(void);
/* Empties the table and installs the built-in toolbars; 1. */
ZAVO_API int ZAVOCONFIG_ResetToolContols(void);
/* Start-up and stop of the toolbar table (called by ZAVO_Initialize and ZAVO_Finalize). */
ZAVO_API int ZAVOTOOLCONTROLS_Initialize(void);
ZAVO_API void ZAVOTOOLCONTROLS_Finalize(void);

/* Setters: 1, or 0 for a bad id or a free slot. Flag setters read only the low byte of on. A
   negative padding or margin keeps that side. */
ZAVO_API int ZAVOCONFIG_SetToolbarName(int toolbar, const char* name);
ZAVO_API int ZAVOCONFIG_SetToolbarControlSize(int toolbar, int width, int height);
ZAVO_API int ZAVOCONFIG_SetToolbarControlsHeight(int toolbar, int height);
ZAVO_API int ZAVOCONFIG_SetToolbarPadding(int toolbar, int top, int right, int bottom, int left);
ZAVO_API int ZAVOCONFIG_SetToolbarMargin(int toolbar, int top, int right, int bottom, int left);
ZAVO_API int ZAVOCONFIG_SetToolbarControlsDistance(int toolbar, int distance);
ZAVO_API int ZAVOCONFIG_SetToolbarOrientation(int toolbar, int orientation);
ZAVO_API int ZAVOCONFIG_SetToolbarAlignment(int toolbar, int alignment);
ZAVO_API int ZAVOCONFIG_SetToolbarFillBackground(int toolbar, int on);
ZAVO_API int ZAVOCONFIG_SetToolbarAllowPartial(int toolbar, int on);
ZAVO_API int ZAVOCONFIG_SetToolbarSaveOverlay(int toolbar, int on);
ZAVO_API int ZAVOCONFIG_SetToolbarLocked(int toolbar, int on);
ZAVO_API int ZAVOCONFIG_SetToolbarPreferMinimalSize(int toolbar, int on);
/* The toolbar whose locked flag stands for this one (0: none). */
ZAVO_API int ZAVOCONFIG_AddTooolbarLockerProxy(int toolbar, int proxy);

/* Getters: 0 (null for texts and pointers) for a bad id or a free slot. */
ZAVO_API int ZAVOCONFIG_ToolbarKind(int toolbar);
/* The name; an unnamed used slot is named "toolbar_%02x" after its id on the first call. */
ZAVO_API const char* ZAVOCONFIG_ToolbarName(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarOrientation(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarAlignment(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarFillBackground(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarAllowPartial(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarSaveOverlay(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarPreferMinimalSize(int toolbar);
/* The locked flag, through the chain of locker proxies (at most 22 steps; a chain that does not end
   there, or reaches a bad id or a free slot, reads as unlocked). */
ZAVO_API int ZAVOCONFIG_ToolbarLocked(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarPaddingTop(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarPaddingRight(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarPaddingBottom(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarPaddingLeft(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarMarginTop(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarMarginRight(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarMarginBottom(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarMarginLeft(int toolbar);
/* The four values top, right, bottom, left. */
ZAVO_API const int* ZAVOCONFIG_ToolbarPadding(int toolbar);
ZAVO_API const int* ZAVOCONFIG_ToolbarMargin(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolbarControlsDistance(int toolbar);
ZAVO_API int ZAVOCONFIG_NumToolbarControls(int toolbar);
ZAVO_API int ZAVOCONFIG_ToolControlHeight(int toolbar);
/* Sizes of the whole toolbar; with a state, hidden controls (state word 0) take no room. */
ZAVO_API int ZAVOCONFIG_ToolbarHeightEx(int toolbar, _ZAVOSTATE* state);
ZAVO_API int ZAVOCONFIG_ToolbarWidthEx(int toolbar, _ZAVOSTATE* state);

/* Control constructors: 0 for a bad id, a free slot or a full toolbar (109 controls); otherwise a
   control of the same id is removed first (not for fixed spaces), the new one is appended, and 1.
   Labels are kept as interned copies. */
ZAVO_API int ZAVOCONFIG_AddToolbarLockerControl(int toolbar);
ZAVO_API int ZAVOCONFIG_AddToolbarButtonControl(int toolbar, int control);
ZAVO_API int ZAVOCONFIG_AddToolbarToggleableButtonControl(int toolbar, int control);
ZAVO_API int ZAVOCONFIG_AddToolbarDragControl(int toolbar, int control);
ZAVO_API int ZAVOCONFIG_AddToolbarSliderControl(int toolbar, int control, int width, int minWidth);
ZAVO_API int ZAVOCONFIG_AddToolbarTimedButtonControl(int toolbar, int control);
ZAVO_API int ZAVOCONFIG_AddToolbarTextButtonControl(int toolbar, int control, int width, const char* label);
ZAVO_API int ZAVOCONFIG_AddToolbarTextEditControl(int toolbar, int control, int action, int width,
                                                  void* model);
ZAVO_API int ZAVOCONFIG_AddToolbarTimeEditControl(int toolbar, int control, int action, int width,
                                                  void* model);
ZAVO_API int ZAVOCONFIG_AddToolbarDurationEditControl(int toolbar, int control, int action, int width,
                                                      void* model);
ZAVO_API int ZAVOCONFIG_AddToolbarTextLabelControl(int toolbar, int control, int alignment, int width,
                                                   const char* label);
ZAVO_API int ZAVOCONFIG_AddToolbarTextToggleableButtonControl(int toolbar, int control, int width,
                                                              const char* label);
ZAVO_API int ZAVOCONFIG_AddToolbarGripControl(int toolbar, int control, int action, int alignment,
                                              float opacity);
ZAVO_API int ZAVOCONFIG_AddToolbarIconControl(int toolbar, int control, int alignment, float opacity);
/* Spaces: joined inside the toolbar's background, or splitting it into separate pieces. */
ZAVO_API int ZAVOCONFIG_AddToolbarFlexibleSpace(int toolbar, int width, bool joined);
ZAVO_API int ZAVOCONFIG_AddToolbarSpace(int toolbar, int width, bool joined);
/* Removes the first control with that id; 1 when one was removed. */
ZAVO_API int ZAVOCONFIG_RemoveToolbarControl(int toolbar, int control);
/* Index of the first control with that id, -1 when absent. */
ZAVO_API int ZAVOCONFIG_ToolbarControlIndex(int toolbar, int control);

/* Controls by index (0 / null outside 0..count-1). */
ZAVO_API int ZAVOCONFIG_ToolbarControl(int toolbar, int index);
ZAVO_API int ZAVOCONFIG_ToolControlType(int toolbar, int index);
ZAVO_API int ZAVOCONFIG_ToolControlAction(int toolbar, int index);
ZAVO_API const char* ZAVOCONFIG_ToolControlLabel(int toolbar, int index);
ZAVO_API void* ZAVOCONFIG_ToolControlModel(int toolbar, int index);
/* The control's alignment, or the toolbar's when the control has none. */
ZAVO_API int ZAVOCONFIG_ToolControlAlignment(int toolbar, int index);
/* 1.0 outside the list. */
ZAVO_API float ZAVOCONFIG_ToolControlOpacity(int toolbar, int index);
/* Width and the width it may shrink to; the toolbar's control width for a control without one. */
ZAVO_API int ZAVOCONFIG_ToolControlWidth(int toolbar, int index);
ZAVO_API int ZAVOCONFIG_ToolControlMinWidth(int toolbar, int index);
/* True for the flexible space. */
ZAVO_API bool ZAVOCONFIG_ToolControlIsSpacer(int toolbar, int index);

/* Curve selectors: controls 94..104 are the shapes 0..10, 105..108 the movements 0..3. */
ZAVO_API int ZAVOCONFIG_CurveShapeOfControl(int control);
ZAVO_API int ZAVOCONFIG_CurveMovementOfControl(int control);
ZAVO_API int ZAVOCONFIG_ControlForCurveShape(int shape);
ZAVO_API int ZAVOCONFIG_ControlForCurveMovement(int movement);

/* The locked flags of the toolbars holding a locker, as "<prefix>.toolbar.<name>.locked" in the
   process-wide settings (prefix null: "libzavo"); 1. */
ZAVO_API int ZAVOCONFIG_LoadToolbarConfig(const char* prefix);
ZAVO_API int ZAVOCONFIG_SaveToolbarConfig(const char* prefix);

/* Values of the state-driven controls (the toolbar is not consulted): the gain slider (30) and the
   dynamic-range slider (48) as a position in 0..1 (0 for other controls or a null state); the
   gain text (31) and the level-guide text (51) into buffer (null for other controls, a null state
   or no buffer). */
ZAVO_API double ZAVOSTATE_GetToolControlSliderPosition(_ZAVOSTATE* state, int toolbar, int control);
ZAVO_API char* ZAVOSTATE_GetToolControlText(_ZAVOSTATE* state, int toolbar, int control, char* buffer,
                                            int size);

ZK_END_DECLS

#endif
