// What lies under a canvas point: the order of the tests and their tolerances over a laid-out draw
// object whose tables the tests fill by hand, and the column index of the visible regions against
// plain list scans on random tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "control/control_internal.h"
#include "document/document_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_selection.h"

using namespace enginetest;
using zavo::render::DrawObject;
using zavo::render::MakeRect;
using zavo::render::VisibleRegion;

// A toolbar configuration of our own: slot 5 holds a flexible space (stretched to 40 of its 10
// minimum pixels) and a control numbered 17.
extern "C" {
int ZAVOCONFIG_ToolbarKind(int slot) { return slot == 5 ? 16 : 0; }
int ZAVOCONFIG_NumToolbarControls(int toolbar) { return toolbar == 5 ? 2 : 0; }
int ZAVOCONFIG_ToolbarControl(int toolbar, int index) { return toolbar == 5 ? (index == 0 ? 1 : 17) : 0; }
int ZAVOCONFIG_ToolControlType(int toolbar, int index) { return toolbar == 5 && index == 1 ? 2 : 0; }
bool ZAVOCONFIG_ToolControlIsSpacer(int toolbar, int index) { return toolbar == 5 && index == 0; }
int ZAVOCONFIG_ToolControlMinWidth(int, int) { return 10; }
// The on-wave tool: its kind from the record, fixed boundary samples.
int ZAVOVISUALTOOLS_GetKind(const _ZAVOVISUALTOOLS* vt) { return vt ? static_cast<int>(vt->kind) : 0; }
int64_t ZAVOVISUALTOOLS_GetLeftBoundarySample(_ZAVOAUDIO*, const _ZAVOVISUALTOOLS*) { return 111; }
int64_t ZAVOVISUALTOOLS_GetRightBoundarySample(_ZAVOAUDIO*, const _ZAVOVISUALTOOLS*) { return 222; }
}

namespace {

_AUDIOSIGNAL* flatSignal(int64_t n, int channels) {
    return enginetest::ConstantSignal(8000, channels, n, 0.0f);
}

struct Fixture {
    _ZAVOAUDIO* h;
    _ZAVOCANVAS* canvas;
    void* draw;
    explicit Fixture(int channels = 2, bool layout = true) {
        GuiApp();
        h = ZAVOAUDIO_NewFromSignalEx(flatSignal(4000, channels), false, 0);
        canvas = ZAVOCANVAS_CreateCanvasEx(0, 64, 64, 1.0);
        draw = ZAVODRAW_Create(h, nullptr);
        if (layout) {
            h->state->canvasWidth = 600;
            h->state->canvasHeight = 400;
            h->state->drawOptions = 1;
            EXPECT_EQ(_ZAVODRAW_LayoutState(draw, canvas, h->state), 1);
        }
    }
    ~Fixture() {
        d()->visibleRegions = nullptr;
        d()->numVisibleRegions = 0;
        ZAVODRAW_Destroy(draw);
        ZAVOCANVAS_DestroyCanvas(canvas);
        ZAVOAUDIO_Close(h);
    }
    DrawObject* d() { return zavo::render::Draw(draw); }
    uint64_t at(int32_t x, int32_t y, uint32_t mods = 0) { return ZAVOCONTROL_HitTestAt(draw, x, y, mods, nullptr, nullptr); }
};

TEST(HitTest, NoStateAnswersNothingAndKeepsTheOutputs) {
    Fixture f(1, false);
    int64_t sel = 7, sample = 12345;
    EXPECT_EQ(ZAVOCONTROL_HitTestAt(f.draw, 10, 10, 0, &sel, &sample), 0u);
    EXPECT_EQ(sel, 7);
    EXPECT_EQ(sample, 12345);
}

TEST(HitTest, CursorSlidersAndToolbars) {
    Fixture f;
    DrawObject* d = f.d();
    ZAVOAUDIO_ShowCursor(f.h, 0);
    ZAVOAUDIO_ShowCursor(f.h, 1);
    d->cursorRects[0] = MakeRect(100, 50, 20, 20);
    d->cursorRects[1] = MakeRect(110, 50, 20, 20);
    f.h->state->toolbars[5][0] = 1;
    d->toolbarRects[5] = MakeRect(90, 40, 200, 40);
    d->controlRects[5][0] = MakeRect(90, 40, 40, 40);  // stretched flexible space
    d->controlRects[5][1] = MakeRect(200, 40, 30, 40); // control 17
    const uint64_t below = f.at(95, 45) & ~oobjINDEX_MASK;
    struct Case {
        int32_t x, y;
        uint64_t code;
    } cases[] = {
        {105, 55, oobjSLIDER | oobjFIRSTPART | 0}, // the slider wins over the toolbar
        {115, 55, oobjSLIDER | oobjFIRSTPART | 1}, // the higher slot wins
        {250, 55, oobjEDITCONTROLS | 0x500}, // the toolbar without a control
    };
    for (const Case& c : cases) EXPECT_EQ(f.at(c.x, c.y), c.code) << c.x;
    const uint64_t control = f.at(210, 55);
    EXPECT_EQ(control & ~oobjCONTROL_MASK, oobjEDITCONTROLS | 0x500);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControl(control), 17u);
    EXPECT_EQ(ZAVOCONTROL_ConvertObjectToEditControlToolBar(control), 5u);
    EXPECT_EQ(below & oobjEDITCONTROLS, 0u); // the stretched space falls through
    d->controlRects[5][0] = MakeRect(90, 40, 10, 40);
    EXPECT_EQ(f.at(95, 45), oobjEDITCONTROLS | 0x500); // at its minimum it is hit
}

