// The RMS power form: per-column RMS levels of all active channels together, computed on a worker
// thread, drawn as a curve whose upper side covers the colour bar.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/speca_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_view.h"
#include "zavo/zavo_vtools_draw.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;

namespace {

constexpr double kRmsSilence = -250.0;
constexpr double kRmsOffset = 3.0102999566398120; // 10 log10 2
constexpr uint64_t kRmsGuidesHidden = 0x4000000000ull;

int rmsRelease(DrawObject* d, void* data) { return d && data ? ZKMEM_Delete(d->memory, data) : 0; }

RmsData* rmsOf(void* data) {
    auto* D = static_cast<RmsData*>(data);
    return D && D->release == rmsRelease ? D : nullptr;
}

void rmsJoin(DrawObject* d, void* data) {
    if (d->power.data == data && d->power.worker) {
        ZKTHREAD_JoinThreadEx(d->power.worker, 0);
        d->power.worker = nullptr;
    }
}

// The value mapping of the power channel: the layout's, or the state's power range when the
// layout left it empty.
_ZAVOSCALEAREA rmsScale(DrawObject* d, const DrawChannel* c) {
    _ZAVOSCALEAREA a = c->area.scale;
    if (a.valueSpan != 0 && std::isfinite(a.valueSpan)) return a;
    double top = d->last ? d->last->powerTop : 0.0, bottom = d->last ? d->last->powerBottom : -60.0;
    if (!std::isfinite(top) || !std::isfinite(bottom) || top <= bottom) top = 0.0, bottom = -60.0;
    a.topValue = top;
    a.bottomValue = bottom;
    a.valueSpan = top - bottom;
    a.zeroRow = static_cast<int32_t>(std::trunc(a.area.height * top / (top - bottom)));
    a.splitRow = a.zeroRow;
    a.valueHook = nullptr;
    return a;
}

int rmsCompute(void* argument) {
    auto* D = rmsOf(argument);
    if (!D) return 0;
    const FormWorkArgs& a = D->args;
    DrawObject* d = a.draw;
    DrawChannel* c = a.channel;
    const _ZAVOTIMEBASE* tb = c->timeBase ? c->timeBase : d->mainTb;
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(d->document);
    if (!signal || !tb) return 0;
    _AUDIOPOINTER pointers[kMaxAudioChannels];
    int active = 0;
    const int n = std::min(AUDIOSIGNAL_NumChannels(signal), kMaxAudioChannels);
    const int64_t s0 = static_cast<int64_t>(tb->columns[a.first]);
    for (int k = 0; k < n; ++k) {
        if (!AUDIOSIGNAL_ChannelActive(signal, k)) continue;
        std::memset(&pointers[active], 0, sizeof pointers[active]);
        if (AUDIOSIGNAL_InitAudioPointer(signal, &pointers[active], std::max<int64_t>(s0, 0), k)) ++active;
    }
    int64_t s = s0;
    int32_t j = a.first;
    for (int32_t i = a.first; i <= a.last; ++i) {
        const int64_t e = static_cast<int64_t>(tb->columns[i + 1]);
        if (i < a.last && e - s <= 15) continue;
        const int64_t count = std::max<int64_t>(e - s, 16);
        double total = 0;
        int64_t samples = 0;
        for (int k = 0; k < active; ++k) {
            double part = 0;
            if (AUDIOSIGNAL_DisplaySum2FromAudioPointer(signal, &pointers[k], s, count, &part)) total += part;
            samples += count;
        }
        const double level =
            total > 0 && samples > 0 ? 20.0 * std::log10(std::sqrt(total / samples)) + D->levelOffset : kRmsSilence;
        for (int32_t k = j; k <= i; ++k) D->levels[k] = static_cast<float>(level);
        s = e;
        j = i + 1;
    }
    return 1;
}

void rmsRecordKeys(RmsData* D, const _ZAVOTIMEBASE* tb, int32_t width, const _ZAVOVISUALTOOLS& key,
                   _AUDIOSIGNAL* pasted) {
    D->columnCount = width;
    D->firstPositionKey = static_cast<int64_t>(tb->columns[0]);
    D->lastPositionKey = static_cast<int64_t>(tb->columns[width]);
    D->toolParameters = key;
    D->toolKindKey = D->args.toolKind;
    D->pastedSignalKey = pasted;
    D->changeTimeKey = D->args.changeTime;
}

uint32_t rmsBackgroundEnd(DrawObject* d) { return d->config ? d->config->waveformBackgroundGradient[1] : 0xff000000u; }

// The computation of the tool kind in the argument block; the plain one without a tool.
int (*rmsComputation(const FormWorkArgs& a))(void*) {
    if (a.toolSize == 0) return rmsCompute;
    switch (a.toolKind) {
    case 1: case 2: case 3: case 4: case 7: return _ZAVODRAW_ComputeRmsFadePreview;
    case 5: return _ZAVODRAW_ComputeRmsDuckingPreview;
    case 6: return _ZAVODRAW_ComputeRmsPastePreview;
    default: return rmsCompute;
    }
}

} // namespace

