// On-wave tools: every creation the document refuses leaves both undo stacks as they were, the
// pasted-signal slot converts or drops a source of another format, and ending a tool that is not
// open does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_AUDIOSIGNAL* constSignal(int rate, int channels, int64_t frames, float value = 0.25f) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    std::vector<float> v(static_cast<size_t>(frames * channels), value);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), frames);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return s;
}

_ZAVOAUDIO* document(int rate, int channels, double seconds) {
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(constSignal(rate, channels, static_cast<int64_t>(seconds * rate)), false, 0);
    ZAVOAUDIO_ClearChangedStateEx(h, 1);
    return h;
}

std::string label(_ZAVOAUDIO* h, bool redo) {
    char buf[64] = {0};
    const bool ok = redo ? ZAVOAUDIO_NextRedoLabel(h, buf, sizeof buf) : ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf);
    return ok ? buf : "";
}

struct Stacks {
    int undo, redo;
    std::string undoTop, redoTop;
    bool operator==(const Stacks&) const = default;
};
Stacks stacks(_ZAVOAUDIO* h) {
    return {ZAVOUNDO_UndoCount(h), ZAVOUNDO_RedoCount(h), label(h, false), label(h, true)};
}

class ToolsWithoutLayer : public ::testing::Test {
protected:
    void SetUp() override {
        h = document(8000, 1, 10.0);
        ASSERT_NE(h, nullptr);
        // One step on each stack.
        ASSERT_TRUE(ZAVOAUDIO_CreateUndo(h, "First"));
        ASSERT_TRUE(ZAVOAUDIO_CreateUndo(h, "Second"));
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        before = stacks(h);
        ASSERT_EQ(before.undo, 1);
        ASSERT_EQ(before.redo, 1);
    }
    void TearDown() override { ZAVOAUDIO_Close(h); }
    _ZAVOAUDIO* h = nullptr;
    Stacks before{};
};

TEST_F(ToolsWithoutLayer, RefusedCreationsLeaveBothStacks) {
    _ZAVOAUDIO* other = document(8000, 1, 1.0);
    _ZAVOAUDIO* longer = document(8000, 1, 20.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int selections; // 0, 1 or 2
        std::function<int()> create;
    };
    const std::vector<Case> cases = {
        {"kind 0", 0, [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 0, 0, 0, 0, false, 1, 1, 0, 0, true, "T"); }},
        {"kind 6 through the common entry", 1,
         [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 6, 0, 0, 0, false, 1, 1, 0, 0, true, "T"); }},
        {"kind 9", 0, [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 9, 0, 0, 0, false, 1, 1, 0, 0, true, "T"); }},
        {"fade in, two selections", 2,
         [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 3, 0, 0, 0, false, 1, 1, 0, 0, true, "T"); }},
        {"crossfade, two selections", 2,
         [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 1, 0, 0, 0, false, 1, 1, 0, 0, false, "T"); }},
        {"cut without a selection", 0,
         [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 8, 0, 0, 0, false, 1, 1, 0, 0, true, "T"); }},
        {"ducking, NaN duration", 0,
         [&] { return ZAVOAUDIO_CreateVisualToolsEx(h, 5, 0, 0, 0, false, nan, 0.5, -0.3, 0.3, true, "T"); }},
        {"ramp, NaN gain", 0, [&] { return ZAVOAUDIO_CreateVisualLevelRampEx(h, 0, true, "T", 1, nan, 1); }},
        {"paste, no source", 0,
         [&] {
             return ZAVOAUDIO_CreateVisualPasteEx(h, 0, 0, false, nullptr, 0, 1, 0.5, -1, -1, 0, 1, 0, 0, 0, false,
                                                  true, "T");
         }},
        {"paste, source longer than the document", 0,
         [&] {
             return ZAVOAUDIO_CreateVisualPasteEx(h, 0, 0, false, longer, 0, 1, 0.5, -1, -1, 0, 1, 0, 0, 0, false,
                                                  true, "T");
         }},
    };
    Recorder events(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
        if (c.selections >= 1) {
            ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 8000, 16000, -1, 0));
        }
        if (c.selections >= 2) {
            ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 40000, 48000, -1, 0));
        }
        EXPECT_EQ(c.create(), 0);
        EXPECT_EQ(stacks(h), before);
        EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 0);
        EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    }
    EXPECT_EQ(events.count(ZAVOAUDIO_VISUALTOOLS_CREATED), 0);
    ZAVOAUDIO_Close(other);
    ZAVOAUDIO_Close(longer);
}

