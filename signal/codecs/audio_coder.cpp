// Coder instances: creation from codec strings and dispatch to the descriptor's hooks.
#include "zavosignal/audio_coder.h"
#include "core/format/param_text.h"
#include "zavosignal/audio_param.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <new>
#include <string>
#include <vector>

namespace {

enum : uint32_t { kEncoder = 0, kDecoder = 1 };

} // namespace

struct _AUDIOCODER {
    uint32_t kind;
    _AUDIOCODEC* codec;
    void* state;
    uint32_t errors;
};

namespace {

_AUDIOCODER* create(const char* caller, uint32_t kind, _audio_format* format, const char* codecFormat,
                    va_list args) {
    if (!codecFormat) return nullptr;
    try {
        _audio_format working;
        if (format)
            working = *format;
        else
            AUDIO_DefaultFormat(&working);

        const std::string text = zavo::signal::formatText(codecFormat, args);
        char name[AUDIO_PARAM_NAME_SIZE] = {};
        std::vector<char> params(text.size() + 1, '\0');
        AUDIO_DecodeParameter(text.c_str(), name, params.data(), int(params.size()));

        const uint32_t wanted = kind == kEncoder ? AUDIOCODEC_CAN_ENCODE : AUDIOCODEC_CAN_DECODE;
        _AUDIOCODEC* codec = AUDIOCODEC_FindCodec(name, wanted);
        if (!codec) {
            ZKDEBUG_Warning(-1, "%s: no %s for codec \"%s\"", caller,
                            kind == kEncoder ? "encoder" : "decoder", text.c_str());
            return nullptr;
        }
        if (kind == kEncoder) {
            if (format && !codec->supportsFormat(format)) {
                ZKDEBUG_Warning(-1, "%s: codec %s does not support the format", caller, codec->name);
                return nullptr;
            }
            working.coderTag = uint16_t(codec->formatId);
            working.bitsPerSample = int16_t(std::trunc(codec->bitsPerSample));
        }

        auto* coder = new (std::nothrow) _AUDIOCODER{kind, codec, nullptr, 0};
        if (!coder) return nullptr;
        AUDIOCODEC_CreateFn hook = kind == kEncoder ? codec->encoderCreate : codec->decoderCreate;
        coder->state = hook(codec, &working, params.data());
        if (!coder->state) {
            delete coder;
            return nullptr;
        }
        if (format) *format = working;
        return coder;
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", caller);
        return nullptr;
    }
}

bool usable(const _AUDIOCODER* coder, uint32_t kind) {
    return coder && coder->kind == kind && coder->codec && coder->state;
}

int sizeOf(_AUDIOCODER* coder, AUDIOCODEC_SizeFn _AUDIOCODEC::*hook, int32_t _AUDIOCODEC::*value) {
    if (!coder || !coder->codec) return -1;
    if (AUDIOCODEC_SizeFn fn = coder->codec->*hook; fn && coder->state) return fn(coder->state);
    return coder->codec->*value;
}

int destroy(_AUDIOCODER* coder, uint32_t kind) {
    if (!coder || coder->kind != kind) return 0;
    if (coder->codec && coder->state) {
        AUDIOCODEC_DestroyFn hook =
            kind == kEncoder ? coder->codec->encoderDestroy : coder->codec->decoderDestroy;
        if (hook) hook(coder->state);
    }
    delete coder;
    return 1;
}

} // namespace

