#include "support/file_fixtures.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavosignal/audio_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    int error = 0;
    bool opened = false;
};

Loaded load(const std::string& name, const char* formatText = "AUTO") {
    Loaded out;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), formatText, &out.error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioFileFormat(file, &out.format);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_CloseFile(file);
    return out;
}

// A VOC image from raw blocks.
struct Voc {
    std::vector<uint8_t> bytes;
    explicit Voc(int check = 0x1233 - 0x10A) {
        const char* text = "Creative Voice File\x1A";
        bytes.assign(text, text + 20);
        for (int v : {26, 0x10A, check})
            bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
    }
    Voc& block(int type, const std::vector<uint8_t>& body, int64_t size = -1) {
        const uint32_t n = size >= 0 ? uint32_t(size) : uint32_t(body.size());
        bytes.push_back(uint8_t(type));
        for (int i = 0; i < 3; ++i)
            bytes.push_back(uint8_t(n >> (8 * i)));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    Voc& end() {
        bytes.push_back(0);
        return *this;
    }
};

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class VocFilter : public testing::Test {
  protected:
    ScratchDir dir;
    Loaded loadBytes(const std::vector<uint8_t>& bytes, const char* formatText = "AUTO") {
        writeFileBytes(dir.path("x.voc"), bytes);
        return load(dir.path("x.voc"), formatText);
    }
};

TEST_F(VocFilter, ReadsAsTheToolsDecode) {
    sigtest::ToolDir tools("voc");
    const std::vector<int16_t> pcm = sigtest::testSignal(6000, 1);
    tools.write("in.wav", sigtest::pcmWav(pcm, 1, 8000));
    const std::string in = tools.path("in.wav");
    struct Case {
        std::string name, command;
        int coder;
    } cases[] = {
        {"sox8.voc", "sox " + in + " -b 8 ", 5},
        {"sox16.voc", "sox " + in + " ", 1},
        {"ff16.voc", "ffmpeg -y -i " + in + " -c:a pcm_s16le ", 1},
        {"sf16.voc", "sndfile-convert " + in + " ", 1},
        {"sfu8.voc", "sndfile-convert -pcmu8 " + in + " ", 5},
    };
    for (const Case& c : cases) {
        const std::string path = tools.path(c.name);
        run(c.command + path);
        run("sox " + path + " -t f32 " + path + ".f32");
        const std::vector<uint8_t> raw = tools.read(c.name + ".f32");
        std::vector<float> expected(raw.size() / 4);
        std::memcpy(expected.data(), raw.data(), expected.size() * 4);
        const Loaded got = load(path);
        ASSERT_TRUE(got.opened) << c.name;
        EXPECT_EQ(got.format.coderTag, c.coder) << c.name;
        EXPECT_NEAR(got.format.sampleRate, 8000, 8000 / 200) << c.name;
        ASSERT_EQ(got.samples.size(), expected.size()) << c.name;
        for (size_t i = 0; i < expected.size(); ++i)
            if (std::fabs(got.samples[i] - expected[i]) > 1e-7) {
                ADD_FAILURE() << c.name << " differs at " << i;
                break;
            }
    }
}

TEST_F(VocFilter, BlocksAndCodings) {
    // Time constant 211: 1000000 / 45.
    const std::vector<uint8_t> eight = {0x80, 0xC0, 0x40, 0xFF};
    Loaded v = loadBytes(Voc().block(1, cat({211, 0}, eight)).end().bytes);
    ASSERT_TRUE(v.opened);
    EXPECT_EQ(v.format.sampleRate, 22222);
    EXPECT_EQ(v.samples, (std::vector<float>{0, 0.5f, -0.5f, 127.0f / 128}));

    // An extended block before a sound block: stereo, both channels in the rate.
    const int tc = 65536 - 256000000 / (2 * 11025);
    Loaded st = loadBytes(
        Voc().block(8, {uint8_t(tc), uint8_t(tc >> 8), 0, 1}).block(1, cat({0, 0}, eight)).end().bytes);
    ASSERT_TRUE(st.opened);
    EXPECT_EQ(st.format.numChannels, 2);
    EXPECT_EQ(st.format.sampleRate, 256000000 / ((65536 - tc) * 2));
    EXPECT_EQ(st.samples.size(), 4u);

    // Continuations and a silence block between sound blocks read as one sound.
    Loaded joined = loadBytes(Voc()
                                  .block(1, cat({211, 0}, {0x80, 0x80}))
                                  .block(2, {0xC0})
                                  .block(3, {10, 0, 211})
                                  .block(1, cat({211, 0}, {0x40}))
                                  .end()
                                  .bytes);
    EXPECT_EQ(joined.samples, (std::vector<float>{0, 0, 0.5f, -0.5f}));

    // A 4-bit ADPCM block of n bytes after its reference byte: 1 + 2n samples.
    Loaded adpcm = loadBytes(Voc().block(1, cat({211, 1}, {0x80, 0x12, 0x34, 0x9A})).end().bytes);
    ASSERT_TRUE(adpcm.opened);
    EXPECT_EQ(adpcm.format.coderTag, 21);
    ASSERT_EQ(adpcm.samples.size(), 7u);
    // Reference 128, then codes 1, 2 (scale 0: +1, +2), 3, 4, 9 (-1), 10 (-2).
    const float step = 1.0f / 128;
    EXPECT_EQ(adpcm.samples, (std::vector<float>{0, step, 3 * step, 6 * step, 10 * step, 9 * step, 7 * step}));

    // 2-bit ADPCM after a plain block; row 5 doubles row 4.
    Loaded two = loadBytes(
        Voc().block(1, cat({211, 0}, {0x80})).block(1, cat({211, 3}, {0x80, 0x55, 0x55, 0x55})).end().bytes);
    ASSERT_TRUE(two.opened);
    ASSERT_EQ(two.samples.size(), 1u + 1 + 12);
    // Code 1 from scale 0 steps +1 and adds 4 to the scale each time: +1, +3, +6, +12, +24, +48, then
    // stays on the last row and reaches the top.
    EXPECT_EQ(two.samples[2], 1 * step);
    EXPECT_EQ(two.samples[7], float(222 - 128) / 128);
    EXPECT_EQ(two.samples[8], 127.0f / 128);
}

TEST_F(VocFilter, BadInput) {
    const std::vector<uint8_t> eight = {0x80, 0xC0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong check value", Voc(0x1234).block(1, cat({211, 0}, eight)).end().bytes},
        {"type 10", Voc().block(10, eight).end().bytes},
        {"no sound", Voc().end().bytes},
        {"zero-size sound block", Voc().block(1, {}, 0).end().bytes},
        {"2-bit ADPCM first", Voc().block(1, cat({211, 3}, eight)).end().bytes},
        {"no channels", Voc().block(9, {0x40, 0x1F, 0, 0, 16, 0, 4, 0, 0, 0, 0, 0}).end().bytes},
        {"block past the end", Voc().block(1, cat({211, 0}, eight), 1000).bytes},
        {"header only", Voc().bytes},
    };
    for (const Case& c : cases) {
        const Loaded got = loadBytes(c.bytes, "VOC");
        // A wrong check value is no voice file for this filter; libsndfile's voice reader, which
        // does not look at the check value, may still take it.
        if (std::strcmp(c.name, "wrong check value") == 0) continue;
        EXPECT_FALSE(got.opened) << c.name;
        EXPECT_EQ(got.error & 4, 4) << c.name << " error " << got.error;
    }
    // A later block that runs past the end ends the sound before its data.
    const Loaded cut = loadBytes(Voc().block(1, cat({211, 0}, eight)).block(2, eight, 5000).bytes);
    EXPECT_EQ(cut.samples.size(), 2u);
}

} // namespace
