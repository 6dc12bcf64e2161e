#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/label_fixture.h"
#include "zavokit/zk_tgrid.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_regiontree.h"

using namespace labeltest;
using namespace regioniotest;
using namespace regiontest;

namespace {

const char* kWordsPhones = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n"
                           "xmin = 0 \nxmax = 2 \ntiers? <exists> \nsize = 2 \nitem []: \n"
                           "    item [1]:\n        class = \"IntervalTier\" \n        name = \"words\" \n"
                           "        xmin = 0 \n        xmax = 2 \n        intervals: size = 2 \n"
                           "        intervals [1]:\n            xmin = 0 \n            xmax = 1 \n"
                           "            text = \"hello\" \n"
                           "        intervals [2]:\n            xmin = 1 \n            xmax = 2 \n"
                           "            text = \"say \"\"hi\"\"\" \n"
                           "    item [2]:\n        class = \"IntervalTier\" \n        name = \"phones\" \n"
                           "        xmin = 0 \n        xmax = 2 \n        intervals: size = 4 \n"
                           "        intervals [1]:\n            xmin = 0 \n            xmax = 0.5 \n"
                           "            text = \"h\" \n"
                           "        intervals [2]:\n            xmin = 0.5 \n            xmax = 1 \n"
                           "            text = \"e\" \n"
                           "        intervals [3]:\n            xmin = 1 \n            xmax = 1.5 \n"
                           "            text = \"\" \n"
                           "        intervals [4]:\n            xmin = 1.5 \n            xmax = 2 \n"
                           "            text = \"s\" \n";

// Runs a Praat script in batch mode with the arguments; its info output.
std::string praat(const std::string& dir, const std::string& script, const std::string& args) {
    const std::string file = dir + "/script.praat";
    writeText(file, script);
    return run("praat --run '" + file + "' " + args + " 2>&1");
}

const char* kDescribe = "form Describe\n  sentence path x\nendform\n"
                        "Read from file: path$\nn = Get number of tiers\nwriteInfoLine: n\n"
                        "for i to n\n  name$ = Get tier name: i\n  c = Get number of intervals: i\n"
                        "  appendInfoLine: name$, \" \", c\n"
                        "  for j to c\n    t$ = Get label of interval: i, j\n"
                        "    if t$ <> \"\"\n      tb = Get start time of interval: i, j\n"
                        "      te = Get end time of interval: i, j\n"
                        "      appendInfoLine: \"  \", fixed$(tb, 6), \" \", fixed$(te, 6), \" \", t$\n"
                        "    endif\n  endfor\nendfor\n";

} // namespace

TEST(RegionTgrid, ReadsItemsAsTracks) {
    _AUDIOREGIONFILTER* f = filter("TGRID");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("a.TextGrid");
    writeText(path, kWordsPhones);
    void* r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countTracks(r), 2);
    EXPECT_EQ(f->countRegions(r), 5); // the empty gap filler is not a region
    char buf[256];
    ASSERT_EQ(f->getTrackProperty(r, 1, AUDIOREGIONFILTER_PROP_LABEL, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "phones");
    ASSERT_EQ(f->getTrackProperty(r, 1, AUDIOREGIONFILTER_PROP_UNIQID, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "phones");
    EXPECT_EQ(f->getTrackProperty(r, 1, AUDIOREGIONFILTER_PROP_LINKEDTO, buf, sizeof buf), 0);
    const auto got = drain(f, r);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].label, "");
    EXPECT_EQ(got[0].comment, "hello");
    EXPECT_EQ(got[1].comment, "say \"hi\"");
    EXPECT_EQ(got[4].comment, "s");
    EXPECT_EQ(got[4].track, 1);
    EXPECT_NEAR(got[4].begin, 1.5, 1e-12);
    EXPECT_FALSE(got[4].hasParent);
}

TEST(RegionTgrid, HierarchicalItemsNestIntoSignal) {
    TempDir dir;
    const std::string path = dir.file("a.TextGrid");
    writeText(path, kWordsPhones);
    SignalPtr s = makeSignal(3);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "TGRID[tgrid-hierarchical-items=1]", 0), 1);
    const int words = AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "words");
    const int phones = AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "phones");
    ASSERT_GT(words, 0);
    ASSERT_GT(phones, 0);
    EXPECT_EQ(AUDIOSIGNAL_GetLinkedToIndex(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), phones)), words);
    const auto top = listed(s.get());
    ASSERT_EQ(top.size(), 2u);
    _AUDIOREGION* h = AUDIOREGION_GetFirstChild(top[0]);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetComment(h), "h");
    EXPECT_STREQ(AUDIOREGION_GetComment(AUDIOREGION_GetSister(h)), "e");
    _AUDIOREGION* sChild = AUDIOREGION_GetFirstChild(top[1]);
    ASSERT_NE(sChild, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetComment(sChild), "s");
}

