// Text sample files: one number per sample in hexadecimal, decimal, octal or floating-point
// notation, the samples of a frame each followed by a tab and the frame by a line feed. Readers
// take any separators of the foundation library's character classes between numbers. The filters
// do their own I/O on the file handle's stream.
#include "formats/filter_open.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_g711.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::signal::textsamples {

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;

constexpr uint16_t kTextContainer = 8;
constexpr int64_t kCensusBytes = 10240;
constexpr size_t kBufferBytes = 103424;
constexpr size_t kMaxToken = 256;

enum Notation { kHex = 0, kDec = 1, kOct = 2, kFlt = 3 };

bool isSeparator(unsigned char c) {
    return CharSet[c] & ZKCHARSET_SEPARATOR;
}

bool censusPasses(const _ZKBLOCKFILECOUNTS& counts) {
    return counts.binary == 0 && counts.hexLetters >= counts.otherText;
}

bool probe(_HFile* stream) {
    _ZKBLOCKFILECOUNTS counts{};
    return stream && ZKIO_GetBlockFileCounts(stream, kCensusBytes, &counts) && censusPasses(counts);
}

int notationOfName(std::string_view name) {
    std::string head(name.substr(0, 3));
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (head == "hex") return kHex;
    if (head == "dec") return kDec;
    if (head == "oct") return kOct;
    if (head == "flt") return kFlt;
    return -1;
}

// The "type" option: exactly "hex", "dec", "oct" or "flt"; anything else is hexadecimal.
int notationOfType(const std::string& type) {
    if (type == "dec") return kDec;
    if (type == "oct") return kOct;
    if (type == "flt") return kFlt;
    return kHex;
}

std::string textParam(const char* params, const char* key, const char* def) {
    char buffer[64] = {};
    ZKSTRING_GetStringValueFromString(params, key, def, buffer, sizeof buffer);
    return buffer;
}

// ---- Reading ------------------------------------------------------------------------------

struct Reader {
    _HFile* stream = nullptr;
    _audio_format format{};
    int64_t fileSize = 0;
    int notation = kHex;
    int coding = 1;
    int bits = 16;
    double scale = 32768.0;
    std::vector<char> text;
    size_t fill = 0;
    size_t pos = 0;
    bool ended = false;
    int64_t consumedBefore = 0; // bytes dropped from the front of the buffer so far
    std::atomic<int64_t> parsed{0};
    int64_t unreadable = 0;

    ~Reader() {
        if (unreadable > 0)
            ZKDEBUG_Warning(0, "TXT: %lld values of the file did not convert and read as 0.0",
                            static_cast<long long>(unreadable));
    }

    // Moves the unparsed text to the front and tops the buffer up from the stream.
    void refill() {
        if (ended) return;
        if (pos > 0) {
            std::memmove(text.data(), text.data() + pos, fill - pos);
            consumedBefore += int64_t(pos);
            fill -= pos;
            pos = 0;
        }
        while (fill < kBufferBytes) {
            const int64_t n = ZKIO_ReadData(stream, text.data() + fill, int64_t(kBufferBytes - fill));
            if (n <= 0) {
                ended = true;
                break;
            }
            fill += size_t(n);
        }
    }

    void restart() {
        fill = pos = 0;
        ended = false;
        consumedBefore = 0;
        parsed.store(0);
    }
};

// The integer of a token as the C library's unsigned conversions read it: an optional sign, for
// base 16 an optional "0x", then digits; overflow saturates; a minus negates in two's complement.
bool parseInteger(const char* p, const char* end, int base, uint64_t& value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (base == 16 && end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    uint64_t v = 0;
    bool any = false, saturated = false;
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (digit >= unsigned(base)) break;
        any = true;
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / unsigned(base)) saturated = true;
        v = v * unsigned(base) + digit;
    }
    if (!any) return false;
    if (saturated) v = std::numeric_limits<uint64_t>::max();
    value = negative ? uint64_t(0) - v : v;
    return true;
}

