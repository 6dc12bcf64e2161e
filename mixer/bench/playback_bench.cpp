// The playback path beside its building blocks alone: the bus source and the lane resampler
// against the signal-processing library's converter, the speed processors against their engines,
// and the device sink's callback against a plain lane resampler of the same size.
#include <benchmark/benchmark.h>

#include <qtzavomixer2/qtzavomixer2.h>
#include <vexo/vexo_resample.h>
#include <vexo/vexo_stretch.h>

#include "tests/support/bus_inputs.h"
#include "tests/support/fake_device.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace QZavoMixer2;

namespace {

std::vector<float> tone(int frames, int channels)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(f) * channels + c] = static_cast<float>(0.3 * std::sin(0.013 * f + c));
    return v;
}

// Seconds of audio per second of work.
void realTime(benchmark::State& state, double frames, int rate)
{
    state.counters["xRealTime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

// ---- Bus source and lane resampler ----------------------------------------------------------

void BM_BusSource44kOn48k(benchmark::State& state)
{
    mixertest::MemoryInput input(2, 44100, tone(44100 * 10, 2));
    AudioBusSource bus(2, 4096, 48000);
    bus.timeline()->setLimits(0, 10);
    bus.timeline()->setLooping(true);
    bus.addInput(&input, 0, 10, 1.0f);
    std::vector<float> out(256 * 2);
    double frames = 0;
    for (auto _ : state) {
        const int n = bus.produceBlock(out.data(), 256);
        benchmark::DoNotOptimize(out.data());
        frames += n > 0 ? n : 0;
    }
    realTime(state, frames, 48000);
}
BENCHMARK(BM_BusSource44kOn48k);

// 235 input frames per call give about 256 output frames.
void BM_LaneResampler2ch(benchmark::State& state)
{
    const std::vector<float> in = tone(235, 2);
    Resampler r(2, 44100, 48000);
    r.reserve(235);
    std::vector<float> out(400 * 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.process(in.data(), 235, out.data(), 400));
    }
    realTime(state, 235.0 * state.iterations(), 44100);
}
BENCHMARK(BM_LaneResampler2ch);

void BM_VexoResampleAlone2ch(benchmark::State& state)
{
    const std::vector<float> in = tone(235, 1);
    _VEXO_ResampleData* a = VEXO_ResampleInit(44100, 48000, "none");
    _VEXO_ResampleData* b = VEXO_ResampleInit(44100, 48000, "none");
    std::vector<float> out(400);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VEXO_Resample(a, in.data(), out.data(), 235));
        benchmark::DoNotOptimize(VEXO_Resample(b, in.data(), out.data(), 235));
    }
    VEXO_ResampleDestroy(a);
    VEXO_ResampleDestroy(b);
    realTime(state, 235.0 * state.iterations(), 44100);
}
BENCHMARK(BM_VexoResampleAlone2ch);

// ---- Speed processors -----------------------------------------------------------------------

void BM_SoundTouchProcessor125(benchmark::State& state)
{
    SoundTouchStretchProcessor p(2, 48000, false);
    p.setSpeed(1.25);
    p.flush();
    const std::vector<float> in = tone(4096, 2);
    std::vector<float> out(256 * 2);
    double frames = 0;
    for (auto _ : state) {
        const int need = std::min(p.inputFramesNeeded(256), 4096);
        frames += p.process(in.data(), need, out.data(), 256, 2);
    }
    realTime(state, frames, 48000);
}
BENCHMARK(BM_SoundTouchProcessor125);

void BM_SoundTouchAlone125(benchmark::State& state)
{
    _VEXO_SOUNDTOUCH* h = VEXO_SoundTouchCreate(2, 48000);
    VEXO_SoundTouchSetTempo(h, 1.25);
    const std::vector<float> in = tone(4096, 2);
    std::vector<float> out(256 * 2);
    double frames = 0;
    for (auto _ : state) {
        const int ready = VEXO_SoundTouchNumSamplesReady(h);
        if (ready < 256)
            VEXO_SoundTouchPutSamples(h, in.data(), static_cast<int>(std::ceil((256 - ready) * 1.25)));
        frames += VEXO_SoundTouchReceiveSamples(h, out.data(), 256);
    }
    VEXO_SoundTouchDestroy(h);
    realTime(state, frames, 48000);
}
BENCHMARK(BM_SoundTouchAlone125);

