// The controller's record in the draw object: reset values, settings, queries, the drag weight and
// the timers, which run from a hand-driven queue (no test waits on a clock).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "control/control_internal.h"
#include "document/document_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_draw.h"
#include "zavokit/zk_settings.h"

using namespace enginetest;
using zavo::control::ControlRecord;
using zavo::render::DrawObject;

namespace {

// A timer queue run by hand.
struct FakeTimer {
    ZAVOTIMER_CALLBACK callback;
    void* user;
    bool fireOnKill, fired = false, alive = true;
};
std::vector<FakeTimer*> gTimers;
uint64_t gNow = 1000;

void* fakeCreate(int32_t, int32_t, ZAVOTIMER_CALLBACK cb, void* user, bool fireOnKill) {
    gTimers.push_back(new FakeTimer{cb, user, fireOnKill});
    return gTimers.back();
}
int fakeKill(void** timer) {
    auto* t = static_cast<FakeTimer*>(*timer);
    if (!t) return 0;
    *timer = nullptr;
    t->alive = false;
    if (t->fireOnKill && !t->fired) {
        t->fired = true;
        t->callback(t->user);
    }
    return 1;
}
uint64_t fakeNow() { return gNow; }
const zavo::control::TimerSeam kFake{fakeCreate, fakeKill, fakeNow};

int armed() {
    int n = 0;
    for (FakeTimer* t : gTimers) n += t->alive;
    return n;
}
void fire(void* timer) {
    auto* t = static_cast<FakeTimer*>(timer);
    ASSERT_TRUE(t && t->alive);
    t->fired = true;
    t->callback(t->user);
}

struct Fixture {
    _ZAVOAUDIO* h;
    void* draw;
    Fixture() {
        GuiApp();
        zavo::control::SetTimerSeam(&kFake);
        h = ZAVOAUDIO_New("sr=8000,nc=2");
        draw = ZAVODRAW_Create(h, nullptr);
    }
    ~Fixture() {
        ZAVODRAW_Destroy(draw);
        ZAVOAUDIO_Close(h);
        zavo::control::SetTimerSeam(nullptr);
        for (FakeTimer* t : gTimers) delete t;
        gTimers.clear();
    }
    ControlRecord& r() { return zavo::render::Draw(draw)->controller; }
};

TEST(ControlState, ResetValues) {
    Fixture f;
    f.r().buttonState = 0;
    f.r().action = 4;
    f.r().altX = 7;
    ASSERT_EQ(ZAVOCONTROL_Reset(f.draw), 1);
    const ControlRecord& r = f.r();
    EXPECT_EQ(r.buttonState, 1);
    EXPECT_EQ(r.pointerInside, 1);
    EXPECT_EQ(r.altX, -1);
    EXPECT_EQ(r.altY, -1);
    EXPECT_EQ(r.action, 0);
    for (void* t : {r.keyDebounceTimer, r.repeatTimer, r.hoverTimer, r.tempZoomTimer, r.interactionTimer,
                    r.autoscrollTimer})
        EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(ZAVOCONTROL_IsInteracting(f.draw));
    EXPECT_EQ(r.settings.hoverTime, 500);
    EXPECT_EQ(r.settings.mouseDownTime, 200);
    EXPECT_DOUBLE_EQ(r.settings.navigatorStep, 0.2);
    EXPECT_NEAR(r.settings.zoomByFactorSpeed, 0.3, 1e-9);
    EXPECT_EQ(r.settings.autoscrollTickMs, 16);
}

TEST(ControlState, NullObjectAnswers) {
    EXPECT_EQ(ZAVOCONTROL_Reset(nullptr), 0);
    EXPECT_EQ(ZAVOCONTROL_Stop(nullptr), 0);
    EXPECT_FALSE(ZAVOCONTROL_IsInteracting(nullptr));
    EXPECT_FALSE(ZAVOCONTROL_IsSelecting(nullptr));
    EXPECT_FALSE(ZAVOCONTROL_IsSelectingOnCustomTrack(nullptr, nullptr));
    EXPECT_FALSE(ZAVOCONTROL_IsSlidingSelectionBegin(nullptr, nullptr));
    EXPECT_EQ(ZAVOCONTROL_GetSlidingSelectionSample(nullptr), -1);
    EXPECT_EQ(ZAVOCONTROL_ActiveArea(nullptr), 0);
    const _ZAVOPOINT p = ZAVOCONTROL_DragStartPosition(nullptr);
    EXPECT_EQ(p.x, 0x8000000);
    EXPECT_EQ(p.y, 0x8000000);
    EXPECT_EQ(ZAVOCONTROL_HitTestAt(nullptr, 0, 0, 0, nullptr, nullptr), 0u);
}

TEST(ControlState, Queries) {
    Fixture f;
    struct Case {
        int button;
        uint64_t pressed;
        uint32_t pressFlags;
        int action;
        bool selecting, grabbingRegion, movingCursor, movingPlay, onTrack;
        int64_t slidingSample;
    };
    const Case cases[] = {
        {1, 0, 0, 0, false, false, false, false, false, -1},
        {0, oobjAUDIOFORMCHANNEL, 0x20, 0, true, false, false, false, false, -1},
        {0, oobjAUDIOFORMCHANNEL, 0x80, 0, false, false, false, false, false, -1},
        {0, oobjCUSTOMTRACK | 5, 0x20, 1, true, false, false, false, true, -1},
        {0, 0, 0x20, 3, true, false, false, false, false, 77},
        {0, 0, 0x20, 6, false, false, true, false, false, -1},
        {0, 0, 0x20, 0x10006, false, false, true, false, false, -1},
        {0, 0, 0x20, 0x10007, false, false, false, true, false, -1},
        {1, 0, 0, 8, false, false, false, false, false, -1}, // no button: never grabbing
        {0, 0, 0x20, 8, false, true, false, false, false, -1},
        {2, oobjREGIONLEFTBORDER, 0x20, 0, false, true, false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ControlRecord& r = f.r();
        r.buttonState = c.button;
        r.pressed = c.pressed;
        r.pressFlags = c.pressFlags;
        r.action = c.action;
        r.lastSample = 77;
        int32_t track = -9;
        EXPECT_EQ(ZAVOCONTROL_IsSelecting(f.draw), c.selecting);
        EXPECT_EQ(ZAVOCONTROL_IsGrabbingRegion(f.draw), c.grabbingRegion);
        EXPECT_EQ(ZAVOCONTROL_IsMovingCursor(f.draw), c.movingCursor);
        EXPECT_EQ(ZAVOCONTROL_IsMovingPlayCursor(f.draw), c.movingPlay);
        EXPECT_EQ(ZAVOCONTROL_IsSelectingOnCustomTrack(f.draw, &track), c.onTrack);
        if (c.onTrack) {
            EXPECT_EQ(track, 5);
        }
        EXPECT_EQ(ZAVOCONTROL_GetSlidingSelectionSample(f.draw), c.slidingSample);
        EXPECT_EQ(ZAVOCONTROL_IsInteracting(f.draw), c.action != 0);
    }
}

TEST(ControlState, SlidingBorderNamesTheGrabbedSelection) {
    Fixture f;
    _ZAVOSELECTION a{}, b{};
    ControlRecord& r = f.r();
    r.action = 3;
    r.grabbedSelection = &a;
    r.pressed = UINT64_C(0x180000013000); // left slider
    EXPECT_TRUE(ZAVOCONTROL_IsSlidingSelectionBegin(f.draw, &a));
    EXPECT_FALSE(ZAVOCONTROL_IsSlidingSelectionEnd(f.draw, &a));
    r.pressed = UINT64_C(0x100001021000); // right edge
    EXPECT_TRUE(ZAVOCONTROL_IsSlidingSelectionEnd(f.draw, &a));
    EXPECT_FALSE(ZAVOCONTROL_IsSlidingSelectionBegin(f.draw, &a));
    (void)b;
    r.action = 17;
    EXPECT_FALSE(ZAVOCONTROL_IsSlidingSelectionEnd(f.draw, &a));
}

TEST(ControlState, SampleDragWeight) {
    struct Case {
        int64_t s, lower, grabbed, upper;
        double weight;
    };
    const Case cases[] = {
        {50, 0, 50, 100, 1.0},  {0, 0, 50, 100, 0.0},   {100, 0, 50, 100, 0.0}, {25, 0, 50, 100, 0.5},
        {75, 0, 50, 100, 0.5},  {10, 10, 10, 100, 1.0}, {5, 10, 10, 100, 1.0},  {120, 0, 120, 120, 1.0},
        {INT64_MIN, INT64_MIN, 0, INT64_MAX, 0.0},      {INT64_MAX, INT64_MIN, 0, INT64_MAX, 0.0},
    };
    for (const Case& c : cases) {
        const double w = ZAVOCONTROL_SampleDragWeight(c.s, c.lower, c.grabbed, c.upper);
        EXPECT_NEAR(w, c.weight, 1e-12) << c.s << " " << c.lower << " " << c.grabbed << " " << c.upper;
    }
}

TEST(ControlState, HoldTimeSettingChangesBothUses) {
    ASSERT_TRUE(ZKSETTINGS_SetDefaultEx(nullptr, "libzavo.draw.mousedowntime=300"));
    Fixture f;
    EXPECT_EQ(f.r().settings.mouseDownTime, 300);
    EXPECT_DOUBLE_EQ(f.r().settings.navigatorStep, 3.0);
}

TEST(ControlState, StopFiresTheInteractionTimerAndLeavesNoneArmed) {
    Fixture f;
    Recorder rec(f.h);
    ControlRecord& r = f.r();
    r.interacting = 1;
    r.interactionTimer = zavo::control::Timers().create(0, 200, zavo::control::InteractionTimerFired, f.draw, true);
    r.repeatTimer = zavo::control::Timers().create(300, 30, zavo::control::InteractionTimerFired, f.draw, false);
    r.dragEntries = static_cast<zavo::control::DragEntry*>(std::calloc(4, sizeof(zavo::control::DragEntry)));
    r.dragCount = 4;
    ASSERT_EQ(armed(), 2);
    ASSERT_EQ(ZAVOCONTROL_Stop(f.draw), 1);
    EXPECT_EQ(rec.count(ZAVOCONTROL_INTERACTION_FINISHED), 1);
    EXPECT_EQ(armed(), 0);
    EXPECT_EQ(r.interactionTimer, nullptr);
    EXPECT_EQ(r.dragEntries, nullptr);
    EXPECT_EQ(r.dragCount, 0);
    EXPECT_EQ(r.interacting, 0);
}

TEST(ControlState, InteractionTimerEndsTheWheelInteractionOnce) {
    Fixture f;
    Recorder rec(f.h);
    ControlRecord& r = f.r();
    r.interacting = 1;
    r.action = 4; // another action still runs: no notice
    void* t = zavo::control::Timers().create(0, 200, zavo::control::InteractionTimerFired, f.draw, true);
    r.interactionTimer = t;
    fire(t);
    EXPECT_EQ(rec.count(ZAVOCONTROL_INTERACTION_FINISHED), 0);
    EXPECT_EQ(r.interactionTimer, nullptr);
    EXPECT_EQ(r.interacting, 0);
    r.action = 0;
    r.interacting = 1;
    t = zavo::control::Timers().create(0, 200, zavo::control::InteractionTimerFired, f.draw, true);
    r.interactionTimer = t;
    r.guard = 1; // a handler runs: the callback does nothing
    fire(t);
    EXPECT_EQ(r.interactionTimer, t);
    r.guard = 0;
    fire(t);
    EXPECT_EQ(rec.count(ZAVOCONTROL_INTERACTION_FINISHED), 1);
    EXPECT_EQ(armed(), 0);
}

TEST(ControlState, DragStartAndAreaReadTheRecord) {
    Fixture f;
    f.r().pressX = -5;
    f.r().pressY = 1 << 30;
    f.r().area = 11;
    const _ZAVOPOINT p = ZAVOCONTROL_DragStartPosition(f.draw);
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, 1 << 30);
    EXPECT_EQ(ZAVOCONTROL_ActiveArea(f.draw), 11);
}

} // namespace
