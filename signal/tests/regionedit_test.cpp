#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/region_fixture.h"
#include "zavosignal/audio_metadata.h"

using namespace regiontest;

namespace {

// tracks 1 <- 2 <- 3 (each linked to the one above) beside the default track.
void addChain(_AUDIOSIGNAL* s) {
    for (const char* id : {"sentences", "words", "phones"})
        AUDIOSIGNAL_AddRegionTrackEx(s, id, nullptr, 0, 0);
    AUDIOSIGNAL_LinkRegionTrack(s, AUDIOSIGNAL_GetRegionTrack(s, 2), AUDIOSIGNAL_GetRegionTrack(s, 1));
    AUDIOSIGNAL_LinkRegionTrack(s, AUDIOSIGNAL_GetRegionTrack(s, 3), AUDIOSIGNAL_GetRegionTrack(s, 2));
}

// A new child region for InsertRegionEx under parentTrack.
_AUDIOREGION* newChild(double length) {
    _AUDIOREGION* c = AUDIOREGION_CreateEx2("c", nullptr, nullptr, AUDIOREGION_KIND_REGION, length);
    AUDIOREGION_SetHasParent(c, true);
    return c;
}

} // namespace

TEST(RegionEdit, AddClampsToTheSignal) {
    struct Case {
        double t1, t2;
        unsigned flags;
        double begin, end;
        unsigned kind;
    };
    const Case cases[] = {
        {7, 3, 0, 3, 7, AUDIOREGION_KIND_REGION},
        {8, 12, 0, 8, 10, AUDIOREGION_KIND_REGION},
        {4, 4, 0, 4, 4, AUDIOREGION_KIND_MARKER},
        {2, 2, AUDIOSIGNAL_ADDREGION_LOOP, 2, 2, AUDIOREGION_KIND_MARKER}, // an empty loop is a marker
        {2, 5, AUDIOSIGNAL_ADDREGION_LOOP, 2, 5, AUDIOREGION_KIND_LOOP},
        {-5, -3, 0, 0, 0, AUDIOREGION_KIND_MARKER}, // wholly before the signal
        {12, 15, 0, 10, 10, AUDIOREGION_KIND_MARKER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t1 << ", " << c.t2);
        SignalPtr s = makeSignal(10);
        _AUDIOREGION* r =
            AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), c.flags, "x", "note", nullptr, 0, c.t1, c.t2);
        ASSERT_NE(r, nullptr);
        EXPECT_SPAN(r, c.begin, c.end);
        EXPECT_EQ(AUDIOREGION_Kind(r) & 3, c.kind);
        EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), 0);
        EXPECT_TRUE(AUDIOSIGNAL_ContainsRegion(s.get(), r));
    }
    SignalPtr s = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "x", nullptr, nullptr, 5, 1, 2),
              nullptr); // no track 5
    _AUDIOREGION* ro = AUDIOSIGNAL_AddRegionToTrackEx2(
        s.get(), AUDIOSIGNAL_ADDREGION_READONLY | AUDIOSIGNAL_ADDREGION_TEMPORARY, "x", nullptr, nullptr, 0,
        1, 2);
    EXPECT_TRUE(AUDIOREGION_IsReadOnly(ro));
    EXPECT_TRUE(AUDIOREGION_IsTemporary(ro));
}

TEST(RegionEdit, InsertRefusesAndTheCallerKeepsTheRegion) {
    SignalPtr s = makeSignal(10);
    AUDIOSIGNAL_AddRegionTrackEx(s.get(), "one", nullptr, 0, 0);
    AUDIOSIGNAL_AddRegionTrackEx(s.get(), "two", nullptr, 0, 0);
    AUDIOSIGNAL_AddRegion(s.get(), "dup", "c", 2, 3);
    struct Case {
        const char* name;
        double begin, end; // of the new region
        int track;
        bool refuseDuplicates;
        double at;
    };
    const Case cases[] = {
        {"marker off track 0", 4, 4, 2, false, -1},
        {"begins at the signal's end", 1, 2, 0, false, 10},
        {"begins past the end", 1, 2, 0, false, 11},
        {"missing track", 1, 2, 7, false, -1},
        {"duplicate at whole milliseconds", 2.0004, 3.0002, 0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionPtr r{AUDIOREGION_CreateEx2("dup", "c", nullptr, AUDIOREGION_KIND_REGION, c.end - c.begin)};
        AUDIOREGION_SetBegin(r.get(), c.begin);
        EXPECT_EQ(AUDIOSIGNAL_InsertRegionEx(s.get(), r.get(), c.track, -1, c.refuseDuplicates, c.at), 0);
        EXPECT_FALSE(AUDIOSIGNAL_ContainsRegion(s.get(), r.get()));
    }
    // A region reaching past the end is shortened; a marker may sit on the end itself.
    _AUDIOREGION* r = AUDIOREGION_CreateEx2("long", nullptr, nullptr, AUDIOREGION_KIND_REGION, 5);
    ASSERT_EQ(AUDIOSIGNAL_InsertRegionEx(s.get(), r, 1, -1, false, 8), 1);
    EXPECT_SPAN(r, 8, 10);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), 1);
    _AUDIOREGION* m = AUDIOREGION_CreateEx2("m", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
    EXPECT_EQ(AUDIOSIGNAL_InsertRegionEx(s.get(), m, -1, -1, false, 10), 1);
    EXPECT_EQ(AUDIOSIGNAL_InsertRegionEx(nullptr, m, -1, -1, false, 1), 0);
}

