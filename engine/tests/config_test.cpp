// The draw configuration records, the colour-profile key scheme, the built-in profiles and the
// visual defaults.
#include "zavo/zavo_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_support.h"
#include "zavo/zavo_color.h"
#include "zavokit/zk_list.h"
#include "zavokit/zk_settings.h"

namespace {

constexpr const char* kIf = "app.zavoaudio.interface.";

// "r,g,b,a" (decimal or 0x) to a colour word.
uint32_t word(const std::string& rgba) {
    std::stringstream in(rgba);
    std::string part;
    uint32_t w = 0;
    for (int shift = 0; shift < 32 && std::getline(in, part, ','); shift += 8)
        w |= static_cast<uint32_t>(std::stoul(part, nullptr, 0)) << shift;
    return w;
}

int64_t readInt(const std::string& profile, const std::string& key) {
    return ZKSETTINGS_GetIntEx(nullptr, "%s%s.%s", kIf, profile.c_str(), key.c_str());
}

std::string readText(const std::string& profile, const std::string& key) {
    const char* t = ZKSETTINGS_GetStringEx(nullptr, "%s%s.%s", kIf, profile.c_str(), key.c_str());
    return t ? t : "(none)";
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Keys (lower case, after the profile's name) that a profile holds.
std::set<std::string> profileKeys(const std::string& profile) {
    std::set<std::string> keys;
    _ZKLIST* list = ZKSETTINGS_ListSettingsEx(nullptr, "%s%s.*", kIf, profile.c_str());
    if (!list) return keys;
    const size_t skip = std::strlen(kIf) + profile.size() + 1;
    for (int64_t i = 0; i < ZKLIST_Count(list); ++i)
        keys.insert(lower(static_cast<const char*>(ZKLIST_GetAt(list, i))).substr(skip));
    ZKLIST_DestroyEx(list);
    return keys;
}

struct Expected {
    std::string profile, key, value;
};

// The values the built-in profiles must hold after their reset.
std::vector<Expected> expectedValues() {
    std::ifstream in(std::string(ZAVO_TEST_DATA_DIR) + "/config_profiles.txt");
    std::vector<Expected> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        Expected e;
        std::getline(fields, e.profile, '\t');
        std::getline(fields, e.key, '\t');
        std::getline(fields, e.value, '\t');
        rows.push_back(e);
    }
    return rows;
}

uint32_t paletteColor(int slot) {
    uint32_t c = 0xcc84b020u;
    for (int t = 1; t < slot; ++t)
        c = ZAVOCOLOR_NextColor(c, 54.0);
    return c;
}

// Stored values removed at the end of a test, and the profiles registered again.
class StoredValues {
  public:
    void change(const std::string& keyValue) {
        keys_.push_back(keyValue.substr(0, keyValue.find('=')));
        ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "%s", keyValue.c_str()), 1) << keyValue;
    }
    ~StoredValues() {
        for (const std::string& k : keys_)
            ZKSETTINGS_DeleteEx(nullptr, "%s", k.c_str());
        ZAVOCONFIG_ResetConfiguration();
    }

  private:
    std::vector<std::string> keys_;
};

// ---- Record --------------------------------------------------------------------------------------

TEST(ConfigRecord, LayoutCopyRuleAndSharedHandles) {
    static_assert(offsetof(_ZAVODRAWCONFIG, generation) + sizeof(uint64_t) == sizeof(_ZAVODRAWCONFIG));
    static_assert(offsetof(_ZAVODISPLAYDRAWCONFIG, generation) + sizeof(uint64_t) ==
                  sizeof(_ZAVODISPLAYDRAWCONFIG));
    static_assert(offsetof(_ZAVODRAWCONFIG, valid) == 0 && ZAVOCONFIG_OVERLAY_ICONS == 109);
    _ZAVODRAWCONFIG* cur = ZAVOCONFIG_GetCurrentDrawConfig();
    ASSERT_EQ(cur, ZAVOCONFIG_GetCurrentDrawConfig());
    const _ZAVODRAWCONFIG saved = *cur;
    for (int slot : {88, 94, 100, 108})
        EXPECT_EQ(cur->overlayIcons[slot], nullptr) << slot;

    auto copy = std::make_unique<_ZAVODRAWCONFIG>();
    *copy = {};
    copy->generation = cur->generation;
    copy->windowBackground = 0x12345678;
    ASSERT_EQ(ZAVOCONFIG_InitDrawConfig(copy.get()), 1);
    EXPECT_EQ(copy->windowBackground, 0x12345678u) << "equal counters: nothing copied";

    // A load: the static record changes and its counter grows by one.
    int handle = 0;
    cur->windowBackground = 0xff010203u;
    cur->zoomIn = &handle;
    cur->generation += 1;
    ASSERT_EQ(ZAVOCONFIG_GetDrawConfig(copy.get()), 1);
    EXPECT_EQ(copy->generation, cur->generation);
    EXPECT_EQ(copy->windowBackground, 0xff010203u);
    EXPECT_EQ(copy->zoomIn, &handle) << "handles are shared, not duplicated";
    EXPECT_EQ(std::memcmp(copy.get(), cur, sizeof *cur), 0);
    cur->windowBackground = 0xff999999u; // changed without a load: the copy stays
    ASSERT_EQ(ZAVOCONFIG_GetDrawConfig(copy.get()), 1);
    EXPECT_EQ(copy->windowBackground, 0xff010203u);

    _ZAVODISPLAYDRAWCONFIG* disp = ZAVOCONFIG_GetCurrentDisplayDrawConfig();
    const _ZAVODISPLAYDRAWCONFIG savedDisp = *disp;
    _ZAVODISPLAYDRAWCONFIG dcopy{};
    disp->separatorActive = 0xff00ff00u;
    disp->generation += 1;
    ASSERT_EQ(ZAVOCONFIG_InitDisplayDrawConfig(&dcopy), 1);
    EXPECT_EQ(dcopy.separatorActive, 0xff00ff00u);
    disp->separatorActive = 0;
    ASSERT_EQ(ZAVOCONFIG_GetDisplayDrawConfig(&dcopy), 1);
    EXPECT_EQ(dcopy.separatorActive, 0xff00ff00u);
    *cur = saved;
    *disp = savedDisp;
}

