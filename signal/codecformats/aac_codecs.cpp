// The "FDKAAC" and "AAC" codecs. Both encode with libavcodec's AAC encoder (LC; "AAC" also Main)
// and write their own 7-byte ADTS headers when asked; "FDKAAC" decodes with libavcodec's decoder
// and ADTS parser, "AAC" with FAAD2. Profiles and transports that these libraries do not provide
// (HE-AAC, LD/ELD, LTP, SSR; ADIF, LATM, LOAS, DRM) are refused at creation.
#include "codecformats/mpeg_internal.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_aac.h"
#include "zavosignal/audio_codec.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#include <neaacdec.h>

namespace zavo::aac {

namespace {

using zavo::mpeg::has;
using zavo::mpeg::intParam;
using zavo::mpeg::lowered;
using zavo::mpeg::textParam;

constexpr int kFrameLength = 1024;
constexpr int kMaxStreamBytes = 17440;
constexpr int kStagingValues = 131072;

enum class Family { Fdk, Faac };

// What every instance starts with, so that the shared size slots tell encoders from decoders.
struct Instance {
    Family family = Family::Fdk;
    bool encoder = false;
};

void* asState(Instance* i) {
    return i;
}

const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

int rateIndex(int rate) {
    for (int i = 0; i < 13; ++i)
        if (kRates[i] == rate) return i;
    return -1;
}

int coderTagOf(int objectType) {
    return objectType >= 1 && objectType <= 4 ? 128 + objectType : 128;
}

// ---- Encoder ----------------------------------------------------------------------------------

struct Encoder : Instance {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 0;
    int objectType = 2;
    int mpegVersion = 4;
    bool adts = false;
    bool packetwise = false; // one coded frame per call, for containers
    int rateIdx = 0;
    int channelConfig = 0;
    std::vector<float> staging;
    int staged = 0; // values
    int64_t pts = 0;
    bool drained = false;
    std::deque<std::vector<uint8_t>> ready;
    std::vector<uint8_t> asc;

    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
};

// Object type by text: 1 Main, 2 LC, 3 SSR, 4 LTP, 5 HE-AAC, 29 HE-AAC v2, 23 LD, 39 ELD; 0 unknown.
int objectTypeOf(const std::string& text, Family family) {
    const std::string t = lowered(text);
    if (t == "main" || t == "aac_main") return 1;
    if (family == Family::Faac) return 2;
    if (t == "low" || t == "aac_lc" || t == "aac_low") return 2;
    if (t == "ssr" || t == "aac_ssr") return 3;
    if (t == "ltp" || t == "aac_ltp") return 4;
    if (t == "he" || t == "aac_he" || t == "he_aac" || t == "sbr") return 5;
    if (t == "hev2" || t == "aac_he_v2" || t == "he_aac_v2" || t == "ps") return 29;
    if (t == "ld" || t == "aac_ld") return 23;
    if (t == "eld" || t == "aac_eld") return 39;
    return 0;
}

void adtsHeader(const Encoder* e, size_t payload, uint8_t* h) {
    const size_t length = payload + 7;
    h[0] = 0xFF;
    h[1] = uint8_t(0xF0 | (e->mpegVersion == 2 ? 0x08 : 0) | 0x01);
    h[2] = uint8_t(((e->objectType - 1) & 3) << 6 | (e->rateIdx & 15) << 2 | (e->channelConfig >> 2 & 1));
    h[3] = uint8_t((e->channelConfig & 3) << 6 | (length >> 11 & 3));
    h[4] = uint8_t(length >> 3);
    h[5] = uint8_t((length & 7) << 5 | 0x1F);
    h[6] = 0xFC;
}

bool collect(Encoder* e) {
    for (;;) {
        const int r = avcodec_receive_packet(e->ctx, e->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        std::vector<uint8_t> bytes;
        bytes.reserve(size_t(e->packet->size) + 7);
        if (e->adts) {
            bytes.resize(7);
            adtsHeader(e, size_t(e->packet->size), bytes.data());
        }
        bytes.insert(bytes.end(), e->packet->data, e->packet->data + e->packet->size);
        e->ready.push_back(std::move(bytes));
        av_packet_unref(e->packet);
    }
}

// Sends the staged values (frames = staged / channels) as one frame.
bool sendStaged(Encoder* e) {
    const int frames = e->staged / e->channels;
    if (frames <= 0) return true;
    e->frame->nb_samples = frames;
    if (av_frame_make_writable(e->frame) < 0) return false;
    for (int c = 0; c < e->channels; ++c) {
        auto* plane = reinterpret_cast<float*>(e->frame->extended_data[c]);
        for (int i = 0; i < frames; ++i)
            plane[i] = e->staging[size_t(i) * size_t(e->channels) + size_t(c)];
    }
    e->frame->pts = e->pts;
    e->pts += frames;
    e->staged = 0;
    return avcodec_send_frame(e->ctx, e->frame) >= 0 && collect(e);
}

// Hands out whole ready packets that fit.
int handOut(Encoder* e, uint8_t* output, int capacity) {
    int produced = 0;
    while (!e->ready.empty() && int(e->ready.front().size()) <= capacity - produced) {
        if (!e->ready.front().empty())
            std::memcpy(output + produced, e->ready.front().data(), e->ready.front().size());
        produced += int(e->ready.front().size());
        e->ready.pop_front();
        if (e->packetwise) break;
    }
    return produced;
}

int firstInt(const char* params, const char* first, const char* second, int def) {
    return intParam(params, first, intParam(params, second, def));
}

void* createEncoder(Family family, _audio_format* format, const char* params) {
    if (!format || format->numChannels < 1 || format->sampleRate <= 0) return nullptr;
    const char* name = family == Family::Fdk ? "FDKAAC" : "AAC";
    const int channels = format->numChannels;
    if (channels > 8) {
        ZKDEBUG_Error(-1, "%s: %d channels are more than the encoder takes", name, channels);
        return nullptr;
    }
    const char* fp = format->formatParams && *format->formatParams ? format->formatParams : nullptr;
    int objectType = 2;
    if (family == Family::Faac) {
        if (format->coderTag == 129) objectType = 1;
    }
    for (const char* key : {"profile", "aot"})
        if (has(params, key)) {
            const int t = objectTypeOf(textParam(params, key, ""), family);
            if (t) objectType = t;
        }
    if (family == Family::Fdk && objectType == 1) {
        ZKDEBUG_Warning(-1, "Unsuported AAC_MAIN in AOT of FDK_AAC Encoder!!");
        return nullptr;
    }
    if (objectType != 1 && objectType != 2) {
        ZKDEBUG_Error(-1, "%s: audio object type %d is not available", name, objectType);
        return nullptr;
    }
    // Transport.
    bool adts = false;
    const std::string transport = lowered(textParam(params, "outputformat", "raw"));
    if (transport == "adts") {
        adts = true;
    } else if (transport == "adif" || transport == "latm_mcp1" || transport == "latm_mcp0" || transport == "loas" ||
               transport == "drm") {
        ZKDEBUG_Error(-1, "%s: the %s transport is not available", name, transport.c_str());
        return nullptr;
    } else if (transport != "raw") {
        ZKDEBUG_Warning(-1, "Invalid output format: %s. Using default value (raw)", transport.c_str());
    }
    int mpegVersion = 4;
    if (family == Family::Faac && has(params, "mpegversion")) {
        mpegVersion = intParam(params, "mpegversion", 4);
        if (mpegVersion != 2 && mpegVersion != 4) {
            ZKDEBUG_Warning(-1, "Invalid mpeg version: %d. Using default value (4)", mpegVersion);
            mpegVersion = 4;
        }
    }
    const int rateIdx = rateIndex(format->sampleRate);
    const int channelConfig = channels <= 6 ? channels : channels == 8 ? 7 : 0;
    if (adts && (rateIdx < 0 || channelConfig == 0)) {
        ZKDEBUG_Error(-1, "%s: ADTS cannot carry %d Hz with %d channels", name, format->sampleRate, channels);
        return nullptr;
    }

    // Rate control: a bit rate, or libavcodec's quality scale (0.1 .. 2, rate rising).
    int64_t bitRate = 0;
    double quality = 0;
    if (family == Family::Fdk) {
        int kbps = 64 * channels;
        if (fp) kbps = intParam(fp, "brate", intParam(fp, "bitrate", kbps));
        kbps = firstInt(params, "brate", "bitrate", kbps);
        if (params && ZKSTRING_GetBooleanValueFromString(params, "vbr", false)) {
            const int q = intParam(params, "quality", 80);
            const int mode = q <= 20 ? 1 : q <= 40 ? 2 : q <= 60 ? 3 : q <= 80 ? 4 : 5;
            quality = 0.4 * mode;
            ZKDEBUG_Log(ZKLOG_LEVEL_DEBUG, "FDKAAC: VBR mode %d", mode);
        } else {
            bitRate = int64_t(kbps) * 1000;
        }
    } else {
        int kbps = 0;
        if (fp) kbps = intParam(fp, "brate", intParam(fp, "bitrate", 0));
        kbps = intParam(params, "brate", intParam(params, "bitrate", kbps));
        if (kbps > 0) bitRate = int64_t(kbps) * (1000 / channels) * channels;
        else quality = std::clamp(intParam(params, "quality", 100) / 100.0, 0.1, 2.0);
    }

    auto* e = new (std::nothrow) Encoder;
    if (!e) return nullptr;
    e->family = family;
    e->encoder = true;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    e->ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->ctx || !e->frame || !e->packet) {
        ZKDEBUG_Error(-1, "%s: no encoder", name);
        delete e;
        return nullptr;
    }
    AVCodecContext* c = e->ctx;
    c->sample_rate = format->sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The WAV channel mask sits 32 bits up in the core's mask.
    const uint64_t wavMask = format->channelMask >> 32;
    if (wavMask && __builtin_popcountll(wavMask) == channels) av_channel_layout_from_mask(&c->ch_layout, wavMask);
    else av_channel_layout_default(&c->ch_layout, channels);
    c->profile = objectType == 1 ? FF_PROFILE_AAC_MAIN : (mpegVersion == 2 ? FF_PROFILE_MPEG2_AAC_LOW : FF_PROFILE_AAC_LOW);
    if (bitRate > 0) {
        c->bit_rate = bitRate;
    } else {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = int(quality * FF_QP2LAMBDA + 0.5);
    }
    if (family == Family::Faac) {
        const int bw = intParam(params, "bw", intParam(params, "bandwidth", 0));
        if (bw > 0) c->cutoff = bw;
        av_opt_set_int(c->priv_data, "aac_tns", params && ZKSTRING_GetBooleanValueFromString(params, "usetns", false), 0);
    }
    if (avcodec_open2(c, codec, nullptr) < 0) {
        ZKDEBUG_Error(-1, "%s: the encoder refuses the settings", name);
        delete e;
        return nullptr;
    }
    e->frame->format = AV_SAMPLE_FMT_FLTP;
    e->frame->sample_rate = c->sample_rate;
    e->frame->nb_samples = c->frame_size > 0 ? c->frame_size : kFrameLength;
    if (av_channel_layout_copy(&e->frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(e->frame, 0) < 0) {
        delete e;
        return nullptr;
    }
    e->channels = channels;
    e->objectType = objectType;
    e->mpegVersion = mpegVersion;
    e->adts = adts;
    e->packetwise = intParam(params, "packetwise", 0) != 0;
    e->rateIdx = rateIdx;
    e->channelConfig = channelConfig;
    e->staging.resize(size_t(e->frame->nb_samples) * size_t(channels));
    if (c->extradata && c->extradata_size > 0) e->asc.assign(c->extradata, c->extradata + c->extradata_size);
    format->coderTag = uint16_t(coderTagOf(objectType));
    format->bitsPerSample = 16;
    return asState(e);
}

void* createFdkEncoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    return createEncoder(Family::Fdk, format, params);
}

void* createFaacEncoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    return createEncoder(Family::Faac, format, params);
}

// Values in, bytes out.
int encode(void* state, const float* input, int* samples, uint8_t* output, int* bytes, int* side) {
    auto* e = static_cast<Encoder*>(static_cast<Instance*>(state));
    if (!e || !samples || !bytes || !output) return 0;
    if (side) *side = 0;
    const int capacity = std::max(0, *bytes);
    int available = input ? std::max(0, *samples) : 0;
    available -= available % e->channels;
    const int room = int(e->staging.size()) - e->staged;
    const int take = std::min(available, room);
    if (take > 0) std::memcpy(e->staging.data() + e->staged, input, size_t(take) * sizeof(float));
    e->staged += take;
    if (e->staged == int(e->staging.size()) && !sendStaged(e)) return 0;
    *samples = take;
    *bytes = handOut(e, output, capacity);
    return 1;
}

// The rest: a short last frame, then the frames the encoder holds; 0 bytes when all is out.
int flush(void* state, uint8_t* output, int* bytes, int* side) {
    auto* e = static_cast<Encoder*>(static_cast<Instance*>(state));
    if (!e || !bytes || !output) return 0;
    if (side) *side = 0;
    if (!e->drained) {
        if (!sendStaged(e)) return 0;
        if (avcodec_send_frame(e->ctx, nullptr) < 0 || !collect(e)) return 0;
        e->drained = true;
    }
    *bytes = handOut(e, output, std::max(0, *bytes));
    return 1;
}

int specificInfo(void* state, const void** data, int* size) {
    auto* e = static_cast<Encoder*>(static_cast<Instance*>(state));
    if (!e || !data || !size) return 0;
    *data = e->asc.data();
    *size = int(e->asc.size());
    return 1;
}

int destroyEncoder(void* state) {
    delete static_cast<Encoder*>(static_cast<Instance*>(state));
    return 1;
}

// ---- Decoders ---------------------------------------------------------------------------------

struct Decoder : Instance {
    _audio_format format{};
    bool configured = false;
    int capacity = kFrameLength; // values of one frame once configured
    std::vector<float> pending;
    size_t pendingPos = 0;
    // The caller's output while Decode feeds: frames go there while they fit, the rest to pending.
    float* direct = nullptr;
    size_t directRoom = 0;
    size_t directFilled = 0;
    // libavcodec
    AVCodecContext* ctx = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool raw = false;
    // FAAD2
    NeAACDecHandle faad = nullptr;
    bool faadInit = false;
    int frameLength = kFrameLength;
    bool remap = false;
    bool warnedPartial = false;
    uint64_t layout = 0;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { close(); }
    void close() {
        if (parser) av_parser_close(parser);
        parser = nullptr;
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        if (faad) NeAACDecClose(faad);
        faad = nullptr;
    }
};

bool openAv(Decoder* d, const uint8_t* asc, int size) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    d->ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->ctx || !d->packet || !d->frame) return false;
    d->ctx->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    if (asc && size > 0) {
        d->ctx->extradata = static_cast<uint8_t*>(av_mallocz(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!d->ctx->extradata) return false;
        std::memcpy(d->ctx->extradata, asc, size_t(size));
        d->ctx->extradata_size = size;
        d->raw = true;
    } else {
        d->parser = av_parser_init(AV_CODEC_ID_AAC);
        if (!d->parser) return false;
        d->raw = false;
    }
    return avcodec_open2(d->ctx, codec, nullptr) >= 0;
}

