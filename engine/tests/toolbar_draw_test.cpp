// Toolbar drawing by pixel probes over a solid test icon, animations on an injected clock, and the
// control state words.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "overlay_fixture.h"
#include "zavo/zavo_toolbar_draw.h"
#include "zavokit/zk_notify.h"

// Stand-ins for the toolbar configuration: one table the tests fill.
namespace {
struct TestControl {
    int id = 0, type = 0;
};
struct TestToolbar {
    int kind = 0, orientation = 0, fill = 0, pad = 0, dist = 0;
    std::vector<TestControl> controls;
};
TestToolbar g_bars[22];
double g_now = 100.0;
double g_slider = 0.5;
bool g_locked[22];
} // namespace

extern "C" {
double zavo_toolbar_test_seconds(void) { return g_now; }
int ZAVOCONFIG_ToolbarKind(int t) { return t >= 0 && t < 22 ? g_bars[t].kind : 0; }
int ZAVOCONFIG_ToolbarOrientation(int t) { return g_bars[t].orientation; }
int ZAVOCONFIG_ToolbarFillBackground(int t) { return g_bars[t].fill; }
int ZAVOCONFIG_ToolbarSaveOverlay(int) { return 0; }
int ZAVOCONFIG_ToolbarPaddingLeft(int t) { return g_bars[t].pad; }
int ZAVOCONFIG_ToolbarPaddingRight(int t) { return g_bars[t].pad; }
int ZAVOCONFIG_ToolbarControlsDistance(int t) { return g_bars[t].dist; }
int ZAVOCONFIG_NumToolbarControls(int t) { return t >= 0 && t < 22 ? static_cast<int>(g_bars[t].controls.size()) : 0; }
int ZAVOCONFIG_ToolbarControl(int t, int i) {
    return i >= 0 && i < ZAVOCONFIG_NumToolbarControls(t) ? g_bars[t].controls[static_cast<size_t>(i)].id : 0;
}
int ZAVOCONFIG_ToolControlType(int t, int i) {
    return i >= 0 && i < ZAVOCONFIG_NumToolbarControls(t) ? g_bars[t].controls[static_cast<size_t>(i)].type : 0;
}
int ZAVOCONFIG_ToolbarControlIndex(int t, int id) {
    for (int i = 0; i < ZAVOCONFIG_NumToolbarControls(t); ++i)
        if (g_bars[t].controls[static_cast<size_t>(i)].id == id) return i;
    return -1;
}
const char* ZAVOCONFIG_ToolControlLabel(int t, int i) {
    return ZAVOCONFIG_ToolControlType(t, i) == 12 ? (i == 0 ? "A" : "B") : nullptr;
}
int ZAVOCONFIG_ToolbarLocked(int t) { return g_locked[t]; }
int ZAVOCONFIG_SetToolbarLocked(int t, bool on) {
    g_locked[t] = on;
    return 1;
}
double ZAVOSTATE_GetToolControlSliderPosition(_ZAVOSTATE*, int, int) { return g_slider; }
}

namespace {
using ovltest::Fixture;

struct ToolbarTest : ::testing::Test {
    Fixture f{400, 200};
    QTemporaryDir dir;
    ZAVOCANVAS_ICON icon = nullptr;
    void SetUp() override {
        for (auto& b : g_bars) b = TestToolbar{};
        for (auto& l : g_locked) l = false;
        f.layout(1);
        QImage sq(20, 20, QImage::Format_ARGB32);
        sq.fill(Qt::white);
        const QString path = dir.filePath("square.png");
        ASSERT_TRUE(sq.save(path));
        icon = ZAVOCANVAS_LoadIconFromFile(path.toUtf8().constData());
        ASSERT_NE(icon, nullptr);
        f.d()->config->overlayIcons[5] = icon;
    }
    void TearDown() override {
        f.d()->config->overlayIcons[5] = nullptr;
        ZAVOCANVAS_DestroyIcon(icon);
    }
    // One button (control id 5) of toolbar t at (x, 50), 20 pixels square.
    void OneButton(int t, int kind, uint32_t state, int x = 100) {
        g_bars[t].kind = kind;
        g_bars[t].controls = {{5, 2}};
        f.last()->toolbars[t][0] = 1;
        f.last()->toolbars[t][1] = state;
        f.d()->toolbarRects[t] = zavo::render::MakeRect(x - 4, 46, 28, 28);
        f.d()->controlRects[t][0] = zavo::render::MakeRect(x, 50, 20, 20);
    }
    int Grey(int x, int y) { return qRed(f.image().pixel(x, y)); }
};

TEST_F(ToolbarTest, IconOpacityFollowsTheControlState) {
    struct Case {
        uint32_t state;
        double opacity;
        bool keepsRect;
    } cases[] = {{0x1, 0.7, true}, {0x101, 1.0, true}, {0x401, 1.0, true}, {0x2, 0.2, false}, {0x20, 0.2, false}};
    for (const auto& c : cases) {
        f.fill(ZAVOCANVAS_TARGET_MAIN, ovltest::kBlack);
        OneButton(3, 2, c.state);
        EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 3), 1);
        EXPECT_NEAR(Grey(110, 60), 255 * c.opacity, 4) << std::hex << c.state;
        EXPECT_EQ(f.d()->controlRects[3][0].width > 0, c.keepsRect) << std::hex << c.state;
    }
}

