// The navigator strip: its view window, selections in its rows (inactive rows of a thin strip) and
// the cheap repaint of a dragged selection against a full repaint of the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "regiondraw_fixture.h"

using namespace rdtest;

namespace {

constexpr uint64_t kBase = kWave | kNoVScale | kNoMargins | kNoHScale;

bool rowBlank(const QImage& img, const _ZAVORECT& r) {
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (qAlpha(img.pixel(x, y)) != 0) return false;
    return true;
}

} // namespace

TEST(Navigator, WindowAndOptions) {
    // Both options off: every function answers 1 and paints nothing.
    {
        Fixture f;
        ASSERT_EQ(f.layout(kBase, 0, 500), 1);
        f.begin();
        EXPECT_EQ(ZAVODRAW_UpdateNavigator(f.draw), 1);
        EXPECT_EQ(f.d()->navPosition, 0);
        EXPECT_EQ(ZAVODRAW_DrawNavigatorState(f.draw), 1);
        EXPECT_EQ(ZAVODRAW_UpdateNavigatorSelecting(f.draw, f.st()), 1);
        EXPECT_EQ(ZAVODRAW_UpdateNavigatorSelecting(f.draw, nullptr), 1);
        EXPECT_TRUE(enginetest::IsBlank(f.end()));
        EXPECT_EQ(ZAVODRAW_DrawNavigatorState(nullptr), 0);
        EXPECT_EQ(ZAVODRAW_UpdateNavigatorSelecting(nullptr, nullptr), 0);
    }
    // No samples: the window is the whole strip, so nothing is dimmed.
    {
        Fixture f(0);
        ASSERT_EQ(f.layout(kBase | kNavAbove), 1);
        ASSERT_EQ(ZAVODRAW_UpdateNavigator(f.draw), 1);
        EXPECT_EQ(ZAVOUTIL_CompareRect(&f.d()->navWindow, &f.d()->navArea), 1);
        f.d()->config->waveformInactiveOverlay = 0xff0000ffu;
        f.begin();
        EXPECT_EQ(ZAVODRAW_DrawNavigatorState(f.draw), 1);
        EXPECT_TRUE(enginetest::IsBlank(f.end()));
    }
    // A view ending at the last sample puts the window's right edge at the strip's.
    {
        Fixture f(10000);
        ASSERT_EQ(f.layout(kBase | kNavBelow, 2500, 10000), 1);
        ASSERT_EQ(ZAVODRAW_UpdateNavigator(f.draw), 1);
        const _ZAVORECT& w = f.d()->navWindow;
        const _ZAVORECT& a = f.d()->navArea;
        EXPECT_EQ(w.x + w.width, a.x + a.width);
        EXPECT_EQ(w.x, a.x + ZAVODRAW_ConvertNavigatorRealXtoDisplayX(f.draw, 2500));
        EXPECT_EQ(w.y, a.y);
        EXPECT_EQ(w.height, a.height);
    }
}

// A strip 5 pixels high shows selections also in rows of inactive channels, 20 % more opaque; at 6
// pixels only active rows show them.
TEST(Navigator, ThinStripShowsInactiveRows) {
    for (int height : {5, 6}) {
        Fixture f(1000, 2);
        AUDIOSIGNAL_DisableChannel(ZAVOAUDIO_GetAudioSignal(f.h), 1);
        f.st()->viewportHeight = height;
        ZAVOAUDIO_SelectAudioEx(f.h, 200, 600, -1, 0);
        ASSERT_EQ(f.layout(kBase | kNavAbove), 1);
        ASSERT_EQ(f.d()->navArea.height, height);
        f.d()->config->selection = 0x80ff0000u;
        f.d()->config->waveformInactiveOverlay = 0;
        ZAVODRAW_UpdateNavigator(f.draw);
        f.begin();
        EXPECT_EQ(ZAVODRAW_DrawNavigatorState(f.draw), 1);
        const QImage img = f.end();
        const int n = f.d()->numChannels;
        ASSERT_EQ(n, 2);
        const _ZAVORECT active = f.d()->channels[2 * n].area.scale.area;
        const _ZAVORECT inactive = f.d()->channels[2 * n + 1].area.scale.area;
        const int x = f.d()->navArea.x + ZAVODRAW_ConvertNavigatorRealXtoDisplayX(f.draw, 400);
        const int activeAlpha = qAlpha(img.pixel(x, active.y));
        const int inactiveAlpha = qAlpha(img.pixel(x, inactive.y));
        if (height == 5) {
            EXPECT_NEAR(activeAlpha, 128 + 51, 3);
            EXPECT_NEAR(inactiveAlpha, 128 + 51, 3);
        } else {
            EXPECT_NEAR(activeAlpha, 128, 3);
            EXPECT_EQ(inactiveAlpha, 0);
            EXPECT_TRUE(rowBlank(img, inactive));
        }
    }
}

