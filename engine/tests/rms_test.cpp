// The RMS power form: levels of known signals, grouping of narrow columns, numpy's RMS of sox
// noise, the drawn curve under a gain and the colour bar under the level guides.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/speca_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_spectral.h"

using namespace enginetest;
using zavo::render::DrawChannel;
using zavo::render::DrawObject;
using zavo::render::RmsData;

namespace {

constexpr int kRate = 48000;

_AUDIOSIGNAL* signalOf(const std::vector<float>& interleaved, int channels) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, channels);
    AUDIOSIGNAL_GetWriteAccess(s);
    const int64_t n = static_cast<int64_t>(interleaved.size()) / channels;
    if (n > 0) _AUDIOSIGNAL_AppendInterleaved(s, interleaved.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

std::vector<float> sine(int64_t n, int channels, int withTone) {
    std::vector<float> v(static_cast<size_t>(n * channels), 0.0f);
    for (int64_t i = 0; i < n; ++i)
        v[static_cast<size_t>(i * channels + withTone)] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / kRate));
    return v;
}

struct Fixture {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    Fixture(const std::vector<float>& samples, int nc = 1) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(signalOf(samples, nc), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, 400, 300, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, 400, 300);
        draw = ZAVODRAW_Create(h, nullptr);
        st()->powerTop = 0;
        st()->powerBottom = -60;
        st()->powerGraphHeight = 0.4f;
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    _ZAVOSTATE* st() { return h->state; }
    DrawObject* d() { return zavo::render::Draw(draw); }
    DrawChannel* power() { return &d()->power; }
    RmsData* data() { return static_cast<RmsData*>(power()->data); }
    int width() { return power()->area.scale.area.width; }
    int layout(int64_t begin, int64_t end, uint64_t extra = 0) {
        st()->canvasWidth = 400;
        st()->canvasHeight = 300;
        st()->drawOptions = 0x1 | 0x4 | 0x8000 | extra;
        st()->viewBegin = begin;
        st()->viewEnd = end;
        d()->powerKind = ZAVODRAW_KIND_RMS;
        return _ZAVODRAW_LayoutState(draw, canvas, st());
    }
    void process() {
        ZAVODRAW_ProcessRmsFormToDisplay(draw, power(), 0, width());
        ZAVODRAW_ClearPowerFormProcessThreads(draw);
    }
    // Draws through the canvas and answers the main image.
    QImage paint(const std::function<void()>& body) {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        body();
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
        QImage out = BlankImage(400, 300);
        QPainter p(&out);
        ZAVOCANVAS_Paint(canvas, &p, 0, 0, 400, 300);
        return out;
    }
};

