// G.726 (G.721 / G.723) and G.722 block codecs, checked against sox and ffmpeg.
#include "support/tool_files.h"
#include "zavosignal/audio_g72x.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using sigtest::ToolDir;

double snrDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += double(a[i]) * a[i];
        noise += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

// An AU image with the given encoding number and payload.
std::vector<uint8_t> au(int encoding, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> v;
    auto put32 = [&](uint32_t x) {
        for (int i = 3; i >= 0; --i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    put32(0x2E736E64), put32(28), put32(uint32_t(data.size())), put32(uint32_t(encoding)), put32(8000), put32(1);
    put32(0);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

int auEncoding(int bits) {
    return bits == 4 ? 23 : (bits == 3 ? 25 : 26);
}

// Decodes whole blocks of a packed stream with a fresh reader.
std::vector<int16_t> decodeStream(int bits, const std::vector<uint8_t>& stream) {
    int blockBytes = 0, samples = 0;
    g72x_block_state* s = g72x_reader_init(bits, &blockBytes, &samples);
    EXPECT_NE(s, nullptr);
    std::vector<int16_t> out;
    int16_t block[120];
    for (size_t at = 0; s && at + size_t(blockBytes) <= stream.size(); at += size_t(blockBytes)) {
        EXPECT_EQ(g72x_decode_block(s, stream.data() + at, block), 0);
        out.insert(out.end(), block, block + 120);
    }
    g72x_destroy(s);
    return out;
}

std::vector<uint8_t> encodeStream(int bits, const std::vector<int16_t>& input) {
    int blockBytes = 0, samples = 0;
    g72x_block_state* s = g72x_writer_init(bits, &blockBytes, &samples);
    EXPECT_NE(s, nullptr);
    std::vector<uint8_t> out;
    std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
    for (size_t at = 0; s && at + 120 <= input.size(); at += 120) {
        int16_t words[120];
        std::memcpy(words, input.data() + at, sizeof words);
        EXPECT_EQ(g72x_encode_block(s, words, block.data()), blockBytes);
        out.insert(out.end(), block.begin(), block.end());
    }
    g72x_destroy(s);
    return out;
}

std::vector<int16_t> speechLike(size_t n) {
    std::vector<int16_t> v = sigtest::testSignal(n, 1, 11);
    return v;
}

TEST(G72x, StatesAndPacking) {
    int bytes = 0, samples = 0;
    g72x_block_state* r = g72x_reader_init(3, &bytes, &samples);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(bytes, 45);
    EXPECT_EQ(samples, 120);
    g72x_destroy(r);
    for (const int bad : {0, 1, 6, 7, -3})
        EXPECT_EQ(g72x_writer_init(bad, &bytes, &samples), nullptr) << bad;
    g72x_destroy(nullptr);

    int16_t codes[120] = {1, 2, 3, 0};
    uint8_t block[75] = {};
    EXPECT_EQ(g72x_pack_block(5, codes, block), 75);
    EXPECT_EQ(block[0], 0x41);
    EXPECT_EQ(block[1], 0x0C);

    std::mt19937 rng(3);
    for (int bits = 2; bits <= 5; ++bits) {
        int16_t in[120], back[120] = {};
        for (int16_t& c : in)
            c = int16_t(rng() & ((1u << bits) - 1));
        uint8_t packed[75] = {};
        ASSERT_EQ(g72x_pack_block(bits, in, packed), bits * 15);
        ASSERT_EQ(g72x_unpack_block(bits, packed, back), 120);
        EXPECT_EQ(std::memcmp(in, back, sizeof in), 0) << bits;
    }
    EXPECT_EQ(g72x_unpack_block(-1, block, codes), 0);
}

TEST(G72x, EncodeBlockLeavesTheCodesInTheSamples) {
    int bytes = 0, samples = 0;
    g72x_block_state* w = g72x_writer_init(4, &bytes, &samples);
    ASSERT_NE(w, nullptr);
    std::vector<int16_t> input = speechLike(120);
    std::vector<int16_t> work = input;
    uint8_t block[60];
    ASSERT_EQ(g72x_encode_block(w, work.data(), block), 60);
    int16_t unpacked[120];
    ASSERT_EQ(g72x_unpack_block(4, block, unpacked), 120);
    EXPECT_EQ(std::memcmp(work.data(), unpacked, sizeof unpacked), 0);
    for (int16_t c : work)
        EXPECT_TRUE(c >= 0 && c < 16);
    g72x_destroy(w);
}

// Random codes, a full-scale square wave and ffmpeg's own G.726 streams in AU encodings 23, 25 and 26
// decode here as sox decodes them.
TEST(G72x, DecodesAsSox) {
    ToolDir dir("g72x");
    std::mt19937 rng(5);
    std::vector<int16_t> square(16000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 20) % 2 ? 32767 : -32768;
    dir.writeS16("square.raw", square);
    dir.writeS16("speech.raw", speechLike(16000));
    for (const int bits : {3, 4, 5}) {
        std::vector<std::vector<uint8_t>> streams;
        std::vector<uint8_t> random(size_t(bits) * 15 * 134);
        for (uint8_t& b : random)
            b = uint8_t(rng());
        streams.push_back(random);
        streams.push_back(encodeStream(bits, square));
        for (const char* source : {"speech.raw", "square.raw"}) {
            dir.run("ffmpeg -y -f s16le -ar 8000 -ac 1 -i " + dir.path(source) + " -c:a g726le -b:a " +
                    std::to_string(bits * 8) + "k -f g726le " + dir.path("ff.g726"));
            streams.push_back(dir.read("ff.g726"));
        }
        for (size_t k = 0; k < streams.size(); ++k) {
            dir.write("x.au", au(auEncoding(bits), streams[k]));
            dir.run("sox -D " + dir.path("x.au") + " -t s16 " + dir.path("sox.raw"));
            const std::vector<int16_t> ours = decodeStream(bits, streams[k]);
            const std::vector<int16_t> sox = dir.readS16("sox.raw");
            ASSERT_GE(sox.size(), ours.size());
            size_t differ = 0, first = 0;
            size_t limited = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                if (ours[i] == sox[i]) continue;
                // sox wraps a reconstruction beyond 16 bits (modulo 65536); we limit it.
                const bool wrapped = ours[i] >= 32764 || ours[i] == -32768;
                if (wrapped) {
                    ++limited;
                    continue;
                }
                if (differ++ == 0) first = i;
            }
            if (k == 0) {
                EXPECT_GT(limited, 0u) << "random codes reach the limits";
            }
            EXPECT_EQ(differ, 0u) << bits << " bits, stream " << k << ": first at " << first << " ours " << ours[first]
                                  << " sox " << sox[first];
        }
    }
}

// ffmpeg's G.726 decoder follows the recommendation's rounding, not the reference coder's: close, not
// equal. The 2-bit rate, which sox does not read, is checked the same way.
TEST(G72x, CloseToFfmpegAtEveryRate) {
    ToolDir dir("g72x-ff");
    std::vector<int16_t> input(16080);
    // A quiet tone pair: ffmpeg drops bit 14 of a large 40 kbit/s difference, which the reference keeps.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = int16_t(600 * std::sin(0.35 * double(i)) + 300 * std::sin(0.05 * double(i)));
    const double minimum[] = {6.0, 12.0, 18.0, 22.0};
    for (int bits = 2; bits <= 5; ++bits) {
        const std::vector<uint8_t> stream = encodeStream(bits, input);
        const std::vector<int16_t> ours = decodeStream(bits, stream);
        EXPECT_GT(snrDb(input, ours), minimum[bits - 2]) << bits;
        dir.write("x.g726", stream);
        dir.run("ffmpeg -y -f g726le -code_size " + std::to_string(bits) + " -sample_rate 8000 -i " + dir.path("x.g726") +
                " -f s16le " + dir.path("ff.raw"));
        const std::vector<int16_t> ffmpeg = dir.readS16("ff.raw");
        std::printf("G.726 %d bits: SNR ours %.1f dB, ffmpeg's decoding %.1f dB, ours against ffmpeg's %.1f dB\n", bits,
                    snrDb(input, ours), snrDb(input, ffmpeg), snrDb(ours, ffmpeg));
        // ffmpeg's 40 kbit/s decoder reads the reference's code for a small positive difference (31,
        // a negative zero) as a positive zero and drifts; its own streams decode here as in sox.
        if (bits != 5) {
            EXPECT_GT(snrDb(input, ffmpeg), minimum[bits - 2] - 8.0) << bits;
        }
    }
}

TEST(G72x, DecoderOutputStaysInSixteenBits) {
    // Random codes drive the reconstruction to its limits; the 4-bit decoder stays within
    // -32768 .. 32764 and the others within 16 bits.
    std::mt19937 rng(9);
    for (int bits = 2; bits <= 5; ++bits) {
        g72x_block_state* r = g72x_reader_init(bits, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        int low = 0, high = 0;
        for (int i = 0; i < 200000; ++i) {
            const int v = g72x_decode_one(r, int(rng() & ((1u << bits) - 1)));
            low = std::min(low, v), high = std::max(high, v);
        }
        EXPECT_GE(low, -32768);
        EXPECT_LE(high, bits == 4 ? 32764 : 32767);
        EXPECT_EQ(g72x_encode_one(r, 100), 0); // a reader does not encode
        g72x_destroy(r);
    }
}

// ---- G.722 -------------------------------------------------------------------------------------

std::vector<uint8_t> g722Encode(const std::vector<int16_t>& input) {
    _G722CODER* c = G722_InitCoder();
    EXPECT_NE(c, nullptr);
    std::vector<uint8_t> out;
    uint8_t block[120];
    for (size_t at = 0; at + 240 <= input.size(); at += 240) {
        EXPECT_EQ(G722_Coder(c, input.data() + at, block), 120);
        out.insert(out.end(), block, block + 120);
    }
    G722_CloseCoder(c);
    return out;
}

std::vector<int16_t> g722Decode(const std::vector<uint8_t>& bytes) {
    _G722DECOD* d = G722_InitDecod();
    EXPECT_NE(d, nullptr);
    std::vector<int16_t> out;
    int16_t block[240];
    for (size_t at = 0; at + 120 <= bytes.size(); at += 120) {
        EXPECT_EQ(G722_Decod(d, block, bytes.data() + at), 240);
        out.insert(out.end(), block, block + 240);
    }
    G722_CloseDecod(d);
    return out;
}

TEST(G722, BytesAndSamplesEqualFfmpeg) {
    ToolDir dir("g722");
    const std::vector<int16_t> input = sigtest::testSignal(240 * 100, 1, 4);
    dir.writeS16("in.raw", input);
    dir.run("ffmpeg -y -f s16le -ar 16000 -ac 1 -i " + dir.path("in.raw") + " -c:a g722 -f g722 " + dir.path("ff.g722"));
    const std::vector<uint8_t> ours = g722Encode(input);
    const std::vector<uint8_t> theirs = dir.read("ff.g722");
    ASSERT_GE(theirs.size(), ours.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));

    dir.write("ours.g722", ours);
    dir.run("ffmpeg -y -f g722 -i " + dir.path("ours.g722") + " -f s16le " + dir.path("dec.raw"));
    const std::vector<int16_t> decoded = g722Decode(ours);
    const std::vector<int16_t> ffmpeg = dir.readS16("dec.raw");
    ASSERT_GE(ffmpeg.size(), decoded.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), ffmpeg.begin()));
}

TEST(G722, BlocksContinueOneStream) {
    const std::vector<int16_t> input = sigtest::testSignal(480, 1, 2);
    const std::vector<uint8_t> blocks = g722Encode(input);
    ASSERT_EQ(blocks.size(), 240u);
    // One coder over both blocks gives what one long run of the same coder gives.
    _G722CODER* c = G722_InitCoder();
    std::vector<uint8_t> first(120), second(120);
    G722_Coder(c, input.data(), first.data());
    G722_Coder(c, input.data() + 240, second.data());
    G722_CloseCoder(c);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), blocks.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), blocks.begin() + 120));

    const std::vector<int16_t> silence(240, 0);
    const std::vector<int16_t> quiet = g722Decode(g722Encode(silence));
    for (int16_t v : quiet)
        EXPECT_LE(std::abs(v), 8);
    G722_CloseCoder(nullptr);
    G722_CloseDecod(nullptr);
    EXPECT_EQ(G722_Coder(nullptr, silence.data(), first.data()), 0);
}

} // namespace
