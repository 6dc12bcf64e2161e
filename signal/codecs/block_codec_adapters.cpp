// Registry adapters of the block codecs: G.722, G.721, G.723, IMA ADPCM, MS ADPCM, GSM 06.10 and
// IMA4. One encode or decode call codes exactly one block (GSM 06.10: every whole frame that fits).
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_blockcodecs.h"
#include "zavosignal/audio_g72x.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"
#include "zavokit/zk_string.h"

#include <gsm.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kMaxChannels = 32;
constexpr int kMaxBlockAlign = 65535; // a WAVE block size is 16 bits

bool monoAt(const _audio_format* f, int rate) {
    return f->numChannels == 1 && f->sampleRate == rate;
}

bool validChannels(const char* caller, const _audio_format* f) {
    if (f && f->numChannels >= 1 && f->numChannels <= kMaxChannels) return true;
    ZKDEBUG_Error(-1, "%s: Unsupported channel count (%d)!", caller, f ? f->numChannels : 0);
    return false;
}

bool anyFormat(const _audio_format*) {
    return true;
}

// The checks shared by every block encode: one whole block of samples in and room for its bytes.
bool blockFits(const int* samples, const int* bytes, int blockSamples, int blockBytes) {
    return *samples >= blockSamples && *bytes >= blockBytes;
}

bool decodeFits(const int* bytes, const int* samples, int blockBytes, int blockSamples, int side, bool end) {
    return *bytes >= blockBytes && *samples >= blockSamples && side == 0 && !end;
}

void finishEncode(int* samples, int* bytes, int* side, int blockSamples, int blockBytes) {
    *samples = blockSamples;
    *bytes = blockBytes;
    if (side) *side = 0;
}

// ---- G.722 -------------------------------------------------------------------------------------

constexpr int kG722Samples = 240, kG722Bytes = 120;

bool g722Supports(const _audio_format* f) {
    return !f || monoAt(f, 16000);
}

void* g722CreateEncoder(const _AUDIOCODEC*, _audio_format*, const char*) {
    return G722_InitCoder();
}

void* g722CreateDecoder(const _AUDIOCODEC*, _audio_format*, const char*) {
    return G722_InitDecod();
}

int g722DestroyEncoder(void* s) {
    G722_CloseCoder(static_cast<_G722CODER*>(s));
    return 1;
}

int g722DestroyDecoder(void* s) {
    G722_CloseDecod(static_cast<_G722DECOD*>(s));
    return 1;
}

int g722Encode(void* s, const float* in, int* samples, uint8_t* out, int* bytes, int* side) {
    if (!blockFits(samples, bytes, kG722Samples, kG722Bytes)) return 0;
    int16_t words[kG722Samples];
    ZKUTILS_ConvertIEEEFloatToWord16(in, words, kG722Samples);
    if (G722_Coder(static_cast<_G722CODER*>(s), words, out) != kG722Bytes) {
        *samples = 0;
        return 0;
    }
    finishEncode(samples, bytes, side, kG722Samples, kG722Bytes);
    return 1;
}

int g722Decode(void* s, const uint8_t* in, int* bytes, float* out, int* samples, int side, bool end) {
    if (!decodeFits(bytes, samples, kG722Bytes, kG722Samples, side, end)) return 0;
    int16_t words[kG722Samples];
    if (G722_Decod(static_cast<_G722DECOD*>(s), words, in) != kG722Samples) {
        *samples = 0;
        return 0;
    }
    ZKUTILS_ConvertWord16ToIEEEFloat(words, out, kG722Samples);
    *bytes = kG722Bytes;
    *samples = kG722Samples;
    return 1;
}

int g722GetFormat(void*, _audio_format* f) {
    if (!f) return 0;
    f->sampleRate = 16000;
    f->numChannels = 1;
    f->bitsPerSample = 16;
    return 1;
}

// ---- G.721 / G.723 -----------------------------------------------------------------------------

struct G72xState {
    g72x_block_state* coder = nullptr;
    int samplesPerBlock = 0;
    int bytesPerBlock = 0;
};

