// The linear PCM codecs: 8-bit signed and unsigned, 16, 24 and 32-bit integer, 32 and 64-bit float.
#include "codecs/pcm_kernels.h"
#include "codecs/sample_codec.h"
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_dither.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <new>

namespace {

using namespace zavo::codecs;

// Big-endian decoders work in bounded steps: callers loop until their input is used.
constexpr int kBigEndianStep = 8192;

enum class Width { S8, U8, W16, W24, W32, F32, F64 };

struct PcmState {
    bool bigEndian = false;
    int channels = 1;
    _AUDIODITHER* dither = nullptr; // 8 to 24-bit encoders
    bool rounded = false;           // the converter adds no noise: the fast loops give its values
};

constexpr int bytesOf(Width w) {
    switch (w) {
    case Width::S8:
    case Width::U8:
        return 1;
    case Width::W16:
        return 2;
    case Width::W24:
        return 3;
    case Width::W32:
    case Width::F32:
        return 4;
    case Width::F64:
        return 8;
    }
    return 1;
}

constexpr bool dithered(Width w) {
    return w == Width::S8 || w == Width::U8 || w == Width::W16 || w == Width::W24;
}

// "bigendian", overridden by "be" when present, overridden by "motorola" when present.
bool bigEndianFrom(const char* params) {
    bool big = ZKSTRING_GetBooleanValueFromString(params, "bigendian", false);
    big = ZKSTRING_GetBooleanValueFromString(params, "be", big);
    return ZKSTRING_GetBooleanValueFromString(params, "motorola", big);
}

template <Width W> void* createEncoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    auto* s = new (std::nothrow) PcmState;
    if (!s) return nullptr;
    s->bigEndian = bigEndianFrom(params);
    s->channels = format->numChannels;
    if constexpr (dithered(W)) {
        char kind[128] = {};
        ZKSTRING_GetStringValueFromString(params, "dither", "default", kind, int(sizeof kind));
        s->dither = AUDIODITHER_Create(format->numChannels, 8 * bytesOf(W), AUDIODITHER_KindFromString(kind));
        if (!s->dither) {
            delete s;
            return nullptr;
        }
        s->rounded = AUDIODITHER_Kind(s->dither) == AUDIODITHER_NONE;
    }
    return s;
}

void* createDecoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    auto* s = new (std::nothrow) PcmState;
    if (!s) return nullptr;
    s->bigEndian = bigEndianFrom(params);
    s->channels = format->numChannels;
    return s;
}

int destroyState(void* state) {
    auto* s = static_cast<PcmState*>(state);
    if (!s) return 0;
    AUDIODITHER_Destroy(s->dither);
    delete s;
    return 1;
}

template <Width W>
int encode(void* state, const float* input, int* samples, uint8_t* output, int* bytes, int* side) {
    auto* s = static_cast<PcmState*>(state);
    if (!s) return 0;
    constexpr int width = bytesOf(W);
    int n = std::min(std::max(*samples, 0), std::max(*bytes, 0) / width);
    if constexpr (dithered(W)) {
        // Whole frames only: the converter keeps a noise history per channel.
        n -= n % s->channels;
        if (s->rounded) {
            encodeRounded(input, output, n, width, s->bigEndian);
        } else {
            AUDIODITHER_ConvertBuffer(s->dither, input, output, n / s->channels);
            if (W == Width::W16 && s->bigEndian) swapWords16(output, n);
            if (W == Width::W24 && s->bigEndian) swapWords24(output, n);
        }
        if (W == Width::U8) flipSignBits8(output, n);
    } else if constexpr (W == Width::W32) {
        encode32(input, output, n, s->bigEndian);
    } else if constexpr (W == Width::F32) {
        encodeFloat32(input, output, n, s->bigEndian);
    } else {
        encodeFloat64(input, output, n, s->bigEndian);
    }
    *samples = n;
    *bytes = n * width;
    if (side) *side = 0;
    return 1;
}

template <Width W>
int decode(void* state, const uint8_t* input, int* bytes, float* output, int* samples, int, bool) {
    auto* s = static_cast<PcmState*>(state);
    if (!s) return 0;
    constexpr int width = bytesOf(W);
    int n = std::min(std::max(*bytes, 0) / width, std::max(*samples, 0));
    constexpr bool stepped = W == Width::W16 || W == Width::W32 || W == Width::F32 || W == Width::F64;
    if (stepped && s->bigEndian) n = std::min(n, kBigEndianStep);
    switch (W) {
    case Width::S8:
        decodeS8(input, output, n);
        break;
    case Width::U8:
        decodeU8(input, output, n);
        break;
    case Width::W16:
        decode16(input, output, n, s->bigEndian);
        break;
    case Width::W24:
        decode24(input, output, n, s->bigEndian);
        break;
    case Width::W32:
        decode32(input, output, n, s->bigEndian);
        break;
    case Width::F32:
        decodeFloat32(input, output, n, s->bigEndian);
        break;
    case Width::F64:
        decodeFloat64(input, output, n, s->bigEndian);
        break;
    }
    *bytes = n * width;
    *samples = n;
    return 1;
}

template <Width W>
constexpr _AUDIOCODEC descriptor(const char* name, const char* description, const char* tag,
                                 int32_t formatId) {
    return sampleCodecDescriptor(name, description, tag, formatId, bytesOf(W),
                                 {createEncoder<W>, encode<W>, createDecoder, decode<W>, destroyState});
}

} // namespace

extern "C" {

_AUDIOCODEC PCM16AudioCodec = descriptor<Width::W16>("PCM", "Linear PCM", "PCM16", 1);
_AUDIOCODEC PCM32AudioCodec = descriptor<Width::W32>("PCM32", "Linear PCM (32 bits)", "PCM32", 2);
_AUDIOCODEC PCM24AudioCodec = descriptor<Width::W24>("PCM24", "Linear PCM (24 bits)", "PCM24", 3);
_AUDIOCODEC PCM8SAudioCodec = descriptor<Width::S8>("PCM8S", "Linear PCM (Signed 8 bits)", "PCM8S", 4);
_AUDIOCODEC PCM8UAudioCodec = descriptor<Width::U8>("PCM8U", "Linear PCM (Unsigned 8 bits)", "PCM8U", 5);
_AUDIOCODEC PCMLFT32AudioCodec = descriptor<Width::F32>("PCMFLT32", "IEEE Float PCM", "PCMFLT32", 6);
_AUDIOCODEC PCMFLT64AudioCodec = descriptor<Width::F64>("PCMFLT64", "IEEE Float PCM (double)", "PCMFLT64", 7);

// Installation order: it decides which codec a look-up finds first.
static _AUDIOCODEC* const kPcmCodecs[] = {&PCM16AudioCodec,   &PCM32AudioCodec, &PCM24AudioCodec,
                                          &PCM8UAudioCodec,   &PCM8SAudioCodec, &PCMLFT32AudioCodec,
                                          &PCMFLT64AudioCodec};

int AUDIOCODEC_InstallPCMCodecs(void) {
    int result = 0;
    for (_AUDIOCODEC* c : kPcmCodecs)
        result = AUDIO_AddCodec(c);
    return result;
}

int AUDIOCODEC_UninstallPCMCodecs(void) {
    int result = 0;
    for (_AUDIOCODEC* c : kPcmCodecs)
        result = AUDIO_DelCodec(c);
    return result;
}

} // extern "C"
