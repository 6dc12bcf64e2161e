// Previews of an open tool: the sample reader against the tool's formulas (linear and quadratic
// curves), the ducking and paste layers, the audio after a crossfade, and the RMS form's levels
// under ducking and crossfade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"
#include "render/speca_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_vtools_draw.h"

using namespace enginetest;
using zavo::render::RmsData;

namespace {

constexpr int kRate = 8000;
using VT = _ZAVOVISUALTOOLS;

double quadEval(void*, double x) { return x * x; }
double liftEval(void*, double x) { return 0.3 + 0.7 * x; }
_ZKCURVE curveOf(ZKCURVE_EVALUATE f) {
    _ZKCURVE c{};
    ZKCURVES_Initialize(&c, 99, nullptr, f);
    return c;
}
double at(const _ZKCURVE& c, double x) { return ZKCURVES_GetValue(&c, x); }

_AUDIOSIGNAL* signalOf(const std::vector<float>& v) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    AUDIOSIGNAL_GetWriteAccess(s);
    if (!v.empty()) _AUDIOSIGNAL_AppendInterleaved(s, v.data(), static_cast<int64_t>(v.size()));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return s;
}

std::vector<float> varied(int64_t n, double scale = 1.0) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(scale * (0.25 + 0.5 * ((i * 37) % 101) / 101.0));
    return v;
}

VT cleared() {
    VT r{};
    ZAVOVISUALTOOLS_Clear(&r);
    return r;
}

struct Doc {
    std::vector<float> v;
    _ZAVOAUDIO* h;
    explicit Doc(std::vector<float> s) : v(std::move(s)), h(ZAVOAUDIO_NewFromSignalEx(signalOf(v), false, 0)) {}
    ~Doc() { ZAVOAUDIO_Close(h); }
    std::vector<float> read(const VT& vt, int64_t start, int n) {
        std::vector<float> out(static_cast<size_t>(n), -9.0f);
        EXPECT_EQ(_ZAVODRAW_GetPreviewSamples(h, 0, &vt, start, out.data(), n), n);
        return out;
    }
    double s(int64_t i) const { return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(i)] : 0.0; }
};

TEST(ToolPreview, ReaderFollowsTheFormulasForEveryFadeKind) {
    Doc doc(varied(16000));
    _ZAVOAUDIO* h = doc.h;
    const _ZKCURVE lin{}, quad = curveOf(quadEval);
    for (const _ZKCURVE& c : {lin, quad}) {
        struct Case {
            const char* name;
            std::function<bool(VT*)> init;
        };
        const Case cases[] = {
            {"fade in", [&](VT* r) { return ZAVOVISUALTOOLS_InitializeFadeInParameters(h, r, 0, 0.5, 0.125) == 1; }},
            {"fade out", [&](VT* r) { return ZAVOVISUALTOOLS_InitializeFadeOutParameters(h, r, 0, 0.5, 0.125) == 1; }},
            {"fade out fade in", [&](VT* r) { return ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(h, r, 0, 0, false, 0.5, 0.125) == 1; }},
            {"crossfade", [&](VT* r) { return ZAVOVISUALTOOLS_InitializeCrossfadeParameters(h, r, 0, 0, false, 0.5, -0.125) == 1; }},
            {"ramp", [&](VT* r) { return ZAVOVISUALTOOLS_InitializeLevelRampParameters(h, r, 0, 0.5, 0.125, 0.2, 1.5) == 1; }},
            {"falling ramp", [&](VT* r) { return ZAVOVISUALTOOLS_InitializeLevelRampParameters(h, r, 0, 0.5, 0.125, 1.5, 0.2) == 1; }},
        };
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(tc.name) + (c.evaluate ? " quadratic" : " linear"));
            VT vt = cleared();
            ASSERT_TRUE(tc.init(&vt));
            ASSERT_NE(vt.kind, 0u);
            vt.syncCurves = 0;
            vt.fadeOutCurve = vt.fadeInCurve = vt.pairedFadeInCurve = vt.rampCurve = c;
            const int64_t Lb = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, &vt), Rb = ZAVOVISUALTOOLS_GetRightBoundarySample(h, &vt);
            const int64_t N = ZAVOVISUALTOOLS_GetNumSamples(h, &vt), Cs = ZAVOVISUALTOOLS_GetCenterSample(h, &vt);
            ASSERT_GT(N, 0);
            const double G0 = vt.rampStartGain, G1 = vt.rampEndGain;
            const bool falling = ZAVOVISUALTOOLS_IsFadeOutRamp(&vt);
            // Odd start and length: segments split inside the reads.
            const int64_t from = Lb - 37;
            const std::vector<float> got = doc.read(vt, from, static_cast<int>(Rb - Lb) + 80);
            for (int64_t t = from; t < Rb; ++t) {
                double want = doc.s(t);
                if (t >= Lb) {
                    const double x = static_cast<double>(t - Lb) / N;
                    switch (vt.kind) {
                    case 1: want = at(c, 1 - x) * doc.s(t) + at(c, x) * doc.s(t + N); break;
                    case 2:
                        want = t < Cs ? doc.s(t) * at(c, 1 - 2.0 * (t - Lb) / N) : doc.s(t) * at(c, 2.0 * (t - Cs) / N);
                        break;
                    case 3: want = doc.s(t) * at(c, x); break;
                    case 4: want = doc.s(t) * at(c, 1 - x); break;
                    case 7: want = doc.s(t) * (falling ? (G1 - G0) * (1 - at(c, 1 - x)) + G0 : at(c, x) * (G1 - G0) + G0); break;
                    }
                }
                ASSERT_NEAR(got[static_cast<size_t>(t - from)], want, 1e-5) << "sample " << t;
            }
        }
    }
}

