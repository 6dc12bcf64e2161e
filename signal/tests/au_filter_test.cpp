#include "support/file_load.h"
#include "support/file_fixtures.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filetest::Loaded;
using filetest::load;

bool save(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames,
          int bits = 16, _AUDIOMETADATA* metadata = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), formatText, &f, metadata, 0, nullptr, 0);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> rawFloats(const std::string& name) {
    const std::vector<uint8_t> bytes = readFileBytes(name);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

double worstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 1e9;
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
    return worst;
}

std::vector<float> ramp(size_t frames, int channels) {
    std::vector<float> v(frames * size_t(channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.7 * std::sin(double(i) * 0.021));
    return v;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<uint8_t> auImage(const char* magic, uint32_t offset, uint32_t size, int encoding, int rate, int channels,
                             const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> v(magic, magic + 4);
    for (uint32_t w : {offset, size, uint32_t(encoding), uint32_t(rate), uint32_t(channels)})
        for (int k = 0; k < 4; ++k)
            v.push_back(uint8_t(w >> (24 - 8 * k)));
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

class AuFilter : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(AuFilter, ReadsWhatToolsWrite) {
    sigtest::ToolDir tools("au");
    const std::vector<int16_t> pcm = sigtest::testSignal(2500, 2);
    tools.write("ref.wav", sigtest::pcmWav(pcm, 2, 16000));
    std::vector<int16_t> mono(pcm.begin(), pcm.begin() + 2500);
    tools.write("mono.wav", sigtest::pcmWav(mono, 1, 16000));
    const std::string ref = tools.path("ref.wav"), one = tools.path("mono.wav");
    struct Case {
        std::string name, command;
        int coder;
    } cases[] = {
        {"sox16.au", "sox " + ref + " ", 1},
        {"sox24.au", "sox " + one + " -b 24 ", 1},
        {"ff16.au", "ffmpeg -y -i " + ref + " -c:a pcm_s16be ", 1},
        {"ff24.au", "ffmpeg -y -i " + one + " -c:a pcm_s24be ", 1},
        {"ff8.au", "ffmpeg -y -i " + ref + " -c:a pcm_s8 ", 4},
        {"ff32.au", "ffmpeg -y -i " + ref + " -c:a pcm_s32be ", 2},
        {"fff.au", "ffmpeg -y -i " + ref + " -c:a pcm_f32be ", 6},
        {"ffd.au", "ffmpeg -y -i " + ref + " -c:a pcm_f64be ", 7},
        {"ffa.au", "ffmpeg -y -i " + ref + " -c:a pcm_alaw ", 8},
        {"ffu.au", "ffmpeg -y -i " + ref + " -c:a pcm_mulaw ", 9},
        {"sf24.au", "sndfile-convert -pcm24 " + one + " ", 1},
        {"sff.au", "sndfile-convert -float32 " + ref + " ", 6},
        {"sfu.au", "sndfile-convert -ulaw " + ref + " ", 9},
    };
    for (const Case& c : cases) {
        const std::string path = tools.path(c.name);
        run(c.command + path);
        run("ffmpeg -y -i " + path + " -f f32le -c:a pcm_f32le " + path + ".f32");
        const Loaded got = load(path);
        ASSERT_TRUE(got.opened) << c.name;
        EXPECT_EQ(got.format.coderTag, c.coder) << c.name;
        EXPECT_LE(worstDifference(got.samples, rawFloats(path + ".f32")), 1e-7) << c.name;
    }
    // The little-endian twin of a big-endian file.
    std::vector<uint8_t> big = tools.read("ff16.au");
    std::vector<uint8_t> little = big;
    for (size_t at = 0; at < 24; at += 4)
        std::reverse(little.begin() + long(at), little.begin() + long(at) + 4);
    for (size_t at = be32(big, 4); at + 1 < little.size(); at += 2)
        std::swap(little[at], little[at + 1]);
    tools.write("twin.au", little);
    EXPECT_EQ(load(tools.path("twin.au")).samples, load(tools.path("ff16.au")).samples);
}

TEST_F(AuFilter, BlockCodingsAgainstTheirTools) {
    sigtest::ToolDir tools("aublk");
    const std::vector<int16_t> pcm = sigtest::testSignal(4000, 1);
    tools.write("in.wav", sigtest::pcmWav(pcm, 1, 8000));
    for (const int coding : {SF_FORMAT_G721_32, SF_FORMAT_G723_24, SF_FORMAT_G723_40}) {
        // Written and decoded by libsndfile.
        const std::string au = tools.path("g" + std::to_string(coding) + ".au");
        SF_INFO info{};
        info.samplerate = 8000, info.channels = 1, info.format = SF_FORMAT_AU | coding;
        SNDFILE* out = sf_open(au.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(sf_writef_short(out, pcm.data(), 4000), 4000);
        sf_close(out);
        SF_INFO back{};
        SNDFILE* in = sf_open(au.c_str(), SFM_READ, &back);
        ASSERT_NE(in, nullptr);
        std::vector<float> expected(size_t(back.frames));
        ASSERT_EQ(sf_readf_float(in, expected.data(), back.frames), back.frames);
        sf_close(in);
        Loaded got = load(au);
        ASSERT_TRUE(got.opened) << coding;
        ASSERT_GE(got.samples.size(), expected.size()) << coding;
        // sox decodes libsndfile's file as we do; libsndfile's own decoder drifts from both.
        run("sox -D " + au + " -t s16 " + au + ".raw");
        const std::vector<uint8_t> soxBytes = readFileBytes(au + ".raw");
        std::vector<float> sox(soxBytes.size() / 2);
        for (size_t i = 0; i < sox.size(); ++i)
            sox[i] = float(int16_t(soxBytes[2 * i] | soxBytes[2 * i + 1] << 8)) / 32768;
        EXPECT_LE(worstDifference(std::vector<float>(got.samples.begin(), got.samples.begin() + long(sox.size())), sox), 0)
            << coding;
        double signal = 0, noise = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            signal += double(expected[i]) * expected[i],
                noise += (double(expected[i]) - got.samples[i]) * (double(expected[i]) - got.samples[i]);
        EXPECT_GT(10 * std::log10(signal / std::max(noise, 1e-12)), 12.0) << coding;

        // A seek decodes the blocks before it: the same frames as a plain read.
        _AUDIOFILE* file = AUDIO_LoadFileEx(au.c_str(), "AUTO", nullptr);
        ASSERT_TRUE(file && AUDIO_Seek(file, 170, 0));
        std::vector<float> part(300);
        ASSERT_EQ(AUDIO_ReadIEEEFloat(file, part.data(), 300), 300);
        AUDIO_CloseFile(file);
        EXPECT_EQ(part, std::vector<float>(got.samples.begin() + 170, got.samples.begin() + 470)) << coding;
    }
    // G.722 from ffmpeg: another coder of the same standard, so close rather than equal.
    tools.write("wide.wav", sigtest::pcmWav(pcm, 1, 16000));
    run("ffmpeg -y -i " + tools.path("wide.wav") + " -c:a g722 -f au " + tools.path("g722.au"));
    run("ffmpeg -y -i " + tools.path("g722.au") + " -f f32le " + tools.path("g722.f32"));
    const Loaded wide = load(tools.path("g722.au"));
    ASSERT_TRUE(wide.opened);
    EXPECT_EQ(wide.format.coderTag, 28);
    const std::vector<float> ff = rawFloats(tools.path("g722.f32"));
    const size_t n = std::min(ff.size(), wide.samples.size());
    ASSERT_GT(n, 3000u);
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i)
        signal += double(ff[i]) * ff[i], noise += (double(ff[i]) - wide.samples[i]) * (double(ff[i]) - wide.samples[i]);
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1e-12)), 30.0);

    // 100 G.721 frames: one 60-byte block.
    const std::string g = dir.path("g.au");
    ASSERT_TRUE(save(g, "SND_G721", 8000, 1, ramp(100, 1)));
    const std::vector<uint8_t> bytes = readFileBytes(g);
    EXPECT_EQ(be32(bytes, 8), 60u);
    EXPECT_EQ(bytes.size(), be32(bytes, 4) + 60);
}