extern "C" {

_AUDIOCODER* AUDIOCODER_Create(_audio_format* format, const char* codecFormat, ...) {
    va_list args;
    va_start(args, codecFormat);
    _AUDIOCODER* coder = create("AUDIOCODER_Create", kEncoder, format, codecFormat, args);
    va_end(args);
    return coder;
}

int AUDIOCODER_GetSpecificInfo(_AUDIOCODER* encoder, const void** data, int* size) {
    if (!usable(encoder, kEncoder) || !data || !size) return 0;
    if (!encoder->codec->encoderSpecificInfo) return 1;
    return encoder->codec->encoderSpecificInfo(encoder->state, data, size);
}

int AUDIOCODER_GetFormatId(_AUDIOCODER* encoder) {
    return encoder && encoder->codec ? encoder->codec->formatId : 0;
}

int AUDIOCODER_Encode(_AUDIOCODER* encoder, const float* input, int* samples, uint8_t* output, int* bytes,
                      int* side) {
    if (!usable(encoder, kEncoder) || !encoder->codec->encode || !input || !samples || !output || !bytes)
        return 0;
    int scratch = 0;
    if (encoder->codec->encode(encoder->state, input, samples, output, bytes, side ? side : &scratch) == 1)
        return 1;
    ++encoder->errors;
    return 0;
}

int AUDIOCODER_Flush(_AUDIOCODER* encoder, uint8_t* output, int* bytes, int* side) {
    if (!usable(encoder, kEncoder) || !output || !bytes) return 0;
    if (!encoder->codec->flush) {
        *bytes = 0;
        return 1;
    }
    int scratch = 0;
    return encoder->codec->flush(encoder->state, output, bytes, side ? side : &scratch);
}

int AUDIOCODER_Destroy(_AUDIOCODER* encoder) {
    return destroy(encoder, kEncoder);
}

_AUDIOCODER* AUDIODECOD_Create(_audio_format* format, const char* codecFormat, ...) {
    va_list args;
    va_start(args, codecFormat);
    _AUDIOCODER* coder = create("AUDIODECOD_Create", kDecoder, format, codecFormat, args);
    va_end(args);
    return coder;
}

int AUDIODECOD_SetSpecificInfo(_AUDIOCODER* decoder, const void* data, int size) {
    if (!usable(decoder, kDecoder) || !data) return 0;
    if (!decoder->codec->decoderSetSpecificInfo) return 1;
    return decoder->codec->decoderSetSpecificInfo(decoder->state, data, size);
}

int AUDIODECOD_ProbeStream(_AUDIOCODER* decoder, const uint8_t* data, int* bytes) {
    if (!usable(decoder, kDecoder) || !decoder->codec->probeStream || !data || !bytes) return 0;
    return decoder->codec->probeStream(decoder->state, data, bytes);
}

int AUDIODECOD_GetAudioFormat(_AUDIOCODER* decoder, _audio_format* format) {
    if (!usable(decoder, kDecoder) || !format) return 0;
    format->coderTag = uint16_t(decoder->codec->formatId);
    if (!decoder->codec->getFormat) return 1;
    return decoder->codec->getFormat(decoder->state, format);
}

int AUDIODECOD_Decode(_AUDIOCODER* decoder, const uint8_t* input, int* bytes, float* output, int* samples,
                      int side, bool end) {
    if (!usable(decoder, kDecoder) || !decoder->codec->decode || !input || !output || !samples) return 0;
    if (!bytes) {
        std::fill_n(output, std::max(*samples, 0), 0.0f);
        *samples = 0;
        return 0;
    }
    if (decoder->codec->decode(decoder->state, input, bytes, output, samples, side, end) == 1) return 1;
    ++decoder->errors;
    return 0;
}

const _AUDIOCHANNELLAYOUT* AUDIODECOD_GetChannelLayout(_AUDIOCODER* decoder) {
    if (!usable(decoder, kDecoder) || !decoder->codec->channelLayout) return nullptr;
    return decoder->codec->channelLayout(decoder->state);
}

int AUDIODECOD_Destroy(_AUDIOCODER* decoder) {
    return destroy(decoder, kDecoder);
}

int AUDIOCODEC_GetMinSamplesPerFrame(_AUDIOCODER* coder) {
    return sizeOf(coder, &_AUDIOCODEC::minSamplesPerFrameOf, &_AUDIOCODEC::minSamplesPerFrame);
}

int AUDIOCODEC_GetMaxSamplesPerFrame(_AUDIOCODER* coder) {
    return sizeOf(coder, &_AUDIOCODEC::maxSamplesPerFrameOf, &_AUDIOCODEC::maxSamplesPerFrame);
}

int AUDIOCODEC_GetMinStreamBytes(_AUDIOCODER* coder) {
    return sizeOf(coder, &_AUDIOCODEC::minStreamBytesOf, &_AUDIOCODEC::minStreamBytes);
}

int AUDIOCODEC_GetMaxStreamBytes(_AUDIOCODER* coder) {
    return sizeOf(coder, &_AUDIOCODEC::maxStreamBytesOf, &_AUDIOCODEC::maxStreamBytes);
}

int AUDIOCODEC_GetEncoderDelay(_AUDIOCODER* coder) {
    if (!coder || !coder->codec) return -1;
    if (coder->codec->encoderDelay && coder->state) return coder->codec->encoderDelay(coder->state);
    return 0;
}

int AUDIOCODEC_StreamSize(_AUDIOCODER* coder, int samples, int* samplesPerFrame) {
    if (!coder || !coder->codec || !coder->state) return 0;
    const int minSamples = AUDIOCODEC_GetMinSamplesPerFrame(coder);
    const int maxSamples = AUDIOCODEC_GetMaxSamplesPerFrame(coder);
    if (minSamples <= 0 || samples < minSamples) return 0;
    if (minSamples == maxSamples || samples > maxSamples) {
        if (samplesPerFrame) *samplesPerFrame = maxSamples;
        return AUDIOCODEC_GetMaxStreamBytes(coder);
    }
    return int(int64_t(AUDIOCODEC_GetMinStreamBytes(coder)) * (samples / minSamples));
}

int AUDIOCODEC_GetErrorCount(_AUDIOCODER* coder) {
    if (!coder || !coder->codec) return -1;
    return int(coder->errors);
}

const _AUDIOCODEC* AUDIOCODEC_GetCoderCodec(_AUDIOCODER* coder) {
    return coder ? coder->codec : nullptr;
}

} // extern "C"
