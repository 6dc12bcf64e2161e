// MP4 and QuickTime audio: one reader for AAC, ALAC and AMR-NB tracks (samples read straight from
// the file by the layer's sample tables) and one writer muxing through libavformat.
#include "codecformats/ffmpeg_internal.h"
#include "codecformats/mp4_internal.h"
#include "formats/filter_open.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_alac.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_filter.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// AMR-NB joins when its coder is part of the build.
extern "C" {
__attribute__((weak)) void* GSM_AMR_InitDecod(void);
__attribute__((weak)) void GSM_AMR_CloseDecod(void* decoder);
__attribute__((weak)) int GSM_AMR_DecodFloat(void* decoder, float* samples, const uint8_t* frame, int bad);
__attribute__((weak)) void* GSM_AMR_InitCoder(int dtx, int mode);
__attribute__((weak)) void GSM_AMR_CloseCoder(void* coder);
__attribute__((weak)) int GSM_AMR_CoderFloat(void* coder, const float* samples, uint8_t* out, int mode);
}

namespace zavo::mp4 {

bool writeGaplessItem(_HFile* stream, uint32_t delay, uint32_t padding, uint64_t length);

namespace {

using zavo::formats::OpenAttempt;

enum Kind { kAac, kAlac, kAmr };

constexpr int kErrMemory = 8;
constexpr int kErrNoFile = 16;
constexpr int kErrOutput = 32;
constexpr int kErrTrack = 128;
constexpr int kErrFormat = 256;
constexpr int kAmrFrames = 160;
constexpr int kAmrMaxBytes = 32;

bool amrPresent() {
    return GSM_AMR_InitDecod && GSM_AMR_DecodFloat && GSM_AMR_CloseDecod && GSM_AMR_InitCoder &&
           GSM_AMR_CoderFloat && GSM_AMR_CloseCoder;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Reader {
    _AUDIOMP4FILE* file = nullptr;
    const Track* track = nullptr;
    Kind kind = kAac;
    int channels = 1;
    int sampleRate = 0;
    _AUDIOCODER* aac = nullptr;
    _ALACDECODER* alac = nullptr;
    void* amr = nullptr;
    int framesPerPacket = 1024;
    int maxPacket = 0;
    size_t next = 0; // sample index
    std::vector<uint8_t> packet;
    std::vector<float> stage;
    int stageFill = 0;
    int stagePos = 0;
    int64_t discard = 0; // values
    int64_t delivered = 0;
    bool fresh = true; // no packet decoded since the decoder started
    _AUDIOMP4GAPLESS gapless{};
    bool end = false;

    ~Reader() {
        if (aac) {
            const int errors = AUDIOCODEC_GetErrorCount(aac);
            if (errors > 0) ZKDEBUG_Warning(-1, "MP4 Decoder Frame Error Count: %d", errors);
            AUDIODECOD_Destroy(aac);
        }
        if (alac) ALACDecoderDelete(alac);
        if (amr && GSM_AMR_CloseDecod) GSM_AMR_CloseDecod(amr);
        AUDIOMP4_Close(file);
    }
};

int64_t toFrames(int64_t time, int64_t rate, int64_t scale) {
    if (scale <= 0) return 0;
    return int64_t((__int128)time * rate / scale);
}

// Track selection; on success the reader holds the track, its decoder and gapless record.
bool selectTrack(Reader* r, int wantedId, _audio_format* format, bool keep) {
    const Track* t = nullptr;
    for (const Track& c : r->file->tracks) {
        if (wantedId > 0 && c.id != wantedId) continue;
        if (!c.sound) continue;
        if (!std::strcmp(c.kind, "alac") || !std::strcmp(c.kind, "mp4a") || !std::strcmp(c.kind, "samr")) {
            t = &c;
            break;
        }
    }
    if (!t) {
        ZKDEBUG_Log(0, "selectTrack: no usable audio track");
        return false;
    }
    if (t->timeScale <= 0 || t->samples.empty()) {
        ZKDEBUG_Log(0, "selectTrack: the track has no time scale or no samples");
        return false;
    }
    _audio_format f{};
    if (!std::strcmp(t->kind, "alac")) {
        if (t->config.size() < 24) {
            ZKDEBUG_Log(0, "selectTrack: ALAC configuration under 24 bytes");
            return false;
        }
        const uint8_t* c = t->config.data() + t->config.size() - 24;
        const uint32_t frameLength = be32(c);
        const int depth = c[5];
        const int channels = c[9];
        const uint32_t maxFrameBytes = be32(c + 12);
        const uint32_t rate = be32(c + 20);
        if (channels < 1 || channels > 8 || frameLength < 1 || frameLength > 65536 || rate == 0 || rate > 1000000) {
            ZKDEBUG_Log(0, "selectTrack: ALAC configuration out of range");
            return false;
        }
        AUDIO_FormatEx(&f, int(rate), channels, depth);
        f.coderTag = 99;
        r->kind = kAlac;
        r->framesPerPacket = int(frameLength);
        r->maxPacket = maxFrameBytes ? int(std::min<uint32_t>(maxFrameBytes, 64u << 20))
                                     : ALACEncoderMaxPacketSize(depth, channels);
        if (keep) {
            r->alac = ALACDecoderNew();
            if (!r->alac || !ALACDecoderInit(r->alac, c, 24, &f)) {
                ZKDEBUG_Log(0, "selectTrack: the ALAC decoder refuses the configuration");
                return false;
            }
        }
    } else if (!std::strcmp(t->kind, "samr")) {
        if (!amrPresent()) {
            ZKDEBUG_Log(0, "selectTrack: AMR-NB tracks need the AMR-NB coder, which is not part of this build");
            return false;
        }
        AUDIO_FormatEx(&f, 8000, 1, 16);
        f.coderTag = 34;
        r->kind = kAmr;
        r->framesPerPacket = kAmrFrames;
        r->maxPacket = kAmrMaxBytes;
        if (keep) {
            r->amr = GSM_AMR_InitDecod();
            if (!r->amr) return false;
        }
    } else {
        if (!ZKSETTINGS_GetBoolEx(nullptr, "libmirva.use_legacy_mp4_decoder=[0]")) {
            ZKDEBUG_Log(0, "selectTrack: AAC tracks are left to the FFmpeg filter");
            return false;
        }
        if (t->config.empty()) {
            ZKDEBUG_Log(0, "selectTrack: AAC track without a decoder configuration");
            return false;
        }
        r->kind = kAac;
        _AUDIOCODER* d = nullptr;
        // libavcodec first, as the rest of the system decodes; FAAD2 when it refuses.
        for (const char* name : {"FDKAAC", "AAC[remapchannels=1]"}) {
            _audio_format probe{};
            d = AUDIODECOD_Create(&probe, "%s", name);
            if (!d) continue;
            _audio_format got{};
            if (AUDIODECOD_SetSpecificInfo(d, t->config.data(), int(t->config.size())) &&
                AUDIODECOD_GetAudioFormat(d, &got) && got.numChannels > 0 && got.sampleRate > 0) {
                f = got;
                break;
            }
            AUDIODECOD_Destroy(d);
            d = nullptr;
        }
        if (!d) {
            ZKDEBUG_Log(0, "selectTrack: no decoder accepts the AAC configuration");
            return false;
        }
        if (f.numChannels > 2 || f.coderTag == 133) {
            ZKDEBUG_Log(0, "selectTrack: AAC with %d channels or HE-AAC is left to the FFmpeg filter", f.numChannels);
            AUDIODECOD_Destroy(d);
            return false;
        }
        const char* profile = f.coderTag == 129 ? "MAIN" : f.coderTag == 131 ? "SSR" : f.coderTag == 132 ? "LTP" : "LOW";
        char params[96];
        std::snprintf(params, sizeof params, "bitrate=%d,profile=%s", int(t->bitRate / 1000), profile);
        f.formatParams = GetBString(params, 1);
        const int values = AUDIOCODEC_GetMaxSamplesPerFrame(d);
        r->framesPerPacket = std::max(1024, values > 0 ? values / f.numChannels : 1024);
        r->maxPacket = 0;
        if (keep) r->aac = d;
        else AUDIODECOD_Destroy(d);
    }
    r->track = t;
    r->channels = std::max<int>(1, f.numChannels);
    r->sampleRate = f.sampleRate;
    // Gapless record: the item, else the edit list, else the whole track.
    const int64_t trackLength = toFrames(t->duration, f.sampleRate, t->timeScale);
    _AUDIOMP4GAPLESS g{};
    bool have = AUDIOMP4_ReadGapLessInfo(r->file, &g) && int64_t(g.total) == trackLength;
    if (!have && t->hasEdit && r->file->movieTimeScale > 0) {
        const int64_t delay = toFrames(t->editMediaTime, f.sampleRate, t->timeScale);
        int64_t length = toFrames(t->editDuration, f.sampleRate, r->file->movieTimeScale);
        // An edit that reaches the end within one movie tick keeps the whole rest of the track.
        const int64_t tick = f.sampleRate / r->file->movieTimeScale + 1;
        if (std::llabs(trackLength - delay - length) <= tick) length = trackLength - delay;
        if (delay >= 0 && length > 0 && delay <= UINT32_MAX && delay + length <= trackLength) {
            g.delay = uint32_t(delay);
            g.length = uint64_t(length);
            g.padding = uint32_t(std::min<int64_t>(UINT32_MAX, trackLength - delay - length));
            g.total = uint64_t(trackLength);
            have = true;
        }
    }
    if (!have) g = _AUDIOMP4GAPLESS{0, 0, uint64_t(trackLength), uint64_t(trackLength)};
    r->gapless = g;
    if (format) *format = f;
    return true;
}

int wantedTrack(const char* params) {
    if (!params) return 0;
    for (const char* key : {"stream", "stream_idx", "stream_id"}) {
        const int v = ZKSTRING_GetIntegerValueFromString(params, key, -1);
        if (v >= 0) return v;
    }
    return 0;
}

bool probeBrand(_HFile* stream, bool quicktime) {
    static const char* const kBrands[] = {"M4A ", "avc1", "M4V ", "3gpa", "mmp4", "isom", "3g2a", "3gp1",
                                          "3gp2", "3gp3", "3gp4", "3gp5", "3gp6", "mp41", "mp42"};
    const std::string brand = readBrand(stream);
    if (brand.empty()) return false;
    bool known = false;
    if (quicktime) known = brand == "qt  ";
    else
        for (const char* b : kBrands)
            known = known || brand == b;
    if (!known) return false;
    Reader r;
    r.file = AUDIOMP4_LinkHFile(stream, 0);
    if (!r.file) return false;
    return selectTrack(&r, wantedTrack(ZKIO_GetExtraParams(stream)), nullptr, false);
}

bool probeMp4(_HFile* stream) {
    return stream && probeBrand(stream, false);
}

bool probeQt(_HFile* stream) {
    return stream && probeBrand(stream, true);
}

void* openRead(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error, bool quicktime) {
    (void)filter;
    OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!stream) return attempt.fail("mp4OpenRead: no file", kErrNoFile);
    r->file = AUDIOMP4_LinkHFile(stream, 0);
    _audio_format f{};
    if (!r->file || !selectTrack(r, wantedTrack(params), &f, true))
        return attempt.fail("mp4OpenRead: no usable audio track", kErrTrack);
    try {
        r->stage.assign(size_t(r->channels) * size_t(std::max(1, r->framesPerPacket)), 0.0f);
        if (r->maxPacket > 0) r->packet.reserve(size_t(r->maxPacket));
    } catch (...) {
        return attempt.fail("mp4OpenRead: no memory", kErrMemory);
    }
    f.containerTag = quicktime ? 29 : 6;
    r->discard = int64_t(r->gapless.delay) * r->channels;
    if (format) *format = f;
    return attempt.release();
}

void* openReadMp4(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char* params,
                  int* error) {
    return openRead(filter, file, format, params, error, false);
}

void* openReadQt(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char* params,
                 int* error) {
    return openRead(filter, file, format, params, error, true);
}

// Decodes the next packet into out (capacity values); the values produced, -1 at the end. A
// packet the decoder refuses gives 0.
int decodeNext(Reader* r, float* out, int capacity) {
    const auto& samples = r->track->samples;
    while (r->next < samples.size()) {
        const Sample& s = samples[r->next++];
        // A packet over its codec's bound is skipped.
        if (r->kind == kAmr && s.size > kAmrMaxBytes) continue;
        if (r->kind == kAlac && r->maxPacket > 0 && s.size > r->maxPacket * 2 + 64) continue;
        if (!readSample(r->file, s, r->packet)) return -1;
        switch (r->kind) {
        case kAac: {
            int bytes = s.size;
            int values = capacity;
            if (!AUDIODECOD_Decode(r->aac, r->packet.data(), &bytes, out, &values, 0, false)) return 0;
            // A decoder that swallows its first packet's output has already dropped that much of
            // the priming.
            if (values <= 0 && r->fresh) r->discard = std::max<int64_t>(0, r->discard - int64_t(r->framesPerPacket) * r->channels);
            r->fresh = false;
            return std::max(0, values);
        }
        case kAlac: {
            const int frames = std::min<int>(capacity / r->channels, r->framesPerPacket);
            const int got = ALACDecoderDecode(r->alac, r->packet.data(), uint32_t(s.size), out, uint32_t(frames),
                                              uint32_t(r->channels));
            return got * r->channels;
        }
        case kAmr: {
            if (capacity < kAmrFrames) return -1;
            return GSM_AMR_DecodFloat(r->amr, out, r->packet.data(), 0) == kAmrFrames ? kAmrFrames : 0;
        }
        }
    }
    return -1;
}

int64_t readMp4(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    const int64_t left = int64_t(r->gapless.length) - r->delivered;
    const int64_t want = std::min(frames, std::max<int64_t>(0, left)) * r->channels;
    int64_t done = 0;
    const int packetValues = int(r->stage.size());
    while (done < want && !r->end) {
        if (r->stagePos < r->stageFill) {
            const int64_t skip = std::min<int64_t>(r->discard, r->stageFill - r->stagePos);
            r->stagePos += int(skip);
            r->discard -= skip;
            const int64_t n = std::min<int64_t>(want - done, r->stageFill - r->stagePos);
            std::memcpy(buffer + done, r->stage.data() + r->stagePos, size_t(n) * sizeof(float));
            r->stagePos += int(n);
            done += n;
            continue;
        }
        r->stagePos = r->stageFill = 0;
        // Whole packets go straight into the caller's buffer.
        if (r->discard == 0 && want - done >= packetValues) {
            const int got = decodeNext(r, buffer + done, packetValues);
            if (got < 0) r->end = true;
            else done += got;
            continue;
        }
        const int got = decodeNext(r, r->stage.data(), packetValues);
        if (got < 0) r->end = true;
        else r->stageFill = got;
    }
    r->delivered += done / r->channels;
    return done / r->channels;
}

int seekMp4(void* handle, int64_t frame) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || frame < 0 || frame >= int64_t(r->gapless.length)) return 0;
    const Track& t = *r->track;
    const int64_t target = frame + r->gapless.delay;
    r->stagePos = r->stageFill = 0;
    r->end = false;
    int64_t index = sampleAtTime(t, int64_t((__int128)target * t.timeScale / r->sampleRate));
    if (index >= 0) {
        const int preroll = r->kind == kAlac ? 0 : 2;
        index = std::max<int64_t>(0, index - preroll);
        const int64_t start = toFrames(t.samples[size_t(index)].time, r->sampleRate, t.timeScale);
        if (start <= target) {
            r->next = size_t(index);
            r->discard = (target - start) * r->channels;
            r->delivered = frame;
            return 1;
        }
    }
    // Without a usable table: from the start, reading and dropping.
    r->next = 0;
    r->discard = int64_t(r->gapless.delay) * r->channels;
    r->delivered = 0;
    std::vector<float> scratch(size_t(r->channels) * 2048);
    int64_t left = frame;
    while (left > 0) {
        const int64_t n = readMp4(r, scratch.data(), std::min<int64_t>(left, 2048));
        if (n <= 0) return 0;
        left -= n;
    }
    return 1;
}