TEST_F(ToolbarTest, MissingIconDrawsNothingAndKeepsTheRectangle) {
    OneButton(3, 2, 0x1);
    f.d()->config->overlayIcons[5] = nullptr;
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 3), 1);
    EXPECT_EQ(Grey(110, 60), 0);
    EXPECT_EQ(f.d()->controlRects[3][0].width, 20);
}

TEST_F(ToolbarTest, CanvasRowControlLeftOfTheRowFades) {
    f.d()->toolbarRow = zavo::render::MakeRect(110, 0, 300, 80);
    OneButton(8, 1, 0x1); // starts 10 pixels left of the row, 20 wide: 0.8 - 0.5 = 0.3
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 8), 1);
    EXPECT_NEAR(Grey(115, 60), 255 * 0.3 * 0.7, 4);
}

TEST_F(ToolbarTest, AnimatingToolbarDrawsAtItsProgressAndReportsItsRectangle) {
    OneButton(3, 2, 0x101);
    f.last()->toolbars[3][0] = 1 | 4;
    auto& a = f.last()->toolbarAnims[3];
    g_now = 10.0;
    ASSERT_EQ(ZAVODRAWANIMATION_StartEx(&a, 0, 0, 1.0), 1);
    g_now = 10.5;
    ZAVODRAWANIMATION_UpdateProgress(&a);
    f.h->state->animationRect = {};
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 3), 1);
    EXPECT_NEAR(Grey(110, 60), 255 * 0.5, 4);
    EXPECT_EQ(f.h->state->animationRect.x, 96);
    EXPECT_EQ(f.h->state->animationRect.width, 28);
}

TEST_F(ToolbarTest, BadArgumentsAndEmptyToolbars) {
    EXPECT_EQ(ZAVODRAW_DrawToolbar(nullptr, 3), 0);
    OneButton(3, 2, 0x1);
    f.d()->toolbarRects[3] = zavo::render::EmptyRect();
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 3), 1);
    EXPECT_EQ(Grey(110, 60), 0);
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 22), 1);
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, -1), 1);
}

TEST_F(ToolbarTest, BackgroundSplitsAtASplittingSpace) {
    g_bars[4] = TestToolbar{2, 0, 1, 6, 6, {{38, 99}, {1, 16}, {39, 99}}};
    f.last()->toolbars[4][0] = 1;
    for (int i = 0; i < 3; ++i) f.last()->toolbars[4][1 + i] = 1;
    f.d()->toolbarRects[4] = zavo::render::MakeRect(50, 100, 300, 30);
    f.d()->controlRects[4][0] = zavo::render::MakeRect(56, 103, 100, 24);
    f.d()->controlRects[4][1] = zavo::render::MakeRect(162, 103, 40, 24);
    f.d()->controlRects[4][2] = zavo::render::MakeRect(208, 103, 100, 24);
    f.d()->config->overlayBackground = 0xFFFFFFFF;
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 4), 1);
    const QImage img = f.image();
    EXPECT_EQ(qRed(img.pixel(100, 115)), 255); // first piece
    EXPECT_EQ(qRed(img.pixel(180, 115)), 0);   // the space
    EXPECT_EQ(qRed(img.pixel(250, 115)), 255); // second piece
}

ZAVOCANVAS_IMAGE SolidImage(const QTemporaryDir& dir, const char* name, int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    img.save(path);
    return ZAVOCANVAS_LoadImageFromFileEx(path.toUtf8().constData(), 1.0);
}

