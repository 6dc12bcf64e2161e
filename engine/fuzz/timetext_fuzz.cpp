// Arbitrary text through every position, duration, gain and scale reader of every kind.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

namespace {

_ZAVOAUDIO* document() {
    static _ZAVOAUDIO* h = [] {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=44100,nc=1");
        std::vector<float> zeros(44100, 0.0f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), static_cast<int64_t>(zeros.size()));
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    }();
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    _ZAVOAUDIO* h = document();
    // The first byte picks the tempo and frame rate; the rest is the text.
    static const int kFps[] = {24, 25, 30, 75, 2997, 29970, 59940, 12345};
    const uint8_t pick = data[0];
    ZAVOAUDIO_SetSmpteFPSEx(h, kFps[pick & 7], 0);
    ZAVOAUDIO_SetBeatsConfigEx(h, 1 + ((pick >> 3) & 7), 1 + ((pick >> 6) & 3), false, 0, 30.0 + pick);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* t = text.c_str();
    for (int kind : {0, 1, 2, 4, 8, 16, 32, 63, 64}) {
        int64_t v = 0;
        ZAVOAUDIO_ConvertTimeStringToSample(h, t, &v, kind);
        ZAVOAUDIO_ConvertDurationStringToSample(h, t, &v, kind);
        ZAVOAUDIO_TimeStringToSampleEx(h, t, &v, kind);
    }
    int64_t a, b, c, d;
    ZAVOUTIL_DecomposeStringTime(t, &a, &b, &c, &d);
    ZAVOUTIL_TimeStringToMs(t);
    ZAVOUTIL_TimeStringToSample(t, 44100);
    ZAVOUTIL_ConvertGainValue(t, 1.0f);
    for (int kind = -1; kind <= 4; ++kind) ZAVOUTIL_ConvertVertScaleValue(kind, t, 0.5);
    return 0;
}
