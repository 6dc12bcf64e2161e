// Mono 4-bit ADPCM files whose nibble coders live here: OKI/Dialogic ADPCM (headerless ".vox" and
// in a WAVE file) and the IMA-style coding of ".ad4" files (with a 6- or 8-byte header, or none).
// Headers go straight to the stream; coded bytes move through the audio file's I/O buffer.
#include "codecs/ima_tables.h"
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace zavo::formats::vox {

constexpr int kOkiSteps[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                               55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                               190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                               658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr int kRunBytes = 4096;
constexpr int kAd4MinRate = 6000, kAd4MaxRate = 32000;
constexpr int kVoxWaveTag = 23;

enum class Family { Oki, Ima };

// One nibble coder of either family; the sample is predictor / 32767.
struct Nibbles {
    Family family = Family::Oki;
    int predictor = 0;
    int index = 0;

    int step() const { return family == Family::Oki ? kOkiSteps[index] * 16 : codecs::kImaStepTable[index]; }

    float decode(int code) {
        const int s = step();
        const int m = code & 7;
        int diff;
        if (family == Family::Oki)
            diff = ((s * (2 * m + 1)) >> 3) & ~15;
        else
            diff = codecs::imaDelta(s, m);
        predictor = codecs::clampWord(code & 8 ? predictor - diff : predictor + diff);
        index = std::clamp(index + codecs::kImaIndexChange[m], 0, family == Family::Oki ? 48 : 88);
        return float(predictor) * (1.0f / 32767.0f);
    }

    int encode(float x) {
        const double scaled = double(x) * 32767.0;
        const int v = scaled != scaled ? 0 : int(std::clamp(scaled, -32768.0, 32767.0));
        int d = v - predictor;
        int code = 0;
        if (d < 0) code = 8, d = -d;
        code |= std::min(d * 4 / step(), 7);
        decode(code);
        return code;
    }
};

uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t rd32(const uint8_t* p) {
    return uint32_t(rd16(p)) | uint32_t(rd16(p + 2)) << 16;
}
void wr16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void wr32(uint8_t* p, uint32_t v) {
    wr16(p, v), wr16(p + 2, v >> 16);
}

struct Reader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    Nibbles coder;
    bool highFirst = true; // OKI files hold the first sample in the high nibble
    int64_t total = 0;     // samples
    int64_t delivered = 0;
    int64_t dataStart = 0;
    float pending = 0.0f; // the second sample of a byte whose first ended a read
    bool hasPending = false;

    int64_t read(float* out, int64_t frames) {
        const int64_t want = std::min(frames, total - delivered);
        if (want <= 0) return 0;
        int64_t done = 0;
        if (hasPending) out[done++] = pending, hasPending = false;
        const int64_t maxBytes =
            std::max<int64_t>(1, std::min<int64_t>(8192, SAFEBUFFER_MaxRdWrSize(buffer)));
        while (done < want) {
            const int64_t bytes = std::min((want - done + 1) / 2, maxBytes);
            int64_t available = 0;
            const auto* data =
                static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(buffer, bytes, &available));
            if (!data) break;
            const int64_t n = std::min(bytes, available);
            if (n <= 0) {
                SAFEBUFFER_ReleaseBufferRead(buffer, 0);
                break;
            }
            const int firstShift = highFirst ? 4 : 0, secondShift = highFirst ? 0 : 4;
            for (int64_t i = 0; i < n; ++i) {
                out[done++] = coder.decode(data[i] >> firstShift & 15);
                const float second = coder.decode(data[i] >> secondShift & 15);
                if (done < want)
                    out[done++] = second;
                else
                    pending = second, hasPending = true;
            }
            SAFEBUFFER_ReleaseBufferRead(buffer, n);
        }
        delivered += done;
        return done;
    }
};

struct Writer {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    Nibbles coder;
    bool highFirst = true;
    bool wave = false;
    const char* warning = "VOXWRITE: Sample dropped in ODD block size!";
    int heldCode = -1; // the code of an odd sample waiting for its partner
    int64_t samplesWritten = 0;
    int64_t factOffset = 0, dataOffset = 0;

    uint8_t pack(int first, int second) const {
        return highFirst ? uint8_t(first << 4 | second) : uint8_t(second << 4 | first);
    }

