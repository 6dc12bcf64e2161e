// The built-in colour profiles. Their values are the table config/profiles.tsv (one key a row, one
// profile a column); each reset copies its base through the key scheme and registers its column.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_internal.h"
#include "zavo/zavo_color.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

namespace {

constexpr int kBuiltInProfileCount = 13;

// Key after "app.zavoaudio.interface.<profile>.", then one cell per profile in the order below.
const char* const kProfileRows[][kBuiltInProfileCount + 1] = {
#include "config/profiles_table.inc"
};

struct BuiltInProfile {
    const char* name;
    const char* base; // resources_fallback; null for none
};

// Column order of the table.
const BuiltInProfile kBuiltInProfiles[kBuiltInProfileCount] = {
    {"classic", nullptr},
    {"aqua", "classic"},
    {"light", "classic"},
    {"dark_aqua", "aqua"},
    {"dark_classic", "dark_aqua"},
    {"dark_mojave", "dark_aqua"},
    {"dark_fusion", "dark_aqua"},
    {"light_fusion", "light"},
    {"light_mojave", "light_fusion"},
    {"debug", "light"},
    {"blackandwhite", "light_mojave"},
    {"light_theme", "light"},
    {"macos", "light"},
};

struct ProfileRegistration {
    std::string key;   // the part after the profile name, e.g. "color.waveform"
    std::string value; // the text registered
};

std::string profileColorText(uint32_t c) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%u)", c & 0xffu, (c >> 8) & 0xffu, (c >> 16) & 0xffu,
                  c >> 24);
    return buf;
}

// The region fill of slot i (1..19) of the generated palette, selected with alpha 0.9.
bool profilePaletteValue(const std::string& key, std::string& out) {
    const bool selected = key.rfind("color.region_selected_", 0) == 0;
    const char* digits = key.c_str() + (selected ? 22 : 13);
    if (!selected && key.rfind("color.region_", 0) != 0) return false;
    char* end = nullptr;
    const long slot = std::strtol(digits, &end, 10);
    if (end == digits || *end || slot < 1 || slot > 23) return false;
    uint32_t fill = zavoconfig::kPaletteFirst;
    for (long t = 1; t < slot; ++t)
        fill = ZAVOCOLOR_NextColor(fill, 54.0);
    out = profileColorText(selected ? ZAVOCOLOR_SetAlpha(fill, 0.9) : fill);
    return true;
}

// A colour cell: four components, decimal or 0x; an option cell: a decimal integer.
bool validProfileCell(const std::string& key, const char* cell) {
    if (key.rfind("option.", 0) == 0) {
        char* end = nullptr;
        std::strtol(cell, &end, 10);
        return end != cell && !*end;
    }
    int parts = 0;
    const char* p = cell;
    while (true) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 0);
        if (end == p || v > 255) return false;
        ++parts;
        if (!*end) break;
        if (*end != ',') return false;
        p = end + 1;
    }
    return parts == 4;
}

// The registrations of each profile, built once from the table.
const std::vector<ProfileRegistration>& profileRegistrations(int column) {
    static const std::vector<std::vector<ProfileRegistration>> all = [] {
        std::vector<std::vector<ProfileRegistration>> regs(kBuiltInProfileCount);
        for (const auto& row : kProfileRows) {
            const std::string key = row[0] ? row[0] : "";
            for (int c = 0; c < kBuiltInProfileCount; ++c) {
                const char* cell = row[c + 1];
                if (!cell || !std::strcmp(cell, "-")) continue;
                std::string value;
                if (!std::strcmp(cell, "palette")) {
                    if (!profilePaletteValue(key, value)) {
                        ZKDEBUG_Log(1, "ZAVOCONFIG_ResetProfile: no palette slot for %s", key.c_str());
                        continue;
                    }
                } else if (!validProfileCell(key, cell)) {
                    ZKDEBUG_Log(1, "ZAVOCONFIG_ResetProfile: bad cell %s of %s", cell, key.c_str());
                    continue;
                } else {
                    value =
                        key.rfind("option.", 0) == 0 ? std::string(cell) : "rgba(" + std::string(cell) + ")";
                }
                regs[c].push_back({key, std::move(value)});
            }
        }
        return regs;
    }();
    return all[column];
}

void resetBuiltInProfile(int column) {
    const BuiltInProfile& p = kBuiltInProfiles[column];
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    if (p.base)
        ZKSETTINGS_SetDefaultEx(s, "app.zavoaudio.interface.%s.resources_fallback=%s", p.name, p.base);
    // The base is read back, so a base the user stored takes the built-in one's place; a name that
    // cannot form keys gives way to the built-in base.
    const char* base = ZKSETTINGS_GetStringEx(s, "app.zavoaudio.interface.%s.resources_fallback", p.name);
    if (base && !zavoconfig::validProfileName(base)) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_ResetProfile: stored fallback of %s refused", p.name);
        base = p.base;
    }
    ZAVOCONFIG_CreateProfileScheme(p.name, base);
    ZKSETTINGS_SetDefaultEx(s, "app.zavoaudio.interface.%s.profile_is_valid=1", p.name);
    for (const ProfileRegistration& r : profileRegistrations(column))
        ZKSETTINGS_SetDefaultEx(s, "app.zavoaudio.interface.%s.%s=%s", p.name, r.key.c_str(),
                                r.value.c_str());
    ZAVOCONFIG_AddNewSettings(p.name);
}

} // namespace

extern "C" {
ZAVO_API void ZAVOCONFIG_ResetClassicProfile(void) {
    resetBuiltInProfile(0);
}
ZAVO_API void ZAVOCONFIG_ResetAquaProfile(void) {
    resetBuiltInProfile(1);
}
ZAVO_API void ZAVOCONFIG_ResetLightProfile(void) {
    resetBuiltInProfile(2);
}
ZAVO_API void ZAVOCONFIG_ResetDarkAquaProfile(void) {
    resetBuiltInProfile(3);
}
ZAVO_API void ZAVOCONFIG_ResetDarkClassicProfile(void) {
    resetBuiltInProfile(4);
}
ZAVO_API void ZAVOCONFIG_ResetDarkMojaveProfile(void) {
    resetBuiltInProfile(5);
}
ZAVO_API void ZAVOCONFIG_ResetDarkFusionProfile(void) {
    resetBuiltInProfile(6);
}
ZAVO_API void ZAVOCONFIG_ResetLightFusionProfile(void) {
    resetBuiltInProfile(7);
}
ZAVO_API void ZAVOCONFIG_ResetLightMojaveProfile(void) {
    resetBuiltInProfile(8);
}
ZAVO_API void ZAVOCONFIG_ResetDebugProfile(void) {
    resetBuiltInProfile(9);
}
ZAVO_API void ZAVOCONFIG_ResetBlackandwhiteProfile(void) {
    resetBuiltInProfile(10);
}
ZAVO_API void ZAVOCONFIG_ResetLightThemeProfile(void) {
    resetBuiltInProfile(11);
}
ZAVO_API void ZAVOCONFIG_ResetMacosProfile(void) {
    resetBuiltInProfile(12);
}
}
