#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

class PcmCodecs : public testing::Test {
  protected:
    void SetUp() override { AUDIO_InitializeCodecs(); }
    void TearDown() override { AUDIO_FinalizeCodecs(); }
};

_audio_format format(int channels) {
    _audio_format f;
    return *AUDIO_FormatEx(&f, 48000, channels, 16);
}

std::vector<float> decodeAll(const std::string& codec, const std::vector<uint8_t>& bytes) {
    _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "%s", codec.c_str());
    EXPECT_NE(d, nullptr) << codec;
    if (!d) return {};
    std::vector<float> out(bytes.size());
    int used = int(bytes.size()), n = int(out.size());
    EXPECT_EQ(AUDIODECOD_Decode(d, bytes.data(), &used, out.data(), &n, 0, true), 1);
    out.resize(size_t(n));
    AUDIODECOD_Destroy(d);
    return out;
}

std::vector<uint8_t> encodeAll(const std::string& codec, const std::vector<float>& samples,
                               int channels = 1) {
    _audio_format f = format(channels);
    _AUDIOCODER* e = AUDIOCODER_Create(&f, "%s", codec.c_str());
    EXPECT_NE(e, nullptr) << codec;
    if (!e) return {};
    std::vector<uint8_t> out(samples.size() * 8);
    int n = int(samples.size()), bytes = int(out.size());
    EXPECT_EQ(AUDIOCODER_Encode(e, samples.data(), &n, out.data(), &bytes, nullptr), 1);
    EXPECT_EQ(n, int(samples.size())) << codec;
    out.resize(size_t(bytes));
    AUDIOCODER_Destroy(e);
    return out;
}

