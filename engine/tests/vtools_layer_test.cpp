// On-wave tools over a stand-in of the tool layer: first placements, a fade in applied, selected
// and undone back to the open tool, a cut that hands its audio over, an edit that meets another
// change, and a cancel that records its step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"
#include "vtools_fake_layer.h"

using namespace enginetest;

namespace {

constexpr int kRate = 8000;

_ZAVOAUDIO* document(double seconds, float value = 0.5f) {
    const int64_t n = static_cast<int64_t>(seconds * kRate);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    std::vector<float> v(static_cast<size_t>(n), value);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    ZAVOAUDIO_ClearChangedStateEx(h, 1);
    return h;
}

std::string undoLabel(_ZAVOAUDIO* h) {
    char buf[64] = {0};
    return ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf) ? buf : "";
}

// The document's stored samples (Samples reads through the preview of an open tool).
std::vector<float> stored(_ZAVOAUDIO* h) {
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignalReference(h);
    std::vector<float> v(static_cast<size_t>(AUDIOSIGNAL_NumFrames(s)));
    AUDIOSIGNAL_GetSamplesEx(s, 0, v.data(), static_cast<int64_t>(v.size()), true);
    AUDIOSIGNAL_Destroy(s);
    return v;
}

void setCursor(_ZAVOAUDIO* h, double seconds) { h->state->cursors[ZAVOCURSOR_EDIT].position = static_cast<int64_t>(seconds * kRate); }

TEST(ToolPlacement, FirstPlacementsFollowCursorAndSelection) {
    _ZAVOAUDIO* h = document(10.0);
    _ZAVOVISUALTOOLS r{};
    struct Case {
        const char* name;
        int kind;
        double cursor, selBegin, selEnd; // selEnd 0: no selection
        double fadeOut, fadeIn;
        double position, duration, fadeOutDuration, fadeInDuration; // record values expected
    };
    const Case cases[] = {
        // The crossfade's junction is raised to its half length: position = junction - half / 2.
        {"crossfade at 0.1 s", 1, 0.1, 0, 0, 0, 0, 0.25, -0.5, 0.5, 0.5},
        {"fade out at 0.2 s", 4, 0.2, 0, 0, 0, 0, 1.0, -1.0, 1.0, 0.0},
        {"fade in at 9.5 s", 3, 9.5, 0, 0, 0, 0, 9.0, 1.0, 0.0, 1.0},
        {"ducking, automatic fade", 5, 0, 2, 3, -0.3, 0.3, 2.0, 1.0, 0.25, 0.3},
        {"ducking, short automatic fade", 5, 0, 2, 3, -0.1, -0.6, 2.0, 1.0, 0.1, 0.25},
        {"crossfade over a selection at the end", 1, 0, 9, 10, 0, 0, 9.25, -0.5, 0.5, 0.5},
        // Centred on a cursor near the start, the window begins at the start (not at -0.3 s).
        {"ducking at 0.2 s", 5, 0.2, 0, 0, 0.1, 0.1, 0.0, 1.0, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
        setCursor(h, c.cursor);
        if (c.selEnd > 0) {
            ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, static_cast<int64_t>(c.selBegin * kRate),
                                                 static_cast<int64_t>(c.selEnd * kRate), -1, 0));
        }
        ASSERT_TRUE(ZAVOAUDIO_InitializeVisualToolsParameters(h, &r, c.kind, 0, 0, 0, 1.0, 0.5, c.fadeOut, c.fadeIn,
                                                              false));
        EXPECT_EQ(static_cast<int>(r.kind), c.kind);
        EXPECT_NEAR(r.position, c.position, 1e-9);
        EXPECT_NEAR(r.duration, c.duration, 1e-9);
        EXPECT_NEAR(ZAVOVISUALTOOLS_GetFadeOutDuration(&r), c.fadeOutDuration, 1e-9);
        EXPECT_NEAR(ZAVOVISUALTOOLS_GetFadeInDuration(&r), c.fadeInDuration, 1e-9);
    }
    // The crossfade at 0.1 s through the document: centre 0.5.
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    setCursor(h, 0.1);
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 1, 0, 0, 0, false, 1.0, 1.0, 0, 0, false, "Crossfade"));
    EXPECT_NEAR(ZAVOAUDIO_VisualToolsCenterPosition(h), 0.5, 1e-9);
    EXPECT_NEAR(ZAVOAUDIO_VisualToolsParameters(h)->duration, -0.5, 1e-9);
    EXPECT_TRUE(ZAVOAUDIO_IsVisualToolsSelected(h));
    EXPECT_FALSE(ZAVOAUDIO_IsEditable(h));
    ZAVOAUDIO_Close(h);
}

