// TTA streams in Matroska: libavformat demuxes and muxes, our TTA1 codec codes one packet per
// TTA frame. The writer muxes each frame as soon as it is coded.
#include "tta_codec.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_tta.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

using zavo::tta::Error;
using zavo::tta::FrameCoder;
using zavo::tta::Info;

namespace {

constexpr uint16_t kMkvContainer = 30;
constexpr uint16_t kMkvTtaCoder = 100;
constexpr int kProbeBytes = 1 << 20;
constexpr int kErrNoFile = 16, kErrStream = 4, kErrMemory = 8;

int mkvTtaRefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The demuxer over the stream and the index of its first TTA track.
struct MkvDemux {
    AVIOContext* pb = nullptr;
    AVFormatContext* ctx = nullptr;
    int index = -1;

    ~MkvDemux() {
        if (ctx) avformat_close_input(&ctx);
        if (pb) AUDIOAVCODEC_FreeIOContext(pb);
    }
    bool open(_HFile* stream) {
        if (!stream || !ZKIO_Seek(stream, 0, SEEK_SET)) return false;
        pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
        const AVInputFormat* format = nullptr;
        if (!pb || av_probe_input_buffer2(pb, &format, "", nullptr, 0, kProbeBytes) < 0 || !format ||
            !std::strstr(format->name, "matroska"))
            return false;
        AVFormatContext* c = avformat_alloc_context();
        if (!c) return false;
        c->pb = pb;
        c->flags |= AVFMT_FLAG_CUSTOM_IO;
        c->io_open = mkvTtaRefuseOpen;
        c->format_whitelist = av_strdup("matroska");
        if (!c->format_whitelist) {
            avformat_free_context(c);
            return false;
        }
        if (avformat_open_input(&c, "", format, nullptr) < 0) return false;
        ctx = c;
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVCodecParameters* p = ctx->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id == AV_CODEC_ID_TTA) {
                index = int(i);
                return true;
            }
        }
        return false;
    }
};

uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

struct MkvTtaReader {
    _HFile* stream = nullptr;
    MkvDemux demux;
    AVPacket* packet = nullptr;
    Info info;         // frames: as announced
    uint32_t frameLength = 0;
    uint64_t nextFrame = 0;
    std::unique_ptr<FrameCoder> coder;
    std::vector<int32_t> pcm;
    uint32_t pcmPos = 0, pcmCount = 0;
    float scale = 1.0f;

    ~MkvTtaReader() {
        if (packet) av_packet_free(&packet);
    }

    // Decodes the packet, finding its sample count: one frame length, else (a short last frame)
    // the count near its duration or the rest of the announced total whose bits end in the
    // packet's last byte. Container time stamps are rounded, so nearby counts are tried.
    bool decodePacket(uint32_t& frames) {
        auto attempt = [&](uint32_t n) {
            if (!coder->fits(size_t(packet->size), n)) return false;
            if (pcm.size() < size_t(n) * info.channels) pcm.resize(size_t(n) * info.channels);
            try {
                coder->decode(packet->data, size_t(packet->size), pcm.data(), n, true);
                return true;
            } catch (const Error&) {
                return false;
            }
        };
        frames = frameLength;
        if (attempt(frames)) return true;
        const AVStream* st = demux.ctx->streams[demux.index];
        const int64_t tick = av_rescale_q(1, st->time_base, AVRational{1, int(info.rate)});
        const int64_t tolerance = std::min<int64_t>(std::max<int64_t>(tick, 0) + 2, frameLength);
        int64_t estimates[2] = {0, 0};
        if (packet->duration > 0)
            estimates[0] = av_rescale_q(packet->duration, st->time_base, AVRational{1, int(info.rate)});
        if (info.frames > nextFrame * frameLength) estimates[1] = int64_t(info.frames - nextFrame * frameLength);
        for (int64_t estimate : estimates) {
            if (estimate <= 0 || estimate >= int64_t(frameLength) + tolerance) continue;
            for (int64_t d = 0; d <= tolerance; ++d)
                for (int sign : {-1, 1}) {
                    const int64_t n = estimate + sign * d;
                    if ((d == 0 && sign > 0) || n < 1 || n >= int64_t(frameLength)) continue;
                    if (attempt(uint32_t(n))) {
                        frames = uint32_t(n);
                        return true;
                    }
                }
        }
        return false;
    }

