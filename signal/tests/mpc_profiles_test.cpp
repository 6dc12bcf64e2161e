// The Musepack encoder's quality profiles: table rows, interpolation between rows and the
// profile test.
#include "zavosignal/audio_mpc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

_MPCPSYPARAMS at(float quality) {
    _MPCPSYPARAMS p{};
    p.maxBand = 31;
    p.sampleRate = 44100;
    SetQualityParams(&p, quality);
    return p;
}

TEST(MpcProfiles, WholeAndHalfQualities) {
    const _MPCPSYPARAMS q5 = at(5);
    EXPECT_EQ(q5.bandwidth, 19980.0f);
    EXPECT_EQ(q5.msMode, 11);
    EXPECT_EQ(q5.voiceDetection, 2);
    EXPECT_EQ(q5.substitution, 0.0f);
    EXPECT_EQ(q5.profile, 10);
    EXPECT_EQ(q5.profileValue, 10.0f);
    EXPECT_EQ(std::lround(q5.profileValue * 8), 80);
    EXPECT_EQ(q5.maxBand, 31);
    EXPECT_EQ(q5.sampleRate, 44100.0f);

    const _MPCPSYPARAMS q45 = at(4.5f);
    EXPECT_EQ(q45.bandwidth, 17890.0f);
    EXPECT_EQ(q45.msMode, 6);
    EXPECT_EQ(q45.voiceDetection, 1);
    EXPECT_FLOAT_EQ(q45.substitution, 0.135f);
    EXPECT_EQ(q45.combinationPenalty, 10); // from the lower row alone
    EXPECT_FLOAT_EQ(q45.tonalSnr, 16.5f);
    EXPECT_FLOAT_EQ(q45.transientFactor, 110.0f);

    EXPECT_EQ(std::lround(at(7.3f).profileValue * 8), 98);
    // Between 1e9 and 50 the short-window threshold stays practically without effect.
    EXPECT_GT(at(2.5f).shortThresholdFactor, 4e8f);
}

TEST(MpcProfiles, TheEndsAndQualitiesOutsideTheRange) {
    const _MPCPSYPARAMS q10 = at(10);
    EXPECT_EQ(q10.bandwidth, 30000.0f);
    EXPECT_EQ(q10.profile, 15);
    EXPECT_EQ(q10.msMode, 15);
    const _MPCPSYPARAMS q0 = at(0);
    EXPECT_EQ(q0.bandwidth, 4820.0f);
    EXPECT_EQ(q0.profile, 5);
    EXPECT_EQ(at(12).bandwidth, 30000.0f);
    EXPECT_EQ(at(-3).bandwidth, 4820.0f);
    EXPECT_EQ(at(NAN).bandwidth, 19980.0f);
}

TEST(MpcProfiles, TheProfileTestFindsTheRowOfEachWholeQuality) {
    for (int q = 0; q <= 10; ++q) {
        _MPCPSYPARAMS p = at(float(q));
        p.profile = 0;
        EXPECT_EQ(TestProfileParams(&p), q + 5) << q;
        EXPECT_EQ(p.profile, q + 5);
    }
    // Less bandwidth than quality 5 asks for falls back to the row it still meets.
    _MPCPSYPARAMS p = at(5);
    p.bandwidth = 16000;
    EXPECT_EQ(TestProfileParams(&p), 9);
    EXPECT_EQ(TestProfileParams(nullptr), 0);
}

} // namespace
