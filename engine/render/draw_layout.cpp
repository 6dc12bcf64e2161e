// Where every draw area of a document lies on the canvas, and the column-to-sample tables.
// Every size read from the state is clamped first, so a hostile state lays out empty areas
// rather than dividing by zero or writing outside a table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/draw_internal.h"
#include "zavo/zavo_state.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;

namespace {

int32_t clampDim(double v) {
    if (!(v > 0)) return 0;
    return v >= kMaxDimension ? kMaxDimension : static_cast<int32_t>(v);
}

// A share of the height: 0 for NaN, limited to 0..1.
double share(float s) { return std::isfinite(s) ? std::clamp(static_cast<double>(s), 0.0, 1.0) : 0.0; }

void releaseData(DrawObject* d, DrawChannel& c) {
    if (!c.data) return;
    if (c.kind == ZAVODRAW_KIND_SPECTRAL) {
        ZAVODRAW_DestroySpectralFormDisplayData(d, c.data);
    } else {
        ZAVODRAW_DestroyWaveFormDisplayData(d, c.data);
    }
    c.data = nullptr;
}

void setArea(_ZAVOAREA& a, const _ZAVORECT& r) {
    a.scale.area = r;
}

// Value mapping of an area: origin row, top and bottom values.
void setValues(_ZAVOAREA& a, double top, double bottom, double originRow) {
    a.scale.topValue = top;
    a.scale.bottomValue = bottom;
    a.scale.valueSpan = top - bottom;
    const double o = std::isfinite(originRow) ? std::clamp(originRow, -1e9, 1e9) : a.scale.area.height / 2.0;
    a.scale.zeroRow = static_cast<int32_t>(o);
    a.scale.splitRow = a.scale.zeroRow;
    a.scale.valueHook = nullptr;
    a.scale.forwardXHook = nullptr;
    a.scale.inverseXHook = nullptr;
}

void setView(_ZAVOAREA& a, double begin, double end, double limitBegin, double limitEnd) {
    a.viewBegin = begin;
    a.viewEnd = end;
    a.limitBegin = limitBegin;
    a.limitEnd = limitEnd;
    a.scale.xSpan = end - begin;
    a.scale.originColumn = 0;
}

_ZAVOTIMEBASE* newTimeBase(DrawObject* d, int32_t capacity) {
    const int64_t bytes = static_cast<int64_t>(sizeof(_ZAVOTIMEBASE)) + static_cast<int64_t>(capacity) * 8;
    void* block = ZKMEM_NewEx(d->memory, bytes, 16);
    if (!block) return nullptr;
    auto* tb = static_cast<_ZAVOTIMEBASE*>(block);
    std::memset(block, 0, static_cast<size_t>(bytes));
    tb->columns = reinterpret_cast<double*>(tb + 1);
    tb->capacity = capacity;
    tb->step = 1.0;
    return tb;
}

// The time base in a slot, made again when the canvas outgrew it.
_ZAVOTIMEBASE* ensureTimeBase(DrawObject* d, _ZAVOTIMEBASE*& slot, int32_t canvasWidth) {
    const int32_t capacity = std::max(canvasWidth, 0) + 2;
    if (slot && slot->capacity >= capacity) return slot;
    if (slot) ZKMEM_Delete(d->memory, slot);
    slot = newTimeBase(d, capacity);
    return slot;
}

} // namespace

