// The five cursors of a document and the grid and zero-crossing navigation.
#include <algorithm>

#include "document/document_internal.h"

extern "C" {
// The document's renderer, which also carries its interaction controller.
__attribute__((weak)) void* ZAVOAUDIO_GetDrawObject(_ZAVOAUDIO* h);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_UpdatelControlsVisibility(_ZAVOAUDIO* h);
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ZoomEx2(_ZAVOAUDIO* h, int64_t begin, int64_t end, int flags, int what);
__attribute__((weak)) bool ZAVOCONTROL_IsMovingPlayCursor(void* draw);
}

using namespace zavo;

namespace {

bool valid(_ZAVOAUDIO* h) { return Alive(h) && h->signal && h->state; }

bool draggingPlayCursor(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_GetDrawObject || !ZAVOCONTROL_IsMovingPlayCursor) return false;
    void* c = ZAVOAUDIO_GetDrawObject(h);
    return c && ZAVOCONTROL_IsMovingPlayCursor(c);
}

// While a visual cut is open a position strictly inside it goes to its left boundary.
int64_t adjustForCut(_ZAVOSTATE* s, int64_t p) {
    if (s->visualToolKind == 8 && p > s->tools.left && p < s->tools.right) return s->tools.left;
    return p;
}

bool inside(int64_t p, int64_t n) { return p > 0 && p < n; }

// Remainder in 0 .. step - 1 for any sign.
int64_t floorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

int64_t gridStep(_ZAVOAUDIO* h, int64_t divisor, int64_t factor) {
    int64_t step = HorzScaleStep(h);
    if (step == -1) return -1;
    step = step * factor / divisor;
    return step > 0 ? step : 1;
}

int64_t nextOnGrid(_ZAVOAUDIO* h, int64_t p, int64_t step) {
    const int64_t offset = ZAVOAUDIO_GetHorizontalTimelineSampleOffset(h);
    return p + step - floorMod(p + offset + step, step);
}

int64_t prevOnGrid(_ZAVOAUDIO* h, int64_t p, int64_t step) {
    const int64_t offset = ZAVOAUDIO_GetHorizontalTimelineSampleOffset(h);
    const int64_t r = floorMod(p + offset - step, step);
    const int64_t q = r == 0 ? p - step : p - r;
    return q < 0 ? 0 : q;
}

