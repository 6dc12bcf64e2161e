// Loading the draw configuration from a colour profile: the profile name, icons and images through
// the profile's resource fallbacks, every colour, option and font, the generated region palette and
// the fitted font sizes.
#include <QCoreApplication>
#include "zavo/zavo_defines.h"
#include <QGuiApplication>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "config/config_internal.h"
#include "zavo/zavo_color.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

// Font weight and stretch names come from the controller's definitions once they are built in.
extern "C" {
}

namespace {

constexpr const char* kKnownProfiles[] = {
    "aqua",        "classic",      "light",        "dark_aqua", "dark_classic",  "dark_mojave",
    "dark_fusion", "light_mojave", "light_fusion", "debug",     "blackandwhite", "default_for_ui_mode"};
// A fallback chain longer than this is cut: each step costs a settings read and a resource probe.
constexpr int kMaxChain = 32;
constexpr size_t kPathSize = 256;
constexpr uint32_t kFirstPaletteColor = 0xcc84b020u;

int32_t asInt(uint32_t color) {
    return static_cast<int32_t>(color);
}

bool guiAvailable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Formats a resource path; false when it does not fit (a very long name never loads).
bool formatPath(char (&path)[kPathSize], const char* format, ...) __attribute__((format(printf, 2, 3)));
bool formatPath(char (&path)[kPathSize], const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(path, kPathSize, format, ap);
    va_end(ap);
    return n > 0 && static_cast<size_t>(n) < kPathSize;
}

// The profile names of a resource chain: the profile, then its fallbacks, stopping before
// "classic", at a name already met, at a name that cannot form keys, or after kMaxChain names.
std::vector<std::string> fallbackChain(const char* profile) {
    std::vector<std::string> chain;
    std::string current = profile;
    for (;;) {
        chain.push_back(current);
        if (static_cast<int>(chain.size()) >= kMaxChain) break;
        const char* next =
            ZKSETTINGS_GetStringEx(nullptr, "app.zavoaudio.interface.%s.resources_fallback", current.c_str());
        if (!next || !*next || strcasecmp(next, "classic") == 0 || !zavoconfig::validProfileName(next)) break;
        bool seen = false;
        for (const auto& p : chain)
            seen = seen || strcasecmp(p.c_str(), next) == 0;
        if (seen) break;
        current = next;
    }
    return chain;
}

ZAVOCANVAS_ICON tryIcon(const char (&path)[kPathSize], bool fits) {
    return fits ? ZAVOCANVAS_LoadIconFromFile(path) : nullptr;
}
ZAVOCANVAS_IMAGE tryImage(const char (&path)[kPathSize], bool fits, float ratio) {
    return fits ? ZAVOCANVAS_LoadImageFromFileEx(path, static_cast<double>(ratio)) : nullptr;
}

ZAVOCANVAS_ICON replaceIcon(ZAVOCANVAS_ICON old, ZAVOCANVAS_ICON loaded) {
    if (!loaded) return old;
    if (old && old != loaded) ZAVOCANVAS_DestroyIcon(old);
    return loaded;
}
ZAVOCANVAS_IMAGE replaceImage(ZAVOCANVAS_IMAGE old, ZAVOCANVAS_IMAGE loaded) {
    if (!loaded) return old;
    if (old && old != loaded) ZAVOCANVAS_DestroyImage(old);
    return loaded;
}

// Settings reads of the active profile, each with the field's current value as default.
struct ProfileReader {
    const char* p;
    uint32_t color(const char* key, uint32_t current) const {
        return static_cast<uint32_t>(
            ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.%s.color.%s=[%d]", p, key, asInt(current)));
    }
    uint8_t option(const char* key, uint8_t current) const {
        return ZKSETTINGS_GetBoolEx(nullptr, "app.zavoaudio.interface.%s.option.%s=[%d]", p, key,
                                    current ? 1 : 0)
                   ? 1
                   : 0;
    }
    void color(uint32_t& field, const char* key) const { field = color(key, field); }
    void option(uint8_t& field, const char* key) const { field = option(key, field); }
};

// A font size read from key: kept only inside 1..512 points.
float boundedSize(double value, float current, const char* key, const char* a, const char* b) {
    if (value >= 1.0 && value <= 512.0) return static_cast<float>(value);
    if (!(value == static_cast<double>(current)))
        ZKDEBUG_Log(1, "ZAVOCONFIG_UpdateDrawConfig: font size %g of %s%s%s refused", value, a, b, key);
    return current;
}

// Weight and stretch by name; read(key suffix, default name) answers the stored name or null.
template <typename Read> void readWeight(_ZAVOCANVASFONT* font, Read read) {
    const char* weight = ZAVODEFINES_fromFontWeight(static_cast<uint32_t>(font->weight));
    font->weight = static_cast<int32_t>(ZAVODEFINES_toFontWeight(read(true, weight ? weight : "normal")));
    const char* stretch = ZAVODEFINES_fromFontStretch(static_cast<uint32_t>(font->stretch));
    font->stretch =
        static_cast<int32_t>(ZAVODEFINES_toFontStretch(read(false, stretch ? stretch : "unstretched")));
}

void resetFont(_ZAVOCANVASFONT& font, const char* family, int weight = -1) {
    zavoconfig::copyFontName(font.name, sizeof font.name, family);
    font.size = 1.0f;
    if (weight >= 0) font.weight = weight;
}

constexpr const char* kCursorNames[ZAVOCONFIG_CURSORS] = {"Main_Cursor", "Play_Cursor", "Capture_Cursor",
                                                          "Insert_Cursor", "Linked_Cursor"};

struct OverlaySlot {
    int slot;
    const char* name;
};
constexpr OverlaySlot kOverlayIcons[] = {
    {3, "toolbar_lock"},
    {5, "undo"},
    {6, "redo"},
    {7, "cut"},
    {8, "copy"},
    {9, "paste"},
    {10, "clear"},
    {11, "trim"},
    {12, "fadein"},
    {13, "fadeout"},
    {14, "normalize"},
    {15, "silence"},
    {16, "reverse"},
    {17, "zoom_in"},
    {18, "zoom_out"},
    {19, "zoom_restore"},
    {20, "zoom_selection"},
    {21, "zoom_back"},
    {22, "zoom_in_vert"},
    {23, "zoom_out_vert"},
    {24, "zoom"},
    {25, "zoom_return"},
    {26, "zoom_lock"},
    {27, "drag"},
    {28, "drag_screenshot"},
    {29, "speed"},
    {32, "apply"},
    {33, "cancel"},
    {34, "volume"},
    {35, "speed"},
    {41, "save"},
    {42, "waveform"},
    {43, "spectrogram"},
    {44, "wavespec"},
    {45, "powerform"},
    {46, "spectrogram_config"},
    {47, "dynamic_range"},
    {49, "level_meter"},
    {50, "toolbar_lock"},
    {52, "reset"},
    {73, "select_fadein_curve"},
    {74, "select_fadeout_curve"},
    {75, "select_fadein_curve"},
    {76, "select_fadeout_curve"},
    {77, "link_curves"},
    {78, "cutmode"},
    {79, "clearmode"},
    {80, "fade_in_curve"},
    {81, "fade_out_curve"},
    {82, "levelramp"},
    {83, "fadeout_fadein_curve"},
    {84, "crossfade_curve"},
    {85, "audioducking"},
    {86, "visualpaste"},
    {87, "visualcut"},
    {89, "visualpaste_all_layers"},
    {90, "visualpaste_signal_layer"},
    {91, "visualpaste_pasted_layer"},
    {92, "apply"},
    {93, "cancel"},
};

constexpr const char* kSliderPieces[ZAVOCONFIG_SLIDER_PIECES] = {"slider/background_left",
                                                                 "slider/background_on",
                                                                 "slider/background_off",
                                                                 "slider/background_right",
                                                                 "slider/thumb",
                                                                 "slider/thumb_pressed",
                                                                 "slider/background_left_disabled",
                                                                 "slider/background_on_disabled",
                                                                 "slider/background_off_disabled",
                                                                 "slider/background_right_disabled",
                                                                 "slider/thumb_disabled"};

ZAVOCANVAS_ICON genericIcon(ZAVOCANVAS_ICON old, const char* name) {
    char path[kPathSize];
    const bool fits = formatPath(path, ":/zavodraw/generic/%s.png", name);
    return replaceIcon(old, tryIcon(path, fits));
}

void loadResources(_ZAVODRAWCONFIG& c, const char* p, float ratio) {
    c.cursorSlider = genericIcon(c.cursorSlider, "CursorSlider");
    c.cursorSliderRed = genericIcon(c.cursorSliderRed, "CursorSliderRed");
    c.crossCursor = genericIcon(c.crossCursor, "cross_cursor");
    struct {
        ZAVOCANVAS_ICON* field;
        const char* name;
    } icons[] = {{&c.zoomFull, "ZoomFull"},
                 {&c.zoomIn, "ZoomIn"},
                 {&c.zoomOut, "ZoomOut"},
                 {&c.zoomSelection, "ZoomSelection"},
                 {&c.zoomVertIn, "ZoomVertIn"},
                 {&c.zoomVertOut, "ZoomVertOut"},
                 {&c.activeSelectionSlider, "ActiveSelectionSlider"},
                 {&c.selectionSlider, "SelectionSlider"},
                 {&c.regionSlider, "RegionSlider"},
                 {&c.loopSlider, "LoopSlider"},
                 {&c.markerSlider, "MarkerSlider"},
                 {&c.toolbarGrip, "overlay/grip_gray"}};
    for (auto& i : icons)
        *i.field = ZAVOCONFIG_LoadProfileIcon(*i.field, i.name, p);
    char name[kPathSize];
    for (const auto& o : kOverlayIcons) {
        std::snprintf(name, sizeof name, "overlay/%s", o.name);
        c.overlayIcons[o.slot] = ZAVOCONFIG_LoadProfileIcon(c.overlayIcons[o.slot], name, p);
    }
    for (int i = 0; i < ZAVOCONFIG_SLIDER_PIECES; ++i)
        c.sliderPieces[i] = ZAVOCONFIG_LoadProfileImage(c.sliderPieces[i], kSliderPieces[i], p, ratio);
    c.arrowLeft = ZAVOCONFIG_LoadProfileImage(c.arrowLeft, "objects/arrow_left", p, ratio);
    c.arrowRight = ZAVOCONFIG_LoadProfileImage(c.arrowRight, "objects/arrow_right", p, ratio);
    c.removeMarker = ZAVOCONFIG_LoadProfileIcon(c.removeMarker, "objects/remove_marker", p);
    c.removeRegion = ZAVOCONFIG_LoadProfileIcon(c.removeRegion, "objects/remove_region", p);
    c.volume33 = ZAVOCONFIG_LoadProfileImage(c.volume33, "Volume33", p, ratio);
    c.volume66 = ZAVOCONFIG_LoadProfileImage(c.volume66, "Volume66", p, ratio);
    c.volumeOff = ZAVOCONFIG_LoadProfileImage(c.volumeOff, "VolumeOff", p, ratio);
    c.volumeOn = ZAVOCONFIG_LoadProfileImage(c.volumeOn, "VolumeOn", p, ratio);
    c.powerLevel = ZAVOCONFIG_LoadProfileImage(c.powerLevel, "power_level", p, ratio);
}

void loadDisplayImages(_ZAVODISPLAYDRAWCONFIG& d, const char* p, float ratio) {
    d.infinityActive = ZAVOCONFIG_LoadProfileImage(d.infinityActive, "Infinity_Active", p, ratio);
    d.infinityInactive = ZAVOCONFIG_LoadProfileImage(d.infinityInactive, "Infinity_Inactive", p, ratio);
    d.pauseSmall = ZAVOCONFIG_LoadProfileImage(d.pauseSmall, "PauseIconSmall", p, ratio);
    d.playSmall = ZAVOCONFIG_LoadProfileImage(d.playSmall, "PlayIconSmall", p, ratio);
    d.playSmallOff = ZAVOCONFIG_LoadProfileImage(d.playSmallOff, "PlayIconSmallOff", p, ratio);
}

void readColors(_ZAVODRAWCONFIG& c, const ProfileReader& r) {
    r.option(c.lowGraphicsEngine, "Low_Graphics_Engine");
    // 1. Window colours.
    r.color(c.windowBackground, "Window_Background");
    r.color(c.border, "Border");
    r.color(c.borderInactive, "Border_Inactive");
    r.color(c.scaleTick, "Scale_Tick");
    r.color(c.scaleTickInactive, "Scale_Tick_Inactive");
    c.channelSeparator = r.color("channel_separator", c.scaleTick);
    r.color(c.scaleGrid, "Scale_Grid");
    const uint32_t gradientStart =
        r.color("Waveform_Background_Gradient_Start", c.waveformBackgroundGradient[0]);
    const uint32_t gradientEnd = r.color("Waveform_Background_Gradient_End", c.waveformBackgroundGradient[1]);
    c.waveformBackgroundGradient[0] = gradientStart;
    c.waveformBackgroundGradient[1] = gradientEnd;
    c.waveformBackgroundGradient[2] = gradientEnd;
    c.waveformBackgroundGradient[3] = gradientStart;
    r.color(c.scaleBackground, "Scale_Background");
    r.color(c.zeroLine, "WaveForm_Zero_Line");
    r.color(c.inactiveZeroLine, "WaveForm_Inactive_Zero_Line");
    // 2. Waveform (the per-channel slots are read later, after their keys are made).
    r.color(c.waveform[0], "Waveform");
    r.color(c.waveformContour[0], "Waveform_Contour");
    r.color(c.highlight, "Waveform_Highlight");
    r.color(c.highlightBorder, "Waveform_Highlight_Border");
    r.color(c.highlightLabel, "Waveform_Highlight_Label");
    r.color(c.waveformInactive, "Waveform_Inactive");
    r.color(c.waveformInactiveContour, "Waveform_Inactive_Contour");
    // 3. Toolbars, tool buttons and overlays.
    r.color(c.overlayBackground, "Overlay_Background");
    r.color(c.toolbarBackground, "Toolbar_Background");
    c.toolbarDisabledBackground = r.color("Toolbar_Disabled_Background", c.toolbarBackground);
    const char* tbBg[5] = {"Tool_Button_Background", "Tool_Button_Focused_Background",
                           "Tool_Button_Disabled_Background", "Tool_Button_Selected_Background",
                           "Tool_Button_Active_Background"};
    const char* tbText[5] = {"Tool_Button_Text", "Tool_Button_Active_Text", "Tool_Button_Focused_Text",
                             "Tool_Button_Disabled_Text", "Tool_Button_Selected_Text"};
    const char* stbBg[5] = {"Scale_Tool_Button_Background", "Scale_Tool_Button_Focused_Background",
                            "Scale_Tool_Button_Active_Background", "Scale_Tool_Button_Disabled_Background",
                            "Scale_Tool_Button_Selected_Background"};
    const char* stbText[5] = {"Scale_Tool_Button_Text", "Scale_Tool_Button_Active_Text",
                              "Scale_Tool_Button_Focused_Text", "Scale_Tool_Button_Disabled_Text",
                              "Scale_Tool_Button_Selected_Text"};
    for (int i = 0; i < 5; ++i) {
        r.color(c.toolButtonBackground[i], tbBg[i]);
        r.color(c.toolButtonText[i], tbText[i]);
        r.color(c.scaleToolButtonBackground[i], stbBg[i]);
        r.color(c.scaleToolButtonText[i], stbText[i]);
    }
    r.color(c.scaleToolButtonBorder, "Scale_Tool_Button_Border");
    r.color(c.crossfadeZero, "crossfade_zero");
    r.color(c.crossfadeCurve, "crossfade_curve");
    r.color(c.crossfadeBackground, "crossfade_background");
    r.color(c.crossfadeLimiter, "crossfade_limiter");
    r.color(c.crossfadeCenter, "crossfade_center");
    r.color(c.actionNotificationBackground, "Action_Notification_Background");
    r.color(c.actionNotificationText, "Action_Notification_Text");
    r.color(c.waveformInactiveOverlay, "Waveform_Inactive_Overlay");
    // 4. Custom tracks, selections, markers, regions and loops.
    c.customTrackBackground[0] = r.color("Waveform_Background_Gradient_Start", c.customTrackBackground[0]);
    const uint32_t custom = r.color("Custom_Track_Background", c.customTrackBackground[1]);
    for (int i = 1; i < 5; ++i)
        c.customTrackBackground[i] = custom;
    r.color(c.selection, "Selection");
    c.selectionBorder = 0;
    r.color(c.selectionDelete, "Selection_Delete");
    r.color(c.selectionAdd, "Selection_Add");
    r.color(c.markerLine1, "Marker_Line_1");
    r.color(c.markerLine2, "Marker_Line_2");
    r.color(c.markersAreaMarkerBackground, "Markers_Area_Marker_Background");
    r.color(c.markersAreaMarkerSelectedBackground, "Markers_Area_Marker_Selected_Background");
    r.color(c.regionLine1, "Region_Line_1");
    c.regionLine2 = r.color("Region_Line_2", c.regionLine1);
    r.color(c.markersAreaRegionBackground, "Markers_Area_Region_Background");
    r.color(c.loopLine1, "Loop_Line_1");
    c.loopLine2 = r.color("Loop_Line_2", c.loopLine1);
    r.color(c.markersAreaLoopBackground, "Markers_Area_Loop_Background");
    r.color(c.trackGridPosition, "Track_Grid_Position");
    r.color(c.trackGridPositionContour, "Track_Grid_Position_Contour");
    r.color(c.trackGridBox, "Track_Grid_Box");
    r.color(c.trackGridBoxText, "Track_Grid_Box_Text");
    r.color(c.visualToolsBorder, "visualtools_border");
    r.color(c.markerLabelText, "MarkerLabel_Text");
    r.color(c.regionLabelText, "RegionLabel_Text");
    r.color(c.markerLabelFocusedText, "MarkerLabel_Focused_Text");
    r.color(c.regionLabelFocusedText, "RegionLabel_Focused_Text");
    r.color(c.markerFocusedBackground, "Marker_Focused_Background");
    // 5. Cursors.
    char key[64];
    for (int k = 0; k < ZAVOCONFIG_CURSORS; ++k) {
        const auto named = [&](const char* suffix) {
            std::snprintf(key, sizeof key, "%s%s", kCursorNames[k], suffix);
            return key;
        };
        r.color(c.cursorActive[k], named("_Active"));
        r.color(c.cursorActiveBorder[k], named("_Active_Border"));
        r.color(c.cursorInactive[k], named("_Inactive"));
        r.color(c.cursorInactiveBorder[k], named("_Inactive_Border"));
        r.option(c.cursorDrawShadow[k], named("_Draw_Shadow"));
        r.option(c.cursorDrawBorder[k], named("_Draw_Border"));
        r.option(c.cursorDrawSlider[k], named("_Draw_Slider"));
    }
    // 8. Other colours and options.
    r.color(c.levelGuidesBackground, "level_guides_background");
    r.color(c.levelGuidesBackgroundInactive, "level_guides_background_inactive");
    r.color(c.listViewInfoText, "List_View_Info_Text");
    r.color(c.levelMeterGrid, "Level_Meter_Grid");
    r.color(c.levelMeterOffOverlay, "Level_Meter_Off_Overlay");
    r.color(c.levelMeterBorder, "Level_Meter_Border");
    r.color(c.levelMeterBackground, "Level_Meter_Background");
    c.levelMeterUseFullGrid = r.option("Level_Meter_Use_Full_Grid", 1);
    r.color(c.miniLevelMeterBackground, "Mini_Level_Meter_Background");
    r.color(c.miniLevelMeterOffOverlay, "Mini_Level_Meter_Off_Overlay");
    r.color(c.sidebarBackground, "Sidebar_Background");
    r.color(c.sidebarText, "Sidebar_Text");
    c.sidebarInactiveText = r.color("Sidebar_Inactive_Text", c.sidebarText);
    r.color(c.sidebarSelectedText, "Sidebar_Selected_Text");
    c.sidebarSelectedInactiveText = r.color("Sidebar_Selected_Inactive_Text", c.sidebarSelectedText);
    r.color(c.sidebarDisabledText, "Sidebar_Disabled_Text");
    r.color(c.sidebarDisabledSelectedText, "Sidebar_Disabled_Selected_Text");
    r.color(c.sidebarInactiveDisabledSelectedText, "Sidebar_Inactive_Disabled_Selected_Text");
    r.color(c.sidebarSeparator, "Sidebar_Separator");
    r.color(c.sidebarSeparatorSelected, "Sidebar_Separator_Selected");
    r.color(c.sidebarSelection1, "Sidebar_Selection_1");
    r.color(c.sidebarSelection2, "Sidebar_Selection_2");
    r.color(c.sidebarSelectionInactive1, "Sidebar_Selection_Inactive_1");
    r.color(c.sidebarSelectionInactive2, "Sidebar_Selection_Inactive_2");
    r.color(c.sidebarDropTarget1, "Sidebar_Drop_Target_1");
    r.color(c.sidebarDropTarget2, "Sidebar_Drop_Target_2");
    r.color(c.sidebarActiveIndicator, "Sidebar_Active_Indicator");
    r.color(c.sidebarIconBackground, "Sidebar_Icon_Background");
    r.color(c.sidebarProgressBar, "Sidebar_ProgressBar");
    r.color(c.sidebarProgressBarDisabled, "Sidebar_ProgressBar_Disabled");
    r.color(c.sidebarHighlightUnselected, "Sidebar_Highlight_Unselected");
    r.color(c.sidebarHighlightSelected, "Sidebar_Highlight_Selected");
    r.color(c.sidebarProgressBarBackground, "Sidebar_ProgressBar_Background");
    r.color(c.sidebarPlaybackHighlightBackground, "Sidebar_Playback_Highlight_Background");
    c.sidebarBorder = r.option("Sidebar_Border", 0);
    r.color(c.dragOverlayFill, "Drag_Overlay_Fill");
    r.color(c.dragOverlayBorder, "Drag_Overlay_Border");
    r.color(c.propertiesTopWidgetColor1, "Properties_Top_Widget_Color_1");
    r.color(c.propertiesTopWidgetColor2, "Properties_Top_Widget_Color_2");
    r.color(c.propertiesTopWidgetTextColor, "Properties_Top_Widget_Text_Color");
    r.color(c.progressBarOn, "Progress_Bar_On");
    r.color(c.progressBarOff, "Progress_Bar_Off");
    r.color(c.progressBarText, "Progress_Bar_Text");
}

// Per-channel waveform slots: a missing key is written with slot 0's colour, then read.
void readChannelSlots(uint32_t (&colors)[ZAVOCONFIG_COLOR_SLOTS], const char* p, const char* family) {
    for (int n = 1; n < ZAVOCONFIG_COLOR_SLOTS; ++n) {
        if (!ZKSETTINGS_ExistsEx(nullptr, "app.zavoaudio.interface.%s.color.%s_%02d", p, family, n))
            ZKSETTINGS_ChangeEx(nullptr, "app.zavoaudio.interface.%s.color.%s_%02d=%d", p, family, n,
                                asInt(colors[0]));
        colors[n] = static_cast<uint32_t>(ZKSETTINGS_GetIntEx(
            nullptr, "app.zavoaudio.interface.%s.color.%s_%02d=[%d]", p, family, n, asInt(colors[0])));
    }
}

void readRegions(_ZAVODRAWCONFIG& c, const ProfileReader& r) {
    r.color(c.regionDefault, "Region_Default");
    r.color(c.regionSelectedDefault, "Region_Selected_Default");
    r.color(c.regionTextDefault, "Region_Text_Default");
    r.color(c.regionBorderDefault, "Region_Border_Default");
    r.color(c.regionSelectedBorderDefault, "Region_Selected_Border_Default");
    char key[48];
    for (int t = 0; t < ZAVOCONFIG_REGION_TRACKS; ++t) {
        const auto numbered = [&](const char* prefix) {
            std::snprintf(key, sizeof key, "%s%d", prefix, t);
            return key;
        };
        c.regionFill[t] = r.color(numbered("Region_"), c.regionDefault);
        c.regionSelectedFill[t] = r.color(numbered("Region_Selected_"), c.regionSelectedDefault);
        c.regionText[t] = r.color(numbered("Region_Text_"), c.regionTextDefault);
        c.regionBorder[t] = r.color(numbered("Region_Border_"), c.regionBorderDefault);
        c.regionSelectedBorder[t] = r.color(numbered("Region_Selected_Border_"), c.regionSelectedBorderDefault);
    }
    // Tracks 1..23 take a generated palette: the hue turned by 54 degrees per track.
    c.regionFill[1] = kFirstPaletteColor;
    for (int t = 1; t < ZAVOCONFIG_REGION_TRACKS - 1; ++t)
        c.regionFill[t + 1] = ZAVOCOLOR_NextColor(c.regionFill[t], 54.0);
    for (int t = 1; t < ZAVOCONFIG_REGION_TRACKS; ++t)
        c.regionSelectedFill[t] = ZAVOCOLOR_SetAlpha(c.regionFill[t], 0.9);
}

void readDisplay(_ZAVODISPLAYDRAWCONFIG& d, const ProfileReader& r) {
    const char* on[3] = {"Display_On_Gradient_0", "Display_On_Gradient_1", "Display_On_Gradient_2"};
    for (int i = 0; i < 3; ++i)
        r.color(d.onGradient[i], on[i]);
    r.color(d.separatorActive, "Display_Separator_Active");
    r.color(d.separatorInactive, "Display_Separator_Inactive");
    const char* off[3] = {"Display_Off_Gradient_0", "Display_Off_Gradient_1", "Display_Off_Gradient_2"};
    const uint32_t offDefaults[3] = {0xff000000u, 0xff101000u, 0xff202000u};
    for (int i = 0; i < 3; ++i)
        d.offGradient[i] = r.color(off[i], offDefaults[i]);
    struct {
        _ZAVOCANVASFONT* font;
        const char* prefix;
        const char* profileFont;
    } fonts[] = {{&d.displayFont, "libzavo.draw.display.font", "display"},
                 {&d.editFont, "libzavo.draw.display.editfont", "display_edit"},
                 {&d.infoFont, "libzavo.draw.display.infofont", "display_info"},
                 {&d.audioFormatFont, "libzavo.draw.display.audioformatfont", "display_audio_format"}};
    for (auto& f : fonts) {
        ZAVOCONFIG_LoadFontSettings(f.font, f.prefix);
        ZAVOCONFIG_LoadProfileFont(f.font, r.p, f.profileFont);
    }
}

void fitFonts(_ZAVODRAWCONFIG& c) {
    ZAVOCANVAS_AdjustFontSize(&c.scaleFont, "+30000", 47, 9);
    ZAVOCANVAS_AdjustFontSizeForHeight(&c.channelIdFont, "0", 12);
    ZAVOCANVAS_AdjustFontSizeForHeight(&c.toolControlFont, "0", 8);
    ZAVOCANVAS_AdjustFontSizeForHeight(&c.overlayLabelFont, "0", 13);
    ZAVOCANVAS_AdjustFontSizeForHeight(&c.highlightLabelFont, "0", 8);
}

// The profile name a load uses: a known name in its own spelling, a registered profile's name,
// else "aqua".
std::string resolveProfileName(const char* name) {
    if (!name) return "aqua";
    for (const char* known : kKnownProfiles)
        if (strcasecmp(name, known) == 0) return known;
    if (zavoconfig::validProfileName(name) &&
        ZKSETTINGS_GetBoolEx(nullptr, "app.zavoaudio.interface.%s.profile_is_valid=0", name))
        return name;
    return "aqua";
}

} // namespace

extern "C" {

ZAVO_API ZAVOCANVAS_ICON ZAVOCONFIG_LoadProfileIcon(ZAVOCANVAS_ICON old, const char* name,
                                                    const char* profile) {
    if (!name) return old;
    char path[kPathSize];
    if (profile && zavoconfig::validProfileName(profile)) {
        for (const std::string& p : fallbackChain(profile)) {
            const bool fits = formatPath(path, ":/zavodraw/%s/%s.png", p.c_str(), name);
            if (ZAVOCANVAS_ICON icon = tryIcon(path, fits)) return replaceIcon(old, icon);
        }
        const bool fits = formatPath(path, ":/zavodraw/classic/%s.png", name);
        if (ZAVOCANVAS_ICON icon = tryIcon(path, fits)) return replaceIcon(old, icon);
    }
    const bool fits = formatPath(path, ":/zavodraw/generic/%s.png", name);
    return replaceIcon(old, tryIcon(path, fits));
}

ZAVO_API ZAVOCANVAS_IMAGE ZAVOCONFIG_LoadProfileImage(ZAVOCANVAS_IMAGE old, const char* name,
                                                      const char* profile, float ratio) {
    if (!name) return old;
    char path[kPathSize];
    if (profile && zavoconfig::validProfileName(profile)) {
        for (const std::string& p : fallbackChain(profile)) {
            const bool fits = formatPath(path, "%sresources/%s/%s.png", ":/ZAVO/", p.c_str(), name);
            if (ZAVOCANVAS_IMAGE image = tryImage(path, fits, ratio)) return replaceImage(old, image);
        }
        const bool fits = formatPath(path, ":/zavodraw/%s/%s.png", profile, name);
        if (ZAVOCANVAS_IMAGE image = tryImage(path, fits, ratio)) return replaceImage(old, image);
    }
    bool fits = formatPath(path, "%sresources/%s.png", ":/ZAVO/", name);
    if (ZAVOCANVAS_IMAGE image = tryImage(path, fits, ratio)) return replaceImage(old, image);
    fits = formatPath(path, ":/zavodraw/classic/%s.png", name);
    return replaceImage(old, tryImage(path, fits, ratio));
}

ZAVO_API void ZAVOCONFIG_LoadProfileFont(_ZAVOCANVASFONT* font, const char* profile, const char* fontName) {
    if (!font || !profile || !fontName) return;
    const char* p = profile;
    const char* n = fontName;
    const char* family =
        ZKSETTINGS_GetStringEx(nullptr, "app.zavoaudio.interface.%s.fontname.%s_Font=[%s]", p, n, font->name);
    if (family) zavoconfig::copyFontName(font->name, sizeof font->name, family);
    const double size = ZKSETTINGS_GetFloatEx(nullptr, "app.zavoaudio.interface.%s.fontsize.%s_Font=[%f]", p,
                                              n, static_cast<double>(font->size));
    font->size = boundedSize(size, font->size, "_Font", n, "");
    font->shadow = ZKSETTINGS_GetBoolEx(nullptr, "app.zavoaudio.interface.%s.option.%s_Font_Shadow=[%d]", p,
                                        n, font->shadow ? 1 : 0)
                       ? 1
                       : 0;
    int64_t c = ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.%s.color.%s_Font=[%d]", p, n,
                                    asInt(font->color));
    c = ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.%s.color.%s_Font_Active=[%d]", p, n,
                            asInt(static_cast<uint32_t>(c)));
    font->color = static_cast<uint32_t>(c);
    c = ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.%s.color.%s_Inactive_Font=[%d]", p, n,
                            asInt(font->inactiveColor));
    c = ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.%s.color.%s_Font_Inactive=[%d]", p, n,
                            asInt(static_cast<uint32_t>(c)));
    font->inactiveColor = static_cast<uint32_t>(c);
    readWeight(font, [&](bool weight, const char* current) {
        return weight
                   ? ZKSETTINGS_GetStringEx(
                         nullptr, "app.zavoaudio.interface.%s.font_weight.%s_Font_Weight=[%s]", p, n, current)
                   : ZKSETTINGS_GetStringEx(nullptr,
                                            "app.zavoaudio.interface.%s.font_weight.%s_Font_Stretch=[%s]", p,
                                            n, current);
    });
}

