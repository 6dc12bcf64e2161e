// Region list costs on signals with 100,000 regions: creating regions, filling the list in random
// time order, the editor's position queries and a cut in the middle. Peers: a system-drawn UUID per
// region (libuuid), the same queries answered by walking the list, and sorted insertion by walking
// a linked list.
#include <benchmark/benchmark.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "core/object/signal_internal.h"
#include "regions/region_list.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontimeline.h"

namespace {

constexpr int kRegions = 100000;
constexpr double kSeconds = 200000; // two seconds per region on average
constexpr int kRate = 1000;

struct SignalDeleter {
    void operator()(_AUDIOSIGNAL* s) const { AUDIOSIGNAL_Destroy(s); }
};
using SignalPtr = std::unique_ptr<_AUDIOSIGNAL, SignalDeleter>;

SignalPtr emptySignal() {
    _audio_format f;
    AUDIO_FormatEx(&f, kRate, 1, 16);
    SignalPtr s(AUDIOSIGNAL_NewEx(f));
    s->numFrames = static_cast<int64_t>(kSeconds * kRate);
    return s;
}

std::vector<double> randomBegins(int n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> at(0, kSeconds - 10);
    std::vector<double> out(static_cast<size_t>(n));
    for (double& b : out)
        b = at(rng);
    return out;
}

// 100,000 regions and markers of up to 1.5 s, added in random time order.
SignalPtr filledSignal() {
    SignalPtr s = emptySignal();
    int i = 0;
    for (double b : randomBegins(kRegions))
        AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, b, b + (i++ % 4 ? 0.5 + (i % 3) * 0.5 : 0.0));
    return s;
}

std::vector<int64_t> positions() {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int64_t> frame(0, static_cast<int64_t>(kSeconds * kRate) - 1);
    std::vector<int64_t> out(1024);
    for (auto& p : out)
        p = frame(rng);
    return out;
}

