// Input and painting entries of the canvas widget, handed to the document's draw object; the
// neutral answers apply while the document has no draw object or no controller is built in.
#include <algorithm>

#include "document/view_internal.h"

using namespace zavo;

namespace {

// The draw object of a document that has a state and a signal; null otherwise.
void* ieReady(_ZAVOAUDIO* h) { return ViewSignal(h) ? h->draw : nullptr; }
bool ieNoWheel(_ZAVOAUDIO* h) { return (h->state->drawOptions & ZAVODRAWOPT_NO_WHEEL) != 0; }

} // namespace

extern "C" {

ZAVO_API int ZAVOAUDIO_MouseMove(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state) {
    return CallDraw(ieReady(h), ZAVOCONTROL_MouseMove, x, y, state);
}
ZAVO_API int ZAVOAUDIO_MouseDown(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state) {
    return CallDraw(ieReady(h), ZAVOCONTROL_MouseDown, x, y, state);
}
ZAVO_API int ZAVOAUDIO_MouseUp(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state) {
    return CallDraw(ieReady(h), ZAVOCONTROL_MouseUp, x, y, state);
}
ZAVO_API int ZAVOAUDIO_MouseDblClick(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state) {
    return CallDraw(ieReady(h), ZAVOCONTROL_MouseDblClick, x, y, state);
}
ZAVO_API int ZAVOAUDIO_MouseWheel(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state, double delta) {
    void* d = ieReady(h);
    if (!d) return 0;
    if (ieNoWheel(h)) return 1;
    if (!std::isfinite(delta)) return 0;
    return ZAVOCONTROL_MouseWheel ? ZAVOCONTROL_MouseWheel(d, x, y, TruncI32(delta), state) : 0;
}
ZAVO_API int ZAVOAUDIO_MouseHWheel(_ZAVOAUDIO* h, int32_t x, int32_t y, int32_t state, double delta) {
    void* d = ieReady(h);
    if (!d || !std::isfinite(delta)) return 0;
    return ZAVOCONTROL_MouseHWheel ? ZAVOCONTROL_MouseHWheel(d, x, y, delta, state) : 0;
}

static int ieGesture(_ZAVOAUDIO* h, int (*f)(void*, int32_t, int32_t, double), int32_t x, int32_t y, double scale) {
    void* d = ieReady(h);
    if (!d) return 0;
    if (ieNoWheel(h)) return 1;
    if (!std::isfinite(scale)) return 0;
    return f ? f(d, x, y, scale) : 0;
}
ZAVO_API int ZAVOAUDIO_ZoomGestureStarted(_ZAVOAUDIO* h, int32_t x, int32_t y, double scale) {
    return ieGesture(h, ZAVOCONTROL_ZoomGestureStarted, x, y, scale);
}
ZAVO_API int ZAVOAUDIO_ZoomGestureUpdated(_ZAVOAUDIO* h, int32_t x, int32_t y, double scale) {
    return ieGesture(h, ZAVOCONTROL_ZoomGestureUpdated, x, y, scale);
}
ZAVO_API int ZAVOAUDIO_ZoomGestureFinished(_ZAVOAUDIO* h, int32_t x, int32_t y, double scale) {
    return ieGesture(h, ZAVOCONTROL_ZoomGestureFinished, x, y, scale);
}

ZAVO_API int ZAVOAUDIO_KeyPress(_ZAVOAUDIO* h, int32_t key) {
    void* d = ieReady(h);
    return d && ZAVOCONTROL_KeyPress ? ZAVOCONTROL_KeyPress(d, key) : 1;
}
ZAVO_API int ZAVOAUDIO_AccKeyDownEx(_ZAVOAUDIO* h, int32_t keys, bool* consumed) {
    return CallDraw(ieReady(h), ZAVOCONTROL_AccKeyDownEx, keys, consumed);
}
ZAVO_API int ZAVOAUDIO_AccKeyUp(_ZAVOAUDIO* h, int32_t keys) {
    return CallDraw(ieReady(h), ZAVOCONTROL_AccKeyUp, keys);
}
ZAVO_API int ZAVOAUDIO_AccKeyClear(_ZAVOAUDIO* h) {
    return CallDraw(ieReady(h), ZAVOCONTROL_AccKeyClear);
}

ZAVO_API int ZAVOAUDIO_DragStarted(_ZAVOAUDIO* h) {
    if (!ViewSignal(h) || !ZAVOAUDIO_IsEditable(h)) return 0;
    return ZAVOCONTROL_DragEnter ? ZAVOCONTROL_DragEnter(h->draw) : 0;
}
ZAVO_API int ZAVOAUDIO_DragMove(_ZAVOAUDIO* h, int32_t x, int32_t y) {
    if (!ViewSignal(h)) return 0;
    return ZAVOCONTROL_DragMove ? ZAVOCONTROL_DragMove(h->draw, x, y) : 0;
}
ZAVO_API int ZAVOAUDIO_DragFinished(_ZAVOAUDIO* h) {
    if (!ViewSignal(h)) return 0;
    return ZAVOCONTROL_DragLeave ? ZAVOCONTROL_DragLeave(h->draw) : 0;
}
ZAVO_API int ZAVOAUDIO_MouseEnter(_ZAVOAUDIO* h) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_MouseEnter);
}
ZAVO_API int ZAVOAUDIO_MouseLeave(_ZAVOAUDIO* h) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_MouseLeave);
}
ZAVO_API int ZAVOAUDIO_MouseUpdate(_ZAVOAUDIO* h) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_MouseUpdate);
}
ZAVO_API uint64_t ZAVOAUDIO_HitTestAt(_ZAVOAUDIO* h, int32_t x, int32_t y, uint32_t flags, int64_t* out1,
                                      int64_t* out2) {
    return CallDraw(DrawOf(h), ZAVOCONTROL_HitTestAt, x, y, flags, out1, out2);
}
ZAVO_API int ZAVOAUDIO_ChannelOverPosition(_ZAVOAUDIO* h, int32_t x, int32_t y, bool byTrack) {
    void* d = ieReady(h);
    return d && ZAVOCONTROL_ChannelOverPosition ? ZAVOCONTROL_ChannelOverPosition(d, x, y, byTrack) : -1;
}
ZAVO_API _ZAVOPOINT ZAVOAUDIO_DragStartPosition(_ZAVOAUDIO* h) {
    void* d = ieReady(h);
    if (d && ZAVOCONTROL_DragStartPosition) return ZAVOCONTROL_DragStartPosition(d);
    return _ZAVOPOINT{134217728, 134217728};
}
ZAVO_API bool ZAVOAUDIO_IsDraggingSelection(_ZAVOAUDIO* h) {
    return CallDraw(ieReady(h), ZAVOCONTROL_IsDraggingSelection);
}
ZAVO_API _ZAVOSELECTION* ZAVOAUDIO_SelectionOverMouse(_ZAVOAUDIO* h) {
    return CallDraw(ieReady(h), ZAVOCONTROL_SelectionOverMouse);
}

