#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "zavokit/zk_core.h"

TEST(Core, InitializeIsReferenceCounted) {
    int before = ZKCORE_InitializeCount();
    EXPECT_EQ(ZKCORE_Initialize(), 1);
    EXPECT_EQ(ZKCORE_Initialize(), 1);
    EXPECT_EQ(ZKCORE_InitializeCount(), before + 2);
    ZKCORE_Finalize();
    ZKCORE_Finalize();
    EXPECT_EQ(ZKCORE_InitializeCount(), before);
    ZKCORE_Finalize(); // an extra stop never goes below zero
    EXPECT_GE(ZKCORE_InitializeCount(), 0);
}

TEST(Core, VersionRegistry) {
    char buf[32];
    EXPECT_EQ(ZKVERSION_GetVersionString("libnothing", buf, sizeof buf), 0);
    ASSERT_EQ(ZKVERSION_Register("libvexo", 3, 21, 0, 1), 1);
    ASSERT_EQ(ZKVERSION_GetVersionString("libvexo", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "3.21.0.1");
    EXPECT_EQ(ZKVERSION_GetVersionString("libvexo", buf, 4), 0); // does not fit
    EXPECT_EQ(ZKVERSION_Register(nullptr, 1, 0, 0, 0), 0);
}

TEST(Core, InternedStringsShareOnePointerAcrossThreads) {
    EXPECT_EQ(GetBString(nullptr, 1), nullptr);
    const char* a = GetBString("PCM16", 1);
    std::string copy = "PCM16";
    EXPECT_EQ(a, GetBString(copy.c_str(), 1));
    EXPECT_STREQ(a, "PCM16");

    std::vector<std::thread> threads;
    std::vector<const char*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 1000; ++k) GetBString(std::to_string(k).c_str(), 1);
            seen[i] = GetBString("shared-text", 1);
        });
    for (auto& t : threads) t.join();
    for (const char* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(Core, EnvironmentValues) {
    ::setenv("ZK_TEST_VARIABLE", "/data/path", 1);
    const char* v = ZKENV_GetEnvValue("ZK_TEST_VARIABLE");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "/data/path");
    ::setenv("ZK_TEST_VARIABLE", "changed", 1);
    EXPECT_STREQ(v, "/data/path"); // earlier answers stay valid
    ::unsetenv("ZK_TEST_VARIABLE");
    EXPECT_EQ(ZKENV_GetEnvValue("ZK_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(ZKENV_GetEnvValue(nullptr), nullptr);
}

namespace {
int fakeDisplay(int height) { return height ? 1080 : 1920; }
} // namespace

TEST(Core, DisplaySizeComesFromTheProvider) {
    ZKUTILS_SetDisplaySizeProvider(nullptr);
    EXPECT_EQ(ZKUTILS_GetDisplayWidth(), 0);
    ZKUTILS_SetDisplaySizeProvider(fakeDisplay);
    EXPECT_EQ(ZKUTILS_GetDisplayWidth(), 1920);
    EXPECT_EQ(ZKUTILS_GetDisplayHeight(), 1080);
    ZKUTILS_SetDisplaySizeProvider(nullptr);
}
