// Overlays of the draw object: slider values of toolbar controls, the quick box, cursor lines and
// the pixels they save, label-box placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay_fixture.h"

using namespace ovltest;

namespace {

constexpr uint64_t kWave = 0x1, kNavAbove = 0x200, kNavBelow = 0x400, kMarkers = 0x200000;

TEST(Overlays, SliderValueAndThumb) {
    Fixture f;
    ASSERT_EQ(f.layout(kWave), 1);
    auto* d = f.d();
    ZAVOCANVAS_IMAGE thumb = ZAVOCANVAS_CreateImage(f.canvas, 12, 12);
    ASSERT_NE(thumb, nullptr);
    d->config->sliderPieces[ZAVOCONFIG_SLIDER_THUMB] = thumb;
    d->controlRects[3][5] = zavo::render::MakeRect(100, 10, 80, 16); // right 179
    struct Case {
        int toolbar, index, x;
        double value;
    };
    // Half the thumb from each edge: 106 and 180 - 6 = 174.
    const std::vector<Case> cases = {{3, 5, 106, 0.0}, {3, 5, 105, 0.0}, {3, 5, 174, 1.0}, {3, 5, 175, 1.0},
                                     {3, 5, 140, 0.5}, {22, 5, 140, 0.0}, {3, -1, 140, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ZAVODRAW_EditControlSliderValue(f.draw, c.toolbar, c.index, c.x), c.value) << c.x;
    EXPECT_DOUBLE_EQ(ZAVODRAW_EditControlSliderValue(nullptr, 3, 5, 140), 0.0);
    // Value 0.5: thumb from 100 + trunc(68 * 0.5) = 134, covering 135..146.
    for (const auto& [x, over] : std::vector<std::pair<int, bool>>{{134, false}, {135, true}, {146, true}, {147, false}})
        EXPECT_EQ(ZAVODRAW_EditControSliderOverThumb(f.draw, 3, 5, x, 0.5), over) << x;
    d->config->sliderPieces[ZAVOCONFIG_SLIDER_THUMB] = nullptr;
    ZAVOCANVAS_DestroyImage(thumb);
}

TEST(Overlays, QuickBoxNeedsARowAtItsStart) {
    Fixture f(600, 300, 2);
    ASSERT_EQ(f.layout(kWave), 1);
    const _ZAVORECT r0 = f.row(0), r1 = f.row(1);
    ASSERT_GT(r1.y, r0.bottom + 1); // a gap between the rows
    const int gap = r0.bottom + 1;
    struct Case {
        const char* name;
        _ZAVORECT box;
        int areaCoords, result;
        _ZAVORECT want;
    };
    const std::vector<Case> cases = {
        {"start in the first row, clipped to it", {50, r0.y + 5, 0, 0, 20, r1.bottom}, 0, 1,
         zavo::render::MakeRect(20, r0.y + 5, 31, r0.bottom - r0.y - 4)},
        {"start in the second row, area coordinates", {30, r1.y + 2, 0, 0, 40, r1.y + 6}, 1, 1,
         zavo::render::MakeRect(30 - r1.x, 2, 11, 5)},
        {"start in the gap", {50, gap, 0, 0, 60, r1.y + 5}, 0, 0, {}},
    };
    for (Case c : cases) {
        c.box.width = c.box.right - c.box.x;
        c.box.height = c.box.bottom - c.box.y;
        _ZAVORECT out{};
        EXPECT_EQ(ZAVODRAW_AdjustQuickBox(f.draw, &c.box, &out, c.areaCoords), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(out.x, c.want.x) << c.name;
            EXPECT_EQ(out.y, c.want.y) << c.name;
            EXPECT_EQ(out.right, c.want.right) << c.name;
            EXPECT_EQ(out.bottom, c.want.bottom) << c.name;
        } else {
            EXPECT_EQ(ZAVODRAW_ShowQuickBox(f.draw, &c.box), 0) << c.name;
        }
    }
}

TEST(Overlays, CursorSavesItsBand) {
    struct Case {
        const char* name;
        uint8_t shadow, border;
        int width;
    };
    const std::vector<Case> cases = {{"shadow", 1, 0, 13}, {"border", 1, 1, 5}, {"plain", 0, 0, 5}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_EQ(f.layout(kWave), 1);
        auto* cfg = f.d()->config;
        cfg->cursorDrawShadow[0] = c.shadow;
        cfg->cursorDrawBorder[0] = c.border;
        cfg->cursorDrawSlider[0] = 0;
        f.last()->cursors[0].visible = true;
        f.last()->cursors[0].position = f.inside(200);
        ASSERT_EQ(_ZAVODRAW_DrawCursor(f.draw, 0), 1) << c.name;
        // Paint everything over, then take the saved pixels back: the band comes back black.
        f.fill(ZAVOCANVAS_TARGET_MAIN, kRed);
        ASSERT_EQ(ZAVOCANVAS_RestoreOverlay(f.canvas), 1);
        const QImage img = f.image();
        const int y = f.row(0).y + 10, x = f.audioView().x + 200;
        int black = 0;
        for (int i = 0; i < img.width(); ++i) black += img.pixel(i, y) == qRgb(0, 0, 0) ? 1 : 0;
        EXPECT_EQ(black, c.width) << c.name;
        EXPECT_EQ(img.pixel(x - c.width / 2, y), qRgb(0, 0, 0)) << c.name;
    }
}

TEST(Overlays, CursorLineAndNavigator) {
    for (const uint64_t nav : {kNavAbove, kNavBelow}) {
        Fixture f(600, 300);
        ASSERT_EQ(f.layout(kWave | nav | kMarkers), 1);
        auto* d = f.d();
        ASSERT_GT(d->markers.scale.area.height, 0);
        auto* cfg = d->config;
        cfg->cursorDrawShadow[0] = cfg->cursorDrawBorder[0] = cfg->cursorDrawSlider[0] = 0;
        cfg->cursorActive[0] = kGreen;
        f.last()->cursors[0].visible = true;
        f.last()->cursors[0].position = f.inside(200);
        ASSERT_EQ(_ZAVODRAW_DrawCursor(f.draw, 0), 1);
        const QImage img = f.image();
        const int x = f.audioView().x + 200;
        const QRgb green = qRgb(0, 255, 0);
        // Below: the line starts at the frame's top and keeps off the markers area above it.
        EXPECT_EQ(img.pixel(x, d->frame.y), green) << nav;
        EXPECT_EQ(img.pixel(x, d->markers.scale.area.y) == green, nav == kNavAbove) << nav;
    }
}

TEST(Overlays, LabelPlacement) {
    Fixture f;
    ASSERT_EQ(f.layout(kWave), 1);
    ASSERT_GT(f.d()->audioWidth, 480);
    const int av = f.audioView().x;
    struct Case {
        const char* name;
        int width, left, right, anchor;
        uint32_t flags;
        int result, side, x;
    };
    const std::vector<Case> cases = {
        {"anchor near the right: right side", 60, 100, 400, 390, 0, 1, 2, 332},
        {"anchor near the left: left side", 60, 100, 400, 110, 0, 1, 1, 108},
        {"reversed", 60, 100, 400, 390, 0x20, 1, 1, 108},
        {"too wide for the view", 600, 100, 400, 390, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        _ZAVORECT out{};
        int side = -1;
        ASSERT_EQ(ZAVODRAW_EvalOverlayRect(f.draw, c.width, 0, 20, c.left, c.right, c.anchor, c.flags, &out, nullptr,
                                           &side), c.result) << c.name;
        if (!c.result) continue;
        EXPECT_EQ(side, c.side) << c.name;
        EXPECT_EQ(out.x - av, c.x) << c.name;
        EXPECT_EQ(out.y, f.row(0).y + 8) << c.name;
    }
}

} // namespace

namespace {

TEST(Overlays, ZoomLimitHandlesKeepTheirRectangles) {
    Fixture f;
    ASSERT_EQ(f.layout(kWave), 1);
    auto* d = f.d();
    ASSERT_GT(d->zoomZones[0].height, 0);
    f.h->state->limitedBegin = f.inside(100);
    f.h->state->limitedEnd = f.inside(300);
    const int av = f.audioView().x;
    struct Case {
        int side, x;
    };
    for (const Case& c : std::vector<Case>{{1, av + 100}, {2, av + 300 - 8}}) {
        ASSERT_EQ(_ZAVODRAW_DrawZoomLimitHandle(f.draw, c.side), 1) << c.side;
        const _ZAVORECT& r = d->zoomHandles[c.side - 1];
        EXPECT_EQ(r.x, c.x) << c.side;
        EXPECT_EQ(r.width, 9) << c.side;
        EXPECT_EQ(r.y, d->zoomZones[c.side - 1].y) << c.side;
        EXPECT_EQ(r.height, d->zoomZones[c.side - 1].height) << c.side;
    }
    EXPECT_EQ(_ZAVODRAW_DrawZoomLimitHandle(f.draw, 3), 0);
    EXPECT_EQ(_ZAVODRAW_DrawZoomLimitHandle(nullptr, 1), 0);
}

} // namespace