void fillFormatFromAv(Decoder* d) {
    AUDIO_FormatEx(&d->format, d->ctx->sample_rate, d->ctx->ch_layout.nb_channels, 16);
    d->format.coderTag = uint16_t(coderTagOf(d->ctx->profile + 1));
    if (d->ctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        d->format.channelMask = d->ctx->ch_layout.u.mask << 32;
    if (d->ctx->bit_rate > 0 && !d->format.formatParams) {
        char text[64];
        std::snprintf(text, sizeof text, "bitrate=%d", int(d->ctx->bit_rate / 1000));
        d->format.formatParams = GetBString(text, 1);
    }
}

// Appends the decoded frames waiting in the decoder to pending; false on an error.
bool receiveAv(Decoder* d) {
    for (;;) {
        const int r = avcodec_receive_frame(d->ctx, d->frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        const int ch = d->frame->ch_layout.nb_channels;
        const int n = d->frame->nb_samples;
        if (!d->configured || d->format.numChannels != ch) {
            fillFormatFromAv(d);
            d->configured = true;
        }
        d->capacity = std::max(d->capacity, ch * n);
        const size_t values = size_t(ch) * size_t(n);
        float* out = nullptr;
        if (d->direct && d->pendingPos == d->pending.size() && d->directFilled + values <= d->directRoom) {
            out = d->direct + d->directFilled;
            d->directFilled += values;
        } else {
            const size_t base = d->pending.size();
            d->pending.resize(base + values);
            out = d->pending.data() + base;
        }
        if (d->frame->format == AV_SAMPLE_FMT_FLTP) {
            for (int c = 0; c < ch; ++c) {
                const auto* plane = reinterpret_cast<const float*>(d->frame->extended_data[c]);
                for (int i = 0; i < n; ++i)
                    out[size_t(i) * size_t(ch) + size_t(c)] = plane[i];
            }
        } else if (d->frame->format == AV_SAMPLE_FMT_FLT) {
            std::memcpy(out, d->frame->data[0], size_t(ch) * size_t(n) * sizeof(float));
        } else {
            av_frame_unref(d->frame);
            return false;
        }
        av_frame_unref(d->frame);
    }
}

// Feeds bytes (ADTS through the parser, or one raw access unit) until `want` values are pending;
// answers the bytes taken, -1 on an error.
int feedAv(Decoder* d, const uint8_t* data, int size, size_t want) {
    if (d->pendingPos > 0) {
        d->pending.erase(d->pending.begin(), d->pending.begin() + long(d->pendingPos));
        d->pendingPos = 0;
    }
    if (d->raw) {
        if (av_new_packet(d->packet, size) < 0) return -1;
        std::memcpy(d->packet->data, data, size_t(size));
        const int r = avcodec_send_packet(d->ctx, d->packet);
        av_packet_unref(d->packet);
        if (r < 0 && r != AVERROR(EAGAIN)) return -1;
        return receiveAv(d) ? size : -1;
    }
    int taken = 0;
    while (taken < size) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(d->parser, d->ctx, &out, &outSize, data + taken, size - taken,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) return -1;
        taken += used;
        if (outSize > 0) {
            if (av_new_packet(d->packet, outSize) < 0) return -1;
            std::memcpy(d->packet->data, out, size_t(outSize));
            const int r = avcodec_send_packet(d->ctx, d->packet);
            av_packet_unref(d->packet);
            // A broken frame is skipped; the next one may decode.
            if (r >= 0 && !receiveAv(d)) return -1;
            if (d->directFilled + d->pending.size() - d->pendingPos >= want) break;
        }
        if (used == 0 && outSize == 0) break;
    }
    return taken;
}

void* createFdkDecoder(const _AUDIOCODEC*, _audio_format* format, const char*) {
    auto* d = new (std::nothrow) Decoder;
    if (!d) return nullptr;
    d->family = Family::Fdk;
    if (!openAv(d, nullptr, 0)) {
        ZKDEBUG_Error(-1, "FDKAAC: no decoder");
        delete d;
        return nullptr;
    }
    if (format) AUDIO_NullFormat(format);
    return asState(d);
}

void* createFaadDecoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    auto* d = new (std::nothrow) Decoder;
    if (!d) return nullptr;
    d->family = Family::Faac;
    d->faad = NeAACDecOpen();
    NeAACDecConfigurationPtr config = d->faad ? NeAACDecGetCurrentConfiguration(d->faad) : nullptr;
    if (!config) {
        delete d;
        return nullptr;
    }
    config->outputFormat = FAAD_FMT_FLOAT;
    if (!NeAACDecSetConfiguration(d->faad, config)) {
        ZKDEBUG_Error(-1, "AAC: the decoder refuses float output");
        delete d;
        return nullptr;
    }
    d->remap = params && ZKSTRING_GetBooleanValueFromString(params, "remapchannels", false);
    if (format) AUDIO_NullFormat(format);
    return asState(d);
}

