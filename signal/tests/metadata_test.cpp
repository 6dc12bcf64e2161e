#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "zavosignal/audio_metadata.h"

namespace {

struct Meta {
    Meta() : h(AUDIOMETADATA_Create()) {}
    explicit Meta(_AUDIOMETADATA* m) : h(m) {}
    ~Meta() {
        if (h) AUDIOMETADATA_Destroy(h);
    }
    Meta(const Meta&) = delete;
    Meta& operator=(const Meta&) = delete;
    operator _AUDIOMETADATA*() const { return h; }
    _AUDIOMETADATA* h;
};

} // namespace

TEST(MetadataStore, DuplicatesShareUntilWritten) {
    Meta a;
    ASSERT_EQ(AUDIOMETADATA_SetTitle(a, "Old"), 1);
    Meta b(AUDIOMETADATA_DuplicateEx(a, true));
    EXPECT_TRUE(AUDIOMETADATA_Compare(a, b));
    EXPECT_EQ(AUDIOMETADATA_GetTitle(a), AUDIOMETADATA_GetTitle(b)); // one store, one pointer

    ASSERT_EQ(AUDIOMETADATA_SetTitle(b, "New"), 1);
    EXPECT_FALSE(AUDIOMETADATA_Compare(a, b));
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(a), "Old");
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(b), "New");

    // Equal content in two stores is not the same store.
    Meta c, d;
    AUDIOMETADATA_SetTitle(c, "Same");
    AUDIOMETADATA_SetTitle(d, "Same");
    EXPECT_FALSE(AUDIOMETADATA_Compare(c, d));
    EXPECT_TRUE(AUDIOMETADATA_CompareField(c, d, AUDIOMETADATA_KEY_TITLE));
    EXPECT_TRUE(AUDIOMETADATA_CompareField(c, d, AUDIOMETADATA_KEY_ARTIST)); // both without value
    EXPECT_FALSE(AUDIOMETADATA_CompareField(a, c, AUDIOMETADATA_KEY_TITLE));
    EXPECT_TRUE(AUDIOMETADATA_Compare(nullptr, nullptr));
    EXPECT_FALSE(AUDIOMETADATA_Compare(a, nullptr));
}

TEST(MetadataStore, KeysOutsideTheVocabulary) {
    Meta m;
    ASSERT_EQ(AUDIOMETADATA_SetMetaData(m, "comment", "hello"), 1);
    const char* keys[4] = {};
    ASSERT_EQ(AUDIOMETADATA_Fields(m, keys, 4), 1);
    EXPECT_STREQ(keys[0], "libmirva.metafield.unsuported.comment");
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, "comment"));
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "comment"), "hello");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "libmirva.metafield.unsuported.comment"), "hello");
    // Deletion takes the key as given, so the short key finds nothing to delete.
    EXPECT_EQ(AUDIOMETADATA_DeleteMetaDataEx(m, "comment", true), 1);
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, "comment"));
    EXPECT_EQ(AUDIOMETADATA_DeleteMetaDataEx(m, "libmirva.metafield.unsuported.comment", true), 1);
    EXPECT_FALSE(AUDIOMETADATA_ContainsField(m, "comment"));

    ASSERT_EQ(AUDIOMETADATA_SetMetaData(m, "libmirva.internal_metafield.anything", "x"), 1);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "libmirva.internal_metafield.anything"), "x");
    EXPECT_EQ(AUDIOMETADATA_SetMetaData(m, nullptr, "x"), 0);
    EXPECT_EQ(AUDIOMETADATA_SetMetaData(m, "k", nullptr), 0);
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(m, nullptr), nullptr);
}