// After random drags the cheaply repainted strip equals a full repaint of the same state, except
// within the 6-column shades at the edges of a repainted span.
TEST(Navigator, CheapEqualsFull) {
    Fixture f(4000, 1, 400, 120);
    ZAVOAUDIO_SelectAudioEx(f.h, 400, 900, -1, 0);
    ZAVOAUDIO_SelectAudioEx(f.h, 2500, 3000, -1, 0x0);
    f.st()->viewportHeight = 30;
    ASSERT_EQ(f.layout(kBase | kNavAbove, 1000, 2000), 1);
    auto* d = f.d();
    d->config->selection = 0x8000ff00u;
    d->config->selectionAdd = 0x80ff0000u;
    d->config->waveformInactiveOverlay = 0x60000000u;
    ZAVODRAW_UpdateNavigator(f.draw);
    const _ZAVORECT na = d->navArea;
    // The memory image: a pattern under the strip.
    f.begin();
    ZAVOCANVAS_SelectTarget(f.canvas, ZAVOCANVAS_TARGET_MEMORY);
    for (int x = 0; x < na.width; x += 7) {
        ZAVOCANVAS_SelectColor(f.canvas, 0xff000000u | static_cast<uint32_t>(x * 2654435761u & 0xffffff));
        ZAVOCANVAS_FillRect(f.canvas, 0, static_cast<float>(na.x + x), static_cast<float>(na.y), 7.0f,
                            static_cast<float>(na.height));
    }
    ZAVOCANVAS_SelectTarget(f.canvas, ZAVOCANVAS_TARGET_MAIN);
    auto full = [&] {
        ZAVOCANVAS_MoveBlock2(f.canvas, ZAVOCANVAS_TARGET_MEMORY, na.x, na.y, na.width, na.height,
                              ZAVOCANVAS_TARGET_MAIN, na.x, na.y);
        ZAVODRAW_DrawNavigatorState(f.draw);
        ZAVODRAW_UpdateNavigatorSelecting(f.draw, nullptr);
    };
    d->last->selecting = _ZAVOSELECTION{};
    d->last->selecting.track = -1;
    full();
    f.end();
    _ZAVOSTATE* next = ZAVOSTATE_CreateCopy(nullptr, f.st());
    ASSERT_NE(next, nullptr);
    std::mt19937 rng(7);
    const double rate = 48000.0;
    for (int step = 0; step < 12; ++step) {
        const int64_t b = std::uniform_int_distribution<int64_t>(0, 3900)(rng);
        const int64_t e = b + std::uniform_int_distribution<int64_t>(1, 1500)(rng);
        next->selecting = _ZAVOSELECTION{b / rate, std::min<int64_t>(e, 4000) / rate, 1, -1, nullptr, 0};
        next->selectingKind = 1;
        // The span the cheap update repaints: the drawn range's columns.
        const _ZAVOSELECTION old = d->last->selecting;
        const int oa = ZAVODRAW_ConvertNavigatorRealXtoDisplayX(f.draw, static_cast<double>(ZAVOSELECTION_GetBegin(f.h, &old)));
        const int ob = ZAVODRAW_ConvertNavigatorRealXtoDisplayX(f.draw, static_cast<double>(ZAVOSELECTION_GetEnd(f.h, &old)));
        f.begin();
        EXPECT_EQ(ZAVODRAW_UpdateNavigatorSelecting(f.draw, next), 1);
        const QImage cheap = f.end();
        d->last->selecting = next->selecting;
        d->last->selectingKind = next->selectingKind;
        f.begin();
        full();
        const QImage whole = f.end();
        EXPECT_FALSE(enginetest::IsBlank(whole));
        int differing = 0;
        for (int y = na.y; y < na.y + na.height; ++y)
            for (int x = na.x; x < na.x + na.width; ++x) {
                const int col = x - na.x;
                if (std::abs(col - oa) <= 6 || std::abs(col - ob) <= 6) continue;
                if (cheap.pixel(x, y) != whole.pixel(x, y)) ++differing;
            }
        EXPECT_EQ(differing, 0) << "step " << step;
    }
    ZAVOSTATE_Destroy(next);
}
