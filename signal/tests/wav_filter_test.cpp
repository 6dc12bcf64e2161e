#include "support/file_load.h"
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sigtest::put16;
using sigtest::put32;
using sigtest::putId;

uint32_t id(const char* s) {
    return AUDIOWAV_FOURCC(s[0], s[1], s[2], s[3]);
}

uint32_t le32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x = 0;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}
uint64_t le64(const std::vector<uint8_t>& v, size_t at) {
    uint64_t x = 0;
    std::memcpy(&x, v.data() + at, 8);
    return x;
}

// A plain 16-byte fmt chunk.
std::vector<uint8_t> wavBytes(uint32_t riffSize, int tag, int channels, int rate, int blockAlign, int bits,
                              uint32_t dataSize, size_t payload) {
    std::vector<uint8_t> v;
    putId(v, "RIFF");
    put32(v, riffSize);
    putId(v, "WAVE");
    putId(v, "fmt ");
    put32(v, 16);
    put16(v, uint16_t(tag));
    put16(v, uint16_t(channels));
    put32(v, uint32_t(rate));
    put32(v, uint32_t(rate * blockAlign));
    put16(v, uint16_t(blockAlign));
    put16(v, uint16_t(bits));
    putId(v, "data");
    put32(v, dataSize);
    for (size_t i = 0; i < payload; ++i)
        v.push_back(uint8_t(i * 37));
    return v;
}

using filetest::Loaded;
using filetest::load;

std::vector<double> rawDoubles(const std::string& name) {
    const std::vector<uint8_t> bytes = readFileBytes(name);
    std::vector<double> out(bytes.size() / 8);
    std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

bool write(const std::string& name, const char* formatText, int rate, int channels,
           const std::vector<float>& frames, uint64_t channelMask = 0) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 32);
    f.coderTag = 6;
    f.channelMask = channelMask;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, nullptr);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

class WavFilter : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST(WavFormat, RecordConvertsToTheAudioFormat) {
    struct Case {
        int tag;
        int subTag;
        int bits;
        uint32_t mask;
        int coder;
        int resultBits;
        uint64_t resultMask;
    } cases[] = {
        {0xFFFE, 1, 16, 0x3F, 1, 16, 0x3F00000000ull},
        {0xFFFE, 1, 24, 1u << 12, 1, 24, 1ull << 44},
        {0xFFFE, 3, 32, 0x3, 6, 32, 0x300000000ull},
        {0xFFFE, 1, 16, 0xFFFC0000u, 1, 16, 0},
        {1, 0, 4, 0, 1, 16, 0},
        {1, 0, 64, 0, 0, 0, 0},
        {3, 0, 64, 0, 7, 64, 0},
        {6, 0, 8, 0, 8, 8, 0},
        {0x11, 0, 4, 0, 17, 16, 0},
        {0x55, 0, 16, 0, 0, 16, 0},
    };
    for (const Case& c : cases) {
        _AUDIOWAVFORMAT r{};
        r.formatTag = int16_t(c.tag);
        r.channels = 2;
        r.sampleRate = 48000;
        r.bitsPerSample = int16_t(c.bits);
        r.ext.channelMask = c.mask;
        r.ext.bytes[4] = uint8_t(c.subTag);
        _audio_format f{};
        AUDIOWAV_ConvertToAudioFormat(&f, &r, 3);
        EXPECT_EQ(f.coderTag, c.coder) << c.tag << "/" << c.bits;
        EXPECT_EQ(f.channelMask, c.resultMask) << c.tag;
        if (c.resultBits) {
            EXPECT_EQ(f.bitsPerSample, c.resultBits);
            EXPECT_EQ(f.containerTag, 3);
        } else {
            EXPECT_EQ(f.sampleRate, 0); // the null format
        }
    }
}

TEST(WavFormat, ReadFormatKeepsAtMost88Bytes) {
    std::vector<uint8_t> v(120, 0xAB);
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, v.data(), int64_t(v.size()));
    _AUDIOWAVFORMAT r{};
    ASSERT_EQ(AUDIOWAV_ReadFormat(s, &r, 16), 1);
    EXPECT_EQ(r.extraSize, 0);
    EXPECT_EQ(r.ext.channelMask, 0u);
    ZKIO_Seek(s, 0, 0);
    ASSERT_EQ(AUDIOWAV_ReadFormat(s, &r, 100), 1);
    EXPECT_EQ(ZKIO_FilePosition(s), 100);
    EXPECT_EQ(AUDIOWAV_ReadFormat(s, &r, 40), 0); // only 20 bytes left
    ZKIO_CloseFile(s);
}