int rewindMp4(void*) {
    return 0;
}

int64_t lengthMp4(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    return r ? int64_t(r->gapless.length) : 0;
}

uint64_t layoutMp4(void*) {
    return 0;
}

int closeReadMp4(void* handle) {
    delete static_cast<Reader*>(handle);
    return 1;
}

// ---- Writer ----

struct Writer {
    Kind kind = kAac;
    int channels = 1;
    int sampleRate = 0;
    int valuesPerPacket = 0;
    int maxPacket = 0;
    _AUDIOFILE* file = nullptr;
    _AUDIOCODER* aac = nullptr;
    _ALACENCODER* alac = nullptr;
    void* amr = nullptr;
    int amrMode = 4;
    int delay = 0;
    std::vector<uint8_t> out;
    std::vector<float> stage;
    int staged = 0;
    int64_t packets = 0;
    int64_t frames = 0;   // frames accepted
    int64_t written = 0;  // frames of the packets written
    AVIOContext* pb = nullptr;
    AVFormatContext* mux = nullptr;
    AVStream* st = nullptr;
    AVPacket* pkt = nullptr;

    ~Writer() {
        if (aac) AUDIOCODER_Destroy(aac);
        if (alac) ALACEncoderDelete(alac);
        if (amr && GSM_AMR_CloseCoder) GSM_AMR_CloseCoder(amr);
        av_packet_free(&pkt);
        if (mux) avformat_free_context(mux);
        AUDIOAVCODEC_FreeIOContext(pb);
    }

