// Effect transforms: variable expansion, running a path over a signal, the RMS of an output channel.
#include "support/fx_environment.h"
#include "support/signal_fixture.h"

#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signaledit.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace sigtest;

namespace {

// Every frame twice: a path whose output lasts twice as long as its input.
struct Stretch {
    int channels;
};
void* stretchCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char*) {
    return new Stretch{format->numChannels};
}
int stretchDestroy(void* h) {
    delete static_cast<Stretch*>(h);
    return 1;
}
int stretchProcess(void* h, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    const int ch = static_cast<Stretch*>(h)->channels;
    const int64_t n = in ? std::min(*inFrames, *outFrames / 2) : 0;
    for (int64_t i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k)
            std::copy(in + i * ch, in + (i + 1) * ch, out + (2 * i + k) * ch);
    *inFrames = n;
    *outFrames = 2 * n;
    return 1;
}
int64_t doubleLength(void*, int64_t frames) {
    return 2 * frames;
}
double two(void*) {
    return 2.0;
}

class Effects : public fxtest::EffectsEnvironment {
  public:
    void SetUp() override {
        fxtest::EffectsEnvironment::SetUp();
        // Its own class name: "STRETCH" is a built-in effect.
        stretch_.displayName = stretch_.className = stretch_.description = "TWICE";
        stretch_.version = AUDIOFX_DESCRIPTOR_VERSION;
        stretch_.blockSize = 8192;
        stretch_.count1 = stretch_.count2 = 1;
        stretch_.formatMask = AUDIOFX_ANY_FORMAT;
        stretch_.flags = AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_CHANGES_LENGTH;
        stretch_.Create = stretchCreate;
        stretch_.Destroy = stretchDestroy;
        stretch_.Process = stretchProcess;
        stretch_.MapLengthToOutput = doubleLength;
        stretch_.ScaleFactor = two;
        ASSERT_EQ(AUDIO_AddEffectFilter(&stretch_), 1);
    }

  private:
    _AUDIOEFFECTFILTER stretch_{};
};

const auto* const kEffects = testing::AddGlobalTestEnvironment(new Effects);

std::vector<double> regionBegins(_AUDIOSIGNAL* s) {
    _AUDIOREGION* regions[16] = {};
    const int n = AUDIOSIGNAL_GetRegions(s, regions, 16, -1, 3);
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(AUDIOREGION_Begin(regions[i]));
    return out;
}

std::vector<float> channel(_AUDIOSIGNAL* s, int c) {
    std::vector<float> out(static_cast<size_t>(AUDIOSIGNAL_NumFrames(s)));
    if (!out.empty()) AUDIOSIGNAL_GetChannelSamplesEx(s, c, 0, out.data(), int64_t(out.size()), true);
    return out;
}

std::vector<float> sine(int64_t n, double amplitude, int period) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        v[size_t(i)] = float(amplitude * std::sin(2 * M_PI * double(i) / period));
    return v;
}

std::string expand(_AUDIOSIGNAL* s, const char* text) {
    char buffer[512] = {};
    if (!AUDIOSIGNAL_EvalTransformVariables(s, text, buffer, sizeof buffer)) return "<failed>";
    return buffer;
}

} // namespace

TEST(SignalTransform, VariablesExpandFromMeasuresOfTheSignal) {
    std::vector<float> left(1000, 0.0f), right(1000, 0.1f);
    left[10] = -0.25f;
    right[20] = 0.2f;
    SignalPtr s = makeSignal(8000, {left, right});
    char normalise[64];
    std::snprintf(normalise, sizeof normalise, "gain[lineargain=$normfactor*%12.8f]", 0.5);
    EXPECT_EQ(expand(s.get(), normalise), "gain[lineargain=4.000000*  0.50000000]");
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"x[n=$numsamples]", "x[n=1000]"}, {"$normfactors", "[4.000000,5.000000]"},
        {"$normfactor_ch_0", "4.000000"},  {"${normfactor_ch_1}", "5.000000"},
        {"$normfactor_ch_2", "<failed>"},  {"$normfactor_ch_", "<failed>"},
        {"$dcoffset_ch_7", "<failed>"},    {"$nosuchvariable", "<failed>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(s.get(), c.text), c.expanded) << c.text;
}

TEST(SignalTransform, BadInputFailsBeforeAnyNotice) {
    SignalPtr s = makeSignal(8000, {ramp(100), ramp(100)});
    SignalPtr empty = makeSignal(8000, {{}});
    struct Case {
        _AUDIOSIGNAL* signal;
        const char* effect;
        int32_t error;
    } cases[] = {
        {s.get(), "GAIN[lineargain=$normfactor_ch_2]", 0},
        {empty.get(), "GAIN", AUDIOEDIT_ERROR_EMPTYSIGNAL},
        {nullptr, "GAIN", AUDIOEDIT_ERROR_NOSIGNAL},
    };
    for (const Case& c : cases) {
        NoticeLog log;
        int32_t error = -1;
        EXPECT_EQ(AUDIOSIGNAL_ApplyTransformEx2(c.signal, c.effect, nullptr, nullptr, &error), nullptr);
        EXPECT_EQ(error, c.error) << c.effect;
        EXPECT_TRUE(log.kinds().empty()) << c.effect;
    }
    EXPECT_EQ(AUDIOSIGNAL_ApplyTransformEx2(s.get(), "NOSUCHEFFECT[x=1]", nullptr, nullptr, nullptr),
              nullptr);
}

