#include <gtest/gtest.h>

#include "dsp_test_support.h"
#include "vexo/vexo_filter.h"

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using dsptest::LogCapture;

namespace {

struct FilterDeleter {
    void operator()(_VEXO_FILTER* f) const { VEXO_DestroyFilter(f); }
};
using FilterPtr = std::unique_ptr<_VEXO_FILTER, FilterDeleter>;

FilterPtr biquads(int channels, std::vector<double> sections) {
    return FilterPtr(
        VEXO_CreateFilterFromBiquads(channels, static_cast<int>(sections.size() / 5), sections.data()));
}

FilterPtr coefs(int channels, std::vector<double> num, std::vector<double> den) {
    return FilterPtr(VEXO_CreateFilterFromCoefs(channels, static_cast<int>(num.size()), num.data(),
                                                static_cast<int>(den.size()), den.data()));
}

std::vector<float> noise(size_t n, unsigned seed) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    return v;
}

// Two resonant sections and the same transfer function multiplied out.
const std::vector<double> kTwoSections = {-1.6, 0.81, 0.5, 0.3, 0.2, -0.4, 0.25, 1.0, -0.5, 0.1};
const std::vector<double> kTwoSectionsNum = {0.5, 0.05, 0.1, -0.07, 0.02};
const std::vector<double> kTwoSectionsDen = {1.0, -2.0, 1.7, -0.724, 0.2025};

} // namespace

TEST(Filter, IdentityAndAveragingSections) {
    const std::vector<float> in = {1, 10, 2, 20, 3, 30, 4, 40};
    struct Case {
        const char* name;
        FilterPtr filter;
        std::vector<float> expected;
    };
    Case cases[] = {
        {"unit transfer function", coefs(2, {1}, {1}), in},
        {"unit section", biquads(2, {0, 0, 1, 0, 0}), in},
        {"averaging section", biquads(2, {0, 0, 0.5, 0.5, 0}), {0.5f, 5, 1.5f, 15, 2.5f, 25, 3.5f, 35}},
        {"averaging transfer function", coefs(2, {1, 1}, {2}), {0.5f, 5, 1.5f, 15, 2.5f, 25, 3.5f, 35}},
    };
    for (auto& c : cases) {
        ASSERT_NE(c.filter, nullptr) << c.name;
        std::vector<float> out(in.size());
        ASSERT_EQ(VEXO_Filter(c.filter.get(), in.data(), out.data(), static_cast<int>(in.size())), 1);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(VEXO_FilterType(c.filter.get()), 0);
    }
}

TEST(Filter, CascadeMatchesItsTransferFunctionAcrossBlocks) {
    // The cascade, its multiplied-out direct form and the cascade fed in odd-sized blocks agree.
    const int channels = 2;
    const auto in = noise(4000 * channels, 7);
    auto cascade = biquads(channels, kTwoSections);
    auto direct = coefs(channels, kTwoSectionsNum, kTwoSectionsDen);
    auto blocks = biquads(channels, kTwoSections);
    std::vector<float> a(in.size()), b(in.size()), c(in.size());
    VEXO_Filter(cascade.get(), in.data(), a.data(), static_cast<int>(in.size()));
    VEXO_Filter(direct.get(), in.data(), b.data(), static_cast<int>(in.size()));
    for (size_t pos = 0; pos < in.size();) {
        const size_t n = std::min<size_t>(in.size() - pos, channels * (1 + pos % 13));
        VEXO_Filter(blocks.get(), in.data() + pos, c.data() + pos, static_cast<int>(n));
        pos += n;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_NEAR(a[i], b[i], 2e-4 * (1 + std::fabs(a[i]))) << i;
        ASSERT_EQ(a[i], c[i]) << i;
    }
}

TEST(Filter, InPlaceAndStridedFrames) {
    // Two channels, frames at value indices 0 and 4 only; the rest stays as it was.
    auto twice = biquads(2, {0, 0, 2, 0, 0});
    std::vector<float> v = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(VEXO_FilterEx(twice.get(), v.data(), v.data(), 8, 0, 4), 1);
    EXPECT_EQ(v, (std::vector<float>{2, 4, 3, 4, 10, 12, 7, 8}));

    // A frame that would end beyond length is not processed.
    std::vector<float> w = {1, 2, 3, 4, 5};
    ASSERT_EQ(VEXO_FilterEx(twice.get(), w.data(), w.data(), 5, 1, 2), 1);
    EXPECT_EQ(w, (std::vector<float>{1, 4, 6, 8, 10}));

    LogCapture log;
    EXPECT_EQ(VEXO_FilterEx(twice.get(), v.data(), v.data(), 8, 0, 0), 0);
    EXPECT_EQ(VEXO_FilterEx(twice.get(), v.data(), v.data(), 8, -2, 2), 0);
    EXPECT_EQ(VEXO_FilterEx(nullptr, v.data(), v.data(), 8, 0, 2), 0);
    EXPECT_EQ(VEXO_FilterEx(twice.get(), nullptr, v.data(), 8, 0, 2), 0);
    EXPECT_EQ(VEXO_Filter(twice.get(), v.data(), nullptr, 8), 0);
}

