// Musepack files: mpcenc's files read equal to libmpcdec's own decode, the probe, reads past the
// end, rewinding, and damaged files that end cleanly.
#include "support/file_fixtures.h"
#include "support/loaded_audio.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <mpc/mpcdec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// libmpcdec alone: every sample its demultiplexer yields.
std::vector<float> libraryDecode(const std::string& name, int* channels) {
    std::vector<float> out;
    mpc_reader reader{};
    if (mpc_reader_init_stdio(&reader, name.c_str()) != MPC_STATUS_OK) return out;
    if (mpc_demux* d = mpc_demux_init(&reader)) {
        mpc_streaminfo si{};
        mpc_demux_get_info(d, &si);
        *channels = int(si.channels);
        std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
        for (;;) {
            mpc_frame_info info{};
            info.buffer = buffer.data();
            if (mpc_demux_decode(d, &info) != MPC_STATUS_OK || info.bits == -1) break;
            out.insert(out.end(), buffer.begin(), buffer.begin() + info.samples * si.channels);
        }
        mpc_demux_exit(d);
    }
    mpc_reader_exit_stdio(&reader);
    return out;
}

bool probeBytes(const std::string& bytes) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, bytes.data(), int64_t(bytes.size()));
    if (!s) return false;
    const bool ok = MPCFormatFilter.probe(s);
    ZKIO_CloseFile(s);
    return ok;
}

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The stream header packet of an SV8 file rewritten to claim 2^64 - 1 samples.
std::vector<uint8_t> claimHugeLength(const std::vector<uint8_t>& file) {
    if (file.size() < 20 || file[4] != 'S' || file[5] != 'H' || (file[6] & 0x80)) return {};
    const size_t size = file[6];
    const uint8_t* crcAt = &file[7];
    const uint32_t stored = uint32_t(crcAt[0]) << 24 | uint32_t(crcAt[1]) << 16 | uint32_t(crcAt[2]) << 8 | crcAt[3];
    if (crc32(&file[11], size - 7) != stored) return {};
    size_t at = 12; // past the version: the sample count
    while (file[at] & 0x80)
        ++at;
    ++at;
    std::vector<uint8_t> body = {file[11], 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    body.insert(body.end(), file.begin() + long(at), file.begin() + long(4 + size));
    const uint32_t crc = crc32(body.data(), body.size());
    std::vector<uint8_t> out(file.begin(), file.begin() + 4);
    out.insert(out.end(), {'S', 'H', uint8_t(7 + body.size()), uint8_t(crc >> 24), uint8_t(crc >> 16),
                           uint8_t(crc >> 8), uint8_t(crc)});
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), file.begin() + long(4 + size), file.end());
    return out;
}

class MpcFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        run("sox -n -r 44100 -c 2 -b 16 " + p("s44.wav") + " synth 1.3 sine 440 pinknoise gain -6");
        run("sox -n -r 48000 -c 1 -b 16 " + p("m48.wav") + " synth 0.8 sine 300-3000 gain -3");
        run("sox -n -r 32000 -c 2 -b 16 " + p("s32.wav") + " synth 0.01 sine 1000");
        run("mpcenc --silent --overwrite --quality 5 " + p("s44.wav") + " " + p("s44.mpc"));
        run("mpcenc --silent --overwrite --quality 3 " + p("m48.wav") + " " + p("m48.mpc"));
        run("mpcenc --silent --overwrite " + p("s32.wav") + " " + p("s32.mpc"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string p(const std::string& n) { return dir->path(n); }
    static ScratchDir* dir;
};

ScratchDir* MpcFiles::dir = nullptr;

TEST(MpcProbe, SignaturesOfBothStreamVersions) {
    const struct {
        std::string bytes;
        bool accepted;
    } cases[] = {{"MPCK", true}, {"MPCKxxxx", true}, {"MP+\x07", true}, {"MP+x", true},
                 {"MP+", false}, {"MPC", false},     {"MPCX", false},   {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(probeBytes(c.bytes), c.accepted) << c.bytes;
}

TEST_F(MpcFiles, FilesReadEqualToTheLibrarysOwnDecodeAndTheToolsCount) {
    const struct {
        const char* file;
        int rate;
        int channels;
    } cases[] = {{"s44.mpc", 44100, 2}, {"m48.mpc", 48000, 1}, {"s32.mpc", 32000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const LoadedAudio ours = load(p(c.file));
        ASSERT_TRUE(ours.opened);
        EXPECT_EQ(ours.format.sampleRate, c.rate);
        EXPECT_EQ(ours.format.numChannels, c.channels);
        EXPECT_EQ(ours.format.containerTag, 21);
        EXPECT_EQ(ours.format.coderTag, 73);
        int ch = 0;
        const std::vector<float> ref = libraryDecode(p(c.file), &ch);
        ASSERT_EQ(ch, c.channels);
        ASSERT_EQ(ours.samples.size(), ref.size());
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), ours.samples.begin()));
        EXPECT_EQ(ours.length, int64_t(ref.size()) / ch);
        // The reference decoder writes exactly as many frames.
        const std::string wav = p(std::string(c.file) + ".wav");
        run("mpcdec " + p(c.file) + " " + wav);
        const LoadedAudio tool = load(wav);
        ASSERT_TRUE(tool.opened);
        EXPECT_EQ(tool.samples.size(), ours.samples.size());
    }
}

TEST_F(MpcFiles, AReadPastTheEndGivesTheRestThenNothing) {
    int error = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(p("m48.mpc").c_str(), "MPC[io-readahead=0]", &error);
    ASSERT_NE(file, nullptr);
    const int64_t total = AUDIO_Length(file);
    ASSERT_GT(total, 1000);
    std::vector<float> buffer(size_t(total) + 5000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, buffer.data(), total - 1000), total - 1000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, buffer.data(), 5000), 1000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, buffer.data(), 5000), 0);
    AUDIO_CloseFile(file);
}

