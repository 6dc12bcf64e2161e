#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/kio_scratch.h"
#include "zavokit/zk_blosc.h"
#include "zavokit/zk_dict.h"
#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_text.h"

namespace {

_HFile* memoryOf(const std::string& text) {
    return ZKIO_CreateMemoryStream("mem", text.data(), text.size());
}

} // namespace

TEST(IniFile, ReadsLinkFilesCaseInsensitivelyFromAStream) {
    const std::string text =
        "\xEF\xBB\xBF[ZAVO]\r\nversion = 2\r\n; comment\n\n[zavo.link]\naudiofile=\"take 1.wav\"\n"
        "audiotag=PCM16\naudioparam=sr=8000,nc=1\nAudioTag=ignored\n# end\n";
    _HFile* f = memoryOf(text);
    char six[6];
    ASSERT_EQ(ZKIO_ReadData(f, six, 6), 6); // a probe reads a few bytes first
    EXPECT_EQ(ZKINIFILE_ReadIntegerValueFromHandle(f, "zavo", "version", 0), 2);
    EXPECT_EQ(ZKIO_FilePosition(f), 6); // position put back
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(f);
    ASSERT_NE(ini, nullptr);
    EXPECT_TRUE(ZKINIFILE_ExistSection(ini, "Zavo.Link"));
    EXPECT_TRUE(ZKINIFILE_ExistSectionKey(ini, "zavo.link", "AUDIOFILE"));
    EXPECT_FALSE(ZKINIFILE_ExistSectionKey(ini, "zavo", "audiofile"));
    EXPECT_STREQ(ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audiofile", "invalid://"), "take 1.wav");
    EXPECT_STREQ(ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audiotag", "AUTO"),
                 "PCM16"); // first one counts
    EXPECT_STREQ(ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audioparam", ""), "sr=8000,nc=1");
    EXPECT_STREQ(ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audioformat", "none"), "none");
    const char* b = ZKINIFILE_ReadBStringValue(ini, "zavo.link", "audiotag", nullptr);
    EXPECT_EQ(b, ZKINIFILE_ReadBStringValue(ini, "zavo.link", "audiotag", nullptr)); // interned
    EXPECT_EQ(ZKINIFILE_SectionCount(ini), 2);
    EXPECT_STREQ(ZKINIFILE_SectionName(ini, 0), "ZAVO");
    EXPECT_EQ(ZKINIFILE_KeyCount(ini, "zavo.link"), 3);
    EXPECT_STREQ(ZKINIFILE_KeyName(ini, "zavo.link", 2), "audioparam");
    ZKINIFILE_Close(ini);
    ZKIO_CloseFile(f);
}

TEST(IniFile, NumbersAndBrokenFiles) {
    _HFile* f = memoryOf("[n]\na=12\nb=-0x10\nc=12abc\nd=\ne=2.5\nf=1e3\ng=  7  \n");
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(f);
    ASSERT_NE(ini, nullptr);
    struct {
        const char* key;
        int integer;
        double real;
    } cases[] = {{"a", 12, 12},  {"b", -16, -1},  {"c", -1, -1}, {"d", -1, -1},
                 {"e", -1, 2.5}, {"f", -1, 1000}, {"g", 7, 7},   {"missing", -1, -1}};
    for (auto& c : cases) {
        EXPECT_EQ(ZKINIFILE_ReadIntegerValue(ini, "n", c.key, -1), c.integer) << c.key;
        EXPECT_EQ(ZKINIFILE_ReadFloatValue(ini, "n", c.key, -1), c.real) << c.key;
    }
    ZKINIFILE_Close(ini);
    ZKIO_CloseFile(f);

    for (const std::string& broken :
         {std::string("[zavo\nversion=1\n"), std::string("[zavo]\njust words\n"),
          std::string("[zavo]\n=value\n"), std::string("[zavo]\na=1\0b=2\n", 16)}) {
        f = memoryOf(broken);
        EXPECT_EQ(ZKINIFILE_OpenFromHandle(f), nullptr) << broken;
        EXPECT_EQ(ZKINIFILE_ReadIntegerValueFromHandle(f, "zavo", "version", 42), 42);
        ZKIO_CloseFile(f);
    }
    EXPECT_EQ(ZKINIFILE_Open("/no/such/file.zavo"), nullptr);
}

TEST(Dict, ReadsAManifestThroughAnyStream) {
    kiotest::ScratchDir dir;
    const std::string json = R"({"session_uuid":"s-1","audio_uuid":"a1",
        "format":{"sample_rate":48000,"bits_per_sample":16,"num_channels":2,"num_samples":0},
        "blocks_by_channel":["ch0.blk","ch1.blk"],"ratio":0.5,"live":true,"big":1e300,"none":null})";
    kiotest::writeFileText(dir.file("manifest.json"), json);
    for (const std::string& name :
         {dir.file("manifest.json"), "stream://" + dir.file("manifest.json") + "|x=1"}) {
        _ZKDICT* d = ZKDICT_ReadFromJSON(name.c_str());
        ASSERT_NE(d, nullptr) << name;
        EXPECT_STREQ(ZKDICT_GetString(d, "session_uuid"), "s-1");
        EXPECT_EQ(ZKDICT_GetString(d, "format"), nullptr);
        _ZKDICT* format = ZKDICT_GetDict(d, "format");
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(ZKDICT_GetInteger(format, "sample_rate", 0), 48000);
        EXPECT_EQ(ZKDICT_GetInteger(format, "missing", -5), -5);
        _ZKARRAY* blocks = ZKDICT_GetArray(d, "blocks_by_channel");
        ASSERT_EQ(ZKARRAY_Count(blocks), 2);
        EXPECT_STREQ(ZKARRAY_GetString(blocks, 1), "ch1.blk");
        EXPECT_EQ(ZKARRAY_GetString(blocks, 2), nullptr);
        EXPECT_EQ(ZKDICT_KeyType(d, "format"), ZKDICT_KIND_DICTIONARY);
        EXPECT_EQ(ZKDICT_KeyType(d, "blocks_by_channel"), ZKDICT_KIND_ARRAY);
        EXPECT_EQ(ZKDICT_KeyType(d, "ratio"), ZKDICT_KIND_REAL);
        EXPECT_EQ(ZKDICT_KeyType(d, "live"), ZKDICT_KIND_BOOLEAN);
        EXPECT_EQ(ZKDICT_KeyType(d, "none"), ZKDICT_KIND_NULL);
        EXPECT_EQ(ZKDICT_KeyType(d, "nothing"), ZKDICT_KIND_NONE);
        EXPECT_EQ(ZKDICT_GetInteger(d, "ratio", 9), 0);
        EXPECT_EQ(ZKDICT_GetInteger(d, "big", 9), 9); // out of range
        EXPECT_DOUBLE_EQ(ZKDICT_GetReal(d, "ratio", 0), 0.5);
        EXPECT_TRUE(ZKDICT_GetBoolean(d, "live", false));
        EXPECT_EQ(ZKDICT_Count(d), 8);
        ZKDICT_Destroy(format); // not a root: refused, nothing freed
        EXPECT_EQ(ZKDICT_GetInteger(format, "num_channels", 0), 2);
        ZKDICT_Destroy(d);
    }
}

TEST(Dict, BrokenJsonFails) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    for (const std::string& bad : {std::string("{\"a\":1"), std::string("[1,2]"), std::string("{\"a\":tru}"),
                                   std::string(""), std::string("{\"a\":1} x"), "{\"a\":" + deep + "}"}) {
        EXPECT_EQ(ZKDICT_Parse(bad.c_str()), nullptr) << bad.substr(0, 40);
        _HFile* f = memoryOf(bad);
        EXPECT_EQ(ZKDICT_ReadFromHFile(f), nullptr);
        ZKIO_CloseFile(f);
    }
    EXPECT_EQ(ZKDICT_ReadFromJSON("/no/such.json"), nullptr);
    EXPECT_EQ(ZKDICT_Parse(nullptr), nullptr);
}

