// Signal reads and display reduction. Reads of a resident stereo signal are measured beside a
// plain memcpy of the same bytes; the reduction draws one hour of stereo 48 kHz into 2000 columns.
#include "core/object/signal_internal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int64_t kBlock = AUDIOBLOCK_SAMPLES;
constexpr int64_t kReadFrames = 4096;

struct Resident {
    _AUDIOSIGNAL* signal = nullptr;
    int64_t frames = 0;
};

_AUDIOSIGNAL* newStereo() {
    _audio_format f;
    AUDIO_FormatEx(&f, 48000, 2, 16);
    return AUDIOSIGNAL_NewEx(f);
}

// Ten seconds of stereo noise held in memory.
const Resident& resident() {
    static Resident r = [] {
        Resident out;
        out.frames = 480000;
        out.signal = newStereo();
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-0.9f, 0.9f);
        std::vector<float> x(size_t(out.frames));
        for (int c = 0; c < 2; ++c) {
            for (float& v : x)
                v = d(rng);
            out.signal->channelBlocks[c] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(out.frames));
            AUDIOBLOCKSLIST_AppendSamplesEx(out.signal->channelBlocks[c], x.data(), out.frames, 0);
        }
        zavo::signal::updateNumFrames(out.signal);
        return out;
    }();
    return r;
}

std::vector<int64_t> offsets(int64_t frames) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int64_t> d(0, frames - kReadFrames);
    std::vector<int64_t> v(256);
    for (auto& o : v)
        o = d(rng);
    return v;
}

void BM_ReadFloatStereo(benchmark::State& state) {
    const Resident& r = resident();
    std::vector<float> buffer(2 * kReadFrames);
    const auto at = offsets(r.frames);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AUDIOSIGNAL_GetSamplesEx(r.signal, at[i++ % at.size()], buffer.data(), kReadFrames, true));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kReadFrames * 2 * int64_t(sizeof(float)));
    state.SetItemsProcessed(int64_t(state.iterations()) * kReadFrames);
}
BENCHMARK(BM_ReadFloatStereo);

void BM_Read16Stereo(benchmark::State& state) {
    const Resident& r = resident();
    std::vector<int16_t> buffer(2 * kReadFrames);
    const auto at = offsets(r.frames);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AUDIOSIGNAL_GetSamples16Ex(r.signal, at[i++ % at.size()], buffer.data(), kReadFrames, true));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kReadFrames * 2 * int64_t(sizeof(int16_t)));
    state.SetItemsProcessed(int64_t(state.iterations()) * kReadFrames);
}
BENCHMARK(BM_Read16Stereo);

// Peer: copying the same number of float bytes with memcpy.
void BM_PeerMemcpyFloatStereo(benchmark::State& state) {
    std::vector<float> source(size_t(2 * 480000)), buffer(2 * kReadFrames);
    const auto at = offsets(480000);
    size_t i = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data(), source.data() + 2 * at[i++ % at.size()], buffer.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kReadFrames * 2 * int64_t(sizeof(float)));
    state.SetItemsProcessed(int64_t(state.iterations()) * kReadFrames);
}
BENCHMARK(BM_PeerMemcpyFloatStereo);

// One hour of stereo 48 kHz: 21094 list entries per channel over a few shared blocks, as a long
// recording's lists look to the reducer (it reads entry statistics and block summaries only).
_AUDIOSIGNAL* hourSignal() {
    static _AUDIOSIGNAL* s = [] {
        const int64_t frames = 3600LL * 48000;
        _AUDIOSIGNAL* out = newStereo();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c) {
            std::vector<float> x(size_t(16 * kBlock));
            for (float& v : x)
                v = d(rng);
            _AUDIOBLOCKSLIST* seed = AUDIOBLOCKSLIST_Create(32);
            AUDIOBLOCKSLIST_AppendSamplesEx(seed, x.data(), int64_t(x.size()), 0);
            _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(frames));
            for (int64_t done = 0; done < frames;) {
                const int64_t n = std::min(16 * kBlock, frames - done);
                AUDIOBLOCKSLIST_CopyAppend(seed, 0, n, list);
                done += n;
            }
            AUDIOBLOCKSLIST_Destroy(seed);
            out->channelBlocks[c] = list;
        }
        zavo::signal::updateNumFrames(out);
        return out;
    }();
    return s;
}

void BM_DisplayHourTo2000Columns(benchmark::State& state) {
    _AUDIOSIGNAL* s = hourSignal();
    const int64_t frames = AUDIOSIGNAL_NumFrames(s);
    const int64_t columns = 2000;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            _AUDIOPOINTER p;
            AUDIOSIGNAL_InitAudioPointer(s, &p, 0, c);
            for (int64_t x = 0; x < columns; ++x) {
                const int64_t a = frames * x / columns, b = frames * (x + 1) / columns;
                float mn, mx;
                AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s, &p, a, b - a, &mn, &mx);
                benchmark::DoNotOptimize(mn);
                benchmark::DoNotOptimize(mx);
            }
        }
    }
    state.counters["entries_per_channel"] = double(AUDIOSIGNAL_GetChannelBlocksList(s, 0)->count);
}
BENCHMARK(BM_DisplayHourTo2000Columns)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
