#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/region_fixture.h"
#include "support/region_io_fixture.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionfilter.h"

using namespace regiontest;
using namespace regioniotest;

namespace {

// Every region of the signal, children included, by UUID.
std::map<std::string, _AUDIOREGION*> byUuid(_AUDIOSIGNAL* s) {
    std::map<std::string, _AUDIOREGION*> out;
    const int n = AUDIOSIGNAL_CountRegionsEx(s, nullptr, 0, INT32_MAX, false);
    std::vector<_AUDIOREGION*> all(static_cast<size_t>(std::max(n, 0)));
    all.resize(static_cast<size_t>(
        std::max(0, AUDIOSIGNAL_GetRegionsEx(s, all.data(), n, nullptr, 0, INT32_MAX, false))));
    for (_AUDIOREGION* r : all)
        out[AUDIOREGION_GetUUID(r)] = r;
    return out;
}

_AUDIOREGION* insert(_AUDIOSIGNAL* s, double b, double e, int track, int parentTrack, const char* label,
                     int channel) {
    _AUDIOREGION* r = region(b, e, track, label);
    AUDIOREGION_SetComment(r, (std::string("about ") + label).c_str());
    if (channel != -1) AUDIOREGION_SetChannel(r, channel);
    if (parentTrack >= 0) AUDIOREGION_SetHasParent(r, true);
    EXPECT_EQ(AUDIOSIGNAL_InsertRegionEx(s, r, track, parentTrack, false, b), 1) << label;
    return r;
}

// The regions of a list read, in file order.
std::vector<_AUDIOREGION*> items(_ZKLIST* list) {
    std::vector<_AUDIOREGION*> out;
    for (int64_t i = 0; list && i < ZKLIST_Count(list); ++i)
        out.push_back(static_cast<_AUDIOREGION*>(ZKLIST_GetAt(list, i)));
    return out;
}

} // namespace

TEST(RegionJson, RoundTripKeepsTracksAndRegions) {
    TempDir dir;
    const std::string path = dir.file("take.json");
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_sentences", "Sentences", 0, 0), 1);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_words", "Words", 0, 0), 2);
    ASSERT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), 2),
                                          AUDIOSIGNAL_GetRegionTrack(s.get(), 1)),
              1);
    AUDIOCUSTOMTRACK_SetRegionColor("rt_words", 0xFF336699u);

    _AUDIOREGION* a = insert(s.get(), 1, 5, 1, -1, "a", 0);
    _AUDIOREGION* b = insert(s.get(), 1, 3, 2, 1, "b", -1);
    _AUDIOREGION* d = insert(s.get(), 6, 9, 0, -1, "d", 1);
    const std::string ua = AUDIOREGION_GetUUID(a), ub = AUDIOREGION_GetUUID(b), ud = AUDIOREGION_GetUUID(d);

    ASSERT_EQ(AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), "JSON", 0), 1);
    // Valid JSON with the documented shape, checked by an independent parser.
    EXPECT_TRUE(jqHolds(path, ".annotations.tracks | length == 3"));
    EXPECT_TRUE(jqHolds(path, ".annotations.regions | length == 3"));
    EXPECT_TRUE(jqHolds(path,
                        ".annotations.tracks[2] | .uniqid == \"rt_words\" and .linked_to == \"rt_sentences\""
                        " and .color_hint == 4281558681"));
    EXPECT_TRUE(jqHolds(path, "[.annotations.regions[] | select(.label == \"a\")][0].channel == 0"));
    EXPECT_TRUE(
        jqHolds(path, "[.annotations.regions[] | select(.label == \"b\")][0] | has(\"channel\") | not"));

    SignalPtr t = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(t.get(), path.c_str(), "JSON", 0), 1);
    const int words = AUDIOSIGNAL_FindRegionTrackIndex(t.get(), "rt_words");
    const int sentences = AUDIOSIGNAL_FindRegionTrackIndex(t.get(), "rt_sentences");
    ASSERT_GE(words, 1);
    ASSERT_GE(sentences, 1);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(AUDIOSIGNAL_GetRegionTrack(t.get(), words)), "Words");
    EXPECT_EQ(AUDIOSIGNAL_GetLinkedToIndex(t.get(), AUDIOSIGNAL_GetRegionTrack(t.get(), words)), sentences);

    auto got = byUuid(t.get());
    ASSERT_EQ(got.size(), 3u);
    struct Want {
        std::string uuid;
        const char* label;
        double begin, end;
        int track, channel;
    };
    // A sole child fills its parent in the tree, so b spans what the source signal says.
    const Want wants[] = {{ua, "a", 1, 5, sentences, 0},
                          {ub, "b", AUDIOREGION_Begin(b), AUDIOREGION_End(b), words, -1},
                          {ud, "d", 6, 9, 0, 1}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.label);
        ASSERT_TRUE(got.count(w.uuid));
        _AUDIOREGION* r = got[w.uuid];
        EXPECT_STREQ(AUDIOREGION_GetLabel(r), w.label);
        EXPECT_EQ(std::string(AUDIOREGION_GetComment(r)), std::string("about ") + w.label);
        EXPECT_SPAN(r, w.begin, w.end);
        EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), w.track);
        EXPECT_EQ(AUDIOREGION_GetChannel(r), w.channel);
        EXPECT_TRUE(AUDIOREGION_IsSaved(r));
        EXPECT_FALSE(AUDIOREGION_HasChanges(r));
    }
    // The child is back under its parent.
    ASSERT_NE(got[ub]->parent, nullptr);
    EXPECT_EQ(std::string(AUDIOREGION_GetUUID(got[ub]->parent)), ua);
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(t.get(), 7), 0);
}