TEST(HitTest, SelectionEdgesAndSliders) {
    Fixture f;
    DrawObject* d = f.d();
    d->numSelectionHandles = 2;
    d->selectionHandles[0].span = MakeRect(100, 100, 50, 50);
    d->selectionHandles[1].span = MakeRect(150, 100, 50, 50);
    d->selectionHandles[1].beginHandle = MakeRect(170, 160, 10, 10);
    d->selectionHandles[1].endHandle = MakeRect(180, 160, 10, 10);
    const uint64_t right = UINT64_C(0x100001021000), left = UINT64_C(0x100001011000);
    struct Case {
        int32_t x, y;
        uint64_t code;
    } cases[] = {
        {150, 120, right + 0}, // in both zones: the first one's right edge
        {139, 120, right + 0}, {138, 120, 0}, {99, 120, left + 0}, {110, 120, left + 0},
        {155, 120, left + 1},  {189, 120, right + 1}, {200, 120, right + 1}, {201, 120, 0},
        {175, 165, UINT64_C(0x180000013000) + 1}, {185, 165, UINT64_C(0x180000023000) + 1},
    };
    for (const Case& c : cases) {
        const uint64_t code = f.at(c.x, c.y);
        if (c.code) {
            EXPECT_EQ(code, c.code) << c.x;
        } else {
            EXPECT_EQ(code & oobjBORDER, 0u) << c.x;
        }
    }
}

TEST(HitTest, ActiveBorderWidensItsEdgeZone) {
    Fixture f;
    DrawObject* d = f.d();
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(f.h, 100, 200, -1, 0));
    ASSERT_FALSE(f.h->state->selections.empty());
    f.h->state->selections[0].active = 1;
    d->numSelectionHandles = 1;
    d->selectionHandles[0].span = MakeRect(100, 100, 50, 50); // right = 149
    const uint64_t right = UINT64_C(0x100001021000), left = UINT64_C(0x100001011000);
    struct Case {
        int border;
        int32_t x;
        uint64_t code;
    } cases[] = {
        {2, 139, right}, {2, 156, right}, {2, 157, 0}, {0, 150, right}, {0, 151, 0},
        {1, 93, left},   {1, 92, 0},      {1, 110, left}, {1, 111, 0}, {0, 99, left}, {0, 98, 0},
    };
    for (const Case& c : cases) {
        f.h->state->activeBorder = c.border;
        ASSERT_EQ(ZAVOAUDIO_ActiveSelectionBorder(f.h), c.border);
        const uint64_t code = f.at(c.x, 120);
        if (c.code) {
            EXPECT_EQ(code, c.code) << c.border << " " << c.x;
        } else {
            EXPECT_EQ(code & oobjBORDER, 0u) << c.border << " " << c.x;
        }
    }
}

