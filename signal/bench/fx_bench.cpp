// Effect path and dither costs, each beside the plain loop it is measured against.
//   GainPath/1/100 vs PlainGainLoop: one GAIN 1.0 stage on its own thread vs. one loop multiplying
//   the same samples (target: at most 1.5x). GainPath/4/100: four gains (target: at least 200x
//   real time). GainPath/1/50: a gain that is not unity.
//   FmtconvPath/FmtconvProcess/VexoResampleDirect: 44.1 -> 48 kHz stereo (target: within 1.2x).
//   Dither16: samples per second per core (target: at least 200 M).
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_fxpath.h"

#include "vexo/vexo_resample.h"
#include "zavokit/zk_safebuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Registry {
    Registry() { AUDIO_InitializeEffectFilters(); }
};
const Registry registry;

std::vector<float> signal(int64_t frames, int channels, double freq, int rate) {
    std::vector<float> x(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            x[size_t(f * channels + c)] =
                float(0.5 * std::sin(2.0 * M_PI * freq * (c + 1) * double(f) / rate));
    return x;
}

// Feeds `in` through a connected path from a feeder thread and drains the output into `out`;
// answers the output frames.
int64_t runPath(_AUDIOFXPATH* path, const std::vector<float>& in, int inChannels, std::vector<float>& out,
                int outChannels) {
    // The caller's two buffers: 1 MB each, fed and drained in blocks of 8192 frames.
    _SAFEBUFFER* input = SAFEBUFFER_Create(int64_t(1) << 20);
    _SAFEBUFFER* output = SAFEBUFFER_Create(int64_t(1) << 20);
    AUDIOFX_ConnectBuffers(path, input, output);
    AUDIOFX_ExecutePath(path);
    std::thread feeder([&] {
        const int64_t chunk = 8192 * int64_t(inChannels) * 4;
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
    auto* dst = reinterpret_cast<char*>(out.data());
    const int64_t room = int64_t(out.size()) * 4;
    int64_t got = 0;
    for (;;) {
        int64_t available = 0;
        const void* p = SAFEBUFFER_LockBufferRead(output, 8192 * int64_t(outChannels) * 4, &available);
        if (!p) break;
        const int64_t n = std::min(available, room - got);
        std::memcpy(dst + got, p, size_t(n));
        got += n;
        SAFEBUFFER_ReleaseBufferRead(output, available);
    }
    feeder.join();
    AUDIOFX_Wait(path);
    AUDIOFX_DestroyPath(path);
    SAFEBUFFER_Destroy(input);
    SAFEBUFFER_Destroy(output);
    return got / (int64_t(outChannels) * 4);
}

constexpr int64_t kTenMinutes = 10 * 60 * 48000;

const std::vector<float>& tenMinutes() {
    static const std::vector<float> x = signal(kTenMinutes, 2, 441.0, 48000);
    return x;
}

void PlainGainLoop(benchmark::State& state) {
    const std::vector<float>& in = tenMinutes();
    std::vector<float> out(in.size());
    // Four lanes at a time, as the gain effect runs.
    typedef float v4 __attribute__((vector_size(16)));
    const v4 gain = {1.0f, 1.0f, 1.0f, 1.0f};
    for (auto _ : state) {
        for (size_t i = 0; i + 4 <= in.size(); i += 4) {
            v4 x;
            std::memcpy(&x, in.data() + i, 16);
            x *= gain;
            std::memcpy(out.data() + i, &x, 16);
        }
        benchmark::ClobberMemory();
    }
    state.counters["realtime_x"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PlainGainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void GainPath(benchmark::State& state) {
    const std::vector<float>& in = tenMinutes();
    std::vector<float> out(in.size());
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, 48000, 2, 16);
    const int stages = int(state.range(0));
    const std::string gain = "GAIN[lineargain=" + std::to_string(double(state.range(1)) / 100.0) + "]";
    std::string chain = gain;
    for (int i = 1; i < stages; ++i)
        chain += ":" + gain;
    for (auto _ : state) {
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&format, false, "%s", chain.c_str());
        benchmark::DoNotOptimize(runPath(path, in, 2, out, 2));
    }
    state.counters["realtime_x"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: stages, gain in percent.
BENCHMARK(GainPath)
    ->Args({1, 100})
    ->Args({4, 100})
    ->Args({1, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int64_t kMinute441 = 60 * 44100;

const std::vector<float>& minute441() {
    static const std::vector<float> x = signal(kMinute441, 2, 441.0, 44100);
    return x;
}

void VexoResampleDirect(benchmark::State& state) {
    const std::vector<float>& in = minute441();
    std::vector<float> left(kMinute441), right(kMinute441);
    for (int64_t f = 0; f < kMinute441; ++f) {
        left[size_t(f)] = in[size_t(2 * f)];
        right[size_t(f)] = in[size_t(2 * f + 1)];
    }
    std::vector<float> out(size_t(kMinute441 * 48000 / 44100 + 16));
    for (auto _ : state) {
        for (std::vector<float>* channel : {&left, &right}) {
            _VEXO_ResampleData* r = VEXO_ResampleInit(44100, 48000, "");
            for (int64_t pos = 0; pos < kMinute441; pos += 8192) {
                const int n = int(std::min<int64_t>(8192, kMinute441 - pos));
                benchmark::DoNotOptimize(VEXO_Resample(r, channel->data() + pos, out.data(), n));
            }
            VEXO_ResampleDestroy(r);
        }
    }
}
BENCHMARK(VexoResampleDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void FmtconvProcess(benchmark::State& state) {
    const std::vector<float>& in = minute441();
    std::vector<float> out(size_t(2 * 12000));
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, 44100, 2, 16);
    for (auto _ : state) {
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&format, false, "FMTCONV[sr=48000]");
        for (int64_t pos = 0; pos < kMinute441;) {
            int64_t n = std::min<int64_t>(8192, kMinute441 - pos), room = 12000;
            AUDIOFX_ProcessSamples(path, in.data() + 2 * pos, &n, out.data(), &room, false);
            pos += n;
        }
        AUDIOFX_DestroyPath(path);
    }
}
BENCHMARK(FmtconvProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void FmtconvPath(benchmark::State& state) {
    const std::vector<float>& in = minute441();
    std::vector<float> out(size_t(2 * (kMinute441 * 48000 / 44100 + 16)));
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, 44100, 2, 16);
    for (auto _ : state) {
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&format, false, "FMTCONV[sr=48000]");
        benchmark::DoNotOptimize(runPath(path, in, 2, out, 2));
    }
}
BENCHMARK(FmtconvPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void Dither16(benchmark::State& state) {
    const int64_t frames = 1 << 16;
    const std::vector<float> in = signal(frames, 2, 997.0, 48000);
    std::vector<int16_t> out(in.size());
    _AUDIODITHER* d = AUDIODITHER_Create(2, 16, int(state.range(0)));
    for (auto _ : state) {
        AUDIODITHER_ConvertBuffer(d, in.data(), out.data(), int(frames));
        benchmark::ClobberMemory();
    }
    AUDIODITHER_Destroy(d);
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
    state.SetLabel(AUDIODITHER_KindToString(int(state.range(0))));
}
BENCHMARK(Dither16)->DenseRange(AUDIODITHER_NONE, AUDIODITHER_TRIANGULAR_SHAPED);

} // namespace

BENCHMARK_MAIN();
