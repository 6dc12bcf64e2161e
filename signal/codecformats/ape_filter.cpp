// Monkey's Audio files (".ape"), read through libavformat's and libavcodec's "ape"; the exported
// glue and the format filter record. No encoder is available for writing.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_tta.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr uint16_t kApeContainer = 27;
constexpr uint16_t kApeCoder = 101;

// The demuxer may open nothing besides the given stream.
int apeRefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

struct _APEDecoder {
    _HFile* stream = nullptr;
    AVIOContext* pb = nullptr;
    AVFormatContext* demux = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1;
    int channels = 0, bits = 0, rate = 0;
    int64_t total = -1;
    std::vector<float> pending;
    size_t pendingPos = 0; // frames of pending already handed out
    size_t pendingFrames = 0;
    bool ended = false;

    ~_APEDecoder() { close(); }

    void close() {
        if (frame) av_frame_free(&frame);
        if (packet) av_packet_free(&packet);
        if (codec) avcodec_free_context(&codec);
        if (demux) avformat_close_input(&demux);
        if (pb) AUDIOAVCODEC_FreeIOContext(pb);
        pb = nullptr;
        pending.clear();
        pendingPos = pendingFrames = 0;
        ended = false;
    }

    bool open() {
        if (!ZKIO_Seek(stream, 0, SEEK_SET)) return false;
        pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
        const AVInputFormat* format = av_find_input_format("ape");
        if (!pb || !format) return false;
        AVFormatContext* ctx = avformat_alloc_context();
        if (!ctx) return false;
        ctx->pb = pb;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        ctx->io_open = apeRefuseOpen;
        ctx->format_whitelist = av_strdup("ape");
        ctx->codec_whitelist = av_strdup("ape");
        if (!ctx->format_whitelist || !ctx->codec_whitelist) {
            avformat_free_context(ctx);
            return false;
        }
        // On failure the context is freed; the custom pb stays ours.
        if (avformat_open_input(&ctx, "", format, nullptr) < 0) return false;
        demux = ctx;
        for (unsigned i = 0; i < demux->nb_streams; ++i)
            if (demux->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                demux->streams[i]->codecpar->codec_id == AV_CODEC_ID_APE) {
                index = int(i);
                break;
            }
        if (index < 0) return false;
        const AVStream* st = demux->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_APE);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (!codec || avcodec_parameters_to_context(codec, st->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        channels = st->codecpar->ch_layout.nb_channels;
        rate = st->codecpar->sample_rate;
        bits = st->codecpar->bits_per_coded_sample;
        if (channels < 1 || channels > 32 || rate <= 0 || (bits != 8 && bits != 16 && bits != 24)) return false;
        total = st->duration > 0 ? av_rescale_q(st->duration, st->time_base, AVRational{1, rate}) : -1;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) return false;
        // A stream the decoder cannot decode is refused here, not read as empty.
        return fill() || (total == 0 && ended);
    }

    // Decodes the next frame into pending; false at the end or on an error.
    bool fill() {
        pendingPos = pendingFrames = 0;
        for (;;) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0) {
                convert();
                av_frame_unref(frame);
                if (pendingFrames > 0) return true;
                continue;
            }
            if (got == AVERROR_EOF) {
                ended = true;
                return false;
            }
            if (got != AVERROR(EAGAIN)) return false;
            const int read = av_read_frame(demux, packet);
            if (read < 0) {
                if (avcodec_send_packet(codec, nullptr) < 0) return false;
                continue;
            }
            int sent = 0;
            if (packet->stream_index == index) sent = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (sent < 0) return false;
        }
    }

    void convert() {
        const size_t n = size_t(frame->nb_samples);
        pending.resize(n * size_t(channels));
        const int planes = av_sample_fmt_is_planar(AVSampleFormat(frame->format)) ? channels : 1;
        for (int c = 0; c < channels; ++c) {
            const uint8_t* plane = frame->extended_data[planes > 1 ? c : 0];
            const size_t step = planes > 1 ? 1 : size_t(channels);
            const size_t first = planes > 1 ? 0 : size_t(c);
            float* to = pending.data() + c;
            switch (av_get_packed_sample_fmt(AVSampleFormat(frame->format))) {
            case AV_SAMPLE_FMT_U8:
                for (size_t i = 0; i < n; ++i)
                    to[i * size_t(channels)] = float(int(plane[first + i * step]) - 128) * (1.0f / 128.0f);
                break;
            case AV_SAMPLE_FMT_S16: {
                const auto* p = reinterpret_cast<const int16_t*>(plane);
                for (size_t i = 0; i < n; ++i)
                    to[i * size_t(channels)] = float(p[first + i * step]) * (1.0f / 32768.0f);
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                const auto* p = reinterpret_cast<const int32_t*>(plane);
                for (size_t i = 0; i < n; ++i)
                    to[i * size_t(channels)] = float(p[first + i * step]) * (1.0f / 2147483648.0f);
                break;
            }
            default: pending.clear(); return;
            }
        }
        pendingFrames = n;
    }
};

