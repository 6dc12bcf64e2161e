// The cheap update paths against a full redraw: after random runs of selecting drags, changes of
// the committed selections and hover-only changes, the visible image equals a full redraw of the
// same state, except in the shades that a repainted span cuts at its edges.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "document/state_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_draw.h"

using namespace enginetest;

namespace {

constexpr int kRate = 48000;
constexpr int kShade = 6; // columns of a selection shade

_AUDIOSIGNAL* toneSignal(int64_t n, int channels) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, channels);
    std::vector<float> v(static_cast<size_t>(n * channels));
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(0.7 * std::sin(static_cast<double>(i / channels) * 0.003));
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

// One document drawn on its own canvas.
struct View {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    int w, ht;
    View(int64_t n, int width, int height, uint64_t options) : w(width), ht(height) {
        // The configuration is loaded once: loading it again would call for every draw object's
        // configuration update.
        static const int configured = (GuiApp(), ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f));
        EXPECT_EQ(configured, 1);
        h = ZAVOAUDIO_NewFromSignalEx(toneSignal(n, 2), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, w, ht, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, w, ht);
        draw = ZAVODRAW_Create(h, canvas);
        ZAVODRAW_UpdateConfig(draw);
        _ZAVOSTATE* s = h->state;
        s->canvasWidth = w;
        s->canvasHeight = ht;
        s->drawOptions = options;
        s->viewBegin = 0;
        s->viewEnd = n;
    }
    ~View() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    int update(uint32_t pending = 0) {
        h->state->pendingMask = pending;
        ZAVOCANVAS_BeginDraw(canvas);
        const int r = ZAVODRAW_UpdateDraw(draw, canvas, h->state);
        ZAVOCANVAS_EndDraw(canvas);
        h->state->pendingMask = 0;
        return r;
    }
    QImage image() {
        QImage out = BlankImage(w, ht);
        QPainter p(&out);
        ZAVOCANVAS_Paint(canvas, &p, 0, 0, w, ht);
        return out;
    }
    const _ZAVORECT& audioView() { return zavo::render::Draw(draw)->audioView.scale.area; }
    double seconds(int col) {
        const double step = _ZAVODRAW_MainTimeBase(draw)->step;
        return (ZAVODRAW_ConvertDisplayXtoRealX(draw, col) + step / 2) / kRate;
    }
};

// The editing fields a step changes, copied from one document's state to the other's.
void copyEdits(const _ZAVOSTATE* from, _ZAVOSTATE* to) {
    to->selecting = from->selecting;
    to->selectingKind = from->selectingKind;
    to->selections = from->selections;
    to->trackPositionShown = from->trackPositionShown;
    to->trackX = from->trackX;
    to->trackY = from->trackY;
}

struct Sequence {
    uint64_t options;
    unsigned seed;
};

class CheapFull : public ::testing::TestWithParam<Sequence> {};

