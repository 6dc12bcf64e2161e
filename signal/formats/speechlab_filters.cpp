// 16-bit files of speech laboratories: NSP ("FORM"/"DS16" with a "HEDR" header) and WSIG (a RIFF
// form whose "sdsc" chunk maps raw values to a physical quantity). Headers go straight to the
// stream and are filled in at close; samples move through the audio file's I/O buffer.
#include "formats/filter_open.h"
#include "formats/frame_io.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace zavo::formats::speechlab {

using signal::rawpcm::Layout;

constexpr int kNspHeaderBytes = 32;
constexpr int kSdscBytes = 128, kAdscBytes = 32;

int16_t rdS16(const uint8_t* p) {
    return int16_t(p[0] | p[1] << 8);
}
uint32_t rdU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void wrU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void wrU32(uint8_t* p, uint32_t v) {
    wrU16(p, v), wrU16(p + 2, v >> 16);
}
bool is(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

void labFormat(_audio_format* format, int rate, int channels, int container, const char* params) {
    _audio_format f = *format;
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = 16;
    f.channelMask = 0;
    f.containerTag = uint16_t(container);
    f.coderTag = 1;
    f.formatParams = params;
    *format = f;
}

// ---- NSP ----

struct NspReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    int channels = 1;
    int64_t frames = 0, position = 0, body = 0;
};

bool nspProbe(_HFile* s) {
    uint8_t h[12];
    if (!s) {
        report("INVALID FILE HANDLE");
        return false;
    }
    return ZKIO_ReadData(s, h, 4) == 4 && is(h, "FORM") && ZKIO_ReadData(s, h + 4, 8) == 8 &&
           is(h + 4, "DS16");
}

void* nspOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                  int* error) {
    OpenAttempt<NspReader> attempt(error);
    NspReader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text) { return attempt.fail(text, AUDIOFILE_ERROR_LAYOUT); };
    if (!format) return fail("NO FORMAT GIVEN");
    _HFile* s = r->stream = AUDIO_GetFileHandle(file);
    if (!s) return fail("INVALID FILE HANDLE");
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return fail("INVALID BUFFER HANDLE");
    uint8_t h[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, 4) != 4 || !is(h, "FORM"))
        return fail("FORM TAG NOT FOUND");
    if (ZKIO_ReadData(s, h + 4, 8) != 8 || !is(h + 4, "DS16")) return fail("DS16 TAG NOT FOUND");
    const int64_t fileSize = ZKIO_FileSize(s);
    uint8_t header[44] = {};
    wrU16(header + 28, 0xFFFF), wrU16(header + 30, 0xFFFF);
    bool haveHeader = false, haveSamples = false;
    uint8_t c[8];
    while (ZKIO_ReadData(s, c, 8) == 8) {
        const int64_t size = rdU32(c + 4);
        const int64_t bodyAt = ZKIO_FilePosition(s);
        if (bodyAt + size > fileSize && !(is(c, "SDA_") || is(c, "SD_B") || is(c, "SDAB"))) break;
        if (is(c, "HEDR") || is(c, "HDR8")) {
            const int64_t n = std::min<int64_t>(size, is(c, "HEDR") ? kNspHeaderBytes : 44);
            if (n < kNspHeaderBytes || ZKIO_ReadData(s, header, n) != n) break;
            haveHeader = true;
        } else if (is(c, "SDAB") || is(c, "SDA_") || is(c, "SD_B")) {
            // Never past the end of the file.
            const int64_t bytes = std::clamp<int64_t>(size, 0, fileSize - bodyAt);
            r->channels = is(c, "SDAB") ? 2 : 1;
            r->frames = bytes / (2 * r->channels);
            r->body = bodyAt;
            haveSamples = true;
        }
        if (!ZKIO_Seek(s, std::min(fileSize, bodyAt + size + (size & 1)), 0)) break;
        if (bodyAt + size >= fileSize) break;
    }
    if (!haveHeader) return fail("NSP HEADER NOT FOUND");
    if (!haveSamples) return fail("NSP SAMPLES NOT FOUND");
    const int rate = int(rdU32(header + 20));
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE) return fail("INVALID SAMPLE RATE");
    if (!ZKIO_Seek(s, r->body, 0)) return fail("INVALID FILE HANDLE");
    labFormat(format, rate, r->channels, 5, nullptr);
    return attempt.release();
}