extern "C" {

ZAVO_API int _ZAVODRAW_PrepareTimeBase(const _ZAVOAREA* area, double offset, _ZAVOTIMEBASE* tb) {
    if (!area || !tb || !tb->columns) return 0;
    if (area->viewBegin == area->viewEnd) {
        ZKDEBUG_Error(-1, "(ZAVODRAW)_PrepareTimeBase: Unable to prepare timebase possible division by zero!");
        return 0;
    }
    const int32_t w = area->scale.area.width;
    if (w < 2) {
        ZKDEBUG_Error(-1, "(ZAVODRAW)_PrepareTimeBase: Unable to prepare timebase over %d columns", w);
        return 0;
    }
    if (w + 1 > tb->capacity) {
        ZKDEBUG_Error(-1, "(ZAVODRAW)_PrepareTimeBase: %d columns exceed the capacity %d", w, tb->capacity);
        return 0;
    }
    const double step = (area->viewEnd - area->viewBegin) / (w - 1);
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(offset)) {
        ZKDEBUG_Error(-1, "(ZAVODRAW)_PrepareTimeBase: Unable to prepare timebase over a reversed view");
        return 0;
    }
    const double limit = std::trunc(std::max(area->limitEnd, area->viewEnd));
    const double first = std::trunc(std::trunc(offset + area->viewBegin) / step) * step;
    for (int32_t i = 0; i <= w; ++i) tb->columns[i] = std::min(first + i * step, limit);
    tb->count = w;
    tb->step = step;
    // Saturated: a hostile view may lie beyond what 64 bits hold.
    auto toI64 = [](double v) {
        return v >= 9.2233720368547748e18 ? INT64_MAX : v <= -9.2233720368547758e18 ? INT64_MIN : static_cast<int64_t>(v);
    };
    tb->begin = toI64(std::trunc(area->viewBegin));
    tb->end = toI64(std::trunc(area->viewEnd));
    tb->sampleRate = 0;
    return 1;
}

ZAVO_API int ZAVODRAW_ClearVisualToolsAreas(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    std::memset(d->toolRects, 0, sizeof d->toolRects);
    for (auto& c : d->channels) std::memset(c.toolAreas, 0, sizeof c.toolAreas);
    std::memset(d->power.toolAreas, 0, sizeof d->power.toolAreas);
    return 1;
}

