// Reading through FFmpeg: probing, the stream choice, decoding into interleaved float (DSD
// resampled to a PCM rate), the leftover of a frame beyond a request, seeking and the drain of
// the decoder and resampler at the end.
#include "codecformats/ffmpeg_internal.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace zavo::ff {

namespace {

constexpr int kProbeBytes = 0x100000;
constexpr size_t kStoreValues = 0x80000; // 2 MiB of float
constexpr unsigned kDrmsTag = 0x736d7264;

struct FfReader {
    AVIOContext* pb = nullptr;
    AVFormatContext* demux = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    int swrChannels = 0;
    int swrFormat = -1;
    int swrRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<float> conv;
    int channels = 0;
    int64_t length = -1;
    int stream = -1;
    std::vector<float> store;
    size_t held = 0;
    size_t pos = 0;
    int targetRate = 0;
    bool eof = false;         // the demuxer has no more packets
    bool flushSent = false;   // the decoder was told the input ended
    bool finished = false;    // decoder and resampler are drained
    const char* extra = nullptr;

    FfReader() = default;
    FfReader(const FfReader&) = delete;
    FfReader& operator=(const FfReader&) = delete;
    ~FfReader() {
        av_packet_free(&packet);
        avcodec_free_context(&dec);
        closeConfined(&demux);
        AUDIOAVCODEC_FreeIOContext(pb);
        swr_free(&swr);
        av_frame_free(&frame);
    }
};

void copyLayout(AVChannelLayout* out, const AVChannelLayout& in, int channels) {
    if (in.order == AV_CHANNEL_ORDER_NATIVE && in.nb_channels == channels &&
        av_channel_layout_copy(out, &in) == 0)
        return;
    av_channel_layout_default(out, channels);
}

// A resampler from (layout, format, rate) to interleaved float at the output rate.
SwrContext* makeResampler(const AVChannelLayout& inLayout, int channels, AVSampleFormat format, int inRate,
                          int outRate) {
    AVChannelLayout layout{};
    copyLayout(&layout, inLayout, channels);
    SwrContext* swr = nullptr;
    const int ret = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, outRate, &layout, format, inRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (ret < 0 || !swr) return nullptr;
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        return nullptr;
    }
    return swr;
}

bool planesPresent(const AVFrame* f, int channels) {
    if (!av_sample_fmt_is_planar(AVSampleFormat(f->format))) return f->extended_data && f->extended_data[0];
    if (!f->extended_data) return false;
    for (int c = 0; c < channels; ++c)
        if (!f->extended_data[c]) return false;
    return true;
}

// Hands n converted frames of conv to the caller (up to the values still wanted) and keeps the
// rest in the leftover store.
void deliver(FfReader* r, int n, float* out, size_t wanted, size_t& delivered) {
    const size_t values = size_t(n) * size_t(r->channels);
    const size_t take = std::min(values, wanted - delivered);
    if (out) std::memcpy(out + delivered, r->conv.data(), take * sizeof(float));
    delivered += take;
    const size_t rest = values - take;
    if (rest) {
        std::memcpy(r->store.data(), r->conv.data() + take, rest * sizeof(float));
        r->held = rest;
        r->pos = 0;
    }
}

// Converts one decoded frame; false when it is skipped.
bool convertFrame(FfReader* r, float* out, size_t wanted, size_t& delivered) {
    AVFrame* f = r->frame;
    const int ch = f->ch_layout.nb_channels;
    const bool fits = ch >= 1 && f->nb_samples >= 1 && ch == r->channels &&
                      int64_t(f->nb_samples) * ch <= int64_t(kStoreValues) && f->format == r->dec->sample_fmt &&
                      planesPresent(f, ch);
    if (!fits) {
        av_frame_unref(f);
        return false;
    }
    if (ch != r->swrChannels || f->format != r->swrFormat || f->sample_rate != r->swrRate || !r->swr) {
        swr_free(&r->swr);
        const int outRate = r->targetRate ? r->targetRate : f->sample_rate;
        if (f->sample_rate <= 0 || outRate <= 0 ||
            !(r->swr = makeResampler(f->ch_layout, ch, AVSampleFormat(f->format), f->sample_rate, outRate))) {
            r->swrChannels = 0;
            av_frame_unref(f);
            return false;
        }
        r->swrChannels = ch;
        r->swrFormat = f->format;
        r->swrRate = f->sample_rate;
    }
    // Room for all the resampler can give, so nothing piles up inside it (a hostile DSD rate
    // could otherwise grow it without end); never more than the store holds.
    const int outRate = r->targetRate ? r->targetRate : f->sample_rate;
    const int64_t room = av_rescale_rnd(swr_get_delay(r->swr, f->sample_rate) + f->nb_samples, outRate,
                                        f->sample_rate, AV_ROUND_UP);
    const int capacity = int(std::clamp<int64_t>(room, f->nb_samples, int64_t(kStoreValues) / ch));
    // A frame that fits the request goes straight to the caller, without the extra copy.
    const bool direct = out && size_t(capacity) * size_t(ch) <= wanted - delivered;
    float* target = direct ? out + delivered : r->conv.data();
    uint8_t* dst = reinterpret_cast<uint8_t*>(target);
    const int n = swr_convert(r->swr, &dst, capacity, const_cast<const uint8_t**>(f->extended_data),
                              f->nb_samples);
    av_frame_unref(f);
    if (n > 0 && direct) delivered += size_t(n) * size_t(ch);
    else if (n > 0) deliver(r, n, out, wanted, delivered);
    return n >= 0;
}

