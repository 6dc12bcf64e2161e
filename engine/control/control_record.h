// The interaction controller's record, kept inside each draw object, and the settings it reads.
#ifndef ZAVO_CONTROL_CONTROL_RECORD_H
#define ZAVO_CONTROL_CONTROL_RECORD_H

#include <cstdint>

#include "zavo/zavo_util.h"

typedef struct _ZAVOSELECTION _ZAVOSELECTION;
typedef struct _AUDIOREGION _AUDIOREGION;

namespace zavo::control {

// Values read from the settings store at every reset.
struct ControlSettings {
    int32_t hoverTime = 500;
    int32_t deactivateSelectionTime = 500;
    int32_t mouseDownTime = 200;
    int32_t temporaryZoomTime = 20;
    double navigatorStep = 0.2;
    double zoomByFactorSpeed = 0.3;
    int32_t selectingMinDistance = 2;
    int32_t selectingMinTime = 100;
    int32_t maxClickTime = 500;
    int32_t scrollMarginPixel = 15;
    int32_t altTrackDebounce = 800;
    uint8_t alwaysAllowMasking = 0;
    double autoscrollFloor = 0.5;
    double autoscrollAccel = 0.05;
    double autoscrollCeiling = 4.0;
    int32_t autoscrollTickMs = 16;
    int32_t autoscrollCurve = 0;
    double autoscrollFullscreenFloor = 1.0;
};

// One sample-drag entry: channel, sample and its value at the press.
struct DragEntry {
    int32_t channel;
    int64_t sample;
    float value;
};

// The on-wave tool rectangles of one pane in the order the hit test tries them.
enum VisualToolHitRect {
    kVtPasteResizeStart, kVtPasteResizeEnd, kVtStart, kVtEnd, kVtMove, kVtPastedMoveStart, kVtPastedMoveEnd,
    kVtGain, kVtGainInverted, kVtPastedGain, kVtPastedGainInverted,
    kVtFadeOutCurve, kVtFadeOutCurveInverted, kVtFadeInCurve, kVtFadeInCurveInverted,
    kVtPastedFadeOutCurve, kVtPastedFadeOutCurveInverted, kVtPastedFadeInCurve, kVtPastedFadeInCurveInverted,
    kVtFadeOutGrip, kVtFadeOutGripInverted, kVtFadeInGrip, kVtFadeInGripInverted,
    kVtPastedFadeOutGrip, kVtPastedFadeOutGripInverted, kVtPastedFadeInGrip, kVtPastedFadeInGripInverted,
    kVtRampCurve, kVtRampCurveInverted, kVtRampStartZone, kVtRampStartZoneInverted, kVtRampEndZone,
    kVtRampEndZoneInverted,
    kVtHitRects
};
struct VisualToolHit {
    _ZAVORECT area{};
    _ZAVORECT rects[kVtHitRects]{};
};

using AutoscrollStep = int (*)(void* draw, int64_t sample);

// What the hit test's loops look at first of a visible region, kept close together: its rectangle
// and the box around its markers-area controls (empty: x0 >= x1). Flags are not copied: the
// renderer updates them without rebuilding the table.
struct RegionHitRec {
    int32_t x, y, w, h;
    int64_t x0, y0, x1, y1;
};

// Column index of the visible-region table for the hit test: for every column bucket, the record
// positions (ascending) whose hit extents reach into it. Rebuilt when the table's version changes.
struct RegionIndex {
    uint64_t version = UINT64_MAX;
    const void* table = nullptr;
    int32_t count = -1;
    int64_t minX = 0, maxX = -1;
    int32_t shift = 0;
    int32_t buckets = 0;
    int32_t wide = 0;           // records over too many columns, seen by every column
    uint8_t usable = 0;
    int32_t* starts = nullptr;  // buckets + 1 offsets into ids; the wide list follows the buckets
    int32_t* ids = nullptr;
    RegionHitRec* hot = nullptr; // per record
    int64_t capacity = 0;       // int32 slots in the block behind starts
};

// Timers are opaque handles of the timer seam (see control_internal.h).
struct ControlRecord {
    uint8_t guard = 0;
    uint8_t dropActive = 0;
    uint8_t pinchActive = 0;
    int32_t altX = -1, altY = -1;
    void* keyDebounceTimer = nullptr;
    uint32_t area = 0;
    uint64_t hovered = 0;
    uint64_t pressed = 0;
    uint64_t hoverStart = 0;
    int32_t pressX = 0, pressY = 0;
    uint32_t moveFlags = 0;
    int32_t moveX = 0, moveY = 0;
    int32_t hoverX = 0, hoverY = 0;
    int64_t pointerSample = 0;
    int64_t hitSample = 0;
    int64_t dragSample = 0;
    int64_t pressHitSample = 0;
    int64_t pressViewBegin = 0, pressViewEnd = 0;
    double pressValue = 0;
    double pressSampleValue = 0;
    uint8_t pressSignalTime[64]{};
    int32_t undoMergeChannel = 0;
    int64_t undoMergeSample = 0;
    int64_t undoMergeTime = 0;
    void* undoMergeScript = nullptr;
    DragEntry* dragEntries = nullptr;
    float* dragWeights = nullptr;
    int32_t dragCount = 0;
    double scaledValue = 0;
    double sliderOffset = 0;
    int64_t anchorSample = 0;
    int64_t otherEndSample = 0;
    uint8_t grabbedActive = 0;
    int32_t grabbedTrack = 0;
    int64_t lastSample = 0;
    uint32_t pressFlags = 0;
    uint32_t heldKeys = 0;
    int32_t buttonState = 1;
    _ZAVOSELECTION* selectionUnderPointer = nullptr;
    _ZAVOSELECTION* grabbedSelection = nullptr;
    _AUDIOREGION* grabbedRegion = nullptr;
    void* repeatTimer = nullptr;
    void* hoverTimer = nullptr;
    int32_t wheelCarry = 0;
    int32_t hWheelCarry = 0;
    uint8_t tempZoomHeld = 0;
    int32_t tempZoomSteps = 0;
    int64_t tempZoomFocus = 0;
    int64_t savedViewBegin = 0, savedViewEnd = 0;
    int64_t animViewBegin = 0, animViewEnd = 0;
    void* tempZoomTimer = nullptr;
    void* interactionTimer = nullptr;
    int32_t action = 0;
    int32_t hoverFocusKept = 0;
    uint8_t interacting = 0;
    uint8_t channelSpan = 0;
    uint8_t pointerInside = 1;
    int64_t pressTime = 0;
    ControlSettings settings{};
    void* autoscrollTimer = nullptr;
    int32_t autoscrollMode = 0;
    int32_t autoscrollX = 0, autoscrollY = 0;
    uint32_t autoscrollFlags = 0;
    AutoscrollStep autoscrollStep = nullptr;
    RegionIndex regionIndex{};
};

} // namespace zavo::control

#endif