TEST(ConfigRecord, NullDestinationsAndRegionTextSeams) {
    EXPECT_EQ(ZAVOCONFIG_GetDrawConfig(nullptr), 0);
    EXPECT_EQ(ZAVOCONFIG_InitDrawConfig(nullptr), 0);
    EXPECT_EQ(ZAVOCONFIG_GetDisplayDrawConfig(nullptr), 0);
    EXPECT_EQ(ZAVOCONFIG_InitDisplayDrawConfig(nullptr), 0);
    EXPECT_EQ(ZAVOCONFIG_GetRegionTextFont(nullptr), 0);

    _ZAVODRAWCONFIG* cur = ZAVOCONFIG_GetCurrentDrawConfig();
    const _ZAVODRAWCONFIG saved = *cur;
    cur->regionText[23] = 0xff00aa00u;
    EXPECT_EQ(ZAVOCONFIG_GetProfileRegionTextColor(23), 0xff00aa00u);
    for (int bad : {-1, 24, std::numeric_limits<int>::min()})
        EXPECT_EQ(ZAVOCONFIG_GetProfileRegionTextColor(bad), 0u);
    _ZAVOCANVASFONT f{};
    cur->valid = 0;
    EXPECT_EQ(ZAVOCONFIG_GetRegionTextFont(&f), 0) << "nothing loaded: the caller keeps its own font";
    cur->valid = 1;
    std::strcpy(cur->regionTextFont.name, "Region Face");
    cur->regionTextFont.size = 11.5f;
    ASSERT_EQ(ZAVOCONFIG_GetRegionTextFont(&f), 1);
    EXPECT_STREQ(f.name, "Region Face");
    EXPECT_EQ(f.size, 11.5f);
    *cur = saved;
}

TEST(ConfigRecord, SystemFontAndWindowBackground) {
    const std::string before = ZAVOCONFIG_DefaultSystemFont();
    EXPECT_EQ(ZAVOCONFIG_SetDefaultSystemFont(nullptr), 0);
    EXPECT_EQ(ZAVOCONFIG_DefaultSystemFont(), std::string(before));
    const std::string hundred(100, 'F');
    ASSERT_EQ(ZAVOCONFIG_SetDefaultSystemFont(hundred.c_str()), 1);
    EXPECT_EQ(std::string(ZAVOCONFIG_DefaultSystemFont()), hundred.substr(0, 79));
    // A multi-byte character across the limit is left out whole.
    const std::string cut = std::string(78, 'a') + "\xc3\xa9";
    ASSERT_EQ(ZAVOCONFIG_SetDefaultSystemFont(cut.c_str()), 1);
    EXPECT_EQ(std::string(ZAVOCONFIG_DefaultSystemFont()), std::string(78, 'a'));
    ASSERT_EQ(ZAVOCONFIG_SetDefaultSystemFont("Tahoma"), 1);
    EXPECT_STREQ(ZAVOCONFIG_DefaultSystemFont(), "Tahoma");

    _ZAVODRAWCONFIG* cur = ZAVOCONFIG_GetCurrentDrawConfig();
    const uint32_t window = cur->windowBackground;
    ASSERT_EQ(ZAVOCONFIG_SetSystemBackgrondColor(0xff102030u), 1);
    EXPECT_EQ(ZAVOCONFIG_WindowBackgroundColor(), 0xff102030u);
    EXPECT_EQ(cur->systemWindowBackground, 0xff102030u);
    EXPECT_EQ(cur->windowBackground, window) << "two distinct fields";
}

// ---- Key scheme ------------------------------------------------------------------------------

TEST(ConfigScheme, NullBaseGivesTransparentColoursAndOptionDefaults) {
    ZAVOCONFIG_CreateProfileScheme("t_scheme_null", nullptr);
    const std::set<std::string> keys = profileKeys("t_scheme_null");
    int colours = 0, options = 0, on = 0;
    for (const std::string& k : keys) {
        if (k.rfind("color.", 0) == 0) {
            ++colours;
            EXPECT_EQ(readText("t_scheme_null", k), "rgba(0,0,0,0)") << k;
        } else if (k.rfind("option.", 0) == 0) {
            ++options;
            if (readInt("t_scheme_null", k) == 1) ++on;
        }
    }
    EXPECT_EQ(colours, 260);
    EXPECT_EQ(options, 21);
    EXPECT_EQ(on, 2);
    EXPECT_EQ(readInt("t_scheme_null", "option.level_meter_use_full_grid"), 1);
    EXPECT_EQ(readInt("t_scheme_null", "option.linked_cursor_draw_border"), 1);
    // The scheme's keys are exactly classic's: its 260 colours, 21 options and nothing derived.
    std::set<std::string> classic;
    for (const Expected& e : expectedValues())
        if (e.profile == "classic") classic.insert(e.key);
    for (const std::string& k : keys)
        EXPECT_TRUE(classic.count(k) || k.rfind("color.region_", 0) == 0) << k;
    EXPECT_FALSE(keys.count("color.channel_separator"));
    EXPECT_FALSE(keys.count("color.tool_button_background"));
}

