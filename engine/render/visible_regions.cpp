// The table of the regions in view and what regions look like over the canvas: shapes on the
// custom-track rows, hover and focus, outlines of selected regions, limit lines, the dragged
// region's tint and the selections as they show on custom tracks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "render/ovlb_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_vtools.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontree.h"

using namespace zavo::render;

namespace zavo::render {

const char* ShortLabel(const char* label, char* buffer, int size) {
    if (!label || !buffer || size <= 0) return "";
    int chars = 0, i = 0;
    for (; label[i] && i < size - 1; ++i) {
        const auto b = static_cast<unsigned char>(label[i]);
        if ((b & 0xc0) != 0x80 && chars++ == kLabelMeasureChars) break;
    }
    std::memcpy(buffer, label, static_cast<size_t>(i));
    buffer[i] = 0;
    return buffer;
}

} // namespace zavo::render

namespace {

constexpr uint32_t kSqTL = 0x10000, kSqTR = 0x20000, kSqBL = 0x40000, kSqBR = 0x80000;

int32_t vrClamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

bool vrTrackVisible(const DrawObject* d, int t) {
    if (!d->last || t < 0 || t >= kCustomTracks || (d->last->drawOptions & 0x80)) return false;
    return d->last->tracks[t].shown && ZAVOUTIL_IsRectValid(&d->tracks[t].scale.area);
}

// The audio view narrowed to columns x0..x1.
_ZAVORECT vrColumns(const DrawObject* d, int32_t x0, int32_t x1) {
    const _ZAVORECT& av = d->audioView.scale.area;
    const int64_t l = std::max<int64_t>(av.x, static_cast<int64_t>(av.x) + std::min(x0, x1));
    const int64_t r = std::min<int64_t>(av.right, static_cast<int64_t>(av.x) + std::max(x0, x1));
    if (r < l) return EmptyRect();
    return MakeRect(vrClamp(l), av.y, vrClamp(r - l + 1), av.height);
}

bool vrMeets(const _ZAVORECT& a, const _ZAVORECT& clip) {
    return !(a.x > clip.right || static_cast<int64_t>(a.x) + std::max(a.width, 1) - 1 < clip.x);
}

// What the table keeps beside its records, in the draw object's memory: label widths by text and
// font (a rebuild measures only labels it has not seen) and the handle array
// the signal fills (kept between rebuilds: tens of thousands of handles).
struct LabelWidthCache {
    static constexpr int kSlots = 32768;
    uint64_t fontKey = 0;
    int32_t spaceWidth = 0;
    _AUDIOREGION** handles = nullptr;
    int32_t handleCapacity = 0;
    uint64_t keys[kSlots];
    int32_t widths[kSlots];
};
LabelWidthCache* vrCache(DrawObject* d) {
    if (!d->ovlbLabelCache) {
        void* block = ZKMEM_NewEx(d->memory, sizeof(LabelWidthCache), 16);
        if (!block) return nullptr;
        auto* c = new (block) LabelWidthCache();
        std::memset(c->keys, 0, sizeof c->keys);
        d->ovlbLabelCache = c;
    }
    return static_cast<LabelWidthCache*>(d->ovlbLabelCache);
}

uint64_t vrHash(const char* s, uint64_t seed) {
    uint64_t h = 1469598103934665603ull ^ seed;
    for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
    return h | 1;
}

int32_t vrLabelWidth(DrawObject* d, _AUDIOREGION* r, LabelWidthCache* cache) {
    // Text is measured only inside a draw.
    if (!d->canvas || !ZAVOCANVAS_GetActivePainter(d->canvas)) return 0;
    const char* text = AUDIOREGION_GetLabel(r);
    if (!text) text = "";
    // The key covers the first 1,024 characters, read in place; the text is copied only to measure.
    uint64_t key = 1469598103934665603ull ^ (cache ? cache->fontKey : 0);
    int chars = 0;
    for (const char* p = text; *p; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80 && chars++ == kLabelMeasureChars) break;
        key = (key ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    }
    key |= 1;
    const int slot = static_cast<int>(key % LabelWidthCache::kSlots);
    if (cache && cache->keys[slot] == key) return cache->widths[slot];
    char buffer[4 * kLabelMeasureChars + 8];
    const char* label = ShortLabel(text, buffer, sizeof buffer);
    const int32_t space = cache ? cache->spaceWidth : ZAVOCANVAS_TextWidth(d->canvas, " ");
    const double w = ZAVOCANVAS_TextWidth(d->canvas, label) * 1.1 + space;
    const int32_t width = std::isfinite(w) ? vrClamp(static_cast<int64_t>(w)) : 0;
    if (cache) {
        cache->keys[slot] = key;
        cache->widths[slot] = width;
    }
    return width;
}

bool vrIsMarker(DrawObject*, _AUDIOREGION* r) { return AUDIOREGION_IsMarker(r); }
bool vrIsLoop(DrawObject*, _AUDIOREGION* r) { return AUDIOREGION_IsLoop(r); }

bool vrOnVisibleTrackAbove0(const DrawObject* d, _AUDIOREGION* r) {
    if (!r) return false;
    const int t = AUDIOREGION_GetTrackIndex(r);
    return t > 0 && vrTrackVisible(d, t);
}

uint32_t vrPaintFlags(const DrawObject* d, const VisibleRegion& v) {
    const uint64_t o = Options(d);
    return (static_cast<uint32_t>(d->last ? d->last->regionMasterTrack : 0) & 0xff) | v.flags |
           ((o & 0x400000) ? 0u : 0x80000u);
}

// Colour of a record's limit lines; false when the record is not drawn that way.
bool vrLimitColor(DrawObject* d, const VisibleRegion& v, uint32_t* color) {
    const uint64_t o = Options(d);
    if (vrIsLoop(d, v.region)) {
        if (!(o & 0x800000)) return false;
        *color = d->config->markersAreaLoopBackground;
    } else if (vrIsMarker(d, v.region)) {
        if (!(o & 0x1000000)) return false;
        *color = d->config->markersAreaMarkerBackground;
    } else {
        if (!(o & 0x400000)) return false;
        *color = ZAVODRAW_GetRegionColor(d, v.track);
    }
    return true;
}

int32_t vrLimitBottom(const DrawObject* d, const VisibleRegion& v) {
    if ((v.flags & 0x400) && vrTrackVisible(d, v.track)) return d->tracks[v.track].scale.area.y;
    return d->audioView.scale.area.bottom;
}

void vrPen(_ZAVOCANVAS* c, int style, float width) { ZAVOCANVAS_SetLineStyle(c, style, width); }

// Visits the tracks of the chain that holds t, each once; a cycle or a long chain ends after
// kMaxLinkSteps steps each way.
template <typename F> void vrWalkChain(const DrawObject* d, int t, F&& visit) {
    int head = t;
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        const int up = d->linkedTo[head];
        if (up <= 0 || up >= kCustomTracks || up == head) break;
        head = up;
    }
    uint32_t seen = 0;
    int v = head;
    for (int step = 0; step < kMaxLinkSteps && v >= 0 && v < kCustomTracks; ++step) {
        if (seen & (1u << v)) break;
        seen |= 1u << v;
        visit(v);
        const int next = d->linkedFrom[v];
        if (next < 0) break;
        v = next;
    }
    if (!(seen & (1u << t)) && t >= 0 && t < kCustomTracks) visit(t);
}

} // namespace

