// Sample format and layout conversion of the device API.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/rtapi_probe.h"

using zavotest::ProbeApi;

namespace {

// One interleaved frame-by-frame conversion of n samples of one channel.
template <class In, class Out> Out convertOne(RtAudioFormat inF, RtAudioFormat outF, const void* in)
{
    ProbeApi api;
    auto& s = api.stream();
    s.bufferSize = 1;
    s.mode = RtApi::OUTPUT;
    s.userFormat = inF;
    s.deviceFormat[0] = outF;
    s.nUserChannels[0] = 1;
    s.nDeviceChannels[0] = 1;
    api.plan(RtApi::OUTPUT, 0);
    unsigned char inBuf[8] = {}, outBuf[8] = {};
    std::memcpy(inBuf, in, api.bytes(inF));
    api.convert((char*)outBuf, (char*)inBuf, s.convertInfo[0]);
    Out o{};
    std::memcpy(&o, outBuf, sizeof(Out));
    return o;
}

int32_t from24(const unsigned char* b) { return (int32_t)((uint32_t)b[0] << 8 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 24) >> 8; }

} // namespace

TEST(SampleConvert, FormatBytes)
{
    ProbeApi api;
    const std::pair<RtAudioFormat, unsigned> sizes[] = {{RTAUDIO_SINT8, 1},  {RTAUDIO_SINT16, 2},  {RTAUDIO_SINT24, 3},
                                                        {RTAUDIO_SINT32, 4}, {RTAUDIO_FLOAT32, 4}, {RTAUDIO_FLOAT64, 8}};
    for (auto [f, n] : sizes)
        EXPECT_EQ(api.bytes(f), n);
    EXPECT_TRUE(api.reports.empty());
    EXPECT_EQ(api.bytes(0x40), 0u);
    ASSERT_EQ(api.reports.size(), 1u);
    EXPECT_EQ(api.reports[0].first, RTAUDIO_WARNING);
    EXPECT_EQ(api.reports[0].second, "RtApi::formatBytes: undefined format.");
}

TEST(SampleConvert, SampleRules)
{
    int16_t s16 = -32768;
    EXPECT_EQ((convertOne<int16_t, float>(RTAUDIO_SINT16, RTAUDIO_FLOAT32, &s16)), -1.0f);
    s16 = 32767;
    EXPECT_EQ((convertOne<int16_t, float>(RTAUDIO_SINT16, RTAUDIO_FLOAT32, &s16)), 0.999969482421875f);
    EXPECT_EQ((convertOne<int16_t, double>(RTAUDIO_SINT16, RTAUDIO_FLOAT64, &s16)), 0.999969482421875);

    struct F2I {
        float in;
        int16_t s16;
        int32_t s32;
        int8_t s8;
    };
    const F2I floats[] = {
        {1.0f, 32767, 2147483647, 127},   {1.5f, 32767, 2147483647, 127},  {-1.5f, -32768, INT32_MIN, -128},
        {-1.0f, -32768, INT32_MIN, -128}, {0.5f / 32768, 1, 32768, 0},     {-0.5f / 32768, -1, -32768, 0},
        {0.0f, 0, 0, 0},                  {NAN, 0, 0, 0},                  {INFINITY, 32767, 2147483647, 127},
    };
    for (const F2I& c : floats) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ((convertOne<float, int16_t>(RTAUDIO_FLOAT32, RTAUDIO_SINT16, &c.in)), c.s16);
        EXPECT_EQ((convertOne<float, int32_t>(RTAUDIO_FLOAT32, RTAUDIO_SINT32, &c.in)), c.s32);
        EXPECT_EQ((convertOne<float, int8_t>(RTAUDIO_FLOAT32, RTAUDIO_SINT8, &c.in)), c.s8);
        const double d = c.in;
        EXPECT_EQ((convertOne<double, int16_t>(RTAUDIO_FLOAT64, RTAUDIO_SINT16, &d)), c.s16);
        EXPECT_EQ((convertOne<double, int32_t>(RTAUDIO_FLOAT64, RTAUDIO_SINT32, &d)), c.s32);
    }
    // Float to packed 24 bit.
    const float one = 1.0f, minus = -1.0f;
    uint32_t packed = convertOne<float, uint32_t>(RTAUDIO_FLOAT32, RTAUDIO_SINT24, &one);
    EXPECT_EQ(from24((unsigned char*)&packed), 8388607);
    packed = convertOne<float, uint32_t>(RTAUDIO_FLOAT32, RTAUDIO_SINT24, &minus);
    EXPECT_EQ(from24((unsigned char*)&packed), -8388608);

    // 24-bit extremes.
    const unsigned char min24[3] = {0x00, 0x00, 0x80}, max24[3] = {0xff, 0xff, 0x7f};
    EXPECT_EQ((convertOne<int32_t, int32_t>(RTAUDIO_SINT24, RTAUDIO_SINT32, min24)), INT32_MIN);
    EXPECT_EQ((convertOne<int32_t, int16_t>(RTAUDIO_SINT24, RTAUDIO_SINT16, min24)), -32768);
    EXPECT_EQ((convertOne<int32_t, int16_t>(RTAUDIO_SINT24, RTAUDIO_SINT16, max24)), 32767);
    EXPECT_EQ((convertOne<int32_t, float>(RTAUDIO_SINT24, RTAUDIO_FLOAT32, min24)), -1.0f);
    // Widening shifts, narrowing truncates toward minus infinity.
    int8_t s8 = -1;
    EXPECT_EQ((convertOne<int8_t, int32_t>(RTAUDIO_SINT8, RTAUDIO_SINT32, &s8)), -16777216);
    int32_t s32 = -1;
    EXPECT_EQ((convertOne<int32_t, int16_t>(RTAUDIO_SINT32, RTAUDIO_SINT16, &s32)), -1);
    s32 = 0x7fffffff;
    EXPECT_EQ((convertOne<int32_t, int8_t>(RTAUDIO_SINT32, RTAUDIO_SINT8, &s32)), 127);
    s16 = 0x1234;
    packed = convertOne<int16_t, uint32_t>(RTAUDIO_SINT16, RTAUDIO_SINT24, &s16);
    EXPECT_EQ(from24((unsigned char*)&packed), 0x123400);
    // Float widening and narrowing.
    const float f = 0.1f;
    EXPECT_EQ((convertOne<float, double>(RTAUDIO_FLOAT32, RTAUDIO_FLOAT64, &f)), (double)0.1f);
    // A format outside the six converts nothing.
    EXPECT_EQ((convertOne<float, int32_t>(RTAUDIO_FLOAT32, 0x40, &f)), 0);
}

