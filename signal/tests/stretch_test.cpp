// The time stretch engines: ratios and their key rules, banks, flushing, held input, bad input.
#include "zavosignal/audio_stretch.h"

#include "support/log_capture.h"
#include "support/stretch_signals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using stretchtest::frequency;
using stretchtest::tones;

_AUDIOFORMAT format(int rate, int channels) {
    _AUDIOFORMAT f{};
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = 16;
    return f;
}

// The whole run of an engine: blocks in, flush, everything out.
template <class Put, class Receive, class Flush>
std::vector<float> runEngine(const std::vector<float>& in, int channels, int block, Put put, Receive receive,
                             Flush flush) {
    std::vector<float> out;
    std::vector<float> buffer(size_t(8192 * channels));
    auto drain = [&] {
        for (int got; (got = receive(buffer.data(), 8192)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + int64_t(got) * channels);
    };
    const int64_t frames = int64_t(in.size()) / channels;
    for (int64_t pos = 0; pos < frames; pos += block) {
        const int n = int(std::min<int64_t>(block, frames - pos));
        EXPECT_EQ(put(in.data() + pos * channels, n), n);
        drain();
    }
    EXPECT_EQ(flush(), 1);
    drain();
    return out;
}

std::vector<float> run(_AUDIOSTRETCH* e, const std::vector<float>& in, int channels, int block = 8192) {
    return runEngine(
        in, channels, block, [&](const float* s, int n) { return AUDIOSTRETCH_PutSamples(e, s, n); },
        [&](float* s, int n) { return AUDIOSTRETCH_ReceiveSamples(e, s, n); },
        [&] { return AUDIOSTRETCH_Flush(e); });
}

std::vector<float> run(_AUDIOSIGNALSMITH* e, const std::vector<float>& in, int channels, int block = 8192) {
    return runEngine(
        in, channels, block, [&](const float* s, int n) { return AUDIOSIGNALSMITH_PutSamples(e, s, n); },
        [&](float* s, int n) { return AUDIOSIGNALSMITH_ReceiveSamples(e, s, n); },
        [&] { return AUDIOSIGNALSMITH_Flush(e); });
}

TEST(Stretch, DurationRatioFollowsTheKeys) {
    struct Case {
        const char* params;
        double ratio;
    };
    const Case cases[] = {
        {"", 1.0},
        {"tempoChange=100", 0.5},
        {"tempoChange=-50", 2.0},
        {"rateChange=100", 0.5},
        {"tempoChange=100,rateChange=100", 0.25},
        // The absolute keys count too; at creation a change in percent wins.
        {"tempo=0.5", 2.0},
        {"rate=4", 0.25},
        {"tempo=0.5,tempoChange=100", 0.5},
        {"tempo=2,rate=2", 0.25},
        {"pitch=7,tempoChange=100", 0.5},
        {"backend=signalsmith,tempoChange=100", 0.5},
        {"backend=SignalSmith,tempoChange=-50", 2.0},
        {"backend=signalsmith,rate=2", 0.5},
        {"backend=signalsmith,tempo=0.5,tempoChange=100", 2.0}, // here the absolute key wins
        {"backend=signalsmith,tempo=2,rate=2", 0.25},
    };
    const _AUDIOFORMAT stereo = format(44100, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&stereo, "%s", c.params);
        ASSERT_NE(e, nullptr);
        EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(e), c.ratio);
        EXPECT_EQ(AUDIOSTRETCH_Destroy(&e), 1);
        EXPECT_EQ(e, nullptr);
    }
    struct SignalsmithCase {
        const char* params;
        double ratio;
    };
    const SignalsmithCase own[] = {
        {"", 1.0}, {"tempoChange=100", 0.5}, {"tempoChange=-50", 2.0}, {"tempo=4", 0.25},
        {"tempo=4,tempoChange=100", 0.25}, {"rate=2", 1.0}, // no rate key here
    };
    for (const SignalsmithCase& c : own) {
        SCOPED_TRACE(c.params);
        _AUDIOSIGNALSMITH* e = AUDIOSIGNALSMITH_Create(&stereo, "%s", c.params);
        ASSERT_NE(e, nullptr);
        EXPECT_DOUBLE_EQ(AUDIOSIGNALSMITH_DurationChange(e), c.ratio);
        EXPECT_EQ(AUDIOSIGNALSMITH_Destroy(&e), 1);
    }
    EXPECT_EQ(AUDIOSTRETCH_DurationChange(nullptr), 0.0);
    EXPECT_EQ(AUDIOSIGNALSMITH_DurationChange(nullptr), 1.0);
}

