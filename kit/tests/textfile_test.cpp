#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zavokit/zk_textfile.h"
#include "zavokit/zk_tgrid.h"

namespace {

_HFile* memory(const std::string& text) {
    return ZKIO_CreateMemoryStream(nullptr, text.data(), static_cast<int64_t>(text.size()));
}

} // namespace

TEST(TextFile, ReadLineEx) {
    _HFile* s = memory("one\r\ntwo\n\n" + std::string(3000, 'x') + "y\nlast");
    char buf[16];
    struct Want {
        int n;
        const char* text;
    };
    for (const Want& w : std::vector<Want>{{3, "one"}, {3, "two"}, {0, ""}, {15, "xxxxxxxxxxxxxxx"}, {4, "last"},
                                           {-1, ""}}) {
        EXPECT_EQ(ZKIO_ReadLineEx(s, buf, sizeof buf), w.n);
        EXPECT_STREQ(buf, w.text);
    }
    ZKIO_CloseFile(s);
    EXPECT_EQ(ZKIO_ReadLineEx(nullptr, buf, sizeof buf), -1);
    // NUL bytes are kept and counted.
    s = memory(std::string("a\0b\n", 4));
    EXPECT_EQ(ZKIO_ReadLineEx(s, buf, sizeof buf), 3);
    ZKIO_CloseFile(s);
}

TEST(TextFile, Tokens) {
    _HFile* s = memory("  SPEAKER f -3 1.5e0\n+2 nan 99999999999 " + std::string(200, 't') + " end");
    char buf[64];
    int ended = -1;
    EXPECT_EQ(ZKIO_ReadToken(s, buf, sizeof buf, &ended), 7);
    EXPECT_STREQ(buf, "SPEAKER");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(ZKIO_ReadToken(s, buf, sizeof buf, &ended), 1);
    int i = 0;
    double d = 0;
    EXPECT_EQ(ZKIO_ReadIntegerToken(s, &i, &ended), 1);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(ZKIO_ReadRealToken(s, &d, &ended), 1);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ZKIO_ReadIntegerToken(s, &i, &ended), 1);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(ZKIO_ReadRealToken(s, &d, &ended), 0);    // nan
    EXPECT_EQ(ZKIO_ReadIntegerToken(s, &i, &ended), 0); // out of range
    EXPECT_EQ(ZKIO_ReadToken(s, buf, sizeof buf, &ended), 63);
    EXPECT_EQ(ZKIO_ReadToken(s, buf, sizeof buf, &ended), 3);
    EXPECT_STREQ(buf, "end");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ZKIO_ReadToken(s, buf, sizeof buf, &ended), 0);
    ZKIO_CloseFile(s);
}