int fdkSetSpecificInfo(void* state, const void* data, int size) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d || !data || size <= 0) return 0;
    d->close();
    const auto* asc = static_cast<const uint8_t*>(data);
    if (!openAv(d, asc, size) || d->ctx->ch_layout.nb_channels <= 0) {
        ZKDEBUG_Error(-1, "FDKAAC: the decoder refuses the configuration");
        return 0;
    }
    // With a channel element list in the configuration the decoder learns the rate only from the
    // first frame: read it from the configuration.
    if (d->ctx->sample_rate <= 0 && size >= 2) {
        const int index = (asc[0] & 7) << 1 | asc[1] >> 7;
        if (index < 13) d->ctx->sample_rate = kRates[index];
    }
    if (d->ctx->sample_rate <= 0) {
        ZKDEBUG_Error(-1, "FDKAAC: the decoder refuses the configuration");
        return 0;
    }
    fillFormatFromAv(d);
    d->configured = true;
    d->capacity = d->format.numChannels * std::max(kFrameLength, d->ctx->frame_size);
    return 1;
}

int faadSetSpecificInfo(void* state, const void* data, int size) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d || !data || size <= 0) return 0;
    unsigned long rate = 0;
    unsigned char channels = 0;
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    mp4AudioSpecificConfig asc{};
    if (NeAACDecInit2(d->faad, bytes, (unsigned long)size, &rate, &channels) < 0 ||
        NeAACDecAudioSpecificConfig(bytes, (unsigned long)size, &asc) < 0) {
        ZKDEBUG_Error(-1, "AAC: the decoder refuses the configuration");
        return 0;
    }
    d->frameLength = asc.frameLengthFlag ? 960 : kFrameLength;
    int tag = coderTagOf(asc.objectTypeIndex);
    if (asc.sbr_present_flag == 1) {
        d->frameLength *= 2;
        tag = 133;
    } else if (asc.objectTypeIndex == 5) {
        tag = 133;
    }
    AUDIO_FormatEx(&d->format, int(rate), channels, 16);
    d->format.coderTag = uint16_t(tag);
    d->configured = true;
    d->faadInit = true;
    d->capacity = channels * d->frameLength;
    return 1;
}

