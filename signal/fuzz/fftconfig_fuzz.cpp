// Arbitrary configuration texts through the FFT context: create, update and a short estimate.
#include "zavosignal/audio_analysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

_AUDIOSIGNAL* tiny() {
    static _AUDIOSIGNAL* s = [] {
        _AUDIOSIGNAL* n = AUDIOSIGNAL_New("sr=8000,nc=1,nbits=16");
        return n;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t half = text.find('\n');
    const std::string first = text.substr(0, half);
    const std::string second = half == std::string::npos ? std::string() : text.substr(half + 1);
    _AUDIOFFTCONTEXT* ctx = AUDIOFFT_CreateContext(first.c_str());
    if (!ctx) return 0;
    const int before = AUDIOFFT_GetFFTLen(ctx);
    if (!AUDIOFFT_UpdateContext(ctx, second.c_str()) && AUDIOFFT_GetFFTLen(ctx) != before) __builtin_trap();
    const int fft = AUDIOFFT_GetFFTLen(ctx);
    if (fft <= 1 << 16) {
        std::vector<float> out(size_t(fft) / 2 + 1);
        AUDIOFFT_GetPSDEx(ctx, tiny(), 0, 0, out.data());
        AUDIOFFT_ConvertPSDtoDB(ctx, out.data(), out.data(), AUDIOFFT_DynamicRange(first.c_str()));
    }
    AUDIOFFT_DestroyContext(ctx);
    return 0;
}
