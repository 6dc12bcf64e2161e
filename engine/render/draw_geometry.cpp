// Questions about the last layout: columns to sample positions and back, values to rows, the
// rectangles of named draw areas, custom-track fonts and heights.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/draw_internal.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"

using namespace zavo::render;

namespace {

int32_t clampI32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A usable time base: columns present and a positive step.
bool usable(const _ZAVOTIMEBASE* tb) {
    return tb && tb->columns && tb->count > 0 && tb->count < tb->capacity && tb->step > 0 && std::isfinite(tb->step);
}

_ZAVORECT areaColumns(DrawObject* d, const _ZAVORECT& r, int64_t begin, int64_t end) {
    const int32_t x0 = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(begin));
    const int32_t x1 = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(end));
    const int64_t left = static_cast<int64_t>(r.x) + x0, right = static_cast<int64_t>(r.x) + x1;
    if (right < left || r.height <= 0) return EmptyRect();
    return MakeRect(clampI32(static_cast<double>(left)), r.y, clampI32(static_cast<double>(right - left + 1)), r.height);
}

void unite(_ZAVORECT& acc, const _ZAVORECT& r) { acc = ZAVOUTIL_ComposeRect(&acc, &r); }

} // namespace

extern "C" {

ZAVO_API int32_t ZAVODRAW_ConvertAreaXtoCanvasX(const _ZAVOAREA* a, int32_t x) {
    return a ? clampI32(static_cast<double>(x) + a->scale.area.x) : 0;
}
ZAVO_API int32_t ZAVODRAW_ConvertCanvasXtoAreaX(const _ZAVOAREA* a, int32_t x) {
    return a ? clampI32(static_cast<double>(x) - a->scale.area.x) : 0;
}
ZAVO_API int32_t ZAVODRAW_ConvertCanvasYtoAreaY(const _ZAVOAREA* a, int32_t y) {
    return a ? clampI32(static_cast<double>(y) - a->scale.area.y) : 0;
}

ZAVO_API int32_t ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(void*, const _ZAVOTIMEBASE* tb, double position) {
    if (!usable(tb)) return -1;
    const double p = std::trunc(position);
    if (std::isnan(p)) return -1;
    const double* c = tb->columns;
    const int32_t n = tb->count;
    if (p < c[0]) return clampI32(std::trunc(-1.0 - (c[0] - p) / tb->step));
    if (p > c[n - 1]) return clampI32(std::trunc((p - c[n - 1]) / tb->step + n - 1.0));
    // Start from the arithmetic estimate and walk right a few columns.
    int32_t i = std::max<int32_t>(0, clampI32(std::trunc((p - c[0]) / tb->step)) - 1);
    if (i > n - 1) i = n - 1;
    for (; i < n - 1; ++i)
        if (!(p > c[i]) || p < c[i + 1]) return i;
    return n - 1;
}
ZAVO_API int32_t ZAVODRAW_ConvertRealXtoDisplayX(void* draw, double position) {
    DrawObject* d = Draw(draw);
    return d ? ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, d->mainTb, position) : -1;
}
ZAVO_API int32_t ZAVODRAW_ConvertNavigatorRealXtoDisplayX(void* draw, double position) {
    DrawObject* d = Draw(draw);
    return d ? ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, d->navTb, position) : -1;
}

ZAVO_API int32_t ZAVODRAW_XOffset(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->mainTb || !(d->mainTb->step < 1.0) || !(d->mainTb->step > 0)) return 0;
    return clampI32(std::trunc(0.5 / d->mainTb->step));
}

ZAVO_API double ZAVODRAW_ConvertDisplayXtoRealX_InTimebase(void* draw, const _ZAVOTIMEBASE* tb, int32_t x) {
    if (!usable(tb)) return -1.0;
    int64_t i = static_cast<int64_t>(x) + ZAVODRAW_XOffset(draw);
    i = std::clamp<int64_t>(i, 0, tb->count);
    return std::trunc(tb->columns[i]);
}
ZAVO_API double ZAVODRAW_ConvertDisplayXtoRealX(void* draw, int32_t x) {
    DrawObject* d = Draw(draw);
    return d ? std::trunc(ZAVODRAW_ConvertDisplayXtoRealX_InTimebase(d, d->mainTb, x)) : -1.0;
}
ZAVO_API double ZAVODRAW_ConvertNavigatorDisplayXtoRealX(void* draw, int32_t x) {
    DrawObject* d = Draw(draw);
    return d ? std::trunc(ZAVODRAW_ConvertDisplayXtoRealX_InTimebase(d, d->navTb, x)) : -1.0;
}