TEST(SignalTransform, GainPathProcessesEverySampleAndKeepsRegions) {
    const auto v = sine(30000, 0.8, 100);
    SignalPtr s = makeSignal(8000, {v, v});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 1.0, 2.0));
    s->timeReference = 42;
    NoticeLog log;
    double scale = 0;
    uint8_t regions = 9;
    SignalPtr out(AUDIOSIGNAL_ApplyTransformEx2(s.get(), "GAIN[lineargain=0.5]", &scale, &regions, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(regions, 0);
    ASSERT_EQ(AUDIOSIGNAL_NumFrames(out.get()), 30000);
    const auto got = channel(out.get(), 1);
    for (size_t i = 0; i < got.size(); i += 997)
        EXPECT_NEAR(got[i], v[i] * 0.5f, 1e-6) << i;
    EXPECT_EQ(AUDIOSIGNAL_NumRegions(out.get(), -1), 1);
    EXPECT_EQ(out->timeReference, 42);
    const auto kinds = log.kinds();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), AUDIOSIGNAL_FX_TRANSFORM);
    EXPECT_EQ(kinds[1], AUDIOSIGNAL_NOTIFY_START);
    EXPECT_EQ(kinds.back(), AUDIOSIGNAL_NOTIFY_END);
}

TEST(SignalTransform, HalvingTheRateOf1001FramesGives500) {
    SignalPtr s = makeSignal(8000, {std::vector<float>(1001, 0.1f)});
    SignalPtr out(AUDIOSIGNAL_ApplyTransformEx2(s.get(), "fmtconv[sr=4000]", nullptr, nullptr, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(out.get()), 4000);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(out.get()), 500);
}

TEST(SignalTransform, RefusedStartCancelsWithError1) {
    SignalPtr s = makeSignal(8000, {ramp(1000)});
    NoticeLog log;
    log.refuse(AUDIOSIGNAL_NOTIFY_START, 1);
    int32_t error = 0;
    EXPECT_EQ(AUDIOSIGNAL_ApplyTransformEx2(s.get(), "GAIN", nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, AUDIOEDIT_ERROR_CANCELLED);
    EXPECT_EQ(log.kinds().back(), AUDIOSIGNAL_NOTIFY_INTERRUPT);
}

TEST(SignalTransform, RmsReadsOneOutputChannel) {
    SignalPtr s = makeSignal(8000, {std::vector<float>(8000, 0.01f), sine(8000, 1.0, 80)});
    EXPECT_NEAR(AUDIOSIGNAL_EvalTransformRMS(s.get(), "GAIN", 1), 0.0, 0.01);
    EXPECT_NEAR(AUDIOSIGNAL_EvalTransformRMS(s.get(), "GAIN[lineargain=0.5]", 1), 20 * std::log10(0.5), 0.01);
    EXPECT_EQ(AUDIOSIGNAL_EvalTransformRMS(s.get(), "GAIN", 2), -INFINITY);
    SignalPtr silent = makeSignal(8000, {std::vector<float>(100, 0.0f)});
    EXPECT_EQ(AUDIOSIGNAL_EvalTransformRMS(silent.get(), "GAIN", 0), -INFINITY);
}

TEST(SignalTransform, NormalisationReachesTheLevel) {
    std::vector<float> v(5000, 0.0f);
    v[100] = 0.25f;
    v[200] = -0.125f;
    SignalPtr s = makeSignal(8000, {v});
    ASSERT_EQ(AUDIOSIGNAL_NormalizeInPlace(s.get(), 0.5), 1);
    EXPECT_NEAR(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 100, true), 0.5, 1e-6);
    EXPECT_NEAR(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 200, true), -0.25, 1e-6);
    SignalPtr silent = makeSignal(8000, {std::vector<float>(100, 0.0f)});
    SignalPtr normalised(AUDIOSIGNAL_Normalized(silent.get(), 1.0));
    ASSERT_TRUE(normalised);
    EXPECT_EQ(channel(normalised.get(), 0), std::vector<float>(100, 0.0f));
}

TEST(SignalTransform, TimeScaleOfThePathScalesRegionPositions) {
    SignalPtr s = makeSignal(1000, {ramp(2000)});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 0.5, 0.7));
    double scale = 0;
    SignalPtr out(AUDIOSIGNAL_ApplyTransformEx2(s.get(), "TWICE", &scale, nullptr, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(out.get()), 4000);
    ASSERT_EQ(regionBegins(out.get()).size(), 1u);
    EXPECT_NEAR(regionBegins(out.get())[0], 1.0, 1e-9);
}

TEST(SignalTransform, LengthChangingEffectOverARangeGrowsTheSignal) {
    SignalPtr s = makeSignal(1000, {ramp(5000)});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 4.0, 4.5));
    ASSERT_EQ(AUDIOSIGNAL_ApplyEffectEx2(s.get(), 0, 1000, 2000, "TWICE", nullptr, nullptr), 1);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 6000);
    EXPECT_EQ(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 2001, true), 1000.0f + 1000.0f / 2);
    EXPECT_EQ(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 3500, true), 2500.0f);
    EXPECT_EQ(regionBegins(s.get()), std::vector<double>{4.0});
}

TEST(SignalTransform, RegionsOnlyPathKeepsTheSourceAudio) {
    const auto v = sine(20000, 0.5, 50);
    SignalPtr s = makeSignal(1000, {v});
    ASSERT_TRUE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, 0, 2.0, 3.0));
    SignalPtr out(AUDIOSIGNAL_ApplyTransformEx2(s.get(), "ARO:GAIN[lineargain=0.25]", nullptr, nullptr, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(channel(out.get(), 0), v);
    EXPECT_EQ(regionBegins(out.get()), std::vector<double>{2.0});
    // the duplicate shares the source's blocks
    EXPECT_EQ(out->channelBlocks[0]->entries[0].block, s->channelBlocks[0]->entries[0].block);
}
