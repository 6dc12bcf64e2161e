// AMR-NB over libopencore-amrnb's interface functions. The library's decoder ignores the quality
// bit and reads a fixed layout per frame type, so every frame goes to it through a zeroed scratch
// with the quality decision passed as its bad-frame flag.
#include "zavosignal/audio_amr.h"

#include "zavokit/zk_debug.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kAmrFrame = 160;
constexpr int kAmrMaxFrameBytes = 32;
constexpr int kAmrSid = 8;
constexpr int kAmrNoData = 15;

struct AmrCoder {
    void* lib = nullptr;
    int mode = 4;
};

struct AmrDecoder {
    void* lib = nullptr;
    int prevMode = 0;     // mode of the last speech frame
    bool prevSid = false; // the last frame was SID or no data
};

int amrClampMode(int mode) {
    return std::clamp(mode, 0, 7);
}

} // namespace

extern "C" {

const int16_t gsm_amr_block_size[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

void* GSM_AMR_InitCoder(int dtx, int mode) {
    auto* c = new (std::nothrow) AmrCoder;
    if (!c) {
        ZKDEBUG_Error(-1, "GSM_AMR_InitCoder: out of memory");
        return nullptr;
    }
    c->lib = Encoder_Interface_init(dtx ? 1 : 0);
    if (!c->lib) {
        ZKDEBUG_Error(-1, "GSM_AMR_InitCoder: the encoder could not be created");
        delete c;
        return nullptr;
    }
    c->mode = amrClampMode(mode);
    return c;
}

int GSM_AMR_Coder(void* coder, int16_t* samples, uint8_t* out, int mode) {
    auto* c = static_cast<AmrCoder*>(coder);
    if (!c || !samples || !out) {
        ZKDEBUG_Error(-1, "GSM_AMR_Coder: null argument");
        return 0;
    }
    const int m = mode < 0 ? c->mode : amrClampMode(mode);
    // The library may change the samples it is given: it works on a copy.
    short work[kAmrFrame];
    for (int i = 0; i < kAmrFrame; ++i) {
        work[i] = samples[i];
        samples[i] = int16_t(samples[i] & ~7);
    }
    const int n = Encoder_Interface_Encode(c->lib, static_cast<Mode>(m), work, out, 0);
    return std::clamp(n, 0, kAmrMaxFrameBytes);
}

int GSM_AMR_CoderFloat(void* coder, const float* samples, uint8_t* out, int mode) {
    if (!coder || !samples) {
        ZKDEBUG_Error(-1, "GSM_AMR_CoderFloat: null argument");
        return 0;
    }
    int16_t words[kAmrFrame];
    for (int i = 0; i < kAmrFrame; ++i) {
        const double v = double(samples[i]) * 32768.0;
        words[i] = v > 32767.0    ? int16_t(32767)
                   : v < -32768.0 ? int16_t(-32768)
                   : v == v       ? int16_t(v)
                                  : int16_t(0);
    }
    return GSM_AMR_Coder(coder, words, out, mode);
}

void GSM_AMR_CloseCoder(void* coder) {
    auto* c = static_cast<AmrCoder*>(coder);
    if (!c) return;
    Encoder_Interface_exit(c->lib);
    delete c;
}

void* GSM_AMR_InitDecod(void) {
    auto* d = new (std::nothrow) AmrDecoder;
    if (!d) {
        ZKDEBUG_Error(-1, "GSM_AMR_InitDecod: out of memory");
        return nullptr;
    }
    d->lib = Decoder_Interface_init();
    if (!d->lib) {
        ZKDEBUG_Error(-1, "GSM_AMR_InitDecod: the decoder could not be created");
        delete d;
        return nullptr;
    }
    return d;
}

int GSM_AMR_GetStreamSize(uint8_t header) {
    return gsm_amr_block_size[(header >> 3) & 15];
}

int GSM_AMR_Decod(void* decoder, int16_t* samples, const uint8_t* frame, int badFrame) {
    auto* d = static_cast<AmrDecoder*>(decoder);
    if (!d || !samples || !frame) {
        ZKDEBUG_Error(-1, "GSM_AMR_Decod: null argument");
        return 0;
    }
    const int ft = (frame[0] >> 3) & 15;
    const bool bad = badFrame != 0 || (frame[0] & 4) == 0;
    unsigned char scratch[kAmrMaxFrameBytes] = {};
    int bfi = 0;
    if (ft == kAmrNoData) {
        scratch[0] = uint8_t(kAmrNoData << 3 | 4);
    } else if (ft > kAmrSid) {
        // Reserved types: a lost frame of the kind that came before.
        scratch[0] = uint8_t((d->prevSid ? kAmrSid : d->prevMode) << 3 | 4);
        bfi = 1;
    } else {
        scratch[0] = uint8_t(ft << 3 | 4);
        std::memcpy(scratch + 1, frame + 1, size_t(gsm_amr_block_size[ft]));
        bfi = bad ? 1 : 0;
    }
    short out[kAmrFrame];
    Decoder_Interface_Decode(d->lib, scratch, out, bfi);
    std::memcpy(samples, out, sizeof out);
    if (ft < kAmrSid)
        d->prevMode = ft, d->prevSid = false;
    else if (ft == kAmrSid || ft == kAmrNoData)
        d->prevSid = true;
    return kAmrFrame;
}

int GSM_AMR_DecodFloat(void* decoder, float* samples, const uint8_t* frame, int badFrame) {
    if (!samples) {
        ZKDEBUG_Error(-1, "GSM_AMR_DecodFloat: null argument");
        return 0;
    }
    int16_t words[kAmrFrame];
    const int n = GSM_AMR_Decod(decoder, words, frame, badFrame);
    for (int i = 0; i < n; ++i)
        samples[i] = float(words[i]) * 3.0517578125e-05f;
    return n;
}

void GSM_AMR_CloseDecod(void* decoder) {
    auto* d = static_cast<AmrDecoder*>(decoder);
    if (!d) return;
    Decoder_Interface_exit(d->lib);
    delete d;
}

} // extern "C"