    // Decodes the next TTA packet into pcm; false at the end or on an error.
    bool decodeNext() {
        for (;;) {
            av_packet_unref(packet);
            if (av_read_frame(demux.ctx, packet) < 0) return false;
            if (packet->stream_index != demux.index) continue;
            if (size_t(packet->size) > zavo::tta::frameBound(info)) return false;
            uint32_t frames = 0;
            if (!decodePacket(frames)) return false;
            ++nextFrame;
            uint32_t count = frames;
            size_t sideSize = 0;
            const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &sideSize);
            if (side && sideSize >= 8) {
                const uint32_t endSkip = le32(side + 4);
                count = endSkip >= count ? 0 : count - endSkip;
            }
            if (count == 0) continue;
            pcmPos = 0;
            pcmCount = count;
            return true;
        }
    }
};

bool probeMkvTta(_HFile* stream) {
    MkvDemux d;
    return d.open(stream);
}

void* openMkvTtaRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    auto fail = [error](int code) -> void* {
        if (error) *error = code;
        return nullptr;
    };
    if (error) *error = 0;
    _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!stream) return fail(kErrNoFile);
    std::unique_ptr<MkvTtaReader> r(new (std::nothrow) MkvTtaReader);
    if (!r) return fail(kErrMemory);
    r->stream = stream;
    if (!r->demux.open(stream)) return fail(kErrStream);
    const AVStream* st = r->demux.ctx->streams[r->demux.index];
    const AVCodecParameters* p = st->codecpar;
    Info& info = r->info;
    if (p->extradata && p->extradata_size > 17 && std::memcmp(p->extradata, "TTA1", 4) == 0) {
        info.format = le16(p->extradata + 4);
        info.channels = le16(p->extradata + 6);
        info.bits = le16(p->extradata + 8);
        info.rate = le32(p->extradata + 10);
        info.frames = le32(p->extradata + 14);
    } else {
        info.format = 1;
        info.channels = uint32_t(std::max(0, p->ch_layout.nb_channels));
        info.rate = uint32_t(std::max(0, p->sample_rate));
        info.bits = p->bits_per_coded_sample > 0 ? uint32_t(p->bits_per_coded_sample) : 16;
        info.frames = 0;
    }
    if (info.frames == 0) {
        if (st->duration <= 0 || info.rate == 0) return fail(kErrStream);
        const int64_t total = av_rescale_q(st->duration, st->time_base, AVRational{1, int(info.rate)});
        if (total <= 0 || total >= 0xFFFFFFFFll) return fail(kErrStream);
        info.frames = uint32_t(total);
    }
    if (info.format != 1 || info.channels == 0 || info.channels > zavo::tta::kMaxChannels || info.rate == 0 ||
        info.rate > zavo::tta::kMaxRate || (info.bits != 8 && info.bits != 16 && info.bits != 24))
        return fail(kErrStream);
    try {
        r->frameLength = zavo::tta::frameLength(info.rate);
        r->coder = std::make_unique<FrameCoder>(info.channels, info.bits);
    } catch (const std::bad_alloc&) {
        return fail(kErrMemory);
    }
    r->packet = av_packet_alloc();
    if (!r->packet) return fail(kErrMemory);
    r->scale = 1.0f / float(int64_t(1) << (info.bits - 1));
    if (format) {
        format->sampleRate = int(info.rate);
        format->numChannels = int16_t(info.channels);
        format->bitsPerSample = int16_t(info.bits);
        format->containerTag = kMkvContainer;
        format->coderTag = kMkvTtaCoder;
    }
    return r.release();
}

int closeMkvTtaRead(void* handle) {
    delete static_cast<MkvTtaReader*>(handle);
    return 1;
}

int64_t readMkvTta(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<MkvTtaReader*>(handle);
    if (!r || !r->coder || !out) return -1;
    const uint32_t ch = r->info.channels;
    int64_t done = 0;
    while (done < frames) {
        bool more = true;
        try {
            more = r->pcmPos < r->pcmCount || r->decodeNext();
        } catch (const std::bad_alloc&) {
            more = false;
        }
        if (!more) break;
        const uint32_t n = uint32_t(std::min<int64_t>(r->pcmCount - r->pcmPos, frames - done));
        const int32_t* from = r->pcm.data() + size_t(r->pcmPos) * ch;
        float* to = out + size_t(done) * ch;
        for (size_t i = 0, m = size_t(n) * ch; i < m; ++i)
            to[i] = float(from[i]) * r->scale;
        r->pcmPos += n;
        done += n;
    }
    return done;
}

