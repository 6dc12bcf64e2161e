// The loudness analysis: window and percentile rules, the three accumulators, and levels at all
// nine rates against ffmpeg's replaygain filter.
#include "support/file_fixtures.h"
#include "zavosignal/audio_mpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Analysis {
    Analysis() : s(gain_create_analysis()) {}
    ~Analysis() { gain_destroy_analysis(s); }
    _GAINANALYSIS* s;
};

std::vector<double> sine(int rate, double hz, double amplitude, size_t n) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2 * M_PI * hz * double(i) / rate);
    return v;
}

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

double titleOf(int rate, const std::vector<double>& l, const std::vector<double>& r, int channels) {
    Analysis a;
    EXPECT_EQ(gain_init_analysis(a.s, rate), 1);
    EXPECT_EQ(gain_analyze_samples(a.s, l.data(), r.data(), l.size(), channels), 1);
    return gain_get_title(a.s);
}

TEST(GainAnalysis, RatesChannelsAndEmptyCalls) {
    Analysis a;
    for (int rate : {37800, 96000, 0, -1, 44099})
        EXPECT_EQ(gain_init_analysis(a.s, rate), 0) << rate;
    EXPECT_EQ(gain_init_analysis(nullptr, 44100), 0);
    for (int rate : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000})
        EXPECT_EQ(gain_init_analysis(a.s, rate), 1) << rate;
    const double x[4] = {1, 2, 3, 4};
    EXPECT_EQ(gain_analyze_samples(a.s, x, x, 4, 3), 0);
    EXPECT_EQ(gain_analyze_samples(a.s, x, x, 4, 0), 0);
    EXPECT_EQ(gain_analyze_samples(a.s, x, x, 0, 2), 1);
    EXPECT_EQ(gain_get_title(a.s), GAIN_NOT_ENOUGH_SAMPLES);
}

TEST(GainAnalysis, AWindowIsFiftyMillisecondsRoundedUp) {
    const std::vector<double> short44 = sine(44100, 1000, 10000, 2204);
    EXPECT_EQ(titleOf(44100, short44, short44, 2), GAIN_NOT_ENOUGH_SAMPLES);
    const std::vector<double> full44 = sine(44100, 1000, 10000, 2205);
    EXPECT_GT(titleOf(44100, full44, full44, 2), 0);
    // 11025 x 0.05 = 551.25: a window needs 552 samples.
    const std::vector<double> short11 = sine(11025, 500, 10000, 551);
    EXPECT_EQ(titleOf(11025, short11, short11, 1), GAIN_NOT_ENOUGH_SAMPLES);
    EXPECT_GT(titleOf(11025, sine(11025, 500, 10000, 552), {}, 1), 0);
}

TEST(GainAnalysis, SilenceIsLevelZero) {
    const std::vector<double> zero(44100, 0.0);
    EXPECT_EQ(titleOf(44100, zero, zero, 2), 0.0);
}

TEST(GainAnalysis, MonoEqualsTwoEqualChannels) {
    const std::vector<double> x = sine(48000, 440, 8000, 48000);
    EXPECT_EQ(titleOf(48000, x, {}, 1), titleOf(48000, x, x, 2));
}

TEST(GainAnalysis, LevelIsTheBinOfASteadyToneInHundredthsOfADecibel) {
    // 1 kHz at 44.1 kHz repeats every window of 2205 samples, so every window after the filters
    // settle lands in one bin; find the amplitude whose bin is 8000.
    double lo = 100, hi = 200000, found = -1;
    for (int i = 0; i < 60 && found < 0; ++i) {
        const double mid = std::sqrt(lo * hi);
        const std::vector<double> x = sine(44100, 1000, mid, 44100);
        const double level = titleOf(44100, x, x, 2);
        if (std::fabs(level - 80.0) < 1e-9)
            found = level;
        else if (level < 80.0)
            lo = mid;
        else
            hi = mid;
    }
    EXPECT_EQ(found, 80.0);
}

