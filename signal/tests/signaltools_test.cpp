// Fades, crossfade, level ramp, ducking and visual paste; reverse, sample writes, appends, inserts
// and combining; tempo and power profile.
#include "support/signal_fixture.h"
#include "support/tool_files.h"

#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

using namespace sigtest;

namespace {

std::vector<float> channel(_AUDIOSIGNAL* s, int c) {
    std::vector<float> v(size_t(AUDIOSIGNAL_NumFrames(s)));
    if (!v.empty()) AUDIOSIGNAL_GetChannelSamplesEx(s, c, 0, v.data(), int64_t(v.size()), true);
    return v;
}

std::vector<float> constant(int64_t n, float value) {
    return std::vector<float>(size_t(n), value);
}

std::set<_AUDIOBLOCK*> blocksOf(_AUDIOBLOCKSLIST* l) {
    std::set<_AUDIOBLOCK*> b;
    for (int64_t i = 0; i < l->count; ++i)
        b.insert(l->entries[i].block);
    return b;
}

bool contains(const std::vector<int>& kinds, int kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

double square(void*, double x) {
    return x * x;
}

SignalPtr openFile(const std::string& name) {
    int error = 0;
    SignalPtr s(AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0, nullptr, nullptr, &error));
    EXPECT_TRUE(s) << name << " error " << error;
    return s;
}

} // namespace

// ---- Envelope edits ---------------------------------------------------------------------------

TEST(SignalFades, LinearFadesOverFourFrames) {
    struct Case {
        bool in;
        std::vector<float> expected;
    } cases[] = {{true, {0.0f, 0.25f, 0.5f, 0.75f}}, {false, {1.0f, 0.75f, 0.5f, 0.25f}}};
    for (const Case& c : cases) {
        SignalPtr s = makeSignal(8000, {constant(10, 1.0f), constant(10, -1.0f)});
        NoticeLog log;
        ASSERT_EQ(c.in ? AUDIOSIGNAL_FadeInEx(s.get(), 0, 3, 4, nullptr) : AUDIOSIGNAL_FadeOutEx(s.get(), 0, 3, 4, nullptr),
                  1);
        EXPECT_TRUE(contains(log.kinds(), c.in ? 65 : 64));
        EXPECT_TRUE(contains(log.kinds(), AUDIOSIGNAL_NOTIFY_END));
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<float> v = channel(s.get(), ch);
            ASSERT_EQ(v.size(), 10u);
            const float sign = ch == 0 ? 1.0f : -1.0f;
            for (int i = 0; i < 10; ++i) {
                const float want = i >= 3 && i < 7 ? sign * c.expected[size_t(i - 3)] : sign;
                EXPECT_FLOAT_EQ(v[size_t(i)], want) << c.in << " ch " << ch << " frame " << i;
            }
        }
    }
}

TEST(SignalFades, LevelRampFollowsTheCurveBothWays) {
    _ZKCURVE curve;
    ZKCURVES_Initialize(&curve, 1, nullptr, square);
    const int64_t L = 50;
    struct Case {
        double start, end;
    } cases[] = {{1.0, 0.5}, {0.25, 1.0}};
    for (const Case& c : cases) {
        SignalPtr s = makeSignal(8000, {constant(L, 1.0f)});
        ASSERT_EQ(AUDIOSIGNAL_LevelRampEx(s.get(), 0, 0, L, &curve, c.start, c.end), 1);
        const std::vector<float> v = channel(s.get(), 0);
        const double d = c.end - c.start;
        for (int64_t i = 0; i < L; ++i) {
            const double want = d >= 0 ? c.start + d * square(nullptr, double(i) / L)
                                       : c.start + d * (1.0 - square(nullptr, 1.0 - double(i) / L));
            EXPECT_NEAR(v[size_t(i)], want, 1e-6) << i;
        }
        if (d < 0) {
            EXPECT_FLOAT_EQ(v[0], 1.0f);
        }
    }
}

