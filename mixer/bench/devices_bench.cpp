// Devices: the capture callback's cost (8 channels, 44.1 to 48 kHz, all or two lanes) beside
// libsamplerate converting the same frames; a registry refresh over 64 PipeWire sinks; and the
// round trip memory source -> engine -> device sink -> Pulse null sink -> its loopback -> capture
// source -> engine -> memory sink, beside PortAudio's output-to-monitor delay on the same server;
// the same through a PipeWire null sink, and through a JACK server whose dummy driver has no
// loopback, so our output ports are linked to our input ports (PortAudio's JACK output beside).
#include <benchmark/benchmark.h>

#include <jack/jack.h>
#include <portaudio.h>
#include <samplerate.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "portaudio_devices.h"
#include "script_server.h"
#include "tests/support/fake_device.h"

using namespace QZavoMixer2;

namespace {

double monotonic()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// ---- Capture callback -------------------------------------------------------------------

constexpr int kCapChannels = 8;
constexpr int kCapFrames = 441;

void BM_CaptureCallback(benchmark::State& state)
{
    const int lanes = static_cast<int>(state.range(0));
    mixertest::FakeBackend backend;
    DeviceInfo info;
    info.name = "bench in";
    info.inputChannels = kCapChannels;
    info.sampleRates = {44100};
    info.preferredSampleRate = 44100;
    DeviceDescriptor dev(info);
    CaptureSource source(kCapChannels, 1 << 16, &backend);
    if (!source.open(&dev, 48000, kCapFrames)) {
        state.SkipWithError("the capture source did not open");
        return;
    }
    source.setActiveLanes(lanes);
    std::vector<float> in(static_cast<size_t>(kCapFrames) * kCapChannels), out(4096 * kCapChannels);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.01f * static_cast<float>(i));
    for (auto _ : state) {
        backend.last->feed(nullptr, in.data(), kCapFrames);
        // Keep the ring near its middle so every call converts.
        while (source.Source::sourceLatencySamples() > (1 << 15))
            source.Source::readBlock(out.data(), 4096);
    }
    state.SetItemsProcessed(state.iterations() * kCapFrames);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kCapFrames) / 44100.0,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CaptureCallback)->Arg(8)->Arg(2);

void BM_PeerSamplerate8Channels(benchmark::State& state)
{
    int err = 0;
    SRC_STATE* src = src_new(SRC_SINC_FASTEST, kCapChannels, &err);
    std::vector<float> in(static_cast<size_t>(kCapFrames) * kCapChannels), out(1024 * kCapChannels);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.01f * static_cast<float>(i));
    for (auto _ : state) {
        SRC_DATA d{};
        d.data_in = in.data();
        d.data_out = out.data();
        d.input_frames = kCapFrames;
        d.output_frames = 1024;
        d.src_ratio = 48000.0 / 44100.0;
        src_process(src, &d);
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(src);
    state.SetItemsProcessed(state.iterations() * kCapFrames);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kCapFrames) / 44100.0,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeerSamplerate8Channels);

// ---- Servers ----------------------------------------------------------------------------

// A server whose start script ties it to this process.
struct OwnedServer : ScriptServer {
    explicit OwnedServer(const char* name) : ScriptServer(name)
    {
        if (!made)
            return;
        setenv("ZAVO_SERVER_OWNER", std::to_string(getpid()).c_str(), 1);
        start();
    }
};

