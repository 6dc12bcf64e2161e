// IMA, MS, IMA4, Creative and look-ahead ADPCM block codecs, checked against sox and ffmpeg.
#include "support/tool_files.h"
#include "zavosignal/audio_adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using sigtest::ToolDir;

// The samples of whole blocks decoded with our IMA or MS decoder.
std::vector<int16_t> decodeImaBlocks(const sigtest::WavInfo& w, int samplesPerBlock) {
    std::vector<int16_t> out, block(size_t(samplesPerBlock) * size_t(w.channels));
    for (size_t at = 0; at + size_t(w.blockAlign) <= w.data.size(); at += size_t(w.blockAlign)) {
        ImaBlockExpandI(w.channels, w.data.data() + at, block.data(), samplesPerBlock);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<int16_t> decodeMsBlocks(const sigtest::WavInfo& w, int samplesPerBlock) {
    std::vector<int16_t> out, block(size_t(samplesPerBlock) * size_t(w.channels));
    for (size_t at = 0; at + size_t(w.blockAlign) <= w.data.size(); at += size_t(w.blockAlign)) {
        EXPECT_EQ(ms_adpcm_block_expand_i(unsigned(w.channels), 7, ms_adpcm_i_coef, w.data.data() + at, block.data(),
                                          unsigned(samplesPerBlock)),
                  0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Signal-to-difference ratio of b against a, in dB, over a's length.
double snrDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += double(a[i]) * a[i];
        noise += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

// The first n values of a tool's decoding must equal ours.
void expectPrefixEqual(const std::vector<int16_t>& ours, const std::vector<int16_t>& tool, const std::string& what) {
    ASSERT_FALSE(ours.empty()) << what;
    ASSERT_GE(tool.size(), ours.size()) << what;
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != tool[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << what << ": first at " << first << " ours " << ours[first] << " tool " << tool[first];
}

TEST(AdpcmSizes, TheDocumentedNumbers) {
    EXPECT_EQ(ImaSamplesIn(0, 1, 256, 0), 505u);
    EXPECT_EQ(ImaSamplesIn(1000, 1, 256, 505), 1972u);
    EXPECT_EQ(ImaBytesPerBlock(2, 505), 512u);
    EXPECT_EQ(ImaSamplesIn(1000, 0, 0, 505), 0u); // no division by zero
    EXPECT_EQ(ms_adpcm_samples_in(0, 1, 256, 0), 500u);
    EXPECT_EQ(ms_adpcm_bytes_per_block(2, 500), 512u);
    EXPECT_EQ(ms_adpcm_samples_in(256 * 3 + 100, 1, 256, 500), 1500u + 2 * 93 + 2);
    EXPECT_EQ(AUDIOIMA4_samples_to_bytes(130, 2), 136);
    EXPECT_EQ(adpcm_sample_count_to_block_size(505, 1, 4), 256);
    EXPECT_EQ(adpcm_block_size_to_sample_count(256, 1, 4), 505);
    EXPECT_EQ(adpcm_block_size_to_sample_count(256, 1, 3), 673);
    EXPECT_EQ(adpcm_align_block_size(256, 1, 3, 0), 256);
    EXPECT_EQ(adpcm_block_size_to_sample_count(256, 1, 5), 404);
    EXPECT_EQ(adpcm_align_block_size(256, 1, 5, 0), 244);
    EXPECT_EQ(adpcm_align_block_size(256, 1, 5, 1), 264);
    EXPECT_EQ(adpcm_align_block_size(512, 2, 5, 0), 488);
    EXPECT_EQ(IMAXQ_BlockSizeToSamples(488, 2, 5), 385);
    EXPECT_EQ(adpcm_block_size_to_sample_count(512, 2, 2), 1009);
    EXPECT_EQ(adpcm_align_block_size(512, 2, 2, 0), 512);
}

// ---- IMA ADPCM ---------------------------------------------------------------------------------

struct ToolCase {
    const char* tool; // "sox" or "ffmpeg"
    int channels;
};

class ImaMsAgainstTools : public testing::TestWithParam<ToolCase> {};

// WAVs that sox and ffmpeg write decode here exactly as the tool decodes them.
TEST_P(ImaMsAgainstTools, ToolWavsDecodeSampleExact) {
    const ToolCase c = GetParam();
    ToolDir dir("adpcm");
    dir.write("in.wav", sigtest::pcmWav(sigtest::testSignal(30000, c.channels), c.channels, 44100));
    const bool sox = std::string(c.tool) == "sox";
    for (const bool ms : {false, true}) {
        const std::string coded = ms ? "ms.wav" : "ima.wav";
        if (sox)
            dir.run("sox -D " + dir.path("in.wav") + (ms ? " -e ms-adpcm " : " -e ima-adpcm ") + dir.path(coded));
        else
            dir.run("ffmpeg -y -i " + dir.path("in.wav") + (ms ? " -c:a adpcm_ms " : " -c:a adpcm_ima_wav ") +
                    dir.path(coded));
        dir.run("sox " + dir.path(coded) + " -t s16 " + dir.path("sox.raw"));
        dir.run("ffmpeg -y -i " + dir.path(coded) + " -f s16le " + dir.path("ffmpeg.raw"));
        const sigtest::WavInfo w = sigtest::parseWav(dir.read(coded));
        ASSERT_EQ(w.tag, ms ? 2 : 0x11);
        ASSERT_EQ(w.channels, c.channels);
        const int spb = ms ? int(ms_adpcm_samples_in(0, size_t(w.channels), size_t(w.blockAlign), 0))
                           : int(ImaSamplesIn(0, uint16_t(w.channels), uint16_t(w.blockAlign), 0));
        const std::vector<int16_t> ours = ms ? decodeMsBlocks(w, spb) : decodeImaBlocks(w, spb);
        const std::string what = std::string(c.tool) + (ms ? " ms" : " ima");
        expectPrefixEqual(ours, dir.readS16("sox.raw"), what + " decoded by sox");
        // ffmpeg 5's decoders round differently (IMA: (2m + 1) * step / 8; MS: the prediction divided
        // toward zero): they stay close, and sox is the reference.
        EXPECT_GT(snrDb(ours, dir.readS16("ffmpeg.raw")), 40.0) << what << " decoded by ffmpeg";
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ImaMsAgainstTools,
                         testing::Values(ToolCase{"sox", 1}, ToolCase{"sox", 2}, ToolCase{"ffmpeg", 1},
                                         ToolCase{"ffmpeg", 2}),
                         [](const auto& info) {
                             return std::string(info.param.tool) + std::to_string(info.param.channels);
                         });

// Our encoders make the bytes sox makes at its geometry (256 bytes per channel, 505/500 samples),
// block after block with the state carried; so our blocks also decode in sox as in our decoder.
TEST(ImaMsEncoder, BlocksEqualSox) {
    for (const int ch : {1, 2}) {
        ToolDir dir("adpcm-enc");
        const std::vector<int16_t> input = sigtest::testSignal(505 * 40, ch);
        dir.write("in.wav", sigtest::pcmWav(input, ch, 8000)); // sox uses 256-byte blocks per channel at 8 kHz
        for (const bool ms : {false, true}) {
            const std::string coded = ms ? "ms.wav" : "ima.wav";
            dir.run("sox -D " + dir.path("in.wav") + (ms ? " -e ms-adpcm " : " -e ima-adpcm ") + dir.path(coded));
            const sigtest::WavInfo w = sigtest::parseWav(dir.read(coded));
            const int blockAlign = 256 * ch;
            ASSERT_EQ(w.blockAlign, blockAlign);
            const int frames = ms ? 500 : 505;
            std::vector<int> state(static_cast<size_t>(ch), 0);
            std::vector<uint8_t> block(static_cast<size_t>(blockAlign));
            const size_t blocks = input.size() / size_t(frames * ch);
            size_t compared = 0;
            for (size_t b = 0; b < blocks && (b + 1) * size_t(blockAlign) <= w.data.size(); ++b) {
                const int16_t* in = input.data() + b * size_t(frames * ch);
                if (ms)
                    ms_adpcm_block_mash_i(unsigned(ch), in, frames, state.data(), block.data(), blockAlign);
                else
                    ImaBlockMashI(ch, in, frames, state.data(), block.data(), 9);
                const uint8_t* theirs = w.data.data() + b * size_t(blockAlign);
                if (ms || ch == 1) {
                    ASSERT_EQ(std::memcmp(block.data(), theirs, size_t(blockAlign)), 0)
                        << (ms ? "ms" : "ima") << " channels " << ch << " block " << b;
                } else {
                    // sox starts every channel's IMA prediction (and header) from channel 0's first
                    // sample; ours starts each from its own, so only channel 0's bytes are compared.
                    for (int at = 0; at < blockAlign; at += 8)
                        ASSERT_EQ(std::memcmp(block.data() + at, theirs + at, 4), 0) << "ima block " << b << " at " << at;
                }
                ++compared;
            }
            EXPECT_GE(compared, 30u);
        }
    }
}

} // namespace

namespace {

// ---- IMA4 ---------------------------------------------------------------------------------------

// An AIFF-C image of IMA4 packets (34 bytes, 64 frames each, channels side by side).
std::vector<uint8_t> ima4Aifc(const std::vector<uint8_t>& packets, int channels, int rate) {
    std::vector<uint8_t> v;
    auto put16 = [&](uint32_t x) { v.push_back(uint8_t(x >> 8)), v.push_back(uint8_t(x)); };
    auto put32 = [&](uint32_t x) { put16(x >> 16), put16(x & 0xFFFF); };
    auto id = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(s[i]));
    };
    const uint32_t frames = uint32_t(packets.size() / size_t(34 * channels));
    id("FORM"), put32(0), id("AIFC"), id("FVER"), put32(4), put32(0xA2805140);
    id("COMM"), put32(24), put16(uint32_t(channels)), put32(frames), put16(16);
    // 80-bit extended sample rate
    int exponent = 16383 + 63;
    uint64_t mantissa = uint64_t(rate);
    while (!(mantissa & 0x8000000000000000ull))
        mantissa <<= 1, --exponent;
    put16(uint32_t(exponent)), put32(uint32_t(mantissa >> 32)), put32(uint32_t(mantissa & 0xFFFFFFFF));
    id("ima4"), put16(0); // empty name, padded
    id("SSND"), put32(uint32_t(8 + packets.size())), put32(0), put32(0);
    v.insert(v.end(), packets.begin(), packets.end());
    const uint32_t form = uint32_t(v.size() - 8);
    for (int i = 0; i < 4; ++i)
        v[size_t(4 + i)] = uint8_t(form >> (24 - 8 * i));
    return v;
}

std::vector<int16_t> decodeIma4(const std::vector<uint8_t>& packets, int channels) {
    std::vector<int16_t> out;
    int16_t block[64];
    const size_t slice = size_t(34 * channels);
    for (size_t at = 0; at + slice <= packets.size(); at += slice) {
        std::vector<int16_t> frames(size_t(64 * channels));
        for (int c = 0; c < channels; ++c) {
            AUDIOIMA4_decode_block(block, packets.data() + at + size_t(34 * c));
            for (int i = 0; i < 64; ++i)
                frames[size_t(i * channels + c)] = block[i];
        }
        out.insert(out.end(), frames.begin(), frames.end());
    }
    return out;
}

TEST(Ima4, RandomPacketsDecodeAsFfmpeg) {
    ToolDir dir("ima4");
    std::mt19937 rng(21);
    for (const int channels : {1, 2}) {
        std::vector<uint8_t> packets(size_t(34 * channels * 200));
        for (size_t p = 0; p < packets.size(); p += 34) {
            for (size_t i = 0; i < 34; ++i)
                packets[p + i] = uint8_t(rng());
            packets[p + 1] = uint8_t((packets[p + 1] & 0x80) | (rng() % 89)); // ffmpeg needs index <= 88
        }
        dir.write("r.aifc", ima4Aifc(packets, channels, 44100));
        dir.run("ffmpeg -y -i " + dir.path("r.aifc") + " -f s16le " + dir.path("r.raw"));
        expectPrefixEqual(decodeIma4(packets, channels), dir.readS16("r.raw"), "random ima4");
    }
}

TEST(Ima4, FfmpegFilesDecodeAsFfmpeg) {
    ToolDir dir("ima4-ff");
    for (const int channels : {1, 2}) {
        dir.write("in.wav", sigtest::pcmWav(sigtest::testSignal(64 * 300, channels), channels, 44100));
        dir.run("ffmpeg -y -i " + dir.path("in.wav") + " -c:a adpcm_ima_qt " + dir.path("x.aifc"));
        dir.run("ffmpeg -y -i " + dir.path("x.aifc") + " -f s16le " + dir.path("x.raw"));
        // The SSND chunk's packets.
        const std::vector<uint8_t> file = dir.read("x.aifc");
        size_t at = 12;
        std::vector<uint8_t> packets;
        while (at + 8 <= file.size()) {
            const uint32_t size = (uint32_t(file[at + 4]) << 24) | (uint32_t(file[at + 5]) << 16) |
                                  (uint32_t(file[at + 6]) << 8) | file[at + 7];
            if (std::memcmp(&file[at], "SSND", 4) == 0) {
                packets.assign(file.begin() + long(at + 16), file.begin() + long(std::min(file.size(), at + 8 + size)));
                break;
            }
            at += 8 + size + (size & 1);
        }
        ASSERT_FALSE(packets.empty());
        // ffmpeg carries its exact predictor into a packet whose header is within 127 of it (and
        // has the same step index); every decoder that reads the header (ours) agrees with it on
        // each channel's first packet and stays close afterwards.
        const std::vector<int16_t> ours = decodeIma4(packets, channels);
        const std::vector<int16_t> ffmpeg = dir.readS16("x.raw");
        ASSERT_GE(ffmpeg.size(), ours.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 64 * channels, ffmpeg.begin()));
        EXPECT_GT(snrDb(ours, ffmpeg), 40.0);
    }
}

// Our encoder's packets decode in ffmpeg; the state carries from packet to packet.
TEST(Ima4, EncoderPacketsDecodeAsFfmpeg) {
    ToolDir dir("ima4-enc");
    const int channels = 2;
    const std::vector<int16_t> input = sigtest::testSignal(64 * 200, channels, 3);
    std::vector<_AUDIOIMA4STATE> states(channels);
    for (auto& s : states)
        AUDIOIMA4_encode_init(&s);
    std::vector<uint8_t> packets;
    int16_t channel[64];
    uint8_t packet[34];
    for (size_t f = 0; f + 64 <= input.size() / channels; f += 64)
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < 64; ++i)
                channel[i] = input[(f + size_t(i)) * channels + size_t(c)];
            AUDIOIMA4_encode_block(&states[size_t(c)], packet, channel);
            packets.insert(packets.end(), packet, packet + 34);
        }
    dir.write("e.aifc", ima4Aifc(packets, channels, 44100));
    dir.run("ffmpeg -y -i " + dir.path("e.aifc") + " -f s16le " + dir.path("e.raw"));
    const std::vector<int16_t> ours = decodeIma4(packets, channels);
    const std::vector<int16_t> ffmpeg = dir.readS16("e.raw");
    ASSERT_GE(ffmpeg.size(), ours.size());
    // As with ffmpeg's own files: equal on the first packets, close afterwards (see above).
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 64 * channels, ffmpeg.begin()));
    EXPECT_GT(snrDb(ours, ffmpeg), 40.0);
    EXPECT_GT(snrDb(input, ours), 20.0);
}

