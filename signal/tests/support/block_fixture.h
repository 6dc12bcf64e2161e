// Shared set-up of the block tests: a private store folder per test, environment and settings that
// are put back afterwards, a cache that is stopped after every test, and notice counting.
#pragma once

#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_blockstore.h"

#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace blocktest {

inline std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zavoblk-test-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

// Sets or clears environment variables and restores them when destroyed.
class EnvGuard {
  public:
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Counts notices of one kind sent to the default handlers while alive.
class NoticeCounter {
  public:
    explicit NoticeCounter(int kind, int answer = 1) : kind_(kind), answer_(answer) {
        ZKNOTIFY_AddDefaultHandler(&NoticeCounter::handle, this, 0);
    }
    ~NoticeCounter() { ZKNOTIFY_DelDefaultHandler(&NoticeCounter::handle, this); }
    NoticeCounter(const NoticeCounter&) = delete;
    NoticeCounter& operator=(const NoticeCounter&) = delete;
    int count() const { return count_.load(); }
    std::vector<void*> payloads() const {
        std::lock_guard lock(mutex_);
        return payloads_;
    }

  private:
    static int handle(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<NoticeCounter*>(context);
        if (e->kind != self->kind_) return 1;
        self->count_.fetch_add(1);
        std::lock_guard lock(self->mutex_);
        self->payloads_.push_back(e->payload1);
        return self->answer_;
    }
    int kind_;
    int answer_;
    std::atomic<int> count_{0};
    mutable std::mutex mutex_;
    std::vector<void*> payloads_;
};

// Every block test starts with no cache running, its own store folder (scratch files of the mapped
// store) and default settings; the cache is stopped and the folder removed afterwards.
class BlockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AUDIOBLOCKS_Finalize();
        AUDIOBLOCKSTORE_Close();
        dir_ = makeTempDir();
        env_.set("AUDIO_CACHE_LOCATION", dir_);
        env_.set("AUDIO_SESSION_BLOCKS_DIR", std::nullopt);
        env_.set("AUDIO_SESSION_UUID", std::nullopt);
        env_.set("AUDIO_BLOCKSTORE_MMAP_RESERVE_MB", std::string("256"));
        AUDIOBLOCKSTORE_SetPreferredBackend(0);
    }
    void TearDown() override {
        AUDIOBLOCKS_Finalize();
        AUDIOBLOCKSTORE_Close();
        AUDIOBLOCKSTORE_SetPreferredBackend(0);
        for (const std::string& key : settings_)
            ZKSETTINGS_DeleteEx(nullptr, "%s", key.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Changes a setting for this test ("key", "value").
    void setting(const std::string& key, const std::string& value) {
        ZKSETTINGS_ChangeEx(nullptr, "%s=%s", key.c_str(), value.c_str());
        settings_.push_back(key);
    }
    // Plain-file store with a data pool of `buffers` buffers.
    void usePlainFileStore(int buffers, const char* behavior = "WRITETHROUGH") {
        AUDIOBLOCKSTORE_SetPreferredBackend(1);
        setting("libmirva.audioblocks.maxblocksinmemory", std::to_string(buffers));
        setting("libmirva.audioblocks.behavior", behavior);
    }
    const std::string& dir() const { return dir_; }
    EnvGuard& env() { return env_; }

  private:
    std::string dir_;
    EnvGuard env_;
    std::vector<std::string> settings_;
};

// Deterministic samples in [-0.9, 0.9].
inline std::vector<float> samples(int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.9f, 0.9f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = dist(gen);
    return v;
}

inline std::vector<float> readList(_AUDIOBLOCKSLIST* list, int64_t position, int64_t n) {
    std::vector<float> out(static_cast<size_t>(n), -7.0f);
    EXPECT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, out.data(), position, n, 0), n);
    return out;
}

// A list holding the samples, made by appending them.
inline _AUDIOBLOCKSLIST* listOf(const std::vector<float>& s) {
    _AUDIOBLOCKSLIST* list =
        AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(static_cast<int64_t>(s.size())));
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(AUDIOBLOCKSLIST_AppendSamplesEx(list, s.data(), static_cast<int64_t>(s.size()), 0),
              static_cast<int64_t>(s.size()));
    return list;
}

// A block filled with the samples.
inline _AUDIOBLOCK* blockOf(const std::vector<float>& s) {
    _AUDIOBLOCK* b = AUDIOBLOCKS_NewBlock();
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(AUDIOBLOCKS_SetSamples(b, s.data(), static_cast<int64_t>(s.size())),
              static_cast<int>(std::min<size_t>(s.size(), AUDIOBLOCK_SAMPLES)));
    return b;
}

} // namespace blocktest
