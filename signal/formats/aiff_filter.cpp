// AIFF and AIFC files over the IFF chunk layer: headers on the file's stream, sample bytes through
// the audio file's I/O buffer (PCM, floats, G.711, IMA4 packets and GSM 06.10 frames).
#include "formats/filter_open.h"
#include "formats/frame_io.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_iff.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using zavo::formats::BlockFrames;
using zavo::formats::OpenAttempt;
using zavo::formats::report;
using Layout = zavo::signal::rawpcm::Layout;

constexpr uint16_t kAiffContainer = 9;
constexpr int64_t kMaxSoundBytes = 0xFFFFFFFFll - 8; // what an SSND size can count

enum class AiffCoding { Pcm, Ima4, Gsm };

// The compression type in lower case, so either spelling matches.
uint32_t lowerId(uint32_t id) {
    char c[4];
    std::memcpy(c, &id, 4);
    for (char& x : c)
        x = char(std::tolower(static_cast<unsigned char>(x)));
    uint32_t v;
    std::memcpy(&v, c, 4);
    return v;
}

struct AiffReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOIFFCOMMON comm{};
    AiffCoding coding = AiffCoding::Pcm;
    Layout layout = Layout::None;
    int channels = 0;
    int64_t packetBytes = 0;
    int64_t framesPerPacket = 1;
    int64_t dataStart = 0;
    int64_t position = 0;
    int64_t length = 0;
    BlockFrames blocks;
    _AUDIOCODER* gsm = nullptr;

    AiffReader() = default;
    AiffReader(const AiffReader&) = delete;
    AiffReader& operator=(const AiffReader&) = delete;
    ~AiffReader() {
        if (gsm) AUDIODECOD_Destroy(gsm);
    }

    bool newGsm() {
        if (gsm) AUDIODECOD_Destroy(gsm);
        _audio_format f{};
        AUDIO_FormatEx(&f, 8000, 1, 16);
        gsm = AUDIODECOD_Create(&f, "GSM610");
        return gsm != nullptr;
    }

    void decodePacket(const uint8_t* bytes, float* out) {
        if (coding == AiffCoding::Ima4) {
            int16_t words[64];
            for (int c = 0; c < channels; ++c) {
                AUDIOIMA4_decode_block(words, bytes + 34 * c);
                for (int i = 0; i < 64; ++i)
                    out[i * channels + c] = float(words[i]) * (1.0f / 32768.0f);
            }
        } else {
            int inBytes = 33, samples = 160;
            if (!AUDIODECOD_Decode(gsm, bytes, &inBytes, out, &samples, 0, false) || samples != 160)
                std::fill_n(out, 160, 0.0f);
        }
    }
};

// Samples and bytes per sample of a two's-complement sample size.
Layout pcmLayout(int sampleSize, bool little) {
    if (sampleSize <= 8) return Layout::S8;
    if (sampleSize <= 16) return little ? Layout::S16LE : Layout::S16BE;
    if (sampleSize <= 24) return little ? Layout::S24LE : Layout::S24BE;
    return little ? Layout::S32LE : Layout::S32BE;
}

int pcmCoder(Layout l) {
    switch (l) {
    case Layout::S8:
        return 4;
    case Layout::S24LE:
    case Layout::S24BE:
        return 3;
    case Layout::S32LE:
    case Layout::S32BE:
        return 2;
    default:
        return 1;
    }
}

bool probeCommon(_HFile* stream, bool wantAifc) {
    uint8_t aifc = 0;
    return stream && AUDIOIFF_CheckFileHeader(stream, &aifc) && bool(aifc) == wantAifc;
}

bool knownCompression(uint32_t type) {
    static const char* const kTypes[] = {"none", "twos", "in24", "in32", "sowt", "raw ",
                                         "fl32", "fl64", "alaw", "ulaw", "ima4", "gsm "};
    const uint32_t t = lowerId(type);
    for (const char* k : kTypes)
        if (t == AUDIOIFF_ID(k)) return true;
    return false;
}

bool aiffProbe(_HFile* stream) {
    return probeCommon(stream, false);
}

