// Vorbis files: Ogg Vorbis read through libvorbisfile, Vorbis inside RIFF/WAVE (the old Windows
// codec's layout) read through libvorbis and libogg directly, and writing through vorbisenc into
// Ogg pages, WAVE or Matroska (muxed by libavformat).
#include "formats/filter_open.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_random.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_ogg.h"
#include "zavosignal/audio_wav.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
const int32_t AUDIO_VORBIS_NumBitRates = 21;
const int32_t AUDIO_VORBIS_BitRates[21] = {6,   8,   12,  16,  24,  32,  48,  64,  80,   96,  112,
                                           128, 160, 192, 224, 256, 320, 500, 700, 1000, 1500};
const int32_t AUDIO_VORBIS_MinChannelBitRates[21] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                     1, 2, 2, 2, 2, 2, 2, 8, 8, 8};
const int32_t AUDIO_VORBIS_MaxChannelBitRates[21] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                                     2, 2, 6, 6, 8, 8, 8, 12, 16, 32};
const int32_t AUDIO_VORBIS_MinSampleRateBitRates[21] = {8000,  8000,  8000,  8000,  11025, 11025, 16000,
                                                        22050, 22050, 22050, 32000, 32000, 44100, 44100,
                                                        44100, 44100, 44100, 48000, 48000, 48000, 48000};
const int32_t AUDIO_VORBIS_MaxSampleRateBitRates[21] = {8000,  11025, 16000, 22050,  32000,  44100,  44100,
                                                        48000, 48000, 48000, 48000,  48000,  48000,  96000,
                                                        96000, 96000, 96000, 192000, 192000, 192000, 192000};
const int32_t AUDIO_VORBIS_PreferredBitRates[33] = {0,    64,   128,  144,  192,  256,  320,  384,  448,
                                                    512,  576,  576,  576,  1024, 1280, 1280, 1500, 1500,
                                                    1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500,
                                                    1500, 1500, 1500, 1500, 1500, 1500};
}

namespace {

using zavo::formats::OpenAttempt;

constexpr int kChunkFrames = 1024;
constexpr int kMaxHoles = 128;

std::string lowerText(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool hasKey(const char* params, const char* key) {
    return params && *params && ZKSTRING_HasParam(params, key);
}

double number(const char* params, const char* key, double def) {
    return hasKey(params, key) ? ZKSTRING_GetDoubleValueFromString(params, key, def) : def;
}

// The value of the last key of the list that is present, or def.
double lastOf(const char* params, std::initializer_list<const char*> keys, double def) {
    for (const char* k : keys)
        def = number(params, k, def);
    return def;
}

std::string textOf(const char* params, std::initializer_list<const char*> keys, std::string def) {
    for (const char* k : keys) {
        if (!hasKey(params, k)) continue;
        char buffer[64] = {0};
        ZKSTRING_GetStringValueFromString(params, k, "", buffer, sizeof buffer);
        def = buffer;
    }
    return def;
}

// ---- libvorbisfile over a stream ----

size_t vfRead(void* ptr, size_t size, size_t count, void* handle) {
    if (size == 0 || count == 0) return 0;
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(handle), ptr, int64_t(size * count));
    return n > 0 ? size_t(n) / size : 0;
}

int vfSeek(void* handle, ogg_int64_t offset, int whence) {
    return ZKIO_Seek(static_cast<_HFile*>(handle), offset, whence) ? 0 : 1;
}

long vfTell(void* handle) {
    return long(ZKIO_FilePosition(static_cast<_HFile*>(handle)));
}

const ov_callbacks kCallbacks = {vfRead, vfSeek, nullptr, vfTell};

std::string readerParams(long nominal, long upper, long lower) {
    char text[200];
    auto k = [](long v) { return (unsigned long)(v > 0 ? v / 1000 : 0); };
    if (nominal < 1) std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%lu,use_vbr=%d", "vbr", k(nominal), 1);
    else if (nominal == upper && nominal == lower)
        std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%lu,use_vbr=%d", "cbr", k(nominal), 0);
    else if (lower < 0 || upper < 0)
        std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%lu,use_vbr=%d", "vbr", k(nominal), 1);
    else
        std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%lu,max_bitrate=%lu,min_bitrate=%lu,use_vbr=%d", "abr",
                      k(nominal), k(upper), k(lower), 1);
    return text;
}

// ---- Ogg Vorbis reading ----

struct OggReader {
    OggVorbis_File vf{};
    bool open = false;
    _HFile* stream = nullptr;
    int channels = 0;
    long rate = 0;
    int64_t total = -1;
    bool ended = false;
    ~OggReader() {
        if (open) ov_clear(&vf);
    }
};

int initializeVorbis(void) {
    return 1;
}

bool probeVorbis(_HFile* stream) {
    OggVorbis_File vf;
    if (!stream || ov_test_callbacks(stream, &vf, nullptr, 0, kCallbacks) != 0) return false;
    ov_clear(&vf);
    return true;
}

