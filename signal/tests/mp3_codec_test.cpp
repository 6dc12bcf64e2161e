// The "MP3" codec of the codec registry: encode, flush and decode round trips, feeding partial
// frames, parameter texts, and the MPEG bit-rate tables.
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_mpeg.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<float> tone(int frames, int channels, int rate) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * size_t(channels) + size_t(c)] = 0.5f * std::sin(float(i) * float(440 + 220 * c) * 6.2831853f / float(rate));
    return v;
}

struct Encoded {
    std::vector<uint8_t> bytes;
    std::string params;
};

Encoded encodeAll(const std::vector<float>& pcm, int rate, int channels, const char* codec) {
    Encoded out;
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    _AUDIOCODER* enc = AUDIOCODER_Create(&f, "%s", codec);
    if (!enc) return out;
    if (f.formatParams) out.params = f.formatParams;
    std::vector<uint8_t> buf(17440);
    const int total = int(pcm.size()) / channels;
    for (int at = 0; at < total;) {
        int frames = std::min(4000, total - at);
        int bytes = int(buf.size());
        EXPECT_EQ(AUDIOCODER_Encode(enc, pcm.data() + size_t(at) * size_t(channels), &frames, buf.data(), &bytes, nullptr), 1);
        if (frames <= 0) break;
        at += frames;
        out.bytes.insert(out.bytes.end(), buf.begin(), buf.begin() + bytes);
    }
    int bytes = int(buf.size());
    EXPECT_EQ(AUDIOCODER_Flush(enc, buf.data(), &bytes, nullptr), 1);
    out.bytes.insert(out.bytes.end(), buf.begin(), buf.begin() + bytes);
    AUDIOCODER_Destroy(enc);
    return out;
}

// MPEG-1 layer III frame length of the header at p.
size_t frameBytes(const uint8_t* p) {
    static const int rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int srs[] = {44100, 48000, 32000, 0};
    return size_t(144000 * rates[p[2] >> 4] / srs[(p[2] >> 2) & 3] + ((p[2] >> 1) & 1));
}

TEST(Mp3Codec, IsRegisteredForBothDirections) {
    AUDIO_Initialize();
    _AUDIOCODEC* c = AUDIOCODEC_FindCodec("mp3", AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE);
    ASSERT_EQ(c, &MP3AudioCodec);
    EXPECT_EQ(c->formatId, 67);
    EXPECT_STREQ(c->description, "MPEG LAYER 3");
    EXPECT_EQ(c->maxStreamBytes, 17440);
}

TEST(Mp3Codec, EncodeFlushDecodeReturnsEveryFrame) {
    AUDIO_Initialize();
    const int frames = 44100;
    const std::vector<float> pcm = tone(frames, 2, 44100);
    const Encoded e = encodeAll(pcm, 44100, 2, "MP3[bitrate=128]");
    ASSERT_GT(e.bytes.size(), 1000u);
    // Count the MPEG frames of the stream.
    size_t count = 0;
    for (size_t at = 0; at + 4 <= e.bytes.size(); at += frameBytes(&e.bytes[at])) {
        ASSERT_EQ(e.bytes[at], 0xFF);
        ++count;
    }
    EXPECT_GE(count * 1152, size_t(frames));

    _audio_format f{};
    _AUDIOCODER* dec = AUDIODECOD_Create(&f, "MP3");
    ASSERT_NE(dec, nullptr);
    std::vector<float> out(1 << 20);
    int bytes = int(e.bytes.size());
    int values = int(out.size());
    ASSERT_EQ(AUDIODECOD_Decode(dec, e.bytes.data(), &bytes, out.data(), &values, 0, false), 1);
    size_t decoded = size_t(values);
    for (int guard = 0; guard < 100; ++guard) {
        int none = 0;
        values = int(out.size()) - int(decoded);
        if (AUDIODECOD_Decode(dec, nullptr, &none, out.data() + decoded, &values, 0, true) != 1 || values == 0) break;
        decoded += size_t(values);
    }
    EXPECT_EQ(decoded, count * 1152 * 2);
    // The tone comes back after the encoder delay.
    double energy = 0;
    for (size_t i = 4000; i < 40000; ++i)
        energy += double(out[i]) * out[i];
    EXPECT_GT(energy / 36000, 0.05);
    AUDIODECOD_Destroy(dec);
}

TEST(Mp3Codec, HalfAFrameGivesNothingAndTheRestGivesTheFrame) {
    AUDIO_Initialize();
    const Encoded e = encodeAll(tone(44100, 1, 44100), 44100, 1, "MP3");
    ASSERT_GT(e.bytes.size(), 2000u);
    const size_t first = frameBytes(e.bytes.data());
    _audio_format f{};
    _AUDIOCODER* dec = AUDIODECOD_Create(&f, "MP3");
    ASSERT_NE(dec, nullptr);
    std::vector<float> out(1 << 18);
    int bytes = int(first / 2);
    int values = int(out.size());
    EXPECT_EQ(AUDIODECOD_Decode(dec, e.bytes.data(), &bytes, out.data(), &values, 0, false), 0);
    EXPECT_EQ(values, 0);
    bytes = int(first - first / 2) + int(frameBytes(e.bytes.data() + first)) + 4;
    values = int(out.size());
    EXPECT_EQ(AUDIODECOD_Decode(dec, e.bytes.data() + first / 2, &bytes, out.data(), &values, 0, false), 1);
    EXPECT_GE(values, 1152);
    // Garbage decodes to nothing and does not crash.
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 131 + 7);
    bytes = int(junk.size());
    values = int(out.size());
    AUDIODECOD_Decode(dec, junk.data(), &bytes, out.data(), &values, 0, false);
    AUDIODECOD_Destroy(dec);
}

