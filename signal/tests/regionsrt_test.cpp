#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/label_fixture.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_regiontree.h"

using namespace labeltest;
using namespace regioniotest;
using namespace regiontest;

namespace {

// Writes regions given as (track, begin, end, comment) through the SRT writer with numTracks tracks.
struct Cue {
    int track;
    double begin;
    double end;
    const char* comment;
};

std::string writeSrt(const std::string& path, int numTracks, const std::vector<Cue>& cues) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "SRT");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    void* w = f->createFile(path.c_str(), "");
    EXPECT_NE(w, nullptr);
    for (int i = 0; i < numTracks; ++i)
        EXPECT_EQ(f->addTrack(w, "x"), i);
    for (const Cue& c : cues) {
        _AUDIOREGION* r = region(c.begin, c.end, c.track, "label");
        AUDIOREGION_SetComment(r, c.comment);
        EXPECT_EQ(f->writeRegion(w, c.track, r), 1);
        AUDIOREGION_Dispose(&r);
    }
    EXPECT_EQ(f->closeWriter(w), 1);
    return readText(path);
}

} // namespace

TEST(RegionSrt, ReadingCases) {
    struct Case {
        const char* name;
        const char* text;
        const char* params;
        std::vector<Got> want;
    };
    const std::vector<Case> cases = {
        {"one cue", "1\n00:00:01,000 --> 00:00:02,500\nHello,\nWorld\n\n", "",
         {{"Subtitle #1\n", "Hello,\nWorld", 1.0, 1.5, 0, false, "", -1}}},
        {"dot and short fraction", "1\r\n00:00:01.5 --> 00:00:02.25\r\nx\r\n", "",
         {{"Subtitle #1\n", "x", 1.005, 1.02, 0, false, "", -1}}},
        {"begin after end stops", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:05,000 --> 00:00:04,000\nb\n\n"
                                   "3\n00:00:06,000 --> 00:00:07,000\nc\n",
         "", {{"Subtitle #1\n", "a", 1, 1, 0, false, "", -1}}},
        {"blank lines and trailing text", "\n\n7\n00:00:00,000 --> 00:00:01,000 X1:0\nq\n\n\n\n8\n00:00:01,000 --> "
                                          "00:00:02,000\nr",
         "", {{"Subtitle #7\n", "q", 0, 1, 0, false, "", -1}, {"Subtitle #8\n", "r", 1, 1, 0, false, "", -1}}},
        {"two tracks merge", "1\n00:00:00,000 --> 00:00:01,000\nx\ny\n\n2\n00:00:01,000 --> 00:00:02,000\nx\nz\n",
         "tracks=A.B",
         {{"Subtitle T0\n", "x", 0, 2, 0, false, "", -1},
          {"Subtitle T1\n", "y", 0, 1, 1, true, "", -1},
          {"Subtitle T1\n", "z", 1, 1, 1, true, "", -1}}},
        {"a gap splits", "1\n00:00:00,000 --> 00:00:01,000\nx\ny\n\n2\n00:00:01,002 --> 00:00:02,000\nx\nz\n",
         "tracks=A.B",
         {{"Subtitle T0\n", "x", 0, 1, 0, false, "", -1},
          {"Subtitle T1\n", "y", 0, 1, 1, true, "", -1},
          {"Subtitle T0\n", "x", 1.002, 0.998, 0, false, "", -1},
          {"Subtitle T1\n", "z", 1.002, 0.998, 1, true, "", -1}}},
        {"dash first line", "1\n00:00:00,000 --> 00:00:01,000\n-\ny\n", "tracks=A.B",
         {{"Subtitle T1\n", "y", 0, 1, 1, false, "", -1}}},
        {"hours beyond 99", "1\n99:99:99,999 --> 100:99:99,999\nlate\n", "",
         {{"Subtitle #1\n", "late", 99 * 3600 + 99 * 60 + 99.999, 3600, 0, false, "", -1}}},
        {"too few numbers ends", "1\n99:99:99 --> 100:00:00,000\nlate\n", "", {}},
        {"a negative field ends", "1\n00:00:-1,000 --> 00:00:01,000\nx\n", "", {}},
        {"no text ends", "1\n00:00:00,000 --> 00:00:01,000\n\n2\n00:00:01,000 --> 00:00:02,000\nb\n", "", {}},
    };
    for (const Case& c : cases) {
        const auto got = labeltest::readText("SRT", c.text, c.params);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].label, c.want[i].label) << c.name << " " << i;
            EXPECT_EQ(got[i].comment, c.want[i].comment) << c.name << " " << i;
            EXPECT_NEAR(got[i].begin, c.want[i].begin, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(got[i].length, c.want[i].length, 1e-6) << c.name << " " << i;
            EXPECT_EQ(got[i].track, c.want[i].track) << c.name << " " << i;
            EXPECT_EQ(got[i].hasParent, c.want[i].hasParent) << c.name << " " << i;
        }
    }
}

