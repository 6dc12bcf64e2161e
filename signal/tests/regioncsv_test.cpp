#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/label_fixture.h"

using namespace labeltest;
using namespace regioniotest;
using namespace regiontest;

TEST(RegionCsv, ReadingCases) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<Got> want;
    };
    const std::vector<Case> cases = {
        {"comment keeps its commas", "1.5,2.5,intro,a, b, c\n", {{"intro", "a, b, c", 1.5, 1, 0, false, "", -1}}},
        {"empty label numbers the row", "0,1,a\n\n\n2,3, ,note\n4,5,,\n",
         {{"a", "", 0, 1, 0, false, "", -1},
          {"Region #2", "note", 2, 1, 0, false, "", -1},
          {"Region #3", "", 4, 1, 0, false, "", -1}}},
        {"line without two commas ends", "0,1,a\n2,3\n4,5,b\n", {{"a", "", 0, 1, 0, false, "", -1}}},
        {"dash label and time texts", "00:00:01.250, 0:02 ,-\r\n", {{"-", "", 1.25, 0.75, 0, false, "", -1}}},
        {"begin after end ends", "5,4,a\n", {}},
        {"bad time ends", "x,4,a\n", {}},
        {"marker", "3,3,m\n", {{"m", "", 3, 0, 0, false, "", -1}}},
    };
    for (const Case& c : cases) {
        const auto got = labeltest::readText("CSV", c.text);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].label, c.want[i].label) << c.name << " " << i;
            EXPECT_EQ(got[i].comment, c.want[i].comment) << c.name << " " << i;
            EXPECT_NEAR(got[i].begin, c.want[i].begin, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(got[i].length, c.want[i].length, 1e-9) << c.name << " " << i;
            EXPECT_EQ(got[i].track, 0) << c.name;
        }
    }
}

TEST(RegionCsv, NotPickedByProbing) {
    _AUDIOREGIONFILTER* f = filter("CSV");
    ASSERT_NE(f, nullptr);
    const char text[] = "0,1,a\n";
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, text, sizeof text - 1);
    EXPECT_EQ(f->probe(s), 0);
    ZKIO_CloseFile(s);
    EXPECT_EQ(AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "CSV"), nullptr);
}

TEST(RegionCsv, WritesRowsThatStayRows) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "CSV");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("out.csv");
    void* w = f->createFile(path.c_str(), "");
    ASSERT_NE(w, nullptr);
    struct In {
        double b, e;
        const char* label;
        const char* comment;
    };
    const std::vector<In> in = {{0, 1.5, "plain", nullptr},
                                {2, 3, "a, b", "x, y\nz"},
                                {4, 4.25, "  ", "note"},
                                {65.5, 70, "two\nlines", nullptr}};
    for (const In& i : in) {
        _AUDIOREGION* r = region(i.b, i.e, 0, i.label);
        if (i.comment) AUDIOREGION_SetComment(r, i.comment);
        EXPECT_EQ(f->writeRegion(w, 0, r), 1);
        AUDIOREGION_Dispose(&r);
    }
    ASSERT_EQ(f->closeWriter(w), 1);
    const std::string text = readText(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "00:00:00.000,00:00:01.500,plain");
    // Python's csv module sees one row per region: three fields, or four with a comment.
    const std::string rows = run("/usr/bin/python3 -c \"import csv,sys\n"
                                 "for r in csv.reader(open(sys.argv[1])): print(len(r), '|'.join(r))\" '" +
                                 path + "'");
    EXPECT_EQ(rows, "3 00:00:00.000|00:00:01.500|plain\n5 00:00:02.000|00:00:03.000|a; b|x| y z\n"
                    "4 00:00:04.000|00:00:04.250|-|note\n3 00:01:05.500|00:01:10.000|two lines\n");
    const auto got = labeltest::readFile("CSV", path);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].label, "a; b");
    EXPECT_EQ(got[1].comment, "x, y z");
    EXPECT_EQ(got[2].label, "-");
    EXPECT_EQ(got[3].label, "two lines");
    EXPECT_NEAR(got[3].begin, 65.5, 1e-9);
    EXPECT_NEAR(got[3].length, 4.5, 1e-9);
}

TEST(RegionCsv, CloseWriterReportsFailedWrite) {
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "CSV");
    void* w = f->createFile("/dev/full", "");
    ASSERT_NE(w, nullptr);
    _AUDIOREGION* r = region(0, 1, 0, "x");
    f->writeRegion(w, 0, r);
    AUDIOREGION_Dispose(&r);
    EXPECT_EQ(f->closeWriter(w), 0);
    EXPECT_EQ(f->createFile("/nonexistent-folder/x.csv", ""), nullptr);
}

TEST(RegionCsv, HostileInputEndsCleanly) {
    const std::string longLine = "0,1," + std::string(10000, 'a') + "\n1,2,b\n";
    std::string nul("0,1,a\0b,c\n2,3,d\n", 16);
    EXPECT_LE(labeltest::readText("CSV", longLine).size(), 2u);
    const auto got = labeltest::readText("CSV", nul);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(labeltest::readText("CSV", "99:99:99,1,a\n").size(), 0u);
}
