#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zavokit/zk_mem.h"
#include "zavokit/zk_meta.h"

namespace {

struct Store {
    Store() : descr(ZKMEM_CreateMemDescrEx("meta test", 1024, 8)), meta(ZKMETA_CreateMetaData(descr)) {}
    ~Store() { ZKMEM_DisposeMemDescr(descr); }
    _ZKMEMDESCR* descr;
    _ZKMETA* meta;
};

_ZKMETAFIELD* setText(_ZKMETA* meta, const char* key, const char* text) {
    ZKMETA_DeleteField(meta, key);
    auto len = static_cast<int64_t>(std::strlen(text) + 1);
    _ZKMETAFIELD* f = ZKMETA_CreateVectorField(meta, key, ZKMETA_FIELD_VECTOR, len);
    if (f) std::memcpy(ZKMETA_FieldData(f), text, static_cast<size_t>(len));
    return f;
}

std::vector<std::string> keysOf(const _ZKMETA* meta) {
    std::vector<const char*> keys(static_cast<size_t>(ZKMETA_NumFields(meta)) + 1);
    int n = ZKMETA_GetFields(meta, keys.data(), static_cast<int>(keys.size()));
    return {keys.begin(), keys.begin() + n};
}

const char* textOf(const _ZKMETA* meta, const char* key) {
    return static_cast<const char*>(ZKMETA_FieldData(ZKMETA_GetField(meta, key)));
}

} // namespace

TEST(Meta, FieldsKeepTypeValueAndCreationOrder) {
    Store s;
    ASSERT_NE(s.meta, nullptr);
    EXPECT_EQ(ZKMETA_NumFields(s.meta), 0);
    ASSERT_NE(setText(s.meta, "b.title", "Song"), nullptr);
    ASSERT_NE(setText(s.meta, "a.artist", "Band"), nullptr);
    _ZKMETAFIELD* mixed = ZKMETA_CreateField(s.meta, "c.album", ZKMETA_FIELD_MIXED);
    ASSERT_NE(mixed, nullptr);
    _ZKMETAFIELD* empty = ZKMETA_CreateVectorField(s.meta, "d.empty", ZKMETA_FIELD_VECTOR, 0);
    ASSERT_NE(empty, nullptr);

    EXPECT_EQ(keysOf(s.meta), (std::vector<std::string>{"b.title", "a.artist", "c.album", "d.empty"}));
    _ZKMETAFIELD* title = ZKMETA_GetField(s.meta, "b.title");
    EXPECT_EQ(ZKMETA_FieldType(title), 0x2001u);
    EXPECT_EQ(ZKMETA_FieldLength(title), 5);
    EXPECT_STREQ(textOf(s.meta, "b.title"), "Song");
    EXPECT_EQ(ZKMETA_FieldType(mixed), 0x8000u);
    EXPECT_EQ(ZKMETA_FieldLength(mixed), 0);
    EXPECT_EQ(ZKMETA_FieldData(mixed), nullptr);
    EXPECT_NE(ZKMETA_FieldData(empty), nullptr); // a value of zero bytes is still a value
    EXPECT_EQ(ZKMETA_FieldLength(empty), 0);

    // A key exists once; deleting makes room for a new field, which moves to the end.
    EXPECT_EQ(ZKMETA_CreateField(s.meta, "b.title", ZKMETA_FIELD_MIXED), nullptr);
    EXPECT_EQ(ZKMETA_DeleteField(s.meta, "b.title"), 1);
    EXPECT_EQ(ZKMETA_DeleteField(s.meta, "b.title"), 0);
    EXPECT_FALSE(ZKMETA_ContainsField(s.meta, "b.title"));
    ASSERT_NE(setText(s.meta, "b.title", "Other"), nullptr);
    EXPECT_EQ(keysOf(s.meta), (std::vector<std::string>{"a.artist", "c.album", "d.empty", "b.title"}));
}

TEST(Meta, BadArguments) {
    Store s;
    EXPECT_EQ(ZKMETA_CreateMetaData(nullptr), nullptr);
    EXPECT_EQ(ZKMETA_CreateField(s.meta, nullptr, 1), nullptr);
    EXPECT_EQ(ZKMETA_CreateField(s.meta, "", 1), nullptr);
    EXPECT_EQ(ZKMETA_CreateVectorField(s.meta, "k", ZKMETA_FIELD_VECTOR, -1), nullptr);
    EXPECT_EQ(ZKMETA_CreateVectorField(s.meta, "k", ZKMETA_FIELD_VECTOR, int64_t{1} << 62), nullptr);
    EXPECT_EQ(ZKMETA_NumFields(s.meta), 0);
    EXPECT_EQ(ZKMETA_NumFields(nullptr), -1);
    EXPECT_EQ(ZKMETA_GetField(nullptr, "k"), nullptr);
    EXPECT_EQ(ZKMETA_FieldLength(nullptr), -1);
    EXPECT_EQ(ZKMETA_MergeMetaData(s.meta, nullptr), 0);
    EXPECT_EQ(ZKMETA_CopyMetaData(nullptr, s.meta), 0);
}

