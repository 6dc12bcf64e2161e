// Voice activity region effects (VAD, MVAD, DEMUX): the merge passes on hand-made runs, the
// extra tracks, fetching regions during the analysis, and regions of real speech beside ffmpeg.
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_voice.h"

#include "effects/voice_segments.h"

#include "support/fx_environment.h"
#include "support/log_capture.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using zavo::signal::fx::mergeVoiceSegments;
using zavo::signal::fx::VaSegment;

using Runs = std::vector<std::pair<int64_t, int64_t>>;

Runs merged(const Runs& in, int minPart = 500, int maxPart = 1500, int maxInterval = 50) {
    std::vector<VaSegment> s;
    for (auto [a, b] : in)
        s.push_back(VaSegment{a, b, false});
    mergeVoiceSegments(s, minPart, maxPart, maxInterval);
    Runs out;
    for (const VaSegment& g : s)
        out.emplace_back(g.start, g.end);
    return out;
}

TEST(VoiceSegments, MergePasses) {
    struct Case {
        const char* what;
        Runs in;
        int minPart;
        Runs want;
    };
    const std::vector<Case> cases = {
        {"90 ms gap joins", {{100, 300}, {309, 500}}, 0, {{100, 500}}},
        {"110 ms gap stays apart", {{100, 300}, {311, 500}}, 0, {{100, 300}, {311, 500}}},
        {"3 s and 4 s with 0.3 s between join", {{100, 400}, {430, 830}}, 500, {{100, 830}}},
        {"14 s and 3 s stay apart", {{100, 1500}, {1530, 1830}}, 500, {{100, 1500}, {1530, 1830}}},
        {"a lone 90 ms run goes", {{100, 300}, {1000, 1009}, {2000, 2200}}, 0, {{100, 300}, {2000, 2200}}},
        {"a short run close after a part joins it", {{100, 300}, {310, 315}}, 0, {{100, 315}}},
        {"a short run takes over a close next one", {{100, 105}, {115, 300}}, 0, {{100, 300}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merged(c.in, c.minPart), c.want) << c.what;
}

struct Fx {
    const _AUDIOEFFECTFILTER* d;
    void* h = nullptr;
    Fx(const _AUDIOEFFECTFILTER& desc, int rate, int channels, const char* params) : d(&desc) {
        const _AUDIOFORMAT f = fxtest::format(rate, channels);
        h = desc.Create(&desc, &f, params);
    }
    ~Fx() {
        if (h) d->Destroy(h);
    }
};

// Feeds interleaved frames in one-second blocks.
void analyzeAll(const _AUDIOEFFECTFILTER& d, void* h, const std::vector<float>& x, int rate, int channels) {
    for (size_t at = 0; at < x.size(); at += size_t(rate * channels)) {
        int64_t n = int64_t(std::min(x.size() - at, size_t(rate * channels))) / channels;
        ASSERT_EQ(d.Analyze(h, x.data() + at, &n), 1);
    }
}

struct Region {
    double begin, length;
    int track;
    std::string label;
};

std::vector<Region> regions(const _AUDIOEFFECTFILTER& d, void* h) {
    std::vector<Region> out;
    while (_AUDIOREGION* r = d.GetRegion(h)) {
        out.push_back({AUDIOREGION_Begin(r), AUDIOREGION_Length(r), AUDIOREGION_GetTrackIndex(r),
                       AUDIOREGION_GetLabel(r)});
        AUDIOREGION_Dispose(&r);
    }
    return out;
}

// espeak-ng phrases with 1.5 s pauses at 16000 Hz, and ffmpeg silencedetect's speech spans.
std::vector<float> phrases(const sigtest::ToolDir& dir, std::vector<std::pair<double, double>>& spans) {
    const char* texts[] = {"Hello there, this is the first phrase of the test.",
                           "And here comes another phrase, a little longer than the first one.", "Goodbye now."};
    std::string list;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "p" + std::to_string(i);
        EXPECT_TRUE(dir.run("espeak-ng -w " + dir.path(name + ".wav") + " \"" + texts[i] + "\""));
        EXPECT_TRUE(dir.run("sox -D " + dir.path(name + ".wav") + " -r 16000 -c 1 -b 16 " + dir.path(name + "r.wav") +
                            " silence 1 0.01 1% reverse silence 1 0.01 1% reverse pad 1.5 0"));
        list += " " + dir.path(name + "r.wav");
    }
    EXPECT_TRUE(dir.run("sox -D" + list + " " + dir.path("all.wav") + " pad 0 1.5"));
    EXPECT_TRUE(dir.run("sox -D " + dir.path("all.wav") + " -t raw -e signed-integer -b 16 " + dir.path("all.raw")));
    const std::string log = dir.path("silence.txt");
    std::system(("ffmpeg -hide_banner -nostats -i " + dir.path("all.wav") +
                 " -af silencedetect=n=-40dB:d=0.5 -f null - 2> " + log)
                    .c_str());
    const std::string all = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    std::vector<double> starts, ends;
    std::smatch m;
    for (auto it = all.cbegin(); std::regex_search(it, all.cend(), m, std::regex("silence_(start|end): ([0-9.]+)"));
         it = m.suffix().first)
        (m[1] == "start" ? starts : ends).push_back(std::stod(m[2]));
    // Speech runs between the end of one silence and the start of the next.
    for (size_t i = 0; i < ends.size() && i + 1 < starts.size(); ++i)
        spans.emplace_back(ends[i], starts[i + 1]);
    std::vector<float> x;
    for (int16_t s : dir.readS16("all.raw"))
        x.push_back(float(s) / 32768.0f);
    return x;
}

TEST(VoiceActivity, SpeechRegionsFollowSilencedetect) {
    sigtest::ToolDir dir("vadfx");
    std::vector<std::pair<double, double>> spans;
    const std::vector<float> x = phrases(dir, spans);
    ASSERT_EQ(spans.size(), 3u);
    ASSERT_EQ(AUDIO_InstallVADFXEffect(), 1);
    {
        Fx fx(VADEffect, 16000, 1, "padding=0.2");
        ASSERT_NE(fx.h, nullptr);
        EXPECT_TRUE(VADEffect.Start(fx.h));
        EXPECT_EQ(VADEffect.BlockSize(fx.h), 16000);
        analyzeAll(VADEffect, fx.h, x, 16000, 1);
        ASSERT_EQ(VADEffect.Finish(fx.h), 1);
        const std::vector<Region> got = regions(VADEffect, fx.h);
        ASSERT_EQ(got.size(), spans.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].begin + 0.2, spans[i].first, 0.15) << i;
            EXPECT_NEAR(got[i].begin + got[i].length - 0.2, spans[i].second, 0.15) << i;
            EXPECT_EQ(got[i].label, "VOICE");
        }
    }
    EXPECT_EQ(AUDIO_UninstallVADFXEffect(), 1);
}