TEST(ToolPreview, FadeInFromInsideDuckingPasteAndAfterCrossfade) {
    Doc doc(std::vector<float>(16000, 1.0f));
    _ZAVOAUDIO* h = doc.h;
    // A fade in of 1000 samples.
    VT in = cleared();
    ASSERT_EQ(ZAVOVISUALTOOLS_InitializeFadeInParameters(h, &in, 0, 0.5, 0.125), 1);
    in.fadeInCurve = curveOf(quadEval);
    const int64_t Lb = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, &in);
    ASSERT_EQ(ZAVOVISUALTOOLS_GetNumSamples(h, &in), 1000);
    std::vector<float> a = doc.read(in, Lb, 1000);
    for (int k = 0; k < 1000; k += 111) EXPECT_NEAR(a[static_cast<size_t>(k)], (k / 1000.0) * (k / 1000.0), 1e-6);
    EXPECT_NEAR(doc.read(in, Lb + 500, 1)[0], 0.25, 1e-6);

    // Ducking at 0.25 with linear fades: 1.0 at the left boundary, 0.25 between the fades, 1.0 again at the right.
    VT du = cleared();
    ASSERT_EQ(ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &du, 0, 0, false, 0.5, 0.5, 0.25, 0.1, 0.1), 1);
    du.fadeOutCurve = du.fadeInCurve = _ZKCURVE{};
    const int64_t dL = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, &du), dR = ZAVOVISUALTOOLS_GetRightBoundarySample(h, &du);
    const int64_t E = ZAVOVISUALTOOLS_GetFadeOutEndSample(h, &du), S = ZAVOVISUALTOOLS_GetFadeInStartSample(h, &du);
    const std::vector<float> b = doc.read(du, dL - 1, static_cast<int>(dR - dL) + 2);
    EXPECT_NEAR(b[0], 1.0, 1e-6);
    EXPECT_NEAR(b[1], 1.0, 1e-6);
    for (int64_t t = E; t < S; t += 97) EXPECT_NEAR(b[static_cast<size_t>(t - dL + 1)], 0.25, 1e-6);
    EXPECT_NEAR(b[static_cast<size_t>(dR - 1 - dL + 1)], 1.0, 2e-3);
    EXPECT_NEAR(b.back(), 1.0, 1e-6);
    std::vector<float> d2(static_cast<size_t>(dR - dL));
    EXPECT_EQ(_ZAVODRAW_GetDuckedSamples(h, 0, &du, dL, d2.data(), static_cast<int>(d2.size())), static_cast<int>(d2.size()));
    for (size_t k = 0; k < d2.size(); ++k) ASSERT_EQ(d2[k], b[k + 1]);

    // A visual paste over the ducking, pasting 0.5 s of a varied signal at gain 0.8.
    const std::vector<float> pv = varied(4000);
    ASSERT_EQ(ZAVOAUDIO_SetPastedAudioSignalEx(h, signalOf(pv), false), nullptr);
    VT pa = du;
    ASSERT_EQ(ZAVOVISUALTOOLS_InitializeVisualPasteParameters(h, &pa, 0, 0, false, 0.0, 0.5, 0.8, 0.05, 0.05), 1);
    pa.pastedFadeInCurve = pa.pastedFadeOutCurve = _ZKCURVE{};
    const int64_t Q0 = ZAVOVISUALTOOLS_GetPastedSignalStartSample(h, &pa);
    const int64_t FI = ZAVOVISUALTOOLS_GetEndPasteFadeInSample(h, &pa), FO = ZAVOVISUALTOOLS_GetStartPasteFadeOutSample(h, &pa);
    const int64_t PE = ZAVOVISUALTOOLS_GetEndPasteSample(h, &pa);
    ASSERT_LT(FI, FO);
    for (int layers : {2, 3}) {
        SCOPED_TRACE(layers);
        pa.layers = (pa.layers & ~3u) | static_cast<uint32_t>(layers);
        std::vector<float> duck(static_cast<size_t>(FO - FI));
        _ZAVODRAW_GetDuckedSamples(h, 0, &pa, FI, duck.data(), static_cast<int>(duck.size()));
        const std::vector<float> got = doc.read(pa, FI, static_cast<int>(FO - FI));
        for (int64_t t = FI; t < FO; t += 13) {
            const double layer = 0.8 * pv[static_cast<size_t>(t - Q0)];
            ASSERT_NEAR(got[static_cast<size_t>(t - FI)], layer + (layers == 3 ? duck[static_cast<size_t>(t - FI)] : 0.0), 1e-6) << t;
        }
        if (layers == 2) {
            EXPECT_EQ(doc.read(pa, PE, 1)[0], 0.0f);
        }
    }

    // Past a crossfade the reader continues with the audio that follows it.
    Doc ramp([] {
        std::vector<float> v(16000);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) / 16000.0f;
        return v;
    }());
    VT xf = cleared();
    ASSERT_EQ(ZAVOVISUALTOOLS_InitializeCrossfadeParameters(ramp.h, &xf, 0, 0, false, 0.5, -0.125), 1);
    ASSERT_EQ(xf.kind, 1u);
    const int64_t xR = ZAVOVISUALTOOLS_GetRightBoundarySample(ramp.h, &xf), xN = ZAVOVISUALTOOLS_GetNumSamples(ramp.h, &xf);
    ramp.h->state->visualToolKind = 1;
    ramp.h->state->tools.right = xR;
    ramp.h->state->tools.length = xN;
    const std::vector<float> after = ramp.read(xf, xR, 10);
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(after[static_cast<size_t>(k)], static_cast<float>(xR + xN + k) / 16000.0f);
    // Inside it, the incoming audio follows the fade-in curve and the outgoing the fade-out curve.
    xf.syncCurves = 0;
    xf.fadeOutCurve = curveOf(quadEval);
    xf.fadeInCurve = xf.pairedFadeInCurve = curveOf(liftEval);
    const int64_t xL = ZAVOVISUALTOOLS_GetLeftBoundarySample(ramp.h, &xf), q = xL + xN / 4;
    EXPECT_NEAR(ramp.read(xf, q, 1)[0], 0.75 * 0.75 * ramp.s(q) + (0.3 + 0.7 * 0.25) * ramp.s(q + xN), 1e-5);
    // Kinds without a preview read the channel unchanged; bad arguments write nothing.
    VT none = cleared();
    EXPECT_FLOAT_EQ(ramp.read(none, 100, 1)[0], 100 / 16000.0f);
    float x = 0;
    EXPECT_EQ(_ZAVODRAW_GetPreviewSamples(nullptr, 0, &xf, 0, &x, 1), 0);
    EXPECT_EQ(_ZAVODRAW_GetPreviewSamples(ramp.h, 0, &xf, 0, nullptr, 1), 0);
    EXPECT_EQ(_ZAVODRAW_GetDuckedSamples(ramp.h, -1, &xf, 0, &x, 1), 0);
}