ZAVO_API void ZAVOCONFIG_LoadFontSettings(_ZAVOCANVASFONT* font, const char* prefix) {
    if (!font || !prefix) return;
    const char* family = ZKSETTINGS_GetStringEx(nullptr, "%s.FamilyName=[%s]", prefix, font->name);
    if (family) zavoconfig::copyFontName(font->name, sizeof font->name, family);
    font->shadow = ZKSETTINGS_GetBoolEx(nullptr, "%s.Properties=[%d]", prefix, font->shadow ? 1 : 0) ? 1 : 0;
    font->color =
        static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "%s.Color=[%d]", prefix, asInt(font->color)));
    font->inactiveColor = static_cast<uint32_t>(
        ZKSETTINGS_GetIntEx(nullptr, "%s.InactiveColor=[%d]", prefix, asInt(font->inactiveColor)));
    const double size =
        ZKSETTINGS_GetFloatEx(nullptr, "%s.Size=[%f]", prefix, static_cast<double>(font->size));
    font->size = boundedSize(size, font->size, ".Size", prefix, "");
    readWeight(font, [&](bool weight, const char* current) {
        return weight ? ZKSETTINGS_GetStringEx(nullptr, "%s.Weight=[%s]", prefix, current)
                      : ZKSETTINGS_GetStringEx(nullptr, "%s.Stretch=[%s]", prefix, current);
    });
}

