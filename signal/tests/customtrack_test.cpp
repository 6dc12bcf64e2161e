#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zavokit/zk_settings.h"
#include "zavosignal/audio_customtrack.h"

TEST(CustomTrackIds, LookupNormalisesSpacesAndCase) {
    ASSERT_EQ(AUDIOCUSTOMTRACK_Initialize(), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("default", false), 0);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("My Track", false), -1);
    const int index = AUDIOCUSTOMTRACK_LookupUniqId("My Track", true);
    ASSERT_GT(index, 0);
    EXPECT_STREQ(AUDIOCUSTOMTRACK_GetUniqIdAtIndex(index), "my_track");
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("MY_TRACK", false), index);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("my track", true), index);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("", true), -1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId(nullptr, true), -1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_GetUniqIdAtIndex(-1), nullptr);
    EXPECT_EQ(AUDIOCUSTOMTRACK_GetUniqIdAtIndex(AUDIOCUSTOMTRACK_MAX_UNIQ_IDS), nullptr);
    EXPECT_TRUE(AUDIOCUSTOMTRACK_CompareUniqId(nullptr, nullptr));
    EXPECT_FALSE(AUDIOCUSTOMTRACK_CompareUniqId("a", nullptr));
    EXPECT_TRUE(AUDIOCUSTOMTRACK_CompareUniqId("a", "a"));
    EXPECT_FALSE(AUDIOCUSTOMTRACK_CompareUniqId("a", "A"));
}

TEST(CustomTrackIds, TableHolds2048IdsFromManyThreads) {
    const int existing = AUDIOCUSTOMTRACK_LookupUniqId("kept track", true);
    ASSERT_GE(existing, 0);
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 600; ++i)
                got[t].push_back(
                    AUDIOCUSTOMTRACK_LookupUniqId(("id " + std::to_string(i * 4 + t)).c_str(), true));
        });
    for (auto& th : threads)
        th.join();
    int added = 0, refused = 0;
    std::vector<bool> seen(AUDIOCUSTOMTRACK_MAX_UNIQ_IDS, false);
    for (const auto& list : got)
        for (int index : list) {
            if (index < 0) {
                ++refused;
                continue;
            }
            ++added;
            EXPECT_FALSE(seen[static_cast<size_t>(index)]) << "index given twice: " << index;
            seen[static_cast<size_t>(index)] = true;
        }
    EXPECT_GT(refused, 0); // 2400 new ids do not fit
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("one more", true), -1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("kept track", false), existing);
    EXPECT_EQ(AUDIOCUSTOMTRACK_LookupUniqId("default", true), 0);
    EXPECT_NE(AUDIOCUSTOMTRACK_GetUniqIdAtIndex(AUDIOCUSTOMTRACK_MAX_UNIQ_IDS - 1), nullptr);
}

TEST(CustomTrackIds, MakeUniqIdFromLabel) {
    struct Case {
        const char* label;
        int size;
        const char* id; // null: fails
    } cases[] = {
        {"  Hello, World!  ", 64, "hello_world"},
        {"a--b__c", 64, "a_b_c"},
        {"My Track", 64, "my_track"},
        {"Track #2 (left)", 64, "track_2_left"},
        {"!?!", 8, "unnamed"},
        {"!?!", 7, nullptr},
        {"", 8, "unnamed"},
        {"abcde", 6, "abcde"},
        {"abcdef", 6, nullptr},
        {"abcde!", 6, nullptr},
        {"x", 0, nullptr},
        {"caf\xC3\xA9 bar", 64, "caf_bar"},
    };
    for (const Case& c : cases) {
        char buf[64] = {};
        char* out = AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(c.label, buf, c.size);
        if (c.id) {
            EXPECT_EQ(out, buf) << c.label;
            EXPECT_STREQ(buf, c.id) << c.label;
        } else {
            EXPECT_EQ(out, nullptr) << c.label << " " << c.size;
        }
    }
    char buf[8];
    EXPECT_EQ(AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(nullptr, buf, 8), nullptr);
}

