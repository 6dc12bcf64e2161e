// Envelope edits, reverse, combining, power profile, tempo and the Lua module's sample reads.
// Peers in the same run: sox fading ten minutes and reversing one hour of the same shape of
// audio, the tempo detector fed the mono mix alone, and AUDIOSIGNAL_GetSamplesEx called from C.
#include "core/object/signal_internal.h"
#include "zavokit/zk_lua.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"
#include "zavosignal/audio_stretch.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" int luaopen_libzavosignal(lua_State* L);

namespace {

std::string g_folder;

_AUDIOSIGNAL* newSignal(int rate, int channels) {
    _audio_format f;
    AUDIO_FormatEx(&f, rate, channels, 16);
    return AUDIOSIGNAL_NewEx(f);
}

// frames of noise per channel: ten seconds of distinct samples repeated by shared references.
_AUDIOSIGNAL* makeSignal(int rate, int channels, int64_t frames, unsigned seed = 7) {
    _AUDIOSIGNAL* s = newSignal(rate, channels);
    const int64_t piece = std::min<int64_t>(10 * rate, frames);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> samples(static_cast<size_t>(piece));
    for (int c = 0; c < channels; ++c) {
        for (auto& x : samples)
            x = d(rng);
        _AUDIOBLOCKSLIST* seed_ = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(piece));
        AUDIOBLOCKSLIST_AppendSamplesEx(seed_, samples.data(), piece, 0);
        _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(frames));
        for (int64_t done = 0; done < frames; done += piece)
            AUDIOBLOCKSLIST_CopyAppend(seed_, 0, std::min(piece, frames - done), list);
        AUDIOBLOCKSLIST_Destroy(seed_);
        s->channelBlocks[c] = list;
    }
    zavo::signal::updateNumFrames(s);
    return s;
}

constexpr int kRate = 48000;
constexpr int64_t kTenMinutes = 600LL * kRate;
constexpr int64_t kHour = 3600LL * kRate;

_AUDIOSIGNAL* tenMinutes() {
    static _AUDIOSIGNAL* s = makeSignal(kRate, 2, kTenMinutes);
    return s;
}
_AUDIOSIGNAL* hour() {
    static _AUDIOSIGNAL* s = makeSignal(kRate, 2, kHour);
    return s;
}

// Each iteration edits a fresh duplicate made outside the timing.
template <typename Edit> void onDuplicate(benchmark::State& state, _AUDIOSIGNAL* source, Edit&& edit) {
    for (auto _ : state) {
        state.PauseTiming();
        _AUDIOSIGNAL* dup = AUDIOSIGNAL_DuplicateEx(source, AUDIOEDIT_NOREGIONS | AUDIOEDIT_NOMETADATA);
        state.ResumeTiming();
        if (!edit(dup)) state.SkipWithError("the edit failed");
        state.PauseTiming();
        AUDIOSIGNAL_Destroy(dup);
        state.ResumeTiming();
    }
}

