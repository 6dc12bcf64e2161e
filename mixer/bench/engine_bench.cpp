// The engine cycle against a hand-written loop and a JACK client doing the same work, the rings
// against memcpy, the meter against the statistics alone, and a file through the engine against
// sox.
#include <benchmark/benchmark.h>

#include <qtzavomixer2/qtzavomixer2.h>
#include <vexo/vexo_statistics.h>

#include <jack/jack.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace QZavoMixer2;

namespace {

constexpr int kSources = 64;
constexpr int kFrames = 128;
constexpr int kRate = 48000;
constexpr int kSinks = 3; // true-peak meter, loudness meter, output

class PushSource : public Source {
public:
    PushSource() : Endpoint(), Source(2, 4096) {}
    int produceBlock(float*, int) override { return 0; }
};

class DropSink : public Sink {
public:
    DropSink() : Endpoint(), Sink(2, 4096) {}
    ~DropSink() override { finishThread(); }
    void consumeBlock(const float*, int) override {}
};

std::vector<float> sourceData(int i)
{
    std::vector<float> v(kFrames * 2);
    for (int f = 0; f < kFrames; ++f)
        for (int c = 0; c < 2; ++c)
            v[f * 2 + c] = static_cast<float>(0.1 * std::sin(0.01 * (i + 1) * f + c));
    return v;
}

// ---- The engine ----------------------------------------------------------------------------

void BM_EngineCycle(benchmark::State& state)
{
    Engine e;
    e.setFormat(kRate, kFrames);
    std::vector<std::unique_ptr<PushSource>> sources;
    std::vector<std::vector<float>> data;
    std::vector<int> ids;
    for (int i = 0; i < kSources; ++i) {
        sources.push_back(std::make_unique<PushSource>());
        data.push_back(sourceData(i));
        ids.push_back(e.addSource(sources.back().get()));
    }
    MeterSink tp(2, 8192), loud(2, 8192);
    tp.setTruePeakEnabled(true);
    loud.setLoudnessEnabled(true, {0, 0});
    DropSink out;
    const int sinkIds[kSinks] = {e.addSink(&tp), e.addSink(&loud), e.addSink(&out)};
    auto routeAll = [&] {
        for (int id : ids)
            for (int s : sinkIds)
                for (int c = 0; c < 2; ++c)
                    e.route(id, c, s, c, 0.5f, kFrames);
    };
    routeAll();
    long cycle = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSources; ++i)
            sources[static_cast<size_t>(i)]->fillRing(data[static_cast<size_t>(i)].data(), kFrames);
        if (++cycle % 10 == 0)
            routeAll();
        e.manualTick();
        tp.pumpOnce();
        loud.pumpOnce();
        out.pumpOnce();
    }
    state.counters["cycles_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
    for (int id : ids)
        e.removeEndpoint(id);
    for (int s : sinkIds)
        e.removeEndpoint(s);
}
BENCHMARK(BM_EngineCycle)->Unit(benchmark::kMicrosecond);

// ---- The same copies and multiply-adds written by hand ----------------------------------------

struct HandMixer {
    struct Cell {
        int src, sc, sink, kc;
        float gain, target, step;
        int left;
    };
    std::vector<std::vector<float>> data, rings, blocks;
    std::vector<std::vector<float>> sinkBlocks, sinkRings, scratch;
    std::vector<Cell> cells;
    _VEXO_STATISTICS_STATE* tp = VEXO_StatisticsCreate(kRate, 2, 16, 0x200);
    _VEXO_STATISTICS_STATE* loud = VEXO_StatisticsCreate(kRate, 2, 16, 0xC00);
    long cycle = 0;