TEST(CustomTrackFileTypes, Names) {
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"EMBEDDED", 0}, {"json", 1},   {"TextGrid", 2}, {"srt", 3}, {"CUE", 4},   {"rttm", 5},
                 {"Vrddoc", 6},   {"JSONX", -1}, {"JS", -1},      {"", -1},   {"SRT ", -1}, {nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(AUDIOCUSTOMTRACK_FileTypeFromString(c.name), c.type) << c.name;
    for (int t = 0; t <= 6; ++t)
        EXPECT_EQ(AUDIOCUSTOMTRACK_FileTypeFromString(AUDIOCUSTOMTRACK_FileTypeToString(t)), t);
    EXPECT_STREQ(AUDIOCUSTOMTRACK_FileTypeToString(7), "INVALID");
    EXPECT_STREQ(AUDIOCUSTOMTRACK_FileTypeToString(-1), "INVALID");
}

TEST(CustomTrackSettings, DefaultsAndWrites) {
    const char* id = "settings_probe";
    EXPECT_FALSE(AUDIOCUSTOMTRACK_IsVisibleEx(id, false));
    EXPECT_TRUE(AUDIOCUSTOMTRACK_IsVisibleEx(id, true));
    EXPECT_EQ(AUDIOCUSTOMTRACK_MinHeight(id), 40);
    EXPECT_EQ(AUDIOCUSTOMTRACK_AudioChannel(id), -1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_NumLines(id), 2);
    EXPECT_STREQ(AUDIOCUSTOMTRACK_LabelHint(id), id);
    EXPECT_EQ(AUDIOCUSTOMTRACK_FileType(id), AUDIOCUSTOMTRACK_FILETYPE_JSON);
    EXPECT_TRUE(AUDIOCUSTOMTRACK_UseAsGlobalDefault(id));
    EXPECT_TRUE(AUDIOCUSTOMTRACK_UseAsLinkedDefault(id));
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionColor(id), 0u);

    EXPECT_EQ(AUDIOCUSTOMTRACK_SetVisible(id, false), 1);
    EXPECT_FALSE(AUDIOCUSTOMTRACK_IsVisibleEx(id, true));
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetMinHeight(id, 64), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_MinHeight(id), 64);
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetAudioChannel(id, 1), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_AudioChannel(id), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetLabelHint(id, "Speaker A"), 1);
    EXPECT_STREQ(AUDIOCUSTOMTRACK_LabelHint(id), "Speaker A");
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetOptions(id, "bold"), 1);
    EXPECT_STREQ(AUDIOCUSTOMTRACK_Options(id), "bold");
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetFileType(id, AUDIOCUSTOMTRACK_FILETYPE_SRT), 1);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.%s.filetype", id), "SRT");
    EXPECT_EQ(AUDIOCUSTOMTRACK_FileType(id), AUDIOCUSTOMTRACK_FILETYPE_SRT);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.%s.filetype=MP3", id);
    EXPECT_EQ(AUDIOCUSTOMTRACK_FileType(id), -1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetTranscriptionTrack(id, true), 1);
    EXPECT_TRUE(AUDIOCUSTOMTRACK_IsTranscriptionTrack(id));

    EXPECT_EQ(AUDIOCUSTOMTRACK_SetNumLines(id, 5), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_NumLines(id), 5);
    EXPECT_EQ(AUDIOCUSTOMTRACK_ClearNumLines(id), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_NumLines(id), 2);
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetUseAsLinkedDefault(id, false), 1);
    EXPECT_FALSE(AUDIOCUSTOMTRACK_UseAsLinkedDefault(id));
    EXPECT_EQ(AUDIOCUSTOMTRACK_ClearUseAsLinkedDefault(id), 1);
    EXPECT_TRUE(AUDIOCUSTOMTRACK_UseAsLinkedDefault(id));

    EXPECT_EQ(AUDIOCUSTOMTRACK_SetMasterTrackUniqId("speakers"), 1);
    EXPECT_STREQ(AUDIOCUSTOMTRACK_GetMasterTrackUniqId(), "speakers");
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetMasterTrackUniqId(nullptr), 0);
}

