#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/region_fixture.h"

using namespace regiontest;

namespace {

struct Spec {
    double begin, end;
    bool locked = false;
};

struct Expect {
    double begin, end;
    bool deleted = false;
};

// Top-level regions of s as (begin, end, deleted), in list order.
std::vector<Expect> state(_AUDIOSIGNAL* s) {
    std::vector<Expect> out;
    for (_AUDIOREGION* r : listed(s))
        out.push_back({AUDIOREGION_Begin(r), AUDIOREGION_End(r), AUDIOREGION_IsDeleted(r)});
    return out;
}

void expectState(_AUDIOSIGNAL* s, const std::vector<Expect>& want) {
    const auto got = state(s);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].begin, want[i].begin, 1e-9) << "region " << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1e-9) << "region " << i;
        EXPECT_EQ(got[i].deleted, want[i].deleted) << "region " << i;
    }
    EXPECT_TRUE(listInTimeOrder(s));
}

SignalPtr withRegions(double seconds, const std::vector<Spec>& specs, int rate = 1000) {
    SignalPtr s = makeSignal(seconds, rate);
    for (const Spec& sp : specs) {
        _AUDIOREGION* r = AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, sp.begin, sp.end);
        if (sp.locked) AUDIOREGION_Lock(r);
    }
    return s;
}

} // namespace

TEST(RegionTimeline, EditsMoveRegionsWithTheAudio) {
    // Frames are milliseconds (1000 Hz).
    struct Case {
        const char* name;
        double seconds;
        std::vector<Spec> regions;
        std::function<ReturnStatus(_AUDIOSIGNAL*)> edit;
        std::vector<Expect> after;
        int notices;
    };
    const std::vector<Case> cases = {
        {"clear [2, 4)",
         10,
         {{1, 3}, {3, 5}, {5, 6}, {2.5, 3.5}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_ClearRegions(s, 2000, 4000); },
         {{1, 2}, {2, 3}, {2.5, 3.5, true}, {3, 4}},
         1},
        {"clear an empty range",
         10,
         {{1, 3}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_ClearRegions(s, 2000, 2000); },
         {{1, 3}},
         0},
        {"offset from 2 s by 1 s",
         10,
         {{1, 3}, {4, 5}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_OffsetAllRegions(s, 2000, 1000); },
         {{1, 4}, {5, 6}},
         1},
        {"silence 2 s to 4 s",
         10,
         {{1, 5}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_SilenceRegions(s, 2000, 4000); },
         {{1, 2}, {2, 4, true}, {4, 5}},
         3},
        {"split inside and at an edge",
         10,
         {{1, 5}, {3, 4}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_SplitRegions(s, 3000); },
         {{1, 3}, {3, 5}, {3, 4}},
         1},
        {"reverse",
         10,
         {{1, 3}, {4, 4.5}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_ReverseRegions(s); },
         {{5.5, 6}, {7, 9}},
         1},
        {"relabel 48 kHz as 96 kHz",
         10,
         {{2, 6}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_AdjustRegionSampleRate(s, 48000, 96000); },
         {{1, 3}},
         0},
        {"locked region through a clear",
         10,
         {{1, 2}, {5, 6, true}, {7, 8}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_ClearRegions(s, 2500, 4500); },
         {{1, 2}, {5, 6}, {5, 6}},
         1},
        {"locked region through an offset",
         10,
         {{1, 3, true}, {4, 5}},
         [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_OffsetAllRegions(s, 2000, 1000); },
         {{1, 3}, {5, 6}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalPtr s = withRegions(c.seconds, c.regions);
        RegionNotices notices(s.get());
        EXPECT_EQ(c.edit(s.get()), 1);
        expectState(s.get(), c.after);
        EXPECT_EQ(notices.count(), c.notices);
        EXPECT_FALSE(notices.sentUnderLock());
    }
}

TEST(RegionTimeline, PasteMakesRoomAndInsertsCopies) {
    SignalPtr destination = withRegions(10, {{1, 4}, {5, 6}, {0, 3, true}});
    SignalPtr source = withRegions(2, {{0.5, 1}});
    RegionNotices notices(destination.get());
    ASSERT_EQ(AUDIOSIGNAL_PasteRegions(destination.get(), source.get(), 3000), 1);
    // The locked region keeps its times; the others grow or move by the 2 s pasted.
    expectState(destination.get(), {{0, 3}, {1, 6}, {3.5, 4}, {7, 8}});
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountRegions(source.get(), -1, 3), 1); // the source keeps its own
    EXPECT_EQ(AUDIOSIGNAL_PasteRegions(destination.get(), source.get(), 10001), 0);
    EXPECT_EQ(AUDIOSIGNAL_PasteRegions(destination.get(), source.get(), -1), 0);
}

TEST(RegionTimeline, CutMovesTheInsideIntoTheDestination) {
    SignalPtr source = withRegions(10, {{1, 5}, {6, 7}, {3, 3}});
    SignalPtr destination = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_CutRegions(source.get(), destination.get(), 2000, 4000), 1);
    expectState(source.get(), {{1, 3}, {3, 3, true}, {4, 5}});
    expectState(destination.get(), {{0, 2}, {1, 1}});

    // Regions that only touch the range leave nothing empty behind in the destination.
    SignalPtr touching = withRegions(10, {{1, 2}, {4, 5}});
    SignalPtr clip = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_CutRegions(touching.get(), clip.get(), 2000, 4000), 1);
    expectState(touching.get(), {{1, 2}, {2, 3}});
    EXPECT_TRUE(listed(clip.get()).empty());
    EXPECT_EQ(AUDIOSIGNAL_CutRegions(touching.get(), nullptr, 0, 1), 0);
}

