// Silence edges: the gate scan on level curves and the detection on signals, cross-checked with
// ffmpeg's silencedetect.
#include "support/signal_fixture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using sigtest::makeSignal;

namespace {

std::vector<float> tone(int rate, double seconds, double from, double to, double amplitude) {
    std::vector<float> v(size_t(seconds * rate), 0.0f);
    for (size_t i = size_t(from * rate); i < size_t(to * rate) && i < v.size(); ++i)
        v[i] = float(amplitude * std::sin(2 * M_PI * 440 * double(i) / rate));
    return v;
}

struct Scan {
    int first = -1, end = -1;
    bool silent = true;
};

Scan scan(const std::vector<double>& L, const _AUDIOSILENCEEDGEPARAMS* p = nullptr) {
    Scan s;
    EXPECT_EQ(AUDIOSILENCEEDGE_GateScan(L.data(), int(L.size()), p, &s.first, &s.end, &s.silent), 1);
    return s;
}

std::vector<double> curve(std::initializer_list<std::pair<int, int>> loud, int n = 400) {
    std::vector<double> L(size_t(n), -100.0);
    for (auto [a, b] : loud)
        for (int i = a; i < b; ++i) L[size_t(i)] = -20.0;
    return L;
}

} // namespace

TEST(SilenceEdge, DefaultsAt48000) {
    _AUDIOSILENCEEDGEPARAMS p;
    ASSERT_EQ(AUDIOSILENCEEDGE_DefaultParams(&p), &p);
    EXPECT_EQ(int(p.hop_ms * 48000 / 1000 + 0.5), 480);
    EXPECT_EQ(int(p.window_ms * 48000 / 1000 + 0.5), 1440);
    EXPECT_EQ(int(p.preroll_ms * 48000 / 1000 + 0.5), 3840);
    EXPECT_EQ(int(p.release_ms * 48000 / 1000 + 0.5), 9600);
    EXPECT_EQ(int(p.min_length_ms * 48000 / 1000 + 0.5), 2400);
    EXPECT_EQ(p.reserved_flag, 1);
    EXPECT_EQ(p.max_bridge_gap_ms, 1500);
}

TEST(SilenceEdge, BurstAgreesWithFfmpegSilencedetect) {
    sigtest::ToolDir dir("silence");
    const std::string wav = dir.path("burst.wav");
    ASSERT_TRUE(dir.run("sox -n -r 48000 -b 16 -c 1 " + wav + " synth 1 sine 440 vol 0.5 pad 1 1"));
    const std::string log = dir.path("sd.txt");
    ASSERT_EQ(std::system(("ffmpeg -nostats -hide_banner -i " + wav +
                           " -af silencedetect=n=-50dB:d=0.04 -f null - 2> " + log).c_str()),
              0)
        << "ffmpeg missing?";
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("silence_end: ([0-9.]+)")));
    const double soundStart = std::stod(m[1]);
    const std::string rest = m.suffix();
    ASSERT_TRUE(std::regex_search(rest, m, std::regex("silence_start: ([0-9.]+)")));
    const double soundEnd = std::stod(m[1]);
    int error = 0;
    sigtest::SignalPtr s(AUDIOSIGNAL_OpenEx(wav.c_str(), "AUTO", 0, nullptr, nullptr, &error));
    ASSERT_NE(s, nullptr);
    int64_t b = -1, e = -1;
    bool silent = true;
    ASSERT_EQ(AUDIOSILENCEEDGE_Detect(s.get(), nullptr, &b, &e, &silent), 1);
    EXPECT_FALSE(silent);
    EXPECT_NEAR(double(b) / 48000, 0.90, 0.021);
    EXPECT_NEAR(double(e) / 48000, 2.20, 0.021);
    EXPECT_NEAR(double(b), soundStart * 48000 - 3840, 2 * 480 + 1);
    EXPECT_NEAR(double(e), soundEnd * 48000 + 9600, 2 * 480 + 1);
}

TEST(SilenceEdge, QuietShortAndEarlyRanges) {
    auto quiet = makeSignal(48000, {tone(48000, 2, 0.5, 1.5, std::pow(10.0, -65 / 20.0) * std::sqrt(2.0))});
    int64_t b = -1, e = -1;
    bool silent = false;
    ASSERT_EQ(AUDIOSILENCEEDGE_DetectRange(quiet.get(), 100, 90000, nullptr, &b, &e, &silent), 1);
    EXPECT_TRUE(silent);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(e, 90000);
    ASSERT_EQ(AUDIOSILENCEEDGE_DetectRange(quiet.get(), 100, 400, nullptr, &b, &e, &silent), 1);
    EXPECT_TRUE(silent);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(e, 400);
    auto early = makeSignal(48000, {tone(48000, 2, 0.05, 1.0, 0.5)});
    ASSERT_EQ(AUDIOSILENCEEDGE_Detect(early.get(), nullptr, &b, &e, &silent), 1);
    EXPECT_FALSE(silent);
    EXPECT_EQ(b, 0);
}

