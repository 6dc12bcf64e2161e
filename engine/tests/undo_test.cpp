// Undo scripts and stacks: the edge cases, a long random run against plain vectors, refused undos
// and a playback reader running beside the edits.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

// A mono document of n frames holding 0, 1, 2, ... / n.
_ZAVOAUDIO* rampDocument(int64_t n, int channels = 1, bool distinct = false) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=%d", channels);
    std::vector<float> v(static_cast<size_t>(n * channels));
    for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(i) / static_cast<float>(n) * (distinct ? static_cast<float>(c + 1) * 0.5f : 1.0f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    ZAVOAUDIO_ClearChangedStateEx(h, 1); // counts as saved
    return h;
}

// One edit in place after an undo point.
bool silence(_ZAVOAUDIO* h, int64_t a, int64_t b) {
    if (!ZAVOAUDIO_CreateSignalUndo(h, "Silence")) return false;
    bool ok = AUDIOSIGNAL_SilenceEx(ZAVOAUDIO_GetAudioSignal(h), 0, a, b);
    ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    return ok;
}

} // namespace

TEST(UndoEdges, EmptyStacksAnswerZeroAndSendNothing) {
    _ZAVOAUDIO* h = rampDocument(100);
    Recorder rec(h);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(h, false), 0);
    EXPECT_EQ(ZAVOAUDIO_Redo(h), 0);
    EXPECT_TRUE(rec.kinds().empty());
    char buf[8] = "x";
    EXPECT_EQ(ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, UndoingTheOnlyChangeMakesTheDocumentUnchangedAndRedoChangesItAgain) {
    _ZAVOAUDIO* h = rampDocument(1000);
    auto original = Samples(h);
    ASSERT_TRUE(silence(h, 100, 200));
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    Recorder rec(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), original);
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_EQ(rec.count(ZAVOAUDIO_WASUNDONE), 1);
    EXPECT_GE(rec.count(ZAVOAUDIO_UNDOSTACKCHANGED), 2);
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_EQ(Samples(h)[150], 0.0f);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, CapacityIsClampedAndAFullStackDropsTheOldest) {
    struct { int setting, capacity; } cases[] = {{2, 4}, {1000, 512}, {6, 6}};
    for (auto c : cases) {
        ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.undo_stack_size=%d", c.setting);
        _ZAVOAUDIO* h = rampDocument(64);
        ASSERT_EQ(ZAVOAUDIO_CreateUndo(h, "first"), 1);
        EXPECT_EQ(ZAVOUNDO_Capacity(h), c.capacity);
        for (int i = 1; i < c.capacity + 3; ++i) ASSERT_EQ(ZAVOAUDIO_CreateUndo(h, std::to_string(i).c_str()), 1);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), c.capacity);
        char label[16];
        ASSERT_EQ(ZAVOAUDIO_NextUndoLabel(h, label, sizeof label), 1);
        EXPECT_EQ(std::string(label), std::to_string(c.capacity + 2));
        EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
    }
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.editoptions.undo_stack_size");
}

