// Wave64 files: the layout we write, files of sox, ffmpeg and libsndfile read as they decode them,
// ours decoded by them, unpadded chunks and seeks into coded blocks.
#include "support/tool_files.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sigtest::ToolDir;

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    int64_t length = 0;
    bool opened = false;
};

Loaded load(const std::string& name, const char* formatText = "AUTO") {
    Loaded out;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), formatText, nullptr);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioFileFormat(file, &out.format);
    out.length = AUDIO_Length(file);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_CloseFile(file);
    return out;
}

bool save(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), formatText, &f, nullptr, 0, nullptr, 0);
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

// Ours must be the front of the tool's decode (tools decode whole blocks past the fact count).
double frontWorst(const std::vector<float>& ours, const std::vector<float>& ref, size_t slack) {
    if (ours.empty() || ref.size() < ours.size() || ref.size() - ours.size() > slack) return 1e9;
    double w = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        w = std::max(w, std::fabs(double(ours[i]) - double(ref[i])));
    return w;
}

// The tool's decode of name as 16-bit samples (sox without dither).
std::vector<float> toolDecode(const ToolDir& dir, const std::string& tool, const std::string& name) {
    const std::string ref = dir.path("ref.raw");
    const std::string command = tool == "sox"      ? "sox -D " + name + " -t raw -e signed -b 16 " + ref
                                : tool == "ffmpeg" ? "ffmpeg -y -v error -i " + name + " -f s16le " + ref
                                                   : "sndfile-convert -pcm16 " + name + " " + ref + ".wav && sox " +
                                                         ref + ".wav -t raw " + ref;
    if (!dir.run(command)) return {};
    const std::vector<int16_t> s = dir.readS16("ref.raw");
    std::vector<float> v(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        v[i] = float(s[i]) / 32768.0f;
    return v;
}

uint64_t le64(const std::vector<uint8_t>& b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

TEST(W64Filter, WrittenLayout) {
    ToolDir dir("w64-layout");
    ASSERT_TRUE(save(dir.path("p.w64"), "W64PCM16", 44100, 2, signalOf(1000, 2)));
    const std::vector<uint8_t> b = dir.read("p.w64");
    EXPECT_EQ(b.size(), size_t(4112));
    EXPECT_EQ(le64(b, 16), 4112u);
    EXPECT_EQ(le64(b, 40 + 16), 44u); // fmt
    EXPECT_EQ(le64(b, 88 + 16), 24u + 4000u); // data, no fact
    const Loaded l = load(dir.path("p.w64"));
    ASSERT_TRUE(l.opened);
    EXPECT_EQ(l.length, 1000);
    // IMA: a 32-byte fact chunk holding the frames written.
    ASSERT_TRUE(save(dir.path("i.w64"), "W64IMAADPCM", 44100, 2, signalOf(1000, 2)));
    const std::vector<uint8_t> c = dir.read("i.w64");
    EXPECT_EQ(le64(c, 88 + 16), 32u);
    EXPECT_EQ(le64(c, 88 + 24), 1000u);
    EXPECT_EQ(load(dir.path("i.w64")).length, 1000);
}

TEST(W64Filter, ToolFilesReadAsTheToolDecodesThem) {
    ToolDir dir("w64-tools");
    dir.write("in.wav", sigtest::pcmWav(sigtest::testSignal(20011, 2), 2, 44100));
    const char* makes[] = {
        "sox %s -b 24 %s",
        "sox %s -e ima-adpcm %s",
        "sox %s -e a-law %s",
        "ffmpeg -y -v error -i %s -c:a pcm_s24le -f w64 %s",
        "ffmpeg -y -v error -i %s -c:a pcm_f32le -f w64 %s",
        "sndfile-convert -pcm24 %s %s",
        "sndfile-convert -ms-adpcm %s %s",
        "sndfile-convert -ulaw %s %s",
    };
    for (const char* make : makes) {
        SCOPED_TRACE(make);
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, make, dir.path("in.wav").c_str(), dir.path("t.w64").c_str());
        ASSERT_TRUE(dir.run(cmd));
        const std::string tool = std::strncmp(make, "sndfile", 7) == 0 ? "sndfile"
                                 : std::strncmp(make, "ffmpeg", 6) == 0  ? "ffmpeg"
                                                                         : "sox";
        const std::vector<float> want = toolDecode(dir, tool, dir.path("t.w64"));
        const Loaded l = load(dir.path("t.w64"));
        ASSERT_TRUE(l.opened);
        EXPECT_EQ(l.format.numChannels, 2);
        // Within the tools' own rounding to 16 bits.
        EXPECT_LE(frontWorst(l.samples, want, 2 * 2048), 1.01 / 32768.0);
    }
}

TEST(W64Filter, OurFilesDecodeInOtherTools) {
    ToolDir dir("w64-ours");
    for (const char* tag : {"W64PCM16", "W64PCM24", "W64FLOAT", "W64IMAADPCM", "W64MSADPCM", "W64ALAW", "W64MULAW"}) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(save(dir.path("o.w64"), tag, 44100, 2, signalOf(9000, 2)));
        const Loaded ours = load(dir.path("o.w64"));
        ASSERT_TRUE(ours.opened);
        EXPECT_EQ(ours.length, 9000);
        for (const std::string tool : {"sox", "ffmpeg", "sndfile"}) {
            SCOPED_TRACE(tool);
            if (tool == "ffmpeg" && std::strstr(tag, "ADPCM")) continue; // ffmpeg reads no ADPCM from Wave64
            // sox 14.4.2 reads float Wave64 (its own too) with a wrong sample stride.
            if (tool == "sox" && std::strcmp(tag, "W64FLOAT") == 0) continue;
            const std::vector<float> want = toolDecode(dir, tool, dir.path("o.w64"));
            EXPECT_LE(frontWorst(ours.samples, want, 2 * 2048), 1.01 / 32768.0);
        }
    }
}