int rewindMkvTta(void* handle) {
    auto* r = static_cast<MkvTtaReader*>(handle);
    if (!r || !r->coder) return 0;
    av_packet_unref(r->packet);
    r->pcmPos = r->pcmCount = 0;
    r->nextFrame = 0;
    return av_seek_frame(r->demux.ctx, r->demux.index, 0, AVSEEK_FLAG_BACKWARD) >= 0 ? 1 : 0;
}

int64_t lengthMkvTta(void* handle) {
    auto* r = static_cast<MkvTtaReader*>(handle);
    return r ? int64_t(r->info.frames) : -1;
}

// ---- Writing ----

struct MkvTtaWriter {
    _HFile* stream = nullptr;
    AVIOContext* pb = nullptr;
    AVFormatContext* ctx = nullptr;
    AVStream* st = nullptr;
    AVPacket* packet = nullptr;
    Info info; // frames: padded to whole TTA frames
    uint64_t announced = 0;
    uint32_t frameLength = 0;
    uint64_t taken = 0;
    uint64_t frameIndex = 0;
    std::unique_ptr<FrameCoder> coder;
    std::vector<int32_t> pcm;
    uint32_t fill = 0;
    std::vector<uint8_t> bytes;
    bool failed = false;

    ~MkvTtaWriter() {
        if (packet) av_packet_free(&packet);
        if (ctx) avformat_free_context(ctx);
        if (pb) AUDIOAVCODEC_FreeIOContext(pb);
    }

    bool muxFrame() {
        bytes.clear();
        try {
            coder->encode(pcm.data(), frameLength, bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        av_packet_unref(packet);
        if (av_new_packet(packet, int(bytes.size())) < 0) return false;
        std::memcpy(packet->data, bytes.data(), bytes.size());
        packet->stream_index = 0;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = packet->dts = int64_t(frameIndex * frameLength);
        packet->duration = frameLength;
        const bool last = (frameIndex + 1) * frameLength >= info.frames;
        if (last && announced < info.frames) {
            uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
            if (!side) return false;
            std::memset(side, 0, 10);
            const uint32_t skip = uint32_t(info.frames - announced);
            for (int i = 0; i < 4; ++i)
                side[4 + i] = uint8_t(skip >> (8 * i));
        }
        av_packet_rescale_ts(packet, AVRational{1, int(info.rate)}, st->time_base);
        ++frameIndex;
        fill = 0;
        return av_write_frame(ctx, packet) >= 0;
    }

    bool take(const float* in, uint64_t frames) {
        const uint32_t ch = info.channels;
        while (frames > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(frames, frameLength - fill));
            int32_t* to = pcm.data() + size_t(fill) * ch;
            for (size_t i = 0, m = size_t(n) * ch; i < m; ++i) {
                if (!in) {
                    to[i] = 0;
                    continue;
                }
                const float v = in[i] * 32768.0f;
                to[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int32_t(v);
            }
            if (in) in += size_t(n) * ch;
            fill += n;
            taken += n;
            frames -= n;
            if (fill == frameLength && !muxFrame()) return false;
        }
        return true;
    }
};

void* openMkvTtaWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                      const char* params, int* error) {
    auto fail = [error](int code, const char* why) -> void* {
        ZKDEBUG_Error(-1, "openMkvTtaWrite: %s", why);
        if (error) *error = code;
        return nullptr;
    };
    if (error) *error = 0;
    _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!stream || !format) return fail(kErrNoFile, "no file or format");
    const int64_t count = params ? ZKSTRING_GetWord64ValueFromString(params, "numsamples", 0) : 0;
    if (count <= 0 || count > 2147483647) return fail(kErrStream, "the frame count must be known and below 2^31");
    if (format->numChannels < 1 || format->numChannels > int(zavo::tta::kMaxChannels) || format->sampleRate <= 0 ||
        uint32_t(format->sampleRate) > zavo::tta::kMaxRate)
        return fail(kErrStream, "TTA: Not compatible file format");
    std::unique_ptr<MkvTtaWriter> w(new (std::nothrow) MkvTtaWriter);
    if (!w) return fail(kErrMemory, "out of memory");
    w->stream = stream;
    w->announced = uint64_t(count);
    w->info.format = 1;
    w->info.channels = uint32_t(format->numChannels);
    w->info.bits = 16;
    w->info.rate = uint32_t(format->sampleRate);
    w->frameLength = zavo::tta::frameLength(w->info.rate);
    const uint64_t padded = (w->announced + w->frameLength - 1) / w->frameLength * w->frameLength;
    if (padded > 0xFFFFFFFEull) return fail(kErrStream, "too many frames");
    w->info.frames = uint32_t(padded);
    try {
        w->coder = std::make_unique<FrameCoder>(w->info.channels, w->info.bits);
        w->pcm.assign(size_t(w->frameLength) * w->info.channels, 0);
    } catch (const std::bad_alloc&) {
        return fail(kErrMemory, "out of memory");
    }
    w->pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 1));
    const AVOutputFormat* of = av_guess_format("matroska", nullptr, nullptr);
    w->ctx = avformat_alloc_context();
    w->packet = av_packet_alloc();
    if (!w->pb || !of || !w->ctx || !w->packet) return fail(kErrMemory, "no muxer");
    w->ctx->oformat = of;
    w->ctx->pb = w->pb;
    w->ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    w->st = avformat_new_stream(w->ctx, nullptr);
    if (!w->st) return fail(kErrMemory, "no stream");
    AVCodecParameters* cp = w->st->codecpar;
    cp->codec_type = AVMEDIA_TYPE_AUDIO;
    cp->codec_id = AV_CODEC_ID_TTA;
    cp->sample_rate = format->sampleRate;
    cp->format = AV_SAMPLE_FMT_S16;
    cp->bits_per_coded_sample = 16;
    av_channel_layout_default(&cp->ch_layout, format->numChannels);
    cp->extradata = static_cast<uint8_t*>(av_mallocz(zavo::tta::kHeaderSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!cp->extradata) return fail(kErrMemory, "out of memory");
    zavo::tta::writeHeader(w->info, cp->extradata);
    cp->extradata_size = int(zavo::tta::kHeaderSize);
    w->st->time_base = AVRational{1, format->sampleRate};
    if (avformat_write_header(w->ctx, nullptr) < 0) return fail(kErrStream, "the container header was not written");
    format->containerTag = kMkvContainer;
    format->coderTag = kMkvTtaCoder;
    format->bitsPerSample = 16;
    return w.release();
}