void* openVorbis(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<OggReader> attempt(error);
    OggReader* r = attempt.get();
    if (!r) return nullptr;
    r->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!r->stream || !ZKIO_Seek(r->stream, 0, 0)) return attempt.fail("INVALID FILE HANDLE", 16);
    if (ov_open_callbacks(r->stream, &r->vf, nullptr, 0, kCallbacks) != 0)
        return attempt.fail("OGG Vorbis: no Vorbis stream", 4);
    r->open = true;
    const vorbis_info* vi = ov_info(&r->vf, -1);
    if (!vi || vi->channels < 1 || vi->channels > AUDIO_MAX_CHANNELS || vi->rate < AUDIO_MIN_SAMPLE_RATE ||
        vi->rate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail("OGG Vorbis: unusable stream format", 128);
    r->channels = vi->channels;
    r->rate = vi->rate;
    // The length counts the links up to the first one at another rate, where reading ends.
    int64_t total = -1;
    if (ov_seekable(&r->vf)) {
        total = 0;
        for (long i = 0; i < ov_streams(&r->vf); ++i) {
            const vorbis_info* link = ov_info(&r->vf, int(i));
            const ogg_int64_t n = ov_pcm_total(&r->vf, int(i));
            if (!link || link->rate != vi->rate || n < 0) break;
            total += n;
        }
    }
    r->total = total > 0 ? total : -1;
    // libvorbisfile leaves a chain whose links differ positioned past its first link.
    if (ov_seekable(&r->vf) && ov_streams(&r->vf) > 1 && ov_raw_seek(&r->vf, 0) != 0)
        return attempt.fail("OGG Vorbis: cannot reach the first link", 128);
    _audio_format f{};
    AUDIO_FormatEx(&f, int(vi->rate), vi->channels, 16);
    f.containerTag = 14;
    f.coderTag = 68;
    f.mimeType = format->mimeType;
    f.formatParams = GetBString(readerParams(vi->bitrate_nominal, vi->bitrate_upper, vi->bitrate_lower).c_str(), 1);
    *format = f;
    return attempt.release();
}

int closeVorbisReader(void* handle) {
    delete static_cast<OggReader*>(handle);
    return 1;
}

int64_t readVorbis(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<OggReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    int64_t done = 0;
    int holes = 0;
    while (done < frames && !r->ended) {
        float** pcm = nullptr;
        int link = 0;
        const int want = int(std::min<int64_t>(frames - done, 1 << 20));
        const long n = ov_read_float(&r->vf, &pcm, want, &link);
        if (n == OV_HOLE) {
            if (++holes > kMaxHoles) break;
            continue;
        }
        if (n <= 0) {
            r->ended = n == 0 || r->ended;
            break;
        }
        holes = 0;
        const vorbis_info* vi = ov_info(&r->vf, link);
        // A link at another rate cannot continue this signal.
        if (!vi || vi->rate != r->rate) {
            r->ended = true;
            break;
        }
        const int ch = r->channels;
        const int have = vi->channels > 0 && vi->channels < ch ? vi->channels : ch;
        float* out = buffer + done * ch;
        if (have == 2 && ch == 2) {
            const float* left = pcm[0];
            const float* right = pcm[1];
            for (long i = 0; i < n; ++i) {
                out[2 * i] = left[i];
                out[2 * i + 1] = right[i];
            }
        } else {
            for (int c = 0; c < ch; ++c) {
                const float* from = c < have ? pcm[c] : nullptr;
                for (long i = 0; i < n; ++i)
                    out[i * ch + c] = from ? from[i] : 0.0f;
            }
        }
        done += n;
    }
    return done;
}

int rewindVorbis(void* handle) {
    auto* r = static_cast<OggReader*>(handle);
    if (!r) return 0;
    r->ended = false;
    if (ov_seekable(&r->vf)) return ov_pcm_seek(&r->vf, 0) == 0 ? 1 : 0;
    return ZKIO_Seek(r->stream, 0, 0);
}

int64_t lengthVorbis(void* handle) {
    auto* r = static_cast<OggReader*>(handle);
    return r ? r->total : -1;
}

// ---- Encoding ----

struct Settings {
    int nominal = 128;
    int maximum = -1;
    int minimum = -1;
    double quality = 0.4;
    std::string mode = "vbr";
};

struct Encoder {
    vorbis_info vi{};
    vorbis_comment vc{};
    vorbis_dsp_state vd{};
    vorbis_block vb{};
    bool info = false, dsp = false, block = false;
    int channels = 0;
    int64_t frames = 0;

    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (block) vorbis_block_clear(&vb);
        if (dsp) vorbis_dsp_clear(&vd);
        if (info) {
            vorbis_comment_clear(&vc);
            vorbis_info_clear(&vi);
        }
    }
};

