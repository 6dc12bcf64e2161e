// The "MP3" sample codec: bare MPEG frames encoded by LAME and decoded by libmpg123 in feed mode.
#include "codecformats/mpeg_internal.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_mpeg.h"

#include <algorithm>
#include <cstdio>
#include <lame/lame.h>
#include <mpg123.h>
#include <new>
#include <string>
#include <vector>

namespace zavo::mpeg {

namespace {

constexpr int kChunkFrames = 8192;

struct Encoder {
    lame_global_flags* lame = nullptr;
    int channels = 0;
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (lame) lame_close(lame);
    }
};

struct Decoder {
    mpg123_handle* handle = nullptr;
    std::vector<int16_t> pcm;
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (handle) mpg123_delete(handle);
    }
};

int rateParam(const char* params, const char* key, int def) {
    if (!has(params, key)) return def;
    return int(ZKSTRING_GetDoubleValueFromString(params, key, double(def)) + 0.5);
}

int firstRate(const char* params, const char* first, const char* second, int def) {
    return rateParam(params, first, rateParam(params, second, def));
}

void* createEncoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    if (!format) return nullptr;
    const char* fp = format->formatParams && *format->formatParams ? format->formatParams : nullptr;
    int bitrate = 0, average = 0;
    std::string vbrText = "cbr", modeText = "not_set";
    if (fp) {
        bitrate = firstRate(fp, "bitrate", "brate", 128);
        average = firstRate(fp, "avg_bitrate", "avg_brate", 0);
        vbrText = textParam(fp, "vbr_mode", vbrText);
        modeText = textParam(fp, "mode", textParam(fp, "mpg_mode", modeText));
    } else {
        bitrate = AUDIOMP3_SampleRateToBitRate(format->sampleRate);
    }
    bitrate = firstRate(params, "bitrate", "brate", bitrate);
    average = firstRate(params, "avg_brate", "avg_bitrate", average);
    const int minimum = firstRate(params, "min_bitrate", "min_brate", average);
    const int maximum = firstRate(params, "max_bitrate", "max_brate", average);
    const int vbrQuality = intParam(params, "vbr_quality", 2);
    vbrText = textParam(params, "vbr_mode", vbrText);
    modeText = textParam(params, "mode", textParam(params, "mpg_mode", modeText));
    std::vector<char> vbrBuf(vbrText.begin(), vbrText.end());
    vbrBuf.push_back('\0');
    std::vector<char> modeBuf(modeText.begin(), modeText.end());
    modeBuf.push_back('\0');
    const int vbr = AUDIOMP3_Translate_VBR_mode(vbrBuf.data());
    const int mode = AUDIOMP3_Translate_MPEG_mode(modeBuf.data());
    // 0-100 turned into LAME's algorithm quality (0 best, 9 fastest).
    const int quality = std::clamp(9 - intParam(params, "quality", 2) / 10, 0, 9);

    auto* e = new (std::nothrow) Encoder;
    if (!e) return nullptr;
    e->lame = lame_init();
    if (!e->lame || format->numChannels < 1 || format->numChannels > 2 ||
        lame_set_in_samplerate(e->lame, format->sampleRate) < 0 ||
        lame_set_num_channels(e->lame, format->numChannels) < 0) {
        ZKDEBUG_Error(-1, "MP3 codec: the encoder refuses %d Hz, %d channels", format->sampleRate,
                      format->numChannels);
        delete e;
        return nullptr;
    }
    lame_set_quality(e->lame, quality);
    lame_set_mode(e->lame, MPEG_mode(mode));
    lame_set_brate(e->lame, bitrate);
    lame_set_VBR(e->lame, vbr_mode(vbr));
    lame_set_VBR_q(e->lame, vbrQuality);
    if (vbr == 3) {
        lame_set_VBR_mean_bitrate_kbps(e->lame, average < 1 ? bitrate : average);
        lame_set_VBR_max_bitrate_kbps(e->lame, maximum < 1 ? bitrate : maximum);
        lame_set_VBR_min_bitrate_kbps(e->lame, minimum < 1 ? bitrate : minimum);
    }
    // Bare frames: no Xing/LAME frame in front of the stream.
    lame_set_bWriteVbrTag(e->lame, 0);
    if (lame_init_params(e->lame) < 0) {
        ZKDEBUG_Error(-1, "MP3 codec: the encoder refuses the settings");
        delete e;
        return nullptr;
    }
    e->channels = format->numChannels;
    char text[256];
    std::snprintf(text, sizeof text, "vbr_mode=%s,mpg_mode=%s,bitrate=%d,avg_bitrate=%d,use_vbr=%d", vbrBuf.data(),
                  modeBuf.data(), vbr == 4 && minimum > 0 ? minimum : bitrate, average, vbr == 4 ? 1 : 0);
    format->coderTag = 67;
    format->formatParams = GetBString(text, 1);
    return e;
}

