// Creative Voice files: a header, then typed blocks walked while decoding, so sound, silence and
// continuation blocks of several codings may follow each other. The filter reads the stream
// itself through a small buffer; a block that is shorter than its fixed part or runs past the end
// of the file ends the sound before its data.
#include "formats/filter_open.h"
#include "formats/raw_pcm_kernels.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;
using Layout = zavo::signal::rawpcm::Layout;

constexpr uint16_t kVocContainer = 22;
constexpr int kVocBuffer = 8192;
constexpr int kNoCoding = -1;
constexpr int kCtAdpcm = 0x200;

// Step and scale-adjust tables of the Sound Blaster ADPCM codings, one row per scale.
struct SbTables {
    std::array<int, 64> step4{}, adjust4{};
    std::array<int, 40> step3{}, adjust3{};
    std::array<int, 24> step2{}, adjust2{};
    SbTables() {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 16; ++c) {
                const int m = c & 7;
                const int v = r == 0 ? m : (2 * m + 1) << (r - 1);
                step4[size_t(16 * r + c)] = (c & 8) ? -v : v;
                adjust4[size_t(16 * r + c)] = (m >= 5 && r <= 2) ? 16 : (m == 0 && r >= 1) ? -16 : 0;
            }
        static const int kRow4[4] = {5, 15, 25, 35};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c) {
                const int m = c & 3;
                const int v = r == 4 ? kRow4[m] : r == 0 ? m : (2 * m + 1) << (r - 1);
                step3[size_t(8 * r + c)] = (c & 4) ? -v : v;
                adjust3[size_t(8 * r + c)] = (m == 3 && r <= 3) ? 8 : (m == 0 && r >= 1) ? -8 : 0;
            }
        static const int kStep2[24] = {0, 1, 0, -1, 1, 3, -1, -3, 2, 6, -2, -6, 4, 12, -4, -12, 8, 24, -8, -24,
                                       16, 48, -16, -48};
        static const int kAdjust2[24] = {0, 4, 0, 4, -4, 4, -4, 4, -4, 4, -4, 4, -4, 4, -4, 4, -4, 4, -4, 4,
                                         -4, 0, -4, 0};
        std::copy(kStep2, kStep2 + 24, step2.begin());
        std::copy(kAdjust2, kAdjust2 + 24, adjust2.begin());
    }
};

const SbTables& sbTables() {
    static const SbTables t;
    return t;
}

bool knownCoding(int c) {
    return c == 0 || c == 1 || c == 2 || c == 3 || c == 4 || c == 6 || c == 7 || c == kCtAdpcm;
}

void codingFormat(int coding, int* bits, int* coder) {
    switch (coding) {
    case 0: *coder = 5, *bits = 8; break;
    case 1: *coder = 21, *bits = 8; break;
    case 2: *coder = 22, *bits = 8; break;
    case 3: *coder = 23, *bits = 8; break;
    case 4: *coder = 1, *bits = 16; break;
    case 6: *coder = 8, *bits = 16; break;
    case 7: *coder = 9, *bits = 16; break;
    default: *coder = 20, *bits = 4; break;
    }
}

struct VocReader {
    _HFile* stream = nullptr;
    int rate = 0, channels = 1;
    int64_t firstBlock = 26;
    int64_t fileSize = -1;
    uint8_t buffer[kVocBuffer];
    int fill = 0, index = 0;
    int64_t bufferStart = 0; // file offset of buffer[0]
    int64_t dataLeft = 0;
    int coding = kNoCoding;
    int pack8 = kNoCoding;
    bool ended = false;
    // Sound Blaster ADPCM
    int ref = 128, scale = 0;
    bool needRef = false;
    float pending[512];
    int pendingCount = 0, pendingAt = 0;
    _AUDIOCTADPCMSTATE ct{};

    int64_t offset() const { return bufferStart + index; }

    // At least n bytes (n <= kVocBuffer) contiguous from index, when the file holds them.
    bool ensure(int n) {
        if (fill - index >= n) return true;
        const int kept = fill - index;
        std::memmove(buffer, buffer + index, size_t(kept));
        bufferStart += index;
        index = 0, fill = kept;
        const int64_t got = ZKIO_ReadData(stream, buffer + fill, kVocBuffer - fill);
        if (got > 0) fill += int(got);
        return fill >= n;
    }
    bool skip(int64_t n) {
        const int64_t inBuffer = std::min<int64_t>(n, fill - index);
        index += int(inBuffer);
        n -= inBuffer;
        if (n == 0) return true;
        bufferStart += fill + n;
        index = fill = 0;
        return ZKIO_Seek(stream, bufferStart, 0) != 0;
    }
    int byte() { return buffer[index++]; }
    int le16() {
        const int v = buffer[index] | buffer[index + 1] << 8;
        index += 2;
        return v;
    }

