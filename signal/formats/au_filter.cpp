// NeXT/Sun audio files (".snd" big-endian, "dns." little-endian): PCM, floats and G.711 through
// the audio file's I/O buffer; G.721/G.723 and G.722 blocks decoded and encoded per channel.
#include "formats/filter_open.h"
#include "formats/frame_io.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_g72x.h"
#include "zavosignal/audio_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using zavo::formats::BlockFrames;
using zavo::formats::OpenAttempt;
using zavo::formats::report;
using Layout = zavo::signal::rawpcm::Layout;

constexpr uint16_t kAuContainer = 7;
constexpr int64_t kMaxAnnotation = 1 << 20;

enum class AuCoding { Pcm, G72x, G722 };

struct AuEncoding {
    int encoding;
    int coder;
    int bits;
};

Layout auLayout(int encoding, bool big) {
    switch (encoding) {
    case 1:
        return Layout::MuLaw;
    case 2:
        return Layout::S8;
    case 3:
        return big ? Layout::S16BE : Layout::S16LE;
    case 4:
        return big ? Layout::S24BE : Layout::S24LE;
    case 5:
        return big ? Layout::S32BE : Layout::S32LE;
    case 6:
        return big ? Layout::F32BE : Layout::F32LE;
    case 7:
        return big ? Layout::F64BE : Layout::F64LE;
    case 27:
        return Layout::ALaw;
    default:
        return Layout::None;
    }
}

int g72xBits(int encoding) {
    return encoding == 23 ? 4 : encoding == 25 ? 3 : encoding == 26 ? 5 : 0;
}

struct AuReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    AuCoding coding = AuCoding::Pcm;
    Layout layout = Layout::None;
    int encoding = 0;
    int channels = 0;
    int bits = 0; // G.72x code bits
    int64_t dataStart = 0;
    int64_t position = 0;
    int64_t length = -1; // unknown
    BlockFrames blocks;
    std::vector<g72x_block_state*> g72x;
    std::vector<_G722DECOD*> g722;

    AuReader() = default;
    AuReader(const AuReader&) = delete;
    AuReader& operator=(const AuReader&) = delete;
    ~AuReader() { freeStates(); }

    void freeStates() {
        for (auto* s : g72x)
            g72x_destroy(s);
        for (auto* s : g722)
            G722_CloseDecod(s);
        g72x.clear(), g722.clear();
    }
    bool newStates() {
        freeStates();
        for (int c = 0; c < channels; ++c) {
            if (coding == AuCoding::G72x) {
                int blockBytes = 0, samples = 0;
                g72x_block_state* s = g72x_reader_init(bits, &blockBytes, &samples);
                if (!s) return false;
                g72x.push_back(s);
            } else if (coding == AuCoding::G722) {
                _G722DECOD* s = G722_InitDecod();
                if (!s) return false;
                g722.push_back(s);
            }
        }
        return true;
    }
    // One block: G.72x codes interleaved by channel; G.722 one 120-byte run per channel.
    void decode(const uint8_t* block, float* out) {
        if (coding == AuCoding::G72x) {
            int16_t codes[120];
            g72x_unpack_block(bits, block, codes);
            for (int i = 0; i < 120; ++i)
                out[i] = float(g72x_decode_one(g72x[size_t(i % channels)], codes[i])) * (1.0f / 32768.0f);
        } else {
            int16_t words[240];
            for (int c = 0; c < channels; ++c) {
                G722_Decod(g722[size_t(c)], words, block + 120 * c);
                for (int i = 0; i < 240; ++i)
                    out[i * channels + c] = float(words[i]) * (1.0f / 32768.0f);
            }
        }
    }
};

bool auProbe(_HFile* stream) {
    uint8_t m[4];
    return stream && ZKIO_ReadData(stream, m, 4) == 4 &&
           (std::memcmp(m, ".snd", 4) == 0 || std::memcmp(m, "dns.", 4) == 0);
}

void* auOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<AuReader> attempt(error);
    AuReader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    r->stream = AUDIO_GetFileHandle(file);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->stream) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    _HFile* s = r->stream;
    uint8_t h[24];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, 24) != 24) return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    bool big;
    if (std::memcmp(h, ".snd", 4) == 0)
        big = true;
    else if (std::memcmp(h, "dns.", 4) == 0)
        big = false;
    else
        return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    auto word = [&](int at) {
        const uint8_t* p = h + at;
        return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    const uint32_t offset = word(4), dataSize = word(8);
    const int32_t encoding = int32_t(word(12)), rate = int32_t(word(16)), channels = int32_t(word(20));
    _audio_format f = *format;
    f.containerTag = kAuContainer;
    f.channelMask = 0;
    f.formatParams = nullptr;
    r->encoding = encoding;
    int64_t bytesPer = 0, framesPer = 1;
    if ((r->layout = auLayout(encoding, big)) != Layout::None) {
        static const int kCoder[] = {0, 9, 4, 1, 1, 2, 6, 7};
        f.coderTag = uint16_t(encoding == 27 ? 8 : kCoder[encoding]);
        f.bitsPerSample = int16_t(encoding == 1 || encoding == 27 ? 16 : encoding == 7 ? 32 : 8 * zavo::signal::rawpcm::bytesOf(r->layout));
    } else if ((r->bits = g72xBits(encoding)) != 0) {
        r->coding = AuCoding::G72x;
        f.coderTag = uint16_t(encoding == 23 ? 24 : encoding == 25 ? 26 : 27);
        f.bitsPerSample = 16;
    } else if (encoding == 24) {
        r->coding = AuCoding::G722;
        f.coderTag = 28, f.bitsPerSample = 16;
    } else {
        return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    }
    if (channels < 1 || channels > AUDIO_MAX_CHANNELS) return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_LAYOUT);
    if (rate < 1) return fail("INVALID SAMPLE RATE", AUDIOFILE_ERROR_LAYOUT);
    r->channels = channels;
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    if (r->coding == AuCoding::Pcm) {
        bytesPer = zavo::signal::rawpcm::bytesOf(r->layout) * int64_t(channels);
    } else if (r->coding == AuCoding::G72x) {
        // 120 codes per block, interleaved by channel: whole frames only when channels divide 120.
        if (120 % channels != 0) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
        bytesPer = r->bits * 15, framesPer = 120 / channels;
    } else {
        bytesPer = 120 * int64_t(channels), framesPer = 240;
    }
    const int64_t fileSize = ZKIO_FileSize(s);
    if (offset < 24 || (fileSize >= 0 && int64_t(offset) > fileSize))
        return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    int64_t start = offset;
    // Files that put 4 zero bytes after the declared offset and count them in neither field.
    if (dataSize != 0xFFFFFFFFu && fileSize == int64_t(offset) + 4 + int64_t(dataSize)) {
        uint8_t z[4] = {1, 1, 1, 1};
        if (ZKIO_Seek(s, offset, 0) && ZKIO_ReadData(s, z, 4) == 4 && !(z[0] | z[1] | z[2] | z[3])) start += 4;
    }
    if (!ZKIO_Seek(s, start, 0)) return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    r->dataStart = start;
    if (dataSize != 0xFFFFFFFFu) {
        int64_t size = dataSize;
        if (fileSize >= 0 && size > fileSize - start) {
            ZKDEBUG_Warning(-1, "AU sound data ends early");
            size = fileSize - start;
        }
        r->length = size / bytesPer * framesPer;
    }
    if (r->coding != AuCoding::Pcm) {
        const int64_t blockFrames = r->coding == AuCoding::G72x ? 120 / channels : 240;
        r->blocks.init(channels, bytesPer, blockFrames);
        if (!r->newStates()) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_GENERAL);
    }
    *format = f;
    return attempt.release();
}

int auCloseRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<AuReader*>(handle);
    return 1;
}

int64_t auRead(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<AuReader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    const int64_t want = r->length >= 0 ? std::min(frames, r->length - r->position) : frames;
    if (!out || want <= 0) return 0;
    int64_t done;
    if (r->coding == AuCoding::Pcm)
        done = zavo::formats::pullFrames(r->buffer, r->layout, r->channels, out, want);
    else
        done = r->blocks.read(r->buffer, out, want, [r](const uint8_t* b, float* o) { r->decode(b, o); });
    r->position += done;
    return done;
}