bool parseFloat(const char* p, const char* end, float& value) {
    const char* start = p;
    if (p < end && *p == '+') ++p;
    auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (stop == p) return false;
    if (ec == std::errc::result_out_of_range) {
        // Beyond float: the C library's reading (infinity or zero with the sign).
        const std::string copy(start, end);
        value = std::strtof(copy.c_str(), nullptr);
    }
    return true;
}

float sampleOf(const Reader& r, uint64_t v) {
    switch (r.coding) {
    case 5:
        return float((double(uint8_t(v)) - 128.0) / 128.0);
    case 8:
        return float(alaw_table[v & 0xFF] * 8 / r.scale);
    case 9:
        return float(mulaw_table[v & 0xFF] * 4 / r.scale);
    default:
        break;
    }
    switch (r.bits) {
    case 8:
        return float(int8_t(uint8_t(v)) / r.scale);
    case 16:
        return float(int16_t(uint16_t(v)) / r.scale);
    case 24: {
        int32_t x = int32_t(uint32_t(v) << 8) >> 8;
        return float(x / r.scale);
    }
    default:
        return float(int32_t(uint32_t(v)) / r.scale);
    }
}

void* openRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error) {
    OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    const char* options = params ? params : "";
    _audio_format parsed{};
    AUDIO_GetFormatFromString(&parsed, options, format);
    parsed.containerTag = kTextContainer;
    parsed.formatParams = nullptr;
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    r->fileSize = ZKIO_FileSize(r->stream);
    if (r->fileSize == 0) return attempt.fail("EMPTY TXT FILE", AUDIOFILE_ERROR_EMPTY);
    _ZKBLOCKFILECOUNTS counts{};
    if (!ZKIO_Seek(r->stream, 0, 0) || !ZKIO_GetBlockFileCounts(r->stream, kCensusBytes, &counts) ||
        !censusPasses(counts)) {
        ZKDEBUG_Error(-1, "TXT: the file does not look like text of numbers");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_LAYOUT);
    }
    if (!ZKIO_Seek(r->stream, 0, 0)) return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);

    int notation = notationOfName(textParam(options, "fftag", "auto"));
    if (notation < 0) {
        const std::string type = textParam(options, "type", "auto");
        notation = type == "auto" ? (counts.hexLetters == 0 ? kDec : kHex) : notationOfType(type);
    }
    r->notation = notation;

    int coding = parsed.coderTag & ~AUDIO_CODER_BIGENDIAN;
    int bits = parsed.bitsPerSample;
    switch (coding) {
    case 1:
        break;
    case 2:
    case 6:
        bits = 32;
        break;
    case 4:
    case 5:
        bits = 8;
        break;
    case 8:
    case 9:
        bits = 16;
        break;
    default:
        coding = 1;
        break;
    }
    // Plain integers of another width read as 16 bits, the width the writer uses for them.
    if (coding == 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32) bits = 16;
    r->coding = coding;
    r->bits = bits;
    r->scale = std::ldexp(1.0, bits - 1);
    parsed.coderTag = uint16_t(coding);
    parsed.bitsPerSample = int16_t(bits);
    if (!AUDIO_IsValidFormat(&parsed))
        return attempt.fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_GENERAL);
    *format = parsed;
    r->format = parsed;
    try {
        r->text.resize(kBufferBytes + 1);
    } catch (...) {
        return attempt.fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    }
    return attempt.release();
}

int64_t readFrames(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int channels = r->format.numChannels;
    const int64_t wanted = frames * channels;
    const int base = r->notation == kHex ? 16 : r->notation == kOct ? 8 : 10;
    int64_t got = 0;
    while (got < wanted) {
        if (r->fill - r->pos <= kMaxToken && !r->ended) r->refill();
        const char* data = r->text.data();
        size_t p = r->pos;
        while (p < r->fill && isSeparator(static_cast<unsigned char>(data[p])))
            ++p;
        r->pos = p;
        if (p == r->fill) {
            if (r->ended) break;
            continue;
        }
        const size_t limit = std::min(r->fill, p + kMaxToken);
        size_t q = p;
        while (q < limit && !isSeparator(static_cast<unsigned char>(data[q])))
            ++q;
        float value = 0.0f;
        if (r->notation == kFlt) {
            if (!parseFloat(data + p, data + q, value)) ++r->unreadable;
        } else {
            uint64_t v = 0;
            if (parseInteger(data + p, data + q, base, v))
                value = sampleOf(*r, v);
            else
                ++r->unreadable;
        }
        out[got++] = value;
        r->pos = q;
    }
    r->parsed.store(r->consumedBefore + int64_t(r->pos), std::memory_order_relaxed);
    return got / channels;
}