int widthFrom(const char* params, int def) {
    int bits = ZKSTRING_GetIntegerValueFromString(params, "bitsPerSample", def);
    if (ZKSTRING_HasParam(params, "bps")) bits = ZKSTRING_GetIntegerValueFromString(params, "bps", def);
    if (ZKSTRING_HasParam(params, "bits")) bits = ZKSTRING_GetIntegerValueFromString(params, "bits", def);
    return bits;
}

bool g72xSupports(const _audio_format* f) {
    return !f || monoAt(f, 8000);
}

template <bool Encoder>
void* g72xCreate(const char* caller, _audio_format* format, const char* params, int def, bool (*accepted)(int)) {
    if (Encoder && format && !monoAt(format, 8000)) {
        ZKDEBUG_Error(-1, "%s: The format must be mono at 8000 Hz!", caller);
        return nullptr;
    }
    const int bits = widthFrom(params, def);
    if (!accepted(bits)) {
        ZKDEBUG_Error(-1, "%s: Unsuported bits per sample value (%d)!", caller, bits);
        return nullptr;
    }
    if (Encoder && format) format->bitsPerSample = int16_t(bits);
    auto* s = new (std::nothrow) G72xState;
    if (!s) return nullptr;
    s->coder = Encoder ? g72x_writer_init(bits, &s->bytesPerBlock, &s->samplesPerBlock)
                       : g72x_reader_init(bits, &s->bytesPerBlock, &s->samplesPerBlock);
    if (!s->coder) {
        delete s;
        return nullptr;
    }
    return s;
}

bool g723Width(int bits) {
    return bits == 2 || bits == 3 || bits == 5;
}

bool g721Width(int bits) {
    return bits == 4 || bits == 5;
}

// Decoders report a bad width with the encoders' messages.
void* g723CreateDecoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    return g72xCreate<false>("AUDIOCODEC_CreateCoderG723", format, params, 2, g723Width);
}

void* g721CreateDecoder(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    return g72xCreate<false>("AUDIOCODEC_CreateCoderG721", format, params, 4, g721Width);
}

int g72xDestroy(void* p) {
    auto* s = static_cast<G72xState*>(p);
    if (!s) return 0;
    g72x_destroy(s->coder);
    delete s;
    return 1;
}

int g72xEncode(void* p, const float* in, int* samples, uint8_t* out, int* bytes, int* side) {
    auto* s = static_cast<G72xState*>(p);
    if (!blockFits(samples, bytes, s->samplesPerBlock, s->bytesPerBlock)) return 0;
    int16_t words[120];
    ZKUTILS_ConvertIEEEFloatToWord16(in, words, s->samplesPerBlock);
    if (g72x_encode_block(s->coder, words, out) != s->bytesPerBlock) {
        *samples = 0;
        return 0;
    }
    finishEncode(samples, bytes, side, s->samplesPerBlock, s->bytesPerBlock);
    return 1;
}

int g72xDecode(void* p, const uint8_t* in, int* bytes, float* out, int* samples, int side, bool end) {
    auto* s = static_cast<G72xState*>(p);
    if (!decodeFits(bytes, samples, s->bytesPerBlock, s->samplesPerBlock, side, end)) return 0;
    int16_t words[120];
    g72x_decode_block(s->coder, in, words);
    ZKUTILS_ConvertWord16ToIEEEFloat(words, out, s->samplesPerBlock);
    *bytes = s->bytesPerBlock;
    *samples = s->samplesPerBlock;
    return 1;
}

int g72xStreamBytes(void* p) {
    auto* s = static_cast<G72xState*>(p);
    return s && s->coder ? s->bytesPerBlock : 75;
}

int g72xGetFormat(void*, _audio_format* f) {
    if (!f) return 0;
    f->sampleRate = 8000;
    f->numChannels = 1;
    f->bitsPerSample = 16;
    return 1;
}

// ---- IMA ADPCM, MS ADPCM, IMA4 -------------------------------------------------------------------