ZAVO_API int32_t ZAVODRAW_ConvertVertScaleKindRealYtoDisplayY(const _ZAVOAREA* a, int kind, const _AUDIOFORMAT* f,
                                                              double value) {
    if (!a) return 0;
    double v = 0.0;
    switch (kind) {
    case 0: {
        const int bits = f ? std::clamp<int>(f->bitsPerSample, 1, 64) : 16;
        v = value / std::ldexp(1.0, bits - 1);
        break;
    }
    case 1:
    case 3: v = value; break;
    case 2: v = value / 100.0; break;
    default: v = 0.0; break;
    }
    return ZAVOUTIL_ConvertValuetoDisplayY(&a->scale, v);
}

ZAVO_API int32_t ZAVODRAW_ConvertSpecScaleKindRealYtoDisplayY(const _ZAVOAREA* a, int, const _AUDIOFORMAT*,
                                                              double value) {
    if (!a || !(a->scale.valueSpan != 0)) return 0;
    return clampI32(std::trunc(a->scale.zeroRow - a->scale.area.height * value / a->scale.valueSpan));
}

ZAVO_API int ZAVODRAW_ConvertWavePercToHeight(void* draw, float share) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    return clampI32(std::trunc(static_cast<float>(d->rows.scale.area.height) * share));
}
ZAVO_API int ZAVODRAW_ConvertPowerPercToHeight(void* draw, float share) { return ZAVODRAW_ConvertWavePercToHeight(draw, share); }
ZAVO_API float ZAVODRAW_ConvertWaveHeightToPerc(void* draw, int pixels) {
    DrawObject* d = Draw(draw);
    if (!d || d->rows.scale.area.height <= 0) return 0.0f;
    return static_cast<float>(pixels) / static_cast<float>(d->rows.scale.area.height);
}
ZAVO_API float ZAVODRAW_ConvertPowerHeightToPerc(void* draw, int pixels) { return ZAVODRAW_ConvertWaveHeightToPerc(draw, pixels); }

ZAVO_API _ZAVORECT ZAVODRAW_AudioRect(void* draw, int index, int64_t begin, int64_t end) {
    DrawObject* d = Draw(draw);
    if (!d || index < 0 || index >= d->numDisplay || index >= kDisplayChannels) return EmptyRect();
    return areaColumns(d, d->channels[index].area.scale.area, begin, end);
}

ZAVO_API _ZAVORECT ZAVODRAW_CustomTrackRect(void* draw, int64_t begin, int64_t end, int track) {
    DrawObject* d = Draw(draw);
    if (!d || track < 0 || track >= kCustomTracks || track >= ZAVOAUDIO_NumCustomTracks(d->document)) return EmptyRect();
    return areaColumns(d, d->tracks[track].scale.area, begin, end);
}

ZAVO_API _ZAVORECT ZAVODRAW_SelectionRect(void* draw, const _ZAVOSELECTION* selection) {
    DrawObject* d = Draw(draw);
    if (!d || !selection) return EmptyRect();
    const int64_t begin = ZAVOSELECTION_GetBegin(d->document, selection);
    const int64_t end = ZAVOSELECTION_GetEnd(d->document, selection);
    _ZAVORECT acc = EmptyRect();
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        const DrawChannel& c = d->channels[i];
        if (!c.visible || !c.active || (c.kind != ZAVODRAW_KIND_WAVEFORM && c.kind != ZAVODRAW_KIND_SPECTRAL)) continue;
        unite(acc, ZAVODRAW_AudioRect(d, i, begin, end));
    }
    return acc;
}

ZAVO_API _ZAVORECT ZAVODRAW_SelectionCustomTrackRect(void* draw, const _ZAVOSELECTION* selection, int track) {
    DrawObject* d = Draw(draw);
    if (!d || !selection) return EmptyRect();
    return ZAVODRAW_CustomTrackRect(d, ZAVOSELECTION_GetBegin(d->document, selection),
                                    ZAVOSELECTION_GetEnd(d->document, selection), track);
}

ZAVO_API bool ZAVODRAW_GetOverlayRect(void* draw, int index, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!d || !out) return false;
    *out = index == 1 ? d->overlays[0] : EmptyRect();
    return ZAVOUTIL_IsRectValid(out);
}

ZAVO_API _ZAVORECT ZAVODRAW_GetDrawAreaRect(void* draw, int kind, int index) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last || kind < 1 || kind > 9) return EmptyRect();
    const int channels = std::min(d->numChannels, kMaxAudioChannels);
    _ZAVORECT r = EmptyRect();
    auto allChannels = [&] {
        _ZAVORECT acc = EmptyRect();
        for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) unite(acc, d->channels[i].area.scale.area);
        return acc;
    };
    switch (kind) {
    case 1:
        r = d->rows.scale.area;
        if (d->last->drawOptions & 0x600) unite(r, d->navWindow);
        if (d->markers.scale.area.y >= d->audioView.scale.area.y) unite(r, d->markers.scale.area);
        for (int t = 0; t < kCustomTracks; ++t)
            if (d->last->tracks[t].shown) unite(r, d->tracks[t].scale.area);
        return r;
    case 2: return d->rows.scale.area;
    case 3: return index >= 0 && index < channels ? d->channels[index].area.scale.area : allChannels();
    case 4:
        return index >= 0 && index < kCustomTracks && d->last->tracks[index].shown ? d->tracks[index].scale.area
                                                                                   : EmptyRect();
    case 5: return d->tracksBlock;
    case 6: return d->hscale.scale.area;
    case 7: return index >= 0 && index < channels ? d->channels[index].scaleArea.scale.area : EmptyRect();
    case 8: return d->markers.scale.area;
    default: return allChannels();
    }
}