extern "C" {

ZAVO_API int ZAVODRAW_ReleaseVisibleRegions(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    for (int i = 0; i < d->numVisibleRegions && d->visibleRegions; ++i)
        if (d->visibleRegions[i].region) AUDIOREGION_Dispose(&d->visibleRegions[i].region);
    return 1;
}

ZAVO_API uint32_t ZAVODRAW_GetRegionColor(void* draw, int track) {
    if (track < 0 || track > 23) return 0;
    DrawObject* d = Draw(draw);
    if (d && d->last) return d->last->tracks[track].regionColor;
    const _ZAVODRAWCONFIG* c = d && d->config ? d->config : ZAVOCONFIG_GetCurrentDrawConfig();
    return c ? c->regionFill[track] : 0;
}

ZAVO_API uint32_t ZAVODRAW_GetRegionSelectedColor(void* draw, int track) {
    if (track < 0 || track > 23) return 0;
    DrawObject* d = Draw(draw);
    if (d && d->last) return d->last->tracks[track].selectedColor;
    const _ZAVODRAWCONFIG* c = d && d->config ? d->config : ZAVOCONFIG_GetCurrentDrawConfig();
    return c ? c->regionSelectedFill[track] : 0;
}

ZAVO_API int ZAVODRAW_UpdateVisibleRegion(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    _AUDIOSIGNAL* signal = d->document ? ZAVOAUDIO_GetAudioSignal(d->document) : nullptr;
    if (!signal) {
        ZKDEBUG_Log(1, "ZAVODRAW_UpdateVisibleRegion: no signal");
        return 0;
    }
    ++d->visibleRegionsVersion;
    // Every way out before the records are rebuilt leaves an empty table.
    auto empty = [d] {
        ZAVODRAW_ReleaseVisibleRegions(d);
        d->numVisibleRegions = 0;
        return 1;
    };
    if (!d->last) return empty();
    const uint64_t o = d->last->drawOptions;
    int64_t first = ZAVOAUDIO_ConvertToSignalPosition(d->document, d->last->viewBegin);
    int64_t last = ZAVOAUDIO_ConvertToSignalPosition(d->document, d->last->viewEnd);
    if (first < 0) first = d->last->viewBegin;
    if (last < 0) last = d->last->viewEnd;
    const int count = AUDIOSIGNAL_CountVisibleRegions(signal, first, last);
    if (count <= 0) return empty();
    if (count > d->visibleRegionCapacity) {
        empty();
        void* block = ZKMEM_NewEx(d->memory, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(VisibleRegion)),
                                  alignof(VisibleRegion));
        if (!block) return 1;
        if (d->visibleRegions) ZKMEM_Delete(d->memory, d->visibleRegions);
        d->visibleRegions = static_cast<VisibleRegion*>(block);
        d->visibleRegionCapacity = count;
    }
    LabelWidthCache* cache = vrCache(d);
    if (!cache) return empty();
    if (count > cache->handleCapacity) {
        auto** handles = static_cast<_AUDIOREGION**>(
            ZKMEM_NewEx(d->memory, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(_AUDIOREGION*)), 16));
        if (!handles) return empty();
        if (cache->handles) ZKMEM_Delete(d->memory, cache->handles);
        cache->handles = handles;
        cache->handleCapacity = count;
    }
    _AUDIOREGION** handles = cache->handles;
    const int got = std::min(count, AUDIOSIGNAL_GetVisibleRegions(signal, handles, count, first, last));
    const _audio_format format = ZAVOAUDIO_GetSignalFormat(d->document);
    const int master = d->last->regionMasterTrack;
    const _ZAVORECT& av = d->audioView.scale.area;
    const bool drawing = d->canvas && ZAVOCANVAS_GetActivePainter(d->canvas);
    if (drawing && d->config) {
        ZAVOCANVAS_SelectFont(d->canvas, &d->config->markersAreaTextFont);
        const _ZAVOCANVASFONT& f = d->config->markersAreaTextFont;
        cache->fontKey = vrHash(f.name, static_cast<uint64_t>(f.size * 100) ^ (static_cast<uint64_t>(f.weight) << 20) ^
                                            (static_cast<uint64_t>(f.stretch) << 40));
        cache->spaceWidth = ZAVOCANVAS_TextWidth(d->canvas, " ");
    }
    // A record whose region is the one it held before keeps its reference: a rebuild of an
    // unchanged view takes and drops none. Every handle listed is held by the signal too, so
    // dropping a record's reference here never frees a region that is listed again later.
    const int previous = d->numVisibleRegions;
    int n = 0;
    for (int i = 0; i < got; ++i) {
        _AUDIOREGION* r = handles[i];
        if (!r) continue;
        const bool marker = vrIsMarker(d, r), loop = vrIsLoop(d, r);
        const int track = AUDIOREGION_GetTrackIndex(r);
        const bool visible = vrTrackVisible(d, track);
        bool add = false;
        if (marker && (o & 0x1000000)) add = true;
        else if (loop && (o & 0x800000)) add = true;
        else if (visible || ((o & 0x400000) && track == master)) add = true;
        if (!add) continue;
        _AUDIOREGION* held = n < previous ? d->visibleRegions[n].region : nullptr;
        VisibleRegion& v = *new (&d->visibleRegions[n]) VisibleRegion();
        const int64_t b = ZAVOAUDIO_ConvertToMarkerCanvasPosition(d->document, AUDIOREGION_BeginSample(r, &format));
        const int64_t e = ZAVOAUDIO_ConvertToMarkerCanvasPosition(d->document, AUDIOREGION_EndSample(r, &format));
        const int64_t c0 = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(b));
        const int64_t c1 = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(e));
        const _ZAVORECT ta = track >= 0 && track < kCustomTracks ? d->tracks[track].scale.area : EmptyRect();
        v.rect = MakeRect(vrClamp(av.x + c0), ta.y, vrClamp(c1 - c0 + 1), ta.height);
        if (marker || loop || track == master) v.flags |= 0x2000;
        if (track == 0) v.flags |= 0x200;
        v.labelWidth = drawing ? vrLabelWidth(d, r, cache) : 0;
        v.track = track;
        v.index = n;
        if (visible) {
            v.flags |= 0x400;
            if (AUDIOREGION_IsParent(r) && vrOnVisibleTrackAbove0(d, AUDIOREGION_GetFirstChild(r))) v.flags |= 0x8000;
            if (AUDIOREGION_IsChild(r)) {
                if (vrOnVisibleTrackAbove0(d, AUDIOREGION_GetParent(r))) v.flags |= 0x10000;
                if (vrOnVisibleTrackAbove0(d, AUDIOREGION_GetBrother(r))) v.flags |= 0x20000;
                if (vrOnVisibleTrackAbove0(d, AUDIOREGION_GetSister(r))) v.flags |= 0x40000;
            }
        }
        if (held == r) {
            v.region = held;
        } else {
            if (held) AUDIOREGION_Dispose(&held);
            v.region = AUDIOREGION_Reference(r);
        }
        ++n;
    }
    for (int k = n; k < previous; ++k)
        if (d->visibleRegions[k].region) AUDIOREGION_Dispose(&d->visibleRegions[k].region);
    d->numVisibleRegions = n;
    return 1;
}

