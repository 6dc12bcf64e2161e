// One block: filling, references, pipes, and every reader and measure under a reading transform.
#include "support/block_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <thread>

using namespace blocktest;

namespace {

class Blocks : public BlockTest {};

struct Transform {
    const char* name;
    float gain;
    float bias;
};

class BlockTransforms : public BlockTest, public ::testing::WithParamInterface<Transform> {};

float apply(const Transform& t, float x) {
    return t.gain * x + t.bias;
}

TEST_P(BlockTransforms, ReadsAndMeasuresMatchTheTransformedSamples) {
    const Transform t = GetParam();
    const std::vector<float> raw = samples(AUDIOBLOCK_SAMPLES, 7);
    _AUDIOBLOCK* b = blockOf(raw);

    std::vector<float> out(AUDIOBLOCK_SAMPLES);
    ASSERT_EQ(AUDIOBLOCKS_GetSamplesEx(b, out.data(), 0, AUDIOBLOCK_SAMPLES, t.gain, t.bias),
              AUDIOBLOCK_SAMPLES);
    for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], apply(t, raw[i])) << i;
    EXPECT_EQ(AUDIOBLOCKS_GetSamplesEx(b, out.data(), 8000, 500, t.gain, t.bias), 192);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplesEx(b, nullptr, 100, 50, t.gain, t.bias), 50);

    // Whole block (stored extremes and sums) and ranges that cross chunk borders (chunks + samples).
    const std::pair<int64_t, int64_t> ranges[] = {
        {0, AUDIOBLOCK_SAMPLES}, {300, 400}, {0, 1000}, {513, 7000}, {8000, 192}, {5, 3}};
    for (auto [from, n] : ranges) {
        float lo = FLT_MAX, hi = -FLT_MAX;
        double s = 0, q = 0;
        for (int64_t i = from; i < from + n; ++i) {
            const double v = apply(t, raw[size_t(i)]);
            lo = std::min(lo, apply(t, raw[size_t(i)]));
            hi = std::max(hi, apply(t, raw[size_t(i)]));
            s += v;
            q += v * v;
        }
        SCOPED_TRACE(testing::Message() << "range " << from << "+" << n);
        EXPECT_FLOAT_EQ(AUDIOBLOCKS_GetMaxEx(b, from, n, t.gain, t.bias), hi);
        EXPECT_FLOAT_EQ(AUDIOBLOCKS_GetMinEx(b, from, n, t.gain, t.bias), lo);
        float mn = 5.0f, mx = -5.0f;
        EXPECT_EQ(AUDIOBLOCKS_GetMinMaxEx(b, from, n, &mn, &mx, t.gain, t.bias), 1);
        EXPECT_FLOAT_EQ(mn, lo);
        EXPECT_FLOAT_EQ(mx, hi);
        EXPECT_NEAR(AUDIOBLOCKS_GetSumEx(b, from, n, t.gain, t.bias), s, 1e-6 * n + 1e-9);
        EXPECT_NEAR(AUDIOBLOCKS_GetSum2Ex(b, from, n, t.gain, t.bias), q, 1e-6 * n + 1e-9);
    }
    // A negative start shortens the range.
    EXPECT_FLOAT_EQ(AUDIOBLOCKS_GetMaxEx(b, -10, 20, t.gain, t.bias),
                    std::max(apply(t, *std::max_element(raw.begin(), raw.begin() + 10)),
                             apply(t, *std::min_element(raw.begin(), raw.begin() + 10))));
    AUDIOBLOCKS_Delete(b);
}