TEST(WavFormat, EncoderRecords) {
    struct Case {
        int coder;
        int bits;
        int channels;
        const char* params;
        int tag;
        int recordBits;
        int blockAlign;
    } cases[] = {
        {1, 16, 2, nullptr, 1, 16, 4},    {1, 16, 2, "nbits=20", 1, 24, 6}, {1, 16, 1, "nbits=8", 1, 8, 1},
        {1, 16, 1, "nbits=32", 1, 32, 4}, {3, 24, 2, "", 1, 24, 6},         {5, 8, 2, "", 1, 8, 2},
        {6, 32, 2, "", 3, 32, 8},         {6, 32, 1, "nbits=64", 3, 64, 8}, {7, 64, 1, "", 3, 64, 8},
        {8, 16, 2, "", 6, 8, 2},          {9, 16, 1, "", 7, 8, 1},
    };
    for (const Case& c : cases) {
        _audio_format f{};
        AUDIO_FormatEx(&f, 44100, c.channels, c.bits);
        f.coderTag = uint16_t(c.coder);
        _AUDIOWAVFORMAT r{};
        _AUDIOCODER* e = AUDIOWAV_CreateWaveEncoder(&f, &r, c.params);
        ASSERT_TRUE(e) << c.coder << " " << (c.params ? c.params : "");
        EXPECT_EQ(r.formatTag, c.tag);
        EXPECT_EQ(r.bitsPerSample, c.recordBits) << c.coder;
        EXPECT_EQ(r.blockAlign, c.blockAlign) << c.coder;
        EXPECT_EQ(r.avgBytesPerSec, uint32_t(c.blockAlign * 44100));
        EXPECT_EQ(r.channels, c.channels);
        AUDIOCODER_Destroy(e);
    }
    _audio_format gsm{};
    AUDIO_FormatEx(&gsm, 8000, 2, 16);
    gsm.coderTag = 33;
    EXPECT_EQ(AUDIOWAV_CreateWaveEncoder(&gsm, nullptr, nullptr), nullptr);

    struct Dec {
        int tag;
        int bits;
        bool made;
    } decoders[] = {{1, 8, true},  {1, 12, false}, {1, 20, true},  {1, 24, true}, {1, 32, true},
                    {3, 32, true}, {3, 64, true},  {3, 16, false}, {6, 8, true},  {0x77, 16, false}};
    for (const Dec& d : decoders) {
        _AUDIOWAVFORMAT r{};
        r.formatTag = int16_t(d.tag);
        r.channels = 1;
        r.sampleRate = 8000;
        r.bitsPerSample = int16_t(d.bits);
        _AUDIOCODER* dec = AUDIOWAV_CreateWaveDecoder(&r);
        EXPECT_EQ(dec != nullptr, d.made) << d.tag << "/" << d.bits;
        AUDIODECOD_Destroy(dec);
    }
}

TEST_F(WavFilter, WrittenLayoutsAndSizes) {
    std::vector<float> stereo(2000);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = float(int(i % 200) - 100) / 256.0f;
    const std::string wav = dir.path("a.wav");
    ASSERT_TRUE(write(wav, "WAV[nbits=16,junk_tag_size=3]", 44100, 2, stereo));
    std::vector<uint8_t> b = readFileBytes(wav);
    // RIFF, JUNK (room for a ds64 chunk), JUNK (room for tags, even), fmt, data.
    ASSERT_EQ(b.size(), 12u + 36 + 12 + 24 + 8 + 4000);
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(le32(b, 12), id("JUNK"));
    EXPECT_EQ(le32(b, 16), 28u);
    EXPECT_EQ(le32(b, 48), id("JUNK"));
    EXPECT_EQ(le32(b, 52), 4u);
    EXPECT_EQ(le32(b, 60), id("fmt "));
    EXPECT_EQ(le32(b, 84), id("data"));
    EXPECT_EQ(le32(b, 88), 4000u);

    const std::string rf = dir.path("b.wav");
    std::vector<float> mono(10, 0.25f);
    ASSERT_TRUE(write(rf, "WAVRF64PCM[nbits=16]", 8000, 1, mono));
    b = readFileBytes(rf);
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(le32(b, 0), id("RF64"));
    EXPECT_EQ(le32(b, 4), 92u);
    EXPECT_EQ(le64(b, 20), 92u);
    EXPECT_EQ(le64(b, 28), 20u);
    EXPECT_EQ(le64(b, 36), 10u);
    EXPECT_EQ(le32(b, 72), id("data"));
    EXPECT_EQ(le32(b, 76), 20u);
    Loaded back = load(rf);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.format.containerTag, 12);
    EXPECT_EQ(back.samples, mono);

    const std::string fl = dir.path("c.wav");
    ASSERT_TRUE(write(fl, "WAV[float=1,nbits=24]", 8000, 1, mono));
    back = load(fl);
    EXPECT_EQ(back.format.coderTag, 6);
    EXPECT_EQ(back.format.bitsPerSample, 32);
    EXPECT_EQ(back.samples, mono);
}

