#include "support/file_load.h"
#include "support/file_fixtures.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_iff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filetest::Loaded;
using filetest::load;

bool save(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames,
          int coder = 6, int bits = 32) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    f.coderTag = uint16_t(coder);
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, nullptr);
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

std::vector<float> ramp(size_t frames, int channels) {
    std::vector<float> v(frames * size_t(channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.8 * std::sin(double(i) * 0.013) * std::cos(double(i) * 0.0007));
    return v;
}

void expectNear(const std::vector<float>& a, const std::vector<float>& b, double tolerance, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
    EXPECT_LE(worst, tolerance) << what;
}

std::vector<uint8_t> bytesOfStream(_HFile* s) {
    int64_t size = 0;
    const auto* p = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s, &size));
    return std::vector<uint8_t>(p, p + size);
}

// An AIFF image: COMM fields and sound bytes, with optional extra chunks before SSND.
std::vector<uint8_t> aiffImage(int channels, uint32_t frames, int bits, double rate,
                               const std::vector<uint8_t>& sound, uint32_t offset = 0, int64_t ssndSize = -1) {
    std::vector<uint8_t> v;
    auto id = [&](const char* s) { v.insert(v.end(), s, s + 4); };
    auto be16 = [&](uint32_t x) { v.push_back(uint8_t(x >> 8)), v.push_back(uint8_t(x)); };
    auto be32 = [&](uint32_t x) { be16(x >> 16), be16(x & 0xFFFF); };
    id("FORM"), be32(0), id("AIFF"), id("COMM"), be32(18), be16(uint32_t(channels)), be32(frames);
    be16(uint32_t(bits));
    uint8_t ext[10];
    AUDIOIFF_DoubleToExtended(rate, ext);
    v.insert(v.end(), ext, ext + 10);
    id("SSND"), be32(ssndSize >= 0 ? uint32_t(ssndSize) : uint32_t(sound.size() + 8 + offset)), be32(offset), be32(0);
    v.insert(v.end(), offset, 0);
    v.insert(v.end(), sound.begin(), sound.end());
    const uint32_t form = uint32_t(v.size() - 8);
    for (int i = 0; i < 4; ++i)
        v[size_t(4 + i)] = uint8_t(form >> (24 - 8 * i));
    return v;
}

class AiffFilter : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST(IffChunks, ExtendedRateAndTextChunks) {
    uint8_t ext[10];
    AUDIOIFF_DoubleToExtended(44100, ext);
    const uint8_t expected[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(ext, expected, 10));
    EXPECT_EQ(AUDIOIFF_ExtendedToDouble(ext), 44100.0);
    for (double r : {8000.0, 22050.0, 96000.0, 0.5, 11025.25}) {
        AUDIOIFF_DoubleToExtended(r, ext);
        EXPECT_EQ(AUDIOIFF_ExtendedToDouble(ext), r);
    }

    struct Case {
        const char* text;
        uint32_t size;
    } cases[] = {{"abcd", 6}, {"abc", 4}};
    for (const Case& c : cases) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        ASSERT_TRUE(AUDIOIFF_WriteTagString(s, AUDIOIFF_ID("NAME"), c.text));
        const std::vector<uint8_t> b = bytesOfStream(s);
        ASSERT_EQ(b.size(), 8 + c.size);
        EXPECT_EQ(b[7], c.size);
        EXPECT_EQ(0, std::memcmp(b.data() + 8, c.text, std::strlen(c.text)));
        EXPECT_EQ(b.back(), 0);
        EXPECT_FALSE(AUDIOIFF_WriteTagString(s, AUDIOIFF_ID("NAME"), ""));
        ZKIO_CloseFile(s);
    }
}