// A sample point needs more than 16 pixels per sample; then it answers within 5 pixels of a drawn
// sample in both directions and names that sample.
TEST(HitTest, SamplePointsOnlyWhenSamplesAreFarApart) {
    for (int pixels : {17, 16}) {
        SCOPED_TRACE(pixels);
        Fixture f(1, false);
        f.h->state->canvasWidth = 60 + 10 * pixels; // the drawing area is 10 samples wide
        f.h->state->canvasHeight = 200;
        f.h->state->drawOptions = 1;
        f.h->state->viewBegin = 100;
        f.h->state->viewEnd = 110;
        ASSERT_EQ(_ZAVODRAW_LayoutState(f.draw, f.canvas, f.h->state), 1);
        DrawObject* d = f.d();
        ASSERT_EQ(d->audioWidth / ZAVOAUDIO_ViewLength(f.h), pixels);
        const _ZAVOAREA& a = d->channels[0].area;
        const int32_t row = ZAVOUTIL_ConvertValuetoDisplayY(&a.scale, 0.0) + a.scale.area.y;
        int hits = 0;
        for (int32_t x = a.scale.area.x; x < a.scale.area.x + a.scale.area.width; ++x) {
            for (int32_t dy : {0, 5, 6}) {
                int64_t sample = -7;
                const uint64_t code = ZAVOCONTROL_HitTestAt(f.draw, x, row + dy, 0, nullptr, &sample);
                if (!(code & oobjSAMPLEPOINT)) {
                    EXPECT_EQ(sample, -1);
                    continue;
                }
                ++hits;
                EXPECT_LE(dy, 5);
                EXPECT_EQ(code & oobjPANECOPY_MASK, 0u); // pane 0
                const int32_t ax = ZAVOAUDIO_CanvasXToAreaX(f.h, 0, x);
                const int32_t sx = ZAVODRAW_ConvertRealXtoDisplayX(f.draw, static_cast<double>(sample)) + ZAVODRAW_XOffset(f.draw);
                EXPECT_LE(std::abs(ax - sx), 5) << x;
            }
        }
        if (pixels == 16) {
            EXPECT_EQ(hits, 0);
        } else {
            EXPECT_GT(hits, 20);
        }
    }
}

