#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "zavokit/zk_safebuffer.h"

namespace {

uint8_t patternAt(int64_t i) {
    return static_cast<uint8_t>((i * 2654435761u) >> 13);
}

} // namespace

TEST(SafeBuffer, MovesHundredMegabytesWithRandomBlockSizes) {
    constexpr int64_t kTotal = 100'000'000;
    _SAFEBUFFER* b = SAFEBUFFER_Create(1 << 20);
    ASSERT_NE(b, nullptr);
    const int64_t maxLock = SAFEBUFFER_MaxRdWrSize(b);
    ASSERT_GE(maxLock, (1 << 20) / 4);

    std::thread writer([&] {
        std::mt19937 rng(1);
        int64_t sent = 0;
        while (sent < kTotal) {
            const int64_t want =
                std::min<int64_t>(std::uniform_int_distribution<int64_t>(1, maxLock)(rng), kTotal - sent);
            auto* p = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(b, want));
            ASSERT_NE(p, nullptr);
            // Commit a random part of what was locked.
            const int64_t n = std::uniform_int_distribution<int64_t>(1, want)(rng);
            for (int64_t i = 0; i < n; ++i)
                p[i] = patternAt(sent + i);
            ASSERT_EQ(SAFEBUFFER_ReleaseBufferWrite(b, n), 1);
            sent += n;
        }
        SAFEBUFFER_FinishBufferWrite(b);
    });

    std::mt19937 rng(2);
    int64_t got = 0, mismatches = 0, avail = 0;
    for (;;) {
        const int64_t want = std::uniform_int_distribution<int64_t>(1, maxLock)(rng);
        auto* p = static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(b, want, &avail));
        if (!p) break;
        ASSERT_GT(avail, 0);
        if (avail < want) {
            EXPECT_TRUE(SAFEBUFFER_Finished(b)); // short only at the end
        }
        const int64_t n = std::uniform_int_distribution<int64_t>(0, avail)(rng); // may consume less
        for (int64_t i = 0; i < n; ++i)
            mismatches += p[i] != patternAt(got + i);
        ASSERT_EQ(SAFEBUFFER_ReleaseBufferRead(b, n), 1);
        got += n;
    }
    writer.join();
    EXPECT_EQ(got, kTotal);
    EXPECT_EQ(mismatches, 0);
    SAFEBUFFER_Destroy(b);
}

TEST(SafeBuffer, FinishLetsTheReaderDrain) {
    _SAFEBUFFER* b = SAFEBUFFER_Create(64);
    auto* p = static_cast<char*>(SAFEBUFFER_LockBufferWrite(b, 10));
    std::memcpy(p, "0123456789", 10);
    SAFEBUFFER_ReleaseBufferWrite(b, 10);
    SAFEBUFFER_FinishBufferWrite(b);
    EXPECT_TRUE(SAFEBUFFER_Finished(b));
    EXPECT_EQ(SAFEBUFFER_LockBufferWrite(b, 1), nullptr); // no writes after the finish
    int64_t avail = 0;
    auto* r = static_cast<const char*>(SAFEBUFFER_LockBufferRead(b, 32, &avail)); // asks more than left
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(avail, 10);
    EXPECT_EQ(std::string(r, 4), "0123");
    SAFEBUFFER_ReleaseBufferRead(b, 4);
    r = static_cast<const char*>(SAFEBUFFER_LockBufferRead(b, 32, &avail));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r, avail), "456789");
    SAFEBUFFER_ReleaseBufferRead(b, avail);
    EXPECT_EQ(SAFEBUFFER_LockBufferRead(b, 1, &avail), nullptr);
    EXPECT_EQ(avail, 0);
    SAFEBUFFER_Destroy(b);
}