TEST(SignalFades, DuckingSharesTheMiddleThroughEntryGains) {
    SignalPtr s = makeSignal(8000, {sigtest::ramp(40000, 1.0f)});
    // Scale the samples into range and keep the blocks the middle must reuse.
    float g = 1.0f / 40000.0f;
    ASSERT_EQ(AUDIOSIGNAL_ApplyLinearTransform(s.get(), &g, nullptr), 1);
    const std::vector<float> before = channel(s.get(), 0);
    const std::set<_AUDIOBLOCK*> original = blocksOf(s->channelBlocks[0]);
    const int64_t at = 9000;
    ASSERT_EQ(AUDIOSIGNAL_AudioDuckingEx(s.get(), 0, at, 1000, 100, 200, 0.25, nullptr, nullptr), 1);
    const std::vector<float> after = channel(s.get(), 0);
    ASSERT_EQ(after.size(), before.size());
    for (int64_t i = 0; i < 40000; ++i) {
        const int64_t k = i - at;
        double gain = 1.0;
        if (k >= 0 && k < 100) gain = 0.75 * (1.0 - double(k) / 100) + 0.25;
        else if (k >= 100 && k < 800) gain = 0.25;
        else if (k >= 800 && k < 1000) gain = 0.75 * (double(k - 800) / 200) + 0.25;
        ASSERT_NEAR(after[size_t(i)], before[size_t(i)] * gain, 1e-6) << i;
    }
    // Every entry over [at + 100, at + 800) is one of the signal's old blocks.
    _AUDIOBLOCKSLIST* l = s->channelBlocks[0];
    for (int64_t i = 0; i < l->count; ++i) {
        const _AUDIOBLOCKSLISTENTRY& e = l->entries[i];
        if (e.position >= at + 100 && e.position + e.length <= at + 800) {
            EXPECT_TRUE(original.count(e.block)) << "entry " << i;
            EXPECT_FLOAT_EQ(e.gain, 0.25f * (1.0f / 40000.0f));
        }
    }
}

TEST(SignalFades, DuckingRampsLongerThanTheRange) {
    // Both ramps together too long: no middle, the last ramp stops short.
    SignalPtr s = makeSignal(8000, {constant(100, 1.0f)});
    ASSERT_EQ(AUDIOSIGNAL_AudioDuckingEx(s.get(), 0, 0, 100, 60, 60, 0.0, nullptr, nullptr), 1);
    std::vector<float> v = channel(s.get(), 0);
    EXPECT_NEAR(v[59], 1.0 / 60, 1e-6);
    EXPECT_NEAR(v[60], 0.0, 1e-6);
    EXPECT_NEAR(v[99], 39.0 / 60, 1e-6);
    // A first ramp longer than the range: INTERRUPT, nothing changes.
    SignalPtr t = makeSignal(8000, {constant(100, 1.0f)});
    NoticeLog log;
    EXPECT_EQ(AUDIOSIGNAL_AudioDuckingEx(t.get(), 0, 0, 100, 150, 0, 0.5, nullptr, nullptr), 0);
    EXPECT_TRUE(contains(log.kinds(), AUDIOSIGNAL_NOTIFY_INTERRUPT));
    EXPECT_EQ(channel(t.get(), 0), constant(100, 1.0f));
}

TEST(SignalFades, CrossfadeShortensAndRefusesUnequalHalves) {
    SignalPtr s = makeSignal(8000, {sigtest::ramp(100)});
    ASSERT_EQ(AUDIOSIGNAL_CrossfadeEx(s.get(), 0, 10, 20, nullptr, nullptr), 1);
    const std::vector<float> v = channel(s.get(), 0);
    ASSERT_EQ(v.size(), 85u);
    for (int i = 0; i < 15; ++i) {
        const double p = 1.0 - double(i) / 15;
        EXPECT_NEAR(v[size_t(i)], p * i + (1.0 - p) * (15 + i), 1e-4) << i;
    }
    for (int i = 15; i < 85; ++i)
        EXPECT_FLOAT_EQ(v[size_t(i)], float(i + 15));

    SignalPtr t = makeSignal(8000, {sigtest::ramp(100)});
    NoticeLog log;
    EXPECT_EQ(AUDIOSIGNAL_CrossfadeEx(t.get(), 0, 3, 10, nullptr, nullptr), 0);
    EXPECT_FALSE(contains(log.kinds(), 62));
    EXPECT_EQ(channel(t.get(), 0), sigtest::ramp(100));
}

TEST(SignalFades, FadeOutThenInAroundAPoint) {
    SignalPtr s = makeSignal(8000, {constant(2000, 1.0f)});
    ASSERT_EQ(AUDIOSIGNAL_FadeOutFadeInEx(s.get(), 0, 1000, 101, nullptr, nullptr), 1);
    const std::vector<float> v = channel(s.get(), 0);
    EXPECT_FLOAT_EQ(v[949], 1.0f);
    EXPECT_FLOAT_EQ(v[950], 1.0f);             // fade-out starts at 1
    EXPECT_NEAR(v[999], 1.0 - 49 * 2.0 / 101, 1e-6);
    EXPECT_FLOAT_EQ(v[1000], 0.0f);             // fade-in starts at 0
    EXPECT_NEAR(v[1050], 50 * 2.0 / 101, 1e-6); // last frame of the range
    EXPECT_FLOAT_EQ(v[1051], 1.0f);
}