TEST(MetadataStore, ValuesMixedMarkersAndIntegers) {
    Meta m;
    const unsigned char bytes[] = {1, 0, 2, 3};
    ASSERT_EQ(AUDIOMETADATA_SetBinaryMetaData(m, AUDIOMETADATA_KEY_TAGS, bytes, sizeof bytes), 1);
    int64_t length = 0;
    const void* back = AUDIOMETADATA_GetBinaryMetaData(m, AUDIOMETADATA_KEY_TAGS, &length);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    ASSERT_EQ(AUDIOMETADATA_SetTitle(m, "T"), 1);
    AUDIOMETADATA_GetBinaryMetaData(m, AUDIOMETADATA_KEY_TITLE, &length);
    EXPECT_EQ(length, 2); // texts keep their zero byte

    ASSERT_EQ(AUDIOMETADATA_SetMixedDataField(m, AUDIOMETADATA_KEY_TITLE), 1);
    EXPECT_TRUE(AUDIOMETADATA_IsMixedDataField(m, AUDIOMETADATA_KEY_TITLE));
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, AUDIOMETADATA_KEY_TITLE));
    EXPECT_EQ(AUDIOMETADATA_GetTitle(m), nullptr);
    EXPECT_FALSE(AUDIOMETADATA_IsMixedDataField(m, AUDIOMETADATA_KEY_TAGS));

    ASSERT_EQ(AUDIOMETADATA_SetIntegerMetaData(m, AUDIOMETADATA_KEY_COMPILATION, 1), 1);
    EXPECT_EQ(AUDIOMETADATA_GetIntegerMetaDataEx(m, AUDIOMETADATA_KEY_COMPILATION, 7), 1u);
    ASSERT_EQ(AUDIOMETADATA_SetIntegerMetaData(m, "big", UINT64_MAX), 1);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "big"), "18446744073709551615");
    EXPECT_EQ(AUDIOMETADATA_GetIntegerMetaDataEx(m, "big", 7), UINT64_MAX);
    EXPECT_EQ(AUDIOMETADATA_GetIntegerMetaDataEx(m, AUDIOMETADATA_KEY_ARTIST, 7), 7u);
    AUDIOMETADATA_SetMetaData(m, "word", "abc");
    EXPECT_EQ(AUDIOMETADATA_GetIntegerMetaDataEx(m, "word", 7), 7u);
    // Bytes without a zero byte are not handed out as text.
    ASSERT_EQ(AUDIOMETADATA_SetBinaryMetaData(m, "raw", "abc", 3), 1);
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(m, "raw"), nullptr);
    EXPECT_NE(AUDIOMETADATA_GetBinaryMetaData(m, "raw", &length), nullptr);
    EXPECT_EQ(AUDIOMETADATA_NumFields(m), 6);
    EXPECT_EQ(AUDIOMETADATA_NumFields(nullptr), -1);
}

TEST(MetadataStore, TrackDiscAndNumbers) {
    Meta m;
    ASSERT_EQ(AUDIOMETADATA_SetTrackString(m, "7/12"), 1);
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m), 7u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(m), 12u);
    char buf[32];
    ASSERT_EQ(AUDIOMETADATA_GetTrackString(m, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "7/12");

    Meta only;
    ASSERT_EQ(AUDIOMETADATA_SetTrackString(only, "7"), 1);
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(only), 7u);
    EXPECT_FALSE(AUDIOMETADATA_ContainsField(only, AUDIOMETADATA_KEY_TOTAL_ALBUM_TRACKS));
    ASSERT_EQ(AUDIOMETADATA_GetTrackString(only, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "7");

    for (const char* bad : {"x7", "", "/12", "-3"})
        EXPECT_EQ(AUDIOMETADATA_SetTrackString(only, bad), 0) << bad;
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(only), 7u);

    Meta none;
    std::strcpy(buf, "untouched");
    EXPECT_EQ(AUDIOMETADATA_GetTrackString(none, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");
    AUDIOMETADATA_SetTrackNum(none, 0);
    EXPECT_EQ(AUDIOMETADATA_GetTrackString(none, buf, sizeof buf), 0);

    ASSERT_EQ(AUDIOMETADATA_SetDiscString(m, "2/3"), 1);
    ASSERT_EQ(AUDIOMETADATA_GetDiscString(m, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "2/3");
    ASSERT_EQ(AUDIOMETADATA_SetYear(m, 1999), 1);
    EXPECT_STREQ(AUDIOMETADATA_GetYearStr(m), "1999");
    AUDIOMETADATA_SetYearStr(m, "2001-05-04");
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 2001u);
    AUDIOMETADATA_SetYearStr(m, "MMI");
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 0u);
    EXPECT_FLOAT_EQ(AUDIOMETADATA_GetBeatsPerMinuteEx(m, 90.5f), 90.5f);
    AUDIOMETADATA_SetBeatsPerMinuteStr(m, "128.5");
    EXPECT_FLOAT_EQ(AUDIOMETADATA_GetBeatsPerMinuteEx(m, 90.5f), 128.5f);
    AUDIOMETADATA_SetBeatsPerMinute(m, 120);
    EXPECT_FLOAT_EQ(AUDIOMETADATA_GetBeatsPerMinuteEx(m, 90.5f), 120.0f);
}

