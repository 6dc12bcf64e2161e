// MPEG audio beside the libraries alone, in the same run: decoding a stereo 44.1 kHz MP3 (CBR 192
// and lame -V2) through the reader slots against libmpg123 to 16-bit and `mpg123 -s`; encoding at
// the writer's defaults against LAME with the same settings, layer II against TwoLAME; and opening
// near the end and reading one second against a full decode. ZAVO_MPEG_BENCH_SECONDS sets the
// length of the test material (default 600 s).
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <twolame.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

int seconds() {
    const char* s = std::getenv("ZAVO_MPEG_BENCH_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 600;
}

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

struct Material {
    std::string wav, cbr, vbr;
    std::vector<float> pcm; // one minute, for the encoders
};

const Material& material() {
    static const Material* m = [] {
        auto* x = new Material;
        const std::string base = tempDir() + "/zavo-mpeg-bench-" + std::to_string(getpid());
        x->wav = base + ".wav";
        x->cbr = base + "-cbr.mp3";
        x->vbr = base + "-vbr.mp3";
        const std::string n = std::to_string(seconds());
        auto sh = [](const std::string& c) {
            if (std::system((c + " >/dev/null 2>&1").c_str()) != 0) std::abort();
        };
        sh("sox -n -r 44100 -c 2 -b 16 " + x->wav + " synth " + n + " pinknoise gain -12");
        sh("lame --quiet -b 192 --cbr " + x->wav + " " + x->cbr);
        sh("lame --quiet -V2 " + x->wav + " " + x->vbr);
        x->pcm.resize(size_t(kRate) * 60 * kChannels);
        unsigned state = 1;
        for (size_t i = 0; i < x->pcm.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            x->pcm[i] = 0.3f * std::sin(float(i / 2) * 0.0314f) + 0.05f * (float(state >> 9) / 8388608.0f - 1.0f);
        }
        std::atexit([] {
            std::remove(material().wav.c_str());
            std::remove(material().cbr.c_str());
            std::remove(material().vbr.c_str());
        });
        return x;
    }();
    return *m;
}

const std::string& fileOf(int which) {
    return which ? material().vbr : material().cbr;
}

void BM_ReaderDecode(benchmark::State& state) {
    AUDIO_Initialize();
    const std::string& name = fileOf(int(state.range(0)));
    std::vector<float> buf(8192 * kChannels);
    int64_t total = 0;
    for (auto _ : state) {
        _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!f) std::abort();
        total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, buf.data(), 8192)) > 0;)
            total += n;
        AUDIO_CloseFile(f);
    }
    state.counters["frames"] = double(total);
}

void BM_Mpg123Alone(benchmark::State& state) {
    mpg123_init();
    const std::string& name = fileOf(int(state.range(0)));
    std::vector<unsigned char> buf(1 << 16);
    for (auto _ : state) {
        int err = 0;
        mpg123_handle* h = mpg123_new(nullptr, &err);
        mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
        mpg123_open(h, name.c_str());
        size_t done = 0;
        int64_t bytes = 0;
        for (int r = MPG123_OK; r == MPG123_OK || r == MPG123_NEW_FORMAT;) {
            r = mpg123_read(h, buf.data(), buf.size(), &done);
            bytes += int64_t(done);
        }
        state.counters["frames"] = double(bytes / 4);
        mpg123_close(h);
        mpg123_delete(h);
    }
}

void BM_Mpg123Program(benchmark::State& state) {
    const std::string cmd = "mpg123 -q -s " + fileOf(int(state.range(0))) + " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) std::abort();
}

// Open at (length - 61 s) and read one second.
void BM_ReaderOpenNearEndReadOneSecond(benchmark::State& state) {
    AUDIO_Initialize();
    const std::string& name = fileOf(int(state.range(0)));
    const int64_t offset = int64_t(seconds() - 61) * kRate;
    const std::string spec = "AUTO[audio-samples-offset=" + std::to_string(offset) + "]";
    std::vector<float> buf(kRate * kChannels);
    for (auto _ : state) {
        _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), spec.c_str(), nullptr);
        if (!f) std::abort();
        if (AUDIO_ReadIEEEFloat(f, buf.data(), kRate) != kRate) std::abort();
        AUDIO_CloseFile(f);
    }
}

