// Helpers of the view, draw-option and input sources, and the renderer and controller services
// they reach through weak references (absent until those parts are built in).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "document/document_internal.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_config_apply.h"
#include "zavo/zavo_draw.h"

extern "C" {
// Renderer: draw object and layout.
__attribute__((weak)) double ZAVODRAW_EditControlSliderValue(void* draw, int toolbar, int control, int32_t x);
__attribute__((weak)) int64_t ZAVODRAW_GetHorzScaleStep(void* draw);
// Layout seams over the draw object: the audio display area, the navigator (false when the
// layout has none), the number of area records and each record's rectangle, vertical scale,
// scale area and reference converter; whether the draw object has a canvas yet.
__attribute__((weak)) ZAVOAUDIO_REFCONVERTER ZAVODRAW_GetAreaRefConverter(void* draw, int index);

// Interaction controller.
__attribute__((weak)) int ZAVOCONTROL_MouseMove(void* draw, int32_t x, int32_t y, int32_t state);
__attribute__((weak)) int ZAVOCONTROL_MouseDown(void* draw, int32_t x, int32_t y, int32_t state);
__attribute__((weak)) int ZAVOCONTROL_MouseUp(void* draw, int32_t x, int32_t y, int32_t state);
__attribute__((weak)) int ZAVOCONTROL_MouseDblClick(void* draw, int32_t x, int32_t y, int32_t state);
__attribute__((weak)) int ZAVOCONTROL_MouseWheel(void* draw, int32_t x, int32_t y, int32_t delta, int32_t state);
__attribute__((weak)) int ZAVOCONTROL_MouseHWheel(void* draw, int32_t x, int32_t y, double delta, int32_t state);
__attribute__((weak)) int ZAVOCONTROL_ZoomGestureStarted(void* draw, int32_t x, int32_t y, double scale);
__attribute__((weak)) int ZAVOCONTROL_ZoomGestureUpdated(void* draw, int32_t x, int32_t y, double scale);
__attribute__((weak)) int ZAVOCONTROL_ZoomGestureFinished(void* draw, int32_t x, int32_t y, double scale);
__attribute__((weak)) int ZAVOCONTROL_KeyPress(void* draw, int32_t key);
__attribute__((weak)) int ZAVOCONTROL_AccKeyDownEx(void* draw, int32_t keys, bool* consumed);
__attribute__((weak)) int ZAVOCONTROL_AccKeyUp(void* draw, int32_t keys);
__attribute__((weak)) int ZAVOCONTROL_AccKeyClear(void* draw);
__attribute__((weak)) int ZAVOCONTROL_DragEnter(void* draw);
__attribute__((weak)) int ZAVOCONTROL_DragMove(void* draw, int32_t x, int32_t y);
__attribute__((weak)) int ZAVOCONTROL_DragLeave(void* draw);
__attribute__((weak)) int ZAVOCONTROL_MouseEnter(void* draw);
__attribute__((weak)) int ZAVOCONTROL_MouseLeave(void* draw);
__attribute__((weak)) int ZAVOCONTROL_MouseUpdate(void* draw);
__attribute__((weak)) uint64_t ZAVOCONTROL_HitTestAt(void* draw, int32_t x, int32_t y, uint32_t flags, int64_t* out1,
                                                     int64_t* out2);
__attribute__((weak)) int ZAVOCONTROL_ChannelOverPosition(void* draw, int32_t x, int32_t y, bool byTrack);
__attribute__((weak)) _ZAVOPOINT ZAVOCONTROL_DragStartPosition(void* draw);
__attribute__((weak)) bool ZAVOCONTROL_IsDraggingSelection(void* draw);
__attribute__((weak)) _ZAVOSELECTION* ZAVOCONTROL_SelectionOverMouse(void* draw);
__attribute__((weak)) int ZAVOCONTROL_ActiveArea(void* draw);
__attribute__((weak)) int ZAVOCONTROL_StartTemporaryZoomIn(void* draw);
__attribute__((weak)) int ZAVOCONTROL_StopTemporaryZoomIn(void* draw);

}

namespace zavo {

// Saturating int64 arithmetic.
inline int64_t SatAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}
inline int64_t SatSub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}
// A double truncated toward zero into int64 (NaN gives 0, the ends saturate).
inline int64_t TruncI64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547748e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}
inline int32_t TruncI32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The pixel grid's arithmetic: a sample to its column (left of the origin rounds away from it),
// a column to its sample before the clamp. Kept here so a plain loop can repeat it exactly.
inline int32_t GridPixel(const ZavoMapGrid& g, int64_t sample) {
    const double d = static_cast<double>(sample) - g.origin;
    if (d < 0) return TruncI32(-std::trunc(-d / g.spp) - 1);
    return TruncI32(std::trunc(d / g.spp) - g.half);
}
inline double GridSample(const ZavoMapGrid& g, int32_t x) { return g.origin + g.spp * (static_cast<double>(x) + g.half); }

// The handle with a state (the view may be disabled).
inline bool ViewAlive(_ZAVOAUDIO* h) { return Alive(h) && h->state; }
inline bool ViewSignal(_ZAVOAUDIO* h) { return ViewAlive(h) && h->signal; }
// The document's draw object, null while none is made.
inline void* DrawOf(_ZAVOAUDIO* h) { return ViewAlive(h) ? h->draw : nullptr; }
// Makes the draw object when the renderer is built in and the document has a signal.
void* EnsureDrawObject(_ZAVOAUDIO* h, _ZAVOCANVAS* canvas);
void DestroyDrawObject(_ZAVOAUDIO* h);
// Minimum canvas sizes for the state's options (the renderer's when built in).
int32_t MinCanvasWidth(_ZAVOAUDIO* h);
int32_t MinCanvasHeight(_ZAVOAUDIO* h);
// Raises the canvas size to the minimums; true when it changed.
bool RaiseCanvasToMinimums(_ZAVOAUDIO* h);
// Resets limits, view, vertical and spectral ranges of a new or reloaded signal (no events).
void ResetViewOfSignal(_ZAVOAUDIO* h);
// Notifies the state change when the low bit of notify is set.
inline void NotifyIf(_ZAVOAUDIO* h, int notify, uint32_t mask = 0) {
    if (notify & 1) ZAVOSTATE_NotifyChanges(h, false, mask);
}

} // namespace zavo
