// WavPack files through libwavpack: any sample format read, lossless 32-bit float written.
#include "formats/filter_open.h"
#include "regions/region_filter_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_flac.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <wavpack/wavpack.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zavo::formats::OpenAttempt;

constexpr int kChunkFrames = 65536;
constexpr uint16_t kWvContainer = 20;
constexpr uint16_t kWvCoder = 98;
constexpr int kMinVersion = 0x402;
constexpr int kMaxVersion = 0x410;
constexpr int64_t kProbeWindow = 1 << 20;

struct WvClient {
    _HFile* stream = nullptr;
    bool seekable = false;
};

int32_t wvReadBytes(void* id, void* data, int32_t count) {
    if (count <= 0) return 0;
    const int64_t n = ZKIO_ReadData(static_cast<WvClient*>(id)->stream, data, count);
    return n > 0 ? int32_t(n) : 0;
}

int32_t wvWriteBytes(void* id, void* data, int32_t count) {
    if (count <= 0) return 0;
    const int64_t n = ZKIO_WriteData(static_cast<WvClient*>(id)->stream, data, count);
    return n > 0 ? int32_t(n) : 0;
}

int64_t wvGetPos(void* id) {
    return ZKIO_FilePosition(static_cast<WvClient*>(id)->stream);
}

int wvSetPosAbs(void* id, int64_t pos) {
    return ZKIO_Seek(static_cast<WvClient*>(id)->stream, pos, SEEK_SET) ? 0 : -1;
}

int wvSetPosRel(void* id, int64_t delta, int mode) {
    auto* c = static_cast<WvClient*>(id);
    if (!c->seekable || mode < 0 || mode > 2) return -1;
    return ZKIO_Seek(c->stream, delta, mode) ? 0 : -1;
}

// The library pushes back only the first byte of a file, right after reading it.
int wvPushBack(void* id, int c) {
    return ZKIO_Seek(static_cast<WvClient*>(id)->stream, 0, SEEK_SET) ? c : -1;
}

int64_t wvGetLength(void* id) {
    return ZKIO_FileSize(static_cast<WvClient*>(id)->stream);
}

int wvCanSeek(void* id) {
    return static_cast<WvClient*>(id)->seekable ? 1 : 0;
}

WavpackStreamReader64 kReader = {wvReadBytes, wvWriteBytes, wvGetPos,  wvSetPosAbs, wvSetPosRel,
                                 wvPushBack,  wvGetLength,  wvCanSeek, nullptr,     nullptr};

bool isBlockHeader(const uint8_t* b) {
    if (std::memcmp(b, "wvpk", 4) != 0) return false;
    const int version = b[8] | b[9] << 8;
    return version >= kMinVersion && version <= kMaxVersion;
}

bool probeWavpack(_HFile* stream) {
    if (!stream) return false;
    uint8_t head[32];
    if (ZKIO_ReadData(stream, head, 32) == 32 && isBlockHeader(head)) return true;
    if (!ZKIO_Seek(stream, 0, SEEK_SET)) return false;
    std::vector<uint8_t> window(kProbeWindow);
    const int64_t n = ZKIO_ReadData(stream, window.data(), kProbeWindow);
    for (int64_t i = 0; i + 32 <= n; ++i)
        if (window[size_t(i)] == 'w' && isBlockHeader(&window[size_t(i)])) return true;
    return false;
}

struct WvReader {
    WvClient client;
    WavpackContext* context = nullptr;
    int channels = 0;
    int64_t total = -1;
    int mode = 0;
    float scale = 1.0f;
    std::vector<int32_t> buffer;
    ~WvReader() {
        if (context) WavpackCloseFile(context);
    }
};

void* openWavpackRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<WvReader> attempt(error);
    WvReader* r = attempt.get();
    if (!r) return nullptr;
    r->client.stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!r->client.stream || !ZKIO_Seek(r->client.stream, 0, SEEK_SET))
        return attempt.fail("openWavpackRead: no stream", 16);
    r->client.seekable = ZKIO_IsSeekable(r->client.stream);
    char text[128] = {0};
    // The 64-bit reader: the 32-bit position table breaks past 4 GiB.
    r->context = WavpackOpenFileInputEx64(&kReader, &r->client, nullptr, text, OPEN_NORMALIZE, 0);
    if (!r->context) {
        ZKDEBUG_Error(-1, "Wavpack error: %s", text);
        return attempt.fail(nullptr, 4);
    }
    if (WavpackGetQualifyMode(r->context) & QMODE_DSD_AUDIO) return attempt.fail("openWavpackRead: DSD audio", 4);
    const int rate = int(WavpackGetSampleRate(r->context));
    r->channels = WavpackGetNumChannels(r->context);
    const int bits = WavpackGetBitsPerSample(r->context);
    const int bytes = WavpackGetBytesPerSample(r->context);
    if (r->channels < 1 || r->channels > AUDIO_MAX_CHANNELS || rate <= 0 || bytes < 1 || bytes > 4)
        return attempt.fail("openWavpackRead: unusable stream format", 128);
    r->total = WavpackGetNumSamples64(r->context);
    r->mode = WavpackGetMode(r->context);
    r->scale = (r->mode & MODE_FLOAT) ? 1.0f : 1.0f / float(int64_t(1) << (8 * bytes - 1));
    r->buffer.assign(size_t(kChunkFrames) * size_t(r->channels), 0);
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, r->channels, bits);
    f.containerTag = kWvContainer;
    f.coderTag = kWvCoder;
    f.mimeType = format ? format->mimeType : nullptr;
    f.formatParams = nullptr;
    if (format) *format = f;
    return attempt.release();
}

