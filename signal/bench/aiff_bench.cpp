// Reading and writing AIFF, AIFC and AU files (and decoding AIFC IMA4 and GSM, and 16-bit VOC)
// through the audio file handle, beside libsndfile (sf_readf_float / sf_writef_float) and sox on the
// same files: one hour of stereo 48 kHz 16-bit audio (GSM: one hour of mono 8 kHz). The files are
// libsndfile's, the VOC file ffmpeg's (libsndfile reads its continuation headers as samples).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrames = int64_t(kRate) * 3600;

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

struct Source {
    int format;
    int rate, channels;
    const char* suffix;
};

const std::map<std::string, Source>& sources() {
    static const std::map<std::string, Source> s = {
        {"aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kRate, kChannels, ".aiff"}},
        {"sowt", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, kRate, kChannels, ".aifc"}},
        {"au", {SF_FORMAT_AU | SF_FORMAT_PCM_16, kRate, kChannels, ".au"}},
        {"ima4", {SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM, kRate, kChannels, ".aifc"}},
        {"gsm", {SF_FORMAT_AIFF | SF_FORMAT_GSM610, 8000, 1, ".aiff"}},
        {"voc", {SF_FORMAT_VOC | SF_FORMAT_PCM_16, kRate, kChannels, ".voc"}},
    };
    return s;
}

std::vector<std::string>& madeFiles() {
    static auto* v = new std::vector<std::string>;
    return *v;
}

// One hour of noise written once with libsndfile, removed at exit.
const std::string& file(const std::string& kind) {
    static std::map<std::string, std::string> made;
    auto it = made.find(kind);
    if (it != made.end()) return it->second;
    const Source& src = sources().at(kind);
    std::string path = tempDir() + "/zavo-aiff-bench-" + kind + "-" + std::to_string(getpid()) + src.suffix;
    if (madeFiles().empty()) std::atexit([] {
            for (const std::string& p : madeFiles())
                std::remove(p.c_str());
        });
    madeFiles().push_back(path);
    if (kind == "voc") {
        // A voice block counts its bytes in 24 bits: ffmpeg continues long sounds in further blocks,
        // where libsndfile and sox write one block whose size wraps.
        const std::string command = "ffmpeg -v error -y -f s16le -ar 48000 -ac 2 -t 3600 -i /dev/urandom -c:a pcm_s16le '" +
                                    path + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return made[kind] = path;
    }
    SF_INFO info{};
    info.samplerate = src.rate, info.channels = src.channels, info.format = src.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) std::abort();
    const int64_t frames = int64_t(src.rate) * 3600;
    std::vector<float> block(size_t(src.rate) * size_t(src.channels));
    uint32_t x = 12345;
    for (int64_t done = 0; done < frames; done += src.rate) {
        for (float& v : block) {
            x = x * 1664525u + 1013904223u;
            v = float(int32_t(x >> 16) - 32768) / 65536.0f;
        }
        sf_writef_float(f, block.data(), src.rate);
    }
    sf_close(f);
    return made[kind] = path;
}

void readOurs(benchmark::State& state, const std::string& kind) {
    AUDIO_Initialize();
    const std::string& name = file(kind);
    const Source& src = sources().at(kind);
    std::vector<float> block(size_t(8192) * size_t(src.channels));
    for (auto _ : state) {
        _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!f) std::abort();
        int64_t total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, block.data(), 8192)) > 0;)
            total += n;
        AUDIO_CloseFile(f);
        if (total < int64_t(src.rate) * 3600) std::abort();
    }
}

void readSndfile(benchmark::State& state, const std::string& kind) {
    const std::string& name = file(kind);
    const Source& src = sources().at(kind);
    std::vector<float> block(size_t(8192) * size_t(src.channels));
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
        if (!f) {
            state.SkipWithError("libsndfile cannot read this file");
            return;
        }
        int64_t total = 0;
        while (sf_count_t n = sf_readf_float(f, block.data(), 8192))
            total += n;
        sf_close(f);
        benchmark::DoNotOptimize(total);
    }
}

void readSox(benchmark::State& state, const std::string& kind) {
    const std::string command = "sox '" + file(kind) + "' -t f32 /dev/null 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox cannot read this file");
            return;
        }
}

void writeOurs(benchmark::State& state, const char* tag, const char* suffix) {
    AUDIO_Initialize();
    const std::string out = tempDir() + "/zavo-aiff-bench-out-" + std::to_string(getpid()) + suffix;
    std::vector<float> block(size_t(8192) * kChannels);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float((i * 2654435761u) % 65536) / 65536.0f - 0.5f;
    for (auto _ : state) {
        _audio_format f{};
        AUDIO_FormatEx(&f, kRate, kChannels, 16);
        f.coderTag = 1;
        _AUDIOFILE* w = AUDIO_CreateFileEx(out.c_str(), tag, &f, 0, nullptr);
        if (!w) std::abort();
        for (int64_t done = 0; done < kFrames; done += 8192)
            AUDIO_WriteIEEEFloat(w, block.data(), std::min<int64_t>(8192, kFrames - done));
        if (!AUDIO_CloseFile(w)) std::abort();
    }
    std::remove(out.c_str());
}

void writeSndfile(benchmark::State& state, int format, const char* suffix) {
    const std::string out = tempDir() + "/zavo-aiff-bench-peer-" + std::to_string(getpid()) + suffix;
    std::vector<float> block(size_t(8192) * kChannels);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float((i * 2654435761u) % 65536) / 65536.0f - 0.5f;
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = kRate, info.channels = kChannels, info.format = format;
        SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
        if (!f) std::abort();
        for (int64_t done = 0; done < kFrames; done += 8192)
            sf_writef_float(f, block.data(), std::min<int64_t>(8192, kFrames - done));
        sf_close(f);
    }
    std::remove(out.c_str());
}

#define READ_BENCH(kind)                                                                                        \
    void BM_Read_##kind(benchmark::State& s) { readOurs(s, #kind); }                                           \
    void BM_PeerSndfileRead_##kind(benchmark::State& s) { readSndfile(s, #kind); }                             \
    void BM_PeerSoxRead_##kind(benchmark::State& s) { readSox(s, #kind); }                                     \
    BENCHMARK(BM_Read_##kind)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();                    \
    BENCHMARK(BM_PeerSndfileRead_##kind)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();         \
    BENCHMARK(BM_PeerSoxRead_##kind)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

READ_BENCH(aiff)
READ_BENCH(sowt)
READ_BENCH(au)
READ_BENCH(ima4)
READ_BENCH(gsm)
READ_BENCH(voc)

void BM_Write_aiff(benchmark::State& s) {
    writeOurs(s, "AIFF16[dither=no]", ".aiff");
}
void BM_PeerSndfileWrite_aiff(benchmark::State& s) {
    writeSndfile(s, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ".aiff");
}
void BM_Write_au(benchmark::State& s) {
    writeOurs(s, "SND_PCM[dither=no]", ".au");
}
void BM_PeerSndfileWrite_au(benchmark::State& s) {
    writeSndfile(s, SF_FORMAT_AU | SF_FORMAT_PCM_16, ".au");
}
BENCHMARK(BM_Write_aiff)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerSndfileWrite_aiff)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Write_au)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerSndfileWrite_au)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
