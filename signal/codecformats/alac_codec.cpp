// Apple Lossless packets through libavcodec's ALAC decoder and encoder. libavcodec wants the
// configuration behind a 12-byte atom header, planar integer samples, and 24-bit samples in the
// top bits of 32-bit words; the functions here translate to and from interleaved floats.
#include "zavosignal/audio_alac.h"
#include "zavosignal/audio_dither.h"

#include "zavokit/zk_dsp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kConfigSize = 24;
constexpr int kAtomHeader = 12;
constexpr uint32_t kMaxFrameLength = 65536;

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The 24-byte configuration inside a cookie: skips a "frma" atom and an "alac" atom header the
// way QuickTime cookies carry them. Null when too short.
const uint8_t* findConfig(const uint8_t* cookie, uint32_t size) {
    auto skip = [&](const char* type) {
        if (size >= kAtomHeader && std::memcmp(cookie + 4, type, 4) == 0) {
            cookie += kAtomHeader;
            size -= kAtomHeader;
        }
    };
    skip("frma");
    skip("alac");
    return size >= uint32_t(kConfigSize) ? cookie : nullptr;
}

struct CodecContext {
    AVCodecContext* ctx = nullptr;
    ~CodecContext() { avcodec_free_context(&ctx); }
};

// The layout libavcodec's ALAC coder lists for a channel count.
bool alacLayout(const AVCodec* codec, int channels, AVChannelLayout* out) {
    if (codec->ch_layouts) {
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
            if (l->nb_channels == channels) return av_channel_layout_copy(out, l) == 0;
        }
    }
    av_channel_layout_default(out, channels);
    return true;
}

} // namespace