int fdkProbe(void* state, const uint8_t* data, int* bytes) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d) return 0;
    if (d->configured) return 1;
    if (!data || !bytes || *bytes <= 0) return 0;
    const int taken = feedAv(d, data, *bytes, 1);
    if (taken < 0) return 0;
    *bytes = taken;
    return d->configured ? 1 : 0;
}

int faadProbe(void* state, const uint8_t* data, int* bytes) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d || !data || !bytes || *bytes <= 0) return 0;
    int consumed = 0;
    auto* in = const_cast<unsigned char*>(data);
    if (!d->faadInit) {
        unsigned long rate = 0;
        unsigned char channels = 0;
        const long skip = NeAACDecInit(d->faad, in, (unsigned long)*bytes, &rate, &channels);
        if (skip < 0 || skip > *bytes) return 0;
        d->faadInit = true;
        consumed = int(skip);
        AUDIO_FormatEx(&d->format, int(rate), channels, 16);
        d->format.containerTag = 2;
        d->format.coderTag = 128;
    }
    // FAAD2 gives no samples for the first frame it decodes: probe on to the first that has some.
    NeAACDecFrameInfo info{};
    float* out = nullptr;
    for (int frame = 0; frame < 4 && consumed < *bytes; ++frame) {
        info = NeAACDecFrameInfo{};
        out = static_cast<float*>(NeAACDecDecode(d->faad, &info, in + consumed, (unsigned long)(*bytes - consumed)));
        if (info.error || info.bytesconsumed == 0) {
            out = nullptr;
            break;
        }
        consumed += int(std::min<unsigned long>(info.bytesconsumed, (unsigned long)(*bytes - consumed)));
        if (out && info.samples > 0) break;
        out = nullptr;
    }
    if (!out) {
        *bytes = consumed;
        return d->configured ? 1 : 0;
    }
    d->format.coderTag = uint16_t(coderTagOf(info.object_type));
    d->format.sampleRate = int32_t(info.samplerate);
    d->format.numChannels = info.channels;
    d->frameLength = std::max(info.sbr ? 2048 : kFrameLength, int(info.samples / std::max<int>(1, info.channels)));
    d->layout = AUDIOAAC_GetChannelLayout(&info);
    d->configured = true;
    d->capacity = info.channels * d->frameLength;
    d->pending.assign(out, out + info.samples);
    d->pendingPos = 0;
    *bytes = consumed;
    return 1;
}

