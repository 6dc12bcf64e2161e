// Settings reads and notification sends on their hot paths, each beside a plain peer:
// a case-sensitive std::unordered_map behind a std::shared_mutex, and direct function calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

namespace {

void setUp() {
    static bool done = [] {
        ZKSETTINGS_ChangeEx(nullptr, "bench.interface.%s.color.waveform=rgba(236,152,0,242)", "dark");
        ZKSETTINGS_ChangeEx(nullptr, "bench.draw.level=%d", 12);
        ZKSETTINGS_SetDefaultEx(nullptr, "bench.draw.enabled=%d", 1);
        ZKSETTINGS_ChangeEx(nullptr, "bench.draw.font=%s", "DejaVu Sans");
        // A store of realistic size: a few thousand keys.
        for (int i = 0; i < 4000; ++i)
            ZKSETTINGS_SetDefaultEx(nullptr, "bench.filler.key%d=%d", i, i);
        return true;
    }();
    (void)done;
}

void GetInt_Stored(benchmark::State& s) {
    setUp();
    for (auto _ : s)
        benchmark::DoNotOptimize(ZKSETTINGS_GetIntEx(nullptr, "bench.draw.level=[%d]", 3));
}
BENCHMARK(GetInt_Stored)->ThreadRange(1, 4);

void GetInt_Colour(benchmark::State& s) {
    setUp();
    for (auto _ : s)
        benchmark::DoNotOptimize(
            ZKSETTINGS_GetIntEx(nullptr, "bench.interface.%s.color.Waveform=[%d]", "dark", 0));
}
BENCHMARK(GetInt_Colour);

void GetBool_RegisteredDefault(benchmark::State& s) {
    setUp();
    for (auto _ : s)
        benchmark::DoNotOptimize(ZKSETTINGS_GetBoolEx(nullptr, "bench.draw.enabled=[0]"));
}
BENCHMARK(GetBool_RegisteredDefault);

void GetInt_InlineOnly(benchmark::State& s) {
    setUp();
    for (auto _ : s)
        benchmark::DoNotOptimize(ZKSETTINGS_GetIntEx(nullptr, "bench.draw.absent=[%d]", 7));
}
BENCHMARK(GetInt_InlineOnly);

void GetString_Stored(benchmark::State& s) {
    setUp();
    for (auto _ : s)
        benchmark::DoNotOptimize(ZKSETTINGS_GetStringEx(nullptr, "bench.draw.font=[Sans]"));
}
BENCHMARK(GetString_Stored)->ThreadRange(1, 4);

// Peer: format the key, then a plain map lookup under a shared lock and strtoll.
struct PeerStore {
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::string> values;
};

PeerStore& peer() {
    static auto* p = [] {
        auto* p = new PeerStore;
        p->values["bench.draw.level"] = "12";
        for (int i = 0; i < 4000; ++i)
            p->values["bench.filler.key" + std::to_string(i)] = std::to_string(i);
        return p;
    }();
    return *p;
}

void Peer_MapLookup(benchmark::State& s) {
    PeerStore& p = peer();
    for (auto _ : s) {
        char key[256];
        std::snprintf(key, sizeof key, "bench.draw.%s", "level");
        std::shared_lock lock(p.mutex);
        auto it = p.values.find(key); // builds a std::string key, as a naive store would
        benchmark::DoNotOptimize(it == p.values.end() ? 3 : std::strtoll(it->second.c_str(), nullptr, 10));
    }
}
BENCHMARK(Peer_MapLookup)->ThreadRange(1, 4);

int accept(_EVENT_NOTIFICATION* e, void*) {
    return e->kind != 0;
}

void Send_NoHandlers(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(ZKNOTIFY_SendEvent(nullptr, 1, 5048, nullptr, nullptr));
}
BENCHMARK(Send_NoHandlers);

void DispatcherSend_TwoPlusTwoHandlers(benchmark::State& s) {
    int owner = 0;
    _ZKDISPATCHER* d = ZKNOTIFY_CreateDispatcher(&owner);
    int a = 0, b = 0;
    ZKNOTIFY_AddHandler(d, accept, &a);
    ZKNOTIFY_AddHandler(d, accept, &b);
    ZKNOTIFY_AddDefaultHandler(accept, &a, 0);
    ZKNOTIFY_AddDefaultHandler(accept, &b, 0);
    int64_t done = 0, total = 1000;
    for (auto _ : s)
        benchmark::DoNotOptimize(ZKNOTIFY_DispatcherSendEvent(d, 1, 5048, &done, &total));
    ZKNOTIFY_DelDefaultHandler(accept, &b);
    ZKNOTIFY_DelDefaultHandler(accept, &a);
    ZKNOTIFY_DestroyDispatcher(d);
}
BENCHMARK(DispatcherSend_TwoPlusTwoHandlers);

// Peer: four handlers in a std::vector<std::function> under a mutex, called in a loop.
void Peer_DirectCalls(benchmark::State& s) {
    std::mutex m;
    int a = 0, b = 0;
    std::vector<std::function<int(_EVENT_NOTIFICATION*)>> handlers;
    for (int* ctx : {&a, &b, &a, &b})
        handlers.emplace_back([ctx](_EVENT_NOTIFICATION* e) { return accept(e, ctx); });
    int64_t done = 0, total = 1000;
    for (auto _ : s) {
        _EVENT_NOTIFICATION e{5048, nullptr, 1, &done, &total, 0};
        std::lock_guard lock(m);
        int r = 1;
        for (auto& h : handlers)
            if (!h(&e)) r = 0;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(Peer_DirectCalls);

} // namespace

BENCHMARK_MAIN();
