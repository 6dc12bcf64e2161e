// Telephony and speech-lab files: OKI/Dialogic and 4-bit ADPCM, AMR-NB, G.722, Creative ADPCM, NSP,
// WSIG and DAT. Headers and counts from byte tables, files of sox and ffmpeg read as those tools
// decode them, ours decoded by them, and bad input refused.
#include "support/file_load.h"
#include "support/log_capture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filetest::load;
using filetest::Loaded;
using sigtest::ToolDir;

bool save(const std::string& name, const char* formatText, int rate, int channels,
          const std::vector<float>& frames, const char* params = nullptr, std::vector<int64_t> pieces = {}) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    const std::string text = params ? std::string(formatText) + "[" + params + "]" : std::string(formatText);
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), text.c_str(), &f, nullptr, 0, nullptr, 0);
    if (!file) return false;
    const int64_t total = int64_t(frames.size()) / channels;
    if (pieces.empty()) pieces.push_back(total);
    bool wrote = true;
    int64_t at = 0;
    for (int64_t n : pieces) {
        wrote = wrote && AUDIO_WriteIEEEFloat(file, frames.data() + at * channels, n) == n;
        at += n;
    }
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> signalOf(size_t frames, int channels, float gain = 0.8f, int rate = 8000) {
    const std::vector<int16_t> s = sigtest::testSignal(frames * 44100 / size_t(rate) / 6 + frames, channels);
    std::vector<float> v(frames * size_t(channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(s[i]) / 32768.0f * gain;
    return v;
}

std::vector<float> asFloat(const std::vector<int16_t>& s, float scale = 32768.0f) {
    std::vector<float> v(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        v[i] = float(s[i]) / scale;
    return v;
}

double worst(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 1e9;
    double w = 0;
    for (size_t i = 0; i < a.size(); ++i)
        w = std::max(w, std::fabs(double(a[i]) - double(b[i])));
    return w;
}

double snr(const std::vector<float>& ref, const std::vector<float>& got, size_t skip = 0) {
    double e = 0, n = 0;
    for (size_t i = skip; i < std::min(ref.size(), got.size()); ++i)
        e += double(ref[i]) * ref[i], n += std::pow(double(ref[i]) - got[i], 2);
    return 10 * std::log10(e / std::max(n, 1e-20));
}

std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int x : list)
        v.push_back(uint8_t(x));
    return v;
}

struct Bytes {
    std::vector<uint8_t> v;
    Bytes& id(const char* s) {
        v.insert(v.end(), s, s + 4);
        return *this;
    }
    Bytes& u16(uint32_t x) {
        v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8));
        return *this;
    }
    Bytes& u32(uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
    Bytes& raw(const std::vector<uint8_t>& b) {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        v.resize(v.size() + n, 0);
        return *this;
    }
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A WAVE file of one coding: fmt record of 20 bytes, an optional fact, data and trailing chunks.
std::vector<uint8_t> codedWave(int tag, int channels, int rate, const std::vector<uint8_t>& data,
                               int64_t fact = -1, const std::vector<uint8_t>& after = {}, int bits = 4) {
    Bytes b;
    b.id("RIFF")
        .u32(0)
        .id("WAVE")
        .id("fmt ")
        .u32(20)
        .u16(uint32_t(tag))
        .u16(uint32_t(channels))
        .u32(uint32_t(rate));
    b.u32(uint32_t(rate / 2)).u16(uint32_t(256 * channels)).u16(uint32_t(bits)).u16(2).u16(0);
    if (fact >= 0) b.id("fact").u32(4).u32(uint32_t(fact));
    b.id("data").u32(uint32_t(data.size())).raw(data);
    if (data.size() & 1) b.v.push_back(0);
    b.raw(after);
    const uint32_t riff = uint32_t(b.v.size() - 8);
    std::memcpy(b.v.data() + 4, &riff, 4);
    return b.v;
}

class Telephony : public testing::Test {
  protected:
    ToolDir dir{"tele"};
    Loaded loadBytes(const std::string& name, const std::vector<uint8_t>& bytes, const char* text = "AUTO") {
        dir.write(name, bytes);
        return load(dir.path(name), text);
    }
};

// ---- OKI/Dialogic and 4-bit ADPCM ----

TEST_F(Telephony, VoxCountsAndOddFrames) {
    const std::vector<uint8_t> raw(1000, 0x17);
    EXPECT_FALSE(loadBytes("a.vox", raw, "VOX[sr=8000,nc=2]").opened);
    const Loaded mono = loadBytes("a.vox", raw, "VOX[sr=8000,nc=1]");
    ASSERT_TRUE(mono.opened);
    EXPECT_EQ(mono.length, 2000);
    EXPECT_EQ(mono.samples.size(), 2000u);
    EXPECT_EQ(mono.format.containerTag, 2);
    EXPECT_EQ(mono.format.coderTag, 19);

    // An odd frame waits for the next call; at the end of a raw file it is dropped with a warning.
    const std::vector<float> x = signalOf(8002, 1);
    {
        LogCapture log;
        ASSERT_TRUE(
            save(dir.path("odd.vox"), "VOX", 8000, 1, std::vector<float>(x.begin(), x.begin() + 8001)));
        EXPECT_EQ(dir.read("odd.vox").size(), 4000u);
        bool warned = false;
        for (const std::string& l : log.lines())
            warned = warned || l.find("VOXWRITE: Sample dropped in ODD block size!") != std::string::npos;
        EXPECT_TRUE(warned);
    }
    ASSERT_TRUE(save(dir.path("kept.vox"), "VOX", 8000, 1, x, nullptr, {8001, 1}));
    ASSERT_TRUE(save(dir.path("whole.vox"), "VOX", 8000, 1, x));
    EXPECT_EQ(dir.read("kept.vox"), dir.read("whole.vox"));
    EXPECT_EQ(dir.read("kept.vox").size(), 4001u);

    // 0.5 at step index 0: d = 16383, 16383 x 4 / 256 caps at 7.
    ASSERT_TRUE(save(dir.path("half.vox"), "VOX", 8000, 1, {0.5f, 0.5f}));
    EXPECT_EQ(dir.read("half.vox").at(0) >> 4, 7);
}

// Reads of any size give the same samples as one read of all.
TEST_F(Telephony, OddReadSizesLoseNothing) {
    ASSERT_TRUE(save(dir.path("r.vox"), "VOX", 8000, 1, signalOf(5001, 1)));
    const Loaded all = load(dir.path("r.vox"), "VOX[sr=8000,nc=1]");
    _AUDIOFILE* f = AUDIO_LoadFileEx(dir.path("r.vox").c_str(), "VOX[sr=8000,nc=1]", nullptr);
    ASSERT_NE(f, nullptr);
    std::vector<float> got, piece(300);
    for (int64_t n, k = 1; (n = AUDIO_ReadIEEEFloat(f, piece.data(), k % 7 + 1)) > 0; ++k)
        got.insert(got.end(), piece.begin(), piece.begin() + n);
    AUDIO_CloseFile(f);
    EXPECT_EQ(got, all.samples);
}

TEST_F(Telephony, WaveVoxFactAndTrailingChunks) {
    const std::vector<uint8_t> data(1000, 0x35);
    const struct {
        int64_t fact;
        int64_t want;
    } cases[] = {{1900, 1900}, {1500, 2000}, {-1, 2000}, {1600, 2000}, {1599, 2000}};
    for (const auto& c : cases) {
        const Loaded l = loadBytes("f.wav", codedWave(23, 1, 8000, data, c.fact));
        ASSERT_TRUE(l.opened) << c.fact;
        EXPECT_EQ(l.length, c.want) << c.fact;
        EXPECT_EQ(int64_t(l.samples.size()), c.want) << c.fact;
    }
    // A LIST chunk after the audio is not read as audio.
    const std::vector<uint8_t> list = Bytes().id("LIST").u32(12).id("INFO").id("ISFT").u32(0).v;
    const Loaded l = loadBytes("l.wav", codedWave(23, 1, 8000, data, -1, list));
    ASSERT_TRUE(l.opened);
    EXPECT_EQ(l.samples.size(), 2000u);
    _AUDIOFILE* f = AUDIO_LoadFileEx(dir.path("l.wav").c_str(), "AUTO", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(AUDIO_GetFormatFilterName(f), "Wav OKI/Dialogic Adaptive DPCM");
    AUDIO_CloseFile(f);
    // Bad records.
    EXPECT_FALSE(loadBytes("b.wav", codedWave(23, 1, 8000, data, -1, {}, 0)).opened);
    EXPECT_FALSE(loadBytes("b.wav", codedWave(23, 2, 8000, data)).opened);
    std::vector<uint8_t> cut = codedWave(23, 1, 8000, data);
    cut.resize(30);
    EXPECT_FALSE(loadBytes("b.wav", cut).opened);
    for (int tag : {23, 0x200}) {
        // A record of 10 bytes is refused; a data size past the end reads what the file holds.
        std::vector<uint8_t> small = Bytes()
                                         .id("RIFF")
                                         .u32(0)
                                         .id("WAVE")
                                         .id("fmt ")
                                         .u32(10)
                                         .u16(uint32_t(tag))
                                         .u16(1)
                                         .u32(8000)
                                         .u16(0)
                                         .id("data")
                                         .u32(4)
                                         .u32(0)
                                         .v;
        EXPECT_FALSE(loadBytes("s.wav", small).opened) << tag;
        std::vector<uint8_t> past = codedWave(tag, 1, 8000, data);
        const uint32_t big = 100000;
        std::memcpy(past.data() + 44, &big, 4);
        ASSERT_EQ(std::string(past.begin() + 40, past.begin() + 44), "data");
        const Loaded p = loadBytes("p.wav", past);
        ASSERT_TRUE(p.opened) << tag;
        EXPECT_EQ(p.samples.size(), 2000u) << tag;
    }
}

TEST_F(Telephony, WaveVoxWriterPadsOddDataAndCountsTheOddSample) {
    const std::vector<float> x = signalOf(1001, 1);
    ASSERT_TRUE(save(dir.path("w.wav"), "WAVDIALOGICOKI", 8000, 1, x, "junk_tag_size=3"));
    const std::vector<uint8_t> b = dir.read("w.wav");
    ASSERT_EQ(b.size() % 2, 0u);
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    const sigtest::WavInfo info = sigtest::parseWav(b);
    EXPECT_EQ(info.tag, 23);
    EXPECT_EQ(info.blockAlign, 256);
    EXPECT_EQ(info.bits, 4);
    EXPECT_EQ(info.data.size(), 501u);
    _AUDIOFILE* f = AUDIO_LoadFileEx(dir.path("w.wav").c_str(), "AUTO", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(AUDIO_GetFormatFilterName(f), "Wav OKI/Dialogic Adaptive DPCM");
    AUDIO_CloseFile(f);
    const Loaded l = load(dir.path("w.wav"));
    ASSERT_TRUE(l.opened);
    EXPECT_EQ(l.length, 1001);
    EXPECT_GT(snr(x, l.samples), 15.0);
}

TEST_F(Telephony, Ad4Headers) {
    const std::vector<uint8_t> data(100, 0x42);
    EXPECT_FALSE(loadBytes("a.ad4", Bytes().id(".AD4").u16(5000).raw(data).v).opened);
    const Loaded v1 = loadBytes("a.ad4", Bytes().id(".AD4").u16(8000).raw(data).v);
    ASSERT_TRUE(v1.opened);
    EXPECT_EQ(v1.format.sampleRate, 8000);
    EXPECT_EQ(v1.format.containerTag, 31);
    EXPECT_EQ(v1.length, 200);
    const Loaded v2 = loadBytes("b.ad4", Bytes().u16(1024).u32(77).u16(8000).raw(data).v);
    ASSERT_TRUE(v2.opened);
    EXPECT_EQ(v2.format.sampleRate, 16000);
    EXPECT_EQ(v2.format.containerTag, 32);
    EXPECT_EQ(v2.length, 200);
    _AUDIOFILE* f = AUDIO_LoadFileEx(dir.path("b.ad4").c_str(), "AUTO", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(AUDIO_GetFormatFilterName(f), "AD4 (ADPCM 4-bit)");
    AUDIO_CloseFile(f);

    const std::vector<float> x = signalOf(2000, 1);
    ASSERT_TRUE(save(dir.path("w1.ad4"), "AD4V1", 8000, 1, x));
    const std::vector<uint8_t> w1 = dir.read("w1.ad4");
    ASSERT_EQ(w1.size(), 6u + 1000u);
    EXPECT_EQ(std::string(w1.begin(), w1.begin() + 4), ".AD4");
    EXPECT_EQ(w1[4] | w1[5] << 8, 8000);
    ASSERT_TRUE(save(dir.path("w2.ad4"), "AD4", 8000, 1, x, "numsamples=2000"));
    const std::vector<uint8_t> w2 = dir.read("w2.ad4");
    ASSERT_EQ(w2.size(), 8u + 1000u);
    EXPECT_EQ(w2[0] | w2[1] << 8, 1024);
    EXPECT_EQ(le32(w2, 2), 2000u);
    EXPECT_EQ(w2[6] | w2[7] << 8, 4000);
    for (const char* name : {"w1.ad4", "w2.ad4"}) {
        const Loaded l = load(dir.path(name));
        ASSERT_TRUE(l.opened) << name;
        EXPECT_EQ(l.format.sampleRate, 8000);
        EXPECT_GT(snr(x, l.samples), 15.0) << name;
    }
    // Formats outside mono 6000..32000 Hz are refused.
    EXPECT_FALSE(save(dir.path("x.ad4"), "AD4", 44100, 1, x));
    EXPECT_FALSE(save(dir.path("x.ad4"), "ADPCM4", 8000, 2, signalOf(100, 2)));
}

TEST_F(Telephony, VoxAgainstSox) {
    const std::vector<int16_t> pcm = sigtest::testSignal(16000, 1);
    dir.write("in.wav", sigtest::pcmWav(pcm, 1, 8000));
    // sox's files decode here as sox decodes them.
    ASSERT_TRUE(dir.run("sox " + dir.path("in.wav") + " -t vox " + dir.path("sox.vox")));
    ASSERT_TRUE(dir.run("sox -t vox -r 8000 " + dir.path("sox.vox") + " -t s16 " + dir.path("sox.raw")));
    const Loaded ours = load(dir.path("sox.vox"), "VOX[sr=8000,nc=1]");
    ASSERT_TRUE(ours.opened);
    EXPECT_LE(worst(ours.samples, asFloat(dir.readS16("sox.raw"), 32767.0f)), 1e-6);
    // Ours decode in sox as here, and code about as well as sox's encoder.
    const std::vector<float> x = asFloat(pcm);
    ASSERT_TRUE(save(dir.path("ours.vox"), "VOX", 8000, 1, x));
    ASSERT_TRUE(dir.run("sox -t vox -r 8000 " + dir.path("ours.vox") + " -t s16 " + dir.path("ours.raw")));
    const Loaded back = load(dir.path("ours.vox"), "VOX[sr=8000,nc=1]");
    EXPECT_LE(worst(back.samples, asFloat(dir.readS16("ours.raw"), 32767.0f)), 1e-6);
    EXPECT_GT(snr(x, back.samples), snr(x, ours.samples) - 0.5);
}

TEST_F(Telephony, Ad4AgainstSoxIma) {
    const std::vector<int16_t> pcm = sigtest::testSignal(16000, 1);
    ASSERT_TRUE(save(dir.path("o.ad4"), "ADPCM4", 8000, 1, asFloat(pcm)));
    std::vector<uint8_t> b = dir.read("o.ad4");
    for (uint8_t& x : b)
        x = uint8_t(x << 4 | x >> 4);
    dir.write("o.ima", b);
    ASSERT_TRUE(dir.run("sox -t ima -r 8000 " + dir.path("o.ima") + " -t s16 " + dir.path("o.raw")));
    const Loaded ours = load(dir.path("o.ad4"), "ADPCM4[sr=8000,nc=1]");
    ASSERT_TRUE(ours.opened);
    EXPECT_LE(worst(ours.samples, asFloat(dir.readS16("o.raw"))), 64.0 / 32768.0);
}

// ---- AMR ----

TEST_F(Telephony, AmrWriterAndFrames) {
    const std::vector<float> x = signalOf(200, 1);
    EXPECT_FALSE(save(dir.path("a.amr"), "AMR", 16000, 1, x));
    EXPECT_FALSE(save(dir.path("a.amr"), "AMR", 8000, 2, signalOf(200, 2)));
    const struct {
        const char* params;
        uint8_t header;
        size_t size;
    } cases[] = {
        {nullptr, 0x24, 6 + 2 * 20}, {"mode=9", 0x3C, 6 + 2 * 32}, {"codecmode=0", 0x04, 6 + 2 * 13}};
    for (const auto& c : cases) {
        ASSERT_TRUE(save(dir.path("a.amr"), "AMR", 8000, 1, x, c.params));
        const std::vector<uint8_t> b = dir.read("a.amr");
        ASSERT_EQ(b.size(), c.size) << (c.params ? c.params : "");
        EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "#!AMR\n");
        EXPECT_EQ(b[6], c.header);
        const Loaded l = load(dir.path("a.amr"));
        ASSERT_TRUE(l.opened);
        EXPECT_EQ(l.samples.size(), 320u); // the second frame holds 40 samples and 120 zeros
        EXPECT_EQ(l.format.sampleRate, 8000);
    }
}

TEST_F(Telephony, AmrSeekAndDamagedFiles) {
    ASSERT_TRUE(save(dir.path("s.amr"), "AMR", 8000, 1, signalOf(1600, 1), "mode=7"));
    const Loaded all = load(dir.path("s.amr"));
    ASSERT_EQ(all.samples.size(), 1600u);
    const Loaded part = load(dir.path("s.amr"), "AUTO[audio-samples-offset=500]");
    ASSERT_TRUE(part.opened);
    ASSERT_EQ(part.samples.size(), 1100u);
    // The target frame is decoded on the same decoder: the first frame after the seek differs.
    EXPECT_GT(snr(std::vector<float>(all.samples.begin() + 960, all.samples.end()),
                  std::vector<float>(part.samples.begin() + 460, part.samples.end())),
              10.0);

    std::vector<uint8_t> b = dir.read("s.amr");
    EXPECT_FALSE(
        loadBytes("wb.amr", Bytes().raw(bytesOf({'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n'})).zeros(40).v)
            .opened);
    EXPECT_FALSE(loadBytes("e.amr", {}).opened);
    // A cut last frame is dropped.
    std::vector<uint8_t> cut(b.begin(), b.end() - 5);
    const Loaded c = loadBytes("c.amr", cut);
    ASSERT_TRUE(c.opened);
    EXPECT_EQ(c.samples.size(), 1440u);
    // Reserved and no-data frames give 160 samples each.
    Bytes r;
    r.raw(bytesOf({'#', '!', 'A', 'M', 'R', '\n'}));
    r.raw(std::vector<uint8_t>(b.begin() + 6, b.begin() + 6 + 32));
    for (int ft = 9; ft < 16; ++ft)
        r.v.push_back(uint8_t(ft << 3 | 4));
    const Loaded rl = loadBytes("r.amr", r.v);
    ASSERT_TRUE(rl.opened);
    EXPECT_EQ(rl.samples.size(), 8u * 160u);
}

TEST_F(Telephony, AmrAgainstSoxAndFfmpeg) {
    const std::vector<int16_t> pcm = sigtest::testSignal(8000, 1);
    dir.write("in.wav", sigtest::pcmWav(pcm, 1, 8000));
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const std::string m = std::to_string(mode);
        ASSERT_TRUE(dir.run("sox " + dir.path("in.wav") + " -t amr-nb -C " + m + " " + dir.path("sox.amr")));
        ASSERT_TRUE(dir.run("sox -t amr-nb " + dir.path("sox.amr") + " -t s16 " + dir.path("sox.raw")));
        const Loaded ours = load(dir.path("sox.amr"));
        ASSERT_TRUE(ours.opened);
        EXPECT_LE(worst(ours.samples, asFloat(dir.readS16("sox.raw"))), 0.0);
        // ffmpeg's own decoder reads our files.
        ASSERT_TRUE(save(dir.path("o.amr"), "AMR", 8000, 1, asFloat(pcm), ("mode=" + m).c_str()));
        ASSERT_TRUE(
            dir.run("ffmpeg -y -v error -i " + dir.path("o.amr") + " -f s16le " + dir.path("ff.raw")));
        const Loaded back = load(dir.path("o.amr"));
        const std::vector<float> ff = asFloat(dir.readS16("ff.raw"));
        ASSERT_EQ(ff.size(), back.samples.size());
        EXPECT_GT(snr(back.samples, ff, 320), 15.0);
    }
    // DTX files: the frame pattern, read by sox as here.
    std::vector<float> quiet = asFloat(pcm);
    std::fill(quiet.begin() + 3200, quiet.end(), 0.0f);
    ASSERT_TRUE(save(dir.path("d.amr"), "AMR", 8000, 1, quiet, "dtx=1"));
    const std::vector<uint8_t> d = dir.read("d.amr");
    EXPECT_LT(d.size(), 6u + 50u * 20u);
    ASSERT_TRUE(dir.run("sox -t amr-nb " + dir.path("d.amr") + " -t s16 " + dir.path("d.raw")));
    EXPECT_LE(worst(load(dir.path("d.amr")).samples, asFloat(dir.readS16("d.raw"))), 0.0);
}

// ---- G.722 ----

TEST_F(Telephony, G722AgainstFfmpeg) {
    const std::vector<int16_t> pcm = sigtest::testSignal(16000, 1);
    dir.writeS16("in.raw", pcm);
    ASSERT_TRUE(dir.run("ffmpeg -y -v error -f s16le -ar 16000 -ac 1 -i " + dir.path("in.raw") +
                        " -c:a g722 -f g722 " + dir.path("ff.g722")));
    ASSERT_TRUE(
        dir.run("ffmpeg -y -v error -f g722 -i " + dir.path("ff.g722") + " -f s16le " + dir.path("ff.raw")));
    const Loaded ours = load(dir.path("ff.g722"), "G722");
    ASSERT_TRUE(ours.opened);
    EXPECT_EQ(ours.format.sampleRate, 16000);
    const std::vector<float> ref = asFloat(dir.readS16("ff.raw"));
    const size_t whole = dir.read("ff.g722").size() / 120 * 240;
    ASSERT_EQ(ours.samples.size(), whole);
    EXPECT_LE(worst(ours.samples, std::vector<float>(ref.begin(), ref.begin() + long(whole))), 0.0);

    ASSERT_TRUE(save(dir.path("o.g722"), "G722", 16000, 1, asFloat(pcm)));
    EXPECT_EQ(dir.read("o.g722").size() % 120, 0u);
    ASSERT_TRUE(
        dir.run("ffmpeg -y -v error -f g722 -i " + dir.path("o.g722") + " -f s16le " + dir.path("o.raw")));
    const Loaded back = load(dir.path("o.g722"), "G722");
    EXPECT_LE(worst(back.samples, asFloat(dir.readS16("o.raw"))), 0.0);
    EXPECT_FALSE(save(dir.path("x.g722"), "G722", 8000, 1, asFloat(pcm)));
    // A cut last frame is not read.
    std::vector<uint8_t> b = dir.read("o.g722");
    b.resize(b.size() - 7);
    EXPECT_EQ(loadBytes("c.g722", b, "G722").samples.size(), back.samples.size() - 240);
}

// ---- Creative ADPCM ----

TEST_F(Telephony, CreativeAdpcm) {
    std::vector<uint8_t> data(4000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 % 251);
    const struct {
        int64_t fact;
        int64_t want;
    } cases[] = {{3996, 3996}, {3000, 4000}, {4000, 4000}, {3991, 4000}, {-1, 4000}};
    for (const auto& c : cases) {
        const Loaded l = loadBytes("c.wav", codedWave(0x200, 2, 22050, data, c.fact));
        ASSERT_TRUE(l.opened) << c.fact;
        EXPECT_EQ(l.length, c.want) << c.fact;
        EXPECT_EQ(int64_t(l.samples.size()), c.want * 2) << c.fact;
    }
    // The reader cannot seek: an open at an offset is refused.
    EXPECT_FALSE(load(dir.path("c.wav"), "AUTO[audio-samples-offset=100]").opened);
    EXPECT_FALSE(loadBytes("c.wav", codedWave(0x200, 3, 22050, data)).opened);
    EXPECT_FALSE(loadBytes("c.wav", codedWave(0x200, 1, 22050, {})).opened);
    // ffmpeg decodes the same bytes alike; the headerless form of two channels decodes as stereo.
    dir.write("ct.wav", codedWave(0x200, 2, 22050, data));
    ASSERT_TRUE(dir.run("ffmpeg -y -v error -i " + dir.path("ct.wav") + " -f s16le " + dir.path("ct.raw")));
    const Loaded wave = load(dir.path("ct.wav"));
    const std::vector<float> ff = asFloat(dir.readS16("ct.raw"));
    ASSERT_EQ(ff.size(), wave.samples.size());
    EXPECT_LE(worst(wave.samples, ff), 2.0 / 32768.0);
    const Loaded raw = loadBytes("c.ctadpcm", data, "CTADPCM[sr=22050,nc=2]");
    ASSERT_TRUE(raw.opened);
    EXPECT_EQ(raw.samples, wave.samples);
}

// ---- NSP ----

std::vector<uint8_t> nspFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    Bytes b;
    b.id("FORM").id("DS16").u32(0);
    for (const auto& [id, body] : chunks) {
        b.id(id.c_str()).u32(uint32_t(body.size())).raw(body);
        if (body.size() & 1) b.v.push_back(0);
    }
    const uint32_t n = uint32_t(b.v.size() - 12);
    std::memcpy(b.v.data() + 8, &n, 4);
    return b.v;
}

std::vector<uint8_t> nspHeader(int rate, int frames, int maxA, int maxB, size_t size = 32) {
    Bytes h;
    h.raw(std::vector<uint8_t>(20, 'x'))
        .u32(uint32_t(rate))
        .u32(uint32_t(frames))
        .u16(uint32_t(maxA))
        .u16(uint32_t(maxB));
    h.v.resize(size, 0);
    return h.v;
}

TEST_F(Telephony, Nsp) {
    const std::vector<uint8_t> samples = Bytes().u16(16384).u16(0xC000).u16(1).u16(2).v;
    const Loaded later = loadBytes("a.nsp", nspFile({{"HEDR", nspHeader(8000, 4, 1, -1)},
                                                     {"HDR8", nspHeader(11025, 4, 1, -1, 44)},
                                                     {"NOTE", {1, 2, 3}},
                                                     {"SDA_", samples}}));
    ASSERT_TRUE(later.opened);
    EXPECT_EQ(later.format.sampleRate, 11025);
    EXPECT_EQ(later.samples, (std::vector<float>{0.5f, -0.5f, 1 / 32768.0f, 2 / 32768.0f}));
    const Loaded stereo =
        loadBytes("b.nsp", nspFile({{"HEDR", nspHeader(16000, 2, 1, 1)}, {"SDAB", samples}}));
    ASSERT_TRUE(stereo.opened);
    EXPECT_EQ(stereo.format.numChannels, 2);
    EXPECT_EQ(stereo.length, 2);
    EXPECT_FALSE(loadBytes("c.nsp", nspFile({{"SDA_", samples}})).opened);
    EXPECT_FALSE(loadBytes("c.nsp", nspFile({{"HEDR", nspHeader(8000, 4, 1, -1)}})).opened);
    EXPECT_FALSE(loadBytes("c.nsp", Bytes().id("FORM").id("DS17").u32(0).v).opened);

    const std::vector<float> x = signalOf(3001, 1, 0.5f);
    ASSERT_TRUE(save(dir.path("m.nsp"), "NSP", 12000, 1, x, "dither=no"));
    const std::vector<uint8_t> b = dir.read("m.nsp");
    EXPECT_EQ(le32(b, 8), b.size() - 12);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "HEDR");
    EXPECT_EQ(le32(b, 20 + 24), 3001u);
    EXPECT_EQ(int16_t(b[20 + 30] | b[20 + 31] << 8), -1);
    EXPECT_GT(int16_t(b[20 + 28] | b[20 + 29] << 8), 8000);
    EXPECT_EQ(std::string(b.begin() + 52, b.begin() + 56), "SDA_");
    EXPECT_EQ(le32(b, 56), 6002u);
    const Loaded m = load(dir.path("m.nsp"));
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.format.sampleRate, 12000);
    EXPECT_LE(worst(m.samples, x), 1.0 / 32768.0);
    EXPECT_FALSE(save(dir.path("t.nsp"), "NSP", 8000, 3, signalOf(10, 3)));
}

