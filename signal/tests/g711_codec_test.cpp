#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_g711.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class G711 : public testing::Test {
  protected:
    void SetUp() override { AUDIO_InitializeCodecs(); }
    void TearDown() override { AUDIO_FinalizeCodecs(); }
};

std::vector<float> run(bool encoder, const char* codec, const void* in, int count) {
    std::vector<float> floats(static_cast<size_t>(count));
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    int n = count, b = count;
    if (encoder) {
        _AUDIOCODER* e = AUDIOCODER_Create(nullptr, "%s", codec);
        EXPECT_EQ(AUDIOCODER_Encode(e, static_cast<const float*>(in), &n, bytes.data(), &b, nullptr), 1);
        AUDIOCODER_Destroy(e);
        for (int i = 0; i < b; ++i)
            floats[size_t(i)] = bytes[size_t(i)];
    } else {
        _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "%s", codec);
        EXPECT_EQ(AUDIODECOD_Decode(d, static_cast<const uint8_t*>(in), &b, floats.data(), &n, 0, true), 1);
        AUDIODECOD_Destroy(d);
    }
    EXPECT_EQ(n, count);
    EXPECT_EQ(b, count);
    return floats;
}

// sox's 16-bit decoding of all 256 codes of a law ("a-law", "u-law").
std::vector<int16_t> soxDecode(const char* encoding) {
    const fs::path dir = fs::temp_directory_path() / ("zavo-g711-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream codes(dir / "codes.raw", std::ios::binary);
        for (int c = 0; c < 256; ++c)
            codes.put(char(c));
    }
    const std::string command = std::string("sox -t raw -r 8000 -c 1 -b 8 -e ") + encoding + " '" +
                                (dir / "codes.raw").string() + "' -t raw -e signed-integer -b 16 -L '" +
                                (dir / "values.raw").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::vector<int16_t> values;
    std::ifstream in(dir / "values.raw", std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << "sox is needed: " << command;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        values.push_back(int16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8)));
    return values;
}

TEST_F(G711, EveryCodeDecodesAsSoxDecodesIt) {
    const struct {
        const char* sox;
        const char* codec;
        int16_t (*toWord)(int);
        float (*toFloat)(int);
    } laws[] = {{"a-law", "ALAW", alaw_to_word16, alaw_to_ieeefloat},
                {"u-law", "ULAW", ulaw_to_word16, ulaw_to_ieeefloat}};
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c)
        codes[size_t(c)] = uint8_t(c);
    for (const auto& law : laws) {
        const std::vector<int16_t> expected = soxDecode(law.sox);
        ASSERT_EQ(expected.size(), 256u) << law.sox;
        const std::vector<float> decoded = run(false, law.codec, codes.data(), 256);
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(law.toWord(c), expected[size_t(c)]) << law.codec << " code " << c;
            EXPECT_EQ(law.toWord(c + 0x300), expected[size_t(c)]) << "only the low 8 bits count";
            EXPECT_EQ(law.toFloat(c), float(expected[size_t(c)]) / 32768.0f);
            EXPECT_EQ(decoded[size_t(c)], float(expected[size_t(c)]) / 32768.0f)
                << law.codec << " code " << c;
        }
    }
    EXPECT_EQ(ulaw_to_word16(0x00), -32124);
    EXPECT_EQ(ulaw_to_word16(0x80), 32124);
}

TEST_F(G711, SampleCodes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(word16_to_alaw(0), 0xD5);
    EXPECT_EQ(word16_to_alaw(-32768), 0x2A);
    EXPECT_EQ(word16_to_alaw(32767), 0xAA);
    EXPECT_EQ(word16_to_alaw(-1), 0x55);
    EXPECT_EQ(_mulawfxn(0), 0xFF);
    EXPECT_EQ(_mulawfxn(-4), 0x7F);
    EXPECT_EQ(_mulawfxn(1000), 0xCE);
    EXPECT_EQ(_mulawfxn(100000), 0x80);
    EXPECT_EQ(word16_to_ulaw(-32768), 0x00);
    const struct {
        float x;
        uint8_t alaw, ulaw;
    } floats[] = {
        {1.5f, 0xAA, 0x80},      {1.0f, 0xAA, 0x80}, {-1.0f, 0x2A, 0x00}, {-1.5f, 0x2A, 0x00},
        {-0.00001f, 0xD5, 0xFF}, {0.0f, 0xD5, 0xFF}, {nan, 0xD5, 0xFF},
    };
    for (const auto& f : floats) {
        EXPECT_EQ(ieeefloat_to_alaw(f.x), f.alaw) << f.x;
        EXPECT_EQ(ieeefloat_to_ulaw(f.x), f.ulaw) << f.x;
        EXPECT_EQ(run(true, "ALAW", &f.x, 1)[0], float(f.alaw)) << f.x;
        EXPECT_EQ(run(true, "ULAW", &f.x, 1)[0], float(f.ulaw)) << f.x;
    }
}

// The codecs' block loops give the codes of the sample functions for every 16-bit value and for
// values between and beyond them; every reconstruction value codes back to itself.
TEST_F(G711, CodecsMatchTheSampleFunctions) {
    std::vector<float> values;
    for (int x = -32768; x <= 32767; ++x)
        values.push_back(float(x) / 32768.0f);
    for (int x = -40000; x <= 40000; x += 7)
        values.push_back((float(x) + 0.6f) / 32768.0f);
    const std::vector<float> alaw = run(true, "ALAW", values.data(), int(values.size()));
    const std::vector<float> ulaw = run(true, "ULAW", values.data(), int(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(alaw[i], float(ieeefloat_to_alaw(values[i]))) << values[i];
        ASSERT_EQ(ulaw[i], float(ieeefloat_to_ulaw(values[i]))) << values[i];
    }
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(alaw_to_word16(word16_to_alaw(alaw_to_word16(c))), alaw_to_word16(c)) << c;
        EXPECT_EQ(ulaw_to_word16(word16_to_ulaw(ulaw_to_word16(c))), ulaw_to_word16(c)) << c;
    }
}

TEST_F(G711, CountsAreClampedWithoutFrameRounding) {
    _audio_format stereo;
    AUDIO_FormatEx(&stereo, 8000, 2, 16);
    _AUDIOCODER* e = AUDIOCODER_Create(&stereo, "ALAW");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(stereo.coderTag, 8);
    EXPECT_EQ(stereo.bitsPerSample, 8);
    const float in[5] = {};
    uint8_t out[3];
    int n = 5, bytes = 3;
    EXPECT_EQ(AUDIOCODER_Encode(e, in, &n, out, &bytes, nullptr), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(bytes, 3);
    AUDIOCODER_Destroy(e);
}

} // namespace