TEST(RegionSrt, TracksAndProperties) {
    _AUDIOREGIONFILTER* f = filter("SRT");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("a.srt");
    writeText(path, "1\n00:00:00,000 --> 00:00:01,000\nx\n");
    void* r = f->openFile(path.c_str(), "tracks=English.Sub_1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countTracks(r), 2);
    char buf[256];
    ASSERT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_LABEL, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "English Subtitles");
    ASSERT_EQ(f->getTrackProperty(r, 1, AUDIOREGIONFILTER_PROP_UNIQID, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "sub_1_subtitles");
    ASSERT_EQ(f->getTrackProperty(r, 1, AUDIOREGIONFILTER_PROP_LINKEDTO, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "english_subtitles");
    EXPECT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_LINKEDTO, buf, sizeof buf), 0);
    f->closeReader(r);
    r = f->openFile(path.c_str(), "");
    ASSERT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_UNIQID, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "srt_subtitle");
    f->closeReader(r);
}

TEST(RegionSrt, ProbeNeedsNumberAndTimeLine) {
    _AUDIOREGIONFILTER* f = filter("SRT");
    ASSERT_NE(f, nullptr);
    const std::vector<std::pair<std::string, int>> cases = {
        {"1\n00:00:01,000 --> 00:00:02,000\nx\n", 1},
        {"3\n0:0:1.5 --> 0:0:2.5\nx\n", 1},
        {"0\n00:00:01,000 --> 00:00:02,000\nx\n", 0},
        {"1\n00:00:01 --> 00:00:02\nx\n", 0},
        {std::string("\0\0\0binary", 9), 0},
        {"", 0},
    };
    for (const auto& [text, want] : cases) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, text.data(), static_cast<int64_t>(text.size()));
        EXPECT_EQ(f->probe(s), want) << text;
        ZKIO_CloseFile(s);
    }
}

TEST(RegionSrt, WritingTimesAndFolding) {
    TempDir dir;
    EXPECT_EQ(writeSrt(dir.file("a.srt"), 1, {{0, 1.9999, 3725.5, "one"}}),
              "1\n00:00:01,999 --> 01:02:05,500\none\n\n");
    // A binary fraction just below a whole millisecond still writes that millisecond.
    EXPECT_EQ(writeSrt(dir.file("b.srt"), 1, {{0, 1.001, 2.003, "x"}}), "1\n00:00:01,001 --> 00:00:02,003\nx\n\n");
    // Line breaks stay with one track and fold with two; cues sort by begin.
    EXPECT_EQ(writeSrt(dir.file("c.srt"), 1, {{0, 5, 6, "late"}, {0, 1, 2, "a\nb"}}),
              "1\n00:00:01,000 --> 00:00:02,000\na\nb\n\n2\n00:00:05,000 --> 00:00:06,000\nlate\n\n");
    EXPECT_EQ(writeSrt(dir.file("d.srt"), 2, {{0, 1, 2, "a\nb"}}), "1\n00:00:01,000 --> 00:00:02,000\na b\n\n");
    // A region of track 1 writes "-" for the empty line above it; markers write nothing.
    EXPECT_EQ(writeSrt(dir.file("e.srt"), 2, {{1, 1, 2, "y"}, {0, 3, 3, "m"}}),
              "1\n00:00:01,000 --> 00:00:02,000\n-\ny\n\n");
}

TEST(RegionSrt, WriterRefusesNinthTrackAndSkipsChildren) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "SRT");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("t.srt");
    void* w = f->createFile(path.c_str(), "");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f->addTrack(w, "t"), i);
    EXPECT_EQ(f->addTrack(w, "t"), -1);
    _AUDIOREGION* parent = region(0, 2, 0, "p");
    AUDIOREGION_SetComment(parent, "x");
    _AUDIOREGION* c1 = child(parent, 0, 1, 1, "y");
    _AUDIOREGION* c2 = child(parent, 1, 2, 1, "z");
    EXPECT_EQ(f->writeRegion(w, 1, c1), 1); // written with its parent
    EXPECT_EQ(f->writeRegion(w, 0, parent), 1);
    EXPECT_EQ(f->closeWriter(w), 1);
    EXPECT_EQ(readText(path), "1\n00:00:00,000 --> 00:00:01,000\nx\ny\n\n2\n00:00:01,000 --> 00:00:02,000\nx\nz\n\n");
    (void)c2;
    AUDIOREGION_Dispose(&parent);
    // The file round-trips into the same tree.
    const auto got = labeltest::readFile("SRT", path, "tracks=A.B");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].comment, "x");
    EXPECT_NEAR(got[0].length, 2, 1e-9);
}