TEST(SignalFades, VisualPasteMixesOnlyThePastedPart) {
    SignalPtr s = makeSignal(8000, {constant(3000, 0.125f)});
    SignalPtr pasted = makeSignal(8000, {sigtest::ramp(500)});
    ASSERT_EQ(AUDIOSIGNAL_VisualPasteEx(s.get(), pasted.get(), 0, 1000, 100, 100, 0.5, 10, 20, nullptr, nullptr), 1);
    const std::vector<float> v = channel(s.get(), 0);
    ASSERT_EQ(v.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        double want = 0.125;
        if (i >= 1000 && i < 1300) {
            const int k = i - 1000;
            double g = 1.0;
            if (k < 10) g = double(k) / 10;
            else if (k >= 280) g = 1.0 - double(k - 280) / 20;
            want += 0.5 * g * (100 + k);
        }
        ASSERT_NEAR(v[size_t(i)], want, 1e-3) << i;
    }
    // Nothing left to paste: 1 without notices; ramps longer than the part: 0 without notices.
    NoticeLog log;
    EXPECT_EQ(AUDIOSIGNAL_VisualPasteEx(s.get(), pasted.get(), 0, 0, 300, 300, 1.0, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_VisualPasteEx(s.get(), pasted.get(), 0, 0, 100, 100, 1.0, 200, 200, nullptr, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_VisualPasteEx(s.get(), pasted.get(), 0, 0, -5, 0, 1.0, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(log.kinds().empty());
    EXPECT_EQ(channel(s.get(), 0), v);
}

TEST(SignalFades, BadInputAndRefusalsLeaveTheSignal) {
    SignalPtr s = makeSignal(8000, {sigtest::ramp(20000)});
    const std::vector<float> before = channel(s.get(), 0);
    EXPECT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_FadeOutEx(s.get(), 0, 0, -5, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_LevelRampEx(nullptr, 0, 0, 5, nullptr, 1.0, 0.0), 0);
    EXPECT_EQ(AUDIOSIGNAL_CrossfadeEx(s.get(), 0, 10, 0, nullptr, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_VisualPasteEx(s.get(), nullptr, 0, 0, 0, 0, 1.0, 0, 0, nullptr, nullptr), 0);
    {
        NoticeLog log; // past the end or before the start: nothing to do, no notice
        EXPECT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, 50000, 100, nullptr), 0);
        EXPECT_EQ(AUDIOSIGNAL_AudioDuckingEx(s.get(), 0, -500, 100, 10, 10, 0.5, nullptr, nullptr), 0);
        EXPECT_EQ(AUDIOSIGNAL_FadeOutFadeInEx(s.get(), 0, 30000, 10, nullptr, nullptr), 0);
        EXPECT_TRUE(log.kinds().empty());
    }
    EXPECT_EQ(channel(s.get(), 0), before);
    struct Refusal {
        int kind, occurrence;
    } refusals[] = {{65, 1}, {AUDIOSIGNAL_NOTIFY_START, 2}, {AUDIOSIGNAL_NOTIFY_PROGRESS, 1}};
    for (const Refusal& r : refusals) {
        NoticeLog log;
        log.refuse(r.kind, r.occurrence);
        EXPECT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, 0, 20000, nullptr), 0) << r.kind;
        EXPECT_TRUE(contains(log.kinds(), AUDIOSIGNAL_NOTIFY_INTERRUPT)) << r.kind;
        EXPECT_EQ(channel(s.get(), 0), before) << r.kind;
    }
}

TEST(SignalFades, RegionsInsideTheRangeStayAndReverseMirrorsThem) {
    SignalPtr s = makeSignal(8000, {constant(8000, 0.5f)});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 0.5, 0.6));
    ASSERT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, 3000, 3000, nullptr), 1);
    ASSERT_EQ(AUDIOSIGNAL_NumRegions(s.get(), -1), 1);
    _AUDIOREGION* r = AUDIOSIGNAL_FindFirstRegion(s.get(), -1, false);
    ASSERT_TRUE(r);
    EXPECT_NEAR(AUDIOREGION_Begin(r), 0.5, 1e-9);
    EXPECT_NEAR(AUDIOREGION_Length(r), 0.1, 1e-9);
    ASSERT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 3000, 6000), 1);
    ASSERT_EQ(AUDIOSIGNAL_NumRegions(s.get(), -1), 1);
    r = AUDIOSIGNAL_FindFirstRegion(s.get(), -1, false);
    ASSERT_TRUE(r);
    EXPECT_NEAR(AUDIOREGION_Begin(r), 0.525, 1e-9); // [4000, 4800) mirrored in [3000, 6000)
    // The regions stay where they are with AUDIOEDIT_NOREGIONS.
    ASSERT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), AUDIOEDIT_NOREGIONS, 3000, 6000), 1);
    EXPECT_NEAR(AUDIOREGION_Begin(AUDIOSIGNAL_FindFirstRegion(s.get(), -1, false)), 0.525, 1e-9);
}

