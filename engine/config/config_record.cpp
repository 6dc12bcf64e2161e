// The static draw configuration records, their copy rule and the system font and window colour.
#include <cstring>

#include "config/config_internal.h"
#include "zavokit/zk_debug.h"

namespace {
// Zeroed at load: no icons, colours 0, counters 0, not valid.
_ZAVODRAWCONFIG g_currentDrawConfig{};
_ZAVODISPLAYDRAWCONFIG g_currentDisplayConfig{};
char g_systemFontName[ZAVOCONFIG_SYSTEM_FONT_SIZE] = "Tahoma";

// Copies src into dst unless dst is already of src's generation.
template <typename Record> ReturnStatus copyRecordWhenStale(Record* dst, const Record& src, const char* fn) {
    if (!dst) {
        ZKDEBUG_Log(1, "%s: null destination", fn);
        return 0;
    }
    if (dst == &src || dst->generation == src.generation) return 1;
    std::memcpy(static_cast<void*>(dst), &src, sizeof(Record));
    return 1;
}

// Length of text cut to at most limit bytes without splitting a UTF-8 sequence.
size_t cutFontNameAtCharacter(const char* text, size_t limit) {
    size_t n = strnlen(text, limit + 1);
    if (n <= limit) return n;
    n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        --n;
    return n;
}
} // namespace

void zavoconfig::copyFontName(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    if (!src) src = "";
    const size_t n = cutFontNameAtCharacter(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

extern "C" {

ZAVO_API _ZAVODRAWCONFIG* ZAVOCONFIG_GetCurrentDrawConfig(void) {
    return &g_currentDrawConfig;
}
ZAVO_API _ZAVODISPLAYDRAWCONFIG* ZAVOCONFIG_GetCurrentDisplayDrawConfig(void) {
    return &g_currentDisplayConfig;
}

ZAVO_API ReturnStatus ZAVOCONFIG_GetDrawConfig(_ZAVODRAWCONFIG* dst) {
    return copyRecordWhenStale(dst, g_currentDrawConfig, "ZAVOCONFIG_GetDrawConfig");
}

ZAVO_API ReturnStatus ZAVOCONFIG_InitDrawConfig(_ZAVODRAWCONFIG* dst) {
    return copyRecordWhenStale(dst, g_currentDrawConfig, "ZAVOCONFIG_InitDrawConfig");
}

ZAVO_API ReturnStatus ZAVOCONFIG_GetDisplayDrawConfig(_ZAVODISPLAYDRAWCONFIG* dst) {
    return copyRecordWhenStale(dst, g_currentDisplayConfig, "ZAVOCONFIG_GetDisplayDrawConfig");
}

ZAVO_API ReturnStatus ZAVOCONFIG_InitDisplayDrawConfig(_ZAVODISPLAYDRAWCONFIG* dst) {
    return copyRecordWhenStale(dst, g_currentDisplayConfig, "ZAVOCONFIG_InitDisplayDrawConfig");
}

ZAVO_API ReturnStatus ZAVOCONFIG_SetDefaultSystemFont(const char* family) {
    if (!family) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_SetDefaultSystemFont: null family");
        return 0;
    }
    zavoconfig::copyFontName(g_systemFontName, sizeof g_systemFontName, family);
    return 1;
}

ZAVO_API const char* ZAVOCONFIG_DefaultSystemFont(void) {
    return g_systemFontName;
}

ZAVO_API ReturnStatus ZAVOCONFIG_SetSystemBackgrondColor(uint32_t color) {
    g_currentDrawConfig.systemWindowBackground = color;
    return 1;
}

ZAVO_API uint32_t ZAVOCONFIG_WindowBackgroundColor(void) {
    return g_currentDrawConfig.systemWindowBackground;
}

ZAVO_API uint32_t ZAVOCONFIG_GetProfileRegionTextColor(int track) {
    if (track < 0 || track >= ZAVOCONFIG_REGION_TRACKS) return 0;
    return g_currentDrawConfig.regionText[track];
}

ZAVO_API ReturnStatus ZAVOCONFIG_GetRegionTextFont(_ZAVOCANVASFONT* font) {
    if (!font) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_GetRegionTextFont: null font");
        return 0;
    }
    if (!g_currentDrawConfig.valid) return 0; // nothing loaded yet: callers use their own font
    *font = g_currentDrawConfig.regionTextFont;
    return 1;
}

} // extern "C"