TEST_F(ToolsWithoutLayer, AToolAlreadyOpenRefusesAnother) {
    h->state->vtParams.kind = 3;
    h->state->visualToolKind = 3;
    EXPECT_EQ(ZAVOAUDIO_CreateVisualToolsEx(h, 4, 0, 0, 0, false, 1, 1, 0, 0, true, "T"), 0);
    EXPECT_EQ(ZAVOAUDIO_CreateVisualLevelRampEx(h, 0, true, "T", 1, 0, 1), 0);
    EXPECT_EQ(stacks(h), before);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsKind(h), 3);
    EXPECT_TRUE(ZAVOAUDIO_IsVisualToolsEnabled(h));
    EXPECT_FALSE(ZAVOAUDIO_IsEditable(h));
}

TEST_F(ToolsWithoutLayer, EndingWithNoToolDoesNothing) {
    Recorder events(h);
    EXPECT_EQ(ZAVOAUDIO_CancelVisualTools(h, true), 0);
    EXPECT_EQ(ZAVOAUDIO_ApplyVisualTools(h, true), 0);
    _AUDIOSIGNAL* out = reinterpret_cast<_AUDIOSIGNAL*>(&out); // set to null by the call
    EXPECT_EQ(ZAVOAUDIO_ApplyVisualCut(h, &out, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    _ZAVOVISUALTOOLS none = *ZAVOAUDIO_VisualToolsParameters(h);
    EXPECT_EQ(ZAVOAUDIO_ApplyVisualToolsEx3(h, &none, 1, "X"), 0);
    EXPECT_EQ(stacks(h), before);
    EXPECT_EQ(events.count(ZAVOAUDIO_APPLY_VISUALTOOLS), 0);
    EXPECT_EQ(events.count(ZAVOAUDIO_CANCEL_VISUALTOOLS), 0);
    EXPECT_EQ(events.count(ZAVOAUDIO_VISUALTOOLS_FINISHED), 0);
    EXPECT_EQ(ZAVOAUDIO_CancelVisualTools(nullptr, 0), 0);
    EXPECT_EQ(ZAVOAUDIO_ApplyVisualTools(nullptr, 0), 0);
}

TEST_F(ToolsWithoutLayer, SettersAndReadersAnswerTheirFailureValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsDurationEx(h, 1, 1.0), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsCenterPositionEx(h, 1, nan), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsLeftBoundaryEx(h, 1, 1.0, 0.0), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsAction(h, 1), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsActiveLayer(h, 2), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsKind(h, 3), 0);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsSaveParameters(h), 0);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsCurveType(h, 0), 0);
    EXPECT_FALSE(ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(h, 1));
    EXPECT_EQ(ZAVOAUDIO_VisualToolsParameters(nullptr), nullptr);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsDuration(h), 0.0);
    // Position conversions: -1 for no handle or a negative position, else capped to the length.
    EXPECT_EQ(ZAVOAUDIO_ConvertToSignalPosition(nullptr, 5), -1);
    EXPECT_EQ(ZAVOAUDIO_ConvertToCursorCanvasPosition(h, -1), -1);
    EXPECT_EQ(ZAVOAUDIO_ConvertToCursorCanvasPosition(h, 1000000), 80000);
    EXPECT_EQ(ZAVOAUDIO_ConvertFromCursorCanvasPosition(h, 500), 500);
    EXPECT_EQ(ZAVOAUDIO_AdjustVisualToolsCursorPosition(h, 500), 500);
    // The action belongs to a visual cut only.
    h->state->vtParams.kind = 3;
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsAction(h, 1), 0);
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsActiveLayer(h, 2), 0);
    h->state->vtParams.kind = 8;
    EXPECT_EQ(ZAVOAUDIO_SetVisualToolsAction(h, 2), 1);
    EXPECT_EQ(ZAVOAUDIO_VisualToolsAction(h), 2);
}

