// The colour-profile key scheme: the colour and option keys every profile carries, a profile
// made as a copy of a base, and the keys that later versions derive from others.
#include <cmath>
#include <cstring>

#include "config/config_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

namespace {
constexpr const char* kSchemeKeyPrefix = "app.zavoaudio.interface.";
} // namespace

const char* const zavoconfig::kSchemeColorKeys[zavoconfig::kSchemeColorCount] = {
    "window_background",
    "waveform_background_gradient_start",
    "waveform_background_gradient_end",
    "custom_track_background",
    "waveform",
    "waveform_01",
    "waveform_02",
    "waveform_03",
    "waveform_04",
    "waveform_contour",
    "waveform_contour_01",
    "waveform_contour_02",
    "waveform_contour_03",
    "waveform_contour_04",
    "waveform_inactive",
    "waveform_inactive_contour",
    "waveform_inactive_overlay",
    "waveform_zero_line",
    "waveform_inactive_zero_line",
    "waveform_highlight",
    "border",
    "border_inactive",
    "overlay_background",
    "level_guides_background",
    "level_guides_background_inactive",
    "drag_overlay_fill",
    "drag_overlay_border",
    "scale_background",
    "scale_grid",
    "scale_tick",
    "scale_tick_inactive",
    "scale_font_active",
    "scale_font_inactive",
    "track_grid_position",
    "toolbar_background",
    "toolbar_disabled_background",
    "tool_button_focused_background",
    "tool_button_disabled_background",
    "tool_button_selected_background",
    "tool_button_text",
    "tool_button_focused_text",
    "tool_button_disabled_text",
    "tool_button_selected_text",
    "tool_control_font_active",
    "tool_control_font_inactive",
    "scale_tool_button_background",
    "scale_tool_button_active_background",
    "scale_tool_button_border",
    "scale_tool_button_focused_background",
    "scale_tool_button_disabled_background",
    "scale_tool_button_selected_background",
    "scale_tool_button_text",
    "scale_tool_button_focused_text",
    "scale_tool_button_disabled_text",
    "scale_tool_button_selected_text",
    "main_cursor_active",
    "main_cursor_inactive",
    "main_cursor_active_border",
    "main_cursor_inactive_border",
    "play_cursor_active",
    "play_cursor_inactive",
    "play_cursor_active_border",
    "play_cursor_inactive_border",
    "capture_cursor_active",
    "capture_cursor_inactive",
    "capture_cursor_active_border",
    "capture_cursor_inactive_border",
    "insert_cursor_active",
    "insert_cursor_inactive",
    "insert_cursor_active_border",
    "insert_cursor_inactive_border",
    "linked_cursor_active",
    "linked_cursor_inactive",
    "linked_cursor_active_border",
    "linked_cursor_inactive_border",
    "selection",
    "selection_delete",
    "selection_add",
    "markers_area_region_background",
    "markers_area_loop_background",
    "markers_area_marker_background",
    "marker_line_1",
    "marker_line_2",
    "region_line_1",
    "region_line_2",
    "loop_line_1",
    "loop_line_2",
    "markerlabel_text",
    "markerlabel_focused_text",
    "regionlabel_text",
    "regionlabel_focused_text",
    "marker_focused_background",
    "region_default",
    "region_selected_default",
    "region_text_default",
    "region_border_default",
    "region_selected_border_default",
    "region_0",
    "region_1",
    "region_2",
    "region_3",
    "region_4",
    "region_5",
    "region_6",
    "region_7",
    "region_8",
    "region_9",
    "region_10",
    "region_11",
    "region_12",
    "region_13",
    "region_14",
    "region_15",
    "region_16",
    "region_17",
    "region_18",
    "region_19",
    "region_selected_0",
    "region_selected_1",
    "region_selected_2",
    "region_selected_3",
    "region_selected_4",
    "region_selected_5",
    "region_selected_6",
    "region_selected_7",
    "region_selected_8",
    "region_selected_9",
    "region_selected_10",
    "region_selected_11",
    "region_selected_12",
    "region_selected_13",
    "region_selected_14",
    "region_selected_15",
    "region_selected_16",
    "region_selected_17",
    "region_selected_18",
    "region_selected_19",
    "region_text_0",
    "region_text_1",
    "region_text_2",
    "region_text_3",
    "region_text_4",
    "region_text_5",
    "region_text_6",
    "region_text_7",
    "region_text_8",
    "region_text_9",
    "region_text_10",
    "region_text_11",
    "region_text_12",
    "region_text_13",
    "region_text_14",
    "region_text_15",
    "region_text_16",
    "region_text_17",
    "region_text_18",
    "region_text_19",
    "region_border_0",
    "region_border_1",
    "region_border_2",
    "region_border_3",
    "region_border_4",
    "region_border_5",
    "region_border_6",
    "region_border_7",
    "region_border_8",
    "region_border_9",
    "region_border_10",
    "region_border_11",
    "region_border_12",
    "region_border_13",
    "region_border_14",
    "region_border_15",
    "region_border_16",
    "region_border_17",
    "region_border_18",
    "region_border_19",
    "region_selected_border_0",
    "region_selected_border_1",
    "region_selected_border_2",
    "region_selected_border_3",
    "region_selected_border_4",
    "region_selected_border_5",
    "region_selected_border_6",
    "region_selected_border_7",
    "region_selected_border_8",
    "region_selected_border_9",
    "region_selected_border_10",
    "region_selected_border_11",
    "region_selected_border_12",
    "region_selected_border_13",
    "region_selected_border_14",
    "region_selected_border_15",
    "region_selected_border_16",
    "region_selected_border_17",
    "region_selected_border_18",
    "region_selected_border_19",
    "crossfade_zero",
    "crossfade_curve",
    "crossfade_background",
    "crossfade_limiter",
    "crossfade_center",
    "visualtools_border",
    "action_notification_background",
    "action_notification_text",
    "overlay_label_font_active",
    "overlay_label_font_inactive",
    "channelid_font_active",
    "channelid_font_inactive",
    "display_on_gradient_0",
    "display_on_gradient_1",
    "display_on_gradient_2",
    "display_off_gradient_0",
    "display_off_gradient_1",
    "display_off_gradient_2",
    "display_separator_active",
    "display_separator_inactive",
    "display_font",
    "display_inactive_font",
    "display_edit_font",
    "display_edit_inactive_font",
    "display_info_font",
    "display_info_inactive_font",
    "display_audio_format_font",
    "display_audio_format_inactive_font",
    "sidebar_background",
    "sidebar_text",
    "sidebar_inactive_text",
    "sidebar_selected_text",
    "sidebar_selected_inactive_text",
    "sidebar_disabled_text",
    "sidebar_disabled_selected_text",
    "sidebar_separator",
    "sidebar_separator_selected",
    "sidebar_selection_1",
    "sidebar_selection_2",
    "sidebar_selection_inactive_1",
    "sidebar_selection_inactive_2",
    "sidebar_drop_target_1",
    "sidebar_drop_target_2",
    "sidebar_active_indicator",
    "sidebar_highlight_unselected",
    "sidebar_highlight_selected",
    "sidebar_progressbar",
    "sidebar_progressbar_disabled",
    "sidebar_progressbar_background",
    "sidebar_icon_background",
    "list_view_info_text",
    "level_meter_grid",
    "level_meter_border",
    "level_meter_background",
    "level_meter_off_overlay",
    "mini_level_meter_background",
    "mini_level_meter_off_overlay",
    "properties_top_widget_color_1",
    "properties_top_widget_color_2",
    "properties_top_widget_text_color",
    "progress_bar_on",
    "progress_bar_off",
    "progress_bar_text",
};

