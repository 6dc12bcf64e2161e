// A small stand-in for the renderer's tool layer: strong definitions of the weak functions the
// document engine calls, enough for crossfades, fades, ducking and cuts. Included by one program
// only (linked with -rdynamic so the library sees them).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zavo/zavo.h"

namespace fakelayer {
using VT = _ZAVOVISUALTOOLS;
inline double max0(double v) { return v < 0 ? 0.0 : v; }
inline _ZKCURVE plain(int type) { return _ZKCURVE{type, nullptr, nullptr}; }
inline double duration(_ZAVOAUDIO* h) { return ZAVOAUDIO_SampleToTime(h, ZAVOAUDIO_NumSamples(h)); }
inline void place(VT* vt, double p, double d) {
    vt->position = p;
    vt->duration = d;
}
} // namespace fakelayer

extern "C" {
using fakelayer::VT;

int ZAVOVISUALTOOLS_Clear(VT* vt) {
    *vt = VT{};
    vt->gainFactor = 1.0;
    vt->rampEndGain = 1.0;
    return 1;
}
int ZAVOVISUALTOOLS_GetKind(const VT* vt) { return vt ? static_cast<int>(vt->kind) : 0; }
int ZAVOVISUALTOOLS_GetActiveLayers(const VT* vt) { return static_cast<int>(vt->layers & 3u); }
double ZAVOVISUALTOOLS_GetGainFactor(const VT* vt) { return vt->gainFactor; }

double ZAVOVISUALTOOLS_GetLeftBoundary(const VT* vt) {
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return fakelayer::max0(P + D / 2);
    case 2: return fakelayer::max0(P - D / 2);
    case 4: return fakelayer::max0(P + D);
    default: return fakelayer::max0(P);
    }
}
double ZAVOVISUALTOOLS_GetRightBoundary(const VT* vt) {
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return P - D / 2;
    case 2: return P + D / 2;
    case 4: return P;
    case 8: return P + D;
    default: return P + D;
    }
}
double ZAVOVISUALTOOLS_GetCenter(const VT* vt) {
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return P - D / 2;
    case 2: return P;
    default: return P + D / 2;
    }
}
double ZAVOVISUALTOOLS_GetPosition(const VT* vt) {
    const double P = vt->position, D = vt->duration;
    switch (vt->kind) {
    case 1: return P - D / 2;
    case 4: return P + D;
    default: return P;
    }
}
double ZAVOVISUALTOOLS_GetDuration(const VT* vt) { return std::fabs(vt->duration); }
double ZAVOVISUALTOOLS_GetFadeOutDuration(const VT* vt) {
    switch (vt->kind) {
    case 1:
    case 4: return std::fabs(vt->duration);
    case 2: return std::fabs(vt->duration / 2);
    case 5:
    case 6: return vt->fadeOutShare * vt->duration;
    default: return 0.0;
    }
}
double ZAVOVISUALTOOLS_GetFadeInDuration(const VT* vt) {
    switch (vt->kind) {
    case 1:
    case 3: return std::fabs(vt->duration);
    case 2: return std::fabs(vt->duration / 2);
    case 5:
    case 6: return (vt->syncCurves ? vt->fadeOutShare : vt->fadeInShare) * vt->duration;
    default: return 0.0;
    }
}
const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeOutCurve(const VT* vt) { return &vt->fadeOutCurve; }
const _ZKCURVE* ZAVOVISUALTOOLS_GetFadeInCurve(const VT* vt) { return &vt->fadeInCurve; }

int64_t ZAVOVISUALTOOLS_GetLeftBoundarySample(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetLeftBoundary(vt));
}
int64_t ZAVOVISUALTOOLS_GetRightBoundarySample(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetRightBoundary(vt));
}
int64_t ZAVOVISUALTOOLS_GetCenterSample(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetCenter(vt));
}
int64_t ZAVOVISUALTOOLS_GetPositionSample(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetPosition(vt));
}
int64_t ZAVOVISUALTOOLS_GetNumSamples(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetDuration(vt));
}
int64_t ZAVOVISUALTOOLS_GetExtendedNumSamples(_ZAVOAUDIO* h, const VT* vt) {
    return (vt->kind == 1 ? 2 : 1) * ZAVOVISUALTOOLS_GetNumSamples(h, vt);
}
int64_t ZAVOVISUALTOOLS_GetFadeOutNumSamples(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetFadeOutDuration(vt));
}
int64_t ZAVOVISUALTOOLS_GetFadeInNumSamples(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, ZAVOVISUALTOOLS_GetFadeInDuration(vt));
}

