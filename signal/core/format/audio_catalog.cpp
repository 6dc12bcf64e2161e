// Catalogue queries over the format filter registry and MIME conversions.
#include "zavosignal/audio_catalog.h"

#include "core/format/format_registry.h"
#include "core/format/format_select.h"
#include "core/format/param_text.h"
#include "core/format/stream_io.h"
#include "zavosignal/audio_param.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zavo::signal;

namespace {

constexpr uint32_t kRatesAndChannels = 0x3FFFFF80u; // capability bits 7 to 29
constexpr int kMaxTagName = AUDIO_FORMAT_TAG_NAME_SIZE - 1;

struct RateBit {
    int rate;
    uint32_t bit;
};

constexpr RateBit kRateBits[] = {
    {192000, AUDIO_CAP_192000HZ}, {96000, AUDIO_CAP_96000HZ}, {48000, AUDIO_CAP_48000HZ},
    {44100, AUDIO_CAP_44100HZ},   {32000, AUDIO_CAP_32000HZ}, {24000, AUDIO_CAP_24000HZ},
    {22050, AUDIO_CAP_22050HZ},   {16000, AUDIO_CAP_16000HZ}, {12000, AUDIO_CAP_12000HZ},
    {11025, AUDIO_CAP_11025HZ},   {8000, AUDIO_CAP_8000HZ},   {6000, AUDIO_CAP_6000HZ}};

uint32_t rateBit(int rate) {
    for (const RateBit& r : kRateBits)
        if (r.rate == rate) return r.bit;
    return 0;
}

uint32_t channelBit(int channels) {
    switch (channels) {
    case 1:
        return AUDIO_CAP_MONO;
    case 2:
        return AUDIO_CAP_STEREO;
    case 6:
        return AUDIO_CAP_6CHANNELS;
    default:
        return AUDIO_CAP_ANYCHANNELS;
    }
}

std::string_view tagName(const _sAUDIOFormatTag& tag) {
    return {tag.name, strnlen(tag.name, AUDIO_FORMAT_TAG_NAME_SIZE)};
}

// Visits every tag, run-time filters first, until fn answers true.
template <class Fn> const _sAUDIOFormatFilter* findTagWhere(Fn&& fn, int* indexOut = nullptr) {
    int index = -1;
    const _sAUDIOFormatFilter* found = findFilter(true, [&](const _sAUDIOFormatFilter* f) {
        if (!f->tags) return false;
        for (int i = 0; i < f->numTags; ++i) {
            if (fn(f->tags[i])) {
                index = i;
                return true;
            }
        }
        return false;
    });
    if (indexOut) *indexOut = index;
    return found;
}

// The MIME parameters as a key list: ";" becomes ",", blanks go. Empty when there are none.
// False when they hold brackets, which would reshape the parameter string they are put into.
bool mimeParameters(std::string_view mime, std::string& out) {
    out.clear();
    const size_t semicolon = mime.find(';');
    if (semicolon == std::string_view::npos) return true;
    for (char c : mime.substr(semicolon + 1)) {
        if (c == '[' || c == ']') return false;
        if (c == ' ' || c == '\t') continue;
        out += c == ';' ? ',' : c;
    }
    return true;
}

struct MimeMatch {
    const _sAUDIOFormatFilter* filter = nullptr;
    const _sAUDIOFormatTag* tag = nullptr;
};

// A tag whose own MIME type is the type, else a filter (with tags) whose list holds it.
MimeMatch findByMimeType(const char* mime) {
    MimeMatch match;
    if (!mime) return match;
    const std::string_view type = mimeTypeOf(mime);
    if (type.empty()) return match;
    match.filter = findFilter(true, [&](const _sAUDIOFormatFilter* f) {
        if (f->tags)
            for (int i = 0; i < f->numTags; ++i)
                if (f->tags[i].mimeType && equalsIgnoreCase(f->tags[i].mimeType, type)) {
                    match.tag = &f->tags[i];
                    return true;
                }
        return f->numTags > 0 && f->tags && filterHasMimeType(f, mime);
    });
    return match;
}

// The name a whole filter goes by: its first alias tag ("WAV" beside "WAVPCM"), else its first tag.
const _sAUDIOFormatTag* generalTag(const _sAUDIOFormatFilter* f) {
    if (!f->tags || f->numTags < 1) return nullptr;
    for (int i = 0; i < f->numTags; ++i)
        if (f->tags[i].description && std::strcmp(f->tags[i].description, "-") == 0) return &f->tags[i];
    return &f->tags[0];
}

// The tag's own MIME type, else the first of the filter's list.
std::string mimeTypeOfTag(const _sAUDIOFormatFilter* f, const _sAUDIOFormatTag& tag) {
    if (tag.mimeType && *tag.mimeType) return tag.mimeType;
    if (!f->mimeTypes) return {};
    std::string_view list(f->mimeTypes);
    while (!list.empty() && list.front() == '|')
        list.remove_prefix(1);
    return std::string(list.substr(0, list.find('|')));
}

// Without a stream the lines go to the log: the library never writes to the caller's stdout.
void emit(_HFile* stream, const std::string& text) {
    if (stream) {
        streamWrite(stream, text);
        return;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "%.*s", int(end - at), text.c_str() + at);
        at = end + 1;
    }
}