// Values the engines cannot take count as 1; the ratio stays finite and within 1/64 .. 64.
TEST(Stretch, RatiosUseAcceptedValuesOnly) {
    struct Case {
        const char* params;
        double ratio;
    };
    const Case cases[] = {
        {"tempoChange=-100", 1.0}, {"tempoChange=-250", 1.0},  {"rateChange=-100", 1.0},
        {"tempo=0", 1.0},          {"tempo=-3", 1.0},          {"rate=0", 1.0},
        {"rate=-1", 1.0},          {"tempo=nan", 1.0},         {"tempo=inf", 1.0},
        {"rate=nan", 1.0},         {"rate=inf", 1.0},          {"tempoChange=nan", 1.0},
        {"tempo=1e9", 1.0 / 64},   {"tempo=1e-9", 64.0},       {"tempo=100,rate=100", 1.0 / 64},
        {"pitch=nan", 1.0},        {"pitch=inf", 1.0},         {"pitch=-inf,tempoChange=100", 0.5},
        {"pitch=0", 1.0},          {"pitch=-1000,tempo=2", 0.5},
    };
    const _AUDIOFORMAT mono = format(44100, 1);
    for (const char* backend : {"soundtouch", "signalsmith"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(backend) + " " + c.params);
            _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&mono, "backend=%s,%s", backend, c.params);
            ASSERT_NE(e, nullptr);
            EXPECT_NEAR(AUDIOSTRETCH_DurationChange(e), c.ratio, 1e-12);
            // The engine really runs at that ratio: 1 s in gives about ratio seconds out.
            const std::vector<float> out = run(e, tones(44100, 44100, {440.0}), 1);
            // At the extreme ratio of 64 the stretch layer runs short and adds some silence.
            const double slack = c.ratio == 64.0 && std::string(backend) == "signalsmith" ? 0.15 : 0.02;
            EXPECT_NEAR(double(out.size()), 44100.0 * c.ratio, slack * 44100.0 * c.ratio + 8192);
            AUDIOSTRETCH_Destroy(&e);
        }
}

TEST(Stretch, TempoChangeKeepsLengthAndPitch) {
    const int rate = 44100;
    const std::vector<float> in = tones(rate * 4, rate, {440.0, 660.0});
    for (const char* params : {"tempoChange=100", "tempoChange=-50", "backend=signalsmith,tempoChange=100",
                               "backend=signalsmith,tempoChange=-50"}) {
        SCOPED_TRACE(params);
        const _AUDIOFORMAT stereo = format(rate, 2);
        _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&stereo, "%s", params);
        ASSERT_NE(e, nullptr);
        const double ratio = AUDIOSTRETCH_DurationChange(e);
        const std::vector<float> out = run(e, in, 2, 4096);
        const int64_t frames = int64_t(out.size()) / 2;
        EXPECT_NEAR(double(frames), 4.0 * rate * ratio, 2048);
        EXPECT_NEAR(frequency(out, 2, 0, rate, frames / 4, frames * 3 / 4), 440.0, 2.0);
        EXPECT_NEAR(frequency(out, 2, 1, rate, frames / 4, frames * 3 / 4), 660.0, 2.0);
        AUDIOSTRETCH_Destroy(&e);
    }
}

TEST(Stretch, SignalsmithRateShortensAndRaisesTogether) {
    const int rate = 44100;
    const _AUDIOFORMAT mono = format(rate, 1);
    _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&mono, "backend=signalsmith,rate=2");
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(e), 0.5);
    const std::vector<float> out = run(e, tones(rate * 4, rate, {440.0}), 1);
    const int64_t frames = int64_t(out.size());
    EXPECT_NEAR(double(frames), 2.0 * rate, 2048);
    EXPECT_NEAR(frequency(out, 1, 0, rate, frames / 4, frames * 3 / 4), 880.0, 2.0);
    AUDIOSTRETCH_Destroy(&e);
}