TEST(ConfigScheme, PartialAndStoredBaseValues) {
    StoredValues stored;
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_part_base.color.waveform=rgba(1,2,3,4)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_part_base.color.Scale_Grid=rgba(0x0a,0x0B,12,13)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_part_base.option.sidebar_border=1", kIf);
    stored.change(std::string(kIf) + "t_part_base.color.border=rgba(9,9,9,9)");
    ZAVOCONFIG_CreateProfileScheme("t_part", "t_part_base");
    EXPECT_EQ(readText("t_part", "color.waveform"), "rgba(1,2,3,4)");
    EXPECT_EQ(readInt("t_part", "color.scale_grid"), word("10,11,12,13"));
    EXPECT_EQ(readText("t_part", "color.border"), "rgba(9,9,9,9)") << "the user's base value is copied";
    EXPECT_EQ(readText("t_part", "color.selection"), "rgba(0,0,0,0)");
    EXPECT_EQ(readInt("t_part", "option.sidebar_border"), 1);
    EXPECT_EQ(readInt("t_part", "option.level_meter_use_full_grid"), 1);
    EXPECT_EQ(readInt("t_part", "option.main_cursor_draw_shadow"), 0);
    // A value stored for the profile itself keeps precedence over a new scheme run.
    stored.change(std::string(kIf) + "t_part.color.waveform=rgba(7,7,7,7)");
    ZAVOCONFIG_CreateProfileScheme("t_part", nullptr);
    EXPECT_EQ(readText("t_part", "color.waveform"), "rgba(7,7,7,7)");
    EXPECT_EQ(readText("t_part", "color.scale_grid"), "rgba(0,0,0,0)");
}

TEST(ConfigScheme, DerivedKeysOnlyWhenMissing) {
    ZAVOCONFIG_CreateProfileScheme("t_derive", nullptr);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_derive.color.scale_tool_button_text=rgba(1,1,1,255)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_derive.color.scale_tool_button_selected_background=rgba(2,2,2,255)",
                            kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_derive.color.border=rgba(3,3,3,255)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_derive.color.track_grid_box=rgba(4,4,4,255)", kIf);
    ZAVOCONFIG_AddNewSettings("t_derive");
    EXPECT_EQ(readText("t_derive", "color.track_grid_box"), "rgba(4,4,4,255)") << "its own value holds";
    EXPECT_EQ(readText("t_derive", "color.channel_separator"), "rgba(3,3,3,255)");
    EXPECT_EQ(readInt("t_derive", "color.Waveform_Highlight_Label"), word("1,1,1,255")) << "mixed-case read";
    ZAVOCONFIG_CreateProfileScheme("t_derive2", nullptr);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_derive2.color.scale_tool_button_selected_background=rgba(5,6,7,8)",
                            kIf);
    ZAVOCONFIG_AddNewSettings("t_derive2");
    EXPECT_EQ(readText("t_derive2", "color.track_grid_box"), "rgba(5,6,7,8)");
    // A second call changes nothing, even after the source changed.
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_derive2.color.scale_tool_button_selected_background=rgba(9,9,9,9)",
                            kIf);
    const uint64_t stamp = ZKSETTINGS_GetTimeStampEx(nullptr);
    ZAVOCONFIG_AddNewSettings("t_derive2");
    EXPECT_EQ(ZKSETTINGS_GetTimeStampEx(nullptr), stamp);
    EXPECT_EQ(readText("t_derive2", "color.track_grid_box"), "rgba(5,6,7,8)");
    EXPECT_EQ(profileKeys("t_derive2").size(), 260u + 21u + 12u);
}

TEST(ConfigScheme, HexAndDecimalColoursReadAlike) {
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_hex.color.a=rgba(0x3c,0x88,0xfe,0xFF)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_hex.color.b=rgba(60,136,254,255)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_hex.color.c=rgba(0x3C,0x88,0xFE,255)", kIf);
    ZKSETTINGS_SetDefaultEx(nullptr, "%st_hex.color.d=%d", kIf, static_cast<int32_t>(0xfffe883cu));
    EXPECT_EQ(readInt("t_hex", "color.a"), 0xfffe883c);
    EXPECT_EQ(readInt("t_hex", "color.b"), 0xfffe883c);
    EXPECT_EQ(readInt("t_hex", "color.c"), 0xfffe883c);
    EXPECT_EQ(static_cast<uint32_t>(readInt("t_hex", "color.d")), 0xfffe883cu);
}

TEST(ConfigScheme, NamesThatWouldFormOtherKeysAreRefused) {
    const std::string big(10 * 1024, 'p');
    const std::string over(129, 'q');
    const char* bad[] = {"", "a=b", "x[1]", "pct%s", "ctl\x01", "tab\tname", big.c_str(), over.c_str()};
    for (const char* name : bad) {
        const uint64_t stamp = ZKSETTINGS_GetTimeStampEx(nullptr);
        ZAVOCONFIG_CreateProfileScheme(name, "classic");
        ZAVOCONFIG_AddNewSettings(name);
        EXPECT_EQ(ZKSETTINGS_GetTimeStampEx(nullptr), stamp) << name;
    }
    ZAVOCONFIG_CreateProfileScheme(nullptr, nullptr);
    ZAVOCONFIG_AddNewSettings(nullptr);
    // A base that cannot be a profile counts as none.
    ZAVOCONFIG_CreateProfileScheme("t_badbase", "classic=x");
    EXPECT_EQ(readText("t_badbase", "color.waveform"), "rgba(0,0,0,0)");
    // A name of 128 bytes is still a name.
    const std::string edge(128, 'e');
    ZAVOCONFIG_CreateProfileScheme(edge.c_str(), "classic");
    EXPECT_EQ(readInt(edge, "color.waveform"), word("236,152,0,242"));
}