// ---- WSIG ----

std::vector<uint8_t> wsigFile(const char* acronym, int rawFull, int rawZero, int fullInt, int fullMillionths,
                              int channels, int bits, const std::vector<int16_t>& samples,
                              uint32_t sdscSize = 128) {
    Bytes sd;
    sd.u32(128).id(acronym).zeros(80 + 16).u32(uint32_t(samples.size() / std::max(1, channels))).u32(8000);
    sd.u16(32767).u16(uint32_t(-32767)).u16(uint32_t(rawFull)).u16(uint32_t(rawZero)).u32(uint32_t(fullInt));
    sd.u32(uint32_t(fullMillionths));
    sd.v.resize(sdscSize, 0);
    Bytes ad;
    ad.u32(32).u16(uint32_t(channels)).u32(uint32_t(samples.size() / std::max(1, channels))).u32(8000);
    ad.u16(uint32_t(bits)).u32(0).u32(0).u32(0).u16(0).u16(0);
    Bytes b;
    b.id("RIFF").u32(0).id("WSIG").id("sdsc").u32(sdscSize).raw(sd.v).id("adsc").u32(32).raw(ad.v);
    b.id("data").u32(uint32_t(samples.size() * 2));
    for (int16_t s : samples)
        b.u16(uint16_t(s));
    const uint32_t n = uint32_t(b.v.size() - 8);
    std::memcpy(b.v.data() + 4, &n, 4);
    return b.v;
}

