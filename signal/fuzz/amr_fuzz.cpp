// Arbitrary bytes as a stream of AMR-NB frames for the decoder: each frame takes the size its
// header byte gives (a short last frame is zero-padded), with the bad-frame flag from the input.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_amr.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    void* d = GSM_AMR_InitDecod();
    if (!d) return 0;
    const int badFlags = data[0];
    int16_t out[160];
    float outf[160];
    size_t at = 1;
    for (int k = 0; at < size; ++k) {
        uint8_t frame[32] = {};
        const size_t n = std::min<size_t>(size - at, size_t(1 + GSM_AMR_GetStreamSize(data[at])));
        std::memcpy(frame, data + at, n);
        at += n;
        const int bad = (badFlags >> (k % 8)) & 1;
        if (GSM_AMR_Decod(d, out, frame, bad) != 160) std::abort();
        for (int16_t s : out)
            if (s % 8 != 0) std::abort();
        if (k % 5 == 0 && GSM_AMR_DecodFloat(d, outf, frame, 0) != 160) std::abort();
    }
    GSM_AMR_CloseDecod(d);
    return 0;
}
