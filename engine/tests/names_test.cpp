// New documents are named "empty", then "untitled #1", "untitled #2", counting every new document.
#include <gtest/gtest.h>

#include "zavo/zavo.h"

TEST(DocumentNames, EmptyThenUntitledNumbers) {
    _ZAVOAUDIO* a = ZAVOAUDIO_New("sr=8000,nc=1");
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=1");
    _ZAVOAUDIO* b = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    _ZAVOAUDIO* c = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_TRUE(a && b && c);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(a), "empty");
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(b), "untitled #1");
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(c), "untitled #2");
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(a, 7));
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(b, 7));
    EXPECT_FALSE(ZAVOAUDIO_HasFileName(a));
    EXPECT_TRUE(ZAVOAUDIO_IsOpen(a));
    EXPECT_EQ(ZAVOAUDIO_Close(a), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(b), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(c), 1);
    EXPECT_EQ(ZAVOAUDIO_New("sr=1,nc=99"), nullptr);
    EXPECT_EQ(ZAVOAUDIO_NewFromSignalEx(nullptr, true, 0), nullptr);
}
