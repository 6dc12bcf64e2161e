#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/region_fixture.h"

using namespace regiontest;

namespace {

// A top-level region 10-20 s with children A 10-15 and B 15-20, in a signal of 30 s.
struct TwoChildren {
    SignalPtr signal = makeSignal(30);
    int words = AUDIOSIGNAL_AddRegionTrackEx(signal.get(), "words", nullptr, 0, 0); // the children's track
    RegionPtr parent{region(10, 20)};
    _AUDIOREGION* a = child(parent.get(), 10, 15, 1, "A");
    _AUDIOREGION* b = child(parent.get(), 15, 20, 1, "B");
};

} // namespace

TEST(RegionTree, EdgeMovesKeepTheTreeTiled) {
    struct Case {
        const char* name;
        bool onA; // edit A, else B
        bool end; // ChangeEnd, else ChangeBegin
        int mode;
        double time;
        double parent[2], a[2], b[2];
    };
    const Case cases[] = {
        {"end of A, boundary moves", true, true, 0, 17, {10, 20}, {10, 17}, {17, 20}},
        {"end of A, parent stretches", true, true, 1, 17, {10, 22}, {10, 17}, {17, 22}},
        {"end of B, parent follows", false, true, 0, 25, {10, 25}, {10, 15}, {15, 25}},
        {"end of A stops at B's end", true, true, 0, 25, {10, 20}, {10, 20}, {20, 20}},
        {"end past the signal", false, true, 0, 99, {10, 30}, {10, 15}, {15, 30}},
        {"begin of B, boundary moves", false, false, 0, 12, {10, 20}, {10, 12}, {12, 20}},
        {"begin of B, parent stretches", false, false, 1, 12, {7, 20}, {7, 12}, {12, 20}},
        {"begin of A, parent follows", true, false, 0, 8, {8, 20}, {8, 15}, {15, 20}},
        {"begin below zero", true, false, 0, -4, {0, 20}, {0, 15}, {15, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoChildren t;
        _AUDIOREGION* r = c.onA ? t.a : t.b;
        const ReturnStatus got = c.end ? AUDIOREGION_ChangeEnd(r, c.mode, t.signal.get(), c.time)
                                       : AUDIOREGION_ChangeBegin(r, c.mode, t.signal.get(), c.time);
        EXPECT_EQ(got, 1);
        EXPECT_SPAN(t.parent.get(), c.parent[0], c.parent[1]);
        EXPECT_SPAN(t.a, c.a[0], c.a[1]);
        EXPECT_SPAN(t.b, c.b[0], c.b[1]);
        EXPECT_TRUE(treeConsistent(t.parent.get()));
    }
}

TEST(RegionTree, EdgeMovesRefuseWhatCannotChange) {
    TwoChildren t;
    EXPECT_EQ(AUDIOREGION_ChangeEnd(t.a, 0, nullptr, 17), 0);        // no signal
    EXPECT_EQ(AUDIOREGION_ChangeEnd(t.a, 2, t.signal.get(), 17), 0); // unknown mode
    EXPECT_EQ(AUDIOREGION_ChangeBegin(nullptr, 0, t.signal.get(), 1), 0);
    AUDIOREGION_Lock(t.a);
    EXPECT_EQ(AUDIOREGION_ChangeEnd(t.a, 0, t.signal.get(), 17), 0);
    EXPECT_SPAN(t.a, 10, 15);
    EXPECT_SPAN(t.b, 15, 20);
}

TEST(RegionTree, MarkerBeginIsKeptInsideTheSignalAndStaysAPoint) {
    SignalPtr s = makeSignal(30);
    RegionPtr m{AUDIOREGION_CreateEx2("m", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0)};
    AUDIOREGION_SetBegin(m.get(), 4);
    EXPECT_EQ(AUDIOREGION_ChangeBegin(m.get(), 0, s.get(), 99), 1);
    EXPECT_SPAN(m.get(), 30, 30);
    EXPECT_TRUE(AUDIOREGION_IsMarker(m.get()));
}

TEST(RegionTree, ClearCutsTheRangeOutOfARegion) {
    struct Case {
        double from, to;
        double begin, end;
        bool deleted;
    };
    const Case cases[] = {
        {12, 14, 10, 18, false}, // inside: shorter
        {8, 12, 8, 16, false},   // across the begin: moves to the range's start
        {18, 25, 10, 18, false}, // across the end
        {5, 25, 10, 20, true},   // covers it: deleted, times kept
        {20, 25, 10, 20, false}, // touches the end only
        {2, 4, 8, 18, false},    // wholly before: the region only moves left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.from << ", " << c.to << ")");
        RegionPtr r{region(10, 20)};
        EXPECT_EQ(AUDIOREGION_Clear(r.get(), c.from, c.to), 1);
        EXPECT_SPAN(r.get(), c.begin, c.end);
        EXPECT_EQ(AUDIOREGION_IsDeleted(r.get()), c.deleted);
    }
    RegionPtr r{region(10, 20)};
    EXPECT_EQ(AUDIOREGION_Clear(r.get(), 14, 12), 0);
    EXPECT_EQ(AUDIOREGION_Clear(nullptr, 1, 2), 0);
    AUDIOREGION_Lock(r.get());
    EXPECT_EQ(AUDIOREGION_Clear(r.get(), 12, 14), 1);
    EXPECT_SPAN(r.get(), 10, 20);
}

TEST(RegionTree, ClearReachesIntoChildren) {
    TwoChildren t;
    ASSERT_EQ(AUDIOREGION_Clear(t.parent.get(), 12, 17), 1);
    EXPECT_SPAN(t.parent.get(), 10, 15);
    EXPECT_SPAN(t.a, 10, 12);
    EXPECT_SPAN(t.b, 12, 15);
    EXPECT_TRUE(treeConsistent(t.parent.get()));

    TwoChildren u; // a range covering B deletes it and gives A the whole parent
    ASSERT_EQ(AUDIOREGION_Clear(u.parent.get(), 15, 20), 1);
    EXPECT_TRUE(AUDIOREGION_IsDeleted(u.b));
    EXPECT_SPAN(u.parent.get(), 10, 15);
    EXPECT_SPAN(u.a, 10, 15);
    EXPECT_TRUE(treeConsistent(u.parent.get()));
}

TEST(RegionTree, OffsetMovesTheTopAncestorInsideTheSignal) {
    SignalPtr s = makeSignal(10);
    struct Case {
        double by, begin, end;
    };
    for (const Case c : {Case{-5, 0, 2}, Case{8, 8, 10}, Case{2, 3, 5}}) {
        RegionPtr r{region(1, 3)};
        EXPECT_EQ(AUDIOREGION_Offset(r.get(), s.get(), c.by), 1) << c.by;
        EXPECT_SPAN(r.get(), c.begin, c.end);
    }

    // A child moves its top-level ancestor, children along.
    TwoChildren t;
    EXPECT_EQ(AUDIOREGION_Offset(t.b, t.signal.get(), 5), 1);
    EXPECT_SPAN(t.parent.get(), 15, 25);
    EXPECT_SPAN(t.b, 20, 25);

    // Nothing to move: 1 and nothing recorded; without a signal the region moves but 0 is answered.
    RegionPtr r{region(1, 3)};
    const int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s.get(), AUDIOSIGNAL_CHANGE_TIME);
    EXPECT_EQ(AUDIOREGION_Offset(r.get(), s.get(), 0), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), AUDIOSIGNAL_CHANGE_TIME), stamp);
    EXPECT_EQ(AUDIOREGION_Offset(r.get(), nullptr, 1), 0);
    EXPECT_SPAN(r.get(), 2, 4);
    AUDIOREGION_Lock(r.get());
    EXPECT_EQ(AUDIOREGION_Offset(r.get(), s.get(), 1), 0);
    EXPECT_EQ(AUDIOREGION_Offset(r.get(), s.get(), 0), 0);
}

