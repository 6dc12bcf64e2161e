#include <gtest/gtest.h>

#include "dsp_test_support.h"
#include "vexo/vexo_iir.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using dsptest::cascadeResponse;
using dsptest::db;
using dsptest::kPi;
using dsptest::LogCapture;

namespace {

struct FilterDeleter {
    void operator()(_VEXO_FILTER* f) const { VEXO_DestroyFilter(f); }
};
using FilterPtr = std::unique_ptr<_VEXO_FILTER, FilterDeleter>;

std::vector<double> sectionsOf(const _VEXO_FILTER* f) {
    const int n = VEXO_FilterGetBiquads(f, nullptr, 0);
    std::vector<double> s(static_cast<size_t>(n) * 5);
    VEXO_FilterGetBiquads(f, s.data(), n);
    return s;
}

double gainDb(const std::vector<double>& sections, double normalisedFrequency) {
    return db(std::abs(cascadeResponse(sections, kPi * normalisedFrequency)));
}

bool stable(const std::vector<double>& s) {
    for (size_t k = 0; k < s.size(); k += 5)
        if (!(std::fabs(s[k + 1]) < 1.0 && std::fabs(s[k]) < 1.0 + s[k + 1])) return false;
    return true;
}

} // namespace

TEST(IirDesign, ButterworthLowPassOfOrderTwo) {
    FilterPtr f(VEXO_CreateFilter("type=lowpass,fpass=%d,fs=%d,order=%d", 1000, 44100, 2));
    ASSERT_NE(f, nullptr);
    const auto s = sectionsOf(f.get());
    ASSERT_EQ(s.size(), 5u);
    EXPECT_NEAR(s[3] / s[2], 2.0, 1e-9); // numerator 1 : 2 : 1, both zeros at -1
    EXPECT_NEAR(s[4] / s[2], 1.0, 1e-9);
    const double edge = 1000.0 * 2 / 44100;
    EXPECT_NEAR(gainDb(s, edge), -3.0, 1e-3); // the default Ap is 3 dB
    EXPECT_NEAR(gainDb(s, 0), 0.0, 1e-9);
    EXPECT_EQ(VEXO_FilterType(f.get()), VEXO_FILTER_LOWPASS);

    // With Ap = 10 log10(2) the edge is the half-power point, -3.01 dB, and a filtered tone shows it.
    FilterPtr halfPower(VEXO_CreateFilter("type=lp,fpass=1000,fs=44100,order=2,Ap=3.0103"));
    ASSERT_NE(halfPower, nullptr);
    EXPECT_NEAR(gainDb(sectionsOf(halfPower.get()), edge), -3.0103, 1e-3);
    auto tone = dsptest::sine(1000, 44100, 44100);
    std::vector<float> out(tone.size());
    VEXO_Filter(halfPower.get(), tone.data(), out.data(), static_cast<int>(tone.size()));
    EXPECT_NEAR(db(dsptest::toneAmplitude(out.data() + 22050, 22050, 1000, 44100)), -3.01, 0.01);
}

