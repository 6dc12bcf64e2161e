// The controller's record inside the draw object: reset and stop, settings, timers and the
// queries other parts of the engine ask about the interaction under way.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "control/control_internal.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_state.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_time.h"

using namespace zavo::render;

namespace zavo::control {

namespace {

void* qtCreate(int32_t firstDelay, int32_t interval, ZAVOTIMER_CALLBACK callback, void* user, bool fireOnKill) {
    return ZAVOTIMER_CreateDelayedTimerEx(firstDelay, interval, callback, user, fireOnKill);
}
int qtKill(void** timer) {
    auto* t = static_cast<ZAVO_QtTimer*>(*timer);
    const int r = ZAVOTIMER_KillTimer(&t);
    *timer = t;
    return r;
}
uint64_t qtNow() { return ZKUTILS_GetTimestamp(); }

constexpr TimerSeam kQtSeam{qtCreate, qtKill, qtNow};
const TimerSeam* gSeam = &kQtSeam;

bool hasAll(uint64_t code, uint64_t mask) { return (code & mask) == mask; }

// Queries that need the document to have an editor state.
ControlRecord* liveRecord(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || !d->document || !ZAVOAUDIO_HasState(d->document)) return nullptr;
    return &d->controller;
}

void readSettings(ControlSettings& s) {
    s.hoverTime = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.hovertime=[500]"));
    s.deactivateSelectionTime =
        static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.deactivateselectiontime=[500]"));
    s.mouseDownTime = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.mousedowntime=[200]"));
    s.temporaryZoomTime = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.temporaryzoomtime=[20]"));
    s.navigatorStep = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.mousedowntime=[20]") / 100.0;
    s.zoomByFactorSpeed = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.zoombyfactorspeed=[%f]", 0.3);
    s.selectingMinDistance =
        static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.selectingMinDistance=[2]"));
    s.selectingMinTime = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.selectingMinTime=[100]"));
    s.maxClickTime = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.maxClickTime=[500]"));
    s.scrollMarginPixel = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.scrollMarginPixel=[15]"));
    s.altTrackDebounce = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.alttrackdebounce=[800]"));
    s.alwaysAllowMasking = ZKSETTINGS_GetBoolEx(nullptr, "libzavo.draw.alwaysallowmasking=[0]") ? 1 : 0;
    s.autoscrollFloor = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.autoscrollFloor=[0.5]");
    s.autoscrollAccel = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.autoscrollAccel=[0.05]");
    s.autoscrollCeiling = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.autoscrollCeiling=[4.0]");
    s.autoscrollTickMs = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.autoscrollTickMs=[16]"));
    s.autoscrollCurve = static_cast<int32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.draw.autoscrollCurve=[0]"));
    s.autoscrollFullscreenFloor = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.autoscrollFullscreenFloor=[1.0]");
}

bool slidingSide(void* draw, const _ZAVOSELECTION* selection, uint64_t side) {
    DrawObject* d = Draw(draw);
    if (!d) return false;
    const ControlRecord& r = d->controller;
    if (r.action != ZAVOCONTROL_ACTION_SLIDINGSELECTION || !ZAVOSELECTION_Compare(r.grabbedSelection, selection))
        return false;
    return hasAll(r.pressed, oobjSLIDER | oobjSECONDPART | side) || hasAll(r.pressed, oobjBORDER | oobjFIRSTPART | side);
}

} // namespace

void SetTimerSeam(const TimerSeam* seam) { gSeam = seam ? seam : &kQtSeam; }
const TimerSeam& Timers() { return *gSeam; }

void KillTimer(void*& slot) {
    // The slot is emptied first: a callback fired by the kill may look at it.
    void* t = slot;
    slot = nullptr;
    if (t) gSeam->kill(&t);
}

void SendNotice(DrawObject* d, int kind, void* first, void* second) {
    if (!d || !d->document) return;
    ZKNOTIFY_DispatcherSendEventEx(ZAVOAUDIO_Dispatcher(d->document), 0, kind, first, second, 0);
}

