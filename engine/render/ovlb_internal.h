// Services that the region, markers-strip and navigator drawing reach through weak references: the
// interaction controller's questions and the renderer steps built elsewhere. Each is checked before
// use; while one is absent the caller answers as if nothing were going on.
#pragma once

#include <cstdint>

#include "render/draw_internal.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_overlays.h"
#include "zavo/zavo_regiondraw.h"

extern "C" {
__attribute__((weak)) uint32_t ZAVODRAW_BackgroundColor(void* draw);
__attribute__((weak)) int ZAVODRAW_DrawSeparators(void* draw);
__attribute__((weak)) int ZAVODRAW_DrawCanvas(void* draw, int32_t x1, int32_t x2);
__attribute__((weak)) int ZAVODRAW_DrawScaleGrids(void* draw, int32_t x1, int32_t x2);
__attribute__((weak)) int ZAVODRAW_RestoreMemoryCanvas(void* draw, int32_t x1, int32_t x2);
}

namespace zavo::render {

constexpr int kMaxLinkSteps = 24;      // a chain of linked tracks is walked at most this far
constexpr int kLabelMeasureChars = 1024; // labels are measured and drawn from this many characters

// The label of a region cut to its first 1,024 characters at a character boundary (UTF-8 lead
// bytes; invalid bytes count as characters of their own).
const char* ShortLabel(const char* label, char* buffer, int size);

// Draw options of the drawn state.
inline uint64_t Options(const DrawObject* d) { return d && d->last ? d->last->drawOptions : 0; }

} // namespace zavo::render
