// Float to integer conversion with dither: packing, clipping, kind names, the setting, and the
// noise the kinds add (measured with the signal-processing library's FFT).
#include "zavosignal/audio_dither.h"

#include "vexo/vexo_fft.h"
#include "zavokit/zk_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Packed {
    int bits;
    float x;
    std::vector<unsigned char> bytes;
};

TEST(Dither, PacksWithoutDitherLittleEndian) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Packed> cases = {
        {16, 1.0f, {0xff, 0x7f}},             // 32768 clipped to 32767
        {16, -1.0f, {0x00, 0x80}},            // -32768
        {16, 0.5f, {0x00, 0x40}},             // 16384
        {8, -1.0f, {0x80}},                   // signed 8-bit
        {8, 0.5f, {0x40}},                    //
        {24, 0.5f, {0x00, 0x00, 0x40}},       // low, middle, high
        {24, -1.0f, {0x00, 0x00, 0x80}},      //
        {32, 1.0f, {0xff, 0xff, 0xff, 0x7f}}, // clipped to 2^31 - 1
        {32, -1.0f, {0x00, 0x00, 0x00, 0x80}},
        {12, 1.0f, {0xff, 0x07}}, // 2047 in two bytes
        {16, 3.0f, {0xff, 0x7f}}, // beyond full scale: clipped silently
        {16, inf, {0xff, 0x7f}},
        {16, -inf, {0x00, 0x80}},
        {16, std::nanf(""), {0x00, 0x00}},
    };
    for (const Packed& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.x);
        _AUDIODITHER* d = AUDIODITHER_Create(1, c.bits, AUDIODITHER_NONE);
        ASSERT_NE(d, nullptr);
        std::vector<unsigned char> out(c.bytes.size() + 1, 0xAA);
        EXPECT_EQ(AUDIODITHER_ConvertBuffer(d, &c.x, out.data(), 1), int(c.bytes.size()));
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), c.bytes);
        EXPECT_EQ(out.back(), 0xAA); // nothing written past the sample
        AUDIODITHER_Destroy(d);
    }
}

TEST(Dither, ConvertSampleRoundsToNearestEven) {
    _AUDIODITHER* d = AUDIODITHER_Create(2, 16, AUDIODITHER_NONE);
    EXPECT_EQ(AUDIODITHER_ConvertSample(d, 0, 1.0f), 32767);
    EXPECT_EQ(AUDIODITHER_ConvertSample(d, 1, -1.0f), -32768);
    EXPECT_EQ(AUDIODITHER_ConvertSample(d, 0, 0.5f), 16384);
    EXPECT_EQ(AUDIODITHER_ConvertSample(d, 0, 2.5f / 32768.0f), 2);
    EXPECT_EQ(AUDIODITHER_ConvertSample(d, 0, 3.5f / 32768.0f), 4);
    EXPECT_EQ(AUDIODITHER_BytesPerSample(d), 2);
    AUDIODITHER_Destroy(d);
}

TEST(Dither, InterleavedBufferKeepsFrameOrder) {
    _AUDIODITHER* d = AUDIODITHER_Create(3, 16, AUDIODITHER_NONE);
    const float in[6] = {0.0f, 0.5f, -0.5f, 0.25f, -0.25f, 1.0f};
    int16_t out[6] = {};
    EXPECT_EQ(AUDIODITHER_ConvertBuffer(d, in, out, 2), 12);
    const int16_t want[6] = {0, 16384, -16384, 8192, -8192, 32767};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
    AUDIODITHER_Destroy(d);
}

TEST(Dither, WidthsAndBytes) {
    const int table[][2] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {24, 3}, {25, 4}, {32, 4}};
    for (const auto& row : table) {
        _AUDIODITHER* d = AUDIODITHER_Create(1, row[0], AUDIODITHER_NONE);
        ASSERT_NE(d, nullptr) << row[0];
        EXPECT_EQ(AUDIODITHER_BytesPerSample(d), row[1]) << row[0];
        AUDIODITHER_Destroy(d);
    }
}

