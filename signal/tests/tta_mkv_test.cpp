// TTA in Matroska: ffmpeg's and mkvmerge's files read sample-exact; ours hold whole TTA frames
// with the padding marked to be dropped, read back in ffmpeg and here, and show A_TTA1 in mkvinfo.
#include "support/file_fixtures.h"
#include "support/file_load.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_tta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<float> testFrames(int frames, int channels, int bits) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    const double scale = double(int64_t(1) << (bits - 1));
    uint32_t x = 5;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            const double s = 0.6 * std::sin(0.004 * i * (c + 1)) + (double(x >> 8) / 16777216.0 - 0.5) * 0.1;
            v[size_t(i) * channels + c] = float(std::floor(s * scale) / scale);
        }
    return v;
}

bool save(const std::string& name, const char* formatText, int rate, int channels, int bits,
          const std::vector<float>& frames, int64_t announce = -1) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    f.coderTag = 1;
    int err = 0;
    const int64_t n = int64_t(frames.size()) / channels;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, announce < 0 ? n : announce, &err);
    if (!file) return false;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

TEST(MkvTta, OthersFilesReadExactly) {
    ScratchDir dir;
    for (const auto& [bits, channels] : {std::pair{16, 2}, std::pair{24, 1}}) {
        const std::vector<float> source = testFrames(60000, channels, bits);
        ASSERT_TRUE(save(dir.path("src.wav"), "WAVPCM", 44100, channels, bits, source));
        run("ffmpeg -nostdin -y -i " + dir.path("src.wav") + " -c:a tta " + dir.path("ff.mka"));
        run("ffmpeg -nostdin -y -i " + dir.path("src.wav") + " -c:a tta " + dir.path("plain.tta"));
        run("mkvmerge -q -o " + dir.path("mm.mka") + " " + dir.path("plain.tta"));
        for (const char* name : {"ff.mka", "mm.mka"}) {
            const filetest::Loaded got = filetest::load(dir.path(name));
            ASSERT_TRUE(got.opened) << name;
            EXPECT_EQ(got.format.containerTag, 30) << name;
            EXPECT_EQ(got.format.bitsPerSample, bits) << name;
            // The length comes from the container's duration, in milliseconds.
            EXPECT_NEAR(double(got.length), 60000.0, 45.0) << name;
            EXPECT_TRUE(got.samples == source) << name << " " << got.samples.size();
        }
    }
}

TEST(MkvTta, OursPadWholeFramesAndDropThePadding) {
    ScratchDir dir;
    const std::vector<float> source = testFrames(100000, 2, 16);
    const std::string ours = dir.path("ours.mka");
    ASSERT_TRUE(save(ours, "MKVTTA", 44100, 2, 16, source));
    EXPECT_NE(capture("mkvinfo " + ours).find("A_TTA1"), std::string::npos);
    // Three TTA frames of 46,080; the last drops 38,240 at its end.
    const std::string packets = capture("ffprobe -v error -show_packets " + ours);
    size_t count = 0;
    for (size_t at = 0; (at = packets.find("[PACKET]", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 3u) << packets;
    EXPECT_NE(capture("ffprobe -v error -show_packets " + ours).find("discard_padding=38240"), std::string::npos);
    const filetest::Loaded back = filetest::load(ours);
    EXPECT_TRUE(back.samples == source) << back.samples.size();
    // ffmpeg decodes the frames (it keeps the marked padding: its decoder does not apply it).
    // One decoder thread: on two cores ffmpeg's frame-threaded decode of this file differs.
    run("ffmpeg -nostdin -y -threads 1 -i " + ours + " -c:a pcm_s16le " + dir.path("ff.wav"));
    const filetest::Loaded ff = filetest::load(dir.path("ff.wav"));
    ASSERT_GE(ff.samples.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), ff.samples.begin()));

    // The gap: fewer frames than announced stay as audible silence up to the announced count.
    const std::vector<float> half(source.begin(), source.begin() + 100000);
    ASSERT_TRUE(save(dir.path("gap.mka"), "MKVTTA", 44100, 2, 16, half, 100000));
    const filetest::Loaded gap = filetest::load(dir.path("gap.mka"));
    ASSERT_EQ(gap.samples.size(), 200000u);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), gap.samples.begin()));
    EXPECT_TRUE(std::all_of(gap.samples.begin() + 100000, gap.samples.end(), [](float v) { return v == 0.0f; }));
    // More frames than announced are refused.
    EXPECT_FALSE(save(dir.path("more.mka"), "MKVTTA", 44100, 2, 16, source, 1000));
}

TEST(MkvTta, OtherTracksAndDamagedFiles) {
    ScratchDir dir;
    run("ffmpeg -nostdin -y -f lavfi -i sine=duration=1 -c:a libopus " + dir.path("opus.webm"));
    _HFile* s = ZKIO_Open(dir.path("opus.webm").c_str(), "r");
    EXPECT_FALSE(MKVTTAFormatFilter.probe(s));
    ZKIO_CloseFile(s);

    const std::vector<float> source = testFrames(50000, 1, 16);
    ASSERT_TRUE(save(dir.path("ok.mka"), "MKVTTA", 22050, 1, 16, source));
    const std::vector<uint8_t> bytes = readFileBytes(dir.path("ok.mka"));
    std::vector<std::vector<uint8_t>> bad = {std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)),
                                             std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)};
    for (size_t at = 200; at < bytes.size(); at += 997) {
        std::vector<uint8_t> b = bytes;
        b[at] ^= 0xA5;
        bad.push_back(b);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        writeFileBytes(dir.path("bad.mka"), bad[i]);
        const filetest::Loaded got = filetest::load(dir.path("bad.mka"), "MKVTTA");
        EXPECT_LE(got.samples.size(), source.size() + 46080) << i;
    }
}

} // namespace
