// Range effects, linear transforms folded into block entries, channel swaps and compatible copies.
#include "support/fx_environment.h"
#include "support/signal_fixture.h"

#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_signaledit.h"

using namespace sigtest;

namespace {

const auto* const kEffects = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

std::vector<float> channel(_AUDIOSIGNAL* s, int c) {
    std::vector<float> out(static_cast<size_t>(AUDIOSIGNAL_NumFrames(s)));
    if (!out.empty()) AUDIOSIGNAL_GetChannelSamplesEx(s, c, 0, out.data(), int64_t(out.size()), true);
    return out;
}

std::vector<float> scaled(std::vector<float> v, int64_t from, int64_t to, float gain, float offset = 0.0f) {
    for (int64_t i = from; i < to; ++i)
        v[size_t(i)] = v[size_t(i)] * gain + offset;
    return v;
}

struct EntryState {
    _AUDIOBLOCK* block;
    float gain, bias;
    bool operator==(const EntryState&) const = default;
};

std::vector<EntryState> entries(_AUDIOSIGNAL* s, int c) {
    std::vector<EntryState> out;
    const _AUDIOBLOCKSLIST* l = s->channelBlocks[c];
    for (int64_t i = 0; i < l->count; ++i)
        out.push_back({l->entries[i].block, l->entries[i].gain, l->entries[i].bias});
    return out;
}

} // namespace

TEST(SignalRange, InvertingTwiceRestoresEveryEntry) {
    SignalPtr s = makeSignal(8000, {ramp(30000), ramp(30000, -5.0f)});
    const float offsets[] = {0.25f, -0.5f};
    ASSERT_EQ(AUDIOSIGNAL_ApplyLinearTransform(s.get(), nullptr, offsets), 1);
    const auto before = entries(s.get(), 0);
    ASSERT_EQ(AUDIOSIGNAL_InvertEx(s.get(), 0, 0, 30000), 1);
    EXPECT_EQ(channel(s.get(), 1), scaled(ramp(30000, -5.0f), 0, 30000, -1.0f, 0.5f));
    ASSERT_EQ(AUDIOSIGNAL_InvertEx(s.get(), 0, 0, 30000), 1);
    EXPECT_EQ(entries(s.get(), 0), before);
}

TEST(SignalRange, LinearTransformTouchesOnlyEntriesAndSendsItsNotices) {
    SignalPtr s = makeSignal(8000, {ramp(20000)});
    const auto blocksBefore = entries(s.get(), 0);
    NoticeLog log;
    const float gains[] = {2.0f}, offsets[] = {1.0f};
    ASSERT_EQ(AUDIOSIGNAL_ApplyLinearTransform(s.get(), gains, offsets), 1);
    EXPECT_EQ(log.kinds(), (std::vector<int>{AUDIOSIGNAL_FX_LINEAR_TRANSFORM, AUDIOSIGNAL_NOTIFY_START,
                                             AUDIOSIGNAL_NOTIFY_END}));
    const auto after = entries(s.get(), 0);
    ASSERT_EQ(after.size(), blocksBefore.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].block, blocksBefore[i].block);
    EXPECT_EQ(channel(s.get(), 0), scaled(ramp(20000), 0, 20000, 2.0f, 1.0f));
}

TEST(SignalRange, LinearEffectUsesActiveChannelIndexes) {
    SignalPtr s = makeSignal(8000, {ramp(1000), ramp(1000, 3.0f)});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 0.01, 0.05));
    AUDIOSIGNAL_DisableChannel(s.get(), 0);
    const float gains[] = {2.0f};
    ASSERT_EQ(AUDIOSIGNAL_ApplyLinearEffect(s.get(), 0, 700, 200, gains, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 1000);
    EXPECT_EQ(channel(s.get(), 0), ramp(1000));
    EXPECT_EQ(channel(s.get(), 1), scaled(ramp(1000, 3.0f), 200, 700, 2.0f));
    EXPECT_EQ(AUDIOSIGNAL_NumRegions(s.get(), -1), 1);
}

TEST(SignalRange, EffectOverARangeChangesOnlyThatRange) {
    SignalPtr s = makeSignal(8000, {ramp(5000)});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 0.5, 0.6));
    double scale = 0;
    int32_t error = -1;
    ASSERT_EQ(AUDIOSIGNAL_ApplyEffectEx2(s.get(), 0, 1000, 2000, "GAIN[lineargain=0.5]", &scale, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(scale, 1.0);
    const auto got = channel(s.get(), 0);
    const auto want = scaled(ramp(5000), 1000, 2000, 0.5f);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1e-3) << i;
    EXPECT_EQ(AUDIOSIGNAL_NumRegions(s.get(), -1), 1);
    EXPECT_EQ(
        AUDIOSIGNAL_ApplyEffectEx2(s.get(), 0, 1000, 2000, "GAIN[lineargain=$nothing]", nullptr, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 5000);
}

TEST(SignalRange, SwapsChannelsOfStereoSignalsOnly) {
    const auto a = ramp(100), b = ramp(100, 500.0f);
    SignalPtr s = makeSignal(8000, {a, b});
    ASSERT_EQ(AUDIOSIGNAL_SwapChannels2(s.get(), 0, 10, 20), 1);
    auto left = a, right = b;
    std::copy(b.begin() + 10, b.begin() + 20, left.begin() + 10);
    std::copy(a.begin() + 10, a.begin() + 20, right.begin() + 10);
    EXPECT_EQ(channel(s.get(), 0), left);
    EXPECT_EQ(channel(s.get(), 1), right);
    ASSERT_EQ(AUDIOSIGNAL_SwapChannels(s.get()), 1);
    EXPECT_EQ(channel(s.get(), 0), right);
    SignalPtr mono = makeSignal(8000, {a});
    EXPECT_EQ(AUDIOSIGNAL_SwapChannels(mono.get()), 0);
    EXPECT_EQ(AUDIOSIGNAL_SwapChannels2(mono.get(), 0, 10, 20), 0);
}

TEST(SignalRange, CompatibleCopiesShareOrConvert) {
    SignalPtr s = makeSignal(8000, {ramp(20000), ramp(20000)});
    _audio_format same = s->format;
    SignalPtr dup(AUDIOSIGNAL_CompatibleFormatSignalEx2(s.get(), 0, nullptr, same));
    ASSERT_TRUE(dup);
    EXPECT_EQ(entries(dup.get(), 1), entries(s.get(), 1));

    SignalPtr reference = makeSignal(8000, {{1.0f}, {1.0f}});
    AUDIOSIGNAL_DisableChannel(reference.get(), 1);
    SignalPtr mono(AUDIOSIGNAL_CompatibleSignalEx2(s.get(), reference.get(), 0, nullptr, nullptr));
    ASSERT_TRUE(mono);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(mono.get()), 1);
    SignalPtr both(
        AUDIOSIGNAL_CompatibleSignalEx2(s.get(), reference.get(), AUDIOEDIT_REFCHANNELS, nullptr, nullptr));
    ASSERT_TRUE(both);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(both.get()), 2);
}