TEST(RegionJson, TrackUniqIdWinsOverTrackIndex) {
    TempDir dir;
    const std::string path = dir.file("tracks.json");
    writeText(path, R"({"annotations": {"tracks": [{"uniqid": "default", "label": "d"},
        {"uniqid": "first", "label": "f"}, {"uniqid": "second", "label": "s"}],
      "regions": [
        {"track_index": 0, "track_uniqid": "second", "label": "by id", "begin": 1, "length": 1},
        {"track_index": 1, "track_uniqid": "nobody", "label": "by index", "begin": 2, "length": 1},
        {"track_index": 1, "label": "no id", "begin": 3, "length": 0.5},
        {"track_index": 40, "label": "beyond the maps", "begin": 4, "length": 1},
        {"track_index": 0, "label": "marker", "begin": 5, "length": 0}]}})");
    _ZKLIST* list = AUDIO_ReadRegionsEx(nullptr, path.c_str(), "JSON", 0);
    ASSERT_NE(list, nullptr);
    const auto rs = items(list);
    ASSERT_EQ(rs.size(), 4u); // the region on track 40 is left out
    const struct {
        const char* label;
        int track;
    } want[] = {{"by id", 2}, {"by index", 1}, {"no id", 1}, {"marker", 0}};
    for (size_t i = 0; i < rs.size(); ++i) {
        EXPECT_STREQ(AUDIOREGION_GetLabel(rs[i]), want[i].label);
        EXPECT_EQ(AUDIOREGION_GetTrackIndex(rs[i]), want[i].track) << want[i].label;
    }
    EXPECT_EQ(AUDIOREGION_Kind(rs[3]) & 3u, unsigned(AUDIOREGION_KIND_MARKER));
    EXPECT_EQ(AUDIO_DeleteRegionsList(list), 1);
}