double readProgress(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || r->fileSize <= 0) return 0;
    return double(r->parsed.load(std::memory_order_relaxed)) * 100.0 / double(r->fileSize);
}

int rewindRead(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !ZKIO_Seek(r->stream, 0, 0)) return 0;
    r->restart();
    return 1;
}

int64_t numSamples(void*) {
    return -1;
}

int closeRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<Reader*>(handle);
    return 1;
}

// ---- Writing ------------------------------------------------------------------------------

struct Writer {
    _AUDIOFILE* file = nullptr;
    _HFile* stream = nullptr;
    _audio_format format{};
    int notation = kHex;
    int width = 16;
    int coding = 1;
    double scale = 32768.0;
    std::vector<char> out;
    size_t used = 0;

    void flush() {
        if (used > 0) AUDIO_WriteDataEx(file, out.data(), int64_t(used), 0);
        used = 0;
    }
};

constexpr size_t kWriteBuffer = 1 << 16;
constexpr size_t kMaxValueText = 400; // "%17.15f" of the largest float and its tab

int64_t rounded(double x, double lo, double hi) {
    if (std::isnan(x)) return 0;
    return int64_t(std::clamp(std::nearbyint(x), lo, hi));
}

// Fixed-width digits of an unsigned value (the widths of the zero-padded formats always hold it).
char* fixedDigits(char* p, uint32_t v, int digits, int shift, const char* alphabet) {
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = alphabet[v & ((1u << shift) - 1)];
        v >>= shift;
    }
    return p + digits;
}

// "%17.15f" of a float below 8 in magnitude, exactly as the C library prints it: the float is
// m x 2^e with m below 2^24, so its value x 10^15 is m x 5^15 (below 2^59) shifted right by
// -(e + 15) bits, rounded half to even. False for other values.
bool appendSmallFixed(float sample, char*& p) {
    if (!std::isfinite(sample) || std::fabs(sample) >= 8.0f) return false;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(double(sample)), &exponent);
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 24));
    const int shift = -(exponent - 24 + 15);
    uint64_t q = 0;
    if (shift < 60) {
        const uint64_t n = mantissa * 30517578125ull;
        q = n >> shift;
        const uint64_t rest = n & ((uint64_t(1) << shift) - 1), half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    constexpr uint64_t kScale = 1000000000000000ull;
    const uint64_t whole = q / kScale, part = q % kScale;
    char text[24];
    char* t = text;
    if (std::signbit(sample)) *t++ = '-';
    *t++ = char('0' + whole);
    *t++ = '.';
    uint64_t digits = part;
    for (int i = 14; i >= 0; --i) {
        t[i] = char('0' + digits % 10);
        digits /= 10;
    }
    t += 15;
    const size_t length = size_t(t - text);
    for (size_t i = length; i < 17; ++i)
        *p++ = ' ';
    std::memcpy(p, text, length);
    p += length;
    return true;
}

