// TTA files: ffmpeg's and audiotools' files read sample-exact, ours decode sample-exact in both,
// the writer's conversions and limits, and damaged files refused with the codec's error text.
#include "support/file_fixtures.h"
#include "support/file_load.h"
#include "support/log_capture.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_tta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Integer-valued frames of `bits`, full scale, a tone with noise.
std::vector<float> testFrames(int frames, int channels, int bits) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    const double scale = double(int64_t(1) << (bits - 1));
    uint32_t x = 7;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            double s = 0.7 * std::sin(0.003 * i * (c + 1)) + (double(x >> 8) / 16777216.0 - 0.5) * 0.2;
            if (i % 5000 < 3) s = (i % 2) ? 1.0 : -1.0; // full-scale steps
            double q = std::floor(s * scale);
            q = std::min(scale - 1, std::max(-scale, q));
            v[size_t(i) * channels + c] = float(q / scale);
        }
    return v;
}

bool save(const std::string& name, const char* formatText, int rate, int channels, int bits,
          const std::vector<float>& frames, int64_t announce = -1) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    f.coderTag = 1;
    int err = 0;
    const int64_t n = int64_t(frames.size()) / channels;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, announce < 0 ? n : announce, &err);
    if (!file) return false;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

int countLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& l : log.lines())
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

struct Shape {
    int bits;
    int channels;
};

class TtaFiles : public ::testing::TestWithParam<Shape> {};

TEST_P(TtaFiles, ReadOthersAndOthersReadOurs) {
    const Shape s = GetParam();
    ScratchDir dir;
    const int frames = 100000;
    const std::vector<float> source = testFrames(frames, s.channels, s.bits);
    const std::string wav = dir.path("src.wav");
    ASSERT_TRUE(save(wav, "WAVPCM", 44100, s.channels, s.bits, source));

    // ffmpeg's and audiotools' files read exactly.
    run("ffmpeg -nostdin -y -i " + wav + " -c:a tta " + dir.path("ff.tta"));
    {
        const char* name = "ff.tta";
        const filetest::Loaded got = filetest::load(dir.path(name));
        ASSERT_TRUE(got.opened) << name;
        EXPECT_EQ(got.format.bitsPerSample, s.bits) << name;
        EXPECT_EQ(got.length, frames) << name;
        ASSERT_EQ(got.samples.size(), source.size()) << name;
        EXPECT_TRUE(got.samples == source) << name;
    }

    // Ours decode exactly in both.
    const std::string ours = dir.path("ours.tta");
    ASSERT_TRUE(save(ours, "TTA", 44100, s.channels, s.bits, source));
    const int wantBits = s.bits > 16 ? 24 : 16;
    const char* pcm = wantBits == 24 ? "pcm_s24le" : "pcm_s16le";
    run("ffmpeg -nostdin -y -i " + ours + " -c:a " + pcm + " " + dir.path("ff.wav"));
    {
        const filetest::Loaded got = filetest::load(dir.path("ff.wav"));
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.format.bitsPerSample, wantBits);
        EXPECT_TRUE(got.samples == source);
    }
    // audiotools' own decoder (its encoder does not run on this Python).
    const std::string raw = dir.path("at.raw");
    run("/usr/bin/python3 -c \"import audiotools\np=audiotools.open('" + ours + "').to_pcm()\no=open('" + raw +
        "','wb')\nwhile True:\n f=p.read(4096)\n if f.frames==0: break\n o.write(f.to_bytes(False,True))\"");
    const std::vector<uint8_t> atBytes = readFileBytes(raw);
    const size_t width = size_t(wantBits / 8);
    ASSERT_EQ(atBytes.size(), source.size() * width);
    bool same = true;
    for (size_t i = 0; i < source.size() && same; ++i) {
        int32_t v = 0;
        for (size_t b = 0; b < width; ++b)
            v |= int32_t(atBytes[i * width + b]) << (8 * b);
        v = (v << (32 - wantBits)) >> (32 - wantBits);
        same = float(v) / float(1 << (wantBits - 1)) == source[i];
    }
    EXPECT_TRUE(same);
    const filetest::Loaded back = filetest::load(ours);
    EXPECT_TRUE(back.samples == source);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TtaFiles,
                         ::testing::Values(Shape{8, 1}, Shape{8, 2}, Shape{16, 1}, Shape{16, 2}, Shape{24, 1}, Shape{24, 2}));

