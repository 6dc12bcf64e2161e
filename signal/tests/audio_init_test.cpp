#include "zavokit/zk_core.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_init.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// The library's load-time constructor has already started it: the count is 1 here.
TEST(AudioInit, StartsAndStopsAreCounted) {
    EXPECT_EQ(AUDIO_Initialize(), 2);
    AUDIO_Finalize(); // 1: still running
    EXPECT_GT(AUDIO_CountEffectFilters(), 0);
    EXPECT_GT(AUDIOCODEC_CountCodecs(), 0);

    AUDIO_Finalize(); // 0: the stop sequence runs
    EXPECT_EQ(AUDIO_CountEffectFilters(), 0);
    EXPECT_EQ(AUDIOCODEC_CountCodecs(), 0);
    AUDIO_Finalize(); // -1: nothing runs
    EXPECT_EQ(AUDIO_CountEffectFilters(), 0);

    std::setlocale(LC_NUMERIC, "C.UTF-8");
    AUDIO_Initialize(); // the full sequence from below zero
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_GT(AUDIO_CountEffectFilters(), 0);
    EXPECT_GT(AUDIOCODEC_CountCodecs(), 0);
    EXPECT_EQ(AUDIO_Initialize(), 2); // the count restarted at 1
    AUDIO_Finalize();
}

TEST(AudioInit, NumericLocaleIsC) {
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(AudioInit, SettingsDefaults) {
    const std::pair<const char*, const char*> texts[] = {
        {"libmirva.audioblocks.behavior", "WRITETHROUGH"},
        {"libmirva.dither.default", "retangular"},
        {"libmirva.fftconfig.dynrange", "110.000000"},
        {"libmirva.fftconfig.wintype", "Blackman"},
    };
    for (auto [key, value] : texts) {
        const char* got = ZKSETTINGS_GetStringEx(nullptr, "%s", key);
        ASSERT_NE(got, nullptr) << key;
        EXPECT_STREQ(got, value) << key;
    }
    const std::pair<const char*, int> numbers[] = {
        {"libzavosignal.audiosignal.audiopipe.defaultnumblocks", 16},
        {"libmirva.audioblocks.maxblocksinmemory", 512},
        {"libmirva.audioblocks.maxblockmemorysize_inMB", -1},
        {"libmirva.audioblocks.cacheclearinterval", 30001},
        {"libmirva.fftconfig.fftlen", 256},
        {"libmirva.fftconfig.winsize", 256},
        {"libmirva.audioformat.mp3.bit_rate_8000Hz", 16},
        {"libmirva.audioformat.mp3.bit_rate_11025Hz", 24},
        {"libmirva.audioformat.mp3.bit_rate_12000Hz", 24},
        {"libmirva.audioformat.mp3.bit_rate_16000Hz", 32},
        {"libmirva.audioformat.mp3.bit_rate_22050Hz", 80},
        {"libmirva.audioformat.mp3.bit_rate_24000Hz", 80},
        {"libmirva.audioformat.mp3.bit_rate_32000Hz", 112},
        {"libmirva.audioformat.mp3.bit_rate_44100Hz", 160},
        {"libmirva.audioformat.mp3.bit_rate_48000Hz", 256},
        {"libmirva.audioformat.mp3.default_bit_rate", 128},
        {"libmirva.fx.offline_create_offthread", 1},
        {"libmirva.fx.vst2.max_block", 512},
        {"libmirva.fx.vst3.max_block", 512},
        {"libmirva.fx.vst3.param_flush", 1},
        {"libmirva.fx.vst3.flush_silent_block", 1},
    };
    for (auto [key, value] : numbers)
        EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "%s=[12345]", key), value) << key;
}

TEST(AudioInit, StoredValueWinsOverDefault) {
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.dither.default=triangular");
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libmirva.dither.default"), "triangular");
    ZKSETTINGS_DeleteEx(nullptr, "libmirva.dither.default");
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "libmirva.dither.default"), "retangular");
}

TEST(AudioInit, Version) {
    const std::string text = AUDIOVERSION_String();
    const std::string head = "libmirva version 3.21.0.1 (built in ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size()), std::string(__DATE__) + ")");
    int major = 0, minor = 0, release = -1, build = 0;
    AUDIOVERSION_Number(&major, &minor, &release, &build);
    EXPECT_EQ(major * 1000000 + minor * 10000 + release * 100 + build, 3210001);
    AUDIOVERSION_Number(nullptr, &minor, nullptr, nullptr);
    char registered[32] = {};
    ASSERT_TRUE(ZKVERSION_GetVersionString("libmirva", registered, sizeof registered));
    EXPECT_STREQ(registered, "3.21.0.1");
}

} // namespace