// ---- Reverse, sample writes, appends ----------------------------------------------------------

TEST(SignalSamples, ReverseTwiceRestoresWithEntryGains) {
    SignalPtr s = makeSignal(8000, {sigtest::ramp(20000), sigtest::ramp(20000, 5.0f)});
    const float gains[2] = {0.5f, -2.0f};
    const float offsets[2] = {0.25f, 0.0f};
    ASSERT_EQ(AUDIOSIGNAL_ApplyLinearTransform(s.get(), gains, offsets), 1);
    const std::vector<float> c0 = channel(s.get(), 0), c1 = channel(s.get(), 1);
    ASSERT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 0, 20000), 1);
    std::vector<float> r0 = channel(s.get(), 0);
    EXPECT_EQ(r0, std::vector<float>(c0.rbegin(), c0.rend()));
    ASSERT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 20000, 0), 1);
    EXPECT_EQ(channel(s.get(), 0), c0);
    EXPECT_EQ(channel(s.get(), 1), c1);
    // Bad ranges and refusals change nothing.
    EXPECT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 5, 5), 0);
    NoticeLog log;
    log.refuse(AUDIOSIGNAL_FX_REVERSE, 1);
    EXPECT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 0, 20000), 0);
    EXPECT_EQ(channel(s.get(), 0), c0);
}

TEST(SignalSamples, SetSampleThroughEntryTransforms) {
    SignalPtr s = makeSignal(8000, {constant(100, 0.0f)});
    _AUDIOBLOCKSLISTENTRY& e = s->channelBlocks[0]->entries[0];
    e.gain = 2.0f;
    e.bias = 0.1f;
    SignalPtr undo(AUDIOSIGNAL_DuplicateEx(s.get(), 0));
    ASSERT_EQ(AUDIOSIGNAL_SetSample(s.get(), 0, 7, 0.5f), 1);
    float raw = 0.0f;
    const _AUDIOBLOCKSLISTENTRY& after = s->channelBlocks[0]->entries[0];
    AUDIOBLOCKS_GetSamplesEx(after.block, &raw, after.offset + 7, 1, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(raw, 0.2f);
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 7, true)), 0.5f);
    // The shared block was copied: the undo copy keeps its sample.
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(undo.get(), 0, 7, true)), 0.1f);
    // An entry of gain 0 is baked first: no infinity is stored and its other values stay.
    s->channelBlocks[0]->entries[0].gain = 0.0f;
    ASSERT_EQ(AUDIOSIGNAL_SetSample(s.get(), 0, 3, -0.75f), 1);
    const std::vector<float> v = channel(s.get(), 0);
    EXPECT_FLOAT_EQ(v[3], -0.75f);
    EXPECT_FLOAT_EQ(v[4], 0.1f);
    for (float x : v)
        EXPECT_TRUE(std::isfinite(x));
    // Bad positions.
    EXPECT_EQ(AUDIOSIGNAL_SetSample(s.get(), 1, 3, 0.5f), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetSample(s.get(), 0, 100, 0.5f), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetSample(s.get(), 0, -1, 0.5f), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetSample(nullptr, 0, 0, 0.5f), 0);
}

TEST(SignalSamples, AppendsSilenceAndInserts) {
    _audio_format f;
    AUDIO_FormatEx(&f, 8000, 2, 16);
    SignalPtr s(AUDIOSIGNAL_NewEx(f));
    const int16_t words[4] = {-32768, 16384, 32767, 0};
    EXPECT_EQ(AUDIOSIGNAL_AppendSamples16(s.get(), words, 2), 2);
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 0, true)), -1.0f);
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(s.get(), 1, 0, true)), 0.5f);
    EXPECT_EQ(AUDIOSIGNAL_AppendSilence(s.get(), 5), 5);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 7);
    EXPECT_EQ(AUDIOSIGNAL_AppendSilence(s.get(), 0), 0);
    EXPECT_EQ(AUDIOSIGNAL_AppendSamples(s.get(), nullptr, 3), 0);
    const float frames[4] = {0.25f, -0.25f, 0.5f, -0.5f};
    EXPECT_EQ(AUDIOSIGNAL_PrependSamples(s.get(), frames, 2), 2);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 9);
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(s.get(), 1, 1, true)), -0.5f);
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 2, true)), -1.0f);
    EXPECT_EQ(AUDIOSIGNAL_InsertSamples(s.get(), frames, 0, 0), 0);
    {
        // A refused insertion answers 0 and leaves the signal as it was.
        NoticeLog refuse;
        refuse.refuse(AUDIOSIGNAL_EDIT_PASTE, 1);
        EXPECT_EQ(AUDIOSIGNAL_InsertSamples(s.get(), frames, 1, 2), 0);
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 9);
    }
    EXPECT_EQ(AUDIOSIGNAL_CreateSilence(0, f), nullptr);
    SignalPtr quiet(AUDIOSIGNAL_CreateSilence(1000, f));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(quiet.get()), 1000);
    EXPECT_TRUE(AUDIOBLOCKS_GetFlags(quiet->channelBlocks[1]->entries[0].block) & AUDIOBLOCK_ZERO);
}