TEST_F(ToolbarTest, SliderThumbFollowsTheClampedPosition) {
    auto* pieces = f.d()->config->sliderPieces;
    ZAVOCANVAS_IMAGE saved[ZAVOCONFIG_SLIDER_PIECES];
    for (int i = 0; i < ZAVOCONFIG_SLIDER_PIECES; ++i) saved[i] = pieces[i];
    for (int i = 0; i < 4; ++i) pieces[i] = SolidImage(dir, "piece.png", 4, 6, Qt::blue);
    pieces[ZAVOCONFIG_SLIDER_THUMB] = SolidImage(dir, "thumb.png", 10, 10, Qt::red);
    g_bars[3].kind = 2;
    g_bars[3].controls = {{30, 5}};
    f.last()->toolbars[3][0] = 1;
    f.last()->toolbars[3][1] = 1;
    f.d()->toolbarRects[3] = zavo::render::MakeRect(90, 40, 150, 40);
    // R = (100, 50, 120, 20): tw 10, lw 4; the thumb's left edge runs from 104 to 214.
    struct Case {
        double position;
        int left;
    } cases[] = {{0.0, 104}, {1.0, 214}, {-0.5, 104}, {2.0, 214}, {0.5, 159}, {std::nan(""), 104}};
    for (const auto& c : cases) {
        f.fill(ZAVOCANVAS_TARGET_MAIN, ovltest::kBlack);
        f.d()->controlRects[3][0] = zavo::render::MakeRect(100, 50, 120, 20);
        g_slider = c.position;
        EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 3), 1);
        const QImage img = f.image();
        int first = -1;
        for (int x = 0; x < img.width() && first < 0; ++x)
            if (qRed(img.pixel(x, 57)) > 200 && qBlue(img.pixel(x, 57)) < 50) first = x;
        EXPECT_EQ(first, c.left) << c.position;
    }
    for (int i = 0; i < ZAVOCONFIG_SLIDER_PIECES; ++i) {
        if (pieces[i] != saved[i]) ZAVOCANVAS_DestroyImage(pieces[i]);
        pieces[i] = saved[i];
    }
}

TEST_F(ToolbarTest, ScaleSelectorSelectedPillAndUnselectedRing) {
    g_bars[14].kind = 68;
    g_bars[14].controls = {{53, 12}, {54, 12}};
    f.last()->toolbars[14][0] = 1;
    f.last()->toolbars[14][1] = 0x9; // "A" selected
    f.last()->toolbars[14][2] = 0x1; // "B"
    auto* c = f.d()->config;
    c->scaleToolButtonBackground[ZAVOCONFIG_STB_BG_SELECTED] = 0xFFFFFFFF;
    c->scaleToolButtonBackground[ZAVOCONFIG_STB_BG_NORMAL] = 0xFFFF0000; // blue
    c->scaleToolButtonBorder = 0xFF0000FF;                               // red
    c->scaleToolButtonText[ZAVOCONFIG_TB_TEXT_NORMAL] = c->scaleToolButtonText[ZAVOCONFIG_TB_TEXT_SELECTED] =
        0xFF00FF00;
    f.d()->toolbarRects[14] = zavo::render::MakeRect(90, 40, 200, 40);
    f.d()->controlRects[14][0] = zavo::render::MakeRect(100, 50, 60, 16);
    f.d()->controlRects[14][1] = zavo::render::MakeRect(200, 50, 60, 16);
    EXPECT_EQ(ZAVODRAW_DrawToolbar(f.draw, 14), 1);
    const QImage img = f.image();
    const QRgb a = img.pixel(110, 58), ringB = img.pixel(200, 58), fillB = img.pixel(210, 58);
    EXPECT_EQ(qRed(a), 255);
    EXPECT_EQ(qBlue(a), 255);
    EXPECT_GT(qRed(ringB), 150);
    EXPECT_LT(qBlue(ringB), 100);
    EXPECT_EQ(qBlue(fillB), 255);
    EXPECT_EQ(qRed(fillB), 0);
    EXPECT_EQ(qRed(img.pixel(200, 45)), 0); // outside: no background for this kind's toolbar
}

