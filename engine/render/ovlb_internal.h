// Shared helpers of the region, markers-strip and navigator drawing.
#pragma once

#include <cstdint>

#include "render/draw_internal.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_overlays.h"
#include "zavo/zavo_regiondraw.h"

namespace zavo::render {

constexpr int kMaxLinkSteps = 24;      // a chain of linked tracks is walked at most this far
constexpr int kLabelMeasureChars = 1024; // labels are measured and drawn from this many characters

// The label of a region cut to its first 1,024 characters at a character boundary (UTF-8 lead
// bytes; invalid bytes count as characters of their own).
const char* ShortLabel(const char* label, char* buffer, int size);

// Draw options of the drawn state.
inline uint64_t Options(const DrawObject* d) { return d && d->last ? d->last->drawOptions : 0; }

} // namespace zavo::render