TEST_F(WavFilter, DamagedHeadersAreRepairedOrRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
        int error;
        int64_t frames;
    } cases[] = {
        {"block align fixed", wavBytes(0, 1, 2, 8000, 2, 16, 40, 40), true, 0, 10},
        {"20 bits in 3-byte words", wavBytes(0, 1, 2, 8000, 6, 20, 30, 30), true, 0, 5},
        {"20 bits, block align too small", wavBytes(0, 1, 2, 8000, 5, 20, 30, 30), true, 0, 5},
        {"data larger than the file", wavBytes(1000, 1, 1, 8000, 2, 16, 1000, 600), true, 0, 300},
        {"sizes not filled in", wavBytes(0, 1, 1, 8000, 2, 16, 0, 20), true, 0, 10},
        {"empty", wavBytes(0, 1, 1, 8000, 2, 16, 0, 0), false, 64, 0},
        {"zero channels", wavBytes(36, 1, 0, 8000, 2, 16, 4, 4), false, 4, 0},
        {"zero rate", wavBytes(36, 1, 1, 0, 2, 16, 4, 4), false, 4, 0},
        {"64-bit integers", wavBytes(36, 1, 1, 8000, 8, 64, 8, 8), false, 4, 0},
        {"truncated header", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm'}, false, 2048, 0},
    };
    const std::string name = dir.path("bad.wav");
    for (const Case& c : cases) {
        writeFileBytes(name, c.bytes);
        Loaded l = load(name, "WAVPCM");
        EXPECT_EQ(l.opened, c.opens) << c.what;
        if (!c.opens) {
            EXPECT_EQ(l.error, c.error) << c.what;
            continue;
        }
        EXPECT_EQ(l.length, c.frames) << c.what;
        EXPECT_EQ(int64_t(l.samples.size()), c.frames * l.format.numChannels) << c.what;
    }
    // An RF64 file must have its ds64 chunk.
    std::vector<uint8_t> noDs64 = wavBytes(36, 1, 1, 8000, 2, 16, 4, 4);
    std::memcpy(noDs64.data(), "RF64", 4);
    writeFileBytes(name, noDs64);
    Loaded l = load(name, "WAVRF64");
    EXPECT_FALSE(l.opened); // the RF64 probe refuses it, so no filter takes it
    EXPECT_EQ(l.error, 2048);
    EXPECT_FALSE(load(name).opened);
}