// What the resampler still holds at the end of the stream.
void drainResampler(FfReader* r, float* out, size_t wanted, size_t& delivered) {
    if (!r->swr || r->held) return;
    const int capacity = int(kStoreValues / size_t(r->channels));
    uint8_t* dst = reinterpret_cast<uint8_t*>(r->conv.data());
    const int n = swr_convert(r->swr, &dst, capacity, nullptr, 0);
    if (n > 0) deliver(r, n, out, wanted, delivered);
}

// Decodes into out (or drops, without out) up to wanted values from the current packet;
// needFrame asks for at least one decoded frame. Answers the values handed out.
size_t decodeConvert(FfReader* r, float* out, size_t wanted, bool needFrame, bool* gotFrame) {
    size_t delivered = 0;
    while (delivered < wanted || (needFrame && !*gotFrame)) {
        if (r->held) return delivered; // a frame overflowed into the store: the request is full
        const int ret = avcodec_receive_frame(r->dec, r->frame);
        if (ret == AVERROR(EAGAIN)) {
            if (r->packet->size == 0 && !r->packet->data) {
                if (!r->eof) return delivered;
                if (r->flushSent) {
                    r->finished = true;
                    return delivered;
                }
                r->flushSent = true;
                if (avcodec_send_packet(r->dec, nullptr) < 0) r->finished = true;
                continue;
            }
            const int sent = avcodec_send_packet(r->dec, r->packet);
            av_packet_unref(r->packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) return delivered;
            continue;
        }
        if (ret == AVERROR_EOF) {
            // Delayed decoders and the DSD resampler hold the last samples until now.
            drainResampler(r, out, wanted, delivered);
            r->finished = true;
            return delivered;
        }
        if (ret < 0) return delivered;
        if (convertFrame(r, out, wanted, delivered) && gotFrame) *gotFrame = true;
    }
    return delivered;
}

// The next packet of the chosen stream; false at the end or on a read error.
bool nextPacket(FfReader* r) {
    av_packet_unref(r->packet);
    for (;;) {
        if (av_read_frame(r->demux, r->packet) < 0) return false;
        if (r->packet->stream_index == r->stream) return true;
        av_packet_unref(r->packet);
    }
}

int sampleBits(int format) {
    switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P: return 8;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: return 16;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: return 32;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P: return 64;
    default: return 16;
    }
}

// The DSD output rate for a stream rate, from the import setting.
int dsdRate(int streamRate) {
    const char* s = ZKSETTINGS_GetStringEx(nullptr, "app.zavoaudio.import.dsd.target_rate=[audible]");
    const std::string choice = s ? s : "audible";
    int first = 88200, second = 96000;
    if (choice == "max") first = 352800, second = 384000;
    else if (choice == "high") first = 176400, second = 192000;
    const bool family48 = streamRate > 0 && streamRate % 48000 == 0 && streamRate % 44100 != 0;
    return family48 ? second : first;
}

// Frames of a duration in the stream's time base at rate; -1 when unknown or out of range.
int64_t framesOf(int64_t duration, AVRational tb, int rate) {
    if (duration == AV_NOPTS_VALUE || duration < 0 || tb.num <= 0 || tb.den <= 0 || rate <= 0) return -1;
    const int64_t n = av_rescale_q_rnd(duration, tb, AVRational{1, rate}, AV_ROUND_DOWN);
    return n < 0 ? -1 : n;
}