int nspCloseRead(void* h) {
    delete static_cast<NspReader*>(h);
    return h ? 1 : 0;
}

int64_t nspRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<NspReader*>(h);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return -1;
    }
    const int64_t n = std::min(frames, r->frames - r->position);
    if (n <= 0 || !out) return 0;
    const int64_t got = pullFrames(r->buffer, Layout::S16LE, r->channels, out, n);
    r->position += got;
    return got;
}

int nspSeekRead(void* h, int64_t frame) {
    auto* r = static_cast<NspReader*>(h);
    if (!r || frame < 0 || frame >= r->frames) return 0;
    if (!ZKIO_Seek(r->stream, r->body + frame * r->channels * 2, 0)) return 0;
    r->position = frame;
    return 1;
}

int nspRewind(void* h) {
    return nspSeekRead(h, 0) || (h && static_cast<NspReader*>(h)->frames == 0);
}

int64_t nspNumSamples(void* h) {
    auto* r = static_cast<NspReader*>(h);
    return r ? r->frames : 0;
}

struct NspWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIODITHER* dither = nullptr;
    int channels = 1;
    int rate = 8000;
    int64_t frames = 0;
    int maxAbs[2] = {0, -1};
    uint8_t header[kNspHeaderBytes] = {};
    ~NspWriter() { AUDIODITHER_Destroy(dither); }

    void fillHeader() {
        wrU32(header + 20, uint32_t(rate));
        wrU32(header + 24, uint32_t(std::min<int64_t>(frames, 0x7FFFFFFF)));
        wrU16(header + 28, uint32_t(maxAbs[0]));
        wrU16(header + 30, uint32_t(maxAbs[1]));
    }
    // Everything before the samples: 12 + 8 + 32 + 8 bytes.
    std::vector<uint8_t> head(int64_t fileLength) {
        fillHeader();
        std::vector<uint8_t> v(60);
        std::memcpy(v.data(), "FORMDS16", 8);
        wrU32(v.data() + 8, uint32_t(std::max<int64_t>(0, fileLength - 12)));
        std::memcpy(v.data() + 12, "HEDR", 4);
        wrU32(v.data() + 16, kNspHeaderBytes);
        std::memcpy(v.data() + 20, header, kNspHeaderBytes);
        std::memcpy(v.data() + 52, channels == 2 ? "SDAB" : "SDA_", 4);
        wrU32(v.data() + 56, uint32_t(fileLength > 0 ? channels * frames * 2 : 0));
        return v;
    }
};

void* nspOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                   _audio_format* format, const char* params, int* error) {
    OpenAttempt<NspWriter> attempt(error);
    NspWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !format || format->numChannels < 1 || format->numChannels > 2 ||
        format->sampleRate < AUDIO_MIN_SAMPLE_RATE || format->sampleRate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return attempt.fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_CREATE);
    w->file = file;
    w->channels = format->numChannels;
    w->rate = format->sampleRate;
    w->maxAbs[1] = w->channels == 2 ? 0 : -1;
    char ditherName[128] = {};
    ZKSTRING_GetStringValueFromString(params ? params : "", "dither",
                                      AUDIODITHER_KindToString(AUDIODITHER_DEFAULT), ditherName,
                                      sizeof ditherName);
    w->dither = AUDIODITHER_Create(w->channels, 16, AUDIODITHER_KindFromString(ditherName));
    if (!w->dither) return attempt.fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    static const char* const kMonths[12] = {"Jan", "Fev", "Mar", "Apr", "Mai", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    _ZKtime t{};
    ZKUTILS_GetZKtime(&t);
    char date[64];
    std::snprintf(date, sizeof date, "%s %02hu %02hu:%02hu:%02hu %04hu",
                  kMonths[std::clamp<int>(t.month, 1, 12) - 1], t.day, t.hour, t.minute, t.second, t.year);
    std::memcpy(w->header, date, std::min<size_t>(20, std::strlen(date)));
    const std::vector<uint8_t> head = w->head(0);
    if (AUDIO_WriteDataEx(file, head.data(), int64_t(head.size()), 0) != int64_t(head.size()))
        return attempt.fail("CANNOT WRITE HEADER", AUDIOFILE_ERROR_CREATE);
    labFormat(format, w->rate, w->channels, 5, nullptr);
    return attempt.release();
}

int64_t nspWrite(void* h, const float* in, int64_t frames) {
    auto* w = static_cast<NspWriter*>(h);
    if (!w) return -1;
    if (!w->buffer) {
        report("INVALID BUFFER HANDLE");
        return -1;
    }
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    const int64_t done =
        pushUnits(w->buffer, 2 * ch, frames, unitsPerLock(ch), [&](uint8_t* bytes, int64_t first, int64_t n) {
            signal::rawpcm::encodeSamples(Layout::S16LE, w->dither, in + first * ch, bytes, n, ch);
            for (int64_t i = 0; i < n * ch; ++i) {
                const int v = rdS16(bytes + 2 * i);
                int& m = w->maxAbs[i % ch];
                m = std::max(m, std::min(v < 0 ? -v : v, 32767));
            }
        });
    w->frames += done;
    return done;
}

int nspCloseWrite(void* h) {
    auto* w = static_cast<NspWriter*>(h);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s && ZKIO_Flush(s) && ZKIO_Seek(s, 0, 2);
    const int64_t length = ok ? ZKIO_FilePosition(s) : 0;
    if (ok && (length > 0xFFFFFFFFll || w->channels * w->frames * 2 > 0xFFFFFFFFll)) {
        report("NSP FILE TOO LARGE");
        ok = false;
    }
    if (ok) {
        const std::vector<uint8_t> head = w->head(length);
        ok = ZKIO_Seek(s, 0, 0) &&
             ZKIO_WriteData(s, head.data(), int64_t(head.size())) == int64_t(head.size()) &&
             ZKIO_Seek(s, 0, 2) && ZKIO_Flush(s);
    }
    delete w;
    return ok ? 1 : 0;
}

// ---- WSIG ----

bool acronymOk(const uint8_t* p) {
    return is(p, "wave") || is(p, "wav2") || is(p, "wav3") || is(p, "wav4");
}

struct WsigReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    int channels = 0;
    int64_t length = 0, position = 0, dataStart = 0, dataEnd = 0;
    double scale = 1.0 / 32767.0;
    int rawZero = 0;
    std::vector<int16_t> words;
};

// The parameter text of an "sdsc" body.
const char* wsigParams(const uint8_t* sdsc) {
    std::string text = "wsig_acronym=" + std::to_string(int32_t(rdU32(sdsc + 4)));
    const std::string name(reinterpret_cast<const char*>(sdsc + 8),
                           strnlen(reinterpret_cast<const char*>(sdsc + 8), 80));
    const std::string unit(reinterpret_cast<const char*>(sdsc + 88),
                           strnlen(reinterpret_cast<const char*>(sdsc + 88), 16));
    if (!name.empty()) text += ",wsig_paramname=\"" + name + "\"";
    if (!unit.empty()) text += ",wsig_unitname=\"" + unit + "\"";
    if (text.size() > 511) text.resize(511);
    return GetBString(text.c_str(), 1);
}

