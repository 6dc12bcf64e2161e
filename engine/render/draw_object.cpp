// The draw object of a document: creation, destruction, its configuration copy and the simple
// questions about it.
#include <algorithm>
#include <cmath>
#include <new>

#include "render/draw_internal.h"
#include "zavo/zavo_state.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;

namespace {

void joinWorker(DrawChannel& c) {
    if (c.worker) {
        ZKTHREAD_JoinThreadEx(c.worker, 0);
        c.worker = nullptr;
    }
}

} // namespace

extern "C" {

ZAVO_API void* ZAVODRAW_Create(_ZAVOAUDIO* h, _ZAVOCANVAS* canvas) {
    if (!h || !ZAVOAUDIO_GetAudioSignal(h)) return nullptr;
    _ZKMEMDESCR* mem = ZKMEM_CreateMemDescrEx("ZAVODRAW Memory", 0, 10);
    if (!mem) return nullptr;
    void* block = ZKMEM_NewEx(mem, sizeof(DrawObject), alignof(DrawObject));
    if (!block) {
        ZKMEM_DisposeMemDescr(mem);
        return nullptr;
    }
    auto* d = new (block) DrawObject();
    d->memory = mem;
    d->document = h;
    d->canvas = canvas;
    d->hscaleData = ZAVODRAW_CreateHorzScaleDisplayData(d);
    ZAVOCONTROL_Reset(d);
    d->numVisibleRegions = 0;
    d->mutex = MutexInit();
    d->drawing = 0;
    void* cfg = ZKMEM_NewEx(mem, sizeof(_ZAVODRAWCONFIG), 16);
    if (cfg) {
        d->config = new (cfg) _ZAVODRAWCONFIG{};
        ZAVOCONFIG_InitDrawConfig(d->config);
    }
    return d;
}

ZAVO_API ReturnStatus ZAVODRAW_Destroy(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->memory) return 0;
    ZAVOCONTROL_Stop(d);
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) joinWorker(d->channels[i]);
    joinWorker(d->power);
    ZAVODRAW_ReleaseVisibleRegions(d);
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (!c.data) continue;
        if (c.kind == ZAVODRAW_KIND_SPECTRAL) {
            ZAVODRAW_DestroySpectralFormDisplayData(d, c.data);
        } else {
            ZAVODRAW_DestroyWaveFormDisplayData(d, c.data);
        }
        c.data = nullptr;
    }
    if (d->power.kind == ZAVODRAW_KIND_RMS && d->power.data)
        ZAVODRAW_DestroyRmsFormDisplayData(d, d->power.data);
    d->power.data = nullptr;
    if (d->last && ZAVOSTATE_Destroy(d->last)) d->last = nullptr;
    if (d->mutex) MutexDestroy(d->mutex);
    d->mutex = nullptr;
    d->tag = 0;
    _ZKMEMDESCR* mem = d->memory;
    ZKMEM_DisposeMemDescr(mem);
    return 1;
}

ZAVO_API int ZAVODRAW_UpdateConfig(void* draw) {
    DrawObject* d = Draw(draw);
    return d && d->config ? ZAVOCONFIG_GetDrawConfig(d->config) : 0;
}

ZAVO_API void* ZAVODRAW_GetDrawConfig(void* draw) {
    DrawObject* d = Draw(draw);
    return d ? d->config : nullptr;
}

ZAVO_API int ZAVODRAW_LoadConfig(void) { return 1; }
ZAVO_API int ZAVODRAW_SaveConfig(void) { return 1; }

ZAVO_API int64_t ZAVODRAW_SizeInMemory(void* draw) {
    DrawObject* d = Draw(draw);
    return d ? ZKMEM_SizeInMemory(d->memory) : 0;
}

ZAVO_API bool ZAVODRAW_IsActive(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !d->last) return false;
    return ZAVOAUDIO_NumSamples(d->document) > 0 || !(d->last->drawOptions & 0x10000);
}

ZAVO_API int64_t ZAVODRAW_SamplesPerPixel(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->mainTb) return -1;
    const double step = d->mainTb->step;
    if (!(step >= 1.0)) return 1;
    return step >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(step);
}

ZAVO_API int ZAVODRAW_MinDrawWidth(void*, _ZAVOSTATE* state) {
    if (!state) return 0;
    return (state->drawOptions & 0x10) ? 30 : 86;
}

ZAVO_API int ZAVODRAW_MinDrawHeight(void* draw, _ZAVOSTATE* state) {
    DrawObject* d = Draw(draw);
    if (!d || !state) return 0;
    const uint64_t o = state->drawOptions;
    int64_t h = 0;
    if (o & 0x200) h += 35;
    if (o & 0x400) h += 35;
    if (!(o & 0x10)) h += 24;
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
        const DrawChannel& c = d->channels[i];
        if (c.visible && (c.kind == ZAVODRAW_KIND_WAVEFORM || c.kind == ZAVODRAW_KIND_SPECTRAL)) h += 10;
    }
    if (!(o & 0x80)) {
        for (int t = 0; t < kCustomTracks; ++t)
            if (state->tracks[t].shown) h += 1 + std::max(0, d->tracks[t].scale.area.height);
    }
    return static_cast<int>(std::min<int64_t>(h, kMaxDimension));
}

ZAVO_API int ZAVODRAW_ClearAudioFormProcessThreads(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i)
        if (d->channels[i].visible) joinWorker(d->channels[i]);
    return 1;
}

ZAVO_API int ZAVODRAW_ClearPowerFormProcessThreads(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    if (d->power.visible) joinWorker(d->power);
    return 1;
}

ZAVO_API bool ZAVODRAW_HasCanvas(void* draw) {
    DrawObject* d = Draw(draw);
    return d && d->canvas;
}

} // extern "C"
