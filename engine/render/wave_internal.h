// The waveform form's shared pieces: the tool layer and tool-position services it reaches through
// weak references (absent: no tool is shown), and the computation entry points.
#pragma once

#include <cstdint>

#include "document/visual_tools_internal.h"
#include "render/draw_internal.h"
#include "zavo/zavo_vtools.h"
#include "zavo/zavo_waveform.h"

extern "C" {
}

namespace zavo::render::wave {

using Data = _ZAVOWAVEFORMDATA;

// What one computation needs: the channel, its columns and view, and the tool it previews.
struct Job {
    DrawObject* d = nullptr;
    DrawChannel* c = nullptr;
    Data* D = nullptr;
    int first = 0, last = 0;
    int64_t B = 0, E = 0; // view begin and end of the drawn state
    _ZAVOVISUALTOOLS V{};
    int kind = 0;
    int32_t TL = 0, TS = 0; // tool's left column and width in columns
};

// Families of computations: 0 plain, 1 ducking and paste, 2 fades, crossfade and ramp.
int ComputePlain(Job& j, bool zoomedIn);
int ComputeDucking(Job& j, bool zoomedIn);
int ComputeFades(Job& j, bool zoomedIn);

// The x offset of sample positions zoomed in, in a channel's time base.
int32_t DotOffset(DrawObject* d, const _ZAVOTIMEBASE* tb);

// A tool-position service or 0 without it.
inline int32_t ToolPos(int32_t (*f)(void*, const _ZAVOTIMEBASE*), DrawObject* d, const _ZAVOTIMEBASE* tb) {
    return f ? f(d, tb) : 0;
}

// The sample range the channel shows (the navigator strip shows the zoom-limit range).
inline double ShownLength(const DrawChannel* c) { return c->area.viewEnd - c->area.viewBegin; }
inline bool ZoomedIn(const DrawObject* d, const DrawChannel* c) { return ShownLength(c) < d->audioWidth; }

// Usable time base with at least n + 1 entries.
inline bool TimeBaseCovers(const _ZAVOTIMEBASE* tb, int n) {
    return tb && tb->columns && tb->count >= n && tb->count < tb->capacity;
}

} // namespace zavo::render::wave