// ---- Built-in profiles -------------------------------------------------------------------------

// The library's start-up registers the profiles (each test runs in a process of its own).
TEST(ConfigProfiles, StartUpRegistersTheProfiles) {
    EXPECT_EQ(readInt("dark_fusion", "color.waveform"), word("59,153,105,255"));
    EXPECT_EQ(readInt("light_fusion", "color.waveform"), word("73,153,190,236"));
    EXPECT_EQ(readInt("blackandwhite", "profile_is_valid"), 1);
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "%slight_theme.profile_is_valid", kIf))
        << "not reset at start-up";
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "%smacos.profile_is_valid", kIf));
    EXPECT_DOUBLE_EQ(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.general.scaleframeduration=[0.01]"), 0.02);
}

TEST(ConfigProfiles, GivenValuesHoldAfterReset) {
    ASSERT_EQ(ZAVOCONFIG_ResetConfiguration(), 1);
    ZAVOCONFIG_ResetLightThemeProfile();
    ZAVOCONFIG_ResetMacosProfile();
    const std::vector<Expected> rows = expectedValues();
    ASSERT_GT(rows.size(), 1500u);
    std::map<std::string, int> perProfile;
    for (const Expected& e : rows) {
        ++perProfile[e.profile];
        EXPECT_TRUE(ZKSETTINGS_ExistsEx(nullptr, "%s%s.%s", kIf, e.profile.c_str(), e.key.c_str()))
            << e.profile << " " << e.key;
        const int64_t got = readInt(e.profile, e.key);
        const int64_t want = e.key.rfind("option.", 0) == 0 ? std::stoll(e.value) : word(e.value);
        EXPECT_EQ(got, want) << e.profile << " " << e.key << " " << e.value;
    }
    EXPECT_EQ(perProfile["classic"], 260 - 38 + 12 + 21) << "every key but the palette fills";
    EXPECT_EQ(perProfile.size(), 13u);
    for (const char* p :
         {"classic", "aqua", "light", "dark_aqua", "dark_classic", "dark_mojave", "dark_fusion",
          "light_fusion", "light_mojave", "debug", "blackandwhite", "light_theme", "macos"}) {
        EXPECT_EQ(readInt(p, "profile_is_valid"), 1) << p;
        const std::set<std::string> keys = profileKeys(p);
        EXPECT_GE(keys.size(), 260u + 21u + 12u) << p;
        for (int slot = 1; slot < 20; ++slot) {
            EXPECT_EQ(readInt(p, "color.region_" + std::to_string(slot)), paletteColor(slot)) << p << slot;
            EXPECT_EQ(readInt(p, "color.region_selected_" + std::to_string(slot)),
                      ZAVOCOLOR_SetAlpha(paletteColor(slot), 0.9))
                << p << slot;
        }
    }
    EXPECT_EQ(readText("classic", "color.tool_button_active_text"), "rgba(0,0,0,0)") << "set, not derived";
    EXPECT_EQ(readInt("debug", "color.channel_separator"), word("255,255,0,255"))
        << "derived from its border";
    EXPECT_EQ(readInt("debug", "color.region_0"), readInt("light", "color.region_0"));
    EXPECT_EQ(readInt("dark_fusion", "color.waveform"), word("59,153,105,255"));
    EXPECT_EQ(readInt("light_fusion", "color.waveform"), word("73,153,190,236"));
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "%sclassic.resources_fallback", kIf));
    EXPECT_EQ(readText("blackandwhite", "resources_fallback"), "light_mojave");
    EXPECT_EQ(readText("macos", "color.tool_button_focused_background"), "rgba(0x3c,0x88,0xfe,0xFF)");
}

// How many keys each profile sets itself: the ten full profiles every one, the three partial
// ones all but those they leave to their base.
TEST(ConfigProfiles, TableCountsPerProfile) {
    std::ifstream in(std::string(ZAVO_TEST_DATA_DIR) + "/../../config/profiles.tsv");
    ASSERT_TRUE(in.good());
    std::set<std::string> scheme, derived;
    ZAVOCONFIG_CreateProfileScheme("t_count", nullptr);
    for (const std::string& k : profileKeys("t_count"))
        scheme.insert(k);
    ZAVOCONFIG_AddNewSettings("t_count");
    for (const std::string& k : profileKeys("t_count"))
        if (!scheme.count(k)) derived.insert(k);
    ASSERT_EQ(scheme.size(), 281u);
    ASSERT_EQ(derived.size(), 12u);
    std::vector<std::string> names;
    std::vector<std::array<int, 3>> counts; // colours, derived, options
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string key, cell;
        std::getline(fields, key, '\t');
        if (key == "key") {
            while (std::getline(fields, cell, '\t'))
                names.push_back(cell);
            counts.assign(names.size(), {0, 0, 0});
            continue;
        }
        for (size_t c = 0; std::getline(fields, cell, '\t'); ++c) {
            ASSERT_LT(c, names.size()) << key;
            if (cell == "-") continue;
            const bool option = key.rfind("option.", 0) == 0;
            if (scheme.count(key))
                ++counts[c][option ? 2 : 0];
            else if (derived.count(key))
                ++counts[c][1];
        }
    }
    const std::map<std::string, std::array<int, 3>> want = {
        {"debug", {217, 7, 20}}, {"light_theme", {207, 0, 14}}, {"macos", {206, 0, 14}}};
    ASSERT_EQ(names.size(), 13u);
    for (size_t c = 0; c < names.size(); ++c) {
        const auto w = want.find(names[c]);
        const std::array<int, 3> expect = w == want.end() ? std::array<int, 3>{260, 12, 21} : w->second;
        EXPECT_EQ(counts[c], expect) << names[c];
    }
}