ZAVO_API int ZAVODRAW_UpdateDrawAreas(void* draw, uint32_t) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document) return 0;
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(d->document);
    _ZAVOSTATE* st = d->last;
    if (!signal || !st) return 0;

    // 1-2. Display channels, three per audio channel.
    int n = 0;
    ZAVOAUDIO_GetAudioProperty(d->document, 1, &n);
    if (n < 0) n = 0;
    if (n > kMaxAudioChannels) {
        if (!d->tooManyChannelsLogged)
            ZKDEBUG_Log(1, "ZAVODRAW_UpdateDrawAreas: %d channels, the first %d are laid out", n, kMaxAudioChannels);
        d->tooManyChannelsLogged = 1;
        n = kMaxAudioChannels;
    }
    if (n != d->numChannels) {
        for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) releaseData(d, d->channels[i]);
        d->numChannels = n;
        d->numDisplay = 0;
    }
    if (d->numDisplay < 3 * n) {
        for (int k = 0; k < n; ++k) {
            const int kinds[3] = {ZAVODRAW_KIND_WAVEFORM, ZAVODRAW_KIND_SPECTRAL, ZAVODRAW_KIND_NAVIGATOR};
            for (int j = 0; j < 3; ++j) {
                DrawChannel& c = d->channels[j * n + k];
                c = DrawChannel{};
                c.kind = kinds[j];
                c.channel = k;
                c.id = ZAVOAUDIO_GetChannelId(d->document, k);
            }
        }
    }
    d->numDisplay = std::min(std::max(3 * n, d->numDisplay), kDisplayChannels);

    // 3. Forms, visibility and time bases.
    const uint64_t o = st->drawOptions;
    const bool tools = ZAVOSTATE_IsVisualToolsEnabled(st);
    for (int i = 0; i < d->numDisplay; ++i) {
        DrawChannel& c = d->channels[i];
        switch (c.kind) {
        case ZAVODRAW_KIND_WAVEFORM:
            c.data = ZAVODRAW_CreateWaveFormDisplayData(d, c.data);
            c.visible = (o & 1) != 0;
            c.timeGrid = c.valueGrid = 1;
            break;
        case ZAVODRAW_KIND_SPECTRAL:
            c.data = ZAVODRAW_CreateSpectralFormDisplayData(d, c.data);
            c.visible = (o & 2) != 0;
            c.timeGrid = c.valueGrid = 0;
            break;
        default:
            c.data = ZAVODRAW_CreateWaveFormDisplayData(d, c.data);
            c.visible = (o & 0x600) != 0;
            c.timeGrid = c.valueGrid = 0;
            break;
        }
        c.active = AUDIOSIGNAL_ChannelActive(signal, c.channel) ? 1 : 0;
        const bool nav = c.kind == ZAVODRAW_KIND_NAVIGATOR;
        c.timeBase = nav ? d->navTb : d->mainTb;
        c.toolsTimeBase = tools ? (nav ? d->navToolsTb : d->toolsTb) : nullptr;
    }

    // 4. The power channel: only the RMS kind has a form.
    DrawChannel& pw = d->power;
    if (d->powerKind != pw.kind) {
        if (pw.kind == ZAVODRAW_KIND_RMS && pw.data)
            ZAVODRAW_DestroyRmsFormDisplayData(d, pw.data);
        pw.data = nullptr;
        pw.kind = d->powerKind;
        pw.channel = -1;
        pw.id = -1;
        pw.worker = nullptr;
    }
    pw.visible = 0;
    if (pw.kind == ZAVODRAW_KIND_RMS) {
        pw.data = ZAVODRAW_CreateRmsFormDisplayData(d, pw.data);
        pw.visible = (o & 4) && !(o & 0x10000);
        pw.timeGrid = pw.valueGrid = pw.active = 1;
        pw.timeBase = d->mainTb;
        pw.toolsTimeBase = tools ? d->toolsTb : nullptr;
    }

    // 5. Margins and content.
    const int32_t width = clampDim(st->canvasWidth), height = clampDim(st->canvasHeight);
    const bool noMargins = o & 0x40, vscaleHidden = o & 0x10, hscaleHidden = o & 0x8;
    const int32_t m = noMargins ? 0 : 5;
    const int32_t rm = vscaleHidden ? (noMargins ? 0 : 10) : 5;
    const int32_t bm = hscaleHidden ? (noMargins ? 0 : 5) : 0;
    int32_t cx = m, cy = m, cw = std::max(0, width - rm), ch = std::max(0, height - m - bm);
    const bool navAbove = o & 0x200, navBelow = !navAbove && (o & 0x400);
    const bool markersShown = o & 0x200000;

    // 6. Top toolbar row.
    d->toolbarRow = EmptyRect();
    if (o & 0x10000000) {
        d->toolbarRow = MakeRect(m, 0, cw - (vscaleHidden ? 0 : 8), 36);
        const int32_t top = markersShown && !navAbove ? 36 : 41;
        ch = std::max(0, ch - (top - cy));
        cy = top;
    }

    // 7. Navigator.
    const int32_t navH = std::min(clampDim(st->viewportHeight), ch);
    d->navRect = d->navArea = EmptyRect();
    if (navAbove) {
        d->navRect = MakeRect(cx, cy, cw, navH);
        cy += navH;
        ch -= navH;
        d->navPosition = 1;
    } else if (navBelow) {
        d->navRect = MakeRect(cx, cy + ch - navH, cw, navH);
        ch -= navH;
        d->navPosition = 2;
    }

    // 10 (width first: the markers strip needs it).
    const int32_t W = std::max(0, cw - (vscaleHidden ? 0 : 55));

    // 8. Markers area.
    _ZAVORECT markers = EmptyRect();
    if (markersShown) {
        const int32_t mh = std::min(clampDim(st->secondLayoutHeight), ch);
        markers = MakeRect(cx, cy, cw, mh);
        cy += mh;
        ch -= mh;
    } else if (o & 0x1c00000) {
        if (navAbove) {
            markers = MakeRect(cx, cy, W, 1);
        } else {
            const int32_t rowBottom = ZAVOUTIL_IsRectValid(&d->toolbarRow) ? d->toolbarRow.y + d->toolbarRow.height : 0;
            markers = MakeRect(cx, rowBottom, W, cy - rowBottom);
        }
    }

    // 9. Visible rows and custom tracks.
    int V = 0;
    for (int i = 0; i < d->numDisplay; ++i) {
        const DrawChannel& c = d->channels[i];
        if (c.visible && (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_SPECTRAL)) ++V;
    }
    const int numTracks = std::clamp(ZAVOAUDIO_NumCustomTracks(d->document), 0, kCustomTracks);
    int32_t trackHeights[kCustomTracks] = {};
    int64_t K = 0;
    if (!(o & 0x80)) {
        for (int t = 0; t < numTracks; ++t) {
            if (!st->tracks[t].shown) continue;
            trackHeights[t] = ZAVODRAW_CustomTrackHeight(d, t);
            K += 1 + trackHeights[t];
        }
    }

    // 10. Audio height, audio view, rows area, navigator strips.
    int64_t A = static_cast<int64_t>(ch) - (V - 1) - K - (hscaleHidden ? 0 : 23);
    A = std::clamp<int64_t>(A, 0, kMaxDimension);
    setArea(d->audioView, MakeRect(cx, cy, W, hscaleHidden ? ch : ch - 23));
    d->markersFull = markers;
    if (ZAVOUTIL_IsRectValid(&markers)) {
        markers = MakeRect(markers.x, markers.y, W, markers.height);
        d->markersFull = MakeRect(markers.x, markers.y, vscaleHidden ? W : cw, markers.height);
    }
    setArea(d->markers, markers);
    if (d->navRect.height > 0 && n > 0) {
        d->navArea = MakeRect(cx, d->navRect.y, W, navH);
        int32_t y = d->navRect.y;
        for (int k = 0; k < n; ++k) {
            const int32_t h = navH / n + (k < navH % n ? 1 : 0);
            DrawChannel& c = d->channels[2 * n + k];
            setArea(c.area, MakeRect(cx, y, W, h));
            y += h;
        }
    }

    // 11. Power graph.
    int64_t P = 0;
    if ((o & 4) && pw.visible) {
        P = std::clamp<int64_t>(static_cast<int64_t>(std::trunc(A * share(st->powerGraphHeight))), 0, A);
        A -= P;
    }

    // 12. Channel rows.
    for (int i = 0; i < 2 * n; ++i) {
        setArea(d->channels[i].area, EmptyRect());
        setArea(d->channels[i].scaleArea, EmptyRect());
        d->channels[i].pointerArea = EmptyRect();
        d->channels[i].guides[0] = d->channels[i].guides[1] = EmptyRect();
    }
    std::memset(d->separators, 0, sizeof d->separators);
    std::memset(d->separatorCounts, 0, sizeof d->separatorCounts);
    int32_t y = cy;
    int order[2 * kMaxAudioChannels];
    int32_t heights[2 * kMaxAudioChannels];
    int rowsCount = 0;
    if (V > 0 && n > 0) {
        const bool both = (o & 3) == 3;
        if (both) {
            const int64_t B = std::clamp<int64_t>(static_cast<int64_t>(std::trunc(A * share(st->waveformHeight))), 0, A);
            for (int k = 0; k < n; ++k) {
                order[rowsCount] = k;
                heights[rowsCount++] = static_cast<int32_t>(B / n + (k < B % n ? 1 : 0));
            }
            for (int k = 0; k < n; ++k) {
                order[rowsCount] = n + k;
                heights[rowsCount++] = static_cast<int32_t>((A - B) / n + (k < (A - B) % n ? 1 : 0));
            }
        } else {
            const int base = (o & 1) ? 0 : n;
            for (int k = 0; k < V && k < n; ++k) {
                order[rowsCount] = base + k;
                heights[rowsCount++] = static_cast<int32_t>(A / V + (k < A % V ? 1 : 0));
            }
        }
        int channelSeps = 0;
        for (int r = 0; r < rowsCount; ++r) {
            DrawChannel& c = d->channels[order[r]];
            const int32_t h = heights[r];
            setArea(c.area, MakeRect(cx, y, W, h));
            setArea(c.scaleArea, MakeRect(cx + W, y, 55, h));
            y += h;
            if (r + 1 < rowsCount) {
                if (both && r == n - 1) {
                    d->separators[0] = MakeRect(cx, y, cw, 1);
                    d->separatorCounts[0] = 1;
                } else if (channelSeps < 93) {
                    d->separators[3 + channelSeps++] = MakeRect(cx, y, W, 1);
                }
                y += 1;
            }
        }
        d->separatorCounts[1] = channelSeps;
    }

    // 13. Power channel.
    setArea(pw.area, EmptyRect());
    setArea(pw.scaleArea, EmptyRect());
    if ((o & 4) && pw.visible && (pw.kind == 8 || pw.kind == 16) && P > 0) {
        d->separators[2] = MakeRect(cx, y, W, 1);
        setArea(pw.area, MakeRect(cx, y + 1, W, static_cast<int32_t>(P - 1)));
        setArea(pw.scaleArea, MakeRect(cx + W, y + 1, 55, static_cast<int32_t>(P - 1)));
        y += static_cast<int32_t>(P);
    }
    setArea(d->rows, MakeRect(cx, cy, W, y - cy));
    const int32_t R = y - cy;

    // 14-15. Pointer areas and the repeat-button box.
    d->repeatBox = EmptyRect();
    bool boxDecided = false;
    for (int r = 0; r < rowsCount; ++r) {
        DrawChannel& c = d->channels[order[r]];
        c.pointerArea = c.area.scale.area;
        if (r < V - 1 && c.active) c.pointerArea = MakeRect(c.pointerArea.x, c.pointerArea.y, c.pointerArea.width,
                                                            c.pointerArea.height + 1);
        if (!boxDecided && c.active) {
            boxDecided = true;
            const int32_t h = std::min(c.area.scale.area.height, 50);
            if (h > 42)
                d->repeatBox = MakeRect(c.area.scale.area.x + 10, c.area.scale.area.y + 5, h - 2, h - 10);
        }
    }

    // 16. Custom tracks.
    d->tracksBlock = EmptyRect();
    for (int t = 0; t < kCustomTracks; ++t) {
        setArea(d->tracks[t], EmptyRect());
        d->trackDecor[t] = d->trackMark[t] = EmptyRect();
        d->linkedTo[t] = t < numTracks ? ZAVOAUDIO_CustomTrackLinkedToIndex(d->document, t) : 0;
        d->linkedFrom[t] = t < numTracks ? ZAVOAUDIO_CustomTrackLinkedFromIndex(d->document, t) : 0;
    }
    if (!(o & 0x80) && K > 0) {
        d->tracksBlock = MakeRect(cx, y, W, static_cast<int32_t>(std::min<int64_t>(K, kMaxDimension)));
        for (int t = 0; t < numTracks; ++t) {
            if (!st->tracks[t].shown) continue;
            const int32_t th = trackHeights[t];
            d->separators[96 + t] = MakeRect(cx, y, W, 1);
            ++d->separatorCounts[2];
            _ZAVOAREA& a = d->tracks[t];
            setArea(a, MakeRect(cx, y + 1, W, th));
            setValues(a, 1.0, -1.0, th / 2.0);
            d->trackDecor[t] = MakeRect(cx + W + 11, y + 1 + 4, 44, th - 8);
            if (t != 0) {
                const _ZAVORECT& dr = d->trackDecor[t];
                d->trackMark[t] = MakeRect(dr.x + 4, dr.y + (dr.height - 16) / 2, 16, 16);
            }
            y += 1 + th;
        }
    }

    // 17. Horizontal scale.
    if (!((o & 8) && (o & 0x20))) setArea(d->hscale, MakeRect(cx, y, W, 23));

    // 18. Zoom-limit zones.
    d->zoomZones[0] = d->zoomZones[1] = EmptyRect();
    if (!(o & 0x8000)) {
        const int32_t zw = std::min(50, W);
        d->zoomZones[0] = MakeRect(cx, cy, zw, R - 1);
        d->zoomZones[1] = MakeRect(cx + W - zw, cy, zw, R - 1);
    }
    d->zoomHandles[0] = d->zoomHandles[1] = EmptyRect();

    // 19. Audio width, frame, the audio view joined with the markers area.
    d->audioWidth = W;
    d->frame = d->audioView.scale.area;
    d->content = MakeRect(cx, cy, cw, ch);
    if (markersShown) d->audioView.scale.area = ZAVOUTIL_ComposeRect(&d->audioView.scale.area, &markers);

    // 20. The drawn copy's view inside the document.
    const int64_t len = std::max<int64_t>(0, ZAVOAUDIO_NumSamples(d->document));
    st->viewBegin = std::clamp<int64_t>(st->viewBegin, 0, len);
    st->viewEnd = std::clamp<int64_t>(st->viewEnd, st->viewBegin, len);
    if (st->viewEnd == st->viewBegin) st->viewEnd = st->viewBegin + 1;

    // 21. Value mappings.
    const double vb = static_cast<double>(st->viewBegin), ve = static_cast<double>(st->viewEnd);
    // Limits stay inside the document (a hostile state may carry any 64-bit value).
    const double lb = static_cast<double>(std::clamp<int64_t>(st->limitedBegin, 0, len));
    const int64_t limitEnd = st->limitedEnd >= 0 ? std::min<int64_t>(st->limitedEnd, std::max<int64_t>(len, 1)) : len;
    const double le = static_cast<double>(std::max<int64_t>(1, limitEnd));
    const int rate = ZAVOAUDIO_SampleRate(d->document);
    const _audio_format fmt = ZAVOAUDIO_GetSignalFormat(d->document);
    const int bits = std::clamp<int>(fmt.bitsPerSample, 1, 64);
    const double nyquist = rate > 0 ? rate / 2.0 : 0.0;
    const bool guidesOn = !(o & 0x4000000000ull) && !(o & 0x10000);
    for (int i = 0; i < d->numDisplay; ++i) {
        DrawChannel& c = d->channels[i];
        _ZAVOAREA& a = c.area;
        const double h = a.scale.area.height;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM && c.visible) {
            const double top = st->verticalMax, bottom = st->verticalMin;
            setView(a, vb, ve, lb, le);
            setValues(a, top, bottom, top != bottom ? std::trunc(bottom * h / (top - bottom) + h) : h / 2.0);
            const double peak = std::max(std::fabs(top), std::fabs(bottom));
            a.maxValue = st->vScaleKind == 0 ? std::ldexp(1.0, bits - 1) * peak : st->vScaleKind == 2 ? peak * 100 : peak;
            if (guidesOn && c.active) {
                const double g = st->levelGuides;
                for (int s = 0; s < 2; ++s) {
                    const int32_t row = ZAVOUTIL_ConvertValuetoDisplayY(&a.scale, s == 0 ? g : -g);
                    if (row > 0 && row < a.scale.area.height)
                        c.guides[s] = MakeRect(a.scale.area.x, a.scale.area.y + row - 2, a.scale.area.width, 5);
                }
            }
        } else if (c.kind == ZAVODRAW_KIND_SPECTRAL && c.visible) {
            double low = std::clamp(st->spectralMin, 0.0, nyquist), high = std::clamp(st->spectralMax, 0.0, nyquist);
            if (st->sScaleKind == 3) low = std::max(low, 100.0);
            setView(a, vb, ve, lb, le);
            setValues(a, high, low, high != low ? std::trunc(low / (high - low) * h + h) : h / 2.0);
            a.maxValue = high;
        } else if (c.kind == ZAVODRAW_KIND_NAVIGATOR && c.visible) {
            setView(a, lb, le, lb, le);
            setValues(a, 1.0, -1.0, h / 2.0);
            a.maxValue = 1.0;
        }
        if (c.visible) {
            const _ZAVORECT sr = c.scaleArea.scale.area;
            c.scaleArea = a;
            c.scaleArea.scale.area = sr;
            c.scaleArea.scale.xSpan = 0;
        }
    }

    // 22. View ranges of the other areas.
    setView(pw.area, vb, ve, lb, le);
    for (auto& t : d->tracks) setView(t, vb, ve, lb, le);
    setView(d->markers, vb, ve, lb, le);
    const double shift = static_cast<double>(
        ZAVOAUDIO_TimeToSample(d->document, ZAVOAUDIO_GetHorizontalTimelineOffset(d->document)));
    setView(d->hscale, vb + shift, ve + shift, lb, le);
    setView(d->audioView, vb, ve, lb, le);
    setView(d->rows, vb, ve, lb, le);

    // 23. Value-scale steps: every row of a kind takes that kind's largest step.
    double waveStep = 0, specStep = 0;
    for (int i = 0; i < d->numDisplay; ++i) {
        DrawChannel& c = d->channels[i];
        c.vertStep = 1.0;
        if (!c.visible) continue;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM)
            c.vertStep = ZAVODRAW_EvalVertScaleStep(&c.area, st->vScaleKind, bits);
        else if (c.kind == ZAVODRAW_KIND_SPECTRAL)
            c.vertStep = ZAVODRAW_EvalSpecScaleStep(&c.area, st->sScaleKind, nyquist);
        if (c.kind == ZAVODRAW_KIND_WAVEFORM) waveStep = std::max(waveStep, c.vertStep);
        if (c.kind == ZAVODRAW_KIND_SPECTRAL) specStep = std::max(specStep, c.vertStep);
    }
    for (int i = 0; i < d->numDisplay; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.visible) continue;
        if (c.kind == ZAVODRAW_KIND_WAVEFORM) c.vertStep = waveStep;
        if (c.kind == ZAVODRAW_KIND_SPECTRAL) c.vertStep = specStep;
    }
    if (pw.visible) pw.vertStep = ZAVODRAW_EvalPowerScaleStep(&pw.area, pw.kind, 0);
    return 1;
}

