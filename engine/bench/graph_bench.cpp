// Graph plots on a 1200 x 600 canvas, peers in the same run: a full paint of 4 data sets of 65,536
// points (spline, logarithmic axis, 2 views; < 10 ms), a paint after a mouse move with the read-out
// (< 1 ms) and with no change (< 10 us); sampling 1,200 columns (<= 1.1x VEXOSPLINE_Interpolate
// alone) and storing 65,536 shuffled points (<= 1.5x std::sort of the pairs + VEXOSPLINE_Estimate).
#include "zavo/zavo_graph.h"

#include <benchmark/benchmark.h>

#include "bench_gui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "vexo/vexo_resample.h"

namespace {

constexpr int kW = 1200, kH = 600, kPoints = 65536, kColumns = 1200;

struct Points {
    std::vector<float> x, y;
    explicit Points(bool shuffled, int seed = 1) : x(kPoints), y(kPoints) {
        for (int i = 0; i < kPoints; ++i) {
            x[i] = 20.0f + i * (19980.0f / kPoints);
            y[i] = static_cast<float>(-40 + 30 * std::sin(i * 0.001 * seed) + 5 * std::sin(i * 0.37));
        }
        if (shuffled) {
            std::mt19937 rng(7);
            for (int i = kPoints - 1; i > 0; --i) {
                const int j = static_cast<int>(rng() % static_cast<unsigned>(i + 1));
                std::swap(x[i], x[j]);
                std::swap(y[i], y[j]);
            }
        }
    }
};

struct Plot {
    _ZAVOGRAPH* g = ZAVOGRAPH_Create();
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, kW, kH, 1.0);
    Plot() {
        ZAVOCANVAS_ResizeCanvas(cv, kW, kH);
        ZAVOGRAPH_SetNumberOfViews(g, 2);
        ZAVOGRAPH_SetColapseDataSetToAvailableViews(g, true);
        ZAVOGRAPH_SetScaleKind(g, 0, 1);
        ZAVOGRAPH_SetScaleUnit(g, 0, "Hz");
        ZAVOGRAPH_SetScaleUnit(g, 1, "dB");
        ZAVOGRAPH_SetAutoScale(g, 1, true);
        ZAVOGRAPH_SetTitle(g, "Spectrum");
        ZAVOGRAPH_SetDisplayCursorPosition(g, true);
        for (int s = 0; s < 4; ++s) {
            const Points p(false, s + 1);
            const int id = ZAVOGRAPH_CreateRealDataSet(g, 1, kPoints);
            ZAVOGRAPH_SetRealXYData(g, id, p.x.data(), p.y.data(), kPoints);
        }
        paint();
    }
    ~Plot() {
        ZAVOGRAPH_Destroy(g);
        ZAVOCANVAS_DestroyCanvas(cv);
    }
    void paint() {
        ZAVOCANVAS_BeginDraw(cv);
        ZAVOGRAPH_Draw(cv, g);
        ZAVOCANVAS_EndDraw(cv);
    }
};

void BM_FullPaint(benchmark::State& state) {
    Plot p;
    bool flip = false;
    for (auto _ : state) {
        // A new view each time: layout, sampling and the whole picture.
        ZAVOGRAPH_ZoomHorz(p.g, flip ? 30 : 31, 19000);
        flip = !flip;
        p.paint();
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_PaintAfterMouseMove(benchmark::State& state) {
    Plot p;
    bool flip = false;
    for (auto _ : state) {
        ZAVOGRAPH_MouseMove(p.g, flip ? 400 : 700, flip ? 150 : 200, 0);
        flip = !flip;
        p.paint();
    }
}
BENCHMARK(BM_PaintAfterMouseMove)->Unit(benchmark::kMicrosecond);

void BM_PaintNoChange(benchmark::State& state) {
    Plot p;
    p.paint();
    for (auto _ : state)
        p.paint();
}
BENCHMARK(BM_PaintNoChange)->Unit(benchmark::kMicrosecond);

void BM_ExtractDataWindowSpline(benchmark::State& state) {
    _ZAVOGRAPH* g = ZAVOGRAPH_Create();
    const Points p(false);
    ZAVOGRAPH_CreateRealDataSet(g, 1, kPoints);
    ZAVOGRAPH_SetRealXYData(g, 0, p.x.data(), p.y.data(), kPoints);
    std::vector<float> x(kColumns), y(kColumns);
    for (auto _ : state) {
        ZAVOGRAPH_ExtractDataWindowEx(g, nullptr, 0, x.data(), y.data(), kColumns, 20, 20000);
        benchmark::DoNotOptimize(y.data());
    }
    ZAVOGRAPH_Destroy(g);
}
BENCHMARK(BM_ExtractDataWindowSpline)->Unit(benchmark::kMicrosecond);

// Peer: the interpolation alone at the same columns.
void BM_SplineInterpolateAlone(benchmark::State& state) {
    const Points p(false);
    std::vector<float> y2(kPoints), y(kColumns);
    VEXOSPLINE_Estimate(p.x.data(), p.y.data(), kPoints, y2.data(), 0, 0);
    for (auto _ : state) {
        const double step = (20000.0 - 20.0) / kColumns;
        double at = 20;
        for (int i = 0; i < kColumns; ++i, at += step)
            y[i] = VEXOSPLINE_Interpolate(p.x.data(), p.y.data(), y2.data(), kPoints, static_cast<float>(at));
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_SplineInterpolateAlone)->Unit(benchmark::kMicrosecond);

void BM_SetRealXYDataShuffled(benchmark::State& state) {
    _ZAVOGRAPH* g = ZAVOGRAPH_Create();
    const Points p(true);
    ZAVOGRAPH_CreateRealDataSet(g, 1, kPoints);
    for (auto _ : state)
        ZAVOGRAPH_SetRealXYData(g, 0, p.x.data(), p.y.data(), kPoints);
    ZAVOGRAPH_Destroy(g);
}
BENCHMARK(BM_SetRealXYDataShuffled)->Unit(benchmark::kMillisecond);

// Peer: std::sort of the (x, y) pairs and the spline table.
void BM_SortPairsAndEstimate(benchmark::State& state) {
    const Points p(true);
    std::vector<std::pair<float, float>> pairs(kPoints);
    std::vector<float> x(kPoints), y(kPoints), y2(kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i)
            pairs[i] = {p.x[i], p.y[i]};
        std::sort(pairs.begin(), pairs.end());
        for (int i = 0; i < kPoints; ++i) {
            x[i] = pairs[i].first;
            y[i] = pairs[i].second;
        }
        VEXOSPLINE_Estimate(x.data(), y.data(), kPoints, y2.data(), 0, 0);
        benchmark::DoNotOptimize(y2.data());
    }
}
BENCHMARK(BM_SortPairsAndEstimate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithGui(argc, argv, "graph_bench");
}