ZAVO_API int ZAVODRAW_UpdateVisibleRegionsFlags(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document)) return 0;
    _AUDIOREGION* focus = ZAVOAUDIO_GetRegionOnFocus(d->document);
    _AUDIOREGION* edit = ZAVOAUDIO_GetRegionOnEdit(d->document);
    for (int i = 0; i < d->numVisibleRegions; ++i) {
        VisibleRegion& v = d->visibleRegions[i];
        v.flags &= ~(0x800u | 0x1000u | 0x4000u);
        if (!v.region) continue;
        if ((focus && AUDIOREGION_Compare(v.region, focus)) || (edit && AUDIOREGION_Compare(v.region, edit)))
            v.flags |= 0x1000;
        if (AUDIOREGION_IsSelected(v.region)) v.flags |= 0x800;
        if (edit && AUDIOREGION_IsEditing(v.region) && AUDIOREGION_HideLabel(v.region)) v.flags |= 0x4000;
    }
    return 1;
}

ZAVO_API int ZAVODRAW_DrawCustomTrackRegions(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document)) return 0;
    if (!d->canvas) return 0;
    const _ZAVORECT clip = vrColumns(d, x0, x1);
    void* painter = ZAVOCANVAS_GetActivePainter(d->canvas);
    int result = 1;
    ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
    for (int i = 0; i < d->numVisibleRegions; ++i) {
        VisibleRegion& v = d->visibleRegions[i];
        v.index = i;
        if (!(v.flags & 0x400) || !v.region || !vrMeets(v.rect, clip)) continue;
        if (vrIsLoop(d, v.region) || vrIsMarker(d, v.region)) continue;
        if (!painter || !ZAVOPAINTER_DrawCustomTrackRegion(painter, d->document, v.region, &v.rect, vrPaintFlags(d, v)))
            result = 0;
    }
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return result;
}

