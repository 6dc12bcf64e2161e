// The waveform picture: per-column values against numpy on a sox-made file, the cache across
// selection and document changes (also past sample 2^31), the zoomed-in spline and sample dots,
// the tool previews, and the drawn pixels against a reference drawn with QPainter.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_waveform.h"

using namespace enginetest;
using zavo::render::DrawChannel;
using zavo::render::DrawObject;
using Data = _ZAVOWAVEFORMDATA;
using VT = _ZAVOVISUALTOOLS;

// A stand-in tool layer: positions in samples and columns set by each test.
namespace {
struct FakeTool {
    int64_t Lb = 0, Rb = 0, N = 0, Fo = 0, Fi = 0;
    int32_t TL = 0, TS = 0, FoCol = 0, FiCol = 0;
} g_tool;
} // namespace

extern "C" {
int ZAVOVISUALTOOLS_GetKind(const VT* vt) { return vt ? static_cast<int>(vt->kind) : 0; }
int ZAVOVISUALTOOLS_Copy(const VT* a, VT* b) {
    *b = *a;
    return 1;
}
int ZAVOVISUALTOOLS_EqualParameters(const VT* a, const VT* b) {
    return a->kind == b->kind && a->position == b->position && a->duration == b->duration &&
           a->gainFactor == b->gainFactor;
}
double ZAVOVISUALTOOLS_GetGainFactor(const VT* vt) { return vt->gainFactor; }
int64_t ZAVOVISUALTOOLS_GetLeftBoundarySample(_ZAVOAUDIO*, const VT*) { return g_tool.Lb; }
int64_t ZAVOVISUALTOOLS_GetRightBoundarySample(_ZAVOAUDIO*, const VT*) { return g_tool.Rb; }
int64_t ZAVOVISUALTOOLS_GetNumSamples(_ZAVOAUDIO*, const VT*) { return g_tool.N; }
int64_t ZAVOVISUALTOOLS_GetFadeOutEndSample(_ZAVOAUDIO*, const VT*) { return g_tool.Fo; }
int64_t ZAVOVISUALTOOLS_GetFadeInStartSample(_ZAVOAUDIO*, const VT*) { return g_tool.Fi; }
int32_t ZAVODRAW_VisualToolsLeftPosition(void*, const _ZAVOTIMEBASE*) { return g_tool.TL; }
int32_t ZAVODRAW_VisualToolsSize(void*, const _ZAVOTIMEBASE*) { return g_tool.TS; }
int32_t ZAVODRAW_VisualToolsRightPosition(void*, const _ZAVOTIMEBASE*) { return g_tool.TL + g_tool.TS; }
int32_t ZAVODRAW_VisualToolsFadeOutEndPosition(void*, const _ZAVOTIMEBASE*) { return g_tool.FoCol; }
int32_t ZAVODRAW_VisualToolsFadeInStartPosition(void*, const _ZAVOTIMEBASE*) { return g_tool.FiCol; }
}

namespace {

constexpr uint64_t kOptions = 0x1 | 0x8 | 0x10 | 0x20 | 0x40; // waveform only, no scales, no margins
constexpr uint32_t kRed = 0xff0000ffu, kBlue = 0xffff0000u;

_AUDIOSIGNAL* signalOf(const std::vector<float>& frames, int channels, int rate = 48000) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    AUDIOSIGNAL_GetWriteAccess(s);
    if (!frames.empty()) _AUDIOSIGNAL_AppendInterleaved(s, frames.data(), static_cast<int64_t>(frames.size()) / channels);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

// Deterministic noise in -0.9..0.9.
std::vector<float> noise(int64_t n, uint32_t seed = 1) {
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>((seed >> 8) / 16777216.0 * 1.8 - 0.9);
    }
    return v;
}