void BM_SignalsmithProcessor125(benchmark::State& state)
{
    SignalsmithStretchProcessor p(2, 48000, false);
    p.setSpeed(1.25);
    p.flush();
    const std::vector<float> in = tone(16384, 2);
    std::vector<float> out(256 * 2);
    p.process(in.data(), p.inputFramesNeeded(256), out.data(), 256, 2); // priming
    double frames = 0;
    for (auto _ : state) {
        const int need = std::min(p.inputFramesNeeded(256), 16384);
        frames += p.process(in.data(), need, out.data(), 256, 2);
    }
    realTime(state, frames, 48000);
}
BENCHMARK(BM_SignalsmithProcessor125);

void BM_StretchAlone125(benchmark::State& state)
{
    _VEXO_STRETCH* h = VEXO_StretchCreateDefault(2, 48000, false);
    std::vector<float> inPlanar(320 * 2, 0.1f), outPlanar(256 * 2);
    const float* ins[2] = {inPlanar.data(), inPlanar.data() + 320};
    float* outs[2] = {outPlanar.data(), outPlanar.data() + 256};
    for (auto _ : state)
        benchmark::DoNotOptimize(VEXO_StretchProcess(h, ins, 320, outs, 256));
    VEXO_StretchDestroy(h);
    realTime(state, 256.0 * state.iterations(), 48000);
}
BENCHMARK(BM_StretchAlone125);

void BM_FractionalResampler(benchmark::State& state)
{
    FractionalResampler r(2);
    r.setSpeed(1.0001);
    const std::vector<float> in = tone(256, 2);
    std::vector<float> out(600 * 2);
    double samples = 0;
    for (auto _ : state)
        samples += 2.0 * r.process(in.data(), 256, out.data(), 600, 2);
    state.counters["MSamplesPerSec"] = benchmark::Counter(samples / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FractionalResampler);

// ---- Device sink callback -------------------------------------------------------------------

class HalfGain : public InsertProcessor {
public:
    void process(float* block, int frames, int channels) override
    {
        for (int i = 0; i < frames * channels; ++i)
            block[i] *= 0.5f;
    }
};

void BM_DeviceSinkCallback8ch(benchmark::State& state)
{
    std::unique_ptr<mixertest::FakeBackend> backend(mixertest::makeFakeBackend());
    DeviceDescriptor device(mixertest::outputDevice({44100}, 0, 8));
    DeviceSink sink(8, 8192, backend.get());
    sink.open(&device, 48000, 512);
    HalfGain insert;
    sink.setInsertProcessor(&insert);
    sink.setRoutedChannels({1, 6});
    const std::vector<float> block = tone(557, 8);
    std::vector<float> out(512 * 8);
    sink.writeBlock(block.data(), 557);
    for (int i = 0; i < 8; ++i)
        sink.writeBlock(block.data(), 557);
    long long i = 0;
    for (auto _ : state) {
        // The engine side runs a little slow, so pads keep happening.
        sink.writeBlock(block.data(), (++i % 300 == 0) ? 559 : 557);
        sink.processCallback(out.data(), 512);
    }
    state.counters["corrections"] = static_cast<double>(sink.driftDrops() + sink.driftPads());
    realTime(state, 512.0 * state.iterations(), 44100);
    sink.setInsertProcessor(nullptr);
}
BENCHMARK(BM_DeviceSinkCallback8ch);

void BM_LaneResampler8ch(benchmark::State& state)
{
    const std::vector<float> in = tone(557, 8);
    Resampler r(8, 48000, 44100);
    r.reserve(557);
    std::vector<float> out(600 * 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.process(in.data(), 557, out.data(), 512));
    realTime(state, 512.0 * state.iterations(), 44100);
}
BENCHMARK(BM_LaneResampler8ch);

} // namespace

BENCHMARK_MAIN();
