#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "zavokit/zk_rwlock.h"

namespace {

struct Lock {
    _ZKRWLOCK* lock = ReadWriteLock_Create();
    ~Lock() { ReadWriteLock_Destroy(lock); }
};

// Runs f on another thread and answers its result.
template <typename F> auto onOtherThread(F f) {
    return std::async(std::launch::async, f).get();
}

} // namespace

TEST(RwLock, ReadersShareAndTryReadSucceedsBesideThem) {
    Lock l;
    ASSERT_EQ(ReadWriteLock_ReadLock(l.lock), 1);
    EXPECT_TRUE(ReadWriteLock_HasReadLock(l.lock));
    EXPECT_EQ(onOtherThread([&] {
                  const int got = ReadWriteLock_TryReadLock(l.lock);
                  const bool has = ReadWriteLock_HasReadLock(l.lock);
                  if (got) ReadWriteLock_ReadUnlock(l.lock);
                  return got == 1 && has;
              }),
              true);
    EXPECT_EQ(onOtherThread([&] { return ReadWriteLock_HasReadLock(l.lock); }), false);
    EXPECT_EQ(onOtherThread([&] { return ReadWriteLock_TryWriteLock(l.lock); }), 0);
    EXPECT_EQ(ReadWriteLock_ReadUnlock(l.lock), 1);
    EXPECT_FALSE(ReadWriteLock_HasReadLock(l.lock));
}

TEST(RwLock, WriterExcludesOthersAndReEnters) {
    Lock l;
    ASSERT_EQ(ReadWriteLock_WriteLock(l.lock), 1);
    EXPECT_EQ(ReadWriteLock_WriteLock(l.lock), 1);    // re-entry
    EXPECT_EQ(ReadWriteLock_TryWriteLock(l.lock), 1); // counted too
    EXPECT_EQ(ReadWriteLock_ReadLock(l.lock), 1);     // the writer may read
    EXPECT_TRUE(ReadWriteLock_HasReadLock(l.lock));
    EXPECT_TRUE(ReadWriteLock_HasWriteLock(l.lock));
    EXPECT_EQ(onOtherThread([&] { return ReadWriteLock_TryReadLock(l.lock); }), 0);
    EXPECT_EQ(onOtherThread([&] { return ReadWriteLock_TryWriteLock(l.lock); }), 0);
    EXPECT_EQ(ReadWriteLock_ReadUnlock(l.lock), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(onOtherThread([&] { return ReadWriteLock_TryReadLock(l.lock); }), 0) << i;
        EXPECT_EQ(ReadWriteLock_WriteUnlock(l.lock), 1);
    }
    EXPECT_FALSE(ReadWriteLock_HasWriteLock(l.lock));
    EXPECT_EQ(onOtherThread([&] {
                  const int got = ReadWriteLock_TryReadLock(l.lock);
                  if (got) ReadWriteLock_ReadUnlock(l.lock);
                  return got;
              }),
              1);
}

TEST(RwLock, MisuseFailsWithoutChangingState) {
    Lock l;
    EXPECT_EQ(ReadWriteLock_ReadUnlock(l.lock), 0);
    EXPECT_EQ(ReadWriteLock_WriteUnlock(l.lock), 0);
    ASSERT_EQ(ReadWriteLock_ReadLock(l.lock), 1);
    EXPECT_EQ(ReadWriteLock_WriteLock(l.lock), 0); // a reader cannot upgrade
    EXPECT_EQ(ReadWriteLock_ReadUnlock(l.lock), 1);
    EXPECT_EQ(ReadWriteLock_WriteLock(l.lock), 1);
    EXPECT_EQ(onOtherThread([&] { return ReadWriteLock_WriteUnlock(l.lock); }), 0); // not the holder
    EXPECT_EQ(ReadWriteLock_WriteUnlock(l.lock), 1);
    EXPECT_EQ(ReadWriteLock_ReadLock(nullptr), 0);
    EXPECT_FALSE(ReadWriteLock_HasReadLock(nullptr));
}

TEST(RwLock, WaitingWriterHoldsBackNewReadersButNotReentrantOnes) {
    Lock l;
    ASSERT_EQ(ReadWriteLock_ReadLock(l.lock), 1);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        ReadWriteLock_WriteLock(l.lock);
        written = true;
        ReadWriteLock_WriteUnlock(l.lock);
    });
    // Once the writer waits, a new reader is refused while this reader may read again.
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        refused = onOtherThread([&] {
            const int got = ReadWriteLock_TryReadLock(l.lock);
            if (got) ReadWriteLock_ReadUnlock(l.lock);
            return got == 0;
        });
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadWriteLock_ReadLock(l.lock), 1);
    EXPECT_FALSE(written);
    ReadWriteLock_ReadUnlock(l.lock);
    ReadWriteLock_ReadUnlock(l.lock);
    writer.join();
    EXPECT_TRUE(written);
}

TEST(RwLock, StressKeepsWritersExclusiveWithoutDeadlock) {
    Lock l;
    std::atomic<int> readers{0}, writers{0};
    std::atomic<bool> broken{false};
    int64_t shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                if ((i + t) % 4 == 0) {
                    ReadWriteLock_WriteLock(l.lock);
                    ReadWriteLock_WriteLock(l.lock);
                    if (++writers != 1 || readers != 0) broken = true;
                    ++shared;
                    --writers;
                    ReadWriteLock_WriteUnlock(l.lock);
                    ReadWriteLock_WriteUnlock(l.lock);
                } else {
                    ReadWriteLock_ReadLock(l.lock);
                    ++readers;
                    if (writers != 0) broken = true;
                    ReadWriteLock_ReadLock(l.lock); // nested read on the same thread
                    ReadWriteLock_ReadUnlock(l.lock);
                    --readers;
                    ReadWriteLock_ReadUnlock(l.lock);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(broken);
    EXPECT_EQ(shared, 8 * 3000 / 4);
}
