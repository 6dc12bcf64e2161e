#include "support/test_codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The state is the descriptor: it knows the frame size.
void* create(const _AUDIOCODEC* codec, _audio_format*, const char*) {
    return const_cast<_AUDIOCODEC*>(codec);
}

int destroy(void* state) {
    return state ? 1 : 0;
}

int frameOf(void* state) {
    return static_cast<const _AUDIOCODEC*>(state)->minSamplesPerFrame;
}

int encode(void* state, const float* in, int* samples, uint8_t* out, int* bytes, int* side) {
    const int frame = frameOf(state);
    const int n = std::min(*samples, *bytes / 2) / frame * frame;
    for (int i = 0; i < n; ++i) {
        const long v = std::clamp(std::lrint(double(in[i]) * 32768.0), -32768L, 32767L);
        const uint16_t w = uint16_t(int16_t(v));
        std::memcpy(out + 2 * i, &w, 2);
    }
    *samples = n;
    *bytes = 2 * n;
    if (side) *side = 0;
    return 1;
}

int decode(void* state, const uint8_t* in, int* bytes, float* out, int* samples, int, bool) {
    const int frame = frameOf(state);
    const int n = std::min(*bytes / 2, *samples) / frame * frame;
    for (int i = 0; i < n; ++i) {
        int16_t w;
        std::memcpy(&w, in + 2 * i, 2);
        out[i] = float(w) / 32768.0f;
    }
    *bytes = 2 * n;
    *samples = n;
    return 1;
}

bool any(const _audio_format*) {
    return true;
}

} // namespace

_AUDIOCODEC makeFrameCodec(const char* name, const char* tag, int samples, int32_t formatId) {
    _AUDIOCODEC c{};
    c.name = name;
    c.description = "test frames";
    c.tag = tag;
    c.extraText = "";
    c.formatId = formatId;
    c.extraInteger = 1;
    c.minSamplesPerFrame = c.maxSamplesPerFrame = samples;
    c.minStreamBytes = c.maxStreamBytes = 2 * samples;
    c.bitsPerSample = 16.0f;
    c.capabilities = AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE;
    c.encoderCreate = create;
    c.encode = encode;
    c.encoderDestroy = destroy;
    c.decoderCreate = create;
    c.decode = decode;
    c.decoderDestroy = destroy;
    c.supportsFormat = any;
    return c;
}
