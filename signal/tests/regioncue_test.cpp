#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/label_fixture.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_metadata.h"

using namespace labeltest;
using namespace regioniotest;
using namespace regiontest;

namespace {

const char* kThree = "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"a.wav\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 01:01:38\n";

std::vector<_AUDIOCUETRACK> tracksOf(const std::string& text) {
    const int n = AUDIOCUE_CountTracks(text.c_str());
    std::vector<_AUDIOCUETRACK> t(static_cast<size_t>(std::max(n, 1)));
    const int got = AUDIOCUE_GetTracks(text.c_str(), t.data(), n);
    t.resize(static_cast<size_t>(std::max(got, 0)));
    return t;
}

std::string render(const std::vector<_AUDIOCUETRACK>& t, _AUDIOMETADATA* m = nullptr) {
    const int size = AUDIOCUE_RenderSize("a.wav", m, t.data(), static_cast<int>(t.size()));
    std::vector<char> buf(static_cast<size_t>(size) + 1);
    const int n = AUDIOCUE_RenderToBuffer("a.wav", m, t.data(), static_cast<int>(t.size()), buf.data(),
                                          static_cast<int>(buf.size()));
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf.data())));
    EXPECT_LE(n, size);
    return buf.data();
}

_AUDIOCUETRACK track(const char* title, double begin, double start) {
    _AUDIOCUETRACK t{};
    std::snprintf(t.title, sizeof t.title, "%s", title);
    t.begin = begin;
    t.start = start;
    t.pregap = start - begin;
    t.length = -1;
    return t;
}

} // namespace

TEST(CueSheet, IsValidLooksAtBufferAndFirstByte) {
    std::string sheet = "TITLE \"x\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    sheet.resize(90, ' ');
    sheet[89] = '\n';
    std::vector<char> buf(100, '\0');
    std::memcpy(buf.data(), sheet.data(), sheet.size());
    EXPECT_EQ(AUDIOCUE_IsValid(buf.data(), 100), 0);
    EXPECT_EQ(AUDIOCUE_IsValid(buf.data(), 92), 1);
    EXPECT_EQ(AUDIOCUE_IsValid(("\xEF\xBB\xBF" + sheet).c_str(), 93), 0);
    EXPECT_EQ(AUDIOCUE_IsValid(("\n" + sheet).c_str(), 91), 0);
    EXPECT_EQ(AUDIOCUE_IsValid("HELLO world\n", 12), 0);
    EXPECT_EQ(AUDIOCUE_IsValid(nullptr, 12), 0);
}

TEST(CueSheet, TracksWithAndWithoutPregap) {
    const auto t = tracksOf("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"P\"\n"
                            "    INDEX 00 00:02:00\n    INDEX 01 00:04:00\n");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(t[0].title, "Track 1");
    EXPECT_EQ(t[0].begin, t[0].start);
    EXPECT_EQ(t[0].pregap, 0);
    EXPECT_STREQ(t[1].title, "Two");
    EXPECT_STREQ(t[1].performer, "P");
    EXPECT_STREQ(t[1].file, "a.wav");
    EXPECT_NEAR(t[1].begin, 2.0, 1e-9);
    EXPECT_NEAR(t[1].pregap, 2.0, 1e-9);
    EXPECT_NEAR(t[1].start, 4.0, 1e-9);
    EXPECT_LT(t[1].length, 0);
    const std::string text = render(t);
    EXPECT_EQ(text, "FILE \"a.wav\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Track 1\"\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 00:02:00\n    INDEX 01 00:04:00\n");
}

TEST(CueSheet, RecorderBoxTimestamps) {
    const std::string sheet = "REM RECORDED_BY \"Rekordbox-DJ\"\nFILE \"a.wav\" WAVE\n"
                              "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    INDEX 01 01:02:03\n"
                              "  TRACK 03 AUDIO\n    INDEX 01 01:03:00\n";
    auto t = tracksOf(sheet);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_NEAR(t[1].start, 3723, 1e-9);
    EXPECT_NEAR(t[0].length, 3723, 1e-9);
    EXPECT_NEAR(t[1].length, 3780 - 3723, 1e-9);
    EXPECT_EQ(t[2].length, -1);
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.cuesheet.reinterpert_recorderbox_dj_timestamps=%d", 0);
    t = tracksOf(sheet);
    ZKSETTINGS_DeleteEx(nullptr, "libmirva.cuesheet.reinterpert_recorderbox_dj_timestamps");
    EXPECT_NEAR(t[1].start, 62 + 3 / 75.0, 1e-9);
}

TEST(CueSheet, RenderTimesCarryAndQuotes) {
    std::vector<_AUDIOCUETRACK> t = {track("say \"hi\"", 61.5, 61.5), track("b", 2.9999, 2.9999)};
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "The \"Album\"");
    AUDIOMETADATA_SetGenre(m, "Rock");
    const std::string text = render(t, m);
    EXPECT_EQ(text, "TITLE \"The 'Album'\"\nREM GENRE \"Rock\"\nFILE \"a.wav\" BINARY\n"
                    "  TRACK 01 AUDIO\n    TITLE \"say 'hi'\"\n    INDEX 01 01:01:38\n"
                    "  TRACK 02 AUDIO\n    TITLE \"b\"\n    INDEX 01 00:03:00\n");
    // The rendered sheet parses back, title and all.
    const auto back = tracksOf(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].title, "say 'hi'");
    EXPECT_NEAR(back[1].start, 3.0, 1e-9);
    _AUDIOMETADATA* got = AUDIOMETADATA_Create();
    EXPECT_EQ(AUDIOCUE_ExtractMetadata(text.c_str(), got), 1);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(got), "The 'Album'");
    AUDIOMETADATA_Destroy(got);
    AUDIOMETADATA_Destroy(m);
    // A short buffer truncates quietly and stays terminated.
    char small[20];
    EXPECT_EQ(AUDIOCUE_RenderToBuffer("a.wav", nullptr, t.data(), 2, small, sizeof small), 19);
    EXPECT_EQ(std::strlen(small), 19u);
}

