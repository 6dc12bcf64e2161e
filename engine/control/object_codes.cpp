// Readable lines for canvas object codes and controller action codes, for debugging sessions.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "control/edit_controls.h"
#include "zavo/zavo_control.h"
#include "zavokit/zk_debug.h"

namespace {

bool codeHasAll(uint64_t code, uint64_t mask) { return (code & mask) == mask; }

struct NamedMask {
    uint64_t mask;
    const char* text;
};

// Tested in this order after the area and region names; several may print for one code.
constexpr NamedMask kMiddleNames[] = {
    {oobjTRACKSOLO, "TRACKSOLO|"},
    {oobjPOWERAREA, "POWERAREA|"},
    {oobjCHKINDSEPARATOR, "CHKINDSEPARATOR|"},
    {oobjPOWERSEPARATOR, "POWERSEPARATOR|"},
    {oobjNAVAREA, "NAVAREA|"},
    {oobjNAVVIEW, "NAVVIEW|"},
    {oobjNAVVIEWBORDERLEFT, "NAVVIEWBORDERLEFT|"},
    {oobjNAVVIEWBORDERRIGHT, "NAVVIEWBORDERRIGHT|"},
    {oobjZOOMLIMIT, "ZOOMLIMIT|"},
    {oobjZOOMLIMITLEFTBAR, "ZOOMLIMITLEFTBAR|"},
    {oobjZOOMLIMITRIGHTBAR, "ZOOMLIMITRIGHTBAR|"},
    {oobjLEVELGUIDES, "LEVELGUIDES|"},
    {oobjCHANNELID, "CHANNELID"},
    {oobjREPEATBTN, "REPEATBTN|"},
    {oobjSLIDER, "SLIDER|"},
    {oobjBORDER, "BORDER|"},
    {oobjSELECTION, "SELECTION|"},
    {oobjMARKERAREA, "MARKERAREA|"},
    {oobjMARKERFOCUSAREA, "oobjMARKERFOCUSAREA|"},
    {oobjMARKERSLIDER, "MARKERSLIDER|"},
    {oobjMARKERLABEL, "MARKERLABEL|"},
    {oobjMARKERCLOSE, "MARKERCLOSE|"},
};

// Visual-tool handles with a printed name (the fade-curve handles have none).
constexpr NamedMask kHandleNames[] = {
    {oobjVISUALTOOLS_START_CONTROL, "VISUALTOOLS_START_CONTROL|"},
    {oobjVISUALTOOLS_END_CONTROL, "VISUALTOOLS_END_CONTROL|"},
    {oobjVISUALTOOLS_MOVE_CONTROL, "VISUALTOOLS_MOVE_CONTROL|"},
    {oobjVISUALTOOLS_FADEIN_RESIZER_CONTROL, "VISUALTOOLS_FADEIN_RESIZER_CONTROL|"},
    {oobjVISUALTOOLS_FADEOUT_RESIZER_CONTROL, "VISUALTOOLS_FADEOUT_RESIZER_CONTROL|"},
    {oobjVISUALTOOLS_GAIN_CONTROL, "VISUALTOOLS_GAIN_CONTROL|"},
    {oobjVISUALTOOLS_GAIN_CONTROL_INVERTED, "VISUALTOOLS_GAIN_CONTROL_INVERTED|"},
    {oobjVISUALTOOLS_PASTED_MOVE_START_CONTROL, "VISUALTOOLS_PASTED_MOVE_START_CONTROL|"},
    {oobjVISUALTOOLS_PASTED_MOVE_END_CONTROL, "VISUALTOOLS_PASTED_MOVE_END_CONTROL|"},
    {oobjVISUALTOOLS_PASTED_RESIZE_START_CONTROL, "VISUALTOOLS_PASTED_RESIZE_START_CONTROL|"},
    {oobjVISUALTOOLS_PASTED_RESIZE_END_CONTROL, "VISUALTOOLS_PASTED_RESIZE_END_CONTROL|"},
    {oobjVISUALTOOLS_PASTED_GAIN_CONTROL, "VISUALTOOLS_PASTED_GAIN_CONTROL|"},
    {oobjVISUALTOOLS_PASTED_GAIN_CONTROL_INVERTED, "VISUALTOOLS_PASTED_GAIN_CONTROL_INVERTED|"},
    {oobjVISUALTOOLS_PASTED_FADEIN_RESIZER_CONTROL, "VISUALTOOLS_PASTED_FADEIN_RESIZER_CONTROL|"},
    {oobjVISUALTOOLS_PASTED_FADEOUT_RESIZER_CONTROL, "VISUALTOOLS_PASTED_FADEOUT_RESIZER_CONTROL|"},
    {oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE, "oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE|"},
    {oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE_INVERTED, "oobjVISUALTOOLS_LEVEL_RAMP_START_CURVE_INVERTED|"},
    {oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE, "oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE|"},
    {oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE_INVERTED, "oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE_INVERTED|"},
};

const char* const kActionNames[] = {
    "NONE",
    "SELECTING",
    "GARBBINGSELECTIONSLIDER",
    "SLIDINGSELECTION",
    "HORZSCROLLING",
    "VERTSCROLLING",
    "CURSORMOVING",
    "PLAYCURSORMOVING",
    "REGIONMOVING",
    "REGIONRESIZING",
    "BOXING",
    "SPECTRAL_RESIZING",
    "POWER_RESIZING",
    "ZOOMING",
    "ZOOMLIMITCHANGING",
    "VERTSCALESELECTING",
    "SPECSCALESELECTING",
    "MOVINGSELECTION",
    "MOVINGMARKER",
    "MASKINGCHANNELS",
    "DRAGGINGSELECTION",
    "DRAGGINGREGION",
    "DRAGGINGSCREENSHOT",
    "DRAGGINGSAMPLE",
    "PRESSINGSLIDER",
    "MOVINGSLIDER",
    "MOVING_LEVEL_GUIDES",
    "MOVING_VISUALTOOLS_START",
    "MOVING_VISUALTOOLS_END",
    "MOVING_VISUALTOOLS_POSITION",
    "RESIZING_VISUALTOOLS_FADE_OUT",
    "RESIZING_VISUALTOOLS_FADE_IN",
    "CHANGING_VISUALTOOLS_GAIN",
    "CHANGING_VISUALTOOLS_GAIN_INVERTED",
    "MOVING_VISUALTOOLS_PASTED_START",
    "MOVING_VISUALTOOLS_PASTED_END",
    "RESIZING_VISUALTOOLS_FADE_OUT_CURVE",
    "RESIZING_VISUALTOOLS_FADE_OUT_CURVE_INVERTED",
    "RESIZING_VISUALTOOLS_FADE_IN_CURVE",
    "RESIZING_VISUALTOOLS_FADE_IN_CURVE_INVERTED",
    "RESIZING_VISUALTOOLS_PASTED_START",
    "RESIZING_VISUALTOOLS_PASTED_END",
    "CHANGING_VISUALTOOLS_PASTED_GAIN",
    "CHANGING_VISUALTOOLS_PASTED_GAIN_INVERTED",
    "RESIZING_VISUALTOOLS_PASTED_FADE_IN",
    "RESIZING_VISUALTOOLS_PASTED_FADE_OUT",
    "RESIZING_VISUALTOOLS_PASTED_FADE_OUT_CURVE",
    "RESIZING_VISUALTOOLS_PASTED_FADE_OUT_CURVE_INVERTED",
    "RESIZING_VISUALTOOLS_PASTED_FADE_IN_CURVE",
    "RESIZING_VISUALTOOLS_PASTED_FADE_IN_CURVE_INVERTED",
    "CHANGING_VISUALTOOLS_START_GAIN",
    "CHANGING_VISUALTOOLS_START_GAIN_INVERTED",
    "CHANGING_VISUALTOOLS_END_GAIN",
    "CHANGING_VISUALTOOLS_END_GAIN_INVERTED",
    "HIGHLIGHTING_VISUALTOOLS_CURVE",
};
static_assert(sizeof kActionNames / sizeof kActionNames[0] == 55, "action codes 0 to 54");

const char* actionName(uint32_t action) {
    if (action < 55) return kActionNames[action];
    switch (action) {
    case 0x10006: return "CURSORMOVING_AUTOSCROLL";
    case 0x10007: return "PLAYCURSORMOVING_AUTOSCROLL";
    case 0x10009: return "REGIONRESIZING_AUTOSCROLL";
    case 0x10012: return "MOVINGMARKER_AUTOSCROLL";
    default: return nullptr;
    }
}

std::string objectLine(uint64_t code) {
    char number[64];
    std::snprintf(number, sizeof number, "0x%016" PRIx64 " = ", code);
    std::string line = number;
    if (code == 0) return line + "|oobjNONE|";
    line += "|";
    auto add = [&](uint64_t mask, const char* text) {
        if (codeHasAll(code, mask)) line += text;
    };
    auto addIndexed = [&](uint64_t mask, const char* format, unsigned index) {
        if (!codeHasAll(code, mask)) return;
        char text[96];
        std::snprintf(text, sizeof text, format, index);
        line += text;
    };
    add(oobjAUDIOFORM, "AUDIOFORM|");
    addIndexed(oobjAUDIOFORMCHANNEL, "AUDIOFORMCHANNEL (ch: %u)|", unsigned(code & 0xff));
    add(oobjSCALE, "SCALE|");
    add(oobjHORZSCALE, "HORZSCALE|");
    add(oobjVERTSCALE, "VERTSCALE|");
    add(oobjCUSTOMTRACK, "CUSTOMTRACK|");
    const unsigned region = unsigned(code & oobjINDEX_MASK);
    addIndexed(oobjREGION, "REGION (rg: %u)|", region);
    addIndexed(oobjREGIONLEFTBORDER, "REGIONLEFTBORDER (rg: %u)|", region);
    addIndexed(oobjREGIONRIGHTBORDER, "REGIONRIGHTBORDER (rg: %u)|", region);
    for (const NamedMask& n : kMiddleNames)
        add(n.mask, n.text);
    if (code & oobjEDITCONTROLS) {
        line += "EDITCONTROLS|";
        if (const char* toolbar = zavo::EditToolbarPrintedName(code & oobjTOOLBAR_MASK)) line += toolbar;
        if (const char* control = zavo::EditControlPrintedName(code & UINT64_C(0xffe000))) line += control;
    }
    add(oobjHORZTIMELINEOFFSETEDITOR, "oobjHORZTIMELINEOFFSETEDITOR|");
    add(oobjSPECTROGRAM_TOOLBAR_HOTAREA, "SPECTROGRAM_TOOLBAR_HOTAREA|");
    if (code & oobjVISUALTOOLS_HANDLE) {
        const uint64_t handle = code & UINT64_C(0xfa0000);
        for (const NamedMask& n : kHandleNames)
            if (n.mask == handle) line += n.text;
    }
    if (code & oobjVISUALTOOLS_AREA) line += "VISUALTOOLS_AREA|";
    return line;
}

} // namespace

extern "C" {

ZAVO_API void ZAVOCONTROL_PrintObject(uint64_t code) {
    try {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "%s", objectLine(code).c_str());
    } catch (...) {
        ZKDEBUG_Error(-1, "ZAVOCONTROL_PrintObject: out of memory");
    }
}

ZAVO_API void ZAVOCONTROL_PrintAction(uint32_t action) {
    if (const char* name = actionName(action)) ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "Action: %s", name);
}

} // extern "C"
