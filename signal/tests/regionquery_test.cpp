#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/region_fixture.h"

using namespace regiontest;

namespace {

std::vector<double> begins(_AUDIOSIGNAL* s) {
    std::vector<double> out;
    for (_AUDIOREGION* r : listed(s))
        out.push_back(AUDIOREGION_Begin(r));
    return out;
}

// The walks the position queries answer, written as plain scans of the list.
_AUDIOREGION* scanRegionOver(_AUDIOSIGNAL* s, int track, double t) {
    for (_AUDIOREGION* r : listed(s)) {
        if (!AUDIOREGION_IsRegion(r) || (track >= 0 && AUDIOREGION_GetTrackIndex(r) != track)) continue;
        if (AUDIOREGION_End(r) >= t) return AUDIOREGION_Begin(r) <= t ? r : nullptr;
    }
    return nullptr;
}

int64_t scanNextEdge(_AUDIOSIGNAL* s, int64_t p) {
    const _audio_format* f = AUDIOSIGNAL_GetFormatRef(s);
    const double t = AUDIO_Sample2Time(f, p + 1);
    _AUDIOREGION* k = nullptr;
    for (_AUDIOREGION* r : listed(s)) {
        if (AUDIOREGION_IsDeleted(r)) continue;
        if (AUDIOREGION_IsSelected(r) && AUDIOREGION_EndSample(r, f) == p) return p;
        if (AUDIOREGION_Begin(r) > t) {
            if (!k || AUDIOREGION_End(k) > AUDIOREGION_Begin(r)) k = r;
            break;
        }
        if (AUDIOREGION_End(r) > t && (!k || AUDIOREGION_End(k) > AUDIOREGION_End(r))) k = r;
    }
    if (!k) return AUDIOSIGNAL_NumFrames(s);
    return AUDIOREGION_Begin(k) > t ? AUDIOREGION_BeginSample(k, f) : AUDIOREGION_EndSample(k, f);
}

int64_t scanPrevEdge(_AUDIOSIGNAL* s, int64_t p) {
    const _audio_format* f = AUDIOSIGNAL_GetFormatRef(s);
    const double t = AUDIO_Sample2Time(f, p - 1);
    auto all = listed(s);
    double v = 0;
    bool any = false;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        _AUDIOREGION* r = *it;
        if (AUDIOREGION_IsDeleted(r)) continue;
        if (!any) {
            if (AUDIOREGION_IsSelected(r) && AUDIOREGION_BeginSample(r, f) == p) return p;
            if (AUDIOREGION_Begin(r) < t) {
                any = true;
                v = AUDIOREGION_End(r) < t ? AUDIOREGION_End(r) : AUDIOREGION_Begin(r);
            }
            continue;
        }
        if (AUDIOREGION_End(r) < t && AUDIOREGION_End(r) > v) v = AUDIOREGION_End(r);
        if (AUDIOREGION_Begin(r) < t && AUDIOREGION_Begin(r) > v) v = AUDIOREGION_Begin(r);
    }
    return any ? AUDIO_Time2Sample(f, v) : 0;
}

} // namespace

TEST(RegionQuery, ListIsInTimeOrderWithTracksBreakingTies) {
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "t1", nullptr, 0, 0), 1);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "t2", nullptr, 0, 0), 2);
    for (double b : {5.0, 1.0, 3.0})
        ASSERT_NE(AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, b, b + 0.5), nullptr);
    EXPECT_EQ(begins(s.get()), (std::vector<double>{1, 3, 5}));
    _AUDIOREGION* on2 = AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "a", nullptr, nullptr, 2, 2, 3);
    _AUDIOREGION* on1 = AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "b", nullptr, nullptr, 1, 2, 3);
    auto all = listed(s.get());
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], on1);
    EXPECT_EQ(all[2], on2);
}

