// The editor state: the change mask table, assignment of undo copies and the change notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

struct MaskCase {
    const char* name;
    std::function<void(_ZAVOSTATE*)> change;
    uint32_t mask;
};

TEST(EditorState, EvalChangesTable) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=1000,nc=2");
    ASSERT_NE(h, nullptr);
    const std::vector<MaskCase> cases = {
        {"nothing", [](_ZAVOSTATE*) {}, 0},
        {"canvas width", [](_ZAVOSTATE* s) { s->canvasWidth = 640; }, 0x80001C18},
        {"draw options", [](_ZAVOSTATE* s) { s->drawOptions |= 4; }, 0x80001C18},
        {"level guides", [](_ZAVOSTATE* s) { s->levelGuides = 0.5; }, 0x80001C18},
        {"scroll", [](_ZAVOSTATE* s) { s->viewBegin += 10; s->viewEnd += 10; }, 0x80000810},
        {"waveform height", [](_ZAVOSTATE* s) { s->waveformHeight = 0.6f; }, 0x80001418},
        {"mask and height", [](_ZAVOSTATE* s) { s->channelMask = 1; s->waveformHeight = 0.6f; }, 0x80000008},
        {"gain change", [](_ZAVOSTATE* s) { s->gainChange = 1.5f; }, 0x80000000},
        {"timeline", [](_ZAVOSTATE* s) { s->timeline = 1; }, 0x80000010},
        {"vertical kind", [](_ZAVOSTATE* s) { s->vScaleKind = 1; }, 0x80000008},
        {"vertical range", [](_ZAVOSTATE* s) { s->verticalMax = 0.5; }, 0x80000008},
        {"spectral setting, waveform drawn", [](_ZAVOSTATE* s) { s->spectrogram.fftLength = 512; }, 0},
        {"frame duration in frames",
         [](_ZAVOSTATE* s) {
             s->hScaleKind = 4;
             s->frameDuration = 0.02;
         },
         0x80000010},
        {"selection added", [](_ZAVOSTATE* s) { s->selections.push_back({0.1, 0.2, 0, 0, nullptr, 0}); }, 0x4},
        {"edit cursor", [](_ZAVOSTATE* s) { s->cursors[0].position = 123; }, 0},
        {"selecting range", [](_ZAVOSTATE* s) { s->selecting.end = 0.5; }, 0x2},
        {"quick box", [](_ZAVOSTATE* s) { s->quickBox.width = 5; }, 0x200},
        {"scale selection", [](_ZAVOSTATE* s) { s->vScaleSelEnd = 0.3; }, 0x4000},
        {"focus region", [](_ZAVOSTATE* s) { s->focusRegion = s; }, 0x40},
        {"regions highlight", [](_ZAVOSTATE* s) { s->regionsHighlight = 1; }, 0x2000},
        {"track shown", [](_ZAVOSTATE* s) { s->tracks[3].shown = 1; }, 0x80001C18},
        {"track colour", [](_ZAVOSTATE* s) { s->tracks[3].fontColor = 0xFF; }, 0x2000},
        {"track position", [](_ZAVOSTATE* s) { s->trackX = 4; }, 0x20000},
        {"selection and quick box",
         [](_ZAVOSTATE* s) {
             s->selections.push_back({0.1, 0.2, 0, 0, nullptr, 0});
             s->quickBox.x = 1;
         },
         0x204},
    };
    for (const auto& c : cases) {
        _ZAVOSTATE* prev = ZAVOSTATE_CreateCopy(nullptr, h->state);
        _ZAVOSTATE* cur = ZAVOSTATE_CreateCopy(nullptr, h->state);
        c.change(cur);
        EXPECT_EQ(ZAVOSTATE_EvalChanges(h, cur, prev), c.mask) << c.name;
        if (c.name != std::string("nothing")) cur->focusRegion = nullptr;
        ZAVOSTATE_Destroy(prev);
        ZAVOSTATE_Destroy(cur);
    }
    EXPECT_EQ(ZAVOSTATE_EvalChanges(h, h->state, h->state), 0u);
    EXPECT_EQ(ZAVOSTATE_EvalChanges(h, h->state, nullptr), 0x80001C18u);
    _ZAVOSTATE* prev = ZAVOSTATE_CreateCopy(nullptr, h->state);
    prev->drawOptions |= 1ull << 61;
    EXPECT_EQ(ZAVOSTATE_EvalChanges(h, h->state, prev), 0x80001C18u);
    ZAVOSTATE_Destroy(prev);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(EditorState, RestoringAnUndoCopyKeepsTheViewLocalFields) {
    _ZAVOSTATE* live = ZAVOSTATE_Create();
    live->selections.push_back({0.1, 0.2, 1, 0, nullptr, 0});
    _ZAVOSTATE* copy = ZAVOSTATE_CreateUndoCopy(nullptr, live);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->snapshot);
    EXPECT_EQ(ZAVOSTATE_SetTextOnEdit(copy, "x"), 0);
    live->canvasWidth = 800;
    live->hScaleKind = 8;
    live->drawOptions = 3;
    live->selections.clear();
    live->gainChange = 1.7f;
    live->viewBegin = 5;
    live->viewEnd = 50;
    ASSERT_EQ(ZAVOSTATE_AssignEx(copy, &live, false), 1);
    EXPECT_EQ(live->canvasWidth, 800);
    EXPECT_EQ(live->hScaleKind, 8);
    EXPECT_EQ(live->drawOptions, 3u);
    ASSERT_EQ(live->selections.size(), 1u);
    EXPECT_FALSE(live->selections[0].active);
    EXPECT_EQ(live->gainChange, 1.0f);
    EXPECT_EQ(live->viewEnd, 1); // the saved view
    EXPECT_FALSE(live->snapshot);
    EXPECT_EQ(ZAVOSTATE_AssignEx(copy, &copy, false), 0);
    ZAVOSTATE_Destroy(copy);
    ZAVOSTATE_Destroy(live);
}

