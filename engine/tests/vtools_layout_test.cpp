// Where a tool's controls sit on the canvas, as one table: the narrow-tool minimums, edge-handle
// widths, a ducking at unity gain, the crossfade's tail, the cut without outside regions, the
// spectrogram without lower halves, and the active pasted layer over its untrimmed signal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_vtools.h"

using namespace enginetest;
using zavo::render::DrawChannel;
using zavo::render::DrawObject;
using Controls = _ZAVOVISUALTOOLSCONTROLS;

namespace {

constexpr int kRate = 48000;
constexpr int64_t kFrames = 48000; // 1 s
constexpr uint64_t kWave = 0x1, kSpec = 0x2;

_AUDIOSIGNAL* flatSignal(int64_t n) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    std::vector<float> v(static_cast<size_t>(n), 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    Fixture() {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(flatSignal(kFrames), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, 64, 64, 1.0);
        draw = ZAVODRAW_Create(h, nullptr);
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    DrawObject* d() { return zavo::render::Draw(draw); }
    // Lays out 800 x 400 with the tool open and runs the layout steps of its kind.
    void open(const _ZAVOVISUALTOOLS& vt, uint64_t options = kWave) {
        h->state->vtParams = vt;
        h->state->visualToolKind = static_cast<int>(vt.kind);
        h->state->canvasWidth = 800;
        h->state->canvasHeight = 400;
        h->state->drawOptions = options;
        ASSERT_EQ(_ZAVODRAW_LayoutState(draw, canvas, h->state), 1);
        ASSERT_EQ(ZAVODRAW_ClearVisualToolsAreas(draw), 1);
        if (vt.kind == 5 || vt.kind == 6) {
            ASSERT_EQ(ZAVODRAW_UpdateAudioDuckingControls(draw), 1);
            if (vt.kind == 6) {
                ASSERT_EQ(ZAVODRAW_UpdateVisualPasteControls(draw), 1);
            }
        } else {
            ASSERT_EQ(ZAVODRAW_UpdateCrossfadeControls(draw), 1);
        }
    }
    // The first display channel of a kind.
    DrawChannel& channel(int kind) {
        for (int i = 0; i < d()->numDisplay; ++i)
            if (d()->channels[i].kind == kind) return d()->channels[i];
        ADD_FAILURE() << "no channel of kind " << kind;
        return d()->channels[0];
    }
    Controls controls(int kind) {
        Controls c;
        std::memcpy(&c, channel(kind).toolAreas, sizeof c);
        return c;
    }
    // Display x of a time in the main time base, from the rate alone.
    int32_t x(double seconds) {
        const double frame = std::trunc(kRate * seconds + 0.5);
        return ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(draw, d()->mainTb, frame);
    }
};

_ZAVOVISUALTOOLS tool(int kind, double P, double D) {
    _ZAVOVISUALTOOLS r{};
    ZAVOVISUALTOOLS_Clear(&r);
    r.kind = static_cast<uint32_t>(kind);
    r.position = P;
    r.duration = D;
    return r;
}

bool zero(const _ZAVORECT& r) {
    return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0 && r.right == 0 && r.bottom == 0;
}

using Values = std::vector<double>;

TEST(ToolControls, LayoutByKind) {
    const double pixel = 1.0 / 800; // about one column of the 1 s view
    struct Case {
        const char* name;
        std::function<Values(Fixture&)> run;
        Values want;
    };
    const std::vector<Case> cases = {
        {"a tool narrower than 4 pixels has a body 4 wide and a band 4 wide",
         [&](Fixture& f) {
             f.open(tool(3, 0.5, 1.5 * pixel));
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             return Values{double(c.body.width), double(c.fadeInCurveArea.width)};
         },
         {4, 4}},
        {"a tool of 6 pixels keeps its body and gets a band 4 wide",
         [&](Fixture& f) {
             f.open(tool(3, 0.5, 360.0 / kRate)); // about 6 columns
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             const int32_t w = f.x(0.5 + 360.0 / kRate) + 1 - f.x(0.5);
             return Values{double(c.body.width - w), double(w < 8), double(c.fadeInCurveArea.width)};
         },
         {0, 1, 4}},
        {"edge handles: 2 wide, 10 with the own layer selected",
         [&](Fixture& f) {
             _ZAVOVISUALTOOLS r = tool(4, 0.6, -0.2);
             f.open(r);
             const double plain = f.controls(ZAVODRAW_KIND_WAVEFORM).firstEdgeHandle.width;
             ZAVOVISUALTOOLS_SetLayerSelected(f.h, &r, 1);
             f.open(r);
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             return Values{plain, double(c.firstEdgeHandle.width), double(c.firstEdgeHandle.x + 10 - c.body.x)};
         },
         {2, 10, 0}},
        {"a ducking at gain 1.0: curve areas of no height, gain lines at the band's edges",
         [&](Fixture& f) {
             _ZAVOVISUALTOOLS r = tool(5, 0.2, 0.6);
             r.fadeOutShare = r.fadeInShare = 0.25;
             r.gainFactor = 1.0;
             f.open(r);
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             const _ZAVORECT A = f.channel(ZAVODRAW_KIND_WAVEFORM).area.scale.area;
             const auto& s = f.channel(ZAVODRAW_KIND_WAVEFORM).area.scale;
             const int32_t z = int32_t((s.bottomValue + s.valueSpan) * A.height / s.valueSpan);
             const int32_t B = int32_t(2.0 * A.height / s.valueSpan);
             const int32_t top = A.y + z - B / 2 + 1;
             return Values{double(c.fadeOutCurveArea.height + c.fadeInCurveArea.height +
                                  c.fadeOutCurveAreaLower.height + c.fadeInCurveAreaLower.height),
                           double(c.gainLine.y - (top - 1)), double(c.gainLineLower.y - (top + B - 1 - 2)),
                           double(c.gainLine.height)};
         },
         {0, 0, 0, 3}},
        {"the crossfade's tail covers the document's last |D| seconds",
         [&](Fixture& f) {
             f.open(tool(1, 0.25, -0.1)); // junction 0.3
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             const _ZAVORECT A = f.channel(ZAVODRAW_KIND_WAVEFORM).area.scale.area;
             return Values{double(c.crossfadeTail.x - (A.x + f.x(0.9))),
                           double(c.crossfadeTail.width - (f.x(1.0) - f.x(0.9))), double(c.crossfadeTail.height - A.height)};
         },
         {0, 0, 0}},
        {"a visual cut has no outside regions",
         [&](Fixture& f) {
             f.open(tool(8, 0.4, 0.2));
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             f.open(tool(3, 0.4, 0.2));
             const Controls fade = f.controls(ZAVODRAW_KIND_WAVEFORM);
             return Values{double(zero(c.leftOutside)), double(zero(c.rightOutside)), double(zero(fade.leftOutside))};
         },
         {1, 1, 0}},
        {"a spectrogram channel has no lower halves",
         [&](Fixture& f) {
             f.open(tool(1, 0.45, -0.1), kWave | kSpec);
             const Controls spec = f.controls(ZAVODRAW_KIND_SPECTRAL), wave = f.controls(ZAVODRAW_KIND_WAVEFORM);
             return Values{double(zero(spec.fadeOutCurveAreaLower)), double(zero(spec.fadeInCurveAreaLower)),
                           double(zero(wave.fadeOutCurveAreaLower)), double(spec.fadeOutCurveArea.height > 0)};
         },
         {1, 1, 0, 1}},
        {"an active pasted layer spans the untrimmed signal, trim handles at the trimmed ends",
         [&](Fixture& f) {
             _ZAVOVISUALTOOLS r = tool(6, 0.2, 0.6);
             r.gainFactor = 0.5;
             r.pastedGainFactor = 1.0;
             r.pasteOffset = 0.1;
             r.pastedDuration = 0.4;
             r.pastedStartTrim = 0.05;
             r.pastedEndTrim = 0.1;
             r.layers = 2;
             f.open(r);
             const Controls c = f.controls(ZAVODRAW_KIND_WAVEFORM);
             const _ZAVORECT A = f.channel(ZAVODRAW_KIND_WAVEFORM).area.scale.area;
             const int32_t Ss = f.x(0.3), Se = f.x(0.7) + 1, Ps = f.x(0.35);
             return Values{double(c.pastedBody.x - (A.x + Ss)), double(c.pastedBody.width - (Se - Ss)),
                           double(c.pastedStartTrimHandle.x - (A.x + Ps)), double(c.pastedStartTrimHandle.width),
                           double(c.pastedStartLine.x - (A.x + Ss))};
         },
         {0, 0, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Values got = c.run(f);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << "value " << i;
    }
}

} // namespace