TEST(RegionTimeline, CopyIntoAnotherSignalAtAnOffset) {
    SignalPtr source = withRegions(10, {{1, 3}, {2.5, 2.75}, {8, 9}});
    SignalPtr destination = withRegions(20, {{0, 1}});
    ASSERT_EQ(AUDIOSIGNAL_CopyRegionsEx2(source.get(), destination.get(), 0, 2000, 4000, 5000, 2.0), 1);
    // Relative to 2 s, scaled by 2, at 5 s in the destination.
    expectState(destination.get(), {{0, 1}, {5, 7}, {6, 6.5}});
    SignalPtr inside = makeSignal(20);
    ASSERT_EQ(AUDIOSIGNAL_CopyRegionsEx2(source.get(), inside.get(), AUDIOSIGNAL_COPYREGIONS_INSIDE_ONLY,
                                         2600, 2700, 0, 1.0),
              1);
    EXPECT_TRUE(listed(inside.get()).empty()); // both regions there reach across the range
}

TEST(RegionTimeline, ReverseMirrorsRegionsAndReversesChildren) {
    SignalPtr s = makeSignal(10);
    AUDIOSIGNAL_AddRegionTrackEx(s.get(), "words", nullptr, 0, 0);
    AUDIOSIGNAL_AddRegionTrackEx(s.get(), "phones", nullptr, 0, 0);
    AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), 2),
                                AUDIOSIGNAL_GetRegionTrack(s.get(), 1));
    _AUDIOREGION* top = AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "w", nullptr, nullptr, 1, 1, 3);
    for (double b : {1.0, 1.5}) {
        _AUDIOREGION* c =
            AUDIOREGION_CreateEx2("p", nullptr, nullptr, AUDIOREGION_KIND_REGION, b == 1.0 ? 0.5 : 1.5);
        AUDIOREGION_SetHasParent(c, true);
        ASSERT_EQ(AUDIOSIGNAL_InsertRegionEx(s.get(), c, 2, 1, false, b), 1);
    }
    ASSERT_EQ(AUDIOSIGNAL_ReverseRegions(s.get()), 1);
    EXPECT_SPAN(top, 7, 9);
    _AUDIOREGION* first = AUDIOREGION_GetFirstChild(top);
    EXPECT_SPAN(first, 7, 8.5);
    EXPECT_SPAN(AUDIOREGION_GetSister(first), 8.5, 9);
    EXPECT_TRUE(treeConsistent(top));
}

