// The running-operation registry's notice handler: a notice of another kind (every notice of the
// process passes through it; target under 50 ns), a progress report among 256 registered
// operations (target under 1 us) and ZAVOPROC_FindAudio (target under 200 ns). No peer: absolute
// targets. The sends go through the foundation library's dispatch, whose cost is measured alone
// beside them (a notice with no identifier, which the handler answers at once).
// The hit test: 10,000 visible regions over three custom tracks and the markers area, 20 drawn
// selections and every toolbar shown (target: p99 under 10 us, no allocation), and the same
// canvas without regions (under 1 us). The toolbar configuration is a stand-in of the benchmark.
#include "control/control_internal.h"
#include "document/document_internal.h"
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

// Counts every allocation of the process while a hit-test benchmark runs.
namespace {
std::atomic<int64_t> gAllocations{0};
}
void* operator new(size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

// Every toolbar slot shown, of the kinds that the first pass tests, each with 20 controls.
extern "C" {
int ZAVOCONFIG_ToolbarKind(int slot) {
    static const int kinds[] = {8, 16, 32, 1, 68, 132, 260, 512, 2, 2, 16};
    return kinds[slot % 11];
}
int ZAVOCONFIG_NumToolbarControls(int) { return 20; }
int ZAVOCONFIG_ToolbarControl(int, int index) { return 17 + index % 5; }
int ZAVOCONFIG_ToolControlType(int, int) { return 2; }
bool ZAVOCONFIG_ToolControlIsSpacer(int, int index) { return index == 0; }
int ZAVOCONFIG_ToolControlMinWidth(int, int) { return 10; }
}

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

_AUDIOSIGNAL* silentSignal(int64_t n) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=48000,nc=2");
    std::vector<float> v(static_cast<size_t>(2 * n), 0.0f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

// A laid-out canvas of 1600 x 800 with its tables filled as a busy draw would leave them.
struct Canvas {
    _ZAVOAUDIO* h;
    void* draw;
    std::vector<zavo::render::VisibleRegion> regions;
    _AUDIOREGION* kinds[2];
    explicit Canvas(int numRegions) {
        using zavo::render::MakeRect;
        h = ZAVOAUDIO_NewFromSignalEx(silentSignal(480000), false, 0);
        draw = ZAVODRAW_Create(h, nullptr);
        _ZAVOSTATE* st = h->state;
        st->canvasWidth = 1600;
        st->canvasHeight = 800;
        st->drawOptions = 1 | 0x200000 | 0x10000000 | 0x40000000 | 0x400000 | 0x800000 | 0x1000000;
        _ZAVODRAW_LayoutState(draw, nullptr, st);
        auto* d = zavo::render::Draw(draw);
        std::mt19937 rng(7);
        for (int t = 0; t < zavo::render::kToolbarSlots; ++t) {
            st->toolbars[t][0] = 1;
            const int32_t x = 40 + (t % 6) * 250, y = t < 6 ? 2 : 60 + (t / 6) * 150;
            d->toolbarRects[t] = MakeRect(x, y, 220, 28);
            for (int i = 0; i < 20; ++i) d->controlRects[t][i] = MakeRect(x + 11 * i, y + 2, 10, 24);
        }
        for (int c = 0; c < 5; ++c) {
            ZAVOAUDIO_ShowCursor(h, c);
            d->cursorRects[c] = MakeRect(100 + 300 * c, 36, 12, 12);
        }
        d->numSelectionHandles = 20;
        for (int i = 0; i < 20; ++i) {
            d->selectionHandles[i].span = MakeRect(60 + 75 * i, 60, 50, 500);
            d->selectionHandles[i].beginHandle = MakeRect(60 + 75 * i, 560, 8, 8);
            d->selectionHandles[i].endHandle = MakeRect(102 + 75 * i, 560, 8, 8);
        }
        const _ZAVORECT view = d->audioView.scale.area;
        for (int t = 0; t < 3; ++t) {
            st->tracks[t].shown = 1;
            d->tracks[t].scale.area = MakeRect(view.x, 600 + 50 * t, view.width, 50);
        }
        kinds[0] = AUDIOREGION_CreateEx2("m", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
        kinds[1] = AUDIOREGION_CreateEx2("r", nullptr, nullptr, AUDIOREGION_KIND_REGION, 1.0);
        regions.resize(static_cast<size_t>(numRegions));
        for (int i = 0; i < numRegions; ++i) {
            zavo::render::VisibleRegion& v = regions[static_cast<size_t>(i)];
            const int where = i % 4; // three custom tracks and the markers area
            const int32_t x = view.x + static_cast<int32_t>(rng() % static_cast<uint32_t>(view.width - 40));
            const int32_t w = 2 + static_cast<int32_t>(rng() % 60);
            if (where < 3) {
                v.rect = MakeRect(x, 600 + 50 * where, w, 50);
                v.flags = 0x400 | (rng() % 4 == 0 ? 0x800u : 0u);
                v.region = kinds[1];
            } else {
                const _ZAVORECT& m = d->markers.scale.area;
                v.rect = MakeRect(x, view.y, 1, view.height);
                v.body = MakeRect(x, m.y, 40, m.height);
                v.beginHandle = MakeRect(x, m.y, 6, m.height);
                v.removeButton = MakeRect(x + 23, m.y, 17, m.height);
                v.text = MakeRect(x + 6, m.y, 17, m.height);
                v.flags = 0x2000;
                v.region = kinds[0];
            }
        }
        d->visibleRegions = regions.empty() ? nullptr : regions.data();
        d->numVisibleRegions = numRegions;
        ++d->visibleRegionsVersion;
    }
    ~Canvas() {
        auto* d = zavo::render::Draw(draw);
        d->visibleRegions = nullptr;
        d->numVisibleRegions = 0;
        ZAVODRAW_Destroy(draw);
        ZAVOAUDIO_Close(h);
        AUDIOREGION_Dispose(&kinds[0]);
        AUDIOREGION_Dispose(&kinds[1]);
    }
};

// Times single calls over points spread on the whole canvas; reports the 99th percentile and the
// allocations per call.
void hitTestBench(benchmark::State& state, int numRegions) {
    Canvas canvas(numRegions);
    std::mt19937 rng(3);
    std::vector<std::pair<int32_t, int32_t>> points(4096);
    for (auto& p : points) p = {static_cast<int32_t>(rng() % 1600), static_cast<int32_t>(rng() % 800)};
    ZAVOCONTROL_HitTestAt(canvas.draw, 0, 0, 0, nullptr, nullptr); // the column index is built here
    std::vector<double> ns;
    ns.reserve(1 << 20);
    const int64_t before = gAllocations.load();
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ & 4095];
        int64_t selection = 0, sample = 0;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ZAVOCONTROL_HitTestAt(canvas.draw, p.first, p.second, 0, &selection, &sample));
        const auto t1 = std::chrono::steady_clock::now();
        if (ns.size() < ns.capacity()) ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    const int64_t allocations = gAllocations.load() - before;
    std::sort(ns.begin(), ns.end());
    state.counters["p99_ns"] = ns.empty() ? 0 : ns[ns.size() * 99 / 100];
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_HitTest10000Regions(benchmark::State& state) { hitTestBench(state, 10000); }
void BM_HitTestWithoutRegions(benchmark::State& state) { hitTestBench(state, 0); }

} // namespace

BENCHMARK(BM_HitTest10000Regions);
BENCHMARK(BM_HitTestWithoutRegions);
BENCHMARK(BM_NoticeWithoutIdentifier);
BENCHMARK(BM_NoticeOfAnotherKind);
BENCHMARK(BM_ProgressAmong256);
BENCHMARK(BM_FindAudioAmong256);

BENCHMARK_MAIN();