TEST(UndoEdges, ANewChangeClearsRedoAndNoRedoLeavesItAlone) {
    _ZAVOAUDIO* h = rampDocument(1000);
    ASSERT_TRUE(silence(h, 0, 10));
    ASSERT_TRUE(silence(h, 20, 30));
    ASSERT_TRUE(silence(h, 40, 50));
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), 1);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, true), 1);
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), 1);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 1);
    ASSERT_TRUE(silence(h, 60, 70));
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, UndoPastTheSaveAsksOnce) {
    _ZAVOAUDIO* h = rampDocument(1000);
    ASSERT_TRUE(silence(h, 0, 10));
    ZAVOAUDIO_ClearChangedStateEx(h, 1); // as a save would
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    auto saved = Samples(h);
    {
        Recorder rec(h);
        rec.answer(ZAVOAUDIO_PASTSAVED_UNDO, 0);
        EXPECT_EQ(ZAVOAUDIO_UndoEx(h, false), 0);
        EXPECT_EQ(rec.count(ZAVOAUDIO_PASTSAVED_UNDO), 1);
        EXPECT_EQ(Samples(h), saved);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), 1);
        EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    }
    {
        Recorder rec(h);
        ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
        EXPECT_EQ(rec.count(ZAVOAUDIO_PASTSAVED_UNDO), 1);
    }
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_EQ(Samples(h), saved);
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7)); // counts as changed until saved again
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);

    // Without the check nothing is asked, and the document counts as changed all the same.
    h = rampDocument(1000);
    ASSERT_TRUE(silence(h, 0, 10));
    ZAVOAUDIO_ClearChangedStateEx(h, 1);
    ASSERT_EQ(ZAVOAUDIO_SetUndoCheckPastSaved(h, false), 1);
    Recorder rec(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(rec.count(ZAVOAUDIO_PASTSAVED_UNDO), 0);
    EXPECT_EQ(h->savedStamp, 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, LabelsAreCutAndCopied) {
    _ZAVOAUDIO* h = rampDocument(10);
    std::string label(300, 'L');
    ASSERT_EQ(ZAVOAUDIO_CreateUndo(h, label.c_str()), 1);
    char buf[400];
    ASSERT_EQ(ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), label.substr(0, 255));
    char one[1] = {'x'};
    EXPECT_EQ(ZAVOAUDIO_NextUndoLabel(h, one, 1), 1);
    EXPECT_EQ(one[0], 0);
    ASSERT_EQ(ZAVOAUDIO_SetNextUndoLabel(h, "Renamed"), 1);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    ASSERT_EQ(ZAVOAUDIO_NextRedoLabel(h, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Renamed");
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, SampleRateChangeUndoesWithTwoFormats) {
    _ZAVOAUDIO* h = rampDocument(100);
    struct Formats {
        int before = 0, after = 0;
    } seen;
    auto handler = [](_EVENT_NOTIFICATION* e, void* ctx) -> int {
        if (e->kind == ZAVOAUDIO_WASUNDONE) {
            auto* f = static_cast<Formats*>(ctx);
            f->before = static_cast<_audio_format*>(e->payload1)->sampleRate;
            f->after = static_cast<_audio_format*>(e->payload2)->sampleRate;
        }
        return 1;
    };
    ZAVOAUDIO_AddEventHandler(h, handler, &seen);
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 1);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, "Rate", h->state);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ZAVOUNDO_AddSetSampleRate(s, ZAVOAUDIO_SampleRate(h)), 1);
    ASSERT_EQ(AUDIOSIGNAL_SetSampleRate(ZAVOAUDIO_GetAudioSignal(h), 16000), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 8000);
    EXPECT_EQ(seen.before, 16000);
    EXPECT_EQ(seen.after, 8000);
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 16000);
    ZAVOAUDIO_DelEventHandler(h, handler, &seen);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, AnUndoableOperationIsOneStepAndCancelRevertsIt) {
    _ZAVOAUDIO* h = rampDocument(1000);
    auto original = Samples(h);
    for (bool cancel : {false, true}) {
        int undoBefore = ZAVOUNDO_UndoCount(h), redoBefore = ZAVOUNDO_RedoCount(h);
        ASSERT_EQ(ZAVOAUDIO_BeginUndoableOperation(h, "Three"), 1);
        EXPECT_EQ(ZAVOAUDIO_BeginUndoableOperation(h, "again"), 0);
        EXPECT_TRUE(ZAVOAUDIO_HasUndoableOperation(h));
        ASSERT_TRUE(silence(h, 0, 100));
        ASSERT_TRUE(silence(h, 200, 300));
        ASSERT_TRUE(silence(h, 400, 500));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), undoBefore);
        if (cancel) {
            ASSERT_EQ(ZAVOAUDIO_CancelUndoableOperation(h), 1);
            EXPECT_EQ(ZAVOUNDO_UndoCount(h), undoBefore);
            EXPECT_EQ(ZAVOUNDO_RedoCount(h), redoBefore);
        } else {
            ASSERT_EQ(ZAVOAUDIO_PushUndoableOperation(h), 1);
            EXPECT_EQ(ZAVOUNDO_UndoCount(h), undoBefore + 1);
            ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
        }
        EXPECT_EQ(Samples(h), original);
        EXPECT_FALSE(ZAVOAUDIO_HasUndoableOperation(h));
    }
    EXPECT_EQ(ZAVOAUDIO_PushUndoableOperation(h), 0);
    EXPECT_EQ(ZAVOAUDIO_CancelUndoableOperation(h), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, ADocumentWithoutSignalGetsEmptyScriptsThatCannotBePushed) {
    _ZAVOAUDIO* link = ZAVOAUDIO_CreateUnresolvedLink();
    ASSERT_NE(link, nullptr);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(link, "x", link->state);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZAVOUNDO_PushUndoScript(link, s), 0); // destroyed there
    EXPECT_EQ(ZAVOUNDO_UndoCount(link), 0);
    EXPECT_EQ(ZAVOUNDO_CreateUndoScript(nullptr, "x", nullptr), nullptr);
    EXPECT_EQ(ZAVOUNDO_AddNoAction(nullptr), 0);
    EXPECT_EQ(ZAVOUNDO_ReplaceSignal(nullptr, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(link), 1);
}