char* appendValue(const Writer& w, float sample, char* p) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (w.notation == kFlt) {
        if (appendSmallFixed(sample, p)) return p;
        char number[kMaxValueText];
        auto [end, ec] = std::to_chars(number, number + sizeof number, double(sample), std::chars_format::fixed, 15);
        const size_t length = ec == std::errc() ? size_t(end - number) : 0;
        for (size_t i = length; i < 17; ++i)
            *p++ = ' ';
        std::memcpy(p, number, length);
        return p + length;
    }
    int64_t v = 0;
    bool isUnsigned = false;
    const double x = double(sample) * w.scale;
    switch (w.coding * 100 + w.width) {
    case 408:
    case 108:
        v = rounded(x, -128, 127);
        isUnsigned = w.coding == 1;
        break;
    case 508: {
        const double y = std::isnan(sample) ? 0.0 : std::nearbyint(double(sample) * 128.0);
        v = y > 127 ? 255 : y < -128 ? 0 : int64_t(y) + 128;
        isUnsigned = true;
        break;
    }
    case 116:
        v = rounded(x, -32768, 32767);
        break;
    case 132:
    case 232:
        v = rounded(x, -2147483648.0, 2147483647.0);
        break;
    case 808:
        v = ZKALAW_alawfxn(int(rounded(x, -32768, 32767)));
        isUnsigned = true;
        break;
    case 908:
        v = mulawfxn(int(rounded(x, -32768, 32767)) / 4);
        isUnsigned = true;
        break;
    default:
        return p;
    }
    const uint32_t bitsOfValue = uint32_t(v);
    switch (w.notation) {
    case kHex:
        return fixedDigits(p, w.width == 8 ? bitsOfValue & 0xFF : w.width == 16 ? bitsOfValue & 0xFFFF : bitsOfValue,
                           w.width / 4, 4, kDigits);
    case kOct:
        return w.width == 8    ? fixedDigits(p, bitsOfValue & 0xFF, 3, 3, kDigits)
               : w.width == 16 ? fixedDigits(p, bitsOfValue & 0xFFFF, 6, 3, kDigits)
                               : fixedDigits(p, bitsOfValue, 11, 3, kDigits);
    default: {
        int64_t shown = v;
        if (w.width == 8) shown = isUnsigned ? int64_t(uint8_t(bitsOfValue)) : int64_t(int8_t(bitsOfValue));
        return std::to_chars(p, p + 24, shown).ptr;
    }
    }
}

void* openWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                const char* params, int* error) {
    OpenAttempt<Writer> attempt(error);
    Writer* w = attempt.get();
    if (!w) return nullptr;
    const char* options = params ? params : "";
    w->file = file;
    w->stream = AUDIO_GetFileHandle(file);
    if (!w->stream) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    const std::string name = tag ? std::string(tag->name, strnlen(tag->name, AUDIO_FORMAT_TAG_NAME_SIZE)) : "";
    int notation = notationOfName(name);
    if (notation < 0) {
        notation = notationOfType(textParam(options, "type", "hex"));
    }
    const int entryCoder = format->coderTag & ~AUDIO_CODER_BIGENDIAN;
    int coder = entryCoder;
    if (coder == 6 || coder == 7) {
        notation = kFlt;
        coder = 6;
    } else if (coder != 1 && coder != 2 && coder != 4 && coder != 5 && coder != 8 && coder != 9) {
        coder = 1;
    }
    int width = 0, coding = coder, bits = format->bitsPerSample;
    if (name.size() > 3 && notationOfName(name) >= 0) {
        const std::string suffix = name.substr(3);
        if (suffix == "8U")
            width = 8, coding = 5, bits = 8;
        else if (suffix == "8")
            width = 8, coding = 4, bits = 8;
        else if (suffix == "16")
            width = 16, coding = 1, bits = 16;
        else if (suffix == "ALAW")
            width = 8, coding = 8, bits = 16;
        else if (suffix == "ULAW")
            width = 8, coding = 9, bits = 16;
        else if (suffix == "32")
            width = 32, coding = 1, bits = 32;
        else
            return attempt.fail("UNSUPPORTED TXT FORMAT", AUDIOFILE_ERROR_LAYOUT);
        if (notation == kFlt) coding = 6;
    } else {
        switch (entryCoder) {
        case 1:
            bits = bits == 8 || bits == 16 || bits == 32 ? bits : 16;
            width = bits;
            break;
        case 2:
        case 6:
        case 7:
            width = bits = 32;
            break;
        case 4:
        case 5:
            width = bits = 8;
            break;
        case 8:
        case 9:
            width = 8, bits = 16;
            break;
        default:
            return attempt.fail("UNSUPPORTED TXT FORMAT", AUDIOFILE_ERROR_LAYOUT);
        }
    }
    w->notation = notation;
    w->width = width;
    w->coding = coding;
    w->scale = std::ldexp(1.0, bits - 1);
    format->containerTag = kTextContainer;
    format->coderTag = uint16_t(coding);
    format->bitsPerSample = int16_t(bits);
    format->formatParams = nullptr;
    w->format = *format;
    if (format->numChannels < 1) return attempt.fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_GENERAL);
    try {
        w->out.resize(kWriteBuffer + kMaxValueText + 2);
    } catch (...) {
        return attempt.fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    }
    return attempt.release();
}