int drainPending(Decoder* d, float* output, int capacity) {
    const size_t n = std::min(d->pending.size() - d->pendingPos, size_t(std::max(0, capacity)));
    if (n == 0) return 0;
    std::memcpy(output, d->pending.data() + d->pendingPos, n * sizeof(float));
    d->pendingPos += n;
    if (d->pendingPos == d->pending.size()) {
        d->pending.clear();
        d->pendingPos = 0;
    }
    return int(n);
}

int fdkDecode(void* state, const uint8_t* input, int* bytes, float* output, int* samples, int, bool) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d || !samples || !output) return 0;
    const int capacity = std::max(0, *samples);
    *samples = 0;
    const int given = input && bytes ? std::max(0, *bytes) : 0;
    if (bytes) *bytes = 0;
    if (capacity == 0) return 0;
    if (d->configured && capacity < d->capacity) return 0;
    int produced = drainPending(d, output, capacity);
    int taken = 0;
    if (produced < capacity && given > 0) {
        d->direct = output + produced;
        d->directRoom = size_t(capacity - produced);
        d->directFilled = 0;
        taken = feedAv(d, input, given, size_t(capacity - produced));
        produced += int(d->directFilled);
        d->direct = nullptr;
        d->directRoom = d->directFilled = 0;
        if (taken < 0) return 0;
        produced += drainPending(d, output + produced, capacity - produced);
    }
    if (bytes) *bytes = taken;
    *samples = produced;
    return 1;
}

