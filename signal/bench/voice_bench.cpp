// Speech and meeting effects, each beside its peer in the same run where one exists.
// Targets: NLMS canceller (1024 taps, 60 s mono) <= 1.0x ffmpeg anlms; AUDIOAEC_* and AUDIOAGC_*
// <= 1.05x calling WebRTC directly; NOISESUP <= 1.1x libvexo's suppressor alone. Without a peer:
// MCAEC 4 channels at 16 kHz >= 5x real time; JMXCMCVAD 4 channels at 48 kHz >= 10x; JMXCAEC 4
// channels at 48 kHz with one talker >= 5x; VAD and MVAD >= 200x real time per channel.
// The counter "xRealTime" is the audio's duration over the time taken (per channel where named so).
#include "effects/webrtc_legacy.h"

#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_voice.h"

#include "vexo/vexo_noise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<float> noise(size_t n, float sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, sigma);
    std::vector<float> v(n);
    for (float& x : v)
        x = g(rng);
    return v;
}

// A reference and its echo through a short decaying path.
struct EchoPair {
    std::vector<float> x, d;
    EchoPair(size_t n, unsigned seed) : x(noise(n, 0.1f, seed)), d(n, 0.0f) {
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < 64 && k <= i; ++k)
                d[i] += 0.05f * std::exp(-float(k) / 16.0f) * x[i - k];
    }
};