TEST(VoiceActivity, MultichannelTracksIdsLabelsAndOrder) {
    sigtest::ToolDir dir("vadfx");
    std::vector<std::pair<double, double>> spans;
    const std::vector<float> x = phrases(dir, spans);
    // Channel 0 carries the phrases, channel 1 the same a second later; a run lasting to the end
    // of the input is closed by Finish.
    std::vector<float> st(x.size() * 2, 0.0f);
    for (size_t i = 0; i < x.size(); ++i) {
        st[2 * i] = x[i];
        if (i >= 16000) st[2 * i + 1] = x[i - 16000];
    }
    Fx fx(MVadEffect, 16000, 2, "voicelabel=TALK,padding_begin=0.1,padding_end=0.3");
    ASSERT_NE(fx.h, nullptr);
    EXPECT_EQ(MVadEffect.CountExtraTracks(fx.h), 2);
    char text[32];
    ASSERT_TRUE(MVadEffect.ExtraTrackUniqId(fx.h, 1, text, sizeof text));
    EXPECT_STREQ(text, "channel_01_track");
    ASSERT_TRUE(MVadEffect.ExtraTrackLabel(fx.h, 0, text, sizeof text));
    EXPECT_STREQ(text, "Channel 0");
    EXPECT_FALSE(MVadEffect.ExtraTrackLabel(fx.h, 2, text, sizeof text));
    EXPECT_FALSE(MVadEffect.ExtraTrackUniqId(fx.h, -1, text, sizeof text));
    EXPECT_EQ(MVadEffect.ExtraTrackOptions(fx.h, 1), 8);
    EXPECT_EQ(MVadEffect.ExtraTrackOptions(fx.h, 2), 0);
    analyzeAll(MVadEffect, fx.h, st, 16000, 2);
    ASSERT_EQ(MVadEffect.Finish(fx.h), 1);
    const std::vector<Region> got = regions(MVadEffect, fx.h);
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].track, i < 3 ? 1 : 2) << i;
        EXPECT_EQ(got[i].label, "TALK");
    }
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i + 3].begin - got[i].begin, 1.0, 0.05) << i;
    EXPECT_NEAR(got[0].begin + 0.1, spans[0].first, 0.15);
    EXPECT_NEAR(got[0].begin + got[0].length - 0.3, spans[0].second, 0.15);
}

