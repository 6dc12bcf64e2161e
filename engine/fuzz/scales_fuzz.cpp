// Scale kinds, views, value ranges and note values taken from the input's bytes, through the step,
// tick-list and label functions and the drawing of the ruler and the value scales.
#include <QGuiApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "zavo/zavo_scales.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int32_t small() { return static_cast<int32_t>(byte()) - 64; }
    double real() {
        const uint8_t k = byte();
        switch (k & 15) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return 1e300;
        case 4: return -1e300;
        case 5: return 0;
        case 6: return 2.0e9; // half a day at 48 kHz
        case 7: return 1e-300;
        default: {
            int64_t v = 0;
            for (int i = 0; i < 3; ++i) v = (v << 8) | byte();
            return (static_cast<double>(v) - 8388608.0) * std::pow(10.0, (k >> 4) - 6);
        }
        }
    }
};

_ZAVOAREA area(Reader& r) {
    _ZAVOAREA a{};
    const int32_t h = static_cast<int32_t>(r.byte()) * 8 - 16;
    a.scale.area = _ZAVORECT{0, 0, 100, h, 99, h - 1};
    a.scale.topValue = r.real();
    a.scale.bottomValue = r.real();
    a.scale.valueSpan = a.scale.topValue - a.scale.bottomValue;
    a.scale.zeroRow = r.small() * 4;
    a.maxValue = r.real();
    return a;
}

struct World {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
};

World& world() {
    static World w = [] {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=48000,nc=1");
        std::vector<float> v(48000, 0.1f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, v.data(), static_cast<int64_t>(v.size()));
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        World x;
        x.h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        x.canvas = ZAVOCANVAS_CreateCanvasEx(0, 240, 160, 1.0);
        ZAVOCANVAS_ResizeCanvas(x.canvas, 240, 160);
        x.draw = ZAVODRAW_Create(x.h, nullptr);
        return x;
    }();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "scales_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    // Pure steps, tick lists and texts.
    const _ZAVOAREA a = area(r);
    const int kind = r.small() / 8;
    ZAVODRAW_EvalVertScaleStep(&a, kind, r.small());
    ZAVODRAW_EvalSpecScaleStep(&a, kind, r.real());
    ZAVODRAW_EvalPowerScaleStep(&a, (r.byte() & 1) ? 8 : kind, 0);
    double values[256];
    double lower = 0, upper = 0;
    _ZAVODRAW_DecibelScaleBounds(r.real(), r.real(), &lower, &upper);
    _ZAVODRAW_DecibelTicks(&a, lower, upper, values, 1 + r.byte());
    _ZAVODRAW_DecibelTicks(&a, r.real(), r.real(), values, 256);
    _ZAVODRAW_LogFrequencyTicks(&a, r.real(), r.real(), r.real(), r.real(), values, 1 + r.byte());
    char text[64];
    ZAVODRAW_PowerScaleString(nullptr, 8, r.byte() & 1, text, 1 + (r.byte() & 63), r.real());

    // The ruler and the value scales of a draw object laid out from the bytes.
    World& w = world();
    _ZAVOSTATE* st = w.h->state;
    static const int kKinds[] = {1, 2, 4, 8, 16, 32, 0, 63};
    st->hScaleKind = kKinds[r.byte() & 7];
    st->vScaleKind = r.small() / 16;
    st->sScaleKind = r.small() / 16;
    st->viewBegin = r.byte() * 100;
    st->viewEnd = st->viewBegin + 1 + r.byte() * 200;
    st->verticalMin = r.real();
    st->verticalMax = r.real();
    st->spectralMin = r.real();
    st->spectralMax = r.real();
    st->vScaleSelBegin = r.real();
    st->vScaleSelEnd = r.real();
    st->beats.note = r.small();
    ZAVOAUDIO_SetFrameDurationEx(w.h, 0, r.real());
    st->canvasWidth = 240;
    st->canvasHeight = 160;
    st->drawOptions = (r.byte() & 0x7) | 0x8000 | ((r.byte() & 1) ? 0x40000000ull : 0) | ((r.byte() & 1) ? 0x100000 : 0);
    ZAVOCANVAS_BeginDraw(w.canvas);
    ZAVOCANVAS_SelectTarget(w.canvas, ZAVOCANVAS_TARGET_MAIN);
    if (_ZAVODRAW_LayoutState(w.draw, w.canvas, st)) {
        auto* d = zavo::render::Draw(w.draw);
        if (r.byte() & 1) {
            d->hscale.viewBegin = r.real();
            d->hscale.viewEnd = r.real();
        }
        ZAVODRAW_HorzScalePrepareDisplayData(w.draw);
        ZAVODRAW_HorzScaleGetDisplayXPos(w.draw, static_cast<int64_t>(r.small()) * 1000);
        ZAVODRAW_DrawHorzScale(w.draw, r.small(), 240 + r.small(), true);
        ZAVODRAW_DrawHorzScaleGrid(w.draw, 0, 240);
        ZAVODRAW_DrawHorzScaleOvelays(w.draw);
        ZAVODRAW_DrawVertScale(w.draw, 1);
        ZAVODRAW_DrawVertScaleGrid(w.draw, 0, 240);
        ZAVODRAW_DrawZeroLineEx(w.draw, 0, 240, 0.05f);
        ZAVODRAW_DrawVertScaleOvelays(w.draw);
    }
    const _ZAVORECT rect{0, 0, 200, 30, 199, 29};
    _ZAVOCANVASFONT font{};
    font.size = 10;
    ZAVODRAWCOMMON_DrawDisplayValue(w.canvas, &rect, &font, r.byte() & 0x3f, kKinds[r.byte() & 7], w.h, r.real());
    ZAVODRAWCOMMON_DrawDurationValue(w.canvas, &rect, &font, r.byte() & 0x3f, 16, w.h, r.real());
    ZAVOCANVAS_SelectTarget(w.canvas, -1);
    ZAVOCANVAS_EndDraw(w.canvas);
    return 0;
}
