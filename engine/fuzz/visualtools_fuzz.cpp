// Random sequences of tool openings, setters and kind conversions on documents of several lengths.
// After every step the record's numbers stay finite, shares stay within 0..1, and after a change
// of place or length a tool of kinds 1 to 8 stays inside its document.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

namespace {

_ZAVOAUDIO* document(int pick) {
    static _ZAVOAUDIO* docs[4] = {};
    static const int64_t kFrames[4] = {0, 1, 8000, 80000};
    pick &= 3;
    if (!docs[pick]) {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=1");
        std::vector<float> zeros(static_cast<size_t>(kFrames[pick]), 0.0f);
        AUDIOSIGNAL_GetWriteAccess(s);
        if (!zeros.empty()) _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), static_cast<int64_t>(zeros.size()));
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        docs[pick] = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    }
    return docs[pick];
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    // Mostly ordinary times, sometimes the values that break arithmetic.
    double value() {
        static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e300,
                                      -1e300,
                                      0.0,
                                      -0.0,
                                      1e-9,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::denorm_min()};
        const uint8_t t = byte();
        if (t < 24) return kOdd[t % 10];
        if (t < 48) {
            double d = 0;
            uint8_t raw[8];
            for (uint8_t& r : raw) r = byte();
            std::memcpy(&d, raw, sizeof d);
            return d;
        }
        const int16_t v = static_cast<int16_t>(byte() | (byte() << 8));
        return v / 1000.0;
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void checkRecord(const _ZAVOVISUALTOOLS& r, double T, bool placed) {
    const double v[] = {r.position,          r.duration,           r.gainFactor,      r.fadeOutShare,
                        r.fadeInShare,       r.pastedDuration,     r.pasteOffset,     r.pastedGainFactor,
                        r.pastedFadeInShare, r.pastedFadeOutShare, r.pastedStartTrim, r.pastedEndTrim,
                        r.rampStartGain,     r.rampEndGain,        r.previewPreRoll,  r.previewPostRoll};
    for (double x : v) check(std::isfinite(x));
    for (double s : {r.fadeOutShare, r.fadeInShare, r.pastedFadeInShare, r.pastedFadeOutShare})
        check(s >= 0.0 && s <= 1.0);
    if (!placed || r.kind < 1 || r.kind > 8) return;
    double a = 0, b = 0;
    const double P = r.position, D = r.duration;
    switch (r.kind) {
    case 1: a = P - D / 2 - std::fabs(D), b = P - D / 2 + std::fabs(D); break;
    case 2: a = P - D / 2, b = P + D / 2; break;
    case 4: a = P + D, b = P; break;
    default: a = P, b = P + D; break;
    }
    const double tol = 1e-9 * (1.0 + T);
    check(a >= -tol && b <= T + tol && a <= b + tol);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    _ZAVOAUDIO* h = document(in.byte());
    const double T = ZAVOAUDIO_Duration(h);
    _ZAVOVISUALTOOLS r{};
    ZAVOVISUALTOOLS_Clear(&r);
    const int curve = in.byte() % 60;
    switch (in.byte() % 8) {
    case 0: ZAVOVISUALTOOLS_InitializeCrossfadeParameters(h, &r, curve, curve, in.byte() & 1, in.value(), in.value()); break;
    case 1: ZAVOVISUALTOOLS_InitializeFadeOutFadeInParameters(h, &r, curve, 3, in.byte() & 1, in.value(), in.value()); break;
    case 2: ZAVOVISUALTOOLS_InitializeFadeInParameters(h, &r, curve, in.value(), in.value()); break;
    case 3: ZAVOVISUALTOOLS_InitializeFadeOutParameters(h, &r, curve, in.value(), in.value()); break;
    case 4:
        ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, curve, 2, in.byte() & 1, in.value(), in.value(),
                                                         in.value(), in.value(), in.value());
        break;
    case 5: ZAVOVISUALTOOLS_InitializeLevelRampParameters(h, &r, curve, in.value(), in.value(), in.value(), in.value()); break;
    case 6: ZAVOVISUALTOOLS_InitializeVisualCutParameters(h, &r, in.byte(), in.value(), in.value(), in.value(), in.value()); break;
    default:
        ZAVOVISUALTOOLS_InitializeAudioDuckingParameters(h, &r, curve, 2, false, in.value(), in.value(), 0.5, 0.1, 0.1);
        ZAVOVISUALTOOLS_InitializeVisualPasteParameters(h, &r, curve, 4, in.byte() & 1, in.value(), in.value(),
                                                        in.value(), in.value(), in.value());
        break;
    }
    checkRecord(r, T, r.kind != 6);
    using Setter = int (*)(_ZAVOAUDIO*, _ZAVOVISUALTOOLS*, double);
    static const Setter kPlacing[] = {ZAVOVISUALTOOLS_SetLeftBoundary,       ZAVOVISUALTOOLS_SetRightBoundary,
                                      ZAVOVISUALTOOLS_SetDuration,           ZAVOVISUALTOOLS_SetCenter,
                                      ZAVOVISUALTOOLS_OffsetPosition,        ZAVOVISUALTOOLS_SetFadeOutDuration,
                                      ZAVOVISUALTOOLS_SetFadeInDuration,     ZAVOVISUALTOOLS_SetFadeOutEndPosition,
                                      ZAVOVISUALTOOLS_SetFadeInStartPosition};
    static const Setter kOther[] = {ZAVOVISUALTOOLS_SetGainFactor,          ZAVOVISUALTOOLS_SetPastedGainFactor,
                                    ZAVOVISUALTOOLS_SetLevelRampStartGain,  ZAVOVISUALTOOLS_SetLevelRampEndGain,
                                    ZAVOVISUALTOOLS_SetStartPastePosition,  ZAVOVISUALTOOLS_SetEndPastePosition,
                                    ZAVOVISUALTOOLS_SetPastedStartPosition, ZAVOVISUALTOOLS_SetPastedEndPosition,
                                    ZAVOVISUALTOOLS_SetPastedStartOffset,   ZAVOVISUALTOOLS_SetPastedEndOffset,
                                    ZAVOVISUALTOOLS_SetPastedFadeInDuration, ZAVOVISUALTOOLS_SetPastedFadeOutDuration,
                                    ZAVOVISUALTOOLS_SetEndPasteFadeInPosition,
                                    ZAVOVISUALTOOLS_SetStartPasteFadeOutPosition};
    constexpr size_t nPlacing = sizeof kPlacing / sizeof kPlacing[0], nOther = sizeof kOther / sizeof kOther[0];
    while (in.n) {
        const uint8_t op = in.byte();
        bool placed = false;
        if (op < 120) {
            const _ZAVOVISUALTOOLS before = r;
            const size_t which = op % nPlacing;
            const int ok = kPlacing[which](h, &r, in.value());
            if (!ok) check(std::memcmp(&before, &r, sizeof r) == 0);
            // The first five place the tool, except a move of the pasted layer alone.
            placed = ok && which < 5 && !(which == 4 && r.kind == 6 && (r.layers & 3u) == 2u);
        } else if (op < 200) {
            kOther[op % nOther](h, &r, in.value());
        } else if (op < 230) {
            static const int kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
            ZAVOVISUALTOOLS_SetVisualToolsKind(h, &r, kKinds[in.byte() % 11]);
        } else if (op < 240) {
            ZAVOVISUALTOOLS_SetUseSynchronizedFadeCurves(h, &r, in.byte() & 1);
        } else if (op < 250) {
            ZAVOVISUALTOOLS_SetLayerActive(h, &r, in.byte());
        } else {
            ZAVOVISUALTOOLS_SetFadeOutCurveType(h, &r, in.byte());
        }
        checkRecord(r, T, placed);
        // Every reader stays finite or saturates.
        (void)ZAVOVISUALTOOLS_GetLeftBoundarySample(h, &r);
        (void)ZAVOVISUALTOOLS_GetEndPasteFadeInSample(h, &r);
        (void)ZAVOVISUALTOOLS_EqualParameters(&r, &r);
    }
    return 0;
}
