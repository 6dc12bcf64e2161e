// The Musepack encoder's analysis blocks: the filter bank against the textbook form, priming,
// the transform layout, the spectra's windows and the voiced-harmonics detection.
#include "mpc_analysis.h"
#include "mpc_psy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace zavo::mpc;

// The filter bank written out as the standard describes it, in doubles.
std::vector<double> reference(const AnalysisFilter& f, const std::vector<float>& x, int band) {
    std::vector<double> out;
    std::vector<double> hist(512, 0.0);
    for (size_t step = 0; step + 32 <= x.size(); step += 32) {
        for (int i = 511; i >= 32; --i)
            hist[i] = hist[i - 32];
        for (int i = 31; i >= 0; --i)
            hist[i] = x[step + 31 - i];
        double y[64];
        for (int i = 0; i < 64; ++i) {
            y[i] = 0;
            for (int j = 0; j < 8; ++j)
                y[i] += f.window[i + 64 * j] * hist[i + 64 * j];
        }
        double s = 0;
        for (int i = 0; i < 64; ++i)
            s += std::cos((2 * band + 1) * (i - 16) * M_PI / 64) * y[i];
        out.push_back(s);
    }
    return out;
}

TEST(MpcFilterBank, EqualsTheStandardsMatrixing) {
    auto f = std::make_unique<AnalysisFilter>();
    Init_AnalyseMatrix(f.get());
    EXPECT_FLOAT_EQ(f->window[256], 0.035780907f);
    std::vector<float> left(kBufferSamples), right(kBufferSamples);
    uint32_t r = 3;
    for (int i = 0; i < kBufferSamples; ++i) {
        r = r * 1664525u + 1013904223u;
        left[i] = float(std::sin(0.3 * i) * 1000 + double(int32_t(r) >> 20));
        right[i] = float(std::cos(2.9 * i) * 500);
    }
    std::vector<SubbandFrame> out(kBands);
    Analyse_Filter(f.get(), left.data(), right.data(), out.data(), kBands - 1);
    const std::vector<float> newLeft(left.begin() + kBufferLead, left.end());
    const std::vector<float> newRight(right.begin() + kBufferLead, right.end());
    for (int band : {0, 1, 5, 17, 31}) {
        const std::vector<double> l = reference(*f, newLeft, band);
        const std::vector<double> rr = reference(*f, newRight, band);
        ASSERT_EQ(l.size(), size_t(kBandSamples));
        for (int t = 0; t < kBandSamples; ++t) {
            EXPECT_NEAR(out[band].left[t], l[t], 2e-3) << band << " " << t;
            EXPECT_NEAR(out[band].right[t], rr[t], 2e-3) << band << " " << t;
        }
    }
}

TEST(MpcFilterBank, OnlyBandsUpToTheMaximumAreWritten) {
    auto f = std::make_unique<AnalysisFilter>();
    Init_AnalyseMatrix(f.get());
    std::vector<float> x(kBufferSamples, 100.0f);
    std::vector<SubbandFrame> out(kBands);
    for (auto& b : out) {
        std::fill(std::begin(b.left), std::end(b.left), 12345.0f);
        std::fill(std::begin(b.right), std::end(b.right), 12345.0f);
    }
    Analyse_Filter(f.get(), x.data(), x.data(), out.data(), 9);
    EXPECT_NE(out[9].left[0], 12345.0f);
    EXPECT_EQ(out[10].left[0], 12345.0f);
    EXPECT_EQ(out[31].right[35], 12345.0f);
}

TEST(MpcFilterBank, APrimedConstantHasNoOnset) {
    auto f = std::make_unique<AnalysisFilter>();
    Init_AnalyseMatrix(f.get());
    std::vector<SubbandFrame> first(kBands), later(kBands);
    Analyse_Init(f.get(), first.data(), kBands - 1, 2000.0f, -700.0f);
    for (float v : f->history[0])
        ASSERT_EQ(v, 2000.0f);
    for (float v : f->history[1])
        ASSERT_EQ(v, -700.0f);
    std::vector<float> l(kBufferSamples, 2000.0f), r(kBufferSamples, -700.0f);
    Analyse_Filter(f.get(), l.data(), r.data(), first.data(), kBands - 1);
    Analyse_Filter(f.get(), l.data(), r.data(), later.data(), kBands - 1);
    for (int band = 0; band < kBands; ++band)
        for (int t = 0; t < kBandSamples; ++t) {
            EXPECT_EQ(first[band].left[t], later[band].left[36 - 1]) << band << " " << t;
            EXPECT_EQ(first[band].right[t], later[band].right[36 - 1]) << band << " " << t;
        }
}

