// Custom tracks and track templates of documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_ZAVOAUDIO* document(int channels = 1) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=%d", channels);
    std::vector<float> v(8000 * static_cast<size_t>(channels), 0.1f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), 8000);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

std::string undoLabel(_ZAVOAUDIO* h) {
    char buf[128] = {0};
    return ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf) ? buf : "";
}

std::string error(int (*f)(const char*, char*, int), const std::string& file) {
    char buf[256] = "x";
    f(file.c_str(), buf, sizeof buf);
    return buf;
}

} // namespace

TEST(Tracks, EdgeCases) {
    // The 25th track is refused and leaves no undo step.
    {
        _ZAVOAUDIO* h = document();
        for (int i = 1; i < 24; ++i)
            ASSERT_TRUE(
                ZAVOAUDIO_AddCustomTrackEx(h, ("trk_many_" + std::to_string(i)).c_str(), "t", nullptr));
        const int steps = ZAVOUNDO_UndoCount(h);
        EXPECT_FALSE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_many_24", "t", nullptr));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps);
        // Adding a known id changes nothing and sends nothing.
        Recorder rec(h);
        EXPECT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_many_3", "t", nullptr));
        EXPECT_EQ(rec.count(ZAVOAUDIO_WAS_CHANGED), 0);
        ZAVOAUDIO_Close(h);
    }
    // Removing a track with regions asks 1159; a refusal changes nothing; one step restores all.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_rm", "R", nullptr));
        ASSERT_NE(ZAVOAUDIO_CreateRegionEx2(h, "trk_rm", 100, 900, "x", nullptr, nullptr, 0, nullptr),
                  nullptr);
        const int t = ZAVOAUDIO_FindCustomTrackIndex(h, "trk_rm");
        {
            Recorder rec(h);
            rec.answer(ZAVOAUDIO_CONFIRM_DELETE_TRACK_WITH_REGIONS, 0);
            EXPECT_FALSE(ZAVOAUDIO_RemoveCustomTrackEx(h, "trk_rm", nullptr));
            EXPECT_EQ(rec.count(ZAVOAUDIO_CONFIRM_DELETE_TRACK_WITH_REGIONS), 1);
            EXPECT_EQ(ZAVOAUDIO_CountRegionsOfTrack(h, t, 0), 1);
        }
        ASSERT_TRUE(ZAVOAUDIO_RemoveCustomTrackEx(h, "trk_rm", nullptr));
        EXPECT_TRUE(ZAVOAUDIO_CustomTrackIsDeleted(h, t));
        EXPECT_EQ(undoLabel(h), "Delete Track");
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_FALSE(ZAVOAUDIO_CustomTrackIsDeleted(h, t));
        EXPECT_EQ(ZAVOAUDIO_CountRegionsOfTrack(h, t, 0), 1);
        ZAVOAUDIO_Close(h);
    }
    // Track 0 and a linked track cannot be removed: no step, no region deleted.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_l1", "A", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_l2", "B", nullptr));
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_l3", "C", nullptr));
        EXPECT_FALSE(ZAVOAUDIO_LinkCustomTrack(h, "trk_l1", "trk_l3", nullptr)); // to a track below
        ASSERT_TRUE(ZAVOAUDIO_LinkCustomTrack(h, "trk_l3", "trk_l1", nullptr));
        EXPECT_EQ(undoLabel(h), "Link Track");
        ASSERT_NE(ZAVOAUDIO_CreateRegionEx2(h, "trk_l1", 100, 900, "x", nullptr, nullptr, 0, nullptr),
                  nullptr);
        const int steps = ZAVOUNDO_UndoCount(h);
        EXPECT_FALSE(ZAVOAUDIO_RemoveCustomTrackEx(h, "trk_l3", nullptr));
        EXPECT_FALSE(ZAVOAUDIO_RemoveCustomTrackEx(h, "trk_l1", nullptr));
        EXPECT_FALSE(ZAVOAUDIO_RemoveCustomTrackEx(h, "default", nullptr));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps);
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(h->signal), 2);
        EXPECT_FALSE(ZAVOAUDIO_SetTrackAsGlobalDefault(h, "default", false, nullptr));
        ZAVOAUDIO_Close(h);
    }
    // The same font size twice adds one step; the display record gives font size x 100.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_font", "F", nullptr));
        const int steps = ZAVOUNDO_UndoCount(h);
        ASSERT_TRUE(ZAVOAUDIO_SetTrackFontSize(h, "trk_font", nullptr, 23.0f));
        ASSERT_TRUE(ZAVOAUDIO_SetTrackFontSize(h, "trk_font", nullptr, 23.0f));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
        const int t = ZAVOAUDIO_FindCustomTrackIndex(h, "trk_font");
        h->state->tracks[static_cast<size_t>(t)].fontSize = 11.5f;
        EXPECT_EQ(ZAVOAUDIO_GetCustomTrackProperty(h, t, 4), 1150);
        EXPECT_TRUE(ZAVOAUDIO_SetCustomTrackProperty(h, t, 0, 77));
        EXPECT_EQ(ZAVOAUDIO_GetCustomTrackProperty(h, t, 0), 77);
        EXPECT_FALSE(ZAVOAUDIO_SetCustomTrackProperty(h, t, 4, 1));
        EXPECT_EQ(ZAVOAUDIO_GetRegionColor(h, 24), 0u);
        EXPECT_FALSE(ZAVOAUDIO_IsCustomTrackVisible(h, -1));
        ZAVOAUDIO_Close(h);
    }
    // The channel tracks of a stereo document come in one step, shown, numbered from 0.
    {
        _ZAVOAUDIO* h = document(2);
        const int steps = ZAVOUNDO_UndoCount(h);
        ASSERT_TRUE(ZAVOAUDIO_CreateChannelsExtraTracks(h, nullptr));
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
        EXPECT_TRUE(ZAVOAUDIO_HasChannelsExtraTracks(h));
        EXPECT_STREQ(ZAVOAUDIO_GetChannelTrackUniqId(h, 1), "channel_01_track");
        EXPECT_STREQ(ZAVOAUDIO_CustomTrackLabel(h, ZAVOAUDIO_FindCustomTrackIndex(h, "channel_00_track")),
                     "Channel 0");
        EXPECT_TRUE(ZAVOAUDIO_VisibleCustomTrack(h, "channel_00_track"));
        ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
        EXPECT_FALSE(ZAVOAUDIO_HasChannelsExtraTracks(h));
        ZAVOAUDIO_Close(h);
    }
    // The track position needs the tracking cursor.
    {
        _ZAVOAUDIO* h = document();
        ZAVOAUDIO_SetTrackCursorEnabled(h, false);
        h->state->pendingMask = 0;
        EXPECT_FALSE(ZAVOAUDIO_SetTrackPosition(h, 3, 4));
        EXPECT_EQ(h->state->pendingMask, 0u);
        ZAVOAUDIO_SetTrackCursorEnabled(h, true);
        EXPECT_TRUE(ZAVOAUDIO_SetTrackPosition(h, 3, 4));
        EXPECT_TRUE(h->state->trackPositionShown);
        ZAVOAUDIO_Close(h);
    }
    // The signal's request to rename a track is one "Rename Track" step.
    {
        _ZAVOAUDIO* h = document();
        ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "trk_named", "Old", nullptr));
        EXPECT_EQ(AUDIOSIGNAL_ParentCallBack(h->signal, AUDIOREGION_ASSIGN_TRACKLABEL,
                                             const_cast<char*>("trk_named"), "New"),
                  1);
        EXPECT_STREQ(ZAVOAUDIO_CustomTrackLabel(h, ZAVOAUDIO_FindCustomTrackIndex(h, "trk_named")), "New");
        EXPECT_EQ(undoLabel(h), "Rename Track");
        ZAVOAUDIO_Close(h);
    }
}