// Sets the encoder up; the format's parameter text names the mode (and rates) used. 0 on
// success, else the open error.
int setUpEncoder(Encoder* e, _audio_format* format, const char* params, bool matroska) {
    Settings s;
    const char* fp = format->formatParams && *format->formatParams ? format->formatParams : nullptr;
    if (matroska) {
        s.mode = textOf(params, {"vbr_mode", "mode"}, "vbr");
        s.quality = lastOf(params, {"quality", "bquality"}, 0.4);
        const double nominal = lastOf(params, {"bitrate", "brate"}, -1);
        const double maximum = lastOf(params, {"max_bitrate"}, -1);
        const double minimum = lastOf(params, {"min_bitrate"}, -1);
        s.nominal = nominal > 0 ? int(nominal * 1000) : -1;
        s.maximum = maximum > 0 ? int(maximum * 1000) : -1;
        s.minimum = minimum > 0 ? int(minimum * 1000) : -1;
        if (s.maximum > 0 && s.minimum > 0 && s.minimum > s.maximum) std::swap(s.minimum, s.maximum);
    } else {
        double nominal = 128, maximum = -1, minimum = -1;
        if (fp) {
            nominal = number(fp, "bitrate", number(fp, "brate", 128));
            maximum = number(fp, "max_brate", number(fp, "max_bitrate", -1));
            minimum = number(fp, "min_brate", number(fp, "min_bitrate", -1));
            s.mode = textOf(fp, {"vbr_mode"}, "vbr");
        }
        nominal = lastOf(params, {"brate", "bitrate", "nominal_bitrate"}, nominal);
        maximum = lastOf(params, {"max_bitrate", "max_rate"}, maximum);
        minimum = lastOf(params, {"min_bitrate", "min_rate"}, minimum);
        s.quality = lastOf(params, {"quality", "base_quality", "vbr_quality", "bquality"}, 0.4);
        s.mode = textOf(params, {"mode", "enc_mode", "encmode", "vbr_mode"}, s.mode);
        s.nominal = int(nominal * 1000);
        if (minimum > 0) {
            s.minimum = int(minimum * 1000);
            s.maximum = maximum > 0 ? int(maximum * 1000) : -1;
            if (s.maximum < s.minimum) std::swap(s.minimum, s.maximum);
        } else {
            s.minimum = -1;
            s.maximum = maximum > 0 ? int(maximum * 1000) : -1;
        }
    }
    s.quality = std::clamp(s.quality, -0.1, 1.0);
    s.mode = lowerText(s.mode.substr(0, 31));
    const int channels = format->numChannels;
    const long rate = format->sampleRate;
    if (channels < 1 || channels > 2) return 0x10000;
    vorbis_info_init(&e->vi);
    vorbis_comment_init(&e->vc);
    e->info = true;
    int ret = 0;
    const bool fallback = !matroska && s.nominal <= 0;
    if (s.mode == "abr" && !fallback) {
        ret = vorbis_encode_init(&e->vi, channels, rate, s.maximum, s.nominal, s.minimum);
    } else if (s.mode == "cbr" && !fallback) {
        for (;;) {
            ret = vorbis_encode_init(&e->vi, channels, rate, s.nominal, s.nominal, s.nominal);
            if (ret != OV_EIMPL || s.nominal <= 4000) break;
            vorbis_info_clear(&e->vi);
            vorbis_info_init(&e->vi);
            s.nominal -= 1000;
        }
        if (ret == OV_EIMPL) ret = -1;
    } else if (s.mode == "vbrapprox") {
        ret = vorbis_encode_setup_managed(&e->vi, channels, rate, -1, s.nominal, -1);
        if (ret == 0) ret = vorbis_encode_ctl(&e->vi, OV_ECTL_RATEMANAGE2_SET, nullptr);
        if (ret == 0) ret = vorbis_encode_setup_init(&e->vi);
    } else {
        ret = vorbis_encode_init_vbr(&e->vi, channels, rate, float(s.quality));
    }
    if (ret != 0) {
        ZKDEBUG_Error(-1, "Vorbis: the encoder refuses the settings (%d)", ret);
        return 256;
    }
    vorbis_comment_add_tag(&e->vc, "ENCODER", vorbis_version_string());
    if (vorbis_analysis_init(&e->vd, &e->vi) != 0) return 256;
    e->dsp = true;
    if (vorbis_block_init(&e->vd, &e->vb) != 0) return 256;
    e->block = true;
    e->channels = channels;
    char text[200];
    auto k = [](int v) { return v / 1000; };
    if (s.mode == "cbr")
        std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%d,use_vbr=%d", "cbr", k(s.nominal), 0);
    else if (s.mode == "vbrapprox")
        std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%d,use_vbr=%d", "vbrapprox", k(s.nominal), 1);
    else if (s.mode == "abr")
        std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%d,max_bitrate=%d,min_bitrate=%d,use_vbr=%d", "abr",
                      k(s.nominal), k(s.maximum), k(s.minimum), 1);
    else std::snprintf(text, sizeof text, "vbr_mode=%s,bitrate=%d,use_vbr=%d", "vbr", k(s.nominal), 1);
    format->coderTag = 68;
    format->bitsPerSample = 16;
    format->formatParams = GetBString(text, 1);
    return 0;
}