TEST(RegionQuery, CountsByKindTrackAndState) {
    SignalPtr s = makeSignal(10);
    AUDIOSIGNAL_AddMarker(s.get(), "m1", 1);
    _AUDIOREGION* m2 = AUDIOSIGNAL_AddMarker(s.get(), "m2", 2);
    AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, 3, 4);
    AUDIOSIGNAL_AddLoop(s.get(), "l", 5, 6);
    EXPECT_EQ(AUDIOSIGNAL_CountRegions(s.get(), 0, AUDIOREGION_KIND_MARKER), 2);
    EXPECT_EQ(AUDIOSIGNAL_CountRegions(s.get(), 0, AUDIOREGION_KIND_ANY), 4);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioMarkers(s.get()), 2);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioLoops(s.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioRegions(s.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountEmbeddedRegions(s.get()), 4);
    EXPECT_TRUE(AUDIOSIGNAL_HasRegions(s.get()));
    AUDIOSIGNAL_DeleteRegion(s.get(), m2, 0);
    EXPECT_EQ(AUDIOSIGNAL_CountRegions(s.get(), 0, AUDIOREGION_KIND_MARKER), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountRegions(s.get(), 0, AUDIOREGION_KIND_ANY), 3);
    EXPECT_EQ(AUDIOSIGNAL_CountRegionsEx(s.get(), nullptr, 0, 0, true), 4); // no selector: deleted too
    _AUDIOREGION* out[8];
    ASSERT_EQ(AUDIOSIGNAL_GetRegions(s.get(), out, 8, 0, AUDIOREGION_KIND_ANY), 3);
    EXPECT_STREQ(AUDIOREGION_GetLabel(out[0]), "m1");
    EXPECT_EQ(AUDIOSIGNAL_GetRegions(s.get(), out, 0, 0, AUDIOREGION_KIND_ANY), 0);
    EXPECT_EQ(AUDIOSIGNAL_CountRegions(nullptr, 0, 3), 0);
}

TEST(RegionQuery, FindRegionComparesTopLevelTimesAtMilliseconds) {
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "words", nullptr, 0, 0), 1);
    ASSERT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), 1),
                                          AUDIOSIGNAL_GetRegionTrack(s.get(), 0)),
              1);
    _AUDIOREGION* r = AUDIOSIGNAL_AddRegion(s.get(), "x", "c", 1.0001, 2);
    EXPECT_EQ(AUDIOSIGNAL_FindRegion(s.get(), -1, nullptr, nullptr, 1.0004, -1), r);
    EXPECT_EQ(AUDIOSIGNAL_FindRegion(s.get(), 0, "x", "c", 1.0004, 2.0009), r);
    EXPECT_EQ(AUDIOSIGNAL_FindRegion(s.get(), -1, nullptr, nullptr, 1.0014, -1), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_FindRegion(s.get(), -1, "y", nullptr, -1, -1), nullptr);

    // A child under r is found on its track with its exact times only.
    _AUDIOREGION* c = AUDIOREGION_CreateEx2("w", nullptr, nullptr, AUDIOREGION_KIND_REGION, 0.5);
    AUDIOREGION_SetHasParent(c, true);
    AUDIOREGION_SetBegin(c, 1.2);
    ASSERT_EQ(AUDIOREGION_SetParent(c, r), 1);
    AUDIOREGION_SetTrackIndex(c, 1);
    const double cb = AUDIOREGION_Begin(c);
    EXPECT_EQ(AUDIOSIGNAL_FindRegion(s.get(), 1, "w", nullptr, cb, -1), c);
    EXPECT_EQ(AUDIOSIGNAL_FindRegion(s.get(), 1, "w", nullptr, cb + 0.0004, -1), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 1, 1.1, 1.5), c);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 0, 1.1, 1.5), r);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 2, 1.1, 1.5), nullptr); // no such track
}

// The container search as a plain walk of the list: the first top-level region in list order
// holding the span on the track or above it, or the child of it on the track.
_AUDIOREGION* scanRegionBetween(_AUDIOSIGNAL* s, int track, double b, double e) {
    for (_AUDIOREGION* r : listed(s)) {
        if (AUDIOREGION_IsDeleted(r) || AUDIOREGION_GetTrackIndex(r) > track) continue;
        if (AUDIOREGION_Begin(r) <= b && AUDIOREGION_End(r) >= e) {
            _AUDIOREGION* f = AUDIOREGION_GetTrackIndex(r) == track
                                  ? r
                                  : AUDIOREGION_FindChildRegionBetween(r, track, b, e);
            if (f) return f;
        }
    }
    return nullptr;
}

