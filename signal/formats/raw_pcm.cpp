// Headerless PCM, A-law and mu-law files: interleaved sample bytes from the first byte to the
// last; rate, channels and coding come from the tag and the open parameters. Bytes move through
// the audio file's I/O buffer, which its read-ahead or write-behind disk thread serves.
#include "formats/filter_open.h"
#include "formats/frame_io.h"
#include "formats/raw_pcm_kernels.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>

namespace zavo::signal::rawpcm {

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;

constexpr uint16_t kRawContainer = 2;

struct Reader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _audio_format format{};
    int64_t position = 0;
    int64_t total = 0;
    Layout layout = Layout::None;
    int channels = 0;
    int bytesPerSample = 0;
};

struct Writer {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _audio_format format{};
    _AUDIODITHER* dither = nullptr;
    int bytesPerSample = 0;
    int64_t written = 0;
    Layout layout = Layout::None;
    int channels = 0;

    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { AUDIODITHER_Destroy(dither); }
};

} // namespace

// Bits a coding implies when the parameters give none.
int defaultBits(int coding) {
    switch (coding & ~AUDIO_CODER_BIGENDIAN) {
    case 2:
    case 6:
        return 32;
    case 3:
        return 24;
    case 4:
    case 5:
        return 8;
    default:
        return 16;
    }
}

Layout readLayout(int bits, int coder) {
    const bool big = coder & AUDIO_CODER_BIGENDIAN;
    switch (coder & ~AUDIO_CODER_BIGENDIAN) {
    case 4:
        return bits == 8 && !big ? Layout::S8 : Layout::None;
    case 5:
        return bits == 8 && !big ? Layout::U8 : Layout::None;
    case 8:
        return (bits == 8 || bits == 16) && !big ? Layout::ALaw : Layout::None;
    case 9:
        return (bits == 8 || bits == 16) && !big ? Layout::MuLaw : Layout::None;
    case 1:
        return bits == 16 ? (big ? Layout::S16BE : Layout::S16LE) : Layout::None;
    case 3:
        return bits == 24 ? (big ? Layout::S24BE : Layout::S24LE) : Layout::None;
    case 2:
        return bits == 32 && !big ? Layout::S32LE : Layout::None;
    case 6:
        return bits == 32 && !big ? Layout::F32LE : Layout::None;
    default:
        return Layout::None;
    }
}

int bytesOf(Layout layout) {
    switch (layout) {
    case Layout::S8:
    case Layout::U8:
    case Layout::ALaw:
    case Layout::MuLaw:
        return 1;
    case Layout::S16LE:
    case Layout::S16BE:
        return 2;
    case Layout::S24LE:
    case Layout::S24BE:
        return 3;
    case Layout::S32LE:
    case Layout::F32LE:
    case Layout::S32BE:
    case Layout::F32BE:
        return 4;
    case Layout::F64LE:
    case Layout::F64BE:
        return 8;
    default:
        return 0;
    }
}

namespace {

void* openRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error) {
    OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    _audio_format base = *format;
    base.bitsPerSample = 0;
    _audio_format parsed{};
    AUDIO_GetFormatFromString(&parsed, params ? params : "", &base);
    parsed.containerTag = kRawContainer;
    if (parsed.bitsPerSample == 0) parsed.bitsPerSample = int16_t(defaultBits(parsed.coderTag));
    *format = parsed;
    r->format = parsed;
    r->stream = AUDIO_GetFileHandle(file);
    r->buffer = AUDIO_GetIOBuffer(file);
    r->channels = parsed.numChannels;
    if (parsed.numChannels < 1) return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_GENERAL);
    if (!r->stream) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    int64_t size = ZKIO_FileSize(r->stream);
    if (size == 0) return fail("EMPTY PCM FILE", AUDIOFILE_ERROR_EMPTY);
    if (size < 0) size = std::numeric_limits<int64_t>::max();
    r->layout = readLayout(parsed.bitsPerSample, parsed.coderTag);
    r->bytesPerSample = bytesOf(r->layout);
    if (r->layout == Layout::None) return fail("UNSUPPORTED PCM FORMAT", AUDIOFILE_ERROR_LAYOUT);
    // Whole frames only: a trailing partial frame is ignored.
    r->total = size / parsed.numChannels / r->bytesPerSample;
    r->position = 0;
    return attempt.release();
}

int closeRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<Reader*>(handle);
    return 1;
}

int seekRead(void* handle, int64_t frame) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || r->layout == Layout::None || frame < 0 || frame >= r->total) return 0;
    const int64_t offset = frame * r->channels * r->bytesPerSample;
    if (!ZKIO_Seek(r->stream, offset, 0)) return 0;
    r->position = frame;
    return 1;
}

int64_t readFrames(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    const int channels = r->channels;
    if (!out || frames * channels < 1) return 0;
    const int64_t done =
        zavo::formats::pullFrames(r->buffer, r->layout, channels, out, std::min(frames, r->total - r->position));
    r->position += done;
    return done;
}

int rewind(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !r->stream || !ZKIO_Seek(r->stream, 0, 0)) return 0;
    r->position = 0;
    return 1;
}

int64_t numSamples(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    return r ? r->total : 0;
}

uint16_t coderOfTag(const char* name);

void* openWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                _audio_format* format, const char* params, int* error) {
    OpenAttempt<Writer> attempt(error);
    Writer* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    format->containerTag = kRawContainer;
    format->coderTag = tag ? coderOfTag(tag->name) : 0;
    format->formatParams = nullptr;
    char ditherText[128] = {};
    ZKSTRING_GetStringValueFromString(params ? params : "", "dither", "default", ditherText,
                                      sizeof ditherText);
    const int kind = AUDIODITHER_KindFromString(ditherText);
    int ditherBits = 0;
    switch (format->coderTag) {
    case 1:
        w->layout = Layout::S16LE, ditherBits = 16;
        break;
    case 0x8001:
        w->layout = Layout::S16BE, ditherBits = 16;
        break;
    case 3:
        w->layout = Layout::S24LE, ditherBits = 24;
        break;
    case 0x8003:
        w->layout = Layout::S24BE, ditherBits = 24;
        break;
    case 4:
        w->layout = Layout::S8, ditherBits = 8;
        break;
    case 5:
        w->layout = Layout::U8, ditherBits = 8;
        break;
    case 8:
        w->layout = Layout::ALaw, ditherBits = 16;
        break;
    case 9:
        w->layout = Layout::MuLaw, ditherBits = 16;
        break;
    case 2:
        w->layout = Layout::S32LE;
        break;
    case 6:
        w->layout = Layout::F32LE;
        break;
    default:
        return fail("UNSUPPORTED PCM FORMAT", AUDIOFILE_ERROR_LAYOUT);
    }
    w->bytesPerSample = bytesOf(w->layout);
    // The nominal resolution of what is written (G.711 decodes to 16 bits).
    format->bitsPerSample = int16_t(w->bytesPerSample == 1 && ditherBits == 16 ? 16 : w->bytesPerSample * 8);
    w->channels = format->numChannels;
    if (w->channels < 1) return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_GENERAL);
    if (ditherBits > 0) {
        w->dither = AUDIODITHER_Create(w->channels, ditherBits, kind);
        if (!w->dither) return fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    }
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    w->format = *format;
    w->written = 0;
    return attempt.release();
}

int closeWrite(void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w || !w->file) return 0;
    delete w;
    return 1;
}

int64_t writeFrames(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return -1;
    if (!w->buffer) {
        report("INVALID BUFFER HANDLE");
        return -1;
    }
    const int channels = w->channels;
    if (!in || frames * channels < 1) return 0;
    const int64_t done = zavo::formats::pushFrames(w->buffer, w->layout, w->dither, channels, in, frames);
    w->written += done;
    return done;
}

