// The G.711 A-law and mu-law codecs and the exported sample conversions. Decoding reads the
// foundation library's tables and encoding runs its coders, so every G.711 user shares them.
#include "codecs/pcm_kernels.h"
#include "codecs/sample_codec.h"
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_g711.h"

#include "zavokit/zk_g711.h"

#include <algorithm>

namespace {

using namespace zavo::codecs;

// The codecs keep no state: the descriptor itself stands for it.
void* createState(const _AUDIOCODEC* codec, _audio_format*, const char*) {
    return const_cast<_AUDIOCODEC*>(codec);
}

int destroyState(void* state) {
    return state ? 1 : 0;
}

template <bool Alaw>
int encode(void* state, const float* input, int* samples, uint8_t* output, int* bytes, int* side) {
    if (!state) return 0;
    const int n = std::min(std::max(*samples, 0), std::max(*bytes, 0));
    if (Alaw)
        encodeAlaw(input, output, n);
    else
        encodeUlaw(input, output, n);
    *samples = n;
    *bytes = n;
    if (side) *side = 0;
    return 1;
}

template <bool Alaw>
int decode(void* state, const uint8_t* input, int* bytes, float* output, int* samples, int, bool) {
    if (!state) return 0;
    const int n = std::min(std::max(*bytes, 0), std::max(*samples, 0));
    if (Alaw)
        decodeAlaw(input, output, n);
    else
        decodeUlaw(input, output, n);
    *bytes = n;
    *samples = n;
    return 1;
}

template <bool Alaw>
constexpr _AUDIOCODEC descriptor(const char* name, const char* description, int32_t formatId) {
    return sampleCodecDescriptor(name, description, name, formatId, 1,
                                 {createState, encode<Alaw>, createState, decode<Alaw>, destroyState});
}

} // namespace

extern "C" {

_AUDIOCODEC aLawAudioCodec = descriptor<true>("ALAW", "A-Law companding", 8);
_AUDIOCODEC uLawAudioCodec = descriptor<false>("ULAW", "μ-Law companding", 9);

int AUDIOCODEC_InstallxLawCodecs(void) {
    AUDIO_AddCodec(&aLawAudioCodec);
    return AUDIO_AddCodec(&uLawAudioCodec);
}

int AUDIOCODEC_UninstallxLawCodecs(void) {
    AUDIO_DelCodec(&aLawAudioCodec);
    return AUDIO_DelCodec(&uLawAudioCodec);
}

int16_t alaw_to_word16(int code) {
    return int16_t(alaw_table[code & 0xFF] * 8);
}

float alaw_to_ieeefloat(int code) {
    return float(alaw_to_word16(code)) / 32768.0f;
}

int16_t ulaw_to_word16(int code) {
    return int16_t(mulaw_table[code & 0xFF] * 4);
}

float ulaw_to_ieeefloat(int code) {
    return float(ulaw_to_word16(code)) / 32768.0f;
}

uint8_t word16_to_alaw(int16_t sample) {
    return ZKALAW_alawfxn(sample);
}

uint8_t ieeefloat_to_alaw(float sample) {
    return ZKALAW_alawfxn(truncateToWord16(sample));
}

uint8_t _mulawfxn(int sample) {
    return mulawfxn(std::clamp(sample, -32768, 32767) >> 2);
}

uint8_t word16_to_ulaw(int16_t sample) {
    return _mulawfxn(sample);
}

uint8_t ieeefloat_to_ulaw(float sample) {
    return _mulawfxn(truncateToWord16(sample));
}

} // extern "C"
