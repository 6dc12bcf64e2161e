// Region operations of documents beside the signal library's own calls:
// - 10,000 markers added one by one with an undo step each (target < 100 us each; peer: the
//   signal library's marker add), the undo of the last (target < 1 ms);
// - converting 10,000 markers to regions (target < 1 s) and its undo (target < 200 ms);
// - next region, selecting a region and the region over a position among 100,000 regions (targets
//   < 10 us; peers: the signal library's finders);
// - saving three JSON tracks of 100,000 regions through the document (target <= 1.2x the signal
//   library's region write alone, the peer);
// - validating a template of 1,024 tracks (target < 10 ms; peer: reading the JSON alone).
#include "zavo/zavo.h"
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

using bench::now;

std::string folder() {
    static std::string dir = [] {
        auto p = std::filesystem::temp_directory_path() / ("zavo_region_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return dir;
}

_ZAVOAUDIO* document(double seconds) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    std::vector<float> chunk(kRate, 0.1f);
    AUDIOSIGNAL_GetWriteAccess(s);
    for (int i = 0; i < static_cast<int>(seconds); ++i)
        _AUDIOSIGNAL_AppendInterleaved(s, chunk.data(), kRate);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

void BM_AddMarkersWithUndo(benchmark::State& state) {
    const bool peer = state.range(0) != 0;
    double perMarker = 0, undo = 0;
    for (auto _ : state) {
        _ZAVOAUDIO* h = document(3600);
        _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
        const double t0 = now();
        for (int i = 0; i < 10000; ++i) {
            if (peer)
                AUDIOSIGNAL_AddMarker(s, "m", 0.3 * i);
            else
                ZAVOAUDIO_AddMarkerToPosition(h, "m", 0.3 * i);
        }
        const double t1 = now();
        perMarker = (t1 - t0) / 10000 * 1e6;
        if (!peer) {
            const double u0 = now();
            ZAVOAUDIO_UndoEx(h, false);
            undo = (now() - u0) * 1e3;
        }
        ZAVOAUDIO_Close(h);
    }
    state.counters["us_per_marker"] = perMarker;
    if (!peer) state.counters["undo_ms"] = undo;
    state.SetLabel(peer ? "peer: AUDIOSIGNAL_AddMarker" : "document, one undo step each");
}
BENCHMARK(BM_AddMarkersWithUndo)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConvertMarkersToRegions(benchmark::State& state) {
    double convert = 0, undo = 0;
    for (auto _ : state) {
        state.PauseTiming();
        _ZAVOAUDIO* h = document(3600);
        _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
        for (int i = 0; i < 10000; ++i)
            AUDIOSIGNAL_AddMarker(s, "m", 0.3 * (i + 1));
        state.ResumeTiming();
        const double t0 = now();
        ZAVOAUDIO_ConvertMarkersToRegionEx(h, 0);
        const double t1 = now();
        ZAVOAUDIO_UndoEx(h, false);
        const double t2 = now();
        convert = (t1 - t0) * 1e3;
        undo = (t2 - t1) * 1e3;
        state.PauseTiming();
        ZAVOAUDIO_Close(h);
        state.ResumeTiming();
    }
    state.counters["convert_ms"] = convert;
    state.counters["undo_ms"] = undo;
}
BENCHMARK(BM_ConvertMarkersToRegions)->Iterations(1)->Unit(benchmark::kMillisecond);

_ZAVOAUDIO* g_many = nullptr;
std::vector<_AUDIOREGION*> g_regions;

void manyRegions() {
    if (g_many) return;
    g_many = document(3600);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(g_many);
    for (int i = 0; i < 100000; ++i)
        g_regions.push_back(
            AUDIOSIGNAL_AddRegionToTrackEx2(s, 0, "r", nullptr, nullptr, 0, 0.03 * i, 0.03 * i + 0.02));
}

void BM_QueriesAmong100kRegions(benchmark::State& state) {
    manyRegions();
    const int which = static_cast<int>(state.range(0));
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(g_many);
    const _AUDIOFORMAT* f = AUDIOSIGNAL_GetFormatRef(s);
    size_t i = 0;
    for (auto _ : state) {
        _AUDIOREGION* r = g_regions[i % g_regions.size()];
        const int64_t at = AUDIOREGION_BeginSample(r, f) + 10;
        switch (which) {
        case 0:
            benchmark::DoNotOptimize(ZAVOAUDIO_GetNextRegion(g_many, r));
            break;
        case 1:
            benchmark::DoNotOptimize(AUDIOSIGNAL_FindNextOnTrackRegion(s, r, false));
            break;
        case 2:
            benchmark::DoNotOptimize(ZAVOAUDIO_SelectRegionEx(g_many, r, true));
            break;
        case 3:
            benchmark::DoNotOptimize(ZAVOAUDIO_FindRegionOverPosition(g_many, nullptr, at));
            break;
        case 4:
            benchmark::DoNotOptimize(AUDIOSIGNAL_FindRegionOverPositionEx(s, -1, at));
            break;
        }
        i += 7919;
    }
    static const char* labels[] = {"GetNextRegion", "peer: FindNextOnTrackRegion", "SelectRegionEx (show)",
                                   "FindRegionOverPosition", "peer: FindRegionOverPositionEx"};
    state.SetLabel(labels[which]);
}
BENCHMARK(BM_QueriesAmong100kRegions)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The document's write and the peer alternate, after one untimed write of each, so neither
// pays the first allocations alone.
void BM_SaveThreeJsonTracks(benchmark::State& state) {
    _ZAVOAUDIO* h = document(3600);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
    for (int t = 0; t < 3; ++t) {
        const std::string id = "bench_json_" + std::to_string(t);
        const int index = AUDIOSIGNAL_AddRegionTrackEx(s, id.c_str(), id.c_str(), 1, 8);
        for (int i = 0; i < 100000; ++i)
            AUDIOSIGNAL_AddRegionToTrackEx2(s, 0, "label", nullptr, nullptr, index, 0.03 * i,
                                            0.03 * i + 0.02);
    }
    const std::string docFile = folder() + "/doc.json", peerFile = folder() + "/peer.json";
    ZAVOAUDIO_SaveRegionsAs(h, 1, docFile.c_str(), "JSON", 0);
    AUDIOSIGNAL_WriteRegions(s, 1, peerFile.c_str(), "JSON", 0);
    double doc = 0, peer = 0;
    int rounds = 0;
    for (auto _ : state) {
        const double t0 = now();
        ZAVOAUDIO_SaveRegionsAs(h, 1, docFile.c_str(), "JSON", 0);
        const double t1 = now();
        AUDIOSIGNAL_WriteRegions(s, 1, peerFile.c_str(), "JSON", 0);
        const double t2 = now();
        doc += t1 - t0;
        peer += t2 - t1;
        ++rounds;
    }
    state.counters["document_ms"] = doc / rounds * 1e3;
    state.counters["peer_ms"] = peer / rounds * 1e3;
    state.counters["ratio"] = doc / peer;
    state.SetLabel("document (temporary file, one rename) against AUDIOSIGNAL_WriteRegions");
    ZAVOAUDIO_Close(h);
}
BENCHMARK(BM_SaveThreeJsonTracks)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_ValidateTemplate1024(benchmark::State& state) {
    const bool peer = state.range(0) != 0;
    const std::string file = folder() + "/template.json";
    {
        std::ofstream out(file);
        out << R"({"format":"zavoaudio_track_template","version":1,"name":"big","tracks":[)";
        for (int i = 0; i < 1024; ++i)
            out << (i ? "," : "") << R"({"id":"track)" << i << R"(","label":"Track )" << i << '"'
                << (i ? R"(,"linked_to":"track)" + std::to_string(i - 1) + '"' : std::string()) << "}";
        out << "]}";
    }
    char error[256];
    for (auto _ : state) {
        if (peer)
            ZKDICT_Destroy(ZKDICT_ReadFromJSON(file.c_str()));
        else
            benchmark::DoNotOptimize(ZAVOAUDIO_ValidateTrackTemplateJSON(file.c_str(), error, sizeof error));
    }
    state.SetLabel(peer ? "peer: ZKDICT_ReadFromJSON" : "validate");
}
BENCHMARK(BM_ValidateTemplate1024)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_many) ZAVOAUDIO_Close(g_many);
    std::filesystem::remove_all(folder());
    return 0;
}
