// The registry adapters of the block codecs: sizes, parameters, block-by-block coding, refusals, and
// GSM 06.10 against ffmpeg.
#include "support/log_capture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_blockcodecs.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_g72x.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using sigtest::ToolDir;

class BlockCodecs : public testing::Test {
  protected:
    void SetUp() override { AUDIO_InitializeCodecs(); }
};

_audio_format formatOf(int rate, int channels) {
    _audio_format f{};
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = 16;
    return f;
}

std::vector<float> floats(const std::vector<int16_t>& words) {
    std::vector<float> v(words.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(words[i]) / 32768.0f;
    return v;
}

std::vector<int16_t> words(const std::vector<float>& values) {
    std::vector<int16_t> v(values.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(std::lrint(values[i] * 32768.0f));
    return v;
}

// Encodes every whole block through an encoder.
std::vector<uint8_t> encodeAll(_AUDIOCODER* e, const std::vector<float>& input) {
    const int samples = AUDIOCODEC_GetMinSamplesPerFrame(e), bytes = AUDIOCODEC_GetMaxStreamBytes(e);
    std::vector<uint8_t> out, block(static_cast<size_t>(bytes));
    for (size_t at = 0; at + size_t(samples) <= input.size(); at += size_t(samples)) {
        int n = samples, b = bytes;
        EXPECT_EQ(AUDIOCODER_Encode(e, input.data() + at, &n, block.data(), &b, nullptr), 1);
        EXPECT_EQ(n, samples);
        out.insert(out.end(), block.begin(), block.begin() + b);
    }
    return out;
}

std::vector<float> decodeAll(_AUDIOCODER* d, const std::vector<uint8_t>& stream) {
    const int samples = AUDIOCODEC_GetMaxSamplesPerFrame(d), bytes = AUDIOCODEC_GetMinStreamBytes(d);
    std::vector<float> out, block(static_cast<size_t>(samples));
    for (size_t at = 0; at + size_t(bytes) <= stream.size(); at += size_t(bytes)) {
        int n = samples, b = bytes;
        EXPECT_EQ(AUDIODECOD_Decode(d, stream.data() + at, &b, block.data(), &n, 0, false), 1);
        out.insert(out.end(), block.begin(), block.begin() + n);
    }
    return out;
}

TEST_F(BlockCodecs, SizesAndParameters) {
    LogCapture log;
    // G.723: 2 bits by default, the format takes the width; bps=3 gives 45 bytes; 4 bits is refused.
    _audio_format f = formatOf(8000, 1);
    _AUDIOCODER* e = AUDIOCODER_Create(&f, "G723");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(AUDIOCODEC_GetMinStreamBytes(e), 30);
    EXPECT_EQ(AUDIOCODEC_GetMinSamplesPerFrame(e), 120);
    EXPECT_EQ(f.bitsPerSample, 2);
    EXPECT_EQ(f.coderTag, 25);
    AUDIOCODER_Destroy(e);
    e = AUDIOCODER_Create(&f, "G723[bps=3]");
    EXPECT_EQ(AUDIOCODEC_GetMaxStreamBytes(e), 45);
    AUDIOCODER_Destroy(e);
    EXPECT_EQ(AUDIOCODER_Create(&f, "G723[bits=4]"), nullptr);
    EXPECT_TRUE(log.contains("AUDIOCODEC_CreateCoderG723: Unsuported bits per sample value (4)!"));
    for (const int bad : {1, 6, 7})
        EXPECT_EQ(AUDIOCODER_Create(&f, "G721[bits=%d]", bad), nullptr) << bad;
    EXPECT_TRUE(log.contains("AUDIOCODEC_CreateCoderG721: Unsuported bits per sample value (6)!"));
    _audio_format wide = formatOf(16000, 1);
    EXPECT_EQ(AUDIOCODER_Create(&wide, "G721"), nullptr); // not 8 kHz
    // G.721 decoder with 5 bits expects 75-byte blocks.
    log.clear();
    EXPECT_EQ(AUDIODECOD_Create(nullptr, "G723[bits=4]"), nullptr);
    EXPECT_TRUE(log.contains("AUDIOCODEC_CreateCoderG723: Unsuported bits per sample value (4)!"));
    _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "G721[bitsPerSample=5]");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(AUDIOCODEC_GetMinStreamBytes(d), 75);
    AUDIODECOD_Destroy(d);

    // MS ADPCM: mono 8 kHz 32-byte blocks of 52 samples; stereo 44.1 kHz 256 bytes of 2 x 244.
    const struct {
        int rate, channels, bytes, samples;
    } ms[] = {{8000, 1, 32, 52}, {44100, 2, 256, 488}, {22015, 1, 32, 52}, {22050, 1, 64, 116}, {48000, 1, 128, 244}};
    for (const auto& c : ms) {
        _audio_format m = formatOf(c.rate, c.channels);
        e = AUDIOCODER_Create(&m, "MS-ADPCM");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(AUDIOCODEC_GetMaxStreamBytes(e), c.bytes) << c.rate;
        EXPECT_EQ(AUDIOCODEC_GetMaxSamplesPerFrame(e), c.samples) << c.rate;
        const void* info = nullptr;
        int size = 0;
        EXPECT_EQ(AUDIOCODER_GetSpecificInfo(e, &info, &size), 1);
        EXPECT_EQ(size, 28);
        EXPECT_EQ(std::memcmp(info, ms_adpcm_i_coef, 28), 0);
        AUDIOCODER_Destroy(e);
    }
    // Block sizes below 7 bytes per channel, or beyond 16 bits, are refused.
    _audio_format stereo = formatOf(8000, 2);
    EXPECT_EQ(AUDIOCODER_Create(&stereo, "MS-ADPCM[blockalign=13]"), nullptr);
    _AUDIOCODER* smallest = AUDIOCODER_Create(&stereo, "MS-ADPCM[blockalign=14]");
    EXPECT_NE(smallest, nullptr);
    if (smallest) AUDIOCODER_Destroy(smallest);
    EXPECT_EQ(AUDIOCODER_Create(&stereo, "MS-ADPCM[blockalign=70000]"), nullptr);

    // IMA ADPCM stereo: 512-byte blocks of 2 x 505 samples; a decode with room below 1010 fails.
    _audio_format s44 = formatOf(44100, 2);
    d = AUDIODECOD_Create(&s44, "IMA-ADPCM");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(AUDIOCODEC_GetMinStreamBytes(d), 512);
    EXPECT_EQ(AUDIOCODEC_GetMinSamplesPerFrame(d), 1010);
    std::vector<uint8_t> block(512, 0);
    std::vector<float> out(1010);
    int b = 512, n = 1009;
    EXPECT_EQ(AUDIODECOD_Decode(d, block.data(), &b, out.data(), &n, 0, false), 0);
    EXPECT_EQ(AUDIOCODEC_GetErrorCount(d), 1);
    b = 511, n = 1010;
    EXPECT_EQ(AUDIODECOD_Decode(d, block.data(), &b, out.data(), &n, 0, false), 0);
    b = 512, n = 1010;
    EXPECT_EQ(AUDIODECOD_Decode(d, block.data(), &b, out.data(), &n, 0, false), 1);
    EXPECT_EQ(b, 512);
    EXPECT_EQ(n, 1010);
    AUDIODECOD_Destroy(d);

    // IMA4: 34 bytes and 64 samples per channel.
    _audio_format s3 = formatOf(44100, 3);
    e = AUDIOCODER_Create(&s3, "IMA4");
    EXPECT_EQ(AUDIOCODEC_GetMaxStreamBytes(e), 102);
    EXPECT_EQ(AUDIOCODEC_GetMaxSamplesPerFrame(e), 192);
    AUDIOCODER_Destroy(e);

    // Channel counts outside 1 .. 32 are refused.
    for (const int channels : {0, 33})
        for (const char* codec : {"IMA-ADPCM", "MS-ADPCM", "IMA4"}) {
            _audio_format bad = formatOf(8000, channels);
            EXPECT_EQ(AUDIODECOD_Create(&bad, "%s", codec), nullptr) << codec << channels;
        }

    // G.722: 16 kHz mono only; a decode with a side value fails; 1000 samples take 120 bytes.
    _audio_format narrow = formatOf(8000, 1);
    EXPECT_EQ(AUDIOCODER_Create(&narrow, "G722"), nullptr);
    EXPECT_EQ(narrow.coderTag, 0);
    e = AUDIOCODER_Create(&wide, "G722");
    int frame = 0;
    EXPECT_EQ(AUDIOCODEC_StreamSize(e, 1000, &frame), 120);
    EXPECT_EQ(frame, 240);
    AUDIOCODER_Destroy(e);
    d = AUDIODECOD_Create(&wide, "G722");
    std::vector<uint8_t> g722(120, 0);
    std::vector<float> pcm(240);
    b = 120, n = 240;
    EXPECT_EQ(AUDIODECOD_Decode(d, g722.data(), &b, pcm.data(), &n, 1, false), 0);
    b = 120, n = 240;
    EXPECT_EQ(AUDIODECOD_Decode(d, g722.data(), &b, pcm.data(), &n, 0, false), 1);
    _audio_format got{};
    EXPECT_EQ(AUDIODECOD_GetAudioFormat(d, &got), 1);
    EXPECT_EQ(got.sampleRate, 16000);
    EXPECT_EQ(got.coderTag, 28);
    AUDIODECOD_Destroy(d);

    // GSM: mono only; WAV49 given 1000 samples and 200 bytes codes 3 frames.
    EXPECT_EQ(AUDIOCODER_Create(&stereo, "GSM610"), nullptr);
    e = AUDIOCODER_Create(&narrow, "GSM610[is_wave=1]");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(AUDIOCODEC_GetMinSamplesPerFrame(e), 320);
    EXPECT_EQ(AUDIOCODEC_GetMaxStreamBytes(e), 65);
    std::vector<float> thousand(1000, 0.1f);
    std::vector<uint8_t> room(200);
    n = 1000, b = 200;
    EXPECT_EQ(AUDIOCODER_Encode(e, thousand.data(), &n, room.data(), &b, nullptr), 1);
    EXPECT_EQ(n, 960);
    EXPECT_EQ(b, 195);
    AUDIOCODER_Destroy(e);
}

// Through the adapters, blocks code exactly as the block functions code them.
TEST_F(BlockCodecs, AdaptersCodeAsTheBlockFunctions) {
    const std::vector<int16_t> input = sigtest::testSignal(505 * 6, 2, 9);
    _audio_format f = formatOf(44100, 2);
    // IMA ADPCM
    _AUDIOCODER* e = AUDIOCODER_Create(&f, "IMA-ADPCM");
    const std::vector<uint8_t> ima = encodeAll(e, floats(input));
    AUDIOCODER_Destroy(e);
    std::vector<uint8_t> expected, block(512);
    int state[2] = {0, 0};
    for (size_t at = 0; at + 1010 <= input.size(); at += 1010) {
        ImaBlockMashI(2, input.data() + at, 505, state, block.data(), 9);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(ima, expected);
    _AUDIOCODER* d = AUDIODECOD_Create(&f, "IMA-ADPCM");
    const std::vector<int16_t> decoded = words(decodeAll(d, ima));
    AUDIODECOD_Destroy(d);
    std::vector<int16_t> direct(1010), all;
    for (size_t at = 0; at < ima.size(); at += 512) {
        ImaBlockExpandI(2, ima.data() + at, direct.data(), 505);
        all.insert(all.end(), direct.begin(), direct.end());
    }
    EXPECT_EQ(decoded, all);

    // MS ADPCM with a decoder told of a 6-pair table (24 bytes).
    _audio_format m = formatOf(8000, 1);
    e = AUDIOCODER_Create(&m, "MS-ADPCM");
    const std::vector<int16_t> mono(input.begin(), input.begin() + 52 * 20);
    const std::vector<uint8_t> ms = encodeAll(e, floats(mono));
    AUDIOCODER_Destroy(e);
    EXPECT_EQ(ms.size(), 32u * 20);
    d = AUDIODECOD_Create(&m, "MS-ADPCM");
    EXPECT_EQ(AUDIODECOD_SetSpecificInfo(d, ms_adpcm_i_coef, 24), 1);
    EXPECT_EQ(AUDIODECOD_SetSpecificInfo(d, ms_adpcm_i_coef, 3), 0);
    EXPECT_EQ(AUDIODECOD_SetSpecificInfo(d, ms_adpcm_i_coef, 0), 0);
    const std::vector<int16_t> msDecoded = words(decodeAll(d, ms));
    AUDIODECOD_Destroy(d);
    std::vector<int16_t> msDirect(52), msAll;
    for (size_t at = 0; at < ms.size(); at += 32) {
        ms_adpcm_block_expand_i(1, 6, ms_adpcm_i_coef, ms.data() + at, msDirect.data(), 52);
        msAll.insert(msAll.end(), msDirect.begin(), msDirect.end());
    }
    EXPECT_EQ(msDecoded, msAll);

    // IMA4 with two channels: a packet per channel side by side, each with its own state.
    e = AUDIOCODER_Create(&f, "IMA4");
    const std::vector<uint8_t> ima4 = encodeAll(e, floats(input));
    AUDIOCODER_Destroy(e);
    _AUDIOIMA4STATE st[2];
    AUDIOIMA4_encode_init(&st[0]);
    AUDIOIMA4_encode_init(&st[1]);
    std::vector<uint8_t> ima4Expected;
    int16_t ch[64];
    uint8_t packet[34];
    for (size_t at = 0; at + 128 <= input.size(); at += 128)
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 64; ++i)
                ch[i] = input[at + size_t(2 * i + c)];
            AUDIOIMA4_encode_block(&st[c], packet, ch);
            ima4Expected.insert(ima4Expected.end(), packet, packet + 34);
        }
    EXPECT_EQ(ima4, ima4Expected);
    d = AUDIODECOD_Create(&f, "IMA4");
    const std::vector<int16_t> ima4Decoded = words(decodeAll(d, ima4));
    AUDIODECOD_Destroy(d);
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ima4Decoded.size(); ++i) {
        signal += double(input[i]) * input[i];
        noise += double(input[i] - ima4Decoded[i]) * (input[i] - ima4Decoded[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 20.0); // both channels carry the signal

    // G.721 through the adapter equals the block coder.
    _audio_format g = formatOf(8000, 1);
    e = AUDIOCODER_Create(&g, "G721");
    const std::vector<uint8_t> g721 = encodeAll(e, floats(mono));
    AUDIOCODER_Destroy(e);
    g72x_block_state* w = g72x_writer_init(4, nullptr, nullptr);
    std::vector<uint8_t> g721Expected(60);
    for (size_t at = 0, k = 0; at + 120 <= mono.size(); at += 120, ++k) {
        int16_t s[120];
        std::memcpy(s, mono.data() + at, sizeof s);
        g72x_encode_block(w, s, g721Expected.data());
        EXPECT_TRUE(std::equal(g721Expected.begin(), g721Expected.end(), g721.begin() + long(k * 60)));
    }
    g72x_destroy(w);
}

// Hostile blocks decode to defined output through the adapters.
TEST_F(BlockCodecs, HostileBlocksStayInside) {
    std::mt19937 rng(77);
    for (const char* codec : {"IMA-ADPCM", "MS-ADPCM", "IMA4", "G721", "G723[bits=5]", "G722", "GSM610",
                              "GSM610[is_wave=1]"}) {
        const bool narrow = std::strncmp(codec, "G72", 3) == 0 && codec[3] != '2';
        _audio_format f = formatOf(std::strcmp(codec, "G722") == 0 ? 16000 : 8000,
                                   (narrow || std::strncmp(codec, "G", 1) == 0) ? 1 : 2);
        _AUDIOCODER* d = AUDIODECOD_Create(&f, "%s", codec);
        ASSERT_NE(d, nullptr) << codec;
        const int bytes = AUDIOCODEC_GetMinStreamBytes(d), samples = AUDIOCODEC_GetMaxSamplesPerFrame(d);
        std::vector<uint8_t> block(static_cast<size_t>(bytes));
        std::vector<float> out(static_cast<size_t>(samples));
        for (int k = 0; k < 200; ++k) {
            for (uint8_t& x : block)
                x = uint8_t(rng());
            int b = bytes, n = samples;
            AUDIODECOD_Decode(d, block.data(), &b, out.data(), &n, 0, false);
            for (float v : out)
                ASSERT_TRUE(v >= -1.0f && v < 1.0f) << codec;
        }
        AUDIODECOD_Destroy(d);
    }
    // MS blocks of more than 32 channels are refused with zeros.
    LogCapture log;
    std::vector<uint8_t> block(7 * 33 + 64, 0x77);
    std::vector<int16_t> out(33 * 4, 5);
    EXPECT_EQ(ms_adpcm_block_expand_i(33, 7, ms_adpcm_i_coef, block.data(), out.data(), 4), -1);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(log.lines().size(), 1u);
    // A predictor index of 7 with 7 pairs uses pair 0 and says so.
    std::vector<uint8_t> ms(32, 0);
    ms[0] = 7;
    ms[1] = 16;
    std::vector<int16_t> msOut(52);
    EXPECT_EQ(ms_adpcm_block_expand_i(1, 7, ms_adpcm_i_coef, ms.data(), msOut.data(), 52), 1);
    // IMA header indexes 89 .. 255 decode as 0.
    std::vector<uint8_t> a(256, 0x3C), b(256, 0x3C);
    a[2] = 200, b[2] = 0;
    std::vector<int16_t> da(505), db(505);
    ImaBlockExpandI(1, a.data(), da.data(), 505);
    ImaBlockExpandI(1, b.data(), db.data(), 505);
    EXPECT_EQ(da, db);
    // A one-sample IMA block is its header.
    ImaBlockExpandI(1, a.data(), da.data(), 1);
    EXPECT_EQ(da[0], int16_t(0x3C3C));
}

// GSM 06.10 streams and WAV49 blocks from our encoder decode in ffmpeg as here.
TEST_F(BlockCodecs, GsmDecodesAsFfmpeg) {
    ToolDir dir("gsm");
    const std::vector<int16_t> input = sigtest::testSignal(320 * 50, 1, 31);
    _audio_format f = formatOf(8000, 1);
    for (const bool wav49 : {false, true}) {
        _AUDIOCODER* e = AUDIOCODER_Create(&f, wav49 ? "GSM610[is_wave=1]" : "GSM610");
        ASSERT_NE(e, nullptr);
        const std::vector<uint8_t> stream = encodeAll(e, floats(input));
        AUDIOCODER_Destroy(e);
        _AUDIOCODER* d = AUDIODECOD_Create(&f, wav49 ? "GSM610[is_wave=1]" : "GSM610");
        const std::vector<int16_t> ours = words(decodeAll(d, stream));
        AUDIODECOD_Destroy(d);
        if (wav49) {
            dir.write("g.wav", sigtest::codedWav(0x31, 1, 8000, 65, 0, {0x40, 0x01}, stream,
                                                 uint32_t(stream.size() / 65 * 320)));
            dir.run("ffmpeg -y -i " + dir.path("g.wav") + " -f s16le " + dir.path("g.raw"));
        } else {
            dir.write("g.gsm", stream);
            dir.run("ffmpeg -y -f gsm -i " + dir.path("g.gsm") + " -f s16le " + dir.path("g.raw"));
        }
        const std::vector<int16_t> ffmpeg = dir.readS16("g.raw");
        ASSERT_GE(ffmpeg.size(), ours.size()) << wav49;
        size_t differ = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            differ += ours[i] != ffmpeg[i];
        EXPECT_EQ(differ, 0u) << (wav49 ? "WAV49" : "GSM");
    }
}

} // namespace
