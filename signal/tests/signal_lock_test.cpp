// Access locks of a signal: shared readers, the waiting-writer hint, and readers that never see a
// half-edited signal.
#include "support/signal_fixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace sigtest;

namespace {

template <class Pred> bool waitFor(Pred pred) {
    for (int i = 0; i < 5000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

} // namespace

TEST(SignalLock, ReadersShareAndWritersAreSeenWaiting) {
    SignalPtr s = makeSignal(8000, {ramp(100)});
    ASSERT_EQ(AUDIOSIGNAL_GetReadAccess(s.get()), 1);
    EXPECT_EQ(std::async(std::launch::async,
                         [&] {
                             const int got = AUDIOSIGNAL_TryReadAccess(s.get());
                             if (got) AUDIOSIGNAL_ReleaseReadAccess(s.get());
                             return got;
                         })
                  .get(),
              1);
    EXPECT_FALSE(AUDIOSIGNAL_WriteAccessRequested(s.get()));

    std::atomic<bool> holding{false}, release{false};
    std::thread writer([&] {
        AUDIOSIGNAL_GetWriteAccess(s.get());
        holding = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        AUDIOSIGNAL_ReleaseWriteAccess(s.get());
    });
    EXPECT_TRUE(waitFor([&] { return AUDIOSIGNAL_WriteAccessRequested(s.get()); }));
    EXPECT_FALSE(holding);
    AUDIOSIGNAL_ReleaseReadAccess(s.get());
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));
    EXPECT_FALSE(AUDIOSIGNAL_WriteAccessRequested(s.get()));
    EXPECT_EQ(std::async(std::launch::async, [&] { return AUDIOSIGNAL_TryReadAccess(s.get()); }).get(), 0);
    EXPECT_EQ(std::async(std::launch::async, [&] { return AUDIOSIGNAL_FreeDataMemory(s.get()); }).get(), 0);
    release = true;
    writer.join();
    EXPECT_EQ(AUDIOSIGNAL_FreeDataMemory(s.get()), 1);
    EXPECT_GT(AUDIOSIGNAL_SizeInMemory(s.get()), 0);
}

TEST(SignalLock, NullSignal) {
    EXPECT_EQ(AUDIOSIGNAL_GetReadAccess(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_TryReadAccess(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_ReleaseReadAccess(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetWriteAccess(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_ReleaseWriteAccess(nullptr), 0);
    EXPECT_FALSE(AUDIOSIGNAL_WriteAccessRequested(nullptr));
    EXPECT_EQ(AUDIOSIGNAL_SizeInMemory(nullptr), -1);
}

// Writers swap both channels for lists of a new constant under write access, the way an edit
// replaces lists; readers check that every frame they get has equal channels.
TEST(SignalLock, ReadersNeverSeeATornSignal) {
    constexpr int64_t kFrames = 3000;
    constexpr int kVersions = 60;
    std::vector<std::array<_AUDIOBLOCKSLIST*, 2>> versions;
    for (int v = 0; v < kVersions; ++v) {
        const std::vector<float> x(kFrames, float(v));
        versions.push_back({makeList(x), makeList(x)});
    }
    SignalPtr s = makeSignal(8000, {std::vector<float>(kFrames, -1.0f), std::vector<float>(kFrames, -1.0f)});
    std::array<_AUDIOBLOCKSLIST*, 2> original = {s->channelBlocks[0], s->channelBlocks[1]};
    s->channelBlocks[0] = versions[0][0];
    s->channelBlocks[1] = versions[0][1];

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            std::vector<float> buffer(2 * 512);
            while (!stop) {
                AUDIOSIGNAL_GetSamplesEx(s.get(), 1000, buffer.data(), 512, true);
                for (size_t f = 0; f < 512; ++f)
                    if (buffer[2 * f] != buffer[2 * f + 1] || buffer[2 * f] != buffer[0]) ++torn;
                ++reads;
            }
        });
    }
    for (int v = 1; v < kVersions; ++v) {
        zavo::signal::WriteAccess access(s.get());
        s->channelBlocks[0] = versions[size_t(v)][0];
        std::this_thread::yield();
        s->channelBlocks[1] = versions[size_t(v)][1];
        AUDIOSIGNAL_NotifyChange(s.get(), false);
    }
    waitFor([&] { return reads.load() > 20; });
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    for (int v = 0; v < kVersions; ++v)
        for (_AUDIOBLOCKSLIST* list : versions[size_t(v)])
            if (list != s->channelBlocks[0] && list != s->channelBlocks[1]) AUDIOBLOCKSLIST_Destroy(list);
    for (_AUDIOBLOCKSLIST* list : original)
        AUDIOBLOCKSLIST_Destroy(list);
}
