// The toolbars the library installs when it starts: the canvas row, the selection toolbars, the
// area and level-guide toolbars, the scale selectors and the crossfade tool bars.
#include <initializer_list>

#include "render/tb1_internal.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_toolbars.h"

namespace tbbuiltin {
namespace {

void* TextModel() {
    return const_cast<ZavoToolbarEditorTable*>(&ZAVOEDITABLEMODEL_TOOLCONTROL_TEXTEDITOR);
}
void* TimeModel() {
    return const_cast<ZavoToolbarEditorTable*>(&ZAVOEDITABLEMODEL_TOOLCONTROL_TIMEEDITOR);
}

void Add(int t, const char* name, int kind, int orientation, int alignment) {
    ZAVOCONFIG_AddToolbar(t, kind, orientation, alignment);
    ZAVOCONFIG_SetToolbarName(t, name);
}

void Buttons(int t, std::initializer_list<int> ids) {
    for (int id : ids)
        ZAVOCONFIG_AddToolbarButtonControl(t, id);
}

// The selection toolbars and the crossfade bars share these settings.
void Boxed(int t, int size, int pad) {
    ZAVOCONFIG_SetToolbarControlSize(t, size, size);
    ZAVOCONFIG_SetToolbarFillBackground(t, 1);
    ZAVOCONFIG_SetToolbarPadding(t, pad, pad, pad, pad);
    ZAVOCONFIG_SetToolbarSaveOverlay(t, 1);
    ZAVOCONFIG_SetToolbarAllowPartial(t, 0);
}

// The spectrogram and waveform area toolbars.
void Area(int t) {
    ZAVOCONFIG_SetToolbarControlSize(t, 22, 22);
    ZAVOCONFIG_SetToolbarSaveOverlay(t, 1);
    ZAVOCONFIG_SetToolbarFillBackground(t, 1);
    ZAVOCONFIG_SetToolbarControlsDistance(t, 8);
    ZAVOCONFIG_SetToolbarPadding(t, 6, 8, 6, 8);
}

struct Toggle {
    int id, width;
    const char* label;
};

void Scale(int t, int right, std::initializer_list<Toggle> toggles) {
    ZAVOCONFIG_SetToolbarControlsHeight(t, 15);
    ZAVOCONFIG_SetToolbarFillBackground(t, 0);
    ZAVOCONFIG_SetToolbarPadding(t, 4, right, 3, 4);
    for (const Toggle& g : toggles)
        ZAVOCONFIG_AddToolbarTextToggleableButtonControl(t, g.id, g.width, g.label);
}

void Curves(int t) {
    ZAVOCONFIG_SetToolbarSaveOverlay(t, 1);
    ZAVOCONFIG_SetToolbarControlsHeight(t, 15);
    ZAVOCONFIG_SetToolbarFillBackground(t, 1);
    ZAVOCONFIG_SetToolbarPadding(t, 4, 4, 4, 4);
    for (int shape = 0; shape <= 10; ++shape)
        ZAVOCONFIG_AddToolbarTextToggleableButtonControl(t, ZAVOCONFIG_ControlForCurveShape(shape), 50,
                                                         ZAVOCURVES_GetCurveShapeShortName(shape));
    ZAVOCONFIG_AddToolbarFlexibleSpace(t, 8, false);
    for (int movement = 0; movement <= 3; ++movement)
        ZAVOCONFIG_AddToolbarTextToggleableButtonControl(t, ZAVOCONFIG_ControlForCurveMovement(movement), 50,
                                                         ZAVOCURVES_GetCurveMovementShortName(movement));
}

} // namespace
} // namespace tbbuiltin