// Feeds frames (0: the end) and hands every packet to sink; false when sink failed.
template <typename Sink> bool encode(Encoder* e, const float* in, int64_t frames, Sink&& sink) {
    int64_t done = 0;
    do {
        const int n = int(std::min<int64_t>(kChunkFrames, frames - done));
        if (n > 0) {
            float** buffers = vorbis_analysis_buffer(&e->vd, n);
            const float* src = in + done * e->channels;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < e->channels; ++c)
                    buffers[c][i] = src[i * e->channels + c];
        }
        vorbis_analysis_wrote(&e->vd, n);
        done += n;
        e->frames += n;
        while (vorbis_analysis_blockout(&e->vd, &e->vb) == 1) {
            vorbis_analysis(&e->vb, nullptr);
            vorbis_bitrate_addblock(&e->vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&e->vd, &op) == 1)
                if (!sink(op)) return false;
        }
    } while (done < frames);
    return true;
}

// ---- Ogg and WAVE writing ----

struct OggWriter {
    _AUDIOFILE* file = nullptr;
    Encoder enc;
    ogg_stream_state os{};
    bool stream = false;
    bool wav = false;
    bool ended = false;
    int64_t dataPos = -1;
    int64_t dataStart = 0;
    int64_t factPos = -1;
    ~OggWriter() {
        if (stream) ogg_stream_clear(&os);
    }
};

bool writePage(_AUDIOFILE* file, const ogg_page& page) {
    return AUDIO_WriteDataEx(file, page.header, page.header_len, 0) == page.header_len &&
           AUDIO_WriteDataEx(file, page.body, page.body_len, 0) == page.body_len;
}

bool writeHeaders(OggWriter* w) {
    ogg_packet id, comment, code;
    if (vorbis_analysis_headerout(&w->enc.vd, &w->enc.vc, &id, &comment, &code) != 0) return false;
    ogg_stream_packetin(&w->os, &id);
    ogg_stream_packetin(&w->os, &comment);
    ogg_stream_packetin(&w->os, &code);
    ogg_page page;
    while (ogg_stream_flush(&w->os, &page))
        if (!writePage(w->file, page)) return false;
    return true;
}

bool oggSink(OggWriter* w, ogg_packet& op) {
    ogg_stream_packetin(&w->os, &op);
    ogg_page page;
    while (!w->ended && ogg_stream_pageout(&w->os, &page)) {
        if (!writePage(w->file, page)) return false;
        if (ogg_page_eos(&page)) w->ended = true;
    }
    return true;
}

bool finishStream(OggWriter* w) {
    if (w->ended) return true;
    const bool ok = encode(&w->enc, nullptr, 0, [w](ogg_packet& op) { return oggSink(w, op); });
    // Whatever the encoder left unpaged.
    ogg_page page;
    while (!w->ended && ogg_stream_flush(&w->os, &page)) {
        if (!writePage(w->file, page)) return false;
        if (ogg_page_eos(&page)) w->ended = true;
    }
    w->ended = true;
    return ok;
}

void putLE16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void putLE32(std::vector<uint8_t>& v, uint32_t x) {
    putLE16(v, x);
    putLE16(v, x >> 16);
}

void* openWriter(_AUDIOFILE* file, _audio_format* format, const char* params, int* error, bool wav) {
    OpenAttempt<OggWriter> attempt(error);
    OggWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !AUDIO_GetFileHandle(file) || !format) return attempt.fail("INVALID FILE HANDLE", wav ? 32 : 16);
    w->file = file;
    w->wav = wav;
    const int code = setUpEncoder(&w->enc, format, params, false);
    if (code != 0) return attempt.fail("Vorbis: encoder set-up failed", code);
    // Serials from the kit's generator: other code reseeds rand().
    const int serial = wav ? 0 : int(ZKRANDOM_Next32(ZKRANDOM_Global()) & 0x7FFFFFFF);
    if (ogg_stream_init(&w->os, serial) != 0) return attempt.fail("Vorbis: no Ogg stream", 8);
    w->stream = true;
    if (wav) {
        std::vector<uint8_t> h = {'R', 'I', 'F', 'F'};
        putLE32(h, 0xFFFFFFFFu);
        h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        putLE32(h, 26);
        putLE16(h, 0x674F);
        putLE16(h, uint32_t(format->numChannels));
        putLE32(h, uint32_t(format->sampleRate));
        const long nominal = w->enc.vi.bitrate_nominal;
        putLE32(h, nominal >= 1 ? uint32_t(nominal / 8) : uint32_t(format->numChannels * format->sampleRate * 2));
        putLE16(h, 1);
        putLE16(h, 16);
        putLE16(h, 8);
        putLE32(h, 0x20020201u);
        putLE32(h, 0x20011231u);
        w->factPos = int64_t(h.size()) + 8;
        h.insert(h.end(), {'f', 'a', 'c', 't'});
        putLE32(h, 4);
        putLE32(h, 0);
        w->dataPos = int64_t(h.size());
        h.insert(h.end(), {'d', 'a', 't', 'a'});
        putLE32(h, 0xFFFFFFFFu);
        w->dataStart = int64_t(h.size());
        if (AUDIO_WriteDataEx(file, h.data(), int64_t(h.size()), 0) != int64_t(h.size()))
            return attempt.fail("WAV Vorbis: cannot write the header", 32);
        format->containerTag = 3;
    } else {
        format->containerTag = 14;
    }
    if (!writeHeaders(w)) return attempt.fail("Vorbis: cannot write the header pages", 256);
    return attempt.release();
}

void* openVorbisWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                      const char* params, int* error) {
    return openWriter(file, format, params, error, false);
}

void* openWavVorbisWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                         _audio_format* format, const char* params, int* error) {
    return openWriter(file, format, params, error, true);
}

int64_t writeVorbis(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<OggWriter*>(handle);
    if (!w) return -1;
    if (!buffer || frames <= 0) {
        finishStream(w);
        return 0;
    }
    if (w->ended) return -1;
    if (!encode(&w->enc, buffer, frames, [w](ogg_packet& op) { return oggSink(w, op); })) return -1;
    return frames;
}

uint32_t clamp32(int64_t v) {
    return v < 0 ? 0u : v > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(v);
}

int closeVorbisWriter(void* handle) {
    auto* w = static_cast<OggWriter*>(handle);
    if (!w) return 0;
    bool ok = finishStream(w);
    if (w->wav) {
        _HFile* s = AUDIO_GetFileHandle(w->file);
        const int64_t dataEnd = AUDIO_FilePosition(w->file);
        if (dataEnd & 1) {
            const uint8_t pad = 0;
            ok = AUDIO_WriteDataEx(w->file, &pad, 1, 0) == 1 && ok;
        }
        const int64_t end = AUDIO_FilePosition(w->file);
        // The pad byte follows the chunk; it is not part of its size.
        ok = ok && s && end > 0 && ZKIO_Seek(s, w->dataPos + 4, 0) &&
             ZKIO_PutLEu32(s, clamp32(dataEnd - w->dataStart)) && ZKIO_Seek(s, w->factPos, 0) &&
             ZKIO_PutLEu32(s, clamp32(w->enc.frames)) && ZKIO_Seek(s, 4, 0) && ZKIO_PutLEu32(s, clamp32(end - 8)) &&
             ZKIO_Seek(s, end, 0) && ZKIO_Flush(s);
    }
    delete w;
    return ok ? 1 : 0;
}

// ---- WAVE Vorbis reading ----

uint32_t le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool vorbisTag(uint16_t tag) {
    tag &= uint16_t(~0x20u);
    return tag == 0x674F || tag == 0x6750 || tag == 0x6751;
}

struct WavLayout {
    uint16_t tag = 0;
    uint16_t channels = 0;
    int64_t dataStart = -1;
    int64_t dataEnd = -1;
    int64_t fact = 0;
};

// Walks the RIFF chunks up to "data" (or only up to "fmt " when probing); every size is bounded
// by the file.
bool readLayout(_HFile* s, WavLayout* out, bool toData) {
    uint8_t h[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, 12) != 12) return false;
    if ((memcmp(h, "RIFF", 4) && memcmp(h, "riff", 4)) || (memcmp(h + 8, "WAVE", 4) && memcmp(h + 8, "wave", 4)))
        return false;
    const int64_t size = ZKIO_FileSize(s);
    int64_t at = 12;
    bool fmt = false;
    while (size <= 0 || at + 8 <= size) {
        uint8_t c[8];
        if (!ZKIO_Seek(s, at, 0) || ZKIO_ReadData(s, c, 8) != 8) return false;
        const int64_t length = le32(c + 4);
        const int64_t body = at + 8;
        if (!memcmp(c, "fmt ", 4)) {
            uint8_t f[20] = {0};
            const int64_t take = std::min<int64_t>(length, 20);
            if (take < 4 || ZKIO_ReadData(s, f, take) != take) return false;
            out->tag = uint16_t(f[0] | f[1] << 8);
            out->channels = uint16_t(f[2] | f[3] << 8);
            if (!vorbisTag(out->tag)) return false;
            fmt = true;
            if (!toData) return true;
        } else if (!memcmp(c, "fact", 4) && length >= 4) {
            uint8_t f[4];
            if (ZKIO_ReadData(s, f, 4) != 4) return false;
            out->fact = le32(f);
        } else if (!memcmp(c, "data", 4)) {
            if (!fmt) return false;
            out->dataStart = body;
            out->dataEnd = size > 0 ? std::min<int64_t>(body + length, size) : body + length;
            return out->dataEnd > out->dataStart;
        }
        at = body + length + (length & 1);
    }
    return false;
}

bool probeWavVorbis(_HFile* stream) {
    WavLayout l;
    return stream && readLayout(stream, &l, false);
}

struct WavReader {
    _HFile* stream = nullptr;
    WavLayout layout;
    int64_t position = 0;
    int serial = 0;
    bool started = false;
    ogg_sync_state sync{};
    ogg_stream_state os{};
    vorbis_info vi{};
    vorbis_comment vc{};
    vorbis_dsp_state vd{};
    vorbis_block vb{};
    bool synthesis = false;
    int channels = 0;
    int64_t delivered = 0;
    bool ready = false;