TEST(IirDesign, EveryApproximationAndBandTypeIsStableAndMeetsItsEdges) {
    struct Band {
        const char* type;
        int code;
        const char* edges;
        std::vector<double> passEdges;
        std::vector<std::pair<double, double>> deepStop; // normalised ranges well inside the stop band
    };
    const Band bands[] = {
        {"lowpass", VEXO_FILTER_LOWPASS, "fpass=0.2,fstop=0.5", {0.2}, {{0.6, 1.0}}},
        {"highpass", VEXO_FILTER_HIGHPASS, "fpass=0.5,fstop=0.2", {0.5}, {{0.0, 0.15}}},
        {"bandpass",
         VEXO_FILTER_BANDPASS,
         "fpass1=0.3,fpass2=0.5,fstop1=0.1,fstop2=0.7",
         {0.3, 0.5},
         {{0.0, 0.05}, {0.8, 1.0}}},
        {"bandstop",
         VEXO_FILTER_BANDSTOP,
         "fpass1=0.1,fpass2=0.7,fstop1=0.3,fstop2=0.5",
         {0.1, 0.7},
         {{0.38, 0.42}}},
    };
    // The Chebyshev II and elliptic designs get As (their order estimates stay below the given orders).
    const char* approximations[] = {"bt", "cheby1", "invcheby", "ellilptic"};
    const bool hasStopBand[] = {false, false, true, true};
    for (const Band& band : bands) {
        for (int a = 0; a < 4; ++a) {
            for (int order : {5, 6}) {
                const std::string text =
                    std::string("type=") + band.type + ",approximation=" + approximations[a] +
                    ",order=" + std::to_string(order) + ",Ap=1" +
                    (hasStopBand[a]
                         ? std::string(",As=40,") + band.edges
                         : std::string(",fpass=") + std::to_string(band.passEdges[0]) +
                               (band.passEdges.size() > 1 ? ",fpass1=" + std::to_string(band.passEdges[0]) +
                                                                ",fpass2=" + std::to_string(band.passEdges[1])
                                                          : std::string()));
                SCOPED_TRACE(text);
                FilterPtr f(VEXO_CreateFilter("%s", text.c_str()));
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(VEXO_FilterType(f.get()), band.code);
                const auto s = sectionsOf(f.get());
                const bool twoEdges = band.passEdges.size() == 2;
                const int finalOrder = twoEdges ? 2 * order : order;
                ASSERT_EQ(s.size() / 5, static_cast<size_t>((finalOrder + 1) / 2));
                EXPECT_TRUE(stable(s));
                for (size_t k = 0; k < s.size(); k += 5) {
                    const bool firstOrder = s[k + 1] == 0.0 && s[k + 4] == 0.0;
                    EXPECT_EQ(firstOrder, !twoEdges && (order & 1) && k + 5 == s.size())
                        << "section " << k / 5;
                }
                // Chebyshev II given both a stop edge and As meets the passband edge with room to spare.
                for (double e : band.passEdges) {
                    if (a == 2)
                        EXPECT_GT(gainDb(s, e), -1.01) << "edge " << e;
                    else
                        EXPECT_NEAR(gainDb(s, e), -1.0, 0.01) << "edge " << e;
                }
                for (int i = 0; i <= 400; ++i)
                    EXPECT_LT(gainDb(s, i / 400.0), 0.01);
                if (hasStopBand[a]) {
                    for (const auto& [lo, hi] : band.deepStop)
                        for (int i = 0; i <= 50; ++i)
                            EXPECT_LT(gainDb(s, lo + (hi - lo) * i / 50.0), -39.99);
                }
            }
        }
    }
}

TEST(IirDesign, EdgeCasesOfTheDesignPath) {
    // A high-pass of odd order ends with a first-order section; all zeros sit at +1.
    FilterPtr hp(VEXO_CreateFilter("type=highpass,fpass=0.1,order=3"));
    ASSERT_NE(hp, nullptr);
    auto s = sectionsOf(hp.get());
    ASSERT_EQ(s.size(), 10u);
    EXPECT_NEAR(s[3] / s[2], -2.0, 1e-9);
    EXPECT_NEAR(s[4] / s[2], 1.0, 1e-9);
    EXPECT_EQ(s[6], 0.0);
    EXPECT_NEAR(s[8] / s[7], -1.0, 1e-9);
    EXPECT_EQ(s[9], 0.0);
    EXPECT_NEAR(gainDb(s, 1.0), 0.0, 1e-6);

    // Band-pass Chebyshev I of order 4 between 300 and 3400 Hz at 8 kHz: order 8, four sections.
    FilterPtr bp(VEXO_CreateFilter("type=bp,approximation=cheby1,fpass1=300,fpass2=3400,fs=8000,order=4"));
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(VEXO_FilterGetBiquads(bp.get(), nullptr, 0), 4);
    EXPECT_NEAR(gainDb(sectionsOf(bp.get()), 300.0 / 4000), -3.0, 0.01);

    // Elliptic low-pass 0.2/0.3, Ap 1, As 60: the estimate (order 6) wins over a smaller given order.
    const struct {
        const char* order;
        int sections;
    } elliptic[] = {{"", 3}, {",order=2", 3}, {",order=12", 6}};
    for (const auto& e : elliptic) {
        FilterPtr f(VEXO_CreateFilter("type=lp,approximation=ca,fpass=0.2,fstop=0.3,Ap=1,As=60%s", e.order));
        ASSERT_NE(f, nullptr) << e.order;
        EXPECT_EQ(VEXO_FilterGetBiquads(f.get(), nullptr, 0), e.sections) << e.order;
        EXPECT_LT(gainDb(sectionsOf(f.get()), 0.9), -60.0) << e.order;
    }

    // The gain value scales the design; a negative one inverts it.
    FilterPtr twice(VEXO_CreateFilter("type=lp,fpass=0.25,order=3,gain=2"));
    FilterPtr inverted(VEXO_CreateFilter("type=lp,fpass=0.25,order=3,gain=-1"));
    ASSERT_TRUE(twice && inverted);
    EXPECT_NEAR(gainDb(sectionsOf(twice.get()), 0), 6.0206, 1e-4);
    EXPECT_NEAR(cascadeResponse(sectionsOf(inverted.get()), 0).real(), -1.0, 1e-9);
}