extern "C" {

_APEDecoder* APEDecoderNew(_HFile* stream) {
    if (!stream) return nullptr;
    auto* d = new (std::nothrow) _APEDecoder;
    if (!d) return nullptr;
    d->stream = stream;
    try {
        if (d->open()) return d;
    } catch (const std::bad_alloc&) {
    }
    ZKDEBUG_Error(-1, "APEDecoderNew: not a Monkey's Audio stream the decoder reads");
    delete d;
    return nullptr;
}

_audio_format* APEDecoderFormat(_audio_format* out, _APEDecoder* decoder) {
    if (!out) return nullptr;
    if (!decoder || !decoder->codec) return AUDIO_NullFormat(out);
    std::memset(out, 0, sizeof *out);
    out->sampleRate = decoder->rate;
    out->numChannels = int16_t(decoder->channels);
    out->bitsPerSample = int16_t(decoder->bits);
    return out;
}

int64_t APEDecoderLength(_APEDecoder* decoder) {
    return decoder && decoder->codec ? decoder->total : -1;
}

int64_t APEDecoderDecode(_APEDecoder* decoder, float* out, int64_t frames) {
    if (!decoder || !decoder->codec || !out) return -1;
    int64_t done = 0;
    try {
        while (done < frames) {
            if (decoder->pendingPos == decoder->pendingFrames && !decoder->fill()) break;
            const size_t n = std::min<size_t>(decoder->pendingFrames - decoder->pendingPos, size_t(frames - done));
            const size_t ch = size_t(decoder->channels);
            std::memcpy(out + size_t(done) * ch, decoder->pending.data() + decoder->pendingPos * ch,
                        n * ch * sizeof(float));
            decoder->pendingPos += n;
            done += int64_t(n);
        }
    } catch (const std::bad_alloc&) {
        return done;
    }
    return done;
}

int APEDecoderReset(_APEDecoder* decoder) {
    if (!decoder || !decoder->codec) return 0;
    decoder->close();
    decoder->index = -1;
    try {
        if (decoder->open()) return 1;
    } catch (const std::bad_alloc&) {
    }
    ZKDEBUG_Error(-1, "APEDecoderReset: the stream does not open again");
    decoder->close();
    return 0;
}

int APEDecoderDelete(_APEDecoder* decoder) {
    if (!decoder) return 0;
    const int had = decoder->codec ? 1 : 0;
    delete decoder;
    return had;
}

int APECompressionLevelFromString(const char* text) {
    if (!text) return 1;
    static const char* const names[] = {"fast", "normal", "high", "extra_high", "insane"};
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(text, names[i]) == 0) return i;
    return 1;
}

_APEEncoder* APEEncoderNew(_AUDIOFILE*, int64_t, int, _audio_format) {
    ZKDEBUG_Error(-1, "APEEncoderNew: no Monkey's Audio encoder is available");
    return nullptr;
}

int64_t APEEncoderEncode(_APEEncoder*, const float*, int64_t) {
    return 0;
}

int APEEncoderDelete(_APEEncoder*) {
    return 0;
}

} // extern "C"

namespace {

bool probeApe(_HFile* stream) {
    _APEDecoder* d = APEDecoderNew(stream);
    if (!d) return false;
    APEDecoderDelete(d);
    return true;
}

void* openApeRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    if (error) *error = 0;
    _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    _APEDecoder* d = stream ? APEDecoderNew(stream) : nullptr;
    if (!d) {
        if (error) *error = stream ? 4 : 16;
        return nullptr;
    }
    if (format) {
        _audio_format f{};
        APEDecoderFormat(&f, d);
        format->sampleRate = f.sampleRate;
        format->numChannels = f.numChannels;
        format->bitsPerSample = f.bitsPerSample;
        format->containerTag = kApeContainer;
        format->coderTag = kApeCoder;
    }
    return d;
}

int closeApeRead(void* handle) {
    return APEDecoderDelete(static_cast<_APEDecoder*>(handle));
}
int64_t readApe(void* handle, float* out, int64_t frames) {
    return APEDecoderDecode(static_cast<_APEDecoder*>(handle), out, frames);
}
int rewindApe(void* handle) {
    return APEDecoderReset(static_cast<_APEDecoder*>(handle));
}
int64_t lengthApe(void* handle) {
    return APEDecoderLength(static_cast<_APEDecoder*>(handle));
}

const _sAUDIOFormatTag kApeTags[] = {
    {"APE", kApeContainer, kApeCoder, "APE Decoder", 0x3f3fff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter APEFormatFilter = {"APE (Monkey's Audio)",
                                             "Filtro para leitura e escrita de arquivos no formato Monkey's Audio (.ape)",
                                             "Monkey's Audio File (*.ape)|*.ape",
                                             "Monkey's Audio File (*.ape)",
                                             "|ape|",
                                             nullptr,
                                             nullptr,
                                             kApeTags,
                                             1,
                                             0x00010000,
                                             8192,
                                             0x3f3fff92,
                                             0x31,
                                             nullptr,
                                             nullptr,
                                             probeApe,
                                             openApeRead,
                                             closeApeRead,
                                             nullptr,
                                             readApe,
                                             nullptr,
                                             rewindApe,
                                             lengthApe,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};

} // extern "C"