TEST(Ima4, HeaderAndLimits) {
    // Index bits above 88 decode with 88.
    uint8_t a[34] = {0x10, 0x7F}, b[34] = {0x10, 88};
    for (int i = 2; i < 34; ++i)
        a[i] = b[i] = uint8_t(0x17 * i);
    int16_t da[64], db[64];
    AUDIOIMA4_decode_block(da, a);
    AUDIOIMA4_decode_block(db, b);
    EXPECT_EQ(std::memcmp(da, db, sizeof da), 0);

    // A predictor of 32767 is written without rounding up.
    _AUDIOIMA4STATE s{32767, 5};
    int16_t flat[64];
    std::fill(flat, flat + 64, int16_t(32767));
    uint8_t p[34];
    AUDIOIMA4_encode_block(&s, p, flat);
    EXPECT_EQ((p[0] << 8) | (p[1] & 0x80), 0x7F80);
    EXPECT_EQ(p[1] & 0x7F, 5);

    // A full-scale negative square never takes the encoder below -32767; the decoder reaches -32768.
    _AUDIOIMA4STATE n;
    AUDIOIMA4_encode_init(&n);
    int16_t square[64];
    for (int i = 0; i < 64; ++i)
        square[i] = (i / 4) % 2 ? int16_t(-32768) : int16_t(32767);
    for (int k = 0; k < 20; ++k) {
        AUDIOIMA4_encode_block(&n, p, square);
        EXPECT_GE(n.predictor, -32767);
    }
    uint8_t down[34] = {0x80, 88};
    std::fill(down + 2, down + 34, uint8_t(0xFF));
    AUDIOIMA4_decode_block(da, down);
    EXPECT_EQ(da[63], -32768);
}