TEST(HitTest, VisualToolHandlesAndLevelGuides) {
    Fixture f;
    DrawObject* d = f.d();
    const _ZAVORECT pane = d->channels[0].area.scale.area;
    zavo::control::VisualToolHit& th = d->toolHits[0];
    th.area = MakeRect(pane.x + 100, pane.y, 200, pane.height);
    th.rects[zavo::control::kVtStart] = MakeRect(pane.x + 100, pane.y + 20, 10, 10);
    th.rects[zavo::control::kVtEnd] = MakeRect(pane.x + 290, pane.y + 20, 10, 10);
    th.rects[zavo::control::kVtFadeOutGrip] = MakeRect(pane.x + 150, pane.y + 40, 10, 10);
    d->channels[0].guides[0] = MakeRect(pane.x, pane.y + 60, pane.width, 5);
    const uint64_t base = oobjAUDIOFORM | oobjAUDIOFORMCHANNEL | oobjVISUALTOOLS_AREA;
    struct Case {
        uint32_t kind;
        int32_t dx, dy;
        uint64_t code;
        int64_t sample;
    } cases[] = {
        {1, 99, 25, base | oobjVISUALTOOLS_START_CONTROL, 222}, // margin of one pixel, crossfade: right boundary
        {2, 105, 25, base | oobjVISUALTOOLS_START_CONTROL, 111},
        {0, 105, 25, base | oobjVISUALTOOLS_START_CONTROL, -1}, // no tool: no sample
        {3, 295, 25, base | oobjVISUALTOOLS_END_CONTROL, 111},
        {1, 155, 45, base | oobjVISUALTOOLS_FADEOUT_CURVE_CONTROL, -1},
        // Near the first level guide of channel 0 the waveform toolbar's zone answers too; the tool
        // area hides the guide itself.
        {1, 200, 62, base | oobjWAVEFORM_TOOLBAR_HOTAREA, -1},
        {1, 50, 62, oobjAUDIOFORM | oobjAUDIOFORMCHANNEL | oobjWAVEFORM_TOOLBAR_HOTAREA | oobjLEVELGUIDES | oobjFIRSTPART, -1},
    };
    for (const Case& c : cases) {
        f.h->state->vtParams.kind = c.kind;
        int64_t sample = 99;
        const uint64_t code = ZAVOCONTROL_HitTestAt(f.draw, pane.x + c.dx, pane.y + c.dy, 0, nullptr, &sample);
        // The top solo strip may add its bits to a code without a handle.
        EXPECT_EQ((code & ~(oobjTRACKSOLO | oobjFIRSTPART)) | (c.code & oobjFIRSTPART), c.code) << c.dx;
        EXPECT_EQ(sample, c.sample) << c.dx;
    }
}

