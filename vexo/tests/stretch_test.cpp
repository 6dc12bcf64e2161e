#include "vexo/vexo_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct StretchDeleter {
    void operator()(_VEXO_STRETCH* h) const { VEXO_StretchDestroy(h); }
};
using Stretch = std::unique_ptr<_VEXO_STRETCH, StretchDeleter>;

double zeroCrossingFrequency(const std::vector<float>& v, size_t from, size_t to, double rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (v[i - 1] < 0) != (v[i] < 0);
    return crossings / 2.0 / ((to - from) / rate);
}

constexpr int kRate = 48000;

// Runs a mono signal through the stretcher in blocks of inBlock -> outBlock frames; every call must
// succeed and overwrite the whole output block.
std::vector<float> run(_VEXO_STRETCH* h, const std::vector<float>& in, int inBlock, int outBlock) {
    std::vector<float> out;
    std::vector<float> block(static_cast<size_t>(outBlock));
    for (size_t pos = 0; pos + inBlock <= in.size(); pos += static_cast<size_t>(inBlock)) {
        const float* ins[1] = {in.data() + pos};
        float* outs[1] = {block.data()};
        std::fill(block.begin(), block.end(), NAN);
        EXPECT_EQ(VEXO_StretchProcess(h, ins, inBlock, outs, outBlock), 0);
        for (float v : block)
            EXPECT_FALSE(std::isnan(v));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<float> sine(size_t n, double freq, size_t silenceBefore = 0) {
    std::vector<float> v(n, 0.0f);
    for (size_t i = silenceBefore; i < n; ++i)
        v[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * freq * i / kRate));
    return v;
}

} // namespace