TEST(Filter, ResetGivesIdenticalOutputs) {
    const auto in = noise(1000, 3);
    for (bool cascadeForm : {true, false}) {
        auto f = cascadeForm ? biquads(1, kTwoSections) : coefs(1, kTwoSectionsNum, kTwoSectionsDen);
        std::vector<float> first(in.size()), second(in.size());
        VEXO_Filter(f.get(), in.data(), first.data(), 1000);
        ASSERT_EQ(VEXO_ResetFilter(f.get()), 1);
        VEXO_Filter(f.get(), in.data(), second.data(), 1000);
        EXPECT_EQ(first, second) << (cascadeForm ? "cascade" : "direct");
    }
    EXPECT_EQ(VEXO_ResetFilter(nullptr), 0);
}

TEST(Filter, UpdatingSectionsKeepsMemories) {
    const auto in = noise(600, 11);
    auto steady = biquads(1, kTwoSections);
    auto updated = biquads(1, kTwoSections);
    std::vector<float> a(600), b(600);
    VEXO_Filter(steady.get(), in.data(), a.data(), 600);
    VEXO_Filter(updated.get(), in.data(), b.data(), 300);
    ASSERT_EQ(VEXO_UpdateFilterBiquads(updated.get(), 2, kTwoSections.data()), 1);
    VEXO_Filter(updated.get(), in.data() + 300, b.data() + 300, 300);
    EXPECT_EQ(a, b);

    auto direct = coefs(1, {1}, {1});
    EXPECT_EQ(VEXO_UpdateFilterBiquads(updated.get(), 1, kTwoSections.data()), 0);
    EXPECT_EQ(VEXO_UpdateFilterBiquads(updated.get(), 2, nullptr), 0);
    EXPECT_EQ(VEXO_UpdateFilterBiquads(direct.get(), 1, kTwoSections.data()), 0);
    LogCapture log;
    EXPECT_EQ(VEXO_UpdateFilterBiquads(updated.get(), 65537, kTwoSections.data()), 0);
    EXPECT_TRUE(log.contains("VEXO_CreateFilterFromBiquads: Too many biquads (65537)"));
}

TEST(Filter, CopiedMemoriesContinueTheSignal) {
    const auto in = noise(2 * 800, 5);
    for (bool cascadeForm : {true, false}) {
        auto make = [&] {
            return cascadeForm ? biquads(2, kTwoSections) : coefs(2, kTwoSectionsNum, kTwoSectionsDen);
        };
        auto original = make(), replacement = make();
        std::vector<float> a(in.size()), b(in.size());
        VEXO_Filter(original.get(), in.data(), a.data(), 800);
        ASSERT_EQ(VEXO_CopyFilterMemories(replacement.get(), original.get()), 1);
        VEXO_Filter(original.get(), in.data() + 800, a.data() + 800, 800);
        VEXO_Filter(replacement.get(), in.data() + 800, b.data() + 800, 800);
        EXPECT_TRUE(std::equal(a.begin() + 800, a.end(), b.begin() + 800))
            << (cascadeForm ? "cascade" : "direct");
    }
}

TEST(Filter, CopyingMemoriesBetweenDifferentFiltersFailsOrTruncates) {
    const auto in = noise(400, 9);
    auto stereo = biquads(2, kTwoSections);
    auto mono = biquads(1, kTwoSections);
    auto monoDirect = coefs(1, kTwoSectionsNum, kTwoSectionsDen);
    std::vector<float> out(400);
    VEXO_Filter(stereo.get(), in.data(), out.data(), 400);
    EXPECT_EQ(VEXO_CopyFilterMemories(mono.get(), stereo.get()), 0);
    EXPECT_EQ(VEXO_CopyFilterMemories(monoDirect.get(), mono.get()), 0);
    EXPECT_EQ(VEXO_CopyFilterMemories(nullptr, mono.get()), 0);
    // The destination is untouched: it still behaves as a fresh filter.
    auto fresh = biquads(1, kTwoSections);
    std::vector<float> a(400), b(400);
    VEXO_Filter(mono.get(), in.data(), a.data(), 400);
    VEXO_Filter(fresh.get(), in.data(), b.data(), 400);
    EXPECT_EQ(a, b);

    // A one-section destination takes the first section's memories of a two-section source.
    auto source = biquads(1, kTwoSections);
    auto firstOnly = biquads(1, {kTwoSections.begin(), kTwoSections.begin() + 5});
    auto reference = biquads(1, {kTwoSections.begin(), kTwoSections.begin() + 5});
    VEXO_Filter(source.get(), in.data(), out.data(), 200);
    VEXO_Filter(reference.get(), in.data(), out.data(), 200);
    ASSERT_EQ(VEXO_CopyFilterMemories(firstOnly.get(), source.get()), 1);
    VEXO_Filter(firstOnly.get(), in.data() + 200, a.data(), 200);
    VEXO_Filter(reference.get(), in.data() + 200, b.data(), 200);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 200, b.begin()));
}

