// The running-operation registry's notice handler: a notice of another kind (every notice of the
// process passes through it; target under 50 ns), a progress report among 256 registered
// operations (target under 1 us) and ZAVOPROC_FindAudio (target under 200 ns). No peer: absolute
// targets. The sends go through the foundation library's dispatch, whose cost is measured alone
// beside them (a notice with no identifier, which the handler answers at once).
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Operations {
    _ZAVOAUDIO* doc = nullptr;
    std::vector<uint64_t> ids;
    Operations() {
        doc = ZAVOAUDIO_New("sr=8000,nc=1");
        for (int i = 0; i < 256; ++i) {
            ids.push_back(ZKNOTIFY_GetUniqID());
            ZKNOTIFY_SendEvent(nullptr, ids.back(), AUDIOSIGNAL_NOTIFY_START, doc, nullptr);
        }
    }
    ~Operations() {
        for (uint64_t id : ids)
            ZKNOTIFY_SendEvent(nullptr, id, AUDIOSIGNAL_NOTIFY_END, nullptr, nullptr);
        ZAVOAUDIO_Close(doc);
    }
};

void BM_NoticeWithoutIdentifier(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ZKNOTIFY_SendEvent(nullptr, 0, AUDIOSIGNAL_NOTIFY_PROGRESS, nullptr, nullptr));
}

void BM_NoticeOfAnotherKind(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ZKNOTIFY_SendEvent(nullptr, 12345, 1100, nullptr, nullptr));
}

void BM_ProgressAmong256(benchmark::State& state) {
    Operations ops;
    int64_t done = 0, total = 1000000;
    for (auto _ : state) {
        done = (done + 1) % total;
        benchmark::DoNotOptimize(
            ZKNOTIFY_SendEvent(nullptr, ops.ids.back(), AUDIOSIGNAL_NOTIFY_PROGRESS, &done, &total));
    }
}

void BM_FindAudioAmong256(benchmark::State& state) {
    Operations ops;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZAVOPROC_FindAudio(ops.ids[i]));
        i = (i + 97) & 255;
    }
}

} // namespace

BENCHMARK(BM_NoticeWithoutIdentifier);
BENCHMARK(BM_NoticeOfAnotherKind);
BENCHMARK(BM_ProgressAmong256);
BENCHMARK(BM_FindAudioAmong256);

BENCHMARK_MAIN();