int64_t writeFrames(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return -1;
    if (!in || frames <= 0) return 0;
    const int channels = w->format.numChannels;
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            if (w->used > kWriteBuffer) w->flush();
            char* p = w->out.data() + w->used;
            char* end = appendValue(*w, in[f * channels + c], p);
            if (end != p) *end++ = '\t';
            w->used = size_t(end - w->out.data());
        }
        w->out[w->used++] = '\n';
    }
    return frames;
}

int closeWrite(void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return 0;
    w->flush();
    const int flushed = ZKIO_Flush(w->stream);
    delete w;
    return flushed ? 1 : 0;
}

constexpr uint32_t kCaps8S = 0x02FFFF80;
constexpr uint32_t kCaps8U = 0x04FFFF80;
constexpr uint32_t kCaps16 = 0x01FFFF80;
constexpr uint32_t kCaps32 = 0x08FFFF80;
constexpr uint32_t kRW = AUDIO_TAG_READ | AUDIO_TAG_WRITE;

#define TEXT_TAG(name, coder, description, caps, flags)                                                      \
    _sAUDIOFormatTag {                                                                                       \
        name, kTextContainer, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr            \
    }

const _sAUDIOFormatTag kHexTags[] = {
    TEXT_TAG("HEX8", 4, "Hexadecimal / 8 bits signed PCM", kCaps8S, kRW),
    TEXT_TAG("HEX8U", 5, "Hexadecimal / 8 bits unsigned PCM", kCaps8U, kRW),
    TEXT_TAG("HEX16", 1, "Hexadecimal / 16 bits signed PCM", kCaps16, kRW),
    TEXT_TAG("HEXALAW", 8, "Hexadecimal / a-Law companding", kCaps16, kRW),
    TEXT_TAG("HEXULAW", 9, "Hexadecimal / μ-Law companding", kCaps16, kRW),
    TEXT_TAG("HEX32", 2, "Hexadecimal / 32 bits signal PCM", kCaps32, kRW),
};

const _sAUDIOFormatTag kDecTags[] = {
    TEXT_TAG("DEC8", 4, "Decimal / 8 bits signed PCM", kCaps8S, kRW),
    TEXT_TAG("DEC8U", 5, "Decimal / 8 bits unsigned PCM", kCaps8U, kRW),
    TEXT_TAG("DEC16", 1, "Decimal / 16 bits signed PCM", kCaps16, kRW),
    TEXT_TAG("DECALAW", 8, "Demical / a-Law companding", kCaps16, kRW),
    TEXT_TAG("DECULAW", 9, "Decimal / μ-Law companding", kCaps16, kRW),
    TEXT_TAG("DEC32", 2, "Decimal / 32 bits signal PCM", kCaps32, kRW),
};

const _sAUDIOFormatTag kOctTags[] = {
    TEXT_TAG("OCT8", 4, "Octal / 8 bits signed PCM", kCaps8S, kRW),
    TEXT_TAG("OCT8U", 5, "Octal / 8 bits unsigned PCM", kCaps8U, kRW),
    TEXT_TAG("OCT16", 1, "Octal / 16 bits signed PCM", kCaps16, kRW),
    TEXT_TAG("OCTALAW", 8, "Octal / a-Law companding", kCaps16, kRW),
    TEXT_TAG("OCTULAW", 9, "Octal / μ-Law companding", kCaps16, kRW),
    TEXT_TAG("OCT32", 2, "Octal / 32 bits signal PCM", kCaps32, kRW),
};

const _sAUDIOFormatTag kFltTags[] = {
    TEXT_TAG("FLT", 6, "Floating Point / 32 bits IEEE Float PCM", kCaps32, kRW),
};

