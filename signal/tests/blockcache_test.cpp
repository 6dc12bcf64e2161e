// The block cache over the plain-file store: the bounded data pool, clock eviction, write-through and
// write-back, failed store writes, and the free-memory thread.
#include "support/block_fixture.h"
#include "support/log_capture.h"

#include "zavosignal/audio_notify.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

using namespace blocktest;

namespace {

constexpr int64_t B = AUDIOBLOCK_SAMPLES;

int countLines(const LogCapture& log, const std::string& part) {
    int n = 0;
    for (const std::string& line : log.lines())
        n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::vector<float> blockSamples(_AUDIOBLOCK* b) {
    std::vector<float> out(B);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplesEx(b, out.data(), 0, B, 1.0f, 0.0f), B);
    return out;
}

class Cache : public BlockTest {
  protected:
    // n blocks filled with distinct samples.
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            data.push_back(samples(B, 1000u + unsigned(i)));
            blocks.push_back(blockOf(data.back()));
        }
    }
    void TearDown() override {
        for (_AUDIOBLOCK* b : blocks)
            AUDIOBLOCKS_Delete(b);
        AUDIO_SetTraceLevel(0);
        BlockTest::TearDown();
    }
    std::vector<std::vector<float>> data;
    std::vector<_AUDIOBLOCK*> blocks;
};

struct ClockCase {
    const char* name;
    std::vector<int> pinned; // blocks touched before the 65th is filled
    int victim;
};

class ClockEviction : public Cache, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockEviction, TheFirstUntouchedBlockGivesUpItsBuffer) {
    const ClockCase c = GetParam();
    usePlainFileStore(64);
    fill(64);
    for (int i : c.pinned)
        ASSERT_EQ(AUDIOBLOCKS_TouchData(blocks[size_t(i)]), 1);
    AUDIO_SetTraceLevel(AUDIO_TRACE_BLOCK_CACHE);
    LogCapture log;
    fill(1);
    AUDIO_SetTraceLevel(0);
    const std::string evicted = "evicted the block of slot " +
                                std::to_string(AUDIOBLOCKS_GetCacheIndex(blocks[size_t(c.victim)])) + " ";
    EXPECT_EQ(countLines(log, "evicted the block of slot"), 1);
    EXPECT_EQ(countLines(log, evicted), 1);
    for (int i : c.pinned)
        AUDIOBLOCKS_UntouchData(blocks[size_t(i)]);
    // Evicted samples come back from the store bit for bit.
    EXPECT_EQ(blockSamples(blocks[size_t(c.victim)]), data[size_t(c.victim)]);
}

