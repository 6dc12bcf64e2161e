// Regions of documents: focus, selection with view follow, highlights, marker numbers, locks, the
// region edits with their undo steps, and random edits against a plain model.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

constexpr int kRate = 8000;

_ZAVOAUDIO* document(double seconds = 5.0, int channels = 1) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, channels);
    std::vector<float> v(static_cast<size_t>(seconds * kRate) * static_cast<size_t>(channels), 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(),
                                   static_cast<int64_t>(v.size() / static_cast<size_t>(channels)));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    ZAVOAUDIO_ClearChangedStateEx(h, 1);
    return h;
}

int64_t at(double seconds) {
    return static_cast<int64_t>(seconds * kRate);
}

std::string undoLabel(_ZAVOAUDIO* h) {
    char buf[128] = {0};
    return ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf) ? buf : "";
}

_AUDIOREGION* region(_ZAVOAUDIO* h, double b, double e, const char* label = "r",
                     const char* track = "default") {
    return ZAVOAUDIO_CreateRegionEx2(h, track, at(b), at(e), label, nullptr, nullptr,
                                     ZAVOREGION_CREATE_NOUNDO, nullptr);
}

void setView(_ZAVOAUDIO* h, int64_t b, int64_t e) {
    h->state->viewBegin = b;
    h->state->viewEnd = e;
}

} // namespace