TEST_F(AuFilter, WritesWhatToolsRead) {
    const std::vector<float> frames = ramp(3000, 2);
    _AUDIOMETADATA* meta = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetComments(meta, "a note");
    struct Case {
        const char* tag;
        int bits;
        double tolerance;
    } cases[] = {{"SND_PCM[dither=no]", 16, 1.0 / 32768}, {"SND_PCM[dither=no,le=1]", 16, 1.0 / 32768},
                 {"SND_PCM[dither=no]", 24, 1.0 / 8388608}, {"SND_FLOAT", 32, 0},
                 {"SND_DOUBLE", 64, 0},                    {"SND_ALAW[dither=no]", 16, 1.0 / 32},
                 {"SND_MULAW[dither=no]", 16, 1.0 / 32},   {"SND_LINEAR_8[dither=no]", 8, 1.0 / 128}};
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string("o") + std::to_string(&c - cases) + ".au");
        ASSERT_TRUE(save(path, c.tag, 44100, 2, frames, c.bits, meta)) << c.tag;
        const std::vector<uint8_t> bytes = readFileBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::strstr(c.tag, "le=1") ? "dns." : ".snd");
        const Loaded ours = load(path);
        EXPECT_LE(worstDifference(ours.samples, frames), c.tolerance) << c.tag;
        // ffmpeg reads big-endian files only.
        if (!std::strstr(c.tag, "le=1")) {
            run("ffmpeg -y -i " + path + " -f f32le -c:a pcm_f32le " + path + ".ff");
            EXPECT_LE(worstDifference(rawFloats(path + ".ff"), ours.samples), 1e-7) << c.tag;
        }
        run("sox " + path + " -t f32 " + path + ".sox");
        EXPECT_LE(worstDifference(rawFloats(path + ".sox"), ours.samples), 1e-7) << c.tag;
    }
    AUDIOMETADATA_Destroy(meta);
}

