// Waveform display data of one hour of stereo at 48 kHz over 2000 columns: computing both channels
// (target < 2 ms and at least 50x faster than the peer, a plain per-sample min/max loop over the
// same floats), and the memory of the draw object with its display data at a 4096-pixel maximum
// dimension (target < 2 MiB, reported as the counter "bytes").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_gui.h"
#include "bench_support.h"
#include "document/document_internal.h"
#include "render/draw_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_waveform.h"

namespace {

constexpr int kRate = 48000, kColumns = 2000;
constexpr int64_t kFrames = int64_t(kRate) * 3600;

struct Fixture {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    Fixture(_ZAVOAUDIO* doc, int width, int height) : h(doc) {
        canvas = ZAVOCANVAS_CreateCanvasEx(0, width, height, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, width, height);
        draw = ZAVODRAW_Create(h, nullptr);
        _ZAVOSTATE* st = h->state;
        st->viewBegin = 0;
        st->viewEnd = ZAVOAUDIO_NumSamples(h);
        st->canvasWidth = width;
        st->canvasHeight = height;
        st->drawOptions = 0x1 | 0x8 | 0x10 | 0x20 | 0x40; // waveform rows over the whole canvas
        st->verticalMax = 1.0;
        st->verticalMin = -1.0;
        _ZAVODRAW_LayoutState(draw, canvas, st);
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
    }
    zavo::render::DrawChannel* ch(int i) { return &zavo::render::Draw(draw)->channels[i]; }
};

// Noise written in whole blocks, as a file read gives them.
_ZAVOAUDIO* hourDocument() {
    static _ZAVOAUDIO* h = [] {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=2", kRate);
        constexpr int64_t kChunk = int64_t(AUDIOBLOCK_SAMPLES) * 16;
        std::vector<float> chunk(size_t(kChunk) * 2);
        uint32_t seed = 1;
        AUDIOSIGNAL_GetWriteAccess(s);
        for (int64_t at = 0; at < kFrames; at += kChunk) {
            for (auto& x : chunk) {
                seed = seed * 1664525u + 1013904223u;
                x = static_cast<float>((seed >> 8) / 16777216.0 - 0.5);
            }
            _AUDIOSIGNAL_AppendInterleaved(s, chunk.data(), std::min<int64_t>(kChunk, kFrames - at));
        }
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        return ZAVOAUDIO_NewFromSignalEx(s, false, ZAVOAUDIO_NEW_QUIET);
    }();
    return h;
}

void BM_WaveformDisplayDataBothChannels(benchmark::State& state) {
    Fixture f(hourDocument(), kColumns, 600);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            static_cast<_ZAVOWAVEFORMDATA*>(f.ch(c)->data)->firstPositionKey = -1; // forces a computation
            benchmark::DoNotOptimize(ZAVODRAW_ProcessWaveFormToDisplay(f.draw, f.ch(c), 0, kColumns - 1));
        }
    }
}
BENCHMARK(BM_WaveformDisplayDataBothChannels)->Unit(benchmark::kMillisecond);

// The peer: every sample of both channels visited once, column by column.
void BM_Peer_PlainMinMaxLoop(benchmark::State& state) {
    Fixture f(hourDocument(), kColumns, 600);
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(f.h);
    std::vector<std::vector<float>> samples(2, std::vector<float>(static_cast<size_t>(kFrames)));
    for (int c = 0; c < 2; ++c) AUDIOSIGNAL_GetChannelSamplesEx(s, c, 0, samples[c].data(), kFrames, true);
    const _ZAVOTIMEBASE* T = f.ch(0)->timeBase;
    std::vector<float> mins(kColumns), maxs(kColumns);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            const float* x = samples[c].data();
            for (int col = 0; col < kColumns; ++col) {
                const int64_t a = static_cast<int64_t>(T->columns[col]);
                const int64_t b = std::min<int64_t>(static_cast<int64_t>(T->columns[col + 1]), kFrames);
                float lo = x[a], hi = x[a];
                for (int64_t i = a; i < b; ++i) {
                    lo = std::min(lo, x[i]);
                    hi = std::max(hi, x[i]);
                }
                mins[col] = lo;
                maxs[col] = hi;
            }
            benchmark::DoNotOptimize(mins.data());
            benchmark::DoNotOptimize(maxs.data());
        }
    }
}
BENCHMARK(BM_Peer_PlainMinMaxLoop)->Unit(benchmark::kMillisecond);

void BM_DrawObjectMemoryAt4096(benchmark::State& state) {
    Fixture f(hourDocument(), 4096, 600);
    for (int c = 0; c < 2; ++c) ZAVODRAW_ProcessWaveFormToDisplay(f.draw, f.ch(c), 0, 4095);
    int64_t bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bytes = ZAVODRAW_SizeInMemory(f.draw));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DrawObjectMemoryAt4096);

} // namespace

int main(int argc, char** argv) { return bench::runWithGui(argc, argv, "engine_waveform_bench"); }