int faadDecode(void* state, const uint8_t* input, int* bytes, float* output, int* samples, int, bool) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d || !samples || !output) return 0;
    const int capacity = std::max(0, *samples);
    *samples = 0;
    const int given = input && bytes ? std::max(0, *bytes) : 0;
    if (bytes) *bytes = 0;
    if (d->configured && capacity < d->capacity) return 0;
    if (!d->pending.empty()) {
        *samples = drainPending(d, output, capacity);
        return 1;
    }
    if (given == 0 || !d->faadInit) return given == 0 ? 1 : 0;
    // FAAD2 decodes an ADTS frame of another rate with the rate it was set up for: refuse it.
    if (d->configured && d->frameLength <= kFrameLength && given >= 7 && input[0] == 0xFF &&
        (input[1] & 0xF6) == 0xF0) {
        const int index = input[2] >> 2 & 15;
        if (index >= 13 || kRates[index] != d->format.sampleRate) return 0;
    }
    NeAACDecFrameInfo info{};
    auto* out = static_cast<float*>(NeAACDecDecode(d->faad, &info, const_cast<uint8_t*>(input), (unsigned long)given));
    if (info.error) {
        if (bytes) *bytes = std::min<int>(given, int(info.bytesconsumed));
        return 0;
    }
    if (bytes) *bytes = int(std::min<unsigned long>((unsigned long)given, info.bytesconsumed));
    // Once per decoder: a caller feeding a stream in chunks would otherwise log every frame.
    if (info.bytesconsumed < (unsigned long)given && !d->warnedPartial) {
        d->warnedPartial = true;
        ZKDEBUG_Warning(-1, "AAC: Packet not fully decoded (skipping extra bytes)!");
    }
    if (!out || info.samples == 0) return 1;
    if (d->configured && (int(info.samplerate) != d->format.sampleRate || info.channels != d->format.numChannels))
        return 0;
    if (info.samples > (unsigned long)capacity) return 0;
    const int ch = info.channels;
    const int frames = int(info.samples) / std::max(1, ch);
    if (d->remap && ch > 2) {
        int map[64];
        AUDIOAAC_FillChannelMap(&info, map, ch);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < ch; ++c)
                output[size_t(i) * size_t(ch) + size_t(c)] = out[size_t(i) * size_t(ch) + size_t(map[c])];
    } else {
        std::memcpy(output, out, info.samples * sizeof(float));
    }
    *samples = int(info.samples);
    return 1;
}

