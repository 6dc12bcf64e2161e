// Selection painting: layers with shades and boundary stripes, the cheap repaint of a dragged
// range, the handle table on the horizontal scale.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlay_fixture.h"

using namespace ovltest;

namespace {

constexpr uint64_t kWave = 0x1;
constexpr uint32_t kTranslucent = 0x8000FF00, kStripe = 0xFF0000FF;

// One expected drawing step in audio-view columns: a fill of columns x..x+n-1 in the selection
// colour ('F'), a left or right shade of width n ('L', 'R'), a 2-pixel stripe ('S').
struct Step {
    char kind;
    int x, n;
};

// The main image a plain canvas gives for those steps over the row.
QImage Expected(Fixture& f, const _ZAVORECT& row, const std::vector<Step>& steps) {
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, f.w, f.ht, 1.0);
    ZAVOCANVAS_ResizeCanvas(cv, f.w, f.ht);
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN);
    ZAVOCANVAS_SelectColor(cv, kWhite);
    ZAVOCANVAS_FillRect(cv, 0, 0, 0, static_cast<float>(f.w), static_cast<float>(f.ht));
    ZAVOCANVAS_SetDrawArea(cv, &row);
    for (const Step& s : steps) {
        const float x = static_cast<float>(row.x + s.x), y = static_cast<float>(row.y), h = static_cast<float>(row.height);
        if (s.kind == 'F' || s.kind == 'S') {
            ZAVOCANVAS_SelectColor(cv, s.kind == 'F' ? kTranslucent : kStripe);
            ZAVOCANVAS_FillRect(cv, 0, x, y, s.kind == 'F' ? static_cast<float>(s.n) : 2.0f, h);
        } else {
            ZAVOCANVAS_DrawAlphaRect(cv, row.x + s.x, row.y, s.n, row.height, s.kind == 'L' ? 256 : 512);
        }
    }
    ZAVOCANVAS_ClearDrawArea(cv);
    ZAVOCANVAS_EndDraw(cv);
    QImage out = enginetest::BlankImage(f.w, f.ht);
    {
        QPainter p(&out);
        ZAVOCANVAS_Paint(cv, &p, 0, 0, f.w, f.ht);
    }
    ZAVOCANVAS_DestroyCanvas(cv);
    return out;
}

TEST(Selections, LayerShadesAndStripes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> spans;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"an empty list paints nothing", {}, {}},
        {"a zero-length selection stops the rest", {{10, 20}, {30, 30}, {50, 60}},
         {{'F', 10, 11}, {'L', 4, 6}, {'R', 21, 6}}},
        {"adjacent: a 2-pixel stripe and no shade between", {{10, 20}, {20, 40}},
         {{'F', 10, 11}, {'L', 4, 6}, {'S', 20, 2}, {'F', 20, 21}, {'R', 41, 6}}},
        {"3 columns apart: two 3-pixel shades, no stripe", {{10, 20}, {23, 40}},
         {{'F', 10, 11}, {'L', 4, 6}, {'R', 21, 3}, {'F', 23, 18}, {'L', 20, 3}, {'R', 41, 6}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_EQ(f.layout(kWave, kWhite), 1) << c.name;
        f.d()->config->selection = kTranslucent;
        f.d()->config->selectionBorder = kStripe;
        f.select(f.last(), c.spans);
        EXPECT_EQ(ZAVODRAW_DrawSelections(f.draw, nullptr, 0, f.d()->audioWidth - 1, 0), 1) << c.name;
        EXPECT_EQ(f.image(), Expected(f, f.row(0), c.steps)) << c.name;
    }
}

TEST(Selections, CustomTracksFollowActiveChannels) {
    for (const bool inactive : {false, true}) {
        Fixture f(600, 400, 2);
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(f.h, "trk_a", "a", nullptr));
        for (auto& t : f.h->state->tracks) t.shown = 1;
        ASSERT_EQ(f.layout(kWave, kWhite), 1);
        const _ZAVORECT track = f.d()->tracks[0].scale.area;
        ASSERT_GT(track.height, 0);
        f.d()->config->selection = kGreen;
        if (inactive) f.d()->channels[1].active = 0;
        f.select(f.last(), {{10, 50}});
        ASSERT_EQ(ZAVODRAW_DrawSelections(f.draw, nullptr, 0, 500, 0), 1);
        const QImage img = f.image();
        const QRgb green = qRgb(0, 255, 0);
        EXPECT_EQ(img.pixel(f.row(0).x + 30, f.row(0).y + 2), green) << inactive;
        EXPECT_EQ(img.pixel(track.x + 30, track.y + track.height / 2) == green, !inactive) << inactive;
    }
}

TEST(Selections, DraggedRangeRepaintsOnlyChangedColumns) {
    struct Case {
        const char* name;
        int m, o, a, b, changed;
    };
    const std::vector<Case> cases = {
        {"one column to the right", 100, 200, 100, 201, 1},
        {"one column back", 100, 200, 100, 199, 1},
        {"one column to the left", 100, 200, 99, 200, 1},
        {"across the anchor: both ranges", 100, 200, 50, 100, 151},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_EQ(f.layout(kWave), 1);
        f.d()->config->selectionAdd = kGreen;
        f.last()->selecting = f.node(c.m, c.o);
        f.last()->selectingKind = 1;
        _ZAVOSTATE* next = ZAVOSTATE_CreateCopy(nullptr, f.last());
        next->selecting = f.node(c.a, c.b);
        const QImage before = f.image();
        EXPECT_EQ(ZAVODRAW_UpdateSelecting(f.draw, next), 1) << c.name;
        const QImage after = f.image();
        EXPECT_EQ(ChangedColumns(before, after, f.row(0).y + f.row(0).height / 2), c.changed) << c.name;
        ZAVOSTATE_Destroy(next);
    }
}

TEST(Selections, HandleTable) {
    Fixture f;
    ASSERT_EQ(f.layout(kWave), 1);
    auto* d = f.d();
    // A border on the main cursor gets the tall icon.
    f.select(f.last(), {{100, 200}});
    f.h->state->cursors[0].position = ZAVOSELECTION_GetBegin(f.h, ZAVOSTATE_FirstSelection(f.last()));
    ASSERT_EQ(ZAVODRAW_DrawSelectionsSlider(f.draw, 0, d->audioWidth - 1), 1);
    ASSERT_EQ(d->numSelectionHandles, 1);
    EXPECT_EQ(d->selectionHandles[0].beginHandle.height, 15 + 3);
    EXPECT_EQ(d->selectionHandles[0].endHandle.height, 10 + 3);
    EXPECT_EQ(d->selectionHandles[0].span.x, d->hscale.scale.area.x + 100);
    EXPECT_EQ(d->selectionHandles[0].span.right, d->hscale.scale.area.x + 200);

    // A zero-length selection stops the walk.
    f.select(f.last(), {{10, 20}, {30, 30}, {50, 60}});
    ASSERT_EQ(ZAVODRAW_DrawSelectionsSlider(f.draw, 0, d->audioWidth - 1), 1);
    EXPECT_EQ(d->numSelectionHandles, 1);

    // At most 128 records.
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 200; ++i) many.push_back({2 * i, 2 * i + 1});
    f.select(f.last(), many);
    ASSERT_EQ(ZAVODRAW_DrawSelectionsSlider(f.draw, 0, d->audioWidth - 1), 1);
    EXPECT_EQ(d->numSelectionHandles, zavo::render::kMaxSelectionHandles);
}

} // namespace
