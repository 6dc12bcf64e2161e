// Noise reduction, profile learning, ANR, pre-emphasis and voice activity detection, each beside its
// peer in the same run: sox (noisered, noiseprof) and ffmpeg (afftdn, biquad) as processes over raw
// float files, bcg729's encoder with VAD in process.
//
// The signal is ZAVO_DENOISE_BENCH_SECONDS seconds (default 600) of stereo 48 kHz noise with a tone.
// The peers' times include their process start and file reading and writing (on the temporary
// folder); ours run in memory.
#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_fxpath.h"

extern "C" {
#include <bcg729/encoder.h>
}

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

int seconds() {
    const char* s = std::getenv("ZAVO_DENOISE_BENCH_SECONDS");
    const int v = s ? std::atoi(s) : 600;
    return v > 0 ? v : 600;
}

_AUDIOFORMAT fmt(int rate, int channels) {
    _AUDIOFORMAT f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    return f;
}

struct Data {
    std::string dir;
    std::vector<float> stereo;  // seconds() of stereo 48 kHz
    std::vector<float> minute;  // 60 s of stereo noise for learning
    std::string stereoPath, minutePath, profilePath, soxProfile;

    Data() {
        dir = (std::filesystem::temp_directory_path() / ("zavo-denoise-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        std::mt19937 rng(1);
        std::normal_distribution<float> n(0.0f, 0.02f);
        const size_t frames = size_t(seconds()) * 48000;
        stereo.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            const float tone = 0.3f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0));
            stereo[2 * i] = tone + n(rng);
            stereo[2 * i + 1] = tone + n(rng);
        }
        minute.resize(size_t(60 * 48000 * 2));
        for (float& v : minute)
            v = n(rng);
        stereoPath = dir + "/in.f32";
        minutePath = dir + "/noise.f32";
        profilePath = dir + "/noise.nrpf";
        soxProfile = dir + "/noise.prof";
        write(stereoPath, stereo);
        write(minutePath, minute);
        _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_Create(fmt(48000, 2), nullptr);
        AUDIONOISEPROFILE_ExtractStatistics(p, minute.data(), 60 * 48000, true);
        AUDIONOISEPROFILE_Save(p, profilePath.c_str());
        AUDIONOISEPROFILE_Destroy(&p);
        run("sox " + raw(2) + minutePath + " -n noiseprof " + soxProfile);
    }
    ~Data() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void write(const std::string& path, const std::vector<float>& v) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    }
    static std::string raw(int channels, int rate = 48000) {
        return "-t raw -e floating-point -b 32 -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " ";
    }
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
};

Data& data() {
    static Data d;
    return d;
}

void runTool(benchmark::State& state, const std::string& command) {
    for (auto _ : state)
        if (!Data::run(command)) state.SkipWithError(("failed: " + command).c_str());
}

// An effect string over the whole stereo signal, synchronously in blocks of 8192 frames.
void runEffect(benchmark::State& state, const std::string& chain, const std::vector<float>& in, int channels) {
    const _AUDIOFORMAT f = fmt(48000, channels);
    std::vector<float> out(size_t(8192 + 65536) * size_t(channels));
    const int64_t frames = int64_t(in.size()) / channels;
    for (auto _ : state) {
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&f, false, "%s", chain.c_str());
        if (!path) {
            state.SkipWithError("no path");
            return;
        }
        for (int64_t pos = 0; pos < frames;) {
            int64_t n = std::min<int64_t>(8192, frames - pos), room = 8192 + 65536;
            AUDIOFX_ProcessSamples(path, in.data() + pos * channels, &n, out.data(), &room, pos + n == frames);
            pos += n;
            benchmark::DoNotOptimize(out.data());
        }
        AUDIOFX_DestroyPath(path);
    }
}

void BM_NoiseReduction(benchmark::State& state) {
    runEffect(state, "NOISEREDUCTION[noise_profile=\"" + data().profilePath + "\",window_size=2048,step_per_window=4]",
              data().stereo, 2);
}
void BM_SoxNoisered(benchmark::State& state) {
    runTool(state, "sox " + Data::raw(2) + data().stereoPath + " " + Data::raw(2) + data().dir +
                       "/sox.f32 noisered " + data().soxProfile + " 0.21");
}
void BM_FfmpegAfftdn(benchmark::State& state) {
    runTool(state, "ffmpeg -y -f f32le -ar 48000 -ac 2 -i " + data().stereoPath + " -af afftdn -f f32le " +
                       data().dir + "/afftdn.f32");
}
void BM_Anr(benchmark::State& state) {
    AUDIO_InitializeEffectFilters();
    runEffect(state, "ANR", data().stereo, 2);
}
void BM_LearnProfile60s(benchmark::State& state) {
    for (auto _ : state) {
        _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_Create(fmt(48000, 2), nullptr);
        AUDIONOISEPROFILE_ExtractStatistics(p, data().minute.data(), 60 * 48000, true);
        AUDIONOISEPROFILE_Destroy(&p);
    }
}
void BM_SoxNoiseprof60s(benchmark::State& state) {
    runTool(state, "sox " + Data::raw(2) + data().minutePath + " -n noiseprof " + data().dir + "/p.prof");
}
void BM_PreEmphasis(benchmark::State& state) {
    runEffect(state, "PREEMPHASIS", data().stereo, 2);
}
void BM_FfmpegBiquad(benchmark::State& state) {
    runTool(state, "ffmpeg -y -f f32le -ar 48000 -ac 2 -i " + data().stereoPath +
                       " -af biquad=b0=1:b1=-0.97:b2=0:a0=1:a1=0:a2=0 -f f32le " + data().dir + "/bq.f32");
}

// 60 s of one channel through the detector; items = seconds of audio (the rate is reported).
void BM_Vad(benchmark::State& state) {
    const int rate = int(state.range(0));
    std::mt19937 rng(3);
    std::normal_distribution<float> n(0.0f, 0.05f);
    std::vector<float> x(size_t(rate) * 60);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = n(rng) + ((i / size_t(rate)) % 2 ? 0.3f * float(std::sin(0.05 * double(i))) : 0.0f);
    for (auto _ : state) {
        _AUDIOVAD* v = AUDIO_VAD_Init(rate, "");
        for (size_t pos = 0; pos < x.size();) {
            int count = int(std::min<size_t>(1920, x.size() - pos));
            benchmark::DoNotOptimize(AUDIO_VAD_ProcessIEEEFloat(v, &count, x.data() + pos, nullptr));
            pos += size_t(std::max(count, 1));
        }
        AUDIO_VAD_Destroy(&v);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Bcg729EncoderVad(benchmark::State& state) {
    std::mt19937 rng(3);
    std::normal_distribution<float> n(0.0f, 1600.0f);
    std::vector<int16_t> x(8000 * 60);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = int16_t(std::clamp(n(rng) + ((i / 8000) % 2 ? 9000.0f * float(std::sin(0.05 * double(i))) : 0.0f),
                                  -32768.0f, 32767.0f));
    for (auto _ : state) {
        bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(1);
        uint8_t bits[10], length = 0;
        for (size_t pos = 0; pos + 80 <= x.size(); pos += 80)
            bcg729Encoder(e, x.data() + pos, bits, &length);
        closeBcg729EncoderChannel(e);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_NoiseReduction)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SoxNoisered)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FfmpegAfftdn)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Anr)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LearnProfile60s)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SoxNoiseprof60s)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreEmphasis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegBiquad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vad)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bcg729EncoderVad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