TEST(SilenceEdge, ClicksAndExtensions) {
    _AUDIOSILENCEEDGEPARAMS p;
    AUDIOSILENCEEDGE_DefaultParams(&p);
    Scan s = scan(curve({{10, 12}, {100, 300}}));
    EXPECT_EQ(s.first, 100); // a 20 ms click neither starts the sound nor is bridged
    EXPECT_EQ(s.end, 300);
    EXPECT_FALSE(s.silent);
    s = scan(curve({{50, 53}, {100, 300}}));
    EXPECT_EQ(s.first, 50); // three hops within the bridge gap are taken
    s = scan(curve({{50, 53}, {100, 300}, {320, 325}}));
    EXPECT_EQ(s.end, 325);
    p.extension_range_db = 0;
    s = scan(curve({{50, 53}, {100, 300}}), &p);
    EXPECT_EQ(s.first, 100);
    AUDIOSILENCEEDGE_DefaultParams(&p);
    p.max_bridge_gap_ms = 100; // a gap of 47 hops is too long
    s = scan(curve({{50, 53}, {100, 300}}), &p);
    EXPECT_EQ(s.first, 100);
    s = scan(std::vector<double>(50, -90.0));
    EXPECT_TRUE(s.silent);
    EXPECT_EQ(s.first, 0);
    EXPECT_EQ(s.end, 50);
}

TEST(SilenceEdge, LoudnessModeKeepsTheBeginOfAnEarlySound) {
    auto s = makeSignal(48000, {tone(48000, 4, 1.2, 3.0, 0.5)});
    _AUDIOSILENCEEDGEPARAMS p;
    AUDIOSILENCEEDGE_DefaultParams(&p);
    int64_t b = -1, e = -1;
    bool silent = true;
    ASSERT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), 48000, 192000, &p, &b, &e, &silent), 1);
    EXPECT_NEAR(double(b), 1.2 * 48000 - 3840, 2 * 480 + 1);
    p.level_mode = 1;
    ASSERT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), 48000, 192000, &p, &b, &e, &silent), 1);
    EXPECT_FALSE(silent);
    EXPECT_EQ(b, 48000 - 3840);
}

TEST(SilenceEdge, BadInput) {
    auto s = makeSignal(8000, {tone(8000, 1, 0.2, 0.8, 0.5)});
    _AUDIOSILENCEEDGEPARAMS p;
    int64_t b = 7, e = 7;
    bool silent = false;
    for (auto mutate : {+[](_AUDIOSILENCEEDGEPARAMS& k) { k.hop_ms = 0; }, +[](_AUDIOSILENCEEDGEPARAMS& k) { k.hop_ms = -5; },
                        +[](_AUDIOSILENCEEDGEPARAMS& k) { k.hop_ms = NAN; }, +[](_AUDIOSILENCEEDGEPARAMS& k) { k.window_ms = INFINITY; },
                        +[](_AUDIOSILENCEEDGEPARAMS& k) { k.max_bridge_gap_ms = 1e300; }}) {
        AUDIOSILENCEEDGE_DefaultParams(&p);
        mutate(p);
        EXPECT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), 0, 8000, &p, &b, &e, &silent), 0);
        const double L[3] = {-10, -10, -10};
        int f = 0, n = 0;
        EXPECT_EQ(AUDIOSILENCEEDGE_GateScan(L, 3, &p, &f, &n, &silent), 0);
    }
    EXPECT_EQ(b, 7);
    EXPECT_EQ(AUDIOSILENCEEDGE_DetectRange(nullptr, 0, 8000, nullptr, &b, &e, &silent), 0);
    EXPECT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), 0, 8000, nullptr, nullptr, &e, &silent), 0);
    EXPECT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), 500, 500, nullptr, &b, &e, &silent), 0);
    EXPECT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), 9000, 9500, nullptr, &b, &e, &silent), 0);
    EXPECT_EQ(AUDIOSILENCEEDGE_DetectRange(s.get(), -1, 500, nullptr, &b, &e, &silent), 0);
    EXPECT_EQ(AUDIOSILENCEEDGE_Detect(nullptr, nullptr, &b, &e, &silent), 0);
    int f = 0, n = 0;
    EXPECT_EQ(AUDIOSILENCEEDGE_GateScan(nullptr, 3, nullptr, &f, &n, &silent), 0);
    const double L[1] = {0};
    EXPECT_EQ(AUDIOSILENCEEDGE_GateScan(L, 0, nullptr, &f, &n, &silent), 0);
    auto empty = makeSignal(8000, {std::vector<float>{}});
    EXPECT_EQ(AUDIOSILENCEEDGE_Detect(empty.get(), nullptr, &b, &e, &silent), 0);
}
