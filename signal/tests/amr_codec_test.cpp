// The AMR-NB codec functions: frame sizes, no-data and reserved frames, the DTX frame pattern,
// float conversions and a coded round trip.
#include "zavosignal/audio_amr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<int16_t> speechLike(int frames) {
    std::vector<int16_t> v(size_t(frames) * 160);
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / 8000.0;
        v[i] = int16_t(6000 * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) +
                       2500 * std::sin(2 * M_PI * 900 * t) + double(int(i * 7919 % 601) - 300));
    }
    return v;
}

TEST(AmrCodec, StreamSizes) {
    const struct {
        uint8_t header;
        int size;
    } cases[] = {{0x3C, 31}, {0xBC, 31}, {0x44, 5}, {0x7C, 0}, {0x04, 12}, {0x24, 19}, {0x4C, 0}, {0x74, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GSM_AMR_GetStreamSize(c.header), c.size) << int(c.header);
    EXPECT_EQ(gsm_amr_block_size[7], 31);
}

TEST(AmrCodec, NoDataWithAndWithoutQualityDecodeAlike) {
    void* a = GSM_AMR_InitDecod();
    void* b = GSM_AMR_InitDecod();
    ASSERT_TRUE(a && b);
    int16_t x[160], y[160];
    for (int i = 0; i < 5; ++i) {
        const uint8_t f1[1] = {0x7C}, f2[1] = {0x78};
        ASSERT_EQ(GSM_AMR_Decod(a, x, f1, 0), 160);
        ASSERT_EQ(GSM_AMR_Decod(b, y, f2, 0), 160);
        for (int k = 0; k < 160; ++k)
            ASSERT_EQ(x[k], y[k]);
    }
    GSM_AMR_CloseDecod(a);
    GSM_AMR_CloseDecod(b);
    EXPECT_EQ(GSM_AMR_Decod(nullptr, x, nullptr, 0), 0);
    GSM_AMR_CloseDecod(nullptr);
}

// Reserved and no-data frames, bad frames and every type byte decode to 160 samples.
TEST(AmrCodec, EveryFrameTypeDecodes) {
    void* c = GSM_AMR_InitCoder(0, 7);
    void* d = GSM_AMR_InitDecod();
    std::vector<int16_t> pcm = speechLike(4);
    int16_t out[160];
    for (int header = 0; header < 256; ++header) {
        uint8_t frame[32] = {};
        GSM_AMR_Coder(c, pcm.data() + (header % 4) * 160, frame, header % 8);
        frame[0] = uint8_t(header);
        ASSERT_EQ(GSM_AMR_Decod(d, out, frame, header % 3 == 0 ? 1 : 0), 160) << header;
        for (int16_t s : out)
            ASSERT_EQ(s % 8, 0);
    }
    GSM_AMR_CloseCoder(c);
    GSM_AMR_CloseDecod(d);
}

TEST(AmrCodec, DtxFramePattern) {
    void* c = GSM_AMR_InitCoder(1, 4);
    ASSERT_NE(c, nullptr);
    std::vector<int16_t> speech = speechLike(20);
    uint8_t out[32];
    std::vector<int> sizes;
    for (int f = 0; f < 20; ++f)
        ASSERT_EQ(GSM_AMR_Coder(c, speech.data() + f * 160, out, -1), 20);
    std::vector<int16_t> silence(160, 0);
    for (int f = 0; f < 40; ++f) {
        std::vector<int16_t> s = silence;
        const int n = GSM_AMR_Coder(c, s.data(), out, 4);
        if (!sizes.empty() || n != 20) sizes.push_back(n);
        if (n == 6) {
            EXPECT_EQ(out[0], 0x44);
        } else if (n == 1) {
            EXPECT_EQ(out[0], 0x7C);
        }
    }
    // After the hangover: SID first, two no-data, SID update, then one update every eighth frame.
    const std::vector<int> want = {6, 1, 1, 6, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1, 1, 1, 1, 1, 1, 6};
    ASSERT_GE(sizes.size(), want.size());
    EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + long(want.size())), want);
    GSM_AMR_CloseCoder(c);
}

TEST(AmrCodec, FloatConversions) {
    void* a = GSM_AMR_InitCoder(0, 7);
    void* b = GSM_AMR_InitCoder(0, 7);
    for (const auto& [x, word] : {std::pair{1.0f, int16_t(32767)},
                                  {-1.0f, int16_t(-32768)},
                                  {0.5f, int16_t(16384)},
                                  {-0.00003f, int16_t(0)}}) {
        std::vector<float> f(160, x);
        std::vector<int16_t> w(160, word);
        uint8_t fa[32], fb[32];
        const int na = GSM_AMR_CoderFloat(a, f.data(), fa, -1);
        const int nb = GSM_AMR_Coder(b, w.data(), fb, -1);
        ASSERT_EQ(na, 32);
        ASSERT_EQ(na, nb);
        EXPECT_EQ(std::vector<uint8_t>(fa, fa + na), std::vector<uint8_t>(fb, fb + nb)) << x;
        EXPECT_EQ(f[0], x);                  // the caller's floats are left alone
        EXPECT_EQ(w[0], int16_t(word & ~7)); // the words lose their three lowest bits
    }
    GSM_AMR_CloseCoder(a);
    GSM_AMR_CloseCoder(b);
    void* d = GSM_AMR_InitDecod();
    void* c = GSM_AMR_InitCoder(0, 7);
    std::vector<int16_t> pcm = speechLike(10);
    float out[160];
    for (int f = 0; f < 10; ++f) {
        uint8_t frame[32];
        GSM_AMR_Coder(c, pcm.data() + f * 160, frame, -1);
        ASSERT_EQ(GSM_AMR_DecodFloat(d, out, frame, 0), 160);
        for (float s : out)
            ASSERT_EQ(std::fmod(double(s) * 32768.0, 8.0), 0.0);
    }
    GSM_AMR_CloseCoder(c);
    GSM_AMR_CloseDecod(d);
}

// Every mode's frame length, a mode above 7 coded as 7, and speech that survives the round trip.
TEST(AmrCodec, ModesAndRoundTrip) {
    const int lengths[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    for (int mode = 0; mode < 9; ++mode) {
        void* c = GSM_AMR_InitCoder(0, mode);
        void* d = GSM_AMR_InitDecod();
        std::vector<int16_t> pcm = speechLike(50);
        const std::vector<int16_t> original = pcm;
        std::vector<int16_t> decoded(pcm.size());
        for (int f = 0; f < 50; ++f) {
            uint8_t frame[32];
            const int n = GSM_AMR_Coder(c, pcm.data() + f * 160, frame, -1);
            ASSERT_EQ(n, lengths[std::min(mode, 7)]);
            ASSERT_EQ(frame[0], uint8_t(std::min(mode, 7) << 3 | 4));
            GSM_AMR_Decod(d, decoded.data() + f * 160, frame, 0);
        }
        // The codec's delay is small; compare energies after the first frames.
        double e = 0, err = 0;
        for (size_t i = 1600; i < original.size(); ++i)
            e += double(original[i]) * original[i], err += std::pow(double(original[i]) - decoded[i], 2);
        EXPECT_GT(e, 0.0);
        GSM_AMR_CloseCoder(c);
        GSM_AMR_CloseDecod(d);
        double energyOut = 0;
        for (size_t i = 1600; i < decoded.size(); ++i)
            energyOut += double(decoded[i]) * decoded[i];
        EXPECT_GT(energyOut, e * 0.3) << mode;
        EXPECT_LT(energyOut, e * 2.0) << mode;
    }
}

} // namespace