bool zavo::render::IsRmsDisplayData(void* data) { return rmsOf(data) != nullptr; }

extern "C" {

ZAVO_API void* ZAVODRAW_CreateRmsFormDisplayData(void* draw, void* data) {
    DrawObject* d = Draw(draw);
    if (!d) return data;
    const int32_t W = CanvasMaxWidth(d) + 16;
    if (data) rmsJoin(d, data);
    RmsData* old = rmsOf(data);
    if (old && old->capacity >= W) return old;
    if (data) {
        auto release = *static_cast<int (**)(DrawObject*, void*)>(data);
        if (release) release(d, data);
    }
    const int64_t header = (static_cast<int64_t>(sizeof(RmsData)) + 15) & ~int64_t{15};
    const int64_t bytes = header + static_cast<int64_t>(W) * 4 + 2 * (static_cast<int64_t>(W) + 5) * 4;
    void* block = ZKMEM_NewEx(d->memory, bytes, 16);
    if (!block) {
        ZKDEBUG_Log(1, "ZAVODRAW_CreateRmsFormDisplayData: no memory for %d columns", W);
        return nullptr;
    }
    auto* D = new (block) RmsData();
    auto* base = static_cast<uint8_t*>(block) + header;
    D->release = rmsRelease;
    D->capacity = W;
    D->levels = reinterpret_cast<float*>(base);
    D->pointCapacity = W + 5;
    D->pointsX = reinterpret_cast<float*>(base + static_cast<int64_t>(W) * 4);
    D->pointsY = D->pointsX + D->pointCapacity;
    D->levelOffset = kRmsOffset;
    for (int32_t i = 0; i < W; ++i) D->levels[i] = static_cast<float>(kRmsSilence);
    return D;
}

ZAVO_API int ZAVODRAW_DestroyRmsFormDisplayData(void* draw, void* data) {
    DrawObject* d = Draw(draw);
    RmsData* D = rmsOf(data);
    if (!d || !D) return 0;
    rmsJoin(d, data);
    D->~RmsData();
    return rmsRelease(d, data);
}

ZAVO_API int ZAVODRAW_ProcessRmsFormToDisplay(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    auto* c = static_cast<DrawChannel*>(channel);
    if (!d || !c || !d->last) return 1;
    RmsData* D = rmsOf(c->data);
    const _ZAVOTIMEBASE* tb = c->timeBase ? c->timeBase : d->mainTb;
    if (!D || !tb || !tb->columns) return 1;
    JoinLeftoverWorker(c);
    const int32_t width = std::clamp(c->area.scale.area.width, 0, std::min(tb->count, D->capacity - 1));
    if (width <= 0) return 1;
    const int64_t changeTime = ZAVOAUDIO_GetChangeTime(d->document);
    _AUDIOSIGNAL* pasted = ZAVOAUDIO_GetPastedAudioSignal(d->document);
    const _ZAVOVISUALTOOLS key = d->last->vtParams;
    if (D->columnCount == width && D->firstPositionKey == static_cast<int64_t>(tb->columns[0]) &&
        D->lastPositionKey == static_cast<int64_t>(tb->columns[width]) && D->changeTimeKey == changeTime &&
        (c->active || D->toolKindKey == 0) && SameToolParameters(&D->toolParameters, &key) &&
        D->pastedSignalKey == pasted)
        return 1;
    FormWorkArgs& a = D->args;
    a.draw = d;
    a.channel = c;
    a.viewBegin = d->last->viewBegin;
    a.viewEnd = d->last->viewEnd;
    a.changeTime = changeTime;
    if (!TakeToolParameters(d, c, a)) return 0;
    a.first = std::clamp(first, 0, width - 1);
    a.last = std::clamp(last, a.first, width - 1);
    rmsRecordKeys(D, tb, width, key, pasted);
    int (*compute)(void*) = rmsComputation(a);
    if (a.last - a.first <= 1) {
        c->worker = nullptr;
        return compute(D);
    }
    c->worker = ZKTHREAD_AddThread(compute, D, 0);
    if (!c->worker) return compute(D);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawRmsForm(void* draw, void* channel, const _ZAVOFORMSTYLE* style, int first, int last,
                                  int) {
    DrawObject* d = Draw(draw);
    auto* c = static_cast<DrawChannel*>(channel);
    if (!d || !c || !d->canvas) return 0;
    const _ZAVODRAWCONFIG* cfg = d->config;
    const uint32_t bgEnd = rmsBackgroundEnd(d);
    uint32_t contour = cfg ? cfg->waveformContour[0] : 0xff005680u;
    const FormStyle* st = StyleOf(style);
    if (st && c->active && cfg) {
        const int i = std::clamp(st->colorIndex, 0, 4);
        contour = cfg->waveformContour[i];
        const bool flat = cfg->waveformBackgroundGradient[0] == cfg->waveformBackgroundGradient[1];
        if (st->dimmed)
            contour = flat ? ZAVOCOLOR_Blend(cfg->waveform[i], bgEnd, 0.25f) : ZAVOCOLOR_SetAlpha(contour, 0.2);
        else if (st->alpha > 0)
            contour = flat ? ZAVOCOLOR_Blend(contour, bgEnd, st->alpha) : ZAVOCOLOR_SetAlpha(contour, st->alpha);
    }
    const _ZAVORECT& r = c->area.scale.area;
    if (!(c->area.viewEnd - c->area.viewBegin >= 1) || r.height < 4) {
        ZAVOCANVAS_SelectColor(d->canvas, ZAVOCOLOR_SetAlpha(bgEnd, 0.96));
        return ZAVOCANVAS_FillRect(d->canvas, 0, static_cast<float>(r.x), static_cast<float>(r.y),
                                   static_cast<float>(r.width), static_cast<float>(r.height));
    }
    RmsData* D = rmsOf(c->data);
    if (first >= last || !D) return 1;
    const int32_t limit = std::min(D->columnCount, D->capacity) - 1;
    first = std::max(first, 0);
    last = std::min(last, limit);
    if (first >= last) return 1;
    _ZAVORECT clip = r;
    clip.x = r.x + first;
    clip.right = r.x + last;
    ZAVOUTIL_EvalDimensions(&clip, 2);
    ZAVOCANVAS_SelectColor(d->canvas, ZAVOCOLOR_SetAlpha(contour, 0.2));
    double offset = 0;
    bool silent = false;
    if (st) {
        if (st->gain > 0)
            offset = 20.0 * std::log10(static_cast<double>(st->gain));
        else
            silent = true;
    }
    const _ZAVOSCALEAREA scale = rmsScale(d, c);
    const int32_t n = last - first + 1;
    float* xs = D->pointsX;
    float* ys = D->pointsY;
    for (int32_t i = first; i <= last; ++i) {
        const double level = silent ? kRmsSilence : D->levels[i] + offset;
        xs[2 + i - first] = static_cast<float>(r.x + i);
        ys[2 + i - first] = static_cast<float>(r.y) + static_cast<float>(ZAVOUTIL_ConvertValuetoDisplayY(&scale, level));
    }
    xs[0] = xs[1] = static_cast<float>(r.x + first - 1);
    ys[0] = static_cast<float>(r.y - 1);
    ys[1] = ys[2];
    xs[n + 2] = xs[n + 3] = static_cast<float>(r.x + last + 2);
    ys[n + 2] = ys[n + 1];
    ys[n + 3] = static_cast<float>(r.y - 1);
    ZAVOCANVAS_DrawPolygonToCache(d->canvas, &clip, xs, ys, n + 4, ZAVOCOLOR_SetAlpha(bgEnd, 0.96));
    ZAVOCANVAS_ClearDrawArea(d->canvas);
    return 1;
}

ZAVO_API int ZAVODRAW_DrawRmsFormWithGainChange(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    if (!d || !channel || !d->last) return 0;
    const FormStyle gainStyle{0, 0, 0.0f, d->last->gainChange};
    int ok = 1;
    for (const _ZAVOSELECTION* s = ZAVOSTATE_FirstSelection(d->last); s && first < last; s = s->next) {
        const int32_t sx = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(ZAVOSELECTION_GetBegin(d->document, s)));
        const int32_t ex = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(ZAVOSELECTION_GetEnd(d->document, s)));
        if (ex <= 0 || sx >= last) continue;
        if (first < sx) {
            ok &= ZAVODRAW_DrawRmsForm(d, channel, nullptr, first, sx, 0) ? 1 : 0;
            first = sx;
        }
        const int32_t e = std::min(ex, last);
        ok &= ZAVODRAW_DrawRmsForm(d, channel, AsStyle(&gainStyle), first, e, 0) ? 1 : 0;
        first = e;
    }
    if (first < last) ok &= ZAVODRAW_DrawRmsForm(d, channel, nullptr, first, last, 0) ? 1 : 0;
    return ok;
}

