// Core Audio Format files: linear PCM, G.711, IMA4, Apple Lossless, AAC and Opus read; all but AAC
// and Opus written. Header chunks go straight to the stream, sample bytes through the audio
// file's I/O buffer. Written files keep a free chunk before the audio for tags and regions.
#include "formats/filter_open.h"
#include "formats/frame_io.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_alac.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <neaacdec.h>
#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zavo::formats::BlockFrames;
using zavo::formats::OpenAttempt;
using zavo::formats::report;
using Layout = zavo::signal::rawpcm::Layout;

constexpr uint16_t kCafContainer = 23;
constexpr int kMaxFramesPerPacket = 65536;
constexpr int kMaxAscBytes = 120;

enum class CafCoding { Pcm, Ima4, Alac, Aac, Opus };

struct CafReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCAFDESC desc{};
    CafCoding coding = CafCoding::Pcm;
    Layout layout = Layout::None;
    int channels = 0;
    int64_t total = 0;
    int64_t position = 0;
    int64_t dataStart = 0;
    _AUDIOCAFPACKETTABLE* pakt = nullptr;
    _AUDIOCAFCHANNELLAYOUT* chan = nullptr;
    std::vector<uint8_t> cookie;
    std::vector<float> pending; // frames of the last packet not yet delivered
    int64_t pendingAt = 0, pendingCount = 0;
    BlockFrames blocks;
    _ALACDECODER* alac = nullptr;
    NeAACDecHandle aac = nullptr;
    OpusDecoder* opus = nullptr;
    std::string params;

    CafReader() = default;
    CafReader(const CafReader&) = delete;
    CafReader& operator=(const CafReader&) = delete;
    ~CafReader() {
        if (alac) ALACDecoderDelete(alac);
        if (aac) NeAACDecClose(aac);
        if (opus) opus_decoder_destroy(opus);
        AUDIOCAF_FreePacketTable(pakt);
        std::free(chan);
    }

    int64_t framesPerPacket() const { return desc.framesPerPacket; }

    // Decodes one packet into out (room for framesPerPacket frames); frames made, or -1 to stop.
    int64_t decodePacket(const uint8_t* bytes, int64_t size, float* out) {
        const int fpp = int(desc.framesPerPacket);
        switch (coding) {
        case CafCoding::Alac: {
            const int n = ALACDecoderDecode(alac, bytes, uint32_t(size), out, uint32_t(fpp), uint32_t(channels));
            return n >= 1 ? n : -1;
        }
        case CafCoding::Opus: {
            const int n = opus_decode_float(opus, bytes, opus_int32(size), out, fpp, 0);
            return n >= 1 ? n : -1;
        }
        case CafCoding::Aac: {
            NeAACDecFrameInfo info{};
            void* pcm = NeAACDecDecode(aac, &info, const_cast<uint8_t*>(bytes), (unsigned long)size);
            if (info.error) {
                ZKDEBUG_Error(-1, "AAC Decoder Error: %s", NeAACDecGetErrorMessage(info.error));
                return 0;
            }
            if (int64_t(info.bytesconsumed) != size)
                ZKDEBUG_Error(-1, "AAC Decoder Error: Bytes consumed differs from pktsize (%d != %d)",
                              int(info.bytesconsumed), int(size));
            if (!pcm || info.samples == 0 || info.channels == 0) return 0;
            int64_t frames = int64_t(info.samples) / info.channels;
            if (frames > fpp) {
                ZKDEBUG_Error(-1, "AAC packet of %lld frames cut to %d", (long long)frames, fpp);
                frames = fpp;
            }
            const float* in = static_cast<const float*>(pcm);
            const int inCh = info.channels;
            for (int64_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    out[f * channels + c] = c < inCh ? in[f * inCh + c] : 0.0f;
            return frames;
        }
        default:
            return -1;
        }
    }

    int64_t takePending(float* out, int64_t frames) {
        const int64_t n = std::min(frames, pendingCount - pendingAt);
        if (n <= 0) return 0;
        std::copy_n(pending.data() + pendingAt * channels, n * channels, out);
        pendingAt += n;
        return n;
    }

    // Packet codings: whole packets straight into out, the rest of the last one waits.
    int64_t readPackets(float* out, int64_t frames) {
        int64_t done = takePending(out, frames);
        const int64_t fpp = framesPerPacket();
        while (done < frames && pakt->cursor < pakt->numPackets) {
            const int64_t size = pakt->entries[pakt->cursor];
            if (size <= 0 || size > SAFEBUFFER_MaxRdWrSize(buffer)) return done;
            int64_t available = 0;
            const auto* bytes = static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(buffer, size, &available));
            if (!bytes) return done;
            if (available < size) {
                SAFEBUFFER_ReleaseBufferRead(buffer, 0);
                return done;
            }
            pakt->cursor++;
            const bool direct = frames - done >= fpp;
            float* target = direct ? out + done * channels : pending.data();
            const int64_t n = decodePacket(bytes, size, target);
            SAFEBUFFER_ReleaseBufferRead(buffer, size);
            if (n < 0) return done;
            if (direct) {
                done += n;
            } else {
                pendingAt = 0, pendingCount = n;
                done += takePending(out + done * channels, frames - done);
            }
        }
        return done;
    }
};