TEST(SampleConvert, LosslessPairsRoundTrip)
{
    std::mt19937 rng(7);
    const RtAudioFormat ints[] = {RTAUDIO_SINT8, RTAUDIO_SINT16, RTAUDIO_SINT24, RTAUDIO_SINT32};
    const int bits[] = {8, 16, 24, 32};
    const RtAudioFormat wider[] = {RTAUDIO_SINT32, RTAUDIO_FLOAT64, RTAUDIO_FLOAT32};
    for (int a = 0; a < 4; ++a) {
        for (RtAudioFormat w : wider) {
            if (w == RTAUDIO_FLOAT32 && bits[a] > 24)
                continue; // a float holds 24 bits exactly
            if (w == RTAUDIO_SINT32 && bits[a] == 32)
                continue;
            SCOPED_TRACE(std::to_string(bits[a]) + " via " + std::to_string(w));
            for (int i = 0; i < 200; ++i) {
                int64_t v = (int64_t)(rng() % (1ull << bits[a])) - (1ll << (bits[a] - 1));
                if (i == 0)
                    v = -(1ll << (bits[a] - 1));
                if (i == 1)
                    v = (1ll << (bits[a] - 1)) - 1;
                unsigned char in[8] = {}, mid[8] = {}, back[8] = {};
                const int32_t v32 = (int32_t)v;
                std::memcpy(in, &v32, 4);
                double midValue = convertOne<double, double>(ints[a], w, in);
                std::memcpy(mid, &midValue, 8);
                int64_t out = convertOne<int64_t, int64_t>(w, ints[a], mid);
                std::memcpy(back, &out, 8);
                int32_t got;
                if (bits[a] == 24)
                    got = from24(back);
                else if (bits[a] == 8)
                    got = (int8_t)back[0];
                else if (bits[a] == 16)
                    got = (int16_t)(back[0] | back[1] << 8);
                else
                    std::memcpy(&got, back, 4);
                ASSERT_EQ(got, v32);
            }
        }
    }
}

TEST(SampleConvert, PlanInterleavedToNonInterleavedAtFirstChannel)
{
    ProbeApi api;
    auto& s = api.stream();
    s.bufferSize = 4;
    s.mode = RtApi::OUTPUT;
    s.userFormat = RTAUDIO_FLOAT32;
    s.deviceFormat[0] = RTAUDIO_SINT16;
    s.userInterleaved = true;
    s.deviceInterleaved[0] = false;
    s.nUserChannels[0] = 2;
    s.nDeviceChannels[0] = 4;
    api.plan(RtApi::OUTPUT, 1);
    const auto& info = s.convertInfo[0];
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.inOffset, (std::vector<int>{0, 1}));
    EXPECT_EQ(info.outOffset, (std::vector<int>{4, 8}));
    EXPECT_EQ(info.inJump, 2);
    EXPECT_EQ(info.outJump, 1);

    const float in[8] = {0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f, 0.0f, 0.125f};
    int16_t out[16];
    std::fill(std::begin(out), std::end(out), (int16_t)77);
    api.convert((char*)out, (char*)in, s.convertInfo[0]);
    const int16_t expected[16] = {77, 77, 77, 77, 16384, 8192, 32767, 0, -16384, -8192, -32768, 4096, 77, 77, 77, 77};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    // Capture side: the device side is the source and its offsets shift.
    ProbeApi cap;
    auto& c = cap.stream();
    c.bufferSize = 4;
    c.mode = RtApi::INPUT;
    c.userFormat = RTAUDIO_FLOAT32;
    c.deviceFormat[1] = RTAUDIO_SINT16;
    c.deviceInterleaved[1] = true;
    c.nUserChannels[1] = 2;
    c.nDeviceChannels[1] = 4;
    cap.plan(RtApi::INPUT, 1);
    EXPECT_EQ(c.convertInfo[1].inOffset, (std::vector<int>{1, 2}));
    EXPECT_EQ(c.convertInfo[1].outOffset, (std::vector<int>{0, 1}));
    EXPECT_EQ(c.convertInfo[1].inJump, 4);
    EXPECT_EQ(c.convertInfo[1].outJump, 2);
}