TEST(MetadataStore, Genres) {
    ASSERT_EQ(AUDIO_META_GENRES_COUNT, 149);
    struct Entry {
        int index;
        const char* name;
    } entries[] = {{0, "Blues"},         {17, "Rock"},      {67, "Psychadelic"}, {78, "Rock & Roll"},
                   {79, "Hard Rock"},    {80, "Folk"},      {85, "Bebob"},       {123, "A capella"},
                   {144, "Trash Metal"}, {147, "Synthpop"}, {148, "Unknown"}};
    for (const Entry& e : entries)
        EXPECT_STREQ(AUDIO_META_GENRES_TABLE[e.index], e.name);

    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {{"(17)", "Rock"}, {"(0)", "Blues"}, {"(148)", "Unknown"}, {"(200)", "(200)"},
                 {"(-1)", "(-1)"}, {"(17", "(17"},   {"Jazz", "Jazz"},     {"(17)Rock", "Rock"}};
    for (const Case& c : cases) {
        Meta m;
        AUDIOMETADATA_SetGenre(m, c.stored);
        EXPECT_STREQ(AUDIOMETADATA_GetGenre(m), c.shown) << c.stored;
    }
    EXPECT_EQ(AUDIOMETADATA_GetGenreIndex("rock"), 17);
    EXPECT_EQ(AUDIOMETADATA_GetGenreIndex("Rock & Roll"), 78);
    EXPECT_EQ(AUDIOMETADATA_GetGenreIndex("Roc"), -1);
    EXPECT_EQ(AUDIOMETADATA_GetGenreIndex(nullptr), -1);
}