TEST(ToolbarAnimation, StartReverseUpdateAndStop) {
    _ZAVODRAWANIMATION a{};
    EXPECT_EQ(ZAVODRAWANIMATION_Progress(&a), 1.0); // idle
    EXPECT_EQ(ZAVODRAWANIMATION_Progress(nullptr), 1.0);
    g_now = 50.0;
    ASSERT_EQ(ZAVODRAWANIMATION_StartEx(&a, 0, 0, 2.0), 1);
    g_now = 50.8; // 40 %
    EXPECT_EQ(ZAVODRAWANIMATION_UpdateProgress(&a), 1);
    EXPECT_NEAR(ZAVODRAWANIMATION_Progress(&a), 0.4, 1e-9);
    ASSERT_EQ(ZAVODRAWANIMATION_StartEx(&a, 1, 0, 2.0), 1); // turn round: 60 % of the way back
    EXPECT_NEAR(a.progress, 0.6, 1e-9);
    EXPECT_NEAR(ZAVODRAWANIMATION_Progress(&a), 0.4, 1e-9); // the toolbar stays where it was
    EXPECT_EQ(ZAVODRAWANIMATION_UpdateProgress(&a), 1);
    EXPECT_NEAR(a.progress, 0.6, 1e-9);
    g_now = a.start + a.duration; // exactly the end
    EXPECT_EQ(ZAVODRAWANIMATION_UpdateProgress(&a), 0);
    EXPECT_FALSE(ZAVODRAWANIMATION_IsActive(&a));
    EXPECT_EQ(a.duration, -1);
    EXPECT_EQ(ZAVODRAWANIMATION_Progress(&a), 1.0);
    EXPECT_EQ(ZAVODRAWANIMATION_Revert(&a), 0);
}

TEST(ToolbarAnimation, ZeroDurationEndsAtOnceAndBadDurationsAreRefused) {
    _ZAVODRAWANIMATION a{};
    ASSERT_EQ(ZAVODRAWANIMATION_StartEx(&a, 0, 0, 0.0), 1);
    EXPECT_EQ(ZAVODRAWANIMATION_UpdateProgress(&a), 0);
    EXPECT_FALSE(ZAVODRAWANIMATION_IsActive(&a));
    for (double s : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ZAVODRAWANIMATION_StartEx(&a, 0, 0, s), 0);
    EXPECT_EQ(ZAVODRAWANIMATION_StartEx(nullptr, 0, 0, 1.0), 0);
    EXPECT_EQ(ZAVODRAWANIMATION_UpdateProgress(&a), 1); // idle
}

int g_accept = 1, g_started = 0, g_finished = 0;
int CountNotices(_EVENT_NOTIFICATION* e, void*) {
    if (e->kind == ZAVOAUDIO_ANIMATION_STARTED) {
        ++g_started;
        return g_accept;
    }
    if (e->kind == ZAVOAUDIO_ANIMATION_FINISHED) ++g_finished;
    return 1;
}

TEST_F(ToolbarTest, StartNoticeRetriedAfterRefusalAndSentAgainOnlyAfterFinish) {
    ZKNOTIFY_AddHandler(f.h->dispatcher, CountNotices, nullptr);
    g_accept = 0;
    g_started = g_finished = 0;
    const _ZAVORECT r = zavo::render::MakeRect(10, 10, 30, 20);
    ASSERT_EQ(ZAVOAUDIO_UpdateAnimationRect(f.h, &r), 1);
    ZAVOAUDIO_UpdateAnimationStatus(f.h);
    EXPECT_FALSE(ZAVOAUDIO_IsAnimating(f.h));
    g_accept = 1;
    ZAVOAUDIO_UpdateAnimationStatus(f.h); // retried
    ZAVOAUDIO_UpdateAnimationStatus(f.h); // not again
    EXPECT_EQ(g_started, 2);
    EXPECT_TRUE(ZAVOAUDIO_IsAnimating(f.h));
    _ZAVORECT out{};
    EXPECT_EQ(ZAVOAUIDO_GetAnimationRect(f.h, &out), 1);
    EXPECT_EQ(out.width, 30);
    f.h->state->animationRect = {};
    ZAVOAUDIO_UpdateAnimationStatus(f.h);
    EXPECT_EQ(g_finished, 1);
    EXPECT_FALSE(ZAVOAUDIO_IsAnimating(f.h));
    ZAVOAUDIO_UpdateAnimationRect(f.h, &r);
    ZAVOAUDIO_UpdateAnimationStatus(f.h);
    EXPECT_EQ(g_started, 3);
    EXPECT_EQ(ZAVOAUDIO_UpdateAnimationRect(f.h, nullptr), 0);
    ZKNOTIFY_DelHandler(f.h->dispatcher, CountNotices, nullptr);
}