TEST(IffChunks, MarkersCommentsAndCommonRewrite) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    _AUDIOIFFCOMMON c{};
    c.numChannels = 2, c.numSampleFrames = 10, c.sampleSize = 16, c.sampleRate = 48000;
    ASSERT_TRUE(AUDIOIFF_WriteFileHeader(s, false));
    ASSERT_TRUE(AUDIOIFF_WriteCommonChunk(s, &c, false));
    _AUDIOIFFMARKERS m{};
    m.numMarkers = 1, m.markers[0].id = 3, m.markers[0].position = 77;
    std::strcpy(m.markers[0].markerName, "odd");
    ASSERT_TRUE(ZKIO_Seek(s, 0, 2) && AUDIOIFF_WriteMarkerChunk(s, &m));
    char text[] = "hello";
    _AUDIOIFFCOMMENTS k{};
    k.numComments = 1, k.comments[0].marker = 3, k.comments[0].count = 5, k.comments[0].text = text;
    ASSERT_TRUE(AUDIOIFF_WriteCommentsChunk(s, &k));
    ASSERT_TRUE(AUDIOIFF_WriteFileHeader(s, false));
    const int64_t size = ZKIO_FileSize(s);
    c.numSampleFrames = 99;
    ASSERT_TRUE(AUDIOIFF_WriteCommonChunk(s, &c, false));
    EXPECT_EQ(ZKIO_FileSize(s), size);

    _AUDIOIFFCOMMON back{};
    ASSERT_TRUE(AUDIOIFF_ReadCommonChunk(s, &back));
    EXPECT_EQ(back.numSampleFrames, 99u);
    EXPECT_EQ(back.compressionType, 0u);
    _AUDIOIFFMARKERS* marks = AUDIOIFF_ReadMarkerChunk(s);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->markers[0].position, 77u);
    EXPECT_STREQ(marks->markers[0].markerName, "odd");
    std::free(marks);
    _AUDIOIFFCOMMENTS* comments = AUDIOIFF_ReadCommentsChunk(s);
    ASSERT_NE(comments, nullptr);
    EXPECT_STREQ(comments->comments[0].text, "hello");
    std::free(comments);
    ZKIO_CloseFile(s);

    // A MARK chunk that ends before its count: no table. An odd size is skipped with its pad byte.
    std::vector<uint8_t> v = {'F', 'O', 'R', 'M', 0, 0, 0, 40, 'A', 'I', 'F', 'F', 'X', 'X', 'X', 'X', 0, 0, 0, 3,
                              1,   2,   3,   0,   'M', 'A', 'R', 'K', 0, 0, 0, 10, 0, 2, 0, 1, 0, 0, 0, 5, 0, 0};
    _HFile* t = ZKIO_CreateMemoryStream(nullptr, v.data(), int64_t(v.size()));
    _AUDIOIFFCHUNK chunk{};
    ASSERT_TRUE(AUDIOIFF_FindChunk(t, AUDIOIFF_ID("XXXX"), &chunk));
    EXPECT_EQ(chunk.ckSize, 4u);
    ASSERT_TRUE(AUDIOIFF_FindChunk(t, AUDIOIFF_ID("MARK"), &chunk));
    EXPECT_EQ(AUDIOIFF_ReadMarkerChunk(t), nullptr);
    ZKIO_CloseFile(t);
}

