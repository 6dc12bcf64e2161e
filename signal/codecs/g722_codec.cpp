// G.722 at 64 kbit/s in blocks of 240 samples over libspandsp's ITU fixed-point coder.
#include "zavosignal/audio_g72x.h"

// The decoder runs libspandsp's sub-band decoders in their test mode (no band-split filter) and
// applies the receive filter here: libspandsp's own wraps an output beyond 16 bits, while the
// recommendation limits it.
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr int kSamples = 240;
constexpr int kBytes = 120;
constexpr int kTaps = 24;
// Even taps of the 24-tap filter; the odd taps are the same values in reverse order.
constexpr int kQmf[12] = {3, -11, 12, 32, -210, 951, 3876, -805, 362, -156, 53, -11};
} // namespace

struct _G722CODER {
    g722_encode_state_t* state;
};

struct _G722DECOD {
    g722_decode_state_t* state;
    int16_t bands[2 * kSamples];              // lower and higher band values of one block
    int16_t history[kTaps - 2 + 2 * kSamples]; // receive filter input, oldest first
};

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
    d->state->itu_test_mode = 1; // the sub-band values, 2 x (lower, higher) per byte
    return d;
}

int G722_Coder(_G722CODER* c, const int16_t* in, uint8_t* out) {
    if (!c || !in || !out) return 0;
    return g722_encode(c->state, out, in, kSamples);
}

int G722_Decod(_G722DECOD* d, int16_t* out, const uint8_t* in) {
    if (!d || !in || !out) return 0;
    if (g722_decode(d->state, d->bands, in, kBytes) != kSamples) return 0;
    int16_t* h = d->history + (kTaps - 2);
    for (int i = 0; i < kBytes; ++i) {
        const int low = d->bands[2 * i] >> 1, high = d->bands[2 * i + 1] >> 1;
        h[2 * i] = int16_t(std::clamp(low + high, -32768, 32767));
        h[2 * i + 1] = int16_t(std::clamp(low - high, -32768, 32767));
    }
    for (int i = 0; i < kBytes; ++i) {
        const int16_t* window = d->history + 2 * i; // 24 values ending with this byte's pair
        int sum = 0, difference = 0;
        for (int k = 0; k < 12; ++k) {
            sum += window[2 * k] * kQmf[k];
            difference += window[2 * k + 1] * kQmf[11 - k];
        }
        out[2 * i] = int16_t(std::clamp(difference >> 11, -32768, 32767));
        out[2 * i + 1] = int16_t(std::clamp(sum >> 11, -32768, 32767));
    }
    std::memmove(d->history, d->history + 2 * kBytes, sizeof(int16_t) * (kTaps - 2));
    return kSamples;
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