TEST(Blosc, RoundTripAndBadBlocks) {
    ASSERT_TRUE(ZKBLOSC_IsSupported());
    std::vector<float> samples(8192 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(std::sin(i * 0.01) * 0.5);
    const int64_t raw = static_cast<int64_t>(samples.size() * sizeof(float));
    std::vector<uint8_t> packed(raw);
    const int64_t n = ZKBLOSC_CompressFloatVectorEx(samples.data(), samples.size(), packed.data(), raw,
                                                    "blosclz", samples.size());
    ASSERT_GT(n, 0);
    ASSERT_LT(n, raw);
    std::vector<float> back(samples.size());
    EXPECT_EQ(ZKBLOSC_DecompressData(packed.data(), back.data(), raw), raw);
    EXPECT_EQ(back, samples);
    EXPECT_EQ(ZKBLOSC_DecompressDataEx(packed.data(), n, back.data(), raw), raw);

    EXPECT_EQ(ZKBLOSC_DecompressData(packed.data(), back.data(), raw - 4), 0);      // wrong size
    EXPECT_EQ(ZKBLOSC_DecompressDataEx(packed.data(), n - 1, back.data(), raw), 0); // truncated payload
    std::vector<uint8_t> garbage(64, 0xFF);
    EXPECT_EQ(ZKBLOSC_DecompressDataEx(garbage.data(), garbage.size(), back.data(), raw), 0);
    EXPECT_EQ(ZKBLOSC_CompressFloatVectorEx(samples.data(), samples.size(), packed.data(), raw, "nosuch", 0),
              0);

    // Noise does not compress: it does not fit the raw size, but fits with Blosc's overhead.
    std::mt19937 rng(3);
    for (float& s : samples) {
        const uint32_t x = static_cast<uint32_t>(rng());
        std::memcpy(&s, &x, sizeof s);
    }
    EXPECT_EQ(ZKBLOSC_CompressFloatVectorEx(samples.data(), samples.size(), packed.data(), raw, nullptr, 0),
              0);
    packed.resize(raw + 16);
    const int64_t m =
        ZKBLOSC_CompressFloatVectorEx(samples.data(), samples.size(), packed.data(), raw + 16, nullptr, 0);
    ASSERT_GT(m, 0);
    EXPECT_EQ(ZKBLOSC_DecompressDataEx(packed.data(), m, back.data(), raw), raw);
    EXPECT_EQ(std::memcmp(back.data(), samples.data(), raw), 0);
}

TEST(Text, StripStringAndIntegers) {
    struct {
        const char* in;
        const char* stripped;
    } strips[] = {{"  a b \t\r\n", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}};
    for (auto& c : strips) {
        std::string copy = c.in;
        EXPECT_STREQ(StripString(copy.data()), c.stripped) << '"' << c.in << '"';
    }
    EXPECT_EQ(StripString(nullptr), nullptr);
    struct {
        const char* text;
        int value;
    } ints[] = {{"42", 42},
                {"  -7 rest", -7},
                {"+0x1F", 31},
                {"0x", 0},
                {"abc", 0},
                {nullptr, 0},
                {"99999999999", 2147483647},
                {"-99999999999", -2147483647 - 1}};
    for (auto& c : ints)
        EXPECT_EQ(ZKSTRING_toInteger(c.text), c.value) << (c.text ? c.text : "null");
    EXPECT_DOUBLE_EQ(ZKSTRING_toDouble(" 2.5e1"), 25.0);
    EXPECT_EQ(ZKSTRING_toDouble("x"), 0.0);
}

TEST(Text, ReplaceVariables) {
    auto lookup = [](void*, const char* name, char* out, int size) -> bool {
        const std::string n = name;
        const char* v = n == "normfactor"    ? "0.5"
                        : n == "numsamples"  ? "48000"
                        : n == "long_name_1" ? "L"
                                             : nullptr;
        if (!v) return false;
        std::snprintf(out, size, "%s", v);
        return true;
    };
    struct {
        const char* text;
        int size;
        const char* result; // null: fails
    } cases[] = {
        {"gain[lineargain=$normfactor*0.25]", 64, "gain[lineargain=0.5*0.25]"},
        {"n=$numsamples,m=${long_name_1}x", 64, "n=48000,m=Lx"},
        {"cost $$5 and $ alone", 64, "cost $5 and $ alone"},
        {"$unknown", 64, nullptr},
        {"${normfactor", 64, nullptr},
        {"$normfactor", 3, nullptr}, // "0.5" needs 4 bytes
        {"$normfactor", 4, "0.5"},
    };
    for (auto& c : cases) {
        char buffer[64];
        const char* r = ZKSTRING_ReplaceVariables(c.text, buffer, c.size, lookup, nullptr);
        if (c.result)
            EXPECT_STREQ(r, c.result) << c.text;
        else
            EXPECT_EQ(r, nullptr) << c.text;
    }
}

TEST(Text, CensusPassesNumberFilesAndRejectsBinary) {
    struct {
        const char* name;
        std::string content;
        bool text;    // third == 0 and first >= second
        bool decimal; // first == 0
    } cases[] = {
        {"decimal", "12\t-7\t300\n0\t1\n", true, true},
        {"hex", "7FFF\t8000\n00A1\t0x1F\n", true, false},
        {"octal", "077777\t100000\n", true, true},
        {"float", "0.500000000000000\t-1.000000000000000\n", true, true},
        {"prose", "this is not a list of numbers, only words\n", false, false},
        {"binary", std::string("RIFF\x00\x01\x02\x03WAVE", 12), false, false},
    };
    for (auto& c : cases) {
        _HFile* f = memoryOf(c.content);
        ASSERT_EQ(ZKIO_Seek(f, 2, 0), 1);
        _ZKBLOCKFILECOUNTS counts;
        ASSERT_EQ(ZKIO_GetBlockFileCounts(f, 10240, &counts), 1);
        EXPECT_EQ(ZKIO_FilePosition(f), 2) << c.name; // position put back
        EXPECT_EQ(counts.bytes, static_cast<int64_t>(c.content.size()) - 2);
        EXPECT_EQ(counts.binary == 0 && counts.hexLetters >= counts.otherText, c.text) << c.name;
        if (c.text) {
            EXPECT_EQ(counts.hexLetters == 0, c.decimal) << c.name;
        }
        ZKIO_CloseFile(f);
    }
    EXPECT_TRUE(CharSet[' '] & ZKCHARSET_SEPARATOR);
    EXPECT_TRUE(CharSet['\t'] & ZKCHARSET_SEPARATOR);
    EXPECT_TRUE(CharSet['\n'] & ZKCHARSET_SEPARATOR);
    EXPECT_FALSE(CharSet['5'] & ZKCHARSET_SEPARATOR);
}
