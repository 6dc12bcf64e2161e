// Channel measures and display reduction: cached entry statistics with gain and bias, partial
// entries, extremes with positions, levels and the renderer's column reductions.
#include "support/signal_fixture.h"

#include <cmath>
#include <limits>
#include <random>

using namespace sigtest;

namespace {

constexpr int64_t kBlock = AUDIOBLOCK_SAMPLES;

// Reference extremes, sum and sum of squares straight from the samples.
struct Reference {
    float min = 0, max = 0;
    double sum = 0, sum2 = 0;
};

Reference reference(const std::vector<float>& x, int64_t start, int64_t count) {
    Reference r{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0, 0};
    for (int64_t i = std::max<int64_t>(start, 0); i < std::min<int64_t>(start + count, int64_t(x.size()));
         ++i) {
        r.min = std::min(r.min, x[size_t(i)]);
        r.max = std::max(r.max, x[size_t(i)]);
        r.sum += x[size_t(i)];
        r.sum2 += double(x[size_t(i)]) * x[size_t(i)];
    }
    return r;
}

} // namespace

TEST(SignalMeasure, LevelsOfKnownSignals) {
    std::vector<float> square(4000), dc(4000, 0.5f), silence(4000, 0.0f), clipped(4000, 0.2f);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 20) % 2 ? -1.0f : 1.0f;
    clipped[10] = 1.0f;
    clipped[11] = -1.0f;
    clipped[12] = 0.9999f;
    clipped[13] = -0.9999f;
    SignalPtr s = makeSignal(8000, {square, dc, silence, clipped});
    EXPECT_NEAR(AUDIOSIGNAL_GetChannelTotalRMS(s.get(), 0, 0, 4000, false), 0.0, 1e-9);
    EXPECT_NEAR(AUDIOSIGNAL_GetChannelTotalRMS(s.get(), 0, 0, 4000, true), 3.0103, 1e-4);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelTotalRMS(s.get(), 2, 0, 4000, false),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(AUDIOSIGNAL_GetChannelTotalRMS(s.get(), 0, 0, 0, false), 0.0);
    EXPECT_NEAR(AUDIOSIGNAL_GetChannelEnergy(s.get(), 1, 0, 4000), 10 * std::log10(0.25), 1e-9);
    EXPECT_NEAR(AUDIOSIGNAL_GetChannelDCOffset(s.get(), 1, 0, 4000), 50.0, 1e-9);
    EXPECT_NEAR(AUDIOSIGNAL_GetChannelPeakAmplitude(s.get(), 1, 0, 4000), 20 * std::log10(0.5), 1e-6);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelPeakAmplitude(s.get(), 2, 0, 4000),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(AUDIOSIGNAL_GetChannelNumSamplesClipped(s.get(), 3, 0, 4000), 2);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelNumSamplesClipped(s.get(), 3, 11, 100000), 1); // count cut to the end
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetNormalizationChannelFactor(s.get(), 1, 0, 4000), 2.0);
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetNormalizationChannelFactor(s.get(), 2, 0, 4000), 1.0);
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetNormalizationChannelFactor(s.get(), 4, 0, 4000), 0.0);
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetNormalizationFactor(s.get(), 0, 4000), 1.0);

    SignalPtr half = makeSignal(8000, {std::vector<float>(100, -0.5f), std::vector<float>(100, 0.25f)});
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetNormalizationFactor(half.get(), 0, 100), 2.0);
    SignalPtr quiet = makeSignal(8000, {silence});
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetNormalizationFactor(quiet.get(), 0, 4000), 1.0);
}

TEST(SignalMeasure, ExtremesAndPositions) {
    const int64_t n = 4 * kBlock;
    std::vector<float> x(size_t(n), 0.1f);
    x[100] = 0.9f;                    // first maximum, block 0
    x[size_t(2 * kBlock + 5)] = 0.9f; // same maximum, block 2
    x[size_t(3 * kBlock + 7)] = -0.7f;
    SignalPtr s = makeSignal(8000, {x});
    float mn, mx;
    uint64_t pmin, pmax;
    ASSERT_EQ(AUDIOSIGNAL_GetChannelMinMaxEx(s.get(), 0, 0, n, &mn, &mx, &pmin, &pmax), 1);
    EXPECT_EQ(mx, 0.9f);
    EXPECT_EQ(pmax, 100u);
    EXPECT_EQ(mn, -0.7f);
    EXPECT_EQ(pmin, uint64_t(3 * kBlock + 7));
    ASSERT_EQ(AUDIOSIGNAL_GetChannelMinMaxEx(s.get(), 0, 200, n, &mn, &mx, &pmin, &pmax), 1);
    EXPECT_EQ(pmax, uint64_t(2 * kBlock + 5));
    // Past the data: zeros and no positions.
    ASSERT_EQ(AUDIOSIGNAL_GetChannelMinMaxEx(s.get(), 0, n + 10, 50, &mn, &mx, &pmin, &pmax), 1);
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(mx, 0.0f);
    EXPECT_EQ(pmin, uint64_t(-1));
    EXPECT_EQ(pmax, uint64_t(-1));
    EXPECT_EQ(AUDIOSIGNAL_GetChannelMinMaxEx(s.get(), 1, 0, 10, &mn, &mx, nullptr, nullptr), 0);
}

