#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "zavokit/zk_g711.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_wholefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<float> readAll(const std::string& name, const std::string& format, int channels) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), format.c_str(), nullptr);
    if (!file) return {};
    std::vector<float> out;
    std::vector<float> piece(4096 * size_t(channels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * channels);
    AUDIO_CloseFile(file);
    return out;
}

std::vector<float> floatsOf(const std::vector<uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

void runSox(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    ASSERT_EQ(status, 0) << "sox is a test dependency and must run: " << command;
}

class RawPcm : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(RawPcm, FrameCountsAndDerivedResolutions) {
    const std::string name = dir.path("ten.raw");
    writeFileBytes(name, {0x00, 0x80, 0xff, 0x7f, 0x01, 0x00, 0x00, 0x01, 0x55, 0xaa});
    struct Case {
        const char* format;
        int64_t frames;
        int bits;
    } cases[] = {
        {"PCM16[sr=8000,nc=2]", 2, 16}, {"PCM24BE[sr=8000,nc=1]", 3, 24}, {"PCMA[sr=8000,nc=1]", 10, 16},
        {"MULAW[sr=8000,nc=2]", 5, 16}, {"PCM8U[sr=8000,nc=3]", 3, 8},    {"PCMFLT[sr=8000,nc=1]", 2, 32},
    };
    for (const Case& c : cases) {
        _audio_format format{};
        int64_t frames = 0;
        EXPECT_EQ(AUDIO_ProbeFileEx(name.c_str(), c.format, &format, &frames, nullptr), 1) << c.format;
        EXPECT_EQ(frames, c.frames) << c.format;
        EXPECT_EQ(format.bitsPerSample, c.bits) << c.format;
    }
}

TEST_F(RawPcm, DecodesEveryLayout) {
    const std::string name = dir.path("bytes.raw");
    const std::vector<uint8_t> bytes = {0x01, 0x80, 0x7f, 0xff, 0x00, 0x40,
                                        0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    writeFileBytes(name, bytes);
    struct Case {
        const char* format;
        std::vector<float> first;
    } cases[] = {
        {"PCM8", {1 / 128.0f, -1.0f, 127 / 128.0f}},
        {"PCM8U", {-127 / 128.0f, 0.0f, -1 / 128.0f}},
        {"PCM16", {float(int16_t(0x8001)) / 32768, float(int16_t(0xff7f)) / 32768}},
        {"PCMBE", {float(int16_t(0x0180)) / 32768, float(int16_t(0x7fff)) / 32768}},
        {"PCM24", {float(0x7f8001) / 8388608, float(0x4000ff) / 8388608}},
        {"PCM24BE", {float(0x01807f) / 8388608, float(int32_t(0xff0040u << 8) >> 8) / 8388608}},
        {"PCM32", {float(int32_t(0xff7f8001u)) / 2147483648.0f}},
        {"PCMA", {alaw_table[0x01] * 8 / 32768.0f, alaw_table[0x80] * 8 / 32768.0f}},
        {"ULAW", {mulaw_table[0x01] * 4 / 32768.0f, mulaw_table[0x80] * 4 / 32768.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = readAll(name, std::string(c.format) + "[sr=8000,nc=1]", 1);
        ASSERT_GE(got.size(), c.first.size()) << c.format;
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(got[i], c.first[i]) << c.format << " sample " << i;
    }
    float f;
    std::memcpy(&f, bytes.data(), 4);
    EXPECT_EQ(readAll(name, "FLOAT[sr=8000,nc=1]", 1).front(), f);
}

TEST_F(RawPcm, StartOffsetSeeksToTheFrame) {
    std::vector<uint8_t> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    const std::string name = dir.path("seek.raw");
    writeFileBytes(name, bytes);
    for (const char* tag : {"PCM16", "PCMBE"}) {
        const std::vector<float> got =
            readAll(name, std::string(tag) + "[sr=8000,nc=2,audio-samples-offset=10]", 2);
        ASSERT_EQ(got.size(), 80u) << tag;
        const bool big = std::string(tag) == "PCMBE";
        const int16_t expected = big ? int16_t(40 << 8 | 41) : int16_t(41 << 8 | 40); // byte 40
        EXPECT_EQ(got[0], expected / 32768.0f) << tag;
    }
    LogCapture log;
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=2,audio-samples-offset=50]", &error), nullptr);
    EXPECT_EQ(error, 1024);
    EXPECT_TRUE(logHas(log.lines(), "LoadAudioFile: Fail/unsupported read offset!"));
}

TEST_F(RawPcm, WrittenBytes) {
    struct Case {
        const char* format;
        std::vector<float> samples;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"PCM32[sr=8000,nc=1]", {1.0f, -1.0f}, {0xff, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x80}},
        {"PCM8U[sr=8000,nc=2,dither=no]", {0.0f, 0.0f, 0.0f, 0.0f}, {0x80, 0x80, 0x80, 0x80}},
        {"PCM8[sr=8000,nc=1,dither=no]", {-1.0f, 0.5f}, {0x80, 0x40}},
        {"PCM16[sr=8000,nc=1,dither=no]", {1.0f, -1.0f}, {0xff, 0x7f, 0x00, 0x80}},
        {"PCM16BE[sr=8000,nc=1,dither=no]", {0.5f}, {0x40, 0x00}},
        {"PCM24[sr=8000,nc=1,dither=no]", {-0.5f}, {0x00, 0x00, 0xc0}},
        {"PCM24BE[sr=8000,nc=1,dither=no]", {-0.5f}, {0xc0, 0x00, 0x00}},
        {"PCMFLT[sr=8000,nc=1]", {0.25f}, {0x00, 0x00, 0x80, 0x3e}},
        {"ALAW[sr=8000,nc=1,dither=no]", {0.0f, 0.5f}, {ZKALAW_alawfxn(0), ZKALAW_alawfxn(16384)}},
        {"ULAW[sr=8000,nc=1,dither=no]", {0.0f, -0.5f}, {mulawfxn(0), mulawfxn(-16384 >> 2)}},
    };
    for (const Case& c : cases) {
        const std::string name = dir.path("out.raw");
        const int channels = std::string(c.format).find("nc=2") != std::string::npos ? 2 : 1;
        EXPECT_TRUE(AUDIO_SaveBufferIEEEFloat(name.c_str(), c.format, c.samples.data(),
                                              int64_t(c.samples.size()) / channels))
            << c.format;
        EXPECT_EQ(readFileBytes(name), c.bytes) << c.format;
    }
}

// Without dither, 16-bit output is exactly what the dither converter gives without noise.
TEST_F(RawPcm, UnditheredWordsMatchTheConverter) {
    std::vector<float> samples = {
        0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -0.5f / 32768,    -1.5f / 32768,    std::nanf(""),
        2.0f,         -2.0f,        1e-9f,        32767.5f / 32768, -32768.5f / 32768};
    for (int i = 0; i < 21; ++i)
        samples.push_back(float(i - 10) * 0.0999f);
    _AUDIODITHER* converter = AUDIODITHER_Create(1, 16, AUDIODITHER_NONE);
    std::vector<uint8_t> expected(samples.size() * 2);
    AUDIODITHER_ConvertBuffer(converter, samples.data(), expected.data(), int(samples.size()));
    AUDIODITHER_Destroy(converter);
    const std::string name = dir.path("words.raw");
    ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(name.c_str(), "PCM16[sr=8000,nc=1,dither=no]", samples.data(),
                                          int64_t(samples.size())));
    EXPECT_EQ(readFileBytes(name), expected);
    ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(name.c_str(), "PCMBE[sr=8000,nc=1,dither=no]", samples.data(),
                                          int64_t(samples.size())));
    for (size_t i = 0; i + 1 < expected.size(); i += 2)
        std::swap(expected[i], expected[i + 1]);
    EXPECT_EQ(readFileBytes(name), expected);
}

