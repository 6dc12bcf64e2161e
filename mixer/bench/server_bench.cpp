// Streams through private PipeWire and JACK servers against their peers in the same run:
// process CPU for 20 s of playback beside pw-cat's; JACK cycles a second while freewheeling with our
// 2-in 2-out copy stream, jack_simple_client and PortAudio's JACK stream; and where an impulse sent
// through our output turns up in our capture, beside the latency the stream reports.
#include <benchmark/benchmark.h>

#include <jack/jack.h>
#include <portaudio.h>

#include <qtzavomixer2/rtaudio.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kSeconds = 20;

double processCpu()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

int shell(const std::string& command) { return std::system(command.c_str()); }

// ---- Private servers ----------------------------------------------------------------------

struct Servers {
    std::string dir;
    bool pipewire = false;
    bool jack = false;
    Servers()
    {
        dir = std::filesystem::temp_directory_path().string() + "/zavo-bench-graph-XXXXXX";
        if (!mkdtemp(dir.data()))
            return;
        pipewire = shell("bash " ZAVO_MIXER_SERVERS_DIR "/pipewire.sh start " + dir + "/pw") == 0;
        setenv("JACK_DEFAULT_SERVER", ("zavo_bench_" + std::to_string(getpid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        jack = shell("bash " ZAVO_MIXER_SERVERS_DIR "/jack.sh start " + dir + "/jack") == 0;
        const std::string runtime = dir + "/pw/runtime";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~Servers()
    {
        shell("bash " ZAVO_MIXER_SERVERS_DIR "/pipewire.sh stop " + dir + "/pw");
        shell("bash " ZAVO_MIXER_SERVERS_DIR "/jack.sh stop " + dir + "/jack");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Servers& servers()
{
    static Servers s;
    return s;
}

unsigned deviceNamed(RtAudio& audio, const std::string& name)
{
    for (unsigned id : audio.getDeviceIds())
        if (audio.getDeviceInfo(id).name == name)
            return id;
    return 0;
}

// ---- PipeWire playback CPU ----------------------------------------------------------------

// 20 s of a stereo sine, interleaved floats; also written as a float WAV file for pw-cat.
struct Program {
    std::vector<float> samples;
    std::string wav;
    Program()
    {
        samples.resize((size_t)kRate * kSeconds * 2);
        for (size_t i = 0; i < samples.size() / 2; ++i)
            samples[2 * i] = samples[2 * i + 1] = 0.25f * (float)std::sin(2.0 * M_PI * 440.0 * (double)i / kRate);
        wav = servers().dir + "/program.wav";
        std::ofstream f(wav, std::ios::binary);
        auto u32 = [&](uint32_t v) { f.write((const char*)&v, 4); };
        auto u16 = [&](uint16_t v) { f.write((const char*)&v, 2); };
        const uint32_t bytes = (uint32_t)(samples.size() * 4);
        f.write("RIFF", 4);
        u32(36 + bytes);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(3); // IEEE float
        u16(2);
        u32(kRate);
        u32(kRate * 8);
        u16(8);
        u16(32);
        f.write("data", 4);
        u32(bytes);
        f.write((const char*)samples.data(), bytes);
    }
};

Program& program()
{
    static Program p;
    return p;
}

struct Cursor {
    const float* data;
    size_t frames;
    size_t at = 0;
};

int playProgram(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* user)
{
    Cursor& c = *(Cursor*)user;
    const size_t n = std::min<size_t>(frames, c.frames - c.at);
    std::memcpy(out, c.data + c.at * 2, n * 8);
    std::memset((float*)out + n * 2, 0, (frames - n) * 8);
    c.at += n;
    return 0;
}

void BM_PipeWirePlayback(benchmark::State& state)
{
    if (!servers().pipewire) {
        state.SkipWithError("the PipeWire daemon did not start");
        return;
    }
    shell("pw-metadata -n settings 0 clock.force-quantum 256 >/dev/null 2>&1");
    for (auto _ : state) {
        RtAudio audio(RtAudio::LINUX_PIPEWIRE);
        RtAudio::StreamParameters out{deviceNamed(audio, "ZavoCard [zavo_b]"), 2, 0};
        Cursor cursor{program().samples.data(), program().samples.size() / 2};
        unsigned frames = 1024;
        if (audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, kRate, &frames, playProgram, &cursor) !=
                RTAUDIO_NO_ERROR ||
            audio.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the stream did not open");
            return;
        }
        const double cpu0 = processCpu();
        sleepSeconds(kSeconds);
        const double cpu = processCpu() - cpu0;
        audio.stopStream();
        audio.closeStream();
        state.counters["cpu_s"] = cpu;
        state.counters["played_s"] = (double)cursor.at / kRate;
    }
    shell("pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null 2>&1");
}
BENCHMARK(BM_PipeWirePlayback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PeerPwCat(benchmark::State& state)
{
    if (!servers().pipewire) {
        state.SkipWithError("the PipeWire daemon did not start");
        return;
    }
    shell("pw-metadata -n settings 0 clock.force-quantum 256 >/dev/null 2>&1");
    const std::string wav = program().wav;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("pw-cat", "pw-cat", "--playback", "--target", "zavo_b", "--latency", "1024", wav.c_str(),
                   (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                           usage.ru_stime.tv_usec * 1e-6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("pw-cat failed");
            return;
        }
        state.counters["cpu_s"] = cpu;
    }
    shell("pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null 2>&1");
}
BENCHMARK(BM_PeerPwCat)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- JACK freewheeling --------------------------------------------------------------------

// A plain client that counts the server's cycles, present in every run alike.
struct CycleCounter {
    jack_client_t* client = nullptr;
    std::atomic<long> cycles{0};
    CycleCounter()
    {
        client = jack_client_open("zavo_counter", JackNoStartServer, nullptr);
        if (!client)
            return;
        jack_set_process_callback(
            client,
            [](jack_nframes_t, void* arg) {
                ++((CycleCounter*)arg)->cycles;
                return 0;
            },
            this);
        jack_activate(client);
    }
    ~CycleCounter()
    {
        if (client)
            jack_client_close(client);
    }
    // Cycles a second while freewheeling: the best of three windows, since other work on the
    // machine takes whole windows away.
    double measure()
    {
        shell("jack_freewheel y >/dev/null 2>&1");
        sleepSeconds(0.5);
        double best = 0.0;
        for (int w = 0; w < 3; ++w) {
            const long c0 = cycles;
            const auto t0 = std::chrono::steady_clock::now();
            sleepSeconds(1.5);
            const long c1 = cycles;
            const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = std::max(best, (double)(c1 - c0) / dt);
        }
        shell("jack_freewheel n >/dev/null 2>&1");
        sleepSeconds(0.3);
        return best;
    }
};

int copyThrough(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void*)
{
    std::memcpy(out, in, (size_t)frames * 2 * 4);
    return 0;
}

void BM_JackFreewheelOurs(benchmark::State& state)
{
    if (!servers().jack) {
        state.SkipWithError("the JACK server did not start");
        return;
    }
    for (auto _ : state) {
        RtAudio audio(RtAudio::UNIX_JACK);
        const unsigned system = deviceNamed(audio, "system");
        RtAudio::StreamParameters out{system, 2, 0}, in{system, 2, 0};
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED;
        unsigned frames = 256;
        if (audio.openStream(&out, &in, RTAUDIO_FLOAT32, kRate, &frames, copyThrough, nullptr, &options) !=
                RTAUDIO_NO_ERROR ||
            audio.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the stream did not open");
            return;
        }
        CycleCounter counter;
        state.counters["cycles_per_s"] = counter.measure();
        audio.stopStream();
        audio.closeStream();
    }
}
BENCHMARK(BM_JackFreewheelOurs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PeerJackSimpleClient(benchmark::State& state)
{
    if (!servers().jack) {
        state.SkipWithError("the JACK server did not start");
        return;
    }
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("jack_simple_client", "jack_simple_client", (char*)nullptr);
            _exit(127);
        }
        sleepSeconds(0.5);
        CycleCounter counter;
        state.counters["cycles_per_s"] = counter.measure();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_PeerJackSimpleClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int paCopy(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
           void*)
{
    std::memcpy(out, in, frames * 2 * 4);
    return paContinue;
}

void BM_PeerPortAudioJack(benchmark::State& state)
{
    if (!servers().jack) {
        state.SkipWithError("the JACK server did not start");
        return;
    }
    for (auto _ : state) {
        if (Pa_Initialize() != paNoError) {
            state.SkipWithError("PortAudio did not start");
            return;
        }
        const PaHostApiIndex host = Pa_HostApiTypeIdToHostApiIndex(paJACK);
        const PaHostApiInfo* info = host >= 0 ? Pa_GetHostApiInfo(host) : nullptr;
        PaStream* stream = nullptr;
        if (info && info->defaultOutputDevice >= 0 && info->defaultInputDevice >= 0) {
            PaStreamParameters out{info->defaultOutputDevice, 2, paFloat32, 0.0, nullptr};
            PaStreamParameters in{info->defaultInputDevice, 2, paFloat32, 0.0, nullptr};
            if (Pa_OpenStream(&stream, &in, &out, kRate, 256, paNoFlag, paCopy, nullptr) != paNoError ||
                Pa_StartStream(stream) != paNoError)
                stream = nullptr;
        }
        if (!stream) {
            Pa_Terminate();
            state.SkipWithError("PortAudio's JACK stream did not open");
            return;
        }
        CycleCounter counter;
        state.counters["cycles_per_s"] = counter.measure();
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
        Pa_Terminate();
    }
}
BENCHMARK(BM_PeerPortAudioJack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- Latency of an impulse ----------------------------------------------------------------

// Frames are counted on both sides: the impulse is fired at a known output frame and looked for
// in the captured frames.
struct Impulse {
    std::atomic<long long> outFrames{0};
    std::atomic<long long> firedAt{-1};
    std::atomic<bool> fire{false};
    std::atomic<long long> inFrames{0};
    std::atomic<long long> foundAt{-1};
    unsigned channels = 2;
};

int impulseOut(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* user)
{
    Impulse& p = *(Impulse*)user;
    std::memset(out, 0, (size_t)frames * p.channels * 4);
    if (p.fire.exchange(false)) {
        for (unsigned c = 0; c < p.channels; ++c)
            ((float*)out)[c] = 0.9f;
        p.firedAt = p.outFrames.load();
    }
    p.outFrames += frames;
    return 0;
}

int impulseIn(void*, void* in, unsigned frames, double, RtAudioStreamStatus, void* user)
{
    Impulse& p = *(Impulse*)user;
    const float* s = (const float*)in;
    for (unsigned i = 0; i < frames && p.firedAt >= 0 && p.foundAt < 0; ++i)
        if (std::fabs(s[i]) > 0.3f)
            p.foundAt = p.inFrames + i;
    p.inFrames += frames;
    return 0;
}

// Runs both streams, waits for the counters to settle, fires, and reports.
void measureImpulse(benchmark::State& state, RtAudio& player, RtAudio& recorder, Impulse& p, unsigned quantum)
{
    sleepSeconds(0.5);
    // Align the two frame counters on one moment.
    const long long skew = p.outFrames - p.inFrames;
    p.fire = true;
    for (int i = 0; i < 200 && p.foundAt < 0; ++i)
        sleepSeconds(0.01);
    if (p.foundAt < 0) {
        state.SkipWithError("the impulse never arrived");
        return;
    }
    const long long measured = p.foundAt + skew - p.firedAt;
    (void)recorder;
    const long reported = player.getStreamLatency();
    state.counters["measured_frames"] = (double)measured;
    state.counters["reported_frames"] = (double)reported;
    state.counters["quantum"] = quantum;
    state.counters["within_one_quantum"] = std::llabs(measured - reported) <= (long long)quantum ? 1 : 0;
}

void BM_LatencyPipeWire(benchmark::State& state)
{
    if (!servers().pipewire) {
        state.SkipWithError("the PipeWire daemon did not start");
        return;
    }
    shell("pw-metadata -n settings 0 clock.force-quantum 256 >/dev/null 2>&1");
    for (auto _ : state) {
        RtAudio player(RtAudio::LINUX_PIPEWIRE), recorder(RtAudio::LINUX_PIPEWIRE);
        Impulse p;
        RtAudio::StreamParameters out{deviceNamed(player, "ZavoCard [zavo_b]"), 2, 0};
        RtAudio::StreamParameters in{deviceNamed(recorder, "Monitor of zavo_b"), 1, 0};
        unsigned frames = 256, inFrames = 256;
        if (player.openStream(&out, nullptr, RTAUDIO_FLOAT32, kRate, &frames, impulseOut, &p) != RTAUDIO_NO_ERROR ||
            recorder.openStream(nullptr, &in, RTAUDIO_FLOAT32, kRate, &inFrames, impulseIn, &p) != RTAUDIO_NO_ERROR ||
            recorder.startStream() != RTAUDIO_NO_ERROR || player.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the streams did not open");
            return;
        }
        measureImpulse(state, player, recorder, p, 256);
        player.closeStream();
        recorder.closeStream();
    }
    shell("pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null 2>&1");
}
BENCHMARK(BM_LatencyPipeWire)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatencyJack(benchmark::State& state)
{
    if (!servers().jack) {
        state.SkipWithError("the JACK server did not start");
        return;
    }
    for (auto _ : state) {
        RtAudio player(RtAudio::UNIX_JACK), recorder(RtAudio::UNIX_JACK);
        Impulse p;
        p.channels = 1;
        RtAudio::StreamParameters out{deviceNamed(player, "system"), 1, 0};
        RtAudio::StreamOptions outOptions;
        outOptions.streamName = "zlat_out";
        outOptions.flags = RTAUDIO_JACK_DONT_CONNECT;
        unsigned frames = 256;
        if (player.openStream(&out, nullptr, RTAUDIO_FLOAT32, kRate, &frames, impulseOut, &p, &outOptions) !=
                RTAUDIO_NO_ERROR ||
            player.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the output did not open");
            return;
        }
        RtAudio::StreamParameters in{deviceNamed(recorder, "system"), 1, 0};
        RtAudio::StreamOptions inOptions;
        inOptions.streamName = "zlat_in";
        inOptions.flags = RTAUDIO_JACK_DONT_CONNECT;
        if (recorder.openStream(nullptr, &in, RTAUDIO_FLOAT32, kRate, &frames, impulseIn, &p, &inOptions) !=
                RTAUDIO_NO_ERROR ||
            recorder.startStream() != RTAUDIO_NO_ERROR) {
            state.SkipWithError("the input did not open");
            return;
        }
        shell("jack_connect 'zlat_out:outport 0' 'zlat_in:inport 0' >/dev/null 2>&1");
        measureImpulse(state, player, recorder, p, 256);
        player.closeStream();
        recorder.closeStream();
    }
}
BENCHMARK(BM_LatencyJack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
