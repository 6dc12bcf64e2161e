// The audio file handle against libsndfile on a headerless PCM16 file: one hour of stereo at
// 48 kHz read into float frames and written from them (dither off), warm and cold page cache.
#include "zavosignal/audio_file.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrames = int64_t(kRate) * 3600;
constexpr int64_t kBlock = 16384;

// Never destroyed: the clean-up at exit still needs it.
const std::string& benchDir() {
    static const std::string* dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "zavofilebenchXXXXXX").string();
        return new std::string(mkdtemp(templ.data()));
    }();
    return *dir;
}

const std::string& sourceFile() {
    static const std::string name = [] {
        std::string path = benchDir() + "/hour.raw";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::vector<int16_t> block(size_t(kBlock) * kChannels);
        for (int64_t at = 0; at < kFrames; at += kBlock) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = int16_t((at * kChannels + int64_t(i)) * 13);
            const int64_t frames = std::min(kBlock, kFrames - at);
            std::fwrite(block.data(), sizeof(int16_t), size_t(frames * kChannels), f);
        }
        std::fclose(f);
        return path;
    }();
    return name;
}

void dropCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

void warm(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buffer(1 << 20);
    while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
    }
    std::fclose(f);
}

void report(benchmark::State& state, int64_t frames) {
    state.counters["frames"] = double(frames);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kChannels * 2);
}

void BM_HandleRead(benchmark::State& state) {
    const std::string& path = sourceFile();
    const bool cold = state.range(0) != 0;
    std::vector<float> buffer(size_t(kBlock) * kChannels);
    int64_t total = 0;
    if (!cold) warm(path);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropCache(path);
            state.ResumeTiming();
        }
        _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), "PCM16[sr=48000,nc=2]", nullptr);
        total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, buffer.data(), kBlock)) > 0;)
            total += n;
        AUDIO_CloseFile(file);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (total != kFrames) state.SkipWithError("short read");
    report(state, total);
}

void BM_SndfileRead(benchmark::State& state) {
    const std::string& path = sourceFile();
    const bool cold = state.range(0) != 0;
    std::vector<float> buffer(size_t(kBlock) * kChannels);
    int64_t total = 0;
    if (!cold) warm(path);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropCache(path);
            state.ResumeTiming();
        }
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        total = 0;
        for (sf_count_t n; (n = sf_readf_float(file, buffer.data(), kBlock)) > 0;)
            total += n;
        sf_close(file);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (total != kFrames) state.SkipWithError("short read");
    report(state, total);
}

std::vector<float> sourceFloats() {
    std::vector<float> block(size_t(kBlock) * kChannels);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(int16_t(i * 13)) / 32768.0f;
    return block;
}

void BM_HandleWrite(benchmark::State& state) {
    const std::string path = benchDir() + "/handle_out.raw";
    const std::vector<float> block = sourceFloats();
    int64_t total = 0;
    for (auto _ : state) {
        _AUDIOFILE* file =
            AUDIO_CreateFileEx(path.c_str(), "PCM16[sr=48000,nc=2,dither=no]", nullptr, 0, nullptr);
        total = 0;
        for (int64_t at = 0; at < kFrames; at += kBlock)
            total += AUDIO_WriteIEEEFloat(file, block.data(), std::min(kBlock, kFrames - at));
        AUDIO_CloseFile(file);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    if (total != kFrames) state.SkipWithError("short write");
    report(state, total);
}

void BM_SndfileWrite(benchmark::State& state) {
    const std::string path = benchDir() + "/sndfile_out.raw";
    const std::vector<float> block = sourceFloats();
    int64_t total = 0;
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        total = 0;
        for (int64_t at = 0; at < kFrames; at += kBlock)
            total += sf_writef_float(file, block.data(), std::min(kBlock, kFrames - at));
        sf_close(file);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    if (total != kFrames) state.SkipWithError("short write");
    report(state, total);
}

// Peers side by side: warm (0) and cold (1) page cache.
BENCHMARK(BM_SndfileRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HandleRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SndfileWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HandleWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(benchDir(), ec);
    }
} g_cleanup;

} // namespace

BENCHMARK_MAIN();