TEST(RegionJson, TrackPropertiesAsText) {
    TempDir dir;
    const std::string path = dir.file("props.json");
    writeText(path, R"({"annotations": {"tracks": [
        {"uniqid": "a", "use_as_linked_default": "0", "font_size": 12.5, "num_lines": 3, "color_hint": 4294967295},
        {"uniqid": "b", "use_as_linked_default": 1, "font_size": 12, "num_lines": 2.5, "is_master_track": true},
        {"uniqid": "c", "use_as_linked_default": true, "font_size": "big", "color_hint": "12"}]}})");
    void* reader = JSonRegionFilter.openFile(path.c_str(), "");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(JSonRegionFilter.countTracks(reader), 3);
    EXPECT_EQ(JSonRegionFilter.countRegions(reader), 0); // no "regions" member
    struct Case {
        int track, property;
        const char* text; // null: no property
    };
    const Case cases[] = {
        {0, AUDIOREGIONFILTER_PROP_LINKEDDEFAULT, nullptr},
        {1, AUDIOREGIONFILTER_PROP_LINKEDDEFAULT, "1"},
        {2, AUDIOREGIONFILTER_PROP_LINKEDDEFAULT, "1"},
        {0, AUDIOREGIONFILTER_PROP_FONTSIZE, "12.5"},
        {1, AUDIOREGIONFILTER_PROP_FONTSIZE, "12"},
        {2, AUDIOREGIONFILTER_PROP_FONTSIZE, "big"},
        {0, AUDIOREGIONFILTER_PROP_NUMLINES, "3"},
        {1, AUDIOREGIONFILTER_PROP_NUMLINES, nullptr},
        {0, AUDIOREGIONFILTER_PROP_COLOR, "4294967295"},
        {2, AUDIOREGIONFILTER_PROP_COLOR, "12"},
        {1, AUDIOREGIONFILTER_PROP_MASTER, "1"},
        {0, AUDIOREGIONFILTER_PROP_MASTER, nullptr},
        {0, AUDIOREGIONFILTER_PROP_LABEL, nullptr},
        {0, AUDIOREGIONFILTER_PROP_FILETYPE, nullptr},
        {5, AUDIOREGIONFILTER_PROP_UNIQID, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " property " << c.property);
        char buf[AUDIOREGIONFILTER_PROP_SIZE] = "untouched";
        const int got = JSonRegionFilter.getTrackProperty(reader, c.track, c.property, buf, sizeof buf);
        EXPECT_EQ(got, c.text ? 1 : 0);
        if (c.text) {
            EXPECT_STREQ(buf, c.text);
        }
    }
    _AUDIOREGION* r = reinterpret_cast<_AUDIOREGION*>(1);
    EXPECT_EQ(JSonRegionFilter.readRegion(reader, &r), 1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(JSonRegionFilter.closeReader(reader), 1);
}

TEST(RegionJson, WriterPropertiesAndRefusals) {
    TempDir dir;
    const std::string path = dir.file("w.json");
    void* w = JSonRegionFilter.createFile(path.c_str(), "numregionshint=2");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(JSonRegionFilter.addTrack(w, "one"), 0);
    EXPECT_EQ(JSonRegionFilter.addTrack(w, "two"), 1);
    EXPECT_EQ(JSonRegionFilter.setTrackProperty(w, 0, AUDIOREGIONFILTER_PROP_LINKEDDEFAULT, "0"), 1);
    EXPECT_EQ(JSonRegionFilter.setTrackProperty(w, 1, AUDIOREGIONFILTER_PROP_LINKEDDEFAULT, "1"), 1);
    EXPECT_EQ(JSonRegionFilter.setTrackProperty(w, 1, AUDIOREGIONFILTER_PROP_FONTSIZE, "12.5"), 1);
    EXPECT_EQ(JSonRegionFilter.setTrackProperty(w, 1, AUDIOREGIONFILTER_PROP_COLOR, "255"), 1);
    EXPECT_EQ(JSonRegionFilter.setTrackProperty(w, 2, AUDIOREGIONFILTER_PROP_LABEL, "x"), 0);
    RegionPtr r(region(1, 2));
    EXPECT_EQ(JSonRegionFilter.writeRegion(w, 1, r.get()), 1);
    EXPECT_EQ(JSonRegionFilter.writeRegion(w, 2, r.get()), 0); // no such track
    ASSERT_EQ(JSonRegionFilter.closeWriter(w), 1);
    EXPECT_TRUE(jqHolds(path, ".annotations.tracks[0] | has(\"use_as_linked_default\") | not"));
    EXPECT_TRUE(jqHolds(path,
                        ".annotations.tracks[1] | .use_as_linked_default == true and .font_size == 12.5 and "
                        ".color_hint == 255"));
    EXPECT_TRUE(jqHolds(path, ".annotations.regions | length == 1 and .[0].track_uniqid == \"two\""));
}

