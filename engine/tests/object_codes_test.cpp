// Canvas object codes: the toolbar-control conversions in both directions and the readable lines
// of the object and action printers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>

#include "zavo/zavo.h"

namespace {

// Control numbers against control codes, kept here independently of the library's table.
const std::map<uint32_t, uint64_t> kControlCodes = {
    {3, 0x2000}, {5, 0x4000}, {6, 0x8000}, {7, 0xc000}, {8, 0xa000}, {9, 0x12000},
    {10, 0xe000}, {11, 0x10000}, {12, 0x14000}, {13, 0x16000}, {14, 0x1c000}, {15, 0x1e000},
    {16, 0x20000}, {17, 0x3a000}, {18, 0x3c000}, {19, 0x3e000}, {20, 0x36000}, {21, 0x38000},
    {22, 0x40000}, {23, 0x42000}, {24, 0x2a000}, {25, 0x2c000}, {26, 0x44000}, {27, 0x2e000},
    {28, 0x30000}, {29, 0x32000}, {30, 0x34000}, {31, 0x4a000}, {32, 0x46000}, {33, 0x48000},
    {34, 0x18000}, {35, 0x1a000}, {38, 0x80000}, {39, 0x82000}, {40, 0x84000}, {41, 0x4c000},
    {42, 0x4e000}, {43, 0x50000}, {44, 0x52000}, {45, 0x54000}, {46, 0x7a000}, {47, 0x7c000},
    {48, 0x7e000}, {49, 0x86000}, {50, 0x22000}, {51, 0x24000}, {52, 0x26000}, {53, 0x56000},
    {54, 0x58000}, {55, 0x5a000}, {56, 0x5c000}, {57, 0x5e000}, {58, 0x64000}, {59, 0x60000},
    {60, 0x62000}, {61, 0x66000}, {62, 0x68000}, {63, 0x6a000}, {64, 0x6c000}, {65, 0x70000},
    {66, 0x6e000}, {67, 0x72000}, {68, 0x74000}, {69, 0x76000}, {70, 0x78000}, {71, 0x9e000},
    {72, 0xa0000}, {73, 0xc6000}, {74, 0xc4000}, {75, 0xce000}, {76, 0xcc000}, {77, 0xc8000},
    {78, 0xd0000}, {79, 0xd2000}, {80, 0xaa000}, {81, 0xa8000}, {82, 0xac000}, {83, 0xae000},
    {84, 0xb0000}, {85, 0xb2000}, {86, 0xb4000}, {87, 0xb6000}, {91, 0xca000}, {92, 0xc0000},
    {93, 0xc2000}, {94, 0x88000}, {95, 0x8a000}, {96, 0x8c000}, {97, 0x8e000}, {98, 0x90000},
    {99, 0x92000}, {100, 0x94000}, {101, 0x96000}, {102, 0x98000}, {103, 0x9a000}, {104, 0x9c000},
    {105, 0xd8000}, {106, 0xda000}, {107, 0xdc000}, {108, 0xde000},
};

// Toolbar codes against toolbar slots.
const std::map<uint64_t, uint32_t> kToolbarSlots = {
    {0x000, 16}, {0x100, 3},  {0x200, 4},   {0x300, 1},   {0x400, 2},   {0x500, 5},   {0x600, 8},
    {0x700, 9},  {0x800, 10}, {0x900, 7},   {0xa00, 6},   {0xb00, 11},  {0xc00, 12},  {0xd00, 13},
    {0xe00, 14}, {0xf00, 15}, {0x1100, 17}, {0x1200, 20}, {0x1300, 21}, {0x1400, 18}, {0x1500, 19},
};

std::string printed(uint64_t code) {
    testing::internal::CaptureStderr();
    ZAVOCONTROL_PrintObject(code);
    return testing::internal::GetCapturedStderr();
}

std::string printedAction(uint32_t action) {
    testing::internal::CaptureStderr();
    ZAVOCONTROL_PrintAction(action);
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(EditControls, EveryControlRoundTripsOnEveryToolbar) {
    for (const auto& [control, controlCode] : kControlCodes) {
        for (const auto& [toolbarCode, slot] : kToolbarSlots) {
            const uint64_t code = oobjEDITCONTROLS | toolbarCode | controlCode;
            EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(code), control) << std::hex << code;
            EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(code), slot) << std::hex << code;
            // Area bits of selection and visual-tool toolbars change nothing.
            const uint64_t inArea = code | oobjAUDIOFORM | oobjVISUALTOOLS_AREA;
            EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(inArea), control);
            EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(inArea), slot);
        }
    }
    EXPECT_EQ(kControlCodes.size(), 100u);
}