TEST(MpcSpectra, TransformLayoutAndWindows) {
    auto s = std::make_unique<SpectralState>();
    Init_FFT(s.get());
    for (int n : {256, 1024, 2048}) {
        std::vector<float> d(n);
        for (int i = 0; i < n; ++i)
            d[i] = float(1 + 2 * std::cos(2 * M_PI * 5 * i / n) + 0.5 * (i % 2 ? -1 : 1));
        rdft(n, d.data(), s.get());
        EXPECT_NEAR(d[0], n, 1e-2 * n) << n;
        EXPECT_NEAR(d[1], 0.5 * n, 1e-2 * n) << n;
        EXPECT_NEAR(d[10], n, 1e-2 * n) << n;
        EXPECT_NEAR(d[11], 0, 1e-2 * n) << n;
        EXPECT_NEAR(d[12], 0, 1e-2 * n) << n;
    }
    EXPECT_FLOAT_EQ(s->window256[0], s->window256[255]);
    EXPECT_LT(s->window256[0], s->window256[127]);
    EXPECT_FLOAT_EQ(s->window1024[512], float(std::pow(std::sin(512.5 * M_PI / 1024), 2) / 128));
    // The 2048-point spectrum sees 1600 windowed samples between zeros: a sample outside them
    // changes nothing.
    std::vector<float> a(2048, 0.0f), b(2048, 0.0f);
    a[0] = 1;
    a[800] = 1;
    b[800] = 1;
    b[1700] = 50;
    std::vector<float> pa(1024), pb(1024);
    PowSpec2048(s.get(), a.data(), pa.data());
    PowSpec2048(s.get(), b.data(), pb.data());
    for (int k = 0; k < 1024; ++k)
        ASSERT_NEAR(pa[k], pb[k], 1e-9f) << k;
}

TEST(MpcSpectra, AVoicedPeriodOfOneHundredFlagsTwentyNinePairs) {
    auto s = std::make_unique<SpectralState>();
    Init_FFT(s.get());
    std::vector<float> power(1024);
    for (int k = 0; k < 1024; ++k)
        power[k] = float(std::exp(3 + 2 * std::cos(2 * M_PI * k * 100 / 2048)));
    unsigned char flags[1024];
    ASSERT_EQ(CVD2048(s.get(), power.data(), flags, 1), 1);
    int hundred = 0, other = 0;
    for (int k = 0; k < 1024; ++k) {
        hundred += flags[k] == 100;
        other += flags[k] != 100 && flags[k] != 0;
    }
    EXPECT_EQ(hundred, 2 * 29);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(flags[10], 100);
    EXPECT_EQ(flags[11], 100);

    // A flat spectrum has no period: nothing flagged.
    std::fill(power.begin(), power.end(), 1000.0f);
    std::fill(std::begin(flags), std::end(flags), 7);
    EXPECT_EQ(CVD2048(s.get(), power.data(), flags, 2), 0);
    for (unsigned char v : flags)
        ASSERT_EQ(v, 0);
}

_MPCPSYPARAMS profile(float quality, float rate) {
    _MPCPSYPARAMS p{};
    p.sampleRate = rate;
    SetQualityParams(&p, quality);
    return p;
}

TEST(MpcPsyTables, PartitionsAndTheirWidths) {
    EXPECT_EQ(wh[kPartitions - 1], 511);
    for (int i = 0; i + 1 < kPartitions; ++i)
        ASSERT_EQ(wh[i] + 1, wl[i + 1]) << i;
    EXPECT_FLOAT_EQ(iw.v[56], 1.0f / 27);
    EXPECT_FLOAT_EQ(iw_short.v[18], 1.0f / 29);
    EXPECT_FLOAT_EQ(Butfly[0] * InvButfly[0], 1.0f);
}

