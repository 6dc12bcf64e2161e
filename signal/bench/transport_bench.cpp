// File conversion against sox and sndfile-convert (one hour of stereo 48 kHz 16-bit WAV to 24-bit
// WAV, and read through to nothing), pipes against a plain copy of the chunks, and the transport
// container against libsndfile on a float WAV of the same hour (Blosc alone as the floor).
#include "zavokit/zk_blosc.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_pipe.h"
#include "zavosignal/audio_wholefile.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrames = int64_t(kRate) * 3600;
constexpr int64_t kBlock = 8192;

// Never destroyed: the clean-up at exit still needs it.
const std::string& benchDir() {
    static const std::string* dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "zavotransportbenchXXXXXX").string();
        return new std::string(mkdtemp(templ.data()));
    }();
    return *dir;
}

// Music-like content: two tones and a little noise, quantised to 16 bits.
void fill(std::vector<float>& block, int64_t at) {
    uint32_t seed = uint32_t(at * 2654435761u);
    for (size_t i = 0; i < block.size() / kChannels; ++i) {
        const double t = double(at + int64_t(i)) / kRate;
        for (int c = 0; c < kChannels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / 16777216.0 - 0.5) * 0.01;
            const double v = 0.3 * std::sin(2 * M_PI * 440.0 * t * (c + 1)) + 0.2 * std::sin(2 * M_PI * 97.0 * t) + noise;
            block[i * kChannels + size_t(c)] = float(std::lround(v * 32767.0)) / 32768.0f;
        }
    }
}

// One minute of the content, cycled: the writers are timed without the making of the samples.
const std::vector<float>& minute() {
    static const std::vector<float>* v = [] {
        auto* m = new std::vector<float>(size_t(kRate) * 60 * kChannels);
        std::vector<float> block(size_t(kBlock) * kChannels);
        for (int64_t at = 0; at < int64_t(kRate) * 60; at += kBlock) {
            fill(block, at);
            const int64_t n = std::min<int64_t>(kBlock, int64_t(kRate) * 60 - at);
            std::copy(block.begin(), block.begin() + n * kChannels, m->begin() + at * kChannels);
        }
        return m;
    }();
    return *v;
}

// The frames of the hour from at (at most kBlock, never across the minute's end).
const float* hourBlock(int64_t at, int64_t* frames) {
    const int64_t minuteFrames = int64_t(kRate) * 60;
    const int64_t inMinute = at % minuteFrames;
    *frames = std::min({kBlock, kFrames - at, minuteFrames - inMinute});
    return minute().data() + inMinute * kChannels;
}