TEST(SafeBuffer, CancelFromEitherSideWakesTheOther) {
    for (bool cancelByReader : {false, true}) {
        // A writer blocked on a full buffer.
        _SAFEBUFFER* b = SAFEBUFFER_Create(16);
        ASSERT_NE(SAFEBUFFER_LockBufferWrite(b, 8), nullptr);
        SAFEBUFFER_ReleaseBufferWrite(b, 8);
        ASSERT_NE(SAFEBUFFER_LockBufferWrite(b, 8), nullptr);
        SAFEBUFFER_ReleaseBufferWrite(b, 8);
        std::atomic<bool> writerReturned{false};
        void* writerGot = reinterpret_cast<void*>(1);
        std::thread writer([&] {
            writerGot = SAFEBUFFER_LockBufferWrite(b, 8);
            writerReturned = true;
        });
        // A reader blocked on an empty buffer.
        _SAFEBUFFER* e = SAFEBUFFER_Create(16);
        void* readerGot = reinterpret_cast<void*>(1);
        std::thread reader([&] {
            int64_t avail = -1;
            readerGot = SAFEBUFFER_LockBufferRead(e, 4, &avail);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writerReturned);
        SAFEBUFFER_CancelBuffer(cancelByReader ? b : e); // the reader side cancels b, the writer side e
        SAFEBUFFER_CancelBuffer(cancelByReader ? e : b);
        writer.join();
        reader.join();
        EXPECT_EQ(writerGot, nullptr);
        EXPECT_EQ(readerGot, nullptr);
        int64_t avail = 0;
        EXPECT_EQ(SAFEBUFFER_LockBufferRead(b, 1, &avail), nullptr); // data left, but cancelled
        EXPECT_TRUE(SAFEBUFFER_Finished(b));
        EXPECT_TRUE(SAFEBUFFER_IsCancelled(b));
        SAFEBUFFER_Destroy(b);
        SAFEBUFFER_Destroy(e);
    }
}

TEST(SafeBuffer, RefusesLocksLargerThanTheMaximumAndBadReleases) {
    _SAFEBUFFER* b = SAFEBUFFER_Create(100);
    EXPECT_EQ(SAFEBUFFER_MaxRdWrSize(b), 50);
    EXPECT_EQ(SAFEBUFFER_LockBufferWrite(b, 51), nullptr);
    ASSERT_NE(SAFEBUFFER_LockBufferWrite(b, 50), nullptr);
    EXPECT_EQ(SAFEBUFFER_ReleaseBufferWrite(b, 51), 0);
    EXPECT_EQ(SAFEBUFFER_ReleaseBufferWrite(b, 50), 1);
    int64_t avail = 0;
    ASSERT_NE(SAFEBUFFER_LockBufferRead(b, 500, &avail), nullptr); // clamped to the maximum
    EXPECT_EQ(avail, 50);
    EXPECT_EQ(SAFEBUFFER_ReleaseBufferRead(b, 51), 0);
    EXPECT_EQ(SAFEBUFFER_Create(1), nullptr);
    SAFEBUFFER_Destroy(b);
}

TEST(RingBuffer, SlicesStayContiguousAcrossTheWrap) {
    _ZKRINGBUFFER* r = ZKRINGBUFFER_NewEx(10, 0);
    ASSERT_NE(r, nullptr);
    int64_t size = 0;
    auto* w = static_cast<char*>(ZKRINGBUFFER_GetWriteArea(r, &size));
    ASSERT_EQ(size, 10);
    std::memcpy(w, "abcdefgh", 8);
    ASSERT_EQ(ZKRINGBUFFER_CommitWrite(r, 8), 1);
    ASSERT_EQ(ZKRINGBUFFER_Release(r, 6), 1); // read position 6, "gh" left
    w = static_cast<char*>(ZKRINGBUFFER_GetWriteArea(r, &size));
    ASSERT_EQ(size, 8); // crosses the end of the ring
    std::memcpy(w, "ijklmnop", 8);
    ASSERT_EQ(ZKRINGBUFFER_CommitWrite(r, 8), 1);
    EXPECT_EQ(ZKRINGBUFFER_BytesReadable(r), 10);
    EXPECT_EQ(ZKRINGBUFFER_BytesWritable(r), 0);
    auto* p = static_cast<const char*>(ZKRINGBUFFER_GetReadArea(r, &size));
    ASSERT_EQ(size, 10);
    EXPECT_EQ(std::string(p, size), "ghijklmnop");
    EXPECT_EQ(ZKRINGBUFFER_Release(r, 11), 0);
    EXPECT_EQ(ZKRINGBUFFER_CommitWrite(r, 1), 0); // full
    char out[16] = {};
    EXPECT_EQ(ZKRINGBUFFER_Read(r, out, 16), 10);
    EXPECT_EQ(ZKRINGBUFFER_Write(r, "0123456789AB", 12), 10);
    ZKRINGBUFFER_Reset(r);
    EXPECT_EQ(ZKRINGBUFFER_BytesReadable(r), 0);
    ZKRINGBUFFER_Destroy(r);
}