struct BlockState {
    _audio_format format{};
    int channels = 1;
    int bytesPerBlock = 0;
    int samplesPerBlock = 0;         // per channel
    std::vector<int> encoderState;   // IMA step index or MS delta per channel
    std::vector<int16_t> coefficients; // MS pairs
    std::vector<_AUDIOIMA4STATE> ima4;
    std::vector<int16_t> words;
};

BlockState* newBlockState(const _audio_format* format) {
    auto* s = new (std::nothrow) BlockState;
    if (!s) return nullptr;
    try {
        s->format = *format;
        s->format.formatParams = nullptr; // the caller's text is not ours to keep
        s->format.mimeType = nullptr;
        s->channels = format->numChannels;
        s->encoderState.assign(size_t(s->channels), 0);
    } catch (...) {
        delete s;
        return nullptr;
    }
    return s;
}

bool reserveWords(BlockState* s) {
    try {
        s->words.assign(size_t(s->samplesPerBlock) * size_t(s->channels), 0);
        return true;
    } catch (...) {
        return false;
    }
}

void* imaCreate(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    if (!validChannels("AUDIOCODEC_CreateIMAADPCM", format)) return nullptr;
    // Files of other writers use other block sizes (2048 bytes for stereo, for one).
    const int blockAlign = ZKSTRING_GetIntegerValueFromString(params, "blockalign", 256 * format->numChannels);
    if (blockAlign <= 4 * format->numChannels || blockAlign % (4 * format->numChannels) != 0 ||
        blockAlign > kMaxBlockAlign) {
        ZKDEBUG_Error(-1, "AUDIOCODEC_CreateIMAADPCM: Unsupported block size (%d)!", blockAlign);
        return nullptr;
    }
    BlockState* s = newBlockState(format);
    if (!s) return nullptr;
    s->bytesPerBlock = blockAlign;
    s->samplesPerBlock = ((s->bytesPerBlock - 4 * s->channels) / (4 * s->channels)) * 8 + 1;
    if (!reserveWords(s)) {
        delete s;
        return nullptr;
    }
    return s;
}

int msDefaultBlockAlign(const _audio_format* f) {
    const int factor = f->sampleRate > 22015 ? f->sampleRate / 11008 : 1;
    return 32 * f->numChannels * factor;
}

void* msCreate(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    if (!validChannels("AUDIOCODEC_CreateMSADPCM", format)) return nullptr;
    const int channels = format->numChannels;
    const int blockAlign = ZKSTRING_GetIntegerValueFromString(params, "blockalign", msDefaultBlockAlign(format));
    if (blockAlign < 7 * channels || blockAlign > kMaxBlockAlign) {
        ZKDEBUG_Error(-1, "AUDIOCODEC_CreateMSADPCM: Unsupported block size (%d) for %d channels!", blockAlign,
                      channels);
        return nullptr;
    }
    BlockState* s = newBlockState(format);
    if (!s) return nullptr;
    s->bytesPerBlock = blockAlign;
    s->samplesPerBlock = (2 * blockAlign - 14 * channels) / channels + 2;
    try {
        s->coefficients.assign(&ms_adpcm_i_coef[0][0], &ms_adpcm_i_coef[0][0] + 14);
    } catch (...) {
        delete s;
        return nullptr;
    }
    if (!reserveWords(s)) {
        delete s;
        return nullptr;
    }
    return s;
}

void* ima4Create(const _AUDIOCODEC*, _audio_format* format, const char*) {
    if (!validChannels("AUDIOCODEC_CreateIMA4", format)) return nullptr;
    BlockState* s = newBlockState(format);
    if (!s) return nullptr;
    s->bytesPerBlock = 34 * s->channels;
    s->samplesPerBlock = 64;
    try {
        s->ima4.assign(size_t(s->channels), _AUDIOIMA4STATE{0, 0});
    } catch (...) {
        delete s;
        return nullptr;
    }
    if (!reserveWords(s)) {
        delete s;
        return nullptr;
    }
    return s;
}

int blockDestroy(void* p) {
    delete static_cast<BlockState*>(p);
    return 1;
}