TEST(TextFile, NamesAndPatterns) {
    char buf[64];
    const std::vector<std::pair<const char*, const char*>> paths = {
        {"/a/b/song.wav", "/a/b"}, {"/song.wav", "/"}, {"song.wav", "."}};
    for (const auto& [p, want] : paths) {
        ASSERT_EQ(ZKIO_ExtractFilePath(p, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, want);
    }
    EXPECT_EQ(ZKIO_ExtractFilePath("/abc/d", buf, 3), 0);
    ASSERT_EQ(ZKSTRING_ExtractBaseFileName("/a/b/take.one.rttm", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "take.one.rttm");
    EXPECT_STREQ(ZKSTRING_RemoveExtension(buf), "take.one");
    char hidden[] = "/a.b/.hidden";
    EXPECT_STREQ(ZKSTRING_RemoveExtension(hidden), "/a.b/.hidden");
    EXPECT_TRUE(HasPatternInsensitive("\"Rekordbox-DJ 6\"", "rekordbox-dj"));
    EXPECT_FALSE(HasPatternInsensitive("rekordbox", "rekordbox-dj"));
    EXPECT_TRUE(HasPatternInsensitive("x", ""));
    EXPECT_FALSE(HasPatternInsensitive(nullptr, "x"));
}

TEST(TextFile, FolderListing) {
    const auto dir = std::filesystem::temp_directory_path() / ("zk-textfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub.srt");
    for (const char* n : {"b.srt", "a.srt", "c.SRT", ".h.srt", "d.txt"})
        std::ofstream(dir / n) << "x";
    _ZKDIRENTRY* l = ZKDIR_FindFilesPattern(dir.c_str(), "*.srt");
    ASSERT_NE(l, nullptr);
    char name[1024];
    std::vector<std::string> got;
    while (ZKDIR_GetFirstFileEntry(l, name, sizeof name))
        got.emplace_back(name);
    ZKDIR_DisposeDirEntry(l);
    EXPECT_EQ(got, (std::vector<std::string>{(dir / "a.srt").string(), (dir / "b.srt").string()}));
    EXPECT_EQ(ZKDIR_FindFilesPattern((dir / "missing").c_str(), "*"), nullptr);
    std::filesystem::remove_all(dir);
}

TEST(TextFile, GenericQuickSort) {
    for (int n : {0, 1, 2, 13, 1000}) {
        std::vector<int> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = (i * 7919) % 101;
        ZKSORT_GenericQuickSort(
            &v, n,
            [](void* c, int a, int b) {
                auto& x = *static_cast<std::vector<int>*>(c);
                return x[static_cast<size_t>(a)] - x[static_cast<size_t>(b)];
            },
            [](void* c, int a, int b) {
                auto& x = *static_cast<std::vector<int>*>(c);
                std::swap(x[static_cast<size_t>(a)], x[static_cast<size_t>(b)]);
            });
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
    }
}

TEST(TextGrid, ShortLongAndUtf16ReadAlike) {
    _ZKTGRID* g = ZKTGRID_Create();
    ZKTGRID_AddItem(g, "words");
    ZKTGRID_AddInterval(g, 0, 0.25, 1, "a \"b\"");
    ZKTGRID_AddInterval(g, 0, 1.5, 2, "c");
    for (int kind : {ZKTGRID_KIND_LONG, ZKTGRID_KIND_SHORT}) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        ASSERT_EQ(ZKTGRID_Write_ToHFile(g, s, kind), 1);
        int64_t size = 0;
        const auto* data = static_cast<const char*>(ZKIO_GetMemoryStreamData(s, &size));
        std::string text(data, static_cast<size_t>(size));
        // The same text as UTF-16 little-endian with a byte-order mark.
        std::string u16 = "\xFF\xFE";
        for (char c : text) {
            u16 += c;
            u16 += '\0';
        }
        ZKIO_CloseFile(s);
        for (const std::string& t : {text, u16}) {
            _HFile* in = memory(t);
            const int k = ZKTGRID_GetKindFromHFile(in);
            EXPECT_EQ(k, t.size() == text.size() ? kind : kind + 2);
            _ZKTGRID* r = ZKTGRID_Create();
            ASSERT_EQ(ZKTGRID_ReadFromHFile(r, in), 1);
            ZKIO_CloseFile(in);
            ASSERT_EQ(ZKTGRID_CountItems(r), 1);
            _ZKTGRIDITEM* item = ZKTGRID_GetItemAtIndex(r, 0);
            EXPECT_STREQ(ZKTGRIDITEM_GetName(item), "words");
            ASSERT_EQ(ZKTGRIDITEM_CountIntervals(item), 2); // gap fillers are not kept
            double b = 0, e = 0;
            const char* label = nullptr;
            ASSERT_EQ(ZKTGRIDITEM_GetInterval(item, 0, &b, &e, &label), 1);
            EXPECT_EQ(b, 0.25);
            EXPECT_EQ(e, 1);
            EXPECT_STREQ(label, "a \"b\"");
            ZKTGRID_Destroy(r);
        }
    }
    EXPECT_EQ(ZKTGRID_TranslateToKind("Short"), ZKTGRID_KIND_SHORT);
    EXPECT_EQ(ZKTGRID_TranslateToKind("binary"), -1);
    EXPECT_EQ(ZKTGRID_AddInterval(g, 0, 2, 1, "x"), 0);
    EXPECT_EQ(ZKTGRID_AddInterval(g, 5, 0, 1, "x"), 0);
    ZKTGRID_Destroy(g);
}

TEST(TextFile, CanonicalNames) {
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/./b//c/../song.wav", "/a/b/song.wav"},
        {"/../../x", "/x"},
        {"/", "/"},
        {"song.wav", here + "/song.wav"},
        {"./d/../e.wav", here + "/e.wav"},
        {"stream://abc/../d", "stream://abc/../d"}};
    char buf[2048];
    for (const auto& [in, want] : cases) {
        ASSERT_EQ(ZKIO_ExtractCanonicalFileName(in.c_str(), buf, sizeof buf), 1) << in;
        EXPECT_EQ(std::string(buf), want) << in;
    }
    EXPECT_EQ(ZKIO_ExtractCanonicalFileName("/abc/def", buf, 5), 0);
    EXPECT_EQ(ZKIO_ExtractCanonicalFileName(nullptr, buf, sizeof buf), 0);
}