// Creating 100,000 regions (each with its random UUID), freed outside the timing.
void CreateRegions100k(benchmark::State& state) {
    std::vector<_AUDIOREGION*> made(kRegions);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (_AUDIOREGION*& r : made)
            r = AUDIOREGION_CreateEx2("r", nullptr, nullptr, 0, 1.0);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (_AUDIOREGION*& r : made)
            AUDIOREGION_Dispose(&r);
    }
}
BENCHMARK(CreateRegions100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// Peer: 100,000 UUIDs drawn from the system one by one, as region creation did before.
void SystemUuids100k(benchmark::State& state) {
    char text[37];
    for (auto _ : state) {
        for (int i = 0; i < kRegions; ++i) {
            uuid_t id;
            uuid_generate_random(id);
            uuid_unparse_lower(id, text);
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(SystemUuids100k)->Unit(benchmark::kMillisecond);

// 100,000 regions created and inserted in random time order.
void InsertRandom100k(benchmark::State& state) {
    const std::vector<double> begins = randomBegins(kRegions);
    for (auto _ : state) {
        SignalPtr s = emptySignal();
        for (double b : begins)
            AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, b, b + 1);
        benchmark::DoNotOptimize(s.get());
    }
}
BENCHMARK(InsertRandom100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The target's measure: 100,000 regions created and inserted in random time order, without the
// signal's teardown.
void CreateAndInsert100k(benchmark::State& state) {
    const std::vector<double> begins = randomBegins(kRegions);
    for (auto _ : state) {
        SignalPtr s = emptySignal();
        const auto start = std::chrono::steady_clock::now();
        for (double b : begins)
            AUDIOSIGNAL_AddRegion(s.get(), "r", nullptr, b, b + 1);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(CreateAndInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same regions made beforehand: the insertion alone (track check, clamping, write access,
// change stamp, sorted insert).
void InsertRegionEx100k(benchmark::State& state) {
    const std::vector<double> begins = randomBegins(kRegions);
    for (auto _ : state) {
        state.PauseTiming();
        SignalPtr s = emptySignal();
        std::vector<_AUDIOREGION*> made;
        for (double b : begins) {
            made.push_back(AUDIOREGION_CreateEx2("r", nullptr, nullptr, 0, 1.0));
            AUDIOREGION_SetBegin(made.back(), b);
        }
        state.ResumeTiming();
        for (_AUDIOREGION* r : made)
            AUDIOSIGNAL_InsertRegionEx(s.get(), r, 0, -1, false, -1);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(InsertRegionEx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The order of a signal's region list (the library's own is internal).
int byBegin(void* a, void* b) {
    const double x = AUDIOREGION_Begin(static_cast<_AUDIOREGION*>(a));
    const double y = AUDIOREGION_Begin(static_cast<_AUDIOREGION*>(b));
    return x > y ? 1 : -1;
}

// The list's sorted insert alone, with that order.
void ListInsertSorted100k(benchmark::State& state) {
    const std::vector<double> begins = randomBegins(kRegions);
    std::vector<_AUDIOREGION*> made;
    for (double b : begins) {
        made.push_back(AUDIOREGION_CreateEx2("r", nullptr, nullptr, 0, 1.0));
        AUDIOREGION_SetBegin(made.back(), b);
    }
    for (auto _ : state) {
        _ZKLIST* list = ZKLIST_CreateEx(nullptr, nullptr, byBegin);
        for (_AUDIOREGION* r : made)
            ZKLIST_InsertSorted(list, r);
        ZKLIST_DestroyEx(list);
    }
    for (_AUDIOREGION* r : made)
        AUDIOREGION_Dispose(&r);
}
BENCHMARK(ListInsertSorted100k)->Unit(benchmark::kMillisecond);

// Peer: the sorted insert of a linked list that walks from the front (quadratic: a fifth of the
// regions already takes longer than the whole list above).
void InsertRandom20kLinkedListWalk(benchmark::State& state) {
    const std::vector<double> begins = randomBegins(kRegions / 5);
    for (auto _ : state) {
        std::list<double> list;
        for (double b : begins)
            list.insert(std::find_if(list.begin(), list.end(), [&](double x) { return x > b; }), b);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(InsertRandom20kLinkedListWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

template <typename Query> void runQuery(benchmark::State& state, Query query) {
    static SignalPtr s = filledSignal();
    const std::vector<int64_t> at = positions();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(s.get(), at[i++ & 1023]));
    }
}

void NextMarkerPosition(benchmark::State& state) {
    runQuery(state, AUDIOSIGNAL_GetNextMarkerPosition);
}
BENCHMARK(NextMarkerPosition)->Unit(benchmark::kMicrosecond);

void PrevMarkerPosition(benchmark::State& state) {
    runQuery(state, AUDIOSIGNAL_GetPrevMarkerPosition);
}
BENCHMARK(PrevMarkerPosition)->Unit(benchmark::kMicrosecond);

void RegionOverPosition(benchmark::State& state) {
    runQuery(state,
             [](_AUDIOSIGNAL* s, int64_t p) { return AUDIOSIGNAL_FindRegionOverPositionEx(s, -1, p); });
}
BENCHMARK(RegionOverPosition)->Unit(benchmark::kMicrosecond);

// Peer: the next region edge found by walking the list from the front.
void NextMarkerPositionListWalk(benchmark::State& state) {
    runQuery(state, [](_AUDIOSIGNAL* s, int64_t p) {
        const double t = AUDIO_Sample2Time(&s->format, p + 1);
        double best = -1;
        _ZKLISTITERATOR* it = ZKLIST_IteratorStart(s->regions->list);
        while (void* d = ZKLIST_IteratorNextData(it)) {
            auto* r = static_cast<_AUDIOREGION*>(d);
            if (AUDIOREGION_IsDeleted(r)) continue;
            const double b = AUDIOREGION_Begin(r), e = AUDIOREGION_End(r);
            if (b > t) {
                if (best < 0 || best > b) best = b;
                break;
            }
            if (e > t && (best < 0 || best > e)) best = e;
        }
        ZKLIST_IteratorEnd(it);
        return best;
    });
}
BENCHMARK(NextMarkerPositionListWalk)->Unit(benchmark::kMicrosecond);

void CutInTheMiddle100k(benchmark::State& state) {
    for (auto _ : state) {
        SignalPtr s = filledSignal();
        SignalPtr clip = emptySignal();
        const int64_t middle = static_cast<int64_t>(kSeconds * kRate / 2);
        const auto start = std::chrono::steady_clock::now();
        AUDIOSIGNAL_CutRegions(s.get(), clip.get(), middle, middle + 60 * kRate);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(CutInTheMiddle100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