ReturnStatus InteractionTimerFired(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    ControlRecord& r = d->controller;
    if (r.guard) return 1;
    r.guard = 1;
    KillTimer(r.interactionTimer);
    if (r.interacting) {
        r.interacting = 0;
        if (!ZAVOCONTROL_IsInteracting(d)) SendNotice(d, ZAVOCONTROL_INTERACTION_FINISHED, nullptr, nullptr);
    }
    r.guard = 0;
    return 1;
}

} // namespace zavo::control

using namespace zavo::control;

extern "C" {

ZAVO_API int ZAVOCONTROL_Stop(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    ControlRecord& r = d->controller;
    r.guard = 0;
    KillTimer(r.repeatTimer);
    KillTimer(r.hoverTimer);
    KillTimer(r.interactionTimer);
    KillTimer(r.tempZoomTimer);
    KillTimer(r.keyDebounceTimer);
    KillTimer(r.autoscrollTimer);
    r.interacting = 0;
    r.autoscrollMode = 0;
    r.autoscrollStep = nullptr;
    r.tempZoomHeld = 0;
    std::free(r.dragEntries);
    r.dragEntries = nullptr;
    r.dragCount = 0;
    std::free(r.dragWeights);
    r.dragWeights = nullptr;
    return 1;
}

ZAVO_API int ZAVOCONTROL_Reset(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return 0;
    ZAVOCONTROL_Stop(d);
    ControlRecord& r = d->controller;
    r.hovered = r.pressed = r.hoverStart = 0;
    r.pressX = r.pressY = 0;
    r.moveX = r.moveY = 0;
    r.hoverX = r.hoverY = 0;
    r.pointerSample = r.dragSample = 0;
    r.guard = 0;
    r.altX = r.altY = -1;
    r.keyDebounceTimer = nullptr;
    r.grabbedSelection = r.selectionUnderPointer = nullptr;
    r.lastSample = 0;
    r.repeatTimer = r.hoverTimer = nullptr;
    r.wheelCarry = r.hWheelCarry = 0;
    r.tempZoomHeld = 0;
    r.tempZoomSteps = 0;
    r.savedViewBegin = r.savedViewEnd = 0;
    r.tempZoomTimer = nullptr;
    r.interactionTimer = nullptr;
    r.action = 0;
    r.hoverFocusKept = 0;
    r.interacting = 0;
    r.heldKeys = 0;
    r.buttonState = 1;
    r.channelSpan = 0;
    r.pointerInside = 1;
    readSettings(r.settings);
    r.autoscrollTimer = nullptr;
    r.autoscrollMode = 0;
    r.autoscrollStep = nullptr;
    return 1;
}

ZAVO_API bool ZAVOCONTROL_IsInteracting(void* draw) {
    const ControlRecord* r = liveRecord(draw);
    return r && (r->interacting || r->action != 0);
}

ZAVO_API bool ZAVOCONTROL_IsSelecting(void* draw) {
    const ControlRecord* r = liveRecord(draw);
    if (!r) return false;
    if (r->buttonState != 1 && (r->pressed & (oobjAUDIOFORMCHANNEL | oobjCUSTOMTRACK | oobjPOWERAREA | oobjMARKERAREA)) &&
        (r->pressFlags & 0x20) && r->action == 0)
        return true;
    return r->action >= 1 && r->action <= 3;
}

ZAVO_API bool ZAVOCONTROL_IsSelectingOnCustomTrack(void* draw, int32_t* track) {
    const ControlRecord* r = liveRecord(draw);
    if (!r) return false;
    if (r->buttonState == 1 || !(r->pressed & oobjCUSTOMTRACK) || !(r->pressFlags & 0x20) ||
        (r->action != 0 && r->action != 1))
        return false;
    if (track) {
        const int32_t index = static_cast<int32_t>(r->pressed & oobjINDEX_MASK);
        if (r->pressed & oobjREGION) {
            const DrawObject* d = Draw(draw);
            // A record that is gone since the press names no track.
            *track = index < d->numVisibleRegions && d->visibleRegions ? d->visibleRegions[index].track : -1;
        } else {
            *track = index;
        }
    }
    return true;
}

ZAVO_API bool ZAVOCONTROL_IsDraggingSelection(void* draw) {
    const ControlRecord* r = liveRecord(draw);
    return r && r->action == ZAVOCONTROL_ACTION_DRAGGINGSELECTION;
}

ZAVO_API bool ZAVOCONTROL_IsGrabbingRegion(void* draw) {
    const ControlRecord* r = liveRecord(draw);
    return r && r->buttonState != 1 &&
           (r->action == ZAVOCONTROL_ACTION_REGIONMOVING ||
            (r->pressed & (oobjREGION | oobjREGIONLEFTBORDER | oobjREGIONRIGHTBORDER)) != 0);
}

ZAVO_API bool ZAVOCONTROL_IsMovingCursor(void* draw) {
    const ControlRecord* r = liveRecord(draw);
    return r && (r->action & ~ZAVOCONTROL_ACTION_AUTOSCROLL) == ZAVOCONTROL_ACTION_CURSORMOVING;
}

ZAVO_API bool ZAVOCONTROL_IsMovingPlayCursor(void* draw) {
    const ControlRecord* r = liveRecord(draw);
    return r && (r->action & ~ZAVOCONTROL_ACTION_AUTOSCROLL) == ZAVOCONTROL_ACTION_PLAYCURSORMOVING;
}

ZAVO_API bool ZAVOCONTROL_IsSlidingSelection(void* draw) {
    DrawObject* d = Draw(draw);
    return d && d->controller.action == ZAVOCONTROL_ACTION_SLIDINGSELECTION;
}

ZAVO_API bool ZAVOCONTROL_IsSlidingSelectionBegin(void* draw, const _ZAVOSELECTION* selection) {
    return slidingSide(draw, selection, oobjLEFTSIDE);
}

ZAVO_API bool ZAVOCONTROL_IsSlidingSelectionEnd(void* draw, const _ZAVOSELECTION* selection) {
    return slidingSide(draw, selection, oobjRIGHTSIDE);
}

ZAVO_API int64_t ZAVOCONTROL_GetSlidingSelectionSample(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d || d->controller.action != ZAVOCONTROL_ACTION_SLIDINGSELECTION) return -1;
    return d->controller.lastSample;
}