TEST(Filter, CreationRefusesUnusableArguments) {
    LogCapture log;
    std::vector<double> many(5 * 65537, 0.0);
    EXPECT_EQ(VEXO_CreateFilterFromBiquads(1, 65537, many.data()), nullptr);
    EXPECT_TRUE(log.contains("VEXO_CreateFilterFromBiquads: Too many biquads (65537)"));
    EXPECT_EQ(VEXO_CreateFilterFromBiquads(1, 1, nullptr), nullptr);
    EXPECT_EQ(VEXO_CreateFilterFromBiquads(0, 1, many.data()), nullptr);
    const double one = 1.0, zero = 0.0;
    EXPECT_EQ(VEXO_CreateFilterFromCoefs(1, 1, &one, 1, &zero), nullptr); // a0 = 0 cannot be normalised
    EXPECT_EQ(VEXO_CreateFilterFromCoefs(1, 0, &one, 1, &one), nullptr);
    EXPECT_EQ(VEXO_DestroyFilter(nullptr), 0);
    EXPECT_EQ(VEXO_DestroyFilter(VEXO_CreateFilterFromCoefs(1, 1, &one, 1, &one)), 1);
}

TEST(Filter, SmallMeasures) {
    const std::vector<float> constant(64, 0.5f);
    std::vector<float> alternating(64);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? -1.0f : 1.0f;
    EXPECT_EQ(VEXO_CalcEnergy(constant.data(), 64), 0.0f);
    EXPECT_NEAR(VEXO_CalcEnergy(alternating.data(), 64), 10.0 * std::log10(1.0 / 0.32768), 1e-4);
    EXPECT_EQ(VEXO_CalcEnergy(nullptr, 4), 0.0f);

    const float zc[] = {1, -1, 1, -1};
    EXPECT_FLOAT_EQ(VEXO_CalcZeroCrossRate(zc, 4), 0.75f);
    EXPECT_EQ(VEXO_CalcZeroCrossRate(zc, 1), 0.0f);
    EXPECT_EQ(VEXO_CalcZeroCrossRate(zc, 0), 0.0f);

    const float a[] = {1, 2, 0.5f, -1}, b[] = {3, 4, 2, 2};
    float out[4];
    ASSERT_EQ(VEXO_ComplexVectorMultiply(a, b, out, 2), 1);
    EXPECT_FLOAT_EQ(out[0], -5);
    EXPECT_FLOAT_EQ(out[1], 10);
    EXPECT_FLOAT_EQ(out[2], 3);
    EXPECT_FLOAT_EQ(out[3], -1);
    EXPECT_EQ(VEXO_ComplexVectorMultiply(a, b, out, -1), 0);
    EXPECT_EQ(VEXO_ComplexVectorMultiply(nullptr, b, out, 1), 0);
}

TEST(Filter, RemoveDCKillsOffsetAndKeepsAudio) {
    const double rate = 44100;
    auto tone = dsptest::sine(1000, rate, 44100, 0.5);
    std::vector<float> in(tone.size()), out(tone.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = tone[i] + 0.25f;
    VEXO_RemoveDC(in.data(), out.data(), static_cast<int>(in.size()));
    // After the start-up transient the offset is down by 40 dB (the fixed single-precision coefficients
    // leave a DC gain of about 0.01) and the tone passes at (almost) full level.
    const size_t from = 22050, n = in.size() - from;
    const double mean = std::accumulate(out.begin() + from, out.end(), 0.0) / static_cast<double>(n);
    EXPECT_LT(std::fabs(mean), 0.25 * 0.011);
    EXPECT_NEAR(dsptest::toneAmplitude(out.data() + from, n, 1000, rate), 0.5, 0.005);
    // Every call starts from rest: the same input twice gives the same output.
    std::vector<float> again(in.size());
    VEXO_RemoveDC(in.data(), again.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, again);
}