int closeWavpackRead(void* handle) {
    delete static_cast<WvReader*>(handle);
    return 1;
}

int64_t readWavpack(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<WvReader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int ch = r->channels;
    int64_t done = 0;
    while (done < frames) {
        const uint32_t want = uint32_t(std::min<int64_t>(kChunkFrames, frames - done));
        const uint32_t got = WavpackUnpackSamples(r->context, r->buffer.data(), want);
        if (got == 0) break;
        const size_t n = size_t(got) * size_t(ch);
        float* to = out + done * ch;
        if (r->mode & MODE_FLOAT) {
            std::memcpy(to, r->buffer.data(), n * sizeof(float));
        } else {
            const float scale = r->scale;
            const int32_t* from = r->buffer.data();
            for (size_t i = 0; i < n; ++i)
                to[i] = float(from[i]) * scale;
        }
        done += got;
        if (got < want) break;
    }
    return done;
}

int rewindWavpack(void* handle) {
    auto* r = static_cast<WvReader*>(handle);
    if (!r) return 0;
    // Decoding restarts at the first sample.
    return WavpackSeekSample64(r->context, 0) ? 1 : 0;
}

int64_t lengthWavpack(void* handle) {
    auto* r = static_cast<WvReader*>(handle);
    return r ? r->total : -1;
}

// ---- Writing ----

struct WvWriter {
    _AUDIOFILE* file = nullptr;
    WavpackContext* context = nullptr;
    int channels = 0;
    int64_t hint = -1;
    bool failed = false;
    int64_t firstPos = -1;
    std::vector<uint8_t> firstBlock;
    std::vector<int32_t> staging;
    ~WvWriter() {
        if (context) WavpackCloseFile(context);
    }
};

int wvBlockOut(void* id, void* data, int32_t count) {
    auto* w = static_cast<WvWriter*>(id);
    if (!w || !w->file || count < 0) return 0;
    if (w->firstPos < 0) {
        w->firstPos = AUDIO_FilePosition(w->file);
        w->firstBlock.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
    }
    return AUDIO_WriteDataEx(w->file, data, count, 0) == count ? 1 : 0;
}

void* openWavpackWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                       const char* params, int* error) {
    OpenAttempt<WvWriter> attempt(error);
    WvWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !format || format->numChannels < 1 || format->numChannels > AUDIO_MAX_CHANNELS ||
        format->sampleRate <= 0)
        return attempt.fail("openWavpackWrite: unusable format", 128);
    double total = -1;
    if (params && *params && ZKSTRING_HasParam(params, "numsamples"))
        total = ZKSTRING_GetDoubleValueFromString(params, "numsamples", total);
    if (params && *params && ZKSTRING_HasParam(params, "number_of_samples"))
        total = ZKSTRING_GetDoubleValueFromString(params, "number_of_samples", total);
    w->file = file;
    w->channels = format->numChannels;
    w->hint = total > 0 ? int64_t(total) : -1;
    w->context = WavpackOpenFileOutput(wvBlockOut, w, nullptr);
    if (!w->context) return attempt.fail("openWavpackWrite: no context", AUDIOFILE_ERROR_MEMORY);
    WavpackConfig config{};
    config.bits_per_sample = 32;
    config.bytes_per_sample = 4;
    config.float_norm_exp = 127;
    config.num_channels = format->numChannels;
    config.sample_rate = format->sampleRate;
    config.channel_mask = format->numChannels == 1 ? 4 : 3;
    if (!WavpackSetConfiguration64(w->context, &config, w->hint, nullptr) || !WavpackPackInit(w->context)) {
        ZKDEBUG_Error(-1, "openWavpackWrite: %s", WavpackGetErrorMessage(w->context));
        return attempt.fail(nullptr, 128);
    }
    w->staging.resize(size_t(kChunkFrames) * size_t(w->channels));
    _audio_format f = *format;
    f.bitsPerSample = 32;
    f.containerTag = kWvContainer;
    f.coderTag = kWvCoder;
    f.formatParams = nullptr;
    *format = f;
    return attempt.release();
}

