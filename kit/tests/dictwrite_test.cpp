#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zavokit/zk_dict.h"
#include "zavokit/zk_dictwrite.h"
#include "zavokit/zk_io.h"

namespace {

// The text a dictionary saves in the given layout.
std::string saved(_ZKDICT* d, int format) {
    _HFile* m = ZKIO_CreateMemoryStream("out", nullptr, 0);
    EXPECT_EQ(ZKDICT_SaveToHFile(d, m, format), 1);
    int64_t size = 0;
    const char* data = static_cast<const char*>(ZKIO_GetMemoryStreamData(m, &size));
    std::string text(data ? data : "", static_cast<size_t>(size));
    ZKIO_CloseFile(m);
    return text;
}

} // namespace

TEST(DictWrite, BuiltTreeReadsBackThroughTheReader) {
    _ZKDICT* d = ZKDICT_Create();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ZKDICT_SetString(d, "name", "caf\xc3\xa9 \"quoted\"\n"));
    EXPECT_TRUE(ZKDICT_SetInteger(d, "big", std::numeric_limits<int64_t>::min()));
    EXPECT_TRUE(ZKDICT_SetReal(d, "real", 0.1));
    EXPECT_TRUE(ZKDICT_SetReal(d, "nan", std::nan("")));
    EXPECT_TRUE(ZKDICT_SetBoolean(d, "yes", true));
    EXPECT_TRUE(ZKDICT_SetString(d, "none", nullptr));
    EXPECT_TRUE(ZKDICT_SetInteger(d, "replaced", 1));
    EXPECT_TRUE(ZKDICT_SetString(d, "replaced", "now text"));
    _ZKARRAY* a = ZKDICT_SetNewArray(d, "items");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(ZKARRAY_Reserve(a, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ZKDICT_SetInteger(ZKARRAY_AppendNewDict(a), "i", i));
    EXPECT_FALSE(ZKDICT_SetString(d, nullptr, "x"));
    EXPECT_FALSE(ZKDICT_SetString(nullptr, "k", "x"));

    for (int format : {ZKDICT_FORMAT_COMPACT, ZKDICT_FORMAT_INDENTED}) {
        SCOPED_TRACE(format);
        const std::string text = saved(d, format);
        EXPECT_EQ(ZKDICT_EstimateSize(d, format), static_cast<int64_t>(text.size()));
        _ZKDICT* back = ZKDICT_Parse(text.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(ZKDICT_GetString(back, "name"), "caf\xc3\xa9 \"quoted\"\n");
        EXPECT_EQ(ZKDICT_GetInteger(back, "big", 0), std::numeric_limits<int64_t>::min());
        EXPECT_EQ(ZKDICT_GetReal(back, "real", 0), 0.1);
        EXPECT_EQ(ZKDICT_KeyType(back, "nan"), ZKDICT_KIND_NULL);
        EXPECT_TRUE(ZKDICT_GetBoolean(back, "yes", false));
        EXPECT_EQ(ZKDICT_KeyType(back, "none"), ZKDICT_KIND_NULL);
        EXPECT_STREQ(ZKDICT_GetString(back, "replaced"), "now text");
        _ZKARRAY* items = ZKDICT_GetArray(back, "items");
        ASSERT_EQ(ZKARRAY_Count(items), 3);
        EXPECT_EQ(ZKDICT_GetInteger(ZKARRAY_GetDict(items, 2), "i", -1), 2);
        ZKDICT_Destroy(back);
    }
    EXPECT_TRUE(ZKDICT_Remove(d, "items"));
    EXPECT_FALSE(ZKDICT_HasKey(d, "items"));
    ZKDICT_Destroy(d);
}

TEST(DictWrite, DetachedArraysAreCopiedIntoTrees) {
    _ZKARRAY* a = ZKARRAY_Create();
    ASSERT_NE(a, nullptr);
    ZKDICT_SetString(ZKARRAY_AppendNewDict(a), "id", "one");
    _ZKDICT* d = ZKDICT_Create();
    ASSERT_TRUE(ZKDICT_SetArrayCopy(d, "tracks", a));
    ZKARRAY_Destroy(a); // the copy stays
    EXPECT_STREQ(ZKDICT_GetString(ZKARRAY_GetDict(ZKDICT_GetArray(d, "tracks"), 0), "id"), "one");
    ZKDICT_Destroy(d);
}

TEST(DictWrite, SavingToANamedFile) {
    _ZKDICT* d = ZKDICT_Create();
    ZKDICT_SetInteger(d, "n", 7);
    const std::string path = testing::TempDir() + "zk_dictwrite_test.json";
    ASSERT_EQ(ZKDICT_SaveToJSON_Ex(d, path.c_str(), 0), 1);
    _ZKDICT* back = ZKDICT_ReadFromJSON(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ZKDICT_GetInteger(back, "n", 0), 7);
    ZKDICT_Destroy(back);
    EXPECT_EQ(ZKDICT_SaveToJSON_Ex(d, "/nonexistent-folder/x.json", 0), 0);
    ZKDICT_Destroy(d);
    std::remove(path.c_str());
}

TEST(DictWrite, SidecarProbingByScheme) {
    const struct {
        const char* name;
        bool probe;
    } cases[] = {{"/music/song.wav", true},
                 {"song.wav", true},
                 {"file:///music/song.wav", true},
                 {"https://host/song.wav", true},
                 {"stream://7/song.wav", false},
                 {"ddp://image", false},
                 {"mem://x", false},
                 {"", false},
                 {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZKIO_ShouldProbeSidecars(c.name), c.probe) << (c.name ? c.name : "null");
}