int64_t writeMkvTta(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<MkvTtaWriter*>(handle);
    if (!w || w->failed || !in) return -1;
    if (frames <= 0) return 0;
    if (uint64_t(frames) > w->announced - w->taken) {
        ZKDEBUG_Error(-1, "writeMkvTta: more frames than announced");
        w->failed = true;
        return -1;
    }
    if (!w->take(in, uint64_t(frames))) {
        ZKDEBUG_Error(-1, "writeMkvTta: a packet was not written");
        w->failed = true;
        return -1;
    }
    return frames;
}

int closeMkvTtaWrite(void* handle) {
    auto* w = static_cast<MkvTtaWriter*>(handle);
    if (!w) return 0;
    bool ok = !w->failed;
    // Silence up to the padded total; the frames past the announced count are marked to be dropped.
    if (ok && w->taken < w->info.frames) ok = w->take(nullptr, w->info.frames - w->taken);
    ok = ok && av_write_frame(w->ctx, nullptr) >= 0;
    ok = ok && av_write_trailer(w->ctx) >= 0;
    if (w->pb) avio_flush(w->pb);
    if (!ok) ZKDEBUG_Error(-1, "closeMkvTtaWrite: the file was not finished");
    delete w;
    return ok ? 1 : 0;
}

const _sAUDIOFormatTag kMkvTtaTags[] = {
    {"MKVTTA", kMkvContainer, kMkvTtaCoder, "Matroska TTA Decoder", 0x3f3fff80, AUDIO_TAG_READ, nullptr, nullptr,
     nullptr, nullptr},
    {"MKVTTA", kMkvContainer, kMkvTtaCoder, "TTA (True Audio)", 0x033fff80, AUDIO_TAG_WRITE, nullptr, nullptr,
     "Matroska TTA File (*.mka)", "|mka|"},
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter MKVTTAFormatFilter = {
    "Matroska TTA (True Audio)",
    "Filtro para leitura de streams TTA encapsulados em container Matroska (demux via ffmpeg + decodificacao com "
    "libtta nativo).",
    "",
    "Matroska TTA File (*.mka *.mkv)",
    "|mka|mkv|webm|",
    nullptr,
    nullptr,
    kMkvTtaTags,
    2,
    0x00010000,
    8192,
    0x3f3fff92,
    0x33,
    nullptr,
    nullptr,
    probeMkvTta,
    openMkvTtaRead,
    closeMkvTtaRead,
    nullptr,
    readMkvTta,
    nullptr,
    rewindMkvTta,
    lengthMkvTta,
    nullptr,
    nullptr,
    openMkvTtaWrite,
    nullptr,
    closeMkvTtaWrite,
    nullptr,
    writeMkvTta,
    nullptr};

} // extern "C"