TEST(SampleConvert, DuplexSharedDeviceBufferIsClearedBeyondTheUserChannels)
{
    for (bool deviceInterleaved : {true, false}) {
        SCOPED_TRACE(deviceInterleaved);
        ProbeApi api;
        auto& s = api.stream();
        s.bufferSize = 3;
        s.mode = RtApi::DUPLEX;
        s.userFormat = RTAUDIO_FLOAT32;
        s.deviceFormat[0] = RTAUDIO_SINT16;
        s.deviceInterleaved[0] = deviceInterleaved;
        s.nUserChannels[0] = 2;
        s.nDeviceChannels[0] = 6;
        api.plan(RtApi::OUTPUT, 0);
        std::vector<int16_t> device(18, 1234);
        s.deviceBuffer = (char*)device.data();
        const float in[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        api.convert(s.deviceBuffer, (char*)in, s.convertInfo[0]);
        int fed = 0, silent = 0;
        for (int16_t v : device) {
            fed += v == 16384;
            silent += v == 0;
        }
        EXPECT_EQ(fed, 6);
        EXPECT_EQ(silent, 12);
        s.deviceBuffer = nullptr;
    }
}

TEST(SampleConvert, ByteSwap)
{
    ProbeApi api;
    unsigned char b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = (unsigned char)i;
    api.swap((char*)b, 2, RTAUDIO_SINT16);
    EXPECT_EQ((std::vector<int>(b, b + 4)), (std::vector<int>{1, 0, 3, 2}));
    for (int i = 0; i < 16; ++i)
        b[i] = (unsigned char)i;
    api.swap((char*)b, 2, RTAUDIO_SINT24);
    EXPECT_EQ((std::vector<int>(b, b + 7)), (std::vector<int>{2, 1, 0, 5, 4, 3, 6}));
    for (int i = 0; i < 16; ++i)
        b[i] = (unsigned char)i;
    api.swap((char*)b, 1, RTAUDIO_FLOAT32);
    api.swap((char*)b + 4, 1, RTAUDIO_FLOAT64);
    EXPECT_EQ((std::vector<int>(b, b + 13)), (std::vector<int>{3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4, 12}));
    api.swap((char*)b, 4, RTAUDIO_SINT8);
    EXPECT_EQ(b[0], 3);
}

// Float to 16 bit agrees with sox on the same raw data, except exact half steps (ours round away
// from zero, sox to even or up).
TEST(SampleConvert, FloatToInt16MatchesSox)
{
    const std::string dir = std::filesystem::temp_directory_path().string() + "/zavo-sox-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
    const unsigned n = 4096;
    std::vector<float> in(n);
    for (unsigned i = 0; i < n; ++i) {
        float v = dist(rng);
        if (i < 4)
            v = i == 0 ? 1.0f : i == 1 ? -1.0f : i == 2 ? 0.0f : 0.999f;
        in[i] = v;
    }
    {
        std::ofstream f(dir + "/in.f32", std::ios::binary);
        f.write((const char*)in.data(), n * 4);
    }
    const std::string cmd = "sox -D -t raw -e floating-point -b 32 -r 48000 -c 1 " + dir
                            + "/in.f32 -t raw -e signed-integer -b 16 " + dir + "/out.s16";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "sox is needed: " << cmd;
    std::vector<int16_t> sox(n);
    {
        std::ifstream f(dir + "/out.s16", std::ios::binary);
        f.read((char*)sox.data(), n * 2);
        ASSERT_EQ(f.gcount(), (std::streamsize)(n * 2));
    }
    ProbeApi api;
    auto& s = api.stream();
    s.bufferSize = n;
    s.mode = RtApi::OUTPUT;
    s.userFormat = RTAUDIO_FLOAT32;
    s.deviceFormat[0] = RTAUDIO_SINT16;
    s.nUserChannels[0] = 1;
    s.nDeviceChannels[0] = 1;
    api.plan(RtApi::OUTPUT, 0);
    std::vector<int16_t> ours(n);
    api.convert((char*)ours.data(), (char*)in.data(), s.convertInfo[0]);
    int compared = 0;
    for (unsigned i = 0; i < n; ++i) {
        const float y = in[i] * 32768.0f;
        if (std::fabs(y - std::trunc(y)) > 0.499f && std::fabs(y - std::trunc(y)) < 0.501f)
            continue;
        ++compared;
        ASSERT_EQ(ours[i], sox[i]) << "sample " << i << " value " << in[i];
    }
    EXPECT_GT(compared, 4000);
    std::filesystem::remove_all(dir);
}
