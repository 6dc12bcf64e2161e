// Signal statistics against sox stats, ffmpeg ebur128 and numpy, the report text, and the
// accumulation rules (ranges, cancelling, waiting writers).
#include "support/python_tool.h"
#include "support/signal_fixture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using sigtest::makeSignal;

namespace {

struct StatsDeleter {
    void operator()(_VEXO_STATISTICS_STATE* s) const { AUDIOSTATISTICS_Destroy(&s); }
};
using Stats = std::unique_ptr<_VEXO_STATISTICS_STATE, StatsDeleter>;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Rows of "sox stats": label -> the per-channel values (the last `channels` columns).
std::map<std::string, std::vector<double>> soxStats(const sigtest::ToolDir& dir, const std::string& wav, int channels) {
    const std::string out = dir.path("sox.txt");
    EXPECT_EQ(std::system(("sox " + wav + " -n stats -w 0.05 2> " + out).c_str()), 0) << "sox missing?";
    std::map<std::string, std::vector<double>> rows;
    std::istringstream in(readText(out));
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, std::regex("^(\\S.*?)\\s{2,}(.*)$"))) continue;
        const std::string label = m[1];
        std::istringstream values(m[2].str());
        std::vector<double> v;
        std::string tok;
        while (values >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
        if (int(v.size()) >= channels) rows[label] = std::vector<double>(v.end() - channels, v.end());
    }
    return rows;
}

struct Ebur {
    double I = NAN, LRA = NAN, peak = NAN, shortMax = -200;
};

Ebur ffmpegEbur(const sigtest::ToolDir& dir, const std::string& wav) {
    const std::string out = dir.path("ebur.txt");
    EXPECT_EQ(std::system(("ffmpeg -nostats -hide_banner -i " + wav + " -af ebur128=peak=true -f null - 2> " + out).c_str()),
              0)
        << "ffmpeg missing?";
    const std::string text = readText(out);
    Ebur e;
    std::smatch m;
    std::string::const_iterator from = text.begin();
    const std::regex shortTerm("S:\\s*(-?[0-9.]+)");
    while (std::regex_search(from, text.end(), m, shortTerm)) {
        e.shortMax = std::max(e.shortMax, std::stod(m[1]));
        from = m.suffix().first;
    }
    if (std::regex_search(text, m, std::regex("I:\\s*(-?[0-9.]+) LUFS\\s*\\n\\s*Threshold"))) e.I = std::stod(m[1]);
    if (std::regex_search(text, m, std::regex("LRA:\\s*(-?[0-9.]+) LU\\s*\\n"))) e.LRA = std::stod(m[1]);
    if (std::regex_search(text, m, std::regex("Peak:\\s*(-?[0-9.]+) dBFS"))) e.peak = std::stod(m[1]);
    return e;
}

struct Fixture {
    const char* name;
    const char* sox;
    int channels;
    bool noisy;
};

double getter(int (*g)(const _VEXO_STATISTICS_STATE*, unsigned, double*), const _VEXO_STATISTICS_STATE* s, int c) {
    double v = NAN;
    EXPECT_EQ(g(s, unsigned(c), &v), 1);
    return v;
}

} // namespace