    int64_t write(const float* in, int64_t frames) {
        int64_t taken = 0;
        if (heldCode >= 0 && frames > 0) {
            auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(buffer, 1));
            if (!out) return 0;
            out[0] = pack(heldCode, coder.encode(in[0]));
            SAFEBUFFER_ReleaseBufferWrite(buffer, 1);
            heldCode = -1;
            taken = 1;
        }
        while (frames - taken >= 2) {
            const int64_t bytes = std::min<int64_t>((frames - taken) / 2, kRunBytes);
            auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(buffer, bytes));
            if (!out) break;
            for (int64_t i = 0; i < bytes; ++i, taken += 2) {
                const int a = coder.encode(in[taken]);
                out[i] = pack(a, coder.encode(in[taken + 1]));
            }
            SAFEBUFFER_ReleaseBufferWrite(buffer, bytes);
        }
        if (frames - taken == 1) heldCode = coder.encode(in[taken++]);
        samplesWritten += taken;
        return taken;
    }
};

void fillFormat(_audio_format* format, int rate, int container, int coder) {
    _audio_format f = *format;
    f.sampleRate = rate;
    f.numChannels = 1;
    f.bitsPerSample = 16;
    f.channelMask = 0;
    f.containerTag = uint16_t(container);
    f.coderTag = uint16_t(coder);
    f.formatParams = nullptr;
    *format = f;
}

Reader* begin(OpenAttempt<Reader>& attempt, _AUDIOFILE* file) {
    Reader* r = attempt.get();
    if (!r) return nullptr;
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return static_cast<Reader*>(attempt.fail("INVALID FILE HANDLE", 0));
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return static_cast<Reader*>(attempt.fail("INVALID BUFFER HANDLE", 0));
    return r;
}

void* rawVoxOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                     int* error) {
    OpenAttempt<Reader> attempt(error);
    if (!format) return attempt.fail("NO FORMAT GIVEN", 0);
    Reader* r = begin(attempt, file);
    if (!r) return nullptr;
    _audio_format parsed{};
    AUDIO_DefaultFormat(&parsed);
    AUDIO_GetFormatFromString(&parsed, params ? params : "", &parsed);
    if (parsed.numChannels != 1 || parsed.sampleRate < AUDIO_MIN_SAMPLE_RATE)
        return attempt.fail("ONLY MONO VOX FILES", 0);
    const int64_t size = ZKIO_FileSize(r->stream);
    if (size <= 0 || !ZKIO_Seek(r->stream, 0, 0)) return attempt.fail("File is Empty", 0);
    r->total = size * 2;
    fillFormat(format, parsed.sampleRate, 2, 19);
    return attempt.release();
}

// The next chunk header; an odd position skips a zero pad byte first.
bool nextChunk(_HFile* s, uint32_t* id, uint32_t* size) {
    if (ZKIO_FilePosition(s) & 1) {
        uint8_t pad = 0;
        if (ZKIO_ReadData(s, &pad, 1) != 1) return false;
        if (pad != 0 && !ZKIO_Seek(s, -1, 1)) return false;
    }
    uint8_t h[8];
    if (ZKIO_ReadData(s, h, 8) != 8) return false;
    *id = rd32(h), *size = rd32(h + 4);
    return true;
}

bool skip(_HFile* s, uint32_t size, int64_t fileSize) {
    const int64_t to = ZKIO_FilePosition(s) + int64_t(size);
    return to <= fileSize && ZKIO_Seek(s, to, 0);
}

void* waveVoxOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                      int* error) {
    OpenAttempt<Reader> attempt(error);
    if (!format) return attempt.fail("NO FORMAT GIVEN", 0);
    Reader* r = begin(attempt, file);
    if (!r) return nullptr;
    _HFile* s = r->stream;
    auto fail = [&](const char* text) { return attempt.fail(text, 0); };
    const int64_t fileSize = ZKIO_FileSize(s);
    uint8_t top[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, top, 8) != 8 ||
        rd32(top) != AUDIOWAV_FOURCC('R', 'I', 'F', 'F'))
        return fail("RIFF TAG NOT FOUND");
    if (ZKIO_ReadData(s, top + 8, 4) != 4 || rd32(top + 8) != AUDIOWAV_FOURCC('W', 'A', 'V', 'E'))
        return fail("WAVE TAG NOT FOUND");
    uint32_t id = 0, size = 0;
    for (;;) {
        if (!nextChunk(s, &id, &size)) return fail("fmt_ TAG NOT FOUND");
        if (id == AUDIOWAV_FOURCC('f', 'm', 't', ' ')) break;
        if (!skip(s, size, fileSize)) return fail("fmt_ TAG NOT FOUND");
    }
    uint8_t rec[20] = {};
    if (size > 20) ZKDEBUG_Warning(-1, "DIALOGIC_OKI_ADPCM FORMAT SIZE IS BIGGER THAN EXPECTED");
    if (size < 16) return fail("HEADER TOO SMALL");
    const uint32_t keep = std::min<uint32_t>(size, 20);
    if (ZKIO_ReadData(s, rec, keep) != keep || !skip(s, size - keep, fileSize))
        return fail("HEADER TOO SMALL");
    if (rd16(rec) != kVoxWaveTag) return fail("INVALID FORMAT TAG FOR DIALOGIC_OKI_ADPCM WAVE");
    const int channels = rd16(rec + 2);
    const int64_t rate = rd32(rec + 4);
    const int bits = rd16(rec + 14);
    if (channels != 1) return fail("ONLY MONO VOX FILES");
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE) return fail("INVALID SAMPLE RATE");
    if (bits <= 0) return fail("INVALID BITS PER SAMPLE");
    bool hasFact = false;
    uint32_t fact = 0;
    for (;;) {
        if (!nextChunk(s, &id, &size)) return fail("data TAG NOT FOUND");
        if (id == AUDIOWAV_FOURCC('d', 'a', 't', 'a')) break;
        if (id == AUDIOWAV_FOURCC('f', 'a', 'c', 't') && size == 4) {
            uint8_t v[4];
            if (ZKIO_ReadData(s, v, 4) != 4) return fail("data TAG NOT FOUND");
            hasFact = true, fact = rd32(v);
            continue;
        }
        if (!skip(s, size, fileSize)) return fail("data TAG NOT FOUND");
    }
    r->dataStart = ZKIO_FilePosition(s);
    // Never past the end of the file.
    const int64_t dataSize = std::clamp<int64_t>(size, 0, std::max<int64_t>(0, fileSize - r->dataStart));
    const int64_t dataSamples = dataSize * 8 / bits;
    r->total = !hasFact || dataSamples * 4 >= int64_t(fact) * 5 ? dataSamples
                                                                : std::min<int64_t>(fact, dataSize * 2);
    fillFormat(format, int(rate), 3, 19);
    return attempt.release();
}

// The header of an ".ad4" file: rate and container, or false.
bool parseAd4(_HFile* s, int* rate, int* container) {
    uint8_t h[8];
    if (ZKIO_ReadData(s, h, 6) != 6) return false;
    const int r6 = rd16(h + 4);
    if (std::memcmp(h, ".AD4", 4) == 0 && r6 >= kAd4MinRate && r6 <= kAd4MaxRate) {
        *rate = r6, *container = 31;
        return true;
    }
    if (ZKIO_ReadData(s, h + 6, 2) != 2) return false;
    const int half = rd16(h + 6);
    if (rd16(h) != 1024 || half < kAd4MinRate / 2 || half > kAd4MaxRate / 2) return false;
    *rate = 2 * half, *container = 32;
    return true;
}

void* ad4OpenRead(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format,
                  const char* params, int* error);

bool ad4Probe(_HFile* s) {
    int rate = 0, container = 0;
    return s && parseAd4(s, &rate, &container);
}

bool ad4CheckFormat(const _audio_format* f, void*) {
    return f && f->numChannels == 1 && f->sampleRate >= kAd4MinRate && f->sampleRate <= kAd4MaxRate;
}

bool waveVoxProbe(_HFile* s) {
    uint8_t top[12];
    if (!s || ZKIO_ReadData(s, top, 12) != 12 || rd32(top) != AUDIOWAV_FOURCC('R', 'I', 'F', 'F') ||
        rd32(top + 8) != AUDIOWAV_FOURCC('W', 'A', 'V', 'E'))
        return false;
    uint32_t id = 0, size = 0;
    while (nextChunk(s, &id, &size)) {
        if (id == AUDIOWAV_FOURCC('f', 'm', 't', ' ')) {
            uint8_t t[2];
            return size >= 2 && ZKIO_ReadData(s, t, 2) == 2 && rd16(t) == kVoxWaveTag;
        }
        if (!ZKIO_Seek(s, size, 1)) return false;
    }
    return false;
}

int closeRead(void* handle) {
    delete static_cast<Reader*>(handle);
    return handle ? 1 : 0;
}

int64_t read(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    return r && out ? r->read(out, frames) : 0;
}