TEST(ToolPlacement, UndoingTheCreationClosesTheTool) {
    _ZAVOAUDIO* h = document(10.0);
    Recorder events(h);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 8000, 16000, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, false, "Fade In"));
    EXPECT_EQ(events.count(ZAVOAUDIO_VISUALTOOLS_CREATED), 1);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 0);
    EXPECT_EQ(undoLabel(h), "Fade In");
    EXPECT_EQ(h->state->tools.left, 8000);
    EXPECT_EQ(h->state->tools.right, 16000);
    EXPECT_EQ(ZAVOAUDIO_CreateVisualToolsEx(h, 4, 0, 0, 0, false, 1.0, 1.0, 0, 0, false, "Again"), 0);
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 1);
    ZAVOAUDIO_Close(h);
}

TEST(ToolPlacement, ATakenBackCreationLeavesBothStacks) {
    _ZAVOAUDIO* h = document(10.0);
    ASSERT_TRUE(ZAVOAUDIO_CreateUndo(h, "First"));
    ASSERT_TRUE(ZAVOAUDIO_CreateUndo(h, "Second"));
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 8000, 16000, -1, 0));
    {
        Recorder events(h);
        // Selecting the new tool clears the selections, which a handler refuses here.
        events.answer(ZAVOAUDIO_BEFORE_SELECTION_CLEAR, 0);
        EXPECT_EQ(ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade In"), 0);
        EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), 1);
        EXPECT_EQ(ZAVOUNDO_RedoCount(h), 1);
        EXPECT_EQ(undoLabel(h), "First");
        EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 1);
        EXPECT_EQ(events.count(ZAVOAUDIO_VISUALTOOLS_CREATED), 0);
    }
    // Opened, the tool's step clears the redo stack as any new step.
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade In"));
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 2);
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), 0);
    ZAVOAUDIO_Close(h);
}

TEST(ToolPlacement, DurationsFollowTheKind) {
    _ZAVOAUDIO* h = document(10.0);
    setCursor(h, 2.0);
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 1, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Crossfade"));
    // A crossfade keeps its junction: the left boundary moves.
    ASSERT_EQ(ZAVOAUDIO_SetVisualToolsDurationEx(h, 1, 0.8), 1);
    EXPECT_NEAR(ZAVOAUDIO_VisualToolsRightBoundary(h), 2.0, 1e-9);
    EXPECT_NEAR(ZAVOAUDIO_VisualToolsDuration(h), 0.8, 1e-9);
    EXPECT_EQ(h->state->tools.right, 16000);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsDurationEx(h, 1, std::nan("")), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsDurationEx(h, 1, HUGE_VAL), 0);
    ASSERT_EQ(ZAVOAUDIO_CancelVisualTools(h, 0), 1);
    // A fade out stores its duration negative, its end staying (placed at the cursor, without the
    // range the cancel selected).
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    setCursor(h, 5.0);
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 4, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade Out"));
    ASSERT_EQ(ZAVOAUDIO_SetVisualToolsDurationEx(h, 0, 2.0), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VisualToolsParameters(h)->duration, -2.0);
    EXPECT_EQ(h->state->tools.left, 24000);
    EXPECT_EQ(h->state->tools.right, 40000);
    ZAVOAUDIO_Close(h);
}