TEST_F(AiffFilter, ReadsWhatSoxAndFfmpegWrite) {
    const std::vector<int16_t> pcm = sigtest::testSignal(3000, 2);
    sigtest::ToolDir tools("aiff");
    tools.write("ref.wav", sigtest::pcmWav(pcm, 2, 22050));
    const std::string ref = tools.path("ref.wav");
    struct Case {
        std::string name, command;
        int coder;
    } cases[] = {
        {"sox.aiff", "sox " + ref + " ", 1},
        {"sox.aifc", "sox " + ref + " ", 1},
        {"sox8.aifc", "sox " + ref + " -b 8 ", 4},
        {"sowt.aifc", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_s16le ", 1},
        {"s24.aiff", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_s24be ", 3},
        {"s8.aiff", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_s8 ", 4},
        {"f32.aifc", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_f32be ", 6},
        {"f64.aifc", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_f64be ", 7},
        {"alaw.aifc", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_alaw ", 8},
        {"ulaw.aifc", "ffmpeg -y -i " + ref + " -f aiff -c:a pcm_mulaw ", 9},
        {"ima4.aifc", "ffmpeg -y -i " + ref + " -f aiff -c:a adpcm_ima_qt ", 30},
    };
    for (const Case& c : cases) {
        const std::string path = tools.path(c.name);
        run(c.command + path);
        run("ffmpeg -y -i " + path + " -f f32le -c:a pcm_f32le " + path + ".f32");
        const Loaded got = load(path);
        ASSERT_TRUE(got.opened) << c.name;
        EXPECT_EQ(got.format.coderTag, c.coder) << c.name;
        EXPECT_EQ(got.format.numChannels, 2) << c.name;
        EXPECT_EQ(got.format.sampleRate, 22050) << c.name;
        // ffmpeg carries its own IMA4 predictor across packets instead of each packet's header: within 127.
        expectNear(got.samples, rawFloats(path + ".f32"), c.coder == 30 ? 127.0 / 32768 : 1e-7, c.name);
    }
    // Stereo IMA4 from libsndfile (its frame count is half the packet groups it stores).
    run("sndfile-convert -ima-adpcm " + ref + " " + tools.path("sf.aifc"));
    run("ffmpeg -y -i " + tools.path("sf.aifc") + " -f f32le " + tools.path("sf.f32"));
    const Loaded sfIma = load(tools.path("sf.aifc"));
    const std::vector<float> ffIma = rawFloats(tools.path("sf.f32"));
    ASSERT_EQ(sfIma.samples.size(), ffIma.size());
    ASSERT_GE(sfIma.samples.size(), pcm.size());
    // Each packet decodes from its own header, as libsndfile does; ffmpeg carries its predictor.
    expectNear(sfIma.samples, ffIma, 127.0 / 32768, "libsndfile ima4");

    // GSM 06.10 frames in AIFC, as libsndfile writes them.
    std::vector<int16_t> mono(pcm.begin(), pcm.begin() + 3000);
    tools.write("mono.wav", sigtest::pcmWav(mono, 1, 8000));
    run("sndfile-convert -gsm610 " + tools.path("mono.wav") + " " + tools.path("gsm.aiff"));
    // libsndfile cannot read these files back; ffmpeg decodes them (its last frame short of bytes).
    std::system(("ffmpeg -y -i " + tools.path("gsm.aiff") + " -f s16le " + tools.path("gsm.raw") + " >/dev/null 2>&1")
                    .c_str());
    const Loaded gsm = load(tools.path("gsm.aiff"));
    ASSERT_TRUE(gsm.opened);
    EXPECT_EQ(gsm.format.coderTag, 33);
    std::vector<int16_t> words = tools.readS16("gsm.raw");
    ASSERT_GE(words.size(), 3000u);
    std::vector<float> expected;
    for (size_t i = 0; i < 3000; ++i)
        expected.push_back(float(words[i]) / 32768);
    expectNear(gsm.samples, expected, 0, "gsm");
}

TEST_F(AiffFilter, OthersDecodeWhatItWrites) {
    const std::vector<float> frames = ramp(2000, 2);
    struct Case {
        const char* tag;
        int coder, bits;
        bool sox;
        double tolerance;
    } cases[] = {
        {"AIFF16[dither=no]", 1, 16, true, 1.0 / 32768}, {"AIFC-PCM16[dither=no]", 1, 16, true, 1.0 / 32768},
        {"AIFC-FL32", 6, 32, true, 0},                    {"AIFC-FL64", 7, 64, true, 0},
        {"AIFC-ALAW[dither=no]", 8, 16, false, 1.0 / 64}, {"AIFC-ULAW[dither=no]", 9, 16, false, 1.0 / 64},
        {"AIFC-IMA4", 30, 16, false, 0.1},
        {"AIFF8[dither=no]", 4, 8, true, 1.0 / 128},      {"AIFF24[dither=no]", 3, 24, true, 1.0 / 8388608},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string("out") + std::to_string(&c - cases) + ".aif");
        ASSERT_TRUE(save(path, c.tag, 44100, 2, frames, c.coder, c.bits)) << c.tag;
        const Loaded ours = load(path);
        ASSERT_TRUE(ours.opened) << c.tag;
        std::vector<float> mine = ours.samples;
        mine.resize(frames.size());
        expectNear(mine, frames, c.tolerance, c.tag);
        run("ffmpeg -y -i " + path + " -f f32le -c:a pcm_f32le " + path + ".ff");
        std::vector<float> ff = rawFloats(path + ".ff");
        ff.resize(std::min(ff.size(), ours.samples.size()));
        expectNear(ff, std::vector<float>(ours.samples.begin(), ours.samples.begin() + long(ff.size())),
                   c.coder == 30 ? 127.0 / 32768 : 1e-7, std::string("ffmpeg ") + c.tag);
        run("sndfile-convert -float32 " + path + " " + path + ".wav");
        EXPECT_TRUE(load(path + ".wav").opened) << c.tag;
        if (c.sox) {
            run("sox " + path + " -t f32 " + path + ".sox");
            expectNear(rawFloats(path + ".sox"), ours.samples, 1e-7,
                       std::string("sox ") + c.tag);
        }
    }
}

TEST_F(AiffFilter, PacketsCodingsAndProbes) {
    // 100 IMA4 frames: two packet groups, 128 frames read back, the last 28 silent.
    const std::string ima = dir.path("ima.aifc");
    ASSERT_TRUE(save(ima, "AIFC-IMA4", 8000, 1, ramp(100, 1), 30, 16));
    _HFile* s = ZKIO_Open(ima.c_str(), "r");
    _AUDIOIFFCOMMON c{};
    ASSERT_TRUE(AUDIOIFF_ReadCommonChunk(s, &c));
    EXPECT_EQ(c.numSampleFrames, 2u);
    ZKIO_CloseFile(s);
    const Loaded back = load(ima);
    ASSERT_EQ(back.samples.size(), 128u);
    // Zeros after a loud frame: the coder's step needs a few samples to settle.
    for (size_t i = 112; i < 128; ++i)
        EXPECT_LT(std::fabs(back.samples[i]), 0.03) << i;

    // Upper-case "IMA4" opens too.
    std::vector<uint8_t> bytes = readFileBytes(ima);
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, "ima4", 4) == 0) std::memcpy(bytes.data() + i, "IMA4", 4);
    writeFileBytes(dir.path("upper.aifc"), bytes);
    EXPECT_EQ(load(dir.path("upper.aifc")).samples, back.samples);

    // The tag picks byte order only for the plain coding: 24 bits stay "in24".
    struct Case {
        const char* tag;
        int coder, bits;
        const char* type;
    } cases[] = {{"AIFC-PCM24", 3, 24, "in24"}, {"AIFC-PCM16", 1, 16, "sowt"}};
    for (const Case& k : cases) {
        const std::string path = dir.path(std::string(k.type) + ".aifc");
        ASSERT_TRUE(save(path, k.tag, 8000, 1, ramp(50, 1), k.coder, k.bits));
        _HFile* f = ZKIO_Open(path.c_str(), "r");
        _AUDIOIFFCOMMON cc{};
        ASSERT_TRUE(AUDIOIFF_ReadCommonChunk(f, &cc));
        EXPECT_EQ(cc.compressionType, AUDIOIFF_ID(k.type)) << k.tag;
        ZKIO_CloseFile(f);
    }
    // The probes reject each other's form; little and big-endian words read the same.
    const std::string plain = dir.path("plain.aif");
    ASSERT_TRUE(save(plain, "AIFF16[dither=no]", 8000, 1, ramp(50, 1), 1, 16));
    ASSERT_TRUE(save(dir.path("sowt.aifc"), "AIFC-PCM16[dither=no]", 8000, 1, ramp(50, 1), 1, 16));
    EXPECT_EQ(load(dir.path("sowt.aifc")).samples, load(plain).samples);
    _HFile* p = ZKIO_Open(plain.c_str(), "r");
    _HFile* q = ZKIO_Open(dir.path("sowt.aifc").c_str(), "r");
    EXPECT_TRUE(AiffFormatFilter.probe(p));
    EXPECT_FALSE(AifcFormatFilter.probe(p));
    EXPECT_TRUE(AifcFormatFilter.probe(q));
    EXPECT_FALSE(AiffFormatFilter.probe(q));
    ZKIO_CloseFile(p);
    ZKIO_CloseFile(q);
}

TEST_F(AiffFilter, GsmSeekMatchesAPlainRead) {
    sigtest::ToolDir tools("aiffgsm");
    const std::vector<int16_t> pcm = sigtest::testSignal(1000, 1);
    tools.write("in.wav", sigtest::pcmWav(pcm, 1, 8000));
    run("sndfile-convert -gsm610 " + tools.path("in.wav") + " " + tools.path("g.aiff"));
    const Loaded plain = load(tools.path("g.aiff"));
    ASSERT_GT(plain.samples.size(), 400u);
    _AUDIOFILE* file = AUDIO_LoadFileEx(tools.path("g.aiff").c_str(), "AUTO", nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(AUDIO_Seek(file, 170, 0));
    std::vector<float> got(200);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(file, got.data(), 200), 200);
    AUDIO_CloseFile(file);
    EXPECT_EQ(got, std::vector<float>(plain.samples.begin() + 170, plain.samples.begin() + 370));
}

TEST_F(AiffFilter, OddHeadersAndBadInput) {
    // 12-bit samples read as 16-bit words.
    const std::vector<uint8_t> twelve = {0x10, 0x00, 0xF0, 0x00};
    writeFileBytes(dir.path("twelve.aif"), aiffImage(1, 2, 12, 8000, twelve));
    const Loaded t = load(dir.path("twelve.aif"));
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(t.format.bitsPerSample, 16);
    EXPECT_EQ(t.samples, (std::vector<float>{4096.0f / 32768, -4096.0f / 32768}));
    // No frames: no sound chunk needed.
    std::vector<uint8_t> empty = aiffImage(1, 0, 16, 8000, {});
    empty.resize(38);
    writeFileBytes(dir.path("empty.aif"), empty);
    EXPECT_TRUE(load(dir.path("empty.aif"), "AIFF").opened);

    // A file cut inside its sound keeps the whole frames it holds.
    std::vector<uint8_t> cutShort = aiffImage(2, 10, 16, 8000, std::vector<uint8_t>(40, 0x10));
    cutShort.resize(cutShort.size() - 13);
    writeFileBytes(dir.path("cut.aif"), cutShort);
    const Loaded cut = load(dir.path("cut.aif"));
    ASSERT_TRUE(cut.opened);
    EXPECT_EQ(cut.length, 6);
    EXPECT_EQ(cut.samples.size(), 12u);

    const std::vector<uint8_t> sound(40, 1);
    std::vector<uint8_t> truncated = aiffImage(1, 20, 16, 8000, sound);
    truncated.resize(20);
    std::vector<uint8_t> shortComm = aiffImage(1, 20, 16, 8000, sound);
    shortComm[19] = 10;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated", truncated},
        {"short COMM", shortComm},
        {"frames beyond SSND", aiffImage(1, 21, 16, 8000, sound)},
        {"offset past chunk", aiffImage(1, 20, 16, 8000, sound, 0, 4)},
        {"size 0", aiffImage(1, 20, 0, 8000, sound)},
        {"size 33", aiffImage(1, 20, 33, 8000, sound)},
        {"no channels", aiffImage(0, 20, 16, 8000, sound)},
        {"NaN rate", aiffImage(1, 20, 16, std::nan(""), sound)},
        {"negative rate", aiffImage(1, 20, 16, -8000, sound)},
        {"huge count", aiffImage(1, 0xFFFFFFFFu, 16, 8000, sound)},
    };
    for (const Case& c : cases) {
        writeFileBytes(dir.path("bad.aif"), c.bytes);
        const Loaded got = load(dir.path("bad.aif"), "AIFF");
        EXPECT_FALSE(got.opened) << c.name;
        EXPECT_EQ(got.error & 4, 4) << c.name << " error " << got.error;
    }
}

} // namespace