    HandMixer()
    {
        for (int i = 0; i < kSources; ++i) {
            data.push_back(sourceData(i));
            rings.emplace_back(4096 * 2);
            blocks.emplace_back(kFrames * 2);
        }
        for (int s = 0; s < kSinks; ++s) {
            sinkBlocks.emplace_back(kFrames * 2);
            sinkRings.emplace_back(4096 * 2);
            scratch.emplace_back(256 * 2);
        }
        for (int i = 0; i < kSources; ++i)
            for (int s = 0; s < kSinks; ++s)
                for (int c = 0; c < 2; ++c)
                    cells.push_back({i, c, s, c, 0.0f, 0.0f, 0.0f, 0});
        restart();
    }
    ~HandMixer()
    {
        VEXO_StatisticsDestroy(&tp);
        VEXO_StatisticsDestroy(&loud);
    }
    void restart()
    {
        for (Cell& c : cells) {
            c.target = 0.5f;
            c.left = kFrames;
            c.step = (c.target - c.gain) / kFrames;
        }
    }
    static void meter(const float* f, int n, float* peak, float* rms)
    {
        for (int c = 0; c < 2; ++c) {
            float pk = 0;
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                const float s = f[i * 2 + c];
                pk = std::max(pk, std::fabs(s));
                sum += double(s) * s;
            }
            peak[c] = std::max(peak[c], pk);
            rms[c] = static_cast<float>(std::sqrt(sum / n));
        }
    }
    void cycleOnce()
    {
        const size_t n = kFrames * 2;
        const size_t pos = static_cast<size_t>(cycle % 32) * n;
        for (int i = 0; i < kSources; ++i) {
            std::memcpy(rings[i].data() + pos, data[i].data(), n * 4);
            std::memcpy(blocks[i].data(), rings[i].data() + pos, n * 4);
        }
        if (++cycle % 10 == 0)
            restart();
        for (auto& b : sinkBlocks)
            std::fill(b.begin(), b.end(), 0.0f);
        for (Cell& c : cells) {
            const float* in = blocks[c.src].data() + c.sc;
            float* out = sinkBlocks[c.kc == 0 ? c.sink : c.sink].data() + c.kc;
            float x = c.gain;
            int left = c.left;
            for (int i = 0; i < kFrames; ++i) {
                if (left > 0) {
                    --left;
                    x = left == 0 ? c.target : x + c.step;
                }
                out[i * 2] += in[i * 2] * x;
            }
            c.gain = x;
            c.left = left;
        }
        float peak[2] = {0, 0}, rms[2];
        for (int s = 0; s < kSinks; ++s) {
            std::memcpy(sinkRings[s].data() + pos, sinkBlocks[s].data(), n * 4);
            std::memcpy(scratch[s].data(), sinkRings[s].data() + pos, n * 4);
        }
        for (int s = 0; s < 2; ++s)
            meter(scratch[s].data(), kFrames, peak, rms);
        VEXO_StatisticsAddFrames(tp, scratch[0].data(), kFrames);
        double v;
        for (unsigned c = 0; c < 2; ++c)
            VEXO_StatisticsMomentaryTruePeak(tp, c, &v);
        VEXO_StatisticsAddFrames(loud, scratch[1].data(), kFrames);
        benchmark::DoNotOptimize(peak);
        benchmark::DoNotOptimize(rms);
    }
};