TEST_F(AuFilter, DataOffsetsAndBadInput) {
    const std::vector<uint8_t> sound = {0x10, 0x00, 0xF0, 0x00};
    // Samples start at the declared offset; 4 zero bytes that neither field counts are skipped.
    std::vector<uint8_t> tail = {'h', 'i', 0, 0};
    tail.insert(tail.end(), sound.begin(), sound.end());
    writeFileBytes(dir.path("plain.au"), auImage(".snd", 28, 4, 3, 8000, 1, tail));
    std::vector<uint8_t> padded = {0, 0, 0, 0, 0, 0, 0, 0};
    padded.insert(padded.end(), sound.begin(), sound.end());
    writeFileBytes(dir.path("padded.au"), auImage(".snd", 28, 4, 3, 8000, 1, padded));
    const std::vector<float> expected = {4096.0f / 32768, -4096.0f / 32768};
    EXPECT_EQ(load(dir.path("plain.au")).samples, expected);
    EXPECT_EQ(load(dir.path("padded.au")).samples, expected);
    // An unknown size reads to the end.
    writeFileBytes(dir.path("open.au"), auImage(".snd", 28, 0xFFFFFFFFu, 3, 8000, 1, tail));
    EXPECT_EQ(load(dir.path("open.au")).samples, expected);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"encoding 99", auImage(".snd", 24, 4, 99, 8000, 1, sound)},
        {"1000 channels", auImage(".snd", 24, 4, 3, 8000, 1000, sound)},
        {"no channels", auImage(".snd", 24, 4, 3, 8000, 0, sound)},
        {"offset past the end", auImage(".snd", 4000, 4, 3, 8000, 1, sound)},
        {"offset inside the header", auImage(".snd", 8, 4, 3, 8000, 1, sound)},
        {"no rate", auImage(".snd", 24, 4, 3, 0, 1, sound)},
        {"short header", std::vector<uint8_t>{'.', 's', 'n', 'd', 0, 0}},
    };
    for (const Case& c : cases) {
        writeFileBytes(dir.path("bad.au"), c.bytes);
        const Loaded got = load(dir.path("bad.au"), "SND");
        EXPECT_FALSE(got.opened) << c.name;
        EXPECT_EQ(got.error & 4, 4) << c.name << " error " << got.error;
    }
}

} // namespace