const std::string& wav16() {
    static const std::string name = [] {
        const std::string path = benchDir() + "/hour16.wav";
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        std::vector<float> block(size_t(kBlock) * kChannels);
        for (int64_t at = 0; at < kFrames; at += kBlock) {
            fill(block, at);
            sf_writef_float(f, block.data(), std::min(kBlock, kFrames - at));
        }
        sf_close(f);
        return path;
    }();
    return name;
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

int64_t residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

// Peak growth of the resident set while fn runs, sampled every 5 ms.
template <typename Fn> double peakGrowthMiB(Fn&& fn) {
    const int64_t base = residentKiB();
    std::atomic<bool> done{false};
    std::atomic<int64_t> peak{base};
    std::thread sampler([&]() {
        while (!done.load()) {
            peak = std::max(peak.load(), residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    fn();
    done = true;
    sampler.join();
    return double(peak.load() - base) / 1024.0;
}

// Dirty pages of earlier runs are written out before a timed run, so no run pays for another's.
void settle(benchmark::State& state) {
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
}

void command(benchmark::State& state, const std::string& line) {
    if (std::system((line + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError(("failed: " + line).c_str());
}

// ---- Conversion ------------------------------------------------------------------------------

void BM_Convert_To24(benchmark::State& state) {
    const std::string in = wav16(), out = benchDir() + "/ours24.wav";
    double growth = 0.0;
    for (auto _ : state) {
        removeFile(out);
        settle(state);
        growth = std::max(growth, peakGrowthMiB([&]() {
                              if (!AUDIO_ConvertEx2(nullptr, in.c_str(), "AUTO", out.c_str(), "WAV[nbits=24]", nullptr,
                                                    nullptr))
                                  state.SkipWithError("conversion failed");
                          }));
    }
    state.counters["rss_growth_MiB"] = growth;
    removeFile(out);
}

void BM_Sox_To24(benchmark::State& state) {
    const std::string in = wav16(), out = benchDir() + "/sox24.wav";
    for (auto _ : state) {
        removeFile(out);
        settle(state);
        command(state, "sox " + in + " -b 24 " + out);
    }
    removeFile(out);
}

void BM_SndfileConvert_To24(benchmark::State& state) {
    const std::string in = wav16(), out = benchDir() + "/sndfile24.wav";
    for (auto _ : state) {
        removeFile(out);
        settle(state);
        command(state, "sndfile-convert -pcm24 " + in + " " + out);
    }
    removeFile(out);
}

void BM_Convert_ToNull(benchmark::State& state) {
    const std::string in = wav16();
    for (auto _ : state)
        if (!AUDIO_ConvertEx2(nullptr, in.c_str(), "AUTO", ":null", "WAV", nullptr, nullptr))
            state.SkipWithError("conversion failed");
}

void BM_Sox_ToNull(benchmark::State& state) {
    const std::string in = wav16();
    for (auto _ : state)
        command(state, "sox " + in + " -n");
}

// Resident growth against the length: a tenth of the hour and the whole hour.
void BM_Convert_MemoryByLength(benchmark::State& state) {
    const std::string in = wav16(), out = benchDir() + "/part.wav";
    const double seconds = double(state.range(0));
    const std::string format = "AUTO[audio-duration=" + std::to_string(seconds) + "]";
    double growth = 0.0;
    for (auto _ : state) {
        removeFile(out);
        growth = std::max(growth, peakGrowthMiB([&]() {
                              AUDIO_ConvertEx2(nullptr, in.c_str(), format.c_str(), out.c_str(), "WAV[nbits=24]",
                                               nullptr, nullptr);
                          }));
    }
    state.counters["rss_growth_MiB"] = growth;
    removeFile(out);
}

// ---- Pipes ----------------------------------------------------------------------------------

constexpr int kPipeChannels = 8;
constexpr int kPipeRate = 96000;
constexpr int64_t kChunk = kPipeRate / 100;
constexpr int kChunks = 6000; // one minute

// Arg 0: the block cache as configured by default (512 blocks in memory, the rest evicted to the
// block store as the take grows); arg 1: a memory pool that holds the whole take.
void BM_Pipe_Append8x96k(benchmark::State& state) {
    AUDIOBLOCKS_Finalize();
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.audioblocks.maxblocksinmemory=%d", state.range(0) ? 8192 : 512);
    std::vector<float> chunk(size_t(kChunk) * kPipeChannels, 0.25f);
    for (auto _ : state) {
        _audio_format f;
        AUDIO_FormatEx(&f, kPipeRate, kPipeChannels, 24);
        _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f);
        _AUDIOPIPE* p = AUDIOSIGNAL_CreatePipeEx(s, 0, nullptr);
        std::atomic<bool> done{false};
        std::thread reader([&]() {
            std::vector<float> buf(size_t(kChunk) * kPipeChannels);
            while (!done.load()) {
                const int64_t n = AUDIOSIGNAL_NumFrames(s);
                if (n >= kChunk) AUDIOSIGNAL_GetSamplesEx(s, n - kChunk, buf.data(), kChunk, false);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kChunks; ++k)
            if (AUDIOSIGNAL_AppendToPipe(p, chunk.data(), kChunk) != kChunk) state.SkipWithError("append refused");
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        reader.join();
        AUDIOSIGNAL_ClosePipe(p);
        AUDIOSIGNAL_Destroy(s);
        state.SetIterationTime(elapsed);
        state.counters["us_per_append"] = elapsed * 1e6 / kChunks;
        state.counters["x_realtime"] = (double(kChunks) / 100.0) / elapsed;
    }
}

void BM_Pipe_CopyFloor(benchmark::State& state) {
    std::vector<float> chunk(size_t(kChunk) * kPipeChannels, 0.25f);
    std::vector<float> all(size_t(kChunk) * kPipeChannels * kChunks);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kChunks; ++k)
            std::copy(chunk.begin(), chunk.end(), all.begin() + long(size_t(k) * chunk.size()));
        benchmark::DoNotOptimize(all.data());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["us_per_append"] = elapsed * 1e6 / kChunks;
    }
}

// ---- Transport container ----------------------------------------------------------------------

const std::string kAsig = "/hour.asig";
const std::string kFloatWav = "/hourf.wav";

void BM_Asig_Write(benchmark::State& state) {
    const std::string out = benchDir() + kAsig;
    for (auto _ : state) {
        removeFile(out);
        settle(state);
        _audio_format f;
        AUDIO_FormatEx(&f, kRate, kChannels, 32);
        _AUDIOFILE* file = AUDIO_CreateFileEx2(out.c_str(), "ASIG", &f, kFrames, nullptr, 0);
        for (int64_t at = 0, n = 0; at < kFrames; at += n) {
            const float* p = hourBlock(at, &n);
            AUDIO_WriteIEEEFloat(file, p, n);
        }
        if (!AUDIO_CloseFile(file)) state.SkipWithError("write failed");
    }
    state.counters["ratio"] = double(kFrames * kChannels * 4) / double(std::filesystem::file_size(out));
}

void BM_Sndfile_WriteFloat(benchmark::State& state) {
    const std::string out = benchDir() + kFloatWav;
    for (auto _ : state) {
        removeFile(out);
        settle(state);
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
        for (int64_t at = 0, n = 0; at < kFrames; at += n) {
            const float* p = hourBlock(at, &n);
            sf_writef_float(f, p, n);
        }
        sf_close(f);
    }
}

void BM_Asig_Read(benchmark::State& state) {
    const std::string in = benchDir() + kAsig;
    std::vector<float> block(size_t(kBlock) * kChannels);
    for (auto _ : state) {
        _AUDIOFILE* file = AUDIO_LoadFileEx2(in.c_str(), "AUTO", nullptr, 0);
        int64_t total = 0, n = 0;
        while (file && (n = AUDIO_ReadIEEEFloat(file, block.data(), kBlock)) > 0)
            total += n;
        if (file) AUDIO_CloseFile(file);
        if (total != kFrames) state.SkipWithError("short read");
    }
}

// The file handle alone on the float WAV: what any filter's reading stands on.
void BM_FileHandle_ReadFloatWav(benchmark::State& state) {
    const std::string in = benchDir() + kFloatWav;
    std::vector<float> block(size_t(kBlock) * kChannels);
    for (auto _ : state) {
        _AUDIOFILE* file = AUDIO_LoadFileEx2(in.c_str(), "AUTO", nullptr, 0);
        int64_t total = 0, n = 0;
        while (file && (n = AUDIO_ReadIEEEFloat(file, block.data(), kBlock)) > 0)
            total += n;
        if (file) AUDIO_CloseFile(file);
        if (total != kFrames) state.SkipWithError("short read");
    }
}

void BM_Sndfile_ReadFloat(benchmark::State& state) {
    const std::string in = benchDir() + kFloatWav;
    std::vector<float> block(size_t(kBlock) * kChannels);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(in.c_str(), SFM_READ, &info);
        int64_t total = 0, n = 0;
        while (f && (n = sf_readf_float(f, block.data(), kBlock)) > 0)
            total += n;
        if (f) sf_close(f);
        if (total != kFrames) state.SkipWithError("short read");
    }
}

void BM_Blosc_Floor(benchmark::State& state) {
    std::vector<uint8_t> out(size_t(kBlock) * kChannels * 4);
    int64_t raw = 0, packed = 0;
    for (auto _ : state) {
        raw = packed = 0;
        for (int64_t at = 0, frames = 0; at < kFrames; at += frames) {
            const float* p = hourBlock(at, &frames);
            const int64_t count = frames * kChannels;
            const int64_t n = ZKBLOSC_CompressFloatVectorEx(p, count, out.data(), count * 4, "blosclz", count);
            raw += count * 4;
            packed += n > 0 ? n : count * 4;
        }
    }
    state.counters["ratio"] = double(raw) / double(packed);
}

// Decompressing the hour's blocks alone, for the reader.
void BM_Blosc_DecompressFloor(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> packed;
    const int64_t minuteFrames = int64_t(kRate) * 60;
    for (int64_t at = 0, frames = 0; at < minuteFrames; at += frames) {
        const float* p = hourBlock(at, &frames);
        std::vector<uint8_t> out(size_t(frames) * kChannels * 4);
        const int64_t n = ZKBLOSC_CompressFloatVectorEx(p, frames * kChannels, out.data(), int64_t(out.size()),
                                                        "blosclz", frames * kChannels);
        out.resize(size_t(n));
        packed.push_back(std::move(out));
    }
    std::vector<float> block(size_t(kBlock) * kChannels);
    for (auto _ : state) {
        for (int m = 0; m < 60; ++m)
            for (const auto& b : packed)
                benchmark::DoNotOptimize(ZKBLOSC_DecompressDataEx(b.data(), int64_t(b.size()), block.data(),
                                                                  kBlock * kChannels * 4));
    }
}

} // namespace

BENCHMARK(BM_Convert_To24)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Sox_To24)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_SndfileConvert_To24)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Convert_ToNull)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Sox_ToNull)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Convert_MemoryByLength)->Arg(360)->Arg(3600)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Pipe_Append8x96k)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pipe_CopyFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Asig_Write)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Sndfile_WriteFloat)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Asig_Read)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_FileHandle_ReadFloatWav)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Sndfile_ReadFloat)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Blosc_Floor)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Blosc_DecompressFloor)->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