int auSeekRead(void* handle, int64_t frame) {
    auto* r = static_cast<AuReader*>(handle);
    if (!r || frame < 0 || (r->length >= 0 && frame >= r->length)) return 0;
    bool ok;
    if (r->coding == AuCoding::Pcm) {
        ok = ZKIO_Seek(r->stream, r->dataStart + frame * zavo::signal::rawpcm::bytesOf(r->layout) * r->channels, 0);
    } else {
        // The codes carry state: decoding restarts at the first block.
        ok = r->newStates() && r->blocks.seek(r->stream, r->dataStart, frame, true,
                                              [r](const uint8_t* b, float* o) { r->decode(b, o); });
    }
    if (!ok) return 0;
    r->position = frame;
    return 1;
}

int auRewind(void* handle) {
    return auSeekRead(handle, 0) || (handle && static_cast<AuReader*>(handle)->length == 0);
}

int64_t auNumSamples(void* handle) {
    auto* r = static_cast<AuReader*>(handle);
    return r ? r->length : 0;
}

// ---- Writing ----

struct AuWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    bool big = true;
    AuCoding coding = AuCoding::Pcm;
    Layout layout = Layout::None;
    int encoding = 0;
    int channels = 0;
    int bits = 0;
    int64_t frames = 0;
    int64_t blocks = 0;
    _AUDIODITHER* dither = nullptr;
    std::vector<g72x_block_state*> g72x;
    std::vector<_G722CODER*> g722;
    std::vector<int16_t> pending; // samples of the block being filled
    int64_t pendingCount = 0;

    AuWriter() = default;
    AuWriter(const AuWriter&) = delete;
    AuWriter& operator=(const AuWriter&) = delete;
    ~AuWriter() {
        AUDIODITHER_Destroy(dither);
        for (auto* s : g72x)
            g72x_destroy(s);
        for (auto* s : g722)
            G722_CloseCoder(s);
    }

    int64_t blockSamples() const { return coding == AuCoding::G72x ? 120 / channels * channels : 240 * channels; }

    bool flushBlock() {
        uint8_t block[120 * AUDIO_MAX_CHANNELS];
        int64_t bytes;
        if (coding == AuCoding::G72x) {
            int16_t codes[120] = {};
            for (int i = 0; i < 120; ++i)
                codes[i] = int16_t(g72x_encode_one(g72x[size_t(i % channels)], pending[size_t(i)]));
            bytes = g72x_pack_block(bits, codes, block);
        } else {
            int16_t words[240];
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < 240; ++i)
                    words[i] = pending[size_t(i * channels + c)];
                G722_Coder(g722[size_t(c)], words, block + 120 * c);
            }
            bytes = 120 * int64_t(channels);
        }
        pendingCount = 0;
        std::fill(pending.begin(), pending.end(), int16_t(0));
        ++blocks;
        return AUDIO_WriteDataEx(file, block, bytes, 0) == bytes;
    }
};