int rewind(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r) return 0;
    r->delivered = 0, r->hasPending = false;
    r->coder.predictor = r->coder.index = 0;
    return ZKIO_Seek(r->stream, r->dataStart, 0) ? 1 : 0;
}

int64_t numSamples(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    return r ? r->total : 0;
}

Writer* beginWrite(OpenAttempt<Writer>& attempt, _AUDIOFILE* file) {
    Writer* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !AUDIO_GetFileHandle(file))
        return static_cast<Writer*>(attempt.fail("INVALID FILE HANDLE", 0));
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return static_cast<Writer*>(attempt.fail("INVALID BUFFER HANDLE", 0));
    w->file = file;
    return w;
}

void* voxOpenWrite(bool wave, _AUDIOFILE* file, _audio_format* format, const char* params, int* error) {
    OpenAttempt<Writer> attempt(error);
    if (!format || format->numChannels != 1 || format->sampleRate < AUDIO_MIN_SAMPLE_RATE ||
        format->sampleRate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    Writer* w = beginWrite(attempt, file);
    if (!w) return nullptr;
    w->wave = wave;
    fillFormat(format, format->sampleRate, wave ? 3 : 2, 19);
    if (!wave) return attempt.release();
    std::vector<uint8_t> head;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        head.insert(head.end(), b, b + n);
    };
    auto chunk = [&](const char* id, uint32_t size) {
        uint8_t h[8];
        std::memcpy(h, id, 4);
        wr32(h + 4, size);
        put(h, 8);
    };
    chunk("RIFF", 0);
    put("WAVE", 4);
    const int junk = ZKSTRING_GetIntegerValueFromString(params ? params : "", "junk_tag_size", 0);
    if (junk > 0 && junk < (1 << 24)) {
        const uint32_t n = uint32_t(junk + 1) & ~1u;
        chunk("junk", n);
        head.resize(head.size() + n, 0);
    }
    uint8_t rec[20] = {};
    const uint32_t rate = uint32_t(format->sampleRate);
    wr16(rec, kVoxWaveTag), wr16(rec + 2, 1), wr32(rec + 4, rate), wr32(rec + 8, rate / 2),
        wr16(rec + 12, 256), wr16(rec + 14, 4), wr16(rec + 16, 2);
    chunk("fmt ", 20);
    put(rec, 20);
    chunk("fact", 4);
    w->factOffset = int64_t(head.size());
    put("\0\0\0\0", 4);
    w->dataOffset = int64_t(head.size());
    chunk("data", 0);
    if (AUDIO_WriteDataEx(file, head.data(), int64_t(head.size()), 0) != int64_t(head.size()))
        return attempt.fail("CANNOT WRITE HEADER", AUDIOFILE_ERROR_CREATE);
    return attempt.release();
}

void* rawVoxOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                      _audio_format* format, const char* params, int* error) {
    return voxOpenWrite(false, file, format, params, error);
}

void* waveVoxOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                       _audio_format* format, const char* params, int* error) {
    return voxOpenWrite(true, file, format, params, error);
}

int64_t write(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<Writer*>(handle);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    return w->write(in, frames);
}

int closeWrite(void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s != nullptr;
    if (!ok) report("INVALID FILE HANDLE");
    if (ok && w->heldCode >= 0) {
        if (w->wave) {
            // The count in the fact chunk keeps the odd sample; a zero nibble fills its byte.
            const uint8_t b = w->pack(w->heldCode, 0);
            ok = ZKIO_Seek(s, 0, 2) && AUDIO_WriteDataEx(w->file, &b, 1, 0) == 1;
        } else {
            ZKDEBUG_Warning(-1, "%s", w->warning);
        }
    }
    if (ok && w->wave) {
        ok = ZKIO_Flush(s) && ZKIO_Seek(s, 0, 2);
        int64_t end = ok ? ZKIO_FilePosition(s) : 0;
        const int64_t dataBytes = end - w->dataOffset - 8;
        if (ok && (end & 1)) {
            // The pad byte keeps chunks written after the audio aligned.
            const uint8_t zero = 0;
            ok = ZKIO_WriteData(s, &zero, 1) == 1;
            ++end;
        }
        if (ok && (end - 8 > 0xFFFFFFFFll || w->samplesWritten > 0xFFFFFFFFll)) {
            report("VOX WAVE FILE TOO LARGE");
            ok = false;
        }
        ok = ok && ZKIO_Seek(s, 4, 0) && ZKIO_PutLEu32(s, uint32_t(end - 8)) &&
             ZKIO_Seek(s, w->factOffset, 0) && ZKIO_PutLEu32(s, uint32_t(w->samplesWritten)) &&
             ZKIO_Seek(s, w->dataOffset + 4, 0) && ZKIO_PutLEu32(s, uint32_t(dataBytes)) &&
             ZKIO_Seek(s, 0, 2) && ZKIO_Flush(s);
    } else if (ok) {
        ok = ZKIO_Flush(s) != 0;
    }
    delete w;
    return ok ? 1 : 0;
}

} // namespace zavo::formats::vox