// A document, a canvas and a draw object laid out with one waveform row over the whole canvas.
struct View {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    int width = 0, height = 0;
    View(_ZAVOAUDIO* doc, int w, int ht) : h(doc), width(w), height(ht) {
        GuiApp();
        canvas = ZAVOCANVAS_CreateCanvasEx(0, w, ht, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, w, ht);
        draw = ZAVODRAW_Create(h, nullptr);
    }
    View(_AUDIOSIGNAL* s, int w, int ht) : View(ZAVOAUDIO_NewFromSignalEx(s, false, 0), w, ht) {}
    ~View() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    DrawObject* d() { return zavo::render::Draw(draw); }
    DrawChannel* ch(int i = 0) { return &d()->channels[i]; }
    Data* data(int i = 0) { return static_cast<Data*>(ch(i)->data); }
    int layout(int64_t begin, int64_t end, uint64_t extra = 0) {
        _ZAVOSTATE* st = h->state;
        st->viewBegin = begin;
        st->viewEnd = end;
        st->canvasWidth = width;
        st->canvasHeight = height;
        st->drawOptions = kOptions | extra;
        st->verticalMax = 1.0;
        st->verticalMin = -1.0;
        return _ZAVODRAW_LayoutState(draw, canvas, st);
    }
    int process(int i = 0) { return ZAVODRAW_ProcessWaveFormToDisplay(draw, ch(i), 0, width - 1); }
    // Draws through the canvas and answers the picture.
    QImage paint(const std::function<void()>& steps) {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        ZAVOCANVAS_Clear(canvas);
        steps();
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
        QImage out = BlankImage(width, height);
        QPainter p(&out);
        ZAVOCANVAS_Paint(canvas, &p, 0, 0, width, height);
        return out;
    }
    void colours(uint32_t fill, uint32_t contour, uint32_t background) {
        _ZAVODRAWCONFIG* c = d()->config;
        for (int i = 0; i < ZAVOCONFIG_COLOR_SLOTS; ++i) {
            c->waveform[i] = fill;
            c->waveformContour[i] = contour;
        }
        for (auto& g : c->waveformBackgroundGradient) g = background;
    }
    int row(double v) { return ZAVOUTIL_ConvertValuetoDisplayY(&ch()->area.scale, v); }
};

void fillNaN(Data* D) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < D->capacity; ++c) D->maxLayers[k][c] = D->minLayers[k][c] = nan;
}

std::vector<uint32_t> bitsOf(const float* v, int n) {
    std::vector<uint32_t> out(static_cast<size_t>(n));
    std::memcpy(out.data(), v, sizeof(float) * n);
    return out;
}

TEST(Waveform, ColumnsMatchNumpyOnASoxFile) {
    TempDir dir;
    const std::string wav = dir.path("ten.wav"), raw = dir.path("ten.f32");
    enginetest::Run("sox -q -n -r 8000 -c 1 -e floating-point -b 32 '" + wav + "' synth 600 pinknoise tremolo 0.7 80 vol 0.8");
    enginetest::Run("sox -q '" + wav + "' -t f32 '" + raw + "'");
    const std::string ranges = dir.path("ranges.bin"), got = dir.path("minmax.bin");
    struct Case {
        const char* name;
        int64_t begin, end;
    };
    // Columns on the summaries' 256-sample grid over most of the file, and narrow columns at an
    // arbitrary place (read sample by sample).
    const std::vector<Case> cases = {{"whole", 0, 256LL * 18 * 1000}, {"narrow", 1234567, 1234567 + 149999}};
    View v(ZAVOAUDIO_OpenEx(wav.c_str(), "AUTO", 0), 1001, 120);
    ASSERT_NE(v.h, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(v.layout(c.begin, c.end), 1);
        ASSERT_EQ(v.process(), 1);
        const Data* D = v.data();
        ASSERT_EQ(D->splineMode, 0);
        const _ZAVOTIMEBASE* T = v.ch()->timeBase;
        std::vector<int64_t> r;
        for (int i = 0; i < v.width; ++i) {
            r.push_back(static_cast<int64_t>(T->columns[i]));
            r.push_back(static_cast<int64_t>(T->columns[i + 1]));
        }
        {
            std::ofstream out(ranges, std::ios::binary);
            out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * 8));
        }
        enginetest::Run("/usr/bin/python3 -c \"import numpy as np\n"
            "x = np.fromfile('" + raw + "', dtype='<f4')\n"
            "r = np.fromfile('" + ranges + "', dtype='<i8').reshape(-1, 2)\n"
            "o = np.array([[x[a:b].min(), x[a:b].max()] for a, b in r], dtype='<f4')\n"
            "o.T.tofile('" + got + "')\"");
        std::vector<float> expect(2 * static_cast<size_t>(v.width));
        std::ifstream in(got, std::ios::binary);
        in.read(reinterpret_cast<char*>(expect.data()), static_cast<std::streamsize>(expect.size() * 4));
        ASSERT_TRUE(in.good());
        EXPECT_EQ(bitsOf(D->minLayers[0], v.width), bitsOf(expect.data(), v.width));
        EXPECT_EQ(bitsOf(D->maxLayers[0], v.width), bitsOf(expect.data() + v.width, v.width));
    }
}