ZAVO_API bool ZAVODRAW_IsOverCursor(void* draw, int32_t x, int32_t y) {
    DrawObject* d = Draw(draw);
    if (!d || !d->last || !d->last->cursors[0].visible) return false;
    const _ZAVORECT& r = d->rows.scale.area;
    if (!ZAVOUTIL_IsInsideRect(&r, x, y)) return false;
    const int32_t cx = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(d->last->cursors[0].position));
    const int64_t diff = static_cast<int64_t>(x) - r.x - cx;
    return diff >= -1 && diff <= 1;
}

ZAVO_API int ZAVODRAW_ChannelKind(void* draw, int index) {
    DrawObject* d = Draw(draw);
    if (!d || index < 0 || index >= d->numDisplay || index >= kDisplayChannels) return 0;
    return d->channels[index].kind;
}
ZAVO_API int ZAVODRAW_ChannelNumber(void* draw, int index) {
    DrawObject* d = Draw(draw);
    if (!d || index < 0 || index >= d->numDisplay || index >= kDisplayChannels) return 0;
    return d->channels[index].channel;
}

ZAVO_API bool ZAVODRAW_GetCustomTrackFont(void* draw, int track, _ZAVOCANVASFONT* out) {
    DrawObject* d = Draw(draw);
    if (!d || !out) return false;
    if (d->config) {
        const bool phonetic = ZAVOAUDIO_GetCustomTrackProperty(d->document, track, 1) & 0x10000;
        *out = phonetic ? d->config->phoneticTextFont : d->config->regionTextFont;
    } else {
        std::memset(out, 0, sizeof *out);
    }
    out->size = static_cast<float>(ZAVOAUDIO_GetCustomTrackProperty(d->document, track, 4)) / 100.0f;
    out->color = static_cast<uint32_t>(ZAVOAUDIO_GetCustomTrackProperty(d->document, track, 5));
    out->inactiveColor = static_cast<uint32_t>(ZAVOAUDIO_GetCustomTrackProperty(d->document, track, 6));
    return true;
}

ZAVO_API int ZAVODRAW_CustomTrackHeight(void* draw, int track) {
    DrawObject* d = Draw(draw);
    if (!d || track < 0 || track >= ZAVOAUDIO_NumCustomTracks(d->document)) return 0;
    int32_t textHeight = 0;
    if (d->canvas) {
        _ZAVOCANVASFONT font;
        ZAVODRAW_GetCustomTrackFont(d, track, &font);
        ZAVOCANVAS_SelectFont(d->canvas, &font);
        textHeight = std::max(0, ZAVOCANVAS_TextHeight(d->canvas, "\xC3\x82pple"));
    }
    const int32_t lines = std::clamp(ZAVOAUDIO_GetCustomTrackProperty(d->document, track, 3), 0, 1000);
    const int32_t h = clampI32(std::trunc((lines + 0.5) * textHeight));
    const int32_t minimum = std::clamp(ZAVOAUDIO_GetCustomTrackProperty(d->document, track, 0), 0, kMaxDimension);
    return std::min(std::max(h, minimum), kMaxDimension);
}

ZAVO_API bool ZAVODRAW_GetAudioDisplayRect(void* draw, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!d || !out || !d->last) return false;
    *out = d->audioView.scale.area;
    return true;
}
ZAVO_API bool ZAVODRAW_GetNavigatorRect(void* draw, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!d || !out || !ZAVOUTIL_IsRectValid(&d->navArea)) return false;
    *out = d->navArea;
    return true;
}
ZAVO_API int ZAVODRAW_NumAreaRecords(void* draw) {
    DrawObject* d = Draw(draw);
    return d ? std::clamp(d->numDisplay, 0, kDisplayChannels) : 0;
}
ZAVO_API bool ZAVODRAW_GetAreaRecordRect(void* draw, int index, _ZAVORECT* out) {
    DrawObject* d = Draw(draw);
    if (!d || !out || index < 0 || index >= d->numDisplay || index >= kDisplayChannels) return false;
    *out = d->channels[index].area.scale.area;
    return true;
}
ZAVO_API const _ZAVOSCALEAREA* ZAVODRAW_GetAreaScale(void* draw, int index) {
    DrawObject* d = Draw(draw);
    if (!d || index < 0 || index >= d->numDisplay || index >= kDisplayChannels) return nullptr;
    return &d->channels[index].area.scale;
}

} // extern "C"