// The keys debug, light_theme and macos leave to their base.
std::vector<std::string> leftToBase(int level) {
    std::vector<std::string> keys = {"color.level_meter_background", "color.waveform_highlight",
                                     "color.visualtools_border", "option.level_meter_use_full_grid"};
    for (int i = 0; i < 20; ++i) {
        keys.push_back("color.region_" + std::to_string(i));
        keys.push_back("color.region_selected_" + std::to_string(i));
    }
    if (level < 60) return keys;
    for (const char* k :
         {"color.linked_cursor_active", "color.linked_cursor_inactive", "color.linked_cursor_active_border",
          "color.linked_cursor_inactive_border", "color.scale_tool_button_active_background",
          "color.scale_tool_button_border", "color.waveform_03", "color.waveform_04",
          "color.waveform_contour_03", "color.waveform_contour_04", "option.insert_cursor_draw_shadow",
          "option.insert_cursor_draw_slider", "option.insert_cursor_draw_border",
          "option.linked_cursor_draw_shadow", "option.linked_cursor_draw_slider",
          "option.linked_cursor_draw_border"})
        keys.push_back(k);
    if (level > 60) keys.push_back("color.level_meter_border");
    return keys;
}

TEST(ConfigProfiles, UserFallbackReplacesTheBase) {
    StoredValues stored;
    // Tell the two profiles apart in the keys debug takes from its base.
    stored.change(std::string(kIf) + "dark_fusion.color.waveform_highlight=rgba(1,2,3,4)");
    stored.change(std::string(kIf) + "debug.resources_fallback=dark_fusion");
    ZAVOCONFIG_ResetConfiguration();
    const std::vector<std::string> keys = leftToBase(44);
    ASSERT_EQ(keys.size(), 44u);
    for (const std::string& k : keys)
        EXPECT_EQ(readInt("debug", k), readInt("dark_fusion", k)) << k;
    EXPECT_EQ(readText("debug", "color.waveform_highlight"), "rgba(1,2,3,4)");
    EXPECT_NE(readInt("debug", "color.window_background"), readInt("dark_fusion", "color.window_background"));
}

TEST(ConfigProfiles, ResetBeforeTheBaseStartsTransparent) {
    StoredValues stored;
    // As though light had not been registered: the two profiles' base names a profile nobody made.
    stored.change(std::string(kIf) + "light_theme.resources_fallback=t_never_made");
    stored.change(std::string(kIf) + "macos.resources_fallback=t_never_made");
    ZAVOCONFIG_ResetLightThemeProfile();
    ZAVOCONFIG_ResetMacosProfile();
    const std::map<std::string, int> defaults = {{"option.level_meter_use_full_grid", 1},
                                                 {"option.linked_cursor_draw_border", 1}};
    for (const char* p : {"light_theme", "macos"}) {
        const std::vector<std::string> keys = leftToBase(std::string(p) == "macos" ? 61 : 60);
        ASSERT_EQ(keys.size(), std::string(p) == "macos" ? 61u : 60u);
        for (const std::string& k : keys) {
            if (k.rfind("option.", 0) == 0) {
                const auto d = defaults.find(k);
                EXPECT_EQ(readInt(p, k), d == defaults.end() ? 0 : d->second) << p << " " << k;
            } else {
                EXPECT_EQ(readText(p, k), "rgba(0,0,0,0)") << p << " " << k;
            }
        }
        EXPECT_NE(readText(p, "color.window_background"), "rgba(0,0,0,0)") << "its own values stand";
    }
}

TEST(ConfigProfiles, HostileStoredValuesStayBounded) {
    StoredValues stored;
    // Fallback loops, unusable names and malformed colours under the profiles' keys.
    stored.change(std::string(kIf) + "aqua.resources_fallback=dark_aqua");
    stored.change(std::string(kIf) + "light.resources_fallback=light");
    stored.change(std::string(kIf) + "debug.resources_fallback=a=b[c]");
    stored.change(std::string(kIf) + "light.color.waveform_highlight=rgba(5,5,5,5)");
    stored.change(std::string(kIf) + "dark_mojave.resources_fallback=" + std::string(10 * 1024, 'n'));
    stored.change(std::string(kIf) + "classic.color.waveform=rgba(");
    stored.change(std::string(kIf) + "classic.color.border=rgba(1,2,3,4,5)");
    stored.change(std::string(kIf) + "classic.option.sidebar_border=abc");
    ASSERT_EQ(ZAVOCONFIG_ResetConfiguration(), 1);
    // The unusable bases give way to the built-in ones.
    EXPECT_EQ(readText("debug", "color.waveform_highlight"), "rgba(5,5,5,5)");
    EXPECT_EQ(readInt("dark_mojave", "color.window_background"), word("30,30,30,255"));
    // A malformed colour reads as the profile's registered value.
    EXPECT_EQ(readInt("classic", "color.waveform"), word("236,152,0,242"));
    EXPECT_EQ(readInt("classic", "color.border"), word("64,64,64,255"));
    EXPECT_EQ(readInt("classic", "option.sidebar_border"), 0);
    EXPECT_EQ(readInt("light", "color.waveform"), word("222,162,63,220"));
}

// ---- Defaults ----------------------------------------------------------------------------------