void realTime(benchmark::State& state, double seconds) {
    state.counters["xRealTime"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FadeInTenMinutes(benchmark::State& state) {
    onDuplicate(state, tenMinutes(),
                [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_FadeInEx(s, 0, 0, kTenMinutes, nullptr) == 1; });
    realTime(state, 600.0);
}

void BM_LevelRampTenMinutes(benchmark::State& state) {
    onDuplicate(state, tenMinutes(), [](_AUDIOSIGNAL* s) {
        return AUDIOSIGNAL_LevelRampEx(s, 0, 0, kTenMinutes, nullptr, 1.0, 0.25) == 1;
    });
    realTime(state, 600.0);
}

bool ensureFile(const std::string& name, const std::string& makeCommand, benchmark::State& state) {
    if (std::filesystem::exists(name)) return true;
    if (std::system(makeCommand.c_str()) == 0) return true;
    state.SkipWithError("sox could not make the input");
    return false;
}

void BM_PeerSoxFadeTenMinutes(benchmark::State& state) {
    const std::string in = g_folder + "/ten.f32";
    if (!ensureFile(in, "sox -q -n -r 48000 -c 2 -t f32 " + in + " synth 600 whitenoise vol 0.5", state)) return;
    const std::string command = "sox -q -r 48000 -c 2 -t f32 " + in + " -t f32 /dev/null fade t 600";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
    realTime(state, 600.0);
}

void BM_ReverseHour(benchmark::State& state) {
    onDuplicate(state, hour(), [](_AUDIOSIGNAL* s) { return AUDIOSIGNAL_ReverseEx(s, 0, 0, kHour) == 1; });
}

void BM_PeerSoxReverseHour(benchmark::State& state) {
    const std::string in = g_folder + "/hour.f32";
    if (!ensureFile(in, "sox -q -n -r 48000 -c 2 -t f32 " + in + " synth 3600 whitenoise vol 0.5", state)) return;
    const std::string command = "sox -q -r 48000 -c 2 -t f32 " + in + " -t f32 /dev/null reverse";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
    std::filesystem::remove(in);
}

void BM_DuckingHour(benchmark::State& state) {
    onDuplicate(state, hour(), [](_AUDIOSIGNAL* s) {
        return AUDIOSIGNAL_AudioDuckingEx(s, 0, 0, kHour, kRate, kRate, 0.25, nullptr, nullptr) == 1;
    });
}

// The two one-second ramps alone (what ducking costs beyond its shared middle).
void BM_DuckingRampsAlone(benchmark::State& state) {
    onDuplicate(state, hour(), [](_AUDIOSIGNAL* s) {
        return AUDIOSIGNAL_FadeOutEx(s, 0, 0, kRate, nullptr) == 1 &&
               AUDIOSIGNAL_FadeInEx(s, 0, kHour - kRate, kRate, nullptr) == 1;
    });
}

void BM_CombineHourToStereo(benchmark::State& state) {
    static _AUDIOSIGNAL* left = makeSignal(kRate, 1, kHour, 1);
    static _AUDIOSIGNAL* right = makeSignal(kRate, 1, kHour, 2);
    for (auto _ : state) {
        _AUDIOSIGNAL* st = AUDIOSIGNAL_CombineToStereoEx(left, right, 0, nullptr);
        if (!st) state.SkipWithError("combine failed");
        benchmark::DoNotOptimize(st);
        AUDIOSIGNAL_Destroy(st);
    }
}

void BM_PowerProfileHour(benchmark::State& state) {
    for (auto _ : state) {
        int32_t n = 0;
        double* p = AUDIOSIGNAL_GetPowerProfile(hour(), AUDIOEDIT_SILENT, 0, kHour, kRate, &n);
        if (!p) state.SkipWithError("profile failed");
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

constexpr int kBeatsRate = 44100;
_AUDIOSIGNAL* beatsSignal() {
    static _AUDIOSIGNAL* s = makeSignal(kBeatsRate, 2, 600LL * kBeatsRate, 3);
    return s;
}

void BM_UpdateBeatsTenMinutes(benchmark::State& state) {
    for (auto _ : state)
        if (!AUDIOSIGNAL_UpdateBeats(beatsSignal(), 1)) state.SkipWithError("update failed");
}

// Peer: the detector alone fed the same mono mix in the same quarter-second blocks.
void BM_PeerDetectorAloneTenMinutes(benchmark::State& state) {
    static std::vector<float> mono = [] {
        const int64_t n = AUDIOSIGNAL_NumFrames(beatsSignal());
        std::vector<float> m(static_cast<size_t>(n));
        AUDIOSIGNAL_GetMixedSamplesEx(beatsSignal(), 0, m.data(), n, true);
        return m;
    }();
    const int block = kBeatsRate / 4;
    for (auto _ : state) {
        _AUDIOBPMDETECT* d = AUDIOBPMDETECT_Create(kBeatsRate);
        for (size_t at = 0; at < mono.size(); at += size_t(block))
            AUDIOBPMDETECT_PutSamples(d, mono.data() + at, int(std::min<size_t>(size_t(block), mono.size() - at)));
        benchmark::DoNotOptimize(AUDIOBPMDETECT_GetBpm(d));
        AUDIOBPMDETECT_Destroy(&d);
    }
}

std::string secondFile() {
    const std::string name = g_folder + "/second.wav";
    if (!std::filesystem::exists(name))
        (void)std::system(("sox -q -n -r 48000 -c 2 -b 16 " + name + " synth 1 whitenoise vol 0.5").c_str());
    return name;
}

void BM_LuaGetSamplesSecond(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_requiref(L, "libzavosignal", luaopen_libzavosignal, 0);
    lua_pop(L, 1);
    const std::string setup = "s = assert(libzavosignal.open('" + secondFile() +
                              "'))\nfunction read() return s:getSamples(0, 48000) end\n";
    if (luaL_dostring(L, setup.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_getglobal(L, "read");
        if (lua_pcall(L, 0, 2, 0) != LUA_OK) state.SkipWithError("lua call failed");
        lua_pop(L, 2);
    }
    lua_close(L);
}

void BM_PeerCGetSamplesSecond(benchmark::State& state) {
    int error = 0;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(secondFile().c_str(), "AUTO", 0, nullptr, nullptr, &error);
    if (!s) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<float> buffer(2 * 48000);
    for (auto _ : state)
        benchmark::DoNotOptimize(AUDIOSIGNAL_GetSamplesEx(s, 0, buffer.data(), 48000, true));
    AUDIOSIGNAL_Destroy(s);
}

} // namespace

BENCHMARK(BM_FadeInTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_LevelRampTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_PeerSoxFadeTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_ReverseHour)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PeerSoxReverseHour)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DuckingHour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuckingRampsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CombineHourToStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PowerProfileHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateBeatsTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerDetectorAloneTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LuaGetSamplesSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerCGetSamplesSecond)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp ? tmp : "/tmp";
    g_folder = base + "/zavo-signaltools-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(g_folder);
    setenv("AUDIO_CACHE_LOCATION", g_folder.c_str(), 1);
    unsetenv("AUDIO_SESSION_BLOCKS_DIR");
    AUDIO_InitializeEffectFilters();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AUDIO_FinalizeEffectFilters();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
}