namespace zavo::formats::vox {

void* ad4OpenRead(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format,
                  const char* params, int* error) {
    OpenAttempt<Reader> attempt(error);
    if (!format) return attempt.fail("NO FORMAT GIVEN", 0);
    Reader* r = begin(attempt, file);
    if (!r) return nullptr;
    r->coder.family = Family::Ima;
    r->highFirst = false;
    const int64_t size = ZKIO_FileSize(r->stream);
    int rate = 0, container = 2;
    if (!ZKIO_Seek(r->stream, 0, 0)) return attempt.fail("INVALID FILE HANDLE", 0);
    if (filter == &::AD4FormatFilter) {
        if (!parseAd4(r->stream, &rate, &container)) return attempt.fail("INVALID AD4 HEADER", 0);
    } else {
        _audio_format parsed{};
        AUDIO_DefaultFormat(&parsed);
        AUDIO_GetFormatFromString(&parsed, params ? params : "", &parsed);
        if (!ad4CheckFormat(&parsed, nullptr))
            return attempt.fail("ONLY MONO 4-BIT ADPCM OF 6000..32000 HZ", 0);
        rate = parsed.sampleRate;
    }
    r->dataStart = ZKIO_FilePosition(r->stream);
    r->total = std::max<int64_t>(0, 2 * (size - r->dataStart));
    fillFormat(format, rate, container, 29);
    return attempt.release();
}

void* ad4OpenWrite(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                   _audio_format* format, const char* params, int* error) {
    OpenAttempt<Writer> attempt(error);
    if (!ad4CheckFormat(format, nullptr)) return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    Writer* w = beginWrite(attempt, file);
    if (!w) return nullptr;
    w->coder.family = Family::Ima;
    w->highFirst = false;
    w->warning = "AD4WRITE: Sample dropped in ODD block size!";
    const int numsamples = ZKSTRING_GetIntegerValueFromString(params ? params : "", "numsamples", 0);
    uint8_t h[8] = {};
    int headerBytes = 0, container = 2;
    if (filter == &::AD4FormatFilter) {
        if (tag && std::strcmp(tag->name, "AD4V1") == 0) {
            std::memcpy(h, ".AD4", 4), wr16(h + 4, uint32_t(format->sampleRate));
            headerBytes = 6, container = 31;
        } else {
            wr16(h, 1024), wr32(h + 2, uint32_t(numsamples)), wr16(h + 6, uint32_t(format->sampleRate / 2));
            headerBytes = 8, container = 32;
        }
    }
    if (headerBytes && AUDIO_WriteDataEx(file, h, headerBytes, 0) != headerBytes)
        return attempt.fail("CANNOT WRITE HEADER", AUDIOFILE_ERROR_CREATE);
    fillFormat(format, format->sampleRate, container, 29);
    return attempt.release();
}

#define VOX_TAG(name, container, coder, description, caps, flags)                                            \
    _sAUDIOFormatTag {                                                                                       \
        name, container, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                 \
    }
const _sAUDIOFormatTag kRawVoxTags[] = {
    VOX_TAG("DIALOGICOKI", 2, 19, "Decoder output is 16 bits signed", 0x012FFF80, 1),
    VOX_TAG("DIALOGICOKI", 2, 19, "16 bits signed", 0x012FFF80, 2),
    VOX_TAG("RAWDIALOGICOKI", 2, 19, "-", 0x012FFF80, 3),
    VOX_TAG("VOX", 2, 19, "-", 0x012FFF80, 3),
};
const _sAUDIOFormatTag kWaveVoxTags[] = {
    VOX_TAG("WAVDIALOGICOKI", 3, 19, "Arquivo Wave OKI/Dialogic ADPCM", 0x012FFF80, 3),
};
const _sAUDIOFormatTag kAd4Tags[] = {
    VOX_TAG("AD4", 32, 29, "ADPCM 4-bit", 0x012FF000, 3),
    VOX_TAG("AD4V1", 31, 29, "ADPCM 4-bit", 0x012FF000, 3),
};
const _sAUDIOFormatTag kRawAd4Tags[] = {
    VOX_TAG("ADPCM4", 2, 29, "ADPCM 4-bit", 0x012FF000, 3),
};
#undef VOX_TAG

} // namespace zavo::formats::vox

