#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "support/python_tool.h"
#include "zavokit/zk_g711.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes interleaved samples through the file handle; answers the format the writer reported.
_audio_format writeText(const std::string& path, const std::string& tag, const std::vector<float>& samples,
                        int channels, int bits = 16) {
    _audio_format fmt{};
    AUDIO_FormatEx(&fmt, 8000, channels, bits);
    int error = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx(path.c_str(), (tag + "[sr=8000]").c_str(), &fmt, 0, &error);
    EXPECT_NE(file, nullptr) << tag << " error " << error;
    if (!file) return fmt;
    const int64_t frames = int64_t(samples.size()) / channels;
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, samples.data(), frames), frames);
    EXPECT_EQ(AUDIO_WriteFinished(file), 1);
    AUDIO_CloseFile(file);
    return fmt;
}

std::vector<float> readText(const std::string& path, const std::string& format, int* error = nullptr,
                            _audio_format* fmtOut = nullptr) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), format.c_str(), error);
    if (!file) return {};
    _audio_format fmt{};
    AUDIO_GetAudioFileFormat(file, &fmt);
    if (fmtOut) *fmtOut = fmt;
    EXPECT_LE(AUDIO_Length(file), 0); // unknown: the text is only counted by reading it
    std::vector<float> out;
    std::vector<float> piece(1000 * size_t(fmt.numChannels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 1000)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * fmt.numChannels);
    EXPECT_DOUBLE_EQ(AUDIO_ReadProgress(file), 100.0);
    AUDIO_CloseFile(file);
    return out;
}

