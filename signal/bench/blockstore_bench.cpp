// Opening a long WAV into a signal with the mapped block store, beside the plain-file store in the same
// run: the time of the open (the blocks are filled on the open's worker threads), the peak resident
// memory of the process during the open and during one read of the whole signal, what stays resident
// after the signal is destroyed, and the time the store takes to close.
//
// The source is made once in a scratch folder (TMPDIR or /tmp, on disk like a user's cache folder) and
// removed at the end. Its shape comes from the environment:
//   ZAVO_STORE_BENCH_SECONDS (3600), ZAVO_STORE_BENCH_RATE (44100), ZAVO_STORE_BENCH_FLOAT (0: 16-bit).
// The long case of the issue is ZAVO_STORE_BENCH_SECONDS=10800 ZAVO_STORE_BENCH_RATE=96000
// ZAVO_STORE_BENCH_FLOAT=1 (8.3 GB source, as much again for the store).
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_blockstore.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string folder;
    std::string path;
    int64_t frames = 0;
    int64_t bytes = 0;
};
Source g_source;

int64_t envInt(const char* name, int64_t def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : def;
}

void put16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
    put32(s, uint32_t(v));
    put32(s, uint32_t(v >> 32));
}

// Stereo noise with a slow envelope; RF64 when the data does not fit a RIFF size.
bool makeSource(const std::string& path, int64_t frames, int rate, bool isFloat) {
    const int bytesPerSample = isFloat ? 4 : 2;
    const uint64_t dataBytes = uint64_t(frames) * 2 * uint64_t(bytesPerSample);
    const bool rf64 = dataBytes + 100 > 0xffffffffu;
    std::string h;
    h += rf64 ? "RF64" : "RIFF";
    put32(h, rf64 ? 0xffffffffu : uint32_t(4 + 24 + 8 + dataBytes));
    h += "WAVE";
    if (rf64) {
        h += "ds64";
        put32(h, 28);
        put64(h, 4 + 36 + 24 + 8 + dataBytes);
        put64(h, dataBytes);
        put64(h, uint64_t(frames));
        put32(h, 0);
    }
    h += "fmt ";
    put32(h, 16);
    put16(h, isFloat ? 3 : 1);
    put16(h, 2);
    put32(h, uint32_t(rate));
    put32(h, uint32_t(rate * 2 * bytesPerSample));
    put16(h, uint16_t(2 * bytesPerSample));
    put16(h, uint16_t(8 * bytesPerSample));
    h += "data";
    put32(h, rf64 ? 0xffffffffu : uint32_t(dataBytes));
    std::ofstream out(path, std::ios::binary);
    out.write(h.data(), std::streamsize(h.size()));
    std::vector<char> chunk(size_t(1) << 22);
    const int64_t perChunk = int64_t(chunk.size()) / (2 * bytesPerSample);
    uint32_t state = 1;
    for (int64_t done = 0; done < frames && out; done += perChunk) {
        const int64_t n = std::min(perChunk, frames - done);
        for (int64_t i = 0; i < n * 2; ++i) {
            state = state * 1664525u + 1013904223u;
            const float env = 0.3f + 0.6f * float((done + i / 2) % 441000) / 441000.0f;
            const float v = float(int32_t(state)) * (1.0f / 2147483648.0f) * env;
            if (isFloat) {
                std::memcpy(chunk.data() + i * 4, &v, 4);
            } else {
                const auto s = int16_t(v * 32767.0f);
                std::memcpy(chunk.data() + i * 2, &s, 2);
            }
        }
        out.write(chunk.data(), std::streamsize(n * 2 * bytesPerSample));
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

// Starts a new peak of the resident set.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// backend: 1 plain file, 2 mapped.
void openWith(benchmark::State& state, int backend) {
    double peakOpen = 0, peakRead = 0, afterDestroy = 0, close = 0, read = 0;
    bool mapped = false;
    for (auto _ : state) {
        AUDIOBLOCKS_Finalize();
        AUDIOBLOCKSTORE_SetPreferredBackend(backend);
        resetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(g_source.path.c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (!s) {
            state.SkipWithError("the open failed");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
        mapped = AUDIOBLOCKSTORE_IsMapped() == 1;
        peakOpen = double(statusKb("VmHWM:")) / 1024.0;
        resetPeak();
        const auto r0 = std::chrono::steady_clock::now();
        std::vector<float> buffer(size_t(1) << 20);
        double sum = 0;
        for (int64_t at = 0; at < g_source.frames; at += int64_t(buffer.size()) / 2) {
            const int64_t got =
                AUDIOSIGNAL_GetSamplesEx(s, at, buffer.data(), int64_t(buffer.size()) / 2, true);
            if (got <= 0) break;
            sum += buffer[0];
        }
        benchmark::DoNotOptimize(sum);
        read = seconds(r0, std::chrono::steady_clock::now());
        peakRead = double(statusKb("VmHWM:")) / 1024.0;
        AUDIOSIGNAL_Destroy(s);
        afterDestroy = double(statusKb("VmRSS:")) / 1024.0;
        const auto t2 = std::chrono::steady_clock::now();
        AUDIOBLOCKS_Finalize();
        close = seconds(t2, std::chrono::steady_clock::now());
    }
    if (backend == 2 && !mapped) state.SkipWithError("the store was not mapped");
    state.counters["peak_rss_open_MB"] = peakOpen;
    state.counters["peak_rss_read_MB"] = peakRead;
    state.counters["rss_destroyed_MB"] = afterDestroy;
    state.counters["read_s"] = read;
    state.counters["close_s"] = close;
    state.counters["source_MB"] = double(g_source.bytes) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * g_source.frames * 2 * int64_t(sizeof(float)));
}

void BM_OpenFileStore(benchmark::State& state) {
    openWith(state, 1);
}
void BM_OpenMappedStore(benchmark::State& state) {
    openWith(state, 2);
}

// --benchmark_enable_random_interleaving=true mixes the repetitions of the two.
BENCHMARK(BM_OpenFileStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OpenMappedStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* tmp = std::getenv("TMPDIR");
    g_source.folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zavostore-bench-XXXXXX";
    if (!mkdtemp(g_source.folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const int rate = int(envInt("ZAVO_STORE_BENCH_RATE", 44100));
    const bool isFloat = envInt("ZAVO_STORE_BENCH_FLOAT", 0) != 0;
    g_source.frames = envInt("ZAVO_STORE_BENCH_SECONDS", 3600) * rate;
    g_source.path = g_source.folder + "/source.wav";
    if (!makeSource(g_source.path, g_source.frames, rate, isFloat)) {
        std::fprintf(stderr, "cannot write %s\n", g_source.path.c_str());
        std::filesystem::remove_all(g_source.folder);
        return 1;
    }
    g_source.bytes = int64_t(std::filesystem::file_size(g_source.path));
    const std::string store = g_source.folder + "/store";
    std::filesystem::create_directory(store);
    setenv("AUDIO_CACHE_LOCATION", store.c_str(), 1);
    unsetenv("AUDIO_SESSION_BLOCKS_DIR");
    std::printf("source: %s, %lld frames, %.0f MB; store in %s\n", g_source.path.c_str(),
                static_cast<long long>(g_source.frames), double(g_source.bytes) / 1048576.0, store.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AUDIOBLOCKS_Finalize();
    std::error_code ec;
    std::filesystem::remove_all(g_source.folder, ec);
    return 0;
}