// The RMS form of a document with a tool open.
struct RmsFixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    explicit RmsFixture(const std::vector<float>& v) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(signalOf(v), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, 400, 300, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, 400, 300);
        draw = ZAVODRAW_Create(h, nullptr);
        h->state->powerTop = 0;
        h->state->powerBottom = -60;
        h->state->powerGraphHeight = 0.4f;
    }
    ~RmsFixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
    RmsData* data() { return static_cast<RmsData*>(d()->power.data); }
    // Lays out the whole document with the tool open and computes the levels.
    void run(const VT& vt, int64_t frames) {
        h->state->vtParams = vt;
        h->state->visualToolKind = static_cast<int>(vt.kind);
        h->state->canvasWidth = 400;
        h->state->canvasHeight = 300;
        h->state->drawOptions = 0x1 | 0x4 | 0x8000;
        h->state->viewBegin = 0;
        h->state->viewEnd = frames;
        d()->powerKind = ZAVODRAW_KIND_RMS;
        ASSERT_EQ(_ZAVODRAW_LayoutState(draw, canvas, h->state), 1);
        ASSERT_EQ(ZAVODRAW_ProcessRmsFormToDisplay(draw, &d()->power, 0, d()->power.area.scale.area.width), 1);
        ZAVODRAW_ClearPowerFormProcessThreads(draw);
    }
    const _ZAVOTIMEBASE* tb() { return d()->power.timeBase ? d()->power.timeBase : d()->mainTb; }
    int32_t col(int64_t (*get)(_ZAVOAUDIO*, const VT*), int plus = 0) {
        return ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(draw, tb(), static_cast<double>(get(h, &d()->last->vtParams))) + plus;
    }
};