TEST(RegionQuery, ContainerSearchMatchesAListWalkWhileRegionsChange) {
    SignalPtr s = makeSignal(1000);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "words", nullptr, 0, 0), 1);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> at(0, 990), len(0, 4), unit(0, 1);
    std::vector<_AUDIOREGION*> made;
    for (int i = 0; i < 2000; ++i) {
        const double b = at(rng);
        // Some long ones, more than the search keeps aside, and short ones.
        const double l = i % 40 == 0 ? 100 * len(rng) : len(rng);
        made.push_back(
            AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "r", nullptr, nullptr, i % 3 == 0 ? 1 : 0, b, b + l));
    }
    for (size_t i = 0; i < made.size(); i += 17)
        AUDIOSIGNAL_DeleteRegion(s.get(), made[i], 0);
    auto check = [&](const char* when) {
        for (int i = 0; i < 300; ++i) {
            const double b = at(rng), e = b + unit(rng);
            for (int track : {0, 1})
                ASSERT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), track, b, e),
                          scanRegionBetween(s.get(), track, b, e))
                    << when << " " << b << ".." << e << " track " << track;
        }
        // Spans at region edges, where rounding decides.
        for (size_t i = 1; i < made.size(); i += 29) {
            const double b = AUDIOREGION_Begin(made[i]), e = AUDIOREGION_End(made[i]);
            ASSERT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 1, b, e), scanRegionBetween(s.get(), 1, b, e))
                << when;
        }
    };
    check("filled");
    // Growing a listed region after a search must not leave it out of the next one.
    _AUDIOREGION* early = made[2];
    const double b0 = AUDIOREGION_Begin(early);
    ASSERT_EQ(AUDIOREGION_SetLength(early, 995 - b0), 1);
    ASSERT_TRUE(listInTimeOrder(s.get()));
    const double e = 996;
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), AUDIOREGION_GetTrackIndex(early), 994, 994.5),
              scanRegionBetween(s.get(), AUDIOREGION_GetTrackIndex(early), 994, 994.5));
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 1, 994, e), scanRegionBetween(s.get(), 1, 994, e));
    check("grown");
    // A region inserted long moves the bound too.
    _AUDIOREGION* longOne = AUDIOSIGNAL_AddRegion(s.get(), "long", nullptr, 1, 999);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 0, 998, 998.5),
              scanRegionBetween(s.get(), 0, 998, 998.5));
    EXPECT_NE(scanRegionBetween(s.get(), 0, 998, 998.5), nullptr);
    AUDIOSIGNAL_DeleteRegion(s.get(), longOne, 0);
    check("deleted");
}

TEST(RegionQuery, RegionUnderAPosition) {
    SignalPtr s = makeSignal(10);
    _AUDIOREGION* a = AUDIOSIGNAL_AddRegion(s.get(), "a", nullptr, 0, 2);
    _AUDIOREGION* b = AUDIOSIGNAL_AddRegion(s.get(), "b", nullptr, 1, 5);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionOverPositionEx(s.get(), -1, 3000), b);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionOverPositionEx(s.get(), -1, 1500), a);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionOverPositionEx(s.get(), 0, 1500), a);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionOverPositionEx(s.get(), 1, 1500), nullptr);

    SignalPtr t = makeSignal(10);
    AUDIOSIGNAL_AddMarker(t.get(), "m", 1.5);
    AUDIOSIGNAL_AddRegion(t.get(), "r", nullptr, 2, 4);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionOverPositionEx(t.get(), -1, 1800), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_FindNextMarkerFromPosition(t.get(), 1000), AUDIOSIGNAL_GetAudioMarker(t.get(), 0));
    EXPECT_EQ(AUDIOSIGNAL_FindNextMarkerFromPosition(t.get(), 1600), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_FindPrevMarkerFromPosition(t.get(), 1600), AUDIOSIGNAL_GetAudioMarker(t.get(), 0));
    EXPECT_EQ(AUDIOSIGNAL_FindPrevMarkerFromPosition(t.get(), 1500), nullptr);
}

TEST(RegionQuery, NearestRegionEdges) {
    SignalPtr s = makeSignal(10);                                    // 1000 Hz
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), 0), 10000); // no list yet
    EXPECT_EQ(AUDIOSIGNAL_GetPrevMarkerPosition(s.get(), 500), 0);
    _AUDIOREGION* r = AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, 1, 3);
    struct Case {
        int64_t from, next, prev;
    };
    for (const Case c : {Case{0, 1000, 0}, Case{999, 3000, 0}, Case{1000, 3000, 0}, Case{2000, 3000, 1000},
                         Case{3000, 10000, 1000}, Case{3500, 10000, 3000}, Case{500, 1000, 0}}) {
        EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), c.from), c.next) << c.from;
        EXPECT_EQ(AUDIOSIGNAL_GetPrevMarkerPosition(s.get(), c.from), c.prev) << c.from;
    }
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), -1), -1);
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), 10000), -1);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevMarkerPosition(s.get(), 99999), 3000); // read as the last frame
    EXPECT_EQ(AUDIOSIGNAL_GetPrevMarkerPosition(nullptr, 5), -1);

    // A selected region answers its own edge at that frame; the index follows the selection.
    AUDIOREGION_Select(r);
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), 3000), 3000);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevMarkerPosition(s.get(), 1000), 1000);
    AUDIOREGION_Unselect(r);
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), 3000), 10000);
}