TEST(Rms, Levels) {
    struct Case {
        const char* name;
        int channels;
        int tone; // channel holding the sine, -1 none
        double expected;
    };
    const Case cases[] = {
        {"a full-scale sine reads 0 dB", 1, 0, 0.0},
        {"beside a silent channel it reads -3.01 dB", 2, 0, -3.0103},
        {"silence reads -250", 1, -1, -250.0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Columns of 4800 samples: whole periods of the 1 kHz sine.
        const int64_t n = 4800 * 400;
        Fixture f(tc.tone < 0 ? std::vector<float>(static_cast<size_t>(n), 0.0f) : sine(n, tc.channels, tc.tone),
                  tc.channels);
        ASSERT_EQ(f.layout(0, 1), 1);
        ASSERT_EQ(f.layout(0, 4800 * (f.width() - 1)), 1);
        ASSERT_EQ(f.d()->mainTb->step, 4800.0);
        f.process();
        for (int c = 0; c < f.width(); ++c) ASSERT_NEAR(f.data()->levels[c], tc.expected, 0.001) << c;
    }
}

TEST(Rms, NarrowColumnsAreGroupedAndMatchNumpy) {
    TempDir dir;
    const std::string raw = dir.path("noise.f32");
    enginetest::Run("sox -R -n -r 48000 -c 2 -t f32 " + raw + " synth 3 whitenoise vol 0.5");
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    std::vector<float> v(static_cast<size_t>(in.tellg()) / 4);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    for (int64_t spp : {4, 1000}) {
        SCOPED_TRACE(spp);
        Fixture f(v, 2);
        ASSERT_EQ(f.layout(0, 1), 1);
        ASSERT_EQ(f.layout(1000, 1000 + spp * (f.width() - 1)), 1);
        f.process();
        const RmsData* D = f.data();
        std::string script = "import numpy as np\nx = np.fromfile('" + raw +
                             "', dtype=np.float32).astype(np.float64).reshape(-1, 2)\nP = [";
        for (int c = 0; c <= f.width(); ++c) script += std::to_string(static_cast<int64_t>(f.d()->mainTb->columns[c])) + ",";
        script += "]\ngot = [";
        char buf[64];
        for (int c = 0; c < f.width(); ++c) {
            std::snprintf(buf, sizeof buf, "%.9g,", D->levels[c]);
            script += buf;
        }
        script += "]\nW = len(got)\nbad = 0\ns = P[0]\nj = 0\n"
                  "for i in range(W):\n"
                  "    e = P[i + 1]\n"
                  "    if i < W - 1 and e - s <= 15:\n        continue\n"
                  "    n = max(e - s, 16)\n"
                  "    seg = x[s:s + n]\n"
                  "    lv = 20 * np.log10(np.sqrt(np.sum(seg ** 2) / (2 * n))) + 10 * np.log10(2)\n"
                  "    bad += sum(abs(got[k] - lv) > 0.01 for k in range(j, i + 1))\n"
                  "    s = e\n    j = i + 1\n"
                  "print('bad', bad)\n";
        const std::string path = dir.path("check.py");
        WriteFile(path, script);
        std::string out;
        FILE* p = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[512];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
        EXPECT_EQ(out, "bad 0\n");
        if (spp == 4) { // four columns of four samples make one group of 16
            for (int c = 0; c + 4 <= f.width() - 1; c += 4)
                for (int k = 1; k < 4; ++k) ASSERT_EQ(D->levels[c + k], D->levels[c]) << c;
        }
    }
}

TEST(Rms, DrawingUnderGainAndGuides) {
    Fixture f(sine(48000 * 2, 1, 0));
    ASSERT_EQ(f.layout(0, 48000), 1);
    f.process();
    const _ZAVORECT r = f.power()->area.scale.area;
    ASSERT_GT(r.height, 20);
    // A gain of 0 draws the curve at -250 dB across the range.
    const zavo::render::FormStyle silent{0, 0, 0.0f, 0.0f};
    f.paint([&] {
        ZAVOCANVAS_InitializePolygonCache(f.canvas);
        EXPECT_EQ(ZAVODRAW_DrawRmsForm(f.draw, f.power(), zavo::render::AsStyle(&silent), 0, f.width() - 1, 0), 1);
        EXPECT_EQ(ZAVODRAW_FlushRmsForm(f.draw), 1);
    });
    const int n = f.width();
    for (int i = 2; i < n + 1; ++i) ASSERT_NEAR(f.data()->pointsY[i], r.y + std::trunc(r.height * 250.0 / 60.0), 1.0) << i;
    // Guides at 0.5 lift the colour bar of -60..0 dB to -53.98..6.02 dB.
    f.st()->levelGuides = 0.5;
    ASSERT_EQ(f.layout(0, 48000), 1);
    const QImage got = f.paint([&] { EXPECT_EQ(ZAVODRAW_DrawRmsFormBackground(f.draw, f.power(), 0, n), 1); });
    Fixture g(sine(4800, 1, 0));
    const QImage want = g.paint([&] {
        const double L = 20 * std::log10(0.5);
        EXPECT_EQ(ZAVOCANVAS_DrawRMSColorBar(g.canvas, r.x, r.y, r.width, r.height, -60 - L, 0 - L), 1);
    });
    EXPECT_NEAR(-60 - 20 * std::log10(0.5), -53.98, 0.01);
    EXPECT_FALSE(IsBlank(got));
    EXPECT_EQ(got, want);
    // Hidden guides draw the plain range.
    ASSERT_EQ(f.layout(0, 48000, 0x4000000000ull), 1);
    const QImage plain = f.paint([&] { ZAVODRAW_DrawRmsFormBackground(f.draw, f.power(), 0, n); });
    EXPECT_NE(plain, got);
}

TEST(Rms, ProcessingAndRecords) {
    Fixture f(sine(48000 * 2, 1, 0));
    ASSERT_EQ(f.layout(0, 48000), 1);
    EXPECT_EQ(ZAVODRAW_ProcessRmsFormToDisplay(nullptr, nullptr, 0, 1), 1);
    EXPECT_EQ(ZAVODRAW_DestroyRmsFormDisplayData(f.draw, nullptr), 0);
    int notRms[8] = {};
    EXPECT_EQ(ZAVODRAW_DestroyRmsFormDisplayData(f.draw, notRms), 0);
    EXPECT_EQ(ZAVODRAW_FlushRmsForm(nullptr), 0);
    EXPECT_EQ(ZAVODRAW_DrawRmsFormBackground(nullptr, nullptr, 0, 1), 0);
    // Narrow updates inline, wide ones on the worker; a current record is left alone.
    ASSERT_EQ(ZAVODRAW_ProcessRmsFormToDisplay(f.draw, f.power(), 3, 4), 1);
    EXPECT_EQ(f.power()->worker, nullptr);
    ASSERT_EQ(f.layout(10000, 58000), 1);
    ASSERT_EQ(ZAVODRAW_ProcessRmsFormToDisplay(f.draw, f.power(), 0, f.width()), 1);
    EXPECT_NE(f.power()->worker, nullptr);
    ZAVODRAW_ClearPowerFormProcessThreads(f.draw);
    EXPECT_EQ(f.power()->worker, nullptr);
    ASSERT_EQ(ZAVODRAW_ProcessRmsFormToDisplay(f.draw, f.power(), 0, f.width()), 1);
    EXPECT_EQ(f.power()->worker, nullptr);
    // A tool kind above 8 starts nothing.
    f.st()->visualToolKind = 9;
    ASSERT_EQ(f.layout(20000, 68000), 1);
    EXPECT_EQ(ZAVODRAW_ProcessRmsFormToDisplay(f.draw, f.power(), 0, f.width()), 0);
    f.st()->visualToolKind = 0;
    // The record is kept while large enough, and goes with the kind.
    void* kept = f.power()->data;
    ASSERT_EQ(f.layout(20000, 68000), 1);
    EXPECT_EQ(f.power()->data, kept);
    f.d()->powerKind = 16;
    f.st()->drawOptions = 0x5;
    ASSERT_EQ(_ZAVODRAW_LayoutState(f.draw, f.canvas, f.st()), 1);
    EXPECT_EQ(f.power()->data, nullptr);
}

} // namespace