TEST_F(ToolsWithoutLayer, PositionsMoveAroundAnOpenCrossfadeOrCut) {
    _ZAVOSTATE* s = h->state;
    s->tools.left = 1000;
    s->tools.right = 1500;
    s->tools.length = 500;
    s->vtParams.kind = 1;
    s->visualToolKind = 1;
    EXPECT_EQ(ZAVOAUDIO_ConvertToSignalPosition(h, 1499), 1499);
    EXPECT_EQ(ZAVOAUDIO_ConvertToSignalPosition(h, 1500), 2000);
    EXPECT_EQ(ZAVOAUDIO_AdjustVisualToolsCursorPosition(h, 1200), 1200);
    s->vtParams.kind = 8;
    s->visualToolKind = 8;
    EXPECT_EQ(ZAVOAUDIO_ConvertToSignalPosition(h, 1500), 1500);
    EXPECT_EQ(ZAVOAUDIO_ConvertToCursorCanvasPosition(h, 999), 999);
    EXPECT_EQ(ZAVOAUDIO_ConvertToCursorCanvasPosition(h, 1000), 1500);
    EXPECT_EQ(ZAVOAUDIO_ConvertFromCursorCanvasPosition(h, 1499), 1499);
    EXPECT_EQ(ZAVOAUDIO_ConvertFromCursorCanvasPosition(h, 1500), 1000);
    EXPECT_EQ(ZAVOAUDIO_AdjustVisualToolsCursorPosition(h, 1000), 1000);
    EXPECT_EQ(ZAVOAUDIO_AdjustVisualToolsCursorPosition(h, 1001), 1000);
    EXPECT_EQ(ZAVOAUDIO_AdjustVisualToolsCursorPosition(h, 1499), 1000);
    EXPECT_EQ(ZAVOAUDIO_AdjustVisualToolsCursorPosition(h, 1500), 1500);
}

TEST_F(ToolsWithoutLayer, CurveSelectorsFollowKindLayerAndSynchronization) {
    struct Case {
        int kind;
        uint32_t activeLayers;
        bool sync;
        bool which0, which1, which2;
    };
    const Case cases[] = {
        {3, 1, false, false, true, false}, {7, 1, false, false, true, false}, {4, 1, false, true, false, false},
        {1, 1, false, true, true, true},   {1, 1, true, true, false, true},   {5, 1, true, true, false, true},
        {6, 1, true, true, false, true},   {6, 2, true, false, true, true},   {6, 2, false, true, true, true},
        {8, 1, false, false, false, false}, {0, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " layers " << c.activeLayers << " sync " << c.sync);
        h->state->vtParams.kind = static_cast<uint32_t>(c.kind);
        h->state->vtParams.layers = c.activeLayers;
        h->state->vtParams.syncCurves = c.sync;
        h->state->vtParams.pastedSyncCurves = c.sync;
        EXPECT_EQ(ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(h, 0), c.which0);
        EXPECT_EQ(ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(h, 1), c.which1);
        EXPECT_EQ(ZAVOAUDIO_VisualToolsNeedCurveTypeSelector(h, 2), c.which2);
    }
    h->state->vtParams.kind = 0;
}

TEST(PastedSignal, ASourceOfAnotherRateIsConvertedBeforeItIsStored) {
    _ZAVOAUDIO* h = document(44100, 2, 2.0);
    Recorder events(h);
    _AUDIOSIGNAL* source = constSignal(22050, 2, 22050);
    EXPECT_EQ(ZAVOAUDIO_SetPastedAudioSignalEx(h, source, true), nullptr);
    EXPECT_EQ(events.count(ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL), 1);
    _AUDIOSIGNAL* stored = ZAVOAUDIO_GetPastedAudioSignal(h);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, source);
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(stored), 44100);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(stored), 2);
    EXPECT_NEAR(static_cast<double>(AUDIOSIGNAL_NumFrames(stored)), 44100.0, 64.0);
    // A source of the document's own format is stored as it is, without asking.
    _AUDIOSIGNAL* same = constSignal(44100, 2, 100);
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetPastedAudioSignalEx(h, same, true);
    EXPECT_EQ(previous, stored);
    AUDIOSIGNAL_Destroy(previous);
    EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), same);
    EXPECT_EQ(events.count(ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL), 1);
    ZAVOAUDIO_Close(h);
}

TEST(PastedSignal, ARefusedConversionLeavesTheSlotEmpty) {
    _ZAVOAUDIO* h = document(44100, 2, 2.0);
    _AUDIOSIGNAL* same = constSignal(44100, 2, 100);
    EXPECT_EQ(ZAVOAUDIO_SetPastedAudioSignalEx(h, same, true), nullptr);
    Recorder events(h);
    events.answer(ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL, 0);
    // The slot is emptied first: its old content comes back to the caller.
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetPastedAudioSignalEx(h, constSignal(22050, 1, 1000), true);
    EXPECT_EQ(previous, same);
    AUDIOSIGNAL_Destroy(previous);
    EXPECT_EQ(events.count(ZAVOAUDIO_SET_PASTED_AUDIO_SIGNAL), 1);
    EXPECT_EQ(ZAVOAUDIO_GetPastedAudioSignal(h), nullptr);
    EXPECT_EQ(ZAVOAUDIO_SetPastedAudioSignalEx(nullptr, constSignal(8000, 1, 10), true), nullptr);
    ZAVOAUDIO_Close(h);
}

} // namespace
