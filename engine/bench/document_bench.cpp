// The document engine beside the signal library in the same run, on a long stereo 48 kHz 24-bit
// WAV made once in a scratch folder (TMPDIR or /tmp) and removed at the end:
// - opening the file as a document against opening it as a signal;
// - playback reads in 4096-frame blocks through the document against the signal's own reader;
// - an undo point over the whole signal, an undo and a redo (no peer; target under 5 ms each);
// - the change mask of two equal states (no peer; target under 1 us);
// - resident memory after the open and 128 undo points with the block cache at 256 MiB.
// ZAVO_DOC_BENCH_SECONDS sets the length (3600; the long case is 14400).
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
std::string g_folder, g_path;
int64_t g_frames = 0;

int64_t envInt(const char* name, int64_t def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : def;
}

void put(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

// Stereo 24-bit noise with a slow envelope; RF64 when the data does not fit a RIFF size.
bool makeSource(const std::string& path, int64_t frames) {
    const uint64_t dataBytes = uint64_t(frames) * 2 * 3;
    const bool rf64 = dataBytes + 100 > 0xffffffffu;
    std::string h = rf64 ? "RF64" : "RIFF";
    put(h, rf64 ? 0xffffffffu : uint32_t(4 + 24 + 8 + dataBytes), 4);
    h += "WAVE";
    if (rf64) {
        h += "ds64";
        put(h, 28, 4);
        put(h, 4 + 36 + 24 + 8 + dataBytes, 8);
        put(h, dataBytes, 8);
        put(h, uint64_t(frames), 8);
        put(h, 0, 4);
    }
    h += "fmt ";
    put(h, 16, 4);
    put(h, 1, 2);
    put(h, 2, 2);
    put(h, kRate, 4);
    put(h, kRate * 6, 4);
    put(h, 6, 2);
    put(h, 24, 2);
    h += "data";
    put(h, rf64 ? 0xffffffffu : uint32_t(dataBytes), 4);
    std::ofstream out(path, std::ios::binary);
    out.write(h.data(), std::streamsize(h.size()));
    std::vector<char> chunk(size_t(6) << 20);
    const int64_t perChunk = int64_t(chunk.size()) / 6;
    uint32_t state = 1;
    for (int64_t done = 0; done < frames && out; done += perChunk) {
        const int64_t n = std::min(perChunk, frames - done);
        for (int64_t i = 0; i < n * 2; ++i) {
            state = state * 1664525u + 1013904223u;
            const float env = 0.3f + 0.6f * float((done + i / 2) % 480000) / 480000.0f;
            const auto v = int32_t(float(int32_t(state)) * (1.0f / 2147483648.0f) * env * 8388607.0f);
            std::memcpy(chunk.data() + i * 3, &v, 3);
        }
        out.write(chunk.data(), std::streamsize(n * 6));
    }
    return bool(out);
}

int64_t statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_OpenSignal(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(g_path.c_str(), "AUTO", 6, nullptr, nullptr, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (!s) {
            state.SkipWithError("the open failed");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
        AUDIOSIGNAL_Destroy(s);
    }
}

void BM_OpenDocument(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(g_path.c_str(), "AUTO", 0);
        const auto t1 = std::chrono::steady_clock::now();
        if (!h) {
            state.SkipWithError("the open failed");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
        ZAVOAUDIO_Close(h);
    }
}

// One open document shared by the read, undo and state benchmarks, opened at first use.
_ZAVOAUDIO* g_doc = nullptr;
_ZAVOAUDIO* doc() {
    if (!g_doc) {
        g_doc = ZAVOAUDIO_OpenEx(g_path.c_str(), "AUTO", 0);
        // The open hashes the samples on a thread of its own: let it finish before timing.
        for (int i = 0; g_doc && i < 600 && !ZAVOAUDIO_HasValidHash(g_doc); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return g_doc;
}

void readAll(benchmark::State& state, bool throughDocument) {
    std::vector<float> buffer(4096 * 2);
    if (!doc()) {
        state.SkipWithError("the open failed");
        return;
    }
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(g_doc);
    for (auto _ : state) {
        double sum = 0;
        for (int64_t at = 0; at < g_frames; at += 4096) {
            const int64_t got = throughDocument ? ZAVOAUDIO_GetSamples(g_doc, at, buffer.data(), 4096)
                                                : AUDIOSIGNAL_GetSamplesEx(s, at, buffer.data(), 4096, true);
            sum += buffer[0] + double(got);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * g_frames * 2 * int64_t(sizeof(float)));
}

void BM_ReadSignal4096(benchmark::State& state) { readAll(state, false); }
void BM_ReadDocument4096(benchmark::State& state) { readAll(state, true); }

// An undo point, a one-second edit, its undo and its redo; the three engine steps are timed.
void BM_UndoRedo(benchmark::State& state) {
    if (!doc()) {
        state.SkipWithError("the open failed");
        return;
    }
    std::mt19937 rng(7);
    double point = 0, undo = 0, redo = 0, worst = 0, duplicate = 0;
    for (auto _ : state) {
        // What the signal library's own duplicate of the same signal costs (the undo point's core).
        const auto d0 = std::chrono::steady_clock::now();
        _AUDIOSIGNAL* copy = AUDIOSIGNAL_DuplicateEx(ZAVOAUDIO_GetAudioSignal(g_doc), 0);
        duplicate += seconds(d0, std::chrono::steady_clock::now());
        AUDIOSIGNAL_Destroy(copy);
        const auto t0 = std::chrono::steady_clock::now();
        if (!ZAVOAUDIO_CreateSignalUndo(g_doc, "Silence")) {
            state.SkipWithError("no undo point");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const int64_t at = int64_t(rng() % uint64_t(g_frames - kRate));
        AUDIOSIGNAL_SilenceEx(ZAVOAUDIO_GetAudioSignal(g_doc), 0, at, at + kRate);
        const auto t2 = std::chrono::steady_clock::now();
        ZAVOAUDIO_UndoEx(g_doc, false);
        const auto t3 = std::chrono::steady_clock::now();
        ZAVOAUDIO_Redo(g_doc);
        const auto t4 = std::chrono::steady_clock::now();
        const double a = seconds(t0, t1), b = seconds(t2, t3), c = seconds(t3, t4);
        point += a;
        undo += b;
        redo += c;
        worst = std::max({worst, a, b, c});
        state.SetIterationTime(a + b + c);
    }
    const double n = double(state.iterations());
    state.counters["undo_point_ms"] = point / n * 1e3;
    state.counters["undo_ms"] = undo / n * 1e3;
    state.counters["redo_ms"] = redo / n * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["signal_duplicate_ms"] = duplicate / n * 1e3;
}

void BM_EvalChangesEqual(benchmark::State& state) {
    if (!doc()) {
        state.SkipWithError("the open failed");
        return;
    }
    _ZAVOSTATE* a = ZAVOAUDIO_SaveState(g_doc);
    _ZAVOSTATE* b = ZAVOAUDIO_SaveState(g_doc);
    for (auto _ : state) benchmark::DoNotOptimize(ZAVOSTATE_EvalChanges(g_doc, a, b));
    ZAVOSTATE_Destroy(a);
    ZAVOSTATE_Destroy(b);
}

// Resident memory after opening and 128 undo points, each followed by a one-second edit.
void BM_ResidentAfter128UndoPoints(benchmark::State& state) {
    double rss = 0, rssOpen = 0, rssSignal = 0;
    for (auto _ : state) {
        // The peer: the signal alone, opened and released first.
        _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(g_path.c_str(), "AUTO", 6, nullptr, nullptr, nullptr);
        rssSignal = double(statusKb("VmRSS:")) / 1024.0;
        AUDIOSIGNAL_Destroy(s);
        _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(g_path.c_str(), "AUTO", 0);
        if (!h) {
            state.SkipWithError("the open failed");
            break;
        }
        rssOpen = double(statusKb("VmRSS:")) / 1024.0;
        std::mt19937 rng(3);
        for (int i = 0; i < 128; ++i) {
            ZAVOAUDIO_CreateSignalUndo(h, "Silence");
            const int64_t at = int64_t(rng() % uint64_t(g_frames - kRate));
            AUDIOSIGNAL_SilenceEx(ZAVOAUDIO_GetAudioSignal(h), 0, at, at + kRate);
        }
        rss = double(statusKb("VmRSS:")) / 1024.0;
        state.counters["undo_scripts"] = ZAVOUNDO_UndoCount(h);
        ZAVOAUDIO_Close(h);
    }
    state.counters["rss_MiB"] = rss;
    state.counters["rss_open_MiB"] = rssOpen;
    state.counters["rss_signal_open_MiB"] = rssSignal;
}

BENCHMARK(BM_ResidentAfter128UndoPoints)->Unit(benchmark::kMillisecond)->Iterations(1);
// --benchmark_enable_random_interleaving=true mixes the repetitions of the peers.
BENCHMARK(BM_OpenSignal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OpenDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadSignal4096)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ReadDocument4096)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_UndoRedo)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EvalChangesEqual)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* tmp = std::getenv("TMPDIR");
    g_folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zavodoc-bench-XXXXXX";
    if (!mkdtemp(g_folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_frames = envInt("ZAVO_DOC_BENCH_SECONDS", 3600) * kRate;
    g_path = g_folder + "/source.wav";
    if (!makeSource(g_path, g_frames)) {
        std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
        std::filesystem::remove_all(g_folder);
        return 1;
    }
    const std::string store = g_folder + "/store";
    std::filesystem::create_directory(store);
    setenv("AUDIO_CACHE_LOCATION", store.c_str(), 1);
    unsetenv("AUDIO_SESSION_BLOCKS_DIR");
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.audioblocks.maxblockmemorysize_inMB=256");
    AUDIOBLOCKS_Finalize(); // restarted with the 256 MiB bound at the next use
    std::printf("source: %s, %lld frames, %.0f MB\n", g_path.c_str(), static_cast<long long>(g_frames),
                double(std::filesystem::file_size(g_path)) / 1048576.0);

    benchmark::RunSpecifiedBenchmarks();
    if (g_doc) ZAVOAUDIO_Close(g_doc);
    benchmark::Shutdown();
    AUDIOBLOCKS_Finalize();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return 0;
}