TEST(Statistics, AgreeWithSoxFfmpegAndNumpy) {
    sigtest::ToolDir dir("stats");
    const Fixture fixtures[] = {
        {"sine.wav", "-r 48000 -b 24 -c 2 %s synth 8 sine 440 sine 1000 vol 0.5 dcshift 0.1", 2, false},
        {"noise.wav", "-r 44100 -b 16 -c 1 %s synth 8 whitenoise vol 0.3", 1, true},
        {"surround.wav", "-r 48000 -e float -b 32 -c 6 %s synth 8 pinknoise vol 0.3", 6, true},
        {"square.wav", "-r 44100 -b 16 -c 1 %s synth 8 square 100 gain 6", 1, false},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string wav = dir.path(f.name);
        std::string line = "sox -R -n " + std::string(f.sox); // -R: the same noise every run
        line.replace(line.find("%s"), 2, wav);
        ASSERT_TRUE(dir.run(line));
        int error = 0;
        sigtest::SignalPtr s(AUDIOSIGNAL_OpenEx(wav.c_str(), "AUTO", 0, nullptr, nullptr, &error));
        ASSERT_NE(s, nullptr) << error;
        _audio_format fmt;
        AUDIOSIGNAL_GetFormat(&fmt, s.get());
        Stats st(AUDIOSTATISTICS_CreateEx(&fmt, 0x3FFF, 0, false, 0.05));
        ASSERT_NE(st, nullptr);
        ASSERT_EQ(AUDIOSTATISTICS_AddSignal(st.get(), s.get(), nullptr), 1);
        const auto sox = soxStats(dir, wav, f.channels);
        ASSERT_EQ(sox.count("Min level"), 1u);
        // Positions and clipping from numpy.
        for (int c = 0; c < f.channels; ++c) {
            SCOPED_TRACE(c);
            float mn = 0, mx = 0;
            int64_t pmn = -1, pmx = -1;
            ASSERT_EQ(VEXO_StatisticsMinimumSampleValue(st.get(), unsigned(c), &mn, &pmn), 1);
            ASSERT_EQ(VEXO_StatisticsMaximumSampleValue(st.get(), unsigned(c), &mx, &pmx), 1);
            EXPECT_NEAR(mn, sox.at("Min level")[size_t(c)], 1e-6);
            EXPECT_NEAR(mx, sox.at("Max level")[size_t(c)], 1e-6);
            EXPECT_EQ(AUDIOSIGNAL_GetSampleEx(s.get(), c, pmn, true), double(mn));
            EXPECT_EQ(AUDIOSIGNAL_GetSampleEx(s.get(), c, pmx, true), double(mx));
            double peak = 0;
            ASSERT_EQ(VEXO_StatisticsSamplePeak_dBFS(st.get(), unsigned(c), &peak, nullptr), 1);
            EXPECT_NEAR(peak, sox.at("Pk lev dB")[size_t(c)], 0.01);
            EXPECT_NEAR(getter(VEXO_StatisticsDCOffset, st.get(), c), sox.at("DC offset")[size_t(c)] * 100, 1e-4);
            EXPECT_NEAR(getter(VEXO_StatisticsTotalRMSPower, st.get(), c), sox.at("RMS lev dB")[size_t(c)] + 3.01, 0.01);
            // sox measures RMS in back-to-back windows, libvexo in a window sliding by one frame: on
            // periodic fixtures they agree, on noise the sliding extremes are checked with numpy below.
            if (!f.noisy) {
                double v = 0;
                ASSERT_EQ(VEXO_StatisticsMaximumRMSPower(st.get(), unsigned(c), &v, nullptr, nullptr), 1);
                EXPECT_NEAR(v, sox.at("RMS Pk dB")[size_t(c)] + 3.01, 0.1);
                ASSERT_EQ(VEXO_StatisticsMinimumRMSPower(st.get(), unsigned(c), &v, nullptr, nullptr), 1);
                EXPECT_NEAR(v, sox.at("RMS Tr dB")[size_t(c)] + 3.01, 0.1);
            }
        }
        // Clipped samples counted by numpy over the file's own samples.
        std::vector<float> all(size_t(AUDIOSIGNAL_NumFrames(s.get()) * f.channels));
        AUDIOSIGNAL_GetSamplesEx(s.get(), 0, all.data(), AUDIOSIGNAL_NumFrames(s.get()), true);
        writeFloatFile(dir.path("all.f32"), all);
        const std::string counts = dir.path("clip.txt");
        ASSERT_EQ(runNumpy("x=np.fromfile(sys.argv[1],dtype=np.float32).reshape(-1,int(sys.argv[2]))\n"
                           "open(sys.argv[3],'w').write(' '.join(str(int(v)) for v in (np.abs(x)>0.9999).sum(0)))",
                           {dir.path("all.f32"), std::to_string(f.channels), counts}),
                  0)
            << "python3-numpy missing?";
        std::istringstream clip(readText(counts));
        for (int c = 0; c < f.channels; ++c) {
            int64_t theirs = -1, ours = -2;
            clip >> theirs;
            ASSERT_EQ(VEXO_StatisticsPossibleClippedSamples(st.get(), unsigned(c), &ours), 1);
            EXPECT_EQ(ours, theirs);
        }
        const std::string rmsFile = dir.path("rms.txt");
        ASSERT_EQ(runNumpy("x=np.fromfile(sys.argv[1],dtype=np.float64 if False else np.float32).astype(np.float64)"
                           ".reshape(-1,int(sys.argv[2]))\nL=int(sys.argv[3])\nout=[]\n"
                           "for c in range(x.shape[1]):\n"
                           "  e=np.convolve(x[:,c]**2,np.ones(L),'valid')/L\n"
                           "  out+=[10*np.log10(e.max())+3.0103,10*np.log10(e.min())+3.0103]\n"
                           "open(sys.argv[4],'w').write(' '.join('%.6f'%v for v in out))",
                           {dir.path("all.f32"), std::to_string(f.channels), std::to_string(fmt.sampleRate / 20), rmsFile}),
                  0);
        std::istringstream rms(readText(rmsFile));
        for (int c = 0; c < f.channels; ++c) {
            double hi = 0, lo = 0, v = 0;
            rms >> hi >> lo;
            ASSERT_EQ(VEXO_StatisticsMaximumRMSPower(st.get(), unsigned(c), &v, nullptr, nullptr), 1);
            EXPECT_NEAR(v, hi, 0.1) << c;
            ASSERT_EQ(VEXO_StatisticsMinimumRMSPower(st.get(), unsigned(c), &v, nullptr, nullptr), 1);
            EXPECT_NEAR(v, lo, 0.1) << c;
        }
        if (std::string(f.name) == "square.wav") {
            int64_t n = 0;
            VEXO_StatisticsPossibleClippedSamples(st.get(), 0, &n);
            EXPECT_GT(n, 0);
        }
        const Ebur e = ffmpegEbur(dir, wav);
        double I = 0, lra = 0, st3 = 0;
        ASSERT_EQ(VEXO_StatisticsIntegratedLoudness(st.get(), &I), 1);
        ASSERT_EQ(VEXO_StatisticsLoudnessRange(st.get(), &lra), 1);
        ASSERT_EQ(VEXO_StatisticsMaxShortTermLoudness(st.get(), &st3), 1);
        EXPECT_NEAR(I, e.I, 0.1);
        EXPECT_NEAR(lra, e.LRA, 0.3);
        EXPECT_NEAR(st3, e.shortMax, 0.1);
        double tp = -200;
        for (int c = 0; c < f.channels; ++c) {
            double v = 0;
            ASSERT_EQ(VEXO_StatisticsTruePeak_dBTP(st.get(), unsigned(c), &v), 1);
            tp = std::max(tp, v);
        }
        EXPECT_NEAR(tp, e.peak, 0.2) << tp;
    }
}

