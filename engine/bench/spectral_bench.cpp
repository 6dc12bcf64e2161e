// The spectrogram and RMS forms at 48 kHz stereo on a 2000 x 600 canvas, FFT 1024, Hann:
// - a 10-minute file stepped through at 512 samples per column, every column computed once
//   (>= 100x real time on 2 workers), and per column on one worker beside a plain window + FFTW
//   r2c + log10 loop over the same frames (<= 1.3x, peer in the same run);
// - scrolling by 1..200 columns computes only those (FFTs counted);
// - a scheme, normalise or gain-preview change computes no FFT (compute + draw timed);
// - the RMS form of one hour of stereo at 2000 columns (< 5 ms).
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench_gui.h"
#include "document/document_internal.h"
#include "render/speca_internal.h"
#include "vexo/vexo_window.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_spectral.h"
#include "zavosignal/audio_signaledit.h"

namespace {

constexpr int kRate = 48000, kW = 2000, kH = 600, kFft = 1024;
constexpr int64_t kStep = 512;

std::vector<float> noise(int64_t frames, int channels, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(frames * channels));
    for (float& x : v) x = u(rng);
    return v;
}

// A stereo document of the given length: distinct noise for short files, shared ten-second
// blocks pasted end to end for long ones.
_AUDIOSIGNAL* makeSignal(int64_t seconds, bool distinct) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, 2);
    const int64_t chunk = 10 * kRate;
    AUDIOSIGNAL_GetWriteAccess(s);
    if (distinct) {
        for (int64_t k = 0; k * 10 < seconds; ++k) {
            const std::vector<float> v = noise(chunk, 2, static_cast<unsigned>(k + 1));
            _AUDIOSIGNAL_AppendInterleaved(s, v.data(), chunk);
        }
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        return s;
    }
    const std::vector<float> v = noise(chunk, 2, 7);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), chunk);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    _AUDIOSIGNAL* piece = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, 2);
    AUDIOSIGNAL_GetWriteAccess(piece);
    _AUDIOSIGNAL_AppendInterleaved(piece, v.data(), chunk);
    AUDIOSIGNAL_ReleaseWriteAccess(piece);
    for (int64_t k = 1; k * 10 < seconds; ++k) {
        const int64_t end = AUDIOSIGNAL_NumFrames(s);
        int64_t pasted = 0;
        int32_t error = 0;
        AUDIOSIGNAL_PasteEx2(s, piece, 0, end, end, &pasted, &error);
    }
    AUDIOSIGNAL_Destroy(piece);
    return s;
}