std::string printed(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int64_t roundClamp(double x, double lo, double hi) {
    return int64_t(std::clamp(std::nearbyint(x), lo, hi));
}

// What each value of a tag prints, by the C library's formats.
std::string expectedValue(const std::string& tag, float s) {
    const std::string prefix = tag.substr(0, 3), suffix = tag.substr(3);
    if (prefix == "FLT") {
        char text[400];
        std::snprintf(text, sizeof text, "%17.15f", double(s));
        return text;
    }
    const int n = prefix == "HEX" ? 0 : prefix == "DEC" ? 1 : 2;
    char text[64];
    if (suffix == "8") {
        const signed char v = (signed char)roundClamp(s * 128.0, -128, 127);
        const char* f[] = {"%02hhX", "%hhd", "%03hho"};
        std::snprintf(text, sizeof text, f[n], v);
    } else if (suffix == "8U") {
        const double y = std::nearbyint(s * 128.0);
        const unsigned char v = (unsigned char)(y > 127 ? 255 : y < -128 ? 0 : int(y) + 128);
        const char* f[] = {"%02hhX", "%hhu", "%03hho"};
        std::snprintf(text, sizeof text, f[n], v);
    } else if (suffix == "16") {
        const short v = short(roundClamp(s * 32768.0, -32768, 32767));
        const char* f[] = {"%04hX", "%hd", "%06ho"};
        std::snprintf(text, sizeof text, f[n], v);
    } else if (suffix == "32") {
        const int v = int(roundClamp(s * 2147483648.0, -2147483648.0, 2147483647.0));
        const char* f[] = {"%08X", "%d", "%011o"};
        std::snprintf(text, sizeof text, f[n], v);
    } else {
        const int v16 = int(roundClamp(s * 32768.0, -32768, 32767));
        const unsigned char code = suffix == "ALAW" ? ZKALAW_alawfxn(v16) : mulawfxn(v16 / 4);
        const char* f[] = {"%02hhX", "%hhu", "%03hho"};
        std::snprintf(text, sizeof text, f[n], code);
    }
    return text;
}

// What a reader gives back for a written value.
float expectedRead(const std::string& tag, float s) {
    const std::string suffix = tag.substr(3);
    if (tag == "FLT") return s;
    if (suffix == "8") return float(roundClamp(s * 128.0, -128, 127) / 128.0);
    if (suffix == "8U") {
        const double y = std::nearbyint(s * 128.0);
        return float(((y > 127 ? 255 : y < -128 ? 0 : y + 128) - 128) / 128.0);
    }
    if (suffix == "16") return float(roundClamp(s * 32768.0, -32768, 32767) / 32768.0);
    if (suffix == "32") return float(double(roundClamp(s * 2147483648.0, -2147483648.0, 2147483647.0)) / 2147483648.0);
    const int v16 = int(roundClamp(s * 32768.0, -32768, 32767));
    if (suffix == "ALAW") return float(alaw_table[ZKALAW_alawfxn(v16)] * 8 / 32768.0);
    return float(mulaw_table[mulawfxn(v16 / 4)] * 4 / 32768.0);
}

// The extension the writers expect: the notation in lower case.
std::string extensionOf(const std::string& tag) {
    std::string ext = tag.substr(0, 3);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

const std::vector<std::string> kWritableTags = {
    "HEX8", "HEX8U", "HEX16", "HEXALAW", "HEXULAW", "HEX32", "DEC8", "DEC8U", "DEC16", "DECALAW",
    "DECULAW", "DEC32", "OCT8", "OCT8U", "OCT16", "OCTALAW", "OCTULAW", "OCT32", "FLT"};

class TextSamples : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(TextSamples, HalfScaleInHex16AndSilenceInDec8U) {
    const std::string hex = dir.path("half.hex"), dec = dir.path("zero.dec");
    _audio_format fmt = writeText(hex, "HEX16", {0.5f}, 1);
    EXPECT_EQ(fmt.containerTag, 8);
    EXPECT_EQ(fmt.coderTag, 1);
    EXPECT_EQ(fmt.bitsPerSample, 16);
    EXPECT_EQ(readTextFile(hex), "4000\t\n");
    EXPECT_EQ(readText(hex, "HEX16"), std::vector<float>{0.5f});
    fmt = writeText(dec, "DEC8U", {0.0f, 0.0f}, 2);
    EXPECT_EQ(fmt.coderTag, 5);
    EXPECT_EQ(fmt.bitsPerSample, 8);
    EXPECT_EQ(readTextFile(dec), "128\t128\t\n");
    EXPECT_EQ(readText(dec, "DEC8U[nc=2]"), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(TextSamples, EveryTagPrintsAsTheCLibraryFormatsAndReadsBack) {
    const std::vector<float> samples = {0.0f,   0.5f,     -0.5f,      0.999f, -1.0f,    1.5f,
                                        -1.5f,  1e-5f,    -0.25f,     0.123456f, -0.0078125f, 0.3f,
                                        0.75f,  -0.9999f, 0.0001234f, -0.61f};
    for (const std::string& tag : kWritableTags) {
        const std::string path = dir.path("all_" + tag + "." + extensionOf(tag));
        writeText(path, tag, samples, 2);
        std::string expected;
        for (size_t i = 0; i < samples.size(); ++i) {
            expected += expectedValue(tag, samples[i]) + "\t";
            if (i % 2 == 1) expected += "\n";
        }
        EXPECT_EQ(readTextFile(path), expected) << tag;
        _audio_format fmt{};
        const std::vector<float> back = readText(path, tag + "[nc=2]", nullptr, &fmt);
        ASSERT_EQ(back.size(), samples.size()) << tag;
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(back[i], expectedRead(tag, samples[i])) << tag << " " << samples[i];
    }
}

TEST_F(TextSamples, FloatsPrintAsTheCLibraryPrintsThem) {
    // Many magnitudes, halfway cases of the fifteenth decimal, signed zeros and values beyond 8.
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> bits(0, 0xFFFFFFFFu);
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 7.99999f, 8.0f, -8.0f, 1e10f, -3e38f, 0x1p-50f,
                                 0x1p-16f, 0x1p-17f, 0x1p-20f, 0x1p-30f, 1e-15f, 5e-16f, 1e-45f};
    while (values.size() < 20000) {
        uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (!std::isfinite(f)) continue;
        // Mostly audio-sized values.
        int exponent = 0;
        values.push_back(values.size() % 4 == 0 ? f : std::ldexp(std::frexp(f, &exponent), -int(b % 40)));
    }
    const std::string path = dir.path("many.flt");
    writeText(path, "FLT", values, 1);
    std::string expected;
    for (float v : values)
        expected += expectedValue("FLT", v) + "\t\n";
    EXPECT_EQ(readTextFile(path), expected);
}

TEST_F(TextSamples, NumpyFilesReadSampleExactAndNumpyParsesOurs) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> word(-32768, 32767);
    std::vector<float> values(4000);
    std::vector<float> ints(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        ints[i] = float(word(rng));
        values[i] = ints[i] / 32768.0f;
    }
    const std::string raw = dir.path("v.f32");
    writeFloatFile(raw, ints);
    struct Case {
        const char* tag;
        const char* numpyFormat;
        int base;
    } cases[] = {{"HEX16", "%04X", 16}, {"DEC16", "%d", 10}, {"OCT16", "%06o", 8}};
    for (const Case& c : cases) {
        // numpy writes two frames a line, 16-bit values as their unsigned bits in hex and octal.
        const std::string theirs = dir.path(std::string("np_") + c.tag + ".txt");
        ASSERT_EQ(runNumpy("v=np.fromfile(sys.argv[1],dtype=np.float32).astype(np.int64)\n"
                           "if sys.argv[3]!='%d': v=v&0xFFFF\n"
                           "np.savetxt(sys.argv[2],v.reshape(-1,2),fmt=sys.argv[3],delimiter='\\t')\n",
                           {raw, theirs, c.numpyFormat}),
                  0)
            << "python3 with numpy is a test dependency";
        EXPECT_EQ(readText(theirs, std::string(c.tag) + "[nc=2]"), values) << c.tag;

        const std::string ours = dir.path(std::string("ours.") + extensionOf(c.tag)), parsed = dir.path("parsed.f32");
        writeText(ours, c.tag, values, 2);
        ASSERT_EQ(runNumpy("t=open(sys.argv[1]).read().split()\n"
                           "v=np.array([int(x,int(sys.argv[3])) for x in t])\n"
                           "v=np.where(v>32767,v-65536,v)\n"
                           "v.astype(np.float32).tofile(sys.argv[2])\n",
                           {ours, parsed, std::to_string(c.base)}),
                  0);
        EXPECT_EQ(readFloatFile(parsed), ints) << c.tag;
    }
    // Floating point: numpy reads our text to the very floats written.
    std::uniform_real_distribution<float> real(-1.0f, 1.0f);
    std::vector<float> floats(2000);
    for (float& f : floats) {
        f = real(rng);
        if (std::fabs(f) < 1e-3f) f = 0.5f;
    }
    const std::string flt = dir.path("ours.flt"), parsed = dir.path("parsed.f32");
    writeText(flt, "FLT", floats, 1);
    ASSERT_EQ(runNumpy("np.loadtxt(sys.argv[1],dtype=np.float64).astype(np.float32).tofile(sys.argv[2])\n",
                       {flt, parsed}),
              0);
    EXPECT_EQ(readFloatFile(parsed), floats);
    EXPECT_EQ(readText(flt, "FLT"), floats);
}

TEST_F(TextSamples, MuLawCodesDecodeAsSoxDecodesThem) {
    std::string text;
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) {
        codes[size_t(i)] = uint8_t(i);
        text += printed("%02llX\t\n", i);
    }
    const std::string hex = dir.path("codes.hex"), ul = dir.path("codes.ul"), f32 = dir.path("codes.f32");
    writeTextFile(hex, text);
    writeFileBytes(ul, codes);
    const std::string command = "sox -t ul -r 8000 -c 1 " + ul + " -t f32 " + f32 + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox is a test dependency";
    const std::vector<float> sox = readFloatFile(f32);
    ASSERT_EQ(sox.size(), 256u);
    EXPECT_EQ(readText(hex, "HEXULAW"), sox);
    // And our writer prints the codes of those samples.
    const std::string back = dir.path("back.hex");
    writeText(back, "HEXULAW", sox, 1);
    std::vector<float> again = readText(back, "HEXULAW");
    EXPECT_EQ(again, sox);
}

TEST_F(TextSamples, DetectionReadsBlankSeparatedDecimalsAndHex) {
    const std::string dec = dir.path("numbers.txt"), hex = dir.path("hexes.txt");
    writeTextFile(dec, "12 -7\n300");
    _audio_format fmt{};
    EXPECT_EQ(readText(dec, "TXT[sr=8000]", nullptr, &fmt),
              (std::vector<float>{12 / 32768.0f, -7 / 32768.0f, 300 / 32768.0f}));
    EXPECT_EQ(fmt.containerTag, 8);
    EXPECT_EQ(fmt.coderTag, 1);
    EXPECT_EQ(fmt.bitsPerSample, 16);
    writeTextFile(hex, "7FFF,8000;00ff 1a\r\n");
    EXPECT_EQ(readText(hex, "TXT"), (std::vector<float>{32767 / 32768.0f, -1.0f, 255 / 32768.0f, 26 / 32768.0f}));
    // An explicit type wins over detection; TXT32 reads 32 bits.
    EXPECT_EQ(readText(hex, "TXT[type=dec]"), (std::vector<float>{7 / 32768.0f, 8000 / 32768.0f, 0.0f, 1 / 32768.0f}));
    writeTextFile(dec, "1073741824 -2147483648");
    EXPECT_EQ(readText(dec, "TXT32"), (std::vector<float>{0.5f, -1.0f}));
}

TEST_F(TextSamples, ReaderReportsUnknownLengthAndProgressFromTheBytesParsed) {
    const std::string path = dir.path("long.dec");
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i % 30000) + "\n";
    writeTextFile(path, text);
    _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), "DEC16", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_LE(AUDIO_Length(file), 0);
    std::vector<float> x(50000);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(file, x.data(), 50000), 50000);
    const double middle = AUDIO_ReadProgress(file);
    EXPECT_GT(middle, 0.0);
    EXPECT_LE(middle, 100.0);
    while (AUDIO_ReadIEEEFloat(file, x.data(), 50000) > 0) {
    }
    EXPECT_DOUBLE_EQ(AUDIO_ReadProgress(file), 100.0);
    AUDIO_CloseFile(file);
    EXPECT_EQ(DecTextFormatFilter.numSamples(nullptr), -1);
}