TEST(Dither, RefusesBadArgumentsWithoutCrashing) {
    EXPECT_EQ(AUDIODITHER_Create(0, 16, 0), nullptr);
    EXPECT_EQ(AUDIODITHER_Create(33, 16, 0), nullptr);
    EXPECT_EQ(AUDIODITHER_Create(2, 0, 0), nullptr);
    EXPECT_EQ(AUDIODITHER_Create(2, 33, 0), nullptr);
    float x = 0.5f;
    char out[8];
    EXPECT_EQ(AUDIODITHER_ConvertBuffer(nullptr, &x, out, 1), -1);
    _AUDIODITHER* d = AUDIODITHER_Create(1, 16, 0);
    EXPECT_EQ(AUDIODITHER_ConvertBuffer(d, nullptr, out, 1), -1);
    EXPECT_EQ(AUDIODITHER_ConvertBuffer(d, &x, nullptr, 1), -1);
    EXPECT_EQ(AUDIODITHER_ConvertBuffer(d, &x, out, -1), -1);
    EXPECT_EQ(AUDIODITHER_ConvertBuffer(d, &x, out, 0), 0);
    EXPECT_EQ(AUDIODITHER_ConvertSample(nullptr, 0, 0.5f), 0);
    EXPECT_EQ(AUDIODITHER_BytesPerSample(nullptr), 0);
    EXPECT_EQ(AUDIODITHER_Destroy(nullptr), 0);
    EXPECT_EQ(AUDIODITHER_Destroy(d), 1);
}

TEST(Dither, KindNames) {
    const std::pair<const char*, int> texts[] = {
        {"retangular", 2}, {"rectangular", 2}, {"ReTangular", 2}, {"RECTANGULAR", 2},
        {"rect", 0},       {"no", 0},          {"", 0},           {"triangular_shaped", 5},
        {"triangular", 3}, {"Shaped", 4},      {"default", 1},    {"triangularx", 0},
    };
    for (const auto& [text, kind] : texts)
        EXPECT_EQ(AUDIODITHER_KindFromString(text), kind) << text;
    EXPECT_EQ(AUDIODITHER_KindFromString(nullptr), 0);
    EXPECT_STREQ(AUDIODITHER_KindToString(9), "default");
    for (int k = 0; k <= 5; ++k)
        EXPECT_EQ(AUDIODITHER_KindFromString(AUDIODITHER_KindToString(k)), k);
}

TEST(Dither, DefaultKindFollowsTheSetting) {
    const std::pair<const char*, int> settings[] = {
        {nullptr, AUDIODITHER_RECTANGULAR},
        {"default", AUDIODITHER_RECTANGULAR},
        {"shaped", AUDIODITHER_SHAPED},
        {"no", AUDIODITHER_NONE},
    };
    for (const auto& [value, kind] : settings) {
        if (value)
            ZKSETTINGS_ChangeEx(nullptr, "libmirva.dither.default=%s", value);
        else
            ZKSETTINGS_DeleteEx(nullptr, "libmirva.dither.default");
        _AUDIODITHER* d = AUDIODITHER_Create(1, 16, AUDIODITHER_DEFAULT);
        EXPECT_EQ(AUDIODITHER_Kind(d), kind) << (value ? value : "(no setting)");
        AUDIODITHER_Destroy(d);
    }
    ZKSETTINGS_DeleteEx(nullptr, "libmirva.dither.default");
}