// ---- Creative ADPCM -----------------------------------------------------------------------------

TEST(CreativeAdpcm, RandomCodesDecodeAsFfmpeg) {
    ToolDir dir("ct");
    std::mt19937 rng(8);
    for (const int channels : {1, 2}) {
        std::vector<uint8_t> data(4000 * size_t(channels));
        for (uint8_t& b : data)
            b = uint8_t(rng());
        dir.write("ct.wav", sigtest::codedWav(0x200, channels, 22050, channels, 4, {}, data));
        dir.run("ffmpeg -y -i " + dir.path("ct.wav") + " -f s16le " + dir.path("ct.raw"));
        _AUDIOCTADPCMSTATE st;
        AUDIOCTADPCM_codec_init(&st, channels);
        std::vector<float> decoded(data.size() * 2);
        ASSERT_EQ(AUDIOCTADPCM_decode_block(&st, decoded.data(), data.data(), int64_t(data.size())),
                  int64_t(decoded.size()));
        std::vector<int16_t> ours(decoded.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ours[i] = int16_t(std::lrint(decoded[i] * 32768.0f));
        expectPrefixEqual(ours, dir.readS16("ct.raw"), "creative " + std::to_string(channels));
    }
}

TEST(CreativeAdpcm, StateAndEdges) {
    _AUDIOCTADPCMSTATE st{};
    AUDIOCTADPCM_codec_init(&st, 5);
    EXPECT_EQ(st.channels, 2);
    EXPECT_EQ(st.ch[1].step, 511);
    AUDIOCTADPCM_codec_init(nullptr, 1);
    float out[4] = {7, 7, 7, 7};
    const uint8_t zero[2] = {0, 0};
    EXPECT_EQ(AUDIOCTADPCM_decode_block(&st, out, zero, 0), 0);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(AUDIOCTADPCM_encode_block(), 0);
    // Code 0 repeated: the step falls to 511 and stays; the predictor settles where the leak meets diff.
    AUDIOCTADPCM_codec_init(&st, 1);
    std::vector<uint8_t> zeros(500, 0);
    std::vector<float> decoded(1000);
    AUDIOCTADPCM_decode_block(&st, decoded.data(), zeros.data(), 500);
    EXPECT_EQ(st.ch[0].step, 511);
    EXPECT_NEAR(decoded.back(), decoded[decoded.size() - 2], 1.0f / 32768.0f);
}

} // namespace