// Frames in, bytes out.
int encode(void* state, const float* input, int* frames, uint8_t* output, int* bytes, int*) {
    auto* e = static_cast<Encoder*>(state);
    if (!e || !frames || !bytes) return 0;
    const int total = input ? std::max(0, *frames) : 0;
    const int capacity = output ? std::max(0, *bytes) : 0;
    int taken = 0;
    int produced = 0;
    while (taken < total && produced < capacity) {
        const int n = std::min(kChunkFrames, total - taken);
        const float* src = input + size_t(taken) * size_t(e->channels);
        const int r = e->channels == 1
                          ? lame_encode_buffer_ieee_float(e->lame, src, src, n, output + produced, capacity - produced)
                          : lame_encode_buffer_interleaved_ieee_float(e->lame, src, n, output + produced,
                                                                      capacity - produced);
        if (r < 0) break;
        produced += r;
        taken += n;
    }
    *frames = taken;
    *bytes = produced;
    return 1;
}

// The frames LAME still holds; without this they would be lost.
int flush(void* state, uint8_t* output, int* bytes, int*) {
    auto* e = static_cast<Encoder*>(state);
    if (!e || !output || !bytes || *bytes < 7200) return 0;
    const int r = lame_encode_flush(e->lame, output, *bytes);
    if (r < 0) return 0;
    *bytes = r;
    return 1;
}

int destroyEncoder(void* state) {
    delete static_cast<Encoder*>(state);
    return 1;
}

void* createDecoder(const _AUDIOCODEC*, _audio_format*, const char*) {
    AUDIOMP3_Initialize();
    auto* d = new (std::nothrow) Decoder;
    if (!d) return nullptr;
    int err = 0;
    d->handle = mpg123_new(nullptr, &err);
    if (!d->handle) {
        delete d;
        return nullptr;
    }
    mpg123_param(d->handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    if (mpg123_open_feed(d->handle) != MPG123_OK) {
        ZKDEBUG_Error(-1, "MP3 codec: %s", mpg123_strerror(d->handle));
        delete d;
        return nullptr;
    }
    return d;
}

// Bytes in (all taken), sample values out.
int decode(void* state, const uint8_t* input, int* bytes, float* output, int* samples, int, bool) {
    auto* d = static_cast<Decoder*>(state);
    if (!d || !samples || !output) return 0;
    const int capacity = std::max(0, *samples);
    *samples = 0;
    if (capacity == 0) return 0;
    if (d->pcm.size() < size_t(capacity)) d->pcm.resize(size_t(capacity));
    auto* out = reinterpret_cast<unsigned char*>(d->pcm.data());
    const size_t room = size_t(capacity) * 2;
    size_t filled = 0;
    const bool fed = input && bytes && *bytes > 0;
    const unsigned char* in = fed ? input : nullptr;
    size_t inSize = fed ? size_t(*bytes) : 0;
    // A first frame answers NEW_FORMAT before its samples: ask again without input.
    for (int round = 0; round < 64 && filled < room; ++round) {
        size_t done = 0;
        const int r = mpg123_decode(d->handle, in, inSize, out + filled, room - filled, &done);
        in = nullptr;
        inSize = 0;
        filled += done;
        if (r == MPG123_NEW_FORMAT) continue;
        if (r == MPG123_OK && done > 0) continue;
        if (r != MPG123_OK && r != MPG123_DONE && r != MPG123_NEED_MORE) return filled > 0 ? 1 : 0;
        break;
    }
    if (filled == 0) return 0;
    const size_t values = filled / 2;
    for (size_t i = 0; i < values; ++i)
        output[i] = float(d->pcm[i]) * (1.0f / 32768.0f);
    *samples = int(values);
    return 1;
}

int destroyDecoder(void* state) {
    delete static_cast<Decoder*>(state);
    return 1;
}

bool anyFormat(const _audio_format*) {
    return true;
}

} // namespace

} // namespace zavo::mpeg

using namespace zavo::mpeg;

extern "C" {

_AUDIOCODEC MP3AudioCodec = {
    .number = 0,
    .name = "MP3",
    .description = "MPEG LAYER 3",
    .tag = "MP3",
    .extraText = "",
    .formatId = 67,
    .extraInteger = 1,
    .minSamplesPerFrame = 1,
    .maxSamplesPerFrame = 8192,
    .minStreamBytes = 1,
    .maxStreamBytes = 17440,
    .bitsPerSample = 0.0f,
    .capabilities = AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE,
    .init = AUDIOMP3_Initialize,
    .stop = nullptr,
    .encoderCreate = createEncoder,
    .encoderSpecificInfo = nullptr,
    .encode = encode,
    .flush = flush,
    .encoderDestroy = destroyEncoder,
    .decoderCreate = createDecoder,
    .decoderSetSpecificInfo = nullptr,
    .probeStream = nullptr,
    .getFormat = nullptr,
    .decode = decode,
    .channelLayout = nullptr,
    .decoderDestroy = destroyDecoder,
    .minSamplesPerFrameOf = nullptr,
    .maxSamplesPerFrameOf = nullptr,
    .minStreamBytesOf = nullptr,
    .maxStreamBytesOf = nullptr,
    .encoderDelay = nullptr,
    .supportsFormat = anyFormat,
};

int AUDIOCODEC_InstallMP3Codecs(void) {
    return AUDIO_AddCodec(&MP3AudioCodec);
}

int AUDIOCODEC_UninstallMP3Codecs(void) {
    return AUDIO_DelCodec(&MP3AudioCodec);
}

} // extern "C"