int64_t writeWavpack(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<WvWriter*>(handle);
    if (!w || !in || frames < 0 || w->failed) return 0;
    int64_t done = 0;
    while (done < frames) {
        const int n = int(std::min<int64_t>(kChunkFrames, frames - done));
        std::memcpy(w->staging.data(), in + done * w->channels, sizeof(float) * size_t(n) * size_t(w->channels));
        if (!WavpackPackSamples(w->context, w->staging.data(), uint32_t(n))) {
            ZKDEBUG_Error(-1, "writeWavpack: %s", WavpackGetErrorMessage(w->context));
            w->failed = true;
            return 0;
        }
        done += n;
    }
    return done;
}

int closeWavpackWrite(void* handle) {
    auto* w = static_cast<WvWriter*>(handle);
    if (!w) return 0;
    bool ok = !w->failed && WavpackFlushSamples(w->context);
    // The first block learns the true sample count.
    if (ok && w->firstPos >= 0 && !w->firstBlock.empty()) {
        WavpackUpdateNumSamples(w->context, w->firstBlock.data());
        _HFile* s = AUDIO_GetFileHandle(w->file);
        const int64_t end = AUDIO_FilePosition(w->file);
        const int64_t n = int64_t(w->firstBlock.size());
        ok = s && end > 0 && ZKIO_Seek(s, w->firstPos, SEEK_SET) && ZKIO_WriteData(s, w->firstBlock.data(), n) == n &&
             ZKIO_Seek(s, end, SEEK_SET);
    }
    if (!ok) ZKDEBUG_Error(-1, "closeWavpackWrite: the file was not finished");
    delete w;
    return ok ? 1 : 0;
}

int initializeWavpack(void) {
    return 1;
}