bool aifcProbe(_HFile* stream) {
    if (!stream) {
        report("INVALID FILE HANDLE");
        return false;
    }
    _AUDIOIFFCOMMON comm{};
    return probeCommon(stream, true) && AUDIOIFF_ReadCommonChunk(stream, &comm) &&
           knownCompression(comm.compressionType);
}

void* openReadImpl(_AUDIOFILE* file, _audio_format* format, int* error, bool aifc) {
    OpenAttempt<AiffReader> attempt(error);
    AiffReader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    r->stream = AUDIO_GetFileHandle(file);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->stream) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    _HFile* s = r->stream;
    uint8_t isAifc = 0;
    if (!AUDIOIFF_CheckFileHeader(s, &isAifc) || bool(isAifc) != aifc)
        return fail("INVALID FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    if (!AUDIOIFF_ReadCommonChunk(s, &r->comm)) return fail("COMM TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
    const _AUDIOIFFCOMMON& c = r->comm;
    const double rate = c.sampleRate;
    if (!std::isfinite(rate) || rate < 1 || rate > 2147483647.0)
        return fail("INVALID SAMPLE RATE", AUDIOFILE_ERROR_LAYOUT);
    if (c.numChannels < 1 || c.numChannels > AUDIO_MAX_CHANNELS)
        return fail("SampleFrameSize is invalid", AUDIOFILE_ERROR_LAYOUT);
    r->channels = c.numChannels;
    _audio_format f = *format;
    f.sampleRate = int32_t(rate);
    f.numChannels = c.numChannels;
    f.containerTag = kAiffContainer;
    f.channelMask = 0;
    f.formatParams = nullptr;
    const uint32_t type = aifc ? lowerId(c.compressionType) : AUDIOIFF_ID("none");
    const bool pcm = type == AUDIOIFF_ID("none") || type == AUDIOIFF_ID("twos") || type == AUDIOIFF_ID("in24") ||
                     type == AUDIOIFF_ID("in32") || type == AUDIOIFF_ID("sowt");
    if (pcm && (c.sampleSize < 1 || c.sampleSize > 32))
        return fail("SampleFrameSize is invalid", AUDIOFILE_ERROR_LAYOUT);
    const int sizeBits = c.sampleSize >= 1 ? std::min(32, (c.sampleSize + 7) / 8 * 8) : 16;
    int64_t packets = c.numSampleFrames;
    if (pcm) {
        r->layout = pcmLayout(c.sampleSize, type == AUDIOIFF_ID("sowt"));
        f.coderTag = uint16_t(pcmCoder(r->layout));
        f.bitsPerSample = int16_t(zavo::signal::rawpcm::bytesOf(r->layout) * 8);
    } else if (type == AUDIOIFF_ID("raw ")) {
        r->layout = Layout::U8, f.coderTag = 5, f.bitsPerSample = 8;
    } else if (type == AUDIOIFF_ID("fl32")) {
        r->layout = Layout::F32BE, f.coderTag = 6, f.bitsPerSample = 32;
    } else if (type == AUDIOIFF_ID("fl64")) {
        r->layout = Layout::F64BE, f.coderTag = 7, f.bitsPerSample = 32;
    } else if (type == AUDIOIFF_ID("alaw")) {
        r->layout = Layout::ALaw, f.coderTag = 8, f.bitsPerSample = int16_t(sizeBits);
    } else if (type == AUDIOIFF_ID("ulaw")) {
        r->layout = Layout::MuLaw, f.coderTag = 9, f.bitsPerSample = int16_t(sizeBits);
    } else if (type == AUDIOIFF_ID("ima4")) {
        r->coding = AiffCoding::Ima4, f.coderTag = 30, f.bitsPerSample = 16;
        r->packetBytes = 34 * int64_t(r->channels), r->framesPerPacket = 64;
    } else if (type == AUDIOIFF_ID("gsm ")) {
        if (r->channels != 1) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
        r->coding = AiffCoding::Gsm, f.coderTag = 33, f.bitsPerSample = 16;
        r->packetBytes = 33, r->framesPerPacket = 160;
        if (!r->newGsm()) return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_GENERAL);
    } else {
        return fail("UNSUPORTED FILE FORMAT", AUDIOFILE_ERROR_LAYOUT);
    }
    if (r->coding == AiffCoding::Pcm) r->packetBytes = zavo::signal::rawpcm::bytesOf(r->layout) * int64_t(r->channels);
    // GSM counts samples: a last partial frame still has its packet.
    int64_t length = packets * r->framesPerPacket;
    if (r->coding == AiffCoding::Gsm) {
        length = c.numSampleFrames;
        packets = (length + 159) / 160;
    }
    *format = f;
    if (packets == 0) return attempt.release();
    _AUDIOIFFCHUNK ssnd{};
    if (!AUDIOIFF_FindChunk(s, AUDIOIFF_ID("SSND"), &ssnd) && !(aifc && AUDIOIFF_FindChunk(s, AUDIOIFF_ID("CSND"), &ssnd)))
        return fail("SSND TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
    uint32_t offset = 0, blockSize = 0;
    if (ssnd.ckSize < 8 || !ZKIO_GetBEu32(s, &offset) || !ZKIO_GetBEu32(s, &blockSize) ||
        offset > ssnd.ckSize - 8)
        return fail("WRONG SSND CHUNK SIZE", AUDIOFILE_ERROR_LAYOUT);
    const int64_t room = int64_t(ssnd.ckSize) - 8 - int64_t(offset);
    // libsndfile declares a stereo IMA4 file's packet groups divided by the channels; it, sox and
    // ffmpeg read every whole group the sound chunk holds.
    if (r->coding == AiffCoding::Ima4 && room / r->packetBytes > packets) {
        packets = room / r->packetBytes;
        length = packets * 64;
    }
    if (room / r->packetBytes < packets) {
        // A GSM chunk may hold only the whole frames.
        if (r->coding == AiffCoding::Gsm && room / r->packetBytes == length / 160) {
            packets = length / 160, length = packets * 160;
        } else {
            return fail("WRONG SSND CHUNK SIZE", AUDIOFILE_ERROR_LAYOUT);
        }
    }
    if (offset > 0 && !ZKIO_Seek(s, offset, 1)) return fail("WRONG SSND CHUNK SIZE", AUDIOFILE_ERROR_LAYOUT);
    r->dataStart = ZKIO_FilePosition(s);
    // A file cut short keeps the whole packets it holds.
    const int64_t fileSize = ZKIO_FileSize(s);
    if (fileSize > 0) {
        const int64_t held = std::max<int64_t>(0, fileSize - r->dataStart) / r->packetBytes;
        if (held < packets) {
            ZKDEBUG_Warning(-1, "AIFF sound data ends early: %lld of %lld packets missing",
                            (long long)(packets - held), (long long)packets);
            packets = held;
            length = std::min(length, packets * r->framesPerPacket);
        }
    }
    r->length = length;
    if (r->coding != AiffCoding::Pcm) r->blocks.init(r->channels, r->packetBytes, r->framesPerPacket);
    return attempt.release();
}

void* aiffOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    return openReadImpl(file, format, error, false);
}
void* aifcOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    return openReadImpl(file, format, error, true);
}

int aiffCloseRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<AiffReader*>(handle);
    return 1;
}

int64_t aiffRead(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<AiffReader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    const int64_t want = std::min(frames, r->length - r->position);
    if (!out || want <= 0) return 0;
    int64_t done = 0;
    if (r->coding == AiffCoding::Pcm) {
        done = zavo::formats::pullFrames(r->buffer, r->layout, r->channels, out, want);
    } else {
        done = r->blocks.read(r->buffer, out, want, [r](const uint8_t* b, float* o) { r->decodePacket(b, o); });
    }
    r->position += done;
    return done;
}

int aiffSeekRead(void* handle, int64_t frame) {
    auto* r = static_cast<AiffReader*>(handle);
    if (!r || frame < 0 || frame >= r->length) return 0;
    bool ok;
    if (r->coding == AiffCoding::Pcm) {
        ok = ZKIO_Seek(r->stream, r->dataStart + frame * r->packetBytes, 0);
    } else {
        // GSM frames carry filter state: decoding restarts at the first frame.
        const bool stateful = r->coding == AiffCoding::Gsm;
        if (stateful && !r->newGsm()) return 0;
        ok = r->blocks.seek(r->stream, r->dataStart, frame, stateful,
                            [r](const uint8_t* b, float* o) { r->decodePacket(b, o); });
    }
    if (!ok) return 0;
    r->position = frame;
    return 1;
}