TEST(EditControls, ControlCodesMapOneToOneAndSkipTheUncodedNumbers) {
    // Every value of bits 13-19 converts to 0 or to the one control whose code it is.
    std::set<uint32_t> seen;
    for (uint64_t field = 0; field < 128; ++field) {
        const uint32_t control = ZAVOCONTROL_ConvertObjectToEditControl(oobjEDITCONTROLS | (field << 13));
        if (control == 0) continue;
        ASSERT_TRUE(kControlCodes.count(control)) << control;
        EXPECT_EQ(kControlCodes.at(control), field << 13) << control;
        seen.insert(control);
    }
    EXPECT_EQ(seen.size(), kControlCodes.size());
    for (uint32_t uncoded : {1u, 2u, 4u, 36u, 37u, 88u, 89u, 90u})
        EXPECT_EQ(seen.count(uncoded), 0u) << uncoded;
}

TEST(EditControls, Edges) {
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(0x2000000004000), 5u);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(0x2000000004600), 8u);
    // Toolbar slot 0 and the bare toolbar code read back as 16; code 0x1000 names none.
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(oobjEDITCONTROLS), 16u);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(oobjEDITCONTROLS), 0u);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(oobjEDITCONTROLS | 0x1000), 0u);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(oobjEDITCONTROLS | 0x1600), 0u);
    // Any of bits 20-23 beside a control code finds no control.
    for (uint64_t high : {0x100000ull, 0x200000ull, 0x400000ull, 0x800000ull})
        EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(0x2000000004600 | high), 0u) << std::hex << high;
    // Without bit 49 both answer 0 whatever else is set, for any 64-bit value.
    std::mt19937_64 random(58);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t code = random();
        const uint64_t without = code & ~oobjEDITCONTROLS;
        EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(without), 0u);
        EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(without), 0u);
        const uint32_t control = ZAVOCONTROL_ConvertObjectToEditControl(code | oobjEDITCONTROLS);
        if (control) {
            EXPECT_EQ(kControlCodes.at(control), code & 0xffe000);
        }
        const uint32_t slot = ZAVOCONTROL_ConvertObjectToEditControlToolBar(code | oobjEDITCONTROLS);
        if (slot) {
            EXPECT_EQ(kToolbarSlots.at(code & 0x1f00), slot);
        } else {
            EXPECT_EQ(kToolbarSlots.count(code & 0x1f00), 0u);
        }
    }
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(UINT64_MAX), 0u);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(UINT64_MAX), 0u);
}