INSTANTIATE_TEST_SUITE_P(Pins, ClockEviction,
                         ::testing::Values(ClockCase{"NothingPinned", {}, 0},
                                           ClockCase{"FirstPinned", {0}, 1},
                                           ClockCase{"FirstThreePinned", {0, 1, 2}, 3},
                                           ClockCase{"SecondPinned", {1}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cache, ATouchFailsWhenEveryBufferIsPinned) {
    usePlainFileStore(64);
    fill(65);
    for (int i = 1; i < 65; ++i)
        ASSERT_EQ(AUDIOBLOCKS_TouchData(blocks[size_t(i)]), 1);
    LogCapture log;
    EXPECT_EQ(AUDIOBLOCKS_TouchData(blocks[0]), 0);
    EXPECT_EQ(countLines(log, "AUDIOBLOCKS_TouchData: No free blocks to load data from cache!"), 1);
    std::vector<float> out(B);
    EXPECT_EQ(AUDIOBLOCKS_GetSamplesEx(blocks[0], out.data(), 0, B, 1.0f, 0.0f), 0);
    // Pinned blocks still read, and one unpin makes room again.
    EXPECT_EQ(blockSamples(blocks[64]), data[64]);
    AUDIOBLOCKS_UntouchData(blocks[1]);
    EXPECT_EQ(blockSamples(blocks[0]), data[0]);
    for (int i = 2; i < 65; ++i)
        AUDIOBLOCKS_UntouchData(blocks[size_t(i)]);
}

// The clip count decides from the stored extremes first: with every buffer pinned, a quiet block still
// answers, while a loud one would need its samples.
TEST_F(Cache, ClipCountOfAQuietBlockNeedsNoSamples) {
    usePlainFileStore(64);
    std::vector<float> quiet = samples(B, 1), loud = samples(B, 2);
    loud[7] = 1.5f;
    blocks.push_back(blockOf(quiet));
    blocks.push_back(blockOf(loud));
    fill(64);
    for (size_t i = 2; i < blocks.size(); ++i)
        ASSERT_EQ(AUDIOBLOCKS_TouchData(blocks[i]), 1);
    LogCapture log;
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(blocks[0], 0, B, 1.0f, 0.0f), 0);
    EXPECT_EQ(countLines(log, "No free blocks"), 0);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(blocks[1], 0, B, 1.0f, 0.0f), 0);
    EXPECT_EQ(countLines(log, "No free blocks"), 1);
    for (size_t i = 2; i < blocks.size(); ++i)
        AUDIOBLOCKS_UntouchData(blocks[i]);
    EXPECT_EQ(AUDIOBLOCKS_GetNumClipsEx(blocks[1], 0, B, 1.0f, 0.0f), 1);
}

TEST_F(Cache, ManyBlocksThroughASmallPoolReadBackExactly) {
    usePlainFileStore(64);
    fill(200);
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_EQ(blockSamples(blocks[i]), data[i]) << "block " << i;
    // Summaries of blocks whose samples are on disk come from their info records.
    float mn = 1, mx = -1;
    EXPECT_EQ(AUDIOBLOCKS_GetMinMaxEx(blocks[3], 256, 2048, &mn, &mx, 1.0f, 0.0f), 1);
    EXPECT_EQ(mx, *std::max_element(data[3].begin() + 256, data[3].begin() + 2304));
}

TEST_F(Cache, WriteBackStoresABlockOnlyWhenItIsEvicted) {
    usePlainFileStore(64, "WRITEBACK");
    fill(64);
    EXPECT_EQ(AUDIOBLOCKS_GetCacheIndex(blocks[0]), -1);
    EXPECT_FALSE(AUDIOBLOCKS_GetFlags(blocks[0]) & AUDIOBLOCK_STORED);
    fill(1);
    EXPECT_GE(AUDIOBLOCKS_GetCacheIndex(blocks[0]), 0) << "written when its buffer was taken";
    EXPECT_EQ(AUDIOBLOCKS_GetCacheIndex(blocks[1]), -1);
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(blockSamples(blocks[i]), data[i]) << "block " << i;
}

TEST_F(Cache, ReleasedBlocksHandTheirBuffersBackFirst) {
    usePlainFileStore(64);
    fill(65); // block 0 now lives on disk only
    const int64_t releasedSlot = AUDIOBLOCKS_GetCacheIndex(blocks[40]);
    AUDIOBLOCKS_Delete(blocks[40]);
    blocks.erase(blocks.begin() + 40);
    data.erase(data.begin() + 40);
    AUDIO_SetTraceLevel(AUDIO_TRACE_BLOCK_CACHE);
    LogCapture log;
    EXPECT_EQ(blockSamples(blocks[0]), data[0]);
    EXPECT_EQ(countLines(log, "evicted the block of slot " + std::to_string(releasedSlot) + " "), 1);
    // Every live block is resident now: pinning all 64 evicts nothing more.
    for (_AUDIOBLOCK* b : blocks)
        ASSERT_EQ(AUDIOBLOCKS_TouchData(b), 1);
    AUDIO_SetTraceLevel(0);
    EXPECT_EQ(countLines(log, "evicted the block of slot"), 1);
    for (_AUDIOBLOCK* b : blocks)
        AUDIOBLOCKS_UntouchData(b);
}

