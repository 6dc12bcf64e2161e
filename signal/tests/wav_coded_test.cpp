// Block-coded WAVE files and their headerless forms: geometry of what we write, files of sox,
// libsndfile and ffmpeg read as those tools decode them, ours decoded by them, and bad headers.
#include "support/file_load.h"
#include "support/log_capture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sigtest::ToolDir;

using filetest::Loaded;
using filetest::load;

bool save(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames,
          const char* params = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    const std::string text = params ? std::string(formatText) + "[" + params + "]" : std::string(formatText);
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), text.c_str(), &f, nullptr, 0, nullptr, 0);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> signalOf(size_t frames, int channels) {
    const std::vector<int16_t> s = sigtest::testSignal(frames, channels);
    std::vector<float> v(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        v[i] = float(s[i]) / 32768.0f * 0.8f;
    return v;
}

std::vector<float> asFloat(const std::vector<int16_t>& s) {
    std::vector<float> v(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        v[i] = float(s[i]) / 32768.0f;
    return v;
}

double worst(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 1e9;
    double w = 0;
    for (size_t i = 0; i < a.size(); ++i)
        w = std::max(w, std::fabs(double(a[i]) - double(b[i])));
    return w;
}

// Block decoders of other tools deliver whole blocks past the fact count: ours must be the front of
// theirs, short by less than one block.
double frontWorst(const std::vector<float>& ours, const std::vector<float>& ref, size_t blockSamples) {
    if (ref.size() < ours.size() || ref.size() - ours.size() >= blockSamples) return 1e9;
    return worst(ours, std::vector<float>(ref.begin(), ref.begin() + long(ours.size())));
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The tool's own decode of name to 16-bit raw samples.
std::string decodeCommand(const std::string& tool, const std::string& in, const std::string& out) {
    if (tool == "sox") return "sox " + in + " -t raw -e signed -b 16 " + out;
    if (tool == "ffmpeg") return "ffmpeg -y -v error -i " + in + " -f s16le " + out;
    return "sndfile-convert -pcm16 " + in + " " + out + ".wav && sox " + out + ".wav -t raw " + out;
}

// Files made by other tools read as the same tool decodes them.
TEST(WavCoded, ToolFilesReadAsTheToolDecodesThem) {
    struct Case {
        const char* tool;
        const char* make; // %s in, %s out
        int rate, channels;
        const char* filter;
        double tolerance = 1.01; // in 16-bit steps
    };
    const Case cases[] = {
        {"sox", "sox %s -e ima-adpcm %s", 44100, 2, "Wav DVI/IMA Adaptive DPCM"},
        {"sox", "sox %s -e ms-adpcm %s", 44100, 2, "Wav MS ADPCM"},
        {"sox", "sox %s -r 8000 -c 1 -e gsm-full-rate %s", 8000, 1, "Wav ETSI GSM 06.10"},
        {"sox", "sox %s -e a-law %s", 44100, 2, "Wav A-law"},
        {"sox", "sox %s -e u-law %s", 44100, 2, "Wav A-law"}, // one reader for both codings
        {"sndfile", "sndfile-convert -ima-adpcm %s %s", 44100, 2, "Wav DVI/IMA Adaptive DPCM"},
        {"sndfile", "sndfile-convert -ms-adpcm %s %s", 44100, 2, "Wav MS ADPCM"},
        // ffmpeg's IMA decoder rounds its steps differently from libsndfile's and sox's, with which
        // ours agrees exactly (below).
        {"ffmpeg", "ffmpeg -y -v error -i %s -c:a adpcm_ima_wav %s", 44100, 2, "Wav DVI/IMA Adaptive DPCM", 200},
        {"sndfile", "ffmpeg -y -v error -i %s -c:a adpcm_ima_wav %s", 44100, 2, "Wav DVI/IMA Adaptive DPCM"},
        {"ffmpeg", "ffmpeg -y -v error -i %s -c:a adpcm_ms %s", 44100, 2, "Wav MS ADPCM"},
    };
    ToolDir dir("wavcoded");
    dir.write("in.wav", sigtest::pcmWav(sigtest::testSignal(30011, 2), 2, 44100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const std::string in = dir.path("in.wav");
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, c.make, in.c_str(), dir.path("coded.wav").c_str());
        ASSERT_TRUE(dir.run(cmd));
        ASSERT_TRUE(dir.run(decodeCommand(c.tool, dir.path("coded.wav"), dir.path("ref.raw"))));
        const std::vector<float> ref = asFloat(dir.readS16("ref.raw"));
        const Loaded ours = load(dir.path("coded.wav"));
        ASSERT_TRUE(ours.opened) << ours.error;
        const _audio_format& f = ours.format;
        EXPECT_EQ(f.numChannels, c.channels);
        EXPECT_EQ(int64_t(ours.samples.size()), ours.length * c.channels);
        EXPECT_LE(frontWorst(ours.samples, ref, 2048 * size_t(c.channels)), c.tolerance / 32768.0);
        _AUDIOFILE* file = AUDIO_LoadFileEx(dir.path("coded.wav").c_str(), "AUTO", nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(AUDIO_GetFormatFilterName(file), c.filter);
        AUDIO_CloseFile(file);
    }
}

// Ours decode in sox, ffmpeg and libsndfile as here.
TEST(WavCoded, OurFilesDecodeInOtherToolsAsHere) {
    struct Case {
        const char* tag;
        int rate, channels;
        std::vector<const char*> tools;
    };
    const Case cases[] = {
        {"WAVIMA", 44100, 2, {"sox", "ffmpeg", "sndfile"}},
        {"WAVADPCM", 48000, 2, {"sox", "ffmpeg", "sndfile"}},
        {"WAVGSM610", 8000, 1, {"sox", "ffmpeg", "sndfile"}},
        {"WAVALAW", 44100, 2, {"sox", "ffmpeg", "sndfile"}},
        {"WAVULAW", 22050, 1, {"sox", "ffmpeg", "sndfile"}},
    };
    ToolDir dir("wavcoded-ours");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = dir.path(std::string(c.tag) + ".wav");
        ASSERT_TRUE(save(name, c.tag, c.rate, c.channels, signalOf(12345, c.channels)));
        const Loaded ours = load(name);
        ASSERT_TRUE(ours.opened);
        EXPECT_EQ(ours.length, 12345);
        for (const char* tool : c.tools) {
            SCOPED_TRACE(tool);
            ASSERT_TRUE(dir.run(decodeCommand(tool, name, dir.path("ref.raw"))));
            const std::vector<float> ref = asFloat(dir.readS16("ref.raw"));
            // ffmpeg's ADPCM decoders round differently from sox's and libsndfile's (see above): a
            // bound on its drift only.
            const bool loose = std::strcmp(tool, "ffmpeg") == 0 &&
                               (std::strcmp(c.tag, "WAVIMA") == 0 || std::strcmp(c.tag, "WAVADPCM") == 0);
            EXPECT_LE(frontWorst(ours.samples, ref, 2048 * size_t(c.channels)), (loose ? 400 : 1.01) / 32768.0);
        }
    }
}

// G.721 WAVE written through libsndfile's API: the same codes in a Sun AU file decode in sox exactly
// as ours; libsndfile's own decoder drifts from both, so against it only the noise is bounded.
TEST(WavCoded, LibsndfileG721) {
    ToolDir dir("wavcoded-g721");
    const std::vector<int16_t> in = sigtest::testSignal(5000, 1);
    SF_INFO info{};
    info.samplerate = 8000, info.channels = 1, info.format = SF_FORMAT_WAV | SF_FORMAT_G721_32;
    SNDFILE* sf = sf_open(dir.path("g.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    sf_write_short(sf, in.data(), sf_count_t(in.size()));
    sf_close(sf);
    SF_INFO back{};
    sf = sf_open(dir.path("g.wav").c_str(), SFM_READ, &back);
    ASSERT_NE(sf, nullptr);
    std::vector<int16_t> ref(size_t(back.frames));
    sf_read_short(sf, ref.data(), back.frames);
    sf_close(sf);
    const Loaded ours = load(dir.path("g.wav"));
    ASSERT_TRUE(ours.opened);
    // Its fact (5000) lies within the last block of 120 codes below the data's 5040.
    EXPECT_EQ(ours.length, 5000);
    EXPECT_EQ(ref.size(), size_t(5040)); // libsndfile reads the whole last block
    const sigtest::WavInfo w = sigtest::parseWav(dir.read("g.wav"));
    std::vector<uint8_t> au = {'.', 's', 'n', 'd', 0, 0, 0, 24};
    for (uint32_t v : {uint32_t(w.data.size()), 23u, 8000u, 1u})
        for (int k = 3; k >= 0; --k)
            au.push_back(uint8_t(v >> (8 * k)));
    au.insert(au.end(), w.data.begin(), w.data.end());
    dir.write("g.au", au);
    ASSERT_TRUE(dir.run("sox -D " + dir.path("g.au") + " -t s16 " + dir.path("sox.raw")));
    const std::vector<float> sox = asFloat(dir.readS16("sox.raw"));
    EXPECT_LE(frontWorst(ours.samples, sox, 120), 0.0);
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size() && i < ours.samples.size(); ++i) {
        const double x = ref[i] / 32768.0;
        signal += x * x, noise += (x - ours.samples[i]) * (x - ours.samples[i]);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1e-12)), 15.0);
    // Ours: libsndfile reads it, and its codes in an AU file decode in sox as here.
    std::vector<float> pcm(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        pcm[i] = float(in[i]) / 32768.0f;
    ASSERT_TRUE(save(dir.path("o.wav"), "WAVG721", 8000, 1, pcm));
    const Loaded mine = load(dir.path("o.wav"));
    ASSERT_EQ(mine.length, 5000);
    SF_INFO oi{};
    sf = sf_open(dir.path("o.wav").c_str(), SFM_READ, &oi);
    ASSERT_NE(sf, nullptr);
    EXPECT_GE(oi.frames, 5000);
    sf_close(sf);
    const sigtest::WavInfo ow = sigtest::parseWav(dir.read("o.wav"));
    EXPECT_EQ(ow.tag, 0x40);
    EXPECT_EQ(ow.blockAlign, 64);
    std::vector<uint8_t> au2(au.begin(), au.begin() + 24);
    for (int k = 0; k < 4; ++k)
        au2[size_t(8 + k)] = uint8_t(ow.data.size() >> (8 * (3 - k)));
    au2.insert(au2.end(), ow.data.begin(), ow.data.end());
    dir.write("o.au", au2);
    ASSERT_TRUE(dir.run("sox -D " + dir.path("o.au") + " -t s16 " + dir.path("o.raw")));
    EXPECT_LE(frontWorst(mine.samples, asFloat(dir.readS16("o.raw")), 120), 0.0);
}

TEST(WavCoded, WrittenGeometry) {
    ToolDir dir("wavcoded-geo");
    // IMA: 1000 mono frames at 8 kHz.
    ASSERT_TRUE(save(dir.path("ima.wav"), "WAVIMA", 8000, 1, signalOf(1000, 1)));
    std::vector<uint8_t> b = dir.read("ima.wav");
    ASSERT_GE(b.size(), size_t(60));
    EXPECT_EQ(le32(b, 16), 20u);      // fmt size
    EXPECT_EQ(le16(b, 20), 0x11);     // tag
    EXPECT_EQ(le32(b, 28), 4055u);    // avgBytesPerSec
    EXPECT_EQ(le16(b, 32), 256);      // blockAlign
    EXPECT_EQ(le16(b, 38), 505);      // frames per block
    EXPECT_EQ(le32(b, 48), 1000u);    // fact
    EXPECT_EQ(le32(b, 56), 512u);     // data
    EXPECT_EQ(b.size(), size_t(60 + 512));
    EXPECT_EQ(le32(b, 4), uint32_t(b.size() - 8));
    EXPECT_TRUE(dir.run("sndfile-info " + dir.path("ima.wav") + " | grep -q 'Block Align  *: 256'"));
    EXPECT_TRUE(dir.run("sndfile-info " + dir.path("ima.wav") + " | grep -q 'Samples/Block  *: 505'"));
    // MS ADPCM stereo at 48 kHz.
    ASSERT_TRUE(save(dir.path("ms.wav"), "WAVADPCM", 48000, 2, signalOf(3000, 2)));
    b = dir.read("ms.wav");
    EXPECT_EQ(le32(b, 16), 50u);
    EXPECT_EQ(le16(b, 32), 1024);
    // GSM: 8000 frames in 25 blocks, 8100 in 26.
    for (int frames : {8000, 8100}) {
        ASSERT_TRUE(save(dir.path("gsm.wav"), "WAVGSM610", 8000, 1, signalOf(size_t(frames), 1)));
        b = dir.read("gsm.wav");
        EXPECT_EQ(le32(b, 48), uint32_t(frames));
        EXPECT_EQ(le32(b, 56), frames == 8000 ? 1625u : 1690u);
        EXPECT_EQ(load(dir.path("gsm.wav")).length, frames);
    }
    // mu-law and A-law tags; a stereo A-law file of 1000 frames.
    ASSERT_TRUE(save(dir.path("u.wav"), "WAVMULAW", 8000, 1, signalOf(100, 1)));
    EXPECT_EQ(le16(dir.read("u.wav"), 20), 7);
    ASSERT_TRUE(save(dir.path("a.wav"), "WAVALAW", 8000, 2, signalOf(1000, 2)));
    b = dir.read("a.wav");
    EXPECT_EQ(le16(b, 20), 6);
    EXPECT_EQ(le16(b, 32), 2);
    EXPECT_EQ(le32(b, 56), 2000u);
    // The "junk" placeholder and the initial fact value.
    ASSERT_TRUE(save(dir.path("j.wav"), "WAVIMA", 8000, 1, signalOf(600, 1), "junk_tag_size=11"));
    b = dir.read("j.wav");
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "junk");
    EXPECT_EQ(le32(b, 16), 12u);
    EXPECT_EQ(load(dir.path("j.wav")).length, 600);
}

// IMA blocks of 505 frames; the fact value counts when within one block below the data's count.
TEST(WavCoded, FactReconciledWithData) {
    ToolDir dir("wavcoded-fact");
    const std::vector<uint8_t> blocks(3 * 256, 0);
    const std::vector<uint8_t> extra = {0xF9, 0x01}; // 505
    struct Case {
        uint32_t fact;
        int64_t frames;
    };
    for (const Case& c : {Case{1200, 1200}, Case{100, 1515}, Case{0, 1515}}) {
        dir.write("f.wav", sigtest::codedWav(0x11, 1, 8000, 256, 4, extra, blocks, c.fact));
        const Loaded l = load(dir.path("f.wav"));
        ASSERT_TRUE(l.opened);
        EXPECT_EQ(l.length, c.frames) << c.fact;
        EXPECT_EQ(int64_t(l.samples.size()), c.frames);
    }
    // One block, no fact chunk.
    dir.write("one.wav", sigtest::codedWav(0x11, 1, 8000, 256, 4, extra, std::vector<uint8_t>(256, 0)));
    EXPECT_EQ(load(dir.path("one.wav")).length, 505);
}

// A read offset seeks the reader: reading starts exactly at the frame.
TEST(WavCoded, SeekStartsAtTheFrame) {
    ToolDir dir("wavcoded-seek");
    for (const char* tag : {"WAVIMA", "WAVADPCM", "WAVGSM610", "WAVG721", "WAVALAW"}) {
        SCOPED_TRACE(tag);
        const int ch = std::strcmp(tag, "WAVGSM610") == 0 || std::strcmp(tag, "WAVG721") == 0 ? 1 : 2;
        ASSERT_TRUE(save(dir.path("s.wav"), tag, 8000, ch, signalOf(4000, ch)));
        const Loaded all = load(dir.path("s.wav"));
        for (int64_t at : {int64_t(600), int64_t(1000), int64_t(3)}) {
            const std::string text = "AUTO[audio-samples-offset=" + std::to_string(at) + "]";
            const Loaded part = load(dir.path("s.wav"), text.c_str());
            ASSERT_TRUE(part.opened) << at;
            ASSERT_EQ(int64_t(part.samples.size()), (all.length - at) * ch) << at;
            const std::vector<float> want(all.samples.begin() + at * ch, all.samples.end());
            // GSM's decoder carries state across blocks: a seek restarts it on the target block.
            EXPECT_LE(worst(std::vector<float>(part.samples.begin() + (std::strcmp(tag, "WAVGSM610") == 0 ? 640 : 0), part.samples.end()),
                            std::vector<float>(want.begin() + (std::strcmp(tag, "WAVGSM610") == 0 ? 640 : 0), want.end())),
                      std::strcmp(tag, "WAVGSM610") == 0 ? 0.05 : 0.0)
                << at;
        }
    }
}

TEST(WavCoded, HeadlessForms) {
    ToolDir dir("wavcoded-raw");
    // 660 bytes of GSM: 10 blocks of 66 bytes.
    ASSERT_TRUE(dir.run("sox -n -r 8000 -c 1 " + dir.path("x.gsm") + " synth 0.4 sine 440"));
    ASSERT_EQ(dir.read("x.gsm").size(), size_t(660));
    ASSERT_TRUE(dir.run("sox " + dir.path("x.gsm") + " -t raw -e signed -b 16 " + dir.path("ref.raw")));
    const Loaded gsm = load(dir.path("x.gsm"), "GSM");
    ASSERT_TRUE(gsm.opened);
    EXPECT_EQ(gsm.length, 3200);
    EXPECT_EQ(gsm.format.sampleRate, 8000);
    EXPECT_LE(worst(gsm.samples, asFloat(dir.readS16("ref.raw"))), 1.01 / 32768.0);
    // Our raw forms read back as written.
    for (const char* tag : {"RAWIMA", "RAWADPCM", "RAWGSM", "G721", "RAWIMA3"}) {
        SCOPED_TRACE(tag);
        const std::string name = dir.path(std::string(tag) + ".raw");
        const bool xq = std::strcmp(tag, "RAWIMA3") == 0;
        ASSERT_TRUE(save(name, xq ? "RAWIMA" : tag, 8000, 1, signalOf(2020, 1), xq ? "use_adpcm_xq=1,bits=3" : nullptr));
        const std::string text = std::string(tag) + "[sr=8000,nc=1]";
        const Loaded l = load(name, text.c_str());
        ASSERT_TRUE(l.opened) << l.error;
        EXPECT_GE(l.length, 2020);
        const std::vector<float> in = signalOf(2020, 1);
        const std::vector<float> head(l.samples.begin(), l.samples.begin() + 2020);
        EXPECT_LE(worst(head, in), std::strcmp(tag, "RAWIMA3") == 0 ? 0.5 : 0.25);
    }
}

TEST(WavCoded, PadByteAndBroadcastPlaceholder) {
    ToolDir dir("wavcoded-pad");
    ASSERT_TRUE(save(dir.path("a.wav"), "WAVIMA", 8000, 1, signalOf(1000, 1)));
    std::vector<uint8_t> b = dir.read("a.wav");
    // An odd chunk (with its pad byte) between fmt and fact.
    const std::vector<uint8_t> odd = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    b.insert(b.begin() + 48 - 8, odd.begin(), odd.end());
    dir.write("odd.wav", b);
    const Loaded l = load(dir.path("odd.wav"));
    ASSERT_TRUE(l.opened);
    EXPECT_EQ(l.length, 1000);
}

TEST(WavCoded, BadHeadersFailWithTheirMessage) {
    ToolDir dir("wavcoded-bad");
    auto msExtra = [](int numCoefs, int extraPairs) {
        std::vector<uint8_t> e = {0xF4, 0x01, uint8_t(numCoefs), uint8_t(numCoefs >> 8)};
        e.resize(size_t(4 + 4 * extraPairs), 0);
        return e;
    };
    struct Case {
        std::vector<uint8_t> file;
        const char* message;
    };
    const std::vector<uint8_t> data(512, 0);
    const Case cases[] = {
        {sigtest::codedWav(2, 1, 8000, 256, 4, msExtra(20, 20), data), "ADPCM header error: Unsupported ADPCM coef count!"},
        {sigtest::codedWav(2, 1, 8000, 256, 4, msExtra(6, 7), data), "ADPCM header error: Invalid nNumCoeff"},
        {sigtest::codedWav(2, 1, 8000, 256, 4, msExtra(300, 7), data), "ADPCM header error: Invalid nNumCoeff"},
        {sigtest::codedWav(2, 1, 8000, 256, 4, msExtra(7, 2), data), "ADPCM header error: Incorrect header size!"},
        {sigtest::codedWav(0x31, 1, 8000, 66, 0, {0x40, 0x01}, data), "INVALID/UNSOPPORTED FORMAT FOR GSM 610 WAVE"},
        {sigtest::codedWav(0x11, 1, 8000, 0, 4, {0xF9, 0x01}, data), "INVALID BLOCK ALIGN"},
        {sigtest::codedWav(0x11, 1, 8000, 16, 4, {0xF9, 0x01}, data), "INVALID BLOCK ALIGN"},
        {sigtest::codedWav(0x11, 1, 8000, 256, 4, {0xF9, 0x01}, {}), "File is Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dir.write("bad.wav", c.file);
        LogCapture log;
        const Loaded l = load(dir.path("bad.wav"));
        EXPECT_FALSE(l.opened);
        bool seen = false;
        for (const std::string& line : log.lines())
            seen = seen || line.find(c.message) != std::string::npos;
        EXPECT_TRUE(seen);
    }
    // Every cut of a written file opens or fails cleanly and never reads past its data.
    ASSERT_TRUE(save(dir.path("ms.wav"), "WAVADPCM", 8000, 2, signalOf(3000, 2)));
    const std::vector<uint8_t> whole = dir.read("ms.wav");
    for (size_t cut = 0; cut < whole.size(); cut += 37) {
        dir.write("cut.wav", std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        const Loaded l = load(dir.path("cut.wav"));
        if (l.opened) {
            EXPECT_LE(int64_t(l.samples.size()), l.length * 2);
        }
    }
}

} // namespace