ZAVO_API ReturnStatus ZAVOCONFIG_UpdateDrawConfig(const char* profile, float pixelRatio) {
    _ZAVODRAWCONFIG& c = *ZAVOCONFIG_GetCurrentDrawConfig();
    _ZAVODISPLAYDRAWCONFIG& d = *ZAVOCONFIG_GetCurrentDisplayDrawConfig();
    const std::string name = resolveProfileName(profile);
    const char* p = name.c_str();
    if (!std::isfinite(pixelRatio) || pixelRatio <= 0) pixelRatio = 1.0f;
    const bool gui = guiAvailable();
    ZAVOCOLORMAP_Initialze();
    // Icons, images and fitting need a graphical application; without one they are left as they are.
    if (gui) loadResources(c, p, pixelRatio);
    const char* system = ZAVOCONFIG_DefaultSystemFont();
    resetFont(c.scaleFont, system, 5);
    resetFont(c.toolControlFont, system);
    resetFont(c.channelIdFont, system);
    resetFont(c.highlightLabelFont, system);
    resetFont(c.overlayLabelFont, "Forgotten Futurist");
    const ProfileReader r{p};
    readColors(c, r);
    readChannelSlots(c.waveform, p, "Waveform");
    readChannelSlots(c.waveformContour, p, "Waveform_Contour");
    readRegions(c, r);
    ZAVOCONFIG_LoadProfileFont(&c.scaleFont, p, "Scale");
    ZAVOCONFIG_LoadProfileFont(&c.toolControlFont, p, "Tool_Control");
    ZAVOCONFIG_LoadProfileFont(&c.overlayLabelFont, p, "Overlay_Label");
    ZAVOCONFIG_LoadProfileFont(&c.channelIdFont, p, "ChannelId");
    c.selectedRegionBorder =
        static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.selectedregionbordercolor"));
    c.regionFocusBorder =
        static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.regionfocusbordercolor"));
    c.showChannelSeparator = ZKSETTINGS_GetBoolEx(nullptr, "libzavo.zavocanvas.show_channel_separator=[%d]",
                                                  c.showChannelSeparator ? 1 : 0);
    c.showRegionHover =
        ZKSETTINGS_GetBoolEx(nullptr, "libzavo.zavocanvas.show_region_hover=[%d]", c.showRegionHover ? 1 : 0);
    ZAVOCONFIG_LoadFontSettings(&c.regionTextFont, "libzavo.draw.RegionTextFont");
    ZAVOCONFIG_LoadFontSettings(&c.phoneticTextFont, "libzavo.draw.PhoneticTextFont");
    ZAVOCONFIG_LoadFontSettings(&c.markersAreaTextFont, "libzavo.draw.markersareatextfont");
    ZAVOCONFIG_LoadFontSettings(&c.selectorFont, "libzavo.draw.SelectorFont");
    ZAVOCONFIG_LoadFontSettings(&c.selectingLabelInfoFont, "libzavo.draw.selectinglabelinfofont");
    if (gui) loadDisplayImages(d, p, pixelRatio);
    readDisplay(d, r);
    if (gui) fitFonts(c);
    ++c.generation;
    ++d.generation;
    c.valid = 1;
    d.valid = 1;
    return 1;
}

} // extern "C"
