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
