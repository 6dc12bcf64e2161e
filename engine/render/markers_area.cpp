// The markers strip above the channels (background, the tabs of markers, loops and regions with
// their labels, handles and remove buttons) and the backgrounds and side boxes of the custom-track
// rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "render/ovlb_internal.h"
#include "zavo/qzavo_paint.h"
#include "zavo/zavo_audio.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_view.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"

using namespace zavo::render;

namespace {

enum MaKind { kMaOther, kMaMarker, kMaLoop, kMaRegion };

uint32_t maBackground(DrawObject* d) {
    return ZAVODRAW_BackgroundColor(d);
}

// The kind of a record as the markers strip shows it; kMaOther when its kind is not shown there.
MaKind maKind(DrawObject* d, const VisibleRegion& v) {
    const uint64_t o = Options(d);
    if (!v.region || !(v.flags & 0x2000)) return kMaOther;
    if (AUDIOREGION_IsMarker(v.region)) return (o & 0x1000000) ? kMaMarker : kMaOther;
    if (AUDIOREGION_IsLoop(v.region)) return (o & 0x800000) ? kMaLoop : kMaOther;
    return (o & 0x400000) ? kMaRegion : kMaOther;
}

bool maRowVisible(const DrawObject* d, int t) {
    return d->last && t >= 0 && t < kCustomTracks && d->last->tracks[t].shown &&
           ZAVOUTIL_IsRectValid(&d->tracks[t].scale.area);
}

// Right edges and left edges of the records of one track, sorted, for the room of a label.
struct MaEdges {
    std::vector<int32_t> lefts, rights;
    std::vector<int> focused;
};

int32_t maRoom(DrawObject* d, const MaEdges& e, int self, int32_t x) {
    int64_t nearest = INT64_MAX;
    auto l = std::upper_bound(e.lefts.begin(), e.lefts.end(), x);
    if (l != e.lefts.end()) nearest = *l;
    auto r = std::upper_bound(e.rights.begin(), e.rights.end(), x);
    if (r != e.rights.end()) nearest = std::min<int64_t>(nearest, *r);
    for (int k : e.focused) {
        if (k == self) continue;
        const VisibleRegion& o = d->visibleRegions[k];
        const int32_t left = ZAVOUTIL_IsRectValid(&o.labelBox) ? o.labelBox.x : o.rect.x;
        if (left > x) nearest = std::min<int64_t>(nearest, left);
        else if (o.rect.right > x) nearest = std::min<int64_t>(nearest, o.rect.right);
    }
    if (nearest == INT64_MAX) return d->audioView.scale.area.right - x;
    return static_cast<int32_t>(std::clamp<int64_t>(nearest - x - 4, INT32_MIN / 2, INT32_MAX / 2));
}

void maLayout(DrawObject* d, VisibleRegion& v, MaKind kind, int32_t room) {
    const _ZAVORECT& ma = d->markers.scale.area;
    const int32_t my = ma.y, mh = ma.height, x = v.rect.x, w = v.rect.width, labelw = v.labelWidth;
    v.beginHandle = v.endHandle = v.labelBox = v.body = v.removeButton = v.text = EmptyRect();
    if (kind == kMaOther) return;
    if (kind == kMaMarker) {
        v.body = MakeRect(x - 1, my + 1, 3, mh - 1);
        if (!(v.flags & 0x1000)) {
            v.labelBox = MakeRect(x - 4, my + 1, std::min(labelw, room) + 8, mh + 1);
            v.text = MakeRect(x + 5, my - 2, std::max(0, std::min(room - 4, labelw)), mh + 5);
            return;
        }
        int32_t lw = labelw;
        if ((v.flags & 0x4000) && d->last && !d->last->editText.empty() && d->canvas) {
            char buffer[4 * kLabelMeasureChars + 8];
            const char* t = ShortLabel(d->last->editText.c_str(), buffer, sizeof buffer);
            lw = ZAVOCANVAS_TextWidth(d->canvas, t) + ZAVOCANVAS_TextWidth(d->canvas, " ") + 4;
        }
        int32_t bw = lw + 8;
        if (static_cast<int64_t>(x) + bw > d->content.width) bw = std::max(d->content.width - x, 1) - 1;
        v.removeButton = MakeRect(x - 19, my + (mh - 17) / 2 + 1, 17, 17);
        v.text = MakeRect(x + 6, my - 2, std::max(0, std::min(room - 4, lw)), mh + 5);
        v.beginHandle = MakeRect(v.removeButton.right - 1, my + 1, v.text.x - v.removeButton.right + 2, mh - 1);
        v.endHandle = v.beginHandle;
        v.labelBox = MakeRect(x - 21, my + 1, bw + 23, mh + 1);
        return;
    }
    v.beginHandle = MakeRect(x - 4, my, 9, 16);
    v.endHandle = MakeRect(x + w - 5, my, 9, 16);
    v.labelBox = MakeRect(x - 4, my - 1, w + 9, 18);
    v.body = MakeRect(x, my + 1, w, mh - 1);
    if ((v.flags & 0x1000) && w >= 51) {
        if (v.flags & 0x4000) {
            v.text = MakeRect(x + 6, my - 2, w - 12, mh + 5);
            return;
        }
        const bool fits = labelw < w - 49;
        const int32_t tw = fits ? labelw : w - 50;
        v.text = MakeRect(fits ? x + (w - tw) / 2 : x + 25, my - 2, tw, mh + 5);
        v.removeButton = MakeRect(v.body.right - 19, v.body.y + (v.body.height - 17) / 2 + 1, 17, 17);
        return;
    }
    if (v.flags & 0x4000) {
        v.text = MakeRect(x + 6, my - 2, w - 12, mh + 5);
        return;
    }
    if (w < 16) return;
    const bool fits = labelw < w - 15;
    const int32_t tw = fits ? labelw : w - 16;
    v.text = MakeRect(fits ? x + (w - tw) / 2 : x + 8, my - 2, tw, mh + 5);
}

uint32_t maPregap(uint32_t c) { return ZAVOCOLOR_SetAlpha(ZAVOCOLOR_Blend(c, 0xff808080u, 0.5f), (c >> 24) / 255.0); }

bool maMeets(const _ZAVORECT& a, const _ZAVORECT& clip) {
    return ZAVOUTIL_IsRectValid(&a) && !(a.x > clip.right || a.right < clip.x);
}

} // namespace