TEST(ConfigDefaults, EveryRegisteredDefault) {
    ASSERT_EQ(ZAVOCONFIG_ResetConfiguration(), 1);
    const std::map<std::string, std::string> texts = {
        {"app.zavoaudio.interface.profile", "default_for_ui_mode"},
        {"libzavo.spectral.preset", "narrow"},
        {"libzavo.draw.horzscalekind", "time"},
        {"libzavo.draw.vertscalekind", "sample"},
        {"libzavo.draw.specscalekind", "hz"},
        {"libzavo.draw.scroll_zoom.mode", "mouse"},
        {"libzavo.draw.regiontextfont.familyname", "Tahoma"},
        {"libzavo.draw.PhoneticTextFont.FamilyName", "Doulos SIL"},
        {"libzavo.draw.markersareatextfont.familyname", "Tahoma"},
        {"libzavo.draw.selectorfont.familyname", "Tahoma"},
        {"libzavo.draw.selectinglabelinfofont.familyname", "Tahoma"},
        {"libzavo.draw.display.font.familyname", "Forgotten Futurist"},
        {"libzavo.draw.display.editfont.familyname", "Forgotten Futurist"},
        {"libzavo.draw.display.infofont.familyname", "Arial"},
        {"libzavo.draw.display.audioformatfont.familyname", "Arial"},
        {"app.zavoaudio.interface.default.fontname.Scale_Font", "Tahoma"},
        {"app.zavoaudio.interface.default.fontname.Tool_Control_Font", "Tahoma"},
        {"app.zavoaudio.interface.default.fontname.ChannelId_Font", "Tahoma"},
        {"app.zavoaudio.interface.default.fontname.Overlay_Label_Font", "Forgotten Futurist"},
    };
    for (const auto& [key, value] : texts) {
        const char* got = ZKSETTINGS_GetStringEx(nullptr, "%s", key.c_str());
        EXPECT_STREQ(got ? got : "(none)", value.c_str()) << key;
    }
    const std::map<std::string, double> numbers = {
        {"libzavo.general.scaleframeduration=[0.01]", 0.02},
        {"libzavo.spectral.min_num_bins", 16},
        {"libzavo.spectral.max_num_bins", 4096},
        {"libzavo.spectral.colormaps.viridis", 1},
        {"libzavo.spectral.colormaps.scico", 1},
        {"libzavo.spectral.colormaps.objects", 1},
        {"libzavo.spectral.colormaps.ocean", 1},
        {"libzavo.draw.scroll_zoom.center_focus_rate=[0.5]", 0.2},
        {"libzavo.zavocanvas.beatsconfig.bpm", 60},
        {"libzavo.zavocanvas.beatsconfig.beats_per_bar", 4},
        {"libzavo.zavocanvas.beatsconfig.note", 4},
        {"libzavo.zavocanvas.beatsconfig.is_auto", 0},
        {"libzavo.zavocanvas.smpte_fps", 30},
        {"libzavo.zavocanvas.show_channel_separator", 1},
        {"libzavo.zavocanvas.show_region_hover", 1},
        {"libzavo.draw.hovertime", 500},
        {"libzavo.draw.deactivateselectiontime", 500},
        {"libzavo.draw.zoombyfactorspeed", 0.3},
        {"libzavo.draw.selectingMinDistance", 2},
        {"libzavo.draw.selectingMinTime", 100},
        {"libzavo.draw.maxClickTime", 500},
        {"libzavo.draw.scrollMarginPixel", 15},
        {"libzavo.draw.alwaysallowmasking", 0},
        {"libzavo.draw.regiontextfont.size", 10.0},
        {"libzavo.draw.phonetictextfont.size", 16.0},
        {"libzavo.draw.markersareatextfont.size", 10.5},
        {"libzavo.draw.SelectorFont.Size", 9.6},
        {"libzavo.draw.selectinglabelinfofont.size", 12.0},
        {"libzavo.draw.display.font.size", 32.0},
        {"libzavo.draw.display.editfont.size", 32.0},
        {"libzavo.draw.display.infofont.size", 7.5},
        {"libzavo.draw.display.audioformatfont.size", 8.0},
        {"app.zavoaudio.interface.default.fontsize.Scale_Font", 7.0},
        {"app.zavoaudio.interface.default.fontsize.Tool_Control_Font", 7.0},
        {"app.zavoaudio.interface.default.fontsize.ChannelId_Font", 7.0},
        {"app.zavoaudio.interface.default.fontsize.Overlay_Label_Font", 20.0},
    };
    for (const auto& [key, value] : numbers)
        EXPECT_DOUBLE_EQ(ZKSETTINGS_GetFloatEx(nullptr, "%s", key.c_str()), value) << key;
    EXPECT_TRUE(ZKSETTINGS_GetBoolEx(nullptr, "libzavo.draw.AudioDragActive=[0]"));
    const std::map<std::string, uint32_t> colours = {
        {"libzavo.draw.windowbgcolor", 0xff282800u},
        {"libzavo.draw.selectedregionbordercolor", 0xffffffffu},
        {"libzavo.draw.regionfocusbordercolor", 0xffb0b0b0u},
        {"libzavo.draw.RegionTextFont.Color", 0xffffffffu},
        {"libzavo.draw.regiontextfont.inactivecolor", 0xffffffffu},
        {"libzavo.draw.phonetictextfont.color", 0xffffffffu},
        {"libzavo.draw.phonetictextfont.inactivecolor", 0xffffffffu},
        {"libzavo.draw.markersareatextfont.color", 0xffffffffu},
        {"libzavo.draw.markersareatextfont.inactivecolor", 0xffffffffu},
        {"libzavo.draw.selectorfont.color", 0xffffffffu},
        {"libzavo.draw.selectorfont.inactivecolor", 0xffffffffu},
        {"libzavo.draw.selectinglabelinfofont.color", 0xffffffe0u},
        {"libzavo.draw.selectinglabelinfofont.inactivecolor", 0x7f303020u},
        {"libzavo.draw.display.font.color", 0xff0098ecu},
        {"libzavo.draw.display.font.inactivecolor", 0xff303020u},
        {"libzavo.draw.display.editfont.color", 0xff005680u},
        {"libzavo.draw.display.editfont.inactivecolor", 0xff303020u},
        {"libzavo.draw.display.infofont.color", 0xff005680u},
        {"libzavo.draw.display.infofont.inactivecolor", 0xff303020u},
        {"libzavo.draw.display.audioformatfont.color", 0xff005680u},
        {"libzavo.draw.display.audioformatfont.inactivecolor", 0xff303020u},
    };
    for (const auto& [key, value] : colours)
        EXPECT_EQ(static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "%s", key.c_str())), value) << key;
    // The three presets, row by row.
    struct Preset {
        const char* name;
        int winsize;
    };
    for (const Preset& p : {Preset{"narrow", 256}, Preset{"wide", 40}, Preset{"custom", 40}}) {
        auto f = [&](const char* k) {
            return ZKSETTINGS_GetFloatEx(nullptr, "libzavo.spectral.%s.%s", p.name, k);
        };
        auto t = [&](const char* k) {
            const char* v = ZKSETTINGS_GetStringEx(nullptr, "libzavo.spectral.%s.%s", p.name, k);
            return std::string(v ? v : "(none)");
        };
        EXPECT_EQ(f("fftlen"), 256) << p.name;
        EXPECT_EQ(f("winsize"), p.winsize) << p.name;
        EXPECT_EQ(f("normalize"), 1) << p.name;
        EXPECT_EQ(f("invert"), 0) << p.name;
        EXPECT_EQ(f("dynrange"), 110) << p.name;
        EXPECT_EQ(f("min_dynrange"), 60) << p.name;
        EXPECT_EQ(f("max_dynrange"), 130) << p.name;
        EXPECT_DOUBLE_EQ(f("preemphcoef"), 0.9) << p.name;
        EXPECT_EQ(t("wintype"), "blackman") << p.name;
        EXPECT_EQ(f("use_preenhp_filter"), 1) << p.name;
        EXPECT_EQ(t("colorscheme"), "ce2k") << p.name;
    }
}

