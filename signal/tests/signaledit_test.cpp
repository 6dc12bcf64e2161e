// Copy, duplicate, cut, clear, trim, silence and smoothing of signals.
#include "support/signal_fixture.h"

#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_signaledit.h"

#include <cmath>
#include <random>
#include <thread>

using namespace sigtest;

namespace {

std::vector<float> channel(_AUDIOSIGNAL* s, int c) {
    std::vector<float> out(static_cast<size_t>(AUDIOSIGNAL_NumFrames(s)));
    if (!out.empty()) AUDIOSIGNAL_GetChannelSamplesEx(s, c, 0, out.data(), int64_t(out.size()), true);
    return out;
}

std::vector<float> slice(const std::vector<float>& v, int64_t from, int64_t to) {
    return {v.begin() + from, v.begin() + to};
}

std::vector<float> noise(int64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = d(rng);
    return v;
}

int64_t refs(_AUDIOSIGNAL* s, int c, int entry) {
    return AUDIOBLOCKS_GetReferenceCount(s->channelBlocks[c]->entries[entry].block);
}

} // namespace

TEST(SignalEdit, CopyCutAndClearShareBlocksInsteadOfCopyingSamples) {
    const auto left = ramp(3 * 8192), right = noise(3 * 8192, 1);
    SignalPtr s = makeSignal(8000, {left, right});
    const int64_t before = refs(s.get(), 0, 1);

    SignalPtr copy(AUDIOSIGNAL_CopyEx(s.get(), nullptr, 0, 8192, 2 * 8192));
    ASSERT_TRUE(copy);
    EXPECT_EQ(refs(s.get(), 0, 1), before + 1);
    EXPECT_EQ(copy->channelBlocks[0]->entries[0].block, s->channelBlocks[0]->entries[1].block);
    EXPECT_EQ(channel(copy.get(), 1), slice(right, 8192, 2 * 8192));

    SignalPtr cut(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 100, 8292, 0.0));
    ASSERT_TRUE(cut);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 3 * 8192 - 8192);
    EXPECT_EQ(channel(cut.get(), 0), slice(left, 100, 8292));
    auto kept = slice(left, 0, 100);
    auto rest = slice(left, 8292, 3 * 8192);
    kept.insert(kept.end(), rest.begin(), rest.end());
    EXPECT_EQ(channel(s.get(), 0), kept);
    // every block of the cut is one the source holds: no new block was made
    for (int64_t i = 0; i < cut->channelBlocks[0]->count; ++i)
        EXPECT_GE(AUDIOBLOCKS_GetReferenceCount(cut->channelBlocks[0]->entries[i].block), 2);

    ASSERT_EQ(AUDIOSIGNAL_ClearEx(s.get(), 0, 0, 50, 0.0), 1);
    EXPECT_EQ(channel(s.get(), 0), slice(kept, 50, int64_t(kept.size())));
}

TEST(SignalEdit, CopyRangesAreOrderedAndClipped) {
    SignalPtr s = makeSignal(8000, {ramp(1000)});
    struct Case {
        int64_t from, to, first, frames;
    } cases[] = {{500, 100, 100, 400}, {900, 5000, 900, 100}, {-50, 10, 0, 10}, {0, 1000, 0, 1000}};
    for (const Case& c : cases) {
        SignalPtr copy(AUDIOSIGNAL_CopyEx(s.get(), nullptr, 0, c.from, c.to));
        ASSERT_TRUE(copy) << c.from;
        EXPECT_EQ(channel(copy.get(), 0), slice(ramp(1000), c.first, c.first + c.frames)) << c.from;
    }
    EXPECT_EQ(AUDIOSIGNAL_CopyEx(s.get(), nullptr, 0, 300, 300), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CopyEx(nullptr, nullptr, 0, 0, 10), nullptr);
}