// Random edits checked against plain vectors, with every channel active and with one disabled.
TEST(SignalSamples, RandomEditsMatchAPlainModel) {
    for (const bool disable : {false, true}) {
        std::mt19937 rng(disable ? 7 : 3);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::vector<std::vector<float>> model(3, std::vector<float>(3000));
        for (auto& ch : model)
            for (float& x : ch)
                x = value(rng);
        SignalPtr s = makeSignal(8000, model);
        if (disable) AUDIOSIGNAL_DisableChannel(s.get(), 1);
        auto active = [&](int c) { return !(disable && c == 1); };
        auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(std::max<int64_t>(n, 1))); };
        for (int step = 0; step < 60; ++step) {
            const int64_t n = int64_t(model[0].size());
            const int op = int(rng() % 5);
            if (op == 0) { // reverse
                int64_t a = pick(n), b = pick(n + 1);
                if (a == b) continue;
                ASSERT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, a, b), 1);
                if (a > b) std::swap(a, b);
                for (int c = 0; c < 3; ++c)
                    if (active(c)) std::reverse(model[size_t(c)].begin() + a, model[size_t(c)].begin() + b);
            } else if (op == 1) { // fade in
                const int64_t a = pick(n), len = 1 + pick(3000);
                ASSERT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, a, len, nullptr), 1);
                const int64_t hi = std::min(a + len, n);
                for (int c = 0; c < 3; ++c)
                    if (active(c)) {
                        double p = 0.0;
                        for (int64_t i = a; i < hi; ++i, p += 1.0 / double(hi - a))
                            model[size_t(c)][size_t(i)] *= float(p);
                    }
            } else if (op == 2) { // append (all channels, disabled ones get silence)
                const int64_t k = 1 + pick(500);
                std::vector<float> frames(size_t(k * 3));
                for (float& x : frames)
                    x = value(rng);
                ASSERT_GT(AUDIOSIGNAL_AppendSamples(s.get(), frames.data(), k), 0);
                for (int c = 0; c < 3; ++c)
                    for (int64_t i = 0; i < k; ++i)
                        model[size_t(c)].push_back(active(c) ? frames[size_t(i * 3 + c)] : 0.0f);
            } else if (op == 3) { // insert (active channels only in the buffer)
                const int64_t k = 1 + pick(500), at = pick(n + 1);
                const int na = disable ? 2 : 3;
                std::vector<float> frames(size_t(k * na));
                for (float& x : frames)
                    x = value(rng);
                ASSERT_EQ(AUDIOSIGNAL_InsertSamples(s.get(), frames.data(), at, k), k);
                int a = 0;
                for (int c = 0; c < 3; ++c) {
                    std::vector<float> piece(size_t(k), 0.0f);
                    if (!active(c)) { // a disabled channel keeps its samples and grows at its end
                        model[size_t(c)].insert(model[size_t(c)].end(), piece.begin(), piece.end());
                        continue;
                    }
                    for (int64_t i = 0; i < k; ++i)
                        piece[size_t(i)] = frames[size_t(i * na + a)];
                    ++a;
                    model[size_t(c)].insert(model[size_t(c)].begin() + at, piece.begin(), piece.end());
                }
            } else { // sample write
                const int c = int(rng() % 3);
                const int64_t at = pick(n);
                const float x = value(rng);
                ASSERT_EQ(AUDIOSIGNAL_SetSample(s.get(), c, at, x), 1);
                model[size_t(c)][size_t(at)] = x;
            }
            ASSERT_EQ(AUDIOSIGNAL_NumFrames(s.get()), int64_t(model[0].size())) << "step " << step << " op " << op;
            for (int c = 0; c < 3; ++c) {
                const std::vector<float> got = channel(s.get(), c);
                ASSERT_EQ(got.size(), model[size_t(c)].size());
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_NEAR(got[i], model[size_t(c)][i], 1e-6)
                        << "disable " << disable << " step " << step << " op " << op << " ch " << c << " at " << i;
            }
        }
    }
}

