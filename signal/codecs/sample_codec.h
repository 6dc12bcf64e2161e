// The descriptor shared by the codecs that code each sample on its own (PCM, G.711): frames of up to
// 8192 samples, encode and decode, any format.
#pragma once

#include "zavosignal/audio_codec.h"

namespace zavo::codecs {

inline bool anyFormat(const _audio_format*) {
    return true;
}

struct SampleCodecHooks {
    AUDIOCODEC_CreateFn encoderCreate;
    AUDIOCODEC_EncodeFn encode;
    AUDIOCODEC_CreateFn decoderCreate;
    AUDIOCODEC_DecodeFn decode;
    AUDIOCODEC_DestroyFn destroy;
};

constexpr _AUDIOCODEC sampleCodecDescriptor(const char* name, const char* description, const char* tag,
                                            int32_t formatId, int bytesPerSample, SampleCodecHooks hooks) {
    return _AUDIOCODEC{
        .number = 0,
        .name = name,
        .description = description,
        .tag = tag,
        .extraText = "",
        .formatId = formatId,
        .extraInteger = 1,
        .minSamplesPerFrame = 1,
        .maxSamplesPerFrame = 8192,
        .minStreamBytes = bytesPerSample,
        .maxStreamBytes = 8192 * bytesPerSample,
        .bitsPerSample = float(8 * bytesPerSample),
        .capabilities = AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE,
        .init = nullptr,
        .stop = nullptr,
        .encoderCreate = hooks.encoderCreate,
        .encoderSpecificInfo = nullptr,
        .encode = hooks.encode,
        .flush = nullptr,
        .encoderDestroy = hooks.destroy,
        .decoderCreate = hooks.decoderCreate,
        .decoderSetSpecificInfo = nullptr,
        .probeStream = nullptr,
        .getFormat = nullptr,
        .decode = hooks.decode,
        .channelLayout = nullptr,
        .decoderDestroy = hooks.destroy,
        .minSamplesPerFrameOf = nullptr,
        .maxSamplesPerFrameOf = nullptr,
        .minStreamBytesOf = nullptr,
        .maxStreamBytesOf = nullptr,
        .encoderDelay = nullptr,
        .supportsFormat = anyFormat,
    };
}

} // namespace zavo::codecs