TEST(RegionJson, BadFilesFailCleanly) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        int answer;  // of the read into a signal
        int regions; // inserted
    };
    std::string many = R"({"annotations": {"tracks": [)";
    for (int i = 0; i < 25; ++i)
        many += std::string(i ? "," : "") + R"({"uniqid": "t)" + std::to_string(i) + R"(", "label": "t"})";
    many += R"(], "regions": [{"track_index": 0, "begin": 1, "length": 1}]}})";
    const Case cases[] = {
        {"not json", "this is not JSON", 0, 0},
        {"no annotations", R"({"regions": []})", 0, 0},
        {"annotations not an object", R"({"annotations": [1, 2]})", 0, 0},
        {"25 tracks", many.c_str(), 0, 0},
        {"track without label", R"({"annotations": {"tracks": [{"uniqid": "x"}], "regions": []}})", 0, 0},
        {"wrong types",
         R"({"annotations": {"tracks": 5, "regions": [{"label": 5, "begin": "x", "length": true,
            "uuid": 7, "channel": "2", "has_parent": "yes"}]}})",
         1, 0},
        {"no regions", R"({"annotations": {}})", 1, 0},
        {"past the end", R"({"annotations": {"regions": [{"begin": 8, "length": 100}]}})", 1, 1},
        {"linked to itself",
         R"({"annotations": {"tracks": [{"uniqid": "self", "label": "s", "linked_to": "self"}],
            "regions": [{"track_index": 0, "begin": 1, "length": 1}]}})",
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.json");
        writeText(path, c.text);
        SignalPtr s = makeSignal(10);
        EXPECT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), path.c_str(), "JSON", 0), c.answer);
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), c.regions);
        if (std::string(c.name) == "past the end") {
            _AUDIOREGION* r = AUDIOSIGNAL_FindFirstRegion(s.get(), 0, false);
            ASSERT_NE(r, nullptr);
            EXPECT_SPAN(r, 8, 10);
        }
        if (std::string(c.name) == "linked to itself") {
            const int i = AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "self");
            ASSERT_GE(i, 0);
            EXPECT_EQ(AUDIOSIGNAL_GetLinkedToIndex(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), i)), -1);
        }
    }
}

TEST(RegionJson, WriteSelections) {
    TempDir dir;
    SignalPtr s = makeSignal(10);
    ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "ws_notes", "Notes", 0, 0), 1);
    const std::string path = dir.file("sel.json");
    // A single-track write of a signal without regions answers 1 and writes nothing.
    EXPECT_EQ(
        AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), "JSON[track=ws_notes]", 0),
        1);
    EXPECT_FALSE(std::filesystem::exists(path));

    insert(s.get(), 1, 2, 0, -1, "apple", -1);  // comment "about apple"
    insert(s.get(), 3, 4, 0, -1, "banana", -1); // comment "about banana"
    insert(s.get(), 5, 6, 1, -1, "cherry", -1); // on the notes track
    AUDIOSIGNAL_AddMarker(s.get(), "mark", 7.0);
    struct Case {
        const char* format;
        int32_t flags;
        const char* labels; // jq array of the labels written, in order of begin
    };
    const Case cases[] = {
        {"JSON[filter_text=nan]", 0, R"(["banana"])"},
        {"JSON[filter_text=about]", 0, R"(["apple","banana","cherry"])"},
        {"JSON[track=ws_notes]", 0, R"(["cherry"])"},
        {"JSON", AUDIOREGION_WRITE_MARKERS | AUDIOREGION_WRITE_EXPORT, R"(["mark"])"},
        {"JSON", AUDIOREGION_WRITE_EXPORT, R"(["apple","banana","cherry","mark"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::filesystem::remove(path);
        ASSERT_EQ(
            AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, path.c_str(), c.format, c.flags), 1);
        EXPECT_TRUE(
            jqHolds(path, std::string("[.annotations.regions | sort_by(.begin)[] | .label] == ") + c.labels));
    }
    // A file type no track has is refused unless exporting.
    EXPECT_EQ(AUDIOSIGNAL_WriteRegions(s.get(), 3, path.c_str(), "JSON", 0), 0);
}

TEST(RegionJson, ChaptersFromTrackZero) {
    SignalPtr empty = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_WriteRegionsToChaptersMetadata(empty.get(), 19, 0),
              AUDIOSIGNAL_Metadata(empty.get()));

    SignalPtr s = makeSignal(10);
    insert(s.get(), 6, 7, 0, -1, "third", -1);
    insert(s.get(), 1, 2, 0, -1, "first", -1);
    insert(s.get(), 3, 4, 0, -1, "second", -1);
    _AUDIOMETADATA* m = AUDIOSIGNAL_WriteRegionsToChaptersMetadata(s.get(), 19, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m, AUDIOSIGNAL_Metadata(s.get()));
    EXPECT_EQ(AUDIOMETADATA_GetChaperLastIndex(m), 3u);
    const char* names[] = {"first", "second", "third"};
    for (unsigned i = 1; i <= 3; ++i) {
        double t = -1;
        EXPECT_STREQ(AUDIOMETADATA_GetChapter(m, i, &t), names[i - 1]);
    }
    AUDIOMETADATA_Destroy(m);
    EXPECT_FALSE(AUDIOREGION_HasChanges(AUDIOSIGNAL_FindFirstRegion(s.get(), 0, false)));
}