int64_t setUserCursor(_ZAVOAUDIO* h, int index, int64_t p, int notice) {
    if (!valid(h)) return -1;
    ZavoCursor& c = h->state->cursors[index];
    if (!c.visible) return -1;
    const int64_t n = Length(h);
    p = std::clamp<int64_t>(p, 0, n);
    if (p == c.position) return 0;
    const int64_t old = c.position;
    c.position = c.second = p;
    c.updateFlag = 0;
    if (!(inside(old, n) && inside(p, n))) Send(h, ZAVOAUDIO_CURSOR_STATE_CHANGED);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    double t = SampleTime(h, p);
    Send(h, notice, &t);
    return old;
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOAUDIO_SetCursorPositionEx2(_ZAVOAUDIO* h, int i, int64_t p, uint32_t flags) {
    if (!valid(h) || i < 0 || i > 4) return 0;
    _ZAVOSTATE* s = h->state;
    p = std::clamp(p, ZAVOAUDIO_LimitedBegin(h), std::max(ZAVOAUDIO_LimitedBegin(h), ZAVOAUDIO_LimitedEnd(h)));
    p = adjustForCut(s, p);
    ZavoCursor& c = s->cursors[i];
    if (c.position == p && c.visible) return 1;
    const int64_t n = Length(h);
    const bool crossing = c.position <= 0 || p <= 0 || c.position >= n || p >= n;
    c.position = p;
    if (i != 0) c.second = p;
    c.positionChanged = true;
    c.visible = true;
    if (i == 0) {
        s->selecting.begin = s->selecting.end = SampleTime(h, p);
        s->highlightBegin = s->highlightEnd = -1;
        // Selecting no layer unselects an open visual tool.
        if (s->visualToolKind != 0) ZAVOAUDIO_SelectVisualToolsLayerEx(h, 0, true);
        if (crossing) Send(h, ZAVOAUDIO_CURSOR_STATE_CHANGED);
        double t = SampleTime(h, p);
        Send(h, ZAVOAUDIO_CURSOR_SET_POSITION, &t, nullptr, flags);
    }
    if (flags & 1) ZAVOSTATE_NotifyChanges(h, false, 0);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ChangeCursorPositionEx(_ZAVOAUDIO* h, int64_t p, uint32_t flags) {
    if (!valid(h)) return 0;
    const ReturnStatus ok = ZAVOAUDIO_SetCursorPositionEx2(h, 0, p, flags & ~1u);
    if (flags & 1) ZAVOSTATE_NotifyChanges(h, false, 0);
    double t = SampleTime(h, p);
    Send(h, ZAVOAUDIO_CURSOR_CHANGE_POSITION, &t, nullptr, flags);
    return ok;
}

ZAVO_API int64_t ZAVOAUDIO_GetCursorPositionEx(_ZAVOAUDIO* h, int i) {
    if (!valid(h) || i < 0 || i > 4) return -1;
    return h->state->cursors[i].position;
}
ZAVO_API int64_t ZAVOAUDIO_SelectionCursor(_ZAVOAUDIO* h) {
    if (!valid(h)) return -1;
    return h->state->selections.empty() ? -1 : h->state->cursors[0].position;
}
ZAVO_API double ZAVOAUDIO_GetDisplayTime(_ZAVOAUDIO* h) {
    if (!valid(h)) return -1.0;
    return SampleTime(h, h->state->cursors[0].position);
}
ZAVO_API bool ZAVOAUDIO_CursorPositionChanged(_ZAVOAUDIO* h) {
    return valid(h) && h->state->cursors[0].positionChanged;
}
ZAVO_API int64_t ZAVOAUDIO_GetCursorChangedPosition(_ZAVOAUDIO* h) {
    if (!valid(h)) return -1;
    h->state->cursors[0].positionChanged = false;
    return h->state->cursors[0].position;
}
ZAVO_API bool ZAVOAUDIO_CursorVisible(_ZAVOAUDIO* h) {
    if (!valid(h)) return false;
    const _ZAVOSTATE* s = h->state;
    return s->cursors[0].visible && s->viewBegin <= s->cursors[0].position && s->cursors[0].position <= s->viewEnd;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetSelectionCursorEx(_ZAVOAUDIO* h, int64_t p, uint32_t flags) {
    if (!valid(h) || h->state->cursors[0].visible) return 0;
    if (!ZAVOAUDIO_GetReadAccessEx(h, true)) return 0;
    bool onBorder = false;
    for (const auto& n : h->state->selections)
        if (TimeSample(h, n.begin) == p || TimeSample(h, n.end) == p) {
            onBorder = true;
            break;
        }
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (!onBorder) return 0;
    h->state->cursors[0].position = p;
    if (flags & 1) ZAVOSTATE_NotifyChanges(h, false, 0);
    double t = SampleTime(h, p);
    Send(h, ZAVOAUDIO_CURSOR_SET_POSITION, &t, nullptr, flags);
    return 1;
}

ZAVO_API bool ZAVOAUDIO_IsCursorVisible(_ZAVOAUDIO* h, int i) {
    if (!Alive(h) || !h->state || i < 0 || i > 4) return false;
    return h->state->cursors[i].visible;
}

static ReturnStatus setVisible(_ZAVOAUDIO* h, int i, bool on) {
    if (!valid(h) || i < 0 || i > 4) return 0;
    if (h->state->cursors[i].visible != on) {
        h->state->cursors[i].visible = on;
        if (ZAVOAUDIO_UpdatelControlsVisibility) ZAVOAUDIO_UpdatelControlsVisibility(h);
        ZAVOSTATE_NotifyChanges(h, false, 0);
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ShowCursor(_ZAVOAUDIO* h, int i) { return setVisible(h, i, true); }
ZAVO_API ReturnStatus ZAVOAUDIO_HideCursor(_ZAVOAUDIO* h, int i) { return setVisible(h, i, false); }

ZAVO_API int64_t ZAVOAUDIO_SetPlayCursorPosition(_ZAVOAUDIO* h, int64_t p) {
    return setUserCursor(h, 1, p, ZAVOAUDIO_PLAYCURSOR_CHANGE_POSITION);
}
ZAVO_API int64_t ZAVOAUDIO_SetInsertCursorPosition(_ZAVOAUDIO* h, int64_t p) {
    return setUserCursor(h, 3, p, ZAVOAUDIO_INSERT_CURSOR_SET_POSITION);
}
ZAVO_API int64_t ZAVOAUDIO_GetInsertCursorPosition(_ZAVOAUDIO* h) {
    if (!valid(h) || !h->state->cursors[3].visible) return -1;
    return h->state->cursors[3].position;
}

ZAVO_API int64_t ZAVOAUDIO_UpdatePlayCursorEx(_ZAVOAUDIO* h, int64_t p, int64_t vb, int64_t ve, uint8_t flag) {
    if (!valid(h) || draggingPlayCursor(h)) return -1;
    _ZAVOSTATE* s = h->state;
    const int64_t n = Length(h);
    if (s->visualToolKind == 8 && p >= s->tools.left) p += s->tools.right - s->tools.left;
    else p = std::min(p, n);
    ZavoCursor& c = s->cursors[1];
    if (c.position == p) return p;
    const int64_t old = c.position;
    c.position = c.second = p;
    c.updateFlag = flag;
    if (old <= 0 || p <= 0 || old >= n || p >= n) Send(h, ZAVOAUDIO_CURSOR_STATE_CHANGED);
    if (ZAVOAUDIO_ZoomEx2) ZAVOAUDIO_ZoomEx2(h, vb, ve, 0, 15);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return old;
}
ZAVO_API int64_t ZAVOAUDIO_UpdatePlayCursor(_ZAVOAUDIO* h, int64_t p, int64_t vb, int64_t ve) {
    return ZAVOAUDIO_UpdatePlayCursorEx(h, p, vb, ve, 0);
}

ZAVO_API int64_t ZAVOAUDIO_UpdatePlaySelectingEx(_ZAVOAUDIO* h, int64_t p, int64_t anchor, int64_t restart, int64_t,
                                                 int64_t vb, int64_t ve, uint8_t flag) {
    if (!valid(h) || draggingPlayCursor(h)) return -1;
    _ZAVOSTATE* s = h->state;
    p = std::min(p, Length(h));
    ZavoCursor& c = s->cursors[1];
    if (c.position == p) return p;
    const int64_t old = c.position;
    c.position = c.second = p;
    c.updateFlag = flag;
    if (s->selecting.begin != s->selecting.end) anchor = TimeSample(h, s->selecting.begin);
    else s->selectingKind = 1;
    if (p < anchor) {
        ZAVOAUDIO_CancelSelecting(h);
        s->selectingKind = 1;
        anchor = restart;
    }
    ZAVOAUDIO_UpdateSelecting(h, anchor, p);
    if (ZAVOAUDIO_ZoomEx2) ZAVOAUDIO_ZoomEx2(h, vb, ve, 0, 15);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return old;
}
ZAVO_API int64_t ZAVOAUDIO_UpdatePlaySelecting(_ZAVOAUDIO* h, int64_t p, int64_t anchor, int64_t restart,
                                               int64_t unused, int64_t vb, int64_t ve) {
    return ZAVOAUDIO_UpdatePlaySelectingEx(h, p, anchor, restart, unused, vb, ve, 0);
}

ZAVO_API int64_t ZAVOAUDIO_GetPlayCursorPosition(_ZAVOAUDIO* h) {
    return valid(h) ? h->state->cursors[1].position : -1;
}
ZAVO_API bool ZAVOAUDIO_PlayCursorVisible(_ZAVOAUDIO* h) { return ZAVOAUDIO_IsCursorVisible(h, 1); }
ZAVO_API bool ZAVOAUDIO_IsMovingPlayCursor(_ZAVOAUDIO* h) { return Alive(h) && draggingPlayCursor(h); }
ZAVO_API bool ZAVOAUDIO_IsMovingCursor(_ZAVOAUDIO* h) {
    return ZAVOAUDIO_IsCursorVisible(h, 1) && draggingPlayCursor(h);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetRecordPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h)) return 0;
    ZavoCursor& c = h->state->cursors[2];
    if (p < 0) {
        c.visible = false;
        c.position = c.second = -1;
        ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    } else if (c.second >= 0) {
        if (p != c.position) {
            c.position = p;
            ZAVOSTATE_NotifyChanges(h, false, 0);
        }
    } else {
        c.visible = true;
        c.position = c.second = p;
        ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    }
    return 1;
}
ZAVO_API int64_t ZAVOAUDIO_GetRecordPosition(_ZAVOAUDIO* h) {
    return valid(h) ? h->state->cursors[2].position - 1 : -1;
}

ZAVO_API int64_t ZAVOAUDIO_UpdateLinkedCursor(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h)) return -1;
    const int64_t n = Length(h);
    p = std::min(p, n);
    ZavoCursor& c = h->state->cursors[4];
    if (c.position == p) return p;
    const int64_t old = c.position;
    c.position = c.second = p;
    if (!(inside(old, n) && inside(p, n))) Send(h, ZAVOAUDIO_CURSOR_STATE_CHANGED);
    ZAVOSTATE_NotifyChanges(h, false, 0);
    return old;
}
ZAVO_API bool ZAVOAUDIO_LinkedCursorVisible(_ZAVOAUDIO* h) { return ZAVOAUDIO_IsCursorVisible(h, 4); }

ZAVO_API int64_t ZAVOAUDIO_GetNextPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h)) return -1;
    const int64_t step = gridStep(h, 10, 1);
    return step < 0 ? -1 : nextOnGrid(h, p, step);
}
ZAVO_API int64_t ZAVOAUDIO_GetPrevPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h)) return -1;
    const int64_t step = gridStep(h, 10, 1);
    return step < 0 ? -1 : prevOnGrid(h, p, step);
}
ZAVO_API int64_t ZAVOAUDIO_GetNextTickPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h)) return -1;
    const int64_t step = gridStep(h, 1, 2);
    return step < 0 ? -1 : nextOnGrid(h, p, step);
}
ZAVO_API int64_t ZAVOAUDIO_GetPrevTickPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h)) return -1;
    const int64_t step = gridStep(h, 1, 2);
    return step < 0 ? -1 : prevOnGrid(h, p, step);
}
ZAVO_API int64_t ZAVOAUDIO_GetNextZeroCrossingPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h) || !ZAVOAUDIO_GetDrawObject || !ZAVOAUDIO_GetDrawObject(h)) return -1;
    return AUDIOSIGNAL_GetNextZeroCrossing(h->signal, p);
}
ZAVO_API int64_t ZAVOAUDIO_GetPrevZeroCrossingPosition(_ZAVOAUDIO* h, int64_t p) {
    if (!valid(h) || !ZAVOAUDIO_GetDrawObject || !ZAVOAUDIO_GetDrawObject(h)) return -1;
    return AUDIOSIGNAL_GetPrevZeroCrossing(h->signal, p);
}

} // extern "C"