TEST(Stretch, EightChannelsMakeTwoBanksThatKeepTheirChannels) {
    const int rate = 44100;
    std::vector<double> freqs;
    for (int c = 0; c < 8; ++c)
        freqs.push_back(300.0 + 110.0 * c);
    const _AUDIOFORMAT eight = format(rate, 8);
    struct Case {
        int channels, banks;
    };
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{6, 2}, Case{8, 2}, Case{9, 3}, Case{128, 32}}) {
        const _AUDIOFORMAT f = format(rate, c.channels);
        _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&f, "tempoChange=25");
        ASSERT_NE(e, nullptr) << c.channels;
        EXPECT_EQ(AUDIOSTRETCH_NumBanks(e), c.banks) << c.channels;
        AUDIOSTRETCH_Destroy(&e);
    }
    _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&eight, "tempoChange=100");
    ASSERT_NE(e, nullptr);
    const std::vector<float> out = run(e, tones(rate * 3, rate, freqs), 8, 5000);
    const int64_t frames = int64_t(out.size()) / 8;
    EXPECT_NEAR(double(frames), 1.5 * rate, 2048);
    for (int c = 0; c < 8; ++c)
        EXPECT_NEAR(frequency(out, 8, c, rate, frames / 4, frames * 3 / 4), freqs[size_t(c)], 2.0) << c;
    AUDIOSTRETCH_Destroy(&e);
}

TEST(Stretch, ASecondFlushChangesNothing) {
    const int rate = 22050;
    const _AUDIOFORMAT mono = format(rate, 1);
    const std::vector<float> in = tones(rate, rate, {300.0});
    for (const char* params : {"tempoChange=30", "backend=signalsmith,tempoChange=30"}) {
        SCOPED_TRACE(params);
        _AUDIOSTRETCH* once = AUDIOSTRETCH_Create(&mono, "%s", params);
        _AUDIOSTRETCH* twice = AUDIOSTRETCH_Create(&mono, "%s", params);
        const std::vector<float> a = run(once, in, 1);
        std::vector<float> b = run(twice, in, 1);
        EXPECT_EQ(AUDIOSTRETCH_Flush(twice), 1);
        std::vector<float> more(8192);
        EXPECT_EQ(AUDIOSTRETCH_ReceiveSamples(twice, more.data(), 8192), 0);
        EXPECT_EQ(AUDIOSTRETCH_NumSamplesReady(twice), 0);
        EXPECT_EQ(a, b);
        AUDIOSTRETCH_Destroy(&once);
        AUDIOSTRETCH_Destroy(&twice);
    }
    _AUDIOSIGNALSMITH* s = AUDIOSIGNALSMITH_Create(&mono, "tempo=2");
    const std::vector<float> out = run(s, in, 1);
    EXPECT_NEAR(double(out.size()), rate / 2.0, 1024);
    EXPECT_EQ(AUDIOSIGNALSMITH_Flush(s), 1);
    EXPECT_EQ(AUDIOSIGNALSMITH_NumSamplesReady(s), 0);
    AUDIOSIGNALSMITH_Destroy(&s);
}

TEST(Stretch, APutTooSmallForOneOutputFrameIsKept) {
    const _AUDIOFORMAT mono = format(44100, 1);
    const float one[1] = {0.25f};
    _AUDIOSIGNALSMITH* s = AUDIOSIGNALSMITH_Create(&mono, "tempo=4");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(s, one, 1), 1);
    EXPECT_EQ(AUDIOSIGNALSMITH_NumUnprocessedSamples(s), 1);
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(s, one, 1), 1);
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(s, one, 1), 1);
    EXPECT_EQ(AUDIOSIGNALSMITH_NumUnprocessedSamples(s), 3);
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(s, one, 1), 1); // four frames make one output frame
    EXPECT_EQ(AUDIOSIGNALSMITH_NumUnprocessedSamples(s), 0);
    AUDIOSIGNALSMITH_Destroy(&s);

    _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&mono, "backend=signalsmith,tempoChange=100");
    EXPECT_EQ(AUDIOSTRETCH_PutSamples(e, one, 1), 1);
    EXPECT_EQ(AUDIOSTRETCH_NumUnprocessedSamples(e), 1);
    EXPECT_EQ(AUDIOSTRETCH_PutSamples(e, one, 1), 1);
    EXPECT_EQ(AUDIOSTRETCH_NumUnprocessedSamples(e), 0);
    AUDIOSTRETCH_Destroy(&e);
}

