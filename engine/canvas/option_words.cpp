// Words of visual options as stored in the settings, and their codes.
#include "zavo/zavo_color.h"

#include <cstring>

namespace {

struct OptionWord {
    const char* text;
    int code;
};

template <size_t N>
int decodeWord(const OptionWord (&table)[N], const char* text, int fallback) {
    if (!text) return fallback;
    for (const OptionWord& w : table)
        if (std::strcmp(w.text, text) == 0) return w.code;
    return fallback;
}

constexpr OptionWord kWinTypes[] = {{"rectangular", 0}, {"triangular", 1},      {"hann", 3},
                                    {"hamming", 5},     {"blackman", 6},        {"blackman-harris", 7},
                                    {"blackman-nuttall", 8}};
constexpr OptionWord kHorz[] = {{"sample", 1}, {"smpl", 1},    {"time", 2},  {"frame", 4},
                                {"frm", 4},    {"sec", 8},     {"seconds", 8}, {"beats", 16},
                                {"bpm", 16},   {"smpte", 32}};
constexpr OptionWord kVert[] = {{"sample", 0},     {"smpl", 0}, {"smp", 0},        {"sample_value", 0},
                                {"db", 1},         {"percentual", 2}, {"perc", 2}, {"%", 2},
                                {"normalized", 3}, {"norm", 3}};
constexpr OptionWord kSpec[] = {{"hz", 0}, {"hertz", 0}, {"mels", 1}, {"mel", 1}, {"bark", 2}, {"loghz", 3}};
constexpr OptionWord kScroll[] = {{"mouse", 0}, {"focus", 1}, {"cursor", 1}, {"cursor_centered", 2}, {"center", 3}};
constexpr const char* kSchemes[] = {"lineargrayscale", "grayscale",       "ce2k",           "viridis",
                                    "magma",           "plasma",          "inferno",        "cividis",
                                    "mako",            "rocket",          "turbo",          "copper",
                                    "hot",             "bone",            "ice",            "oxy",
                                    "solar",           "matter",          "berlin",         "bilbao",
                                    "lajolla",         "roma",            "tokyo",          "vik",
                                    "oceandeltagreen", "oceandeltablue",  "oceanthermal",   "oceandeep"};

} // namespace

extern "C" {

ZAVO_API int ZAVOCONFIG_DecodeWinType(const char* text, int fallback) { return decodeWord(kWinTypes, text, fallback); }
ZAVO_API const char* ZAVOCONFIG_EncodeWinType(unsigned code) {
    switch (code) {
    case 0: return "rectangular";
    case 1: return "triangular";
    case 3: return "hann";
    case 5: return "hamming";
    case 7: return "blackman-harris";
    case 8: return "blackman-nuttall";
    default: return "blackman";
    }
}

ZAVO_API int ZAVOCONFIG_DecodeHorzScaleKind(const char* text, int fallback) { return decodeWord(kHorz, text, fallback); }
ZAVO_API const char* ZAVOCONFIG_EncodeHorzScaleKind(unsigned code) {
    switch (code) {
    case 1: return "sample";
    case 2: return "time";
    case 4: return "frame";
    case 8: return "seconds";
    case 16: return "beats";
    case 32: return "smpte";
    default: return "undef";
    }
}

ZAVO_API int ZAVOCONFIG_DecodeVertScaleKind(const char* text, int fallback) { return decodeWord(kVert, text, fallback); }
ZAVO_API const char* ZAVOCONFIG_EncodeVertScaleKind(unsigned code) {
    switch (code) {
    case 0: return "sample";
    case 1: return "db";
    case 2: return "percentual";
    case 3: return "normalized";
    default: return "undef";
    }
}

ZAVO_API int ZAVOCONFIG_DecodeSpecScaleKind(const char* text, int fallback) { return decodeWord(kSpec, text, fallback); }
ZAVO_API const char* ZAVOCONFIG_EncodeSpecScaleKind(unsigned code) {
    switch (code) {
    case 0: return "hz";
    case 1: return "mels";
    case 2: return "bark";
    case 3: return "loghz";
    default: return "undef";
    }
}

ZAVO_API int ZAVOCONFIG_DecodeScrollZoomMode(const char* text, int fallback) {
    return decodeWord(kScroll, text, fallback);
}
ZAVO_API const char* ZAVOCONFIG_EncodeScrollZoomMode(unsigned code) {
    switch (code) {
    case 1: return "cursor";
    case 2: return "cursor_centered";
    case 3: return "center";
    default: return "mouse";
    }
}

ZAVO_API int ZAVOCONFIG_DecodeColorScheme(const char* text, int fallback) {
    if (!text) return fallback;
    if (std::strcmp(text, "invlineargrayscale") == 0) return 0;
    if (std::strcmp(text, "invgrayscale") == 0) return 1;
    for (int i = 0; i < 28; ++i)
        if (std::strcmp(kSchemes[i], text) == 0) return i;
    return fallback;
}
ZAVO_API const char* ZAVOCONFIG_EncodeColorScheme(unsigned code) { return code < 28 ? kSchemes[code] : "undef"; }

} // extern "C"
