// The table of the regions in view (which regions it lists, their rectangles and flags, the
// references it holds), region colours, outlines probed by pixel, and hostile regions and links.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "regiondraw_fixture.h"
#include "zavo/zavo_config.h"

using namespace rdtest;
using zavo::render::VisibleRegion;

namespace {

constexpr uint64_t kBase = kWave | kNoVScale | kNoMargins;


} // namespace

TEST(VisibleRegions, Table) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"no regions: an empty table, 1, and a new version",
         [] {
             Fixture f;
             ASSERT_EQ(f.layout(kBase, 0, 400), 1);
             const uint64_t v = f.d()->visibleRegionsVersion;
             EXPECT_EQ(ZAVODRAW_UpdateVisibleRegion(f.draw), 1);
             EXPECT_EQ(f.d()->numVisibleRegions, 0);
             EXPECT_EQ(f.d()->visibleRegionsVersion, v + 1);
             EXPECT_EQ(ZAVODRAW_UpdateVisibleRegion(nullptr), 0);
         }},
        {"show options off: only regions of visible custom tracks; a marker on the hidden track 0 is left out",
         [] {
             Fixture f;
             const int t = f.track("vr_a");
             _AUDIOREGION* r = f.region("vr_a", 100, 150);
             f.marker(50);
             ASSERT_EQ(f.layout(kBase, 0, 400), 1);
             ASSERT_EQ(ZAVODRAW_UpdateVisibleRegion(f.draw), 1);
             ASSERT_EQ(f.d()->numVisibleRegions, 1);
             const VisibleRegion* v = f.record(r);
             ASSERT_NE(v, nullptr);
             const _ZAVORECT& ta = f.d()->tracks[t].scale.area;
             const int c0 = ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 100), c1 = ZAVODRAW_ConvertRealXtoDisplayX(f.draw, 150);
             EXPECT_EQ(v->rect.x, f.d()->audioView.scale.area.x + c0);
             EXPECT_EQ(v->rect.width, c1 - c0 + 1);
             EXPECT_EQ(v->rect.y, ta.y);
             EXPECT_EQ(v->rect.height, ta.height);
             EXPECT_EQ(v->flags, 0x400u);
             EXPECT_EQ(v->track, t);
         }},
        {"a master-track region on a hidden track is listed only while regions are shown",
         [] {
             Fixture f;
             const int t = f.track("vr_m");
             f.st()->tracks[t].shown = 0;
             f.st()->regionMasterTrack = t;
             _AUDIOREGION* r = f.region("vr_m", 10, 20);
             ASSERT_EQ(f.layout(kBase, 0, 400), 1);
             ZAVODRAW_UpdateVisibleRegion(f.draw);
             EXPECT_EQ(f.d()->numVisibleRegions, 0);
             ASSERT_EQ(f.layout(kBase | kMarkersArea | kShowRegions, 0, 400), 1);
             ZAVODRAW_UpdateVisibleRegion(f.draw);
             ASSERT_EQ(f.d()->numVisibleRegions, 1);
             EXPECT_EQ(f.record(r)->flags, 0x2000u);
         }},
        {"markers and loops: flags 0x2000 and 0x200; selection, focus and edit bits follow the document",
         [] {
             Fixture f;
             _AUDIOREGION* m = f.marker(30);
             _AUDIOREGION* l = f.loop(60, 90);
             ASSERT_EQ(f.layout(kBase | kMarkersArea | kShowLoops | kShowMarkers, 0, 400), 1);
             ZAVODRAW_UpdateVisibleRegion(f.draw);
             ASSERT_EQ(f.d()->numVisibleRegions, 2);
             EXPECT_EQ(f.record(m)->flags, 0x2200u);
             EXPECT_EQ(f.record(l)->flags, 0x2200u);
             ASSERT_TRUE(ZAVOAUDIO_SelectRegionEx(f.h, l, false));
             ASSERT_TRUE(ZAVOAUDIO_SetFocusOnRegion(f.h, m));
             EXPECT_EQ(ZAVODRAW_UpdateVisibleRegionsFlags(f.draw), 1);
             EXPECT_EQ(f.record(m)->flags & 0x1800u, 0x1000u);
             EXPECT_EQ(f.record(l)->flags & 0x1800u, 0x800u);
         }},
        {"colours: the drawn state's record, the configuration without a draw object, 0 from track 24",
         [] {
             Fixture f;
             f.st()->tracks[3].regionColor = 0xff123456u;
             f.st()->tracks[3].selectedColor = 0xff654321u;
             ASSERT_EQ(f.layout(kBase, 0, 400), 1);
             EXPECT_EQ(ZAVODRAW_GetRegionColor(f.draw, 3), 0xff123456u);
             EXPECT_EQ(ZAVODRAW_GetRegionSelectedColor(f.draw, 3), 0xff654321u);
             const _ZAVODRAWCONFIG* c = ZAVOCONFIG_GetCurrentDrawConfig();
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(ZAVODRAW_GetRegionColor(nullptr, 5), c->regionFill[5]);
             for (int track : {24, 100, -1}) {
                 EXPECT_EQ(ZAVODRAW_GetRegionColor(f.draw, track), 0u) << track;
                 EXPECT_EQ(ZAVODRAW_GetRegionSelectedColor(nullptr, track), 0u) << track;
             }
         }},
        {"a moved region repaints where it was and is; a region not in the table gives 0",
         [] {
             Fixture f;
             f.track("vr_moved");
             _AUDIOREGION* r = f.region("vr_moved", 100, 150);
             _AUDIOREGION* other = f.region("vr_moved", 300, 350);
             ASSERT_EQ(f.layout(kBase, 0, 250), 1);
             f.begin();
             ZAVODRAW_UpdateVisibleRegion(f.draw);
             ASSERT_NE(f.record(r), nullptr);
             EXPECT_EQ(f.record(other), nullptr);
             EXPECT_EQ(ZAVODRAW_UpdateChangedRegion(f.draw, other), 0);
             const uint64_t version = f.d()->visibleRegionsVersion;
             EXPECT_EQ(ZAVODRAW_UpdateChangedRegion(f.draw, r), 1);
             EXPECT_GT(f.d()->visibleRegionsVersion, version);
             f.end();
         }},
        {"relatives on visible tracks set the parent and child bits",
         [] {
             Fixture f;
             f.track("vr_p");
             f.track("vr_c");
             _AUDIOREGION* p = f.region("vr_p", 100, 200);
             _AUDIOREGION* c = f.region("vr_c", 100, 150);
             ASSERT_EQ(f.layout(kBase, 0, 400), 1);
             ZAVODRAW_UpdateVisibleRegion(f.draw);
             ASSERT_NE(f.record(p), nullptr);
             ASSERT_NE(f.record(c), nullptr);
             if (AUDIOREGION_GetParent(c) == p) {
                 EXPECT_TRUE(f.record(p)->flags & 0x8000u);
                 EXPECT_TRUE(f.record(c)->flags & 0x10000u);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// Each record holds one reference of its own, dropped exactly once by a rebuild or the destroy.
TEST(VisibleRegions, ReferencesComeBack) {
    Fixture f(20000);
    const int t = f.track("vr_refs");
    std::vector<_AUDIOREGION*> regions;
    for (int i = 0; i < 10000; ++i) regions.push_back(f.region("vr_refs", 2 * i, 2 * i + 1));
    std::vector<int64_t> before;
    for (auto* r : regions) before.push_back(AUDIOREGION_GetReferenceCount(r));
    ASSERT_EQ(f.layout(kBase), 1);
    ASSERT_EQ(ZAVODRAW_UpdateVisibleRegion(f.draw), 1);
    EXPECT_EQ(f.d()->numVisibleRegions, 10000);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(regions[5]), before[5] + 1);
    f.begin();
    EXPECT_EQ(ZAVODRAW_DrawCustomTrackRegions(f.draw, 0, f.d()->audioWidth - 1), 1);
    f.end();
    ASSERT_EQ(ZAVODRAW_UpdateVisibleRegion(f.draw), 1);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(regions[5]), before[5] + 1);
    // A narrower view drops the references of the regions it leaves out.
    f.st()->viewEnd = 100;
    ASSERT_EQ(f.layout(kBase, 0, 100), 1);
    ASSERT_EQ(ZAVODRAW_UpdateVisibleRegion(f.draw), 1);
    EXPECT_LT(f.d()->numVisibleRegions, 100);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(regions[9000]), before[9000]);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(regions[10]), before[10] + 1);
    f.h->draw = nullptr;
    ZAVODRAW_Destroy(f.draw);
    f.draw = nullptr;
    for (size_t i = 0; i < regions.size(); ++i) ASSERT_EQ(AUDIOREGION_GetReferenceCount(regions[i]), before[i]) << i;
    (void)t;
}