uint32_t id(const char* s) {
    return AUDIOCAF_ID(s);
}

bool knownFormat(uint32_t f) {
    for (const char* k : {"lpcm", "ulaw", "alaw", "ima4", "aac ", "opus", "alac"})
        if (f == id(k)) return true;
    return false;
}

bool cafProbe(_HFile* stream) {
    if (!stream || !AUDIOCAF_CheckFileHeader(stream)) return false;
    _AUDIOCAFCHUNK c{};
    _AUDIOCAFDESC d{};
    int error = 0;
    return AUDIOCAF_ReadChunkHeader(stream, &c) && c.type == id("desc") && c.size == 32 &&
                   AUDIOCAF_ReadAudioFormat(stream, &d, &error) && knownFormat(d.formatId)
               ? 1
               : 0;
}

Layout pcmLayout(const _AUDIOCAFDESC& d) {
    const bool little = d.formatFlags & 0x2;
    const bool fl = d.formatFlags & 0x1;
    switch (d.bitsPerChannel) {
    case 8:
        return fl ? Layout::None : Layout::S8;
    case 16:
        return fl ? Layout::None : little ? Layout::S16LE : Layout::S16BE;
    case 24:
        return fl ? Layout::None : little ? Layout::S24LE : Layout::S24BE;
    case 32:
        return fl ? (little ? Layout::F32LE : Layout::F32BE) : little ? Layout::S32LE : Layout::S32BE;
    case 64:
        return fl ? (little ? Layout::F64LE : Layout::F64BE) : Layout::None;
    default:
        return Layout::None;
    }
}

// One length field of an MPEG-4 descriptor: up to 4 groups of 7 bits.
bool descriptorLength(const uint8_t*& p, const uint8_t* end, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *out = v;
            return true;
        }
    }
    return false;
}

const char* aacProfile(int objectType, int* coder) {
    static const char* const names[] = {"LOW", "MAIN", "LOW", "SSR", "LTP", "LOW"};
    *coder = 128 + (objectType >= 1 && objectType <= 5 ? objectType : 0);
    return names[objectType >= 1 && objectType <= 5 ? objectType : 0];
}

bool initAac(CafReader* r, _audio_format* f) {
    if (!r->pakt || r->pakt->numPackets < 1) return false;
    r->aac = NeAACDecOpen();
    if (!r->aac) return false;
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(r->aac);
    cfg->outputFormat = FAAD_FMT_FLOAT;
    cfg->downMatrix = 0;
    cfg->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(r->aac, cfg);
    if (r->cookie.empty()) {
        // Without a configuration the first packet tells the decoder the stream's layout.
        const int64_t size = r->pakt->entries[0];
        if (size <= 0 || size > (1 << 20)) return false;
        std::vector<uint8_t> first(static_cast<size_t>(size));
        if (ZKIO_ReadData(r->stream, first.data(), size) != size) return false;
        unsigned long rate = 0;
        unsigned char ch = 0;
        if (NeAACDecInit(r->aac, first.data(), (unsigned long)size, &rate, &ch) < 0) return false;
        r->pakt->cursor = 1;
        f->coderTag = 128;
        return ZKIO_Seek(r->stream, r->dataStart + size, 0);
    }
    const uint8_t* p = r->cookie.data();
    const uint8_t* end = p + r->cookie.size();
    uint32_t len = 0;
    if (*p++ != 3 || !descriptorLength(p, end, &len) || int64_t(len) + 5 != int64_t(r->cookie.size()) ||
        end - p < 3)
        return false;
    p += 3;
    if (p >= end || *p++ != 4 || !descriptorLength(p, end, &len) || len <= 19 || end - p < 13) return false;
    const uint8_t* cfgStart = p;
    const uint32_t avgBitrate = uint32_t(p[9]) << 24 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 8 | p[12];
    p = cfgStart + 13;
    if (p >= end || *p++ != 5 || !descriptorLength(p, end, &len) || len == 0 || int64_t(len) > end - p ||
        len > uint32_t(kMaxAscBytes))
        return false;
    unsigned char asc[kMaxAscBytes];
    std::memcpy(asc, p, len);
    unsigned long rate = 0;
    unsigned char ch = 0;
    mp4AudioSpecificConfig mp4{};
    if (NeAACDecInit2(r->aac, asc, len, &rate, &ch) < 0 || NeAACDecAudioSpecificConfig(asc, len, &mp4) < 0)
        return false;
    int coder = 128;
    const char* profile = aacProfile(mp4.objectTypeIndex, &coder);
    f->coderTag = uint16_t(coder);
    char text[64];
    std::snprintf(text, sizeof text, "bitrate=%u,profile=%s", avgBitrate / 1000, profile);
    r->params = text;
    return true;
}

