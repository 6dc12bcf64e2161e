#include "vexo/vexo.h"

#include "zavokit/zk_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The library's load-time constructor has already run: the count starts at 1.
TEST(VexoCore, InitializeCountsAndTheLastFinalizeStopsTheBackEnds) {
    ASSERT_NE(__FFTW_PlanLock, nullptr);
    const int kitCount = ZKCORE_InitializeCount();
    EXPECT_EQ(VEXO_Initialize(), 2);
    EXPECT_EQ(ZKCORE_InitializeCount(), kitCount) << "a counted start does not start the kit again";
    VEXO_Finalize();
    EXPECT_NE(__FFTW_PlanLock, nullptr) << "one start is still outstanding";
    VEXO_Finalize();
    EXPECT_EQ(__FFTW_PlanLock, nullptr);
    EXPECT_EQ(ZKCORE_InitializeCount(), kitCount - 1);

    // Processors still work while the library is stopped: the FFTW service restarts itself.
    _VEXO_FFTPROC* p = VEXO_FFTProcCreate(64);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(__FFTW_PlanLock, nullptr);
    EXPECT_EQ(VEXO_FFTProcDestroy(p), 1);
    VEXO_FinalizeFFT();

    EXPECT_EQ(VEXO_Initialize(), 1) << "start-up again answers the FFT start result";
    EXPECT_NE(__FFTW_PlanLock, nullptr);
    EXPECT_EQ(ZKCORE_InitializeCount(), kitCount);
    char version[64];
    ASSERT_EQ(ZKVERSION_GetVersionString("libvexo", version, sizeof version), 1);
    EXPECT_STREQ(version, "3.21.0.1");
}

TEST(VexoCore, VersionTextAndNumbers) {
    const std::string text = VEXOVERSION_String();
    EXPECT_EQ(text.rfind("libvexo version 3.21.0.1 (built in ", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
    EXPECT_EQ(text.size(), std::strlen("libvexo version 3.21.0.1 (built in ") + std::strlen(__DATE__) + 1);

    int major = 0, minor = 0, revision = -1, build = 0;
    VEXOVERSION_Number(&major, &minor, &revision, &build);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 21);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(build, 1);
    VEXOVERSION_Number(nullptr, nullptr, nullptr, nullptr);
    VEXOVERSION_Number(nullptr, &minor, nullptr, nullptr);
    EXPECT_EQ(minor, 21);
}
