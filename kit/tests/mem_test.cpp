#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>
#include <thread>
#include <vector>

#include "zavokit/zk_mem.h"

namespace {

bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

} // namespace

TEST(Mem, BlocksAreZeroFilledAlignedAndCounted) {
    _ZKMEMDESCR* d = ZKMEM_CreateMemDescrEx("AUDIOSIGNAL Memory", 512, 8);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(ZKMEM_DescrName(d), "AUDIOSIGNAL Memory");

    struct Case {
        bool aligned;
        int64_t bytes;
        int alignment;
        uintptr_t expectAlign;
    };
    const Case cases[] = {
        {false, 100, 0, 16},  {false, 3, 8, 16},    {false, 4096, 10, 16},  {false, 0, 0, 16},
        {true, 1000, 16, 16}, {true, 1000, 64, 64}, {true, 77, 4096, 4096}, {true, 1 << 20, 0, 16},
        {true, 33, 48, 64}, // not a power of two: the next one
        {true, 3 << 20, 64, 64}, {false, (5 << 20) + 3, 4096, 4096}, // big blocks from fresh pages
    };
    int64_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, alignment " << c.alignment);
        void* p =
            c.aligned ? ZKMEM_NewAligned(d, c.bytes, c.alignment) : ZKMEM_NewEx(d, c.bytes, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expectAlign, 0u);
        EXPECT_TRUE(allZero(p, static_cast<size_t>(c.bytes)));
        std::memset(p, 0xAB, static_cast<size_t>(c.bytes)); // written to its end: ASan checks the size
        total += c.bytes;
        EXPECT_EQ(ZKMEM_SizeInMemory(d), total);
    }
    float* v = ZKMEM_NewFloatVector(d, 256);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(allZero(v, 256 * sizeof(float)));
    EXPECT_EQ(ZKMEM_SizeInMemory(d), total + 1024);

    EXPECT_EQ(ZKMEM_Delete(d, v), 1);
    EXPECT_EQ(ZKMEM_SizeInMemory(d), total);
    EXPECT_EQ(ZKMEM_Delete(d, v), 0); // already freed
    // A big block in the place of a written and freed one (the same size, or a little smaller) is
    // zero again and aligned.
    const std::pair<size_t, int> bigs[] = {{4 << 20, 64}, {4 << 20, 64}, {(7 << 20) / 2, 4096}, {5 << 20, 0}};
    for (const auto& [bytes, alignment] : bigs) {
        auto* big = static_cast<unsigned char*>(ZKMEM_NewEx(d, static_cast<int64_t>(bytes), alignment));
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % static_cast<uintptr_t>(std::max(alignment, 16)), 0u);
        EXPECT_TRUE(allZero(big, bytes));
        std::memset(big, 0xCD, bytes);
        EXPECT_EQ(ZKMEM_Delete(d, big), 1);
    }
    // Everything still allocated goes with the descriptor (the leak checker proves it).
    EXPECT_EQ(ZKMEM_DisposeMemDescr(d), 1);
}

TEST(Mem, ForeignPointersAreRefusedWithoutFreeing) {
    _ZKMEMDESCR* a = ZKMEM_CreateMemDescrEx("a", 0, 10);
    _ZKMEMDESCR* b = ZKMEM_CreateMemDescrEx("b", 0, 10);
    void* block = ZKMEM_NewEx(a, 64, 0);
    void* heap = std::malloc(64);
    int local = 0;

    EXPECT_EQ(ZKMEM_Delete(b, block), 0);
    EXPECT_EQ(ZKMEM_Delete(a, heap), 0);
    EXPECT_EQ(ZKMEM_Delete(a, &local), 0);
    EXPECT_EQ(ZKMEM_Delete(a, static_cast<char*>(block) + 8), 0);
    EXPECT_EQ(ZKMEM_Delete(a, nullptr), 0);
    EXPECT_EQ(ZKMEM_SizeInMemory(a), 64);
    std::memset(block, 1, 64); // still ours
    EXPECT_EQ(ZKMEM_Delete(a, block), 1);
    std::free(heap);

    EXPECT_EQ(ZKMEM_NewEx(a, -1, 0), nullptr);
    EXPECT_EQ(ZKMEM_NewEx(nullptr, 16, 0), nullptr);
    EXPECT_EQ(ZKMEM_NewFloatVector(a, INT64_MAX / 2), nullptr);
    EXPECT_EQ(ZKMEM_NewEx(a, INT64_MAX, 0), nullptr);
    EXPECT_EQ(ZKMEM_SizeInMemory(a), 0);
    EXPECT_EQ(ZKMEM_SizeInMemory(nullptr), 0);
    EXPECT_EQ(ZKMEM_DisposeMemDescr(nullptr), 0);
    ZKMEM_DisposeMemDescr(a);
    ZKMEM_DisposeMemDescr(b);
}