int aiffRewind(void* handle) {
    auto* r = static_cast<AiffReader*>(handle);
    if (!r || !ZKIO_Seek(r->stream, r->dataStart, 0)) return 0;
    r->blocks.reset();
    if (r->coding == AiffCoding::Gsm && !r->newGsm()) return 0;
    r->position = 0;
    return 1;
}

int64_t aiffNumSamples(void* handle) {
    auto* r = static_cast<AiffReader*>(handle);
    return r ? r->length : 0;
}

// ---- Writing ----

struct AiffWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOIFFCOMMON comm{};
    bool aifc = false;
    bool ima4 = false;
    bool full = false; // a write would pass what the sizes can count
    Layout layout = Layout::None;
    int channels = 0;
    int64_t packetBytes = 0;
    int64_t packets = 0; // frames, or IMA4 packet groups
    _AUDIODITHER* dither = nullptr;
    std::vector<_AUDIOIMA4STATE> ima;
    std::vector<float> partial; // IMA4 frames waiting for a whole group
    int64_t partialFrames = 0;

    AiffWriter() = default;
    AiffWriter(const AiffWriter&) = delete;
    AiffWriter& operator=(const AiffWriter&) = delete;
    ~AiffWriter() { AUDIODITHER_Destroy(dither); }

    void encodeGroup(const float* frames, uint8_t* out) {
        int16_t words[64];
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < 64; ++i) {
                const float v = std::nearbyint(frames[i * channels + c] * 32768.0f);
                words[i] = int16_t(std::isnan(v) ? 0 : std::clamp(v, -32768.0f, 32767.0f));
            }
            AUDIOIMA4_encode_block(&ima[size_t(c)], out + 34 * c, words);
        }
    }
};

