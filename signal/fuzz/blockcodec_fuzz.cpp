// Arbitrary bytes through the block codecs: the first bytes pick the codec, its channels, rate and
// parameters; the rest is decoded block after block through the coder interface and the direct
// block functions, and encoded back where the codec encodes.
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_blockcodecs.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_g72x.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kCodecs[] = {"IMA-ADPCM", "MS-ADPCM", "IMA4", "G721", "G723", "G722", "GSM610"};

void throughCoders(const char* codec, const std::string& params, int channels, int rate, const uint8_t* data,
                   size_t size) {
    _audio_format f{};
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = 16;
    _AUDIOCODER* d = AUDIODECOD_Create(&f, "%s%s", codec, params.c_str());
    if (!d) return;
    if (size > 4 && std::strcmp(codec, "MS-ADPCM") == 0)
        AUDIODECOD_SetSpecificInfo(d, data, int(std::min<size_t>(data[0] % 64, size)));
    const int bytes = AUDIOCODEC_GetMinStreamBytes(d), samples = AUDIOCODEC_GetMaxSamplesPerFrame(d);
    if (bytes <= 0 || samples <= 0 || samples > (1 << 20)) {
        AUDIODECOD_Destroy(d);
        return;
    }
    std::vector<float> out(static_cast<size_t>(samples));
    for (size_t at = 0; at < size; at += size_t(bytes)) {
        // The last piece may be short: the decoder must refuse it, not read past it.
        int b = int(std::min(size - at, size_t(bytes))), n = samples;
        std::vector<uint8_t> piece(data + at, data + at + b);
        AUDIODECOD_Decode(d, piece.data(), &b, out.data(), &n, 0, false);
    }
    AUDIODECOD_Destroy(d);

    _AUDIOCODER* e = AUDIOCODER_Create(&f, "%s%s", codec, params.c_str());
    if (!e) return;
    const int frame = AUDIOCODEC_GetMinSamplesPerFrame(e), room = AUDIOCODEC_GetMaxStreamBytes(e);
    if (frame > 0 && room > 0 && frame <= (1 << 20)) {
        std::vector<float> in(static_cast<size_t>(frame));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = size ? float(int8_t(data[i % size])) / 128.0f : 0.0f;
        std::vector<uint8_t> coded(static_cast<size_t>(room));
        int n = frame, b = room;
        AUDIOCODER_Encode(e, in.data(), &n, coded.data(), &b, nullptr);
    }
    AUDIOCODER_Destroy(e);
}

void throughBlocks(uint8_t pick, int channels, const uint8_t* data, size_t size) {
    // Room for the most codes a block of this size holds (2 bits each) and its headers.
    std::vector<int16_t> out(size * 4 * 2 + 16);
    const int bits = 2 + pick % 4;
    // The look-ahead decoders check the block themselves.
    if (size <= 2048) adpcm_decode_block_ex(out.data(), data, size, channels, bits);
    IMAXQ_DecodeBlock(out.data(), data, int(size), channels, bits);
    // The IMA and MS block decoders trust their sizes: give them whole blocks only.
    if (channels <= 2 && size >= size_t(4 * channels)) {
        const size_t n = ImaSamplesIn(0, uint16_t(channels), uint16_t(std::min<size_t>(size, 2048)), 0);
        if (n && (n - 1) % 8 == 0 && n <= 4096) ImaBlockExpandI(channels, data, out.data(), int(n));
    }
    if (channels <= 2 && size >= size_t(7 * channels) && size <= 2048) {
        const size_t n = ms_adpcm_samples_in(0, size_t(channels), size, 0);
        if (n <= 4096) ms_adpcm_block_expand_i(unsigned(channels), 7, ms_adpcm_i_coef, data, out.data(), unsigned(n));
    }
    if (size >= 34) AUDIOIMA4_decode_block(out.data(), data);
    _AUDIOCTADPCMSTATE ct;
    AUDIOCTADPCM_codec_init(&ct, channels);
    std::vector<float> floats(std::min<size_t>(size, 2048) * 2);
    AUDIOCTADPCM_decode_block(&ct, floats.data(), data, int64_t(std::min<size_t>(size, 2048)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 65536) return 0;
    static const bool ready = [] {
        AUDIO_InitializeCodecs();
        return true;
    }();
    (void)ready;
    const char* codec = kCodecs[data[0] % (sizeof kCodecs / sizeof kCodecs[0])];
    const int channels = data[1] % 36; // 0 .. 35: beyond the supported range on purpose
    const int rates[] = {8000, 11025, 16000, 22050, 44100, 48000, 96000};
    const int rate = rates[data[2] % 7];
    std::string params;
    switch (data[3] % 6) {
    case 1:
        params = "[bits=" + std::to_string(data[3] % 9) + "]";
        break;
    case 2:
        params = "[blockalign=" + std::to_string((data[3] * 37) % 3000) + "]";
        break;
    case 3:
        params = "[is_wave=1]";
        break;
    case 4:
        params = "[bps=" + std::to_string(data[3] / 6 % 8) + "]";
        break;
    default:
        break;
    }
    throughCoders(codec, params, channels, rate, data + 4, size - 4);
    throughBlocks(data[3], 1 + data[1] % 2, data + 4, size - 4);
    return 0;
}