TEST(Statistics, ChannelRolesFromLayout) {
    int roles[32];
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x3ull << 32, 2, roles, 32), 2);
    EXPECT_EQ(roles[0], 0);
    EXPECT_EQ(roles[1], 0);
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x3Full << 32, 6, roles, 32), 6);
    EXPECT_EQ(std::vector<int>(roles, roles + 6), (std::vector<int>{0, 0, 0, 2, 1, 1}));
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x7ull << 32, 2, roles, 32), -1);
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x3, 2, roles, 32), -1);
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x3ull << 32, 2, nullptr, 32), -1);
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x3ull << 32, 0, roles, 32), -1);
    EXPECT_EQ(AUDIOSTATISTICS_ChannelRolesFromLayout(0x3ull << 32, 2, roles, 1), -1);
}

TEST(Statistics, RangesLimitsAndReport) {
    std::vector<float> x(10000, 0.0f);
    x[100] = 0.5f;
    x[7000] = 0.25f;
    x[8000] = -0.125f;
    auto s = makeSignal(8000, {x});
    _audio_format fmt;
    AUDIOSIGNAL_GetFormat(&fmt, s.get());
    Stats st(AUDIOSTATISTICS_Create(&fmt, 0x1F));
    {
        sigtest::NoticeLog log;
        EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(st.get(), s.get(), 0, 5000, nullptr), 1);
        EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(st.get(), s.get(), 5000, 5000, nullptr), 1);
        EXPECT_TRUE(log.kinds().empty()); // summary measures send no progress
    }
    float mx = 0, mn = 0;
    int64_t pmx = 0, pmn = 0;
    EXPECT_EQ(VEXO_StatisticsMaximumSampleValue(st.get(), 0, &mx, &pmx), 1);
    EXPECT_EQ(mx, 0.5f);
    EXPECT_EQ(pmx, 100);
    EXPECT_EQ(VEXO_StatisticsMinimumSampleValue(st.get(), 0, &mn, &pmn), 1);
    EXPECT_EQ(mn, -0.125f);
    EXPECT_EQ(pmn, 8000);
    EXPECT_EQ(VEXO_StatisticsNumFrames(st.get()), 10000);
    EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(st.get(), s.get(), 10000, 10, nullptr), 1);
    EXPECT_EQ(VEXO_StatisticsNumFrames(st.get()), 10000);
    EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(st.get(), s.get(), 10001, 10, nullptr), 0);
    EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(st.get(), s.get(), -1, 10, nullptr), 0);
    EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(nullptr, s.get(), 0, 10, nullptr), 0);
    EXPECT_EQ(AUDIOSTATISTICS_AddSignalRange(st.get(), nullptr, 0, 10, nullptr), 0);
    EXPECT_EQ(AUDIOSTATISTICS_AddSignal(st.get(), nullptr, nullptr), 0);
    auto stereo = makeSignal(8000, {x, x}); // more channels than the statistics hold
    Stats mono(AUDIOSTATISTICS_Create(&fmt, 0x7FFF));
    EXPECT_EQ(AUDIOSTATISTICS_AddSignal(mono.get(), stereo.get(), nullptr), 0);
    EXPECT_EQ(AUDIOSTATISTICS_CreateEx(nullptr, 0x1F, 0, true, 0.05), nullptr);
    EXPECT_EQ(AUDIOSTATISTICS_GetChannelDouble(st.get(), VEXO_StatisticsTotalRMSPower, 0, -7.0), -7.0);
    EXPECT_NEAR(AUDIOSTATISTICS_GetChannelDouble(st.get(), VEXO_StatisticsDCOffset, 0, -7.0), 0.625 / 10000 * 100, 1e-9);
    EXPECT_EQ(AUDIOSTATISTICS_GetChannelDouble(st.get(), nullptr, 0, 3.0), 3.0);

    sigtest::ToolDir dir("report");
    // Mask 0x3: two rows, incomplete, still written; rule widths 50 and 68.
    Stats two(AUDIOSTATISTICS_Create(&fmt, 0x3));
    AUDIOSTATISTICS_AddSignal(two.get(), s.get(), nullptr);
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatistic(two.get(), dir.path("r1.txt").c_str()), 0);
    const std::string r1 = readText(dir.path("r1.txt"));
    EXPECT_EQ(r1.substr(0, 51), std::string(50, '-') + "\n");
    EXPECT_NE(r1.find("Minimum Sample Value"), std::string::npos);
    EXPECT_NE(r1.find("Maximum Sample Value"), std::string::npos);
    EXPECT_EQ(r1.find("RMS"), std::string::npos);
    auto st2 = makeSignal(8000, {x, x});
    _audio_format f2;
    AUDIOSIGNAL_GetFormat(&f2, st2.get());
    Stats full(AUDIOSTATISTICS_Create(&f2, 0x33FF));
    ASSERT_EQ(AUDIOSTATISTICS_AddSignal(full.get(), st2.get(), nullptr), 1);
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatistic(full.get(), dir.path("r2.txt").c_str()), 1);
    const std::string r2 = readText(dir.path("r2.txt"));
    EXPECT_EQ(r2.substr(0, 69), std::string(68, '-') + "\n");
    EXPECT_NE(r2.find("Number of Frames                    10000\n"), std::string::npos) << r2;
    EXPECT_NE(r2.find("Sample Rate                          8000 Hz\n"), std::string::npos);
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatistic(full.get(), "/nonexistent-dir/x/r.txt"), 0);
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatistic(full.get(), "/dev/full"), 0); // the write or close fails
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatistic(nullptr, dir.path("r3.txt").c_str()), 0);
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatisticsToCSV(full.get(), dir.path("r.csv").c_str()), 0);
    EXPECT_EQ(AUDIOSTATISTICS_SaveStatisticsToXLS(full.get(), dir.path("r.xls").c_str()), 0);
}