TEST(Waveform, ViewPastSample2To31KeepsItsDataAcrossSelectionChanges) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", 48000, 1);
    const int64_t n = 13LL * 3600 * 48000;
    ASSERT_EQ(AUDIOSIGNAL_AppendSilence(s, n), n);
    View v(s, 2000, 100);
    const int64_t B = (1LL << 31) + 12345, len = 2000LL * 48000;
    ASSERT_EQ(v.layout(B, B + len), 1);
    ASSERT_EQ(v.process(), 1);
    ASSERT_GT(v.data()->firstPositionKey, 1LL << 31);
    v.data()->maxLayers[0][7] = 42.0f; // survives only when nothing is computed again
    ASSERT_EQ(ZAVOAUDIO_AddSelectionEx(v.h, B + 1000, B + 50000, -1, 0), 1);
    ASSERT_EQ(v.layout(B, B + len), 1);
    ASSERT_EQ(v.process(), 1);
    EXPECT_EQ(v.data()->maxLayers[0][7], 42.0f);
    // Scrolled by a few columns: the keys differ above 2^31 and the data is computed again.
    ASSERT_EQ(v.layout(B + 5 * 48000, B + 5 * 48000 + len), 1);
    ASSERT_EQ(v.process(), 1);
    EXPECT_EQ(v.data()->maxLayers[0][7], 0.0f);
}

TEST(Waveform, NewChangeTimeRecomputesEveryChannelASelectionNone) {
    const std::vector<float> frames = noise(2 * 100000);
    View v(signalOf(frames, 2), 500, 200);
    ASSERT_EQ(v.layout(0, 100000), 1);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(v.process(i), 1);
    auto mark = [&] {
        for (int i = 0; i < 2; ++i) v.data(i)->maxLayers[0][3] = 42.0f;
    };
    auto kept = [&] {
        int k = 0;
        for (int i = 0; i < 2; ++i) k += v.data(i)->maxLayers[0][3] == 42.0f;
        return k;
    };
    mark();
    ASSERT_EQ(ZAVOAUDIO_AddSelectionEx(v.h, 100, 5000, -1, 0), 1);
    ASSERT_EQ(v.layout(0, 100000), 1);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(v.process(i), 1);
    EXPECT_EQ(kept(), 2);
    v.h->state->changeStamp += 1;
    ASSERT_EQ(v.layout(0, 100000), 1);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(v.process(i), 1);
    EXPECT_EQ(kept(), 0);
}

TEST(Waveform, ZoomedInSplinePassesThroughTheSamples) {
    const std::vector<float> frames = noise(1000, 7);
    View v(signalOf(frames, 1), 200, 100);
    ASSERT_EQ(v.layout(300, 305), 1);
    ASSERT_EQ(v.process(), 1);
    const Data* D = v.data();
    ASSERT_EQ(D->splineMode, 1);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(D->minLayers[0][j], frames[300 + j]);
        const int col = ZAVODRAW_ConvertRealXtoDisplayX(v.draw, 300.0 + j) + D->xOffset;
        ASSERT_GE(col, 0);
        ASSERT_LT(col, 200);
        EXPECT_NEAR(D->maxLayers[0][col], frames[300 + j], 1e-5) << j;
    }
}