int blockSamples(void* p) {
    auto* s = static_cast<BlockState*>(p);
    return s->channels * s->samplesPerBlock;
}

int blockBytes(void* p) {
    return static_cast<BlockState*>(p)->bytesPerBlock;
}

int blockGetFormat(void* p, _audio_format* f) {
    if (!f) return 0;
    *f = static_cast<BlockState*>(p)->format;
    return 1;
}

enum class Kind { Ima, Ms, Ima4 };

template <Kind K> int blockEncode(void* p, const float* in, int* samples, uint8_t* out, int* bytes, int* side) {
    auto* s = static_cast<BlockState*>(p);
    const int total = s->channels * s->samplesPerBlock;
    if (!blockFits(samples, bytes, total, s->bytesPerBlock)) return 0;
    int16_t* words = s->words.data();
    ZKUTILS_ConvertIEEEFloatToWord16(in, words, total);
    if constexpr (K == Kind::Ima) {
        ImaBlockMashI(s->channels, words, s->samplesPerBlock, s->encoderState.data(), out, 9);
    } else if constexpr (K == Kind::Ms) {
        ms_adpcm_block_mash_i(unsigned(s->channels), words, s->samplesPerBlock, s->encoderState.data(), out,
                              s->bytesPerBlock);
    } else {
        // One packet per channel, side by side; each channel keeps its own encoder state.
        int16_t channel[64];
        for (int c = 0; c < s->channels; ++c) {
            for (int i = 0; i < 64; ++i)
                channel[i] = words[i * s->channels + c];
            AUDIOIMA4_encode_block(&s->ima4[size_t(c)], out + 34 * c, channel);
        }
    }
    finishEncode(samples, bytes, side, total, s->bytesPerBlock);
    return 1;
}

template <Kind K> int blockDecode(void* p, const uint8_t* in, int* bytes, float* out, int* samples, int side, bool end) {
    auto* s = static_cast<BlockState*>(p);
    const int total = s->channels * s->samplesPerBlock;
    if (!decodeFits(bytes, samples, s->bytesPerBlock, total, side, end)) return 0;
    int16_t* words = s->words.data();
    if constexpr (K == Kind::Ima) {
        ImaBlockExpandI(s->channels, in, words, s->samplesPerBlock);
    } else if constexpr (K == Kind::Ms) {
        const int pairs = int(s->coefficients.size() / 2);
        const auto* coef = reinterpret_cast<const int16_t(*)[2]>(s->coefficients.data());
        if (ms_adpcm_block_expand_i(unsigned(s->channels), pairs, coef, in, words, unsigned(s->samplesPerBlock)) < 0) {
            *samples = 0;
            return 0;
        }
    } else {
        int16_t channel[64];
        for (int c = 0; c < s->channels; ++c) {
            AUDIOIMA4_decode_block(channel, in + 34 * c);
            for (int i = 0; i < 64; ++i)
                words[i * s->channels + c] = channel[i];
        }
    }
    ZKUTILS_ConvertWord16ToIEEEFloat(words, out, total);
    *bytes = s->bytesPerBlock;
    *samples = total;
    return 1;
}

int msSpecificInfo(void* p, const void** data, int* size) {
    auto* s = static_cast<BlockState*>(p);
    if (!data || !size) return 0;
    *data = s->coefficients.data();
    *size = int(s->coefficients.size() * sizeof(int16_t));
    return 1;
}

int msSetSpecificInfo(void* p, const void* data, int size) {
    auto* s = static_cast<BlockState*>(p);
    const int pairs = size / 4;
    if (!data || size <= 0 || pairs == 0) {
        ZKDEBUG_Error(-1, "AUDIODECOD_SetSpecificInfo: MS ADPCM coefficient table of %d bytes refused!", size);
        return 0;
    }
    try {
        std::vector<int16_t> table(size_t(pairs) * 2);
        std::memcpy(table.data(), data, table.size() * sizeof(int16_t));
        s->coefficients.swap(table);
    } catch (...) {
        return 0;
    }
    return 1;
}