TEST(MetadataStore, Artwork) {
    Meta m;
    const unsigned char png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(AUDIOMETADATA_HasArtwork(m));
    ASSERT_EQ(AUDIOMETADATA_SetArtwork(m, png, sizeof png, AUDIOMETADATA_ARTWORK_PNG), 1);
    const int first = AUDIOMETADATA_GetArtworkSerial(m);
    ASSERT_EQ(AUDIOMETADATA_SetArtwork(m, png, sizeof png, AUDIOMETADATA_ARTWORK_JPG), 1);
    EXPECT_EQ(AUDIOMETADATA_GetArtworkSerial(m), first + 1);
    int64_t length = 0;
    int kind = 0;
    const void* data = AUDIOMETADATA_GetArtwork(m, &length, &kind);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(kind, 1);
    EXPECT_STREQ(AUDIOMETADATA_GetArtworkKindString(m), "JPG");
    EXPECT_TRUE(AUDIOMETADATA_HasArtwork(m));

    ASSERT_EQ(AUDIOMETADATA_SetArtwork(m, png, sizeof png, 42), 1); // unknown kind: kept, no name
    AUDIOMETADATA_GetArtwork(m, &length, &kind);
    EXPECT_EQ(kind, 42);
    EXPECT_EQ(AUDIOMETADATA_GetArtworkKindString(m), nullptr);
    EXPECT_EQ(AUDIOMETADATA_ArtworkKindToMimeType(kind), nullptr);

    ASSERT_EQ(AUDIOMETADATA_ClearArtwork(m), 1);
    EXPECT_FALSE(AUDIOMETADATA_HasArtwork(m));
    EXPECT_EQ(AUDIOMETADATA_GetArtwork(m, &length, &kind), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(AUDIOMETADATA_SetArtwork(m, nullptr, 4, 0), 0);

    struct Name {
        const char* text;
        int kind;
    } names[] = {{"png", 0}, {"JPEG", 1}, {"jpg", 1},    {"BMP", 2},
                 {"Gif", 3}, {"JP", -1},  {"JPEGS", -1}, {nullptr, -1}};
    for (const Name& n : names)
        EXPECT_EQ(AUDIOMETADATA_ArtworkKindFromString(n.text), n.kind) << n.text;
    EXPECT_STREQ(AUDIOMETADATA_ArtworkKindToString(1), "JPG");
    EXPECT_STREQ(AUDIOMETADATA_ArtworkKindToMimeType(1), "image/jpeg");
    EXPECT_EQ(AUDIOMETADATA_ArtworkKindToString(4), nullptr);
}

TEST(MetadataStore, Chapters) {
    Meta m;
    AUDIOMETADATA_SetTitle(m, "t");
    ASSERT_EQ(AUDIOMETADATA_SetChapterName(m, 3, "Third"), 1);
    EXPECT_EQ(AUDIOMETADATA_GetChaperLastIndex(m), 3u);
    ASSERT_EQ(AUDIOMETADATA_SetChapter(m, 1, "Intro", 65.25), 1);
    EXPECT_EQ(AUDIOMETADATA_GetChaperLastIndex(m), 3u);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "libmirva.internal_metafield.chapter.001.name"), "Intro");
    double seconds = 0;
    EXPECT_STREQ(AUDIOMETADATA_GetChapter(m, 1, &seconds), "Intro");
    EXPECT_DOUBLE_EQ(seconds, 65.25);
    EXPECT_EQ(AUDIOMETADATA_GetChapter(m, 3, &seconds), nullptr); // no time yet
    EXPECT_EQ(AUDIOMETADATA_SetChapterTime(m, 3, "not a time"), 0);
    ASSERT_EQ(AUDIOMETADATA_SetChapterTime(m, 3, "00:02:00.500"), 1);
    EXPECT_STREQ(AUDIOMETADATA_GetChapter(m, 3, &seconds), "Third");
    EXPECT_DOUBLE_EQ(seconds, 120.5);
    EXPECT_EQ(AUDIOMETADATA_SetChapter(m, 2, nullptr, 1.0), 0);

    // Out-of-range chapter numbers are refused.
    EXPECT_EQ(AUDIOMETADATA_SetChapterName(m, 0, "zero"), 0);
    EXPECT_EQ(AUDIOMETADATA_SetChapterName(m, 4000000000u, "far"), 0);
    EXPECT_EQ(AUDIOMETADATA_GetChaperLastIndex(m), 3u);

    AUDIOMETADATA_ResetChanges(m);
    ASSERT_EQ(AUDIOMETADATA_RemoveChapters(m), 1);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m));
    EXPECT_EQ(AUDIOMETADATA_GetChaperLastIndex(m), 0u);
    EXPECT_EQ(AUDIOMETADATA_NumFields(m), 1);

    // A stored last index far beyond any real chapter neither hangs nor leaks out.
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CHAPTER_LAST_INDEX, "4000000000");
    EXPECT_EQ(AUDIOMETADATA_GetChaperLastIndex(m), static_cast<unsigned>(AUDIOMETADATA_MAX_CHAPTERS));
    ASSERT_EQ(AUDIOMETADATA_RemoveChapters(m), 1);
    EXPECT_EQ(AUDIOMETADATA_NumFields(m), 1);
}

