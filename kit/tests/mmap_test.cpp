#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "support/kio_scratch.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_mmap.h"

using kiotest::ScratchDir;

TEST(Mmap, GrowsToSixtyFourMegabytesWithAFixedBase) {
    ScratchDir dir;
    const std::string path = dir.file("data-0.bin");
    constexpr int64_t kMiB = 1 << 20;
    _ZKMMAP* map = ZKMMAP_Open(path.c_str(), 64 * kMiB, 4 * kMiB, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ZKMMAP_Capacity(map), 0);
    auto* base = static_cast<unsigned char*>(ZKMMAP_BaseAddress(map));
    ASSERT_NE(base, nullptr);
    for (int64_t size : {int64_t{128}, kMiB, 4 * kMiB, 4 * kMiB + 1, 10 * kMiB, 33 * kMiB, 64 * kMiB}) {
        ASSERT_EQ(ZKMMAP_EnsureCapacity(map, size), 1) << size;
        ASSERT_EQ(ZKMMAP_BaseAddress(map), base) << size;
        ASSERT_GE(ZKMMAP_Capacity(map), size);
        EXPECT_EQ(ZKMMAP_Capacity(map) % (4 * kMiB), 0);
        // Every committed byte is writable.
        base[size - 1] = static_cast<unsigned char>(size % 251);
    }
    for (int64_t m = 0; m < 64; ++m)
        std::memcpy(base + m * kMiB, &m, sizeof m);
    EXPECT_EQ(ZKMMAP_Capacity(map), 64 * kMiB);
    EXPECT_EQ(ZKMMAP_EnsureCapacity(map, 64 * kMiB + 1), 0); // beyond the reserve
    const char* site = nullptr;
    unsigned error = 0;
    EXPECT_EQ(ZKMMAP_DescribeFailure(map, &site, &error), 1);
    EXPECT_STREQ(site, "limit");
    EXPECT_EQ(ZKMMAP_Flush(map, 0, -1, 0), 1);
    EXPECT_EQ(ZKMMAP_Advise(map, 0, -1, ZKMMAP_ADVICE_RANDOM), 1);

    // The file holds what was written through the map, read through a plain stream.
    _HFile* f = ZKIO_Open(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZKIO_FileSize(f), 64 * kMiB);
    for (int64_t m = 0; m < 64; m += 9) {
        int64_t v = -1;
        ASSERT_EQ(ZKIO_Seek(f, m * kMiB, 0), 1);
        ASSERT_EQ(ZKIO_GetLE64(f, &v), 1);
        EXPECT_EQ(v, m);
    }
    ASSERT_EQ(ZKIO_Seek(f, 1000 * 1024 - 1, 0), 1); // not marked: a sparse zero
    uint8_t byte = 1;
    ASSERT_EQ(ZKIO_GetByte(f, &byte), 1);
    EXPECT_EQ(byte, 0);
    ZKIO_CloseFile(f);

    ASSERT_EQ(ZKMMAP_TrimAndClose(map, 300), 1);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 300);

    // Reopened, the file is committed whole and keeps its bytes.
    map = ZKMMAP_Open(path.c_str(), 64 * kMiB, 4 * kMiB, ZKMMAP_SCRATCH);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ZKMMAP_Capacity(map), 4 * kMiB);
    EXPECT_EQ(static_cast<unsigned char*>(ZKMMAP_BaseAddress(map))[127], 128);
    ASSERT_EQ(ZKMMAP_TrimAndClose(map, -1), 1);
    EXPECT_NE(stat(path.c_str(), &st), 0); // a scratch file goes at close
}

TEST(Mmap, OpenFailuresTellTheirStep) {
    ScratchDir dir;
    const char* site = nullptr;
    unsigned error = 0;
    EXPECT_EQ(ZKMMAP_Open(dir.file("no/such/dir/f").c_str(), 1 << 20, 4096, 0), nullptr);
    ASSERT_EQ(ZKMMAP_DescribeFailure(nullptr, &site, &error), 1);
    EXPECT_STREQ(site, "open");
    EXPECT_NE(error, 0u);
    kiotest::writeFileText(dir.file("big"), std::string(10000, 'x'));
    EXPECT_EQ(ZKMMAP_Open(dir.file("big").c_str(), 4096, 4096, 0), nullptr); // larger than the reserve
    ASSERT_EQ(ZKMMAP_DescribeFailure(nullptr, &site, &error), 1);
    EXPECT_STREQ(site, "limit");
    EXPECT_EQ(ZKMMAP_Open(dir.file("f").c_str(), 0, 4096, 0), nullptr);
    EXPECT_EQ(ZKMMAP_TrimAndClose(nullptr, 0), 1);
}