INSTANTIATE_TEST_SUITE_P(Transforms, BlockTransforms,
                         ::testing::Values(Transform{"Identity", 1.0f, 0.0f},
                                           Transform{"GainAndBias", 2.0f, 0.5f},
                                           Transform{"Inverted", -1.0f, 0.0f},
                                           Transform{"NegativeGainAndBias", -0.5f, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Blocks, APartlyFilledBlockCountsItsSamplesOnly) {
    const std::vector<float> raw = samples(100, 3);
    _AUDIOBLOCK* b = blockOf(raw);
    EXPECT_EQ(AUDIOBLOCKS_GetNumSamples(b), 100);
    const double rawSum = std::accumulate(raw.begin(), raw.end(), 0.0);
    EXPECT_NEAR(AUDIOBLOCKS_GetSumEx(b, 0, AUDIOBLOCK_SAMPLES, 1.0f, 0.5f), rawSum + 50.0, 1e-5);
    EXPECT_NEAR(AUDIOBLOCKS_GetSumEx(b, 0, 4000, 1.0f, 0.5f), rawSum + 50.0, 1e-5);
    // Extremes cover the padding zeros, sums only the samples written.
    float mn, mx;
    double s, q;
    ASSERT_EQ(AUDIOBLOCKS_GetStats(b, 50, 200, &mn, &mx, &s, &q), 1);
    EXPECT_LE(mn, 0.0f);
    EXPECT_GE(mx, 0.0f);
    EXPECT_NEAR(s, std::accumulate(raw.begin() + 50, raw.end(), 0.0), 1e-5);
    ASSERT_EQ(AUDIOBLOCKS_GetStats(b, 9000, 10, &mn, &mx, &s, &q), 1);
    EXPECT_EQ(mn, FLT_MAX);
    EXPECT_EQ(mx, -FLT_MAX);
    AUDIOBLOCKS_Delete(b);
}

TEST_F(Blocks, StridedReadsStayInsideTheBlock) {
    std::vector<float> raw(AUDIOBLOCK_SAMPLES);
    std::iota(raw.begin(), raw.end(), 0.0f);
    _AUDIOBLOCK* b = blockOf(raw);
    struct Case {
        int64_t base, offset, n, step, stride;
        std::vector<float> expected; // buffer[k * stride]
    };
    const Case cases[] = {
        {100, 10, 4, 3, 1, {110, 113, 116, 119}},
        {100, 10, 100, -2, 1, {110, 108, 106, 104, 102, 100}}, // never below base
        {8180, 5, 10, 4, 2, {8185, 8189}},                     // stops at the block end
        {0, 7, 3, -1, 3, {7, 6, 5}},
        {0, 0, 5, 0, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> buffer(64, -1.0f);
        const int64_t got = AUDIOBLOCKS_GetSamplesInterleavedEx(b, buffer.data(), c.base, c.offset, c.n, 1,
                                                                2.0f, 1.0f, c.stride, c.step);
        ASSERT_EQ(got, static_cast<int64_t>(c.expected.size()))
            << c.base << "+" << c.offset << " step " << c.step;
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(buffer[1 + k * size_t(c.stride)], 2.0f * c.expected[k] + 1.0f);
        EXPECT_EQ(buffer[0], -1.0f);
    }
    std::vector<float> mix(3, 1.0f);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplesMixedEx(b, mix.data(), 10, 0, 3, 2, 1.0f, 0.0f), 3);
    EXPECT_EQ(mix, (std::vector<float>{11.0f, 13.0f, 15.0f}));
    AUDIOBLOCKS_Delete(b);
}

// Every size of request around what is left, both directions, steps that do and do not divide
// the distance: the count is never more than the samples left, and nothing past them is written.
TEST_F(Blocks, StridedReadsNeverReturnMoreThanIsLeft) {
    std::vector<float> raw(AUDIOBLOCK_SAMPLES);
    std::iota(raw.begin(), raw.end(), 0.0f);
    _AUDIOBLOCK* b = blockOf(raw);
    const int64_t last = AUDIOBLOCK_SAMPLES - 1;
    struct Case {
        int64_t base, offset, step;
    };
    const Case cases[] = {
        {0, 0, -1},           {0, 1, -1},       {0, 1, -2},           {0, 2, -2},       {0, 3, -2},
        {5, 0, -3},           {5, 1, -3},       {5, 2, -3},           {5, 3, -3},       {5, 4, -3},
        {5, 6, -3},           {5, 7, -3},       {100, 10, -4},        {100, 11, -4},    {0, 9, -10},
        {0, 10, -10},         {0, last, -8192}, {0, last, INT64_MIN}, {last, 0, 1},     {last - 1, 0, 1},
        {last - 1, 0, 2},     {last - 2, 0, 2}, {last - 3, 0, 2},     {last - 7, 1, 3}, {0, 0, 8192},
        {0, last, INT64_MAX},
    };
    for (const Case& c : cases) {
        const int64_t start = c.base + c.offset;
        std::vector<int64_t> expected{start}; // source positions the read may take
        // While the next position stays inside [base, block end).
        while (c.step < 0 ? expected.back() - c.base > -(c.step + 1) : last - expected.back() >= c.step)
            expected.push_back(expected.back() + c.step);
        const int64_t left = int64_t(expected.size());
        for (int64_t n = 1; n <= left + 2; ++n) {
            SCOPED_TRACE(testing::Message() << c.base << "+" << c.offset << " step " << c.step << " n " << n);
            const int64_t want = std::min(n, left);
            std::vector<float> out(size_t(left + 4), -1.0f);
            ASSERT_EQ(AUDIOBLOCKS_GetSamplesInterleavedEx(b, out.data(), c.base, c.offset, n, 0, 1.0f, 0.0f,
                                                          1, c.step),
                      want);
            for (int64_t k = 0; k < want; ++k)
                EXPECT_EQ(out[size_t(k)], float(expected[size_t(k)]));
            EXPECT_EQ(out[size_t(want)], -1.0f);
            std::vector<float> mixed(size_t(left + 4), 0.0f);
            ASSERT_EQ(AUDIOBLOCKS_GetSamplesMixedEx(b, mixed.data(), c.base, c.offset, n, c.step, 1.0f, 0.0f),
                      want);
            EXPECT_EQ(mixed[size_t(want)], 0.0f);
        }
    }
    AUDIOBLOCKS_Delete(b);
}

TEST_F(Blocks, IntegerReadsScaleClipAndTruncate) {
    const std::vector<float> raw = {0.5f, -0.5f, 1.5f, -2.0f, 0.99999f, 1e-5f, -1e-5f};
    _AUDIOBLOCK* b = blockOf(raw);
    std::vector<int16_t> w16(raw.size());
    ASSERT_EQ(AUDIOBLOCKS_GetSamples16Ex(b, w16.data(), 0, int64_t(raw.size()), 1.0f, 0.0f),
              int64_t(raw.size()));
    EXPECT_EQ(w16, (std::vector<int16_t>{16384, -16384, 32767, -32768, 32767, 0, 0}));
    std::vector<int8_t> w8(2 * raw.size(), 9);
    ASSERT_EQ(AUDIOBLOCKS_GetSamples8InterleavedEx(b, w8.data(), 0, 4, 1, 2, 0.5f, 0.0f), 4);
    EXPECT_EQ(w8, (std::vector<int8_t>{9, 32, 9, -32, 9, 96, 9, -128, 9, 9, 9, 9, 9, 9}));
    AUDIOBLOCKS_Delete(b);
}

TEST_F(Blocks, DisplayExtremesUseWholeChunksOnlyInsideTheLimits) {
    std::vector<float> raw(AUDIOBLOCK_SAMPLES, 0.0f);
    raw[10] = 0.95f;  // chunk 0: outside every rounding of 300..700
    raw[260] = 0.7f;  // chunk 1, outside the range itself
    raw[750] = -0.6f; // chunk 2, outside the range itself
    raw[400] = 0.3f;  // inside the range
    raw[500] = -0.2f;
    raw[800] = -0.9f; // chunk 3
    _AUDIOBLOCK* b = blockOf(raw);
    struct Case {
        int64_t low, high;
        int exact;
        float min, max;
    };
    const Case cases[] = {
        {256, 768, 0, -0.6f, 0.7f}, // chunks 1 and 2 alone
        {300, 700, 0, -0.2f, 0.3f}, // rounded range leaves the limits: samples
        {256, 768, 1, -0.2f, 0.3f}, // exact
    };
    for (const Case& c : cases) {
        float mn = FLT_MAX, mx = -FLT_MAX;
        ASSERT_EQ(AUDIOBLOCKS_DisplayMinMaxEx(b, 300, 400, c.low, c.high, c.exact, 1.0f, 0.0f, &mn, &mx), 1);
        EXPECT_FLOAT_EQ(mn, c.min) << c.low << ".." << c.high << " exact " << c.exact;
        EXPECT_FLOAT_EQ(mx, c.max) << c.low << ".." << c.high << " exact " << c.exact;
    }
    AUDIOBLOCKS_Delete(b);
}

TEST_F(Blocks, ClipCountAndValueSearch) {
    std::vector<float> raw = samples(1000, 11);
    raw[100] = 1.0f;
    raw[200] = -0.99995f;
    raw[300] = 0.9999f;
    _AUDIOBLOCK* loud = blockOf(raw);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(loud, 0, AUDIOBLOCK_SAMPLES, 1.0f, 0.0f), 2);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(loud, 150, 100, 1.0f, 0.0f), 1);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(loud, 0, AUDIOBLOCK_SAMPLES, 0.5f, 0.0f), 0);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplePosition(loud, 50, 500, 2.0f, 0.0f, 2.0f), 50);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplePosition(loud, 50, 500, 1.0f, 0.0f, 42.0f), 0);
    AUDIOBLOCKS_Delete(loud);
}