TEST(MetadataStore, BroadcastAndCartSizes) {
    struct Case {
        const char* enabled;
        const char* history;
        int64_t bext;
    } cases[] = {{"1", "ABCDE", 608}, {"1", "ABCD", 606}, {"1", nullptr, 602},
                 {"0", "ABCDE", 0},   {nullptr, "A", 0},  {"1yes", "", 602}};
    for (const Case& c : cases) {
        Meta m;
        if (c.enabled) AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ENABLED, c.enabled);
        if (c.history) AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY, c.history);
        EXPECT_EQ(AUDIOMETADATA_BEXT_EstimatedLentgh(m), c.bext) << (c.history ? c.history : "-");
    }
    Meta cart;
    EXPECT_EQ(AUDIOMETADATA_CART_EstimatedLentgh(cart), 0);
    AUDIOMETADATA_SetMetaData(cart, AUDIOMETADATA_KEY_CART_ENABLED, "1");
    // The standard cart body: 2048 bytes (the URL field included) before the tag text.
    EXPECT_EQ(AUDIOMETADATA_CART_EstimatedLentgh(cart), 2048);
    AUDIOMETADATA_SetMetaData(cart, AUDIOMETADATA_KEY_CART_TAG_TEXT, "abc");
    EXPECT_EQ(AUDIOMETADATA_CART_EstimatedLentgh(cart), 2052);
}

TEST(MetadataStore, ChangeStamps) {
    Meta m;
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m));
    EXPECT_EQ(AUDIOMETADATA_Clear(m), 1); // empty: nothing happens
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m));
    // A change right after a reset always shows, even within one millisecond.
    for (int i = 0; i < 200; ++i) {
        AUDIOMETADATA_ResetChanges(m);
        ASSERT_FALSE(AUDIOMETADATA_HasChanges(m));
        ASSERT_EQ(AUDIOMETADATA_SetArtist(m, i % 2 ? "a" : "b"), 1);
        ASSERT_TRUE(AUDIOMETADATA_HasChanges(m)) << i;
    }
    EXPECT_GT(AUDIOMETADATA_GetTimeStamp(m, 0), 0);
    EXPECT_EQ(AUDIOMETADATA_GetTimeStamp(m, 2), 0);
    EXPECT_EQ(AUDIOMETADATA_GetTimeStamp(m, 3), 0);

    AUDIOMETADATA_ResetChanges(m);
    EXPECT_EQ(AUDIOMETADATA_DeleteMetaDataEx(m, AUDIOMETADATA_KEY_ARTIST, false), 1);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m));
    Meta kept(AUDIOMETADATA_DuplicateEx(m, true));
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(kept));
    Meta fresh(AUDIOMETADATA_DuplicateEx(m, false));
    EXPECT_TRUE(AUDIOMETADATA_HasChanges(fresh));

    AUDIOMETADATA_SetTitle(m, "x");
    AUDIOMETADATA_ResetChanges(m);
    ASSERT_EQ(AUDIOMETADATA_Clear(m), 1);
    EXPECT_TRUE(AUDIOMETADATA_HasChanges(m));
    EXPECT_EQ(AUDIOMETADATA_NumFields(m), 0);
}