TEST_P(CheapFull, VisibleImageEqualsFullRedraw) {
    const Sequence run = GetParam();
    constexpr int64_t kFrames = 4 * kRate;
    View cheap(kFrames, 500, 260, run.options), full(kFrames, 500, 260, run.options);
    ASSERT_EQ(cheap.update(ZAVOSTATE_FULL_CHANGE_MASK), 1);
    const _ZAVORECT av = cheap.audioView();
    ASSERT_GT(av.width, 100);
    std::mt19937 rng(run.seed);
    auto col = [&] { return static_cast<int>(rng() % static_cast<unsigned>(av.width)); };
    // Audio-view columns where a repainted span's edge may have cut a shade since the last repaint
    // of the whole view.
    std::vector<bool> cut(static_cast<size_t>(av.width), false);
    auto cutAround = [&](double seconds) {
        const int c = static_cast<int>(ZAVODRAW_ConvertRealXtoDisplayX(cheap.draw, seconds * kRate));
        for (int x = std::max(0, c - kShade); x <= std::min(av.width - 1, c + kShade); ++x) cut[static_cast<size_t>(x)] = true;
    };
    _ZAVOSTATE* s = cheap.h->state;
    int anchor = col();
    std::string history;
    for (int step = 0; step < 60; ++step) {
        const unsigned kind = rng() % 3;
        std::string what;
        if (kind == 0) {
            // Selecting drag: a new end, or a new anchor now and then.
            const _ZAVOSELECTION before = s->selecting;
            if (rng() % 5 == 0) anchor = col();
            const int end = std::clamp(static_cast<int>(ZAVODRAW_ConvertRealXtoDisplayX(cheap.draw, before.end * kRate)) +
                                           static_cast<int>(rng() % 41) - 20,
                                       0, av.width - 1);
            s->selecting.begin = cheap.seconds(anchor);
            s->selecting.end = cheap.seconds(rng() % 3 == 0 ? col() : end);
            s->selectingKind = 1;
            for (double t : {before.begin, before.end, s->selecting.begin, s->selecting.end}) cutAround(t);
            what = "drag";
        } else if (kind == 1) {
            // Committed selections: add, move or drop one; the drag ends with it.
            if (s->selections.empty() || rng() % 2) {
                const int a = col(), b = col();
                s->selections.push_back({cheap.seconds(std::min(a, b)), cheap.seconds(std::max(a, b)), 0, -1, nullptr, 0});
            } else if (rng() % 2) {
                s->selections.erase(s->selections.begin() + static_cast<long>(rng() % s->selections.size()));
            } else {
                _ZAVOSELECTION& m = s->selections[rng() % s->selections.size()];
                m.end = cheap.seconds(col());
                if (m.end < m.begin) std::swap(m.begin, m.end);
            }
            std::sort(s->selections.begin(), s->selections.end(),
                      [](const _ZAVOSELECTION& x, const _ZAVOSELECTION& y) { return x.begin < y.begin; });
            s->selecting.begin = s->selecting.end = 0;
            std::fill(cut.begin(), cut.end(), false);
            what = "selections";
        } else {
            // Hover only: the pointer's position read-out moves.
            s->trackPositionShown = 1;
            s->trackX = av.x + col();
            s->trackY = av.y + static_cast<int>(rng() % static_cast<unsigned>(av.height));
            what = "hover";
        }
        history += what + "@" + std::to_string(ZAVODRAW_ConvertRealXtoDisplayX(cheap.draw, s->selecting.begin * kRate)) + "-" +
                   std::to_string(ZAVODRAW_ConvertRealXtoDisplayX(cheap.draw, s->selecting.end * kRate)) + " ";
        ASSERT_EQ(cheap.update(), 1) << what;
        copyEdits(s, full.h->state);
        ASSERT_EQ(full.update(ZAVOSTATE_FULL_CHANGE_MASK), 1);
        const QImage a = cheap.image(), b = full.image();
        // The navigator strip is left out: its full redraw does not show the range being dragged.
        const _ZAVORECT nav = zavo::render::Draw(cheap.draw)->navRect;
        int bad = 0, firstX = -1, firstY = -1, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) == b.pixel(x, y)) continue;
                if (x >= nav.x && x < nav.x + nav.width && y >= nav.y && y < nav.y + nav.height) continue;
                const int c = x - av.x;
                if (c >= 0 && c < av.width && cut[static_cast<size_t>(c)]) continue;
                if (bad++ == 0) firstX = x, firstY = y;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        ASSERT_EQ(bad, 0) << "step " << step << " (" << what << "): first at " << firstX << "," << firstY << std::hex << " cheap "
                              << (bad ? a.pixel(firstX, firstY) : 0) << " full " << (bad ? b.pixel(firstX, firstY) : 0)
                              << std::dec << " [" << history << "], within " << x0 << "," << y0 << ".." << x1 << "," << y1;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CheapFull,
                         ::testing::Values(Sequence{0x1, 1}, Sequence{0x1, 3}, Sequence{0x1 | 0x400, 5},
                                           Sequence{0x1 | 0x200 | 0x200000, 6}));

} // namespace
