// Time stretch and tempo detection over 10 minutes of 44.1 kHz audio, beside the tools of the
// engines' own projects run as processes on the same signal: soundstretch (SoundTouch) and
// rubberband -3 (Rubber Band R3).
//
// Targets: STRETCH "tempoChange=100" <= 1.1x soundstretch -tempo=100, eight channels <= 2.2x
// stereo; SSTRETCH "tempo=2" <= 1.1x rubberband -3 -T 2; tempo detection <= 1.0x soundstretch -bpm.
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_stretch.h"

#include "zavokit/zk_debug.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 600;

// Music-like content: a few tones with a swell and clicks, per channel.
const std::vector<float>& signal(int channels) {
    static std::vector<float> stereo, eight;
    std::vector<float>& x = channels == 2 ? stereo : eight;
    if (x.empty()) {
        x.resize(size_t(kFrames * channels));
        for (int64_t f = 0; f < kFrames; ++f) {
            const double t = double(f) / kRate;
            const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * 0.5 * t);
            const double click = (f % (kRate / 2)) < 200 ? 0.2 : 0.0;
            for (int c = 0; c < channels; ++c)
                x[size_t(f * channels + c)] =
                    float(0.25 * swell * (std::sin(2.0 * M_PI * (220.0 + 55.0 * c) * t) +
                                          0.5 * std::sin(2.0 * M_PI * (660.0 + 33.0 * c) * t)) +
                          click);
        }
    }
    return x;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The stereo signal as a 16-bit WAVE file for the peers, written once.
const std::string& stereoFile() {
    static std::string path;
    if (path.empty()) {
        path = "/tmp/zavo_stretch_bench_" + std::to_string(getpid()) + ".wav";
        const std::vector<float>& x = signal(2);
        std::vector<uint8_t> b;
        const uint32_t data = uint32_t(x.size() * 2);
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        put32(b, 36 + data);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(b, 16);
        put32(b, 1 | (2 << 16));
        put32(b, kRate);
        put32(b, kRate * 4);
        put32(b, 4 | (16 << 16));
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put32(b, data);
        for (float v : x) {
            const auto s = int16_t(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, v * 32768.0))));
            b.push_back(uint8_t(s));
            b.push_back(uint8_t(uint16_t(s) >> 8));
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        std::atexit([] { std::remove(path.c_str()); });
    }
    return path;
}

// The whole signal through one effect, synchronously, as the preview does.
int64_t runEffect(const char* chain, int channels) {
    const std::vector<float>& in = signal(channels);
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, kRate, channels, 16);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&format, false, "%s", chain);
    if (!path) return -1;
    std::vector<float> out(size_t(65536 * channels));
    int64_t total = 0;
    for (int64_t pos = 0; pos < kFrames;) {
        int64_t n = std::min<int64_t>(8192, kFrames - pos), got = 65536;
        AUDIOFX_ProcessSamples(path, in.data() + pos * channels, &n, out.data(), &got, false);
        total += got;
        pos += n;
    }
    for (;;) {
        int64_t none = 0, got = 65536;
        if (!AUDIOFX_ProcessSamples(path, nullptr, &none, out.data(), &got, true) || got == 0) break;
        total += got;
    }
    AUDIOFX_DestroyPath(path);
    return total;
}

void effect(benchmark::State& state, const char* chain, int channels) {
    signal(channels);
    int64_t frames = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(frames = runEffect(chain, channels));
    if (frames < 0) state.SkipWithError("the path cannot be built");
    state.counters["out_frames"] = double(frames);
}

void tool(benchmark::State& state, const std::string& command) {
    const std::string& in = stereoFile();
    const std::string out = "/tmp/zavo_stretch_bench_out_" + std::to_string(getpid()) + ".wav";
    std::string line = command;
    for (size_t at; (at = line.find("IN")) != std::string::npos;)
        line.replace(at, 2, in);
    for (size_t at; (at = line.find("OUT")) != std::string::npos;)
        line.replace(at, 3, out);
    line += " > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(line.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    std::remove(out.c_str());
}

void tempo(benchmark::State& state) {
    const std::vector<float>& x = signal(2);
    std::vector<float> mono(8192);
    float bpm = 0.0f;
    for (auto _ : state) {
        _AUDIOBPMDETECT* d = AUDIOBPMDETECT_Create(kRate);
        for (int64_t pos = 0; pos < kFrames; pos += 8192) {
            const int n = int(std::min<int64_t>(8192, kFrames - pos));
            for (int i = 0; i < n; ++i)
                mono[size_t(i)] = 0.5f * (x[size_t((pos + i) * 2)] + x[size_t((pos + i) * 2 + 1)]);
            AUDIOBPMDETECT_PutSamples(d, mono.data(), n);
        }
        bpm = AUDIOBPMDETECT_GetBpm(d);
        AUDIOBPMDETECT_Destroy(&d);
    }
    state.counters["bpm"] = bpm;
}

void registerAll() {
    // The short runs are repeated; the Rubber Band pair takes about a minute each.
    auto add = [](const char* name, auto fn, int iterations = 3) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(iterations);
    };
    add("STRETCH_tempoChange100_stereo", [](benchmark::State& s) { effect(s, "STRETCH[tempoChange=100]", 2); });
    add("peer_soundstretch_tempo100_stereo", [](benchmark::State& s) { tool(s, "soundstretch IN OUT -tempo=100"); });
    add("STRETCH_tempoChange100_8ch", [](benchmark::State& s) { effect(s, "STRETCH[tempoChange=100]", 8); });
    add("SSTRETCH_tempo2_stereo", [](benchmark::State& s) { effect(s, "SSTRETCH[tempo=2]", 2); }, 1);
    add("peer_rubberband_R3_T2_stereo", [](benchmark::State& s) { tool(s, "rubberband -3 -T 2 IN OUT"); }, 1);
    add("AUDIOBPMDETECT_stereo_downmix", tempo);
    add("peer_soundstretch_bpm_stereo", [](benchmark::State& s) { tool(s, "soundstretch IN -bpm"); });
}

} // namespace

int main(int argc, char** argv) {
    // The library's diagnostics stay out of the benchmark's output.
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    AUDIO_InitializeEffectFilters();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