TEST(RegionView, EdgeCases) {
    // Margins: a region past the view end scrolls it by the excess plus 2.5 % of the view.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* r = region(h, 2.0, 2.5);
        setView(h, 0, at(1.0));
        ASSERT_TRUE(ZAVOAUDIO_SelectRegionEx(h, r, true));
        const int64_t margin = at(1.0) / 40;
        EXPECT_EQ(h->state->viewEnd, at(2.5) + margin);
        EXPECT_EQ(h->state->viewEnd - h->state->viewBegin, at(1.0));
        EXPECT_TRUE(AUDIOREGION_IsSelected(r));
        EXPECT_EQ(ZAVOAUDIO_GetCurrentRegion(h), r);
        ZAVOAUDIO_Close(h);
    }
    // A region wider than the view gets the same margin on both sides.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* r = region(h, 1.0, 3.0);
        setView(h, at(3.5), at(4.5));
        ASSERT_TRUE(ZAVOAUDIO_SelectRegionEx(h, r, true));
        const int64_t margin = at(1.0) / 40;
        EXPECT_EQ(h->state->viewBegin, at(1.0) - margin);
        EXPECT_EQ(h->state->viewEnd, at(3.0) + margin);
        ZAVOAUDIO_Close(h);
    }
    // Strict visibility: a region ending exactly at the view end is not fully visible, yet
    // selecting it moves nothing.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* r = region(h, 1.5, 2.0);
        setView(h, at(1.0), at(2.0));
        EXPECT_FALSE(ZAVOAUDIO_IsRegionVisible(h, r, true));
        EXPECT_TRUE(ZAVOAUDIO_IsRegionVisible(h, r, false));
        ASSERT_TRUE(ZAVOAUDIO_SelectRegionEx(h, r, true));
        EXPECT_EQ(h->state->viewBegin, at(1.0));
        EXPECT_EQ(h->state->viewEnd, at(2.0));
        ZAVOAUDIO_Close(h);
    }
    // Highlight notices: the same ordered range and label notify once; a new end notifies again.
    {
        _ZAVOAUDIO* h = document();
        EXPECT_TRUE(ZAVOAUDIO_SetHighlight(h, 100, 200, "x"));
        int64_t b = 0, e = 0;
        char label[256];
        ZAVOAUDIO_GetHighlight(h, &b, &e, label, sizeof label);
        EXPECT_EQ(b, 100);
        EXPECT_EQ(e, 200);
        EXPECT_STREQ(label, "x");
        h->state->pendingMask = 0;
        EXPECT_TRUE(ZAVOAUDIO_SetHighlight(h, 100, 200, "x"));
        EXPECT_EQ(h->state->pendingMask, 0u);
        EXPECT_TRUE(ZAVOAUDIO_SetHighlight(h, 100, 300, "x"));
        EXPECT_EQ(h->state->pendingMask, ZAVOSTATE_FULL_CHANGE_MASK);
        ZAVOAUDIO_GetHighlight(h, &b, &e, nullptr, 0);
        EXPECT_EQ(e, 300);
        EXPECT_TRUE(ZAVOAUDIO_ClearHighlight(h));
        ZAVOAUDIO_GetHighlight(h, &b, &e, label, sizeof label);
        EXPECT_EQ(b, -1);
        EXPECT_STREQ(label, "");
        ZAVOAUDIO_Close(h);
    }
    // Marker numbers count 1, 2, 3 per document; unnamed markers use them.
    {
        _ZAVOAUDIO* h = document();
        EXPECT_EQ(ZAVOAUDIO_MarkerCount(h), 1);
        EXPECT_EQ(ZAVOAUDIO_MarkerCount(h), 2);
        _AUDIOREGION* m = ZAVOAUDIO_AddMarkerToPosition(h, nullptr, 1.0);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(AUDIOREGION_GetLabel(m), "marker 3");
        EXPECT_EQ(undoLabel(h), "Add Marker");
        ZAVOAUDIO_Close(h);
    }
    // Unclaimed locks: every handler answers nonzero, so the region stays unlocked.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* r = region(h, 1.0, 2.0);
        Recorder rec(h);
        EXPECT_FALSE(ZAVOAUDIO_LockRegion(h, r));
        EXPECT_FALSE(AUDIOREGION_IsLocked(r));
        rec.answer(ZAVOAUDIO_REGION_LOCKED, 0);
        EXPECT_TRUE(ZAVOAUDIO_LockRegion(h, r));
        EXPECT_TRUE(AUDIOREGION_IsLocked(r));
        rec.answer(ZAVOAUDIO_REGION_UNLOCKED, 0);
        EXPECT_TRUE(ZAVOAUDIO_UnlockRegion(h, r));
        EXPECT_FALSE(AUDIOREGION_IsLocked(r));
        ZAVOAUDIO_Close(h);
    }
    // Focus: a refused focus change keeps the old one and still answers 1; the focus stays on a
    // region being edited.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* a = region(h, 1.0, 2.0, "a");
        _AUDIOREGION* b = region(h, 3.0, 4.0, "b");
        ASSERT_TRUE(ZAVOAUDIO_SetFocusOnRegion(h, a));
        EXPECT_EQ(ZAVOAUDIO_GetRegionOnFocus(h), a);
        {
            Recorder rec(h);
            rec.answer(ZAVOAUDIO_REGION_GET_FOCUS, 0);
            EXPECT_TRUE(ZAVOAUDIO_SetFocusOnRegion(h, b));
            EXPECT_EQ(ZAVOAUDIO_GetRegionOnFocus(h), a);
        }
        ASSERT_TRUE(ZAVOAUDIO_SetRegionEditLabelMode(h, a, true));
        EXPECT_FALSE(ZAVOAUDIO_SetFocusOnRegion(h, b));
        ASSERT_TRUE(ZAVOAUDIO_SetRegionEditLabelMode(h, a, false));
        EXPECT_TRUE(ZAVOAUDIO_SetFocusOnRegion(h, b));
        _AUDIOREGION* ref = ZAVOAUDIO_ReferenceRegionOnFocus(h);
        EXPECT_TRUE(AUDIOREGION_Compare(ref, b));
        AUDIOREGION_Dispose(&ref);
        ZAVOAUDIO_Close(h);
    }
    // Selecting the audio under the regions of a track of markers only selects nothing.
    {
        _ZAVOAUDIO* h = document();
        ZAVOAUDIO_AddMarkerToPosition(h, "m", 1.0);
        ZAVOAUDIO_AddSelectionEx(h, 10, 20, -1, 0);
        EXPECT_TRUE(ZAVOAUDIO_SelectAudioFromAllRegions(h, "default"));
        EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 0);
        region(h, 2.0, 3.0);
        EXPECT_TRUE(ZAVOAUDIO_SelectAudioFromAllRegions(h, "default"));
        EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 1);
        ZAVOAUDIO_Close(h);
    }
}

