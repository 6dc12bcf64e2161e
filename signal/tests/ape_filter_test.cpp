// Monkey's Audio files: jmac's files at every level read sample-exact against their source;
// length, rewind, no encoder, and damaged files refused.
//
// The files under tests/data/ape were made by jmac (a Java program, kept out of the test run)
// from the frames testFrames() gives, written as WAV by this library and converted with
//   sox src.wav -t wavpcm plain.wav
//   java -jar /usr/share/java/jmac.jar c<level> plain.wav <bits>_<channels>_c<level>.ape
// (4096 frames at 44.1 kHz; reader_c2.ape: 8000 stereo 16-bit frames at 22.05 kHz, level c2).
#include "support/file_fixtures.h"
#include "support/file_load.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_tta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string fixture(const std::string& name) {
    return std::string(ZAVO_TEST_DATA_DIR) + "/ape/" + name;
}

std::vector<float> testFrames(int frames, int channels, int bits) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    const double scale = double(int64_t(1) << (bits - 1));
    uint32_t x = 11;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            const double s = 0.6 * std::sin(0.002 * i * (c + 2)) + (double(x >> 8) / 16777216.0 - 0.5) * 0.1;
            v[size_t(i) * channels + c] = float(std::floor(s * scale) / scale);
        }
    return v;
}

struct Case {
    int level;
    int bits;
    int channels;
};

class ApeFiles : public ::testing::TestWithParam<Case> {};

TEST_P(ApeFiles, ReadSampleExact) {
    const Case c = GetParam();
    const int frames = 4096;
    const std::vector<float> source = testFrames(frames, c.channels, c.bits);
    const filetest::Loaded got = filetest::load(
        fixture(std::to_string(c.bits) + "_" + std::to_string(c.channels) + "_c" + std::to_string(c.level) + ".ape"));
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.format.containerTag, 27);
    EXPECT_EQ(got.format.bitsPerSample, c.bits);
    EXPECT_EQ(got.length, frames);
    EXPECT_TRUE(got.samples == source);
}

INSTANTIATE_TEST_SUITE_P(Levels, ApeFiles,
                         ::testing::Values(Case{1, 16, 2}, Case{2, 8, 1}, Case{3, 24, 2}, Case{4, 16, 1},
                                           Case{5, 24, 2}, Case{5, 16, 2}, Case{2, 8, 2}));

TEST(ApeReader, RewindNoEncoderAndDamagedFiles) {
    ScratchDir dir;
    constexpr int64_t kFrames = 8000;
    const std::vector<float> source = testFrames(int(kFrames), 2, 16);
    writeFileBytes(dir.path("x.ape"), readFileBytes(fixture("reader_c2.ape")));

    _HFile* s = ZKIO_Open(dir.path("x.ape").c_str(), "r");
    _APEDecoder* d = APEDecoderNew(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(APEDecoderLength(d), kFrames);
    std::vector<float> all(source.size() + 100);
    EXPECT_EQ(APEDecoderDecode(d, all.data(), 1000), 1000);
    EXPECT_EQ(APEDecoderReset(d), 1);
    int64_t n = 0;
    for (int64_t got; (got = APEDecoderDecode(d, all.data() + n * 2, 4000)) > 0;)
        n += got;
    EXPECT_EQ(n, kFrames);
    all.resize(source.size());
    EXPECT_TRUE(all == source);
    EXPECT_EQ(APEDecoderDelete(d), 1);
    ZKIO_CloseFile(s);

    // No encoder: the writer does not open; the level names still map.
    _audio_format f{};
    AUDIO_FormatEx(&f, 22050, 2, 16);
    int err = 0;
    EXPECT_EQ(AUDIO_CreateFileEx(dir.path("out.ape").c_str(), "APE", &f, 10, &err), nullptr);
    EXPECT_EQ(APEEncoderNew(nullptr, 10, 1, f), nullptr);
    EXPECT_EQ(APECompressionLevelFromString("EXTRA_high"), 3);
    EXPECT_EQ(APECompressionLevelFromString("Insane"), 4);
    EXPECT_EQ(APECompressionLevelFromString("loud"), 1);

    // Damaged: truncated files, absurd block counts, not an APE stream at all.
    const std::vector<uint8_t> bytes = readFileBytes(dir.path("x.ape"));
    std::vector<uint8_t> absurd = bytes;
    for (int i = 0; i < 4; ++i)
        absurd[size_t(64 + i)] = 0xff; // total frames of the header
    std::vector<uint8_t> blocks = bytes;
    for (int i = 0; i < 4; ++i)
        blocks[size_t(56 + i)] = 0xff; // blocks per frame
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)),
        absurd,
        blocks,
        std::vector<uint8_t>(1000, 0x41),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        writeFileBytes(dir.path("bad.ape"), bad[i]);
        _HFile* b = ZKIO_Open(dir.path("bad.ape").c_str(), "r");
        _APEDecoder* bd = APEDecoderNew(b);
        if (bd) {
            // What opens reads at most the frames it announced, then ends.
            std::vector<float> piece(8192 * 2);
            int64_t total = 0;
            for (int64_t got; (got = APEDecoderDecode(bd, piece.data(), 8192)) > 0;)
                total += got;
            EXPECT_LE(total, kFrames) << i;
            APEDecoderDelete(bd);
        }
        ZKIO_CloseFile(b);
    }
}

} // namespace