void BM_RegistryRefresh64PipeWireSinks(benchmark::State& state)
{
    static OwnedServer pw("pipewire");
    if (!pw.ok) {
        state.SkipWithError("the private PipeWire daemon did not start");
        return;
    }
    const std::string runtime = pw.dir + "/runtime";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
    static bool made = false;
    if (!made) {
        made = true;
        for (int i = 0; i < 64; ++i) {
            const std::string cmd = "pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=zbench_" +
                                    std::to_string(i) + " node.description=ZavoBench" + std::to_string(i) +
                                    " media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' >/dev/null 2>&1";
            std::system(cmd.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    RtAudioBackend backend("PipeWire");
    DeviceRegistry registry(&backend);
    registry.refresh();
    for (auto _ : state)
        registry.refresh();
    state.counters["devices"] = static_cast<double>(registry.devices().size());
}
BENCHMARK(BM_RegistryRefresh64PipeWireSinks)->Unit(benchmark::kMillisecond)->Iterations(20);

struct PulseServer : ScriptServer {
    PulseServer() : ScriptServer("pulse")
    {
        if (!made)
            return;
        start();
        setenv("PULSE_SERVER", ("unix:" + dir + "/runtime/pulse/native").c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        setenv("HOME", (dir + "/home").c_str(), 1);
    }
};

PulseServer& pulse()
{
    static PulseServer s;
    return s;
}

const DeviceInfo* findDevice(const QList<DeviceInfo>& list, const char* name, bool loopback)
{
    for (const DeviceInfo& d : list)
        if (d.name == name && d.loopback == loopback)
            return &d;
    return nullptr;
}

// A private PipeWire daemon (tests/servers/pipewire.sh) for this process.
struct PipeWireServer : OwnedServer {
    PipeWireServer() : OwnedServer("pipewire")
    {
        if (!made)
            return;
        setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
        setenv("PIPEWIRE_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
        unsetenv("PIPEWIRE_REMOTE");
    }
};

PipeWireServer& pipewire()
{
    static PipeWireServer s;
    return s;
}

// A private JACK server (tests/servers/jack.sh: dummy driver, 48 kHz, 256-frame periods).
struct JackServer : ScriptServer {
    JackServer() : ScriptServer("jack")
    {
        if (!made)
            return;
        setenv("ZAVO_SERVER_OWNER", std::to_string(getpid()).c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("zavo_devbench_" + std::to_string(getpid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        start();
    }
};

JackServer& jackServer()
{
    static JackServer s;
    return s;
}

// Links every output port of the clients (all but the driver's) to every input port of them: the
// dummy driver has no loopback of its own. Returns the number of links made.
int linkClientPorts()
{
    jack_client_t* client = jack_client_open("zbench_patch", JackNoStartServer, nullptr);
    if (!client)
        return 0;
    int links = 0;
    const char** outs = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const char** ins = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    auto ours = [](const char* port) { return std::strncmp(port, "system:", 7) != 0; };
    for (int o = 0; outs && outs[o]; ++o)
        for (int i = 0; ins && ins[i]; ++i)
            if (ours(outs[o]) && ours(ins[i]) && jack_connect(client, outs[o], ins[i]) == 0)
                ++links;
    jack_free(outs);
    jack_free(ins);
    jack_client_close(client);
    return links;
}

void roundTrip(benchmark::State& state, const char* api, const char* device, const char* captureDevice = nullptr,
               const std::function<bool()>& afterStart = {});

// Impulses one second apart through the engine and the Pulse null sink's loopback.
void BM_RoundTripPulse(benchmark::State& state)
{
    if (!pulse().ok) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    roundTrip(state, "Pulse", "ZavoCardB");
}

// The same through a PipeWire null sink and its loopback.
void BM_RoundTripPipeWire(benchmark::State& state)
{
    if (!pipewire().ok) {
        state.SkipWithError("the private PipeWire daemon did not start");
        return;
    }
    roundTrip(state, "PipeWire", "ZavoCard [zavo_b]");
}

// The same through the JACK server, our output port linked to our input port.
void BM_RoundTripJack(benchmark::State& state)
{
    if (!jackServer().ok) {
        state.SkipWithError("the private JACK server did not start");
        return;
    }
    roundTrip(state, "Jack", "system", "system", [] { return linkClientPorts() > 0; });
}

// captureDevice: a device of that name records instead of the output's loopback; afterStart
// runs once both streams are running (false skips the run).
void roundTrip(benchmark::State& state, const char* api, const char* device, const char* captureDevice,
               const std::function<bool()>& afterStart)
{
    const int ring = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    RtAudioBackend backend(api);
    const QList<DeviceInfo> list = backend.probe();
    const DeviceInfo* out = findDevice(list, device, false);
    const DeviceInfo* loop = captureDevice ? findDevice(list, captureDevice, false) : findDevice(list, device, true);
    if (!out || !loop) {
        state.SkipWithError("the output or the device recording it is not listed");
        return;
    }
    for (auto _ : state) {
        DeviceDescriptor outDev(*out), loopDev(*loop);
        constexpr int seconds = 6;
        QList<float> samples(48000 * seconds, 0.0f);
        for (int s = 1; s < seconds; ++s)
            samples[48000 * s] = 0.9f;
        Engine engine;
        engine.setFormat(48000, block);
        MemorySource source(1, 48000 * seconds);
        source.setSamples(samples);
        MemorySink record(1, 48000 * (seconds + 2));
        DeviceSink sink(1, ring, &backend);
        CaptureSource capture(1, ring, &backend);
        if (!sink.open(&outDev, 48000, block) || !capture.open(&loopDev, 48000, block)) {
            state.SkipWithError("the devices did not open");
            return;
        }
        const int src = engine.addSource(&source);
        const int snk = engine.addSink(&sink);
        const int cap = engine.addSource(&capture);
        const int rec = engine.addSink(&record);
        engine.route(src, 0, snk, 0, 1.0f, 0);
        engine.route(cap, 0, rec, 0, 1.0f, 0);
        source.startThread();
        record.startThread();
        capture.start();
        sink.start();
        if (afterStart && !afterStart()) {
            sink.stop();
            capture.stop();
            source.stopThread();
            record.stopThread();
            engine.removeEndpoint(rec);
            engine.removeEndpoint(cap);
            engine.removeEndpoint(snk);
            engine.removeEndpoint(src);
            state.SkipWithError("the output could not be linked to the input");
            return;
        }
        engine.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double reported = sink.sinkLatencySamples() + capture.sourceLatencySamples();
        std::this_thread::sleep_for(std::chrono::milliseconds((seconds + 1) * 1000 - 1500));
        engine.stop();
        sink.stop();
        capture.stop();
        source.stopThread();
        record.stopThread();
        // Delay of each impulse after the first, by where it lands in the record.
        const QList<float>& got = record.samples();
        std::vector<double> delays;
        for (qsizetype i = 0; i < got.size(); ++i)
            if (got[i] > 0.3f) {
                // Delays stay below a second: the impulse left at the last whole second.
                const qsizetype sent = (i / 48000) * 48000;
                delays.push_back(static_cast<double>(i - sent));
                i += 24000;
            }
        engine.removeEndpoint(rec);
        engine.removeEndpoint(cap);
        engine.removeEndpoint(snk);
        engine.removeEndpoint(src);
        if (delays.empty()) {
            state.SkipWithError("no impulse came back");
            return;
        }
        std::sort(delays.begin(), delays.end());
        const double median = delays[delays.size() / 2];
        state.counters["delay_ms"] = median / 48.0;
        state.counters["reported_ms"] = reported / 48.0;
        state.counters["difference_blocks"] = std::fabs(median - reported) / block;
    }
}
BENCHMARK(BM_RoundTripPulse)->Args({8192, 512})->Args({2048, 128})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RoundTripPipeWire)->Args({8192, 512})->Args({2048, 128})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RoundTripJack)->Args({8192, 512})->Args({2048, 128})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// PortAudio (ALSA "pulse" device, the default sink ZavoCardA) beside: the delay from its callback
// to the sink's loopback, as our capture source receives it.
struct Impulse {
    std::atomic<bool> fire{false};
    std::atomic<double> firedAt{0.0};
};

// Writes the impulse into the first sample of a block when asked, noting the time.
void playImpulse(Impulse* p, float* out, size_t values)
{
    std::memset(out, 0, values * sizeof(float));
    if (p->fire.exchange(false)) {
        out[0] = 0.9f;
        p->firedAt = monotonic();
    }
}

int paPlay(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
           void* data)
{
    playImpulse(static_cast<Impulse*>(data), static_cast<float*>(out), frames * 2);
    return paContinue;
}

// A player sends an impulse every 300 ms (startPlayer starts it, stopPlayer ends it); our input
// stream on `record` receives it. afterStart runs once both run (false skips the run).
void outputToInput(benchmark::State& state, RtAudioBackend& backend, const DeviceInfo* record,
                   const std::function<bool(Impulse&)>& startPlayer, const std::function<void()>& stopPlayer,
                   const std::function<bool()>& afterStart)
{
    for (auto _ : state) {
        Impulse imp;
        if (!record || !startPlayer(imp)) {
            state.SkipWithError("the player or the recording device is missing");
            return;
        }
        DeviceDescriptor recordDev(*record);
        std::unique_ptr<DeviceStream> rec(backend.createStream());
        std::atomic<double> arrived{0.0};
        rec->open(DeviceStream::Direction::Input, &recordDev, 1, 48000, 128,
                  [&](float*, const float* in, int frames) {
                      for (int i = 0; i < frames; ++i)
                          if (in[i] > 0.2f && arrived.load() == 0.0)
                              arrived = monotonic() - static_cast<double>(frames - i) / 48000.0;
                  },
                  {});
        rec->start();
        std::vector<double> delays;
        if (!afterStart || afterStart()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int k = 0; k < 5; ++k) {
                arrived = 0.0;
                imp.firedAt = 0.0;
                imp.fire = true;
                const double t0 = monotonic();
                while (arrived.load() == 0.0 && monotonic() - t0 < 3.0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (arrived.load() != 0.0 && imp.firedAt.load() != 0.0)
                    delays.push_back((arrived.load() - imp.firedAt.load()) * 1000.0);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        rec->close();
        stopPlayer();
        if (delays.empty()) {
            state.SkipWithError("no impulse came back");
            return;
        }
        std::sort(delays.begin(), delays.end());
        state.counters["delay_ms"] = delays[delays.size() / 2];
    }
}

// PortAudio plays on the device `pick` chooses.
void peerPortAudio(benchmark::State& state, RtAudioBackend& backend, const DeviceInfo* record,
                   const std::function<PaDeviceIndex()>& pick, const std::function<bool()>& afterStart)
{
    PaStream* stream = nullptr;
    auto startPlayer = [&](Impulse& imp) {
        if (Pa_Initialize() != paNoError)
            return false;
        const PaDeviceIndex device = pick();
        PaStreamParameters out{};
        out.device = device;
        out.channelCount = 2;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = device != paNoDevice ? Pa_GetDeviceInfo(device)->defaultLowOutputLatency : 0;
        if (device == paNoDevice ||
            Pa_OpenStream(&stream, nullptr, &out, 48000, 512, paNoFlag, paPlay, &imp) != paNoError ||
            Pa_StartStream(stream) != paNoError) {
            Pa_Terminate();
            return false;
        }
        return true;
    };
    auto stopPlayer = [&] {
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
        Pa_Terminate();
    };
    outputToInput(state, backend, record, startPlayer, stopPlayer, afterStart);
}

// The ALSA "pulse" device of PortAudio (the default sink ZavoCardA) into that sink's loopback.
void BM_PeerPortAudioToMonitor(benchmark::State& state)
{
    if (!pulse().ok) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    RtAudioBackend backend("Pulse");
    const QList<DeviceInfo> list = backend.probe();
    peerPortAudio(state, backend, findDevice(list, "ZavoCardA", true), [] {
        return alsaDeviceNamed("pulse");
    }, {});
}
BENCHMARK(BM_PeerPortAudioToMonitor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Our output stream on the JACK server, linked to our input stream: the device path alone, beside
// PortAudio's JACK output linked the same way.
void BM_OutputToInputJack(benchmark::State& state)
{
    if (!jackServer().ok) {
        state.SkipWithError("the private JACK server did not start");
        return;
    }
    RtAudioBackend backend("Jack");
    const QList<DeviceInfo> list = backend.probe();
    const DeviceInfo* system = findDevice(list, "system", false);
    std::unique_ptr<DeviceStream> player(backend.createStream());
    std::unique_ptr<DeviceDescriptor> dev;
    auto startPlayer = [&](Impulse& imp) {
        dev = std::make_unique<DeviceDescriptor>(*system);
        return player->open(DeviceStream::Direction::Output, dev.get(), 1, 48000, 512,
                            [&imp](float* out, const float*, int frames) {
                                playImpulse(&imp, out, static_cast<size_t>(frames));
                            },
                            {}) &&
               player->start();
    };
    outputToInput(state, backend, system, startPlayer, [&] { player->close(); },
                  [] { return linkClientPorts() > 0; });
}
BENCHMARK(BM_OutputToInputJack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PeerPortAudioJackLinked(benchmark::State& state)
{
    if (!jackServer().ok) {
        state.SkipWithError("the private JACK server did not start");
        return;
    }
    RtAudioBackend backend("Jack");
    const QList<DeviceInfo> list = backend.probe();
    peerPortAudio(state, backend, findDevice(list, "system", false), [] {
        const PaHostApiIndex host = Pa_HostApiTypeIdToHostApiIndex(paJACK);
        const PaHostApiInfo* info = host >= 0 ? Pa_GetHostApiInfo(host) : nullptr;
        return info ? info->defaultOutputDevice : paNoDevice;
    }, [] { return linkClientPorts() > 0; });
}
BENCHMARK(BM_PeerPortAudioJackLinked)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