    bool restart() {
        if (!ZKIO_Seek(stream, firstBlock, 0)) return false;
        bufferStart = firstBlock, fill = index = 0;
        dataLeft = 0, coding = pack8 = kNoCoding, ended = false, pendingCount = pendingAt = 0;
        return true;
    }

    void startAdpcm() {
        ref = 128, scale = 0, needRef = coding >= 1 && coding <= 3;
        pendingCount = pendingAt = 0;
        if (coding == kCtAdpcm) AUDIOCTADPCM_codec_init(&ct, channels);
    }

    // Reads block headers until sound data is due; false ends the sound.
    bool nextBlock() {
        for (;;) {
            if (!ensure(4)) return false;
            const int type = byte();
            const int64_t size = int64_t(byte()) | int64_t(byte()) << 8 | int64_t(byte()) << 16;
            if (type == 0 || type > 9) return false;
            if (fileSize >= 0 && offset() + size > fileSize) return false;
            switch (type) {
            case 1: {
                if (size < 2 || !ensure(2)) return false;
                byte();
                const int pack = byte();
                coding = pack8 != kNoCoding ? pack8 : pack;
                pack8 = kNoCoding;
                dataLeft = size - 2;
                if (!knownCoding(coding) || coding == kCtAdpcm) return false;
                startAdpcm();
                return true;
            }
            case 2:
                if (coding == kNoCoding) {
                    if (!skip(size)) return false;
                    continue;
                }
                dataLeft = size;
                return true;
            case 8: {
                if (size < 4 || !ensure(4)) return false;
                const int tc = le16();
                const int pack = byte();
                const int mode = byte();
                if (!skip(size - 4)) return false;
                if (mode + 1 != channels || 256000000 / ((65536 - tc) * channels) != rate) return false;
                pack8 = pack;
                continue;
            }
            case 9: {
                if (size < 12 || !ensure(12)) return false;
                const uint32_t r = uint32_t(le16()) | uint32_t(le16()) << 16;
                byte();
                const int ch = byte();
                const int codec = le16();
                index += 4;
                if (int64_t(r) != rate || ch != channels) return false;
                coding = codec;
                dataLeft = size - 12;
                if (!knownCoding(coding)) return false;
                startAdpcm();
                return true;
            }
            case 3:
            case 6:
                ZKDEBUG_Log(-1, type == 3 ? "Silence Block Ignored" : "Repeat Block Ignored");
                [[fallthrough]];
            default:
                if (!skip(size)) return false;
                continue;
            }
        }
    }

    void decodeSb(int b) {
        const SbTables& t = sbTables();
        int codes[4], count;
        const int* step;
        const int* adjust;
        int last;
        if (coding == 1) {
            codes[0] = b >> 4, codes[1] = b & 15, count = 2;
            step = t.step4.data(), adjust = t.adjust4.data(), last = 63;
        } else if (coding == 2) {
            codes[0] = b >> 5, codes[1] = (b >> 2) & 7, codes[2] = (b & 3) << 1, count = 3;
            step = t.step3.data(), adjust = t.adjust3.data(), last = 39;
        } else {
            codes[0] = b >> 6, codes[1] = (b >> 4) & 3, codes[2] = (b >> 2) & 3, codes[3] = b & 3, count = 4;
            step = t.step2.data(), adjust = t.adjust2.data(), last = 23;
        }
        pendingAt = 0, pendingCount = 0;
        for (int i = 0; i < count; ++i) {
            const int at = std::min(scale + codes[i], last);
            ref = std::clamp(ref + step[at], 0, 255);
            scale = (scale + adjust[at]) & 255;
            pending[pendingCount++] = float(ref - 128) * (1.0f / 128.0f);
        }
    }