TEST(SignalSamples, PipedSignalsAreRefused) {
    SignalPtr s = makeSignal(8000, {sigtest::ramp(100)});
    SignalPtr mono = makeSignal(8000, {sigtest::ramp(100)});
    int marker = 0;
    s->pipe = reinterpret_cast<_AUDIOPIPE*>(&marker);
    const float frame = 0.5f;
    int32_t count = 0;
    EXPECT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, 0, 10, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_AudioDuckingEx(s.get(), 0, 0, 10, 1, 1, 0.5, nullptr, nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 0, 10), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetSample(s.get(), 0, 1, 0.5f), 0);
    EXPECT_EQ(AUDIOSIGNAL_AppendSamples(s.get(), &frame, 1), 0);
    EXPECT_EQ(AUDIOSIGNAL_AppendSilence(s.get(), 10), 0);
    EXPECT_EQ(AUDIOSIGNAL_UpdateBeats(s.get(), 1), 0);
    EXPECT_EQ(AUDIOSIGNAL_DetectBPMEx(s.get(), 1), 0.0);
    EXPECT_EQ(AUDIOSIGNAL_GetPowerProfile(s.get(), 0, 0, 100, 10, &count), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CombineToStereoEx(s.get(), mono.get(), 0, nullptr), nullptr);
    s->pipe = nullptr;
    EXPECT_EQ(channel(s.get(), 0), sigtest::ramp(100));
}

// ---- Combining --------------------------------------------------------------------------------

TEST(SignalCombine, StereoSharesBlocksAndPadsTheShorter) {
    SignalPtr l = makeSignal(8000, {sigtest::ramp(20000)});
    SignalPtr r = makeSignal(8000, {sigtest::ramp(100, 7.0f)});
    SignalPtr st(AUDIOSIGNAL_CombineToStereoEx(l.get(), r.get(), 0, nullptr));
    ASSERT_TRUE(st);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(st.get()), 2);
    EXPECT_EQ(st->format.channelMask, 3u);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(st.get()), 20000);
    EXPECT_EQ(st->channelBlocks[0]->entries[0].block, l->channelBlocks[0]->entries[0].block);
    EXPECT_EQ(channel(st.get(), 0), sigtest::ramp(20000));
    std::vector<float> right = channel(st.get(), 1);
    EXPECT_FLOAT_EQ(right[99], 106.0f);
    EXPECT_FLOAT_EQ(right[100], 0.0f);
    // A stereo input, a null one, 0 or 33 inputs.
    SignalPtr stereo = makeSignal(8000, {sigtest::ramp(10), sigtest::ramp(10)});
    EXPECT_EQ(AUDIOSIGNAL_CombineToStereoEx(l.get(), stereo.get(), 0, nullptr), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CombineToStereoEx(l.get(), nullptr, 0, nullptr), nullptr);
    std::vector<_AUDIOSIGNAL*> many(33, l.get());
    EXPECT_EQ(AUDIOSIGNAL_CombineToMultichannelEx(many.data(), 33, 0, nullptr), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CombineToMultichannelEx(many.data(), 0, 0, nullptr), nullptr);
    _AUDIOSIGNAL* withStereo[2] = {l.get(), stereo.get()};
    EXPECT_EQ(AUDIOSIGNAL_CombineToMultichannelEx(withStereo, 2, 0, nullptr), nullptr);
}

TEST(SignalCombine, DifferingRatesAskTheHandlers) {
    SignalPtr l = makeSignal(44100, {constant(4410, 0.5f)});
    SignalPtr r = makeSignal(48000, {constant(4800, 0.25f)});
    {
        NoticeLog accept;
        SignalPtr st(AUDIOSIGNAL_CombineToStereoEx(l.get(), r.get(), 0, nullptr));
        ASSERT_TRUE(st);
        EXPECT_TRUE(contains(accept.kinds(), AUDIOSIGNAL_COMBINE_TO_STEREO_SAMPLE_RATE_DIFFERS));
        EXPECT_EQ(AUDIOSIGNAL_SampleRate(st.get()), 44100);
        EXPECT_NEAR(double(AUDIOSIGNAL_NumFrames(st.get())), 4410.0, 2.0);
        EXPECT_NEAR(AUDIOSIGNAL_GetSampleEx(st.get(), 1, 2000, true), 0.25, 1e-3);
    }
    {
        NoticeLog refuse;
        refuse.refuse(AUDIOSIGNAL_COMBINE_TO_STEREO_SAMPLE_RATE_DIFFERS, 1);
        EXPECT_EQ(AUDIOSIGNAL_CombineToStereoEx(l.get(), r.get(), 0, nullptr), nullptr);
    }
    SignalPtr a = makeSignal(8000, {constant(800, 0.5f)});
    SignalPtr b = makeSignal(16000, {constant(1600, 0.25f)});
    SignalPtr c = makeSignal(16000, {constant(1000, -0.25f)});
    b->format.bitsPerSample = 24;
    _AUDIOSIGNAL* inputs[3] = {a.get(), b.get(), c.get()};
    NoticeLog log;
    SignalPtr m(AUDIOSIGNAL_CombineToMultichannelEx(inputs, 3, 0, nullptr));
    ASSERT_TRUE(m);
    EXPECT_TRUE(contains(log.kinds(), 91));
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(m.get()), 16000);
    EXPECT_EQ(AUDIOSIGNAL_BitsPerSample(m.get()), 24);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(m.get()), 3);
    EXPECT_NEAR(double(AUDIOSIGNAL_NumFrames(m.get())), 1600.0, 2.0);
    EXPECT_NEAR(AUDIOSIGNAL_GetSampleEx(m.get(), 0, 800, true), 0.5, 1e-3);
    EXPECT_FLOAT_EQ(float(AUDIOSIGNAL_GetSampleEx(m.get(), 2, 1200, true)), 0.0f);
}