TEST(RegionSrt, CloseWriterReportsFailedWrite) {
    if (!std::filesystem::exists("/dev/full")) GTEST_FAIL() << "/dev/full is needed";
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "SRT");
    void* w = f->createFile("/dev/full", "");
    ASSERT_NE(w, nullptr);
    f->addTrack(w, "t");
    _AUDIOREGION* r = region(0, 1, 0, "x");
    f->writeRegion(w, 0, r);
    AUDIOREGION_Dispose(&r);
    EXPECT_EQ(f->closeWriter(w), 0);
}

TEST(RegionSrt, ReadIntoSignalBuildsTree) {
    TempDir dir;
    const std::string path = dir.file("two.srt");
    writeText(path, "1\n00:00:00,000 --> 00:00:01,000\nx\ny\n\n2\n00:00:01,000 --> 00:00:02,000\nx\nz\n");
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "SRT[tracks=A.B]", 0), 1);
    const int a = AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "a_subtitles");
    const int b = AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "b_subtitles");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(AUDIOSIGNAL_GetLinkedToIndex(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), b)), a);
    const auto top = listed(s.get());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_STREQ(AUDIOREGION_GetComment(top[0]), "x");
    _AUDIOREGION* first = AUDIOREGION_GetFirstChild(top[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetComment(first), "y");
    ASSERT_NE(AUDIOREGION_GetSister(first), nullptr);
    EXPECT_STREQ(AUDIOREGION_GetComment(AUDIOREGION_GetSister(first)), "z");

    // Written back through the framework, the same two-line cues come out.
    const std::string out = dir.file("back.srt");
    ASSERT_EQ(AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, out.c_str(), "SRT", 0), 1);
    EXPECT_EQ(readText(out), "1\n00:00:00,000 --> 00:00:01,000\nx\ny\n\n2\n00:00:01,000 --> 00:00:02,000\nx\nz\n\n");
}

TEST(RegionSrt, SidecarNames) {
    char buf[256];
    ASSERT_EQ(AUDIOSRT_LabelToDiscriminator("Sub.1 Subtitles", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Sub_1");
    AUDIOSRT_LabelToDiscriminator("Subtitles", buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    AUDIOSRT_DiscriminatorToLabel("", buf, sizeof buf);
    EXPECT_STREQ(buf, "Subtitles");
    AUDIOSRT_LabelToUniqId("Subtitles", buf, sizeof buf);
    EXPECT_STREQ(buf, "srt_subtitle");
    EXPECT_EQ(AUDIOSRT_LabelToUniqId(nullptr, buf, sizeof buf), 0);

    char labels[8][AUDIOSRT_LABEL_SIZE];
    const std::vector<std::pair<const char*, int>> cases = {
        {"/a/song.en.fr.srt", 2}, {"/a/song.srt", 0},      {"/a/song.SRT", -1},
        {"/a/songx.srt", -1},     {"/a/song.a..b.srt", -1}, {"/b/song.srt", -1},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(AUDIOSRT_ParseSidecarName("/a/song.wav", name, labels[0], 8), want) << name;
    AUDIOSRT_ParseSidecarName("/a/song.wav", "/a/song.en.fr.srt", labels[0], 8);
    EXPECT_STREQ(labels[0], "en Subtitles");
    EXPECT_STREQ(labels[1], "fr Subtitles");

    const char* one[] = {"Subtitles"};
    ASSERT_EQ(AUDIOSRT_BuildSidecarName("/a/song.wav", one, 1, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/a/song.srt");
    const char* two[] = {"Subtitles", "English Subtitles"};
    ASSERT_EQ(AUDIOSRT_BuildSidecarName("/a/song.wav", two, 2, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/a/song.Subtitles.English.srt");
    EXPECT_EQ(AUDIOSRT_BuildSidecarName("/a/song.wav", two, 2, buf, 10), 0);
    const char* langs[] = {"English Subtitles", "French Subtitles"};
    ASSERT_EQ(AUDIOSRT_BuildTracksParam(langs, 2, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "English.French");
    EXPECT_EQ(AUDIOSRT_BuildTracksParam(langs, 2, buf, 5), -1);
}

TEST(RegionSrt, FindSidecarFiles) {
    TempDir dir;
    const std::string audio = dir.file("song.wav");
    writeText(audio, "RIFF");
    for (const char* n : {"song.srt", "song.English.French.srt", "songx.srt", "other.srt", "song.SRT"})
        writeText(dir.file(n), "1\n00:00:00,000 --> 00:00:01,000\nx\n");
    std::vector<char> names(8 * AUDIOSRT_NAME_SIZE), formats(8 * AUDIOSRT_FORMAT_SIZE);
    ASSERT_EQ(AUDIOSRT_FindSidecarFiles(audio.c_str(), names.data(), formats.data(), 8), 2);
    EXPECT_EQ(std::string(names.data()), dir.file("song.English.French.srt"));
    EXPECT_STREQ(formats.data(), "SRT[tracks=English.French]");
    EXPECT_EQ(std::string(names.data() + AUDIOSRT_NAME_SIZE), dir.file("song.srt"));
    EXPECT_STREQ(formats.data() + AUDIOSRT_FORMAT_SIZE, "SRT");
    EXPECT_EQ(AUDIOSRT_FindSidecarFiles(audio.c_str(), names.data(), formats.data(), 1), 1);
    EXPECT_EQ(AUDIOSRT_FindSidecarFiles(audio.c_str(), nullptr, formats.data(), 1), -1);
}

TEST(RegionSrt, ComputeGroups) {
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "srt_a", "A Subtitles", 0, 0), 1);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "srt_b", "B Subtitles", 0, 0), 2);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "words", "Words", 0, 0), 3);
    for (int i : {1, 2})
        AUDIOSIGNAL_SetRegionTrackFileType(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), i), 3);
    ASSERT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), 2),
                                          AUDIOSIGNAL_GetRegionTrack(s.get(), 1)),
              1);
    int groups[8];
    ASSERT_EQ(AUDIOSRT_ComputeGroups(s.get(), groups, 8), 1);
    EXPECT_EQ(groups[0], 1);
    EXPECT_EQ(AUDIOSRT_ComputeGroups(nullptr, groups, 8), -1);
}