// Silent entries may carry a bias (a DC shift applied to a range with silence in it); every measure
// answers what a read of those entries gives.
TEST_F(Blocks, SilentBlockMeasuresAsZerosThroughTheTransform) {
    _AUDIOBLOCK* z = AUDIOBLOCKS_ZeroBlock();
    ASSERT_NE(z, nullptr);
    const float g = 3.0f, b = 0.25f;
    std::vector<float> out(10);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplesEx(z, out.data(), 0, 10, g, b), 10);
    EXPECT_EQ(out, std::vector<float>(10, b));
    EXPECT_EQ(AUDIOBLOCKS_GetMaxEx(z, 0, 100, g, b), b);
    EXPECT_EQ(AUDIOBLOCKS_GetMinEx(z, 0, 100, g, b), b);
    float mn = 1.0f, mx = 0.5f;
    AUDIOBLOCKS_GetMinMaxEx(z, 10, 100, &mn, &mx, g, b);
    EXPECT_EQ(mn, b);
    EXPECT_EQ(mx, 0.5f);
    mn = -0.5f, mx = 0.9f;
    AUDIOBLOCKS_DisplayMinMaxEx(z, 10, 100, 0, AUDIOBLOCK_SAMPLES, 0, g, b, &mn, &mx);
    EXPECT_EQ(mn, -0.5f); // widened, not overwritten
    EXPECT_EQ(mx, 0.9f);
    EXPECT_DOUBLE_EQ(AUDIOBLOCKS_GetSumEx(z, 0, 100, g, b), 25.0);
    EXPECT_DOUBLE_EQ(AUDIOBLOCKS_GetSum2Ex(z, 0, 100, g, b), 6.25);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(z, 0, 100, g, b), 0);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(z, 0, 100, g, 1.5f), 100);
    EXPECT_EQ(AUDIOBLOCKS_GetMaxEx(z, 0, 100, 1.0f, 0.0f), 0.0f);
    // References to it are free.
    EXPECT_EQ(AUDIOBLOCKS_GetReference(z), z);
    EXPECT_EQ(AUDIOBLOCKS_Delete(z), 1);
    _AUDIOBLOCK* silent[] = {z, z};
    EXPECT_EQ(AUDIOBLOCKS_CheckList(silent, 2), 1);
}