// Error of each output sample against the exact scaled input, in integer steps.
std::vector<double> ditherError(int kind, const std::vector<float>& x, int bits) {
    _AUDIODITHER* d = AUDIODITHER_Create(1, bits, kind);
    std::vector<int16_t> out(x.size());
    // Converted in uneven pieces: the noise sequence continues from one call to the next.
    for (size_t pos = 0; pos < x.size();) {
        const size_t n = std::min<size_t>(777, x.size() - pos);
        AUDIODITHER_ConvertBuffer(d, x.data() + pos, out.data() + pos, int(n));
        pos += n;
    }
    AUDIODITHER_Destroy(d);
    std::vector<double> e(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        e[i] = double(out[i]) - double(x[i]) * 32768.0;
    return e;
}

TEST(Dither, AddedNoiseStaysWithinItsRange) {
    std::vector<float> x(20000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.3 * std::sin(0.01 * double(i)));
    const std::pair<int, double> bounds[] = {
        {AUDIODITHER_NONE, 0.5},        // rounding only
        {AUDIODITHER_RECTANGULAR, 1.0}, // +-0.5 noise, then rounding
        {AUDIODITHER_TRIANGULAR, 1.5},  // +-1 noise, then rounding
    };
    for (const auto& [kind, bound] : bounds) {
        const std::vector<double> e = ditherError(kind, x, 16);
        double worst = 0;
        for (double v : e)
            worst = std::max(worst, std::fabs(v));
        EXPECT_LE(worst, bound + 1e-9) << AUDIODITHER_KindToString(kind);
        EXPECT_GT(worst, bound - 0.1) << AUDIODITHER_KindToString(kind);
    }
}

// Averaged power spectrum of the error, as the level in dBFS that white noise of that density
// would have over the whole band, averaged over a band of bins.
struct Band {
    double low, high; // fractions of the Nyquist frequency
};

double bandLevelDb(const std::vector<double>& e, Band band) {
    constexpr int n = 4096;
    _VEXO_FFTPROC* fft = VEXO_FFTProcCreate(n);
    EXPECT_NE(fft, nullptr);
    std::vector<float> block(n), psd(n / 2 + 1);
    std::vector<double> sum(n / 2 + 1, 0.0);
    int blocks = 0;
    for (size_t pos = 0; pos + n <= e.size(); pos += n, ++blocks) {
        for (int i = 0; i < n; ++i)
            block[size_t(i)] = float(e[pos + size_t(i)]);
        VEXO_FFTProcExecutePSDEx(fft, block.data(), psd.data(), nullptr);
        for (int k = 0; k <= n / 2; ++k)
            sum[size_t(k)] += psd[size_t(k)];
    }
    VEXO_FFTProcDestroy(fft);
    const int first = std::max(1, int(band.low * n / 2)), last = std::min(n / 2 - 1, int(band.high * n / 2));
    double power = 0;
    for (int k = first; k <= last; ++k)
        power += sum[size_t(k)] / (double(blocks) * n); // |X|^2 / N: the density in steps^2
    power /= double(last - first + 1);
    return 10.0 * std::log10(power / (32768.0 * 32768.0));
}

TEST(Dither, NoiseSpectrumAt16Bits) {
    std::vector<float> x(1 << 20);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.25 * std::sin(2.0 * M_PI * 997.0 / 48000.0 * double(i)));
    // Rectangular noise (1/12 step^2) plus rounding (1/12): flat at 10 log10(1/6) - 90.3 = -98.1 dBFS.
    // High-pass triangular noise r(n) - r(n-1) has the density (1/12)(2 - 2 cos w) on top of the
    // rounding's flat 1/12: the floor at low frequencies is the undithered -101.1 dBFS, rising to
    // -94.1 dBFS towards the Nyquist frequency, -96.3 dBFS (half a step RMS) over the whole band.
    struct Expect {
        int kind;
        double low, high, total;
    };
    const Expect expectations[] = {
        {AUDIODITHER_RECTANGULAR, -98.1, -98.1, -98.1},
        {AUDIODITHER_TRIANGULAR, -101.1, -94.1, -96.3},
    };
    for (const Expect& want : expectations) {
        SCOPED_TRACE(AUDIODITHER_KindToString(want.kind));
        const std::vector<double> e = ditherError(want.kind, x, 16);
        EXPECT_NEAR(bandLevelDb(e, {0.0, 0.0625}), want.low, 0.3);
        EXPECT_NEAR(bandLevelDb(e, {0.9375, 1.0}), want.high, 0.3);
        double power = 0;
        for (double v : e)
            power += v * v;
        EXPECT_NEAR(10.0 * std::log10(power / double(e.size()) / (32768.0 * 32768.0)), want.total, 0.1);
    }
}

TEST(Dither, ShapedKindsMoveNoiseOutOfTheLowBand) {
    std::vector<float> x(1 << 18);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.25 * std::sin(2.0 * M_PI * 997.0 / 48000.0 * double(i)));
    for (int kind : {AUDIODITHER_SHAPED, AUDIODITHER_TRIANGULAR_SHAPED}) {
        const std::vector<double> e = ditherError(kind, x, 16);
        EXPECT_GT(bandLevelDb(e, {0.75, 1.0}), bandLevelDb(e, {0.0, 0.125}) + 6.0)
            << AUDIODITHER_KindToString(kind);
    }
}

} // namespace
