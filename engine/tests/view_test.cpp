// The view of a document: zoom, zoom-back history, lock, vertical and spectral ranges, the pixel
// mapping and the view text; draw options, channel masks, controls and level guides; the input
// entries of a document that has no draw object yet.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_draw.h"

using namespace enginetest;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kLength = 20000;

_AUDIOSIGNAL* sineSignal(int64_t n, int channels) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", kRate, channels);
    std::vector<float> v(static_cast<size_t>(n * channels));
    for (size_t i = 0; i < v.size(); ++i) v[i] = 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

int64_t g_now = 0;
int64_t fakeClock() { return g_now; }

struct Doc {
    _ZAVOAUDIO* h;
    explicit Doc(int64_t n = kLength, int channels = 1) : h(ZAVOAUDIO_NewFromSignalEx(sineSignal(n, channels), false, 0)) {
        _ZAVOTEST_SetClock(fakeClock);
        g_now = 1000000;
    }
    ~Doc() {
        ZAVODRAW_Destroy(h->draw); // answers 0 for a stand-in
        h->draw = nullptr;
        ZAVOAUDIO_Close(h);
        _ZAVOTEST_SetClock(nullptr);
    }
    std::pair<int64_t, int64_t> view() const { return {ZAVOAUDIO_ViewBegin(h), ZAVOAUDIO_ViewEnd(h)}; }
};

using View = std::pair<int64_t, int64_t>;

TEST(View, NewDocumentShowsEverything) {
    Doc d;
    EXPECT_EQ(d.view(), View(0, kLength));
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalMax(d.h), 1.0);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalMin(d.h), -1.0);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalSpectralMax(d.h), kRate / 2.0);
    EXPECT_FALSE(ZAVOAUDIO_CanResetZoom(d.h));
    EXPECT_FALSE(ZAVOAUDIO_HasZoomLimit(d.h));
    EXPECT_EQ(ZAVOAUDIO_ViewBegin(nullptr), -1);
    EXPECT_EQ(ZAVOAUDIO_ViewInverval(nullptr).kind, -1);
    EXPECT_EQ(ZAVOAUDIO_ZoomBackInterval(d.h).kind, -1);
    EXPECT_EQ(ZAVOAUDIO_FullViewInverval(d.h).kind, 4);
}