TEST(RegionTree, InsertedChildrenShareTheParentByTheirLengths) {
    RegionPtr parent{region(0, 10)};
    _AUDIOREGION* late = child(parent.get(), 5, 9); // data length 4
    EXPECT_DOUBLE_EQ(late->lengthShare, 1.0);
    EXPECT_SPAN(late, 0, 10);
    _AUDIOREGION* early = child(parent.get(), 1, 2); // data length 1, earlier data begin
    EXPECT_EQ(AUDIOREGION_GetFirstChild(parent.get()), early);
    EXPECT_DOUBLE_EQ(early->lengthShare, 0.2);
    EXPECT_DOUBLE_EQ(late->lengthShare, 0.8);
    EXPECT_SPAN(early, 0, 2);
    EXPECT_SPAN(late, 2, 10);
    EXPECT_TRUE(treeConsistent(parent.get()));
}

TEST(RegionTree, ChildrenWithoutLengthShareTheParentEqually) {
    RegionPtr parent{region(0, 9)};
    std::vector<_AUDIOREGION*> kids;
    for (int i = 0; i < 3; ++i)
        kids.push_back(child(parent.get(), i, i)); // length 0 each
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(std::isnan(kids[i]->lengthShare));
        EXPECT_SPAN(kids[i], 3.0 * i, 3.0 * i + 3);
    }
    EXPECT_TRUE(treeConsistent(parent.get()));
    EXPECT_EQ(AUDIOREGION_AdjustChildShares(nullptr), 1);
}

