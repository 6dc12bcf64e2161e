#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zavokit/zk_thread.h"

namespace {

int timesTwo(void* arg) {
    return *static_cast<int*>(arg) * 2;
}

} // namespace

TEST(Thread, JoinAnswersTheFunctionsResult) {
    int a = 21, b = -4;
    _ZKTHREAD* t1 = ZKTHREAD_AddThread(timesTwo, &a);
    _ZKTHREAD* t2 = ZKTHREAD_AddThread(timesTwo, &b, 0); // the optional flags argument
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(ZKTHREAD_JoinThreadEx(t2, 0), -8);
    EXPECT_EQ(ZKTHREAD_JoinThreadEx(t1, 0), 42);

    EXPECT_EQ(ZKTHREAD_AddThread(nullptr, &a), nullptr);
    EXPECT_EQ(ZKTHREAD_JoinThreadEx(nullptr, 0), 0);
}

TEST(Thread, MainThreadIsRecognised) {
    EXPECT_TRUE(ZKTHREAD_IsRunningInMainThread());
    bool inOther = true;
    std::thread([&] { inOther = ZKTHREAD_IsRunningInMainThread(); }).join();
    EXPECT_FALSE(inOther);
}

TEST(Thread, BothMutexKindsAreReentrantAndExclusive) {
    for (_ZKMUTEX* m : {MutexInit(), MutexRecursiveInit()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(MutexLock(m), 1);
        EXPECT_EQ(MutexLock(m), 1);
        EXPECT_EQ(MutexTryLock(m), 1);

        auto otherTry = [m] {
            int got = -1;
            std::thread([&] {
                got = MutexTryLock(m);
                if (got) MutexUnlock(m);
            }).join();
            return got;
        };
        EXPECT_EQ(otherTry(), 0);
        int refused = -1;
        std::thread([&] { refused = MutexUnlock(m); }).join(); // not the holder
        EXPECT_EQ(refused, 0);

        EXPECT_EQ(MutexUnlock(m), 1);
        EXPECT_EQ(MutexUnlock(m), 1);
        EXPECT_EQ(otherTry(), 0); // still held once
        EXPECT_EQ(MutexUnlock(m), 1);
        EXPECT_EQ(otherTry(), 1);
        EXPECT_EQ(MutexUnlock(m), 0); // not held any more
        MutexDestroy(m);
    }
    EXPECT_EQ(MutexLock(nullptr), 0);
    EXPECT_EQ(MutexUnlock(nullptr), 0);
    MutexDestroy(nullptr);
}

TEST(Thread, MutexSerialisesThreads) {
    _ZKMUTEX* m = MutexInit();
    long counter = 0;
    struct Arg {
        _ZKMUTEX* m;
        long* counter;
    } arg{m, &counter};
    auto body = [](void* p) -> int {
        auto* a = static_cast<Arg*>(p);
        for (int i = 0; i < 20000; ++i) {
            MutexLock(a->m);
            MutexLock(a->m); // nested, as callers that share helpers do
            ++*a->counter;
            MutexUnlock(a->m);
            MutexUnlock(a->m);
        }
        return 1;
    };
    std::vector<_ZKTHREAD*> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(ZKTHREAD_AddThread(body, &arg));
    for (auto* t : threads)
        EXPECT_EQ(ZKTHREAD_JoinThreadEx(t, 0), 1);
    EXPECT_EQ(counter, 80000);
    MutexDestroy(m);
}
