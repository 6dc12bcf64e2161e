#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "support/label_fixture.h"
#include "zavosignal/audio_regiontrack.h"

using namespace labeltest;
using namespace regioniotest;
using namespace regiontest;

TEST(RegionRttm, SpeakersBecomeTracksInOrderOfAppearance) {
    _AUDIOREGIONFILTER* f = filter("RTTM");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("a.rttm");
    writeText(path, "SPEAKER take 1 0.5 1.25 <NA> <NA> B <NA> <NA>\n"
                    "SPEAKER take 1 2.0 0.5 <NA> <NA> A\n"
                    "SPEAKER take 1 3.0 0.5 <NA> <NA> B 0.9 <NA>\r\n"
                    "LEXEME take 1 3.0 0.5 word <NA> B <NA> <NA>\n"
                    "SPEAKER take 1 9.0 0.5 <NA> <NA> C <NA> <NA>\n");
    void* r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countTracks(r), 2);
    EXPECT_EQ(f->countRegions(r), 3);
    char buf[256];
    ASSERT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_LABEL, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "B");
    ASSERT_EQ(RGN_ReadExtraTrackUniqId(r, 0, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "rttm_B");
    ASSERT_EQ(RGN_ReadExtraTrackLabel(r, 1, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "A");
    EXPECT_EQ(RGN_ReadExtraTrackLabel(r, 2, buf, sizeof buf), 0);
    EXPECT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_LINKEDTO, buf, sizeof buf), 0);
    const auto got = drain(f, r);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].label, "SPEAKER");
    EXPECT_EQ(got[0].comment, "B");
    EXPECT_NEAR(got[0].begin, 0.5, 1e-12);
    EXPECT_NEAR(got[0].length, 1.25, 1e-12);
    EXPECT_EQ(got[0].track, 0);
    EXPECT_EQ(got[1].track, 1);
    EXPECT_EQ(got[2].track, 0);
}

TEST(RegionRttm, RoundTripThroughSignal) {
    TempDir dir;
    SignalPtr s = makeSignal(20);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rttm_alice", "alice", 0, 0), 1);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "bob", "Bob", 0, 0), 2);
    for (auto [b, e, t] : {std::tuple{1.0, 2.5, 1}, {3.0, 4.0, 2}, {5.0, 5.0, 2}}) {
        _AUDIOREGION* r = region(b, e, t, "x");
        AUDIOSIGNAL_InsertRegionEx(s.get(), r, t, -1, false, b);
    }
    const std::string path = dir.file("my take.rttm");
    ASSERT_EQ(AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), "RTTM", 0), 1);
    const std::string text = readText(path);
    EXPECT_NE(text.find("SPEAKER my_take 0 1.000000 1.500000 <NA> <NA> alice <NA> <NA>\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("SPEAKER my_take 0 3.000000 1.000000 <NA> <NA> bob <NA> <NA>\n"), std::string::npos) << text;

    SignalPtr t = makeSignal(20);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(t.get(), path.c_str(), "RTTM", 0), 1);
    const int alice = AUDIOSIGNAL_FindRegionTrackIndex(t.get(), "rttm_alice");
    ASSERT_GT(alice, 0);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(AUDIOSIGNAL_GetRegionTrack(t.get(), alice)), "alice");
}

TEST(RegionRttm, ZeroLengthRegionWritesZeroDuration) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "RTTM");
    ASSERT_NE(f, nullptr);
    TempDir dir;
    const std::string path = dir.file("m.rttm");
    void* w = f->createFile(path.c_str(), "");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f->addTrack(w, "RTTM_carol"), 0);
    _AUDIOREGION* r = region(2, 2, 0, "m");
    EXPECT_EQ(f->writeRegion(w, 0, r), 1);
    EXPECT_EQ(f->writeRegion(w, 1, r), 0); // no such writer track
    AUDIOREGION_Dispose(&r);
    ASSERT_EQ(f->closeWriter(w), 1);
    EXPECT_EQ(readText(path), "SPEAKER m 0 2.000000 0.000000 <NA> <NA> carol <NA> <NA>\n");
    // Read back it is a marker, which the signal keeps only on track 0.
    SignalPtr s = makeSignal(10);
    AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "RTTM", 0);
    EXPECT_EQ(AUDIOSIGNAL_CountRegionsEx(s.get(), nullptr, 0, INT32_MAX, false), 0);
}