bool wsigProbe(_HFile* s) {
    if (!s) {
        report("INVALID FILE HANDLE");
        return false;
    }
    uint8_t h[12];
    if (ZKIO_ReadData(s, h, 12) != 12 || !is(h, "RIFF") || !is(h + 8, "WSIG")) return false;
    while (ZKIO_ReadData(s, h, 8) == 8) {
        if (is(h, "sdsc")) {
            uint8_t b[8];
            return ZKIO_ReadData(s, b, 8) == 8 && acronymOk(b + 4);
        }
        if (!ZKIO_Seek(s, rdU32(h + 4), 1)) return false;
    }
    return false;
}

void* wsigOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                   int* error) {
    OpenAttempt<WsigReader> attempt(error);
    WsigReader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text) { return attempt.fail(text, AUDIOFILE_ERROR_LAYOUT); };
    if (!format) return fail("NO FORMAT GIVEN");
    _HFile* s = r->stream = AUDIO_GetFileHandle(file);
    if (!s) return fail("INVALID FILE HANDLE");
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return fail("INVALID BUFFER HANDLE");
    uint8_t h[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, 8) != 8 || !is(h, "RIFF"))
        return fail("RIFF TAG NOT FOUND");
    if (ZKIO_ReadData(s, h + 8, 4) != 4 || !is(h + 8, "WSIG")) return fail("WSIG TAG NOT FOUND");
    const int64_t fileSize = ZKIO_FileSize(s);
    // Without an "sdsc" chunk the values are read at the scale a writer gives them.
    uint8_t sdsc[kSdscBytes] = {};
    std::memcpy(sdsc + 4, "wave", 4);
    wrU16(sdsc + 116, 32767), wrU32(sdsc + 120, 1);
    uint8_t adsc[kAdscBytes] = {};
    bool haveAdsc = false, haveData = false;
    int64_t dataSize = 0;
    while (ZKIO_ReadData(s, h, 8) == 8) {
        const uint32_t size = rdU32(h + 4);
        const int64_t body = ZKIO_FilePosition(s);
        if (is(h, "data")) {
            haveData = true;
            r->dataStart = body;
            dataSize = std::clamp<int64_t>(size, 0, fileSize - body);
            break;
        }
        if (body + int64_t(size) > fileSize) break;
        if (is(h, "sdsc")) {
            if (size != kSdscBytes) return fail("sdsc has invalid size");
            if (ZKIO_ReadData(s, sdsc, kSdscBytes) != kSdscBytes) break;
            if (!acronymOk(sdsc + 4)) return fail("INVALID WSIG ACRONYM");
        } else if (is(h, "adsc")) {
            if (size < kAdscBytes || ZKIO_ReadData(s, adsc, kAdscBytes) != kAdscBytes)
                return fail("INVALID adsc CHUNK");
            haveAdsc = true;
        }
        if (!ZKIO_Seek(s, body + size, 0)) break;
    }
    if (!haveData) return fail("fmt_ TAG NOT FOUND");
    if (!haveAdsc) return fail("adsc TAG NOT FOUND");
    const int channels = uint16_t(rdS16(adsc + 4));
    const uint32_t frames = rdU32(adsc + 6);
    const int64_t rate = rdU32(adsc + 10);
    const int bits = rdS16(adsc + 14);
    if (bits != 16) return fail("ONLY 16-BIT WSIG FILES");
    // Reads divide by the channel count and by the raw span.
    if (channels < 1 || channels > AUDIO_MAX_CHANNELS) return fail("INVALID NUM CHANNELS");
    const int rawFull = rdS16(sdsc + 116), rawZero = rdS16(sdsc + 118);
    if (rawFull == rawZero) return fail("INVALID WSIG SCALE");
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE) return fail("INVALID SAMPLE RATE");
    const double fullScale =
        double(int32_t(rdU32(sdsc + 120))) + double(int32_t(rdU32(sdsc + 124))) / 1000000.0;
    r->scale = fullScale / double(rawFull - rawZero);
    r->rawZero = rawZero;
    r->channels = channels;
    r->dataEnd = r->dataStart + dataSize;
    // Never past the data the file holds.
    r->length = std::min<int64_t>(frames, dataSize / (2 * channels));
    if (!ZKIO_Seek(s, r->dataStart, 0)) return fail("INVALID FILE HANDLE");
    labFormat(format, int(rate), channels, 24, wsigParams(sdsc));
    return attempt.release();
}

