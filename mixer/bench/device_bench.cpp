// The device API's sample conversion against libsamplerate's, and streams through a private
// PulseAudio server against PortAudio's ALSA host API on the same "pulse" device: process CPU
// for 20 s of silence, and the latency of an impulse found in the sink's monitor.
#include <benchmark/benchmark.h>

#include <portaudio.h>
#include <samplerate.h>

#include <qtzavomixer2/rtaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "portaudio_devices.h"
#include "script_server.h"
#include "tests/support/rtapi_probe.h"

namespace {

constexpr unsigned kChannels = 8;
constexpr unsigned kFrames = 512;
constexpr unsigned kRate = 48000;

// ---- Conversion ---------------------------------------------------------------------------

void BM_Convert(benchmark::State& state)
{
    const bool toDevice = state.range(0) != 0;
    const RtAudioFormat intFormat = (RtAudioFormat)state.range(1);
    const bool nonInterleaved = state.range(2) != 0;
    zavotest::ProbeApi api;
    auto& s = api.stream();
    s.bufferSize = kFrames;
    s.userInterleaved = !nonInterleaved;
    const RtApi::StreamMode mode = toDevice ? RtApi::OUTPUT : RtApi::INPUT;
    const int d = toDevice ? 0 : 1;
    s.mode = mode;
    s.userFormat = RTAUDIO_FLOAT32;
    s.deviceFormat[d] = intFormat;
    s.deviceInterleaved[d] = true;
    s.nUserChannels[d] = kChannels;
    s.nDeviceChannels[d] = kChannels;
    api.plan(mode, 0);
    std::vector<char> user(kChannels * kFrames * 4), device(kChannels * kFrames * 4);
    float* f = (float*)user.data();
    for (unsigned i = 0; i < kChannels * kFrames; ++i)
        f[i] = (float)((i * 7919) % 2001) / 1000.0f - 1.0f;
    for (size_t i = 0; i < device.size(); ++i)
        device[i] = (char)(i * 31 + 7);
    for (auto _ : state) {
        if (toDevice)
            api.convert(device.data(), user.data(), s.convertInfo[0]);
        else
            api.convert(user.data(), device.data(), s.convertInfo[1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChannels * kFrames);
}

void ConvertArgs(benchmark::internal::Benchmark* b)
{
    for (int toDevice : {1, 0})
        for (long long format : {(long long)RTAUDIO_SINT16, (long long)RTAUDIO_SINT24, (long long)RTAUDIO_SINT32})
            for (int nonInterleaved : {0, 1})
                b->Args({toDevice, format, nonInterleaved});
    b->ArgNames({"to_device", "format", "noninterleaved"});
}
BENCHMARK(BM_Convert)->Apply(ConvertArgs);

void BM_PeerSrcFloatToShort(benchmark::State& state)
{
    std::vector<float> in(kChannels * kFrames);
    for (unsigned i = 0; i < in.size(); ++i)
        in[i] = (float)((i * 7919) % 2001) / 1000.0f - 1.0f;
    std::vector<short> out(in.size());
    for (auto _ : state) {
        src_float_to_short_array(in.data(), out.data(), (int)in.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}
BENCHMARK(BM_PeerSrcFloatToShort);

void BM_PeerSrcShortToFloat(benchmark::State& state)
{
    std::vector<short> in(kChannels * kFrames);
    for (unsigned i = 0; i < in.size(); ++i)
        in[i] = (short)((i * 7919) % 65536 - 32768);
    std::vector<float> out(in.size());
    for (auto _ : state) {
        src_short_to_float_array(in.data(), out.data(), (int)in.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}
BENCHMARK(BM_PeerSrcShortToFloat);

// ---- A private sound server ---------------------------------------------------------------

struct Server : ScriptServer {
    Server() : ScriptServer("pulse")
    {
        if (!made)
            return;
        start();
        setenv("PULSE_SERVER", ("unix:" + dir + "/runtime/pulse/native").c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
        setenv("HOME", (dir + "/home").c_str(), 1);
    }
};

Server& server()
{
    static Server s;
    return s;
}

double processCpu()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

double monotonic()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

unsigned deviceNamed(RtAudio& audio, const std::string& name)
{
    for (unsigned id : audio.getDeviceIds())
        if (audio.getDeviceInfo(id).name == name)
            return id;
    return 0;
}

// The player of one impulse at a time: silence, and one full-scale sample when asked.
struct Player {
    std::atomic<bool> fire{false};
    std::atomic<double> firedAt{0.0};
    void fill(float* out, unsigned frames)
    {
        std::memset(out, 0, frames * 2 * sizeof(float));
        if (fire.exchange(false)) {
            out[0] = out[1] = 0.9f;
            firedAt = monotonic();
        }
    }
};

int rtPlay(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* data)
{
    ((Player*)data)->fill((float*)out, frames);
    return 0;
}

int paPlay(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
           void* data)
{
    ((Player*)data)->fill((float*)out, (unsigned)frames);
    return paContinue;
}

// The monitor of the sink, recorded by our Pulse input stream; notes when the impulse arrives.
struct Recorder {
    std::atomic<double> arrivedAt{0.0};
    RtAudio audio{RtAudio::LINUX_PULSE};
    bool open()
    {
        RtAudio::StreamParameters in{deviceNamed(audio, "zavo_a.monitor"), 1, 0};
        unsigned frames = 128;
        return audio.openStream(nullptr, &in, RTAUDIO_FLOAT32, kRate, &frames, &Recorder::cb, this) == RTAUDIO_NO_ERROR
               && audio.startStream() == RTAUDIO_NO_ERROR;
    }
    static int cb(void*, void* in, unsigned frames, double, RtAudioStreamStatus, void* data)
    {
        Recorder* r = (Recorder*)data;
        const float* s = (const float*)in;
        for (unsigned i = 0; i < frames; ++i)
            if (s[i] > 0.5f && r->arrivedAt == 0.0)
                r->arrivedAt = monotonic() - (double)(frames - i) / kRate;
        return 0;
    }
};

// Median delay of a few impulses, in frames.
double measureLatency(Player& player, Recorder& recorder)
{
    std::vector<double> delays;
    for (int k = 0; k < 5; ++k) {
        recorder.arrivedAt = 0.0;
        player.firedAt = 0.0;
        player.fire = true;
        const double start = monotonic();
        while (recorder.arrivedAt == 0.0 && monotonic() - start < 3.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (recorder.arrivedAt != 0.0 && player.firedAt != 0.0)
            delays.push_back((recorder.arrivedAt - player.firedAt) * kRate);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (delays.empty())
        return -1;
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

constexpr double kStreamSeconds = 20.0;
constexpr unsigned kStreamFrames = 256;

void runFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void BM_StreamAlsaPulseDevice(benchmark::State& state)
{
    if (!server().ok) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    for (auto _ : state) {
        RtAudio audio(RtAudio::LINUX_ALSA);
        Player player;
        RtAudio::StreamParameters out{deviceNamed(audio, "PulseAudio Sound Server"), 2, 0};
        unsigned frames = kStreamFrames;
        // Low latency, as PortAudio's default low output latency below.
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_MINIMIZE_LATENCY;
        if (audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, kRate, &frames, rtPlay, &player, &options)
                != RTAUDIO_NO_ERROR
            || audio.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the ALSA stream did not open");
            return;
        }
        const double cpu0 = processCpu();
        runFor(kStreamSeconds);
        state.counters["cpu_percent"] = 100.0 * (processCpu() - cpu0) / kStreamSeconds;
        Recorder recorder;
        if (recorder.open()) {
            runFor(0.5);
            state.counters["latency_frames"] = measureLatency(player, recorder);
            state.counters["reported_latency_frames"] = (double)audio.getStreamLatency();
        }
        state.counters["buffer_frames"] = frames;
        audio.stopStream();
        audio.closeStream();
    }
}
BENCHMARK(BM_StreamAlsaPulseDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StreamNativePulse(benchmark::State& state)
{
    if (!server().ok) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    for (auto _ : state) {
        RtAudio audio(RtAudio::LINUX_PULSE);
        Player player;
        RtAudio::StreamParameters out{deviceNamed(audio, "ZavoCardA"), 2, 0};
        unsigned frames = kStreamFrames;
        if (audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, kRate, &frames, rtPlay, &player) != RTAUDIO_NO_ERROR
            || audio.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the Pulse stream did not open");
            return;
        }
        const double cpu0 = processCpu();
        runFor(kStreamSeconds);
        state.counters["cpu_percent"] = 100.0 * (processCpu() - cpu0) / kStreamSeconds;
        Recorder recorder;
        if (recorder.open()) {
            runFor(0.5);
            state.counters["latency_frames"] = measureLatency(player, recorder);
        }
        audio.stopStream();
        audio.closeStream();
    }
}
BENCHMARK(BM_StreamNativePulse)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PeerPortAudioAlsaPulseDevice(benchmark::State& state)
{
    if (!server().ok) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    for (auto _ : state) {
        if (Pa_Initialize() != paNoError) {
            state.SkipWithError("PortAudio did not start");
            return;
        }
        const PaDeviceIndex device = alsaDeviceNamed("pulse");
        if (device == paNoDevice) {
            Pa_Terminate();
            state.SkipWithError("PortAudio lists no ALSA device \"pulse\"");
            return;
        }
        PaStreamParameters out{};
        out.device = device;
        out.channelCount = 2;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowOutputLatency;
        Player player;
        PaStream* stream = nullptr;
        if (Pa_OpenStream(&stream, nullptr, &out, kRate, kStreamFrames, paNoFlag, paPlay, &player) != paNoError
            || Pa_StartStream(stream) != paNoError) {
            Pa_Terminate();
            state.SkipWithError("the PortAudio stream did not open");
            return;
        }
        const double cpu0 = processCpu();
        runFor(kStreamSeconds);
        state.counters["cpu_percent"] = 100.0 * (processCpu() - cpu0) / kStreamSeconds;
        Recorder recorder;
        if (recorder.open()) {
            runFor(0.5);
            state.counters["latency_frames"] = measureLatency(player, recorder);
            state.counters["reported_latency_frames"] = Pa_GetStreamInfo(stream)->outputLatency * kRate;
        }
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
        Pa_Terminate();
    }
}
BENCHMARK(BM_PeerPortAudioAlsaPulseDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