TEST(RegionRttm, WriterFailuresAreReported) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "RTTM");
    EXPECT_EQ(f->createFile("/nonexistent-folder/x.rttm", ""), nullptr);
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    void* w = f->createFile("/dev/full", "");
    ASSERT_NE(w, nullptr);
    f->addTrack(w, "a");
    _AUDIOREGION* r = region(0, 1, 0, "x");
    f->writeRegion(w, 0, r);
    AUDIOREGION_Dispose(&r);
    EXPECT_EQ(f->closeWriter(w), 0);
}

TEST(RegionRttm, ProbeAndHostileInput) {
    _AUDIOREGIONFILTER* f = filter("RTTM");
    for (auto [text, want] : std::vector<std::pair<std::string, int>>{
             {"SPEAKER x 1 0 1 <NA> <NA> a\n", 1}, {"  \nSPEAKER", 1}, {"LEXEME x", 0}, {"", 0}}) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, text.data(), static_cast<int64_t>(text.size()));
        EXPECT_EQ(f->probe(s), want) << text;
        ZKIO_CloseFile(s);
    }
    const std::vector<std::string> bad = {
        std::string(10000, 'S'),
        "SPEAKER x 1 0 1 <NA> <NA> " + std::string(10000, 'n') + "\nSPEAKER x 1 0 1 <NA> <NA> b\n",
        std::string("SPEAKER x 1 0 1 <NA> <NA> a\0b\n", 30),
        "SPEAKER x 99999999999 0 1 <NA> <NA> a\n",
        "SPEAKER x 1 nan 1 <NA> <NA> a\n",
        "SPEAKER x 1 0 -1 <NA> <NA> a\n",
        "SPEAKER\nx 1 0 1 <NA> <NA> a\n"};
    for (const std::string& text : bad) {
        const auto got = labeltest::readText("RTTM", text);
        EXPECT_LE(got.size(), 2u);
        for (const Got& g : got)
            EXPECT_LE(g.comment.size(), 1023u);
    }
    EXPECT_EQ(labeltest::readText("RTTM", bad[3]).size(), 0u);
    EXPECT_EQ(labeltest::readText("RTTM", bad[6]).size(), 0u);
}

