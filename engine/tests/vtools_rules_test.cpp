// How the tool record changes, as one table: placements at the document's ends, boundary drags,
// sign changes between kinds, the share rule, kind conversion, the pasted layer's bounds, and
// refusals of values that are not finite or kinds that do not exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "support/engine_support.h"
#include "zavo/zavo.h"

namespace {

constexpr int kRate = 8000;
using VT = _ZAVOVISUALTOOLS;
using Values = std::vector<double>;

_ZAVOAUDIO* document(double seconds) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    std::vector<float> v(static_cast<size_t>(seconds * kRate), 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    if (!v.empty()) _AUDIOSIGNAL_AppendInterleaved(s, v.data(), static_cast<int64_t>(v.size()));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

VT cleared() {
    VT r{};
    ZAVOVISUALTOOLS_Clear(&r);
    return r;
}

bool same(const VT& a, const VT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ToolRules, PlacementConversionSharesAndRefusals) {
    _ZAVOAUDIO* h = document(10.0); // T = 10 s
    _ZAVOAUDIO* none = document(0.0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(none, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // A crossfade with its junction at 3.0 and a half length of 0.5.
    auto crossfade = [&] {
        VT r = cleared();
        EXPECT_EQ(ZAVOVISUALTOOLS_InitializeCrossfadeParameters(h, &r, 1, 1, false, 3.0, -0.5), 1);
        return r;
    };
    auto fadeIn = [&] {
        VT r = cleared();
        EXPECT_EQ(ZAVOVISUALTOOLS_InitializeFadeInParameters(h, &r, 6, 2.0, 1.0), 1);
        return r;
    };
    auto ducking = [&](bool sync) {
        VT r = cleared();
        EXPECT_EQ(ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, 1, 1, sync, 2.0, 2.0, 0.5, 0.2, 0.2), 1);
        return r;
    };
    // A visual paste over [2, 5] of 2 s of pasted audio starting 0.5 s in.
    auto visualPaste = [&] {
        VT r = ducking(false);
        EXPECT_EQ(ZAVOVISUALTOOLS_SetDuration(h, &r, 3.0), 1);
        EXPECT_EQ(ZAVOVISUALTOOLS_InitializeVisualPasteParameters(h, &r, 1, 1, false, 0.5, 2.0, 1.0, 0.2, 0.2), 1);
        return r;
    };
    auto junction = [](const VT& r) { return ZAVOVISUALTOOLS_GetCenter(&r); };

    struct Case {
        const char* name;
        std::function<Values()> run;
        Values want;
    };
    const std::vector<Case> cases = {
        {"a crossfade moved to the start stops with its junction at its half length",
         [&] {
             VT r = crossfade();
             const double ok = ZAVOVISUALTOOLS_OffsetPosition(h, &r, -10.0);
             return Values{ok, junction(r), ZAVOVISUALTOOLS_GetLeftBoundary(&r)};
         },
         {1, 0.5, 0.0}},
        {"a crossfade initialised near the start keeps its junction and shortens",
         [&] {
             VT r = cleared();
             const double ok = ZAVOVISUALTOOLS_InitializeCrossfadeParameters(h, &r, 1, 1, false, 0.2, -0.5);
             return Values{ok, junction(r), ZAVOVISUALTOOLS_GetDuration(&r)};
         },
         {1, 0.2, 0.2}},
        {"dragging a crossfade's left boundary keeps its junction",
         [&] {
             VT r = crossfade();
             const double ok = ZAVOVISUALTOOLS_SetLeftBoundary(h, &r, 2.0);
             return Values{ok, junction(r), ZAVOVISUALTOOLS_GetDuration(&r)};
         },
         {1, 3.0, 1.0}},
        {"a visual paste shrunk below its pasted audio",
         [&] {
             VT r = visualPaste();
             ZAVOVISUALTOOLS_SetPastedStartOffset(h, &r, 0.2);
             const double ok = ZAVOVISUALTOOLS_SetDuration(h, &r, 1.0);
             return Values{ok, r.duration, r.pasteOffset};
         },
         {1, 1.8, -0.2}},
        {"a negative duration turns a fade in into a fade out ending at the old start",
         [&] {
             VT r = fadeIn();
             const double ok = ZAVOVISUALTOOLS_SetDuration(h, &r, -0.5);
             return Values{ok, double(r.kind), ZAVOVISUALTOOLS_GetRightBoundary(&r), r.duration};
         },
         {1, 4, 2.0, -0.5}},
        {"a positive duration turns a crossfade into a fade-out-fade-in of twice the length",
         [&] {
             VT r = crossfade();
             const double ok = ZAVOVISUALTOOLS_SetDuration(h, &r, 0.4);
             return Values{ok, double(r.kind), r.duration};
         },
         {1, 2, 0.8}},
        {"a ducking fade-out longer than the tool",
         [&] {
             VT r = ducking(false);
             const double ok = ZAVOVISUALTOOLS_SetFadeOutDuration(h, &r, 5.0);
             return Values{ok, r.fadeOutShare, r.fadeInShare};
         },
         {1, 1.0, 0.0}},
        {"a synchronised ducking: either fade at most half",
         [&] {
             VT r = ducking(true);
             const double a = ZAVOVISUALTOOLS_SetFadeInDuration(h, &r, 5.0);
             const double s1 = r.fadeOutShare;
             ZAVOVISUALTOOLS_SetFadeOutDuration(h, &r, 0.5);
             return Values{a, s1, r.fadeOutShare, ZAVOVISUALTOOLS_GetFadeInDuration(&r)};
         },
         {1, 0.5, 0.25, 0.5}},
        {"a ducking fade of a tool of no length: share 0, accepted",
         [&] {
             VT r = cleared();
             const double init =
                 ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, 1, 1, false, 2.0, 0.0, 0.5, 0.3, 0.3);
             const double set = ZAVOVISUALTOOLS_SetFadeOutDuration(h, &r, 1.0);
             return Values{init, set, r.fadeOutShare, r.fadeInShare};
         },
         {1, 1, 0.0, 0.0}},
        {"a fade out converted to a ramp takes its curve",
         [&] {
             VT r = cleared();
             ZAVOVISUALTOOLS_InitializeFadeOutParameters(h, &r, 6, 3.0, -1.0);
             const double ok = ZAVOVISUALTOOLS_SetVisualToolsKind(h, &r, 7);
             return Values{ok, double(r.kind), double(r.rampCurve.type), r.position, r.duration};
         },
         {1, 7, 6, 2.0, 1.0}},
        {"a fade-out-fade-in near the end refuses the crossfade",
         [&] {
             VT r = cleared();
             ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(h, &r, 1, 1, false, 9.4, 1.0);
             const VT before = r;
             const double ok = ZAVOVISUALTOOLS_SetVisualToolsKind(h, &r, 1);
             return Values{ok, double(same(r, before)), double(r.kind)};
         },
         {0, 1, 2}},
        {"the end trim never exceeds the pasted duration less the start trim",
         [&] {
             VT r = visualPaste();
             ZAVOVISUALTOOLS_SetPastedStartOffset(h, &r, 0.5);
             const double ok = ZAVOVISUALTOOLS_SetPastedEndPosition(h, &r, -100.0);
             return Values{ok, r.pastedEndTrim};
         },
         {1, 1.5}},
        {"pasted setters on another kind",
         [&] {
             VT r = ducking(false);
             VT nine = r;
             nine.kind = 9;
             return Values{double(ZAVOVISUALTOOLS_SetPastedStartOffset(h, &r, 0.1)),
                           double(ZAVOVISUALTOOLS_SetPastedStartOffset(h, &nine, 0.1)), nine.pastedStartTrim};
         },
         {0, 1, 0.0}},
        {"NaN and infinities are refused and change nothing",
         [&] {
             VT r = fadeIn();
             const VT before = r;
             double accepted = 0;
             for (double v : {nan, inf, -inf}) {
                 accepted += ZAVOVISUALTOOLS_SetDuration(h, &r, v) + ZAVOVISUALTOOLS_SetCenter(h, &r, v) +
                             ZAVOVISUALTOOLS_SetLeftBoundary(h, &r, v) + ZAVOVISUALTOOLS_SetRightBoundary(h, &r, v) +
                             ZAVOVISUALTOOLS_SetGainFactor(h, &r, v) + ZAVOVISUALTOOLS_OffsetPosition(h, &r, v) +
                             ZAVOVISUALTOOLS_SetFadeInDuration(h, &r, v) +
                             ZAVOVISUALTOOLS_InitializeFadeInParameters(h, &r, 1, v, 1.0);
             }
             return Values{accepted, double(same(r, before))};
         },
         {0, 1}},
        {"a huge duration is cut at the document's end",
         [&] {
             VT r = fadeIn();
             const double ok = ZAVOVISUALTOOLS_SetDuration(h, &r, 1e300);
             return Values{ok, r.position, r.duration};
         },
         {1, 2.0, 8.0}},
        {"a huge move stops at the document's end",
         [&] {
             VT r = fadeIn();
             const double ok = ZAVOVISUALTOOLS_OffsetPosition(h, &r, 1e300);
             return Values{ok, r.position, r.duration};
         },
         {1, 9.0, 1.0}},
        {"a negative ducking duration becomes 0",
         [&] {
             VT r = ducking(false);
             const double ok = ZAVOVISUALTOOLS_SetDuration(h, &r, -1.0);
             return Values{ok, r.duration};
         },
         {1, 0.0}},
        {"kinds 9 and 2^32 - 1 are refused",
         [&] {
             VT r = fadeIn();
             return Values{double(ZAVOVISUALTOOLS_SetVisualToolsKind(h, &r, 9)),
                           double(ZAVOVISUALTOOLS_SetVisualToolsKind(h, &r, -1)), double(r.kind)};
         },
         {0, 0, 3}},
        {"a fade in on a document of no samples is placed at 0",
         [&] {
             VT r = cleared();
             const double ok = ZAVOVISUALTOOLS_InitializeFadeInParameters(none, &r, 1, 1.0, 1.0);
             return Values{ok, r.position, r.duration};
         },
         {1, 0.0, 0.0}},
        {"a crossfade on a document of no samples is placed at 0",
         [&] {
             VT r = cleared();
             const double ok = ZAVOVISUALTOOLS_InitializeCrossfadeParameters(none, &r, 1, 1, false, 1.0, -0.5);
             return Values{ok, junction(r), r.duration};
         },
         {1, 0.0, 0.0}},
        {"a fade in opened with a negative length is a fade out ending at its position",
         [&] {
             VT r = cleared();
             const double ok = ZAVOVISUALTOOLS_InitializeFadeInParameters(h, &r, 1, 2.0, -0.5);
             return Values{ok, double(r.kind), r.position, r.duration};
         },
         {1, 4, 2.0, -0.5}},
        {"ducking fades opened longer than the tool keep shares within 0..1",
         [&] {
             VT r = cleared();
             const double ok =
                 ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, 1, 1, false, 2.0, 1.0, -0.5, 3.0, -1.0);
             return Values{ok, r.fadeOutShare, r.fadeInShare, r.gainFactor};
         },
         {1, 1.0, 0.0, 0.0}},
        {"the layer sets",
         [&] {
             VT r = visualPaste();
             const double a = ZAVOVISUALTOOLS_SetLayerSelected(h, &r, 1);
             const double again = ZAVOVISUALTOOLS_SetLayerSelected(h, &r, 1);
             const double active = ZAVOVISUALTOOLS_SetLayerActive(h, &r, 1);
             const double pasted = ZAVOVISUALTOOLS_SetLayerActive(h, &r, 2);
             return Values{a, again, active, pasted, double(r.layers)};
         },
         {1, 0, 0, 1, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Values got = c.run();
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << "value " << i;
    }
    ZAVOAUDIO_Close(h);
    ZAVOAUDIO_Close(none);
}

} // namespace