extern "C" {

ZAVO_API int ZAVODRAW_DrawMarkersAreaBackground(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas || !d->config) return 0;
    const uint64_t o = Options(d);
    if (!(o & 0x200000)) return 1;
    const _ZAVORECT& ma = d->markers.scale.area;
    const int64_t l = std::max<int64_t>(ma.x, static_cast<int64_t>(ma.x) + std::min(x0, x1));
    const int64_t r = std::min<int64_t>(ma.right, static_cast<int64_t>(ma.x) + std::max(x0, x1));
    if (r < l || ma.height <= 0) return 1;
    const _ZAVORECT strip = MakeRect(static_cast<int32_t>(l), ma.y, static_cast<int32_t>(r - l + 1), ma.height);
    const uint32_t bg = maBackground(d);
    int result = 1;
    ZAVOCANVAS_SetDrawArea(d->canvas, &strip);
    ZAVOCANVAS_SetAlphaFactor(d->canvas, 1.0f);
    ZAVOCANVAS_SelectColor(d->canvas, bg);
    if (o & 0x200) {
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(strip.x), static_cast<float>(strip.y),
                                 static_cast<float>(strip.width), static_cast<float>(strip.height)))
            result = 0;
        ZAVOCANVAS_SelectGradient(d->canvas, d->config->waveformBackgroundGradient[3], bg);
        if (!ZAVOCANVAS_FillVertGradientRect(d->canvas, strip.x, strip.y, strip.width, 4, 0)) result = 0;
        ZAVOCANVAS_SelectGradient(d->canvas, bg, d->config->waveformBackgroundGradient[0]);
        if (!ZAVOCANVAS_FillVertGradientRect(d->canvas, strip.x, strip.bottom - 3, strip.width, 4, 0)) result = 0;
    } else if (strip.height > 1) {
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(strip.x), static_cast<float>(strip.y),
                                 static_cast<float>(strip.width), static_cast<float>(strip.height - 1)))
            result = 0;
    }
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return result;
}