TEST(RegionEdits, EdgeCases) {
    // A marker on a format without markers asks once; after acceptance the document is
    // read-only and the second marker is created without a question.
    {
        _ZAVOAUDIO* h = document();
        ZAVOAUDIO_SetFileFormat(h, "RAW");
        Recorder rec(h);
        h->state->flags &= ~static_cast<uint32_t>(ZAVOAUDIO_STATUS_READONLY); // as if opened from a file
        ASSERT_FALSE(ZAVOAUDIO_FormatSupportMarkers(h));
        ASSERT_NE(ZAVOAUDIO_CreateRegionEx2(h, "default", at(1), at(1), "m", nullptr, nullptr, 0, nullptr),
                  nullptr);
        ASSERT_NE(ZAVOAUDIO_CreateRegionEx2(h, "default", at(2), at(2), "n", nullptr, nullptr, 0, nullptr),
                  nullptr);
        EXPECT_EQ(rec.count(ZAVOAUDIO_FORMAT_DONT_SUPPORT_MARKERS), 1);
        EXPECT_TRUE(ZAVOAUDIO_IsReadOnly(h));
        ZAVOAUDIO_Close(h);
    }
    // A region on the head of a chain of three linked tracks makes three regions in one step.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rgn_chain_a", "A", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rgn_chain_b", "B", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rgn_chain_c", "C", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_LinkCustomTrack(h, "rgn_chain_b", "rgn_chain_a", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_LinkCustomTrack(h, "rgn_chain_c", "rgn_chain_b", nullptr));
        const int steps = ZAVOUNDO_UndoCount(h);
        _AUDIOREGION* r =
            ZAVOAUDIO_CreateRegionEx2(h, "rgn_chain_a", at(1), at(2), "x", nullptr, nullptr, 0, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), ZAVOAUDIO_FindCustomTrackIndex(h, "rgn_chain_a"));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(h->signal), 3);
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 3), 0);
        ZAVOAUDIO_Close(h);
    }
    // Markers at 1 s and 3 s of 5 s become three regions and no markers.
    {
        _ZAVOAUDIO* h = document();
        ZAVOAUDIO_AddMarkerToPosition(h, "one", 1.0);
        ZAVOAUDIO_AddMarkerToPosition(h, "three", 3.0);
        ASSERT_TRUE(ZAVOAUDIO_ConvertMarkersToRegionEx(h, 0));
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 1), 0);
        ASSERT_EQ(ZAVOAUDIO_CountRegions(h, 0), 3);
        const struct {
            const char* label;
            double b, e;
        } want[] = {{"Region 1", 0, 1}, {"one", 1, 3}, {"three", 3, 5}};
        for (int i = 0; i < 3; ++i) {
            _AUDIOREGION* r = ZAVOAUDIO_GetRegion(h, i);
            EXPECT_STREQ(AUDIOREGION_GetLabel(r), want[i].label);
            EXPECT_NEAR(AUDIOREGION_Begin(r), want[i].b, 1e-6);
            EXPECT_NEAR(AUDIOREGION_End(r), want[i].e, 1e-6);
        }
        EXPECT_EQ(undoLabel(h), "Convert Markers to Regions");
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 1), 2);
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 0), 0);
        ZAVOAUDIO_Close(h);
    }
    // Merging changes nothing and leaves both stacks as they were.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* a = region(h, 1.0, 2.0, "a");
        _AUDIOREGION* b = region(h, 2.5, 3.0, "b");
        ZAVOAUDIO_SetRegionLabel(h, a, "a2");
        ZAVOAUDIO_SelectRegionEx(h, a, false);
        const int undo = ZAVOUNDO_UndoCount(h), redo = ZAVOUNDO_RedoCount(h);
        EXPECT_TRUE(ZAVOAUDIO_MergeSelectedRegions(h)); // one selected region: nothing qualifies
        EXPECT_EQ(ZAVOAUDIO_GetCurrentRegion(h), nullptr);
        ZAVOAUDIO_SelectRegionEx(h, a, false);
        ZAVOAUDIO_SelectRegionEx(h, b, false);
        EXPECT_FALSE(ZAVOAUDIO_MergeSelectedRegions(h));
        EXPECT_NE(ZAVOAUDIO_GetCurrentRegion(h), nullptr);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo);
        EXPECT_EQ(ZAVOUNDO_RedoCount(h), redo);
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 0), 2);
        ZAVOAUDIO_Close(h);
    }
    // An unchanged label adds no step; a new one adds one that restores the old label.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* a = region(h, 1.0, 2.0, "same");
        const int undo = ZAVOUNDO_UndoCount(h);
        EXPECT_TRUE(ZAVOAUDIO_SetRegionLabel(h, a, "same"));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo);
        EXPECT_TRUE(ZAVOAUDIO_SetRegionLabel(h, a, "other"));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo + 1);
        EXPECT_EQ(undoLabel(h), "Change Region Label");
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_STREQ(AUDIOREGION_GetLabel(ZAVOAUDIO_GetRegion(h, 0)), "same");
        ZAVOAUDIO_Close(h);
    }
    // Deleting the selection: the next region becomes current and one step restores them.
    {
        _ZAVOAUDIO* h = document();
        _AUDIOREGION* a = region(h, 0.5, 1.0, "a");
        _AUDIOREGION* b = region(h, 1.5, 2.0, "b");
        region(h, 2.5, 3.0, "c");
        ZAVOAUDIO_SelectRegionEx(h, a, false);
        ZAVOAUDIO_SelectRegionEx(h, b, false);
        ASSERT_TRUE(ZAVOAUDIO_DelSelectedRegions(h));
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 0), 1);
        ASSERT_NE(ZAVOAUDIO_GetCurrentRegion(h), nullptr);
        EXPECT_STREQ(AUDIOREGION_GetLabel(ZAVOAUDIO_GetCurrentRegion(h)), "c");
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 0), 3);
        ZAVOAUDIO_Close(h);
    }
    // A region that is the only child of its parent cannot be deleted: the others are, with the
    // exact error text.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rgn_parent_a", "A", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rgn_parent_b", "B", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_LinkCustomTrack(h, "rgn_parent_b", "rgn_parent_a", nullptr));
        AUDIOCUSTOMTRACK_SetVisible("rgn_parent_a", true);
        AUDIOCUSTOMTRACK_SetVisible("rgn_parent_b", true);
        _AUDIOREGION* child =
            ZAVOAUDIO_CreateRegionEx2(h, "rgn_parent_b", at(1), at(2), "child", nullptr, nullptr, 0, nullptr);
        ASSERT_NE(child, nullptr);
        _AUDIOREGION* plain = region(h, 3.0, 4.0, "plain");
        ZAVOAUDIO_SelectRegionEx(h, child, false);
        ZAVOAUDIO_SelectRegionEx(h, plain, false);
        EXPECT_FALSE(ZAVOAUDIO_DelSelectedRegions(h));
        EXPECT_STREQ(ZAVOAUDIO_GetLastErrorMessage(h, false),
                     "One or more regions cannot be deleted because they have a parent and no siblings");
        EXPECT_TRUE(AUDIOREGION_IsDeleted(plain));
        EXPECT_FALSE(AUDIOREGION_IsDeleted(child));
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_FALSE(AUDIOREGION_IsDeleted(ZAVOAUDIO_FindRegion(h, "default", "plain", nullptr, -1, -1)));
        ZAVOAUDIO_Close(h);
    }
    // A failed import leaves the regions and both stacks as they were.
    {
        TempDir dir;
        WriteFile(dir.path("bad.json"), std::string("\x00\x01garbage{{", 10));
        _ZAVOAUDIO* h = document();
        region(h, 1.0, 2.0, "kept");
        const int undo = ZAVOUNDO_UndoCount(h), redo = ZAVOUNDO_RedoCount(h);
        EXPECT_FALSE(ZAVOAUDIO_ImportRegions(h, dir.path("bad.json").c_str(), "JSON"));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo);
        EXPECT_EQ(ZAVOUNDO_RedoCount(h), redo);
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 0), 1);
        ZAVOAUDIO_Close(h);
    }
}

