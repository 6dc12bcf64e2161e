// The spectrogram form: levels against numpy and sox, frequency-scale rows, the cache and the
// workers (FFTs counted), scrolled views, bounded settings and drawing probes.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/speca_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "vexo/vexo_window.h"
#include "zavo/qzavo_paint.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_spectral.h"

using namespace enginetest;
using zavo::render::DrawChannel;
using zavo::render::DrawObject;
using zavo::render::SpectralData;

namespace {

constexpr uint64_t kSpec = 0x2;
constexpr int kRate = 48000;

std::vector<float> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto bytes = static_cast<size_t>(in.tellg());
    in.seekg(0);
    std::vector<float> v(bytes / 4);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    return v;
}

_AUDIOSIGNAL* signalOf(const std::vector<float>& interleaved, int channels) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, channels);
    AUDIOSIGNAL_GetWriteAccess(s);
    const int64_t n = static_cast<int64_t>(interleaved.size()) / channels;
    if (n > 0) _AUDIOSIGNAL_AppendInterleaved(s, interleaved.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

// The sox-made signals of the cross-checks, as raw mono floats.
struct Sources {
    TempDir dir;
    std::string tones, noise;
    Sources() {
        tones = dir.path("tones.f32");
        noise = dir.path("noise.f32");
        Run("sox -R -n -r 48000 -c 1 -e floating-point -b 32 " + dir.path("a.wav") + " synth 2 sine 1000 vol 0.5");
        Run("sox -R -n -r 48000 -c 1 -e floating-point -b 32 " + dir.path("b.wav") +
            " synth 2 sine 5000 vol 0.0050118723");
        Run("sox -R -m -v 1 " + dir.path("a.wav") + " -v 1 " + dir.path("b.wav") + " -t f32 " + tones);
        Run("sox -R -n -r 48000 -c 1 -t f32 " + noise + " synth 2 whitenoise vol 0.3");
        Run("sox -R -t f32 -r 48000 -c 1 " + tones + " -e floating-point -b 32 " + dir.path("tones.wav"));
    }
};

Sources& sources() {
    static Sources* s = new Sources();
    return *s;
}

struct Fixture {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    int channels = 1;
    Fixture(const std::vector<float>& samples, int nc = 1, int canvasWidth = 400) : channels(nc) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(signalOf(samples, nc), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, canvasWidth, 200, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, canvasWidth, 200);
        draw = ZAVODRAW_Create(h, nullptr);
        ZavoSpectrogram& s = st()->spectrogram;
        s.fftLength = 1024;
        s.windowSize = 1024;
        s.windowKind = VEXO_WINDOW_HANN;
        s.dynamicRange = 110;
        s.preEmphasisOn = 0;
        s.normalize = 0;
        st()->spectralMin = 0;
        st()->spectralMax = kRate / 2.0;
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    _ZAVOSTATE* st() { return h->state; }
    DrawObject* d() { return zavo::render::Draw(draw); }
    int layout(int64_t begin, int64_t end, int w = 400, int ht = 200) {
        st()->canvasWidth = w;
        st()->canvasHeight = ht;
        st()->drawOptions = kSpec | 0x8000;
        st()->viewBegin = begin;
        st()->viewEnd = end;
        return _ZAVODRAW_LayoutState(draw, canvas, st());
    }
    DrawChannel* channel(int k = 0) { return &d()->channels[channels + k]; }
    SpectralData* data(int k = 0) { return static_cast<SpectralData*>(channel(k)->data); }
    int width(int k = 0) { return channel(k)->area.scale.area.width; }
    // Processes every column and waits for the workers.
    void process(int k = 0) {
        ZAVODRAW_ProcessSpectralFormToDisplay(draw, channel(k), 0, width(k));
        ZAVODRAW_ClearAudioFormProcessThreads(draw);
    }
    uint16_t level(int row, int column, int k = 0) {
        return data(k)->image16[static_cast<int64_t>(row) * data(k)->capacity + column];
    }
    std::vector<uint16_t> column16(int c, int k = 0) {
        std::vector<uint16_t> v(static_cast<size_t>(data(k)->bins));
        for (int r = 0; r < data(k)->bins; ++r) v[static_cast<size_t>(r)] = level(r, c, k);
        return v;
    }
};

std::string runPython(const std::string& script) {
    TempDir dir;
    const std::string path = dir.path("check.py");
    WriteFile(path, script);
    std::string out;
    FILE* p = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
    if (!p) return "no python";
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

std::string list(const std::vector<double>& v) {
    std::string s = "[";
    char buf[64];
    for (double x : v) {
        std::snprintf(buf, sizeof buf, "%.17g,", x);
        s += buf;
    }
    return s + "]";
}

template <typename T> std::vector<double> asDoubles(const T* p, size_t n) { return std::vector<double>(p, p + n); }

TEST(Spectral, LevelsMatchNumpy) {
    struct Case {
        const char* source;
        int window;
        bool preEmphasis;
    };
    const Case cases[] = {
        {"tones", VEXO_WINDOW_RECTANGULAR, false}, {"tones", VEXO_WINDOW_HANN, false},
        {"tones", VEXO_WINDOW_BLACKMAN, false},    {"tones", VEXO_WINDOW_HANN, true},
        {"noise", VEXO_WINDOW_BLACKMAN, true},     {"noise", VEXO_WINDOW_RECTANGULAR, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.source) + " window " + std::to_string(tc.window) + (tc.preEmphasis ? " pre" : ""));
        const std::string path = std::string(tc.source) == "tones" ? sources().tones : sources().noise;
        Fixture f(readRaw(path));
        f.st()->spectrogram.windowKind = tc.window;
        f.st()->spectrogram.preEmphasisOn = tc.preEmphasis ? 1 : 0;
        f.st()->spectrogram.preEmphasis = 0.9;
        ASSERT_EQ(f.layout(0, 48000), 1);
        f.process();
        SpectralData* D = f.data();
        const int columns[] = {0, 57, 150, f.width() - 1};
        std::string script = "import numpy as np\nx = np.fromfile('" + path + "', dtype=np.float32).astype(np.float64)\n";
        script += "w = np.array(" + list(asDoubles(D->window, 1024)) + ")\nN = 1024\nH = N // 2\nDR = 110.0\n";
        script += "pre = " + std::string(tc.preEmphasis ? "True" : "False") + "\nbad = 0\n";
        script += "k = np.arange(H + 1)\nwt = np.abs(1 - 0.9 * np.exp(-1j * np.pi * k / H)) if pre else np.ones(H + 1)\n";
        for (int c : columns) {
            const double pos = f.d()->mainTb->columns[c];
            script += "start = int(" + list({pos}) + "[0] - N // 2)\nfr = np.zeros(N)\n";
            script += "for i in range(N):\n    j = start + i\n    fr[i] = x[j] if 0 <= j < len(x) else 0.0\n";
            script += "p = np.abs(np.fft.rfft(fr * w)) ** 2\n";
            script += "with np.errstate(divide='ignore'):\n    db = 10 * np.log10(p / H**2 * wt**2 / np.sqrt(w.mean()))\n";
            script += "db = np.maximum(db, -DR)\nexp = np.minimum(np.floor(db * 65535 / DR + 65535), 65535)\n";
            script += "got = np.array(" + list(asDoubles(f.column16(c).data(), 513)) + ")[::-1]\n";
            script += "d = np.abs(got - exp)\n";
            script += "bad += np.sum((db >= -50) & (d > 1)) + np.sum((db < -50) & (db >= -95) & (d > 0.25 * 65535 / DR))\n";
        }
        script += "print('bad', int(bad))\n";
        EXPECT_EQ(runPython(script), "bad 0\n");
    }
}

TEST(Spectral, ScaleRowsMatchNumpy) {
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        Fixture f(readRaw(sources().noise));
        f.st()->sScaleKind = kind;
        ASSERT_EQ(f.layout(0, 48000), 1);
        f.process();
        ZAVODRAW_DrawSpectralForm(f.draw, f.channel(), nullptr, 0, f.width());
        SpectralData* D = f.data();
        const int c = 33, B = D->bins;
        std::vector<double> in(static_cast<size_t>(B)), out(static_cast<size_t>(B));
        for (int r = 0; r < B; ++r) {
            in[static_cast<size_t>(r)] = f.level(r, c);
            out[static_cast<size_t>(r)] = D->image8[static_cast<int64_t>(r) * D->capacity + c];
        }
        std::string script = "import numpy as np\nB = 513\nN = 24000.0\nkind = " + std::to_string(kind) + "\n";
        script += "fw = [lambda f: f, lambda f: 1127.01048 * np.log(1 + f / 700.0),\n"
                  "      lambda f: 13 * np.arctan(0.00076 * f) + 3.5 * np.arctan((f / 7500.0) ** 2),\n"
                  "      lambda f: np.log10(f)]\n"
                  "edges = [0,60,150,250,350,450,570,700,840,1000,1170,1370,1600,1850,2150,2500,2900,3400,4000,"
                  "4800,5800,7000,8500,10500,13500]\n"
                  "def bark2f(z):\n    i = int(min(max(np.trunc(z), 0), 23)); j = int(min(max(np.trunc(z + 1), 1), 24))\n"
                  "    return edges[i] + (edges[j] - edges[i]) * (z - i)\n"
                  "inv = [lambda x: x, lambda x: 700 * (np.exp(x / 1127.01048) - 1), bark2f, lambda x: 10 ** x]\n"
                  "S = fw[kind](N)\n";
        script += "src = " + list(in) + "\ngot = " + list(out) + "\nbad = 0\n";
        script += "for i in range(B):\n"
                  "    if kind == 0:\n        r = i\n"
                  "    else:\n        x = np.float32(S / B * (B - i))\n        hz = np.float32(inv[kind](float(x)))\n"
                  "        r = int(min(max(np.floor(B - hz / N * B), 0), B - 1))\n"
                  "    e = np.floor(np.float32(src[r]) / np.float32(65535) * np.float32(255))\n"
                  "    bad += e != got[i]\n"
                  "print('bad', int(bad))\n";
        EXPECT_EQ(runPython(script), "bad 0\n");
    }
}