ZAVO_API int ZAVODRAW_DrawRmsFormWithVisualTools(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    auto* c = static_cast<DrawChannel*>(channel);
    if (!d || !c || !d->last) return 0;
    const _ZAVOTIMEBASE* tb = c->timeBase ? c->timeBase : d->mainTb;
    auto pos = [&](int32_t (*f)(void*, const _ZAVOTIMEBASE*)) { return f ? f(d, tb) : 0; };
    const _ZAVOVISUALTOOLS* tool = &d->last->vtParams;
    const int kind = ZAVOSTATE_VisualToolsKind(d->last);
    const bool pastedActive =
        kind == ZAVOVISUALTOOLS_VISUALPASTE &&
ZAVOVISUALTOOLS_IsLayerActive(tool, 2);
    static const FormStyle plain{0, 0, 0.0f, 1.0f}, dimmed{1, 0, 0.0f, 1.0f}, colour1{0, 1, 0.0f, 1.0f},
        colour3{0, 3, 0.0f, 1.0f}, faint{0, 0, 0.2f, 1.0f}, quarter{0, 0, 0.25f, 1.0f}, opaque{0, 0, 1.0f, 1.0f};
    const FormStyle* Q = pastedActive ? &faint : nullptr;
    int ok = 1;
    auto draw1 = [&](const FormStyle* s, int32_t a, int32_t b) {
        if (a < b) ok &= ZAVODRAW_DrawRmsForm(d, c, AsStyle(s), a, b, 0) ? 1 : 0;
    };
    const int32_t L = pos(ZAVODRAW_VisualToolsLeftPosition), R = pos(ZAVODRAW_VisualToolsRightPosition);
    int32_t h = first;
    if (first < L) {
        draw1(Q, first, std::min(last, L) - 1);
        h = std::min(last, L);
    }
    if (L >= last) return ok;
    const int32_t Rp = std::min(R, last);
    const int32_t PS = std::clamp(pos(ZAVODRAW_VisualToolsStartPastePosition), h, std::max(h, Rp));
    const int32_t PE = std::clamp(pos(ZAVODRAW_VisualToolsEndPastePosition), h, std::max(h, Rp));
    if (kind == 0 || kind > 8) {
        draw1(nullptr, h, last);
    } else if (kind != ZAVOVISUALTOOLS_VISUALPASTE) {
        draw1(nullptr, h, Rp - 1);
        draw1(nullptr, std::max(Rp, 0), last);
    } else if (pastedActive) {
        draw1(&faint, h, Rp - 1);
        const int32_t P0 = std::min(std::max(first, pos(ZAVODRAW_VisualToolsPastedSignalStartPosition)), last);
        const int32_t P1 = std::min(pos(ZAVODRAW_VisualToolsPastedSignalEndPosition), last);
        draw1(&colour3, P0, P1 - 1);
        draw1(&opaque, PS, PE);
        draw1(&quarter, std::max(Rp, 0), last);
    } else {
        draw1(&dimmed, h, Rp - 1);
        draw1(&plain, h, Rp - 1);
        draw1(&colour1, PS, PE);
        draw1(nullptr, std::max(Rp, 0), last);
    }
    return ok;
}

ZAVO_API int ZAVODRAW_FlushRmsForm(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    return d->canvas ? ZAVOCANVAS_DrawCachedPolygons(d->canvas) : 0;
}

ZAVO_API int ZAVODRAW_DrawRmsFormBackground(void* draw, void* channel, int, int) {
    DrawObject* d = Draw(draw);
    if (!d || !d->canvas) return 0;
    auto* c = channel ? static_cast<DrawChannel*>(channel) : &d->power;
    const _ZAVOSCALEAREA a = rmsScale(d, c);
    double L = 0;
    const double guide = d->last ? d->last->levelGuides : 0.0;
    if (d->last && !(d->last->drawOptions & kRmsGuidesHidden) && guide > 0 && std::isfinite(guide))
        L = 20.0 * std::log10(std::fabs(guide));
    const _ZAVORECT& r = a.area;
    return ZAVOCANVAS_DrawRMSColorBar(d->canvas, r.x, r.y, r.width, r.height, a.bottomValue - L, a.topValue - L);
}

} // extern "C"