TEST(Waveform, NavigatorStripStaysZoomedOutUnderAZoomedInView) {
    const std::vector<float> frames = noise(100000, 17);
    View v(signalOf(frames, 1), 1000, 200);
    ASSERT_EQ(v.layout(5000, 5100, 0x400), 1); // the navigator strip below the rows
    ASSERT_EQ(v.ch(2)->kind, ZAVODRAW_KIND_NAVIGATOR);
    ASSERT_EQ(v.process(0), 1);
    ASSERT_EQ(ZAVODRAW_ProcessWaveFormToDisplay(v.draw, v.ch(2), 0, 999), 1);
    EXPECT_EQ(v.data(0)->splineMode, 1);
    EXPECT_EQ(v.data(2)->splineMode, 0);
    float lo = 1, hi = -1;
    const _ZAVOTIMEBASE* T = v.ch(2)->timeBase;
    for (int64_t i = static_cast<int64_t>(T->columns[10]); i < static_cast<int64_t>(T->columns[11]); ++i) {
        lo = std::min(lo, frames[i]);
        hi = std::max(hi, frames[i]);
    }
    EXPECT_EQ(v.data(2)->minLayers[0][10], lo);
    EXPECT_EQ(v.data(2)->maxLayers[0][10], hi);
}

// Size of the opaque dot around (x, y): its run along the row and along the column.
std::pair<int, int> dotSize(const QImage& im, int x, int y) {
    auto opaque = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < im.width() && py < im.height() && qAlpha(im.pixel(px, py)) > 160;
    };
    if (!opaque(x, y)) return {0, 0};
    int l = x, r = x, t = y, b = y;
    while (opaque(l - 1, y)) --l;
    while (opaque(r + 1, y)) ++r;
    while (opaque(x, t - 1)) --t;
    while (opaque(x, b + 1)) ++b;
    return {r - l + 1, b - t + 1};
}

TEST(Waveform, SampleDotsFollowTheColumnsPerSample) {
    struct Case {
        int width, size;
        bool shadow;
    };
    for (const Case& c : {Case{1000, 5, false}, Case{2000, 7, true}, Case{800, 0, false}}) {
        SCOPED_TRACE(c.width);
        View v(signalOf(std::vector<float>(1000, 0.5f), 1), c.width, 100);
        ASSERT_EQ(v.layout(200, 300), 1);
        ASSERT_EQ(v.process(), 1);
        v.colours(kRed, 0, kBlue);
        const QImage im = v.paint([&] { EXPECT_EQ(ZAVODRAW_DrawWaveForm(v.draw, v.ch(), nullptr, 0, c.width - 1, 0), 1); });
        const int x = ZAVODRAW_ConvertRealXtoDisplayX(v.draw, 250.0) + v.data()->xOffset, y = v.row(0.5);
        const auto [w, h] = dotSize(im, x, y);
        EXPECT_EQ(w, c.size);
        EXPECT_EQ(h, c.size);
        // The shadow tints pixels just outside the dot.
        int tinted = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                if (std::abs(dx) <= 4 && std::abs(dy) <= 4) continue;
                const int a = qAlpha(im.pixel(x + dx, y + dy));
                tinted += a > 0 && a <= 160;
            }
        EXPECT_EQ(tinted > 0, c.shadow);
    }
}