const zavoconfig::OptionKey zavoconfig::kSchemeOptionKeys[zavoconfig::kSchemeOptionCount] = {
    {"low_graphics_engine", 0},        {"level_meter_use_full_grid", 1},  {"sidebar_border", 0},
    {"main_cursor_draw_shadow", 0},    {"main_cursor_draw_slider", 0},    {"main_cursor_draw_border", 0},
    {"play_cursor_draw_shadow", 0},    {"play_cursor_draw_slider", 0},    {"play_cursor_draw_border", 0},
    {"capture_cursor_draw_shadow", 0}, {"capture_cursor_draw_slider", 0}, {"capture_cursor_draw_border", 0},
    {"insert_cursor_draw_shadow", 0},  {"insert_cursor_draw_slider", 0},  {"insert_cursor_draw_border", 0},
    {"linked_cursor_draw_shadow", 0},  {"linked_cursor_draw_slider", 0},  {"linked_cursor_draw_border", 1},
    {"scale_font_shadow", 0},          {"tool_control_font_shadow", 0},   {"channelid_font_shadow", 0},
};

const zavoconfig::DerivedKey zavoconfig::kDerivedKeys[zavoconfig::kDerivedCount] = {
    {"tool_button_active_text", "tool_button_text"},
    {"scale_tool_button_active_text", "scale_tool_button_text"},
    {"tool_button_active_background", "tool_button_focused_background"},
    {"track_grid_position_contour", "main_cursor_active_border"},
    {"track_grid_box", "scale_tool_button_selected_background"},
    {"track_grid_box_text", "scale_tool_button_selected_text"},
    {"sidebar_inactive_disabled_selected_text", "sidebar_disabled_selected_text"},
    {"channel_separator", "border"},
    {"sidebar_playback_highlight_background", "waveform"},
    {"markers_area_marker_selected_background", "region_selected_border_default"},
    {"waveform_highlight_label", "scale_tool_button_text"},
    {"waveform_highlight_border", "scale_tool_button_text"},
};