struct Doc {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    void* draw = nullptr;
    Doc(int64_t seconds, bool distinct, uint64_t options) {
        h = ZAVOAUDIO_NewFromSignalEx(makeSignal(seconds, distinct), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, 1.0);
        ZAVOCANVAS_ResizeCanvas(canvas, kW, kH);
        draw = ZAVODRAW_Create(h, nullptr);
        ZavoSpectrogram& sp = h->state->spectrogram;
        sp.fftLength = kFft;
        sp.windowSize = kFft;
        sp.windowKind = VEXO_WINDOW_HANN;
        sp.preEmphasisOn = 0;
        sp.normalize = 0;
        h->state->spectralMin = 0;
        h->state->spectralMax = kRate / 2.0;
        h->state->canvasWidth = kW;
        h->state->canvasHeight = kH;
        h->state->drawOptions = options | 0x8000;
        h->state->powerGraphHeight = 0.3f;
        d()->powerKind = ZAVODRAW_KIND_RMS;
        view(0, 1);
    }
    ~Doc() {
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    zavo::render::DrawObject* d() { return zavo::render::Draw(draw); }
    int width() { return d()->channels[2].area.scale.area.width; }
    void view(int64_t begin, int64_t end) {
        h->state->viewBegin = begin;
        h->state->viewEnd = end;
        _ZAVODRAW_LayoutState(draw, canvas, h->state);
    }
    // Brings both spectrogram channels up to date on their workers and joins them.
    void process(int channels = 2) {
        for (int k = 0; k < channels; ++k)
            ZAVODRAW_ProcessSpectralFormToDisplay(draw, &d()->channels[2 + k], 0, width());
        ZAVODRAW_ClearAudioFormProcessThreads(draw);
    }
    void drawSpectra(const _ZAVOFORMSTYLE* style = nullptr) {
        ZAVOCANVAS_BeginDraw(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MEMORY);
        for (int k = 0; k < 2; ++k) ZAVODRAW_DrawSpectralForm(draw, &d()->channels[2 + k], style, 0, width());
        ZAVOCANVAS_SelectTarget(canvas, -1);
        ZAVOCANVAS_EndDraw(canvas);
    }
};

Doc& tenMinutes() {
    static Doc* doc = new Doc(600, true, 0x2);
    return *doc;
}

// Every column of the ten minutes once: consecutive views, each starting where the last ended.
void stepThrough(Doc& doc, int channels, benchmark::State& state) {
    const int64_t frames = AUDIOSIGNAL_NumFrames(ZAVOAUDIO_GetAudioSignal(doc.h));
    const int w = doc.width();
    int64_t columns = 0;
    const uint64_t before = ZAVODRAW_SpectralFormFFTCount();
    for (auto _ : state) {
        for (int64_t b = 0; b + kStep * (w - 1) <= frames; b += kStep * (w + 1)) {
            doc.view(b, b + kStep * (w - 1));
            doc.process(channels);
            columns += w + 1;
        }
    }
    const double ffts = static_cast<double>(ZAVODRAW_SpectralFormFFTCount() - before);
    state.counters["ffts_per_column"] = ffts / static_cast<double>(columns * channels);
    state.counters["ns_per_column"] =
        benchmark::Counter(static_cast<double>(columns * channels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(columns) * kStep / kRate,
                                                       benchmark::Counter::kIsRate);
}

void BM_TenMinutesTwoWorkers(benchmark::State& state) { stepThrough(tenMinutes(), 2, state); }
BENCHMARK(BM_TenMinutesTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TenMinutesOneWorker(benchmark::State& state) { stepThrough(tenMinutes(), 1, state); }
BENCHMARK(BM_TenMinutesOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: the same frames of one channel through a Hann window, FFTW r2c and log10 per bin.
void BM_PeerPlainLoop(benchmark::State& state) {
    Doc& doc = tenMinutes();
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(doc.h);
    const int64_t frames = AUDIOSIGNAL_NumFrames(s);
    std::vector<float> x(static_cast<size_t>(frames));
    AUDIOSIGNAL_GetChannelSamplesEx(s, 0, 0, x.data(), frames, true);
    float* in = fftwf_alloc_real(kFft);
    fftwf_complex* out = fftwf_alloc_complex(kFft / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kFft, in, out, FFTW_MEASURE);
    std::vector<float> window(kFft), levels(kFft / 2 + 1);
    VEXO_CreateWindow(VEXO_WINDOW_HANN, window.data(), kFft);
    const int w = doc.width();
    int64_t columns = 0;
    for (auto _ : state) {
        for (int64_t b = 0; b + kStep * (w - 1) <= frames; b += kStep * (w + 1)) {
            for (int c = 0; c <= w; ++c) {
                const int64_t start = b + c * kStep - kFft / 2;
                for (int i = 0; i < kFft; ++i) {
                    const int64_t j = start + i;
                    in[i] = (j >= 0 && j < frames ? x[static_cast<size_t>(j)] : 0.0f) * window[static_cast<size_t>(i)];
                }
                fftwf_execute(plan);
                for (int k = 0; k <= kFft / 2; ++k)
                    levels[static_cast<size_t>(k)] = 10.0f * std::log10(out[k][0] * out[k][0] + out[k][1] * out[k][1] + 1e-30f);
                benchmark::DoNotOptimize(levels.data());
            }
            columns += w + 1;
        }
    }
    state.counters["ns_per_column"] =
        benchmark::Counter(static_cast<double>(columns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_PeerPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Scrolls by n columns, always forward through new audio: both channels, FFTs per scroll counted.
void BM_Scroll(benchmark::State& state) {
    Doc& doc = tenMinutes();
    const int w = doc.width();
    const int64_t n = state.range(0);
    doc.view(0, kStep * (w - 1));
    doc.process();
    const uint64_t before = ZAVODRAW_SpectralFormFFTCount();
    int64_t scrolls = 0;
    for (auto _ : state) {
        const int64_t at = (++scrolls) * n * kStep;
        doc.view(at, at + kStep * (w - 1));
        doc.process();
    }
    state.counters["ffts_per_scroll_per_channel"] =
        static_cast<double>(ZAVODRAW_SpectralFormFFTCount() - before) / static_cast<double>(scrolls * 2);
}
BENCHMARK(BM_Scroll)->Arg(1)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

// Scheme, normalisation and gain-preview changes: the layout, processing and drawing of both
// channels without an FFT.
void BM_NoFftChange(benchmark::State& state) {
    Doc& doc = tenMinutes();
    const int w = doc.width();
    const int64_t b = 20 * kStep * 1000;
    doc.view(b, b + kStep * (w - 1));
    doc.process();
    doc.drawSpectra();
    const uint64_t before = ZAVODRAW_SpectralFormFFTCount();
    const zavo::render::FormStyle gain{0, 0, 0.0f, 0.5f};
    int64_t k = 0;
    for (auto _ : state) {
        ZavoSpectrogram& sp = doc.h->state->spectrogram;
        switch (state.range(0)) {
        case 0: sp.colorScheme = static_cast<int32_t>(k % 20); break;
        case 1: sp.normalize = static_cast<uint8_t>(k & 1); break;
        default: break;
        }
        doc.view(b, b + kStep * (w - 1));
        doc.process();
        doc.drawSpectra(state.range(0) == 2 && (k & 1) ? zavo::render::AsStyle(&gain) : nullptr);
        ++k;
    }
    state.counters["ffts"] = static_cast<double>(ZAVODRAW_SpectralFormFFTCount() - before);
}
BENCHMARK(BM_NoFftChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The RMS form of one hour of stereo over the 2000-column canvas: the computation of every
// column (a new view each time) and its drawing.
void BM_RmsHour(benchmark::State& state) {
    static Doc* doc = new Doc(3600, false, 0x1 | 0x4);
    const int64_t frames = AUDIOSIGNAL_NumFrames(ZAVOAUDIO_GetAudioSignal(doc->h));
    auto* pw = &doc->d()->power;
    int64_t k = 0;
    for (auto _ : state) {
        const int64_t shift = (k & 1) * kRate; // another grid each time: every column again
        doc->view(shift, frames - kRate + shift);
        ++k;
        ZAVODRAW_ProcessRmsFormToDisplay(doc->draw, pw, 0, pw->area.scale.area.width);
        ZAVODRAW_ClearPowerFormProcessThreads(doc->draw);
        ZAVOCANVAS_BeginDraw(doc->canvas);
        ZAVOCANVAS_SelectTarget(doc->canvas, ZAVOCANVAS_TARGET_MEMORY);
        ZAVOCANVAS_InitializePolygonCache(doc->canvas);
        ZAVODRAW_DrawRmsFormBackground(doc->draw, pw, 0, pw->area.scale.area.width);
        ZAVODRAW_DrawRmsForm(doc->draw, pw, nullptr, 0, pw->area.scale.area.width, 0);
        ZAVODRAW_FlushRmsForm(doc->draw);
        ZAVOCANVAS_SelectTarget(doc->canvas, -1);
        ZAVOCANVAS_EndDraw(doc->canvas);
    }
    state.counters["columns"] = pw->area.scale.area.width;
}
BENCHMARK(BM_RmsHour)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::runWithGui(argc, argv, "spectral_bench"); }