ZAVO_API int ZAVODRAW_DrawMarkersAreaControls(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (!d->document || !ZAVOAUDIO_GetAudioSignal(d->document)) {
        ZKDEBUG_Log(1, "ZAVODRAW_DrawMarkersAreaControls: no signal");
        return 0;
    }
    const uint64_t o = Options(d);
    if (!(o & 0x200000) || !(o & 0x1c00000) || d->numVisibleRegions <= 0) return 1;
    if (!d->canvas || !d->config) return 0;
    _ZAVOCANVAS* c = d->canvas;
    const _ZAVODRAWCONFIG& cfg = *d->config;
    const _ZAVORECT& ma = d->markers.scale.area;
    ZAVOCANVAS_SaveOverlay(c, 0, ma.y - 3, std::max(ma.width, d->content.width) + 2 * ma.x, ma.height + 5);
    ZAVOCANVAS_SelectFont(c, &cfg.markersAreaTextFont);
    const int n = d->numVisibleRegions;
    int focused = -1;
    std::vector<uint8_t> kinds(static_cast<size_t>(n));
    // Sorted edges per track of the records shown as markers (room is asked only for markers).
    std::vector<int> tracksOfMarkers;
    for (int i = 0; i < n; ++i) {
        const VisibleRegion& v = d->visibleRegions[i];
        kinds[static_cast<size_t>(i)] = static_cast<uint8_t>(maKind(d, v));
        if (focused < 0 && (v.flags & 0x3000) == 0x3000) focused = i;
        if (kinds[static_cast<size_t>(i)] == kMaMarker &&
            std::find(tracksOfMarkers.begin(), tracksOfMarkers.end(), v.track) == tracksOfMarkers.end())
            tracksOfMarkers.push_back(v.track);
    }
    std::vector<std::pair<int, MaEdges>> edges;
    for (int t : tracksOfMarkers) {
        MaEdges e;
        for (int i = 0; i < n; ++i) {
            const VisibleRegion& v = d->visibleRegions[i];
            if (v.track != t) continue;
            if (v.flags & 0x1000) {
                e.focused.push_back(i);
                continue;
            }
            e.lefts.push_back(v.rect.x);
            e.rights.push_back(v.rect.x + std::max(v.rect.width, 1) - 1);
        }
        std::sort(e.lefts.begin(), e.lefts.end());
        std::sort(e.rights.begin(), e.rights.end());
        edges.emplace_back(t, std::move(e));
    }
    for (int i = n - 1; i >= 0; --i) {
        VisibleRegion& v = d->visibleRegions[i];
        if (!(v.flags & 0x2000)) continue;
        const auto kind = static_cast<MaKind>(kinds[static_cast<size_t>(i)]);
        int32_t room = 0;
        if (kind == kMaMarker)
            for (auto& [t, e] : edges)
                if (t == v.track) room = maRoom(d, e, i, v.rect.x);
        maLayout(d, v, kind, room);
    }

    int result = 1;
    const _ZAVORECT clip = MakeRect(ma.x, 0, ma.width, d->content.height);
    void* painter = ZAVOCANVAS_GetActivePainter(c);
    ZAVOCANVAS_SetDrawArea(c, &clip);
    // Bodies without rounded corners (every marker, and regions and loops narrower than 2 columns)
    // are filled straight through the painter: thousands of tabs per frame.
    auto* qp = static_cast<QPainter*>(painter);
    for (int i = 0; i < n; ++i) {
        const VisibleRegion& v = d->visibleRegions[i];
        const auto kind = static_cast<MaKind>(kinds[static_cast<size_t>(i)]);
        if (kind == kMaOther || !maMeets(v.body, clip)) continue;
        const _ZAVORECT& b = v.body;
        uint32_t col = 0;
        float alpha = 0.5f;
        uint32_t shape = 18 | 0x40000 | 0x80000;
        if (kind == kMaMarker) {
            const bool selected = v.flags & 0x800;
            col = selected ? cfg.markersAreaMarkerSelectedBackground : cfg.markersAreaMarkerBackground;
            if (AUDIOREGION_IsPregap(v.region)) col = maPregap(col);
            alpha = selected ? 0.85f : 0.5f;
            shape = 0;
        } else {
            col = kind == kMaLoop ? cfg.markersAreaLoopBackground : ZAVODRAW_GetRegionColor(d, v.track);
            if (std::min({18, b.width, 2 * b.height}) < 2) shape = 0;
        }
        if (shape == 0 && qp && b.width > 0 && b.height > 0) {
            QColor q = QZAVOPAINTER_toQColor(col);
            q.setAlphaF(alpha);
            qp->fillRect(QRect(b.x, b.y, b.width, b.height), q);
            continue;
        }
        ZAVOCANVAS_SelectColor(c, col);
        ZAVOCANVAS_SetAlphaFactor(c, alpha);
        if (!ZAVOCANVAS_FillRect(c, shape, static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                                 static_cast<float>(b.height)))
            result = 0;
    }
    ZAVOCANVAS_SetAlphaFactor(c, 1.0f);
    char buffer[4 * kLabelMeasureChars + 8];
    for (int i = 0; i < n; ++i) {
        const VisibleRegion& v = d->visibleRegions[i];
        const auto kind = static_cast<MaKind>(kinds[static_cast<size_t>(i)]);
        if (kind == kMaOther || i == focused || v.text.width <= 0 || AUDIOREGION_HideLabel(v.region)) continue;
        if (!maMeets(v.text, clip)) continue;
        uint32_t col = kind == kMaMarker ? cfg.markerLabelText : cfg.regionLabelText;
        if (v.flags & 0x800) col = ZAVOCOLOR_SetAlpha(col, 0.85);
        if (kind == kMaMarker && AUDIOREGION_IsPregap(v.region)) col = maPregap(col);
        const char* label = ShortLabel(AUDIOREGION_GetLabel(v.region), buffer, sizeof buffer);
        if (!painter || !ZAVOPAINTER_DrawText(painter, &v.text, col, label, kind == kMaMarker ? 17 : 16)) result = 0;
    }
    ZAVOCANVAS_ClearDrawArea(c);

    if (focused >= 0 && kinds[static_cast<size_t>(focused)] != kMaOther) {
        const VisibleRegion& v = d->visibleRegions[focused];
        const auto kind = static_cast<MaKind>(kinds[static_cast<size_t>(focused)]);
        const char* label = ShortLabel(AUDIOREGION_GetLabel(v.region), buffer, sizeof buffer);
        const bool hidden = AUDIOREGION_HideLabel(v.region);
        if (kind == kMaMarker) {
            uint32_t col = (v.flags & 0x800) ? cfg.markersAreaMarkerSelectedBackground : cfg.markersAreaMarkerBackground;
            if (AUDIOREGION_IsPregap(v.region)) col = maPregap(col);
            ZAVOCANVAS_SelectColor(c, col);
            if (!ZAVOCANVAS_FillRect(c, 0, static_cast<float>(v.body.x), static_cast<float>(v.body.y),
                                     static_cast<float>(v.body.width), static_cast<float>(v.body.height)))
                result = 0;
            if (v.removeButton.width > 0 && cfg.removeMarker)
                ZAVOCANVAS_DrawIcon(c, cfg.removeMarker, v.removeButton.x, v.removeButton.y, 17, 17, 0);
            if (!hidden && painter) ZAVOPAINTER_DrawText(painter, &v.text, cfg.markerLabelFocusedText, label, 17);
        } else {
            ZAVOCANVAS_SetDrawArea(c, &ma);
            if (cfg.showRegionHover) {
                ZAVOCANVAS_SelectColor(c, kind == kMaLoop ? cfg.markersAreaLoopBackground
                                                          : ZAVODRAW_GetRegionColor(d, v.track));
                if (!ZAVOCANVAS_FillRect(c, 18 | 0x40000 | 0x80000, static_cast<float>(v.body.x),
                                         static_cast<float>(v.body.y), static_cast<float>(v.body.width),
                                         static_cast<float>(v.body.height)))
                    result = 0;
            }
            if (v.removeButton.width > 0 && cfg.removeRegion)
                ZAVOCANVAS_DrawIcon(c, cfg.removeRegion, v.removeButton.x, v.removeButton.y, 17, 17, 0);
            if (!hidden && v.text.width > 0 && painter)
                ZAVOPAINTER_DrawText(painter, &v.text, cfg.regionLabelFocusedText, label, 16);
            ZAVOCANVAS_ClearDrawArea(c);
        }
    }
    return result;
}