TEST(RegionEdit, ColumnsOnLinkedTracks) {
    SignalPtr s = makeSignal(10);
    addChain(s.get());
    RegionNotices notices(s.get());
    _AUDIOREGION* out[AUDIOREGION_MAX_TRACKS] = {};
    ASSERT_EQ(AUDIOSIGNAL_CreateRegionsOnTrack(s.get(), 0, "w", "note", nullptr, 2, 6, 2, out), 3);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(out[0]), 2);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_FALSE(notices.sentUnderLock());
    auto all = listed(s.get());
    ASSERT_EQ(all.size(), 1u); // only the top of the column is in the list
    _AUDIOREGION* top = all[0];
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(top), 1);
    EXPECT_STREQ(AUDIOREGION_GetComment(top), "note");
    EXPECT_EQ(AUDIOREGION_CountNumDescendents(top), 2);
    EXPECT_EQ(AUDIOREGION_GetParent(out[0]), top);
    for (_AUDIOREGION* r = top; r; r = AUDIOREGION_GetFirstChild(r))
        EXPECT_SPAN(r, 2, 6);
    EXPECT_TRUE(treeConsistent(top));
    // Counting through the tree by track.
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegionsOfTrack(s.get(), 3), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountRegionsOfTrackEx(s.get(), nullptr, 0, 0, 3, true), 0);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), 3);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionBetween(s.get(), 3, 3, 4), AUDIOREGION_GetFirstChild(out[0]));

    // A zero-length column cannot be made off track 0: nothing is left behind.
    _AUDIOREGION* none[AUDIOREGION_MAX_TRACKS] = {};
    EXPECT_EQ(AUDIOSIGNAL_CreateRegionsOnTrack(s.get(), 0, "w", nullptr, nullptr, 3, 4, 4, none), 0);
    EXPECT_EQ(listed(s.get()).size(), 1u);
    EXPECT_EQ(none[0], nullptr);
}

TEST(RegionEdit, DeletingAChildRetilesItsSiblings) {
    SignalPtr s = makeSignal(10);
    addChain(s.get());
    _AUDIOREGION* top = AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "s", nullptr, nullptr, 1, 0, 4);
    _AUDIOREGION* first = newChild(2);
    ASSERT_EQ(AUDIOSIGNAL_InsertRegionEx(s.get(), first, 2, 1, false, 0), 1);
    EXPECT_SPAN(first, 0, 4); // an only child covers its parent
    _AUDIOREGION* second = newChild(2);
    ASSERT_EQ(AUDIOSIGNAL_InsertRegionEx(s.get(), second, 2, 1, false, 2), 1);
    EXPECT_SPAN(first, 0, 2);
    EXPECT_SPAN(second, 2, 4);

    RegionNotices notices(s.get());
    EXPECT_EQ(AUDIOSIGNAL_DeleteRegion(s.get(), second, 0), 1);
    EXPECT_SPAN(first, 0, 4);
    EXPECT_TRUE(treeConsistent(top));
    EXPECT_EQ(AUDIOSIGNAL_UndeleteRegion(s.get(), second, 0), 0); // needs force
    EXPECT_EQ(AUDIOSIGNAL_UndeleteRegion(s.get(), second, AUDIOSIGNAL_DELETEREGION_FORCE), 1);
    EXPECT_TRUE(treeConsistent(top));
    EXPECT_EQ(notices.count(), 2);
    EXPECT_FALSE(notices.sentUnderLock());

    EXPECT_EQ(AUDIOSIGNAL_DeleteRegion(s.get(), second, AUDIOSIGNAL_DELETEREGION_NORECORD), 1);
    EXPECT_EQ(AUDIOSIGNAL_DisposeDeletedRegions(s.get()), 1);
    EXPECT_EQ(AUDIOREGION_CountNumDescendents(top), 1);
    EXPECT_SPAN(first, 0, 4);
}