TEST(Waveform, EdgeCasesOfDrawing) {
    View v(signalOf(noise(20000), 1), 400, 100);
    ASSERT_EQ(v.layout(0, 20000), 1);
    ASSERT_EQ(v.process(), 1);
    v.colours(kRed, kRed, kBlue);
    // A channel 3 pixels high is a bar of the fill colour; first = last draws nothing.
    v.ch()->area.scale.area.height = 3;
    const QImage bar = v.paint([&] { EXPECT_EQ(ZAVODRAW_DrawWaveForm(v.draw, v.ch(), nullptr, 0, 399, 0), 1); });
    int red = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 400; ++x) red += bar.pixel(x, y) == QColor(255, 0, 0).rgba();
    EXPECT_EQ(red, 3 * 400);
    EXPECT_EQ(qAlpha(bar.pixel(10, 3)), 0);
    v.ch()->area.scale.area.height = 100;
    const QImage none = v.paint([&] { EXPECT_EQ(ZAVODRAW_DrawWaveForm(v.draw, v.ch(), nullptr, 50, 50, 0), 1); });
    EXPECT_TRUE(IsBlank(none));
    EXPECT_EQ(ZAVODRAW_DrawWaveForm(v.draw, nullptr, nullptr, 0, 10, 0), 0);
    EXPECT_EQ(ZAVODRAW_ProcessWaveFormToDisplay(v.draw, nullptr, 0, 10), 1);
    // Min/max over columns, and the empty range.
    float lo = 0, hi = 0;
    ASSERT_EQ(ZAVODRAW_GetWaveFormMinMax(v.draw, v.ch(), 10, 20, &lo, &hi), 1);
    float elo = 1e9f, ehi = -1e9f;
    for (int c = 10; c < 20; ++c) {
        elo = std::min(elo, v.data()->minLayers[0][c]);
        ehi = std::max(ehi, v.data()->maxLayers[0][c]);
    }
    EXPECT_EQ(lo, elo);
    EXPECT_EQ(hi, ehi);
    EXPECT_EQ(ZAVODRAW_GetWaveFormMinMax(v.draw, v.ch(), 20, 20, &lo, &hi), 0);
    EXPECT_EQ(ZAVODRAW_GetWaveFormMinMax(v.draw, v.ch(), 390, 5000, &lo, &hi), 1);
}

TEST(Waveform, GainPreviewInsideTwoSelections) {
    // A sine of amplitude 0.25 and a short period: every column spans -0.25..0.25.
    std::vector<float> frames(5100);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(0.25 * std::sin(i * 2 * M_PI / 20));
    View v(signalOf(frames, 1), 51, 100);
    ASSERT_EQ(v.layout(0, 5100), 1);
    auto sample = [&](int col) { return static_cast<int64_t>(ZAVODRAW_ConvertDisplayXtoRealX(v.draw, col)); };
    ASSERT_EQ(ZAVOAUDIO_AddSelectionEx(v.h, sample(10), sample(20), -1, 0), 1);
    ASSERT_EQ(ZAVOAUDIO_AddSelectionEx(v.h, sample(30), sample(40), -1, 0), 1);
    v.h->state->gainChange = 2.0f;
    ASSERT_EQ(v.layout(0, 5100), 1);
    ASSERT_EQ(v.process(), 1);
    v.colours(kRed, kRed, kBlue);
    const QImage im = v.paint([&] { EXPECT_EQ(ZAVODRAW_DrawWaveFormWithGainChange(v.draw, v.ch(), 0, 50), 1); });
    const int y = v.row(0.4);
    for (int x = 0; x < 50; ++x) {
        const bool inside = (x > 11 && x < 19) || (x > 31 && x < 39), outside = x % 20 > 1 && x % 20 < 9;
        if (!inside && !outside) continue;
        EXPECT_EQ(qAlpha(im.pixel(x, y)) > 200, inside) << x;
    }
}

// A state with an open tool of a kind and gain, for the stand-in layer.
void openTool(View& v, int kind, double gain) {
    v.h->state->vtParams = VT{};
    v.h->state->vtParams.kind = static_cast<uint32_t>(kind);
    v.h->state->vtParams.gainFactor = gain;
}