TEST_F(RawPcm, UnsupportedLayouts) {
    const std::string name = dir.path("data.raw");
    writeFileBytes(name, std::vector<uint8_t>(64, 1));
    LogCapture log;
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1,nbits=12]", &error), nullptr);
    EXPECT_EQ(error, 4);
    _sAUDIOFormatTag unknown{};
    std::strcpy(unknown.name, "PCM12");
    _audio_format format{};
    AUDIO_FormatEx(&format, 8000, 1, 16);
    error = 0;
    EXPECT_EQ(PCMLinearFormatFilter.openWrite(&PCMLinearFormatFilter, &unknown, nullptr, &format, "", &error),
              nullptr);
    EXPECT_EQ(error, 4);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UNSUPPORTED PCM FORMAT"), 2);
}

TEST_F(RawPcm, DescriptorsAndTags) {
    struct Case {
        const _sAUDIOFormatFilter* filter;
        int tags;
        uint32_t capabilities;
        const char* extensions;
    } cases[] = {{&PCMLinearFormatFilter, 19, 0x7fffffa1, "|pcm|flt|raw|"},
                 {&ALAWFormatFilter, 3, 0x01ffffa1, "|alw|"},
                 {&MULAWFormatFilter, 3, 0x01ffffa1, "|ulw|"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter->numTags, c.tags);
        EXPECT_EQ(c.filter->capabilities, c.capabilities);
        EXPECT_STREQ(c.filter->extensions, c.extensions);
        EXPECT_EQ(c.filter->probe, nullptr);
        for (int i = 0; i < c.filter->numTags; ++i)
            EXPECT_EQ(c.filter->tags[i].containerTag, 2);
    }
    EXPECT_STREQ(PCMLinearFormatFilter.tags[18].name, "PCM32F");
    EXPECT_EQ(ALAWFormatFilter.tags[0].flags, uint32_t(AUDIO_TAG_READ));
    EXPECT_EQ(ALAWFormatFilter.tags[1].flags, uint32_t(AUDIO_TAG_WRITE));
}