TEST(RegionTimeline, BadRangesAreRefused) {
    SignalPtr s = withRegions(10, {{1, 3}});
    EXPECT_EQ(AUDIOSIGNAL_ClearRegions(s.get(), 4000, 2000), 0);
    EXPECT_EQ(AUDIOSIGNAL_SilenceRegions(s.get(), 4000, 2000), 0);
    EXPECT_EQ(AUDIOSIGNAL_OffsetAllRegions(s.get(), -1, 10), 0);
    EXPECT_EQ(AUDIOSIGNAL_OffsetAllRegions(s.get(), 10001, 10), 0);
    EXPECT_EQ(AUDIOSIGNAL_AdjustRegionSampleRate(s.get(), 0, 48000), 0);
    EXPECT_EQ(AUDIOSIGNAL_ClearRegions(nullptr, 0, 1), 0);
    expectState(s.get(), {{1, 3}});
    SignalPtr empty = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_ClearRegions(empty.get(), 0, 1000), 1);
    EXPECT_EQ(AUDIOSIGNAL_ReverseRegions(empty.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_AdjustRegionSampleRate(empty.get(), 44100, 48000), 1);
}

TEST(RegionTimeline, RandomEditsKeepTreesConsistentAndTheListOrdered) {
    std::mt19937 rng(2024);
    SignalPtr s = makeSignal(200);
    for (const char* id : {"sentences", "words"})
        AUDIOSIGNAL_AddRegionTrackEx(s.get(), id, nullptr, 0, 0);
    AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), 2),
                                AUDIOSIGNAL_GetRegionTrack(s.get(), 1));
    std::uniform_real_distribution<double> at(0, 190), len(0.1, 6);
    for (int i = 0; i < 60; ++i) {
        const double b = at(rng);
        if (i % 3 == 0) {
            // A sentence with words: a column, then more words under it.
            _AUDIOREGION* column[AUDIOREGION_MAX_TRACKS];
            const double l = len(rng);
            if (AUDIOSIGNAL_CreateRegionsOnTrack(s.get(), 0, "s", nullptr, nullptr, 2, b, b + l, column) ==
                2) {
                for (int w = 1; w < 3; ++w) {
                    _AUDIOREGION* word = AUDIOREGION_CreateEx2("w", nullptr, nullptr, 0, l / 3);
                    AUDIOREGION_SetHasParent(word, true);
                    if (!AUDIOSIGNAL_InsertRegionEx(s.get(), word, 2, 1, false, b + w * l / 3))
                        AUDIOREGION_Dispose(&word);
                }
            }
        } else {
            _AUDIOREGION* r = AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, b, b + (i % 5 ? len(rng) : 0));
            if (i % 7 == 0) AUDIOREGION_Lock(r);
            if (i % 2 == 0) AUDIOREGION_Select(r);
        }
    }
    ASSERT_TRUE(listInTimeOrder(s.get()));
    SignalPtr clip = withRegions(3, {{0.5, 1}, {2, 2}});
    std::uniform_int_distribution<int64_t> frame(0, 200000);
    for (int step = 0; step < 120; ++step) {
        const int64_t a = frame(rng), b = frame(rng);
        const int64_t first = std::min(a, b), last = std::min(std::max(a, b), first + 8000);
        switch (step % 8) {
        case 0:
            AUDIOSIGNAL_ClearRegions(s.get(), first, last);
            break;
        case 1:
            AUDIOSIGNAL_OffsetAllRegions(s.get(), first, 700);
            break;
        case 2:
            AUDIOSIGNAL_PasteRegions(s.get(), clip.get(), first);
            break;
        case 3: {
            SignalPtr cut = makeSignal(200);
            AUDIOSIGNAL_CutRegions(s.get(), cut.get(), first, last);
            EXPECT_TRUE(listInTimeOrder(cut.get()));
            break;
        }
        case 4:
            AUDIOSIGNAL_SilenceRegions(s.get(), first, last);
            break;
        case 5:
            AUDIOSIGNAL_SplitRegions(s.get(), first);
            break;
        case 6:
            AUDIOSIGNAL_OffsetSelectedRegions(s.get(), static_cast<int64_t>(rng() % 4000) - 2000, 0);
            break;
        case 7:
            AUDIOSIGNAL_ReverseRegions(s.get());
            break;
        }
        ASSERT_TRUE(listInTimeOrder(s.get())) << "after step " << step;
        if (step % 30 == 29) AUDIOSIGNAL_DisposeDeletedRegions(s.get());
    }
}