    // One coded packet of `duration` frames at pts.
    bool put(const uint8_t* data, int size, int64_t pts, int64_t duration) {
        if (size <= 0) return true;
        if (av_new_packet(pkt, size) < 0) return false;
        std::memcpy(pkt->data, data, size_t(size));
        pkt->pts = pkt->dts = pts;
        pkt->duration = duration;
        pkt->stream_index = 0;
        pkt->flags = AV_PKT_FLAG_KEY;
        const int rc = av_write_frame(mux, pkt);
        av_packet_unref(pkt);
        if (rc < 0) return false;
        ++packets;
        return true;
    }
};

// The tag's kind by the reader's tag of that name.
Kind kindOfTag(const _sAUDIOFormatTag* tag);

bool encodeWhole(Writer* w, const float* in) {
    const int frames = w->valuesPerPacket / w->channels;
    int n = 0;
    if (w->kind == kAlac) n = ALACEncoderEncode(w->alac, in, w->out.data(), int(w->out.size()));
    else n = GSM_AMR_CoderFloat(w->amr, in, w->out.data(), w->amrMode);
    if (n <= 0) return false;
    if (!w->put(w->out.data(), n, w->written, frames)) return false;
    w->written += frames;
    return true;
}

void* openWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                const char* params, int* error) {
    OpenAttempt<Writer> attempt(error);
    Writer* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !format || !AUDIO_GetFileHandle(file)) return attempt.fail("mp4OpenWrite: no file", kErrOutput);
    if (format->numChannels < 1 || format->sampleRate <= 0) return attempt.fail("mp4OpenWrite: no format", kErrFormat);
    _audio_format f = *format;
    f.containerTag = 6;
    w->file = file;
    w->kind = kindOfTag(tag);
    w->channels = f.numChannels;
    w->sampleRate = f.sampleRate;
    std::vector<uint8_t> config;
    const char* muxer = "ipod";
    AVCodecID codec = AV_CODEC_ID_AAC;
    if (w->kind == kAmr) {
        if (f.sampleRate != 8000 || f.numChannels != 1)
            return attempt.fail("mp4OpenWrite: AMR-NB takes 8000 Hz mono only", kErrFormat);
        if (!amrPresent())
            return attempt.fail("mp4OpenWrite: AMR-NB tracks need the AMR-NB coder, which is not part of this build",
                                kErrFormat);
        int dtx = 0;
        for (const char* key : {"dtx", "usevad", "vad"})
            if (params && ZKSTRING_GetIntegerValueFromString(params, key, -1) >= 0) {
                dtx = ZKSTRING_GetIntegerValueFromString(params, key, 0) != 0;
                break;
            }
        int mode = 4;
        for (const char* key : {"mode", "codecmode"})
            if (params && ZKSTRING_GetIntegerValueFromString(params, key, -1000) != -1000) {
                mode = ZKSTRING_GetIntegerValueFromString(params, key, 4);
                break;
            }
        w->amrMode = std::clamp(mode, 0, 7);
        w->amr = GSM_AMR_InitCoder(dtx, w->amrMode);
        if (!w->amr) return attempt.fail("mp4OpenWrite: no AMR-NB coder", kErrFormat);
        f.coderTag = 34;
        f.formatParams = nullptr;
        w->valuesPerPacket = kAmrFrames;
        w->maxPacket = kAmrMaxBytes;
        muxer = "3gp";
        codec = AV_CODEC_ID_AMR_NB;
    } else if (w->kind == kAlac) {
        w->alac = ALACEncoderNew();
        if (!w->alac || !ALACEncoderInit(w->alac, &f)) return attempt.fail("mp4OpenWrite: no ALAC encoder", kErrFormat);
        uint32_t size = 0;
        void* cookie = ALACEncoderGetCookie(w->alac, &size);
        if (!cookie || size < 24) {
            free(cookie);
            return attempt.fail("mp4OpenWrite: no ALAC configuration", kErrFormat);
        }
        // The "alac" box as the muxer writes it: size, type, version and flags, configuration.
        config = {0, 0, 0, uint8_t(12 + 24), 'a', 'l', 'a', 'c', 0, 0, 0, 0};
        config.insert(config.end(), static_cast<uint8_t*>(cookie), static_cast<uint8_t*>(cookie) + 24);
        free(cookie);
        const int bits = f.bitsPerSample <= 16 ? 16 : 24;
        f.bitsPerSample = int16_t(bits);
        w->valuesPerPacket = w->channels * ALAC_FRAMES_PER_PACKET;
        w->maxPacket = ALACEncoderMaxPacketSize(bits, w->channels);
        f.coderTag = 99;
        f.formatParams = nullptr;
        codec = AV_CODEC_ID_ALAC;
    } else {
        // One coded frame per call: each is a sample of the track.
        std::string p = params && *params ? std::string(params) + ",packetwise=1" : std::string("packetwise=1");
        const std::string given = params ? params : "";
        if (tag && tag->defaultParams && given.find("aot") == std::string::npos &&
            given.find("profile") == std::string::npos)
            p += std::string(",") + tag->defaultParams;
        if (tag && !strcasecmp(tag->name, "mp4_main")) w->aac = AUDIOCODER_Create(&f, "AAC[%s]", p.c_str());
        else {
            w->aac = AUDIOCODER_Create(&f, "FDKAAC[%s]", p.c_str());
            if (!w->aac) w->aac = AUDIOCODER_Create(&f, "AAC[%s]", p.c_str());
        }
        if (!w->aac) return attempt.fail("mp4OpenWrite: no AAC encoder for the format", kErrFormat);
        const void* asc = nullptr;
        int ascSize = 0;
        if (!AUDIOCODER_GetSpecificInfo(w->aac, &asc, &ascSize) || !asc || ascSize <= 0)
            return attempt.fail("mp4OpenWrite: no AAC configuration", kErrFormat);
        config.assign(static_cast<const uint8_t*>(asc), static_cast<const uint8_t*>(asc) + ascSize);
        w->maxPacket = AUDIOCODEC_GetMaxStreamBytes(w->aac);
        w->valuesPerPacket = AUDIOCODEC_GetMaxSamplesPerFrame(w->aac);
        if (w->maxPacket <= 0 || w->valuesPerPacket <= 0)
            return attempt.fail("mp4OpenWrite: the AAC encoder gives no sizes", kErrFormat);
        w->delay = std::max(0, AUDIOCODEC_GetEncoderDelay(w->aac));
        f.containerTag = 6;
    }
    try {
        w->out.assign(size_t(std::max(w->maxPacket, 64)), 0);
        w->stage.assign(size_t(w->valuesPerPacket), 0.0f);
    } catch (...) {
        return attempt.fail("mp4OpenWrite: no memory", kErrMemory);
    }
    w->pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(AUDIO_GetFileHandle(file), 1));
    w->mux = avformat_alloc_context();
    w->pkt = av_packet_alloc();
    if (!w->pb || !w->mux || !w->pkt) return attempt.fail("mp4OpenWrite: cannot create the file", kErrOutput);
    w->mux->pb = w->pb;
    w->mux->flags |= AVFMT_FLAG_CUSTOM_IO;
    w->mux->oformat = av_guess_format(muxer, nullptr, nullptr);
    w->st = w->mux->oformat ? avformat_new_stream(w->mux, nullptr) : nullptr;
    if (!w->st) return attempt.fail("mp4OpenWrite: cannot create the file", kErrOutput);
    AVCodecParameters* par = w->st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = codec;
    par->sample_rate = w->sampleRate;
    av_channel_layout_default(&par->ch_layout, w->channels);
    par->frame_size = w->valuesPerPacket / w->channels;
    if (w->kind == kAlac) par->bits_per_raw_sample = f.bitsPerSample;
    if (!config.empty()) {
        par->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) return attempt.fail("mp4OpenWrite: no memory", kErrMemory);
        std::memcpy(par->extradata, config.data(), config.size());
        par->extradata_size = int(config.size());
    }
    w->st->time_base = AVRational{1, w->sampleRate};
    if (avformat_write_header(w->mux, nullptr) < 0) return attempt.fail("mp4OpenWrite: cannot create the file", kErrOutput);
    *format = f;
    return attempt.release();
}