int ZAVOVISUALTOOLS_InitializeCrossfadeParameters(_ZAVOAUDIO*, VT* vt, int fo, int fi, bool sync, double x,
                                                  double d) {
    vt->kind = 1;
    vt->fadeOutCurve = fakelayer::plain(fo);
    vt->fadeInCurve = fakelayer::plain(fi);
    vt->syncCurves = sync;
    fakelayer::place(vt, x + d / 2, d);
    return 1;
}
int ZAVOVISUALTOOLS_InitializeFadeInParameters(_ZAVOAUDIO*, VT* vt, int curve, double x, double d) {
    vt->kind = 3;
    vt->fadeInCurve = fakelayer::plain(curve);
    fakelayer::place(vt, x, d);
    return 1;
}
int ZAVOVISUALTOOLS_InitializeFadeOutParameters(_ZAVOAUDIO*, VT* vt, int curve, double x, double d) {
    vt->kind = 4;
    vt->fadeOutCurve = fakelayer::plain(curve);
    fakelayer::place(vt, x, d);
    return 1;
}
int ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(_ZAVOAUDIO*, VT* vt, int fo, int fi, bool sync, double x,
                                                     double d, double gain, double fadeOut, double fadeIn) {
    vt->kind = 5;
    vt->fadeOutCurve = fakelayer::plain(fo);
    vt->fadeInCurve = fakelayer::plain(fi);
    vt->syncCurves = sync;
    vt->gainFactor = gain;
    vt->fadeOutShare = d > 0 ? fadeOut / d : 0;
    vt->fadeInShare = d > 0 ? fadeIn / d : 0;
    fakelayer::place(vt, x, d);
    return 1;
}
int ZAVOVISUALTOOLS_InitializeVisualCutParameters(_ZAVOAUDIO*, VT* vt, int action, double x, double d, double pre,
                                                  double post) {
    vt->kind = 8;
    vt->action = static_cast<uint32_t>(action);
    vt->previewPreRoll = pre;
    vt->previewPostRoll = post;
    fakelayer::place(vt, x, d);
    return 1;
}
int ZAVOVISUALTOOLS_InitializeVisualPasteParameters(_ZAVOAUDIO*, VT* vt, int fadeIn, int fadeOut, bool sync,
                                                   double offset, double duration, double gain, double fadeInLength,
                                                   double fadeOutLength) {
    vt->kind = 6;
    vt->pastedFadeInCurve = fakelayer::plain(fadeIn);
    vt->pastedFadeOutCurve = fakelayer::plain(fadeOut);
    vt->pastedSyncCurves = sync;
    vt->pasteOffset = offset;
    vt->pastedDuration = duration;
    vt->pastedGainFactor = gain;
    vt->pastedFadeInShare = duration > 0 ? fadeInLength / duration : 0;
    vt->pastedFadeOutShare = duration > 0 ? fadeOutLength / duration : 0;
    return 1;
}
double ZAVOVISUALTOOLS_GetPastedGainFactor(const VT* vt) { return vt->pastedGainFactor; }
int64_t ZAVOVISUALTOOLS_GetStartPasteSample(_ZAVOAUDIO* h, const VT* vt) {
    return ZAVOAUDIO_TimeToSample(h, vt->position + vt->pasteOffset);
}
int ZAVOVISUALTOOLS_SetLayerSelected(_ZAVOAUDIO*, VT* vt, int mask) {
    const uint32_t m = static_cast<uint32_t>(mask & 3) << 2;
    if ((vt->layers & 0xCu) == m) return 0;
    vt->layers = m ? (vt->layers | m) : (vt->layers & ~0xCu);
    return 1;
}
int ZAVOVISUALTOOLS_SetDuration(_ZAVOAUDIO*, VT* vt, double d) {
    if (vt->kind == 0) return 0;
    fakelayer::place(vt, vt->position, d);
    return 1;
}
int ZAVOVISUALTOOLS_SetLeftBoundary(_ZAVOAUDIO*, VT* vt, double x) {
    const double x1 = fakelayer::max0(x), c = x1 - ZAVOVISUALTOOLS_GetLeftBoundary(vt);
    if (vt->kind == 1) fakelayer::place(vt, vt->position + c / 2, vt->duration + c);
    else if (vt->kind == 3) fakelayer::place(vt, x1, vt->duration - c);
    else return 0;
    return 1;
}
int ZAVOVISUALTOOLS_SetCenter(_ZAVOAUDIO* h, VT* vt, double x) {
    if (vt->kind == 0 || vt->kind > 8) return 0;
    if (vt->kind <= 4) fakelayer::place(vt, x, vt->duration);
    else fakelayer::place(vt, std::min(x - vt->duration / 2, fakelayer::duration(h)), fakelayer::max0(vt->duration));
    return 1;
}
}