TEST(View, EdgeCases) {
    struct Case {
        const char* name;
        int (*run)(Doc&); // answers the result checked against want
        int want;
        View view;
    } cases[] = {
        {"end below zero zooms to the limited end", [](Doc& d) { return ZAVOAUDIO_ZoomEx2(d.h, 500, -1, 0, 15); }, 1,
         {500, kLength}},
        {"begin past end is swapped", [](Doc& d) { return ZAVOAUDIO_ZoomEx2(d.h, 900, 300, 0, 15); }, 1, {300, 900}},
        {"begin below the limited begin is raised",
         [](Doc& d) {
             ZAVOAUDIO_SetZoomLimitsEx(d.h, 1000, 5000, 15);
             return ZAVOAUDIO_ZoomEx2(d.h, 200, 3000, 0, 15);
         },
         1, {1000, 3000}},
        {"the current view of 4 samples or more answers 0",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 10, 20, 0, 15);
             return ZAVOAUDIO_ZoomEx2(d.h, 10, 20, 0, 15);
         },
         0, {10, 20}},
        {"the current view below 4 samples answers 1",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 10, 12, 0, 15);
             return ZAVOAUDIO_ZoomEx2(d.h, 10, 12, 0, 15);
         },
         1, {10, 12}},
        {"a factor zoom that computes the same view narrows by one",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 0, 10, 0, 15);
             return ZAVOAUDIO_ZoomByFactorEx2(d.h, 5, 0, 10, 0, 0.01);
         },
         1, {1, 9}},
        {"a factor zoom out that computes the same view widens by one",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 100, 110, 0, 15);
             return ZAVOAUDIO_ZoomByFactorEx2(d.h, 105, 100, 110, 0, -0.01);
         },
         1, {99, 111}},
        {"zoom in by 0.2 around the centre",
         [](Doc& d) { return ZAVOAUDIO_ZoomByFactor(d.h, 10000, 0.2); }, 1, {1667, 18333}},
        {"locked zoom with flag 4 is refused",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 0, 1000, 0, 15);
             ZAVOAUDIO_ZoomLock(d.h);
             return ZAVOAUDIO_ZoomByFactorEx1(d.h, 500, 4, 0.5);
         },
         0, {0, 1000}},
        {"locked zoom without flag 4 re-locks",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 0, 1000, 0, 15);
             ZAVOAUDIO_ZoomLock(d.h);
             const int r = ZAVOAUDIO_ZoomEx2(d.h, 0, 400, 0, 15);
             return r && d.h->state->zoomLockLength == 400 ? 1 : 0;
         },
         1, {0, 400}},
        {"offset past the limited end is cut",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 0, 1000, 0, 15);
             return ZAVOAUDIO_ZoomOffset(d.h, 1000000);
         },
         1, {kLength - 1000, kLength}},
        {"offset left of the start is refused", [](Doc& d) { return ZAVOAUDIO_ZoomOffset(d.h, -5) ? 1 : 0; }, 0,
         {0, kLength}},
        {"zoom at the int64 limits", [](Doc& d) { return ZAVOAUDIO_ZoomEx2(d.h, INT64_MIN, INT64_MAX, 0, 15); }, 0,
         {0, kLength}},
        {"factor NaN", [](Doc& d) { return ZAVOAUDIO_ZoomByFactor(d.h, 10, NAN); }, 0, {0, kLength}},
        {"factor infinite", [](Doc& d) { return ZAVOAUDIO_ZoomByFactor(d.h, 10, -INFINITY); }, 0, {0, kLength}},
        {"factor zoom of an int64-wide range",
         [](Doc& d) { return ZAVOAUDIO_ZoomByFactorEx2(d.h, 0, INT64_MIN, INT64_MAX, 0, -0.5); }, 0, {0, kLength}},
        {"page positions without a draw object", [](Doc& d) { return (int)ZAVOAUDIO_GetNextPagePosition(d.h, 5); },
         -1, {0, kLength}},
        {"resetting limits while the view shows them succeeds",
         [](Doc& d) { return ZAVOAUDIO_ResetZoomLimitsEx(d.h, 15); }, 1, {0, kLength}},
        {"zoom cursor keeps the length",
         [](Doc& d) {
             ZAVOAUDIO_ZoomEx2(d.h, 0, 1000, 0, 15);
             d.h->state->cursors[0].position = 19900;
             return ZAVOAUDIO_ZoomCursor(d.h);
         },
         1, {kLength - 1000, kLength}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        EXPECT_EQ(c.run(d), c.want);
        EXPECT_EQ(d.view(), c.view);
    }
}

TEST(View, ExtremePositionsSaturate) {
    Doc d;
    EXPECT_EQ(ZAVOAUDIO_ZoomEx2(d.h, 0, 1000, 0, 15), 1);
    EXPECT_EQ(ZAVOAUDIO_ZoomOffset(d.h, INT64_MIN), 0);
    EXPECT_EQ(ZAVOAUDIO_ZoomOffset(d.h, INT64_MAX), 1);
    EXPECT_EQ(d.view(), View(kLength - 1000, kLength));
    EXPECT_EQ(ZAVOAUDIO_ScrollToKeepCursorVisible(d.h, INT64_MIN), 1);
    EXPECT_EQ(d.view(), View(0, 1000));
    EXPECT_EQ(ZAVOAUDIO_BeginViewToKeepPositionVisible(d.h, INT64_MAX, INT64_MAX), kLength - 1000);
    EXPECT_EQ(ZAVOAUDIO_BeginViewToKeepPositionCentered(d.h, INT64_MIN, INT64_MAX), 0);
    EXPECT_EQ(ZAVOAUDIO_BeginViewToKeepPositionCentered(d.h, INT64_MAX, INT64_MIN), INT64_MAX - INT64_MAX / 2);
    EXPECT_EQ(ZAVOAUDIO_GetNextPagePosition(nullptr, INT64_MAX), -1);
    // Limits far past the document: the view follows them without overflowing.
    EXPECT_EQ(ZAVOAUDIO_SetZoomLimitsEx(d.h, INT64_MIN, INT64_MAX, 15), 1);
    EXPECT_EQ(d.view(), View(0, INT64_MAX));
    EXPECT_EQ(ZAVOAUDIO_ViewCenter(d.h), INT64_MAX / 2);
    ZAVOAUDIO_SetDrawProperty(d.h, 0, 1000);
    EXPECT_NEAR(ZAVOAUDIO_SampleToPixel(d.h, 0, INT64_MAX), 999, 1);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, INT32_MAX), INT64_MAX);
    EXPECT_EQ(ZAVOAUDIO_ResetZoomLimitsEx(d.h, 15), 1);
    EXPECT_EQ(d.view(), View(0, kLength));
}