TEST(ToolPreview, RmsDuckingAtGainZeroIsSilentBetweenTheFades) {
    RmsFixture f(std::vector<float>(8000, 0.5f));
    VT du = cleared();
    ASSERT_EQ(ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(f.h, &du, 0, 0, false, 0.25, 0.5, 0.0, 0.1, 0.1), 1);
    f.run(du, 8000);
    const int32_t E = f.col(ZAVOVISUALTOOLS_GetFadeOutEndSample), S = f.col(ZAVOVISUALTOOLS_GetFadeInStartSample);
    const int32_t L = f.col(ZAVOVISUALTOOLS_GetLeftBoundarySample), R = f.col(ZAVOVISUALTOOLS_GetRightBoundarySample, 1);
    ASSERT_LT(L, E);
    ASSERT_LT(E + 10, S);
    const double plain = 20 * std::log10(0.5) + 3.0103;
    const float* lv = f.data()->levels;
    for (int32_t c = E; c < S; ++c) ASSERT_EQ(lv[c], -250.0f) << c;
    EXPECT_NEAR(lv[L - 2], plain, 1e-3);
    EXPECT_NEAR(lv[R + 2], plain, 1e-3);
    EXPECT_NEAR(lv[L], plain, 1e-3); // fadeOut(1) with linear fades
    for (int32_t c = L + 1; c < E; ++c) EXPECT_LT(lv[c], lv[c - 1]) << c;
}

TEST(ToolPreview, RmsCrossfadeFirstColumnAndIncomingFadeInCurve) {
    std::vector<float> v(8000, 0.5f);
    for (size_t i = 4000; i < v.size(); ++i) v[i] = 0.25f;
    RmsFixture f(v);
    VT xf = cleared();
    ASSERT_EQ(ZAVOVISUALTOOLS_InitializeCrossfadeParameters(f.h, &xf, 0, 0, false, 0.25, -0.125), 1);
    ASSERT_EQ(xf.kind, 1u);
    xf.syncCurves = 0;
    xf.fadeInCurve = xf.pairedFadeInCurve = curveOf(liftEval); // fadeIn(0) = 0.3: the incoming part shows
    xf.fadeOutCurve = curveOf(quadEval);
    f.run(xf, 8000);
    const _ZAVOTIMEBASE* tb = f.tb();
    const auto* c = &f.d()->power;
    const _ZAVOTIMEBASE* vtb = c->toolsTimeBase ? c->toolsTimeBase : f.d()->toolsTb;
    const bool useV = vtb && vtb->columns && vtb->count > tb->count - 1 && vtb->count < vtb->capacity;
    const double N = static_cast<double>(ZAVOVISUALTOOLS_GetNumSamples(f.h, &xf));
    auto in = [&](int32_t k) { return useV ? vtb->columns[k] : tb->columns[k] + N; };
    const int32_t P0 = ZAVODRAW_VisualToolsLeftPosition(f.draw, tb), Z = ZAVODRAW_VisualToolsSize(f.draw, tb);
    ASSERT_GT(Z, 4);
    ASSERT_GE(tb->step, 16.0);
    auto meanSquare = [&](double a, double b) {
        const int64_t s = static_cast<int64_t>(a), n = std::max<int64_t>(static_cast<int64_t>(b) - s, 16);
        double sum = 0;
        for (int64_t i = s; i < s + n; ++i) sum += i < 8000 ? v[static_cast<size_t>(i)] * double{v[static_cast<size_t>(i)]} : 0.0;
        return sum / n;
    };
    const _ZKCURVE fo = xf.fadeOutCurve, fi = xf.fadeInCurve;
    for (int32_t col : {P0, P0 + Z / 2, P0 + Z - 1}) {
        const double x = static_cast<double>(col - P0) / Z, a = at(fi, x), b = at(fo, 1 - x);
        const double U = meanSquare(tb->columns[col], tb->columns[col + 1]);
        const double V = meanSquare(in(col), in(col + 1));
        const double want = 10 * std::log10(b * b * U + a * a * V + a * b * U * V) + 3.0103;
        EXPECT_NEAR(f.data()->levels[col], want, 1e-3) << col;
    }
    // At the first column: fadeOut(1) = 1 and fadeIn(0) = 0.3.
    EXPECT_NEAR(at(fo, 1.0), 1.0, 1e-12);
    EXPECT_NEAR(at(fi, 0.0), 0.3, 1e-12);
}

} // namespace