// Frames up to the end of the last packet, which may hold fewer than a whole packet's frames
// (writers that record the short packet rather than a remainder).
int64_t lastPacketEnd(CafReader* r) {
    const _AUDIOCAFPACKETTABLE* t = r->pakt;
    const int64_t whole = t->numPackets * r->framesPerPacket();
    if (t->numPackets < 1) return 0;
    int64_t at = r->dataStart;
    for (int64_t i = 0; i + 1 < t->numPackets; ++i)
        at += t->entries[i];
    const int64_t size = t->entries[t->numPackets - 1];
    if (size <= 0 || size > (int64_t(1) << 24)) return whole;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!ZKIO_Seek(r->stream, at, 0) || ZKIO_ReadData(r->stream, bytes.data(), size) != size) return whole;
    const int64_t n = r->decodePacket(bytes.data(), size, r->pending.data());
    return n > 0 ? whole - r->framesPerPacket() + n : whole;
}

void* cafOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<CafReader> attempt(error);
    CafReader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    r->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    r->buffer = file ? AUDIO_GetIOBuffer(file) : nullptr;
    if (!r->stream) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    if (!r->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    _HFile* s = r->stream;
    _AUDIOCAFCHUNK c{};
    if (!AUDIOCAF_CheckFileHeader(s) || !AUDIOCAF_ReadChunkHeader(s, &c) || c.type != id("desc") || c.size != 32)
        return fail("CAF: no file header or desc chunk", 0);
    int code = 0;
    if (!AUDIOCAF_ReadAudioFormat(s, &r->desc, &code)) return fail("CAF: desc unreadable", code);
    const _AUDIOCAFDESC& d = r->desc;
    if (d.channelsPerFrame > 8) return fail("CAF: more than 8 channels", AUDIOFILE_ERROR_CHANNELS);
    if (d.channelsPerFrame < 1) return fail("CAF: no channels", 0);
    if (!std::isfinite(d.sampleRate) || d.sampleRate < 1 || d.sampleRate > 2147483647.0)
        return fail("CAF: invalid sample rate", 0);
    r->channels = int(d.channelsPerFrame);
    _audio_format f = *format;
    f.sampleRate = int32_t(d.sampleRate);
    f.numChannels = int16_t(r->channels);
    f.bitsPerSample = int16_t(std::min<uint32_t>(d.bitsPerChannel, 32));
    f.containerTag = kCafContainer;
    f.channelMask = 0;
    f.formatParams = nullptr;
    const uint32_t fid = d.formatId;
    bool packets = false;
    if (fid == id("lpcm")) {
        r->layout = pcmLayout(d);
        if (r->layout == Layout::None) return fail("CAF: unsupported PCM layout", 0);
        f.coderTag = (d.formatFlags & 0x1) ? (d.bitsPerChannel == 64 ? 7 : 6) : 1;
    } else if (fid == id("alaw") || fid == id("ulaw")) {
        r->layout = fid == id("alaw") ? Layout::ALaw : Layout::MuLaw;
        f.coderTag = fid == id("alaw") ? 8 : 9;
        f.bitsPerSample = 16;
    } else if (fid == id("ima4")) {
        r->coding = CafCoding::Ima4;
        f.coderTag = 30, f.bitsPerSample = 16;
        if (d.framesPerPacket != 64 || d.bytesPerPacket != 34 * d.channelsPerFrame)
            return fail("CAF: invalid IMA4 packets", 0);
    } else if (fid == id("alac") || fid == id("opus") || fid == id("aac ")) {
        r->coding = fid == id("alac") ? CafCoding::Alac : fid == id("opus") ? CafCoding::Opus : CafCoding::Aac;
        f.coderTag = fid == id("alac") ? 99 : fid == id("opus") ? 74 : 128;
        f.bitsPerSample = 16;
        packets = true;
        if (d.framesPerPacket == 0 || d.framesPerPacket > uint32_t(kMaxFramesPerPacket))
            return fail("CAF: invalid frames per packet", 0);
    } else {
        return fail("CAF: unknown format", 0);
    }
    const int64_t fileSize = ZKIO_FileSize(s);
    int64_t dataAt = -1, dataSize = -1;
    while (AUDIOCAF_ReadChunkHeader(s, &c)) {
        const int64_t here = ZKIO_FilePosition(s);
        if (c.type == id("data")) {
            dataAt = here;
            if (c.size < 0 || (fileSize >= 0 && c.size > fileSize - here)) {
                if (c.size != -1) ZKDEBUG_Warning(-1, "CAF data chunk runs past the end of the file");
                dataSize = -1;
                break;
            }
            dataSize = c.size;
        } else if (c.type == id("kuki")) {
            if (c.size < 0 || c.size > AUDIOCAF_MAX_KUKI) return fail("CAF: cookie too large", 0);
            r->cookie.resize(size_t(c.size));
            if (ZKIO_ReadData(s, r->cookie.data(), c.size) != c.size) return fail("CAF: cookie cut short", 0);
            continue;
        } else if (c.type == id("chan")) {
            std::free(r->chan);
            r->chan = AUDIOCAF_ReadChannelLayoutChunk(s, c.size);
            if (!r->chan) return fail("CAF: channel layout unreadable", 0);
            continue;
        } else if (c.type == id("pakt")) {
            AUDIOCAF_FreePacketTable(r->pakt);
            r->pakt = AUDIOCAF_ReadPacketTable(s, c.size);
            if (!r->pakt) return fail("CAF: packet table unreadable", 0);
            continue;
        }
        if (c.size < 0 || (fileSize >= 0 && c.size > fileSize - here) || !ZKIO_Seek(s, here + c.size, 0)) break;
    }
    if (dataAt < 0) return fail("CAF: no data chunk", 0);
    uint32_t edits = 0;
    if (!ZKIO_Seek(s, dataAt, 0) || !ZKIO_GetBEu32(s, &edits)) {
        dataSize = 0;
    } else if (dataSize >= 4) {
        dataSize -= 4;
    } else if (dataSize >= 0) {
        dataSize = 0;
    }
    r->dataStart = dataAt + 4;
    const int64_t bytes = dataSize >= 0 ? dataSize : std::max<int64_t>(0, fileSize - r->dataStart);
    int64_t bpp = d.bytesPerPacket;
    if (r->coding == CafCoding::Pcm) bpp = int64_t(zavo::signal::rawpcm::bytesOf(r->layout)) * r->channels;
    const int64_t fpp = r->coding == CafCoding::Pcm ? 1 : d.framesPerPacket;
    if (r->pakt && r->coding != CafCoding::Pcm) {
        r->total = r->pakt->validFrames;
        if (r->total < 0) {
            // An unknown count: every packet but the remainder of the last.
            r->total = std::max<int64_t>(0, r->pakt->numPackets * fpp - r->pakt->remainderFrames);
        }
    } else {
        r->total = bpp > 0 ? bytes / bpp * fpp : 0;
    }
    if (r->coding == CafCoding::Ima4) r->total = std::min(r->total, bytes / bpp * 64);
    if (packets) {
        if (!r->pakt) return fail("CAF: no packet table", 0);
        r->pending.assign(size_t(fpp) * size_t(r->channels), 0.0f);
        r->total = std::min(r->total, r->pakt->numPackets * fpp);
    }
    if (r->coding == CafCoding::Ima4) r->blocks.init(r->channels, bpp, 64);
    if (r->coding == CafCoding::Alac) {
        r->alac = ALACDecoderNew();
        if (!r->alac || !ALACDecoderInit(r->alac, r->cookie.data(), uint32_t(r->cookie.size()), &f))
            return fail("CAF: ALAC cookie refused", 0);
        r->total = std::min(r->total, lastPacketEnd(r));
    } else if (r->coding == CafCoding::Opus) {
        int err = 0;
        r->opus = opus_decoder_create(f.sampleRate, r->channels, &err);
        if (!r->opus || err != OPUS_OK) return fail("CAF: Opus decoder refused the format", 0);
    } else if (r->coding == CafCoding::Aac) {
        if (!ZKIO_Seek(s, r->dataStart, 0) || !initAac(r, &f)) return fail("CAF: AAC configuration refused", 0);
    }
    if (!ZKIO_Seek(s, r->coding == CafCoding::Aac ? ZKIO_FilePosition(s) : r->dataStart, 0))
        return fail("CAF: data unreachable", 0);
    if (!r->params.empty()) f.formatParams = r->params.c_str();
    *format = f;
    attempt.setError(code);
    return attempt.release();
}

int cafCloseRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<CafReader*>(handle);
    return 1;
}

int64_t cafRead(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<CafReader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    if (!out) return frames;
    const int64_t want = std::min(frames, r->total - r->position);
    if (want <= 0) return 0;
    int64_t done = 0;
    switch (r->coding) {
    case CafCoding::Pcm:
        done = zavo::formats::pullFrames(r->buffer, r->layout, r->channels, out, want);
        break;
    case CafCoding::Ima4:
        done = r->blocks.read(r->buffer, out, want, [r](const uint8_t* b, float* o) {
            int16_t words[64];
            for (int c = 0; c < r->channels; ++c) {
                AUDIOIMA4_decode_block(words, b + 34 * c);
                for (int i = 0; i < 64; ++i)
                    o[i * r->channels + c] = float(words[i]) * (1.0f / 32768.0f);
            }
        });
        break;
    default:
        done = r->readPackets(out, want);
        break;
    }
    done = std::min(done, want);
    r->position += done;
    return done;
}

int cafRewind(void* handle) {
    auto* r = static_cast<CafReader*>(handle);
    if (!r || r->coding != CafCoding::Pcm) {
        // Packet codings carry decoder state and a packet cursor: only the PCM family rewinds.
        if (r && r->coding == CafCoding::Ima4 && ZKIO_Seek(r->stream, r->dataStart, 0)) {
            r->blocks.reset();
            r->position = 0;
            return 1;
        }
        return 0;
    }
    if (!ZKIO_Seek(r->stream, r->dataStart, 0)) return 0;
    r->position = 0;
    return 1;
}