TEST(View, ZoomBackHistory) {
    Doc d;
    _ZAVOSTATE* s = d.h->state;
    EXPECT_EQ(ZAVOAUDIO_ZoomBackEx(d.h, 15), 0);
    EXPECT_EQ(ZAVOAUDIO_ClearZoomBack(d.h), 1);
    // Two zooms inside the save interval keep the view from before the first.
    ZAVOAUDIO_ZoomEx2(d.h, 0, 10000, 0, 15);
    g_now += 10;
    ZAVOAUDIO_ZoomEx2(d.h, 0, 5000, 0, 15);
    EXPECT_EQ(s->zoomBackTop, 0);
    EXPECT_EQ(s->zoomBack[0], (ZavoSpan{0, kLength}));
    // A forced save stores at once; a scroll of the same length replaces the newest entry.
    ZAVOAUDIO_SaveZoomBack(d.h, 0, 5000, true);
    EXPECT_EQ(s->zoomBackTop, 1);
    g_now += 5000;
    ZAVOAUDIO_ZoomEx2(d.h, 100, 5100, 0, 15);
    EXPECT_EQ(s->zoomBackTop, 1);
    EXPECT_EQ(s->zoomBack[1], (ZavoSpan{0, 5000}));
    EXPECT_TRUE(ZAVOAUDIO_CanZoomBack(d.h));
    EXPECT_EQ(ZAVOAUDIO_ZoomBackInterval(d.h).kind, 1);
    // Zooming back goes to the newest entry and removes it.
    EXPECT_EQ(ZAVOAUDIO_ZoomBackEx(d.h, 15), 1);
    EXPECT_EQ(d.view(), View(0, 5000));
    EXPECT_EQ(s->zoomBackTop, 0);
    EXPECT_EQ(s->zoomBack[1], ZavoSpan{});
    // The 65th push drops the oldest.
    for (int i = 0; i < 70; ++i) ZAVOAUDIO_SaveZoomBack(d.h, 0, 100 + i, true);
    EXPECT_EQ(s->zoomBackTop, 63);
    EXPECT_EQ(s->zoomBack[63], (ZavoSpan{0, 169}));
    EXPECT_EQ(s->zoomBack[0], (ZavoSpan{0, 106}));
}

TEST(View, VerticalAndSpectral) {
    Doc d;
    EXPECT_EQ(ZAVOAUDIO_ZoomVerticalEx(d.h, 15, 0.5f, 0.5f), 0);
    EXPECT_EQ(ZAVOAUDIO_ZoomVerticalEx(d.h, 15, -40000.f, 40000.f), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalMin(d.h), -32768.0);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalMax(d.h), 32768.0);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(ZAVOAUDIO_ZoomVerticalEx(d.h, 15, bad, 1.f), 0);
        EXPECT_EQ(ZAVOAUDIO_ScrollVertical(d.h, bad), 0);
        EXPECT_EQ(ZAVOAUDIO_ZoomSpectralEx(d.h, 15, 0.f, bad), 0);
    }
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalMax(d.h), 32768.0);
    EXPECT_EQ(ZAVOAUDIO_ZoomSpectralEx(d.h, 15, 1000.f, 1004.f), 0);
    EXPECT_EQ(ZAVOAUDIO_ZoomSpectralEx(d.h, 15, 1000.f, 3000.f), 1);
    EXPECT_EQ(ZAVOAUDIO_ZoomSpectralFactor(d.h, 0.5f), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalSpectralMin(d.h), 500.0);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalSpectralMax(d.h), 1500.0);
    EXPECT_EQ(ZAVOAUDIO_ScrollSpectral(d.h, -10000.f), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalSpectralMin(d.h), 0.0);
    EXPECT_EQ(ZAVOAUDIO_ZoomSpectralEx(d.h, 15, -5.f, 1e9f), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_VerticalSpectralMax(d.h), kRate / 2.0);
    // The sine peaks at 0.5: the view's peak reaches 0.9 of the half height.
    EXPECT_EQ(ZAVOAUDIO_ZoomVerticalNormalized(d.h), 1);
    EXPECT_NEAR(ZAVOAUDIO_VerticalMax(d.h), 0.5 / 0.9, 1e-3);
    ZAVOAUDIO_ZoomLock(d.h);
    EXPECT_EQ(ZAVOAUDIO_ZoomVerticalFactorAround(d.h, 0.f, 0.5f), 0);
}