// Files of other tools open sample-exact against the tools' own decode.
TEST_F(WavFilter, ForeignFilesOpenSampleExact) {
    struct Case {
        const char* tool;
        const char* options;
        int bits;
        int channels;
        bool rf64;
    } cases[] = {
        {"sox", "-b 8 -e unsigned-integer", 8, 2, false},
        {"sox", "-b 16 -e signed-integer", 16, 2, false},
        {"sox", "-b 24 -e signed-integer", 24, 1, false},
        {"sox", "-b 32 -e signed-integer", 32, 2, false},
        {"sox", "-b 32 -e floating-point", 32, 2, false},
        {"sox", "-b 64 -e floating-point", 64, 1, false},
        {"sox", "-b 16 -e signed-integer", 16, 6, false}, // extensible 5.1
        {"ffmpeg", "-c:a pcm_s24le -rf64 always", 24, 2, true},
        {"ffmpeg", "-c:a pcm_s16le", 16, 2, false},
        {"ffmpeg", "-c:a pcm_f32le", 32, 1, false},
        {"sndfile", "-pcmu8", 8, 2, false},
        {"sndfile", "-pcm24", 24, 2, false},
        {"sndfile", "-pcm32", 32, 1, false},
        {"sndfile", "-float64", 64, 2, false},
        {"sndfile", "-pcm16", 16, 2, true},
    };
    const std::string in = dir.path("in.wav");
    const std::string ref = dir.path("ref.f64");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.options + " ch=" + std::to_string(c.channels));
        const std::string ch = std::to_string(c.channels);
        if (std::string(c.tool) == "sox") {
            run("sox -R -n -r 44100 -c " + ch + " " + c.options + " " + in +
                " synth 0.3 sine 440 sine 1234 sine 97 sine 5000 sine 300 sine 777 gain -2");
            run("sox " + in + " -t f64 " + ref);
        } else if (std::string(c.tool) == "ffmpeg") {
            run("ffmpeg -y -f lavfi -i sine=frequency=440:duration=0.3:sample_rate=44100 -ac " + ch + " " +
                c.options + " " + in);
            run("ffmpeg -y -i " + in + " -f f64le -c:a pcm_f64le " + ref);
        } else {
            // libsndfile writes from a float source; its RF64 goes by the name's extension.
            const std::string source = dir.path("source.wav");
            const std::string written = dir.path(c.rf64 ? "sf.rf64" : "sf.wav");
            run("sox -R -n -r 44100 -c " + ch + " -b 64 -e floating-point " + source +
                " synth 0.3 sine 440 sine 1234 gain -2");
            run("sndfile-convert " + std::string(c.options) + " " + source + " " + written);
            run("ffmpeg -y -i " + written + " -f f64le -c:a pcm_f64le " + ref);
            std::rename(written.c_str(), in.c_str());
        }
        const std::vector<double> expected = rawDoubles(ref);
        Loaded l = load(in);
        ASSERT_TRUE(l.opened);
        EXPECT_EQ(l.format.numChannels, c.channels);
        EXPECT_EQ(l.format.containerTag, c.rf64 ? 12 : 3);
        if (c.channels == 6) {
            EXPECT_EQ(l.format.channelMask, 0x3Full << 32);
        }
        ASSERT_EQ(l.samples.size(), expected.size());
        // 32-bit integers and 64-bit floats do not fit a float exactly: within its rounding.
        const double tolerance = c.bits >= 32 ? 1e-7 : 0.0;
        size_t bad = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (std::fabs(double(l.samples[i]) - expected[i]) > tolerance) ++bad;
        EXPECT_EQ(bad, 0u);
    }
}

// Files written here decode to the very samples in sox, ffmpeg and libsndfile.
TEST_F(WavFilter, WrittenFilesDecodeSampleExactInOtherTools) {
    struct Case {
        const char* format;
        int channels;
        double step; // the coded resolution (float: what sox keeps in its 32-bit integers)
    } cases[] = {
        {"WAV[nbits=8,dither=no]", 2, 1.0 / 128},           {"WAV[nbits=16,dither=no]", 2, 1.0 / 32768},
        {"WAV[nbits=24,dither=no]", 1, 1.0 / 8388608},      {"WAVFLT", 2, 1.0 / 16777216},
        {"WAVRF64PCM[nbits=16,dither=no]", 2, 1.0 / 32768},
    };
    const std::string out = dir.path("out.wav");
    const std::string ref = dir.path("ref.f64");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<float> frames(3000 * size_t(c.channels));
        for (size_t i = 0; i < frames.size(); ++i) {
            const double x = 0.9 * std::sin(double(i) * 0.01);
            frames[i] = float(std::round(x / c.step) * c.step);
        }
        ASSERT_TRUE(write(out, c.format, 48000, c.channels, frames));
        for (const std::string& command :
             {"sox " + out + " -t f64 " + ref, "ffmpeg -y -i " + out + " -f f64le -c:a pcm_f64le " + ref}) {
            run(command);
            const std::vector<double> decoded = rawDoubles(ref);
            ASSERT_EQ(decoded.size(), frames.size()) << command;
            size_t bad = 0;
            for (size_t i = 0; i < frames.size(); ++i)
                if (decoded[i] != double(frames[i])) ++bad;
            EXPECT_EQ(bad, 0u) << command;
        }
        // libsndfile's converter rescales integers into floats by 1/32767: ask it for 32-bit
        // integers (an exact shift) or, from a float file, for floats.
        const bool isFloat = std::string(c.format) == "WAVFLT";
        run(std::string("sndfile-convert ") + (isFloat ? "-float32" : "-pcm32") + " -endian=little " + out +
            " " + ref + ".raw");
        const std::vector<uint8_t> bytes = readFileBytes(ref + ".raw");
        ASSERT_EQ(bytes.size(), frames.size() * 4);
        size_t bad = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            int32_t word;
            std::memcpy(&word, bytes.data() + 4 * i, 4);
            float f;
            std::memcpy(&f, &word, 4);
            if ((isFloat ? double(f) : double(word) / 2147483648.0) != double(frames[i])) ++bad;
        }
        EXPECT_EQ(bad, 0u) << "libsndfile";
    }
}

