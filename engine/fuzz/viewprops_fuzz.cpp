// Arbitrary view texts set on a 10-second document, then read back into the handle's own text and
// into small caller buffers: never a crash, a view outside the document or a cut pair. The last
// bytes also drive zoom, scroll, limit and mapping calls with arbitrary (extreme) values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 10LL * kRate;

_ZAVOAUDIO* document() {
    static _ZAVOAUDIO* h = [] {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=2", kRate);
        std::vector<float> zeros(static_cast<size_t>(kFrames * 2), 0.0f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), kFrames);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    }();
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    _ZAVOAUDIO* h = document();
    // The first byte picks the flags of the read-back; the rest is the text.
    const int flags = data[0] & 0x1e;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ZAVOAUDIO_SetViewProperties(h, text.c_str());
    const int64_t b = ZAVOAUDIO_ViewBegin(h), e = ZAVOAUDIO_ViewEnd(h);
    if (b < 0 || e > kFrames || b >= e) std::abort(); // the limits are reset after each input
    const char* own = ZAVOAUDIO_GetViewPropertiesEx(h, flags, nullptr, 0);
    if (!own) std::abort();
    const std::string whole(own);
    for (int cap : {1, 17, 64, 300}) {
        std::vector<char> buffer(static_cast<size_t>(cap), 'x');
        const char* got = ZAVOAUDIO_GetViewPropertiesEx(h, flags, buffer.data(), cap);
        if (!got) std::abort();
        const size_t n = std::strlen(got);
        // Whole pairs only: a prefix of the whole text that ends where a pair ends.
        if (n >= static_cast<size_t>(cap) || whole.compare(0, n, got) != 0 ||
            (n < whole.size() && n > 0 && whole[n] != ','))
            std::abort();
    }
    // Zoom, scroll and mapping with values taken from the input's last bytes (extremes included).
    int64_t v[4] = {0, 0, 0, 0};
    std::memcpy(v, data + (size > sizeof v ? size - sizeof v : 0), std::min(sizeof v, size));
    double f;
    std::memcpy(&f, &v[2], sizeof f);
    ZAVOAUDIO_ZoomOffset(h, v[0]);
    ZAVOAUDIO_ZoomByFactorEx2(h, v[1], v[0], v[1], static_cast<int>(v[3] & 0x1e), f);
    ZAVOAUDIO_ScrollToKeepCursorVisible(h, v[1]);
    ZAVOAUDIO_BeginViewToKeepPositionVisible(h, v[0], v[1]);
    ZAVOAUDIO_BeginViewToKeepPositionCentered(h, v[0], v[1]);
    ZAVOAUDIO_SetDrawProperty(h, 0, static_cast<int>(v[3] >> 32));
    ZAVOAUDIO_ZoomVerticalEx(h, 15, static_cast<float>(f), static_cast<float>(v[0]));
    ZAVOAUDIO_ZoomSpectralFactor(h, static_cast<float>(f));
    ZAVOAUDIO_SampleToPixel(h, static_cast<int>(v[3] & 1), v[1]);
    ZAVOAUDIO_PixelToSample(h, static_cast<int>(v[3] & 1), static_cast<int32_t>(v[0]));
    ZAVOAUDIO_SetZoomLimitsEx(h, v[0], v[1], 15);
    ZAVOAUDIO_ViewCenter(h);
    ZAVOAUDIO_SampleToPixel(h, 1, v[0]);
    ZAVOAUDIO_ResetZoomLimitsEx(h, 0);
    ZAVOAUDIO_ZoomFullResetEx(h, 0);
    // Read back what was written: the same text again.
    ZAVOAUDIO_SetViewProperties(h, whole.c_str());
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    return 0;
}