namespace {

std::string part(const char* speaker, int channel, double b, double e, const char* text, const char* id = nullptr,
                 const char* type = "text") {
    std::string p = "{\"type\":\"" + std::string(type) + "\",";
    if (speaker) p += "\"speaker\":\"" + std::string(speaker) + "\",";
    if (channel >= 0) p += "\"channel\":" + std::to_string(channel) + ",";
    if (id) p += "\"_id\":\"" + std::string(id) + "\",";
    return p + "\"displayText\":\"" + text + "\",\"begin\":" + std::to_string(b) + ",\"end\":" + std::to_string(e) +
           "}";
}

std::vector<std::string> labels(const std::string& doc) {
    TempDir dir;
    const std::string path = dir.file("a.vrddoc");
    writeText(path, doc);
    _AUDIOREGIONFILTER* f = filter("VRDDOC");
    void* r = f->openFile(path.c_str(), "");
    std::vector<std::string> out;
    if (!r) return out;
    char buf[256];
    for (int i = 0; i < f->countTracks(r); ++i)
        if (f->getTrackProperty(r, i, AUDIOREGIONFILTER_PROP_LABEL, buf, sizeof buf)) out.emplace_back(buf);
    f->closeReader(r);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(RegionVrdDoc, TrackLabels) {
    using V = std::vector<std::string>;
    EXPECT_EQ(labels("{\"parts\":[" + part("ann", 0, 0, 1, "a") + "," + part("ann", 1, 1, 2, "b") + "]}"),
              (V{"channel 0", "channel 1"}));
    EXPECT_EQ(labels("{\"parts\":[" + part("alice", 0, 0, 1, "a") + "," + part("bob", 0, 1, 2, "b") + "]}"),
              (V{"alice", "bob"}));
    EXPECT_EQ(labels("{\"parts\":[" + part("alice", 0, 0, 1, "a") + "," + part("bob", 1, 1, 2, "b") + "]}"),
              (V{"alice (ch 0)", "bob (ch 1)"}));
    EXPECT_EQ(labels("{\"parts\":[" + part(nullptr, -1, 0, 1, "a") + "]}"), (V{"part"}));
}

TEST(RegionVrdDoc, ReadsTextPartsWithIds) {
    TempDir dir;
    const std::string path = dir.file("a.vrddoc");
    const char* hex = "0123456789abcdef0123456789ABCDEF";
    writeText(path, "{\"parts\":[" + part("alice", 0, 0.5, 1.5, "hi", hex, "TEXT") + "," +
                        part("bob", 0, 2, 3, "ignored", nullptr, "noise") + "," + part("bob", 0, 4, 5, "yo") + "]}");
    const auto got = labeltest::readFile("VRDDOC", path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].label, "alice");
    EXPECT_EQ(got[0].comment, "hi");
    EXPECT_EQ(got[0].uuid, "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_NEAR(got[0].begin, 0.5, 1e-9);
    EXPECT_NEAR(got[0].length, 1.0, 1e-9);
    EXPECT_EQ(got[1].label, "bob");
    EXPECT_EQ(got[1].uuid.size(), 36u);
    EXPECT_NE(got[1].uuid, got[0].uuid);
    EXPECT_NE(got[0].track, got[1].track);

    // Without a speaker the channel goes onto the region.
    writeText(path, "{\"parts\":[" + part(nullptr, 1, 0, 1, "a") + "," + part(nullptr, 0, 1, 2, "b") + "]}");
    const auto chans = labeltest::readFile("VRDDOC", path);
    ASSERT_EQ(chans.size(), 2u);
    EXPECT_EQ(chans[0].channel, 1);
    EXPECT_EQ(chans[0].label, "channel 1");
}

TEST(RegionVrdDoc, ProbeAndBadDocuments) {
    _AUDIOREGIONFILTER* f = filter("VRDDOC");
    const std::vector<std::pair<std::string, int>> probes = {
        {"{\"parts\":[" + part("a", 0, 0, 1, "x") + "]}", 1},
        {"{\"parts\":[{\"type\":\"other\"}," + part("a", 0, 0, 1, "x") + "]}", 1},
        {"{\"parts\":[{\"type\":\"text\",\"begin\":0,\"end\":1}]}", 0},
        {"{\"parts\":[5]}", 0},
        {"{\"parts\":{}}", 0},
        {"[1,2]", 0},
        {std::string("\0\0binary", 8), 0},
    };
    for (const auto& [text, want] : probes) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, text.data(), static_cast<int64_t>(text.size()));
        EXPECT_EQ(f->probe(s), want) << text;
        ZKIO_CloseFile(s);
    }
    TempDir dir;
    const std::string path = dir.file("b.vrddoc");
    writeText(path, "{\"parts\":\"no\"}");
    EXPECT_EQ(f->openFile(path.c_str(), ""), nullptr);
    // 65 labels: the 65th part's label is not held and reading stops there.
    std::string doc = "{\"parts\":[";
    for (int i = 0; i < 65; ++i)
        doc += (i ? "," : "") + part(("s" + std::to_string(100 + i)).c_str(), 0, i, i + 1, "t");
    doc += "]}";
    writeText(path, doc);
    void* r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countTracks(r), 64);
    int delivered = 0;
    int answer = 1;
    for (;;) {
        _AUDIOREGION* region = nullptr;
        answer = f->readRegion(r, &region);
        if (answer != 1 || !region) break;
        ++delivered;
        AUDIOREGION_Dispose(&region);
    }
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(delivered, 64);
    f->closeReader(r);
    // The framework refuses more than 24 tracks.
    SignalPtr s = makeSignal(100);
    EXPECT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "VRDDOC", 0), 0);
    EXPECT_EQ(AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "VRDDOC"), nullptr);
}