TEST(Stretch, ReconfigurationNeedsTheMutexAndFollowsItsPrecedence) {
    const _AUDIOFORMAT mono = format(44100, 1);
    _AUDIOSTRETCH* fixed = AUDIOSTRETCH_Create(&mono, "tempoChange=100");
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(fixed, "tempoChange=-50"), 0);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(fixed), 0.5);
    AUDIOSTRETCH_Destroy(&fixed);

    _AUDIOSTRETCH* live = AUDIOSTRETCH_Create(&mono, "tempoChange=100,allow_reconfigure=1");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(live, "tempoChange=-50"), 1);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(live), 2.0);
    // On reconfiguration the absolute key wins.
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(live, "tempo=4,tempoChange=100"), 1);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(live), 0.25);
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(live, "rate=0.5"), 1);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(live), 2.0);
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(live, "tempo=nan"), 1);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(live), 1.0);
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(live, ("tempo=2,backend=" + std::string(64, 'x')).c_str()), 0);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(live), 1.0);
    AUDIOSTRETCH_Destroy(&live);

    _AUDIOSTRETCH* layer = AUDIOSTRETCH_Create(&mono, "backend=signalsmith,allow_reconfigure=1");
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(layer, "rate=2,tempo=2"), 1);
    EXPECT_DOUBLE_EQ(AUDIOSTRETCH_DurationChange(layer), 0.25);
    AUDIOSTRETCH_Destroy(&layer);

    _AUDIOSIGNALSMITH* s = AUDIOSIGNALSMITH_Create(&mono, "%s", "");
    EXPECT_EQ(AUDIOSIGNALSMITH_Reconfigure(s, "tempoChange=300"), 1);
    EXPECT_DOUBLE_EQ(AUDIOSIGNALSMITH_DurationChange(s), 0.25);
    EXPECT_EQ(AUDIOSIGNALSMITH_Reconfigure(nullptr, "tempo=2"), 0);
    AUDIOSIGNALSMITH_Destroy(&s);
}