// ---- GSM 06.10 ---------------------------------------------------------------------------------

struct GsmState {
    _audio_format format{};
    gsm handle = nullptr;
    bool wav49 = false;
    int bytesPerFrame = 33;
    int samplesPerFrame = 160;
};

bool gsmSupports(const _audio_format* f) {
    return !f || f->numChannels == 1;
}

void* gsmCreate(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    if (format && format->numChannels != 1) {
        ZKDEBUG_Error(-1, "AUDIOCODEC_CreateGSM610: Only mono is supported (%d channels)!", format->numChannels);
        return nullptr;
    }
    auto* s = new (std::nothrow) GsmState;
    if (!s) return nullptr;
    if (format) {
        s->format = *format;
        s->format.formatParams = nullptr;
        s->format.mimeType = nullptr;
    }
    s->handle = gsm_create();
    if (!s->handle) {
        delete s;
        return nullptr;
    }
    s->wav49 = ZKSTRING_GetBooleanValueFromString(params, "is_wave", false);
    if (s->wav49) {
        int one = 1;
        gsm_option(s->handle, GSM_OPT_WAV49, &one);
        s->bytesPerFrame = 65;
        s->samplesPerFrame = 320;
    }
    return s;
}

int gsmDestroy(void* p) {
    auto* s = static_cast<GsmState*>(p);
    if (!s) return 0;
    gsm_destroy(s->handle);
    delete s;
    return 1;
}

int gsmMinSamples(void* p) {
    return static_cast<GsmState*>(p)->samplesPerFrame;
}

int gsmMaxSamples(void*) {
    return 320;
}

int gsmMinBytes(void* p) {
    return static_cast<GsmState*>(p)->bytesPerFrame;
}

int gsmMaxBytes(void* p) {
    return static_cast<GsmState*>(p)->wav49 ? 65 : 66;
}

int gsmGetFormat(void* p, _audio_format* f) {
    if (!f) return 0;
    *f = static_cast<GsmState*>(p)->format;
    return 1;
}

int gsmEncode(void* p, const float* in, int* samples, uint8_t* out, int* bytes, int* side) {
    auto* s = static_cast<GsmState*>(p);
    if (!blockFits(samples, bytes, s->samplesPerFrame, s->bytesPerFrame)) return 0;
    int doneSamples = 0, doneBytes = 0;
    gsm_signal words[320];
    while (*samples - doneSamples >= s->samplesPerFrame && *bytes - doneBytes >= s->bytesPerFrame) {
        ZKUTILS_ConvertIEEEFloatToWord16(in + doneSamples, words, s->samplesPerFrame);
        gsm_encode(s->handle, words, out + doneBytes);
        if (s->wav49) gsm_encode(s->handle, words + 160, out + doneBytes + 32);
        doneSamples += s->samplesPerFrame;
        doneBytes += s->bytesPerFrame;
    }
    finishEncode(samples, bytes, side, doneSamples, doneBytes);
    return 1;
}

int gsmDecode(void* p, const uint8_t* in, int* bytes, float* out, int* samples, int, bool) {
    auto* s = static_cast<GsmState*>(p);
    if (!bytes || *bytes < s->bytesPerFrame || *samples < s->samplesPerFrame) return 0;
    int doneSamples = 0, doneBytes = 0;
    gsm_signal words[320];
    while (*samples - doneSamples >= s->samplesPerFrame && *bytes - doneBytes >= s->bytesPerFrame) {
        // libgsm reads through a non-const pointer but does not write the frame.
        auto* frame = const_cast<gsm_byte*>(in + doneBytes);
        // A frame libgsm refuses (wrong signature) decodes as silence.
        if (gsm_decode(s->handle, frame, words) < 0) std::fill(words, words + 160, gsm_signal(0));
        if (s->wav49 && gsm_decode(s->handle, frame + 33, words + 160) < 0)
            std::fill(words + 160, words + 320, gsm_signal(0));
        ZKUTILS_ConvertWord16ToIEEEFloat(words, out + doneSamples, s->samplesPerFrame);
        doneSamples += s->samplesPerFrame;
        doneBytes += s->bytesPerFrame;
    }
    *bytes = doneBytes;
    *samples = doneSamples;
    return 1;
}