const _sAUDIOFormatTag kWavpackTags[] = {
    {"WVPACK", kWvContainer, kWvCoder, "WAVPACK Decoder", 0x3f3fff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr,
     nullptr},
    {"WVPACK", kWvContainer, kWvCoder, "WAVPACK Encoder", 0x3f3fff80, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr,
     nullptr},
    {"WAVPACK", kWvContainer, kWvCoder, "-", 0x3f3fff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
    {"WAVPACK", kWvContainer, kWvCoder, "-", 0x3f3fff80, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter WAVPACKFormatFilter = {
    "WavPack (Hybrid Lossless Compressor)",
    "Filtro para leitura e escrita de arquivos no formato wavpack (.wv) - Hybrid Lossless Audio Compression.",
    "WavPack File (*.wv)|*.wv",
    "WavPack File (*.wv)",
    "|wv|",
    nullptr,
    "",
    kWavpackTags,
    4,
    0x00010000,
    8192,
    0x3f3fff92,
    0x33,
    initializeWavpack,
    nullptr,
    probeWavpack,
    openWavpackRead,
    closeWavpackRead,
    nullptr,
    readWavpack,
    nullptr,
    rewindWavpack,
    lengthWavpack,
    nullptr,
    nullptr,
    openWavpackWrite,
    nullptr,
    closeWavpackWrite,
    nullptr,
    writeWavpack,
    nullptr};

} // extern "C"

// ---- APEv2 tags ----

namespace {

enum class WvField { Plain, Year, Track, Disc, Bpm };

struct WvRow {
    const char* read[2];
    const char* key;
    WvField kind;
    const char* write[2];
};

#define WVKEY(name) AUDIOMETADATA_FIELD_PREFIX name
const WvRow kWvRows[] = {
    {{"Album", nullptr}, AUDIOMETADATA_KEY_ALBUM_NAME, WvField::Plain, {"Album", nullptr}},
    {{"ALBUMSORT", nullptr}, WVKEY("albumsort"), WvField::Plain, {"ALBUMSORT", nullptr}},
    {{"Title", nullptr}, AUDIOMETADATA_KEY_TITLE, WvField::Plain, {"Title", nullptr}},
    {{"TITLESORT", nullptr}, WVKEY("titlesort"), WvField::Plain, {"TITLESORT", nullptr}},
    {{"WORK", nullptr}, WVKEY("work"), WvField::Plain, {"WORK", nullptr}},
    {{"Artist", nullptr}, AUDIOMETADATA_KEY_ARTIST, WvField::Plain, {"Artist", nullptr}},
    {{"ARTISTSORT", nullptr}, WVKEY("artistsort"), WvField::Plain, {"ARTISTSORT", nullptr}},
    {{"Album Artist", nullptr}, AUDIOMETADATA_KEY_ALBUM_ARTIST, WvField::Plain, {"Album Artist", nullptr}},
    {{"ALBUMARTISTSORT", nullptr}, WVKEY("albumartistsort"), WvField::Plain, {"ALBUMARTISTSORT", nullptr}},
    {{"Year", nullptr}, AUDIOMETADATA_KEY_YEAR, WvField::Year, {"Year", nullptr}},
    {{"ORIGINALYEAR", nullptr}, WVKEY("originalyear"), WvField::Plain, {"ORIGINALYEAR", nullptr}},
    {{"Composer", nullptr}, AUDIOMETADATA_KEY_COMPOSER, WvField::Plain, {"Composer", nullptr}},
    {{"COMPOSERSORT", nullptr}, WVKEY("composersort"), WvField::Plain, {"COMPOSERSORT", nullptr}},
    {{"Lyricist", nullptr}, WVKEY("lyricist"), WvField::Plain, {"Lyricist", nullptr}},
    {{"Writer", nullptr}, WVKEY("writer"), WvField::Plain, {"Writer", nullptr}},
    {{"Conductor", nullptr}, WVKEY("conductor"), WvField::Plain, {"Conductor", nullptr}},
    {{"MixArtist", nullptr}, WVKEY("remixer"), WvField::Plain, {"MixArtist", nullptr}},
    {{"Arranger", nullptr}, WVKEY("arranger"), WvField::Plain, {"Arranger", nullptr}},
    {{"Engineer", nullptr}, WVKEY("engineer"), WvField::Plain, {"Engineer", nullptr}},
    {{"Producer", nullptr}, WVKEY("producer"), WvField::Plain, {"Producer", nullptr}},
    {{"DJMixer", nullptr}, WVKEY("djmixer"), WvField::Plain, {"DJMixer", nullptr}},
    {{"Mixer", nullptr}, WVKEY("mixer"), WvField::Plain, {"Mixer", nullptr}},
    {{"Label", nullptr}, WVKEY("publisher"), WvField::Plain, {"Label", nullptr}},
    {{"Grouping", nullptr}, AUDIOMETADATA_KEY_GROUPING, WvField::Plain, {"Grouping", nullptr}},
    {{"Subtitle", nullptr}, WVKEY("subtitle"), WvField::Plain, {"Subtitle", nullptr}},
    {{"DiscSubtitle", nullptr}, WVKEY("discsubtitle"), WvField::Plain, {"DiscSubtitle", nullptr}},
    {{"Track", nullptr}, nullptr, WvField::Track, {"Track", nullptr}},
    {{"Disc", nullptr}, nullptr, WvField::Disc, {"Disc", nullptr}},
    {{"Compilation", nullptr}, WVKEY("compilation"), WvField::Plain, {"Compilation", nullptr}},
    {{"Comment", nullptr}, AUDIOMETADATA_KEY_COMMENTS, WvField::Plain, {"Comment", nullptr}},
    {{"Genre", nullptr}, AUDIOMETADATA_KEY_GENRE, WvField::Plain, {"Genre", nullptr}},
    {{"BPM", nullptr}, nullptr, WvField::Bpm, {"BPM", nullptr}},
    {{"Mood", nullptr}, WVKEY("mood"), WvField::Plain, {"Mood", nullptr}},
    {{"Media", nullptr}, WVKEY("media"), WvField::Plain, {"Media", nullptr}},
    {{"CatalogNumber", nullptr}, WVKEY("catalognumber"), WvField::Plain, {"CatalogNumber", nullptr}},
    {{"Language", nullptr}, WVKEY("language"), WvField::Plain, {"Language", nullptr}},
    {{"Keywords", nullptr}, AUDIOMETADATA_KEY_KEYWORDS, WvField::Plain, {nullptr, nullptr}},
    {{"Copyright", nullptr}, WVKEY("copyright"), WvField::Plain, {"Copyright", nullptr}},
    {{"LICENSE", nullptr}, WVKEY("license"), WvField::Plain, {nullptr, nullptr}},
    {{"EncodedBy", "Tool Name"}, WVKEY("encodedby"), WvField::Plain, {"Tool Name", "EncodedBy"}},
    {{"Tool Settings", "EncoderSettings"}, WVKEY("encodersettings"), WvField::Plain, {"Tool Settings", "EncoderSettings"}},
    {{"ISRC", nullptr}, WVKEY("isrc"), WvField::Plain, {"ISRC", nullptr}},
    {{"Weblink", "Artist URL"}, WVKEY("website"), WvField::Plain, {"Weblink", "Artist URL"}},
    {{nullptr, nullptr}, WVKEY("description"), WvField::Plain, {"Notes", nullptr}},
};
#undef WVKEY

constexpr const char* kCoverItem = "Cover Art (Front)";
constexpr const char* kCoverMimeItem = "Cover Art Mime (Front) ";
constexpr int kMaxItem = 16 << 20;

void storeWvItem(_AUDIOMETADATA* m, const char* name, const char* value) {
    for (const WvRow& r : kWvRows)
        for (const char* n : r.read) {
            if (!n || strcasecmp(n, name) != 0) continue;
            switch (r.kind) {
            case WvField::Plain: AUDIOMETADATA_SetMetaData(m, r.key, value); break;
            case WvField::Year: AUDIOMETADATA_SetYearStr(m, value); break;
            case WvField::Track: AUDIOMETADATA_SetTrackString(m, value); break;
            case WvField::Disc: AUDIOMETADATA_SetDiscString(m, value); break;
            case WvField::Bpm: AUDIOMETADATA_SetBeatsPerMinuteStr(m, value); break;
            }
            return;
        }
}

bool imageSignature(const char* p, size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return (n >= 8 && !std::memcmp(b, "\x89PNG\r\n\x1a\n", 8)) || (n >= 3 && b[0] == 0xff && b[1] == 0xd8) ||
           (n >= 6 && !std::memcmp(b, "GIF8", 4)) || (n >= 2 && b[0] == 'B' && b[1] == 'M');
}

// A printable "name\0" may stand before the image bytes (the cover's file name).
size_t skipCoverName(const char* b, size_t n) {
    if (imageSignature(b, n)) return 0;
    for (size_t i = 0; i < n && i < 256; ++i) {
        if (b[i] == '\0') return imageSignature(b + i + 1, n - i - 1) ? i + 1 : 0;
        if (uint8_t(b[i]) < 0x20 || uint8_t(b[i]) > 0x7e) return 0;
    }
    return 0;
}

_AUDIOMETADATA* readWvTags(WavpackContext* c) {
    const int texts = WavpackGetNumTagItems(c);
    const int binaries = WavpackGetNumBinaryTagItems(c);
    if (texts <= 0 && binaries <= 0) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    std::vector<char> value(256);
    auto itemText = [&](const char* name) -> const char* {
        const int n = WavpackGetTagItem(c, name, nullptr, 0);
        if (n <= 0 || n > kMaxItem) return nullptr;
        if (value.size() < size_t(n) + 2) value.resize(size_t(n) + 2);
        WavpackGetTagItem(c, name, value.data(), int(value.size()));
        return value.data();
    };
    if (const char* cue = itemText("Cuesheet")) AUDIOCUE_ExtractMetadata(cue, m);
    char name[256];
    for (int i = 0; i < texts; ++i) {
        if (WavpackGetTagItemIndexed(c, i, name, sizeof name) <= 0) continue;
        if (const char* v = itemText(name)) storeWvItem(m, name, v);
    }
    for (int i = 0; i < binaries; ++i) {
        if (WavpackGetBinaryTagItemIndexed(c, i, name, sizeof name) <= 0 || strcasecmp(name, kCoverItem) != 0)
            continue;
        const int n = WavpackGetBinaryTagItem(c, name, nullptr, 0);
        if (n <= 0 || n > kMaxItem) continue;
        std::vector<char> bytes(static_cast<size_t>(n));
        if (WavpackGetBinaryTagItem(c, name, bytes.data(), n) <= 0) continue;
        int kind = -1;
        if (const char* mime = itemText(kCoverMimeItem)) {
            if (!std::strcmp(mime, "image/jpeg") || !std::strcmp(mime, "image/jpg")) kind = 1;
            else if (!std::strcmp(mime, "image/png")) kind = 0;
        }
        const size_t skip = skipCoverName(bytes.data(), bytes.size());
        AUDIOMETADATA_SetArtwork(m, bytes.data() + skip, int64_t(bytes.size() - skip), kind);
    }
    return m;
}

bool appendWvTags(WavpackContext* c, _AUDIOMETADATA* m) {
    bool ok = true;
    auto put = [&](const char* item, const char* v) {
        if (item && v && *v) ok = WavpackAppendTagItem(c, item, v, int(std::strlen(v))) && ok;
    };
    char buffer[64];
    for (const WvRow& r : kWvRows) {
        const char* v = nullptr;
        switch (r.kind) {
        case WvField::Plain: v = AUDIOMETADATA_GetMetaData(m, r.key); break;
        case WvField::Year: v = AUDIOMETADATA_GetYearStr(m); break;
        case WvField::Track:
            buffer[0] = '\0';
            if (AUDIOMETADATA_GetTrackString(m, buffer, sizeof buffer)) v = buffer;
            break;
        case WvField::Disc:
            buffer[0] = '\0';
            if (AUDIOMETADATA_GetDiscString(m, buffer, sizeof buffer)) v = buffer;
            break;
        case WvField::Bpm: v = AUDIOMETADATA_GetBeatsPerMinuteStr(m); break;
        }
        put(r.write[0], v);
        put(r.write[1], v);
    }
    int64_t length = 0;
    int kind = -1;
    const void* art = AUDIOMETADATA_HasArtwork(m) ? AUDIOMETADATA_GetArtwork(m, &length, &kind) : nullptr;
    if (art && length > 0 && length < kMaxItem) {
        if (kind == 0) put(kCoverMimeItem, "image/png");
        if (kind == 1) put(kCoverMimeItem, "image/jpeg");
        // Other tools take the bytes after a file name ended by a zero.
        const char* label = kind == 0 ? "cover.png" : kind == 2 ? "cover.bmp" : kind == 3 ? "cover.gif" : "cover.jpg";
        std::vector<char> item(label, label + std::strlen(label) + 1);
        item.insert(item.end(), static_cast<const char*>(art), static_cast<const char*>(art) + length);
        ok = WavpackAppendBinaryTagItem(c, kCoverItem, item.data(), int(item.size())) && ok;
    }
    return ok;
}

int wvTruncate(void* id) {
    auto* client = static_cast<WvClient*>(id);
    const int64_t at = ZKIO_FilePosition(client->stream);
    return at >= 0 && ZKIO_Truncate(client->stream, at) ? 0 : -1;
}

// The reader table with truncation, for tag edits that shrink the tag.
WavpackStreamReader64 kEditReader = {wvReadBytes, wvWriteBytes, wvGetPos,  wvSetPosAbs, wvSetPosRel,
                                     wvPushBack,  wvGetLength,  wvCanSeek, wvTruncate,  nullptr};

WavpackContext* openTags(WvClient* client, int flags) {
    if (!client->stream || !ZKIO_Seek(client->stream, 0, SEEK_SET)) return nullptr;
    client->seekable = ZKIO_IsSeekable(client->stream);
    char error[128] = {0};
    WavpackContext* c = WavpackOpenFileInputEx64(&kEditReader, client, nullptr, error, flags, 0);
    if (!c) ZKDEBUG_Error(-1, "openTags: %s", error);
    return c;
}

_AUDIOMETADATA* wvMetaReadHandle(_HFile* stream, const char*) {
    WvClient client;
    client.stream = stream;
    WavpackContext* c = openTags(&client, OPEN_TAGS);
    if (!c) return nullptr;
    _AUDIOMETADATA* m = readWvTags(c);
    WavpackCloseFile(c);
    return m;
}

_AUDIOMETADATA* wvMetaReadPath(const char* path, const char* parameters) {
    _HFile* s = path ? ZKIO_Open(path, "r") : nullptr;
    if (!s) return nullptr;
    _AUDIOMETADATA* m = wvMetaReadHandle(s, parameters);
    ZKIO_CloseFile(s);
    return m;
}

int wvMetaWriteHandle(_AUDIOMETADATA* m, _HFile* stream) {
    if (!m) return 0;
    WvClient client;
    client.stream = stream;
    WavpackContext* c = openTags(&client, OPEN_TAGS | OPEN_EDIT_TAGS);
    if (!c) return 0;
    const bool ok = appendWvTags(c, m) && WavpackWriteTag(c);
    WavpackCloseFile(c);
    return ok ? 1 : 0;
}

int wvMetaWritePath(_AUDIOMETADATA* m, const char* path) {
    // Without truncation: the tag is edited in the file's own bytes.
    _HFile* s = path ? ZKIO_Open(path, "u") : nullptr;
    if (!s) return 0;
    const int ok = wvMetaWriteHandle(m, s);
    return ZKIO_CloseFile(s) && ok ? 1 : 0;
}

bool isCueItem(const char* name) {
    return !strcasecmp(name, "Cuesheet");
}


// ---- Regions as the "CueSheet" item ----

// A hostile sheet may claim many tracks; no user keeps more regions in one file.
constexpr int kWvMaxCueTracks = 1 << 17;

struct WvCueReader {
    std::vector<_AUDIOCUETRACK> tracks;
    size_t next = 0;
};

int wvRegionProbe(_HFile* stream) {
    uint8_t head[32];
    return stream && ZKIO_Seek(stream, 0, SEEK_SET) && ZKIO_ReadData(stream, head, 32) == 32 && isBlockHeader(head)
               ? 1
               : 0;
}

void* wvRegionOpenStream(_HFile* stream, const char*) {
    WvClient client;
    client.stream = stream;
    WavpackContext* c = openTags(&client, OPEN_TAGS);
    if (!c) return nullptr;
    std::unique_ptr<WvCueReader> r;
    const int n = WavpackGetNumTagItems(c) > 0 ? WavpackGetTagItem(c, "Cuesheet", nullptr, 0) : 0;
    if (n > 0 && n <= kMaxItem) {
        std::vector<char> text(size_t(n) + 2, '\0');
        WavpackGetTagItem(c, "Cuesheet", text.data(), int(text.size()));
        const int count = std::min(AUDIOCUE_CountTracks(text.data()), kWvMaxCueTracks);
        if (count > 0) {
            r = std::make_unique<WvCueReader>();
            r->tracks.resize(size_t(count));
            r->tracks.resize(size_t(std::max(0, AUDIOCUE_GetTracks(text.data(), r->tracks.data(), count))));
            if (r->tracks.empty()) r.reset();
        }
    }
    WavpackCloseFile(c);
    return r.release();
}

void* wvRegionOpenFile(const char* name, const char* params) {
    _HFile* s = name ? ZKIO_Open(name, "r[suppress_messages=1]") : nullptr;
    if (!s) return nullptr;
    void* r = wvRegionProbe(s) ? wvRegionOpenStream(s, params) : nullptr;
    ZKIO_CloseFile(s);
    return r;
}

int64_t wvRegionCount(void* reader) {
    auto* r = static_cast<WvCueReader*>(reader);
    return r ? int64_t(r->tracks.size()) : 0;
}

int wvRegionRead(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<WvCueReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->next >= r->tracks.size()) return 1;
    const _AUDIOCUETRACK& t = r->tracks[r->next++];
    // Only a track with a pregap was a range; the others come back as markers.
    const bool range = t.begin != t.start;
    const double length = range ? (t.length < 0 ? 9.9e100 : t.length) : 0;
    *out = AUDIOREGION_CreateEx2(t.title, nullptr, nullptr, range ? AUDIOREGION_KIND_REGION : AUDIOREGION_KIND_MARKER,
                                 length);
    if (!*out) return 0;
    AUDIOREGION_SetBegin(*out, t.start);
    AUDIOREGION_SetTrackIndex(*out, 0);
    return 1;
}

int wvRegionCloseRead(void* reader) {
    delete static_cast<WvCueReader*>(reader);
    return 1;
}

struct WvCueWriter {
    _HFile* stream = nullptr;
    _AUDIOMETADATA* metadata = nullptr;
    std::vector<_AUDIOCUETRACK> tracks;
    ~WvCueWriter() {
        if (metadata) AUDIOMETADATA_Destroy(metadata);
    }
};

void* wvRegionCreate(_HFile* stream, const char* params) {
    if (!stream) return nullptr;
    const char* text = params ? params : "";
    const int hint = ZKSTRING_GetIntegerValueFromString(
        text, "numregions", ZKSTRING_GetIntegerValueFromString(text, "numregionshint", 0));
    auto w = std::make_unique<WvCueWriter>();
    w->stream = stream;
    w->tracks.reserve(size_t(std::clamp(hint, 32, kWvMaxCueTracks)));
    return w.release();
}

int wvRegionAddTrack(void*, const char* uniqId) {
    return uniqId && std::strcmp(uniqId, "default") == 0 ? 0 : -1;
}

int wvRegionSetMetadata(void* writer, _AUDIOMETADATA* metadata) {
    auto* w = static_cast<WvCueWriter*>(writer);
    if (!w) return 0;
    if (w->metadata) AUDIOMETADATA_Destroy(w->metadata);
    w->metadata = metadata ? AUDIOMETADATA_DuplicateEx(metadata, true) : nullptr;
    return 1;
}

// At most 79 bytes, cut on a character boundary; a line break would start a new cue line.
void wvCueTitle(const char* label, char (&title)[80]) {
    std::string t = label ? label : "";
    std::replace(t.begin(), t.end(), '\r', ' ');
    std::replace(t.begin(), t.end(), '\n', ' ');
    size_t n = std::min<size_t>(t.size(), sizeof title - 1);
    while (n > 0 && n < t.size() && (uint8_t(t[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(title, t.data(), n);
    title[n] = '\0';
}

int wvRegionWrite(void* writer, int, _AUDIOREGION* region) {
    auto* w = static_cast<WvCueWriter*>(writer);
    if (!w || !region) return 0;
    const unsigned kind = AUDIOREGION_Kind(region);
    const bool marker = AUDIOREGION_IsMarker(region);
    if (!marker && kind != AUDIOREGION_KIND_REGION) return 0;
    if (w->tracks.size() >= size_t(kWvMaxCueTracks)) return 0;
    _AUDIOCUETRACK t{};
    wvCueTitle(AUDIOREGION_GetLabel(region), t.title);
    t.start = std::max(0.0, AUDIOREGION_Begin(region));
    _AUDIOCUETRACK* previous = w->tracks.empty() ? nullptr : &w->tracks.back();
    if (marker) {
        t.begin = t.start;
        t.length = -1;
        if (previous && !(previous->length > 0)) previous->length = t.start - previous->begin;
    } else {
        t.length = AUDIOREGION_Length(region);
        // The pregap runs from the end of the previous track; it never starts before the audio
        // or after the track itself, which would make a sheet other tools refuse.
        const double from = previous ? previous->start + previous->length : 0;
        t.begin = std::clamp(from, 0.0, t.start);
    }
    t.pregap = t.start - t.begin;
    w->tracks.push_back(t);
    return 1;
}

std::string wvCueFileName(_HFile* stream) {
    const char* full = ZKIO_GetFileName(stream);
    std::string name = full ? full : "";
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

int wvRegionCloseWrite(void* writer) {
    std::unique_ptr<WvCueWriter> w(static_cast<WvCueWriter*>(writer));
    if (!w) return 0;
    if (w->tracks.empty()) return 1;
    WvClient client;
    client.stream = w->stream;
    WavpackContext* c = openTags(&client, OPEN_TAGS | OPEN_EDIT_TAGS);
    if (!c) return 1;
    const std::string file = wvCueFileName(w->stream);
    const int count = int(w->tracks.size());
    const int size = AUDIOCUE_RenderSize(file.c_str(), w->metadata, w->tracks.data(), count);
    std::vector<char> text(size_t(std::max(size, 0)) + 1, '\0');
    const int n = size > 0 ? AUDIOCUE_RenderToBuffer(file.c_str(), w->metadata, w->tracks.data(), count, text.data(),
                                                     int(text.size()))
                           : 0;
    bool ok = n > 0 && WavpackAppendTagItem(c, "CueSheet", text.data(), n) && WavpackWriteTag(c);
    if (!ok) ZKDEBUG_Error(-1, "wvRegionCloseWrite: the cue sheet could not be written");
    WavpackCloseFile(c);
    return 1;
}
} // namespace

extern "C" {

int AUDIOWVPACKMETA_UpdateFile(_AUDIOMETADATA* m, const char* source, const char*) {
    if (!m || !source) return 0;
    _HFile* s = ZKIO_Open(source, "u[suppress_messages=1]");
    if (!s) return 0;
    WvClient client;
    client.stream = s;
    WavpackContext* c = openTags(&client, OPEN_TAGS | OPEN_EDIT_TAGS);
    bool ok = c != nullptr;
    if (ok) {
        // Every item goes except the cue sheet, which carries the regions.
        char name[256];
        for (int i = 0; i < WavpackGetNumTagItems(c) && WavpackGetTagItemIndexed(c, i, name, sizeof name) > 0;) {
            if (isCueItem(name)) ++i;
            else if (!WavpackDeleteTagItem(c, name)) break;
        }
        while (WavpackGetNumBinaryTagItems(c) > 0 && WavpackGetBinaryTagItemIndexed(c, 0, name, sizeof name) > 0)
            if (!WavpackDeleteTagItem(c, name)) break;
        if (AUDIOMETADATA_NumFields(m) > 0) ok = appendWvTags(c, m);
        ok = ok && WavpackWriteTag(c);
        WavpackCloseFile(c);
    }
    ok = ZKIO_CloseFile(s) && ok;
    return ok ? 2 : 0;
}

const _AUDIOMETAFILTER WVPACKMetaFilter = {20,
                                           AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE | AUDIOMETAFILTER_UPDATE,
                                           "WVPACK metadata filter",
                                           "WVPACK",
                                           wvMetaReadPath,
                                           wvMetaReadHandle,
                                           wvMetaWritePath,
                                           wvMetaWriteHandle,
                                           AUDIOWVPACKMETA_UpdateFile,
                                           nullptr};

} // extern "C"

_AUDIOREGIONFILTER WVPACKRegionFilter = {
    .containerTag = 20,
    .moreContainerTags = nullptr,
    .name = "WVPACK",
    .description = "WVPACK Cuesheet",
    .fileTypeLabel = "WVPACK",
    .longDescription = "Read Cue Sheet from WvPack Files",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x1693,
    .writeSelection = 0x100001,
    .initialize = [] { return 1; },
    .finalize = [] { return 1; },
    .openFile = wvRegionOpenFile,
    .openStream = wvRegionOpenStream,
    .openOther = nullptr,
    .probe = wvRegionProbe,
    .makeFileName = nullptr,
    .countRegions = wvRegionCount,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = wvRegionRead,
    .closeReader = wvRegionCloseRead,
    .createFile = nullptr,
    .createInStream = wvRegionCreate,
    .createOther = nullptr,
    .writeRegion = wvRegionWrite,
    .addTrack = wvRegionAddTrack,
    .setTrackProperty = nullptr,
    .setMetadata = wvRegionSetMetadata,
    .closeWriter = wvRegionCloseWrite,
    .regionSize = nullptr,
};