TEST(TrackTemplates, ValidationMessagesInOrder) {
    TempDir dir;
    const std::string head = R"({"format":"zavoaudio_track_template","version":1,"name":"n","tracks":)";
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"not json", "Failed to read template JSON"},
        {"[1,2]", "Failed to read template JSON"},
        {R"({"version":1})", "Template field 'format' is missing"},
        {R"({"format":"other","version":1})", "Invalid template format"},
        {R"({"format":"zavoaudio_track_template","version":"1"})", "Template field 'version' is missing"},
        {R"({"format":"zavoaudio_track_template","version":2})", "Unsupported template version"},
        {R"({"format":"zavoaudio_track_template","version":1,"tracks":[]})",
         "Template field 'name' is missing"},
        {R"({"format":"zavoaudio_track_template","version":1,"name":"n"})",
         "Template field 'tracks' is missing"},
        {"[]}", "Template contains no tracks"},
        {"[null]}", "Invalid track entry at index 0"},
        {R"([{"id":"a","label":"A"},{"id":"b","label":"B"},null]})", "Invalid track entry"},
        {R"([{"label":"A"}]})", "Track field 'id' is missing at index 0"},
        {R"([{"id":"a"}]})", "Track field 'label' is missing at index 0"},
        {R"([{"id":"a","label":"A","linked_to":1}]})", "Track field 'linked_to' must be a string at index 0"},
        {R"([{"id":"a","label":"A","file_type":1}]})", "Track field 'file_type' must be a string at index 0"},
        {R"([{"id":"a","label":"A","default":1}]})", "Track field 'default' must be a boolean at index 0"},
        {R"([{"id":"a","label":"A","font_size":"x"}]})",
         "Track field 'font_size' must be numeric at index 0"},
        {R"([{"id":"a","label":"A","number_of_lines":2.0}]})",
         "Track field 'number_of_lines' must be an integer at index 0"},
        {R"([{"id":"a","label":"A"},{"id":"b","label":1},{"id":"c"},{"id":"a","label":"D"}]})",
         "Duplicate track id"},
        {R"([{"id":"a","label":"A","linked_to":"a"}]})", "Track cannot link to itself"},
        {R"([{"id":"a","label":"A"},{"id":"b","label":"B","linked_to":"c"},{"id":"c","label":"C"}]})",
         "Invalid 'linked_to' reference"},
        {R"([{"id":"a","label":"A","default":true},{"id":"b","label":"B","default":true}]})",
         "Multiple default tracks are not allowed"},
        {R"([{"id":"a","label":"A","font_size":12},{"id":"b","label":"B","font_size":12.5}]})", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string file = dir.path("t" + std::to_string(i++) + ".json");
        std::string text = c.json;
        if (text[0] == '[' && text.back() == '}') text = head + text;
        WriteFile(file, text);
        EXPECT_EQ(error(ZAVOAUDIO_ValidateTrackTemplateJSON, file), c.message) << text;
    }
    EXPECT_EQ(error(ZAVOAUDIO_ValidateTrackTemplateJSON, ""), "Invalid template filename");
    // Too many entries are refused before the pairwise checks.
    std::string many = head + "[";
    for (int k = 0; k < 10000; ++k)
        many += std::string(k ? "," : "") + R"({"id":"x","label":"y"})";
    WriteFile(dir.path("many.json"), many + "]}");
    EXPECT_EQ(error(ZAVOAUDIO_ValidateTrackTemplateJSON, dir.path("many.json")),
              "Template contains too many tracks");
}