int64_t writeMp4(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<Writer*>(handle);
    if (!w || !buffer || frames <= 0) return 0;
    const int64_t total = frames * w->channels;
    int64_t at = 0;
    if (w->kind == kAac) {
        const int64_t spp = w->valuesPerPacket / w->channels;
        while (at < total) {
            int samples = int(std::min<int64_t>(total - at, 1 << 20));
            int bytes = int(w->out.size());
            if (!AUDIOCODER_Encode(w->aac, buffer + at, &samples, w->out.data(), &bytes, nullptr)) return -1;
            if (bytes > 0 && !w->put(w->out.data(), bytes, w->packets * spp - w->delay, spp)) return -1;
            if (samples <= 0 && bytes <= 0) return -1;
            at += samples;
        }
        // Frames the encoder finished meanwhile.
        for (;;) {
            int samples = 0;
            int bytes = int(w->out.size());
            if (!AUDIOCODER_Encode(w->aac, buffer, &samples, w->out.data(), &bytes, nullptr)) return -1;
            if (bytes <= 0) break;
            if (!w->put(w->out.data(), bytes, w->packets * spp - w->delay, spp)) return -1;
        }
    } else {
        while (at < total) {
            if (w->staged == 0 && total - at >= w->valuesPerPacket) {
                if (!encodeWhole(w, buffer + at)) return -1;
                at += w->valuesPerPacket;
                continue;
            }
            const int64_t n = std::min<int64_t>(total - at, w->valuesPerPacket - w->staged);
            std::memcpy(w->stage.data() + w->staged, buffer + at, size_t(n) * sizeof(float));
            w->staged += int(n);
            at += n;
            if (w->staged == w->valuesPerPacket) {
                if (!encodeWhole(w, w->stage.data())) return -1;
                w->staged = 0;
            }
        }
    }
    w->frames += frames;
    return frames;
}