TEST_F(PcmCodecs, DecodesFullScaleAndSignConventions) {
    const float max24 = float((1 << 23) - 1) / float(1 << 23);
    const struct {
        const char* codec;
        std::vector<uint8_t> bytes;
        std::vector<float> values;
    } cases[] = {
        {"PCM8U", {0x80, 0x00, 0xFF}, {0.0f, -1.0f, 127.0f / 128.0f}},
        {"PCM8S", {0x80, 0x00, 0x7F, 0xFF}, {-1.0f, 0.0f, 127.0f / 128.0f, -1.0f / 128.0f}},
        {"PCM24", {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, {max24, -1.0f}},
        {"PCM24[bigendian=1]", {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}, {max24, -1.0f}},
        {"PCM16", {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00}, {-1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f}},
        {"PCM16[be=1]", {0x80, 0x00, 0x40, 0x00}, {-1.0f, 0.5f}},
        {"PCM32", {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        {"PCM32[motorola=1]", {0xC0, 0x00, 0x00, 0x00}, {-0.5f}},
        {"PCMFLT32[bigendian=1]", {0x3F, 0x00, 0x00, 0x00}, {0.5f}},
        {"PCMFLT64", {0, 0, 0, 0, 0, 0, 0xE0, 0xBF}, {-0.5f}},
        {"PCMFLT64[bigendian=1]", {0x3F, 0xD0, 0, 0, 0, 0, 0, 0}, {0.25f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeAll(c.codec, c.bytes), c.values) << c.codec;
}

TEST_F(PcmCodecs, ByteOrderOptions) {
    const struct {
        const char* params;
        bool big;
    } cases[] = {
        {"", false},
        {"bigendian=1", true},
        {"be=1", true},
        {"motorola=1", true},
        {"bigendian=1,be=0", false},
        {"bigendian=1,motorola=0", false},
        {"be=1,motorola=0", false},
        {"bigendian=0,be=1", true},
        {"be=0,motorola=1", true},
        {"bigendian=1,be=0,motorola=1", true},
    };
    for (const auto& c : cases) {
        const std::string codec = std::string("PCM16[dither=no,") + c.params + "]";
        const std::vector<uint8_t> expected =
            c.big ? std::vector<uint8_t>{0x12, 0x34} : std::vector<uint8_t>{0x34, 0x12};
        EXPECT_EQ(encodeAll(codec, {float(0x1234) / 32768.0f}), expected) << c.params;
        EXPECT_EQ(decodeAll(codec, {0x12, 0x34}),
                  std::vector<float>{float(c.big ? 0x1234 : 0x3412) / 32768.0f})
            << c.params;
    }
}

TEST_F(PcmCodecs, IntegerEncodersCodeWholeFramesOnly) {
    _audio_format stereo = format(2);
    _AUDIOCODER* e = AUDIOCODER_Create(&stereo, "PCM16");
    ASSERT_NE(e, nullptr);
    const float in[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    uint8_t out[10];
    int n = 5, bytes = 10, side = -1;
    EXPECT_EQ(AUDIOCODER_Encode(e, in, &n, out, &bytes, &side), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(side, 0);
    n = 1, bytes = 10; // less than one frame: nothing, and still a success
    EXPECT_EQ(AUDIOCODER_Encode(e, in, &n, out, &bytes, nullptr), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(bytes, 0);
    AUDIOCODER_Destroy(e);

    // 32-bit and float codecs do not round to frames; the output room limits every codec.
    const struct {
        const char* codec;
        int channels, samples, room, taken;
    } cases[] = {
        {"PCM32", 2, 5, 100, 5}, {"PCMFLT64", 3, 5, 100, 5}, {"PCM24", 3, 8, 100, 6},
        {"PCM8U", 2, 9, 7, 6},   {"PCMFLT32", 1, 9, 7, 1},   {"PCM16", 1, 9, 7, 3},
    };
    for (const auto& c : cases) {
        _audio_format f = format(c.channels);
        _AUDIOCODER* coder = AUDIOCODER_Create(&f, "%s", c.codec);
        ASSERT_NE(coder, nullptr) << c.codec;
        std::vector<float> samples(size_t(c.samples), 0.25f);
        std::vector<uint8_t> room(static_cast<size_t>(c.room));
        int count = c.samples, size = c.room;
        EXPECT_EQ(AUDIOCODER_Encode(coder, samples.data(), &count, room.data(), &size, nullptr), 1);
        EXPECT_EQ(count, c.taken) << c.codec;
        EXPECT_EQ(size, c.taken * AUDIOCODEC_GetMinStreamBytes(coder)) << c.codec;
        AUDIOCODER_Destroy(coder);
    }

    _audio_format none = format(1);
    none.numChannels = 0;
    EXPECT_EQ(AUDIOCODER_Create(&none, "PCM16"), nullptr);
}

TEST_F(PcmCodecs, BigEndianDecodingIsBoundedPerCall) {
    const std::vector<uint8_t> bytes(40000, 0x11);
    std::vector<float> out(20000);
    const struct {
        const char* codec;
        int samples;
    } cases[] = {
        {"PCM16[bigendian=1]", 8192}, {"PCM16", 20000},         {"PCM24[bigendian=1]", 13333},
        {"PCM32[be=1]", 8192},        {"PCMFLT32[be=1]", 8192}, {"PCMFLT64[be=1]", 5000},
    };
    for (const auto& c : cases) {
        _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "%s", c.codec);
        ASSERT_NE(d, nullptr);
        int used = int(bytes.size()), n = int(out.size());
        EXPECT_EQ(AUDIODECOD_Decode(d, bytes.data(), &used, out.data(), &n, 0, false), 1);
        EXPECT_EQ(n, c.samples) << c.codec;
        EXPECT_EQ(used, c.samples * AUDIOCODEC_GetMinStreamBytes(d)) << c.codec;
        AUDIODECOD_Destroy(d);
    }
}

// Values on each codec's grid survive float -> coded -> float exactly, in both byte orders, at
// every length (the vector loops and their scalar tails) and at any byte alignment.
TEST_F(PcmCodecs, GridValuesRoundTripExactly) {
    const struct {
        const char* name;
        int bits; // 0: float codecs, any value
    } codecs[] = {{"PCM8S", 8},  {"PCM8U", 8},    {"PCM16", 16},  {"PCM24", 24},
                  {"PCM32", 32}, {"PCMFLT32", 0}, {"PCMFLT64", 0}};
    std::mt19937 random(11);
    for (const auto& c : codecs) {
        for (const char* order : {"bigendian=0", "bigendian=1"}) {
            const std::string codec = std::string(c.name) + "[dither=no," + order + "]";
            for (int length : {1, 2, 3, 7, 8, 9, 16, 17, 33, 1000}) {
                std::vector<float> values(static_cast<size_t>(length));
                for (float& v : values) {
                    if (c.bits == 0) {
                        v = std::uniform_real_distribution<float>(-4.0f, 4.0f)(random);
                    } else {
                        // 32-bit words are exact floats only with 24 significant bits.
                        const int bits = std::min(c.bits, 24);
                        const int32_t k = std::uniform_int_distribution<int32_t>(
                            -(1 << (bits - 1)), (1 << (bits - 1)) - 1)(random);
                        v = std::ldexp(float(k), 1 - bits);
                    }
                }
                values[0] = -1.0f;
                if (c.bits) values[size_t(length - 1)] = 1.0f - std::ldexp(1.0f, 1 - std::min(c.bits, 24));
                std::vector<uint8_t> coded = encodeAll(codec, values);
                coded.insert(coded.begin(), 0xEE); // decode from an odd address
                EXPECT_EQ(decodeAll(codec, {coded.begin() + 1, coded.end()}), values)
                    << codec << " " << length;
            }
        }
    }
}

// Without dither the fast loops must give exactly what the dither converter of kind "no" gives.
TEST_F(PcmCodecs, UnditheredEncodingMatchesTheConverter) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 1.5f,
                                 -1.5f,
                                 1e30f,
                                 -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 0.5f / 32768.0f,
                                 1.5f / 32768.0f,
                                 2.5f / 32768.0f,
                                 -0.5f / 32768.0f,
                                 -2.5f / 32768.0f,
                                 0.5f / 128.0f,
                                 1.5f / 128.0f,
                                 32767.5f / 32768.0f,
                                 0.5f / 8388608.0f,
                                 3.5f / 8388608.0f,
                                 8388606.5f / 8388608.0f};
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i)
        values.push_back(std::uniform_real_distribution<float>(-1.1f, 1.1f)(random));
    const struct {
        const char* codec;
        int bits;
        bool big;
    } cases[] = {{"PCM8S[dither=no]", 8, false},
                 {"PCM16[dither=no]", 16, false},
                 {"PCM16[dither=no,bigendian=1]", 16, true},
                 {"PCM24[dither=no]", 24, false},
                 {"PCM24[dither=no,be=1]", 24, true}};
    for (const auto& c : cases) {
        _AUDIODITHER* d = AUDIODITHER_Create(1, c.bits, AUDIODITHER_NONE);
        const int width = c.bits / 8;
        std::vector<uint8_t> expected(values.size() * size_t(width));
        ASSERT_EQ(AUDIODITHER_ConvertBuffer(d, values.data(), expected.data(), int(values.size())),
                  int(expected.size()));
        AUDIODITHER_Destroy(d);
        if (c.big)
            for (auto at = expected.begin(); at != expected.end(); at += width)
                std::reverse(at, at + width);
        EXPECT_EQ(encodeAll(c.codec, values), expected) << c.codec;
    }
}

TEST_F(PcmCodecs, DitherKinds) {
    // An unknown kind means no dither; a dithering kind stays within one step of the value.
    const std::vector<float> steady(4000, 1000.25f / 32768.0f);
    for (const char* codec : {"PCM16[dither=bogus]", "PCM16[dither=no]"})
        EXPECT_EQ(decodeAll("PCM16", encodeAll(codec, steady)), std::vector<float>(4000, 1000.0f / 32768.0f))
            << codec;
    for (const char* codec : {"PCM16[dither=rectangular]", "PCM16[dither=triangular]", "PCM16"}) {
        const std::vector<float> back = decodeAll("PCM16", encodeAll(codec, steady));
        double sum = 0;
        for (float v : back) {
            EXPECT_GE(v * 32768.0f, 999.0f) << codec;
            EXPECT_LE(v * 32768.0f, 1002.0f) << codec;
            sum += v * 32768.0;
        }
        EXPECT_NEAR(sum / double(back.size()), 1000.25, 0.1) << codec;
    }
    // The unsigned codec stores the dithered value offset by 128.
    const std::vector<uint8_t> u8 = encodeAll("PCM8U[dither=rectangular]", std::vector<float>(64, 0.5f));
    for (uint8_t b : u8)
        EXPECT_NEAR(int(b), 0xC0, 1);
}

} // namespace