TEST(RegionTree, NavigationSkipsDeletedChildren) {
    RegionPtr parent{region(0, 30)};
    _AUDIOREGION* a = child(parent.get(), 0, 10);
    _AUDIOREGION* b = child(parent.get(), 10, 20);
    _AUDIOREGION* c = child(parent.get(), 20, 30);
    EXPECT_EQ(AUDIOREGION_GetParent(b), parent.get());
    EXPECT_EQ(AUDIOREGION_TopParent(b), parent.get());
    EXPECT_EQ(AUDIOREGION_TopParent(parent.get()), parent.get());
    EXPECT_TRUE(AUDIOREGION_IsParent(parent.get()));
    EXPECT_TRUE(AUDIOREGION_IsChild(b));
    EXPECT_EQ(AUDIOREGION_GetNumSiblings(b), 2);
    EXPECT_EQ(AUDIOREGION_GetNumSiblings(parent.get()), -1);

    AUDIOREGION_DeleteEx(b, 0);
    EXPECT_EQ(AUDIOREGION_GetSister(a), c);
    EXPECT_EQ(AUDIOREGION_GetBrother(c), a);
    EXPECT_TRUE(AUDIOREGION_HasSister(a)); // the pointer counts, deleted or not
    AUDIOREGION_DeleteEx(c, 0);
    EXPECT_EQ(AUDIOREGION_GetFirstChild(parent.get()), a);
    EXPECT_EQ(AUDIOREGION_GetLastChild(parent.get()), a);
    EXPECT_EQ(AUDIOREGION_GetSister(a), nullptr);
    EXPECT_EQ(AUDIOREGION_GetNumSiblings(a), 0);
    EXPECT_FALSE(AUDIOREGION_CanDelete(a));     // the last child stays
    EXPECT_EQ(AUDIOREGION_UndeleteEx(c, 0), 0); // a deleted region is not editable
    EXPECT_EQ(AUDIOREGION_UndeleteEx(c, AUDIOREGION_DELETE_FORCE), 1);
    EXPECT_TRUE(AUDIOREGION_CanDelete(a));
    EXPECT_TRUE(AUDIOREGION_CanDelete(parent.get()));

    // The has-parent flag alone makes a region count as having a parent.
    RegionPtr loose{region(0, 1)};
    EXPECT_FALSE(AUDIOREGION_HasParent(loose.get()));
    AUDIOREGION_SetHasParent(loose.get(), true);
    EXPECT_TRUE(AUDIOREGION_HasParent(loose.get()));
    EXPECT_FALSE(AUDIOREGION_IsChild(loose.get()));
}