int16_t word16(float x) {
    const float v = x * 32767.0f;
    if (!(v == v)) return 0;
    return int16_t(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
}

void* auOpenWriteMeta(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                      const char* params, _AUDIOMETADATA* metadata, int* error) {
    OpenAttempt<AuWriter> attempt(error);
    AuWriter* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    _HFile* s = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!s) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    const char* text = params ? params : "";
    bool big = true;
    big = ZKSTRING_GetBooleanValueFromString(text, "bigendian", big);
    big = ZKSTRING_GetBooleanValueFromString(text, "be", big);
    if (ZKSTRING_HasParam(text, "littleendian")) big = !ZKSTRING_GetBooleanValueFromString(text, "littleendian", !big);
    if (ZKSTRING_HasParam(text, "le")) big = !ZKSTRING_GetBooleanValueFromString(text, "le", !big);
    w->big = big;
    w->channels = format->numChannels;
    if (w->channels < 1 || w->channels > AUDIO_MAX_CHANNELS) return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_CREATE);
    char ditherName[64] = {};
    ZKSTRING_GetStringValueFromString(text, "dither", AUDIODITHER_KindToString(AUDIODITHER_DEFAULT), ditherName,
                                      sizeof ditherName);
    format->containerTag = kAuContainer;
    format->formatParams = nullptr;
    int coder = format->coderTag & ~AUDIO_CODER_BIGENDIAN;
    if (coder == 0) coder = 1;
    int outBits = 16;
    switch (coder) {
    case 2: w->encoding = 5, outBits = 32; break;
    case 4: w->encoding = 2, outBits = 8; break;
    case 6: w->encoding = 6, outBits = 32; break;
    case 7: w->encoding = 7, outBits = 32; break;
    case 8: w->encoding = 27; break;
    case 9: w->encoding = 1; break;
    case 24: w->encoding = 23; break;
    case 26: w->encoding = 25; break;
    case 27: w->encoding = 26; break;
    case 28: w->encoding = 24; break;
    default: {
        // Linear PCM by resolution; never an encoding without samples.
        const int b = format->bitsPerSample;
        coder = b <= 8 ? 4 : b <= 16 ? 1 : b <= 24 ? 3 : 2;
        w->encoding = b <= 8 ? 2 : b <= 16 ? 3 : b <= 24 ? 4 : 5;
        outBits = b <= 8 ? 8 : b <= 16 ? 16 : b <= 24 ? 24 : 32;
        break;
    }
    }
    format->coderTag = uint16_t(coder);
    format->bitsPerSample = int16_t(outBits);
    if ((w->bits = g72xBits(w->encoding)) != 0) {
        if (120 % w->channels != 0) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_CREATE);
        w->coding = AuCoding::G72x;
        for (int c = 0; c < w->channels; ++c) {
            int bb = 0, n = 0;
            g72x_block_state* st = g72x_writer_init(w->bits, &bb, &n);
            if (!st) return fail(nullptr, AUDIOFILE_ERROR_MEMORY);
            w->g72x.push_back(st);
        }
        w->pending.assign(120, 0);
    } else if (w->encoding == 24) {
        w->coding = AuCoding::G722;
        for (int c = 0; c < w->channels; ++c) {
            _G722CODER* st = G722_InitCoder();
            if (!st) return fail(nullptr, AUDIOFILE_ERROR_MEMORY);
            w->g722.push_back(st);
        }
        w->pending.assign(size_t(240 * w->channels), 0);
    } else {
        w->layout = auLayout(w->encoding, big);
        if (const int db = zavo::formats::ditherBitsOf(w->layout)) {
            w->dither = AUDIODITHER_Create(w->channels, db, AUDIODITHER_KindFromString(ditherName));
            if (!w->dither) return fail(nullptr, AUDIOFILE_ERROR_MEMORY);
        }
    }
    // The comments become the annotation, zero-padded to whole words (4 zero bytes without one).
    std::vector<uint8_t> note(4, 0);
    const char* comments = metadata ? AUDIOMETADATA_GetComments(metadata) : nullptr;
    if (comments && *comments) {
        const size_t n = std::min<size_t>(std::strlen(comments), kMaxAnnotation - 1);
        note.assign((n + 4) & ~size_t(3), 0);
        std::memcpy(note.data(), comments, n);
    }
    const uint32_t words[6] = {0, uint32_t(24 + note.size()), 0, uint32_t(w->encoding), uint32_t(format->sampleRate),
                               uint32_t(w->channels)};
    uint8_t h[24];
    std::memcpy(h, big ? ".snd" : "dns.", 4);
    for (int i = 1; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            h[4 * i + k] = uint8_t(words[i] >> (big ? 24 - 8 * k : 8 * k));
    if (AUDIO_WriteDataEx(file, h, 24, 0) != 24 ||
        AUDIO_WriteDataEx(file, note.data(), int64_t(note.size()), 0) != int64_t(note.size()))
        return fail(nullptr, AUDIOFILE_ERROR_CREATE);
    return attempt.release();
}

void* auOpenWrite(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                  _audio_format* format, const char* params, int* error) {
    return auOpenWriteMeta(filter, tag, file, format, params, nullptr, error);
}

int64_t auWrite(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<AuWriter*>(handle);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    if (w->coding == AuCoding::Pcm) {
        const int64_t n = zavo::formats::pushFrames(w->buffer, w->layout, w->dither, ch, in, frames);
        w->frames += n;
        return n;
    }
    const int64_t perBlock = w->blockSamples();
    for (int64_t i = 0; i < frames * ch; ++i) {
        w->pending[size_t(w->pendingCount++)] = word16(in[i]);
        if (w->pendingCount == perBlock && !w->flushBlock()) return 0;
    }
    w->frames += frames;
    return frames;
}

