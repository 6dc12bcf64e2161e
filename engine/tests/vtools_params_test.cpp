// The tool record's read side, as one table: derived times and their frame twins by kind, the
// pasted layer, curve selection under synchronisation, clearing, copying and comparing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "support/engine_support.h"
#include "zavo/zavo.h"

namespace {

constexpr int kRate = 8000;

_ZAVOAUDIO* document(double seconds) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    std::vector<float> v(static_cast<size_t>(seconds * kRate), 0.25f);
    AUDIOSIGNAL_GetWriteAccess(s);
    if (!v.empty()) _AUDIOSIGNAL_AppendInterleaved(s, v.data(), static_cast<int64_t>(v.size()));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

_ZAVOVISUALTOOLS tool(int kind, double P, double D) {
    _ZAVOVISUALTOOLS r{};
    ZAVOVISUALTOOLS_Clear(&r);
    r.kind = static_cast<uint32_t>(kind);
    r.position = P;
    r.duration = D;
    return r;
}

_ZAVOVISUALTOOLS paste(uint32_t layers) {
    _ZAVOVISUALTOOLS r = tool(6, 2.0, 3.0);
    r.pasteOffset = 0.5;
    r.pastedDuration = 2.0;
    r.pastedStartTrim = 0.3;
    r.pastedEndTrim = 0.2;
    r.pastedFadeInShare = 0.7;
    r.pastedFadeOutShare = 0.1;
    r.layers = layers;
    return r;
}

double b(bool v) { return v ? 1.0 : 0.0; }

TEST(ToolRecord, GettersTwinsAndComparison) {
    _ZAVOAUDIO* h = document(10.0);
    _ZAVOAUDIO* empty = document(0.0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(empty, nullptr);
    const _ZAVOVISUALTOOLS xf = tool(1, 2.25, -0.5); // junction 2.5, half length 0.5
    const _ZAVOVISUALTOOLS fo = tool(4, 3.0, -1.0);
    _ZAVOVISUALTOOLS fofi = tool(2, 4.0, 2.0);
    ZAVOCURVES_Get(&fofi.fadeOutCurve, 5);
    ZAVOCURVES_Get(&fofi.fadeInCurve, 9);
    _ZAVOVISUALTOOLS fofiSync = fofi;
    fofiSync.syncCurves = 1;
    _ZAVOVISUALTOOLS duck = tool(5, 1.0, 2.0);
    duck.fadeOutShare = 0.2;
    duck.fadeInShare = 0.4;
    _ZAVOVISUALTOOLS duckSync = duck;
    duckSync.syncCurves = 1;
    const _ZAVOVISUALTOOLS pasteIdle = paste(0), pasteActive = paste(2);
    _ZAVOVISUALTOOLS pasteSync = paste(0);
    pasteSync.pastedSyncCurves = 1;
    _ZAVOVISUALTOOLS cutA = tool(8, 1.0, 1.0), cutB = cutA, cutC = cutA;
    cutA.previewPreRoll = 0.5;
    cutB.previewPreRoll = 2.0;
    cutC.position = 1.5;
    _ZAVOVISUALTOOLS clearA{}, clearB{};
    ZAVOCURVES_Get(&clearA.rampCurve, 7);
    ZAVOVISUALTOOLS_Clear(&clearA);
    ZAVOVISUALTOOLS_Clear(&clearB);
    _ZAVOVISUALTOOLS duckLouder = duck;
    duckLouder.gainFactor = 0.9;
    _ZAVOVISUALTOOLS ramp = tool(7, 1.0, 2.0);
    ramp.rampStartGain = 0.8;
    ramp.rampEndGain = 0.2;
    const _ZAVOVISUALTOOLS far = tool(3, 1e300, 1.0), farBack = tool(3, -1e300, 1.0);
    _ZAVOVISUALTOOLS copy{};
    const int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();

    struct Case {
        const char* name;
        std::function<double()> got;
        double want;
    };
    const std::vector<Case> cases = {
        {"crossfade: right boundary is the junction", [&] { return ZAVOVISUALTOOLS_GetRightBoundary(&xf); }, 2.5},
        {"crossfade: centre is the junction", [&] { return ZAVOVISUALTOOLS_GetCenter(&xf); }, 2.5},
        {"crossfade: position is the junction", [&] { return ZAVOVISUALTOOLS_GetPosition(&xf); }, 2.5},
        {"crossfade: left boundary", [&] { return ZAVOVISUALTOOLS_GetLeftBoundary(&xf); }, 2.0},
        {"crossfade: extended duration twice the duration",
         [&] { return ZAVOVISUALTOOLS_GetExtendedDuration(&xf); }, 1.0},
        {"crossfade: extended frames", [&] { return double(ZAVOVISUALTOOLS_GetExtendedNumSamples(h, &xf)); }, 8000},
        {"crossfade: junction frame", [&] { return double(ZAVOVISUALTOOLS_GetCenterSample(h, &xf)); }, 20000},
        {"fade out: left boundary", [&] { return ZAVOVISUALTOOLS_GetLeftBoundary(&fo); }, 2.0},
        {"fade out: right boundary", [&] { return ZAVOVISUALTOOLS_GetRightBoundary(&fo); }, 3.0},
        {"fade out: centre", [&] { return ZAVOVISUALTOOLS_GetCenter(&fo); }, 2.5},
        {"fade out: fade-out end", [&] { return ZAVOVISUALTOOLS_GetFadeOutEndPosition(&fo); }, 3.0},
        {"fade out: no fade in", [&] { return ZAVOVISUALTOOLS_GetFadeInDuration(&fo); }, 0.0},
        {"fade-out-fade-in: each fade is half", [&] { return ZAVOVISUALTOOLS_GetFadeOutDuration(&fofi); }, 1.0},
        {"fade-out-fade-in: own fade-in curve", [&] { return double(ZAVOVISUALTOOLS_GetFadeInCurveType(&fofi)); }, 9},
        {"fade-out-fade-in synchronised: fade-out curve as fade-in",
         [&] { return double(ZAVOVISUALTOOLS_GetFadeInCurveType(&fofiSync)); }, 5},
        {"ducking: fade in by its own share", [&] { return ZAVOVISUALTOOLS_GetFadeInDuration(&duck); }, 0.8},
        {"ducking synchronised: fade in by the fade-out share",
         [&] { return ZAVOVISUALTOOLS_GetFadeInDuration(&duckSync); }, 0.4},
        {"ducking: fade-in start", [&] { return ZAVOVISUALTOOLS_GetFadeInStartPosition(&duck); }, 2.2},
        {"ducking: fade-out end", [&] { return ZAVOVISUALTOOLS_GetFadeOutEndPosition(&duck); }, 1.4},
        {"paste: start offset while the own layer is active",
         [&] { return ZAVOVISUALTOOLS_GetPastedStartOffset(&pasteIdle); }, 0.3},
        {"paste: start offset reads 0 while the pasted layer is active",
         [&] { return ZAVOVISUALTOOLS_GetPastedStartOffset(&pasteActive); }, 0.0},
        {"paste: end position untrimmed while active",
         [&] { return ZAVOVISUALTOOLS_GetPastedEndPosition(&pasteActive); }, 2.0},
        {"paste: start paste keeps the trim while active",
         [&] { return ZAVOVISUALTOOLS_GetStartPastePosition(&pasteActive); }, 2.8},
        {"paste: end paste", [&] { return ZAVOVISUALTOOLS_GetEndPastePosition(&pasteIdle); }, 4.3},
        {"paste: trimmed duration", [&] { return ZAVOVISUALTOOLS_GetPastedDuration(&pasteIdle); }, 1.5},
        {"paste: fade out by its share", [&] { return ZAVOVISUALTOOLS_GetPastedFadeOutDuration(&pasteIdle); }, 0.15},
        {"paste synchronised: fade out at most half",
         [&] { return ZAVOVISUALTOOLS_GetPastedFadeOutDuration(&pasteSync); }, 0.75},
        {"paste: start paste fade-out position",
         [&] { return ZAVOVISUALTOOLS_GetStartPasteFadeOutPosition(&pasteIdle); }, 4.15},
        {"paste getter on a ducking", [&] { return ZAVOVISUALTOOLS_GetPastedDuration(&duck); }, 0.0},
        {"paste: start paste frame", [&] { return double(ZAVOVISUALTOOLS_GetStartPasteSample(h, &pasteIdle)); },
         22400},
        {"ramp falls", [&] { return b(ZAVOVISUALTOOLS_IsFadeOutRamp(&ramp)); }, 1},
        {"ramp curve only for a ramp", [&] { return b(ZAVOVISUALTOOLS_GetLevelRampCurve(&duck) == nullptr); }, 1},
        {"cut: preview starts a pre-roll early", [&] { return ZAVOVISUALTOOLS_GetPlayPreviewStart(&cutA); }, 0.5},
        {"cleared records are equal", [&] { return double(ZAVOVISUALTOOLS_EqualParameters(&clearA, &clearB)); }, 1},
        {"cuts differing only in pre-roll are equal",
         [&] { return double(ZAVOVISUALTOOLS_EqualParameters(&cutA, &cutB)); }, 1},
        {"cuts at different places differ", [&] { return double(ZAVOVISUALTOOLS_EqualParameters(&cutA, &cutC)); }, 0},
        {"duckings of different gain differ",
         [&] { return double(ZAVOVISUALTOOLS_EqualParameters(&duck, &duckLouder)); }, 0},
        {"a record against null differs", [&] { return double(ZAVOVISUALTOOLS_EqualParameters(&duck, nullptr)); }, 0},
        {"clearing keeps the ramp curve", [&] { return double(clearA.rampCurve.type); }, 7},
        {"clearing sets unity gain", [&] { return clearA.gainFactor + clearA.rampEndGain; }, 2.0},
        {"copy", [&] { return ZAVOVISUALTOOLS_Copy(&pasteIdle, &copy) ? copy.pastedStartTrim : -1.0; }, 0.3},
        {"copy to null", [&] { return double(ZAVOVISUALTOOLS_Copy(&duck, nullptr)); }, 0},
        {"null record", [&] { return ZAVOVISUALTOOLS_GetRightBoundary(nullptr); }, 0.0},
        {"frames saturate high", [&] { return b(ZAVOVISUALTOOLS_GetPositionSample(h, &far) == top); }, 1},
        {"frames saturate low", [&] { return b(ZAVOVISUALTOOLS_GetRightBoundarySample(h, &farBack) == bottom); }, 1},
        {"frames without a document", [&] { return double(ZAVOVISUALTOOLS_GetCenterSample(nullptr, &xf)); }, 0},
        {"an empty document still converts at its rate",
         [&] { return double(ZAVOVISUALTOOLS_GetCenterSample(empty, &xf)); }, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got(), c.want, 1e-12);
    }
    ZAVOAUDIO_Close(h);
    ZAVOAUDIO_Close(empty);
}

} // namespace