TEST(RegionTree, DescendantsAreCountedAndListedInPreOrder) {
    RegionPtr top{region(0, 30, 0, "top")};
    _AUDIOREGION* a = child(top.get(), 0, 10, 1, "a");
    _AUDIOREGION* a1 = child(a, 0, 5, 2, "a1");
    _AUDIOREGION* a2 = child(a, 5, 10, 2, "a2");
    _AUDIOREGION* b = child(top.get(), 10, 20, 1, "b");
    _AUDIOREGION* c = child(top.get(), 20, 30, 1, "c");
    AUDIOREGION_DeleteEx(b, 0);
    AUDIOREGION_AdjustChildValues(top.get());
    AUDIOREGION_AdjustChildShares(top.get());

    EXPECT_EQ(AUDIOREGION_CountNumDescendents(top.get()), 5);
    EXPECT_EQ(AUDIOREGION_GetNumDescendents(top.get()), 4);
    _AUDIOREGION* out[8] = {};
    ASSERT_EQ(AUDIOREGION_GetDescendents(top.get(), out, 8), 4);
    EXPECT_EQ(std::vector<_AUDIOREGION*>(out, out + 4), (std::vector<_AUDIOREGION*>{a, a1, a2, c}));
    EXPECT_EQ(AUDIOREGION_GetDescendents(top.get(), out, 2), 2);
    EXPECT_TRUE(AUDIOREGION_HasChildInTrack(top.get(), 2));
    EXPECT_FALSE(AUDIOREGION_HasChildInTrack(top.get(), 3));

    EXPECT_EQ(AUDIOREGION_DisposeDeletedChilds(top.get()), 1);
    EXPECT_EQ(AUDIOREGION_CountNumDescendents(top.get()), 4);
    EXPECT_EQ(AUDIOREGION_GetSister(a), c);
    EXPECT_TRUE(treeConsistent(top.get()));
}

