// Start-up of the engine library: counting, settings defaults and the forced FFT option.
#include <gtest/gtest.h>

#include "zavokit/zavokit.h"
#include "zavo/zavo.h"

TEST(EngineStartUp, CountsAndRegistersOnlyOnce) {
    // The loader already started the library once.
    EXPECT_EQ(ZAVO_Initialize(), 2);
    ZAVO_Finalize();
    char version[64] = {0};
    ASSERT_TRUE(ZKVERSION_GetVersionString("libzavo", version, sizeof version));
    EXPECT_STREQ(version, "3.21.0.1");
    // Still started: a further start only counts.
    EXPECT_EQ(ZAVO_Initialize(), 2);
    ZAVO_Finalize();
}

TEST(EngineStartUp, DefaultsNeverOverwriteStoredValuesButThePlanOptionIsForced) {
    ZAVO_Finalize(); // back to stopped: the next start runs the first start-up again
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.saveoptions.keeporiginalfile=1");
    ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.prepare_plans=0");
    EXPECT_EQ(ZAVO_Initialize(), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "libzavo.saveoptions.keeporiginalfile=[5]"), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "vexo.fftw.prepare_plans=[5]"), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.channel_07_track.audiochannel=[99]"), 7);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.channel_31_track.audiochannel=[99]"), 31);
    EXPECT_DOUBLE_EQ(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.editoptions.smoothduration=[9]"), 0.004);
    EXPECT_DOUBLE_EQ(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zoom.normalized_factor=[9]"), 0.9);
    const char* fx = ZKSETTINGS_GetStringEx(nullptr, "libzavo.selection.select_effect");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(std::string(fx).rfind("ARO:MVAD[padding_begin=0.1", 0), 0u);
}

TEST(EngineStartUp, ExtraFinaliseDoesNothing) {
    ZAVO_Finalize();
    ZAVO_Finalize(); // count already 0
    ZAVO_Finalize();
    EXPECT_EQ(ZAVO_Initialize(), 1);
    EXPECT_EQ(ZAVO_Initialize(), 2);
    ZAVO_Finalize();
}
