// Analyses of an hour of 48 kHz stereo (sox white noise with a quiet first and last minute),
// each beside its peer in the same run:
//   SummaryHour (measures 0x1-0x10) vs PeerSoxStats (sox stats): target at least 10x faster.
//   AllMeasuresHour (0x7fff) vs PeerFfmpegEbur128 (target: at most 1.0x) and
//     VexoStatisticsFromMemory (libvexo fed the same samples from memory; target: at most 1.2x).
//   SilenceEdgesHour vs PeerFfmpegSilencedetect: target at most 1.0x.
//   DtmfScanHour8k (1 h of 8 kHz mono) vs PeerMultimonDtmf on the same raw 16-bit data: at most 1.0x.
//   AverageSpectrum (window 256, hop 32): at least 50x real time per channel.
//   WadaSnrHour: at least 500x real time.
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_signalio.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string g_folder;

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string hourWav() {
    const std::string path = g_folder + "/hour.wav";
    if (!std::filesystem::exists(path))
        run("sox -q -n -r 48000 -c 2 -b 16 " + path + " synth 3480 whitenoise vol 0.5 pad 60 60");
    return path;
}

std::string hour8kRaw() {
    const std::string path = g_folder + "/hour8k.raw";
    if (!std::filesystem::exists(path))
        run("sox -q -n -r 8000 -c 1 -b 16 -e signed -t raw " + path +
            " synth 3600 sine 770 sine 1336 channels 1 vol 0.3 tremolo 2 100");
    return path;
}

_AUDIOSIGNAL* open(const std::string& name, const char* format) {
    int error = 0;
    return AUDIOSIGNAL_OpenEx(name.c_str(), format, 0, nullptr, nullptr, &error);
}

_AUDIOSIGNAL* hour() {
    static _AUDIOSIGNAL* s = open(hourWav(), "AUTO");
    return s;
}

_AUDIOSIGNAL* hour8k() {
    static _AUDIOSIGNAL* s = open(hour8kRaw(), "PCM16[sr=8000,nc=1]");
    return s;
}

void realTime(benchmark::State& state, double seconds) {
    state.counters["xRealTime"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void statistics(benchmark::State& state, uint32_t measures) {
    _AUDIOSIGNAL* s = hour();
    if (!s) return state.SkipWithError("no input");
    _audio_format f;
    AUDIOSIGNAL_GetFormat(&f, s);
    for (auto _ : state) {
        _VEXO_STATISTICS_STATE* st = AUDIOSTATISTICS_Create(&f, measures);
        benchmark::DoNotOptimize(AUDIOSTATISTICS_AddSignal(st, s, nullptr));
        AUDIOSTATISTICS_Destroy(&st);
    }
    realTime(state, 3600);
}

void BM_SummaryHour(benchmark::State& state) {
    statistics(state, 0x1F);
}

void BM_AllMeasuresHour(benchmark::State& state) {
    statistics(state, 0x7FFF);
}

void BM_VexoStatisticsFromMemory(benchmark::State& state) {
    _AUDIOSIGNAL* s = hour();
    if (!s) return state.SkipWithError("no input");
    const int64_t frames = AUDIOSIGNAL_NumFrames(s);
    std::vector<float> all(size_t(frames) * 2);
    AUDIOSIGNAL_GetSamplesEx(s, 0, all.data(), frames, true);
    for (auto _ : state) {
        _VEXO_STATISTICS_STATE* st = VEXO_StatisticsCreate(48000, 2, 16, 0x7FFF);
        benchmark::DoNotOptimize(VEXO_StatisticsAddFrames(st, all.data(), long(frames)));
        VEXO_StatisticsDestroy(&st);
    }
    realTime(state, 3600);
}

void peer(benchmark::State& state, const std::string& command) {
    for (auto _ : state)
        if (!run(command)) state.SkipWithError(("failed: " + command).c_str());
}

void BM_PeerSoxStats(benchmark::State& state) {
    peer(state, "sox " + hourWav() + " -n stats");
}

void BM_PeerFfmpegEbur128(benchmark::State& state) {
    peer(state, "ffmpeg -nostats -i " + hourWav() + " -af ebur128=peak=true -f null -");
}

void BM_SilenceEdgesHour(benchmark::State& state) {
    _AUDIOSIGNAL* s = hour();
    if (!s) return state.SkipWithError("no input");
    for (auto _ : state) {
        int64_t b = 0, e = 0;
        bool silent = false;
        benchmark::DoNotOptimize(AUDIOSILENCEEDGE_Detect(s, nullptr, &b, &e, &silent));
    }
    realTime(state, 3600);
}

void BM_PeerFfmpegSilencedetect(benchmark::State& state) {
    peer(state, "ffmpeg -nostats -i " + hourWav() + " -af silencedetect=n=-50dB:d=0.04 -f null -");
}

void BM_DtmfScanHour8k(benchmark::State& state) {
    _AUDIOSIGNAL* s = hour8k();
    if (!s) return state.SkipWithError("no input");
    std::vector<char> text(4096);
    for (auto _ : state)
        benchmark::DoNotOptimize(AUDIOSIGNAL_DetectDtmf(s, 0, AUDIOSIGNAL_NumFrames(s), text.data(), 4096));
    realTime(state, 3600);
}

void BM_PeerMultimonDtmf(benchmark::State& state) {
    peer(state, "multimon-ng -q -a DTMF -t raw " + hour8kRaw());
}

void BM_AverageSpectrum(benchmark::State& state) {
    _AUDIOSIGNAL* s = hour();
    if (!s) return state.SkipWithError("no input");
    _AUDIOFFTCONTEXT* ctx = AUDIOFFT_CreateContext("fftlen=256,winsize=256");
    std::vector<float> out(129);
    const int64_t tenMinutes = 600 * 48000;
    for (auto _ : state)
        benchmark::DoNotOptimize(AUDIOFFT_GetPSDAverageEx(ctx, s, 0, 60 * 48000, 60 * 48000 + tenMinutes, out.data()));
    AUDIOFFT_DestroyContext(ctx);
    realTime(state, 600);
}

void BM_WadaSnrHour(benchmark::State& state) {
    _AUDIOSIGNAL* s = hour();
    if (!s) return state.SkipWithError("no input");
    for (auto _ : state) benchmark::DoNotOptimize(AUDIOSIGNAL_EvalAsigSNRAcc(s, nullptr));
    realTime(state, 3600);
}

} // namespace

BENCHMARK(BM_SummaryHour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerSoxStats)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AllMeasuresHour)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VexoStatisticsFromMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeerFfmpegEbur128)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SilenceEdgesHour)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeerFfmpegSilencedetect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DtmfScanHour8k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeerMultimonDtmf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AverageSpectrum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadaSnrHour)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    g_folder = std::string(tmp ? tmp : "/tmp") + "/zavo-analysis-bench-" + std::to_string(::getpid());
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