int64_t cafNumSamples(void* handle) {
    auto* r = static_cast<CafReader*>(handle);
    return r ? r->total : 0;
}

// ---- Writing ----

struct CafWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCAFDESC desc{};
    CafCoding coding = CafCoding::Pcm;
    Layout layout = Layout::None;
    int channels = 0;
    int bits = 16;
    int64_t announced = -1;
    int64_t frames = 0;       // frames taken
    int64_t dataHeaderAt = 0; // offset of the data chunk header
    int64_t paktAt = -1;
    int64_t paktRoom = 0; // bytes from the pakt header to the data header
    int largestPacket = 0;
    _AUDIODITHER* dither = nullptr;
    std::vector<_AUDIOIMA4STATE> ima;
    _ALACENCODER* alac = nullptr;
    std::vector<float> partial;
    int64_t partialFrames = 0;
    std::vector<int64_t> sizes; // ALAC packet sizes
    std::vector<uint8_t> packet;

    CafWriter() = default;
    CafWriter(const CafWriter&) = delete;
    CafWriter& operator=(const CafWriter&) = delete;
    ~CafWriter() {
        AUDIODITHER_Destroy(dither);
        if (alac) ALACEncoderDelete(alac);
    }

    int64_t fpp() const { return coding == CafCoding::Ima4 ? 64 : ALAC_FRAMES_PER_PACKET; }

    void encodeIma(const float* in, uint8_t* out) {
        int16_t words[64];
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < 64; ++i) {
                const float v = in[i * channels + c] * 32768.0f;
                words[i] = int16_t(std::isnan(v) ? 0 : std::clamp(v, -32768.0f, 32767.0f));
            }
            AUDIOIMA4_encode_block(&ima[size_t(c)], out + 34 * c, words);
        }
    }

    // One packet of fpp frames (or the given short count) to the buffer; false on failure.
    bool putPacket(const float* in, int64_t count) {
        if (coding == CafCoding::Ima4) {
            return zavo::formats::pushUnits(buffer, 34 * int64_t(channels), 1, 1,
                                            [&](uint8_t* b, int64_t, int64_t) { encodeIma(in, b); }) == 1;
        }
        // Coded straight into the buffer: the lock takes the largest packet, the release its size.
        auto* room = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(buffer, int64_t(packet.size())));
        if (!room) return false;
        const int n = count == ALAC_FRAMES_PER_PACKET
                          ? ALACEncoderEncode(alac, in, room, int(packet.size()))
                          : ALACEncoderEncodeFrames(alac, in, int(count), room, int(packet.size()));
        SAFEBUFFER_ReleaseBufferWrite(buffer, std::max(0, n));
        if (n <= 0) return false;
        sizes.push_back(n);
        return true;
    }
};

struct CodingRow {
    const char* tag;
    int coder;
};
const CodingRow kTagCoders[] = {{"CAFPCM", 1},     {"CAFALAW", 8},  {"CAFULAW", 9},    {"CAFFLOAT", 6},
                                {"CAFFLOAT64", 7}, {"CAFIMA4", 30}, {"CAFAAC", 128},   {"CAFALAC", 99},
                                {"CAF", 0}};

int coderOfTag(const char* name) {
    for (const CodingRow& row : kTagCoders)
        if (std::strcmp(row.tag, name) == 0) return row.coder;
    return 0;
}

void* cafOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    if (!format || format->numChannels < 1) return nullptr;
    OpenAttempt<CafWriter> attempt(error);
    CafWriter* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text) { return attempt.fail(text, 0); };
    _HFile* s = file ? AUDIO_GetFileHandle(file) : nullptr;
    w->buffer = file ? AUDIO_GetIOBuffer(file) : nullptr;
    if (!s || !w->buffer) return fail("INVALID FILE HANDLE");
    w->file = file;
    w->channels = format->numChannels;
    if (w->channels > 8) return fail("CAF: more than 8 channels");
    const char* text = params ? params : "";
    w->announced = ZKSTRING_GetWord64ValueFromString(text, "numsamples", -1);
    int coding = tag ? coderOfTag(tag->name) : 0;
    char name[32] = {};
    ZKSTRING_GetStringValueFromString(text, "cafformat", "", name, sizeof name);
    if (name[0]) coding = coderOfTag(name);
    if (coding == 0) {
        const int c = format->coderTag & ~AUDIO_CODER_BIGENDIAN;
        coding = c == 99 ? 99 : (c == 1 || c == 6 || c == 7 || c == 8 || c == 9 || c == 30) ? c : 1;
    }
    char ditherName[128] = {};
    ZKSTRING_GetStringValueFromString(text, "dither", "default", ditherName, sizeof ditherName);
    w->bits = ZKSTRING_GetIntegerValueFromString(text, "nbits", format->bitsPerSample);
    if (w->bits < 1 || w->bits > 32) w->bits = 16;
    _AUDIOCAFDESC& d = w->desc;
    d.sampleRate = format->sampleRate;
    d.framesPerPacket = 1;
    d.channelsPerFrame = uint32_t(w->channels);
    switch (coding) {
    case 1: {
        // The container width: bytes per packet must count whole bytes.
        const int width = w->bits <= 8 ? 8 : w->bits <= 16 ? 16 : w->bits <= 24 ? 24 : 32;
        w->layout = width == 8 ? Layout::S8 : width == 16 ? Layout::S16BE : width == 24 ? Layout::S24BE : Layout::S32BE;
        w->bits = width;
        d.formatId = id("lpcm"), d.bitsPerChannel = uint32_t(width), d.bytesPerPacket = uint32_t(width / 8 * w->channels);
        break;
    }
    case 6:
    case 7:
        w->layout = coding == 6 ? Layout::F32BE : Layout::F64BE;
        w->bits = coding == 6 ? 32 : 64;
        d.formatId = id("lpcm"), d.formatFlags = 0x1, d.bitsPerChannel = uint32_t(w->bits);
        d.bytesPerPacket = uint32_t(w->bits / 8 * w->channels);
        break;
    case 8:
    case 9:
        w->layout = coding == 8 ? Layout::ALaw : Layout::MuLaw;
        d.formatId = id(coding == 8 ? "alaw" : "ulaw"), d.bitsPerChannel = 8, d.bytesPerPacket = uint32_t(w->channels);
        w->bits = 16;
        break;
    case 30:
        w->coding = CafCoding::Ima4;
        d.formatId = id("ima4"), d.framesPerPacket = 64, d.bytesPerPacket = uint32_t(34 * w->channels);
        w->bits = 16;
        break;
    case 99:
        w->coding = CafCoding::Alac;
        d.formatId = id("alac"), d.framesPerPacket = ALAC_FRAMES_PER_PACKET;
        // The source depth in the flags, as other readers expect it.
        d.formatFlags = w->bits <= 16 ? 1 : w->bits <= 20 ? 2 : w->bits <= 24 ? 3 : 4;
        break;
    default:
        return fail("CAF: this coding cannot be written");
    }
    if (w->coding == CafCoding::Pcm) {
        if (const int db = zavo::formats::ditherBitsOf(w->layout)) {
            w->dither = AUDIODITHER_Create(w->channels, db, AUDIODITHER_KindFromString(ditherName));
            if (!w->dither) return fail("CAF: no dither");
        }
    }
    if (!AUDIOCAF_WriteAudioFileHeader(file, &d)) return fail("CAF: header not written");
    if (w->coding != CafCoding::Pcm) {
        const int64_t fpp = w->fpp();
        const int64_t n = std::max<int64_t>(0, w->announced);
        _AUDIOCAFPACKETTABLE* t = AUDIOCAF_CreatePacketTable(0);
        if (!t) return fail("CAF: no packet table");
        t->validFrames = w->announced;
        t->remainderFrames = int32_t((fpp - n % fpp) % fpp);
        if (w->coding == CafCoding::Ima4) {
            w->ima.assign(size_t(w->channels), _AUDIOIMA4STATE{});
            for (auto& st : w->ima)
                AUDIOIMA4_encode_init(&st);
        } else {
            w->alac = ALACEncoderNew();
            _audio_format af{};
            AUDIO_FormatEx(&af, format->sampleRate, w->channels, w->bits);
            uint32_t cookieSize = 0;
            void* cookie = nullptr;
            if (!w->alac || !ALACEncoderInit(w->alac, &af) || !(cookie = ALACEncoderGetCookie(w->alac, &cookieSize))) {
                AUDIOCAF_FreePacketTable(t);
                return fail("CAF: ALAC encoder refused the format");
            }
            const int ok = AUDIOCAF_WriteAudioKuki(file, cookie, cookieSize);
            std::free(cookie);
            if (!ok) {
                AUDIOCAF_FreePacketTable(t);
                return fail("CAF: cookie not written");
            }
            t->numPackets = (n + fpp - 1) / fpp;
            w->largestPacket = ALACEncoderMaxPacketSize(w->bits, w->channels);
            w->packet.resize(size_t(w->largestPacket));
            w->sizes.reserve(size_t(std::min<int64_t>(t->numPackets, 1 << 20)));
        }
        w->partial.assign(size_t(fpp * w->channels), 0.0f);
        w->paktAt = ZKIO_FilePosition(s);
        const int ok = AUDIOCAF_WriteAudioPacketTable(file, t, w->largestPacket);
        AUDIOCAF_FreePacketTable(t);
        if (!ok) return fail("CAF: packet table not written");
    }
    const int64_t here = ZKIO_FilePosition(s);
    const int64_t extra = std::max<int64_t>(0, ZKSTRING_GetWord64ValueFromString(text, "regions_size", 0)) +
                          std::max<int64_t>(0, ZKSTRING_GetWord64ValueFromString(text, "metadata_size", 0));
    if (extra > (int64_t(1) << 40)) return fail("CAF: reserved room too large");
    int64_t target = ZKMEM_Align(here + extra, 4096);
    while (target < here + 28)
        target *= 2;
    if (!AUDIOCAF_WriteAudioFreeChunk(file, target - here - 28)) return fail("CAF: free chunk not written");
    w->dataHeaderAt = ZKIO_FilePosition(s);
    if (w->paktAt >= 0) w->paktRoom = w->dataHeaderAt - w->paktAt;
    uint8_t edit[4];
    const uint32_t edits = uint32_t(ZKSTRING_GetWord64ValueFromString(text, "cafeditcount", 0));
    edit[0] = uint8_t(edits >> 24), edit[1] = uint8_t(edits >> 16), edit[2] = uint8_t(edits >> 8), edit[3] = uint8_t(edits);
    if (!AUDIOCAF_WriteAudioChunkHeader(file, id("data"), -1) || AUDIO_WriteDataEx(file, edit, 4, 0) != 4)
        return fail("CAF: data chunk not written");
    format->bitsPerSample = int16_t(std::min(w->bits, 32));
    format->containerTag = kCafContainer;
    format->coderTag = uint16_t(coding);
    format->formatParams = nullptr;
    return attempt.release();
}