ZAVO_API int ZAVODRAW_DrawRegionOnFocus(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->config) return 0;
    if (!d->config->showRegionHover) return 1;
    const _ZAVORECT clip = vrColumns(d, x0, x1);
    void* painter = ZAVOCANVAS_GetActivePainter(d->canvas);
    int result = 1;
    for (int i = 0; i < d->numVisibleRegions; ++i) {
        VisibleRegion& v = d->visibleRegions[i];
        if (!(v.flags & 0x1000) || !v.region) continue;
        if (!(v.flags & 0x400) || vrIsLoop(d, v.region) || vrIsMarker(d, v.region)) continue;
        ZAVOCANVAS_SaveOverlay(d->canvas, v.rect.x - 2, v.rect.y - 2, v.rect.width + 4, v.rect.height + 4);
        ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
        if (!painter || !ZAVOPAINTER_DrawCustomTrackRegion(painter, d->document, v.region, &v.rect, vrPaintFlags(d, v)))
            result = 0;
        ZAVOCANVAS_ClearDrawArea(d->canvas);
    }
    return result;
}

ZAVO_API int ZAVODRAW_DrawRegionsBorder(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->config) return 0;
    const uint64_t o = Options(d);
    const _ZAVORECT clip = vrColumns(d, x0, x1);
    const _ZAVORECT& av = d->audioView.scale.area;
    const _ZAVORECT& ma = d->markers.scale.area;
    const uint32_t border = d->config->cursorActiveBorder[0], fill = d->config->cursorActive[0];
    const bool highlightOn = ZAVOAUDIO_GetRegionsHighlight(d->document);
    std::unordered_map<_AUDIOREGION*, int> byHandle;
    int result = 1;
    auto stroke = [&](uint32_t flags, float x, float y, float w, float h, bool dim) {
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 1.0f);
        const uint32_t b = dim ? ZAVOCOLOR_ChangeAlpha(border, 0.2) : border;
        const uint32_t f = dim ? ZAVOCOLOR_ChangeAlpha(fill, 0.2) : fill;
        vrPen(d->canvas, 0, 2.0f);
        ZAVOCANVAS_SelectColor(d->canvas, b);
        if (!ZAVOCANVAS_BorderRect(d->canvas, flags, x, y, w, h)) result = 0;
        vrPen(d->canvas, 0, 1.0f);
        ZAVOCANVAS_SelectColor(d->canvas, f);
        if (!ZAVOCANVAS_BorderRect(d->canvas, flags, x, y, w, h)) result = 0;
    };
    ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
    for (int i = 0; i < d->numVisibleRegions; ++i) {
        const VisibleRegion& v = d->visibleRegions[i];
        if (!(v.flags & 0x800) || !v.region) continue;
        if (vrIsMarker(d, v.region)) continue;
        if (vrIsLoop(d, v.region)) {
            if (!(o & 0x800000)) continue;
            _ZAVORECT b = v.body;
            b = MakeRect(b.x, b.y, b.width, av.bottom + 10 - b.y + 1);
            ZAVOCANVAS_SaveOverlay(d->canvas, b.x - 2, b.y, 9, b.height);
            ZAVOCANVAS_SaveOverlay(d->canvas, b.right - 7, b.y, 9, b.height);
            ZAVOCANVAS_SaveOverlayRect(d->canvas, &b);
            stroke(18 | kSqBL | kSqBR, b.x + 0.5f, static_cast<float>(b.y), b.width - 1.0f,
                   static_cast<float>(b.height), false);
            continue;
        }
        const bool viaMaster = (o & 0x400000) && (v.flags & 0x2000);
        if (!(v.flags & 0x400) && !viaMaster) continue;
        const uint32_t radius = (ZAVOAUDIO_GetCustomTrackProperty(d->document, v.track, 1) & 0x20) ? 0 : 18;
        _ZAVORECT r = (v.flags & 0x400) ? v.rect : EmptyRect();
        _AUDIOREGION* child = (v.flags & 0x400) ? AUDIOREGION_GetFirstChild(v.region) : nullptr;
        if (child) {
            if (byHandle.empty())
                for (int k = 0; k < d->numVisibleRegions; ++k)
                    if (d->visibleRegions[k].region) byHandle.emplace(d->visibleRegions[k].region, k);
            for (int step = 0; child && step < kMaxLinkSteps; ++step) {
                auto it = byHandle.find(child);
                if (it == byHandle.end()) break;
                const VisibleRegion& c = d->visibleRegions[it->second];
                if (!(c.flags & 0x400)) break;
                r = ZAVOUTIL_ComposeRect(&r, &c.rect);
                child = AUDIOREGION_GetFirstChild(child);
            }
        }
        if (viaMaster) {
            const bool nothing = !ZAVOUTIL_IsRectValid(&r);
            r = ZAVOUTIL_ComposeRect(&r, &v.body);
            if (nothing) r = MakeRect(r.x, r.y, r.width, av.bottom + 10 - r.y + 1);
        }
        if (!ZAVOUTIL_IsRectValid(&r)) continue;
        float x = static_cast<float>(r.x), y = static_cast<float>(r.y), w = static_cast<float>(r.width),
              h = static_cast<float>(r.height);
        if (ZAVOUTIL_IsRectValid(&ma) && r.y <= ma.bottom) {
            ZAVOCANVAS_SaveOverlayRect(d->canvas, &r);
            ZAVOCANVAS_SaveOverlayRect(d->canvas, &v.body);
            ZAVOCANVAS_SaveOverlay(d->canvas, r.x - 2, r.y, 9, r.height);
            ZAVOCANVAS_SaveOverlay(d->canvas, r.right - 7, r.y, 9, r.height);
            y += 0.5f;
            h -= 2.0f;
        } else {
            y += 1.0f;
            h -= 2.5f;
        }
        uint32_t flags = radius;
        if (v.flags & 0x10000) {
            y -= 0.5f;
            h += 0.5f;
            flags |= kSqTL | kSqTR;
        }
        if (v.flags & 0x20000) {
            x += 1.0f;
            w -= 1.0f;
            flags |= kSqTL | kSqBL;
        }
        if (v.flags & 0x40000) {
            w -= 1.0f;
            flags |= kSqTR | kSqBR;
        }
        const bool dim = (highlightOn && !AUDIOREGION_IsHighlighted(v.region)) || AUDIOREGION_IsHidden(v.region);
        stroke(flags, x + 0.5f, y, w - 1.0f, h, dim);
    }
    vrPen(d->canvas, 0, 1.0f);
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return result;
}