ZAVO_API int ZAVODRAW_DrawCustomCanvas(void* draw, int32_t x0, int32_t x1) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (Options(d) & 0x80) return 1;
    if (!d->canvas || !d->document || !d->config) return 0;
    const int count = std::min(ZAVOAUDIO_NumCustomTracks(d->document), kCustomTracks);
    const uint32_t* bgc = d->config->customTrackBackground;
    int result = 1;
    for (int t = 0; t < count; ++t) {
        if (!maRowVisible(d, t)) continue;
        _ZAVORECT a = d->tracks[t].scale.area;
        if (x0 > 0 || x1 < a.width - 1) {
            const int64_t l = static_cast<int64_t>(a.x) + std::max(0, std::min(x0, x1));
            const int64_t r = static_cast<int64_t>(a.x) + std::max(x0, x1);
            if (r <= a.right && r >= l) a = MakeRect(static_cast<int32_t>(l), a.y, static_cast<int32_t>(r - l + 1), a.height);
        }
        if (!ZKNOTIFY_DispatcherSendEvent(ZAVOAUDIO_Dispatcher(d->document), 0, ZAVODRAW_CUSTOM_TRACK_PAINTER, nullptr,
                                          nullptr))
            continue;
        const int32_t half = a.height / 2;
        const uint32_t opts = d->last->tracks[t].drawOptions;
        bool ok = true;
        if (opts & 2) {
            ZAVOCANVAS_SelectGradient(d->canvas, bgc[0], bgc[1]);
            ok = ZAVOCANVAS_FillVertGradientRect(d->canvas, a.x, a.y, a.width, half, 0) && ok;
            ZAVOCANVAS_SelectGradient(d->canvas, bgc[2], bgc[3]);
            ok = ZAVOCANVAS_FillVertGradientRect(d->canvas, a.x, a.y + half, a.width, a.height - half, 0) && ok;
        } else if (opts & 4) {
            ZAVOCANVAS_SelectGradient(d->canvas, bgc[3], bgc[2]);
            ok = ZAVOCANVAS_FillVertGradientRect(d->canvas, a.x, a.y, a.width, half, 0) && ok;
            ZAVOCANVAS_SelectGradient(d->canvas, bgc[1], bgc[0]);
            ok = ZAVOCANVAS_FillVertGradientRect(d->canvas, a.x, a.y + half, a.width, a.height - half, 0) && ok;
        } else {
            ZAVOCANVAS_SelectColor(d->canvas, bgc[4]);
            ok = ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(a.x), static_cast<float>(a.y),
                                     static_cast<float>(a.width), static_cast<float>(a.height));
        }
        if (!ok) result = 0;
    }
    return result;
}