    WavReader() {
        ogg_sync_init(&sync);
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~WavReader() {
        if (synthesis) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        if (started) ogg_stream_clear(&os);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        ogg_sync_clear(&sync);
    }
};

// The next page of the Vorbis stream into its stream state; false at the end of the data.
bool nextPage(WavReader* r) {
    ogg_page page;
    for (;;) {
        const int got = ogg_sync_pageout(&r->sync, &page);
        if (got > 0) {
            if (!r->started) {
                if (!ogg_page_bos(&page)) continue;
                r->serial = ogg_page_serialno(&page);
                if (ogg_stream_init(&r->os, r->serial) != 0) return false;
                r->started = true;
            }
            if (ogg_page_serialno(&page) != r->serial) continue;
            ogg_stream_pagein(&r->os, &page);
            return true;
        }
        if (got < 0) continue;
        const int64_t left = r->layout.dataEnd - r->position;
        if (left <= 0) return false;
        const int64_t take = std::min<int64_t>(left, 4096);
        char* buffer = ogg_sync_buffer(&r->sync, long(take));
        if (!buffer || !ZKIO_Seek(r->stream, r->position, 0)) return false;
        const int64_t n = ZKIO_ReadData(r->stream, buffer, take);
        if (n <= 0) return false;
        ogg_sync_wrote(&r->sync, long(n));
        r->position += n;
    }
}

// The three header packets; with decode false they are only passed over (after a restart).
bool readHeaders(WavReader* r, bool decode) {
    int count = 0;
    ogg_packet op;
    while (count < 3) {
        const int got = r->started ? ogg_stream_packetout(&r->os, &op) : 0;
        if (got < 0) return false;
        if (got == 0) {
            if (!nextPage(r)) return false;
            continue;
        }
        if (decode && vorbis_synthesis_headerin(&r->vi, &r->vc, &op) != 0) return false;
        ++count;
    }
    return true;
}

void* openWavVorbis(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<WavReader> attempt(error);
    WavReader* r = attempt.get();
    if (!r) return nullptr;
    r->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!r->stream) return attempt.fail("INVALID FILE HANDLE", 16);
    if (!readLayout(r->stream, &r->layout, true) || r->layout.channels == 0)
        return attempt.fail("WAV Vorbis: not a Vorbis WAVE file", 4);
    r->position = r->layout.dataStart;
    if (!readHeaders(r, true)) return attempt.fail("WAV Vorbis: no Vorbis headers in the data", 4);
    if (r->vi.channels < 1 || r->vi.channels > AUDIO_MAX_CHANNELS || r->vi.rate < AUDIO_MIN_SAMPLE_RATE ||
        r->vi.rate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail("WAV Vorbis: unusable stream format", 4);
    if (vorbis_synthesis_init(&r->vd, &r->vi) != 0) return attempt.fail("WAV Vorbis: no decoder", 8);
    vorbis_block_init(&r->vd, &r->vb);
    r->synthesis = true;
    r->channels = r->vi.channels;
    r->ready = true;
    _audio_format f{};
    AUDIO_FormatEx(&f, int(r->vi.rate), r->vi.channels, 16);
    f.containerTag = 3;
    f.coderTag = 68;
    f.mimeType = format->mimeType;
    f.formatParams =
        GetBString(readerParams(r->vi.bitrate_nominal, r->vi.bitrate_upper, r->vi.bitrate_lower).c_str(), 1);
    *format = f;
    return attempt.release();
}

int closeWavVorbis(void* handle) {
    delete static_cast<WavReader*>(handle);
    return 1;
}

// Decodes up to frames frames into buffer (null: dropped); answers the frames produced.
int64_t decodeWav(WavReader* r, float* buffer, int64_t frames) {
    if (!r || !r->ready || frames <= 0) return 0;
    int64_t done = 0;
    ogg_packet op;
    while (done < frames) {
        float** pcm = nullptr;
        const int have = vorbis_synthesis_pcmout(&r->vd, &pcm);
        if (have > 0) {
            const int n = int(std::min<int64_t>(have, frames - done));
            if (buffer) {
                float* out = buffer + done * r->channels;
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < r->channels; ++c)
                        out[i * r->channels + c] = pcm[c][i];
            }
            vorbis_synthesis_read(&r->vd, n);
            done += n;
            continue;
        }
        const int got = ogg_stream_packetout(&r->os, &op);
        if (got > 0) {
            if (vorbis_synthesis(&r->vb, &op) == 0) vorbis_synthesis_blockin(&r->vd, &r->vb);
            continue;
        }
        if (got < 0) continue;
        if (!nextPage(r)) break;
    }
    r->delivered += done;
    return done;
}

int64_t readWavVorbis(void* handle, float* buffer, int64_t frames) {
    return buffer ? decodeWav(static_cast<WavReader*>(handle), buffer, frames) : 0;
}

int rewindWavVorbis(void* handle) {
    auto* r = static_cast<WavReader*>(handle);
    if (!r || !r->ready) return 0;
    ogg_sync_reset(&r->sync);
    ogg_stream_reset(&r->os);
    vorbis_synthesis_restart(&r->vd);
    r->position = r->layout.dataStart;
    r->delivered = 0;
    return readHeaders(r, false) ? 1 : 0;
}

