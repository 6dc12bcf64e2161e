// Loading the draw configuration (the generic set, ratios 1 and 2; target < 50 ms) and applying the
// settings to an editor state (unchanged < 200 ns; a full run with 24 tracks < 300 us). Peers in the
// same run: the plain settings reads a load makes, and the store's time stamp read that an unchanged
// run cannot do without.
#include <benchmark/benchmark.h>

#include "bench_gui.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "zavo/zavo.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_config_apply.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/zavosignal.h"

namespace {

void BM_UpdateDrawConfig(benchmark::State& state) {
    const float ratio = static_cast<float>(state.range(0));
    for (auto _ : state)
        ZAVOCONFIG_UpdateDrawConfig("dark_fusion", ratio);
}
BENCHMARK(BM_UpdateDrawConfig)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The colour reads of one load as plain settings calls (about 420 colours and options).
void BM_Peer_PlainColourReads(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 420; ++i)
            benchmark::DoNotOptimize(ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.%s.color.%s=[%d]",
                                                         "dark_fusion", "Waveform", i));
}
BENCHMARK(BM_Peer_PlainColourReads)->Unit(benchmark::kMillisecond);

struct Document {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOSTATE* state = nullptr;
    Document() {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=1");
        std::vector<float> v(8000, 0.1f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, v.data(), 8000);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        for (int i = 1; i < 24; ++i) {
            const std::string id = "bench_track_" + std::to_string(i);
            ZAVOAUDIO_AddCustomTrackEx(h, id.c_str(), id.c_str(), nullptr);
            AUDIOCUSTOMTRACK_SetVisible(id.c_str(), true);
        }
        state = ZAVOSTATE_Create();
        ZAVOCONFIG_ApplyStateConfigurationEx(h, state, 1);
    }
    ~Document() {
        ZAVOSTATE_Destroy(state);
        ZAVOAUDIO_Close(h);
    }
};

void BM_ApplyStateUnchanged(benchmark::State& state) {
    Document d;
    for (auto _ : state)
        ZAVOCONFIG_ApplyStateConfigurationEx(nullptr, d.state, 0);
}
BENCHMARK(BM_ApplyStateUnchanged);

void BM_Peer_TimeStampRead(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ZKSETTINGS_GetTimeStampEx(nullptr));
}
BENCHMARK(BM_Peer_TimeStampRead);

// The unchanged run of a document with 24 tracks still checks each track slot for a change.
void BM_ApplyStateUnchanged24Tracks(benchmark::State& state) {
    Document d;
    for (auto _ : state)
        ZAVOCONFIG_ApplyStateConfigurationEx(d.h, d.state, 0);
}
BENCHMARK(BM_ApplyStateUnchanged24Tracks);

// What every call did before visibility was kept: one settings read per track.
void BM_Peer_VisibilityReads24Tracks(benchmark::State& state) {
    Document d;
    const int n = ZAVOAUDIO_NumCustomTracks(d.h);
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            const bool deleted = ZAVOAUDIO_CustomTrackIsDeleted(d.h, i);
            benchmark::DoNotOptimize(
                AUDIOCUSTOMTRACK_IsVisibleEx(ZAVOAUDIO_CustomTrackUniqId(d.h, i), true) && !deleted);
        }
}
BENCHMARK(BM_Peer_VisibilityReads24Tracks);

void BM_ApplyStateFull24Tracks(benchmark::State& state) {
    Document d;
    for (auto _ : state)
        ZAVOCONFIG_ApplyStateConfigurationEx(d.h, d.state, 1);
    state.counters["tracks"] = ZAVOAUDIO_NumCustomTracks(d.h);
}
BENCHMARK(BM_ApplyStateFull24Tracks)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "config_load_bench");
}