TEST(GainAnalysis, FeedingInPiecesEqualsOneCall) {
    std::vector<double> l(100000), r(100000);
    uint32_t x = 5;
    for (size_t i = 0; i < l.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        l[i] = double(int32_t(x) >> 17);
        r[i] = 0.5 * l[i] + 3000 * std::sin(0.01 * double(i));
    }
    const double whole = titleOf(44100, l, r, 2);
    Analysis a;
    ASSERT_EQ(gain_init_analysis(a.s, 44100), 1);
    size_t at = 0;
    for (size_t piece : {1, 7, 9, 10, 11, 2204, 2205, 4095, 4096, 4097, 30000})
        if (at + piece <= l.size()) {
            ASSERT_EQ(gain_analyze_samples(a.s, l.data() + at, r.data() + at, piece, 2), 1);
            at += piece;
        }
    ASSERT_EQ(gain_analyze_samples(a.s, l.data() + at, r.data() + at, l.size() - at, 2), 1);
    EXPECT_EQ(gain_get_title(a.s), whole);
}

TEST(GainAnalysis, TitlesMoveIntoTheAlbum) {
    const std::vector<double> loud = sine(44100, 1000, 20000, 44100 * 2);
    const std::vector<double> quiet = sine(44100, 1000, 200, 44100 * 2);
    Analysis a;
    ASSERT_EQ(gain_init_analysis(a.s, 44100), 1);
    EXPECT_EQ(gain_get_album(a.s), GAIN_NOT_ENOUGH_SAMPLES);
    ASSERT_EQ(gain_analyze_samples(a.s, loud.data(), loud.data(), loud.size(), 2), 1);
    const double first = gain_get_title(a.s);
    EXPECT_EQ(gain_get_title(a.s), GAIN_NOT_ENOUGH_SAMPLES);
    ASSERT_EQ(gain_analyze_samples(a.s, quiet.data(), quiet.data(), quiet.size(), 1), 1);
    const double chapter = gain_get_chapter(a.s);
    const double second = gain_get_title(a.s);
    EXPECT_EQ(chapter, second);
    EXPECT_NEAR(first - second, 40.0, 0.05);
    // Equal lengths: the loudest 5 % of the windows are all the first title's.
    EXPECT_EQ(gain_get_album(a.s), first);
    EXPECT_EQ(gain_get_album(a.s), first);
}

TEST(GainAnalysis, LevelsAgreeWithFfmpegAtAllRates) {
    ScratchDir dir;
    for (int rate : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000}) {
        SCOPED_TRACE(rate);
        const std::string raw = dir.path("n" + std::to_string(rate) + ".raw");
        const std::string make = "sox -R -n -r " + std::to_string(rate) + " -c 2 -b 16 -e signed -t raw " + raw +
                                 " synth 6 pinknoise gain -12";
        ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0) << "sox must run: " << make;
        const std::vector<uint8_t> bytes = readFileBytes(raw);
        ASSERT_GT(bytes.size(), 1000u);
        const size_t n = bytes.size() / 4;
        std::vector<double> l(n), r(n);
        for (size_t i = 0; i < n; ++i) {
            l[i] = double(int16_t(bytes[4 * i] | bytes[4 * i + 1] << 8));
            r[i] = double(int16_t(bytes[4 * i + 2] | bytes[4 * i + 3] << 8));
        }
        const double ours = titleOf(rate, l, r, 2);
        const std::string out = capture("ffmpeg -hide_banner -nostats -f s16le -ar " + std::to_string(rate) +
                                        " -ac 2 -i " + raw + " -af replaygain -f null -");
        const size_t at = out.find("track_gain = ");
        ASSERT_NE(at, std::string::npos) << "ffmpeg must run: " << out;
        const double gain = std::atof(out.c_str() + at + 13);
        // ffmpeg's level is 10 log10(mean of L^2 + R^2) + 87 dB over floats of full scale 1 and its
        // gain is 64.54 less that level; this analysis takes the mean of both channels' squares
        // on the 16-bit scale, 20 log10(32768) - 10 log10(2) - 87 dB above ffmpeg's level.
        const double offset = 20 * std::log10(32768.0) - 10 * std::log10(2.0) - 87.0;
        EXPECT_NEAR(ours, 64.54 - gain + offset, 0.02);
   }
}

} // namespace