int seekWavVorbis(void* handle, int64_t frame) {
    auto* r = static_cast<WavReader*>(handle);
    if (!r || frame < 0) return 0;
    if (frame < r->delivered && !rewindWavVorbis(r)) return 0;
    while (r->delivered < frame)
        if (decodeWav(r, nullptr, frame - r->delivered) == 0) break;
    return 1;
}

int64_t lengthWavVorbis(void* handle) {
    auto* r = static_cast<WavReader*>(handle);
    return r ? r->layout.fact : 0;
}

// ---- Matroska writing ----

int mkvRead(void* opaque, uint8_t* buffer, int size) {
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(opaque), buffer, size);
    return n < 0 ? -5 : n == 0 ? AVERROR_EOF : int(n);
}

int mkvWrite(void* opaque, uint8_t* buffer, int size) {
    const int64_t n = ZKIO_WriteData(static_cast<_HFile*>(opaque), buffer, size);
    return n <= 0 ? AVERROR_EOF : int(n);
}

int64_t mkvSeek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<_HFile*>(opaque);
    if (whence & AVSEEK_SIZE) return ZKIO_FileSize(s);
    whence &= ~AVSEEK_FORCE;
    if (!ZKIO_Seek(s, offset, whence)) return -1;
    return ZKIO_FilePosition(s);
}

struct MkvWriter {
    _HFile* stream = nullptr;
    AVFormatContext* context = nullptr;
    AVIOContext* io = nullptr;
    AVStream* avStream = nullptr;
    AVPacket* packet = nullptr;
    Encoder enc;
    int rate = 0;
    int64_t previous = 0;
    bool ready = false;
    bool headerWritten = false;
    bool ended = false;
    bool failed = false;

