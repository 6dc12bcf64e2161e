// Colours and fonts of the graph plots, per colour profile, from the settings store.
#include "graph_internal.h"
#include "zavo/zavo_defines.h"

#include <cstring>

#include "zavokit/zk_settings.h"

namespace graph_config {

#define GRAPH_KEY "app.zavoaudio.interface.%s."

struct NamedColor {
    const char* key;
    uint32_t ZavoGraphConfig::*field;
    uint32_t dark, light;
};

const NamedColor kColors[] = {
    {"graph_background", &ZavoGraphConfig::graphBackground, 0xff101010u, 0xffffffffu},
    {"graph_scale_border", &ZavoGraphConfig::scaleBorder, 0xffa0a0a0u, 0xff202020u},
    {"graph_scale_unit", &ZavoGraphConfig::scaleUnit, 0xff707070u, 0xff808080u},
    {"graph_scale_grid", &ZavoGraphConfig::scaleGrid, 0x40a0a0a0u, 0x40a0a0a0u},
    {"graph_track_grid_position", &ZavoGraphConfig::trackPosition, 0xffffffffu, 0xb4ffffffu},
    {"graph_track_grid_position_contour", &ZavoGraphConfig::trackPositionContour, 0xff000000u, 0xb4808080u},
    {"graph_track_grid_box", &ZavoGraphConfig::trackBox, 0xffffffffu, 0xffa6825cu},
    {"graph_track_grid_text", &ZavoGraphConfig::trackText, 0xff000000u, 0xffffffffu},
};

const uint32_t kContour[4] = {0xff855dbbu, 0xffb5925au, 0xff698dd2u, 0xff64954au};
const uint32_t kFill[4] = {0xf06726bbu, 0xe0b56e00u, 0xe01053d2u, 0xe0349500u};

struct NamedFont {
    const char* name;
    _ZAVOCANVASFONT ZavoGraphConfig::*field;
    double size;
    uint32_t darkColor, lightColor;
};

const NamedFont kFonts[] = {
    {"Graph_Title", &ZavoGraphConfig::titleFont, 16.0, 0xffffffffu, 0xff202020u},
    {"Graph_Scale", &ZavoGraphConfig::scaleFont, 7.5, 0xffa0a0a0u, 0xff202020u},
    {"Graph_Progress", &ZavoGraphConfig::progressFont, 8.5, 0xffffffffu, 0xff202020u},
};

int asColor(uint32_t v) { return static_cast<int32_t>(v); }

const char* weightName(int index) {
    const char* n = ZAVODEFINES_fromFontWeight(static_cast<uint32_t>(index));
    return n ? n : "normal";
}
const char* stretchName(int index) {
    const char* n = ZAVODEFINES_fromFontStretch(static_cast<uint32_t>(index));
    return n ? n : "unstretched";
}

void registerProfile(_ZKSETTINGS* s, const char* profile, bool light) {
    for (const NamedColor& c : kColors)
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.%s=%d", profile, c.key, asColor(light ? c.light : c.dark));
    for (int i = 0; i < 4; ++i) {
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.Graph_Contour_%02d=%d", profile, i, asColor(kContour[i]));
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.Graph_Fill_%02d=%d", profile, i, asColor(kFill[i]));
    }
    // Slots 04 to 31 repeat the first four of "dark" as they read now (a user's value included).
    for (int i = 4; i < 32; ++i) {
        const int contour = static_cast<int>(ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.Graph_Contour_%02d", "dark", i % 4));
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.Graph_Contour_%02d=%d", profile, i, contour);
        const int fill = static_cast<int>(ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.Graph_Fill_%02d", "dark", i % 4));
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.Graph_Fill_%02d=%d", profile, i, fill);
    }
    for (const NamedFont& f : kFonts) {
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "fontname.%s_Font=%s", profile, f.name, "Arial");
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "fontsize.%s_Font=%f", profile, f.name, f.size);
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "option.%s_Font_Shadow=%d", profile, f.name, 0);
        const int color = asColor(light ? f.lightColor : f.darkColor);
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.%s_Font=%d", profile, f.name, color);
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "color.%s_Inactive_Font=%d", profile, f.name, color);
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "font_weight.%s_Font_Weight=%s", profile, f.name, weightName(0));
        ZKSETTINGS_SetDefaultEx(s, GRAPH_KEY "font_weight.%s_Font_Stretch=%s", profile, f.name, stretchName(0));
    }
}