TEST(SignalMeasure, EntriesReadThroughTheirGainAndBias) {
    std::vector<float> x(static_cast<size_t>(kBlock));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin(0.01f * float(i)) + 0.1f;
    _AUDIOBLOCKSLIST* source = makeList(x);
    _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(4);
    AUDIOBLOCKSLIST_CopyAppend(source, 0, kBlock, list);
    AUDIOBLOCKSLIST_CopyAppend(source, 0, kBlock, list);
    AUDIOBLOCKSLIST_Destroy(source);
    ASSERT_EQ(list->count, 2);
    list->entries[1].gain = -1.0f;
    list->entries[1].bias = 0.25f;
    SignalPtr s = makeSignal(8000, {{}});
    AUDIOBLOCKSLIST_Destroy(s->channelBlocks[0]);
    s->channelBlocks[0] = list;
    zavo::signal::updateNumFrames(s.get());

    std::vector<float> v(size_t(2 * kBlock));
    AUDIOSIGNAL_GetChannelSamplesEx(s.get(), 0, 0, v.data(), 2 * kBlock, true);
    EXPECT_FLOAT_EQ(v[size_t(kBlock + 3)], -x[3] + 0.25f);
    // Whole entries from the cache, partial ones from the samples: both agree with the samples.
    for (auto [start, count] :
         {std::pair<int64_t, int64_t>{0, 2 * kBlock}, {kBlock, kBlock}, {100, kBlock + 50}}) {
        const Reference r = reference(v, start, count);
        float mn, mx;
        AUDIOSIGNAL_GetChannelMinMaxEx(s.get(), 0, start, count, &mn, &mx, nullptr, nullptr);
        EXPECT_FLOAT_EQ(mn, r.min) << start;
        EXPECT_FLOAT_EQ(mx, r.max) << start;
        EXPECT_NEAR(AUDIOSIGNAL_GetChannelSamplesSum(s.get(), 0, start, count), r.sum, 1e-3);
        EXPECT_NEAR(AUDIOSIGNAL_GetChannelSamplesSum2(s.get(), 0, start, count), r.sum2, 1e-3);
    }
    float mn, mx;
    AUDIOSIGNAL_GetChannelMinMaxEx(s.get(), 0, kBlock, kBlock, &mn, &mx, nullptr, nullptr);
    EXPECT_FLOAT_EQ(mn, -list->entries[0].maxValue + 0.25f);
}

TEST(SignalMeasure, DisplayColumnsAgreeWithTheSamples) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(size_t(5 * kBlock + 123));
    for (float& v : x)
        v = d(rng);
    SignalPtr s = makeSignal(8000, {x});
    const int64_t n = int64_t(x.size());
    for (int64_t column : {int64_t(100), int64_t(1000), int64_t(3 * kBlock)}) {
        _AUDIOPOINTER p, q;
        ASSERT_EQ(AUDIOSIGNAL_InitAudioPointer(s.get(), &p, 0, 0), 1);
        ASSERT_EQ(AUDIOSIGNAL_InitAudioPointer(s.get(), &q, 0, 0), 1);
        for (int64_t at = 0; at < n; at += column) {
            const Reference r = reference(x, at, column);
            float mn, mx;
            double sum2;
            ASSERT_EQ(AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s.get(), &p, at, column, &mn, &mx), 1);
            ASSERT_EQ(AUDIOSIGNAL_DisplaySum2FromAudioPointer(s.get(), &q, at, column, &sum2), 1);
            // Chunk summaries may widen long columns, never narrow them.
            EXPECT_LE(mn, r.min) << at;
            EXPECT_GE(mx, r.max) << at;
            if (column < 256) {
                EXPECT_EQ(mn, r.min);
                EXPECT_EQ(mx, r.max);
            }
            EXPECT_NEAR(sum2, r.sum2, 1e-6 * column) << at;
        }
    }
    _AUDIOPOINTER p;
    AUDIOSIGNAL_InitAudioPointer(s.get(), &p, 0, 0);
    float mn = 1, mx = 1;
    EXPECT_EQ(AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s.get(), &p, n + 1, 10, &mn, &mx), 1);
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(mx, 0.0f);
    // A column that goes back is placed again from the list.
    AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s.get(), &p, 4 * kBlock, 100, &mn, &mx);
    AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s.get(), &p, 10, 50, &mn, &mx);
    const Reference r = reference(x, 10, 50);
    EXPECT_EQ(mn, r.min);
    EXPECT_EQ(mx, r.max);
}
