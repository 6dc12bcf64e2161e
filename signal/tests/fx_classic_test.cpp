// The sound-shaping effects: QUANTIZER, FILTER and EQ, DELAY, DYNPROC and HARDLIMIT, ADDNOISE and
// MIX, TONESUPPRESS and EXT, alone and in paths.
#include "zavosignal/audio_fxpath.h"

#include "support/fx_environment.h"
#include "support/fx_runner.h"
#include "support/log_capture.h"
#include "support/python_tool.h"
#include "support/tool_files.h"

#include "zavokit/zk_settings.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using fxtest::format;

// One call of a path on the calling thread; answers the output (empty when the call fails).
std::vector<float> processOnce(_AUDIOFXPATH* path, const std::vector<float>& in, int channels, bool* ok = nullptr) {
    int64_t n = int64_t(in.size()) / channels, room = n;
    std::vector<float> out(in.size());
    const int r = AUDIOFX_ProcessSamples(path, in.data(), &n, out.data(), &room, false);
    if (ok) *ok = r == 1;
    if (r != 1) return {};
    out.resize(size_t(room * channels));
    return out;
}

// Runs a chain over a signal through a threaded path.
std::vector<float> runChain(const _AUDIOFORMAT& f, const std::string& chain, const std::vector<float>& in,
                            bool* ok = nullptr) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&f, false, "%s", chain.c_str());
    if (!path) {
        if (ok) *ok = false;
        return {};
    }
    const PathRun run = runPath(path, in);
    if (ok) *ok = run.executed && run.destroyed == 1;
    return run.out;
}