ZAVO_API int ZAVODRAW_DrawRegionsLimiters(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->config) return 0;
    if (!(Options(d) & 0x1c00000)) return 1;
    const _ZAVORECT clip = vrColumns(d, x0, x1);
    const _ZAVORECT& av = d->audioView.scale.area;
    const int32_t y0 = av.y + d->markers.scale.area.height;
    int result = 1;
    ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
    vrPen(d->canvas, 1, 1.0f);
    for (int i = 0; i < d->numVisibleRegions; ++i) {
        const VisibleRegion& v = d->visibleRegions[i];
        uint32_t color = 0;
        if (!(v.flags & 0x2000) || !v.region || !vrMeets(v.rect, clip) || !vrLimitColor(d, v, &color)) continue;
        ZAVOCANVAS_SelectColor(d->canvas, ZAVOCOLOR_ChangeAlpha(color, 0.5));
        const int32_t y1 = vrLimitBottom(d, v);
        if (!ZAVOCANVAS_DrawLine(d->canvas, v.rect.x, y0, v.rect.x, y1)) result = 0;
        if (!vrIsMarker(d, v.region) && !ZAVOCANVAS_DrawLine(d->canvas, v.rect.right, y0, v.rect.right, y1)) result = 0;
    }
    vrPen(d->canvas, 0, 1.0f);
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return result;
}