TEST_F(Blocks, FreshBlocksFillOnceAndSharedBlocksCopyOnWrite) {
    const std::vector<float> raw = samples(AUDIOBLOCK_SAMPLES, 5);
    _AUDIOBLOCK* b = blockOf(raw);
    EXPECT_EQ(AUDIOBLOCKS_SetSamples(b, raw.data(), 10), 0) << "a filled block is not fresh";
    EXPECT_FALSE(AUDIOBLOCKS_GetFlags(b) & AUDIOBLOCK_FRESH);

    ASSERT_EQ(AUDIOBLOCKS_GetReference(b), b);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(b), 2);
    _AUDIOBLOCK* written = AUDIOBLOCKS_SetSample(b, 5, 0.125f);
    ASSERT_NE(written, nullptr);
    EXPECT_NE(written, b) << "a shared block is copied before the write";
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(b), 2);
    EXPECT_EQ(AUDIOBLOCKS_GetMaxEx(written, 5, 1, 1.0f, 0.0f), 0.125f);
    EXPECT_EQ(AUDIOBLOCKS_GetMaxEx(b, 5, 1, 1.0f, 0.0f), raw[5]);
    EXPECT_EQ(AUDIOBLOCKS_SetSample(written, 6, 0.5f), written) << "an unshared block is written in place";

    _AUDIOBLOCK* both[] = {b, b};
    EXPECT_EQ(AUDIOBLOCKS_DeleteList(both, 2), 1);
    EXPECT_EQ(AUDIOBLOCKS_Delete(written), 1);
    EXPECT_EQ(AUDIOBLOCKS_CheckList(&written, 1), 0) << "released";
    EXPECT_EQ(AUDIOBLOCKS_Delete(written), 0) << "no reference left to drop";
    EXPECT_EQ(AUDIOBLOCKS_UntouchData(written), 0);
}