// The kept grid follows width and view changes made between mapping calls, and a kept grid
// never answers for a null, destroyed or wrong-area request.
TEST(View, MappingKeptGridFollowsChangesAndRefuses) {
    Doc d;
    ASSERT_EQ(ZAVOAUDIO_SetDrawProperty(d.h, 0, 1001), 1); // 20 samples per pixel
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 2000), 100);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 2000), 100);
    ASSERT_EQ(ZAVOAUDIO_SetDrawProperty(d.h, 0, 2001), 1); // 10
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 2000), 200);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, 200), 2000);
    ASSERT_EQ(ZAVOAUDIO_ZoomEx2(d.h, 0, 10000, 0, 15), 1); // 5
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 2000), 400);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, 400), 2000);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, 2000), 10000); // past the view: its end
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(nullptr, 0, 2000), 0);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(nullptr, 0, 400), 0);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, -1, 2000), 0);
    d.h->version = 0;
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 2000), 0);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, 400), 0);
    d.h->version = 1;
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 2000), 400);
}

TEST(View, Mapping) {
    Doc d;
    ASSERT_EQ(ZAVOAUDIO_SetDrawProperty(d.h, 0, 1001), 1);
    // spp 20: a round trip lands within one pixel's worth of samples.
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_GetSamplesPerPixel(d.h, 0), 20.0);
    for (int64_t s : {0, 1, 19, 20, 777, 12345, 19999}) {
        const int32_t x = ZAVOAUDIO_SampleToPixel(d.h, 0, s);
        const int64_t back = ZAVOAUDIO_PixelToSample(d.h, 0, x);
        EXPECT_LE(std::llabs(back - s), 20) << s;
    }
    // Past the right edge: the clamp value, never a sample beyond the document.
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, 100000), kLength);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 1, INT32_MAX), kLength);
    // spp 0.25: a sample maps two pixels left of d / spp and comes back.
    ASSERT_EQ(ZAVOAUDIO_SetDrawProperty(d.h, 0, 33), 1);
    ASSERT_EQ(ZAVOAUDIO_GetCanvasWidth(d.h), 86); // raised to the minimum width
    ZAVOAUDIO_SetDrawOptionEx(d.h, 0x10, 15);
    ASSERT_EQ(ZAVOAUDIO_SetDrawProperty(d.h, 0, 33), 1);
    ASSERT_EQ(ZAVOAUDIO_GetCanvasWidth(d.h), 33);
    ASSERT_EQ(ZAVOAUDIO_ZoomEx2(d.h, 128, 136, 0, 15), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_GetSamplesPerPixel(d.h, 0), 0.25);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 130), 6);
    EXPECT_EQ(ZAVOAUDIO_PixelToSample(d.h, 0, 6), 130);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, 120), -33);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, INT64_MAX), INT32_MAX);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 0, INT64_MIN), INT32_MIN);
    EXPECT_EQ(ZAVOAUDIO_SampleToPixel(d.h, 7, 130), 0);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_GetSamplesPerPixel(d.h, 7), 1.0);
    EXPECT_EQ(ZAVOAUDIO_SamplesPerPixel(d.h), -1);
    EXPECT_EQ(ZAVOAUDIO_GetViewportRect(d.h, 0).width, 0);
}