TEST(TrackTemplates, ApplyTwiceSaveAndApplyAgain) {
    TempDir dir;
    const std::string file = dir.path("speakers.json");
    WriteFile(file, R"({"format":"zavoaudio_track_template","version":1,"name":"Speakers","description":"d",
        "metadata":{"author":"me"},"tracks":[
        {"id":"Speaker A","label":"First","font_size":14,"number_of_lines":3,"file_type":"srt"},
        {"id":"words","label":"Words","linked_to":"Speaker A","default":true}]})");
    _ZAVOTRACKTEMPLATEINFO info;
    char err[256];
    ASSERT_TRUE(ZAVOAUDIO_GetTrackTemplateInfoJSON(file.c_str(), &info, err, sizeof err));
    EXPECT_STREQ(info.name, "Speakers");
    EXPECT_STREQ(info.author, "me");
    EXPECT_EQ(info.numTracks, 2);
    EXPECT_EQ(info.hasLinks, 1);
    char name[4];
    ASSERT_TRUE(ZAVOAUDIO_GetTrackTemplateNameJSON(file.c_str(), name, sizeof name, err, sizeof err));
    EXPECT_STREQ(name, "Spe");

    _ZAVOAUDIO* h = document();
    ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "speaker_a", "x", nullptr));
    ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "speaker_a_1", "y", nullptr));
    const int steps = ZAVOUNDO_UndoCount(h);
    ASSERT_TRUE(ZAVOAUDIO_ApplyTrackTemplateJSON(h, file.c_str(), 0, err, sizeof err)) << err;
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
    const int a = ZAVOAUDIO_FindCustomTrackIndex(h, "speaker_a_2");
    ASSERT_GE(a, 0);
    EXPECT_EQ(ZAVOAUDIO_CustomTrackFileType(h, a), AUDIOCUSTOMTRACK_FILETYPE_SRT);
    EXPECT_EQ(ZAVOAUDIO_CustomTrackNumberOfLines(h, a), 3);
    EXPECT_FLOAT_EQ(ZAVOAUDIO_CustomTrackFontSize(h, a), 14.0f);
    EXPECT_STREQ(ZAVOAUDIO_CustomTrackLinkedToUniqId(h, ZAVOAUDIO_FindCustomTrackIndex(h, "words")),
                 "speaker_a_2");
    EXPECT_STREQ(ZAVOAUDIO_GetMasterTrackUniqId(h), "words");
    // Applying again makes a second, suffixed set whose link and master refer to it.
    ASSERT_TRUE(ZAVOAUDIO_ApplyTrackTemplateJSON(h, file.c_str(), 0, err, sizeof err)) << err;
    EXPECT_STREQ(ZAVOAUDIO_CustomTrackLinkedToUniqId(h, ZAVOAUDIO_FindCustomTrackIndex(h, "words_1")),
                 "speaker_a_3");
    EXPECT_STREQ(ZAVOAUDIO_GetMasterTrackUniqId(h), "words_1");

    // Saved, the tracks read back in jq and apply to another document with the same shape.
    const std::string saved = dir.path("saved.json");
    ASSERT_TRUE(ZAVOAUDIO_SaveTrackTemplateJSON(h, saved.c_str(), "Mine", nullptr, "", err, sizeof err))
        << err;
    enginetest::Run("jq -e '.format == \"zavoaudio_track_template\" and (.tracks | length) == 6 and "
                    ".metadata.author == null' " +
                    saved + " > /dev/null");
    _ZAVOAUDIO* other = document();
    ASSERT_TRUE(ZAVOAUDIO_ApplyTrackTemplateJSON(other, saved.c_str(), 0, err, sizeof err)) << err;
    EXPECT_EQ(ZAVOAUDIO_NumCustomTracks(other), 7);
    const int copy = ZAVOAUDIO_FindCustomTrackIndex(other, "speaker_a_2");
    ASSERT_GE(copy, 0);
    EXPECT_EQ(ZAVOAUDIO_CustomTrackNumberOfLines(other, copy), 3);
    EXPECT_EQ(ZAVOAUDIO_CustomTrackFileType(other, copy), AUDIOCUSTOMTRACK_FILETYPE_SRT);
    EXPECT_STREQ(ZAVOAUDIO_CustomTrackLinkedToUniqId(other, ZAVOAUDIO_FindCustomTrackIndex(other, "words")),
                 "speaker_a_2");
    // One undo removes a whole application.
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(other, false));
    EXPECT_LT(ZAVOAUDIO_FindCustomTrackIndex(other, "words"), 0);
    ZAVOAUDIO_Close(other);

    // Saving a document with only the built-in track.
    _ZAVOAUDIO* bare = document();
    EXPECT_FALSE(
        ZAVOAUDIO_SaveTrackTemplateJSON(bare, saved.c_str(), nullptr, nullptr, nullptr, err, sizeof err));
    EXPECT_STREQ(err, "No tracks in audio");
    ZAVOAUDIO_Close(bare);
    ZAVOAUDIO_Close(h);
}

