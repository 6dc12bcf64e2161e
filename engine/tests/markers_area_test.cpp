// The items of the markers strip (their hit rectangles at the size limits) and the custom-track
// row backgrounds, with the host's painter notice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "regiondraw_fixture.h"

using namespace rdtest;
using zavo::render::VisibleRegion;

namespace {

constexpr uint64_t kBase = kWave | kNoVScale | kNoMargins | kMarkersArea;

// An end sample giving a region from b exactly `width` columns wide.
int64_t endForWidth(Fixture& f, int64_t b, int width) {
    const int c0 = ZAVODRAW_ConvertRealXtoDisplayX(f.draw, static_cast<double>(b));
    for (int64_t e = b; e < b + 4 * width; ++e)
        if (ZAVODRAW_ConvertRealXtoDisplayX(f.draw, static_cast<double>(e)) - c0 + 1 == width) return e;
    return -1;
}

// Rebuilds the table and lays out the strip inside a draw; the record of r.
const VisibleRegion* drawStrip(Fixture& f, _AUDIOREGION* r) {
    f.begin();
    ZAVODRAW_UpdateVisibleRegion(f.draw);
    ZAVODRAW_UpdateVisibleRegionsFlags(f.draw);
    EXPECT_EQ(ZAVODRAW_DrawMarkersAreaControls(f.draw), 1);
    f.end();
    return f.record(r);
}

} // namespace