void* openWriteImpl(const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format, const char* params,
                    int* error, bool aifc) {
    OpenAttempt<AiffWriter> attempt(error);
    AiffWriter* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    _HFile* s = file ? AUDIO_GetFileHandle(file) : nullptr;
    w->buffer = file ? AUDIO_GetIOBuffer(file) : nullptr;
    if (!s) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    if (!w->buffer) return fail(aifc ? "INVALID BUFFER HANDLE" : "INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    w->aifc = aifc;
    w->channels = format->numChannels;
    if (w->channels < 1 || w->channels > AUDIO_MAX_CHANNELS)
        return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_CREATE);
    const char* text = params ? params : "";
    char ditherName[64] = {};
    ZKSTRING_GetStringValueFromString(text, "dither", AUDIODITHER_KindToString(AUDIODITHER_DEFAULT), ditherName,
                                      sizeof ditherName);
    const int tagCoder = tag ? tag->coderTag & ~AUDIO_CODER_BIGENDIAN : 0;
    int bits = format->bitsPerSample;
    const bool little = aifc && tagCoder >= 1 && tagCoder <= 4;
    if ((aifc && little) || (!aifc && tagCoder >= 1 && tagCoder <= 4))
        bits = tagCoder == 4 ? 8 : tagCoder == 1 ? 16 : tagCoder == 3 ? 24 : 32;
    const auto pcmBits = [](int b) { return b <= 8 ? 8 : b <= 16 ? 16 : b <= 24 ? 24 : 32; };
    _AUDIOIFFCOMMON& c = w->comm;
    c.numChannels = int16_t(w->channels);
    c.sampleRate = format->sampleRate;
    auto setType = [&](const char* type, const char* name) {
        std::memcpy(&c.compressionType, type, 4);
        std::snprintf(c.compressionName, sizeof c.compressionName, "%s", name);
    };
    if (!aifc) {
        bits = pcmBits(bits);
        w->layout = pcmLayout(bits, false);
        format->coderTag = uint16_t(pcmCoder(w->layout));
    } else {
        switch (format->coderTag & ~AUDIO_CODER_BIGENDIAN) {
        case 2:
            bits = 32, w->layout = Layout::S32BE, setType("in32", "not compressed");
            break;
        case 3:
            bits = 24, w->layout = Layout::S24BE, setType("in24", "not compressed");
            break;
        case 5:
            bits = 8, w->layout = Layout::U8, setType("raw ", "");
            break;
        case 6:
            bits = 32, w->layout = Layout::F32BE, setType("fl32", "32-bit floating point");
            break;
        case 7:
            bits = 64, w->layout = Layout::F64BE, setType("fl64", "64-bit floating point");
            break;
        case 8:
            bits = 16, w->layout = Layout::ALaw, setType("alaw", "alaw 2:1");
            break;
        case 9:
            bits = 16, w->layout = Layout::MuLaw, setType("ulaw", "\xC2\xB5law 2:1");
            break;
        case 30:
            bits = 16, w->ima4 = true, setType("ima4", "IMA 4:1");
            break;
        default:
            format->coderTag = 1;
            bits = pcmBits(bits);
            w->layout = pcmLayout(bits, little);
            setType(little ? "sowt" : "NONE", "not compressed");
            break;
        }
    }
    c.sampleSize = int16_t(bits);
    format->containerTag = kAiffContainer;
    format->bitsPerSample = int16_t(std::min(bits, 32));
    format->formatParams = nullptr;
    if (w->ima4) {
        w->packetBytes = 34 * int64_t(w->channels);
        w->ima.assign(size_t(w->channels), _AUDIOIMA4STATE{});
        for (auto& st : w->ima)
            AUDIOIMA4_encode_init(&st);
        w->partial.assign(size_t(64 * w->channels), 0.0f);
    } else {
        w->packetBytes = zavo::signal::rawpcm::bytesOf(w->layout) * int64_t(w->channels);
        if (const int db = zavo::formats::ditherBitsOf(w->layout)) {
            w->dither = AUDIODITHER_Create(w->channels, db, AUDIODITHER_KindFromString(ditherName));
            if (!w->dither) return fail(nullptr, AUDIOFILE_ERROR_MEMORY);
        }
    }
    const _AUDIOIFFCHUNK ssnd{AUDIOIFF_ID("SSND"), 8};
    const bool ok = AUDIOIFF_WriteFileHeader(s, aifc) && (!aifc || AUDIOIFF_WriteVersionChunk(s)) &&
                    AUDIOIFF_WriteCommonChunk(s, &c, aifc) && ZKIO_Seek(s, 0, 2) &&
                    AUDIOIFF_WriteChunkHeader(s, &ssnd) && ZKIO_PutBEu32(s, 0) && ZKIO_PutBEu32(s, 0);
    if (!ok) return fail(nullptr, AUDIOFILE_ERROR_CREATE);
    return attempt.release();
}

void* aiffOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                    const char* params, int* error) {
    return openWriteImpl(tag, file, format, params, error, false);
}
void* aifcOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                    const char* params, int* error) {
    return openWriteImpl(tag, file, format, params, error, true);
}

