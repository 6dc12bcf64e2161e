// Power spectra of a signal channel and the blind SNR estimate.
#include "support/python_tool.h"
#include "support/signal_fixture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_signalio.h"

#include "vexo/vexo_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "effects/wada_tables.inc"

using sigtest::makeSignal;

namespace {

struct Ctx {
    _AUDIOFFTCONTEXT* c;
    explicit Ctx(const char* cfg) : c(AUDIOFFT_CreateContext(cfg)) {}
    ~Ctx() {
        if (c) AUDIOFFT_DestroyContext(c);
    }
};

std::vector<float> noise(size_t n, unsigned seed, double sigma = 0.1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    std::vector<float> v(n);
    for (auto& x : v) x = float(g(rng));
    return v;
}

// Records the fraction of AUDIOFFT progress notices and refuses the first when asked.
struct FFTListener {
    std::vector<double> fractions;
    std::vector<int> kinds;
    bool refuse = false;
    FFTListener() { ZKNOTIFY_AddDefaultHandler(&handle, this, 0); }
    ~FFTListener() { ZKNOTIFY_DelDefaultHandler(&handle, this); }
    static int handle(_EVENT_NOTIFICATION* e, void* ctx) {
        auto* self = static_cast<FFTListener*>(ctx);
        if (e->kind < AUDIOFFT_ESTIMATE_STARTED || e->kind > AUDIOFFT_ESTIMATE_FINISHED) return 1;
        self->kinds.push_back(e->kind);
        if (e->kind == AUDIOFFT_ESTIMATE_PROGRESS) {
            self->fractions.push_back(*static_cast<double*>(e->payload2));
            return self->refuse ? 0 : 1;
        }
        return 1;
    }
};

} // namespace

TEST(FFTContext, ConfigurationTexts) {
    struct Case {
        const char* text;
        int fft, win;
    } cases[] = {{"fftlen=1024", 1024, 256},
                 {"fftlen=1024,winsize=4096", 1024, 1024},
                 {"numbins=300", 600, 256},
                 {"fftlen=255", 254, 254},
                 {"fftlen=512,winsize=100,wintype=Hann", 512, 100}};
    for (const Case& c : cases) {
        Ctx ctx(c.text);
        ASSERT_NE(ctx.c, nullptr) << c.text;
        EXPECT_EQ(AUDIOFFT_GetFFTLen(ctx.c), c.fft) << c.text;
        EXPECT_EQ(AUDIOFFT_GetWindowLen(ctx.c), c.win) << c.text;
    }
    Ctx hann("wintype=Hann");
    EXPECT_EQ(AUDIOFFT_GetWindowType(hann.c), 3);
    for (const char* bad : {"winsize=0", "fftlen=0", "fftlen=-8", "numbins=99999999", "fftlen=1,numbins=0", "numbins=1893352188",
                            "numbins=-2147483648", "fftlen=2147483647", "wintype=NoSuchWindow,winsize=-3"})
        EXPECT_EQ(AUDIOFFT_CreateContext(bad), nullptr) << bad;
    Ctx ctx("fftlen=512");
    EXPECT_EQ(AUDIOFFT_UpdateContext(ctx.c, "fftlen=512"), 1);
    EXPECT_EQ(AUDIOFFT_UpdateContext(ctx.c, "numbins=40000000"), 0);
    EXPECT_EQ(AUDIOFFT_GetFFTLen(ctx.c), 512);
    EXPECT_EQ(AUDIOFFT_UpdateContext(ctx.c, "winsize=0"), 0);
    EXPECT_EQ(AUDIOFFT_GetWindowLen(ctx.c), 256);
    EXPECT_EQ(AUDIOFFT_UpdateContext(ctx.c, "fftlen=2048,winsize=2048"), 1);
    EXPECT_EQ(AUDIOFFT_GetFFTLen(ctx.c), 2048);
    EXPECT_EQ(AUDIOFFT_UpdateContext(nullptr, ""), 0);
    EXPECT_EQ(AUDIOFFT_DestroyContext(nullptr), 0);
    EXPECT_EQ(AUDIOFFT_GetFFTLen(nullptr), -1);
}

TEST(FFTContext, SpectrumMatchesNumpyPeriodogram) {
    const std::vector<float> x = noise(4000, 7);
    auto s = makeSignal(8000, {x});
    Ctx ctx("fftlen=512,winsize=400,wintype=Hann");
    std::vector<float> psd(257, -1.0f), psd0(257);
    ASSERT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 0, 1000, psd.data()), 257);
    ASSERT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 0, 0, psd0.data()), 257);
    std::vector<float> w(400);
    VEXO_CreateWindow(3, w.data(), 400);
    sigtest::ToolDir dir("psd");
    std::vector<float> frame(x.begin() + 800, x.begin() + 1200), frame0(400, 0.0f);
    std::copy(x.begin(), x.begin() + 200, frame0.begin() + 200); // position 0: the first half is zeros
    writeFloatFile(dir.path("x"), frame);
    writeFloatFile(dir.path("x0"), frame0);
    writeFloatFile(dir.path("w"), w);
    writeFloatFile(dir.path("ours"), psd);
    writeFloatFile(dir.path("ours0"), psd0);
    const char* script = R"(