int64_t cafWrite(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<CafWriter*>(handle);
    if (!w || !w->buffer) return 0;
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    if (w->coding == CafCoding::Pcm) {
        const int64_t n = zavo::formats::pushFrames(w->buffer, w->layout, w->dither, ch, in, frames);
        w->frames += n;
        return n;
    }
    const int64_t fpp = w->fpp();
    int64_t done = 0;
    while (done < frames) {
        if (w->partialFrames == 0 && frames - done >= fpp) {
            if (!w->putPacket(in + done * ch, fpp)) break;
            done += fpp;
            continue;
        }
        const int64_t take = std::min<int64_t>(fpp - w->partialFrames, frames - done);
        std::copy_n(in + done * ch, take * ch, w->partial.data() + w->partialFrames * ch);
        w->partialFrames += take;
        done += take;
        if (w->partialFrames == fpp) {
            if (!w->putPacket(w->partial.data(), fpp)) break;
            w->partialFrames = 0;
        }
    }
    w->frames += done;
    return done;
}

// The packet table of the frames written, in the room before the data chunk; room it lacks is
// inserted there.
bool rewritePacketTable(CafWriter* w, _HFile* s) {
    const int64_t fpp = w->fpp();
    const bool alac = w->coding == CafCoding::Alac;
    _AUDIOCAFPACKETTABLE* t = AUDIOCAF_CreatePacketTable(alac ? int64_t(w->sizes.size()) : 0);
    if (!t) return false;
    t->numPackets = alac ? int64_t(w->sizes.size()) : 0;
    t->validFrames = w->frames;
    t->remainderFrames = alac ? 0 : int32_t((fpp - w->frames % fpp) % fpp);
    if (alac) {
        std::copy(w->sizes.begin(), w->sizes.end(), t->entries);
        t->cursor = t->numPackets;
    }
    const int64_t need = 12 + AUDIOCAF_PacketTableSize(t, w->largestPacket);
    bool ok = ZKIO_Seek(s, w->paktAt, 0);
    if (ok && need != w->paktRoom && need + 12 > w->paktRoom) {
        // Exactly the chunk, or the chunk and a free chunk of 8 bytes at least.
        const int64_t grow = ZKMEM_Align(need + 12 - w->paktRoom, 8);
        ok = ZKIO_InsertData(s, grow);
        w->paktRoom += grow;
        w->dataHeaderAt += grow;
    }
    ok = ok && AUDIOCAF_WritePacketTable(s, t, w->largestPacket);
    const int64_t left = w->paktRoom - need;
    if (ok && left > 0) ok = AUDIOCAF_WriteFreeChunk(s, left - 12);
    AUDIOCAF_FreePacketTable(t);
    return ok;
}

