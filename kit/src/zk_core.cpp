// Start-up count, version registry, environment lookups and the intern table.
#include "zavokit/zk_core.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

std::atomic<int> g_initCount{0};

struct Version {
    int major, minor, release, build;
};

// Singletons are created on first use and never destroyed: other libraries call the kit
// from their load-time constructors and the program may end without running finalisers.
std::mutex& versionMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, Version>& versions() {
    static auto* v = new std::map<std::string, Version>;
    return *v;
}

// Sharded so that concurrent interning on many threads does not serialise on one lock.
class InternTable {
public:
    const char* intern(std::string_view text) {
        Shard& shard = shards_[std::hash<std::string_view>{}(text) % kShards];
        std::lock_guard lock(shard.mutex);
        auto it = shard.set.find(text);
        if (it != shard.set.end()) return it->data();
        // The node-based set never moves its strings, so the pointer stays valid.
        return shard.set.emplace(text).first->c_str();
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_set<std::string, Hash, std::equal_to<>> set;
    };
    static constexpr size_t kShards = 16;
    Shard shards_[kShards];
};

InternTable& internTable() {
    static auto* t = new InternTable;
    return *t;
}

} // namespace

extern "C" {

ReturnStatus ZKCORE_Initialize(void) {
    g_initCount.fetch_add(1);
    return 1;
}

void ZKCORE_Finalize(void) {
    int count = g_initCount.load();
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
}

int ZKCORE_InitializeCount(void) { return g_initCount.load(); }

ReturnStatus ZKVERSION_Register(const char* name, int major, int minor, int release, int build) {
    if (!name || !*name) return 0;
    std::lock_guard lock(versionMutex());
    versions()[name] = Version{major, minor, release, build};
    return 1;
}

ReturnStatus ZKVERSION_GetVersionString(const char* name, char* buffer, int size) {
    if (!name || !buffer || size <= 0) return 0;
    std::lock_guard lock(versionMutex());
    auto it = versions().find(name);
    if (it == versions().end()) return 0;
    const Version& v = it->second;
    int n = std::snprintf(buffer, static_cast<size_t>(size), "%d.%d.%d.%d", v.major, v.minor, v.release, v.build);
    return n >= 0 && n < size ? 1 : 0;
}

const char* ZKENV_GetEnvValue(const char* name) {
    if (!name || !*name) return nullptr;
    const char* value = std::getenv(name);
    // Interned so the caller's pointer survives a later change of the variable.
    return value ? internTable().intern(value) : nullptr;
}

const char* GetBString(const char* text, int /*flag*/) {
    if (!text) return nullptr;
    return internTable().intern(text);
}

namespace {
std::atomic<ZKUTILS_DISPLAYSIZE> gDisplaySize{nullptr};
}

void ZKUTILS_SetDisplaySizeProvider(ZKUTILS_DISPLAYSIZE provider) {
    gDisplaySize.store(provider);
}

int ZKUTILS_GetDisplayWidth(void) {
    ZKUTILS_DISPLAYSIZE f = gDisplaySize.load();
    return f ? f(0) : 0;
}

int ZKUTILS_GetDisplayHeight(void) {
    ZKUTILS_DISPLAYSIZE f = gDisplaySize.load();
    return f ? f(1) : 0;
}

} // extern "C"
