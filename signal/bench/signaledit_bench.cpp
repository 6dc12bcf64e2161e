// Edits of one hour of stereo 48 kHz audio (cut, copy, paste, clear, gain) and an effect transform
// through a GAIN effect string over ten minutes of stereo. Peer: sox cutting the same hour out of a
// 16-bit WAV file by rewriting it. Files go to /dev/shm (or TMPDIR) and are removed at the end.
#include "core/object/signal_internal.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_signaledit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t kRate = 48000;
constexpr int64_t kMinute = 60 * kRate;
constexpr int64_t kHour = 60 * kMinute;

std::string g_folder;

_AUDIOSIGNAL* newStereo() {
    _audio_format f;
    AUDIO_FormatEx(&f, kRate, 2, 16);
    return AUDIOSIGNAL_NewEx(f);
}

// frames of noise: ten seconds of distinct samples, repeated by shared references (the list
// layout is that of a recording of that length).
_AUDIOSIGNAL* makeSignal(int64_t frames) {
    _AUDIOSIGNAL* s = newStereo();
    const int64_t piece = 10 * kRate;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> samples(static_cast<size_t>(piece));
    for (int c = 0; c < 2; ++c) {
        for (auto& x : samples)
            x = d(rng);
        _AUDIOBLOCKSLIST* seed = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(piece));
        AUDIOBLOCKSLIST_AppendSamplesEx(seed, samples.data(), piece, 0);
        _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(frames));
        for (int64_t done = 0; done < frames; done += piece)
            AUDIOBLOCKSLIST_CopyAppend(seed, 0, std::min(piece, frames - done), list);
        AUDIOBLOCKSLIST_Destroy(seed);
        s->channelBlocks[c] = list;
    }
    zavo::signal::updateNumFrames(s);
    return s;
}

_AUDIOSIGNAL* hour() {
    static _AUDIOSIGNAL* s = makeSignal(kHour);
    return s;
}

// Each iteration edits a fresh duplicate (made outside the timing).
template <typename Edit> void onDuplicate(benchmark::State& state, Edit&& edit) {
    for (auto _ : state) {
        state.PauseTiming();
        _AUDIOSIGNAL* dup = AUDIOSIGNAL_DuplicateEx(hour(), AUDIOEDIT_NOREGIONS | AUDIOEDIT_NOMETADATA);
        state.ResumeTiming();
        edit(dup);
        state.PauseTiming();
        AUDIOSIGNAL_Destroy(dup);
        state.ResumeTiming();
    }
}

void BM_CutHour(benchmark::State& state) {
    onDuplicate(state, [](_AUDIOSIGNAL* s) {
        _AUDIOSIGNAL* cut =
            AUDIOSIGNAL_CutEx(s, nullptr, AUDIOEDIT_NOMETADATA, 10 * kMinute + 17, 40 * kMinute, 0.0);
        benchmark::DoNotOptimize(cut);
        AUDIOSIGNAL_Destroy(cut);
    });
}

void BM_ClearHour(benchmark::State& state) {
    onDuplicate(state, [](_AUDIOSIGNAL* s) {
        benchmark::DoNotOptimize(AUDIOSIGNAL_ClearEx(s, 0, 10 * kMinute + 17, 40 * kMinute, 0.0));
    });
}

void BM_CopyHour(benchmark::State& state) {
    for (auto _ : state) {
        _AUDIOSIGNAL* copy = AUDIOSIGNAL_CopyEx(hour(), nullptr, AUDIOEDIT_SILENT | AUDIOEDIT_NOMETADATA,
                                                5 * kMinute + 3, 55 * kMinute);
        benchmark::DoNotOptimize(copy);
        AUDIOSIGNAL_Destroy(copy);
    }
}

void BM_PasteInsertHour(benchmark::State& state) {
    static _AUDIOSIGNAL* piece = makeSignal(10 * kMinute);
    onDuplicate(state, [](_AUDIOSIGNAL* s) {
        benchmark::DoNotOptimize(
            AUDIOSIGNAL_PasteEx2(s, piece, 0, 30 * kMinute + 5, 30 * kMinute + 5, nullptr, nullptr));
    });
}

void BM_GainHour(benchmark::State& state) {
    const float gains[] = {0.5f, 0.5f};
    onDuplicate(state, [&](_AUDIOSIGNAL* s) {
        benchmark::DoNotOptimize(AUDIOSIGNAL_ApplyLinearEffect(s, 0, 0, kHour, gains, nullptr));
    });
}

// Real-time factor: seconds of audio processed per second.
void BM_TransformGainTenMinutes(benchmark::State& state) {
    static _AUDIOSIGNAL* tenMinutes = makeSignal(10 * kMinute);
    for (auto _ : state) {
        _AUDIOSIGNAL* out =
            AUDIOSIGNAL_ApplyTransformEx2(tenMinutes, "GAIN[lineargain=0.5]", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(out);
        AUDIOSIGNAL_Destroy(out);
    }
    state.counters["xRealTime"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Peer: sox rewriting an hour-long 16-bit stereo WAV without the cut range.
void BM_PeerSoxTrimHour(benchmark::State& state) {
    const std::string in = g_folder + "/hour.wav", out = g_folder + "/out.wav";
    if (!std::filesystem::exists(in) &&
        std::system(("sox -q -n -r 48000 -c 2 -b 16 " + in + " synth 3600 whitenoise vol 0.5").c_str()) !=
            0) {
        state.SkipWithError("sox could not make the input");
        return;
    }
    const std::string command = "sox -q " + in + " " + out + " trim 0 600 600 =3600";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
}

} // namespace

BENCHMARK(BM_CutHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteInsertHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformGainTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerSoxTrimHour)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : (tmp ? tmp : "/tmp");
    g_folder = base + "/zavo-signaledit-bench-" + std::to_string(::getpid());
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