TEST(Statistics, RefusedProgressCancelsAndAWaitingWriterEndsEarly) {
    std::vector<float> x(80000, 0.1f);
    auto s = makeSignal(8000, {x});
    _audio_format fmt;
    AUDIOSIGNAL_GetFormat(&fmt, s.get());
    {
        Stats st(AUDIOSTATISTICS_Create(&fmt, 0x60));
        sigtest::NoticeLog log;
        log.refuse(AUDIOSTATS_ESTIMATE_PROGRESS, 1);
        EXPECT_EQ(AUDIOSTATISTICS_AddSignal(st.get(), s.get(), nullptr), 0);
        EXPECT_EQ(VEXO_StatisticsNumFrames(st.get()), 400); // one 50 ms block
        EXPECT_EQ(AUDIOSTATISTICS_AddSignal(st.get(), s.get(), nullptr), 0); // cancelled stays cancelled
    }
    {
        Stats st(AUDIOSTATISTICS_Create(&fmt, 0x60));
        std::thread writer;
        struct Ctx {
            _AUDIOSIGNAL* s;
            std::thread* writer;
            bool started = false;
        } ctx{s.get(), &writer};
        auto handler = +[](_EVENT_NOTIFICATION* e, void* p) {
            auto* c = static_cast<Ctx*>(p);
            if (e->kind != AUDIOSTATS_ESTIMATE_PROGRESS || c->started) return 1;
            c->started = true;
            *c->writer = std::thread([s = c->s] {
                AUDIOSIGNAL_GetWriteAccess(s);
                AUDIOSIGNAL_ReleaseWriteAccess(s);
            });
            while (!AUDIOSIGNAL_WriteAccessRequested(c->s)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        };
        ZKNOTIFY_AddDefaultHandler(handler, &ctx, 0);
        EXPECT_EQ(AUDIOSTATISTICS_AddSignal(st.get(), s.get(), nullptr), 1);
        ZKNOTIFY_DelDefaultHandler(handler, &ctx);
        writer.join();
        EXPECT_EQ(VEXO_StatisticsNumFrames(st.get()), 400);
    }
}