TEST(ConfigDefaults, SystemFontAtResetAndStoredValuesSurvive) {
    StoredValues stored;
    stored.change("libzavo.draw.hovertime=800");
    ASSERT_EQ(ZAVOCONFIG_SetDefaultSystemFont("Noto Sans"), 1);
    ZAVOCONFIG_ResetConfiguration();
    ZAVOCONFIG_SetDefaultSystemFont("Tahoma");
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.hovertime"), 800);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libzavo.draw.SelectorFont.FamilyName"), "Noto Sans");
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libzavo.draw.display.font.familyname"),
                 "Forgotten Futurist");
    // The wide preset: window 40, transform 256.
    stored.change("libzavo.spectral.preset=wide");
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "libzavo.spectral.%s.winsize",
                                  ZKSETTINGS_GetStringEx(nullptr, "libzavo.spectral.preset=[narrow]")),
              40);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "libzavo.spectral.wide.fftlen"), 256);
}

TEST(ConfigDefaults, DynamicRange) {
    StoredValues stored;
    ZAVOCONFIG_ResetConfiguration();
    enginetest::Recorder events;
    EXPECT_EQ(ZAVOCONFIG_DynamicRangeValueEx(0), 110.0f);
    EXPECT_EQ(ZAVOCONFIG_SetDynamicRange(110), 1);
    EXPECT_EQ(events.count(ZAVOEVENT_DYNAMIC_RANGE_CHANGED), 0);
    EXPECT_TRUE(ZKSETTINGS_IsDefault(nullptr, "libzavo.spectral.narrow.dynrange")) << "nothing stored";
    EXPECT_EQ(ZAVOCONFIG_SetDynamicRange(90), 1);
    EXPECT_EQ(events.count(ZAVOEVENT_DYNAMIC_RANGE_CHANGED), 1);
    EXPECT_EQ(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.spectral.narrow.dynrange"), 90.0);
    EXPECT_EQ(ZAVOCONFIG_DynamicRangeValueEx(-5), 90.0f);
    EXPECT_EQ(ZAVOCONFIG_SetDynamicRange(90), 1);
    EXPECT_EQ(events.count(ZAVOEVENT_DYNAMIC_RANGE_CHANGED), 1);
    // Refused: nothing stored, nothing sent.
    for (float bad : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        const uint64_t stamp = ZKSETTINGS_GetTimeStampEx(nullptr);
        EXPECT_EQ(ZAVOCONFIG_SetDynamicRange(bad), 0) << bad;
        EXPECT_EQ(ZKSETTINGS_GetTimeStampEx(nullptr), stamp) << bad;
    }
    EXPECT_EQ(events.count(ZAVOEVENT_DYNAMIC_RANGE_CHANGED), 1);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.spectral.narrow.dynrange");
    // Stored values no spectrogram can use read as the registered range.
    for (const char* v : {"abc", "-1", "0", "nan", "inf", "1e30", "2147483648"}) {
        stored.change(std::string("libzavo.spectral.narrow.dynrange=") + v);
        EXPECT_EQ(ZAVOCONFIG_DynamicRangeValueEx(0), 110.0f) << v;
    }
    // The other presets, and a preset name that cannot form a key (read as narrow).
    stored.change("libzavo.spectral.narrow.dynrange=70");
    stored.change("libzavo.spectral.preset=custom");
    EXPECT_EQ(ZAVOCONFIG_DynamicRangeValueEx(0), 110.0f);
    EXPECT_EQ(ZAVOCONFIG_SetDynamicRange(100), 1);
    EXPECT_EQ(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.spectral.custom.dynrange"), 100.0);
    stored.change("libzavo.spectral.preset=x=y");
    EXPECT_EQ(ZAVOCONFIG_DynamicRangeValueEx(0), 70.0f);
    stored.change("libzavo.spectral.preset=" + std::string(10 * 1024, 'w'));
    EXPECT_EQ(ZAVOCONFIG_DynamicRangeValueEx(0), 70.0f);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.spectral.custom.dynrange");
}

// ---- Swatches ----------------------------------------------------------------------------------

} // namespace

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

QColor qcolor(uint32_t w) {
    return QColor(w & 0xff, (w >> 8) & 0xff, (w >> 16) & 0xff, w >> 24);
}

// One picture a profile (a mock of the canvas above the grid of every scheme colour), to judge
// the chosen values by eye: written under config_swatches/ in the working folder.
TEST(ConfigProfiles, SwatchImages) {
    ZAVOCONFIG_ResetConfiguration();
    ZAVOCONFIG_ResetLightThemeProfile();
    ZAVOCONFIG_ResetMacosProfile();
    ASSERT_TRUE(QDir().mkpath("config_swatches"));
    for (const char* p :
         {"classic", "aqua", "light", "dark_aqua", "dark_classic", "dark_mojave", "dark_fusion",
          "light_fusion", "light_mojave", "debug", "blackandwhite", "light_theme", "macos"}) {
        auto c = [&](const char* key) {
            return qcolor(static_cast<uint32_t>(readInt(p, std::string("color.") + key)));
        };
        QImage img(520, 420, QImage::Format_ARGB32_Premultiplied);
        img.fill(c("window_background"));
        QPainter g(&img);
        // Sidebar, scale, waveform area with a wave, zero line, cursor, selection, toolbar, display.
        g.fillRect(0, 0, 90, 220, c("sidebar_background"));
        for (int i = 0; i < 6; ++i)
            g.fillRect(8, 12 + i * 20, 60, 8, c(i == 2 ? "sidebar_selected_text" : "sidebar_text"));
        g.fillRect(8, 48, 74, 16, c("sidebar_selection_1"));
        g.fillRect(96, 0, 420, 24, c("display_on_gradient_1"));
        g.fillRect(104, 6, 120, 12, c("display_font"));
        g.fillRect(232, 6, 80, 12, c("display_info_font"));
        QLinearGradient grad(0, 30, 0, 190);
        grad.setColorAt(0, c("waveform_background_gradient_start"));
        grad.setColorAt(0.5, c("waveform_background_gradient_end"));
        grad.setColorAt(1, c("waveform_background_gradient_start"));
        g.fillRect(96, 30, 390, 160, grad);
        g.fillRect(486, 30, 30, 160, c("scale_background"));
        for (int y = 40; y < 190; y += 20) {
            g.fillRect(486, y, 8, 1, c("scale_tick"));
            g.fillRect(96, y, 390, 1, c("scale_grid"));
            g.fillRect(496, y - 3, 16, 6, c("scale_font_active"));
        }
        for (int x = 96; x < 486; ++x) {
            const int h =
                static_cast<int>(60 * std::fabs(std::sin(x * 0.07)) * (0.5 + 0.5 * std::sin(x * 0.011)));
            g.fillRect(x, 110 - h, 1, 2 * h, c("waveform"));
            g.fillRect(x, 110 - h, 1, 1, c("waveform_contour"));
            g.fillRect(x, 110 + h, 1, 1, c("waveform_contour"));
        }
        g.fillRect(96, 110, 390, 1, c("waveform_zero_line"));
        g.fillRect(260, 30, 90, 160, c("selection"));
        g.fillRect(300, 30, 2, 160, c("main_cursor_active"));
        g.fillRect(380, 30, 2, 160, c("play_cursor_active"));
        g.fillRect(120, 160, 150, 24, c("toolbar_background"));
        for (int i = 0; i < 5; ++i)
            g.fillRect(124 + i * 29, 164, 25, 16,
                       c(i == 1   ? "tool_button_focused_background"
                         : i == 2 ? "tool_button_selected_background"
                                  : "scale_tool_button_background"));
        g.fillRect(96, 192, 390, 26, c("custom_track_background"));
        g.fillRect(140, 195, 80, 20, c("region_0"));
        g.fillRect(240, 195, 80, 20, qcolor(paletteColor(1)));
        g.fillRect(96, 30, 390, 1, c("border"));
        // Every scheme colour, in the order of the scheme, on a checkerboard.
        int i = 0;
        for (const std::string& k : profileKeys(p)) {
            if (k.rfind("color.", 0) != 0 || k.rfind("color.graph_", 0) == 0) continue;
            const int x = 4 + (i % 32) * 16, y = 226 + (i / 32) * 16;
            g.fillRect(x, y, 14, 14, (i & 1) ? Qt::white : Qt::black);
            g.fillRect(x, y, 14, 14, qcolor(static_cast<uint32_t>(readInt(p, k))));
            ++i;
        }
        g.end();
        const QString file = QStringLiteral("config_swatches/%1.png").arg(QString::fromLatin1(p));
        EXPECT_TRUE(img.save(file)) << p;
        EXPECT_GT(QFileInfo(file).size(), 1000) << p;
    }
}

} // namespace