TEST(RegionTree, TrackRulesDecideWhatIsVisited) {
    // top (track 0) > words w1, w2 (track 1) > phones (track 2).
    RegionPtr top{region(0, 4, 0, "top")};
    _AUDIOREGION* w1 = child(top.get(), 0, 2, 1, "w1");
    _AUDIOREGION* w2 = child(top.get(), 2, 4, 1, "w2");
    child(w1, 0, 1, 2, "p1");
    child(w1, 1, 2, 2, "p2");
    child(w2, 2, 4, 2, "p3");
    AUDIOREGION_Select(w2);

    struct Case {
        int track;
        AUDIOREGION_SELECTOR selector;
        int count;
    };
    for (const Case c : {Case{-1, nullptr, 5}, Case{1, nullptr, 2}, Case{2, nullptr, 3}, Case{3, nullptr, 0},
                         Case{-1, AUDIOREGION_IsRegionSelected_Selector, 1},
                         Case{2, AUDIOREGION_IsRegionSelected_Selector, 0}}) {
        EXPECT_EQ(AUDIOREGION_CountChildsOfTrack(top.get(), c.selector, 1, c.track, 0, 4), c.count)
            << c.track;
    }
    _AUDIOREGION* out[8];
    ASSERT_EQ(AUDIOREGION_GetChildsOfTrack(top.get(), out, 8, nullptr, 0, 2, 0, 4), 3);
    EXPECT_STREQ(AUDIOREGION_GetLabel(out[0]), "p1");
    EXPECT_STREQ(AUDIOREGION_GetLabel(out[2]), "p3");

    static int calls;
    calls = 0;
    auto failOnP2 = [](_AUDIOREGION* r) -> int {
        ++calls;
        return std::strcmp(AUDIOREGION_GetLabel(r), "p2") != 0;
    };
    EXPECT_EQ(AUDIOREGION_ProcessChilds(top.get(), nullptr, failOnP2, 2, 0, 0, 4), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(AUDIOREGION_ProcessChilds(top.get(), nullptr, failOnP2, 1, 0, 0, 4), 1);
}

TEST(RegionTree, ChildSearches) {
    RegionPtr top{region(0, 4, 0, "top")};
    _AUDIOREGION* w1 = child(top.get(), 0, 2, 1, "w1");
    child(top.get(), 2, 4, 1, "w2");
    _AUDIOREGION* p2 = child(w1, 1, 2, 2, "p2");
    child(w1, 0, 1, 2, "p1");

    EXPECT_EQ(AUDIOREGION_FindChildRegion(top.get(), 2, "p2", nullptr, -1, -1), p2);
    EXPECT_EQ(AUDIOREGION_FindChildRegion(top.get(), 2, nullptr, nullptr, 1.0, 2.0), p2);
    EXPECT_EQ(AUDIOREGION_FindChildRegion(top.get(), 2, nullptr, nullptr, 1.0001, -1),
              nullptr); // exact times
    EXPECT_EQ(AUDIOREGION_FindChildRegion(top.get(), -1, "p2", nullptr, -1, -1), nullptr);
    EXPECT_EQ(AUDIOREGION_FindChildRegion(top.get(), 2, "p2", "comment", -1, -1), nullptr);

    EXPECT_EQ(AUDIOREGION_FindChildRegionBetween(top.get(), 2, 1.2, 1.8), p2);
    EXPECT_EQ(AUDIOREGION_FindChildRegionBetween(top.get(), 1, 0.5, 1.5), w1);
    EXPECT_EQ(AUDIOREGION_FindChildRegionBetween(top.get(), 2, 1.5, 2.5), nullptr); // crosses w1 | w2
    EXPECT_EQ(AUDIOREGION_FindChildRegionBetween(top.get(), 2, 0.5, 1.5), nullptr); // crosses p1 | p2
    EXPECT_EQ(AUDIOREGION_FindChildRegionBetween(top.get(), -1, 0.5, 0.6), nullptr);
}

TEST(RegionTree, RevertingReversesChildrenAtEveryDepth) {
    RegionPtr top{region(0, 10, 0, "top")};
    _AUDIOREGION* a = child(top.get(), 0, 3, 1, "a");
    _AUDIOREGION* b = child(top.get(), 3, 10, 1, "b");
    _AUDIOREGION* a1 = child(a, 0, 1, 2, "a1");
    _AUDIOREGION* a2 = child(a, 1, 3, 2, "a2");
    ASSERT_EQ(AUDIOREGION_RevertChilds(top.get()), 1);
    EXPECT_EQ(AUDIOREGION_GetFirstChild(top.get()), b);
    EXPECT_SPAN(b, 0, 7);
    EXPECT_SPAN(a, 7, 10);
    EXPECT_SPAN(a2, 7, 9);
    EXPECT_SPAN(a1, 9, 10);
    EXPECT_TRUE(treeConsistent(top.get()));
    EXPECT_EQ(AUDIOREGION_RevertChilds(nullptr), 0);

    // A deleted child's stale share opens no gap between the others.
    RegionPtr p{region(0, 9)};
    _AUDIOREGION* x = child(p.get(), 0, 3);
    _AUDIOREGION* y = child(p.get(), 3, 6);
    _AUDIOREGION* z = child(p.get(), 6, 9);
    AUDIOREGION_DeleteEx(y, 0);
    AUDIOREGION_AdjustChildValues(p.get());
    AUDIOREGION_AdjustChildShares(p.get());
    ASSERT_EQ(AUDIOREGION_RevertChilds(p.get()), 1);
    EXPECT_SPAN(z, 0, 4.5);
    EXPECT_SPAN(x, 4.5, 9);
    EXPECT_TRUE(treeConsistent(p.get()));
}

TEST(RegionTree, CanMergeChildsFollowsSelectionDownTheTree) {
    RegionPtr top{region(0, 4)};
    EXPECT_FALSE(AUDIOREGION_CanMergeChilds(top.get()));
    _AUDIOREGION* w = child(top.get(), 0, 4, 1);
    _AUDIOREGION* p = child(w, 0, 4, 2);
    EXPECT_FALSE(AUDIOREGION_CanMergeChilds(top.get()));
    AUDIOREGION_Select(p);
    EXPECT_TRUE(AUDIOREGION_CanMergeChilds(top.get()));
    AUDIOREGION_DeleteEx(w, 0);
    EXPECT_FALSE(AUDIOREGION_CanMergeChilds(top.get()));
}