int cafCloseWrite(void* handle) {
    auto* w = static_cast<CafWriter*>(handle);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s != nullptr;
    if (ok && w->coding != CafCoding::Pcm && w->partialFrames > 0) {
        const int64_t ch = w->channels;
        std::fill(w->partial.begin() + w->partialFrames * ch, w->partial.end(), 0.0f);
        ok = ZKIO_Seek(s, 0, 2);
        if (w->coding == CafCoding::Ima4) {
            std::vector<uint8_t> bytes(size_t(34 * ch));
            w->encodeIma(w->partial.data(), bytes.data());
            ok = ok && AUDIO_WriteDataEx(w->file, bytes.data(), int64_t(bytes.size()), 0) == int64_t(bytes.size());
        } else {
            const int n = ALACEncoderEncodeFrames(w->alac, w->partial.data(), int(w->partialFrames), w->packet.data(),
                                                  int(w->packet.size()));
            ok = ok && n > 0 && AUDIO_WriteDataEx(w->file, w->packet.data(), n, 0) == n;
            if (ok) w->sizes.push_back(n);
        }
    }
    if (ok && ZKIO_IsSeekable(s)) {
        ok = ZKIO_Flush(s);
        if (ok && w->paktAt >= 0) ok = rewritePacketTable(w, s);
        const int64_t end = ok ? ZKIO_FileSize(s) : -1;
        ok = ok && end >= w->dataHeaderAt + 12 && ZKIO_Seek(s, w->dataHeaderAt, 0) &&
             AUDIOCAF_WriteChunkHeader(s, id("data"), end - w->dataHeaderAt - 12) && ZKIO_Seek(s, 0, 2) &&
             ZKIO_Flush(s);
    }
    delete w;
    return ok ? 1 : 0;
}

#define CAF_TAG(name, coder, description, caps, flags)                                                          \
    _sAUDIOFormatTag {                                                                                          \
        name, kCafContainer, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                \
    }

const _sAUDIOFormatTag kCafTags[] = {
    CAF_TAG("CAFPCM", 1, "PCM Linear", 0x7bffff80, 0x3),
    CAF_TAG("CAFALAW", 8, "A-Law companding", 0x3bffff80, 0x3),
    CAF_TAG("CAFULAW", 9, "\xCE\xBC-Law companding", 0x3bffff80, 0x3),
    CAF_TAG("CAFFLOAT", 6, "PCM Linear IEEE 32 bits Float", 0x3bffff80, 0x3),
    CAF_TAG("CAFFLOAT64", 7, "PCM Linear IEEE 64 bits Float", 0x3bffff80, 0x3),
    CAF_TAG("CAFIMA4", 30, "IMA4 ADPCM", 0x3bffff80, 0x3),
    CAF_TAG("CAFAAC", 128, "AAC", 0x3bffff80, 0x1),
    CAF_TAG("CAFALAC", 99, "Apple Lossless", 0x3bffff80, 0x3),
    CAF_TAG("CAF", 0, "-", 0x3bffff80, 0x3),
};

#undef CAF_TAG

} // namespace

extern "C" {

const _sAUDIOFormatFilter CAFFormatFilter = {"CAF (Core Audio Format)",
                                             "Filtro para leitura de arquivos Core Audio Format.",
                                             "Core Audio Format (*.caf)|*.caf",
                                             "Core Audio Format (*.caf)",
                                             "|caf|",
                                             nullptr,
                                             nullptr,
                                             kCafTags,
                                             int32_t(std::size(kCafTags)),
                                             0x00010000,
                                             8192,
                                             0x7bffff91,
                                             0x93,
                                             nullptr,
                                             nullptr,
                                             cafProbe,
                                             cafOpenRead,
                                             cafCloseRead,
                                             nullptr,
                                             cafRead,
                                             nullptr,
                                             cafRewind,
                                             cafNumSamples,
                                             nullptr,
                                             nullptr,
                                             cafOpenWrite,
                                             nullptr,
                                             cafCloseWrite,
                                             nullptr,
                                             cafWrite,
                                             nullptr};

} // extern "C"