TEST(Mp3Codec, ParameterTexts) {
    AUDIO_Initialize();
    const std::vector<float> pcm = tone(4608, 2, 44100);
    EXPECT_EQ(encodeAll(pcm, 44100, 2, "MP3").params,
              "vbr_mode=cbr,mpg_mode=not_set,bitrate=160,avg_bitrate=0,use_vbr=0");
    EXPECT_EQ(encodeAll(pcm, 44100, 2, "MP3[vbr_mode=VBR,min_bitrate=96,mode=JSTEREO]").params,
              "vbr_mode=vbr,mpg_mode=jstereo,bitrate=96,avg_bitrate=0,use_vbr=1");
    // A format read from a file brings its settings.
    _audio_format f{};
    AUDIO_FormatEx(&f, 44100, 1, 16);
    f.formatParams = "vbr_mode=cbr,mpg_mode=mono,bitrate=96,avg_bitrate=0.000000,use_vbr=0";
    _AUDIOCODER* enc = AUDIOCODER_Create(&f, "MP3");
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(f.formatParams, "vbr_mode=cbr,mpg_mode=mono,bitrate=96,avg_bitrate=0,use_vbr=0");
    AUDIOCODER_Destroy(enc);
    // LAME refuses three channels.
    AUDIO_FormatEx(&f, 44100, 3, 16);
    f.formatParams = nullptr;
    EXPECT_EQ(AUDIOCODER_Create(&f, "MP3"), nullptr);
}

// The same stream from LAME alone at an algorithm quality.
std::vector<uint8_t> lameAlone(const std::vector<float>& pcm, int rate, int channels, int quality) {
    lame_global_flags* l = lame_init();
    lame_set_in_samplerate(l, rate);
    lame_set_num_channels(l, channels);
    lame_set_quality(l, quality);
    lame_set_mode(l, NOT_SET);
    lame_set_brate(l, 128);
    lame_set_VBR(l, vbr_off);
    lame_set_VBR_q(l, 2);
    lame_set_bWriteVbrTag(l, 0);
    EXPECT_GE(lame_init_params(l), 0);
    std::vector<uint8_t> out, buf(17440 * 4);
    const int frames = int(pcm.size()) / channels;
    const int n = lame_encode_buffer_interleaved_ieee_float(l, pcm.data(), frames, buf.data(), int(buf.size()));
    out.insert(out.end(), buf.begin(), buf.begin() + std::max(n, 0));
    const int f = lame_encode_flush(l, buf.data(), int(buf.size()));
    out.insert(out.end(), buf.begin(), buf.begin() + std::max(f, 0));
    lame_close(l);
    return out;
}

TEST(Mp3Codec, QualityScaleMapsOntoLameQuality) {
    AUDIO_Initialize();
    const std::vector<float> pcm = tone(11025, 2, 44100);
    struct Case {
        const char* codec;
        int lameQuality;
    } cases[] = {{"MP3[bitrate=128,quality=100]", 0}, {"MP3[bitrate=128,quality=50]", 4}, {"MP3[bitrate=128]", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        EXPECT_TRUE(encodeAll(pcm, 44100, 2, c.codec).bytes == lameAlone(pcm, 44100, 2, c.lameQuality));
    }
    EXPECT_FALSE(lameAlone(pcm, 44100, 2, 0) == lameAlone(pcm, 44100, 2, 9)) << "the setting shows in the stream";
}

TEST(MpegTables, BitRates) {
    const int mp3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const int mp2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    ASSERT_EQ(AUDIO_MP3_NumBitRates, 14);
    ASSERT_EQ(AUDIO_MP2_NumBitRates, 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(AUDIO_MP3_BitRates[i], mp3[i]);
        EXPECT_EQ(AUDIO_MP2_BitRates[i], mp2[i]);
        EXPECT_EQ(AUDIO_MP3_MinChannelBitRates[i], 1);
        EXPECT_EQ(AUDIO_MP3_MaxChannelBitRates[i], 2);
        EXPECT_EQ(AUDIO_MP2_MinChannelBitRates[i], 1);
        EXPECT_EQ(AUDIO_MP2_MaxChannelBitRates[i], 2);
    }
    for (int c = 0; c <= 32; ++c) {
        const int want = c == 1 ? 128 : c == 2 ? 256 : 0;
        EXPECT_EQ(AUDIO_MP3_PreferredBitRates[c], want);
        EXPECT_EQ(AUDIO_MP2_PreferredBitRates[c], want);
    }
}

} // namespace
