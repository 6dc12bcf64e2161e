// Region tracks: the default track, the 24-record limit, links and chains, external storage and
// change stamps, properties and copying between signals.
#include "support/log_capture.h"
#include "support/signal_fixture.h"

#include "zavokit/zk_settings.h"
#include "zavosignal/audio_customtrack.h"

#include <cstdlib>
#include <string>

using namespace sigtest;

namespace {

SignalPtr newSignal() {
    return makeSignal(8000, {ramp(10)});
}

_AUDIOREGIONTRACK* track(_AUDIOSIGNAL* s, int i) {
    return AUDIOSIGNAL_GetRegionTrack(s, i);
}

std::vector<int> chain(_AUDIOSIGNAL* s, int i) {
    _AUDIOLINKEDTRACKS* linked = AUDIOSIGNAL_GetLinkedTracks(s, track(s, i));
    if (!linked) return {};
    std::vector<int> out(linked->indexes, linked->indexes + linked->count);
    std::free(linked);
    return out;
}

} // namespace

TEST(RegionTrack, DefaultTrackAndLimit) {
    SignalPtr s = newSignal();
    _AUDIOREGIONTRACK* d = track(s.get(), 0);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetUniqId(d), "default");
    EXPECT_TRUE(AUDIOREGIONTRACK_IsDefault(d));
    EXPECT_EQ(AUDIOREGIONTRACK_FileType(d), 0);
    EXPECT_EQ(AUDIOREGIONTRACK_Options(d), 0x6000u);
    EXPECT_FALSE(AUDIOREGIONTRACK_CanRename(d));
    EXPECT_EQ(AUDIOSIGNAL_SetRegionTrackLabel(s.get(), d, "x"), 0);
    EXPECT_EQ(AUDIOSIGNAL_RemoveRegionTrack(s.get(), 0), 0);

    EXPECT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_words", "Words", 1, 0x8008), 1);
    // An existing id keeps its label and options.
    EXPECT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "RT Words", "Other", 3, 0), 1);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(track(s.get(), 1)), "Words");
    EXPECT_EQ(AUDIOREGIONTRACK_Options(track(s.get(), 1)), 0x8008u);
    for (int i = 2; i < 24; ++i)
        EXPECT_EQ(
            AUDIOSIGNAL_AddRegionTrackEx(s.get(), ("rt_extra_" + std::to_string(i)).c_str(), nullptr, 0, 0),
            i);
    EXPECT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_one_too_many", nullptr, 0, 0), -1);
    EXPECT_EQ(AUDIOSIGNAL_RemoveRegionTrack(s.get(), 3), 1);
    EXPECT_TRUE(AUDIOREGIONTRACK_IsDeleted(track(s.get(), 3)));
    EXPECT_EQ(AUDIOSIGNAL_NumRegionTracks(s.get()), 24);
    EXPECT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_after_remove", nullptr, 0, 0), -1);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "rt_extra_3"), -1);
    EXPECT_EQ(AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "rt_extra_4"), 4);
    EXPECT_EQ(AUDIOSIGNAL_IndexOfTrack(s.get(), track(s.get(), 3)), -1);
    EXPECT_EQ(AUDIOSIGNAL_RemoveRegionTrack(s.get(), 24), 0);
    EXPECT_EQ(AUDIOSIGNAL_AddRegionTrackEx(nullptr, "x", nullptr, 0, 0), -1);
}