TEST(HitTest, MarkerStripAndTrackRegions) {
    Fixture f;
    DrawObject* d = f.d();
    _AUDIOREGION* marker = AUDIOREGION_CreateEx2("m", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
    _AUDIOREGION* region = AUDIOREGION_CreateEx2("r", nullptr, nullptr, AUDIOREGION_KIND_REGION, 1.0);
    d->markersFull = MakeRect(5, 300, 400, 30);
    d->markers.scale.area = MakeRect(5, 300, 380, 30);
    f.h->state->tracks[0].shown = 1;
    d->tracks[0].scale.area = MakeRect(5, 350, 400, 40);
    std::vector<VisibleRegion> table(3);
    table[0].region = marker;
    table[0].body = MakeRect(100, 300, 40, 30);
    table[0].beginHandle = MakeRect(100, 300, 6, 30);
    table[0].text = MakeRect(106, 300, 17, 30);
    table[0].removeButton = MakeRect(123, 300, 17, 30);
    table[1].region = region;
    table[1].flags = 0x1000;
    table[1].body = MakeRect(200, 300, 60, 30);
    table[1].beginHandle = MakeRect(200, 300, 6, 30);
    table[1].endHandle = MakeRect(254, 300, 6, 30);
    table[1].text = MakeRect(206, 300, 30, 30);
    table[1].removeButton = MakeRect(236, 300, 17, 30);
    table[2].region = region;
    table[2].flags = 0x400;
    table[2].rect = MakeRect(300, 350, 50, 40);
    d->visibleRegions = table.data();
    d->numVisibleRegions = 3;
    ++d->visibleRegionsVersion;
    _ZAVOSELECTION onTrack{0, 1, 0, 0, nullptr, 0};
    f.h->state->drawOptions |= 2; // both forms shown: no solo strips under the track rows
    d->numSelectionHandles = 1;
    d->selectionHandles[0].span = MakeRect(150, 350, 40, 40);
    d->selectionHandles[0].selection = &onTrack;
    const uint64_t area = oobjMARKERAREA;
    struct Case {
        int32_t x, y;
        uint32_t moveFlags;
        uint64_t code;
    } cases[] = {
        {102, 310, 0, area | oobjMARKERSLIDER | 0},
        {110, 310, 0, area | oobjMARKERLABEL | 0},
        {130, 310, 0, area | oobjMARKERCLOSE | 0},
        {202, 310, 0, area | oobjREGIONLEFTBORDER | oobjMARKERFOCUSAREA | 1},
        {256, 310, 0, area | oobjREGIONRIGHTBORDER | oobjMARKERFOCUSAREA | 1},
        {210, 310, 0, area | oobjREGION | oobjMARKERLABEL | 1},
        {210, 310, 0x02, area | oobjREGION | oobjMARKERFOCUSAREA | 1}, // Control: no label
        {240, 310, 0, area | oobjREGION | oobjMARKERCLOSE | 1},
        {390, 310, 0, 0},
        {320, 370, 0, oobjCUSTOMTRACK | oobjREGION | 2},
        {301, 370, 0, oobjCUSTOMTRACK | oobjREGIONLEFTBORDER | 2},
        {349, 370, 0, oobjCUSTOMTRACK | oobjREGIONRIGHTBORDER | 2},
        {250, 370, 0, oobjCUSTOMTRACK | 0},
        {170, 370, 0, oobjCUSTOMTRACK | oobjSELECTION | 0},
    };
    for (const Case& c : cases) {
        d->controller.moveFlags = c.moveFlags;
        const uint64_t code = f.at(c.x, c.y) & ~(oobjAUDIOFORM | oobjAUDIOFORMCHANNEL);
        EXPECT_EQ(code, c.code) << c.x << "," << c.y;
    }
    // Flags change between rebuilds of the table (no new version): the answer follows them.
    d->controller.moveFlags = 0;
    table[1].flags = 0;
    EXPECT_EQ(f.at(202, 310) & ~(oobjAUDIOFORM | oobjAUDIOFORMCHANNEL), area | oobjREGIONLEFTBORDER | oobjREGION | 1);
    table[1].flags = 0x1000;
    // Alt alone hands out the selection under the point.
    d->controller.heldKeys = 0x04;
    int64_t selection = 0;
    ZAVOCONTROL_HitTestAt(f.draw, 170, 370, 0, &selection, nullptr);
    EXPECT_EQ(selection, reinterpret_cast<intptr_t>(&onTrack));
    d->numSelectionHandles = 0;
    AUDIOREGION_Dispose(&marker);
    AUDIOREGION_Dispose(&region);
}

TEST(HitTest, NavigatorEdges) {
    Fixture f;
    DrawObject* d = f.d();
    d->navPosition = 1;
    d->navArea = MakeRect(10, 5, 300, 20);
    d->navWindow = MakeRect(100, 5, 50, 20);
    struct Case {
        int32_t x;
        uint64_t code;
    } cases[] = {{98, oobjNAVAREA}, {99, oobjNAVVIEWBORDERLEFT}, {102, oobjNAVVIEWBORDERLEFT}, {103, oobjNAVAREA},
                 {147, oobjNAVAREA}, {148, oobjNAVVIEWBORDERRIGHT}, {151, oobjNAVVIEWBORDERRIGHT},
                 {152, oobjNAVAREA}};
    for (const Case& c : cases) EXPECT_EQ(f.at(c.x, 10), c.code) << c.x;
}

TEST(HitTest, SoloStripsAndChannelLabels) {
    Fixture f;
    DrawObject* d = f.d();
    const _ZAVORECT top = d->channels[0].area.scale.area, low = d->channels[1].area.scale.area;
    ASSERT_GT(low.height, 40);
    const int32_t x = low.x + 50;
    const uint64_t pane1 = oobjAUDIOFORM | oobjAUDIOFORMCHANNEL | 1;
    EXPECT_EQ(f.at(x, low.y + low.height - 2), pane1 | oobjTRACKSOLO | oobjSECONDPART);
    EXPECT_EQ(f.at(x, low.y + low.height / 2), pane1);
    EXPECT_EQ(f.at(x, top.y + 2), oobjAUDIOFORM | oobjAUDIOFORMCHANNEL | oobjTRACKSOLO | oobjFIRSTPART);
    d->channelLabels[1] = MakeRect(low.x + 5, low.y + 20, 30, 15);
    EXPECT_EQ(f.at(low.x + 10, low.y + 25), oobjCHANNELID | 1);

    Fixture mono(1);
    const _ZAVORECT r = mono.d()->channels[0].area.scale.area;
    for (int32_t y = r.y; y < r.y + r.height; y += 3)
        EXPECT_EQ(mono.at(r.x + 50, y) & oobjTRACKSOLO, 0u) << y;
}

TEST(HitTest, EdgeLinesOverTheAudioForm) {
    Fixture f;
    DrawObject* d = f.d();
    _AUDIOREGION* marker = AUDIOREGION_CreateEx2("m", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
    const _ZAVORECT pane = d->channels[0].area.scale.area;
    _AUDIOREGION* loop = AUDIOREGION_CreateEx2("l", nullptr, nullptr, AUDIOREGION_KIND_LOOP, 1.0);
    std::vector<VisibleRegion> table(5);
    table[3].rect = MakeRect(pane.x + 400, pane.y + 10, 30, 20); // a 30-pixel loop: no border
    table[3].region = loop;
    table[3].flags = 0x2000;
    table[4].rect = MakeRect(pane.x + 500, pane.y + 10, 31, 20);
    table[4].region = loop;
    table[0].rect = MakeRect(pane.x + 40, pane.y + 10, 30, 20); // 30 wide: no border
    table[0].flags = 0x2000;
    table[1].rect = MakeRect(pane.x + 140, pane.y + 10, 31, 20);
    table[1].flags = 0x2000;
    table[2].rect = MakeRect(pane.x + 300, pane.y + 10, 1, 20);
    table[2].region = marker;
    d->visibleRegions = table.data();
    d->numVisibleRegions = 5;
    ++d->visibleRegionsVersion;
    f.h->state->drawOptions |= 0x400000 | 0x800000 | 0x1000000;
    const int32_t y = pane.y + 15;
    EXPECT_EQ(f.at(pane.x + 40, y) & oobjREGIONLEFTBORDER, 0u);
    EXPECT_EQ(f.at(pane.x + 140, y) & (oobjREGIONLEFTBORDER | oobjINDEX_MASK), oobjREGIONLEFTBORDER | 1);
    EXPECT_EQ(f.at(pane.x + 171, y) & (oobjREGIONRIGHTBORDER | oobjINDEX_MASK), oobjREGIONRIGHTBORDER | 1);
    // A marker line answers from 2 pixels left to 3 right at any height of the audio form.
    const int32_t far = pane.y + pane.height - 3;
    for (int32_t dx = -4; dx <= 5; ++dx) {
        const uint64_t code = f.at(pane.x + 300 + dx, far);
        const bool hit = dx >= -2 && dx <= 3;
        EXPECT_EQ((code & oobjMARKERSLIDER) == oobjMARKERSLIDER, hit) << dx;
        if (hit) {
            EXPECT_EQ(code & oobjINDEX_MASK, 2u);
        }
    }
    EXPECT_EQ(f.at(pane.x + 400, y) & (oobjREGIONLEFTBORDER | oobjREGIONRIGHTBORDER), 0u);
    EXPECT_EQ(f.at(pane.x + 430, y) & (oobjREGIONLEFTBORDER | oobjREGIONRIGHTBORDER), 0u);
    // A loop wider than 30 pixels: its edges at any height.
    EXPECT_EQ(f.at(pane.x + 500, far) & (oobjREGIONLEFTBORDER | oobjINDEX_MASK), oobjREGIONLEFTBORDER | 4);
    EXPECT_EQ(f.at(pane.x + 531, far) & (oobjREGIONRIGHTBORDER | oobjINDEX_MASK), oobjREGIONRIGHTBORDER | 4);
    AUDIOREGION_Dispose(&marker);
    AUDIOREGION_Dispose(&loop);
}

// Random tables: the indexed answer equals the plain scan everywhere.
TEST(HitTest, IndexedAnswersEqualPlainScans) {
    Fixture f;
    DrawObject* d = f.d();
    std::mt19937_64 rng(58);
    _AUDIOREGION* kinds[3] = {AUDIOREGION_CreateEx2("m", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0),
                              AUDIOREGION_CreateEx2("r", nullptr, nullptr, AUDIOREGION_KIND_REGION, 1.0), nullptr};
    const _ZAVORECT view = d->audioView.scale.area;
    d->markersFull = MakeRect(view.x, view.y, view.width, 30);
    d->markers.scale.area = MakeRect(view.x, view.y, view.width - 20, 30);
    for (int t = 0; t < 3; ++t) {
        f.h->state->tracks[t].shown = 1;
        d->tracks[t].scale.area = MakeRect(view.x, view.y + 200 + 40 * t, view.width, 40);
    }
    f.h->state->drawOptions |= 0x400000 | 0x800000 | 0x1000000;
    auto coord = [&](int64_t lo, int64_t hi) { return static_cast<int32_t>(lo + static_cast<int64_t>(rng() % (hi - lo + 1))); };
    auto rect = [&](bool huge) {
        if (huge) return MakeRect(coord(INT32_MIN, -1), coord(INT32_MIN, INT32_MAX), coord(0, INT32_MAX), coord(0, INT32_MAX));
        return MakeRect(coord(-50, 650), coord(-50, 450), coord(0, 80), coord(0, 60));
    };
    std::vector<VisibleRegion> table;
    int64_t regionHits = 0;
    for (int round = 0; round < 20; ++round) {
        table.assign(static_cast<size_t>(coord(0, 400)), VisibleRegion{});
        for (VisibleRegion& v : table) {
            const bool huge = rng() % 50 == 0;
            v.rect = rect(huge);
            v.body = rect(false);
            v.beginHandle = rect(false);
            v.endHandle = rect(false);
            v.removeButton = rect(false);
            v.text = rect(false);
            v.flags = static_cast<uint32_t>(rng()) & 0x3c00;
            v.region = kinds[rng() % 3];
        }
        d->visibleRegions = table.data();
        d->numVisibleRegions = static_cast<int32_t>(table.size());
        ++d->visibleRegionsVersion;
        d->controller.moveFlags = round % 2 ? 0x02 : 0;
        for (int i = 0; i < 5000; ++i) {
            const bool wild = i % 100 == 0;
            const int32_t x = wild ? coord(INT32_MIN, INT32_MAX) : coord(-60, 660);
            const int32_t y = wild ? coord(INT32_MIN, INT32_MAX) : coord(-60, 460);
            int64_t s1 = 0, s2 = 0;
            _ZAVOSELECTION *a = nullptr, *b = nullptr;
            const uint64_t indexed = zavo::control::HitTest(d, x, y, 0, &a, &s1, true);
            const uint64_t plain = zavo::control::HitTest(d, x, y, 0, &b, &s2, false);
            ASSERT_EQ(indexed, plain) << x << "," << y << " round " << round;
            regionHits += (indexed & (oobjREGION | oobjREGIONLEFTBORDER | oobjREGIONRIGHTBORDER | oobjMARKERFOCUSAREA)) != 0;
        }
    }
    EXPECT_GT(regionHits, 1000);
    AUDIOREGION_Dispose(&kinds[0]);
    AUDIOREGION_Dispose(&kinds[1]);
}

} // namespace
