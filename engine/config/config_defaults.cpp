// Defaults of the visual and interaction settings, the spectrogram presets, and the spectrogram's
// dynamic range.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "config/config_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

namespace {

// Integer colours are registered in signed decimal.
int defaultsSignedColor(uint32_t c) {
    return static_cast<int32_t>(c);
}

struct SpectralPresetDefaults {
    const char* name;
    int winsize;
};

void registerSpectralPreset(_ZKSETTINGS* s, const SpectralPresetDefaults& p) {
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.fftlen=%d", p.name, 256);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.winsize=%d", p.name, p.winsize);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.normalize=%d", p.name, 1);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.invert=%d", p.name, 0);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.dynrange=%d", p.name, 110);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.min_dynrange=%d", p.name, 60);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.max_dynrange=%d", p.name, 130);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.preemphcoef=%f", p.name, 0.9);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.wintype=%s", p.name, "blackman");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.use_preenhp_filter=%d", p.name, 1);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.%s.colorscheme=%s", p.name, "ce2k");
}

struct FontKeyDefaults {
    const char* prefix;
    const char* family; // null: the system font
    uint32_t color;
    uint32_t inactiveColor;
    double size;
};

const FontKeyDefaults kFontKeyDefaults[] = {
    {"libzavo.draw.regiontextfont", nullptr, 0xffffffffu, 0xffffffffu, 10.0},
    {"libzavo.draw.phonetictextfont", "Doulos SIL", 0xffffffffu, 0xffffffffu, 16.0},
    {"libzavo.draw.markersareatextfont", nullptr, 0xffffffffu, 0xffffffffu, 10.5},
    {"libzavo.draw.selectorfont", nullptr, 0xffffffffu, 0xffffffffu, 9.6},
    {"libzavo.draw.selectinglabelinfofont", nullptr, 0xffffffe0u, 0x7f303020u, 12.0},
    {"libzavo.draw.display.font", "Forgotten Futurist", 0xff0098ecu, 0xff303020u, 32.0},
    {"libzavo.draw.display.editfont", "Forgotten Futurist", 0xff005680u, 0xff303020u, 32.0},
    {"libzavo.draw.display.infofont", "Arial", 0xff005680u, 0xff303020u, 7.5},
    {"libzavo.draw.display.audioformatfont", "Arial", 0xff005680u, 0xff303020u, 8.0},
};

// The current preset's name; one that cannot form a key reads as "narrow".
const char* currentSpectralPreset(_ZKSETTINGS* s) {
    const char* preset = ZKSETTINGS_GetStringEx(s, "libzavo.spectral.preset=[narrow]");
    if (!zavoconfig::validProfileName(preset)) {
        ZKDEBUG_Log(1, "ZAVOCONFIG: spectrogram preset name refused, using narrow");
        return "narrow";
    }
    return preset;
}