TEST(RegionQuery, PositionQueriesMatchListWalksOnThousandsOfRegions) {
    SignalPtr s = makeSignal(1000); // 1,000,000 frames
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(0, 1000), len(0, 3);
    std::vector<_AUDIOREGION*> made;
    for (int i = 0; i < 3000; ++i) {
        const double b = at(rng);
        const double l = i % 7 == 0 ? 0.0 : (i % 50 == 0 ? 200.0 : len(rng)); // markers and a few long ones
        made.push_back(AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, b, b + l));
    }
    for (size_t i = 0; i < made.size(); i += 11)
        AUDIOREGION_Select(made[i]);
    for (size_t i = 5; i < made.size(); i += 13)
        AUDIOSIGNAL_DeleteRegion(s.get(), made[i], 0);
    ASSERT_TRUE(listInTimeOrder(s.get()));

    std::uniform_int_distribution<int64_t> frame(0, 999999);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 400; ++i) {
            int64_t p = frame(rng);
            if (i % 4 == 0)
                p = AUDIOREGION_EndSample(made[rng() % made.size()], AUDIOSIGNAL_GetFormatRef(s.get()));
            if (p >= 1000000) p = 999999;
            const double t = AUDIO_Sample2Time(AUDIOSIGNAL_GetFormatRef(s.get()), p);
            ASSERT_EQ(AUDIOSIGNAL_FindRegionOverPositionEx(s.get(), -1, p), scanRegionOver(s.get(), -1, t))
                << p;
            ASSERT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), p), scanNextEdge(s.get(), p)) << p;
            ASSERT_EQ(AUDIOSIGNAL_GetPrevMarkerPosition(s.get(), p), scanPrevEdge(s.get(), p)) << p;
        }
        // Changes through the region calls are seen by the next query.
        for (size_t i = 0; i < made.size(); i += 3)
            AUDIOREGION_Select(made[i]);
        AUDIOSIGNAL_DeleteRegion(s.get(), made[1], 0);
    }
}

TEST(RegionQuery, NeighboursInTheList) {
    SignalPtr s = makeSignal(10);
    _AUDIOREGION* a = AUDIOSIGNAL_AddRegion(s.get(), "a", nullptr, 1, 2);
    _AUDIOREGION* m = AUDIOSIGNAL_AddMarker(s.get(), "m", 2.5);
    _AUDIOREGION* b = AUDIOSIGNAL_AddRegion(s.get(), "b", nullptr, 3, 4);
    _AUDIOREGION* c = AUDIOSIGNAL_AddRegion(s.get(), "c", nullptr, 5, 6);
    EXPECT_EQ(AUDIOSIGNAL_FindNextRegion(s.get(), a, false), b); // the marker is no plain region
    EXPECT_EQ(AUDIOSIGNAL_FindPrevRegion(s.get(), c, false), b);
    EXPECT_EQ(AUDIOSIGNAL_FindNextOnTrackRegion(s.get(), a, false), m); // any kind
    EXPECT_EQ(AUDIOSIGNAL_FindPrevOnTrackRegion(s.get(), b, false), m);
    AUDIOREGION_Highligh(c);
    EXPECT_EQ(AUDIOSIGNAL_FindNextRegion(s.get(), a, true), c);
    EXPECT_EQ(AUDIOSIGNAL_FindNextRegion(s.get(), c, false), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_FindFirstRegion(s.get(), 0, false), a);
    EXPECT_EQ(AUDIOSIGNAL_FindLastRegion(s.get(), -1, false), c);
    EXPECT_EQ(AUDIOSIGNAL_FindFirstRegion(s.get(), AUDIOSIGNAL_NumRegionTracks(s.get()), false), nullptr);
    AUDIOREGION_Select(b);
    EXPECT_EQ(AUDIOSIGNAL_FindFirstSelectedRegion(s.get(), 0, false), b);
    EXPECT_EQ(AUDIOSIGNAL_FindLastSelectedRegion(s.get(), 0, true), nullptr);

    RegionPtr stranger{region(1, 2)};
    EXPECT_EQ(AUDIOSIGNAL_FindNextRegion(s.get(), stranger.get(), false), nullptr);
    EXPECT_FALSE(AUDIOSIGNAL_ContainsRegion(s.get(), stranger.get()));
    EXPECT_TRUE(AUDIOSIGNAL_ContainsRegion(s.get(), b));

    // GetAudioMarker: the last one when asked beyond the count.
    AUDIOSIGNAL_AddMarker(s.get(), "m2", 7);
    _AUDIOREGION* m3 = AUDIOSIGNAL_AddMarker(s.get(), "m3", 8);
    EXPECT_EQ(AUDIOSIGNAL_GetAudioMarker(s.get(), 5), m3);
    EXPECT_EQ(AUDIOSIGNAL_GetAudioMarker(s.get(), 0), m);
    EXPECT_EQ(AUDIOSIGNAL_GetAudioMarker(s.get(), -1), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_GetAudioRegion(s.get(), 1), b);
}

