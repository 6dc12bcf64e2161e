// G.722 at 64 kbit/s in blocks of 240 samples over libspandsp's ITU fixed-point coder.
#include "zavosignal/audio_g72x.h"

#include <spandsp.h>

#include <new>

struct _G722CODER {
    g722_encode_state_t* state;
};

struct _G722DECOD {
    g722_decode_state_t* state;
};

namespace {
constexpr int kSamples = 240;
constexpr int kBytes = 120;
} // namespace

extern "C" {

_G722CODER* G722_InitCoder(void) {
    auto* c = new (std::nothrow) _G722CODER{};
    if (!c) return nullptr;
    c->state = g722_encode_init(nullptr, 64000, 0);
    if (!c->state) {
        delete c;
        return nullptr;
    }
    return c;
}

_G722DECOD* G722_InitDecod(void) {
    auto* d = new (std::nothrow) _G722DECOD{};
    if (!d) return nullptr;
    d->state = g722_decode_init(nullptr, 64000, 0);
    if (!d->state) {
        delete d;
        return nullptr;
    }
    return d;
}

int G722_Coder(_G722CODER* c, const int16_t* in, uint8_t* out) {
    if (!c || !in || !out) return 0;
    return g722_encode(c->state, out, in, kSamples);
}

int G722_Decod(_G722DECOD* d, int16_t* out, const uint8_t* in) {
    if (!d || !in || !out) return 0;
    return g722_decode(d->state, out, in, kBytes);
}

void G722_CloseCoder(_G722CODER* c) {
    if (!c) return;
    g722_encode_free(c->state);
    delete c;
}

void G722_CloseDecod(_G722DECOD* d) {
    if (!d) return;
    g722_decode_free(d->state);
    delete d;
}

} // extern "C"