TEST(VexoStretch, RatioFromSemitones) {
    struct Case {
        double semitones;
        double ratio;
    } cases[] = {{12, 2.0}, {-12, 0.5}, {0, 1.0}, {7, std::pow(2.0, 7.0 / 12)}, {24, 4.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VEXO_StretchRatioFromSemitones(c.semitones), c.ratio);
}

TEST(VexoStretch, CreationNeedsPositiveValues) {
    for (auto [ch, rate, block, interval] : {std::tuple{0, 48000, 1000, 100},
                                             {2, 0, 1000, 100},
                                             {2, 48000, 0, 100},
                                             {2, 48000, 1000, -1},
                                             {-1, 48000, 1000, 100},
                                             {100000, 48000, 1000, 100}})
        EXPECT_EQ(VEXO_StretchCreate(ch, rate, block, interval), nullptr) << ch << " " << rate;
    EXPECT_EQ(VEXO_StretchCreateDefault(0, 48000, false), nullptr);
    EXPECT_EQ(VEXO_StretchCreateDefault(2, -1, true), nullptr);
    Stretch shortBlocks(VEXO_StretchCreateDefault(2, 48000, true));
    Stretch standard(VEXO_StretchCreateDefault(2, 48000, false));
    ASSERT_TRUE(shortBlocks && standard);
    EXPECT_GT(VEXO_StretchInputLatency(shortBlocks.get()), 0);
    EXPECT_LT(VEXO_StretchInputLatency(shortBlocks.get()) + VEXO_StretchOutputLatency(shortBlocks.get()),
              VEXO_StretchInputLatency(standard.get()) + VEXO_StretchOutputLatency(standard.get()));
}

TEST(VexoStretch, NullAndNegativeArguments) {
    float buf[16] = {};
    float* outs[1] = {buf};
    const float* ins[1] = {buf};
    EXPECT_EQ(VEXO_StretchProcess(nullptr, ins, 16, outs, 16), -1);
    Stretch h(VEXO_StretchCreateDefault(1, kRate, true));
    EXPECT_EQ(VEXO_StretchProcess(h.get(), nullptr, 16, outs, 16), -1);
    EXPECT_EQ(VEXO_StretchProcess(h.get(), ins, 16, nullptr, 16), -1);
    EXPECT_EQ(VEXO_StretchProcess(h.get(), ins, -1, outs, 16), -2);
    EXPECT_EQ(VEXO_StretchProcess(h.get(), ins, 16, outs, -16), -2);
    EXPECT_EQ(VEXO_StretchProcess(h.get(), ins, 0, outs, 0), 0);
    const float* noChannel[1] = {nullptr};
    float* noOutChannel[1] = {nullptr};
    EXPECT_EQ(VEXO_StretchProcess(h.get(), noChannel, 16, outs, 16), -1);
    EXPECT_EQ(VEXO_StretchProcess(h.get(), ins, 16, noOutChannel, 16), -1);
    EXPECT_EQ(VEXO_StretchInputLatency(nullptr), 0);
    EXPECT_EQ(VEXO_StretchOutputLatency(nullptr), 0);
    VEXO_StretchReset(nullptr);
    VEXO_StretchSetPitchRatio(nullptr, 2.0);
    VEXO_StretchSetTonalityLimit(nullptr, 0.5);
    VEXO_StretchDestroy(nullptr);
}

TEST(VexoStretch, DoubleLengthKeepsThePitch) {
    Stretch h(VEXO_StretchCreateDefault(1, kRate, false));
    const std::vector<float> in = sine(kRate / 2, 1000.0);
    const std::vector<float> out = run(h.get(), in, 1000, 2000);
    ASSERT_EQ(out.size(), 2 * in.size());
    const size_t start =
        static_cast<size_t>(2 * VEXO_StretchInputLatency(h.get()) + VEXO_StretchOutputLatency(h.get()));
    ASSERT_LT(start + 20000, out.size());
    EXPECT_NEAR(zeroCrossingFrequency(out, start + 2000, start + 20000, kRate), 1000.0, 10.0);
}

TEST(VexoStretch, TwelveSemitonesDoubleTheFrequency) {
    Stretch h(VEXO_StretchCreateDefault(1, kRate, true));
    VEXO_StretchSetPitchRatio(h.get(), VEXO_StretchRatioFromSemitones(12));
    VEXO_StretchSetPitchRatio(h.get(), 0.0);  // ignored
    VEXO_StretchSetPitchRatio(h.get(), -3.0); // ignored
    VEXO_StretchSetTonalityLimit(h.get(), -1.0);
    const std::vector<float> in = sine(kRate / 2, 1000.0);
    const std::vector<float> out = run(h.get(), in, 480, 480);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NEAR(zeroCrossingFrequency(out, 8000, out.size(), kRate), 2000.0, 20.0);
}

TEST(VexoStretch, LatenciesTellWhereTheInputAppears) {
    Stretch h(VEXO_StretchCreateDefault(1, kRate, true));
    const size_t onset = 9600;
    const std::vector<float> in = sine(kRate / 2, 1000.0, onset);
    for (double ratio : {1.0, 1.5}) {
        SCOPED_TRACE(ratio);
        VEXO_StretchReset(h.get());
        const std::vector<float> out = run(h.get(), in, 400, static_cast<int>(400 * ratio));
        size_t first = 0;
        while (first < out.size() && std::fabs(out[first]) < 0.05f)
            ++first;
        const double expected =
            (onset + VEXO_StretchInputLatency(h.get())) * ratio + VEXO_StretchOutputLatency(h.get());
        EXPECT_NEAR(static_cast<double>(first), expected, 600.0);
    }
}

TEST(VexoStretch, ResetForgetsEverything) {
    const std::vector<float> in = sine(kRate / 4, 440.0);
    Stretch fresh(VEXO_StretchCreateDefault(1, kRate, true));
    const std::vector<float> want = run(fresh.get(), in, 512, 700);
    Stretch used(VEXO_StretchCreateDefault(1, kRate, true));
    run(used.get(), sine(kRate / 4, 3000.0), 512, 300);
    VEXO_StretchReset(used.get());
    EXPECT_EQ(run(used.get(), in, 512, 700), want);
}

TEST(VexoStretch, PlanarChannelsStaySeparate) {
    Stretch h(VEXO_StretchCreateDefault(2, kRate, true));
    const std::vector<float> left = sine(kRate / 2, 500.0), right = sine(kRate / 2, 1500.0);
    std::vector<float> outL, outR, bl(600), br(600);
    for (size_t pos = 0; pos + 400 <= left.size(); pos += 400) {
        const float* ins[2] = {left.data() + pos, right.data() + pos};
        float* outs[2] = {bl.data(), br.data()};
        ASSERT_EQ(VEXO_StretchProcess(h.get(), ins, 400, outs, 600), 0);
        outL.insert(outL.end(), bl.begin(), bl.end());
        outR.insert(outR.end(), br.begin(), br.end());
    }
    EXPECT_NEAR(zeroCrossingFrequency(outL, 10000, outL.size(), kRate), 500.0, 10.0);
    EXPECT_NEAR(zeroCrossingFrequency(outR, 10000, outR.size(), kRate), 1500.0, 15.0);
}
