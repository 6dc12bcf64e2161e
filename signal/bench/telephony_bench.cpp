// Telephony and speech-lab files through the audio file reader and writer beside their peers on the
// same bytes: sox for VOX and A-law (DAT), AMR-NB through sox and libopencore-amrnb called directly,
// ffmpeg for G.722, libsndfile reading NSP and WSIG as raw 16-bit PCM.
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zavosignal/audio_amr.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kAmrSeconds = 600; // the AMR encoder is slow to make the file; ratios are what count

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

std::vector<float> second(int rate, int channels) {
    std::vector<float> v(size_t(rate) * size_t(channels));
    uint32_t x = 777;
    for (size_t i = 0; i < v.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = 0.4f * float(int32_t(x >> 8) - (1 << 23)) / float(1 << 24) +
               0.3f * float(__builtin_sinf(float(i) * 0.07f));
    }
    return v;
}

struct Kind {
    const char* name;
    const char* tag; // writer tag
    const char* readText;
    const char* ext;
    int rate, channels;
    int64_t seconds;
    const char* peer; // %s = file
};
const Kind kKinds[] = {
    {"vox", "VOX", "VOX[sr=8000,nc=1]", ".vox", 8000, 1, kHour, "sox -t vox -r 8000 '%s' -t s16 /dev/null"},
    {"dat", "DAT", "DAT", ".dat", 8000, 1, kHour, "sox -t al -r 8000 '%s' -t s16 /dev/null"},
    {"amr", "AMR[mode=7]", "AUTO", ".amr", 8000, 1, kAmrSeconds, "sox -t amr-nb '%s' -t s16 /dev/null"},
    {"g722", "G722", "G722", ".g722", 16000, 1, kHour,
     "ffmpeg -v error -f g722 -i '%s' -f s16le -y /dev/null"},
    {"nsp", "NSP[dither=no]", "AUTO", ".nsp", 44100, 2, kHour, nullptr},
    {"wsig", "WSIG", "AUTO", ".wa1", 44100, 2, kHour, nullptr},
};

const std::string& fileOf(int k) {
    static std::map<int, std::string> files;
    auto it = files.find(k);
    if (it != files.end()) return it->second;
    AUDIO_Initialize();
    const Kind& kind = kKinds[k];
    const std::string name =
        tempDir() + "/zavo-tele-bench-" + std::to_string(::getpid()) + "-" + kind.name + kind.ext;
    _audio_format f{};
    AUDIO_FormatEx(&f, kind.rate, kind.channels, 16);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), kind.tag, &f, nullptr, 0, nullptr, 0);
    if (!file) std::abort();
    const std::vector<float> s = second(kind.rate, kind.channels);
    for (int64_t i = 0; i < kind.seconds; ++i)
        AUDIO_WriteIEEEFloat(file, s.data(), kind.rate);
    if (!AUDIO_CloseFile(file)) std::abort();
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            for (auto& [_, n] : files)
                std::remove(n.c_str());
        });
    }
    return files.emplace(k, name).first->second;
}