TEST(RegionQuery, TextSearchAndHighlight) {
    SignalPtr s = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_RegionsHighlightString(s.get(), "x", false), -1); // no regions yet
    _AUDIOREGION* a = AUDIOSIGNAL_AddRegion(s.get(), "Hello", "World", 1, 2);
    _AUDIOREGION* b = AUDIOSIGNAL_AddRegion(s.get(), "other", nullptr, 3, 4);
    struct Case {
        const char* text;
        bool caseSensitive;
        bool found;
    };
    for (const Case c : {Case{"hello", false, true}, Case{"hello", true, false}, Case{"o|w", false, true},
                         Case{"World", true, true}, Case{"xyz", false, false}}) {
        EXPECT_EQ(AUDIOSIGNAL_RegionsContainString(s.get(), c.text, c.caseSensitive), c.found) << c.text;
    }
    EXPECT_EQ(AUDIOSIGNAL_RegionsHighlightString(s.get(), "", false), 2);
    EXPECT_TRUE(AUDIOREGION_IsHighlighted(a));
    EXPECT_EQ(AUDIOSIGNAL_RegionsHighlightString(s.get(), "OTHER", false), 1);
    EXPECT_FALSE(AUDIOREGION_IsHighlighted(a));
    EXPECT_TRUE(AUDIOREGION_IsHighlighted(b));
    EXPECT_EQ(AUDIOSIGNAL_RegionsHighlightString(s.get(), "xyz", false), 0);
    EXPECT_FALSE(AUDIOREGION_IsHighlighted(b));
    EXPECT_FALSE(AUDIOSIGNAL_RegionsContainString(s.get(), nullptr, false));
}

TEST(RegionQuery, BulkSelection) {
    SignalPtr s = makeSignal(10);
    _AUDIOREGION* a = AUDIOSIGNAL_AddRegion(s.get(), "a", nullptr, 1, 2);
    _AUDIOREGION* b = AUDIOSIGNAL_AddRegion(s.get(), "b", nullptr, 3, 4);
    _AUDIOREGION* c = AUDIOSIGNAL_AddRegion(s.get(), "c", nullptr, 5, 6);
    EXPECT_EQ(AUDIOSIGNAL_SelectRegions(s.get(), -1, 1.5, 3.5), 1);
    EXPECT_TRUE(AUDIOREGION_IsSelected(a));
    EXPECT_TRUE(AUDIOREGION_IsSelected(b));
    EXPECT_FALSE(AUDIOREGION_IsSelected(c));
    EXPECT_EQ(AUDIOSIGNAL_CountSelectedRegions(s.get()), 2);
    EXPECT_EQ(AUDIOSIGNAL_UnselectRegions(s.get(), 0, 3, 3), 1);
    EXPECT_FALSE(AUDIOREGION_IsSelected(b));
    EXPECT_EQ(AUDIOSIGNAL_SelectAllRegions(s.get(), 0), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountSelectedRegionsOfTrack(s.get(), 0), 3);
    EXPECT_EQ(AUDIOSIGNAL_UnselectAllRegions(s.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountSelectedRegions(s.get()), 0);
    EXPECT_EQ(AUDIOSIGNAL_SelectAllRegions(s.get(), -2), 1); // a negative track other than -1: nothing
    EXPECT_EQ(AUDIOSIGNAL_CountSelectedRegions(s.get()), 0);
    SignalPtr empty = makeSignal(1);
    EXPECT_EQ(AUDIOSIGNAL_SelectAllRegions(empty.get(), -1), 0);
}