TEST_F(Telephony, Wsig) {
    const Loaded one = loadBytes("a.wa1", wsigFile("wave", 32767, 0, 1, 0, 1, 16, {32767, -32767, 0, 16384}));
    ASSERT_TRUE(one.opened);
    EXPECT_EQ(one.samples[0], 1.0f);
    EXPECT_EQ(one.samples[1], -1.0f);
    EXPECT_STREQ(one.format.formatParams, "wsig_acronym=1702257015");
    const Loaded two = loadBytes("b.wa2", wsigFile("wav2", 1000, 500, 2, 500000, 2, 16, {1000, 500, 0, 750}));
    ASSERT_TRUE(two.opened);
    EXPECT_STREQ(two.format.formatParams, "wsig_acronym=846618999");
    EXPECT_EQ(two.format.numChannels, 2);
    EXPECT_NEAR(two.samples[0], 2.5, 1e-6);
    EXPECT_NEAR(two.samples[1], 0.0, 1e-6);
    EXPECT_NEAR(two.samples[2], -2.5, 1e-6);
    EXPECT_FALSE(loadBytes("c.wa1", wsigFile("wave", 32767, 0, 1, 0, 1, 8, {1, 2})).opened);
    EXPECT_FALSE(loadBytes("c.wa1", wsigFile("wave", 32767, 0, 1, 0, 1, 16, {1, 2}, 127)).opened);
    EXPECT_FALSE(loadBytes("c.wa1", wsigFile("wave", 32767, 0, 1, 0, 0, 16, {1, 2})).opened);
    EXPECT_FALSE(loadBytes("c.wa1", wsigFile("wave", 7, 7, 1, 0, 1, 16, {1, 2})).opened);
    EXPECT_FALSE(loadBytes("c.wa1", wsigFile("wavx", 32767, 0, 1, 0, 1, 16, {1, 2})).opened);

    const std::vector<float> x = signalOf(2001, 3, 0.5f);
    ASSERT_TRUE(save(dir.path("w.wa1"), "WSIG", 22050, 3, x));
    const std::vector<uint8_t> b = dir.read("w.wa1");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    const Loaded w = load(dir.path("w.wa1"));
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.format.numChannels, 3);
    EXPECT_EQ(w.length, 2001);
    EXPECT_LE(worst(w.samples, x), 1.0 / 32767.0);

    // The parameter text of a read file names what the writer keeps.
    const char* text = "wsig_acronym=846618999,wsig_paramname=\"pressure\",wsig_unitname=\"Pa\"";
    _audio_format f{};
    AUDIO_FormatEx(&f, 8000, 1, 16);
    f.coderTag = 1;
    f.formatParams = text;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(dir.path("p.wa2").c_str(), "WSIG", &f, nullptr, 0, nullptr, 0);
    ASSERT_NE(file, nullptr);
    const float some[4] = {0.25f, -0.5f, 1.0f, -1.0f};
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, some, 4), 4);
    ASSERT_TRUE(AUDIO_CloseFile(file));
    const Loaded p = load(dir.path("p.wa2"));
    ASSERT_TRUE(p.opened);
    EXPECT_STREQ(p.format.formatParams, text);
    EXPECT_LE(worst(p.samples, {8192.0f / 32767, -16384.0f / 32767, 1.0f, -32768.0f / 32767}), 1e-7);
}