TEST(View, HandlerRefusalChangesNothing) {
    struct Case {
        int before, after;
        int (*run)(_ZAVOAUDIO*);
    } cases[] = {
        {1084, 1085, [](_ZAVOAUDIO* h) { return ZAVOAUDIO_ZoomEx2(h, 10, 500, 0, 15); }},
        {1086, 1087, [](_ZAVOAUDIO* h) { return ZAVOAUDIO_SetZoomLimitsEx(h, 10, 500, 15); }},
        {1088, 1089, [](_ZAVOAUDIO* h) { return ZAVOAUDIO_ZoomVerticalEx(h, 15, -0.5f, 0.5f); }},
        {1090, 1091, [](_ZAVOAUDIO* h) { return ZAVOAUDIO_ZoomSpectralEx(h, 15, 100.f, 900.f); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.before);
        Doc d;
        Recorder r(d.h);
        r.answer(c.before, 0);
        const _ZAVOSTATE before = *d.h->state;
        EXPECT_EQ(c.run(d.h), 0);
        EXPECT_EQ(r.count(c.before), 1);
        EXPECT_EQ(r.count(c.after), 0);
        const _ZAVOSTATE* s = d.h->state;
        EXPECT_EQ(s->viewBegin, before.viewBegin);
        EXPECT_EQ(s->viewEnd, before.viewEnd);
        EXPECT_EQ(s->limitedBegin, before.limitedBegin);
        EXPECT_EQ(s->limitedEnd, before.limitedEnd);
        EXPECT_EQ(s->verticalMax, before.verticalMax);
        EXPECT_EQ(s->spectralMin, before.spectralMin);
        EXPECT_EQ(s->zoomBackTop, before.zoomBackTop);
    }
}

TEST(View, ViewText) {
    Doc d;
    ZAVOAUDIO_AddSelectionEx(d.h, 100, 200, -1, 1);
    ZAVOAUDIO_AddSelectionEx(d.h, 300, 400, -1, 1);
    ZAVOAUDIO_AddSelectionEx(d.h, 5000, 6000, -1, 1);
    ZAVOAUDIO_ZoomEx2(d.h, 50, 7000, 0, 15);
    ZAVOAUDIO_SetCursorPositionEx2(d.h, 0, 350, 0);
    ZAVOAUDIO_SetHorizontalTimeline(d.h, 1);
    const std::string text = ZAVOAUDIO_GetViewPropertiesEx(d.h, 2 | 4 | 8, nullptr, 0);
    EXPECT_NE(text.find("selend2=6000"), std::string::npos) << text;

    // A caller's buffer too small for everything holds whole pairs only.
    char small[64];
    ASSERT_NE(ZAVOAUDIO_GetViewPropertiesEx(d.h, 2 | 4 | 8, small, sizeof small), nullptr);
    const std::string cut(small);
    EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
    EXPECT_TRUE(text.size() == cut.size() || text[cut.size()] == ',') << cut;

    Doc e;
    ASSERT_EQ(ZAVOAUDIO_SetViewProperties(e.h, text.c_str()), 1);
    EXPECT_EQ(e.view(), View(50, 7000));
    EXPECT_EQ(ZAVOAUDIO_GetCursorPositionEx(e.h, 0), 350);
    EXPECT_EQ(ZAVOAUDIO_GetHorizontalTimeline(e.h), 1);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(e.h), 3);
    EXPECT_EQ(std::string(ZAVOAUDIO_GetViewPropertiesEx(e.h, 2 | 4 | 8, nullptr, 0)), text);

    // A numbered pair without the first numbered one restores only the first selection.
    Doc f;
    ASSERT_EQ(ZAVOAUDIO_SetViewProperties(f.h, "numsamples=20000,selection_begin=10,selection_end=20,"
                                                "selbeg2=30,selend2=40"),
              1);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(f.h), 1);
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(f.h), 10);

    // A longer saved document restores settings but keeps cursor, view and selections.
    Doc g;
    ASSERT_EQ(ZAVOAUDIO_SetViewProperties(g.h, "numsamples=900000,view_begin=5,view_end=10,selection_begin=1,"
                                                "selection_end=2,smpte_fps=25"),
              1);
    EXPECT_EQ(g.view(), View(0, kLength));
    EXPECT_EQ(ZAVOAUDIO_CountSelections(g.h), 0);
    EXPECT_EQ(ZAVOAUDIO_GetSmpteFPS(g.h), 25);
}