TEST(MetadataStore, MergeAndExtras) {
    Meta dst, src;
    AUDIOMETADATA_SetTitle(dst, "Mine");
    AUDIOMETADATA_SetArtist(dst, "Me");
    AUDIOMETADATA_SetTitle(src, "Theirs");
    AUDIOMETADATA_SetExtra(src, "DISCID", "abc123");
    AUDIOMETADATA_SetExtra(src, "USER", "u");
    Meta shared(AUDIOMETADATA_DuplicateEx(dst, true));
    AUDIOMETADATA_ResetChanges(dst);

    ASSERT_EQ(AUDIOMETADATA_Merge(dst, src), 1);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(dst)); // merging does not stamp
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(dst), "Theirs");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(dst), "Me");
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(shared), "Mine"); // the duplicate kept its store
    EXPECT_EQ(AUDIOMETADATA_GetExtraCount(dst), 2);
    const char* names[4] = {};
    ASSERT_EQ(AUDIOMETADATA_GetExtraNames(dst, names, 4), 2);
    EXPECT_STREQ(names[0], "DISCID");
    EXPECT_STREQ(names[1], "USER");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(dst, "DISCID"), "abc123");
    EXPECT_EQ(AUDIOMETADATA_Merge(dst, nullptr), 0);
    EXPECT_EQ(AUDIOMETADATA_Merge(dst, dst), 1);
}

TEST(MetadataStore, NullHandles) {
    EXPECT_EQ(AUDIOMETADATA_DuplicateEx(nullptr, true), nullptr);
    EXPECT_EQ(AUDIOMETADATA_Destroy(nullptr), 0);
    EXPECT_EQ(AUDIOMETADATA_Clear(nullptr), 0);
    EXPECT_EQ(AUDIOMETADATA_SetTitle(nullptr, "x"), 0);
    EXPECT_EQ(AUDIOMETADATA_GetTitle(nullptr), nullptr);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(nullptr));
    EXPECT_EQ(AUDIOMETADATA_GetTimeStamp(nullptr, 0), 0);
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(nullptr), 0u);
    EXPECT_FALSE(AUDIOMETADATA_HasArtwork(nullptr));
    EXPECT_EQ(AUDIOMETADATA_RemoveChapters(nullptr), 0);
    EXPECT_EQ(AUDIOMETADATA_BEXT_EstimatedLentgh(nullptr), 0);
}

TEST(MetadataStore, DebugLinesGoToTheLog) {
    LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AUDIOMETADATA_Debug(nullptr);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_Debug(m);
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "metadata is NULL!");
    EXPECT_NE(lines[1].find(" - metadata core debug (c="), std::string::npos) << lines[1];
}

TEST(MetadataThreads, DuplicatesMadeAndReleasedOnManyThreads) {
    _AUDIOMETADATA* original = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(original, "Shared title");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1500; ++i) {
                _AUDIOMETADATA* copy = AUDIOMETADATA_DuplicateEx(original, i % 2 == 0);
                _AUDIOMETADATA* second = AUDIOMETADATA_DuplicateEx(copy, true);
                if (i % 3 == 0) AUDIOMETADATA_SetArtist(copy, std::to_string(t).c_str());
                if (i % 5 == 0) AUDIOMETADATA_SetTitle(second, "Own");
                const char* title = AUDIOMETADATA_GetTitle(original);
                if (!title || std::strcmp(title, "Shared title") != 0) failures.fetch_add(1);
                AUDIOMETADATA_Destroy(copy);
                if (i % 5 != 0 && std::strcmp(AUDIOMETADATA_GetTitle(second), "Shared title") != 0)
                    failures.fetch_add(1);
                AUDIOMETADATA_Destroy(second);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(AUDIOMETADATA_ContainsField(original, AUDIOMETADATA_KEY_ARTIST));
    // Every duplicate let go of the store: a write now happens in place.
    const char* before = AUDIOMETADATA_GetTitle(original);
    Meta probe(AUDIOMETADATA_DuplicateEx(original, true));
    AUDIOMETADATA_Destroy(probe.h);
    probe.h = nullptr;
    AUDIOMETADATA_SetArtist(original, "x");
    EXPECT_EQ(AUDIOMETADATA_GetTitle(original), before);
    AUDIOMETADATA_Destroy(original);
}
