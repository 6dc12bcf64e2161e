// Arbitrary 16-bit input through the fixed-point DTMF detector in pieces of varying length.
#include "zavosignal/audio_analysis.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int piece = 1 + data[0];
    std::vector<int16_t> x((size - 1) / 2);
    if (!x.empty()) std::memcpy(x.data(), data + 1, x.size() * 2);
    _AUDIODTMFDETECTOR* d = AUDIODTMF_CreateDetector();
    for (size_t p = 0; p < x.size(); p += size_t(piece)) {
        const int n = int(std::min<size_t>(size_t(piece), x.size() - p));
        const char c = AUDIODTMF_Detect(d, x.data() + p, n);
        if (c && !std::strchr("0123456789ABCD*#", c)) __builtin_trap();
    }
    AUDIODTMF_DestroyDetector(d);
    return 0;
}