int wsigCloseRead(void* h) {
    delete static_cast<WsigReader*>(h);
    return h ? 1 : 0;
}

int64_t wsigRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<WsigReader*>(h);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID FILE HANDLE");
        return 0;
    }
    const int64_t n = std::min(frames, r->length - r->position);
    if (n <= 0 || !out) return 0;
    const int ch = r->channels;
    const double scale = r->scale;
    const int zero = r->rawZero;
    const int64_t got = pullUnits(r->buffer, 2 * ch, n, unitsPerLock(ch),
                                  [&](const uint8_t* b, int64_t first, int64_t count) {
                                      float* o = out + first * ch;
                                      for (int64_t i = 0; i < count * ch; ++i)
                                          o[i] = float(scale * double(rdS16(b + 2 * i) - zero));
                                  });
    r->position += got;
    return got;
}

int wsigSeekRead(void* h, int64_t frame) {
    auto* r = static_cast<WsigReader*>(h);
    if (!r || frame < 0 || frame >= r->length) return 0;
    if (!ZKIO_Seek(r->stream, r->dataStart + frame * r->channels * 2, 0)) return 0;
    r->position = frame;
    return 1;
}

int wsigRewind(void* h) {
    auto* r = static_cast<WsigReader*>(h);
    if (!r || !ZKIO_Seek(r->stream, r->dataStart, 0)) return 0;
    r->position = 0;
    return 1;
}

int64_t wsigNumSamples(void* h) {
    auto* r = static_cast<WsigReader*>(h);
    return r ? r->length : 0;
}

struct WsigWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    int channels = 1;
    int64_t frames = 0;
    int32_t largest = INT32_MIN, smallest = INT32_MAX;
    uint8_t sdsc[kSdscBytes] = {};
    uint8_t adsc[kAdscBytes] = {};
    int64_t sdscBody = 0, adscBody = 0, dataHeader = 0, dataStart = 0;

    void update() {
        const uint32_t n = uint32_t(std::min<int64_t>(frames, 0xFFFFFFFFll));
        wrU32(sdsc + 104, n);
        wrU32(adsc + 6, n);
        wrU32(adsc + 16, uint32_t(largest));
        wrU32(adsc + 20, uint32_t(smallest));
    }
};

void* wsigOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                    _audio_format* format, const char* params, int* error) {
    OpenAttempt<WsigWriter> attempt(error);
    WsigWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!format || format->numChannels < 1 || format->numChannels > AUDIO_MAX_CHANNELS ||
        format->sampleRate < AUDIO_MIN_SAMPLE_RATE || format->sampleRate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    if (!file || !AUDIO_GetFileHandle(file))
        return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_CREATE);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return attempt.fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_CREATE);
    w->file = file;
    w->channels = format->numChannels;
    const char* fp = format->formatParams ? format->formatParams : "";
    const int acronym = ZKSTRING_GetIntegerValueFromString(
        fp, "wsig_acronym", int(rdU32(reinterpret_cast<const uint8_t*>("wave"))));
    char name[81] = {}, unit[17] = {};
    ZKSTRING_GetStringValueFromString(fp, "wsig_paramname", "", name, sizeof name);
    ZKSTRING_GetStringValueFromString(fp, "wsig_unitname", "", unit, sizeof unit);
    const int nsamples = ZKSTRING_GetIntegerValueFromString(params ? params : "", "nsamples", 0);
    uint8_t* d = w->sdsc;
    wrU32(d, kSdscBytes), wrU32(d + 4, uint32_t(acronym));
    std::memcpy(d + 8, name, strnlen(name, 80));
    std::memcpy(d + 88, unit, strnlen(unit, 16));
    wrU32(d + 104, uint32_t(nsamples)), wrU32(d + 108, uint32_t(format->sampleRate));
    wrU16(d + 112, 32767), wrU16(d + 114, uint32_t(-32767)), wrU16(d + 116, 32767), wrU16(d + 118, 0);
    wrU32(d + 120, 1), wrU32(d + 124, 0);
    uint8_t* a = w->adsc;
    wrU32(a, kAdscBytes), wrU16(a + 4, uint32_t(w->channels)), wrU32(a + 6, uint32_t(nsamples));
    wrU32(a + 10, uint32_t(format->sampleRate)), wrU16(a + 14, 16);
    wrU32(a + 16, uint32_t(w->largest)), wrU32(a + 20, uint32_t(w->smallest));
    std::vector<uint8_t> head;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        head.insert(head.end(), b, b + n);
    };
    auto chunk = [&](const char* id, uint32_t size) {
        uint8_t c[8];
        std::memcpy(c, id, 4);
        wrU32(c + 4, size);
        put(c, 8);
    };
    chunk("RIFF", 0);
    put("WSIG", 4);
    chunk("sdsc", kSdscBytes);
    w->sdscBody = int64_t(head.size());
    put(w->sdsc, kSdscBytes);
    chunk("adsc", kAdscBytes);
    w->adscBody = int64_t(head.size());
    put(w->adsc, kAdscBytes);
    w->dataHeader = int64_t(head.size());
    chunk("data", 0);
    w->dataStart = int64_t(head.size());
    if (AUDIO_WriteDataEx(file, head.data(), int64_t(head.size()), 0) != int64_t(head.size()))
        return attempt.fail("CANNOT WRITE HEADER", AUDIOFILE_ERROR_CREATE);
    w->update();
    labFormat(format, format->sampleRate, w->channels, 24, wsigParams(w->sdsc));
    return attempt.release();
}

int64_t wsigWrite(void* h, const float* in, int64_t frames) {
    auto* w = static_cast<WsigWriter*>(h);
    if (!w) return -1;
    if (!w->buffer) {
        report("INVALID BUFFER HANDLE");
        return -1;
    }
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    const int64_t done =
        pushUnits(w->buffer, 2 * ch, frames, unitsPerLock(ch), [&](uint8_t* b, int64_t first, int64_t n) {
            const float* src = in + first * ch;
            for (int64_t i = 0; i < n * ch; ++i) {
                const float x = src[i] * 32768.0f;
                const int v = x != x ? 0 : int(std::clamp(x, -32768.0f, 32767.0f));
                w->largest = std::max(w->largest, v), w->smallest = std::min(w->smallest, v);
                wrU16(b + 2 * i, uint32_t(v));
            }
        });
    w->frames += done;
    return done;
}

int wsigCloseWrite(void* h) {
    auto* w = static_cast<WsigWriter*>(h);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s && ZKIO_Flush(s) && ZKIO_Seek(s, 0, 2);
    const int64_t length = ok ? ZKIO_FilePosition(s) : 0;
    if (ok && length > 0xFFFFFFFFll) {
        report("WSIG FILE TOO LARGE");
        ok = false;
    }
    w->update();
    ok = ok && ZKIO_Seek(s, 4, 0) && ZKIO_PutLEu32(s, uint32_t(length - 8)) && ZKIO_Seek(s, w->sdscBody, 0) &&
         ZKIO_WriteData(s, w->sdsc, kSdscBytes) == kSdscBytes && ZKIO_Seek(s, w->adscBody, 0) &&
         ZKIO_WriteData(s, w->adsc, kAdscBytes) == kAdscBytes && ZKIO_Seek(s, w->dataHeader + 4, 0) &&
         ZKIO_PutLEu32(s, uint32_t(length - w->dataStart)) && ZKIO_Seek(s, 0, 2) && ZKIO_Flush(s);
    delete w;
    return ok ? 1 : 0;
}