// Every rate and channel bit.
constexpr uint32_t kRatesAndChannels = 0x00ffff80;
constexpr uint32_t kCaps16 = kRatesAndChannels | AUDIO_CAP_16BITS | AUDIO_CAP_INTEGER;
constexpr uint32_t kCaps8S = kRatesAndChannels | AUDIO_CAP_8BITS_SIGNED | AUDIO_CAP_INTEGER;
constexpr uint32_t kCaps8U = kRatesAndChannels | AUDIO_CAP_8BITS_UNSIGNED | AUDIO_CAP_INTEGER;
constexpr uint32_t kCaps24 = kRatesAndChannels | AUDIO_CAP_24BITS | AUDIO_CAP_INTEGER;
constexpr uint32_t kCaps32 = kRatesAndChannels | AUDIO_CAP_32BITS_INT;
constexpr uint32_t kCapsG711 = kRatesAndChannels | AUDIO_CAP_16BITS;
constexpr uint32_t kRW = AUDIO_TAG_READ | AUDIO_TAG_WRITE;

#define RAW_TAG(name, coder, description, caps, flags, mime)                                                 \
    _sAUDIOFormatTag {                                                                                       \
        name, kRawContainer, coder, description, caps, flags, mime, nullptr, nullptr, nullptr                \
    }

const _sAUDIOFormatTag kPcmTags[] = {
    RAW_TAG("PCM", 1, "PCM Linear 16 bits (Little Endian / Intel)", kCaps16, kRW, nullptr),
    RAW_TAG("PCM16", 1, "-", kCaps16, kRW, "audio/l16"),
    RAW_TAG("PCMLE", 1, "-", kCaps16, kRW, nullptr),
    RAW_TAG("PCM-LE", 1, "-", kCaps16, kRW, nullptr),
    RAW_TAG("INTELPCM", 1, "-", kCaps16, kRW, nullptr),
    RAW_TAG("PCMBE", 0x8001, "PCM Linear 16 bits (Big Endian / Motorola)", kCaps16, kRW, nullptr),
    RAW_TAG("PCM-BE", 0x8001, "-", kCaps16, kRW, nullptr),
    RAW_TAG("PCM16BE", 0x8001, "-", kCaps16, kRW, nullptr),
    RAW_TAG("PCM16-BE", 0x8001, "-", kCaps16, kRW, nullptr),
    RAW_TAG("MOTOROLAPCM", 0x8001, "-", kCaps16, kRW, nullptr),
    RAW_TAG("PCM8", 4, "PCM Linear 8 bits signed", kCaps8S, kRW, nullptr),
    RAW_TAG("PCM8S", 4, "-", kCaps8S, kRW, nullptr),
    RAW_TAG("PCM8U", 5, "PCM Linear 8 bits unsigned", kCaps8U, kRW, nullptr),
    RAW_TAG("PCM24", 3, "PCM Linear 24 bits (Little Endian / Intel)", kCaps24, kRW, nullptr),
    RAW_TAG("PCM24BE", 0x8003, "PCM Linear 24 bits (Big Endian / Motorola)", kCaps24, kRW, nullptr),
    RAW_TAG("PCM32", 2, "PCM Linear 32 bits (Little Endian / Intel)", kCaps32, kRW, nullptr),
    RAW_TAG("PCMFLT", 6, "PCM IEEE 32 bits Float", kCaps32, kRW, "audio/l32f"),
    RAW_TAG("FLOAT", 6, "-", kCaps32, kRW, nullptr),
    RAW_TAG("PCM32F", 6, "-", kCaps32, kRW, nullptr),
};