TEST(RegionSrt, HostileInputEndsCleanly) {
    std::string longLine(10000, 'a');
    std::string withNul("1\n00:00:00,000 --> 00:00:01,000\nab", 34);
    withNul += '\0';
    withNul += "cd\n";
    const std::vector<std::string> inputs = {
        longLine, "1\n" + longLine + "\n", "1\n00:00:00,000 --> 00:00:01,000\n" + longLine + "\n", withNul,
        "99999999999999999999\n00:00:00,000 --> 00:00:01,000\nx\n",
        "1\n9999999999:0:0,0 --> 0:0:0,0\nx\n"};
    for (const std::string& in : inputs) {
        const auto got = labeltest::readText("SRT", in);
        EXPECT_LE(got.size(), 1u);
        for (const Got& g : got)
            EXPECT_LE(g.comment.size(), 1023u);
    }
}

// The same cues come back from python3-srt and from ffmpeg's SubRip reader and writer.
TEST(RegionSrt, IndependentReadersAgree) {
    TempDir dir;
    const std::string ours = dir.file("ours.srt");
    writeSrt(ours, 1, {{0, 0.5, 1.25, "Hello"}, {0, 2, 3.999, "two\nlines"}, {0, 3725.5, 3726, "late"}});
    const std::string py = run("/usr/bin/python3 -c \"import srt,sys\n"
                               "for s in srt.parse(open(sys.argv[1]).read()):\n"
                               "  print(s.index, s.start.total_seconds(), s.end.total_seconds(), repr(s.content))\" '" +
                               ours + "'");
    EXPECT_EQ(py, "1 0.5 1.25 'Hello'\n2 2.0 3.999 'two\\nlines'\n3 3725.5 3726.0 'late'\n");
    const std::string theirs = dir.file("theirs.srt");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + ours + "' '" + theirs + "'").c_str()), 0);
    const auto back = labeltest::readFile("SRT", theirs);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[1].begin, 2, 1e-9);
    EXPECT_NEAR(back[1].length, 1.999, 1e-9);
    EXPECT_EQ(back[1].comment, "two\nlines");
    EXPECT_NEAR(back[2].begin, 3725.5, 1e-9);
}

TEST(RegionSrt, ReadingTwiceAddsNoDuplicates) {
    TempDir dir;
    const std::string path = dir.file("dup.srt");
    writeText(path, "1\n00:00:00,000 --> 00:00:01,000\nx\n\n2\n00:00:01,000 --> 00:00:02,000\ny\n\n"
                    "3\n00:00:01,000 --> 00:00:02,000\ny\n");
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "SRT", 0), 1);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "SRT", 0), 1);
    // Cue 3 differs from cue 2 only by its number, which is in the label.
    EXPECT_EQ(AUDIOSIGNAL_CountRegionsEx(s.get(), nullptr, 0, INT32_MAX, false), 3);
}