TEST(RegionTrack, LinksFormChainsUndoneFromTheBottom) {
    SignalPtr s = newSignal();
    for (const char* id : {"rt_a", "rt_b", "rt_c"})
        AUDIOSIGNAL_AddRegionTrackEx(s.get(), id, id, 0, 0);
    _AUDIOREGIONTRACK *t1 = track(s.get(), 1), *t2 = track(s.get(), 2), *t3 = track(s.get(), 3);
    EXPECT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), t1, t2), 0); // upward only
    EXPECT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), t1, t1), 0);
    ASSERT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), t2, t1), 1);
    ASSERT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), t3, t2), 1);
    EXPECT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), t3, t1), 0); // already linked
    EXPECT_EQ(chain(s.get(), 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(chain(s.get(), 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(AUDIOSIGNAL_GetTopLinkedTrack(s.get(), t3), t1);
    EXPECT_EQ(AUDIOSIGNAL_GetLinkedToIndex(s.get(), t3), 2);
    EXPECT_EQ(AUDIOSIGNAL_GetLinkedFromIndex(s.get(), t1), 2);
    EXPECT_STREQ(AUDIOSIGNAL_GetLinkedToUniqId(s.get(), t2), "rt_a");
    EXPECT_EQ(AUDIOSIGNAL_RemoveRegionTrack(s.get(), 2), 0);
    EXPECT_EQ(AUDIOSIGNAL_RemoveRegionTrack(s.get(), 3), 0);

    EXPECT_FALSE(AUDIOSIGNAL_CanUnlinkRegionTrack(s.get(), t2));
    {
        LogCapture log;
        EXPECT_EQ(AUDIOSIGNAL_UnlinkRegionTrack(s.get(), t2), 0); // part of a chain
        EXPECT_TRUE(
            log.contains("AUDIOSIGNAL_UnlinkRegionTrack: This track is part of a chain. Unlink the track "
                         "below it before unlinking this one."));
        EXPECT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), t1, t3), 0);
        EXPECT_TRUE(
            log.contains("AUDIOSIGNAL_LinkRegionTrack: A track can only be linked to a track above it."));
    }
    EXPECT_EQ(AUDIOSIGNAL_UnlinkRegionTrack(s.get(), t1), 0); // not linked upward
    EXPECT_TRUE(AUDIOSIGNAL_CanUnlinkRegionTrack(s.get(), t3));
    EXPECT_EQ(AUDIOSIGNAL_UnlinkRegionTrack(s.get(), t3), 1);
    EXPECT_EQ(AUDIOSIGNAL_UnlinkRegionTrack(s.get(), t2), 1);
    EXPECT_EQ(chain(s.get(), 3), (std::vector<int>{3}));
    EXPECT_EQ(AUDIOSIGNAL_RemoveRegionTrack(s.get(), 2), 1);
}

TEST(RegionTrack, ExternalTracksKeepTheirOwnStamps) {
    SignalPtr s = newSignal();
    const int i = AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_subtitles", "Subtitles", 0, 0);
    _AUDIOREGIONTRACK* t = track(s.get(), i);
    AUDIOSIGNAL_ResetChanges(s.get());
    ASSERT_EQ(AUDIOSIGNAL_SetRegionTrackFileType(s.get(), t, AUDIOCUSTOMTRACK_FILETYPE_SRT), 1);
    EXPECT_TRUE(AUDIOREGIONTRACK_IsExternal(t));
    EXPECT_TRUE(AUDIOSIGNAL_HasExternalRegions(s.get(), AUDIOCUSTOMTRACK_FILETYPE_SRT));
    EXPECT_FALSE(AUDIOSIGNAL_HasExternalRegions(s.get(), AUDIOCUSTOMTRACK_FILETYPE_JSON));
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), AUDIOSIGNAL_CHANGES_SAMPLES), 1); // regions left the file

    _ZKtime now{};
    ZKUTILS_GetZKtime(&now);
    ASSERT_EQ(AUDIOSIGNAL_SetRegionTrackTimestamps(s.get(), t, now, now), 1);
    AUDIOSIGNAL_ResetChanges(s.get());
    EXPECT_FALSE(AUDIOREGIONTRACK_HasChanges(t));
    EXPECT_EQ(AUDIOSIGNAL_GetMaxExternalRegionsTimeStamp(s.get()), uint64_t(ZKUTILS_ZKtimeToTimestamp(&now)));

    // A region on the external track changes the track, not the signal; on track 0 the signal.
    _AUDIOREGION* r = AUDIOREGION_CreateEx2("r", nullptr, nullptr, AUDIOREGION_KIND_REGION, 1.0);
    AUDIOREGION_SetTrackIndex(r, i);
    const int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s.get(), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetRegionModified(s.get(), r), 1);
    EXPECT_TRUE(AUDIOREGIONTRACK_HasChanges(t));
    EXPECT_EQ(AUDIOSIGNAL_HasExternalRegionsChanges(s.get(), AUDIOCUSTOMTRACK_FILETYPE_SRT), 1);
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), AUDIOSIGNAL_CHANGES_REGIONS), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), 0), stamp);
    AUDIOREGION_SetTrackIndex(r, 0);
    EXPECT_EQ(AUDIOSIGNAL_SetRegionModified(s.get(), r), 1);
    EXPECT_GT(AUDIOSIGNAL_GetTimeStamp(s.get(), 0), stamp);
    AUDIOREGION_SetTemporary(r, true);
    const int64_t stamp2 = AUDIOSIGNAL_GetTimeStamp(s.get(), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetRegionModified(s.get(), r), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), 0), stamp2);
    AUDIOREGION_Dispose(&r);

    EXPECT_EQ(AUDIOSIGNAL_ResetRegionsChangesEx(s.get(), AUDIOCUSTOMTRACK_FILETYPE_SRT), 1);
    EXPECT_FALSE(AUDIOSIGNAL_HasRegionsChangesEx(s.get(), nullptr));

    EXPECT_EQ(AUDIOSIGNAL_SetRegionTrackFileType(s.get(), t, 7), 0);
    ASSERT_EQ(AUDIOSIGNAL_SetRegionTrackFileType(s.get(), t, AUDIOCUSTOMTRACK_FILETYPE_EMBEDDED), 1);
    EXPECT_FALSE(AUDIOREGIONTRACK_IsExternal(t));
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), AUDIOSIGNAL_CHANGES_SAMPLES), 1);
}

