#include "zavokit/zk_notify.h"
#include "zavosignal/audio_names.h"
#include "zavosignal/audio_notify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string text(const char* s) {
    return s ? s : "<null>";
}

TEST(ContainerNames, ThreeForms) {
    struct Case {
        int container;
        const char *plain, *shortName, *extended;
    };
    const Case cases[] = {
        {1, "ASIG", "ASIG", "ASIG - AudioSignal File (*.asig)"},
        {2, "<null>", "RAW", "RAW - Headerless Audio File (*.pcm)"},
        {3, "WAV", "WAV", "WAV - Waveform Audio File Format (*.wav)"},
        {5, "NSP", "CSL NSP", "NSP - Computerized Speech Lab NSP File (*.nsp)"},
        {12, "WAV 64", "WAV64", "RF64 - Waveform Audio File 64 bits (*.wav)"},
        {30, "MKV", "Matroska", "MKV - Matroska (*.mkv)"},
        {58, "TrueHD", "TrueHD", "Dolby TrueHD (*.thd)"},
        {60, "DSD", "DSD", "DSD - Direct Stream Digital (*.dsf *.dff)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(AUDIODEF_ContainerString(c.container)), c.plain) << c.container;
        EXPECT_EQ(text(AUDIODEF_ContainerStringShort(c.container)), c.shortName) << c.container;
        EXPECT_EQ(text(AUDIODEF_ContainerStringExtended(c.container)), c.extended) << c.container;
    }
    for (int none : {0, 10, 11, 37, 51, 55, 61, -1, 65536}) {
        EXPECT_EQ(AUDIODEF_ContainerString(none), nullptr) << none;
        EXPECT_EQ(AUDIODEF_ContainerStringShort(none), nullptr) << none;
        EXPECT_EQ(AUDIODEF_ContainerStringExtended(none), nullptr) << none;
    }
}

TEST(CodingNames, Lookups) {
    EXPECT_EQ(text(AUDIODEF_AudioFormatString(1)), "Linear PCM");
    EXPECT_EQ(text(AUDIODEF_AudioFormatString(9)), "\xCE\xBC-Law companding");
    EXPECT_EQ(text(AUDIODEF_AudioFormatString(35)), "G.729 (8.0 kpbs)");
    EXPECT_EQ(text(AUDIODEF_AudioFormatString(212)), "DSD");
    EXPECT_EQ(text(AUDIODEF_AudioFormatString(32769)), "Linear PCM (BE)");
    EXPECT_EQ(text(AUDIODEF_AudioFormatString(32775)), "IEEE Float PCM (BE double)");
    for (int none : {0, 10, 25, 213, 32768, 32776, -1})
        EXPECT_EQ(AUDIODEF_AudioFormatString(none), nullptr) << none;
}

TEST(ChannelNames, DependOnChannelCount) {
    struct Case {
        uint64_t bit;
        int channels;
        const char *longName, *shortName;
    };
    const Case cases[] = {
        {AUDIO_CHANNEL_FRONT_LEFT, 1, "Center", "C"},
        {AUDIO_CHANNEL_FRONT_LEFT, 2, "Left", "L"},
        {AUDIO_CHANNEL_FRONT_RIGHT, 2, "Right", "R"},
        {AUDIO_CHANNEL_FRONT_CENTER, 2, "<null>", "<null>"},
        {AUDIO_CHANNEL_FRONT_LEFT, 6, "Front Left", "FL"},
        {AUDIO_CHANNEL_LOW_FREQUENCY, 6, "Low Frequency Effects", "LFE"},
        {AUDIO_CHANNEL_BACK_LEFT, 6, "Back Left", "RL"},
        {AUDIO_CHANNEL_TOP_BACK_RIGHT, 8, "Top Back Right", "TBR"},
        {1ull << 38, 6, "<null>", "<null>"},
        {1ull << 50, 6, "<null>", "<null>"},
        {1ull << 5, 1, "Channel #5", "#5"},
        {1ull << 5, 6, "Channel #5", "#5"},
        {1ull << 30, 32, "Channel #31", "#31"},
        {1ull << 31, 32, "Channel #30", "#30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(AUDIODEF_ChannelString(c.bit, c.channels)), c.longName) << c.bit << "/" << c.channels;
        EXPECT_EQ(text(AUDIODEF_ShortChannelString(c.bit, c.channels)), c.shortName)
            << c.bit << "/" << c.channels;
    }
}

TEST(ChannelNames, DefaultLayouts) {
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(1), 0x1u);
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(2), 0x3u);
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(30), 0x3fffffffu);
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(31), 0xbfffffffu);
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(32), 0xffffffffu);
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(33), 0u);
    EXPECT_EQ(AUDIODEF_ChannelDefaultLayout(0), 0u);
}