// Raw files that sox writes read here sample-exact (sox decodes the same file to float as reference).
TEST_F(RawPcm, ReadsWhatSoxWrites) {
    struct Case {
        const char* sox;
        const char* format;
    } cases[] = {
        {"-b 16 -e signed-integer", "PCM16"},
        {"-b 24 -e signed-integer", "PCM24"},
        {"-b 8 -e a-law", "ALAW"},
        {"-b 8 -e mu-law", "ULAW"},
    };
    for (const Case& c : cases) {
        const std::string raw = dir.path("sox.raw"), ref = dir.path("sox.f32");
        runSox(std::string("sox -D -n -r 48000 -c 2 ") + c.sox + " -t raw " + raw + " synth 1 sine 440");
        runSox(std::string("sox -D -t raw -r 48000 -c 2 ") + c.sox + " " + raw +
               " -t raw -e floating-point -b 32 " + ref);
        const std::vector<float> expected = floatsOf(readFileBytes(ref));
        ASSERT_EQ(expected.size(), 96000u) << c.format;
        EXPECT_EQ(readAll(raw, std::string(c.format) + "[sr=48000,nc=2]", 2), expected) << c.format;
    }
}

// Raw files written here read back in sox sample-exact.
TEST_F(RawPcm, SoxReadsWhatIsWrittenHere) {
    std::vector<float> samples(2 * 4800);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(int16_t(std::lround(20000 * std::sin(double(i) * 0.01)))) / 32768.0f;
    struct Case {
        const char* format;
        const char* sox;
        bool companded;
    } cases[] = {
        {"PCM16", "-b 16 -e signed-integer", false},
        {"PCM24BE", "-b 24 -e signed-integer -B", false},
        {"PCM8U", "-b 8 -e unsigned-integer", false},
        {"ALAW", "-b 8 -e a-law", true},
        {"MULAW", "-b 8 -e mu-law", true},
    };
    for (const Case& c : cases) {
        const std::string raw = dir.path("ours.raw"), ref = dir.path("ours.f32");
        ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(
            raw.c_str(), (std::string(c.format) + "[sr=48000,nc=2,dither=no]").c_str(), samples.data(), 4800))
            << c.format;
        runSox(std::string("sox -D -t raw -r 48000 -c 2 ") + c.sox + " " + raw +
               " -t raw -e floating-point -b 32 " + ref);
        // What sox decodes equals what this library decodes from the same bytes, and matches the source
        // to the layout's resolution.
        const std::vector<float> sox = floatsOf(readFileBytes(ref));
        EXPECT_EQ(readAll(raw, std::string(c.format) + "[sr=48000,nc=2]", 2), sox) << c.format;
        ASSERT_EQ(sox.size(), samples.size()) << c.format;
        const double tolerance = c.companded ? 0.04 : std::string(c.format) == "PCM8U" ? 1.0 / 128 : 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(sox[i], samples[i], tolerance + std::fabs(samples[i]) * (c.companded ? 0.07 : 0))
                << c.format << " sample " << i;
    }
}

} // namespace