TEST_F(ToolbarTest, HoverAndPressAreUniqueAndHiddenControlsStay) {
    g_bars[8].controls = {{5, 2}, {6, 2}};
    g_bars[9].controls = {{14, 2}, {15, 2}};
    auto& tb = f.h->state->toolbars;
    tb[8][0] = tb[9][0] = 1;
    tb[8][1] = tb[8][2] = tb[9][1] = 1;
    tb[9][2] = 2; // disabled
    EXPECT_EQ(ZAVOAUDIO_UpdateControlsState(f.h, 8, 0, 0x100), 1);
    EXPECT_EQ(tb[8][1], 0x101u);
    EXPECT_EQ(ZAVOAUDIO_UpdateControlsState(f.h, 9, 0, 0x100), 1);
    EXPECT_EQ(tb[8][1], 0x1u);
    EXPECT_EQ(tb[9][1], 0x101u);
    ZAVOAUDIO_UpdateControlsState(f.h, 8, 1, 0x400);
    ZAVOAUDIO_UpdateControlsState(f.h, 8, 0, 0x400);
    EXPECT_EQ(tb[8][2], 0x1u);
    EXPECT_EQ(tb[8][1], 0x401u);
    ZAVOAUDIO_UpdateControlsState(f.h, 9, 1, 0x200); // disabled: unchanged
    EXPECT_EQ(tb[9][2], 0x2u);
    ZAVOAUDIO_UpdateControlsState(f.h, 9, 0, -0x100);
    EXPECT_EQ(tb[9][1], 0x1u);
    EXPECT_EQ(ZAVOAUDIO_UpdateControlsState(f.h, 22, 0, 0x100), 0);
    EXPECT_EQ(ZAVOAUDIO_UpdateControlsState(f.h, 8, 109, 0x100), 0);
    EXPECT_EQ(ZAVOAUDIO_UpdateControlsState(f.h, 8, -1, 0x100), 0);
    EXPECT_TRUE(ZAVOAUDIO_IsToolControlEnabled(f.h, 8, 5));
    EXPECT_FALSE(ZAVOAUDIO_IsToolControlEnabled(f.h, 9, 15));
    EXPECT_FALSE(ZAVOAUDIO_IsToolbarVisible(f.h, 22));
}

TEST_F(ToolbarTest, ControlsDisabledEditingAndLocks) {
    EXPECT_FALSE(ZAVOAUDIO_ControlsDisabled(f.h));
    ZAVOAUDIO_DisableControls(f.h, false);
    EXPECT_TRUE(ZAVOAUDIO_ControlsDisabled(f.h));
    ZAVOAUDIO_EnableControls(f.h, true);
    EXPECT_FALSE(ZAVOAUDIO_ControlsDisabled(f.h));
    g_bars[2].kind = 2;
    g_bars[12].kind = 16;
    ZAVOAUDIO_SetToolbarEditingState(f.h, 12, true);
    EXPECT_FALSE(ZAVOAUDIO_IsAnySelectionToolbarEditing(f.h));
    ZAVOAUDIO_SetToolbarEditingState(f.h, 2, true);
    EXPECT_TRUE(ZAVOAUDIO_IsAnySelectionToolbarEditing(f.h));
    ZAVOAUDIO_SetToolbarEditingState(f.h, 2, false);
    EXPECT_FALSE(ZAVOAUDIO_IsAnySelectionToolbarEditing(f.h));
    EXPECT_EQ(ZAVOAUDIO_SetToolbarLocked(f.h, 11, true), 1);
    EXPECT_TRUE(ZAVOAUDIO_IsToolbarLocked(f.h, 11));
    EXPECT_EQ(ZAVOAUDIO_SetToolbarLocked(f.h, 22, true), 0);
    EXPECT_EQ(ZAVOAUDIO_GetToolControlTextAlignment(f.h, 3, 31), 130);
    EXPECT_EQ(ZAVOAUDIO_GetToolControlTextAlignment(f.h, 3, 30), 0);
    EXPECT_EQ(ZAVOAUDIO_GetToolControlFont(f.h, 3, 30), nullptr);
    EXPECT_NE(ZAVOAUDIO_GetToolControlFont(f.h, 3, 31), nullptr);
}

} // namespace