TEST(SignalEdit, CutWithADisabledChannelKeepsLengthAndReturnsOneChannel) {
    const auto left = ramp(1000, 1.0f), right = noise(1000, 2);
    SignalPtr s = makeSignal(1000, {left, right});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 0.5, 0.7));
    AUDIOSIGNAL_DisableChannel(s.get(), 0);

    SignalPtr cut(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 200, 400, 0.0));
    ASSERT_TRUE(cut);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(cut.get()), 1);
    EXPECT_EQ(channel(cut.get(), 0), slice(right, 200, 400));
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 1000);
    EXPECT_EQ(channel(s.get(), 0), left);
    auto silenced = right;
    std::fill(silenced.begin() + 200, silenced.begin() + 400, 0.0f);
    EXPECT_EQ(channel(s.get(), 1), silenced);
    EXPECT_EQ(AUDIOSIGNAL_NumRegions(s.get(), -1), 1);
}

// Only bits 0-15 of the flags are channels: the flag bits never disable channels 16 and up.
TEST(SignalEdit, ChannelMaskFlagOnlyReadsTheChannelBits) {
    std::vector<std::vector<float>> channels(24, ramp(100));
    SignalPtr s = makeSignal(8000, channels);
    struct Case {
        int flags;
        int channels;
    } cases[] = {{AUDIOEDIT_USECHANNELMASK, 24},
                 {AUDIOEDIT_USECHANNELMASK | 0x5, 22},
                 {AUDIOEDIT_USECHANNELMASK | AUDIOEDIT_NOREGIONS | AUDIOEDIT_KEEPPARENT, 24},
                 {AUDIOEDIT_ALLCHANNELS | AUDIOEDIT_USECHANNELMASK | 0xF, 24}};
    AUDIOSIGNAL_DisableChannel(s.get(), 20);
    for (const Case& c : cases) {
        SignalPtr copy(AUDIOSIGNAL_CopyEx(s.get(), nullptr, c.flags, 0, 100));
        ASSERT_TRUE(copy);
        EXPECT_EQ(AUDIOSIGNAL_NumChannels(copy.get()), c.channels) << std::hex << c.flags;
        EXPECT_EQ(AUDIOSIGNAL_GetDisabledChannelMask(s.get()), 1ull << 20);
    }
}

TEST(SignalEdit, NoticeOrderAndRefusalBeforeAnyChange) {
    SignalPtr s = makeSignal(8000, {ramp(1000)});
    {
        NoticeLog log;
        SignalPtr cut(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 0, 100, 0.0));
        ASSERT_TRUE(cut);
        EXPECT_EQ(log.kinds(),
                  (std::vector<int>{AUDIOSIGNAL_EDIT_CUT, AUDIOSIGNAL_NOTIFY_START, AUDIOSIGNAL_NOTIFY_END}));
    }
    struct Case {
        int refused;
        std::vector<int> kinds;
    } cases[] = {{AUDIOSIGNAL_EDIT_CLEAR, {AUDIOSIGNAL_EDIT_CLEAR, AUDIOSIGNAL_NOTIFY_INTERRUPT}},
                 {AUDIOSIGNAL_NOTIFY_START,
                  {AUDIOSIGNAL_EDIT_CLEAR, AUDIOSIGNAL_NOTIFY_START, AUDIOSIGNAL_NOTIFY_INTERRUPT}}};
    for (const Case& c : cases) {
        NoticeLog log;
        log.refuse(c.refused, 1);
        EXPECT_EQ(AUDIOSIGNAL_ClearEx(s.get(), 0, 10, 20, 0.0), 0);
        EXPECT_EQ(log.kinds(), c.kinds);
        EXPECT_EQ(channel(s.get(), 0), ramp(900, 100.0f));
    }
    NoticeLog quiet;
    EXPECT_EQ(AUDIOSIGNAL_ClearEx(s.get(), 0, 30, 30, 0.0), 1);
    EXPECT_EQ(AUDIOSIGNAL_TrimEx(s.get(), 0, -5, 5000), 1);
    EXPECT_TRUE(quiet.kinds().empty());
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 900);
}