    ~MkvWriter() {
        if (packet) av_packet_free(&packet);
        if (context) avformat_free_context(context);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

bool mkvSink(MkvWriter* w, ogg_packet& op) {
    AVPacket* p = w->packet;
    av_packet_unref(p);
    if (av_new_packet(p, int(op.bytes)) < 0) return false;
    memcpy(p->data, op.packet, size_t(op.bytes));
    p->stream_index = 0;
    const int64_t g = op.granulepos;
    const int64_t duration = g >= 0 && w->previous >= 0 && g - w->previous > 0 ? g - w->previous : 0;
    p->pts = p->dts = w->previous;
    p->duration = duration;
    if (g >= 0) w->previous = g;
    av_packet_rescale_ts(p, AVRational{1, w->rate}, w->avStream->time_base);
    return av_interleaved_write_frame(w->context, p) >= 0;
}

void* openMkvWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    OpenAttempt<MkvWriter> attempt(error);
    MkvWriter* w = attempt.get();
    if (!w) return nullptr;
    w->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!w->stream || !format) return attempt.fail("INVALID FILE HANDLE", 16);
    const int code = setUpEncoder(&w->enc, format, params, true);
    if (code != 0) return attempt.fail("Matroska Vorbis: encoder set-up failed", code == 0x10000 ? code : 256);
    ogg_packet id, comment, codebook;
    if (vorbis_analysis_headerout(&w->enc.vd, &w->enc.vc, &id, &comment, &codebook) != 0)
        return attempt.fail("Matroska Vorbis: no headers", 256);
    // Xiph lacing of the three headers.
    std::vector<uint8_t> priv = {2};
    for (const ogg_packet* op : {&id, &comment}) {
        long n = op->bytes;
        for (; n >= 255; n -= 255)
            priv.push_back(255);
        priv.push_back(uint8_t(n));
    }
    for (const ogg_packet* op : {&id, &comment, &codebook})
        priv.insert(priv.end(), op->packet, op->packet + op->bytes);
    w->rate = format->sampleRate;
    auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
    if (!buffer) return attempt.fail("Matroska Vorbis: out of memory", 8);
    w->io = avio_alloc_context(buffer, 32768, 1, w->stream, mkvRead, mkvWrite, mkvSeek);
    if (!w->io) {
        av_free(buffer);
        return attempt.fail("Matroska Vorbis: out of memory", 8);
    }
    w->context = avformat_alloc_context();
    const AVOutputFormat* of = av_guess_format("matroska", nullptr, nullptr);
    if (!w->context || !of) return attempt.fail("Matroska Vorbis: no muxer", 32);
    w->context->oformat = of;
    w->context->pb = w->io;
    w->context->flags |= AVFMT_FLAG_CUSTOM_IO;
    w->avStream = avformat_new_stream(w->context, nullptr);
    if (!w->avStream) return attempt.fail("Matroska Vorbis: no stream", 32);
    AVCodecParameters* cp = w->avStream->codecpar;
    cp->codec_type = AVMEDIA_TYPE_AUDIO;
    cp->codec_id = AV_CODEC_ID_VORBIS;
    cp->sample_rate = format->sampleRate;
    av_channel_layout_default(&cp->ch_layout, format->numChannels);
    cp->extradata = static_cast<uint8_t*>(av_mallocz(priv.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!cp->extradata) return attempt.fail("Matroska Vorbis: out of memory", 8);
    memcpy(cp->extradata, priv.data(), priv.size());
    cp->extradata_size = int(priv.size());
    w->avStream->time_base = AVRational{1, format->sampleRate};
    if (avformat_write_header(w->context, nullptr) < 0) return attempt.fail("Matroska Vorbis: cannot write", 32);
    w->headerWritten = true;
    w->packet = av_packet_alloc();
    if (!w->packet) return attempt.fail("Matroska Vorbis: out of memory", 8);
    w->ready = true;
    format->containerTag = 30;
    format->coderTag = 68;
    return attempt.release();
}

int64_t writeMkv(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<MkvWriter*>(handle);
    if (!w || !w->ready || w->failed) return -1;
    if (!buffer || frames <= 0) return 0;
    if (!encode(&w->enc, buffer, frames, [w](ogg_packet& op) { return mkvSink(w, op); })) {
        w->failed = true;
        return -1;
    }
    return frames;
}

int closeMkv(void* handle) {
    auto* w = static_cast<MkvWriter*>(handle);
    if (!w) return 0;
    bool ok = w->ready && !w->failed;
    if (w->ready) {
        ok = encode(&w->enc, nullptr, 0, [w](ogg_packet& op) { return mkvSink(w, op); }) && ok;
        ok = av_interleaved_write_frame(w->context, nullptr) >= 0 && ok;
        ok = av_write_trailer(w->context) >= 0 && ok;
        avio_flush(w->io);
    }
    delete w;
    return ok ? 1 : 0;
}

#define VORBIS_TAG(name, container, caps, flags, description, dialog, ext)                                   \
    _sAUDIOFormatTag {                                                                                       \
        name, container, 68, description, caps, flags, nullptr, nullptr, dialog, ext                         \
    }

constexpr uint32_t kRW = AUDIO_TAG_READ | AUDIO_TAG_WRITE;

const _sAUDIOFormatTag kVorbisTags[] = {
    VORBIS_TAG("OGGVORBIS", 14, 0x3f3fff80, kRW, "OGG Vorbis", nullptr, nullptr),
    VORBIS_TAG("VORBIS", 14, 0x3f3fff80, kRW, "-", nullptr, nullptr),
};
const _sAUDIOFormatTag kWavVorbisTags[] = {
    VORBIS_TAG("WAVVORBIS", 3, 0x3f3fff80, kRW, "WAV Ogg Vorbis", nullptr, nullptr),
};
const _sAUDIOFormatTag kMkvVorbisTags[] = {
    VORBIS_TAG("MKVVORBIS", 30, 0xbf3fff80, AUDIO_TAG_WRITE, "VORBIS", "Matroska Vorbis File (*.mka)", "|mka|"),
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter VORBISFormatFilter = {"OGG Vorbis",
                                                "Filtro para leitura e escrita de arquivos no formato ogg vorbis.",
                                                "OGG Vorbis File (*.ogg)|*.ogg;*.oga",
                                                "OGG Vorbis File (*.ogg *.oga)",
                                                "|ogg|oga|",
                                                "|audio/ogg|audio/vorbis|application/ogg|",
                                                "",
                                                kVorbisTags,
                                                2,
                                                0x00010000,
                                                8192,
                                                0x3f3fff92,
                                                0x13,
                                                initializeVorbis,
                                                nullptr,
                                                probeVorbis,
                                                openVorbis,
                                                closeVorbisReader,
                                                nullptr,
                                                readVorbis,
                                                nullptr,
                                                rewindVorbis,
                                                lengthVorbis,
                                                nullptr,
                                                nullptr,
                                                openVorbisWrite,
                                                nullptr,
                                                closeVorbisWriter,
                                                nullptr,
                                                writeVorbis,
                                                nullptr};

const _sAUDIOFormatFilter WaveVorbisFormatFilter = {
    "Wav Ogg Vorbis",
    "Filtro para leitura de Ogg Vorbis embutido em container RIFF/WAVE (vorbis.acm).",
    "WAV Ogg Vorbis (*.wav)|*.wav",
    "WAV Ogg Vorbis File (*.wav)",
    "|wav|",
    nullptr,
    "",
    kWavVorbisTags,
    1,
    0x00010000,
    8192,
    0x3f3fff90,
    0x13,
    nullptr,
    nullptr,
    probeWavVorbis,
    openWavVorbis,
    closeWavVorbis,
    seekWavVorbis,
    readWavVorbis,
    nullptr,
    rewindWavVorbis,
    lengthWavVorbis,
    nullptr,
    nullptr,
    openWavVorbisWrite,
    nullptr,
    closeVorbisWriter,
    nullptr,
    writeVorbis,
    nullptr};

const _sAUDIOFormatFilter MKVVorbisFormatFilter = {
    "Matroska Vorbis",
    "Escreve audio Vorbis em container Matroska (encode com libvorbis nativo + mux via ffmpeg).",
    "",
    "Matroska Vorbis File (*.mka *.mkv)",
    "|mka|",
    nullptr,
    "",
    kMkvVorbisTags,
    1,
    0x00010000,
    8192,
    0x3f3fff92,
    0x22,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    openMkvWrite,
    nullptr,
    closeMkv,
    nullptr,
    writeMkv,
    nullptr};

} // extern "C"