int64_t aiffWrite(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<AiffWriter*>(handle);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    if (!w->ima4) {
        // The SSND size must still count every byte: beyond that the save fails.
        const int64_t room = kMaxSoundBytes / w->packetBytes - w->packets;
        if (frames > room) {
            w->full = true;
            ZKDEBUG_Error(-1, "AIFF writer: the sound data would pass 4 GiB");
            frames = std::max<int64_t>(0, room);
        }
        const int64_t n = zavo::formats::pushFrames(w->buffer, w->layout, w->dither, ch, in, frames);
        w->packets += n;
        return n;
    }
    int64_t done = 0;
    while (done < frames) {
        if (w->partialFrames == 0 && frames - done >= 64) {
            int64_t groups = (frames - done) / 64;
            const int64_t room = kMaxSoundBytes / w->packetBytes - w->packets;
            if (groups > room) {
                w->full = true;
                groups = std::max<int64_t>(0, room);
                if (groups == 0) break;
            }
            const float* base = in + done * ch;
            const int64_t n = zavo::formats::pushUnits(
                w->buffer, w->packetBytes, groups, zavo::formats::unitsPerLock(64 * ch),
                [&](uint8_t* bytes, int64_t first, int64_t count) {
                    for (int64_t i = 0; i < count; ++i)
                        w->encodeGroup(base + (first + i) * 64 * ch, bytes + i * w->packetBytes);
                });
            w->packets += n;
            done += n * 64;
            if (n < groups) break;
            continue;
        }
        const int64_t take = std::min<int64_t>(64 - w->partialFrames, frames - done);
        std::copy_n(in + done * ch, take * ch, w->partial.data() + w->partialFrames * ch);
        w->partialFrames += take;
        done += take;
        if (w->partialFrames == 64) {
            if (w->packets >= kMaxSoundBytes / w->packetBytes) {
                w->full = true;
                break;
            }
            const int64_t n = zavo::formats::pushUnits(w->buffer, w->packetBytes, 1, 1, [&](uint8_t* b, int64_t, int64_t) {
                w->encodeGroup(w->partial.data(), b);
            });
            if (n != 1) break;
            w->packets += 1;
            w->partialFrames = 0;
        }
    }
    return done;
}

int aiffCloseWrite(void* handle) {
    auto* w = static_cast<AiffWriter*>(handle);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s != nullptr && !w->full;
    if (ok && w->ima4 && w->partialFrames > 0) {
        // The last group is completed with silence.
        std::fill(w->partial.begin() + w->partialFrames * w->channels, w->partial.end(), 0.0f);
        std::vector<uint8_t> bytes(size_t(w->packetBytes));
        w->encodeGroup(w->partial.data(), bytes.data());
        ok = ZKIO_Seek(s, 0, 2) && AUDIO_WriteDataEx(w->file, bytes.data(), w->packetBytes, 0) == w->packetBytes;
        w->packets += 1;
    }
    if (ok && ZKIO_IsSeekable(s)) {
        w->comm.numSampleFrames = uint32_t(w->packets);
        const int64_t soundBytes = w->packets * w->packetBytes + 8;
        _AUDIOIFFCHUNK ssnd{};
        ok = ZKIO_Flush(s) && soundBytes <= 0xFFFFFFFFll && ZKIO_FileSize(s) - 8 <= 0xFFFFFFFFll &&
             AUDIOIFF_WriteFileHeader(s, w->aifc) && AUDIOIFF_WriteCommonChunk(s, &w->comm, w->aifc) &&
             AUDIOIFF_FindChunk(s, AUDIOIFF_ID("SSND"), &ssnd) && ZKIO_Seek(s, -8, 1);
        if (ok) {
            const _AUDIOIFFCHUNK header{AUDIOIFF_ID("SSND"), uint32_t(soundBytes)};
            ok = AUDIOIFF_WriteChunkHeader(s, &header) && ZKIO_Seek(s, 0, 2) && ZKIO_Flush(s);
        }
        // An odd sound chunk is followed by its pad byte.
        if (ok && (soundBytes & 1)) ok = ZKIO_PutByte(s, 0) && AUDIOIFF_WriteFileHeader(s, w->aifc) && ZKIO_Seek(s, 0, 2);
    }
    delete w;
    return ok ? 1 : 0;
}

constexpr uint32_t kAllRW = 0x7FFFFF80;

#define AIFF_TAG(name, coder, description, caps, flags)                                                         \
    _sAUDIOFormatTag {                                                                                          \
        name, kAiffContainer, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr               \
    }

const _sAUDIOFormatTag kAiffTags[] = {
    AIFF_TAG("AIFF8", 4, "PCM Linear 8 bits", 0x42FFFF80, 0x2),
    AIFF_TAG("AIFF16", 1, "PCM Linear 16 bits (Big Endian / Motorola)", 0x41FFFF80, 0x2),
    AIFF_TAG("AIFF24", 3, "PCM Linear 24 bits (Big Endian / Motorola)", 0x50FFFF80, 0x2),
    AIFF_TAG("AIFF32", 2, "PCM Linear 32 bits (Big Endian / Motorola)", 0x48FFFF80, 0x2),
    AIFF_TAG("AIFF", 0, "-", kAllRW, 0x3),
    AIFF_TAG("AIF", 0, "-", kAllRW, 0x3),
};