TEST(SignalEdit, InvalidFlagsLeaveSignalAndRegionsUntouched) {
    SignalPtr s = makeSignal(1000, {ramp(1000)});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 0.1, 0.3));
    NoticeLog log;
    const int bad = 0x400000;
    EXPECT_EQ(AUDIOSIGNAL_ClearEx(s.get(), bad, 0, 500, 0.0), 0);
    EXPECT_EQ(AUDIOSIGNAL_SilenceEx(s.get(), bad, 0, 500), 0);
    EXPECT_EQ(AUDIOSIGNAL_CutEx(s.get(), nullptr, bad, 0, 500, 0.0), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 2000, 3000, 0.0), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_SilenceEx(s.get(), 0, 1500, 3000), 0);
    EXPECT_TRUE(log.kinds().empty());
    EXPECT_EQ(channel(s.get(), 0), ramp(1000));
    EXPECT_EQ(AUDIOSIGNAL_NumRegions(s.get(), -1), 1);
}

TEST(SignalEdit, EditsFromTheStartMoveTheTimeReference) {
    SignalPtr s = makeSignal(8000, {ramp(1000)});
    s->timeReference = 5000;
    ASSERT_EQ(AUDIOSIGNAL_ClearEx(s.get(), 0, -10, 100, 0.0), 1);
    EXPECT_EQ(s->timeReference, 4900);
    SignalPtr cut(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 0, 300, 0.0));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->timeReference, 4600);
    SignalPtr mid(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 100, 200, 0.0));
    EXPECT_EQ(mid->timeReference, 4900 + 100);
}

TEST(SignalEdit, SmoothBlendsAMovingAverageWithFixedEnds) {
    const auto v = noise(1000, 3);
    SignalPtr s = makeSignal(8000, {v});
    ASSERT_EQ(AUDIOSIGNAL_SmoothEx(s.get(), 0, 400, 500), 1);
    const auto out = channel(s.get(), 0);
    EXPECT_EQ(slice(out, 0, 400), slice(v, 0, 400));
    EXPECT_EQ(slice(out, 500, 1000), slice(v, 500, 1000));
    EXPECT_FLOAT_EQ(out[400], v[400]);
    EXPECT_FLOAT_EQ(out[499], v[499]);
    // at the middle of an odd span the weight of the input is smallest; check i = 50 against the
    // blend of the 31-sample average
    const int i = 50;
    double sum = 0;
    for (int j = -15; j <= 15; ++j)
        sum += v[400 + i + j];
    const double w = (1 + std::cos(2 * M_PI * i / 99.0)) / 2;
    EXPECT_NEAR(out[400 + i], sum / 31 * (1 - w) + v[400 + i] * w, 1e-5);

    // seams: a smoothing time under two frames changes nothing
    SignalPtr t = makeSignal(8000, {v});
    SignalPtr cut(AUDIOSIGNAL_CutEx(t.get(), nullptr, AUDIOEDIT_SMOOTH, 300, 600, 0.0001));
    auto expect = slice(v, 0, 300);
    auto rest = slice(v, 600, 1000);
    expect.insert(expect.end(), rest.begin(), rest.end());
    EXPECT_EQ(channel(t.get(), 0), expect);
    ASSERT_TRUE(AUDIOSIGNAL_ClearEx(t.get(), AUDIOEDIT_SMOOTH, 300, 400, 0.004));
    const auto smoothed = channel(t.get(), 0);
    auto cleared = expect;
    cleared.erase(cleared.begin() + 300, cleared.begin() + 400);
    const int64_t end = int64_t(cleared.size());
    EXPECT_EQ(slice(smoothed, 0, 284), slice(cleared, 0, 284));
    EXPECT_EQ(slice(smoothed, 316, end), slice(cleared, 316, end));
    EXPECT_NE(slice(smoothed, 285, 315), slice(cleared, 285, 315));
}

