// Opening a one-hour stereo 48 kHz 24-bit WAV into a signal, and saving it as 16-bit WAV with
// triangular dither, beside sox and libsndfile doing the same on the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrames = int64_t(kRate) * 3600;

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// The one-hour 24-bit file, written once with libsndfile and removed at exit.
const std::string& sourceFile() {
    static const std::string* path = [] {
        auto* p = new std::string(tempDir() + "/zavo-wav-bench-XXXXXX.wav");
        const int fd = mkstemps(p->data(), 4);
        if (fd < 0) std::abort();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, 1);
        if (!f) std::abort();
        std::vector<float> block(size_t(kRate) * kChannels);
        uint32_t x = 12345;
        for (int64_t done = 0; done < kFrames; done += kRate) {
            for (float& v : block) {
                x = x * 1664525u + 1013904223u;
                v = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 24);
            }
            sf_writef_float(f, block.data(), kRate);
        }
        sf_close(f);
        // On disk before any measurement, so that writing it back does not weigh on the first run.
        const int synced = open(p->c_str(), O_RDONLY | O_CLOEXEC);
        if (synced < 0 || fsync(synced) != 0) std::abort();
        close(synced);
        std::atexit([] { std::remove(sourceFile().c_str()); });
        return p;
    }();
    return *path;
}

void runCommand(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::abort();
}

// Resident anonymous and file-backed memory of the process in bytes (page cache of files read or
// written with read/write is in neither).
struct Resident {
    double anon = 0, file = 0;
};

Resident resident() {
    Resident r;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long long kb = 0;
            if (std::sscanf(line, "RssAnon: %lld kB", &kb) == 1) r.anon = double(kb) * 1024.0;
            if (std::sscanf(line, "RssFile: %lld kB", &kb) == 1) r.file += double(kb) * 1024.0;
            if (std::sscanf(line, "RssShmem: %lld kB", &kb) == 1) r.file += double(kb) * 1024.0;
        }
        std::fclose(f);
    }
    return r;
}

// Memory the open signal holds: the samples of its blocks (whole blocks, 8192 samples each) and
// its own records (the block lists), beside the process growth across the open.
void BM_OpenSignal(benchmark::State& state) {
    AUDIO_Initialize();
    const std::string& name = sourceFile();
    double blockBytes = 0, recordBytes = 0, anonGrowth = 0, fileGrowth = 0;
    for (auto _ : state) {
        const Resident before = resident();
        _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
        if (!s || AUDIOSIGNAL_NumFrames(s) != kFrames) std::abort();
        const Resident after = resident();
        // The largest growth: the first open also sets up the block cache and its store.
        anonGrowth = std::max(anonGrowth, after.anon - before.anon);
        fileGrowth = std::max(fileGrowth, after.file - before.file);
        blockBytes = 0;
        for (int c = 0; c < kChannels; ++c) {
            _AUDIOBLOCKSLIST* list = AUDIOSIGNAL_GetChannelBlocksList(s, c);
            if (list) blockBytes += double(list->count) * double(AUDIOBLOCK_SAMPLES) * sizeof(float);
        }
        recordBytes = double(AUDIOSIGNAL_SizeInMemory(s));
        AUDIOSIGNAL_Destroy(s);
    }
    const double sampleBytes = double(kFrames) * kChannels * sizeof(float);
    state.counters["sample_MB"] = sampleBytes / 1048576.0;
    state.counters["blocks_MB"] = blockBytes / 1048576.0;
    state.counters["records_MB"] = recordBytes / 1048576.0;
    state.counters["held_over_samples"] = (blockBytes + recordBytes) / sampleBytes;
    state.counters["rss_anon_growth_max_MB"] = anonGrowth / 1048576.0;
    state.counters["rss_file_growth_max_MB"] = fileGrowth / 1048576.0;
}
BENCHMARK(BM_OpenSignal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSoxDecode(benchmark::State& state) {
    const std::string command = "sox '" + sourceFile() + "' -t f32 /dev/null";
    for (auto _ : state)
        runCommand(command);
}
BENCHMARK(BM_PeerSoxDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSndfileRead(benchmark::State& state) {
    std::vector<float> block(8192 * kChannels);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(sourceFile().c_str(), SFM_READ, &info);
        if (!f) std::abort();
        int64_t total = 0;
        while (sf_count_t n = sf_readf_float(f, block.data(), 8192))
            total += n;
        sf_close(f);
        if (total != kFrames) std::abort();
    }
}
BENCHMARK(BM_PeerSndfileRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveSignal16Triangular(benchmark::State& state) {
    AUDIO_Initialize();
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(sourceFile().c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
    if (!s) std::abort();
    const std::string out = tempDir() + "/zavo-wav-bench-out.wav";
    for (auto _ : state) {
        int error = 0;
        if (AUDIOSIGNAL_SaveEx(s, out.c_str(), "WAV[nbits=16,dither=triangular]", AUDIOSIGNAL_SAVE_EXPORT,
                               &error) != 1)
            std::abort();
    }
    std::remove(out.c_str());
    AUDIOSIGNAL_Destroy(s);
}
BENCHMARK(BM_SaveSignal16Triangular)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSoxSave16(benchmark::State& state) {
    const std::string out = tempDir() + "/zavo-wav-bench-sox.wav";
    const std::string command = "sox '" + sourceFile() + "' -b 16 '" + out + "'";
    for (auto _ : state)
        runCommand(command);
    std::remove(out.c_str());
}
BENCHMARK(BM_PeerSoxSave16)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