extern "C" ZAVO_API int ZAVOCONFIG_ResetToolContols(void) {
    using namespace tbbuiltin;
    ZAVOCONFIG_ClearToolContols();

    Add(1, "selection_drag_tools", 2, 1, 5);
    Boxed(1, 32, 1);
    ZAVOCONFIG_SetToolbarFillBackground(1, 0);
    ZAVOCONFIG_SetToolbarMargin(1, 8, 8, 8, 8);
    ZAVOCONFIG_SetToolbarControlsDistance(1, 12);
    ZAVOCONFIG_AddToolbarDragControl(1, 27);

    Add(2, "selection_duration_tools", 2, 0, 6);
    Boxed(2, 22, 1);
    ZAVOCONFIG_AddToolbarDurationEditControl(2, 40, 0, 116, TimeModel());

    Add(3, "selection_top_tools", 2, 0, 5);
    Boxed(3, 22, 6);
    ZAVOCONFIG_AddToolbarButtonControl(3, 34);
    ZAVOCONFIG_AddToolbarFlexibleSpace(3, 0, false);
    ZAVOCONFIG_AddToolbarSliderControl(3, 30, 160, 60);
    ZAVOCONFIG_AddToolbarTextEditControl(3, 31, 0, 56, TextModel());
    Buttons(3, {32, 33});
    ZAVOCONFIG_AddToolbarDurationEditControl(3, 40, 0, 116, TimeModel());
    ZAVOCONFIG_AddToolbarDragControl(3, 28);
    Buttons(3, {24, 25});

    Add(4, "selection_bottom_tools", 2, 0, 11);
    Boxed(4, 14, 6);
    ZAVOCONFIG_SetToolbarAllowPartial(4, 1);
    ZAVOCONFIG_AddToolbarTimeEditControl(4, 38, 0, 116, TimeModel());
    ZAVOCONFIG_AddToolbarFlexibleSpace(4, 8, false);
    ZAVOCONFIG_AddToolbarTimeEditControl(4, 39, 0, 116, TimeModel());

    Add(8, "edit_tools", 1, 0, 1);
    Buttons(8, {5, 6, 7, 8, 9, 10, 11});
    Add(9, "gain_tools", 1, 0, 1);
    Buttons(9, {14, 15, 16, 12, 13, 34});
    Add(10, "visual_tools", 1, 0, 1);
    Buttons(10, {86, 87, 80, 81, 84, 83, 85, 82});
    Add(6, "file_tools", 1, 0, 1);
    ZAVOCONFIG_AddToolbarSpace(6, 1, false);
    ZAVOCONFIG_AddToolbarButtonControl(6, 41);
    Add(7, "view_tools", 1, 0, 1);
    Buttons(7, {42, 43, 44, 45});

    Add(11, "spectrogram_tools", 8, 0, 1);
    Area(11);
    ZAVOCONFIG_AddToolbarLockerControl(11);
    Buttons(11, {46, 47});
    ZAVOCONFIG_AddToolbarSliderControl(11, 48, 160, 60);

    Add(12, "waveform_tools", 16, 0, 1);
    Area(12);
    ZAVOCONFIG_AddToolbarLockerControl(12);

    Add(13, "levelguide_tools", 32, 0, 2);
    ZAVOCONFIG_SetToolbarControlSize(13, 16, 16);
    ZAVOCONFIG_SetToolbarSaveOverlay(13, 1);
    ZAVOCONFIG_SetToolbarFillBackground(13, 1);
    ZAVOCONFIG_SetToolbarControlsDistance(13, 8);
    ZAVOCONFIG_SetToolbarPadding(13, 4, 6, 4, 6);
    ZAVOCONFIG_AddToolbarButtonControl(13, 50);
    ZAVOCONFIG_AddToolbarTextEditControl(13, 51, 0, 64, TextModel());
    ZAVOCONFIG_AddToolbarButtonControl(13, 52);

    Add(5, "zoom_tools", 1, 0, 2);
    ZAVOCONFIG_AddToolbarTimedButtonControl(5, 17);
    ZAVOCONFIG_AddToolbarTimedButtonControl(5, 18);
    Buttons(5, {20, 19, 21});
    ZAVOCONFIG_AddToolbarTimedButtonControl(5, 22);
    ZAVOCONFIG_AddToolbarTimedButtonControl(5, 23);
    ZAVOCONFIG_AddToolbarButtonControl(5, 26);
    ZAVOCONFIG_AddToolbarFlexibleSpace(5, 4, false);
    ZAVOCONFIG_AddToolbarButtonControl(5, 49);

    Add(14, "scale_selector", 68, 0, 2);
    Scale(14, 4, {{53, 23, "A"}, {54, 23, "B"}, {55, 68, "TIMECODE"}, {56, 60, "CD TIME"}});
    Add(15, "horizontal_scale_kind", 68, 0, 1);
    Scale(15, 4,
          {{57, 32, "dec"},
           {58, 32, "sec"},
           {59, 32, "spl"},
           {60, 32, "frm"},
           {61, 44, "beats"},
           {62, 44, "smpte"}});
    Add(16, "vertical_scale_kind", 132, 1, 4);
    Scale(16, 10, {{63, 40, "smpl"}, {64, 40, "dB"}, {66, 40, "norm"}, {65, 40, "perc"}});
    Add(17, "spectrogam_scale_kind", 260, 1, 4);
    Scale(17, 10, {{67, 40, "Hz"}, {68, 40, "Log"}, {69, 40, "Mels"}, {70, 40, "Bark"}});

    Add(20, "crossfade_fadeout_curves", 512, 1, 4);
    Curves(20);
    Add(21, "crossfade_fadein_curves", 512, 1, 4);
    Curves(21);

    Add(19, "crossfade_bottom_tools", 512, 0, 9);
    Boxed(19, 22, 6);
    ZAVOCONFIG_SetToolbarPreferMinimalSize(19, 0);
    ZAVOCONFIG_AddToolbarGripControl(19, 71, 1, 0, 1.0f);
    ZAVOCONFIG_AddToolbarLockerControl(19);
    ZAVOCONFIG_AddToolbarFlexibleSpace(19, 6, false);
    ZAVOCONFIG_AddToolbarTextButtonControl(19, 92, 80, "Apply");
    ZAVOCONFIG_AddToolbarSpace(19, 6, false);
    ZAVOCONFIG_AddToolbarTextButtonControl(19, 93, 80, "Cancel");

    Add(18, "crossfade_top_tools", 512, 0, 5);
    Boxed(18, 22, 6);
    ZAVOCONFIG_AddTooolbarLockerProxy(18, 19);
    ZAVOCONFIG_AddToolbarGripControl(18, 71, 1, 0, 1.0f);
    Buttons(18, {74, 73, 75, 76, 77, 78, 79, 91});
    ZAVOCONFIG_AddToolbarFlexibleSpace(18, 0, false);
    ZAVOCONFIG_AddToolbarTimeEditControl(18, 72, 2, 116, TimeModel());
    return 1;
}