// Readers pin resident samples without the cache mutex while other threads evict: every read must
// still see its own samples.
TEST_F(Cache, ConcurrentReadersThroughASmallPoolSeeTheirSamples) {
    usePlainFileStore(64);
    constexpr int kThreads = 4;
    constexpr int64_t kLength = 40 * B + 123;
    std::vector<std::vector<float>> expected;
    std::vector<_AUDIOBLOCKSLIST*> lists;
    for (int t = 0; t < kThreads; ++t) {
        expected.push_back(samples(kLength, 500u + unsigned(t)));
        lists.push_back(listOf(expected.back()));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&, t] {
            std::vector<float> out(static_cast<size_t>(kLength));
            for (int round = 0; round < 6; ++round) {
                AUDIOBLOCKSLIST_GetSamplesEx(lists[size_t(t)], out.data(), 0, kLength, 0);
                if (out != expected[size_t(t)]) mismatches.fetch_add(1);
            }
        });
    }
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (_AUDIOBLOCKSLIST* l : lists)
        EXPECT_EQ(AUDIOBLOCKSLIST_Destroy(l), 1);
}

// A store that cannot take more data (here: a file size limit) must not cost samples: the failed
// block stays in memory with notice 119, and later writes are tried again.
TEST_F(Cache, FailedStoreWritesKeepTheSamplesInMemory) {
    usePlainFileStore(64);
    ASSERT_EQ(AUDIOBLOCKS_Ready(), 1);
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    NoticeCounter failures(AUDIOBLOCK_CACHE_WRITE_FAIL);
    struct rlimit small = saved;
    small.rlim_cur = 128 + 4 * 32768;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        LogCapture quiet;
        fill(150);
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous);
    EXPECT_GT(failures.count(), 0);
    int memoryOnly = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        memoryOnly += AUDIOBLOCKS_GetCacheIndex(blocks[i]) < 0 ? 1 : 0;
        ASSERT_EQ(blockSamples(blocks[i]), data[i]) << "block " << i;
    }
    EXPECT_EQ(memoryOnly, failures.count());
    // The store is not given up: the next block is written again.
    fill(1);
    EXPECT_GE(AUDIOBLOCKS_GetCacheIndex(blocks.back()), 0);
}

TEST_F(Cache, InactiveStoredBlocksGiveTheirInfoBackAndReloadIt) {
    usePlainFileStore(64);
    setting("libmirva.audioblocks.cacheclearinterval", "5");
    const std::vector<float> s = samples(3 * B, 4);
    _AUDIOBLOCKSLIST* list = listOf(s);
    ASSERT_EQ(AUDIOBLOCKSLIST_Desactive(list), 1);
    for (int64_t i = 0; i < list->count; ++i)
        EXPECT_TRUE(AUDIOBLOCKS_GetFlags(list->entries[i].block) & AUDIOBLOCK_INACTIVE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool cleared = false;
    while (!cleared && std::chrono::steady_clock::now() < deadline) {
        cleared = true;
        for (int64_t i = 0; i < list->count; ++i)
            cleared = cleared && !(AUDIOBLOCKS_GetFlags(list->entries[i].block) & AUDIOBLOCK_INACTIVE);
        if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(cleared) << "the free-memory thread handled the inactive blocks";
    float mn = 1, mx = -1;
    const _AUDIOBLOCKSLISTENTRY& e = list->entries[1];
    EXPECT_EQ(AUDIOBLOCKS_GetMinMaxEx(e.block, 0, 4096, &mn, &mx, 1.0f, 0.0f), 1);
    EXPECT_EQ(mx, *std::max_element(s.begin() + B, s.begin() + B + 4096));
    EXPECT_EQ(AUDIOBLOCKSLIST_Destroy(list), 1);
}

} // namespace
