// Display data of the spectrogram and RMS forms, their workers' argument blocks, and the services
// of other renderer parts they reach through weak references.
#pragma once

#include <atomic>
#include <cstdint>

#include "render/draw_internal.h"
#include "zavo/zavo_vtools_draw.h"
#include "vexo/vexo_fft.h"
#include "zavo/zavo_spectral.h"
#include "zavo/zavo_vtools.h"

extern "C" {
// The samples of a channel as the open tool would make them; answers how many were written.
}

namespace zavo::render {

// A worker still running from an earlier redraw is a fault; it is joined before its data is used.
inline void JoinLeftoverWorker(DrawChannel* c) {
    if (!c->worker) return;
    ZKDEBUG_TerminalError(-1, "Invalid thread handle acquired!");
    ZKTHREAD_JoinThreadEx(c->worker, 0);
    c->worker = nullptr;
}

// The layer style of the forms: dimmed, colour index, alpha (used above 0), linear gain.
struct FormStyle {
    uint8_t dimmed;
    int32_t colorIndex;
    float alpha;
    float gain;
};
inline const FormStyle* StyleOf(const _ZAVOFORMSTYLE* s) { return reinterpret_cast<const FormStyle*>(s); }
inline const _ZAVOFORMSTYLE* AsStyle(const FormStyle* s) { return reinterpret_cast<const _ZAVOFORMSTYLE*>(s); }

// What a worker computes: filled by the redraw thread before the worker starts, read only by it.
struct FormWorkArgs {
    DrawObject* draw = nullptr;
    DrawChannel* channel = nullptr;
    int32_t first = 0, last = 0;
    int64_t viewBegin = 0, viewEnd = 0;
    _ZAVOVISUALTOOLS tool{};
    int32_t toolKind = 0;
    int32_t toolPosition = 0, toolSize = 0;
    int64_t changeTime = 0;
};

// Two visual-tool records are the same for the caches.
bool SameToolParameters(const _ZAVOVISUALTOOLS* a, const _ZAVOVISUALTOOLS* b);
// Fills the tool part of an argument block from the last drawn state; false for a kind above 8.
bool TakeToolParameters(DrawObject* d, DrawChannel* c, FormWorkArgs& args);
// The block is the RMS form's display data.
bool IsRmsDisplayData(void* data);
// The display width of a canvas's widest possible image, for the data capacity.
int32_t CanvasMaxWidth(DrawObject* d);
// The rows of a spectrogram channel's image that the shown frequency range covers: f rows above
// the bottom, g rows high; S the scale value of half the rate N.
ZAVO_API void SpectralVisibleRows(DrawObject* d, const DrawChannel* c, int64_t* f, int64_t* g, double* S,
                                  double* N);

struct SpectralData {
    _ZKMEMDESCR* memory = nullptr;
    int64_t firstPositionKey = -1, lastPositionKey = -1;
    int32_t capacity = 0;
    int32_t columnCount = 0;
    int32_t bins = 0;
    int32_t fftLength = 0;
    double dynamicRange = 0;
    double preEmphasis = 0;
    int32_t windowSize = 0;
    uint8_t normalize = 0;
    int32_t windowType = 0;
    int32_t scaleKind = 0;
    float* window = nullptr;
    double windowNorm = 0;
    float* frame = nullptr;
    const float* preEmphCurve = nullptr;
    float* preEmphAdjust = nullptr;
    _VEXO_FFTPROC* fft = nullptr;
    float* complex = nullptr;
    float levelRange = 0;
    uint8_t* image8 = nullptr;
    uint16_t* image16 = nullptr;
    int64_t changeTimeKey = 0;
    int64_t computeStamp = 0;
    int64_t convertStamp = 0;
    _ZAVOCUSTOMCOLORMAP* customMap = nullptr;
    _ZAVOVISUALTOOLS toolParameters{};
    int32_t toolKindKey = 0;
    // Beyond the record: the worker's arguments, the columns to compute, the first sample each
    // column was computed from (so a scrolled view keeps the columns it still shows).
    FormWorkArgs args;
    int32_t computeFirst = 0, computeLast = -1;
    double stepKey = 0;
    int64_t* starts = nullptr; // capacity + 1 entries, INT64_MIN where nothing is kept
    int32_t scaleKindKey = -1;   // the frequency scale the 8-bit rows were derived for
};

struct RmsData {
    int (*release)(DrawObject* d, void* data) = nullptr;
    float* levels = nullptr;
    _ZAVOVISUALTOOLS toolParameters{};
    _AUDIOSIGNAL* pastedSignalKey = nullptr;
    int32_t toolKindKey = 0;
    int32_t capacity = 0;
    int32_t columnCount = 0;
    int64_t firstPositionKey = -1, lastPositionKey = -1;
    int64_t changeTimeKey = 0;
    int32_t pointCapacity = 0;
    float* pointsX = nullptr; // the canvas takes float points
    float* pointsY = nullptr;
    double levelOffset = 0;
    FormWorkArgs args;
};

} // namespace zavo::render
