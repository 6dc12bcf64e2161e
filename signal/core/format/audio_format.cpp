// The audio format record: constructors, arithmetic and textual forms.
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_filter.h"

#include "core/format/param_text.h"
#include "core/format/stream_io.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_string.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

using namespace zavo::signal;

namespace {

const char* octetStream() {
    static const char* const text = GetBString("application/octet-stream", 1);
    return text;
}

// Numbers of a 16-bit field: a value that does not fit becomes 0 instead of wrapping around to
// an unrelated (and possibly valid) count.
int16_t to16(int value) {
    return (value < INT16_MIN || value > INT16_MAX) ? int16_t(0) : int16_t(value);
}

constexpr const char* kBitKeys[] = {"bitspersample", "nb", "nbits", "bits", "bps"};
constexpr const char* kRateKeys[] = {"rate", "fs", "sr", "samplerate"};
constexpr const char* kChannelKeys[] = {"channels", "nc", "nch", "numchannels"};

// Reads the first key present among keys, through the foundation library's readers.
template <size_t N> int firstPresentInt(const char* text, const char* const (&keys)[N], int current) {
    for (const char* key : keys)
        if (ZKSTRING_HasParam(text, key)) return ZKSTRING_GetIntegerValueFromString(text, key, current);
    return current;
}

// A "channels" value written as a bracketed list counts its elements.
bool channelVector(const char* text, int* count) {
    char value[8];
    if (ZKSTRING_GetStringValueFromString(text, "channels", nullptr, value, int(sizeof value)) != 1)
        return false;
    const char* p = value;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '[') return false;
    int n = 0;
    return ZKSTRING_GetVectorSizeFromString(text, "channels", &n) && (*count = n, true);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The format keys of a plain key list (no quotes, no brackets): there every "," ends a pair and
// the first "=" ends its key, so one pass finds what the foundation library's readers would.
struct FormatKeys {
    std::string_view bits[std::size(kBitKeys)];
    std::string_view rates[std::size(kRateKeys)];
    std::string_view channels[std::size(kChannelKeys)];
    bool hasBits[std::size(kBitKeys)] = {};
    bool hasRate[std::size(kRateKeys)] = {};
    bool hasChannels[std::size(kChannelKeys)] = {};
};

template <size_t N>
void note(std::string_view key, std::string_view value, const char* const (&keys)[N],
          std::string_view* values, bool* present) {
    for (size_t i = 0; i < N; ++i)
        if (!present[i] && key == keys[i]) {
            present[i] = true;
            values[i] = value;
        }
}

bool scanPlainList(std::string_view text, FormatKeys& keys) {
    if (text.find_first_of("\"[]") != std::string_view::npos) return false;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        const size_t eq = pair.find('=');
        const std::string_view key = trimmed(pair.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trimmed(pair.substr(eq + 1));
        note(key, value, kBitKeys, keys.bits, keys.hasBits);
        note(key, value, kRateKeys, keys.rates, keys.hasRate);
        note(key, value, kChannelKeys, keys.channels, keys.hasChannels);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// The value of the first present key; a value that is not a plain decimal number (an expression,
// a hex number, a flag) goes to the foundation library's reader.
template <size_t N>
int firstPlainInt(const char* text, const char* const (&keys)[N], const std::string_view* values,
                  const bool* present, int current) {
    for (size_t i = 0; i < N; ++i) {
        if (!present[i]) continue;
        const std::string_view v = values[i];
        int value = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
        if (!v.empty() && ec == std::errc() && end == v.data() + v.size()) return value;
        return ZKSTRING_GetIntegerValueFromString(text, keys[i], current);
    }
    return current;
}

} // namespace

extern "C" {

_audio_format* AUDIO_NullFormat(_audio_format* out) {
    if (out) *out = _audio_format{};
    return out;
}

_audio_format* AUDIO_DefaultFormat(_audio_format* out) {
    if (!out) return out;
    *out = _audio_format{};
    out->sampleRate = 8000;
    out->numChannels = 1;
    out->bitsPerSample = 16;
    out->mimeType = octetStream();
    return out;
}

_audio_format* AUDIO_FormatEx(_audio_format* out, int sampleRate, int numChannels, int bitsPerSample) {
    if (!out) return out;
    if (sampleRate < AUDIO_MIN_SAMPLE_RATE || sampleRate > AUDIO_MAX_SAMPLE_RATE || numChannels < 1 ||
        numChannels > AUDIO_MAX_CHANNELS)
        return AUDIO_NullFormat(out);
    AUDIO_DefaultFormat(out);
    out->sampleRate = sampleRate;
    out->numChannels = int16_t(numChannels);
    out->bitsPerSample = to16(bitsPerSample);
    return out;
}

bool AUDIO_IsValidFormat(const _audio_format* format) {
    return format && format->numChannels >= 1 && format->numChannels <= AUDIO_MAX_CHANNELS &&
           format->sampleRate > 0;
}

int AUDIO_FormatContainer(const _audio_format* format) {
    return format ? int(format->containerTag) : -1;
}

int AUDIO_FormatAudioCoder(const _audio_format* format) {
    return format ? int(format->coderTag) : -1;
}

int64_t AUDIO_BufferSize(const _audio_format* format, int64_t frames) {
    if (!format) return 0;
    return frames * format->numChannels * format->bitsPerSample / 8;
}

int64_t AUDIO_SamplesSize(const _audio_format* format, int64_t bytes) {
    if (!format) return 0;
    const int64_t frameBytes = int64_t(format->numChannels) * format->bitsPerSample / 8;
    return frameBytes == 0 ? 0 : bytes / frameBytes;
}

int64_t AUDIO_BufferSize32(const _audio_format* format, int64_t frames) {
    return format ? frames * format->numChannels * 4 : 0;
}

int64_t AUDIO_SamplesSize32(const _audio_format* format, int64_t bytes) {
    if (!format || format->numChannels < 1) return 0;
    return bytes / (int64_t(format->numChannels) * 4);
}

int64_t AUDIO_BufferSize16(const _audio_format* format, int64_t frames) {
    return format ? frames * format->numChannels * 2 : 0;
}

int64_t AUDIO_SamplesSize16(const _audio_format* format, int64_t bytes) {
    if (!format || format->numChannels <= 0) return 0;
    return bytes / (int64_t(format->numChannels) * 2);
}

float* AUDIO_New(_ZKMEMDESCR* memory, const _audio_format* format, int64_t frames) {
    if (!format || format->numChannels < 1 || frames < 0) return nullptr;
    if (frames > INT64_MAX / (int64_t(format->numChannels) * int64_t(sizeof(float)))) return nullptr;
    return static_cast<float*>(ZKMEM_NewEx(memory, AUDIO_BufferSize32(format, frames), 0));
}

float* AUDIO_Offset(float* buffer, const _audio_format* format, int64_t frames) {
    if (!buffer || !format) return nullptr;
    return buffer + frames * format->numChannels;
}

int64_t AUDIO_Time2Sample(const _audio_format* format, double seconds) {
    if (!format) return 0;
    const double frames = double(format->sampleRate) * seconds + 0.5;
    if (!(std::fabs(frames) < 9.2e18)) return 0;
    return int64_t(frames);
}

double AUDIO_Sample2Time(const _audio_format* format, int64_t frames) {
    if (!format || format->sampleRate <= 0) return 0.0;
    return double(frames) / double(format->sampleRate);
}

int AUDIO_ConvertFormatToString(const _audio_format* format, char* buffer, int size) {
    if (!format || !buffer || size <= 0) return 0;
    std::snprintf(buffer, size_t(size), "sr=%d,nc=%d,nbits=%d", format->sampleRate, format->numChannels,
                  format->bitsPerSample);
    return 1;
}

int AUDIO_ConvertDescrToString(const char* name, const _audio_format* format, char* buffer, int size) {
    if (!format || !buffer || size <= 0) return 0;
    std::snprintf(buffer, size_t(size), "%s[sr=%d,nc=%d,nbits=%d]", name ? name : "", format->sampleRate,
                  format->numChannels, format->bitsPerSample);
    return 1;
}

char* AUDIO_PrintableFormatString(const _audio_format* format, char* buffer, int size) {
    if (!buffer || size <= 0) return buffer;
    if (!format) {
        buffer[0] = '\0';
        return buffer;
    }
    char channels[32];
    if (format->numChannels == 1)
        std::snprintf(channels, sizeof channels, "mono");
    else if (format->numChannels == 2)
        std::snprintf(channels, sizeof channels, "stereo");
    else
        std::snprintf(channels, sizeof channels, "%d channels", format->numChannels);
    std::snprintf(buffer, size_t(size), "%dHz/%s/%d bits", format->sampleRate, channels,
                  format->bitsPerSample);
    return buffer;
}

int AUDIO_ShowFormat(_HFile* stream, const _audio_format* format) {
    if (!stream || !format) return 0;
    char text[160];
    std::snprintf(text, sizeof text, "Sample Rate     = %d\nNum Channels    = %d\nBits Per Sample = %d\n",
                  format->sampleRate, format->numChannels, format->bitsPerSample);
    streamWrite(stream, text);
    return 1;
}

_audio_format* AUDIO_GetFormatFromString(_audio_format* out, const char* text, const _audio_format* base) {
    if (!out) return out;
    _audio_format result;
    if (base)
        result = *base;
    else
        AUDIO_DefaultFormat(&result);
    if (text && *text) {
        const int16_t oldChannels = result.numChannels;
        FormatKeys keys;
        if (scanPlainList(text, keys)) {
            result.bitsPerSample =
                to16(firstPlainInt(text, kBitKeys, keys.bits, keys.hasBits, result.bitsPerSample));
            result.sampleRate = firstPlainInt(text, kRateKeys, keys.rates, keys.hasRate, result.sampleRate);
            result.numChannels =
                to16(firstPlainInt(text, kChannelKeys, keys.channels, keys.hasChannels, result.numChannels));
        } else {
            result.bitsPerSample = to16(firstPresentInt(text, kBitKeys, result.bitsPerSample));
            result.sampleRate = firstPresentInt(text, kRateKeys, result.sampleRate);
            int count = 0;
            if (channelVector(text, &count))
                result.numChannels = to16(count);
            else
                result.numChannels = to16(firstPresentInt(text, kChannelKeys, result.numChannels));
        }
        if (result.numChannels != oldChannels) result.channelMask = 0;
    }
    *out = result;
    return out;
}

char* AUDIO_ComposeFormatString(const char* name, int sampleRate, int numChannels, int bitsPerSample,
                                char* out, int size) {
    if (!name || !out) return nullptr;
    if (size <= 0) return out;
    if (sampleRate <= 0 && numChannels <= 0 && bitsPerSample <= 0) {
        copyText(name, out, size);
        return out;
    }
    std::string head(name);
    std::string old;
    if (const size_t bracket = head.find('['); bracket != std::string::npos) {
        old = head.substr(bracket + 1);
        head.resize(bracket);
        if (!old.empty() && old.back() == ']') old.pop_back();
    }
    for (const char* key : {"sr", "samplerate", "fs"})
        sampleRate = removeIntegerKey(old, key, sampleRate);
    for (const char* key : {"nc", "nch", "numchannels"})
        numChannels = removeIntegerKey(old, key, numChannels);
    for (const char* key : {"bps", "bits", "nb", "nbits", "bitspersample"})
        bitsPerSample = removeIntegerKey(old, key, bitsPerSample);

    std::string list;
    if (sampleRate > 0) list += "sr=" + std::to_string(sampleRate) + ",";
    if (numChannels > 0) list += "nc=" + std::to_string(numChannels) + ",";
    if (bitsPerSample > 0) list += "nbits=" + std::to_string(bitsPerSample) + ",";
    if (!old.empty()) list += old + ",";
    if (list.empty()) {
        copyText(head, out, size);
        return out;
    }
    list.back() = ']';
    copyText(head + "[" + list, out, size);
    return out;
}

int AUDIO_TranslateFormatTag(const char* tagName, const _sAUDIOFormatTag* tags, int count) {
    if (!tagName || !tags || count <= 0) return 0;
    for (int i = 0; i < count; ++i)
        if (std::strncmp(tags[i].name, tagName, AUDIO_FORMAT_TAG_NAME_SIZE) == 0) return tags[i].coderTag;
    return 0;
}

int AUDIO_EvalBitRate(const _audio_format* format, const char* params, int def) {
    const char* texts[2] = {params, format ? format->formatParams : nullptr};
    for (const char* text : texts) {
        if (!text) continue;
        for (const char* key : {"bitrate", "brate"})
            if (ZKSTRING_HasParam(text, key)) return ZKSTRING_GetIntegerValueFromString(text, key, def);
    }
    return def;
}

} // extern "C"