TEST(Meta, ManyInsertionsAndDeletionsMatchAReferenceMap) {
    Store s;
    std::map<std::string, std::string> expected;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 3000; ++i) {
            std::string key = "k." + std::to_string((i * 7919 + round * 13) % 5000);
            if ((i + round) % 3 == 0) {
                EXPECT_EQ(ZKMETA_DeleteField(s.meta, key.c_str()), expected.erase(key) ? 1 : 0);
            } else {
                std::string value = key + "/" + std::to_string(round);
                ASSERT_NE(setText(s.meta, key.c_str(), value.c_str()), nullptr);
                expected[key] = value;
            }
        }
    }
    ASSERT_EQ(ZKMETA_NumFields(s.meta), static_cast<int>(expected.size()));
    for (const auto& [key, value] : expected)
        EXPECT_STREQ(textOf(s.meta, key.c_str()), value.c_str());
    EXPECT_EQ(ZKMETA_CountFieldsStartingBy(s.meta, "k."), static_cast<int>(expected.size()));
}

TEST(Meta, PrefixQueries) {
    Store s;
    for (const char* k : {"x.extra.one", "x.title", "x.extra.two", "x.extra", "y.extra.three"})
        ASSERT_NE(setText(s.meta, k, "v"), nullptr);
    EXPECT_EQ(ZKMETA_CountFieldsStartingBy(s.meta, "x.extra."), 2);
    const char* keys[4] = {};
    EXPECT_EQ(ZKMETA_GetFieldsStartingBy(s.meta, "x.extra.", keys, 4), 2);
    EXPECT_STREQ(keys[0], "x.extra.one");
    EXPECT_STREQ(keys[1], "x.extra.two");
    EXPECT_EQ(ZKMETA_GetFieldsStartingBy(s.meta, "x.", keys, 2), 2); // stops at capacity
    EXPECT_EQ(ZKMETA_CountFieldsStartingBy(s.meta, ""), 5);
}

TEST(Meta, CopyReplacesAndMergeOverlays) {
    Store a, b;
    setText(a.meta, "title", "A");
    setText(a.meta, "artist", "Artist A");
    ZKMETA_CreateField(a.meta, "album", ZKMETA_FIELD_MIXED);
    setText(b.meta, "title", "B");
    setText(b.meta, "genre", "Rock");

    Store merged;
    ASSERT_EQ(ZKMETA_CopyMetaData(b.meta, merged.meta), 1);
    ASSERT_EQ(ZKMETA_MergeMetaData(merged.meta, a.meta), 1);
    EXPECT_EQ(ZKMETA_NumFields(merged.meta), 4);
    EXPECT_STREQ(textOf(merged.meta, "title"), "A"); // the source wins
    EXPECT_STREQ(textOf(merged.meta, "genre"), "Rock");
    EXPECT_EQ(ZKMETA_FieldType(ZKMETA_GetField(merged.meta, "album")), 0x8000u);

    ASSERT_EQ(ZKMETA_CopyMetaData(a.meta, b.meta), 1); // exact copy: genre goes
    EXPECT_EQ(keysOf(b.meta), keysOf(a.meta));
    EXPECT_STREQ(textOf(b.meta, "artist"), "Artist A");
    EXPECT_NE(ZKMETA_FieldData(ZKMETA_GetField(b.meta, "artist")),
              ZKMETA_FieldData(ZKMETA_GetField(a.meta, "artist"))); // own bytes
    EXPECT_EQ(ZKMETA_MergeMetaData(a.meta, a.meta), 1);
    EXPECT_EQ(ZKMETA_NumFields(a.meta), 3);
}

TEST(Meta, EverythingLivesInTheDescriptor) {
    _ZKMEMDESCR* descr = ZKMEM_CreateMemDescrEx("meta sizes", 1024, 8);
    int64_t before = ZKMEM_SizeInMemory(descr);
    _ZKMETA* meta = ZKMETA_CreateMetaData(descr);
    for (int i = 0; i < 200; ++i)
        setText(meta, ("key" + std::to_string(i)).c_str(), "some value");
    EXPECT_GT(ZKMEM_SizeInMemory(descr), before + 200 * 11);
    ASSERT_EQ(ZKMETA_DestroyMetaData(meta), 1);
    EXPECT_EQ(ZKMEM_SizeInMemory(descr), before);
    ZKMEM_DisposeMemDescr(descr);
}