TEST(ToolApply, AFadeInIsAppliedSelectedAndUndoneBackToTheTool) {
    _ZAVOAUDIO* h = document(10.0);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 8000, 16000, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade In"));
    const _ZAVOVISUALTOOLS open = *ZAVOAUDIO_VisualToolsParameters(h);
    Recorder events(h);
    ASSERT_EQ(ZAVOAUDIO_ApplyVisualTools(h, true), 1);
    EXPECT_EQ(events.count(ZAVOAUDIO_APPLY_VISUALTOOLS), 1);
    EXPECT_EQ(events.count(ZAVOAUDIO_VISUALTOOLS_FINISHED), 1);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
    EXPECT_TRUE(ZAVOAUDIO_IsEditable(h));
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(h), 8000);
    EXPECT_EQ(ZAVOAUDIO_SelectionEnd(h), 16000);
    EXPECT_EQ(undoLabel(h), "Visual Tools");
    std::vector<float> s = Samples(h);
    ASSERT_EQ(s.size(), 80000u);
    EXPECT_FLOAT_EQ(s[7999], 0.5f);
    EXPECT_NEAR(s[8000], 0.0f, 1e-3);
    EXPECT_NEAR(s[12000], 0.25f, 1e-3);
    EXPECT_FLOAT_EQ(s[16000], 0.5f);
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 3);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsParameters(h)->position, open.position);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsParameters(h)->duration, open.duration);
    EXPECT_EQ(h->state->tools.left, 8000);
    EXPECT_FLOAT_EQ(stored(h)[12000], 0.5f);
    // The reopened tool previews its result again.
    EXPECT_NEAR(Samples(h)[12000], 0.25f, 1e-3);
    ZAVOAUDIO_Close(h);
}

TEST(ToolApply, ARefusedRequestLeavesTheToolOpen) {
    _ZAVOAUDIO* h = document(4.0);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 8000, 16000, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade In"));
    Recorder events(h);
    events.answer(ZAVOAUDIO_APPLY_VISUALTOOLS, 0);
    events.answer(ZAVOAUDIO_CANCEL_VISUALTOOLS, 0);
    EXPECT_EQ(ZAVOAUDIO_ApplyVisualTools(h, true), 1);
    EXPECT_EQ(ZAVOAUDIO_CancelVisualTools(h, true), 1);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 3);
    EXPECT_EQ(undoLabel(h), "Fade In");
    ZAVOAUDIO_Close(h);
}

TEST(ToolApply, AChangeDuringTheApplyInstallsNothing) {
    _ZAVOAUDIO* h = document(4.0);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 8000, 16000, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Fade In"));
    const int undo = ZAVOUNDO_UndoCount(h);
    _ZAVOTEST_SetBeforeInstallHook([](_ZAVOAUDIO* d) {
        ZAVOAUDIO_GetWriteAccessEx(d, false);
        ZAVOAUDIO_ReleaseWriteAccess(d);
    });
    EXPECT_EQ(ZAVOAUDIO_ApplyVisualTools(h, false), 0);
    _ZAVOTEST_SetBeforeInstallHook(nullptr);
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, false), 12);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 3);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo);
    EXPECT_FLOAT_EQ(stored(h)[12000], 0.5f);
    ZAVOAUDIO_Close(h);
}

TEST(ToolCut, AHalfSecondCutShortensTheDocumentAndHandsItsAudioOver) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "cut" : "clear");
        _ZAVOAUDIO* h = document(10.0);
        h->state->viewBegin = 60000;
        h->state->viewEnd = 80000;
        ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 16000, 20000, -1, 0));
        ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 8, 1, 0, 0, false, 1.0, 1.0, 0, 0, true, "Cut"));
        Recorder events(h);
        events.answer(ZAVOAUDIO_VISUALTOOLS_FINISHED, 0); // the audio is handed over all the same
        _AUDIOSIGNAL* out = nullptr;
        ASSERT_EQ(ZAVOAUDIO_ApplyVisualCut(h, keep ? &out : nullptr, nullptr), 1);
        EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 76000);
        if (keep) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(AUDIOSIGNAL_NumFrames(out), 4000);
            AUDIOSIGNAL_Destroy(out);
        }
        EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
        EXPECT_LE(h->state->viewEnd, 76000);
        EXPECT_EQ(h->state->viewEnd - h->state->viewBegin, 20000);
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 80000);
        EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 8);
        ZAVOAUDIO_Close(h);
    }
}