int closeWriteMp4(void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return 0;
    bool ok = true;
    if (w->kind != kAac && w->staged > 0) {
        const int frames = w->staged / w->channels;
        int n = 0;
        if (w->kind == kAlac) {
            n = ALACEncoderEncodeFrames(w->alac, w->stage.data(), frames, w->out.data(), int(w->out.size()));
        } else {
            std::fill(w->stage.begin() + w->staged, w->stage.end(), 0.0f);
            n = GSM_AMR_CoderFloat(w->amr, w->stage.data(), w->out.data(), w->amrMode);
        }
        ok = n > 0 && w->put(w->out.data(), n, w->written, frames);
        w->written += frames;
    }
    if (w->kind == kAac) {
        const int64_t spp = w->valuesPerPacket / w->channels;
        for (;;) {
            int bytes = int(w->out.size());
            if (!AUDIOCODER_Flush(w->aac, w->out.data(), &bytes, nullptr)) {
                ok = false;
                break;
            }
            if (bytes <= 0) break;
            if (!w->put(w->out.data(), bytes, w->packets * spp - w->delay, spp)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) ZKDEBUG_Log(0, "closeWriteMp4: the last packets could not be written");
    const int trailer = av_write_trailer(w->mux);
    if (trailer < 0) ZKDEBUG_Log(0, "closeWriteMp4: the index could not be written (%s)", zavo::ff::errorText(trailer).c_str());
    ok = trailer >= 0 && ok;
    avio_flush(w->pb);
    if (ok && w->kind == kAac) {
        const int64_t spp = w->valuesPerPacket / w->channels;
        const int64_t padding = spp * w->packets - w->delay - w->frames;
        ok = padding >= 0 &&
             writeGaplessItem(AUDIO_GetFileHandle(w->file), uint32_t(w->delay), uint32_t(padding), uint64_t(w->frames));
        if (!ok)
            ZKDEBUG_Log(0, "closeWriteMp4: the gapless item could not be written (packets %lld, delay %d, frames %lld)",
                        static_cast<long long>(w->packets), w->delay, static_cast<long long>(w->frames));
    }
    delete w;
    return ok ? 1 : 0;
}

void silentLog(void*, int, const char*, va_list) {}

// libavformat's own messages are not ours to show.
int initializeMp4(void) {
    av_log_set_callback(silentLog);
    return 1;
}

bool checkAacFormat(const _audio_format* format, void* reserved) {
    const int flags = int(reinterpret_cast<intptr_t>(reserved));
    if (!format) return false;
    if (format->numChannels > 6 && !(flags & 2)) return false;
    if (flags & 1) return true;
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    return std::find(std::begin(kRates), std::end(kRates), format->sampleRate) != std::end(kRates);
}

#define MP4_TAG(name, container, coder, description, mask, dir, params)                                       \
    {name, container, coder, description, mask, dir, nullptr, params, nullptr, nullptr}
const _sAUDIOFormatTag kReadTags[] = {
    MP4_TAG("MP4", 6, 128, "AAC in MP4 container", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_LC", 6, 130, "AAC Low Complexity", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_MAIN", 6, 129, "AAC Main Profile", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_SSR", 6, 131, "AAC Scalable Sampling Rate (SSR)", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_LTP", 6, 132, "MP4 AAC LTP Profile", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_HE", 6, 133, "MP4 AAC HE Profile", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_AAC", 6, 130, "AAC in MP4 container", 0x3fffff80, 1, nullptr),
    MP4_TAG("MP4_ALAC", 6, 99, "Apple Lossless in MP4", 0x3f3fff80, 1, nullptr),
    MP4_TAG("MP4_AMR", 6, 34, "GSM AMR NB in MP4", 0x01240000, 1, nullptr),
};
const _sAUDIOFormatTag kQtTags[] = {
    MP4_TAG("MOV", 29, 128, "AAC in MP4 container", 0x3f3fff80, 1, nullptr),
};
const _sAUDIOFormatTag kAacWriteTags[] = {
    MP4_TAG("MP4_LC", 6, 130, "AAC Low Complexity", 0x3fffff80, 2, "aot=aac_lc"),
    MP4_TAG("MP4_MAIN", 6, 129, "AAC Main Profile", 0x3fffff80, 2, "aot=main"),
    MP4_TAG("MP4_AAC", 6, 128, "-", 0x3fffff80, 2, nullptr),
    MP4_TAG("MP4", 6, 128, "-", 0x3fffff80, 2, nullptr),
};
const _sAUDIOFormatTag kAlacWriteTags[] = {
    MP4_TAG("MP4_ALAC", 6, 99, "ALAC Apple Lossless", 0x3f3fff80, 2, nullptr),
};
const _sAUDIOFormatTag kAmrWriteTags[] = {
    MP4_TAG("MP4_AMR", 6, 34, "GSM AMR", 0x01240000, 2, nullptr),
};
#undef MP4_TAG

Kind kindOfTag(const _sAUDIOFormatTag* tag) {
    if (!tag) return kAac;
    for (const _sAUDIOFormatTag& t : kReadTags) {
        if (strcasecmp(t.name, tag->name) != 0) continue;
        if (t.coderTag == 34) return kAmr;
        if (t.coderTag == 99) return kAlac;
        return kAac;
    }
    return kAac;
}

} // namespace

} // namespace zavo::mp4