TEST(Mem, RecordInsideItsOwnDescriptorIsDisposed) {
    struct Record {
        _ZKMEMDESCR* mem;
        float* data;
    };
    _ZKMEMDESCR* d = ZKMEM_CreateMemDescrEx("HAudio Memory", 2048, 8);
    auto* r = static_cast<Record*>(ZKMEM_NewEx(d, sizeof(Record), 0));
    r->mem = d;
    r->data = ZKMEM_NewFloatVector(d, 16);
    EXPECT_EQ(ZKMEM_DisposeMemDescr(r->mem), 1);
}

TEST(Mem, ThreadsShareOneDescriptor) {
    _ZKMEMDESCR* d = ZKMEM_CreateMemDescrEx("AUDIOBLOCKS DATA Memory", 0, 8);
    constexpr int kThreads = 4, kBlocks = 500;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                made[t].push_back(ZKMEM_NewEx(d, 128, 0));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ZKMEM_SizeInMemory(d), int64_t{kThreads} * kBlocks * 128);
    threads.clear();
    // Freed on other threads than the ones that allocated them.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (void* p : made[(t + 1) % kThreads])
                EXPECT_EQ(ZKMEM_Delete(d, p), 1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ZKMEM_SizeInMemory(d), 0);
    ZKMEM_DisposeMemDescr(d);
}

TEST(Mem, AlignRoundsUp) {
    struct Case {
        int64_t value, multiple, expected;
    };
    const Case cases[] = {{0, 8, 0},
                          {1, 8, 8},
                          {8, 8, 8},
                          {9, 16, 16},
                          {17, 16, 32},
                          {-5, 8, 0},
                          {-8, 8, -8},
                          {7, 0, 7},
                          {7, -4, 7},
                          {10, 3, 12},
                          {INT64_MAX, 16, INT64_MAX}}; // would overflow: left as it is
    for (const Case& c : cases)
        EXPECT_EQ(ZKMEM_Align(c.value, c.multiple), c.expected) << c.value << " to " << c.multiple;
}

TEST(Mem, SwapsAndOverlappingCopies) {
    EXPECT_EQ(ZKMEM_Swap16(0x1234), 0x3412);
    EXPECT_EQ(ZKMEM_Swap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(ZKMEM_Swap64(0x0102030405060708ull), 0x0807060504030201ull);

    // Vectors may start at any byte.
    unsigned char buf[1 + 3 * 8];
    for (size_t i = 0; i < sizeof buf; ++i)
        buf[i] = static_cast<unsigned char>(i);
    ZKMEM_VectorSwap16(buf + 1, 3);
    const unsigned char e16[] = {0, 2, 1, 4, 3, 6, 5};
    EXPECT_EQ(std::memcmp(buf, e16, sizeof e16), 0);
    ZKMEM_VectorSwap16(buf + 1, 3);
    ZKMEM_VectorSwap32(buf + 1, 2);
    const unsigned char e32[] = {0, 4, 3, 2, 1, 8, 7, 6, 5, 9};
    EXPECT_EQ(std::memcmp(buf, e32, sizeof e32), 0);
    ZKMEM_VectorSwap32(buf + 1, 2);
    ZKMEM_VectorSwap64(buf + 1, 1);
    const unsigned char e64[] = {0, 8, 7, 6, 5, 4, 3, 2, 1, 9};
    EXPECT_EQ(std::memcmp(buf, e64, sizeof e64), 0);
    ZKMEM_VectorSwap64(nullptr, 4); // nothing to do
    ZKMEM_VectorSwap16(buf, -1);

    char text[] = "abcdefgh";
    ZKMEM_OverlapMemCopy(text + 2, text, 5);
    EXPECT_STREQ(text, "ababcdeh");
    ZKMEM_OverlapMemCopy(text, text + 3, 4);
    EXPECT_STREQ(text, "bcdecdeh");
}