const _sAUDIOFormatTag kALawTags[] = {
    RAW_TAG("PCMA", 8, "Decoder output is 16 bits signed", kCapsG711, AUDIO_TAG_READ, nullptr),
    RAW_TAG("PCMA", 8, "A-Law companding", kCapsG711, AUDIO_TAG_WRITE, nullptr),
    RAW_TAG("ALAW", 8, "-", kCapsG711, kRW, nullptr),
};

const _sAUDIOFormatTag kMuLawTags[] = {
    RAW_TAG("MULAW", 9, "Decoder output is 16 bits signed", kCapsG711, AUDIO_TAG_READ, nullptr),
    RAW_TAG("MULAW", 9, "μ-Law companding", kCapsG711, AUDIO_TAG_WRITE, nullptr),
    RAW_TAG("ULAW", 9, "-", kCapsG711, kRW, nullptr),
};

#undef RAW_TAG

uint16_t coderOfTag(const char* name) {
    const std::string_view wanted(name, strnlen(name, AUDIO_FORMAT_TAG_NAME_SIZE));
    for (std::span<const _sAUDIOFormatTag> table : std::initializer_list<std::span<const _sAUDIOFormatTag>>{
             std::span<const _sAUDIOFormatTag>(kPcmTags), std::span<const _sAUDIOFormatTag>(kALawTags),
             std::span<const _sAUDIOFormatTag>(kMuLawTags)})
        for (const _sAUDIOFormatTag& t : table)
            if (wanted == std::string_view(t.name, strnlen(t.name, AUDIO_FORMAT_TAG_NAME_SIZE)))
                return t.coderTag;
    return 0;
}

} // namespace

} // namespace zavo::signal::rawpcm

using namespace zavo::signal::rawpcm;

#define RAW_FILTER_SLOTS                                                                                     \
    nullptr, nullptr, nullptr, openRead, closeRead, seekRead, readFrames, nullptr, rewind, numSamples,       \
        nullptr, nullptr, openWrite, nullptr, closeWrite, nullptr, writeFrames, nullptr

extern "C" {

const _sAUDIOFormatFilter PCMLinearFormatFilter = {"PCM Linear (Pulse-code Modulation)",
                                                   "Filtro para leitura de arquivos de áudio PCM (Raw).",
                                                   "PCM Raw File (*.pcm;*.raw)|*.pcm;*.raw",
                                                   "Headerless PCM File (*.pcm)",
                                                   "|pcm|flt|raw|",
                                                   "|audio/l16|audio/l32f|",
                                                   nullptr,
                                                   kPcmTags,
                                                   int32_t(std::size(kPcmTags)),
                                                   0x00010000,
                                                   8192,
                                                   0x7fffffa1,
                                                   AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                                   RAW_FILTER_SLOTS};

const _sAUDIOFormatFilter ALAWFormatFilter = {"PCM a-Law companding (G.711a)",
                                              "Filtro para leitura de arquivos de áudio ALAW (Raw).",
                                              "ALAW Raw File (*.alw)|*.alw",
                                              "Headerless a-Law companding PCM File (*.alw)",
                                              "|alw|",
                                              "|audio/pcma|",
                                              nullptr,
                                              kALawTags,
                                              int32_t(std::size(kALawTags)),
                                              0x00010000,
                                              8192,
                                              0x01ffffa1,
                                              AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                              RAW_FILTER_SLOTS};

const _sAUDIOFormatFilter MULAWFormatFilter = {"PCM μ-Law companding (G.711u)",
                                               "Filtro para leitura de arquivos de áudio MULAW (Raw).",
                                               "MULAW Raw File (*.ulw)|*.ulw",
                                               "Headerless μ-Law companding PCM File (*.ulw)",
                                               "|ulw|",
                                               "|audio/pcmu|",
                                               nullptr,
                                               kMuLawTags,
                                               int32_t(std::size(kMuLawTags)),
                                               0x00010000,
                                               8192,
                                               0x01ffffa1,
                                               AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                               RAW_FILTER_SLOTS};

} // extern "C"