namespace {

// ---- Look-ahead (XQ) encoder --------------------------------------------------------------------

struct XqStream {
    std::vector<uint8_t> blocks;
    int blockSize = 0;
    int samplesPerBlock = 0;
};

// Encodes whole blocks the way the WAVE writer does (aligned block size, last block padded).
XqStream xqEncode(const std::vector<int16_t>& input, int channels, int bits, int lookahead, int noiseKind = 1) {
    XqStream s;
    s.blockSize = IMAXQ_AlignBlockSize(256 * channels, channels, bits, 0);
    s.samplesPerBlock = IMAXQ_BlockSizeToSamples(s.blockSize, channels, bits);
    _IMAXQENCODER* e = IMAXQ_OpenEncoder(channels, 44100, bits, lookahead, noiseKind, 0.0);
    EXPECT_NE(e, nullptr);
    std::vector<uint8_t> block(static_cast<size_t>(s.blockSize));
    const size_t frames = input.size() / size_t(channels);
    for (size_t f = 0; f + size_t(s.samplesPerBlock) <= frames; f += size_t(s.samplesPerBlock)) {
        EXPECT_EQ(IMAXQ_EncodeBlock(e, input.data() + f * size_t(channels), s.samplesPerBlock, block.data(),
                                    s.blockSize),
                  s.blockSize);
        s.blocks.insert(s.blocks.end(), block.begin(), block.end());
    }
    IMAXQ_CloseEncoder(e);
    return s;
}

std::vector<int16_t> xqDecode(const XqStream& s, int channels, int bits) {
    std::vector<int16_t> out, block(size_t(s.samplesPerBlock) * size_t(channels));
    for (size_t at = 0; at + size_t(s.blockSize) <= s.blocks.size(); at += size_t(s.blockSize)) {
        EXPECT_EQ(IMAXQ_DecodeBlock(block.data(), s.blocks.data() + at, s.blockSize, channels, bits), s.samplesPerBlock);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<uint8_t> xqWav(const XqStream& s, int channels, int bits) {
    const std::vector<uint8_t> extra = {uint8_t(s.samplesPerBlock & 0xFF), uint8_t(s.samplesPerBlock >> 8)};
    return sigtest::codedWav(0x11, channels, 44100, s.blockSize, bits, extra, s.blocks,
                             uint32_t(s.blocks.size() / size_t(s.blockSize) * size_t(s.samplesPerBlock)));
}

TEST(AdpcmXq, BlocksDecodeInFfmpegAsHere) {
    ToolDir dir("xq");
    for (const int channels : {1, 2})
        for (const int bits : {2, 3, 4, 5}) {
            const std::vector<int16_t> input = sigtest::testSignal(20000, channels, unsigned(bits));
            const XqStream s = xqEncode(input, channels, bits, 3);
            dir.write("xq.wav", xqWav(s, channels, bits));
            dir.run("ffmpeg -y -i " + dir.path("xq.wav") + " -f s16le " + dir.path("xq.raw"));
            const std::vector<int16_t> ours = xqDecode(s, channels, bits);
            const std::vector<int16_t> ffmpeg = dir.readS16("xq.raw");
            const std::string what = std::to_string(channels) + " ch " + std::to_string(bits) + " bits";
            if (bits == 2) {
                expectPrefixEqual(ours, ffmpeg, what);
            } else {
                // ffmpeg 5 reconstructs 3-, 4- and 5-bit codes as (2m + 1) * step >> (bits - 1), which
                // rounds differently from the bit-by-bit sum these blocks are coded with.
                EXPECT_GT(snrDb(ours, ffmpeg), 25.0) << what;
            }
            if (bits == 4) { // the 4-bit blocks are IMA ADPCM blocks
                std::vector<int16_t> ima(size_t(s.samplesPerBlock) * size_t(channels));
                std::vector<int16_t> all;
                for (size_t at = 0; at < s.blocks.size(); at += size_t(s.blockSize)) {
                    ImaBlockExpandI(channels, s.blocks.data() + at, ima.data(), s.samplesPerBlock);
                    all.insert(all.end(), ima.begin(), ima.end());
                }
                EXPECT_EQ(all, ours) << what;
                dir.run("sox " + dir.path("xq.wav") + " -t s16 " + dir.path("sox.raw"));
                expectPrefixEqual(ours, dir.readS16("sox.raw"), what + " in sox");
            }
        }
}

TEST(AdpcmXq, QualityRisesWithLookahead) {
    const std::vector<int16_t> input = sigtest::testSignal(44100, 2, 12);
    for (const int bits : {3, 4}) {
        double last = -100;
        for (const int lookahead : {0, 3, 8}) {
            const XqStream s = xqEncode(input, 2, bits, lookahead);
            const double snr = snrDb(input, xqDecode(s, 2, bits));
            EXPECT_GT(snr, last) << bits << " bits, lookahead " << lookahead;
            last = snr;
        }
    }
}

TEST(AdpcmXq, EncoderEdges) {
    EXPECT_EQ(IMAXQ_OpenEncoder(3, 44100, 4, 3, 1, 0), nullptr);
    EXPECT_EQ(IMAXQ_OpenEncoder(0, 44100, 4, 3, 1, 0), nullptr);
    IMAXQ_CloseEncoder(nullptr);
    // bits 7 become 4; lookahead 40 is used as 16.
    _IMAXQENCODER* e = IMAXQ_OpenEncoder(1, 8000, 7, 40, 0, 0);
    ASSERT_NE(e, nullptr);
    const std::vector<int16_t> input = sigtest::testSignal(505, 1);
    std::vector<uint8_t> block(256, 0xEE);
    EXPECT_EQ(IMAXQ_EncodeBlock(e, input.data(), 505, block.data(), 255), -1); // one byte short
    EXPECT_EQ(block[0], 0xEE);                                                  // nothing written
    EXPECT_EQ(IMAXQ_EncodeBlock(e, input.data(), 505, block.data(), 256), 256);
    EXPECT_EQ(IMAXQ_EncodeBlock(e, nullptr, 505, block.data(), 256), -1);
    EXPECT_EQ(IMAXQ_EncodeBlock(e, input.data(), -5, block.data(), 256), -1);
    IMAXQ_CloseEncoder(e);

    adpcm_xq_context* ctx = adpcm_create_context(1, 8000, 0, 0);
    size_t size = 99;
    EXPECT_EQ(adpcm_encode_block_ex(ctx, block.data(), &size, input.data(), 505, 6), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(adpcm_encode_block_ex(ctx, block.data(), &size, input.data(), 0, 4), 1);
    EXPECT_EQ(size, 0u);
    // Depth 0 takes the first guess of every sample.
    EXPECT_EQ(adpcm_encode_block(ctx, block.data(), &size, input.data(), 505), 1);
    EXPECT_EQ(size, 256u);
    adpcm_free_context(ctx);

    // A block whose samples do not fill the last word leaves no undefined byte through the wrapper.
    e = IMAXQ_OpenEncoder(1, 8000, 3, 2, 1, 0);
    std::vector<uint8_t> a(64, 0xAA), b(64, 0x55);
    const int n = 20; // 19 codes of 3 bits: part of the last word stays empty
    const int bytes = adpcm_sample_count_to_block_size(n, 1, 3);
    EXPECT_EQ(IMAXQ_EncodeBlock(e, input.data(), n, a.data(), 64), bytes);
    IMAXQ_CloseEncoder(e);
    e = IMAXQ_OpenEncoder(1, 8000, 3, 2, 1, 0);
    EXPECT_EQ(IMAXQ_EncodeBlock(e, input.data(), n, b.data(), 64), bytes);
    IMAXQ_CloseEncoder(e);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + bytes, b.begin()));
}

TEST(AdpcmXq, ShapingWeights) {
    adpcm_xq_context* ctx = adpcm_create_context(1, 8000, 2, ADPCM_XQ_STATIC_SHAPING);
    adpcm_set_shaping_weight(ctx, -5.0);
    adpcm_set_shaping_weight(ctx, 0.5);
    adpcm_free_context(ctx);
    // Every shaping kind codes a block that decodes; static and dynamic shaping trade flat SNR.
    const std::vector<int16_t> input = sigtest::testSignal(505 * 20, 1, 5);
    for (const int kind : {0, 1, 2}) {
        const XqStream s = xqEncode(input, 1, 4, 2, kind);
        EXPECT_GT(snrDb(input, xqDecode(s, 1, 4)), 15.0) << kind;
    }
}

TEST(AdpcmXq, BadBlocks) {
    std::vector<uint8_t> block(256, 0);
    std::vector<int16_t> out(1024 * 2, 1);
    block[0] = 0x34, block[1] = 0x12, block[2] = 89;
    EXPECT_EQ(adpcm_decode_block(out.data(), block.data(), 256, 1), 0); // index above 88
    EXPECT_EQ(out[0], 0x1234);                                          // the header sample came out
    block[2] = 10, block[3] = 1;
    EXPECT_EQ(adpcm_decode_block_ex(out.data(), block.data(), 256, 1, 3), 0); // reserved byte
    block[3] = 0;
    EXPECT_EQ(adpcm_decode_block_ex(out.data(), block.data(), 256, 1, 3), 673);
    EXPECT_EQ(adpcm_decode_block_ex(out.data(), block.data(), 250, 1, 3), 1); // not whole words
    EXPECT_EQ(adpcm_decode_block_ex(out.data(), block.data(), 3, 1, 3), 0);   // shorter than the header
    EXPECT_EQ(adpcm_decode_block_ex(out.data(), block.data(), 256, 3, 4), 0); // three channels
    EXPECT_EQ(adpcm_decode_block_ex(out.data(), block.data(), 256, 1, 6), 0);
    EXPECT_EQ(IMAXQ_DecodeBlock(out.data(), block.data(), 0, 1, 4), -1);
    EXPECT_EQ(IMAXQ_DecodeBlock(nullptr, block.data(), 256, 1, 4), -1);
}

// ---- Dynamic noise-shaping weights --------------------------------------------------------------

std::vector<int16_t> weightsOf(const std::vector<int16_t>& in, int channels, int lastWeight) {
    std::vector<int16_t> w(in.size() / size_t(channels), 77);
    generate_dns_values(in.data(), int(w.size()), channels, 44100, w.data(), -512, lastWeight);
    return w;
}

TEST(DnsWeights, DocumentedCases) {
    // 14 frames or fewer: all zero.
    EXPECT_EQ(weightsOf(std::vector<int16_t>(14, 5000), 1, 1024), std::vector<int16_t>(14, 0));
    // Silence: the interior stays 0, the start blends from the last weight, the end copies 0.
    const std::vector<int16_t> silence = weightsOf(std::vector<int16_t>(200, 0), 1, 1024);
    const std::vector<int16_t> blend = {896, 768, 640, 512, 384, 256, 128};
    EXPECT_TRUE(std::equal(blend.begin(), blend.end(), silence.begin()));
    for (size_t i = 7; i < silence.size(); ++i)
        EXPECT_EQ(silence[i], 0) << i;
    // A sine at half the Nyquist frequency gives 1024 inside, a tenth of Nyquist gives the minimum.
    for (const auto& [fraction, expected] : {std::pair{0.5, 1024}, std::pair{0.1, -512}}) {
        std::vector<int16_t> sine(1000);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = int16_t(8000 * std::sin(M_PI * fraction * double(i)));
        const std::vector<int16_t> w = weightsOf(sine, 1, 0);
        for (size_t i = 100; i < 900; ++i)
            ASSERT_EQ(w[i], expected) << fraction << " at " << i;
    }
    // Stereo sums the channels; 15 frames give one filtered value.
    std::vector<int16_t> stereo(30);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = int16_t((i % 4 < 2) ? 9000 : -9000);
    const std::vector<int16_t> w = weightsOf(stereo, 2, 0);
    for (size_t i = 8; i < w.size(); ++i)
        EXPECT_EQ(w[i], w[7]);
}

} // namespace

namespace {

// Our stereo IMA blocks (each channel predicted from its own first sample) decode in sox as here, and
// the per-channel decoder gives the same samples.
TEST(ImaMsEncoder, StereoBlocksDecodeInSoxAsHere) {
    ToolDir dir("ima-stereo");
    const std::vector<int16_t> input = sigtest::testSignal(505 * 20, 2, 17);
    std::vector<uint8_t> blocks, block(512);
    int state[2] = {0, 0};
    for (size_t at = 0; at + 1010 <= input.size(); at += 1010) {
        ImaBlockMashI(2, input.data() + at, 505, state, block.data(), 9);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    dir.write("s.wav", sigtest::codedWav(0x11, 2, 44100, 512, 4, {0xF9, 0x01}, blocks,
                                         uint32_t(blocks.size() / 512 * 505)));
    dir.run("sox " + dir.path("s.wav") + " -t s16 " + dir.path("s.raw"));
    sigtest::WavInfo w;
    w.channels = 2;
    w.blockAlign = 512;
    w.data = blocks;
    const std::vector<int16_t> ours = decodeImaBlocks(w, 505);
    expectPrefixEqual(ours, dir.readS16("s.raw"), "our stereo ima");
    EXPECT_EQ(ours[0], input[0]);
    EXPECT_EQ(ours[1], input[1]);

    std::vector<int16_t> left(505), right(505);
    int16_t* outs[2] = {left.data(), right.data()};
    ImaBlockExpandM(2, blocks.data(), outs, 505);
    for (int i = 0; i < 505; ++i) {
        ASSERT_EQ(left[size_t(i)], ours[size_t(2 * i)]);
        ASSERT_EQ(right[size_t(i)], ours[size_t(2 * i + 1)]);
    }
}

// MS encoding starts from delta 16 and carries the final delta to the next block's search; the
// IMA search from index 0 looks only upwards and re-centres on a better index at its edge.
TEST(ImaMsEncoder, StateCarriesFromBlockToBlock) {
    const std::vector<int16_t> input = sigtest::testSignal(500 * 2, 1, 4);
    int delta = 0;
    std::vector<uint8_t> block(256);
    ms_adpcm_block_mash_i(1, input.data(), 500, &delta, block.data(), 256);
    EXPECT_GE(delta, 16);
    const int first = int16_t(block[1] | (block[2] << 8));
    EXPECT_GE(first, 16);
    const int carried = delta;
    ms_adpcm_block_mash_i(1, input.data() + 500, 500, &delta, block.data(), 256);
    // The second block starts from the carried delta or from its blend with the early delta.
    const int start = int16_t(block[1] | (block[2] << 8));
    EXPECT_TRUE(start == carried || std::abs(start - carried) <= carried) << start << " " << carried;

    // A loud block needs a large start index: from 0 the search climbs past the first window.
    std::vector<int16_t> loud(505);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = int16_t(i % 2 ? 30000 : -30000);
    int index = 0;
    std::vector<uint8_t> ima(256);
    ImaBlockMashI(1, loud.data(), 505, &index, ima.data(), 9);
    EXPECT_GT(ima[2], 9); // beyond the first window of 0 .. 9
    int none = 0;
    ImaBlockMashI(1, loud.data(), 505, &none, ima.data(), 0);
    EXPECT_EQ(ima[2], 0); // no search: the state's index
}

} // namespace

namespace {

// A first block of one frame has no start index chosen yet; its header still carries a valid one.
TEST(AdpcmXq, SingleFrameFirstBlockHasAValidHeader) {
    adpcm_xq_context* ctx = adpcm_create_context(2, 44100, 3, 0);
    const int16_t frame[2] = {1234, -4321};
    uint8_t block[8] = {};
    size_t size = 0;
    ASSERT_EQ(adpcm_encode_block(ctx, block, &size, frame, 1), 1);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[6], 0);
    int16_t out[2] = {};
    EXPECT_EQ(adpcm_decode_block(out, block, 8, 2), 1);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[1], -4321);
    adpcm_free_context(ctx);
}

} // namespace