void BM_WriterEncodeDefaults(benchmark::State& state) {
    AUDIO_Initialize();
    const bool layer2 = state.range(0) == 1;
    const std::string name = tempDir() + "/zavo-mpeg-bench-out" + (layer2 ? ".mp2" : ".mp3");
    const auto& pcm = material().pcm;
    const int64_t frames = int64_t(pcm.size()) / kChannels;
    for (auto _ : state) {
        _audio_format f{};
        AUDIO_FormatEx(&f, kRate, kChannels, 16);
        f.coderTag = 1;
        _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), layer2 ? "MP2" : "MP3", &f, 0, nullptr);
        if (!file) std::abort();
        AUDIO_WriteIEEEFloat(file, pcm.data(), frames);
        AUDIO_CloseFile(file);
    }
    std::remove(name.c_str());
}

// The peers write a file in the same folder as the writers do.
std::string peerFile(const char* extension) {
    return tempDir() + "/zavo-mpeg-bench-peer" + extension;
}

// LAME with the writer's defaults at 44.1 kHz: 160 kbit/s CBR, algorithm quality 1.
void BM_LameAlone(benchmark::State& state) {
    const auto& pcm = material().pcm;
    const int frames = int(pcm.size() / kChannels);
    std::vector<unsigned char> out(17440);
    for (auto _ : state) {
        lame_global_flags* l = lame_init();
        lame_set_in_samplerate(l, kRate);
        lame_set_out_samplerate(l, kRate);
        lame_set_num_channels(l, kChannels);
        lame_set_VBR(l, vbr_off);
        lame_set_quality(l, 1);
        lame_set_brate(l, 160);
        lame_init_params(l);
        FILE* sink = std::fopen(peerFile(".mp3").c_str(), "wb");
        for (int at = 0; at < frames; at += 8192) {
            const int n = std::min(8192, frames - at);
            const int r = lame_encode_buffer_interleaved_ieee_float(l, pcm.data() + size_t(at) * kChannels, n,
                                                                    out.data(), int(out.size()));
            if (r > 0) std::fwrite(out.data(), 1, size_t(r), sink);
        }
        const int r = lame_encode_flush(l, out.data(), int(out.size()));
        if (r > 0) std::fwrite(out.data(), 1, size_t(r), sink);
        std::fclose(sink);
        lame_close(l);
    }
    std::remove(peerFile(".mp3").c_str());
}

void BM_TwoLameAlone(benchmark::State& state) {
    const auto& pcm = material().pcm;
    const int frames = int(pcm.size() / kChannels);
    std::vector<unsigned char> out(17440);
    for (auto _ : state) {
        twolame_options* o = twolame_init();
        twolame_set_in_samplerate(o, kRate);
        twolame_set_num_channels(o, kChannels);
        twolame_set_mode(o, TWOLAME_AUTO_MODE);
        twolame_set_bitrate(o, 128);
        twolame_init_params(o);
        FILE* sink = std::fopen(peerFile(".mp2").c_str(), "wb");
        for (int at = 0; at < frames; at += 8192) {
            const int n = std::min(8192, frames - at);
            float* in = const_cast<float*>(pcm.data() + size_t(at) * kChannels);
            const int r = twolame_encode_buffer_float32_interleaved(o, in, n, out.data(), int(out.size()));
            if (r > 0) std::fwrite(out.data(), 1, size_t(r), sink);
        }
        const int r = twolame_encode_flush(o, out.data(), int(out.size()));
        if (r > 0) std::fwrite(out.data(), 1, size_t(r), sink);
        std::fclose(sink);
        twolame_close(&o);
    }
    std::remove(peerFile(".mp2").c_str());
}

} // namespace

BENCHMARK(BM_ReaderDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mpg123Alone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mpg123Program)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReaderOpenNearEndReadOneSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WriterEncodeDefaults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LameAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TwoLameAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