// The peak rows and the level difference of the two tones as sox's spectrogram shows them.
TEST(Spectral, TonesAgreeWithSox) {
    Fixture f(readRaw(sources().tones));
    ASSERT_EQ(f.layout(0, 96000), 1);
    f.process();
    const std::string png = sources().dir.path("sox.png");
    enginetest::Run("sox " + sources().dir.path("tones.wav") + " -n spectrogram -r -m -x 200 -y 513 -z 120 -o " + png);
    QImage sox(QString::fromStdString(png));
    ASSERT_FALSE(sox.isNull());
    ASSERT_EQ(sox.height(), 513);
    auto peak = [](const std::function<int(int)>& value, int lo, int hi) {
        int best = lo;
        for (int r = lo; r <= hi; ++r)
            if (value(r) > value(best)) best = r;
        return best;
    };
    const int c = f.width() / 2, sc = sox.width() / 2;
    auto ours = [&](int r) { return static_cast<int>(f.level(r, c)); };
    auto theirs = [&](int r) { return qGray(sox.pixel(sc, r)); };
    // Rows counted from the top: 1 kHz near bin 21, 5 kHz near bin 107.
    const int our1 = peak(ours, 512 - 60, 512), our5 = peak(ours, 512 - 200, 512 - 61);
    const int sox1 = peak(theirs, 512 - 60, 512), sox5 = peak(theirs, 512 - 200, 512 - 61);
    EXPECT_LE(std::abs(our1 - sox1), 1);
    EXPECT_LE(std::abs(our5 - sox5), 1);
    const double ourDiff = (ours(our1) - ours(our5)) * 110.0 / 65535.0;
    const double soxDiff = (theirs(sox1) - theirs(sox5)) * 120.0 / 255.0;
    EXPECT_NEAR(ourDiff, 40.0, 1.0);
    EXPECT_NEAR(ourDiff, soxDiff, 1.0);
}