d=sys.argv[1]
w=np.fromfile(d+'/w',dtype=np.float32).astype(np.float64)
for a,b in (('x','ours'),('x0','ours0')):
    x=np.fromfile(d+'/'+a,dtype=np.float32).astype(np.float64)
    ref=np.abs(np.fft.rfft(x*w,n=512))**2
    ours=np.fromfile(d+'/'+b,dtype=np.float32).astype(np.float64)
    err=np.max(np.abs(ours-ref)/np.maximum(ref,1e-3*ref.max()))
    if err>1e-4: print(a,err); sys.exit(1)
)";
    EXPECT_EQ(runNumpy(script, {dir.path("")}), 0) << "python3-numpy missing or spectra differ";
}

TEST(FFTContext, BadArgumentsFail) {
    auto s = makeSignal(8000, {noise(1000, 1), noise(1000, 2)});
    Ctx ctx(nullptr);
    std::vector<float> out(129);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 2, 0, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), -1, 0, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 0, 1001, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 0, -1, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, nullptr, 0, 0, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 0, 0, nullptr), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDEx(ctx.c, s.get(), 1, 1000, out.data()), 129);
    int64_t b = 500, e = 500;
    EXPECT_EQ(AUDIOFFT_GetPSDAverage2Ex(ctx.c, s.get(), 0, &b, &e, 1, out.data()), 0);
    b = 2000, e = 3000;
    EXPECT_EQ(AUDIOFFT_GetPSDAverage2Ex(ctx.c, s.get(), 0, &b, &e, 1, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDAverage2Ex(ctx.c, s.get(), 0, &b, &e, 0, out.data()), 0);
    EXPECT_EQ(AUDIOFFT_GetPSDAverage2Ex(ctx.c, s.get(), 0, nullptr, &e, 1, out.data()), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetPSDAverage(s.get(), 0, 900, 100, out.data(), nullptr), 129); // reversed is ordered
    EXPECT_EQ(AUDIOFFT_ConvertPSDtoDB(nullptr, out.data(), out.data(), 110), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetPSD_dB(s.get(), 0, 500, out.data(), "dynrange=60"), 129);
    for (float v : out) EXPECT_GE(v, -60.0f);
}

TEST(FFTAverage, ProgressFractionsAndRefusal) {
    auto s = makeSignal(8000, {noise(8000, 3)});
    Ctx ctx(nullptr);
    std::vector<float> out(129, 1.0f);
    {
        FFTListener l;
        int64_t b[2] = {0, 4000}, e[2] = {1000, 7000};
        ASSERT_EQ(AUDIOFFT_GetPSDAverage2Ex(ctx.c, s.get(), 0, b, e, 2, out.data()), 129);
        ASSERT_FALSE(l.fractions.empty());
        EXPECT_DOUBLE_EQ(l.fractions.front(), 2.0 / 124.0); // 31 + 93 frames expected
        EXPECT_DOUBLE_EQ(l.fractions.back(), 126.0 / 124.0); // frames start up to the end: 32 + 94
        EXPECT_EQ(l.kinds.front(), AUDIOFFT_ESTIMATE_STARTED);
        EXPECT_EQ(l.kinds.back(), AUDIOFFT_ESTIMATE_FINISHED);
        // The mean of a short range still uses whole windows (zeros outside the range).
        int64_t b1 = 100, e1 = 110;
        EXPECT_EQ(AUDIOFFT_GetPSDAverage2Ex(ctx.c, s.get(), 0, &b1, &e1, 1, out.data()), 129);
    }
    {
        FFTListener l;
        l.refuse = true;
        std::fill(out.begin(), out.end(), 1.0f);
        EXPECT_EQ(AUDIOFFT_GetPSDAverageEx(ctx.c, s.get(), 0, 0, 8000, out.data()), 129);
        for (float v : out) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(l.kinds.back(), AUDIOFFT_ESTIMATE_INTERRUPTED);
    }
}

TEST(WadaTables, SimulationAgreesWithTheTabulatedEntries) {
    const double anchors[11][4] = {
        {0.410704438, 0.469987355, 1.060498264, 2.216998667}, {0.408151363, 0.466731191, 1.038264945, 2.07150409},
        {0.409442054, 0.465851859, 1.015904129, 1.939841085}, {0.410234691, 0.466128771, 0.995386863, 1.828320021},
        {0.409155983, 0.462483267, 0.97649278, 1.724332883},  {0.409747739, 0.462211529, 0.95655449, 1.632041021},
        {0.408954891, 0.460113905, 0.936710674, 1.54110418},  {0.409413942, 0.458306224, 0.918545223, 1.46242025},
        {0.409040352, 0.458307771, 0.897903357, 1.39176358},  {0.409452432, 0.455928233, 0.881434203, 1.326287737},
        {0.409880313, 0.454777288, 0.863707888, 1.264377843}};
    const int at[4] = {0, 20, 40, 120};
    for (int t = 0; t < 11; ++t) {
        const double* used = AUDIOSIGNAL_WadaTable(float(0.30 + 0.02 * t + 0.001));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(kWadaGenerated[t][at[k]], anchors[t][k], 0.01) << t << " " << k;
            EXPECT_EQ(used[at[k]], anchors[t][k]);
        }
    }
    EXPECT_EQ(AUDIOSIGNAL_WadaTable(0.1f), AUDIOSIGNAL_WadaTable(0.31f));
    EXPECT_EQ(AUDIOSIGNAL_WadaTable(0.9f), AUDIOSIGNAL_WadaTable(0.5f));
}