TEST(View, ViewTextBadInput) {
    Doc d;
    const std::string many = [] {
        std::string t = "numsamples=1,selection_begin=0,selection_end=1";
        for (int i = 1; i < 1000000; ++i) t += ",selbeg" + std::to_string(i) + "=" + std::to_string(2 * i);
        return t;
    }();
    for (const char* t : {"", "numsamples=1e999", "numsamples=nan,view_begin=nan,view_end=nan",
                          "numsamples=-9223372036854775808,view_begin=9223372036854775807,view_end=-1",
                          "selection_end=5,view_begin=3", "levelguides_value=nan,bpm=-1,frame_duration=0",
                          "=,,,=,[,\"", many.c_str()}) {
        EXPECT_EQ(ZAVOAUDIO_SetViewProperties(d.h, t), 1);
    }
    EXPECT_TRUE(std::isfinite(ZAVOAUDIO_LevelGuidesValue(d.h)));
    EXPECT_EQ(ZAVOAUDIO_SetViewProperties(d.h, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_SetViewProperties(nullptr, "x=1"), 0);
    EXPECT_EQ(ZAVOAUDIO_GetViewPropertiesEx(nullptr, 0, nullptr, 0), nullptr);
}

TEST(Options, EdgeCases) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    Recorder r(h);
    // Width 40 stands while the vertical scale is hidden; showing it raises the width to 86.
    ZAVOAUDIO_SetDrawOptionEx(h, 0x10, 15);
    ZAVOAUDIO_SetDrawProperty(h, 0, 40);
    ZAVOAUDIO_SetDrawOptionEx(h, 0x10, 15);
    EXPECT_EQ(ZAVOAUDIO_GetCanvasWidth(h), 40);
    ZAVOAUDIO_ClrDrawOptionEx(h, 0x10, 15);
    EXPECT_EQ(ZAVOAUDIO_GetCanvasWidth(h), 86);
    // Draw properties out of range.
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(h, 0, -1), 1);
    EXPECT_EQ(ZAVOAUDIO_GetCanvasWidth(h), 86);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(h, 0, INT_MAX), 0);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(h, 1, 32768), 0);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(h, 7, -1), 0);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(h, 2, INT_MIN), 0);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(h, 99, 5), 1);
    EXPECT_EQ(ZAVOAUDIO_GetDrawProperty(h, 99), 0);
    // No change sends nothing; a change with notify 0 only raises the changed flag.
    r.clear();
    h->state->flags &= ~ZAVOSTATE_VISUAL_CHANGE_PENDING;
    ZAVOAUDIO_SetDrawOptionEx(h, 0x1, 15);
    EXPECT_EQ(r.count(ZAVOAUDIO_NEEDREDRAW), 0);
    ZAVOAUDIO_SetDrawOptionEx(h, 0x1000, 0);
    EXPECT_EQ(r.count(ZAVOAUDIO_NEEDREDRAW), 0);
    EXPECT_TRUE(h->state->flags & ZAVOSTATE_VISUAL_CHANGE_PENDING);
    // Heights clamp; non-finite ones are refused.
    ZAVOAUDIO_SetWaveFormHeight(h, 1.5f);
    EXPECT_FLOAT_EQ(h->state->waveformHeight, 0.8f);
    ZAVOAUDIO_SetPowerGraphHeight(h, 0.01f);
    EXPECT_FLOAT_EQ(ZAVOAUDIO_PowerGraphHeight(h), 0.05f);
    EXPECT_EQ(ZAVOAUDIO_SetWaveFormHeight(h, NAN), 0);
    // Scale-kind cycles.
    h->state->hScaleKind = 16;
    EXPECT_EQ(ZAVOAUDIO_SelectNextHorzScaleKind(h), 1);
    EXPECT_EQ(h->state->hScaleKind, 16);
    h->state->hScaleKind = 3;
    EXPECT_EQ(ZAVOAUDIO_SelectNextHorzScaleKind(h), 0);
    h->state->sScaleKind = 3;
    EXPECT_EQ(ZAVOAUDIO_SelectNextSpecScaleKind(h), 1);
    EXPECT_EQ(h->state->sScaleKind, 3);
    // Level guides: flags 0 stores the magnitude and sends nothing.
    r.clear();
    EXPECT_EQ(ZAVOAUDIO_SetLevelGuidesValueEx(h, 0, -0.5), 1);
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_LevelGuidesValue(h), 0.5);
    EXPECT_TRUE(r.kinds().empty());
    EXPECT_EQ(ZAVOAUDIO_SetLevelGuidesValueEx(h, 0, NAN), 0);
    EXPECT_EQ(ZAVOAUDIO_SetLevelGuidesHighlightEx(h, true, 3, 1), 1);
    EXPECT_TRUE(ZAVOAUDIO_HasLevelGuidesHighlight(h));
    ZAVOAUDIO_SetDrawOptionEx(h, 0x4000000000ull, 15);
    EXPECT_FALSE(ZAVOAUDIO_HasLevelGuidesHighlight(h));
    // Controls: the zoom-limit bars need a zoom limit; 2 is no control.
    EXPECT_EQ(ZAVOAUDIO_ChangeControlVisibility(h, 1, true), 1);
    EXPECT_FALSE(ZAVOAUDIO_IsControlVisible(h, 1));
    EXPECT_EQ(ZAVOAUDIO_ChangeControlVisibility(h, 2, true), 0);
    ZAVOAUDIO_SetZoomLimitsEx(h, 10, 100, 15);
    EXPECT_EQ(ZAVOAUDIO_ChangeControlVisibility(h, 1, true), 1);
    EXPECT_TRUE(ZAVOAUDIO_IsControlVisible(h, 1));
    EXPECT_EQ(ZAVOAUDIO_ChangeChannelControlVisibility(h, 96, 1, true), 0u);
    EXPECT_EQ(ZAVOAUDIO_ChangeChannelControlVisibility(h, 5, 2, true), 0u);
    EXPECT_EQ(ZAVOAUDIO_ChangeChannelControlVisibility(h, 5, 3, true), 1u);
    EXPECT_TRUE(ZAVOAUDIO_IsChannelControlVisible(h, 5, 1));
    EXPECT_FALSE(ZAVOAUDIO_IsChannelControlVisible(h, 33, 1));
    EXPECT_EQ(ZAVOAUDIO_UpdatelControlsVisibility(h), 1); // the options made the draw object
    EXPECT_EQ(ZAVOAUDIO_SetDrawKindOption(h, 7), 0);
    EXPECT_EQ(ZAVOAUDIO_SetDrawKindOption(h, 2), 1);
    EXPECT_EQ(ZAVOAUDIO_GetDrawKindOption(h), 2);
}