TEST(EditorState, SameStampSendsWasChangedOnceUnlessForced) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    Recorder rec(h);
    ZAVOSTATE_NotifyChanges(h, false, 4);
    ZAVOSTATE_NotifyChanges(h, false, 4);
    EXPECT_EQ(rec.count(ZAVOAUDIO_WAS_CHANGED), 0); // the stamp was already announced at creation
    EXPECT_EQ(rec.count(ZAVOAUDIO_NEEDREDRAW), 2);
    ZAVOSTATE_NotifyChanges(h, true, 4);
    EXPECT_EQ(rec.count(ZAVOAUDIO_WAS_CHANGED), 1);
    AUDIOSIGNAL_NotifyChange(ZAVOAUDIO_GetAudioSignal(h), false);
    ZAVOSTATE_NotifyChanges(h, false, 4);
    ZAVOSTATE_NotifyChanges(h, false, 4);
    EXPECT_EQ(rec.count(ZAVOAUDIO_WAS_CHANGED), 2);
    EXPECT_EQ(ZAVOAUDIO_GetFileId(h), -1);
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    ZAVOSTATE_ResetTimeStamps(h);
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    // A quiet document sends nothing.
    _ZAVOAUDIO* q = ZAVOAUDIO_NewFromSignalEx(ZAVOAUDIO_GetAudioSignal(h), true, ZAVOAUDIO_NEW_QUIET);
    ASSERT_NE(q, nullptr);
    Recorder quiet(q);
    ZAVOSTATE_NotifyChanges(q, true, 4);
    EXPECT_TRUE(quiet.kinds().empty());
    EXPECT_EQ(ZAVOAUDIO_CloseEx(q, 0), 1); // no handler vetoes the close
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(EditorState, WorkerNoticeArrivesOnlyAfterThePump) {
    MainLoop loop;
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    Recorder rec(h);
    std::thread([h] { ZAVOSTATE_NotifyChanges(h, true, 0x4); }).join();
    EXPECT_EQ(rec.count(ZAVOAUDIO_NEEDREDRAW), 0);
    EXPECT_EQ(loop.pending(), 1);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(rec.count(ZAVOAUDIO_NEEDREDRAW), 1);
    EXPECT_EQ(rec.count(ZAVOAUDIO_WAS_CHANGED), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(EditorState, NoticeForAClosedDocumentIsDropped) {
    MainLoop loop;
    Recorder all; // default handlers see dispatcher sends too
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    std::thread([h] { ZAVOSTATE_NotifyChanges(h, true, 0x4); }).join();
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
    // A new document may take the same address: it must not receive the old notice either.
    _ZAVOAUDIO* other = ZAVOAUDIO_New("sr=8000,nc=1");
    all.clear();
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(all.count(ZAVOAUDIO_NEEDREDRAW), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(other), 1);
}

TEST(EditorState, ToolbarAndControlStates) {
    _ZAVOSTATE* st = ZAVOSTATE_Create();
    ASSERT_NE(st, nullptr);
    st->toolbars[3][1 + 5] = 0x9;
    st->toolbars[3][1 + 108] = 0x10;
    struct Case {
        uint32_t toolbar;
        int control;
        uint32_t want;
    } cases[] = {{0, 5, 0}, {2, 5, 2}, {1, 5, 0x9}, {7, 108, 0x10}, {1, 109, 0}, {1, -1, 0}};
    for (const auto& c : cases) {
        st->toolbars[3][0] = c.toolbar;
        EXPECT_EQ(ZAVOSTATE_GetControlState(st, 3, c.control), c.want) << c.toolbar << " " << c.control;
        EXPECT_EQ(ZAVOSTATE_IsToolbarVisible(st, 3), c.toolbar != 0);
    }
    EXPECT_EQ(ZAVOSTATE_GetControlState(st, 22, 0), 0u);
    EXPECT_FALSE(ZAVOSTATE_IsToolbarVisible(st, -1));
    EXPECT_FALSE(ZAVOSTATE_IsToolbarVisible(nullptr, 0));
    // Control identifiers are found through the visual configuration, not built in yet.
    EXPECT_FALSE(ZAVOSTATE_IsToolControlEnabled(st, 3, 5));
    // Copies carry the toolbar words.
    _ZAVOSTATE* copy = ZAVOSTATE_CreateCopy(nullptr, st);
    EXPECT_EQ(ZAVOSTATE_GetControlState(copy, 3, 108), 0x10u);
    ZAVOSTATE_Destroy(copy);
    const auto* hidden = reinterpret_cast<const unsigned char*>(ZAVOTOOLBAR_Hiden());
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(std::all_of(hidden, hidden + 512, [](unsigned char b) { return b == 0; }));
    ZAVOSTATE_Destroy(st);
}
