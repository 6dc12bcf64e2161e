// Editor states built from bytes (views reversed, negative or past the end, huge or zero canvas
// sizes, non-finite values and shares, any draw-option bits, strips taller than the canvas), then a
// full update of a small document and a cheap one after it: never a crash, and the draw object
// stays within its bound.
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
        static char name[] = "drawstate_fuzz";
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
        x->canvas = ZAVOCANVAS_CreateCanvasEx(0, 96, 64, 1.0);
        ZAVOCANVAS_ResizeCanvas(x->canvas, 96, 64);
        x->draw = ZAVODRAW_Create(x->h, x->canvas);
        ZAVODRAW_UpdateConfig(x->draw);
        x->pristine = *x->h->state;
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
    s->drawOptions = b.take<uint64_t>();
    s->canvasWidth = b.size();
    s->canvasHeight = b.size();
    s->viewportHeight = b.size();
    s->secondLayoutHeight = b.size();
    s->viewBegin = b.position();
    s->viewEnd = b.position();
    s->limitedBegin = b.position();
    s->limitedEnd = b.position();
    s->verticalMin = b.real();
    s->verticalMax = b.real();
    s->spectralMin = b.real();
    s->spectralMax = b.real();
    s->levelGuides = b.real();
    s->waveformHeight = static_cast<float>(b.real());
    s->powerGraphHeight = static_cast<float>(b.real());
    s->gainChange = static_cast<float>(b.real());
    s->levelGuideHighlighted[1] = b.take<int8_t>();
    s->levelGuidesHighlight = b.take<uint8_t>() & 1;
    s->vScaleKind = b.take<uint8_t>() % 6;
    s->sScaleKind = b.take<uint8_t>() % 6;
    s->hScaleKind = b.take<uint8_t>() % 8;
    s->channelMask = b.take<uint64_t>();
    s->selecting.begin = b.real();
    s->selecting.end = b.real();
    s->selectingKind = b.take<uint8_t>() % 5;
    const int selections = b.take<uint8_t>() % 4;
    for (int i = 0; i < selections; ++i) s->selections.push_back({b.real(), b.real(), 1, -1, nullptr, 0});
    s->quickBox = {b.size(), b.size(), b.size(), b.size()};
    s->trackPositionShown = b.take<uint8_t>() & 1;
    s->pendingMask = b.take<uint32_t>() | ZAVOSTATE_FULL_CHANGE_MASK;

    ZAVOCANVAS_BeginDraw(w.canvas);
    const int full = ZAVODRAW_UpdateDraw(w.draw, w.canvas, s);
    // A cheap update after it: the selecting range moves.
    s->pendingMask = 0;
    s->selecting.end = b.real();
    const int cheap = ZAVODRAW_UpdateDraw(w.draw, w.canvas, s);
    ZAVOCANVAS_EndDraw(w.canvas);
    if ((full != 0 && full != 1) || (cheap != 0 && cheap != 1)) std::abort();
    // Time bases, the state copy and the display data stay bounded by the largest canvas.
    if (ZAVODRAW_SizeInMemory(w.draw) > (int64_t{64} << 20)) std::abort();
    QImage out(96, 64, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&out);
        ZAVODRAW_PaintEx(w.draw, &p, 0, 0, 96, 64, b.take<uint8_t>() & 1);
    }
    *s = w.pristine;
    return 0;
}