TEST(Options, ChannelMask) {
    Doc stereo(1000, 2);
    _ZAVOAUDIO* h = stereo.h;
    Recorder r(h);
    EXPECT_EQ(ZAVOAUDIO_SetChannelMask(h, 1), 1); // option 0x800 clear: nothing changes
    EXPECT_EQ(ZAVOAUDIO_GetChannelMask(h), 3u);
    ZAVOAUDIO_SetDrawOptionEx(h, 0x800, 15);
    EXPECT_EQ(ZAVOAUDIO_SetChannelMask(h, 0), 0);
    EXPECT_EQ(ZAVOAUDIO_SetChannelMask(h, 2), 1);
    EXPECT_EQ(ZAVOAUDIO_GetChannelMask(h), 2u);
    EXPECT_EQ(ZAVOAUDIO_DisabledChannelMask(h), 1u);
    EXPECT_EQ(ZAVOAUDIO_NumActiveChannels(h), 1);
    EXPECT_EQ(r.count(ZAVOAUDIO_CHANNEL_MASK_CHANGED), 1);
    EXPECT_EQ(ZAVOAUDIO_SetChannelMask(h, 2), 1);
    EXPECT_EQ(r.count(ZAVOAUDIO_CHANNEL_MASK_CHANGED), 1);

    Doc mono(1000, 1);
    ZAVOAUDIO_SetDrawOptionEx(mono.h, 0x800, 15);
    EXPECT_EQ(ZAVOAUDIO_SetChannelMask(mono.h, ~0ull), 1);
    EXPECT_EQ(ZAVOAUDIO_GetChannelMask(mono.h), 1u);
    EXPECT_EQ(ZAVOAUDIO_SetChannelMask(mono.h, 2), 0); // selects no channel of the signal
    EXPECT_EQ(ZAVOAUDIO_GetChannelMask(mono.h), 1u);
}

TEST(Options, ScaleKindsSharedByDocuments) {
    Doc a, b;
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.vertscalekind");
    Recorder r(a.h);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(a.h, 2, 1), 1);
    EXPECT_EQ(r.count(ZAVOAUDIO_VERTSCALEKINDCHANGED), 1);
    EXPECT_EQ(ZAVOAUDIO_GetDrawProperty(b.h, 2), 1);
    EXPECT_EQ(ZAVOAUDIO_VerticalScaleKind(b.h), 0);
    // The other document stores it too; the setting does not change, so nothing is sent.
    Recorder rb(b.h);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(b.h, 2, 1), 1);
    EXPECT_EQ(ZAVOAUDIO_VerticalScaleKind(b.h), 1);
    EXPECT_EQ(rb.count(ZAVOAUDIO_VERTSCALEKINDCHANGED), 0);
    EXPECT_EQ(ZAVOAUDIO_SetDrawProperty(a.h, 2, 9), 0);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.vertscalekind");
}

