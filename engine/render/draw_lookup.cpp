// Lookups over the tables the last draw left behind: the visible regions, the drawn selections
// and the vertical-scale areas. They read only; the tables are rebuilt by the drawing.
#include <cstdint>
#include <cstdlib>

#include "render/draw_internal.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_selection.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_region.h"

using namespace zavo::render;

namespace {

bool validRect(const _ZAVORECT& r) {
    return r.width > 0 && r.height > 0;
}

const VisibleRegion* findRegion(DrawObject* d, _AUDIOREGION* region) {
    if (!d || !region || !d->visibleRegions) return nullptr;
    for (int32_t i = 0; i < d->numVisibleRegions; ++i)
        if (d->visibleRegions[i].region == region) return &d->visibleRegions[i];
    return nullptr;
}

// The entry whose left or right edge lies nearest to canvas column x; ties keep the earlier
// entry, and within one entry the begin.
template <typename Rect> int nearestEdge(int32_t count, int32_t x, Rect rectOf, bool* end) {
    int best = 0;
    *end = false;
    int64_t dist = std::llabs(static_cast<int64_t>(x) - rectOf(0).x);
    const int64_t right0 = std::llabs(static_cast<int64_t>(x) - rectOf(0).right);
    if (right0 < dist) {
        dist = right0;
        *end = true;
    }
    for (int32_t i = 1; i < count; ++i) {
        const _ZAVORECT r = rectOf(i);
        const int64_t l = std::llabs(static_cast<int64_t>(x) - r.x);
        if (l < dist) {
            dist = l;
            best = i;
            *end = false;
        }
        const int64_t rr = std::llabs(static_cast<int64_t>(x) - r.right);
        if (rr < dist) {
            dist = rr;
            best = i;
            *end = true;
        }
    }
    return best;
}

int32_t canvasColumn(DrawObject* d, int64_t position) {
    return d->rows.scale.area.x + ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(position));
}

} // namespace

extern "C" {

ZAVO_API _ZAVORECT ZAVODRAW_RegionRect(void* draw, _AUDIOREGION* region) {
    const VisibleRegion* v = findRegion(Draw(draw), region);
    return v ? v->rect : EmptyRect();
}

ZAVO_API bool ZAVODRAW_GetVisibleRegionRect(void* draw, _AUDIOREGION* region, _ZAVORECT* out) {
    if (!out) return false;
    *out = ZAVODRAW_RegionRect(draw, region);
    return validRect(*out);
}

ZAVO_API bool ZAVODRAW_GetVisibleMarkerLabelEditRect(void* draw, _AUDIOREGION* region, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!d || !region || !out || d->numVisibleRegions <= 0 || !d->visibleRegions) return false;
    *out = EmptyRect();
    for (int32_t i = 0; i < d->numVisibleRegions; ++i) {
        if (AUDIOREGION_Compare(d->visibleRegions[i].region, region)) {
            *out = d->visibleRegions[i].text;
            return true;
        }
    }
    return false;
}

ZAVO_API int64_t ZAVODRAW_GetNearestVisibleRegionEdgePosition(void* draw, const _AUDIOFORMAT* format,
                                                              int64_t position) {
    DrawObject* d = Draw(draw);
    if (!d || d->numVisibleRegions <= 0 || !d->visibleRegions) return -1;
    bool end = false;
    const int i = nearestEdge(
        d->numVisibleRegions, canvasColumn(d, position), [d](int k) { return d->visibleRegions[k].rect; },
        &end);
    _AUDIOREGION* r = d->visibleRegions[i].region;
    return end ? AUDIOREGION_EndSample(r, format) : AUDIOREGION_BeginSample(r, format);
}

ZAVO_API int64_t ZAVODRAW_GetNearestVisibleSelectionBorderPosition(void* draw, const _AUDIOFORMAT* format,
                                                                   int64_t position) {
    DrawObject* d = Draw(draw);
    if (!d) return -1;
    const int32_t count =
        d->numSelectionHandles < kMaxSelectionHandles ? d->numSelectionHandles : kMaxSelectionHandles;
    if (count <= 0) return -1;
    bool end = false;
    const int i = nearestEdge(
        count, canvasColumn(d, position), [d](int k) { return d->selectionHandles[k].span; }, &end);
    const _ZAVOSELECTION* s = d->selectionHandles[i].selection;
    if (!s) return -1;
    return AUDIO_Time2Sample(format, end ? ZAVOSELECTION_GetEndTime(s) : ZAVOSELECTION_GetBeginTime(s));
}

ZAVO_API bool ZAVODRAW_GetAreaVertScale(void* draw, int index, _ZAVORECT* rect, double* y1, double* height) {
    DrawObject* d = Draw(draw);
    if (!d || index < 0 || index >= d->numDisplay || index >= kDisplayChannels) return false;
    const _ZAVORECT r = d->channels[index].scaleArea.scale.area;
    if (rect) *rect = r;
    if (y1) *y1 = r.y;
    if (height) *height = r.height;
    return true;
}

} // extern "C"