std::vector<float> readAll(_TTADecoder* d, int channels) {
    std::vector<float> out, piece(size_t(1000) * channels);
    for (int64_t n; (n = TTADecoderDecode(d, piece.data(), 1000)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * channels);
    return out;
}

TEST(TtaWriter, ConversionsLimitsAndGaps) {
    ScratchDir dir;
    // 1.0, -1.0 and 0.99999 at 16 bits; a 12-bit target also writes 16 bits.
    for (int bits : {16, 12, 8}) {
        const std::string name = dir.path("c" + std::to_string(bits) + ".tta");
        ASSERT_TRUE(save(name, "TTA", 8000, 1, bits, {1.0f, -1.0f, 0.99999f, 2.5f}));
        const filetest::Loaded got = filetest::load(name);
        EXPECT_EQ(got.format.bitsPerSample, 16);
        EXPECT_EQ(got.samples, (std::vector<float>{32767 / 32768.0f, -1.0f, 32767 / 32768.0f, 32767 / 32768.0f}));
    }
    // Fewer frames than announced: silence up to the announced count.
    const std::string gap = dir.path("gap.tta");
    ASSERT_TRUE(save(gap, "TTA", 8000, 2, 16, {0.5f, -0.5f}, 20000));
    const filetest::Loaded got = filetest::load(gap);
    ASSERT_EQ(got.length, 20000);
    ASSERT_EQ(got.samples.size(), 40000u);
    EXPECT_EQ(got.samples[0], 0.5f);
    EXPECT_EQ(got.samples[39999], 0.0f);
    // More frames than announced are refused.
    EXPECT_FALSE(save(dir.path("more.tta"), "TTA", 8000, 1, 16, std::vector<float>(100, 0.1f), 50));

    // numsamples over 2^31 - 1 and 7 channels do not open.
    _audio_format f{};
    int err = 0;
    AUDIO_FormatEx(&f, 8000, 1, 16);
    EXPECT_EQ(AUDIO_CreateFileEx(dir.path("big.tta").c_str(), "TTA", &f, int64_t(1) << 31, &err), nullptr);
    AUDIO_FormatEx(&f, 8000, 7, 16);
    EXPECT_EQ(AUDIO_CreateFileEx(dir.path("seven.tta").c_str(), "TTA", &f, 100, &err), nullptr);
    // The codec itself refuses 7 channels with its text.
    AUDIO_FormatEx(&f, 8000, 1, 16);
    _AUDIOFILE* file = AUDIO_CreateFileEx(dir.path("one.tta").c_str(), "TTA", &f, 1, &err);
    ASSERT_NE(file, nullptr);
    {
        LogCapture log;
        _audio_format seven = f;
        seven.numChannels = 7;
        EXPECT_EQ(TTAEncoderNew(file, 100, seven), nullptr);
        EXPECT_EQ(countLines(log, "TTA: Not compatible file format"), 1);
    }
    const float one = 0.25f;
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, &one, 1), 1);
    EXPECT_NE(AUDIO_CloseFile(file), 0);
}