void BM_OurRead(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    const std::string& name = fileOf(int(state.range(0)));
    std::vector<float> block(8192 * size_t(kind.channels));
    for (auto _ : state) {
        _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), kind.readText, nullptr);
        if (!file) std::abort();
        int64_t total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, block.data(), 8192)) > 0;)
            total += n;
        AUDIO_CloseFile(file);
        if (total < kind.seconds * kind.rate) std::abort();
    }
    state.SetLabel(kind.name);
}
BENCHMARK(BM_OurRead)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerToolRead(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    char command[1024];
    std::snprintf(command, sizeof command, kind.peer, fileOf(int(state.range(0))).c_str());
    for (auto _ : state)
        if (std::system(command) != 0) std::abort();
    state.SetLabel(kind.name);
}
BENCHMARK(BM_PeerToolRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// NSP and WSIG bytes read by libsndfile as raw 16-bit stereo (the headers count as a few samples).
void BM_PeerSndfileRawRead(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    const std::string& name = fileOf(int(state.range(0)));
    std::vector<float> block(8192 * size_t(kind.channels));
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = kind.rate, info.channels = kind.channels,
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
        if (!f) std::abort();
        while (sf_readf_float(f, block.data(), 8192) > 0) {
        }
        sf_close(f);
    }
    state.SetLabel(kind.name);
}
BENCHMARK(BM_PeerSndfileRawRead)
    ->DenseRange(4, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Writing an hour of VOX beside sox coding the same 16-bit samples.
void BM_OurVoxWrite(benchmark::State& state) {
    AUDIO_Initialize();
    const std::vector<float> s = second(8000, 1);
    const std::string out = tempDir() + "/zavo-tele-bench-out.vox";
    for (auto _ : state) {
        _audio_format f{};
        AUDIO_FormatEx(&f, 8000, 1, 16);
        f.coderTag = 1;
        _AUDIOFILE* file = AUDIO_CreateFileEx3(out.c_str(), "VOX", &f, nullptr, 0, nullptr, 0);
        if (!file) std::abort();
        for (int64_t i = 0; i < kHour; ++i)
            AUDIO_WriteIEEEFloat(file, s.data(), 8000);
        if (!AUDIO_CloseFile(file)) std::abort();
    }
    std::remove(out.c_str());
}
BENCHMARK(BM_OurVoxWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSoxVoxWrite(benchmark::State& state) {
    const std::string raw = tempDir() + "/zavo-tele-bench-in.s16";
    {
        const std::vector<float> s = second(8000, 1);
        std::vector<int16_t> w(s.size());
        for (size_t i = 0; i < s.size(); ++i)
            w[i] = int16_t(s[i] * 32767.0f);
        FILE* f = std::fopen(raw.c_str(), "wb");
        for (int64_t i = 0; i < kHour; ++i)
            std::fwrite(w.data(), 2, w.size(), f);
        std::fclose(f);
    }
    const std::string command =
        "sox -t s16 -r 8000 -c 1 '" + raw + "' -t vox " + tempDir() + "/zavo-tele-bench-sox.vox";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
    std::remove(raw.c_str());
    std::remove((tempDir() + "/zavo-tele-bench-sox.vox").c_str());
}
BENCHMARK(BM_PeerSoxVoxWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The codec functions beside the library called directly: one minute of frames in mode 7.
constexpr int kFrames = 3000;

std::vector<int16_t> amrInput() {
    const std::vector<float> s = second(8000, 1);
    std::vector<int16_t> w(size_t(kFrames) * 160);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = int16_t(s[i % s.size()] * 30000.0f);
    return w;
}

void BM_AmrCoder(benchmark::State& state) {
    const std::vector<int16_t> in = amrInput();
    std::vector<int16_t> work(in.size());
    uint8_t out[32];
    for (auto _ : state) {
        work = in;
        void* c = GSM_AMR_InitCoder(0, 7);
        for (int f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(GSM_AMR_Coder(c, work.data() + f * 160, out, -1));
        GSM_AMR_CloseCoder(c);
    }
}
BENCHMARK(BM_AmrCoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerLibraryEncode(benchmark::State& state) {
    const std::vector<int16_t> in = amrInput();
    std::vector<int16_t> work(in.size());
    uint8_t out[32];
    for (auto _ : state) {
        work = in;
        void* c = Encoder_Interface_init(0);
        for (int f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(Encoder_Interface_Encode(c, MR122, work.data() + f * 160, out, 0));
        Encoder_Interface_exit(c);
    }
}
BENCHMARK(BM_PeerLibraryEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint8_t> amrFrames() {
    std::vector<int16_t> in = amrInput();
    std::vector<uint8_t> frames(size_t(kFrames) * 32);
    void* c = GSM_AMR_InitCoder(0, 7);
    for (int f = 0; f < kFrames; ++f)
        GSM_AMR_Coder(c, in.data() + f * 160, frames.data() + f * 32, -1);
    GSM_AMR_CloseCoder(c);
    return frames;
}

void BM_AmrDecod(benchmark::State& state) {
    const std::vector<uint8_t> frames = amrFrames();
    int16_t out[160];
    for (auto _ : state) {
        void* d = GSM_AMR_InitDecod();
        for (int f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(GSM_AMR_Decod(d, out, frames.data() + f * 32, 0));
        GSM_AMR_CloseDecod(d);
    }
}
BENCHMARK(BM_AmrDecod)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerLibraryDecode(benchmark::State& state) {
    const std::vector<uint8_t> frames = amrFrames();
    int16_t out[160];
    for (auto _ : state) {
        void* d = Decoder_Interface_init();
        for (int f = 0; f < kFrames; ++f) {
            Decoder_Interface_Decode(d, frames.data() + f * 32, out, 0);
            benchmark::DoNotOptimize(out[0]);
        }
        Decoder_Interface_exit(d);
    }
}
BENCHMARK(BM_PeerLibraryDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