// A 44-byte fmt chunk straight before data (no padding): the data GUID at the unaligned position.
TEST(W64Filter, UnpaddedChunksAndProbe) {
    ToolDir dir("w64-unpadded");
    ASSERT_TRUE(save(dir.path("p.w64"), "W64PCM16", 8000, 1, signalOf(100, 1)));
    std::vector<uint8_t> b = dir.read("p.w64");
    b.erase(b.begin() + 84, b.begin() + 88);
    for (int i = 0; i < 8; ++i)
        b[size_t(16 + i)] = uint8_t((b.size()) >> (8 * i));
    dir.write("u.w64", b);
    const Loaded u = load(dir.path("u.w64"));
    ASSERT_TRUE(u.opened);
    EXPECT_EQ(u.length, 100);
    EXPECT_EQ(u.samples, load(dir.path("p.w64")).samples);
    // Format tag 0x55 (MPEG layer 3) is not ours.
    b = dir.read("p.w64");
    b[64] = 0x55;
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, b.data(), int64_t(b.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(W64FormatFilter.probe(s));
    ZKIO_CloseFile(s);
    // Garbage sizes and cut files fail or read within the file.
    for (size_t cut = 0; cut < b.size(); cut += 13) {
        dir.write("cut.w64", std::vector<uint8_t>(b.begin(), b.begin() + long(cut)));
        const Loaded l = load(dir.path("cut.w64"));
        if (l.opened) {
            EXPECT_LE(int64_t(l.samples.size()), l.length);
        }
    }
}

// A chunk size past 2^63 once became a backward seek, and the walk went round for ever.
TEST(W64Filter, ChunkSizesPastInt64EndTheWalk) {
    ToolDir dir("w64-hugesize");
    ASSERT_TRUE(save(dir.path("p.w64"), "W64PCM16", 8000, 1, signalOf(100, 1)));
    std::vector<uint8_t> b = dir.read("p.w64");
    // In front of the data chunk: a chunk of unknown name and size 2^64 - 1.
    const uint8_t dataGuid[] = {'d', 'a', 't', 'a', 0xF3, 0xAC};
    const auto at = std::search(b.begin(), b.end(), std::begin(dataGuid), std::end(dataGuid));
    ASSERT_NE(at, b.end());
    b.insert(at, 24, 0xFF);
    dir.write("h.w64", b);
    EXPECT_FALSE(load(dir.path("h.w64")).opened);
    EXPECT_FALSE(load(dir.path("h.w64"), "W64").opened);
}

TEST(W64Filter, SeekIntoGsmBlock) {
    ToolDir dir("w64-seek");
    ASSERT_TRUE(save(dir.path("g.w64"), "W64GSM610", 8000, 1, signalOf(4000, 1)));
    const Loaded all = load(dir.path("g.w64"));
    ASSERT_TRUE(all.opened);
    EXPECT_EQ(all.length, 4000);
    const Loaded part = load(dir.path("g.w64"), "AUTO[audio-samples-offset=1000]");
    ASSERT_TRUE(part.opened);
    ASSERT_EQ(part.samples.size(), size_t(3000));
    // Block 3 starts at 960: the decoder restarts there, so compare past its settling.
    double w = 0;
    for (size_t i = 600; i < 3000; ++i)
        w = std::max(w, std::fabs(double(part.samples[i]) - all.samples[1000 + i]));
    EXPECT_LE(w, 0.05);
}

} // namespace
