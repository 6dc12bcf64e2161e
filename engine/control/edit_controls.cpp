// Toolbar controls named by canvas object codes: control numbers against control codes, toolbar
// slots against toolbar codes.
#include "control/edit_controls.h"

#include "zavo/zavo_control.h"

namespace {

struct ControlRow {
    uint32_t control;
    uint64_t code;
    const char* printed; // null: the printer writes nothing for it
};

// In control-number order. Numbers without a code (spaces, labels) are absent.
constexpr ControlRow kControls[] = {
    {3, 0x2000, "EDITCONTROLS_TOOLBAR_LOCKER|"},
    {5, 0x4000, "EDITCONTROLS_UNDO|"},
    {6, 0x8000, "EDITCONTROLS_REDO|"},
    {7, 0xc000, "EDITCONTROLS_CUT|"},
    {8, 0xa000, "EDITCONTROLS_COPY|"},
    {9, 0x12000, "EDITCONTROLS_PASTE|"},
    {10, 0xe000, "EDITCONTROLS_CLEAR|"},
    {11, 0x10000, "EDITCONTROLS_TRIM|"},
    {12, 0x14000, "EDITCONTROLS_FADEIN|"},
    {13, 0x16000, "EDITCONTROLS_FADEOUT|"},
    {14, 0x1c000, nullptr},
    {15, 0x1e000, nullptr},
    {16, 0x20000, nullptr},
    {17, 0x3a000, "EDITCONTROLS_ZOOM_IN|"},
    {18, 0x3c000, "EDITCONTROLS_ZOOM_OUT|"},
    {19, 0x3e000, "EDITCONTROLS_ZOOM_RESTORE|"},
    {20, 0x36000, "EDITCONTROLS_ZOOM_SELECTION|"},
    {21, 0x38000, "EDITCONTROLS_ZOOM_BACK|"},
    {22, 0x40000, "EDITCONTROLS_ZOOM_IN_VERT|"},
    {23, 0x42000, "EDITCONTROLS_ZOOM_OUT_VERT|"},
    {24, 0x2a000, "EDITCONTROLS_ZOOM|"},
    {25, 0x2c000, nullptr},
    {26, 0x44000, "EDITCONTROLS_ZOOM_LOCK|"},
    {27, 0x2e000, "EDITCONTROLS_DRAG_SELECTION|"},
    {28, 0x30000, "EDITCONTROLS_DRAG_SCREENSHOT|"},
    {29, 0x32000, "EDITCONTROLS_QUICKSAVE|"},
    {30, 0x34000, "EDITCONTROLS_GAIN_SLIDER|"},
    {31, 0x4a000, "EDITCONTROLS_GAIN_EDIT|"},
    {32, 0x46000, "EDITCONTROLS_GAIN_ACCEPT|"},
    {33, 0x48000, "EDITCONTROLS_GAIN_REJECT|"},
    {34, 0x18000, nullptr},
    {35, 0x1a000, nullptr},
    {38, 0x80000, "EDITCONTROLS_SELECTION_BEGIN_EDITOR|"},
    {39, 0x82000, "EDITCONTROLS_SELECTION_END_EDITOR|"},
    {40, 0x84000, "EDITCONTROLS_SELECTION_DURATION_EDITOR|"},
    {41, 0x4c000, nullptr},
    {42, 0x4e000, "EDITCONTROLS_WAVEFORM_VIEW|"},
    {43, 0x50000, "EDITCONTROLS_SPECTROGRAM_VIEW|"},
    {44, 0x52000, "EDITCONTROLS_WAVESPEC_VIEW|"},
    {45, 0x54000, "EDITCONTROLS_POWER_GRAPH|"},
    {46, 0x7a000, "EDITCONTROLS_SPECTROGRAM_CONFIG|"},
    {47, 0x7c000, "EDITCONTROLS_DYNAMIC_RANGE|"},
    {48, 0x7e000, "EDITCONTROLS_DYNAMIC_RANGE_SLIDER|"},
    {49, 0x86000, "EDITCONTROLS_LEVEL_METER|"},
    {50, 0x22000, "oobjEDITCONTROLS_LEVELGUIDES_LOCK|"},
    {51, 0x24000, "oobjEDITCONTROLS_LEVELGUIDES_EDIT|"},
    {52, 0x26000, "oobjEDITCONTROLS_LEVELGUIDES_RESET|"},
    {53, 0x56000, "EDITCONTROLS_HORZ_TIMELINE_A|"},
    {54, 0x58000, "EDITCONTROLS_HORZ_TIMELINE_B|"},
    {55, 0x5a000, "EDITCONTROLS_HORZ_TIMECODE|"},
    {56, 0x5c000, "EDITCONTROLS_HORZ_CD_TIME|"},
    {57, 0x5e000, "EDITCONTROLS_HORZ_SCALE_IN_TIME|"},
    {58, 0x64000, "EDITCONTROLS_HORZ_SCALE_IN_SECONDS|"},
    {59, 0x60000, "EDITCONTROLS_HORZ_SCALE_IN_SAMPLES|"},
    {60, 0x62000, "EDITCONTROLS_HORZ_SCALE_IN_FRAMES|"},
    {61, 0x66000, nullptr},
    {62, 0x68000, nullptr},
    {63, 0x6a000, nullptr},
    {64, 0x6c000, nullptr},
    {65, 0x70000, nullptr},
    {66, 0x6e000, nullptr},
    {67, 0x72000, nullptr},
    {68, 0x74000, nullptr},
    {69, 0x76000, nullptr},
    {70, 0x78000, nullptr},
    {71, 0x9e000, "EDITCONTROLS_VISUALTOOLS_GRIP|"},
    {72, 0xa0000, "EDITCONTROLS_VISUALTOOLS_TIME_EDIT|"},
    {73, 0xc6000, "EDITCONTROLS_VISUALTOOLS_SELECT_FADEIN|"},
    {74, 0xc4000, "EDITCONTROLS_VISUALTOOLS_SELECT_FADEOUT|"},
    {75, 0xce000, nullptr},
    {76, 0xcc000, nullptr},
    {77, 0xc8000, "EDITCONTROLS_VISUALTOOLS_LINK_CURVES|"},
    {78, 0xd0000, nullptr},
    {79, 0xd2000, nullptr},
    {80, 0xaa000, "EDITCONTROLS_VISUALTOOLS_FADEIN|"},
    {81, 0xa8000, "EDITCONTROLS_VISUALTOOLS_FADEOUT|"},
    {82, 0xac000, nullptr},
    {83, 0xae000, "EDITCONTROLS_VISUALTOOLS_FADEOUT_FADEIN|"},
    {84, 0xb0000, "EDITCONTROLS_VISUALTOOLS_CROSSFADE|"},
    {85, 0xb2000, "EDITCONTROLS_AUDIODUCKING"},
    {86, 0xb4000, nullptr},
    {87, 0xb6000, nullptr},
    {91, 0xca000, nullptr},
    {92, 0xc0000, "EDITCONTROLS_VISUALTOOLS_ACCEPT|"},
    {93, 0xc2000, "EDITCONTROLS_VISUALTOOLS_REJECT|"},
    {94, 0x88000, "EDITCONTROLS_CURVE_SHAPE_LINEAR|"},
    {95, 0x8a000, "EDITCONTROLS_CURVE_SHAPE_QUADRATIC|"},
    {96, 0x8c000, "EDITCONTROLS_CURVE_SHAPE_CUBIC|"},
    {97, 0x8e000, "EDITCONTROLS_CURVE_SHAPE_QUARTIC|"},
    {98, 0x90000, "EDITCONTROLS_CURVE_SHAPE_QUINTIC|"},
    {99, 0x92000, "EDITCONTROLS_CURVE_SHAPE_SINUSOIDAL|"},
    {100, 0x94000, "EDITCONTROLS_CURVE_SHAPE_EXPONENTIAL|"},
    {101, 0x96000, "EDITCONTROLS_CURVE_SHAPE_CIRCULAR|"},
    {102, 0x98000, "EDITCONTROLS_CURVE_SHAPE_ELASTIC|"},
    {103, 0x9a000, "EDITCONTROLS_CURVE_SHAPE_BACK|"},
    {104, 0x9c000, "EDITCONTROLS_CURVE_SHAPE_BOUNCE|"},
    {105, 0xd8000, nullptr},
    {106, 0xda000, nullptr},
    {107, 0xdc000, nullptr},
    {108, 0xde000, nullptr},
};

struct ToolbarRow {
    uint64_t code;
    uint32_t slot;
    const char* printed;
};

constexpr ToolbarRow kToolbars[] = {
    {0x000, 16, "EDITCONTROLS_VERT_SCALE_KIND_TOOLBAR|"},
    {0x100, 3, "EDITCONTROLS_SELECTION_TOP_TOOLBAR|"},
    {0x200, 4, "EDITCONTROLS_SELECTION_BOTTOM_TOOLBAR|"},
    {0x300, 1, "EDITCONTROLS_SELECTION_DRAG_TOOLBAR|"},
    {0x400, 2, nullptr},
    {0x500, 5, "EDITCONTROLS_ZOOM_TOOLBAR|"},
    {0x600, 8, "EDITCONTROLS_EDIT_TOOLBAR|"},
    {0x700, 9, "EDITCONTROLS_GAIN_TOOLBAR|"},
    {0x800, 10, nullptr},
    {0x900, 7, "EDITCONTROLS_VIEW_TOOLBAR|"},
    {0xa00, 6, nullptr},
    {0xb00, 11, "EDITCONTROLS_SPECTROGRAM_TOOLBAR|"},
    {0xc00, 12, nullptr},
    {0xd00, 13, nullptr},
    {0xe00, 14, "EDITCONTROLS_HORZ_SCALE_SELECTOR_TOOLBAR|"},
    {0xf00, 15, "EDITCONTROLS_HORZ_SCALE_KIND_TOOLBAR|"},
    {0x1100, 17, "EDITCONTROLS_SPEC_SCALE_KIND_TOOLBAR|"},
    {0x1200, 20, "EDITCONTROLS_VISUALTOOLS_FADEOUT_CURVE_TOOLBAR|"},
    {0x1300, 21, "EDITCONTROLS_VISUALTOOLS_FADEIN_CURVE_TOOLBAR|"},
    {0x1400, 18, "EDITCONTROLS_VISUALTOOLS_TOP_TOOLBAR|"},
    {0x1500, 19, "EDITCONTROLS_VISUALTOOLS_BOTTOM_TOOLBAR|"},
};

const ControlRow* rowOfCode(uint64_t code) {
    for (const ControlRow& row : kControls)
        if (row.code == code) return &row;
    return nullptr;
}

const ToolbarRow* rowOfToolbarCode(uint64_t code) {
    for (const ToolbarRow& row : kToolbars)
        if (row.code == code) return &row;
    return nullptr;
}

} // namespace