TEST_F(Blocks, PipedBlocksFillIncrementallyAndShareAsCopies) {
    _AUDIOBLOCK* b = AUDIOBLOCKS_NewBlock();
    ASSERT_EQ(AUDIOBLOCKS_PipeBlock(b), 1);
    const std::vector<float> stereo = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
    EXPECT_EQ(AUDIOBLOCKS_PipeBlockAppendSamplesInterleaved(b, stereo.data(), 1, 3, 2), 3);
    EXPECT_EQ(AUDIOBLOCKS_GetNumSamples(b), 3);

    _AUDIOBLOCK* copy = AUDIOBLOCKS_GetReference(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, b);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(copy), 1);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(b), 1);
    std::vector<float> out(3);
    AUDIOBLOCKS_GetSamplesEx(copy, out.data(), 0, 3, 1.0f, 0.0f);
    EXPECT_EQ(out, (std::vector<float>{-0.1f, -0.2f, -0.3f}));

    EXPECT_EQ(AUDIOBLOCKS_Delete(b), 0) << "a piped block is not released";
    EXPECT_EQ(AUDIOBLOCKS_UnpipeBlock(b), 1);
    EXPECT_FLOAT_EQ(AUDIOBLOCKS_GetMinEx(b, 0, AUDIOBLOCK_SAMPLES, 1.0f, 0.0f), -0.3f);
    EXPECT_FLOAT_EQ(AUDIOBLOCKS_GetMaxEx(b, 0, AUDIOBLOCK_SAMPLES, 1.0f, 0.0f), 0.0f);
    _AUDIOBLOCK* pair[] = {b, copy};
    EXPECT_EQ(AUDIOBLOCKS_DeleteList(pair, 2), 1);
}

TEST_F(Blocks, TouchesNestAndUntouchStopsAtZero) {
    _AUDIOBLOCK* b = blockOf(samples(10, 1));
    EXPECT_EQ(AUDIOBLOCKS_TouchData(b), 1);
    EXPECT_EQ(AUDIOBLOCKS_TouchData(b), 1);
    EXPECT_EQ(AUDIOBLOCKS_UntouchData(b), 1);
    EXPECT_EQ(AUDIOBLOCKS_UntouchData(b), 1);
    EXPECT_EQ(AUDIOBLOCKS_UntouchData(b), 0);
    EXPECT_EQ(AUDIOBLOCKS_TouchInfo(b), 1);
    EXPECT_EQ(AUDIOBLOCKS_UntouchInfo(b), 1);
    EXPECT_EQ(AUDIOBLOCKS_UntouchInfo(b), 0);
    EXPECT_EQ(AUDIOBLOCKS_TouchData(nullptr), 0);
    AUDIOBLOCKS_Delete(b);
}

// Readers of resident blocks take no common lock; run them beside block creation and release so the
// sanitizer builds see the interleavings.
TEST_F(Blocks, ConcurrentReadersOfResidentListsSeeTheirOwnSamples) {
    constexpr int kThreads = 4;
    constexpr int64_t kLength = 20 * AUDIOBLOCK_SAMPLES + 77;
    std::vector<std::vector<float>> data;
    std::vector<_AUDIOBLOCKSLIST*> lists;
    for (int t = 0; t < kThreads; ++t) {
        data.push_back(samples(kLength, 100u + unsigned(t)));
        lists.push_back(listOf(data.back()));
    }
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const std::vector<float> s = samples(AUDIOBLOCK_SAMPLES, 9);
        while (!stop.load()) {
            _AUDIOBLOCK* b = blockOf(s);
            _AUDIOBLOCK* r = AUDIOBLOCKS_GetReference(b);
            AUDIOBLOCKS_Delete(r);
            AUDIOBLOCKS_Delete(b);
        }
    });
    std::vector<std::thread> readers;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&, t] {
            std::vector<float> out(static_cast<size_t>(kLength));
            for (int round = 0; round < 20; ++round) {
                AUDIOBLOCKSLIST_GetSamplesEx(lists[size_t(t)], out.data(), 0, kLength, 0);
                if (out != data[size_t(t)]) mismatches.fetch_add(1);
                float mn = FLT_MAX, mx = -FLT_MAX;
                for (int64_t i = 0; i < lists[size_t(t)]->count; ++i) {
                    const _AUDIOBLOCKSLISTENTRY& e = lists[size_t(t)]->entries[i];
                    AUDIOBLOCKS_DisplayMinMaxEx(e.block, e.offset + 100, 1000, e.offset, e.offset + e.length,
                                                0, e.gain, e.bias, &mn, &mx);
                }
                if (!(mn < mx)) mismatches.fetch_add(1);
            }
        });
    }
    for (std::thread& r : readers)
        r.join();
    stop.store(true);
    churn.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (_AUDIOBLOCKSLIST* l : lists)
        EXPECT_EQ(AUDIOBLOCKSLIST_Destroy(l), 1);
}

} // namespace