TEST(CustomTrackSettings, GlobalDefaultAndFontSize) {
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.default.use_as_global_default=0");
    EXPECT_TRUE(AUDIOCUSTOMTRACK_UseAsGlobalDefault("default"));
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetUseAsGlobalDefault("other_track", false), 1);
    EXPECT_FALSE(AUDIOCUSTOMTRACK_UseAsGlobalDefault("other_track"));

    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.RegionTextFont.Size=11.5");
    EXPECT_FLOAT_EQ(AUDIOCUSTOMTRACK_FontSize("font_probe"), 11.5f);
    EXPECT_EQ(AUDIOCUSTOMTRACK_SetRegionFontSize("font_probe", 14.25f), 1);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.font_probe.fontsize"), "14.250000");
    EXPECT_FLOAT_EQ(AUDIOCUSTOMTRACK_FontSize("font_probe"), 14.25f);
    EXPECT_EQ(AUDIOCUSTOMTRACK_ClearFontSize("font_probe"), 1);
    EXPECT_FLOAT_EQ(AUDIOCUSTOMTRACK_FontSize("font_probe"), 11.5f);
}

TEST(CustomTrackSettings, ColoursAndHints) {
    const uint32_t color = 16u | (0u << 8) | (255u << 16) | (128u << 24);
    ASSERT_EQ(AUDIOCUSTOMTRACK_SetRegionColor("color_probe", color), 1);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.color_probe.region_color"),
                 "rgba(16,0,255,128)");
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionColor("color_probe"), color);

    EXPECT_EQ(AUDIOCUSTOMTRACK_AdoptColorHint("color_probe", 0xFF00FF00u), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionColor("color_probe"), color); // existing colour stays
    EXPECT_EQ(AUDIOCUSTOMTRACK_AdoptTextColorHint("color_probe", 0xFF0000FFu), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionTextColor("color_probe"), 0xFF0000FFu);
    EXPECT_EQ(AUDIOCUSTOMTRACK_AdoptTextColorHint("hint_probe", 0), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionTextColor("hint_probe"), 0u);
    EXPECT_EQ(AUDIOCUSTOMTRACK_AdoptColorHint(nullptr, 5), 0);

    ASSERT_EQ(AUDIOCUSTOMTRACK_SetRegionSelectedColor("color_probe", 0x01020304u), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionSelectedColor("color_probe"), 0x01020304u);
    ASSERT_EQ(AUDIOCUSTOMTRACK_SetRegionBorderColor("color_probe", 0x05060708u), 1);
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionBorderColor("color_probe"), 0x05060708u);
}

TEST(CustomTrackSettings, IdsThatWouldNameAnotherSettingAreRefused) {
    const char* bad[] = {nullptr, "a.visible=1,b", "x]", "x[1", "line\nbreak"};
    for (const char* id : bad) {
        EXPECT_EQ(AUDIOCUSTOMTRACK_SetVisible(id, true), 0);
        EXPECT_EQ(AUDIOCUSTOMTRACK_SetFileType(id, 1), 0);
        EXPECT_EQ(AUDIOCUSTOMTRACK_SetMasterTrackUniqId(id), 0);
        EXPECT_FALSE(AUDIOCUSTOMTRACK_IsVisibleEx(id, true));
        EXPECT_EQ(AUDIOCUSTOMTRACK_AudioChannel(id), 0);
        EXPECT_EQ(AUDIOCUSTOMTRACK_LabelHint(id), nullptr);
        EXPECT_EQ(AUDIOCUSTOMTRACK_FileType(id), 0);
        EXPECT_EQ(AUDIOCUSTOMTRACK_FontSize(id), 0.0f);
    }
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "libzavo.customtrack.a"));
}
