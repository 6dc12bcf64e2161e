// The document handle: null handles, properties, access locks and the external change status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

TEST(DocumentHandle, NullHandleAnswersItsFailureValue) {
    EXPECT_FALSE(ZAVOAUDIO_IsValid(nullptr));
    EXPECT_EQ(ZAVOAUDIO_GetPlaybackState(nullptr), 65520);
    EXPECT_EQ(ZAVOAUDIO_GetCaptureState(nullptr), 65520);
    EXPECT_FALSE(ZAVOAUDIO_IsPlaying(nullptr));
    EXPECT_EQ(ZAVOAUDIO_NumSamples(nullptr), -1);
    EXPECT_EQ(ZAVOAUDIO_GetFileId(nullptr), -1);
    EXPECT_EQ(ZAVOAUDIO_GetFileName(nullptr), nullptr);
    EXPECT_EQ(ZAVOAUDIO_GetLastError(nullptr, false), 13);
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_GetEditAccessEx(nullptr, true), 0);
    EXPECT_EQ(ZAVOAUDIO_GetSelectionWriteAccess(nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_CloseEx(nullptr, 0), 0);
    EXPECT_EQ(ZAVOAUDIO_UndoEx(nullptr, false), 0);
    EXPECT_EQ(ZAVOAUDIO_Redo(nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_ProcessStart(nullptr, false), 0);
    EXPECT_EQ(ZAVOAUDIO_ProcessRemainingTime(nullptr), -1);
    float buf[8];
    EXPECT_EQ(ZAVOAUDIO_GetSamples(nullptr, 0, buf, 4), 0);
    EXPECT_EQ(ZAVOAUDIO_Draw(nullptr, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_SetAudioSignal(nullptr, nullptr), nullptr);
    EXPECT_EQ(ZAVOAUDIO_GetAudioSignalReference(nullptr), nullptr);
}

TEST(DocumentHandle, DestroyedOrDisabledHandleIsNotValid) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(ZAVOAUDIO_IsValid(h));
    h->state->drawOptions |= 0x10000;
    EXPECT_FALSE(ZAVOAUDIO_IsValid(h));
    EXPECT_EQ(ZAVOAUDIO_ProcessStart(h, false), 0);
    EXPECT_EQ(ZAVOAUDIO_ProcessTime(h), -1);
    h->state->drawOptions &= ~0x10000ull;
    h->version = 0;
    EXPECT_FALSE(ZAVOAUDIO_IsValid(h));
    EXPECT_EQ(ZAVOAUDIO_CloseEx(h, 0), 0);
    h->version = 1;
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentHandle, PlaybackCaptureFlagsAndNames) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    ZAVOAUDIO_SetPlaybackStateEx(h, 65520, 0);
    EXPECT_FALSE(ZAVOAUDIO_IsPlaying(h));
    ZAVOAUDIO_SetPlaybackStateEx(h, 2, 0);
    EXPECT_TRUE(ZAVOAUDIO_IsPlaying(h));
    EXPECT_TRUE(ZAVOAUDIO_IsPaused(h));
    ZAVOAUDIO_SetCaptureState(h, 1);
    EXPECT_TRUE(ZAVOAUDIO_IsRecording(h));
    EXPECT_EQ(ZAVOAUDIO_SetFavoriteTag(h, 4), 0);
    EXPECT_EQ(ZAVOAUDIO_SetFavoriteTag(h, 3), 1);
    EXPECT_EQ(ZAVOAUDIO_GetFavoriteTag(h), 3u);
    int out = 0;
    EXPECT_EQ(ZAVOAUDIO_GetAudioProperty(h, 0, &out), 1);
    EXPECT_EQ(out, 8000);
    EXPECT_EQ(ZAVOAUDIO_GetAudioProperty(h, 5, &out), 0);

    std::string real = ZAVOAUDIO_GetFileName(h);
    ASSERT_EQ(ZAVOAUDIO_SetVisibleFileName(h, "a much longer visible name than before"), 1);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), "a much longer visible name than before");
    ASSERT_EQ(ZAVOAUDIO_SetVisibleFileName(h, "short"), 1);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), "short");
    EXPECT_EQ(real, h->realFileName);
    std::string longPath(2100, 'a');
    EXPECT_EQ(ZAVOAUDIO_SetRealFileName(h, longPath.c_str()), 0);
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, true), 15);
    EXPECT_EQ(real, h->realFileName);
    ASSERT_EQ(ZAVOAUDIO_SetRealFileName(h, "/tmp/x.wav"), 1);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), "/tmp/x.wav");
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentLocks, EditAccessIsRefusedWithoutForceOnANonEditableDocument) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ZAVOAUDIO_SetEditable(h, false), 1);
    EXPECT_EQ(ZAVOAUDIO_GetEditAccessEx(h, false), 0);
    EXPECT_FALSE(ReadWriteLock_HasWriteLock(h->lock));
    EXPECT_FALSE(ZAVOAUDIO_IsEditing(h));
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, true), 1);
    EXPECT_TRUE(ReadWriteLock_HasWriteLock(h->lock));
    EXPECT_TRUE(ZAVOAUDIO_IsEditing(h));
    EXPECT_TRUE(ZAVOAUDIO_ProcessInProgress(h));
    // Nested, and selection access inside edit access.
    ASSERT_EQ(ZAVOAUDIO_GetEditAccessEx(h, true), 1);
    ASSERT_EQ(ZAVOAUDIO_GetSelectionWriteAccess(h), 1);
    EXPECT_EQ(ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0), 1);
    EXPECT_EQ(ZAVOAUDIO_ReleaseEditAccess(h), 1);
    EXPECT_EQ(ZAVOAUDIO_ReleaseEditAccess(h), 1);
    EXPECT_FALSE(ReadWriteLock_HasWriteLock(h->lock));
    EXPECT_EQ(ZAVOAUDIO_ReleaseEditAccess(h), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentLocks, NestedSelectionAccessesGiveOneCombinedNotice) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    ZAVOSTATE_ResetVisualChanges(h);
    Recorder rec(h);
    ASSERT_EQ(ZAVOAUDIO_GetSelectionWriteAccess(h), 1);
    ASSERT_EQ(ZAVOAUDIO_GetSelectionWriteAccess(h), 1);
    EXPECT_EQ(ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, true, 0x10), 1);
    EXPECT_EQ(rec.count(ZAVOAUDIO_NEEDREDRAW), 0);
    EXPECT_EQ(ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, true, 0x8), 1);
    EXPECT_EQ(rec.count(ZAVOAUDIO_NEEDREDRAW), 1);
    EXPECT_EQ(h->state->pendingMask, 0x18u);
    EXPECT_FALSE(ReadWriteLock_HasWriteLock(h->lock));
    EXPECT_EQ(ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, true, 0x8), 0); // depth already 0
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentLocks, HeldLockFailsSelectionAccessAfterAboutThreeMilliseconds) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    std::atomic<bool> held{false}, done{false};
    std::thread reader([&] {
        ZAVOAUDIO_GetReadAccessEx(h, false);
        held = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ZAVOAUDIO_ReleaseReadAccess(h);
    });
    while (!held) std::this_thread::yield();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ZAVOAUDIO_GetSelectionWriteAccess(h), 0);
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 2.9);
    EXPECT_LT(ms, 200.0);
    EXPECT_EQ(ZAVOAUDIO_GetWriteAccessEx(h, true), 0);
    EXPECT_EQ(ZAVOAUDIO_GetReadAccessEx(h, true), 1);
    ZAVOAUDIO_ReleaseReadAccess(h);
    done = true;
    reader.join();
    EXPECT_EQ(ZAVOAUDIO_GetSelectionWriteAccess(h), 1);
    ZAVOAUDIO_ReleaseSelectionWriteAccessEx(h, false, 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentFile, ExternalChangeStatusAnswersOneToFive) {
    TempDir dir;
    std::string path = MakeWav(dir, "song.wav", 0.2);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(h), 1);
    {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << "xx"; // only the size changes
    }
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(h), 2);
    ZAVOSTATE_SetChanged(h);
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(h), 3);
    std::filesystem::remove(path);
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(h), 5);
    h->state->flags &= ~ZAVOAUDIO_STATUS_CHANGED;
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(h), 4);
    // A document that is not bound to a file is unchanged.
    _ZAVOAUDIO* n = ZAVOAUDIO_New("sr=8000,nc=1");
    EXPECT_EQ(ZAVOAUDIO_GetExternalChangeStatus(n), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(n), 1);
    EXPECT_EQ(ZAVOAUDIO_CloseEx(h, 0), 1);
}

TEST(DocumentFile, HasChangesFollowsTheChangedMark) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    ASSERT_EQ(ZAVOSTATE_SetChanged(h), 1);
    EXPECT_FALSE(AUDIOSIGNAL_HasChangesEx(ZAVOAUDIO_GetAudioSignal(h), 7));
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    ASSERT_EQ(ZAVOAUDIO_ClearChangedStateEx(h, 1), 1);
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}
