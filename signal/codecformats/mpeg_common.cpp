// What the MPEG audio filters and the MP3 codec share: the decoder library's start, the channel
// and VBR mode names, the default bit rate per sample rate and the bit-rate tables.
#include "codecformats/mpeg_internal.h"

#include "zavokit/zk_settings.h"
#include "zavosignal/audio_mpeg.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <mpg123.h>

namespace zavo::mpeg {

void lowerInPlace(char* text) {
    for (; text && *text; ++text)
        *text = char(std::tolower(static_cast<unsigned char>(*text)));
}

std::string lowered(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string textParam(const char* params, const char* key, const std::string& def) {
    if (!params || !ZKSTRING_HasParam(params, key)) return def;
    char buffer[128] = {};
    ZKSTRING_GetStringValueFromString(params, key, def.c_str(), buffer, int(sizeof buffer));
    return buffer;
}

int intParam(const char* params, const char* key, int def) {
    if (!params || !ZKSTRING_HasParam(params, key)) return def;
    return ZKSTRING_GetIntegerValueFromString(params, key, def);
}

bool has(const char* params, const char* key) {
    return params && ZKSTRING_HasParam(params, key);
}

} // namespace zavo::mpeg

extern "C" {

int AUDIOMP3_Initialize(void) {
    // Thread-safe once: the core starts the filters at load time, but tests may call it too.
    static std::once_flag once;
    std::call_once(once, [] {
        mpg123_init();
        int err = 0;
        if (mpg123_handle* h = mpg123_new(nullptr, &err)) mpg123_delete(h);
    });
    return 1;
}

int AUDIOMP3_Translate_MPEG_mode(char* text) {
    if (!text) return 4;
    zavo::mpeg::lowerInPlace(text);
    if (!std::strcmp(text, "stereo")) return 0;
    if (!std::strcmp(text, "jstereo") || !std::strcmp(text, "joint_stereo")) return 1;
    if (!std::strcmp(text, "mono")) return 3;
    return 4;
}

const char* AUDIOMP3_Compose_MPEG_mode(int mode) {
    if (mode == 1) return "joint_stereo";
    if (mode == 3) return "mono";
    return "stereo";
}

int AUDIOMP3_Translate_VBR_mode(char* text) {
    if (!text) return 0;
    zavo::mpeg::lowerInPlace(text);
    if (!std::strcmp(text, "abr")) return 3;
    if (!std::strcmp(text, "vbr")) return 4;
    return 0;
}

const char* AUDIOMP3_Compose_VBR_mode(int kind) {
    if (kind == 1) return "vbr";
    if (kind == 2) return "abr";
    return "cbr";
}

int AUDIOMP3_SampleRateToBitRate(int sampleRate) {
    struct Row {
        int bound;
        const char* key;
        int def;
    };
    static const Row rows[] = {
        {8000, "libmirva.audioformat.mp3.bit_rate_8000Hz=%d", 16},
        {11025, "libmirva.audioformat.mp3.bit_rate_11025Hz=%d", 24},
        {12000, "libmirva.audioformat.mp3.bit_rate_12000Hz=%d", 24},
        {16000, "libmirva.audioformat.mp3.bit_rate_16000Hz=%d", 32},
        {22050, "libmirva.audioformat.mp3.bit_rate_22050Hz=%d", 80},
        {24000, "libmirva.audioformat.mp3.bit_rate_24000Hz=%d", 80},
        {32000, "libmirva.audioformat.mp3.bit_rate_32000Hz=%d", 112},
        {44100, "libmirva.audioformat.mp3.bit_rate_44100Hz=%d", 160},
        {48000, "libmirva.audioformat.mp3.bit_rate_48000Hz=%d", 256},
    };
    for (const Row& r : rows)
        if (sampleRate <= r.bound) return int(ZKSETTINGS_GetIntEx(nullptr, r.key, r.def));
    return int(ZKSETTINGS_GetIntEx(nullptr, "libmirva.audioformat.mp3.default_bit_rate=%d", 128));
}

const int32_t AUDIO_MP3_NumBitRates = 14;
const int32_t AUDIO_MP3_BitRates[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int32_t AUDIO_MP3_MinChannelBitRates[14] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t AUDIO_MP3_MaxChannelBitRates[14] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
const int32_t AUDIO_MP3_PreferredBitRates[33] = {0, 128, 256};
const int32_t AUDIO_MP2_NumBitRates = 14;
const int32_t AUDIO_MP2_BitRates[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int32_t AUDIO_MP2_MinChannelBitRates[14] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t AUDIO_MP2_MaxChannelBitRates[14] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
const int32_t AUDIO_MP2_PreferredBitRates[33] = {0, 128, 256};

} // extern "C"