// ---- Descriptors -------------------------------------------------------------------------------

struct Hooks {
    AUDIOCODEC_CreateFn encoderCreate;
    AUDIOCODEC_EncodeFn encode;
    AUDIOCODEC_DestroyFn encoderDestroy;
    AUDIOCODEC_CreateFn decoderCreate;
    AUDIOCODEC_DecodeFn decode;
    AUDIOCODEC_DestroyFn decoderDestroy;
    AUDIOCODEC_GetFormatFn getFormat;
    AUDIOCODEC_SizeFn minSamples, maxSamples, minBytes, maxBytes;
    AUDIOCODEC_SupportsFormatFn supportsFormat;
    AUDIOCODEC_GetSpecificInfoFn specificInfo = nullptr;
    AUDIOCODEC_SetSpecificInfoFn setSpecificInfo = nullptr;
};

constexpr _AUDIOCODEC descriptor(const char* name, const char* tag, const char* description, int32_t formatId,
                                 int minSamples, int maxSamples, int minBytes, int maxBytes, float bits,
                                 const Hooks& h) {
    return _AUDIOCODEC{
        .number = 0,
        .name = name,
        .description = description,
        .tag = tag,
        .extraText = "",
        .formatId = formatId,
        .extraInteger = 1,
        .minSamplesPerFrame = minSamples,
        .maxSamplesPerFrame = maxSamples,
        .minStreamBytes = minBytes,
        .maxStreamBytes = maxBytes,
        .bitsPerSample = bits,
        .capabilities = AUDIOCODEC_CAN_ENCODE | AUDIOCODEC_CAN_DECODE,
        .init = nullptr,
        .stop = nullptr,
        .encoderCreate = h.encoderCreate,
        .encoderSpecificInfo = h.specificInfo,
        .encode = h.encode,
        .flush = nullptr,
        .encoderDestroy = h.encoderDestroy,
        .decoderCreate = h.decoderCreate,
        .decoderSetSpecificInfo = h.setSpecificInfo,
        .probeStream = nullptr,
        .getFormat = h.getFormat,
        .decode = h.decode,
        .channelLayout = nullptr,
        .decoderDestroy = h.decoderDestroy,
        .minSamplesPerFrameOf = h.minSamples,
        .maxSamplesPerFrameOf = h.maxSamples,
        .minStreamBytesOf = h.minBytes,
        .maxStreamBytesOf = h.maxBytes,
        .encoderDelay = nullptr,
        .supportsFormat = h.supportsFormat,
    };
}

const Hooks kG722Hooks{g722CreateEncoder, g722Encode, g722DestroyEncoder, g722CreateDecoder, g722Decode,
                       g722DestroyDecoder, g722GetFormat, nullptr, nullptr, nullptr, nullptr, g722Supports};

template <Kind K> constexpr Hooks blockHooks(AUDIOCODEC_CreateFn create) {
    return Hooks{create,       blockEncode<K>, blockDestroy, create,     blockDecode<K>, blockDestroy,
                 blockGetFormat, blockSamples, blockSamples, blockBytes, blockBytes,     anyFormat};
}

} // namespace