using namespace zavo::mp4;

#define MP4_DIALOG "MP4 File (*.m4a,*.mp4,*.3g?)|*.m4a;*.mp4;*.3g?"
#define MP4_LABEL "MP4 File (*.m4a *.mp4 *.3g?)"
#define MP4_EXTS "|m4a|mp4|3gp|3ga|m4r|wav|"
#define MP4_MIME "|audio/mp4a-latm|"

extern "C" {

const _sAUDIOFormatFilter MP4FormatFilter = {
    "MP4", "Filtro para leitura de arquivos mp4.", MP4_DIALOG, MP4_LABEL, MP4_EXTS, MP4_MIME, "", kReadTags,
    int32_t(std::size(kReadTags)), 0x00010000, 8192, 0x3f3fff92, 0x11, initializeMp4, nullptr, probeMp4,
    openReadMp4, closeReadMp4, seekMp4, readMp4, nullptr, rewindMp4, lengthMp4, nullptr, layoutMp4, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr};

const _sAUDIOFormatFilter QTFormatFilter = {
    "QT", "Filtro para leitura de arquivos QuickTime (.mov).", "QuickTime File (*.mov)|*.mov;",
    "QuickTime File (*.mov)", "|mov|", "|audio/quicktime|", "", kQtTags, int32_t(std::size(kQtTags)), 0x00010000,
    8192, 0x3f3fff92, 0x11, nullptr, nullptr, probeQt, openReadQt, closeReadMp4, seekMp4, readMp4, nullptr,
    rewindMp4, lengthMp4, nullptr, layoutMp4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const _sAUDIOFormatFilter MP4AACFormatFilter = {
    "MP4 (AAC - Advanced Audio Coding)", "Filtro para escrita de arquivos mp4 aac.", MP4_DIALOG, MP4_LABEL,
    "|m4a|mp4|3gp|3ga|m4r|wav|aac|", MP4_MIME, "", kAacWriteTags, int32_t(std::size(kAacWriteTags)), 0x00010000,
    8192, 0x3fffff92, 0x12, initializeMp4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, openWrite, nullptr, closeWriteMp4, nullptr, writeMp4, checkAacFormat};

const _sAUDIOFormatFilter MP4ALACFormatFilter = {
    "MP4 (ALAC - Apple Lossless Audio Codec)", "Filtro para escrita de arquivos mp4 alac.", MP4_DIALOG, MP4_LABEL,
    MP4_EXTS, MP4_MIME, "", kAlacWriteTags, int32_t(std::size(kAlacWriteTags)), 0x00010000, 8192, 0x3f3fff92, 0x12,
    initializeMp4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, openWrite, nullptr, closeWriteMp4, nullptr, writeMp4, nullptr};

const _sAUDIOFormatFilter MP4AMRFormatFilter = {
    "MP4 (AMR - Adaptative Multi Rate Codec)", "Filtro para escrita de arquivos mp4 amr.", MP4_DIALOG, MP4_LABEL,
    MP4_EXTS, MP4_MIME, "", kAmrWriteTags, int32_t(std::size(kAmrWriteTags)), 0x00010000, 8192, 0x01240012, 0x12,
    initializeMp4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, openWrite, nullptr, closeWriteMp4, nullptr, writeMp4, nullptr};

} // extern "C"
