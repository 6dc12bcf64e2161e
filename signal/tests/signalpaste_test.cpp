// Paste and mix paste of signals.
#include "support/fx_environment.h"
#include "support/signal_fixture.h"

#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signaledit.h"

#include <random>

using namespace sigtest;

namespace {

const auto* const kEffects = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

std::vector<float> channel(_AUDIOSIGNAL* s, int c) {
    std::vector<float> out(static_cast<size_t>(AUDIOSIGNAL_NumFrames(s)));
    if (!out.empty()) AUDIOSIGNAL_GetChannelSamplesEx(s, c, 0, out.data(), int64_t(out.size()), true);
    return out;
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<float> slice(const std::vector<float>& v, int64_t from, int64_t to) {
    return {v.begin() + from, v.begin() + to};
}

std::vector<float> constant(int64_t n, float value) {
    return std::vector<float>(size_t(n), value);
}

} // namespace

TEST(SignalPaste, ReplacesTheRangeWithThePastedFrames) {
    const auto base = ramp(1000), piece = ramp(100, 5000.0f);
    struct Case {
        int64_t from, to;
    } cases[] = {{300, 300}, {300, 340}, {500, 300}, {900, 5000}, {-20, 10}};
    for (const Case& c : cases) {
        SignalPtr s = makeSignal(8000, {base});
        SignalPtr p = makeSignal(8000, {piece});
        int64_t pasted = -1;
        int32_t error = -1;
        ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), p.get(), 0, c.from, c.to, &pasted, &error), 1);
        const int64_t lo = std::clamp<int64_t>(std::min(c.from, c.to), 0, 1000);
        const int64_t hi = std::clamp<int64_t>(std::max(c.from, c.to), lo, 1000);
        EXPECT_EQ(pasted, 100);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(channel(s.get(), 0), concat({slice(base, 0, lo), piece, slice(base, hi, 1000)})) << c.from;
        // the pasted frames share the pasted signal's blocks (its list and the target's)
        EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(p->channelBlocks[0]->entries[0].block), 2);
    }
}

TEST(SignalPaste, EmptyTargetTakesThePastedTimeReference) {
    SignalPtr target = makeSignal(8000, {{}});
    SignalPtr p = makeSignal(8000, {ramp(10)});
    p->timeReference = 1234;
    p->timelineOffsets[1] = 2.5;
    p->currentTimeline = 1;
    ASSERT_EQ(AUDIOSIGNAL_PasteEx2(target.get(), p.get(), 0, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeReference(target.get()), 1234 + 10);
    EXPECT_EQ(target->timelineOffsets[1], 2.5);
    EXPECT_EQ(target->currentTimeline, 1u);
    EXPECT_EQ(channel(target.get(), 0), ramp(10));
}

TEST(SignalPaste, DisabledChannelIsPaddedWhenThePasteGrowsTheSignal) {
    const auto left = ramp(200), right = ramp(200, 1000.0f);
    SignalPtr s = makeSignal(8000, {left, right});
    AUDIOSIGNAL_DisableChannel(s.get(), 0);
    SignalPtr p = makeSignal(8000, {constant(100, 7.0f)});
    ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), p.get(), 0, 50, 90, nullptr, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 260);
    EXPECT_EQ(channel(s.get(), 0), concat({left, constant(60, 0.0f)}));
    EXPECT_EQ(channel(s.get(), 1), concat({slice(right, 0, 50), constant(100, 7.0f), slice(right, 90, 200)}));
}

TEST(SignalPaste, ErrorsAndRefusalsChangeNothing) {
    SignalPtr s = makeSignal(8000, {ramp(100)});
    SignalPtr p = makeSignal(8000, {ramp(10)});
    int32_t error = 0;
    EXPECT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), nullptr, 0, 0, 0, nullptr, &error), 0);
    EXPECT_EQ(error, AUDIOEDIT_ERROR_NOSIGNAL);
    for (int refused : {int(AUDIOSIGNAL_EDIT_PASTE), int(AUDIOSIGNAL_NOTIFY_START)}) {
        NoticeLog log;
        log.refuse(refused, 1);
        EXPECT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), p.get(), 0, 0, 50, nullptr, &error), 0);
        EXPECT_EQ(error, AUDIOEDIT_ERROR_CANCELLED);
        EXPECT_EQ(log.kinds().back(), AUDIOSIGNAL_NOTIFY_INTERRUPT);
        EXPECT_EQ(channel(s.get(), 0), ramp(100));
    }
    NoticeLog log;
    ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), p.get(), 0, 0, 50, nullptr, &error), 1);
    EXPECT_EQ(log.kinds(),
              (std::vector<int>{AUDIOSIGNAL_EDIT_PASTE, AUDIOSIGNAL_NOTIFY_START, AUDIOSIGNAL_NOTIFY_END}));
}