TEST(Stretch, BadInputGivesNullOrZero) {
    LogCapture log;
    const _AUDIOFORMAT stereo = format(44100, 2);
    // Channel counts and rates.
    struct Shape {
        int rate, channels;
        bool soundtouch, signalsmith;
    };
    const Shape shapes[] = {
        {44100, 0, false, false},  {44100, -1, false, false}, {44100, 129, false, false},
        {44100, 128, true, false}, {44100, 33, true, false},  {44100, 32, true, true},
        {192001, 2, false, false}, {192000, 2, true, true},   {0, 2, false, false},
        {-44100, 2, false, false},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.rate) + " Hz, " + std::to_string(s.channels) + " channels");
        const _AUDIOFORMAT f = format(s.rate, s.channels);
        _AUDIOSTRETCH* a = AUDIOSTRETCH_Create(&f, "tempoChange=10");
        _AUDIOSTRETCH* b = AUDIOSTRETCH_Create(&f, "backend=signalsmith");
        _AUDIOSIGNALSMITH* c = AUDIOSIGNALSMITH_Create(&f, "tempoChange=10");
        EXPECT_EQ(a != nullptr, s.soundtouch);
        EXPECT_EQ(b != nullptr, s.signalsmith);
        EXPECT_EQ(c != nullptr, s.signalsmith);
        AUDIOSTRETCH_Destroy(&a);
        AUDIOSTRETCH_Destroy(&b);
        AUDIOSIGNALSMITH_Destroy(&c);
    }
    EXPECT_EQ(AUDIOSTRETCH_Create(nullptr, "tempo=2"), nullptr);
    EXPECT_EQ(AUDIOSIGNALSMITH_Create(nullptr, "tempo=2"), nullptr);

    // A backend of 63 characters is a name (SoundTouch); 64 or more is refused.
    const std::string name63(63, 's'), name64(64, 's');
    _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&stereo, "backend=%s", name63.c_str());
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(AUDIOSTRETCH_NumBanks(e), 1);
    AUDIOSTRETCH_Destroy(&e);
    EXPECT_EQ(AUDIOSTRETCH_Create(&stereo, "backend=%s", name64.c_str()), nullptr);
    EXPECT_EQ(AUDIOSTRETCH_Create(&stereo, "backend=signalsmith%s", std::string(300, 'x').c_str()), nullptr);
    EXPECT_TRUE(log.contains("AUDIOSTRETCH_Create: malformed parameters"));

    // Put with null or negative frames, receive into null, null handles.
    float buffer[64] = {};
    for (const char* params : {"", "backend=signalsmith"}) {
        SCOPED_TRACE(params);
        _AUDIOSTRETCH* s = AUDIOSTRETCH_Create(&stereo, "%s", params);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(AUDIOSTRETCH_PutSamples(s, nullptr, 10), 0);
        EXPECT_EQ(AUDIOSTRETCH_PutSamples(s, buffer, -5), 0);
        EXPECT_EQ(AUDIOSTRETCH_PutSamples(s, buffer, INT_MIN), 0);
        EXPECT_EQ(AUDIOSTRETCH_PutSamples(s, buffer, 0), 0);
        EXPECT_EQ(AUDIOSTRETCH_PutSamples(s, buffer, 32), 32);
        EXPECT_EQ(AUDIOSTRETCH_ReceiveSamples(s, nullptr, 32), 0);
        EXPECT_EQ(AUDIOSTRETCH_ReceiveSamples(s, buffer, -1), 0);
        AUDIOSTRETCH_Destroy(&s);
    }
    _AUDIOSIGNALSMITH* s = AUDIOSIGNALSMITH_Create(&stereo, "%s", "");
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(s, nullptr, 10), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(s, buffer, -5), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_ReceiveSamples(s, nullptr, 10), 0);
    AUDIOSIGNALSMITH_Destroy(&s);

    EXPECT_EQ(AUDIOSTRETCH_PutSamples(nullptr, buffer, 1), 0);
    EXPECT_EQ(AUDIOSTRETCH_ReceiveSamples(nullptr, buffer, 1), 0);
    EXPECT_EQ(AUDIOSTRETCH_NumSamplesReady(nullptr), 0);
    EXPECT_EQ(AUDIOSTRETCH_NumUnprocessedSamples(nullptr), 0);
    EXPECT_EQ(AUDIOSTRETCH_Flush(nullptr), 0);
    EXPECT_EQ(AUDIOSTRETCH_Reconfigure(nullptr, ""), 0);
    EXPECT_EQ(AUDIOSTRETCH_Destroy(nullptr), 0);
    _AUDIOSTRETCH* none = nullptr;
    EXPECT_EQ(AUDIOSTRETCH_Destroy(&none), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_PutSamples(nullptr, buffer, 1), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_ReceiveSamples(nullptr, buffer, 1), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_NumSamplesReady(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_Flush(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNALSMITH_Destroy(nullptr), 0);
}

// An empty run gives nothing, and one frame gives at most a frame or two.
TEST(Stretch, EmptyAndTinyRuns) {
    const _AUDIOFORMAT mono = format(44100, 1);
    for (const char* params : {"", "tempoChange=-50", "backend=signalsmith", "backend=signalsmith,tempo=0.5"}) {
        SCOPED_TRACE(params);
        _AUDIOSTRETCH* e = AUDIOSTRETCH_Create(&mono, "%s", params);
        EXPECT_TRUE(run(e, {}, 1).empty());
        AUDIOSTRETCH_Destroy(&e);
        e = AUDIOSTRETCH_Create(&mono, "%s", params);
        EXPECT_LE(run(e, {0.5f}, 1).size(), 2u);
        AUDIOSTRETCH_Destroy(&e);
    }
}

} // namespace