// The nominal bit rate of a Vorbis identification header in Xiph-laced extra data, or 0.
int vorbisNominal(const uint8_t* data, int size) {
    if (!data || size <= 30 || data[0] != 2) return 0;
    int p = 1;
    for (int packet = 0; packet < 2; ++packet) {
        while (p < size && data[p] == 255)
            ++p;
        if (p >= size) return 0;
        ++p;
    }
    if (size - p < 24 || data[p] != 1 || std::memcmp(data + p + 1, "vorbis", 6) != 0) return 0;
    const uint8_t* b = data + p + 20;
    const int32_t v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return v < 0 ? 0 : v;
}

// The test by extension for the rows that carry no usable signature.
bool probeByExtension(_HFile* stream) {
    const char* name = ZKIO_GetFileName(stream);
    if (!name) return false;
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    const char* dot = std::strrchr(base, '.');
    if (!dot || !dot[1] || std::strlen(dot + 1) > 62) return false;
    std::string framed = "|" + std::string(dot + 1) + "|";
    std::vector<char> lowered(framed.begin(), framed.end());
    lowered.push_back('\0');
    ZKSTRING_Strlwr(lowered.data());
    framed = lowered.data();
    for (int i = 0; i < AUDIOffmpeg_FormatTableSize; ++i) {
        const _sFFmpegFormatEntry& row = AUDIOffmpeg_FormatTable[i];
        if (!(row.flags & 4) || !(row.direction & 1) || !row.extensions || !row.demuxers) continue;
        if (!std::strstr(row.extensions, framed.c_str())) continue;
        const char* first = row.demuxers + 1;
        const char* end = std::strchr(first, '|');
        if (!end || end == first || end - first > 63) continue;
        const std::string demuxer(first, end);
        const AVInputFormat* fmt = av_find_input_format(demuxer.c_str());
        if (!fmt) continue;
        ZKIO_Seek(stream, 0, 0);
        auto* pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
        bool counted = false;
        if (pb) {
            if (AVFormatContext* ctx = openConfined(pb, fmt)) {
                for (unsigned s = 0; s < ctx->nb_streams; ++s) {
                    const AVCodecParameters* par = ctx->streams[s]->codecpar;
                    if (par->codec_type == AVMEDIA_TYPE_AUDIO &&
                        AUDIOffmpeg_ResolveRead(ctx->iformat->name, int(par->codec_id)))
                        counted = true;
                }
                closeConfined(&ctx);
            }
            AUDIOAVCODEC_FreeIOContext(pb);
        }
        ZKIO_Seek(stream, 0, 0);
        if (counted) return true;
    }
    return false;
}

void logLeftOptions(AVDictionary* dict) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        ZKDEBUG_Log(0, "ffmpeg: codec option left unused: %s = %s", e->key, e->value);
}

} // namespace

bool probe(_HFile* stream) {
    if (!stream) return false;
    auto* pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
    if (!pb) return false;
    const AVInputFormat* fmt = nullptr;
    if (av_probe_input_buffer(pb, &fmt, "", nullptr, 0, kProbeBytes) < 0 || !fmt) {
        AUDIOAVCODEC_FreeIOContext(pb);
        return probeByExtension(stream);
    }
    AVFormatContext* ctx = openConfined(pb, fmt);
    if (!ctx) {
        AUDIOAVCODEC_FreeIOContext(pb);
        return false;
    }
    const unsigned streams = ctx->nb_streams;
    bool found = false;
    for (unsigned s = 0; s < streams; ++s) {
        const AVCodecParameters* par = ctx->streams[s]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && AUDIOffmpeg_ResolveRead(ctx->iformat->name, int(par->codec_id)))
            found = true;
    }
    closeConfined(&ctx);
    AUDIOAVCODEC_FreeIOContext(pb);
    if (found) return true;
    return streams ? probeByExtension(stream) : false;
}

void* openRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error) {
    auto fail = [error](int code) -> void* {
        if (error) *error = code;
        return nullptr;
    };
    if (error) *error = 0;
    try {
        _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
        if (!stream || !format) return fail(AUDIOFF_ERROR_CONTEXT);
        const int chosen = ZKSTRING_GetIntegerValueFromString(
            params, "stream",
            ZKSTRING_GetIntegerValueFromString(params, "stream_idx",
                                               ZKSTRING_GetIntegerValueFromString(params, "stream_id", -1)));

        auto* r = new (std::nothrow) FfReader;
        if (!r) return fail(AUDIOFF_ERROR_STATE);
        std::unique_ptr<FfReader> owner(r);
        ZKIO_Seek(stream, 0, 0);
        r->pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
        if (!r->pb) return fail(AUDIOFF_ERROR_CONTEXT);

        const AVInputFormat* forced = nullptr;
        if (const char* at = params ? std::strstr(params, "fftag=") : nullptr) {
            at += 6;
            const size_t len = std::strcspn(at, ",");
            if (len >= 1 && len <= 47) {
                const std::string tag(at, len);
                if (const _sFFmpegFormatEntry* row = rowByTag(tag.c_str()); row && row->demuxers) {
                    const char* first = row->demuxers + 1;
                    const char* end = std::strchr(first, '|');
                    if (end && end > first && end - first <= 63)
                        forced = av_find_input_format(std::string(first, end).c_str());
                }
            }
        }
        const AVInputFormat* fmt = forced;
        if (!fmt && (av_probe_input_buffer(r->pb, &fmt, "", nullptr, 0, kProbeBytes) < 0 || !fmt))
            return fail(AUDIOFF_ERROR_UNSUPPORTED);
        r->demux = openConfined(r->pb, fmt);
        if (!r->demux || r->demux->nb_streams == 0) return fail(AUDIOFF_ERROR_UNSUPPORTED);
        if (avformat_find_stream_info(r->demux, nullptr) < 0) return fail(AUDIOFF_ERROR_UNSUPPORTED);
        const char* demuxer = r->demux->iformat->name;
        AUDIOAVCODEC_SynthesizeMatroskaStreamIds(r->demux, demuxer);

        AVStream* st = nullptr;
        for (unsigned s = 0; s < r->demux->nb_streams && !st; ++s) {
            AVStream* c = r->demux->streams[s];
            if (chosen >= 0 && c->id != chosen) continue;
            if (c->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                AUDIOffmpeg_ResolveRead(demuxer, int(c->codecpar->codec_id)))
                st = c;
        }
        if (!st) return fail(AUDIOFF_ERROR_UNSUPPORTED);
        if (st->codecpar->codec_tag == kDrmsTag) return fail(AUDIOFF_ERROR_PROTECTED);
        const AVCodecParameters* par = st->codecpar;
        const _sFFmpegFormatEntry* row = AUDIOffmpeg_ResolveRead(demuxer, int(par->codec_id));
        const int channels = par->ch_layout.nb_channels;
        if (!row || par->sample_rate <= 0 || channels < 1 || channels > AUDIO_MAX_CHANNELS)
            return fail(AUDIOFF_ERROR_UNSUPPORTED);

        _audio_format f = *format;
        f.sampleRate = par->sample_rate;
        int bits = par->bits_per_coded_sample;
        if (bits <= 0 || bits > 64) bits = sampleBits(par->format);
        f.bitsPerSample = int16_t(bits);
        f.numChannels = int16_t(channels);
        const int fromName = AUDIOffmpeg_ContainerFromDemuxer(demuxer);
        f.containerTag = uint16_t(fromName ? fromName : row->container);
        f.coderTag = row->coder;
        if (row->coder == 212) {
            r->targetRate = dsdRate(par->sample_rate);
            f.sampleRate = r->targetRate;
        } else if (par->sample_rate > AUDIO_MAX_SAMPLE_RATE) {
            return fail(AUDIOFF_ERROR_UNSUPPORTED);
        }

        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return fail(AUDIOFF_ERROR_UNSUPPORTED);
        r->dec = avcodec_alloc_context3(codec);
        AVDictionary* opts = nullptr;
        if (!r->dec || avcodec_parameters_to_context(r->dec, par) < 0 ||
            avcodec_open2(r->dec, codec, &opts) < 0) {
            av_dict_free(&opts);
            return fail(AUDIOFF_ERROR_DECODER);
        }
        logLeftOptions(opts);
        av_dict_free(&opts);

        r->store.assign(kStoreValues, 0.0f);
        r->conv.assign(kStoreValues, 0.0f);
        r->channels = channels;
        const int decRate = r->dec->sample_rate > 0 ? r->dec->sample_rate : par->sample_rate;
        if (r->dec->sample_fmt != AV_SAMPLE_FMT_NONE) {
            r->swr = makeResampler(r->dec->ch_layout, channels, r->dec->sample_fmt, decRate,
                                   r->targetRate ? r->targetRate : decRate);
            if (!r->swr) return fail(AUDIOFF_ERROR_DECODER);
            r->swrChannels = channels;
            r->swrFormat = r->dec->sample_fmt;
            r->swrRate = decRate;
        }
        // A duration FFmpeg only estimated can fall short, and the core stops at the length: such
        // streams are read to their end, except constant-rate PCM and DSD, whose estimate from the
        // bit rate is exact.
        const int method = r->demux->duration_estimation_method;
        if (method == AVFMT_DURATION_FROM_STREAM ||
            (method == AVFMT_DURATION_FROM_BITRATE && av_get_exact_bits_per_sample(par->codec_id) > 0))
            r->length = framesOf(st->duration, st->time_base, r->targetRate ? r->targetRate : par->sample_rate);
        r->stream = st->index;
        r->packet = av_packet_alloc();
        r->frame = av_frame_alloc();
        if (!r->packet || !r->frame) return fail(AUDIOFF_ERROR_CONTEXT);

        int audio = 0, video = 0;
        for (unsigned s = 0; s < r->demux->nb_streams; ++s) {
            const AVStream* c = r->demux->streams[s];
            if (c->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++audio;
            if (c->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(c->disposition & AV_DISPOSITION_ATTACHED_PIC))
                ++video;
        }
        // Saving over a file with pictures or several tracks would lose them.
        if (video > 0 && audio != 1) ZKIO_SetReadOnly(stream);

        *format = f;
        return owner.release();
    } catch (...) {
        return fail(AUDIOFF_ERROR_STATE);
    }
}

int closeRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<FfReader*>(handle);
    return 1;
}

