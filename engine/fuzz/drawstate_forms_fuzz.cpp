// Editor states whose spectrogram settings, scale kinds and ranges and read-out fields come from
// bytes (FFT lengths odd, huge or negative, windows past the FFT, ranges inverted, empty, past half
// the rate or not finite, unknown kinds, note values of zero, long views in the sample kind), then a
// full update of a small document with every form shown and a cheap one after it: never a crash,
// and the draw object stays within its bound.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "document/document_internal.h"
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_draw.h"

#include "drawstate_bytes.h"

namespace {

using drawfuzz::Bytes;
using drawfuzz::kFrames;
using drawfuzz::kRate;


// Spectrogram-sized integers: the bounds and just past them, odd, negative and huge values.
int32_t setting(Bytes& b) {
    static const int32_t menu[] = {0, 1, 2, 31, 32, 255, 256, 1024, 8191, 8192, 65536, 131072, 1 << 25, -1, -256,
                                   INT32_MAX, INT32_MIN, 10, 11, 512};
    const uint8_t c = b.take<uint8_t>();
    return c < 200 ? menu[c % 20] : b.take<int32_t>();
}

struct World {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    _ZAVOSTATE pristine;
};

World& world() {
    static World* w = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "drawstate_forms_fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f);
        auto* x = new World();
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=2", kRate);
        std::vector<float> v(static_cast<size_t>(kFrames * 2));
        for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(static_cast<double>(i) * 0.01) * 0.8f;
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, v.data(), kFrames);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        x->h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        x->canvas = ZAVOCANVAS_CreateCanvasEx(0, 160, 120, 1.0);
        ZAVOCANVAS_ResizeCanvas(x->canvas, 160, 120);
        x->draw = ZAVODRAW_Create(x->h, x->canvas);
        ZAVODRAW_UpdateConfig(x->draw);
        x->pristine = *x->h->state;
        // Waveform, spectrogram and power forms, scales, time displays and the position read-out.
        x->pristine.drawOptions = 0x7;
        x->pristine.canvasWidth = 160;
        x->pristine.canvasHeight = 120;
        x->pristine.viewBegin = 0;
        x->pristine.viewEnd = kFrames;
        return x;
    }();
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    if (!w.draw || !w.canvas) std::abort();
    _ZAVOSTATE* s = w.h->state;
    *s = w.pristine;
    Bytes b{data, size};
    // Most of the option bits stay as set; the bytes may add some.
    s->drawOptions |= b.take<uint32_t>() & 0x0FFFFFFF;
    s->viewBegin = b.position();
    s->viewEnd = b.position();
    auto& sp = s->spectrogram;
    sp.fftLength = setting(b);
    sp.windowSize = setting(b);
    sp.windowKind = setting(b);
    sp.colorScheme = setting(b);
    sp.dynamicRange = b.real();
    sp.preEmphasis = b.real();
    sp.preEmphasisOn = b.take<uint8_t>();
    sp.normalize = b.take<uint8_t>();
    sp.invert = b.take<uint8_t>();
    s->hScaleKind = setting(b);
    s->vScaleKind = setting(b);
    s->sScaleKind = setting(b);
    s->verticalMin = b.real();
    s->verticalMax = b.real();
    s->spectralMin = b.real();
    s->spectralMax = b.real();
    s->powerTop = b.real();
    s->powerBottom = b.real();
    s->vScaleSelBegin = b.real();
    s->vScaleSelEnd = b.real();
    s->sScaleSelBegin = b.real();
    s->sScaleSelEnd = b.real();
    s->gainChange = static_cast<float>(b.real());
    s->levelGuides = b.real();
    s->frameDuration = b.real();
    s->smpteFps = setting(b);
    s->beats.bpm = b.real();
    s->beats.beatsPerBar = setting(b);
    s->beats.note = setting(b);
    s->timelineOffset = b.position();
    s->trackPositionShown = b.take<uint8_t>() & 1;
    s->trackX = b.size();
    s->trackY = b.size();
    for (int c = 0; c < 5; ++c) s->cursors[c].position = b.position();
    s->pendingMask = ZAVOSTATE_FULL_CHANGE_MASK;

    ZAVOCANVAS_BeginDraw(w.canvas);
    const int full = ZAVODRAW_UpdateDraw(w.draw, w.canvas, s);
    // A cheap update after it: the pointer and the scale selection move.
    s->pendingMask = 0;
    s->trackX = b.size();
    s->vScaleSelEnd = b.real();
    const int cheap = ZAVODRAW_UpdateDraw(w.draw, w.canvas, s);
    ZAVOCANVAS_EndDraw(w.canvas);
    if ((full != 0 && full != 1) || (cheap != 0 && cheap != 1)) std::abort();
    if (ZAVODRAW_SizeInMemory(w.draw) > (int64_t{256} << 20)) std::abort();
    QImage out(160, 120, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&out);
        ZAVODRAW_PaintEx(w.draw, &p, 0, 0, 160, 120, 0);
    }
    *s = w.pristine;
    return 0;
}