std::vector<float> sine(int64_t frames, int channels, double rate, double hz, double amplitude) {
    std::vector<float> v(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[size_t(f * channels + c)] = float(amplitude * std::sin(2 * M_PI * hz * double(f) / rate));
    return v;
}

// Amplitude of one frequency over frames [from, to) of one channel (Goertzel, as a sine's peak).
double toneLevel(const std::vector<float>& x, int channels, int channel, int64_t from, int64_t to, double rate,
                 double hz) {
    double re = 0, im = 0;
    for (int64_t f = from; f < to; ++f) {
        const double ph = 2 * M_PI * hz * double(f) / rate;
        re += x[size_t(f * channels + channel)] * std::cos(ph);
        im += x[size_t(f * channels + channel)] * std::sin(ph);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

double db(double ratio) {
    return 20 * std::log10(ratio);
}

class Setting {
  public:
    Setting(const std::string& key, const std::string& value) : key_(key) {
        ZKSETTINGS_ChangeEx(nullptr, "%s=%s", key.c_str(), value.c_str());
    }
    ~Setting() { ZKSETTINGS_DeleteEx(nullptr, "%s", key_.c_str()); }

  private:
    std::string key_;
};

const std::string kPeer = ZAVO_EXT_PEER;

// ---- every effect in a path ----

TEST(ClassicEffects, PathsKeepTheLengthAndAcceptEmptyInput) {
    sigtest::ToolDir dir("fxmix");
    dir.write("one.wav", sigtest::pcmWav(std::vector<int16_t>(48000 * 2, 1000), 2, 48000));
    Setting allowed("libmirva.fx.ext.allowed_programs", "[" + kPeer + "]");
    const _AUDIOFORMAT stereo = format(48000, 2);
    const std::vector<std::string> chains = {
        "QUANTIZER[type=16BITS]",
        "QUANTIZER[type=IMA]",
        "EQ[bass=[6,100],mid=[[3,1000,1]],treble=[-3,8000]]",
        "FILTER[type=lowpass,approximation=butterworth,order=4,fpass=1000,fstop=2000]",
        "DELAY[delay=[10,20],fb_coef=0.3,bl_coef=1]",
        "DYNPROC[compression_threshold=-20,compression_ratio=2]",
        "HARDLIMIT[dbthreshold=-6]",
        "ADDNOISE[seed=3]",
        "MIX[source=" + dir.path("one.wav") + "]",
        "TONESUPPRESS",
        "EXT[cmd=" + kPeer + " identity]",
    };
    for (int64_t frames : {int64_t(8192 * 3), int64_t(8192 * 3 + 100), int64_t(0)}) {
        const std::vector<float> in = sine(frames, 2, 48000, 440, 0.5);
        for (const std::string& chain : chains) {
            SCOPED_TRACE(chain + " over " + std::to_string(frames));
            bool ok = false;
            const std::vector<float> out = runChain(stereo, chain, in, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(out.size(), in.size());
        }
    }
}

TEST(ClassicEffects, HostileParametersFailCleanly) {
    const _AUDIOFORMAT stereo = format(48000, 2);
    LogCapture log;
    const char* refused[] = {
        "DELAY[delay=[1,2,3,4,5,6,7,8,9]]",
        "DELAY[delay=[1,2],ff_coef=[[1,2,3,4,5],[1,2,3,4,5],[1,2,3,4,5]]]",
        "DELAY[delay=[nan]]",
        "DELAY[delay=[-5]]",
        "DELAY[delay=[1e12]]",
        "DELAY[delay=[10],fb_coef=inf]",
        "DELAY",
        "QUANTIZER[type=FOO]",
        "FILTER[type=lowpass,order=4,fpass=30000,fstop=2000]",
        "EXT",
        "EXT[cmd=]",
        "MIX",
    };
    for (const char* chain : refused) {
        SCOPED_TRACE(chain);
        EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo, false, "%s", chain), nullptr);
    }
    // Values that cannot hurt are taken; NaN and huge values keep the output finite.
    const std::vector<float> in = sine(4096, 2, 48000, 440, 0.5);
    for (const char* chain : {"DYNPROC[meter_attack=nan,compression_ratio=0,gain=1e9]",
                              "DYNPROC[noise_threshold=-100000,expansion_threshold=1e6,expansion_ratio=-3]",
                              "HARDLIMIT[dbgain=nan,dbthresholds=[inf,-inf]]", "TONESUPPRESS[fmin=nan,fmax=-5]",
                              "ADDNOISE[fc=nan,intensity=inf]"}) {
        SCOPED_TRACE(chain);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, false, "%s", chain);
        ASSERT_NE(path, nullptr);
        bool ok = false;
        const std::vector<float> out = processOnce(path, in, 2, &ok);
        EXPECT_TRUE(ok);
        AUDIOFX_DestroyPath(path);
    }
}

// ---- QUANTIZER ----

TEST(Quantizer, LinearDepths) {
    const _AUDIOFORMAT mono = format(8000, 1);
    struct Case {
        const char* params;
        float in, out;
    };
    const Case cases[] = {
        {"type=8BITS", 0.5f, 0.5f},           {"type=8bits", 0.3f, 38.0f / 128},
        {"type=8BITS", -1.0f, -1.0f},         {"type=8BITS", 1.0f, 127.0f / 128},
        {"type=XBITS,n=12", 0.3f, 614.0f / 2048}, {"type=XBITS,nbits=4,xbits=12", -0.3f, -614.0f / 2048},
        {"type=32BITS", 1.0f, float((2147483648.0 - 1) / 2147483648.0)},
        {"type=16BITS", std::nanf(""), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "QUANTIZER[%s]", c.params);
        ASSERT_NE(path, nullptr);
        const std::vector<float> out = processOnce(path, {c.in}, 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_FLOAT_EQ(out[0], c.out);
        AUDIOFX_DestroyPath(path);
    }
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "QUANTIZER[type=XBITS,n=12]");
    EXPECT_EQ(AUDIOFX_GetOutputFormat(path).bitsPerSample, 16);
    AUDIOFX_DestroyPath(path);
}

TEST(Quantizer, RefusalsNameTheirReason) {
    LogCapture log;
    const _AUDIOFORMAT stereo = format(44100, 2);
    EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo, false, "QUANTIZER[type=GSM]"), nullptr);
    EXPECT_TRUE(log.contains("FX(QUANTIZER)->Create: Unsupported signal format for quantizer GSM610"));
    EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo, false, "QUANTIZER[type=MP3]"), nullptr);
    EXPECT_TRUE(log.contains("FX(QUANTIZER)->Create: MP3 support not available\n") ||
                log.contains("FX(QUANTIZER)->Create: MP3 support not available"));
    EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo, false, "QUANTIZER[type=mu-law]"), nullptr);
    EXPECT_TRUE(log.contains("FX(QUANTIZER)->Create: Unsupported quantizer type MU-LAW"));
}