ZAVO_API int ZAVODRAW_DrawRegionOnFocusAudioLimiters(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->config) return 0;
    const _ZAVORECT& av = d->audioView.scale.area;
    const _ZAVORECT& ma = d->markers.scale.area;
    const _ZAVORECT clip = MakeRect(ma.x, av.y, ma.width, av.height);
    const int32_t y0 = av.y + ma.height;
    int result = 1;
    for (int i = 0; i < d->numVisibleRegions; ++i) {
        const VisibleRegion& v = d->visibleRegions[i];
        uint32_t color = 0;
        if ((v.flags & 0x3000) != 0x3000 || !v.region || !vrLimitColor(d, v, &color)) continue;
        const int32_t y1 = vrLimitBottom(d, v);
        const bool marker = vrIsMarker(d, v.region);
        ZAVOCANVAS_SaveOverlay(d->canvas, v.rect.x - 1, av.y, 3, av.height);
        if (!marker) ZAVOCANVAS_SaveOverlay(d->canvas, v.rect.right - 1, av.y, 3, av.height);
        ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
        if (marker) {
            ZAVOCANVAS_SelectColor(d->canvas, 0xc8ffffffu);
            vrPen(d->canvas, 4, 1.0f);
            if (!ZAVOCANVAS_FillRect(d->canvas, 0, v.rect.x - 0.5f, static_cast<float>(y0), 2.0f,
                                     static_cast<float>(y1 - y0)))
                result = 0;
        } else {
            vrPen(d->canvas, 1, 1.0f);
        }
        ZAVOCANVAS_SelectColor(d->canvas, color);
        const int32_t edges[2] = {v.rect.x, v.rect.right};
        for (int k = 0; k < (marker ? 1 : 2); ++k) {
            if (!ZAVOCANVAS_DrawLine(d->canvas, edges[k], y0, edges[k], y1)) result = 0;
            if (!ZAVOCANVAS_DrawLine(d->canvas, edges[k] + 1, y0 + 1, edges[k] + 1, y1)) result = 0;
        }
        vrPen(d->canvas, 0, 1.0f);
        ZAVOCANVAS_ClearDrawArea(d->canvas);
    }
    return result;
}

