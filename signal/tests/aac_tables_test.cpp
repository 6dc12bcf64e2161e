// AAC bit-rate tables and the FAAD2 channel-position translations.
#include "zavosignal/audio_aac.h"

#include <gtest/gtest.h>
#include <neaacdec.h>

#include <initializer_list>
#include <vector>

namespace {

NeAACDecFrameInfo positions(std::initializer_list<unsigned char> list) {
    NeAACDecFrameInfo info{};
    info.channels = static_cast<unsigned char>(list.size());
    int i = 0;
    for (unsigned char p : list)
        info.channel_position[i++] = p;
    return info;
}

TEST(AacTables, ChannelLayoutBits) {
    const NeAACDecFrameInfo clr = positions({FRONT_CHANNEL_CENTER, FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT});
    EXPECT_EQ(AUDIOAAC_GetChannelLayout(&clr), (1ull << 32) | (1ull << 33) | (1ull << 34));
    const NeAACDecFrameInfo all = positions({SIDE_CHANNEL_LEFT, SIDE_CHANNEL_RIGHT, BACK_CHANNEL_LEFT,
                                             BACK_CHANNEL_RIGHT, BACK_CHANNEL_CENTER, LFE_CHANNEL, UNKNOWN_CHANNEL});
    EXPECT_EQ(AUDIOAAC_GetChannelLayout(&all),
              (1ull << 41) | (1ull << 42) | (1ull << 36) | (1ull << 37) | (1ull << 40) | (1ull << 35));
    EXPECT_EQ(AUDIOAAC_GetChannelLayout(nullptr), 0u);
}

TEST(AacTables, FiveOneMapsToWavOrder) {
    // FAAD2 gives 5.1 as C, L, R, BL, BR, LFE.
    const NeAACDecFrameInfo info = positions({FRONT_CHANNEL_CENTER, FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT,
                                              BACK_CHANNEL_LEFT, BACK_CHANNEL_RIGHT, LFE_CHANNEL});
    int map[6] = {};
    AUDIOAAC_FillChannelMap(&info, map, 6);
    EXPECT_EQ(std::vector<int>(map, map + 6), (std::vector<int>{1, 2, 0, 5, 3, 4}));
    // Two channels at one position leave the identity.
    const NeAACDecFrameInfo twice = positions({FRONT_CHANNEL_LEFT, FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT});
    int id[3] = {9, 9, 9};
    AUDIOAAC_FillChannelMap(&twice, id, 3);
    EXPECT_EQ(std::vector<int>(id, id + 3), (std::vector<int>{0, 1, 2}));
    // A short map takes only what fits.
    int two[2] = {};
    AUDIOAAC_FillChannelMap(&info, two, 2);
    EXPECT_EQ(std::vector<int>(two, two + 2), (std::vector<int>{1, 2}));
}

TEST(AacTables, BitRates) {
    ASSERT_EQ(AUDIO_AAC_LC_NumBitRates, 24);
    ASSERT_EQ(AUDIO_AAC_MAIN_NumBitRates, 20);
    const int lc[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192,
                      224, 256, 288, 320, 384, 448, 512, 576, 640, 1024, 1280, 1536};
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(AUDIO_AAC_LC_BitRates[i], lc[i]);
        EXPECT_EQ(AUDIO_AAC_LC_MinChannelBitRates[i], i < 12 ? 1 : i < 16 ? 2 : i < 20 ? 6 : 8);
        EXPECT_EQ(AUDIO_AAC_LC_MaxChannelBitRates[i], i < 8 ? 2 : i < 11 ? 6 : i < 18 ? 8 : 32);
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(AUDIO_AAC_MAIN_BitRates[i], lc[i]);
        EXPECT_EQ(AUDIO_AAC_MAIN_MinChannelBitRates[i], i < 9 ? 1 : i < 14 ? 2 : i < 19 ? 6 : 8);
        EXPECT_EQ(AUDIO_AAC_MAIN_MaxChannelBitRates[i], i < 8 ? 2 : i < 11 ? 6 : 8);
    }
    const int lcPreferred[] = {0, 64, 128, 144, 192, 256, 320, 384, 448, 512, 576, 576, 576, 1024, 1280, 1280};
    for (int c = 0; c <= 32; ++c) {
        EXPECT_EQ(AUDIO_AAC_LC_PreferredBitRates[c], c < 16 ? lcPreferred[c] : 1536) << c;
        EXPECT_EQ(AUDIO_AAC_MAIN_PreferredBitRates[c], c < 10 ? lcPreferred[c] : 576) << c;
    }
}

} // namespace