// ---- Cross-checks against sox -----------------------------------------------------------------

TEST(SignalToolsSox, ReversePadAndFadeMatchSox) {
    ToolDir dir("sigtools");
    const std::string in = dir.path("in.wav");
    ASSERT_TRUE(dir.run("sox -n -r 8000 -c 2 -b 16 " + in + " synth 3 sine 440 sine 300 gain -3"));
    ASSERT_TRUE(dir.run("sox " + in + " " + dir.path("rev.wav") + " reverse"));
    ASSERT_TRUE(dir.run("sox " + in + " " + dir.path("pad.wav") + " pad 0.5@1"));
    ASSERT_TRUE(dir.run("sox -D " + in + " -e floating-point -b 32 " + dir.path("fade.wav") + " fade t 0.5"));
    auto samples = [](_AUDIOSIGNAL* s) {
        std::vector<float> v(size_t(AUDIOSIGNAL_NumFrames(s) * AUDIOSIGNAL_NumChannels(s)));
        AUDIOSIGNAL_GetSamplesEx(s, 0, v.data(), AUDIOSIGNAL_NumFrames(s), true);
        return v;
    };
    {
        SignalPtr s = openFile(in), want = openFile(dir.path("rev.wav"));
        ASSERT_TRUE(s && want);
        ASSERT_EQ(AUDIOSIGNAL_ReverseEx(s.get(), 0, 0, AUDIOSIGNAL_NumFrames(s.get())), 1);
        EXPECT_EQ(samples(s.get()), samples(want.get()));
    }
    {
        SignalPtr s = openFile(in), want = openFile(dir.path("pad.wav"));
        ASSERT_TRUE(s && want);
        const std::vector<float> zeros(4000 * 2, 0.0f);
        ASSERT_EQ(AUDIOSIGNAL_InsertSamples(s.get(), zeros.data(), 8000, 4000), 4000);
        EXPECT_EQ(samples(s.get()), samples(want.get()));
    }
    {
        SignalPtr s = openFile(in), want = openFile(dir.path("fade.wav"));
        ASSERT_TRUE(s && want);
        ASSERT_EQ(AUDIOSIGNAL_FadeInEx(s.get(), 0, 0, 4000, nullptr), 1);
        const std::vector<float> a = samples(s.get()), b = samples(want.get());
        ASSERT_EQ(a.size(), b.size());
        double worst = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, double(std::fabs(a[i] - b[i])));
        EXPECT_LE(worst, 1.0 / 4000 + 1e-6);
    }
}

// ---- Tempo and power profile -----------------------------------------------------------------

TEST(SignalBeats, ClickTrackTempoIsCachedPerContent) {
    ToolDir dir("sigbeats");
    const std::string click = dir.path("click.wav");
    ASSERT_TRUE(dir.run("sox -n -r 44100 -c 2 -b 16 " + click + " synth 0.02 sine 1000 pad 0 0.48 repeat 59"));
    SignalPtr s = openFile(click);
    ASSERT_TRUE(s);
    NoticeLog log;
    const double bpm = AUDIOSIGNAL_DetectBPMEx(s.get(), 0);
    EXPECT_NEAR(bpm, 120.0, 1.0);
    EXPECT_TRUE(contains(log.kinds(), AUDIOBPMDETECT_ESTIMATE_FINISHED));
    EXPECT_FALSE(AUDIOSIGNAL_BeatsNeedUpdate(s.get()));
    const size_t sent = log.kinds().size();
    EXPECT_EQ(AUDIOSIGNAL_UpdateBeats(s.get(), 0), 1);
    EXPECT_EQ(log.kinds().size(), sent);
    // An edit makes the record stale; a refused progress cancels and answers no tempo.
    ASSERT_EQ(AUDIOSIGNAL_SetSample(s.get(), 0, 10, 0.0f), 1);
    EXPECT_TRUE(AUDIOSIGNAL_BeatsNeedUpdate(s.get()));
    NoticeLog refuse;
    refuse.refuse(AUDIOBPMDETECT_ESTIMATE_PROGRESS, 1);
    EXPECT_EQ(AUDIOSIGNAL_DetectBPMEx(s.get(), 0), 0.0);
    EXPECT_TRUE(contains(refuse.kinds(), AUDIOBPMDETECT_ESTIMATE_INTERRUPTED));
    EXPECT_TRUE(AUDIOSIGNAL_BeatsNeedUpdate(s.get()));
    // Silence finds no tempo: the old record stays and is answered.
    ASSERT_EQ(AUDIOSIGNAL_SilenceEx(s.get(), 0, 0, AUDIOSIGNAL_NumFrames(s.get())), 1);
    EXPECT_NEAR(AUDIOSIGNAL_DetectBPMEx(s.get(), 1), bpm, 1e-6);
}