bool usableDynamicRange(double v) {
    return std::isfinite(v) && v > 0 && v <= zavoconfig::kMaxDynamicRange;
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOCONFIG_ResetConfiguration(void) {
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    ZKSETTINGS_SetDefaultEx(s, "app.zavoaudio.interface.profile=%s", "default_for_ui_mode");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.general.scaleframeduration=%f", 0.02);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.preset=%s", "narrow");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.min_num_bins=%d", 16);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.max_num_bins=%d", 4096);
    for (const char* family : {"viridis", "scico", "objects", "ocean"})
        ZKSETTINGS_SetDefaultEx(s, "libzavo.spectral.colormaps.%s=%d", family, 1);
    const SpectralPresetDefaults presets[] = {{"narrow", 256}, {"wide", 40}, {"custom", 40}};
    for (const SpectralPresetDefaults& p : presets)
        registerSpectralPreset(s, p);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.horzscalekind=%s", "time");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.vertscalekind=%s", "sample");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.specscalekind=%s", "hz");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.scroll_zoom.mode=%s", "mouse");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.scroll_zoom.center_focus_rate=%f", 0.2);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.beatsconfig.bpm=%f", 60.0);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.beatsconfig.beats_per_bar=%d", 4);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.beatsconfig.note=%d", 4);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.beatsconfig.is_auto=%d", 0);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.smpte_fps=%d", 30);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.show_channel_separator=%d", 1);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zavocanvas.show_region_hover=%d", 1);

    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.hovertime=%d", 500);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.deactivateselectiontime=%d", 500);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.zoombyfactorspeed=%f", 0.3);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.AudioDragActive=%s", "true");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.selectingMinDistance=%d", 2);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.selectingMinTime=%d", 100);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.maxClickTime=%d", 500);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.scrollMarginPixel=%d", 15);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.alwaysallowmasking=%d", 0);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.windowbgcolor=%d", defaultsSignedColor(0xff282800u));
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.selectedregionbordercolor=%d", defaultsSignedColor(0xffffffffu));
    ZKSETTINGS_SetDefaultEx(s, "libzavo.draw.regionfocusbordercolor=%d", defaultsSignedColor(0xffb0b0b0u));

    const char* systemFont = ZAVOCONFIG_DefaultSystemFont();
    for (const FontKeyDefaults& f : kFontKeyDefaults) {
        ZKSETTINGS_SetDefaultEx(s, "%s.familyname=%s", f.prefix, f.family ? f.family : systemFont);
        ZKSETTINGS_SetDefaultEx(s, "%s.color=%d", f.prefix, defaultsSignedColor(f.color));
        ZKSETTINGS_SetDefaultEx(s, "%s.inactivecolor=%d", f.prefix, defaultsSignedColor(f.inactiveColor));
        ZKSETTINGS_SetDefaultEx(s, "%s.size=%f", f.prefix, f.size);
    }
    const struct {
        const char* font;
        const char* family;
        double size;
    } profileFonts[] = {{"Scale_Font", systemFont, 7.0},
                        {"Tool_Control_Font", systemFont, 7.0},
                        {"ChannelId_Font", systemFont, 7.0},
                        {"Overlay_Label_Font", "Forgotten Futurist", 20.0}};
    for (const auto& f : profileFonts) {
        ZKSETTINGS_SetDefaultEx(s, "app.zavoaudio.interface.%s.fontname.%s=%s", "default", f.font, f.family);
        ZKSETTINGS_SetDefaultEx(s, "app.zavoaudio.interface.%s.fontsize.%s=%f", "default", f.font, f.size);
    }

    // Each profile copies its base, so the order is the bases' order.
    ZAVOCONFIG_ResetClassicProfile();
    ZAVOCONFIG_ResetAquaProfile();
    ZAVOCONFIG_ResetLightProfile();
    ZAVOCONFIG_ResetDarkAquaProfile();
    ZAVOCONFIG_ResetDarkClassicProfile();
    ZAVOCONFIG_ResetDarkMojaveProfile();
    ZAVOCONFIG_ResetDarkFusionProfile();
    ZAVOCONFIG_ResetLightFusionProfile();
    ZAVOCONFIG_ResetLightMojaveProfile();
    ZAVOCONFIG_ResetDebugProfile();
    ZAVOCONFIG_ResetBlackandwhiteProfile();
    return 1;
}

ZAVO_API ReturnStatus ZAVOCONFIG_SetDynamicRange(float decibels) {
    if (!std::isfinite(decibels) || decibels <= 0) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_SetDynamicRange: refused %g dB", static_cast<double>(decibels));
        return 0;
    }
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    const char* preset = currentSpectralPreset(s);
    const float current =
        static_cast<float>(ZKSETTINGS_GetFloatEx(s, "libzavo.spectral.%s.dynrange", preset));
    if (current == decibels) return 1;
    ZKSETTINGS_ChangeEx(s, "libzavo.spectral.%s.dynrange=%f", preset, static_cast<double>(decibels));
    return ZKNOTIFY_SendEvent(nullptr, 0, ZAVOEVENT_DYNAMIC_RANGE_CHANGED, nullptr, nullptr);
}

ZAVO_API float ZAVOCONFIG_DynamicRangeValueEx(float) {
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    const char* preset = currentSpectralPreset(s);
    double v = ZKSETTINGS_GetFloatEx(s, "libzavo.spectral.%s.dynrange", preset);
    if (usableDynamicRange(v)) return static_cast<float>(v);
    // A stored value that no spectrogram can use gives way to the registered one.
    v = ZKSETTINGS_GetDefaultFloatEx(s, "libzavo.spectral.%s.dynrange", preset);
    return static_cast<float>(usableDynamicRange(v) ? v : zavoconfig::kDefaultDynamicRange);
}

} // extern "C"