std::string captureChecked(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char piece[4096];
        for (size_t n; (n = fread(piece, 1, sizeof piece, p)) > 0;)
            out.append(piece, n);
        if (pclose(p) != 0) out += "\n(command failed)";
    } else {
        out = "(command failed)";
    }
    return out;
}

// libsndfile reads what is written here without a complaint. (It flags every odd-sized data
// chunk, pad byte or not, so the frame count keeps the data even.)
TEST_F(WavFilter, SndfileInfoReportsNoWarnings) {
    struct Case {
        const char* format;
        int channels;
        uint64_t mask; // front left, right and centre; libsndfile notes a zero mask beyond stereo
    } cases[] = {{"WAV[nbits=16]", 2, 0},
                 {"WAV[nbits=24]", 3, 0x7ull << 32},
                 {"WAV[nbits=8]", 1, 0},
                 {"WAVFLT", 2, 0},
                 {"WAVFLT", 1, 0}};
    // Not RF64: libsndfile wants 0xFFFFFFFF in its 32-bit sizes even when the real size fits, while
    // the sizes written here are the real ones whenever they fit (both forms are valid RF64).
    const std::string out = dir.path("info.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(
            write(out, c.format, 22050, c.channels, std::vector<float>(size_t(778 * c.channels), 0.5f), c.mask));
        const std::string info = captureChecked("sndfile-info " + out);
        EXPECT_NE(info.find("Frames      : 778"), std::string::npos) << info;
        for (const char* bad : {"***", "Warning", "warning", "Error", "(command failed)", "hould be"})
            EXPECT_EQ(info.find(bad), std::string::npos) << info;
    }
}

// The 32-bit data size 0xFFFFFFFF defers to ds64, here on a sparse 6 GB file.
TEST_F(WavFilter, Rf64SizesComeFromDs64) {
    const int64_t dataBytes = 6000000000;
    std::vector<uint8_t> v;
    putId(v, "RF64");
    put32(v, 0xFFFFFFFFu);
    putId(v, "WAVE");
    putId(v, "ds64");
    put32(v, 28);
    for (uint64_t x : {uint64_t(dataBytes + 72), uint64_t(dataBytes), uint64_t(dataBytes / 4)})
        for (int i = 0; i < 8; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    put32(v, 0);
    putId(v, "fmt ");
    put32(v, 16);
    put16(v, 1), put16(v, 2), put32(v, 48000), put32(v, 192000), put16(v, 4), put16(v, 16);
    putId(v, "data");
    put32(v, 0xFFFFFFFFu);
    const std::string name = dir.path("big.wav");
    writeFileBytes(name, v);
    _HFile* s = ZKIO_Open(name.c_str(), "u");
    ASSERT_TRUE(s);
    ASSERT_TRUE(ZKIO_Truncate(s, int64_t(v.size()) + dataBytes));
    ZKIO_CloseFile(s);
    _audio_format f{};
    int64_t length = 0;
    ASSERT_EQ(AUDIO_ProbeFileEx(name.c_str(), "AUTO", &f, &length, nullptr), 1);
    EXPECT_EQ(length, dataBytes / 4);
    EXPECT_EQ(f.containerTag, 12);
}

} // namespace