ZAVO_API int ZAVODRAW_DrawCustomTracksDecorators(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    const uint64_t o = Options(d);
    if ((o & 0x10) || (o & 0x80)) return 1;
    if (!d->canvas || !d->document || !d->config) return 0;
    const int count = std::min(ZAVOAUDIO_NumCustomTracks(d->document), kCustomTracks);
    const uint32_t bg = maBackground(d);
    void* painter = ZAVOCANVAS_GetActivePainter(d->canvas);
    int result = 1;
    for (int t = 0; t < count; ++t) {
        if (!maRowVisible(d, t)) continue;
        const _ZAVORECT& dr = d->trackDecor[t];
        ZAVOCANVAS_SelectColor(d->canvas, bg);
        if (!ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(dr.x), static_cast<float>(dr.y),
                                 static_cast<float>(dr.width), static_cast<float>(dr.height)))
            result = 0;
        const int channel = ZAVOAUDIO_GetCustomTrackProperty(d->document, t, 7);
        if (channel >= 0 && (o & 0x2000000)) {
            const _ZAVOCANVASFONT& f = d->config->scaleFont;
            ZAVOCANVAS_SelectFont(d->canvas, &f);
            const char* name = ZAVOAUDIO_GetChannelShortName(d->document, channel);
            const uint32_t col = ZAVOAUDIO_ChannelActive(d->document, channel) ? f.color : f.inactiveColor;
            if (name && (!painter || !ZAVOPAINTER_DrawText(painter, &dr, col, name, 1))) result = 0;
        } else if (t != 0) {
            const _ZAVORECT& m = d->trackMark[t];
            ZAVOCANVAS_SelectColor(d->canvas, ZAVODRAW_GetRegionColor(d, t));
            if (!ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(m.x), static_cast<float>(m.y),
                                     static_cast<float>(m.width), static_cast<float>(m.height)))
                result = 0;
        }
    }
    return result;
}

} // extern "C"