template <class... Args> std::string textf(const char* fmt, Args... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return {};
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt, args...);
    text.pop_back();
    return text;
}

bool canReadFully(const _sAUDIOFormatFilter* f) {
    return (f->flags & AUDIO_FILTER_READ) && f->read && f->closeRead && f->openRead;
}

bool canWriteFully(const _sAUDIOFormatFilter* f) {
    return (f->flags & AUDIO_FILTER_WRITE) && f->write && f->closeWrite && f->openWrite;
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

extern "C" {

bool AUDIO_SupportSampleRate(uint32_t mask, int sampleRate) {
    const uint32_t bit = rateBit(sampleRate);
    return mask & (bit ? bit : uint32_t(AUDIO_CAP_ANYRATE));
}

bool AUDIO_IsCompatible(const _audio_format* format, uint32_t mask) {
    return format && AUDIO_SupportSampleRate(mask, format->sampleRate) &&
           (mask & channelBit(format->numChannels));
}

bool AUDIO_CheckFormatSupport(const _sAUDIOFormatFilter* filter, const _audio_format* format) {
    if (!filter || !format) return false;
    if (filter->checkFormat) return filter->checkFormat(format, nullptr);
    return AUDIO_IsCompatible(format, filter->capabilities & kRatesAndChannels);
}

uint32_t AUDIO_FormatFilterMaskFromAudioFormat(const _audio_format* format) {
    if (!format) return 0;
    const uint32_t bit = rateBit(format->sampleRate);
    uint32_t mask = bit ? bit : uint32_t(AUDIO_CAP_RATES);
    mask |= channelBit(format->numChannels);
    if (format->bitsPerSample == 32) mask |= AUDIO_CAP_32BITS;
    return mask;
}

const _sAUDIOFormatTag* AUDIO_GetFormatTag(const char* name) {
    if (!name) return nullptr;
    const std::string wanted = toUpper(std::string_view(name).substr(0, kMaxTagName));
    const _sAUDIOFormatTag* tag = nullptr;
    findTagWhere([&](const _sAUDIOFormatTag& t) { return tagName(t) == wanted && (tag = &t, true); });
    return tag;
}

const _sAUDIOFormatFilter* AUDIO_GetFormatDescrByName(const char* text, int* indexOut) {
    if (indexOut) *indexOut = -1;
    if (!text) return nullptr;
    std::string wanted = toUpper(std::string_view(text).substr(0, kMaxTagName));
    if (const size_t bracket = wanted.rfind('['); bracket != std::string::npos) wanted.resize(bracket);
    return findTagWhere([&](const _sAUDIOFormatTag& t) { return tagName(t) == wanted; }, indexOut);
}

const _sAUDIOFormatFilter* AUDIO_GetFormatDescrEx(const _audio_format* format, int* indexOut,
                                                  uint32_t directionMask) {
    const _sAUDIOFormatFilter* found = nullptr;
    if (format) {
        // A link file stands for any coding.
        const uint16_t coder = format->containerTag == 18 ? 0 : format->coderTag;
        found = findTagWhere(
            [&](const _sAUDIOFormatTag& t) {
                return t.containerTag == format->containerTag && t.coderTag == coder &&
                       (t.flags & directionMask);
            },
            indexOut);
    }
    if (found) return found;
    if (indexOut) *indexOut = -1;
    return builtinFilter(Builtin::WavePCMFormatFilter);
}

const _sAUDIOFormatFilter* AUDIO_GetFormatDescr(const _audio_format* format, int* indexOut) {
    return AUDIO_GetFormatDescrEx(format, indexOut, 0xfffffffu);
}

const char* AUDIO_GetDescriptionFromFormat(const _audio_format* format) {
    int index = -1;
    const _sAUDIOFormatFilter* f = AUDIO_GetFormatDescr(format, &index);
    if (!f || index < 0 || index >= f->numTags) return "";
    return orEmpty(f->tags[index].description);
}

bool AUDIO_GetTagFromFormat(const _audio_format* format, char* nameOut) {
    if (!format || !nameOut) return false;
    const _sAUDIOFormatTag* tag = nullptr;
    findTagWhere([&](const _sAUDIOFormatTag& t) {
        return t.containerTag == format->containerTag && t.coderTag == format->coderTag && (tag = &t, true);
    });
    if (!tag) return false;
    copyText(tagName(*tag), nameOut, AUDIO_FORMAT_TAG_NAME_SIZE);
    return true;
}

int AUDIO_ContainerTag(const _sAUDIOFormatFilter* filterA, const _sAUDIOFormatFilter* filterB) {
    const _sAUDIOFormatFilter* f = filterA ? filterA : filterB;
    if (!f || !f->tags || f->numTags < 1) return 0;
    return f->tags[0].containerTag;
}

int AUDIO_FormatTagContainer(const _sAUDIOFormatTag* tag) {
    return tag ? tag->containerTag : 0;
}
int AUDIO_ContainerTagFromFormatTag(const _sAUDIOFormatTag* tag) {
    return tag ? tag->containerTag : 0;
}
int AUDIO_FormatTagAudioCoder(const _sAUDIOFormatTag* tag) {
    return tag ? tag->coderTag : 0;
}
int AUDIO_FormatTagFromFormatTag(const _sAUDIOFormatTag* tag) {
    return tag ? tag->coderTag : 0;
}

bool AUDIO_SupportsMimeType(const char* mime) {
    try {
        return findByMimeType(mime).filter != nullptr;
    } catch (...) {
        return false;
    }
}

bool AUDIO_ConvertMimeTypeToAudioFormat(const char* mime, char* out, int size) {
    if (!mime || !out || size <= 0) return false;
    try {
        out[0] = '\0';
        const MimeMatch match = findByMimeType(mime);
        if (!match.filter) return false;
        const _sAUDIOFormatTag* tag = match.tag ? match.tag : generalTag(match.filter);
        if (!tag) return false;
        std::string params;
        if (!mimeParameters(mime, params)) return false;
        std::string text(tagName(*tag));
        if (!params.empty() && int(text.size()) < size - 3) {
            params.resize(std::min(params.size(), size_t(size - 3) - text.size()));
            text += "[" + params + "]";
        }
        copyText(text, out, size);
        return true;
    } catch (...) {
        return false;
    }
}

bool AUDIO_ConvertMimeToParams(const _sAUDIOFormatFilter* filter, const char* mime, char* out, int size) {
    if (!filter || !mime || !out || size <= 0) return false;
    try {
        out[0] = '\0';
        std::string params;
        if (!mimeParameters(mime, params)) return false;
        const std::string_view type = mimeTypeOf(mime);
        const _sAUDIOFormatTag* tag = nullptr;
        if (filter->tags && filter->numTags > 0) {
            tag = &filter->tags[0];
            for (int i = 0; i < filter->numTags; ++i)
                if (filter->tags[i].mimeType && equalsIgnoreCase(filter->tags[i].mimeType, type)) {
                    tag = &filter->tags[i];
                    break;
                }
        }
        std::string text;
        if (tag) text = "fftag=" + std::string(tagName(*tag));
        copyText(text, out, size);
        if (!params.empty()) {
            if (!text.empty()) text += ",";
            text += params;
            if (!copyText(text, out, size)) {
                out[std::min(size_t(size - 1), text.size() - params.size())] = '\0';
                return false;
            }
        }
        return out[0] != '\0';
    } catch (...) {
        return false;
    }
}

bool AUDIO_ConvertAudioFormatToMimeTypeEx(const char* formatString, char* out, int size,
                                          const _audio_format* format) {
    if (!formatString || !out || size <= 0) return false;
    try {
        out[0] = '\0';
        std::string_view name(formatString);
        name = name.substr(0, std::min(name.find('['), size_t(kMaxTagName)));
        const _sAUDIOFormatTag* tag = nullptr;
        const _sAUDIOFormatFilter* f = findTagWhere(
            [&](const _sAUDIOFormatTag& t) { return equalsIgnoreCase(tagName(t), name) && (tag = &t); });
        if (!f) return copyText("application/octet-stream", out, size);
        const std::string mime = mimeTypeOfTag(f, *tag);
        if (f->capabilities & AUDIO_CAP_SELFDESCRIBING) {
            if (mime.empty()) return false;
            return copyText(mime, out, size);
        }
        if (f->capabilities & AUDIO_CAP_HEADERLESS) {
            if (mime.empty()) return false;
            _audio_format parsed;
            if (!format) {
                std::vector<char> params(std::strlen(formatString) + 1);
                AUDIO_DecodeParameter(formatString, nullptr, params.data(), int(params.size()));
                AUDIO_GetFormatFromString(&parsed, params.data(), nullptr);
                format = &parsed;
            }
            return copyText(
                textf("%s; rate=%d; channels=%d", mime.c_str(), format->sampleRate, format->numChannels), out,
                size);
        }
        return false;
    } catch (...) {
        return false;
    }
}

int AUDIO_TestConvertMimeType(bool verbose) {
    struct Vector {
        const char* from;
        const char* to;
    };
    static const Vector toFormat[] = {
        {"audio/wav", "WAV"},
        {"audio/wav-imaadpcm", "WAVIMA"},
        {"audio/mpeg", "MP3"},
        {"audio/mpeg; bitrate=8", "MP3[bitrate=8]"},
        {"audio/aac", "AAC"},
        {"audio/ogg", "VORBIS"},
        {"audio/vorbis", "VORBIS"},
        {"audio/flac", "FLAC"},
        {"audio/l16; rate=16000", "PCM16[rate=16000]"},
        {"audio/L16; rate=44100; channels=1", "PCM16[rate=44100,channels=1]"},
        {"audio/l32f; rate=8000; channels=2", "PCMFLT[rate=8000,channels=2]"},
    };
    static const Vector toMime[] = {
        {"WAV", "audio/wav"},
        {"MP3", "audio/mpeg"},
        {"VORBIS", "audio/ogg"},
        {"FLAC", "audio/flac"},
        {"AAC", "audio/aac"},
        {"PCMFLT[rate=16000,channels=1]", "audio/l32f; rate=16000; channels=1"},
        {"PCM16[channels=2,rate=8000]", "audio/l16; rate=8000; channels=2"},
        {"PCM16[sr=8000]", "audio/l16; rate=8000; channels=1"},
        {"PCM16[nc=6,sr=44100]", "audio/l16; rate=44100; channels=6"},
        {"UNKNOWN", "application/octet-stream"},
    };
    if (verbose) ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "Testando convers\xC3\xA3o mimetype -> audioformat...");
    bool passed = true;
    char buffer[256];
    for (const Vector& v : toFormat) {
        if (!AUDIO_ConvertMimeTypeToAudioFormat(v.from, buffer, sizeof buffer)) {
            ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR,
                      "Error converting mimetype \"%s\" to audio format. Expected \"%s\", got nothing\n",
                      v.from, v.to);
            passed = false;
        } else if (std::strcmp(buffer, v.to) != 0) {
            ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR,
                      "Error converting mimetype \"%s\" to audio format. Expected \"%s\", got \"%s\"\n",
                      v.from, v.to, buffer);
            passed = false;
        }
    }
    for (const Vector& v : toMime) {
        if (!AUDIO_ConvertAudioFormatToMimeTypeEx(v.from, buffer, sizeof buffer, nullptr)) {
            ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR,
                      "Error converting audio format \"%s\" to mimetype. Expected \"%s\", got nothing\n",
                      v.from, v.to);
            passed = false;
        } else if (std::strcmp(buffer, v.to) != 0) {
            ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR,
                      "Error converting audio format \"%s\" to mimetype. Expected \"%s\", got \"%s\"\n",
                      v.from, v.to, buffer);
            passed = false;
        }
    }
    if (verbose) ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "%s!\n", passed ? "PASSOU" : "FALHOU");
    return passed ? 1 : 0;
}