ZAVO_API int ZAVODRAW_DrawRegionOnFocusAudioHighlight(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->config) return 0;
    _AUDIOREGION* focus = ZAVOAUDIO_GetRegionOnFocus(d->document);
    if (!focus || !ZAVOCONTROL_IsGrabbingRegion(d)) return 1;
    const VisibleRegion* v = nullptr;
    for (int i = 0; i < d->numVisibleRegions && !v; ++i)
        if (d->visibleRegions[i].region && AUDIOREGION_Compare(d->visibleRegions[i].region, focus))
            v = &d->visibleRegions[i];
    if (!v) return 0;
    const uint64_t o = Options(d);
    ZAVOCANVAS_SaveOverlay(d->canvas, v->rect.x - 1, v->rect.y - 1, v->rect.width + 2, v->rect.height + 2);
    _ZAVORECT clip = vrColumns(d, x0, std::min(x1, d->audioWidth - 1));
    if ((o & 0x200000) && ZAVOUTIL_IsRectValid(&clip)) {
        const int32_t mh = d->markers.scale.area.height;
        clip = MakeRect(clip.x, clip.y + mh, clip.width, clip.height - mh);
    }
    ZAVOCANVAS_SetDrawArea(d->canvas, &clip);
    int result = 1;
    if (v->flags & 0x200) {
        uint32_t c = d->config->markersAreaRegionBackground;
        if (vrIsLoop(d, v->region)) c = d->config->markersAreaLoopBackground;
        else if (vrIsMarker(d, v->region)) c = d->config->markersAreaMarkerBackground;
        ZAVOCANVAS_SelectColor(d->canvas, c);
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 0.15f);
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(v->rect.x), static_cast<float>(clip.y),
                                 static_cast<float>(std::max(v->rect.width, 1)), static_cast<float>(clip.height)))
            result = 0;
    } else {
        ZAVOCANVAS_SelectColor(d->canvas, ZAVODRAW_GetRegionColor(d, v->track));
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 0.15f);
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(v->rect.x), static_cast<float>(clip.y),
                                 static_cast<float>(std::max(v->rect.width, 1)), static_cast<float>(clip.height)))
            result = 0;
        ZAVOCANVAS_SelectColor(d->canvas, d->config->regionFocusBorder);
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 0.5f);
        const float top = v->rect.y - 1.0f, h = v->rect.height + 2.0f;
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, v->rect.x - 1.0f, top, 1.0f, h)) result = 0;
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, v->rect.right + 1.0f, top, 1.0f, h)) result = 0;
    }
    ZAVOCANVAS_SetAlphaFactor(d->canvas, 1.0f);
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    if (!ZAVODRAW_DrawSeparators(d)) result = 0;
    return result;
}