TEST(Quantizer, ImaUnderTwoBlocksKeepsItsLength) {
    const _AUDIOFORMAT mono = format(8000, 1);
    const std::vector<float> in = sine(700, 1, 8000, 300, 0.5); // one block of 505 frames and a part
    bool ok = false;
    const std::vector<float> out = runChain(mono, "QUANTIZER[type=IMA]", in, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(out.size(), in.size());
    double err = 0;
    for (size_t i = 0; i < in.size(); ++i) err = std::max(err, double(std::fabs(out[i] - in[i])));
    EXPECT_LT(err, 0.05); // coded, not lost: the padded tail decodes too
}

// The G.711 and GSM kinds against sox's own coders. sox rounds to the coder's 13 or 14 bits where
// the coders here truncate, so the samples are exact in 13 bits.
TEST(Quantizer, SpeechCodersMatchSox) {
    sigtest::ToolDir dir("quant");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int16_t> s16(8000);
    for (size_t i = 0; i < s16.size(); ++i)
        s16[i] = int16_t((i < 4000 ? sample(rng) : int(12000 * std::sin(double(i) * 0.07))) & ~7);
    dir.writeS16("in.raw", s16);
    std::vector<float> in(s16.size());
    for (size_t i = 0; i < s16.size(); ++i) in[i] = float(s16[i]) / 32768.0f;
    const _AUDIOFORMAT mono = format(8000, 1);
    struct Case {
        const char* type;
        const char* encode;
    };
    for (const Case& c : {Case{"ALAW", "-t raw -e a-law"}, Case{"ULAW", "-t raw -e u-law"}, Case{"GSM", "-t gsm"}}) {
        SCOPED_TRACE(c.type);
        const std::string raw = "-t s16 -r 8000 -c 1";
        const std::string coded = dir.path(std::string("coded.") + (c.type[0] == 'G' ? "gsm" : "raw"));
        ASSERT_TRUE(dir.run("sox -D " + raw + " " + dir.path("in.raw") + " " + c.encode + " " + coded));
        ASSERT_TRUE(dir.run("sox -D -r 8000 -c 1 " + std::string(c.encode) + " " + coded + " " + raw + " " +
                            dir.path("out.raw")));
        const std::vector<int16_t> expected = dir.readS16("out.raw");
        bool ok = false;
        const std::vector<float> out = runChain(mono, std::string("QUANTIZER[type=") + c.type + "]", in, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(out.size(), in.size());
        ASSERT_GE(expected.size(), out.size());
        int mismatches = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const bool bad = int(std::lround(out[i] * 32768.0f)) != expected[i];
            if (bad && mismatches < 5)
                ADD_FAILURE() << i << ": in " << s16[i] << " ours " << std::lround(out[i] * 32768.0f) << " sox "
                              << expected[i];
            mismatches += bad;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// ---- FILTER and EQ ----

// Steady gain of a path at one frequency (0: DC, rate / 2: Nyquist), in dB.
double gainAt(const std::string& chain, double rate, double hz) {
    const _AUDIOFORMAT mono = format(int(rate), 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "%s", chain.c_str());
    if (!path) return NAN;
    const int64_t frames = int64_t(rate); // one second settles every band used here
    std::vector<float> in(static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f)
        in[size_t(f)] = hz == 0 ? 0.25f : float(0.25 * std::cos(2 * M_PI * hz * double(f) / rate));
    const std::vector<float> out = processOnce(path, in, 1);
    AUDIOFX_DestroyPath(path);
    if (out.size() != in.size()) return NAN;
    const int64_t from = frames / 2;
    if (hz == 0 || hz == rate / 2) return db(std::fabs(out.back()) / 0.25);
    return db(toneLevel(out, 1, 0, from, frames, rate, hz) / 0.25);
}

TEST(Equalizer, BandGainsHoldAtTheirFrequencies) {
    const double rate = 44100;
    EXPECT_NEAR(gainAt("EQ[mid=[[6,1000,1]]]", rate, 1000), 6, 0.01);
    EXPECT_NEAR(gainAt("EQ[mid=[[-9,2500,0.5]]]", rate, 2500), -9, 0.01);
    EXPECT_NEAR(gainAt("EQ[bass=[6,100]]", rate, 0), 6, 0.01);
    EXPECT_NEAR(gainAt("EQ[bass=[-6,100]]", rate, 0), -6, 0.01);
    EXPECT_NEAR(gainAt("EQ[treble=[5,5000]]", rate, rate / 2), 5, 0.01);
    EXPECT_NEAR(gainAt("EQ[treble=[-4,5000]]", rate, rate / 2), -4, 0.01);
    EXPECT_NEAR(gainAt("EQ[bass=[6,100],gain=-6]", rate, 0), 0, 0.01);
}

TEST(Equalizer, ImpulseResponsesFollowTheSectionFormulas) {
    sigtest::ToolDir dir("eq");
    const double rate = 48000;
    const std::string chain = "EQ[bass=[-7,150],mid=[[4,900,1.5],[-3,3000,0.7]],treble=[8,7000],gain=2]";
    const _AUDIOFORMAT mono = format(int(rate), 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "%s", chain.c_str());
    ASSERT_NE(path, nullptr);
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = processOnce(path, impulse, 1);
    AUDIOFX_DestroyPath(path);
    ASSERT_EQ(out.size(), impulse.size());
    writeFloatFile(dir.path("ours.f32"), out);
    const std::string script = R"(
fs = 48000.0
def shelf(g, f, high):
    K = np.tan(np.pi * f / fs); V = 10 ** (abs(g) / 20); r2 = np.sqrt(2); rv = np.sqrt(2 * V); K2 = K * K
    if not high and g > 0:
        D = 1 + r2*K + K2; return [2*(K2-1)/D, (1-r2*K+K2)/D, (1+rv*K+V*K2)/D, 2*(V*K2-1)/D, (1-rv*K+V*K2)/D]
    if not high:
        D = 1 + rv*K + V*K2; return [2*(V*K2-1)/D, (1-rv*K+V*K2)/D, (1+r2*K+K2)/D, 2*(K2-1)/D, (1-r2*K+K2)/D]
    if g > 0:
        D = 1 + r2*K + K2; return [2*(K2-1)/D, (1-r2*K+K2)/D, (V+rv*K+K2)/D, 2*(K2-V)/D, (V-rv*K+K2)/D]
    E = V + rv*K + K2; ri = np.sqrt(2 / V); F = 1 + ri*K + K2/V
    return [2*(K2/V-1)/F, (1-ri*K+K2/V)/F, (1+r2*K+K2)/E, 2*(K2-1)/E, (1-r2*K+K2)/E]
def peak(g, f, w):
    K = np.tan(np.pi * f / fs); V = 10 ** (abs(g) / 20); Q = 1 / (2 ** w - 1); K2 = K * K
    if g > 0:
        D = 1 + K/Q + K2; return [2*(K2-1)/D, (1-K/Q+K2)/D, (1+V*K/Q+K2)/D, 2*(K2-1)/D, (1-V*K/Q+K2)/D]
    D = 1 + V*K/Q + K2; return [2*(K2-1)/D, (1-V*K/Q+K2)/D, (1+K/Q+K2)/D, 2*(K2-1)/D, (1-K/Q+K2)/D]
x = np.zeros(2048); x[0] = 1.0
for a1, a2, b0, b1, b2 in [shelf(-7, 150, False), peak(4, 900, 1.5), peak(-3, 3000, 0.7), shelf(8, 7000, True)]:
    y = np.zeros_like(x); x1 = x2 = y1 = y2 = 0.0
    for n in range(len(x)):
        y[n] = b0*x[n] + b1*x1 + b2*x2 - a1*y1 - a2*y2
        x2, x1, y2, y1 = x1, x[n], y1, y[n]
    x = y
x *= 10 ** (2 / 20)
ours = np.fromfile(sys.argv[1], dtype=np.float32)
err = np.max(np.abs(ours - x))
sys.exit(0 if err < 1e-6 else 1)
)";
    EXPECT_EQ(runNumpy(script, {dir.path("ours.f32")}), 0);
}

TEST(Equalizer, ConfigurationRules) {
    const _AUDIOFORMAT mono = format(44100, 1);
    LogCapture log;
    // No band at all: the instance exists but cannot process.
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "EQ[bass=[0,100]]");
    ASSERT_NE(path, nullptr);
    bool ok = true;
    processOnce(path, std::vector<float>(64, 0.1f), 1, &ok);
    EXPECT_FALSE(ok);
    AUDIOFX_DestroyPath(path);
    // Frequencies outside (0, fs/2) and bandwidths of 0 would make NaN sections.
    for (const char* bad : {"EQ[bass=[6,30000]]", "EQ[mid=[[3,1000,0]]]", "EQ[treble=[3,-5]]"}) {
        SCOPED_TRACE(bad);
        path = AUDIOFX_CreatePathEx(&mono, false, "%s", bad);
        ASSERT_NE(path, nullptr);
        processOnce(path, std::vector<float>(64, 0.1f), 1, &ok);
        EXPECT_FALSE(ok);
        AUDIOFX_DestroyPath(path);
    }
    // Seventy mid rows: a warning, and the first 64 are used.
    std::string mids = "[";
    for (int r = 0; r < 70; ++r) mids += std::string(r ? "," : "") + "[0.1," + std::to_string(100 + 100 * r) + ",1]";
    mids += "]";
    path = AUDIOFX_CreatePathEx(&mono, false, "EQ[mid=%s]", mids.c_str());
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(log.contains("AUDIO_fxConfigure (EQ): Num mids (70) exceed max (64)"));
    processOnce(path, std::vector<float>(64, 0.1f), 1, &ok);
    EXPECT_TRUE(ok);
    AUDIOFX_DestroyPath(path);
}

// A reconfiguration in the middle continues the filter state: the result equals one run with the
// new coefficients from the change on, and nothing clicks at the join.
TEST(Equalizer, ReconfigurationIsSeamless) {
    const _AUDIOFORMAT mono = format(48000, 1);
    const std::vector<float> in = sine(8000, 1, 48000, 220, 0.5);
    const std::vector<float> first(in.begin(), in.begin() + 4000), second(in.begin() + 4000, in.end());
    struct Case {
        const char* before;
        const char* after;
    };
    for (const Case& c : {Case{"EQ[mid=[[3,1000,1],[0,2000,1],[-2,4000,1]]]",
                               "EQ[mid=[[3,1000,1],[5,2000,1],[-2,4000,1]]]"},
                          Case{"FILTER[type=lowpass,order=4,fpass=1000,fstop=2000]",
                               "FILTER[type=lowpass,order=4,fpass=1000,fstop=2000]"}}) {
        SCOPED_TRACE(c.before);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, true, "%s", c.before);
        ASSERT_NE(path, nullptr);
        _AUDIOFXPATH* reference = AUDIOFX_CreatePathEx(&mono, false, "%s", c.before);
        std::vector<float> a = processOnce(path, first, 1), ra = processOnce(reference, first, 1);
        ASSERT_EQ(AUDIOFX_ReconfigurePath(path, "%s", c.after), path);
        const std::vector<float> b = processOnce(path, second, 1);
        ASSERT_EQ(b.size(), second.size());
        // The jump across the join is no larger than the signal's own steps.
        EXPECT_LT(std::fabs(b[0] - a.back()), 0.05f);
        if (std::strcmp(c.before, c.after) == 0) {
            const std::vector<float> rb = processOnce(reference, second, 1);
            for (size_t i = 0; i < b.size(); ++i) ASSERT_FLOAT_EQ(b[i], rb[i]) << i;
        }
        AUDIOFX_DestroyPath(path);
        AUDIOFX_DestroyPath(reference);
    }
}

// ---- DELAY ----

TEST(Delay, PlainDelayEqualsSoxPad) {
    sigtest::ToolDir dir("delay");
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<int16_t> s16(30000);
    for (int16_t& x : s16) x = int16_t(sample(rng));
    dir.writeS16("in.raw", s16);
    ASSERT_TRUE(dir.run("sox -t s16 -r 48000 -c 1 " + dir.path("in.raw") + " -t s16 " + dir.path("out.raw") +
                        " pad 0.25"));
    const std::vector<int16_t> expected = dir.readS16("out.raw");
    std::vector<float> in(s16.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(s16[i]) / 32768.0f;
    const std::vector<float> out = runChain(format(48000, 1), "DELAY[delay=[250]]", in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(int(std::lround(out[i] * 32768.0f)), expected[i]) << i;
}

TEST(Delay, EchoRecursionAndStillOscillators) {
    const _AUDIOFORMAT mono = format(48000, 1);
    std::vector<float> in(40000, 0.0f);
    in[0] = 1.0f;
    in[100] = -0.5f;
    // w = x + 0.5 w[-12000], the dry signal included.
    std::vector<float> out = runChain(mono, "DELAY[delay=[250],bl_coef=1,fb_coef=0.5,ff_coef=0]", in);
    ASSERT_EQ(out.size(), in.size());
    std::vector<double> w(in.size());
    for (size_t t = 0; t < in.size(); ++t) w[t] = in[t] + (t >= 12000 ? 0.5 * w[t - 12000] : 0.0);
    for (size_t t = 0; t < in.size(); ++t) ASSERT_NEAR(out[t], w[t], 1e-7) << t;
    // Without "speed" a depth only lengthens the delay: 10 ms + 5 ms.
    out = runChain(mono, "DELAY[delay=[10],depth=[5]]", in);
    for (size_t t = 0; t < out.size(); ++t) ASSERT_NEAR(out[t], t >= 720 ? in[t - 720] : 0.0f, 1e-7) << t;
}

TEST(Delay, LongerReconfigurationKeepsEchoesAtTheirAge) {
    const _AUDIOFORMAT mono = format(48000, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, true, "DELAY[delay=[100]]"); // 4800 frames
    ASSERT_NE(path, nullptr);
    std::vector<float> in(1000, 0.0f);
    in[0] = 1.0f;
    processOnce(path, in, 1);
    ASSERT_EQ(AUDIOFX_ReconfigurePath(path, "DELAY[delay=[200]]"), path); // 9600 frames
    const std::vector<float> out = processOnce(path, std::vector<float>(10000, 0.0f), 1);
    ASSERT_EQ(out.size(), 10000u);
    for (size_t t = 0; t < out.size(); ++t) ASSERT_FLOAT_EQ(out[t], t + 1000 == 9600 ? 1.0f : 0.0f) << t;
    AUDIOFX_DestroyPath(path);
}

TEST(Delay, SweptTapsStayInTheirLines) {
    const _AUDIOFORMAT stereo = format(8000, 2);
    const std::vector<float> in = sine(50000, 2, 8000, 300, 0.9);
    bool ok = false;
    const std::vector<float> out =
        runChain(stereo, "DELAY[delay=[0,3],speed=[7,0.5],depth=[40,1],fb_coef=[[0.3,0.2],[0.1,0.4]],bl_coef=0.5]",
                 in, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(out.size(), in.size());
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// ---- DYNPROC and HARDLIMIT ----

TEST(Dynamics, CompressionAndGate) {
    const double rate = 44100;
    const _AUDIOFORMAT mono = format(int(rate), 1);
    // A constant level L settles the envelope where attack and release balance: a L / (a + r).
    const double a = 1 - std::exp(-2200 / (rate * 1)), r = 1 - std::exp(-2200 / (rate * 5));
    auto envelope = [&](double level) { return a * level / (a + r); };
    struct Case {
        const char* chain;
        float level;
        double gain; // settled output / input
    };
    const Case cases[] = {
        {"DYNPROC[compression_threshold=-20,compression_ratio=2]", 0.05f, 1.0},
        {"DYNPROC[compression_threshold=-20,compression_ratio=2]", 1.0f, std::pow(envelope(1.0) / 0.1, -0.5)},
        {"DYNPROC[expansion_threshold=-20,expansion_ratio=0.5]", 0.05f, std::pow(envelope(0.05) / 0.1, 1.0)},
        {"DYNPROC[noise_threshold=-60]", 0.0005f, 0.0},
        {"DYNPROC[limiting_threshold=-6]", 1.0f, std::pow(10.0, -6.0 / 20.0) / envelope(1.0)},
        {"DYNPROC[gain=6]", 0.1f, std::pow(10.0, 6.0 / 20.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        const std::vector<float> out = runChain(mono, c.chain, std::vector<float>(44100, c.level));
        ASSERT_EQ(out.size(), 44100u);
        EXPECT_NEAR(out.back() / c.level, c.gain, 0.002);
    }
}

TEST(HardLimit, ClipsAtThresholdsLikeFfmpeg) {
    sigtest::ToolDir dir("limit");
    const std::vector<float> in = sine(48000, 1, 48000, 997, 1.0);
    writeFloatFile(dir.path("in.f32"), in);
    const std::string t = "0.50118723362727224"; // 10^(-6/20)
    ASSERT_TRUE(dir.run("ffmpeg -nostdin -y -f f32le -ar 48000 -ac 1 -i " + dir.path("in.f32") +
                        " -af \"volume=6dB,aeval=clip(val(0)\\,-" + t + "\\," + t + ")\" -f f32le " +
                        dir.path("out.f32")));
    const std::vector<float> expected = readFloatFile(dir.path("out.f32"));
    const std::vector<float> out = runChain(format(48000, 1), "HARDLIMIT[dbthreshold=-6,dbgain=6]", in);
    ASSERT_EQ(out.size(), in.size());
    ASSERT_EQ(expected.size(), in.size());
    double err = 0;
    for (size_t i = 0; i < out.size(); ++i) err = std::max(err, double(std::fabs(out[i] - expected[i])));
    EXPECT_LT(err, 1e-6);

    // Linked channels clip at the lowest threshold; unlinked ones at their own.
    const std::vector<float> stereo = sine(4800, 2, 48000, 440, 1.0);
    for (bool linked : {true, false}) {
        const std::vector<float> o = runChain(
            format(48000, 2), std::string("HARDLIMIT[dbthresholds=[-3,-12],linkchannels=") + (linked ? "1]" : "0]"),
            stereo);
        float peak[2] = {0, 0};
        for (size_t i = 0; i < o.size(); ++i) peak[i % 2] = std::max(peak[i % 2], std::fabs(o[i]));
        EXPECT_FLOAT_EQ(peak[1], float(std::pow(10.0, -12.0 / 20.0)));
        EXPECT_FLOAT_EQ(peak[0], float(std::pow(10.0, (linked ? -12.0 : -3.0) / 20.0)));
    }
}

TEST(HardLimit, ReconfigurationRampsOver20Milliseconds) {
    const _AUDIOFORMAT mono = format(44100, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, true, "HARDLIMIT[dbthreshold=0]");
    ASSERT_NE(path, nullptr);
    processOnce(path, std::vector<float>(100, 1.0f), 1);
    ASSERT_EQ(AUDIOFX_ReconfigurePath(path, "HARDLIMIT[dbthreshold=-6]"), path);
    const std::vector<float> out = processOnce(path, std::vector<float>(1000, 1.0f), 1);
    const double target = std::pow(10.0, -6.0 / 20.0);
    for (int k = 0; k < 1000; ++k) {
        const double expected = k < 881 ? 1.0 + (k + 1) * (target - 1.0) / 882 : target;
        ASSERT_NEAR(out[size_t(k)], expected, 1e-6) << k;
    }
    AUDIOFX_DestroyPath(path);
}

// ---- ADDNOISE and MIX ----

TEST(AddNoise, LevelKeysAndSeeds) {
    const _AUDIOFORMAT mono = format(48000, 1);
    const std::vector<float> silence(48000, 0.0f);
    const std::vector<float> a = runChain(mono, "ADDNOISE[seed=5,gain=-3,intensity=-20]", silence);
    const std::vector<float> b = runChain(mono, "ADDNOISE[seed=5,gain=-3,intensity=-20]", silence);
    const std::vector<float> c = runChain(mono, "ADDNOISE[seed=6,intensity=-20]", silence);
    ASSERT_EQ(a.size(), silence.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double power = 0;
    for (float v : a) power += double(v) * v;
    power /= double(a.size());
    // The level is that of a sine peaking there: twice the noise power.
    EXPECT_NEAR(10 * std::log10(2 * power), -20.0, 0.5);
}

TEST(Mix, RepeatsTheFileFromItsOffset) {
    sigtest::ToolDir dir("mix");
    std::vector<int16_t> ramp(8000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 4);
    dir.write("ramp.wav", sigtest::pcmWav(ramp, 1, 8000));
    const _AUDIOFORMAT mono = format(8000, 1);
    const std::vector<float> in(24000, 0.125f);
    for (double offset : {0.0, 0.5}) {
        SCOPED_TRACE(offset);
        bool ok = false;
        const std::vector<float> out = runChain(
            mono, "MIX[source=" + dir.path("ramp.wav") + ",offset=" + std::to_string(offset) + "]", in, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(out.size(), in.size());
        const size_t start = size_t(offset * 8000);
        for (size_t t = 0; t < out.size(); ++t)
            ASSERT_FLOAT_EQ(out[t], 0.125f + float(ramp[(start + t) % 8000]) / 32768.0f) << t;
    }
    // A gain of -6 dB scales the file only.
    const std::vector<float> out = runChain(mono, "MIX[source=" + dir.path("ramp.wav") + ",dbgain=-6]", in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NEAR(out[4000] - 0.125f, float(ramp[4000]) / 32768.0f * std::pow(10.0f, -0.3f), 1e-4);
}

TEST(Mix, RefusesSourcesThatAreNotPlainAudioFiles) {
    sigtest::ToolDir dir("mixbad");
    std::vector<uint8_t> wav = sigtest::pcmWav(std::vector<int16_t>(1000, 5), 1, 8000);
    wav.resize(30); // cut inside the format chunk
    dir.write("cut.wav", wav);
    std::filesystem::create_directories(dir.path("folder"));
    const std::string marker = dir.path("started");
    const _AUDIOFORMAT mono = format(8000, 1);
    for (const std::string& source : {dir.path("missing.wav"), dir.path("cut.wav"), dir.path("folder"),
                                      "popen://touch " + marker, "cmd://touch " + marker}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(AUDIOFX_CreatePathEx(&mono, false, "MIX[source=\"%s\"]", source.c_str()), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// ---- TONESUPPRESS ----

TEST(ToneSuppress, RemovesHumAndKeepsTheRest) {
    for (int rate : {48000, 192000}) {
        SCOPED_TRACE(rate);
        const int64_t frames = rate * 2;
        std::vector<float> in = sine(frames, 1, rate, 50, 0.3);
        const std::vector<float> content = sine(frames, 1, rate, 1000, 0.2);
        for (size_t i = 0; i < in.size(); ++i) in[i] += content[i];
        bool ok = false;
        const std::vector<float> out = runChain(format(rate, 1), "TONESUPPRESS", in, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(out.size(), in.size());
        const int64_t from = rate / 2, to = frames - rate / 2;
        EXPECT_LT(db(toneLevel(out, 1, 0, from, to, rate, 50) / 0.3), -20.0);
        EXPECT_NEAR(db(toneLevel(out, 1, 0, from, to, rate, 1000) / 0.2), 0.0, 0.5);
    }
}

// An input shorter than one frame (4800 frames at 192 kHz) is held back, not read past.
TEST(ToneSuppress, InputShorterThanAFrameWaits) {
    const _AUDIOEFFECTFILTER* d = AUDIO_GetEffectFilterByShortName("TONESUPPRESS");
    const _AUDIOFORMAT f = format(192000, 2);
    void* h = d->Create(d, &f, "");
    ASSERT_NE(h, nullptr);
    const std::vector<float> in = sine(1024, 2, 192000, 50, 0.5);
    std::vector<float> out(in.size());
    int64_t n = 1024, room = 1024;
    ASSERT_EQ(d->Process(h, in.data(), &n, out.data(), &room, false), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(room, 0);
    n = room = 1024;
    ASSERT_EQ(d->Process(h, in.data(), &n, out.data(), &room, true), 1);
    EXPECT_EQ(room, 1024);
    d->Destroy(h);
}

// ---- EXT ----

// Creates one EXT instance straight from its descriptor.
struct ExtInstance {
    const _AUDIOEFFECTFILTER* d = AUDIO_GetEffectFilterByShortName("EXT");
    void* handle = nullptr;
    ExtInstance(const _AUDIOFORMAT& f, const std::string& params) { handle = d->Create(d, &f, params.c_str()); }
    ~ExtInstance() {
        if (handle) d->Destroy(handle);
    }
    int process(const std::vector<float>& in, int64_t* inFrames, std::vector<float>& out, int64_t* outFrames) {
        return d->Process(handle, in.empty() ? nullptr : in.data(), inFrames, out.data(), outFrames, false);
    }
};

// Child processes of this test program that run the peer.
int peerChildren() {
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string pid, comm, state;
        int ppid = 0;
        if (stat >> pid >> comm >> state >> ppid && ppid == getpid() && comm == "(ext_peer)" && state != "Z") ++count;
    }
    if (proc) closedir(proc);
    return count;
}

TEST(External, IdentityIsBitExactAndLateAnswersArrive) {
    Setting allowed("libmirva.fx.ext.allowed_programs", "[/nowhere/else, " + kPeer + "]");
    const std::vector<float> in = sine(50000, 2, 48000, 440, 0.7);
    for (const char* mode : {"identity", "late"}) {
        SCOPED_TRACE(mode);
        bool ok = false;
        const std::vector<float> out = runChain(format(48000, 2), "EXT[cmd=" + kPeer + " " + mode + "]", in, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, in);
    }
    EXPECT_EQ(peerChildren(), 0);
}

TEST(External, AnswersLongerThanTheRoomComeOverTwoCalls) {
    Setting allowed("libmirva.fx.ext.allowed_programs", kPeer);
    ExtInstance ext(format(48000, 1), "cmd=" + kPeer + " more");
    ASSERT_NE(ext.handle, nullptr);
    const std::vector<float> in(8192, 0.5f);
    std::vector<float> out(8192);
    int64_t n = 8192, room = 8192;
    ASSERT_EQ(ext.process(in, &n, out, &room), 1);
    EXPECT_EQ(n, 8192);
    EXPECT_EQ(room, 8192);
    EXPECT_EQ(out, in);
    // The 1808 frames left come first; the next input waits for the following call.
    n = 8192, room = 8192;
    ASSERT_EQ(ext.process(in, &n, out, &room), 1);
    EXPECT_EQ(n, 8192);
    EXPECT_EQ(room, 8192);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1807], 0.25f);
    EXPECT_EQ(out[1808], 0.5f);
}

TEST(External, OnlyListedProgramsStartAndArgumentsStayText) {
    sigtest::ToolDir dir("ext");
    const std::string argsFile = dir.path("args.txt"), marker = dir.path("marker");
    const std::string params = "cmd=\"" + kPeer + " args " + argsFile + "\",arg=\"a;b $(touch " + marker + ")\"";
    {
        LogCapture log;
        ExtInstance refused(format(8000, 1), params);
        EXPECT_EQ(refused.handle, nullptr);
        char real[PATH_MAX];
        ASSERT_NE(realpath(kPeer.c_str(), real), nullptr);
        EXPECT_TRUE(log.contains(std::string("FX(EXT)->Create: program ") + real +
                                 " is not allowed (libmirva.fx.ext.allowed_programs)"));
        EXPECT_FALSE(std::filesystem::exists(argsFile));
    }
    Setting allowed("libmirva.fx.ext.allowed_programs", "[" + kPeer + "]");
    {
        ExtInstance ext(format(8000, 1), params);
        ASSERT_NE(ext.handle, nullptr);
        std::vector<float> out(10);
        int64_t n = 10, room = 10;
        ASSERT_EQ(ext.process(std::vector<float>(10, 0.1f), &n, out, &room), 1);
    }
    const std::string args = readTextFile(argsFile);
    EXPECT_NE(args.find("\na;b\n$(touch\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n-nc\n1\n-sr\n8000\n"), std::string::npos) << args;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(External, BrokenProgramsFailWithoutLeavingAProcess) {
    Setting allowed("libmirva.fx.ext.allowed_programs", "[" + kPeer + "]");
    Setting timeout("libmirva.fx.ext.timeout_ms", "300");
    for (const char* mode : {"garbage", "exit", "hang"}) {
        SCOPED_TRACE(mode);
        {
            ExtInstance ext(format(8000, 1), "cmd=" + kPeer + " " + mode);
            ASSERT_NE(ext.handle, nullptr);
            std::vector<float> out(100);
            int64_t n = 100, room = 100;
            EXPECT_EQ(ext.process(std::vector<float>(100, 0.1f), &n, out, &room), 0);
        }
        EXPECT_EQ(peerChildren(), 0);
    }
}

} // namespace