TEST(SignalMixPaste, MixesOverTheRangeAndInsertsWhatRunsPastIt) {
    const auto base = constant(100, 1.0f);
    struct Case {
        int64_t from, to, sourceFrames;
        std::vector<float> expected;
    } cases[] = {
        // longer source: the rest is inserted before what followed the range
        {10, 20, 30, concat({constant(10, 1), constant(10, 3), constant(20, 2), constant(80, 1)})},
        // shorter source: the rest of the range is kept
        {10, 50, 20, concat({constant(10, 1), constant(20, 3), constant(70, 1)})},
        // an empty range inserts
        {40, 40, 5, concat({constant(40, 1), constant(5, 2), constant(60, 1)})},
    };
    for (const Case& c : cases) {
        SignalPtr s = makeSignal(8000, {base});
        SignalPtr p = makeSignal(8000, {constant(c.sourceFrames, 2.0f)});
        int64_t pasted = 0;
        ASSERT_EQ(AUDIOSIGNAL_MixPasteEx(s.get(), p.get(), 0, c.from, c.to, nullptr, &pasted), 1);
        EXPECT_EQ(pasted, c.sourceFrames);
        EXPECT_EQ(channel(s.get(), 0), c.expected) << c.from << ".." << c.to;
    }
}

TEST(SignalMixPaste, GainsApplyPerActiveChannel) {
    SignalPtr s = makeSignal(8000, {constant(50, 1.0f), constant(50, 1.0f)});
    SignalPtr p = makeSignal(8000, {constant(50, 1.0f), constant(50, 1.0f)});
    const double gains[] = {0.5, 2.0};
    ASSERT_EQ(AUDIOSIGNAL_MixPasteEx(s.get(), p.get(), 0, 0, 50, gains, nullptr), 1);
    EXPECT_EQ(channel(s.get(), 0), constant(50, 1.5f));
    EXPECT_EQ(channel(s.get(), 1), constant(50, 3.0f));
}

TEST(SignalMixPaste, RefusedProgressRestoresTheSignal) {
    std::mt19937 rng(5);
    std::vector<float> v(100000);
    for (auto& x : v)
        x = float(rng() % 1000) / 1000.0f;
    SignalPtr s = makeSignal(8000, {v});
    SignalPtr p = makeSignal(8000, {v});
    NoticeLog log;
    log.refuse(AUDIOSIGNAL_NOTIFY_PROGRESS, 2);
    EXPECT_EQ(AUDIOSIGNAL_MixPasteEx(s.get(), p.get(), 0, 0, 100000, nullptr, nullptr), 0);
    EXPECT_EQ(log.kinds().back(), AUDIOSIGNAL_NOTIFY_INTERRUPT);
    EXPECT_EQ(channel(s.get(), 0), v);
}

TEST(SignalPaste, DifferentRateIsConvertedFirst) {
    SignalPtr s = makeSignal(8000, {constant(100, 0.0f)});
    SignalPtr p = makeSignal(16000, {constant(2000, 0.25f)});
    int64_t pasted = 0;
    ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), p.get(), 0, 100, 100, &pasted, nullptr), 1);
    EXPECT_NEAR(double(pasted), 1000.0, 2.0);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 100 + pasted);
    EXPECT_NEAR(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 100 + pasted / 2, true), 0.25, 1e-3);
    int64_t mixed = 0;
    ASSERT_EQ(AUDIOSIGNAL_MixPasteEx(s.get(), p.get(), 0, 0, 0, nullptr, &mixed), 1);
    EXPECT_EQ(mixed, pasted);
}

namespace {
std::vector<double> regionBegins(_AUDIOSIGNAL* s) {
    _AUDIOREGION* regions[16] = {};
    const int n = AUDIOSIGNAL_GetRegions(s, regions, 16, -1, 3);
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(AUDIOREGION_Begin(regions[i]));
    return out;
}
} // namespace

// Later regions move by what the signal grew, never by the whole pasted length.
TEST(SignalMixPaste, LaterRegionsMoveByTheGrowthOnly) {
    struct Case {
        int64_t from, to, sourceFrames;
        double regionBegin;
    } cases[] = {
        {1000, 1500, 500, 4.0}, {1000, 1500, 800, 4.3}, {1000, 1000, 500, 4.5}, {1000, 2000, 300, 4.0}};
    for (const Case& c : cases) {
        SignalPtr s = makeSignal(1000, {constant(5000, 0.1f)});
        ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 4.0, 4.2));
        SignalPtr p = makeSignal(1000, {constant(c.sourceFrames, 0.1f)});
        ASSERT_EQ(AUDIOSIGNAL_MixPasteEx(s.get(), p.get(), 0, c.from, c.to, nullptr, nullptr), 1);
        const auto begins = regionBegins(s.get());
        ASSERT_EQ(begins.size(), 1u);
        EXPECT_NEAR(begins[0], c.regionBegin, 1e-9) << c.from << ".." << c.to << " / " << c.sourceFrames;
    }
}