TEST(BlindSNR, BlocksMergesAndBadInput) {
    const std::vector<float> x = noise(24000, 5);
    const _AUDIOSNRACC a = AUDIOSIGNAL_EvalSNRAcc(x.data(), 8000, 1, 24000, nullptr);
    EXPECT_GT(a.signalEnergy + a.noiseEnergy, 0.0);
    _AUDIOSNRCONFIG c;
    AUDIOSIGNAL_DefaultSnrConfig(&c);
    c.blockDuration = 3.0; // the same single block
    const _AUDIOSNRACC b = AUDIOSIGNAL_EvalSNRAcc(x.data(), 8000, 1, 24000, &c);
    EXPECT_DOUBLE_EQ(a.signalEnergy, b.signalEnergy);
    EXPECT_DOUBLE_EQ(a.noiseEnergy, b.noiseEnergy);
    const std::vector<float> y = noise(6000, 5);
    const _AUDIOSNRACC z = AUDIOSIGNAL_EvalSNRAcc(y.data(), 2000, 1, 6000, nullptr);
    EXPECT_EQ(z.signalEnergy, 0.0);
    EXPECT_EQ(z.noiseEnergy, 0.0);
    const _AUDIOSNRACC m = AUDIOSIGNAL_MergeSNRAcc({1, 2}, {3, 4});
    EXPECT_EQ(m.signalEnergy, 4.0);
    EXPECT_EQ(m.noiseEnergy, 6.0);
    EXPECT_NEAR(AUDIOSIGNAL_EvalSNR(10, 1), 10.0, 1e-12);
    for (auto mutate : {+[](_AUDIOSNRCONFIG& k) { k.blockDuration = NAN; }, +[](_AUDIOSNRCONFIG& k) { k.alpha = INFINITY; },
                        +[](_AUDIOSNRCONFIG& k) { k.blockDuration = 1e-9; }, +[](_AUDIOSNRCONFIG& k) { k.blockDuration = 1e12; },
                        +[](_AUDIOSNRCONFIG& k) { k.begin = -5; }}) {
        AUDIOSIGNAL_DefaultSnrConfig(&c);
        mutate(c);
        const _AUDIOSNRACC r = AUDIOSIGNAL_EvalSNRAcc(x.data(), 8000, 1, 24000, &c);
        EXPECT_EQ(r.signalEnergy, 0.0);
        EXPECT_EQ(r.noiseEnergy, 0.0);
    }
    EXPECT_EQ(AUDIOSIGNAL_EvalSNRAcc(nullptr, 8000, 1, 100, nullptr).signalEnergy, 0.0);
    EXPECT_EQ(AUDIOSIGNAL_EvalAsigSNRAcc(nullptr, nullptr).noiseEnergy, 0.0);
    auto s = makeSignal(8000, {x});
    const _AUDIOSNRACC sa = AUDIOSIGNAL_EvalAsigSNRAcc(s.get(), nullptr);
    EXPECT_NEAR(sa.signalEnergy, a.signalEnergy, 1e-6 * (a.signalEnergy + 1));
}

TEST(BlindSNR, SpeechInWhiteNoise) {
    sigtest::ToolDir dir("snr");
    ASSERT_TRUE(dir.run("espeak-ng -w " + dir.path("speech.wav") +
                        " 'The quick brown fox jumps over the lazy dog while the orchestra plays a long and "
                        "quiet symphony in the old concert hall near the river'"));
    ASSERT_TRUE(dir.run("sox " + dir.path("speech.wav") + " -r 16000 -e float -b 32 -t raw " + dir.path("speech.f32")));
    std::vector<float> speech = readFloatFile(dir.path("speech.f32"));
    ASSERT_GT(speech.size(), 32000u);
    double es = 0;
    for (float v : speech) es += double(v) * v;
    for (double snr : {10.0, 20.0}) {
        std::vector<float> n = noise(speech.size(), 11, 1.0);
        double en = 0;
        for (float v : n) en += double(v) * v;
        const double k = std::sqrt(es / (en * std::pow(10.0, snr / 10.0)));
        std::vector<float> mix(speech.size());
        for (size_t i = 0; i < mix.size(); ++i) mix[i] = speech[i] + float(k) * n[i];
        const _AUDIOSNRACC acc = AUDIOSIGNAL_EvalSNRAcc(mix.data(), 16000, 1, int64_t(mix.size()), nullptr);
        EXPECT_NEAR(AUDIOSIGNAL_EvalSNR(acc.signalEnergy, acc.noiseEnergy), snr, 2.0);
    }
}