TEST(RegionEdit, DeleteAllRegionsOfTrackRecordsAnyDeletion) {
    SignalPtr s = makeSignal(10);
    addChain(s.get());
    _AUDIOREGION* column[AUDIOREGION_MAX_TRACKS];
    ASSERT_EQ(AUDIOSIGNAL_CreateRegionsOnTrack(s.get(), 0, "a", nullptr, nullptr, 1, 0, 1, column), 3);
    _AUDIOREGION* locked = AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "b", nullptr, nullptr, 1, 2, 3);
    _AUDIOREGION* plain = AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "c", nullptr, nullptr, 1, 4, 5);
    AUDIOREGION_Lock(locked);
    AUDIOSIGNAL_ResetChanges(s.get());
    const int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s.get(), AUDIOSIGNAL_CHANGE_TIME);

    EXPECT_EQ(AUDIOSIGNAL_DeleteAllRegionsOfTrack(s.get(), 1), 1);
    EXPECT_FALSE(AUDIOREGION_IsDeleted(column[0])); // its first child lies on the next track
    EXPECT_FALSE(AUDIOREGION_IsDeleted(locked));
    EXPECT_TRUE(AUDIOREGION_IsDeleted(plain));
    EXPECT_GT(AUDIOSIGNAL_GetTimeStamp(s.get(), AUDIOSIGNAL_CHANGE_TIME),
              stamp); // recorded although the first failed
    EXPECT_EQ(AUDIOSIGNAL_DeleteAllRegionsOfTrack(s.get(), 9), 0);
}

TEST(RegionEdit, MovesKeepTheListInTimeOrder) {
    SignalPtr s = makeSignal(10);
    std::vector<_AUDIOREGION*> r;
    for (int i = 0; i < 5; ++i)
        r.push_back(AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, i + 1, i + 1.5));
    EXPECT_TRUE(AUDIOSIGNAL_MoveRegion(s.get(), r[0], 8));
    EXPECT_SPAN(r[0], 8, 8.5);
    EXPECT_EQ(listed(s.get()).back(), r[0]);
    EXPECT_EQ(AUDIOSIGNAL_OffsetRegion(s.get(), r[4], -5000), 1); // begin kept >= 0
    EXPECT_SPAN(r[4], 0, 0.5);
    EXPECT_EQ(listed(s.get()).front(), r[4]);
    EXPECT_EQ(AUDIOSIGNAL_ChangeRegionBegin(s.get(), r[2], 0, 9.2), 1); // no further than its end
    EXPECT_SPAN(r[2], 3.5, 3.5);
    EXPECT_EQ(AUDIOSIGNAL_ChangeRegionEnd(s.get(), r[1], 0, 99), 1);
    EXPECT_SPAN(r[1], 2, 10);
    EXPECT_TRUE(listInTimeOrder(s.get()));
    AUDIOREGION_Lock(r[3]);
    EXPECT_FALSE(AUDIOSIGNAL_MoveRegion(s.get(), r[3], 0));
    EXPECT_SPAN(r[3], 4, 4.5);
}

TEST(RegionEdit, OffsetSelectedRegionsMovesTogetherAndResorts) {
    for (int count : {5, 40}) { // a few re-inserted one by one, many re-sorted at once
        SCOPED_TRACE(count);
        SignalPtr s = makeSignal(100);
        std::vector<_AUDIOREGION*> r;
        for (int i = 0; i < count; ++i)
            r.push_back(AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, i, i + 0.5));
        AUDIOREGION_Select(r[0]);
        AUDIOREGION_Select(r[1]);
        AUDIOREGION_Lock(r[1]); // locked: stays
        for (int i = 2; i < count; i += 3)
            AUDIOREGION_Select(r[i]);
        EXPECT_EQ(AUDIOSIGNAL_OffsetSelectedRegions(s.get(), 3500, 0), 1);
        EXPECT_SPAN(r[0], 3.5, 4);
        EXPECT_SPAN(r[1], 1, 1.5);
        EXPECT_TRUE(listInTimeOrder(s.get()));
        // Kept inside the signal: the last selected region ends at the end.
        EXPECT_EQ(AUDIOSIGNAL_OffsetSelectedRegions(s.get(), 1000000, 0), 1);
        double highest = 0;
        for (_AUDIOREGION* x : listed(s.get()))
            if (AUDIOREGION_IsSelected(x) && AUDIOREGION_IsEditable(x))
                highest = std::max(highest, AUDIOREGION_End(x));
        EXPECT_DOUBLE_EQ(highest, 100);
        EXPECT_TRUE(listInTimeOrder(s.get()));
    }
    EXPECT_EQ(AUDIOSIGNAL_OffsetSelectedRegions(makeSignal(1).get(), 10, 0), 0); // no list
}

