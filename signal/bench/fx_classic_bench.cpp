// The sound-shaping effects over 10 minutes of stereo 48 kHz float, each beside sox doing the same
// work over the same samples (read from a raw float file, written to /dev/null) in the same run.
// Targets (ours / sox): EQ <= 1.0, FILTER <= 1.0, DELAY <= 1.2, DYNPROC <= 1.2, MIX <= 1.0,
// QUANTIZER 16BITS <= 1.0; TONESUPPRESS >= 100x real time per channel, EXT (identity program)
// >= 200x real time. The counter "xRealTime" is the audio's duration over the time taken.
#include "zavosignal/audio_fxpath.h"

#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrames = int64_t(10) * 60 * kRate;
constexpr double kSeconds = double(kFrames) / kRate;

struct Data {
    std::vector<float> samples;
    std::string dir, raw, raw2, source;
    Data() {
        AUDIO_InitializeEffectFilters();
        samples.resize(size_t(kFrames * kChannels));
        uint32_t seed = 1;
        for (int64_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < kChannels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.1;
                samples[size_t(f * kChannels + c)] =
                    float(0.4 * std::sin(2 * M_PI * (220.0 + 110 * c) * double(f) / kRate) + noise);
            }
        dir = (std::filesystem::temp_directory_path() / ("zavo-fxclassic-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        raw = dir + "/in.f32";
        raw2 = dir + "/in2.f32";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 4));
        std::filesystem::copy_file(raw, raw2);
        // A 10-second 16-bit WAVE for MIX to repeat.
        source = dir + "/source.wav";
        const uint32_t frames = 10 * kRate, bytes = frames * kChannels * 2;
        std::ofstream w(source, std::ios::binary);
        auto put32 = [&](uint32_t v) { w.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { w.write(reinterpret_cast<const char*>(&v), 2); };
        w.write("RIFF", 4), put32(36 + bytes), w.write("WAVEfmt ", 8), put32(16), put16(1), put16(kChannels);
        put32(kRate), put32(kRate * kChannels * 2), put16(kChannels * 2), put16(16), w.write("data", 4), put32(bytes);
        for (uint32_t i = 0; i < frames * kChannels; ++i) put16(uint16_t(int16_t(samples[i] * 16000)));
    }
    ~Data() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Data& data() {
    static Data d;
    return d;
}

// Feeds the samples through a connected path from a feeder thread and drains the output.
int64_t runChain(const std::string& chain) {
    const _AUDIOFORMAT format = [] {
        _AUDIOFORMAT f{};
        AUDIO_FormatEx(&f, kRate, kChannels, 32);
        return f;
    }();
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&format, false, "%s", chain.c_str());
    if (!path) return -1;
    const std::vector<float>& in = data().samples;
    _SAFEBUFFER* input = SAFEBUFFER_Create(int64_t(1) << 20);
    _SAFEBUFFER* output = SAFEBUFFER_Create(int64_t(1) << 20);
    AUDIOFX_ConnectBuffers(path, input, output);
    AUDIOFX_ExecutePath(path);
    std::thread feeder([&] {
        const int64_t chunk = 8192 * int64_t(kChannels) * 4;
        const auto* src = reinterpret_cast<const char*>(in.data());
        const int64_t total = int64_t(in.size()) * 4;
        for (int64_t done = 0; done < total;) {
            const int64_t n = std::min(chunk, total - done);
            void* p = SAFEBUFFER_LockBufferWrite(input, n);
            if (!p) break;
            std::memcpy(p, src + done, size_t(n));
            SAFEBUFFER_ReleaseBufferWrite(input, n);
            done += n;
        }
        SAFEBUFFER_FinishBufferWrite(input);
    });
    int64_t got = 0;
    for (;;) {
        int64_t available = 0;
        const void* p = SAFEBUFFER_LockBufferRead(output, 8192 * int64_t(kChannels) * 4, &available);
        if (!p) break;
        benchmark::DoNotOptimize(p);
        got += available;
        SAFEBUFFER_ReleaseBufferRead(output, available);
    }
    feeder.join();
    AUDIOFX_Wait(path);
    AUDIOFX_DestroyPath(path);
    SAFEBUFFER_Destroy(input);
    SAFEBUFFER_Destroy(output);
    return got / (int64_t(kChannels) * 4);
}

void ours(benchmark::State& state, const std::string& chain) {
    data();
    for (auto _ : state) {
        const int64_t frames = runChain(chain);
        if (frames != kFrames) state.SkipWithError(("wrong length from " + chain).c_str());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void sox(benchmark::State& state, const std::string& effects, bool twoInputs = false,
         const std::string& output = "-t f32 /dev/null") {
    Data& d = data();
    const std::string in = "-t f32 -r 48000 -c 2 ";
    const std::string command = "sox -D " + std::string(twoInputs ? "-m " : "") + in + d.raw + " " +
                                (twoInputs ? in + d.raw2 + " " : "") + output + " " + effects +
                                " 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(("sox failed: " + command).c_str());
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

#define PAIR(name, chain, peer)                                                                            \
    void BM_##name##_Ours(benchmark::State& s) { ours(s, chain); }                                        \
    void BM_##name##_Sox(benchmark::State& s) { sox(s, peer); }                                           \
    BENCHMARK(BM_##name##_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);              \
    BENCHMARK(BM_##name##_Sox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

PAIR(Eq, "EQ[bass=[6,100],mid=[[6,1000,1.0]],treble=[-3,3000]]", "bass 6 equalizer 1k 1q 6 treble -3")
PAIR(Filter, "FILTER[type=lowpass,approximation=butterworth,order=4,fpass=1000,fstop=4000]",
     "lowpass 1k lowpass 1k")
PAIR(Delay, "DELAY[delay=[250],ff_coef=0.5,bl_coef=0.8,fb_coef=0]", "echo 0.8 0.9 250 0.5")
PAIR(Dynamics, "DYNPROC[compression_threshold=-20,compression_ratio=3,gain=3]",
     "compand 0.001,0.005 6:-70,-60,-20 -3")

// sox quantizes by writing 16-bit samples without dither.
void BM_Quantizer16_Ours(benchmark::State& s) {
    ours(s, "QUANTIZER[type=16BITS]");
}
void BM_Quantizer16_Sox(benchmark::State& s) {
    sox(s, "", false, "-e signed -b 16 -t raw /dev/null");
}
// The path alone: a unity gain copies the samples through the same buffers and thread.
void BM_PathFloor_UnityGain(benchmark::State& s) {
    ours(s, "GAIN[lineargain=1]");
}
BENCHMARK(BM_PathFloor_UnityGain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Quantizer16_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Quantizer16_Sox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Mix_Ours(benchmark::State& s) {
    ours(s, "MIX[source=" + data().source + "]");
}
void BM_Mix_Sox(benchmark::State& s) {
    sox(s, "", true);
}
BENCHMARK(BM_Mix_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Mix_Sox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// No peer: per channel the counter is twice xRealTime.
void BM_ToneSuppress_Ours(benchmark::State& s) {
    ours(s, "TONESUPPRESS");
}
BENCHMARK(BM_ToneSuppress_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_External_Identity(benchmark::State& s) {
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.fx.ext.allowed_programs=[%s]", ZAVO_EXT_PEER);
    ours(s, std::string("EXT[cmd=") + ZAVO_EXT_PEER + " identity]");
}
BENCHMARK(BM_External_Identity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
