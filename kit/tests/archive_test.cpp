// The read-only "archive://" scheme and property lists, on packages made by python3 (zipfile,
// plistlib).
#include "zavokit/zk_dict.h"
#include "zavokit/zk_io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class Archive : public testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("zavo-archive-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        zip = (dir / "app.zip").string();
        const std::string script =
            "import zipfile, plistlib, datetime, sys\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
            "z.writestr('dir/hello.txt', 'hello archive')\n"
            "z.writestr('meta.plist', plistlib.dumps({'name': 'X', 'n': 3, 'd': "
            "datetime.datetime(2011, 5, 17, 12, 0, 0), 'text': '2009-02-03T00:00:00Z'}))\n"
            "z.writestr('bin.plist', plistlib.dumps({'k': 'v'}, fmt=plistlib.FMT_BINARY))\n"
            "z.close()\n";
        const std::string py = (dir / "make.py").string();
        FILE* f = std::fopen(py.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fclose(f);
        ASSERT_EQ(std::system(("python3 " + py + " " + zip).c_str()), 0) << "python3 is a test dependency";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string zip;
};

TEST_F(Archive, MembersReadOnly) {
    const std::string member = "archive://" + zip + "|dir/hello.txt";
    EXPECT_EQ(ZKIO_FileExists(member.c_str()), 1);
    EXPECT_EQ(ZKIO_FileExists(("archive://" + zip + "|missing").c_str()), 0);
    _HFile* s = ZKIO_Open(member.c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZKIO_FileSize(s), 13);
    char text[32] = {};
    EXPECT_EQ(ZKIO_ReadData(s, text, sizeof text), 13);
    EXPECT_STREQ(text, "hello archive");
    ASSERT_TRUE(ZKIO_Seek(s, 6, 0));
    EXPECT_EQ(ZKIO_ReadData(s, text, 7), 7);
    ZKIO_CloseFile(s);
    // Nothing is written through the scheme; names without a member open nothing.
    EXPECT_EQ(ZKIO_Open(member.c_str(), "w[suppress_messages=1]"), nullptr);
    EXPECT_EQ(ZKIO_Open(("archive://" + zip).c_str(), "r[suppress_messages=1]"), nullptr);
    EXPECT_EQ(ZKIO_Open(("archive://" + (dir / "none.zip").string() + "|a").c_str(), "r[suppress_messages=1]"),
              nullptr);
}

TEST_F(Archive, PropertyLists) {
    _ZKDICT* d = ZKDICT_ReadFromPList(("archive://" + zip + "|meta.plist").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(ZKDICT_GetString(d, "name"), "X");
    EXPECT_EQ(ZKDICT_GetInteger(d, "n", 0), 3);
    int y = 0, m = 0, day = 0;
    ASSERT_TRUE(ZKDICT_GetDate(d, "d", &y, &m, &day));
    EXPECT_EQ(y, 2011);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(day, 17);
    ASSERT_TRUE(ZKDICT_GetDate(d, "text", &y, nullptr, nullptr));
    EXPECT_EQ(y, 2009);
    EXPECT_FALSE(ZKDICT_GetDate(d, "name", &y, nullptr, nullptr));
    ZKDICT_Destroy(d);
    d = ZKDICT_ReadFromPList(("archive://" + zip + "|bin.plist").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(ZKDICT_GetString(d, "k"), "v");
    ZKDICT_Destroy(d);
    EXPECT_EQ(ZKDICT_ReadFromPList(("archive://" + zip + "|dir/hello.txt").c_str()), nullptr);
}

} // namespace
