// The toolbar table: slots and controls, the built-in toolbars, locked flags in the settings, the
// state-driven control values and refusals of ids and indexes outside the table.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "document/state_internal.h"
#include "support/engine_support.h"
#include "zavo/zavo_toolbars.h"
#include "zavokit/zk_list.h"

namespace {

// Captures log lines while alive.
class LogLines {
  public:
    LogLines() : logger_(ZKLOG_CreateLogger(callback, this)), previous_(ZKLOG_SetDefaultLogger(logger_)) {}
    ~LogLines() {
        ZKLOG_SetDefaultLogger(previous_);
        ZKLOG_CloseLogger(logger_);
    }
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> guard(mutex_);
        int n = 0;
        for (const std::string& l : lines_)
            n += l.find(text) != std::string::npos;
        return n;
    }

  private:
    static void callback(void* context, int, const char* text) {
        auto* self = static_cast<LogLines*>(context);
        std::lock_guard<std::mutex> guard(self->mutex_);
        self->lines_.emplace_back(text ? text : "");
    }
    _ZKLOGGER* logger_;
    _ZKLOGGER* previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string Ids(int t) {
    std::string out;
    for (int i = 0; i < ZAVOCONFIG_NumToolbarControls(t); ++i)
        out += (i ? "," : "") + std::to_string(ZAVOCONFIG_ToolbarControl(t, i));
    return out;
}

std::string Str(const char* text) {
    return text ? text : "(null)";
}

// Keys of the settings store matching a pattern, each with its stored value, in key order.
std::string Keys(const char* pattern) {
    std::string out;
    _ZKLIST* list = ZKSETTINGS_ListSettingsEx(nullptr, "%s", pattern);
    for (int64_t i = 0; list && i < ZKLIST_Count(list); ++i) {
        const char* key = static_cast<const char*>(ZKLIST_GetAt(list, i));
        out += std::string(key) + "=" + Str(ZKSETTINGS_GetStringEx(nullptr, "%s", key)) + ";";
    }
    if (list) ZKLIST_DestroyEx(list);
    return out;
}

constexpr const char* kPrefix = "app.zavoaudio.application";

// A state for the state-driven controls, gain change on (with a selection) or off.
struct State {
    _ZAVOSTATE* s = ZAVOSTATE_Create();
    ~State() { ZAVOSTATE_Destroy(s); }
    State& gain(bool on, float value) {
        s->gainChangeActive = on ? 1 : 0;
        s->gainChange = value;
        if (on && s->selections.empty()) s->selections.push_back(ZavoSelection{});
        return *this;
    }
    std::string text(int control) {
        char buffer[64];
        return Str(ZAVOSTATE_GetToolControlText(s, 9, control, buffer, sizeof(buffer)));
    }
};

struct Row {
    const char* name;
    std::function<std::string()> actual;
    std::string expected;
};

// Runs before any test touches the table: the library's start built it.
TEST(ToolbarStart, BuiltWhenTheLibraryStarts) {
    EXPECT_EQ(ZAVOCONFIG_ToolbarKind(0), 0);
    EXPECT_EQ(Ids(9), "14,15,16,12,13,34");
    EXPECT_STREQ(ZAVOCONFIG_ToolbarName(19), "crossfade_bottom_tools");
}

class ToolbarConfig : public ::testing::Test {
  protected:
    void SetUp() override { ZAVOCONFIG_ResetToolContols(); }
    void TearDown() override { ZAVOCONFIG_ResetToolContols(); }
};

TEST_F(ToolbarConfig, Table) {
    const std::string longLabel(10000, 'x');
    const std::vector<Row> rows = {
        {"toolbar 3 added twice: 0, the warning names 3, the first settings stay",
         [] {
             ZAVOCONFIG_RemoveToolbar(3);
             const int first = ZAVOCONFIG_AddToolbar(3, 2, 0, 7);
             LogLines log;
             const int second = ZAVOCONFIG_AddToolbar(3, 8, 1, 9);
             return std::to_string(first) + std::to_string(second) +
                    std::to_string(log.count("Add a already existing toolbar (3)!")) + " kind " +
                    std::to_string(ZAVOCONFIG_ToolbarKind(3)) + " align " +
                    std::to_string(ZAVOCONFIG_ToolbarAlignment(3));
         },
         "101 kind 2 align 7"},
        {"built-in slot 3 added again: 0 with the warning",
         [] {
             LogLines log;
             const int r = ZAVOCONFIG_AddToolbar(3, 2, 0, 5);
             return std::to_string(r) + std::to_string(log.count("Add a already existing toolbar (3)!"));
         },
         "01"},
        {"removing a free slot: 0 and the warning",
         [] {
             LogLines log;
             const int r = ZAVOCONFIG_RemoveToolbar(0);
             return std::to_string(r) + std::to_string(log.count("Removing an invalid toolbar (0)!"));
         },
         "01"},
        {"removing a used slot: 1, then free and added again",
         [] {
             const int removed = ZAVOCONFIG_RemoveToolbar(9);
             const int kind = ZAVOCONFIG_ToolbarKind(9), n = ZAVOCONFIG_NumToolbarControls(9);
             return std::to_string(removed) + std::to_string(kind) + std::to_string(n) +
                    std::to_string(ZAVOCONFIG_AddToolbar(9, 1, 0, 1));
         },
         "1001"},
        {"14, 15, 16 plus 14 again: 15, 16, 14",
         [] {
             ZAVOCONFIG_AddToolbar(0, 1, 0, 1);
             for (int id : {14, 15, 16, 14})
                 ZAVOCONFIG_AddToolbarButtonControl(0, id);
             return Ids(0);
         },
         "15,16,14"},
        {"gain tools plus 14 again: 14 moves to the end",
         [] {
             ZAVOCONFIG_AddToolbarButtonControl(9, 14);
             return Ids(9);
         },
         "15,16,12,13,34,14"},
        {"a second flexible space replaces the first, fixed spaces add",
         [] {
             ZAVOCONFIG_AddToolbar(0, 1, 0, 1);
             ZAVOCONFIG_AddToolbarButtonControl(0, 5);
             ZAVOCONFIG_AddToolbarFlexibleSpace(0, 3, true);
             ZAVOCONFIG_AddToolbarButtonControl(0, 6);
             ZAVOCONFIG_AddToolbarFlexibleSpace(0, 7, false);
             ZAVOCONFIG_AddToolbarSpace(0, 2, true);
             ZAVOCONFIG_AddToolbarSpace(0, 4, false);
             return Ids(0) + " flexible width " + std::to_string(ZAVOCONFIG_ToolControlWidth(0, 2)) +
                    " types " + std::to_string(ZAVOCONFIG_ToolControlType(0, 2)) + "," +
                    std::to_string(ZAVOCONFIG_ToolControlType(0, 3)) + " spacer " +
                    std::to_string(ZAVOCONFIG_ToolControlIsSpacer(0, 2)) +
                    std::to_string(ZAVOCONFIG_ToolControlIsSpacer(0, 3));
         },
         "5,6,1,2,2 flexible width 7 types 16,15 spacer 10"},
        {"a zero-width flexible space keeps its width, its min width as stored",
         [] {
             ZAVOCONFIG_AddToolbar(0, 1, 0, 1);
             ZAVOCONFIG_AddToolbarFlexibleSpace(0, 0, false);
             ZAVOCONFIG_AddToolbarButtonControl(0, 5);
             return std::to_string(ZAVOCONFIG_ToolControlWidth(0, 0)) + "," +
                    std::to_string(ZAVOCONFIG_ToolControlMinWidth(0, 0)) + "," +
                    std::to_string(ZAVOCONFIG_ToolControlWidth(0, 1)) + "," +
                    std::to_string(ZAVOCONFIG_ToolControlMinWidth(0, 1));
         },
         "0,0,21,21"},
        {"the 109 cap: the 110th control and a replacing add are refused",
         [] {
             ZAVOCONFIG_AddToolbar(0, 1, 0, 1);
             ZAVOCONFIG_AddToolbarButtonControl(0, 5);
             int added = 1;
             for (int i = 0; i < 108; ++i)
                 added += ZAVOCONFIG_AddToolbarSpace(0, 1, true);
             int more = ZAVOCONFIG_AddToolbarSpace(0, 1, true);
             more += ZAVOCONFIG_AddToolbarButtonControl(0, 6);
             more += ZAVOCONFIG_AddToolbarButtonControl(0, 5);
             more += ZAVOCONFIG_AddToolbarLockerControl(0);
             const std::string full = std::to_string(added) + " " + std::to_string(more) + " " +
                                      std::to_string(ZAVOCONFIG_NumToolbarControls(0)) + " first " +
                                      std::to_string(ZAVOCONFIG_ToolbarControl(0, 0));
             const int removed = ZAVOCONFIG_RemoveToolbarControl(0, 5);
             const int again = ZAVOCONFIG_AddToolbarButtonControl(0, 6);
             return full + " after removing one " + std::to_string(removed) + std::to_string(again);
         },
         "109 0 109 first 5 after removing one 11"},
        {"names: toolbar_0a for an unnamed slot 10, null for a free slot",
         [] {
             ZAVOCONFIG_RemoveToolbar(10);
             const std::string free = Str(ZAVOCONFIG_ToolbarName(10));
             ZAVOCONFIG_AddToolbar(10, 1, 0, 1);
             return free + " " + Str(ZAVOCONFIG_ToolbarName(10)) + " " + Str(ZAVOCONFIG_ToolbarName(9));
         },
         "(null) toolbar_0a gain_tools"},
        {"18 reads 19's lock",
         [] {
             std::string out;
             ZAVOCONFIG_SetToolbarLocked(18, 0);
             for (int on : {1, 0}) {
                 ZAVOCONFIG_SetToolbarLocked(19, on);
                 out += std::to_string(ZAVOCONFIG_ToolbarLocked(18));
             }
             ZAVOCONFIG_SetToolbarLocked(18, 1); // its own flag does not count
             return out + std::to_string(ZAVOCONFIG_ToolbarLocked(18));
         },
         "100"},
        {"proxy cycle, proxy to a bad id or a free slot: unlocked",
         [] {
             for (int t : {9, 11, 12, 18, 19})
                 ZAVOCONFIG_SetToolbarLocked(t, 1);
             ZAVOCONFIG_AddTooolbarLockerProxy(19, 18);
             ZAVOCONFIG_AddTooolbarLockerProxy(11, 11);
             ZAVOCONFIG_AddTooolbarLockerProxy(12, 40);
             ZAVOCONFIG_AddTooolbarLockerProxy(8, 0);
             ZAVOCONFIG_AddTooolbarLockerProxy(9, -3);
             return std::to_string(ZAVOCONFIG_ToolbarLocked(18)) +
                    std::to_string(ZAVOCONFIG_ToolbarLocked(11)) +
                    std::to_string(ZAVOCONFIG_ToolbarLocked(12)) +
                    std::to_string(ZAVOCONFIG_ToolbarLocked(9));
         },
         "0000"},
        {"lock setting reads only the low byte; a bad id is refused",
         [] {
             std::string out;
             for (int on : {0x100, 0x101}) {
                 out += std::to_string(ZAVOCONFIG_SetToolbarLocked(19, on));
                 out += std::to_string(ZAVOCONFIG_ToolbarLocked(19));
             }
             out += std::to_string(ZAVOCONFIG_SetToolbarLocked(22, 1));
             out += std::to_string(ZAVOCONFIG_SetToolbarLocked(-1, 1));
             return out + std::to_string(ZAVOCONFIG_ToolbarLocked(22));
         },
         "1011000"},
        {"saving writes exactly the keys of the three toolbars with a locker",
         [] {
             ZKSETTINGS_DeleteEx(nullptr, "%s.toolbar.spectrogram_tools.locked", kPrefix);
             ZKSETTINGS_DeleteEx(nullptr, "%s.toolbar.waveform_tools.locked", kPrefix);
             ZKSETTINGS_DeleteEx(nullptr, "%s.toolbar.crossfade_bottom_tools.locked", kPrefix);
             ZAVOCONFIG_SetToolbarLocked(11, 1);
             ZAVOCONFIG_SetToolbarLocked(19, 1);
             ZAVOCONFIG_SetToolbarLocked(18, 0);
             const int r = ZAVOCONFIG_SaveToolbarConfig(kPrefix);
             return std::to_string(r) + " " + Keys("app.zavoaudio.application.*");
         },
         "1 app.zavoaudio.application.toolbar.crossfade_bottom_tools.locked=1;"
         "app.zavoaudio.application.toolbar.spectrogram_tools.locked=1;"
         "app.zavoaudio.application.toolbar.waveform_tools.locked=0;"},
        {"loading reads them (a value that is no boolean reads as unlocked)",
         [] {
             ZKSETTINGS_ChangeEx(nullptr, "%s.toolbar.spectrogram_tools.locked=0", kPrefix);
             ZKSETTINGS_ChangeEx(nullptr, "%s.toolbar.waveform_tools.locked=1", kPrefix);
             ZKSETTINGS_ChangeEx(nullptr, "%s.toolbar.crossfade_bottom_tools.locked=maybe", kPrefix);
             ZKSETTINGS_ChangeEx(nullptr, "%s.toolbar.crossfade_top_tools.locked=1", kPrefix);
             ZAVOCONFIG_SetToolbarLocked(11, 1);
             ZAVOCONFIG_SetToolbarLocked(19, 1);
             const int r = ZAVOCONFIG_LoadToolbarConfig(kPrefix);
             std::string out = std::to_string(r) + " ";
             for (int t : {11, 12, 19, 18})
                 out += std::to_string(ZAVOCONFIG_ToolbarLocked(t));
             ZKSETTINGS_DeleteEx(nullptr, "%s.toolbar.crossfade_top_tools.locked", kPrefix);
             return out;
         },
         "1 0100"},
        {"curve selectors",
         [] {
             return std::to_string(ZAVOCONFIG_ControlForCurveShape(11)) + "," +
                    std::to_string(ZAVOCONFIG_ControlForCurveShape(-1)) + "," +
                    std::to_string(ZAVOCONFIG_ControlForCurveShape(10)) + "," +
                    std::to_string(ZAVOCONFIG_CurveShapeOfControl(94)) + "," +
                    std::to_string(ZAVOCONFIG_CurveShapeOfControl(104)) + "," +
                    std::to_string(ZAVOCONFIG_CurveShapeOfControl(105)) + "," +
                    std::to_string(ZAVOCONFIG_CurveMovementOfControl(105)) + "," +
                    std::to_string(ZAVOCONFIG_CurveMovementOfControl(108)) + "," +
                    std::to_string(ZAVOCONFIG_ControlForCurveMovement(3)) + "," +
                    std::to_string(ZAVOCONFIG_ControlForCurveMovement(4));
         },
         "0,0,104,0,10,0,0,3,108,0"},
        {"gain texts: disabled, enabled at 0, enabled at 2",
         [] {
             State off, zero, two;
             off.gain(false, 2.0f);
             zero.gain(true, 0.0f);
             two.gain(true, 2.0f);
             return off.text(31) + "|" + zero.text(31) + "|" + two.text(31);
         },
         "+0.00 dB|-inf dB|+6.02 dB"},
        {"gain text in a 4-byte buffer is cut, other controls and null input give null",
         [] {
             State st;
             st.gain(true, 0.5f);
             char small[4];
             char big[16];
             return Str(ZAVOSTATE_GetToolControlText(st.s, 0, 31, small, sizeof(small))) + "|" +
                    Str(ZAVOSTATE_GetToolControlText(st.s, 0, 30, big, sizeof(big))) + "|" +
                    Str(ZAVOSTATE_GetToolControlText(nullptr, 0, 31, big, sizeof(big))) + "|" +
                    Str(ZAVOSTATE_GetToolControlText(st.s, 0, 31, nullptr, 16)) + "|" +
                    Str(ZAVOSTATE_GetToolControlText(st.s, 0, 31, big, 0));
         },
         "-6.|(null)|(null)|(null)|(null)"},
        {"level-guide text in decibels",
         [] {
             State st;
             st.s->vScaleKind = 1;
             st.s->levelGuides = 0.5;
             return st.text(51);
         },
         "-6.0 dB"},
        {"sliders: gain 0.5 when disabled, 0.25 enabled at 0.5 of 2, dynamic range 95 of 60..130",
         [] {
             State off, on, range;
             off.gain(false, 1.5f);
             on.gain(true, 0.5f);
             range.s->dynamicRangeControl = 95.0f;
             char text[128];
             std::snprintf(text, sizeof(text), "%g %g %g %g %g",
                           ZAVOSTATE_GetToolControlSliderPosition(off.s, 3, 30),
                           ZAVOSTATE_GetToolControlSliderPosition(on.s, 3, 30),
                           ZAVOSTATE_GetToolControlSliderPosition(range.s, 11, 48),
                           ZAVOSTATE_GetToolControlSliderPosition(range.s, 11, 31),
                           ZAVOSTATE_GetToolControlSliderPosition(nullptr, 3, 30));
             return std::string(text);
         },
         "0.5 0.25 0.5 0 0"},
        {"vertical width: a 40-wide toggle raises 21 to 40, a button leaves it, a slider counts its min "
         "width",
         [] {
             ZAVOCONFIG_AddToolbar(0, 2, 1, 4);
             std::string out = std::to_string(ZAVOCONFIG_ToolbarWidthEx(0, nullptr));
             ZAVOCONFIG_AddToolbarTextToggleableButtonControl(0, 53, 40, "A");
             out += "," + std::to_string(ZAVOCONFIG_ToolbarWidthEx(0, nullptr));
             ZAVOCONFIG_AddToolbarButtonControl(0, 5);
             out += "," + std::to_string(ZAVOCONFIG_ToolControlWidth(0, 1));
             ZAVOCONFIG_AddToolbarSliderControl(0, 30, 160, 60);
             ZAVOCONFIG_AddToolbarFlexibleSpace(0, 90, true);
             return out + "," + std::to_string(ZAVOCONFIG_ToolControlWidth(0, 1));
         },
         "29,48,40,60"},
        {"after the reset: slot 0 free, 1..21 used",
         [] {
             std::string out;
             for (int t = 0; t < 22; ++t)
                 out += ZAVOCONFIG_ToolbarKind(t) ? "u" : "-";
             return out;
         },
         "-uuuuuuuuuuuuuuuuuuuuu"},
        {"after the reset: kinds of 1..21",
         [] {
             std::string out;
             for (int t = 1; t < 22; ++t)
                 out += std::to_string(ZAVOCONFIG_ToolbarKind(t)) + " ";
             return out;
         },
         "2 2 2 2 1 1 1 1 1 1 8 16 32 68 68 132 260 512 512 512 512 "},
        {"toolbar 9 holds 14, 15, 16, 12, 13, 34", [] { return Ids(9); }, "14,15,16,12,13,34"},
        {"toolbar 3's controls and width",
         [] { return Ids(3) + " " + std::to_string(ZAVOCONFIG_ToolbarWidthEx(3, nullptr)); },
         "34,1,30,31,32,33,40,28,24,25 530"},
        {"toolbars 20 and 21: sixteen curve toggles of width 50 with a space between",
         [] {
             std::string out;
             for (int t : {20, 21}) {
                 out += std::to_string(ZAVOCONFIG_NumToolbarControls(t)) + ":" + Ids(t) + " ";
                 for (int i : {0, 10, 13, 15})
                     out += Str(ZAVOCONFIG_ToolControlLabel(t, i)) + " ";
             }
             return out;
         },
         "16:94,95,96,97,98,99,100,101,102,103,104,1,105,106,107,108 Linear Bounce Decel Dec-Acc "
         "16:94,95,96,97,98,99,100,101,102,103,104,1,105,106,107,108 Linear Bounce Decel Dec-Acc "},
        {"control widths 32, 40 and 50 (toolbars 1, 16, 20)",
         [] {
             return std::to_string(ZAVOCONFIG_ToolControlWidth(1, 0)) + "," +
                    std::to_string(ZAVOCONFIG_ToolbarWidthEx(16, nullptr) - 14) + "," +
                    std::to_string(ZAVOCONFIG_ToolbarWidthEx(20, nullptr) - 8) + "," +
                    std::to_string(ZAVOCONFIG_ToolbarWidthEx(17, nullptr) - 14);
         },
         "32,40,50,40"},
        {"distances, margins and heights keep the defaults",
         [] {
             std::string out;
             for (int t : {2, 16, 20, 1, 11})
                 out += std::to_string(ZAVOCONFIG_ToolbarControlsDistance(t)) + " ";
             const int* m = ZAVOCONFIG_ToolbarMargin(14);
             const int* p = ZAVOCONFIG_ToolbarPadding(16);
             out += std::to_string(m[0] + m[1] + m[2] + m[3]) + " " + std::to_string(p[0]) +
                    std::to_string(p[1]) + std::to_string(p[2]) + std::to_string(p[3]) + " ";
             return out + std::to_string(ZAVOCONFIG_ToolbarHeightEx(14, nullptr)) + " " +
                    std::to_string(ZAVOCONFIG_ToolbarHeightEx(16, nullptr));
         },
         "6 3 3 12 8 32 41034 22 76"},
        {"flags of the built-in toolbars",
         [] {
             std::string out;
             for (int t : {1, 3, 4, 11, 14, 19})
                 out += std::to_string(ZAVOCONFIG_ToolbarFillBackground(t)) +
                        std::to_string(ZAVOCONFIG_ToolbarAllowPartial(t)) +
                        std::to_string(ZAVOCONFIG_ToolbarSaveOverlay(t)) +
                        std::to_string(ZAVOCONFIG_ToolbarPreferMinimalSize(t)) + " ";
             return out;
         },
         "0010 1010 1110 1010 0000 1010 "},
        {"crossfade bars: grip action 1, the time edit's action 2, 18's proxy",
         [] {
             return std::to_string(ZAVOCONFIG_ToolControlAction(18, 0)) +
                    std::to_string(ZAVOCONFIG_ToolControlAction(18, ZAVOCONFIG_ToolbarControlIndex(18, 72))) +
                    " " + Ids(19) + " " + Str(ZAVOCONFIG_ToolControlLabel(19, 3)) + " " +
                    std::to_string(ZAVOCONFIG_ToolControlAlignment(19, 0)) + " " +
                    std::to_string(ZAVOCONFIG_ToolControlOpacity(19, 0));
         },
         "12 71,3,1,92,2,93 Apply 9 1.000000"},
        {"indexes and ids outside the table: neutral answers",
         [] {
             const int* none = ZAVOCONFIG_ToolbarPadding(22);
             return std::to_string(ZAVOCONFIG_ToolControlWidth(3, 200)) +
                    std::to_string(ZAVOCONFIG_ToolControlWidth(3, -1)) +
                    std::to_string(ZAVOCONFIG_ToolControlMinWidth(3, 10)) +
                    std::to_string(ZAVOCONFIG_ToolControlMinWidth(22, 0)) +
                    std::to_string(ZAVOCONFIG_ToolbarControl(3, 10)) +
                    std::to_string(ZAVOCONFIG_ToolbarKind(22)) + std::to_string(ZAVOCONFIG_ToolbarKind(-1)) +
                    std::to_string(ZAVOCONFIG_NumToolbarControls(0)) +
                    std::to_string(ZAVOCONFIG_ToolControlAlignment(3, 200)) +
                    std::to_string(ZAVOCONFIG_ToolbarWidthEx(0, nullptr)) +
                    std::to_string(ZAVOCONFIG_ToolbarHeightEx(22, nullptr)) + " " +
                    std::to_string(ZAVOCONFIG_ToolbarControlIndex(3, 999)) + " " +
                    std::to_string(ZAVOCONFIG_ToolbarControlIndex(30, 34)) + " " +
                    std::to_string(ZAVOCONFIG_ToolControlOpacity(3, 200)) + " " +
                    (none ? "pointer" : "null") + " " + Str(ZAVOCONFIG_ToolControlLabel(3, 109)) + " " +
                    Str(static_cast<const char*>(ZAVOCONFIG_ToolControlModel(3, -5)));
         },
         "00000000000 -1 -1 1.000000 null (null) (null)"},
        {"adds outside the table are refused and change nothing",
         [] {
             const std::string r = std::to_string(ZAVOCONFIG_AddToolbar(22, 1, 0, 1)) +
                                   std::to_string(ZAVOCONFIG_AddToolbar(-1, 1, 0, 1)) +
                                   std::to_string(ZAVOCONFIG_AddToolbarButtonControl(3, 109)) +
                                   std::to_string(ZAVOCONFIG_AddToolbarButtonControl(3, -1)) +
                                   std::to_string(ZAVOCONFIG_AddToolbarButtonControl(0, 5)) +
                                   std::to_string(ZAVOCONFIG_AddToolbarButtonControl(22, 5)) +
                                   std::to_string(ZAVOCONFIG_SetToolbarPadding(0, 1, 1, 1, 1)) +
                                   std::to_string(ZAVOCONFIG_RemoveToolbarControl(3, 999));
             return r + " " + Ids(3);
         },
         "00000000 34,1,30,31,32,33,40,28,24,25"},
        {"a 10,000-character label is kept whole",
         [longLabel] {
             ZAVOCONFIG_AddToolbar(0, 1, 0, 1);
             ZAVOCONFIG_AddToolbarTextButtonControl(0, 92, 80, longLabel.c_str());
             ZAVOCONFIG_SetToolbarName(0, longLabel.c_str());
             return std::to_string(std::string(Str(ZAVOCONFIG_ToolControlLabel(0, 0))) == longLabel) +
                    std::to_string(std::string(Str(ZAVOCONFIG_ToolbarName(0))) == longLabel);
         },
         "11"},
        {"negative padding and margin sides are kept",
         [] {
             ZAVOCONFIG_SetToolbarPadding(3, -1, 9, -1, -7);
             ZAVOCONFIG_SetToolbarMargin(3, 1, -1, -1, -1);
             return std::to_string(ZAVOCONFIG_ToolbarPaddingTop(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarPaddingRight(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarPaddingBottom(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarPaddingLeft(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarMarginTop(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarMarginRight(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarMarginBottom(3)) +
                    std::to_string(ZAVOCONFIG_ToolbarMarginLeft(3));
         },
         "69661888"},
    };
    for (const Row& r : rows) {
        ZAVOCONFIG_ResetToolContols();
        EXPECT_EQ(r.actual(), r.expected) << r.name;
    }
}

// Hidden controls take no room in a toolbar's size; spaces always read as shown.
TEST_F(ToolbarConfig, SizesFollowTheControlStates) {
    State st;
    auto& words = st.s->toolbars;
    words[3][0] = 1;
    words[16][0] = 1;
    for (int i = 0; i < 10; ++i)
        words[3][1 + i] = 1;
    words[3][1 + 0] = 0; // the volume button (22 wide) hidden
    words[3][1 + 1] = 0; // the flexible space still counts
    EXPECT_EQ(ZAVOCONFIG_ToolbarWidthEx(3, st.s), 530 - 22 - 6);
    EXPECT_EQ(ZAVOSTATE_GetControlState(st.s, 3, 1), 1u);
    EXPECT_EQ(ZAVOSTATE_GetControlState(st.s, 3, 0), 0u);
    words[3][1 + 2] = 0x2; // a disabled slider keeps its own word
    EXPECT_EQ(ZAVOSTATE_GetControlState(st.s, 3, 2), 0x2u);
    // Vertical: four toggles of height 15, distance 3, padding 4 and 3; two of them hidden.
    words[16][1 + 0] = 1;
    words[16][1 + 2] = 1;
    EXPECT_EQ(ZAVOCONFIG_ToolbarHeightEx(16, nullptr), 4 + 3 + 3 * 3 + 4 * 15);
    EXPECT_EQ(ZAVOCONFIG_ToolbarHeightEx(16, st.s), 4 + 3 + 3 * 3 + 2 * 15 - 2 * 3);
    EXPECT_EQ(ZAVOCONFIG_ToolbarWidthEx(16, st.s), 4 + 10 + 40);
}

} // namespace