TEST_F(TextSamples, RewindReadsFromTheStartAgain) {
    const std::string path = dir.path("rewind.hex");
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += printed("%04llX\t", (unsigned long long)(i * 7) & 0xFFFF) + "\n";
    writeTextFile(path, text);
    _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), "HEX16", nullptr);
    ASSERT_NE(file, nullptr);
    // Once the handle's own reading stopped its stream is free: the slots directly over it.
    AUDIO_ReadFinished(file);
    _audio_format fmt{};
    AUDIO_FormatEx(&fmt, 8000, 1, 16);
    fmt.coderTag = 1;
    int error = -1;
    void* reader = HexTextFormatFilter.openRead(&HexTextFormatFilter, file, &fmt, "fftag=HEX16", &error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(error, 0);
    std::vector<float> first(30000), second(30000);
    EXPECT_EQ(HexTextFormatFilter.read(reader, first.data(), 20000), 20000);
    EXPECT_GT(HexTextFormatFilter.readProgress(reader), 50.0);
    EXPECT_EQ(HexTextFormatFilter.rewind(reader), 1);
    EXPECT_EQ(HexTextFormatFilter.readProgress(reader), 0.0);
    EXPECT_EQ(HexTextFormatFilter.read(reader, second.data(), 30000), 30000);
    EXPECT_EQ(HexTextFormatFilter.read(reader, second.data(), 10), 0);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 20000, second.begin()));
    EXPECT_EQ(second[29999], float(int16_t(uint16_t((29999 * 7) & 0xFFFF))) / 32768.0f);
    EXPECT_EQ(HexTextFormatFilter.closeRead(reader), 1);
    AUDIO_CloseFile(file);
    _HFile* stream = ZKIO_Open(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(HexTextFormatFilter.probe(stream));
    ZKIO_CloseFile(stream);
}