extern "C" {

void* AUDIOCODEC_CreateCoderG723(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    return g72xCreate<true>("AUDIOCODEC_CreateCoderG723", format, params, 2, g723Width);
}

void* AUDIOCODEC_CreateCoderG721(const _AUDIOCODEC*, _audio_format* format, const char* params) {
    return g72xCreate<true>("AUDIOCODEC_CreateCoderG721", format, params, 4, g721Width);
}

_AUDIOCODEC G722AudioCodec = descriptor("G722", "G722", "G722 ADPCM", 28, 240, 240, 120, 120, 0.0f, kG722Hooks);

_AUDIOCODEC IMAADPCMAudioCodec = descriptor("IMA-ADPCM", "IMAADPCM", "IMA ADPCM", 17, 1, 32768, 1, 32768, 4.0f,
                                            blockHooks<Kind::Ima>(imaCreate));

_AUDIOCODEC MSADPCMAudioCodec = [] {
    Hooks h = blockHooks<Kind::Ms>(msCreate);
    h.specificInfo = msSpecificInfo;
    h.setSpecificInfo = msSetSpecificInfo;
    return descriptor("MS-ADPCM", "MSADPCM", "MS ADPCM", 18, 1, 32768, 1, 32768, 4.0f, h);
}();

_AUDIOCODEC IMA4AudioCodec = descriptor("IMA4", "IMA4", "IMA4", 30, 1, 32768, 1, 32768, 4.0f,
                                        blockHooks<Kind::Ima4>(ima4Create));

_AUDIOCODEC GSM610AudioCodec =
    descriptor("GSM610", "GSM610", "GSM610", 33, 160, 320, 33, 66, 0.0f,
               Hooks{gsmCreate, gsmEncode, gsmDestroy, gsmCreate, gsmDecode, gsmDestroy, gsmGetFormat, gsmMinSamples,
                     gsmMaxSamples, gsmMinBytes, gsmMaxBytes, gsmSupports});

} // extern "C"

namespace {

_AUDIOCODEC g721Codec = descriptor("G721", "G721", "G721 ADPCM", 24, 120, 120, 60, 75, 16.0f,
                                   Hooks{AUDIOCODEC_CreateCoderG721, g72xEncode, g72xDestroy, g721CreateDecoder,
                                         g72xDecode, g72xDestroy, g72xGetFormat, nullptr, nullptr, g72xStreamBytes,
                                         g72xStreamBytes, g72xSupports});
_AUDIOCODEC g723Codec = descriptor("G723", "G723", "G723 ADPCM", 25, 120, 120, 30, 75, 16.0f,
                                   Hooks{AUDIOCODEC_CreateCoderG723, g72xEncode, g72xDestroy, g723CreateDecoder,
                                         g72xDecode, g72xDestroy, g72xGetFormat, nullptr, nullptr, g72xStreamBytes,
                                         g72xStreamBytes, g72xSupports});

} // namespace

extern "C" {

int AUDIOCODEC_InstallG722Codecs(void) {
    return AUDIO_AddCodec(&G722AudioCodec);
}
int AUDIOCODEC_UninstallG722Codecs(void) {
    return AUDIO_DelCodec(&G722AudioCodec);
}
int AUDIOCODEC_InstallG72xCodecs(void) {
    AUDIO_AddCodec(&g721Codec);
    return AUDIO_AddCodec(&g723Codec);
}
int AUDIOCODEC_UninstallG72xCodecs(void) {
    AUDIO_DelCodec(&g721Codec);
    return AUDIO_DelCodec(&g723Codec);
}
int AUDIOCODEC_InstallIMAADPCMCodec(void) {
    return AUDIO_AddCodec(&IMAADPCMAudioCodec);
}
int AUDIOCODEC_UninstallIMAADPCMCodec(void) {
    return AUDIO_DelCodec(&IMAADPCMAudioCodec);
}
int AUDIOCODEC_InstallMSADPCMCodec(void) {
    return AUDIO_AddCodec(&MSADPCMAudioCodec);
}
int AUDIOCODEC_UninstallMSADPCMCodec(void) {
    return AUDIO_DelCodec(&MSADPCMAudioCodec);
}
int AUDIOCODEC_InstallGSM610Codec(void) {
    return AUDIO_AddCodec(&GSM610AudioCodec);
}
int AUDIOCODEC_UninstallGSM610Codec(void) {
    return AUDIO_DelCodec(&GSM610AudioCodec);
}
int AUDIOCODEC_InstallIMA4Codec(void) {
    return AUDIO_AddCodec(&IMA4AudioCodec);
}
int AUDIOCODEC_UninstallIMA4Codec(void) {
    return AUDIO_DelCodec(&IMA4AudioCodec);
}

} // extern "C"