TEST(SignalEdit, DuplicateAndChannelCopyShareEveryBlock) {
    SignalPtr s = makeSignal(8000, {ramp(20000), noise(20000, 4)});
    s->timeReference = 77;
    SignalPtr dup(AUDIOSIGNAL_DuplicateEx(s.get(), 0));
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->timeReference, 77);
    SignalPtr bare(AUDIOSIGNAL_DuplicateEx(s.get(), AUDIOEDIT_NOTIMELINES));
    EXPECT_EQ(bare->timeReference, 0);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(dup->channelBlocks[c]->count, s->channelBlocks[c]->count);
        for (int64_t e = 0; e < dup->channelBlocks[c]->count; ++e)
            EXPECT_EQ(dup->channelBlocks[c]->entries[e].block, s->channelBlocks[c]->entries[e].block);
    }
    SignalPtr right(AUDIOSIGNAL_CopyChannelEx(s.get(), 0, 1));
    ASSERT_TRUE(right);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(right.get()), 1);
    EXPECT_EQ(channel(right.get(), 0), channel(s.get(), 1));
    EXPECT_EQ(AUDIOSIGNAL_CopyChannelEx(s.get(), 0, 2), nullptr);
}

// A random run of cut, paste, clear and silence checked against the same edits on plain vectors.
// With the first of two channels disabled, edits keep the length: the active channel reads
// silence where frames would go, and whichever side of a paste is shorter is padded at its end.
TEST(SignalEdit, RandomEditsMatchAPlainVectorModel) {
    for (const bool disabled : {false, true}) {
        std::mt19937 rng(disabled ? 777 : 12345);
        std::vector<std::vector<float>> model = {noise(50000, 9), noise(50000, 10)};
        SignalPtr s = makeSignal(8000, model);
        if (disabled) AUDIOSIGNAL_DisableChannel(s.get(), 0);
        std::vector<float> clips[2]; // per channel; with channel 0 disabled only channel 1 is cut
        SignalPtr clipSignal;
        auto remove = [&](std::vector<float>& v, int64_t lo, int64_t hi, bool disabledChannel) {
            if (disabledChannel) return;
            if (disabled)
                std::fill(v.begin() + lo, v.begin() + hi, 0.0f);
            else
                v.erase(v.begin() + lo, v.begin() + hi);
        };
        for (int step = 0; step < 150; ++step) {
            const int64_t n = int64_t(model[0].size());
            std::uniform_int_distribution<int64_t> pos(-100, n + 100);
            const int64_t a = pos(rng), b = pos(rng);
            const int64_t lo = std::clamp<int64_t>(std::min(a, b), 0, n);
            const int64_t hi = std::clamp<int64_t>(std::max(a, b), lo, n);
            const int op = int(rng() % 4);
            if (op == 0 && a != b && hi > lo) {
                clipSignal.reset(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, a, b, 0.0));
                ASSERT_TRUE(clipSignal);
                for (size_t c = 0; c < 2; ++c)
                    clips[c].assign(model[c].begin() + lo, model[c].begin() + hi);
                for (size_t c = 0; c < 2; ++c)
                    remove(model[c], lo, hi, disabled && c == 0);
            } else if (op == 1 && clipSignal) {
                ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), clipSignal.get(), 0, a, b, nullptr, nullptr), 1);
                const int64_t S = int64_t(clips[1].size()), L = hi - lo;
                for (size_t c = 0; c < 2; ++c) {
                    auto& v = model[c];
                    const auto& clip = clips[c];
                    if (disabled && c == 0) {
                        v.resize(v.size() + size_t(std::max<int64_t>(0, S - L)), 0.0f);
                    } else {
                        v.erase(v.begin() + lo, v.begin() + hi);
                        v.insert(v.begin() + lo, clip.begin(), clip.end());
                        if (disabled) v.resize(v.size() + size_t(std::max<int64_t>(0, L - S)), 0.0f);
                    }
                }
            } else if (op == 2) {
                ASSERT_EQ(AUDIOSIGNAL_ClearEx(s.get(), 0, a, b, 0.0), 1);
                for (size_t c = 0; c < 2; ++c)
                    remove(model[c], lo, hi, disabled && c == 0);
            } else if (op == 3 && a != b && hi > lo) {
                ASSERT_EQ(AUDIOSIGNAL_SilenceEx(s.get(), 0, a, b), 1);
                for (size_t c = disabled ? 1 : 0; c < 2; ++c)
                    std::fill(model[c].begin() + lo, model[c].begin() + hi, 0.0f);
            }
            ASSERT_EQ(AUDIOSIGNAL_NumFrames(s.get()), int64_t(model[0].size())) << "step " << step;
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(channel(s.get(), c), model[size_t(c)])
                    << "step " << step << " op " << op << " ch " << c;
            if (model[0].size() < 1000 && !disabled) {
                const auto more = noise(20000, unsigned(step));
                SignalPtr extra = makeSignal(8000, {more, more});
                ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), extra.get(), 0, 0, 0, nullptr, nullptr), 1);
                for (auto& v : model)
                    v.insert(v.begin(), more.begin(), more.end());
            }
        }
    }
}