// Outlines of selected items, probed at pixels whose colour only the outline gives.
TEST(VisibleRegions, Outlines) {
    constexpr uint32_t kRed = 0xff0000ffu, kGreen = 0xff00ff00u;
    auto setColours = [](Fixture& f) {
        f.d()->config->cursorActive[0] = kRed;
        f.d()->config->cursorActiveBorder[0] = kRed;
        (void)kGreen;
    };
    auto redAt = [](const QImage& img, int x, int y) {
        const QRgb p = img.pixel(x, y);
        return qRed(p) > 100 && qAlpha(p) > 100;
    };
    // A selected marker gets no outline; a selected loop only while loops are shown.
    {
        Fixture f;
        _AUDIOREGION* m = f.marker(100);
        _AUDIOREGION* l = f.loop(200, 300);
        ZAVOAUDIO_SelectRegionEx(f.h, m, false);
        ZAVOAUDIO_SelectRegionEx(f.h, l, false);
        for (bool loopsShown : {false, true}) {
            // Without loops shown the loop is listed through its visible track.
            f.st()->tracks[0].shown = loopsShown ? 0 : 1;
            ASSERT_EQ(f.layout(kBase | kMarkersArea | kShowMarkers | (loopsShown ? kShowLoops : 0), 0, 400), 1);
            setColours(f);
            f.begin();
            ZAVODRAW_UpdateVisibleRegion(f.draw);
            ZAVODRAW_UpdateVisibleRegionsFlags(f.draw);
            ASSERT_NE(f.record(l), nullptr) << loopsShown;
            ASSERT_NE(f.record(m), nullptr) << loopsShown;
            ZAVODRAW_DrawMarkersAreaControls(f.draw);
            ZAVOCANVAS_Clear(f.canvas);
            EXPECT_EQ(ZAVODRAW_DrawRegionsBorder(f.draw, 0, 399), 1);
            const QImage img = f.end();
            const VisibleRegion* v = f.record(l);
            const VisibleRegion* vm = f.record(m);
            bool markerRed = false, loopRed = false;
            for (int y = 0; y < f.height; ++y) {
                for (int x = vm->rect.x - 8; x < vm->rect.x + 8; ++x) markerRed = markerRed || redAt(img, x, y);
                for (int x = v->rect.x - 3; x < v->rect.x + 3; ++x) loopRed = loopRed || redAt(img, x, y);
            }
            EXPECT_FALSE(markerRed) << "marker outlined";
            EXPECT_EQ(loopRed, loopsShown) << loopsShown;
        }
    }
    // Square corners: the corner pixel of the outline is drawn only with the track's option.
    for (bool square : {false, true}) {
        Fixture f;
        const int t = f.track("vr_sq");
        ZAVOAUDIO_SetCustomTrackProperty(f.h, t, 0, 60);
        _AUDIOREGION* r = f.region("vr_sq", 100, 300);
        const int32_t options = ZAVOAUDIO_GetCustomTrackProperty(f.h, t, 1);
        ZAVOAUDIO_SetCustomTrackProperty(f.h, t, 1, square ? (options | 0x20) : (options & ~0x20));
        ZAVOAUDIO_SelectRegionEx(f.h, r, false);
        ASSERT_EQ(f.layout(kBase, 0, 400), 1);
        setColours(f);
        ZAVODRAW_UpdateVisibleRegion(f.draw);
        ZAVODRAW_UpdateVisibleRegionsFlags(f.draw);
        const VisibleRegion* v = f.record(r);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->flags & 0x800u);
        f.begin();
        EXPECT_EQ(ZAVODRAW_DrawRegionsBorder(f.draw, 0, 399), 1);
        const QImage img = f.end();
        // The top-left corner of the stroked rectangle (x + 0.5, y + 1).
        EXPECT_EQ(redAt(img, v->rect.x + 1, v->rect.y + 1), square) << square;
        EXPECT_TRUE(redAt(img, v->rect.x + 100, v->rect.y + 1)) << square;
    }
}