TEST_F(TextSamples, BadTextIsRefusedOrGivesDefinedSamples) {
    // Binary content fails the census.
    const std::string binary = dir.path("binary.txt");
    writeFileBytes(binary, {0x00, 0x01, 0xff, 0x80, '1', '2', ' '});
    int error = 0;
    EXPECT_TRUE(readText(binary, "TXT", &error).empty());
    EXPECT_NE(error, 0);
    // Words are mostly letters beyond the hex digits.
    const std::string words = dir.path("words.txt");
    writeTextFile(words, "hello world, this is not a list of numbers\n");
    EXPECT_TRUE(readText(words, "DEC16").empty());
    // An empty file: the handle refuses it, and so does the filter when the handle lets it through.
    const std::string empty = dir.path("empty.txt");
    writeTextFile(empty, "");
    EXPECT_TRUE(readText(empty, "TXT", &error).empty());
    EXPECT_EQ(error, AUDIOFILE_ERROR_EMPTY);
    LogCapture log;
    testing::internal::CaptureStdout();
    _AUDIOFILE* file = AUDIO_LoadFileEx(empty.c_str(), "TXT[io-checkhfile=0]", &error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.contains("EMPTY TXT FILE"));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(error, AUDIOFILE_ERROR_EMPTY);

    // Values beyond the coding wrap to its width, as the C library's conversions store them; tokens
    // longer than 256 characters go on as the next token.
    const std::string wide = dir.path("wide.dec");
    writeTextFile(wide, "70000 -1 99999999999999999999999999 " + std::string(300, '1') + " 40000\n");
    const std::vector<float> w = readText(wide, "DEC16");
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[0], 4464 / 32768.0f);
    EXPECT_EQ(w[1], -1 / 32768.0f);
    EXPECT_EQ(w[2], -1 / 32768.0f); // saturated, then cut to 16 bits
    EXPECT_EQ(w[3], -1 / 32768.0f);
    EXPECT_EQ(w[4], -1 / 32768.0f); // the 44 left over, saturated too
    EXPECT_EQ(w[5], -25536 / 32768.0f);

    // Tokens that do not convert read as 0.0, with one warning for the file giving the count.
    const std::string mixed = dir.path("mixed.dec");
    writeTextFile(mixed, "5 - 6 + 7 .\n");
    {
        LogCapture log;
        EXPECT_EQ(readText(mixed, "DEC16"),
                  (std::vector<float>{5 / 32768.0f, 0.0f, 6 / 32768.0f, 0.0f, 7 / 32768.0f, 0.0f}));
        int warnings = 0;
        for (const std::string& line : log.lines())
            if (line.find("did not convert") != std::string::npos) {
                ++warnings;
                EXPECT_NE(line.find("3 values"), std::string::npos) << line;
            }
        EXPECT_EQ(warnings, 1);
    }

    // One megabyte of digits without a separator: 256-character tokens, never a hang.
    const std::string token = dir.path("token.dec");
    writeTextFile(token, std::string(1 << 20, '7'));
    const std::vector<float> t = readText(token, "DEC16");
    EXPECT_EQ(t.size(), size_t(((1 << 20) + 255) / 256));
    for (float v : t)
        ASSERT_EQ(v, -1 / 32768.0f);
    // A partial last frame is dropped.
    const std::string odd = dir.path("odd.dec");
    writeTextFile(odd, "1 2 3");
    EXPECT_EQ(readText(odd, "DEC16[nc=2]"), (std::vector<float>{1 / 32768.0f, 2 / 32768.0f}));
}

} // namespace