TEST(TtaReader, RewindProbeAndDamagedFiles) {
    ScratchDir dir;
    const std::vector<float> source = testFrames(50000, 2, 16);
    const std::string good = dir.path("good.tta");
    ASSERT_TRUE(save(good, "TTA", 44100, 2, 16, source));
    const std::vector<uint8_t> bytes = readFileBytes(good);

    _HFile* s = ZKIO_Open(good.c_str(), "r");
    ASSERT_NE(s, nullptr);
    _TTADecoder* d = TTADecoderNew(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TTADecoderLength(d), 50000);
    std::vector<float> first(2000);
    EXPECT_EQ(TTADecoderDecode(d, first.data(), 1000), 1000);
    EXPECT_EQ(TTADecoderReset(d), 1);
    EXPECT_TRUE(readAll(d, 2) == source);
    EXPECT_EQ(TTADecoderDelete(d), 1);
    ZKIO_CloseFile(s);

    // Probing a WAV says no and prints the format text once.
    const std::string wav = dir.path("x.wav");
    ASSERT_TRUE(save(wav, "WAVPCM", 8000, 1, 16, {0.1f, 0.2f}));
    {
        LogCapture log;
        _HFile* w = ZKIO_Open(wav.c_str(), "r");
        EXPECT_FALSE(TTAFormatFilter.probe(w));
        ZKIO_CloseFile(w);
        EXPECT_EQ(countLines(log, "TTA: Not compatible file format"), 1);
    }

    auto header = [](std::vector<uint8_t> b, int at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            b[size_t(at + i)] = uint8_t(value >> (8 * i));
        return b;
    };
    auto fixCrc = [](std::vector<uint8_t> b) {
        // Recomputes the header CRC with a plain bitwise CRC-32.
        uint32_t crc = 0xFFFFFFFFu;
        for (int i = 0; i < 18; ++i) {
            crc ^= b[size_t(i)];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        crc ^= 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i)
            b[size_t(18 + i)] = uint8_t(crc >> (8 * i));
        return b;
    };
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};
    id3.insert(id3.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t> frameCrc = bytes;
    frameCrc[bytes.size() - 10] ^= 0x55;
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        const char* text; // null: opens, but reading fails
    } cases[] = {
        {"header CRC", header(bytes, 10, 48000, 4), "File is corrupted"},
        {"seek table CRC", header(bytes, 24, 1, 1), "File is corrupted"},
        {"frame size past the file", header(header(bytes, 22, 0x7fffff, 4), 22 + 8, 0, 4), "File is corrupted"},
        {"no frames", fixCrc(header(bytes, 14, 0, 4)), "File is corrupted"},
        {"2^32-1 frames", fixCrc(header(bytes, 14, 0xFFFFFFFFu, 4)), "File is corrupted"},
        {"no channels", fixCrc(header(bytes, 6, 0, 2)), "Not compatible file format"},
        {"seven channels", fixCrc(header(bytes, 6, 7, 2)), "Not compatible file format"},
        {"password", fixCrc(header(bytes, 4, 2, 2)), "Password protected file"},
        {"absurd rate", fixCrc(header(bytes, 10, 0x7FFFFFFF, 4)), "Not compatible file format"},
        {"frames the data cannot hold", fixCrc(header(bytes, 14, 50000000, 4)), "File is corrupted"},
        {"ID3v2 past the end", id3, "File is corrupted"},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), "File is corrupted"},
        {"frame CRC", frameCrc, nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = dir.path("bad.tta");
        writeFileBytes(name, c.data);
        LogCapture log;
        _HFile* b = ZKIO_Open(name.c_str(), "r");
        _TTADecoder* bad = TTADecoderNew(b);
        if (c.text) {
            EXPECT_EQ(bad, nullptr) << c.what;
            EXPECT_EQ(countLines(log, std::string("TTA: ") + c.text), 1) << c.what;
        } else {
            ASSERT_NE(bad, nullptr) << c.what;
            std::vector<float> all(size_t(50000) * 2);
            int64_t n = 0, got = 0;
            while ((got = TTADecoderDecode(bad, all.data(), 50000)) > 0)
                n += got;
            EXPECT_EQ(got, -1) << c.what;
            EXPECT_LT(n, 50000) << c.what;
        }
        TTADecoderDelete(bad);
        ZKIO_CloseFile(b);
    }
}

TEST(TtaReader, OpensByAutomaticSelection) {
    ScratchDir dir;
    const std::vector<float> source = testFrames(3000, 1, 16);
    ASSERT_TRUE(save(dir.path("a.wav"), "WAVPCM", 22050, 1, 16, source));
    run("ffmpeg -nostdin -y -i " + dir.path("a.wav") + " -c:a tta " + dir.path("a.tta"));
    const filetest::Loaded got = filetest::load(dir.path("a.tta"));
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.format.containerTag, 25);
    EXPECT_EQ(got.format.sampleRate, 22050);
    EXPECT_TRUE(got.samples == source);
}

} // namespace