TEST(VoiceActivity, FinishClosesARunAtTheEndAndRegionsStartAtZero) {
    sigtest::ToolDir dir("vadfx");
    std::vector<std::pair<double, double>> spans;
    std::vector<float> x = phrases(dir, spans);
    ASSERT_EQ(spans.size(), 3u);
    // Cut inside the second phrase, so that a voiced run lasts to the end of the input.
    x.resize(size_t((spans[1].second - 0.3) * 16000));
    ASSERT_EQ(AUDIO_InstallDemuxFXEffect(), 1);
    Fx fx(DemuxEffect, 16000, 1, "padding=2");
    ASSERT_NE(fx.h, nullptr);
    analyzeAll(DemuxEffect, fx.h, x, 16000, 1);
    ASSERT_EQ(DemuxEffect.Finish(fx.h), 1);
    const std::vector<Region> got = regions(DemuxEffect, fx.h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.back().track, 1);
    // The open run ends one frame after the last decided frame (the resampling detector decides
    // all but the last frame here), then the padding follows.
    const double inputEnd = double(x.size() / 160) * 0.01;
    EXPECT_NEAR(got.back().begin + got.back().length, inputEnd + 2.0, 1e-6);
    // The first phrase starts 1.5 s in: its region begins at 0 and still holds both paddings.
    EXPECT_EQ(got.front().begin, 0.0);
    EXPECT_NEAR(got.front().length, spans[0].second - spans[0].first + 4.0, 0.3);
    EXPECT_EQ(AUDIO_UninstallDemuxFXEffect(), 1);
}

TEST(VoiceActivity, ThreadSafeRegionsDuringTheAnalysis) {
    sigtest::ToolDir dir("vadfx");
    std::vector<std::pair<double, double>> spans;
    const std::vector<float> x = phrases(dir, spans);
    Fx fx(MVadEffect, 16000, 1, "thread_safe=1,min_part_duration=0");
    ASSERT_NE(fx.h, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> fetched{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (_AUDIOREGION* r = MVadEffect.GetRegion(fx.h)) {
                ++fetched;
                AUDIOREGION_Dispose(&r);
            }
        }
    });
    for (int round = 0; round < 4; ++round)
        for (size_t at = 0; at < x.size(); at += 1600) {
            int64_t n = int64_t(std::min<size_t>(1600, x.size() - at));
            MVadEffect.Analyze(fx.h, x.data() + at, &n);
        }
    MVadEffect.Finish(fx.h);
    done = true;
    reader.join();
    const int rest = int(regions(MVadEffect, fx.h).size());
    EXPECT_GE(fetched + rest, 3);
    EXPECT_EQ(MVadEffect.Reconfigure(fx.h, "thread_safe=0"), 1);
    EXPECT_EQ(MVadEffect.Reconfigure(fx.h, nullptr), 0);
}

TEST(VoiceActivity, BadParametersFailCreation) {
    for (const char* params : {"padding=-1", "padding_begin=-0.2", "min_part_duration=-0.5", "max_interval_duration=-3"}) {
        LogCapture log;
        Fx fx(MVadEffect, 16000, 2, params);
        EXPECT_EQ(fx.h, nullptr) << params;
        EXPECT_FALSE(log.lines().empty()) << params;
    }
    Fx noText(MVadEffect, 16000, 2, nullptr);
    EXPECT_EQ(noText.h, nullptr);
    const _AUDIOFORMAT f{};
    EXPECT_EQ(VADEffect.Create(&VADEffect, nullptr, ""), nullptr);
    EXPECT_EQ(MVadEffect.Create(&MVadEffect, &f, "x=1"), nullptr);
    EXPECT_EQ(MVadEffect.Destroy(nullptr), 0);
    EXPECT_EQ(MVadEffect.GetRegion(nullptr), nullptr);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("VAD"), nullptr);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("DEMUX"), nullptr);
    EXPECT_NE(AUDIO_GetEffectFilterByShortName("MVAD"), nullptr);
}

} // namespace