struct _ALACDECODER {
    CodecContext codec;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> padded; // packet bytes with libavcodec's zeroed tail
    int channels = 0;
    int depth = 0;
    ~_ALACDECODER() {
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

struct _ALACENCODER {
    CodecContext codec;
    _AUDIODITHER* dither = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0; // 2 or 3
    std::vector<uint8_t> staging;
    ~_ALACENCODER() {
        AUDIODITHER_Destroy(dither);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

extern "C" {

_ALACDECODER* ALACDecoderNew(void) {
    auto* d = new (std::nothrow) _ALACDECODER;
    if (!d) return nullptr;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame) {
        delete d;
        return nullptr;
    }
    return d;
}

int ALACDecoderInit(_ALACDECODER* decoder, const void* cookie, uint32_t cookieSize, _audio_format* format) {
    if (!decoder || !cookie) return 0;
    const uint8_t* config = findConfig(static_cast<const uint8_t*>(cookie), cookieSize);
    if (!config) return 0;
    const uint32_t frameLength = be32(config);
    const int depth = config[5];
    const int channels = config[9];
    if (frameLength == 0 || frameLength > kMaxFrameLength) return 0;
    if (channels < 1 || channels > ALAC_MAX_CHANNELS) return 0;
    if (depth != 16 && depth != 20 && depth != 24 && depth != 32) return 0;

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ALAC);
    if (!codec) return 0;
    CodecContext fresh;
    fresh.ctx = avcodec_alloc_context3(codec);
    if (!fresh.ctx) return 0;
    fresh.ctx->extradata = static_cast<uint8_t*>(av_mallocz(kAtomHeader + kConfigSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!fresh.ctx->extradata) return 0;
    fresh.ctx->extradata_size = kAtomHeader + kConfigSize;
    putBe32(fresh.ctx->extradata, uint32_t(kAtomHeader + kConfigSize));
    std::memcpy(fresh.ctx->extradata + 4, "alac", 4);
    std::memcpy(fresh.ctx->extradata + kAtomHeader, config, kConfigSize);
    av_channel_layout_default(&fresh.ctx->ch_layout, channels);
    fresh.ctx->sample_rate = int(std::min<uint32_t>(be32(config + 20), 0x7fffffff));
    if (avcodec_open2(fresh.ctx, codec, nullptr) < 0) return 0;

    std::swap(decoder->codec.ctx, fresh.ctx);
    decoder->channels = channels;
    decoder->depth = depth;
    if (format) format->bitsPerSample = int16_t(depth);
    return 1;
}

int ALACDecoderDecode(_ALACDECODER* decoder, const void* packet, uint32_t packetLength, float* out, uint32_t frames,
                      uint32_t channels) {
    if (!decoder || !decoder->codec.ctx || !packet || !out || packetLength == 0 || packetLength > 0x7fffffffu)
        return 0;
    if (channels != uint32_t(decoder->channels)) return 0;
    AVCodecContext* ctx = decoder->codec.ctx;
    try {
        decoder->padded.assign(size_t(packetLength) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    } catch (...) {
        return 0;
    }
    std::memcpy(decoder->padded.data(), packet, packetLength);
    av_packet_unref(decoder->packet);
    decoder->packet->data = decoder->padded.data();
    decoder->packet->size = int(packetLength);

    int ret = avcodec_send_packet(ctx, decoder->packet);
    if (ret >= 0) ret = avcodec_receive_frame(ctx, decoder->frame);
    if (ret < 0) {
        avcodec_flush_buffers(ctx); // ready for the next packet
        return 0;
    }
    const AVFrame* f = decoder->frame;
    int n = 0;
    if (f->ch_layout.nb_channels == decoder->channels && f->nb_samples > 0) {
        n = int(std::min<uint32_t>(uint32_t(f->nb_samples), frames));
        const int ch = decoder->channels;
        if (f->format == AV_SAMPLE_FMT_S16P) {
            for (int c = 0; c < ch; ++c) {
                const auto* src = reinterpret_cast<const int16_t*>(f->extended_data[c]);
                for (int i = 0; i < n; ++i) out[size_t(i) * ch + c] = float(src[i]) * (1.0f / 32768.0f);
            }
        } else if (f->format == AV_SAMPLE_FMT_S32P) {
            // Narrower depths arrive in the top bits.
            for (int c = 0; c < ch; ++c) {
                const auto* src = reinterpret_cast<const int32_t*>(f->extended_data[c]);
                for (int i = 0; i < n; ++i) out[size_t(i) * ch + c] = float(double(src[i]) * (1.0 / 2147483648.0));
            }
        } else {
            n = 0;
        }
    }
    av_frame_unref(decoder->frame);
    return n;
}

int ALACDecoderDelete(_ALACDECODER* decoder) {
    if (!decoder) return 0;
    delete decoder;
    return 1;
}

_ALACENCODER* ALACEncoderNew(void) {
    auto* e = new (std::nothrow) _ALACENCODER;
    if (!e) return nullptr;
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->frame || !e->packet) {
        delete e;
        return nullptr;
    }
    return e;
}

int ALACEncoderInit(_ALACENCODER* encoder, const _audio_format* format) {
    if (!encoder || !format) return 0;
    const int channels = format->numChannels;
    const int rate = format->sampleRate;
    if (channels < 1 || channels > ALAC_MAX_CHANNELS || rate < 1) return 0;
    // libavcodec codes at most 24 bits; float sources lose nothing at that width.
    const int bits = format->bitsPerSample <= 16 ? 16 : 24;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ALAC);
    if (!codec) return 0;
    CodecContext fresh;
    fresh.ctx = avcodec_alloc_context3(codec);
    if (!fresh.ctx) return 0;
    fresh.ctx->sample_rate = rate;
    fresh.ctx->sample_fmt = bits == 16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S32P;
    fresh.ctx->bits_per_raw_sample = bits;
    fresh.ctx->frame_size = ALAC_FRAMES_PER_PACKET;
    if (!alacLayout(codec, channels, &fresh.ctx->ch_layout)) return 0;
    if (avcodec_open2(fresh.ctx, codec, nullptr) < 0) return 0;
    if (fresh.ctx->extradata_size < kAtomHeader + kConfigSize) return 0;
    try {
        encoder->staging.assign(size_t(ALAC_FRAMES_PER_PACKET) * size_t(channels) * 4, 0);
    } catch (...) {
        return 0;
    }
    if (encoder->dither && encoder->bytesPerSample * 8 != bits) {
        AUDIODITHER_Destroy(encoder->dither);
        encoder->dither = nullptr;
    }
    if (!encoder->dither) encoder->dither = AUDIODITHER_Create(channels, bits, AUDIODITHER_DEFAULT);
    std::swap(encoder->codec.ctx, fresh.ctx);
    encoder->sampleRate = rate;
    encoder->channels = channels;
    encoder->bytesPerSample = bits / 8;
    return 1;
}

int ALACEncoderMaxPacketSize(int bits, int channels) {
    if (channels < 1) return 0;
    return channels * ALAC_FRAMES_PER_PACKET * ((std::max(bits, 16) + 10) / 8) + 1;
}

int ALACEncoderEncodeFrames(_ALACENCODER* encoder, const float* in, int frames, void* out, int outCapacity) {
    if (!encoder || !encoder->codec.ctx || encoder->channels == 0 || !in || !out) return 0;
    if (frames < 1 || frames > ALAC_FRAMES_PER_PACKET) return 0;
    AVCodecContext* ctx = encoder->codec.ctx;
    const int ch = encoder->channels;
    uint8_t* staging = encoder->staging.data();
    const size_t count = size_t(frames) * size_t(ch);
    if (encoder->dither) {
        AUDIODITHER_ConvertBuffer(encoder->dither, in, staging, frames);
    } else if (encoder->bytesPerSample == 2) {
        ZKUTILS_ConvertIEEEFloatToWord16(in, reinterpret_cast<int16_t*>(staging), int64_t(count));
    } else {
        ZKUTILS_ConvertIEEEFloatToWord24(in, reinterpret_cast<int32_t*>(staging), int64_t(count));
    }

    AVFrame* f = encoder->frame;
    av_frame_unref(f);
    f->nb_samples = frames;
    f->format = ctx->sample_fmt;
    if (av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) return 0;
    if (encoder->bytesPerSample == 2) {
        const auto* s = reinterpret_cast<const int16_t*>(staging);
        for (int c = 0; c < ch; ++c) {
            auto* dst = reinterpret_cast<int16_t*>(f->extended_data[c]);
            for (int i = 0; i < frames; ++i) dst[i] = s[size_t(i) * ch + c];
        }
    } else if (encoder->dither) {
        // Three bytes per sample, little-endian; libavcodec takes them in the top bits.
        for (int c = 0; c < ch; ++c) {
            auto* dst = reinterpret_cast<int32_t*>(f->extended_data[c]);
            for (int i = 0; i < frames; ++i) {
                const uint8_t* p = staging + (size_t(i) * ch + c) * 3;
                dst[i] = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24));
            }
        }
    } else {
        const auto* s = reinterpret_cast<const int32_t*>(staging);
        for (int c = 0; c < ch; ++c) {
            auto* dst = reinterpret_cast<int32_t*>(f->extended_data[c]);
            for (int i = 0; i < frames; ++i) dst[i] = int32_t(uint32_t(s[size_t(i) * ch + c]) << 8);
        }
    }
    int ret = avcodec_send_frame(ctx, f);
    av_frame_unref(f);
    if (ret < 0) return 0;
    ret = avcodec_receive_packet(ctx, encoder->packet);
    if (ret < 0) return 0;
    int size = encoder->packet->size;
    if (size <= 0 || size > outCapacity) {
        size = 0;
    } else {
        std::memcpy(out, encoder->packet->data, size_t(size));
    }
    av_packet_unref(encoder->packet);
    return size;
}

int ALACEncoderEncode(_ALACENCODER* encoder, const float* in, void* out, int outCapacity) {
    return ALACEncoderEncodeFrames(encoder, in, ALAC_FRAMES_PER_PACKET, out, outCapacity);
}

void* ALACEncoderGetCookie(_ALACENCODER* encoder, uint32_t* size) {
    if (size) *size = 0;
    if (!encoder || !encoder->codec.ctx || encoder->channels == 0) return nullptr;
    const AVCodecContext* ctx = encoder->codec.ctx;
    if (!ctx->extradata || ctx->extradata_size < kAtomHeader + kConfigSize) return nullptr;
    void* cookie = std::malloc(kConfigSize);
    if (!cookie) return nullptr;
    std::memcpy(cookie, ctx->extradata + kAtomHeader, kConfigSize);
    if (size) *size = kConfigSize;
    return cookie;
}

int ALACEncoderDelete(_ALACENCODER* encoder) {
    if (!encoder) return 0;
    delete encoder;
    return 1;
}

} // extern "C"