int getFormat(void* state, _audio_format* format) {
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    if (!d || !format || !d->configured) return 0;
    *format = d->format;
    return 1;
}

int destroyDecoder(void* state) {
    delete static_cast<Decoder*>(static_cast<Instance*>(state));
    return 1;
}

// Size slots, shared by encoders and decoders.
bool isEncoder(void* state) {
    return static_cast<Instance*>(state)->encoder;
}

int minSamples(void* state) {
    if (!state) return -1;
    if (isEncoder(state)) return int(static_cast<Encoder*>(static_cast<Instance*>(state))->staging.size());
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    return d->configured ? d->capacity : -1;
}

int minBytes(void* state) {
    if (!state) return 1;
    return 1;
}

int maxBytes(void* state) {
    if (!state) return kMaxStreamBytes;
    if (isEncoder(state)) return 6144 / 8 * static_cast<Encoder*>(static_cast<Instance*>(state))->channels + 7;
    auto* d = static_cast<Decoder*>(static_cast<Instance*>(state));
    return d->configured ? d->format.numChannels * 768 : 24576;
}

int encoderDelay(void* state) {
    if (!state || !isEncoder(state)) return 0;
    auto* e = static_cast<Encoder*>(static_cast<Instance*>(state));
    return e->ctx && e->ctx->initial_padding > 0 ? e->ctx->initial_padding : kFrameLength;
}