bool zavoconfig::validProfileName(const char* name) {
    if (!name || !*name) return false;
    size_t n = 0;
    for (const char* p = name; *p; ++p, ++n) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (n >= kMaxProfileName || c < 0x20 || c == 0x7f || c == '=' || c == '[' || c == ']' || c == '%')
            return false;
    }
    return true;
}

extern "C" {

ZAVO_API void ZAVOCONFIG_CreateProfileScheme(const char* profile, const char* base) {
    using namespace zavoconfig;
    if (!validProfileName(profile)) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_CreateProfileScheme: refused profile name");
        return;
    }
    if (base && !validProfileName(base)) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_CreateProfileScheme: base name refused, no base for %s", profile);
        base = nullptr;
    }
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    for (const char* key : kSchemeColorKeys) {
        const char* value = "rgba(0,0,0,0)";
        if (base) {
            const char* read =
                ZKSETTINGS_GetStringEx(s, "%s%s.color.%s=[rgba(0,0,0,0)]", kSchemeKeyPrefix, base, key);
            if (read) value = read;
        }
        ZKSETTINGS_SetDefaultEx(s, "%s%s.color.%s=%s", kSchemeKeyPrefix, profile, key, value);
    }
    for (const OptionKey& o : kSchemeOptionKeys) {
        int64_t value = o.fallback;
        if (base)
            value = ZKSETTINGS_GetIntEx(s, "%s%s.option.%s=[%d]", kSchemeKeyPrefix, base, o.key, o.fallback);
        ZKSETTINGS_SetDefaultEx(s, "%s%s.option.%s=%lld", kSchemeKeyPrefix, profile, o.key,
                                static_cast<long long>(value));
    }
}

ZAVO_API void ZAVOCONFIG_AddNewSettings(const char* profile) {
    using namespace zavoconfig;
    if (!validProfileName(profile)) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_AddNewSettings: refused profile name");
        return;
    }
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    for (const DerivedKey& d : kDerivedKeys) {
        if (ZKSETTINGS_ExistsEx(s, "%s%s.color.%s", kSchemeKeyPrefix, profile, d.key)) continue;
        const char* source = ZKSETTINGS_GetStringEx(s, "%s%s.color.%s", kSchemeKeyPrefix, profile, d.source);
        if (source) ZKSETTINGS_SetDefaultEx(s, "%s%s.color.%s=%s", kSchemeKeyPrefix, profile, d.key, source);
    }
}

} // extern "C"