TEST(Waveform, DuckingHoldIsExactlyAQuarter) {
    const std::vector<float> frames = noise(200000, 3);
    View v(signalOf(frames, 1), 1000, 100);
    openTool(v, 5, 0.25);
    // Zoomed in: fades of 100 samples each around a hold of 100.
    g_tool = FakeTool{1050, 1350, 300, 1150, 1250};
    ASSERT_EQ(v.layout(1000, 1400), 1);
    ASSERT_EQ(v.process(), 1);
    const Data* D = v.data();
    ASSERT_EQ(D->splineMode, 1);
    for (int j = 150; j < 250; ++j) ASSERT_EQ(D->minLayers[3][j], 0.25f * D->minLayers[0][j]) << j;
    for (int j : {0, 50, 350, 399}) EXPECT_EQ(D->minLayers[3][j], D->minLayers[0][j]) << j;
    // Zoomed out: the hold columns.
    g_tool = FakeTool{10000, 70000, 60000, 30000, 50000, 100, 600, 300, 500};
    ASSERT_EQ(v.layout(0, 100000), 1);
    ASSERT_EQ(v.process(), 1);
    ASSERT_EQ(D->splineMode, 0);
    for (int c = 300; c < 500; ++c) {
        ASSERT_EQ(D->maxLayers[3][c], 0.25f * D->maxLayers[0][c]) << c;
        ASSERT_EQ(D->minLayers[3][c], 0.25f * D->minLayers[0][c]) << c;
    }
    EXPECT_EQ(D->maxLayers[3][100], D->maxLayers[0][100]);
    // A tool of no columns computes nothing zoomed out.
    g_tool.TS = 0;
    v.h->state->vtParams.gainFactor = 0.5;
    ASSERT_EQ(v.layout(0, 100000), 1);
    EXPECT_EQ(v.process(), 0);
    openTool(v, 0, 1.0);
}

TEST(Waveform, ViewAfterACrossfadeFillsOnlyLayer1) {
    const std::vector<float> frames = noise(5000, 5);
    View v(signalOf(frames, 1), 1000, 100);
    openTool(v, 1, 1.0);
    g_tool = FakeTool{100, 600, 500, 0, 0, 10, 50};
    ASSERT_EQ(v.layout(1000, 1100), 1);
    fillNaN(v.data());
    ASSERT_EQ(v.process(), 1);
    const Data* D = v.data();
    for (int j = 0; j < 100; ++j) ASSERT_EQ(D->minLayers[1][j], frames[1500 + j]) << j;
    for (int k : {0, 2, 3})
        for (int c = 0; c < 1000; ++c) {
            ASSERT_TRUE(std::isnan(D->maxLayers[k][c])) << k << " " << c;
            ASSERT_TRUE(std::isnan(D->minLayers[k][c])) << k << " " << c;
        }
    // Over the tool the incoming audio rises along the fade-in (a plain curve: p itself).
    ASSERT_EQ(v.layout(50, 150), 1);
    ASSERT_EQ(v.process(), 1);
    for (int k = 0; k < 50; ++k) {
        const int j = 50 + k; // position 100 + k, the tool's k-th sample
        EXPECT_FLOAT_EQ(D->minLayers[1][j], frames[100 + k + 500] * (k / 500.0f)) << k;
        EXPECT_FLOAT_EQ(D->minLayers[0][j], frames[100 + k] * (1 - k / 500.0f)) << k;
        EXPECT_FLOAT_EQ(D->minLayers[3][j], D->minLayers[0][j] + D->minLayers[1][j]) << k;
    }
    openTool(v, 0, 1.0);
}

TEST(Waveform, EveryToolKindComposesItsPreview) {
    View v(signalOf(noise(100000, 9), 1), 400, 100);
    v.colours(kRed, kRed, kBlue);
    for (int kind = 0; kind <= 9; ++kind) {
        SCOPED_TRACE(kind);
        openTool(v, kind, 0.5);
        g_tool = FakeTool{20000, 50000, 30000, 30000, 40000, 80, 120, 120, 160};
        ASSERT_EQ(v.layout(0, 100000), 1);
        if (kind == 9) {
            EXPECT_EQ(v.process(), 0);
            v.paint([&] { EXPECT_EQ(ZAVODRAW_DrawWaveFormWithVisualTools(v.draw, v.ch(), 0, 399), 0); });
            continue;
        }
        ASSERT_EQ(v.process(), 1);
        EXPECT_EQ(v.data()->toolKindKey, kind);
        const QImage im = v.paint([&] { EXPECT_EQ(ZAVODRAW_DrawWaveFormWithVisualTools(v.draw, v.ch(), 0, 399), 1); });
        EXPECT_FALSE(IsBlank(im));
    }
    openTool(v, 0, 1.0);
}