// cuebreakpoints and cueprint read our sheets the same way we do.
TEST(CueSheet, CueToolsReadOurSheets) {
    std::vector<_AUDIOCUETRACK> t = {track("One", 0, 0), track("Two", 58.5, 61.5), track("Three", 125.2, 125.2)};
    TempDir dir;
    const std::string path = dir.file("a.cue");
    writeText(path, render(t));
    EXPECT_EQ(run("cuebreakpoints '" + path + "' 2>&1"), "1:01.38\n2:05.15\n");
    EXPECT_EQ(run("cuebreakpoints --prepend-gaps '" + path + "' 2>&1"), "0:58.38\n2:05.15\n");
    const std::string titles = run("cueprint -t '%t\\n' '" + path + "' 2>&1");
    EXPECT_EQ(titles, "One\nTwo\nThree\n");
}

TEST(CueSheet, FilterReadsMarkersOrRegions) {
    TempDir dir;
    const std::string path = dir.file("a.cue");
    writeText(path, kThree);
    auto got = labeltest::readFile("CUESHEET", path);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].label, "One");
    EXPECT_EQ(got[1].label, "Track 2");
    EXPECT_EQ(got[2].label, "Three");
    EXPECT_NEAR(got[2].begin, 61 + 38 / 75.0, 1e-9);
    for (const Got& g : got)
        EXPECT_EQ(g.length, 0);
    got = labeltest::readFile("CUESHEET", path, "prefer_regions=1");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0].length, 10, 1e-9);
    EXPECT_GT(got[2].length, 1e99);

    writeText(path, "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n");
    got = labeltest::readFile("CUESHEET", path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].begin, 12, 1e-9);
    EXPECT_NE(got[0].length, 0);

    // Into a signal, the region without a known end runs to the end of the audio.
    writeText(path, kThree);
    SignalPtr s = makeSignal(100);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "CUESHEET[prefer_regions=1]", 0), 1);
    const auto top = listed(s.get());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_NEAR(AUDIOREGION_End(top[2]), 100, 1e-6);
}

TEST(CueSheet, ProbeUsesCompleteLines) {
    _AUDIOREGIONFILTER* f = filter("CUESHEET");
    std::string text = "TITLE \"x\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    while (text.size() < 8190)
        text += "REM COMMENT \"padding padding padding\"\n";
    text += "REM COMMENT \"this line is cut by the probe window and goes on past it\"\n";
    ASSERT_GT(text.size(), 8192u);
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, text.data(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(f->probe(s), 1);
    ZKIO_CloseFile(s);
    for (const std::string& bad : {std::string("no newline"), std::string("\xEF\xBB\xBFTITLE \"x\"\n"),
                                   std::string("TITLE \"x\"\n\0\0\0garbage\n", 22)}) {
        s = ZKIO_CreateMemoryStream(nullptr, bad.data(), static_cast<int64_t>(bad.size()));
        EXPECT_EQ(f->probe(s), 0);
        ZKIO_CloseFile(s);
    }
}

TEST(CueSheet, SidecarNaming) {
    _AUDIOREGIONFILTER* f = filter("CUESHEET");
    TempDir dir;
    const std::string audio = dir.file("song.wav");
    writeText(audio, "x");
    writeText(dir.file("song.cuesheet"), kThree);
    char out[1024];
    ASSERT_EQ(f->makeFileName(audio.c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir.file("song.cuesheet"));
    EXPECT_EQ(f->makeFileName(("stream://" + audio + "|audio-offset=10").c_str(), out, sizeof out), 0);
    EXPECT_EQ(AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "CUESHEET"), nullptr);
    EXPECT_EQ(f->addTrack(nullptr, "default"), 0);
    EXPECT_EQ(f->addTrack(nullptr, "other"), -1);
}

TEST(CueSheet, HostileSheets) {
    std::string many = "FILE \"a.wav\" WAVE\n";
    for (int i = 1; i <= 1000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", i, i / 60, i % 60);
        many += line;
    }
    const std::vector<std::string> inputs = {
        many, std::string("\x00\x01\x02\xFF\xFE", 5), "TRACK", "FILE \"" + std::string(10000, 'x') + "\" WAVE\n",
        "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 99:99:99\n", "TITLE \"unterminated\n"};
    TempDir dir;
    for (const std::string& in : inputs) {
        const std::string path = dir.file("h.cue");
        writeText(path, in);
        _AUDIOREGIONFILTER* f = filter("CUESHEET");
        void* r = f->openFile(path.c_str(), "");
        const auto got = drain(f, r);
        EXPECT_LE(got.size(), 1000u);
        (void)AUDIOCUE_IsValid(in.c_str(), static_cast<int>(in.size()));
    }
}

TEST(CueSheet, OversizedSheetIsRefused) {
    TempDir dir;
    const std::string path = dir.file("big.cue");
    std::string text = kThree;
    text.append(5 << 20, ' ');
    text += "\n";
    writeText(path, text);
    _AUDIOREGIONFILTER* f = filter("CUESHEET");
    EXPECT_EQ(f->openFile(path.c_str(), ""), nullptr);
}