    // Samples of the current block's data; 0 when it is used up.
    int64_t decodeData(float* out, int64_t samples) {
        if (pendingAt < pendingCount) {
            const int64_t n = std::min<int64_t>(samples, pendingCount - pendingAt);
            std::copy_n(pending + pendingAt, n, out);
            pendingAt += int(n);
            return n;
        }
        if (dataLeft <= 0) return 0;
        switch (coding) {
        case 0:
        case 4:
        case 6:
        case 7: {
            const int width = coding == 4 ? 2 : 1;
            if (!ensure(width)) return 0;
            const int64_t bytes = std::min<int64_t>({dataLeft, fill - index, samples * width}) / width * width;
            if (bytes <= 0) {
                dataLeft = 0; // an odd byte that no sample takes
                return 0;
            }
            const Layout l = coding == 0 ? Layout::U8 : coding == 4 ? Layout::S16LE : coding == 6 ? Layout::ALaw : Layout::MuLaw;
            zavo::signal::rawpcm::decodeSamples(l, buffer + index, out, bytes / width);
            index += int(bytes), dataLeft -= bytes;
            return bytes / width;
        }
        case kCtAdpcm: {
            if (!ensure(1)) return 0;
            int64_t bytes = std::min<int64_t>({dataLeft, fill - index, 256, samples / 2});
            float* target = out;
            if (bytes <= 0) {
                bytes = 1, target = pending;
            }
            const int64_t made = AUDIOCTADPCM_decode_block(&ct, target, buffer + index, bytes);
            index += int(bytes), dataLeft -= bytes;
            if (target == pending) {
                pendingAt = 0, pendingCount = int(made);
                return decodeData(out, samples);
            }
            return made;
        }
        default: {
            if (!ensure(1)) return 0;
            const int b = byte();
            --dataLeft;
            if (needRef) {
                needRef = false;
                ref = b;
                out[0] = float(b - 128) * (1.0f / 128.0f);
                return 1;
            }
            decodeSb(b);
            return decodeData(out, samples);
        }
        }
    }
};

bool vocHeader(const uint8_t* h) {
    if (std::memcmp(h, "Creative Voice File", 19) != 0) return false;
    const int version = h[22] | h[23] << 8;
    const int check = h[24] | h[25] << 8;
    return ((version + check) & 0xFFFF) == 0x1233;
}

bool vocProbe(_HFile* stream) {
    if (!stream) {
        report("INVALID FILE HANDLE");
        return false;
    }
    if (!ZKIO_IsSeekable(stream)) return false;
    uint8_t h[26];
    return ZKIO_ReadData(stream, h, 26) == 26 && vocHeader(h);
}

void* vocOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<VocReader> attempt(error);
    VocReader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    _HFile* s = r->stream;
    uint8_t h[26];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, 26) != 26 || !vocHeader(h))
        return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    const int headerSize = h[20] | h[21] << 8;
    r->firstBlock = std::max(26, headerSize);
    r->fileSize = ZKIO_FileSize(s);
    if (!ZKIO_Seek(s, r->firstBlock, 0)) return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    int bits = 0, coder = 0, coding = kNoCoding;
    for (;;) {
        uint8_t b[4];
        if (ZKIO_ReadData(s, b, 4) != 4) return fail("NO SOUND DATA", AUDIOFILE_ERROR_LAYOUT);
        const int type = b[0];
        const int64_t size = int64_t(b[1]) | int64_t(b[2]) << 8 | int64_t(b[3]) << 16;
        const int64_t body = ZKIO_FilePosition(s);
        if (type == 0 || type > 9) return fail("NO SOUND DATA", AUDIOFILE_ERROR_LAYOUT);
        if (r->fileSize >= 0 && body + size > r->fileSize) return fail("TRUNCATED BLOCK", AUDIOFILE_ERROR_LAYOUT);
        uint8_t f[12] = {};
        const int fixed = type == 1 ? 2 : type == 8 ? 4 : type == 9 ? 12 : 0;
        if (size < fixed || (fixed > 0 && ZKIO_ReadData(s, f, fixed) != fixed))
            return fail("TRUNCATED BLOCK", AUDIOFILE_ERROR_LAYOUT);
        if (type == 1) {
            r->rate = 1000000 / (256 - f[0]);
            r->channels = 1;
            coding = f[1];
            if (!knownCoding(coding) || coding == kCtAdpcm) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
        } else if (type == 8) {
            const int tc = f[0] | f[1] << 8;
            r->channels = f[3] + 1;
            r->rate = 256000000 / ((65536 - tc) * r->channels);
            if (knownCoding(f[2]) && f[2] != kCtAdpcm) coding = f[2];
        } else if (type == 9) {
            r->rate = int(uint32_t(f[0] | f[1] << 8 | f[2] << 16) | uint32_t(f[3]) << 24);
            r->channels = f[5];
            coding = f[6] | f[7] << 8;
            if (!knownCoding(coding)) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
            if (r->channels < 1 || r->channels > AUDIO_MAX_CHANNELS)
                return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_LAYOUT);
            bits = f[4] <= 32 ? f[4] : 0;
        }
        if (coding != kNoCoding) break;
        if (!ZKIO_Seek(s, body + size, 0)) return fail("NO SOUND DATA", AUDIOFILE_ERROR_LAYOUT);
    }
    if (coding == 2 || coding == 3) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    if (r->rate < 1) return fail("INVALID SAMPLE RATE", AUDIOFILE_ERROR_LAYOUT);
    if (coding == kCtAdpcm && r->channels > 2) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    const int blockBits = bits;
    codingFormat(coding, &bits, &coder);
    if (coding == kCtAdpcm || blockBits > 0) bits = blockBits > 0 ? blockBits : bits;
    _audio_format out = *format;
    out.sampleRate = r->rate;
    out.numChannels = int16_t(r->channels);
    out.bitsPerSample = int16_t(bits);
    out.containerTag = kVocContainer;
    out.coderTag = uint16_t(coder);
    out.channelMask = 0;
    out.formatParams = nullptr;
    if (!r->restart()) return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    r->ensure(1);
    *format = out;
    return attempt.release();
}

int vocCloseRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<VocReader*>(handle);
    return 1;
}

int64_t vocRead(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<VocReader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int64_t want = frames * r->channels;
    int64_t done = 0;
    while (done < want && !r->ended) {
        const int64_t n = r->decodeData(out + done, want - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (!r->nextBlock()) r->ended = true;
    }
    // Whole frames only; a stray sample at the very end is dropped.
    return done / r->channels;
}

int vocRewind(void* handle) {
    auto* r = static_cast<VocReader*>(handle);
    return r && r->restart() ? 1 : 0;
}

int64_t vocNumSamples(void*) {
    return -1;
}

void* vocOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE*, _audio_format*, const char*,
                   int*) {
    return nullptr;
}
int64_t vocWrite(void*, const float*, int64_t) {
    return 0;
}
int vocCloseWrite(void*) {
    return 1;
}

#define VOC_TAG(name, coder, description)                                                                       \
    _sAUDIOFormatTag {                                                                                          \
        name, kVocContainer, coder, description, 0x3FFFFF80, 0x1, nullptr, nullptr, nullptr, nullptr            \
    }

const _sAUDIOFormatTag kVocTags[] = {
    VOC_TAG("VOC", 1, "PCM Linear 16 bits (Little Endian / Intel)"),
    VOC_TAG("VOC8BITS", 5, "PCM Linear 8 bits unsigned"),
    VOC_TAG("VOCADPCM4", 21, "Creative ADPCM (32 kbps)"),
    VOC_TAG("VOCADPCM3", 23, "Creative ADPCM (24 kbps)"),
    VOC_TAG("VOCADPCM2", 22, "Creative ADPCM (16 kbps)"),
    VOC_TAG("VOCALAW", 8, "A-Law companding"),
    VOC_TAG("VOCULAW", 9, "\xCE\xBC-Law compandin"),
    VOC_TAG("VOCCTADMCP", 20, "Creative ADPCM"),
};

#undef VOC_TAG

} // namespace

extern "C" {

const _sAUDIOFormatFilter VOCFormatFilter = {
    "Creative Voice File",
    "Filtro para leitura de arquivos Creative Voice (VOC)",
    "Creative Voice File (*.voc)|*.voc",
    "Creative Voice File (*.voc)",
    "|voc|",
    nullptr,
    nullptr,
    kVocTags,
    int32_t(std::size(kVocTags)),
    0x00010000,
    8192,
    0x3FFFFF92,
    0x11,
    nullptr,
    nullptr,
    vocProbe,
    vocOpenRead,
    vocCloseRead,
    nullptr,
    vocRead,
    nullptr,
    vocRewind,
    vocNumSamples,
    nullptr,
    nullptr,
    vocOpenWrite,
    nullptr,
    vocCloseWrite,
    nullptr,
    vocWrite,
    nullptr};

} // extern "C"
