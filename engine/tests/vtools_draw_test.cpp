// Painting an open tool's controls, by pixel probes: narrow bodies draw nothing, the cut's faint
// body without outside shading, dense dots while the pasted layer is active, trim arrows only past
// 8 pixels, and side toolbars that do not fit beside the tool emptied.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "overlay_fixture.h"
#include "zavo/zavo_vtools.h"
#include "zavo/zavo_vtools_draw.h"

using namespace ovltest;
using Controls = _ZAVOVISUALTOOLSCONTROLS;

// Stand-ins for the toolbar services: slots 18 to 21 are tool toolbars, 18 above the tool, 19 under
// it, 20 and 21 side bars 40 wide and 100 high.
extern "C" {
int ZAVOCONFIG_ToolbarKind(int toolbar) { return toolbar >= 18 && toolbar <= 21 ? 512 : 0; }
_ZAVORECT* ZAVODRAW_MakeToolbarRect(_ZAVORECT* out, void*, int toolbar, const _ZAVORECT* area) {
    int w = 40, h = 100, y = area->y + 30;
    if (toolbar == 18) w = 80, h = 20, y = area->y + 2;
    if (toolbar == 19) w = 80, h = 20, y = area->bottom - 22;
    *out = _ZAVORECT{area->x, y, w, h, area->x + w, y + h};
    return out;
}
bool ZAVOAUDIO_IsToolbarVisible(_ZAVOAUDIO*, int) { return true; }
}

namespace {

_ZAVORECT R(int x, int y, int w, int h) { return _ZAVORECT{x, y, w, h, x + w, y + h}; }

struct DrawFixture : Fixture {
    DrawFixture() : Fixture(600, 300) {}
    // Lays out with a tool of a kind and then sets the first waveform channel's control rectangles.
    zavo::render::DrawChannel& open(int kind, uint32_t layers, const Controls& c) {
        _ZAVOVISUALTOOLS vt{};
        ZAVOVISUALTOOLS_Clear(&vt);
        vt.kind = static_cast<uint32_t>(kind);
        vt.layers = layers;
        h->state->vtParams = vt;
        h->state->visualToolKind = kind;
        EXPECT_EQ(layout(0x1, kGray), 1);
        // Opaque shading and curve colours, whatever the profile holds.
        if (d()->config) {
            d()->config->crossfadeBackground = 0xff0000ffu;
            d()->config->crossfadeCurve = 0xff00ff00u;
            d()->config->visualToolsBorder = 0xffff0000u;
        }
        for (int i = 0; i < d()->numDisplay; ++i) std::memset(d()->channels[i].toolAreas, 0, sizeof(Controls));
        zavo::render::DrawChannel& ch = d()->channels[0];
        EXPECT_EQ(ch.kind, ZAVODRAW_KIND_WAVEFORM);
        std::memcpy(ch.toolAreas, &c, sizeof c);
        return ch;
    }
    // Pixels of a rectangle that differ from the gray background.
    int changed(const QImage& img, const _ZAVORECT& r) {
        int n = 0;
        for (int y = r.y; y < r.bottom; ++y)
            for (int x = r.x; x < r.right; ++x)
                if (img.pixel(x, y) != kGray) ++n;
        return n;
    }
};

TEST(ToolDrawing, StyleTableAndKindConversion) {
    _ZAVOVISUALTOOLS vt{};
    ZAVOVISUALTOOLS_Clear(&vt);
    vt.kind = 6;
    struct Case {
        uint32_t layers;
        int layer, channel;
        float alpha, width;
    } cases[] = {
        {0x10, 1, 2, 1.0f, 2.0f}, {0x00, 1, 2, 0.7f, 2.0f}, {0x10, 1, 1, 0.8f, 1.5f}, {0x40, 1, 1, 0.4f, 1.5f},
        {0x00, 1, 1, 0.2f, 1.5f}, {0x02, 2, 1, 0.4f, 1.5f}, {0x01, 2, 1, 0.2f, 1.5f}, {0x00, 3, 1, 1.0f, 1.5f},
    };
    for (const Case& c : cases) {
        vt.layers = c.layers;
        float a = -1, w = -1;
        ASSERT_EQ(ZAVODRAW_GetVisualToolsControlsStyle(&vt, c.layer, c.channel, &a, &w), 1);
        EXPECT_FLOAT_EQ(a, c.alpha) << c.layers << " " << c.layer << " " << c.channel;
        EXPECT_FLOAT_EQ(w, c.width);
    }
    EXPECT_EQ(ZAVODRAW_GetVisualToolsControlsStyle(&vt, 1, 1, nullptr, nullptr), 1);
    EXPECT_EQ(ZAVODRAW_GetVisualToolsControlsStyle(nullptr, 1, 1, nullptr, nullptr), 0);
    const int kinds[][2] = {{0, 0}, {1, 1536}, {4, 1536}, {5, 2560}, {6, 0}, {8, 0}, {-1, 0}};
    for (const auto& k : kinds) EXPECT_EQ(ZAVODRAW_ConvertFromVisualToolsKind(k[0]), k[1]);
    EXPECT_EQ(ZAVODRAW_DrawVisualToolsBackgrounds(nullptr, 0, 0), 0);
    EXPECT_EQ(ZAVODRAW_DrawCrossfadeControls(nullptr), 0);
    EXPECT_EQ(ZAVODRAW_DrawAudioDuckingControls(nullptr), 0);
    EXPECT_EQ(ZAVODRAW_DrawVisualToolsToolbars(nullptr), 1);
}

TEST(ToolDrawing, BackgroundsCutAndPastedShading) {
    DrawFixture f;
    const _ZAVORECT left = R(20, 40, 60, 40), body = R(100, 40, 60, 40), right = R(200, 40, 60, 40);
    Controls c{};
    c.leftOutside = left;
    c.rightOutside = right;
    c.body = body;
    c.hull = body;
    struct Case {
        int kind;
        uint32_t layers;
        int minOutside, maxOutside; // changed pixels of 2400 outside
        bool darkBody;
    } cases[] = {
        {4, 1, 2400, 2400, false}, // solid shading
        {8, 1, 0, 0, true},        // a cut: faint body, nothing outside
        {6, 2, 1800, 2400, false}, // pasted layer active: dense dots
        {6, 1, 1, 1200, false},    // own layer active: crossed hatching
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.kind * 10 + static_cast<int>(tc.layers));
        f.open(tc.kind, tc.layers, c);
        ASSERT_EQ(ZAVODRAW_DrawVisualToolsBackgrounds(f.draw, 0, 0), 1);
        const QImage img = f.image();
        const int n = f.changed(img, left);
        EXPECT_GE(n, tc.minOutside);
        EXPECT_LE(n, tc.maxOutside);
        EXPECT_EQ(f.changed(img, right), n);
        const QRgb inBody = img.pixel(130, 60);
        if (tc.darkBody) {
            EXPECT_LT(qRed(inBody), 0x80);
            EXPECT_GT(qRed(inBody), 0x70);
        } else {
            EXPECT_EQ(inBody, kGray);
        }
    }
}