namespace {

// Tries read access from another thread whenever a PROGRESS, END or FAIL notice arrives: it is
// refused only while the edit holds write access.
struct LockProbe {
    static inline _AUDIOSIGNAL* signal = nullptr;
    static inline std::vector<int> blocked;
    static int handle(_EVENT_NOTIFICATION* e, void*) {
        if (e->kind != AUDIOSIGNAL_NOTIFY_PROGRESS && e->kind != AUDIOSIGNAL_NOTIFY_END &&
            e->kind != AUDIOSIGNAL_NOTIFY_FAIL)
            return 1;
        bool got = false;
        std::thread([&] {
            got = AUDIOSIGNAL_TryReadAccess(signal);
            if (got) AUDIOSIGNAL_ReleaseReadAccess(signal);
        }).join();
        if (!got) blocked.push_back(e->kind);
        return 1;
    }
};

} // namespace

TEST(SignalEdit, NoticesAreSentWithoutWriteAccessHeld) {
    SignalPtr s = makeSignal(8000, {noise(200000, 5), noise(200000, 6)});
    SignalPtr piece = makeSignal(8000, {noise(100000, 7), noise(100000, 8)});
    LockProbe::signal = s.get();
    LockProbe::blocked.clear();
    ZKNOTIFY_AddDefaultHandler(&LockProbe::handle, nullptr, 0);
    // the probe sees a held write access
    AUDIOSIGNAL_GetWriteAccess(s.get());
    int64_t done = 1, total = 1;
    ZKNOTIFY_DispatcherSendEvent(nullptr, 1, AUDIOSIGNAL_NOTIFY_PROGRESS, &done, &total);
    AUDIOSIGNAL_ReleaseWriteAccess(s.get());
    ASSERT_EQ(LockProbe::blocked, std::vector<int>{AUDIOSIGNAL_NOTIFY_PROGRESS});
    LockProbe::blocked.clear();
    SignalPtr cut(AUDIOSIGNAL_CutEx(s.get(), nullptr, 0, 10, 20000, 0.0));
    EXPECT_EQ(AUDIOSIGNAL_ClearEx(s.get(), AUDIOEDIT_SMOOTH, 10, 200, 0.004), 1);
    EXPECT_EQ(AUDIOSIGNAL_SilenceEx(s.get(), 0, 10, 200), 1);
    EXPECT_EQ(AUDIOSIGNAL_PasteEx2(s.get(), piece.get(), 0, 10, 200, nullptr, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_MixPasteEx(s.get(), piece.get(), 0, 0, 150000, nullptr, nullptr), 1);
    const float gains[] = {0.5f, 0.5f};
    EXPECT_EQ(AUDIOSIGNAL_ApplyLinearTransform(s.get(), gains, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_SmoothEx(s.get(), 0, 1000, 2000), 1);
    ZKNOTIFY_DelDefaultHandler(&LockProbe::handle, nullptr);
    EXPECT_TRUE(LockProbe::blocked.empty());
}
