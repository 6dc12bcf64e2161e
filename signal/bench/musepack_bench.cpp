// Musepack reading through the filter beside libmpcdec's own decode loop, the loudness analysis
// beside ffmpeg's replaygain filter, and encoding at quality 5 beside mpcenc, on 10 minutes of
// stereo 44.1 kHz pink noise made by sox (coded by mpcenc at quality 5 for the reading). The
// mpcdec program is timed once for reference.
#include <benchmark/benchmark.h>

#include <mpc/mpcdec.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_mpc.h"

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zavo_mpcbench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

std::string file(const char* name) {
    return folder() + "/" + name;
}

void sh(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

void prepare() {
    static const bool done = [] {
        sh("sox -R -n -r 44100 -c 2 -b 16 -e signed " + file("src.wav") + " synth 600 pinknoise gain -6");
        sh("sox " + file("src.wav") + " -t raw " + file("src.raw"));
        sh("mpcenc --silent --overwrite --quality 5 " + file("src.wav") + " " + file("src.mpc"));
        const auto t0 = std::chrono::steady_clock::now();
        sh("mpcdec " + file("src.mpc") + " /dev/null");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "mpcdec src.mpc /dev/null: %.3f s\n", s);
        return true;
    }();
    (void)done;
}

void BM_MpcReadFilter(benchmark::State& state) {
    prepare();
    std::vector<float> buf(4608 * 2);
    for (auto _ : state) {
        // Through the filter's slots, as the core's read-ahead calls them.
        _AUDIOFILE* f = AUDIO_LoadFileEx(file("src.mpc").c_str(), "MPC", nullptr);
        if (!f) std::abort();
        AUDIO_ReadFinished(f);
        _audio_format format{};
        int error = 0;
        void* r = MPCFormatFilter.openRead(&MPCFormatFilter, f, &format, nullptr, &error);
        if (!r) std::abort();
        int64_t total = 0;
        for (int64_t n; (n = MPCFormatFilter.read(r, buf.data(), 4608)) > 0;)
            total += n;
        MPCFormatFilter.closeRead(r);
        AUDIO_CloseFile(f);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MpcReadFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_MpcReadLibmpcdec(benchmark::State& state) {
    prepare();
    std::vector<MPC_SAMPLE_FORMAT> buf(MPC_DECODER_BUFFER_LENGTH);
    for (auto _ : state) {
        mpc_reader r{};
        if (mpc_reader_init_stdio(&r, file("src.mpc").c_str()) != MPC_STATUS_OK) std::abort();
        mpc_demux* d = mpc_demux_init(&r);
        int64_t total = 0;
        for (;;) {
            mpc_frame_info i{};
            i.buffer = buf.data();
            if (mpc_demux_decode(d, &i) != MPC_STATUS_OK || i.bits == -1) break;
            total += i.samples;
        }
        mpc_demux_exit(d);
        mpc_reader_exit_stdio(&r);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MpcReadLibmpcdec)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ReplayGainOurs(benchmark::State& state) {
    prepare();
    static std::vector<double> l, r;
    if (l.empty()) {
        FILE* f = std::fopen(file("src.raw").c_str(), "rb");
        std::vector<int16_t> s(size_t(44100) * 600 * 2);
        const size_t n = std::fread(s.data(), 4, s.size() / 2, f);
        std::fclose(f);
        l.resize(n), r.resize(n);
        for (size_t i = 0; i < n; ++i)
            l[i] = s[2 * i], r[i] = s[2 * i + 1];
    }
    for (auto _ : state) {
        _GAINANALYSIS* a = gain_create_analysis();
        gain_init_analysis(a, 44100);
        // The encoder's feed: chunks of 4096 frames.
        for (size_t at = 0; at < l.size(); at += 4096)
            gain_analyze_samples(a, l.data() + at, r.data() + at, std::min<size_t>(4096, l.size() - at), 2);
        benchmark::DoNotOptimize(gain_get_title(a));
        gain_destroy_analysis(a);
    }
}
BENCHMARK(BM_ReplayGainOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ReplayGainFfmpeg(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("ffmpeg -nostdin -hide_banner -f s16le -ar 44100 -ac 2 -i " + file("src.raw") +
           " -af replaygain -f null -");
}
BENCHMARK(BM_ReplayGainFfmpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

const std::vector<float>& pinkFloats() {
    static const std::vector<float> v = [] {
        prepare();
        FILE* f = std::fopen(file("src.raw").c_str(), "rb");
        std::vector<int16_t> s(size_t(44100) * 600 * 2);
        const size_t n = std::fread(s.data(), 2, s.size(), f);
        std::fclose(f);
        std::vector<float> out(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = float(s[i]) / 32768.0f;
        return out;
    }();
    return v;
}

int64_t nullWrite(void*, const void*, int64_t count) {
    return count;
}
int64_t nullTell(void* user) {
    return *static_cast<int64_t*>(user);
}
int nullSeek(void*, int64_t, int) {
    return 0;
}

// Our encoder on one thread, output discarded (the byte position is not needed to be right).
void BM_MpcEncodeOurs(benchmark::State& state) {
    const std::vector<float>& in = pinkFloats();
    const int64_t frames = int64_t(in.size()) / 2;
    for (auto _ : state) {
        int64_t pos = 0;
        const _MPCENC_OUTPUT out{&pos, nullWrite, nullTell, nullSeek};
        _MPCENCODER* e = MPCENC_Create(44100, 2, 0, &out, 5.0f);
        for (int64_t at = 0; at < frames; at += 4608)
            MPCENC_EncodeInterleaved(e, in.data() + at * 2, std::min<int64_t>(4608, frames - at));
        MPCENC_Finish(e);
        MPCENC_Destroy(e);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MpcEncodeOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_MpcEncodeMpcenc(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("mpcenc --silent --overwrite --quality 5 " + file("src.wav") + " " + file("peer.mpc"));
    state.counters["x_realtime"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MpcEncodeMpcenc)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