TEST(ToolDrawing, NarrowBodyDrawsNoCrossfadeControls) {
    DrawFixture f;
    for (int w : {2, 40}) {
        SCOPED_TRACE(w);
        Controls c{};
        c.hull = R(90, 30, 80, 120);
        c.body = R(100, 40, w, 100);
        c.fadeInCurveArea = R(100, 40, w, 50);
        c.fadeInCurveAreaLower = R(100, 90, w, 50);
        c.firstEdgeHandle = R(95, 41, 10, 98);
        c.secondEdgeHandle = R(100 + w - 1, 41, 10, 98);
        f.open(3, 1, c);
        ASSERT_EQ(ZAVODRAW_DrawCrossfadeControls(f.draw), 1);
        const int n = f.changed(f.image(), c.hull);
        if (w <= 2)
            EXPECT_EQ(n, 0);
        else
            EXPECT_GT(n, 40);
    }
}

TEST(ToolDrawing, TrimArrowsOnlyPastEightPixels) {
    DrawFixture f;
    // The probe lies between the start line and the handle, where only an outward arrow draws.
    const _ZAVORECT probe = R(194, 45, 4, 16);
    for (int gap : {8, 20}) {
        SCOPED_TRACE(gap);
        Controls c{};
        c.hull = R(80, 30, 300, 120);
        c.body = R(100, 40, 250, 100);
        c.pastedStartTrimHandle = R(200, 41, 4, 98);
        c.pastedStartLine = R(200 - gap, 41, 150, 98);
        f.open(6, 1, c);
        ASSERT_EQ(ZAVODRAW_DrawAudioDuckingControls(f.draw), 1);
        const QImage img = f.image();
        if (gap <= 8)
            EXPECT_EQ(f.changed(img, probe), 0);
        else
            EXPECT_GT(f.changed(img, probe), 5);
        // The inward arrows are drawn either way.
        EXPECT_GT(f.changed(img, R(203, 48, 5, 10)), 5);
    }
}

TEST(ToolDrawing, SideToolbarThatDoesNotFitIsEmptied) {
    DrawFixture f;
    Controls c{};
    f.open(4, 1, c);
    const _ZAVORECT view = f.audioView();
    for (int x : {view.x + 20, view.x + 250}) {
        SCOPED_TRACE(x);
        Controls wide{};
        wide.body = R(x, view.y + 10, 10, 200);
        std::memcpy(f.d()->toolRects, &wide, sizeof wide);
        for (int t = 18; t <= 21; ++t) f.h->state->toolbars[static_cast<size_t>(t)][0] = 0;
        ASSERT_EQ(ZAVODRAW_DrawVisualToolsToolbars(f.draw), 1);
        const _ZAVORECT& left = f.d()->toolbarRects[20];
        const _ZAVORECT& right = f.d()->toolbarRects[21];
        EXPECT_EQ(right.width, 40);
        EXPECT_GT(right.x, wide.body.x + 7);
        if (x == view.x + 20) {
            EXPECT_EQ(left.width, 0); // at the view's left end it would cover the tool
        } else {
            EXPECT_EQ(left.width, 40);
            EXPECT_EQ(left.right, wide.body.x - 18);
        }
        // The top toolbar is kept inside the view.
        EXPECT_GE(f.d()->toolbarRects[18].x, view.x + 8);
    }
}

} // namespace