TEST(FormatLabel, ContainerAndCoding) {
    char buffer[64];
    _audio_format f;
    AUDIO_DefaultFormat(&f);
    f.containerTag = 3;
    f.coderTag = 1;
    ASSERT_TRUE(AUDIODEF_ComposeFormatLabel(&f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "WAV / Linear PCM");
    f.containerTag = 2;
    ASSERT_TRUE(AUDIODEF_ComposeFormatLabel(&f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Linear PCM");
    f.coderTag = 0;
    std::strcpy(buffer, "untouched");
    EXPECT_FALSE(AUDIODEF_ComposeFormatLabel(&f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");
}

TEST(CapabilityMask, RateAndChannelBits) {
    EXPECT_EQ(AUDIODEF_GetSampleRate(1u << 8), 192000);
    EXPECT_EQ(AUDIODEF_GetSampleRate(1u << 11), 44100);
    EXPECT_EQ(AUDIODEF_GetSampleRate((1u << 19) | (1u << 21)), 6000);
    EXPECT_EQ(AUDIODEF_GetSampleRate((1u << 10) | (1u << 11)), 0);
    EXPECT_EQ(AUDIODEF_GetSampleRate(1u << 7), 0);
    EXPECT_EQ(AUDIODEF_GetSampleRate(0), 0);
    EXPECT_EQ(AUDIODEF_GetNumChannels(1u << 20), 2);
    EXPECT_EQ(AUDIODEF_GetNumChannels((1u << 21) | (1u << 11)), 1);
    EXPECT_EQ(AUDIODEF_GetNumChannels(1u << 22), 6);
    EXPECT_EQ(AUDIODEF_GetNumChannels(1u << 23), 0);
    EXPECT_EQ(AUDIODEF_GetNumChannels((1u << 20) | (1u << 21)), 0);
}

TEST(NotifyKinds, Names) {
    EXPECT_EQ(text(AUDIONOTIFY_TranslateEventKind(40)), text(ZKNOTIFY_TranslateEventKind(40)));
    EXPECT_EQ(text(AUDIONOTIFY_TranslateEventKind(2)), text(ZKNOTIFY_TranslateEventKind(2)));
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {
        {41, "<null>"},
        {47, "<null>"},
        {48, "AUDIOSIGNAL_NOTIFY_PROGRESS"},
        {52, "AUDIOSIGNAL_NOTIFY_START"},
        {62, "<null>"},
        {69, "AUDIOSIGNAL_EDIT_CLEAR"},
        {76, "AUDIOSIGNAL_BUIL_POWER_PROFILE"},
        {90, "AUDIOSIGNAL_COMBINE_TO_STEREO_SAMPLE_RATE_DIFFERS"},
        {109, "<null>"},
        {119, "AUDIOBLOCK_CACHE_WRITE_FAIL"},
        {120, "<null>"},
        {121, "<null>"},
        {122, "<null>"},
        {123, "AUDIOVST_CHECK_FAILED"},
        {124, "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(AUDIONOTIFY_TranslateEventKind(c.kind)), c.name) << c.kind;
}

} // namespace