TEST(ObjectPrinter, LinesOnStandardError) {
    struct Case {
        uint64_t code;
        const char* names; // what follows "0x%016lx = "
    };
    const Case cases[] = {
        {0, "|oobjNONE|"},
        // Right slider of drawn selection 2: bit 12 set, yet no separator name.
        {oobjBORDER | oobjSLIDER | oobjRIGHTSIDE | oobjFIRSTPART | oobjSECONDPART | 2, "|SLIDER|BORDER|"},
        {oobjCHKINDSEPARATOR | 3, "|CHKINDSEPARATOR|"},
        {oobjPOWERSEPARATOR, "|POWERSEPARATOR|"},
        // A control on selection_duration_tools: that toolbar has no text of its own.
        {oobjEDITCONTROLS | 0x400 | 0x84000, "|EDITCONTROLS|EDITCONTROLS_SELECTION_DURATION_EDITOR|"},
        {0x2000000004600, "|EDITCONTROLS|EDITCONTROLS_EDIT_TOOLBAR|EDITCONTROLS_UNDO|"},
        {oobjEDITCONTROLS | 0x800 | 0xb2000, "|EDITCONTROLS|EDITCONTROLS_AUDIODUCKING"},
        {oobjEDITCONTROLS, "|EDITCONTROLS|EDITCONTROLS_VERT_SCALE_KIND_TOOLBAR|"},
        // A fade curve handle has no name: only the area prints after the other names.
        {oobjAUDIOFORM | oobjVISUALTOOLS_AREA | oobjVISUALTOOLS_FADEOUT_CURVE_CONTROL, "|AUDIOFORM|VISUALTOOLS_AREA|"},
        {oobjVISUALTOOLS_AREA | oobjVISUALTOOLS_START_CONTROL, "|VISUALTOOLS_START_CONTROL|VISUALTOOLS_AREA|"},
        {oobjVISUALTOOLS_AREA | oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE_INVERTED,
         "|oobjVISUALTOOLS_LEVEL_RAMP_END_CURVE_INVERTED|VISUALTOOLS_AREA|"},
        {oobjNAVVIEWBORDERRIGHT, "|NAVAREA|NAVVIEW|NAVVIEWBORDERLEFT|NAVVIEWBORDERRIGHT|"},
        {oobjMARKERAREA | oobjMARKERCLOSE | 4,
         "|MARKERAREA|oobjMARKERFOCUSAREA|MARKERSLIDER|MARKERLABEL|MARKERCLOSE|"},
        {oobjAUDIOFORM | oobjREGION | 7, "|AUDIOFORM|REGION (rg: 7)|"},
        {oobjCUSTOMTRACK | oobjREGIONLEFTBORDER | 0xabc, "|CUSTOMTRACK|REGIONLEFTBORDER (rg: 2748)|"},
        {oobjAUDIOFORM | oobjAUDIOFORMCHANNEL | 5, "|AUDIOFORM|AUDIOFORMCHANNEL (ch: 5)|"},
        {oobjVERTSCALE | oobjSECONDPART | 1, "|SCALE|VERTSCALE|"},
        {oobjCHANNELID | oobjREPEATBTN, "|CHANNELIDREPEATBTN|"},
        {oobjHORZTIMELINEOFFSETEDITOR, "|oobjHORZTIMELINEOFFSETEDITOR|"},
        {oobjSAMPLEPOINT | oobjCUSTOMTRACKBUTTON | oobjWAVEFORM_TOOLBAR_HOTAREA | oobjRESERVED_HOTAREA, "|"},
    };
    for (const Case& c : cases) {
        char head[32];
        std::snprintf(head, sizeof head, "0x%016llx = ", static_cast<unsigned long long>(c.code));
        EXPECT_EQ(printed(c.code), std::string("[debug] ") + head + c.names + "\n");
    }
    EXPECT_EQ(printed(0), "[debug] 0x0000000000000000 = |oobjNONE|\n");
}

TEST(ObjectPrinter, AnyCodeGivesOneLine) {
    std::mt19937_64 random(12109);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t code = i == 0 ? UINT64_MAX : random();
        const std::string line = printed(code);
        char head[40];
        std::snprintf(head, sizeof head, "[debug] 0x%016llx = |", static_cast<unsigned long long>(code));
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

TEST(ActionPrinter, KnownCodesOnly) {
    EXPECT_EQ(printedAction(0), "[debug] Action: NONE\n");
    EXPECT_EQ(printedAction(2), "[debug] Action: GARBBINGSELECTIONSLIDER\n");
    EXPECT_EQ(printedAction(54), "[debug] Action: HIGHLIGHTING_VISUALTOOLS_CURVE\n");
    EXPECT_EQ(printedAction(0x10009), "[debug] Action: REGIONRESIZING_AUTOSCROLL\n");
    EXPECT_EQ(printedAction(0x10012), "[debug] Action: MOVINGMARKER_AUTOSCROLL\n");
    for (uint32_t unknown : {55u, 0x10008u, 0x10000u, 0xffffffffu})
        EXPECT_EQ(printedAction(unknown), "") << unknown;
}