const _sAUDIOFormatTag kAifcTags[] = {
    AIFF_TAG("AIFC", 0, "-", 0x3FFFFF80, 0x1),
    AIFF_TAG("AIFC-PCM8", 4, "PCM Linear 8 bits unsigned", 0x44FFFF80, 0x2),
    AIFF_TAG("AIFC-PCM16", 1, "PCM Linear 16 bits (Little Endian /Intel)", 0x41FFFF80, 0x2),
    AIFF_TAG("AIFC-PCM24", 3, "PCM Linear 24 bits (Little Endian / Intel)", 0x50FFFF80, 0x2),
    AIFF_TAG("AIFC-PCM32", 2, "PCM Linear 32 bits (Little Endian / Intel)", 0x48FFFF80, 0x2),
    AIFF_TAG("AIFC-ALAW", 8, "A-Law companding", 0x3FFFFF80, 0x2),
    AIFF_TAG("AIFC-ULAW", 9, "\xCE\xBC-Law companding", 0x3FFFFF80, 0x2),
    AIFF_TAG("AIFC-MULAW", 9, "-", 0x3FFFFF80, 0x2),
    AIFF_TAG("AIFC-FL32", 6, "PCM IEEE 32 bits Float", 0x3FFFFF80, 0x2),
    AIFF_TAG("AIFC-FL64", 7, "PCM IEEE 64 bits Float", 0x3FFFFF80, 0x2),
    AIFF_TAG("AIFC-IMA4", 30, "IMA4 ADPCM", 0x3FFFFF80, 0x2),
    AIFF_TAG("AIFC-GSM", 33, "GSM 06.10", 0x3F240000, 0x1),
};

#undef AIFF_TAG

} // namespace

extern "C" {

const _sAUDIOFormatFilter AiffFormatFilter = {
    "Audio Interchange File Format (AIFF)",
    "Filtro para leitura de arquivos Aiff Apple (Audio Interchange File Format Version 1.3)",
    "Aiff (*.aiff,*.aif)|*.aiff;*.aif",
    "AIFF - Audio Interchange File (*.aiff *.aif)",
    "|aif|aiff|",
    "|audio/x-aiff|",
    nullptr,
    kAiffTags,
    int32_t(std::size(kAiffTags)),
    0x00010000,
    8192,
    0x7FFFFF91,
    0x13,
    nullptr,
    nullptr,
    aiffProbe,
    aiffOpenRead,
    aiffCloseRead,
    aiffSeekRead,
    aiffRead,
    nullptr,
    aiffRewind,
    aiffNumSamples,
    nullptr,
    nullptr,
    aiffOpenWrite,
    nullptr,
    aiffCloseWrite,
    nullptr,
    aiffWrite,
    nullptr};

const _sAUDIOFormatFilter AifcFormatFilter = {
    "Audio Interchange File C (AIFC)",
    "Filtro para leitura de arquivos Aiff Apple Comprimidos",
    "Aifc (*.aifc,*.aif)|*.aifc;*.aif",
    "AIFC - Audio Interchange File (*.aifc)",
    "|aif|aifc|",
    "|audio/x-aiff|",
    nullptr,
    kAifcTags,
    int32_t(std::size(kAifcTags)),
    0x00010000,
    8192,
    0x7FFFFF91,
    0x13,
    nullptr,
    nullptr,
    aifcProbe,
    aifcOpenRead,
    aiffCloseRead,
    aiffSeekRead,
    aiffRead,
    nullptr,
    aiffRewind,
    aiffNumSamples,
    nullptr,
    nullptr,
    aifcOpenWrite,
    nullptr,
    aiffCloseWrite,
    nullptr,
    aiffWrite,
    nullptr};

} // extern "C"
