// The controller's seams: timers and clock (replaceable by tests), the toolbar-configuration
// services it reaches through weak references, and the record behind a draw object.
#ifndef ZAVO_CONTROL_CONTROL_INTERNAL_H
#define ZAVO_CONTROL_CONTROL_INTERNAL_H

#include <cstdint>

#include "control/control_record.h"
#include "render/draw_internal.h"
#include "zavo/zavo_paint.h"

extern "C" {
// Toolbar configuration; absent until it is built in: no toolbar is then hit.
__attribute__((weak)) int ZAVOCONFIG_ToolbarKind(int slot);
__attribute__((weak)) int ZAVOCONFIG_NumToolbarControls(int toolbar);
__attribute__((weak)) int ZAVOCONFIG_ToolbarControl(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolControlType(int toolbar, int index);
__attribute__((weak)) bool ZAVOCONFIG_ToolControlIsSpacer(int toolbar, int index);
__attribute__((weak)) int ZAVOCONFIG_ToolControlMinWidth(int toolbar, int index);
__attribute__((weak)) int64_t ZAVOVISUALTOOLS_GetPastedLayerEndSample(_ZAVOAUDIO* h, const _ZAVOVISUALTOOLS* vt);
// Document query that may be absent: the editor state's toolbar flags answer instead.
__attribute__((weak)) bool ZAVOAUDIO_IsToolbarVisible(_ZAVOAUDIO* h, int slot);
}

namespace zavo::control {

// Timers and the millisecond clock. Every controller timer and time stamp goes through here, so
// a test can run the timers by hand and set the time.
struct TimerSeam {
    void* (*create)(int32_t firstDelay, int32_t interval, ZAVOTIMER_CALLBACK callback, void* user, bool fireOnKill);
    int (*kill)(void** timer);
    uint64_t (*now)();
};
// Installs a seam (null: the Qt timers and the monotonic clock).
ZAVO_API void SetTimerSeam(const TimerSeam* seam);
ZAVO_API const TimerSeam& Timers();

// Kills a timer slot through the seam (fire-on-kill timers that never fired fire now).
void KillTimer(void*& slot);

inline ControlRecord* Record(render::DrawObject* d) { return d ? &d->controller : nullptr; }

// Sends a controller notice through the document's dispatcher.
void SendNotice(render::DrawObject* d, int kind, void* first, void* second);

// The interaction timer's callback (end of a wheel interaction).
ZAVO_API ReturnStatus InteractionTimerFired(void* draw);

// Exported for the tests: the hit test, with the column index of the visible regions or with plain list scans.
ZAVO_API uint64_t HitTest(render::DrawObject* d, int32_t x, int32_t y, uint32_t modifiers, _ZAVOSELECTION** selectionOut,
                 int64_t* sampleOut, bool useIndex);

} // namespace zavo::control

#endif
