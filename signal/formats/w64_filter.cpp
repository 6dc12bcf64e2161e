// Wave64: RIFF WAVE with 16-byte GUID chunk names and 64-bit sizes. One reader for every coding
// the WAVE format record names, one writer shared by the PCM, ADPCM, GSM and G.711 descriptors.
// Headers go straight to the stream; coded bytes move through the audio file's I/O buffer.
#include "formats/filter_open.h"
#include "formats/w64_walk.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

extern "C" {
const _AUDIOGUID AUDIOW64_RIFF_GUID = {0x66666972, 0x912E, 0x11CF, 0xA5D628DB04C10000ull};
const _AUDIOGUID AUDIOW64_LIST_GUID = {0x7473696C, 0x912F, 0x11CF, 0xA5D628DB04C10000ull};
const _AUDIOGUID AUDIOW64_WAVE_GUID = {0x65766177, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_FMT_GUID = {0x20746D66, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_FACT_GUID = {0x74636166, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_DATA_GUID = {0x61746164, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_LEVL_GUID = {0x6C76656C, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_JUNK_GUID = {0x6B6E756A, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_BEXT_GUID = {0x74786562, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_MARK_GUID = {0xABF76256, 0x392D, 0x11D2, 0x86C700C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_SUMM_GUID = {0x925F94BC, 0x525A, 0x11D2, 0x86DC00C04F8EDB8Aull};
const _AUDIOGUID AUDIOW64_ID3_GUID = {0x20336469, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
}

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;

constexpr int kW64Container = AUDIOWAV_CONTAINER_W64;
constexpr int kW64RunSamples = 8192;

bool sameGuid(const _AUDIOGUID& a, const _AUDIOGUID& b) {
    return zavo::formats::w64SameGuid(a, b);
}

bool alignToChunk(_HFile* s) {
    return zavo::formats::w64AlignTolerant(s);
}

bool readW64Header(_HFile* s, _AUDIOGUID* g, uint64_t* size) {
    int64_t v = 0;
    if (!AUDIOWAV_ReadGUID(s, g) || !ZKIO_GetLE64(s, &v)) return false;
    *size = uint64_t(v);
    return true;
}

bool w64Top(_HFile* s) {
    _AUDIOGUID g{};
    int64_t size = 0;
    return AUDIOWAV_ReadGUID(s, &g) && sameGuid(g, AUDIOW64_RIFF_GUID) && ZKIO_GetLE64(s, &size) &&
           AUDIOWAV_ReadGUID(s, &g) && sameGuid(g, AUDIOW64_WAVE_GUID);
}

bool w64Probe(_HFile* s) {
    if (!s || !w64Top(s)) return false;
    _AUDIOGUID g{};
    uint64_t size = 0;
    for (int i = 0; i < 4096 && readW64Header(s, &g, &size); ++i) {
        if (sameGuid(g, AUDIOW64_FMT_GUID)) {
            uint16_t tag = 0;
            if (!ZKIO_GetLEu16(s, &tag)) return false;
            // Extensible records too: ffmpeg writes 24-bit and multichannel PCM so.
            return tag == 1 || tag == 2 || tag == 3 || tag == 6 || tag == 7 || tag == 17 || tag == 49 ||
                   tag == AUDIOWAV_TAG_EXTENSIBLE;
        }
        if (size < 24 || size > uint64_t(INT64_MAX) || !ZKIO_Seek(s, int64_t(size - 24), 1) || !alignToChunk(s))
            return false;
    }
    return false;
}

struct W64Reader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* decoder = nullptr;
    _AUDIOWAVFORMAT record{};
    int channels = 1;
    int64_t perBlock = 1; // frames per coded block
    int64_t total = 0, current = 0, dataStart = 0;
    int64_t skip = 0; // frames to drop at the next decode
    std::vector<float> kept;
    int64_t keptAt = 0, keptCount = 0; // samples

    W64Reader() = default;
    W64Reader(const W64Reader&) = delete;
    W64Reader& operator=(const W64Reader&) = delete;
    ~W64Reader() {
        if (decoder) AUDIODECOD_Destroy(decoder);
    }
};

void* w64OpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<W64Reader> attempt(error);
    W64Reader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code = AUDIOFILE_ERROR_LAYOUT) { return attempt.fail(text, code); };
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    _HFile* s = r->stream;
    if (!ZKIO_Seek(s, 0, 0) || !w64Top(s)) return fail(nullptr);
    const int64_t fileSize = ZKIO_FileSize(s);
    _AUDIOGUID g{};
    uint64_t size = 0;
    auto skipChunk = [&] {
        // A size past 2^63 would turn into a backward seek, and the walk would never end.
        return size >= 24 && size - 24 <= uint64_t(INT64_MAX) && (fileSize < 0 || int64_t(size - 24) <= fileSize) &&
               ZKIO_Seek(s, int64_t(size - 24), 1) &&
               alignToChunk(s);
    };
    for (;;) {
        if (!readW64Header(s, &g, &size)) return fail(nullptr);
        if (sameGuid(g, AUDIOW64_FMT_GUID)) break;
        if (!skipChunk()) return fail(nullptr);
    }
    if (size < 24 + 16 || (fileSize >= 0 && int64_t(size) > fileSize) ||
        !AUDIOWAV_ReadFormat(s, &r->record, int64_t(size - 24)) || !alignToChunk(s))
        return fail("ERROR READING WAVE FORMAT SIZE IS BIGGER THAN EXPECTED");
    const _AUDIOWAVFORMAT& rec = r->record;
    if (rec.blockAlign <= 0 || rec.channels < 1 || rec.channels > AUDIO_MAX_CHANNELS) return fail(nullptr);
    const int tag = uint16_t(rec.formatTag);
    r->perBlock = tag == 17 || tag == 49 || tag == 2 ? rec.samplesPerBlock : 1;
    if (r->perBlock < 1) return fail(nullptr);
    r->channels = rec.channels;
    bool hasFact = false;
    int64_t fact = 0;
    for (;;) {
        if (!readW64Header(s, &g, &size)) return fail(nullptr);
        if (sameGuid(g, AUDIOW64_DATA_GUID)) break;
        if (sameGuid(g, AUDIOW64_FACT_GUID) && size >= 32) {
            if (!ZKIO_GetLE64(s, &fact)) return fail(nullptr);
            hasFact = true;
            size -= 8;
        }
        if (!skipChunk()) return fail(nullptr);
    }
    if (size < 24) return fail(nullptr);
    r->dataStart = ZKIO_FilePosition(s);
    int64_t dataBytes = int64_t(std::min<uint64_t>(size - 24, uint64_t(INT64_MAX)));
    if (fileSize >= 0) dataBytes = std::min(dataBytes, std::max<int64_t>(0, fileSize - r->dataStart));
    const int64_t dataFrames = dataBytes / rec.blockAlign * r->perBlock;
    r->total = hasFact && fact >= 0 && dataFrames - fact >= 0 && dataFrames - fact <= r->perBlock ? fact : dataFrames;
    _audio_format f{};
    AUDIOWAV_ConvertToAudioFormat(&f, &r->record, kW64Container);
    if (!AUDIO_IsValidFormat(&f)) return fail(nullptr);
    r->decoder = AUDIOWAV_CreateWaveDecoder(&r->record);
    if (!r->decoder) return fail("UNSUPPORTED WAVE64 CODING", AUDIOFILE_ERROR_GENERAL);
    r->kept.assign(size_t(std::max<int64_t>(r->perBlock, kW64RunSamples / r->channels) * r->channels), 0.0f);
    *format = f;
    return attempt.release();
}

int w64CloseRead(void* handle) {
    delete static_cast<W64Reader*>(handle);
    return handle ? 1 : 0;
}

int64_t w64Read(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<W64Reader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    const int ch = r->channels;
    const int64_t blockAlign = r->record.blockAlign;
    int64_t wanted = std::min(frames, r->total - r->current) * ch;
    int64_t done = 0; // samples
    while (wanted > 0) {
        if (r->keptCount > r->keptAt) {
            const int64_t n = std::min(wanted, r->keptCount - r->keptAt);
            if (out) std::copy_n(r->kept.data() + r->keptAt, n, out + done);
            r->keptAt += n, done += n, wanted -= n;
            continue;
        }
        // One run of whole blocks decoded into the kept buffer.
        const int64_t blocks = std::max<int64_t>(1, int64_t(r->kept.size()) / (r->perBlock * ch));
        int64_t available = 0;
        const auto* data =
            static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(r->buffer, blocks * blockAlign, &available));
        if (!data) break;
        const int64_t whole = std::min(blocks, available / blockAlign);
        if (whole <= 0) {
            SAFEBUFFER_ReleaseBufferRead(r->buffer, 0);
            break;
        }
        int64_t made = 0, used = 0;
        while (used < whole * blockAlign) {
            int inBytes = int(whole * blockAlign - used);
            int samples = int(int64_t(r->kept.size()) - made);
            if (samples <= 0 || !AUDIODECOD_Decode(r->decoder, data + used, &inBytes, r->kept.data() + made, &samples, 0,
                                                   false) ||
                inBytes <= 0)
                break;
            used += inBytes, made += samples;
        }
        SAFEBUFFER_ReleaseBufferRead(r->buffer, used);
        if (made <= 0) break;
        r->keptAt = 0, r->keptCount = made - made % ch;
        if (r->skip > 0) {
            const int64_t drop = std::min(r->skip * ch, r->keptCount);
            r->keptAt = drop;
            r->skip -= drop / ch;
        }
    }
    r->current += done / ch;
    return done / ch;
}

int w64SeekRead(void* handle, int64_t frame) {
    auto* r = static_cast<W64Reader*>(handle);
    if (!r || frame < 0 || frame >= r->total) return 0;
    if (!ZKIO_Seek(r->stream, r->dataStart + frame / r->perBlock * r->record.blockAlign, 0)) return 0;
    r->skip = frame % r->perBlock;
    r->keptAt = r->keptCount = 0;
    r->current = frame;
    return 1;
}

int w64Rewind(void* handle) {
    auto* r = static_cast<W64Reader*>(handle);
    if (!r || !ZKIO_Seek(r->stream, r->dataStart, 0)) return 0;
    r->skip = r->keptAt = r->keptCount = 0;
    r->current = 0;
    return 1;
}

int64_t w64NumSamples(void* handle) {
    auto* r = static_cast<W64Reader*>(handle);
    return r ? r->total : 0;
}

// ---- Writing ----

struct W64Writer {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* encoder = nullptr;
    _AUDIOWAVFORMAT record{};
    int channels = 1;
    int frameSamples = 1; // samples per encoder frame
    std::vector<float> partial;
    int64_t partialCount = 0;
    int64_t framesWritten = 0;
    int64_t factOffset = 0, dataOffset = 0;

    W64Writer() = default;
    W64Writer(const W64Writer&) = delete;
    W64Writer& operator=(const W64Writer&) = delete;
    ~W64Writer() {
        if (encoder) AUDIOCODER_Destroy(encoder);
    }

    // Encodes whole frames of in into locked bytes; answers the samples taken.
    int64_t encodeRun(const float* in, int64_t samples) {
        int n = int(samples);
        const int bytes = AUDIOCODEC_StreamSize(encoder, n, nullptr);
        if (bytes <= 0) return 0;
        auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(buffer, bytes));
        if (!out) return 0;
        int produced = bytes;
        if (!AUDIOCODER_Encode(encoder, in, &n, out, &produced, nullptr) || n <= 0) {
            SAFEBUFFER_ReleaseBufferWrite(buffer, 0);
            return 0;
        }
        SAFEBUFFER_ReleaseBufferWrite(buffer, produced);
        return n;
    }
};

bool putGuid(std::vector<uint8_t>& h, const _AUDIOGUID& g) {
    uint8_t b[16];
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(g.data1 >> (8 * i));
    b[4] = uint8_t(g.data2), b[5] = uint8_t(g.data2 >> 8), b[6] = uint8_t(g.data3), b[7] = uint8_t(g.data3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = uint8_t(g.data4 >> (56 - 8 * i));
    h.insert(h.end(), b, b + 16);
    return true;
}

void put64(std::vector<uint8_t>& h, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        h.push_back(uint8_t(v >> (8 * i)));
}

void* w64OpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    OpenAttempt<W64Writer> attempt(error);
    W64Writer* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    if (!format) return fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    if (!file || !AUDIO_GetFileHandle(file)) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    w->encoder = AUDIOWAV_CreateWaveEncoder(format, &w->record, params);
    if (!w->encoder) return fail("UNSUPPORTED WAVE64 CODING", AUDIOFILE_ERROR_GENERAL);
    w->channels = std::max<int>(1, w->record.channels);
    w->frameSamples = std::max(1, AUDIOCODEC_GetMinSamplesPerFrame(w->encoder));
    std::vector<uint8_t> h;
    putGuid(h, AUDIOW64_RIFF_GUID), put64(h, 0), putGuid(h, AUDIOW64_WAVE_GUID);
    const int recBytes = std::min<int>(w->record.extraSize + 20, AUDIOWAV_FORMAT_SIZE);
    putGuid(h, AUDIOW64_FMT_GUID), put64(h, uint64_t(recBytes + 24));
    const auto* rec = reinterpret_cast<const uint8_t*>(&w->record);
    h.insert(h.end(), rec, rec + recBytes);
    h.resize((h.size() + 7) / 8 * 8, 0);
    const int tag = uint16_t(w->record.formatTag);
    if (tag != 1 && tag != 3 && !(tag == AUDIOWAV_TAG_EXTENSIBLE)) {
        w->factOffset = int64_t(h.size());
        putGuid(h, AUDIOW64_FACT_GUID), put64(h, 32), put64(h, 0);
    }
    w->dataOffset = int64_t(h.size());
    putGuid(h, AUDIOW64_DATA_GUID), put64(h, 0);
    if (AUDIO_WriteDataEx(file, h.data(), int64_t(h.size()), 0) != int64_t(h.size()))
        return fail(nullptr, AUDIOFILE_ERROR_CREATE);
    format->containerTag = kW64Container;
    if (w->frameSamples > 1) w->partial.assign(size_t(w->frameSamples), 0.0f);
    return attempt.release();
}

int64_t w64Write(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<W64Writer*>(handle);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    const int64_t total = frames * w->channels;
    int64_t taken = 0;
    if (w->frameSamples == 1) {
        const int64_t step = std::max(1, kW64RunSamples / w->channels) * w->channels;
        while (taken < total) {
            const int64_t n = w->encodeRun(in + taken, std::min(step, total - taken));
            if (n <= 0) break;
            taken += n;
        }
    } else {
        const int64_t fs = w->frameSamples;
        if (w->partialCount > 0) {
            const int64_t n = std::min(fs - w->partialCount, total);
            std::copy_n(in, n, w->partial.data() + w->partialCount);
            w->partialCount += n, taken += n;
            if (w->partialCount == fs) {
                if (w->encodeRun(w->partial.data(), fs) != fs) return 0;
                w->partialCount = 0;
            }
        }
        while (total - taken >= fs) {
            if (w->encodeRun(in + taken, fs) != fs) break;
            taken += fs;
        }
        if (total - taken < fs && total - taken > 0 && w->partialCount == 0) {
            std::copy_n(in + taken, total - taken, w->partial.data());
            w->partialCount = total - taken;
            taken = total;
        }
    }
    w->framesWritten += taken / w->channels;
    return taken / w->channels;
}

int w64CloseWrite(void* handle) {
    auto* w = static_cast<W64Writer*>(handle);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s != nullptr && ZKIO_Seek(s, 0, 2);
    if (ok && w->partialCount > 0) {
        std::fill(w->partial.begin() + w->partialCount, w->partial.end(), 0.0f);
        int n = w->frameSamples;
        std::vector<uint8_t> bytes(size_t(std::max(1, AUDIOCODEC_StreamSize(w->encoder, n, nullptr))));
        int produced = int(bytes.size());
        ok = AUDIOCODER_Encode(w->encoder, w->partial.data(), &n, bytes.data(), &produced, nullptr) &&
             AUDIO_WriteDataEx(w->file, bytes.data(), produced, 0) == produced;
    }
    if (ok && ZKIO_IsSeekable(s)) {
        ok = ZKIO_Flush(s) && ZKIO_Seek(s, 0, 2);
        const int64_t end = ok ? ZKIO_FilePosition(s) : 0;
        const int64_t dataLength = end - w->dataOffset;
        const int64_t pad = (8 - dataLength % 8) % 8;
        static const uint8_t zeros[8] = {};
        ok = ok && (pad == 0 || ZKIO_WriteData(s, zeros, pad) == pad);
        std::vector<uint8_t> top, fact, data;
        putGuid(top, AUDIOW64_RIFF_GUID), put64(top, uint64_t(end + pad));
        putGuid(fact, AUDIOW64_FACT_GUID), put64(fact, 32), put64(fact, uint64_t(w->framesWritten));
        putGuid(data, AUDIOW64_DATA_GUID), put64(data, uint64_t(dataLength));
        ok = ok && ZKIO_Flush(s) && ZKIO_Seek(s, 0, 0) && ZKIO_WriteData(s, top.data(), 24) == 24;
        if (ok && w->factOffset > 0) ok = ZKIO_Seek(s, w->factOffset, 0) && ZKIO_WriteData(s, fact.data(), 32) == 32;
        ok = ok && ZKIO_Seek(s, w->dataOffset, 0) && ZKIO_WriteData(s, data.data(), 24) == 24 && ZKIO_Seek(s, 0, 2) &&
             ZKIO_Flush(s);
    } else if (ok) {
        ok = ZKIO_Flush(s) != 0;
    }
    delete w;
    return ok ? 1 : 0;
}

#define W64_TAG(name, coder, description, caps, flags)                                                          \
    _sAUDIOFormatTag {                                                                                          \
        name, kW64Container, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                \
    }

const _sAUDIOFormatTag kW64PcmTags[] = {
    W64_TAG("W64", 1, "Arquivo SONY WAVE 64", 0x3FFFFF80, 1),
    W64_TAG("W64", 1, "PCM Linear", 0x7FFFFF80, 2),
    W64_TAG("W64PCM16", 1, "-", 0x41FFFF80, 2),
    W64_TAG("W64PCM24", 3, "-", 0x50FFFF80, 2),
    W64_TAG("W64PCM32", 2, "-", 0x08FFFF80, 2),
    W64_TAG("W64PCM8U", 5, "-", 0x04FFFF80, 2),
    W64_TAG("W64FLOAT", 6, "-", 0x20FFFF80, 2),
    W64_TAG("W64FLOAT32", 6, "PCM Linear IEEE 32 bits Float", 0x20FFFF80, 2),
    W64_TAG("W64FLOAT64", 7, "PCM Linear IEEE 64 bits Float", 0x20FFFF80, 2),
};
const _sAUDIOFormatTag kW64MsTags[] = {W64_TAG("W64MSADPCM", 18, "MS ADPCM", 0x3FFFFF80, 2)};
const _sAUDIOFormatTag kW64GsmTags[] = {W64_TAG("W64GSM610", 33, "GSM 06.10", 0x3F2FFF80, 2)};
const _sAUDIOFormatTag kW64ImaTags[] = {W64_TAG("W64IMAADPCM", 17, "IMA ADPCM", 0x3FFFFF80, 2)};
const _sAUDIOFormatTag kW64XlawTags[] = {
    W64_TAG("W64ALAW", 8, "A-Law companding", 0x3FFFFF80, 2),
    W64_TAG("W64MULAW", 9, "\xCE\xBC-Law companding", 0x3FFFFF80, 2),
};

#undef W64_TAG

} // namespace

#define W64_FILTER(var, name, tags, caps, flags, probe, openRead, seekRead, read, rewind, numSamples)             \
    const _sAUDIOFormatFilter var = {name,                                                                         \
                                     "Filtro para leitura de arquivos Sony Wave64.",                               \
                                     "Sony Wave64 (*.w64)|*.w64",                                                  \
                                     "Sony Wave64 (*.w64)",                                                        \
                                     "|w64|",                                                                      \
                                     nullptr,                                                                      \
                                     nullptr,                                                                      \
                                     tags,                                                                         \
                                     int32_t(std::size(tags)),                                                     \
                                     0x00010000,                                                                   \
                                     8192,                                                                         \
                                     caps,                                                                         \
                                     flags,                                                                        \
                                     nullptr,                                                                      \
                                     nullptr,                                                                      \
                                     probe,                                                                        \
                                     openRead,                                                                     \
                                     w64CloseRead,                                                                 \
                                     seekRead,                                                                     \
                                     read,                                                                         \
                                     nullptr,                                                                      \
                                     rewind,                                                                       \
                                     numSamples,                                                                   \
                                     nullptr,                                                                      \
                                     nullptr,                                                                      \
                                     w64OpenWrite,                                                                 \
                                     nullptr,                                                                      \
                                     w64CloseWrite,                                                                \
                                     nullptr,                                                                      \
                                     w64Write,                                                                     \
                                     nullptr};

extern "C" {

W64_FILTER(W64FormatFilter, "Sony Wave64 (PCM)", kW64PcmTags, 0x01FFFF91, 0x13, w64Probe, w64OpenRead, w64SeekRead,
           w64Read, w64Rewind, w64NumSamples)
W64_FILTER(W64ADPCMFormatFilter, "Sony Wave64 (MS-ADPCM)", kW64MsTags, 0x01FFFF91, 0x2, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr)
W64_FILTER(W64GSM610FormatFilter, "Sony Wave64 (GSM 06.10)", kW64GsmTags, 0x012FFF91, 0x2, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr)
W64_FILTER(W64IMAFormatFilter, "Sony Wave64 (IMA-ADPCM)", kW64ImaTags, 0x01FFFF91, 0x2, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr)
W64_FILTER(W64XLAWFormatFilter, "Sony Wave64 (ALAW/MULAW)", kW64XlawTags, 0x01FFFF91, 0x2, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr)

} // extern "C"

#undef W64_FILTER