// Random region, marker, loop and track edits against a plain model of (label, begin, end, track,
// deleted) rows in the order of creation; undo and redo move the model's own stacks.
TEST(RegionEdits, RandomEditsMatchAPlainModel) {
    struct Row {
        std::string label;
        int64_t b, e;
        int track;
        bool deleted;
        bool operator==(const Row&) const = default;
    };
    using Model = std::vector<Row>;
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 0);
    _ZAVOAUDIO* h = document(10.0);
    ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rgn_random_t", "T", nullptr));
    const int extra = ZAVOAUDIO_FindCustomTrackIndex(h, "rgn_random_t");
    std::vector<_AUDIOREGION*> handles;
    std::vector<int> kinds;
    Model model;
    std::vector<Model> undo{model}, redo;
    std::mt19937 rng(7);
    auto actual = [&] {
        Model m;
        for (_AUDIOREGION* r : handles)
            m.push_back({AUDIOREGION_GetLabel(r),
                         AUDIOREGION_BeginSample(r, AUDIOSIGNAL_GetFormatRef(h->signal)),
                         AUDIOREGION_EndSample(r, AUDIOSIGNAL_GetFormatRef(h->signal)),
                         AUDIOREGION_GetTrackIndex(r), AUDIOREGION_IsDeleted(r)});
        return m;
    };
    auto commit = [&](const Model& m) {
        model = m;
        undo.push_back(m);
        redo.clear();
    };
    for (int step = 0; step < 5000; ++step) {
        const int op = static_cast<int>(rng() % 9);
        Model next = model;
        if (op == 7 || op == 8) {
            // A marker or a loop on track 0.
            const int64_t b = static_cast<int64_t>(rng() % 70000),
                          len = op == 7 ? 0 : 1 + static_cast<int64_t>(rng() % 5000);
            const std::string label = (op == 7 ? "m" : "l") + std::to_string(step);
            _AUDIOREGION* r = op == 7 ? ZAVOAUDIO_AddMarkerToSample(h, b, label.c_str())
                                      : ZAVOAUDIO_CreateLoopEx(h, b, b + len, label.c_str(), 0, nullptr);
            ASSERT_NE(r, nullptr);
            handles.push_back(AUDIOREGION_Reference(r));
            kinds.push_back(op == 7 ? 1 : 2);
            for (auto& m : undo)
                m.push_back({label, b, b + len, 0, true});
            for (auto& m : redo)
                m.push_back({label, b, b + len, 0, true});
            next.push_back({label, b, b + len, 0, false});
            commit(next);
        } else if (op == 0 || handles.empty()) {
            const int64_t b = static_cast<int64_t>(rng() % 70000),
                          len = 1 + static_cast<int64_t>(rng() % 5000);
            const bool onExtra = rng() % 2;
            const std::string label = "r" + std::to_string(step);
            _AUDIOREGION* r = ZAVOAUDIO_CreateRegionEx2(h, onExtra ? "rgn_random_t" : "default", b, b + len,
                                                        label.c_str(), nullptr, nullptr, 0, nullptr);
            ASSERT_NE(r, nullptr);
            handles.push_back(AUDIOREGION_Reference(r));
            kinds.push_back(0);
            for (auto& m : undo)
                m.push_back({label, b, b + len, onExtra ? extra : 0, true});
            for (auto& m : redo)
                m.push_back({label, b, b + len, onExtra ? extra : 0, true});
            next.push_back({label, b, b + len, onExtra ? extra : 0, false});
            commit(next);
        } else if (op == 1) {
            const size_t i = rng() % handles.size();
            if (model[i].deleted) continue;
            const std::string label = "L" + std::to_string(step);
            ASSERT_TRUE(ZAVOAUDIO_SetRegionLabel(h, handles[i], label.c_str()));
            next[i].label = label;
            commit(next);
        } else if (op == 2) {
            const size_t i = rng() % handles.size();
            if (model[i].deleted) continue;
            ASSERT_TRUE(ZAVOAUDIO_DeleteRegionEx(h, handles[i], 0));
            next[i].deleted = true;
            commit(next);
        } else if (op == 3) {
            const size_t i = rng() % handles.size();
            if (model[i].deleted) continue;
            const int64_t shift = static_cast<int64_t>(rng() % 2000) - 1000;
            if (model[i].b + shift < 0 || model[i].e + shift > 80000) continue;
            ASSERT_TRUE(
                ZAVOAUDIO_MoveRegionBegin(h, handles[i], AUDIOSIGNAL_Time(h->signal, model[i].b + shift)));
            next[i].b += shift;
            next[i].e += shift;
            commit(next);
        } else if (op == 4) {
            const size_t i = rng() % handles.size();
            if (model[i].deleted || kinds[i] != 0) continue; // markers and loops stay on track 0
            const int to = model[i].track == 0 ? extra : 0;
            ASSERT_TRUE(ZAVOAUDIO_SetRegionTrackIndexEx(h, handles[i], to, nullptr));
            next[i].track = to;
            commit(next);
        } else if (op == 5 && undo.size() > 1) {
            ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
            redo.push_back(undo.back());
            undo.pop_back();
            model = undo.back();
        } else if (op == 6 && !redo.empty()) {
            ASSERT_TRUE(ZAVOAUDIO_Redo(h));
            undo.push_back(redo.back());
            redo.pop_back();
            model = undo.back();
        } else {
            continue;
        }
        ASSERT_EQ(actual(), model) << "step " << step << " op " << op;
        // The document's stack drops its oldest step when full; the model follows.
        while (ZAVOUNDO_UndoCount(h) < static_cast<int>(undo.size()) - 1)
            undo.erase(undo.begin());
    }
    for (_AUDIOREGION*& r : handles)
        AUDIOREGION_Dispose(&r);
    ZAVOAUDIO_Close(h);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 1);
}