ZAVO_API int ZAVODRAW_DrawRegionSelectionOverlay(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->last) return 0;
    if (!ZAVOUTIL_IsRectValid(&d->tracksBlock)) return 1;
    void* painter = ZAVOCANVAS_GetActivePainter(d->canvas);
    int result = 1;
    ZAVOCANVAS_SetDrawArea(d->canvas, &d->tracksBlock);
    auto draw1 = [&](const _ZAVORECT& r, int track, bool prompt) {
        if (!ZAVOUTIL_IsRectValid(&r) || r.width <= 4) return;
        ZAVOCANVAS_SaveOverlayRect(d->canvas, &r);
        if (!painter || !ZAVOPAINTER_DrawCustomTrackRegionSelectionOverlay(painter, d->document, track, &r, prompt))
            result = 0;
    };
    const _ZAVOSELECTION& sel = d->last->selecting;
    const _ZAVOSELECTION* first = ZAVOSTATE_FirstSelection(d->last);
    const bool selecting = ZAVOCONTROL_IsSelecting(d);
    if (selecting && sel.begin != sel.end && sel.track >= 0 && sel.track <= 23 && vrTrackVisible(d, sel.track)) {
        const int t = sel.track;
        const bool sliding = ZAVOCONTROL_IsSlidingSelection(d);
        vrWalkChain(d, t, [&](int tr) {
            if (!vrTrackVisible(d, tr)) return;
            _ZAVORECT r = ZAVODRAW_SelectionCustomTrackRect(d, &sel, tr);
            if (!sliding)
                for (const _ZAVOSELECTION* s = first; s && ZAVOSELECTION_Overlap(s, &sel); s = s->next) {
                    const _ZAVORECT e = ZAVODRAW_SelectionCustomTrackRect(d, s, tr);
                    r = ZAVOUTIL_ComposeRect(&r, &e);
                }
            draw1(r, tr, tr == t);
        });
    }
    for (const _ZAVOSELECTION* s = first; s; s = s->next) {
        if (selecting && ZAVOSELECTION_Overlap(s, &sel)) continue;
        const int t = s->track;
        if (t < 0 || t > 23 || !vrTrackVisible(d, t)) continue;
        vrWalkChain(d, t, [&](int tr) {
            if (!vrTrackVisible(d, tr)) return;
            draw1(ZAVODRAW_SelectionCustomTrackRect(d, s, tr), tr, tr == t && !selecting && !s->next);
        });
    }
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return result;
}

ZAVO_API int ZAVODRAW_UpdateChangedRegion(void* draw, _AUDIOREGION* region) {
    DrawObject* d = Draw(draw);
    if (!d || !region || !d->document || !ZAVOAUDIO_GetAudioSignal(d->document) || !d->canvas || !d->last) return 0;
    const VisibleRegion* v = nullptr;
    for (int i = 0; i < d->numVisibleRegions && !v; ++i)
        if (d->visibleRegions[i].region == region) v = &d->visibleRegions[i];
    if (!v) return 0;
    // The table's rectangle is where the region was drawn; the new one is where it is now.
    const _ZAVORECT& av = d->audioView.scale.area;
    const _audio_format format = ZAVOAUDIO_GetSignalFormat(d->document);
    const int64_t nb = ZAVODRAW_ConvertRealXtoDisplayX(
        d, static_cast<double>(ZAVOAUDIO_ConvertToMarkerCanvasPosition(d->document, AUDIOREGION_BeginSample(region, &format))));
    const int64_t ne = ZAVODRAW_ConvertRealXtoDisplayX(
        d, static_cast<double>(ZAVOAUDIO_ConvertToMarkerCanvasPosition(d->document, AUDIOREGION_EndSample(region, &format))));
    const int64_t ob = static_cast<int64_t>(v->rect.x) - av.x, oe = ob + std::max(v->rect.width, 1) - 1;
    const int32_t c0 = vrClamp(std::max<int64_t>(0, std::min(ob, nb) - 1));
    const int32_t c1 = vrClamp(std::min<int64_t>(d->audioWidth - 1, std::max(oe, ne) + 1));
    if (c1 < c0) return 1;
    int32_t bottom = v->rect.y;
    for (int t = 0; t < kCustomTracks; ++t)
        if (vrTrackVisible(d, t)) bottom = std::max(bottom, d->tracks[t].scale.area.bottom);
    const _ZAVORECT area = MakeRect(av.x + c0, v->rect.y, c1 - c0 + 1, bottom - v->rect.y + 1);
    ZAVOCANVAS_SelectTarget(d->canvas, ZAVOCANVAS_TARGET_MEMORY);
    ZAVOCANVAS_SetDrawArea(d->canvas, &area);
    ZAVODRAW_DrawCanvas(d, c0, c1);
    ZAVODRAW_DrawScaleGrids(d, c0, c1);
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    ZAVODRAW_UpdateVisibleRegion(d);
    ZAVODRAW_UpdateVisibleRegionsFlags(d);
    if (d->config) ZAVOCANVAS_SelectFont(d->canvas, &d->config->regionTextFont);
    ZAVODRAW_DrawCustomTrackRegions(d, c0, c1);
    ZAVOCANVAS_SelectTarget(d->canvas, ZAVOCANVAS_TARGET_MAIN);
    ZAVODRAW_RestoreMemoryCanvas(d, c0, c1);
    ZAVODRAW_DrawSelections(d, nullptr, c0, c1 + 1, 0);
    return 1;
}

} // extern "C"