int AUDIO_PrintSupportedFormatTable(_HFile* stream, const char* wantedTag) {
    if (!stream) return 1;
    try {
        findFilter(false, [&](const _sAUDIOFormatFilter* f) {
            if (!f->tags) return false;
            for (int i = 0; i < f->numTags; ++i) {
                const _sAUDIOFormatTag& t = f->tags[i];
                const std::string name(tagName(t));
                if (!wantedTag) {
                    emit(stream, textf("%20s - %s\n", name.c_str(), orEmpty(t.description)));
                } else if (name == wantedTag) {
                    emit(stream, textf("%s - %s\n", name.c_str(), orEmpty(t.description)) +
                                     textf("Filter Description : %s\n", orEmpty(f->description)) +
                                     textf("Support READ       : %s\n", canReadFully(f) ? "YES" : "NO") +
                                     textf("Support WRITE      : %s\n", canWriteFully(f) ? "YES" : "NO") +
                                     textf("Extensions         : %s\n", orEmpty(f->extensions)));
                }
            }
            return false;
        });
    } catch (...) {
    }
    return 1;
}

void AUDIO_PrintSupportedMimeTypes(_HFile* stream) {
    try {
        findFilter(false, [&](const _sAUDIOFormatFilter* f) {
            if (f->mimeTypes) emit(stream, textf("%s %s\n", f->mimeTypes, orEmpty(f->description)));
            return false;
        });
    } catch (...) {
    }
}

char* AUDIO_FormatGetQTExtensionList(uint32_t capabilityMask, char* out, int size) {
    if (!out || size <= 0) return out;
    out[0] = '\0';
    try {
        std::string joined;
        findFilter(false, [&](const _sAUDIOFormatFilter* f) {
            if ((f->flags & AUDIO_FILTER_READ) && (f->capabilities & capabilityMask) && f->extensions)
                joined += f->extensions;
            return false;
        });
        if (joined.size() > 4095) joined.resize(4095);
        std::vector<std::string> seen;
        std::string list;
        size_t start = 0;
        while (start <= joined.size()) {
            size_t bar = joined.find('|', start);
            if (bar == std::string::npos) bar = joined.size();
            const std::string item = joined.substr(start, bar - start);
            start = bar + 1;
            if (item.empty() || std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
            seen.push_back(item);
            const std::string entry = "*." + item + " ";
            if (list.size() + entry.size() >= size_t(size)) break;
            list += entry;
        }
        if (!list.empty()) list.pop_back();
        copyText(list, out, size);
    } catch (...) {
        out[0] = '\0';
    }
    return out;
}

} // extern "C"