TEST_F(MpcFiles, RewindStartsTheDecodeAgainAtTheFirstSample) {
    int ch = 0;
    const std::vector<float> ref = libraryDecode(p("s44.mpc"), &ch);
    _AUDIOFILE* file = AUDIO_LoadFileEx(p("s44.mpc").c_str(), "MPC", nullptr);
    ASSERT_NE(file, nullptr);
    AUDIO_ReadFinished(file); // the stream is free for the slots
    _audio_format f{};
    int error = 0;
    void* r = MPCFormatFilter.openRead(&MPCFormatFilter, file, &f, nullptr, &error);
    ASSERT_NE(r, nullptr);
    std::vector<float> got, piece(4096 * 2);
    // Pieces smaller and larger than a frame of 1152.
    for (int want : {100, 1052, 1, 1151, 1153, 3000}) {
        ASSERT_EQ(MPCFormatFilter.read(r, piece.data(), want), want);
        got.insert(got.end(), piece.begin(), piece.begin() + want * 2);
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin()));
    ASSERT_EQ(MPCFormatFilter.rewind(r), 1);
    ASSERT_EQ(MPCFormatFilter.read(r, piece.data(), 700), 700);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 1400, ref.begin()));
    EXPECT_EQ(MPCFormatFilter.numSamples(r), int64_t(ref.size()) / 2);
    EXPECT_EQ(MPCFormatFilter.read(r, piece.data(), 0), 0);
    EXPECT_EQ(MPCFormatFilter.closeRead(r), 1);
    EXPECT_EQ(MPCFormatFilter.closeRead(nullptr), 0);
    EXPECT_EQ(MPCFormatFilter.numSamples(nullptr), -1);
    AUDIO_CloseFile(file);
}

TEST_F(MpcFiles, DamagedFilesFailOrEndCleanly) {
    const std::vector<uint8_t> good = readFileBytes(p("s44.mpc"));
    ASSERT_GT(good.size(), 4000u);
    std::vector<std::vector<uint8_t>> bad;
    for (size_t cut : {size_t(4), size_t(12), size_t(40), good.size() / 3, good.size() - 7})
        bad.emplace_back(good.begin(), good.begin() + cut);
    // Packet sizes pointing past the file, then bytes flipped throughout.
    std::vector<uint8_t> sizes = good;
    for (size_t i = 6; i < std::min<size_t>(sizes.size(), 64); i += 5)
        sizes[i] = 0xFF;
    bad.push_back(sizes);
    std::vector<uint8_t> flipped = good;
    uint32_t x = 7;
    for (size_t i = 4; i < flipped.size(); i += 97) {
        x = x * 1664525u + 1013904223u;
        flipped[i] ^= uint8_t(x >> 24);
    }
    bad.push_back(flipped);
    std::string sv7 = "MP+\x17";
    sv7.append(40, '\xFF');
    bad.emplace_back(sv7.begin(), sv7.end());
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string name = p("bad" + std::to_string(i) + ".mpc");
        writeFileBytes(name, bad[i]);
        const LoadedAudio l = load(name, "MPC");
        if (l.opened) {
            EXPECT_LE(l.samples.size(), size_t(44100) * 2 * 4);
        }
    }
}

TEST_F(MpcFiles, AHeaderClaimingTwoToTheSixtyFourSamplesIsRefused) {
    const std::vector<uint8_t> huge = claimHugeLength(readFileBytes(p("m48.mpc")));
    ASSERT_FALSE(huge.empty()) << "the stream header was not where an SV8 file has it";
    writeFileBytes(p("huge.mpc"), huge);
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(p("huge.mpc").c_str(), "MPC", &error), nullptr);
    EXPECT_NE(error, 0);
}

} // namespace