int auCloseWrite(void* handle) {
    auto* w = static_cast<AuWriter*>(handle);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s != nullptr;
    // A partial block is completed with silence.
    if (ok && w->coding != AuCoding::Pcm && w->pendingCount > 0) ok = ZKIO_Seek(s, 0, 2) && w->flushBlock();
    if (ok && ZKIO_IsSeekable(s)) {
        int64_t size;
        if (w->coding == AuCoding::G72x)
            size = int64_t(w->bits) * 15 * w->blocks;
        else if (w->coding == AuCoding::G722)
            size = 120 * int64_t(w->channels) * w->blocks;
        else
            size = w->frames * w->channels * zavo::signal::rawpcm::bytesOf(w->layout);
        const uint32_t v = size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(size);
        ok = ZKIO_Flush(s) && ZKIO_Seek(s, 8, 0) && (w->big ? ZKIO_PutBEu32(s, v) : ZKIO_PutLEu32(s, v)) &&
             ZKIO_Seek(s, 0, 2) && ZKIO_Flush(s);
    }
    delete w;
    return ok ? 1 : 0;
}

#define AU_TAG(name, coder, description, caps, flags)                                                           \
    _sAUDIOFormatTag {                                                                                          \
        name, kAuContainer, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                 \
    }

const _sAUDIOFormatTag kAuTags[] = {
    AU_TAG("SND_PCM", 1, "PCM Linear 16 bits (Big Endian / Motorola)", 0x7FFFFF80, 0xB),
    AU_TAG("AU", 1, "-", 0x7FFFFF80, 0xB),
    AU_TAG("NEXTSUN", 1, "-", 0x7FFFFF80, 0xB),
    AU_TAG("SND_LINEAR", 1, "-", 0x7FFFFF80, 0xB),
    AU_TAG("SND_LINEAR_16", 1, "-", 0x7FFFFF80, 0xB),
    AU_TAG("SND_LINEAR_32", 2, "PCM Linear 32 bits (Big Endian / Motorola)", 0x3FFFFF80, 0xB),
    AU_TAG("SND_FLOAT", 6, "PCM IEEE 32 bits Float", 0x3FFFFF80, 0xB),
    AU_TAG("SND_DOUBLE", 7, "PCM IEEE 64 bits Float", 0x3FFFFF80, 0xB),
    AU_TAG("SND_LINEAR_8", 4, "PCM Linear 8 bits signed", 0x7FFFFF80, 0xB),
    AU_TAG("SND_MULAW", 9, "\xCE\xBC-Law companding", 0x3FFFFF80, 0xB),
    AU_TAG("SND_MULAW_8", 9, "-", 0x3FFFFF80, 0xB),
    AU_TAG("SND_MULAW_16", 9, "-", 0x3FFFFF80, 0xB),
    AU_TAG("SND_ALAW", 8, "A-Law companding", 0x3FFFFF80, 0xB),
    AU_TAG("SND_ALAW_8", 8, "-", 0x3FFFFF80, 0xB),
    AU_TAG("SND_ALAW_16", 8, "-", 0x3FFFFF80, 0xB),
    AU_TAG("SND_G721", 24, "G.721 ADPCM (32 kbps)", 0x3FFFFF80, 0xB),
    AU_TAG("SND_G722", 28, "G.722 ADPCM (64 kbps)", 0x3FFFFF80, 0xB),
    AU_TAG("SND_G723_3", 26, "G.723 ADPCM (24 kbps)", 0x3FFFFF80, 0xB),
    AU_TAG("SND_G723_5", 27, "G.723 ADPCM (40 kbps)", 0x3FFFFF80, 0xB),
    AU_TAG("SND", 0, "-", 0x3FFFFF80, 0x3),
};

#undef AU_TAG

} // namespace

extern "C" {

const _sAUDIOFormatFilter NextSunFormatFilter = {
    "NeXT/Sun Sound",
    "Filtro para leitura de arquivos no formato NeXT/SUN.",
    "NeXT/Sun (*.au;*.snd)|*.au;*.snd",
    "NeXT/Sun Sound File (*.snd *.au)",
    "|au|snd|",
    "|audio/basic|",
    nullptr,
    kAuTags,
    int32_t(std::size(kAuTags)),
    0x00010000,
    8192,
    0x7FFFFF91,
    0x13,
    nullptr,
    nullptr,
    auProbe,
    auOpenRead,
    auCloseRead,
    auSeekRead,
    auRead,
    nullptr,
    auRewind,
    auNumSamples,
    nullptr,
    nullptr,
    auOpenWrite,
    auOpenWriteMeta,
    auCloseWrite,
    nullptr,
    auWrite,
    nullptr};

} // extern "C"