// ---- Painting -------------------------------------------------------------------------------------

ZAVO_API bool ZAVOAUDIO_RedrawNeeded(_ZAVOCANVAS* canvas, _ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return false;
    void* d = h->draw;
    if (!d) return true;
    _ZAVOSTATE* s = h->state;
    ZAVOCONFIG_ApplyStateConfigurationEx(h, s, 0);
    if (s->flags & ZAVOSTATE_VISUAL_CHANGE_PENDING) return true;
    if (!ZAVODRAW_HasCanvas(d)) return true;
    if (!canvas) return false;
    int32_t w = 0, ht = 0;
    if (!ZAVOCANVAS_GetDimension(canvas, &w, &ht)) return true;
    // The stored size is raised to the layout's minimums: compare like with like, or a widget
    // below them would ask for a redraw forever.
    w = std::max(w, MinCanvasWidth(h));
    ht = std::max(ht, MinCanvasHeight(h));
    return w != s->canvasWidth || ht != s->canvasHeight;
}
ZAVO_API ReturnStatus ZAVOAUDIO_Redraw(_ZAVOAUDIO* h) {
    if (!ViewAlive(h)) return 0;
    return ZAVOSTATE_NotifyChanges(h, false, 0);
}
ZAVO_API ReturnStatus ZAVOAUDIO_PaintEx(_ZAVOAUDIO* h, void* painter, int32_t x, int32_t y, int32_t width,
                                        int32_t height, bool dim) {
    void* d = ieReady(h);
    return d ? ZAVODRAW_PaintEx(d, painter, x, y, width, height, dim) : 0;
}
ZAVO_API bool ZAVOAUDIO_GetOverlayRect(_ZAVOAUDIO* h, int kind, _ZAVORECT* out) {
    if (!ViewAlive(h)) return false;
    void* d = h->draw;
    if (d) return ZAVODRAW_GetOverlayRect(d, kind, out);
    if (out) *out = _ZAVORECT{0, 0, 0, 0, 0, 0};
    return false;
}

} // extern "C"