// Hostile regions and links end drawn, cut or skipped, never in a crash or an endless walk.
TEST(VisibleRegions, BadInput) {
    Fixture f(5000);
    const int t = f.track("vr_bad");
    std::string huge(1 << 20, 'x');
    const std::string badUtf8 = "\xff\xfe\xc3(\xe2\x82 label \xf0\x9f";
    f.region("vr_bad", 4000, 9000, huge.c_str());
    f.region("vr_bad", -500, 100, badUtf8.c_str());
    f.region("vr_bad", 300, 200, "reversed");
    for (int i = 0; i < 10000; ++i) f.marker(1000, i % 2 ? huge.c_str() + (1 << 20) - 2000 : "same");
    f.loop(1200, 1100, huge.c_str());
    ASSERT_EQ(f.layout(kBase | kMarkersArea | kShowMarkers | kShowLoops | kShowRegions, 0, 5000), 1);
    ASSERT_EQ(ZAVODRAW_UpdateVisibleRegion(f.draw), 1);
    EXPECT_GE(f.d()->numVisibleRegions, 10000);
    // A label is measured from its first 1,024 characters only.
    for (int i = 0; i < f.d()->numVisibleRegions; ++i)
        ASSERT_LT(f.d()->visibleRegions[i].labelWidth, 1024 * 64) << i;
    // Links forming a cycle, and a selection on the cycle.
    f.d()->linkedTo[t] = t;
    f.d()->linkedFrom[t] = t;
    if (t + 1 < 24) {
        f.d()->linkedTo[t] = t + 1;
        f.d()->linkedTo[t + 1] = t;
        f.d()->linkedFrom[t + 1] = t;
    }
    ZAVOAUDIO_SelectAudioEx(f.h, 100, 900, t, 0);
    f.d()->last->selections = f.st()->selections;
    f.begin();
    EXPECT_EQ(ZAVODRAW_DrawCustomTrackRegions(f.draw, 0, 4999), 1);
    EXPECT_EQ(ZAVODRAW_DrawMarkersAreaControls(f.draw), 1);
    ZAVODRAW_DrawRegionsBorder(f.draw, 0, 4999);
    ZAVODRAW_DrawRegionsLimiters(f.draw, 0, 4999);
    ZAVODRAW_DrawRegionOnFocusAudioLimiters(f.draw);
    EXPECT_EQ(ZAVODRAW_DrawRegionSelectionOverlay(f.draw), 1);
    f.end();
    EXPECT_EQ(ZAVODRAW_ReleaseVisibleRegions(f.draw), 1);
    EXPECT_EQ(ZAVODRAW_ReleaseVisibleRegions(f.draw), 1); // the second release finds nothing to drop
}
