// Helpers shared by the tool record's sources.
#pragma once

#include <cmath>
#include <cstdint>

#include "zavo/zavo_vtools.h"

namespace zavo::vtools {

using VT = _ZAVOVISUALTOOLS;

inline double Max0(double v) { return v > 0.0 ? v : 0.0; }
inline double AbsD(const VT* vt) { return std::fabs(vt->duration); }
inline bool PastedActive(const VT* vt) { return (vt->layers & 2u) != 0; }
inline double Trimmed(const VT* vt) {
    return vt->pastedDuration - (vt->pastedStartTrim + vt->pastedEndTrim);
}
inline bool LayerIn(const VT* vt, int layers, int shift) {
    return vt && ((static_cast<uint32_t>(layers) & 3u) & ((vt->layers >> shift) & 3u)) != 0;
}

// The document's length in seconds; negative for no live document.
double DocumentDuration(_ZAVOAUDIO* h);
// Seconds to a frame index of the document (rate x t + 0.5 truncated), saturated at the int64 range;
// 0 without a signal or for NaN.
int64_t ToFrames(_ZAVOAUDIO* h, double t);

} // namespace zavo::vtools