int64_t read(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<FfReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    const size_t want = size_t(frames) * size_t(r->channels);
    size_t done = std::min(r->held, want);
    std::memcpy(buffer, r->store.data() + r->pos, done * sizeof(float));
    r->pos += done;
    r->held -= done;
    if (done == want) return frames;
    r->held = r->pos = 0;
    while (!r->finished) {
        done += decodeConvert(r, buffer + done, want - done, false, nullptr);
        if (done >= want || r->finished) break;
        if (!r->eof && !nextPacket(r)) r->eof = true;
    }
    return int64_t(done / size_t(r->channels));
}

int seekRead(void* handle, int64_t frame) {
    auto* r = static_cast<FfReader*>(handle);
    if (!r || frame < 0 || r->length < 0 || frame >= r->length) return 0;
    AVStream* st = r->demux->streams[r->stream];
    const int rate = r->targetRate ? r->targetRate : r->dec->sample_rate;
    if (rate <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0) return 0;
    const AVRational perFrame{1, rate};
    const int64_t ts = av_rescale_q_rnd(frame, perFrame, st->time_base, AV_ROUND_DOWN);
    if (av_seek_frame(r->demux, r->stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return 0;
    r->held = r->pos = 0;
    r->eof = r->flushSent = r->finished = false;
    if (!nextPacket(r)) return 0;
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    auto packetTime = [r] { return r->packet->pts != AV_NOPTS_VALUE ? r->packet->pts : r->packet->dts; };
    while (packetTime() != AV_NOPTS_VALUE && packetTime() - start + r->packet->duration < ts)
        if (!nextPacket(r)) return 0;
    avcodec_flush_buffers(r->dec);
    if (r->swr && r->targetRate) swr_init(r->swr); // drops what the resampler held
    int64_t drop = 0;
    if (packetTime() != AV_NOPTS_VALUE)
        drop = frame - av_rescale_q_rnd(packetTime() - start, st->time_base, perFrame, AV_ROUND_DOWN);
    drop = std::max<int64_t>(drop, 0);
    size_t toDrop = size_t(drop) * size_t(r->channels);
    bool got = false;
    for (;;) {
        toDrop -= decodeConvert(r, nullptr, toDrop, true, &got);
        if ((toDrop == 0 && got) || r->finished) break;
        if (r->held) break;
        if (!r->eof && !nextPacket(r)) r->eof = true;
    }
    av_packet_unref(r->packet);
    return got ? 1 : 0;
}

int rewind(void*) {
    return 0;
}

int64_t length(void* handle) {
    auto* r = static_cast<FfReader*>(handle);
    return r ? r->length : -1;
}

const char* extraInfo(void* handle) {
    auto* r = static_cast<FfReader*>(handle);
    if (!r || !r->dec) return nullptr;
    int64_t rate = r->dec->bit_rate;
    if (rate <= 0 && r->dec->codec_id == AV_CODEC_ID_VORBIS)
        rate = vorbisNominal(r->dec->extradata, r->dec->extradata_size);
    if (rate <= 0) return nullptr;
    char text[256];
    std::snprintf(text, sizeof text, "bitrate=%d", int(double(rate) / 1000.0 + 0.5));
    return GetBString(text, 1);
}

uint64_t channelLayout(void* handle) {
    auto* r = static_cast<FfReader*>(handle);
    if (!r || !r->dec || r->dec->ch_layout.order != AV_CHANNEL_ORDER_NATIVE) return 0;
    return (r->dec->ch_layout.u.mask & 0x3FFFFull) << 32;
}

} // namespace zavo::ff