ZAVO_API int _ZAVODRAW_LayoutState(void* draw, _ZAVOCANVAS* canvas, _ZAVOSTATE* state) {
    DrawObject* d = Draw(draw);
    if (!d || !state) return 0;
    if (canvas) d->canvas = canvas;
    if (state->canvasWidth <= 0 || state->canvasHeight <= 0) return 1;
    _ZAVOSTATE* copy = ZAVOSTATE_CreateCopy(d->memory, state);
    if (!copy) return 0;
    if (d->last) ZAVOSTATE_Destroy(d->last);
    d->last = copy;
    if (!ZAVODRAW_UpdateDrawAreas(d, 0x80000000u)) return 0;
    const int32_t width = clampDim(copy->canvasWidth);
    _ZAVOTIMEBASE* main = ensureTimeBase(d, d->mainTb, width);
    _ZAVOTIMEBASE* nav = ensureTimeBase(d, d->navTb, width);
    if (!main || !nav) return 0;
    if (ZAVOSTATE_IsVisualToolsEnabled(copy)) {
        ensureTimeBase(d, d->toolsTb, width);
        ensureTimeBase(d, d->navToolsTb, width);
    }
    // The layout handed out the time bases before they existed: give them to the channels now.
    const bool tools = ZAVOSTATE_IsVisualToolsEnabled(copy);
    for (int i = 0; i < d->numDisplay; ++i) {
        DrawChannel& c = d->channels[i];
        const bool isNav = c.kind == ZAVODRAW_KIND_NAVIGATOR;
        c.timeBase = isNav ? d->navTb : d->mainTb;
        c.toolsTimeBase = tools ? (isNav ? d->navToolsTb : d->toolsTb) : nullptr;
    }
    const int rate = ZAVOAUDIO_SampleRate(d->document);
    if (!_ZAVODRAW_PrepareTimeBase(&d->audioView, 0.0, main)) return 0;
    main->sampleRate = rate;
    if (d->numChannels > 0 && ZAVOUTIL_IsRectValid(&d->navArea)) {
        if (!_ZAVODRAW_PrepareTimeBase(&d->channels[2 * d->numChannels].area, 0.0, nav)) return 0;
        nav->sampleRate = rate;
    }
    return 1;
}

ZAVO_API const _ZAVOTIMEBASE* _ZAVODRAW_MainTimeBase(void* draw) {
    DrawObject* d = Draw(draw);
    return d ? d->mainTb : nullptr;
}
ZAVO_API const _ZAVOTIMEBASE* _ZAVODRAW_NavigatorTimeBase(void* draw) {
    DrawObject* d = Draw(draw);
    return d ? d->navTb : nullptr;
}

} // extern "C"
