// Lookups over the last draw's tables: regions by handle, the nearest region edge and selection
// border to a position, and the vertical-scale area of a display channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_selection.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_region.h"

using namespace enginetest;
using zavo::render::DrawObject;
using zavo::render::MakeRect;
using zavo::render::VisibleRegion;

namespace {

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    std::vector<VisibleRegion> table;
    std::vector<_AUDIOREGION*> regions;
    Fixture() {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(ConstantSignal(1000, 1, 1000, 0.0f), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, 64, 64, 1.0);
        draw = ZAVODRAW_Create(h, nullptr);
        // 1000 samples over 1000 columns: a column is a sample.
        h->state->canvasWidth = 1000 + 200;
        h->state->canvasHeight = 300;
        h->state->drawOptions = 0x1 | 0x10 | 0x40;
        h->state->viewBegin = 0;
        h->state->viewEnd = 1000;
        EXPECT_EQ(_ZAVODRAW_LayoutState(draw, canvas, h->state), 1);
    }
    ~Fixture() {
        d()->numVisibleRegions = 0;
        d()->visibleRegions = nullptr;
        for (auto* r : regions)
            AUDIOREGION_Dispose(&r);
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    DrawObject* d() { return zavo::render::Draw(draw); }
    int32_t x0() { return d()->rows.scale.area.x; }
    // Regions given as sample ranges, laid out as the drawing would.
    void setRegions(const std::vector<std::pair<int, int>>& spans) {
        for (auto [b, e] : spans) {
            _AUDIOREGION* r = AUDIOREGION_CreateEx2("r", nullptr, nullptr, 1, (e - b) / 1000.0);
            AUDIOREGION_SetBegin(r, b / 1000.0);
            regions.push_back(r);
            VisibleRegion v;
            v.region = r;
            const int32_t c0 = ZAVODRAW_ConvertRealXtoDisplayX(draw, b),
                          c1 = ZAVODRAW_ConvertRealXtoDisplayX(draw, e);
            v.rect = MakeRect(x0() + c0, 10, c1 - c0 + 1, 20);
            v.text = MakeRect(x0() + c0, 0, 30, 10);
            table.push_back(v);
        }
        d()->visibleRegions = table.data();
        d()->numVisibleRegions = static_cast<int32_t>(table.size());
    }
    const _AUDIOFORMAT* format() { return AUDIOSIGNAL_GetFormatRef(h->signal); }
};

TEST(DrawLookup, NearestRegionEdge) {
    Fixture f;
    EXPECT_EQ(ZAVODRAW_GetNearestVisibleRegionEdgePosition(f.draw, f.format(), 100), -1); // empty table
    EXPECT_EQ(ZAVODRAW_GetNearestVisibleRegionEdgePosition(nullptr, f.format(), 100), -1);
    f.setRegions({{100, 200}, {300, 400}, {500, 500}});
    struct Case {
        int64_t position, expected;
    };
    const Case cases[] = {{90, 100},  {180, 200}, {260, 300}, {340, 300},
                          {390, 400}, {520, 500}, {0, 100},   {999, 500}};
    for (const Case& c : cases)
        EXPECT_EQ(ZAVODRAW_GetNearestVisibleRegionEdgePosition(f.draw, f.format(), c.position), c.expected)
            << c.position;
    // Equally near both edges of a one-column-wide span: the begin wins.
    f.table.clear();
    f.setRegions({{600, 602}});
    const VisibleRegion& v = f.d()->visibleRegions[f.d()->numVisibleRegions - 1];
    EXPECT_EQ(v.rect.right - v.rect.x, 2);
    EXPECT_EQ(ZAVODRAW_GetNearestVisibleRegionEdgePosition(f.draw, f.format(), 601), 600);
}

TEST(DrawLookup, RegionRectsByHandleAndByData) {
    Fixture f;
    f.setRegions({{100, 200}, {300, 400}});
    _ZAVORECT r{};
    EXPECT_TRUE(ZAVODRAW_GetVisibleRegionRect(f.draw, f.regions[1], &r));
    EXPECT_EQ(r.x, f.table[1].rect.x);
    EXPECT_FALSE(ZAVODRAW_GetVisibleRegionRect(f.draw, nullptr, &r));
    EXPECT_FALSE(ZAVODRAW_GetVisibleRegionRect(f.draw, f.regions[1], nullptr));
    // A second handle on the same data is not the drawn handle, but the label editor finds it.
    _AUDIOREGION* other = AUDIOREGION_Reference(f.regions[0]);
    EXPECT_TRUE(ZAVODRAW_GetVisibleMarkerLabelEditRect(f.draw, other, &r));
    EXPECT_EQ(r.width, 30);
    AUDIOREGION_Dispose(&other);
    _AUDIOREGION* stranger = AUDIOREGION_CreateEx2("s", nullptr, nullptr, 1, 1.0);
    EXPECT_FALSE(ZAVODRAW_GetVisibleMarkerLabelEditRect(f.draw, stranger, &r));
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(ZAVODRAW_RegionRect(f.draw, stranger).width, 0);
    AUDIOREGION_Dispose(&stranger);
}

TEST(DrawLookup, NearestSelectionBorderAndScaleArea) {
    Fixture f;
    EXPECT_EQ(ZAVODRAW_GetNearestVisibleSelectionBorderPosition(f.draw, f.format(), 10), -1);
    _ZAVOSELECTION node{};
    _ZAVOSELECTION* s = ZAVOSELECTION_Define(&node, 0.25, 0.5);
    ASSERT_NE(s, nullptr);
    auto& rec = f.d()->selectionHandles[0];
    rec.selection = s;
    rec.span = MakeRect(f.x0() + 250, 0, 251, 100);
    f.d()->numSelectionHandles = 1;
    EXPECT_EQ(ZAVODRAW_GetNearestVisibleSelectionBorderPosition(f.draw, f.format(), 300), 250);
    EXPECT_EQ(ZAVODRAW_GetNearestVisibleSelectionBorderPosition(f.draw, f.format(), 480), 500);
    f.d()->numSelectionHandles = 0;

    _ZAVORECT r{};
    double y1 = 0, height = 0;
    ASSERT_TRUE(ZAVODRAW_GetAreaVertScale(f.draw, 0, &r, &y1, &height));
    EXPECT_EQ(y1, r.y);
    EXPECT_EQ(height, r.height);
    EXPECT_FALSE(ZAVODRAW_GetAreaVertScale(f.draw, ZAVODRAW_NumAreaRecords(f.draw), &r, &y1, &height));
    EXPECT_FALSE(ZAVODRAW_GetAreaVertScale(f.draw, -1, &r, &y1, &height));
}

} // namespace