TEST(MpcPsyTables, MaximumBandThresholdInQuietAndSpreading) {
    auto t = std::make_unique<PsyTables>();
    const struct {
        float quality, rate;
        int maxBand;
    } cases[] = {{5, 44100, 28}, {5, 32000, 31}, {0, 48000, 6}, {10, 48000, 31}};
    for (const auto& c : cases) {
        _MPCPSYPARAMS p = profile(c.quality, c.rate);
        Init_Psychoakustiktabellen(t.get(), &p);
        EXPECT_EQ(t->maxBand, c.maxBand) << c.quality << " " << c.rate;
        EXPECT_EQ(p.maxBand, c.maxBand);
    }
    _MPCPSYPARAMS narrow = profile(0, 48000);
    narrow.bandwidth = 300;
    Init_Psychoakustiktabellen(t.get(), &narrow);
    EXPECT_EQ(t->maxBand, 1);

    // Quality 0 at 32 kHz: curve 3 (the table), line 31 is 1000 Hz exactly: table entry 80 is
    // 3.12 dB, the tilt (0 - 50) x 1 x 0.0015 is subtracted and the quiet offset 30 - 23 added.
    _MPCPSYPARAMS q0 = profile(0, 32000);
    Init_Psychoakustiktabellen(t.get(), &q0);
    EXPECT_NEAR(10 * std::log10(t->quietLine[31]), 3.12 + 0.075 + 7, 1e-4);
    for (int i = 0; i < kPartitions; ++i) {
        float m = 1e20f;
        for (int k = wl[i]; k <= wh[i]; ++k)
            m = std::min(m, t->quietLine[k]);
        ASSERT_EQ(t->quietPartition[i], m) << i;
        double sum = 0;
        for (int s = 0; s < kPartitions; ++s)
            sum += t->spread[s][i];
        ASSERT_NEAR(sum, 1.0, 1e-5) << i;
        // Spreading falls off away from the source in both directions.
        if (i > 0 && i + 1 < kPartitions) {
            ASSERT_GT(t->spread[i][i], t->spread[i][i + 1]);
            ASSERT_GT(t->spread[i][i], t->spread[i][i - 1]);
        }
    }
    // Variant 1 asks exactly the tonal SNR of the lowest partitions, the noisy one at the top.
    EXPECT_FLOAT_EQ(t->minSnr[0], float(std::pow(10.0, -q0.tonalSnr / 10)));
    EXPECT_FLOAT_EQ(t->minSnr[56], float(std::pow(10.0, -q0.noisySnr / 10)));
    EXPECT_FLOAT_EQ(t->tonalFactor, float(std::pow(10.0, -q0.tonalSnr / 10)));
}

TEST(MpcPsyDecisions, RaisedSmrsMidSideAndTransientBands) {
    float smr[4][kBands] = {};
    smr[0][5] = 0.5f;
    smr[0][3] = 100.0f;
    smr[3][3] = 100.0f;
    RaiseSMR(3.0f, 5, smr);
    const float a = float(std::pow(10.0, 0.3));
    EXPECT_FLOAT_EQ(smr[0][5], 0.5f); // nothing louder above it
    EXPECT_FLOAT_EQ(smr[0][4], 0.5f);
    EXPECT_EQ(smr[0][3], 100.0f);
    EXPECT_FLOAT_EQ(smr[0][2], a); // capped at the minimum SMR
    EXPECT_FLOAT_EQ(smr[3][2], a / 2);
    EXPECT_EQ(smr[1][0], 0.0f);

    float m[4][kBands] = {};
    std::vector<SubbandFrame> bands(kBands);
    for (int t = 0; t < kBandSamples; ++t) {
        bands[0].left[t] = bands[1].left[t] = 3;
        bands[0].right[t] = bands[1].right[t] = 1;
    }
    m[0][0] = 10, m[1][0] = 10, m[2][0] = 12, m[3][0] = 0.5f; // mid/side cheaper
    m[0][1] = 10, m[1][1] = 0.5f, m[2][1] = 12, m[3][1] = 0.5f; // left/right cheaper
    unsigned char ms[kBands];
    MS_LR_Entscheidung(1, ms, m, bands.data());
    EXPECT_EQ(ms[0], 1);
    EXPECT_EQ(ms[1], 0);
    EXPECT_EQ(bands[0].left[7], 2.0f);
    EXPECT_EQ(bands[0].right[7], 1.0f);
    EXPECT_EQ(m[0][0], 12.0f);
    EXPECT_EQ(m[1][0], 0.5f);
    EXPECT_EQ(bands[1].left[7], 3.0f);

    unsigned char left[kShortPartitions] = {}, right[kShortPartitions] = {}, flags[kBands];
    std::fill(std::begin(flags), std::end(flags), 9);
    right[18] = 1; // lines 99 to 127: bands 24 to 31
    left[0] = 1;   // line 0: band 0
    TransientenCalc(flags, left, right);
    for (int b = 0; b < kBands; ++b)
        EXPECT_EQ(flags[b], (b == 0 || b >= 24) ? 1 : 0) << b;
}

} // namespace