namespace zavo {

uint64_t EditControlCode(uint32_t control) {
    for (const ControlRow& row : kControls)
        if (row.control == control) return row.code;
    return 0;
}

uint64_t EditToolbarCode(uint32_t slot) {
    for (const ToolbarRow& row : kToolbars)
        if (row.slot == slot) return row.code;
    return 0;
}

const char* EditControlPrintedName(uint64_t controlCode) {
    const ControlRow* row = rowOfCode(controlCode);
    return row ? row->printed : nullptr;
}

const char* EditToolbarPrintedName(uint64_t toolbarCode) {
    const ToolbarRow* row = rowOfToolbarCode(toolbarCode);
    return row ? row->printed : nullptr;
}

} // namespace zavo

extern "C" {

ZAVO_API uint32_t ZAVOCONTROL_ConvertObjectToEditControl(uint64_t code) {
    if (!(code & oobjEDITCONTROLS)) return 0;
    // Bits 20-23 belong to no control code, so any of them set finds no row.
    const uint64_t controlCode = code & UINT64_C(0xffe000);
    if (controlCode == 0) return 0;
    const ControlRow* row = rowOfCode(controlCode);
    return row ? row->control : 0;
}

ZAVO_API uint32_t ZAVOCONTROL_ConvertObjectToEditControlToolBar(uint64_t code) {
    if (!(code & oobjEDITCONTROLS)) return 0;
    const ToolbarRow* row = rowOfToolbarCode(code & oobjTOOLBAR_MASK);
    return row ? row->slot : 0;
}

} // extern "C"