TEST(ToolPaste, APasteIsPlacedAtTheCursorAppliedAndUndoneWithItsSignal) {
    _ZAVOAUDIO* h = document(10.0);
    // A source of twice the document's rate, converted when it is stored.
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", 2 * kRate);
    std::vector<float> v(2 * kRate, 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), static_cast<int64_t>(v.size()));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    _ZAVOAUDIO* source = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    {
        // A handler refusing the converted source leaves no paste to open.
        Recorder refuse(h);
        refuse.answer(ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL, 0);
        EXPECT_EQ(ZAVOAUDIO_CreateVisualPasteEx(h, 0, 0, false, source, 0, 2.0, 0.5, -1.0, 0.2, 0.25, 2.0, 0, 0, 0,
                                                false, true, "Paste"),
                  0);
        EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
        EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    }
    // Two selections: the paste goes to the cursor with the offset given.
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 0, 800, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 1600, 2400, -1, 0));
    setCursor(h, 3.0);
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualPasteEx(h, 0, 0, false, source, 0, 2.0, 0.5, -1.0, 0.2, 0.25, 2.0, 0, 0, 0,
                                              false, true, "Paste"));
    const _ZAVOVISUALTOOLS* r = ZAVOAUDIO_VisualToolsParameters(h);
    EXPECT_EQ(r->kind, 6u);
    EXPECT_DOUBLE_EQ(r->position, 3.0);
    EXPECT_DOUBLE_EQ(r->duration, 2.0);
    EXPECT_DOUBLE_EQ(ZAVOVISUALTOOLS_GetFadeOutDuration(r), 0.5);
    EXPECT_DOUBLE_EQ(r->pasteOffset, 0.25);
    EXPECT_DOUBLE_EQ(r->pastedDuration, 1.0);
    EXPECT_FALSE(ZAVOAUDIO_IsVisualToolsSelected(h));
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 2);
    _AUDIOSIGNAL* slot = ZAVOAUDIO_GetPastedAudioSignal(h);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(slot), kRate);
    ASSERT_EQ(ZAVOAUDIO_ApplyVisualTools(h, 0), 1);
    EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    // Ducked to 0.25 under the pasted 0.25 x 2.
    EXPECT_NEAR(stored(h)[static_cast<size_t>(3.75 * kRate)], 0.75f, 1e-3);
    // The selections replaced by the paste's range come back first, with no tool open.
    EXPECT_EQ(undoLabel(h), "Selection");
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 2);
    EXPECT_EQ(undoLabel(h), "Visual Tools");
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 6);
    EXPECT_NE(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    EXPECT_FLOAT_EQ(stored(h)[static_cast<size_t>(3.75 * kRate)], 0.5f);
    // Cancelled, the paste comes back with its signal too.
    ASSERT_EQ(ZAVOAUDIO_CancelVisualTools(h, 0), 1);
    EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 6);
    EXPECT_NE(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    ASSERT_TRUE(ZAVOAUDIO_Redo(h));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
    EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    ZAVOAUDIO_Close(source);
    ZAVOAUDIO_Close(h);
}

TEST(ToolCancel, ACancelledCrossfadeSelectsTwiceItsLengthAndComesBackOnUndo) {
    _ZAVOAUDIO* h = document(10.0);
    setCursor(h, 2.0);
    ASSERT_TRUE(ZAVOAUDIO_CreateVisualToolsEx(h, 1, 0, 0, 0, false, 1.0, 1.0, 0, 0, true, "Crossfade"));
    const int undo = ZAVOUNDO_UndoCount(h);
    Recorder events(h);
    ASSERT_EQ(ZAVOAUDIO_CancelVisualTools(h, true), 1);
    EXPECT_EQ(events.count(ZAVOAUDIO_VISUALTOOLS_FINISHED), 1);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo + 1);
    EXPECT_EQ(undoLabel(h), "Cancel Visual Tool");
    // Left boundary 2 s - 0.5 s, twice the half length of 0.5 s.
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(h), 12000);
    EXPECT_EQ(ZAVOAUDIO_SelectionEnd(h), 20000);
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 1);
    ZAVOAUDIO_Close(h);
}

} // namespace