TEST(Spectral, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    auto dc = [](float v, int64_t n = 48000) { return std::vector<float>(static_cast<size_t>(n), v); };
    const std::vector<Case> cases = {
        {"FFT 256 gives 129 bins; a window of 512 is used as 256",
         [&] {
             Fixture f(dc(0.5f));
             f.st()->spectrogram.fftLength = 256;
             f.st()->spectrogram.windowSize = 512;
             ASSERT_EQ(f.layout(0, 40000), 1);
             EXPECT_EQ(f.data()->bins, 129);
             EXPECT_EQ(f.data()->windowSize, 256);
         }},
        {"0 dB stores 65535, the floor 0",
         [&] {
             Fixture f(dc(0.5f));
             f.st()->spectrogram.fftLength = 256;
             f.st()->spectrogram.windowSize = 256;
             f.st()->spectrogram.windowKind = VEXO_WINDOW_RECTANGULAR;
             ASSERT_EQ(f.layout(1000, 40000), 1);
             f.process();
             EXPECT_EQ(f.level(128, 10), 65535); // DC of half scale through a flat window: 0 dB
             EXPECT_EQ(f.level(0, 10), 0);
         }},
        {"-55 dB at a range of 110 dB is 8-bit level 127",
         [&] {
             Fixture f(dc(0.5f * static_cast<float>(std::pow(10.0, -55.0 / 20))));
             f.st()->spectrogram.fftLength = 256;
             f.st()->spectrogram.windowSize = 256;
             f.st()->spectrogram.windowKind = VEXO_WINDOW_RECTANGULAR;
             ASSERT_EQ(f.layout(1000, 40000), 1);
             f.process();
             ZAVODRAW_DrawSpectralForm(f.draw, f.channel(), nullptr, 0, f.width());
             const SpectralData* D = f.data();
             EXPECT_EQ(D->image8[128 * static_cast<int64_t>(D->capacity) + 10], 127);
         }},
        {"the whole hertz range shows every row, a nearly empty one one row",
         [&] {
             Fixture f(dc(0.1f));
             ASSERT_EQ(f.layout(0, 40000), 1);
             int64_t rf = -1, rg = -1;
             double S = 0, N = 0;
             zavo::render::SpectralVisibleRows(f.d(), f.channel(), &rf, &rg, &S, &N);
             EXPECT_EQ(rf, 0);
             EXPECT_EQ(rg, 513);
             f.st()->spectralMin = 1000;
             f.st()->spectralMax = 1000.001;
             ASSERT_EQ(f.layout(0, 40000), 1);
             zavo::render::SpectralVisibleRows(f.d(), f.channel(), &rf, &rg, &S, &N);
             EXPECT_EQ(rf, 21);
             EXPECT_EQ(rg, 1);
             // Every scale stays inside the image, for inverted, empty and outside ranges too.
             const double nan = std::numeric_limits<double>::quiet_NaN();
             const double ranges[][2] = {{0, 24000}, {20000, 100}, {5000, 5000}, {-10, 1e12}, {nan, 3000}, {1, 2}};
             for (int kind = 0; kind < 4; ++kind) {
                 for (const auto& range : ranges) {
                     f.st()->sScaleKind = kind;
                     f.st()->spectralMin = range[0];
                     f.st()->spectralMax = range[1];
                     ASSERT_EQ(f.layout(0, 40000), 1);
                     zavo::render::SpectralVisibleRows(f.d(), f.channel(), &rf, &rg, &S, &N);
                     EXPECT_GE(rf, 0);
                     EXPECT_LE(rf + rg, 513);
                     EXPECT_GE(rg, 1);
                     f.process();
                     ZAVODRAW_DrawSpectralForm(f.draw, f.channel(), nullptr, 0, f.width());
                 }
             }
         }},
        {"a gain of 0 shifts the colour map by -99 dB",
         [&] {
             Fixture f(dc(0.1f));
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process();
             const zavo::render::FormStyle style{0, 0, 0.0f, 0.0f};
             ZAVODRAW_DrawSpectralForm(f.draw, f.channel(), zavo::render::AsStyle(&style), 0, f.width());
             ASSERT_NE(f.data()->customMap, nullptr);
             _ZAVOCUSTOMCOLORMAP* expected = nullptr;
             const int steps = static_cast<int>(std::floor(static_cast<float>(-6487965.0 / 110) / 65535.0f * 255.0f));
             EXPECT_EQ(steps, -230);
             ASSERT_EQ(ZAVOCOLORMAP_AdjustCustomMap(&expected, f.st()->spectrogram.colorScheme, false, steps), 1);
             EXPECT_EQ(ZAVOCOLORMAP_GetMap(f.data()->customMap), ZAVOCOLORMAP_GetMap(expected));
             ZAVOCOLORMAP_DisposeCustomMap(&expected);
         }},
        {"narrow updates run inline, wide ones on a worker joined before drawing",
         [&] {
             Fixture f(dc(0.1f));
             ASSERT_EQ(f.layout(0, 40000), 1);
             const uint64_t before = ZAVODRAW_SpectralFormFFTCount();
             ASSERT_EQ(ZAVODRAW_ProcessSpectralFormToDisplay(f.draw, f.channel(), 5, 6), 1);
             EXPECT_EQ(f.channel()->worker, nullptr);
             EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount() - before, 3u);
             f.st()->viewBegin = 100; // another view: every column again
             ASSERT_EQ(f.layout(0, 40000 + 400 * 100), 1);
             ASSERT_EQ(ZAVODRAW_ProcessSpectralFormToDisplay(f.draw, f.channel(), 0, f.width()), 1);
             EXPECT_NE(f.channel()->worker, nullptr);
             ZAVODRAW_ClearAudioFormProcessThreads(f.draw);
             EXPECT_EQ(f.channel()->worker, nullptr);
         }},
        {"a scheme change computes nothing, a window change every column",
         [&] {
             Fixture f(dc(0.1f));
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process();
             uint64_t before = ZAVODRAW_SpectralFormFFTCount();
             f.st()->spectrogram.colorScheme = 5;
             f.st()->spectrogram.normalize = 1;
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process();
             EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount(), before);
             f.st()->spectrogram.windowKind = VEXO_WINDOW_BLACKMAN;
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process();
             EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount() - before, static_cast<uint64_t>(f.width() + 1));
         }},
        {"past sample 2^31 a selection change computes nothing",
         [&] {
             Fixture f(dc(0.1f, 1000));
             _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(f.h);
             AUDIOSIGNAL_GetWriteAccess(s);
             ASSERT_GT(AUDIOSIGNAL_AppendSilence(s, (int64_t{1} << 31) + 100000), 0);
             AUDIOSIGNAL_ReleaseWriteAccess(s);
             const int64_t b = (int64_t{1} << 31) + 5000;
             ASSERT_EQ(f.layout(b, b + 40000), 1);
             f.process();
             const uint64_t before = ZAVODRAW_SpectralFormFFTCount();
             ZAVOAUDIO_AddSelectionEx(f.h, b + 100, b + 9000, -1, 0);
             ASSERT_EQ(f.layout(b, b + 40000), 1);
             f.process();
             EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount(), before);
         }},
        {"an open visual cut leaves the levels current",
         [&] {
             Fixture f(dc(0.1f));
             f.st()->visualToolKind = 8;
             f.st()->vtParams.kind = 8;
             f.st()->vtParams.position = 0.1;
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process();
             const uint64_t before = ZAVODRAW_SpectralFormFFTCount();
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process();
             EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount(), before);
             f.st()->visualToolKind = 9; // a kind above 8 starts nothing
             f.st()->viewBegin = 5000;
             ASSERT_EQ(f.layout(5000, 45000), 1);
             EXPECT_EQ(ZAVODRAW_ProcessSpectralFormToDisplay(f.draw, f.channel(), 0, f.width()), 0);
             EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount(), before);
         }},
        {"settings outside their bounds take the preset defaults",
         [&] {
             const struct {
                 int fft, window, type;
                 double range;
             } bad[] = {{255, 256, 3, 110}, {1 << 25, 256, 3, 110}, {0, 256, 3, 110},
                        {1024, 0, 3, 110},  {1024, 256, 11, 110},   {1024, 256, -1, 110},
                        {1024, 256, 3, std::numeric_limits<double>::quiet_NaN()}, {1024, 256, 3, -5}};
             for (const auto& b : bad) {
                 Fixture f(dc(0.1f, 5000));
                 f.st()->spectrogram.fftLength = b.fft;
                 f.st()->spectrogram.windowSize = b.window;
                 f.st()->spectrogram.windowKind = b.type;
                 f.st()->spectrogram.dynamicRange = b.range;
                 ASSERT_EQ(f.layout(0, 4000), 1);
                 const SpectralData* D = f.data();
                 ASSERT_NE(D, nullptr);
                 EXPECT_TRUE(D->fftLength == 256 || D->fftLength == 1024);
                 EXPECT_GE(D->windowSize, 2);
                 EXPECT_LE(D->windowSize, D->fftLength);
                 EXPECT_GE(D->windowType, 0);
                 EXPECT_LE(D->windowType, 10);
                 EXPECT_TRUE(std::isfinite(D->dynamicRange) && D->dynamicRange > 0);
                 f.process();
             }
         }},
        {"an image wider than the canvas can draw takes the default length",
         [&] {
             Fixture f(dc(0.1f, 5000), 1, 32000);
             f.st()->spectrogram.fftLength = 8192;
             ASSERT_EQ(f.layout(0, 4000), 1);
             EXPECT_EQ(f.data()->fftLength, 256);
             Fixture g(dc(0.1f, 5000), 1, 2000);
             g.st()->spectrogram.fftLength = 8192;
             ASSERT_EQ(g.layout(0, 4000), 1);
             EXPECT_EQ(g.data()->fftLength, 8192);
         }},
        {"an inactive channel is washed out",
         [&] {
             Fixture f(dc(0.1f, 96000), 2);
             ASSERT_EQ(AUDIOSIGNAL_DisableChannel(ZAVOAUDIO_GetAudioSignal(f.h), 1), 1);
             ASSERT_EQ(f.layout(0, 40000), 1);
             f.process(1);
             ASSERT_EQ(f.channel(1)->active, 0);
             QImage out = BlankImage(400, 200);
             {
                 QPainter p(&out);
                 ZAVOCANVAS_BeginDraw(f.canvas);
                 ZAVOCANVAS_SelectTarget(f.canvas, ZAVOCANVAS_TARGET_MAIN);
                 EXPECT_EQ(ZAVODRAW_DrawSpectralForm(f.draw, f.channel(1), nullptr, 0, f.width(1)), 1);
                 ZAVOCANVAS_SelectTarget(f.canvas, -1);
                 ZAVOCANVAS_EndDraw(f.canvas);
                 ZAVOCANVAS_Paint(f.canvas, &p, 0, 0, 400, 200);
             }
             const _ZAVORECT& r = f.channel(1)->area.scale.area;
             const SpectralData* D = f.data(1);
             const int x = r.x + 50, y = r.y + r.height / 2;
             // The image row drawn at y: rows scale from B onto the channel height.
             const int row = static_cast<int>((y - r.y + 0.5) * D->bins / r.height);
             const QRgb base = ZAVOCOLORMAP_GetMap(f.st()->spectrogram.colorScheme,
                                                   false)[D->image8[static_cast<int64_t>(row) * D->capacity + 50]];
             auto washed = [](int v) { return static_cast<int>((v * 0.7 + 255 * 0.3) * 0.25); };
             const QRgb got = out.pixel(x, y);
             EXPECT_NEAR(qRed(got), washed(qRed(base)), 3);
             EXPECT_NEAR(qGreen(got), washed(qGreen(base)), 3);
             EXPECT_NEAR(qBlue(got), washed(qBlue(base)), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// A scrolled view keeps the columns it still shows and computes the rest, bit-identical to a
// full computation of the new view.
TEST(Spectral, ScrollingComputesOnlyUncoveredColumns) {
    const std::vector<float> noise = readRaw(sources().noise);
    for (int shift : {1, 7, 200, -1, -57, -200}) {
        SCOPED_TRACE(shift);
        Fixture f(noise);
        const int64_t b0 = 30000, length = 40000;
        ASSERT_EQ(f.layout(b0, b0 + length), 1);
        f.process();
        // The frames of the shown columns before and after, by their first sample.
        auto starts = [&] {
            std::set<int64_t> s;
            for (int c = 0; c <= f.width(); ++c) s.insert(static_cast<int64_t>(f.d()->mainTb->columns[c] - 512));
            return s;
        };
        const std::set<int64_t> before = starts();
        const uint64_t count = ZAVODRAW_SpectralFormFFTCount();
        const int64_t b1 = b0 + static_cast<int64_t>(std::llround(shift * f.d()->mainTb->step));
        ASSERT_EQ(f.layout(b1, b1 + length), 1);
        f.process();
        uint64_t uncovered = 0;
        for (int64_t s : starts()) uncovered += before.count(s) ? 0 : 1;
        EXPECT_EQ(ZAVODRAW_SpectralFormFFTCount() - count, uncovered);
        EXPECT_LE(uncovered, static_cast<uint64_t>(std::abs(shift) + 2));
        Fixture full(noise);
        ASSERT_EQ(full.layout(b1, b1 + length), 1);
        full.process();
        int differing = 0;
        for (int c = 0; c <= f.width(); ++c)
            if (f.column16(c) != full.column16(c)) ++differing;
        EXPECT_EQ(differing, 0);
        // And back again: at most the columns scrolled out are computed (columns kept past the
        // view's edge count as kept), and the result is the first view's.
        const uint64_t again = ZAVODRAW_SpectralFormFFTCount();
        ASSERT_EQ(f.layout(b0, b0 + length), 1);
        f.process();
        EXPECT_LE(ZAVODRAW_SpectralFormFFTCount() - again, uncovered);
        Fixture first(noise);
        ASSERT_EQ(first.layout(b0, b0 + length), 1);
        first.process();
        for (int c = 0; c <= f.width(); ++c) ASSERT_EQ(f.column16(c), first.column16(c)) << c;
    }
}

TEST(Spectral, NullsAndDestroy) {
    EXPECT_EQ(ZAVODRAW_ProcessSpectralFormToDisplay(nullptr, nullptr, 0, 10), 1);
    EXPECT_EQ(ZAVODRAW_DrawSpectralForm(nullptr, nullptr, nullptr, 0, 10), 0);
    EXPECT_EQ(ZAVODRAW_DestroySpectralFormDisplayData(nullptr, nullptr), 0);
    EXPECT_EQ(ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(ZAVODRAW_DrawSpectralFormBackground(nullptr, nullptr, 0, 1), 1);
    Fixture f(std::vector<float>(48000, 0.1f));
    ASSERT_EQ(f.layout(0, 40000), 1);
    EXPECT_EQ(ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(f.data(), 0, 1, f.data()->capacity), 0);
    // A worker still running when the draw object goes is joined first.
    ASSERT_EQ(ZAVODRAW_ProcessSpectralFormToDisplay(f.draw, f.channel(), 0, f.width()), 1);
}

} // namespace
