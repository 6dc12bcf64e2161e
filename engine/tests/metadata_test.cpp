// Tag editing of documents: notices, editions as one undo step, whole-store operations, artwork
// limits, and a title that reaches a saved WAV file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_ZAVOAUDIO* document() {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=1");
    std::vector<float> v(8000, 0.1f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), 8000);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

std::string output(const std::string& command) {
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << command;
    return text;
}

} // namespace

TEST(Metadata, EdgeCases) {
    // Outside an edition: the store is made, one notice, no undo step.
    {
        _ZAVOAUDIO* h = document();
        Recorder rec(h);
        const int steps = ZAVOUNDO_UndoCount(h);
        ASSERT_FALSE(ZAVOAUDIO_HasMetatags(h));
        ASSERT_TRUE(ZAVOAUDIO_SetTitle(h, "T"));
        EXPECT_STREQ(ZAVOAUDIO_GetTitle(h), "T");
        EXPECT_EQ(rec.count(ZAVOAUDIO_METADATA_CHANGED), 1);
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps);
        ZAVOAUDIO_Close(h);
    }
    // Inside an edition three setters send nothing; End makes one step restoring all three.
    {
        _ZAVOAUDIO* h = document();
        ZAVOAUDIO_SetArtist(h, "old artist");
        Recorder rec(h);
        ASSERT_TRUE(ZAVOAUDIO_BeginMetadataEdition(h, "Edit Tags"));
        EXPECT_FALSE(ZAVOAUDIO_BeginMetadataEdition(h, nullptr));
        EXPECT_FALSE(ZAVOAUDIO_ReplaceMetaData(h, nullptr, nullptr));
        EXPECT_FALSE(ZAVOAUDIO_RemoveAllMetadata(h, nullptr));
        const char png[] = "\x89PNG";
        EXPECT_FALSE(ZAVOAUDIO_SetArtwork(h, png, 4, 0));
        ASSERT_TRUE(ZAVOAUDIO_SetTitle(h, "a"));
        ASSERT_TRUE(ZAVOAUDIO_SetArtist(h, "b"));
        ASSERT_TRUE(ZAVOAUDIO_SetYear(h, 2024));
        EXPECT_EQ(rec.count(ZAVOAUDIO_METADATA_CHANGED), 0);
        const int steps = ZAVOUNDO_UndoCount(h);
        ASSERT_TRUE(ZAVOAUDIO_EndMetadataEdition(h));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
        char label[64];
        ZAVOAUDIO_NextUndoLabel(h, label, sizeof label);
        EXPECT_STREQ(label, "Edit Tags");
        EXPECT_STREQ(ZAVOAUDIO_GetMetaData(h, "libmirva.metafield.year"), "2024");
        EXPECT_EQ(ZAVOAUDIO_GetYear(h), 2024u);
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_EQ(ZAVOAUDIO_GetTitle(h), nullptr);
        EXPECT_STREQ(ZAVOAUDIO_GetArtist(h), "old artist");
        EXPECT_EQ(ZAVOAUDIO_GetYear(h), 0u);
        // An edition without changes pushes nothing.
        ASSERT_TRUE(ZAVOAUDIO_BeginMetadataEdition(h, nullptr));
        const int again = ZAVOUNDO_UndoCount(h);
        EXPECT_TRUE(ZAVOAUDIO_EndMetadataEdition(h));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), again);
        EXPECT_FALSE(ZAVOAUDIO_EndMetadataEdition(h));
        ZAVOAUDIO_Close(h);
    }
    // A year of letters reads 0; null fields and texts are refused or stored without harm.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_SetMetaData(h, "libmirva.metafield.year", "MMXXIV"));
        EXPECT_EQ(ZAVOAUDIO_GetYear(h), 0u);
        EXPECT_FALSE(ZAVOAUDIO_SetMetaData(h, nullptr, "x"));
        EXPECT_FALSE(ZAVOAUDIO_SetMetaDataI(h, nullptr, nullptr));
        ZAVOAUDIO_SetTitle(h, nullptr);
        ZAVOAUDIO_SetTitle(h, "");
        EXPECT_EQ(ZAVOAUDIO_GetMetaData(h, nullptr), nullptr);
        ZAVOAUDIO_Close(h);
    }
    // Combining equal fields makes no step but announces; an empty source does nothing.
    {
        _ZAVOAUDIO* h = document();
        ZAVOAUDIO_SetTitle(h, "same");
        _AUDIOMETADATA* source = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetTitle(source, "same");
        Recorder rec(h);
        const int steps = ZAVOUNDO_UndoCount(h);
        EXPECT_TRUE(ZAVOAUDIO_CombineMetaData(h, source, nullptr));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps);
        EXPECT_EQ(rec.count(ZAVOAUDIO_METADATA_CHANGED), 1);
        AUDIOMETADATA_SetArtist(source, "new");
        EXPECT_TRUE(ZAVOAUDIO_CombineMetaData(h, source, nullptr));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
        EXPECT_STREQ(ZAVOAUDIO_GetArtist(h), "new");
        _AUDIOMETADATA* empty = AUDIOMETADATA_Create();
        rec.clear();
        EXPECT_TRUE(ZAVOAUDIO_CombineMetaData(h, empty, nullptr));
        EXPECT_EQ(rec.count(ZAVOAUDIO_METADATA_CHANGED), 0);
        AUDIOMETADATA_Destroy(empty);
        AUDIOMETADATA_Destroy(source);
        ZAVOAUDIO_Close(h);
    }
    // Artwork: none reads as null, 0 and -1; clearing none is 1; 64 MiB is refused unchanged;
    // setting is one undoable step.
    {
        _ZAVOAUDIO* h = document();
        int64_t size = 7;
        int kind = 7;
        EXPECT_EQ(ZAVOAUDIO_GetArtwork(h, &size, &kind), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(kind, -1);
        EXPECT_TRUE(ZAVOAUDIO_ClearArtwork(h));
        std::vector<char> huge(64u << 20, 'x');
        const int steps = ZAVOUNDO_UndoCount(h);
        EXPECT_FALSE(ZAVOAUDIO_SetArtwork(h, huge.data(), static_cast<int64_t>(huge.size()), 1));
        EXPECT_FALSE(ZAVOAUDIO_HasArtwork(h));
        EXPECT_FALSE(ZAVOAUDIO_HasMetatags(h));
        const char jpg[] = "\xff\xd8\xff\xe0jpegdata";
        ASSERT_TRUE(ZAVOAUDIO_SetArtwork(h, jpg, 12, 1));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
        ASSERT_NE(ZAVOAUDIO_GetArtwork(h, &size, &kind), nullptr);
        EXPECT_EQ(size, 12);
        EXPECT_EQ(kind, 1);
        ASSERT_TRUE(ZAVOAUDIO_ClearArtwork(h));
        EXPECT_FALSE(ZAVOAUDIO_HasArtwork(h));
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_TRUE(ZAVOAUDIO_HasArtwork(h));
        ZAVOAUDIO_Close(h);
    }
}

TEST(Metadata, TitleOfAnEditionReachesTheSavedWav) {
    TempDir dir;
    _ZAVOAUDIO* h = document();
    ASSERT_TRUE(ZAVOAUDIO_BeginMetadataEdition(h, nullptr));
    ASSERT_TRUE(ZAVOAUDIO_SetTitle(h, "Zavo Title"));
    ASSERT_TRUE(ZAVOAUDIO_EndMetadataEdition(h));
    const std::string path = dir.path("titled.wav");
    ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, path.c_str(), "WAV[nbits=16]", 0), 1);
    EXPECT_NE(output("ffprobe -v error -show_entries format_tags=title -of default=nw=1 '" + path + "'")
                  .find("Zavo Title"),
              std::string::npos);
    EXPECT_NE(output("sndfile-info '" + path + "'").find("Zavo Title"), std::string::npos);
    ZAVOAUDIO_Close(h);
}