namespace {

TEST(TextSampleFilters, DescriptorsAsListed) {
    struct Case {
        const _sAUDIOFormatFilter* filter;
        const char* name;
        const char* dialog;
        const char* label;
        const char* extensions;
        uint32_t capabilities, flags;
        int tags;
    } cases[] = {
        {&FltTextFormatFilter, "Text IEEE Float", "Arquivo Texto (*.oct)|*.oct", "Float bits Text Sound File (*.hex)",
         "|flt|", 0x3BFFFFC2, 0x3, 1},
        {&OctTextFormatFilter, "Text Octal", "Arquivo Texto (*.oct)|*.oct", "Octal Text Sound File (*.oct)", "|oct|",
         0x3FFFFFC2, 0x3, 6},
        {&DecTextFormatFilter, "Text Decimal", "Arquivo Texto (*.dec)|*.dec", "Decimal Text Sound File (*.dec)",
         "|dec|", 0x3FFFFFC2, 0x3, 6},
        {&HexTextFormatFilter, "Text Hexadecimal", "Arquivo Texto (*.hex)|*.hex",
         "Hexadecimal Text Sound File (*.hex)", "|hex|", 0x3FFFFFC2, 0x3, 6},
        {&TxtTextFormatFilter, "Text File (Auto-Detect)", "Arquivo Texto (*.txt)|*.txt", "Text Sound File (*.txt)",
         "|txt|", 0x3BFFFFC2, 0x1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.filter->name, c.name);
        EXPECT_STREQ(c.filter->fileDialogFilter, c.dialog);
        EXPECT_STREQ(c.filter->fileTypeLabel, c.label);
        EXPECT_STREQ(c.filter->extensions, c.extensions);
        EXPECT_EQ(c.filter->mimeTypes, nullptr);
        EXPECT_EQ(c.filter->capabilities, c.capabilities);
        EXPECT_EQ(c.filter->flags, c.flags);
        EXPECT_EQ(c.filter->numTags, c.tags);
        EXPECT_EQ(c.filter->blockSize, 8192);
        EXPECT_NE(c.filter->probe, nullptr);
        EXPECT_EQ(c.filter->seekRead, nullptr);
        for (int i = 0; i < c.filter->numTags; ++i)
            EXPECT_EQ(c.filter->tags[i].containerTag, 8);
    }
    EXPECT_STREQ(DecTextFormatFilter.tags[3].name, "DECALAW");
    EXPECT_STREQ(DecTextFormatFilter.tags[3].description, "Demical / a-Law companding");
    EXPECT_STREQ(HexTextFormatFilter.tags[4].description, "Hexadecimal / μ-Law companding");
    EXPECT_EQ(HexTextFormatFilter.tags[5].coderTag, 2);
    EXPECT_EQ(HexTextFormatFilter.tags[5].capabilities, 0x08FFFF80u);
    EXPECT_STREQ(TxtTextFormatFilter.tags[0].description, "-");
    EXPECT_EQ(TxtTextFormatFilter.tags[0].capabilities, 0x09FFFF80u);
    EXPECT_STREQ(FltTextFormatFilter.tags[0].description, "Floating Point / 32 bits IEEE Float PCM");
}

} // namespace