const _sAUDIOFormatTag kNspTags[] = {
    {"NSP", 5, 1, "PCM Linear 16 bits (Little Endian / Intel)", 0x7F3FFF80, 3, nullptr, nullptr, nullptr,
     nullptr},
    {"CSL", 5, 1, "-", 0x7F3FFF80, 3, nullptr, nullptr, nullptr, nullptr},
};
const _sAUDIOFormatTag kWsigTags[] = {
    {"WSIG", 24, 1, "Arquivo Palver WSIG", 0x01FFFF80, 3, nullptr, nullptr, nullptr, nullptr},
};

} // namespace zavo::formats::speechlab

extern "C" {

const _sAUDIOFormatFilter NSPFormatFilter = {"CSL File",
                                             "Filtro para leitura de arquivos NSP gerados no CSL",
                                             "NSP File (*.nsp)|*.nsp",
                                             "NSP/CSL File (*.nsp)",
                                             "|nsp|",
                                             nullptr,
                                             nullptr,
                                             zavo::formats::speechlab::kNspTags,
                                             int32_t(std::size(zavo::formats::speechlab::kNspTags)),
                                             0x00010000,
                                             8192,
                                             0x7F3FFF91,
                                             0x13,
                                             nullptr,
                                             nullptr,
                                             zavo::formats::speechlab::nspProbe,
                                             zavo::formats::speechlab::nspOpenRead,
                                             zavo::formats::speechlab::nspCloseRead,
                                             zavo::formats::speechlab::nspSeekRead,
                                             zavo::formats::speechlab::nspRead,
                                             nullptr,
                                             zavo::formats::speechlab::nspRewind,
                                             zavo::formats::speechlab::nspNumSamples,
                                             nullptr,
                                             nullptr,
                                             zavo::formats::speechlab::nspOpenWrite,
                                             nullptr,
                                             zavo::formats::speechlab::nspCloseWrite,
                                             nullptr,
                                             zavo::formats::speechlab::nspWrite,
                                             nullptr};

const _sAUDIOFormatFilter WSigFormatFilter = {"PALVER EVA Wsig",
                                              "Filtro para leitura de arquivos PALVER EVA Wsig.",
                                              "PALVER EVA Wsig (*.wa1 *wa2)|*.wa1;*.wa2",
                                              "PALVER EVA Wsig (*.wa1 *wa2)",
                                              "|wa1|wa2|",
                                              nullptr,
                                              nullptr,
                                              zavo::formats::speechlab::kWsigTags,
                                              int32_t(std::size(zavo::formats::speechlab::kWsigTags)),
                                              0x00010000,
                                              8192,
                                              0x01FFFF91,
                                              0x13,
                                              nullptr,
                                              nullptr,
                                              zavo::formats::speechlab::wsigProbe,
                                              zavo::formats::speechlab::wsigOpenRead,
                                              zavo::formats::speechlab::wsigCloseRead,
                                              zavo::formats::speechlab::wsigSeekRead,
                                              zavo::formats::speechlab::wsigRead,
                                              nullptr,
                                              zavo::formats::speechlab::wsigRewind,
                                              zavo::formats::speechlab::wsigNumSamples,
                                              nullptr,
                                              nullptr,
                                              zavo::formats::speechlab::wsigOpenWrite,
                                              nullptr,
                                              zavo::formats::speechlab::wsigCloseWrite,
                                              nullptr,
                                              zavo::formats::speechlab::wsigWrite,
                                              nullptr};

} // extern "C"