TEST(RegionTgrid, WritesTextsNamesAndFillers) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "TGRID");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("out.TextGrid");
    void* w = f->createFile(path.c_str(), "");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f->setTrackProperty(w, 0, AUDIOREGIONFILTER_PROP_LABEL, "words"), 1);
    EXPECT_EQ(f->setTrackProperty(w, 24, AUDIOREGIONFILTER_PROP_LABEL, "nope"), 0);
    EXPECT_EQ(f->setTrackProperty(w, 0, AUDIOREGIONFILTER_PROP_COLOR, "7"), 1);
    struct In {
        double b, e;
        const char* label;
        const char* comment;
    };
    // Out of order, a gap, an overlap that is cut and one that is swallowed whole, a marker.
    const std::vector<In> in = {{2, 3, "x", "hello"}, {0.5, 1, "y", nullptr},  {0.9, 1.5, "z", "over"},
                                {1, 1.2, "w", "gone"},  {4, 4, "m", "marker"}};
    for (const In& i : in) {
        _AUDIOREGION* r = region(i.b, i.e, 0, i.label);
        if (i.comment) AUDIOREGION_SetComment(r, i.comment);
        EXPECT_EQ(f->writeRegion(w, 0, r), 1);
        AUDIOREGION_Dispose(&r);
    }
    ASSERT_EQ(f->closeWriter(w), 1);

    const auto got = labeltest::readFile("TGRID", path);
    ASSERT_EQ(got.size(), 2u); // the label-only region has no text; the gap fillers are empty
    EXPECT_EQ(got[0].comment, "over");
    EXPECT_NEAR(got[0].begin, 1.0, 1e-12);
    EXPECT_NEAR(got[0].length, 0.5, 1e-12);
    EXPECT_EQ(got[1].comment, "hello");

    // Praat reads the same tiers: 24 items, untouched ones named track_N, every one spanning the grid.
    const std::string out = praat(dir.file(""), kDescribe, "'" + path + "'");
    EXPECT_EQ(out.substr(0, 3), "24\n") << out;
    EXPECT_NE(out.find("words 6\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  1.000000 1.500000 over\n  2.000000 3.000000 hello\n"), std::string::npos) << out;
    EXPECT_NE(out.find("track_1 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("track_23 1\n"), std::string::npos) << out;
}

TEST(RegionTgrid, ReadsGridsPraatSaves) {
    TempDir dir;
    const std::string script = "form Make\n  sentence out x\n  sentence kind x\nendform\n"
                               "Create TextGrid: 0, 3, \"words phones\", \"\"\n"
                               "Insert boundary: 1, 1.25\nSet interval text: 1, 1, \"hello\"\n"
                               "Set interval text: 1, 2, \"w\xC3\xB6rld \"\"q\"\"\"\n"
                               "Insert boundary: 2, 0.5\nSet interval text: 2, 2, \"p q\"\n"
                               "if kind$ = \"long\"\n  Text writing preferences: \"UTF-8\"\n"
                               "  Save as text file: out$\n"
                               "elsif kind$ = \"short\"\n  Text writing preferences: \"UTF-8\"\n"
                               "  Save as short text file: out$\n"
                               "else\n  Text writing preferences: \"try ASCII, then UTF-16\"\n"
                               "  Save as text file: out$\nendif\n";
    for (const char* kind : {"long", "short", "utf16"}) {
        const std::string path = dir.file(std::string(kind) + ".TextGrid");
        praat(dir.file(""), script, "'" + path + "' " + kind);
        _HFile* s = ZKIO_Open(path.c_str(), "r");
        ASSERT_NE(s, nullptr) << kind;
        const int k = ZKTGRID_GetKindFromHFile(s);
        ZKIO_CloseFile(s);
        EXPECT_EQ(k, std::string(kind) == "short" ? ZKTGRID_KIND_SHORT : std::string(kind) == "long"
                                                                           ? ZKTGRID_KIND_LONG
                                                                           : ZKTGRID_KIND_LONG_UTF16)
            << kind;
        const auto got = labeltest::readFile("TGRID", path);
        ASSERT_EQ(got.size(), 3u) << kind;
        EXPECT_EQ(got[0].comment, "hello");
        EXPECT_NEAR(got[0].length, 1.25, 1e-12);
        EXPECT_EQ(got[1].comment, "w\xC3\xB6rld \"q\"") << kind;
        EXPECT_NEAR(got[1].begin, 1.25, 1e-12);
        EXPECT_EQ(got[2].comment, "p q");
        EXPECT_EQ(got[2].track, 1);
        EXPECT_NEAR(got[2].begin, 0.5, 1e-12);
    }
}

TEST(RegionTgrid, PointTiersGiveZeroLengthRegions) {
    const std::string text = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n0\n3\n<exists>\n1\n"
                             "\"TextTier\"\n\"beats\"\n0\n3\n2\n0.5\n\"one\"\n1.5\n\"two\"\n";
    const auto got = labeltest::readText("TGRID", text);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].comment, "two");
    EXPECT_NEAR(got[1].begin, 1.5, 1e-12);
    EXPECT_EQ(got[1].length, 0);
}

constexpr char kNulGrid[] = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\0\0\0";

TEST(RegionTgrid, BrokenGridsAreRefused) {
    const std::string head = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n0\n3\n<exists>\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"xmin above xmax", head + "1\n\"IntervalTier\"\n\"a\"\n0\n3\n1\n2\n1\n\"x\"\n"},
        {"more items than present", head + "3\n\"IntervalTier\"\n\"a\"\n0\n3\n1\n0\n1\n\"x\"\n"},
        {"more intervals than present", head + "1\n\"IntervalTier\"\n\"a\"\n0\n3\n5\n0\n1\n\"x\"\n"},
        {"unterminated text", head + "1\n\"IntervalTier\"\n\"a\"\n0\n3\n1\n0\n1\n\"x\n"},
        {"huge count", head + "99999999999\n"},
        {"unknown tier class", head + "1\n\"Other\"\n\"a\"\n0\n3\n0\n"},
        {"no grid", "File type = \"ooTextFile\"\nObject class = \"Pitch\"\n"},
        {"nul bytes", std::string(kNulGrid, sizeof kNulGrid - 1)},
    };
    _AUDIOREGIONFILTER* f = filter("TGRID");
    TempDir dir;
    for (const auto& [name, text] : cases) {
        const std::string path = dir.file("bad.TextGrid");
        writeText(path, text);
        EXPECT_EQ(f->openFile(path.c_str(), ""), nullptr) << name;
    }
}
