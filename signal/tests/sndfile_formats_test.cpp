// The libsndfile filters: every write tag round-trips and is read by sndfile-info (and by sox
// where sox has its own reader), endianness of PAF, float IRCAM, headerless DWVW, refused
// descriptions, clipping, Sound Designer II through the name fallback, and what the probe claims.
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" const _sAUDIOFormatFilter LibSndFileFormatFilter;
extern "C" const _sAUDIOFormatFilter LibSndFileDWVWRawFilter;

namespace {

using sigtest::ToolDir;

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    bool opened = false;
};

Loaded load(const std::string& name, const char* text = "AUTO") {
    Loaded out;
    int error = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), text, &error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioDiskFileFormat(file, &out.format);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_CloseFile(file);
    return out;
}

bool write(const std::string& name, const std::string& text, int rate, int channels, const std::vector<float>& v,
           int* error = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), text.c_str(), &f, 0, error);
    if (!file) return false;
    const int64_t n = int64_t(v.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, v.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

// Multiples of 1/128, exact in every coding of 8 bits or more.
std::vector<float> ramp(int frames, int channels) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(int(i % 200) - 100) / 128.0f;
    return v;
}

TEST(SndFile, EveryWriteTagRoundTrips) {
    ToolDir dir("sf");
    struct Case {
        const char* tag;
        const char* ext;
        int container, coding, channels;
        double tolerance;
        const char* soxType; // sox's own reader ("sf" is its IRCAM one), or null (its NIST reader has no A-law)
    } cases[] = {
        {"SVX_PCM", "svx", 39, 1, 1, 0, nullptr},       {"SVX_PCM8", "svx", 39, 4, 1, 0, "8svx"},
        {"IRCAM_PCM", "ircam", 42, 1, 2, 0, "sf"},  {"IRCAM_PCM32", "ircam", 42, 2, 2, 0, "sf"},
        {"IRCAM_FLOAT", "ircam", 42, 6, 2, 0, "sf"}, {"IRCAM_ULAW", "ircam", 42, 9, 1, 0.03, "sf"},
        {"IRCAM_ALAW", "ircam", 42, 8, 1, 0.03, "sf"}, {"AVR_PCM", "avr", 49, 1, 2, 0, "avr"},
        {"AVR_PCM8", "avr", 49, 4, 1, 0, "avr"},       {"AVR_PCM8U", "avr", 49, 5, 1, 0, "avr"},
        {"NIST_PCM", "nist", 41, 1, 2, 0, "sph"},      {"NIST_PCM8", "nist", 41, 4, 1, 0, "sph"},
        {"NIST_PCM24", "nist", 41, 3, 2, 0, "sph"},    {"NIST_PCM32", "nist", 41, 2, 2, 0, "sph"},
        {"NIST_ULAW", "nist", 41, 9, 1, 0.03, "sph"}, {"NIST_ALAW", "nist", 41, 8, 1, 0.03, nullptr},
        {"PAF_PCM", "paf", 40, 32769, 2, 0, nullptr},  {"PAF_PCM_LE", "paf", 40, 1, 2, 0, nullptr},
        {"PAF_PCM24_LE", "paf", 40, 3, 2, 0, nullptr}, {"PAF_PCM8", "paf", 40, 32772, 1, 0, nullptr},
        {"PAF_PCM24", "paf", 40, 32771, 2, 0, nullptr}, {"PVF_PCM", "pvf", 45, 1, 1, 0, nullptr},
        {"PVF_PCM8", "pvf", 45, 4, 1, 0, nullptr},     {"PVF_PCM32", "pvf", 45, 2, 2, 0, nullptr},
        {"MAT4_PCM", "mat4", 43, 1, 2, 0, nullptr},    {"MAT4_PCM32", "mat4", 43, 2, 2, 0, nullptr},
        {"MAT4_FLOAT", "mat4", 43, 6, 2, 0, nullptr},  {"MAT4_FLOAT64", "mat4", 43, 7, 2, 0, nullptr},
        {"MAT5_PCM", "mat5", 44, 1, 2, 0, nullptr},    {"MAT5_PCM8U", "mat5", 44, 5, 1, 0, nullptr},
        {"MAT5_PCM32", "mat5", 44, 2, 2, 0, nullptr},  {"MAT5_FLOAT", "mat5", 44, 6, 2, 0, nullptr},
        {"MAT5_FLOAT64", "mat5", 44, 7, 2, 0, nullptr}, {"SDS_PCM", "sds", 48, 1, 1, 0.0001, nullptr},
        {"SDS_PCM8", "sds", 48, 4, 1, 0, nullptr},     {"SDS_PCM24", "sds", 48, 3, 1, 0.0001, nullptr},
        {"VOC", "voc", 22, 1, 2, 0, "voc"},            {"VOC8BITS", "voc", 22, 5, 1, 0, "voc"},
        {"VOCULAW", "voc", 22, 9, 1, 0.03, "voc"},     {"VOCALAW", "voc", 22, 8, 1, 0.03, "voc"},
        {"HTK_PCM", "htk", 47, 1, 1, 0, "htk"},      {"SF_AIFF_DWVW16", "aiff", 9, 180, 1, 0, nullptr},
        {"SF_AIFF_DWVW24", "aiff", 9, 181, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = dir.path(std::string("t.") + c.ext);
        const auto in = ramp(3000, c.channels);
        ASSERT_TRUE(write(name, c.tag, 16000, c.channels, in));
        const std::string info = captureStdout("sndfile-info " + name + " 2>&1");
        // libsndfile's VOC companded blocks carry one frame more.
        const bool companded = c.container == 22 && (c.coding == 8 || c.coding == 9);
        EXPECT_NE(info.find(companded ? "Frames      : 3001" : "Frames      : 3000"), std::string::npos) << info;
        // Our VOC files are taken by the own VOC filter first; the tag names ours.
        const Loaded back = load(name, c.container == 22 ? "VOC" : "AUTO");
        ASSERT_TRUE(back.opened);
        if (c.container != 22) {
            EXPECT_EQ(back.format.containerTag, c.container);
            EXPECT_EQ(back.format.coderTag, c.coding);
        }
        ASSERT_EQ(back.samples.size(), in.size() + (companded ? 1 : 0));
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, double(std::fabs(back.samples[i] - in[i])));
        EXPECT_LE(worst, c.tolerance);
        if (c.soxType) {
            ASSERT_TRUE(dir.run(std::string("sox -t ") + c.soxType + " " + name + " -t f32 " + dir.path("sox.raw")));
            EXPECT_EQ(dir.read("sox.raw").size(), (in.size() + (companded ? 1 : 0)) * 4);
        }
    }
}