bool anyFormat(const _audio_format*) {
    return true;
}

} // namespace

} // namespace zavo::aac

using namespace zavo::aac;

extern "C" {

_AUDIOCODEC FDKAACCodec = {
    .number = 0,
    .name = "FDKAAC",
    .description = "Advanced Audo Coding (FDK)",
    .tag = "FDKAAC",
    .extraText = "",
    .formatId = 128,
    .extraInteger = 1,
    .minSamplesPerFrame = 960,
    .maxSamplesPerFrame = 1024,
    .minStreamBytes = 1,
    .maxStreamBytes = 17440,
    .bitsPerSample = 16.0f,
    .capabilities = AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE,
    .init = nullptr,
    .stop = nullptr,
    .encoderCreate = createFdkEncoder,
    .encoderSpecificInfo = specificInfo,
    .encode = encode,
    .flush = flush,
    .encoderDestroy = destroyEncoder,
    .decoderCreate = createFdkDecoder,
    .decoderSetSpecificInfo = fdkSetSpecificInfo,
    .probeStream = fdkProbe,
    .getFormat = getFormat,
    .decode = fdkDecode,
    .channelLayout = nullptr,
    .decoderDestroy = destroyDecoder,
    .minSamplesPerFrameOf = minSamples,
    .maxSamplesPerFrameOf = minSamples,
    .minStreamBytesOf = minBytes,
    .maxStreamBytesOf = maxBytes,
    .encoderDelay = encoderDelay,
    .supportsFormat = anyFormat,
};

_AUDIOCODEC AACCodec = {
    .number = 0,
    .name = "AAC",
    .description = "Advanced Audo Coding",
    .tag = "AAC",
    .extraText = "",
    .formatId = 128,
    .extraInteger = 1,
    .minSamplesPerFrame = 960,
    .maxSamplesPerFrame = 1024,
    .minStreamBytes = 1,
    .maxStreamBytes = 17440,
    .bitsPerSample = 16.0f,
    .capabilities = AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE,
    .init = nullptr,
    .stop = nullptr,
    .encoderCreate = createFaacEncoder,
    .encoderSpecificInfo = specificInfo,
    .encode = encode,
    .flush = flush,
    .encoderDestroy = destroyEncoder,
    .decoderCreate = createFaadDecoder,
    .decoderSetSpecificInfo = faadSetSpecificInfo,
    .probeStream = faadProbe,
    .getFormat = getFormat,
    .decode = faadDecode,
    .channelLayout = nullptr,
    .decoderDestroy = destroyDecoder,
    .minSamplesPerFrameOf = minSamples,
    .maxSamplesPerFrameOf = minSamples,
    .minStreamBytesOf = minBytes,
    .maxStreamBytesOf = maxBytes,
    .encoderDelay = encoderDelay,
    .supportsFormat = anyFormat,
};

int AUDIOCODEC_InstallFDKAACCodec(void) {
    return AUDIO_AddCodec(&FDKAACCodec);
}

int AUDIOCODEC_UninstallFDKAACCodec(void) {
    return AUDIO_DelCodec(&FDKAACCodec);
}

int AUDIOCODEC_InstallAACCodec(void) {
    return AUDIO_AddCodec(&AACCodec);
}

int AUDIOCODEC_UninstallAACCodec(void) {
    return AUDIO_DelCodec(&AACCodec);
}

} // extern "C"