TEST(Waveform, HighlightExtentAndLabel) {
    View v(signalOf(noise(40000, 13), 1), 400, 100);
    ASSERT_EQ(v.layout(0, 40000), 1);
    ASSERT_EQ(v.process(), 1);
    float lo = 0, hi = 0;
    ASSERT_EQ(ZAVODRAW_GetWaveFormMinMax(v.draw, v.ch(), 100, 200, &lo, &hi), 1);
    int top = 0, bottom = 0;
    ASSERT_EQ(_ZAVODRAW_WaveFormHighlightExtent(v.draw, v.ch(), 100, 200, &top, &bottom), 1);
    EXPECT_EQ(top, v.row(hi) - 10);
    EXPECT_EQ(bottom, v.row(lo) + 10);
    const _ZAVORECT rect = v.ch()->area.scale.area;
    top = 60;
    EXPECT_EQ(_ZAVODRAW_WaveFormHighlightLabel(v.draw, &rect, &top, 100, 200, 0), 1); // no text: nothing
    std::snprintf(v.h->state->highlightLabel, sizeof v.h->state->highlightLabel, "%s", "Take 2");
    ASSERT_EQ(v.layout(0, 40000), 1);
    _ZAVOCANVASFONT& font = v.d()->config->highlightLabelFont;
    std::snprintf(font.name, sizeof font.name, "%s", "DejaVu Sans");
    font.size = 10;
    font.weight = 50;
    font.stretch = 100;
    v.d()->config->highlightLabel = kRed;
    const QImage im = v.paint([&] { EXPECT_EQ(_ZAVODRAW_WaveFormHighlightLabel(v.draw, &rect, &top, 100, 200, 0), 1); });
    int inked = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) {
            if (qAlpha(im.pixel(x, y)) == 0) continue;
            (x >= 100 && x <= 200 && y < 60 ? inked : outside) += 1;
        }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(outside, 0);
}

TEST(Waveform, PixelsMatchAReferenceDrawnFromTheSamples) {
    const int W = 300, H = 120, per = 40;
    std::vector<float> frames = noise(static_cast<int64_t>(W) * per + per, 11);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] *= static_cast<float>(0.2 + 0.7 * std::fabs(std::sin(i / 900.0)));
    View v(signalOf(frames, 1), W, H);
    // W columns of exactly `per` samples each.
    ASSERT_EQ(v.layout(0, static_cast<int64_t>(per) * (W - 1)), 1);
    ASSERT_EQ(v.process(), 1);
    v.colours(kRed, kRed, kBlue);
    const QImage got = v.paint([&] {
        EXPECT_EQ(ZAVODRAW_DrawWaveFormBackground(v.draw, v.ch(), 0, W - 1), 1);
        EXPECT_EQ(ZAVODRAW_DrawWaveForm(v.draw, v.ch(), nullptr, 0, W - 1, 0), 1);
        EXPECT_EQ(ZAVODRAW_FlushWaveForm(v.draw), 1);
    });
    // The reference: per column the rows of its own min and max, from the samples.
    std::vector<int> top(W), bottom(W);
    QImage want = BlankImage(W, H);
    {
        QPainter p(&want);
        p.fillRect(0, 0, W, H, QColor(0, 0, 255));
        for (int c = 0; c < W; ++c) {
            float lo = frames[c * per], hi = lo;
            for (int i = 0; i < per; ++i) {
                lo = std::min(lo, frames[c * per + i]);
                hi = std::max(hi, frames[c * per + i]);
            }
            top[c] = v.row(hi);
            bottom[c] = v.row(lo);
            p.fillRect(c, top[c], 1, bottom[c] - top[c] + 1, QColor(255, 0, 0));
        }
    }
    // A pixel may differ only within one pixel of the reference's edge (the outline joins columns).
    auto red = [](const QImage& im, int x, int y) {
        const QColor q = im.pixelColor(std::clamp(x, 0, im.width() - 1), std::clamp(y, 0, im.height() - 1));
        return q.red() > q.blue();
    };
    int bad = 0;
    for (int c = 0; c < W; ++c)
        for (int y = 0; y < H; ++y) {
            const bool g = red(got, c, y);
            bool near = false;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) near = near || red(want, c + dx, y + dy) == g;
            bad += !near;
        }
    EXPECT_EQ(bad, 0);
}

} // namespace