TEST(SndFile, Records) {
    EXPECT_EQ(LibSndFileFormatFilter.numTags, 77);
    EXPECT_EQ(LibSndFileFormatFilter.capabilities, 0x3fffff92u);
    EXPECT_EQ(LibSndFileFormatFilter.flags, 0x13u);
    EXPECT_EQ(LibSndFileDWVWRawFilter.numTags, 3);
    EXPECT_EQ(LibSndFileDWVWRawFilter.flags, 0x3u);
    EXPECT_EQ(LibSndFileDWVWRawFilter.probe, nullptr);
    // A container's first tag carries its dialog filter; an alias says "-".
    int containers = 0;
    for (int i = 0; i < LibSndFileFormatFilter.numTags; ++i) {
        const _sAUDIOFormatTag& t = LibSndFileFormatFilter.tags[i];
        const bool first = i == 0 || LibSndFileFormatFilter.tags[i - 1].containerTag != t.containerTag;
        EXPECT_EQ(first, t.fileDialogFilter != nullptr) << t.name;
        containers += first;
        if (std::string(t.description) == "-") {
            EXPECT_EQ(t.flags, uint32_t(AUDIO_TAG_READ)) << t.name;
        }
    }
    EXPECT_EQ(containers, 13);
}

TEST(SndFile, ForeignFilesOpenSampleExact) {
    ToolDir dir("sfin");
    std::vector<int16_t> pcm(4000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((int(i) * 37) % 20000 - 10000);
    dir.write("in.wav", sigtest::pcmWav(pcm, 2, 8000));
    // sndfile-convert: PAF big and little endian, SD2 24-bit with its resource fork; sox: float
    // IRCAM (sndfile-convert would keep the integer values unscaled).
    struct Case {
        const char* file;
        const char* args;
        int container, coding, bits;
    } cases[] = {{"be.paf", "-pcm16 -endian=big", 40, 32769, 16},
                 {"le.paf", "-pcm16 -endian=little", 40, 1, 16},
                 {"f.ircam", "-float32", 42, 6, 32},
                 {"s.sd2", "-pcm24", 38, 3, 24},
                 {"n.nist", "-pcm16", 41, 1, 16},
                 {"v.avr", "-pcm16", 49, 1, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (std::string(c.file) == "f.ircam")
            ASSERT_TRUE(dir.run("sox " + dir.path("in.wav") + " -e floating-point -b 32 -t ircam " + dir.path(c.file)));
        else
            ASSERT_TRUE(dir.run(std::string("sndfile-convert ") + c.args + " " + dir.path("in.wav") + " " +
                                dir.path(c.file)));
        const Loaded back = load(dir.path(c.file));
        ASSERT_TRUE(back.opened);
        EXPECT_EQ(back.format.containerTag, c.container);
        EXPECT_EQ(back.format.coderTag, c.coding);
        EXPECT_EQ(back.format.bitsPerSample, c.bits);
        ASSERT_EQ(back.samples.size(), pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(back.samples[i], float(pcm[i]) / 32768.0f) << i;
    }
    // sox's own writers.
    for (const char* type : {"sph", "avr", "ircam"}) {
        SCOPED_TRACE(type);
        const std::string out = dir.path(std::string("sox.") + (std::string(type) == "sph" ? "nist" : type));
        ASSERT_TRUE(dir.run("sox " + dir.path("in.wav") + " -t " + type + " " + out));
        const Loaded back = load(out);
        ASSERT_TRUE(back.opened);
        ASSERT_EQ(back.samples.size(), pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(back.samples[i], float(pcm[i]) / 32768.0f) << i;
    }
}

TEST(SndFile, RawDwvwRefusalsClippingAndTheProbe) {
    ToolDir dir("sfraw");
    const std::string raw = dir.path("x.dwvw");
    const auto in = ramp(2000, 1);
    ASSERT_TRUE(write(raw, "RAW_DWVW12[sr=8000,nc=1]", 8000, 1, in));
    const Loaded back = load(raw, "RAW_DWVW12[sr=8000,nc=1]");
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.format.sampleRate, 8000);
    EXPECT_EQ(back.format.numChannels, 1);
    EXPECT_EQ(back.format.containerTag, 2);
    // A headerless stream ends with the padding of its last word: at most a few frames more.
    ASSERT_GE(back.samples.size(), in.size());
    EXPECT_LE(back.samples.size(), in.size() + 8);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(back.samples[i], in[i]) << i;
    EXPECT_FALSE(load(raw, "RAW_DWVW12[sr=0,nc=1]").opened);
    EXPECT_FALSE(load(raw, "RAW_DWVW12[sr=8000,nc=1000000]").opened);

    // VOC keeps at most 8 bits of mu-law... and a rate it cannot store is refused.
    int error = 0;
    EXPECT_FALSE(write(dir.path("x.voc"), "VOCULAW", 8000, 3, ramp(10, 3), &error));
    EXPECT_FALSE(write(dir.path("x.svx"), "SVX_PCM", 8000, 2, ramp(10, 2), &error));

    // Full scale and beyond is clipped, not wrapped.
    const std::vector<float> loud = {1.5f, -1.5f, 0.99999f, -1.0f};
    ASSERT_TRUE(write(dir.path("c.nist"), "NIST_PCM", 8000, 1, loud));
    const Loaded clipped = load(dir.path("c.nist"));
    ASSERT_EQ(clipped.samples.size(), 4u);
    EXPECT_GT(clipped.samples[0], 0.99f);
    EXPECT_EQ(clipped.samples[1], -1.0f);

    // A WAV is not claimed; a cut file of each container fails or ends early.
    std::vector<int16_t> pcm(100, 1000);
    const auto wav = sigtest::pcmWav(pcm, 1, 8000);
    _HFile* s = ZKIO_CreateMemoryStream("x.wav", wav.data(), int64_t(wav.size()));
    EXPECT_FALSE(LibSndFileFormatFilter.probe(s));
    ZKIO_CloseFile(s);
    for (const char* tag : {"IRCAM_PCM", "AVR_PCM", "NIST_PCM", "PAF_PCM", "PVF_PCM", "MAT4_PCM", "MAT5_PCM",
                            "SDS_PCM", "HTK_PCM", "SVX_PCM", "SF_AIFF_DWVW16"}) {
        SCOPED_TRACE(tag);
        const std::string name = dir.path("cut.bin");
        ASSERT_TRUE(write(name, tag, 8000, 1, ramp(3000, 1)));
        auto bytes = dir.read("cut.bin");
        for (size_t keep : {size_t(0), size_t(8), bytes.size() / 3, bytes.size() - 1}) {
            dir.write("cut.bin", {bytes.begin(), bytes.begin() + long(keep)});
            const Loaded l = load(name, tag);
            EXPECT_LE(l.samples.size(), 3000u);
        }
    }
}

} // namespace
