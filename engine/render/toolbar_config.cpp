// The process-wide table of on-canvas toolbars: slots, their settings and controls, the queries of
// layout, drawing and the controller, the locked flags in the settings, and the values of the
// controls that show editor-state values.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "document/state_internal.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_toolbars.h"
#include "zavo/zavo_util.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

namespace tbconfig {
namespace {

constexpr int kSlots = ZAVOTOOLBAR_SLOTS;
constexpr int kMaxControls = ZAVOTOOLBAR_MAX_CONTROLS;
constexpr int kMaxControlId = 108;

enum : int32_t {
    kFlagFill = 0x1,
    kFlagPartial = 0x2,
    kFlagSaveOverlay = 0x4,
    kFlagLocked = 0x8,
    kFlagMinimal = 0x10,
};

enum : int32_t {
    kTypeLocker = 1,
    kTypeButton = 2,
    kTypeToggle = 3,
    kTypeDrag = 4,
    kTypeSlider = 5,
    kTypeTimed = 6,
    kTypeTextButton = 7,
    kTypeTextEdit = 8,
    kTypeTimeEdit = 9,
    kTypeDurationEdit = 10,
    kTypeTextLabel = 11,
    kTypeTextToggle = 12,
    kTypeGrip = 13,
    kTypeIcon = 14,
    kTypeJoinedSpace = 15,
    kTypeSplitSpace = 16,
};

struct TbControl {
    int32_t id = 0;
    int32_t type = 0;
    int32_t alignment = 0;
    int32_t action = 0;
    int32_t width = -1;
    int32_t minWidth = -1;
    void* model = nullptr;
    const char* label = nullptr;
    float opacity = 1.0f;
};

struct TbSlot {
    int32_t kind = 0;
    const char* name = nullptr;
    int32_t orientation = 0;
    int32_t alignment = 0;
    int32_t flags = 0;
    std::array<TbControl, kMaxControls> controls{};
    int32_t count = 0;
    int32_t controlWidth = 21;
    int32_t controlHeight = 21;
    int padding[4] = {3, 4, 2, 4}; // top, right, bottom, left
    int margin[4] = {8, 8, 8, 8};
    int32_t distance = 6;
    int32_t proxy = 0;
};

std::array<TbSlot, kSlots> g_table{};

TbSlot* AnySlot(int toolbar) {
    return toolbar >= 0 && toolbar < kSlots ? &g_table[static_cast<size_t>(toolbar)] : nullptr;
}

TbSlot* Used(int toolbar) {
    TbSlot* s = AnySlot(toolbar);
    return s && s->kind != 0 ? s : nullptr;
}

const TbControl* ControlAt(int toolbar, int index) {
    const TbSlot* s = Used(toolbar);
    if (!s || index < 0 || index >= s->count) return nullptr;
    return &s->controls[static_cast<size_t>(index)];
}

int FindControl(const TbSlot& s, int id) {
    for (int i = 0; i < s.count; ++i)
        if (s.controls[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

bool RemoveControl(TbSlot& s, int id) {
    const int i = FindControl(s, id);
    if (i < 0) return false;
    std::move(s.controls.begin() + i + 1, s.controls.begin() + s.count, s.controls.begin() + i);
    --s.count;
    TbControl& freed = s.controls[static_cast<size_t>(s.count)];
    freed.id = 0;
    freed.type = 0;
    return true;
}

// Appends a control made by one of the constructors; same-id controls are replaced unless
// several may coexist (fixed spaces).
int AddControl(int toolbar, const TbControl& c, bool unique) {
    TbSlot* s = Used(toolbar);
    if (!s || c.id < 0 || c.id > kMaxControlId || s->count >= kMaxControls) return 0;
    if (unique) RemoveControl(*s, c.id);
    s->controls[static_cast<size_t>(s->count++)] = c;
    if (s->orientation == 1 && c.id != ZAVOTOOLCONTROL_FLEXIBLE_SPACE &&
        c.id != ZAVOTOOLCONTROL_FIXED_SPACE) {
        const int32_t w = c.type == kTypeSlider ? c.minWidth : c.width;
        s->controlWidth = std::max(s->controlWidth, w);
    }
    return 1;
}

TbControl Make(int id, int type) {
    TbControl c;
    c.id = id;
    c.type = type;
    return c;
}

TbControl MakeSized(int id, int type, int width) {
    TbControl c = Make(id, type);
    c.width = width;
    c.minWidth = width;
    return c;
}

const char* Intern(const char* text) {
    return text ? GetBString(text, 1) : nullptr;
}

int SetFlag(int toolbar, int32_t bit, int on) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    if (on & 0xFF)
        s->flags |= bit;
    else
        s->flags &= ~bit;
    return 1;
}

int Flag(int toolbar, int32_t bit) {
    const TbSlot* s = Used(toolbar);
    return s && (s->flags & bit) ? 1 : 0;
}

int ControlWidth(const TbSlot& s, const TbControl& c) {
    if (c.id == ZAVOTOOLCONTROL_FLEXIBLE_SPACE || c.width > 0) return c.width;
    return s.controlWidth;
}

// The four sides, each kept when its new value is negative.
void SetSides(int* sides, int top, int right, int bottom, int left) {
    const int v[4] = {top, right, bottom, left};
    for (int i = 0; i < 4; ++i)
        if (v[i] >= 0) sides[i] = v[i];
}

// A settings key must not be split by "=" inside the prefix or the name.
bool KeyPartOk(const char* text) {
    return text && *text && !std::strchr(text, '=');
}

// The locked flags are kept for the toolbars that hold a locker of their own.
template <typename F> void ForEachLockerToolbar(const char* prefix, F&& f) {
    const char* p = prefix ? prefix : "libzavo";
    if (!KeyPartOk(p)) return;
    for (int t = 1; t < kSlots; ++t) {
        const TbSlot* s = Used(t);
        if (!s || FindControl(*s, ZAVOTOOLCONTROL_LOCKER) < 0) continue;
        const char* name = ZAVOCONFIG_ToolbarName(t);
        if (KeyPartOk(name)) f(t, p, name);
    }
}

// "%+4.2f" of a gain in decibels, written without regard to the process locale.
void FormatGain(double db, char* buffer, int size) {
    char text[48];
    char* at = text;
    if (!std::signbit(db) || db == 0.0) *at++ = '+';
    if (db == 0.0) db = 0.0; // no "-0.00"
    const auto r = std::to_chars(at, text + sizeof(text) - 4, db, std::chars_format::fixed, 2);
    at = r.ec == std::errc() ? r.ptr : at;
    std::memcpy(at, " dB", 4);
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

int AddEdit(int toolbar, int control, int type, int action, int width, void* model) {
    TbControl c = MakeSized(control, type, width);
    c.action = action;
    c.model = model;
    return AddControl(toolbar, c, true);
}

} // namespace

// The exported entries live in this namespace so that its file-local helpers stay private.
extern "C" {

ZAVO_API int ZAVOCONFIG_AddToolbar(int toolbar, int kind, int orientation, int alignment) {
    TbSlot* s = AnySlot(toolbar);
    if (!s) return 0;
    if (s->kind != 0) {
        ZKDEBUG_Warning(0, "Add a already existing toolbar (%d)!", toolbar);
        return 0;
    }
    s->kind = kind;
    s->name = nullptr;
    s->orientation = orientation;
    s->alignment = alignment;
    s->flags = 0;
    s->count = 0;
    s->controlWidth = 21;
    s->controlHeight = 21;
    SetSides(s->padding, 3, 4, 2, 4);
    SetSides(s->margin, 8, 8, 8, 8);
    s->distance = orientation == 0 ? 6 : 3;
    s->proxy = 0;
    return 1;
}

ZAVO_API int ZAVOCONFIG_RemoveToolbar(int toolbar) {
    TbSlot* s = Used(toolbar);
    if (!s) {
        ZKDEBUG_Warning(0, "Removing an invalid toolbar (%d)!", toolbar);
        return 0;
    }
    s->kind = 0;
    s->alignment = 0;
    s->count = 0;
    return 1;
}

ZAVO_API int ZAVOCONFIG_ClearToolContols(void) {
    for (TbSlot& s : g_table)
        s = TbSlot{};
    return 1;
}

ZAVO_API int ZAVOTOOLCONTROLS_Initialize(void) {
    return ZAVOCONFIG_ResetToolContols();
}

ZAVO_API void ZAVOTOOLCONTROLS_Finalize(void) {}

ZAVO_API int ZAVOCONFIG_SetToolbarName(int toolbar, const char* name) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->name = Intern(name);
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarControlSize(int toolbar, int width, int height) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->controlWidth = width;
    s->controlHeight = height;
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarControlsHeight(int toolbar, int height) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->controlHeight = height;
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarPadding(int toolbar, int top, int right, int bottom, int left) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    SetSides(s->padding, top, right, bottom, left);
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarMargin(int toolbar, int top, int right, int bottom, int left) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    SetSides(s->margin, top, right, bottom, left);
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarControlsDistance(int toolbar, int distance) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->distance = distance;
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarOrientation(int toolbar, int orientation) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->orientation = orientation;
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarAlignment(int toolbar, int alignment) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->alignment = alignment;
    return 1;
}

ZAVO_API int ZAVOCONFIG_SetToolbarFillBackground(int toolbar, int on) {
    return SetFlag(toolbar, kFlagFill, on);
}
ZAVO_API int ZAVOCONFIG_SetToolbarAllowPartial(int toolbar, int on) {
    return SetFlag(toolbar, kFlagPartial, on);
}
ZAVO_API int ZAVOCONFIG_SetToolbarSaveOverlay(int toolbar, int on) {
    return SetFlag(toolbar, kFlagSaveOverlay, on);
}
ZAVO_API int ZAVOCONFIG_SetToolbarLocked(int toolbar, int on) {
    return SetFlag(toolbar, kFlagLocked, on);
}
ZAVO_API int ZAVOCONFIG_SetToolbarPreferMinimalSize(int toolbar, int on) {
    return SetFlag(toolbar, kFlagMinimal, on);
}

ZAVO_API int ZAVOCONFIG_AddTooolbarLockerProxy(int toolbar, int proxy) {
    TbSlot* s = Used(toolbar);
    if (!s) return 0;
    s->proxy = proxy;
    return 1;
}

ZAVO_API int ZAVOCONFIG_ToolbarKind(int toolbar) {
    const TbSlot* s = AnySlot(toolbar);
    return s ? s->kind : 0;
}

ZAVO_API const char* ZAVOCONFIG_ToolbarName(int toolbar) {
    TbSlot* s = Used(toolbar);
    if (!s) return nullptr;
    if (!s->name) {
        char text[16];
        std::snprintf(text, sizeof(text), "toolbar_%02x", static_cast<unsigned>(toolbar));
        s->name = Intern(text);
    }
    return s->name;
}

ZAVO_API int ZAVOCONFIG_ToolbarOrientation(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->orientation : 0;
}

ZAVO_API int ZAVOCONFIG_ToolbarAlignment(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->alignment : 0;
}

ZAVO_API int ZAVOCONFIG_ToolbarFillBackground(int toolbar) {
    return Flag(toolbar, kFlagFill);
}
ZAVO_API int ZAVOCONFIG_ToolbarAllowPartial(int toolbar) {
    return Flag(toolbar, kFlagPartial);
}
ZAVO_API int ZAVOCONFIG_ToolbarSaveOverlay(int toolbar) {
    return Flag(toolbar, kFlagSaveOverlay);
}
ZAVO_API int ZAVOCONFIG_ToolbarPreferMinimalSize(int toolbar) {
    return Flag(toolbar, kFlagMinimal);
}

ZAVO_API int ZAVOCONFIG_ToolbarLocked(int toolbar) {
    int t = toolbar;
    // One step per slot at most: a longer walk has met a cycle.
    for (int step = 0; step <= kSlots; ++step) {
        const TbSlot* s = Used(t);
        if (!s) return 0;
        if (s->proxy == 0) return (s->flags & kFlagLocked) ? 1 : 0;
        t = s->proxy;
    }
    return 0;
}

ZAVO_API int ZAVOCONFIG_ToolbarPaddingTop(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->padding[0] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarPaddingRight(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->padding[1] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarPaddingBottom(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->padding[2] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarPaddingLeft(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->padding[3] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarMarginTop(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->margin[0] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarMarginRight(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->margin[1] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarMarginBottom(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->margin[2] : 0;
}
ZAVO_API int ZAVOCONFIG_ToolbarMarginLeft(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->margin[3] : 0;
}

ZAVO_API const int* ZAVOCONFIG_ToolbarPadding(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->padding : nullptr;
}

ZAVO_API const int* ZAVOCONFIG_ToolbarMargin(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->margin : nullptr;
}

ZAVO_API int ZAVOCONFIG_ToolbarControlsDistance(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->distance : 0;
}

ZAVO_API int ZAVOCONFIG_NumToolbarControls(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->count : 0;
}

ZAVO_API int ZAVOCONFIG_ToolControlHeight(int toolbar) {
    const TbSlot* s = Used(toolbar);
    return s ? s->controlHeight : 0;
}

ZAVO_API int ZAVOCONFIG_ToolbarHeightEx(int toolbar, _ZAVOSTATE* state) {
    const TbSlot* s = Used(toolbar);
    if (!s) return 0;
    int h = s->padding[0] + s->padding[2];
    if (s->orientation == 0) return h + s->controlHeight;
    h += (s->count - 1) * s->distance;
    for (int i = 0; i < s->count; ++i)
        h += !state || ZAVOSTATE_GetControlState(state, toolbar, i) ? s->controlHeight : -s->distance;
    return h;
}

ZAVO_API int ZAVOCONFIG_ToolbarWidthEx(int toolbar, _ZAVOSTATE* state) {
    const TbSlot* s = Used(toolbar);
    if (!s) return 0;
    int w = s->padding[3] + s->padding[1];
    if (s->orientation != 0) return w + s->controlWidth;
    w += (s->count - 1) * s->distance;
    for (int i = 0; i < s->count; ++i)
        w += !state || ZAVOSTATE_GetControlState(state, toolbar, i)
                 ? ControlWidth(*s, s->controls[static_cast<size_t>(i)])
                 : -s->distance;
    return w;
}

ZAVO_API int ZAVOCONFIG_AddToolbarLockerControl(int toolbar) {
    return AddControl(toolbar, Make(ZAVOTOOLCONTROL_LOCKER, kTypeLocker), true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarButtonControl(int toolbar, int control) {
    return AddControl(toolbar, Make(control, kTypeButton), true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarToggleableButtonControl(int toolbar, int control) {
    return AddControl(toolbar, Make(control, kTypeToggle), true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarDragControl(int toolbar, int control) {
    return AddControl(toolbar, Make(control, kTypeDrag), true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarSliderControl(int toolbar, int control, int width, int minWidth) {
    TbControl c = Make(control, kTypeSlider);
    c.width = width;
    c.minWidth = minWidth;
    return AddControl(toolbar, c, true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarTimedButtonControl(int toolbar, int control) {
    return AddControl(toolbar, Make(control, kTypeTimed), true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarTextButtonControl(int toolbar, int control, int width, const char* label) {
    TbControl c = MakeSized(control, kTypeTextButton, width);
    c.label = Intern(label);
    return AddControl(toolbar, c, true);
}

ZAVO_API int ZAVOCONFIG_AddToolbarTextEditControl(int toolbar, int control, int action, int width,
                                                  void* model) {
    return AddEdit(toolbar, control, kTypeTextEdit, action, width, model);
}
ZAVO_API int ZAVOCONFIG_AddToolbarTimeEditControl(int toolbar, int control, int action, int width,
                                                  void* model) {
    return AddEdit(toolbar, control, kTypeTimeEdit, action, width, model);
}
ZAVO_API int ZAVOCONFIG_AddToolbarDurationEditControl(int toolbar, int control, int action, int width,
                                                      void* model) {
    return AddEdit(toolbar, control, kTypeDurationEdit, action, width, model);
}
ZAVO_API int ZAVOCONFIG_AddToolbarTextLabelControl(int toolbar, int control, int alignment, int width,
                                                   const char* label) {
    TbControl c = MakeSized(control, kTypeTextLabel, width);
    c.alignment = alignment;
    c.label = Intern(label);
    return AddControl(toolbar, c, true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarTextToggleableButtonControl(int toolbar, int control, int width,
                                                              const char* label) {
    TbControl c = MakeSized(control, kTypeTextToggle, width);
    c.label = Intern(label);
    return AddControl(toolbar, c, true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarGripControl(int toolbar, int control, int action, int alignment,
                                              float opacity) {
    TbControl c = Make(control, kTypeGrip);
    c.action = action;
    c.alignment = alignment;
    c.opacity = opacity;
    return AddControl(toolbar, c, true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarIconControl(int toolbar, int control, int alignment, float opacity) {
    TbControl c = Make(control, kTypeIcon);
    c.alignment = alignment;
    c.opacity = opacity;
    return AddControl(toolbar, c, true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarFlexibleSpace(int toolbar, int width, bool joined) {
    return AddControl(
        toolbar,
        MakeSized(ZAVOTOOLCONTROL_FLEXIBLE_SPACE, joined ? kTypeJoinedSpace : kTypeSplitSpace, width), true);
}
ZAVO_API int ZAVOCONFIG_AddToolbarSpace(int toolbar, int width, bool joined) {
    return AddControl(
        toolbar, MakeSized(ZAVOTOOLCONTROL_FIXED_SPACE, joined ? kTypeJoinedSpace : kTypeSplitSpace, width),
        false);
}

ZAVO_API int ZAVOCONFIG_RemoveToolbarControl(int toolbar, int control) {
    TbSlot* s = Used(toolbar);
    return s && RemoveControl(*s, control) ? 1 : 0;
}

ZAVO_API int ZAVOCONFIG_ToolbarControlIndex(int toolbar, int control) {
    const TbSlot* s = Used(toolbar);
    return s ? FindControl(*s, control) : -1;
}

ZAVO_API int ZAVOCONFIG_ToolbarControl(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? c->id : 0;
}
ZAVO_API int ZAVOCONFIG_ToolControlType(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? c->type : 0;
}
ZAVO_API int ZAVOCONFIG_ToolControlAction(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? c->action : 0;
}
ZAVO_API const char* ZAVOCONFIG_ToolControlLabel(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? c->label : nullptr;
}
ZAVO_API void* ZAVOCONFIG_ToolControlModel(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? c->model : nullptr;
}
ZAVO_API int ZAVOCONFIG_ToolControlAlignment(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    if (!c) return 0;
    return c->alignment != 0 ? c->alignment : g_table[static_cast<size_t>(toolbar)].alignment;
}
ZAVO_API float ZAVOCONFIG_ToolControlOpacity(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? c->opacity : 1.0f;
}
ZAVO_API int ZAVOCONFIG_ToolControlWidth(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c ? ControlWidth(g_table[static_cast<size_t>(toolbar)], *c) : 0;
}
ZAVO_API int ZAVOCONFIG_ToolControlMinWidth(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    if (!c) return 0;
    if (c->id == ZAVOTOOLCONTROL_FLEXIBLE_SPACE || c->minWidth > 0) return c->minWidth;
    if (c->width > 0) return c->width;
    return g_table[static_cast<size_t>(toolbar)].controlWidth;
}
ZAVO_API bool ZAVOCONFIG_ToolControlIsSpacer(int toolbar, int index) {
    const TbControl* c = ControlAt(toolbar, index);
    return c && c->id == ZAVOTOOLCONTROL_FLEXIBLE_SPACE;
}

ZAVO_API int ZAVOCONFIG_CurveShapeOfControl(int control) {
    return control >= 95 && control <= 104 ? control - 94 : 0;
}
ZAVO_API int ZAVOCONFIG_CurveMovementOfControl(int control) {
    return control >= 106 && control <= 108 ? control - 105 : 0;
}
ZAVO_API int ZAVOCONFIG_ControlForCurveShape(int shape) {
    return shape >= 0 && shape <= 10 ? shape + 94 : 0;
}
ZAVO_API int ZAVOCONFIG_ControlForCurveMovement(int movement) {
    return movement >= 0 && movement <= 3 ? movement + 105 : 0;
}

ZAVO_API int ZAVOCONFIG_LoadToolbarConfig(const char* prefix) {
    ForEachLockerToolbar(prefix, [](int t, const char* p, const char* name) {
        ZAVOCONFIG_SetToolbarLocked(t,
                                    ZKSETTINGS_GetBoolEx(nullptr, "%s.toolbar.%s.locked=0", p, name) ? 1 : 0);
    });
    return 1;
}

ZAVO_API int ZAVOCONFIG_SaveToolbarConfig(const char* prefix) {
    ForEachLockerToolbar(prefix, [](int t, const char* p, const char* name) {
        ZKSETTINGS_ChangeEx(nullptr, "%s.toolbar.%s.locked=%d", p, name, ZAVOCONFIG_ToolbarLocked(t) ? 1 : 0);
    });
    return 1;
}

ZAVO_API double ZAVOSTATE_GetToolControlSliderPosition(_ZAVOSTATE* state, int, int control) {
    if (!state) return 0.0;
    switch (control) {
    case 30:
        if (ZAVOSTATE_IsGainChangeEnabled(state))
            return ZAVOUTIL_PositionOnRange(state->gainChange, 0.0, state->maxGainChange);
        return ZAVOUTIL_PositionOnRange(1.0, 0.0, 2.0);
    case 48:
        return ZAVOUTIL_PositionOnRange(state->dynamicRangeControl, 60.0, 130.0);
    default:
        return 0.0;
    }
}

ZAVO_API char* ZAVOSTATE_GetToolControlText(_ZAVOSTATE* state, int, int control, char* buffer, int size) {
    if (!state || !buffer || size <= 0) return nullptr;
    switch (control) {
    case 31: {
        double db = 0.0;
        if (ZAVOSTATE_IsGainChangeEnabled(state))
            db = state->gainChange > 0.0f ? 20.0 * std::log10(static_cast<double>(state->gainChange))
                                          : -std::numeric_limits<double>::infinity();
        FormatGain(db, buffer, size);
        return buffer;
    }
    case 51: {
        const int kind = state->vScaleKind;
        ZAVOUTIL_VertScaleString(kind, 1, buffer, size,
                                 ZAVOUTIL_AdjustVertScaleValue(kind, state->levelGuides));
        return buffer;
    }
    default:
        return nullptr;
    }
}

} // extern "C"
} // namespace tbconfig