// ---- DAT ----

TEST_F(Telephony, Dat) {
    const Loaded five = loadBytes("a.dat", bytesOf({0xD5, 0x55, 0xD5, 0x55, 0x2A}), "DAT");
    ASSERT_TRUE(five.opened);
    EXPECT_EQ(five.length, 5);
    ASSERT_EQ(five.samples.size(), 4u);
    const Loaded ref = loadBytes("b.al", bytesOf({0x55, 0xD5}), "PCMA[sr=8000,nc=1]");
    ASSERT_TRUE(ref.opened);
    EXPECT_EQ(five.samples[0], ref.samples[0]);
    EXPECT_EQ(five.samples[1], ref.samples[1]);
    EXPECT_FALSE(loadBytes("e.dat", {}, "DAT").opened);

    std::vector<uint8_t> ramp(20);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(0x80 + i * 5);
    const Loaded all = loadBytes("r.dat", ramp, "DAT");
    const Loaded from7 = load(dir.path("r.dat"), "DAT[audio-samples-offset=7]");
    ASSERT_TRUE(from7.opened);
    ASSERT_EQ(from7.samples.size(), 13u);
    EXPECT_EQ(from7.samples, std::vector<float>(all.samples.begin() + 7, all.samples.end()));

    EXPECT_FALSE(save(dir.path("x.dat"), "DAT", 16000, 1, {0.1f, 0.2f}));
    {
        LogCapture log;
        ASSERT_TRUE(save(dir.path("t.dat"), "DAT", 8000, 1, {0.1f, 0.2f, 0.3f}));
        EXPECT_EQ(dir.read("t.dat").size(), 2u);
        bool warned = false;
        for (const std::string& l : log.lines())
            warned = warned || l.find("DGTWRITE: Sample dropped in ODD block size!") != std::string::npos;
        EXPECT_TRUE(warned);
    }
    // sox's A-law bytes swapped in pairs read as sox decodes them; ours decode there alike.
    const std::vector<int16_t> pcm = sigtest::testSignal(8000, 1);
    dir.write("in.wav", sigtest::pcmWav(pcm, 1, 8000));
    ASSERT_TRUE(dir.run("sox " + dir.path("in.wav") + " -t al " + dir.path("s.al")));
    ASSERT_TRUE(dir.run("sox -t al -r 8000 " + dir.path("s.al") + " -t s16 " + dir.path("s.raw")));
    std::vector<uint8_t> al = dir.read("s.al");
    for (size_t i = 0; i + 1 < al.size(); i += 2)
        std::swap(al[i], al[i + 1]);
    const Loaded ours = loadBytes("s.dat", al, "DAT");
    EXPECT_LE(worst(ours.samples, asFloat(dir.readS16("s.raw"))), 0.0);
    ASSERT_TRUE(save(dir.path("o.dat"), "DAT", 8000, 1, asFloat(pcm)));
    std::vector<uint8_t> o = dir.read("o.dat");
    for (size_t i = 0; i + 1 < o.size(); i += 2)
        std::swap(o[i], o[i + 1]);
    dir.write("o.al", o);
    ASSERT_TRUE(dir.run("sox -t al -r 8000 " + dir.path("o.al") + " -t s16 " + dir.path("o.raw")));
    EXPECT_LE(worst(load(dir.path("o.dat"), "DAT").samples, asFloat(dir.readS16("o.raw"))), 0.0);
}

} // namespace