TEST(MarkersArea, ItemLayout) {
    const std::string longLabel(200, 'W');
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"a focused region gets its remove button at 51 columns, not at 50",
         [] {
             for (int width : {50, 51}) {
                 Fixture f;
                 ASSERT_EQ(f.layout(kBase | kShowRegions, 0, 400), 1);
                 const int64_t e = endForWidth(f, 100, width);
                 ASSERT_GT(e, 0);
                 _AUDIOREGION* r = f.region("default", 100, e, "label");
                 ASSERT_EQ(AUDIOREGION_GetTrackIndex(r), 0);
                 ASSERT_TRUE(ZAVOAUDIO_SetFocusOnRegion(f.h, r));
                 const VisibleRegion* v = drawStrip(f, r);
                 ASSERT_NE(v, nullptr);
                 ASSERT_EQ(v->rect.width, width);
                 EXPECT_EQ(v->removeButton.width, width == 51 ? 17 : 0) << width;
                 if (width == 51) {
                     EXPECT_EQ(v->removeButton.x, v->body.x + v->body.width - 1 - 19);
                 }
                 EXPECT_EQ(v->beginHandle.width, 9);
                 EXPECT_EQ(v->labelBox.width, width + 9);
             }
         }},
        {"no label under 16 columns",
         [] {
             for (int width : {15, 16}) {
                 Fixture f;
                 ASSERT_EQ(f.layout(kBase | kShowRegions, 0, 400), 1);
                 _AUDIOREGION* r = f.region("default", 100, endForWidth(f, 100, width), "x");
                 const VisibleRegion* v = drawStrip(f, r);
                 ASSERT_NE(v, nullptr);
                 // At 16 columns the text rectangle exists (its width is what the label leaves).
                 EXPECT_EQ(v->text.height > 0, width == 16) << width;
             }
         }},
        {"a marker with the next item 40 columns on: room 36, text at most 32 wide",
         [&] {
             Fixture f;
             ASSERT_EQ(f.layout(kBase | kShowMarkers, 0, 400), 1);
             _AUDIOREGION* m = f.marker(100, longLabel.c_str());
             int64_t next = 100;
             while (ZAVODRAW_ConvertRealXtoDisplayX(f.draw, static_cast<double>(next)) -
                        ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 100.0) < 40)
                 ++next;
             f.marker(next, "n");
             const VisibleRegion* v = drawStrip(f, m);
             ASSERT_NE(v, nullptr);
             EXPECT_GT(v->labelWidth, 36);
             EXPECT_EQ(v->text.width, 32);
             EXPECT_EQ(v->labelBox.width, 36 + 8);
             EXPECT_EQ(v->text.x, v->rect.x + 5);
         }},
        {"a focused marker's label box is cut at the content width",
         [&] {
             Fixture f;
             ASSERT_EQ(f.layout(kBase | kShowMarkers, 0, 400), 1);
             _AUDIOREGION* m = f.marker(380, longLabel.c_str());
             ASSERT_TRUE(ZAVOAUDIO_SetFocusOnRegion(f.h, m));
             const VisibleRegion* v = drawStrip(f, m);
             ASSERT_NE(v, nullptr);
             const int cw = f.d()->content.width;
             EXPECT_EQ(v->labelBox.width, std::max(cw - v->rect.x, 1) - 1 + 23);
             EXPECT_EQ(v->removeButton.width, 17);
             EXPECT_EQ(v->removeButton.x, v->rect.x - 19);
             EXPECT_EQ(v->beginHandle.x, v->removeButton.x + 17 - 1 - 1);
         }},
        {"a marker body is filled like the canvas fills a rectangle at alpha 0.5",
         [] {
             Fixture f;
             ASSERT_EQ(f.layout(kBase | kShowMarkers, 0, 400), 1);
             _AUDIOREGION* m = f.marker(200, "");
             f.d()->config->markersAreaMarkerBackground = 0xff2040c0u;
             const VisibleRegion* v = drawStrip(f, m);
             ASSERT_NE(v, nullptr);
             f.begin();
             ZAVOCANVAS_Clear(f.canvas);
             ZAVODRAW_DrawMarkersAreaControls(f.draw);
             const QImage got = f.end();
             f.begin();
             ZAVOCANVAS_Clear(f.canvas);
             ZAVOCANVAS_SelectColor(f.canvas, 0xff2040c0u);
             ZAVOCANVAS_SetAlphaFactor(f.canvas, 0.5f);
             ZAVOCANVAS_FillRect(f.canvas, 0, v->body.x, v->body.y, v->body.width, v->body.height);
             ZAVOCANVAS_SetAlphaFactor(f.canvas, 1.0f);
             const QImage want = f.end();
             for (int y = v->body.y - 1; y <= v->body.y + v->body.height; ++y)
                 for (int x = v->body.x - 1; x <= v->body.x + v->body.width; ++x)
                     ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << x << "," << y;
             EXPECT_NEAR(qAlpha(got.pixel(v->body.x + 1, v->body.y + 2)), 128, 2);
         }},
        {"hidden strip, no show option or an empty table: 1 and nothing laid out",
         [] {
             Fixture f;
             ASSERT_EQ(f.layout(kWave, 0, 400), 1);
             EXPECT_EQ(ZAVODRAW_DrawMarkersAreaControls(f.draw), 1);
             EXPECT_EQ(ZAVODRAW_DrawMarkersAreaBackground(f.draw, 0, 399), 1);
             EXPECT_EQ(ZAVODRAW_DrawMarkersAreaControls(nullptr), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(MarkersArea, CustomTrackRows) {
    constexpr uint32_t kEdge = 0xff0000ffu, kC1 = 0xff00ff00u, kC2 = 0xffff0000u, kC3 = 0xff00ffffu, kC4 = 0xffff00ffu;
    auto run = [&](bool refuse, uint32_t options) {
        Fixture f;
        const int t = f.track("ma_row");
        ZAVOAUDIO_SetCustomTrackProperty(f.h, t, 0, 40);
        f.st()->tracks[t].drawOptions |= options;
        enginetest::Recorder rec(f.h);
        if (refuse) rec.answer(ZAVODRAW_CUSTOM_TRACK_PAINTER, 0);
        EXPECT_EQ(f.layout(kWave | kNoVScale | kNoMargins, 0, 400), 1);
        const uint32_t colours[5] = {kEdge, kC1, kC2, kC3, kC4};
        for (int i = 0; i < 5; ++i) f.d()->config->customTrackBackground[i] = colours[i];
        f.begin();
        EXPECT_EQ(ZAVODRAW_DrawCustomCanvas(f.draw, 0, 399), 1);
        QImage img = f.end();
        EXPECT_EQ(rec.count(ZAVODRAW_CUSTOM_TRACK_PAINTER), 1);
        return std::make_pair(img, f.d()->tracks[t].scale.area);
    };
    // A handler answering 0 leaves the row as it is.
    {
        auto [img, a] = run(true, 6);
        EXPECT_EQ(qAlpha(img.pixel(a.x + 10, a.y + a.height / 2)), 0);
    }
    // The one visible row is both first and last and paints as a first row: the edge colour at its
    // top, the third colour at its bottom.
    {
        auto [img, a] = run(false, 6);
        const QRgb top = img.pixel(a.x + 10, a.y), bottom = img.pixel(a.x + 10, a.y + a.height - 1);
        EXPECT_GT(qRed(top), 200);
        EXPECT_LT(qGreen(top) + qBlue(top), 60);
        EXPECT_GT(qRed(bottom), 150);
        EXPECT_GT(qGreen(bottom), 150);
    }
    // A middle row is filled with the fourth colour.
    {
        auto [img, a] = run(false, 0);
        EXPECT_EQ(img.pixel(a.x + 10, a.y + 3), QColor(255, 0, 255).rgba());
    }
}