TEST(SignalBeats, HighRatesAreAnalysedAt96k) {
    class Totals {
      public:
        Totals() { ZKNOTIFY_AddDefaultHandler(&Totals::handle, this, 0); }
        ~Totals() { ZKNOTIFY_DelDefaultHandler(&Totals::handle, this); }
        int64_t total = 0;

      private:
        static int handle(_EVENT_NOTIFICATION* e, void* self) {
            if (e->kind == AUDIOBPMDETECT_ESTIMATE_PROGRESS) static_cast<Totals*>(self)->total = *static_cast<int64_t*>(e->payload2);
            return 1;
        }
    };
    for (const auto& [rate, frames, expected] : {std::tuple{192000, 192000, 96000}, std::tuple{44100, 44100, 44100}}) {
        std::vector<float> v(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            v[size_t(i)] = i % (rate / 2) < 100 ? 0.9f : 0.0f;
        SignalPtr s = makeSignal(rate, {v});
        Totals t;
        AUDIOSIGNAL_UpdateBeats(s.get(), 1);
        EXPECT_NEAR(double(t.total), double(expected), 2.0) << rate;
    }
    EXPECT_EQ(AUDIOSIGNAL_UpdateBeats(nullptr, 0), 0);
    SignalPtr empty = makeSignal(8000, {{}});
    EXPECT_EQ(AUDIOSIGNAL_UpdateBeats(empty.get(), 1), 0);
}

TEST(SignalPower, ProfileWindowsAndNotices) {
    std::vector<float> sine(1000);
    for (int i = 0; i < 1000; ++i)
        sine[size_t(i)] = i < 500 ? float(std::sin(2 * M_PI * i / 50.0)) : 0.0f;
    SignalPtr s = makeSignal(8000, {sine, sine});
    int32_t count = -1;
    NoticeLog log;
    double* p = AUDIOSIGNAL_GetPowerProfile(s.get(), 0, 0, 1000, 100, &count);
    ASSERT_TRUE(p);
    ASSERT_EQ(count, 11);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(p[i], 0.0, 0.01) << i;
    for (int i = 5; i < 11; ++i)
        EXPECT_EQ(p[i], -250.0) << i;
    std::free(p);
    EXPECT_TRUE(contains(log.kinds(), AUDIOSIGNAL_BUIL_POWER_PROFILE));
    EXPECT_TRUE(contains(log.kinds(), AUDIOSIGNAL_NOTIFY_END));
    NoticeLog quiet;
    quiet.refuse(AUDIOSIGNAL_NOTIFY_START, 1);
    p = AUDIOSIGNAL_GetPowerProfile(s.get(), AUDIOEDIT_SILENT, 1000, 0, 10, &count);
    ASSERT_TRUE(p);
    EXPECT_EQ(count, 101);
    std::free(p);
    EXPECT_TRUE(quiet.kinds().empty());
    EXPECT_EQ(AUDIOSIGNAL_GetPowerProfile(s.get(), 0, 0, 1000, 0, &count), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_GetPowerProfile(s.get(), 0, 5, 5, 10, &count), nullptr);
    // A refused START or PROGRESS: INTERRUPT, null, count 0.
    for (int kind : {AUDIOSIGNAL_NOTIFY_START, AUDIOSIGNAL_NOTIFY_PROGRESS}) {
        NoticeLog refuse;
        refuse.refuse(kind, 1);
        count = 5;
        EXPECT_EQ(AUDIOSIGNAL_GetPowerProfile(s.get(), 0, 0, 1000, 1, &count), nullptr) << kind;
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(contains(refuse.kinds(), AUDIOSIGNAL_NOTIFY_INTERRUPT)) << kind;
    }
}