const _sAUDIOFormatTag kTxtTags[] = {
    TEXT_TAG("TXT", 1, "-", 0x09FFFF80, AUDIO_TAG_READ),
    TEXT_TAG("TXT16", 1, "16 bits signed PCM", kCaps16, AUDIO_TAG_READ),
    TEXT_TAG("TXT32", 2, "32 bits signal PCM", kCaps32, AUDIO_TAG_READ),
};

#undef TEXT_TAG

} // namespace

} // namespace zavo::signal::textsamples

using namespace zavo::signal::textsamples;

#define TEXT_READ_SLOTS                                                                                      \
    nullptr, nullptr, probe, openRead, closeRead, nullptr, readFrames, readProgress, rewindRead, numSamples, \
        nullptr, nullptr
#define TEXT_WRITE_SLOTS openWrite, nullptr, closeWrite, nullptr, writeFrames, nullptr
#define TEXT_NO_WRITE_SLOTS nullptr, nullptr, nullptr, nullptr, nullptr, nullptr

extern "C" {

const _sAUDIOFormatFilter TxtTextFormatFilter = {"Text File (Auto-Detect)",
                                                 "Filtro para leitura de arquivos texto formatados.",
                                                 "Arquivo Texto (*.txt)|*.txt",
                                                 "Text Sound File (*.txt)",
                                                 "|txt|",
                                                 nullptr,
                                                 nullptr,
                                                 kTxtTags,
                                                 int32_t(std::size(kTxtTags)),
                                                 0x00010000,
                                                 8192,
                                                 0x3BFFFFC2,
                                                 AUDIO_FILTER_READ,
                                                 TEXT_READ_SLOTS,
                                                 TEXT_NO_WRITE_SLOTS};

const _sAUDIOFormatFilter DecTextFormatFilter = {"Text Decimal",
                                                 "Filtro para leitura de arquivos texto formatados em decimal.",
                                                 "Arquivo Texto (*.dec)|*.dec",
                                                 "Decimal Text Sound File (*.dec)",
                                                 "|dec|",
                                                 nullptr,
                                                 nullptr,
                                                 kDecTags,
                                                 int32_t(std::size(kDecTags)),
                                                 0x00010000,
                                                 8192,
                                                 0x3FFFFFC2,
                                                 AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                                 TEXT_READ_SLOTS,
                                                 TEXT_WRITE_SLOTS};

const _sAUDIOFormatFilter HexTextFormatFilter = {
    "Text Hexadecimal",
    "Filtro para leitura de arquivos texto formatados em hexadecimais.",
    "Arquivo Texto (*.hex)|*.hex",
    "Hexadecimal Text Sound File (*.hex)",
    "|hex|",
    nullptr,
    nullptr,
    kHexTags,
    int32_t(std::size(kHexTags)),
    0x00010000,
    8192,
    0x3FFFFFC2,
    AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
    TEXT_READ_SLOTS,
    TEXT_WRITE_SLOTS};

const _sAUDIOFormatFilter OctTextFormatFilter = {"Text Octal",
                                                 "Filtro para leitura de arquivos texto formatados em decimal.",
                                                 "Arquivo Texto (*.oct)|*.oct",
                                                 "Octal Text Sound File (*.oct)",
                                                 "|oct|",
                                                 nullptr,
                                                 nullptr,
                                                 kOctTags,
                                                 int32_t(std::size(kOctTags)),
                                                 0x00010000,
                                                 8192,
                                                 0x3FFFFFC2,
                                                 AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                                 TEXT_READ_SLOTS,
                                                 TEXT_WRITE_SLOTS};

const _sAUDIOFormatFilter FltTextFormatFilter = {"Text IEEE Float",
                                                 "Filtro para leitura de arquivos texto formatados em decimal.",
                                                 "Arquivo Texto (*.oct)|*.oct",
                                                 "Float bits Text Sound File (*.hex)",
                                                 "|flt|",
                                                 nullptr,
                                                 nullptr,
                                                 kFltTags,
                                                 int32_t(std::size(kFltTags)),
                                                 0x00010000,
                                                 8192,
                                                 0x3BFFFFC2,
                                                 AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                                 TEXT_READ_SLOTS,
                                                 TEXT_WRITE_SLOTS};

} // extern "C"