#define VOX_FILTER(var, name, description, dialog, label, exts, mimes, tags, caps, flags, probe, openRead,   \
                   seekRd, rewindFn, openWrite, check)                                                       \
    const _sAUDIOFormatFilter var = {name,                                                                   \
                                     description,                                                            \
                                     dialog,                                                                 \
                                     label,                                                                  \
                                     exts,                                                                   \
                                     mimes,                                                                  \
                                     nullptr,                                                                \
                                     tags,                                                                   \
                                     int32_t(std::size(tags)),                                               \
                                     0x00010000,                                                             \
                                     8192,                                                                   \
                                     caps,                                                                   \
                                     flags,                                                                  \
                                     nullptr,                                                                \
                                     nullptr,                                                                \
                                     probe,                                                                  \
                                     openRead,                                                               \
                                     zavo::formats::vox::closeRead,                                          \
                                     seekRd,                                                                 \
                                     zavo::formats::vox::read,                                               \
                                     nullptr,                                                                \
                                     rewindFn,                                                               \
                                     zavo::formats::vox::numSamples,                                         \
                                     nullptr,                                                                \
                                     nullptr,                                                                \
                                     openWrite,                                                              \
                                     nullptr,                                                                \
                                     zavo::formats::vox::closeWrite,                                         \
                                     nullptr,                                                                \
                                     zavo::formats::vox::write,                                              \
                                     check};

extern "C" {

VOX_FILTER(RawVOXFormatFilter, "OKI/Dialogic Adaptive DPCM",
           "Filtro para leitura de arquivos RAW no formato OKI/Dialogic ADPCM.",
           "OKI/Dialogic ADPCM (*.vox)|*.vox", "Headerless OKI/Dialogic ADPCM File (*.vox)", "|vox|", nullptr,
           zavo::formats::vox::kRawVoxTags, 0x012FFFA1, 0x3, nullptr, zavo::formats::vox::rawVoxOpenRead,
           nullptr, zavo::formats::vox::rewind, zavo::formats::vox::rawVoxOpenWrite, nullptr)
VOX_FILTER(WaveVOXFormatFilter, "Wav OKI/Dialogic Adaptive DPCM",
           "Filtro para leitura de arquivos WAVE no formato OKI/Dialogic ADPCM.",
           "OKI/Dialogic ADPCM (*.wav)|*.wav", "Wav OKI/Dialogic ADPCM File (*.wav)", "|wav|", "|audio/wav|",
           zavo::formats::vox::kWaveVoxTags, 0x012FFF91, 0x13, zavo::formats::vox::waveVoxProbe,
           zavo::formats::vox::waveVoxOpenRead, nullptr, zavo::formats::vox::rewind,
           zavo::formats::vox::waveVoxOpenWrite, nullptr)
VOX_FILTER(AD4FormatFilter, "AD4 (ADPCM 4-bit)", "Filtro para leitura de arquivos AD4.",
           "ADPCM 4-bit (*.ad4)|*.ad4", "ADPCM 4-bit (*.ad4)", "|ad4|", "|audio/ad4|",
           zavo::formats::vox::kAd4Tags, 0x012FF011, 0x13, zavo::formats::vox::ad4Probe,
           zavo::formats::vox::ad4OpenRead, nullptr, nullptr, zavo::formats::vox::ad4OpenWrite,
           zavo::formats::vox::ad4CheckFormat)
VOX_FILTER(RawADPCM4FormatFilter, "ADPCM 4-bit", "Filtro para leitura de arquivos AD4.",
           "ADPCM 4-bit (*.ad4)|*.ad4", "ADPCM 4-bit (*.ad4)", "|ad4|", "|audio/ad4|",
           zavo::formats::vox::kRawAd4Tags, 0x012FF021, 0x3, nullptr, zavo::formats::vox::ad4OpenRead,
           nullptr, nullptr, zavo::formats::vox::ad4OpenWrite, nullptr)

} // extern "C"

#undef VOX_FILTER
