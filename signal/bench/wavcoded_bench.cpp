// Decoding block-coded WAVE files (IMA and MS ADPCM, stereo 44.1 kHz; GSM, mono 8 kHz) through the
// audio file reader beside libsndfile's sf_readf_float and sox on the same files; encoding IMA and
// MS ADPCM beside libsndfile's encoders, and the high-quality IMA encoder against real time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

constexpr int64_t kSeconds = 600; // ten minutes per file; the ratios are what count

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

struct Kind {
    const char* name;
    int sfFormat;
    int rate, channels;
    const char* ourTag;
};
const Kind kKinds[] = {
    {"ima", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2, "WAVIMA"},
    {"ms", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, 2, "WAVADPCM"},
    {"gsm", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1, "WAVGSM610"},
};

std::vector<float> source(int rate, int channels) {
    std::vector<float> v(size_t(rate) * channels);
    uint32_t x = 12345;
    for (size_t i = 0; i < v.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = 0.5f * float(int32_t(x >> 8) - (1 << 23)) / float(1 << 24) + 0.3f * float((i / 40) % 2);
    }
    return v;
}

// One coded file per kind, written once with libsndfile and removed at exit.
const std::string& codedFile(int k) {
    static std::map<int, std::string> files;
    auto it = files.find(k);
    if (it != files.end()) return it->second;
    const Kind& kind = kKinds[k];
    std::string p = tempDir() + "/zavo-wavcoded-bench-XXXXXX.wav";
    const int fd = mkstemps(p.data(), 4);
    if (fd < 0) std::abort();
    SF_INFO info{};
    info.samplerate = kind.rate, info.channels = kind.channels, info.format = kind.sfFormat;
    SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, 1);
    if (!f) std::abort();
    const std::vector<float> second = source(kind.rate, kind.channels);
    for (int64_t s = 0; s < kSeconds; ++s)
        sf_writef_float(f, second.data(), kind.rate);
    sf_close(f);
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            for (auto& [_, name] : files)
                std::remove(name.c_str());
        });
    }
    return files.emplace(k, p).first->second;
}

void BM_OurDecode(benchmark::State& state) {
    AUDIO_Initialize();
    const Kind& kind = kKinds[state.range(0)];
    const std::string& name = codedFile(int(state.range(0)));
    std::vector<float> block(8192 * size_t(kind.channels));
    for (auto _ : state) {
        _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!file) std::abort();
        int64_t total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, block.data(), 8192)) > 0;)
            total += n;
        AUDIO_CloseFile(file);
        if (total < kSeconds * kind.rate) std::abort();
    }
    state.SetLabel(kind.name);
}
BENCHMARK(BM_OurDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSndfileDecode(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    const std::string& name = codedFile(int(state.range(0)));
    std::vector<float> block(8192 * size_t(kind.channels));
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
        if (!f) std::abort();
        while (sf_readf_float(f, block.data(), 8192) > 0) {
        }
        sf_close(f);
    }
    state.SetLabel(kind.name);
}
BENCHMARK(BM_PeerSndfileDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSoxDecode(benchmark::State& state) {
    const std::string command = "sox '" + codedFile(int(state.range(0))) + "' -t f32 /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
    state.SetLabel(kKinds[state.range(0)].name);
}
BENCHMARK(BM_PeerSoxDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Encoding ten minutes of stereo 44.1 kHz; range 2 is the high-quality IMA encoder (real-time
// factor in the counter).
void BM_OurEncode(benchmark::State& state) {
    AUDIO_Initialize();
    const int k = int(state.range(0));
    const std::vector<float> second = source(44100, 2);
    const std::string out = tempDir() + "/zavo-wavcoded-bench-out.wav";
    const char* tag = k == 0 ? "WAVIMA" : k == 1 ? "WAVADPCM" : "WAVIMA[use_adpcm_xq=1]";
    for (auto _ : state) {
        _audio_format f{};
        AUDIO_FormatEx(&f, 44100, 2, 16);
        f.coderTag = 1;
        _AUDIOFILE* file = AUDIO_CreateFileEx3(out.c_str(), tag, &f, nullptr, 0, nullptr, 0);
        if (!file) std::abort();
        for (int64_t s = 0; s < kSeconds; ++s)
            AUDIO_WriteIEEEFloat(file, second.data(), 44100);
        if (!AUDIO_CloseFile(file)) std::abort();
    }
    std::remove(out.c_str());
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.SetLabel(tag);
}
BENCHMARK(BM_OurEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PeerSndfileEncode(benchmark::State& state) {
    const std::vector<float> second = source(44100, 2);
    const std::string out = tempDir() + "/zavo-wavcoded-bench-sf.wav";
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = 44100, info.channels = 2, info.format = kKinds[state.range(0)].sfFormat;
        SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
        if (!f) std::abort();
        for (int64_t s = 0; s < kSeconds; ++s)
            sf_writef_float(f, second.data(), 44100);
        sf_close(f);
    }
    std::remove(out.c_str());
    state.SetLabel(kKinds[state.range(0)].name);
}
BENCHMARK(BM_PeerSndfileEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