TEST(UndoEdges, UnrunnableScriptsAreRefusedBeforeAnythingRuns) {
    _ZAVOAUDIO* h = rampDocument(100);
    ASSERT_EQ(ZAVOAUDIO_CreateUndo(h, "point"), 1);
    // Block lists of another channel count cannot be put back into the mono signal.
    _AUDIOSIGNAL* stereo = AUDIOSIGNAL_New("sr=8000,nc=2");
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 1);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, "Blocks", h->state);
    ASSERT_EQ(ZAVOUNDO_AddRevertAudioBlocks(s, stereo), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    AUDIOSIGNAL_Destroy(stereo);
    auto before = Samples(h);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(h, false), 0);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(h, true), 0);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 2);
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), 0);
    EXPECT_EQ(Samples(h), before);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoEdges, APastedSignalStepOverAnEmptySlotIsUndoneAndRedone) {
    _ZAVOAUDIO* h = rampDocument(100);
    ASSERT_EQ(ZAVOAUDIO_CreateUndo(h, "point"), 1);
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 1);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, "Paste tool", h->state);
    ASSERT_EQ(ZAVOUNDO_ReplacePastedSignal(s, AUDIOSIGNAL_New("sr=8000,nc=1")), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    // The redo step keeps the empty slot: undo fills it, redo empties it again.
    auto before = Samples(h);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 1);
    EXPECT_NE(h->pastedSignal, nullptr);
    EXPECT_EQ(Samples(h), before);
    EXPECT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_EQ(h->pastedSignal, nullptr);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(h, true), 1);
    EXPECT_NE(h->pastedSignal, nullptr);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoFailures, AnInjectedDuplicateFailureRefusesTheUndoPointAndUndoNeedsNoCopy) {
    _ZAVOAUDIO* h = rampDocument(2000);
    ASSERT_TRUE(silence(h, 100, 900));
    auto edited = Samples(h);
    int undo = ZAVOUNDO_UndoCount(h), redo = ZAVOUNDO_RedoCount(h);
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(h);
    // A failing duplicate refuses a new undo point with document and stacks unchanged.
    Recorder rec(h);
    _ZAVOTEST_FailDuplicates(1);
    EXPECT_EQ(ZAVOAUDIO_CreateSignalUndo(h, "x"), 0);
    _ZAVOTEST_FailDuplicates(0);
    EXPECT_TRUE(rec.kinds().empty());
    EXPECT_EQ(ZAVOAUDIO_GetAudioSignal(h), signal);
    EXPECT_EQ(Samples(h), edited);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), undo);
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), redo);
    // Undo and redo keep the signals they replace: they copy nothing, so they cannot fail so.
    _ZAVOTEST_FailDuplicates(1000);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h)[500], 500.0f / 2000.0f);
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_EQ(Samples(h), edited);
    _ZAVOTEST_FailDuplicates(0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoFailures, StacksThatCannotBeAllocatedFailThePushAndDestroyTheScript) {
    _ZAVOAUDIO* h = rampDocument(1000);
    auto before = Samples(h);
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(h);
    _ZAVOTEST_FailStackAllocations(1);
    EXPECT_EQ(ZAVOAUDIO_CreateSignalUndo(h, "x"), 0);
    EXPECT_EQ(ZAVOAUDIO_GetAudioSignal(h), signal); // the old signal is back in place
    EXPECT_EQ(Samples(h), before);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    _ZAVOTEST_FailStackAllocations(1);
    EXPECT_EQ(ZAVOAUDIO_CreateUndo(h, "y"), 0);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    ASSERT_EQ(ZAVOAUDIO_CreateUndo(h, "z"), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoFailures, AnActionFailingMidRunAnswersZeroAndTheRedoStepIsKept) {
    _ZAVOAUDIO* h = rampDocument(1000);
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 1);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, "Swap", h->state);
    ASSERT_EQ(ZAVOUNDO_AddSetSampleRate(s, 16000), 1);
    ASSERT_EQ(ZAVOUNDO_AddSwapChannels(s), 1); // a mono signal cannot swap: fails when run
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(h, false), 0);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 16000); // the other steps ran
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    EXPECT_EQ(ZAVOUNDO_RedoCount(h), 1);
    EXPECT_EQ(ZAVOAUDIO_Redo(h), 0); // its swap fails again, and the rate comes back
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 8000);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoState, RestoringAnOlderStateKeepsTheDocumentsFileBinding) {
    _ZAVOAUDIO* h = rampDocument(1000);
    ASSERT_TRUE(silence(h, 0, 10));
    h->state->flags |= ZAVOAUDIO_STATUS_FILEBOUND; // bound to a file after the edit, as a save does
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_TRUE(ZAVOAUDIO_HasFileName(h));
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoMixed, RedoOfAnInPlaceStepAfterASignalReplacementRestoresBoth) {
    _ZAVOAUDIO* h = rampDocument(1000, 2, true); // channels differ, so a swap shows
    auto original = Samples(h);
    ASSERT_EQ(ZAVOAUDIO_BeginUndoableOperation(h, "Silence and swap"), 1);
    ASSERT_TRUE(silence(h, 100, 200)); // a replaced signal
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 1);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, "Swap", h->state);
    ASSERT_EQ(ZAVOUNDO_AddSwapChannels(s), 1); // an in-place step of the same operation
    ASSERT_EQ(AUDIOSIGNAL_SwapChannels(ZAVOAUDIO_GetAudioSignal(h)), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_PushUndoableOperation(h), 1);
    auto edited = Samples(h);
    ASSERT_NE(edited, original);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
        EXPECT_EQ(Samples(h), original);
        ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
        EXPECT_EQ(Samples(h), edited);
    }
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoMixed, AnInPlaceStepBetweenTwoSignalReplacements) {
    _ZAVOAUDIO* h = rampDocument(1000, 2, true);
    auto original = Samples(h);
    ASSERT_EQ(ZAVOAUDIO_BeginUndoableOperation(h, "Silence, swap, silence"), 1);
    ASSERT_TRUE(silence(h, 100, 200));
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 1);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, "Swap", h->state);
    ASSERT_EQ(ZAVOUNDO_AddSwapChannels(s), 1);
    ASSERT_EQ(AUDIOSIGNAL_SwapChannels(ZAVOAUDIO_GetAudioSignal(h)), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_TRUE(silence(h, 500, 600));
    ASSERT_EQ(ZAVOAUDIO_PushUndoableOperation(h), 1);
    auto edited = Samples(h);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
        EXPECT_EQ(Samples(h), original);
        ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
        EXPECT_EQ(Samples(h), edited);
    }
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoState, AnUndoRestoresSelectionsAndKeepsTheCanvas) {
    _ZAVOAUDIO* h = rampDocument(8000);
    h->state->selections.push_back({0.1, 0.2, 1, 0, nullptr, 0});
    ASSERT_TRUE(silence(h, 0, 10));
    h->state->selections.clear();
    h->state->canvasWidth = 640;
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    ASSERT_EQ(h->state->selections.size(), 1u);
    EXPECT_EQ(h->state->canvasWidth, 640);
    _ZAVOSTATE* saved = ZAVOAUDIO_SaveState(h);
    h->state->selections.clear();
    ASSERT_EQ(ZAVOAUDIO_RestoreState(h, saved), 1);
    EXPECT_EQ(h->state->selections.size(), 1u);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

namespace {

// Applies one random edit to the document's signal and to the model (both channels equal).
void randomEdit(std::mt19937& rng, _AUDIOSIGNAL* s, std::vector<float>& model) {
    auto n = static_cast<int64_t>(model.size());
    std::uniform_int_distribution<int64_t> pos(0, n);
    int64_t a = pos(rng), b = pos(rng);
    if (a > b) std::swap(a, b);
    if (b - a > 3000) b = a + 3000;
    if (b == a) {
        if (b < n) ++b; else --a;
    }
    int kind = static_cast<int>(rng() % 4);
    if (n < 2000) kind = 3; // keep some length
    if (n > 60000) kind = 2;
    switch (kind) {
    case 0:
        ASSERT_EQ(AUDIOSIGNAL_SilenceEx(s, 0, a, b), 1);
        std::fill(model.begin() + a, model.begin() + b, 0.0f);
        break;
    case 1:
        ASSERT_EQ(AUDIOSIGNAL_InvertEx(s, 0, a, b), 1);
        for (int64_t i = a; i < b; ++i) model[static_cast<size_t>(i)] = -model[static_cast<size_t>(i)];
        break;
    case 2:
        ASSERT_EQ(AUDIOSIGNAL_ClearEx(s, 0, a, b, 0.0), 1);
        model.erase(model.begin() + a, model.begin() + b);
        break;
    default: { // insert a copy of [a, b) at a random place
        _AUDIOSIGNAL* piece = AUDIOSIGNAL_CopyEx(s, nullptr, AUDIOEDIT_SILENT, a, b);
        ASSERT_NE(piece, nullptr);
        int64_t at = pos(rng);
        int64_t pasted = 0;
        int32_t error = 0;
        ASSERT_EQ(AUDIOSIGNAL_PasteEx2(s, piece, 0, at, at, &pasted, &error), 1) << error;
        AUDIOSIGNAL_Destroy(piece);
        std::vector<float> copy(model.begin() + a, model.begin() + b);
        model.insert(model.begin() + at, copy.begin(), copy.end());
        break;
    }
    }
}

std::vector<float> mono(_ZAVOAUDIO* h) {
    auto inter = Samples(h);
    std::vector<float> out(inter.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(inter[2 * i], inter[2 * i + 1]);
        out[i] = inter[2 * i];
    }
    return out;
}

} // namespace

TEST(UndoRandom, TwoThousandEditsUndosAndRedosMatchPlainVectors) {
    _ZAVOAUDIO* h = rampDocument(20000, 2);
    std::vector<float> model(20000);
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<float>(i) / 20000.0f;
    std::deque<std::vector<float>> undo;
    std::vector<std::vector<float>> redo;
    std::mt19937 rng(1234);

    // A playback reader beside the edits: every section holds one version of the signal, so
    // the two equal channels never differ within a frame.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::atomic<int64_t> torn{0};
    std::thread reader([&] {
        std::vector<float> buf(4096 * 2);
        std::mt19937 r(99);
        while (!stop) {
            int64_t n = ZAVOAUDIO_NumSamples(h);
            int64_t p = n > 0 ? static_cast<int64_t>(r() % static_cast<uint64_t>(n)) : 0;
            int64_t got = ZAVOAUDIO_GetSamples(h, p, buf.data(), 4096);
            for (int64_t i = 0; i < got; ++i)
                if (buf[static_cast<size_t>(2 * i)] != buf[static_cast<size_t>(2 * i + 1)]) ++torn;
            ++reads;
        }
    });

    int capacity = 0;
    for (int step = 0; step < 2000; ++step) {
        int what = static_cast<int>(rng() % 10);
        if (what < 5 || undo.empty()) {
            ASSERT_EQ(ZAVOAUDIO_CreateSignalUndo(h, "Edit"), 1);
            if (!capacity) capacity = ZAVOUNDO_Capacity(h);
            undo.push_back(model);
            if (static_cast<int>(undo.size()) > capacity) undo.pop_front();
            redo.clear();
            randomEdit(rng, ZAVOAUDIO_GetAudioSignal(h), model);
            if (HasFatalFailure()) break;
            ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
        } else if (what < 8) {
            ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1) << "step " << step;
            redo.push_back(model);
            model = undo.back();
            undo.pop_back();
        } else if (!redo.empty()) {
            ASSERT_EQ(ZAVOAUDIO_Redo(h), 1) << "step " << step;
            undo.push_back(model);
            model = redo.back();
            redo.pop_back();
        } else {
            EXPECT_EQ(ZAVOAUDIO_Redo(h), 0);
        }
        ASSERT_EQ(ZAVOAUDIO_NumSamples(h), static_cast<int64_t>(model.size())) << "step " << step;
        ASSERT_EQ(mono(h), model) << "step " << step;
        ASSERT_EQ(ZAVOUNDO_UndoCount(h), static_cast<int>(undo.size()));
        ASSERT_EQ(ZAVOUNDO_RedoCount(h), static_cast<int>(redo.size()));
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // Undo everything that is left: back to the oldest kept version.
    while (!undo.empty()) {
        ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
        model = undo.back();
        undo.pop_back();
    }
    EXPECT_EQ(mono(h), model);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(Playback, GetSamplesEqualsTheSignal) {
    _ZAVOAUDIO* h = rampDocument(10000, 2);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
    struct { int64_t pos, frames; } cases[] = {{0, 10000}, {9990, 100}, {-5, 10}, {12000, 7}, {100, 1}};
    for (auto c : cases) {
        std::vector<float> a(static_cast<size_t>(c.frames * 2), 7.0f), b(a);
        int64_t na = ZAVOAUDIO_GetSamples(h, c.pos, a.data(), c.frames);
        int64_t nb = AUDIOSIGNAL_GetSamplesEx(s, c.pos, b.data(), c.frames, true);
        EXPECT_EQ(na, nb) << c.pos;
        EXPECT_EQ(a, b) << c.pos;
    }
    float one[2];
    EXPECT_EQ(ZAVOAUDIO_GetSamples(h, 0, one, 0), 0);
    EXPECT_EQ(ZAVOAUDIO_GetSamples(h, 0, nullptr, 4), 0);
    EXPECT_EQ(ZAVOAUDIO_Draw(h, nullptr), 0);
    _ZAVOAUDIO* link = ZAVOAUDIO_CreateUnresolvedLink();
    EXPECT_EQ(ZAVOAUDIO_GetSamples(link, 0, one, 1), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(link), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

// ---- Block lists, regions, tracks and single samples -------------------------------------------

namespace {

_ZAVOUNDOSCRIPT* newScript(_ZAVOAUDIO* h, const char* label) {
    _ZAVOSTATE* st = ZAVOAUDIO_SaveState(h);
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label, st);
    ZAVOSTATE_Destroy(st);
    return s;
}

} // namespace

TEST(UndoKinds, SamplesUndoAndRedoThroughSampleEntries) {
    _ZAVOAUDIO* h = rampDocument(20000, 2, true);
    auto original = Samples(h);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
    // Keep a signal that shares the blocks: the write must not reach it.
    _AUDIOSIGNAL* sharing = AUDIOSIGNAL_DuplicateEx(s, 0);
    ZAVOSAMPLEENTRY prev[] = {{0, 5, static_cast<float>(AUDIOSIGNAL_GetSampleEx(s, 0, 5, true))},
                              {1, 12000, static_cast<float>(AUDIOSIGNAL_GetSampleEx(s, 1, 12000, true))}};
    ASSERT_TRUE(ZAVOAUDIO_GetWriteAccessEx(h, false));
    ASSERT_EQ(ZAVOAUDIO_PushSamplesUndo(h, 2, prev), 1);
    ZAVOAUDIO_ReleaseWriteAccess(h);
    // The stroke itself: write new values the way the drawing tool does.
    _ZAVOUNDOSCRIPT* stroke = newScript(h, "stroke");
    ZAVOSAMPLEENTRY now[] = {{0, 5, 0.75f}, {1, 12000, -0.5f}};
    ASSERT_EQ(ZAVOUNDO_AddRevertSamples(stroke, 2, now), 1);
    ASSERT_EQ(ZAVOUNDO_ExecuteUndoScript(h, stroke), 1);
    ZAVOUNDO_DestroyUndoScript(h, stroke);
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetSampleEx(ZAVOAUDIO_GetAudioSignal(h), 0, 5, true), 0.75f);
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetSampleEx(ZAVOAUDIO_GetAudioSignal(h), 1, 12000, true), -0.5f);
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetSampleEx(sharing, 0, 5, true), original[10]);
    char label[64];
    ASSERT_EQ(ZAVOAUDIO_NextUndoLabel(h, label, sizeof label), 1);
    EXPECT_STREQ(label, "Move Sample");
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), original);
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetSampleEx(ZAVOAUDIO_GetAudioSignal(h), 1, 12000, true), -0.5f);
    // Entries outside the signal make the step fail, not fault.
    _ZAVOUNDOSCRIPT* bad = newScript(h, "bad");
    ZAVOSAMPLEENTRY outside[] = {{7, 1, 0.0f}, {0, -4, 0.0f}, {0, 1 << 30, 0.0f}};
    ASSERT_EQ(ZAVOUNDO_AddRevertSamples(bad, 3, outside), 1);
    EXPECT_EQ(ZAVOUNDO_ExecuteUndoScript(h, bad), 0);
    ZAVOUNDO_DestroyUndoScript(h, bad);
    EXPECT_EQ(ZAVOUNDO_AddRevertSamples(bad = newScript(h, "none"), 0, now), 0);
    ZAVOUNDO_DestroyUndoScript(h, bad);
    AUDIOSIGNAL_Destroy(sharing);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoKinds, BlockListsComeBackAfterAnInPlaceEditAndRedoReturnsTheEdit) {
    _ZAVOAUDIO* h = rampDocument(50000, 2, true);
    auto original = Samples(h);
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(h, false));
    _ZAVOUNDOSCRIPT* s = newScript(h, "Blocks");
    ASSERT_EQ(ZAVOUNDO_AddRevertAudioBlocks(s, ZAVOAUDIO_GetAudioSignal(h)), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, s), 1);
    ASSERT_TRUE(AUDIOSIGNAL_SilenceEx(ZAVOAUDIO_GetAudioSignal(h), 0, 1000, 30000));
    ZAVOAUDIO_ReleaseEditAccess(h);
    auto edited = Samples(h);
    ASSERT_NE(edited, original);
    EXPECT_GT(ZAVOUNDO_SizeInMemory(h), 0);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), original);
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_EQ(Samples(h), edited);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), original);
    // A kept state of another channel count is refused before anything runs.
    _ZAVOAUDIO* mono = rampDocument(100);
    _ZAVOUNDOSCRIPT* wrong = newScript(mono, "wrong");
    ASSERT_EQ(ZAVOUNDO_AddRevertAudioBlocks(wrong, ZAVOAUDIO_GetAudioSignal(h)), 1);
    EXPECT_EQ(ZAVOUNDO_ExecuteUndoScript(mono, wrong), 0);
    ZAVOUNDO_DestroyUndoScript(mono, wrong);
    EXPECT_EQ(ZAVOAUDIO_Close(mono), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoKinds, RegionsAreRestoredDeletedAndBroughtBack) {
    _ZAVOAUDIO* h = rampDocument(80000);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
    _AUDIOREGION* a = AUDIOSIGNAL_AddRegion(s, "a", nullptr, 1.0, 2.0);
    ASSERT_NE(a, nullptr);
    // Kind 3: a changed label comes back.
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(h, true));
    _ZAVOUNDOSCRIPT* sc = newScript(h, "Rename");
    ASSERT_EQ(ZAVOUNDO_AddRevertRegion(sc, a), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, sc), 1);
    AUDIOREGION_SetLabel(a, "b");
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(a), "a");
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(a), "b");
    // Kind 4: undoing a creation deletes the region; redo brings it back.
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(h, true));
    _AUDIOREGION* c = AUDIOSIGNAL_AddRegion(s, "c", nullptr, 3.0, 4.0);
    sc = newScript(h, "Create");
    ASSERT_EQ(ZAVOUNDO_AddRevertCreateRegions(sc, &c, 1), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, sc), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_TRUE(AUDIOREGION_IsDeleted(c));
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_FALSE(AUDIOREGION_IsDeleted(c));
    EXPECT_STREQ(AUDIOREGION_GetLabel(c), "c");
    // Kind 5: every region of the track comes back and one added later goes away.
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(h, true));
    sc = newScript(h, "Track");
    ASSERT_EQ(ZAVOUNDO_AddRevertAllTrackRegions(sc, s, 0), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, sc), 1);
    AUDIOREGION_SetLabel(c, "c2");
    _AUDIOREGION* d = AUDIOSIGNAL_AddRegion(s, "d", nullptr, 5.0, 6.0);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(c), "c");
    EXPECT_TRUE(AUDIOREGION_IsDeleted(d));
    EXPECT_FALSE(AUDIOREGION_IsDeleted(a));
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(c), "c2");
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(UndoKinds, TrackRecordsAndCreatedTracks) {
    _ZAVOAUDIO* h = rampDocument(8000);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
    int t = AUDIOSIGNAL_AddRegionTrackEx(s, "words", "Words", -1, 0);
    ASSERT_GT(t, 0);
    // Kind 12: a label change comes back; the default track records nothing.
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(h, true));
    _ZAVOUNDOSCRIPT* sc = newScript(h, "Label");
    ASSERT_EQ(ZAVOUNDO_AddRevertTrack(sc, s, 0), 1);
    ASSERT_EQ(ZAVOUNDO_AddRevertAllTracks(sc, s), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, sc), 1);
    AUDIOSIGNAL_SetRegionTrackLabel(s, AUDIOSIGNAL_GetRegionTrack(s, t), "Other");
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(AUDIOSIGNAL_GetRegionTrack(s, t)), "Words");
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(AUDIOSIGNAL_GetRegionTrack(s, t)), "Other");
    // Kind 13: undoing the addition of a track frees its slot; redo puts the record back.
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(h, true));
    int u = AUDIOSIGNAL_AddRegionTrackEx(s, "notes", "Notes", -1, 0);
    ASSERT_GT(u, t);
    sc = newScript(h, "Add track");
    ASSERT_EQ(ZAVOUNDO_AddRevertCreateTrack(sc, s, u), 1);
    ASSERT_EQ(ZAVOUNDO_PushUndoScript(h, sc), 1);
    ZAVOAUDIO_ReleaseEditAccess(h);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_TRUE(AUDIOREGIONTRACK_IsDeleted(AUDIOSIGNAL_GetRegionTrack(s, u)));
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_FALSE(AUDIOREGIONTRACK_IsDeleted(AUDIOSIGNAL_GetRegionTrack(s, u)));
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(AUDIOSIGNAL_GetRegionTrack(s, u)), "Notes");
    // Missing arguments.
    EXPECT_EQ(ZAVOUNDO_AddRevertTrack(nullptr, s, 1), 0);
    EXPECT_EQ(ZAVOUNDO_AddRevertAllLinkedTracks(nullptr, s, 1), 0);
    EXPECT_EQ(ZAVOUNDO_AddRevertCreateTrack(nullptr, s, 1), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}