void realTime(benchmark::State& state, double seconds, int channels = 1) {
    state.counters["xRealTime"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    if (channels > 1)
        state.counters["xRealTimePerChannel"] =
            benchmark::Counter(seconds * channels * double(state.iterations()), benchmark::Counter::kIsRate);
}

_AUDIOFORMAT format(int rate, int channels) {
    _AUDIOFORMAT f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    return f;
}

// ---- NLMS canceller beside ffmpeg anlms --------------------------------------------------------------

constexpr int kG165Rate = 16000;
constexpr double kG165Seconds = 60;

EchoPair& g165Data() {
    static EchoPair p(size_t(kG165Rate * kG165Seconds), 1);
    return p;
}

void BM_G165_Ours(benchmark::State& state) {
    const EchoPair& p = g165Data();
    for (auto _ : state) {
        _AUDIOAECG165* aec = AUDIOAECG165_Create(format(kG165Rate, 1), "%s", "");
        float sum = 0;
        for (size_t i = 0; i < p.x.size(); ++i) {
            AUDIOAECG165_UpdateMemory(aec, p.x[i], p.d[i]);
            const float e = p.d[i] - AUDIOAECG165_Process(aec);
            AUDIOAECG165_UpdateFilter(aec, e);
            sum += e;
        }
        benchmark::DoNotOptimize(sum);
        AUDIOAECG165_Destroy(&aec);
    }
    realTime(state, kG165Seconds);
}

void BM_G165_FfmpegAnlms(benchmark::State& state) {
    const EchoPair& p = g165Data();
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("zavo-voicebench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/x.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(p.x.data()), std::streamsize(p.x.size() * 4));
    std::ofstream(dir + "/d.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(p.d.data()), std::streamsize(p.d.size() * 4));
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -f f32le -ar 16000 -ac 1 -i " + dir +
                                "/x.f32 -f f32le -ar 16000 -ac 1 -i " + dir +
                                "/d.f32 -filter_complex "
                                "'[0:a][1:a]anlms=order=1024:mu=0.05:eps=0.0001:out_mode=n' -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    std::filesystem::remove_all(dir);
    realTime(state, kG165Seconds);
}

// ---- WebRTC wrappers beside WebRTC called directly ------------------------------------------------

constexpr double kWebRtcSeconds = 60;

EchoPair& webrtcData() {
    static EchoPair p(size_t(16000 * kWebRtcSeconds), 2);
    return p;
}

void BM_Aec_Ours(benchmark::State& state) {
    const EchoPair& p = webrtcData();
    std::vector<float> out(160);
    for (auto _ : state) {
        _AUDIOAEC* aec = AUDIOAEC_CreateChannelEx(16000, 0);
        for (size_t f = 0; f + 160 <= p.x.size(); f += 160)
            AUDIOAEC_ProcessFrame(aec, p.x.data() + f, p.d.data() + f, out.data());
        benchmark::DoNotOptimize(out.data());
        AUDIOAEC_Destroy(&aec);
    }
    realTime(state, kWebRtcSeconds);
}

void BM_Aec_WebRtcDirect(benchmark::State& state) {
    const EchoPair& p = webrtcData();
    std::vector<float> far(160), near(160), out(160);
    for (auto _ : state) {
        void* aec = WebRtcAec_Create();
        WebRtcAec_Init(aec, 16000, 16000);
        WebRtcLegacyAecConfig config{1, 0, 0, 0};
        WebRtcAec_set_config(aec, config);
        for (size_t f = 0; f + 160 <= p.x.size(); f += 160) {
            for (int i = 0; i < 160; ++i)
                far[size_t(i)] = p.x[f + size_t(i)] * 32768.0f, near[size_t(i)] = p.d[f + size_t(i)] * 32768.0f;
            WebRtcAec_BufferFarend(aec, far.data(), 160);
            const float* nb[1] = {near.data()};
            float* ob[1] = {out.data()};
            WebRtcAec_Process(aec, nb, 1, ob, 160, 0, 0);
            for (float& v : out)
                v *= 1.0f / 32768.0f;
        }
        benchmark::DoNotOptimize(out.data());
        WebRtcAec_Free(aec);
    }
    realTime(state, kWebRtcSeconds);
}

std::vector<int16_t>& agcData() {
    static std::vector<int16_t> v = [] {
        const std::vector<float> x = noise(size_t(16000 * kWebRtcSeconds), 0.01f, 3);
        std::vector<int16_t> w(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            w[i] = int16_t(std::clamp(x[i] * std::fabs(std::sin(float(i) * 0.0005f)) * 32768.0f, -32768.0f, 32767.0f));
        return w;
    }();
    return v;
}

void BM_Agc_Ours(benchmark::State& state) {
    const std::vector<int16_t>& x = agcData();
    std::vector<int16_t> out(160);
    for (auto _ : state) {
        _AUDIOAGC* agc = AUDIOAGC_Create(0, 255, 16000);
        int level = 128;
        for (size_t f = 0; f + 160 <= x.size(); f += 160) {
            int next = 0;
            AUDIOAGC_Process16(agc, 160, x.data() + f, out.data(), level, &next, nullptr);
            level = next;
        }
        benchmark::DoNotOptimize(out.data());
        AUDIOAGC_Destroy(agc);
    }
    realTime(state, kWebRtcSeconds);
}

void BM_Agc_WebRtcDirect(benchmark::State& state) {
    const std::vector<int16_t>& x = agcData();
    std::vector<int16_t> in(160), out(160);
    for (auto _ : state) {
        void* agc = WebRtcAgc_Create();
        WebRtcAgc_Init(agc, 0, 255, 1, 16000);
        int32_t level = 128;
        for (size_t f = 0; f + 160 <= x.size(); f += 160) {
            std::copy(x.begin() + long(f), x.begin() + long(f) + 160, in.begin());
            int16_t* ib[1] = {in.data()};
            int16_t* ob[1] = {out.data()};
            WebRtcAgc_AddMic(agc, ib, 1, 160);
            int32_t next = 0;
            uint8_t saturation = 0;
            WebRtcAgc_Process(agc, ib, 1, 160, ob, level, &next, 0, &saturation);
            level = next;
        }
        benchmark::DoNotOptimize(out.data());
        WebRtcAgc_Free(agc);
    }
    realTime(state, kWebRtcSeconds);
}

// ---- NOISESUP beside libvexo's suppressor alone --------------------------------------------------

constexpr double kNsSeconds = 60;

std::vector<float>& nsData() {
    static std::vector<float> v = noise(size_t(16000 * kNsSeconds) * 2, 0.05f, 4);
    return v;
}

void BM_NoiseSup_Ours(benchmark::State& state) {
    const std::vector<float>& x = nsData();
    std::vector<float> out(320 * 2);
    const _AUDIOFORMAT f = format(16000, 2);
    for (auto _ : state) {
        void* h = NoiseSupEffect.Create(&NoiseSupEffect, &f, "");
        for (size_t at = 0; at + 640 <= x.size(); at += 640) {
            int64_t n = 320, room = 320;
            NoiseSupEffect.Process(h, x.data() + at, &n, out.data(), &room, false);
        }
        benchmark::DoNotOptimize(out.data());
        NoiseSupEffect.Destroy(h);
    }
    realTime(state, kNsSeconds, 2);
}

void BM_NoiseSup_VexoAlone(benchmark::State& state) {
    const std::vector<float>& x = nsData();
    std::vector<float> frame(160);
    for (auto _ : state) {
        _VEXO_NOISESUP* ns[2] = {VEXO_CreateNoiseSupEx(16000, 2), VEXO_CreateNoiseSupEx(16000, 2)};
        for (size_t at = 0; at + 320 <= x.size(); at += 320)
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < 160; ++i)
                    frame[size_t(i)] = x[at + size_t(2 * i + c)];
                VEXO_DoNoiseSup(ns[c], frame.data(), frame.data());
            }
        benchmark::DoNotOptimize(frame.data());
        VEXO_DestroyNoiseSup(ns[0]);
        VEXO_DestroyNoiseSup(ns[1]);
    }
    realTime(state, kNsSeconds, 2);
}

// ---- Multichannel effects without a peer ----------------------------------------------------------

// Four microphones: channel 0's talker in bursts, every other channel hears it 10 ms later at -12 dB
// over faint noise of its own.
std::vector<float> meeting(int rate, double seconds) {
    const size_t frames = size_t(rate * seconds);
    const std::vector<float> talk = noise(frames, 0.1f, 5), floor = noise(frames * 4, 0.001f, 6);
    std::vector<float> x(frames * 4);
    const size_t lag = size_t(rate / 100);
    for (size_t i = 0; i < frames; ++i) {
        const float s = talk[i] * float(std::fabs(std::sin(M_PI * 3.0 * double(i) / rate)));
        const float leak = i >= lag ? 0.25f * talk[i - lag] * float(std::fabs(std::sin(M_PI * 3.0 * double(i - lag) / rate))) : 0.0f;
        x[i * 4] = s + floor[i * 4];
        for (int c = 1; c < 4; ++c)
            x[i * 4 + size_t(c)] = leak + floor[i * 4 + size_t(c)];
    }
    return x;
}

void runEffect(benchmark::State& state, const _AUDIOEFFECTFILTER& d, int rate, double seconds, const char* params) {
    static std::vector<float> x;
    x = meeting(rate, seconds);
    const _AUDIOFORMAT f = format(rate, 4);
    const int64_t block = 8192;
    std::vector<float> out(size_t(block) * 4 * 2);
    const int64_t frames = int64_t(x.size() / 4);
    for (auto _ : state) {
        void* h = d.Create(&d, &f, params);
        if (!h) {
            state.SkipWithError("create failed");
            return;
        }
        int64_t written = 0;
        for (int64_t at = 0;;) {
            const bool last = at + block >= frames;
            int64_t n = std::min(block, frames - at), room = block * 2;
            if (!d.Process(h, x.data() + at * 4, &n, out.data(), &room, last)) break;
            at += n;
            written += room;
            if (last && at >= frames && room == 0 && n == 0) break;
        }
        benchmark::DoNotOptimize(out.data());
        d.Destroy(h);
        if (written != frames) state.SkipWithError("wrong output length");
    }
    realTime(state, seconds, 4);
}

void BM_Mcaec_4ch16k(benchmark::State& state) {
    runEffect(state, MultiChannelAECEffect, 16000, 20, "");
}

void BM_MultichannelVad_4ch48k(benchmark::State& state) {
    runEffect(state, KepzMultiChannelVad, 48000, 20, "");
}

void BM_MeetingAec_4ch48k(benchmark::State& state) {
    runEffect(state, KepzEchoCancelator, 48000, 20, "");
}

// ---- VAD and MVAD ----------------------------------------------------------------------------------

void analyse(benchmark::State& state, const _AUDIOEFFECTFILTER& d, int channels) {
    const int rate = 16000;
    const double seconds = 60;
    static std::vector<float> x;
    x = noise(size_t(rate * seconds) * size_t(channels), 0.05f, 7);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= float(std::fabs(std::sin(M_PI * 0.5 * double(i / size_t(channels)) / rate)));
    const _AUDIOFORMAT f = format(rate, channels);
    for (auto _ : state) {
        void* h = d.Create(&d, &f, "");
        for (size_t at = 0; at < x.size(); at += size_t(rate * channels)) {
            int64_t n = int64_t(std::min(x.size() - at, size_t(rate * channels))) / channels;
            d.Analyze(h, x.data() + at, &n);
        }
        d.Finish(h);
        int regions = 0;
        while (_AUDIOREGION* r = d.GetRegion(h)) {
            ++regions;
            AUDIOREGION_Dispose(&r);
        }
        benchmark::DoNotOptimize(regions);
        d.Destroy(h);
    }
    realTime(state, seconds, channels);
}

void BM_Vad_Mono16k(benchmark::State& state) {
    analyse(state, VADEffect, 1);
}

void BM_MVad_Stereo16k(benchmark::State& state) {
    analyse(state, MVadEffect, 2);
}

} // namespace

BENCHMARK(BM_G165_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_G165_FfmpegAnlms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Aec_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Aec_WebRtcDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Agc_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_Agc_WebRtcDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_NoiseSup_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NoiseSup_VexoAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mcaec_4ch16k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultichannelVad_4ch48k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MeetingAec_4ch48k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Vad_Mono16k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MVad_Stereo16k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