void BM_HandLoopPeer(benchmark::State& state)
{
    HandMixer m;
    for (auto _ : state)
        m.cycleOnce();
    state.counters["cycles_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandLoopPeer)->Unit(benchmark::kMicrosecond);

// ---- A JACK client doing the same work in its process callback, freewheeling --------------------

struct JackRun {
    HandMixer mixer;
    jack_port_t* port = nullptr;
    std::atomic<long> cycles{0};
};

int jackProcess(jack_nframes_t frames, void* arg)
{
    auto* run = static_cast<JackRun*>(arg);
    run->mixer.cycleOnce();
    auto* out = static_cast<float*>(jack_port_get_buffer(run->port, frames));
    for (jack_nframes_t i = 0; i < frames && i < static_cast<jack_nframes_t>(kFrames); ++i)
        out[i] = run->mixer.sinkBlocks[2][i * 2];
    run->cycles.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void BM_JackClientPeer(benchmark::State& state)
{
    const std::string server = "zavobench" + std::to_string(getpid());
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("jackd", "jackd", "-n", server.c_str(), "-d", "dummy", "-p", "128", "-r", "48000",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    jack_client_t* client = nullptr;
    for (int i = 0; i < 100 && !client; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jack_status_t status;
        client = jack_client_open("zavobench", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                  &status, server.c_str());
    }
    if (!client) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.SkipWithError("jackd (jackd2) did not start");
        return;
    }
    auto run = std::make_unique<JackRun>();
    run->port = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, jackProcess, run.get());
    jack_activate(client);
    jack_set_freewheel(client, 1);
    for (auto _ : state) {
        const long c0 = run->cycles.load();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cps = (run->cycles.load() - c0) / secs;
        state.SetIterationTime(secs);
        state.counters["cycles_per_s"] = cps;
        state.counters["x_realtime"] = cps * kFrames / kRate;
    }
    jack_set_freewheel(client, 0);
    jack_deactivate(client);
    jack_client_close(client);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_JackClientPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Rings between two threads against memcpy ----------------------------------------------------

constexpr long kRingFrames = 1L << 22;

// Spins a little before giving the core away: the other side usually moves within a microsecond.
inline void backOff(int& misses)
{
    if (++misses < 2000)
        __builtin_ia32_pause();
    else {
        misses = 0;
        std::this_thread::yield();
    }
}

void BM_SourceRingTwoThreads(benchmark::State& state)
{
    const int readFrames = static_cast<int>(state.range(0));
    std::vector<float> in(256 * 2, 0.25f), out(static_cast<size_t>(readFrames) * 2);
    for (auto _ : state) {
        PushSource ring;
        std::thread producer([&] {
            long done = 0;
            int misses = 0;
            while (done < kRingFrames) {
                const int n = ring.fillRing(in.data(), 256);
                done += n;
                if (n == 0)
                    backOff(misses);
            }
        });
        long got = 0;
        int misses = 0;
        while (got < kRingFrames) {
            const int n = ring.readBlock(out.data(), readFrames);
            got += n;
            if (n == 0)
                backOff(misses);
        }
        producer.join();
    }
    state.SetBytesProcessed(state.iterations() * kRingFrames * 2 * 4);
}
BENCHMARK(BM_SourceRingTwoThreads)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SinkRingTwoThreads(benchmark::State& state)
{
    const int readFrames = static_cast<int>(state.range(0));
    std::vector<float> in(256 * 2, 0.25f), out(static_cast<size_t>(readFrames) * 2);
    for (auto _ : state) {
        DropSink ring;
        std::thread consumer([&] {
            long got = 0;
            int misses = 0;
            while (got < kRingFrames) {
                const int n = ring.drainRing(out.data(), readFrames);
                got += n;
                if (n == 0)
                    backOff(misses);
            }
        });
        long done = 0;
        int misses = 0;
        while (done < kRingFrames) {
            const int n = ring.writeBlock(in.data(), 256);
            done += n;
            if (n == 0)
                backOff(misses);
        }
        consumer.join();
    }
    state.SetBytesProcessed(state.iterations() * kRingFrames * 2 * 4);
}
BENCHMARK(BM_SinkRingTwoThreads)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same ring operations on one thread: the ring's own cost without any cross-core traffic.
void BM_SourceRingOneThread(benchmark::State& state)
{
    const int readFrames = static_cast<int>(state.range(0));
    std::vector<float> in(256 * 2, 0.25f), out(static_cast<size_t>(readFrames) * 2);
    PushSource ring;
    for (auto _ : state) {
        for (long done = 0; done < kRingFrames; done += 256) {
            ring.fillRing(in.data(), 256);
            for (int r = 0; r < 256; r += readFrames)
                ring.readBlock(out.data(), std::min(readFrames, 256 - r));
        }
    }
    state.SetBytesProcessed(state.iterations() * kRingFrames * 2 * 4);
}
BENCHMARK(BM_SourceRingOneThread)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPeer(benchmark::State& state)
{
    const int readFrames = static_cast<int>(state.range(0));
    std::vector<float> in(256 * 2, 0.25f), buf(4096 * 2), out(static_cast<size_t>(readFrames) * 2);
    for (auto _ : state) {
        long pos = 0;
        for (long done = 0; done < kRingFrames; done += 256) {
            std::memcpy(buf.data() + (pos % 4096) * 2, in.data(), 256 * 8);
            pos = (pos + 256) % 4096;
            for (int r = 0; r < 256; r += readFrames) {
                const int n = std::min(readFrames, 256 - r);
                std::memcpy(out.data(), buf.data() + ((pos + r) % 4096) * 2, static_cast<size_t>(n) * 8);
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * kRingFrames * 2 * 4);
}
BENCHMARK(BM_MemcpyPeer)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The meter sink against the statistics alone --------------------------------------------------

std::vector<float> eightChannels()
{
    std::vector<float> v(256 * 8);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 8; ++c)
            v[i * 8 + c] = static_cast<float>(0.3 * std::sin(0.02 * (c + 1) * i));
    return v;
}

void BM_MeterSink8(benchmark::State& state)
{
    const auto v = eightChannels();
    MeterSink m(8, 8192);
    m.setTruePeakEnabled(true);
    m.setLoudnessEnabled(true, {});
    for (auto _ : state)
        m.consumeBlock(v.data(), 256);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MeterSink8);

void BM_VexoStatistics8Peer(benchmark::State& state)
{
    const auto v = eightChannels();
    // The statistics calls the meter makes, at its cadence: frames and true peaks every block,
    // both loudness values every display tick (1008 frames at 48 kHz).
    _VEXO_STATISTICS_STATE* s = VEXO_StatisticsCreate(kRate, 8, 16, 0xE00);
    double x;
    int sinceTick = 0;
    for (auto _ : state) {
        VEXO_StatisticsAddFrames(s, v.data(), 256);
        for (unsigned c = 0; c < 8; ++c)
            VEXO_StatisticsMomentaryTruePeak(s, c, &x);
        if ((sinceTick += 256) >= kRate * 21 / 1000) {
            sinceTick = 0;
            VEXO_StatisticsMomentaryLoudness(s, &x);
            VEXO_StatisticsShortTermLoudness(s, &x);
        }
        benchmark::DoNotOptimize(x);
    }
    VEXO_StatisticsDestroy(&s);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_VexoStatistics8Peer);

// ---- A file through the engine into a file, against sox -------------------------------------------

struct FileFixture {
    QTemporaryDir dir;
    QString in;
    bool ok = false;
    FileFixture()
    {
        const char* secs = getenv("ZAVO_BENCH_FILE_SECONDS");
        const std::string seconds = secs ? secs : "3600";
        in = dir.filePath(QStringLiteral("in.wav"));
        const std::string cmd = "sox -n -r 48000 -c 2 -e floating-point -b 32 '" + in.toStdString() + "' synth " +
                                seconds + " sine 440 sine 660 vol 0.5";
        ok = std::system(cmd.c_str()) == 0;
    }
};

FileFixture& fileFixture()
{
    static FileFixture f;
    return f;
}

void BM_FileThroughEngine(benchmark::State& state)
{
    FileFixture& fx = fileFixture();
    if (!fx.ok) {
        state.SkipWithError("sox could not make the input");
        return;
    }
    for (auto _ : state) {
        Engine e;
        FileSource src(2, 8192);
        FileSink sink(2, 8192, 48000);
        src.open(fx.in);
        sink.open(fx.dir.filePath(QStringLiteral("engine.wav")));
        const int s = e.addSource(&src), k = e.addSink(&sink);
        e.route(s, 0, k, 0, 1.0f, 0);
        e.route(s, 1, k, 1, 1.0f, 0);
        bool more = true;
        while (more || src.sourceLatencySamples() > 0) {
            while (more && src.sourceLatencySamples() < 512)
                more = src.pumpOnce();
            e.manualTick();
            while (sink.sinkLatencySamples() > 0)
                sink.pumpOnce();
        }
        e.removeEndpoint(s);
        e.removeEndpoint(k);
        sink.close();
    }
}
BENCHMARK(BM_FileThroughEngine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxPeer(benchmark::State& state)
{
    FileFixture& fx = fileFixture();
    if (!fx.ok) {
        state.SkipWithError("sox could not make the input");
        return;
    }
    const std::string cmd = "sox '" + fx.in.toStdString() + "' -e floating-point '" +
                            fx.dir.filePath(QStringLiteral("sox.wav")).toStdString() + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("sox failed");
    }
}
BENCHMARK(BM_SoxPeer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