TEST(RegionEdit, ChangingSingleRegions) {
    SignalPtr s = makeSignal(10);
    AUDIOSIGNAL_AddRegionTrackEx(s.get(), "other", nullptr, 0, 0);
    _AUDIOREGION* r = AUDIOSIGNAL_AddRegion(s.get(), "r", "note", 1, 2);
    EXPECT_EQ(AUDIOSIGNAL_ChangeRegionLabel(s.get(), r, "renamed"), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(r), "renamed");
    EXPECT_EQ(AUDIOSIGNAL_ConvertRegionToLoop(s.get(), r), 1);
    EXPECT_TRUE(AUDIOREGION_IsLoop(r));
    EXPECT_STREQ(AUDIOREGION_GetComment(r), "");
    EXPECT_EQ(AUDIOSIGNAL_ConvertRegionToLoop(s.get(), r), 0); // already a loop
    EXPECT_EQ(AUDIOSIGNAL_ConvertLoopToRegion(s.get(), r), 1);
    EXPECT_TRUE(AUDIOREGION_IsRegion(r));
    EXPECT_EQ(AUDIOSIGNAL_ChangeRegionTrackIndex(s.get(), r, 1), 1);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), 1);
    EXPECT_EQ(AUDIOSIGNAL_ConvertRegionToLoop(s.get(), r), 0); // loops live on track 0
    EXPECT_EQ(AUDIOSIGNAL_MoveTrackRegions(s.get(), 1, 0), 1);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), 0);
    EXPECT_EQ(AUDIOSIGNAL_MoveTrackRegions(s.get(), 1, 4), 0);

    // Replacing takes the source's times and keeps the list ordered.
    _AUDIOREGION* late = AUDIOSIGNAL_AddRegion(s.get(), "late", nullptr, 5, 6);
    RegionPtr source{region(0.2, 0.4, 0, "early")};
    EXPECT_EQ(AUDIOSIGNAL_ReplaceRegion(s.get(), source.get(), late), 1);
    EXPECT_EQ(listed(s.get()).front(), late);
    EXPECT_TRUE(listInTimeOrder(s.get()));
    EXPECT_EQ(AUDIOSIGNAL_MergeRegions(s.get()), 0);
}

TEST(RegionEdit, ChaptersBecomeMarkers) {
    SignalPtr s = makeSignal(100);
    _AUDIOMETADATA* meta = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetChapter(meta, 1, "intro", 0);
    AUDIOMETADATA_SetChapter(meta, 3, "end", 42.5);
    EXPECT_EQ(AUDIOSIGNAL_ReadRegionsFromChaptersMetadata(s.get(), meta), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioMarkers(s.get()), 2);
    EXPECT_STREQ(AUDIOREGION_GetLabel(AUDIOSIGNAL_GetAudioMarker(s.get(), 1)), "end");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(AUDIOSIGNAL_GetAudioMarker(s.get(), 1)), 42.5);
    AUDIOMETADATA_Destroy(meta);
}

TEST(RegionEdit, DisposeRegionsEmptiesTheList) {
    SignalPtr s = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_DisposeRegions(s.get()), 1); // no list
    addChain(s.get());
    _AUDIOREGION* column[AUDIOREGION_MAX_TRACKS];
    AUDIOSIGNAL_CreateRegionsOnTrack(s.get(), 0, "a", nullptr, nullptr, 3, 0, 1, column);
    AUDIOSIGNAL_AddMarker(s.get(), "m", 2);
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), 10), 1000); // builds the query index
    EXPECT_EQ(AUDIOSIGNAL_DisposeRegions(s.get()), 1);
    EXPECT_TRUE(listed(s.get()).empty());
    EXPECT_EQ(AUDIOSIGNAL_GetNextMarkerPosition(s.get(), 10), 10000);
    EXPECT_NE(AUDIOSIGNAL_AddMarker(s.get(), "again", 3), nullptr); // the list is usable again
    EXPECT_EQ(AUDIOSIGNAL_DisposeRegions(nullptr), 0);
}
