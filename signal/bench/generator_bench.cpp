// Generators opened like files against sox: ten minutes of stereo at 48 kHz of a 1 kHz sine and
// of white, pink and brown noise read through the file handle; sox makes the same into /dev/null
// as 32-bit floats. Also noise readers on one and four threads, and the DTMF encoder at 8 kHz.
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_generators.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kPiece = 65536;

int64_t readThrough(const std::string& format) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(nullptr, format.c_str(), nullptr);
    if (!file) return 0;
    _audio_format f{};
    AUDIO_GetAudioFileFormat(file, &f);
    std::vector<float> piece(size_t(kPiece) * size_t(f.numChannels));
    int64_t total = 0;
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), kPiece)) > 0;)
        total += n;
    benchmark::DoNotOptimize(piece.data());
    AUDIO_CloseFile(file);
    return total;
}

void fileHandle(benchmark::State& state, const char* format) {
    for (auto _ : state) {
        const int64_t frames = readThrough(format);
        if (frames != 48000LL * 600) state.SkipWithError("wrong length");
    }
    state.SetItemsProcessed(state.iterations() * 48000LL * 600);
}

void sox(benchmark::State& state, const char* what) {
    const std::string command = std::string("sox -n -r 48000 -c 2 -t f32 /dev/null synth 600 ") + what;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("sox did not run");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * 48000LL * 600);
}

BENCHMARK_CAPTURE(fileHandle, Sine, "tone[sr=48000,nc=2,freq=1000,duration=600]")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sox, Sine, "sine 1000")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(fileHandle, White, "noise[sr=48000,nc=2,color=white,duration=600]")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sox, White, "whitenoise")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(fileHandle, Pink, "noise[sr=48000,nc=2,color=pink,duration=600]")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sox, Pink, "pinknoise")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(fileHandle, Brown, "noise[sr=48000,nc=2,color=brown,duration=600]")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sox, Brown, "brownnoise")->Unit(benchmark::kMillisecond)->UseManualTime();

// Readers of two minutes of stereo white noise each, one per thread: with records that share
// nothing the throughput grows with the threads.
void NoiseReaders(benchmark::State& state) {
    const int readers = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < readers; ++i)
            threads.emplace_back([] { readThrough("noise[sr=48000,nc=2,color=white,duration=120]"); });
        for (std::thread& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * readers * 48000LL * 120);
}
BENCHMARK(NoiseReaders)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The noise engine alone on one and four threads.
void NoiseEngines(benchmark::State& state) {
    const int engines = int(state.range(0));
    constexpr int64_t kFrames = 48000LL * 120;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < engines; ++i)
            threads.emplace_back([i] {
                _NOISEGENERATOR n;
                NOISE_InitGenerator(&n, 48000, 2, NOISE_COLOR_WHITE, 0, uint64_t(i + 1), 20, -6);
                std::vector<float> piece(size_t(kPiece) * 2);
                for (int64_t at = 0; at < kFrames; at += kPiece)
                    NOISE_Generate(&n, piece.data(), kPiece);
                benchmark::DoNotOptimize(piece.data());
            });
        for (std::thread& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * engines * 48000LL * 120);
}
BENCHMARK(NoiseEngines)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loop of pure arithmetic on one and four threads: what the machine gives four threads at the
// moment, the yardstick of the two scaling runs above on a shared machine.
void CpuControl(benchmark::State& state) {
    const int threads = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([] {
                double sum = 0;
                for (int64_t k = 0; k < 50000000; ++k)
                    sum += double((uint64_t(k) * 2654435761u) % 1000) * 1e-9;
                benchmark::DoNotOptimize(sum);
            });
        for (std::thread& t : pool)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * threads * 50000000LL);
}
BENCHMARK(CpuControl)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// 31 digits at 8 kHz through the filter; the counter "realtime" is seconds of audio per second.
void Dtmf(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state)
        frames += readThrough("DTMF[sr=8000,nc=1,string=0123456789ABCD*#0123456789ABCD*]");
    state.counters["realtime"] = benchmark::Counter(double(frames) / 8000.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(frames);
}
BENCHMARK(Dtmf)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The encoder alone.
void DtmfEncoder(benchmark::State& state) {
    int64_t frames = 0;
    std::vector<float> out(4096);
    for (auto _ : state) {
        _DTMF_ENCODER* e = DTMF_ENCODER_Init(8000, 1, true, 31, -6, 0.1f, 0.04f, 0.05f);
        for (char c : std::string("0123456789ABCD*#0123456789ABCD*"))
            DTMF_ENCODER_NewCifra(e, c);
        for (int64_t n; (n = DTMF_ENCODER_Generate(e, out.data(), 4096)) > 0;)
            frames += n;
        DTMF_ENCODER_Destroy(e);
    }
    state.counters["realtime"] = benchmark::Counter(double(frames) / 8000.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(frames);
}
BENCHMARK(DtmfEncoder)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