TEST(Entries, BeforeAnyDraw) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    EXPECT_EQ(ZAVOAUDIO_MouseMove(h, 1, 1, 32), 0);
    EXPECT_EQ(ZAVOAUDIO_MouseDown(h, 1, 1, 32), 0);
    EXPECT_EQ(ZAVOAUDIO_MouseUp(h, 1, 1, 32), 0);
    EXPECT_EQ(ZAVOAUDIO_MouseWheel(h, 1, 1, 0, 120), 0);
    EXPECT_EQ(ZAVOAUDIO_KeyPress(h, 65), 1);
    EXPECT_EQ(ZAVOAUDIO_KeyPress(nullptr, 65), 1);
    EXPECT_EQ(ZAVOAUDIO_ChannelOverPosition(h, 1, 1, false), -1);
    EXPECT_EQ(ZAVOAUDIO_DragStartPosition(nullptr).x, 134217728);
    EXPECT_EQ(ZAVOAUDIO_HitTestAt(h, 1, 1, 0, nullptr, nullptr), 0u);
    EXPECT_TRUE(ZAVOAUDIO_RedrawNeeded(nullptr, h));
    EXPECT_FALSE(ZAVOAUDIO_RedrawNeeded(nullptr, nullptr));
    EXPECT_EQ(ZAVOAUDIO_PaintEx(h, nullptr, 0, 0, 10, 10, false), 0);
    EXPECT_EQ(ZAVOAUDIO_TranslateAccKeys(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    ZAVOAUDIO_SetEditable(h, false);
    EXPECT_EQ(ZAVOAUDIO_DragStarted(h), 0);
    // With wheel input turned off, a drawn document answers 1 and its view stays.
    GuiApp();
    _ZAVOCANVAS* bound = ZAVOCANVAS_CreateCanvasEx(0, 50, 40, 1.0);
    ZAVODRAW_Destroy(h->draw);
    h->draw = ZAVODRAW_Create(h, bound);
    ZAVOAUDIO_SetDrawOptionEx(h, 0x8000000, 15);
    EXPECT_EQ(ZAVOAUDIO_MouseWheel(h, 1, 1, 0, 120), 1);
    EXPECT_EQ(ZAVOAUDIO_ZoomGestureUpdated(h, 1, 1, 2.0), 1);
    EXPECT_EQ(d.view(), View(0, kLength));
    // The changed flag asks for a redraw; so does no canvas... only while the flag is set.
    h->state->flags |= ZAVOSTATE_VISUAL_CHANGE_PENDING;
    EXPECT_TRUE(ZAVOAUDIO_RedrawNeeded(nullptr, h));
    h->state->flags &= ~ZAVOSTATE_VISUAL_CHANGE_PENDING;
    EXPECT_FALSE(ZAVOAUDIO_RedrawNeeded(nullptr, h));
    ZAVODRAW_Destroy(h->draw);
    h->draw = nullptr;
    ZAVOCANVAS_DestroyCanvas(bound);
}

TEST(Entries, RedrawNeededComparesRaisedSizes) {
    GuiApp();
    Doc d;
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 50, 40, 1.0);
    ASSERT_NE(cv, nullptr);
    ZAVODRAW_Destroy(d.h->draw);
    d.h->draw = ZAVODRAW_Create(d.h, cv);
    ZAVOCANVAS_ResizeCanvas(cv, 50, 40);
    ZAVOAUDIO_SetDrawProperty(d.h, 0, 50);
    ZAVOAUDIO_SetDrawProperty(d.h, 1, 40);
    EXPECT_EQ(ZAVOAUDIO_GetCanvasWidth(d.h), 86);
    d.h->state->flags &= ~ZAVOSTATE_VISUAL_CHANGE_PENDING;
    // A widget narrower than the minimum width does not ask for a redraw forever.
    EXPECT_FALSE(ZAVOAUDIO_RedrawNeeded(cv, d.h));
    ZAVOCANVAS_ResizeCanvas(cv, 50, 41);
    EXPECT_TRUE(ZAVOAUDIO_RedrawNeeded(cv, d.h));
    ZAVODRAW_Destroy(d.h->draw);
    d.h->draw = nullptr;
    ZAVOCANVAS_DestroyCanvas(cv);
}

void captureLine(void* context, int, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

TEST(Options, TimeStampsGoToTheLogger) {
    Doc d;
    std::vector<std::string> lines;
    _ZKLOGGER* logger = ZKLOG_CreateLogger(captureLine, &lines);
    _ZKLOGGER* previous = ZKLOG_SetDefaultLogger(logger);
    EXPECT_EQ(ZAVOAUDIO_PrintTimeStampsEx(d.h, "label", 42), 1);
    ZKLOG_SetDefaultLogger(previous);
    ZKLOG_CloseLogger(logger);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("label: 42 / AudioLoadStamp: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("AudioChangeStamp: "), std::string::npos);
}

} // namespace