ZAVO_API int ZAVOCONTROL_ActiveArea(void* draw) {
    DrawObject* d = Draw(draw);
    return d ? static_cast<int>(d->controller.area) : 0;
}

ZAVO_API _ZAVOPOINT ZAVOCONTROL_DragStartPosition(void* draw) {
    DrawObject* d = Draw(draw);
    if (!d) return ZAVOUTIL_DefinePoint(0x8000000, 0x8000000);
    return ZAVOUTIL_DefinePoint(d->controller.pressX, d->controller.pressY);
}

ZAVO_API double ZAVOCONTROL_SampleDragWeight(int64_t s, int64_t lower, int64_t grabbed, int64_t upper) {
    if (s == grabbed) return 1.0;
    // Differences in long double: any 64-bit positions give a finite ratio.
    const long double pi = std::numbers::pi_v<long double>;
    long double t;
    if (s < grabbed) {
        if (lower == grabbed) return 1.0;
        t = (static_cast<long double>(s) - lower) / (static_cast<long double>(grabbed) - lower);
    } else {
        if (grabbed == upper) return 1.0;
        t = (static_cast<long double>(upper) - s) / (static_cast<long double>(upper) - grabbed);
    }
    return static_cast<double>((1.0L - std::cos(pi * t)) / 2.0L);
}

} // extern "C"