TEST(IirDesign, ExplicitSectionsAndTransferFunctions) {
    const std::vector<float> in = {1, 10, 2, 20, 3, 30};
    const std::vector<float> averaged = {0.5f, 5, 1.5f, 15, 2.5f, 25};
    const char* texts[] = {
        "biquads=[[0,0,0.5,0.5,0]],nc=2",
        "numerator=[1,1],denominator=[2],num_channels=2",
        "biquads=[[0,0,1,0,0],[0,0,0.5,0.5,0]],num_channels=2,nc=5",
    };
    for (const char* text : texts) {
        FilterPtr f(VEXO_CreateFilter("%s", text));
        ASSERT_NE(f, nullptr) << text;
        EXPECT_EQ(VEXO_FilterNumChannels(f.get()), 2) << text;
        std::vector<float> out(in.size());
        VEXO_Filter(f.get(), in.data(), out.data(), static_cast<int>(in.size()));
        EXPECT_EQ(out, averaged) << text;
    }
}

TEST(IirDesign, BadSettingsStringsGiveTheirMessages) {
    const struct {
        const char* text;
        const char* message; // null: a silent failure
    } cases[] = {
        {"type=lowpass,approximation=foo,fpass=0.2,order=2",
         "VEXO_CreateFilter: Invalid approximation (foo)"},
        {"type=lowpass,approximation=elliptic,fpass=0.2,order=2",
         "VEXO_CreateFilter: Invalid approximation (elliptic)"},
        {"type=lowpass,order=2", "VEXO_CreateFilter: You must specify a cutoff frequency (fpass)"},
        {"type=hp,fstop=0.1,order=2", "VEXO_CreateFilter: You must specify a cutoff frequency (fpass)"},
        {"type=bp,fpass1=0.1,order=2",
         "VEXO_CreateFilter: You must specify two cutoff frequences (fpass1 and fpass2)"},
        {"type=lowpass,fpass=1000,order=2", "VEXO_CreateFilter: If you want to specify frequencies in Hz, "
                                            "you must specify a sampling frequency."},
        {"type=notch,fpass=0.2,order=2", "VEXO_CreateFilter: Invalid filter type: notch"},
        {"type=lowpass,fpass=0.2", "VEXO_CreateFilter: you must specify As or order"},
        {"biquads=[[0,0,1,0]]", "VEXO_CreateFilter: you must specify As or order"},
        {"type=lp,approximation=cheby2,fpass=0.2,order=4",
         "VEXO_CreateFilter: Type II Chebyshev filters require fstop or As"},
        {"type=lp,fpass=30000,fs=44100,order=2",
         "VEXO_CreateFilter: Passband edges must lie below half the sampling frequency"},
        {"type=lp,fpass=0.3,fstop=0.2,order=2", nullptr},
        {"type=lp,fpass=0,order=2", nullptr},
        {"type=bp,fpass1=0.4,fpass2=0.2,order=2", nullptr},
        {"type=bp,fpass1=0.2,fpass2=0.4,fstop1=0.3,order=2", nullptr},
        {"type=bs,fpass1=0.2,fpass2=0.4,fstop1=0.1,order=2", nullptr},
        {"type=lp,approximation=ellip,fpass=0.2,order=4", nullptr}, // the elliptic design needs fstop and As
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(VEXO_CreateFilter("%s", c.text), nullptr) << c.text;
        if (c.message)
            EXPECT_TRUE(log.contains(c.message)) << c.text << "\n" << log.all();
        else
            EXPECT_EQ(log.count(), 0u) << c.text << "\n" << log.all();
    }
}