TEST(RegionTrack, PropertiesAndMasterTrack) {
    SignalPtr s = newSignal();
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetRegionTrackFontSize(s.get(), nullptr), 10.0f);
    EXPECT_EQ(AUDIOSIGNAL_GetRegionTrackNumberOfLines(s.get(), nullptr), 2);
    const int i = AUDIOSIGNAL_AddRegionTrackEx(s.get(), "rt_props", nullptr, 0, 0);
    _AUDIOREGIONTRACK* t = track(s.get(), i);
    // Kept in the record once the track no longer uses the settings.
    ASSERT_EQ(AUDIOSIGNAL_SetRegionTrackUseAsGlobalDefault(s.get(), t, false), 1);
    EXPECT_EQ(AUDIOSIGNAL_SetRegionTrackNumberOfLines(s.get(), t, 4), 1);
    EXPECT_EQ(AUDIOSIGNAL_SetRegionTrackFontSize(s.get(), t, 14.0f), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetRegionTrackNumberOfLines(s.get(), t), 4);
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetRegionTrackFontSize(s.get(), t), 14.0f);
    EXPECT_EQ(AUDIOSIGNAL_GetPropertiesTrackIndex(s.get(), t), i);
    EXPECT_EQ(AUDIOSIGNAL_GetPropertiesTrackIndex(nullptr, t), -1);

    AUDIOCUSTOMTRACK_SetMasterTrackUniqId("rt_not_in_signal");
    EXPECT_EQ(AUDIOSIGNAL_GetRegionMasterTrackIndex(s.get()), 0);
    ASSERT_EQ(AUDIOSIGNAL_SetRegionMasterTrack(s.get(), t), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetRegionMasterTrackIndex(s.get()), i);
    EXPECT_EQ(AUDIOSIGNAL_GetRegionMasterTrack(s.get()), t);
}

TEST(RegionTrack, CopyingKeepsLinksAndChannels) {
    SignalPtr source = makeSignal(8000, {ramp(10), ramp(10)});
    AUDIOSIGNAL_AddRegionTrackEx(source.get(), "rt_words", "Words", 0, 0x2 | 0x8000);
    AUDIOSIGNAL_AddRegionTrackEx(source.get(), "rt_phones", "Phones", 0, 0);
    AUDIOSIGNAL_LinkRegionTrack(source.get(), track(source.get(), 2), track(source.get(), 1));
    EXPECT_FALSE(AUDIOSIGNAL_HasChannelsExtraTracks(source.get()));
    AUDIOSIGNAL_AddRegionTrackEx(source.get(), "channel_00_track", nullptr, 0, 0);
    AUDIOSIGNAL_AddRegionTrackEx(source.get(), "channel_01_track", nullptr, 0, 0);
    EXPECT_TRUE(AUDIOSIGNAL_HasChannelsExtraTracks(source.get()));
    EXPECT_STREQ(AUDIOSIGNAL_GetChannelTrackUniqId(source.get(), 1), "channel_01_track");
    EXPECT_EQ(AUDIOSIGNAL_GetChannelTrackUniqId(source.get(), 2), nullptr);

    SignalPtr destination = newSignal();
    int32_t map[24];
    ASSERT_EQ(AUDIOSIGNAL_CopyRegionTracks(source.get(), destination.get(), map), 1);
    EXPECT_EQ(std::vector<int32_t>(map, map + 5), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    _AUDIOREGIONTRACK* phones = track(destination.get(), 2);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetLabel(phones), "Phones");
    EXPECT_EQ(AUDIOSIGNAL_GetLinkedToTrack(destination.get(), phones), track(destination.get(), 1));
    EXPECT_EQ(AUDIOREGIONTRACK_Options(track(destination.get(), 1)), 0x2u); // only the carried bits

    _AUDIOREGIONTRACK copy{};
    ASSERT_EQ(AUDIOREGIONTRACK_Copy(track(source.get(), 1), &copy, destination->memory), 1);
    EXPECT_STREQ(copy.label, "Words");
    EXPECT_NE(copy.label, track(source.get(), 1)->label);
}