uint32_t readColor(_ZKSETTINGS* s, const char* profile, const char* key, uint32_t current) {
    return static_cast<uint32_t>(
        ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.%s=[%d]", profile, key, asColor(current)));
}

void loadFont(_ZKSETTINGS* s, const char* profile, const char* name, _ZAVOCANVASFONT* f) {
    // Inline defaults hold the current values; a name with brackets could not be one.
    const bool plainName = !std::strpbrk(f->name, "[]");
    const char* family = plainName ? ZKSETTINGS_GetStringEx(s, GRAPH_KEY "fontname.%s_Font=[%s]", profile, name, f->name)
                                   : ZKSETTINGS_GetStringEx(s, GRAPH_KEY "fontname.%s_Font", profile, name);
    if (family) {
        std::memset(f->name, 0, sizeof f->name);
        size_t n = strnlen(family, sizeof f->name);
        if (n >= sizeof f->name) {
            n = sizeof f->name - 1;
            while (n > 0 && (static_cast<unsigned char>(family[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(f->name, family, n);
    }
    f->size = static_cast<float>(
        ZKSETTINGS_GetFloatEx(s, GRAPH_KEY "fontsize.%s_Font=[%f]", profile, name, static_cast<double>(f->size)));
    f->shadow = ZKSETTINGS_GetBoolEx(s, GRAPH_KEY "option.%s_Font_Shadow=[%d]", profile, name, f->shadow ? 1 : 0);
    f->color = static_cast<uint32_t>(
        ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.%s_Font=[%d]", profile, name, asColor(f->color)));
    f->inactiveColor = static_cast<uint32_t>(
        ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.%s_Inactive_Font=[%d]", profile, name, asColor(f->inactiveColor)));
    const char* weight =
        ZKSETTINGS_GetStringEx(s, GRAPH_KEY "font_weight.%s_Font_Weight=[%s]", profile, name, weightName(f->weight));
    f->weight = static_cast<int>(ZAVODEFINES_toFontWeight(weight));
    const char* stretch = ZKSETTINGS_GetStringEx(s, GRAPH_KEY "font_weight.%s_Font_Stretch=[%s]", profile, name,
                                                 stretchName(f->stretch));
    f->stretch = static_cast<int>(ZAVODEFINES_toFontStretch(stretch));
}

ZavoGraphConfig gConfig{};

} // namespace graph_config

namespace zavograph {

ZavoGraphConfig& GlobalConfig() { return graph_config::gConfig; }

void EnsureConfigLoaded() {
    if (!graph_config::gConfig.loaded) ZAVOGRAPHCONFIG_UpdateDrawConfig("dark", 0.0);
}

} // namespace zavograph

extern "C" {

ZAVO_API ReturnStatus ZAVOGRAPHDRAW_SetDefaultSettings(void) {
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    graph_config::registerProfile(s, "dark", false);
    graph_config::registerProfile(s, "light", true);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPHCONFIG_UpdateDrawConfig(const char* profile, double) {
    using namespace graph_config;
    if (!profile) profile = "dark";
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    ZavoGraphConfig& c = gConfig;
    for (const NamedColor& n : kColors)
        c.*n.field = readColor(s, profile, n.key, c.*n.field);
    for (int i = 0; i < 32; ++i) {
        c.fill[i] = static_cast<uint32_t>(
            ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.Graph_Fill_%02d=[%d]", profile, i, asColor(c.fill[i])));
        c.contour[i] = static_cast<uint32_t>(
            ZKSETTINGS_GetIntEx(s, GRAPH_KEY "color.Graph_Contour_%02d=[%d]", profile, i, asColor(c.contour[i])));
    }
    for (const NamedFont& f : kFonts)
        loadFont(s, profile, f.name, &(c.*f.field));
    c.loaded = true;
    ++c.generation;
    return 1;
}

} // extern "C"
#undef GRAPH_KEY