TEST(TrackTemplates, HostileFilesLeaveTheDocumentUnchanged) {
    TempDir dir;
    const std::string head = R"({"format":"zavoaudio_track_template","version":1,"name":"n","tracks":[)";
    const std::string big(16 * 1024 * 1024, 'a');
    const std::vector<std::string> bodies = {
        R"({"id":"a=b","label":"A"}]})",
        R"({"id":"a[b]","label":"A"}]})",
        std::string(R"({"id":"a)") + "\\u0001" + R"(","label":"A"}]})",
        R"({"id":")" + big + R"(","label":"A"}]})",
        R"({"id":"x","label":"A","file_type":"nonsense"}]})",
        R"({"id":"ok","label":"A"},{"id":"second","label":"B","number_of_lines":99999999999}]})",
    };
    _ZAVOAUDIO* h = document();
    for (size_t i = 0; i < bodies.size(); ++i) {
        const std::string file = dir.path("h" + std::to_string(i) + ".json");
        WriteFile(file, head + bodies[i]);
        char err[256];
        const int tracks = ZAVOAUDIO_NumCustomTracks(h), steps = ZAVOUNDO_UndoCount(h);
        const int ok = ZAVOAUDIO_ApplyTrackTemplateJSON(h, file.c_str(), 0, err, sizeof err);
        if (!ok) {
            EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps) << i;
            for (int t = tracks; t < ZAVOAUDIO_NumCustomTracks(h); ++t)
                EXPECT_TRUE(ZAVOAUDIO_CustomTrackIsDeleted(h, t));
        }
    }
    ZAVOAUDIO_Close(h);
}
